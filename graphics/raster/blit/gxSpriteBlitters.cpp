// Sprite blitters, their choosers and the ARGB4444 row procs.
#include "graphics/raster/blit/gxSpriteBlitters.h"

#include <cstring>
#include <new>

#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/blit/gxBlitter4444.h"
#include "graphics/raster/blit/gxSpanProcs.h"
#include "graphics/raster/shade/gxColorTable.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

// Moves alpha from the low nibble to the top byte and widens each nibble by 17, which repeats it:
// 0 stays 0 and 15 becomes 255. For example 0xF008 gives 0x88FF0000. p must have no bits above the
// low 16, since the red nibble is not masked.
inline uint32_t Expand4444To8888(uint32_t p) {
  return ((p & 0xf) * 17) << 24 | ((p >> 12) * 17) << 16 | (((p >> 8) & 0xf) * 17) << 8 | ((p >> 4) & 0xf) * 17;
}

// The add is on whole words, so s must be premultiplied: a colour channel larger than its alpha
// could carry into the channel above it.
inline uint32_t SrcOver(uint32_t s, uint32_t d) { return s + gx_ScaleColor(d, gx_AlphaToScale(255 - (s >> 24))); }

// Drops alpha and the low bits without rounding: 0xFF8040C0 has red 16, green 16 and blue 24,
// which pack to 0x8218.
inline uint16_t Pack565(uint32_t q) {
  return uint16_t(((q >> 19) & 0x1f) << 11 | ((q >> 10) & 0x3f) << 5 | ((q >> 3) & 0x1f));
}

// The two rows of one FillRect line.
template <class D, class S>
struct Rows {
  D* dst;
  const S* src;
};

// x and y are target coordinates; left and top are where the source's corner lies on the target.
// With left 10, target column 12 reads source column 2. Nothing is clipped here, so the caller's
// rectangle must lie inside both bitmaps, and D and S must match their pixel sizes.
template <class D, class S>
Rows<D, S> RowsAt(const gxRasterBitmap& target, const gxRasterBitmap& source, int x, int y, int left, int top) {
  return {gx_RowAddr<D>(target.Pixels(), target.RowBytes(), x, y),
          gx_RowAddr<const S>(source.Pixels(), source.RowBytes(), x - left, y - top)};
}

}  // namespace

// ------------------------------------------------------ RGB565 arithmetic

uint16_t gx_Blend565(uint32_t d, uint32_t s, uint32_t k5) {
  const uint32_t dd = gx_Expand565(d), ss = gx_Expand565(s);
  // Blends all three channels in one multiply. When ss is below dd the difference wraps, but the
  // wrapped part lands above the green field and is masked off below. k5 of 0 gives d and 32 gives
  // s.
  const uint32_t r = dd + (((ss - dd) * k5) >> 5);
  // Green sits in the upper half of r. The xor pair takes bits 5 to 10 from r >> 16 and the rest
  // from r, which also discards the fractions left between the fields.
  return uint16_t((((r ^ (r >> 16)) & 0x7e0) ^ r) & 0xffff);
}

// Multiplies each channel by k5/32 and rounds down, so 32 returns d unchanged and 0 returns black.
uint16_t gx_Scale565(uint32_t d, uint32_t k5) { return gx_Compact565((gx_Expand565(d) * k5) >> 5); }

// Lays the premultiplied colour q over d, with k as a further weight out of 256. q's channels are
// first cut to 565 width, so both sides use the same units.
uint16_t gx_Blend32Into565(uint32_t d, uint32_t q, uint32_t k) {
  const uint32_t qa = q >> 24;
  const uint32_t qc[3] = {(q >> 19) & 0x1f, (q >> 10) & 0x3f, (q >> 3) & 0x1f};
  const uint32_t dc[3] = {d >> 11, (d >> 5) & 0x3f, d & 0x1f};
  uint32_t c[3];
  if (qa < 255) {
    // ia is what remains of the target after q's alpha is weighted by k. With qa 128 and k 256 it
    // is 127, so red 16 over 31 gives (4096 + 3937) >> 8 = 31. Premultiplied input keeps the sum
    // within the field.
    const uint32_t ia = 255 - ((qa * k) >> 8);
    for (int i = 0; i < 3; ++i) c[i] = (qc[i] * k + dc[i] * ia) >> 8;
  } else {
    // Signed arithmetic is needed because q may be darker than d, and the shift rounds down: 31
    // towards 0 at k 128 gives 31 - 16 = 15. k of 0 keeps d exactly and 256 gives q exactly.
    for (int i = 0; i < 3; ++i) c[i] = uint32_t(int32_t(dc[i]) + ((int32_t(qc[i]) - int32_t(dc[i])) * int32_t(k) >> 8));
  }
  return uint16_t(c[0] << 11 | c[1] << 5 | c[2]);
}

