// The feed list view with rows whose parts lie at known places: placing
// and inserting rows, removing with re-flow and the selection that follows,
// up and down with and without wrap-around, reorder keys, the swallowed
// keys, taps on the parts, and drag and drop by the icon.
#include <gtest/gtest.h>

#include "tests/popups/popup_fixture.h"
#include "ui/toolkit/uiFeedListView.h"
#include "ui/toolkit/uiRowListView.h"

namespace poptest {
namespace {

// A row 40 high: icon (zone 5) in its first 20 pixels, a button (zone 6)
// from 200 to 240 for kind 6, the mark (zone 4) in its last 20 pixels, the
// body elsewhere.
class Row : public uiFeedRow {
 public:
  explicit Row(uintptr_t data, bool selectable = true) {
    m_height = 40;
    SetUserWord(data);
    // The two flag values differ only in the bit of value 4 (5 = 4 + 1), so that bit alone sets
    // selectable rows apart.
    SetFlags(selectable ? 5 : 1);
  }
  // The mark and the icon are measured from the row's own edges, the button from fixed view
  // positions. In a row from 1 to 299 the icon ends before 21 and the mark starts at 279. The zone
  // depends on the position alone; the row's kind is not read.
  int HitTest(int32_t x, int32_t y) override {
    const fwRect r = Rect();
    if (!r.PtInRect(fwPoint(x, y))) return -1;
    if (x >= r.right - 20) return UIFEED_ZONE_MARK;
    if (x < r.left + 20) return UIFEED_ZONE_ICON;
    if (x >= 200 && x < 240) return UIFEED_ZONE_BUTTON;
    return UIFEED_ZONE_BODY;
  }
};

// Records the view's reports; on a drop it reads the drop's result.
class Seen : public Listener {
 public:
  fwResult OnEvent(uint32_t id, uiWindow* window, uintptr_t p1, uintptr_t p2) override {
    // The rows are read inside the report because the view empties its drag state afterwards;
    // asking after the release would find nothing. The pointer is null until SetUp has created the
    // view.
    if (id == EV_ROW_EVENT_33 && view) shown = view->GetShownRows(&dragged, &target, &down);
    return Listener::OnEvent(id, window, p1, p2);
  }
  uiFeedListView* view = nullptr;
  // Starts at -1, which tells "no drop reported" apart from the 0 that GetShownRows gives without
  // a drag.
  int shown = -1;
  uintptr_t dragged = 0, target = 0;
  int down = -1;
};

// The view sits at the root's origin, so pointer positions, row rectangles and painted pixels in
// the tests share one set of coordinates.
class FeedTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so it has to be checked here
    // before the view is built on a broken fixture.
    if (HasFatalFailure()) return;
    root_ = Gw(fwRect(0, 0, 480, 800));
    view_ = Own(new uiFeedListView());
    const fwRect r(0, 0, 300, 400);
    ASSERT_EQ(view_->Create(root_, &r, 0), 1);
    view_->Show(1, 0, 1);
    // The listener is a member of the fixture, so it outlives the view, which the base TearDown
    // deletes.
    view_->AddListener(&seen_);
    seen_.view = view_;
  }
  // n rows with data 10, 11, ...; those in `unselectable` cannot be selected.
  void Fill(int n, std::vector<int> unselectable = {}) {
    for (int i = 0; i < n; ++i) {
      bool selectable = std::find(unselectable.begin(), unselectable.end(), i) == unselectable.end();
      ASSERT_EQ(view_->AddRow(new Row(uintptr_t(10 + i), selectable)), 1);
    }
  }
  std::vector<uintptr_t> Data() {
    std::vector<uintptr_t> out;
    for (int32_t i = 0; i < view_->RowCount(); ++i) out.push_back(view_->Row(i)->UserWord());
    return out;
  }
  int32_t Top(int32_t i) { return view_->Row(i)->Rect().top; }
  uiWindow* root_ = nullptr;
  uiFeedListView* view_ = nullptr;
  Seen seen_;
};

TEST_F(FeedTest, RowsStackWithTheMarginAndGap) {
  Fill(3);
  EXPECT_EQ(view_->LineCount(), 3);
  // Margin 1, height 40 and gap 1 give a step of 41: row 2 runs from 83 to 123, which is also the
  // content height of 3 * 41.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(view_->Row(i)->Rect(), fwRect(1, 1 + 41 * i, 299, 41 + 41 * i)) << i;
  EXPECT_EQ(view_->ContentHeight(), 3 * 41);
  EXPECT_EQ(view_->AddRow(nullptr), 0);
}

