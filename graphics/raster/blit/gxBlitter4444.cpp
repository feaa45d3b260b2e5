// ARGB4444 blitters. The expanded form E4 spreads the four nibbles one per
// byte so one multiplication by a weight of at most 16 scales them all.
#include "graphics/raster/blit/gxBlitter4444.h"

#include <new>

#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/blit/gxSpriteBlitters.h"
#include "graphics/raster/shade/gxTransferMode.h"

// Draws into 16-bit pixels with red in the top nibble, then green, blue and alpha.
// gx_CreateBlitter4444 builds the shader blitter when the paint has a shader, else the colour
// blitter. The colour blitter packs a plain and a dithered colour once in its constructor; spans
// and coverage runs alternate them as a checkerboard, while masks use the plain one. The shader
// blitter has the shader fill a span buffer, then lets the transfer mode, or without one a row
// procedure, write the buffer to the target.
static_assert(gx_FitsBlitterStorage<gxColorBlitter4444>());
static_assert(gx_FitsBlitterStorage<gxShaderBlitter4444>());

namespace {
inline uint32_t S(uint32_t v) { return gx_AlphaToScale(v); }
// Stretches 0-15 to 0-16 (7 stays 7, 8 becomes 9, 15 becomes 16), so full alpha weighs exactly 16
// and a shift by 4 undoes it.
inline uint32_t S4(uint32_t n) { return gx_Alpha4ToScale(n); }
// 0xabcd becomes 0x0a0c0b0d, leaving four free bits above each channel for the product.
inline uint32_t E4(uint32_t d) { return gx_Expand4444(d); }
// Takes 0x0a0c0b0d back to 0xabcd; fraction bits left between the channels by a shift are masked
// away.
inline uint16_t P4(uint32_t v) { return gx_Compact4444(v); }
}  // namespace

// ------------------------------------------------------- colour blitter

gxColorBlitter4444::gxColorBlitter4444(const gxRasterBitmap& target, const gxPaint& paint)
    : m_target(&target), m_pixels(static_cast<uint8_t*>(target.Pixels())), m_rowBytes(target.RowBytes()) {
  const uint32_t c = gx_PremultiplyColor(paint.color);
  const uint32_t a = c >> 24, r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
  m_color = uint16_t(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
  m_ditherColor = m_color;
  if (paint.Flags() & GX_PAINT_DITHER) {
    // Puts the truncation error into the second colour: 76 packs to 4 plainly and to (152 - 68) >>
    // 4 = 5 here, and 4 and 5 side by side average close to 76.
    auto d = [](uint32_t u) { return (2 * u - (u >> 4) * 17) >> 4; };
    m_ditherColor = uint16_t((d(r) << 12) | (d(g) << 8) | (d(b) << 4) | d(a));
  }
  m_scale = uint8_t(S4(m_ditherColor & 0xf));
  // An alpha of 239 packs to 14 plainly but 15 dithered. Both colours are then stored without
  // blending, so the plain one must be made opaque too.
  if (m_scale == 16) m_color |= 0xf;
}

void gxColorBlitter4444::Pair(int x, int y, uint16_t* c0, uint16_t* c1) const {
  // The phase comes from the device position, so spans drawn separately still join in one
  // checkerboard.
  const bool odd = (x + y) & 1;
  *c0 = odd ? m_ditherColor : m_color;
  *c1 = odd ? m_color : m_ditherColor;
}

void gxColorBlitter4444::PairRun(uint16_t* row, int n, uint16_t c0, uint16_t c1) const {
  if (m_scale == 16) {
    // Two pixels per 32-bit store where aligned; an odd last pixel gets c0.
    if (reinterpret_cast<uintptr_t>(row) & 3) {
      if (n <= 0) return;
      *row++ = c0;
      // One pixel has been written, so the colours swap to keep the phase.
      const uint16_t t = c0;
      c0 = c1;
      c1 = t;
      --n;
    }
    if (n <= 0) return;
    // The low half is the first pixel in memory on a little-endian machine, hence c0 there.
    gx_FillU32(reinterpret_cast<uint32_t*>(row), uint32_t(c0) | (uint32_t(c1) << 16), n >> 1);
    if (n & 1) row[n - 1] = c0;
    return;
  }
  const uint32_t k = 16 - m_scale;
  // Colour nibble 7 at scale 7 over a destination of 15 gives 7 * 17 + 15 * 9 = 254, which shifts
  // down to 15.
  const uint32_t e0 = E4(c0) * 17, e1 = E4(c1) * 17;
  for (int i = 0; i < n; ++i) row[i] = P4(((i & 1 ? e1 : e0) + E4(row[i]) * k) >> 4);
}

void gxColorBlitter4444::FillSpan(int x, int y, int width) {
  if (m_scale == 0 || width <= 0) return;
  uint16_t c0, c1;
  Pair(x, y, &c0, &c1);
  PairRun(Row(x, y), width, c0, c1);
}

void gxColorBlitter4444::FillRect(int x, int y, int width, int height) {
  for (int i = 0; i < height; ++i) FillSpan(x, y + i, width);
}

void gxColorBlitter4444::FillColumn(int x, int y, int height, uint8_t alpha) {
  if (m_scale == 0 || alpha == 0) return;
  uint16_t* p = Row(x, y);
  const size_t step = m_rowBytes / 2;
  if (m_scale == 16 && alpha == 255) {
    uint16_t c0, c1;
    Pair(x, y, &c0, &c1);
    for (int i = 0; i < height; ++i, p += step) *p = i & 1 ? c1 : c0;
    return;
  }
  // Partly covered or translucent columns use the plain colour alone. It is scaled by the coverage
  // first, and the destination's weight then follows from the scaled alpha.
  const uint32_t k = P4((E4(m_color) * (S(alpha) >> 4)) >> 4);
  const uint32_t ek = E4(k) * 17, kd = 16 - S4(k & 0xf);
  for (int i = 0; i < height; ++i, p += step) *p = P4((ek + E4(*p) * kd) >> 4);
}

void gxColorBlitter4444::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (m_scale == 0) return;
  uint16_t c0, c1;
  Pair(x, y, &c0, &c1);
  uint16_t* row = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v == 255) {
      if (m_scale == 16) {
        PairRun(row, n, c0, c1);
      } else {
        const uint32_t k = 16 - m_scale;
        for (int i = 0; i < n; ++i) row[i] = uint16_t((i & 1 ? c1 : c0) + P4((E4(row[i]) * k) >> 4));
      }
    } else if (v) {
      const uint32_t t = E4(c0) * (S(v) >> 4);
      const uint16_t sc = P4(t >> 4);
      // A scaled alpha of 4 leaves S4(11) = 12, so a destination of 15 becomes 11, and 11 + 4 is
      // 15 again.
      const uint32_t k = S4(15 - (sc & 0xf));
      for (int i = 0; i < n; ++i) row[i] = uint16_t(P4((E4(row[i]) * k) >> 4) + sc);
    }
    // An odd run shifts the checkerboard by one pixel; skipped runs count as well, so this stands
    // outside the coverage test.
    if (n & 1) {
      const uint16_t t = c0;
      c0 = c1;
      c1 = t;
    }
    runs += n;
    coverage += n;
    row += n;
  }
}

