// RGB565 blitters and row procs. Arithmetic on the expanded form E(d)
// scales the three channels with one multiplication by a 5-bit weight.
#include "graphics/raster/blit/gxBlitter565.h"

#include <climits>
#include <cstring>

#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/blit/gxSpanProcs.h"
#include "graphics/raster/shade/gxTransferMode.h"

// Paints RGB565 pixels from a flat colour or from a shader's spans, and checks at compile time
// that the blitter objects fit the caller's storage. The colour blitters reduce the paint to
// 16-bit values in the constructor and then fill or blend directly in target memory. The shader
// blitters have the shader write a span, either into a buffer they own or straight into the
// target, and a row proc, a 16-bit blend or a transfer mode combines the buffer with the target.
// Coverage runs pass through the same steps, with coverage folded into the blend weight or handed
// on as bytes.
static_assert(gx_FitsBlitterStorage<gxColorBlitter565>());
static_assert(gx_FitsBlitterStorage<gxBlackBlitter565>());
static_assert(gx_FitsBlitterStorage<gxShaderBlitter565>());
static_assert(gx_FitsBlitterStorage<gxShader16Blitter565>());
static_assert(gx_FitsBlitterStorage<gxShaderModeBlitter565>());

namespace {
inline uint32_t S(uint32_t v) { return gx_AlphaToScale(v); }
inline uint32_t E(uint32_t d) { return gx_Expand565(d); }
inline uint16_t P(uint32_t v) { return gx_Compact565(v); }
inline uint16_t Pack(uint32_t r, uint32_t g, uint32_t b) { return uint16_t((r << 11) | (g << 5) | b); }
inline uint32_t R5(uint32_t d) { return d >> 11; }
inline uint32_t G6(uint32_t d) { return (d >> 5) & 0x3f; }
inline uint32_t B5(uint32_t d) { return d & 0x1f; }

// The 5- or 6-bit channel widened back to 8 bits by repeating its top bits.
inline uint32_t Q5(uint32_t u) { return (u & 0xf8) | (u >> 5); }
inline uint32_t Q6(uint32_t u) { return (u & 0xfc) | (u >> 6); }

// (E(c) * w + E(d) * (32 - w)) >> 5 over n pixels.
inline void BlendRaw(uint16_t* p, int n, uint32_t expandedColor, uint32_t w, size_t step = 1) {
  // The weights add up to 32, so w must lie in 0 to 32. The expanded form leaves at least five
  // free bits above the channels, so the products do not spill into a neighbour. With w = 16, a
  // blue of 31 over 0 gives 496 >> 5 = 15.
  for (int i = 0; i < n; ++i, p += step) *p = P((expandedColor * w + E(*p) * (32 - w)) >> 5);
}
// c + P(E(d) * k5 >> 5) over n pixels.
inline void BlendPremul(uint16_t* p, int n, uint16_t color, uint32_t k5) {
  // The addition is done on packed pixels, so no channel may carry. That holds because color was
  // already scaled by the paint's alpha and k5 is the rest of it: at m_scale 128, white
  // contributes a red of 15 and a white target keeps 31 * 16 >> 5 = 15, giving 30.
  for (int i = 0; i < n; ++i) p[i] = uint16_t(color + P(E(p[i]) * k5 >> 5));
}
}  // namespace

void gx_FillU16Pair(uint16_t* row, uint16_t first, uint16_t second, int n) {
  if (n <= 0) return;
  // A 32-bit store needs a 4-byte boundary. Writing one pixel first shifts the phase, so the two
  // colours swap to keep the alternation going.
  if (reinterpret_cast<uintptr_t>(row) & 3) {
    *row++ = first;
    const uint16_t t = first;
    first = second;
    second = t;
    --n;
  }
  // Little-endian: the lower address takes the low half.
  gx_FillU32(reinterpret_cast<uint32_t*>(row), uint32_t(first) | (uint32_t(second) << 16), n >> 1);
  // The words covered an even number of pixels, so the one left over has an even index and takes
  // first.
  if (n & 1) row[n - 1] = first;
}

