// The blitters: the contract's defaults, the known values of every target
// format, the dither checkerboard, solid colours against pixman's OVER
// through an a8 mask, random runs and masks between guard bytes, and the
// shader blitters (brackets, buffers the heap refuses).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/blit/gxBlitter4444.h"
#include "graphics/raster/blit/gxBlitter565.h"
#include "graphics/raster/blit/gxBlitter8888.h"
#include "graphics/raster/blit/gxBlitterA8.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "tests/graphics/raster/test_blit_support.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using blit::GuardedBitmap;
using blit::ProbeShader;

// Drives the blitters over small guarded bitmaps and compares the pixels with literal values, with
// a second route to the same result, or with pixman. Where the class depends on the target format,
// a test builds the blitter in raw storage, calls its fill operations and destroys it by hand
// before reading the result. Coverage lists share one form: runs[i] is the length of the run
// starting at i, coverage[i] is its coverage, and a length of 0 ends the list. The allocation
// budget outlives a test, so the fixture resets it after each one. Random input uses fixed seeds
// and is repeatable.
class GxBlit : public engine::EngineTest {
 protected:
  // Lifts the allocation limit before the base class tears down, so a test that left early while
  // the budget was 0 cannot starve the base teardown or the next test of memory.
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

// ----------------------------------------------------------- contract

// Records what reaches slots 1, 2 and 4.
class Recorder : public gxBlitter {
 public:
  // Logs a span as "Sx,y,width " with a trailing space, so a whole sequence of calls can be
  // compared as one string, order included.
  void FillSpan(int x, int y, int width) override { log += "S" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + " "; }
  void FillCoverageRuns(int x, int y, const uint8_t* coverage, const int16_t* runs) override {
    log += "C" + std::to_string(x) + "," + std::to_string(y) + ":";
    // Both arrays are indexed by the first pixel of a run, so the walk jumps by the run length:
    // runs {2, 0, 3, 0, 0, 0} are read at 0 and 2 and end at 5. The entries in between are never
    // looked at.
    for (int i = 0; runs[i] > 0; i += runs[i]) log += std::to_string(runs[i]) + "x" + std::to_string(coverage[i]) + ";";
    log += " ";
    ++coverageCalls;
  }
  // Counts the call and still forwards it to the base class, so the log shows how the default
  // rectangle breaks down into FillSpan calls.
  void FillRect(int x, int y, int width, int height) override {
    ++rects;
    gxBlitter::FillRect(x, y, width, height);
  }
  std::string log;
  int coverageCalls = 0, rects = 0;
};

TEST_F(GxBlit, DefaultColumnRectAndMask) {
  {
    Recorder r;
    // Full coverage makes the default column a rectangle of width 1: one FillRect, which then
    // issues one span of width 1 for each of the two rows.
    r.FillColumn(3, 4, 2, 255);
    EXPECT_EQ(r.rects, 1);
    EXPECT_EQ(r.log, "S3,4,1 S3,5,1 ");
  }
  {
    Recorder r;
    // Any coverage below 255 cannot go through spans, which carry no coverage. The default sends
    // one run of length 1 per row instead and leaves FillRect alone.
    r.FillColumn(3, 4, 3, 254);
    EXPECT_EQ(r.rects, 0);
    EXPECT_EQ(r.log, "C3,4:1x254; C3,5:1x254; C3,6:1x254; ");
  }
  // Format 1: one run of 1 per pixel, the list on the stack up to 63
  // pixels; wider clips need the heap (refused here: nothing is written).
  for (int width : {1, 63, 64, 200}) {
    // 63 is the last width served from the stack and 64 the first that needs the heap, so this
    // pair pins the boundary from both sides.
    for (bool heap : {true, false}) {
      std::vector<uint8_t> image(size_t(width) * 2);
      // The bytes vary along the image, so a row read from the wrong offset shows up in the log.
      // The second row starts with image[width], for example 63 * 7 + 1 = 442, which is 186 as a
      // byte.
      for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 7 + 1);
      // The bounds start at (10, 20) rather than at the origin, which separates target coordinates
      // from offsets into the image: pixel (10, 20) must read image[0].
      gxMask mask{image.data(), {10, 20, 10 + width, 22}, uint16_t(width), gxMask::kA8};
      Recorder r;
      gx_SetAllocationBudget(heap ? -1 : 0);
      r.FillMask(mask, mask.bounds);
      // Lifted again before the checks, because the log searches below build strings and need the
      // heap themselves.
      gx_SetAllocationBudget(-1);
      // A refused list drops the whole mask instead of drawing part of it, so not even the first
      // row may arrive.
      if (!heap && width > 63) {
        EXPECT_EQ(r.coverageCalls, 0) << width;
        continue;
      }
      // The default sends one coverage call per mask row, and the mask is two rows high. The check
      // is an ASSERT since the log lookups after it make no sense without both calls.
      ASSERT_EQ(r.coverageCalls, 2) << width;
      EXPECT_EQ(r.log.find("C10,20:1x1;"), 0u) << width;
      EXPECT_NE(r.log.find("C10,21:1x" + std::to_string(image[size_t(width)]) + ";"), std::string::npos) << width;
    }
  }
  // Format 0 clipped inside one byte writes only the bits inside the clip.
  struct Bits {
    int left, right;
    const char* log;
  } bits[] = {
      {2, 6, "S3,0,3 "},                // bits 2..5 of 0b1101'1101
      {0, 8, "S0,0,2 S3,0,3 S7,0,1 "},  // the whole byte
      {6, 13, "S7,0,2 S10,0,3 "},       // a run across two bytes is one span
      {8, 9, "S8,0,1 "},
  };
  // The leftmost pixel is the highest bit. 0xdd is 1101'1101 and 0xbf is 1011'1111, so pixels 7
  // and 8 are both set and join across the byte boundary, while pixel 9 is clear and ends that
  // run.
  uint8_t row[2] = {0xdd, 0xbf};
  for (const Bits& b : bits) {
    gxMask mask{row, {0, 0, 16, 1}, 2, gxMask::kBW};
    Recorder r;
    // The clip is passed separately from the mask bounds, which stay 0..16 throughout; only the
    // clip decides which bits may come out.
    r.FillMask(mask, {b.left, 0, b.right, 1});
    EXPECT_EQ(r.log, b.log) << b.left << ".." << b.right;
  }
  // A first run length of 0 writes nothing, and the null blitter never does.
  GuardedBitmap bm(GX_CONFIG_ARGB8888, 4, 1);
  gxPaint paint;
  gxColorBlitter8888 c(bm.bitmap, paint);
  const uint8_t cov[2] = {255, 255};
  // The 1 after the leading 0 is bait: a walk that failed to stop at the terminator would find a
  // run there.
  const int16_t none[2] = {0, 1};
  c.FillCoverageRuns(0, 0, cov, none);
  gxNullBlitter null;
  const int16_t runs[2] = {4, 0};
  null.FillSpan(0, 0, 4);
  null.FillCoverageRuns(0, 0, cov, runs);
  null.FillRect(0, 0, 4, 1);
  null.FillColumn(0, 0, 1, 255);
  gxMask m{row, {0, 0, 4, 1}, 1, gxMask::kBW};
  null.FillMask(m, m.bounds);
  // A marker value that shows whether GetSolidTarget touches its output when it returns null.
  uint32_t v = 7;
  EXPECT_EQ(null.GetSolidTarget(&v), nullptr);
  EXPECT_EQ(v, 7u);
  // Only the colour blitter was given this bitmap, so zero pixels here show that the leading 0
  // stopped its run walk.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(bm.At<uint32_t>(x, 0), 0u);
  EXPECT_TRUE(bm.Intact());
}

// -------------------------------------------------------- known values

gxPaint Paint(uint32_t color, bool dither = false) {
  gxPaint p;
  p.color = color;
  if (dither) p.SetFlags(GX_PAINT_DITHER);
  return p;
}

