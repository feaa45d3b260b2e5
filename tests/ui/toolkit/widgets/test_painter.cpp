// The painter over real windows and fonts: the text placement rule (a table,
// then in screen pixels with DejaVu Sans from a laid-out device root, drawn
// by the painter beside the canvas drawing at the expected place), pen and
// brush put back after every call, and resource images through a resource
// manager of the test that hands out real decoded PNG images (made by the
// test), with their opacity and back to 255.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "framework/port/fwFile.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/images/gxImage.h"
#include "graphics/service/gxBitmap.h"
#include "platform/win32/win32_file.h"
#include "tests/ui/toolkit/widgets/app_fixture.h"
#include "tests/ui/toolkit/widgets/dejavu_root.h"
#include "tests/ui/toolkit/widgets/test_resources.h"
#include "tests/middleware/windows/text_canvas_fixture.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace tktest {
namespace {

// ------------------------------------------------------------ placement rule

TEST(PainterPlacement, AlignmentsAndTheRightEdgeQuirk) {
  struct Case {
    fwRect rect;
    int32_t w, h, horizontal, vertical;
    fwPoint at;
  };
  const Case cases[] = {
      {{10, 0, 110, 20}, 50, 16, UIALIGN_CENTER, UIALIGN_TOP, {35, 0}},
      {{10, 0, 110, 20}, 120, 16, UIALIGN_CENTER, UIALIGN_TOP, {10, 0}},
      {{10, 0, 110, 20}, 100, 16, UIALIGN_CENTER, UIALIGN_TOP, {10, 0}},
      {{10, 0, 110, 20}, 51, 16, UIALIGN_CENTER, UIALIGN_TOP, {34, 0}},  // integer halves
      // Right: compared with the right edge, so a text wider than the
      // rectangle still ends at its right edge and runs out on the left.
      {{20, 0, 90, 20}, 80, 16, UIALIGN_RIGHT, UIALIGN_TOP, {10, 0}},
      {{20, 0, 90, 20}, 30, 16, UIALIGN_RIGHT, UIALIGN_TOP, {60, 0}},
      {{20, 0, 90, 20}, 95, 16, UIALIGN_RIGHT, UIALIGN_TOP, {20, 0}},
      {{20, 0, 90, 20}, 30, 16, UIALIGN_LEFT, UIALIGN_TOP, {20, 0}},
      {{20, 0, 90, 20}, 30, 16, 7, UIALIGN_TOP, {20, 0}},  // unknown: left
      {{0, 100, 50, 140}, 10, 16, UIALIGN_LEFT, UIALIGN_MIDDLE, {0, 112}},
      {{0, 100, 50, 110}, 10, 16, UIALIGN_LEFT, UIALIGN_MIDDLE, {0, 100}},
      {{0, 100, 50, 140}, 10, 16, UIALIGN_LEFT, UIALIGN_BOTTOM, {0, 124}},
      {{0, 100, 50, 110}, 10, 16, UIALIGN_LEFT, UIALIGN_BOTTOM, {0, 94}},  // the bottom-edge quirk
      {{0, 5, 50, 10}, 10, 16, UIALIGN_LEFT, UIALIGN_BOTTOM, {0, 5}},
  };
  for (const Case& c : cases) {
    const fwPoint at = ui_PlaceText(c.rect, c.w, c.h, c.horizontal, c.vertical);
    EXPECT_EQ(at, c.at) << "w " << c.w << " h " << c.h << " align " << c.horizontal << "/" << c.vertical
                        << " in " << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                        << c.rect.bottom;
  }
}

TEST(PainterPlacement, APainterWithoutWindowDrawsNothing) {
  uiPainter painter(nullptr);
  EXPECT_EQ(painter.Canvas(), nullptr);
  fwSize size(7, 7);
  painter.MeasureText("abc", &size);
  EXPECT_EQ(size, fwSize(0, 0));
  const fwRect r(0, 0, 10, 10);
  painter.FillRect(&r, 0);
  painter.DrawText(&r, "abc");
  EXPECT_EQ(painter.DrawImage(5, 0, 0, 0, 0, 255), 0) << "no resource manager";
}

// ------------------------------------------------------------ fixture

// A window that paints its background, then runs the test's drawing.
class PaintWindow : public TraceWindow {
 public:
  using TraceWindow::TraceWindow;
  std::function<void(uiPainter&)> draw;
  fwResult OnPaint(const fwRect* p) override {
    fwResult r = uiWindow::OnPaint(p);
    if (draw) {
      uiPainter painter(this);
      draw(painter);
    }
    return r;
  }
};

// DejaVu Sans as the one family: the windows' default font.
class Painter : public toolkit_test::DejaVuTest<AppTest, toolkit_test::kKorean> {
 protected:
  static constexpr int kFontHeight = 16;

