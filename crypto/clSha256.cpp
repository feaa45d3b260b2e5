// SHA-256 (FIPS 180-2): the compression function, written out step by step.
#include <bit>

#include "crypto/clHashCore.h"
#include "crypto/clShaExtensions.h"

namespace {

// Folds one block of 16 message words into an eight-word chaining value. Compress runs 64 steps on
// local copies, each step combining the registers, a round constant and a message word; after the
// first 16 steps the message words come from a schedule that overwrites the block in place.
// CompressBytesFast offers the same work to the SHA instructions for a run of blocks given as
// bytes, and its false result leaves the chaining value as it was, with the blocks still to be
// compressed.
inline uint32_t BigSigma0(uint32_t x) { return std::rotr(x, 2) ^ std::rotr(x, 13) ^ std::rotr(x, 22); }
// Applied to e in each step. Being pure rotations, the terms lose no bits: an input of 1 gives
// 0x04000000 ^ 0x00200000 ^ 0x00000080 = 0x04200080.
inline uint32_t BigSigma1(uint32_t x) { return std::rotr(x, 6) ^ std::rotr(x, 11) ^ std::rotr(x, 25); }
// The last term is a shift, not a rotation, so the low three bits drop out of it: an input of 1
// gives 0x02000000 ^ 0x00004000 ^ 0 = 0x02004000.
inline uint32_t SmallSigma0(uint32_t x) { return std::rotr(x, 7) ^ std::rotr(x, 18) ^ (x >> 3); }
// Here too the last term is a shift, and loses the low ten bits; an input of 1 gives 0x00008000 ^
// 0x00002000 = 0x0000a000.
inline uint32_t SmallSigma1(uint32_t x) { return std::rotr(x, 17) ^ std::rotr(x, 19) ^ (x >> 10); }
// Selects bit by bit: f where e has a 1, g where it has a 0. The xor form does this without
// needing the complement of e.
inline uint32_t Ch(uint32_t e, uint32_t f, uint32_t g) { return g ^ (e & (f ^ g)); }
// The bitwise majority of the three: the first term catches a and b agreeing on 1, the second
// catches c together with either of them.
inline uint32_t Maj(uint32_t a, uint32_t b, uint32_t c) { return (a & b) | (c & (a | b)); }

// W[t] for t >= 16 in a ring of 16 words:
// sigma1(W[t-2]) + W[t-7] + sigma0(W[t-15]) + W[t-16].
#define CL_SHA256_EXPAND(i) \
  (w[i] += SmallSigma1(w[((i) + 14) & 15]) + w[((i) + 9) & 15] + SmallSigma0(w[((i) + 1) & 15]))

// One step; the next step takes the registers shifted by one place.
#define CL_SHA256_STEP(a, b, c, d, e, f, g, h, t, wt)                    \
  do {                                                                   \
    const uint32_t t1 = h + BigSigma1(e) + Ch(e, f, g) + clSha256Algorithm::kRound[t] + (wt); \
    d += t1;                                                             \
    h = t1 + BigSigma0(a) + Maj(a, b, c);                                \
  } while (0)

}  // namespace

