// The graphics context in a started engine: passes (background before fill
// or stroke, repeated on the alpha mask) in pixels and mask bytes, the
// drawing state applied at the next draw, the clip stack, drawn bounds, the
// five bitmap draws, text measuring, pixel reads, and the drawn pixels
// beside cairo on an RGB16_565 surface (on a bitmap, and on the screen
// surface presented to the host window).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphics.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "middleware/services/mwBitmapView.h"
#include "tests/common/net/engine_fixture.h"

#if CORVANE_HAVE_CAIRO
#include <cairo.h>
#include "tests/graphics/raster/fixed_unit.h"
#endif

namespace {

constexpr uint32_t kWhite = 0xffffffffu;

class GContext : public engine::EngineTest {
 protected:
  // A w x h RGB565 bitmap filled white, optionally with a cleared mask.
  static void MakeTarget(gxBitmap* b, int w, int h, bool mask) {
    // The ASSERT macros return from this helper alone, not from the calling test. They also force
    // its return type to be void, so the bitmap comes back through the pointer.
    ASSERT_EQ(b->Allocate(w, h, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED), GX_OK);
    ASSERT_EQ(b->Fill(kWhite), GX_OK);
    if (mask) {
      ASSERT_EQ(b->AllocateAlphaMask(), GX_OK);
    }
  }
  // Indexes by width, so rows are taken as packed with no padding, two bytes a pixel. It fits the
  // RGB565 bitmaps; tests on ARGB8888 targets index the pixels themselves.
  static uint16_t Px(gxBitmap& b, int x, int y) { return reinterpret_cast<uint16_t*>(b.Pixels())[y * b.Width() + x]; }
  static uint8_t Mask(gxBitmap& b, int x, int y) { return b.AlphaMask()[y * b.Width() + x]; }
};

// Canvas colour words: transparency in byte 3, red in byte 0.
constexpr uint32_t Canvas(uint8_t r, uint8_t g, uint8_t b, uint8_t transparency = 0) {
  // Canvas(0x11, 0x22, 0x33, 0x40) gives 0x40332211. The casts come before the shifts so that a
  // high byte in position 24 stays unsigned.
  return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(transparency) << 24;
}

TEST_F(GContext, TargetAndColourWords) {
  // The word is 0x40332211: red and blue swap places, and transparency 0x40 turns into alpha 0xff
  // - 0x40 = 0xbf.
  EXPECT_EQ(gx_CanvasColorToArgb(Canvas(0x11, 0x22, 0x33, 0x40)), 0xbf112233u);
  gxGraphics g;
  // A new context starts with no references, so one on the stack, as here, needs no Release.
  EXPECT_EQ(g.RefCount(), 0);
  // A null target is accepted, while a bitmap that has no pixels yet is refused below.
  EXPECT_EQ(g.SetTarget(nullptr), GX_OK);
  gxBitmap empty(GX_PIXEL_RGB565);
  EXPECT_EQ(g.SetTarget(&empty), GX_FAIL) << "no pixels";
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 20, 10, true);
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  EXPECT_EQ(g.Width(), 20);
  EXPECT_EQ(g.Height(), 10);
  EXPECT_TRUE(g.HasAlphaLayer());
  EXPECT_NE(g.AlphaCanvas(), nullptr);
  EXPECT_EQ(g.ClipRect(), fwRect(0, 0, 20, 10));
  // Without pen or brushes nothing can be drawn.
  const fwRect r(1, 1, 5, 5);
  EXPECT_EQ(g.DrawRect(&r, GX_DRAW_BOTH), GX_FAIL);
  // The draw that just failed leaves the three "nothing to draw with" bits set, one for each
  // missing pen or brush.
  EXPECT_EQ(g.Disabled(), uint32_t(GX_NO_FILL | GX_NO_STROKE | GX_NO_BACKGROUND));
}

TEST_F(GContext, BackgroundThenFillOnColourThenAlphaCanvas) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 24, 16, true);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  // The brush is written straight into the state, so the dirty bit has to be set by hand for the
  // next draw to pick it up. SetFillColor below needs no such mark.
  g.State().backgroundBrush.SetSolid(0xff0000ffu);
  g.MarkDirty(GX_DIRTY_BACKGROUND);
  g.SetFillColor(Canvas(0xff, 0, 0, 0x7f));  // red, alpha 0x80
  const fwRect r(2, 2, 10, 10);
  ASSERT_EQ(g.DrawRect(&r, GX_DRAW_FILL), GX_OK);
  // Two paints on two canvases: background and fill on colour, then the same pair on the alpha
  // mask. A target without a mask gives half as many passes.
  ASSERT_EQ(g.PassCount(), 4);
  EXPECT_EQ(g.Pass(0).canvas, g.ColourCanvas());
  EXPECT_EQ(g.Pass(0).paint->color, 0xff0000ffu) << "background first";
  EXPECT_EQ(g.Pass(1).canvas, g.ColourCanvas());
  EXPECT_EQ(g.Pass(1).paint->color, 0x80ff0000u);
  EXPECT_EQ(g.Pass(2).canvas, g.AlphaCanvas());
  EXPECT_EQ(g.Pass(2).paint, g.Pass(0).paint);
  EXPECT_EQ(g.Pass(3).canvas, g.AlphaCanvas());
  EXPECT_EQ(g.Pass(3).paint, g.Pass(1).paint);
  // Half red over blue: both channels near half; the mask opaque.
  const uint32_t rgb = gx_565ToRgb(Px(target, 5, 5));
  // (within two 5-bit steps: the 565 blend's own rounding)
  EXPECT_NEAR(int(rgb >> 16), 128, 16);
  EXPECT_NEAR(int(rgb & 0xff), 127, 16);
  EXPECT_EQ((rgb >> 8) & 0xff, 0u);
  // The opaque background pass raises the mask to 255 first, and the half-transparent fill over it
  // cannot lower it.
  EXPECT_NEAR(Mask(target, 5, 5), 255, 1);
  EXPECT_EQ(Px(target, 1, 5), 0xffff) << "outside untouched";
  // Right and bottom edges are exclusive: the rectangle ends at 10, so column 10 keeps the cleared
  // mask.
  EXPECT_EQ(Mask(target, 10, 5), 0);

  // Background mode 0: the fill alone, and the mask takes its alpha.
  g.State().backgroundMode = 0;
  const fwRect r2(12, 2, 20, 10);
  ASSERT_EQ(g.DrawRect(&r2, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(g.PassCount(), 2);
  // With no background pass the mask starts at 0 here, so the fill's alpha 0x80 is what remains.
  EXPECT_NEAR(Mask(target, 15, 5), 0x80, 1);
  const uint32_t over = gx_565ToRgb(Px(target, 15, 5));
  // Red is 255 in both the fill and the white ground and so stays high. Green falls from 255 to
  // 255 * (1 - 128/255) = 127.
  EXPECT_GE(over >> 16, 0xf0u);
  EXPECT_NEAR(int((over >> 8) & 0xff), 127, 16) << "half red over white";
}

TEST_F(GContext, StrokePassesTakeThePenGeometryForTheBackground) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 30, 30, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  const gxPenRecord pen = {Canvas(0, 0xff, 0), 4};
  ASSERT_EQ(g.SetPen(&pen), GX_OK);
  EXPECT_EQ(g.SetPen(nullptr), GX_FAIL);
  g.State().backgroundBrush.SetSolid(0xffff0000u);
  g.MarkDirty(GX_DIRTY_BACKGROUND);
  const fwRect r(6, 6, 24, 24);
  ASSERT_EQ(g.DrawRect(&r, GX_DRAW_STROKE), GX_OK);
  ASSERT_EQ(g.PassCount(), 2);
  // The background pass of a stroke borrows style and width from the pen but keeps its own colour.
  // Otherwise the red background would flood the inside of the frame.
  EXPECT_EQ(g.Pass(0).paint->Style(), GX_STYLE_STROKE);
  EXPECT_EQ(g.Pass(0).paint->strokeWidth, 4 * U);
  EXPECT_EQ(g.Pass(0).paint->color, 0xffff0000u);
  EXPECT_EQ(g.Pass(1).paint->color, 0xff00ff00u);
  // The stroke straddles the edge: 4..8 covered, green on top.
  EXPECT_EQ(Px(target, 4, 15), gx_ColorTo565(0xff00ff00u));
  // Half the width of 4 lies on each side of the edge at 6, so columns 4 to 7 are painted and 3
  // and 8 stay white.
  EXPECT_EQ(Px(target, 7, 15), gx_ColorTo565(0xff00ff00u));
  EXPECT_EQ(Px(target, 3, 15), 0xffff);
  EXPECT_EQ(Px(target, 8, 15), 0xffff);
  EXPECT_EQ(Px(target, 15, 15), 0xffff) << "a stroke does not fill";
}

