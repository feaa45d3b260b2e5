// The browser view's gestures, scrolling, scroll indicators, zoom modes,
// keys and page text fields: the rules as tables, then end to end through
// the headless host's pointer input and the host's messages on the started
// library with the stand-in core and a page server on 127.0.0.1.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/engine/fwEngineTables.h"
#include "framework/fwObject.h"
#include "framework/fwWString.h"
#include "framework/fwWrappers.h"
#include "framework/port/fwTime.h"
#include "framework/ids/fwEventIds.h"
#include "framework/engine/cvEngine.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiCommandBar.h"

namespace {

using viewtest::ViewTest;

// ------------------------------------------------------------ rules

TEST(BrowserInputRules, OverscrollHalvesAndLimitsTheStep) {
  struct Case {
    int32_t step, overscroll, limit, expected;
  } cases[] = {
      {10, 0, 240, 10},       // no over-scroll: the step stands
      {10, -50, 240, 5},      // pulled past the top: half speed
      {11, -50, 240, 5},      // halved with truncation
      {10, -240, 240, 5},     // at the limit: still half speed
      {10, -260, 240, -15},   // beyond the limit: pulled back to it
      {-10, 50, 240, -5},     // the other way
      {-10, 260, 240, 15},
      {-10, -50, 240, -10},   // a step back towards the page is not halved
      {10, -50, 0, 10 - 50},  // a zero limit: no halving, the limit rule alone
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uiBrowser::LimitOverscrollAxis(c.step, c.overscroll, c.limit), c.expected)
        << c.step << " " << c.overscroll << " " << c.limit;
  }
}

TEST(BrowserInputRules, DraggingPastTheTopNeverGoesBeyondThirtyPercent) {
  // A finger pulling down by 10 pixels per step from the top of an 800
  // pixel high view: the over-scroll grows at half speed and stops at 240.
  const int32_t limit = 800 * 30 / 100;
  // The over-scroll handed in is the one after the step, as the viewport
  // reports it.
  int32_t overscroll = 0;
  for (int i = 0; i < 200; ++i) {
    int32_t step = uiBrowser::LimitOverscrollAxis(10, overscroll - 10, limit);
    EXPECT_LE(step, 5);
    overscroll -= step;
    EXPECT_GE(overscroll, -limit);
  }
  EXPECT_LE(overscroll, -limit + 10) << "the pull reaches the limit";
}

TEST(BrowserInputRules, ScrollIndicatorThumbs) {
  struct Case {
    int32_t visible, document, position, minimum;
    bool shown;
    int32_t start, length;
  } cases[] = {
      {480, 400, 0, 20, false, 0, 0},        // narrower than the view: none
      {480, 480, 0, 20, false, 0, 0},        // exactly the view: none
      {800, 1600, 0, 20, true, 0, 400},      // half the document visible
      {800, 1600, 800, 20, true, 400, 400},  // at the end
      {800, 1000000, 0, 20, true, 0, 20},    // very long: at least the caps
      {800, 1000000, 999200, 20, true, 780, 20},  // moved back inside the view
  };
  for (const Case& c : cases) {
    int32_t start = -1, length = -1;
    EXPECT_EQ(uiBrowser::IndicatorThumb(c.visible, c.document, c.position, c.minimum, &start, &length), c.shown);
    if (!c.shown) continue;
    EXPECT_EQ(start, c.start) << c.document << " " << c.position;
    EXPECT_EQ(length, c.length) << c.document << " " << c.position;
    EXPECT_LE(start + length, c.visible);
  }
}

TEST(BrowserInputRules, IntoViewMoves) {
  struct Case {
    fwRect rect;
    int32_t dx, dy;
  } cases[] = {
      {fwRect(100, 100, 200, 200), 0, 0},           // inside: no move
      {fwRect(300, 100, 470, 200), 288 - 470, 0},  // right edge in the last 5 %: to 60 %
      {fwRect(10, 100, 100, 200), 192 - 10, 0},    // left edge in the first 5 %: to 40 %
      {fwRect(100, 700, 200, 790), 0, 640 - 790},  // bottom in the last 5 %: to 80 %
      {fwRect(100, 20, 200, 60), 0, 160 - 20},     // top in the first 5 %: to 20 %
  };
  for (const Case& c : cases) {
    int32_t dx = 1, dy = 1;
    uiBrowser::IntoViewMove(480, 800, c.rect, &dx, &dy);
    EXPECT_EQ(dx, c.dx);
    EXPECT_EQ(dy, c.dy);
  }
  // The 60 % case lands the right edge there.
  int32_t dx = 0, dy = 0;
  uiBrowser::IntoViewMove(480, 800, fwRect(300, 100, 470, 200), &dx, &dy);
  EXPECT_EQ(470 + dx, 480 * 60 / 100);
}

