/*
 * Converts between UTF-8 and UTF-16 one character at a time: a decoder turns the next input units
 * into a code point and says how many it took, then an encoder writes that code point in the other
 * form. The string functions and the Win32-style calls share these helpers, so they agree on what
 * is malformed. The string functions replace bad input and report it, while the Win32 calls add
 * argument checks, strict mode, size queries and fixed output buffers.
 */
#include "platform/win32/win32_text.h"
#include "platform/win32/win32_strings.h"

#include <climits>
#include <cstring>

namespace corvane::win32 {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one character of UTF-8 at `s[i]` (i < n). Answers the number of
// bytes taken; `ok` false means a malformed part that stands for one U+FFFD.
// A malformed part is the longest prefix of a well-formed sequence that is
// there (at least one byte), so a good character that follows a broken one is
// never swallowed.
size_t DecodeUtf8(const unsigned char* s, size_t n, size_t i, char32_t& cp, bool& ok) {
  unsigned char b0 = s[i];
  // Failure is the preset answer, so the early returns below need to give only the byte count.
  ok = false;
  cp = kReplacement;
  if (b0 < 0x80) {
    cp = b0;
    ok = true;
    return 1;
  }
  size_t need;
  // These limits apply to the second byte alone; later bytes use the full 80-BF range.
  unsigned char lo = 0x80, hi = 0xBF;
  char32_t value;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    value = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    value = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;  // overlong below U+0800
    if (b0 == 0xED) hi = 0x9F;  // encoded surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    value = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;  // overlong below U+10000
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 1;  // continuation byte, C0, C1 or F5-FF
  }
  for (size_t k = 1; k <= need; ++k) {
    // Input that ends inside a sequence is one malformed part: a final E2 82 takes both bytes and
    // gives one U+FFFD.
    if (i + k >= n) return k;
    unsigned char b = s[i + k];
    unsigned char min = k == 1 ? lo : 0x80;
    unsigned char max = k == 1 ? hi : 0xBF;
    // The offending byte is not counted, so it is decoded afresh: E2 41 gives U+FFFD, then 'A'.
    if (b < min || b > max) return k;
    // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  cp = value;
  ok = true;
  return need + 1;
}

// Decodes one character of UTF-16 at `s[i]` (i < n); an unpaired surrogate
// is one malformed unit.
size_t DecodeUtf16(const char16_t* s, size_t n, size_t i, char32_t& cp, bool& ok) {
  char16_t u = s[i];
  if (u < 0xD800 || u > 0xDFFF) {
    cp = u;
    ok = true;
    return 1;
  }
  if (u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10 | 0x200) = U+1F600.
    cp = 0x10000 + ((static_cast<char32_t>(u - 0xD800) << 10) | static_cast<char32_t>(s[i + 1] - 0xDC00));
    ok = true;
    return 2;
  }
  cp = kReplacement;
  ok = false;
  return 1;
}

// `out` needs room for two units. `cp` must be at most U+10FFFF and no surrogate, which holds for
// whatever the decoders return.
size_t EncodeUtf16(char32_t cp, char16_t* out) {
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// `out` needs room for four bytes. The lead byte carries the length mark and the top bits, the
// rest six bits each: U+20AC becomes E2 82 AC.
size_t EncodeUtf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

bool KnownCodePage(UINT codePage) { return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8; }

}  // namespace

// `in` must not view `out`, which is emptied before the input is read.
bool Utf8ToUtf16(std::string_view in, std::u16string& out) {
  out.clear();
  // Enough for the whole result: no sequence gives more units than it has bytes, and four bytes
  // give two.
  out.reserve(in.size());
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  bool clean = true;
  for (size_t i = 0; i < in.size();) {
    char32_t cp;
    bool ok;
    i += DecodeUtf8(s, in.size(), i, cp, ok);
    clean = clean && ok;
    char16_t units[2];
    // The encoder fills `units` while the arguments are evaluated, before append reads them.
    out.append(units, EncodeUtf16(cp, units));
  }
  return clean;
}