TEST_F(GContext, NoPenDrawsNoLineAndCurvesNeedThreeOrFourPoints) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 16, 16, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  // The copy has one 16-bit word per pixel. If the target had no pixels its size would be 0, and
  // the copy and compares below would touch nothing.
  std::vector<uint16_t> before(target.Pixels() == nullptr ? 0 : 16 * 16);
  std::memcpy(before.data(), target.Pixels(), before.size() * 2);
  EXPECT_EQ(g.DrawLine(0, 0, 15, 15), GX_FAIL);
  // DrawPoint gets coordinates multiplied by U, while DrawLine gets plain pixel numbers. Further
  // down, 14 * U and 2 * U land on pixel (14, 2).
  EXPECT_EQ(g.DrawPoint(3 * U, 3 * U), GX_FAIL);
  EXPECT_EQ(std::memcmp(before.data(), target.Pixels(), before.size() * 2), 0);

  const gxPenRecord pen = {Canvas(0, 0, 0), 1};
  g.SetPen(&pen);
  const fwPoint five[5] = {{1, 1}, {5, 1}, {9, 9}, {1, 9}, {3, 3}};
  // A count other than three or four adds nothing to the path, yet the call still reports success
  // because the pass itself ran. The compare below shows that no pixel changed.
  EXPECT_EQ(g.DrawCurve(five, 5), GX_OK) << "an empty path, but a stroke pass";
  EXPECT_EQ(std::memcmp(before.data(), target.Pixels(), before.size() * 2), 0);
  EXPECT_EQ(g.DrawCurve(five, 3), GX_OK);
  // Three of the same points do make a curve, so the pixels now differ from the copy.
  EXPECT_NE(std::memcmp(before.data(), target.Pixels(), before.size() * 2), 0);
  ASSERT_EQ(g.DrawLine(0, 12, 15, 12), GX_OK);
  // A one-pixel line along a whole coordinate (its bounds are one row high
  // for the drawn-bounds observer, not empty).
  EXPECT_EQ(Px(target, 8, 12), 0);
  EXPECT_EQ(Px(target, 8, 13), 0xffff);
  EXPECT_EQ(Px(target, 8, 11), 0xffff);
  fwRect bounds;
  ASSERT_TRUE(g.GetDrawnBounds(&bounds));
  // The line covers row 12, and the exclusive bottom edge is therefore 13. The curve drawn before
  // has no point below 9, so this value comes from the line.
  EXPECT_EQ(bounds.bottom, 13);
  ASSERT_EQ(g.DrawPoint(14 * U, 2 * U), GX_OK);
  EXPECT_EQ(Px(target, 14, 2), 0);
}

