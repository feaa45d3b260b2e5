// Drawing objects in a started engine (their paints, shaders and arrays
// come from the engine heap): pen dash tables, caps and joins, cached paints
// rebuilt only after a change, gradient and pattern brushes, regions, the
// font record's name copy, the transform holder and pointer-array growth.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/raster/geometry/gxDashEffect.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxShader.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxBrush.h"
#include "graphics/service/gxDrawingObjects.h"
#include "graphics/service/gxPen.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/graphics/raster/fixed_unit.h"

namespace {

// Lifts the allocation budget after each test, so one that stops early while the heap is starved
// does not affect the next, or the engine's own shutdown.
class DrawObjects : public engine::EngineTest {
 protected:
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

// Gives the dash lengths of a paint as a plain list to compare. A missing paint, a paint with no
// path effect and an effect of another kind all give an empty list, so callers that must tell
// these apart check the paint themselves first.
std::vector<gxFixed> Intervals(const gxPaint* paint) {
  std::vector<gxFixed> out;
  if (!paint || !paint->pathEffect) return out;
  auto* dash = dynamic_cast<gxDashEffect*>(paint->pathEffect);
  if (!dash) return out;
  for (int i = 0; i < dash->Count(); ++i) out.push_back(dash->Intervals()[i]);
  return out;
}

TEST_F(DrawObjects, PenStylesGiveTheirDashTables) {
  struct Case {
    int32_t style;
    gxFixed width;
    std::vector<gxFixed> intervals;
  };
  // Lengths scale with the pen width: a dash is four widths, a dot one and a gap two. At width 3 *
  // U a dash is therefore 12 * U and its gap 6 * U, and at U / 2 they are 2 * U and U, with no
  // lower bound applied. An empty list means a solid stroke.
  const Case cases[] = {
      {GX_PEN_SOLID, 3 * U, {}},
      {GX_PEN_DASH, 3 * U, {12 * U, 6 * U}},
      {GX_PEN_DOT, 3 * U, {3 * U, 6 * U}},
      {GX_PEN_DASH_DOT, 3 * U, {12 * U, 6 * U, 3 * U, 6 * U}},
      {GX_PEN_DASH_DOT_DOT, 2 * U, {8 * U, 4 * U, 2 * U, 4 * U, 2 * U, 4 * U}},
      {GX_PEN_DASH, U / 2, {2 * U, U}},
      {42, 3 * U, {}},  // an unknown style strokes solid
  };
  for (const Case& c : cases) {
    // The fields are written directly and the changed flag is not set, which works because a new
    // pen has no cached paint yet.
    gxPen pen;
    pen.style = c.style;
    pen.width = c.width;
    gxPaint* paint = pen.GetPaint();
    ASSERT_NE(paint, nullptr) << c.style;
    EXPECT_EQ(Intervals(paint), c.intervals) << "style " << c.style;
    EXPECT_EQ(paint->Style(), GX_STYLE_STROKE);
    EXPECT_EQ(paint->strokeWidth, c.width);
  }
}

TEST_F(DrawObjects, CustomDashesNeedTwoEntriesAndUseThePhase) {
  // The pens keep pointers to these entries, not copies, as the check of Dash(1) shows. The
  // entries are declared first so that they outlive the pens.
  const gxDashEntry a{5 * U}, b{2 * U}, c{U};
  gxPen one;
  one.style = GX_PEN_CUSTOM;
  ASSERT_TRUE(one.AddDash(&a));
  ASSERT_NE(one.GetPaint(), nullptr);
  EXPECT_EQ(one.GetPaint()->pathEffect, nullptr) << "one entry draws solid";

  gxPen three;
  three.style = GX_PEN_CUSTOM;
  three.dashPhase = 3 * U;
  for (const gxDashEntry* e : {&a, &b, &c}) ASSERT_TRUE(three.AddDash(e));
  gxPaint* paint = three.GetPaint();
  // An odd number of entries is passed on as it is, neither doubled nor cut to pairs.
  EXPECT_EQ(Intervals(paint), (std::vector<gxFixed>{5 * U, 2 * U, U}));
  auto* dash = dynamic_cast<gxDashEffect*>(paint->pathEffect);
  ASSERT_NE(dash, nullptr);
  // Phase 3 lands inside the first dash: 2 units of it are left.
  EXPECT_EQ(dash->FirstDashIndex(), 0);
  // The first dash is 5 * U long and the phase uses up 3 * U of it.
  EXPECT_EQ(dash->FirstDashLength(), 2 * U);

  // Assign shares the entries (same pointers) and rebuilds.
  gxPen copy;
  ASSERT_EQ(copy.Assign(three), GX_OK);
  ASSERT_EQ(copy.DashCount(), 3);
  EXPECT_EQ(copy.Dash(1), &b);
  EXPECT_EQ(Intervals(copy.GetPaint()), Intervals(paint));
}

TEST_F(DrawObjects, PenCapsJoinsWidthAndMiterMapToThePaint) {
  struct Case {
    int32_t cap, join;
    int paintCap, paintJoin;
  };
  // The last row covers values outside the known ones: cap 9 falls back to butt and join -1 to
  // miter, and the pen still gets a paint.
  const Case cases[] = {{0, 0, GX_CAP_BUTT, GX_JOIN_MITER},
                        {1, 1, GX_CAP_SQUARE, GX_JOIN_BEVEL},
                        {2, 2, GX_CAP_ROUND, GX_JOIN_ROUND},
                        {9, -1, GX_CAP_BUTT, GX_JOIN_MITER}};
  for (const Case& c : cases) {
    gxPen pen;
    pen.cap = c.cap;
    pen.join = c.join;
    pen.width = 5 * U;
    pen.miterLimit = 7 * U;
    // A pen takes its colour from its own brush, so the paint must end up with this value, alpha
    // included.
    pen.brush.SetSolid(0x80112233u);
    gxPaint* paint = pen.GetPaint();
    ASSERT_NE(paint, nullptr);
    EXPECT_EQ(paint->StrokeCap(), c.paintCap) << c.cap;
    EXPECT_EQ(paint->StrokeJoin(), c.paintJoin) << c.join;
    EXPECT_EQ(paint->strokeWidth, 5 * U);
    EXPECT_EQ(paint->miterLimit, 7 * U);
    EXPECT_EQ(paint->color, 0x80112233u);
  }
  // Negative width and miter keep the paint's own.
  gxPen pen;
  pen.width = -1;
  pen.miterLimit = -1;
  gxPaint* paint = pen.GetPaint();
  // Nothing was set on this paint before, so 0 and 4 * U are the values a new paint starts with.
  EXPECT_EQ(paint->strokeWidth, 0);
  EXPECT_EQ(paint->miterLimit, 4 * U);
}

TEST_F(DrawObjects, NoPenAndNoBrushGiveNoPaintEvenAfterOne) {
  gxPen pen;
  ASSERT_NE(pen.GetPaint(), nullptr);
  for (int32_t style : {int32_t(GX_PEN_NONE), int32_t(GX_PEN_NULL)}) {
    pen.style = style;
    // Writing a field does not mark the pen as changed. Without the flag GetPaint would go on
    // answering from its cache.
    pen.changed = 1;
    EXPECT_EQ(pen.GetPaint(), nullptr);
    // The second call takes the unchanged path and must not bring back the paint built for the
    // solid style earlier.
    EXPECT_EQ(pen.GetPaint(), nullptr) << "unchanged, still none";
    pen.style = GX_PEN_SOLID;
    pen.changed = 1;
    ASSERT_NE(pen.GetPaint(), nullptr);
  }
  gxBrush brush;
  EXPECT_EQ(brush.GetPaint(), nullptr);
  // SetSolid has to mark the change itself: the call above already answered with no paint, and
  // nothing here sets the flag by hand.
  brush.SetSolid(0xff00ff00u);
  ASSERT_NE(brush.GetPaint(), nullptr);
  // A solid brush turned to none (as a state reset does) stops painting.
  brush.kind = GX_BRUSH_NONE;
  brush.changed = 1;
  EXPECT_EQ(brush.GetPaint(), nullptr);
}

TEST_F(DrawObjects, CachedPaintsAreRebuiltOnlyAfterAChange) {
  gxLinearGradientBrush g;
  g.SetStart(0, 0);
  g.SetEnd(10 * U, 0);
  ASSERT_EQ(g.AddStop(0, gxColor(0xffff0000u)), GX_OK);
  ASSERT_EQ(g.AddStop(U, gxColor(0xff0000ffu)), GX_OK);
  gxBrush brush;
  ASSERT_EQ(brush.SetGradient(&g), GX_OK);
  // This paint and its shader are kept as plain pointers, to tell reuse from a rebuild in the
  // calls that follow.
  gxPaint* first = brush.GetPaint();
  ASSERT_NE(first, nullptr);
  gxShader* shader = first->shader;
  ASSERT_NE(shader, nullptr);
  EXPECT_EQ(brush.GetPaint(), first);
  EXPECT_EQ(brush.GetPaint()->shader, shader) << "unchanged: the same shader";
  brush.tileMode = 2;
  brush.changed = 1;
  gxPaint* again = brush.GetPaint();
  EXPECT_EQ(again, first) << "the paint object is reused";
  EXPECT_NE(again->shader, nullptr);
  auto* gradient = dynamic_cast<gxGradientShader*>(again->shader);
  ASSERT_NE(gradient, nullptr);
  // The rebuild is proved by the new tile mode and not by a different shader address, because a
  // new shader may be placed where the old one was.
  EXPECT_EQ(gradient->TileMode(), 2);

  gxPen pen;
  pen.style = GX_PEN_DASH;
  gxPaint* p = pen.GetPaint();
  gxPathEffect* effect = p->pathEffect;
  EXPECT_EQ(pen.GetPaint()->pathEffect, effect);
  pen.width = 2 * U;
  pen.changed = 1;
  // The dash table is derived from the width, so the new width must give new intervals: 4 x 2 = 8
  // and 2 x 2 = 4, in U.
  EXPECT_EQ(Intervals(pen.GetPaint()), (std::vector<gxFixed>{8 * U, 4 * U}));
}

TEST_F(DrawObjects, GradientBrushesByTypeAndStopCount) {
  gxLinearGradientBrush linear;
  linear.SetEnd(8 * U, 0);
  ASSERT_EQ(linear.AddStop(0, gxColor(0xffff0000u)), GX_OK);
  gxBrush brush;
  brush.SetGradient(&linear);
  EXPECT_EQ(brush.kind, GX_BRUSH_LINEAR);
  // The brush takes the gradient's kind at once, but a gradient with fewer than two stops yields
  // no paint.
  EXPECT_EQ(brush.GetPaint(), nullptr) << "one stop gives no paint";

  ASSERT_EQ(linear.AddStop(U, gxColor(0xff0000ffu)), GX_OK);
  // Set again after the second stop was added, so that the brush works from the complete gradient.
  brush.SetGradient(&linear);
  gxPaint* paint = brush.GetPaint();
  ASSERT_NE(paint, nullptr);
  // The cast checks the shader's actual class, since the paint holds only a base pointer. The
  // radial and sweep cases below do the same.
  auto* shader = dynamic_cast<gxLinearGradient*>(paint->shader);
  ASSERT_NE(shader, nullptr);
  ASSERT_EQ(shader->ColorCount(), 2);
  EXPECT_EQ(shader->Colors()[0], 0xffff0000u);
  EXPECT_EQ(shader->Colors()[1], 0xff0000ffu);

  gxRadialGradientBrush radial;
  radial.SetStart(4 * U, 4 * U);
  radial.SetRadius1(3 * U);
  radial.AddStop(0, gxColor(0xff000000u));
  radial.AddStop(U, gxColor(0xffffffffu));
  brush.SetGradient(&radial);
  EXPECT_EQ(brush.kind, GX_BRUSH_RADIAL);
  EXPECT_NE(dynamic_cast<gxRadialGradient*>(brush.GetPaint()->shader), nullptr);

  gxSweepGradientBrush sweep;
  sweep.centre = gxPointObject(U, U);
  sweep.AddStop(0, gxColor(0xff000000u));
  sweep.AddStop(U, gxColor(0xffffffffu));
  brush.SetGradient(&sweep);
  EXPECT_EQ(brush.kind, GX_BRUSH_SWEEP);
  EXPECT_NE(dynamic_cast<gxSweepGradient*>(brush.GetPaint()->shader), nullptr);

  // Assign copies the gradient object, not the pointer.
  gxBrush copy;
  copy.Assign(brush);
  ASSERT_NE(copy.gradient, nullptr);
  EXPECT_NE(copy.gradient, brush.gradient);
  // The stops come along with the copied gradient object, so the copy can be painted on its own.
  EXPECT_EQ(copy.gradient->Stops().Count(), 2);
  EXPECT_EQ(copy.kind, GX_BRUSH_SWEEP);
}

TEST_F(DrawObjects, StopListsGrowByPointerSizedCapacity) {
  gxLinearGradientBrush g;
  // Capacity after each append: the first one reserves 5 places, and a full list doubles, to 10 at
  // the sixth stop and 20 at the eleventh.
  const uint32_t expected[] = {5, 5, 5, 5, 5, 10, 10, 10, 10, 10, 20};
  for (int i = 0; i < 11; ++i) {
    ASSERT_EQ(g.AddStop(i, gxColor(0xff000000u | uint32_t(i))), GX_OK);
    EXPECT_EQ(g.Stops().Capacity(), expected[i]) << i;
  }
  // Read back only after both growths, so a stop lost or moved while the array was replaced would
  // show.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(g.Stops().At(i)->colour.argb, 0xff000000u | uint32_t(i));
  gxColorStopList out;
  // This earlier entry must disappear: GetStops replaces the list's contents, so the count is 11
  // and not 12.
  out.Append(99, 0);
  g.GetStops(&out);
  ASSERT_EQ(out.Count(), 11);
  EXPECT_EQ(out.At(10)->position, 10);
  EXPECT_NE(out.At(0), g.Stops().At(0)) << "copies, not shared stops";
  g.ClearStops();
  EXPECT_EQ(g.Stops().Count(), 0);
  // Clearing gives up the array too and does not just reset the count.
  EXPECT_EQ(g.Stops().Capacity(), 0u);
}

TEST_F(DrawObjects, PatternBrushIsCutByItsAlphaMask) {
  gxBrush brush;
  brush.kind = GX_BRUSH_PATTERN;
  brush.tileMode = 1;
  ASSERT_EQ(brush.pattern.Allocate(4, 2, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED), GX_OK);
  ASSERT_EQ(brush.pattern.Fill(0xffff0000u), GX_OK);
  ASSERT_EQ(brush.pattern.AllocateAlphaMask(), GX_OK);
  uint8_t* mask = brush.pattern.AlphaMask();
  // i % 4 is the column in the 4-wide mask, so both rows get the same pattern: columns 0 and 1
  // transparent, 2 and 3 opaque.
  for (int i = 0; i < 8; ++i) mask[i] = (i % 4) < 2 ? 0 : 255;  // left half transparent

  gxPaint* paint = brush.GetPaint();
  ASSERT_NE(paint, nullptr);
  auto* combined = dynamic_cast<gxCombinedShader*>(paint->shader);
  ASSERT_NE(combined, nullptr);
  int mode = -1;
  ASSERT_TRUE(gxTransferMode::GetModeId(combined->Mode(), &mode));
  // Destination-in keeps the destination only where the source has alpha, which is how the mask
  // cuts the pattern.
  EXPECT_EQ(mode, GX_MODE_DST_IN);

  gxRasterBitmap target;
  target.SetConfig(GX_CONFIG_ARGB8888, 8, 2);
  gxMatrix identity;
  // The shader has to be prepared for the target, paint and matrix first. Only then may spans be
  // computed, and they go between BeginShading and EndShading.
  ASSERT_TRUE(paint->shader->PrepareToDraw(target, *paint, identity));
  uint32_t span[8];
  paint->shader->BeginShading(target, *paint);
  // Eight pixels cover the 4-wide pattern twice, so both tiling and mask are tested: 0, 1, 4 and 5
  // come out transparent and the rest opaque red.
  paint->shader->ComputeSpan(0, 0, span, 8);
  paint->shader->EndShading();
  for (int x = 0; x < 8; ++x) {
    if ((x % 4) < 2)
      EXPECT_EQ(span[x] >> 24, 0u) << x;
    else
      EXPECT_EQ(span[x], 0xffff0000u) << x;
  }

  // Without a mask the bitmap shader alone.
  gxBrush plain;
  plain.kind = GX_BRUSH_PATTERN;
  ASSERT_EQ(plain.pattern.Allocate(2, 2, GX_PIXEL_ARGB8888, GX_ALLOC_UNLIMITED), GX_OK);
  ASSERT_NE(plain.GetPaint(), nullptr);
  EXPECT_EQ(dynamic_cast<gxCombinedShader*>(plain.GetPaint()->shader), nullptr);
  EXPECT_NE(plain.GetPaint()->shader, nullptr);
}

TEST_F(DrawObjects, RegionsIntersectUniteAndComeFromPaths) {
  gxRegion empty, a, b, out;
  gxRegion::MakeRect(&a, 0, 0, 10, 10);
  // MakeRect takes edges and MakeXYWH a position and a size, so this one spans 5 to 15 on both
  // axes and overlaps the first in 5 to 10.
  gxRegion::MakeXYWH(&b, 5, 5, 10, 10);
  EXPECT_EQ(empty.Union(a, &out), GX_OK);
  EXPECT_TRUE(out.region.IsRect());
  EXPECT_EQ(out.region.Bounds(), (gxIRect{0, 0, 10, 10}));
  EXPECT_EQ(a.Intersect(b, &out), GX_OK);
  EXPECT_TRUE(out.region.IsRect());
  EXPECT_EQ(out.region.Bounds(), (gxIRect{5, 5, 10, 10}));
  EXPECT_EQ(a.Union(b, &out), GX_OK);
  EXPECT_TRUE(out.region.IsComplex());
  EXPECT_EQ(out.region.Bounds(), (gxIRect{0, 0, 15, 15}));
  EXPECT_TRUE(out.region.Contains(12, 12));
  // (12, 2) lies within the union's bounds but in neither rectangle, so the region must keep its
  // real shape and not just its bounding box.
  EXPECT_FALSE(out.region.Contains(12, 2));
  EXPECT_EQ(a.Intersect(b, nullptr), GX_FAIL);
  // An empty result is a success, unlike the missing output just above.
  EXPECT_EQ(a.Intersect(empty, &out), GX_OK);
  EXPECT_TRUE(out.region.IsEmpty());
  // In place, as the graphics context intersects its clip.
  gxRegion c;
  gxRegion::MakeRect(&c, 0, 0, 10, 10);
  // The output is also an input here, so the result must not be written before both operands have
  // been read.
  c.Intersect(b, &c);
  EXPECT_EQ(c.region.Bounds(), (gxIRect{5, 5, 10, 10}));

  // Inverted, zero and wrapping rectangles are empty.
  gxRegion::MakeRect(&out, 10, 0, 0, 10);
  EXPECT_TRUE(out.region.IsEmpty());
  gxRegion::MakeXYWH(&out, 0, 0, 0, 5);
  EXPECT_TRUE(out.region.IsEmpty());
  gxRegion::MakeXYWH(&out, INT32_MAX - 1, 0, 10, 5);
  EXPECT_FALSE(out.region.IsEmpty());
  // The right edge, INT32_MAX - 1 + 10, does not fit in 32 bits and is pinned to the largest
  // value. That leaves a region one column wide instead of an inverted, empty one.
  EXPECT_EQ(out.region.Bounds().right, INT32_MAX);

  gxPathObject moveOnly;
  moveOnly.path.MoveTo(3 * U, 3 * U);
  gxRegion fromPath;
  gxRegion::MakeFromPath(&fromPath, moveOnly);
  EXPECT_TRUE(fromPath.region.IsEmpty());
  // The path encloses nothing, so its inverse covers everything, far-off points included.
  moveOnly.path.SetFillType(GX_FILL_INVERSE);
  gxRegion::MakeFromPath(&fromPath, moveOnly);
  EXPECT_FALSE(fromPath.region.IsEmpty());
  EXPECT_TRUE(fromPath.region.Contains(-1000000, 1000000));

  gxPathObject square;
  square.path.AddRect(2 * U, 2 * U, 6 * U, 5 * U);
  gxRegion::MakeFromPath(&fromPath, square);
  EXPECT_EQ(fromPath.region.Bounds(), (gxIRect{2, 2, 6, 5}));

  gxRegion assigned;
  assigned.word = 1;
  fromPath.word = 7;
  assigned.Assign(fromPath);
  EXPECT_EQ(assigned.word, 7);
  EXPECT_EQ(assigned.region.Bounds(), fromPath.region.Bounds());
}

TEST_F(DrawObjects, FontRecordCopiesNamesAndStyles) {
  gxFontRecord record;
  // The four calls cover each combination of the last two arguments: (3, 0) gives style 1, (1, 1)
  // gives 2, (3, 1) gives 3 and (1, 0) gives 0. The 3 contributes one style bit and the last
  // argument the other.
  EXPECT_EQ(record.Set("DejaVu Sans", 3, 0), GX_OK);
  EXPECT_STREQ(record.Name(), "DejaVu Sans");
  EXPECT_EQ(record.Style(), 1);
  EXPECT_EQ(record.changed, 1);
  EXPECT_EQ(record.Set("Ab", 1, 1), GX_OK);  // shorter: the block is reused and cleared
  EXPECT_STREQ(record.Name(), "Ab");
  EXPECT_EQ(record.Style(), 2);
  EXPECT_EQ(record.Set("A much longer family name", 3, 1), GX_OK);
  EXPECT_STREQ(record.Name(), "A much longer family name");
  EXPECT_EQ(record.Style(), 3);
  EXPECT_EQ(record.Set(nullptr, 1, 0), GX_OK) << "no source name copies nothing";
  EXPECT_STREQ(record.Name(), "A much longer family name");
  // The style is updated even though no name was given, so a null name changes the style alone.
  EXPECT_EQ(record.Style(), 0);

  gxFontRecord copy;
  EXPECT_EQ(copy.Assign(record), GX_OK);
  EXPECT_STREQ(copy.Name(), record.Name());
  // The copy has a name block of its own, so a later Set on one record cannot alter the other's
  // name.
  EXPECT_NE(copy.Name(), record.Name());

  gxFontRecord starved;
  gx_SetAllocationBudget(0);
  EXPECT_EQ(starved.Set("Name", 1, 0), GX_FAIL);
  gx_SetAllocationBudget(-1);
  // The failed allocation leaves the name null, with no partly written text behind.
  EXPECT_EQ(starved.Name(), nullptr);
  // No typeface is had for a family nobody has.
  gxFontRecord unknown;
  unknown.Set("No Such Family", 1, 0);
  EXPECT_EQ(unknown.Resolve(), GX_FAIL);
  EXPECT_EQ(unknown.Typeface(), nullptr);
  // The failed lookup leaves the changed flag set, as the record still has no typeface that
  // matches it.
  EXPECT_EQ(unknown.changed, 1);
}

TEST_F(DrawObjects, TransformHolderKnowsTheIdentity) {
  gxTransformHolder holder;
  // Starts at a value that is neither answer, which shows that the call really stores its result.
  uint8_t identity = 7;
  EXPECT_EQ(holder.IsIdentity(&identity), GX_OK);
  EXPECT_EQ(identity, 1);
  holder.matrix.Set(gxMatrix::kTransX, U);
  EXPECT_EQ(holder.IsIdentity(&identity), GX_OK);
  EXPECT_EQ(identity, 0);
  // The translation is put back first, so the scale is the only difference left and must be
  // noticed by itself.
  holder.matrix.Set(gxMatrix::kTransX, 0);
  holder.matrix.Set(gxMatrix::kScaleY, 2 * U);
  holder.IsIdentity(&identity);
  EXPECT_EQ(identity, 0);
  EXPECT_EQ(holder.IsIdentity(nullptr), GX_FAIL);
}

TEST_F(DrawObjects, PathHelpers) {
  gxPath source, destination;
  source.MoveTo(U, 2 * U);
  source.QuadTo(3 * U, 4 * U, 5 * U, 6 * U);
  ASSERT_TRUE(gx_AddPathIdentity(&destination, source));
  // Equal counts are required before the loop, because it indexes both point arrays by the
  // source's count.
  ASSERT_EQ(destination.PointCount(), source.PointCount());
  for (int i = 0; i < source.PointCount(); ++i) EXPECT_EQ(destination.Points()[i], source.Points()[i]);

  void* block = gx_Alloc(16);
  ASSERT_NE(block, nullptr);
  // Takes the address of the pointer, so that it can free the block and also set the caller's
  // variable to null.
  gx_FreeAndClear(&block);
  EXPECT_EQ(block, nullptr);
  gx_FreeAndClear(&block);  // a null slot is left alone
  EXPECT_EQ(block, nullptr);
}

}  // namespace
