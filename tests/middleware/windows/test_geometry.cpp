// Window geometry: what a move repaints, client areas with borders and
// bars, bars made and removed by style and content size, the corner,
// borders taken off the content, scrolling and the default reaction to bar
// notifications, on the started engine's headless host.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/windows/scrollbar_fixture.h"

namespace wintest {
namespace {

using Lines = std::vector<std::string>;

// ------------------------------------------------------------ moves

struct MoveCase {
  // Used as the suffix of the test name, so it must be unique in the table and made of letters and
  // digits.
  const char* name;
  fwRect to;            // new rectangle (parent positions; the parent is the root)
  uint32_t style;
  fwRect rootInvalid;   // what the root must repaint (screen positions)
};

// The window starts at (100, 100, 150, 150).
const MoveCase kMoveCases[] = {
    {"RightByTen", {110, 100, 160, 150}, 0, {100, 100, 110, 150}},
    {"LeftByTen", {90, 100, 140, 150}, 0, {140, 100, 150, 150}},
    {"DownByTen", {100, 110, 150, 160}, 0, {100, 100, 150, 110}},
    {"UpByTen", {100, 90, 150, 140}, 0, {100, 140, 150, 150}},
    {"Diagonal", {110, 110, 160, 160}, 0, {100, 100, 150, 150}},
    {"NoOverlap", {300, 100, 350, 150}, 0, {100, 100, 150, 150}},
    {"WiderOnOneSide", {100, 100, 170, 150}, 0, {100, 100, 150, 150}},
    {"SameRectangle", {100, 100, 150, 150}, 0, {0, 0, 0, 0}},
};

// Takes its windows and trace from the scroll bar fixture and its row from the parameter
// interface, so each row runs as a test of its own with a new fixture.
class MoveTable : public ScrollBarTest, public ::testing::WithParamInterface<MoveCase> {};

// A strip is expected where the window keeps its size, moves along one axis and still overlaps its
// old place: from 100..150 to 110..160 leaves 100..110. The diagonal, disjoint and widening rows
// expect the whole old rectangle, even though the widened window covers all of it again.
TEST_P(MoveTable, TheRootRepaintsWhatTheMoveUncovered) {
  const MoveCase& c = GetParam();
  ProbeWindow* w = Win("W", fwRect(100, 100, 150, 150), nullptr, c.style);
  // Paints what creating the window left pending, so that the root's invalid area afterwards comes
  // from the move alone.
  Cycle();
  mwWindow* root = shell_->RootWindow();
  ASSERT_FALSE(root->IsInvalid());
  Trace().clear();
  // MoveWindow takes a width and a height, while the table holds edges: {110, 100, 160, 150}
  // becomes 110, 100, 50, 50.
  ASSERT_EQ(w->MoveWindow(c.to.left, c.to.top, c.to.Width(), c.to.Height(), 1), MW_OK);
  EXPECT_EQ(root->InvalidArea(), c.rootInvalid) << RectText(root->InvalidArea());
  EXPECT_EQ(w->ScreenRect(), c.to);
  if (c.to != fwRect(100, 100, 150, 150)) {
    EXPECT_EQ(w->InvalidArea(), c.to) << "the window itself repaints whole";
    // Trace entries are the window's name and the event id in hex. The queue has not been
    // processed since the move, so the entry shows that the event did not wait there.
    EXPECT_NE(std::find(Trace().begin(), Trace().end(), "W:2005"), Trace().end()) << "EV_SIZE at once";
    // The size is packed with the width in the low 16 bits and the height above them: 50 by 50
    // gives 50 + 50 * 65536 = 3276850.
    EXPECT_EQ(w->last.param2, uintptr_t(c.to.Width() | (c.to.Height() << 16)));
  } else {
    // Moving to the same rectangle still answers MW_OK but sends nothing.
    EXPECT_TRUE(Trace().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, MoveTable, ::testing::ValuesIn(kMoveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// MW_FAIL here does not mean that the window stayed where it was: the new rectangle is stored,
// with 20 + 40 = 60 for the right and bottom edges. A caller must not undo or repeat the move
// because of the answer.
TEST_F(ScrollBarTest, MovingAHiddenWindowChangesItsGeometryAndAnswersNone) {
  ProbeWindow* w = Win("W", fwRect(10, 10, 60, 60));
  w->Show(0, 0);
  EXPECT_EQ(w->MoveWindow(20, 20, 40, 40, 1), MW_FAIL);
  EXPECT_EQ(w->Rect(), fwRect(20, 20, 60, 60));
  EXPECT_FALSE(w->IsInvalid());
}

// Both windows start with content 300 high in a height of 100, so both need a bar. At a height of
// 400 the content fits: the automatic bar goes, while the one asked for by style stays with
// nothing to scroll.
TEST_F(ScrollBarTest, ResizingToAFittingSizeRemovesAnAutomaticBarButKeepsAFixedOne) {
  ProbeWindow* automatic = Win("A", fwRect(0, 0, 100, 100), nullptr, MWS_AUTOVSCROLL);
  ProbeWindow* fixed = Win("F", fwRect(200, 0, 300, 100), nullptr, MWS_VSCROLL);
  // 92 is the width left beside an 8 wide bar in a window of 100, so the content never asks for
  // horizontal scrolling.
  for (ProbeWindow* w : {automatic, fixed}) w->SetContentSize(92, 300);
  ASSERT_NE(automatic->VerticalBar(), nullptr);
  ASSERT_NE(fixed->VerticalBar(), nullptr);
  automatic->MoveWindow(0, 0, 100, 400, 1);
  fixed->MoveWindow(200, 0, 100, 400, 1);
  EXPECT_EQ(automatic->VerticalBar(), nullptr);
  EXPECT_NE(fixed->VerticalBar(), nullptr);
  // Bar rectangles are relative to their window: the left edge is 100 - 8 = 92 although the window
  // itself starts at 200.
  EXPECT_EQ(VBar(fixed)->Rect(), fwRect(92, 0, 100, 400)) << "the bar follows the new height";
  EXPECT_EQ(VBar(fixed)->Range(), 0u) << "range given again: the content fits";
}

// ------------------------------------------------------------ client areas

TEST_F(ScrollBarTest, ALeftBarMovesTheClientAreaAndTheWindowRectangle) {
  ProbeWindow* parent = Win("P", fwRect(0, 0, 300, 300));
  ProbeWindow* w = Win("W", fwRect(10, 10, 110, 110), parent, MWS_VSCROLL | MWS_LEFTSCROLLBAR);
  ASSERT_NE(VBar(w), nullptr);
  EXPECT_EQ(VBar(w)->Rect(), fwRect(0, 0, 8, 100));
  fwRect client;
  EXPECT_EQ(w->GetClientRect(&client), MW_OK);
  // The client area is given in the window's own positions and starts right of the bar.
  EXPECT_EQ(client, fwRect(8, 0, 100, 100));
  EXPECT_EQ(w->GetRect(0, &client), MW_OK);
  // The same area in the parent's positions: 10 for the window plus 8 for the bar gives 18.
  EXPECT_EQ(client, fwRect(18, 10, 110, 110));
  fwRect window;
  EXPECT_EQ(w->GetWindowRect(&window), MW_OK);
  // GetWindowRect leaves the left bar out too, so its left edge is 18 and not the 10 the window
  // was created with.
  EXPECT_EQ(window, fwRect(18, 10, 110, 110));
  int32_t thickness = 0, height = 0;
  w->GetClientHeight(3, &thickness);
  w->GetClientHeight(0, &height);
  EXPECT_EQ(thickness, 8) << "kind 3 answers the vertical bar's width";
  EXPECT_EQ(height, 100);
  EXPECT_EQ(w->GetClientRect(nullptr), MW_E_INVALID_PARAMETER);
  // Both bars: the horizontal one on the bottom, right of the left bar,
  // with the corner between them.
  w->SetStyle(MWS_VSCROLL | MWS_HSCROLL | MWS_LEFTSCROLLBAR);
  ASSERT_NE(HBar(w), nullptr);
  // The bar starts after the 8 wide left bar and takes the bottom 8 rows, 92 to 100.
  EXPECT_EQ(HBar(w)->Rect(), fwRect(8, 92, 100, 100));
  ASSERT_NE(w->Corner(), nullptr);
  EXPECT_EQ(w->Corner()->Kind(), MW_KIND_CORNER);
  EXPECT_EQ(w->Corner()->Rect(), fwRect(0, 92, 8, 100));
  // The largest signed 32-bit value, so no sibling can have a higher order.
  EXPECT_EQ(w->Corner()->Order(), 0x7fffffff);
  w->GetClientHeight(3, &thickness);
  w->GetClientHeight(0, &height);
  EXPECT_EQ(thickness, 8);
  // The horizontal bar takes 8 of the 100 rows.
  EXPECT_EQ(height, 92);
  w->SetStyle(MWS_VSCROLL | MWS_LEFTSCROLLBAR);
  EXPECT_EQ(w->Corner(), nullptr) << "removing a bar removes the corner";
  EXPECT_EQ(VBar(w)->Rect(), fwRect(0, 0, 8, 100)) << "the other bar takes the freed space";
}

// The content starts at 100 by 100 and shrinks with each call: a left border of 3 gives 97, the
// same call again 94, and a border of 2 on all sides 94 - 4 = 90 by 100 - 4 = 96. Code that sets
// borders repeatedly therefore has to set the content size again.
TEST_F(ScrollBarTest, BordersComeOffTheContentAtEveryCall) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100), nullptr, MWS_VSCROLL);
  EXPECT_EQ(w->SetBorders(nullptr, nullptr, nullptr, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(w->SetBorder(nullptr), MW_E_INVALID_PARAMETER);
  const mwBorderSide left = {0x123456, 3, 1};
  ASSERT_EQ(w->SetBorders(&left, nullptr, nullptr, nullptr), MW_OK);
  mwBorderSide sides[4] = {};
  w->GetBorders(&sides[0], &sides[1], &sides[2], &sides[3]);
  EXPECT_EQ(sides[0].width, 3);
  // Sides passed as null get no width but take the colour of the side that was given.
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(sides[i].width, 0) << i;
    EXPECT_EQ(sides[i].color, 0x123456u) << i;
  }
  int32_t width = 0, height = 0;
  w->GetContentSize(&width, &height);
  EXPECT_EQ(width, 97);
  EXPECT_EQ(height, 100);
  w->SetBorders(&left, nullptr, nullptr, nullptr);
  w->GetContentSize(&width, &height);
  EXPECT_EQ(width, 94) << "every call takes the widths off again";
  const mwBorderSide all = {0, 2, 0};
  ASSERT_EQ(w->SetBorder(&all), MW_OK);
  w->GetContentSize(&width, &height);
  EXPECT_EQ(width, 90);
  EXPECT_EQ(height, 96);
  // The right border ends the bar at 100 - 2 = 98 and its width of 8 starts it at 90; the top and
  // bottom borders cut it to 2..98.
  EXPECT_EQ(VBar(w)->Rect(), fwRect(90, 2, 98, 98)) << "the bar moves inside the borders";
  // With this switch on, the next SetBorder no longer subtracts its widths.
  w->SetBordersInContent(1);
  w->SetBorder(&all);
  w->GetContentSize(&width, &height);
  EXPECT_EQ(width, 90) << "borders in the content leave it alone";
}

// ------------------------------------------------------------ bars by content

TEST_F(ScrollBarTest, AnAutomaticBarComesAndGoesWithTheContentAndTheClientAreaFollows) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100), nullptr, MWS_AUTOVSCROLL);
  EXPECT_EQ(w->VerticalBar(), nullptr);
  // Clears the events of creation, so that the first entry below belongs to the change of content
  // size.
  Trace().clear();
  ASSERT_EQ(w->SetContentSize(92, 300), MW_OK);
  ASSERT_NE(VBar(w), nullptr);
  EXPECT_EQ(Trace().front(), "W:201a");
  EXPECT_TRUE(VBar(w)->Visible());
  EXPECT_EQ(VBar(w)->Range(), 300u);
  int32_t width = 0;
  // The client area loses the bar's 8 pixels, and gets them back once the bar is gone.
  w->GetClientWidth(0, &width);
  EXPECT_EQ(width, 92);
  // The bar reaches the screen with the theme's scroll-bar background.
  Cycle();
  const uint32_t background = mwTheme::GetInstance()->Color(7, 0);
  // Column 97 lies inside the bar, which spans 92 to 100. The mask drops the top byte, so only the
  // colour bits are compared.
  EXPECT_EQ(E().host().Pixel(97, 50) & 0xffffffu, ScreenPixel(background));
  Trace().clear();
  ASSERT_EQ(w->SetContentSize(92, 80), MW_OK);
  EXPECT_EQ(w->VerticalBar(), nullptr);
  // The whole trace is compared, so both the order of the two entries and the absence of others
  // count.
  EXPECT_EQ(Trace(), (Lines{"hook:2001", "W:201b"}));
  w->GetClientWidth(0, &width);
  EXPECT_EQ(width, 100);
}

// Handler and user data are set on the bar but survive its removal: the window hands them to the
// bar it makes later. The checks ask the window for its bar again instead of using the old
// pointer.
TEST_F(ScrollBarTest, ARemovedBarHandsItsHandlerToTheNextOne) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100), nullptr, MWS_VSCROLL);
  mwScrollBar* bar = VBar(w);
  ASSERT_NE(bar, nullptr);
  bar->SetNotifyHandler(&ScrollBarTest::Notified);
  bar->SetUserData(0x5151);
  w->SetStyle(0);
  EXPECT_EQ(w->VerticalBar(), nullptr);
  w->SetStyle(MWS_VSCROLL);
  ASSERT_NE(VBar(w), nullptr);
  EXPECT_EQ(VBar(w)->NotifyHandler(), &ScrollBarTest::Notified);
  EXPECT_EQ(VBar(w)->UserData(), 0x5151u);
  EXPECT_EQ(VBar(w)->Order(), 0x7fffffff);
}

