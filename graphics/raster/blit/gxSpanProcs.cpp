// The span kernels: plain C, SSE2 (the x86-64 baseline) and AVX2 (when cpuid
// offers it). The vector forms work on whole groups of pixels and hand the
// last few to the narrower form; each keeps the plain form's integer
// arithmetic lane for lane.
#include "graphics/raster/blit/gxSpanProcs.h"

#include "framework/port/fwCpu.h"
#include "graphics/raster/blit/gxBlitter565.h"
#include "graphics/raster/blit/gxCopyBytes.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/shade/gxTransferMode.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// ------------------------------------------------------------ plain C

void DstIn32Plain(uint32_t* dst, const uint32_t* src, int count) {
  for (int i = 0; i < count; ++i) dst[i] = gx_ScaleColor(dst[i], gx_AlphaToScale(src[i] >> 24));
}

void Xor32Plain(uint32_t* dst, const uint32_t* src, int count) {
  const gxTransferProc proc = gxTransferModeTable[GX_MODE_XOR].proc;
  for (int i = 0; i < count; ++i) dst[i] = proc(src[i], dst[i]);
}

void Blend8888To565Plain(uint16_t* dst, const uint32_t* src, int count) { gx_Row565Blend(dst, src, count, 255, 0, 0); }

void Fill16Plain(uint16_t* dst, uint16_t value, int count) { gx_FillU16(dst, value, count); }

constexpr gxSpanProcs kPlain = {"plain", DstIn32Plain, Xor32Plain, Blend8888To565Plain, Fill16Plain, gx_CopyBytesPlain};

#if defined(__x86_64__)

// ------------------------------------------------------------ SSE2

// Each 32-bit lane's value (below 2^16) in all four 16-bit channel lanes of
// its pixel, for the low and the high two pixels.
inline void SpreadSse2(__m128i k, __m128i* lo, __m128i* hi) {
  const __m128i k2 = _mm_or_si128(k, _mm_slli_epi32(k, 16));
  *lo = _mm_unpacklo_epi32(k2, k2);
  *hi = _mm_unpackhi_epi32(k2, k2);
}

// c * k / 255 rounded as gx_MulDiv255Round, per 16-bit lane (c, k <= 255).
inline __m128i MulDiv255Sse2(__m128i c, __m128i k) {
  const __m128i t = _mm_add_epi16(_mm_mullo_epi16(c, k), _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

void DstIn32Sse2(uint32_t* dst, const uint32_t* src, int count) {
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i a = _mm_srli_epi32(s, 24);
    __m128i klo, khi;
    SpreadSse2(_mm_add_epi32(a, _mm_srli_epi32(a, 7)), &klo, &khi);
    // channel * k >> 8 with k up to 256: the product fits 16 bits unsigned.
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), klo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), khi), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_packus_epi16(lo, hi));
  }
  DstIn32Plain(dst + i, src + i, count - i);
}

void Xor32Sse2(uint32_t* dst, const uint32_t* src, int count) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi32(255);
  const __m128i colourMask = _mm_set1_epi32(0x00ffffff);
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i sa = _mm_srli_epi32(s, 24), da = _mm_srli_epi32(d, 24);
    __m128i kdLo, kdHi, ksLo, ksHi;
    SpreadSse2(_mm_sub_epi32(full, sa), &kdLo, &kdHi);
    SpreadSse2(_mm_sub_epi32(full, da), &ksLo, &ksHi);
    const __m128i dk = _mm_packus_epi16(MulDiv255Sse2(_mm_unpacklo_epi8(d, zero), kdLo),
                                        MulDiv255Sse2(_mm_unpackhi_epi8(d, zero), kdHi));
    const __m128i sk = _mm_packus_epi16(MulDiv255Sse2(_mm_unpacklo_epi8(s, zero), ksLo),
                                        MulDiv255Sse2(_mm_unpackhi_epi8(s, zero), ksHi));
    // The two products added as whole words, carries and all, as the plain
    // procedure does before it masks the colour.
    const __m128i colour = _mm_and_si128(_mm_add_epi32(dk, sk), colourMask);
    // sa, da sit in the low halves of their words; the high halves stay 0.
    const __m128i m = MulDiv255Sse2(sa, da);
    const __m128i alpha = _mm_sub_epi32(_mm_add_epi32(sa, da), _mm_add_epi32(m, m));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(colour, _mm_slli_epi32(alpha, 24)));
  }
  Xor32Plain(dst + i, src + i, count - i);
}

