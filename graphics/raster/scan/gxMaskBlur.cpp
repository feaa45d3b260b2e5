// Mask images, the box blur and the blur mask filter. UI thread.
#include "graphics/raster/scan/gxMaskBlur.h"

#include <cstring>
#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"

uint8_t* gx_AllocMaskImage(size_t size) {
  // A size this close to the top would wrap in the rounding below and yield a tiny block.
  // Otherwise 5 becomes 8.
  if (size > SIZE_MAX - 3) return nullptr;
  return static_cast<uint8_t*>(gx_Alloc((size + 3) & ~size_t(3)));
}

void gx_FreeMaskImage(uint8_t* image) { gx_Free(image); }

namespace {

// 255 x width x height must fit the table's 32-bit sums.
constexpr uint64_t kMaxSumPixels = 0xffffffffu / 255;

inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The box sums of one output row through the summed-area table, which has a
// leading row and column of zeros: S[y][x] is the sum of the source rows
// 0..y-1 and columns 0..x-1. Box edges were cut to the source beforehand
// (`left` and `right` per output column, `top` and `bottom` for the row), so
// an empty box sums to 0.
struct BoxRows {
  const uint32_t* top;
  const uint32_t* bottom;
  // Takes the four table corners of the box. The differences may wrap on the way, but unsigned
  // arithmetic brings back the exact sum, which kMaxSumPixels keeps within 32 bits.
  inline uint32_t Sum(int32_t left, int32_t right) const {
    return bottom[right] - top[right] - bottom[left] + top[left];
  }
};

}  // namespace

