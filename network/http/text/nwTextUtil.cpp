/*
 * Encodes form text into a growing buffer and converts between numbers and text. The encoders
 * build on each other: the form encoder splits pairs and passes names and values to the range
 * encoder, which appends byte by byte through Reserve, the step that enlarges the buffer. The
 * hash, case, port, base-32 and number functions stand alone and keep no state between calls.
 */
#include "network/http/text/nwTextUtil.h"

#include <cstring>

#include "framework/fwMemory.h"

namespace {

constexpr uint32_t kEncodeGrowth = 64;

// Bytes that the encoder writes as "%XX".
bool NeedsEscape(uint8_t c) {
  // A zero byte must be caught here: strchr would otherwise find it at the end of the character
  // list.
  if (c < 0x20 || c >= 0x7F) return true;
  return std::strchr("\"`#$&,/:;<=>?[\\]^{}", c) != nullptr;
}

// Room for `needed` more bytes, growing by 64 at a time.
bool Reserve(nwEncodeBuffer* b, uint32_t needed) {
  // A missing buffer counts as no room whatever the capacity says. The loop relies on position
  // never passing capacity, as the subtraction is unsigned.
  while (!b->buffer || b->capacity - b->position < needed) {
    if (!nw_GrowEncodeBuffer(b)) return false;
  }
  return true;
}

int Append(nwEncodeBuffer* b, char c) {
  // Reserves one byte more than it writes, so a closing zero byte still fits afterwards; the "%XX"
  // writer asks for 4 for the same reason.
  if (!Reserve(b, 2)) return 0;
  b->buffer[b->position++] = c;
  return 1;
}

}  // namespace

// The new block is filled before the old one is freed, so a failure leaves the buffer as it was.
// After success, pointers into the old block are dead. A capacity within 64 of the 32-bit limit is
// refused.
int nw_GrowEncodeBuffer(nwEncodeBuffer* b) {
  if (!b || b->capacity > UINT32_MAX - kEncodeGrowth) return 0;
  uint32_t capacity = b->capacity + kEncodeGrowth;
  auto* grown = static_cast<char*>(fw_Alloc(capacity));
  if (!grown) return 0;
  if (b->buffer && b->position) std::memcpy(grown, b->buffer, b->position);
  fw_Free(b->buffer);
  b->buffer = grown;
  b->capacity = capacity;
  return 1;
}

void nw_FreeEncodeBuffer(nwEncodeBuffer* b) {
  if (!b) return;
  fw_Free(b->buffer);
  b->buffer = nullptr;
  b->position = 0;
  b->capacity = 0;
}

int nw_PercentEncodeByte(nwEncodeBuffer* b, uint8_t byte) {
  static const char kHex[] = "0123456789ABCDEF";
  if (!b || !Reserve(b, 4)) return 0;
  // The high four bits come first: 0xE9 gives 14 and 9, written as "%E9".
  b->buffer[b->position++] = '%';
  b->buffer[b->position++] = kHex[byte >> 4];
  b->buffer[b->position++] = kHex[byte & 15];
  return 1;
}

// On failure, what was already appended stays in the buffer. A null text is accepted only with
// length 0.
int nw_PercentEncodeRange(nwEncodeBuffer* b, const char* text, size_t length) {
  if (!b || (!text && length)) return 0;
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so that bytes from 0x80 up compare as large values and get escaped.
    auto c = static_cast<uint8_t>(text[i]);
    int ok;
    if (c == ' ') {
      ok = Append(b, '+');
    } else if (NeedsEscape(c)) {
      ok = nw_PercentEncodeByte(b, c);
    } else {
      ok = Append(b, char(c));
    }
    if (!ok) return 0;
  }
  return 1;
}

int nw_PercentEncodeText(nwEncodeBuffer* b, const char* text, int /*flag*/) {
  if (!text) return 0;
  return nw_PercentEncodeRange(b, text, std::strlen(text));
}