// Dst8 of the plain row: an n-bit channel times k / (2^n - 1) to 8 bits.
template <int kBits>
inline __m128i Dst8Sse2(__m128i dc, __m128i k) {
  const __m128i u = _mm_add_epi16(_mm_mullo_epi16(dc, k), _mm_set1_epi16(1 << (kBits - 1)));
  return _mm_srli_epi16(_mm_add_epi16(u, _mm_srli_epi16(u, kBits)), kBits);
}

void Blend8888To565Sse2(uint16_t* dst, const uint32_t* src, int count) {
  const __m128i byte = _mm_set1_epi32(0xff);
  const __m128i zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 4));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    // Channels of the eight source pixels, one per 16-bit lane.
    const __m128i b = _mm_packs_epi32(_mm_and_si128(s0, byte), _mm_and_si128(s1, byte));
    const __m128i g = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 8), byte),
                                      _mm_and_si128(_mm_srli_epi32(s1, 8), byte));
    const __m128i r = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(s0, 16), byte),
                                      _mm_and_si128(_mm_srli_epi32(s1, 16), byte));
    const __m128i a = _mm_packs_epi32(_mm_srli_epi32(s0, 24), _mm_srli_epi32(s1, 24));
    const __m128i k = _mm_sub_epi16(_mm_set1_epi16(255), a);
    const __m128i r5 = _mm_srli_epi16(d, 11);
    const __m128i g6 = _mm_and_si128(_mm_srli_epi16(d, 5), _mm_set1_epi16(0x3f));
    const __m128i b5 = _mm_and_si128(d, _mm_set1_epi16(0x1f));
    const __m128i ro = _mm_srli_epi16(_mm_add_epi16(r, Dst8Sse2<5>(r5, k)), 3);
    const __m128i go = _mm_srli_epi16(_mm_add_epi16(g, Dst8Sse2<6>(g6, k)), 2);
    const __m128i bo = _mm_srli_epi16(_mm_add_epi16(b, Dst8Sse2<5>(b5, k)), 3);
    // Or-ed, not added: a channel past its width spills as in the plain row.
    const __m128i out = _mm_or_si128(_mm_slli_epi16(ro, 11), _mm_or_si128(_mm_slli_epi16(go, 5), bo));
    // Source 0 leaves the pixel.
    const __m128i keep = _mm_packs_epi32(_mm_cmpeq_epi32(s0, zero), _mm_cmpeq_epi32(s1, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, out)));
  }
  Blend8888To565Plain(dst + i, src + i, count - i);
}

void Fill16Sse2(uint16_t* dst, uint16_t value, int count) {
  // Up to the next 16-byte boundary (a row of odd address never gets there:
  // then unaligned stores all the way).
  while (count > 0 && (reinterpret_cast<uintptr_t>(dst) & 15) != 0 && (reinterpret_cast<uintptr_t>(dst) & 1) == 0) {
    *dst++ = value;
    --count;
  }
  const __m128i v = _mm_set1_epi16(int16_t(value));
  for (; count >= 32; count -= 32, dst += 32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 16), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), v);
  }
  for (; count >= 8; count -= 8, dst += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), v);
  while (count-- > 0) *dst++ = value;
}

// The copy stays the C library's here: the vector copy is AVX2's.
constexpr gxSpanProcs kSse2 = {"sse2", DstIn32Sse2, Xor32Sse2, Blend8888To565Sse2, Fill16Sse2, gx_CopyBytesPlain};

// ------------------------------------------------------------ AVX2
// The SSE2 arithmetic on 256-bit registers. Unpacking and packing stay
// inside each 128-bit half, so pixels keep their places; the RGB565 row
// (whose packs would cross the halves) stays on SSE2.

#define GX_AVX2 __attribute__((target("avx2")))

