// The part list view: press, release and tap scripts through the headless
// host on rows whose parts are known, the early end of a release whose
// part-2 handler took over, and the label row's button in and out of the
// screen mode.
#include <gtest/gtest.h>

#include "tests/ui/toolkit/partlist/partlist_fixture.h"

namespace partlisttest {
namespace {

// A row cut into five 96-pixel columns: column n is part n.
class ZonedEntry : public uiListEntry {
 public:
  explicit ZonedEntry(int32_t height) { m_height = height; }
  // Columns are counted from the row's own left edge: with left at 0, x 240 gives 240 / 96 = 2. A
  // point outside the rectangle answers -1, which no column does.
  int HitTest(int32_t x, int32_t y) override {
    if (!m_rect.PtInRect(fwPoint(x, y))) return -1;
    return (x - m_rect.left) / 96;
  }
};

class Parts : public PartListTest {
 protected:
  void SetUp() override {
    PartListTest::SetUp();
    // A fatal failure or a skip in the base SetUp only leaves that function, so it is checked here
    // before list is used.
    if (HasFatalFailure() || IsSkipped()) return;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(list->AddItem(new ZonedEntry(kRowHeight)), 1);
  }
  // The middle of column `part` of row `index`.
  static fwPoint Column(int32_t index, int part) { return At(index, part * 96 + 48, kRowHeight / 2); }
};

TEST_F(Parts, APressAndReleaseOnOnePartSendsThatPartsEvent) {
  const struct {
    int part;
    uint32_t event;  // 0: none of the part events
    bool clicked;
  } cases[] = {
      {0, 0, true}, {1, EV_ROW_EVENT_32, false}, {2, EV_ROW_EVENT_30, false},
      {3, EV_ROW_EVENT_34, false}, {4, EV_ROW_EVENT_37, false},
  };
  for (const auto& c : cases) {
    // Reports add up over the table's turns, so they are emptied first; otherwise the counts of
    // one part would include those before it.
    listener->seen.clear();
    const fwPoint p = Column(1, c.part);
    Host().Press(p.x, p.y);
    ASSERT_EQ(list->PressedEntry(), list->GetItem(1)) << "part " << c.part;
    EXPECT_TRUE(list->GetItem(1)->IsPartPressedByte(c.part));
    Host().Release(p.x, p.y);
    EXPECT_EQ(listener->Of(UIEV_CLICKED).size(), c.clicked ? 1u : 0u) << "part " << c.part;
    // One notice in all: a part event comes without a click, and part 0 sends the click alone.
    EXPECT_EQ(Notices(), 1u) << "part " << c.part;
    if (c.event) {
      auto seen = listener->Of(c.event);
      ASSERT_EQ(seen.size(), 1u) << "part " << c.part;
      EXPECT_EQ(seen[0].param1, reinterpret_cast<uintptr_t>(list));
      EXPECT_EQ(seen[0].param2, 1u);
    } else {
      EXPECT_EQ(listener->Of(UIEV_CLICKED)[0].param2, 1u);
    }
    EXPECT_EQ(list->PressedEntry(), nullptr);
    // Every pressed byte of the row is looked at, not just c.part, so a mark left on another part
    // is caught too.
    for (int b = 0; b < uiListItem::kPressedParts; ++b) EXPECT_FALSE(list->GetItem(1)->IsPartPressedByte(b));
    EXPECT_FALSE(list->IsPressed());
  }
}

TEST_F(Parts, AReleaseAwayFromThePressedPartOrRowSendsNothing) {
  const struct {
    fwPoint press, release;
    const char* what;
  } cases[] = {
      {Column(0, 2), Column(0, 0), "button pressed, released on the body"},
      {Column(0, 4), Column(0, 1), "one part pressed, released on another"},
      {Column(0, 2), Column(2, 2), "pressed on one row, released on the same part of another"},
      {Column(1, 3), fwPoint(240, kTop + 3 * kRowHeight + 30), "released below the rows"},
  };
  for (const auto& c : cases) {
    listener->seen.clear();
    // Tap presses at its first point and releases at its second. A report needs both to fall on
    // the same part of the same row, and none of these pairs do.
    Tap(c.press, c.release);
    EXPECT_EQ(Notices(), 0u) << c.what;
    EXPECT_EQ(list->PressedEntry(), nullptr) << c.what;
    // The release may land on another row than the press, so the pressed bytes of all three rows
    // are checked.
    for (int i = 0; i < 3; ++i)
      for (int b = 0; b < uiListItem::kPressedParts; ++b)
        EXPECT_FALSE(list->GetItem(i)->IsPartPressedByte(b)) << c.what;
  }
}

TEST_F(Parts, ARowThatIsNotSelectableIsNeitherPressedNorClicked) {
  list->GetItem(1)->SetFlags(list->GetItem(1)->Flags() & ~UILI_SELECTABLE);
  for (int part : {0, 2}) {
    listener->seen.clear();
    const fwPoint p = Column(1, part);
    Host().Press(p.x, p.y);
    EXPECT_EQ(list->PressedEntry(), nullptr);
    EXPECT_FALSE(list->GetItem(1)->IsPartPressedByte(part));
    Host().Release(p.x, p.y);
    EXPECT_EQ(Notices(), 0u) << "part " << part;
  }
  // A tap on an empty list does nothing either.
  list->RemoveAllItems();
  // The list answers success even without rows. The count of notices is still 0 from the last turn
  // of the loop, as nothing was sent since.
  EXPECT_EQ(list->OnTap(40, 20), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Notices(), 0u);
}

TEST_F(Parts, APressSelectsTheRowAndTheReleaseUnselectsIt) {
  const fwPoint p = Column(2, 0);
  Host().Press(p.x, p.y);
  EXPECT_EQ(list->CurrentIndex(), 2);
  EXPECT_TRUE(list->GetItem(2)->IsSelected());
  EXPECT_TRUE(list->IsPressed());
  EXPECT_TRUE(list->HasFocus());
  Host().Release(p.x, p.y);
  EXPECT_FALSE(list->GetItem(2)->IsSelected());
  EXPECT_FALSE(list->HasFocus());
}

// A part-2 handler that empties the list (the rows go) and ends the release.
class Emptying : public uiWindow {
 public:
  // The rows are removed while the list is still inside its release, so the pressed entry is gone
  // when this returns. The returned answer decides whether the list goes on; other events are left
  // unhandled.
  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == EV_ROW_EVENT_30 && list) {
      list->RemoveAllItems();
      ++calls;
      return answer;
    }
    if (event.Id() == UIEV_CLICKED) ++clicks;
    return UI_NOT_HANDLED;
  }
  uiPartListView* list = nullptr;
  fwResult answer = UI_HANDLED_SUCCESS;
  int calls = 0;
  int clicks = 0;
};

