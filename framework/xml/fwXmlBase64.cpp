// Base64 for byte data kept in XML trees (RFC 4648 alphabet and padding),
// with optional line breaks every 72 characters.
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "framework/xml/fwXmlInternal.h"

namespace {

// Turns bytes into Base64 text of UTF-16 units and back. Both directions work in two passes: the
// room is computed first, fwXmlBase64Buffer reserves it, and then the text or the bytes are
// written. Classify decides what a unit means for sizing and for decoding, so both agree on white
// space, padding and illegal units. Results stay in the buffer object and last until its next use
// or its release.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// These classes lie above the digit values 0 to 63, so one int carries either a value or a kind of
// unit.
constexpr int kPad = 64;
constexpr int kSkip = 65;
constexpr int kEnd = 66;
constexpr int kIllegal = 67;

int Classify(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c - u'A';
  if (c >= u'a' && c <= u'z') return c - u'a' + 26;
  if (c >= u'0' && c <= u'9') return c - u'0' + 52;
  switch (c) {
    case u'+': return 62;
    case u'/': return 63;
    case u'=': return kPad;
    case u'\t':
    case u'\n':
    case u'\r':
    case u' ': return kSkip;
    case 0: return kEnd;
    default: return kIllegal;
  }
}

// The class of the next unit that is not skipped; the position moves past it
// (but never past the end).
int Next(const char16_t* text, int* position) {
  for (;;) {
    int c = Classify(text[*position]);
    if (c == kEnd) return kEnd;
    ++*position;
    if (c != kSkip) return c;
  }
}

}  // namespace

int fw_XmlBase64Length(int byteCount, bool formatted) {
  if (byteCount < 0) byteCount = 0;
  // ((n - 1) / 3) * 4 + 5 with the division truncating towards zero, in a
  // 64-bit type: 0 to 3 bytes give 5.
  int64_t n = byteCount;
  // Every started group of 3 bytes takes 4 units, and 1 unit is the terminator: 54 bytes give 17 *
  // 4 + 5 = 73. Formatting adds one line break per full 54 bytes, which makes 74.
  int64_t length = ((n - 1) / 3) * 4 + 5;
  if (formatted) length += n / 54;
  // The limit counts the text without its terminator.
  if (uint64_t(length - 1) > uint64_t(fw_XmlLengthLimit())) return -1;
  return int(length);
}

int fw_XmlBase64DecodedSize(const char16_t* text, int* error) {
  if (error) *error = 0;
  if (!text) return 0;
  int count = 0;
  int end = 0;
  for (;; ++end) {
    int c = Classify(text[end]);
    if (c == kEnd) break;
    if (c == kSkip) continue;
    if (c == kIllegal) {
      if (error) *error = FW_XML_BASE64_ILLEGAL_CHAR;
      return 0;
    }
    ++count;
  }
  if (count == 0) return 0;
  if ((count & 3) && error) *error = FW_XML_BASE64_LENGTH;
  // Padding had to count for the multiple-of-4 test and is taken off only here: "TQ==" counts 4,
  // drops to 2 and gives 2 * 3 / 4 = 1 byte.
  for (int i = end - 1; i >= 0; --i) {
    int c = Classify(text[i]);
    if (c == kSkip) continue;
    if (c != kPad) break;
    --count;
  }
  return int(int64_t(count) * 3 / 4);
}

