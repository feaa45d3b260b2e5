// Text effects in a started engine: the layers each kind stacks (with their
// paints, offsets and effect objects), refused kinds, heap refusals, the
// blur margin, the jitter generator against a hand-run of its rules, short
// contours, determinism, the lattice dots and lines, and the flattened
// forms of the new effect objects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/scan/gxStackedRasterizer.h"
#include "graphics/raster/draw/gxTextEffects.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/common/net/engine_fixture.h"

namespace {

constexpr int32_t U = 0x10000;

std::vector<const gxStackedRasterizer::Layer*> LayersOf(const gxPaint& paint) {
  std::vector<const gxStackedRasterizer::Layer*> out;
  auto* s = static_cast<gxStackedRasterizer*>(paint.rasterizer);
  if (!s) return out;
  gxBlockListIter it(s->Layers());
  for (void* r = it.First(); r; r = it.Next()) out.push_back(static_cast<const gxStackedRasterizer::Layer*>(r));
  return out;
}

int ModeOf(const gxPaint& p) {
  if (!p.transferMode) return GX_MODE_SRC_OVER;
  int id = -1;
  gxTransferMode::GetModeId(p.transferMode, &id);
  return id;
}

std::vector<gxPoint> PointsOf(const gxPath& p) { return std::vector<gxPoint>(p.Points(), p.Points() + p.PointCount()); }
std::vector<uint8_t> VerbsOf(const gxPath& p) { return std::vector<uint8_t>(p.Verbs(), p.Verbs() + p.VerbCount()); }

class TextEffects : public engine::EngineTest {};

TEST_F(TextEffects, LayerCountsPerKindAndRefusedKinds) {
  const int expected[12] = {0, 3, 3, 3, 3, 2, 2, 3, 2, 1, 3, 3};
  for (int kind = 0; kind <= 13; ++kind) {
    gxPaint text;
    gxStackedRasterizer* old = new gxStackedRasterizer();
    text.SetRasterizer(old);
    gxTextEffect effect;
    effect.kind = kind;
    const bool ok = gx_SetTextEffect(&effect, &text);
    EXPECT_EQ(old->RefCount(), 1) << kind;  // the paint let go of the old rasterizer
    old->Unref();
    if (kind >= 1 && kind <= 11) {
      ASSERT_TRUE(ok) << kind;
      ASSERT_NE(text.rasterizer, nullptr) << kind;
      EXPECT_EQ(text.rasterizer->RefCount(), 1) << kind;  // the paint's reference only
      EXPECT_EQ(static_cast<gxStackedRasterizer*>(text.rasterizer)->LayerCount(), expected[kind]) << kind;
      for (const auto* layer : LayersOf(text))
        EXPECT_TRUE(layer->paint.Flags() & GX_PAINT_ANTI_ALIAS) << kind;
    } else {
      EXPECT_FALSE(ok) << kind;
      EXPECT_EQ(text.rasterizer, nullptr) << kind;
    }
  }
  gxPaint text;
  EXPECT_FALSE(gx_SetTextEffect(nullptr, &text));
  EXPECT_EQ(text.rasterizer, nullptr);
  // By kind alone.
  EXPECT_TRUE(gx_SetTextEffect(int32_t(7), &text));
  ASSERT_NE(text.rasterizer, nullptr);
  EXPECT_EQ(static_cast<gxStackedRasterizer*>(text.rasterizer)->LayerCount(), 3);
  EXPECT_FALSE(gx_SetTextEffect(int32_t(12), &text));
  EXPECT_EQ(text.rasterizer, nullptr);
}

TEST_F(TextEffects, ShadowKindsBlurStrokeAndFill) {
  for (int kind = 1; kind <= 4; ++kind) {
    gxPaint text;
    gxTextEffect effect;
    effect.kind = kind;
    ASSERT_TRUE(gx_SetTextEffect(&effect, &text));
    const auto layers = LayersOf(text);
    ASSERT_EQ(layers.size(), 3u);
    // 1: the blurred shadow at (3, 3).
    auto* blur = dynamic_cast<gxBlurMaskFilter*>(layers[0]->paint.maskFilter);
    ASSERT_NE(blur, nullptr);
    EXPECT_EQ(blur->Radius(), 3 * U);
    EXPECT_EQ(blur->Style(), kind - 1);
    EXPECT_EQ(blur->RefCount(), 1);  // only the layer's paint holds it
    EXPECT_EQ(layers[0]->dx, 3 * U);
    EXPECT_EQ(layers[0]->dy, 3 * U);
    EXPECT_EQ(layers[0]->paint.Style(), GX_STYLE_FILL);
    // 2: a 2-pixel outline without the blur.
    EXPECT_EQ(layers[1]->paint.maskFilter, nullptr);
    EXPECT_EQ(layers[1]->paint.Style(), GX_STYLE_STROKE);
    EXPECT_EQ(layers[1]->paint.strokeWidth, 2 * U);
    EXPECT_EQ(layers[1]->dx, 0);
    EXPECT_EQ(ModeOf(layers[1]->paint), GX_MODE_SRC_OVER);
    // 3: the faint fill that replaces what lies under it.
    EXPECT_EQ(layers[2]->paint.color, 0x22000000u);
    EXPECT_EQ(layers[2]->paint.Style(), GX_STYLE_FILL);
    EXPECT_EQ(ModeOf(layers[2]->paint), GX_MODE_SRC);
    EXPECT_EQ(effect.alpha[0], 34);
  }
}

TEST_F(TextEffects, RecipesOfTheOtherKinds) {
  struct LayerWant {
    int style;
    gxFixed width;
    uint32_t alpha;
    int mode;
    gxFixed offset;
  };
  struct Case {
    int kind;
    std::vector<LayerWant> layers;
  } cases[] = {
      {5, {{GX_STYLE_STROKE_AND_FILL, 2 * U, 255, GX_MODE_SRC_OVER, 0}, {GX_STYLE_STROKE, U, 255, GX_MODE_CLEAR, 0}}},
      {6, {{GX_STYLE_STROKE, U, 255, GX_MODE_SRC_OVER, 0}, {GX_STYLE_FILL, U, 32, GX_MODE_SRC, 0}}},
      {7,
       {{GX_STYLE_FILL, 0, 96, GX_MODE_SRC_OVER, 3 * U},
        {GX_STYLE_FILL, 0, 255, GX_MODE_CLEAR, 3 * U / 2},
        {GX_STYLE_FILL, 0, 255, GX_MODE_SRC_OVER, 0}}},
      {8, {{GX_STYLE_FILL, 0, 255, GX_MODE_SRC_OVER, 0}, {GX_STYLE_FILL, 0, 255, GX_MODE_SRC_OUT, 0}}},
      {9, {{GX_STYLE_FILL, 0, 255, GX_MODE_SRC_OVER, 0}}},
      {10,
       {{GX_STYLE_FILL, 0, 255, GX_MODE_SRC_OVER, 0},
        {GX_STYLE_FILL, 0, 255, GX_MODE_CLEAR, 0},
        {GX_STYLE_STROKE, U, 255, GX_MODE_SRC_OVER, 0}}},
      {11,
       {{GX_STYLE_FILL, 0, 255, GX_MODE_SRC_OVER, 0},
        {GX_STYLE_FILL, 0, 255, GX_MODE_CLEAR, 0},
        {GX_STYLE_STROKE, U, 255, GX_MODE_SRC_OVER, 0}}},
  };
  for (const Case& c : cases) {
    gxPaint text;
    gxTextEffect effect;
    effect.kind = c.kind;
    ASSERT_TRUE(gx_SetTextEffect(&effect, &text)) << c.kind;
    const auto layers = LayersOf(text);
    ASSERT_EQ(layers.size(), c.layers.size()) << c.kind;
    for (size_t i = 0; i < layers.size(); ++i) {
      const gxPaint& p = layers[i]->paint;
      const LayerWant& e = c.layers[i];
      EXPECT_EQ(p.Style(), e.style) << c.kind << " layer " << i;
      if (e.style != GX_STYLE_FILL) {
        EXPECT_EQ(p.strokeWidth, e.width) << c.kind << " layer " << i;
      }
      EXPECT_EQ(p.color, e.alpha << 24) << c.kind << " layer " << i;
      EXPECT_EQ(ModeOf(p), e.mode) << c.kind << " layer " << i;
      EXPECT_EQ(layers[i]->dx, e.offset) << c.kind << " layer " << i;
      EXPECT_EQ(layers[i]->dy, e.offset) << c.kind << " layer " << i;
      EXPECT_EQ(p.maskFilter, nullptr);
    }
  }

  // The effect objects of kinds 8-11 sit on the layer that uses them only.
  gxPaint text;
  gxTextEffect effect;
  effect.kind = 8;
  ASSERT_TRUE(gx_SetTextEffect(&effect, &text));
  auto layers = LayersOf(text);
  EXPECT_EQ(layers[0]->paint.pathEffect, nullptr);
  auto* jitter = dynamic_cast<gxJitterPathEffect*>(layers[1]->paint.pathEffect);
  ASSERT_NE(jitter, nullptr);
  EXPECT_EQ(jitter->Segment(), 4 * U);
  EXPECT_EQ(jitter->Deviation(), 3 * U);
  EXPECT_EQ(jitter->RefCount(), 1);

  const int lastLayer[] = {9, 10, 11};
  for (int kind : lastLayer) {
    effect.kind = kind;
    ASSERT_TRUE(gx_SetTextEffect(&effect, &text));
    layers = LayersOf(text);
    const gxPaint& p = layers[kind == 9 ? 0 : 1]->paint;
    if (kind != 9) {
      EXPECT_EQ(layers[0]->paint.pathEffect, nullptr);
      EXPECT_EQ(layers[2]->paint.pathEffect, nullptr);
    }
    const gxMatrix* m = nullptr;
    if (kind == 11) {
      auto* lines = dynamic_cast<gxLatticeLineEffect*>(p.pathEffect);
      ASSERT_NE(lines, nullptr);
      EXPECT_EQ(lines->LineWidth(), 2 * U);
      m = &lines->Matrix();
      // scale (1, 3), then 30 degrees: {cos, -3 sin; sin, 3 cos}.
      EXPECT_NEAR(m->Get(gxMatrix::kScaleX), 56756, 2);
      EXPECT_NEAR(m->Get(gxMatrix::kSkewX), -3 * 32768, 8);
      EXPECT_NEAR(m->Get(gxMatrix::kSkewY), 32768, 2);
      EXPECT_NEAR(m->Get(gxMatrix::kScaleY), 3 * 56756, 6);
    } else {
      auto* dots = dynamic_cast<gxLatticeDotEffect*>(p.pathEffect);
      ASSERT_NE(dots, nullptr);
      EXPECT_EQ(dots->Radius(), 2 * U);
      m = &dots->Matrix();
      // scale (s, s), then the skew of a third: {s, s/3; 0, s}.
      const int32_t s = kind == 9 ? 2 : 6;
      EXPECT_EQ(m->Get(gxMatrix::kScaleX), s * U);
      EXPECT_NEAR(m->Get(gxMatrix::kSkewX), s * U / 3, 2);
      EXPECT_EQ(m->Get(gxMatrix::kSkewY), 0);
      EXPECT_EQ(m->Get(gxMatrix::kScaleY), s * U);
    }
    EXPECT_EQ(m->Get(gxMatrix::kTransX), 0);
    EXPECT_FALSE(m->HasPerspective());
  }
}

TEST_F(TextEffects, HeapRefusalsLeaveThePaintPlain) {
  // Without the rasterizer, or without room for a layer, there is no
  // effect at all rather than a part of one.
  for (int budget : {0, 1}) {
    gxPaint text;
    gxTextEffect effect;
    effect.kind = 5;
    gx_SetAllocationBudget(budget);
    const bool ok = gx_SetTextEffect(&effect, &text);
    gx_SetAllocationBudget(-1);
    EXPECT_FALSE(ok) << budget;
    EXPECT_EQ(text.rasterizer, nullptr) << budget;
  }
}

TEST_F(TextEffects, BlurMarginRoundsTheMappedRadiusUp) {
  // Kind 1's radius of 3 under a scale of 5/6 maps to 2.5 pixels: margin 3.
  gxPaint text;
  gxTextEffect effect;
  effect.kind = 1;
  ASSERT_TRUE(gx_SetTextEffect(&effect, &text));
  gxMaskFilter* blur = LayersOf(text)[0]->paint.maskFilter;
  ASSERT_NE(blur, nullptr);
  EXPECT_EQ(blur->GetFormat(), 1);
  struct Case {
    gxFixed scale;
    int32_t margin;
  } cases[] = {{U * 5 / 6 + 1, 3}, {U, 3}, {U * 2 / 3, 2}, {U * 4 / 3, 4}};
  for (const Case& c : cases) {
    gxMatrix m;
    m.SetScale(c.scale, c.scale);
    gxMask src = {};
    src.bounds = {10, 10, 20, 20};
    src.format = gxMask::kA8;
    src.rowBytes = 10;
    gxMask dst = {};
    gxMaskMargin margin = {-1, -1};
    ASSERT_TRUE(blur->ProcessMask(&dst, src, m, &margin)) << c.scale;
    EXPECT_EQ(margin.x, c.margin) << c.scale;
    EXPECT_EQ(margin.y, c.margin) << c.scale;
    gx_FreeMaskImage(dst.image);
  }
}

TEST_F(TextEffects, JitterSeedAndGenerator) {
  struct Case {
    gxFixed length;
    uint32_t seed;
  } cases[] = {
      {100 * U + 0x6666, 100u ^ (100u << 16)},                 // 100.4 rounds to 100
      {99 * U + 0x8000, 100u ^ (100u << 16)},                  // 99.5 rounds up
      {0x7fffffff, 0x8000u ^ 0x8000ffffu},                     // bit 15 set: sign-extended, rotated
      {0x7fff * U, 0x7fffu ^ 0x7fff0000u},
  };
  for (const Case& c : cases) EXPECT_EQ(gxJitterPathEffect::Seed(c.length), c.seed) << c.length;
  EXPECT_EQ(gxJitterPathEffect::Step(0), 1013904223u);
  EXPECT_EQ(gxJitterPathEffect::Step(1), 1664525u + 1013904223u);
  // The displacement reads bits 15-31 as a signed 16.16 value in [-1, 1).
  EXPECT_EQ(gxJitterPathEffect::Displacement(0x80000000u, 3 * U), -3 * U);
  EXPECT_EQ(gxJitterPathEffect::Displacement(0x40000000u, 3 * U), 3 * U / 2);
  EXPECT_EQ(gxJitterPathEffect::Displacement(0x7fff8000u, 2 * U), 2 * 65535);
}

TEST_F(TextEffects, JitterOfAnOpenLineFollowsTheGenerator) {
  // A 40-pixel line across: ten steps of 4, each point moved up or down
  // (the normal of (1, 0) is (0, -1)) by the next value of the sequence
  // seeded from the length 40.
  gxPath line;
  line.MoveTo(10 * U, 20 * U);
  line.LineTo(50 * U, 20 * U);
  gxJitterPathEffect jitter(4 * U, 3 * U);
  gxPath out;
  gxFixed width = 2 * U;
  ASSERT_TRUE(jitter.ReshapePath(&out, line, &width));
  EXPECT_EQ(width, 2 * U);
  std::vector<uint8_t> verbs(11, GX_VERB_LINE);
  verbs[0] = GX_VERB_MOVE;
  EXPECT_EQ(VerbsOf(out), verbs);
  uint32_t s = 40u ^ (40u << 16);
  std::vector<gxPoint> expected;
  for (int i = 0; i <= 10; ++i) {
    s = s * 1664525u + 1013904223u;
    const gxFixed r = gx_FixedMul(3 * U, int32_t(s) >> 15);
    expected.push_back({(10 + 4 * i) * U, 20 * U - r});
  }
  // The measure places points along the line to within a few 1/65536.
  const auto points = PointsOf(out);
  ASSERT_EQ(points.size(), expected.size());
  for (size_t i = 0; i < points.size(); ++i) {
    EXPECT_NEAR(points[i].x, expected[i].x, 32) << i;
    EXPECT_EQ(points[i].y, expected[i].y) << i;
  }

  // The same line again gives the same outline.
  gxPath again;
  ASSERT_TRUE(jitter.ReshapePath(&again, line, &width));
  EXPECT_EQ(PointsOf(again), points);
}

TEST_F(TextEffects, JitterOfAClosedFillAndShortContours) {
  // A closed 20 x 20 square as a fill: 20 steps of 4 starting half a step
  // in, every point within the deviation of the outline, then a close.
  gxPath square;
  square.AddRect(0, 0, 20 * U, 20 * U);
  gxJitterPathEffect jitter(4 * U, 3 * U);
  gxPath out;
  gxFixed fill = -1;
  ASSERT_TRUE(jitter.ReshapePath(&out, square, &fill));
  const auto verbs = VerbsOf(out);
  ASSERT_EQ(verbs.size(), 21u);
  EXPECT_EQ(verbs.front(), GX_VERB_MOVE);
  EXPECT_EQ(verbs.back(), GX_VERB_CLOSE);
  const auto points = PointsOf(out);
  ASSERT_EQ(points.size(), 20u);
  bool moved = false;
  for (const gxPoint& p : points) {
    const int32_t dx = std::min(std::abs(p.x), std::abs(p.x - 20 * U));
    const int32_t dy = std::min(std::abs(p.y), std::abs(p.y - 20 * U));
    EXPECT_LE(std::min(dx, dy), 3 * U + 2);
    moved = moved || std::min(dx, dy) > U / 4;
  }
  EXPECT_TRUE(moved);
  EXPECT_NEAR(points[0].x, 2 * U, 32);  // half a step along the top edge

  // Shorter than two segments (open) or three (a fill, closed): copied
  // unchanged.
  struct Case {
    gxFixed side;
    bool fill;
    bool copied;
    int32_t verbs;  // when roughened: open, a move and n lines; closed, a move, n - 1 lines and a close
  } cases[] = {{7 * U, false, true, 2},
               {8 * U + U / 2, false, false, 3},
               {11 * U / 4, true, true, 0},
               {13 * U / 4, true, false, 4}};
  for (const Case& c : cases) {
    gxPath p;
    if (c.fill) {
      p.AddRect(0, 0, c.side, c.side);
    } else {
      p.MoveTo(0, 0);
      p.LineTo(c.side, 0);
    }
    gxPath o;
    gxFixed w = c.fill ? -1 : U;
    ASSERT_TRUE(jitter.ReshapePath(&o, p, &w));
    if (!c.copied) {
      EXPECT_EQ(o.VerbCount(), c.verbs) << c.side;
      bool off = false;
      for (const gxPoint& q : PointsOf(o)) off = off || !(q.x == 0 || q.x == c.side || q.y == 0 || q.y == c.side);
      EXPECT_TRUE(off) << c.side;
      continue;
    }
    if (!c.fill) {
      EXPECT_EQ(VerbsOf(o), (std::vector<uint8_t>{GX_VERB_MOVE, GX_VERB_LINE})) << c.side;
      EXPECT_EQ(PointsOf(o), (std::vector<gxPoint>{{0, 0}, {c.side, 0}})) << c.side;
    } else {
      EXPECT_LE(o.PointCount(), 5) << c.side;
      for (const gxPoint& q : PointsOf(o))
        EXPECT_TRUE((q.x == 0 || q.x == c.side || q.y == 0 || q.y == c.side)) << c.side;
    }
  }

  // A segment of 0 copies too, instead of stepping without end.
  gxJitterPathEffect none(0, 3 * U);
  gxPath o;
  gxFixed w = U;
  ASSERT_TRUE(none.ReshapePath(&o, square, &w));
  EXPECT_EQ(o.PointCount(), 5);
}

TEST_F(TextEffects, JitterSequenceDependsOnlyOnTheFirstContour) {
  gxPath first;
  first.AddRect(0, 0, 20 * U, 12 * U);
  gxPath a = first, b = first;
  a.AddCircle(60 * U, 10 * U, 8 * U);
  b.AddRect(40 * U, 0, 90 * U, 30 * U);
  b.AddRect(100 * U, 0, 110 * U, 40 * U);
  gxJitterPathEffect jitter(4 * U, 3 * U);
  gxPath outFirst, outA, outB;
  gxFixed fill = -1;
  ASSERT_TRUE(jitter.ReshapePath(&outFirst, first, &fill));
  ASSERT_TRUE(jitter.ReshapePath(&outA, a, &fill));
  ASSERT_TRUE(jitter.ReshapePath(&outB, b, &fill));
  const auto head = PointsOf(outFirst);
  ASSERT_GT(PointsOf(outA).size(), head.size());
  ASSERT_GT(PointsOf(outB).size(), head.size());
  EXPECT_TRUE(std::equal(head.begin(), head.end(), PointsOf(outA).begin()));
  EXPECT_TRUE(std::equal(head.begin(), head.end(), PointsOf(outB).begin()));
  // Every contour of the path is roughened, a zero-length one between them
  // is skipped without ending the walk.
  gxPath gap = first;
  gap.MoveTo(30 * U, 30 * U);
  gap.LineTo(30 * U, 30 * U);
  gap.AddRect(40 * U, 0, 90 * U, 30 * U);
  gxPath outGap;
  ASSERT_TRUE(jitter.ReshapePath(&outGap, gap, &fill));
  int moves = 0;
  for (uint8_t v : VerbsOf(outGap)) moves += v == GX_VERB_MOVE;
  EXPECT_EQ(moves, 2);
}

TEST_F(TextEffects, LatticeDotsAtEveryCoveredCell) {
  gxMatrix lattice;
  lattice.SetScale(4 * U, 4 * U);
  // A 16 x 8 rectangle covers 4 x 2 cells of 4 pixels.
  gxPath rect;
  rect.AddRect(0, 0, 16 * U, 8 * U);
  gxLatticeDotEffect dots(lattice, U);
  gxPath out;
  gxFixed width = -1;
  ASSERT_TRUE(dots.Filter(&out, rect, &width));
  std::vector<gxRect> ovals;
  const auto verbs = VerbsOf(out);
  const auto points = PointsOf(out);
  // Every oval is one closed contour; its bounds are the centre +- 1.
  size_t p = 0;
  for (size_t v = 0; v < verbs.size(); ++v) {
    if (verbs[v] == GX_VERB_MOVE) ovals.push_back({points[p].x, points[p].y, points[p].x, points[p].y});
    const int n = verbs[v] == GX_VERB_MOVE || verbs[v] == GX_VERB_LINE ? 1 : verbs[v] == GX_VERB_QUAD ? 2
                  : verbs[v] == GX_VERB_CUBIC ? 3 : 0;
    for (int i = 0; i < n; ++i, ++p) {
      gxRect& o = ovals.back();
      o.left = std::min(o.left, points[p].x);
      o.top = std::min(o.top, points[p].y);
      o.right = std::max(o.right, points[p].x);
      o.bottom = std::max(o.bottom, points[p].y);
    }
  }
  ASSERT_EQ(ovals.size(), 8u);
  for (size_t i = 0; i < ovals.size(); ++i) {
    const gxFixed cx = (ovals[i].left + ovals[i].right) / 2, cy = (ovals[i].top + ovals[i].bottom) / 2;
    EXPECT_EQ((cx - 2 * U) % (4 * U), 0) << i;
    EXPECT_EQ((cy - 2 * U) % (4 * U), 0) << i;
    EXPECT_EQ(ovals[i].right - ovals[i].left, 2 * U) << i;
  }
  // A radius of 0 makes nothing.
  gxLatticeDotEffect none(lattice, 0);
  gxPath empty;
  ASSERT_TRUE(none.Filter(&empty, rect, &width));
  EXPECT_EQ(empty.VerbCount(), 0);
}

TEST_F(TextEffects, LatticeLinesThroughRunsOfCells) {
  gxMatrix lattice;
  lattice.SetScale(4 * U, 4 * U);
  gxLatticeLineEffect lines(lattice, 2 * U);
  // Rows of 5 cells (20 pixels wide, 3 rows): one line per row from the
  // centre of the first cell to half a cell past the last one.
  gxPath rect;
  rect.AddRect(0, 0, 20 * U, 12 * U);
  gxPath out;
  gxFixed width = -1;
  ASSERT_TRUE(lines.Filter(&out, rect, &width));
  EXPECT_EQ(width, 2 * U);  // the lines are stroked with the line width
  std::vector<uint8_t> verbs;
  std::vector<gxPoint> points;
  for (int v = 0; v < 3; ++v) {
    verbs.insert(verbs.end(), {GX_VERB_MOVE, GX_VERB_LINE});
    points.push_back({2 * U, (4 * v + 2) * U});
    points.push_back({22 * U, (4 * v + 2) * U});
  }
  EXPECT_EQ(VerbsOf(out), verbs);
  EXPECT_EQ(PointsOf(out), points);

  // A run of one cell produces nothing.
  gxPath one;
  one.AddRect(0, 0, 4 * U, 12 * U);
  gxPath none;
  gxFixed w = -1;
  ASSERT_TRUE(lines.Filter(&none, one, &w));
  EXPECT_EQ(none.VerbCount(), 0);
  EXPECT_EQ(w, 2 * U);
}

TEST_F(TextEffects, EffectObjectsFlattenAndComeBack) {
  gxMatrix lattice;
  lattice.SetScale(2 * U, 2 * U);
  lattice.PostSkewThird();
  gxJitterPathEffect jitter(4 * U, 3 * U);
  gxLatticeDotEffect dots(lattice, 2 * U);
  gxLatticeLineEffect lines(lattice, 3 * U / 2);
  gxFlattenWriter w;
  ASSERT_TRUE(w.WriteStoredObject(&jitter));
  ASSERT_TRUE(w.WriteStoredObject(&dots));
  ASSERT_TRUE(w.WriteStoredObject(&lines));
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  // {code, 8, segment, deviation}, then {code, 44, 40-byte matrix, word} twice.
  ASSERT_EQ(bytes.size(), 16u + 2 * (8u + 44u));
  EXPECT_EQ(gx_LoadLE32(&bytes[4]), 8u);
  EXPECT_EQ(gx_LoadLE32(&bytes[20]), 44u);

  gxFlattenReader r(bytes.data(), bytes.size());
  auto* j = dynamic_cast<gxJitterPathEffect*>(r.ReadStoredObject());
  auto* d = dynamic_cast<gxLatticeDotEffect*>(r.ReadStoredObject());
  auto* l = dynamic_cast<gxLatticeLineEffect*>(r.ReadStoredObject());
  ASSERT_NE(j, nullptr);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(j->Segment(), 4 * U);
  EXPECT_EQ(j->Deviation(), 3 * U);
  EXPECT_EQ(d->Radius(), 2 * U);
  EXPECT_EQ(l->LineWidth(), 3 * U / 2);
  EXPECT_TRUE(d->Matrix() == lattice);
  EXPECT_TRUE(d->Invertible());
  EXPECT_TRUE(l->Invertible());
  EXPECT_FALSE(r.Failed());
  j->Unref();
  d->Unref();
  l->Unref();

  // Short bytes give no object.
  gxFlattenReader shortReader(bytes.data() + 16, 30);
  EXPECT_EQ(gxLatticeDotEffect::Create(shortReader), nullptr);

  // The stacked layers of an effect flatten with their path effects.
  gxPaint text;
  gxTextEffect effect;
  effect.kind = 10;
  ASSERT_TRUE(gx_SetTextEffect(&effect, &text));
  gxFlattenWriter all;
  ASSERT_TRUE(all.WriteStoredObject(text.rasterizer));
  std::vector<uint8_t> stacked(all.TotalBytes());
  all.CopyTo(stacked.data());
  gxFlattenReader back(stacked.data(), stacked.size());
  gxStorableObject* copy = back.ReadStoredObject();
  ASSERT_NE(copy, nullptr);
  auto* s = static_cast<gxStackedRasterizer*>(copy);
  EXPECT_EQ(s->LayerCount(), 3);
  gxPaint holder;
  holder.SetRasterizer(s);
  s->Unref();
  const auto layers = LayersOf(holder);
  ASSERT_EQ(layers.size(), 3u);
  auto* dots2 = dynamic_cast<gxLatticeDotEffect*>(layers[1]->paint.pathEffect);
  ASSERT_NE(dots2, nullptr);
  EXPECT_EQ(dots2->Radius(), 2 * U);
}

}  // namespace

