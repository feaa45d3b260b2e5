// The screen transitions on the browser application: the items each
// operation queues (geometry, easing, opacities) as tables, the effects flag
// and the stopping application, the calling protocol of a screen, the view
// switch with and without the main frame's command bar, and the two-phase
// zooms seen phase by phase during their runs.
#include <gtest/gtest.h>

#include "graphics/images/gxImage.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "tests/network/http/context_fakes.h"
#include "tests/ui/app/frame/transitions/transitions_fixture.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiEffectOverlay.h"
#include "tests/ui/toolkit/widgets/frame_answers.h"

namespace trtest {
namespace {

class Screens : public TransitionTest {
 protected:
  uiSlideEffect* Slide(int32_t position) { return dynamic_cast<uiSlideEffect*>(te_->EffectAt(position)); }
  // Plays what is queued with a clock that moves 50 ms a read (or as a
  // watch set it).
  void Play() {
    if (DrivenClock::step == 0) DrivenClock::step = 50;
    ui_RunTransition(1);
  }
};

const fwRect kR(40, 250, 440, 550);  // 400 x 300

struct SlideCase {
  uint32_t direction;
  fwRect beside;  // one window size away, towards the direction
};
const SlideCase kSlides[] = {
    {UIDIR_LEFT, fwRect(-360, 250, 40, 550)},  {UIDIR_RIGHT, fwRect(440, 250, 840, 550)},
    {UIDIR_UP, fwRect(40, -50, 440, 250)},     {UIDIR_DOWN, fwRect(40, 550, 440, 850)},
    {7, kR},
};
uint32_t Opposite(uint32_t d) { return d == 7 ? 7 : (d ^ 1); }

TEST_F(Screens, SlidesInAndOutByDirection) {
  uiWindow* w = Window(kR, kRed);
  for (const SlideCase& c : kSlides) {
    const uint32_t before = te_->EffectCount();
    ASSERT_EQ(ui_AddSlideTransition(w, c.direction, 0, 300), 1) << c.direction;
    ASSERT_EQ(ui_AddSlideOutTransition(w, c.direction, 0, 150), 1) << c.direction;
    uiSlideEffect* in = Slide(int32_t(before));
    uiSlideEffect* out = Slide(int32_t(before) + 1);
    ASSERT_TRUE(in && out);
    // In: from one size away against the direction, into the rectangle.
    const fwRect from = kSlides[c.direction == 7 ? 4 : Opposite(c.direction)].beside;
    EXPECT_EQ(in->StartRect(), from) << c.direction;
    EXPECT_EQ(in->EndRect(), kR) << c.direction;
    EXPECT_EQ(out->StartRect(), kR) << c.direction;
    EXPECT_EQ(out->EndRect(), c.beside) << c.direction;
    for (uiSlideEffect* item : {in, out}) {
      EXPECT_EQ(item->Easing(), UIEASE_LINEAR);
      EXPECT_EQ(item->StartOpacity(), 255);
      EXPECT_EQ(item->EndOpacity(), 255);
      EXPECT_EQ(item->Delay(), 0u);
    }
    EXPECT_EQ(in->Duration(), 300u);
    EXPECT_EQ(in->TotalTime(), 300u);
    EXPECT_EQ(out->Duration(), 150u);
  }
  EXPECT_EQ(te_->RunLength(), 300u);
}

TEST_F(Screens, WindowTransitionMovesFromThePointByTheDistance) {
  uiWindow* w = Window(kR, kRed);
  const fwPoint at(10, 20);
  const struct {
    uint32_t direction;
    fwRect end;
  } cases[] = {{UIDIR_LEFT, fwRect(-90, 20, 310, 320)},
               {UIDIR_RIGHT, fwRect(110, 20, 510, 320)},
               {UIDIR_UP, fwRect(10, -80, 410, 220)},
               {UIDIR_DOWN, fwRect(10, 120, 410, 420)},
               {9, fwRect(10, 20, 410, 320)}};
  int32_t position = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(ui_AddWindowTransition(w, c.direction, &at, 100, 0, 300, UIEASE_IN), 1);
    uiSlideEffect* item = Slide(position++);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->StartRect(), fwRect(10, 20, 410, 320)) << c.direction;
    EXPECT_EQ(item->EndRect(), c.end) << c.direction;
    EXPECT_EQ(item->Easing(), UIEASE_IN);
  }
  EXPECT_EQ(ui_AddWindowTransition(w, UIDIR_LEFT, nullptr, 100, 0, 300, UIEASE_IN), 0) << "no point";
}

