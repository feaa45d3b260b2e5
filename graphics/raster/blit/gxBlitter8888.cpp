// ARGB8888 blitters. Two multipliers are in use and each operation keeps
// its own: the 256-scale S(v) = v + (v >> 7) and the plain 255 - v.
#include "graphics/raster/blit/gxBlitter8888.h"

#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/shade/gxTransferMode.h"

// Paints spans, coverage runs, columns, rectangles and masks into premultiplied 32-bit pixels,
// from one colour or from a shader. The colour classes premultiply once at construction, then add
// that colour to a scaled-down destination; the opaque and black subclasses override operations
// that full alpha or zero colour makes simpler. The shader class shades straight into the row when
// it can, otherwise into a span buffer that the transfer mode or source-over then merges.
// Coordinates go unchecked to row addresses, so callers must have clipped.
static_assert(gx_FitsBlitterStorage<gxColorBlitter8888>());
static_assert(gx_FitsBlitterStorage<gxOpaqueColorBlitter8888>());
static_assert(gx_FitsBlitterStorage<gxBlackBlitter8888>());
static_assert(gx_FitsBlitterStorage<gxShaderBlitter8888>());

namespace {
// Maps 0..255 onto 0..256, so that a multiply and >> 8 is exact at full value: 127 stays 127, 128
// gives 129, 255 gives 256. S(v) + S(255 - v) is 256 for every v.
inline uint32_t S(uint32_t v) { return gx_AlphaToScale(v); }
inline uint32_t Mul(uint32_t c, uint32_t k) { return gx_ScaleColor(c, k); }
inline uint32_t Alpha(uint32_t c) { return c >> 24; }

// color + Mul(d, k) over n pixels, reusing the result of a repeated pixel.
void BlendRun(uint32_t* p, int n, uint32_t color, uint32_t k, size_t stepWords = 1) {
  if (n <= 0) return;
  // The complement differs from the first pixel, so the first pass computes result. Reading *p
  // here is why n is tested first.
  uint32_t last = ~*p;
  uint32_t result = 0;
  for (int i = 0; i < n; ++i, p += stepWords) {
    const uint32_t d = *p;
    if (d != last) {
      last = d;
      result = color + Mul(d, k);
    }
    *p = result;
  }
}

// Non-zero source pixels over the row: opaque replaces, others blend.
inline void SourceOver(uint32_t* row, const uint32_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    const uint32_t s = src[i];
    if (!s) continue;
    // At alpha 128 a destination channel of 200 keeps 200 * 127 >> 8 = 99.
    row[i] = Alpha(s) == 255 ? s : s + Mul(row[i], S(255 - Alpha(s)));
  }
}
// Non-zero source pixels at coverage S(v) = scale.
inline void SourceOverCoverage(uint32_t* row, const uint32_t* src, int n, uint32_t scale) {
  for (int i = 0; i < n; ++i) {
    const uint32_t s = src[i];
    if (!s) continue;
    // The destination gives way to the source alpha after coverage: an opaque source at scale 129
    // has 255 * 129 >> 8 = 128, which leaves S(127) = 127.
    row[i] = Mul(s, scale) + Mul(row[i], S(255 - ((Alpha(s) * scale) >> 8)));
  }
}
}  // namespace

// ------------------------------------------------------ shader blitters

gxShaderBlitter::gxShaderBlitter(const gxRasterBitmap& target, const gxPaint& paint)
    : m_target(&target),
      m_pixels(static_cast<uint8_t*>(target.Pixels())),
      m_rowBytes(target.RowBytes()),
      m_width(int(target.Width())) {
  // The blitter's own reference keeps the shader alive once Choose has put the paint's original
  // shader back.
  gx_RefAssign(m_shader, paint.shader);
  if (m_shader) m_shader->BeginShading(target, paint);
}

uint32_t* gxShaderBlitter::AllocSpanBuffer(uint8_t** coverage) const {
  if (m_width <= 0) return nullptr;
  size_t words = size_t(m_width);
  // Coverage bytes are rounded up to whole words: width 10 takes 3 more, 13 in all, with coverage
  // starting 40 bytes in.
  if (coverage) words += size_t((m_width + 3) >> 2);
  uint32_t* block = static_cast<uint32_t*>(gx_Alloc(sizeof(uint32_t) * words));
  if (coverage) *coverage = block ? reinterpret_cast<uint8_t*>(block + m_width) : nullptr;
  return block;
}

