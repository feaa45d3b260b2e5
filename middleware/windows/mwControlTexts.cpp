/*
 * Stores texts by index in two forms, the caller's 8-bit pointer and a UTF-16 copy, plus one pair
 * of plain values. Setters and getters check the index before touching an entry, and a wide text
 * replaces the 8-bit one. The 8-bit pointer is kept as given, so its storage must outlive its use
 * here.
 */
#include "middleware/windows/mwControlTexts.h"

#include "framework/ids/fwResultCodes.h"

namespace {
// The charset id of UTF-8.
constexpr uint32_t kUtf8 = 70;
}  // namespace

fwResult mwControlTexts::GetRawText(int32_t index, const char** out) {
  if (!out) return MW_FAIL;
  if (!InRange(index)) return MW_E_INVALID_PARAMETER;
  *out = m_entries[index].raw;
  return MW_OK;
}

fwResult mwControlTexts::GetText(int32_t index, const char16_t** out) {
  if (!out) return MW_FAIL;
  if (!InRange(index)) return MW_E_INVALID_PARAMETER;
  *out = m_entries[index].text.GetBuffer();
  return MW_OK;
}

fwResult mwControlTexts::GetPair(int32_t index, uintptr_t* a, uintptr_t* b) {
  if (!a || !b) return MW_FAIL;
  if (index != 0) return MW_E_INVALID_PARAMETER;
  *a = m_pairA;
  *b = m_pairB;
  return MW_OK;
}

fwResult mwControlTexts::SetText(int32_t index, const char* text) {
  if (!InRange(index)) return MW_E_INVALID_PARAMETER;
  if (!text || !*text) return MW_FAIL;
  Entry& entry = m_entries[index];
  entry.raw = text;
  // Decoded into a local first, so a text that fails to decode leaves the entry's previous UTF-16
  // text whole.
  fwWString decoded;
  if (!decoded.Decode(kUtf8, text)) return MW_FAIL;
  entry.text = decoded;
  return MW_OK;
}

fwResult mwControlTexts::SetWideText(int32_t index, const char16_t* text) {
  if (!InRange(index)) return MW_E_INVALID_PARAMETER;
  Entry& entry = m_entries[index];
  entry.raw = nullptr;
  if (text) entry.text = text;
  else entry.text.Empty();
  return MW_OK;
}

fwResult mwControlTexts::SetPair(int32_t index, uintptr_t a, uintptr_t b) {
  if (index != 0) return MW_E_INVALID_PARAMETER;
  m_pairA = a;
  m_pairB = b;
  return MW_OK;
}
