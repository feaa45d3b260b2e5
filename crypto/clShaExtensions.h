// SHA-1 and SHA-256 compression on the processor's SHA instructions, for the
// digest states (clHashStates.h). Whether they are used is decided once, from
// cpuid, on first use; the portable compression functions stay for
// processors without them. Any thread (the switch is read-only after start,
// except in tests).
#pragma once

#include <cstddef>
#include <cstdint>

// The processor has the SHA instructions (and SSSE3/SSE4.1 beside them).
bool cl_ShaExtensionsAvailable();
// The digest states take the SHA instructions: available and not switched off.
bool cl_ShaExtensionsActive();
// Tests: off makes the states use the portable code; on takes the
// instructions again where the processor has them.
void cl_UseShaExtensions(bool on);

// Compress whole 64-byte blocks into the chaining values. The words forms
// take each block as 16 message words already in host order; the bytes forms
// read big-endian bytes. Only to be called when cl_ShaExtensionsAvailable().
void cl_Sha1BlocksShaNi(uint32_t chaining[5], const uint32_t* words, size_t blocks);
void cl_Sha1BytesShaNi(uint32_t chaining[5], const uint8_t* bytes, size_t blocks);
void cl_Sha256BlocksShaNi(uint32_t chaining[8], const uint32_t* words, size_t blocks);
void cl_Sha256BytesShaNi(uint32_t chaining[8], const uint8_t* bytes, size_t blocks);