TEST_F(GxBlit, KnownValues) {
  // A single run of one pixel and its terminator, shared by the cases that need one blended pixel.
  const int16_t run1[2] = {1, 0};
  struct Case {
    const char* name;
    uint32_t got, expected;
  };
  // Results are gathered first and compared in one loop at the end, so a wrong value in one format
  // does not hide the others, and the name tells which one failed.
  std::vector<Case> cases;
  {  // black 8888 at coverage 128 over opaque white
    GuardedBitmap bm(GX_CONFIG_ARGB8888, 2, 1);
    bm.At<uint32_t>(0, 0) = 0xffffffff;
    gxBlackBlitter8888 b(bm.bitmap, Paint(0xff000000));
    const uint8_t c = 128;
    b.FillCoverageRuns(0, 0, &c, run1);
    // Black adds nothing but alpha. White keeps 255 * 128 >> 8 = 127 (0x7f) in each channel, and
    // alpha becomes 127 + 128 = 255.
    cases.push_back({"black coverage 128", bm.At<uint32_t>(0, 0), 0xff7f7f7f});
  }
  {  // alpha 100: FillSpan scales the target by S(155) = 156, FillColumn by 155;
     // alpha 128: both by 127 (S(127) and 255 - 128)
    for (uint32_t alpha : {100u, 128u}) {
      GuardedBitmap bm(GX_CONFIG_ARGB8888, 2, 1);
      // At alpha 100 white keeps 255 * 156 >> 8 = 155 in the span and 255 * 155 >> 8 = 154 in the
      // column. The colour adds alpha 100 and red 255 * 100 >> 8 = 99, which gives 0xfffe9b9b and
      // 0xfefd9a9a. At alpha 128 both keep 126 and add 128, hence 0xfefe7e7e twice.
      bm.At<uint32_t>(0, 0) = bm.At<uint32_t>(1, 0) = 0xffffffff;
      gxColorBlitter8888 b(bm.bitmap, Paint((alpha << 24) | 0xff0000));
      b.FillSpan(0, 0, 1);
      b.FillColumn(1, 0, 1, 255);
      const bool a100 = alpha == 100;
      cases.push_back({a100 ? "span alpha 100" : "span alpha 128", bm.At<uint32_t>(0, 0), a100 ? 0xfffe9b9b : 0xfefe7e7e});
      cases.push_back({a100 ? "column alpha 100" : "column alpha 128", bm.At<uint32_t>(1, 0), a100 ? 0xfefd9a9a : 0xfefe7e7e});
    }
  }
  {  // opaque colour at coverage 254: Mul(colour, 254) + Mul(d, 2)
    GuardedBitmap bm(GX_CONFIG_ARGB8888, 2, 1);
    bm.At<uint32_t>(0, 0) = 0xff0000ff;
    gxOpaqueColorBlitter8888 b(bm.bitmap, Paint(0xffff0000));
    const uint8_t c = 254;
    b.FillCoverageRuns(0, 0, &c, run1);
    // Each product drops its fraction: 255 * 254 >> 8 = 253 and 255 * 2 >> 8 = 1. The sum's alpha
    // is therefore 254, not 255, although both inputs were opaque.
    cases.push_back({"coverage 254", bm.At<uint32_t>(0, 0), 0xfdfd0000 + 0x01000001});
  }
  {  // 565 with dither: 0x8410 and 0x7BEF in turn
    GuardedBitmap bm(GX_CONFIG_RGB565, 6, 2);
    gxColorBlitter565 b(bm.bitmap, Paint(0xff808080, true));
    // 0x80 is 16 in five bits and 32 in six, which packs to 0x8410. The alternate colour 0x7bef is
    // 15, 31, 15: one step lower in every channel.
    cases.push_back({"raw 0xff808080", b.RawColor(), 0x8410});
    cases.push_back({"dither 0xff808080", b.DitherColor(), 0x7bef});
    b.FillSpan(0, 0, 4);
    // This span starts at x = 1 on row 1, where x + y is even, so it must open with the raw
    // colour. A pattern tied to y alone, or restarted at x = 0 for each row, would give other
    // pixels.
    b.FillSpan(1, 1, 4);
    const uint32_t row0[4] = {0x8410, 0x7bef, 0x8410, 0x7bef};
    for (int i = 0; i < 4; ++i) cases.push_back({"checkerboard row 0", bm.At<uint16_t>(i, 0), row0[i]});
    cases.push_back({"checkerboard (1, 1)", bm.At<uint16_t>(1, 1), 0x8410});
    cases.push_back({"checkerboard (2, 1)", bm.At<uint16_t>(2, 1), 0x7bef});
    GuardedBitmap white(GX_CONFIG_RGB565, 2, 1);
    gxColorBlitter565 w(white.bitmap, Paint(0xffffffff, true));
    // White has no room to vary, so its alternate colour also stays at the full 31, 63, 31 and a
    // dithered white area is flat.
    cases.push_back({"white dither", w.DitherColor(), 0xffff});
    uint32_t v = 0;
    // A solid target promises one value for every pixel. A dithering blitter alternates between
    // two, so it has to decline.
    cases.push_back({"no solid target while dithering", w.GetSolidTarget(&v) == nullptr, 1});
  }
  {  // the dithered row proc on 0xFF0C0C0C at (0, 0) and (1, 0)
    // 12 is 1 * 8 + 4, halfway between the 5-bit steps 1 and 2, so red and blue land on 1 or 2
    // depending on the position. In six bits it is exactly 12 / 4 = 3, and green is 3 in both
    // pixels.
    const uint32_t src[2] = {0xff0c0c0c, 0xff0c0c0c};
    uint16_t dst[2] = {0, 0};
    // The arguments are target, source, count, coverage and the x and y of the first pixel; the
    // position is what selects the dither value.
    gx_Row565Procs[4](dst, src, 2, 255, 0, 0);
    cases.push_back({"dither (0, 0)", dst[0], (1u << 11) | (3u << 5) | 1u});
    cases.push_back({"dither (1, 0)", dst[1], (2u << 11) | (3u << 5) | 2u});
    cases.push_back({"dither matrix (3, 2)", gx_DitherValue(3, 2), 4});
    cases.push_back({"dither matrix (1, 3)", gx_DitherValue(1, 3), 3});
  }
  {  // A8 alpha 128 over 100
    GuardedBitmap bm(GX_CONFIG_A8, 1, 1);
    bm.At<uint8_t>(0, 0) = 100;
    gxColorBlitterA8 b(bm.bitmap, Paint(0x80000000));
    b.FillSpan(0, 0, 1);
    // The target keeps 100 * 127 >> 8 = 49, and 128 + 49 = 177.
    cases.push_back({"a8 177", bm.At<uint8_t>(0, 0), 177});
  }
  // The alpha is kept as it is, and red becomes 128, equal to alpha, the largest value a
  // premultiplied channel may have. An opaque colour has to pass through unchanged, as the next
  // case checks.
  cases.push_back({"premultiply 0x80FF0000", gx_PremultiplyColor(0x80ff0000), 0x80800000});
  cases.push_back({"premultiply opaque", gx_PremultiplyColor(0xff123456), 0xff123456});
  {  // A1 spans
    // Bits run from the highest down, so pixels 3 to 12 are 0x1f in the first byte and 0xf8 in the
    // second. The alphas 128 and 127 pin the threshold: a 1-bit target is either set or left
    // alone, and half coverage is where it starts to be set.
    struct A1 {
      uint32_t alpha;
      int x, n;
      uint8_t b0, b1, b2;
    } a1[] = {{255, 3, 10, 0x1f, 0xf8, 0}, {255, 4, 4, 0x0f, 0, 0}, {128, 0, 24, 0xff, 0xff, 0xff},
              {127, 0, 24, 0, 0, 0},       {200, 7, 2, 0x01, 0x80, 0}, {255, 8, 8, 0, 0xff, 0}};
    for (const A1& c : a1) {
      GuardedBitmap bm(GX_CONFIG_A1, 24, 1);
      gxBlitterA1 b(bm.bitmap, Paint(c.alpha << 24));
      b.FillSpan(c.x, 0, c.n);
      const uint8_t cov = 255;
      const int16_t runs[2] = {24, 0};
      b.FillCoverageRuns(0, 0, &cov, runs);  // writes nothing
      // The three bytes of the row are packed with the leftmost on top, so one comparison covers
      // all 24 pixels, those outside the span included.
      const uint32_t got = uint32_t(bm.Row(0)[0]) << 16 | uint32_t(bm.Row(0)[1]) << 8 | bm.Row(0)[2];
      cases.push_back({"a1", got, uint32_t(c.b0) << 16 | uint32_t(c.b1) << 8 | c.b2});
      cases.push_back({"a1 guard", bm.Intact(), 1});
    }
  }
  {  // 4444 alpha 0x80 without dither: nibble 8, scale 9
    GuardedBitmap bm(GX_CONFIG_ARGB4444, 5, 1);
    gxColorBlitter4444 b(bm.bitmap, Paint(0x80ffffff));
    cases.push_back({"4444 scale", b.Scale(), 9});
    cases.push_back({"4444 alpha nibble", b.Color() & 0xfu, 8});
    // Shares the bitmap with the blitter above, which is only asked for its colour and scale and
    // never draws, so the pixels read below come from this one alone.
    gxColorBlitter4444 opaque(bm.bitmap, Paint(0xff112233, true));
    opaque.FillSpan(0, 0, 5);  // odd length: exactly 5 pixels, the last the pair's first
    cases.push_back({"4444 span first", bm.At<uint16_t>(0, 0), opaque.Color()});
    cases.push_back({"4444 span second", bm.At<uint16_t>(1, 0), opaque.DitherColor()});
    cases.push_back({"4444 span last", bm.At<uint16_t>(4, 0), opaque.Color()});
    cases.push_back({"4444 guard", bm.Intact(), 1});
  }
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

// A colour of alpha 0 writes nothing through any operation, and a
// translucent colour has no solid target.
TEST_F(GxBlit, ClearColourWritesNothing) {
  const int W = 20, H = 4;
  for (gxBitmapConfig config : {GX_CONFIG_ARGB8888, GX_CONFIG_RGB565, GX_CONFIG_A8, GX_CONFIG_ARGB4444}) {
    // The two colours split the work: alpha 0 goes through all operations, while alpha 0x7f is
    // only asked for its solid target and then destroyed.
    for (uint32_t colour : {0x00ff8040u, 0x7fff8040u}) {
      SCOPED_TRACE(testing::Message() << int(config) << " " << std::hex << colour);
      GuardedBitmap bm(config, W, H);
      // The fill stops 32 bytes short of the row stride, which leaves the rest of each row as
      // GuardedBitmap set it up. A varied pattern makes a stray write of a constant visible.
      for (int y = 0; y < H; ++y)
        for (size_t i = 0; i < bm.bitmap.RowBytes() - 32; ++i) bm.Row(y)[i] = uint8_t(i * 13 + y);
      std::vector<uint8_t> before(bm.Row(0), bm.Row(0) + (bm.bitmap.RowBytes() - 32));
      gxBlitterStorage storage;
      const gxPaint paint = Paint(colour);
      // The blitter is built in place in the storage, so nothing is freed later, but the
      // destructor has to be called by hand on every path, including the early continue.
      gxBlitter* b = config == GX_CONFIG_ARGB8888 ? static_cast<gxBlitter*>(new (storage.bytes) gxColorBlitter8888(bm.bitmap, paint))
                     : config == GX_CONFIG_RGB565 ? static_cast<gxBlitter*>(new (storage.bytes) gxColorBlitter565(bm.bitmap, paint))
                     : config == GX_CONFIG_A8     ? static_cast<gxBlitter*>(new (storage.bytes) gxColorBlitterA8(bm.bitmap, paint))
                                                  : gx_CreateBlitter4444(bm.bitmap, paint, storage.bytes);
      uint32_t v = 0;
      EXPECT_EQ(b->GetSolidTarget(&v), nullptr);
      if (colour >> 24) {
        b->~gxBlitter();
        continue;
      }
      // The second run starts at index 5, so its coverage 128 sits in cov[5], and 5 + 15 = 20
      // fills the row. The zero-filled tail supplies the terminator at index 20.
      const uint8_t cov[W + 1] = {255, 0, 0, 0, 0, 128};
      const int16_t runs[W + 1] = {5, 0, 0, 0, 0, 15};
      std::vector<uint8_t> image(size_t(W), 0xff);
      b->FillSpan(0, 0, W);
      b->FillCoverageRuns(0, 0, cov, runs);
      b->FillColumn(3, 0, 1, 255);
      b->FillColumn(4, 0, 1, 90);
      b->FillRect(0, 0, W, 1);
      gxMask a8{image.data(), {0, 0, W, 1}, uint16_t(W), gxMask::kA8};
      // The same 0xff bytes serve as a 1-bit image: 20 pixels take (20 + 7) / 8 = 3 bytes per row,
      // well within the 20 available.
      gxMask bw{image.data(), {0, 0, W, 1}, uint16_t((W + 7) / 8), gxMask::kBW};
      b->FillMask(a8, a8.bounds);
      b->FillMask(bw, {0, 0, 16, 1});
      b->~gxBlitter();
      EXPECT_EQ(memcmp(before.data(), bm.Row(0), before.size()), 0);
    }
  }
}

// Format-0 masks through the bit walker: exactly the set bits inside the
// clip, whatever the clip's edges; the image ends with the last byte that
// holds a pixel of the clip (the sanitizer build sees any read past it).
TEST_F(GxBlit, MaskBitWalker) {
  const int W = 24;
  const uint8_t bits[3] = {0xb5, 0x6e, 0xd3};
  // The clips cover the edge cases of a bit walker: whole bytes, a start or an end inside a byte,
  // both edges inside the same byte (2..6), and one pixel on each side of a byte boundary (7..9).
  const gxIRect clips[] = {{0, 0, 24, 1}, {3, 0, 16, 1}, {0, 0, 8, 1}, {2, 0, 6, 1}, {9, 0, 24, 1}, {8, 0, 16, 1}, {7, 0, 9, 1}};
  for (const gxIRect& clip : clips) {
    SCOPED_TRACE(testing::Message() << clip.left << ".." << clip.right);
    // Only the bytes the clip reaches are copied. A clip ending at 6 gets (5 >> 3) + 1 = 1 byte,
    // although the mask still declares 3 bytes per row.
    std::vector<uint8_t> image(bits, bits + ((clip.right - 1) >> 3) + 1);
    gxMask mask{image.data(), {0, 0, W, 1}, 3, gxMask::kBW};
    for (gxBitmapConfig config : {GX_CONFIG_ARGB8888, GX_CONFIG_RGB565, GX_CONFIG_A8, GX_CONFIG_ARGB4444}) {
      GuardedBitmap bm(config, W, 1);
      gxBlitterStorage storage;
      // Opaque white has non-zero bits in every one of these formats, so over a zeroed bitmap a
      // written pixel can be told from an untouched one.
      const gxPaint paint = Paint(0xffffffff);
      gxBlitter* b = config == GX_CONFIG_ARGB8888 ? static_cast<gxBlitter*>(new (storage.bytes) gxOpaqueColorBlitter8888(bm.bitmap, paint))
                     : config == GX_CONFIG_RGB565 ? static_cast<gxBlitter*>(new (storage.bytes) gxColorBlitter565(bm.bitmap, paint))
                     : config == GX_CONFIG_A8     ? static_cast<gxBlitter*>(new (storage.bytes) gxColorBlitterA8(bm.bitmap, paint))
                                                  : gx_CreateBlitter4444(bm.bitmap, paint, storage.bytes);
      b->FillMask(mask, clip);
      b->~gxBlitter();
      const size_t bpp = config == GX_CONFIG_ARGB8888 ? 4 : config == GX_CONFIG_A8 ? 1 : 2;
      for (int x = 0; x < W; ++x) {
        // The expected result is worked out directly from the bit table: inside the clip, and the
        // bit for x set, counting from the top bit of byte x / 8.
        const bool set = x >= clip.left && x < clip.right && (bits[x >> 3] & (0x80 >> (x & 7)));
        bool written = false;
        // A pixel counts as written if any of its bytes is non-zero, which keeps the check
        // independent of the channel layout.
        for (size_t i = 0; i < bpp; ++i) written |= bm.Row(0)[size_t(x) * bpp + i] != 0;
        EXPECT_EQ(written, set) << "config " << int(config) << " x " << x;
      }
      EXPECT_TRUE(bm.Intact());
    }
  }
}

// The A8 shader blitter writes an 8-bit mask as coverage runs of one
// pixel with the mask byte as coverage.
TEST_F(GxBlit, ShaderA8MaskIsCoverage) {
  const int W = 10;
  ProbeShader* shader = new ProbeShader(0x90000000, 0, 0x30000000, 3);
  gxPaint paint;
  // The paint takes its own reference, so the test still owns the one from new and gives it back
  // with Unref at the end.
  paint.SetShader(shader);
  const uint8_t image[W] = {0, 1, 64, 127, 128, 200, 254, 255, 9, 90};
  gxMask mask{const_cast<uint8_t*>(image), {0, 0, W, 1}, W, gxMask::kA8};
  GuardedBitmap a(GX_CONFIG_A8, W, 1), b(GX_CONFIG_A8, W, 1);
  // Both targets start from the same ramp, so any difference at the end comes from the drawing. 25
  // * 9 = 225 still fits in a byte.
  for (int x = 0; x < W; ++x) a.At<uint8_t>(x, 0) = b.At<uint8_t>(x, 0) = uint8_t(25 * x);
  gxShaderBlitterA8 ba(a.bitmap, paint), bb(b.bitmap, paint);
  // The clip starts one pixel into the mask, so the first coverage used must be image[1], the same
  // byte the reference call below starts with.
  ba.FillMask(mask, {1, 0, W, 1});
  int16_t ones[W + 1];
  for (int i = 0; i < W; ++i) ones[i] = 1;
  // The list covers columns 1 to 9, which is nine runs, so the terminator goes at index 9.
  ones[W - 1] = 0;
  bb.FillCoverageRuns(1, 0, image + 1, ones);
  for (int x = 0; x < W; ++x) EXPECT_EQ(a.At<uint8_t>(x, 0), b.At<uint8_t>(x, 0)) << x;
  // Column 7 has mask byte 255 and must have changed. Without this check two blitters that drew
  // nothing would also agree.
  EXPECT_NE(a.At<uint8_t>(7, 0), 25 * 7);
  shader->Unref();
}

// A coverage run of odd length keeps the 565 checkerboard aligned; a
// translucent colour is never dithered.
TEST_F(GxBlit, DitherStaysAligned) {
  GuardedBitmap bm(GX_CONFIG_RGB565, 12, 2);
  gxColorBlitter565 b(bm.bitmap, Paint(0xff808080, true));
  // Three uncovered pixels come first, so the covered run starts at the odd column 3. A
  // checkerboard counted from the start of the run instead of from x + y would come out inverted.
  const uint8_t cov[12] = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0};
  const int16_t runs[12] = {3, 0, 0, 4, 0, 0, 0, 0};
  for (int y = 0; y < 2; ++y) {
    b.FillCoverageRuns(0, y, cov, runs);
    for (int x = 3; x < 7; ++x)
      EXPECT_EQ(bm.At<uint16_t>(x, y), ((x + y) & 1) ? b.DitherColor() : b.RawColor()) << x << "," << y;
  }
  // A column has to alternate downwards as well: 9 + 0 is odd and takes the alternate colour, 9 +
  // 1 is even and takes the raw one.
  b.FillColumn(9, 0, 2, 255);
  EXPECT_EQ(bm.At<uint16_t>(9, 0), b.DitherColor());
  EXPECT_EQ(bm.At<uint16_t>(9, 1), b.RawColor());
  uint32_t v = 0;
  EXPECT_EQ(b.GetSolidTarget(&v), nullptr);

  GuardedBitmap t(GX_CONFIG_RGB565, 4, 1);
  gxColorBlitter565 translucent(t.bitmap, Paint(0x80808080, true));
  translucent.FillSpan(0, 0, 4);
  // Equal neighbours over a uniform target show that the dither flag has no effect once the colour
  // is translucent.
  EXPECT_EQ(t.At<uint16_t>(0, 0), t.At<uint16_t>(1, 0));
  EXPECT_EQ(t.At<uint16_t>(1, 0), t.At<uint16_t>(2, 0));
  gxColorBlitter565 plain(t.bitmap, Paint(0xff808080));
  // Without dithering an opaque colour is one constant pixel, so the blitter hands out its target
  // and the packed value. Callers can then fill pixels directly without going through the blitter.
  EXPECT_EQ(plain.GetSolidTarget(&v), &t.bitmap);
  EXPECT_EQ(v, 0x8410u);
}

