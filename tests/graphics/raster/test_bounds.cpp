// Bounds reporting, mask bounds, path masks and the stacked rasterizer in a
// started engine: the observer's rounding and outsets, gx_ComputeMaskBounds
// with filters and clips, the block list, the layers' bounds, masks and
// flattened form, and the stack holders. Paths are drawn by the drawing
// core.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/geometry/gxDashEffect.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/scan/gxStackedRasterizer.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace {

class Recorder : public gxBoundsObserver {
 public:
  bool OnRect(const gxIRect& r) override {
    rects.push_back(r);
    return answer;
  }
  std::vector<gxIRect> rects;
  bool answer = true;
};

class Bounds : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
  }
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

// A filter that refuses, and one that grows bounds by fixed margins.
class Refuser : public gxMaskFilter {
 public:
  bool ProcessMask(gxMask*, const gxMask&, const gxMatrix&, gxMaskMargin*) override { return false; }
};

TEST_F(Bounds, ObserverRoundingContract) {
  const gxIRect clip = {-100, -100, 100, 100};
  const gxRect r = {U / 2, U / 2, 10 * U + U / 2, 10 * U + U / 2};
  struct Case {
    int style;
    bool antiAlias;
    gxIRect want;
  } cases[] = {
      {GX_STYLE_FILL, false, {1, 1, 11, 11}},
      {GX_STYLE_FILL, true, {1, 1, 11, 11}},
      {GX_STYLE_STROKE, false, {-1, -1, 12, 12}},
      {GX_STYLE_STROKE, true, {-2, -2, 13, 13}},
      {GX_STYLE_STROKE_AND_FILL, false, {-1, -1, 12, 12}},
  };
  for (const Case& c : cases) {
    Recorder o;
    o.SetClipBounds(&clip);
    gxPaint p;
    p.SetStyle(c.style);
    p.SetAntiAlias(c.antiAlias);
    EXPECT_TRUE(gxBoundsObserver::ReportFixedRect(&o, r, p));
    ASSERT_EQ(o.rects.size(), 1u);
    EXPECT_EQ(o.rects[0], c.want) << c.style << c.antiAlias;
  }

  // Paths: filled rounded to nearest, hairlines floored and ceiled, one
  // more with anti-alias.
  gxPath path;
  path.MoveTo(U / 4, 3 * U / 4);
  path.LineTo(5 * U + U / 4, 8 * U + 3 * U / 4);
  struct PathCase {
    bool fill, antiAlias;
    gxIRect want;
  } pathCases[] = {{true, false, {0, 1, 5, 9}}, {false, false, {0, 0, 6, 9}}, {true, true, {-1, 0, 6, 10}},
                   {false, true, {-1, -1, 7, 10}}};
  for (const PathCase& c : pathCases) {
    Recorder o;
    o.SetClipBounds(&clip);
    gxPaint p;
    p.SetAntiAlias(c.antiAlias);
    EXPECT_TRUE(gxBoundsObserver::ReportPath(&o, path, p, c.fill));
    ASSERT_EQ(o.rects.size(), 1u);
    EXPECT_EQ(o.rects[0], c.want) << c.fill << c.antiAlias;
  }

  // Cut to the clip; outside it nothing is reported; the observer's veto.
  const gxIRect small = {5, 5, 8, 100};
  Recorder cut;
  cut.SetClipBounds(&small);
  gxPaint fill;
  EXPECT_TRUE(gxBoundsObserver::ReportFixedRect(&cut, r, fill));
  EXPECT_EQ(cut.rects.at(0), (gxIRect{5, 5, 8, 11}));
  const gxIRect far = {50, 50, 60, 60};
  Recorder outside;
  outside.SetClipBounds(&far);
  EXPECT_FALSE(gxBoundsObserver::ReportFixedRect(&outside, r, fill));
  EXPECT_TRUE(outside.rects.empty());
  Recorder veto;
  veto.SetClipBounds(&clip);
  veto.answer = false;
  EXPECT_FALSE(gxBoundsObserver::ReportRect(&veto, gxIRect{0, 0, 4, 4}));
  EXPECT_EQ(veto.rects.size(), 1u);
}

