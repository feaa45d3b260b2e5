// SHA-1 and SHA-256 on the SHA instructions. Each function carries its own
// target attribute, so the rest of the library stays at the x86-64 baseline
// and these run only after cpuid has said yes.
#include "crypto/clShaExtensions.h"

#include <atomic>
#include <utility>

#include "crypto/clHashStates.h"
#include "framework/port/fwCpu.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define CL_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))
#endif

namespace {

std::atomic<bool> g_useSha{true};

#if defined(__x86_64__)

// Four message words, W[4k] .. W[4k+3], as the instructions want them: SHA-1
// with W[4k] in the top lane, SHA-256 with W[4k] in the bottom lane.
template <bool kBytes, bool kSha1>
CL_SHA_TARGET inline __m128i LoadMessage(const void* block, int k) {
  const __m128i* p = static_cast<const __m128i*>(block) + k;
  __m128i v = _mm_loadu_si128(p);
  if constexpr (kBytes) {
    // Big-endian bytes: swap each word, and for SHA-1 the word order too.
    const __m128i order = kSha1 ? _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL)
                                : _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
    return _mm_shuffle_epi8(v, order);
  } else if constexpr (kSha1) {
    return _mm_shuffle_epi32(v, 0x1b);
  } else {
    return v;
  }
}

// SHA-1: four rounds per group, 20 groups; m[] is the ring of the last four
// message vectors.
struct Sha1Regs {
  __m128i abcd, e0, e1;
  __m128i m[4];
};

template <int G>
CL_SHA_TARGET inline void Sha1Group(Sha1Regs& r) {
  __m128i& e = (G % 2 == 0) ? r.e0 : r.e1;
  __m128i& other = (G % 2 == 0) ? r.e1 : r.e0;
  if constexpr (G == 0) {
    e = _mm_add_epi32(e, r.m[0]);
  } else {
    e = _mm_sha1nexte_epu32(e, r.m[G % 4]);
  }
  other = r.abcd;
  if constexpr (G >= 3 && G <= 18) r.m[(G + 1) % 4] = _mm_sha1msg2_epu32(r.m[(G + 1) % 4], r.m[G % 4]);
  r.abcd = _mm_sha1rnds4_epu32(r.abcd, e, G / 5);
  if constexpr (G >= 1 && G <= 16) r.m[(G + 3) % 4] = _mm_sha1msg1_epu32(r.m[(G + 3) % 4], r.m[G % 4]);
  if constexpr (G >= 2 && G <= 17) r.m[(G + 2) % 4] = _mm_xor_si128(r.m[(G + 2) % 4], r.m[G % 4]);
}

template <bool kBytes, int... G>
CL_SHA_TARGET inline void Sha1Block(Sha1Regs& r, const void* block, std::integer_sequence<int, G...>) {
  for (int k = 0; k < 4; ++k) r.m[k] = LoadMessage<kBytes, true>(block, k);
  (Sha1Group<G>(r), ...);
}

template <bool kBytes>
CL_SHA_TARGET void Sha1Blocks(uint32_t* chaining, const void* data, size_t blocks) {
  Sha1Regs r;
  r.abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chaining)), 0x1b);
  r.e0 = _mm_set_epi32(int(chaining[4]), 0, 0, 0);
  r.e1 = _mm_setzero_si128();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (; blocks != 0; --blocks, p += 64) {
    const __m128i abcdSave = r.abcd;
    const __m128i eSave = r.e0;
    Sha1Block<kBytes>(r, p, std::make_integer_sequence<int, 20>());
    // After group 19 e0 holds the state's a before it, from which the next
    // e is derived.
    r.e0 = _mm_sha1nexte_epu32(r.e0, eSave);
    r.abcd = _mm_add_epi32(r.abcd, abcdSave);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chaining), _mm_shuffle_epi32(r.abcd, 0x1b));
  chaining[4] = uint32_t(_mm_extract_epi32(r.e0, 3));
}

