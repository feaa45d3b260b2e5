// The contour length measure and the dash path effect in a started engine
// (their tables come from the engine heap): lengths of lines and curves,
// positions and tangents with clamping, copied stretches, the dash
// pattern's phase, fit and joins, the flattened form and refused memory.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/raster/geometry/gxContourLength.h"
#include "graphics/raster/geometry/gxDashEffect.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace {

struct Contour {
  std::vector<uint8_t> verbs;  // after the move
  std::vector<gxPoint> points; // the move point first
};
std::vector<Contour> Contours(const gxPath& p) {
  std::vector<Contour> out;
  const gxPoint* pts = p.Points();
  for (int v = 0, i = 0; v < p.VerbCount(); ++v) {
    const uint8_t verb = p.Verbs()[v];
    if (verb == GX_VERB_MOVE) {
      out.push_back(Contour{{}, {pts[i++]}});
      continue;
    }
    const int n = verb == GX_VERB_LINE ? 1 : verb == GX_VERB_QUAD ? 2 : verb == GX_VERB_CUBIC ? 3 : 0;
    out.back().verbs.push_back(verb);
    for (int k = 0; k < n; ++k) out.back().points.push_back(pts[i++]);
  }
  return out;
}

// Within `tol` 16.16 units per coordinate.
void ExpectNear(const gxPoint& got, const gxPoint& want, int32_t tol, const char* what) {
  EXPECT_NEAR(got.x, want.x, tol) << what;
  EXPECT_NEAR(got.y, want.y, tol) << what;
}

class Dash : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

TEST_F(Dash, ContourLengthsOfLinesAndCurves) {
  EXPECT_EQ(gxContourLength::ParamToFixed(gxContourLength::kParamEnd), U);
  EXPECT_EQ(gxContourLength::ParamToFixed(16384), 0x8002);
  EXPECT_EQ(gxContourLength::ParamToFixed(0), 0);

  struct Case {
    const char* name;
    gxPath path;
    bool forceClosed;
    std::vector<double> lengths;  // one per contour, then the walk ends
    double tol;
  };
  std::vector<Case> cases(5);
  cases[0].name = "open polyline";
  cases[0].path.MoveTo(0, 0);
  cases[0].path.LineTo(30 * U, 0);
  cases[0].path.LineTo(30 * U, 40 * U);
  cases[0].lengths = {70};
  cases[0].tol = 0;
  cases[1].name = "the same forced closed";
  cases[1].path = cases[0].path;
  cases[1].forceClosed = true;
  cases[1].lengths = {120};
  cases[1].tol = 0;
  cases[2].name = "circle of radius 50";
  cases[2].path.AddCircle(100 * U, 100 * U, 50 * U);
  // Chords stay within half a pixel of the curve: a little short.
  cases[2].lengths = {2 * M_PI * 50 - 0.3};
  cases[2].tol = 0.25;
  cases[3].name = "quadratic arc";
  cases[3].path.MoveTo(0, 0);
  cases[3].path.QuadTo(50 * U, 100 * U, 100 * U, 0);
  // Arc length of B(t) = (100t, 200t - 200t^2).
  cases[3].lengths = {147.89428575 - 0.08};
  cases[3].tol = 0.08;
  cases[4].name = "two rectangles";
  cases[4].path.AddRect(0, 0, 10 * U, 20 * U);
  cases[4].path.AddRect(U, U, 4 * U, 2 * U);
  cases[4].lengths = {60, 8};
  cases[4].tol = 0;

  for (Case& c : cases) {
    gxContourLength m(c.path, c.forceClosed);
    for (double want : c.lengths) {
      ASSERT_TRUE(m.BuildNext()) << c.name;
      EXPECT_NEAR(m.Length() / 65536.0, want, c.tol + 1e-4) << c.name;
      // Pieces are ordered by distance and end at the contour's length.
      ASSERT_GT(m.SegmentCount(), 0) << c.name;
      for (int i = 1; i < m.SegmentCount(); ++i) EXPECT_GT(m.Segments()[i].distance, m.Segments()[i - 1].distance);
      EXPECT_EQ(m.Segments()[m.SegmentCount() - 1].distance, m.Length()) << c.name;
    }
    EXPECT_FALSE(m.BuildNext()) << c.name;
  }
}