// --------------------------------------------------- against pixman OVER

#ifdef CORVANE_HAVE_PIXMAN
enum Op { kSpan, kRuns, kColumn, kMask };

// Builds the blitter for a solid colour as the chooser would.
gxBlitter* Solid(gxBitmapConfig config, const gxRasterBitmap& target, const gxPaint& paint, void* storage) {
  const uint32_t c = paint.color;
  switch (config) {
    case GX_CONFIG_ARGB8888:
      // Black has to be tested before the general opaque case, because 0xff000000 also has alpha
      // 255.
      if (c == 0xff000000) return new (storage) gxBlackBlitter8888(target, paint);
      if (c >> 24 == 255) return new (storage) gxOpaqueColorBlitter8888(target, paint);
      return new (storage) gxColorBlitter8888(target, paint);
    case GX_CONFIG_RGB565:
      if (c == 0xff000000) return new (storage) gxBlackBlitter565(target, paint);
      // The 565 colour blitter takes opaque and translucent colours alike, so only black is
      // singled out here.
      return new (storage) gxColorBlitter565(target, paint);
    default:
      return new (storage) gxColorBlitterA8(target, paint);
  }
}

// Every format, colour and operation starts from two identical random pictures. The blitter draws
// on one while the test records the coverage each pixel should receive, then pixman composites the
// colour on the other through that coverage in a single call. Spans, runs, columns and masks are
// thus all judged by the same reference.
TEST_F(GxBlit, SolidColoursMatchPixmanOver) {
  const int W = 40, H = 6;
  const gxBitmapConfig configs[] = {GX_CONFIG_ARGB8888, GX_CONFIG_RGB565, GX_CONFIG_A8};
  const uint32_t colours[] = {0xff3080c0, 0x80ff8040, 0xff000000, 0x20106080};
  std::mt19937 rng(11);
  for (gxBitmapConfig config : configs) {
    const int bpp = config == GX_CONFIG_ARGB8888 ? 4 : config == GX_CONFIG_RGB565 ? 2 : 1;
    const pixman_format_code_t format =
        config == GX_CONFIG_ARGB8888 ? PIXMAN_a8r8g8b8 : config == GX_CONFIG_RGB565 ? PIXMAN_r5g6b5 : PIXMAN_a8;
    for (uint32_t colour : colours) {
      for (Op op : {kSpan, kRuns, kColumn, kMask}) {
        SCOPED_TRACE(testing::Message() << "config " << int(config) << " colour " << std::hex << colour << " op "
                                        << int(op));
        GuardedBitmap ours(config, W, H);
        // pixman addresses rows in 32-bit units, so the stride is rounded up to a multiple of 4
        // bytes. The blitter's bitmap has a stride of its own, which is why rows are copied and
        // compared separately.
        const int stride = (W * bpp + 3) & ~3;
        std::vector<uint8_t> theirs(size_t(stride) * H);
        for (int y = 0; y < H; ++y) {
          for (int x = 0; x < W * bpp; x += bpp) {
            uint32_t px = rng();
            // An 8888 target must be premultiplied, with no channel above alpha, so the random
            // channels are scaled down: red 200 at alpha 128 becomes 200 * 128 / 255 = 100. In 565
            // and A8 every bit pattern is valid.
            if (bpp == 4) {
              const uint32_t a = px >> 24;
              px = (a << 24) | ((px >> 16 & 0xff) * a / 255) << 16 | ((px >> 8 & 0xff) * a / 255) << 8 |
                   ((px & 0xff) * a / 255);
            }
            memcpy(ours.Row(y) + x, &px, size_t(bpp));
            memcpy(&theirs[size_t(stride) * y + x], &px, size_t(bpp));
          }
        }
        // The coverage of the operation, pixel by pixel.
        std::vector<uint8_t> cov(size_t(W) * H, 0);
        gxBlitterStorage storage;
        const gxPaint paint = Paint(colour);
        gxBlitter* b = Solid(config, ours.bitmap, paint, storage.bytes);
        for (int y = 0; y < H; ++y) {
          switch (op) {
            case kSpan: {
              // The furthest end is 9 + 29 = 38, inside the 40 pixels, so some columns at the
              // right always stay uncovered and must come through unchanged.
              const int x = int(rng() % 10), n = 1 + int(rng() % 29);
              b->FillSpan(x, y, n);
              for (int i = 0; i < n; ++i) cov[size_t(y) * W + x + i] = 255;
              break;
            }
            case kRuns: {
              std::vector<uint8_t> c(W + 1);
              // Zero-filled with one entry more than the width, so the element after the last run
              // is already the terminator.
              std::vector<int16_t> r(W + 1, 0);
              int x = 0;
              while (x < W) {
                const int n = std::min(W - x, 1 + int(rng() % 6));
                // About a third of the runs get full coverage, which random bytes alone would
                // rarely produce, so opaque and blended runs alternate within a row.
                const uint8_t v = rng() % 3 == 0 ? 255 : uint8_t(rng());
                r[x] = int16_t(n);
                c[x] = v;
                for (int i = 0; i < n; ++i) cov[size_t(y) * W + x + i] = v;
                x += n;
              }
              b->FillCoverageRuns(0, y, c.data(), r.data());
              break;
            }
            case kColumn: {
              // Columns and masks cover all rows in one call, so they are drawn on the first pass.
              // Repeating them would blend the colour twice while the reference blends it once.
              if (y > 0) break;
              for (int x = 0; x < W; x += 3) {
                // Stepping by 3 alternates even and odd x, so full and random coverage take turns:
                // random at 0, full at 3, random at 6.
                const uint8_t v = x % 2 ? 255 : uint8_t(rng());
                b->FillColumn(x, 0, H, v);
                for (int yy = 0; yy < H; ++yy) cov[size_t(yy) * W + x] = v;
              }
              break;
            }
            case kMask: {
              if (y > 0) break;
              std::vector<uint8_t> image(size_t(W) * H);
              for (uint8_t& m : image) m = rng() % 4 == 0 ? 255 : uint8_t(rng());
              gxMask mask{image.data(), {0, 0, W, H}, uint16_t(W), gxMask::kA8};
              // The clip is smaller than the mask on the left, right and top. Coverage outside it
              // stays 0, so a pixel drawn beyond the clip differs from the reference.
              const gxIRect clip{3, 1, W - 2, H};
              b->FillMask(mask, clip);
              for (int yy = clip.top; yy < clip.bottom; ++yy)
                for (int x = clip.left; x < clip.right; ++x) cov[size_t(yy) * W + x] = image[size_t(yy) * W + x];
              break;
            }
          }
        }
        b->~gxBlitter();
        // pixman: a 1x1 repeating premultiplied source through the a8 coverage.
        uint32_t src = gx_PremultiplyColor(colour);
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &src, 4);
        pixman_image_set_repeat(s, PIXMAN_REPEAT_NORMAL);
        std::vector<uint8_t> maskBits(size_t((W + 3) & ~3) * H);
        // The coverage is packed at W bytes per row and pixman wants padded rows, so it is copied
        // row by row. At a width of 40 both layouts happen to match, but another width need not.
        for (int y = 0; y < H; ++y) memcpy(&maskBits[size_t((W + 3) & ~3) * y], &cov[size_t(y) * W], W);
        pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(maskBits.data()),
                                                     (W + 3) & ~3);
        pixman_image_t* d = pixman_image_create_bits(format, W, H, reinterpret_cast<uint32_t*>(theirs.data()), stride);
        // Writes straight into the memory behind d, so the result can be read from theirs once the
        // images are released.
        pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, W, H);
        pixman_image_unref(s);
        pixman_image_unref(m);
        pixman_image_unref(d);
        int worst = 0;
        for (int y = 0; y < H; ++y) {
          for (int x = 0; x < W; ++x) {
            // Cleared first because a narrow pixel fills only one or two of the four bytes.
            uint32_t a = 0, t = 0;
            memcpy(&a, ours.Row(y) + x * bpp, size_t(bpp));
            memcpy(&t, &theirs[size_t(stride) * y + x * bpp], size_t(bpp));
            // Channels in the target's own units.
            const int shifts8888[] = {0, 8, 16, 24}, widths8888[] = {8, 8, 8, 8};
            const int shifts565[] = {0, 5, 11}, widths565[] = {5, 6, 5};
            const int n = bpp == 4 ? 4 : bpp == 2 ? 3 : 1;
            for (int ch = 0; ch < n; ++ch) {
              const int sh = bpp == 4 ? shifts8888[ch] : bpp == 2 ? shifts565[ch] : 0;
              const int wd = bpp == 4 ? widths8888[ch] : bpp == 2 ? widths565[ch] : 8;
              // The difference is taken per channel in target steps: green in 565 is (a >> 5) &
              // 63, and being one off there is a step of 1/63, not of 1/255.
              const int va = int((a >> sh) & ((1u << wd) - 1)), vt = int((t >> sh) & ((1u << wd) - 1));
              worst = std::max(worst, std::abs(va - vt));
            }
          }
        }
        // The blitters' own arithmetic reaches 3 in two places: the 8888
        // column's plain 255 - alpha multiplier on a faint colour, and the
        // 565 black blitter's 5-bit weight on green.
        const bool loose = (op == kColumn && config == GX_CONFIG_ARGB8888) ||
                           (config == GX_CONFIG_RGB565 && colour == 0xff000000);
        EXPECT_LE(worst, loose ? 3 : 2);
        EXPECT_TRUE(ours.Intact());
      }
    }
  }
}

