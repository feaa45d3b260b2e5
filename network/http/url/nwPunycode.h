// Punycode (RFC 3492) for the host-name conversion: base 36, tmin 1,
// tmax 26, skew 38, damp 700, initial bias 72, initial n 128. Each UTF-16
// unit is one code point (surrogate pairs are not combined); basic code
// points are copied in lower case; the "-" delimiter follows them only when
// there is at least one. Runs on any thread; no state.
#pragma once

#include <cstdint>

constexpr int NW_PUNY_OK = 0;
constexpr int NW_PUNY_EMPTY = 1;      // no input
constexpr int NW_PUNY_TOO_SMALL = 2;  // the output does not fit
constexpr int NW_PUNY_OVERFLOW = 3;   // a delta does not fit in 32 bits

// Encodes `length` UTF-16 units into `output`, whose room is *outLength
// characters on entry (no terminator is written); *outLength is the number
// of characters written on success. Room is tested before every character,
// so the output is never overrun.
int nw_PunycodeEncode(int32_t length, const char16_t* input, int32_t* outLength, char* output);

// The bias adaptation of RFC 3492 section 6.1.
uint32_t nw_PunycodeAdapt(uint32_t delta, uint32_t numPoints, bool firstTime);
