// The drawing core in a started engine: the entry test, the thin-stroke
// rule, the rectangle's fast road, points in batches, the paint's direct
// row fills, bitmaps by sprite, shader and A8 mask, sprites, the mask
// filter and rasterizer roads, the bounds observer's veto, and heap
// failures that skip a drawing instead of drawing it wrong.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/scan/gxStackedRasterizer.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "tests/graphics/raster/test_draw_support.h"

using namespace drawtest;

namespace {

class Draw : public DrawTest {};

constexpr uint32_t kWhite = 0xffffffff;

gxPath Line(double x0, double y0, double x1, double y1) {
  gxPath p;
  p.MoveTo(gxFixed(x0 * U), gxFixed(y0 * U));
  p.LineTo(gxFixed(x1 * U), gxFixed(y1 * U));
  return p;
}

// A paint's fields that a drawing may change for its duration.
struct PaintState {
  explicit PaintState(const gxPaint& p)
      : color(p.color), width(p.strokeWidth), style(p.Style()), shader(p.shader) {}
  bool operator==(const PaintState&) const = default;
  uint32_t color;
  gxFixed width;
  int style;
  gxShader* shader;
};

TEST_F(Draw, EntryTestNeedsAlphaOrMode) {
  Surface s(GX_CONFIG_ARGB8888, 16, 16, kWhite);
  gxPaint p;
  p.color = 0x00ff0000;  // alpha 0, no mode: nothing at all
  s.draw.DrawRect(R(2, 2, 10, 10), p);
  s.draw.DrawPaint(p);
  EXPECT_EQ(s.CountNot(kWhite), 0u);
  // Alpha 0 with a mode still draws: source writes the transparent colour.
  gxTransferMode* src = gxTransferMode::Create(GX_MODE_SRC);
  p.SetTransferMode(src);
  src->Unref();
  s.draw.DrawRect(R(2, 2, 10, 10), p);
  EXPECT_EQ(s.At(2, 2), 0u);
  EXPECT_EQ(s.At(9, 9), 0u);
  EXPECT_EQ(s.At(10, 10), kWhite);
  EXPECT_EQ(s.CountNot(kWhite), 64u);
  // An empty clip draws nothing.
  s.Fill(kWhite);
  s.clip.SetEmpty();
  gxPaint opaque;
  s.draw.DrawPaint(opaque);
  EXPECT_EQ(s.CountNot(kWhite), 0u);
}

TEST_F(Draw, ThinStrokesBecomeHairlinesWithScaledAlpha) {
  struct Case {
    double scale, width;
    uint32_t hairlineAlpha;  // 0: not a hairline
  } cases[] = {
      {1, 0.5, 127}, {1, 1.0, 255}, {2, 0.5, 255}, {1, 0.25, 63}, {0.5, 1.0, 127}, {1, 3.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " width " << c.width);
    Surface s(GX_CONFIG_ARGB8888, 40, 16, kWhite);
    s.matrix.SetScale(gxFixed(c.scale * U), gxFixed(c.scale * U));
    const gxPath line = Line(2 / c.scale, 8.5 / c.scale, 30 / c.scale, 8.5 / c.scale);
    gxPaint p;
    p.SetStyle(GX_STYLE_STROKE);
    p.color = 0xff0000ff;
    p.strokeWidth = gxFixed(c.width * U);
    const PaintState before(p);
    s.draw.DrawPath(line, p);
    EXPECT_TRUE(PaintState(p) == before);  // colour and width put back

    Surface ref(GX_CONFIG_ARGB8888, 40, 16, kWhite);
    ref.matrix = s.matrix;
    gxPaint hair;
    hair.SetStyle(GX_STYLE_STROKE);
    hair.color = (c.hairlineAlpha << 24) | 0x0000ff;
    ref.draw.DrawPath(line, hair);
    if (c.hairlineAlpha) {
      EXPECT_EQ(s.bytes, ref.bytes);
      EXPECT_GT(s.CountNot(kWhite), 20u);
    } else {
      EXPECT_NE(s.At(10, 7), kWhite);  // three rows: a real stroke
      EXPECT_NE(s.At(10, 9), kWhite);
    }
  }
}

TEST_F(Draw, RectanglesTakeTheFastRoadOnlyWhenTheyStayRectangles) {
  // What the observer is told shows the road: the fast road reports the
  // rectangle (a hairline frame outset by 1), the path road the path.
  struct Case {
    const char* name;
    gxFixed width;
    double degrees;
    gxIRect reported;
  } cases[] = {
      {"hairline frame", 0, 0, {9, 9, 21, 21}},
      {"lowest width bit ignored", 1, 0, {9, 9, 21, 21}},
      {"stroked 4 wide: path", 4 * U, 0, {8, 8, 22, 22}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
    Recorder rec;
    rec.SetClipBounds(&s.clip.Bounds());
    s.draw.boundsObserver = &rec;
    gxPaint p;
    p.SetStyle(GX_STYLE_STROKE);
    p.strokeWidth = c.width;
    s.draw.DrawRect(R(10, 10, 20, 20), p);
    ASSERT_EQ(rec.rects.size(), 1u);
    EXPECT_EQ(rec.rects[0], c.reported);
    EXPECT_NE(s.At(10, 10), kWhite);
    EXPECT_EQ(s.At(15, 15), kWhite);
  }
  // Under a rotation the rectangle is a path: equal to drawing that path.
  Surface a(GX_CONFIG_ARGB8888, 40, 40, kWhite), b(GX_CONFIG_ARGB8888, 40, 40, kWhite);
  a.matrix.SetRotate(30 * U);
  a.matrix.PostTranslate(20 * U, 2 * U);
  b.matrix = a.matrix;
  gxPaint fill;
  fill.SetAntiAlias(true);
  a.draw.DrawRect(R(2, 2, 20, 14), fill);
  gxPath path;
  path.AddRect(2 * U, 2 * U, 20 * U, 14 * U);
  b.draw.DrawPath(path, fill);
  EXPECT_EQ(a.bytes, b.bytes);
  EXPECT_GT(a.CountNot(kWhite), 150u);
  // An aliased fill rounds each side to nearest.
  Surface c(GX_CONFIG_ARGB8888, 16, 16, kWhite);
  gxPaint black;
  c.draw.DrawRect(R(2.4, 2.6, 5.5, 6.49), black);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(c.At(x, y), x >= 2 && x < 6 && y >= 3 && y < 6 ? 0xff000000u : kWhite) << x << "," << y;
}

TEST_F(Draw, HairlinePointsLandOnTheirIntegerPixels) {
  const gxPoint pts[] = {{gxFixed(3.7 * U), gxFixed(4.2 * U)}, {10 * U, 10 * U}, {-U, 5 * U}, {gxFixed(15.99 * U), 0}};
  for (gxBitmapConfig config : {GX_CONFIG_ARGB8888, GX_CONFIG_RGB565}) {
    Surface s(config, 16, 16, 0);
    gxPaint p;
    p.color = 0xffffffff;
    s.draw.DrawPoints(GX_POINTS_POINTS, 4, pts, p);
    const uint32_t on = config == GX_CONFIG_RGB565 ? 0xffff : 0xffffffff;
    EXPECT_EQ(s.At(3, 4), on);
    EXPECT_EQ(s.At(10, 10), on);
    EXPECT_EQ(s.At(15, 0), on);
    EXPECT_EQ(s.CountNot(0), 3u);  // (-1, 5) is outside
  }
  // A clip with a hole keeps the points in the hole away.
  Surface s(GX_CONFIG_ARGB8888, 16, 16, 0);
  gxRasterRegion::CombineRect(&s.clip, s.clip, gxIRect{8, 8, 12, 12}, GX_REGION_DIFFERENCE);
  gxPaint p;
  s.draw.DrawPoints(GX_POINTS_POINTS, 4, pts, p);
  EXPECT_EQ(s.At(3, 4), 0xff000000u);
  EXPECT_EQ(s.At(10, 10), 0u);
  EXPECT_EQ(s.CountNot(0), 2u);
}

TEST_F(Draw, PolylinesAndLinePairsInBatchesOfThirtyTwo) {
  std::vector<gxPoint> zigzag;
  for (int i = 0; i < 71; ++i) zigzag.push_back(gxPoint{(2 + i * 2) * U + U / 2, (i % 2 ? 30 : 4) * U + U / 2});
  gxPath poly;
  poly.MoveTo(zigzag[0].x, zigzag[0].y);
  for (size_t i = 1; i < zigzag.size(); ++i) poly.LineTo(zigzag[i].x, zigzag[i].y);
  for (bool anti : {false, true}) {
    SCOPED_TRACE(anti ? "anti-aliased" : "aliased");
    gxPaint p;
    p.SetAntiAlias(anti);
    Surface points(GX_CONFIG_ARGB8888, 150, 36, kWhite), path(GX_CONFIG_ARGB8888, 150, 36, kWhite);
    points.draw.DrawPoints(GX_POINTS_POLYGON, zigzag.size(), zigzag.data(), p);
    gxPaint hair = p;
    hair.SetStyle(GX_STYLE_STROKE);
    path.draw.DrawPath(poly, hair);
    // Every segment is there, also those across batch ends (points 31-32,
    // 62-63): each column of the zigzag is touched.
    for (int x = 3; x < 142; ++x) {
      bool touched = false;
      for (int y = 0; y < 36; ++y) touched |= points.At(x, y) != kWhite;
      EXPECT_TRUE(touched) << x;
    }
    if (!anti) {
      EXPECT_EQ(points.bytes, path.bytes);
    }
  }
  // Lines: an odd count leaves the last point out.
  Surface odd(GX_CONFIG_ARGB8888, 150, 36, kWhite), even(GX_CONFIG_ARGB8888, 150, 36, kWhite);
  gxPaint p;
  odd.draw.DrawPoints(GX_POINTS_LINES, 71, zigzag.data(), p);
  even.draw.DrawPoints(GX_POINTS_LINES, 70, zigzag.data(), p);
  EXPECT_EQ(odd.bytes, even.bytes);
  EXPECT_EQ(odd.At(142, 4), kWhite);  // the 71st point draws nothing
  EXPECT_GT(odd.CountNot(kWhite), 400u);
  // A polygon of one point draws nothing.
  Surface one(GX_CONFIG_ARGB8888, 8, 8, kWhite);
  one.draw.DrawPoints(GX_POINTS_POLYGON, 1, zigzag.data(), p);
  EXPECT_EQ(one.CountNot(kWhite), 0u);
}

TEST_F(Draw, WidePointsAreSquaresOrDiscsByCap) {
  const gxPoint at[] = {{16 * U, 16 * U}};
  struct Case {
    int cap;
    bool corner;  // the square's corner pixel is drawn
  } cases[] = {{GX_CAP_BUTT, true}, {GX_CAP_SQUARE, true}, {GX_CAP_ROUND, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cap);
    Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
    gxPaint p;
    p.strokeWidth = 8 * U;
    p.SetStrokeCap(c.cap);
    p.SetStyle(GX_STYLE_STROKE);
    const PaintState before(p);
    s.draw.DrawPoints(GX_POINTS_POINTS, 1, at, p);
    EXPECT_TRUE(PaintState(p) == before);
    EXPECT_NE(s.At(16, 16), kWhite);
    EXPECT_NE(s.At(12, 16), kWhite);
    EXPECT_EQ(s.At(12, 12) != kWhite, c.corner);
    EXPECT_EQ(s.At(20, 20), kWhite);
  }
  // A quarter turn keeps rectangles: the points stay squares of the width.
  Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
  const int32_t quarter[gxMatrix::kEntries] = {0, -U, 32 * U, U, 0, 0, 0, 0, GX_FRACT_ONE};
  s.matrix.SetAll(quarter);
  gxPaint p;
  p.strokeWidth = 4 * U;
  const gxPoint q[] = {{10 * U, 10 * U}};  // lands at (22, 10)
  s.draw.DrawPoints(GX_POINTS_POINTS, 1, q, p);
  EXPECT_EQ(s.CountNot(kWhite), 16u);
  EXPECT_NE(s.At(20, 8), kWhite);
  EXPECT_NE(s.At(23, 11), kWhite);
}

// Wide points at the ends of the 16.16 range: their squares stop at the
// range's ends (the sanitizer build checks that nothing overflows), nothing
// of them is drawn, and a point beside them in the same batch is.
TEST_F(Draw, WidePointsAtTheEndsOfTheRangeDrawNothingOfThem) {
  const gxPoint far[] = {{INT32_MAX, 16 * U}, {INT32_MIN, 16 * U}, {16 * U, INT32_MAX}, {16 * U, INT32_MIN},
                         {INT32_MAX, INT32_MIN}, {INT32_MIN + 1, INT32_MAX - 1}, {INT32_MAX - 4 * U, 16 * U}};
  for (bool antiAlias : {false, true}) {
    for (const gxPoint& at : far) {
      SCOPED_TRACE(::testing::Message() << antiAlias << " " << at.x << "," << at.y);
      Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
      gxPaint p;
      p.strokeWidth = 8 * U;
      if (antiAlias) p.SetFlags(p.Flags() | GX_PAINT_ANTI_ALIAS);
      const gxPoint pts[] = {at, {16 * U, 16 * U}, at};
      s.draw.DrawPoints(GX_POINTS_POINTS, 3, pts, p);
      EXPECT_EQ(s.CountNot(kWhite), 64u);
      EXPECT_NE(s.At(12, 12), kWhite);
      EXPECT_NE(s.At(19, 19), kWhite);
    }
  }
}

TEST_F(Draw, ThePaintFillsRowsDirectly) {
  struct Case {
    const char* name;
    gxBitmapConfig config;
    uint32_t color;
    int mode;  // -1 none
    bool direct;
    uint32_t expected;  // the pixel inside the clip
  } cases[] = {
      {"8888 opaque", GX_CONFIG_ARGB8888, 0xffff8000, -1, true, 0xffff8000},
      {"565 opaque", GX_CONFIG_RGB565, 0xffff8000, -1, true, 0xfc00},
      {"4444 opaque", GX_CONFIG_ARGB4444, 0xffff8040, -1, true, 0xf84f},
      {"A8 opaque", GX_CONFIG_A8, 0xff123456, -1, true, 0xff},
      {"8888 source translucent", GX_CONFIG_ARGB8888, 0x80ff0000, GX_MODE_SRC, true, 0x80800000},
      {"A8 source", GX_CONFIG_A8, 0x40000000, GX_MODE_SRC, true, 0x40},
      {"565 clear", GX_CONFIG_RGB565, 0xffff0000, GX_MODE_CLEAR, true, 0},
      {"8888 destination", GX_CONFIG_ARGB8888, 0xffff0000, GX_MODE_DST, true, 0x40102030},
      {"565 destination", GX_CONFIG_RGB565, 0xffff0000, GX_MODE_DST, true, 0x2030},
      {"8888 translucent over", GX_CONFIG_ARGB8888, 0x80000000, -1, false, 0xa0081018},
      {"8888 xor", GX_CONFIG_ARGB8888, 0xff000000, GX_MODE_XOR, false, 0xbf000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(c.config, 12, 12, 0x40102030);  // a premultiplied colour
    const uint32_t outside = s.At(0, 0);
    gxRasterRegion::CombineRect(&s.clip, s.clip, gxIRect{2, 2, 5, 5}, GX_REGION_INTERSECT);
    gxRasterRegion::CombineRect(&s.clip, s.clip, gxIRect{7, 6, 10, 11}, GX_REGION_UNION);
    gxPaint p;
    p.color = c.color;
    if (c.mode >= 0) {
      gxTransferMode* m = gxTransferMode::Create(c.mode);
      p.SetTransferMode(m);
      gx_SafeUnref(m);
    }
    uint32_t value = 0;
    EXPECT_EQ(gx_ChooseDirectFill(s.bitmap, p, &value) != nullptr, c.direct);
    s.draw.DrawPaint(p);
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x) {
        const bool in = (x >= 2 && x < 5 && y >= 2 && y < 5) || (x >= 7 && x < 10 && y >= 6 && y < 11);
        if (in && !c.direct) {  // blended by the blitter: within 2 per channel
          for (int shift = 0; shift < 32; shift += 8)
            EXPECT_NEAR(int((s.At(x, y) >> shift) & 0xff), int((c.expected >> shift) & 0xff), 2) << x << "," << y;
        } else {
          EXPECT_EQ(s.At(x, y), in ? c.expected : outside) << x << "," << y;
        }
      }
  }
}

TEST_F(Draw, DirectFillRefusals) {
  Surface s(GX_CONFIG_ARGB8888, 4, 4);
  uint32_t value = 0;
  gxPaint p;
  EXPECT_NE(gx_ChooseDirectFill(s.bitmap, p, &value), nullptr);
  p.color = 0x00ffffff;
  EXPECT_EQ(gx_ChooseDirectFill(s.bitmap, p, &value), &gx_DirectFillNothing);
  const uint32_t colors[2] = {0xff000000, 0xffffffff};
  const gxPoint ends[2] = {{0, 0}, {4 * U, 0}};
  gxShader* shader = gx_CreateLinearGradient(ends, colors, nullptr, 2, 0);
  ASSERT_NE(shader, nullptr);
  p.color = 0xff000000;
  p.SetShader(shader);
  shader->Unref();
  EXPECT_EQ(gx_ChooseDirectFill(s.bitmap, p, &value), nullptr);
  Surface index(GX_CONFIG_INDEX8, 4, 4);
  gxPaint plain;
  EXPECT_EQ(gx_ChooseDirectFill(index.bitmap, plain, &value), nullptr);
}

TEST_F(Draw, IntersectIRect) {
  struct Case {
    gxIRect a, b;
    bool meets;
    gxIRect out;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, false, {-1, -1, -1, -1}},
      {{0, 0, 10, 10}, {0, 10, 10, 20}, false, {-1, -1, -1, -1}},
      {{5, 5, 6, 6}, {0, 0, 10, 10}, true, {5, 5, 6, 6}},
      {{-5, -5, 0, 0}, {-10, -2, -4, 30}, true, {-5, -2, -4, 0}},
  };
  for (const Case& c : cases) {
    gxIRect out = {-1, -1, -1, -1};
    EXPECT_EQ(gx_IntersectIRect(&out, c.a, c.b), c.meets);
    EXPECT_EQ(out, c.out);
  }
}

// A 4 x 3 bitmap of distinct opaque colours.
struct Source {
  Source(gxBitmapConfig config = GX_CONFIG_ARGB8888, int w = 4, int h = 3)
      : pixels(size_t(w) * h * 4) {
    bitmap.SetConfig(config, uint32_t(w), uint32_t(h), uint32_t(w * BytesPerPixel(config)));
    bitmap.SetPixels(pixels.data());
    for (int i = 0; i < w * h; ++i) {
      if (config == GX_CONFIG_ARGB8888)
        reinterpret_cast<uint32_t*>(pixels.data())[i] = 0xff000000u | uint32_t(i * 0x151515);
      else
        pixels[size_t(i)] = uint8_t(i * 20);
    }
  }
  uint32_t At(int x, int y) const { return reinterpret_cast<const uint32_t*>(pixels.data())[y * bitmap.Width() + x]; }
  std::vector<uint8_t> pixels;
  gxRasterBitmap bitmap;
};

TEST_F(Draw, BitmapsBySpriteAndByShader) {
  Source src;
  // A translation draws a sprite, rounded to nearest.
  Surface s(GX_CONFIG_ARGB8888, 16, 16, kWhite);
  gxMatrix at;
  at.SetTranslate(gxFixed(5.4 * U), gxFixed(6.6 * U));
  gxPaint p;
  p.SetStyle(GX_STYLE_STROKE);
  s.draw.DrawBitmap(src.bitmap, at, p);
  EXPECT_EQ(p.Style(), GX_STYLE_STROKE);
  EXPECT_EQ(p.shader, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(s.At(5 + x, 7 + y), src.At(x, y)) << x << "," << y;
  EXPECT_EQ(s.CountNot(kWhite), 12u);
  // Scaled by 2: each source pixel covers a 2 x 2 block.
  Surface t(GX_CONFIG_ARGB8888, 16, 16, kWhite);
  gxMatrix scale;
  scale.SetScale(2 * U, 2 * U);
  scale.PostTranslate(2 * U, 2 * U);
  t.draw.DrawBitmap(src.bitmap, scale, p);
  EXPECT_EQ(p.shader, nullptr);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(t.At(2 + x, 2 + y), src.At(x / 2, y / 2)) << x << "," << y;
  EXPECT_EQ(t.CountNot(kWhite), 48u);
  // DrawSprite ignores the matrix.
  Surface u(GX_CONFIG_ARGB8888, 16, 16, kWhite);
  u.matrix.SetScale(3 * U, 3 * U);
  u.draw.DrawSprite(src.bitmap, 9, 1, p);
  EXPECT_EQ(u.At(9, 1), src.At(0, 0));
  EXPECT_EQ(u.At(12, 3), src.At(3, 2));
  EXPECT_EQ(u.CountNot(kWhite), 12u);
}

TEST_F(Draw, BitmapsDrawnSmallSampleTheirAveragedLevels) {
  // A one-pixel checkerboard drawn at a quarter of its size: every device
  // pixel is the grey of the level it samples, where the bitmap itself
  // would give pure black or white. An A8 checkerboard is a half-covering
  // mask the same way (black blended over white: 126 or 127).
  struct Case {
    gxBitmapConfig config;
    uint32_t black, white;
  } cases[] = {{GX_CONFIG_ARGB8888, 0xff000000, 0xffffffff}, {GX_CONFIG_A8, 0x00, 0xff}};
  for (const Case& c : cases) {
    Source board(c.config, 16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint32_t v = (x + y) % 2 ? c.black : c.white;
        if (c.config == GX_CONFIG_ARGB8888)
          reinterpret_cast<uint32_t*>(board.pixels.data())[y * 16 + x] = v;
        else
          board.pixels[size_t(y * 16 + x)] = uint8_t(v);
      }
    Surface s(GX_CONFIG_ARGB8888, 8, 8, kWhite);
    gxMatrix quarter;
    quarter.SetScale(U / 4, U / 4);
    quarter.PostTranslate(2 * U, 2 * U);
    gxPaint p;
    p.color = 0xff000000;
    s.draw.DrawBitmap(board.bitmap, quarter, p);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint32_t v = s.At(2 + x, 2 + y);
        for (int shift = 0; shift < 24; shift += 8)
          EXPECT_NEAR(int(v >> shift & 0xff), 0x80, 2) << int(c.config) << " " << x << "," << y;
      }
    EXPECT_EQ(s.CountNot(kWhite), 16u);
    EXPECT_EQ(board.bitmap.MipLevels(), nullptr) << "the levels end with the drawing";
  }

  // Squeezed in one direction only, or between half and full size, the
  // bitmap itself is sampled.
  Source wide(GX_CONFIG_ARGB8888, 16, 2);
  Surface narrow(GX_CONFIG_ARGB8888, 8, 8, kWhite);
  gxMatrix squeeze;
  squeeze.SetScale(U / 4, U);
  gxPaint plain;
  narrow.draw.DrawBitmap(wide.bitmap, squeeze, plain);
  EXPECT_EQ(narrow.At(0, 0), wide.At(1, 0));
  EXPECT_EQ(narrow.At(1, 1), wide.At(5, 1));
  Source src;
  Surface t(GX_CONFIG_ARGB8888, 8, 8, kWhite);
  gxMatrix most;
  most.SetScale(U * 3 / 4, U * 3 / 4);
  gxPaint p;
  t.draw.DrawBitmap(src.bitmap, most, p);
  EXPECT_EQ(t.At(0, 0), src.At(0, 0));
  EXPECT_EQ(t.At(1, 0), src.At(1, 0));
}

TEST_F(Draw, BitmapSidesOf32768DrawNothing) {
  for (uint32_t width : {32767u, 32768u}) {
    std::vector<uint32_t> row(width, 0xff00ff00);
    gxRasterBitmap wide;
    wide.SetConfig(GX_CONFIG_ARGB8888, width, 1, width * 4);
    wide.SetPixels(row.data());
    Surface s(GX_CONFIG_ARGB8888, 8, 4, kWhite);
    gxPaint p;
    gxMatrix identity;
    s.draw.DrawBitmap(wide, identity, p);
    s.draw.DrawSprite(wide, 0, 2, p);
    EXPECT_EQ(s.At(0, 0) == 0xff00ff00 && s.At(3, 2) == 0xff00ff00, width == 32767u) << width;
    EXPECT_EQ(s.CountNot(kWhite), width == 32767u ? 16u : 0u);
  }
}

TEST_F(Draw, AlphaBitmapsAreMasksColouredByThePaint) {
  Source mask(GX_CONFIG_A8, 4, 3);
  gxPaint red;
  red.color = 0xffff0000;
  // Under a translation the bitmap is the mask itself: no heap is needed.
  Surface s(GX_CONFIG_ARGB8888, 16, 16, 0xff000000);
  gxMatrix at;
  at.SetTranslate(3 * U, 2 * U);
  gx_SetAllocationBudget(0);
  s.draw.DrawBitmap(mask.bitmap, at, red);
  gx_SetAllocationBudget(-1);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const uint32_t a = mask.pixels[size_t(y * 4 + x)];
      EXPECT_NEAR(int((s.At(3 + x, 2 + y) >> 16) & 0xff), int(a), 1) << x << "," << y;
      EXPECT_EQ(s.At(3 + x, 2 + y) & 0xffff, 0u);
    }
  // Scaled, the mask is made on the heap first; when the heap refuses it
  // the drawing is skipped.
  Surface t(GX_CONFIG_ARGB8888, 16, 16, 0xff000000);
  gxMatrix scale;
  scale.SetScale(2 * U, 2 * U);
  t.draw.DrawBitmap(mask.bitmap, scale, red);
  // (through a mask drawn with the bitmap's shader: within 3)
  EXPECT_NEAR(int((t.At(7, 5) >> 16) & 0xff), int(mask.pixels[2 * 4 + 3]), 3);
  EXPECT_NEAR(int((t.At(2, 0) >> 16) & 0xff), int(mask.pixels[1]), 3);
  EXPECT_EQ(t.At(8, 0), 0xff000000u);
  Surface none(GX_CONFIG_ARGB8888, 16, 16, 0xff000000);
  gx_SetAllocationBudget(0);
  none.draw.DrawBitmap(mask.bitmap, scale, red);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(none.CountNot(0xff000000), 0u);
}

