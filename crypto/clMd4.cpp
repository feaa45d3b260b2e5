// MD4 (RFC 1320): the compression function, written out step by step.
#include <bit>

#include "crypto/clHashCore.h"

namespace {

// Bitwise choice: where a bit of x is 1 the result takes y, else z. With x = 1, y = 1, z = 0 it
// gives 0 ^ (1 & 1) = 1.
inline uint32_t Md4F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Bitwise majority: a result bit is 1 when at least two of the three inputs have it set.
inline uint32_t Md4G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (z & (x | y)); }
inline uint32_t Md4H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

}  // namespace

// a = (a + f(b, c, d) + x + k) <<< s
#define CL_MD4_STEP(f, a, b, c, d, xk, s, k) a = std::rotl(a + f(b, c, d) + (xk) + (k), s)

// Mixes one block of sixteen 32-bit words into the four chaining words in place, over 48 steps; x
// is only read.
void clMd4Algorithm::Compress(uint32_t* chaining, uint32_t* x) {
  // Work on copies, because the old chaining values are needed again for the final additions.
  uint32_t a = chaining[0], b = chaining[1], c = chaining[2], d = chaining[3];

  // Round 1.
  CL_MD4_STEP(Md4F, a, b, c, d, x[0], 3, 0u);
  // The variable names rotate instead of the values: the steps update a, d, c, b in turn. Each
  // step reads the result of the one before, so they cannot be reordered.
  CL_MD4_STEP(Md4F, d, a, b, c, x[1], 7, 0u);
  CL_MD4_STEP(Md4F, c, d, a, b, x[2], 11, 0u);
  CL_MD4_STEP(Md4F, b, c, d, a, x[3], 19, 0u);
  CL_MD4_STEP(Md4F, a, b, c, d, x[4], 3, 0u);
  CL_MD4_STEP(Md4F, d, a, b, c, x[5], 7, 0u);
  CL_MD4_STEP(Md4F, c, d, a, b, x[6], 11, 0u);
  CL_MD4_STEP(Md4F, b, c, d, a, x[7], 19, 0u);
  CL_MD4_STEP(Md4F, a, b, c, d, x[8], 3, 0u);
  CL_MD4_STEP(Md4F, d, a, b, c, x[9], 7, 0u);
  CL_MD4_STEP(Md4F, c, d, a, b, x[10], 11, 0u);
  CL_MD4_STEP(Md4F, b, c, d, a, x[11], 19, 0u);
  CL_MD4_STEP(Md4F, a, b, c, d, x[12], 3, 0u);
  CL_MD4_STEP(Md4F, d, a, b, c, x[13], 7, 0u);
  CL_MD4_STEP(Md4F, c, d, a, b, x[14], 11, 0u);
  CL_MD4_STEP(Md4F, b, c, d, a, x[15], 19, 0u);
  // Round 2.
  CL_MD4_STEP(Md4G, a, b, c, d, x[0], 3, 0x5a827999u);
  // Round 2 takes the words by columns of a 4 by 4 layout: 0, 4, 8, 12, then 1, 5, 9, 13.
  CL_MD4_STEP(Md4G, d, a, b, c, x[4], 5, 0x5a827999u);
  CL_MD4_STEP(Md4G, c, d, a, b, x[8], 9, 0x5a827999u);
  CL_MD4_STEP(Md4G, b, c, d, a, x[12], 13, 0x5a827999u);
  CL_MD4_STEP(Md4G, a, b, c, d, x[1], 3, 0x5a827999u);
  CL_MD4_STEP(Md4G, d, a, b, c, x[5], 5, 0x5a827999u);
  CL_MD4_STEP(Md4G, c, d, a, b, x[9], 9, 0x5a827999u);
  CL_MD4_STEP(Md4G, b, c, d, a, x[13], 13, 0x5a827999u);
  CL_MD4_STEP(Md4G, a, b, c, d, x[2], 3, 0x5a827999u);
  CL_MD4_STEP(Md4G, d, a, b, c, x[6], 5, 0x5a827999u);
  CL_MD4_STEP(Md4G, c, d, a, b, x[10], 9, 0x5a827999u);
  CL_MD4_STEP(Md4G, b, c, d, a, x[14], 13, 0x5a827999u);
  CL_MD4_STEP(Md4G, a, b, c, d, x[3], 3, 0x5a827999u);
  CL_MD4_STEP(Md4G, d, a, b, c, x[7], 5, 0x5a827999u);
  CL_MD4_STEP(Md4G, c, d, a, b, x[11], 9, 0x5a827999u);
  CL_MD4_STEP(Md4G, b, c, d, a, x[15], 13, 0x5a827999u);
  // Round 3.
  CL_MD4_STEP(Md4H, a, b, c, d, x[0], 3, 0x6ed9eba1u);
  // Round 3 takes the words in bit-reversed order of their 4-bit position: position 1 (0001) reads
  // x[8] (1000), position 3 (0011) reads x[12] (1100).
  CL_MD4_STEP(Md4H, d, a, b, c, x[8], 9, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, c, d, a, b, x[4], 11, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, b, c, d, a, x[12], 15, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, a, b, c, d, x[2], 3, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, d, a, b, c, x[10], 9, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, c, d, a, b, x[6], 11, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, b, c, d, a, x[14], 15, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, a, b, c, d, x[1], 3, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, d, a, b, c, x[9], 9, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, c, d, a, b, x[5], 11, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, b, c, d, a, x[13], 15, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, a, b, c, d, x[3], 3, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, d, a, b, c, x[11], 9, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, c, d, a, b, x[7], 11, 0x6ed9eba1u);
  CL_MD4_STEP(Md4H, b, c, d, a, x[15], 15, 0x6ed9eba1u);

  // Adding the input state, modulo 2^32, keeps the compression from being undone by running the
  // steps backwards.
  chaining[0] += a;
  chaining[1] += b;
  chaining[2] += c;
  chaining[3] += d;
}

#undef CL_MD4_STEP

// Explicit instantiation: the clHashState members defined in the header are compiled here for MD4.
template struct clHashState<clMd4Algorithm>;