void gxColorBlitter4444::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (m_scale == 0) return;
  if (mask.format == gxMask::kBW) {
    const uint32_t k = 16 - m_scale;
    gx_WalkMaskBits(mask, clip, [&](int px, int py) {
      uint16_t* p = Row(px, py);
      *p = m_scale == 16 ? m_color : uint16_t(m_color + P4((E4(*p) * k) >> 4));
    });
    return;
  }
  const uint32_t color = E4(m_color), alpha = m_color & 0xf;
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint16_t* p = Row(clip.left, y);
    for (int i = 0; i < clip.right - clip.left; ++i) {
      if (!m[i]) continue;
      const uint32_t w = S(m[i]) >> 4;
      // With alpha 15 and w = 8, k is 8 and its scale 9: a destination of 15 under a colour of 15
      // gives (135 + 120) >> 4 = 15.
      const uint32_t k = 15 - ((alpha * w) >> 4);
      p[i] = P4((S4(k) * E4(p[i]) + color * w) >> 4);
    }
  }
}

const gxRasterBitmap* gxColorBlitter4444::GetSolidTarget(uint32_t* value) {
  if (m_scale != 16) return nullptr;
  *value = m_color;
  return m_target;
}

// ------------------------------------------------------- shader blitter

gxShaderBlitter4444::gxShaderBlitter4444(const gxRasterBitmap& target, const gxPaint& paint)
    : gxShaderBlitter(target, paint) {
  m_buffer = AllocSpanBuffer(nullptr);
  gx_RefAssign(m_mode, paint.transferMode);
  const uint32_t flags = m_shader ? m_shader->GetFlags() : 0;
  // Adds 4 for dither and 2 unless the shader reports opaque alpha; the entry after it takes
  // coverage. A dithered translucent shader gets 6 and 7.
  const int index = ((paint.Flags() & GX_PAINT_DITHER) ? 4 : 0) + ((flags & gxShader::kOpaqueAlpha) ? 0 : 2);
  m_fullProc = gx_Row4444Procs[index];
  m_partialProc = gx_Row4444Procs[index + 1];
}

gxShaderBlitter4444::~gxShaderBlitter4444() {
  gx_SafeUnref(m_mode);
  gx_Free(m_buffer);
}

void gxShaderBlitter4444::FillSpan(int x, int y, int width) {
  // A missing row procedure matters only without a transfer mode, since the mode replaces it.
  if (!m_shader || !m_buffer || width <= 0 || (!m_mode && !m_fullProc)) return;
  m_shader->ComputeSpan(x, y, m_buffer, width);
  if (m_mode)
    m_mode->Transfer4444(Row(x, y), m_buffer, width, nullptr);
  else
    m_fullProc(Row(x, y), m_buffer, width, 255, x, y);
}

void gxShaderBlitter4444::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (!m_shader || !m_buffer || (!m_mode && !m_fullProc)) return;
  uint16_t* row = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint8_t v = *coverage;
    if (v) {
      m_shader->ComputeSpan(x, y, m_buffer, n);
      if (!m_mode) {
        (v == 255 ? m_fullProc : m_partialProc)(row, m_buffer, n, v, x, y);
      } else if (v == 255) {
        m_mode->Transfer4444(row, m_buffer, n, nullptr);
      } else {
        // A run has one valid coverage byte, at its start, so pixels go one at a time with that
        // byte instead of passing the array for n pixels.
        for (int i = n - 1; i >= 0; --i) m_mode->Transfer4444(row + i, m_buffer + i, 1, coverage);
      }
    }
    runs += n;
    coverage += n;
    row += n;
    // The shader and the dithered procedures work from the device column, so x must advance over
    // skipped runs too.
    x += n;
  }
}

// The blitter lives in the caller's storage, so its destructor must be run there to release the
// mode and span buffer.
gxBlitter* gx_CreateBlitter4444(const gxRasterBitmap& target, const gxPaint& paint, void* storage) {
  if (!storage) return nullptr;
  if (paint.shader) return new (storage) gxShaderBlitter4444(target, paint);
  return new (storage) gxColorBlitter4444(target, paint);
}