TEST_F(Dash, CurvePiecesCarryFifteenBitParameters) {
  gxPath curves;
  curves.MoveTo(0, 0);
  curves.QuadTo(50 * U, 100 * U, 100 * U, 0);
  curves.CubicTo(120 * U, -60 * U, 160 * U, 60 * U, 200 * U, 0);
  gxContourLength m(curves, false);
  ASSERT_TRUE(m.BuildNext());
  const gxContourLength::Segment* s = m.Segments();
  ASSERT_GT(m.SegmentCount(), 4);
  EXPECT_EQ(s[0].Kind(), gxContourLength::kQuad);
  EXPECT_EQ(s[m.SegmentCount() - 1].Kind(), gxContourLength::kCubic);
  uint32_t previousIndex = s[0].PointIndex(), previousParam = 0;
  int curvesSeen = 1;
  for (int i = 0; i < m.SegmentCount(); ++i) {
    if (s[i].PointIndex() != previousIndex) {
      EXPECT_EQ(previousParam, gxContourLength::kParamEnd);  // each curve's last piece ends it
      EXPECT_EQ(s[i].PointIndex(), previousIndex + 2);        // the cubic starts at the quad's end
      previousIndex = s[i].PointIndex();
      previousParam = 0;
      ++curvesSeen;
    }
    EXPECT_GT(s[i].Param(), previousParam) << i;
    previousParam = s[i].Param();
  }
  EXPECT_EQ(curvesSeen, 2);
  EXPECT_EQ(previousParam, gxContourLength::kParamEnd);
}

TEST_F(Dash, PointsAndTangentsClampToTheContour) {
  gxPath square;
  square.AddRect(0, 0, 40 * U, 40 * U);
  gxPath circle;
  circle.AddCircle(0, 0, 100 * U);
  struct Case {
    const gxPath* path;
    double distance;
    gxPoint position, tangent;
    int32_t tol;
  } cases[] = {
      {&square, -5, {0, 0}, {U, 0}, 0},                 // before the start: the start
      {&square, 10, {10 * U, 0}, {U, 0}, 0},
      {&square, 50, {40 * U, 10 * U}, {0, U}, 0},
      {&square, 130, {0, 30 * U}, {0, -U}, 0},          // on the closing line
      {&square, 1000, {0, 0}, {0, -U}, 0},              // past the end: the end
      // On the circle the distances are fractions of its measured length.
      {&circle, 0, {100 * U, 0}, {0, U}, 200},
      {&circle, 0.25, {0, 100 * U}, {-U, 0}, 0x2000},  // a quarter round
      {&circle, 0.5, {-100 * U, 0}, {0, -U}, 0x2000},
  };
  for (const Case& c : cases) {
    gxContourLength m(*c.path, false);
    ASSERT_TRUE(m.BuildNext());
    gxPoint pos, tan;
    const gxFixed d = c.path == &circle ? gxFixed(m.Length() * c.distance) : gxFixed(std::lround(c.distance * U));
    ASSERT_TRUE(m.PointAndTangentAt(d, &pos, &tan)) << c.distance;
    ExpectNear(pos, c.position, c.tol + 2, "position");
    ExpectNear(tan, c.tangent, c.tol ? 400 : 2, "tangent");
  }
  gxContourLength none(square, false);
  gxPoint pos;
  gxPath empty;
  gxContourLength emptyMeasure(empty, false);
  EXPECT_FALSE(emptyMeasure.PointAndTangentAt(0, &pos, nullptr));
  EXPECT_FALSE(emptyMeasure.CopyPart(0, U, &empty, true));
  EXPECT_TRUE(none.PointAndTangentAt(0, &pos, nullptr));  // measures its first contour on demand
}

