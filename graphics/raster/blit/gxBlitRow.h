// Pixel arithmetic and mask walking shared by the blitters of every target
// format: the 565 and 4444 expanded forms, the one-bit mask walker and the
// run list of a coverage row. Inline, UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/shade/gxTransferMode.h"

// RGB565 spread so that one multiplication by a weight of at most 32 scales
// all three channels: green to bits 21-26, red and blue in place.
inline uint32_t gx_Expand565(uint32_t d) { return (d | ((d & 0x07e0u) << 16)) & ~0x07e0u; }
inline uint16_t gx_Compact565(uint32_t v) { return uint16_t(((v ^ (v >> 16)) & 0x07e0u) ^ v); }
// ARGB4444 spread: alpha and green stay, blue to 16-19, red to 24-27.
inline uint32_t gx_Expand4444(uint32_t d) { return (d & 0x0f0fu) | ((d & 0xf0f0u) << 12); }
inline uint16_t gx_Compact4444(uint32_t v) { return uint16_t(((v ^ (v >> 12)) & 0x0f0fu) ^ (v >> 12)); }
inline uint32_t gx_Alpha4ToScale(uint32_t n) { return n + (n >> 3); }

template <class T>
inline T* gx_RowAddr(void* pixels, uint32_t rowBytes, int x, int y) {
  return reinterpret_cast<T*>(static_cast<uint8_t*>(pixels) + ptrdiff_t(y) * rowBytes) + x;
}

// Calls op(x, y) for every pixel under a set bit of a format-0 mask inside
// clip. No mask byte past the last one holding a pixel of the clip is read.
template <class Op>
void gx_WalkMaskBits(const gxMask& mask, const gxIRect& clip, Op op) {
  const uint8_t* bits = mask.image + ptrdiff_t(clip.top - mask.bounds.top) * mask.rowBytes +
                        ((clip.left - mask.bounds.left) >> 3);
  if (clip.left == mask.bounds.left && clip.right == mask.bounds.right) {
    for (int y = clip.top; y < clip.bottom; ++y, bits += mask.rowBytes) {
      int x = clip.left;
      for (int i = 0; i < mask.rowBytes; ++i, x += 8) {
        const unsigned byte = bits[i];
        if (!byte) continue;
        for (int b = 0; b < 8; ++b)
          if ((byte & (0x80u >> b)) && x + b < clip.right) op(x + b, y);
      }
    }
    return;
  }
  const int offsetLeft = clip.left - mask.bounds.left;
  const int offsetRight = clip.right - mask.bounds.left;
  const unsigned leftMask = 0xffu >> (offsetLeft & 7);
  unsigned rightMask = (0xffu << (8 - (offsetRight & 7))) & 0xffu;
  int full = (offsetRight >> 3) - ((offsetLeft + 7) >> 3);
  if (rightMask == 0) {
    --full;
    rightMask = 0xff;
  }
  if (leftMask == 0xff) --full;
  const int x0 = clip.left - (offsetLeft & 7);
  auto walkByte = [&](unsigned byte, int x, int y) {
    for (int b = 0; byte; ++b, byte = (byte << 1) & 0xffu)
      if (byte & 0x80u) op(x + b, y);
  };
  for (int y = clip.top; y < clip.bottom; ++y, bits += mask.rowBytes) {
    if (full < 0) {
      walkByte(bits[0] & leftMask & rightMask, x0, y);
      continue;
    }
    walkByte(bits[0] & leftMask, x0, y);
    for (int i = 1; i <= full; ++i) walkByte(bits[i], x0 + 8 * i, y);
    walkByte(bits[full + 1] & rightMask, x0 + 8 * (full + 1), y);
  }
}

// Walks a coverage-run list from x in stretches of consecutive runs with
// coverage: shade(x, n) once per stretch, then run(offset in the stretch,
// x, n, coverage) for each of its runs. Runs of coverage 0 are skipped.
template <class Shade, class Run>
void gx_ForEachCoveredStretch(int x, const uint8_t* coverage, const int16_t* runs, Shade shade, Run run) {
  while (*runs > 0) {
    if (*coverage == 0) {
      const int n = *runs;
      runs += n;
      coverage += n;
      x += n;
      continue;
    }
    int stretch = 0;
    for (const int16_t* r = runs; *r > 0 && coverage[r - runs] != 0; r += *r) stretch += *r;
    shade(x, stretch);
    for (int done = 0; done < stretch;) {
      const int n = *runs;
      run(done, x, n, *coverage);
      done += n;
      runs += n;
      coverage += n;
      x += n;
    }
  }
}
