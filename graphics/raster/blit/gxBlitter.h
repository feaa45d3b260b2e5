// The blitter contract: scan conversion, hairlines, masks and the drawing
// core hand horizontal runs, coverage runs, columns, rectangles and masks to
// a gxBlitter, one subclass per target format and paint, chosen per drawing
// call and built in the caller's in-place storage. Also the mask record, the
// blitter that writes nothing, the sprite blitter base, and the row procs
// and dither matrix that blitters and samplers share. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxMatrix;
class gxPaint;
class gxRasterBitmap;

// A mask handed to FillMask: format 0 one bit per pixel (most significant
// bit first, padding bits clear); 1 one coverage byte per pixel; 2 three
// planes of bytes (coverage, multiply, add), each rowBytes x height long.
struct gxMask {
  enum Format : uint8_t { kBW = 0, kA8 = 1, kLit = 2 };

  uint8_t* image;
  gxIRect bounds;
  uint16_t rowBytes;
  uint8_t format;

  // The byte holding pixel (x, y) (format 0: the byte of its bit).
  const uint8_t* GetAddr(int32_t x, int32_t y) const {
    const int32_t column = format == kBW ? (x - bounds.left) >> 3 : x - bounds.left;
    return image + ptrdiff_t(y - bounds.top) * rowBytes + column;
  }
  int32_t Height() const { return bounds.bottom - bounds.top; }
  // The bytes of one plane (format 2 has three of them).
  size_t PlaneBytes() const { return size_t(rowBytes) * size_t(Height() > 0 ? Height() : 0); }
};

class gxBlitter {
 public:
  gxBlitter() = default;
  gxBlitter(const gxBlitter&) = delete;
  gxBlitter& operator=(const gxBlitter&) = delete;
  virtual ~gxBlitter() = default;  // 0

  // 1: width pixels of row y from column x at full coverage.
  virtual void FillSpan(int x, int y, int width);
  // 2: coverage runs from (x, y): runs[i] pixels take coverage[i] (0 none,
  // 255 full), the next run starts at offset i + runs[i] of both arrays;
  // the list ends at a length of 0 (a first length of 0 writes nothing).
  virtual void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs);
  // 3: height pixels of column x from row y, each with coverage alpha.
  virtual void FillColumn(int x, int y, int height, uint8_t alpha);
  // 4: one FillSpan per row by default.
  virtual void FillRect(int x, int y, int width, int height);
  // 5: the part of the mask inside clip (which lies inside the mask's
  // bounds and inside the target).
  virtual void FillMask(const gxMask& mask, const gxIRect& clip);
  // 6: when every fully covered pixel gets one value: that value through
  // `value` and the target; null otherwise.
  virtual const gxRasterBitmap* GetSolidTarget(uint32_t* value);

  // The blitter for a target and paint, built in `storage` or on the heap
  // (the blitter selection unit defines it). The paint comes back as it was.
  static gxBlitter* Choose(const gxRasterBitmap& target, const gxMatrix& matrix, gxPaint& paint, void* storage,
                           size_t storageBytes);
};

// The blitter that writes nothing (targets without pixels or of a format
// nothing draws into, and shaders that cannot be set up).
class gxNullBlitter : public gxBlitter {
 public:
  void FillSpan(int, int, int) override {}
  void FillCoverageRuns(int, int, const uint8_t*, const int16_t*) override {}
  void FillColumn(int, int, int, uint8_t) override {}
  void FillRect(int, int, int, int) override {}
  void FillMask(const gxMask&, const gxIRect&) override {}
  const gxRasterBitmap* GetSolidTarget(uint32_t*) override { return nullptr; }
};

// The caller's in-place storage for one blitter: 72 pointer-sized words
// (288 bytes with 4-byte pointers). Every blitter class that is built in it
// checks its size against this with a static_assert beside its definition.
constexpr size_t GX_BLITTER_STORAGE_BYTES = 72 * sizeof(void*);
struct gxBlitterStorage {
  alignas(std::max_align_t) unsigned char bytes[GX_BLITTER_STORAGE_BYTES];
};
template <class T>
constexpr bool gx_FitsBlitterStorage() {
  return sizeof(T) <= GX_BLITTER_STORAGE_BYTES && alignof(T) <= alignof(std::max_align_t);
}

// Turns the set bits of a format-0 mask row into FillSpan calls; `bits` is
// the first byte, `x` the pixel of its bit 7, `bytes` the bytes to read;
// leftMask and rightMask trim the first and last byte.
void gx_FillMaskBits(gxBlitter* blitter, const uint8_t* bits, int bytes, int x, int y, uint8_t leftMask,
                     uint8_t rightMask);

// Writes shaded premultiplied ARGB8888 pixels into a 16-bit row (RGB565, or
// ARGB4444 for gx_Row4444Procs): count pixels with coverage 0-255 (ignored
// by the full-coverage procs); x and y, the device position of the first
// pixel, are read by the dithered procs only.
typedef void (*gxRow565Proc)(uint16_t* dst, const uint32_t* src, int count, uint8_t coverage, int x, int y);
// Opaque, opaque with coverage, blend, blend with coverage, then the same
// four dithered.
extern const gxRow565Proc gx_Row565Procs[8];

// The 4x4 ordered dither: the value of (x, y) is nibble (x & 3) of word
// (y & 3).
extern const uint16_t gx_Dither4x4[4];
inline unsigned gx_DitherValue(int x, int y) { return (gx_Dither4x4[y & 3] >> ((x & 3) << 2)) & 0xf; }

// The colour premultiplied with rounding (alpha 255 unchanged).
uint32_t gx_PremultiplyColor(uint32_t color);

// Base of the blitters that copy a source bitmap unscaled at an integer
// offset (the per-format members supply FillRect). The source's pixels stay
// locked from construction to destruction.
class gxSpriteBlitter : public gxBlitter {
 public:
  explicit gxSpriteBlitter(const gxRasterBitmap& source);
  ~gxSpriteBlitter() override;

  void FillSpan(int, int, int) override {}
  void FillCoverageRuns(int, int, const uint8_t*, const int16_t*) override {}
  // 7: records the target, the offset of the source and the paint.
  virtual void Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint);

 protected:
  const gxRasterBitmap* m_target = nullptr;
  gxRasterBitmap* m_source;
  int m_left = 0;
  int m_top = 0;
  const gxPaint* m_paint = nullptr;
};

// The sprite blitter for (target, source) built in `storage` with Setup
// done; null when the target's format and the paint have none (RGB565 and
// ARGB8888 targets only; gxSpriteBlitters.h).
gxSpriteBlitter* gx_ChooseSpriteBlitter(const gxRasterBitmap& target, const gxPaint& paint,
                                        const gxRasterBitmap& source, int left, int top, void* storage);
