// Text through the graphics context with real fonts: the context's text
// paint reaches the canvas's text entry on every pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphics.h"
#include "tests/graphics/fonts/font_fixture.h"

namespace {

constexpr int32_t U = 0x10000;

class GraphicsText : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = std::make_unique<fonts_test::FontEngine>(fonts_test::TwoFamilies(false, false));
    ASSERT_TRUE(engine_->ready());
    gx_InstallFontHost();
  }
  void TearDown() override { engine_.reset(); }
  static void MakeTarget(gxBitmap* b, int w, int h) {
    ASSERT_EQ(b->Allocate(w, h, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED), GX_OK);
    ASSERT_EQ(b->Fill(0xffffffffu), GX_OK);
    ASSERT_EQ(b->AllocateAlphaMask(), GX_OK);
  }
  static uint16_t Px(gxBitmap& b, int x, int y) { return reinterpret_cast<uint16_t*>(b.Pixels())[y * b.Width() + x]; }
  static uint8_t Mask(gxBitmap& b, int x, int y) { return b.AlphaMask()[y * b.Width() + x]; }
  std::unique_ptr<fonts_test::FontEngine> engine_;
};

// Text goes through the canvas's text entry with the pen's colour, every
// pass anti-aliased for the call: ink on the colour canvas and in the mask,
// as wide as the context measures it.
TEST_F(GraphicsText, DrawTextInksTheColourCanvasAndTheMask) {
  gxBitmap target(GX_PIXEL_RGB565);
  MakeTarget(&target, 40, 20);
  gxGraphics g;
  ASSERT_EQ(g.SetTarget(&target), GX_OK);
  const gxPenRecord pen = {0x00000000u, 1};
  g.SetPen(&pen);
  gxTextDescriptor d;
  d.size = 14;
  const gxPoint at = {2 * U, 15 * U};
  EXPECT_EQ(g.DrawText(nullptr, nullptr, false, "Hi", 2, &at), GX_FAIL);
  EXPECT_EQ(g.DrawText(nullptr, &d, false, "Hi", 2, nullptr), GX_FAIL);
  gxTypeface* face = gx_CreateTypeface("DejaVuSans", 0);
  ASSERT_NE(face, nullptr);
  ASSERT_EQ(g.DrawText(face, &d, false, "Hi", 2, &at), GX_OK);
  EXPECT_EQ(g.PassCount(), 2) << "the colour canvas and the mask";
  EXPECT_FALSE(g.Pass(0).paint->Flags() & GX_PAINT_ANTI_ALIAS) << "back to the state's setting";
  EXPECT_EQ(g.Pass(0).paint->textSize, 14 * U);
  EXPECT_EQ(g.Pass(0).paint->TextEncoding(), GX_TEXT_UTF8);
  int left = 40, right = -1, dark = 0;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 40; ++x) {
      if (Px(target, x, y) == 0) ++dark;
      if (Px(target, x, y) != 0xffff) {
        left = std::min(left, x);
        right = std::max(right, x);
        EXPECT_GT(Mask(target, x, y), 0) << "the mask pass inks what the colour pass inks: " << x << "," << y;
      }
    }
  EXPECT_GT(dark, 10) << "solid stems of H and i";
  EXPECT_GE(left, 2);
  fwSize size(0, 0);
  ASSERT_EQ(g.MeasureText(face, &d, false, "Hi", 2, &size), GX_OK);
  EXPECT_GT(size.width, 8);
  EXPECT_LE(right - left + 1, size.width + 1) << "ink stays within the measured advance";
  face->Unref();
}

}  // namespace