// The eight 565 row procs through the shader blitter against pixman OVER of
// the same source row through a constant coverage.
TEST_F(GxBlit, Row565ProcsMatchPixmanOver) {
  const int W = 64;
  std::mt19937 rng(21);
  // The index is a set of bits: 1 selects the proc for partial coverage, 2 the one for translucent
  // sources and 4 dithering.
  for (int index = 0; index < 8; ++index) {
    for (uint8_t v : {uint8_t(255), uint8_t(200), uint8_t(77)}) {
      const bool opaqueProc = (index & 2) == 0;
      std::vector<uint32_t> src(W);
      std::vector<uint16_t> ours(W), theirs(W);
      for (int x = 0; x < W; ++x) {
        uint32_t a = opaqueProc ? 255 : rng() % 256;
        // Every ninth pixel is made fully transparent, which random alphas would seldom give, so
        // the skip of a zero source is exercised throughout the row.
        if (!opaqueProc && x % 9 == 0) a = 0;
        // Taking the remainder by alpha + 1 keeps each channel between 0 and alpha, which is what
        // premultiplied means, and avoids a division by zero.
        src[size_t(x)] = a == 0 ? 0 : (a << 24) | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
        ours[size_t(x)] = theirs[size_t(x)] = uint16_t(rng());
      }
      // The coverage, not bit 0 of the index, decides which proc of the pair runs. Full coverage
      // takes the even one, anything less the odd one, so both indices of a pair run the same
      // procs on fresh random data.
      const bool full = v == 255;
      gx_Row565Procs[index & ~1](ours.data(), src.data(), 0, v, 0, 0);  // a count of 0 writes nothing
      (full ? gx_Row565Procs[index & ~1] : gx_Row565Procs[index | 1])(ours.data(), src.data(), W, v, 3, 1);
      std::vector<uint8_t> mask(W, v);
      pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, 1, src.data(), W * 4);
      pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, W, 1, reinterpret_cast<uint32_t*>(mask.data()), W);
      pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, W, 1, reinterpret_cast<uint32_t*>(theirs.data()), W * 2);
      pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, W, 1);
      pixman_image_unref(s);
      pixman_image_unref(m);
      pixman_image_unref(d);
      int worst = 0;
      for (int x = 0; x < W; ++x) {
        const uint16_t a = ours[size_t(x)], t = theirs[size_t(x)];
        worst = std::max({worst, std::abs(int(a >> 11) - int(t >> 11)), std::abs(int(a >> 5 & 63) - int(t >> 5 & 63)),
                          std::abs(int(a & 31) - int(t & 31))});
        if (src[size_t(x)] == 0 && !opaqueProc) {
          EXPECT_EQ(a, t) << x;  // a zero pixel leaves the target
        }
      }
      // The dithered blends add up to 7/8 of a step to the 5-bit weight's
      // own rounding: one step more.
      EXPECT_LE(worst, index >= 6 ? 3 : 2) << "proc " << index << " coverage " << int(v);
    }
  }
}
#endif

