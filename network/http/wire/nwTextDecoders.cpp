/*
 * Turns zero-terminated quoted-printable or Base64 text into bytes in one pass, taking character
 * values from two local helpers and keeping no state between calls.
 */
#include "network/http/wire/nwTextDecoders.h"

namespace {

// The value of a character of an escape: "=" 0, "0"-"9", "A"-"F"; -1 for
// any other.
int EscapeValue(char c) {
  if (c == '=') return 0;
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint32_t Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return uint32_t(c - 'A');
  if (c >= 'a' && c <= 'z') return uint32_t(c - 'a' + 26);
  if (c >= '0' && c <= '9') return uint32_t(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return 0;
}

}  // namespace

int32_t nw_DecodeQuotedPrintable(const char* text, char* out) {
  int32_t count = 0;
  const char* p = text;
  char* o = out;
  while (*p) {
    if (*p != '=') {
      *o++ = *p++;
      ++count;
      continue;
    }
    // Both digits must be present before p moves by 3, or the loop would step past the text's zero
    // byte.
    if (p[1] == 0 || p[2] == 0) {
      *o = 0;
      return count;
    }
    // "=4A" gives 4 and 10, so the byte is 4 * 16 + 10 = 74, the letter J.
    const int high = EscapeValue(p[1]);
    const int low = EscapeValue(p[2]);
    *o++ = (high >= 0 && low >= 0) ? char(high * 16 + low) : 0;
    p += 3;
    ++count;
  }
  *o++ = '\n';
  *o = 0;
  return count + 1;
}

int32_t nw_DecodeBase64(const char* text, char* out) {
  uint32_t accumulator = 0;
  int inGroup = 0;
  int32_t written = 0;
  for (const char* p = text; *p; ++p) {
    // "TWFu" has the values 19, 22, 5 and 46; at six bits each they fill 24 bits, which split into
    // the three bytes of "Man".
    accumulator = (accumulator << 6) | Base64Value(*p);
    if (++inGroup == 4) {
      out[written++] = char((accumulator >> 16) & 0xFF);
      out[written++] = char((accumulator >> 8) & 0xFF);
      out[written++] = char(accumulator & 0xFF);
      accumulator = 0;
      inGroup = 0;
    }
  }
  out[written] = 0;
  return written;
}
