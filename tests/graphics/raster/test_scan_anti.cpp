// Anti-aliased fills, hairlines and rectangles in a started engine: the
// sample weights, the choice of accumulator, the aliased fall-back, clips,
// per-pixel coverage against the exact covered area of polygons, and
// fills and strokes against cairo's anti-aliasing (PSNR).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "graphics/raster/scan/gxAntiFill.h"
#include "graphics/raster/scan/gxHairline.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxStroke.h"
#include "tests/graphics/raster/test_scan_blitter.h"
#include "tests/graphics/raster/test_scan_reference.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_CAIRO
#include <cairo.h>
#include "tests/graphics/raster/fixed_unit.h"
#endif

namespace {

using raster_reference::Fx;
using raster_reference::Poly;
using scan_test::CoverageBlitter;


class Anti : public scan_test::ScanFixture {};

gxRasterRegion Rect(int l, int t, int r, int b) {
  gxRasterRegion g;
  g.SetRectLTRB(l, t, r, b);
  return g;
}

TEST_F(Anti, WeightsAccumulatorsAndFallBack) {
  const gxRasterRegion all = Rect(-20000, -20000, 20000, 20000);
  struct Case {
    double l, t, r, b;
    int probeX, probeY, coverage;
    bool mask;
  };
  const Case cases[] = {
      {2, 2, 8, 8, 4, 4, 255, true},          // a whole pixel: 64 + 64 + 64 + 63
      {2.5, 2, 8, 8, 2, 4, 124, true},        // the right half of a pixel: 4 x 31
      {2, 2.5, 8, 8, 4, 2, 127, true},        // the lower half: 64 + 63
      {2.25, 2, 2.75, 8, 2, 4, 124, true},    // a span inside one pixel
      {0, 0, 32, 32, 31, 31, 255, true},      // 32 x 32 = 1024: the mask
      {0, 0, 33, 4, 32, 3, 255, false},       // 33 wide: runs
      {0, 0, 32, 33, 5, 32, 255, false},      // 32 x 33: runs
      {9.5, 3, 41.5, 5, 9, 4, 124, false},  // runs, half pixels at both ends
      {9.5, 3, 41.5, 5, 41, 4, 124, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.l << "," << c.t << "," << c.r << "," << c.b);
    gxPath p;
    p.AddRect(Fx(c.l), Fx(c.t), Fx(c.r), Fx(c.b));
    CoverageBlitter b(-4, -4, 48, 48);
    gx_FillAntiPath(p, all, &b);
    EXPECT_EQ(b.At(c.probeX, c.probeY), c.coverage);
    EXPECT_EQ(b.masks > 0, c.mask);
    EXPECT_EQ(b.runCalls > 0, !c.mask);
    EXPECT_EQ(b.outside + b.twice + b.bad, 0);
  }
  // Beyond 16 bits once supersampled: filled aliased.
  for (double edge : {8192.0, -8193.0}) {
    gxPath p;
    p.AddRect(Fx(edge), 0, Fx(edge + 3.5), Fx(2));
    CoverageBlitter b(int(edge) - 2, -2, 10, 6);
    gx_FillAntiPath(p, all, &b);
    EXPECT_EQ(b.runCalls + b.masks, 0);
    EXPECT_EQ(b.At(int(edge) + 1, 1), 255);
  }
  gxPath inside;
  inside.AddRect(Fx(8189), 0, Fx(8190.5), Fx(2));
  CoverageBlitter in(8187, -2, 10, 6);
  gx_FillAntiPath(inside, all, &in);
  EXPECT_EQ(in.At(8190, 1), 124);

  // Inverse fills: outside the clip, the whole clip; inside, the clip less
  // the path with partial coverage on its edge.
  gxPath far;
  far.AddRect(Fx(100), Fx(100), Fx(110), Fx(110));
  far.SetFillType(2);
  CoverageBlitter out(0, 0, 20, 20);
  gx_FillAntiPath(far, Rect(2, 2, 18, 18), &out);
  EXPECT_EQ(out.At(2, 2), 255);
  EXPECT_EQ(out.At(17, 17), 255);
  EXPECT_EQ(out.At(1, 1), 0);
  gxPath hole;
  hole.AddRect(Fx(5.5), Fx(5), Fx(10), Fx(10));
  hole.SetFillType(2);
  CoverageBlitter inv(0, 0, 20, 20);
  gx_FillAntiPath(hole, Rect(2, 2, 18, 18), &inv);
  EXPECT_EQ(inv.At(7, 7), 0);
  EXPECT_EQ(inv.At(5, 7), 124);
  EXPECT_EQ(inv.At(12, 7), 255);
  EXPECT_EQ(inv.At(7, 3), 255);
  EXPECT_EQ(inv.At(7, 12), 255);
  EXPECT_EQ(inv.At(18, 7), 0);
  EXPECT_EQ(inv.outside + inv.twice, 0);
  // An empty clip draws nothing.
  CoverageBlitter none(0, 0, 20, 20);
  gx_FillAntiPath(hole, gxRasterRegion(), &none);
  EXPECT_EQ(none.spans + none.runCalls + none.masks + none.rects, 0);
}

// Star-shaped random polygons: each pixel's coverage within 16/255 of the
// exact area (nearly all: 4 x 4 samples cannot resolve thin slivers),
// under no clip, a rectangle and a region, mask and run accumulators alike.
TEST_F(Anti, CoverageMatchesTheArea) {
  std::mt19937 rng(17);
  int pixels = 0, close = 0, worst = 0;
  for (int round = 0; round < 60; ++round) {
    const double cx = 20 + rng() % 20, cy = 20 + rng() % 20;
    const double radius = round % 2 ? 8 + rng() % 6 : 14 + rng() % 12;  // small ones go through the mask
    const int n = 5 + int(rng() % 9);
    std::vector<double> angles;
    for (int i = 0; i < n; ++i) angles.push_back(double(rng() % 62832) / 10000.0);
    std::sort(angles.begin(), angles.end());
    Poly poly;
    gxPath path;
    for (int i = 0; i < n; ++i) {
      const double r = radius * (0.4 + double(rng() % 600) / 1000.0);
      const double x = raster_reference::Dbl(Fx(cx + r * std::cos(angles[size_t(i)])));
      const double y = raster_reference::Dbl(Fx(cy + r * std::sin(angles[size_t(i)])));
      poly.push_back({x, y});
      if (i == 0) path.MoveTo(Fx(x), Fx(y));
      else path.LineTo(Fx(x), Fx(y));
    }
    path.Close();
    gxRasterRegion clip = Rect(0, 0, 64, 64);
    if (round % 3 == 1) clip = Rect(int(cx) - 3, 0, 64, 64);
    if (round % 3 == 2) gxRasterRegion::CombineRect(&clip, clip, gxIRect{int(cx) - 2, int(cy) - 2, int(cx) + 3, 64}, 0);
    CoverageBlitter b(0, 0, 64, 64);
    gx_FillAntiPath(path, clip, &b);
    ASSERT_EQ(b.outside + b.twice + b.bad, 0) << round;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int want = clip.Contains(x, y) ? int(std::lround(255 * raster_reference::AreaInPixel(poly, x, y))) : 0;
        const int d = std::abs(int(b.At(x, y)) - want);
        if (want == 0 && b.At(x, y) == 0) continue;
        ++pixels;
        close += d <= 16;
        worst = std::max(worst, d);
      }
  }
  EXPECT_GT(close, pixels * 97 / 100) << close << " of " << pixels;
  // A sliver narrower than a sample column still counts the one column its
  // rounded ends take on each fine row: at most a quarter pixel on each of
  // the four rows, 124.
  EXPECT_LE(worst, 124);
  std::printf("%d of %d edge pixels within 16/255 of the area, worst %d\n", close, pixels, worst);
}

