// A8 and A1 blitters.
#include "graphics/raster/blit/gxBlitterA8.h"

#include <cstring>

#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/shade/gxTransferMode.h"

// Writes alpha-only pixels, bytes for A8 and single bits for A1. The colour A8 blitter reduces the
// paint to its alpha, merges that with coverage into one source value and adds the scaled-down old
// byte. The shader one computes 32-bit spans into its buffer and uses just their top byte, or
// hands span and coverage to the transfer mode. A1 does not blend: it sets bits or leaves them.
// Coordinates go unchecked to addresses, so callers must have clipped.
static_assert(gx_FitsBlitterStorage<gxColorBlitterA8>());
static_assert(gx_FitsBlitterStorage<gxShaderBlitterA8>());
static_assert(gx_FitsBlitterStorage<gxBlitterA1>());

namespace {
inline uint32_t S(uint32_t v) { return gx_AlphaToScale(v); }
}  // namespace

// ---------------------------------------------------------- colour A8

gxColorBlitterA8::gxColorBlitterA8(const gxRasterBitmap& target, const gxPaint& paint)
    : m_target(&target),
      m_pixels(static_cast<uint8_t*>(target.Pixels())),
      m_rowBytes(target.RowBytes()),
      m_alpha(paint.color >> 24) {}

void gxColorBlitterA8::FillSpan(int x, int y, int width) {
  if (m_alpha == 0 || width <= 0) return;
  uint8_t* p = Row(x, y);
  if (m_alpha == 255) {
    memset(p, 0xff, size_t(width));
    return;
  }
  // Alpha 64 gives k = 192, so a byte of 200 becomes 64 + 150 = 214.
  const uint32_t k = 256 - S(m_alpha);
  for (int i = 0; i < width; ++i) p[i] = uint8_t(m_alpha + ((p[i] * k) >> 8));
}

void gxColorBlitterA8::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (m_alpha == 0) return;
  uint8_t* p = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v == 255 && m_alpha == 255) {
      memset(p, 0xff, size_t(n));
    } else if (v) {
      // Coverage 128 with alpha 200 gives s = 129 * 200 >> 8 = 100 and a destination weight of
      // 156. FillColumn and FillMask weigh by 256 - S(s) instead, which is one less from s = 128
      // up.
      const uint32_t s = (S(v) * m_alpha) >> 8;
      for (int i = 0; i < n; ++i) p[i] = uint8_t(s + ((p[i] * (256 - s)) >> 8));
    }
    runs += n;
    coverage += n;
    p += n;
  }
}

void gxColorBlitterA8::FillColumn(int x, int y, int height, uint8_t alpha) {
  if (m_alpha == 0 || alpha == 0) return;
  const uint32_t s = (S(alpha) * m_alpha) >> 8;
  uint8_t* p = Row(x, y);
  for (int i = 0; i < height; ++i, p += m_rowBytes)
    *p = s == 255 ? 0xff : uint8_t(s + ((*p * (256 - S(s))) >> 8));
}

void gxColorBlitterA8::FillRect(int x, int y, int width, int height) {
  // FillSpan tests alpha and width for each row, so no test is needed here.
  for (int i = 0; i < height; ++i) FillSpan(x, y + i, width);
}

void gxColorBlitterA8::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (m_alpha == 0) return;
  if (mask.format == gxMask::kBW) {
    // Equals FillSpan's 256 - S(m_alpha), so a set bit blends exactly as a span pixel does.
    const uint32_t k = S(255 - m_alpha);
    gx_WalkMaskBits(mask, clip, [&](int px, int py) {
      uint8_t* p = Row(px, py);
      *p = m_alpha == 255 ? 0xff : uint8_t(m_alpha + ((*p * k) >> 8));
    });
    return;
  }
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint8_t* p = Row(clip.left, y);
    for (int i = 0; i < clip.right - clip.left; ++i) {
      const uint32_t v = m[i];
      if (!v) continue;
      if (v == 255 && m_alpha == 255) {
        p[i] = 0xff;
        continue;
      }
      const uint32_t s = v == 255 ? m_alpha : (S(v) * m_alpha) >> 8;
      p[i] = uint8_t(s + (((256 - S(s)) * p[i]) >> 8));
    }
  }
}

const gxRasterBitmap* gxColorBlitterA8::GetSolidTarget(uint32_t* value) {
  if (m_alpha != 255) return nullptr;
  *value = 0xff;
  return m_target;
}

// ---------------------------------------------------------- shader A8

gxShaderBlitterA8::gxShaderBlitterA8(const gxRasterBitmap& target, const gxPaint& paint)
    : gxShaderBlitter(target, paint) {
  gx_RefAssign(m_mode, paint.transferMode);
  m_buffer = AllocSpanBuffer(&m_coverage);
}