void gx_Blend565Row(const uint16_t* src, uint16_t* dst, uint32_t scale, int n) {
  // The weight becomes 0 to 32. The difference below may wrap under zero as an unsigned number,
  // but adding d back restores the low 27 bits, where the three channels lie.
  const uint32_t w = scale >> 3;
  for (int i = 0; i < n; ++i) {
    const uint32_t d = E(dst[i]);
    dst[i] = P(d + (((E(src[i]) - d) * w) >> 5));
  }
}

// -------------------------------------------------------------- row procs

void gx_Row565Opaque(uint16_t* dst, const uint32_t* src, int count, uint8_t, int, int) {
  for (int i = 0; i < count; ++i) dst[i] = gx_PixelTo565(src[i]);
}

namespace {
// dc + ((sc - dc) * w >> 8) per channel, the shift signed.
inline uint16_t Lerp565(uint32_t sr, uint32_t sg, uint32_t sb, uint16_t d, int w) {
  // The arithmetic is signed because a source channel may be darker than the target. From 31
  // towards 0 at w = 128, -3968 >> 8 is -16, which leaves 15. At w = 256 the result is exactly the
  // source.
  auto ch = [w](int s, int dc) { return uint32_t(dc + (((s - dc) * w) >> 8)); };
  return Pack(ch(int(sr), int(R5(d))), ch(int(sg), int(G6(d))), ch(int(sb), int(B5(d))));
}
inline uint32_t ChR(uint32_t s) { return (s >> 16) & 0xff; }
inline uint32_t ChG(uint32_t s) { return (s >> 8) & 0xff; }
inline uint32_t ChB(uint32_t s) { return s & 0xff; }
// Channel of n bits of the target scaled by k/255 to 8 bits.
inline uint32_t Dst8(uint32_t dc, uint32_t k, int n) {
  // Divides by the channel's maximum with rounding and without a division. For n = 5, dc = 31 and
  // k = 255, u is 7921, u >> 5 is 247, and 8168 >> 5 gives 255.
  const uint32_t u = dc * k + (1u << (n - 1));
  return (u + (u >> n)) >> n;
}
}  // namespace

void gx_Row565OpaqueCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int, int) {
  const int w = int(S(coverage));
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    dst[i] = Lerp565(ChR(s) >> 3, ChG(s) >> 2, ChB(s) >> 3, dst[i], w);
  }
}

void gx_Row565Blend(uint16_t* dst, const uint32_t* src, int count, uint8_t, int, int) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    if (!s) continue;
    // The source is added without multiplying by its alpha, so it must be premultiplied. A channel
    // no larger than alpha plus a target part of at most 255 - alpha stays within 8 bits; a larger
    // one would run into the neighbouring field in Pack.
    const uint32_t k = 255 - (s >> 24);
    const uint16_t d = dst[i];
    dst[i] = Pack((ChR(s) + Dst8(R5(d), k, 5)) >> 3, (ChG(s) + Dst8(G6(d), k, 6)) >> 2,
                  (ChB(s) + Dst8(B5(d), k, 5)) >> 3);
  }
}

void gx_Row565BlendCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int, int) {
  const uint32_t w = S(coverage);
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    if (!s) continue;
    const uint32_t a = s >> 24;
    const uint16_t d = dst[i];
    // For w from 1 to 256, (255 * w) >> 8 is w - 1, so the general path would use k = 256 - w and
    // reach the same pixel. This branch is a shortcut.
    if (a == 255) {
      dst[i] = Lerp565(ChR(s) >> 3, ChG(s) >> 2, ChB(s) >> 3, d, int(w));
      continue;
    }
    const uint32_t k = 255 - ((a * w) >> 8);
    dst[i] = Pack(((ChR(s) >> 3) * w + R5(d) * k) >> 8, ((ChG(s) >> 2) * w + G6(d) * k) >> 8,
                  ((ChB(s) >> 3) * w + B5(d) * k) >> 8);
  }
}

