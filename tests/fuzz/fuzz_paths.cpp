// Paths from outside bytes through the scan converter: moves, lines,
// curves and closes in any order (contours that go on after a close
// without a move included), at any scale up to the 16.16 range, filled
// aliased and anti-aliased under a rectangle clip and made into a region.
//
// Input: byte 0 the fill type (its low two bits), byte 1 the scale (a
// coordinate is a signed 16-bit word shifted left by 8 to 15 bits), then
// verbs: one byte (move, line, quad, cubic, close by its value modulo 5)
// followed by their points, two words each.
//
// Checks: no write falls outside the clip, no span or rectangle is empty,
// and the path's region lies inside the clip.
#include <cstdint>
#include <cstring>

#include "graphics/raster/scan/gxAntiFill.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/draw/gxFactories.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"
#include "graphics/raster/blit/gxSpriteBlitters.h"
#include "tests/fuzz/fuzz_check.h"

// The blitter base can choose sprite blitters over bitmaps, and the
// flattening of stored objects names their factories; path fills never ask
// for either, so the bitmap, shader and effect units are not built here.
void gxRasterBitmap::LockPixels() {}
void gxRasterBitmap::UnlockPixels() {}
gxSpriteBlitter* gx_ChooseSprite8888(const gxRasterBitmap&, const gxPaint&, void*) { return nullptr; }
gxSpriteBlitter* gx_ChooseSprite565(const gxRasterBitmap&, const gxPaint&, void*) { return nullptr; }
uint32_t gx_FactoryCode(gxFactory) { return 0; }
gxFactory gx_FactoryFromCode(uint32_t) { return nullptr; }

namespace {

constexpr int kClip = 96;

// Counts what the fill writes and where.
class Recorder : public gxBlitter {
 public:
  void FillSpan(int x, int y, int width) override {
    if (width <= 0) fuzz::Fail();
    Inside(x, y, width, 1);
  }
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override {
    for (int i = 0; runs[i] > 0; i += runs[i])
      if (coverage[i]) Inside(x + i, y, runs[i], 1);
  }
  void FillColumn(int x, int y, int height, uint8_t alpha) override {
    if (alpha) Inside(x, y, 1, height);
  }
  void FillRect(int x, int y, int width, int height) override {
    if (width <= 0 || height <= 0) fuzz::Fail();
    Inside(x, y, width, height);
  }
  void FillMask(const gxMask&, const gxIRect& clip) override {
    Inside(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  }

 private:
  static void Inside(int x, int y, int w, int h) {
    if (x < 0 || y < 0 || int64_t(x) + w > kClip || int64_t(y) + h > kClip) fuzz::Fail();
  }
};

class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool More() const { return p_ < end_; }
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  int32_t Coordinate(int shift) {
    const int16_t v = int16_t(uint16_t(Byte() | Byte() << 8));
    return int32_t(uint32_t(int32_t(v)) << shift);
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  Reader in(data, size);
  gxPath path;
  path.SetFillType(uint8_t(in.Byte() & 3));
  const int shift = 8 + in.Byte() % 8;
  while (in.More()) {
    const int verb = in.Byte() % 5;
    gxFixed c[6];
    const int n = verb == 0 || verb == 1 ? 2 : verb == 2 ? 4 : verb == 3 ? 6 : 0;
    for (int i = 0; i < n; ++i) c[i] = in.Coordinate(shift);
    switch (verb) {
      case 0: path.MoveTo(c[0], c[1]); break;
      case 1: path.LineTo(c[0], c[1]); break;
      case 2: path.QuadTo(c[0], c[1], c[2], c[3]); break;
      case 3: path.CubicTo(c[0], c[1], c[2], c[3], c[4], c[5]); break;
      default: path.Close(); break;
    }
  }
  gxRasterRegion clip;
  clip.SetRectLTRB(0, 0, kClip, kClip);
  Recorder aliased, anti;
  gx_RasterizePath(path, clip, &aliased);
  gx_FillAntiPath(path, clip, &anti);
  gxRasterRegion region;
  gxRasterRegion::SetPath(&region, path, clip);
  if (!region.IsEmpty()) {
    const gxIRect b = region.Bounds();
    if (b.left < 0 || b.top < 0 || b.right > kClip || b.bottom > kClip) fuzz::Fail();
  }
  return 0;
}
