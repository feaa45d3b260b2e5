// Kinetic scrolling: the snap of directions, the start from a release
// velocity, the step modes as number tables, and a toolkit window's drag,
// flick, overscroll and self-posted scroll steps on the started engine with
// the driven tick source (each read of the count moves it on 31 ms, so every
// step is due): the steps run until the distance is used up or an end of the
// content is reached, and a press waiting in the host's queue stops them
// after the current step.
#include <gtest/gtest.h>

#include <chrono>

#include <vector>

#include "tests/ui/toolkit/widgets/gesture_fixture.h"
#include "ui/toolkit/uiKineticScroll.h"

namespace tktest {
namespace {

// ------------------------------------------------------------ tables

struct SnapCase {
  int32_t x, y, wantX, wantY;
};

TEST(KineticSnap, WithinAFactorOfTwoOfTheDiagonalIs45DegreesElseTheMainAxis) {
  const SnapCase cases[] = {
      {100, 60, 100, 100}, {100, 40, 100, 0},   {-30, 70, 0, 70},   {-50, 60, -60, 60},
      {0, 0, 0, 0},        {-10, -10, -10, -10}, {20, -40, 40, -40}, {0, -5, 0, -5},
      {-41, 20, -41, 0},   {100, -50, 100, -100}, {-7, 0, -7, 0},
  };
  for (const SnapCase& c : cases) {
    int32_t x = c.x, y = c.y;
    ui_SnapScrollDirection(&x, &y);
    EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
  }
}

// The decelerating mode's steps on one axis until the step is 0.
std::vector<int32_t> Steps(int32_t mode, int32_t remaining, int32_t maxStep = 48, int32_t percent = 90) {
  uiKineticScroll k;
  ui_ResetKineticScroll(&k, 0, 0);
  k.stepMode = mode;
  k.maxStepY = maxStep;
  k.decayPercent = percent;
  k.remainingY = remaining;
  std::vector<int32_t> out;
  for (int i = 0; i < 200; ++i) {
    ui_StepKineticScroll(&k);
    out.push_back(k.stepY);
    EXPECT_EQ(k.stepX, 0);
    if (k.stepY == 0) break;
  }
  return out;
}

TEST(KineticSteps, DecelerateMovesFullStepsThenNinetyPercentOfTheLast) {
  const std::vector<int32_t> want = {48, 46, 41, 36, 32, 28, 25, 22, 19, 17, 15, 13,
                                     11, 9,  8,  7,  6,  5,  4,  3,  2,  1,  0};
  EXPECT_EQ(Steps(UI_KINETIC_DECELERATE, 100), want);
  std::vector<int32_t> negative;
  for (int32_t s : want) negative.push_back(-s);
  EXPECT_EQ(Steps(UI_KINETIC_DECELERATE, -100), negative) << "the same the other way";
  EXPECT_EQ(Steps(UI_KINETIC_DECELERATE, 0), std::vector<int32_t>{0});
}

TEST(KineticSteps, SpringOvershootsByThePercentAndSwingsBack) {
  uiKineticScroll k;
  ui_ResetKineticScroll(&k, 0, 0);
  k.stepMode = UI_KINETIC_SPRING;
  k.maxStepY = 48;
  k.remainingY = 20;
  ui_StepKineticScroll(&k);
  EXPECT_EQ(k.stepY, 38);
  EXPECT_EQ(k.remainingY, -18);
  ui_StepKineticScroll(&k);
  EXPECT_EQ(k.stepY, -34);
  EXPECT_EQ(k.remainingY, 16);
  // Beyond the maximum step: full steps toward the target first.
  k.remainingY = -100;
  ui_StepKineticScroll(&k);
  EXPECT_EQ(k.stepY, -48);
  EXPECT_EQ(k.remainingY, -52);
  // Nothing left: no step lingers.
  k.remainingY = 0;
  k.remainingX = 0;
  ui_StepKineticScroll(&k);
  EXPECT_EQ(k.stepY, 0);
}

TEST(KineticSteps, ThirdsWithinTheMaximumAndAtLeastOnePixel) {
  EXPECT_EQ(Steps(UI_KINETIC_THIRD, 10), (std::vector<int32_t>{3, 2, 1, 1, 1, 1, 1, 0}));
  EXPECT_EQ(Steps(UI_KINETIC_THIRD, 300)[0], 48);
  EXPECT_EQ(Steps(UI_KINETIC_THIRD, -2), (std::vector<int32_t>{-1, -1, 0}));
}

TEST(KineticSteps, BounceRunsThirtyPercentOfTheTargetBack) {
  // The owner reduces the target by each step: 40, 28, 20, ... 1.
  uiKineticScroll k;
  ui_ResetKineticScroll(&k, 400, 600);
  k.stepMode = UI_KINETIC_BOUNCE;
  k.bounceY = 40;
  std::vector<int32_t> steps;
  while (k.bounceY != 0 && steps.size() < 100) {
    ui_StepKineticScroll(&k);
    steps.push_back(k.stepY);
    k.bounceY -= k.stepY;
    EXPECT_EQ(k.remainingY, k.bounceY);
  }
  EXPECT_EQ(steps, (std::vector<int32_t>{12, 8, 6, 4, 3, 2, 1, 1, 1, 1, 1}));
  // Limited to the maximum step.
  k.bounceY = -1000;
  ui_StepKineticScroll(&k);
  EXPECT_EQ(k.stepY, -60);
}

TEST(KineticReset, ATenthOfTheClientPerStepEvery30Ms) {
  uiKineticScroll k;
  k.remainingX = 5;
  ui_ResetKineticScroll(&k, 480, 799);
  EXPECT_EQ(k.decayPercent, 90);
  EXPECT_EQ(k.maxStepX, 48);
  EXPECT_EQ(k.maxStepY, 79);
  EXPECT_EQ(k.stepInterval, 30);
  EXPECT_EQ(k.maxSpeedX, 1500);
  EXPECT_EQ(k.maxSpeedY, 1500);
  EXPECT_EQ(k.remainingX, 0);
  EXPECT_EQ(k.lastStepTime, 0u);
  EXPECT_EQ(k.stepMode, UI_KINETIC_DECELERATE);
}

// fw_Pow comes through the system interface: these run on the engine.
struct InitCase {
  int32_t vx, vy, percent;
  int32_t remainingX, remainingY, maxStepX, maxStepY;
};

TEST_F(GestureTest, InitClampsSnapsAndScalesBySquareRootOfThePercent) {
  const InitCase cases[] = {
      {1000, 0, 100, 1000, 0, 48, 80},
      {3000, 0, 100, 2250, 0, 48, 80},   // clamped to 1500
      {-3000, 0, 100, -2250, 0, 48, 80},
      {0, -999, 100, 0, -998, 48, 80},
      {100, 60, 100, 10, 10, 48, 80},    // snapped to the diagonal
      {1000, 0, 25, 500, 0, 24, 40},     // factor 0.5
      {0, 1000, 400, 0, 2000, 96, 160},  // factor 2
  };
  for (const InitCase& c : cases) {
    uiKineticScroll k;
    ui_ResetKineticScroll(&k, 480, 800);
    EXPECT_EQ(ui_InitKineticScroll(c.vx, c.vy, c.percent, &k), 1);
    EXPECT_EQ(k.remainingX, c.remainingX) << c.vx << "," << c.vy << "," << c.percent;
    EXPECT_EQ(k.remainingY, c.remainingY) << c.vx << "," << c.vy << "," << c.percent;
    EXPECT_EQ(k.maxStepX, c.maxStepX) << c.percent;
    EXPECT_EQ(k.maxStepY, c.maxStepY) << c.percent;
  }
}

// ------------------------------------------------------------ windows

// A 400 x 600 view over 400 x 2000 of content (scroll range 0..1400).
class Scrolling : public GestureTest {
 protected:
  void SetUp() override {
    GestureTest::SetUp();
    engine::ManualTicks::StepPerRead(31);
  }
  GestureWindow* List(uint32_t style, int32_t scrollY) {
    GestureWindow* w = Gw(fwRect(40, 100, 440, 700), style);
    w->SetContentSize(400, 2000);
    w->ScrollTo(0, scrollY);
    Pump();
    w->events.clear();
    w->scrolls.clear();
    return w;
  }
  static fwResult Flick(uiWindow* w, int32_t vx, int32_t vy) {
    fwEvent e = {UIEV_FLICK, 0, Word(vx), Word(vy)};
    return uiWindow::DispatchEvent(w, &e);
  }
  static std::vector<int32_t> Ys(const GestureWindow* w) {
    std::vector<int32_t> ys;
    for (const fwPoint& p : w->scrolls) ys.push_back(p.y);
    return ys;
  }
};

TEST_F(Scrolling, AFlickDeceleratesStepByStepUntilTheDistanceIsUsedUp) {
  GestureWindow* w = List(0, 0);
  // 1000 px to go, steps of at most 60 (a tenth of the view): 15 full steps
  // to 100, then 60, 54, 48, ... 1 = 1394 px in all.
  EXPECT_EQ(Flick(w, 0, -1000), UI_HANDLED_SUCCESS);
  EXPECT_EQ(w->ScrollMode(), 1u);
  Pump();
  std::vector<int32_t> ys = Ys(w);
  ASSERT_GT(ys.size(), 30u);
  EXPECT_EQ(ys[0], 60);
  EXPECT_EQ(ys[15], 960);
  EXPECT_EQ(ys[16], 1014);
  EXPECT_EQ(ys.back(), 1394);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 1394));
  EXPECT_EQ(w->Count(UIEV_SCROLL_END), 1);
  // Every step was due (time moves on with each read): one position each,
  // the last a step of 0 that uses the distance up.
  EXPECT_EQ(w->Count(UIEV_SCROLL_STEP), int(ys.size()));
}