  void SetUp() override {
    DejaVuTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    scratch_ = root_.programFolder();
    app_.resources = &resources_;
    window_ = new PaintWindow("P");
    owned_.push_back(window_);
    const fwRect r(0, 0, 480, 400);
    ASSERT_EQ(window_->Create(nullptr, &r, UIWS_VISIBLE), 1);
    window_->SetBackgroundColor(0x00ffffff);
    ASSERT_EQ(window_->SetFont(kFontHeight, 0), MW_OK);
  }
  void TearDown() override {
    if (!root_.ready()) return;
    // The images go while the engine (and its heap) is still there.
    for (auto& [id, image] : resources_.images) image->Release();
    resources_.images.clear();
    DejaVuTest::TearDown();
  }

  // The screen pixels of a rectangle after painting with `draw`.
  std::vector<uint32_t> Paint(const std::function<void(uiPainter&)>& draw, const fwRect& area) {
    window_->draw = draw;
    Repaint(shell_->RootWindow());
    window_->draw = nullptr;
    std::vector<uint32_t> px;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) px.push_back(Px(x, y));
    return px;
  }
  uint32_t Px(int x, int y) { return E().host().Pixel(x, y) & 0xffffffu; }
  static int Ink(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px) n += p != 0xffffffu;
    return n;
  }
  // The text as the canvas draws it with the window's font at a place.
  std::function<void(uiPainter&)> Direct(const char* text, fwRect target) {
    return [text, target](uiPainter& p) {
      const mwPen black = {0, 1};
      p.Canvas()->SetPen(&black, nullptr);
      p.Canvas()->DrawText(p.Font()->Object(), text, 0, int32_t(std::strlen(text)), &target);
    };
  }

  std::string scratch_;
  TestResources resources_;
  PaintWindow* window_ = nullptr;
};

// ------------------------------------------------------------ text

TEST_F(Painter, MeasuresWithTheWindowsFontInDejaVuSans) {
  canvas_test::Advances ft;
  ASSERT_TRUE(ft.ok());
  uiPainter painter(window_);
  ASSERT_NE(painter.Canvas(), nullptr);
  EXPECT_EQ(painter.Font(), window_->Font());
  EXPECT_EQ(painter.Font()->GetHeight(), kFontHeight);
  fwSize size;
  painter.MeasureText("Corvane menu", &size);
  EXPECT_EQ(size.width, ft.Run(u"Corvane menu", kFontHeight));
  EXPECT_GT(size.height, 0);
  painter.MeasureText(nullptr, &size);
  EXPECT_EQ(size, fwSize(0, 0));
}

