// The 52-bit multiply-add products. The functions with vector intrinsics are
// compiled for the instructions they use and run only after cpuid has said
// yes.
#include "crypto/clBigNumLimbs52.h"

#include "framework/port/fwCpu.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CL_LIMBS52_VECTORS 1
#define CL_IFMA_TARGET __attribute__((target("avx512f,avx512ifma,avx512vl")))
#endif

namespace {

constexpr uint64_t kMask52 = (uint64_t(1) << 52) - 1;

#ifdef CL_LIMBS52_VECTORS

// Lane 2 of a vector. (The masked forms here and below: the plain ones trip
// the compiler's uninitialised warning in its own header.)
CL_IFMA_TARGET inline uint64_t Lane2(__m512i x) {
  return uint64_t(_mm_cvtsi128_si64(_mm512_mask_extracti32x4_epi32(_mm_setzero_si128(), 0xF, x, 1)));
}

inline uint64_t Low52(uint64_t x, uint64_t y) { return (x * y) & kMask52; }
inline uint64_t High52(uint64_t x, uint64_t y) {
  return uint64_t((static_cast<unsigned __int128>(x) * y) >> 52);
}

// Operand scanning, one limb of b per step, the accumulator X in V vectors
// of eight 64-bit lanes (lane j weighs 2^(52j)). Step i, with m the limb
// that makes the lowest lane divisible by 2^52:
//   X = (X + low halves of a * b[i] + N * m) / 2^52 (the lanes move down),
//   X += the high halves of the same products (now in their lanes).
// The vectors never wait for m's carry: the lowest lane with its carry (s)
// is followed in scalar registers, and s for the next step is built from
// lane 2 of the accumulator two steps back and the few limb products that
// reached lane 0 since, so the scalar chain from one m to the next is one
// product and a few additions, and the vector chain one lane move and two
// additions. Lanes gather at most 4 * limbs products below 2^52 and stay
// below 2^60; they are brought to 52 bits at the end.
template <int L>
CL_IFMA_TARGET void MontMulVectors(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N,
                                   uint64_t k0) {
  constexpr int V = (L + 7) / 8;
  __m512i A[V], M[V], acc[V];
  const __m512i zero = _mm512_setzero_si512();
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) {
    A[v] = _mm512_loadu_si512(a + 8 * v);
    M[v] = _mm512_loadu_si512(N + 8 * v);
    acc[v] = zero;
  }
  const uint64_t a0 = a[0], a1 = a[1], a2 = a[2], n0 = N[0], n1 = N[1], n2 = N[2];
  // s: lane 0 of this step with the carry and a0 * b[i]; the previous
  // step's limbs and lane 2 of its accumulator.
  uint64_t s = Low52(a0, b[0]);
  uint64_t bPrev = 0, mPrev = 0, x2Prev = 0, carry = 0;
#pragma GCC unroll 40
  for (int i = 0; i < L; ++i) {
    const uint64_t bi = b[i];
    const uint64_t x2 = Lane2(acc[0]);
    const uint64_t m = (s * k0) & kMask52;
    const __m512i B = _mm512_set1_epi64(static_cast<long long>(bi));
    const __m512i Mi = _mm512_set1_epi64(static_cast<long long>(m));
    __m512i lo[V], hi[V];
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) {
      lo[v] = _mm512_madd52lo_epu64(_mm512_madd52lo_epu64(zero, A[v], B), M[v], Mi);
      hi[v] = _mm512_madd52hi_epu64(_mm512_madd52hi_epu64(zero, A[v], B), M[v], Mi);
    }
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) acc[v] = _mm512_add_epi64(acc[v], lo[v]);
#pragma GCC unroll 8
    for (int v = 0; v + 1 < V; ++v) acc[v] = _mm512_mask_alignr_epi64(zero, 0xFF, acc[v + 1], acc[v], 1);
    acc[V - 1] = _mm512_mask_alignr_epi64(zero, 0xFF, zero, acc[V - 1], 1);
