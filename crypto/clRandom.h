// Random bytes for everything the public-key code must keep unpredictable
// (padding, OAEP seeds, blinding factors, Diffie-Hellman private values):
// they come from the operating system's CSPRNG. A source that cannot deliver
// fails the operation that asked.
#pragma once

#include <cstddef>
#include <cstdint>

// Fills the buffer; returns the length, or -1 when the source failed (the
// buffer then holds no usable bytes).
int32_t cl_RandomBytes(uint8_t* buffer, int32_t length);

// The byte source behind cl_RandomBytes: it fills the whole buffer and
// answers true, or answers false. Null restores the operating system's
// generator (getrandom). Used to exercise the failure paths.
typedef bool (*clRandomSource)(uint8_t* buffer, size_t length);
void cl_SetRandomSource(clRandomSource source);