bool Utf16ToUtf8(std::u16string_view in, std::string& out) {
  out.clear();
  // Only a first estimate, since one unit can become three bytes; the string grows as needed.
  out.reserve(in.size());
  bool clean = true;
  for (size_t i = 0; i < in.size();) {
    char32_t cp;
    bool ok;
    i += DecodeUtf16(in.data(), in.size(), i, cp, ok);
    clean = clean && ok;
    char bytes[4];
    out.append(bytes, EncodeUtf8(cp, bytes));
  }
  return clean;
}

}  // namespace corvane::win32

using namespace corvane::win32;

// One loop serves both measuring and converting: with `wideCount` 0 it decodes and counts but
// skips the writes, so both uses give the same length.
extern "C" int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                                   int wideCount) {
  if (!KnownCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  if (!multiByte || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 || (wideCount > 0 && !wide)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(multiByte);
  // With -1 the terminator is converted like any other character and counted. With an explicit
  // count, the output ends in a zero only if the input does.
  size_t n = multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<size_t>(multiByteCount);
  const bool strict = (flags & MB_ERR_INVALID_CHARS) != 0;
  size_t produced = 0;
  for (size_t i = 0; i < n;) {
    char32_t cp;
    bool ok;
    i += DecodeUtf8(s, n, i, cp, ok);
    if (!ok && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    char16_t units[2];
    size_t count = EncodeUtf16(cp, units);
    if (wideCount > 0) {
      // The whole character is tested before its first unit is written: a surrogate pair with one
      // unit of room left fails and leaves that unit alone.
      if (produced + count > static_cast<size_t>(wideCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      for (size_t k = 0; k < count; ++k) wide[produced + k] = units[k];
    }
    produced += count;
    // The result is returned as an int, so a longer count is refused.
    if (produced > INT_MAX) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  return static_cast<int>(produced);
}

extern "C" int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                                   int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (!KnownCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if ((flags & ~WC_ERR_INVALID_CHARS) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  // UTF-8 has no default character; the ANSI and OEM pages (UTF-8 here too)
  // accept one, used in place of an unpaired surrogate.
  if (codePage == CP_UTF8 && (defaultChar || usedDefaultChar)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!wide || wideCount == 0 || wideCount < -1 || multiByteCount < 0 || (multiByteCount > 0 && !multiByte)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t n = 0;
  if (wideCount == -1) {
    while (wide[n] != 0) ++n;
    // Includes the terminator in the input, so it is converted and counted too.
    ++n;
  } else {
    n = static_cast<size_t>(wideCount);
  }
  const bool strict = (flags & WC_ERR_INVALID_CHARS) != 0;
  const size_t defaultLength = defaultChar ? std::strlen(defaultChar) : 0;
  bool replaced = false;
  size_t produced = 0;
  for (size_t i = 0; i < n;) {
    char32_t cp;
    bool ok;
    i += DecodeUtf16(wide, n, i, cp, ok);
    if (!ok && strict) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
    char bytes[4];
    const char* piece = bytes;
    size_t count;
    // The default text goes in whole, whatever its length; an empty one drops the bad unit.
    // Without it, the unit becomes U+FFFD, three bytes.
    if (!ok && defaultChar) {
      piece = defaultChar;
      count = defaultLength;
    } else {
      count = EncodeUtf8(cp, bytes);
    }
    // Set for U+FFFD as well as for the caller's default text.
    replaced = replaced || !ok;
    if (multiByteCount > 0) {
      if (produced + count > static_cast<size_t>(multiByteCount)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
      }
      std::memcpy(multiByte + produced, piece, count);
    }
    produced += count;
    if (produced > INT_MAX) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  // Written only on success; the error returns above leave the caller's flag as it was.
  if (usedDefaultChar) *usedDefaultChar = replaced ? TRUE : FALSE;
  return static_cast<int>(produced);
}

extern "C" int lstrlenW(LPCWSTR text) {
  if (!text) return 0;
  size_t n = 0;
  while (text[n] != 0) ++n;
  // Clamps the length so that the cast cannot turn it negative.
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}