TEST_F(Screens, ScaleCentresAndFades) {
  uiWindow* popup = Window(kR, kRed);
  const struct {
    int32_t from, to;
    fwRect start, end;
    uint32_t easing;
    uint8_t startOpacity, endOpacity;
  } cases[] = {
      {50, 100, fwRect(140, 325, 340, 475), kR, UIEASE_OUT, 0, 255},
      {100, 50, kR, fwRect(140, 325, 340, 475), UIEASE_IN, 255, 0},
      {80, 80, fwRect(80, 280, 400, 520), fwRect(80, 280, 400, 520), UIEASE_OUT, 0, 255},
      {33, 100, fwRect(174, 350, 306, 449), kR, UIEASE_OUT, 0, 255},
  };
  int32_t position = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(ui_AddScaleTransition(popup, c.from, c.to), 1);
    uiSlideEffect* item = Slide(position++);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->StartRect(), c.start) << c.from << "->" << c.to;
    EXPECT_EQ(item->EndRect(), c.end) << c.from << "->" << c.to;
    EXPECT_EQ(item->Easing(), c.easing);
    EXPECT_EQ(item->StartOpacity(), c.startOpacity);
    EXPECT_EQ(item->EndOpacity(), c.endOpacity);
    EXPECT_EQ(item->Duration(), 300u);
  }
  EXPECT_EQ(ui_AddScaleTransition(nullptr, 50, 100), 0);
}

TEST_F(Screens, FadeInAndOutInTheWindowsRectangle) {
  uiWindow* w = Window(kR, kRed);
  ASSERT_EQ(ui_AddFadeTransition(w, 1, 0, 300), 1);
  ASSERT_EQ(ui_AddFadeTransition(w, 0, 0, 300), 1);
  auto* in = dynamic_cast<uiFadeEffect*>(te_->EffectAt(0));
  auto* out = dynamic_cast<uiFadeEffect*>(te_->EffectAt(1));
  ASSERT_TRUE(in && out);
  EXPECT_EQ(in->CurrentRect(), kR);
  EXPECT_EQ(in->StartOpacity(), 0);
  EXPECT_EQ(in->EndOpacity(), 255);
  EXPECT_EQ(out->StartOpacity(), 255);
  EXPECT_EQ(out->EndOpacity(), 0);
  EXPECT_EQ(in->Duration(), 300u);
  EXPECT_EQ(ui_AddFadeTransition(nullptr, 1), 0);
}

// With the effects flag off nothing is captured, queued or run.
TEST_F(Screens, EffectsOffMakesEveryOperationANoOp) {
  uiWindow* a = Window(kR, kRed);
  uiWindow* b = Window(kR, kBlue);
  const fwPoint at(0, 0);
  ASSERT_EQ(ui_AddFadeTransition(a, 1), 1);  // queued while effects are on
  app_->SetEffectsFlag(0);
  EXPECT_EQ(ui_BeginTransition(), 0);
  EXPECT_EQ(ui_AddSlideTransition(a, UIDIR_LEFT, 0, 300), 0);
  EXPECT_EQ(ui_AddSlideOutTransition(a, UIDIR_LEFT, 0, 300), 0);
  EXPECT_EQ(ui_AddWindowTransition(a, UIDIR_LEFT, &at, 10, 0, 300, 0), 0);
  EXPECT_EQ(ui_AddFadeTransition(a, 1), 0);
  EXPECT_EQ(ui_AddScaleTransition(a, 50, 100), 0);
  EXPECT_EQ(ui_AddViewSwitchTransition(a, b, UIDIR_LEFT), 0);
  EXPECT_EQ(ui_PlayZoomInTransition(a), 0);
  EXPECT_EQ(ui_PlayZoomOutTransition(a), 0);
  Play();
  EXPECT_EQ(te_->EffectCount(), 1u) << "nothing queued, nothing run";
  EXPECT_EQ(te_->Background(), nullptr);
  EXPECT_EQ(te_->Overlay(), nullptr) << "nothing shown";
  app_->SetEffectsFlag(1);
  Play();
  EXPECT_EQ(te_->EffectCount(), 0u);
}