TEST_F(Draw, BlurredPathsAreSkippedNotDrawnSharpWhenTheHeapRefuses) {
  gxBlurMaskFilter* blur = new gxBlurMaskFilter(3 * U, GX_BLUR_NORMAL);
  gxPaint p;
  p.SetMaskFilter(blur);
  blur->Unref();
  gxPath rect;
  rect.AddRect(10 * U, 10 * U, 22 * U, 22 * U);
  Surface full(GX_CONFIG_ARGB8888, 32, 32, kWhite);
  full.draw.DrawPath(rect, p);
  // Blurred: the rectangle's corner is lighter than its middle, and the
  // blur reaches outside the rectangle.
  EXPECT_NE(full.At(8, 16), kWhite);
  EXPECT_GT(full.At(10, 10) & 0xff, full.At(16, 16) & 0xff);
  Surface sharp(GX_CONFIG_ARGB8888, 32, 32, kWhite);
  gxPaint plain;
  sharp.draw.DrawPath(rect, plain);
  int skipped = 0;
  for (int budget = 0; budget < 40; ++budget) {
    Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
    gx_SetAllocationBudget(budget);
    s.draw.DrawPath(rect, p);
    gx_SetAllocationBudget(-1);
    EXPECT_NE(s.bytes, sharp.bytes) << budget;
    if (s.CountNot(kWhite) == 0)
      ++skipped;
    else
      EXPECT_EQ(s.bytes, full.bytes) << budget;
  }
  EXPECT_GT(skipped, 0);
  EXPECT_EQ(p.maskFilter, blur);
}

