// The scaled row sampler and its procedures. UI thread.
#include "graphics/images/gxRowSampler.h"

#include <algorithm>
#include <cstring>

#include "graphics/images/gxRowConverters.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"

// Shrinks decoded rows by picking one source pixel per cell and writes it in the destination
// bitmap's pixel format. Setup fixes the grid: output size, first pixel and step. Begin then picks
// a row procedure from the source layout, the bitmap's config and the dither choice; it has to
// follow Setup, which can clear proc. The procedures answer 1 when a sampled alpha byte is below
// 255, otherwise 0. This table packs a 4 x 4 dither pattern, one 16-bit word per row.
const uint16_t gxDither4444[4] = {0xa280, 0x6e4c, 0x91b3, 0x5d7f};

namespace {

// The pattern repeats every 4 pixels both ways, with column 0 in the lowest four bits: x 5, y 6
// reads bits 4 to 7 of word 2.
inline uint32_t DitherValue(const uint16_t* table, int32_t x, int32_t y) {
  return (table[y & 3] >> ((x & 3) * 4)) & 15;
}
// i counts pixels, not bytes, and the typed write needs dst aligned for a 16-bit value.
inline void Store16(void* dst, int32_t i, uint32_t v) { static_cast<uint16_t*>(dst)[i] = static_cast<uint16_t>(v); }
inline void Store32(void* dst, int32_t i, uint32_t v) { static_cast<uint32_t*>(dst)[i] = v; }

inline uint32_t Dither565(uint32_t r, uint32_t g, uint32_t b, uint32_t d) {
  // Taking off r >> 5 makes room for a d of 0 to 7: 255 becomes 248, and 248 + 7 still fits in
  // eight bits. A value of 100 gives 12 with d 0 and 13 with d 7. Green keeps six bits, so it gets
  // half the dither.
  r = r - (r >> 5) + d;
  g = g - (g >> 6) + (d >> 1);
  b = b - (b >> 5) + d;
  return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
}
// The colours come in as 8-bit values, but a is already reduced to 4 bits.
inline uint32_t Pack4444(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r >> 4) << 12 | (g >> 4) << 8 | (b >> 4) << 4 | a;
}
inline uint32_t Dither4444(uint32_t r, uint32_t g, uint32_t b, uint32_t d) {
  // With four bits kept, d may reach 15: a value of 100 drops to 94 and gives 5 with d 0 and 6
  // with d 15.
  return (r - (r >> 4) + d) >> 4 << 12 | (g - (g >> 4) + d) >> 4 << 8 | (b - (b >> 4) + d) >> 4 << 4 | 15;
}

}  // namespace

namespace {

// Opaque procedures: one pixel rule over red, green, blue (grey: the one
// byte three times) at output column x of row y, written as 16 or 32 bits.
inline uint32_t Argb(uint32_t r, uint32_t g, uint32_t b, int32_t, int32_t) {
  return 0xff000000u | r << 16 | g << 8 | b;
}
inline uint32_t Gray565(uint32_t v, uint32_t, uint32_t, int32_t, int32_t) {
  return (v >> 3) << 11 | (v & 0xfc) << 3 | v >> 3;
}
inline uint32_t Plain565(uint32_t r, uint32_t g, uint32_t b, int32_t, int32_t) { return gx_Rgb565(r, g, b); }
inline uint32_t Dithered565(uint32_t r, uint32_t g, uint32_t b, int32_t x, int32_t y) {
  return Dither565(r, g, b, DitherValue(gx_Dither4x4, x, y));
}
inline uint32_t Plain4444(uint32_t r, uint32_t g, uint32_t b, int32_t, int32_t) { return Pack4444(r, g, b, 15); }
inline uint32_t Dithered4444(uint32_t r, uint32_t g, uint32_t b, int32_t x, int32_t y) {
  return Dither4444(r, g, b, DitherValue(gxDither4444, x, y));
}

// srcStep counts bytes, so it covers pixel size and sampling together: every 4th RGB pixel is a
// step of 12. The answer is 0 because these pixels are written opaque.
template <uint32_t (*Pixel)(uint32_t, uint32_t, uint32_t, int32_t, int32_t), bool kGray, bool kWide>
int32_t SampleOpaque(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  for (int32_t x = 0; x < width; ++x, src += srcStep) {
    const uint32_t v = kGray ? Pixel(src[0], src[0], src[0], x, y) : Pixel(src[0], src[1], src[2], x, y);
    if (kWide)
      Store32(dst, x, v);
    else
      Store16(dst, x, v);
  }
  return 0;
}

}  // namespace