uint16_t gx_Over4444Into565(uint32_t s, uint32_t d) {
  // The target's weight in sixteenths. The extra term stretches 0..15 to 0..16, so alpha 0 gives
  // 16 and keeps d whole, while alpha 15 gives 0 and drops it.
  const uint32_t a4 = s & 15, scale = 15 - a4 + ((15 - a4) >> 3);
  const uint32_t r4 = s >> 12, g4 = (s >> 8) & 15, b4 = (s >> 4) & 15;
  uint32_t g = (g4 << 2) | (g4 >> 2);
  // Keeps green from overflowing into red. With a4 and g4 both 4, g is 17 and a target green of 63
  // contributes 47; 17 + 47 would be 64, one past the field, but with the low bit cleared it is
  // 63.
  if (a4 < 8) g &= ~1u;
  const uint32_t red = ((r4 << 1) | (r4 >> 3)) + (((d >> 11) * scale) >> 4);
  const uint32_t green = g + ((((d >> 5) & 0x3f) * scale) >> 4);
  const uint32_t blue = ((b4 << 1) | (b4 >> 3)) + (((d & 0x1f) * scale) >> 4);
  return uint16_t(red << 11 | green << 5 | blue);
}

// ------------------------------------------------------- ARGB4444 rows

const uint8_t gx_Dither4x4Nibble[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

namespace {

// A 32-bit colour's bytes as alpha, red, green, blue, and a 4444 pixel's
// nibbles in the same order.
struct Argb {
  // Alpha is at index 0, so loops that start at 1 touch only the colours.
  uint32_t c[4];
};
inline Argb Bytes(uint32_t s) { return {{s >> 24, (s >> 16) & 0xff, (s >> 8) & 0xff, s & 0xff}}; }
inline Argb Nibbles(uint32_t d) { return {{d & 15, d >> 12, (d >> 8) & 15, (d >> 4) & 15}}; }
// Does not mask, so every entry must already be 0..15.
inline uint16_t Pack4444(const Argb& n) { return uint16_t(n.c[1] << 12 | n.c[2] << 8 | n.c[3] << 4 | n.c[0]); }
// Turns a 0..255 coverage into sixteenths, 0..16. The added top bit lets 255 reach 16: (255 + 1)
// >> 4. 128 gives 8, and anything below 16 gives 0.
inline uint32_t K16(uint32_t k) { return (k + (k >> 7)) >> 4; }

// 8-bit channels (alpha first) to nibbles: colours dithered, alpha rounded up.
inline uint16_t DitherDown(const Argb& v, uint32_t dith) {
  Argb n;
  // Subtracting a sixteenth first leaves room for the rounding term: 255 becomes 240, and 240 + 15
  // still gives nibble 15. Any nonzero alpha gives at least 1.
  n.c[0] = (v.c[0] - (v.c[0] >> 4) + 15) >> 4;
  // dith must be 0..15. As it never exceeds the 15 added to alpha, a premultiplied colour cannot
  // end above its alpha nibble. A channel of 128 gives 7 with dith 0 and 8 with dith 15.
  for (int i = 1; i < 4; ++i) n.c[i] = (v.c[i] - (v.c[i] >> 4) + dith) >> 4;
  return Pack4444(n);
}

// The blends of procs 3 and 4 before their shift.
inline Argb Blend3(uint32_t s, uint32_t d) {
  // k is the target's weight in sixteenths. A nibble times k is on nearly the same scale as an
  // 8-bit source channel, so the two add directly and the caller shifts or dithers the sum down.
  const uint32_t k = gx_AlphaToScale(255 - (s >> 24)) >> 4;
  const Argb sb = Bytes(s), dn = Nibbles(d);
  Argb v;
  for (int i = 0; i < 4; ++i) v.c[i] = sb.c[i] + dn.c[i] * k;
  return v;
}
inline Argb Blend4(uint32_t s, uint32_t d, uint32_t k16) {
  const Argb sb = Bytes(s), dn = Nibbles(d);
  // The target gives up only as much as alpha and coverage together take. With k16 of 0, keep is
  // 16 and Shift4 returns d unchanged. With alpha 255 and k16 16, keep is 1, and white over white
  // gives 15 + 240 = 255, still one nibble after the shift.
  const uint32_t keep = 16 - (((s >> 24) * k16) >> 8);
  Argb v;
  for (int i = 0; i < 4; ++i) v.c[i] = keep * dn.c[i] + (sb.c[i] >> 4) * k16;
  return v;
}
inline uint16_t Shift4(const Argb& v) { return Pack4444({{v.c[0] >> 4, v.c[1] >> 4, v.c[2] >> 4, v.c[3] >> 4}}); }

void Row4444OpaqueCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int, int) {
  const int32_t k16 = int32_t(K16(coverage));
  for (int i = 0; i < count; ++i) {
    const Argb sb = Bytes(src[i]), dn = Nibbles(dst[i]);
    Argb n;
    for (int c = 0; c < 4; ++c) {
      const int32_t d = int32_t(dn.c[c]), s = int32_t(sb.c[c] >> 4);
      // Interpolates each nibble, alpha included, from d to s. The difference may be negative,
      // hence the signed types: 15 towards 0 at k16 8 gives 15 - 8 = 7.
      n.c[c] = uint32_t(d + (((s - d) * k16) >> 4));
    }
    dst[i] = Pack4444(n);
  }
}

void Row4444Blend(uint16_t* dst, const uint32_t* src, int count, uint8_t, int, int) {
  for (int i = 0; i < count; ++i)
    if (src[i]) dst[i] = Shift4(Blend3(src[i], dst[i]));
}

void Row4444BlendCoverage(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int, int) {
  const uint32_t k16 = K16(coverage);
  for (int i = 0; i < count; ++i)
    if (src[i]) dst[i] = Shift4(Blend4(src[i], dst[i], k16));
}

void Row4444OpaqueDither(uint16_t* dst, const uint32_t* src, int count, uint8_t, int x, int y) {
  for (int i = 0; i < count; ++i) {
    // The matrix is indexed by target position, not by i alone, so the pattern continues across
    // spans that start at different x.
    const uint32_t D = gx_Dither4x4Nibble[y & 3][(x + i) & 3];
    // The threshold shrinks with the pixel's alpha, so faint pixels get less dither, and it stays
    // within the 0..15 that DitherDown needs.
    dst[i] = DitherDown(Bytes(src[i]), (D * gx_AlphaToScale(src[i] >> 24)) >> 8);
  }
}

void Row4444OpaqueCoverageDither(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y) {
  const uint32_t k16 = K16(coverage);
  for (int i = 0; i < count; ++i) {
    const Argb sb = Bytes(src[i]), dn = Nibbles(dst[i]);
    Argb v;
    // Same interpolation as the undithered proc, but the four fraction bits are kept, at most 240,
    // for the dither to round.
    for (int c = 0; c < 4; ++c) v.c[c] = (16 - k16) * dn.c[c] + (sb.c[c] >> 4) * k16;
    const uint32_t D = gx_Dither4x4Nibble[y & 3][(x + i) & 3];
    dst[i] = DitherDown(v, (D * gx_AlphaToScale(v.c[0])) >> 8);
  }
}

void Row4444BlendDither(uint16_t* dst, const uint32_t* src, int count, uint8_t, int x, int y) {
  for (int i = 0; i < count; ++i) {
    if (!src[i]) continue;
    const Argb v = Blend3(src[i], dst[i]);
    const uint32_t D = gx_Dither4x4Nibble[y & 3][(x + i) & 3];
    // The threshold is scaled twice, by the source alpha and by the blended alpha, so a faint
    // source adds little dither to what is already there.
    dst[i] = DitherDown(v, (((D * gx_AlphaToScale(src[i] >> 24)) >> 8) * gx_AlphaToScale(v.c[0])) >> 8);
  }
}

void Row4444BlendCoverageDither(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y) {
  const uint32_t k16 = K16(coverage);
  for (int i = 0; i < count; ++i) {
    // Skipping leaves the target pixel as it is; going on would round it through the dither again.
    if (!src[i]) continue;
    const Argb v = Blend4(src[i], dst[i], k16);
    const uint32_t D = gx_Dither4x4Nibble[y & 3][(x + i) & 3];
    dst[i] = DitherDown(v, (((D * gx_AlphaToScale(src[i] >> 24)) >> 8) * gx_AlphaToScale(v.c[0])) >> 8);
  }
}

}  // namespace