TEST_F(Draw, RasterizerMasksAreColouredByThePaint) {
  gxStackedRasterizer* stack = new gxStackedRasterizer();
  gxPaint layer;
  ASSERT_TRUE(stack->AddLayer(layer, 0, 0));
  ASSERT_TRUE(stack->AddLayer(layer, 6 * U, 0));
  gxPaint p;
  p.color = 0xff00ff00;
  p.SetRasterizer(stack);
  stack->Unref();
  gxPath tri;
  tri.MoveTo(2 * U, 2 * U);
  tri.LineTo(12 * U, 4 * U);
  tri.LineTo(4 * U, 14 * U);
  tri.Close();
  Surface s(GX_CONFIG_ARGB8888, 24, 16, kWhite), ref(GX_CONFIG_ARGB8888, 24, 16, kWhite);
  s.draw.DrawPath(tri, p);
  gxPaint green;
  green.color = 0xff00ff00;
  ref.draw.DrawPath(tri, green);
  gxPath moved;
  gxMatrix right;
  right.SetTranslate(6 * U, 0);
  tri.Transform(right, &moved);
  ref.draw.DrawPath(moved, green);
  EXPECT_EQ(s.bytes, ref.bytes);
  EXPECT_GT(s.CountNot(kWhite), 60u);
}

