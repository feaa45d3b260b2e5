// Hooks for unrecognised response header lines (see nwHostRuleList.h).
#include "network/http/transport/nwHostRuleList.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"

// Keeps a list of named callbacks and offers text lines to them in the order the names were added.
// Set finds an entry by exact name and changes, removes or appends it, while Offer looks for each
// name anywhere in the line and stops at the first hit, so an earlier entry wins over a later one.
// Entries own their copy of the name; the context is only passed through and is not freed here.
struct nwHostRuleList::Entry {
  char* name;
  nwHostRuleCallback callback;
  void* context;
};

nwHostRuleList::nwHostRuleList(nwHostRuleList** home) : fwNamedObject("network"), m_home(home) {}

nwHostRuleList::~nwHostRuleList() {
  Clear();
  fw_LeaveHome(m_home, this);
}

fwResult nwHostRuleList::Set(const char* name, nwHostRuleCallback callback, void* context) {
  if (!name || !*name) return NW_E_MISSING_ARGUMENT;
  for (fwList::Node* n = m_entries.Head(); n; n = n->next) {
    auto* e = reinterpret_cast<Entry*>(n->data);
    if (std::strcmp(e->name, name) != 0) continue;
    if (callback) {
      e->callback = callback;
    } else {
      // Unlinked before its memory goes; the function returns without following the node again.
      m_entries.Remove(n->data);
      fw_Free(e->name);
      fw_Free(e);
    }
    return NW_OK;
  }
  if (!callback) return NW_FAIL;
  auto* e = static_cast<Entry*>(fw_AllocZero(sizeof(Entry)));
  if (!e) return NW_FAIL;
  size_t length = std::strlen(name);
  e->name = static_cast<char*>(fw_Alloc(length + 1));
  if (!e->name) {
    fw_Free(e);
    return NW_FAIL;
  }
  std::memcpy(e->name, name, length + 1);
  e->callback = callback;
  e->context = context;
  // Linked last, once the entry is complete, so a failure at any step leaves the list as it was.
  if (!m_entries.AddTail(reinterpret_cast<fwWord>(e))) {
    fw_Free(e->name);
    fw_Free(e);
    return NW_FAIL;
  }
  return NW_OK;
}

void nwHostRuleList::Clear() {
  while (!m_entries.IsEmpty()) {
    auto* e = reinterpret_cast<Entry*>(m_entries.RemoveAt(0));
    if (!e) continue;
    fw_Free(e->name);
    fw_Free(e);
  }
}

bool nwHostRuleList::Offer(const char* url, const char* line) {
  if (!line) return false;
  for (fwList::Node* n = m_entries.Head(); n; n = n->next) {
    auto* e = reinterpret_cast<Entry*>(n->data);
    if (!std::strstr(line, e->name)) continue;
    e->callback(url, e->name, line + std::strlen(e->name), e->context);
    // Returns at once, so the list is not read again after the callback has run.
    return true;
  }
  return false;
}
