// SHA-1 (FIPS 180-2) and SHA-0 (FIPS 180, 1993): one compression function,
// written out step by step; the two differ only in the one-bit rotation of
// the message schedule.
#include <bit>

#include "crypto/clHashCore.h"
#include "crypto/clShaExtensions.h"

namespace {

// Mixes one block of 16 message words into a five-word chaining value, with a quicker route for
// runs of blocks. Compress works through 80 steps on local copies of the chaining words, taking
// its message words first from the block and then from a schedule computed in place over that same
// block. The two Fast methods pass the work to the SHA instructions and tell by their result
// whether they did so; on false they have changed nothing, and the blocks still have to go through
// Compress. The template flag fixes the hash at compile time, and the instantiations at the end
// supply both variants.
inline uint32_t ShaCh(uint32_t b, uint32_t c, uint32_t d) { return d ^ (b & (c ^ d)); }
// Serves two separate groups, steps 20 to 39 and 60 to 79, which are told apart only by their
// additive constant.
inline uint32_t ShaParity(uint32_t b, uint32_t c, uint32_t d) { return b ^ c ^ d; }
// A result bit is set when at least two of the three inputs have it: bits 1, 0, 1 give 0 | (1 & 1)
// = 1, while 1, 0, 0 give 0 | (0 & 1) = 0.
inline uint32_t ShaMaj(uint32_t b, uint32_t c, uint32_t d) { return (b & c) | (d & (b | c)); }

// The choice is made at compile time, so the 64 expansions of a block carry no run-time test for
// the variant.
template <bool kRotate>
inline uint32_t ScheduleWord(uint32_t v) {
  if constexpr (kRotate) {
    // The top bit wraps round to the bottom: 0x80000001 becomes 0x00000003.
    return std::rotl(v, 1);
  } else {
    // Without the rotation, each bit of an expanded word depends only on the same bit position of
    // earlier words.
    return v;
  }
}

}  // namespace

// W[t] for t >= 16, kept in a ring of 16 words: W[t-3] ^ W[t-8] ^ W[t-14] ^
// W[t-16], rotated by one bit for SHA-1.
#define CL_SHA_EXPAND(i) \
  (w[i] = ScheduleWord<kRotate>(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[i]))

// e += (a <<< 5) + f(b, c, d) + k + W[t]; b <<<= 30. The next step takes the
// registers shifted by one place.
#define CL_SHA_STEP(f, k, a, b, c, d, e, wt)        \
  do {                                               \
    e += std::rotl(a, 5) + f(b, c, d) + (k) + (wt); \
    b = std::rotl(b, 30);                            \
  } while (0)