TEST_F(Draw, TheObserverMayVetoEveryRoad) {
  Source src;
  Source mask(GX_CONFIG_A8);
  const gxPoint pts[] = {{U, U}, {5 * U, 5 * U}};
  gxPath tri;
  tri.MoveTo(2 * U, 2 * U);
  tri.LineTo(12 * U, 4 * U);
  tri.LineTo(4 * U, 14 * U);
  for (bool answer : {false, true}) {
    Surface s(GX_CONFIG_ARGB8888, 16, 16, kWhite);
    Recorder rec;
    rec.answer = answer;
    rec.SetClipBounds(&s.clip.Bounds());
    s.draw.boundsObserver = &rec;
    gxPaint p;
    gxMatrix at;
    at.SetTranslate(8 * U, 8 * U);
    s.draw.DrawRect(R(1, 1, 3, 3), p);
    s.draw.DrawPath(tri, p);
    s.draw.DrawBitmap(src.bitmap, at, p);
    s.draw.DrawBitmap(mask.bitmap, at, p);
    s.draw.DrawPaint(p);
    EXPECT_EQ(rec.rects.size(), 5u);
    EXPECT_EQ(rec.rects[0], (gxIRect{1, 1, 3, 3}));
    EXPECT_EQ(rec.rects[2], (gxIRect{8, 8, 12, 11}));
    EXPECT_EQ(rec.rects[4], (gxIRect{0, 0, 16, 16}));
    EXPECT_EQ(s.CountNot(kWhite), answer ? 256u : 0u);
    (void)pts;
  }
}

