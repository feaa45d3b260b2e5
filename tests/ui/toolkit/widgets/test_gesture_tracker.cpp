// The gesture tracker of a toolkit window, fed by the headless host's pointer
// input on the driven tick source: the long press after 1000 ms with the raw
// press position, the 20-pixel slop per axis, taps, the release velocity
// (per 250 ms, weighted, measured from the last turn), the zero flick after
// a rest, the double tap and stroke mode. Each case runs at an ordinary tick
// count and just before the 32-bit tick count wraps.
#include <gtest/gtest.h>

#include "tests/ui/toolkit/widgets/gesture_fixture.h"

namespace tktest {
namespace {

// The window lies at (40, 100) on the screen: a host point (x, y) is the
// window position (x - 40, y - 100).
const fwRect kArea(40, 100, 440, 700);

class Gestures : public GestureTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    GestureTest::SetUp();
    engine::ManualTicks::Set(GetParam());
    w = Gw(kArea);
    w->events.clear();
  }
  GestureWindow* w = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Ticks, Gestures,
                         ::testing::Values(0x00100000u,   // an ordinary count
                                           0xffffffe0u),  // 32 ms before the wrap
                         [](const auto& info) { return info.param < 0x80000000u ? "Ordinary" : "NearWrap"; });

TEST_P(Gestures, AHeldPressIsALongPressAfter1000MsAtTheRawPressPosition) {
  Host().Press(100, 200);
  Hold(900);
  EXPECT_EQ(w->Count(UIEV_LONG_PRESS), 0);
  // 19 pixels on both axes stay inside the slop: nothing is sent and the
  // long press stays armed.
  Host().Move(119, 219);
  EXPECT_EQ(w->Count(UIEV_DRAG), 0);
  Hold(100);
  auto presses = w->Of(UIEV_LONG_PRESS);
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0].param2, ui_PackPoint(60, 100));
  Hold(2000);
  EXPECT_EQ(w->Count(UIEV_LONG_PRESS), 1) << "the timer stopped itself";
}

TEST_P(Gestures, TwentyPixelsOnOneAxisDragThatAxisOnly) {
  Host().Press(100, 200);
  Host().Move(120, 210);
  auto drags = w->Of(UIEV_DRAG);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0].param2, ui_PackPoint(20, 0)) << "y is still inside the slop";
  // y passes 20 too: from the press position, which y kept.
  Host().Move(125, 225);
  drags = w->Of(UIEV_DRAG);
  ASSERT_EQ(drags.size(), 2u);
  EXPECT_EQ(drags[1].param2, ui_PackPoint(5, 25));
  Host().Move(120, 221);
  EXPECT_EQ(w->Of(UIEV_DRAG).back().param2, ui_PackPoint(-5, -4)) << "both axes move freely now";
  Hold(1500);
  EXPECT_EQ(w->Count(UIEV_LONG_PRESS), 0) << "a drag stops the long press";
  EXPECT_TRUE(w->GestureTracker()->IsDragging());
}

TEST_P(Gestures, AReleaseWithoutADragIsATapAtTheRawReleasePosition) {
  Host().Press(100, 200);
  Host().Move(115, 212);  // moved, but inside the slop
  Host().Release(105, 203);
  auto taps = w->Of(UIEV_TAP);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].param2, ui_PackPoint(65, 103));
  EXPECT_EQ(w->Count(UIEV_FLICK), 0);
  EXPECT_EQ(w->Count(UIEV_DRAG), 0);
  EXPECT_FALSE(w->IsPressed());
}

TEST_P(Gestures, ARestOf400MsBeforeTheReleaseGivesAZeroFlick) {
  Host().Press(100, 200);
  Hold(20);
  Host().Move(100, 260);
  Hold(400);
  Host().Release(100, 260);
  auto flicks = w->Of(UIEV_FLICK);
  ASSERT_EQ(flicks.size(), 1u);
  EXPECT_EQ(flicks[0].param1, 0u);
  EXPECT_EQ(flicks[0].param2, 0u);
  EXPECT_EQ(w->Count(UIEV_TAP), 0);
}