// The words in w must already be 32-bit values in the right byte order. They are used up: on
// return the array holds W[48] to W[63], so it has to be filled again for each block.
void clSha256Algorithm::Compress(uint32_t* chaining, uint32_t* w) {
  // The chaining value itself stays unchanged until the final additions, which need its old
  // contents.
  uint32_t a = chaining[0], b = chaining[1], c = chaining[2], d = chaining[3];
  uint32_t e = chaining[4], f = chaining[5], g = chaining[6], h = chaining[7];

  // A step writes only two registers, those passed as d and h. The next line passes them as e and
  // a, which replaces shifting all eight values; the pattern of names repeats every eight steps.
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 0, w[0]);
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 1, w[1]);
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 2, w[2]);
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 3, w[3]);
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 4, w[4]);
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 5, w[5]);
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 6, w[6]);
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 7, w[7]);
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 8, w[8]);
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 9, w[9]);
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 10, w[10]);
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 11, w[11]);
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 12, w[12]);
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 13, w[13]);
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 14, w[14]);
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 15, w[15]);
  // From here the ring index must equal the round number mod 16. Step 16 adds sigma1(w[14]), w[9]
  // and sigma0(w[1]) to w[0], whose old value is the W[t-16] term. Since this changes the ring,
  // the step macro must use its last argument exactly once.
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 16, CL_SHA256_EXPAND(0));
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 17, CL_SHA256_EXPAND(1));
  // The first step to depend on an expanded word: (2 + 14) & 15 is 0, where W[16] now stands.
  // Reordering the steps would feed stale words into the schedule.
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 18, CL_SHA256_EXPAND(2));
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 19, CL_SHA256_EXPAND(3));
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 20, CL_SHA256_EXPAND(4));
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 21, CL_SHA256_EXPAND(5));
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 22, CL_SHA256_EXPAND(6));
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 23, CL_SHA256_EXPAND(7));
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 24, CL_SHA256_EXPAND(8));
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 25, CL_SHA256_EXPAND(9));
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 26, CL_SHA256_EXPAND(10));
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 27, CL_SHA256_EXPAND(11));
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 28, CL_SHA256_EXPAND(12));
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 29, CL_SHA256_EXPAND(13));
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 30, CL_SHA256_EXPAND(14));
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 31, CL_SHA256_EXPAND(15));
  // The second pass over the ring; by now all 16 original message words have been replaced by
  // W[16] to W[31].
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 32, CL_SHA256_EXPAND(0));
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 33, CL_SHA256_EXPAND(1));
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 34, CL_SHA256_EXPAND(2));
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 35, CL_SHA256_EXPAND(3));
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 36, CL_SHA256_EXPAND(4));
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 37, CL_SHA256_EXPAND(5));
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 38, CL_SHA256_EXPAND(6));
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 39, CL_SHA256_EXPAND(7));
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 40, CL_SHA256_EXPAND(8));
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 41, CL_SHA256_EXPAND(9));
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 42, CL_SHA256_EXPAND(10));
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 43, CL_SHA256_EXPAND(11));
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 44, CL_SHA256_EXPAND(12));
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 45, CL_SHA256_EXPAND(13));
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 46, CL_SHA256_EXPAND(14));
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 47, CL_SHA256_EXPAND(15));
  // The third and last pass, which makes W[48] to W[63].
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 48, CL_SHA256_EXPAND(0));
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 49, CL_SHA256_EXPAND(1));
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 50, CL_SHA256_EXPAND(2));
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 51, CL_SHA256_EXPAND(3));
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 52, CL_SHA256_EXPAND(4));
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 53, CL_SHA256_EXPAND(5));
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 54, CL_SHA256_EXPAND(6));
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 55, CL_SHA256_EXPAND(7));
  CL_SHA256_STEP(a, b, c, d, e, f, g, h, 56, CL_SHA256_EXPAND(8));
  CL_SHA256_STEP(h, a, b, c, d, e, f, g, 57, CL_SHA256_EXPAND(9));
  CL_SHA256_STEP(g, h, a, b, c, d, e, f, 58, CL_SHA256_EXPAND(10));
  CL_SHA256_STEP(f, g, h, a, b, c, d, e, 59, CL_SHA256_EXPAND(11));
  CL_SHA256_STEP(e, f, g, h, a, b, c, d, 60, CL_SHA256_EXPAND(12));
  CL_SHA256_STEP(d, e, f, g, h, a, b, c, 61, CL_SHA256_EXPAND(13));
  CL_SHA256_STEP(c, d, e, f, g, h, a, b, 62, CL_SHA256_EXPAND(14));
  CL_SHA256_STEP(b, c, d, e, f, g, h, a, 63, CL_SHA256_EXPAND(15));

  // 64 is a multiple of 8, so the names are back in their first roles and a to h line up with
  // chaining[0] to chaining[7]. The additions wrap modulo 2^32.
  chaining[0] += a;
  chaining[1] += b;
  chaining[2] += c;
  chaining[3] += d;
  chaining[4] += e;
  chaining[5] += f;
  chaining[6] += g;
  chaining[7] += h;
}

#undef CL_SHA256_STEP
#undef CL_SHA256_EXPAND

// Takes the message as bytes, so no words are prepared here. The caller has to look at the result,
// since true means that the blocks were handed over and must not be compressed a second time.
bool clSha256Algorithm::CompressBytesFast(uint32_t* chaining, const uint8_t* bytes, size_t blocks) {
  if (!cl_ShaExtensionsActive()) return false;
  cl_Sha256BytesShaNi(chaining, bytes, blocks);
  return true;
}

// Generates the shared hash state for SHA-256 in this file, where Compress and CompressBytesFast
// are defined.
template struct clHashState<clSha256Algorithm>;