TEST(BrowserInputRules, ZoomIndicatorDigitsAndArrows) {
  struct Case {
    int32_t percent, direction, maximum, minimum;
    std::vector<uint32_t> digits;
    uint32_t up, down;
  } cases[] = {
      {100, 0, 300, 50, {135, 134, 134}, 111, 114},
      {99, 0, 300, 50, {143, 143}, 111, 114},
      {150, 1, 300, 50, {135, 139, 134}, 112, 114},
      {150, -1, 300, 50, {135, 139, 134}, 111, 115},
      {300, -1, 300, 50, {137, 134, 134}, 113, 115},  // at the maximum: 113 whatever the direction
      {300, 1, 300, 50, {137, 134, 134}, 113, 114},
      {50, -1, 300, 50, {139, 134}, 111, 116},        // at the minimum
  };
  for (const Case& c : cases) {
    uint32_t ids[16] = {};
    int n = uiBrowser::ZoomIndicatorImages(c.percent, c.direction, c.maximum, c.minimum, ids, 16);
    ASSERT_EQ(n, int(4 + c.digits.size() + 3)) << c.percent;
    EXPECT_EQ(ids[0], 130u);
    EXPECT_EQ(ids[1], 131u);
    EXPECT_EQ(ids[2], 132u);
    EXPECT_EQ(ids[3], 133u);
    for (size_t i = 0; i < c.digits.size(); ++i) EXPECT_EQ(ids[4 + i], c.digits[i]) << c.percent;
    EXPECT_EQ(ids[n - 3], 144u);
    EXPECT_EQ(ids[n - 2], c.up) << c.percent << " " << c.direction;
    EXPECT_EQ(ids[n - 1], c.down) << c.percent << " " << c.direction;
  }
}

TEST(BrowserInputRules, MagnifierPlacement) {
  const fwSize size(200, 100), source(160, 80);
  const fwRect input(100, 300, 300, 330);
  fwRect window, src;
  // 30 pixels below a single-line input: moved to its middle line.
  ASSERT_TRUE(uiBrowser::MagnifierPlacement(150, 360, input, true, size, source, 0, 0, &window, &src));
  EXPECT_EQ(src, fwRect(150 - 40, 315 - 20, 150 + 40, 315 + 20));
  EXPECT_EQ(window, fwRect(50, 315 - 20 - 100, 250, 315 - 20));
  // A text area keeps the point, and a point far away shows nothing.
  ASSERT_TRUE(uiBrowser::MagnifierPlacement(150, 360, input, false, size, source, 0, 0, &window, &src));
  EXPECT_EQ(src.top, 360 - 20);
  EXPECT_FALSE(uiBrowser::MagnifierPlacement(150, 500, input, true, size, source, 0, 0, &window, &src));
  EXPECT_FALSE(uiBrowser::MagnifierPlacement(500, 315, input, true, size, source, 0, 0, &window, &src));
  // Near the top of the screen: pushed down, but not fully inside.
  const fwRect top(100, 10, 300, 40);
  ASSERT_TRUE(uiBrowser::MagnifierPlacement(150, 25, top, true, size, source, 0, 0, &window, &src));
  const int32_t raw = 25 - 20 - 100;  // -95
  const int32_t move = (100 / 2) * raw / (100 + 20) - raw;
  EXPECT_EQ(window.top, raw + move);
  EXPECT_GT(window.top, raw);
  EXPECT_LT(window.top, 0);
  EXPECT_EQ(window.Height(), 100);
}

// ------------------------------------------------------------ end to end

class InputTest : public viewtest::ActiveViewTest {
 protected:
  int32_t ScrollY() {
    int32_t x = 0, y = 0;
    view_->Controller()->GetScrollPosition(&x, &y, 1);
    return y;
  }
  const uiWebViewListener& L() { return view_->Controller()->Listener(); }
  void* C() { return L().context; }
};

