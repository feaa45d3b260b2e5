// The transition engine on the browser application: the easing curves
// against their closed forms, items refused and queued, and runs on the
// overlay whose frames are read from the host's screen one by one.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/fwObject.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwEventManager.h"
#include "tests/ui/app/frame/transitions/transitions_fixture.h"
#include "ui/toolkit/uiEffectOverlay.h"

namespace trtest {
namespace {

// ------------------------------------------------------------ easing

// The square roots go through the system, so the library is up.
class Easing : public TransitionTest {};

TEST_F(Easing, HalfwayOfThreeHundred) {
  EXPECT_EQ(ui_EaseProgress(300, 150, UIEASE_LINEAR), 50);
  EXPECT_EQ(ui_EaseProgress(300, 150, UIEASE_IN), 3);
  EXPECT_EQ(ui_EaseProgress(300, 150, UIEASE_OUT), 84);
}

TEST_F(Easing, ZeroElapsedAndEndForEveryKind) {
  for (uint32_t kind : {UIEASE_LINEAR, UIEASE_IN, UIEASE_OUT, 7u}) {
    EXPECT_EQ(ui_EaseProgress(300, 0, kind), 0) << kind;
    EXPECT_EQ(ui_EaseProgress(0, 0, kind), 0) << "no division by a zero duration";
  }
  for (uint32_t kind : {UIEASE_LINEAR, UIEASE_IN, UIEASE_OUT}) EXPECT_EQ(ui_EaseProgress(300, 300, kind), 100);
  EXPECT_EQ(ui_EaseProgress(300, 150, 7), 0) << "an unknown kind";
}

// Every elapsed time of a 300 ms item against the closed forms (the
// square roots go through the system's, so the library must be up).

TEST_F(Easing, CurvesMatchTheirClosedForms) {
  for (uint32_t e = 1; e <= 300; ++e) {
    const double r = double(e) / 300.0;
    ASSERT_EQ(ui_EaseProgress(300, e, UIEASE_LINEAR), int32_t(e * 100 / 300)) << e;
    ASSERT_EQ(ui_EaseProgress(300, e, UIEASE_IN), int32_t(std::pow(r, 5) * 100.0)) << e;
    ASSERT_EQ(ui_EaseProgress(300, e, UIEASE_OUT), int32_t(std::sqrt(std::sqrt(r)) * 100.0)) << e;
  }
}

// ------------------------------------------------------------ queueing

class Engine : public TransitionTest {
 protected:
  // A captured picture of a window of one colour (one reference).
  IBase* Picture(uint32_t colour, const fwRect& rect = fwRect(0, 0, 100, 60)) {
    uiWindow* w = Window(rect, colour, false);
    IBase* image = nullptr;
    EXPECT_EQ(w->CaptureImage(&image), 1);
    return image;
  }
  static uiEffectParams Slide(const fwRect& from, const fwRect& to, uint32_t ms = 300) {
    uiEffectParams p = {};
    p.kind = UIEFFECT_SLIDE;
    p.totalTime = p.duration = ms;
    p.rect = to;
    p.startOpacity = p.endOpacity = 255;
    p.startRect = from;
    p.endRect = to;
    return p;
  }
  static int32_t Count(IBase* image) {
    image->AddRef();
    return int32_t(image->Release());
  }
};

TEST_F(Engine, TheApplicationMakesOneEngineWithoutAnOverlay) {
  EXPECT_EQ(uiAppContext::TransitionEngine(), te_);
  EXPECT_EQ(te_->Overlay(), nullptr);
  EXPECT_EQ(te_->EffectCount(), 0u);
  EXPECT_EQ(te_->RunLength(), 0u);
  EXPECT_EQ(te_->Run(), 0) << "nothing queued";
  EXPECT_EQ(te_->Overlay(), nullptr) << "nothing was shown";
  EXPECT_EQ(te_->ResizeOverlay(), 1);
}

TEST_F(Engine, RefusedItemsReleaseTheImageAndQueueNothing) {
  IBase* image = Picture(kRed);
  auto* img = static_cast<IImage*>(image);
  img->AddRef();  // the test's own, to watch the count
  uiEffectParams p = Slide(fwRect(0, 0, 100, 60), fwRect(10, 10, 110, 70));
  for (uint32_t kind : {0u, 3u, 99u}) {
    p.kind = kind;
    image->AddRef();
    EXPECT_EQ(te_->AddEffect(image, &p), 0) << kind;
  }
  image->AddRef();
  EXPECT_EQ(te_->AddEffect(image, nullptr), 0);
  EXPECT_EQ(te_->AddEffect(nullptr, &p), 0);
  EXPECT_EQ(te_->EffectCount(), 0u);
  EXPECT_EQ(te_->RunLength(), 0u);
  // Every refusal released the reference handed in: two are left.
  image->Release();
  EXPECT_EQ(img->Release(), FW_OK);
}

TEST_F(Engine, QueuedItemsHoldTheirOwnReferenceAndTheLongestTimeCounts) {
  IBase* image = Picture(kRed);
  image->AddRef();  // the test's
  uiEffectParams a = Slide(fwRect(0, 0, 100, 60), fwRect(10, 10, 110, 70), 300);
  uiEffectParams b = a;
  b.kind = UIEFFECT_FADE;
  b.totalTime = 500;
  b.duration = 200;
  image->AddRef();
  EXPECT_EQ(te_->AddEffect(image, &a), 1);
  image->AddRef();
  EXPECT_EQ(te_->AddEffect(image, &b), 1);
  EXPECT_EQ(te_->EffectCount(), 2u);
  EXPECT_EQ(te_->RunLength(), 500u);
  EXPECT_EQ(te_->EffectAt(0)->Image(), image);
  EXPECT_NE(dynamic_cast<uiSlideEffect*>(te_->EffectAt(0)), nullptr);
  EXPECT_NE(dynamic_cast<uiFadeEffect*>(te_->EffectAt(1)), nullptr);
  EXPECT_EQ(te_->EffectAt(0)->CurrentRect(), a.startRect) << "a slide starts at its start rectangle";
  EXPECT_EQ(te_->EffectAt(1)->CurrentRect(), b.rect) << "a fade stands in its rectangle";
  EXPECT_EQ(te_->EffectAt(1)->Opacity(), 255);
  image->Release();  // the capture's
  // The engine's items still hold it; a run lets them go.
  DrivenClock::step = 50;
  EXPECT_EQ(te_->Run(), 1);
  EXPECT_EQ(te_->EffectCount(), 0u);
  image->Release();  // the test's: the last one
}

// An item's update: the slide's dirty rectangle is what it leaves and
// takes, on the display only; the opacity goes linearly; beyond 100
// nothing changes.
TEST_F(Engine, SlideUpdatesClipToTheDisplay) {
  IBase* image = Picture(kRed);
  uiEffectParams p = Slide(fwRect(480, 100, 960, 400), fwRect(0, 100, 480, 400));
  p.startOpacity = 55;
  p.endOpacity = 255;
  uiSlideEffect item(image, p);
  image->Release();
  EXPECT_EQ(item.CurrentRect(), fwRect(480, 100, 960, 400));
  EXPECT_EQ(item.Opacity(), 55);
  ASSERT_EQ(item.Update(10), 1);
  EXPECT_EQ(item.CurrentRect(), fwRect(432, 100, 912, 400));
  EXPECT_EQ(item.DirtyRect(), fwRect(432, 100, 480, 400)) << "clipped to {0, 0, 480, 800}";
  EXPECT_EQ(item.Opacity(), 75);
  ASSERT_EQ(item.Update(50), 1);
  EXPECT_EQ(item.DirtyRect(), fwRect(240, 100, 480, 400)) << "the union with where it was";
  EXPECT_EQ(item.Opacity(), 155);
  EXPECT_EQ(item.Update(101), 0);
  EXPECT_EQ(item.CurrentRect(), fwRect(240, 100, 720, 400));
  EXPECT_EQ(item.Opacity(), 155);
  // Falling opacities truncate toward zero too.
  uiEffectParams down = Slide(fwRect(0, 0, 10, 10), fwRect(0, 0, 10, 10));
  down.startOpacity = 255;
  down.endOpacity = 0;
  IBase* other = Picture(kRed);
  uiFadeEffect fade(other, down);
  other->Release();
  ASSERT_EQ(fade.Update(33), 1);
  EXPECT_EQ(fade.Opacity(), 255 - 255 * 33 / 100);
  EXPECT_EQ(fade.DirtyRect(), down.rect);
}

TEST_F(Engine, SetBackgroundKeepsOneReferenceAndSetsTheFlag) {
  IBase* image = Picture(kBlue);
  image->AddRef();  // the test's
  te_->SetBackground(image);
  EXPECT_EQ(te_->Background(), image);
  EXPECT_EQ(te_->paintBackground, 1);
  te_->SetBackground(nullptr);
  EXPECT_EQ(te_->Background(), nullptr);
  EXPECT_EQ(image->Release(), FW_OK);  // was the last: the engine let its own go
}

// A slide out to the right over a green background: at every frame the
// image stands at its interpolated place and the place it left shows the
// background; after the run the overlay is hidden, the engine idle and the
// real windows (here the frame, the window being hidden) visible.
TEST_F(Engine, SlideFramesOnTheOverlay) {
  const fwRect r(0, 100, 480, 400);
  uiWindow* w = Window(r, kRed);
  Repaint();
  ASSERT_TRUE(Near(Px(240, 200), Rgb(kRed)));
  const uint32_t ground = Px(240, 50);  // the main frame where no window is
  IBase* image = nullptr;
  ASSERT_EQ(w->CaptureImage(&image), 1);
  uiEffectParams p = Slide(r, fwRect(480, 100, 960, 400));
  ASSERT_EQ(te_->AddEffect(image, &p), 1);
  te_->backgroundColour = kGreen;
  te_->paintBackground = 1;
  // The screen's change, hidden by the overlay until the end: the window
  // goes, a new one takes its place.
  w->Show(0, 0, 1);
  Window(fwRect(0, 100, 480, 400), kBlue);
  std::vector<fwPoint> points;
  for (int x = 5; x < 480; x += 10) points.push_back(fwPoint(x, 200));
  points.push_back(fwPoint(240, 50));  // outside every item: never painted
  Watch(30, points);
  ASSERT_EQ(te_->Run(), 1);
  ASSERT_GE(Frames().size(), 10u);
  for (const Frame& f : Frames()) {
    const int32_t percent = f.elapsed >= 300 ? 100 : f.elapsed * 100 / 300;
    const int32_t left = 480 * percent / 100;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
      const int x = points[i].x;
      const uint32_t want = x >= left ? Rgb(kRed) : Rgb(kGreen);
      EXPECT_TRUE(Near(f.px[i], want)) << "elapsed " << f.elapsed << " x " << x << " px " << std::hex << f.px[i];
    }
    EXPECT_EQ(f.px.back(), ground) << "the frame outside the items";
  }
  const Frame* half = FrameAt(150);
  ASSERT_NE(half, nullptr);
  EXPECT_TRUE(Near(half->px[23], Rgb(kGreen)));  // x 235
  EXPECT_TRUE(Near(half->px[24], Rgb(kRed)));    // x 245
  // Idle again.
  ASSERT_NE(te_->Overlay(), nullptr);
  EXPECT_EQ(te_->Overlay()->IsVisible(), 0);
  EXPECT_EQ(te_->Overlay()->Parent(), static_cast<uiWindow*>(frame_));
  EXPECT_EQ(te_->EffectCount(), 0u);
  EXPECT_EQ(te_->RunLength(), 0u);
  EXPECT_EQ(te_->StartTime(), 0u);
  EXPECT_EQ(te_->paintBackground, 0);
  EXPECT_EQ(te_->backgroundColour, 0u);
  EXPECT_EQ(te_->Run(), 0) << "a second run has nothing";
  // The engine's queue runs as the host's loop would run it next.
  engine_->Manager()->ProcessQueue();
  EXPECT_TRUE(Near(Px(240, 200), Rgb(kBlue))) << "the real windows in their final state";
}

// A fade in over a blue background blends the image with it by the
// interpolated opacity.
TEST_F(Engine, FadeBlendsByTheInterpolatedOpacity) {
  const fwRect r(40, 300, 440, 500);
  IBase* image = Picture(kRed, r);
  uiEffectParams p = {};
  p.kind = UIEFFECT_FADE;
  p.totalTime = p.duration = 300;
  p.rect = r;
  p.startOpacity = 0;
  p.endOpacity = 255;
  ASSERT_EQ(te_->AddEffect(image, &p), 1);
  te_->backgroundColour = kBlue;
  te_->paintBackground = 1;
  const uint32_t ground = Px(20, 400);
  Watch(30, {fwPoint(240, 400), fwPoint(20, 400)});
  ASSERT_EQ(te_->Run(), 1);
  ASSERT_GE(Frames().size(), 10u);
  for (const Frame& f : Frames()) {
    if (f.elapsed > 300) continue;
    const int32_t a = 255 * (f.elapsed * 100 / 300) / 100;
    const uint32_t want = (uint32_t(a) << 16) | uint32_t(255 - a);
    EXPECT_TRUE(Near(f.px[0], want, 20)) << "elapsed " << f.elapsed << " px " << std::hex << f.px[0];
    EXPECT_EQ(f.px[1], ground) << "outside the item's rectangle";
  }
}

// A delayed item is neither updated nor drawn before its delay; two items
// play together and the run lasts as long as the longer one.
TEST_F(Engine, DelayedItemWaitsAndTheLongerItemSetsTheLength) {
  const fwRect top(0, 100, 240, 200);
  const fwRect bottom(0, 500, 240, 600);
  IBase* first = Picture(kRed, top);
  IBase* second = Picture(kBlue, bottom);
  uiEffectParams a = Slide(fwRect(240, 100, 480, 200), fwRect(240, 100, 480, 200), 300);
  uiEffectParams b = Slide(fwRect(240, 500, 480, 600), fwRect(240, 500, 480, 600), 600);
  b.delay = 200;
  b.duration = 300;
  ASSERT_EQ(te_->AddEffect(first, &a), 1);
  ASSERT_EQ(te_->AddEffect(second, &b), 1);
  EXPECT_EQ(te_->RunLength(), 600u);
  const uint32_t ground = Px(300, 550);
  Watch(50, {fwPoint(300, 150), fwPoint(300, 550)});
  ASSERT_EQ(te_->Run(), 1);
  ASSERT_FALSE(Frames().empty());
  int32_t last = 0;
  for (const Frame& f : Frames()) {
    last = std::max(last, f.elapsed);
    EXPECT_TRUE(Near(f.px[0], Rgb(kRed))) << f.elapsed;
    if (f.elapsed < 200) {
      EXPECT_EQ(f.px[1], ground) << "not drawn before its delay: " << f.elapsed;
    } else {
      EXPECT_TRUE(Near(f.px[1], Rgb(kBlue))) << f.elapsed;
    }
  }
  EXPECT_EQ(last, 600) << "frames up to the longer item's end";
}

// The overlay follows a change of the client area.
TEST_F(Engine, ResizeOverlayTakesTheClientArea) {
  IBase* image = Picture(kRed);
  uiEffectParams p = Slide(fwRect(0, 0, 10, 10), fwRect(0, 0, 10, 10), 10);
  ASSERT_EQ(te_->AddEffect(image, &p), 1);
  DrivenClock::step = 20;
  ASSERT_EQ(te_->Run(), 1);
  ASSERT_NE(te_->Overlay(), nullptr);
  fwRect rect;
  te_->Overlay()->Native()->GetRect(2, &rect);
  EXPECT_EQ(rect, fwRect(0, 0, 480, 800));
  const fwRect small(0, 0, 5, 5);
  te_->Overlay()->SetRect(&small, 0);
  te_->Overlay()->Native()->GetRect(2, &rect);
  ASSERT_EQ(rect, small);
  EXPECT_EQ(te_->ResizeOverlay(), 1);
  te_->Overlay()->Native()->GetRect(2, &rect);
  EXPECT_EQ(rect, fwRect(0, 0, 480, 800));
}

// Without a main frame to lay the overlay over, a run shows nothing: the
// items and the background go at once and the engine is idle again.
TEST_F(Engine, RunWithoutAnOverlayFinishesAtOnce) {
  class NoFrame : public uiApplication {
   public:
    uiWindow* GetMainFrame() override { return nullptr; }
    uiWindowManager* GetWindowManager() override { return nullptr; }
    IResourceManager* GetResourceManager() override { return nullptr; }
    uiLayoutManager* GetLayoutManager() override { return nullptr; }
    uiTransitionEngine* GetTransitionEngine() override { return nullptr; }
  } noFrame;
  IBase* image = Picture(kRed);
  uiEffectParams p = Slide(fwRect(0, 0, 100, 60), fwRect(10, 10, 110, 70));
  ASSERT_EQ(te_->AddEffect(image, &p), 1);
  te_->SetBackground(Picture(kBlue));
  uiApplication* real = uiAppContext::Instance()->application;
  uiAppContext::Instance()->application = &noFrame;
  int reads = 0;
  DrivenClock::onRead = [&reads](uint32_t) { ++reads; };
  const int result = te_->Run();
  uiAppContext::Instance()->application = real;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reads, 0) << "no frame was played";
  EXPECT_EQ(te_->Overlay(), nullptr);
  EXPECT_EQ(te_->EffectCount(), 0u);
  EXPECT_EQ(te_->Background(), nullptr);
  EXPECT_EQ(te_->paintBackground, 0);
}

// A change of the screen reaches the overlay through the application.
TEST_F(Engine, ScreenChangeResizesTheOverlay) {
  IBase* image = Picture(kRed);
  uiEffectParams p = Slide(fwRect(0, 0, 10, 10), fwRect(0, 0, 10, 10), 10);
  ASSERT_EQ(te_->AddEffect(image, &p), 1);
  DrivenClock::step = 20;
  ASSERT_EQ(te_->Run(), 1);
  const fwRect small(0, 0, 5, 5);
  te_->Overlay()->SetRect(&small, 0);
  fwEvent event = {EV_SCREEN_CHANGED, 0, 0, 0};
  app_->EventManager()->SendEvent(nullptr, &event);
  fwRect rect;
  te_->Overlay()->Native()->GetRect(2, &rect);
  EXPECT_EQ(rect, fwRect(0, 0, 480, 800));
}

}  // namespace
}  // namespace trtest
