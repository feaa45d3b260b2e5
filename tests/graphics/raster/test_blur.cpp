// The box blur against a brute-force box sum of the same definition (exact,
// integer and fractional radii, every style), its bounds, bands and
// failures, and the blur mask filter, in a started engine whose heap serves
// the tables and images.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace {

// Checks gx_BlurMask byte by byte against a slow reference, then against cases worked out by hand.
// MakeSource builds a repeatable random mask, BruteForce derives the pixels and bounds expected
// for it, and the first test compares the two over shapes, radii and styles. The later tests cover
// single pixels and lines, bounds without an image, refused calls, and the mask filter with its
// flattened form. The allocation budget outlives a test body that stops early, so TearDown lifts
// it before the engine's own teardown.
class Blur : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

struct Source {
  std::vector<uint8_t> bytes;
  // Points into bytes. Returning a Source by move keeps the vector's buffer and so the pointer,
  // but a copy's mask would still point at the original's bytes.
  gxMask mask;
};
Source MakeSource(int left, int top, int width, int height, int rowBytes, uint32_t seed, int density) {
  Source s;
  s.bytes.assign(size_t(rowBytes) * height, 0xee);  // padding bytes are never read
  std::mt19937 rng(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t r = rng();
      // Set pixels lie in 64..255 because of the 0x40 bit, so a set pixel cannot come out as zero.
      // One random number is drawn per pixel, which makes the picture depend on the seed, size and
      // density but not on rowBytes.
      s.bytes[size_t(y) * rowBytes + x] = (r % 100) < uint32_t(density) ? uint8_t(r >> 8) | 0x40 : 0;
    }
  s.mask = gxMask{s.bytes.data(), {left, top, left + width, top + height}, uint16_t(rowBytes), gxMask::kA8};
  return s;
}

// The blur written out the long way: every box summed pixel by pixel.
std::vector<uint8_t> BruteForce(const gxMask& src, gxFixed radius, int style, gxIRect* bounds) {
  // The radius rounded up to whole pixels: U / 2 and U both give 1, and 7 * U + 1 gives 8.
  const int pad = (radius + 0xffff) >> 16;
  // How far pad overshoots the radius, on a scale of 0 to 255. A whole radius gives 0, U / 2 gives
  // 128, and 7 * U + 1 gives 255, where the inner box takes all the weight.
  const uint32_t frac = uint32_t(((int64_t(pad << 16) - radius) * 255 + 0x8000) >> 16);
  const int w = src.bounds.right - src.bounds.left, h = src.bounds.bottom - src.bounds.top;
  const int ow = w + 2 * pad, oh = h + 2 * pad;
  auto at = [&](int x, int y) -> uint64_t {
    // Pixels outside the source count as zero, so a box may hang over an edge and the blur fades
    // out there.
    return x < 0 || y < 0 || x >= w || y >= h ? 0 : src.image[size_t(y) * src.rowBytes + x];
  };
  auto box = [&](int l, int t, int r, int b) {
    uint64_t sum = 0;
    for (int y = t; y <= b; ++y)
      for (int x = l; x <= r; ++x) sum += at(x, y);
    return sum;
  };
  const uint64_t side = 2 * pad + 1;
  std::vector<uint8_t> out(size_t(ow) * oh);
  for (int oy = 0; oy < oh; ++oy)
    for (int ox = 0; ox < ow; ++ox) {
      // Output pixel (ox, oy) lies over source pixel (ox - pad, oy - pad), so the box centred on
      // it runs from ox - 2 * pad to ox, both ends included. With pad 1, output column 0 covers
      // source columns -2 to 0.
      const uint64_t big = box(ox - 2 * pad, oy - 2 * pad, ox, oy);
      uint64_t v;
      if (frac == 0) {
        // The quotient is cut to an integer before it multiplies, and the blur must lose the same
        // fraction to match. A solid 3x3 area sums to 2295, and 2295 * 1864135 >> 24 is 254, not
        // 255.
        v = (big * ((uint64_t(1) << 24) / (side * side))) >> 24;
      } else {
        const uint64_t wgt = 255 - frac, inner = side - 2;
        const uint64_t small = box(ox - 2 * pad + 1, oy - 2 * pad + 1, ox - 1, oy - 1);
        // Exactly one of wgt and frac is 128 or more and gains 1 from its shift, so the two
        // weights add up to 256. Radius U / 2 gives 127 for the 3x3 box and 129 for the single
        // inner pixel.
        v = (big * (((wgt + (wgt >> 7)) << 16) / (side * side)) +
             small * (((frac + (frac >> 7)) << 16) / (inner * inner))) >> 24;
      }
      out[size_t(oy) * ow + ox] = uint8_t(v);
    }
  *bounds = {src.bounds.left - pad, src.bounds.top - pad, src.bounds.right + pad, src.bounds.bottom + pad};
  if (style == 0) return out;
  if (style == 3) {
    std::vector<uint8_t> inner(size_t(src.rowBytes) * h, 0);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t s = uint32_t(at(x, y)), d = out[size_t(y + pad) * ow + x + pad];
        // Adding s >> 7 turns 255 into 256, so under a solid source pixel the blur passes
        // unchanged, and under an empty one it becomes 0.
        inner[size_t(y) * src.rowBytes + x] = uint8_t(((s + (s >> 7)) * d) >> 8);
      }
    *bounds = src.bounds;
    return inner;
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t s = uint32_t(at(x, y)), inv = 255 - s;
      uint8_t& d = out[size_t(y + pad) * ow + x + pad];
      // Style 1 lays the source over the blur: s = 255 gives 255, and s = 0 leaves the blur as it
      // was. Style 2 keeps the blur outside the shape and fades it by the source's coverage
      // inside, down to 0 where s = 255.
      if (style == 1) d = uint8_t(s + (((inv + (inv >> 7)) * d) >> 8));
      if (style == 2 && s != 0) d = uint8_t(((inv + (inv >> 7)) * d) >> 8);
    }
  return out;
}