TEST_F(Scrolling, TheEndOfTheContentStopsTheScroll) {
  GestureWindow* w = List(0, 1300);
  Flick(w, 0, -1000);
  Pump();
  EXPECT_EQ(Ys(w), (std::vector<int32_t>{1360, 1400}));
  EXPECT_EQ(w->Count(UIEV_SCROLL_END), 1);
  EXPECT_EQ(w->Count(UIEV_SCROLL_STEP), 2);
}

TEST_F(Scrolling, ContentThatFitsTakesNoFlickAndNoPlainDrag) {
  GestureWindow* w = Gw(fwRect(40, 100, 440, 700));
  w->SetContentSize(400, 601);  // one pixel more does not count
  EXPECT_EQ(Flick(w, 0, -1000), UI_NOT_HANDLED);
  fwEvent drag = {UIEV_DRAG, 0, 0, ui_PackPoint(0, -30)};
  EXPECT_EQ(uiWindow::DispatchEvent(w, &drag), UI_NOT_HANDLED) << "a control hands it to its parent";
  Pump();
  EXPECT_EQ(w->Count(UIEV_SCROLL_STEP), 0);
}

TEST_F(Scrolling, ADragScrollsWithinTheContent) {
  GestureWindow* w = List(0, 100);
  Host().Press(200, 500);
  Host().Move(230, 440);  // x cannot move: the content is as wide as the view
  EXPECT_EQ(w->Scroll(), fwPoint(0, 160));
  Host().Move(230, 700);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 0)) << "not above the top";
  Host().Move(230, 100);
  Host().Move(230, -1500);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 1400)) << "nor below the bottom without overscroll";
  EXPECT_EQ(w->OverscrollOffset(), 0);
}

