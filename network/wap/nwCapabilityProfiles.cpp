/*
 * Keeps a list of named capability blocks, each with its own copies of name and text. The
 * constructor adds the default profile before others can be added, so it stays first and serves as
 * the answer when FindProfile knows no such name. Nothing removes single profiles; the destructor
 * frees them all.
 */
#include "network/wap/nwCapabilityProfiles.h"

#include <cstring>
#include <new>

#include "framework/fwText.h"
#include "framework/fwMemory.h"

// ------------------------------------------------------------------ block

nwCapabilityBlock::~nwCapabilityBlock() { fw_Free(extendedMethods); }

bool nwCapabilityBlock::SetText(const char* text) {
  if (!text || !text[0]) return true;
  // Copied before the old text is freed, so the argument may be the current text itself.
  char* copy = fw_StrCopy(text);
  if (!copy) return false;
  fw_Free(extendedMethods);
  extendedMethods = copy;
  return true;
}

// --------------------------------------------------------------- profiles

nwCapabilityProfiles::nwCapabilityProfiles(nwCapabilityProfiles** home) : fwNamedObject("network"), m_home(home) {
  if (m_home) *m_home = this;
  nwConnectionBlock builtIn;
  builtIn.clientSduSize = 0x50000;
  builtIn.serverSduSize = 0x50000;
  builtIn.protocolOptions = 240;
  builtIn.methodMaxOutstanding = 3;
  builtIn.pushMaxOutstanding = 1;
  builtIn.clientMessageSize = 256;
  builtIn.serverMessageSize = 256;
  AddProfile(kDefaultName, &builtIn);
}

nwCapabilityProfiles::~nwCapabilityProfiles() {
  fw_LeaveHome(m_home, this);
  while (Profile* p = m_profiles.RemoveAt(0)) {
    fw_Free(p->name);
    fw_Free(p->block.extendedMethods);
    delete p;
  }
}

void nwCapabilityProfiles::AddProfile(const char* name, const nwConnectionBlock* block) {
  if (!name || !name[0] || !block) return;
  for (const Profile* p : m_profiles) {
    if (std::strcmp(p->name, name) == 0) return;
  }
  // This copies the caller's text pointer too. It is replaced by an own copy, or null, before the
  // failure path frees it.
  auto* p = new (std::nothrow) Profile{nullptr, *block};
  if (!p) return;
  p->name = fw_StrCopy(name);
  p->block.extendedMethods = block->extendedMethods ? fw_StrCopy(block->extendedMethods) : nullptr;
  bool copied = p->name && (!block->extendedMethods || p->block.extendedMethods);
  if (!copied || !m_profiles.AddTail(p)) {
    fw_Free(p->name);
    fw_Free(p->block.extendedMethods);
    delete p;
  }
}

const nwConnectionBlock* nwCapabilityProfiles::FindProfile(const char* name) const {
  if (!name || !name[0]) return nullptr;
  for (const Profile* p : m_profiles) {
    if (std::strcmp(p->name, name) == 0) return &p->block;
  }
  // An unknown name falls back to the first profile.
  const Profile* first = m_profiles.PeekFirst();
  return first ? &first->block : nullptr;
}