int32_t gx_SampleGrayToArgb(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Argb, true, true>(dst, src, width, srcStep, y);
}
int32_t gx_SampleRgbToArgb(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Argb, false, true>(dst, src, width, srcStep, y);
}
int32_t gx_SampleGrayTo565(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Gray565, true, false>(dst, src, width, srcStep, y);
}
int32_t gx_SampleGrayTo565Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Dithered565, true, false>(dst, src, width, srcStep, y);
}
int32_t gx_SampleRgbTo565(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Plain565, false, false>(dst, src, width, srcStep, y);
}
int32_t gx_SampleRgbTo565Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Dithered565, false, false>(dst, src, width, srcStep, y);
}
int32_t gx_SampleGrayTo4444(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Plain4444, true, false>(dst, src, width, srcStep, y);
}
int32_t gx_SampleGrayTo4444Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Dithered4444, true, false>(dst, src, width, srcStep, y);
}
int32_t gx_SampleRgbTo4444(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Plain4444, false, false>(dst, src, width, srcStep, y);
}
int32_t gx_SampleRgbTo4444Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  return SampleOpaque<Dithered4444, false, false>(dst, src, width, srcStep, y);
}

int32_t gx_SampleRgbaToPremul(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t) {
  uint32_t all = 0xff;
  for (int32_t x = 0; x < width; ++x, src += srcStep) {
    uint32_t r = src[0], g = src[1], b = src[2];
    const uint32_t a = src[3];
    // The AND stays 255 only while each alpha is 255, so a single 254 makes the answer 1. An empty
    // row answers 0.
    all &= a;
    if (a < 255) {
      r = gx_Premultiply(r, a);
      g = gx_Premultiply(g, a);
      b = gx_Premultiply(b, a);
    }
    Store32(dst, x, a << 24 | r << 16 | g << 8 | b);
  }
  return all < 255 ? 1 : 0;
}

int32_t gx_SampleRgbaTo4444(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t) {
  uint32_t all = 0xff;
  for (int32_t x = 0; x < width; ++x, src += srcStep) {
    const uint32_t a = src[3];
    all &= a;
    const uint32_t r = gx_Premultiply(src[0], a), g = gx_Premultiply(src[1], a), b = gx_Premultiply(src[2], a);
    Store16(dst, x, Pack4444(r, g, b, a >> 4));
  }
  return all < 255 ? 1 : 0;
}

int32_t gx_SampleRgbaTo4444Dither(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t y) {
  uint32_t all = 0xff;
  for (int32_t x = 0; x < width; ++x, src += srcStep) {
    const uint32_t a = src[3];
    all &= a;
    const uint32_t r = gx_Premultiply(src[0], a), g = gx_Premultiply(src[1], a), b = gx_Premultiply(src[2], a);
    // The dither is scaled by the alpha, so it never lifts a colour above
    // its alpha.
    const uint32_t d = DitherValue(gxDither4444, x, y) * (a + (a >> 7)) >> 8;
    // With table value 15 and alpha 128, d is 15 * 129 >> 8 = 7. Alpha gets a constant 15 instead
    // of the pattern, so it shows no dither: 128 gives 135 >> 4 = 8.
    const uint32_t v = (r - (r >> 4) + d) >> 4 << 12 | (g - (g >> 4) + d) >> 4 << 8 |
                       (b - (b >> 4) + d) >> 4 << 4 | (a - (a >> 4) + 15) >> 4;
    Store16(dst, x, v);
  }
  return all < 255 ? 1 : 0;
}

