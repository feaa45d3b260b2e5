/*
 * Keeps the content kind and an owned copy of its type text, both cleared together by Reset.
 */
#include "network/http/nwContentKind.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"

nwContentKind::nwContentKind(nwContentKind** home) : fwNamedObject("network"), m_home(home) {}

nwContentKind::~nwContentKind() {
  fw_Free(m_typeText);
  m_typeText = nullptr;
  fw_LeaveHome(m_home, this);
}

// The old copy is freed first, so text must not point into it.
bool nwContentKind::SetTypeText(const char* text) {
  fw_Free(m_typeText);
  m_typeText = nullptr;
  if (!text) return true;
  m_typeText = fw_StrCopy(text);
  return m_typeText != nullptr;
}

void nwContentKind::Reset() {
  fw_Free(m_typeText);
  m_typeText = nullptr;
  m_kind = KIND_NONE;
}
