// Building and sharing the mip levels of a raster bitmap.
#include "graphics/raster/shade/gxMipLevels.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"

namespace {

// The average of four pixels, channel by channel with rounding, for each
// configuration that has levels. Channels are taken apart by masks: two
// 8-bit channels of an ARGB8888 pair sum to at most 10 bits each, so the
// 0x00ff00ff halves never carry into each other.
struct Average8888 {
  using Pixel = uint32_t;
  // The four pixels are summed in two halves, red/blue and alpha/green, so two channels are
  // averaged per addition. Each 16-bit lane holds at most 4 * 255 + 2 = 1022.
  static Pixel Of(Pixel a, Pixel b, Pixel c, Pixel d) {
    // 0x20002 adds 2 to both lanes, which makes the later shift by 2 round to nearest: 255, 255,
    // 255 and 254 give 1019 + 2 = 1021, and 1021 >> 2 = 255.
    const uint32_t rb = (a & 0xff00ff) + (b & 0xff00ff) + (c & 0xff00ff) + (d & 0xff00ff) + 0x20002;
    const uint32_t ag = ((a >> 8) & 0xff00ff) + ((b >> 8) & 0xff00ff) + ((c >> 8) & 0xff00ff) + ((d >> 8) & 0xff00ff) +
                        0x20002;
    // The shift moves the upper lane's two low bits into the gap above the lower lane; the mask
    // clears them before the halves are joined.
    return ((rb >> 2) & 0xff00ff) | (((ag >> 2) & 0xff00ff) << 8);
  }
};

struct Average565 {
  using Pixel = uint16_t;
  static Pixel Of(Pixel a, Pixel b, Pixel c, Pixel d) {
    // Works on one field moved down to bit 0, so the sum has room above it. The rounded mean can't
    // outgrow its field: four values of 31 give (124 + 2) >> 2 = 31.
    auto ch = [&](int shift, uint32_t mask) {
      return (((uint32_t(a) >> shift & mask) + (uint32_t(b) >> shift & mask) + (uint32_t(c) >> shift & mask) +
               (uint32_t(d) >> shift & mask) + 2) >> 2) << shift;
    };
    return Pixel(ch(11, 0x1f) | ch(5, 0x3f) | ch(0, 0x1f));
  }
};

struct Average4444 {
  using Pixel = uint16_t;
  static Pixel Of(Pixel a, Pixel b, Pixel c, Pixel d) {
    uint32_t out = 0;
    // One nibble per pass, same rounding as above: four values of 15 give 62 >> 2 = 15, so nothing
    // spills into the next nibble.
    for (int shift = 0; shift < 16; shift += 4)
      out |= (((uint32_t(a) >> shift & 15) + (uint32_t(b) >> shift & 15) + (uint32_t(c) >> shift & 15) +
               (uint32_t(d) >> shift & 15) + 2) >> 2) << shift;
    return Pixel(out);
  }
};

struct AverageA8 {
  using Pixel = uint8_t;
  static Pixel Of(Pixel a, Pixel b, Pixel c, Pixel d) { return Pixel((uint32_t(a) + b + c + d + 2) >> 2); }
};

// One level from the one above it (w x h): each pixel averages a 2x2 block;
// an odd last column or row averages with itself.
template <typename A>
void Downsample(const uint8_t* src, uint32_t srcRowBytes, uint32_t w, uint32_t h, uint8_t* dst,
                uint32_t dstRowBytes, uint32_t dw, uint32_t dh) {
  using Pixel = typename A::Pixel;
  for (uint32_t y = 0; y < dh; ++y) {
    const auto* r0 = reinterpret_cast<const Pixel*>(src + size_t(2 * y) * srcRowBytes);
    // Repeats the upper row when there is no lower one, which keeps a source of height 1 from
    // being read past its end.
    const auto* r1 = reinterpret_cast<const Pixel*>(src + size_t(2 * y + 1 < h ? 2 * y + 1 : 2 * y) * srcRowBytes);
    auto* out = reinterpret_cast<Pixel*>(dst + size_t(y) * dstRowBytes);
    for (uint32_t x = 0; x < dw; ++x) {
      // With dw = w >> 1 this fallback takes effect at w = 1, where both samples are column 0. At
      // w = 5 the two output pixels read columns 0 to 3.
      const uint32_t x0 = 2 * x, x1 = x0 + 1 < w ? x0 + 1 : x0;
      out[x] = A::Of(r0[x0], r0[x1], r1[x0], r1[x1]);
    }
  }
}

typedef void (*DownsampleProc)(const uint8_t*, uint32_t, uint32_t, uint32_t, uint8_t*, uint32_t, uint32_t, uint32_t);

// A null result means the configuration has no levels; gx_BuildMipTable then returns null before
// it allocates.
DownsampleProc ProcOf(gxBitmapConfig config) {
  switch (config) {
    case GX_CONFIG_ARGB8888:
      return &Downsample<Average8888>;
    case GX_CONFIG_RGB565:
      return &Downsample<Average565>;
    case GX_CONFIG_ARGB4444:
      return &Downsample<Average4444>;
    case GX_CONFIG_A8:
      return &Downsample<AverageA8>;
    default:
      return nullptr;
  }
}

constexpr size_t Align8(size_t n) { return (n + 7) & ~size_t(7); }

}  // namespace