void gx_Row4444Opaque(uint16_t* dst, const uint32_t* src, int count, uint8_t, int, int) {
  for (int i = 0; i < count; ++i) {
    const uint32_t s = src[i];
    // Keeps the top four bits of each channel and moves alpha to the low nibble: 0xFF804020
    // becomes 0x842F.
    dst[i] = uint16_t(((s >> 20) & 0xf) << 12 | ((s >> 12) & 0xf) << 8 | ((s >> 4) & 0xf) << 4 | (s >> 28));
  }
}

// The index is a sum of bits: 1 for coverage, 2 for blending, 4 for dither. Index 6 is thus the
// dithered blend without coverage. The order must stay as it is.
const gxRow565Proc gx_Row4444Procs[8] = {
    &gx_Row4444Opaque,    &Row4444OpaqueCoverage,       &Row4444Blend,       &Row4444BlendCoverage,
    &Row4444OpaqueDither, &Row4444OpaqueCoverageDither, &Row4444BlendDither, &Row4444BlendCoverageDither,
};

// ------------------------------------------------------- ARGB8888 targets

void gxSprite8888To8888Copy::FillRect(int x, int y, int width, int height) {
  const auto copy = gx_SpanProcs().copy;
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint32_t, uint32_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    // Sizes are in bytes, four to a pixel. Only the span itself is copied, so any padding at the
    // row ends stays untouched.
    copy(r.dst, r.src, size_t(width) * 4);
  }
}

