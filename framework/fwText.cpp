/*
 * Compares, searches, copies and trims zero-ended byte texts and steps through UTF-8. The compares
 * share the folding table, and the copying functions take their blocks from fw_Alloc, so the
 * caller owns each result. The UTF-8 cut walks the text with the sequence reader, which moves at
 * least one byte even on malformed input. No state is kept between calls.
 */
#include "framework/fwText.h"

#include <cstring>

#include "framework/fwMemory.h"

namespace {

// Plain char may be signed; without the cast, bytes from 0x80 up could become negative table
// indexes.
inline uint8_t Byte(const char* p, int i) { return static_cast<uint8_t>(p[i]); }

}  // namespace

int fw_StrICmp(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (int i = 0;; ++i) {
    int fa = fw_FoldTable[Byte(a, i)];
    int fb = fw_FoldTable[Byte(b, i)];
    if (fa != fb) return fa - fb;
    // Only byte 0 folds to 0, so equal zeros mean that both texts ended together.
    if (fa == 0) return 0;
  }
}

int fw_StrNICmp(const char* a, const char* b, int n) {
  if (!a) a = "";
  if (!b) b = "";
  for (int i = 0; n <= 0 || i < n; ++i) {
    // Only the end of a needs a test: if b ends first, its 0 differs from a's folded byte and the
    // loop returns before reading past b.
    if (a[i] == 0) return 0;
    int fa = fw_FoldTable[Byte(a, i)];
    int fb = fw_FoldTable[Byte(b, i)];
    if (fa != fb) return fa - fb;
  }
  return 0;
}

int fw_StrFind(const char* text, const char* sub, int start) {
  if (!text || !sub || start < 0) return -1;
  size_t length = std::strlen(text);
  if (static_cast<size_t>(start) > length) return -1;
  const char* hit = std::strstr(text + start, sub);
  return hit ? static_cast<int>(hit - text) : -1;
}

char* fw_StrDup(const char* text) {
  if (!text || !*text) return nullptr;
  size_t size = std::strlen(text) + 1;
  char* copy = static_cast<char*>(fw_Alloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

char* fw_StrCopy(const char* text) { return text ? fw_StrNCopy(text, std::strlen(text)) : nullptr; }

char* fw_StrNCopy(const char* text, size_t n) {
  char* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (!copy) return nullptr;
  // With n 0 the text is not touched, so it may then be null.
  if (n) std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}

void fw_TrimLeftInPlace(char* buffer, int* length) {
  if (!buffer || !length || *length < 0) return;
  int n = *length;
  int skip = 0;
  while (skip < n && fw_IsTrimBlank(Byte(buffer, skip))) ++skip;
  // The ranges can overlap, which memcpy does not allow.
  if (skip > 0) std::memmove(buffer, buffer + skip, static_cast<size_t>(n - skip));
  *length = n - skip;
  buffer[n - skip] = 0;
}

void fw_TrimRightInPlace(char* buffer, int* length) {
  if (!buffer || !length || *length <= 0) return;
  int n = *length;
  int runStart = n;
  while (runStart > 0 && fw_IsTrimBlank(Byte(buffer, runStart - 1))) --runStart;
  const void* zero = std::memchr(buffer, 0, static_cast<size_t>(n));
  int firstZero = zero ? static_cast<int>(static_cast<const char*>(zero) - buffer) : n;
  // Without blanks or a zero byte both values equal n, so nothing is written at buffer[n]. For
  // "ab" and two blanks, runStart 2 is below firstZero 4 and the text is cut to 2.
  if (runStart >= firstZero) return;
  *length = runStart;
  buffer[runStart] = 0;
}

int fw_Utf8Sequence(const char* p, int avail, uint32_t* codePoint) {
  const uint32_t kBad = 0xFFFFFFFFu;
  uint8_t b0 = Byte(p, 0);
  uint32_t cp = kBad;
  int len = 1;
  if (b0 < 0x80) {
    cp = b0;
  } else if (b0 >= 0xC2 && b0 <= 0xF4) {
    int need = b0 < 0xE0 ? 2 : (b0 < 0xF0 ? 3 : 4);
    if (avail >= need) {
      uint8_t b1 = Byte(p, 1);
      // The second byte's range excludes over-long forms, surrogates and
      // code points beyond U+10FFFF.
      uint8_t lo = 0x80, hi = 0xBF;
      if (b0 == 0xE0) lo = 0xA0;
      else if (b0 == 0xED) hi = 0x9F;
      else if (b0 == 0xF0) lo = 0x90;
      else if (b0 == 0xF4) hi = 0x8F;
      bool ok = b1 >= lo && b1 <= hi;
      for (int i = 2; ok && i < need; ++i) ok = (Byte(p, i) & 0xC0) == 0x80;
      if (ok) {
        // Example: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
        if (need == 2) cp = (uint32_t(b0 & 0x1F) << 6) | (b1 & 0x3F);
        else if (need == 3) cp = (uint32_t(b0 & 0x0F) << 12) | (uint32_t(b1 & 0x3F) << 6) | (Byte(p, 2) & 0x3F);
        else
          cp = (uint32_t(b0 & 0x07) << 18) | (uint32_t(b1 & 0x3F) << 12) | (uint32_t(Byte(p, 2) & 0x3F) << 6) |
               (Byte(p, 3) & 0x3F);
        len = need;
      }
    }
  }
  if (codePoint) *codePoint = cp;
  return len;
}

int fw_Utf8CutLength(const char* text, int length, int maxBytes) {
  if (!text || length <= 0 || maxBytes <= 0) return 0;
  if (maxBytes >= length) return length;
  int i = 0;
  while (i < length) {
    // The reader gets the bytes left in the text, not in maxBytes; otherwise a sequence crossing
    // the limit would look malformed and be split. With 61 C3 A9 and maxBytes 2, the second step
    // would reach 3, so the answer is 1.
    int step = fw_Utf8Sequence(text + i, length - i, nullptr);
    if (i + step > maxBytes) break;
    i += step;
  }
  return i;
}
