// Aliased scan conversion in a started engine (edge blocks come from the
// engine heap): edge set-up, random polygons under every fill rule and
// clip form against a pixel-centre test written here, curves against
// cairo's aliased fill, the region of a path, and the refused edge block.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/raster/scan/gxAntiFill.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"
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


class Scan : public scan_test::ScanFixture {};

double DistanceToContours(const std::vector<Poly>& contours, double x, double y) {
  double best = 1e300;
  // Asked once a pixel: the closed copy reuses one buffer.
  static Poly closed;
  for (const Poly& c : contours) {
    closed.assign(c.begin(), c.end());
    closed.push_back(c.front());
    best = std::min(best, raster_reference::DistanceToPolyline(closed, x, y));
  }
  return best;
}

TEST_F(Scan, EdgeSetup) {
  struct Case {
    gxPoint p0, p1;
    bool made;
    int firstY, lastY, winding;
    gxFixed x, dx;
  };
  const Case cases[] = {
      // Horizontal, and both ends rounding to one row: no edge.
      {{0, 5 * U}, {9 * U, 5 * U}, false, 0, 0, 0, 0, 0},
      {{0, 5 * U + U / 4}, {9 * U, 5 * U + U / 3}, false, 0, 0, 0, 0, 0},
      // Vertical from y 0 to 3: rows 0..2 at x 2.
      {{2 * U, 0}, {2 * U, 3 * U}, true, 0, 2, 1, 2 * U, 0},
      // Upward: winding -1; slope 1.
      {{4 * U, 4 * U}, {0, 0}, true, 0, 3, -1, U / 2, U},
      // Starting exactly on a row centre: the next row, x one slope on.
      {{0, U / 2}, {4 * U, U / 2 + 4 * U}, true, 1, 4, 1, U, U},
      {{0, U / 2}, {-3 * U, U / 2 + U}, true, 1, 1, 1, -3 * U, -3 * U},
  };
  for (const Case& c : cases) {
    gxEdge e;
    ASSERT_EQ(e.InitLine(c.p0, c.p1, nullptr, 0), c.made);
    if (!c.made) continue;
    EXPECT_EQ(e.firstY, c.firstY);
    EXPECT_EQ(e.lastY, c.lastY);
    EXPECT_EQ(e.winding, c.winding);
    EXPECT_EQ(e.x, c.x);
    EXPECT_EQ(e.dx, c.dx);
  }
  // A clip: rows outside give no edge; a top above the clip starts at it
  // with x advanced.
  const gxIRect clip = {0, 2, 10, 6};
  gxEdge e;
  EXPECT_FALSE(e.InitLine(gxPoint{0, 6 * U}, gxPoint{0, 9 * U}, &clip, 0));
  ASSERT_TRUE(e.InitLine(gxPoint{0, 0}, gxPoint{8 * U, 8 * U}, &clip, 0));
  EXPECT_EQ(e.firstY, 2);
  EXPECT_EQ(e.x, 2 * U + U / 2);
  // 16-bit rows (supersampled four times): a top beyond them is held at
  // -32767 with x moved back along the slope; a bottom beyond at 32767.
  ASSERT_TRUE(e.InitLine(gxPoint{0, -10000 * U}, gxPoint{0, 10 * U}, nullptr, 2));
  EXPECT_EQ(e.firstY, -32767);
  EXPECT_EQ(e.lastY, 39);
  ASSERT_TRUE(e.InitLine(gxPoint{0, -10000 * U}, gxPoint{10010 * U, 10 * U}, nullptr, 2));
  EXPECT_EQ(e.firstY, -32767);
  EXPECT_EQ(e.dx, U);
  EXPECT_EQ(e.x, 7233 * U + U / 2);  // row -32767 at slope 1 from row -40000 (x 0.5)
  ASSERT_TRUE(e.InitLine(gxPoint{0, 0}, gxPoint{0, 10000 * U}, nullptr, 2));
  EXPECT_EQ(e.lastY, 32767);

  const struct {
    int32_t dx, dy;
    int shift;
  } steps[] = {{0, 0, 0},   {31, 0, 0},  {32, 0, 0},       {0, 64, 1},
               {128, 0, 1}, {256, 0, 2}, {1 << 20, 0, 8}, {-(1 << 12), 5, 4}};
  for (const auto& s : steps) EXPECT_EQ(gx_DeviationToSteps(s.dx, s.dy), s.shift) << s.dx << "," << s.dy;

  // A flat quadratic and cubic still take two steps.
  const gxPoint quad[3] = {{0, 0}, {U, 2 * U}, {2 * U, 4 * U}};
  gxQuadEdge q;
  ASSERT_TRUE(q.InitQuad(quad, nullptr, 0));
  EXPECT_EQ(q.curveShift, 1);
  const gxPoint cubic[4] = {{0, 0}, {U, 2 * U}, {2 * U, 4 * U}, {3 * U, 6 * U}};
  gxCubicEdge cu;
  ASSERT_TRUE(cu.InitCubic(cubic, nullptr, 0));
  EXPECT_EQ(cu.curveShift, 1);
  EXPECT_LT(cu.curveCount, 0);
}