namespace {
// The dithered 5/6/5 channels of a source pixel at dither value t.
inline void Dithered(uint32_t s, uint32_t t, uint32_t* r, uint32_t* g, uint32_t* b) {
  // Subtracting the top bits first makes room for the threshold: 255 becomes 248, and with t = 7
  // it is 255 again, or 31 after the shift. A t of 8 would give 32 and carry into the next
  // channel, so thresholds must stay at 7 or below.
  const uint32_t R = ChR(s), G = ChG(s), B = ChB(s);
  *r = (R - (R >> 5) + t) >> 3;
  *g = (G - (G >> 6) + (t >> 1)) >> 2;
  *b = (B - (B >> 5) + t) >> 3;
}
}  // namespace

void gx_Row565OpaqueDither(uint16_t* dst, const uint32_t* src, int count, uint8_t, int x, int y) {
  // One table word holds four thresholds, a nibble per column. The column comes from the target x
  // and not from the index in the span, so spans that start at different places continue one
  // pattern: x = 5 picks the second nibble.
  const uint32_t row = gx_Dither4x4[y & 3];
  for (int i = 0; i < count; ++i) {
    uint32_t r, g, b;
    Dithered(src[i], (row >> (((x + i) & 3) << 2)) & 0xf, &r, &g, &b);
    dst[i] = Pack(r, g, b);
  }
}

void gx_Row565OpaqueDitherCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y) {
  const uint32_t row = gx_Dither4x4[y & 3];
  const int w = int(S(coverage));
  for (int i = 0; i < count; ++i) {
    uint32_t r, g, b;
    Dithered(src[i], (row >> (((x + i) & 3) << 2)) & 0xf, &r, &g, &b);
    dst[i] = Lerp565(r, g, b, dst[i], w);
  }
}

void gx_Row565BlendDither(uint16_t* dst, const uint32_t* src, int count, uint8_t, int x, int y) {
  const uint32_t row = gx_Dither4x4[y & 3];
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    if (!s) continue;
    const uint32_t a = s >> 24;
    const uint32_t t = (row >> (((x + i) & 3) << 2)) & 0xf;
    // The threshold shrinks with the source alpha, so a faint pixel gets faint noise and the sum
    // with the target keeps its room. A threshold of 6 at a scale of 128 adds 3.
    const uint32_t u = (t * S(a)) >> 8;
    const uint32_t R = ChR(s), G = ChG(s), B = ChB(s);
    const uint32_t r = R - (R >> 5) + u, g = G - (G >> 6) + (u >> 1), b = B - (B >> 5) + u;
    // The shifts put the 8-bit channels where the expanded fields stand after multiplication by
    // 32: green at bit 24, red at 13, blue at 2. Source and target can then be added before one
    // common shift by 5, which keeps the source's low bits in the sum.
    dst[i] = P((((g << 24) | (r << 13) | (b << 2)) + E(dst[i]) * (S(255 - a) >> 3)) >> 5);
  }
}

void gx_Row565BlendDitherCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y) {
  const uint32_t row = gx_Dither4x4[y & 3];
  const uint32_t w = S(coverage);
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    if (!s) continue;
    uint32_t r, g, b;
    Dithered(s, (row >> (((x + i) & 3) << 2)) & 0xf, &r, &g, &b);
    const uint32_t k = S(255 - (((s >> 24) * w) >> 8));
    const uint16_t d = dst[i];
    dst[i] = Pack((r * w + R5(d) * k) >> 8, (g * w + G6(d) * k) >> 8, (b * w + B5(d) * k) >> 8);
  }
}

namespace {
// The translucent row on the vector kernels (the same pixels as gx_Row565Blend).
void Row565BlendSpan(uint16_t* dst, const uint32_t* src, int count, uint8_t, int, int) {
  if (count > 0) gx_SpanProcs().blend8888To565(dst, src, count);
}
}  // namespace