// The begin step captures the main frame as the background.
TEST_F(Screens, BeginCapturesTheMainFrame) {
  ASSERT_EQ(ui_BeginTransition(), 1);
  ASSERT_NE(te_->Background(), nullptr);
  EXPECT_EQ(te_->paintBackground, 1);
  fwSize size;
  static_cast<IImage*>(te_->Background())->GetSize(&size);
  fwRect client;
  frame_->GetClientRect(&client);
  EXPECT_EQ(size, fwSize(client.Width(), client.Height()));
}

// A screen opens from the right: begin, change the windows, queue the new
// screen, run; the last frame shows it in place over the old state's
// background, and then the real window.
TEST_F(Screens, ProtocolOfAScreenThatOpens) {
  uiWindow* old = Window(fwRect(0, 100, 480, 700), kGreen);
  Repaint();
  ASSERT_EQ(ui_BeginTransition(), 1);
  old->Show(0, 0, 1);
  uiWindow* screen = Window(fwRect(0, 100, 480, 700), kRed);
  ASSERT_EQ(ui_AddSlideTransition(screen, UIDIR_LEFT, 0, 300), 1);
  Watch(30, {fwPoint(100, 400), fwPoint(400, 400)});
  Play();
  ASSERT_FALSE(Frames().empty());
  const Frame* half = FrameAt(150);
  ASSERT_NE(half, nullptr);
  EXPECT_TRUE(Near(half->px[0], Rgb(kGreen))) << "the old state, from the background image";
  EXPECT_TRUE(Near(half->px[1], Rgb(kRed))) << "the new screen halfway in";
  EXPECT_TRUE(Near(Frames().back().px[0], Rgb(kRed)));
  EXPECT_EQ(te_->EffectCount(), 0u);
  EXPECT_EQ(te_->Background(), nullptr);
  engine_->Manager()->ProcessQueue();
  EXPECT_TRUE(Near(Px(100, 400), Rgb(kRed)));
}

// A screen whose second queueing fails does not run; its first item plays
// with the next run.
TEST_F(Screens, FailedQueueingLeavesEarlierItemsForTheNextRun) {
  uiWindow* bar = Window(fwRect(0, 700, 480, 800), kBlue);
  Plain never;  // never created: its capture fails
  const int r1 = ui_AddSlideTransition(bar, UIDIR_LEFT, 0, 300);
  const int r2 = ui_AddSlideTransition(&never, UIDIR_LEFT, 0, 300);
  EXPECT_EQ(r1, 1);
  EXPECT_EQ(r2, 0);
  EXPECT_EQ(te_->EffectCount(), 1u);
  uiWindow* later = Window(kR, kRed);
  ASSERT_EQ(ui_AddFadeTransition(later, 1), 1);
  Watch(50, {fwPoint(240, 750)});
  Play();
  ASSERT_FALSE(Frames().empty());
  EXPECT_TRUE(Near(Frames().back().px[0], Rgb(kBlue))) << "the earlier item played";
  EXPECT_EQ(te_->EffectCount(), 0u);
}