gxShaderBlitterA8::~gxShaderBlitterA8() {
  gx_SafeUnref(m_mode);
  // The coverage bytes lie in the same block, so this one call releases both.
  gx_Free(m_buffer);
}

void gxShaderBlitterA8::FillSpan(int x, int y, int width) {
  if (!m_shader || width <= 0) return;
  uint8_t* p = Row(x, y);
  // An opaque shader without a mode gives 255 whatever its colours, so the span is not shaded and
  // needs no buffer.
  if (!m_mode && (m_shader->GetFlags() & gxShader::kOpaqueAlpha)) {
    memset(p, 0xff, size_t(width));
    return;
  }
  if (!m_buffer) return;  // no span buffer: nothing is drawn
  m_shader->ComputeSpan(x, y, m_buffer, width);
  if (m_mode) {
    m_mode->TransferA8(p, m_buffer, width, nullptr);
    return;
  }
  for (int i = width - 1; i >= 0; --i) {
    const uint32_t sa = m_buffer[i] >> 24;
    // Shader alpha 128 over a byte of 200 gives 128 + (127 * 200 >> 8) = 227.
    p[i] = uint8_t(sa + (((256 - S(sa)) * p[i]) >> 8));
  }
}

void gxShaderBlitterA8::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (!m_shader) return;
  const bool opaque = (m_shader->GetFlags() & gxShader::kOpaqueAlpha) != 0;
  uint8_t* p = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v == 255 && opaque && !m_mode) {
      memset(p, 0xff, size_t(n));
    } else if (v && m_buffer) {
      m_shader->ComputeSpan(x, y, m_buffer, n);
      if (m_mode) {
        // Spreads the run's single value to one coverage byte per pixel for TransferA8. Both
        // buffers are sized to the target's width, so a run may not be longer than that.
        memset(m_coverage, int(v), size_t(n));
        m_mode->TransferA8(p, m_buffer, n, m_coverage);
      } else {
        for (int i = 0; i < n; ++i) {
          const uint32_t t = S(v) * (m_buffer[i] >> 24);
          p[i] = uint8_t((t + (256 - (t >> 8)) * p[i]) >> 8);
        }
      }
    }
    runs += n;
    coverage += n;
    p += n;
    x += n;
  }
}

void gxShaderBlitterA8::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (mask.format == gxMask::kBW) {
    // The loops below read a byte per pixel, so one-bit masks go to the base class.
    gxBlitter::FillMask(mask, clip);
    return;
  }
  if (!m_shader || !m_buffer) return;
  const int width = clip.right - clip.left;
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint8_t* p = Row(clip.left, y);
    // The whole clip width is shaded, even where the mask is 0, so clip may not be wider than the
    // target.
    m_shader->ComputeSpan(clip.left, y, m_buffer, width);
    if (m_mode) {
      // The mask row itself serves as the coverage array.
      m_mode->TransferA8(p, m_buffer, width, m);
      continue;
    }
    for (int i = 0; i < width; ++i) {
      if (!m[i]) continue;
      const uint32_t t = S(m[i]) * (m_buffer[i] >> 24);
      p[i] = uint8_t((t + (256 - (t >> 8)) * p[i]) >> 8);
    }
  }
}

// ----------------------------------------------------------------- A1

gxBlitterA1::gxBlitterA1(const gxRasterBitmap& target, const gxPaint& paint)
    : m_pixels(static_cast<uint8_t*>(target.Pixels())), m_rowBytes(target.RowBytes()), m_alpha(paint.color >> 24) {}

void gxBlitterA1::FillSpan(int x, int y, int width) {
  if (m_alpha < 128 || width <= 0) return;
  uint8_t* p = m_pixels + ptrdiff_t(y) * m_rowBytes + (x >> 3);
  // The highest bit of a byte is its leftmost pixel. For x = 3, width = 10 the masks are 0x1f
  // (pixels 3 to 7) and 0xf8 (8 to 12), and full is 0: two end bytes with nothing between.
  const unsigned leftMask = 0xffu >> (x & 7);
  unsigned rightMask = (0xffu << (8 - ((x + width) & 7))) & 0xffu;
  int full = ((x + width) >> 3) - ((x + 7) >> 3);
  // The span ends on a byte boundary: its last whole byte is taken out of full and written as the
  // right end.
  if (rightMask == 0) {
    --full;
    rightMask = 0xff;
  }
  // Likewise an aligned start: the first whole byte is written as the left end.
  if (leftMask == 0xff) --full;
  // Both ends share one byte: x = 2, width = 3 gives 0x3f & 0xf8 = 0x38, pixels 2 to 4.
  if (full < 0) {
    *p |= uint8_t(leftMask & rightMask);
    return;
  }
  *p++ |= uint8_t(leftMask);
  memset(p, 0xff, size_t(full));
  p[full] |= uint8_t(rightMask);
}