bool gx_BlurMask(gxMask* dst, const gxMask& src, gxFixed radius, int style) {
  if (!dst || src.format != gxMask::kA8 || radius <= 0 || style < 0 || style > 3) return false;
  if (radius > gx_MaxBlurRadius) radius = gx_MaxBlurRadius;
  // The radius is rounded up to whole pixels, and frac is the share out of 255 that the next
  // smaller box gets. Radius 1.5 gives pad 2 and frac (0x8000 * 255 + 0x8000) >> 16 = 128, leaving
  // 127 for the bigger box.
  const int32_t pad = int32_t((int64_t(radius) + 0xffff) >> 16);
  const uint32_t frac = uint32_t((((int64_t(pad) << 16) - radius) * 255 + 0x8000) >> 16);
  const int32_t width = src.bounds.right - src.bounds.left;
  const int32_t height = src.bounds.bottom - src.bounds.top;
  if (width <= 0 || height <= 0) return false;
  const int64_t outWidth = int64_t(width) + 2 * pad, outHeight = int64_t(height) + 2 * pad;
  // The output width must fit the 16-bit rowBytes of the mask, and the pixel count the 32-bit sums
  // of the table.
  if (outWidth > 0xffff || outHeight > 0x7fffffff || uint64_t(width) * uint64_t(height) > kMaxSumPixels) return false;

  // A source image whose rows are narrower than its bounds would be read
  // past its end.
  if (src.image && src.rowBytes < width) return false;

  // Cleared before the first allocation, so that a refusal by the heap leaves the caller no
  // pointer to free.
  dst->image = nullptr;
  dst->format = gxMask::kA8;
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

  // The summed-area table, then per output column the cut edges of the two
  // boxes (columns ox - 2 pad .. ox, and one pixel less on each side).
  const size_t stride = size_t(width) + 1;
  const size_t tableBytes = stride * (size_t(height) + 1) * sizeof(uint32_t);
  const size_t edgeBytes = 4 * size_t(outWidth) * sizeof(int32_t);
  // One block holds the table and the four edge arrays behind it. Both have 4-byte elements, so
  // the arrays stay aligned, and a single gx_Free releases everything.
  uint32_t* sat = static_cast<uint32_t*>(gx_Alloc(tableBytes + edgeBytes));
  if (!sat) return false;
  for (size_t x = 0; x < stride; ++x) sat[x] = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = src.image + size_t(y) * src.rowBytes;
    const uint32_t* above = sat + size_t(y) * stride;
    uint32_t* out = sat + size_t(y + 1) * stride;
    uint32_t rowSum = 0;
    out[0] = 0;
    for (int32_t x = 0; x < width; ++x) {
      rowSum += row[x];
      // The sum of this row so far plus the table entry above gives the sum of the whole rectangle
      // up to this pixel.
      out[x + 1] = rowSum + above[x + 1];
    }
  }
  int32_t* bigLeft = reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(sat) + tableBytes);
  int32_t* bigRight = bigLeft + outWidth;
  int32_t* smallLeft = bigRight + outWidth;
  int32_t* smallRight = smallLeft + outWidth;
  for (int32_t ox = 0; ox < outWidth; ++ox) {
    // Output column ox lies over source column ox - pad, so its box runs from ox - 2 pad up to,
    // not including, ox + 1. With pad 2 and width 10, column 0 gets 0..1 and column 13 gets 9..10.
    // The lower limit on the right edge keeps it from falling left of the left edge.
    bigLeft[ox] = Clamp(ox - 2 * pad, 0, width);
    bigRight[ox] = Clamp(ox + 1, bigLeft[ox], width);
    smallLeft[ox] = Clamp(ox - 2 * pad + 1, 0, width);
    smallRight[ox] = Clamp(ox, smallLeft[ox], width);
  }
  // The same cut for the rows: shrink 0 gives the big box, shrink 1 the box that is one pixel less
  // on each side.
  auto rows = [&](int32_t oy, int32_t shrink) {
    const int32_t t = Clamp(oy - 2 * pad + shrink, 0, height);
    const int32_t b = Clamp(oy + 1 - shrink, t, height);
    return BoxRows{sat + size_t(t) * stride, sat + size_t(b) * stride};
  };

  uint8_t* blurred = gx_AllocMaskImage(size_t(outWidth) * size_t(outHeight));
  if (!blurred) {
    gx_Free(sat);
    return false;
  }
  const uint32_t side = 2 * uint32_t(pad) + 1;
  if (frac == 0) {
    // Rounding the reciprocal down keeps the result within a byte. With pad 1 the side is 3 and
    // the scale 1864135, so nine pixels of 255 give 254.
    const uint64_t scale = (uint64_t(1) << 24) / (uint64_t(side) * side);
    for (int32_t oy = 0; oy < outHeight; ++oy) {
      uint8_t* out = blurred + size_t(oy) * outWidth;
      const BoxRows big = rows(oy, 0);
      for (int32_t ox = 0; ox < outWidth; ++ox)
        out[ox] = uint8_t((big.Sum(bigLeft[ox], bigRight[ox]) * scale) >> 24);
    }
  } else {
    const uint32_t w = 255 - frac;
    const uint32_t inner = side - 2;
    // As w and frac add up to 255, exactly one of them is 128 or more and gains 1, so the two
    // weights total 256 and the shift by 24 undoes both scales. Radius 1.5 gives 127 / 25 and 129
    // / 9, each times 65536.
    const uint64_t bigScale = (uint64_t(w + (w >> 7)) << 16) / (uint64_t(side) * side);
    const uint64_t smallScale = (uint64_t(frac + (frac >> 7)) << 16) / (uint64_t(inner) * inner);
    for (int32_t oy = 0; oy < outHeight; ++oy) {
      uint8_t* out = blurred + size_t(oy) * outWidth;
      const BoxRows big = rows(oy, 0), small = rows(oy, 1);
      for (int32_t ox = 0; ox < outWidth; ++ox)
        out[ox] = uint8_t((big.Sum(bigLeft[ox], bigRight[ox]) * bigScale +
                           small.Sum(smallLeft[ox], smallRight[ox]) * smallScale) >> 24);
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
      // Skips pad rows and pad columns, because the blurred image starts that far above and left
      // of the source.
      const uint8_t* d = blurred + size_t(y + pad) * outWidth + pad;
      uint8_t* out = image + size_t(y) * src.rowBytes;
      // The blur is scaled by the source coverage, with 255 counting as 256 so that a fully
      // covered pixel keeps its blur value.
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
        // The solid style adds the blur only to the part the source leaves open: s 128 and d 200
        // give 128 + ((127 * 200) >> 8) = 227. The outer style keeps just that open part, so a
        // source of 255 gives 0, and pixels with no source keep their blur untouched.
        const uint32_t inv = 255u - s[x];
        if (style == GX_BLUR_SOLID)
          d[x] = uint8_t(s[x] + (((inv + (inv >> 7)) * d[x]) >> 8));
        else if (s[x] != 0)
          d[x] = uint8_t(((inv + (inv >> 7)) * d[x]) >> 8);
      }
    }
  }
  dst->image = blurred;
  dst->bounds = gxIRect{src.bounds.left - pad, src.bounds.top - pad, src.bounds.right + pad, src.bounds.bottom + pad};
  dst->rowBytes = uint16_t(outWidth);
  return true;
}

// ------------------------------------------------------------ the filter

bool gxBlurMaskFilter::ProcessMask(gxMask* dst, const gxMask& src, const gxMatrix& matrix, gxMaskMargin* margin) {
  gxFixed radius = matrix.MapRadius(m_radius);
  // The cut is repeated here because the margin below must come from the radius the blur really
  // used; m then equals its pad.
  if (radius > gx_MaxBlurRadius) radius = gx_MaxBlurRadius;
  if (!gx_BlurMask(dst, src, radius, m_style)) return false;
  if (margin) {
    const int32_t m = int32_t((int64_t(radius) + 0xffff) >> 16);
    *margin = gxMaskMargin{m, m};
  }
  return true;
}

bool gxBlurMaskFilter::Flatten(gxFlattenWriter& writer) const {
  return writer.Write32(uint32_t(m_radius)) && writer.Write32(uint32_t(m_style));
}

// Reads radius and style in the order Flatten writes them. The style is not checked here:
// gx_BlurMask refuses a value outside 0-3, and ProcessMask then returns false. A failed read or a
// full heap gives null.
gxStorableObject* gxBlurMaskFilter::Create(gxFlattenReader& reader) {
  const gxFixed radius = reader.ReadS32();
  const int32_t style = reader.ReadS32();
  if (reader.Failed()) return nullptr;
  return new (std::nothrow) gxBlurMaskFilter(radius, style);
}