void gxSprite8888To8888Over::FillRect(int x, int y, int width, int height) {
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint32_t, uint32_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) {
      const uint32_t s = r.src[i];
      if (!s) continue;
      // An opaque source pixel replaces the target without the blend, and a zero one was skipped
      // above, so only translucent pixels pay for the arithmetic.
      r.dst[i] = (s >> 24) == 255 ? s : SrcOver(s, r.dst[i]);
    }
  }
}

gxSpriteFilteredBase::~gxSpriteFilteredBase() {
  gx_Free(m_buffer);
  gx_SafeUnref(m_mode);
  gx_SafeUnref(m_filter);
}

// May run again on the same object: the filter and mode are replaced, and the buffer only grows.
// It is sized by the target's width so that any span inside the target fits. After a failed
// allocation the width is 0, so the next call tries again.
void gxSpriteFilteredBase::Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) {
  gxSpriteBlitter::Setup(target, left, top, paint);
  gx_RefAssign(m_filter, paint.colorFilter);
  gx_RefAssign(m_mode, paint.transferMode);
  const int width = int(target.Width());
  if (width > m_bufferWidth) {
    gx_Free(m_buffer);
    m_buffer = static_cast<uint32_t*>(gx_Alloc(size_t(width) * 4));
    m_bufferWidth = m_buffer ? width : 0;  // without a buffer nothing is drawn
  }
}

// src may be m_buffer itself, as the ARGB4444 member passes it. The filter writes to the buffer
// and never to the source bitmap. A transfer mode takes the place of source-over, hence the early
// return.
void gxSpriteFilteredBase::Finish(uint32_t* dst, const uint32_t* src, int width) {
  if (m_filter) {
    m_filter->ApplyToSpan(src, width, m_buffer);
    src = m_buffer;
  }
  if (m_mode) {
    m_mode->Transfer32(dst, src, width, nullptr);
    return;
  }
  for (int i = 0; i < width; ++i) dst[i] = SrcOver(src[i], dst[i]);
}

void gxSprite8888To8888Filtered::FillRect(int x, int y, int width, int height) {
  // The width test keeps the filter from writing past the buffer.
  if (!m_buffer || width > m_bufferWidth) return;
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint32_t, uint32_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    Finish(r.dst, r.src, width);
  }
}

void gxSprite4444To8888Copy::FillRect(int x, int y, int width, int height) {
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint32_t, uint16_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) r.dst[i] = Expand4444To8888(r.src[i]);
  }
}

void gxSprite4444To8888Over::FillRect(int x, int y, int width, int height) {
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint32_t, uint16_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) r.dst[i] = SrcOver(Expand4444To8888(r.src[i]), r.dst[i]);
  }
}

