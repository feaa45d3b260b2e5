// Montgomery products over 52-bit limbs on the processor's AVX-512 52-bit
// multiply-add instructions, for moduli of 512, 1024 and 2048 bits (the CRT
// halves of RSA-1024 and RSA-2048, and RSA-2048's own modulus). Whether they may run is decided once,
// from cpuid (fw_CpuFeatures); the word kernels of clBigNumWords.h serve
// every other processor and size. Plain functions over the caller's arrays;
// any thread.
//
// A number is held in limbs of 52 bits, least significant first, in arrays of
// clw_Limbs52Lanes(limbs) 64-bit entries (whole 512-bit vectors; the entries
// past the limbs are zero). R = 2^(52 * limbs), at least 4N.
#pragma once

#include <cstdint>

// The processor can run the products below.
bool clw_Limbs52Available();
// Limbs for a modulus of the given 32-bit word count (16, 32 or 64), 0 for
// other sizes.
int clw_Limbs52For(int words);
// Entries of an array of that many limbs.
constexpr int clw_Limbs52Lanes(int limbs) { return (limbs + 7) / 8 * 8; }

// The almost-Montgomery product r = a * b * R^-1 mod N, below 2N, for a and b
// below 2N; limbs is 10, 20 or 40, k0 * N = -1 mod 2^52. r may be a or b. The
// time and memory touched depend on the sizes only. Only to be called when
// clw_Limbs52Available().
void clw_Limbs52MontMul(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, int limbs,
                        uint64_t k0);

// dst = the index-th of a table's entries of the given lanes, every entry
// read alike and taken or left under a mask. Only to be called when
// clw_Limbs52Available().
void clw_Limbs52Select(uint64_t* dst, const uint64_t* table, int entries, uint32_t index, int lanes);