gxShaderBlitter::~gxShaderBlitter() {
  // Shading ends before the reference is dropped, as that may be the last one.
  if (m_shader) m_shader->EndShading();
  gx_SafeUnref(m_shader);
}

// ------------------------------------------------------- colour blitters

gxColorBlitter8888::gxColorBlitter8888(const gxRasterBitmap& target, const gxPaint& paint)
    : m_target(&target), m_pixels(static_cast<uint8_t*>(target.Pixels())), m_rowBytes(target.RowBytes()) {
  const uint32_t c = paint.color;
  m_alpha = c >> 24;
  // 0x80FF4000 has s = 129: red 255 becomes 128 and green 64 becomes 32, giving 0x80802000. No
  // channel ends above the alpha, so the blends can add whole words without a carry between
  // channels.
  const uint32_t s = S(m_alpha);
  m_color = (m_alpha << 24) | ((((c >> 16) & 0xff) * s >> 8) << 16) | ((((c >> 8) & 0xff) * s >> 8) << 8) |
            ((c & 0xff) * s >> 8);
}

void gxColorBlitter8888::FillSpan(int x, int y, int width) {
  if (m_alpha == 0 || width <= 0) return;
  if (m_alpha == 255)
    gx_FillU32(Row(x, y), m_color, width);
  else
    BlendRun(Row(x, y), width, m_color, S(255 - m_alpha));
}

void gxColorBlitter8888::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (m_alpha == 0) return;
  uint32_t* row = Row(x, y);
  // The first entry of runs is the run's length and the first of coverage its single value; both
  // arrays advance by that length, and a length of 0 ends the row.
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v) {
      if ((v & m_alpha) == 255) {
        gx_FillU32(row, m_color, n);
      } else {
        const uint32_t sc = Mul(m_color, v);
        // Coverage is used raw here and the destination takes the plain 255 - alpha: an opaque
        // colour at v = 128 gives alpha 127 and k = 128. Using S for either would change the
        // pixels.
        const uint32_t k = 255 - Alpha(sc);
        for (int i = 0; i < n; ++i) row[i] = sc + Mul(row[i], k);
      }
    }
    runs += n;
    coverage += n;
    row += n;
  }
}

void gxColorBlitter8888::FillColumn(int x, int y, int height, uint8_t alpha) {
  if (alpha == 0 || m_alpha == 0 || height <= 0) return;
  const uint32_t col = alpha == 255 ? m_color : Mul(m_color, S(alpha));
  // Steps down the column by a row's worth of words, so the row size has to be a multiple of 4.
  BlendRun(Row(x, y), height, col, 255 - Alpha(col), m_rowBytes / 4);
}

void gxColorBlitter8888::FillRect(int x, int y, int width, int height) {
  if (m_alpha == 0 || width <= 0) return;
  for (int i = 0; i < height; ++i) {
    if (m_alpha == 255)
      gx_FillU32(Row(x, y + i), m_color, width);
    else
      BlendRun(Row(x, y + i), width, m_color, S(255 - m_alpha));
  }
}

void gxColorBlitter8888::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (m_alpha == 0) return;
  if (mask.format == gxMask::kBW) {
    const uint32_t k = S(255 - m_alpha);
    gx_WalkMaskBits(mask, clip, [&](int px, int py) {
      uint32_t* p = Row(px, py);
      *p = m_color + Mul(*p, k);
    });
    return;
  }
  // Other formats are read as one coverage byte per pixel with no bounds check, so clip must lie
  // inside both mask and target.
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint32_t* row = Row(clip.left, y);
    for (int i = 0; i < clip.right - clip.left; ++i) {
      if (!m[i]) continue;
      const uint32_t s = S(m[i]);
      row[i] = Mul(m_color, s) + Mul(row[i], S(255 - ((m_alpha * s) >> 8)));
    }
  }
}

