/*
 * Converts bytes to lowercase hex text and back; both decoders run the same parser with a
 * different sink, so they accept the same input and throw std::invalid_argument for the same
 * errors.
 */
#include "tests/common/support/hex.h"

#include <stdexcept>

namespace testbytes {

namespace {

int Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument(std::string("not a hex digit: '") + c + "'");
}

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Calls put(byte) for each byte of hex.
template <typename Put>
void Parse(std::string_view hex, Put put) {
  // The first digit of a pair waits here, and -1 means none is waiting: "4f" stores 4, then puts 4
  // << 4 | 15 = 79.
  int high = -1;
  for (char c : hex) {
    if (Space(c)) continue;
    const int d = Digit(c);
    if (high < 0) {
      high = d;
    } else {
      put(uint8_t(high << 4 | d));
      high = -1;
    }
  }
  // Empty or all-space input gets past this and yields no bytes.
  if (high >= 0) throw std::invalid_argument("an odd number of hex digits");
}

}  // namespace

std::string ToHex(const void* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  // Unsigned bytes keep the shifted index within 0 to 15.
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

std::string FromHex(std::string_view hex) {
  std::string out;
  // An upper bound, since spaces count too.
  out.reserve(hex.size() / 2);
  Parse(hex, [&](uint8_t b) { out += char(b); });
  return out;
}

std::vector<uint8_t> FromHexBytes(std::string_view hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  Parse(hex, [&](uint8_t b) { out.push_back(b); });
  return out;
}

}  // namespace testbytes