TEST_P(Gestures, AQuickReleaseFlicksWithTheWeightedSpeedPer250Ms) {
  // Three moves of -30 px in 20 ms (-375 px per 250 ms each), then a release
  // 10 ms later in place (speed 0): (1*-375 + 2*-375 + 3*-375 + 4*0) / 11.
  Host().Press(100, 400);
  for (int y = 370; y >= 310; y -= 30) {
    Hold(20);
    Host().Move(100, y);
  }
  Hold(10);
  Host().Release(100, 310);
  auto flicks = w->Of(UIEV_FLICK);
  ASSERT_EQ(flicks.size(), 1u);
  EXPECT_EQ(flicks[0].param1, 0u);
  EXPECT_EQ(flicks[0].param2, Word(-204));
  EXPECT_EQ(w->GestureTracker()->SampleCount(), 4);
  EXPECT_EQ(w->GestureTracker()->SampleAt(0).speedY, -375);
}

// A control that scrolls its panel as it is dragged, as a choice box on a
// settings panel does.
class Rider : public GestureWindow {
 public:
  fwResult OnDrag(int32_t dx, int32_t dy) override {
    int32_t x = 0, y = 0;
    Parent()->GetScrollPosition(&x, &y);
    return Parent()->ScrollTo(x - dx, y - dy);
  }
};

TEST_P(Gestures, AControlDraggedPartlyOutOfItsPanelFlicksOnTheWayItWent) {
  // The panel is the fixture's window; the control lies 50 rows down its
  // content, at (40, 150) on the screen. Three moves of -20 px in 20 ms
  // scroll the panel 60 rows: the control's top is 10 rows above the
  // panel's. The release 10 ms later in place keeps the direction:
  // (1*-250 + 2*-250 + 3*-250 + 4*0) / 11.
  w->SetContentSize(400, 2000);
  Rider control;
  const fwRect place(0, 50, 400, 110);
  ASSERT_EQ(control.Create(w, &place, UIWS_VISIBLE), 1);
  Host().Press(200, 180);
  for (int y = 160; y >= 120; y -= 20) {
    Hold(20);
    Host().Move(200, y);
  }
  EXPECT_EQ(w->Scroll().y, 60);
  Hold(10);
  Host().Release(200, 120);
  auto flicks = control.Of(UIEV_FLICK);
  ASSERT_EQ(flicks.size(), 1u);
  EXPECT_EQ(flicks[0].param2, Word(-136));
  control.Destroy();
}

TEST_P(Gestures, TheFlickIsMeasuredFromTheLastTurn) {
  // Down 50, 50, then back up 30, 30: the turn at the third sample leaves
  // its speed and the later ones: (1*-375 + 2*-375 + 3*0) / 7.
  Host().Press(100, 400);
  for (int y : {450, 500, 470, 440}) {
    Hold(20);
    Host().Move(100, y);
  }
  EXPECT_EQ(w->GestureTracker()->TurnSample(), 2);
  Hold(10);
  Host().Release(100, 440);
  auto flicks = w->Of(UIEV_FLICK);
  ASSERT_EQ(flicks.size(), 1u);
  EXPECT_EQ(flicks[0].param2, Word(-160));
}

TEST_P(Gestures, ADoubleClickIsADoubleTapAndTheReleaseNoTap) {
  Host().Press(100, 200);
  fwEvent dbl = {EV_MOUSE_DBLCLK, 0, 0, ui_PackPoint(60, 100)};
  EXPECT_EQ(uiWindow::DispatchEvent(w, &dbl), UI_HANDLED);
  auto taps = w->Of(UIEV_DOUBLE_TAP);
  ASSERT_EQ(taps.size(), 1u);
  EXPECT_EQ(taps[0].param1, 0u);
  EXPECT_EQ(taps[0].param2, 0u);
  EXPECT_FALSE(w->GestureTracker()->IsPressed());
  Host().Release(100, 200);
  EXPECT_EQ(w->Count(UIEV_TAP), 0);
}

TEST_P(Gestures, ANewPressStartsAfresh) {
  Host().Press(100, 200);
  Host().Move(100, 260);
  Host().Release(100, 260);
  w->events.clear();
  Host().Press(300, 500);
  Host().Release(302, 501);
  auto taps = w->Of(UIEV_TAP);
  ASSERT_EQ(taps.size(), 1u) << "the earlier drag is forgotten";
  EXPECT_EQ(taps[0].param2, ui_PackPoint(262, 401));
}

// ------------------------------------------------------------ strokes

struct StrokeCase {
  const char* name;
  std::vector<fwPoint> moves;  // host points after a press at (200, 300)
  const char* letters;         // the stroke text at the release
  int strokes;                 // UIEV_GESTURE_STROKE events
};