TEST_F(Scrolling, AListPulled40PxPastItsEndRunsBackInStepsOf30Percent) {
  GestureWindow* w = List(UIWS_OVERSCROLL, 1400);
  Host().Press(200, 500);
  Host().Move(200, 460);
  EXPECT_EQ(w->OverscrollOffset(), 40);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 1440));
  EXPECT_EQ(w->NativeContentHeight(), 2040) << "the content grows by the pull";
  int32_t cw = 0, ch = 0;
  w->GetContentSize(&cw, &ch);
  EXPECT_EQ(ch, 2000);
  w->scrolls.clear();
  Hold(400);  // a rest: the release is a zero flick
  Host().Release(200, 460);
  ASSERT_EQ(w->Count(UIEV_FLICK), 1);
  EXPECT_EQ(w->Of(UIEV_FLICK)[0].param2, 0u);
  EXPECT_EQ(Ys(w), (std::vector<int32_t>{1428, 1420, 1414, 1410, 1407, 1405, 1404, 1403, 1402, 1401, 1400}));
  EXPECT_EQ(w->Count(UIEV_SCROLL_END), 1);
  EXPECT_EQ(w->OverscrollOffset(), 0);
  EXPECT_EQ(w->NativeContentHeight(), 2000);
  EXPECT_EQ(w->KineticScroll().bounceY, 0);
}