TEST_F(Painter, TextIsPlacedByTheAlignmentsInPixels) {
  const char* text = "Menu";
  fwSize size;
  {
    uiPainter painter(window_);
    painter.MeasureText(text, &size);
  }
  const int w = size.width;
  ASSERT_GT(w, 10);
  const fwRect area(0, 90, 480, 200);
  struct Case {
    const char* name;
    fwRect rect;
    int32_t horizontal, vertical;
    fwRect expected;  // where the canvas draws the same text
  };
  const Case cases[] = {
      // Centred and middle: x 35 (25 pixels spare on each side), y 112.
      {"centre", {10, 100, 10 + w + 50, 140}, UIALIGN_CENTER, UIALIGN_MIDDLE, {35, 112, 10 + w + 50, 140}},
      // A rectangle narrower than the text: from its left edge.
      {"too wide", {10, 100, 10 + w - 6, 140}, UIALIGN_CENTER, UIALIGN_TOP, {10, 100, 10 + w - 6, 140}},
      // Right: the text ends at the right edge even though it is wider
      // than the rectangle, and starts at x 10, left of the rectangle.
      {"right quirk", {20, 150, w + 10, 190}, UIALIGN_RIGHT, UIALIGN_BOTTOM, {10, 190 - 16, w + 10, 190}},
  };
  // A glyph's first drawing comes from the scaler, later ones from the
  // glyph cache: drawn once before, so that both sides come from the cache.
  Paint(Direct(text, fwRect(0, 0, 100, 40)), area);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> drawn = Paint(
        [&](uiPainter& p) {
          p.SetAlignment(c.horizontal, c.vertical);
          p.DrawTextAligned(&c.rect, text, 0, 1);
        },
        area);
    EXPECT_GT(Ink(drawn), 20);
    EXPECT_EQ(drawn, Paint(Direct(text, c.expected), area));
    const fwRect off(c.expected.left + 3, c.expected.top, c.expected.right, c.expected.bottom);
    EXPECT_NE(drawn, Paint(Direct(text, off), area)) << "three pixels off is seen";
  }
}

TEST_F(Painter, PenAndBrushAreBackAfterEveryCall) {
  window_->draw = [](uiPainter& p) {
    ICanvas* canvas = p.Canvas();
    ASSERT_NE(canvas, nullptr);
    auto pen = [canvas]() {
      const mwPen probe = {0x123456, 9};
      mwPen old = {0xdead, 0};
      canvas->SetPen(&probe, &old);
      canvas->SetPen(&old, nullptr);
      return old;
    };
    auto brush = [canvas]() {
      const mwColor probe = 0x654321;
      mwColor old = 0xdead;
      canvas->SetBrushColor(&probe, &old);
      canvas->SetBrushColor(&old, nullptr);
      return old;
    };
    EXPECT_EQ(pen().colour, 0u) << "pen {0, 1} at the start";
    EXPECT_EQ(pen().width, 1);
    EXPECT_EQ(brush(), 0xffffffu) << "brush white at the start";
    const fwPoint a(1, 1), b(50, 50);
    const fwRect r(5, 5, 60, 60);
    p.DrawLine(&a, &b, 0x0000ff, 3);
    p.DrawRect(&r, 0x00ff00, 2);
    p.FillRect(&r, 0xff0000);
    p.DrawTextAt(&a, "x", 0x00ff00);
    p.DrawTextAligned(&r, "y", 0x0000ff, 4);
    EXPECT_EQ(pen().colour, 0u);
    EXPECT_EQ(pen().width, 1);
    EXPECT_EQ(brush(), 0xffffffu);
    // DrawText uses the current pen.
    const mwPen red = {0x0000ff, 1};
    canvas->SetPen(&red, nullptr);
    p.DrawText(&r, "z");
    EXPECT_EQ(pen().colour, 0x0000ffu);
  };
  Repaint(shell_->RootWindow());
  window_->draw = nullptr;
}

TEST_F(Painter, LinesRectanglesAndFillsReachTheScreen) {
  const fwRect area(0, 0, 100, 100);
  const std::vector<uint32_t> px = Paint(
      [](uiPainter& p) {
        const fwRect fill(10, 10, 30, 30);
        p.FillRect(&fill, 0x0000ff);  // red
        const fwRect outline(40, 40, 80, 80);
        p.DrawRect(&outline, 0xff0000, 1);  // blue
        const fwPoint a(0, 90), b(99, 90);
        p.DrawLine(&a, &b, 0x00ff00, 1);  // green
      },
      area);
  auto at = [&](int x, int y) { return px[size_t(y) * 100 + size_t(x)]; };
  EXPECT_EQ(at(20, 20), 0xff0000u);
  EXPECT_EQ(at(35, 20), 0xffffffu);
  EXPECT_EQ(at(40, 60), 0x0000ffu);
  EXPECT_EQ(at(60, 60), 0xffffffu) << "an outline only";
  EXPECT_EQ(at(50, 90), 0x00ff00u);
}