TEST_F(Bounds, MaskBoundsWithFiltersAndClips) {
  gxPath path;
  path.AddRect(0, 0, 10 * U, 10 * U);
  gxMatrix identity;
  gxBlurMaskFilter blur(2 * U, 0);
  Refuser refuser;
  const gxIRect containing = {-50, -50, 50, 50}, cutting = {5, 5, 100, 100}, disjoint = {30, 30, 40, 40};
  struct Case {
    gxMaskFilter* filter;
    const gxIRect* clip;
    bool result;
    gxIRect want;
  } cases[] = {
      {nullptr, nullptr, true, {-1, -1, 11, 11}},
      {nullptr, &containing, true, {-1, -1, 11, 11}},
      {nullptr, &cutting, true, {5, 5, 11, 11}},
      {nullptr, &disjoint, false, {}},
      {&blur, nullptr, true, {-3, -3, 13, 13}},
      // The clip cuts: what the blur's margin can reach from inside it stays.
      {&blur, &cutting, true, {3, 3, 13, 13}},
      {&refuser, nullptr, false, {}},
  };
  for (const Case& c : cases) {
    gxIRect out = {7, 7, 7, 7};
    EXPECT_EQ(gx_ComputeMaskBounds(path, c.clip, c.filter, identity, &out), c.result);
    if (c.result) {
      EXPECT_EQ(out, c.want);
    }
  }
}

TEST_F(Bounds, PathIntoMask) {
  gxPath path;
  path.AddRect(12 * U, 22 * U, 15 * U, 24 * U);
  std::vector<uint8_t> image(8 * 6, 0);
  const gxMask mask = {image.data(), {10, 20, 16, 26}, 8, gxMask::kA8};
  gx_DrawPathIntoMask(mask, path);
  // The mask's bounds place the path; the two padding bytes of each row
  // stay untouched.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(image[size_t(y) * 8 + x], x >= 2 && x < 5 && y >= 2 && y < 4 ? 0xff : 0) << x << "," << y;

  // Anti-aliased: half-pixel edges give half coverage.
  gxPath half;
  half.AddRect(12 * U + U / 2, 22 * U, 15 * U, 24 * U);
  std::fill(image.begin(), image.end(), 0);
  gx_DrawPathIntoMask(mask, half);
  EXPECT_NEAR(image[2 * 8 + 2], 0x80, 8);  // 4x4 supersampled
  EXPECT_EQ(image[2 * 8 + 3], 0xff);

  // An empty mask draws nothing.
  std::fill(image.begin(), image.end(), 0);
  const gxMask empty = {image.data(), {10, 20, 10, 26}, 0, gxMask::kA8};
  gx_DrawPathIntoMask(empty, path);
  EXPECT_EQ(std::count(image.begin(), image.end(), 0), 48);
}

