// The plain copy of rows, on its own so that units which only move rows of
// pixels (the bitmap's scrolls) need none of the blitters. Any thread; no
// state but the choice made once from cpuid.
#include "graphics/raster/blit/gxCopyBytes.h"

#include "framework/port/fwCpu.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

void gx_CopyBytesPlain(void* dst, const void* src, size_t bytes) {
  if (bytes) std::memmove(dst, src, bytes);
}

#if defined(__x86_64__)
#define GX_AVX2 __attribute__((target("avx2")))

namespace {
GX_AVX2 inline __m256i Load32(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
GX_AVX2 inline void Store32(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
}  // namespace

// The copy of rows from 2 KB to 16 KB. Shorter rows go to the C library's
// copy, vector code as fast as this loop or faster (it may use wider
// vectors); from about 2 KB it switches to a string move, which on some
// processors takes twice the time of this loop, and beyond the first-level
// cache (whole-bitmap scrolls) its own forms for large blocks are faster
// again.
// The first and the last 32 bytes of the source are loaded before anything
// is stored; the middle goes in groups of four vectors, each group loaded
// before it is stored, with the stores on the target's 32-byte boundaries.
// When the target starts inside the source (a move to higher addresses) the
// middle goes from the end down, otherwise from the start up: either way no
// source byte is overwritten before it is read. The two end vectors are
// stored last and rewrite the bytes they share with the middle with the
// same values.
GX_AVX2 void gx_CopyBytesAvx2(void* dst, const void* src, size_t bytes) {
  if (bytes < 2048 || bytes > 16384) {
    gx_CopyBytesPlain(dst, src, bytes);
    return;
  }
  auto* d = static_cast<uint8_t*>(dst);
  const auto* s = static_cast<const uint8_t*>(src);
  constexpr size_t kW = 32;
  const __m256i head = Load32(s), tail = Load32(s + bytes - kW);
  const size_t last = bytes - kW;  // where the tail starts
  const uintptr_t at = reinterpret_cast<uintptr_t>(d);
  if (d > s && d < s + bytes) {
    // Down from the last boundary of the target at or below its end (past
    // the tail's start) to the head.
    size_t i = ((at + bytes) & ~uintptr_t(kW - 1)) - at;
    for (; i >= 4 * kW; i -= 4 * kW) {
      const __m256i a = Load32(s + i - kW), b = Load32(s + i - 2 * kW);
      const __m256i c = Load32(s + i - 3 * kW), e = Load32(s + i - 4 * kW);
      Store32(d + i - kW, a);
      Store32(d + i - 2 * kW, b);
      Store32(d + i - 3 * kW, c);
      Store32(d + i - 4 * kW, e);
    }
    for (; i > kW; i -= kW) Store32(d + i - kW, Load32(s + i - kW));
  } else {
    // Up from the first boundary of the target past its start (inside the
    // head) to the tail.
    size_t i = kW - (at & (kW - 1));
    for (; i + 3 * kW < last; i += 4 * kW) {
      const __m256i a = Load32(s + i), b = Load32(s + i + kW);
      const __m256i c = Load32(s + i + 2 * kW), e = Load32(s + i + 3 * kW);
      Store32(d + i, a);
      Store32(d + i + kW, b);
      Store32(d + i + 2 * kW, c);
      Store32(d + i + 3 * kW, e);
    }
    for (; i < last; i += kW) Store32(d + i, Load32(s + i));
  }
  Store32(d, head);
  Store32(d + last, tail);
}

#undef GX_AVX2
#endif

gxCopyBytesProc gx_CopyBytes() {
#if defined(__x86_64__)
  static const gxCopyBytesProc chosen = fw_CpuFeatures().avx2 ? gx_CopyBytesAvx2 : gx_CopyBytesPlain;
  return chosen;
#else
  return gx_CopyBytesPlain;
#endif
}