// Each round handles one pair: "a=b c&d=e" becomes "a=b+c&d=e". An existing buffer is written over
// from its start. A result of 0 can leave partial output without a closing zero byte, while an
// empty text succeeds with an empty output.
int nw_FormEncode(nwEncodeBuffer* b, const char* text) {
  if (!b || !text) return 0;
  if (!b->buffer) {
    b->buffer = static_cast<char*>(fw_Alloc(kEncodeGrowth));
    if (!b->buffer) return 0;
    b->capacity = kEncodeGrowth;
  }
  b->position = 0;
  const char* p = text;
  while (*p) {
    // The name runs up to the first "=" that is not its first character.
    const char* eq = p[0] ? std::strchr(p + 1, '=') : nullptr;
    const char* nameEnd = eq ? eq : p + std::strlen(p);
    if (!nw_PercentEncodeRange(b, p, size_t(nameEnd - p))) return 0;
    if (!Append(b, '=')) return 0;
    // A last pair without "=" or without anything after it has no value.
    if (!eq || eq[1] == 0) return 0;
    const char* value = eq + 1;
    const char* amp = std::strchr(value, '&');
    const char* valueEnd = amp ? amp : value + std::strlen(value);
    if (valueEnd > value && !nw_PercentEncodeRange(b, value, size_t(valueEnd - value))) return 0;
    if (!amp) break;
    if (!Append(b, '&')) return 0;
    p = amp + 1;
  }
  // Only a separator can be a bare "&" here, since one inside a value is written as "%26"; "a=b&"
  // thus ends as "a=b".
  if (b->position && b->buffer[b->position - 1] == '&') --b->position;
  if (!Reserve(b, 1)) return 0;
  b->buffer[b->position] = 0;
  return 1;
}

// "a" gives 1 * 65599 + 97 = 65696, and the empty text gives 1, which keeps it apart from null.
uint32_t nw_HashKey(const char* text) {
  if (!text) return 0;
  uint32_t h = 1;
  for (; *text; ++text) {
    // The cast fixes the sign of bytes from 0x80 up, so the hash does not depend on whether the
    // platform's char is signed.
    int32_t c = static_cast<int8_t>(*text);
    h = uint32_t(c) + h * 0x1003Fu;
  }
  return h;
}

void nw_StrToLower(char* text) {
  if (!text) return;
  for (; *text; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = char(*text + ('a' - 'A'));
  }
}

uint32_t nw_FormatPortText(int32_t port, char* out) {
  char digits[10];
  uint32_t n = 0;
  // Negating in unsigned arithmetic also covers the smallest int32_t, whose positive value does
  // not fit the type.
  uint32_t value = port < 0 ? 0u - uint32_t(port) : uint32_t(port);
  do {
    digits[n++] = char('0' + value % 10);
    value /= 10;
  } while (value);
  uint32_t at = 0;
  out[at++] = ':';
  if (port < 0) out[at++] = '-';
  while (n) out[at++] = digits[--n];
  out[at] = 0;
  return at;
}

// Five bits make one digit, lowest first, and the copy reverses them: 1000 yields 8 and then 31,
// so "v8". A 32-bit number needs at most seven digits plus the zero byte.
void nw_ToBase32Name(uint32_t number, char* out) {
  if (!out) return;
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuv";
  char reversed[NW_BASE32_NAME_SIZE];
  int n = 0;
  for (; number; number >>= 5) reversed[n++] = kDigits[number & 31];
  for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  out[n] = 0;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

// Reads from the end, so "0x1F" followed by a line break skips the break, adds 15 and 16, and
// stops at the "x" with 31. Of more than eight digits only the last eight count, because place has
// wrapped to 0 by then.
int32_t nw_ParseHex(const char* text, int32_t* out, size_t length) {
  int32_t result = -1;
  if (text) {
    size_t n = strnlen(text, length);
    size_t i = n;
    // Skip what follows the last run of digits.
    while (i > 0 && HexValue(text[i - 1]) < 0) --i;
    if (i > 0) {
      uint32_t value = 0, place = 1;
      for (; i > 0; --i) {
        int d = HexValue(text[i - 1]);
        if (d < 0) break;
        value += uint32_t(d) * place;
        place *= 16;
      }
      result = int32_t(value);
    }
  }
  if (out) *out = result;
  return result;
}

int32_t nw_ParseNumber(const char* text, size_t length) {
  if (!text) return 0;
  size_t i = 0;
  // Positions from length on read as a zero byte, so each loop below stops there without touching
  // the text beyond it.
  auto at = [&](size_t k) { return k < length ? text[k] : '\0'; };
  while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\r') ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }
  uint32_t value = 0;
  for (;; ++i) {
    char c = at(i);
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      break;
    }
    value = value * 10u + uint32_t(d);
  }
  return int32_t(negative ? 0u - value : value);
}
