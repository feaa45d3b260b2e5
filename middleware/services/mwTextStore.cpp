/*
 * Turns a kind into one of two strings in a single lookup that the reads and the write share, so
 * no caller has to treat an unknown kind as an error.
 */
#include "middleware/services/mwTextStore.h"

#include <cstring>

#include "framework/ids/fwResultCodes.h"

namespace {
// The buffer given is too small for the text.
}  // namespace

fwWString* mwTextStore::Text(uint32_t kind) {
  if (kind == 1) return &m_text1;
  if (kind == 2) return &m_text2;
  return nullptr;
}

fwResult mwTextStore::HasText(uint32_t kind, uint8_t* flag) {
  if (!flag) return MW_E_INVALID_PARAMETER;
  const fwWString* text = Text(kind);
  *flag = (text && text->GetLength() > 0) ? 1 : 0;
  return MW_OK;
}

fwResult mwTextStore::Clear() {
  m_text1.Empty();
  m_text2.Empty();
  return MW_OK;
}

fwResult mwTextStore::GetText(uint32_t kind, char16_t* buffer, uint32_t* size) {
  if (!size) return MW_E_INVALID_PARAMETER;
  const fwWString* text = Text(kind);
  const uint32_t units = text ? uint32_t(text->GetLength()) : 0;
  const uint32_t bytes = units * 2;
  if (!buffer) {
    *size = bytes;
    return MW_OK;
  }
  // Three units need 6 bytes, so a *size of 5 fails and 6 is enough.
  if (bytes > *size) {
    *size = 0;
    return MW_E_MISSING_BUFFER;
  }
  // With no bytes to copy, text may be null and must not be dereferenced.
  if (bytes) std::memcpy(buffer, text->GetBuffer(), bytes);
  *size = bytes;
  return MW_OK;
}

fwResult mwTextStore::SetText(uint32_t kind, const char16_t* text, uint32_t size) {
  if (!text) return MW_E_INVALID_PARAMETER;
  // An odd byte count loses its last byte: 7 bytes give 3 units.
  if (fwWString* target = Text(kind)) target->Assign(text, int(size / 2));
  return MW_OK;
}