// The index is a set of bits: 1 for partial coverage, 2 for a translucent source, 4 for dither.
// The shader blitter's constructor computes indices from this layout, and its FillRect recognises
// entry 0 by address, so the order must not change.
const gxRow565Proc gx_Row565Procs[8] = {
    gx_Row565Opaque,       gx_Row565OpaqueCoverage,       Row565BlendSpan,      gx_Row565BlendCoverage,
    gx_Row565OpaqueDither, gx_Row565OpaqueDitherCoverage, gx_Row565BlendDither, gx_Row565BlendDitherCoverage,
};

// ------------------------------------------------------- colour blitter

gxColorBlitter565::gxColorBlitter565(const gxRasterBitmap& target, const gxPaint& paint)
    : m_target(&target), m_pixels(static_cast<uint8_t*>(target.Pixels())), m_rowBytes(target.RowBytes()) {
  const uint32_t c = paint.color;
  const uint32_t a = c >> 24, r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
  m_scale = S(a);
  m_raw = uint16_t(((r & 0xf8) << 8) | ((g & 0xfc) << 3) | (b >> 3));
  // Shifting by 11 takes away 8 bits of scale and 3 bits of channel precision. At a scale of 256
  // this equals m_raw, so opaque paths may use either one.
  m_color = Pack((m_scale * r) >> 11, (m_scale * g) >> 10, (m_scale * b) >> 11);
  m_dither = (paint.Flags() & GX_PAINT_DITHER) ? 1 : 0;
  // The dither colour carries the rounding error of the plain one, so a checkerboard of both
  // averages closer to the wanted value. For r = 103 the plain channel is 12, which widens to 99,
  // and (206 - 99) >> 3 is 13. It is built without alpha, and the translucent paths do not use it.
  m_ditherColor = m_dither ? Pack((2 * r - Q5(r)) >> 3, (2 * g - Q6(g)) >> 2, (2 * b - Q5(b)) >> 3) : m_raw;
}

void gxColorBlitter565::Pair(int x, int y, uint16_t* c0, uint16_t* c1) const {
  const bool odd = m_dither && ((x + y) & 1);
  *c0 = odd ? m_ditherColor : m_color;
  *c1 = odd ? m_color : m_ditherColor;
}

void gxColorBlitter565::FillSpan(int x, int y, int width) {
  if (m_scale == 0 || width <= 0) return;
  uint16_t* row = Row(x, y);
  if (m_scale < 256) {
    BlendPremul(row, width, m_color, (256 - m_scale) >> 3);
  } else if (!m_dither) {
    gx_SpanProcs().fill16(row, m_color, width);
  } else {
    uint16_t c0, c1;
    Pair(x, y, &c0, &c1);
    gx_FillU16Pair(row, c0, c1, width);
  }
}

// runs[0] is the length of a run and coverage[0] applies to all of it. Both arrays advance by that
// length, and a length of zero ends the row.
void gxColorBlitter565::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (m_scale == 0) return;
  uint16_t* row = Row(x, y);
  const uint32_t raw = E(m_raw);
  if (m_scale < 256) {
    for (int n = *runs; n > 0; n = *runs) {
      // The raw colour is used because the weight already includes the paint's alpha; m_color
      // would apply it twice. Two scales of 128 give 16384 >> 11 = 8, a quarter of 32.
      if (const uint32_t v = *coverage) BlendRaw(row, n, raw, (S(v) * m_scale) >> 11);
      runs += n;
      coverage += n;
      row += n;
    }
    return;
  }
  uint16_t c0 = m_raw, c1 = m_ditherColor;
  if (m_dither && ((x + y) & 1)) {
    c0 = m_ditherColor;
    c1 = m_raw;
  }
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v == 255) {
      if (m_dither)
        gx_FillU16Pair(row, c0, c1, n);
      else
        gx_FillU16(row, c0, n);
    } else if (v) {
      BlendRaw(row, n, E(c0), S(v) >> 3);
    }
    // After an odd run the next pixel has the other parity, so the colours swap. This happens for
    // uncovered runs too, or the checkerboard would slip after a gap.
    if (m_dither && (n & 1)) {
      const uint16_t t = c0;
      c0 = c1;
      c1 = t;
    }
    runs += n;
    coverage += n;
    row += n;
  }
}