TEST_F(Blur, MatchesBruteForceForEveryRadiusAndStyle) {
  struct Shape {
    int left, top, width, height, rowBytes, density;
  } shapes[] = {{0, 0, 17, 11, 17, 60}, {-5, 7, 23, 9, 28, 30}, {3, -2, 1, 1, 4, 100}, {0, 0, 40, 3, 40, 90}};
  // These give pads of 1, 1, 2, 2, 3, 4 and 8. The wide boxes reach past the small shapes on both
  // sides at once.
  const gxFixed radii[] = {U / 2, U, U + U / 3, 2 * U, 2 * U + 3 * U / 4, 4 * U, 7 * U + 1};
  uint32_t seed = 1;
  for (const Shape& sh : shapes)
    for (gxFixed radius : radii)
      for (int style = 0; style < 4; ++style) {
        Source s = MakeSource(sh.left, sh.top, sh.width, sh.height, sh.rowBytes, seed++, sh.density);
        gxIRect wantBounds;
        const std::vector<uint8_t> want = BruteForce(s.mask, radius, style, &wantBounds);
        gxMask out = {};
        ASSERT_TRUE(gx_BlurMask(&out, s.mask, radius, style)) << radius << " " << style;
        gxMaskImageHolder hold(out.image);
        EXPECT_EQ(out.bounds, wantBounds);
        EXPECT_EQ(out.format, gxMask::kA8);
        const int ow = out.bounds.right - out.bounds.left, oh = out.bounds.bottom - out.bounds.top;
        // Style 3 keeps the source's stride, while the other styles pack their rows. The
        // comparison below stops at ow, so padding bytes are not judged.
        EXPECT_EQ(out.rowBytes, style == 3 ? sh.rowBytes : ow);
        const int wantRow = style == 3 ? sh.rowBytes : ow;
        int differing = 0;
        for (int y = 0; y < oh; ++y)
          for (int x = 0; x < ow; ++x) differing += out.image[size_t(y) * out.rowBytes + x] != want[size_t(y) * wantRow + x];
        EXPECT_EQ(differing, 0) << "radius " << radius / 65536.0 << " style " << style << " shape " << sh.width;
      }
}

TEST_F(Blur, BoxesBandsAndBounds) {
  // One full pixel: radius 1.0 spreads it evenly over a 3x3 box; 0.5 mixes
  // that box with the pixel itself about half and half.
  uint8_t one = 255;
  const gxMask dot = {&one, {10, 10, 11, 11}, 1, gxMask::kA8};
  gxMask out = {};
  ASSERT_TRUE(gx_BlurMask(&out, dot, U, 0));
  EXPECT_EQ(out.bounds, (gxIRect{9, 9, 12, 12}));
  for (int i = 0; i < 9; ++i) EXPECT_EQ(out.image[i], 28) << i;  // 255 / 9
  gx_FreeMaskImage(out.image);
  ASSERT_TRUE(gx_BlurMask(&out, dot, U / 2, 0));
  EXPECT_EQ(out.bounds, (gxIRect{9, 9, 12, 12}));
  // The 3x3 box contributes about half of 255 / 9 and the pixel itself the other half. The integer
  // weights 127 and 129 give 142 here and 14 in the corner, hence the tolerance of 2.
  EXPECT_NEAR(out.image[4], 255 * (0.5 + 0.5 / 9), 2);
  EXPECT_NEAR(out.image[0], 255 * 0.5 / 9, 2);
  gx_FreeMaskImage(out.image);

  // A one-pixel-high line blurs into a band 2 * pad + 1 high.
  std::vector<uint8_t> line(30, 255);
  const gxMask row = {line.data(), {0, 5, 30, 6}, 30, gxMask::kA8};
  // The pads are 1, 3 and 3, so the bands are 3, 7 and 7 rows high. Even the outermost rows must
  // be non-zero, since their larger box still touches the line.
  for (gxFixed radius : {U, 2 * U + U / 2, 3 * U}) {
    ASSERT_TRUE(gx_BlurMask(&out, row, radius, 0));
    const int pad = (radius + 0xffff) >> 16;
    const int h = out.bounds.bottom - out.bounds.top;
    EXPECT_EQ(h, 2 * pad + 1);
    for (int y = 0; y < h; ++y) EXPECT_GT(out.image[size_t(y) * out.rowBytes + 15], 0) << radius << " " << y;
    gx_FreeMaskImage(out.image);
  }

  // Bounds only (no image): style 3 keeps the source's bounds.
  const gxMask shape = {nullptr, {4, 5, 20, 9}, 0, gxMask::kA8};
  for (int style = 0; style < 4; ++style) {
    gxMask b = {};
    ASSERT_TRUE(gx_BlurMask(&b, shape, 2 * U + 1, style));
    EXPECT_EQ(b.image, nullptr);
    // The radius 2 * U + 1 is just over two pixels and rounds up to a pad of 3, which moves 4, 5,
    // 20, 9 to 1, 2, 23, 12.
    EXPECT_EQ(b.bounds, style == 3 ? shape.bounds : (gxIRect{1, 2, 23, 12})) << style;
  }
}