TEST_F(ScrollBarTest, ABarWidthOfTheWindowGoesToItsNewBar) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  // Set while the window has no bar, so the width must be remembered until the style creates one:
  // 100 - 15 = 85 is then its left edge.
  w->SetVScrollBarWidth(15);
  w->SetStyle(MWS_VSCROLL);
  ASSERT_NE(VBar(w), nullptr);
  EXPECT_EQ(VBar(w)->Rect(), fwRect(85, 0, 100, 100));
  EXPECT_EQ(VBar(w)->ArrowLength(), 11);
}

// ------------------------------------------------------------ scrolling

TEST_F(ScrollBarTest, ScrollingClampsAndRepaints) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100), nullptr, MWS_VSCROLL);
  w->SetContentSize(92, 1000);
  // Clears the pending repaint first; otherwise the invalid state checked below could come from
  // the new content size.
  Cycle();
  EXPECT_EQ(w->ScrollTo(-5, -7), MW_OK);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 0));
  EXPECT_TRUE(w->IsInvalid()) << "ScrollTo forces the repaint of the same position";
  Cycle();
  // The furthest position for content 1000 high in a view of 100 is 1000 - 100 = 900.
  w->ScrollTo(0, 900);
  EXPECT_EQ(w->Scroll(), fwPoint(0, 900));
  // The track is the height of 100 less two arrows of 8. The thumb gets 84 * 100 / 1000 = 8 of it,
  // so its last position is 84 - 8 = 76.
  EXPECT_EQ(VBar(w)->ThumbPosition(), 76u) << "the thumb (8 long) at the end of the track (84)";
  w->SetContentSize(92, 500);
  // The old position of 900 lies past the end of the shorter content; the new limit is 500 - 100 =
  // 400.
  EXPECT_EQ(w->Scroll(), fwPoint(0, 400)) << "clamped to the new content";
  // The event waits in the queue, so it reaches the trace only after this call.
  M()->ProcessQueue();
  EXPECT_NE(std::find(Trace().begin(), Trace().end(), "W:2006"), Trace().end()) << "EV_SCROLL posted";
}