TEST_F(Draw, ScaledStrokesForDecorationBars) {
  struct Case {
    int style;
    double width, factor;
    int rows;  // rows of column 10 that are drawn
  } cases[] = {
      {GX_STYLE_STROKE, 1, 4, 8},   // 4 wide around the edges at 6 and 10: rows 4..11
      {GX_STYLE_STROKE, 1, -1, 2},  // a negative width keeps the paint's: 1.0 wide, a hairline frame
      {GX_STYLE_FILL, 1, 4, 4},     // fills ignore the factor
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.factor);
    Surface s(GX_CONFIG_ARGB8888, 24, 24, kWhite);
    gxPaint p;
    p.SetStyle(c.style);
    p.strokeWidth = gxFixed(c.width * U);
    s.draw.DrawRectScaledStroke(p, R(6, 6, 18, 10), gxFixed(c.factor * U));
    EXPECT_EQ(p.strokeWidth, gxFixed(c.width * U));
    int rows = 0;
    for (int y = 0; y < 24; ++y) rows += s.At(12, y) != kWhite;
    EXPECT_EQ(rows, c.rows);
  }
}

// Glyphs of the outline walk: every character a 32 x 32 square above the
// baseline (at the walk's size of 64), advancing 64, without hinting deltas.
class SquareGlyphs : public gxGlyphCache {
 public:
  SquareGlyphs() { square.AddRect(0, -32 * U, 32 * U, 0); }
  gxGlyph* ScratchGlyph() override { return &glyph; }
  void FillMetrics(gxGlyph* g) override { FillAdvance(g); }
  void FillAdvance(gxGlyph* g) override {
    g->advanceX = 64 * U;
    g->lsbDelta = g->rsbDelta = 0;
    g->width = g->code == ' ' ? 0 : 32;
  }
  gxGlyph* LookupGlyph(uint32_t c, gxFixed, gxFixed) override {
    glyph = gxGlyph{};
    glyph.code = c;
    FillAdvance(&glyph);
    return &glyph;
  }
  gxGlyph* LookupGlyphById(uint16_t id, gxFixed fx, gxFixed fy) override { return LookupGlyph(id, fx, fy); }
  const gxPath* GetGlyphPath(gxGlyph*) override { return &square; }
  void GetFontMetrics(gxFixed out[5]) override {
    for (int i = 0; i < 5; ++i) out[i] = 0;
  }
  gxGlyph glyph = {};
  gxPath square;
};
SquareGlyphs* g_glyphs = nullptr;
int g_cacheBalance = 0;
const gxGlyphCacheHost kSquareHost = {
    [](const gxPaint&, const gxMatrix*) -> gxGlyphCache* {
      ++g_cacheBalance;
      return g_glyphs;
    },
    [](gxGlyphCache*) { --g_cacheBalance; }};

