// The viewport's zoom on a real controller and a served page: drag and
// percent steps of the zoom gesture (their source rectangles, the limits,
// the magnified screen), the commit at its end, the animation's frame
// counts through smart zoom, and fit-to-width played inside one call.
#include <chrono>
#include <cmath>

#include "tests/ui/app/view/viewport/viewport_fixture.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"

namespace viewporttest {
namespace {

class ViewportZoom : public ViewportTest {
 protected:
  void Ready(int32_t layout = 0, const char* path = "/lines") {
    ASSERT_TRUE(Load(path));
    if (layout) SetLayoutWidth(layout);
    viewport_->UpdateSurfaceSize();
    before_ = Repainted();
    viewport_->RefreshSurface(0);
    viewport_->SyncWithCore();
  }
  int32_t Zoom() {
    int32_t zoom = 0;
    view_->GetZoomPercent(&zoom);
    return zoom;
  }
  // Plays the animation the way the browser view does; the frames drawn.
  int Play() {
    int frames = 0;
    while (viewport_->StepZoomAnimation()) ++frames;
    viewport_->FinishZoomAnimation();
    return frames;
  }
  std::vector<uint32_t> before_;
};

TEST_F(ViewportZoom, ADragOfEightyPixelsZoomsInByAFraction) {
  Ready();
  ASSERT_EQ(Zoom(), 100);
  ASSERT_EQ(viewport_->BeginZoomAt(240, 400), 1);
  int32_t percent = 0;
  EXPECT_NE(viewport_->PanTo(1.0f, 80, &percent), 0);
  // step 80 / 133, the width shrinks by 2 x 480 x step / 800.
  const double step = 80.0 / 133.0;
  EXPECT_NEAR(viewport_->SourceWidth(), 480.0 - 2 * 480.0 * step / 800.0, 1e-3);
  EXPECT_NEAR(viewport_->SourceHeight(), 800.0 - 2 * step, 1e-3);
  EXPECT_NEAR(viewport_->CurrentZoom(), 100.0 * 480.0 / (480.0 - 2 * 480.0 * step / 800.0), 1e-3);
  EXPECT_NEAR(viewport_->CurrentZoom(), 100.15, 0.01);
  EXPECT_EQ(percent, 100);
  // The centre stays in place: x moves by half of the width's change.
  EXPECT_NEAR(viewport_->SourceX(), 480.0 * step / 800.0, 1e-3);
  EXPECT_EQ(viewport_->EndPan(), 1);
  EXPECT_EQ(Zoom(), 100);
  EXPECT_EQ(viewport_->HeldImage(), nullptr);
}

TEST_F(ViewportZoom, APercentStepHalvesTheSourceAroundItsCentreAndMagnifiesTheScreen) {
  Ready();
  ASSERT_EQ(viewport_->BeginZoomAt(240, 400), 1);
  int32_t percent = 200;
  EXPECT_NE(viewport_->PanTo(1.0f, 0, &percent), 0);
  EXPECT_EQ(percent, 200);
  EXPECT_FLOAT_EQ(viewport_->SourceX(), 120.0f);
  EXPECT_FLOAT_EQ(viewport_->SourceY(), 200.0f);
  EXPECT_FLOAT_EQ(viewport_->SourceWidth(), 240.0f);
  EXPECT_FLOAT_EQ(viewport_->SourceHeight(), 400.0f);
  // Where the page's pixels are uniform over a 3 x 3 patch, the screen at
  // twice the distance from the source's corner shows the same colour.
  const std::vector<uint32_t> now = Screen();
  int checked = 0, wrong = 0;
  for (int y = 2; y < kHeight - 2; y += 3) {
    for (int x = 2; x < kWidth - 2; x += 3) {
      const int px = 120 + x / 2, py = 200 + y / 2;
      const uint32_t c = before_[size_t(py) * kWidth + size_t(px)];
      bool uniform = true;
      for (int j = -1; j <= 1 && uniform; ++j)
        for (int i = -1; i <= 1 && uniform; ++i) uniform = before_[size_t(py + j) * kWidth + size_t(px + i)] == c;
      if (!uniform) continue;
      ++checked;
      wrong += !Near(now[size_t(y) * kWidth + size_t(x)], c, 24);
    }
  }
  EXPECT_GT(checked, 10000);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(viewport_->EndPan(), 1);
  EXPECT_EQ(Zoom(), 200) << "the gesture's zoom is committed";
}

TEST_F(ViewportZoom, ZoomingOutHoldsThePageAgainstTheViewsEdges) {
  // Thirty paragraphs: taller than the view, shorter than it at 50 %.
  Ready(0, "/lines?n=30");
  ASSERT_GT(DocumentSize().height, kHeight);
  ASSERT_LT(DocumentSize().height, 2 * kHeight);
  // Counts the screen's points whose page pixel (the page halved, its
  // corner drawn at (x0, y0)) shows elsewhere.
  auto check = [this](int x0, int y0, int* checked) {
    const std::vector<uint32_t> now = Screen();
    int wrong = 0;
    *checked = 0;
    for (int y = y0 + 2; y < y0 + 300; y += 3) {
      for (int x = x0 + 2; x < x0 + kWidth / 2 - 2; x += 3) {
        const int px = 2 * (x - x0), py = 2 * (y - y0);
        const uint32_t colour = before_[size_t(py) * kWidth + size_t(px)];
        bool uniform = true;
        for (int j = -2; j <= 2 && uniform; ++j)
          for (int i = -2; i <= 2 && uniform; ++i) uniform = before_[size_t(py + j) * kWidth + size_t(px + i)] == colour;
        if (!uniform) continue;
        ++*checked;
        wrong += !Near(now[size_t(y) * kWidth + size_t(x)], colour, 24);
      }
    }
    return wrong;
  };
  struct Case {
    int32_t hold;
    float y;     // the gesture's source y after the step
    int x0, y0;  // where the page's corner is drawn
  } cases[] = {{0, -400.0f, 120, 200}, {1, 0.0f, 0, 0}};
  for (const Case& c : cases) {
    SetSetting(KEY_ANIMATIONZOOM_AUTO_VIEWPORT_MOVE, c.hold);
    ASSERT_EQ(viewport_->BeginZoomAt(240, 400), 1);
    int32_t percent = 50;
    EXPECT_NE(viewport_->PanTo(1.0f, 0, &percent), 0);
    // The zoom keeps the centre: the source's corner lies left of and above
    // the page. Held, the page (as wide as the view at 50 %, shorter than
    // it) starts at the view's edges, and its short axis restarts the
    // gesture's source at the page's top.
    EXPECT_FLOAT_EQ(viewport_->SourceX(), -240.0f) << c.hold;
    EXPECT_FLOAT_EQ(viewport_->SourceY(), c.y) << c.hold;
    EXPECT_FLOAT_EQ(viewport_->SourceWidth(), 960.0f);
    int checked = 0;
    EXPECT_EQ(check(c.x0, c.y0, &checked), 0) << c.hold;
    EXPECT_GT(checked, 1000);
    viewport_->EndPan();
    EXPECT_EQ(CoreScroll().x, 0);
    EXPECT_EQ(CoreScroll().y, 0);
    view_->SetZoomPercent(100);
    viewport_->SyncWithCore();
  }
}

TEST_F(ViewportZoom, ZoomingOutAtThePagesEndHoldsItsEndAgainstTheViewsBottom) {
  ASSERT_TRUE(Load("/lines"));
  viewport_->UpdateSurfaceSize();
  const int32_t H = DocumentSize().height;
  ASSERT_GT(H * 8 / 10, kHeight) << "the page fills the view at 80 %";
  CoreScrollTo(0, H - kHeight);
  before_ = Repainted();
  viewport_->RefreshSurface(0);
  viewport_->SyncWithCore();
  SetSetting(KEY_ANIMATIONZOOM_AUTO_VIEWPORT_MOVE, 1);
  ASSERT_EQ(viewport_->BeginZoomAt(240, 400), 1);
  int32_t percent = 80;
  ASSERT_NE(viewport_->PanTo(1.0f, 0, &percent), 0);
  // The source (1000 high around the view's centre) passes the page's end
  // by 100 pixels: the page's end is drawn at the view's bottom and its
  // left edge at the view's left, at 80 %.
  const std::vector<uint32_t> now = Screen();
  int checked = 0, wrong = 0;
  for (int y = 3; y < kHeight - 3; y += 3) {
    const int py = int(std::floor(H - (kHeight - y) / 0.8)) - (H - kHeight);  // row of the earlier screen
    if (py < 3 || py >= kHeight - 3) continue;
    for (int x = 3; x < kWidth - 3; x += 3) {
      const int px = int(std::floor(x / 0.8));
      if (px >= kWidth - 3) continue;
      const uint32_t colour = before_[size_t(py) * kWidth + size_t(px)];
      bool uniform = true;
      for (int j = -3; j <= 3 && uniform; ++j)
        for (int i = -3; i <= 3 && uniform; ++i) uniform = before_[size_t(py + j) * kWidth + size_t(px + i)] == colour;
      if (!uniform) continue;
      ++checked;
      wrong += !Near(now[size_t(y) * kWidth + size_t(x)], colour, 24);
    }
  }
  EXPECT_GT(checked, 2000);
  EXPECT_EQ(wrong, 0);
  viewport_->EndPan();
  // (The commit truncates; the page's height at 80 % is rounded up.)
  EXPECT_NEAR(CoreScroll().y, DocumentSize().height - kHeight, 1) << "the commit shows the page's end";
}

TEST_F(ViewportZoom, DragStepsAtTheLimitsDrawNothing) {
  Ready();
  SetSetting(KEY_ZOOM_IN_MAX_RATE, 100);
  SetSetting(KEY_ZOOM_OUT_MIN_RATE, 100);
  ASSERT_EQ(viewport_->BeginZoomAt(240, 400), 1);
  int32_t percent = 0;
  EXPECT_EQ(viewport_->PanTo(1.0f, 80, &percent), 0) << "at the maximum, zooming in";
  percent = 0;
  EXPECT_EQ(viewport_->PanTo(1.0f, -80, &percent), 0) << "at the minimum, zooming out";
  EXPECT_FLOAT_EQ(viewport_->SourceWidth(), 480.0f);
  viewport_->EndPan();
  SetSetting(KEY_ZOOM_IN_MAX_RATE, 400);
  SetSetting(KEY_ZOOM_OUT_MIN_RATE, 25);
}

TEST_F(ViewportZoom, SmartZoomAnimationFrames) {
  Ready();
  SetSetting(KEY_SMARTZOOM_TYPE, 1);
  struct Case {
    int32_t fixedRate;
    int32_t frames;
  } cases[] = {{400, 8}, {130, 4}, {104, 0}};
  for (const Case& c : cases) {
    SetSetting(KEY_ZOOM_IN_FIX_RATE, c.fixedRate);
    view_->SetZoomPercent(100);
    viewport_->SyncWithCore();
    ASSERT_EQ(viewport_->SmartZoom(), 1);
    EXPECT_EQ(viewport_->TargetZoom(), c.fixedRate);
    EXPECT_EQ(viewport_->FramesLeft(), c.frames) << c.fixedRate;
    EXPECT_EQ(Play(), c.frames) << c.fixedRate;
    EXPECT_EQ(Zoom(), c.fixedRate) << "the target is committed";
    EXPECT_EQ(viewport_->HeldImage(), nullptr);
  }
  SetSetting(KEY_ZOOM_IN_FIX_RATE, 100);
  SetSetting(KEY_SMARTZOOM_TYPE, 2);
}

TEST_F(ViewportZoom, SmartZoomAtTheFitWidthZoomGoesToOneAndAHalfTimes) {
  Ready(kWidth);
  ASSERT_EQ(view_->GetFitWidthPercent(), 100);
  // Type 1 at a fixed rate equal to the fit-width zoom.
  SetSetting(KEY_SMARTZOOM_TYPE, 1);
  ASSERT_EQ(viewport_->SmartZoom(), 1);
  EXPECT_EQ(viewport_->TargetZoom(), 150);
  Play();
  EXPECT_EQ(Zoom(), 150);
  // Type 2 without a block under the finger: 1.5 times the fixed rate. (A
  // committed zoom has the controller push its own layout width again.)
  SetSetting(KEY_SMARTZOOM_TYPE, 2);
  view_->SetZoomPercent(100);
  SetLayoutWidth(kWidth);
  viewport_->SetPressPoint(100, 100);
  viewport_->SetCurrentPoint(100, 100);
  ASSERT_EQ(viewport_->SmartZoom(), 1);
  EXPECT_EQ(viewport_->TargetZoom(), 150);
  // The tap's page point lands half a view from the target's corner.
  EXPECT_EQ(viewport_->TargetScrollX(), 0);
  EXPECT_EQ(viewport_->TargetScrollY(), 0);
  Play();
  // Zoomed in: the next smart zoom goes back to the fit-width zoom.
  ASSERT_EQ(Zoom(), 150);
  SetLayoutWidth(kWidth);
  ASSERT_EQ(view_->GetFitWidthPercent(), 100);
  ASSERT_EQ(viewport_->SmartZoom(), 1);
  EXPECT_EQ(viewport_->TargetZoom(), 100);
  Play();
  EXPECT_EQ(Zoom(), 100);
}

TEST_F(ViewportZoom, SmartZoomFitsTheBlockUnderTheFinger) {
  // Blocks count in viewport mode 2.
  auto blockMode = [this] {
    IEngineSettings* settings = nullptr;
    ASSERT_EQ(Core()->GetSettings(&settings), FW_OK);
    settings->SetInt(CORE_SETTING_LAYOUT_MODE, 8, 1);
    settings->Release();
    ASSERT_EQ(view_->GetViewportMode(), 2);
  };
  // A paragraph about 300 pixels wide: 480 / 300 x 0.95 is 1.52, raised to
  // 2.5, so 250 %.
  ASSERT_TRUE(Load("/long"));
  SetLayoutWidth(316);
  blockMode();
  int32_t l = 0, t = 0, r = 0, b = 0;
  ASSERT_EQ(view_->GetBlockRectAt(20, kTextY, &l, &t, &r, &b), 1);
  ASSERT_GT(r - l, 200);
  ASSERT_LE(r - l, 308);
  viewport_->SetPressPoint(20, kTextY);
  viewport_->SetCurrentPoint(20, kTextY);
  ASSERT_EQ(viewport_->SmartZoom(), 1);
  EXPECT_EQ(viewport_->TargetZoom(), 250);
  Play();

  // A short word's block zooms to the smart-zoom maximum (400 %); with
  // KEY_SMARTZOOM_POS 1 its left edge meets the view's, with 0 it is
  // centred (here held at the page's corner).
  SetSetting(KEY_ZOOM_IN_FIX_RATE, 150);
  for (int32_t position : {1, 0}) {
    ASSERT_TRUE(Load("/para"));
    view_->SetZoomPercent(100);
    blockMode();
    ASSERT_EQ(view_->GetBlockRectAt(kTextX, kTextY, &l, &t, &r, &b), 1);
    SetSetting(KEY_SMARTZOOM_POS, position);
    viewport_->SetPressPoint(kTextX, kTextY);
    viewport_->SetCurrentPoint(kTextX, kTextY);
    ASSERT_EQ(viewport_->SmartZoom(), 1);
    EXPECT_EQ(viewport_->TargetZoom(), 400);
    const int32_t margin = (kWidth - (r - l) * 4) / 2;
    ASSERT_GT(margin, 0);
    EXPECT_EQ(viewport_->TargetScrollX(), position == 1 ? l * 4 : std::max(l * 4 - margin, 0)) << position;
    Play();
  }
  // Scrolled down the page, the block is the one under the finger: its
  // top meets the view's top at the new zoom.
  ASSERT_TRUE(Load("/lines"));
  view_->SetZoomPercent(100);
  blockMode();
  SetSetting(KEY_SMARTZOOM_POS, 1);
  CoreScrollTo(0, 300);
  ASSERT_EQ(view_->GetBlockRectAt(12, 312, &l, &t, &r, &b), 1);
  ASSERT_GT(t, 290);
  viewport_->SetPressPoint(12, 12);
  viewport_->SetCurrentPoint(12, 12);
  ASSERT_EQ(viewport_->SmartZoom(), 1);
  EXPECT_EQ(viewport_->TargetZoom(), 400);
  EXPECT_EQ(viewport_->TargetScrollX(), l * 4);
  EXPECT_EQ(viewport_->TargetScrollY(), t * 4);
  Play();
  SetSetting(KEY_ZOOM_IN_FIX_RATE, 100);
  SetSetting(KEY_SMARTZOOM_POS, 0);
}

TEST_F(ViewportZoom, APinchOnANarrowBlockKeepsTheBlockInView) {
  // Three one-word paragraphs on a page 1000 wide; the gesture starts on
  // the first and zooms to 200 % around the view's centre.
  struct Case {
    int32_t mode;  // core layout mode: 8 counts blocks, 7 does not
    int32_t x;     // where the core view ends
  } cases[] = {{7, 240}, {8, 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(Load("/para"));
    view_->SetZoomPercent(100);
    IEngineSettings* settings = nullptr;
    ASSERT_EQ(Core()->GetSettings(&settings), FW_OK);
    settings->SetInt(CORE_SETTING_LAYOUT_MODE, c.mode, 1);
    settings->Release();
    CoreScrollTo(0, 0);
    viewport_->RefreshSurface(0);
    int32_t l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(view_->GetBlockRectAt(20, kTextY, &l, &t, &r, &b), 1);
    ASSERT_EQ(viewport_->BeginZoomAt(20, kTextY), 1);
    int32_t percent = 200;
    ASSERT_NE(viewport_->PanTo(1.0f, 0, &percent), 0);
    ASSERT_EQ(viewport_->EndPan(), 1);
    EXPECT_EQ(Zoom(), 200);
    EXPECT_EQ(CoreScroll().x, c.x) << c.mode;
    if (c.mode == 8) {
      // The word is on screen: its page rectangle at 200 % lies in the view.
      ASSERT_EQ(view_->GetBlockRectAt(2 * 20, 2 * kTextY, &l, &t, &r, &b), 1);
      EXPECT_GE(l - CoreScroll().x, 0);
      EXPECT_LE(r - CoreScroll().x, kWidth);
    }
  }
}

TEST_F(ViewportZoom, FitToWidthPlaysItsFramesInsideTheCall) {
  Ready();
  const int32_t fit = view_->GetFitWidthPercent();
  ASSERT_EQ(fit, 48) << "a page 1000 wide in a view 480 wide";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(viewport_->ZoomToFitWidth(35, 8, 4), 1);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 4 * 36) << "at least four frames 36 ms apart";
  EXPECT_EQ(Zoom(), 48);
  EXPECT_EQ(DocumentSize().width, 480);
  EXPECT_EQ(viewport_->HeldImage(), nullptr);
  EXPECT_EQ(viewport_->InGesture(), 0);
  EXPECT_EQ(viewport_->ZoomToFitWidth(35, 8, 4), 0) << "already at the fit-width zoom";
}

}  // namespace
}  // namespace viewporttest
