// Paths in a started engine (their arrays come from the engine heap): the
// builders and their edge cases, the growth rule, the iterator with and
// without forced closing, ovals and rounded rectangles against the circle,
// transformation, reversed and transformed contours, flattening, and
// refused growth.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/geometry/gxGeometry.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace {

// Copies the raw verb array into a vector, so that two paths compare by value and the result
// outlives later changes to the path.
std::vector<uint8_t> Verbs(const gxPath& p) { return std::vector<uint8_t>(p.Verbs(), p.Verbs() + p.VerbCount()); }
std::vector<gxPoint> Pts(const gxPath& p) { return std::vector<gxPoint>(p.Points(), p.Points() + p.PointCount()); }

// One answer of the iterator: the verb and just the points that belong to it.
struct Step {
  uint8_t verb;
  std::vector<gxPoint> pts;
};
// Collects everything the iterator reports, the final GX_VERB_DONE included, so expected sizes
// count one more than the segments. The guard of 100 steps ends the loop if DONE never comes.
std::vector<Step> Walk(const gxPath& path, bool forceClose) {
  gxPath::Iter it(path, forceClose);
  std::vector<Step> out;
  gxPoint p[4];
  for (int guard = 0; guard < 100; ++guard) {
    uint8_t v = it.Next(p);
    // Segments carry their start point as well: a line has 2 points, a quad 3, a cubic 4. Close
    // and done take none, so whatever is left in p is not compared.
    int n = v == GX_VERB_MOVE ? 1 : v == GX_VERB_LINE ? 2 : v == GX_VERB_QUAD ? 3 : v == GX_VERB_CUBIC ? 4 : 0;
    out.push_back(Step{v, std::vector<gxPoint>(p, p + n)});
    if (v == GX_VERB_DONE) break;
  }
  return out;
}