int fw_XmlBase64Decode(const char16_t* text, uint8_t* destination, int size, int* error) {
  int dummy = 0;
  if (!error) error = &dummy;
  *error = 0;
  if (!text) return 2;
  if (!destination) size = 0;
  int p = 0;
  int written = 0;
  auto finish = [error](int code, int result) {
    *error = code;
    return result;
  };
  for (;;) {
    // Four 6-bit values make three bytes: "TWFu" is 19, 22, 5, 46 and gives 19 * 4 + 1 = 77, 6 *
    // 16 + 1 = 97 and 1 * 64 + 46 = 110.
    int c1 = Next(text, &p);
    if (c1 == kEnd) return 2;
    if (c1 == kPad) return written == size ? 2 : finish(FW_XML_BASE64_TRUNCATED, 1);
    if (c1 == kIllegal) return finish(FW_XML_BASE64_ILLEGAL_CHAR, 0);

    int c2 = Next(text, &p);
    if (c2 == kIllegal) return finish(FW_XML_BASE64_ILLEGAL_CHAR, 0);
    if (c2 == kEnd || c2 == kPad) return finish(FW_XML_BASE64_TRUNCATED, 1);
    if (written >= size) return finish(FW_XML_BASE64_BUFFER_TOO_SMALL, 0);
    destination[written++] = uint8_t((c1 << 2) | (c2 >> 4));

    int c3 = Next(text, &p);
    if (c3 == kIllegal) return finish(FW_XML_BASE64_ILLEGAL_CHAR, 0);
    if (c3 == kEnd) return finish(FW_XML_BASE64_TRUNCATED, 1);
    // With the destination full, padding is the regular end: "TQ==" with size 1 stops here with 2.
    // Padding before `size` bytes are written means truncated, one more digit means the buffer is
    // too small.
    if (written >= size) return c3 == kPad ? 2 : finish(FW_XML_BASE64_BUFFER_TOO_SMALL, 0);
    if (c3 == kPad) return finish(FW_XML_BASE64_TRUNCATED, 1);
    destination[written++] = uint8_t(((c2 & 15) << 4) | (c3 >> 2));

    int c4 = Next(text, &p);
    if (c4 == kIllegal) return finish(FW_XML_BASE64_ILLEGAL_CHAR, 0);
    if (c4 == kEnd) return finish(FW_XML_BASE64_TRUNCATED, 1);
    if (written >= size) return c4 == kPad ? 2 : finish(FW_XML_BASE64_BUFFER_TOO_SMALL, 0);
    if (c4 == kPad) return finish(FW_XML_BASE64_TRUNCATED, 1);
    destination[written++] = uint8_t(((c3 & 3) << 6) | c4);
  }
}

void fwXmlBase64Buffer::Release() {
  std::free(data);
  data = nullptr;
  size = 0;
}

bool fwXmlBase64Buffer::Reserve(size_t bytes) {
  if (bytes > size_t(INT_MAX)) return false;
  if (bytes <= size_t(size) && data) return true;
  // A failed realloc leaves the old block and size in place. Asking for at least 1 byte keeps
  // `data` non-null after a success.
  void* p = std::realloc(data, bytes > 0 ? bytes : 1);
  if (!p) return false;
  data = p;
  size = int(bytes);
  return true;
}

char16_t* fwXmlBase64Buffer::Encode(const uint8_t* bytes, int count, bool formatted) {
  if (count < 0 || (!bytes && count > 0)) return nullptr;
  int length = fw_XmlBase64Length(count, formatted);
  if (length < 0 || !Reserve(size_t(length) * sizeof(char16_t))) return nullptr;
  auto* out = static_cast<char16_t*>(data);
  int o = 0;
  int groups = count / 3;
  for (int g = 0; g < groups; ++g) {
    const uint8_t* b = bytes + 3 * g;
    out[o++] = char16_t(kAlphabet[b[0] >> 2]);
    out[o++] = char16_t(kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)]);
    out[o++] = char16_t(kAlphabet[((b[1] & 15) << 2) | (b[2] >> 6)]);
    out[o++] = char16_t(kAlphabet[b[2] & 63]);
    // 18 groups are 72 units. The break also follows a last full line, just as n / 54 in
    // fw_XmlBase64Length counts it.
    if (formatted && (g + 1) % 18 == 0) out[o++] = u'\n';
  }
  const uint8_t* b = bytes + 3 * groups;
  switch (count % 3) {
    case 1:
      out[o++] = char16_t(kAlphabet[b[0] >> 2]);
      out[o++] = char16_t(kAlphabet[(b[0] & 3) << 4]);
      out[o++] = u'=';
      out[o++] = u'=';
      break;
    case 2:
      out[o++] = char16_t(kAlphabet[b[0] >> 2]);
      out[o++] = char16_t(kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)]);
      out[o++] = char16_t(kAlphabet[(b[1] & 15) << 2]);
      out[o++] = u'=';
      break;
    default: break;
  }
  out[o] = 0;
  return out;
}

uint8_t* fwXmlBase64Buffer::DecodeAlloc(const char16_t* text, int* length, int* error) {
  int dummy = 0;
  if (!error) error = &dummy;
  int size = fw_XmlBase64DecodedSize(text, error);
  if (length) *length = size;
  if (size == 0) return nullptr;
  int sizeWarning = *error;
  if (!Reserve(size_t(size) + 1)) return nullptr;
  if (fw_XmlBase64Decode(text, static_cast<uint8_t*>(data), size, error) == 0) return nullptr;
  // The decoder resets the error, so the sizing warning returns only when decoding reported
  // nothing: "TQ=" has 3 units, decodes completely and still answers warning 17.
  if (*error == 0) *error = sizeWarning;
  return static_cast<uint8_t*>(data);
}
