// The stroker in a started engine (paths live on the engine heap): the shape
// of outlines for each cap and join, and the area an outline covers (its
// non-zero winding at pixel centres, computed here from finely flattened
// curves) against the exact distance to the source for round caps and
// joins.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/geometry/gxStroke.h"
#include "tests/graphics/raster/test_scan_reference.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using raster_reference::Fx;
using raster_reference::Poly;

class Stroke : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

gxPath Outline(const gxPath& src, double width, int cap, int join, double limit = 4, bool fill = false) {
  gxPath out;
  gxStrokeParams p = {Fx(width), Fx(limit), uint8_t(cap), uint8_t(join), uint8_t(fill)};
  gxStroke::StrokePath(p, src, &out);
  return out;
}

std::vector<uint8_t> Verbs(const gxPath& p) { return std::vector<uint8_t>(p.Verbs(), p.Verbs() + p.VerbCount()); }

int Closes(const gxPath& p) {
  int n = 0;
  for (int i = 0; i < p.VerbCount(); ++i) n += p.Verbs()[i] == GX_VERB_CLOSE;
  return n;
}

TEST_F(Stroke, ShapesOfCapsAndJoins) {
  // Zero length: nothing, not even a cap; too thin: nothing.
  gxPath dot;
  dot.MoveTo(Fx(5), Fx(5));
  dot.LineTo(Fx(5) + 3, Fx(5) + 5);
  for (int cap = 0; cap < 3; ++cap) EXPECT_EQ(Outline(dot, 4, cap, 0).VerbCount(), 0);
  gxPath line;
  line.MoveTo(0, 0);
  line.LineTo(Fx(10), 0);
  gxPath thin;
  gxStrokeParams p = {1, Fx(4), 0, 0, 0};
  gxStroke::StrokePath(p, line, &thin);
  EXPECT_EQ(thin.VerbCount(), 0);

  // The square cap extends the line itself: one rectangle of five points.
  gxPath sq = Outline(line, 2, GX_CAP_SQUARE, 0);
  const std::vector<gxPoint> want = {{0, Fx(-1)}, {Fx(11), Fx(-1)}, {Fx(11), Fx(1)}, {Fx(-1), Fx(1)}, {Fx(-1), Fx(-1)}};
  ASSERT_EQ(sq.PointCount(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(sq.Points()[i], want[size_t(i)]) << i;
  EXPECT_EQ(Verbs(sq), (std::vector<uint8_t>{0, 1, 1, 1, 1, 4}));
  // Butt: the plain rectangle; round: two half circles of cubics.
  gxRect b;
  Outline(line, 2, GX_CAP_BUTT, 0).ComputeBounds(&b);
  EXPECT_EQ(b, (gxRect{0, Fx(-1), Fx(10), Fx(1)}));
  gxPath round = Outline(line, 2, GX_CAP_ROUND, 0);
  round.ComputeBounds(&b);
  EXPECT_EQ(b, (gxRect{Fx(-1), Fx(-1), Fx(11), Fx(1)}));

  // Corners: 90 degrees mitered at limit 4 (the miter point reaches
  // (11, -1)); 20 degrees blunt at 4 but mitered at 10; any limit <= 1 is a
  // bevel.
  struct Corner {
    double angle, limit;
    bool mitered;
  };
  const Corner corners[] = {{90, 4, true}, {90, 1, false}, {90, 0.5, false}, {20, 4, false}, {20, 10, true},
                            {60, 1.9, false}, {60, 2.1, true}};
  for (const Corner& c : corners) {
    SCOPED_TRACE(::testing::Message() << c.angle << " deg, limit " << c.limit);
    // In along +x to (10, 0), out turning by 180 - angle (clockwise).
    const double turn = (180 - c.angle) * M_PI / 180;
    gxPath corner;
    corner.MoveTo(0, 0);
    corner.LineTo(Fx(10), 0);
    corner.LineTo(Fx(10 + 10 * std::cos(turn)), Fx(10 * std::sin(turn)));
    gxPath out = Outline(corner, 2, GX_CAP_BUTT, GX_JOIN_MITER, c.limit);
    // The tip of the miter lies 1/sin(angle/2) from the corner.
    const double reach = 1 / std::sin(c.angle * M_PI / 360);
    double far = 0;
    for (int i = 0; i < out.PointCount(); ++i) {
      const double d = std::hypot(out.Points()[i].x / 65536.0 - 10, out.Points()[i].y / 65536.0);
      if (d < 7) far = std::max(far, d);  // the corner's points, not the far ends
    }
    if (c.mitered) EXPECT_NEAR(far, reach, 0.01);
    else EXPECT_LT(far, 1.01);
  }

  // A reversal: blunt with the miter join, a half circle with the round one.
  gxPath back;
  back.MoveTo(0, 0);
  back.LineTo(Fx(10), 0);
  back.LineTo(Fx(3), 0);
  Outline(back, 4, GX_CAP_BUTT, GX_JOIN_MITER).ComputeBounds(&b);
  EXPECT_EQ(b.right, Fx(10));
  Outline(back, 4, GX_CAP_BUTT, GX_JOIN_ROUND).ComputeBounds(&b);
  EXPECT_NEAR(b.right, Fx(12), 2);

  // A quadratic that doubles back gets a circle at its turning point (the
  // extra contour), closed.
  gxPath uturn;
  uturn.MoveTo(0, 0);
  uturn.QuadTo(Fx(20), 0, 0, 0 + 1);
  gxPath cusp = Outline(uturn, 2, GX_CAP_BUTT, GX_JOIN_MITER);
  EXPECT_EQ(Closes(cusp), 2);  // the outline and the circle

  // Closed: two closed outlines; stroke-and-fill appends the source.
  gxPath square;
  square.AddRect(0, 0, Fx(10), Fx(10));
  gxPath ring = Outline(square, 2, GX_CAP_BUTT, GX_JOIN_MITER);
  EXPECT_EQ(Closes(ring), 2);
  gxPath filled = Outline(square, 2, GX_CAP_BUTT, GX_JOIN_MITER, 4, true);
  EXPECT_GE(filled.PointCount(), ring.PointCount() + square.PointCount());
  EXPECT_EQ(Closes(filled), 3);
}

// Round caps and joins cover exactly the points within half the width of
// the source: pixel centres are compared with the distance to the source
// (a finely sampled curve), except near the boundary (0.06 px for lines).
TEST_F(Stroke, RoundStrokesCoverTheDistance) {
  std::mt19937 rng(5);
  auto coord = [&]() { return 4 + double(rng() % 5600) / 100.0; };
  int checked = 0;
  for (int round = 0; round < 60; ++round) {
    gxPath src;
    Poly sourceLine;  // the source, flattened
    double x = coord(), y = coord();
    src.MoveTo(Fx(x), Fx(y));
    sourceLine.push_back({x, y});
    const int kind = round % 3;  // lines, quadratics, cubics
    for (int s = 0; s < 3; ++s) {
      if (kind == 0) {
        double nx = coord(), ny = coord();
        src.LineTo(Fx(nx), Fx(ny));
        raster_reference::AddLine(&sourceLine, nx, ny);
      } else if (kind == 1) {
        double cx = coord(), cy = coord(), nx = coord(), ny = coord();
        src.QuadTo(Fx(cx), Fx(cy), Fx(nx), Fx(ny));
        raster_reference::AddQuad(&sourceLine, cx, cy, nx, ny, 400);
      } else {
        double c1x = coord(), c1y = coord(), c2x = coord(), c2y = coord(), nx = coord(), ny = coord();
        src.CubicTo(Fx(c1x), Fx(c1y), Fx(c2x), Fx(c2y), Fx(nx), Fx(ny));
        raster_reference::AddCubic(&sourceLine, c1x, c1y, c2x, c2y, nx, ny, 600);
      }
    }
    const double width = 1 + double(rng() % 800) / 100.0;
    gxPath out = Outline(src, width, GX_CAP_ROUND, GX_JOIN_ROUND);
    std::vector<Poly> contours = raster_reference::Flatten(out, 64);
    // Offset curves bend their control points by the normal of the chord:
    // they stray from the true offset by a few hundredths of the radius.
    const double band = kind == 0 ? 0.06 : 0.06 + 0.07 * width / 2;
    int wrong = 0;
    double worst = 0;
    for (int py = 0; py < 64; ++py)
      for (int px = 0; px < 64; ++px) {
        const double cx = px + 0.5, cy = py + 0.5;
        const double d = raster_reference::DistanceToPolyline(sourceLine, cx, cy) - width / 2;
        if (std::fabs(d) < band) continue;
        const bool inside = raster_reference::Winding(contours, cx, cy) != 0;
        if (inside != (d < 0)) {
          ++wrong;
          worst = std::max(worst, std::fabs(d));
        }
        ++checked;
      }
    EXPECT_EQ(wrong, 0) << "round " << round << " width " << width << " worst " << worst;
  }
  EXPECT_GT(checked, 100000);
}

}  // namespace