TEST_F(ScrollBarTest, OnScrollStepsByTheHeightOfALetter) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  // The step is the height of "p" in the font of size 13 (one pixel on a
  // device root without fonts); the table holds for any step.
  const int32_t s = w->ScrollLineStep();
  ASSERT_GT(s, 0);
  // Integer division drops partial lines. With a step of 13 there would be 76 rows and 7 to a
  // page, so the last page would start at (76 - 7) * 13 = 897, not at 900.
  const int32_t rows = 1000 / s, page = 100 / s;
  const int32_t last = (rows - page) * s;
  w->SetContentSize(100, 1000);
  struct Row {
    const char* name;
    int32_t start;
    uint32_t code;
    int32_t expected;
  };
  const Row rows_[] = {
      {"line down", 0, MW_SB_LINE_DOWN, s},
      {"line down before the last page", last - s, MW_SB_LINE_DOWN, last},
      {"line down stops at the last page", last, MW_SB_LINE_DOWN, last},
      {"line up", 3 * s, MW_SB_LINE_UP, 2 * s},
      {"line up at the top", 0, MW_SB_LINE_UP, 0},
      {"page down", 0, MW_SB_PAGE_DOWN, page * s},
      {"page down lands on the last page", last - s, MW_SB_PAGE_DOWN, last},
      {"page down at the last page", last, MW_SB_PAGE_DOWN, last},
      {"page up", 2 * page * s, MW_SB_PAGE_UP, page * s},
      {"page up near the top", s, MW_SB_PAGE_UP, 0},
  };
  for (const Row& row : rows_) {
    SCOPED_TRACE(row.name);
    w->ScrollTo(0, row.start);
    // ScrollTo clamps, so a start outside the range would silently test another position; the
    // assertion stops that.
    ASSERT_EQ(w->Scroll().y, row.start);
    // The third field carries the scroll code. The fourth is 0 here because these codes need no
    // position, unlike the thumb and drag codes.
    EXPECT_EQ(w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, row.code, 0})), MW_OK);
    EXPECT_EQ(w->Scroll().y, row.expected);
  }
  // Line steps to the right stop at the last page of columns as well.
  w->SetContentSize(300, 1000);
  w->ScrollTo(0, 0);
  // Far more steps than needed: even at one pixel a step the end is reached after 300 - 100 = 200
  // of them.
  for (int i = 0; i < 1000; ++i) w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SB_LINE_RIGHT, 0}));
  EXPECT_EQ(w->Scroll().x, (300 / s - 100 / s) * s);
}