// The clip forms a fill meets: none, a rectangle inside, one spanning the
// width, and a region with runs (a frame with a hole and a notch).
gxRasterRegion ClipOf(int form) {
  gxRasterRegion r;
  switch (form) {
    case 0: r.SetRectLTRB(-8, -8, 80, 80); break;
    case 1: r.SetRectLTRB(10, 8, 50, 40); break;
    case 2: r.SetRectLTRB(-8, 12, 80, 44); break;
    default: {
      r.SetRectLTRB(4, 4, 60, 60);
      gxRasterRegion::CombineRect(&r, r, gxIRect{20, 20, 40, 40}, GX_REGION_DIFFERENCE);
      gxRasterRegion::CombineRect(&r, r, gxIRect{0, 30, 10, 34}, GX_REGION_XOR);
      gxRasterRegion::CombineRect(&r, r, gxIRect{25, 0, 27, 64}, GX_REGION_DIFFERENCE);
      break;
    }
  }
  return r;
}

TEST_F(Scan, PolygonsAgainstPixelCentres) {
  std::mt19937 rng(21);
  auto grid = [&](int range) { return double(int(rng() % uint32_t(range * 64)) - 4 * 64) / 64.0; };
  int checked = 0;
  for (int round = 0; round < 160; ++round) {
    const int fill = round % 4, form = (round / 4) % 4;
    SCOPED_TRACE(::testing::Message() << "round " << round << " fill " << fill << " clip " << form);
    gxPath path;
    std::vector<Poly> contours;
    const int nContours = 1 + int(rng() % 2);
    for (int c = 0; c < nContours; ++c) {
      Poly poly;
      const int n = 3 + int(rng() % 7);
      for (int i = 0; i < n; ++i) {
        const double x = grid(72), y = grid(72);
        poly.push_back({x, y});
        if (i == 0) path.MoveTo(Fx(x), Fx(y));
        else path.LineTo(Fx(x), Fx(y));
      }
      path.Close();
      contours.push_back(poly);
    }
    path.SetFillType(uint8_t(fill));
    const gxRasterRegion clip = ClipOf(form);
    CoverageBlitter b(-8, -8, 88, 88);
    gx_RasterizePath(path, clip, &b);
    EXPECT_EQ(b.outside, 0);
    EXPECT_EQ(b.twice, 0);
    EXPECT_EQ(b.bad, 0);
    int wrong = 0;
    for (int y = -8; y < 80; ++y)
      for (int x = -8; x < 80; ++x) {
        const double cx = x + 0.5, cy = y + 0.5;
        if (DistanceToContours(contours, cx, cy) < 1.0 / 64) continue;
        const int w = raster_reference::Winding(contours, cx, cy);
        bool in = (fill & 1) ? (w & 1) != 0 : w != 0;
        if (fill & 2) in = !in;
        in = in && clip.Contains(x, y);
        if ((b.At(x, y) != 0) != in && wrong++ < 4) ADD_FAILURE() << x << "," << y << " should be " << in;
        ++checked;
      }
    EXPECT_EQ(wrong, 0);
  }
  EXPECT_GT(checked, 1000000);
}

