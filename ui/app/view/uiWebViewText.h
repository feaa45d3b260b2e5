// Text helpers of the view controller's units: the core's two-pass UTF-16
// reads converted to UTF-8, UTF-8 to UTF-16, and byte copies that cut at a
// UTF-8 character boundary. Internal to ui/app/uiWebView*.cpp and the
// login form filler.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/engine/fwICharset.h"
#include "framework/fwString.h"
#include "framework/fwWString.h"
#include "framework/engine/cvEngine.h"

namespace uiwv {

// Reads a text with the two-pass protocol through `get(buffer, length)` and
// converts it to UTF-8 into `out`. False (and `out` empty) when the core
// gives no text; an empty text is a success.
template <class Get>
bool ReadUtf8(Get get, fwString* out) {
  if (out) out->Empty();
  int32_t length = 0;
  if (fw_Failed(get(static_cast<char16_t*>(nullptr), &length)) || length < 1) return false;
  fwWString wide{int(length)};
  if (wide.IsNull()) return false;
  char16_t* units = wide.GetBuffer();
  int32_t capacity = length;
  if (fw_Failed(get(units, &capacity))) return false;
  units[length - 1] = 0;
  int n = 0;
  while (n < length - 1 && units[n]) ++n;
  if (n == 0) return true;
  fwWString text(units, n);
  fwString converted;
  if (!text.Encode(CHARSET_DEFAULT, converted)) return false;
  if (out) *out = converted;
  return true;
}

// The UTF-16 form of a UTF-8 text (an empty text gives an empty string, a
// null text the null string).
inline fwWString Wide(const char* utf8) {
  fwWString out;
  if (!utf8) return out;
  if (!*utf8) return fwWString(u"");
  out.Decode(CHARSET_DEFAULT, utf8);
  return out;
}

// The number of bytes of `text[0, length)` that fit `capacity` without
// cutting a UTF-8 character.
inline uint32_t Utf8Fit(const char* text, uint32_t length, uint32_t capacity) {
  if (length <= capacity) return length;
  uint32_t n = capacity;
  // Step back over continuation bytes to the start of the cut character.
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace uiwv