TEST_F(Anti, HairlinesAndRectangles) {
  const gxRasterRegion all = Rect(-1000, -1000, 1000, 1000);
  // Aliased: (0.5, 0.5) to (10.5, 0.5) writes columns 1 to 10 of row 0.
  CoverageBlitter h(-2, -2, 20, 6);
  gx_StrokeHairLine(gxPoint{U / 2, U / 2}, gxPoint{10 * U + U / 2, U / 2}, &all, &h);
  for (int x = -2; x < 18; ++x) EXPECT_EQ(h.At(x, 0), x >= 1 && x <= 10 ? 255 : 0) << x;
  // A steep line writes one pixel per row, within a pixel of the line.
  CoverageBlitter steep(0, 0, 20, 40);
  gx_StrokeHairLine(gxPoint{2 * U, 1 * U}, gxPoint{9 * U, 31 * U}, nullptr, &steep);
  for (int y = 1; y < 31; ++y) {
    int count = 0, at = 0;
    for (int x = 0; x < 20; ++x)
      if (steep.At(x, y)) ++count, at = x;
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(at + 0.5, 2 + 7.0 * (y + 0.5 - 1) / 30, 0.51) << y;
  }
  // Anti-aliased horizontal lines at y 5.5 and 5.0.
  const struct {
    gxFixed y;
    int row4, row5, row6;
  } horizontal[] = {{5 * U + U / 2, 0, 255, 0}, {5 * U, 127, 128, 0}};
  for (const auto& c : horizontal) {
    CoverageBlitter a(0, 0, 20, 10);
    gx_StrokeAntiHairLine(gxPoint{2 * U, c.y}, gxPoint{12 * U, c.y}, &all, &a);
    EXPECT_EQ(a.At(6, 4), c.row4);
    EXPECT_EQ(a.At(6, 5), c.row5);
    EXPECT_EQ(a.At(6, 6), c.row6);
  }
  // 600 pixels long: drawn in two halves that meet without a seam (each
  // column's two pixels add up to 255).
  CoverageBlitter longLine(0, 0, 620, 20);
  gx_StrokeAntiHairLine(gxPoint{5 * U, 3 * U + 77}, gxPoint{605 * U, 13 * U}, nullptr, &longLine);
  for (int x = 6; x < 604; ++x) {
    int sum = 0;
    for (int y = 0; y < 20; ++y) sum += longLine.At(x, y);
    ASSERT_EQ(sum, 255) << x;
  }
  // A clip region cuts anti-aliased lines exactly.
  gxRasterRegion holed = Rect(0, 0, 40, 40);
  gxRasterRegion::CombineRect(&holed, holed, gxIRect{10, 0, 20, 40}, GX_REGION_DIFFERENCE);
  CoverageBlitter full(0, 0, 40, 40), cut(0, 0, 40, 40);
  gx_StrokeAntiHairLine(gxPoint{U, 3 * U}, gxPoint{38 * U, 30 * U}, nullptr, &full);
  gx_StrokeAntiHairLine(gxPoint{U, 3 * U}, gxPoint{38 * U, 30 * U}, &holed, &cut);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 40; ++x) ASSERT_EQ(cut.At(x, y), holed.Contains(x, y) ? full.At(x, y) : 0) << x << "," << y;

  // Frames: a 2 x 2 frame is filled solid; a larger one is four edges.
  CoverageBlitter small(0, 0, 10, 10), big(0, 0, 10, 10);
  gx_StrokeHairRect(gxRect{U, U, 2 * U, 2 * U}, nullptr, &small);
  EXPECT_EQ(small.rects, 1);
  EXPECT_EQ(small.At(2, 2), 255);
  gx_StrokeHairRect(gxRect{U, U, 6 * U, 6 * U}, nullptr, &big);
  EXPECT_EQ(big.At(1, 1), 255);
  EXPECT_EQ(big.At(6, 3), 255);
  EXPECT_EQ(big.At(3, 3), 0);

  // Anti-aliased rectangle (0.5, 0.5, 2.5, 2.5): 64 at the corners, 128 on
  // the edges, 255 in the middle.
  CoverageBlitter ar(0, 0, 4, 4);
  gx_FillAntiRect(gxRect{U / 2, U / 2, 5 * U / 2, 5 * U / 2}, &all, &ar);
  const int want[3][3] = {{64, 128, 64}, {128, 255, 128}, {64, 128, 64}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(ar.At(x, y), want[y][x]) << x << "," << y;
  // Cut by a region: the same pixels inside it (a piece of one row loses
  // the 1/256 the single-row rule takes off).
  CoverageBlitter arCut(0, 0, 4, 4);
  gxRasterRegion cross = Rect(0, 0, 4, 4);
  gxRasterRegion::CombineRect(&cross, cross, gxIRect{1, 1, 2, 2}, GX_REGION_DIFFERENCE);
  gx_FillAntiRect(gxRect{U / 2, U / 2, 5 * U / 2, 5 * U / 2}, &cross, &arCut);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_NEAR(arCut.At(x, y), cross.Contains(x, y) ? want[y][x] : 0, 1);

  // Paths as hairlines: 16 chords per half of a quadratic, 32 per half of
  // a cubic.
  static int chords;
  chords = 0;
  gxHairLineProc count = [](const gxPoint&, const gxPoint&, const gxRasterRegion*, gxBlitter*) { ++chords; };
  gxPath curves;
  curves.MoveTo(0, 0);
  curves.QuadTo(10 * U, 0, 10 * U, 10 * U);
  CoverageBlitter unused(0, 0, 1, 1);
  gx_StrokeHairPath(curves, nullptr, &unused, count);
  EXPECT_EQ(chords, 32);
  chords = 0;
  curves.CubicTo(0, 10 * U, 0, 20 * U, 10 * U, 20 * U);
  gx_StrokeHairPath(curves, nullptr, &unused, count);
  EXPECT_EQ(chords, 32 + 64);

  // An empty clip draws nothing in every routine.
  const gxRasterRegion empty;
  CoverageBlitter nothing(0, 0, 10, 10);
  gx_StrokeHairLine(gxPoint{0, 0}, gxPoint{5 * U, 5 * U}, &empty, &nothing);
  gx_StrokeHairRect(gxRect{0, 0, 5 * U, 5 * U}, &empty, &nothing);
  gx_StrokeHairPath(curves, &empty, &nothing, gx_StrokeHairLine);
  gx_StrokeAntiHairLine(gxPoint{0, 0}, gxPoint{5 * U, 5 * U}, &empty, &nothing);
  gx_StrokeAntiHairRect(gxRect{0, 0, 5 * U, 5 * U}, &empty, &nothing);
  gx_FillAntiRect(gxRect{0, 0, 5 * U, 5 * U}, &empty, &nothing);
  EXPECT_EQ(std::count(nothing.hits.begin(), nothing.hits.end(), 0), 100);
}