#pragma GCC unroll 8
    for (int v = 0; v < V; ++v) acc[v] = _mm512_add_epi64(acc[v], hi[v]);
    if (i + 1 < L) {
      // Lane 0 of the next step: lane 2 two steps back, what the previous
      // step put in lane 1 and this one in lane 0, and a0 * b[i + 1]; the
      // carry of this step's lane 0 comes with the high half of n0 * m.
      const uint64_t bNext = b[i + 1];
      const uint64_t early = x2Prev + Low52(a2, bPrev) + Low52(n2, mPrev) + High52(a1, bPrev) + High52(n1, mPrev) +
                             Low52(a1, bi) + High52(a0, bi) + Low52(a0, bNext);
      const uint64_t up = uint64_t((static_cast<unsigned __int128>(n0) * m + s) >> 52);
      s = early + up + Low52(n1, m);
    } else {
      carry = (s + Low52(n0, m)) >> 52;
    }
    bPrev = bi;
    mPrev = m;
    x2Prev = x2;
  }
  // To 52-bit limbs: the lanes' excess moved up one lane (below 2^8 each),
  // then the carries of that step (0 or 1) resolved at once as an addition
  // of bit masks: lanes above 2^52 - 1 make a carry, lanes equal to it pass
  // one on. The result is below 2N < R: nothing leaves the top limb.
  const __m512i mask = _mm512_set1_epi64(static_cast<long long>(kMask52));
  acc[0] = _mm512_mask_add_epi64(acc[0], 1, acc[0], _mm512_set1_epi64(static_cast<long long>(carry)));
  __m512i up[V];
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) up[v] = _mm512_maskz_srli_epi64(0xFF, acc[v], 52);
#pragma GCC unroll 8
  for (int v = V - 1; v >= 0; --v) {
    const __m512i below = v ? up[v - 1] : zero;
    acc[v] = _mm512_add_epi64(_mm512_and_si512(acc[v], mask), _mm512_mask_alignr_epi64(zero, 0xFF, up[v], below, 7));
  }
  uint64_t generate = 0, pass = 0;
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) {
    generate |= uint64_t(_mm512_cmpgt_epu64_mask(acc[v], mask)) << (8 * v);
    pass |= uint64_t(_mm512_cmpeq_epu64_mask(acc[v], mask)) << (8 * v);
  }
  const uint64_t carries = ((generate << 1) + pass) ^ pass;
  const __m512i one = _mm512_set1_epi64(1);
#pragma GCC unroll 8
  for (int v = 0; v < V; ++v) {
    const __m512i sum = _mm512_mask_add_epi64(acc[v], __mmask8(carries >> (8 * v)), acc[v], one);
    _mm512_storeu_si512(r + 8 * v, _mm512_and_si512(sum, mask));
  }
}

CL_IFMA_TARGET void SelectVectors(uint64_t* dst, const uint64_t* table, int entries, uint32_t index, int lanes) {
  const __m512i want = _mm512_set1_epi64(index);
  for (int v = 0; v < lanes / 8; ++v) {
    __m512i out = _mm512_setzero_si512();
    __m512i at = _mm512_setzero_si512();
    const __m512i one = _mm512_set1_epi64(1);
    for (int i = 0; i < entries; ++i) {
      const __mmask8 hit = _mm512_cmpeq_epi64_mask(at, want);
      out = _mm512_mask_mov_epi64(out, hit, _mm512_loadu_si512(table + size_t(i) * lanes + 8 * v));
      at = _mm512_add_epi64(at, one);
    }
    _mm512_storeu_si512(dst + 8 * v, out);
  }
}

#endif

}  // namespace

bool clw_Limbs52Available() {
#ifdef CL_LIMBS52_VECTORS
  return fw_CpuFeatures().avx512ifma;
#else
  return false;
#endif
}

int clw_Limbs52For(int words) {
  switch (words) {
    case 16: return 10;
    case 32: return 20;
    case 64: return 40;
    default: return 0;
  }
}

void clw_Limbs52MontMul(uint64_t* r, const uint64_t* a, const uint64_t* b, const uint64_t* N, int limbs,
                        uint64_t k0) {
#ifdef CL_LIMBS52_VECTORS
  if (limbs == 10) return MontMulVectors<10>(r, a, b, N, k0);
  if (limbs == 20) return MontMulVectors<20>(r, a, b, N, k0);
  if (limbs == 40) return MontMulVectors<40>(r, a, b, N, k0);
#endif
  // Other sizes, or no vectors: the callers never come here.
  (void)r, (void)a, (void)b, (void)N, (void)limbs, (void)k0;
  __builtin_trap();
}

void clw_Limbs52Select(uint64_t* dst, const uint64_t* table, int entries, uint32_t index, int lanes) {
#ifdef CL_LIMBS52_VECTORS
  SelectVectors(dst, table, entries, index, lanes);
#else
  (void)dst, (void)table, (void)entries, (void)index, (void)lanes;
  __builtin_trap();
#endif
}