TEST_F(Bounds, BlockListKeepsOrder) {
  gxBlockList list(sizeof(int64_t));
  for (int64_t i = 0; i < 5; ++i) *static_cast<int64_t*>(list.Append()) = i * 11;
  EXPECT_EQ(list.Count(), 5);
  std::vector<int64_t> seen;
  gxBlockListIter it(list);
  for (void* r = it.First(); r; r = it.Next()) seen.push_back(*static_cast<int64_t*>(r));
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 11, 22, 33, 44}));
  list.RemoveLast();
  list.RemoveLast();
  seen.clear();
  for (void* r = it.First(); r; r = it.Next()) seen.push_back(*static_cast<int64_t*>(r));
  EXPECT_EQ(seen, (std::vector<int64_t>{0, 11, 22}));
  list.FreeAll();
  EXPECT_EQ(it.First(), nullptr);
  gx_SetAllocationBudget(0);
  EXPECT_EQ(list.Append(), nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(Bounds, StackedLayersMakeOneMask) {
  gxPath square;
  square.AddRect(0, 0, 4 * U, 4 * U);
  gxMatrix m;
  m.SetTranslate(10 * U, 10 * U);
  gxStackedRasterizer s;
  gxMask mask = {};
  EXPECT_FALSE(s.Rasterize(square, m, nullptr, &mask, gxRasterizer::kBoundsAndImage));  // no layers
  gxPaint a, b;
  a.color = 0x80000000;
  b.color = 0xff000000;
  ASSERT_TRUE(s.AddLayer(a, 0, 0));
  ASSERT_TRUE(s.AddLayer(b, 2 * U, 2 * U));

  // Bounds: the union of (9, 9, 15, 15) and (11, 11, 17, 17).
  ASSERT_TRUE(s.Rasterize(square, m, nullptr, &mask, gxRasterizer::kBoundsOnly));
  EXPECT_EQ(mask.bounds, (gxIRect{9, 9, 17, 17}));
  EXPECT_EQ(mask.image, nullptr);

  ASSERT_TRUE(s.Rasterize(square, m, nullptr, &mask, gxRasterizer::kBoundsAndImage));
  gxMaskImageHolder hold(mask.image);
  EXPECT_EQ(mask.rowBytes, 8);
  EXPECT_EQ(mask.format, gxMask::kA8);
  // Layer one covers (10..14), layer two (12..16), in mask columns 1..5 and
  // 3..7; the later layer is drawn over the earlier.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inA = x >= 1 && x < 5 && y >= 1 && y < 5, inB = x >= 3 && x < 7 && y >= 3 && y < 7;
      EXPECT_EQ(mask.image[y * 8 + x], inB ? 0xff : inA ? 0x80 : 0) << x << "," << y;
    }

  // Mode 1 fills the caller's image at the bounds it already has.
  std::vector<uint8_t> own(4 * 10, 0);
  gxMask given = {own.data(), {12, 12, 16, 22}, 4, gxMask::kA8};
  ASSERT_TRUE(s.Rasterize(square, m, nullptr, &given, gxRasterizer::kImageOnly));
  EXPECT_EQ(given.bounds, (gxIRect{12, 12, 16, 22}));
  EXPECT_EQ(own[0], 0xff);   // (12, 12): both layers, the second on top
  EXPECT_EQ(own[3 * 4 + 3], 0xff);
  EXPECT_EQ(own[5 * 4], 0);  // (12, 17): neither

  // A clip cuts the bounds; one that misses them refuses.
  const gxIRect clip = {0, 0, 13, 100}, away = {100, 100, 110, 110};
  gxIRect bounds;
  ASSERT_TRUE(s.ComputeBounds(square, m, &clip, &bounds));
  EXPECT_EQ(bounds, (gxIRect{9, 9, 13, 17}));
  EXPECT_FALSE(s.ComputeBounds(square, m, &away, &bounds));

  // A layer with a path effect is bounded by its fill outline: a dash that
  // leaves only the first 2 pixels of the top edge (as a hairline).
  const gxFixed on[2] = {2 * U, 100 * U};
  gxDashEffect* dash = new gxDashEffect(on, 2, 0);
  gxPaint dashed;
  dashed.SetStyle(GX_STYLE_STROKE);  // width 0: a hairline (a fill is never dashed)
  dashed.SetPathEffect(dash);
  dash->Unref();
  gxStackedRasterizer d;
  d.AddLayer(dashed, 0, 0);
  ASSERT_TRUE(d.ComputeBounds(square, m, nullptr, &bounds));
  EXPECT_EQ(bounds, (gxIRect{9, 9, 13, 11}));

  // No room for the image: false, nothing drawn.
  gxMask none = {};
  gx_SetAllocationBudget(0);
  EXPECT_FALSE(s.Rasterize(square, m, nullptr, &none, gxRasterizer::kBoundsAndImage));
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(none.image, nullptr);
}

