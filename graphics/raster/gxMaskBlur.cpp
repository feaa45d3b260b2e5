// Mask images, the box blur and the blur mask filter. UI thread.
#include "graphics/raster/gxMaskBlur.h"

#include <cstring>
#include <new>

#include "graphics/raster/gxFlatten.h"
#include "graphics/raster/gxMatrix.h"
#include "graphics/raster/gxMemory.h"

uint8_t* gx_AllocMaskImage(size_t size) {
  // Sizes are rounded up to a multiple of four, 10 to 12 for example; the test keeps the addition
  // from wrapping.
  if (size > SIZE_MAX - 3) return nullptr;
  return static_cast<uint8_t*>(gx_Alloc((size + 3) & ~size_t(3)));
}

void gx_FreeMaskImage(uint8_t* image) { gx_Free(image); }

namespace {

// 255 x width x height must fit the table's 32-bit sums.
constexpr uint64_t kMaxSumPixels = 0xffffffffu / 255;

// Sum of the source bytes in columns [l, r] and rows [t, b] (cut to the
// source) from the summed-area table.
inline uint32_t BoxSum(const uint32_t* sat, int32_t width, int32_t height, int32_t l, int32_t t, int32_t r,
                       int32_t b) {
  if (l < 0) l = 0;
  if (t < 0) t = 0;
  if (r >= width) r = width - 1;
  if (b >= height) b = height - 1;
  // A box wholly outside the source sums to 0, so the surroundings count as transparent.
  if (l > r || t > b) return 0;
  const uint32_t* bottom = sat + size_t(b) * width;
  // Takes everything up to the box's lower right corner, removes the part to the left and the part
  // above, and adds back the corner removed twice. The terms for column or row -1 are skipped, as
  // they would be zero.
  uint32_t sum = bottom[r];
  if (l > 0) sum -= bottom[l - 1];
  if (t > 0) {
    const uint32_t* above = sat + size_t(t - 1) * width;
    sum -= above[r];
    if (l > 0) sum += above[l - 1];
  }
  return sum;
}

}  // namespace