TEST_F(GContext, RectanglePathsOvalsAndPolygons) {
  // A rectangle drawn as a path matches the rectangle drawn as one, in
  // every mode.
  for (int32_t mode : {GX_DRAW_STROKE, GX_DRAW_FILL, GX_DRAW_BOTH}) {
    gxBitmap a(GX_PIXEL_RGB565), b(GX_PIXEL_RGB565);
    MakeTarget(&a, 32, 32, true);
    MakeTarget(&b, 32, 32, true);
    // Each target gets a fresh context, so both drawings start from the same state and differ just
    // in the call used.
    for (gxBitmap* t : {&a, &b}) {
      gxGraphics g;
      ASSERT_EQ(g.SetTarget(t), GX_OK);
      const gxPenRecord pen = {Canvas(0, 0, 0xff), 4};
      g.SetPen(&pen);
      g.SetFillColor(Canvas(0xff, 0, 0));
      const fwRect r(6, 6, 26, 22);
      ASSERT_EQ(t == &a ? g.DrawRect(&r, mode) : g.DrawRectPath(&r, mode), GX_OK) << mode;
    }
    EXPECT_EQ(std::memcmp(a.Pixels(), b.Pixels(), 32 * 32 * 2), 0) << "mode " << mode;
    // The masks are compared as well, since a path could match in colour and still cover the alpha
    // layer differently.
    EXPECT_EQ(std::memcmp(a.AlphaMask(), b.AlphaMask(), 32 * 32), 0) << "mode " << mode;
    // The pen reaches out to 6 - 2 = 4 on both axes. Pixel (4, 4) is the outermost corner, which
    // is painted only if the join runs to a sharp point.
    EXPECT_EQ(Px(b, 4, 4), mode & GX_DRAW_STROKE ? gx_ColorTo565(0xff0000ffu) : 0xffff) << "mitered corner";
    EXPECT_EQ(Px(b, 16, 14), mode & GX_DRAW_FILL ? gx_ColorTo565(0xffff0000u) : 0xffff);
  }

  gxBitmap t(GX_PIXEL_RGB565);
  MakeTarget(&t, 40, 40, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&t), GX_OK);
  g.SetFillColor(Canvas(0, 0, 0));
  const fwRect oval(0, 0, 20, 20);
  ASSERT_EQ(g.DrawOval(&oval, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(Px(t, 10, 10), 0);
  EXPECT_EQ(Px(t, 1, 1), 0xffff) << "outside the inscribed oval";
  // The oval has centre (10, 10) and radius 10. The middle of pixel (10, 1) is about 8.5 away and
  // inside; that of pixel (1, 1) is about 12 away and outside.
  EXPECT_EQ(Px(t, 10, 1), 0);
  const fwPoint triangle[3] = {{20, 20}, {39, 20}, {20, 39}};
  ASSERT_EQ(g.DrawPolygon(triangle, 3, 0, GX_DRAW_FILL), GX_OK);
  // The long side runs along x + y = 59. Pixel (22, 22) sums to 44 and is inside, (37, 37) sums to
  // 74 and is outside.
  EXPECT_EQ(Px(t, 22, 22), 0);
  EXPECT_EQ(Px(t, 37, 37), 0xffff);
  // Null geometry is refused by the polygon, rectangle and path draws alike.
  EXPECT_EQ(g.DrawPolygon(nullptr, 3, 0, GX_DRAW_FILL), GX_FAIL);
  EXPECT_EQ(g.DrawRect(nullptr, GX_DRAW_FILL), GX_FAIL);
  EXPECT_EQ(g.DrawPath(nullptr), GX_FAIL);
}

TEST_F(GContext, TranslateIsKeptAsSixteenSixteen) {
  gxGraphics g;
  // No target is set yet: the translation is kept in the state and can be set and read without
  // one.
  ASSERT_EQ(g.SetTranslate(1.5f, -2.25f), GX_OK);
  // 1.5 * 65536 = 98304 = 0x18000. Likewise -2.25 * 65536 = -147456, which is 0xFFFDC000 as an
  // unsigned word.
  EXPECT_EQ(g.State().transform.matrix.Get(gxMatrix::kTransX), 0x18000);
  EXPECT_EQ(uint32_t(g.State().transform.matrix.Get(gxMatrix::kTransY)), 0xFFFDC000u);
  // The change is only noted here; the dirty bit carries it to the next draw.
  EXPECT_TRUE(g.Dirty() & GX_DIRTY_TRANSFORM);
  float x = 0, y = 0;
  ASSERT_EQ(g.GetTranslate(&x, &y), GX_OK);
  // Exact comparison is fine because 1.5 and -2.25 are whole multiples of 1/65536, so nothing is
  // lost on the way in and out.
  EXPECT_EQ(x, 1.5f);
  EXPECT_EQ(y, -2.25f);
  EXPECT_EQ(g.GetTranslate(nullptr, &y), GX_FAIL);
  g.SetTranslate(1e12f, -1e12f);  // saturates instead of overflowing
  EXPECT_EQ(g.State().transform.matrix.Get(gxMatrix::kTransX), INT32_MAX);
  EXPECT_EQ(g.State().transform.matrix.Get(gxMatrix::kTransY), INT32_MIN);

  // The translation reaches the canvases at the next draw.
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 16, 16, false);
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  // Replaces the saturated translation rather than adding to it.
  g.SetTranslate(4.0f, 2.0f);
  g.SetFillColor(Canvas(0, 0, 0));
  const fwRect r(0, 0, 2, 2);
  ASSERT_EQ(g.DrawRect(&r, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(Px(target, 0, 0), 0xffff);
  EXPECT_EQ(Px(target, 4, 2), 0);
  // The 2 x 2 rectangle moved by (4, 2) covers columns 4 and 5 and rows 2 and 3, so (6, 4) is the
  // first pixel past its corner.
  EXPECT_EQ(Px(target, 5, 3), 0);
  EXPECT_EQ(Px(target, 6, 4), 0xffff);
}

TEST_F(GContext, StateIsAppliedAtTheNextDrawAndTheModeObjectOnlyWhenTheModeChanges) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 8, 8, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  g.SetFillColor(Canvas(0xff, 0, 0));
  // The fill paint is still opaque black: SetFillColor changes the state, and the paint follows
  // when a draw applies it.
  EXPECT_EQ(g.FillPaint().color, 0xff000000u) << "not before a draw";
  const fwRect r(0, 0, 1, 1);
  ASSERT_EQ(g.DrawRect(&r, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(g.FillPaint().color, 0xffff0000u);
  // A null mode object on the paint stands for plain source-over.
  EXPECT_EQ(g.FillPaint().transferMode, nullptr);

  g.State().mode = 5;  // source-in
  // The state's mode codes are not the GX_MODE ids: code 5 becomes GX_MODE_SRC_IN, code 2 becomes
  // GX_MODE_CLEAR and code 0 means source-over.
  g.MarkDirty(GX_DIRTY_MODE);
  g.DrawRect(&r, GX_DRAW_FILL);
  EXPECT_EQ(g.CurrentMode(), GX_MODE_SRC_IN);
  // The pointer is kept to show below that marking the same mode dirty again does not create a
  // second object.
  const gxTransferMode* mode = g.FillPaint().transferMode;
  ASSERT_NE(mode, nullptr);
  int id = -1;
  ASSERT_TRUE(gxTransferMode::GetModeId(mode, &id));
  EXPECT_EQ(id, GX_MODE_SRC_IN);
  g.SetAntiAlias(true);
  g.MarkDirty(GX_DIRTY_MODE);  // the same mode again
  g.SetFillColor(Canvas(0, 0xff, 0));
  g.DrawRect(&r, GX_DRAW_FILL);
  EXPECT_EQ(g.FillPaint().transferMode, mode) << "same mode, same object, also on a rebuilt paint";
  // Shows that the paint really was updated by this draw, so the unchanged mode object above was
  // carried over and not just left alone.
  EXPECT_TRUE(g.FillPaint().Flags() & GX_PAINT_ANTI_ALIAS);
  g.State().mode = 2;  // no transfer mode of its own: clear
  g.MarkDirty(GX_DIRTY_MODE);
  g.DrawRect(&r, GX_DRAW_FILL);
  EXPECT_EQ(g.CurrentMode(), GX_MODE_CLEAR);
  g.State().mode = 0;
  g.MarkDirty(GX_DIRTY_MODE);
  g.DrawRect(&r, GX_DRAW_FILL);
  EXPECT_EQ(g.FillPaint().transferMode, nullptr) << "source-over needs no object";

  // The global alpha scales each paint once, however often state is applied.
  g.State().globalAlpha = 128;
  g.SetFillColor(Canvas(0xff, 0, 0));
  g.DrawRect(&r, GX_DRAW_FILL);
  EXPECT_EQ(g.FillPaint().color >> 24, 128u);
  g.SetAntiAlias(false);
  g.DrawRect(&r, GX_DRAW_FILL);
  // Applying state again must start from the brush colour. Scaling the already scaled alpha would
  // give about 64 instead of 128.
  EXPECT_EQ(g.FillPaint().color >> 24, 128u);

  // Text settings.
  g.State().textBytes[2] = 1;
  g.State().textBytes[3] = 1;
  // An alignment code of 7 ends up as 1 once applied.
  g.State().alignCode = 7;
  g.State().flagWord = 0x100;  // tested as a byte: 0
  g.State().textEffectKind = 4;
  g.MarkDirty(GX_DIRTY_BOLD | GX_DIRTY_ITALIC | GX_DIRTY_ALIGN | GX_DIRTY_FLAG_WORD | GX_DIRTY_TEXT_EFFECT);
  // Applies the state without a draw, which is enough for the font record and text settings to
  // follow.
  g.ApplyState();
  // The text bytes of value 1 arrive in the font record as weight 3 and italic 1.
  EXPECT_EQ(g.State().fontRecord.weight, 3);
  EXPECT_EQ(g.State().fontRecord.italic, 1);
  EXPECT_EQ(g.TextAlignCode(), 1);
  EXPECT_EQ(g.TextFlag(), 0);
  EXPECT_EQ(g.State().textEffect.kind, 4);
  // Applying the state consumes the dirty bits; a bit left over would repeat its work at the next
  // draw.
  EXPECT_EQ(g.Dirty(), 0u);

  // A state reset takes the background brush away for good.
  g.State().backgroundBrush.SetSolid(0xff0000ffu);
  g.MarkDirty(GX_DIRTY_BACKGROUND);
  g.ApplyState();
  EXPECT_FALSE(g.Disabled() & GX_NO_BACKGROUND);
  g.State().Reset();
  // The bits are set by hand so that ApplyState looks at the pen, fill and background again and
  // finds none of them.
  g.MarkDirty(GX_DIRTY_BACKGROUND | GX_DIRTY_PEN | GX_DIRTY_FILL);
  g.ApplyState();
  EXPECT_EQ(g.Disabled(), uint32_t(GX_NO_FILL | GX_NO_STROKE | GX_NO_BACKGROUND));
}

TEST_F(GContext, ClipStackClampsWithoutIntersecting) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 40, 30, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  const fwRect big(-5, -5, 45, 35);
  ASSERT_EQ(g.PushClipRect(&big), GX_OK);
  // The pushed rectangle is cut to the target: -5..45 by -5..35 becomes 0..40 by 0..30.
  EXPECT_EQ(g.ClipRect(), fwRect(0, 0, 40, 30));
  fwRect out;
  ASSERT_EQ(g.PopClipRect(&out), GX_OK);
  // Pop hands back the clip that was in force, already cut to the target, and not the rectangle as
  // it was passed in.
  EXPECT_EQ(out, fwRect(0, 0, 40, 30));
  EXPECT_EQ(g.ClipRect(), fwRect(0, 0, 40, 30));
  EXPECT_EQ(g.ClipDepth(), 0);
  EXPECT_EQ(g.PushClipRect(nullptr), GX_FAIL);
  EXPECT_EQ(g.PopClipRect(nullptr), GX_FAIL);

  const fwRect a(2, 2, 10, 10), b(5, 5, 20, 20);
  g.PushClipRect(&a);
  g.PushClipRect(&b);
  // The overlap of the two would be (5, 5, 10, 10). A push replaces the clip in force, so a caller
  // that wants nested clips must intersect them itself.
  EXPECT_EQ(g.ClipRect(), b) << "not cut by the previous clip";
  EXPECT_EQ(g.ClipDepth(), 2);
  g.SetFillColor(Canvas(0, 0, 0));
  const fwRect all(0, 0, 40, 30);
  ASSERT_EQ(g.DrawRect(&all, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(Px(target, 3, 3), 0xffff);
  EXPECT_EQ(Px(target, 5, 5), 0);
  EXPECT_EQ(Px(target, 19, 19), 0);
  EXPECT_EQ(Px(target, 20, 19), 0xffff);
  ASSERT_EQ(g.PopClipRect(&out), GX_OK);
  EXPECT_EQ(out, b);
  EXPECT_EQ(g.ClipRect(), a);
  g.SetFillColor(Canvas(0xff, 0, 0));
  ASSERT_EQ(g.DrawRect(&all, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(Px(target, 2, 2), gx_ColorTo565(0xffff0000u));
  // This pixel was painted black under clip b. Clip a ends at 10, so the red fill does not reach
  // it.
  EXPECT_EQ(Px(target, 12, 12), 0) << "outside the restored clip";
  g.PopClipRect(&out);
  EXPECT_EQ(g.ClipRect(), fwRect(0, 0, 40, 30));

  // A region pushed comes back as its bounds.
  gxRegion ra, rb, u;
  gxRegion::MakeRect(&ra, 0, 0, 4, 4);
  // This rectangle runs past the 40 x 30 target on purpose. The union has bounds (0, 0, 50, 40),
  // and the clip rectangle is reported cut to the target.
  gxRegion::MakeRect(&rb, 30, 20, 50, 40);
  ra.Union(rb, &u);
  ASSERT_EQ(g.PushClipRegion(&u), GX_OK);
  EXPECT_EQ(g.ClipRect(), fwRect(0, 0, 40, 30));
  // The state keeps the two separate rectangles, and drawing follows them, while ClipRect reports
  // one enclosing rectangle.
  EXPECT_TRUE(g.State().clip.region.IsComplex());
  g.SetFillColor(Canvas(0, 0xff, 0));
  ASSERT_EQ(g.DrawRect(&all, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(Px(target, 1, 1), gx_ColorTo565(0xff00ff00u));
  EXPECT_NE(Px(target, 15, 15), gx_ColorTo565(0xff00ff00u)) << "the region, not its bounds, while pushed";
  EXPECT_EQ(Px(target, 35, 25), gx_ColorTo565(0xff00ff00u));

  // Clip region operations.
  EXPECT_EQ(g.SetClipRegion(&ra, 4), GX_FAIL);
  EXPECT_EQ(g.SetClipRegion(nullptr, 1), GX_FAIL);
  // The second argument picks the operation. Here 1 leaves ra, 3 adds rb to it, 2 keeps the part
  // shared with rb, and 0 with a null region switches the clip off. Operation 4 is refused.
  ASSERT_EQ(g.SetClipRegion(&ra, 1), GX_OK);
  ASSERT_EQ(g.SetClipRegion(&rb, 3), GX_OK);
  // The region in the state is not cut to the target: its bounds reach (50, 40) on a 40 x 30
  // bitmap.
  EXPECT_EQ(g.State().clip.region.Bounds(), (gxIRect{0, 0, 50, 40}));
  ASSERT_EQ(g.SetClipRegion(&rb, 2), GX_OK);
  EXPECT_EQ(g.State().clip.region.Bounds(), (gxIRect{30, 20, 50, 40}));
  ASSERT_EQ(g.SetClipRegion(nullptr, 0), GX_OK);
  EXPECT_EQ(g.State().clipEnabled, 0);
}

TEST_F(GContext, SavedStatesComeBackWithClipTransformAndPaints) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 20, 10, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  EXPECT_EQ(g.RestoreState(), GX_FAIL) << "nothing saved";
  const gxPenRecord pen = {Canvas(0, 0, 0xff), 1};
  ASSERT_EQ(g.SetPen(&pen), GX_OK);
  g.SetFillColor(Canvas(0xff, 0, 0));
  gxRegion left;
  gxRegion::MakeRect(&left, 0, 0, 10, 10);
  ASSERT_EQ(g.SetClipRegion(&left, 1), GX_OK);
  // The flag belongs to the state and is saved with the region. The draws after RestoreState
  // depend on it coming back.
  g.State().clipEnabled = 1;
  ASSERT_EQ(g.SaveState(), GX_OK);
  EXPECT_EQ(g.SavedStateCount(), 1u);

  // Another fill, a translation, alpha and clip, drawn with.
  g.SetFillColor(Canvas(0, 0xff, 0));
  ASSERT_EQ(g.SetTranslate(10, 0), GX_OK);
  g.State().globalAlpha = 128;
  ASSERT_EQ(g.SetClipRegion(nullptr, 0), GX_OK);
  g.State().pen.style = GX_PEN_NONE;
  // A pen switched off in the state has to be marked dirty too, or the next line would still use
  // the old pen.
  g.MarkDirty(GX_DIRTY_PEN);
  const fwRect r(0, 0, 5, 5);
  ASSERT_EQ(g.DrawRect(&r, GX_DRAW_FILL), GX_OK);
  // The rectangle 0..5 lands on columns 10..15. The saved clip ends at 10 and would have hidden
  // it, so this also shows that the clip is off.
  EXPECT_NE(Px(target, 12, 2), 0xffff);
  EXPECT_EQ(Px(target, 2, 2), 0xffff);
  EXPECT_EQ(g.DrawLine(0, 8, 19, 8), GX_FAIL) << "no pen now";

  ASSERT_EQ(g.RestoreState(), GX_OK);
  EXPECT_EQ(g.SavedStateCount(), 0u);
  // Starting at -1 makes sure that the 0 checked below was written by GetTranslate.
  float x = -1, y = -1;
  ASSERT_EQ(g.GetTranslate(&x, &y), GX_OK);
  EXPECT_EQ(x, 0.0f);
  ASSERT_EQ(g.DrawRect(&r, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(Px(target, 2, 2), gx_ColorTo565(0xffff0000u)) << "the saved fill, untranslated, opaque";
  // Full alpha shows that the global alpha of 128 went away with the discarded state.
  EXPECT_EQ(g.FillPaint().color, 0xffff0000u);
  // The saved clip: the left half only.
  const fwRect all(0, 0, 20, 10);
  g.SetFillColor(Canvas(0, 0, 0));
  ASSERT_EQ(g.DrawRect(&all, GX_DRAW_FILL), GX_OK);
  EXPECT_EQ(Px(target, 9, 9), 0);
  EXPECT_EQ(Px(target, 15, 9), 0xffff);
  ASSERT_EQ(g.DrawLine(0, 8, 9, 8), GX_OK) << "the saved pen";
  // The stroke paint was last switched off, so its blue can only come from the restored pen.
  EXPECT_EQ(g.StrokePaint().color, 0xff0000ffu);

  // Saved states nest and are freed with the context.
  ASSERT_EQ(g.SaveState(), GX_OK);
  ASSERT_EQ(g.SaveState(), GX_OK);
  EXPECT_EQ(g.SavedStateCount(), 2u);
  ASSERT_EQ(g.RestoreState(), GX_OK);
  // One saved state is left on the stack on purpose, for the destructor of the context to free.
  EXPECT_EQ(g.SavedStateCount(), 1u);

  // The second AddRef/Release pair counts the same references.
  gxGraphics* shared = new gxGraphics();
  // A heap context is born with a count of 0 and needs a first AddRef. The Release that brings the
  // count back to 0 deletes it, so the pointer must not be used afterwards.
  EXPECT_EQ(shared->AddRefSecond(), GX_SHARED_OK);
  EXPECT_EQ(shared->AddRef(), GX_SHARED_OK);
  EXPECT_EQ(shared->RefCount(), 2);
  EXPECT_EQ(shared->ReleaseSecond(), GX_SHARED_OK);
  EXPECT_EQ(shared->RefCount(), 1);
  shared->ReleaseSecond();  // destroys it (the sanitizer checks)
}

TEST_F(GContext, DrawnBoundsAreTheClippedUnionResetByTheTarget) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 40, 30, true);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  fwRect bounds;
  // Before the first draw there are no bounds, and the call says so with false.
  EXPECT_FALSE(g.GetDrawnBounds(&bounds));
  g.SetFillColor(Canvas(0, 0, 0));
  const fwRect a(10, 5, 20, 15);
  ASSERT_EQ(g.DrawRect(&a, GX_DRAW_FILL), GX_OK);
  ASSERT_TRUE(g.GetDrawnBounds(&bounds));
  EXPECT_EQ(bounds, a);
  const fwRect clip(0, 0, 12, 12), big(-10, -10, 100, 100);
  g.PushClipRect(&clip);
  ASSERT_EQ(g.DrawRect(&big, GX_DRAW_FILL), GX_OK);
  ASSERT_TRUE(g.GetDrawnBounds(&bounds));
  // The big rectangle is cut to (0, 0, 12, 12) before being joined with (10, 5, 20, 15). Without
  // the cut the bounds would cover the whole target.
  EXPECT_EQ(bounds, fwRect(0, 0, 20, 15)) << "cut to the clip, united";
  fwRect out;
  g.PopClipRect(&out);
  const gxPenRecord pen = {Canvas(0, 0, 0), 2};
  g.SetPen(&pen);
  ASSERT_EQ(g.DrawLine(30, 20, 35, 25), GX_OK);
  ASSERT_TRUE(g.GetDrawnBounds(&bounds));
  EXPECT_EQ(bounds.left, 0);
  EXPECT_GE(bounds.right, 35);
  EXPECT_GE(bounds.bottom, 25);
  // The pen width may push the bounds a little past the line's end at 35, so a range is checked
  // instead of one value.
  EXPECT_LE(bounds.right, 38);
  // Setting a target starts the bounds afresh, even when it is the same bitmap. GetDrawnBounds
  // then also empties the caller's rectangle.
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  EXPECT_FALSE(g.GetDrawnBounds(&bounds));
  EXPECT_EQ(bounds, fwRect());
}

TEST_F(GContext, FillColorFillsTheRectangleInsideTheClip) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 20, 20, true);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  const gxRect r = {2 * U, 2 * U, 10 * U, 10 * U};
  // Neither pen nor brush is set: the colour comes with the call, as an ARGB word and not in
  // canvas order. The rectangle is in the units of U.
  ASSERT_EQ(g.FillColor(&r, 0xff00ff00u, 3), GX_OK);
  EXPECT_EQ(Px(target, 2, 2), gx_ColorTo565(0xff00ff00u));
  EXPECT_EQ(Mask(target, 9, 9), 255);
  EXPECT_EQ(Px(target, 10, 10), 0xffff);
  EXPECT_EQ(Mask(target, 10, 10), 0);
  // Mode 1 (source) with a transparent colour clears colour and mask.
  const gxRect inner = {4 * U, 4 * U, 6 * U, 6 * U};
  ASSERT_EQ(g.FillColor(&inner, 0x00000000u, 1), GX_OK);
  EXPECT_EQ(Mask(target, 4, 4), 0);
  // RGB565 has no alpha of its own, so the transparent colour is stored as black and the mask
  // alone records that the pixel is clear.
  EXPECT_EQ(Px(target, 4, 4), 0);
  EXPECT_EQ(Mask(target, 6, 6), 255);
  EXPECT_EQ(g.FillColor(nullptr, 0, 3), GX_FAIL);
}

// A 4 x 3 RGB565 source whose every pixel differs.
void MakeSource(gxBitmap* b) {
  // Red takes 1, 8, 15 or 22, green 3, 23 or 43 and blue 2 to 13. The values fit their 5, 6 and 5
  // bits without spilling over, and none is white, so an undrawn pixel is easy to tell.
  ASSERT_EQ(b->Allocate(4, 3, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED), GX_OK);
  uint16_t* p = reinterpret_cast<uint16_t*>(b->Pixels());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) p[y * 4 + x] = uint16_t((x * 7 + 1) << 11 | (y * 20 + 3) << 5 | (x + y * 4 + 2));
}

TEST_F(GContext, TheFiveBitmapDraws) {
  gxBitmap source(GX_PIXEL_RGB565);
  MakeSource(&source);
  auto S = [&](int x, int y) { return Px(source, x, y); };
  gxBitmap target(GX_PIXEL_RGB565);
  // Wide enough for each draw to have its own columns, starting at 0, 20, 40, 60 and 80, so the
  // white gaps between them show where a draw stops.
  MakeTarget(&target, 100, 12, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);

  // Plain, from an offset: the rest of the bitmap at scale 1.
  const fwPoint p1(20, 4);
  const fwSize s1(4, 3);
  // Source column 1 leaves 3 columns, although the size asks for 4. Target columns 20 to 22 are
  // drawn and 23 stays white.
  ASSERT_EQ(g.DrawBitmap(&source, &p1, &s1, 1, 0), GX_OK);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(target, 20 + x, 4 + y), S(1 + x, y)) << x << "," << y;
  EXPECT_EQ(Px(target, 23, 4), 0xffff);
  EXPECT_EQ(g.DrawBitmap(&source, &p1, &s1, 4, 0), GX_FAIL) << "srcX = width";
  EXPECT_EQ(g.DrawBitmap(&source, &p1, &s1, 0, -1), GX_FAIL);
  EXPECT_EQ(g.DrawBitmap(&source, nullptr, &s1, 0, 0), GX_FAIL);

  // Tiled (a size larger than the bitmap), the first column from srcX,
  // bounded by the rectangle.
  const fwRect tiles(0, 0, 10, 6);
  // With srcX = 1 the target columns show source columns 1, 2, 3, 0, 1 and so on. The last tile is
  // cut at column 10.
  ASSERT_EQ(g.DrawBitmapTiled(&source, &tiles, 1, 0), GX_OK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Px(target, x, y), S((x + 1) % 4, y % 3)) << x << "," << y;
  EXPECT_EQ(Px(target, 10, 0), 0xffff);
  EXPECT_EQ(Px(target, 0, 6), 0xffff);

  // Scaled by two.
  const fwPoint p2(40, 0);
  const fwSize s2(8, 6);
  // With null for the repeat and the source size, the whole 4 x 3 bitmap fills 8 x 6 once, so each
  // source pixel becomes a 2 x 2 block.
  ASSERT_EQ(g.DrawBitmapScaled(&source, &p2, &s2, nullptr, nullptr, 0, 0), GX_OK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(target, 40 + x, y), S(x / 2, y / 2)) << x << "," << y;
  const fwSize tooBig(4, 2), zero(0, 6);
  // Starting at column 1 with a width of 4 ends at 5, beyond the bitmap's 4 columns.
  EXPECT_EQ(g.DrawBitmapScaled(&source, &p2, &s2, nullptr, &tooBig, 1, 0), GX_FAIL) << "source past the bitmap";
  EXPECT_EQ(g.DrawBitmapScaled(&source, &p2, &zero, nullptr, nullptr, 0, 0), GX_FAIL);

  // Scaled and tiled: 4 x 3 tiles of the whole bitmap.
  const fwRect st(60, 0, 68, 6);
  // The 8 x 6 rectangle holds 8 / 4 = 2 tiles across and 6 / 3 = 2 down.
  ASSERT_EQ(g.DrawBitmapScaledTiled(&source, &st, 0, 0, 4, 3, 4, 3), GX_OK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Px(target, 60 + x, y), S(x % 4, y % 3)) << x << "," << y;
  const fwRect thin(60, 0, 68, 1);
  // A height of 1 holds 1 / 3 = 0 whole tiles, which is reported as a failure and not as an empty
  // success.
  EXPECT_EQ(g.DrawBitmapScaledTiled(&source, &thin, 0, 0, 4, 3, 4, 3), GX_FAIL) << "no whole row";

  // Transformed: drawn at twice the size, repeated twice across.
  const fwPoint p3(80, 0);
  const fwSize draw(8, 6), repeat(2, 1);
  // The draw size is that of one copy, so two copies across cover 16 x 6 pixels. Column 96 and row
  // 6 are the first ones outside.
  ASSERT_EQ(g.DrawBitmapTransformed(&source, &p3, &draw, 0.0f, nullptr, &repeat, nullptr, 0, 0), GX_OK);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(Px(target, 80 + x, y), S((x / 2) % 4, y / 2)) << x << "," << y;
  EXPECT_EQ(Px(target, 96, 0), 0xffff);
  EXPECT_EQ(Px(target, 80, 6), 0xffff);

  // Repeat through the scaled draw: tiles of the size.
  gxBitmap wide(GX_PIXEL_RGB565);
  MakeTarget(&wide, 20, 4, false);
  ASSERT_EQ(g.SetTarget(&wide), GX_OK);
  const fwPoint origin(0, 0);
  const fwSize tile(4, 3), three(3, 1);
  // The same scaled draw with a repeat of (3, 1): three tiles of 4 columns fill columns 0 to 11.
  ASSERT_EQ(g.DrawBitmapScaled(&source, &origin, &tile, &three, nullptr, 0, 0), GX_OK);
  for (int x = 0; x < 12; ++x) EXPECT_EQ(Px(wide, x, 1), S(x % 4, 1)) << x;
  EXPECT_EQ(Px(wide, 12, 1), 0xffff);
}

TEST_F(GContext, TransformedBitmapWithMaskAndOpacity) {
  gxBitmap source(GX_PIXEL_RGB565);
  ASSERT_EQ(source.Allocate(2, 2, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED), GX_OK);
  ASSERT_EQ(source.Fill(0xff000000u), GX_OK);
  ASSERT_EQ(source.AllocateAlphaMask(), GX_OK);
  // The mask is a checkerboard over black pixels: (0, 0) and (1, 1) are opaque, (1, 0) and (0, 1)
  // let the white target show through.
  source.AlphaMask()[0] = 255;
  source.AlphaMask()[1] = 0;
  source.AlphaMask()[2] = 0;
  source.AlphaMask()[3] = 255;
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 8, 8, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  const fwPoint p(0, 0);
  const fwSize clip(4, 4);
  ASSERT_EQ(g.DrawBitmapTransformed(&source, &p, nullptr, 0.0f, &clip, nullptr, nullptr, 0, 0), GX_OK);
  EXPECT_EQ(Px(target, 0, 0), 0);
  EXPECT_EQ(Px(target, 1, 0), 0xffff) << "the mask cuts";
  // Pixel (3, 3) falls on source pixel (1, 1) of the second tile, where the mask is opaque.
  EXPECT_EQ(Px(target, 3, 3), 0) << "repeated over the clip size";
  EXPECT_EQ(Px(target, 4, 4), 0xffff);
  // Half opacity: half black over white.
  source.SetOpacityByte(0x80);
  const fwPoint q(4, 4);
  ASSERT_EQ(g.DrawBitmapTransformed(&source, &q, nullptr, 0.0f, nullptr, nullptr, nullptr, 0, 0), GX_OK);
  // White at half cover gives about 127. The tolerance of 9 allows for one 5-bit step of 8 plus
  // rounding.
  EXPECT_NEAR(int(gx_565ToRgb(Px(target, 4, 4)) >> 16), 0x7f, 9);
  // A turn that is not a number is refused, the target untouched.
  const uint16_t before = Px(target, 0, 0);
  EXPECT_EQ(g.DrawBitmapTransformed(&source, &p, nullptr, std::nanf(""), nullptr, nullptr, nullptr, 0, 0), GX_FAIL);
  EXPECT_EQ(Px(target, 0, 0), before);
}

TEST_F(GContext, MeasureTextRoundsToWholePixels) {
  struct Case {
    gxFixed width;
    int32_t pixels;
  };
  // Exactly half rounds up and one unit less rounds down. A negative width comes back as 0 pixels.
  const Case cases[] = {{10 * U + U / 2, 11}, {10 * U + U / 2 - 1, 10}, {0, 0}, {-3 * U, 0}, {U / 2, 1}};
  for (const Case& c : cases) EXPECT_EQ(gxGraphics::RoundMeasuredWidth(c.width), c.pixels) << c.width;
  gxGraphics g;
  gxTextDescriptor d;
  d.size = 17;
  fwSize size(-1, -1);
  // An empty text still has a height, taken from the descriptor's size, and needs no target. The
  // -1 values above show that both fields are written.
  ASSERT_EQ(g.MeasureText(nullptr, &d, false, "", 0, &size), GX_OK);
  EXPECT_EQ(size, fwSize(0, 17));
  EXPECT_EQ(gxGraphics::LastMeasuredWidth(), 0);
  EXPECT_EQ(g.MeasureText(nullptr, nullptr, false, "a", 1, &size), GX_FAIL);
  EXPECT_EQ(g.MeasureText(nullptr, &d, false, "a", 1, nullptr), GX_FAIL);
}

TEST_F(GContext, GetPixelColorAnswersTheRead) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 6, 4, true);
  reinterpret_cast<uint16_t*>(target.Pixels())[1 * 6 + 2] = 0xF800;
  // The 565 pixel has no alpha, so the read takes it from the mask: 0x40 joined with pure red
  // gives 0x40ff0000.
  target.AlphaMask()[1 * 6 + 2] = 0x40;
  gxGraphics g;
  uint32_t argb = 0;
  EXPECT_EQ(g.GetPixelColor(0, 0, &argb), GX_FAIL) << "no target";
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  ASSERT_EQ(g.GetPixelColor(2, 1, &argb), GX_OK);
  EXPECT_EQ(argb, 0x40ff0000u);
  // One step beyond each of the four edges of the 6 x 4 target.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {6, 0}, {0, 4}}) {
    // Refilled for each case, because a refused read must leave the caller's value alone.
    argb = 0x12345678u;
    EXPECT_EQ(g.GetPixelColor(x, y, &argb), GX_FAIL) << x << "," << y;
    EXPECT_EQ(argb, 0x12345678u);
  }
  EXPECT_EQ(g.GetPixelColor(0, 0, nullptr), GX_FAIL);

  gxBitmap argbTarget(GX_PIXEL_ARGB8888);
  ASSERT_EQ(argbTarget.Allocate(3, 3, GX_PIXEL_ARGB8888, GX_ALLOC_UNLIMITED), GX_OK);
  // Index 4 is pixel (1, 1) of the 3 x 3 bitmap. This format holds its own alpha, so no mask is
  // involved.
  reinterpret_cast<uint32_t*>(argbTarget.Pixels())[4] = 0x80402010u;
  ASSERT_EQ(g.SetTarget(&argbTarget), GX_OK);
  ASSERT_EQ(g.GetPixelColor(1, 1, &argb), GX_OK);
  EXPECT_EQ(argb, 0x80402010u);
}

