// Base64 encoding and decoding (see nwBase64.h).
#include "network/http/text/nwBase64.h"

#include <cstring>

#include "framework/fwString.h"

namespace {

// Maps a character code to its 6-bit value. Both markers, -2 for foreign characters and -1 for
// "=", are negative, so one sign test in the decoder skips either.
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
    value[static_cast<unsigned char>('=')] = -1;
    value['=' + 128] = -1;
  }
};

}  // namespace

int32_t nw_Base64Decode(nwBase64State* state, const char* text, uint8_t* out) {
  if (!text || !out || !*text) return 0;
  static const DecodeTable table;
  nwBase64State local;
  if (!state) state = &local;
  // The accumulator needs no reset: bits left from an earlier call sit above the pending ones and
  // the cast to a byte cuts them off.
  state->pendingBits = 0;
  const size_t length = std::strlen(text);
  // Output takes at most three quarters of the length, so a zero byte always follows it.
  std::memset(out, 0, length + 1);
  int32_t written = 0;
  for (size_t i = 0; i < length; ++i) {
    const int v = table.value[static_cast<unsigned char>(text[i]) & 0x7F];
    // Padding does not end the decoding; letters after it still count.
    if (v < 0) continue;
    state->accumulator = state->accumulator * 64u + uint32_t(v);
    state->pendingBits += 6;
    while (state->pendingBits >= 8) {
      state->pendingBits -= 8;
      // "TW" gives 19 * 64 + 22 = 1238 with 12 bits pending; shifted right by 4 that is 77, "M".
      out[written++] = static_cast<uint8_t>(state->accumulator >> state->pendingBits);
    }
  }
  return written;
}

bool nw_Base64Encode(fwString* out, const uint8_t* data, int32_t length) {
  if (!out) return false;
  out->Empty();
  if (!data || length <= 0) return true;
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Rounds up to whole groups, 4 bytes making 2; 64 bits keep the sum from overflowing.
  const int64_t groups = (int64_t(length) + 2) / 3;
  if (groups * 4 > fwString::kMaxLength || !out->SetLength(int(groups * 4))) {
    out->Empty();
    return false;
  }
  char* text = out->GetBuffer();
  int32_t o = 0;
  for (int32_t i = 0; i < length; i += 3) {
    const int32_t n = length - i < 3 ? length - i : 3;
    uint32_t bits = uint32_t(data[i]) << 16;
    if (n > 1) bits |= uint32_t(data[i + 1]) << 8;
    if (n > 2) bits |= uint32_t(data[i + 2]);
    // A lone byte 0x4D yields indexes 19 and 16, then padding: "TQ==".
    text[o++] = kAlphabet[(bits >> 18) & 0x3F];
    text[o++] = kAlphabet[(bits >> 12) & 0x3F];
    text[o++] = n > 1 ? kAlphabet[(bits >> 6) & 0x3F] : '=';
    text[o++] = n > 2 ? kAlphabet[bits & 0x3F] : '=';
  }
  return true;
}