// Expects w to hold the 16 message words as ready 32-bit values, since no byte order is handled
// here. The array is also the schedule's working space: on return it holds W[64] to W[79], so the
// caller must load it afresh before the next block.
template <bool kRotate>
void clSha160Algorithm<kRotate>::Compress(uint32_t* chaining, uint32_t* w) {
  // The steps work on copies because the old chaining values are needed again for the additions at
  // the end.
  uint32_t a = chaining[0], b = chaining[1], c = chaining[2], d = chaining[3], e = chaining[4];

  // Steps 0 to 19 use ShaCh, which takes each bit from c where b has a 1 and from d where b has a
  // 0. No values are moved between registers; instead the argument names shift by one place per
  // line and repeat every five steps, so a line moved or dropped breaks all that follow.
  CL_SHA_STEP(ShaCh, 0x5a827999u, a, b, c, d, e, w[0]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, e, a, b, c, d, w[1]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, d, e, a, b, c, w[2]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, c, d, e, a, b, w[3]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, b, c, d, e, a, w[4]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, a, b, c, d, e, w[5]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, e, a, b, c, d, w[6]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, d, e, a, b, c, w[7]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, c, d, e, a, b, w[8]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, b, c, d, e, a, w[9]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, a, b, c, d, e, w[10]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, e, a, b, c, d, w[11]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, d, e, a, b, c, w[12]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, c, d, e, a, b, w[13]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, b, c, d, e, a, w[14]);
  CL_SHA_STEP(ShaCh, 0x5a827999u, a, b, c, d, e, w[15]);
  // From step 16 the message words are computed, with the ring index equal to t mod 16. Here w[0]
  // becomes the mix of w[13], w[8], w[2] and its own old value W[0]. The expansion writes to the
  // ring, so the step macro may use its last argument only once.
  CL_SHA_STEP(ShaCh, 0x5a827999u, e, a, b, c, d, CL_SHA_EXPAND(0));
  CL_SHA_STEP(ShaCh, 0x5a827999u, d, e, a, b, c, CL_SHA_EXPAND(1));
  CL_SHA_STEP(ShaCh, 0x5a827999u, c, d, e, a, b, CL_SHA_EXPAND(2));
  // Step 19 is the first to read back an expanded word: (3 + 13) & 15 is 0, and w[0] already holds
  // W[16]. The expansions therefore have to run in strict step order.
  CL_SHA_STEP(ShaCh, 0x5a827999u, b, c, d, e, a, CL_SHA_EXPAND(3));
  // Steps 20 to 39. The change of function falls at ring index 4, not 0, because groups of 20
  // steps do not line up with a ring of 16 words.
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, a, b, c, d, e, CL_SHA_EXPAND(4));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, e, a, b, c, d, CL_SHA_EXPAND(5));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, d, e, a, b, c, CL_SHA_EXPAND(6));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, c, d, e, a, b, CL_SHA_EXPAND(7));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, b, c, d, e, a, CL_SHA_EXPAND(8));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, a, b, c, d, e, CL_SHA_EXPAND(9));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, e, a, b, c, d, CL_SHA_EXPAND(10));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, d, e, a, b, c, CL_SHA_EXPAND(11));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, c, d, e, a, b, CL_SHA_EXPAND(12));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, b, c, d, e, a, CL_SHA_EXPAND(13));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, a, b, c, d, e, CL_SHA_EXPAND(14));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, e, a, b, c, d, CL_SHA_EXPAND(15));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, d, e, a, b, c, CL_SHA_EXPAND(0));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, c, d, e, a, b, CL_SHA_EXPAND(1));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, b, c, d, e, a, CL_SHA_EXPAND(2));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, a, b, c, d, e, CL_SHA_EXPAND(3));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, e, a, b, c, d, CL_SHA_EXPAND(4));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, d, e, a, b, c, CL_SHA_EXPAND(5));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, c, d, e, a, b, CL_SHA_EXPAND(6));
  CL_SHA_STEP(ShaParity, 0x6ed9eba1u, b, c, d, e, a, CL_SHA_EXPAND(7));
  // Steps 40 to 59, the only group that uses the majority function; step 40 lands on ring index 40
  // mod 16 = 8.
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, a, b, c, d, e, CL_SHA_EXPAND(8));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, e, a, b, c, d, CL_SHA_EXPAND(9));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, d, e, a, b, c, CL_SHA_EXPAND(10));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, c, d, e, a, b, CL_SHA_EXPAND(11));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, b, c, d, e, a, CL_SHA_EXPAND(12));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, a, b, c, d, e, CL_SHA_EXPAND(13));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, e, a, b, c, d, CL_SHA_EXPAND(14));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, d, e, a, b, c, CL_SHA_EXPAND(15));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, c, d, e, a, b, CL_SHA_EXPAND(0));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, b, c, d, e, a, CL_SHA_EXPAND(1));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, a, b, c, d, e, CL_SHA_EXPAND(2));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, e, a, b, c, d, CL_SHA_EXPAND(3));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, d, e, a, b, c, CL_SHA_EXPAND(4));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, c, d, e, a, b, CL_SHA_EXPAND(5));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, b, c, d, e, a, CL_SHA_EXPAND(6));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, a, b, c, d, e, CL_SHA_EXPAND(7));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, e, a, b, c, d, CL_SHA_EXPAND(8));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, d, e, a, b, c, CL_SHA_EXPAND(9));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, c, d, e, a, b, CL_SHA_EXPAND(10));
  CL_SHA_STEP(ShaMaj, 0x8f1bbcdcu, b, c, d, e, a, CL_SHA_EXPAND(11));
  // Steps 60 to 79 return to the parity function under a new constant.
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, a, b, c, d, e, CL_SHA_EXPAND(12));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, e, a, b, c, d, CL_SHA_EXPAND(13));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, d, e, a, b, c, CL_SHA_EXPAND(14));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, c, d, e, a, b, CL_SHA_EXPAND(15));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, b, c, d, e, a, CL_SHA_EXPAND(0));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, a, b, c, d, e, CL_SHA_EXPAND(1));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, e, a, b, c, d, CL_SHA_EXPAND(2));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, d, e, a, b, c, CL_SHA_EXPAND(3));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, c, d, e, a, b, CL_SHA_EXPAND(4));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, b, c, d, e, a, CL_SHA_EXPAND(5));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, a, b, c, d, e, CL_SHA_EXPAND(6));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, e, a, b, c, d, CL_SHA_EXPAND(7));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, d, e, a, b, c, CL_SHA_EXPAND(8));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, c, d, e, a, b, CL_SHA_EXPAND(9));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, b, c, d, e, a, CL_SHA_EXPAND(10));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, a, b, c, d, e, CL_SHA_EXPAND(11));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, e, a, b, c, d, CL_SHA_EXPAND(12));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, d, e, a, b, c, CL_SHA_EXPAND(13));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, c, d, e, a, b, CL_SHA_EXPAND(14));
  CL_SHA_STEP(ShaParity, 0xca62c1d6u, b, c, d, e, a, CL_SHA_EXPAND(15));

  // 80 is a multiple of 5, so every register name is back in its first role and a to e match
  // chaining[0] to chaining[4]. The sums wrap modulo 2^32, as the hash requires.
  chaining[0] += a;
  chaining[1] += b;
  chaining[2] += c;
  chaining[3] += d;
  chaining[4] += e;
}

#undef CL_SHA_STEP
#undef CL_SHA_EXPAND

// SHA-0's schedule has no rotation, which the instructions build in: it
// always takes the portable code.
template <bool kRotate>
bool clSha160Algorithm<kRotate>::CompressWordsFast(uint32_t* chaining, const uint32_t* words, size_t blocks) {
  // For SHA-0 the first operand settles the test, so the extensions are not even queried.
  if (!kRotate || !cl_ShaExtensionsActive()) return false;
  cl_Sha1BlocksShaNi(chaining, words, blocks);
  return true;
}

// The counterpart of CompressWordsFast for input still in message bytes, which reach the SHA-NI
// routine without first being turned into words here. The same rule holds: false means that
// chaining is untouched.
template <bool kRotate>
bool clSha160Algorithm<kRotate>::CompressBytesFast(uint32_t* chaining, const uint8_t* bytes, size_t blocks) {
  if (!kRotate || !cl_ShaExtensionsActive()) return false;
  cl_Sha1BytesShaNi(chaining, bytes, blocks);
  return true;
}

// The member templates are defined in this source file, so other files can link to them only
// through these explicit instantiations. They must stay below the definitions, because a class
// instantiation covers just the members defined by that point.
template struct clSha160Algorithm<false>;
template struct clSha160Algorithm<true>;
// Instantiates the shared hash state once for each variant.
template struct clHashState<clSha160Algorithm<false>>;
template struct clHashState<clSha160Algorithm<true>>;