TEST_F(Dash, CopiedStretches) {
  gxPath poly;
  poly.MoveTo(0, 0);
  poly.LineTo(10 * U, 0);
  poly.LineTo(10 * U, 10 * U);
  gxPath quad;
  quad.MoveTo(0, 0);
  quad.QuadTo(50 * U, 100 * U, 100 * U, 0);
  gxContourLength qm(quad, false);
  ASSERT_TRUE(qm.BuildNext());
  const gxFixed ql = qm.Length();

  struct Case {
    const char* name;
    const gxPath* path;
    gxFixed start, stop;
    bool move;
    bool result;
    std::vector<Contour> want;  // tolerance below for curves
  } cases[] = {
      {"inside one line", &poly, 2 * U, 5 * U, true, true, {{{GX_VERB_LINE}, {{2 * U, 0}, {5 * U, 0}}}}},
      {"across the corner", &poly, 5 * U, 15 * U, true, true,
       {{{GX_VERB_LINE, GX_VERB_LINE}, {{5 * U, 0}, {10 * U, 0}, {10 * U, 5 * U}}}}},
      {"clamped at both ends", &poly, -3 * U, 99 * U, true, true,
       {{{GX_VERB_LINE, GX_VERB_LINE}, {{0, 0}, {10 * U, 0}, {10 * U, 10 * U}}}}},
      {"empty", &poly, 5 * U, 5 * U, true, false, {}},
      {"reversed", &poly, 6 * U, 5 * U, true, false, {}},
      {"whole quadratic", &quad, 0, ql, true, true,
       {{{GX_VERB_QUAD}, {{0, 0}, {50 * U, 100 * U}, {100 * U, 0}}}}},
      // The middle half by length (symmetric curve): from t0 to 1 - t0 of
      // the same curve, one quadratic whose ends mirror each other.
      {"middle of the quadratic", &quad, ql / 4, ql - ql / 4, true, true, {}},
  };
  for (const Case& c : cases) {
    gxContourLength m(*c.path, false);
    ASSERT_TRUE(m.BuildNext());
    gxPath out;
    EXPECT_EQ(m.CopyPart(c.start, c.stop, &out, c.move), c.result) << c.name;
    std::vector<Contour> got = Contours(out);
    if (std::string(c.name) == "middle of the quadratic") {
      ASSERT_EQ(got.size(), 1u);
      ASSERT_EQ(got[0].verbs, std::vector<uint8_t>{GX_VERB_QUAD});
      const gxPoint a = got[0].points[0], b = got[0].points[2];
      EXPECT_NEAR(a.x + b.x, 100 * U, 0x800);
      EXPECT_NEAR(a.y, b.y, 0x800);
      EXPECT_NEAR(got[0].points[1].x, 50 * U, 0x800);
      // The copied arc measures half the whole.
      gxContourLength part(out, false);
      ASSERT_TRUE(part.BuildNext());
      EXPECT_NEAR(part.Length(), ql / 2, 0x4000);
      continue;
    }
    ASSERT_EQ(got.size(), c.want.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].verbs, c.want[i].verbs) << c.name;
      ASSERT_EQ(got[i].points.size(), c.want[i].points.size()) << c.name;
      for (size_t k = 0; k < got[i].points.size(); ++k) ExpectNear(got[i].points[k], c.want[i].points[k], 2, c.name);
    }
  }
}

TEST_F(Dash, PhaseAndIntervalsChooseTheFirstDash) {
  struct Case {
    std::vector<gxFixed> intervals;
    gxFixed phase;
    int32_t index;
    gxFixed length;  // -1: unusable
  } cases[] = {
      {{10 * U, 5 * U}, 0, 0, 10 * U},
      {{10 * U, 5 * U}, -3 * U, 1, 3 * U},      // starts at 12
      {{10 * U, 5 * U}, 12 * U, 1, 3 * U},
      {{10 * U, 5 * U}, 27 * U, 1, 3 * U},      // reduced by the sum
      {{10 * U, 5 * U}, -18 * U, 1, 3 * U},     // -18 is -3 after one period
      {{10 * U, 5 * U}, 10 * U, 0, 0},          // exactly the first on: nothing left of it
      {{4 * U, 2 * U, 6 * U, 3 * U}, 7 * U, 2, 5 * U},
      {{0, 0}, 0, 0, -1},                       // sum below 1/65536
      {{10 * U, -5 * U, 10 * U, 5 * U}, 0, 0, -1},  // a negative interval
      {{}, 0, 0, -1},
  };
  for (const Case& c : cases) {
    gxDashEffect e(c.intervals.data(), int32_t(c.intervals.size()), c.phase);
    // Phases beyond the sum are reduced by gx_FixedMod, exact to 16 units.
    if (c.length < 0)
      EXPECT_EQ(e.FirstDashLength(), -1) << c.phase;
    else
      EXPECT_NEAR(e.FirstDashLength(), c.length, 16) << c.phase;
    if (c.length >= 0) {
      EXPECT_EQ(e.FirstDashIndex(), c.index) << c.phase;
    }
  }
  // An unusable effect leaves the path alone.
  const gxFixed none[2] = {0, 0};
  gxDashEffect off(none, 2, 0);
  gxPath line, out;
  line.MoveTo(0, 0);
  line.LineTo(100 * U, 0);
  gxFixed width = U;
  EXPECT_FALSE(off.ReshapePath(&out, line, &width));
  EXPECT_EQ(out.VerbCount(), 0);
  // So does a negative width.
  const gxFixed on[2] = {U, U};
  gxDashEffect ok(on, 2, 0);
  width = -1;
  EXPECT_FALSE(ok.ReshapePath(&out, line, &width));
  width = 0;
  EXPECT_TRUE(ok.ReshapePath(&out, line, &width));
  EXPECT_EQ(Contours(out).size(), 50u);
}