// ------------------------------------------------------------ resource images

TEST_F(Painter, ResourceImagesInTheirOwnSizeOrTheOneAsked) {
  ASSERT_TRUE(resources_.Add(7, 8, 6, 0xff0000, scratch_));
  const fwRect area(0, 0, 120, 120);
  int result = -1;
  std::vector<uint32_t> px = Paint([&](uiPainter& p) { result = p.DrawImage(7, 10, 20, 0, 0, 255); }, area);
  EXPECT_EQ(result, 1);
  auto at = [&](int x, int y) { return px[size_t(y) * 120 + size_t(x)]; };
  EXPECT_EQ(at(10, 20), 0xff0000u);
  EXPECT_EQ(at(17, 25), 0xff0000u);
  EXPECT_EQ(at(18, 25), 0xffffffu) << "8 x 6, its own size";
  EXPECT_EQ(at(17, 26), 0xffffffu);

  px = Paint([&](uiPainter& p) { result = p.DrawImage(7, 10, 20, 16, 12, 255); }, area);
  EXPECT_EQ(at(25, 31), 0xff0000u) << "repeated over 16 x 12";
  EXPECT_EQ(at(26, 20), 0xffffffu);

  px = Paint([&](uiPainter& p) { result = p.DrawImage(7, 10, 20, 0, 10, 255); }, area);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(Ink(px), 0) << "0 x 10 draws nothing";

  px = Paint([&](uiPainter& p) { result = p.DrawImageStretched(7, 40, 40, 32, 24, 255); }, area);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(at(40, 40), 0xff0000u);
  EXPECT_EQ(at(71, 63), 0xff0000u) << "stretched to 32 x 24";
  EXPECT_EQ(at(72, 63), 0xffffffu);
  EXPECT_EQ(resources_.asked, (std::vector<uint32_t>{7, 7, 7, 7}));
}

TEST_F(Painter, OpacityWhileDrawingAndOpaqueAfterwards) {
  ASSERT_TRUE(resources_.Add(9, 10, 10, 0x0000ff, scratch_));  // blue
  const fwRect area(0, 0, 20, 20);
  std::vector<uint32_t> px = Paint([](uiPainter& p) { p.DrawImage(9, 0, 0, 0, 0, 0x180); }, area);
  const uint32_t half = px[5 * 20 + 5];
  EXPECT_NE(half, 0x0000ffu) << "alpha 0x80 (low 8 bits) blends with the white below";
  EXPECT_NE(half, 0xffffffu);
  EXPECT_GT(half & 0xffu, 0xc0u);
  EXPECT_LT((half >> 16) & 0xffu, 0xc0u);
  EXPECT_EQ(resources_.images[9]->Bitmap()->Opacity() & 0xff, 255) << "back to opaque";
  // Drawn directly afterwards, the image is opaque again.
  px = Paint(
      [this](uiPainter& p) {
        const fwPoint at(0, 0);
        const fwSize size(10, 10);
        p.DrawBitmap(resources_.images[9], &at, &size);
      },
      area);
  EXPECT_EQ(px[5 * 20 + 5], 0x0000ffu);
}

TEST_F(Painter, MissingImagesAndIds) {
  uiPainter painter(window_);
  EXPECT_EQ(painter.DrawImage(0, 0, 0, 0, 0, 255), 0);
  EXPECT_EQ(painter.DrawImageStretched(0, 0, 0, 5, 5, 255), 0);
  EXPECT_TRUE(resources_.asked.empty()) << "id 0 asks for nothing";
  EXPECT_EQ(painter.DrawImage(42, 0, 0, 0, 0, 255), 0);
  EXPECT_EQ(painter.DrawImageStretched(42, 0, 0, 5, 5, 255), 1) << "a missing image is not a failure here";
  EXPECT_EQ(resources_.asked, (std::vector<uint32_t>{42, 42}));
  app_.resources = nullptr;
  EXPECT_EQ(painter.DrawImageStretched(42, 0, 0, 5, 5, 255), 0) << "no resource manager";
}

}  // namespace
}  // namespace tktest
