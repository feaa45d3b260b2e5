// Base64 decoding (see nwBase64.h).
#include "network/cache/nwBase64.h"

#include <cstring>

namespace {

// Turns Base64 text into bytes: a table built once gives each character its 6-bit value, and the
// decoder gathers those values in an accumulator and takes out a byte whenever 8 bits are waiting.
struct DecodeTable {
  int8_t value[256];
  DecodeTable() {
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 256; ++i) value[i] = -2;
    for (int i = 0; i < 64; ++i) {
      auto c = static_cast<unsigned char>(kAlphabet[i]);
      value[c] = static_cast<int8_t>(i);
      value[c + 128] = static_cast<int8_t>(i);
    }
    value['='] = -1;
    value['=' + 128] = -1;
  }
};

}  // namespace

int32_t nw_Base64Decode(nwBase64State* state, const char* text, uint8_t* out) {
  if (!text || !out || !*text) return 0;
  static const DecodeTable table;
  nwBase64State local;
  if (!state) state = &local;
  state->pendingBits = 0;
  const size_t length = std::strlen(text);
  // The caller's buffer must hold length + 1 bytes; the decoded data is shorter, so a zero always
  // follows it.
  std::memset(out, 0, length + 1);
  int32_t written = 0;
  for (size_t i = 0; i < length; ++i) {
    const int v = table.value[static_cast<unsigned char>(text[i]) & 0x7F];
    // Padding and characters outside the alphabet, such as line breaks, are skipped and do not end
    // the decoding.
    if (v < 0) continue;
    state->accumulator = state->accumulator * 64u + uint32_t(v);
    state->pendingBits += 6;
    while (state->pendingBits >= 8) {
      state->pendingBits -= 8;
      // For "TWFu" the first two values are 19 and 22: 19 * 64 + 22 = 1238, and 1238 >> 4 = 77,
      // the byte 'M'.
      out[written++] = static_cast<uint8_t>(state->accumulator >> state->pendingBits);
    }
  }
  return written;
}
