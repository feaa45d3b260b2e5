// MD5 (RFC 1321): the compression function, written out step by step.
#include <bit>

#include "crypto/clHashCore.h"

namespace {

// Bitwise choice with x as the selector: y where its bit is 1, z where it is 0.
inline uint32_t Md5F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// The same kind of choice with z as the selector: where its bit is 1 the result is y ^ x ^ y = x,
// else y.
inline uint32_t Md5G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t Md5H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
// Where a bit of z is 0, ~z forces the OR to 1 and the result is the inverse of y; where it is 1
// the result is x ^ y.
inline uint32_t Md5I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

}  // namespace

// a = b + ((a + f(b, c, d) + x + t) <<< s)
#define CL_MD5_STEP(f, a, b, c, d, xk, s, t) a = b + std::rotl(a + f(b, c, d) + (xk) + (t), s)

// Mixes one block of sixteen 32-bit words into the four chaining words in place, over 64 steps.
// Every round reads each word once, in an order of its own.
void clMd5Algorithm::Compress(uint32_t* chaining, uint32_t* x) {
  // The copies change at every step while chaining keeps the input state for the sums at the end.
  uint32_t a = chaining[0], b = chaining[1], c = chaining[2], d = chaining[3];

  // Round 1.
  CL_MD5_STEP(Md5F, a, b, c, d, x[0], 7, 0xd76aa478);
  // Roles rotate through the argument order, so no values are moved. The step also adds the
  // variable updated just before it, after the rotation, which chains the steps in this exact
  // order.
  CL_MD5_STEP(Md5F, d, a, b, c, x[1], 12, 0xe8c7b756);
  // Constants that fit a signed int become unsigned when added to the uint32_t sum, so all the
  // sums wrap modulo 2^32.
  CL_MD5_STEP(Md5F, c, d, a, b, x[2], 17, 0x242070db);
  CL_MD5_STEP(Md5F, b, c, d, a, x[3], 22, 0xc1bdceee);
  CL_MD5_STEP(Md5F, a, b, c, d, x[4], 7, 0xf57c0faf);
  CL_MD5_STEP(Md5F, d, a, b, c, x[5], 12, 0x4787c62a);
  CL_MD5_STEP(Md5F, c, d, a, b, x[6], 17, 0xa8304613);
  CL_MD5_STEP(Md5F, b, c, d, a, x[7], 22, 0xfd469501);
  CL_MD5_STEP(Md5F, a, b, c, d, x[8], 7, 0x698098d8);
  CL_MD5_STEP(Md5F, d, a, b, c, x[9], 12, 0x8b44f7af);
  CL_MD5_STEP(Md5F, c, d, a, b, x[10], 17, 0xffff5bb1);
  CL_MD5_STEP(Md5F, b, c, d, a, x[11], 22, 0x895cd7be);
  CL_MD5_STEP(Md5F, a, b, c, d, x[12], 7, 0x6b901122);
  CL_MD5_STEP(Md5F, d, a, b, c, x[13], 12, 0xfd987193);
  CL_MD5_STEP(Md5F, c, d, a, b, x[14], 17, 0xa679438e);
  CL_MD5_STEP(Md5F, b, c, d, a, x[15], 22, 0x49b40821);
  // Round 2.
  CL_MD5_STEP(Md5G, a, b, c, d, x[1], 5, 0xf61e2562);
  // Step i of round 2, counted from 0, reads word (5i + 1) mod 16: 1, 6, 11, then 16 mod 16 = 0.
  CL_MD5_STEP(Md5G, d, a, b, c, x[6], 9, 0xc040b340);
  CL_MD5_STEP(Md5G, c, d, a, b, x[11], 14, 0x265e5a51);
  CL_MD5_STEP(Md5G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  CL_MD5_STEP(Md5G, a, b, c, d, x[5], 5, 0xd62f105d);
  CL_MD5_STEP(Md5G, d, a, b, c, x[10], 9, 0x02441453);
  CL_MD5_STEP(Md5G, c, d, a, b, x[15], 14, 0xd8a1e681);
  CL_MD5_STEP(Md5G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  CL_MD5_STEP(Md5G, a, b, c, d, x[9], 5, 0x21e1cde6);
  CL_MD5_STEP(Md5G, d, a, b, c, x[14], 9, 0xc33707d6);
  CL_MD5_STEP(Md5G, c, d, a, b, x[3], 14, 0xf4d50d87);
  CL_MD5_STEP(Md5G, b, c, d, a, x[8], 20, 0x455a14ed);
  CL_MD5_STEP(Md5G, a, b, c, d, x[13], 5, 0xa9e3e905);
  CL_MD5_STEP(Md5G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  CL_MD5_STEP(Md5G, c, d, a, b, x[7], 14, 0x676f02d9);
  CL_MD5_STEP(Md5G, b, c, d, a, x[12], 20, 0x8d2a4c8a);
  // Round 3.
  CL_MD5_STEP(Md5H, a, b, c, d, x[5], 4, 0xfffa3942);
  // Step i of round 3 reads word (3i + 5) mod 16: 5, 8, 11, 14, then 17 mod 16 = 1.
  CL_MD5_STEP(Md5H, d, a, b, c, x[8], 11, 0x8771f681);
  CL_MD5_STEP(Md5H, c, d, a, b, x[11], 16, 0x6d9d6122);
  CL_MD5_STEP(Md5H, b, c, d, a, x[14], 23, 0xfde5380c);
  CL_MD5_STEP(Md5H, a, b, c, d, x[1], 4, 0xa4beea44);
  CL_MD5_STEP(Md5H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  CL_MD5_STEP(Md5H, c, d, a, b, x[7], 16, 0xf6bb4b60);
  CL_MD5_STEP(Md5H, b, c, d, a, x[10], 23, 0xbebfbc70);
  CL_MD5_STEP(Md5H, a, b, c, d, x[13], 4, 0x289b7ec6);
  CL_MD5_STEP(Md5H, d, a, b, c, x[0], 11, 0xeaa127fa);
  CL_MD5_STEP(Md5H, c, d, a, b, x[3], 16, 0xd4ef3085);
  CL_MD5_STEP(Md5H, b, c, d, a, x[6], 23, 0x04881d05);
  CL_MD5_STEP(Md5H, a, b, c, d, x[9], 4, 0xd9d4d039);
  CL_MD5_STEP(Md5H, d, a, b, c, x[12], 11, 0xe6db99e5);
  CL_MD5_STEP(Md5H, c, d, a, b, x[15], 16, 0x1fa27cf8);
  CL_MD5_STEP(Md5H, b, c, d, a, x[2], 23, 0xc4ac5665);
  // Round 4.
  CL_MD5_STEP(Md5I, a, b, c, d, x[0], 6, 0xf4292244);
  // Step i of round 4 reads word 7i mod 16: 0, 7, 14, then 21 mod 16 = 5.
  CL_MD5_STEP(Md5I, d, a, b, c, x[7], 10, 0x432aff97);
  CL_MD5_STEP(Md5I, c, d, a, b, x[14], 15, 0xab9423a7);
  CL_MD5_STEP(Md5I, b, c, d, a, x[5], 21, 0xfc93a039);
  CL_MD5_STEP(Md5I, a, b, c, d, x[12], 6, 0x655b59c3);
  CL_MD5_STEP(Md5I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  CL_MD5_STEP(Md5I, c, d, a, b, x[10], 15, 0xffeff47d);
  CL_MD5_STEP(Md5I, b, c, d, a, x[1], 21, 0x85845dd1);
  CL_MD5_STEP(Md5I, a, b, c, d, x[8], 6, 0x6fa87e4f);
  CL_MD5_STEP(Md5I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  CL_MD5_STEP(Md5I, c, d, a, b, x[6], 15, 0xa3014314);
  CL_MD5_STEP(Md5I, b, c, d, a, x[13], 21, 0x4e0811a1);
  CL_MD5_STEP(Md5I, a, b, c, d, x[4], 6, 0xf7537e82);
  CL_MD5_STEP(Md5I, d, a, b, c, x[11], 10, 0xbd3af235);
  CL_MD5_STEP(Md5I, c, d, a, b, x[2], 15, 0x2ad7d2bb);
  CL_MD5_STEP(Md5I, b, c, d, a, x[9], 21, 0xeb86d391);

  // Without adding the input state, the steps could be run backwards from the output for a known
  // block.
  chaining[0] += a;
  chaining[1] += b;
  chaining[2] += c;
  chaining[3] += d;
}

#undef CL_MD5_STEP

// Compiles the clHashState members defined in the header for MD5 in this translation unit.
template struct clHashState<clMd5Algorithm>;
