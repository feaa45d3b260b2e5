// Regions in a started engine (run blocks come from the engine heap): the
// canonical forms of the run list, point tests, copy on write, translation,
// the flattened form, the iterators, and the set operations against
// pixman_region32 on random rectangle sets.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

constexpr int32_t END = gx_RegionRunEnd;

std::vector<int32_t> Words(const gxRasterRegion& r) {
  int32_t buf[6], n;
  const int32_t* w = r.GetRuns(buf, &n);
  return std::vector<int32_t>(w, w + n);
}

std::vector<gxIRect> Rects(const gxRasterRegion& r) {
  std::vector<gxIRect> out;
  gxRegionIterator it;
  for (it.Start(r); !it.done; it.Next()) out.push_back(gxIRect{it.left, it.top, it.right, it.bottom});
  return out;
}

gxRasterRegion FromRects(const std::vector<gxIRect>& rects) {
  gxRasterRegion r;
  for (const gxIRect& x : rects) gxRasterRegion::CombineRect(&r, r, x, GX_REGION_UNION);
  return r;
}

class Region : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

TEST_F(Region, CanonicalForms) {
  struct Case {
    std::vector<gxIRect> a;
    gxIRect b;
    int op;
    std::vector<int32_t> words;  // {} for empty
    bool rectForm;
  };
  const Case cases[] = {
      // The union of two offset squares.
      {{{0, 0, 10, 10}}, {20, 5, 30, 15}, 2, {0, 5, 0, 10, END, 10, 0, 10, 20, 30, END, 15, 20, 30, END, END}, false},
      // Touching edge to edge in one band: one pair.
      {{{0, 0, 10, 10}}, {10, 0, 20, 10}, 2, {0, 10, 0, 20, END, END}, true},
      // Equal rectangles stay a rectangle; disjoint ones do not meet.
      {{{3, 4, 9, 9}}, {3, 4, 9, 9}, 2, {4, 9, 3, 9, END, END}, true},
      {{{0, 0, 5, 5}}, {6, 6, 9, 9}, 1, {}, false},
      // Stacked equal bands merge into a rectangle.
      {{{0, 0, 10, 5}}, {0, 5, 10, 9}, 2, {0, 9, 0, 10, END, END}, true},
      // A gap between two bands.
      {{{0, 0, 4, 2}}, {0, 5, 4, 7}, 2, {0, 2, 0, 4, END, 5, END, 7, 0, 4, END, END}, false},
      // Subtracting the middle leaves a frame: bands top, sides, bottom.
      {{{0, 0, 9, 9}}, {3, 3, 6, 6}, 0, {0, 3, 0, 9, END, 6, 0, 3, 6, 9, END, 9, 0, 9, END, END}, false},
      // Leading and trailing empty bands go.
      {{{0, 0, 10, 10}, {20, 20, 30, 30}}, {0, 0, 10, 10}, 0, {20, 30, 20, 30, END, END}, true},
      {{{0, 0, 10, 10}, {20, 20, 30, 30}}, {0, 0, 10, 10}, 3, {20, 30, 20, 30, END, END}, true},
      {{{0, 0, 10, 10}}, {5, 0, 15, 10}, 3, {0, 10, 0, 5, 10, 15, END, END}, false},
      {{{0, 0, 10, 10}}, {5, 0, 15, 10}, 4, {0, 10, 10, 15, END, END}, true},
      {{{0, 0, 10, 10}}, {5, 0, 15, 10}, 5, {0, 10, 5, 15, END, END}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "op " << c.op << " b " << c.b.left << "," << c.b.top);
    gxRasterRegion a = FromRects(c.a);
    gxRasterRegion out;
    EXPECT_EQ(gxRasterRegion::CombineRect(&out, a, c.b, c.op), !c.words.empty());
    if (c.words.empty()) {
      EXPECT_TRUE(out.IsEmpty());
      EXPECT_EQ(out.Bounds(), (gxIRect{0, 0, 0, 0}));
      continue;
    }
    EXPECT_EQ(Words(out), c.words);
    EXPECT_EQ(out.IsRect(), c.rectForm);
  }
  // An unknown op leaves the result as it was.
  gxRasterRegion keep;
  keep.SetRectLTRB(1, 2, 3, 4);
  EXPECT_TRUE(gxRasterRegion::Combine(&keep, gxRasterRegion(), gxRasterRegion(), 6));
  EXPECT_EQ(keep.Bounds(), (gxIRect{1, 2, 3, 4}));
}