TEST_F(FeedTest, TwoColumnsShareLines) {
  view_->columns = 2;
  for (int i = 0; i < 3; ++i) {
    auto* row = new Row(uintptr_t(i));
    row->width = 100;
    view_->AddRow(row);
  }
  EXPECT_EQ(view_->LineCount(), 2);
  // Columns touch without a gap: row 0 ends at 101, where row 1 starts. The third row opens a
  // second line at 1 + 41 = 42.
  EXPECT_EQ(view_->Row(1)->Rect(), fwRect(101, 1, 201, 41));
  EXPECT_EQ(view_->Row(2)->Rect(), fwRect(1, 42, 101, 82));
  EXPECT_EQ(view_->Line(0)->rows.GetCount(), 2u);
}

TEST_F(FeedTest, InsertingBelowARow) {
  struct Case {
    const char* name;
    // A row position when byPosition is 1, otherwise the data of the row to insert below.
    uintptr_t reference;
    int byPosition;
    std::vector<uintptr_t> order;
    int32_t insertedAt;
  };
  const Case cases[] = {
      {"below the last by position", 2, 1, {10, 11, 12, 99}, 3},
      {"in the middle by position", 0, 1, {10, 99, 11, 12}, 1},
      {"below the row whose data is 11", 11, 0, {10, 11, 99, 12}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->Reset();
    Fill(3);
    const int32_t contentBefore = view_->ContentHeight();
    // Row 2 starts at 83 before the insertion. If the new row goes in above it, it becomes row 3
    // and starts at 124.
    const int32_t lastTopBefore = Top(2);
    ASSERT_EQ(view_->SetRows(new Row(99), c.reference, c.byPosition), 1);
    EXPECT_EQ(Data(), c.order);
    EXPECT_EQ(Top(c.insertedAt), Top(c.insertedAt - 1) + 41) << "right below its reference";
    EXPECT_EQ(view_->ContentHeight(), contentBefore + 41);
    // When the new row is itself the last, row 3 is not a row that moved, so there is no shift to
    // check.
    if (c.insertedAt < 3) {
      EXPECT_EQ(Top(3), lastTopBefore + 41) << "later rows move down by height and gap";
    }
    EXPECT_EQ(view_->LineCount(), 4);
  }
  // A refused insertion leaves the row with the caller, so the test deletes it itself.
  Row* stray = new Row(1);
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
  const Case cases[] = {
      {"selected last row: the one before", {}, 3, 3, 2, 12},
      {"selected middle row: the next", {}, 1, 1, 1, 12},
      {"unselectable row: selection stays on its row", {2}, 3, 2, 2, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view_->Reset();
    Fill(4, c.unselectable);
    // ScrollToRow makes the row the selection here, while SelectRow takes a row out, as the count
    // falling from 4 to 3 shows.
    view_->ScrollToRow(c.selected, 1);
    view_->SelectRow(c.removed);
    ASSERT_EQ(view_->RowCount(), 3);
    EXPECT_EQ(view_->Selection(), c.selectedAfter);
    EXPECT_EQ(view_->Row(c.selectedAfter)->UserWord(), c.selectedData);
    EXPECT_TRUE(view_->Row(c.selectedAfter)->IsSelected());
    EXPECT_EQ(view_->ContentHeight(), 3 * 41);
    EXPECT_EQ(view_->LineCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Top(i), 1 + 41 * i) << "rows close up";
  }
  // Positions outside the list, below or above, remove nothing.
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
  for (const Case& c : {Case{UIFEED_WRAP, 1, 0}, Case{0, 0, 2}}) {
    SCOPED_TRACE(c.style);
    view_->Reset();
    Fill(3);
    view_->viewStyle = c.style;
    // Starting from the last row is what makes the style matter: with the bit the selection goes
    // from 2 to 0, without it SelectNext answers 0 and the selection stays.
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
  // In this mode up and down carry the selected row along instead of moving the selection between
  // rows.
  view_->reorderMode = 1;
  view_->ScrollToRow(0, 1);
  EXPECT_EQ(view_->OnChar(KC_UP), UI_HANDLED) << "the first row cannot move up";
  EXPECT_EQ(view_->OnChar(KC_DOWN), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Data(), (std::vector<uintptr_t>{11, 10, 12}));
  // The selection follows the carried row (data 10) from position 0 to 1.
  EXPECT_EQ(view_->Selection(), 1);
  EXPECT_EQ(view_->Row(1)->moveArrow, 2);
  EXPECT_EQ(view_->OnChar(2065), UI_HANDLED_SUCCESS);
  EXPECT_EQ(view_->Row(2)->moveArrow, 3);
  EXPECT_EQ(Top(2), view_->Row(1)->Rect().bottom + 1);
  for (uintptr_t key : {uintptr_t(KC_DELETE), uintptr_t(2054), uintptr_t(2058)})
    EXPECT_EQ(view_->OnKeyDown(key), UI_HANDLED) << key;
}

TEST_F(FeedTest, TapsOnTheRowsParts) {
  Fill(3);
  view_->Row(1)->kind = 6;
  // Mark of row 0: press and release there.
  view_->OnPointerDown(290, 20);
  // x 290 is past the mark's start at 279, and y 20 lies in row 0, which spans 1 to 41.
  view_->OnPointerUp(290, 20);
  ASSERT_EQ(seen_.Of(EV_ROW_EVENT_35).size(), 1u);
  EXPECT_EQ(seen_.Of(EV_ROW_EVENT_35)[0].param2, 0u);
  // Button of row 1.
  view_->OnPointerDown(210, 60);
  view_->OnPointerUp(210, 60);
  ASSERT_EQ(seen_.Of(EV_ROW_EVENT_36).size(), 1u);
  EXPECT_EQ(seen_.Of(EV_ROW_EVENT_36)[0].param1, reinterpret_cast<uintptr_t>(view_));
  // The second parameter is the row's position, not its data: y 60 falls in row 1, from 42 to 82.
  EXPECT_EQ(seen_.Of(EV_ROW_EVENT_36)[0].param2, 1u);
  // A tap on a body reports the click; a press below the rows picks none.
  EXPECT_EQ(view_->OnTap(100, 100), 0x40360100u);
  ASSERT_EQ(seen_.Of(UIEV_CLICKED).size(), 1u);
  EXPECT_EQ(seen_.Of(UIEV_CLICKED)[0].param2, 2u);
  EXPECT_EQ(view_->Selection(), 2);
  // The last row ends at 123, so y 300 meets no row and the selection has to stay.
  view_->OnPointerDown(100, 300);
  EXPECT_EQ(view_->Selection(), 2);
  EXPECT_TRUE(view_->IsPressed()) << "a scroll gesture starts";
  view_->OnPointerUp(100, 300);
}

TEST_F(FeedTest, DragAndDropByTheIcon) {
  Fill(3);
  view_->Row(0)->entryFlags = UIFEED_DRAGGABLE;
  view_->Row(2)->entryFlags = UIFEED_ACCEPTS_DROP;
  // Released without moving: a tap on the dragged row.
  EXPECT_EQ(view_->OnPointerDown(5, 20), UI_HANDLED_SUCCESS);
  // The press on the icon alone picks the row up, before any movement.
  EXPECT_EQ(view_->DraggedRow(), view_->Row(0));
  EXPECT_EQ(view_->OnPointerUp(5, 20), 0x40360100u);
  EXPECT_EQ(view_->DraggedRow(), nullptr);
  EXPECT_EQ(view_->Selection(), 0);
  EXPECT_TRUE(seen_.Of(EV_ROW_EVENT_33).empty());

  // Carried onto a row that accepts drops.
  view_->OnPointerDown(5, 20);
  view_->OnPointerMove(50, 60);
  EXPECT_TRUE(view_->IsDragging());
  EXPECT_EQ(view_->DropTarget(), nullptr) << "row 1 takes no drops";
  view_->OnPointerMove(50, 100);
  EXPECT_EQ(view_->DropTarget(), view_->Row(2));
  EXPECT_EQ(view_->Row(2)->dropTarget, 1);
  view_->OnPointerUp(50, 100);
  const auto drops = seen_.Of(EV_ROW_EVENT_33);
  ASSERT_EQ(drops.size(), 1u);
  // Unlike the reports for taps, a drop carries the two rows themselves, the dragged one first.
  EXPECT_EQ(drops[0].param1, reinterpret_cast<uintptr_t>(view_->Row(0)));
  EXPECT_EQ(drops[0].param2, reinterpret_cast<uintptr_t>(view_->Row(2)));
  EXPECT_EQ(seen_.shown, 1);
  // These are the rows' data words, caught by the listener during the report.
  EXPECT_EQ(seen_.dragged, 10u);
  EXPECT_EQ(seen_.target, 12u);
  EXPECT_EQ(seen_.down, 1);
  EXPECT_EQ(view_->DraggedRow(), nullptr);
  EXPECT_EQ(view_->Row(2)->dropTarget, 0);
  EXPECT_EQ(view_->Row(0)->dragged, 0);
  EXPECT_EQ(view_->GetShownRows(nullptr, nullptr, nullptr), 0) << "the drag state is emptied";
}

TEST_F(FeedTest, PaintsRowsAndTheBackground) {
  view_->background = 0x00ff00;
  view_->viewStyle = UIFEED_WRAP;
  PaintAll();
  EXPECT_TRUE(Near(Px(150, 200), 0x00ff00));
  Fill(2);
  view_->InvalidateRect(nullptr);
  PaintAll();
  // Only a difference from the background is asked for, so the row's own colours may change
  // freely. The point at y 200 lies below both rows, which end at 82.
  EXPECT_FALSE(Near(Px(150, 20), 0x00ff00)) << "a row is drawn";
  EXPECT_TRUE(Near(Px(150, 200), 0x00ff00));
}

}  // namespace
}  // namespace poptest