TEST_F(InputTest, ADragScrollsThePageByTheDraggedDistance) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  ASSERT_EQ(ScrollY(), 0);
  auto& host = engine_->host();
  host.Press(240, 600);
  for (int y = 580; y >= 300; y -= 20) host.Move(240, y);
  EXPECT_EQ(view_->MovedPage(), 1);
  EXPECT_EQ(view_->PointerHeld(), 1);
  // A rest before the release: no flick.
  Pump(400);
  host.Release(240, 300);
  Pump(300);
  EXPECT_EQ(view_->PointerHeld(), 0);
  const int32_t y = ScrollY();
  // The tracker keeps a 20-pixel slop at the start of the drag.
  EXPECT_GE(y, 300 - 40);
  EXPECT_LE(y, 300);
  // The scroll indicators follow: the vertical thumb is the view's share of
  // the document at the scrolled place, the horizontal one likewise.
  int32_t dw = 0, dh = 0;
  view_->Controller()->GetDocumentSize(&dw, &dh);
  fwRect client;
  view_->GetClientRect(&client);
  const fwRect v = view_->VerticalIndicator();
  EXPECT_EQ(v.Height(), client.Height() * client.Height() / dh);
  EXPECT_EQ(v.top, y * client.Height() / dh);
  if (dw > client.Width()) {
    EXPECT_EQ(view_->HorizontalIndicator().Width(), client.Width() * client.Width() / dw);
  } else {
    EXPECT_TRUE(view_->HorizontalIndicator().IsRectEmpty());
  }
  ASSERT_NE(view_->Controller()->Viewport(), nullptr);
  EXPECT_EQ(view_->Controller()->Viewport()->PendingScrollY(), 0) << "the viewport handed the move over";
}

TEST_F(InputTest, ATapOnALinkLoadsItWithThePageAsReferer) {
  ASSERT_TRUE(Load(view_, Url("/links")));
  const fwRect at = view_->Controller()->ViewRect();
  auto& host = engine_->host();
  // A tap follows it.
  host.Tap(at.left + 100, at.top + 100);
  Pump(50);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return UrlOf(view_) == Url("/seen"); }, 5000));
  WaitIdle(view_);
  EXPECT_EQ(TitleOf(view_), "From " + Url("/links"));
}

TEST_F(InputTest, ADoubleTapZoomsAtItsRelease) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  int32_t before = 0;
  view_->Controller()->GetZoomPercent(&before);
  const fwRect at = view_->Controller()->ViewRect();
  engine_->host().Tap(at.left + 100, at.top + 200);
  Pump(50);
  ASSERT_EQ(view_->TapByte(), 1);
  EXPECT_EQ(L().OnDoubleClick(C(), 0, 100, 200), 1);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_DOUBLE_TAP) << "the zoom waits for the release";
  int32_t during = 0;
  view_->Controller()->GetZoomPercent(&during);
  EXPECT_EQ(during, before);
  EXPECT_EQ(L().OnPointerUp(C(), 0, 100, 200), 1);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE) << "the frames ran inside the release";
  int32_t after = 0;
  view_->Controller()->GetZoomPercent(&after);
  EXPECT_NE(after, before);
}

TEST_F(InputTest, ARectangleNearTheBottomIsScrolledIntoViewSmoothly) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  fwRect client;
  view_->GetClientRect(&client);
  const int32_t h = client.Height();
  // Its bottom in the last 5 percent: it ends at 80 percent of the height.
  const fwRect rect(100, h - 30, 200, h - 10);
  view_->ScrollIntoView(rect);
  const int32_t expected = (h - 10) - h * 80 / 100;
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return ScrollY() == expected; }, 5000)) << ScrollY();
  Pump(200);
  EXPECT_EQ(ScrollY(), expected);
  // A rectangle in the middle moves nothing.
  view_->ScrollIntoView(fwRect(100, h / 2, 200, h / 2 + 20));
  Pump(200);
  EXPECT_EQ(ScrollY(), expected);
}