// ------------------------------------------- random work between guards

enum Kind {
  // The order carries meaning: ConfigOf sorts kinds into formats by comparing with the last one of
  // each group, so a new kind belongs inside its group. kKinds stays last and serves as the count.
  kColor8888, kOpaque8888, kBlack8888, kShader8888, kShaderT8888, kShaderMode8888,
  kColor565, kDither565, kBlack565, kShader565, kShaderDither565, kShader16_565, kShaderMode565,
  kColorA8, kShaderA8, kShaderModeA8, kA1, kColor4444, kDither4444, kShaderMode4444, kKinds
};

struct Built {
  gxBlitter* blitter;
  gxBitmapConfig config;
};

// The tests must run from the first group to the last, since each one only gives an upper bound
// and relies on the earlier groups having been returned already.
gxBitmapConfig ConfigOf(Kind k) {
  if (k <= kShaderMode8888) return GX_CONFIG_ARGB8888;
  if (k <= kShaderMode565) return GX_CONFIG_RGB565;
  if (k <= kShaderModeA8) return GX_CONFIG_A8;
  if (k == kA1) return GX_CONFIG_A1;
  return GX_CONFIG_ARGB4444;
}

// The paint of a kind: its colour, shader, mode and dither flag.
void PaintFor(Kind k, gxPaint* p, ProbeShader* opaque, ProbeShader* translucent, gxTransferMode* mode) {
  // The starting colour is translucent, with alpha 0xc0, and remains in force for the kinds that
  // do not set one. Kinds whose blitter assumes an opaque or black colour replace it below.
  p->color = 0xc0408020;
  switch (k) {
    case kOpaque8888: p->color = 0xff408020; break;
    case kBlack8888: case kBlack565: p->color = 0xff000000; break;
    case kDither565: case kDither4444: p->SetFlags(GX_PAINT_DITHER); p->color = 0xff418223; break;
    case kShader8888: case kShader565: case kShaderA8: p->SetShader(opaque); break;
    case kShaderDither565: p->SetFlags(GX_PAINT_DITHER); p->SetShader(translucent); break;
    // Here the alpha of the paint, 0x80 = 128, matters as well as the shader: the shader's opaque
    // 16-bit pixels are blended at that strength.
    case kShader16_565: p->color = 0x80000000; p->SetShader(opaque); break;
    case kShaderT8888: p->SetShader(translucent); break;
    case kShaderMode8888: case kShaderMode565: case kShaderModeA8: case kShaderMode4444:
      p->SetShader(translucent);
      p->SetTransferMode(mode);
      break;
    default: break;
  }
}