const gxRasterBitmap* gxColorBlitter8888::GetSolidTarget(uint32_t* value) {
  // The value stays unwritten for a translucent colour, so test the returned pointer first.
  if (m_alpha != 255) return nullptr;
  *value = m_color;
  return m_target;
}

// With alpha 255 a set bit stores the colour outright, and the two scales of a byte mask add up to
// 256, for example 129 and 127 at 128.
void gxOpaqueColorBlitter8888::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (mask.format == gxMask::kBW) {
    gx_WalkMaskBits(mask, clip, [&](int px, int py) { *Row(px, py) = m_color; });
    return;
  }
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint32_t* row = Row(clip.left, y);
    for (int i = 0; i < clip.right - clip.left; ++i)
      if (m[i]) row[i] = Mul(m_color, S(m[i])) + Mul(row[i], S(255 - m[i]));
  }
}

void gxBlackBlitter8888::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  uint32_t* row = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v == 255) {
      gx_FillU32(row, 0xff000000u, n);
    } else if (v) {
      // Black adds only alpha, and an opaque destination stays opaque: at v = 128, 255 * 128 >> 8
      // = 127, plus 128 is 255.
      for (int i = 0; i < n; ++i) row[i] = Mul(row[i], 256 - v) + (v << 24);
    }
    runs += n;
    coverage += n;
    row += n;
  }
}

void gxBlackBlitter8888::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (mask.format == gxMask::kBW) {
    gx_WalkMaskBits(mask, clip, [&](int px, int py) { *Row(px, py) = 0xff000000u; });
    return;
  }
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint32_t* row = Row(clip.left, y);
    for (int i = 0; i < clip.right - clip.left; ++i)
      if (m[i]) row[i] = Mul(row[i], S(255 - m[i])) + (uint32_t(m[i]) << 24);
  }
}

// -------------------------------------------------------- shader 8888

gxShaderBlitter8888::gxShaderBlitter8888(const gxRasterBitmap& target, const gxPaint& paint)
    : gxShaderBlitter(target, paint) {
  // Without memory the paths that shade directly into the row still draw.
  m_buffer = AllocSpanBuffer(nullptr);
  gx_RefAssign(m_mode, paint.transferMode);
}

gxShaderBlitter8888::~gxShaderBlitter8888() {
  gx_SafeUnref(m_mode);
  gx_Free(m_buffer);
}

void gxShaderBlitter8888::FillSpan(int x, int y, int width) {
  if (!m_shader || width <= 0) return;
  uint32_t* row = Row(x, y);
  // A transfer mode needs the old destination pixels, so it rules out shading over them.
  if (!m_mode && (m_shader->GetFlags() & gxShader::kOpaqueAlpha)) {
    m_shader->ComputeSpan(x, y, row, width);
    return;
  }
  if (!m_buffer) return;  // no span buffer: nothing is drawn
  m_shader->ComputeSpan(x, y, m_buffer, width);
  if (m_mode)
    m_mode->Transfer32(row, m_buffer, width, nullptr);
  else
    SourceOver(row, m_buffer, width);
}

void gxShaderBlitter8888::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (!m_shader) return;
  const bool opaque = (m_shader->GetFlags() & gxShader::kOpaqueAlpha) != 0;
  uint32_t* row = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v == 255 && opaque && !m_mode) {
      m_shader->ComputeSpan(x, y, row, n);
    } else if (v && m_buffer) {
      m_shader->ComputeSpan(x, y, m_buffer, n);
      if (m_mode) {
        if (v == 255) {
          m_mode->Transfer32(row, m_buffer, n, nullptr);
        } else {
          // The run has a single coverage byte, so each pixel is passed alone with that same byte.
          for (int i = n - 1; i >= 0; --i) m_mode->Transfer32(row + i, m_buffer + i, 1, coverage);
        }
      } else if (v == 255) {
        SourceOver(row, m_buffer, n);
      } else {
        SourceOverCoverage(row, m_buffer, n, S(v));
      }
    }
    runs += n;
    coverage += n;
    row += n;
    // The shader is evaluated at x, which must keep pace with row even past skipped runs.
    x += n;
  }
}