TEST_F(Scrolling, APullTheDragComesBackFromLeavesNoBlankBehind) {
  GestureWindow* w = List(UIWS_OVERSCROLL, 1400);
  Host().Press(200, 500);
  Host().Move(200, 460);
  ASSERT_EQ(w->OverscrollOffset(), 40);
  Host().Move(200, 520);
  EXPECT_EQ(w->OverscrollOffset(), 0);
  EXPECT_EQ(w->NativeContentHeight(), 2000);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 1380));
  Hold(400);
  Host().Release(200, 520);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 1380)) << "nothing to run back";
  EXPECT_EQ(w->Count(UIEV_SCROLL_END), 1);
}

TEST_F(Scrolling, APressWaitingInTheHostQueueStopsTheScrollAfterTheCurrentStep) {
  // Without the press this flick runs 38 steps (see above).
  GestureWindow* w = List(0, 0);
  Flick(w, 0, -1000);  // queues the first step and wakes the host
  PostMessageW(E().window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 400));
  EXPECT_EQ(Host().Pump(1), 1);  // the wake-up only
  EXPECT_EQ(Ys(w), std::vector<int32_t>{60}) << "one step, then the loop yields";
  EXPECT_EQ(w->Count(UIEV_SCROLL_END), 0);
  EXPECT_NE(w->KineticScroll().remainingY, 0);
  Pump();  // the press arrives and resets the scroll
  EXPECT_EQ(Ys(w), std::vector<int32_t>{60});
  EXPECT_EQ(w->KineticScroll().remainingY, 0);
}

TEST_F(Scrolling, TheStepIntervalIsAnUnsignedDifferenceOfTicks) {
  GestureWindow* w = List(0, 0);
  engine::ManualTicks::StepPerRead(0);
  Flick(w, 0, -1000);  // its first step waits in the queue
  w->KineticScroll().lastStepTime = 0xfffffff0u;
  fwEvent step = {UIEV_SCROLL_STEP, 0, 0, 0};
  engine::ManualTicks::Set(0x0000000au);  // 26 ms after the last step: too early
  // The early step sleeps out the rest of the interval (5 ms) rather than
  // spinning the queue until the step is due.
  const auto before = std::chrono::steady_clock::now();
  uiWindow::DispatchEvent(w, &step);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(5));
  EXPECT_TRUE(w->scrolls.empty());
  engine::ManualTicks::Set(0x00000010u);  // 32 ms after it: due
  uiWindow::DispatchEvent(w, &step);
  EXPECT_EQ(Ys(w), std::vector<int32_t>{60});
  EXPECT_EQ(w->KineticScroll().lastStepTime, 0x00000010u);
  engine::ManualTicks::StepPerRead(31);
  Pump();
  EXPECT_EQ(w->Scroll(), fwPoint(0, 1394)) << "the loop goes on to its end";
}

TEST_F(Scrolling, ADeferredPointerQuestionStepsTheWindowOnThePress) {
  GestureWindow* w = List(0, 0);
  fwEvent press = {EV_MOUSE_DOWN, 0, 7, 8};
  EXPECT_EQ(uiWindow::OnPointerDuringScroll(&press, w), FW_OK);
  auto steps = w->Of(UIEV_SCROLL_STEP);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].param1, 7u);
  EXPECT_EQ(steps[0].param2, 8u);
  fwEvent up = {EV_MOUSE_UP, 0, 7, 8};
  uiWindow::OnPointerDuringScroll(&up, w);
  EXPECT_EQ(w->Count(UIEV_SCROLL_STEP), 1) << "only a press";
  Pump();
}

}  // namespace
}  // namespace tktest
