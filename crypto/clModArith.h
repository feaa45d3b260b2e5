// Modular arithmetic on big numbers: the Montgomery context of an odd
// modulus, and the blinding pair that hides an RSA private-key input. The
// modular products, powers and inverses are members of clBigNumber
// (clBigNum.h) and live in clModArith.cpp.
#pragma once

#include <cstdint>

#include "crypto/clBigNum.h"
#include "crypto/clBigNumWords.h"

struct clMontgomeryContext {
  static constexpr uint32_t kMalloced = 0x1;

  int32_t ri;        // bit length of N rounded up to whole words; R = 2^ri
  clBigNumber RR;    // R^2 mod N
  clBigNumber N;     // the modulus, positive
  uint32_t nPrime;   // N * nPrime = -1 mod 2^32
  uint32_t flags;
  // R^2 mod N for the R of the 52-bit limbs (clBigNumLimbs52.h), in those
  // limbs: made by the first power over N on the limbs and kept with the
  // context, as the context itself is kept with a key (null until then;
  // rr52Lanes entries).
  mutable uint64_t* rr52;
  mutable int32_t rr52Lanes;
  // The products its powers run on: the kernel (which gives way to the next
  // one down where it does not fit the modulus or the processor) and, on
  // the double words, the two carry chains (only where the processor has
  // them).
  clwKernel kernel;
  bool dualCarry;

  // A context on the fastest products the processor has.
  static clMontgomeryContext* Create();
  // A context on the given products (null: no memory).
  static clMontgomeryContext* Create(clwKernel kernel, bool dualCarry);
  static int Set(clMontgomeryContext* mont, const clBigNumber* modulus, clBigNumberContext* ctx);
  static void Free(clMontgomeryContext* mont);
  // The context of a key's modulus, kept in *slot: made from the modulus on
  // first use when caching is allowed (left null when not). False when it
  // could not be made.
  static bool Cached(clMontgomeryContext** slot, const clBigNumber* modulus, bool allowed,
                     clBigNumberContext* ctx);
  // Frees the context in *slot (it belonged to a modulus about to change) and
  // clears the slot.
  static void Discard(clMontgomeryContext** slot);
  // r = a * b * R^-1 mod N (a square when a and b are the same object).
  static int Mul(clBigNumber* r, const clBigNumber* a, const clBigNumber* b, clMontgomeryContext* mont,
                 clBigNumberContext* ctx);
  // r = a * R^-1 mod N for 0 <= a < N * R.
  static int Reduce(clBigNumber* r, const clBigNumber* a, clMontgomeryContext* mont, clBigNumberContext* ctx);
};

// Window size of the sliding-window powers for an exponent of the given bit
// length.
int cl_ExpWindowBits(int32_t bits);

struct clBlinding {
  clBigNumber* A;         // blinding factor
  clBigNumber* Ai;        // unblinding factor
  const clBigNumber* mod; // referred to, not owned
  // The Montgomery context of mod, referred to, not owned (it must outlive
  // the pair), or null. With it A and Ai are held times R mod m, so that
  // each product and square below is one Montgomery product; without it
  // they are plain and each product is divided by m.
  clMontgomeryContext* mont;

  static clBlinding* Create(const clBigNumber* A, const clBigNumber* Ai, const clBigNumber* mod,
                            clMontgomeryContext* mont = nullptr, clBigNumberContext* ctx = nullptr);
  static void Free(clBlinding* b);
  // n = n * A mod m.
  static int Convert(clBigNumber* n, clBlinding* b, clBigNumberContext* ctx);
  // n = n * Ai mod m, then both factors are squared for the next use.
  static int Invert(clBigNumber* n, clBlinding* b, clBigNumberContext* ctx);
};
