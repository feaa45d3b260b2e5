// Random bytes for everything the public-key code must keep unpredictable
// (padding, OAEP seeds, blinding factors, Diffie-Hellman private values):
// they come from the operating system's CSPRNG. The units that draw them
// (the RSA and Diffie-Hellman keys, the big numbers' draws) are made with
// or given their byte source, the operating system's unless another is
// named. A source that cannot deliver fails the operation that asked.
#pragma once

#include <cstddef>
#include <cstdint>

// A byte source: it fills the whole buffer and answers true, or answers
// false.
typedef bool (*clRandomSource)(uint8_t* buffer, size_t length);
// The operating system's generator (getrandom).
bool cl_SystemRandom(uint8_t* buffer, size_t length);

// Fills the buffer from the source; returns the length, or -1 when the
// source failed (the buffer then holds no usable bytes).
int32_t cl_RandomBytes(uint8_t* buffer, int32_t length, clRandomSource source = cl_SystemRandom);