TEST_F(Blur, RefusalsLeaveNoImage) {
  uint8_t pixels[16] = {255};
  const gxMask a8 = {pixels, {0, 0, 4, 4}, 4, gxMask::kA8};
  const gxMask bits = {pixels, {0, 0, 4, 4}, 1, gxMask::kBW};
  const gxMask narrow = {pixels, {0, 0, 4, 4}, 3, gxMask::kA8};  // rows shorter than the bounds
  struct Case {
    const gxMask* src;
    gxFixed radius;
    int style;
    int budget;  // heap requests that succeed (-1: all)
  } cases[] = {
      {&bits, U, 0, -1},  // not one byte per pixel
      {&narrow, U, 0, -1},
      {&a8, 0, 0, -1},    {&a8, -U, 0, -1}, {&a8, U, 4, -1},
      {&a8, U, 0, 0},     // no summed-area table
      {&a8, U, 1, 1},     // no image
      {&a8, U, 3, 2},     // no image of the source's size
  };
  for (const Case& c : cases) {
    // The image starts as a non-null pointer, so finding null afterwards proves that the call
    // cleared it.
    gxMask out = {reinterpret_cast<uint8_t*>(&out), {}, 0, 0};
    gx_SetAllocationBudget(c.budget);
    EXPECT_FALSE(gx_BlurMask(&out, *c.src, c.radius, c.style)) << c.radius << " " << c.style << " " << c.budget;
    gx_SetAllocationBudget(-1);
    if (c.budget >= 0) {
      EXPECT_EQ(out.image, nullptr);
    }
  }
}

TEST_F(Blur, MaskFilterMapsItsRadius) {
  uint8_t one = 255;
  const gxMask dot = {&one, {0, 0, 1, 1}, 1, gxMask::kA8};
  struct Case {
    gxFixed radius;
    gxFixed scale;
    // The scaled radius rounded up: 1.25 times 2 is 2.5 and gives 3, and 3 times 0.5 is 1.5 and
    // gives 2.
    int margin;
  } cases[] = {{U, U, 1}, {U, 2 * U, 2}, {U + U / 4, 2 * U, 3}, {3 * U, U / 2, 2},
               // A scale of 300 would make a 6000 px margin: cut to 256.
               {10 * U, 300 * U, 256}};
  for (const Case& c : cases) {
    gxBlurMaskFilter f(c.radius, 0);
    EXPECT_EQ(f.GetFormat(), gxMask::kA8);
    gxMatrix m;
    m.SetScale(c.scale, c.scale);
    gxMask out = {};
    gxMaskMargin margin = {0, 0};
    ASSERT_TRUE(f.ProcessMask(&out, dot, m, &margin));
    EXPECT_EQ(margin.x, c.margin);
    EXPECT_EQ(margin.y, c.margin);
    EXPECT_EQ(out.bounds, (gxIRect{-c.margin, -c.margin, 1 + c.margin, 1 + c.margin}));
    gx_FreeMaskImage(out.image);
  }
  gxBlurMaskFilter f(3 * U, 2);
  gxFlattenWriter w;
  ASSERT_TRUE(w.WriteStoredObject(&f));
  // The writer is asked for its size first, because CopyTo fills a buffer that the caller has
  // already made large enough.
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  gxFlattenReader r(bytes.data(), bytes.size());
  gxStorableObject* o = r.ReadStoredObject();
  ASSERT_NE(o, nullptr);
  auto* back = dynamic_cast<gxBlurMaskFilter*>(o);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->Radius(), 3 * U);
  EXPECT_EQ(back->Style(), 2);
  o->Unref();
}

}  // namespace