GX_AVX2 inline void SpreadAvx2(__m256i k, __m256i* lo, __m256i* hi) {
  const __m256i k2 = _mm256_or_si256(k, _mm256_slli_epi32(k, 16));
  *lo = _mm256_unpacklo_epi32(k2, k2);
  *hi = _mm256_unpackhi_epi32(k2, k2);
}

GX_AVX2 inline __m256i MulDiv255Avx2(__m256i c, __m256i k) {
  const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(c, k), _mm256_set1_epi16(128));
  return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

GX_AVX2 void DstIn32Avx2(uint32_t* dst, const uint32_t* src, int count) {
  const __m256i zero = _mm256_setzero_si256();
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i a = _mm256_srli_epi32(s, 24);
    __m256i klo, khi;
    SpreadAvx2(_mm256_add_epi32(a, _mm256_srli_epi32(a, 7)), &klo, &khi);
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), klo), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), khi), 8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(lo, hi));
  }
  DstIn32Sse2(dst + i, src + i, count - i);
}

GX_AVX2 void Xor32Avx2(uint32_t* dst, const uint32_t* src, int count) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i full = _mm256_set1_epi32(255);
  const __m256i colourMask = _mm256_set1_epi32(0x00ffffff);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
    const __m256i sa = _mm256_srli_epi32(s, 24), da = _mm256_srli_epi32(d, 24);
    __m256i kdLo, kdHi, ksLo, ksHi;
    SpreadAvx2(_mm256_sub_epi32(full, sa), &kdLo, &kdHi);
    SpreadAvx2(_mm256_sub_epi32(full, da), &ksLo, &ksHi);
    const __m256i dk = _mm256_packus_epi16(MulDiv255Avx2(_mm256_unpacklo_epi8(d, zero), kdLo),
                                           MulDiv255Avx2(_mm256_unpackhi_epi8(d, zero), kdHi));
    const __m256i sk = _mm256_packus_epi16(MulDiv255Avx2(_mm256_unpacklo_epi8(s, zero), ksLo),
                                           MulDiv255Avx2(_mm256_unpackhi_epi8(s, zero), ksHi));
    const __m256i colour = _mm256_and_si256(_mm256_add_epi32(dk, sk), colourMask);
    const __m256i m = MulDiv255Avx2(sa, da);
    const __m256i alpha = _mm256_sub_epi32(_mm256_add_epi32(sa, da), _mm256_add_epi32(m, m));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                        _mm256_or_si256(colour, _mm256_slli_epi32(alpha, 24)));
  }
  Xor32Sse2(dst + i, src + i, count - i);
}

GX_AVX2 void Fill16Avx2(uint16_t* dst, uint16_t value, int count) {
  while (count > 0 && (reinterpret_cast<uintptr_t>(dst) & 31) != 0 && (reinterpret_cast<uintptr_t>(dst) & 1) == 0) {
    *dst++ = value;
    --count;
  }
  const __m256i v = _mm256_set1_epi16(int16_t(value));
  for (; count >= 64; count -= 64, dst += 64) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 16), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 32), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 48), v);
  }
  for (; count >= 16; count -= 16, dst += 16) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), v);
  while (count-- > 0) *dst++ = value;
}

#undef GX_AVX2

constexpr gxSpanProcs kAvx2 = {"avx2", DstIn32Avx2, Xor32Avx2, Blend8888To565Sse2, Fill16Avx2, gx_CopyBytesAvx2};

#endif

struct Available {
  const gxSpanProcs* sets[3];
  int count = 0;
};

Available FindAvailable() {
  Available a;
  a.sets[a.count++] = &kPlain;
#if defined(__x86_64__)
  a.sets[a.count++] = &kSse2;
  if (fw_CpuFeatures().avx2) a.sets[a.count++] = &kAvx2;
#endif
  return a;
}

const Available& AvailableSets() {
  static const Available available = FindAvailable();
  return available;
}

}  // namespace

const gxSpanProcs& gx_SpanProcs() {
  static const gxSpanProcs* const chosen = AvailableSets().sets[AvailableSets().count - 1];
  return *chosen;
}

const gxSpanProcs& gx_PlainSpanProcs() { return kPlain; }

const gxSpanProcs* const* gx_AvailableSpanProcs(int* n) {
  *n = AvailableSets().count;
  return AvailableSets().sets;
}