TEST_F(GContext, ReadPixelsConvertsAndStaysInsideTheDestination) {
  gxBitmap target(GX_PIXEL_ARGB8888);
  ASSERT_EQ(target.Allocate(8, 4, GX_PIXEL_ARGB8888, GX_ALLOC_UNLIMITED), GX_OK);
  uint32_t* src = reinterpret_cast<uint32_t*>(target.Pixels());
  // The largest index, 31, gives 217, 155 and 93 in the three bytes, so no channel carries into
  // the next and each pixel keeps its own colour.
  for (int i = 0; i < 32; ++i) src[i] = 0xff000000u | uint32_t(i * 0x070503);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);

  // A destination of 3 x 2 16-bit pixels followed by guard bytes.
  std::vector<uint8_t> memory(3 * 2 * 2 + 16, 0xAB);
  mwMemoryStreamEx* view = new mwMemoryStreamEx();
  view->AddRef();
  // Twelve bytes are two rows of three 16-bit pixels. The vector is 16 bytes longer, so a write
  // past the end shows up in the guard bytes.
  ASSERT_TRUE(fw_Succeeded(view->SetFormat(memory.data(), 12, 3, 2, 16)));
  fwRect rect(-2, 1, 8, 4);
  fwRect refused(5, 0, 4, 2);
  EXPECT_EQ(g.ReadPixels(&refused, view), FW_FAIL);
  // The flag is set by a read that copied something, so a refused rectangle must leave it clear.
  EXPECT_FALSE(view->Filled()) << "nothing copied yet";
  // The rectangle asks for 8 x 3 pixels once its left edge is raised to 0. The 3 x 2 destination
  // limits the copy, which starts at row 1 of the source.
  ASSERT_EQ(g.ReadPixels(&rect, view), FW_OK);
  EXPECT_TRUE(view->Filled());
  EXPECT_EQ(rect.left, 0) << "raised in the caller's rectangle";
  const uint16_t* dst = reinterpret_cast<const uint16_t*>(memory.data());
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(dst[r * 3 + c], gx_ColorTo565(src[(1 + r) * 8 + c])) << r << "," << c;
  for (size_t i = 12; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xAB) << "guard byte " << i;

  fwRect inverted(5, 0, 4, 2), outside(8, 0, 9, 1), below(0, 4, 2, 5);
  // Left past right, left equal to the width of 8, and top equal to the height of 4: none of these
  // covers a pixel.
  EXPECT_EQ(g.ReadPixels(&inverted, view), FW_FAIL);
  EXPECT_EQ(g.ReadPixels(&outside, view), FW_FAIL);
  EXPECT_EQ(g.ReadPixels(&below, view), FW_FAIL);
  EXPECT_EQ(g.ReadPixels(nullptr, view), FW_FAIL);
  view->Release();

  // A buffer shorter than its rows: only what fits (one row of 2 pixels).
  std::vector<uint8_t> small(4 + 8, 0xCD);
  mwMemoryStreamEx* shortView = new mwMemoryStreamEx();
  shortView->AddRef();
  // The format describes 12 bytes, but the buffer length given is 4, so the length has to win over
  // the rows and columns.
  ASSERT_TRUE(fw_Succeeded(shortView->SetFormat(small.data(), 4, 3, 2, 16)));
  fwRect whole(0, 0, 8, 4);
  ASSERT_EQ(g.ReadPixels(&whole, shortView), FW_OK);
  EXPECT_EQ(reinterpret_cast<const uint16_t*>(small.data())[1], gx_ColorTo565(src[1]));
  for (size_t i = 4; i < small.size(); ++i) EXPECT_EQ(small[i], 0xCD) << "guard byte " << i;
  shortView->Release();

  // Into a bitmap (through its pixel-buffer object), from a 565 target.
  gxBitmap screen(GX_PIXEL_RGB565);
  MakeTarget(&screen, 10, 10, false);
  // Pixel (4, 3) is the top left of the area read below, so the marker must arrive at (0, 0) of
  // the copy.
  reinterpret_cast<uint16_t*>(screen.Pixels())[3 * 10 + 4] = 0x1234;
  ASSERT_EQ(g.SetTarget(&screen), GX_OK);
  gxBitmap copy(GX_PIXEL_RGB565);
  ASSERT_EQ(copy.Allocate(2, 2, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED), GX_OK);
  fwRect under(4, 3, 6, 5);
  // A bitmap is accepted as the destination in place of a stream view.
  ASSERT_EQ(g.ReadPixels(&under, &copy), FW_OK);
  EXPECT_EQ(Px(copy, 0, 0), 0x1234);
  EXPECT_EQ(Px(copy, 1, 1), 0xffff);
}