TEST_F(Dash, DashesOfContours) {
  const gxFixed tenTen[2] = {10 * U, 10 * U};
  gxPath square;
  square.AddRect(0, 0, 40 * U, 40 * U);
  gxPath open;
  open.MoveTo(0, 0);
  open.LineTo(35 * U, 0);
  gxPath twoWithEmpty;  // the second contour has length 0: the walk ends there
  twoWithEmpty.MoveTo(0, 0);
  twoWithEmpty.LineTo(30 * U, 0);
  twoWithEmpty.MoveTo(0, 10 * U);
  twoWithEmpty.LineTo(0, 10 * U);
  twoWithEmpty.MoveTo(0, 20 * U);
  twoWithEmpty.LineTo(30 * U, 20 * U);
  gxPath twoContours;
  twoContours.MoveTo(0, 0);
  twoContours.LineTo(30 * U, 0);
  twoContours.MoveTo(0, 20 * U);
  twoContours.LineTo(30 * U, 20 * U);

  struct Case {
    const char* name;
    const gxPath* path;
    gxFixed phase;
    bool fit;
    // Per dash: the start point, the end point, the number of segments.
    std::vector<std::vector<gxPoint>> dashes;
  } cases[] = {
      // The last interval is off: the first dash is drawn at the end, alone.
      {"closed square, phase 0", &square, 0, false,
       {{{20 * U, 0}, {30 * U, 0}},
        {{40 * U, 0}, {40 * U, 10 * U}},
        {{40 * U, 20 * U}, {40 * U, 30 * U}},
        {{40 * U, 40 * U}, {30 * U, 40 * U}},
        {{20 * U, 40 * U}, {10 * U, 40 * U}},
        {{0, 40 * U}, {0, 30 * U}},
        {{0, 20 * U}, {0, 10 * U}},
        {{0, 0}, {10 * U, 0}}}},
      // The last interval is on: it runs on into the first dash.
      {"closed square, phase 5", &square, 5 * U, false,
       {{{15 * U, 0}, {25 * U, 0}},
        {{35 * U, 0}, {40 * U, 0}, {40 * U, 5 * U}},
        {{40 * U, 15 * U}, {40 * U, 25 * U}},
        {{40 * U, 35 * U}, {40 * U, 40 * U}, {35 * U, 40 * U}},
        {{25 * U, 40 * U}, {15 * U, 40 * U}},
        {{5 * U, 40 * U}, {0, 40 * U}, {0, 35 * U}},
        {{0, 25 * U}, {0, 15 * U}},
        {{0, 5 * U}, {0, 0}, {5 * U, 0}}}},
      {"open line of 35", &open, 0, false,
       {{{0, 0}, {10 * U, 0}}, {{20 * U, 0}, {30 * U, 0}}}},
      // 35 / (20 * 1) stretches every interval by 1.75 = 35/20; with a sum
      // of 20 below 35 the pattern repeats floor(35/20) = 1 time.
      {"open line of 35, fitted", &open, 0, true,
       {{{0, 0}, {17 * U + 0x8000, 0}}}},
      {"second contour of length 0", &twoWithEmpty, 0, false,
       {{{0, 0}, {10 * U, 0}}, {{20 * U, 0}, {30 * U, 0}}}},
      {"two contours", &twoContours, 0, false,
       {{{0, 0}, {10 * U, 0}}, {{20 * U, 0}, {30 * U, 0}}, {{0, 20 * U}, {10 * U, 20 * U}}, {{20 * U, 20 * U}, {30 * U, 20 * U}}}},
  };
  for (const Case& c : cases) {
    gxDashEffect e(tenTen, 2, c.phase, c.fit);
    gxPath out;
    gxFixed width = 3 * U;
    ASSERT_TRUE(e.ReshapePath(&out, *c.path, &width)) << c.name;
    EXPECT_EQ(width, 3 * U);
    const std::vector<Contour> got = Contours(out);
    ASSERT_EQ(got.size(), c.dashes.size()) << c.name;
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].points.size(), c.dashes[i].size()) << c.name << " dash " << i;
      for (size_t k = 0; k < got[i].points.size(); ++k)
        ExpectNear(got[i].points[k], c.dashes[i][k], 40, c.name);  // lines are cut at 16-bit parameters
    }
  }
}