void gxColorBlitter565::FillColumn(int x, int y, int height, uint8_t alpha) {
  if (m_scale == 0 || alpha == 0 || height <= 0) return;
  uint16_t* p = Row(x, y);
  // The pointer moves in 16-bit pixels, so the row size in bytes is halved.
  const size_t step = m_rowBytes / 2;
  if (alpha == 255 && m_scale == 256) {
    uint16_t c0 = m_raw, c1 = m_ditherColor;
    if (m_dither && ((x + y) & 1)) {
      c0 = m_ditherColor;
      c1 = m_raw;
    }
    for (int i = 0; i < height; ++i, p += step) *p = (m_dither && (i & 1)) ? c1 : c0;
    return;
  }
  BlendRaw(p, height, E(m_raw), (S(alpha) * m_scale) >> 11, step);
}

void gxColorBlitter565::FillRect(int x, int y, int width, int height) {
  if (m_scale == 0 || width <= 0) return;
  // Whole rows of an opaque colour lie end to end: one fill for all of them.
  if (m_scale == 256 && !m_dither && height > 1 && uint64_t(width) * 2 == m_rowBytes &&
      uint64_t(width) * uint64_t(height) <= uint64_t(INT32_MAX)) {
    // The limit tested above keeps this int product from overflowing.
    gx_SpanProcs().fill16(Row(x, y), m_color, width * height);
    return;
  }
  for (int i = 0; i < height; ++i) FillSpan(x, y + i, width);
}

void gxColorBlitter565::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (m_scale == 0) return;
  if (mask.format == gxMask::kBW) {
    if (m_scale == 256) {
      gx_WalkMaskBits(mask, clip, [&](int px, int py) { *Row(px, py) = m_color; });
    } else {
      const uint32_t k5 = (256 - m_scale) >> 3;
      gx_WalkMaskBits(mask, clip, [&](int px, int py) {
        uint16_t* p = Row(px, py);
        *p = uint16_t(m_color + P(E(*p) * k5 >> 5));
      });
    }
    return;
  }
  const uint32_t raw = E(m_raw);
  // Other formats are read as one coverage byte per pixel. The clip must lie inside both the mask
  // and the target, since nothing here checks it again.
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint16_t* row = Row(clip.left, y);
    for (int i = 0; i < clip.right - clip.left; ++i) {
      if (!m[i]) continue;
      if (m_scale < 256) {
        const uint32_t w = (S(m[i]) * m_scale) >> 11;
        row[i] = P((raw * w + E(row[i]) * (32 - w)) >> 5);
      } else {
        const uint32_t d = E(row[i]);
        row[i] = P(d + (((raw - d) * (S(m[i]) >> 3)) >> 5));
      }
    }
  }
}

const gxRasterBitmap* gxColorBlitter565::GetSolidTarget(uint32_t* value) {
  // A single value can stand for the fill when it neither alternates nor depends on the target.
  // Otherwise the result is null and *value is left alone.
  if (m_dither || m_scale != 256) return nullptr;
  *value = m_raw;
  return m_target;
}

// With black as the source its term in the blend vanishes, and partial coverage just scales the
// target down. The paint's alpha is not consulted, so this class must be chosen for opaque black
// alone.
void gxBlackBlitter565::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  uint16_t* row = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (v == 255) {
      gx_FillU16(row, 0, n);
    } else if (v) {
      const uint32_t k5 = S(255 - v) >> 3;
      for (int i = 0; i < n; ++i) row[i] = P(E(row[i]) * k5 >> 5);
    }
    runs += n;
    coverage += n;
    row += n;
  }
}