// Constructs the blitter for a kind in the caller's storage, and the caller has to run the
// destructor. The 4444 kinds go through the factory, which chooses the class from the paint and
// can return null, so the result is checked before use.
gxBlitter* Build(Kind k, const gxRasterBitmap& t, const gxPaint& p, void* s) {
  switch (k) {
    case kColor8888: return new (s) gxColorBlitter8888(t, p);
    case kOpaque8888: return new (s) gxOpaqueColorBlitter8888(t, p);
    case kBlack8888: return new (s) gxBlackBlitter8888(t, p);
    case kShader8888: case kShaderT8888: case kShaderMode8888: return new (s) gxShaderBlitter8888(t, p);
    case kColor565: case kDither565: return new (s) gxColorBlitter565(t, p);
    case kBlack565: return new (s) gxBlackBlitter565(t, p);
    case kShader565: case kShaderDither565: return new (s) gxShaderBlitter565(t, p);
    case kShader16_565: return new (s) gxShader16Blitter565(t, p);
    case kShaderMode565: return new (s) gxShaderModeBlitter565(t, p);
    case kColorA8: return new (s) gxColorBlitterA8(t, p);
    case kShaderA8: case kShaderModeA8: return new (s) gxShaderBlitterA8(t, p);
    case kA1: return new (s) gxBlitterA1(t, p);
    default: return gx_CreateBlitter4444(t, p, s);
  }
}

// Random spans, runs, columns, rectangles and masks (exactly sized, so the
// sanitizer build sees any read past them) never touch a guard byte.
TEST_F(GxBlit, RandomWorkStaysInside) {
  // 37 is not a multiple of 8 or of 2, so 1-bit rows end inside a byte and loops that work in
  // pairs or larger blocks have a remainder next to the guard bytes.
  const int W = 37, H = 9;
  std::mt19937 rng(5);
  ProbeShader* opaque = new ProbeShader(0xff336699, gxShader::kOpaqueAlpha | gxShader::kHasSpan16, 0xff000000, 3);
  ProbeShader* translucent = new ProbeShader(0x80402010, 0, 0, 5);
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_MODULATE);
  for (int k = 0; k < kKinds; ++k) {
    SCOPED_TRACE(k);
    GuardedBitmap bm(ConfigOf(Kind(k)), W, H);
    for (int y = 0; y < H; ++y)
      for (size_t i = 0; i < bm.bitmap.RowBytes() - 32; ++i) bm.Row(y)[i] = uint8_t(rng());
    gxPaint paint;
    PaintFor(Kind(k), &paint, opaque, translucent, mode);
    // The two shaders are shared by all kinds and their counters only grow, so the check after
    // each kind works on the difference.
    const int beginsBefore = opaque->begins + translucent->begins;
    gxBlitterStorage storage;
    gxBlitter* b = Build(Kind(k), bm.bitmap, paint, storage.bytes);
    ASSERT_NE(b, nullptr);
    for (int step = 0; step < 300; ++step) {
      // Sizes below are drawn from what is left to the right of x and below y, at least 1. Every
      // request is therefore legal, and a damaged guard can only be the blitter's doing.
      const int y = int(rng() % H), x = int(rng() % W);
      switch (rng() % 6) {
        case 0: b->FillSpan(x, y, 1 + int(rng() % (W - x))); break;
        case 1: {
          // The lists start at x, not at column 0, and hold exactly one entry more than the pixels
          // they cover, for the terminator.
          std::vector<uint8_t> c(size_t(W - x) + 1);
          std::vector<int16_t> r(size_t(W - x) + 1, 0);
          for (int i = 0; i < W - x;) {
            const int n = std::min(W - x - i, 1 + int(rng() % 5));
            r[size_t(i)] = int16_t(n);
            // A third of the runs take exactly 0 or 255, the two values that can be skipped or
            // drawn without blending.
            c[size_t(i)] = rng() % 3 == 0 ? (rng() % 2 ? 255 : 0) : uint8_t(rng());
            i += n;
          }
          b->FillCoverageRuns(x, y, c.data(), r.data());
          break;
        }
        case 2: b->FillColumn(x, y, 1 + int(rng() % (H - y)), uint8_t(rng() % 2 ? 255 : rng())); break;
        case 3: b->FillRect(x, y, 1 + int(rng() % (W - x)), 1 + int(rng() % (H - y))); break;
        // Two of the six outcomes, 4 and 5, land here, so masks make up about a third of the
        // steps.
        default: {
          // A mask at a random place inside the target, clipped at random.
          const uint8_t format = rng() % 2 ? gxMask::kBW : gxMask::kA8;
          const int mw = 1 + int(rng() % (W - x)), mh = 1 + int(rng() % (H - y));
          const uint16_t rowBytes = uint16_t(format == gxMask::kBW ? (mw + 7) >> 3 : mw);
          gxMask mask{nullptr, {x, y, x + mw, y + mh}, rowBytes, format};
          gxIRect clip{x + int(rng() % mw), y + int(rng() % mh), 0, 0};
          // The right edge lies between left + 1 and the mask's own edge, so the clip is never
          // empty and never leaves the mask.
          clip.right = clip.left + 1 + int(rng() % (x + mw - clip.left));
          clip.bottom = clip.top + 1 + int(rng() % (y + mh - clip.top));
          // Only the bytes up to the last one holding a pixel of the clip.
          size_t bytes = size_t(clip.bottom - 1 - y) * rowBytes;
          // Full rows up to the last, then only the part of the last row that is needed. A 1-bit
          // mask 20 pixels wide has 3 bytes per row; a clip ending at pixel 10 of its third row
          // needs 2 * 3 + (9 >> 3) + 1 = 8 bytes.
          bytes += format == gxMask::kBW ? size_t((clip.right - 1 - x) >> 3) + 1 : size_t(clip.right - x);
          std::vector<uint8_t> image(bytes);
          for (uint8_t& v : image) v = uint8_t(rng());
          // A width of 20 leaves 4 pixels in the last byte of a row, and 0xff << 4 keeps just
          // those as 0xf0. When the image has been cut short in its last row, the loop ends before
          // the missing byte.
          if (format == gxMask::kBW && (mw & 7) && bytes >= rowBytes)  // padding bits clear
            for (size_t r = rowBytes - 1; r < bytes; r += rowBytes) image[r] &= uint8_t(0xff << (8 - (mw & 7)));
          mask.image = image.data();
          b->FillMask(mask, clip);
          break;
        }
      }
      // Checked after every step and fatal, so the trace names the operation that did the damage.
      ASSERT_TRUE(bm.Intact()) << "step " << step;
    }
    b->~gxBlitter();
    // A shader is begun exactly once per blitter, however many operations follow; kinds without a
    // shader must not begin one.
    EXPECT_EQ(opaque->begins + translucent->begins - beginsBefore, paint.shader ? 1 : 0);
  }
  // With all blitters destroyed, every begin must have been matched by an end from a destructor.
  EXPECT_EQ(opaque->begins, opaque->ends);
  EXPECT_EQ(translucent->begins, translucent->ends);
  mode->Unref();
  opaque->Unref();
  translucent->Unref();
}