#if CORVANE_HAVE_CAIRO

struct Compare {
  double psnr;
  int worst;
};

// Our RGB565 pixels beside cairo's (stride in bytes), per 8-bit channel.
Compare Against(const uint16_t* ours, int ourStride, const uint8_t* theirs, int theirStride, int w, int h) {
  double sum = 0;
  int worst = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Our stride counts pixels and cairo's counts bytes, hence the byte arithmetic before the
      // cast on the next line.
      const uint32_t a = gx_565ToRgb(ours[y * ourStride + x]);
      const uint32_t b = gx_565ToRgb(reinterpret_cast<const uint16_t*>(theirs + y * theirStride)[x]);
      // The shifts 0, 8 and 16 pick blue, green and red, each widened to 8 bits before it is
      // compared.
      for (int s = 0; s < 24; s += 8) {
        const int d = int((a >> s) & 0xff) - int((b >> s) & 0xff);
        sum += d * d;
        worst = std::max(worst, std::abs(d));
      }
    }
  }
  const double mse = sum / (double(w) * h * 3);
  // Identical images would divide by zero, so 99 stands for a perfect match. The limit of 35 dB
  // used below allows a mean squared error of about 20.6, or roughly 4.5 levels per channel.
  return {mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), worst};
}

// The scene: a white ground, a filled red rectangle, a 4-pixel blue frame,
// a horizontal red-to-blue gradient rectangle framed by a green pen.
void DrawScene(gxGraphics& g) {
  // Needs a target already set on the context, since the white ground takes its size from it.
  g.SetFillColor(Canvas(0xff, 0xff, 0xff));
  const fwRect all(0, 0, g.Width(), g.Height());
  g.DrawRect(&all, GX_DRAW_FILL);
  g.SetFillColor(Canvas(0xff, 0, 0));
  const fwRect a(10, 10, 50, 40);
  g.DrawRect(&a, GX_DRAW_FILL);
  const gxPenRecord blue = {Canvas(0, 0, 0xff), 4};
  g.SetPen(&blue);
  const fwRect b(20, 50, 70, 90);
  g.DrawRect(&b, GX_DRAW_STROKE);
  gxLinearGradientBrush ramp;
  ramp.SetStart(80 * U, 0);
  ramp.SetEnd(150 * U, 0);
  ramp.AddStop(0, gxColor(0xffff0000u));
  ramp.AddStop(U, gxColor(0xff0000ffu));
  g.State().fillBrush.SetGradient(&ramp);
  // The gradient goes directly into the state, past SetFillColor, so the fill has to be marked
  // dirty or the rectangle would come out in the earlier red.
  g.MarkDirty(GX_DIRTY_FILL);
  const gxPenRecord green = {Canvas(0, 0xff, 0), 2};
  g.SetPen(&green);
  const fwRect c(80, 10, 150, 90);
  g.DrawRect(&c, GX_DRAW_BOTH);
}