void gxBlackBlitter565::FillMask(const gxMask& mask, const gxIRect& clip) {
  if (mask.format == gxMask::kBW) {
    gx_WalkMaskBits(mask, clip, [&](int px, int py) { *Row(px, py) = 0; });
    return;
  }
  const uint8_t* m = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, m += mask.rowBytes) {
    uint16_t* row = Row(clip.left, y);
    for (int i = 0; i < clip.right - clip.left; ++i)
      if (m[i]) row[i] = P(E(row[i]) * (S(255 - m[i]) >> 3) >> 5);
  }
}

// ------------------------------------------------------ shader blitters

gxShaderBlitter565::gxShaderBlitter565(const gxRasterBitmap& target, const gxPaint& paint)
    : gxShaderBlitter(target, paint) {
  m_buffer = AllocSpanBuffer(nullptr);
  const uint32_t flags = m_shader ? m_shader->GetFlags() : 0;
  const bool dither = (paint.Flags() & GX_PAINT_DITHER) && !(flags & gxShader::kSpan16NoDither);
  // A translucent shader with dither gives 4 + 2 = 6, hence entry 6 for full coverage and entry 7
  // for partial. A missing shader counts as translucent, but the drawing methods return before
  // using the procs.
  const int index = (dither ? 4 : 0) + ((flags & gxShader::kOpaqueAlpha) ? 0 : 2);
  m_fullProc = gx_Row565Procs[index];
  m_partialProc = gx_Row565Procs[index + 1];
}

gxShaderBlitter565::~gxShaderBlitter565() { gx_Free(m_buffer); }

void gxShaderBlitter565::FillSpan(int x, int y, int width) {
  if (!m_shader || !m_buffer || width <= 0) return;  // no span buffer: nothing is drawn
  m_shader->ComputeSpan(x, y, m_buffer, width);
  m_fullProc(Row(x, y), m_buffer, width, 255, x, y);
}

namespace {

// Row after row of a rectangle: whether the shader's span of a row is the
// one of the row before.
class RepeatedRows {
 public:
  explicit RepeatedRows(gxShader* shader) : m_shader(shader) {}
  bool operator()(int y) {
    uint32_t key = 0;
    const bool keyed = m_shader->SpanRowKey(y, &key);
    // Two successive rows must both have a key and the keys must match. The first call therefore
    // returns false, and callers may rely on a row above that has already been drawn. Call it once
    // per row, in order.
    const bool same = keyed && m_keyed && key == m_last;
    m_keyed = keyed;
    m_last = key;
    return same;
  }

 private:
  gxShader* m_shader;
  uint32_t m_last = 0;
  bool m_keyed = false;
};

}  // namespace

void gxShaderBlitter565::FillRect(int x, int y, int width, int height) {
  if (!m_shader || !m_buffer || width <= 0) return;
  // Only plain conversion depends on nothing but the span. Dithered procs vary with y and blending
  // procs with the target, so for those a repeated row skips the shading but runs the proc again
  // on the kept buffer.
  const bool converts = m_fullProc == gx_Row565Procs[0];
  RepeatedRows repeated(m_shader);
  for (int row = y; row < y + height; ++row) {
    const bool same = repeated(row);
    if (same && converts) {
      gx_SpanProcs().copy(Row(x, row), Row(x, row - 1), size_t(width) * sizeof(uint16_t));
      continue;
    }
    if (!same) m_shader->ComputeSpan(x, row, m_buffer, width);
    m_fullProc(Row(x, row), m_buffer, width, 255, x, row);
  }
}

void gxShaderBlitter565::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (!m_shader || !m_buffer) return;
  // The row starts at column 0 because the callback receives target columns in rx, while offset
  // counts from the start of the shaded stretch in the buffer.
  uint16_t* row = Row(0, y);
  gx_ForEachCoveredStretch(
      x, coverage, runs, [&](int sx, int n) { m_shader->ComputeSpan(sx, y, m_buffer, n); },
      [&](int offset, int rx, int n, uint8_t v) {
        (v == 255 ? m_fullProc : m_partialProc)(row + rx, m_buffer + offset, n, v, rx, y);
      });
}