int gx_MipLevelForScale(gxFixed scaleX, gxFixed scaleY) {
  // Negating in unsigned arithmetic keeps the most negative value defined: it becomes 0x80000000.
  auto magnitude = [](gxFixed v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); };
  uint32_t s = magnitude(scaleX);
  if (magnitude(scaleY) > s) s = magnitude(scaleY);
  if (s < 0x20000) return 0;
  // The highest set bit less 16 is the integer part of log2 in 16.16. A scale of 5.0 is 0x50000
  // with 13 leading zeros, so the level is 2; 2.0 has 14 and gives 1.
  return 15 - std::countl_zero(s);
}

gxMipTable* gx_BuildMipTable(const gxRasterBitmap& bitmap, int maxLevel) {
  const DownsampleProc proc = ProcOf(bitmap.Config());
  if (!proc || !bitmap.Pixels() || maxLevel < 1) return nullptr;
  const uint32_t bpp = bitmap.BytesPerPixel();
  // The levels down to maxLevel or to a side of 1 pixel.
  int levels = 0;
  size_t pixelBytes = 0;
  // Must halve exactly as the filling loop below does, since this pass fixes the size of the
  // block. For a 10 x 3 ARGB8888 bitmap the levels are 5 x 1, 2 x 1 and 1 x 1, taking 24 + 8 + 8 =
  // 40 bytes after padding.
  for (uint32_t w = bitmap.Width(), h = bitmap.Height(); levels < maxLevel && (w > 1 || h > 1); ++levels) {
    w = w > 1 ? w >> 1 : 1;
    h = h > 1 ? h >> 1 : 1;
    pixelBytes += Align8(size_t(w) * bpp * h);
  }
  // A bitmap of 1 x 1 has nothing smaller, so it gets no table.
  if (levels == 0) return nullptr;
  const size_t head = Align8(sizeof(gxMipTable) + sizeof(gxMipLevel) * size_t(levels));
  auto* table = static_cast<gxMipTable*>(gx_Alloc(head + pixelBytes));
  if (!table) return nullptr;
  table->refCount = 1;
  // Level 0 is counted although it has no record, so valid arguments to Level() run from 1 to
  // levels.
  table->levelCount = levels + 1;
  uint8_t* next = reinterpret_cast<uint8_t*>(table) + head;
  const uint8_t* src = static_cast<const uint8_t*>(bitmap.Pixels());
  uint32_t srcRowBytes = bitmap.RowBytes(), w = bitmap.Width(), h = bitmap.Height();
  for (int i = 0; i < levels; ++i) {
    const uint32_t dw = w > 1 ? w >> 1 : 1, dh = h > 1 ? h >> 1 : 1, rowBytes = dw * bpp;
    proc(src, srcRowBytes, w, h, next, rowBytes, dw, dh);
    // Rows are packed without padding, and the size word joins both sides: 5 x 1 becomes 0x10005.
    table->Level(i + 1) = gxMipLevel{next, rowBytes, dw | dh << 16};
    // The next level is averaged from the one just written, so levels must be built in order.
    src = next;
    srcRowBytes = rowBytes;
    w = dw;
    h = dh;
    next += Align8(size_t(rowBytes) * dh);
  }
  return table;
}

void gx_RefMipTable(gxMipTable* table) {
  if (table) ++table->refCount;
}

void gx_UnrefMipTable(gxMipTable* table) {
  // The pixels lie in the same block as the table, so this one free releases both, and level
  // pointers taken from the table die with it.
  if (table && --table->refCount == 0) gx_Free(table);
}
