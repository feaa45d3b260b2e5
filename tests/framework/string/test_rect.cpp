/*
 * Checks fwRect, fwPoint and fwSize on literal integer coordinates, where a rectangle covers left
 * and top but stops short of right and bottom. The tests build on each other: emptiness and
 * equality come first, then point and rectangle containment, which follow the same half-open rule,
 * then intersection, union and movement. Results are compared edge by edge through the helper Is
 * or through operator==. Case tables hold touching, empty and inverted rectangles, since those
 * decide which branch an operation takes. Arithmetic at the ends of the int range is expected to
 * wrap, and one intersection is evaluated while compiling.
 */
#include <gtest/gtest.h>

#include <climits>

#include "framework/fwRect.h"

namespace {

::testing::AssertionResult Is(const fwRect& r, int l, int t, int rr, int b) {
  // Equality decides the result; the edges are printed on failure so that a failing table row can
  // be told from the others.
  if (r == fwRect(l, t, rr, b)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                       << ") instead of (" << l << ", " << t << ", " << rr << ", " << b << ")";
}

}  // namespace

TEST(FwRect, ConstructionAndAccess) {
  fwRect zero;
  EXPECT_TRUE(zero.IsRectNull());
  EXPECT_TRUE(zero.IsRectEmpty());
  fwRect r(fwPoint(3, 4), fwSize(10, 20));
  EXPECT_TRUE(Is(r, 3, 4, 13, 24));
  EXPECT_EQ(r.Width(), 10);
  EXPECT_EQ(r.Height(), 20);
  EXPECT_EQ(r.Size(), fwSize(10, 20));
  EXPECT_EQ(r.TopLeft(), fwPoint(3, 4));
  EXPECT_EQ(r.BottomRight(), fwPoint(13, 24));
  // Width is a signed difference, so an inverted rectangle reports 5 - 10 = -5 rather than zero or
  // a swapped value.
  EXPECT_EQ(fwRect(10, 0, 5, 3).Width(), -5);

  fwRect c;
  c.CopyRect(r);
  EXPECT_TRUE(c.EqualRect(r));
  c.SetRect(1, 2, 3, 4);
  EXPECT_TRUE(c != r);
  c.Assign(r);
  EXPECT_TRUE(c.IsEqual(r));
  c.SetRectEmpty();
  EXPECT_TRUE(c.IsRectNull());
  c.SetRectFrom(r);
  EXPECT_TRUE(c == r);
  // Assignment has to return the left operand itself, not a copy, hence the comparison of
  // addresses.
  fwRect& self = (c = fwRect(1, 1, 2, 2));
  EXPECT_EQ(&self, &c);
}

TEST(FwRect, EmptyAndNull) {
  struct Case {
    fwRect r;
    bool empty, null;
  } cases[] = {
      {{0, 0, 0, 0}, true, true},     {{10, 0, 10, 5}, true, false},   {{0, 5, 5, 5}, true, false},
      {{5, 0, 4, 10}, true, false},   {{0, 0, 1, 1}, false, false},    {{-5, -5, -4, -4}, false, false},
      {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, false, false},
  };
  // A rectangle is empty when right <= left or bottom <= top, but null requires all four edges to
  // be zero. The last row must be tested by comparing edges: its width wraps to -1, so a test on
  // the width would call it empty.
  for (const Case& c : cases) {
    EXPECT_EQ(c.r.IsRectEmpty(), c.empty) << c.r.left << "," << c.r.top;
    EXPECT_EQ(c.r.IsRectNull(), c.null);
  }
}

TEST(FwRect, PointsAreHalfOpen) {
  fwRect r(0, 0, 10, 10);
  struct Case {
    fwPoint p;
    bool inside;
  } cases[] = {
      {{0, 0}, true},   {{9, 9}, true},  {{10, 5}, false}, {{5, 10}, false},
      {{-1, 5}, false}, {{5, -1}, false}, {{10, 10}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(r.PtInRect(c.p), c.inside) << c.p.x << "," << c.p.y;
  // An inverted or empty rectangle holds no point.
  EXPECT_FALSE(fwRect(10, 0, 5, 10).PtInRect({0, 5}));
  // 7 lies between the two x edges, yet 10 <= 7 fails, so the edges are not put in order first.
  EXPECT_FALSE(fwRect(10, 0, 5, 10).PtInRect({7, 5}));
  EXPECT_FALSE(fwRect(3, 3, 3, 3).PtInRect({3, 3}));
  // The widest rectangle.
  fwRect all(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_TRUE(all.PtInRect({INT_MIN, 0}));
  EXPECT_FALSE(all.PtInRect({INT_MAX, 0}));
}

TEST(FwRect, Containment) {
  fwRect r(0, 0, 10, 10);
  EXPECT_TRUE(r.ContainsRect(r));
  EXPECT_TRUE(r.ContainsRect({2, 2, 8, 8}));
  EXPECT_TRUE(r.ContainsRect({0, 0, 10, 1}));
  EXPECT_FALSE(r.ContainsRect({5, 5, 11, 8}));
  EXPECT_FALSE(r.ContainsRect({-1, 0, 5, 5}));
  EXPECT_FALSE(r.ContainsRect({3, 3, 3, 3}));           // empty argument
  // Equal edges alone do not make containment true: an empty rectangle does not even contain
  // itself.
  EXPECT_FALSE(fwRect(5, 5, 5, 5).ContainsRect({5, 5, 5, 5}));
  EXPECT_FALSE(fwRect(10, 10, 0, 0).ContainsRect({5, 5, 6, 6}));
}

TEST(FwRect, Intersection) {
  struct Case {
    fwRect a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}},  // touching edges
      {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 0, 0, 0}},
      {{0, 0, 10, 10}, {9, 9, 20, 20}, {9, 9, 10, 10}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},     // inside
      {{10, 0, 10, 10}, {0, 0, 20, 20}, {0, 0, 0, 0}},  // empty this
      {{0, 0, 20, 20}, {5, 5, 5, 15}, {0, 0, 0, 0}},    // empty other
      {{0, 0, 20, 20}, {15, 15, 5, 5}, {0, 0, 0, 0}},   // inverted other
      {{-10, -10, -1, -1}, {-5, -20, 5, -5}, {-5, -10, -1, -5}},
      {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}},
  };
  // Each pair is intersected in both orders and through the rectangle and four-integer overloads,
  // which must agree. The overlap takes the larger left and top and the smaller right and bottom,
  // for example (5, 5, 10, 10) in the first row; if nothing remains, the result is all zeros, not
  // an inverted rectangle.
  for (const Case& c : cases) {
    fwRect a = c.a;
    fwRect result = a.Intersect(c.b);
    EXPECT_TRUE(Is(result, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
    EXPECT_TRUE(a == c.a);  // Intersect leaves this as it is
    EXPECT_TRUE(Is(c.b.Intersect(c.a), c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
    a.IntersectWith(c.b.left, c.b.top, c.b.right, c.b.bottom);
    EXPECT_TRUE(a == c.expected);
    EXPECT_TRUE(c.a.Intersect(c.b.left, c.b.top, c.b.right, c.b.bottom) == c.expected);
  }
}

TEST(FwRect, Union) {
  struct Case {
    fwRect a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}},
      {{0, 0, 10, 10}, {5, 5, 5, 50}, {0, 0, 10, 10}},    // empty other: unchanged
      {{5, 5, 5, 50}, {0, 0, 10, 10}, {0, 0, 10, 10}},    // empty this: the other
      {{7, 7, 3, 3}, {1, 2, 3, 4}, {1, 2, 3, 4}},         // inverted this
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {{-5, 3, 0, 4}, {2, -8, 6, 1}, {-5, -8, 6, 4}},
      {{0, 0, 10, 10}, {2, 2, 3, 3}, {0, 0, 10, 10}},
  };
  // The union takes the smaller left and top and the larger right and bottom, so (-5, 3, 0, 4)
  // with (2, -8, 6, 1) gives (-5, -8, 6, 4). An empty operand is left out, otherwise the 50 in the
  // second row would stretch the result.
  for (const Case& c : cases) {
    fwRect a = c.a;
    EXPECT_TRUE(a.Union(c.b) == c.expected);
    EXPECT_TRUE(a == c.a);
    EXPECT_TRUE(a.Union(c.b.left, c.b.top, c.b.right, c.b.bottom) == c.expected);
    a.UnionWith(c.b);
    EXPECT_TRUE(Is(a, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom));
  }
  // An empty this keeps its own values when the other is empty too.
  fwRect keep(4, 4, 1, 1);
  keep.UnionWith(fwRect());
  EXPECT_TRUE(Is(keep, 4, 4, 1, 1));
}

TEST(FwRect, MovingAndResizing) {
  fwRect r(10, 20, 30, 40);
  r.OffsetRect(5, -5);
  EXPECT_TRUE(Is(r, 15, 15, 35, 35));
  r -= fwPoint(15, 15);
  EXPECT_TRUE(Is(r, 0, 0, 20, 20));
  r.InflateRect(2, 3);
  EXPECT_TRUE(Is(r, -2, -3, 22, 23));
  r.DeflateRect(2, 3);
  EXPECT_TRUE(Is(r, 0, 0, 20, 20));
  // Each argument is added to its own edge, so 0, 0, 20, 20 becomes 1, 2, 23, 24; unlike
  // InflateRect, left and top move inwards for positive values.
  r.AddEdges(1, 2, 3, 4);
  EXPECT_TRUE(Is(r, 1, 2, 23, 24));
  // Deflating past the middle is not clamped: left becomes 21 and right 3, which counts as empty
  // because the edges have crossed.
  r.DeflateRect(20, 20);
  EXPECT_TRUE(r.IsRectEmpty());

  fwPoint p(1, 2);
  p.Offset(3, 4);
  EXPECT_EQ(p, fwPoint(4, 6));
  EXPECT_EQ(p + fwPoint(1, 1), fwPoint(5, 7));
  EXPECT_EQ(p - fwPoint(1, 1), fwPoint(3, 5));
  EXPECT_EQ(p + fwSize(10, 20), fwPoint(14, 26));
  EXPECT_EQ(p - fwSize(10, 20), fwPoint(-6, -14));

  // Values at the ends of the range wrap instead of overflowing.
  fwRect edge(INT_MAX - 1, 0, INT_MAX, 1);
  edge.OffsetRect(2, 0);
  EXPECT_TRUE(Is(edge, INT_MIN, 0, INT_MIN + 1, 1));
  // The true width is 2^32 - 1, which wraps to -1 in 32 bits.
  EXPECT_EQ(fwRect(INT_MIN, 0, INT_MAX, 1).Width(), -1);
  fwPoint far(INT_MAX, INT_MIN);
  far.Offset(1, -1);
  EXPECT_EQ(far, fwPoint(INT_MIN, INT_MAX));
}

// This fails the build rather than a test run, and it needs the constructor, Intersect and
// operator== to stay constexpr.
static_assert(fwRect(0, 0, 10, 10).Intersect(fwRect(5, 5, 20, 20)) == fwRect(5, 5, 10, 10));