void CairoScene(cairo_t* cr) {
  // Our scene is drawn without turning anti-aliasing on, so cairo must not soften its edges
  // either.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 1, 0, 0);
  // Cairo takes a width and height where fwRect takes the far edges: (10, 10, 50, 40) becomes 10,
  // 10, 40, 30. A change to one scene must be converted for the other.
  cairo_rectangle(cr, 10, 10, 40, 30);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_set_line_width(cr, 4);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_rectangle(cr, 20, 50, 50, 40);
  cairo_stroke(cr);
  cairo_pattern_t* ramp = cairo_pattern_create_linear(80, 0, 150, 0);
  cairo_pattern_add_color_stop_rgb(ramp, 0, 1, 0, 0);
  cairo_pattern_add_color_stop_rgb(ramp, 1, 0, 0, 1);
  cairo_rectangle(cr, 80, 10, 70, 80);
  cairo_set_source(cr, ramp);
  cairo_fill(cr);
  // Drops only our own reference; the cairo context keeps the pattern for as long as it is its
  // source.
  cairo_pattern_destroy(ramp);
  cairo_set_source_rgb(cr, 0, 1, 0);
  cairo_set_line_width(cr, 2);
  // cairo_fill has used up the path, so the rectangle is added again for the stroke.
  cairo_rectangle(cr, 80, 10, 70, 80);
  cairo_stroke(cr);
}