void gxSprite4444To8888Filtered::FillRect(int x, int y, int width, int height) {
  if (!m_buffer || width > m_bufferWidth) return;
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint32_t, uint16_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    // Finish takes 32-bit pixels, so the row is widened into the buffer first, even when there is
    // no filter.
    for (int i = 0; i < width; ++i) m_buffer[i] = Expand4444To8888(r.src[i]);
    Finish(r.dst, m_buffer, width);  // the filter works in place
  }
}

// --------------------------------------------------------- RGB565 targets

void gxSprite565To565Copy::FillRect(int x, int y, int width, int height) {
  const auto copy = gx_SpanProcs().copy;
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint16_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    copy(r.dst, r.src, size_t(width) * 2);
  }
}

void gxSpriteAlpha565::Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) {
  gxSpriteBlitter::Setup(target, left, top, paint);
  m_alpha = uint8_t(paint.color >> 24);
}

void gxSprite565To565Alpha::FillRect(int x, int y, int width, int height) {
  // Maps alpha to the 0..32 weight gx_Blend565 takes: 255 gives 256 >> 3 = 32, a full replacement,
  // and 128 gives 16.
  const uint32_t k5 = (m_alpha + (m_alpha >> 7)) >> 3;
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint16_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) r.dst[i] = gx_Blend565(r.dst[i], r.src[i], k5);
  }
}

void gxSprite4444To565Over::FillRect(int x, int y, int width, int height) {
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint16_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) r.dst[i] = gx_Over4444Into565(r.src[i], r.dst[i]);
  }
}

// The base class stores the 8-bit alpha first, then it is cut to 0..15, so Alpha() returns the
// short form here: 0x80 becomes 8.
void gxSprite4444To565Alpha::Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) {
  gxSpriteAlpha565::Setup(target, left, top, paint);
  m_alpha = uint8_t(m_alpha >> 4);
}

void gxSprite4444To565Alpha::FillRect(int x, int y, int width, int height) {
  const uint32_t scale = gx_Alpha4ToScale(m_alpha);
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint16_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) {
      // Scales all four channels at once, alpha with the colours, so the pixel is still
      // premultiplied when it is laid over the target.
      const uint32_t s = gx_Compact4444((gx_Expand4444(r.src[i]) * scale) >> 4);
      r.dst[i] = gx_Over4444Into565(s, r.dst[i]);
    }
  }
}

namespace {
// The table's RGB565 copy, or null (then entries are packed as read).
const uint16_t* Table16(const gxRasterBitmap& source) {
  gxColorTable* table = source.ColorTable();
  return table ? table->Lock16() : nullptr;
}
// The index is used as read, so the colour table must have an entry for every value in the source.
inline uint16_t Entry16(const uint16_t* table16, const uint32_t* colors, uint8_t index) {
  return table16 ? table16[index] : gx_PixelTo565(colors[index]);
}
}  // namespace

void gxSpriteIndex8To565Copy::FillRect(int x, int y, int width, int height) {
  // Without a colour table the indexes have no colours, and nothing is drawn.
  if (!m_source->ColorTable()) return;
  const uint16_t* t16 = Table16(*m_source);
  const uint32_t* colors = m_source->ColorTable()->Colors();
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint8_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) r.dst[i] = Entry16(t16, colors, r.src[i]);
  }
}

void gxSpriteIndex8To565OpaqueAlpha::FillRect(int x, int y, int width, int height) {
  if (!m_source->ColorTable()) return;
  const uint16_t* t16 = Table16(*m_source);
  const uint32_t* colors = m_source->ColorTable()->Colors();
  const uint32_t k5 = (m_alpha + (m_alpha >> 7)) >> 3;
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint8_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) r.dst[i] = gx_Blend565(r.dst[i], Entry16(t16, colors, r.src[i]), k5);
  }
}

void gxSpriteIndex8To565Over::FillRect(int x, int y, int width, int height) {
  if (!m_source->ColorTable()) return;
  const uint32_t* colors = m_source->ColorTable()->Colors();
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint8_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) {
      const uint32_t q = colors[r.src[i]];
      if (!q) continue;
      // The two packed values are added as whole words. This relies on premultiplied table
      // entries, whose channels leave room for the reduced target.
      r.dst[i] = uint16_t(Pack565(q) + gx_Scale565(r.dst[i], gx_AlphaToScale(255 - (q >> 24)) >> 3));
    }
  }
}