// A span buffer the heap cannot supply: the shader blitters write nothing.
TEST_F(GxBlit, NoSpanBufferWritesNothing) {
  const int W = 16;
  ProbeShader* translucent = new ProbeShader(0x80402010, 0);
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SCREEN);
  for (Kind k : {kShaderT8888, kShaderMode8888, kShaderDither565, kShader16_565, kShaderMode565, kShaderModeA8,
                 kShaderMode4444}) {
    SCOPED_TRACE(int(k));
    GuardedBitmap bm(ConfigOf(k), W, 2);
    gxPaint paint;
    PaintFor(k, &paint, translucent, translucent, mode);
    // The 16-bit blitter needs a shader that offers 16-bit spans. The paint keeps its own
    // reference, so the one from new can be dropped at once and the shader goes away with the
    // paint.
    if (k == kShader16_565) paint.SetShader(new ProbeShader(0x80402010, gxShader::kHasSpan16))->Unref();
    // As the chooser does: the shader is set up first (its 16-bit alpha 128).
    ASSERT_TRUE(paint.shader->PrepareToDraw(bm.bitmap, paint, gxMatrix()));
    gxBlitterStorage storage;
    // The heap is shut only while the blitter is constructed and is open again before it draws. A
    // blitter that failed to get its buffer must remember that and stay idle.
    gx_SetAllocationBudget(0);
    gxBlitter* b = Build(k, bm.bitmap, paint, storage.bytes);
    gx_SetAllocationBudget(-1);
    // Full coverage for 4 pixels and 128 for the other 12, so neither the opaque nor the blended
    // path may touch the missing buffer.
    const uint8_t cov[W + 1] = {255, 0, 0, 0, 128};
    const int16_t runs[W + 1] = {4, 0, 0, 0, 12};
    b->FillSpan(0, 0, W);
    b->FillCoverageRuns(0, 1, cov, runs);
    b->~gxBlitter();
    // The bitmap starts out zeroed and the shader's colour is non-zero in every channel, so any
    // write would show.
    for (int y = 0; y < 2; ++y)
      for (size_t i = 0; i < bm.bitmap.RowBytes() - 32; ++i) ASSERT_EQ(bm.Row(y)[i], 0) << y << " " << i;
    EXPECT_TRUE(bm.Intact());
  }
  mode->Unref();
  translucent->Unref();
}

// The shader blitters against the colour blitters of the same colour, and
// a zero shader pixel leaves the target as it was.
TEST_F(GxBlit, ShaderBlittersMatchColourBlitters) {
  const int W = 24;
  struct Case {
    gxBitmapConfig config;
    uint32_t colour;  // unpremultiplied paint colour of the colour blitter
  } cases[] = {{GX_CONFIG_ARGB8888, 0x80ff8040}, {GX_CONFIG_ARGB8888, 0xff102030}, {GX_CONFIG_A8, 0x80000000},
               {GX_CONFIG_A8, 0xff000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.colour);
    // The colour blitters premultiply with S(alpha); the shader hands over
    // the same premultiplied words, with a zero pixel every fourth column.
    gxBlitterStorage storage;
    GuardedBitmap ref(c.config, W, 1), got(c.config, W, 1);
    for (size_t i = 0; i < ref.bitmap.RowBytes() - 32; ++i) ref.Row(0)[i] = got.Row(0)[i] = uint8_t(i * 37 + 11);
    const gxPaint colourPaint = Paint(c.colour);
    gxBlitter* rb = c.config == GX_CONFIG_A8 ? static_cast<gxBlitter*>(new (storage.bytes) gxColorBlitterA8(ref.bitmap, colourPaint))
                                             : new (storage.bytes) gxColorBlitter8888(ref.bitmap, colourPaint);
    // Takes the exact word the colour blitter uses, so the comparison is free of rounding
    // differences in the premultiply step. It must be read before that blitter is destroyed. For
    // A8 the paint colours are pure alpha and need no conversion.
    const uint32_t premultiplied =
        c.config == GX_CONFIG_A8 ? c.colour : static_cast<gxColorBlitter8888*>(rb)->Color();
    if (c.config == GX_CONFIG_ARGB8888 && c.colour >> 24 == 255) {
      for (int x = 0; x < W; ++x) reinterpret_cast<uint32_t*>(ref.Row(0))[x] |= 0xff000000;  // stays valid
      memcpy(got.Row(0), ref.Row(0), size_t(W) * 4);
    }
    rb->FillSpan(0, 0, W);
    // The reference blitter ends here because the shader blitter is built in the same storage
    // further down.
    rb->~gxBlitter();
    // The opaque flag is set only when the colour really has alpha 255, since the blitter may
    // choose a plain copy on the strength of it.
    ProbeShader* shader = new ProbeShader(premultiplied, c.colour >> 24 == 255 ? uint32_t(gxShader::kOpaqueAlpha) : 0u);
    gxPaint paint;
    paint.SetShader(shader);
    gxBlitter* sb = c.config == GX_CONFIG_A8 ? static_cast<gxBlitter*>(new (storage.bytes) gxShaderBlitterA8(got.bitmap, paint))
                                             : new (storage.bytes) gxShaderBlitter8888(got.bitmap, paint);
    sb->FillSpan(0, 0, W);
    EXPECT_EQ(shader->begins, 1);
    // The shader stays begun while the blitter lives; the matching end comes from the destructor,
    // not from the end of a span.
    EXPECT_EQ(shader->ends, 0);
    sb->~gxBlitter();
    EXPECT_EQ(shader->ends, 1);
    EXPECT_EQ(memcmp(ref.Row(0), got.Row(0), ref.bitmap.RowBytes() - 32), 0);
    shader->Unref();
  }
  // Zero source pixels leave the 8888 and 565 targets untouched in every
  // path without a transfer mode.
  ProbeShader* holes = new ProbeShader(0x80402010, 0, 0, 2);
  for (gxBitmapConfig config : {GX_CONFIG_ARGB8888, GX_CONFIG_RGB565}) {
    for (bool dither : {false, true}) {
      GuardedBitmap bm(config, W, 2);
      for (size_t i = 0; i < bm.bitmap.RowBytes() - 32; ++i) bm.Row(0)[i] = bm.Row(1)[i] = uint8_t(0x5a + i);
      // Both rows start with the same bytes, so one copy of row 0 serves as the reference for the
      // span in row 0 and for the runs in row 1.
      std::vector<uint8_t> before(bm.Row(0), bm.Row(0) + W * (config == GX_CONFIG_RGB565 ? 2 : 4));
      gxPaint paint = Paint(0xff000000, dither);
      paint.SetShader(holes);
      gxBlitterStorage storage;
      gxBlitter* b = config == GX_CONFIG_RGB565 ? static_cast<gxBlitter*>(new (storage.bytes) gxShaderBlitter565(bm.bitmap, paint))
                                                : new (storage.bytes) gxShaderBlitter8888(bm.bitmap, paint);
      const uint8_t cov[W + 1] = {255, 0, 0, 100};
      const int16_t runs[W + 1] = {3, 0, 0, 21};
      b->FillSpan(0, 0, W);
      b->FillCoverageRuns(0, 1, cov, runs);
      b->~gxBlitter();
      const int bpp = config == GX_CONFIG_RGB565 ? 2 : 4;
      // Only the even columns are compared, since the odd ones receive the translucent colour and
      // may change.
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < W; x += 2)
          EXPECT_EQ(memcmp(bm.Row(y) + x * bpp, &before[size_t(x * bpp)], size_t(bpp)), 0) << x;
    }
  }
  holes->Unref();
}