int32_t gx_SampleIndexCopy(void* dst, const uint8_t* src, int32_t width, int32_t srcStep, int32_t) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  if (srcStep == 1) {
    // The test keeps a negative width from turning into a huge size_t.
    if (width > 0) std::memcpy(d, src, static_cast<size_t>(width));
  } else {
    for (int32_t x = 0; x < width; ++x, src += srcStep) d[x] = *src;
  }
  return 0;
}

void gxRowSampler::Setup(int32_t width, int32_t height, int32_t sampleSize) {
  if (sampleSize > 1) {
    // A sample size larger than the image is cut to it, so a width of 3 with size 8 still gives
    // one column, at 1. A width of 100 with size 8 gives 12 columns, at 4, 12 and so on up to 92.
    const int32_t sx = std::min(sampleSize, width);
    const int32_t sy = std::min(sampleSize, height);
    // A zero-sized source has no cell to sample.
    outWidth = sx > 0 ? width / sx : 0;
    outHeight = sy > 0 ? height / sy : 0;
    startX = sx / 2;
    startY = sy / 2;
    stepX = sx;
    stepY = sy;
    proc = nullptr;
  } else {
    outWidth = width;
    outHeight = height;
    startX = 0;
    startY = 0;
    stepX = 1;
    stepY = 1;
  }
}

bool gxRowSampler::Begin(gxRasterBitmap* dst, int32_t layout, bool dither) {
  static const int32_t kBytes[5] = {1, 1, 3, 4, 4};
  // The range test protects the kBytes lookup below.
  if (!dst || layout < 0 || layout > GX_SAMPLE_RGBA) return false;
  gxSampleProc chosen = nullptr;
  const bool gray = layout == GX_SAMPLE_GRAY;
  const bool index = layout == GX_SAMPLE_INDEX;
  const bool rgba = layout == GX_SAMPLE_RGBA;
  // Index rows go only into an INDEX8 bitmap, and colours never do. Layouts other than grey, index
  // and RGBA are read as three colour bytes.
  switch (dst->Config()) {
    case GX_CONFIG_ARGB8888:
      if (gray) chosen = gx_SampleGrayToArgb;
      else if (rgba) chosen = gx_SampleRgbaToPremul;
      else if (!index) chosen = gx_SampleRgbToArgb;
      break;
    case GX_CONFIG_RGB565:
      // RGBA sources use the RGB procedures here, so their alpha is ignored and the colours are
      // not premultiplied.
      if (gray) chosen = dither ? gx_SampleGrayTo565Dither : gx_SampleGrayTo565;
      else if (!index) chosen = dither ? gx_SampleRgbTo565Dither : gx_SampleRgbTo565;
      break;
    case GX_CONFIG_ARGB4444:
      if (gray) chosen = dither ? gx_SampleGrayTo4444Dither : gx_SampleGrayTo4444;
      else if (rgba) chosen = dither ? gx_SampleRgbaTo4444Dither : gx_SampleRgbaTo4444;
      else if (!index) chosen = dither ? gx_SampleRgbTo4444Dither : gx_SampleRgbTo4444;
      break;
    case GX_CONFIG_INDEX8:
      if (index) chosen = gx_SampleIndexCopy;
      break;
    default:
      break;
  }
  // No field has changed yet, so a refused combination leaves the sampler as it was.
  if (!chosen) return false;
  srcBytesPerPixel = kBytes[layout];
  proc = chosen;
  // Only the address is kept, so the bitmap's pixels have to stay in place while rows are written.
  dstPixels = static_cast<uint8_t*>(dst->Pixels());
  dstRowBytes = static_cast<int32_t>(dst->RowBytes());
  row = 0;
  return true;
}