TEST_F(Parts, APartTwoHandlerThatTakesOverEndsTheRelease) {
  Emptying handler;
  handler.list = list;
  list->AddListener(&handler);
  // Content coordinates: the list is not scrolled.
  EXPECT_EQ(list->OnPointerDown(2 * 96 + 48, 30), UI_HANDLED);
  ASSERT_NE(list->PressedEntry(), nullptr);
  // The handler's own answer comes back from the release. Point x 240 is in column 2 of the first
  // row, so event 30 is sent and the handler empties the list before the default steps run.
  EXPECT_EQ(list->OnPointerUp(2 * 96 + 48, 30), UI_HANDLED_SUCCESS);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->PressedEntry(), nullptr);
  EXPECT_TRUE(list->IsPressed()) << "the release ended before the default steps";
  // The first release left the pressed state set. Calling the base class's version directly
  // finishes it without the list's part handling, so the second press starts afresh.
  list->uiWindow::OnPointerUp(0, 0);
  // Any other answer goes on with the default steps.
  for (int i = 0; i < 2; ++i) ASSERT_EQ(list->AddItem(new ZonedEntry(kRowHeight)), 1);
  handler.answer = UI_NOT_HANDLED;
  list->OnPointerDown(2 * 96 + 48, 30);
  // The rows are removed again, yet the default steps run this time and must cope with an empty
  // list; they clear the pressed state.
  EXPECT_EQ(list->OnPointerUp(2 * 96 + 48, 30), UI_HANDLED);
  EXPECT_EQ(handler.calls, 2);
  EXPECT_FALSE(list->IsPressed());
}

// ------------------------------------------------------------ label rows

class LabelParts : public PartListTest {
 protected:
  // The middle of the button (layout rectangle 16) of row `index`.
  static fwPoint Button(int32_t index) { return At(index, (415 + 470) / 2, (5 + 62) / 2); }
  static fwPoint Body(int32_t index) { return At(index, 200, kRowHeight / 2); }
};