TEST_F(Region, SetRunsTrimsAndContains) {
  struct Case {
    std::vector<int32_t> in;
    std::vector<int32_t> stored;
    gxIRect bounds;
  };
  const Case cases[] = {
      {{0, 2, END, 5, 1, 4, 8, 9, END, END}, {2, 5, 1, 4, 8, 9, END, END}, {1, 2, 9, 5}},        // empty first band
      {{0, 2, 1, 4, 6, 7, END, 5, END, END}, {0, 2, 1, 4, 6, 7, END, END}, {1, 0, 7, 2}},        // empty last band
      {{0, 2, END, 5, 1, 4, END, 9, END, END}, {2, 5, 1, 4, END, END}, {1, 2, 4, 5}},              // both: a rectangle
      {{7, 8, 2, 3, END, END}, {7, 8, 2, 3, END, END}, {2, 7, 3, 8}},                          // 6 words: rectangle
      {{0, 5, 0, 10, END, 9, 2, 3, 6, 9, END, END}, {0, 5, 0, 10, END, 9, 2, 3, 6, 9, END, END}, {0, 0, 10, 9}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> in = c.in;
    gxRasterRegion r;
    EXPECT_TRUE(r.SetRuns(in.data(), int32_t(in.size())));
    EXPECT_EQ(Words(r), c.stored);
    EXPECT_EQ(r.Bounds(), c.bounds);
    EXPECT_EQ(r.IsRect(), c.stored.size() == 6);
  }
  std::vector<int32_t> two = {0, END};
  gxRasterRegion r;
  EXPECT_FALSE(r.SetRuns(two.data(), 2));
  EXPECT_TRUE(r.IsEmpty());

  std::vector<int32_t> list = {0, 5, 0, 10, END, 9, 2, 3, 6, 9, END, END};
  r.SetRuns(list.data(), int32_t(list.size()));
  const struct {
    int x, y;
    bool in;
  } points[] = {{0, 0, true}, {9, 4, true}, {10, 4, false}, {0, 5, false}, {2, 5, true}, {3, 5, false},
                {5, 8, false}, {6, 8, true}, {8, 8, true}, {9, 8, false}, {2, 9, false}, {-1, 0, false}};
  for (const auto& p : points) EXPECT_EQ(r.Contains(p.x, p.y), p.in) << p.x << "," << p.y;
  gxRasterRegion rect;
  rect.SetRectLTRB(2, 3, 4, 5);
  EXPECT_TRUE(rect.Contains(2, 3));
  EXPECT_FALSE(rect.Contains(4, 3));
  EXPECT_FALSE(rect.Contains(2, 5));
  EXPECT_TRUE(rect.FastContains(gxIRect{2, 3, 4, 5}));
  EXPECT_FALSE(rect.FastContains(gxIRect{2, 3, 5, 5}));
  EXPECT_FALSE(r.FastContains(gxIRect{0, 0, 1, 1}));
}

// A union whose new band sits right above a stored list copies the list's
// bands after it whole; bands equal to the one written before them are still
// joined to it, and gaps copied as they are. The stored lists here (set as a
// caller gave them) repeat a band, which the sweep's own lists never do.
TEST_F(Region, UnionJoinsRepeatedBandsOfACopiedList) {
  const struct {
    std::vector<int32_t> list;
    gxIRect rect;
    std::vector<int32_t> want;
  } cases[] = {
      // The first copied band repeats the new one: both joined, then a copy.
      {{10, 12, 0, 5, END, 14, 0, 5, END, 16, 2, 3, END, 18, END, 20, 2, 3, END, END},
       {0, 8, 5, 10},
       {8, 14, 0, 5, END, 16, 2, 3, END, 18, END, 20, 2, 3, END, END}},
      // A repeat in the middle of the copied bands, after a gap band.
      {{10, 12, 0, 5, END, 14, 1, 2, END, 15, END, 16, 1, 2, END, 17, 1, 2, END, 18, 3, 4, END, END},
       {7, 8, 9, 10},
       {8, 10, 7, 9, END, 12, 0, 5, END, 14, 1, 2, END, 15, END, 17, 1, 2, END, 18, 3, 4, END, END}},
      // Two repeats side by side, and the list's last band.
      {{10, 12, 0, 5, END, 14, 1, 2, END, 16, 1, 2, END, 18, 1, 2, END, END},
       {7, 8, 9, 10},
       {8, 10, 7, 9, END, 12, 0, 5, END, 18, 1, 2, END, END}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> list = c.list;
    gxRasterRegion a;
    ASSERT_TRUE(a.SetRuns(list.data(), int32_t(list.size())));
    ASSERT_EQ(Words(a), c.list);
    gxRasterRegion out;
    EXPECT_TRUE(gxRasterRegion::CombineRect(&out, a, c.rect, GX_REGION_UNION));
    EXPECT_EQ(Words(out), c.want);
    gxRasterRegion::CombineRect(&a, a, c.rect, GX_REGION_UNION);  // in place
    EXPECT_EQ(Words(a), c.want);
  }
}

TEST_F(Region, CopyOnWriteTranslateAndUnflatten) {
  gxRasterRegion a = FromRects({{0, 0, 10, 10}, {20, 5, 30, 15}});
  ASSERT_TRUE(a.IsComplex());
  gxRasterRegion b(a);
  EXPECT_EQ(a.Runs(), b.Runs());
  EXPECT_EQ(a.Runs()->refCount, 2);
  const std::vector<int32_t> before = Words(a);
  gxRasterRegion::Translate(b, 3, -2, &b);
  EXPECT_EQ(Words(a), before);
  EXPECT_EQ(Words(b), (std::vector<int32_t>{-2, 3, 3, 13, END, 8, 3, 13, 23, 33, END, 13, 23, 33, END, END}));
  EXPECT_EQ(b.Bounds(), (gxIRect{3, -2, 33, 13}));
  EXPECT_EQ(a.Runs()->refCount, 1);
  gxRasterRegion moved;
  gxRasterRegion::Translate(a, 1, 1, &moved);
  EXPECT_EQ(moved.Bounds(), (gxIRect{1, 1, 31, 16}));
  gxRasterRegion::Translate(a, 1, 1, nullptr);
  gxRasterRegion rect;
  rect.SetRectLTRB(0, 0, 2, 2);
  gxRasterRegion::Translate(rect, -5, 5, &rect);
  EXPECT_EQ(rect.Bounds(), (gxIRect{-5, 5, -3, 7}));
  EXPECT_TRUE(rect.IsRect());

  // SetRuns on a shared block of the same count writes a private copy.
  gxRasterRegion c(a);
  std::vector<int32_t> other = {0, 5, 1, 10, END, 10, 0, 10, 20, 30, END, 15, 20, 30, END, END};
  c.SetRuns(other.data(), int32_t(other.size()));
  EXPECT_EQ(Words(a), before);
  EXPECT_EQ(Words(c), other);

  auto le = [](std::vector<int32_t> w) {
    std::vector<uint8_t> out;
    for (int32_t v : w)
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
  };
  struct Case {
    std::vector<int32_t> words;
    size_t read;
    bool empty, rect;
  };
  const Case cases[] = {
      {{-1, 99, 99}, 4, true, false},
      {{0, 1, 2, 3, 4, 77}, 20, false, true},
      {{6, 2, 0, 5, 3, 0, 3, 2, 5, END, END, 77}, 44, false, false},
  };
  for (const Case& k : cases) {
    std::vector<uint8_t> bytes = le(k.words);
    gxRasterRegion r = FromRects({{0, 0, 10, 10}, {20, 5, 30, 15}});
    EXPECT_EQ(r.Unflatten(bytes.data(), bytes.size()), k.read);
    EXPECT_EQ(r.IsEmpty(), k.empty);
    EXPECT_EQ(r.IsRect(), k.rect);
  }
  // Too short a buffer reads nothing and keeps the region.
  std::vector<uint8_t> cut = le({3, 0, 0, 1, 1, 0});
  EXPECT_EQ(moved.Unflatten(cut.data(), cut.size()), 0u);
  EXPECT_EQ(moved.Bounds(), (gxIRect{1, 1, 31, 16}));
}

TEST_F(Region, Iterators) {
  gxRasterRegion r = FromRects({{0, 0, 10, 4}, {20, 2, 30, 6}, {5, 10, 8, 12}});
  EXPECT_EQ(Rects(r).size(), 5u);  // [0,2): one; [2,4): two; [4,6): one; [10,12): one
  std::mt19937 rng(3);
  for (int i = 0; i < 200; ++i) {
    gxIRect clip = {int32_t(rng() % 40) - 5, int32_t(rng() % 16) - 2, 0, 0};
    clip.right = clip.left + int32_t(rng() % 20);
    clip.bottom = clip.top + int32_t(rng() % 10);
    int count = 0;
    gxRegionClipIterator it;
    for (it.Start(r, clip); !it.done; it.Next()) {
      for (int y = it.top; y < it.bottom; ++y)
        for (int x = it.left; x < it.right; ++x) {
          ASSERT_TRUE(r.Contains(x, y));
          ASSERT_TRUE(x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom);
          ++count;
        }
    }
    int expect = 0;
    for (int y = clip.top; y < clip.bottom; ++y)
      for (int x = clip.left; x < clip.right; ++x) expect += r.Contains(x, y);
    ASSERT_EQ(count, expect);
    // Each row's intervals through the span iterator.
    for (int y = -1; y < 13; ++y) {
      std::vector<bool> seen(80, false);
      gxRegionSpanIterator s;
      s.Start(r, y, clip.left, clip.left + 25);
      int32_t l, rr;
      while (s.Next(&l, &rr)) {
        ASSERT_LT(l, rr);
        for (int x = l; x < rr; ++x) seen[size_t(x + 10)] = true;
      }
      for (int x = clip.left; x < clip.left + 25; ++x) ASSERT_EQ(seen[size_t(x + 10)], r.Contains(x, y));
    }
  }
}

#ifdef CORVANE_HAVE_PIXMAN
// Random rectangle sets combined by every op: the same rectangle lists as
// pixman's (both canonical y-x banded forms) and the same membership. Some
// sets are combs of many narrow pairs against many thin bands, whose result
// outgrows any fixed multiple of the inputs' sizes.
TEST_F(Region, OpsAgainstPixman) {
  std::mt19937 rng(11);
  auto randomSet = [&](int n, int shape) {
    std::vector<gxIRect> v;
    for (int i = 0; i < n; ++i) {
      if (shape == 1) {  // comb: narrow columns over the whole height
        v.push_back(gxIRect{i * 4, 0, i * 4 + 2, 200});
      } else if (shape == 2) {  // stripes: thin rows over the whole width
        v.push_back(gxIRect{0, i * 4 + 1, 200, i * 4 + 3});
      } else {
        int x = int(rng() % 100) - 20, y = int(rng() % 100) - 20;
        v.push_back(gxIRect{x, y, x + 1 + int(rng() % 40), y + 1 + int(rng() % 40)});
      }
    }
    return v;
  };
  auto toPixman = [](const std::vector<gxIRect>& v, pixman_region32_t* out) {
    pixman_region32_init(out);
    for (const gxIRect& r : v) pixman_region32_union_rect(out, out, r.left, r.top, r.right - r.left, r.bottom - r.top);
  };
  for (int round = 0; round < 300; ++round) {
    const int shapeA = round % 10 == 0 ? 1 : 0, shapeB = round % 10 == 0 ? 2 : 0;
    // Every tenth round from 5 on, a set of 150 rectangles: regions of many
    // bands, most of them above or below the other operand's.
    const int countA = round % 10 == 0 ? 40 : round % 10 == 5 ? 150 : 1 + int(rng() % 8);
    std::vector<gxIRect> ra = randomSet(countA, shapeA);
    std::vector<gxIRect> rb = randomSet(round % 10 == 0 ? 40 : int(rng() % 8), shapeB);
    gxRasterRegion a = FromRects(ra), b = FromRects(rb);
    pixman_region32_t pa, pb;
    toPixman(ra, &pa);
    toPixman(rb, &pb);
    for (int op = 0; op <= 5; ++op) {
      SCOPED_TRACE(::testing::Message() << "round " << round << " op " << op);
      pixman_region32_t want, t1, t2;
      pixman_region32_init(&want);
      pixman_region32_init(&t1);
      pixman_region32_init(&t2);
      switch (op) {
        case 0: pixman_region32_subtract(&want, &pa, &pb); break;
        case 1: pixman_region32_intersect(&want, &pa, &pb); break;
        case 2: pixman_region32_union(&want, &pa, &pb); break;
        case 3:
          pixman_region32_subtract(&t1, &pa, &pb);
          pixman_region32_subtract(&t2, &pb, &pa);
          pixman_region32_union(&want, &t1, &t2);
          break;
        case 4: pixman_region32_subtract(&want, &pb, &pa); break;
        default: pixman_region32_copy(&want, &pb); break;
      }
      // The result may be one of the operands.
      gxRasterRegion out;
      if (round % 3 == 1) out = a;
      else if (round % 3 == 2) out = b;
      const gxRasterRegion& first = round % 3 == 1 ? out : a;
      const gxRasterRegion& second = round % 3 == 2 ? out : b;
      const bool nonEmpty = gxRasterRegion::Combine(&out, first, second, op);
      int n = 0;
      pixman_box32_t* boxes = pixman_region32_rectangles(&want, &n);
      std::vector<gxIRect> expect;
      for (int i = 0; i < n; ++i) expect.push_back(gxIRect{boxes[i].x1, boxes[i].y1, boxes[i].x2, boxes[i].y2});
      EXPECT_EQ(nonEmpty, n > 0);
      ASSERT_EQ(Rects(out), expect);
      if (n > 0) {
        const pixman_box32_t* e = pixman_region32_extents(&want);
        EXPECT_EQ(out.Bounds(), (gxIRect{e->x1, e->y1, e->x2, e->y2}));
        EXPECT_EQ(out.IsRect(), n == 1);
      }
      for (int k = 0; k < 200; ++k) {
        int x = int(rng() % 240) - 30, y = int(rng() % 240) - 30;
        ASSERT_EQ(out.Contains(x, y), bool(pixman_region32_contains_point(&want, x, y, nullptr))) << x << "," << y;
      }
      pixman_region32_fini(&want);
      pixman_region32_fini(&t1);
      pixman_region32_fini(&t2);
    }
    pixman_region32_fini(&pa);
    pixman_region32_fini(&pb);
  }
}
#endif

}  // namespace