TEST_F(Dash, FitStretchesThePatternToWholeRepeats) {
  // Intervals summing to 10 on a line of 35: three repeats of 35/30 each.
  const gxFixed intervals[4] = {4 * U, U, 3 * U, 2 * U};
  gxPath line;
  line.MoveTo(0, 0);
  line.LineTo(35 * U, 0);
  gxDashEffect e(intervals, 4, 0, true);
  gxPath out;
  gxFixed width = 0;
  ASSERT_TRUE(e.ReshapePath(&out, line, &width));
  const std::vector<Contour> got = Contours(out);
  ASSERT_EQ(got.size(), 6u);
  const double scale = 35.0 / 30.0;
  const double starts[6] = {0, 5, 10, 15, 20, 25}, lengths[6] = {4, 3, 4, 3, 4, 3};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(got[i].points[0].x / 65536.0, starts[i] * scale, 1e-3) << i;
    EXPECT_NEAR((got[i].points[1].x - got[i].points[0].x) / 65536.0, lengths[i] * scale, 1e-3) << i;
  }
}

TEST_F(Dash, FlattenedFormRoundTrips) {
  const gxFixed intervals[4] = {4 * U, U, 3 * U, 2 * U};
  gxDashEffect e(intervals, 4, -3 * U, true);
  gxFlattenWriter w;
  ASSERT_TRUE(e.Flatten(w));
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  ASSERT_EQ(bytes.size(), 9u * 4);
  const uint32_t want[9] = {4, 2, uint32_t(U), uint32_t(10 * U), 1, uint32_t(4 * U), uint32_t(U), uint32_t(3 * U),
                            uint32_t(2 * U)};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(gx_LoadLE32(&bytes[4 * i]), want[i]) << i;

  gxFlattenReader r(bytes.data(), bytes.size());
  gxStorableObject* o = gxDashEffect::Create(r);
  ASSERT_NE(o, nullptr);
  gxDashEffect* back = static_cast<gxDashEffect*>(o);
  EXPECT_EQ(back->FirstDashIndex(), 2);
  EXPECT_EQ(back->FirstDashLength(), U);
  EXPECT_TRUE(back->Fit());
  EXPECT_EQ(std::vector<gxFixed>(back->Intervals(), back->Intervals() + back->Count()),
            std::vector<gxFixed>(intervals, intervals + 4));
  o->Unref();

  // A count larger than the bytes, or a first index outside the list.
  bytes[0] = 200;
  gxFlattenReader big(bytes.data(), bytes.size());
  EXPECT_EQ(gxDashEffect::Create(big), nullptr);
  bytes[0] = 4;
  bytes[4] = 9;
  gxFlattenReader outside(bytes.data(), bytes.size());
  o = gxDashEffect::Create(outside);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(static_cast<gxDashEffect*>(o)->FirstDashLength(), -1);
  o->Unref();
}

TEST_F(Dash, RefusedMemoryDrawsNothingAndCrashesNothing) {
  const gxFixed intervals[2] = {2 * U, 2 * U};
  gx_SetAllocationBudget(0);
  gxDashEffect noIntervals(intervals, 2, 0);
  EXPECT_EQ(noIntervals.FirstDashLength(), -1);
  gx_SetAllocationBudget(-1);

  gxPath circle;
  circle.AddCircle(0, 0, 50 * U);
  gxDashEffect e(intervals, 2, 0);
  for (int budget = 0; budget < 6; ++budget) {
    gxPath out;
    gxFixed width = 0;
    gx_SetAllocationBudget(budget);
    e.ReshapePath(&out, circle, &width);
    gx_SetAllocationBudget(-1);
    for (const Contour& c : Contours(out)) EXPECT_FALSE(c.verbs.empty());  // every dash has a segment
  }
  // A pattern far finer than the path is refused rather than walked.
  const gxFixed fine[2] = {1, 1};
  gxDashEffect tiny(fine, 2, 0);
  gxPath line, out;
  line.MoveTo(0, 0);
  line.LineTo(1000 * U, 0);
  gxFixed width = 0;
  EXPECT_FALSE(tiny.ReshapePath(&out, line, &width));
  EXPECT_EQ(out.VerbCount(), 0);
}

}  // namespace
