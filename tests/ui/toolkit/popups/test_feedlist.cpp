// The feed list view with the feed screens' own rows (uiExtraTextRow, laid
// out by the 480x800 layout table): placing and inserting rows, removing
// with re-flow and the selection that follows, up and down with and without
// wrap-around, reorder keys, the swallowed keys, taps on the rows' parts,
// drag and drop by the icon, and painting (also of the dragged row).
#include <gtest/gtest.h>

#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiListRowFeed.h"
#include "ui/toolkit/uiRowListView.h"

namespace poptest {
namespace {

// A feed entry row 100 high (the height of its hit area) with a read mark,
// or an expanded entry 230 high, tall enough for its button.
uiExtraTextRow* MakeRow(uintptr_t data, bool selectable = true, int32_t kind = UIFEED_ENTRY) {
  auto* row = new uiExtraTextRow();
  row->SetKind(kind);
  row->SetMarkMode(1);
  row->SetText("Entry");
  row->SetHeight(kind == UIFEED_EXPANDED ? 230 : 100);
  row->SetUserWord(data);
  row->SetFlags(selectable ? 5 : 1);
  return row;
}

fwPoint Middle(const fwRect& r) { return fwPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// Records the view's reports; on a drop it reads the drop's result.
class Seen : public Listener {
 public:
  fwResult OnEvent(const uiEvent& event) override {
    // The drop is read during the report because the view empties its drag state once the release
    // is over; the event then goes on to be recorded like the others.
    if (event.Id() == EV_ROW_EVENT_33 && view) shown = view->GetShownRows(&dragged, &target, &down);
    return Listener::OnEvent(event);
  }
  uiFeedListView* view = nullptr;
  int shown = -1;
  uintptr_t dragged = 0, target = 0;
  int down = -1;
};

class FeedTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    if (HasFatalFailure()) return;
    // The layout table is set before rows are added, since a row's parts are laid out as soon as
    // it is placed.
    UseLayout();
    root_ = Gw(fwRect(0, 0, 480, 800));
    view_ = Own(new uiFeedListView());
    const fwRect r(0, 0, 480, 700);
    ASSERT_EQ(view_->Create(root_, &r, 0), 1);
    view_->Show(1, 0, 1);
    view_->AddListener(&seen_);
    seen_.view = view_;
  }
  // n rows with data 10, 11, ...; those in `unselectable` cannot be selected.
  void Fill(int n, std::vector<int> unselectable = {}) {
    for (int i = 0; i < n; ++i) {
      bool selectable = std::find(unselectable.begin(), unselectable.end(), i) == unselectable.end();
      ASSERT_EQ(view_->AddRow(MakeRow(uintptr_t(10 + i), selectable)), 1);
    }
  }
  std::vector<uintptr_t> Data() {
    std::vector<uintptr_t> out;
    for (int32_t i = 0; i < view_->RowCount(); ++i) out.push_back(view_->Row(i)->UserWord());
    return out;
  }
  int32_t Top(int32_t i) { return view_->Row(i)->Rect().top; }
  // A point of the row's body, clear of its icon and mark.
  fwPoint Body(int32_t i) { return fwPoint(250, Top(i) + 50); }
  uiWindow* root_ = nullptr;
  uiFeedListView* view_ = nullptr;
  Seen seen_;
};

TEST_F(FeedTest, RowsStackWithTheMarginAndGap) {
  Fill(3);
  EXPECT_EQ(view_->LineCount(), 3);
  for (int i = 0; i < 3; ++i) {
    uiDetailRow* row = view_->Row(i);
    // Each row is 100 high with a gap of 1 below it and a margin of 1 at the top and sides, so
    // tops are 101 apart: row 2 runs from 203 to 303.
    EXPECT_EQ(row->Rect(), fwRect(1, 1 + 101 * i, 479, 101 + 101 * i)) << i;
    EXPECT_EQ(row->RowWidth(), 478);
    EXPECT_EQ(row->View(), view_) << "the row knows its view";
    // Its parts are laid out where it was placed, before any paint.
    EXPECT_EQ(row->HitRect(), fwRect(1, 1 + 101 * i, 481, 101 + 101 * i)) << i;
    const fwPoint mark = Middle(row->MarkRect()), icon = Middle(row->FeedIconRect());
    EXPECT_EQ(row->HitTest(mark.x, mark.y), UIFEED_PART_MARK);
    EXPECT_EQ(row->HitTest(icon.x, icon.y), UIFEED_PART_ICON);
  }
  // The top margin, three rows and the two gaps between them: 1 + 300 + 2 = 303.
  EXPECT_EQ(view_->ContentHeight(), 3 * 101);
  EXPECT_EQ(view_->AddRow(nullptr), 0);
}

TEST_F(FeedTest, TwoColumnsShareLines) {
  view_->columns = 2;
  for (int i = 0; i < 3; ++i) {
    uiExtraTextRow* row = MakeRow(uintptr_t(i));
    row->SetRowWidth(200);
    view_->AddRow(row);
  }
  // The third row finds the first line full and opens the next at 102. There is no gap between
  // columns: row 1 starts at 1 + 200 = 201.
  EXPECT_EQ(view_->LineCount(), 2);
  EXPECT_EQ(view_->Row(1)->Rect(), fwRect(201, 1, 401, 101));
  EXPECT_EQ(view_->Row(1)->FeedIconRect().left, 201 + 60) << "the parts follow the row";
  EXPECT_EQ(view_->Row(2)->Rect(), fwRect(1, 102, 201, 202));
  EXPECT_EQ(view_->Line(0)->rows.GetCount(), 2u);
}

TEST_F(FeedTest, InsertingBelowARow) {
  struct Case {
    const char* name;
    uintptr_t reference;
    int byPosition;
    std::vector<uintptr_t> order;
    int32_t insertedAt;
  };
  // With byPosition 1 the reference is a row's index, with 0 its data word. Index 2 is the last of
  // the three, so 99 goes to the end.
  const Case cases[] = {
      {"below the last by position", 2, 1, {10, 11, 12, 99}, 3},
      {"in the middle by position", 0, 1, {10, 99, 11, 12}, 1},
      {"below the row whose data is 11", 11, 0, {10, 11, 99, 12}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->Reset();
    Fill(3);
    // Taken before the insertion so that the move of the last row can be measured: its top goes
    // from 203 to 304 when it becomes row 3.
    const int32_t contentBefore = view_->ContentHeight();
    const int32_t lastTopBefore = Top(2);
    ASSERT_EQ(view_->SetRows(MakeRow(99), c.reference, c.byPosition), 1);
    EXPECT_EQ(Data(), c.order);
    EXPECT_EQ(Top(c.insertedAt), Top(c.insertedAt - 1) + 101) << "right below its reference";
    EXPECT_EQ(view_->ContentHeight(), contentBefore + 101);
    if (c.insertedAt < 3) {
      EXPECT_EQ(Top(3), lastTopBefore + 101) << "later rows move down by height and gap";
      EXPECT_EQ(view_->Row(3)->HitRect().top, Top(3)) << "and their parts with them";
    }
    EXPECT_EQ(view_->LineCount(), 4);
  }
  // Refused for want of its reference, the row still belongs to the test, which deletes it.
  uiExtraTextRow* stray = MakeRow(1);
  EXPECT_EQ(view_->SetRows(stray, 12345, 0), 0) << "no such reference";
  delete stray;
}

TEST_F(FeedTest, RemovingRowsMovesTheSelection) {
  struct Case {
    const char* name;
    std::vector<int> unselectable;
    int32_t selected;
    int32_t removed;
    int32_t selectedAfter;      // position
    uintptr_t selectedData;
  };
  // The rows hold 10 to 13. Removing the selected row 1 leaves the selection at index 1, where 12
  // has moved up; removing the selected last row leaves no next one, so index 2 is taken. When row
  // 2 goes from above the selected row 3, the index drops to 2 but the row stays 13.
  const Case cases[] = {
      {"selected last row: the one before", {}, 3, 3, 2, 12},
      {"selected middle row: the next", {}, 1, 1, 1, 12},
      {"unselectable row: selection stays on its row", {2}, 3, 2, 2, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->Reset();
    Fill(4, c.unselectable);
    view_->ScrollToRow(c.selected, 1);
    // ScrollToRow is used above to select; SelectRow takes the row out of the list, as the count
    // going from 4 to 3 shows.
    view_->SelectRow(c.removed);
    ASSERT_EQ(view_->RowCount(), 3);
    EXPECT_EQ(view_->Selection(), c.selectedAfter);
    EXPECT_EQ(view_->Row(c.selectedAfter)->UserWord(), c.selectedData);
    EXPECT_TRUE(view_->Row(c.selectedAfter)->IsSelected());
    EXPECT_EQ(view_->ContentHeight(), 3 * 101);
    EXPECT_EQ(view_->LineCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Top(i), 1 + 101 * i) << "rows close up";
  }
  view_->SelectRow(-1);
  view_->SelectRow(7);
  EXPECT_EQ(view_->RowCount(), 3);
}

TEST_F(FeedTest, SelectNextWrapsOnlyWithTheStyleBit) {
  struct Case {
    uint32_t style;
    int answer;
    int32_t after;
  };
  // From the last row, index 2, the wrap style goes on to 0 and answers 1; without it the
  // selection stays and the answer is 0.
  for (const Case& c : {Case{UIFEED_WRAP, 1, 0}, Case{0, 0, 2}}) {
    SCOPED_TRACE(c.style);
    view_->Reset();
    Fill(3);
    view_->viewStyle = c.style;
    view_->ScrollToRow(2, 1);
    EXPECT_EQ(view_->SelectNext(), c.answer);
    EXPECT_EQ(view_->Selection(), c.after);
  }
  view_->viewStyle = UIFEED_WRAP;
  view_->ScrollToRow(1, 1);
  EXPECT_EQ(view_->OnChar(KC_UP), UI_HANDLED_SUCCESS);
  EXPECT_EQ(view_->Selection(), 0);
}

TEST_F(FeedTest, ReorderKeysAndSwallowedKeys) {
  Fill(3);
  // In reorder mode up and down move the selected row instead of the selection, and the selection
  // goes with it: 10 goes from index 0 to 1.
  view_->reorderMode = 1;
  view_->ScrollToRow(0, 1);
  // UI_HANDLED instead of UI_HANDLED_SUCCESS tells of a key that was taken but moved nothing.
  EXPECT_EQ(view_->OnChar(KC_UP), UI_HANDLED) << "the first row cannot move up";
  EXPECT_EQ(view_->OnChar(KC_DOWN), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Data(), (std::vector<uintptr_t>{11, 10, 12}));
  EXPECT_EQ(view_->Selection(), 1);
  // Position counts from 1, so the row at index 1 has position 2; the moved rows are numbered
  // again.
  EXPECT_EQ(view_->Row(1)->Position(), 2);
  EXPECT_EQ(view_->OnChar(2065), UI_HANDLED_SUCCESS);
  EXPECT_EQ(view_->Row(2)->Position(), 3);
  EXPECT_EQ(Top(2), view_->Row(1)->Rect().bottom + 1);
  for (uintptr_t key : {uintptr_t(KC_DELETE), uintptr_t(2054), uintptr_t(2058)})
    EXPECT_EQ(view_->OnKeyDown(key), UI_HANDLED) << key;
}

TEST_F(FeedTest, TapsOnTheRowsParts) {
  ASSERT_EQ(view_->AddRow(MakeRow(10)), 1);
  ASSERT_EQ(view_->AddRow(MakeRow(11, true, UIFEED_EXPANDED)), 1);
  ASSERT_EQ(view_->AddRow(MakeRow(12)), 1);
  // Mark of row 0: press and release there; the pressed mark shows until then.
  const fwPoint mark = Middle(view_->Row(0)->MarkRect());
  // The press marks the zone and the release clears it; the pair sends one report, with the row's
  // index as second parameter.
  view_->OnPointerDown(mark.x, mark.y);
  EXPECT_TRUE(view_->Row(0)->IsZonePressed(UIFEED_PART_MARK));
  view_->OnPointerUp(mark.x, mark.y);
  EXPECT_FALSE(view_->Row(0)->IsZonePressed(UIFEED_PART_MARK));
  ASSERT_EQ(seen_.Of(EV_ROW_EVENT_35).size(), 1u);
  EXPECT_EQ(seen_.Of(EV_ROW_EVENT_35)[0].param2, 0u);
  // Button of the expanded row 1, which the pointer never selects.
  const int32_t before = view_->Selection();
  const fwPoint button = Middle(view_->Row(1)->ButtonRect());
  view_->OnPointerDown(button.x, button.y);
  view_->OnPointerUp(button.x, button.y);
  ASSERT_EQ(seen_.Of(EV_ROW_EVENT_36).size(), 1u);
  EXPECT_EQ(seen_.Of(EV_ROW_EVENT_36)[0].param1, reinterpret_cast<uintptr_t>(view_));
  EXPECT_EQ(seen_.Of(EV_ROW_EVENT_36)[0].param2, 1u);
  EXPECT_EQ(view_->Selection(), before);
  // A tap on a body reports the click; a press below the rows picks none.
  const fwPoint body = Body(2);
  EXPECT_EQ(view_->OnTap(body.x, body.y), 0x40360100u);
  ASSERT_EQ(seen_.Of(UIEV_CLICKED).size(), 1u);
  EXPECT_EQ(seen_.Of(UIEV_CLICKED)[0].param2, 2u);
  EXPECT_EQ(view_->Selection(), 2);
  // The rows end at 1 + 101 + 231 + 100 = 433, so y 600 meets none. The selection stays, but the
  // view counts as pressed.
  view_->OnPointerDown(100, 600);
  EXPECT_EQ(view_->Selection(), 2);
  EXPECT_TRUE(view_->IsPressed()) << "a scroll gesture starts";
  view_->OnPointerUp(100, 600);
}

TEST_F(FeedTest, DragAndDropByTheIcon) {
  Fill(3);
  view_->Row(0)->SetFeedFlags(UIFEED_DRAGGABLE);
  view_->Row(2)->SetFeedFlags(UIFEED_ACCEPTS_DROP);
  const fwPoint icon = Middle(view_->Row(0)->FeedIconRect());
  // Released without moving: a tap on the dragged row.
  EXPECT_EQ(view_->OnPointerDown(icon.x, icon.y), UI_HANDLED_SUCCESS);
  EXPECT_EQ(view_->DraggedRow(), view_->Row(0));
  // The press on a draggable row's icon already sets the dragged row, but dragging begins with the
  // first move. Without one the release gives the answer of a tap, selects the row and reports no
  // drop.
  EXPECT_EQ(view_->OnPointerUp(icon.x, icon.y), 0x40360100u);
  EXPECT_EQ(view_->DraggedRow(), nullptr);
  EXPECT_EQ(view_->Selection(), 0);
  EXPECT_TRUE(seen_.Of(EV_ROW_EVENT_33).empty());

  // Carried onto a row that accepts drops.
  view_->OnPointerDown(icon.x, icon.y);
  // The first move turns the press into a drag. Row 1 lacks the flag for drops, so passing over it
  // sets no target.
  view_->OnPointerMove(Body(1).x, Body(1).y);
  EXPECT_TRUE(view_->IsDragging());
  EXPECT_TRUE(view_->Row(0)->IsDragged());
  EXPECT_EQ(view_->DropTarget(), nullptr) << "row 1 takes no drops";
  view_->OnPointerMove(Body(2).x, Body(2).y);
  EXPECT_EQ(view_->DropTarget(), view_->Row(2));
  EXPECT_TRUE(view_->Row(2)->IsDropTarget());
  view_->OnPointerUp(Body(2).x, Body(2).y);
  const auto drops = seen_.Of(EV_ROW_EVENT_33);
  ASSERT_EQ(drops.size(), 1u);
  // For a drop the parameters are the two row pointers, the dragged one first, not the view and an
  // index as in event 36 above.
  EXPECT_EQ(drops[0].param1, reinterpret_cast<uintptr_t>(view_->Row(0)));
  EXPECT_EQ(drops[0].param2, reinterpret_cast<uintptr_t>(view_->Row(2)));
  EXPECT_EQ(seen_.shown, 1);
  EXPECT_EQ(seen_.dragged, 10u);
  EXPECT_EQ(seen_.target, 12u);
  EXPECT_EQ(seen_.down, 1);
  EXPECT_EQ(view_->DraggedRow(), nullptr);
  EXPECT_FALSE(view_->Row(2)->IsDropTarget());
  EXPECT_FALSE(view_->Row(0)->IsDragged());
  // The three outputs may be null; the 0 says that no drag is left to read.
  EXPECT_EQ(view_->GetShownRows(nullptr, nullptr, nullptr), 0) << "the drag state is emptied";
}

TEST_F(FeedTest, PaintsRowsAndTheBackground) {
  // The rows' separator along their bottom edges, in red.
  for (uint32_t id : {359u, 360u, 361u}) Image(id, 4, 4, 0xff0000);
  view_->background = 0x00ff00;
  view_->viewStyle = UIFEED_WRAP;
  PaintAll();
  EXPECT_TRUE(Near(Px(150, 300), 0x00ff00));
  Fill(2);
  view_->InvalidateRect(nullptr);
  PaintAll();
  // The separator images are 4 pixels high and the rows 100, so 98 below a row's top lies inside
  // the separator.
  EXPECT_TRUE(Near(Px(150, Top(0) + 98), 0xff0000)) << "row 0 is drawn";
  EXPECT_TRUE(Near(Px(150, Top(1) + 98), 0xff0000)) << "row 1 is drawn";
  // Row 1 ends at 202, so y 300 is below the rows and keeps the background.
  EXPECT_TRUE(Near(Px(150, 300), 0x00ff00));
}

TEST_F(FeedTest, TheDraggedRowIsDrawnAtThePointerAndStaysInPlace) {
  for (uint32_t id : {359u, 360u, 361u}) Image(id, 4, 4, 0xff0000);
  view_->background = 0x00ff00;
  Fill(2);
  view_->Row(0)->SetFeedFlags(UIFEED_DRAGGABLE);
  const fwRect home = view_->Row(0)->Rect(), homeIcon = view_->Row(0)->FeedIconRect();
  const fwPoint icon = Middle(homeIcon);
  view_->OnPointerDown(icon.x, icon.y);
  // The pointer goes 300 down from the icon's middle, so the drawing moves by the same 300 and its
  // separator shows at 1 + 300 + 98 = 399.
  view_->OnPointerMove(icon.x, icon.y + 300);
  view_->InvalidateRect(nullptr);
  PaintAll();
  EXPECT_TRUE(Near(Px(150, Top(0) + 300 + 98), 0xff0000)) << "drawn at the pointer";
  EXPECT_FALSE(Near(Px(150, Top(0) + 98), 0xff0000)) << "not drawn in its place";
  EXPECT_TRUE(Near(Px(150, Top(1) + 98), 0xff0000));
  // Drawing it elsewhere does not move it: its place and parts stay.
  EXPECT_EQ(view_->Row(0)->Rect(), home);
  EXPECT_EQ(view_->Row(0)->FeedIconRect(), homeIcon);
  // Finding a row by point still uses its stored place, so the place left behind answers row 0
  // during the drag.
  EXPECT_EQ(view_->RowIndexAt(icon.x, icon.y), 0);
  view_->OnPointerUp(icon.x, icon.y + 300);
  EXPECT_FALSE(view_->IsDragging());
}

}  // namespace
}  // namespace poptest