TEST_F(InputTest, WithTheHostFlagClearTheEngineMovesThePageUnderTheDrag) {
  // The host leaves dragging to the engine: the view's tracker is not fed,
  // the engine moves the page through the view's scroll route, and the
  // view's indicators follow.
  ASSERT_TRUE(Load(view_, Url("/long")));
  HostHandle()->control->SetHostFlag(HostHandle(), 0);
  auto& host = engine_->host();
  int32_t dw = 0, dh = 0;
  view_->Controller()->GetDocumentSize(&dw, &dh);
  fwRect client;
  view_->GetClientRect(&client);
  // The page's end as the core view scrolls to it by itself.
  IEngineView* core = view_->Controller()->CoreView();
  ASSERT_NE(core, nullptr);
  int32_t end = 0, x = 0;
  core->ScrollBy(0, 1 << 30);
  core->GetScrollPosition(&x, &end);
  core->ScrollBy(0, -(1 << 30));
  ASSERT_GT(end, 2000);
  ASSERT_NE(view_->Controller()->Viewport(), nullptr);
  // Points of the page's part of the screen.
  const fwRect at = view_->Controller()->ViewRect();
  ASSERT_GE(at.Height(), 600);
  auto drag = [&](int32_t from, int32_t to) {
    from += at.top;
    to += at.top;
    host.Press(240, from);
    const int32_t step = to < from ? -20 : 20;
    for (int32_t y = from + step; step < 0 ? y > to : y < to; y += step) host.Move(240, y);
    host.Move(240, to);
    host.Release(240, to);
    Pump(50);
  };
  struct Case {
    int32_t from, to;
    int32_t expected;  // the page position shown afterwards
  } cases[] = {
      {600, 300, 300},  // up by 300: the page follows the pointer, no slop
      {300, 308, 300},  // within the tap distance: a tap, nothing moves
      {400, 500, 200},  // down by 100
      {100, 600, 0},    // down past the page's start: held there
  };
  for (const Case& c : cases) {
    drag(c.from, c.to);
    EXPECT_EQ(ScrollY(), c.expected) << c.from << " to " << c.to;
    EXPECT_EQ(view_->MovedPage(), 0) << "the tracker was not fed";
    if (c.expected > 0) {
      EXPECT_EQ(view_->VerticalIndicator().top, c.expected * client.Height() / dh);
    }
    EXPECT_EQ(view_->Controller()->Viewport()->PendingScrollY(), 0) << "the viewport handed the move over";
  }
  // Dragged on and on, the page stops at its end.
  for (int i = 0; i < 100 && ScrollY() < end; ++i) drag(600, 10);
  EXPECT_EQ(ScrollY(), end);
  drag(700, 400);
  EXPECT_EQ(ScrollY(), end) << "past the end nothing moves";
}

// A tick count of the test's own, so that a flick and its glide take the
// same time however loaded the machine is: during the gesture the test moves
// it on by each step, and it creeps on by only a millisecond every 64 reads
// (what runs between the steps, as timers due on a loaded machine, barely
// moves it, and a wait for time to pass still ends); once the glide runs it
// moves on by a millisecond at every read.
uint32_t g_flickTicks = 0;
uint32_t g_flickReads = 0;
bool g_flickGliding = false;
uint32_t FlickTicks() {
  if (g_flickGliding) return g_flickTicks++;
  if (++g_flickReads % 64 == 0) ++g_flickTicks;
  return g_flickTicks;
}

TEST_F(InputTest, AFlickGlidesOnAfterTheRelease) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  auto& host = engine_->host();
  g_flickTicks = fw_Ticks();
  g_flickGliding = false;
  fw_SetTickSource(&FlickTicks);
  struct RealClockAfter {
    ~RealClockAfter() { fw_SetTickSource(nullptr); }
  } realClockAfter;
  constexpr uint32_t kStepMs = 20;
  host.Press(240, 600);
  for (int y = 560; y >= 420; y -= 35) {
    g_flickTicks += kStepMs;
    host.Move(240, y);
  }
  int32_t x = 0, shown = 0;
  view_->Controller()->GetScrollPosition(&x, &shown, 0);
  g_flickTicks += kStepMs;
  host.Release(240, 420);
  g_flickGliding = true;
  Pump(800);
  EXPECT_GT(ScrollY(), shown + 20) << "the page kept moving after the release";
  int32_t dw = 0, dh = 0;
  view_->Controller()->GetDocumentSize(&dw, &dh);
  fwRect client;
  view_->GetClientRect(&client);
  EXPECT_LE(ScrollY(), dh - client.Height()) << "the glide stops at the end of the page";
}