TEST_F(Bounds, StackedFlattenedFormIsReadWithValidation) {
  gxStackedRasterizer s;
  gxPaint fill;
  fill.color = 0x22000000;
  fill.SetAntiAlias(true);
  gxBlurMaskFilter* blur = new gxBlurMaskFilter(3 * U, 1);
  fill.SetMaskFilter(blur);
  blur->Unref();
  gxPaint stroke;
  stroke.SetStyle(GX_STYLE_STROKE);
  stroke.strokeWidth = 2 * U;
  stroke.miterLimit = 5 * U;
  stroke.SetStrokeCap(GX_CAP_ROUND);
  stroke.SetStrokeJoin(GX_JOIN_BEVEL);
  stroke.color = 0x7f000000;
  s.AddLayer(fill, 3 * U, 3 * U);
  s.AddLayer(stroke, 0, -U);

  gxFlattenWriter w;
  ASSERT_TRUE(w.WriteStoredObject(&s));
  std::vector<uint8_t> bytes(w.TotalBytes());
  w.CopyTo(bytes.data());
  gxFlattenReader r(bytes.data(), bytes.size());
  gxStorableObject* o = r.ReadStoredObject();
  ASSERT_NE(o, nullptr);
  auto* back = dynamic_cast<gxStackedRasterizer*>(o);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->LayerCount(), 2);
  gxBlockListIter it(back->Layers());
  auto* l0 = static_cast<gxStackedRasterizer::Layer*>(it.First());
  auto* l1 = static_cast<gxStackedRasterizer::Layer*>(it.Next());
  EXPECT_EQ(l0->paint.color, 0x22000000u);
  EXPECT_TRUE(l0->paint.Flags() & GX_PAINT_ANTI_ALIAS);
  ASSERT_NE(dynamic_cast<gxBlurMaskFilter*>(l0->paint.maskFilter), nullptr);
  EXPECT_EQ(static_cast<gxBlurMaskFilter*>(l0->paint.maskFilter)->Radius(), 3 * U);
  EXPECT_EQ(l0->dx, 3 * U);
  EXPECT_EQ(l1->paint.Style(), GX_STYLE_STROKE);
  EXPECT_EQ(l1->paint.strokeWidth, 2 * U);
  EXPECT_EQ(l1->paint.miterLimit, 5 * U);
  EXPECT_EQ(l1->paint.StrokeCap(), GX_CAP_ROUND);
  EXPECT_EQ(l1->paint.StrokeJoin(), GX_JOIN_BEVEL);
  EXPECT_EQ(l1->dy, -U);
  o->Unref();

  // Out-of-range values keep the defaults: style 3, a negative width and
  // miter limit, cap and join 3; the alpha replaces only black's top byte.
  std::vector<uint32_t> words = {1, 0, 3, 0x1ff, 0x80000000u, 0x80000000u, 3, 3, 0, 0, 0, 0, uint32_t(U), 0};
  gxFlattenReader odd(words.data(), words.size() * 4);
  o = gxStackedRasterizer::Create(odd);
  ASSERT_NE(o, nullptr);
  const auto* layer = static_cast<gxStackedRasterizer::Layer*>(
      gxBlockListIter(static_cast<gxStackedRasterizer*>(o)->Layers()).First());
  EXPECT_EQ(layer->paint.Style(), GX_STYLE_FILL);
  EXPECT_EQ(layer->paint.strokeWidth, 0);
  EXPECT_EQ(layer->paint.miterLimit, 4 * U);
  EXPECT_EQ(layer->paint.StrokeCap(), GX_CAP_BUTT);
  EXPECT_EQ(layer->paint.color, 0xff000000u);
  EXPECT_EQ(layer->dx, U);
  o->Unref();

  // Short bytes, and a count that the bytes cannot hold.
  gxFlattenReader shortBytes(words.data(), words.size() * 4 - 4);
  EXPECT_EQ(gxStackedRasterizer::Create(shortBytes), nullptr);
  words[0] = 1000;
  gxFlattenReader tooMany(words.data(), words.size() * 4);
  EXPECT_EQ(gxStackedRasterizer::Create(tooMany), nullptr);
}

TEST_F(Bounds, StackHolders) {
  gxAutoBuffer<int16_t, 64> buffer;
  int16_t* inline64 = buffer.Reset(64);
  ASSERT_NE(inline64, nullptr);
  EXPECT_FALSE(buffer.OnHeap());
  int16_t* heap = buffer.Reset(65);
  ASSERT_NE(heap, nullptr);
  EXPECT_TRUE(buffer.OnHeap());
  gx_SetAllocationBudget(0);
  EXPECT_EQ(buffer.Reset(1000), nullptr);  // the earlier block is given back either way
  EXPECT_NE(buffer.Reset(10), nullptr);
  gx_SetAllocationBudget(-1);

  static int destroyed = 0;
  class Sprite : public gxSpriteBlitter {
   public:
    explicit Sprite(const gxRasterBitmap& s) : gxSpriteBlitter(s) {}
    ~Sprite() override { ++destroyed; }
    void FillRect(int, int, int, int) override {}
  };
  gxRasterBitmap source;
  source.SetConfig(GX_CONFIG_A8, 2, 2);
  {
    gxSpriteBlitterHolder inPlace, onHeap;
    inPlace.Reset(new (inPlace.Storage()) Sprite(source));
    onHeap.Reset(new Sprite(source));
  }
  EXPECT_EQ(destroyed, 2);
}

}  // namespace