TEST_F(LabelParts, TheButtonSendsRowEvent30AndTheBodyClicks) {
  AddLabel("http://www.example.com/", 1, 0, 1);
  AddLabel("http://www.example.org/", 1, 0, 1);
  Paint();
  // Row 1 starts at y 67, so each vertical edge is 67 plus its offset in the row. The text keeps
  // 12 pixels from icon and button: it runs from 34 + 12 = 46 to 415 - 12 = 403.
  EXPECT_EQ(Label(1)->ButtonRect(), fwRect(415, 67 + 5, 470, 67 + 62));
  EXPECT_EQ(Label(1)->TextRect().right, 415 - 12);
  EXPECT_EQ(Label(1)->IconRect(), fwRect(19, 67 + 27, 34, 67 + 42));
  EXPECT_EQ(Label(1)->TextRect().left, 34 + 12);
  Tap(Button(1), Button(1));
  auto rows = listener->Of(EV_ROW_EVENT_30);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].param2, 1u);
  EXPECT_TRUE(listener->Of(UIEV_CLICKED).empty());
  listener->seen.clear();
  Tap(Button(0), Body(0));
  EXPECT_EQ(Notices(), 0u) << "pressed on the button, released on the body";
  Tap(Body(0), Body(0));
  auto clicks = listener->Of(UIEV_CLICKED);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].param2, 0u);
  EXPECT_EQ(Notices(), 1u);
}

TEST_F(LabelParts, ThePressedButtonShowsImage344) {
  uiLabelItem* row = AddLabel("http://www.example.com/", 1, 0, 1);
  row->SetFlags(row->Flags() | 0x8);
  Paint();
  EXPECT_TRUE(recording_->Asked(343));
  EXPECT_FALSE(recording_->Asked(344));
  const fwPoint b = Button(0);
  // Emptied before the press, so that the answers below speak only of images asked for by the
  // redraw that the press causes.
  recording_->asked.clear();
  Host().Press(b.x, b.y);  // the press redraws the row
  EXPECT_TRUE(recording_->Asked(344));
  EXPECT_FALSE(recording_->Asked(343));
  recording_->asked.clear();
  Host().Release(b.x, b.y);
  EXPECT_TRUE(recording_->Asked(343));
  EXPECT_FALSE(recording_->Asked(344));
}

TEST_F(LabelParts, InScreenModeTheButtonIsNeitherShownNorHit) {
  uiLabelItem* row = AddLabel("http://www.example.com/", 1, 0, 1);
  Paint();
  const fwPoint inButton(440, 30);  // content coordinates
  EXPECT_EQ(row->HitTest(inButton.x, inButton.y), UILABEL_PART_BUTTON);
  frameStandIn_.SetPointerModeFlag(1);
  recording_->asked.clear();
  Paint();
  EXPECT_FALSE(recording_->Asked(343));
  EXPECT_FALSE(recording_->Asked(344));
  EXPECT_EQ(row->TextRect().right, 480) << "the text takes the button's room";
  // The grid contains the point (440, 30), which was in the button before: 440 is a multiple of 5
  // and 30 of 3. ASSERT stops at the first wrong point instead of reporting each.
  for (int32_t x = 0; x < 480; x += 5)
    for (int32_t y = 0; y < kRowHeight; y += 3) ASSERT_NE(row->HitTest(x, y), UILABEL_PART_BUTTON) << x << "," << y;
  EXPECT_EQ(row->HitTest(inButton.x, inButton.y), UILABEL_PART_BODY);
  EXPECT_EQ(row->HitTest(inButton.x, kRowHeight + 5), -1);
  Tap(Button(0), Button(0));
  EXPECT_TRUE(listener->Of(EV_ROW_EVENT_30).empty());
  EXPECT_EQ(listener->Of(UIEV_CLICKED).size(), 1u) << "the button's place is body now";
  // A row without button never answers 2, whatever the mode.
  frameStandIn_.SetPointerModeFlag(0);
  // The last argument 0 makes the row without a button. The mode is back to 0, so the missing
  // button alone explains the answer; y is counted from this row's own top, as it is the second
  // row.
  uiLabelItem* plain = AddLabel("http://plain.example.com/", 1, 0, 0);
  Paint();
  EXPECT_EQ(plain->HitTest(440, plain->Rect().top + 30), UILABEL_PART_BODY);
}

}  // namespace
}  // namespace partlisttest