void gxSpriteIndex8To565Alpha::FillRect(int x, int y, int width, int height) {
  if (!m_source->ColorTable()) return;
  const uint32_t* colors = m_source->ColorTable()->Colors();
  const uint32_t k = gx_AlphaToScale(m_alpha);
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint8_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    for (int i = 0; i < width; ++i) {
      const uint32_t c = colors[r.src[i]];
      // The test does more than save time: a zero entry would give a target weight of 255/256 and
      // turn a channel of 31 into 30.
      if (c) r.dst[i] = gx_Blend32Into565(r.dst[i], c, k);
    }
  }
}

void gxSprite8888To565::Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) {
  gxSpriteBlitter::Setup(target, left, top, paint);
  m_alpha = uint8_t(paint.color >> 24);
  // Bit 1 is a translucent paint, 2 a source with alpha, 4 dither. Paint alpha 128 with a
  // non-opaque source and no dither picks proc 3. FillRect calls the result unchecked, so Setup
  // must come first.
  const int index = (m_alpha < 255 ? 1 : 0) + (m_source->IsOpaque() ? 0 : 2) +
                    ((paint.Flags() & GX_PAINT_DITHER) ? 4 : 0);
  m_proc = gx_Row565Procs[index];
}

void gxSprite8888To565::FillRect(int x, int y, int width, int height) {
  for (int j = 0; j < height; ++j) {
    const auto r = RowsAt<uint16_t, uint32_t>(*m_target, *m_source, x, y + j, m_left, m_top);
    // Passes the target position of the row, which changes with j, for procs that depend on it.
    m_proc(r.dst, r.src, width, m_alpha, x, y + j);
  }
}

// ---------------------------------------------------------- choosers

namespace {
// Constructs in the caller's memory, so the result must be destroyed in place and never deleted.
// The choosers have already ruled out null storage.
template <class T>
gxSpriteBlitter* Build(const gxRasterBitmap& source, void* storage) {
  static_assert(gx_FitsBlitterStorage<T>(), "a sprite blitter must fit the caller's storage");
  return new (storage) T(source);
}
}  // namespace

gxSpriteBlitter* gx_ChooseSprite8888(const gxRasterBitmap& source, const gxPaint& paint, void* storage) {
  if (!storage || paint.maskFilter || (paint.color >> 24) != 255) return nullptr;
  // With a filter or mode the source's opacity is not consulted, since either may change the
  // outcome; otherwise an opaque source can be copied.
  const bool plain = !paint.colorFilter && !paint.transferMode;
  switch (source.Config()) {
    case GX_CONFIG_ARGB4444:
      if (!plain) return Build<gxSprite4444To8888Filtered>(source, storage);
      return source.IsOpaque() ? Build<gxSprite4444To8888Copy>(source, storage)
                               : Build<gxSprite4444To8888Over>(source, storage);
    case GX_CONFIG_ARGB8888:
      if (!plain) return Build<gxSprite8888To8888Filtered>(source, storage);
      return source.IsOpaque() ? Build<gxSprite8888To8888Copy>(source, storage)
                               : Build<gxSprite8888To8888Over>(source, storage);
    default:
      return nullptr;
  }
}

gxSpriteBlitter* gx_ChooseSprite565(const gxRasterBitmap& source, const gxPaint& paint, void* storage) {
  if (!storage || paint.maskFilter || paint.transferMode || paint.colorFilter) return nullptr;
  // RGB565 has no alpha, so its case looks only at the paint. ARGB4444 has no separate copy form:
  // at alpha 15 its blend drops the target anyway. ARGB8888 leaves the whole choice to its Setup.
  const bool opaquePaint = (paint.color >> 24) == 255;
  switch (source.Config()) {
    case GX_CONFIG_INDEX8:
      if (source.IsOpaque())
        return opaquePaint ? Build<gxSpriteIndex8To565Copy>(source, storage)
                           : Build<gxSpriteIndex8To565OpaqueAlpha>(source, storage);
      return opaquePaint ? Build<gxSpriteIndex8To565Over>(source, storage)
                         : Build<gxSpriteIndex8To565Alpha>(source, storage);
    case GX_CONFIG_RGB565:
      return opaquePaint ? Build<gxSprite565To565Copy>(source, storage) : Build<gxSprite565To565Alpha>(source, storage);
    case GX_CONFIG_ARGB4444:
      return opaquePaint ? Build<gxSprite4444To565Over>(source, storage)
                         : Build<gxSprite4444To565Alpha>(source, storage);
    case GX_CONFIG_ARGB8888:
      return Build<gxSprite8888To565>(source, storage);
    default:
      return nullptr;
  }
}