// SHA-256: four rounds per group, 16 groups; the state as ABEF and CDGH.
struct Sha256Regs {
  __m128i abef, cdgh;
  __m128i m[4];
};

template <int G>
CL_SHA_TARGET inline void Sha256Group(Sha256Regs& r) {
  const __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(clSha256Algorithm::kRound + 4 * G));
  __m128i msg = _mm_add_epi32(r.m[G % 4], k);
  r.cdgh = _mm_sha256rnds2_epu32(r.cdgh, r.abef, msg);
  if constexpr (G >= 3 && G <= 14) {
    const __m128i t = _mm_alignr_epi8(r.m[G % 4], r.m[(G + 3) % 4], 4);
    r.m[(G + 1) % 4] = _mm_sha256msg2_epu32(_mm_add_epi32(r.m[(G + 1) % 4], t), r.m[G % 4]);
  }
  msg = _mm_shuffle_epi32(msg, 0x0e);
  r.abef = _mm_sha256rnds2_epu32(r.abef, r.cdgh, msg);
  if constexpr (G >= 1 && G <= 12) r.m[(G + 3) % 4] = _mm_sha256msg1_epu32(r.m[(G + 3) % 4], r.m[G % 4]);
}

template <bool kBytes, int... G>
CL_SHA_TARGET inline void Sha256Block(Sha256Regs& r, const void* block, std::integer_sequence<int, G...>) {
  for (int k = 0; k < 4; ++k) r.m[k] = LoadMessage<kBytes, false>(block, k);
  (Sha256Group<G>(r), ...);
}

template <bool kBytes>
CL_SHA_TARGET void Sha256Blocks(uint32_t* chaining, const void* data, size_t blocks) {
  Sha256Regs r;
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chaining));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chaining + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xb1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1b);
  r.abef = _mm_alignr_epi8(cdab, efgh, 8);
  r.cdgh = _mm_blend_epi16(efgh, cdab, 0xf0);
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (; blocks != 0; --blocks, p += 64) {
    const __m128i abefSave = r.abef;
    const __m128i cdghSave = r.cdgh;
    Sha256Block<kBytes>(r, p, std::make_integer_sequence<int, 16>());
    r.abef = _mm_add_epi32(r.abef, abefSave);
    r.cdgh = _mm_add_epi32(r.cdgh, cdghSave);
  }
  const __m128i feba = _mm_shuffle_epi32(r.abef, 0x1b);
  const __m128i dchg = _mm_shuffle_epi32(r.cdgh, 0xb1);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chaining), _mm_blend_epi16(feba, dchg, 0xf0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(chaining + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#endif

}  // namespace

bool cl_ShaExtensionsAvailable() {
#if defined(__x86_64__)
  return fw_CpuFeatures().sha;
#else
  return false;
#endif
}

bool cl_ShaExtensionsActive() { return g_useSha.load(std::memory_order_relaxed) && cl_ShaExtensionsAvailable(); }

void cl_UseShaExtensions(bool on) { g_useSha.store(on, std::memory_order_relaxed); }

#if defined(__x86_64__)
void cl_Sha1BlocksShaNi(uint32_t chaining[5], const uint32_t* words, size_t blocks) {
  Sha1Blocks<false>(chaining, words, blocks);
}
void cl_Sha1BytesShaNi(uint32_t chaining[5], const uint8_t* bytes, size_t blocks) {
  Sha1Blocks<true>(chaining, bytes, blocks);
}
void cl_Sha256BlocksShaNi(uint32_t chaining[8], const uint32_t* words, size_t blocks) {
  Sha256Blocks<false>(chaining, words, blocks);
}
void cl_Sha256BytesShaNi(uint32_t chaining[8], const uint8_t* bytes, size_t blocks) {
  Sha256Blocks<true>(chaining, bytes, blocks);
}
#endif