TEST_F(Draw, TextAsPathsPlacesEachOutline) {
  SquareGlyphs glyphs;
  g_glyphs = &glyphs;
  gx_SetGlyphCacheHost(&kSquareHost);
  Surface s(GX_CONFIG_ARGB8888, 48, 24, kWhite);
  gxPaint p;
  p.textSize = 16 * U;  // the squares are 8 x 8, advancing 16
  s.draw.DrawTextAsPaths("A B", 3, 4 * U, 20 * U, p);
  gx_SetGlyphCacheHost(nullptr);
  EXPECT_EQ(g_cacheBalance, 0);
  EXPECT_EQ(p.textSize, 16 * U);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) {
      const bool in = y >= 12 && y < 20 && ((x >= 4 && x < 12) || (x >= 36 && x < 44));
      EXPECT_EQ(s.At(x, y), in ? 0xff000000u : kWhite) << x << "," << y;
    }
}

TEST_F(Draw, TargetsWithoutPixelsAreNeverWritten) {
  gxRasterBitmap empty;
  empty.SetConfig(GX_CONFIG_ARGB8888, 16, 16, 64);
  gxRasterRegion clip;
  clip.SetRectLTRB(0, 0, 16, 16);
  gxMatrix m;
  gxDraw d;
  d.target = &empty;
  d.matrix = &m;
  d.clip = &clip;
  gxPaint p;
  const gxPoint pts[] = {{U, U}, {5 * U, 5 * U}};
  d.DrawPaint(p);
  d.DrawRect(R(1, 1, 5, 5), p);
  d.DrawPoints(GX_POINTS_POINTS, 2, pts, p);
  gxPath path;
  path.AddCircle(8 * U, 8 * U, 4 * U);
  d.DrawPath(path, p);
  Source src;
  d.DrawBitmap(src.bitmap, m, p);
  d.DrawSprite(src.bitmap, 2, 2, p);
  EXPECT_EQ(empty.Pixels(), nullptr);  // reached here without a write through null
}

}  // namespace