// Without a command bar in the main frame the switch stops at the bar's
// item; with one, four items move by their widths.
TEST_F(Screens, ViewSwitchWithAndWithoutTheCommandBar) {
  // The frame's own bar is taken down first (the frame still deletes it).
  auto* mainFrame = dynamic_cast<uiMainFrame*>(frame_);
  ASSERT_NE(mainFrame, nullptr);
  if (uiCommandBar* own = mainFrame->CommandBar()) own->Destroy();
  const fwRect view(0, 60, 480, 700);
  uiWindow* a = Window(view, kRed);
  uiWindow* b = Window(view, kBlue, false);
  EXPECT_EQ(ui_AddViewSwitchTransition(a, b, UIDIR_LEFT), 0);
  EXPECT_EQ(te_->EffectCount(), 1u) << "the old view's item stays queued";
  Play();

  auto* bar = new uiCommandBar();
  windows_.emplace_back(bar);
  const fwRect barRect(0, 700, 480, 800);
  ASSERT_EQ(bar->Create(frame_, &barRect), 1);
  bar->Show(1, 0, 0);
  EXPECT_EQ(ui_AddViewSwitchTransition(nullptr, b, UIDIR_LEFT), 0);
  EXPECT_EQ(ui_AddViewSwitchTransition(a, nullptr, UIDIR_LEFT), 0);
  ASSERT_EQ(te_->EffectCount(), 0u);
  ASSERT_EQ(ui_AddViewSwitchTransition(a, b, UIDIR_LEFT), 1);
  ASSERT_EQ(te_->EffectCount(), 4u);
  EXPECT_EQ(a->IsVisible(), 0) << "the old view hidden";
  EXPECT_NE(b->IsVisible(), 0) << "the new view shown";
  const fwRect expectStart[] = {view, barRect, fwRect(480, 60, 960, 700), fwRect(480, 700, 960, 800)};
  const fwRect expectEnd[] = {fwRect(-480, 60, 0, 700), fwRect(-480, 700, 0, 800), view, barRect};
  for (int32_t i = 0; i < 4; ++i) {
    ASSERT_NE(Slide(i), nullptr);
    EXPECT_EQ(Slide(i)->StartRect(), expectStart[i]) << i;
    EXPECT_EQ(Slide(i)->EndRect(), expectEnd[i]) << i;
  }
  Play();
  // And back to the right.
  ASSERT_EQ(ui_AddViewSwitchTransition(b, a, UIDIR_RIGHT), 1);
  EXPECT_EQ(Slide(0)->EndRect(), fwRect(480, 60, 960, 700));
  EXPECT_EQ(Slide(2)->StartRect(), fwRect(-480, 60, 0, 700));
  EXPECT_EQ(Slide(2)->EndRect(), view);
  EXPECT_EQ(Slide(3)->StartRect(), fwRect(-480, 700, 0, 800));
  Play();
}


TEST_F(Screens, StoppingApplicationRefusesFadesScalesAndSwitches) {
  uiWindow* a = Window(kR, kRed);
  uiWindow* b = Window(kR, kBlue);
  // The network's stop held back keeps the application in state 4.
  nwtest::SchedulerStandIn held;
  held.cancelDone = false;
  {
    nwtest::InContext<nwSchedulerControl> use(&nw_Context().schedulerControl, &held);
    app_->Stop();
  }
  ASSERT_EQ(app_->State(), UIAPP_STATE_STOPPING);
  EXPECT_EQ(ui_AddFadeTransition(a, 1), 0);
  EXPECT_EQ(ui_AddScaleTransition(a, 50, 100), 0);
  EXPECT_EQ(ui_AddViewSwitchTransition(a, b, UIDIR_LEFT), 0);
  EXPECT_EQ(te_->EffectCount(), 0u);
  EXPECT_EQ(ui_AddSlideTransition(a, UIDIR_LEFT, 0, 300), 1) << "the others check only the effects flag";
  // The network's completion ends the application.
  windows_.clear();
  ASSERT_NE(held.words.callback, nullptr);
  held.words.callback(1, held.words.context);
  engine_->Manager()->ProcessQueue();
  EXPECT_EQ(uiBrowserApp::Current(), nullptr);
}

// ------------------------------------------------------------ zooms

class Zooms : public Screens {
 protected:
  void SetUp() override {
    hostWidth_ = 800;
    hostHeight_ = 800;
    Screens::SetUp();
  }
  struct Phase {
    fwRect start, end;
    uint32_t colour;
    uint8_t flag;
  };
  // Each run's one item and background, seen at its first frame.
  void WatchPhases() {
    phases_.clear();
    DrivenClock::step = 50;
    DrivenClock::onRead = [this](uint32_t t) {
      if (te_->StartTime() == 0 || t - te_->StartTime() != 50 || te_->EffectCount() != 1) return;
      auto* item = dynamic_cast<uiSlideEffect*>(te_->EffectAt(0));
      if (item) phases_.push_back({item->StartRect(), item->EndRect(), te_->backgroundColour, te_->paintBackground});
    };
  }
  std::vector<Phase> phases_;
};