// The 565 shader blitters shade each stretch of covered runs once and hand
// every run to the row proc (or the mode) at its own x.
TEST_F(GxBlit, Shader565ShadesEachStretchOnce) {
  const int W = 13;
  // The runs are columns 0-1 at 255, 2-4 at 100, 5-8 at 0 and 9-12 at 255. The first two touch and
  // form one stretch although their coverage differs; the uncovered run separates them from the
  // last.
  const uint8_t cov[W + 1] = {255, 0, 100, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0};
  const int16_t runs[W + 1] = {2, 0, 3, 0, 0, 4, 0, 0, 0, 4, 0, 0, 0, 0};
  gxTransferMode* mode = gxTransferMode::Create(GX_MODE_SRC);
  for (bool withMode : {false, true}) {
    for (bool dither : {false, true}) {
      // Every third column has another colour, so a run that took its pixels from the wrong place
      // in the shaded stretch would not match.
      ProbeShader* shader = new ProbeShader(0xc0603010, 0, 0xff00ff00, 3);
      gxPaint paint = Paint(0xff000000, dither);
      paint.SetShader(shader);
      if (withMode) paint.SetTransferMode(mode);
      GuardedBitmap bm(GX_CONFIG_RGB565, W, 3);
      std::vector<uint16_t> expected(W);
      for (int x = 0; x < W; ++x) bm.At<uint16_t>(x, 2) = expected[size_t(x)] = uint16_t(0x1234 + 977 * x);
      gxBlitterStorage storage;
      gxBlitter* b = withMode ? static_cast<gxBlitter*>(new (storage.bytes) gxShaderModeBlitter565(bm.bitmap, paint))
                              : new (storage.bytes) gxShaderBlitter565(bm.bitmap, paint);
      b->FillCoverageRuns(0, 2, cov, runs);
      EXPECT_EQ(shader->spans, 2);  // columns 0-4 and 9-12
      // The same runs one by one.
      for (int x = 0; x < W; x += runs[x]) {
        if (!cov[x]) continue;
        std::vector<uint32_t> src(static_cast<size_t>(runs[x]));
        for (int i = 0; i < runs[x]; ++i) src[size_t(i)] = shader->At(x + i);
        if (withMode) {
          std::vector<uint8_t> c(size_t(runs[x]), cov[x]);
          // A transfer mode takes one coverage byte per pixel, where a row proc takes a single
          // value for the run; null stands for full coverage.
          mode->Transfer16(&expected[size_t(x)], src.data(), runs[x], cov[x] == 255 ? nullptr : c.data());
        } else {
          // The cast holds only without a mode, as the other branch built a different class in the
          // storage.
          const gxShaderBlitter565* s565 = static_cast<gxShaderBlitter565*>(b);
          (cov[x] == 255 ? s565->FullProc() : s565->PartialProc())(&expected[size_t(x)], src.data(), runs[x], cov[x], x, 2);
        }
      }
      for (int x = 0; x < W; ++x) EXPECT_EQ(bm.At<uint16_t>(x, 2), expected[size_t(x)]) << x;
      if (!withMode) {
        const gxShaderBlitter565* s565 = static_cast<gxShaderBlitter565*>(b);
        // The shader is not flagged opaque, so the translucent pair is expected: procs 2 and 3, or
        // 6 and 7 when dithering adds 4.
        EXPECT_EQ(s565->FullProc(), gx_Row565Procs[dither ? 6 : 2]);
        EXPECT_EQ(s565->PartialProc(), gx_Row565Procs[dither ? 7 : 3]);
      }
      b->~gxBlitter();
      EXPECT_TRUE(bm.Intact());
      shader->Unref();
    }
  }
  mode->Unref();
}

// The sprite base keeps the source locked for its life and records where it
// draws; targets without sprite blitters get none.
class CopySprite : public gxSpriteBlitter {
 public:
  using gxSpriteBlitter::gxSpriteBlitter;
  // The two getters make visible what Setup stored in the base class.
  int Left() const { return m_left; }
  const gxRasterBitmap* Target() const { return m_target; }
};

TEST_F(GxBlit, SpriteBaseLocksSource) {
  gxRasterBitmap source;
  source.SetConfig(GX_CONFIG_RGB565, 4, 4);
  ASSERT_TRUE(source.AllocPixels());
  GuardedBitmap target(GX_CONFIG_RGB565, 8, 8);
  gxPaint paint;
  gxBlitterStorage storage;
  GuardedBitmap a8(GX_CONFIG_A8, 8, 8);
  // An A8 target has no sprite blitter even for a valid source, and a missing storage block also
  // gives null rather than a heap allocation.
  EXPECT_EQ(gx_ChooseSpriteBlitter(a8.bitmap, paint, source, 1, 1, storage.bytes), nullptr);
  EXPECT_EQ(gx_ChooseSpriteBlitter(target.bitmap, paint, source, 1, 1, nullptr), nullptr);
  gxSpriteBlitter* chosen = gx_ChooseSpriteBlitter(target.bitmap, paint, source, 1, 1, storage.bytes);
  ASSERT_NE(chosen, nullptr);
  // Destroyed before the lock count is read, so that the count below is a baseline without any
  // sprite blitter and the storage is free for the next one.
  chosen->~gxSpriteBlitter();
  const int32_t locks = source.LockCount();
  gxSpriteBlitter* s = new (storage.bytes) CopySprite(source);
  s->Setup(target.bitmap, 3, 1, paint);
  // One sprite blitter adds exactly one lock, which keeps the source pixels in place while it
  // draws. Its destructor has to give that lock back, as the count at the end confirms.
  EXPECT_EQ(source.LockCount(), locks + 1);
  EXPECT_NE(source.Pixels(), nullptr);
  EXPECT_EQ(static_cast<CopySprite*>(s)->Left(), 3);
  EXPECT_EQ(static_cast<CopySprite*>(s)->Target(), &target.bitmap);
  s->FillSpan(0, 0, 8);  // spans and runs write nothing
  s->~gxSpriteBlitter();
  EXPECT_EQ(source.LockCount(), locks);
  EXPECT_TRUE(target.Intact());
}

}  // namespace