void gxShader16Blitter565::FillSpan(int x, int y, int width) {
  if (!m_shader || width <= 0) return;
  const uint32_t a = m_shader->GetSpan16Alpha();
  uint16_t* row = Row(x, y);
  // An opaque shader writes straight into the target, so this path works even when the buffer
  // could not be allocated.
  if (a == 255) {
    m_shader->ComputeSpan16(x, y, row, width);
    return;
  }
  if (!m_buffer) return;
  uint16_t* buffer = reinterpret_cast<uint16_t*>(m_buffer);
  m_shader->ComputeSpan16(x, y, buffer, width);
  gx_Blend565Row(buffer, row, S(a), width);
}

void gxShader16Blitter565::FillRect(int x, int y, int width, int height) {
  if (!m_shader || width <= 0) return;
  const uint32_t a = m_shader->GetSpan16Alpha();
  uint16_t* buffer = reinterpret_cast<uint16_t*>(m_buffer);
  RepeatedRows repeated(m_shader);
  for (int row = y; row < y + height; ++row) {
    if (!repeated(row)) {
      FillSpan(x, row, width);
    } else if (a == 255) {
      gx_SpanProcs().copy(Row(x, row), Row(x, row - 1), size_t(width) * sizeof(uint16_t));
    } else if (buffer) {
      // The buffer still holds the unblended span from the last FillSpan, so it can be blended
      // over this row without shading.
      gx_Blend565Row(buffer, Row(x, row), S(a), width);
    }
  }
}

void gxShader16Blitter565::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (!m_shader) return;
  const uint32_t a = m_shader->GetSpan16Alpha();
  uint16_t* buffer = reinterpret_cast<uint16_t*>(m_buffer);
  uint16_t* row = Row(x, y);
  for (int n = *runs; n > 0; n = *runs) {
    const uint32_t v = *coverage;
    if (a == 255 && v == 255) {
      m_shader->ComputeSpan16(x, y, row, n);
    } else if (buffer) {
      // Coverage and shader alpha merge into one value of 0 to 255: v = 128 with a scale of 128
      // gives 64. When it comes to 0 the shader is not called.
      const uint32_t s = a == 255 ? v : (v * S(a)) >> 8;
      if (s) {
        m_shader->ComputeSpan16(x, y, buffer, n);
        gx_Blend565Row(buffer, row, S(s), n);
      }
    }
    runs += n;
    coverage += n;
    row += n;
    // The shader is asked for each run separately, so x has to follow the row pointer.
    x += n;
  }
}

gxShaderModeBlitter565::gxShaderModeBlitter565(const gxRasterBitmap& target, const gxPaint& paint)
    : gxShaderBlitter(target, paint) {
  gx_RefAssign(m_mode, paint.transferMode);
  // Span words and coverage bytes share one allocation, so the destructor frees m_buffer and must
  // not free m_coverage.
  m_buffer = AllocSpanBuffer(&m_coverage);
}

gxShaderModeBlitter565::~gxShaderModeBlitter565() {
  gx_SafeUnref(m_mode);
  gx_Free(m_buffer);
}

void gxShaderModeBlitter565::FillSpan(int x, int y, int width) {
  if (!m_shader || !m_mode || !m_buffer || width <= 0) return;
  m_shader->ComputeSpan(x, y, m_buffer, width);
  m_mode->Transfer16(Row(x, y), m_buffer, width, nullptr);
}

void gxShaderModeBlitter565::FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) {
  if (!m_shader || !m_mode || !m_buffer) return;
  uint16_t* row = Row(0, y);
  gx_ForEachCoveredStretch(
      x, coverage, runs, [&](int sx, int n) { m_shader->ComputeSpan(sx, y, m_buffer, n); },
      [&](int offset, int rx, int n, uint8_t v) {
        // Coverage is constant within a callback, so filling the first n bytes is enough, whatever
        // the offset into the span. Full coverage passes null instead.
        if (v != 255) memset(m_coverage, v, size_t(n));
        m_mode->Transfer16(row + rx, m_buffer + offset, n, v == 255 ? nullptr : m_coverage);
      });
}