void PrintTo(const StrokeCase& c, std::ostream* os) { *os << c.name; }

class Strokes : public GestureTest, public ::testing::WithParamInterface<StrokeCase> {};

TEST_P(Strokes, MovesOutOfTheBoxTwiceTheSameWayMakeALetter) {
  const StrokeCase& c = GetParam();
  GestureWindow* w = Gw(kArea);
  w->GestureTracker()->SetStrokeMode(true);
  w->events.clear();
  Host().Press(200, 300);
  for (const fwPoint& p : c.moves) Host().Move(p.x, p.y);
  EXPECT_EQ(w->Count(UIEV_GESTURE_STROKE), c.strokes);
  EXPECT_EQ(w->Count(UIEV_GESTURE_POINT), int(c.moves.size())) << "every move is a point";
  Host().Release(c.moves.back().x, c.moves.back().y);
  auto ends = w->Of(UIEV_GESTURE_END);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].text, c.letters);
  EXPECT_FALSE(w->GestureTracker()->StrokeMode()) << "the release ends stroke mode";
  for (uint32_t id : {UIEV_TAP, UIEV_DRAG, UIEV_FLICK}) EXPECT_EQ(w->Count(id), 0) << std::hex << id;
}

INSTANTIATE_TEST_SUITE_P(
    Stroke, Strokes,
    ::testing::Values(
        StrokeCase{"RightThenDown", {{216, 300}, {232, 300}, {232, 316}, {232, 332}}, "RD", 2},
        StrokeCase{"LeftThenUp", {{184, 300}, {168, 300}, {168, 284}, {168, 268}}, "LU", 2},
        StrokeCase{"OneMoveIsNoLetter", {{216, 300}}, "", 0},
        StrokeCase{"InsideTheBoxNothing", {{212, 312}, {188, 289}}, "", 0},
        // The same letter never twice in a row; a single stray move is
        // dropped.
        StrokeCase{"NoRepeatsNoStrays",
                   {{216, 300}, {232, 300}, {248, 300}, {264, 300}, {264, 316}, {280, 316}, {296, 316}},
                   "R",
                   1},
        StrokeCase{"Diagonal", {{216, 316}, {232, 332}}, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, EachStrokeEventCarriesTheTextSoFarAndPointsAreScreenPositions) {
  GestureWindow* w = Gw(kArea);
  w->GestureTracker()->SetStrokeMode(true);
  w->events.clear();
  Host().Press(200, 300);
  for (fwPoint p : {fwPoint(216, 300), fwPoint(232, 300), fwPoint(232, 316), fwPoint(232, 332)}) {
    Host().Move(p.x, p.y);
  }
  auto strokes = w->Of(UIEV_GESTURE_STROKE);
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].text, "R");
  EXPECT_EQ(strokes[1].text, "RD");
  auto points = w->Of(UIEV_GESTURE_POINT);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(points[0].param1, Word(216));
  EXPECT_EQ(points[0].param2, Word(300));
  EXPECT_EQ(w->Count(UIEV_GESTURE_BEGIN), 0) << "nothing sends it";
  Host().Release(232, 332);
  // The next press is an ordinary one again.
  w->events.clear();
  Host().Press(200, 300);
  Host().Release(200, 300);
  EXPECT_EQ(w->Count(UIEV_TAP), 1);
  EXPECT_EQ(w->Count(UIEV_GESTURE_END), 0);
}

// A handler that ends the window inside the tracker's own event: the
// tracker goes with it and must touch nothing afterwards.
TEST_F(GestureTest, AWindowDestroyedByItsStrokePointHandlerEndsTheStroke) {
  class Ending : public GestureWindow {
   public:
    fwResult OnGesturePoint(int32_t, int32_t) override {
      Destroy();
      return UI_HANDLED;
    }
  };
  auto w = std::make_unique<Ending>();
  ASSERT_EQ(w->Create(nullptr, &kArea, UIWS_VISIBLE), 1);
  w->GestureTracker()->SetStrokeMode(true);
  Host().Press(200, 300);
  Host().Move(216, 300);
  EXPECT_EQ(w->State(), UISTATE_DESTROYED);
  EXPECT_EQ(w->GestureTracker(), nullptr);
  EXPECT_EQ(w->Count(UIEV_GESTURE_STROKE), 0);
}

}  // namespace
}  // namespace tktest