TEST_F(InputTest, APressDuringAGlideStopsIt) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  auto& host = engine_->host();
  host.Press(240, 700);
  for (int y = 660; y >= 300; y -= 60) host.Move(240, y);
  host.Release(240, 300);
  Pump(80);
  host.Press(240, 400);
  Pump(50);
  const int32_t stopped = ScrollY();
  Pump(500);
  EXPECT_EQ(ScrollY(), stopped);
  host.Release(240, 400);
  Pump(50);
}

TEST_F(InputTest, TextInputStatesAndTheHostEditingAFocusedField) {
  struct Case {
    uint32_t from;
    uintptr_t on;
    uint32_t to;
  } cases[] = {{1, 1, 2}, {2, 1, 2}, {3, 1, 3}, {0, 1, 3}, {1, 0, 1}, {2, 0, 1}, {3, 0, 0}, {0, 0, 0}};
  for (const Case& c : cases) {
    view_->SetTextInputState(c.from);
    EXPECT_EQ(L().OnTextInputState(C(), c.on, 0), 1);
    EXPECT_EQ(view_->TextInputState(), c.to) << c.from << " " << c.on;
  }
  for (uint32_t from : {0u, 1u, 2u, 3u}) {
    view_->SetTextInputState(from);
    view_->ReleaseTracker();
    EXPECT_EQ(view_->TextInputState(), 1u);
  }
  EXPECT_EQ(L().OnTextInputState(nullptr, 1, 0), 2);

  // The host edits a focused field and the text reaches it.
  ASSERT_TRUE(Load(view_, Url("/form")));
  uintptr_t input = Element(u"INPUT");
  ASSERT_NE(input, 0u);
  intptr_t seenCapacity = -1;
  std::string seenText;
  ViewTest::TextExchange() = [&](fwHostTextRecord* record) -> intptr_t {
    seenCapacity = record->capacity;
    seenText = record->text;
    std::strcpy(record->text, "edited \xc3\xa9 text");
    return 1;
  };
  EXPECT_EQ(L().OnFocusElement(C(), input, 0), 1);
  EXPECT_EQ(view_->FocusedElement(), input);
  EXPECT_EQ(view_->ElementKind(), 1);
  EXPECT_EQ(view_->ElementFocused(), 1);
  L().OnTextInputState(C(), 1, 0);
  EXPECT_EQ(view_->TextInputState(), 2u);
  EXPECT_EQ(L().OnTapDone(C(), 0, 0, 0), 2);
  EXPECT_EQ(seenCapacity, 512) << "a five-character field gets 512 bytes";
  EXPECT_EQ(seenText, "hello");
  EXPECT_EQ(view_->TextInputState(), 2u);
  char buffer[64] = {};
  uint32_t length = sizeof buffer;
  ASSERT_EQ(view_->Controller()->GetFieldValue(input, buffer, &length), 1);
  EXPECT_STREQ(buffer, "edited \xc3\xa9 text");
  // Blurred: the element is let go.
  EXPECT_EQ(L().OnBlurElement(C(), input, 0), 1);
  EXPECT_EQ(view_->FocusedElement(), 0u);
  EXPECT_EQ(view_->ElementKind(), 0);
}

TEST_F(InputTest, AHostThatOverfillsTheBufferIsCutAtACharacter) {
  ASSERT_TRUE(Load(view_, Url("/form")));
  uintptr_t area = Element(u"TEXTAREA");
  ASSERT_NE(area, 0u);
  ViewTest::TextExchange() = [&](fwHostTextRecord* record) -> intptr_t {
    // Fills every byte of the capacity with two-byte characters and an odd
    // last byte, leaving no terminator.
    for (intptr_t i = 0; i + 1 < record->capacity; i += 2) {
      record->text[i] = char(0xc3);
      record->text[i + 1] = char(0xa9);
    }
    record->text[record->capacity - 1] = char(0xc3);
    return 1;
  };
  ASSERT_EQ(L().OnFocusElement(C(), area, 0), 1);
  EXPECT_EQ(view_->ElementKind(), 2);
  L().OnTextInputState(C(), 1, 0);
  L().OnTapDone(C(), 0, 0, 0);
  char buffer[2048] = {};
  uint32_t length = sizeof buffer;
  ASSERT_EQ(view_->Controller()->GetFieldValue(area, buffer, &length), 1);
  EXPECT_EQ(std::strlen(buffer), 510u);
  EXPECT_EQ(uint8_t(buffer[509]), 0xa9);
}