TEST_F(Scan, FillRulesClipsAndRegions) {
  // A figure eight of two loops over one middle square: even-odd leaves the
  // overlap empty, winding fills it.
  gxPath eight;
  eight.MoveTo(0, 0);
  eight.LineTo(20 * U, 0);
  eight.LineTo(20 * U, 10 * U);
  eight.LineTo(10 * U, 10 * U);
  eight.LineTo(10 * U, 0);
  eight.LineTo(30 * U, 0);  // back over the first loop's top
  eight.LineTo(30 * U, 10 * U);
  eight.LineTo(0, 10 * U);
  eight.Close();
  gxRasterRegion all;
  all.SetRectLTRB(-10, -10, 50, 50);
  for (int fill = 0; fill < 2; ++fill) {
    eight.SetFillType(uint8_t(fill));
    CoverageBlitter b(-10, -10, 60, 60);
    gx_RasterizePath(eight, all, &b);
    EXPECT_EQ(b.At(15, 5) != 0, fill == 0);
    EXPECT_EQ(b.At(5, 5), 255);
    EXPECT_EQ(b.At(25, 5), 255);
  }
  // Inverse of an empty path: the whole clip; of a path inside the clip:
  // the clip less the path, above, below and beside it.
  gxPath none;
  none.SetFillType(2);
  const gxRasterRegion frame = ClipOf(3);
  CoverageBlitter e(-10, -10, 80, 80);
  gx_RasterizePath(none, frame, &e);
  for (int y = -10; y < 70; ++y)
    for (int x = -10; x < 70; ++x) ASSERT_EQ(e.At(x, y) != 0, frame.Contains(x, y)) << x << "," << y;
  gxPath box;
  box.AddRect(10 * U, 10 * U, 20 * U, 20 * U);
  box.SetFillType(2);
  gxRasterRegion clip;
  clip.SetRectLTRB(0, 0, 30, 30);
  CoverageBlitter inv(-5, -5, 40, 40);
  gx_RasterizePath(box, clip, &inv);
  EXPECT_EQ(inv.twice, 0);
  const struct {
    int x, y, v;
  } probes[] = {{5, 5, 255}, {15, 5, 255}, {15, 25, 255}, {5, 15, 255}, {25, 15, 255}, {15, 15, 0}, {-1, 15, 0},
                {30, 15, 0}, {15, 30, 0}};
  for (const auto& p : probes) EXPECT_EQ(inv.At(p.x, p.y), p.v) << p.x << "," << p.y;
  // An inverse path outside the clip fills the clip.
  gxPath far;
  far.AddRect(100 * U, 100 * U, 110 * U, 110 * U);
  far.SetFillType(2);
  CoverageBlitter outside(-5, -5, 40, 40);
  gx_RasterizePath(far, clip, &outside);
  EXPECT_EQ(outside.At(0, 0), 255);
  EXPECT_EQ(outside.At(29, 29), 255);

  // The clipper choice.
  const gxIRect bounds = {10, 10, 20, 20};
  struct Choice {
    gxIRect clip;
    bool complex;
    int kind;  // 0 the blitter, no clip; 1 the blitter with the clip; 2 rect clipper; 3 region; 4 none
  };
  const Choice choices[] = {{{0, 0, 30, 30}, false, 0}, {{0, 15, 30, 30}, false, 1}, {{15, 0, 30, 30}, false, 2},
                            {{40, 40, 50, 50}, false, 4}, {{0, 0, 30, 30}, true, 3}};
  for (const Choice& c : choices) {
    gxRasterRegion r;
    r.SetRect(c.clip);
    if (c.complex) gxRasterRegion::CombineRect(&r, r, gxIRect{1, 1, 2, 2}, GX_REGION_DIFFERENCE);
    CoverageBlitter target(0, 0, 1, 1);
    gxClipperSet set;
    set.Init(&target, &r, bounds);
    const int kind = !set.blitter                         ? 4
                     : set.blitter == &set.regionClipper ? 3
                     : set.blitter == &set.rectClipper   ? 2
                     : set.clip                          ? 1
                                                         : 0;
    EXPECT_EQ(kind, c.kind) << c.clip.left << "," << c.clip.top;
  }
}