TEST_F(GContext, PixelsBesideCairoOnRgb565) {
  constexpr int W = 160, H = 100;
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, W, H, false);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  DrawScene(g);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, W, H);
  cairo_t* cr = cairo_create(s);
  CairoScene(cr);
  // Cairo has to finish pending drawing before its pixel memory is read directly.
  cairo_surface_flush(s);
  const Compare c = Against(reinterpret_cast<const uint16_t*>(target.Pixels()), W, cairo_image_surface_get_data(s),
                            cairo_image_surface_get_stride(s), W, H);
  std::printf("[cairo 565] PSNR %.1f dB, worst %d\n", c.psnr, c.worst);
  EXPECT_GE(c.psnr, 35.0);
  EXPECT_LE(c.worst, 24) << "within three 565 steps of red or blue";
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

TEST_F(GContext, ScreenSurfacePresentedToTheHostWindow) {
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  ASSERT_NE(service, nullptr);
  // The cast is unchecked, so slot 0 of the service must hold the screen surface.
  auto* screen = static_cast<gxSurface*>(service->GetDecoder(0));
  ASSERT_NE(screen, nullptr);
  const int W = screen->Width(), H = screen->Height();
  // The scene's green frame reaches to 150 + 1 across, so a narrower screen would cut it off.
  ASSERT_GT(W, 150);
  ASSERT_GT(H, 100);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(screen), GX_OK);
  DrawScene(g);
  screen->Present(nullptr);
  // The host is pumped between Present and Snapshot so that the window can take up the new picture
  // before it is read.
  E().host().Pump(100);

  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, W, H);
  cairo_t* cr = cairo_create(s);
  CairoScene(cr);
  cairo_surface_flush(s);
  // The window's pixels back to 565 (the window shows the 565 buffer).
  const std::vector<uint32_t> shown = E().host().Snapshot();
  ASSERT_EQ(shown.size(), size_t(E().host().width()) * size_t(E().host().height()));
  // Window rows are as wide as the host window and surface rows are W wide, so the copy below
  // steps through the two with different widths.
  std::vector<uint16_t> window(size_t(W) * H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) window[size_t(y) * W + x] = gx_ColorTo565(shown[size_t(y) * E().host().width() + x]);
  // Just the area of the scene is compared. On a larger screen the plain white rest would match
  // and lift the PSNR, hiding errors in the drawing.
  const int w = std::min(W, 160), h = std::min(H, 100);
  const Compare c = Against(window.data(), W, cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), w, h);
  std::printf("[cairo 565, screen] PSNR %.1f dB, worst %d\n", c.psnr, c.worst);
  EXPECT_GE(c.psnr, 35.0);
  EXPECT_LE(c.worst, 24);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

#endif  // CORVANE_HAVE_CAIRO

}  // namespace