TEST_F(InputTest, ANonEditableElementIsIgnoredAndTheCoreEndingEditingReleasesIt) {
  ASSERT_TRUE(Load(view_, Url("/form")));
  uintptr_t paragraph = Element(u"P");
  ASSERT_NE(paragraph, 0u);
  EXPECT_EQ(L().OnFocusElement(C(), paragraph, 0), 1);
  EXPECT_EQ(view_->FocusedElement(), 0u);
  EXPECT_EQ(view_->ElementFocused(), 0);
  uintptr_t input = Element(u"INPUT");
  ASSERT_EQ(L().OnFocusElement(C(), input, 0), 1);
  view_->SetTextInputState(0);
  L().OnTapDone(C(), 0, 0, 0);
  EXPECT_EQ(view_->TextInputState(), 1u);
  EXPECT_EQ(view_->FocusedElement(), 0u);
}

TEST_F(InputTest, KeyZoomStepsWhileTheHostHandsMessage2027Back) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  int32_t before = 0;
  view_->Controller()->GetZoomPercent(&before);
  // Arrow keys outside zoom mode do nothing.
  EXPECT_EQ(view_->HandleKeyDown(KC_UP), 0);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE);
  view_->EnterZoomMode();
  EXPECT_EQ(view_->InteractionMode(), BVMODE_ZOOM);
  EXPECT_TRUE(view_->ZoomModeTimerRunning());
  engine_->host().ClearMessages();
  view_->SetLastKey(KC_UP);
  EXPECT_EQ(view_->HandleKeyDown(KC_UP), 0);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_KEY_ZOOM);
  Pump(400);
  const int handed = engine_->host().Count(2027);
  EXPECT_GE(handed, 3) << "each step waits for the host's 2027";
  view_->SetLastKey(0);
  EXPECT_EQ(view_->HandleKeyUp(KC_UP), 1);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_ZOOM);
  EXPECT_TRUE(view_->StepTimerRunning());
  Pump(200);
  EXPECT_LE(engine_->host().Count(2027), handed + 1) << "the steps end with the release";
  // 1000 ms after the release the view is refreshed.
  engine_->host().PumpUntil([&] { return view_->InteractionMode() == BVMODE_IDLE; }, 3000);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE);
  EXPECT_FALSE(view_->StepTimerRunning());
  int32_t after = 0;
  view_->Controller()->GetZoomPercent(&after);
  EXPECT_GT(after, before) << "KC_UP zooms in";
}

TEST_F(InputTest, AHostThatDropsMessage2027LeavesOneStep) {
  ASSERT_TRUE(Load(view_, Url("/long")));
  auto& host = engine_->host();
  host.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m != 2027) Browser_OnEvent(w, m, wp, lp);
    return 0;
  });
  view_->EnterZoomMode();
  host.ClearMessages();
  view_->HandleKeyDown(KC_DOWN);
  Pump(400);
  EXPECT_EQ(host.Count(2027), 1);
  view_->HandleKeyUp(KC_DOWN);
  view_->HandleKeyDown(KC_DELETE);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE);
  host.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    Browser_OnEvent(w, m, wp, lp);
    return 0;
  });
}

TEST_F(InputTest, TheBackKeyGoesBackOnlyWithThePageActive) {
  ASSERT_TRUE(Load(view_, Url("/page/1")));
  ASSERT_TRUE(Load(view_, Url("/page/2")));
  struct Case {
    uint8_t active;
    uint32_t textState;
    int down, up;
  } cases[] = {{0, 1, 0, 0}, {1, 2, 0, 0}};
  for (const Case& c : cases) {
    view_->SetPageActive(c.active);
    view_->SetTextInputState(c.textState);
    EXPECT_EQ(view_->HandleKeyDown(KC_DELETE), c.down);
    EXPECT_EQ(view_->HandleKeyUp(KC_DELETE), c.up);
    EXPECT_EQ(UrlOf(view_), Url("/page/2"));
  }
  view_->SetTextInputState(1);
  view_->SetPageActive(1);
  EXPECT_EQ(view_->HandleKeyDown(KC_DELETE), 1);
  EXPECT_EQ(view_->BackKeyPending(), 1);
  EXPECT_EQ(view_->HandleKeyUp(KC_DELETE), 1);
  EXPECT_EQ(view_->BackKeyPending(), 0);
  WaitIdle(view_);
  EXPECT_EQ(UrlOf(view_), Url("/page/1"));
}