TEST_F(Scan, RegionOfAPath) {
  // The region of random polygons under every clip form is the set of the
  // pixels the fill writes.
  std::mt19937 rng(8);
  for (int round = 0; round < 48; ++round) {
    gxPath path;
    const int n = 3 + int(rng() % 12);
    for (int i = 0; i < n; ++i) {
      const gxFixed x = gxFixed(rng() % (70u * U)) - 4 * U, y = gxFixed(rng() % (70u * U)) - 4 * U;
      if (i == 0) path.MoveTo(x, y);
      else path.LineTo(x, y);
    }
    path.SetFillType(uint8_t(round % 4));
    const gxRasterRegion clip = ClipOf(round % 4);
    gxRasterRegion region;
    gxRasterRegion::SetPath(&region, path, clip);
    CoverageBlitter b(-8, -8, 88, 88);
    gx_RasterizePath(path, clip, &b);
    for (int y = -8; y < 80; ++y)
      for (int x = -8; x < 80; ++x) ASSERT_EQ(region.Contains(x, y), b.At(x, y) != 0) << round << ": " << x << "," << y;
  }
  // Many narrow spans on a row cut by a clip of many intervals: every piece
  // is kept (a row holds more words than the points or the widest band).
  gxPath comb;
  for (int i = 0; i < 12; ++i) {
    comb.MoveTo((i * 8) * U, 0);
    comb.LineTo((i * 8 + 6) * U, 0);
    comb.LineTo((i * 8 + 3) * U, 40 * U);
    comb.Close();
  }
  gxRasterRegion bars;
  for (int i = 0; i < 48; ++i) gxRasterRegion::CombineRect(&bars, bars, gxIRect{i * 2, 0, i * 2 + 1, 2}, GX_REGION_UNION);
  gxRasterRegion cut;
  gxRasterRegion::SetPath(&cut, comb, bars);
  CoverageBlitter cb(0, 0, 100, 2);
  gx_RasterizePath(comb, bars, &cb);
  for (int x = 0; x < 100; ++x) ASSERT_EQ(cut.Contains(x, 0), cb.At(x, 0) != 0) << x;
  EXPECT_GT(cb.spans, 40);

  // Points running upward, each a new minimum: the full area.
  gxPath up;
  up.MoveTo(0, 30 * U);
  up.LineTo(10 * U, 20 * U);
  up.LineTo(20 * U, 10 * U);
  up.LineTo(30 * U, 0);
  up.LineTo(30 * U, 30 * U);
  gxRasterRegion big;
  big.SetRectLTRB(0, 0, 100, 100);
  gxRasterRegion tri;
  gxRasterRegion::SetPath(&tri, up, big);
  // Row 0's centre meets the path at x 29.5 only: the area starts on row 1.
  EXPECT_EQ(tri.Bounds(), (gxIRect{1, 1, 30, 30}));
  EXPECT_TRUE(tri.Contains(29, 1));
  EXPECT_TRUE(tri.Contains(5, 28));
  // A single move with the inverse bit: the clip; without it: empty.
  gxPath move;
  move.MoveTo(U, U);
  move.SetFillType(2);
  const gxRasterRegion frame = ClipOf(3);
  EXPECT_TRUE(gxRasterRegion::SetPath(&tri, move, frame));
  EXPECT_EQ(tri.Runs(), frame.Runs());
  move.SetFillType(0);
  EXPECT_FALSE(gxRasterRegion::SetPath(&tri, move, big));
  // A rectangle path gives the rectangle form.
  gxPath rect;
  rect.AddRect(2 * U, 3 * U, 12 * U, 9 * U);
  EXPECT_TRUE(gxRasterRegion::SetPath(&tri, rect, big));
  EXPECT_TRUE(tri.IsRect());
  EXPECT_EQ(tri.Bounds(), (gxIRect{2, 3, 12, 9}));
}

TEST_F(Scan, TriangleAndRefusedEdgeBlock) {
  const gxPoint tri[3] = {{0, 0}, {20 * U, 0}, {0, 20 * U}};
  gxRasterRegion clip;
  clip.SetRectLTRB(0, 0, 10, 30);
  CoverageBlitter b(0, 0, 40, 40);
  gx_RasterizeTriangle(tri, &clip, &b);
  EXPECT_EQ(b.At(9, 0), 255);
  EXPECT_EQ(b.At(10, 0), 0);
  EXPECT_EQ(b.At(0, 19), 255);
  EXPECT_EQ(b.At(5, 16), 0);
  EXPECT_EQ(b.outside, 0);

  // The heap refuses the edge block: nothing is drawn.
  gxPath path;
  path.AddCircle(20 * U, 20 * U, 10 * U);
  gxRasterRegion all;
  all.SetRectLTRB(0, 0, 40, 40);
  gx_SetAllocationBudget(0);
  CoverageBlitter none(0, 0, 40, 40);
  gx_RasterizePath(path, all, &none);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(none.spans + none.rects, 0);
  CoverageBlitter some(0, 0, 40, 40);
  gx_RasterizePath(path, all, &some);
  EXPECT_EQ(some.At(20, 20), 255);
}