TEST_F(ScrollBarTest, WithoutAFontALineIsOnePixel) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 100));
  w->SetContentSize(100, 1000);
  // The font functions are shared by the whole process, so they are put back at the end. The
  // checks in between are non-fatal ones, because a fatal one would return before the restore and
  // leave later tests without fonts.
  mwControlFontOps* saved = mw_GetControlFontOps();
  mw_SetControlFontOps(nullptr);
  EXPECT_EQ(w->ScrollLineStep(), 1);
  w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SB_LINE_DOWN, 0}));
  EXPECT_EQ(w->Scroll().y, 1);
  w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SB_PAGE_DOWN, 0}));
  // A page is then 100 lines of one pixel, added to the 1 already scrolled.
  EXPECT_EQ(w->Scroll().y, 101);
  mw_SetControlFontOps(saved);
}

TEST_F(ScrollBarTest, OnScrollFollowsTheThumbAndTheHorizontalDrag) {
  ProbeWindow* w = Win("W", fwRect(0, 0, 100, 200), nullptr, MWS_VSCROLL);
  w->SetContentSize(92, 1000);
  const int32_t s = w->ScrollLineStep();
  // Thumb at track pixel 8 + 92 = 100 of 184: (100 - 8) * 1000 / 184.
  w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SB_THUMB, uintptr_t(100u << 16)}));
  EXPECT_EQ(w->Scroll().y, 500);
  // A press sets the drag anchor, a horizontal drag steps one line.
  w->SetContentSize(1000, 1000);
  w->ScrollTo(0, 0);
  // Here the low 16 bits hold the horizontal position and the high ones the vertical: a press at
  // (40, 7).
  w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SBN_HPRESS, uintptr_t(40 | (7 << 16))}));
  w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SBN_HDRAG, uintptr_t(45 | (7 << 16))}));
  // The pointer moved by 5, yet the window scrolls by one line step: the distance gives only the
  // direction.
  EXPECT_EQ(w->Scroll().x, s);
  w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SBN_HDRAG, uintptr_t(45 | (7 << 16))}));
  EXPECT_EQ(w->Scroll().x, s) << "no movement since the anchor";
  w->OnScroll(mwScrollInput::Of({EV_SCROLL, 0, MW_SBN_HDRAG, uintptr_t(41 | (7 << 16))}));
  // The drag to 45 also moved the anchor there, so 41 counts as a move to the left. Measured from
  // the press at 40 it would have scrolled right.
  EXPECT_EQ(w->Scroll().x, 0);
}

}  // namespace
}  // namespace wintest