// A keyboard's history keys (the host sends Alt+Left and Alt+Right as them)
// and Backspace outside a field move through the history, as the host's key
// messages bring them; Backspace while a field is edited does not.
TEST_F(InputTest, HistoryKeysAndBackspaceMoveThroughTheHistory) {
  ASSERT_TRUE(Load(view_, Url("/page/1")));
  ASSERT_TRUE(Load(view_, Url("/page/2")));
  view_->SetPageActive(1);
  struct Case {
    WPARAM virtualKey;
    uint32_t textState;
    const char* after;
  } cases[] = {
      {0xA6, 1, "/page/1"},  // back
      {0xA7, 1, "/page/2"},  // forward
      {VK_BACK, 2, "/page/2"},  // a field is edited: the key is the field's
      {VK_BACK, 1, "/page/1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.virtualKey);
    view_->SetTextInputState(c.textState);
    fwHostMessage down = {engine_->window(), WM_KEYDOWN, c.virtualKey, 1};
    fw_PostEvent(&down);
    fwHostMessage up = {engine_->window(), WM_KEYUP, c.virtualKey, static_cast<LPARAM>(0xC0000001u)};
    fw_PostEvent(&up);
    Pump(100);
    WaitIdle(view_);
    EXPECT_EQ(UrlOf(view_), Url(c.after));
  }
  view_->SetTextInputState(1);
}

TEST_F(InputTest, TheBackKeyStopsALoad) {
  ASSERT_TRUE(Load(view_, Url("/page/1")));
  view_->SetPageActive(1);
  fwBrowserHandle* handle = view_->Handle();
  handle->control->Navigate(handle, Url("/slow").c_str());
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return view_->Controller()->MainFrameLoading() != 0; }, 5000));
  EXPECT_EQ(view_->HandleKeyDown(KC_DELETE), 1);
  EXPECT_EQ(view_->HandleKeyUp(KC_DELETE), 1);
  EXPECT_EQ(view_->Controller()->MainFrameLoading(), 0u);
}

TEST_F(InputTest, ZoomKeysScriptScrollingAndTheHandBack) {
  ASSERT_TRUE(Load(view_, Url("/page/1")));
  probe_->seen.clear();
  EXPECT_EQ(view_->HandleKeyDown(2064), 1);
  Pump(50);
  const auto* command = probe_->Last(EV_COMMAND);
  ASSERT_NE(command, nullptr);
  EXPECT_EQ(command->param1, SCREEN_ZOOM_LEVEL);
  view_->EnterZoomMode();
  EXPECT_EQ(view_->HandleKeyDown(2065), 0);
  view_->HandleKeyDown(KC_DELETE);

  // Script scrolling works only between begin and end.
  ASSERT_TRUE(Load(view_, Url("/long")));
  EXPECT_EQ(L().OnScriptScroll(C(), 0, uintptr_t(intptr_t(-100))), 2);
  EXPECT_EQ(L().OnScriptScrollBegin(C(), 0, 0), 1);
  EXPECT_EQ(view_->ScriptScrolling(), 1);
  EXPECT_EQ(L().OnScriptScroll(C(), 0, uintptr_t(intptr_t(-100))), 1);
  EXPECT_EQ(L().OnScriptScroll(C(), 0, 0), 2) << "a zero move without over-scroll does nothing";
  L().OnScriptScrollEnd(C(), 0, 0);
  EXPECT_EQ(view_->ScriptScrolling(), 0);
  EXPECT_EQ(ScrollY(), 100);

  // The press copies and the taken flag of the hand-back.
  // A press the page took: the byte is set until the release's hand-back.
  EXPECT_EQ(L().OnPointerDown(C(), 1, uintptr_t(intptr_t(-5)), 40), 1);
  EXPECT_EQ(view_->PageTookPress(), 1);
  EXPECT_EQ(view_->PointerHeld(), 1);
  EXPECT_EQ(L().OnPointerUp(C(), 1, 10, 40), 1);
  EXPECT_EQ(view_->PageTookPress(), 0);
  EXPECT_EQ(view_->PointerHeld(), 0);
  // A double click the page took is not dispatched.
  EXPECT_EQ(L().OnDoubleClick(C(), 1, 10, 40), 1);
  EXPECT_EQ(view_->InteractionMode(), BVMODE_IDLE);
  EXPECT_EQ(L().OnPointerDown(nullptr, 0, 0, 0), 2);
}

}  // namespace
