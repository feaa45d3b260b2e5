// Word-array kernels of the big numbers: 32-bit words, least significant
// first, products formed exactly in 64 bits. Lengths are word counts >= 0.
#pragma once

#include <cstdint>

// r = a * w over n words; returns the carry word.
uint32_t clw_Mul(uint32_t* r, const uint32_t* a, int n, uint32_t w);
// r += a * w over n words; returns the carry word.
uint32_t clw_MulAdd(uint32_t* r, const uint32_t* a, int n, uint32_t w);
// r[2i], r[2i+1] = a[i]^2 for i < n.
void clw_SqrDiag(uint32_t* r, const uint32_t* a, int n);
// r = a + b over n words; returns the carry (0 or 1).
uint32_t clw_Add(uint32_t* r, const uint32_t* a, const uint32_t* b, int n);
// r = a - b over n words; returns the borrow (0 or 1).
uint32_t clw_Sub(uint32_t* r, const uint32_t* a, const uint32_t* b, int n);
// The two-word value (h, l) divided by d, for h < d; 0xFFFFFFFF when d is 0.
uint32_t clw_DivPair(uint32_t h, uint32_t l, uint32_t d);

// Montgomery product r = a * b * 2^(-32n) mod N for a, b < N of n words
// (zero-padded to n); N odd with n words, n0 * N[0] = -1 mod 2^32. The
// result has n words and is below N. r may be a or b. scratch holds n words.
void clw_MontMul(uint32_t* r, const uint32_t* a, const uint32_t* b, const uint32_t* N, int n, uint32_t n0,
                 uint32_t* scratch);
// The same for b = a, forming each cross product once.
void clw_MontSqr(uint32_t* r, const uint32_t* a, const uint32_t* N, int n, uint32_t n0, uint32_t* scratch);

// The same two products over double words: the 32-bit word arrays of a
// number read in pairs (word 2k low, word 2k + 1 high), with 128-bit
// products. n counts double words; n0 * N[0] = -1 mod 2^64.
// With dualCarry, at 8, 16 and 32 double words the products run on two
// carry chains (mulx, adcx, adox), else on the plain instructions; the
// results are the same. dualCarry may be set only where the processor has
// the instructions (clw_DualCarryAvailable).
void clw_MontMul2(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, int n, uint64_t n0,
                  uint64_t* scratch, bool dualCarry);
void clw_MontSqr2(uint64_t* r, const uint64_t* a, const uint64_t* N, int n, uint64_t n0, uint64_t* scratch,
                  bool dualCarry);
// The processor has the two carry chains' instructions (fw_CpuFeatures:
// BMI2 and ADX) and the build made the products that use them.
bool clw_DualCarryAvailable();
// Clears the stack below the caller's frame (a few KiB), where the products
// and squares on two carry chains keep their running sums: called once after
// an exponentiation with a secret exponent, so that no intermediate value of
// it stays behind in memory.
void clw_ClearStack();
// Two independent products of the same length, r1 = a1 b1 over N1 and r2 =
// a2 b2 over N2 (each as clw_MontMul2, with its own n0 and scratch),
// interleaved where the two carry chains run so that one fills the other's
// waits; else one after the other.
void clw_MontMul2Pair(uint64_t* r1, const uint64_t* a1, const uint64_t* b1, const uint64_t* N1, uint64_t n01,
                      uint64_t* m1, uint64_t* r2, const uint64_t* a2, const uint64_t* b2, const uint64_t* N2,
                      uint64_t n02, uint64_t* m2, int n, bool dualCarry);
// The same for two squares, r1 = a1^2 over N1 and r2 = a2^2 over N2.
void clw_MontSqr2Pair(uint64_t* r1, const uint64_t* a1, const uint64_t* N1, uint64_t n01, uint64_t* m1,
                      uint64_t* r2, const uint64_t* a2, const uint64_t* N2, uint64_t n02, uint64_t* m2, int n,
                      bool dualCarry);
// -N^-1 mod 2^64 for odd N0.
uint64_t clw_NegInverse64(uint64_t n0);

// The Montgomery products exponentiations use: single words, double words
// (for a modulus of an even number of words), or 52-bit limbs on the vector
// instructions (clBigNumLimbs52.h, moduli of 16, 32 or 64 words). A kernel that
// does not fit the modulus or the processor gives way to the next one down.
// All give the same results; a Montgomery context is made with the fastest
// the processor has unless it is made with another (clModArith.h).
enum clwKernel { CLW_WORDS32 = 0, CLW_WORDS64 = 1, CLW_LIMBS52 = 2 };
clwKernel clw_BestKernel();
// The processor can run the kernel (the word kernels always can).
bool clw_KernelAvailable(clwKernel k);