// ------------------------------------------------------------ drawn with text

namespace {

class TextEffectDraws : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<fonts_test::FontEngine>(fonts_test::TwoFamilies(false, false));
    ASSERT_TRUE(engine_->ready());
    gx_InstallFontHost();
  }
  void TearDown() override { engine_.reset(); }
  std::unique_ptr<fonts_test::FontEngine> engine_;
};

// The outlines of a text (40 pixels unless asked), side by side, in one
// path.
gxPath TextOutline(const char* text, int32_t pixels = 40) {
  gxPath out;
  gxTypeface* face = gx_CreateTypeface("NanumGothic", 0);
  if (!face) return out;
  gxPaint paint;
  paint.SetTypeface(face);
  face->Unref();
  paint.textSize = pixels * U;
  gxTextOutlineIter it(text, uint32_t(std::strlen(text)), paint);
  gxFixed x = 0;
  while (const gxPath* glyph = it.Next(&x)) {
    gxMatrix m;
    m.SetScale(it.Scale(), it.Scale());
    m.PostTranslate(x, 0);
    out.AddPathTransformed(*glyph, m);
  }
  return out;
}

struct Drawn {
  gxIRect bounds = {};
  std::vector<uint8_t> pixels;
  bool ok = false;
};

Drawn Draw(const gxPath& path, int kind) {
  Drawn d;
  gxPaint text;
  gxTextEffect effect;
  effect.kind = kind;
  if (!gx_SetTextEffect(&effect, &text)) return d;
  gxMatrix m;
  m.SetTranslate(10 * U, 50 * U);
  gxMask mask = {};
  d.ok = text.rasterizer->Rasterize(path, m, nullptr, &mask, gxRasterizer::kBoundsAndImage);
  if (!d.ok) return d;
  gxMaskImageHolder hold(mask.image);
  d.bounds = mask.bounds;
  d.pixels.assign(mask.image, mask.image + mask.PlaneBytes());
  return d;
}