bool gx_BlurMask(gxMask* dst, const gxMask& src, gxFixed radius, int style) {
  if (!dst || src.format != gxMask::kA8 || radius <= 0 || style < 0 || style > 3) return false;
  const int32_t pad = int32_t((int64_t(radius) + 0xffff) >> 16);
  // The padding is the radius rounded up, and frac is the amount added, out of 255. A radius of
  // 2.25 gives pad 3 and frac 191.
  const uint32_t frac = uint32_t((((int64_t(pad) << 16) - radius) * 255 + 0x8000) >> 16);
  const int32_t width = src.bounds.right - src.bounds.left;
  const int32_t height = src.bounds.bottom - src.bounds.top;
  if (width <= 0 || height <= 0) return false;
  const int64_t outWidth = int64_t(width) + 2 * pad, outHeight = int64_t(height) + 2 * pad;
  // The row size must fit the 16-bit rowBytes, and the pixel limit keeps the 32-bit sums from
  // overflowing.
  if (outWidth > 0xffff || outHeight > 0x7fffffff || uint64_t(width) * uint64_t(height) > kMaxSumPixels) return false;

  dst->image = nullptr;
  dst->format = gxMask::kA8;
  // Without source pixels only the bounds and row size are worked out, and the null image counts
  // as success.
  if (!src.image) {
    if (style == GX_BLUR_INNER) {
      dst->bounds = src.bounds;
      dst->rowBytes = uint16_t(width);
    } else {
      dst->bounds = gxIRect{src.bounds.left - pad, src.bounds.top - pad, src.bounds.right + pad,
                            src.bounds.bottom + pad};
      dst->rowBytes = uint16_t(outWidth);
    }
    return true;
  }

  // The summed-area table: S[y][x] = the sum of rows 0..y, columns 0..x.
  uint32_t* sat = static_cast<uint32_t*>(gx_Alloc(size_t(width) * size_t(height) * sizeof(uint32_t)));
  if (!sat) return false;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = src.image + size_t(y) * src.rowBytes;
    uint32_t* out = sat + size_t(y) * width;
    const uint32_t* above = y > 0 ? out - width : nullptr;
    uint32_t rowSum = 0;
    for (int32_t x = 0; x < width; ++x) {
      // Adding the entry above to the running row sum builds the table in one pass.
      rowSum += row[x];
      out[x] = rowSum + (above ? above[x] : 0);
    }
  }

  uint8_t* blurred = gx_AllocMaskImage(size_t(outWidth) * size_t(outHeight));
  if (!blurred) {
    gx_Free(sat);
    return false;
  }
  const uint32_t side = 2 * uint32_t(pad) + 1;
  if (frac == 0) {
    // The reciprocal of the box area in 24-bit fixed point, so each pixel costs a multiplication
    // instead of a division. It is truncated, which keeps a result within a byte.
    const uint64_t scale = (uint64_t(1) << 24) / (uint64_t(side) * side);
    for (int32_t oy = 0; oy < outHeight; ++oy) {
      uint8_t* out = blurred + size_t(oy) * outWidth;
      // Output column ox lies over source column ox - pad, so its box runs from ox - 2 * pad to
      // ox. The rows work the same way.
      for (int32_t ox = 0; ox < outWidth; ++ox)
        out[ox] = uint8_t((BoxSum(sat, width, height, ox - 2 * pad, oy - 2 * pad, ox, oy) * scale) >> 24);
    }
  } else {
    // A fractional radius blends two boxes, one of radius pad and one of pad - 1. With frac 191
    // the weights are 64 and 192 after stretching, 256 in all. A positive radius makes pad at
    // least 1, so inner is never zero.
    const uint32_t w = 255 - frac;
    const uint32_t inner = side - 2;
    const uint64_t bigScale = (uint64_t(w + (w >> 7)) << 16) / (uint64_t(side) * side);
    const uint64_t smallScale = (uint64_t(frac + (frac >> 7)) << 16) / (uint64_t(inner) * inner);
    for (int32_t oy = 0; oy < outHeight; ++oy) {
      uint8_t* out = blurred + size_t(oy) * outWidth;
      for (int32_t ox = 0; ox < outWidth; ++ox) {
        const uint64_t big = BoxSum(sat, width, height, ox - 2 * pad, oy - 2 * pad, ox, oy);
        // The same centre as the big box, drawn in by one pixel on each side.
        const uint64_t small = BoxSum(sat, width, height, ox - 2 * pad + 1, oy - 2 * pad + 1, ox - 1, oy - 1);
        out[ox] = uint8_t((big * bigScale + small * smallScale) >> 24);
      }
    }
  }
  gx_Free(sat);

  if (style == GX_BLUR_INNER) {
    uint8_t* image = gx_AllocMaskImage(size_t(src.rowBytes) * size_t(height));
    if (!image) {
      gx_FreeMaskImage(blurred);
      return false;
    }
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = src.image + size_t(y) * src.rowBytes;
      // Skips the padding to reach the blurred pixel over the source pixel.
      const uint8_t* d = blurred + size_t(y + pad) * outWidth + pad;
      uint8_t* out = image + size_t(y) * src.rowBytes;
      // The source value is stretched to 0..256, so full coverage keeps the blurred value
      // unchanged.
      for (int32_t x = 0; x < width; ++x) out[x] = uint8_t(((s[x] + (s[x] >> 7)) * d[x]) >> 8);
    }
    gx_FreeMaskImage(blurred);
    dst->image = image;
    dst->bounds = src.bounds;
    dst->rowBytes = src.rowBytes;
    return true;
  }
  if (style != GX_BLUR_NORMAL) {
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* s = src.image + size_t(y) * src.rowBytes;
      uint8_t* d = blurred + size_t(y + pad) * outWidth + pad;
      for (int32_t x = 0; x < width; ++x) {
        // Solid lays the source over the blur: 255 stays 255, and 0 shows the blur alone. The
        // other style keeps the blur only where the source leaves room, so full coverage becomes
        // 0.
        const uint32_t inv = 255u - s[x];
        if (style == GX_BLUR_SOLID)
          d[x] = uint8_t(s[x] + (((inv + (inv >> 7)) * d[x]) >> 8));
        else if (s[x] != 0)
          d[x] = uint8_t(((inv + (inv >> 7)) * d[x]) >> 8);
      }
    }
  }
  // The image passes to the caller, who releases it with gx_FreeMaskImage.
  dst->image = blurred;
  dst->bounds = gxIRect{src.bounds.left - pad, src.bounds.top - pad, src.bounds.right + pad, src.bounds.bottom + pad};
  dst->rowBytes = uint16_t(outWidth);
  return true;
}

// ------------------------------------------------------------ the filter

bool gxBlurMaskFilter::ProcessMask(gxMask* dst, const gxMask& src, const gxMatrix& matrix, gxMaskMargin* margin) {
  const gxFixed radius = matrix.MapRadius(m_radius);
  if (!gx_BlurMask(dst, src, radius, m_style)) return false;
  if (margin) {
    // Rounded up exactly as gx_BlurMask rounds its padding, so the two must change together.
    const int32_t m = int32_t((int64_t(radius) + 0xffff) >> 16);
    *margin = gxMaskMargin{m, m};
  }
  return true;
}

bool gxBlurMaskFilter::Flatten(gxFlattenWriter& writer) const {
  // Create reads the radius and the style back in this order.
  return writer.Write32(uint32_t(m_radius)) && writer.Write32(uint32_t(m_style));
}

gxStorableObject* gxBlurMaskFilter::Create(gxFlattenReader& reader) {
  const gxFixed radius = reader.ReadS32();
  const int32_t style = reader.ReadS32();
  // One test after both reads covers either failing. The style's range is checked later, by
  // gx_BlurMask.
  if (reader.Failed()) return nullptr;
  return new (std::nothrow) gxBlurMaskFilter(radius, style);
}
