// Base64 encoding and decoding (RFC 4648 alphabet) of the network
// component, used by "data:" URLs and the authentication code. Plain
// functions; UI thread.
#pragma once

#include <cstdint>

class fwString;

// The decoder state, owned by the caller: pending bits and accumulator.
struct nwBase64State {
  uint32_t pendingBits = 0;
  uint32_t accumulator = 0;
};

// Decodes the text into out, which must hold strlen(text) + 1 bytes (all of
// them are zeroed first). Characters outside the alphabet (padding, white
// space) are skipped; a byte from 0x80 is read without its top bit. Answers
// the number of bytes written; 0 for a null text or buffer or an empty text.
int32_t nw_Base64Decode(nwBase64State* state, const char* text, uint8_t* out);

// Replaces out's text by the encoding of the bytes, padded with "=" to a
// multiple of 4, without line breaks; no data gives the empty text. False
// (out left empty) when memory ran out.
bool nw_Base64Encode(fwString* out, const uint8_t* data, int32_t length);