TEST_F(Zooms, ZoomInComesFromTheRightAndGrows) {
  uiWindow* w = Window(fwRect(0, 50, 480, 750), kRed);
  WatchPhases();
  ASSERT_EQ(ui_PlayZoomInTransition(w), 1);
  ASSERT_EQ(phases_.size(), 2u);
  const fwRect inner(96, 190, 384, 610);
  EXPECT_EQ(phases_[0].start, fwRect(800, 190, 1088, 610));
  EXPECT_EQ(phases_[0].end, inner);
  EXPECT_EQ(phases_[1].start, inner);
  EXPECT_EQ(phases_[1].end, fwRect(0, 50, 480, 750));
  for (const Phase& p : phases_) {
    EXPECT_EQ(p.colour, 0x484848u);
    EXPECT_EQ(p.flag, 1);
  }
  EXPECT_EQ(te_->EffectCount(), 0u);
  EXPECT_EQ(te_->Overlay()->IsVisible(), 0);
}

TEST_F(Zooms, ZoomOutShrinksAndLeavesToTheLeft) {
  uiWindow* w = Window(fwRect(0, 50, 480, 750), kRed);
  WatchPhases();
  ASSERT_EQ(ui_PlayZoomOutTransition(w), 1);
  ASSERT_EQ(phases_.size(), 2u);
  const fwRect inner(96, 190, 384, 610);
  EXPECT_EQ(phases_[0].start, fwRect(0, 50, 480, 750));
  EXPECT_EQ(phases_[0].end, inner);
  EXPECT_EQ(phases_[1].start, inner);
  EXPECT_EQ(phases_[1].end, fwRect(-288, 190, 0, 610));
  Plain never;
  EXPECT_EQ(ui_PlayZoomOutTransition(&never), 0) << "no capture";
  EXPECT_EQ(ui_PlayZoomInTransition(nullptr), 0);
}

// The grey background of a zoom reaches the screen around the image.
TEST_F(Zooms, ZoomBackgroundIsDarkGrey) {
  uiWindow* w = Window(fwRect(0, 50, 480, 450), kRed);
  Watch(50, {fwPoint(50, 100), fwPoint(240, 250)});
  ASSERT_EQ(ui_PlayZoomOutTransition(w), 1);
  ASSERT_FALSE(Frames().empty());
  // Phase 1's last frames: the image in the middle, grey where it left.
  bool seen = false;
  for (const Frame& f : Frames()) {
    if (f.elapsed != 300) continue;
    seen = true;
    EXPECT_TRUE(Near(f.px[0], 0x484848)) << std::hex << f.px[0];
    EXPECT_TRUE(Near(f.px[1], Rgb(kRed))) << std::hex << f.px[1];
    break;
  }
  EXPECT_TRUE(seen);
}

// ------------------------------------------------------------ back to the page

struct FrameState {
  std::vector<int32_t> modes;
  uiWindow* view = nullptr;
};
FrameState g_frame;

TEST_F(Screens, CloseScreenToBrowserFadesTheActiveViewIn) {
  uiWindow* view = Window(kR, kRed);
  g_frame = FrameState();
  g_frame.view = view;
  struct Answers final : tktest::FrameAnswers {
    void SetViewMode(uint32_t mode) override { g_frame.modes.push_back(int32_t(mode)); }
    uiWindow* ActiveView() const override { return g_frame.view; }
  } answers;
  ui_RegisterMainFrame(&answers);
  Watch(50, {fwPoint(240, 400)});
  ui_CloseScreenToBrowser();
  ui_UnregisterMainFrame(&answers);
  EXPECT_EQ(g_frame.modes, std::vector<int32_t>{1});
  ASSERT_GE(Frames().size(), 5u) << "the fade ran";
  EXPECT_EQ(te_->EffectCount(), 0u);
  // Without an active view only the mode changes.
  g_frame.view = nullptr;
  ui_RegisterMainFrame(&answers);
  ui_CloseScreenToBrowser();
  ui_UnregisterMainFrame(&answers);
  EXPECT_EQ(g_frame.modes, (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(te_->Overlay()->IsVisible(), 0);
}

}  // namespace
}  // namespace trtest