TEST_F(TextEffectDraws, EveryKindDrawsTheSameTextTheSameWay) {
  const gxPath outline = TextOutline("Ag");
  ASSERT_GT(outline.VerbCount(), 10);
  std::vector<std::vector<uint8_t>> looks;
  for (int kind = 1; kind <= 11; ++kind) {
    const Drawn a = Draw(outline, kind);
    const Drawn b = Draw(outline, kind);  // a new rasterizer, new effect objects
    ASSERT_TRUE(a.ok) << kind;
    ASSERT_TRUE(b.ok) << kind;
    EXPECT_EQ(a.bounds, b.bounds) << kind;
    EXPECT_EQ(a.pixels, b.pixels) << kind;
    size_t covered = 0;
    for (uint8_t p : a.pixels) covered += p != 0;
    EXPECT_GT(covered, 50u) << kind;
    looks.push_back(a.pixels);
  }
  // The kinds look different from each other (the shadow styles 1-4 too).
  for (size_t i = 0; i < looks.size(); ++i)
    for (size_t j = i + 1; j < looks.size(); ++j) EXPECT_NE(looks[i], looks[j]) << i + 1 << " " << j + 1;
}

TEST_F(TextEffectDraws, ShadowReachesBeyondTheTextByItsOffsetAndBlur) {
  const gxPath outline = TextOutline("H", 120);
  gxPath device = outline;
  gxMatrix m;
  m.SetTranslate(10 * U, 50 * U);
  device.Transform(m);
  gxRect b;
  device.ComputeBounds(&b);
  const Drawn shadow = Draw(outline, 1);
  ASSERT_TRUE(shadow.ok);
  // Offset 3 and blur 3 to the right and below; stroke and blur above.
  EXPECT_GE(shadow.bounds.right, ((b.right + 0xffff) >> 16) + 3 + 2);
  EXPECT_GE(shadow.bounds.bottom, ((b.bottom + 0xffff) >> 16) + 3 + 2);
  EXPECT_LE(shadow.bounds.left, (b.left >> 16) - 1);
  // Deep inside the letter (2 pixels from any edge of the plain fill):
  // kind 5 keeps full ink (its clearing stroke runs along the outline),
  // kind 6 has the faint fill (alpha 32 replacing what was there).
  gxStackedRasterizer plain;
  gxPaint fill;
  fill.SetAntiAlias(true);
  ASSERT_TRUE(plain.AddLayer(fill, 0, 0));
  gxMask mask = {};
  ASSERT_TRUE(plain.Rasterize(outline, m, nullptr, &mask, gxRasterizer::kBoundsAndImage));
  gxMaskImageHolder hold(mask.image);
  auto at = [](const Drawn& d, int x, int y) -> int {
    if (x < d.bounds.left || x >= d.bounds.right || y < d.bounds.top || y >= d.bounds.bottom) return 0;
    const int w = d.bounds.right - d.bounds.left;
    return d.pixels[size_t(y - d.bounds.top) * w + (x - d.bounds.left)];
  };
  Drawn solid;
  solid.bounds = mask.bounds;
  solid.pixels.assign(mask.image, mask.image + mask.PlaneBytes());
  const Drawn hollow = Draw(outline, 5);
  const Drawn faint = Draw(outline, 6);
  ASSERT_TRUE(hollow.ok && faint.ok);
  int deep = 0;
  for (int y = solid.bounds.top; y < solid.bounds.bottom; ++y)
    for (int x = solid.bounds.left; x < solid.bounds.right; ++x) {
      bool inside = true;
      for (int dy = -2; dy <= 2 && inside; ++dy)
        for (int dx = -2; dx <= 2 && inside; ++dx) inside = at(solid, x + dx, y + dy) == 255;
      if (!inside) continue;
      ++deep;
      EXPECT_EQ(at(hollow, x, y), 255) << x << "," << y;
      EXPECT_EQ(at(faint, x, y), 32) << x << "," << y;
    }
  EXPECT_GT(deep, 10);
}

}  // namespace