#ifdef CORVANE_HAVE_CAIRO
double Psnr(const CoverageBlitter& b, cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  double sum = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x) {
      const double d = double(b.At(x, y)) - data[y * stride + x];
      sum += d * d;
    }
  const double mse = sum / (b.width * b.height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Random curved shapes filled anti-aliased, and strokes of lines,
// polylines, quadratics and cubics with each cap and join at miter limits
// 1, 4 and 10: PSNR against cairo of at least 30 dB.
TEST_F(Anti, FillsAndStrokesAgainstCairo) {
  std::mt19937 rng(12);
  auto coord = [&]() { return raster_reference::Dbl(Fx(8 + double(rng() % 4800) / 100.0)); };
  const gxRasterRegion all = Rect(0, 0, 64, 64);
  double worst = 99;
  for (int round = 0; round < 90; ++round) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 64);
    cairo_t* cr = cairo_create(s);
    gxPath src;
    double x0 = coord(), y0 = coord();
    src.MoveTo(Fx(x0), Fx(y0));
    cairo_move_to(cr, x0, y0);
    const int kind = round % 3;  // lines, quadratics, cubics
    double px = x0, py = y0;
    for (int k = 0; k < 3; ++k) {
      double p[6];
      for (double& v : p) v = coord();
      if (kind == 0) {
        src.LineTo(Fx(p[0]), Fx(p[1]));
        cairo_line_to(cr, p[0], p[1]);
        px = p[0], py = p[1];
      } else if (kind == 1) {
        src.QuadTo(Fx(p[0]), Fx(p[1]), Fx(p[2]), Fx(p[3]));
        cairo_curve_to(cr, px + 2.0 / 3 * (p[0] - px), py + 2.0 / 3 * (p[1] - py), p[2] + 2.0 / 3 * (p[0] - p[2]),
                       p[3] + 2.0 / 3 * (p[1] - p[3]), p[2], p[3]);
        px = p[2], py = p[3];
      } else {
        src.CubicTo(Fx(p[0]), Fx(p[1]), Fx(p[2]), Fx(p[3]), Fx(p[4]), Fx(p[5]));
        cairo_curve_to(cr, p[0], p[1], p[2], p[3], p[4], p[5]);
        px = p[4], py = p[5];
      }
    }
    gxPath filled;
    const bool fill = round < 18;
    if (fill) {
      src.Close();
      cairo_close_path(cr);
      src.SetFillType(uint8_t(round % 2));
      cairo_set_fill_rule(cr, round % 2 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
      filled = src;
    } else {
      const int cap = round % 3, join = (round / 3) % 3;
      const double limits[3] = {1, 4, 10};
      const double limit = limits[(round / 9) % 3];
      const double width = 1 + double(rng() % 700) / 100.0;
      cairo_set_line_width(cr, width);
      cairo_set_line_cap(cr, cap == 0 ? CAIRO_LINE_CAP_BUTT : cap == 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_SQUARE);
      cairo_set_line_join(cr, join == 0   ? CAIRO_LINE_JOIN_MITER
                              : join == 1 ? CAIRO_LINE_JOIN_ROUND
                                          : CAIRO_LINE_JOIN_BEVEL);
      cairo_set_miter_limit(cr, limit);
      cairo_stroke(cr);
      gxStrokeParams params = {Fx(width), Fx(limit), uint8_t(cap), uint8_t(join), 0};
      gxStroke::StrokePath(params, src, &filled);
    }
    CoverageBlitter b(0, 0, 64, 64);
    gx_FillAntiPath(filled, all, &b);
    const double psnr = Psnr(b, s);
    worst = std::min(worst, psnr);
    EXPECT_GE(psnr, 30) << "round " << round;
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  std::printf("worst PSNR against cairo: %.1f dB\n", worst);
}
#endif

}  // namespace