TEST_F(Scan, ContoursGoingOnAfterAClose) {
  // Each close without a move starts the next line at the first point: one
  // closing line more than the contour has points, 600 edges from 301 points.
  gxPath spokes;
  spokes.MoveTo(10 * U, 10 * U);
  for (int i = 0; i < 300; ++i) {
    spokes.LineTo((12 + i % 60) * U, 60 * U);
    spokes.Close();
  }
  EXPECT_EQ(gx_CountEdgeSlots(spokes), 600);
  gxRasterRegion all;
  all.SetRectLTRB(0, 0, 80, 80);
  // Thin triangles the same way: 601 points, 900 edges.
  gxPath fan;
  fan.MoveTo(10 * U, 10 * U);
  for (int i = 0; i < 300; ++i) {
    fan.LineTo((12 + i % 60) * U, 60 * U);
    fan.LineTo((13 + i % 60) * U, 60 * U);
    fan.Close();
  }
  EXPECT_EQ(gx_CountEdgeSlots(fan), 900);
  for (const gxPath* path : {&spokes, &fan}) {
    CoverageBlitter aliased(0, 0, 80, 80), anti(0, 0, 80, 80);
    gx_RasterizePath(*path, all, &aliased);
    gx_FillAntiPath(*path, all, &anti);
    gxRasterRegion region;
    gxRasterRegion::SetPath(&region, *path, all);
    const bool filled = path == &fan;
    EXPECT_EQ(aliased.outside + anti.outside, 0);
    EXPECT_EQ(aliased.At(40, 58), filled ? 255 : 0);
    EXPECT_EQ(anti.At(40, 58) > 0, filled);
    EXPECT_EQ(region.Contains(40, 58), filled);
    EXPECT_EQ(aliased.At(5, 58) + anti.At(5, 58), 0);
  }
  // Curves after closes count their split pieces.
  gxPath curves;
  curves.MoveTo(0, 0);
  for (int i = 0; i < 40; ++i) {
    curves.CubicTo(40 * U, 40 * U, 0, 40 * U, 40 * U, 0);
    curves.Close();
    curves.QuadTo(20 * U, 40 * U, 40 * U, 0);
    curves.Close();
  }
  EXPECT_GE(gx_CountEdgeSlots(curves), 40 * (3 + 1 + 2 + 1));
  CoverageBlitter c(0, 0, 80, 80);
  gx_FillAntiPath(curves, all, &c);
  EXPECT_EQ(c.outside, 0);
  EXPECT_GT(c.At(20, 20), 0);
}

#ifdef CORVANE_HAVE_CAIRO
// Curves against cairo's aliased fill: pixels may differ only where the
// centre lies close to the curve: the stepping keeps chords within about
// half a pixel of the curve (a whole one at worst) and cairo flattens with
// its own tolerance.
TEST_F(Scan, CurvesAgainstCairo) {
  std::mt19937 rng(4);
  auto coord = [&]() { return double(rng() % 6400) / 100.0; };
  int differing = 0, total = 0;
  for (int round = 0; round < 40; ++round) {
    gxPath path;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 64, 64);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const int fill = round % 2;
    cairo_set_fill_rule(cr, fill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    path.SetFillType(uint8_t(fill));
    Poly outline;
    double x0 = coord(), y0 = coord();
    // Cairo takes the same 16.16 positions.
    auto snap = [](double v) { return raster_reference::Dbl(Fx(v)); };
    x0 = snap(x0), y0 = snap(y0);
    path.MoveTo(Fx(x0), Fx(y0));
    cairo_move_to(cr, x0, y0);
    outline.push_back({x0, y0});
    for (int k = 0; k < 3; ++k) {
      double p[6];
      for (double& v : p) v = snap(coord());
      if ((round + k) % 2) {
        const raster_reference::Pt q0 = {outline.back().x, outline.back().y};
        path.QuadTo(Fx(p[0]), Fx(p[1]), Fx(p[2]), Fx(p[3]));
        cairo_curve_to(cr, q0.x + 2.0 / 3 * (p[0] - q0.x), q0.y + 2.0 / 3 * (p[1] - q0.y),
                       p[2] + 2.0 / 3 * (p[0] - p[2]), p[3] + 2.0 / 3 * (p[1] - p[3]), p[2], p[3]);
        raster_reference::AddQuad(&outline, p[0], p[1], p[2], p[3], 500);
      } else {
        path.CubicTo(Fx(p[0]), Fx(p[1]), Fx(p[2]), Fx(p[3]), Fx(p[4]), Fx(p[5]));
        cairo_curve_to(cr, p[0], p[1], p[2], p[3], p[4], p[5]);
        raster_reference::AddCubic(&outline, p[0], p[1], p[2], p[3], p[4], p[5], 500);
      }
    }
    path.Close();
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(s);
    gxRasterRegion all;
    all.SetRectLTRB(0, 0, 64, 64);
    CoverageBlitter b(0, 0, 64, 64);
    gx_RasterizePath(path, all, &b);
    EXPECT_EQ(b.twice, 0);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    const std::vector<Poly> contours = {outline};
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        ++total;
        if ((data[y * stride + x] != 0) == (b.At(x, y) != 0)) continue;
        ++differing;
        EXPECT_LT(DistanceToContours(contours, x + 0.5, y + 0.5), 1.0) << "round " << round << " " << x << "," << y;
      }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
  }
  EXPECT_LT(differing, total / 200);
}
#endif

}  // namespace