class Path : public engine::EngineTest {
 protected:
  void TearDown() override {
    // The allocation budget outlives a test body. Lifting it here, before the base class shuts the
    // engine down, also covers a test that a failed ASSERT ended early.
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

TEST_F(Path, BuildersAndTheirEdges) {
  gxPath p;
  EXPECT_TRUE(p.BoundsStale());
  EXPECT_EQ(p.FillType(), 0);
  ASSERT_TRUE(p.MoveTo(U, U));
  ASSERT_TRUE(p.MoveTo(2 * U, 3 * U));  // replaces the first
  EXPECT_EQ(Verbs(p), std::vector<uint8_t>{GX_VERB_MOVE});
  EXPECT_EQ(Pts(p), std::vector<gxPoint>{(gxPoint{2 * U, 3 * U})});
  EXPECT_TRUE(p.Close());  // after a move: nothing
  EXPECT_EQ(p.VerbCount(), 1);

  gxPath line;
  // A line on an empty path first puts in a move to (0, 0), hence two verbs and two points from
  // one call.
  ASSERT_TRUE(line.LineTo(5 * U, 6 * U));
  EXPECT_EQ(Verbs(line), (std::vector<uint8_t>{GX_VERB_MOVE, GX_VERB_LINE}));
  EXPECT_EQ(Pts(line), (std::vector<gxPoint>{{0, 0}, {5 * U, 6 * U}}));
  ASSERT_TRUE(line.Close());
  ASSERT_TRUE(line.Close());  // after a close: nothing
  EXPECT_EQ(line.VerbCount(), 3);

  gxPath empty;
  ASSERT_TRUE(empty.Close());
  EXPECT_EQ(empty.VerbCount(), 0);
  // Starts with nonzero values, so the zeros expected below show that ComputeBounds wrote the
  // rectangle even for an empty path.
  gxRect b = {1, 1, 1, 1};
  empty.ComputeBounds(&b);
  EXPECT_EQ(b, (gxRect{0, 0, 0, 0}));
  gxPath one;
  one.MoveTo(7 * U, 8 * U);
  one.ComputeBounds(&b);
  EXPECT_EQ(b, (gxRect{0, 0, 0, 0}));  // one point is not a box
  // The bounds count as computed even when the result is the empty box.
  EXPECT_FALSE(one.BoundsStale());
  line.ComputeBounds(&b);
  EXPECT_EQ(b, (gxRect{0, 0, 5 * U, 6 * U}));

  gxPath quad;
  ASSERT_TRUE(quad.QuadTo(U, 2 * U, 3 * U, 4 * U));
  ASSERT_TRUE(quad.CubicTo(1, 2, 3, 4, 5, 6));
  EXPECT_EQ(Verbs(quad), (std::vector<uint8_t>{GX_VERB_MOVE, GX_VERB_QUAD, GX_VERB_CUBIC}));
  // Only the first curve needs the implicit move: 1 + 2 + 3 = 6 points.
  EXPECT_EQ(quad.PointCount(), 6);

  gxPath circle;
  // A radius of zero or less is not a failure: the call returns true and appends nothing.
  ASSERT_TRUE(circle.AddCircle(U, U, 0));
  ASSERT_TRUE(circle.AddCircle(U, U, -5));
  EXPECT_EQ(circle.VerbCount(), 0);

  gxPath rect;
  ASSERT_TRUE(rect.AddRect(0, 0, 4 * U, 2 * U));
  // Here and below, verbs are written as numbers: 0 move, 1 line, 2 quad, 3 cubic, 4 close, 5
  // done. The fourth side is left to the close, so the rectangle stores only four points.
  EXPECT_EQ(Verbs(rect), (std::vector<uint8_t>{0, 1, 1, 1, 4}));
  EXPECT_EQ(Pts(rect), (std::vector<gxPoint>{{0, 0}, {4 * U, 0}, {4 * U, 2 * U}, {0, 2 * U}}));

  // AppendVerb hands out a bare slot without the check that Close makes, so a second close in a
  // row does get stored and the count goes from 5 to 6.
  uint8_t* v = rect.AppendVerb();
  ASSERT_NE(v, nullptr);
  *v = GX_VERB_CLOSE;
  EXPECT_EQ(rect.VerbCount(), 6);
}

TEST_F(Path, GrowthRule) {
  gxPath p;
  p.MoveTo(0, 0);
  EXPECT_EQ(p.PointCapacity(), 6);  // (0 + 1 + 4) + 5 / 4
  EXPECT_EQ(p.VerbCapacity(), 6);   // (0 + 5) + 5 / 4
  // Five lines after the move bring the points to 6, which fills the capacity exactly; the next
  // append is the one that must grow.
  for (int i = 1; i < 6; ++i) p.LineTo(i, i);
  EXPECT_EQ(p.PointCapacity(), 6);
  p.LineTo(9, 9);
  EXPECT_EQ(p.PointCapacity(), 13);  // (6 + 1 + 4) + 11 / 4
  EXPECT_EQ(p.VerbCapacity(), 13);
  // 7 points + 3 + 3 = 13 fills the array exactly once more, so the quad below forces the third
  // growth: 19 + 19 / 4 = 23.
  p.CubicTo(1, 1, 2, 2, 3, 3);
  p.CubicTo(1, 1, 2, 2, 3, 3);
  EXPECT_EQ(p.PointCount(), 13);
  p.QuadTo(1, 1, 2, 2);  // 13 + 2 + 4 = 19, and a quarter
  EXPECT_EQ(p.PointCapacity(), 23);
  gxPath r;
  r.ReserveExtra(13);
  EXPECT_EQ(r.PointCapacity(), 21);  // (0 + 13 + 4) + 17 / 4
  EXPECT_EQ(r.VerbCapacity(), 21);
}

TEST_F(Path, IteratorSequences) {
  const gxPoint P = {U, U}, Q = {5 * U, U}, R = {5 * U, 5 * U}, S = {U, 9 * U};
  gxPath pq;
  pq.MoveTo(P.x, P.y);
  pq.LineTo(Q.x, Q.y);
  // With forced closing the iterator makes up the line from Q back to P and a close, although the
  // path stores neither.
  std::vector<Step> forced = Walk(pq, true);
  ASSERT_EQ(forced.size(), 5u);
  EXPECT_EQ(forced[0].verb, GX_VERB_MOVE);
  EXPECT_EQ(forced[0].pts, std::vector<gxPoint>{P});
  EXPECT_EQ(forced[1].verb, GX_VERB_LINE);
  EXPECT_EQ(forced[1].pts, (std::vector<gxPoint>{P, Q}));
  EXPECT_EQ(forced[2].verb, GX_VERB_LINE);
  EXPECT_EQ(forced[2].pts, (std::vector<gxPoint>{Q, P}));
  EXPECT_EQ(forced[3].verb, GX_VERB_CLOSE);
  EXPECT_EQ(forced[4].verb, GX_VERB_DONE);
  std::vector<Step> open = Walk(pq, false);
  ASSERT_EQ(open.size(), 3u);
  EXPECT_EQ(open[1].pts, (std::vector<gxPoint>{P, Q}));
  EXPECT_EQ(open[2].verb, GX_VERB_DONE);

  gxPath p;
  p.MoveTo(P.x, P.y);
  p.LineTo(Q.x, Q.y);
  p.LineTo(R.x, R.y);
  p.Close();
  p.LineTo(S.x, S.y);
  std::vector<Step> s = Walk(p, false);
  std::vector<uint8_t> verbs;
  for (const Step& st : s) verbs.push_back(st.verb);
  // Even without forcing, a stored close is preceded by the line back from R to P. The line after
  // the close begins a new contour at the old start P, reported as a move of its own.
  EXPECT_EQ(verbs, (std::vector<uint8_t>{0, 1, 1, 1, 4, 0, 1, 5}));
  EXPECT_EQ(s[3].pts, (std::vector<gxPoint>{R, P}));
  EXPECT_EQ(s[5].pts, std::vector<gxPoint>{P});
  EXPECT_EQ(s[6].pts, (std::vector<gxPoint>{P, S}));

  // A trailing move is never reported; a curve carries its start point.
  gxPath t;
  t.MoveTo(P.x, P.y);
  t.QuadTo(Q.x, Q.y, R.x, R.y);
  t.MoveTo(S.x, S.y);
  s = Walk(t, true);
  verbs.clear();
  for (const Step& st : s) verbs.push_back(st.verb);
  EXPECT_EQ(verbs, (std::vector<uint8_t>{0, 2, 1, 4, 5}));
  EXPECT_EQ(s[1].pts, (std::vector<gxPoint>{P, Q, R}));
  EXPECT_EQ(s[2].pts, (std::vector<gxPoint>{R, P}));
  // An already closed contour needs no closing line.
  gxPath closed;
  closed.MoveTo(P.x, P.y);
  closed.LineTo(Q.x, Q.y);
  closed.LineTo(P.x, P.y);
  closed.Close();
  s = Walk(closed, true);
  verbs.clear();
  for (const Step& st : s) verbs.push_back(st.verb);
  // Both lines here are stored ones: the contour already ends on P, so the iterator adds none
  // before the close.
  EXPECT_EQ(verbs, (std::vector<uint8_t>{0, 1, 1, 4, 5}));
}

// The largest radial error of the cubics of a path from the circle about
// (cx, cy) of radius r, sampled along each cubic.
double RadialError(const gxPath& p, double cx, double cy, double r) {
  gxPath::Iter it(p, false);
  gxPoint pts[4];
  // A path without cubics gives 0, which would pass any upper limit, so the callers also check the
  // verbs or count the corners.
  double worst = 0;
  for (uint8_t v; (v = it.Next(pts)) != GX_VERB_DONE;) {
    if (v != GX_VERB_CUBIC) continue;
    for (int i = 0; i <= 32; ++i) {
      double t = i / 32.0, u = 1 - t;
      double x = u * u * u * pts[0].x + 3 * u * u * t * pts[1].x + 3 * u * t * t * pts[2].x + t * t * t * pts[3].x;
      double y = u * u * u * pts[0].y + 3 * u * u * t * pts[1].y + 3 * u * t * t * pts[2].y + t * t * t * pts[3].y;
      // Points are divided by U first, because the centre and the radius are given in pixels.
      worst = std::max(worst, std::fabs(std::hypot(x / U - cx, y / U - cy) - r));
    }
  }
  return worst;
}

TEST_F(Path, OvalsAndRoundRects) {
  gxPath oval;
  ASSERT_TRUE(oval.AddOval(gxRect{0, 0, 200 * U, 200 * U}));
  EXPECT_EQ(Verbs(oval), (std::vector<uint8_t>{0, 3, 3, 3, 3, 4}));
  EXPECT_EQ(oval.Points()[0], (gxPoint{200 * U, 100 * U}));
  EXPECT_EQ(oval.Points()[3], (gxPoint{100 * U, 200 * U}));  // clockwise on the screen: right, bottom
  // Four cubics miss a true circle by about 0.027 percent of the radius, so the limit of 3e-4,
  // here 0.03 pixel, leaves little room for rounding.
  EXPECT_LT(RadialError(oval, 100, 100, 100), 100 * 3e-4);

  // Corners of a rounded rectangle lie on circles of their radius.
  gxPath rr;
  ASSERT_TRUE(rr.AddRoundRect(gxRect{0, 0, 300 * U, 200 * U}, 40 * U, 40 * U));
  EXPECT_EQ(Verbs(rr), (std::vector<uint8_t>{0, 3, 1, 3, 1, 3, 1, 3, 1, 4}));
  gxPath::Iter it(rr, false);
  gxPoint pts[4];
  double worst = 0;
  // Centres lie one radius inside the edges (300 - 40 = 260, 200 - 40 = 160) and must be listed in
  // the order the contour visits its corners, from the top right clockwise.
  const double centres[4][2] = {{260, 40}, {260, 160}, {40, 160}, {40, 40}};
  int corner = 0;
  for (uint8_t v; (v = it.Next(pts)) != GX_VERB_DONE;) {
    if (v != GX_VERB_CUBIC) continue;
    // Each corner goes into a path of its own, since RadialError measures all cubics of a path
    // against a single centre.
    gxPath one;
    one.MoveTo(pts[0].x, pts[0].y);
    one.CubicTo(pts[1].x, pts[1].y, pts[2].x, pts[2].y, pts[3].x, pts[3].y);
    worst = std::max(worst, RadialError(one, centres[corner][0], centres[corner][1], 40));
    ++corner;
  }
  EXPECT_EQ(corner, 4);
  EXPECT_LT(worst, 40 * 3e-4);

  // Both radii at least half the size: exactly the oval.
  gxPath big, ref;
  // The halves are 40 and 25: rx just reaches its half and ry = 90 is far over, so both are
  // limited and the points equal those of the oval.
  ASSERT_TRUE(big.AddRoundRect(gxRect{0, 0, 80 * U, 50 * U}, 40 * U, 90 * U));
  ASSERT_TRUE(ref.AddOval(gxRect{0, 0, 80 * U, 50 * U}));
  EXPECT_EQ(Verbs(big), Verbs(ref));
  EXPECT_EQ(Pts(big), Pts(ref));
  // rx spans the width: no horizontal edges, the vertical ones stay.
  gxPath wide;
  // rx = 50 exceeds the half width of 40, while ry = 10 stays below the half height of 25.
  ASSERT_TRUE(wide.AddRoundRect(gxRect{0, 0, 80 * U, 50 * U}, 50 * U, 10 * U));
  EXPECT_EQ(Verbs(wide), (std::vector<uint8_t>{0, 3, 1, 3, 3, 1, 3, 4}));
  gxPath::Iter w(wide, false);
  for (uint8_t v; (v = w.Next(pts)) != GX_VERB_DONE;) {
    if (v == GX_VERB_LINE) {
      EXPECT_EQ(pts[0].x, pts[1].x);
    }
  }
  // Too small to round: nothing.
  gxPath tiny;
  ASSERT_TRUE(tiny.AddRoundRect(gxRect{0, 0, 1, 100 * U}, U, U));
  EXPECT_EQ(tiny.VerbCount(), 0);
}

TEST_F(Path, Transform) {
  gxPath p;
  p.AddRect(U, U, 5 * U, 3 * U);
  gxRect b;
  // Computing the bounds before the transform matters: the translated path can then take them over
  // shifted, and is not stale.
  p.ComputeBounds(&b);
  gxMatrix t;
  t.SetTranslate(10 * U, 20 * U);
  gxPath moved;
  ASSERT_TRUE(p.Transform(t, &moved));
  EXPECT_FALSE(moved.BoundsStale());
  EXPECT_EQ(Verbs(moved), Verbs(p));
  EXPECT_EQ(moved.Points()[2], (gxPoint{15 * U, 23 * U}));
  gxRect mb;
  moved.ComputeBounds(&mb);
  EXPECT_EQ(mb, (gxRect{11 * U, 21 * U, 15 * U, 23 * U}));
  gxMatrix rot;
  rot.SetRotate(45 << 16);
  ASSERT_TRUE(p.Transform(rot));  // in place
  // The box of a rotated path is not its rotated box, so the bounds are dropped although they were
  // fresh before.
  EXPECT_TRUE(p.BoundsStale());

  // Under perspective every curve is cut in four first.
  gxPath curves;
  curves.MoveTo(0, 0);
  curves.QuadTo(U, 2 * U, 2 * U, 0);
  curves.CubicTo(3 * U, U, 4 * U, -U, 5 * U, 0);
  curves.LineTo(6 * U, 0);
  curves.Close();
  // The nonzero x term in the last row makes the divisor change with x, so this is a true
  // perspective and not an affine matrix.
  int32_t e[9] = {U, 0, 0, 0, U, 0, 0x100000, 0, 0x40000000};
  gxMatrix persp;
  persp.SetAll(e);
  gxPath out;
  ASSERT_TRUE(curves.Transform(persp, &out));
  // (The iterator hands the close its closing line first.)
  EXPECT_EQ(Verbs(out), (std::vector<uint8_t>{0, 2, 2, 2, 2, 3, 3, 3, 3, 1, 1, 4}));
  // The move, four quads of 2 new points, four cubics of 3, and two lines: 23 points.
  EXPECT_EQ(out.PointCount(), 1 + 8 + 12 + 2);
  gxPoint mapped;
  gxMatrix::MapXYPerspective(persp, 5 * U, 0, &mapped);
  // Index 0 is the move, 1 to 8 the quads and 9 to 20 the cubics, so point 20 is the end of the
  // last cubic piece, (5, 0) before mapping.
  EXPECT_EQ(out.Points()[20], mapped);
  gxPoint quarter[5], half[5];
  gxPoint q[3] = {{0, 0}, {U, 2 * U}, {2 * U, 0}};
  // A split gives five points, two quads sharing the middle one. Splitting the first half again
  // leaves the end of the first quarter at quarter[2].
  gx_SplitQuadInHalf(q, half);
  gx_SplitQuadInHalf(half, quarter);
  gxMatrix::MapXYPerspective(persp, quarter[2].x, quarter[2].y, &mapped);
  EXPECT_EQ(out.Points()[2], mapped);  // the end of the first quarter
}

TEST_F(Path, ReversedAndTransformedContours) {
  gxPath src;
  src.MoveTo(0, 0);
  src.LineTo(U, 0);
  src.QuadTo(2 * U, U, 3 * U, 0);
  src.CubicTo(4 * U, U, 5 * U, 2 * U, 6 * U, 0);
  src.Close();
  src.LineTo(9 * U, 9 * U);  // a second contour, ignored
  gxPath dst;
  // The reversed contour is appended without a move or its own first point, so dst must already
  // stand at the end of the source contour, (6, 0).
  dst.MoveTo(6 * U, 0);
  ASSERT_TRUE(dst.AppendReversedContour(src));
  EXPECT_EQ(Verbs(dst), (std::vector<uint8_t>{0, 3, 2, 1}));
  // The cubic's control points change places too: (5, 2) now comes before (4, 1).
  EXPECT_EQ(Pts(dst), (std::vector<gxPoint>{{6 * U, 0}, {5 * U, 2 * U}, {4 * U, U}, {3 * U, 0}, {2 * U, U}, {U, 0}, {0, 0}}));

  gxMatrix m;
  m.SetTranslate(U, 2 * U);
  gxPath t;
  ASSERT_TRUE(t.AddPathTransformed(src, m));
  // Unlike the reversed append, this takes both contours, and it stores the closing line as a real
  // line before the close.
  EXPECT_EQ(Verbs(t), (std::vector<uint8_t>{0, 1, 2, 3, 1, 4, 0, 1}));
  EXPECT_EQ(t.Points()[3], (gxPoint{4 * U, 2 * U}));
  EXPECT_EQ(t.Points()[7], (gxPoint{U, 2 * U}));  // the closing line back to the start
  EXPECT_EQ(t.Points()[8], (gxPoint{U, 2 * U}));  // the re-emitted move of the second contour
}

TEST_F(Path, CopiesAndFlattening) {
  gxPath a;
  a.AddRect(0, 0, U, U);
  a.SetFillType(GX_FILL_INVERSE);
  gxPath b(a);
  EXPECT_EQ(Verbs(b), Verbs(a));
  EXPECT_EQ(Pts(b), Pts(a));
  EXPECT_EQ(b.FillType(), GX_FILL_INVERSE);
  EXPECT_EQ(b.PointCapacity(), 4);  // exactly the source's count
  gxPath& same = b;
  // Self-assignment must keep the points; freeing the old arrays before copying would lose them.
  b = same;
  EXPECT_EQ(b.PointCount(), 4);
  gxPath c;
  c.LineTo(1, 1);
  c.Swap(b);
  EXPECT_EQ(c.PointCount(), 4);
  EXPECT_EQ(b.PointCount(), 2);
  c.Reset();
  EXPECT_EQ(c.PointCount(), 0);
  EXPECT_EQ(c.Points(), nullptr);
  EXPECT_EQ(c.FillType(), GX_FILL_INVERSE);  // kept

  gxFlattenWriter w;
  ASSERT_TRUE(a.Flatten(w));
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  // Three header words (point count, verb count, fill type), four points of 8 bytes, and five
  // verbs padded to 8.
  ASSERT_EQ(bytes.size(), 12u + 32u + 8u);
  EXPECT_EQ(gx_LoadLE32(&bytes[0]), 4u);
  EXPECT_EQ(gx_LoadLE32(&bytes[4]), 5u);
  EXPECT_EQ(gx_LoadLE32(&bytes[8]), 2u);
  EXPECT_EQ(gx_LoadLE32(&bytes[12 + 8]), uint32_t(U));  // second point x
  EXPECT_EQ(bytes[44 + 4], GX_VERB_CLOSE);
  EXPECT_EQ(bytes[44 + 5], 0);  // padding
  gxFlattenReader r(bytes.data(), bytes.size());
  gxPath back;
  ASSERT_TRUE(back.Unflatten(r));
  EXPECT_EQ(Verbs(back), Verbs(a));
  EXPECT_EQ(Pts(back), Pts(a));
  EXPECT_EQ(back.FillType(), GX_FILL_INVERSE);
  EXPECT_TRUE(back.BoundsStale());
  // 30 bytes hold the header and only 18 of the 32 point bytes, so reading fails and the path
  // stays empty.
  gxFlattenReader cut(bytes.data(), 30);
  gxPath none;
  EXPECT_FALSE(none.Unflatten(cut));
  EXPECT_EQ(none.VerbCount(), 0);
}

// A growth the heap refuses leaves the path as it was.
TEST_F(Path, RefusedGrowthDropsTheAppend) {
  gxPath p;
  gx_SetAllocationBudget(0);
  EXPECT_FALSE(p.LineTo(U, U));
  EXPECT_EQ(p.VerbCount(), 0);
  EXPECT_EQ(p.PointCount(), 0);
  gx_SetAllocationBudget(1);  // the implicit move gets its arrays' first growth only
  EXPECT_FALSE(p.LineTo(U, U));
  // An append that fails part of the way must not leave its implicit move behind.
  EXPECT_EQ(p.VerbCount(), 0);
  gx_SetAllocationBudget(-1);
  ASSERT_TRUE(p.MoveTo(0, 0));
  for (int i = 1; i < 6; ++i) ASSERT_TRUE(p.LineTo(i, i));
  gx_SetAllocationBudget(0);
  EXPECT_FALSE(p.LineTo(7, 7));  // the point array is full
  EXPECT_EQ(p.PointCount(), 6);
  EXPECT_EQ(p.VerbCount(), 6);
  // A shape of several verbs is all or nothing: no part of the oval may remain.
  EXPECT_FALSE(p.AddOval(gxRect{0, 0, U, U}));
  EXPECT_EQ(p.VerbCount(), 6);
  gxPath copy;
  EXPECT_FALSE(copy.Assign(p));
  EXPECT_EQ(copy.VerbCount(), 0);
  EXPECT_EQ(p.AppendVerb(), nullptr);
  gx_SetAllocationBudget(-1);
  // The move and five lines have survived every refused append above.
  EXPECT_EQ(Verbs(p), (std::vector<uint8_t>{0, 1, 1, 1, 1, 1}));
}

}  // namespace
