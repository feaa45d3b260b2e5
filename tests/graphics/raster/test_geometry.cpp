// Curve geometry against double-precision references: vector lengths,
// roots in (0, 1), evaluation and splitting of quadratics and cubics, the
// Y-monotonic splits and arcs of the unit circle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/geometry/gxMatrix.h"

namespace {

constexpr double kOne = 65536.0;

gxPoint P(double x, double y) { return gxPoint{int32_t(std::lround(x * kOne)), int32_t(std::lround(y * kOne))}; }

bool Monotonic(const gxPoint* p, int n) {
  bool up = true, down = true;
  for (int i = 1; i < n; ++i) {
    up = up && p[i].y >= p[i - 1].y;
    down = down && p[i].y <= p[i - 1].y;
  }
  return up || down;
}

TEST(GxGeometry, RectsAndBounds) {
  gxRect r = {5, 9, 1, 2};
  gx_SortRect(&r);
  EXPECT_EQ(r, (gxRect{1, 2, 5, 9}));
  gxPoint pts[3] = {{4, -2}, {-7, 5}, {1, 1}};
  gx_PointsBounds(&r, pts, 3);
  EXPECT_EQ(r, (gxRect{-7, -2, 4, 5}));
  gx_PointsBounds(&r, pts, 1);
  EXPECT_EQ(r, (gxRect{4, -2, 4, -2}));
  gxPoint v;
  gx_ScaleVector(gxPoint{0x20000, -0x10000}, 0x8000, &v);
  EXPECT_EQ(v, (gxPoint{0x10000, -0x8000}));
}

TEST(GxGeometry, SetVectorLength) {
  gxPoint out;
  EXPECT_FALSE(gx_SetVectorLength(&out, 0, 0, 0x10000));
  ASSERT_TRUE(gx_SetVectorLength(&out, 0, -5, 0x30000));
  EXPECT_EQ(out, (gxPoint{0, -0x30000}));
  ASSERT_TRUE(gx_SetVectorLength(&out, 7, 0, 0x30000));
  EXPECT_EQ(out, (gxPoint{0x30000, 0}));
  ASSERT_TRUE(gx_SetVectorLength(&out, 3 << 16, 4 << 16, 10 << 16));
  EXPECT_NEAR(out.x, 6 << 16, 8);
  EXPECT_NEAR(out.y, 8 << 16, 8);
  std::mt19937 rng(9);
  for (int i = 0; i < 20000; ++i) {
    int32_t dx = int32_t(rng() >> (rng() % 31)) * ((i & 1) ? -1 : 1);
    int32_t dy = int32_t(rng() >> (rng() % 31)) * ((i & 2) ? -1 : 1);
    int32_t len = int32_t(rng() % (100 << 16)) + 1;
    if (dx == 0 && dy == 0) continue;
    ASSERT_TRUE(gx_SetVectorLength(&out, dx, dy, len));
    double h = std::hypot(double(dx), double(dy));
    // The magnitudes were cut to 15 bits and the reciprocal is 2.14: the
    // direction keeps about 12 bits.
    ASSERT_NEAR(out.x, dx / h * len, len * 5e-4 + 4) << dx << "," << dy;
    ASSERT_NEAR(out.y, dy / h * len, len * 5e-4 + 4) << dx << "," << dy;
  }
}

TEST(GxGeometry, RootsStrictlyInsideTheUnit) {
  gxFixed roots[2];
  // (t - 0.25)(t - 0.75) = t^2 - t + 0.1875
  ASSERT_EQ(gx_QuadRootsInUnit(0x10000, -0x10000, 0x3000, roots), 2);
  EXPECT_EQ(roots[0], 0x4000);
  EXPECT_EQ(roots[1], 0xc000);
  // Roots at 0 and 1 are not reported: t^2 - t.
  EXPECT_EQ(gx_QuadRootsInUnit(0x10000, -0x10000, 0, roots), 0);
  // A double root counts once: (t - 0.5)^2.
  ASSERT_EQ(gx_QuadRootsInUnit(0x10000, -0x10000, 0x4000, roots), 1);
  EXPECT_EQ(roots[0], 0x8000);
  // Linear: 2t - 1.
  ASSERT_EQ(gx_QuadRootsInUnit(0, 0x20000, -0x10000, roots), 1);
  EXPECT_EQ(roots[0], 0x8000);
  EXPECT_EQ(gx_QuadRootsInUnit(0x10000, 0, 0x10000, roots), 0);  // no real root
  std::mt19937 rng(4);
  for (int i = 0; i < 20000; ++i) {
    double r0 = (rng() % 1000) / 1000.0, r1 = (rng() % 1000) / 1000.0, a = 1 + rng() % 50;
    // a (t - r0)(t - r1)
    gxFixed A = int32_t(a * kOne), B = int32_t(std::lround(-a * (r0 + r1) * kOne)),
            C = int32_t(std::lround(a * r0 * r1 * kOne));
    int n = gx_QuadRootsInUnit(A, B, C, roots);
    int expected = (r0 > 0.002 ? 1 : 0) + (r1 > 0.002 && std::fabs(r1 - r0) > 0.002 ? 1 : 0);
    if (std::fabs(r0 - r1) < 0.01 || r0 < 0.01 || r1 < 0.01) continue;  // too close to call
    ASSERT_EQ(n, expected) << r0 << " " << r1;
    double lo = std::min(r0, r1), hi = std::max(r0, r1);
    EXPECT_NEAR(roots[0] / kOne, lo, 2e-3);
    EXPECT_NEAR(roots[1] / kOne, hi, 2e-3);
  }
}

TEST(GxGeometry, EvaluationAndSplitsMatchDoubles) {
  std::mt19937 rng(8);
  auto c = [&]() { return (int32_t(rng() % 2000) - 1000) / 7.0; };
  for (int i = 0; i < 2000; ++i) {
    gxPoint q[3] = {P(c(), c()), P(c(), c()), P(c(), c())};
    gxPoint k[4] = {P(c(), c()), P(c(), c()), P(c(), c()), P(c(), c())};
    const gxFixed t = int32_t(rng() % 0xffff) + 1;
    const double tt = t / kOne;
    auto quad = [&](double a, double b, double cc) { return (1 - tt) * (1 - tt) * a + 2 * tt * (1 - tt) * b + tt * tt * cc; };
    auto cubic = [&](double a, double b, double cc, double d) {
      double u = 1 - tt;
      return u * u * u * a + 3 * u * u * tt * b + 3 * u * tt * tt * cc + tt * tt * tt * d;
    };
    gxPoint p, tan;
    gx_EvalQuad(q, t, &p, &tan);
    ASSERT_NEAR(p.x, quad(q[0].x, q[1].x, q[2].x), 8);
    ASSERT_NEAR(tan.y, 2 * ((1 - tt) * (q[1].y - q[0].y) + tt * (q[2].y - q[1].y)), 8);
    gxPoint split[5];
    gx_SplitQuadAt(q, split, t);
    ASSERT_NEAR(split[2].x, p.x, 4);
    ASSERT_NEAR(split[2].y, p.y, 4);
    EXPECT_EQ(split[0], q[0]);
    EXPECT_EQ(split[4], q[2]);

    gxPoint bend;
    gx_EvalCubic(k, t, &p, &tan, &bend);
    ASSERT_NEAR(p.y, cubic(k[0].y, k[1].y, k[2].y, k[3].y), 16);
    double u = 1 - tt;
    ASSERT_NEAR(tan.x, u * u * (k[1].x - k[0].x) + 2 * u * tt * (k[2].x - k[1].x) + tt * tt * (k[3].x - k[2].x), 16);
    ASSERT_NEAR(bend.x, u * (k[2].x - 2.0 * k[1].x + k[0].x) + tt * (k[3].x - 2.0 * k[2].x + k[1].x), 16);
    gxPoint seven[7];
    gx_SplitCubicAt(k, seven, t);
    ASSERT_NEAR(seven[3].x, p.x, 8);
    gx_SplitCubicInHalf(k, seven);
    ASSERT_NEAR(seven[3].y, (k[0].y + 3.0 * k[1].y + 3.0 * k[2].y + k[3].y) / 8, 4);
  }
  gxPoint five[4] = {{5, 0}, {9, 0}, {9, 0}, {9, 0}};
  EXPECT_EQ(gx_CubicValueAt(&five[0].x, 0), 5);
}

TEST(GxGeometry, QuadYTurnSplitsIntoMonotonicHalves) {
  gxPoint dst[5];
  gxPoint level[3] = {P(0, 0), P(1, 0), P(2, 3)};
  EXPECT_EQ(gx_SplitQuadAtYTurn(level, dst), 0);
  EXPECT_EQ(dst[1], level[1]);
  gxPoint bump[3] = {P(0, 0), P(1, 4), P(2, 1)};
  ASSERT_EQ(gx_SplitQuadAtYTurn(bump, dst), 1);
  EXPECT_TRUE(Monotonic(dst, 3));
  EXPECT_TRUE(Monotonic(dst + 2, 3));
  EXPECT_EQ(dst[1].y, dst[2].y);
  EXPECT_EQ(dst[3].y, dst[2].y);
  // The turn of y = 8t(1-t) + t^2 lies at t = 4/7: the peak 16/7.
  EXPECT_NEAR(dst[2].y / kOne, 16.0 / 7.0, 1e-3);
}

TEST(GxGeometry, CubicYTurns) {
  gxPoint s[4] = {P(0, 0), P(1, 5), P(2, -5), P(3, 0)};
  gxPoint dst[10];
  ASSERT_EQ(gx_SplitCubicAtYTurns(s, dst), 2);
  for (int piece = 0; piece < 3; ++piece) EXPECT_TRUE(Monotonic(dst + 3 * piece, 4)) << piece;
  EXPECT_EQ(dst[0], s[0]);
  EXPECT_EQ(dst[9], s[3]);
  // y(t) = 15t(1-t)^2 - 15t^2(1-t): turns at t = (3 -+ sqrt(3)) / 6.
  EXPECT_NEAR(dst[3].x / kOne, 3 * (3 - std::sqrt(3.0)) / 6, 2e-3);
  gxPoint mono[4] = {P(0, 0), P(1, 1), P(2, 2), P(3, 3)};
  EXPECT_EQ(gx_SplitCubicAtYTurns(mono, dst), 0);
  EXPECT_EQ(dst[3], mono[3]);
  gxPoint one[4] = {P(0, 0), P(1, 4), P(2, 4), P(3, 1)};
  ASSERT_EQ(gx_SplitCubicAtYTurns(one, dst), 1);
  EXPECT_TRUE(Monotonic(dst, 4));
  EXPECT_TRUE(Monotonic(dst + 3, 4));
  // Control points 22,000 px apart: 3 (y1 - y2) passes 32 bits; the same
  // turns as the small one, scaled.
  gxPoint far[4] = {P(0, 0), P(1, 11000), P(2, -11000), P(3, 0)};
  ASSERT_EQ(gx_SplitCubicAtYTurns(far, dst), 2);
  for (int piece = 0; piece < 3; ++piece) EXPECT_TRUE(Monotonic(dst + 3 * piece, 4)) << piece;
  EXPECT_NEAR(dst[3].x / kOne, 3 * (3 - std::sqrt(3.0)) / 6, 2e-3);
  EXPECT_NEAR(dst[6].x / kOne, 3 * (3 + std::sqrt(3.0)) / 6, 2e-3);
}

TEST(GxGeometry, SharpestBend) {
  gxPoint dst[5];
  gxPoint sym[3] = {P(0, 0), P(1, 2), P(2, 0)};
  ASSERT_EQ(gx_SplitQuadAtSharpestBend(sym, dst), 2);
  EXPECT_EQ(dst[2], P(1, 1));  // t = 1/2
  gxPoint straight[3] = {P(0, 0), P(1, 1), P(2, 2)};
  EXPECT_EQ(gx_SplitQuadAtSharpestBend(straight, dst), 1);
  EXPECT_EQ(dst[1], straight[1]);
}

double Radius(const gxPoint& p) { return std::hypot(p.x / kOne, p.y / kOne); }

TEST(GxGeometry, UnitArcs) {
  gxPoint out[17];
  // 90 degrees: two quadratics, the table's first five points.
  ASSERT_EQ(gx_BuildUnitArc(gxPoint{0x10000, 0}, gxPoint{0, 0x10000}, GX_ARC_CLOCKWISE, nullptr, out), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], gx_UnitCircleQuads[i]) << i;
  // The same vectors counter-clockwise run the long way round (270 degrees).
  int n = gx_BuildUnitArc(gxPoint{0x10000, 0}, gxPoint{0, 0x10000}, GX_ARC_COUNTER_CLOCKWISE, nullptr, out);
  EXPECT_EQ(n, 13);
  EXPECT_EQ(out[2], (gxPoint{46341, -46341}));  // mirrored: toward -y first
  EXPECT_NEAR(out[n - 1].x, 0, 2);
  EXPECT_NEAR(out[n - 1].y, 0x10000, 2);
  // A stop just short of an axis: sought along its larger component the
  // octant's flat end would never reach it and the arc would stop at 45.
  n = gx_BuildUnitArc(gxPoint{0x10000, 0}, gxPoint{183, 0x10000}, GX_ARC_CLOCKWISE, nullptr, out);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(out[4], (gxPoint{183, 0x10000}));
  // Nearly no turn: one point.
  EXPECT_EQ(gx_BuildUnitArc(gxPoint{0x10000, 0}, gxPoint{0x10000, 10}, GX_ARC_CLOCKWISE, nullptr, out), 1);
  EXPECT_EQ(out[0], (gxPoint{0x10000, 0}));
  // Half circle.
  EXPECT_EQ(gx_BuildUnitArc(gxPoint{0, 0x10000}, gxPoint{0, -0x10000}, GX_ARC_CLOCKWISE, nullptr, out), 9);
  EXPECT_EQ(out[8], (gxPoint{0, -0x10000}));
  // Random arcs: on-curve points on the circle, the last one at the stop,
  // control points where the tangents meet (radius 1 / cos(half the span)).
  std::mt19937 rng(2);
  for (int i = 0; i < 3000; ++i) {
    double a0 = (rng() % 6283) / 1000.0, a1 = (rng() % 6283) / 1000.0;
    gxPoint u = P(std::cos(a0), std::sin(a0)), v = P(std::cos(a1), std::sin(a1));
    int dir = int(rng() & 1);
    n = gx_BuildUnitArc(u, v, dir, nullptr, out);
    ASSERT_EQ(n % 2, 1);
    for (int k = 0; k < n; k += 2) ASSERT_NEAR(Radius(out[k]), 1.0, 2e-4) << i << " point " << k;
    if (n > 1) {
      ASSERT_NEAR(out[n - 1].x, v.x, 8) << i << " u " << u.x << "," << u.y << " v " << v.x << "," << v.y << " dir " << dir << " n " << n;
      ASSERT_NEAR(out[n - 1].y, v.y, 8) << i;
      for (int k = 1; k < n; k += 2) ASSERT_GE(Radius(out[k]), 1.0 - 2e-4);
      ASSERT_LE(Radius(out[1]), 1.0824 + 1e-3);  // 1 / cos(22.5 degrees) at most
    }
  }
  // Through a matrix: a circle of radius 10 about (100, 50).
  gxMatrix m;
  m.SetRectMapping(gxRect{-0x10000, -0x10000, 0x10000, 0x10000}, gxRect{90 << 16, 40 << 16, 110 << 16, 60 << 16});
  n = gx_BuildUnitArc(gxPoint{0x10000, 0}, gxPoint{0, 0x10000}, GX_ARC_CLOCKWISE, &m, out);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(out[0], (gxPoint{110 << 16, 50 << 16}));
  EXPECT_EQ(out[4], (gxPoint{100 << 16, 60 << 16}));
}

}  // namespace
