// The list view on real windows: placement by AddItem and Layout,
// InsertFirstItem, the bisection that finds the first visible item, painting
// of only the items that meet the update rectangle (counted and in screen
// pixels), navigation with and without wrap-around, removal moving the
// selection, pointer scripts through the headless host, and the glide to an
// item boundary after a flick.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/ui/toolkit/lists/list_fixture.h"

namespace listtest {
namespace {

// With margin 5 and gap 2, AddItem puts the first row at 5 to 41 and the second at 41 + 2 = 43.
// Layout starts at the gap instead, so both rows move up by 3.
TEST_F(ListTest, AddItemStartsAtTheMarginLayoutAtTheRowGap) {
  uiListView* list = List(fwRect(0, 0, 300, 400));
  list->SetMargin(5);
  list->SetRowGap(2);
  Fill(list, 2);
  EXPECT_EQ(list->GetItem(0)->Rect(), fwRect(5, 5, 295, 41));
  EXPECT_EQ(list->GetItem(1)->Rect(), fwRect(5, 43, 295, 79));
  // Two rows of 36 with a gap each make 76. The margin is not counted, so the last row's bottom,
  // 79, lies beyond this height until Layout runs.
  EXPECT_EQ(list->ContentHeight(), 76);
  int32_t w = 0, h = 0;
  list->GetContentSize(&w, &h);
  EXPECT_EQ(h, 76);
  list->Layout();
  EXPECT_EQ(list->GetItem(0)->Rect(), fwRect(5, 2, 295, 38));
  EXPECT_EQ(list->GetItem(1)->Rect(), fwRect(5, 40, 295, 76));
  EXPECT_EQ(list->ContentHeight(), 76);
  // An item of height 0 goes to the margin below the previous item's top.
  list->AddItem(new CountingItem(0));
  list->Layout();
  // The previous row's top is 40 and the margin 5, hence 45, which is inside that row. The content
  // still grows by one gap, from 76 to 78.
  EXPECT_EQ(list->GetItem(2)->Rect(), fwRect(5, 45, 295, 45));
  EXPECT_EQ(list->ContentHeight(), 78);
  EXPECT_EQ(list->AddItem(nullptr), 0);
  EXPECT_EQ(list->GetItem(0)->Owner(), list);
}

// The new row of 20 and a gap of 2 push the old rows down by 22: from 0 to 22 and from 38 to 60.
TEST_F(ListTest, InsertFirstItemMovesTheOthersDown) {
  uiListView* list = List(fwRect(0, 0, 300, 400));
  list->SetRowGap(2);
  Fill(list, 2);
  list->SelectItem(1, 1);
  auto* first = new CountingItem(20);
  EXPECT_EQ(list->InsertFirstItem(first), 1);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->GetItem(0), first);
  EXPECT_EQ(first->Rect(), fwRect(0, 0, 300, 20));
  EXPECT_EQ(list->GetItem(1)->Rect(), fwRect(0, 22, 300, 58));
  EXPECT_EQ(list->GetItem(2)->Rect(), fwRect(0, 60, 300, 96));
  EXPECT_EQ(list->ContentHeight(), 2 + 36 + 2 + 36 + 2 + 20);
  // Index 1 was the second row before the insertion and is the former first row after it, so a
  // caller that wants to keep the same item current must select it again.
  EXPECT_EQ(list->CurrentIndex(), 1) << "the indexes are not shifted";
  // The next item added closes up below the last one.
  Fill(list, 1);
  // The last row ends at 96 and the gap adds 2, so the position follows the shifted rows and not
  // the inserted one.
  EXPECT_EQ(list->GetItem(3)->Rect().top, 98);
}

TEST_F(ListTest, TheBisectionFindsTheItemAtTheScrollPosition) {
  uiListView* list = List(fwRect(0, 0, 300, 200));
  EXPECT_EQ(list->FindItemAtScrollPosition(), -1) << "empty";
  Fill(list, 50);
  struct Case {
    int32_t y, index;
  };
  // Rows are 36 high, so y 359 is in row 9 (324 to 360) and 361 in row 10. Apart from 0, no value
  // is a multiple of 36, which keeps each answer unique. The last, 1600, is the full content of
  // 1800 less the 200 visible.
  const Case cases[] = {{0, 0}, {35, 0}, {37, 1}, {359, 9}, {361, 10}, {395, 10}, {1000, 27}, {1600, 44}};
  for (const Case& c : cases) {
    list->ScrollTo(0, c.y);
    // The expected index only makes sense if the list really stands at this position.
    ASSERT_EQ(ScrollY(list), c.y);
    EXPECT_EQ(list->FindItemAtScrollPosition(), c.index) << "y " << c.y;
  }
  // On a boundary either item that touches it is an answer.
  for (int32_t y : {36, 360, 1008}) {
    list->ScrollTo(0, y);
    const int32_t found = list->FindItemAtScrollPosition();
    ASSERT_GE(found, 0);
    const fwRect& r = list->GetItem(found)->Rect();
    EXPECT_TRUE(r.top == y || r.bottom == y) << "y " << y << " found " << found;
  }
}

// A counter shared by all rows gives the total per paint, while each row's own `drawn` tells which
// rows were painted. In a height of 400, rows 0 to 11 are in view, the last from 396 and cut off.
TEST_F(ListTest, OnlyItemsMeetingTheUpdateRectangleArePainted) {
  uiListView* list = List(fwRect(0, 0, 480, 400));
  int draws = 0;
  Fill(list, 1000, 36, &draws);
  PaintAll();
  EXPECT_GE(draws, 11);
  EXPECT_LE(draws, 12) << "a whole paint draws only the visible rows";
  EXPECT_EQ(list->FirstVisibleIndex(), 0);
  EXPECT_EQ(list->LastVisibleIndex(), 11);
  draws = 0;
  // Row 3 spans 108 to 144 and row 4 spans 144 to 180, so this rectangle cuts both without
  // covering either; a partly covered row must still be drawn.
  const fwRect update(0, 110, 480, 150);  // rows 3 and 4
  list->InvalidateRect(&update);
  list->Redraw();
  Cycle();
  EXPECT_EQ(draws, 2);
  auto* row3 = static_cast<CountingItem*>(list->GetItem(3));
  auto* row4 = static_cast<CountingItem*>(list->GetItem(4));
  auto* row5 = static_cast<CountingItem*>(list->GetItem(5));
  // Taken before the scroll, so that any later drawing of these rows, now far above the view,
  // shows up at the end.
  const int before3 = row3->drawn, before5 = row5->drawn;
  list->ScrollTo(0, 36 * 500);
  Cycle();
  // The scroll has painted a screenful of its own, which must not count towards the next paint.
  draws = 0;
  // The rectangle is in content coordinates, not relative to the view: 18040 lies in row 501,
  // which spans 18036 to 18072. One pixel of height is enough to have the row drawn.
  const fwRect deep(0, 36 * 500 + 40, 480, 36 * 500 + 41);
  list->InvalidateRect(&deep);
  list->Redraw();
  Cycle();
  EXPECT_EQ(draws, 1) << "one row deep down the list";
  EXPECT_EQ(static_cast<CountingItem*>(list->GetItem(501))->drawn, 2) << "by the scroll and by this paint";
  EXPECT_EQ(row3->drawn, before3);
  EXPECT_EQ(row5->drawn, before5);
  (void)row4;
}

TEST_F(ListTest, ItemsInScreenPixels) {
  uiListView* list = List(fwRect(0, 0, 480, 400));
  list->SetListStyle(0);  // no border
  // The gap is set before the rows are added because AddItem places them at once: 0 to 36, 40 to
  // 76 and 80 to 116. The probes at y 20, 38, 60 and 300 then hit a plain row, a gap, the selected
  // row and the area below.
  list->SetRowGap(4);
  Fill(list, 3);
  list->SelectItem(1, 1);
  PaintAll();
  EXPECT_TRUE(Near(Px(100, 20), 0xb1b1b1u)) << std::hex << Px(100, 20) << " a plain row";
  EXPECT_TRUE(Near(Px(100, 38), 0xf6f6f6u)) << std::hex << Px(100, 38) << " the gap shows the background";
  EXPECT_FALSE(Near(Px(100, 60), 0xb1b1b1u)) << std::hex << Px(100, 60) << " the selected row is tinted";
  EXPECT_TRUE(Near(Px(100, 300), 0xf6f6f6u)) << std::hex << Px(100, 300) << " below the rows";
  EXPECT_TRUE(Near(Px(0, 20), 0)) << std::hex << Px(0, 20) << " the row's outline";
  // An empty list paints only its background.
  list->RemoveAllItems();
  PaintAll();
  EXPECT_TRUE(Near(Px(100, 20), 0xf6f6f6u)) << std::hex << Px(100, 20);
}

// Index queries answer -1 and moves answer 0 when there are no rows. Having no current item counts
// as hidden.
TEST_F(ListTest, EmptyListAnswers) {
  uiListView* list = List(fwRect(0, 0, 300, 200));
  EXPECT_EQ(list->FindNextSelectable(-1, 1), -1);
  EXPECT_EQ(list->FindPrevSelectable(0, 1), -1);
  EXPECT_EQ(list->SelectNextItem(), 0);
  EXPECT_EQ(list->SelectPrevItem(), 0);
  EXPECT_TRUE(list->IsCurrentItemHidden());
}

// Arrow keys as the engine delivers them.
fwResult Char(uiListView* list, uintptr_t key) {
  // The event goes straight to the list, past focus and the queue, so the caller gets the list's
  // own result back at once.
  fwEvent e = {EV_CHAR, 0, key, 0};
  return uiWindow::DispatchEvent(list, &e);
}

// Rows 5 and 6 are the obstacles, one hidden and one without flags, so a step from 4 lands on 7
// and one from 7 lands on 4. Each case uses a fresh list, so no selection or scroll position
// carries over.
TEST_F(ListTest, ArrowKeysWithAndWithoutWrapAround) {
  struct Case {
    const char* name;
    uint32_t style;
    int32_t from;
    uintptr_t key;
    int32_t current;  // after the key
    bool moved;
  };
  const Case cases[] = {
      {"down", UILS_WRAP, 2, KC_DOWN, 3, true},
      {"up", UILS_WRAP, 2, KC_UP, 1, true},
      {"down skips hidden and unselectable", UILS_WRAP, 4, KC_DOWN, 7, true},
      {"up skips them too", UILS_WRAP, 7, KC_UP, 4, true},
      {"down wraps to the first", UILS_WRAP, 19, KC_DOWN, 0, true},
      {"up wraps to the last", UILS_WRAP, 0, KC_UP, 19, true},
      {"no wrap at the end", 0, 19, KC_DOWN, 19, false},
      {"no wrap at the start", 0, 0, KC_UP, 0, false},
      {"second down code", UILS_WRAP, 2, 2065, 3, true},
      {"second up code", UILS_WRAP, 2, 2064, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uiListView* list = List(fwRect(0, 0, 300, 200));
    Fill(list, 20);
    list->GetItem(5)->SetVisible(0);
    list->GetItem(6)->SetFlags(0);
    list->SetListStyle(c.style);
    list->SelectItem(c.from, 1);
    // Starting with the row at the top puts the target of an up key outside the view: from row 2
    // the list stands at 72 and row 1 ends there. The key must therefore scroll as well as select.
    list->ScrollTo(0, list->GetItem(c.from)->Rect().top);
    const fwResult r = Char(list, c.key);
    EXPECT_EQ(r, c.moved ? UI_HANDLED_SUCCESS : UI_NOT_HANDLED);
    EXPECT_EQ(list->CurrentIndex(), c.current);
    EXPECT_FALSE(list->IsCurrentItemHidden()) << "scrolled into view";
    const fwRect& item = list->GetItem(c.current)->Rect();
    const int32_t y = ScrollY(list);
    // Together these two require the whole row to be in the 200 pixels of view, not just a part of
    // it.
    EXPECT_LE(y, item.top);
    EXPECT_GE(y + 200, item.bottom);
    EXPECT_EQ(list->GetItem(c.current)->IsSelected(), 1);
    // Without a move, `from` and `current` are the same row, which rightly keeps its highlight.
    if (c.moved) {
      EXPECT_EQ(list->GetItem(c.from)->IsSelected(), 0);
    }
  }
}

// A new list wraps by default. With one row the step comes back to the same row and still reports
// 1, so the result does not prove that the index changed. Setting the border style alone replaces
// the whole style and so turns wrapping off.
TEST_F(ListTest, OneItemReportsAMoveOnlyWithWrapAround) {
  uiListView* list = List(fwRect(0, 0, 300, 200));
  Fill(list, 1);
  list->SelectItem(0, 1);
  EXPECT_EQ(list->SelectNextItem(), 1);
  EXPECT_EQ(list->SelectPrevItem(), 1);
  list->SetListStyle(UILS_BORDER);
  EXPECT_EQ(list->SelectNextItem(), 0);
  EXPECT_EQ(list->SelectPrevItem(), 0);
  EXPECT_EQ(list->CurrentIndex(), 0);
}

// The three keys are reported as handled although they select nothing. The first down key picks
// row 0 only because there is no current row; once that row is visible, the same key-down is left
// unhandled, so one press does not move the selection twice.
TEST_F(ListTest, KeysThatAreSwallowedAndTheFirstKeyOfAHiddenSelection) {
  uiListView* list = List(fwRect(0, 0, 300, 200));
  Fill(list, 20);
  for (uintptr_t key : {uintptr_t(KC_DELETE), uintptr_t(2054), uintptr_t(2058)}) {
    fwEvent e = {EV_KEY_DOWN, 0, key, 0};
    EXPECT_EQ(uiWindow::DispatchEvent(list, &e), UI_HANDLED_SUCCESS) << key;
  }
  EXPECT_EQ(list->CurrentIndex(), -1);
  fwEvent down = {EV_KEY_DOWN, 0, KC_DOWN, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(list, &down), UI_HANDLED_SUCCESS);
  EXPECT_EQ(list->CurrentIndex(), 0) << "no current item: the first selectable one";
  EXPECT_EQ(uiWindow::DispatchEvent(list, &down), UI_NOT_HANDLED) << "visible: left to OnChar";
}

// Row 3 cannot be selected, which makes the three removals take three different ways: to the next
// row, back to the previous one, and to no selection at all, though one row is left.
TEST_F(ListTest, RemovingMovesTheSelection) {
  uiListView* list = List(fwRect(0, 0, 300, 400));
  Fill(list, 4);
  list->GetItem(3)->SetFlags(0);
  list->SelectItem(1, 1);
  list->RemoveItem(1);  // the next selectable (old 2) takes index 1
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(list->CurrentIndex(), 1);
  EXPECT_STREQ(list->GetItem(1)->Text(), "Item 2");
  EXPECT_EQ(list->GetItem(1)->IsSelected(), 1);
  EXPECT_EQ(list->GetItem(1)->Rect().top, 36) << "moved up";
  // Three rows of 36 remain, as the rows below the gap have closed up.
  EXPECT_EQ(list->ContentHeight(), 108);
  list->RemoveItem(1);  // no selectable after it: the previous one
  EXPECT_EQ(list->CurrentIndex(), 0);
  list->RemoveItem(0);  // none left that can be selected
  EXPECT_EQ(list->CurrentIndex(), -1);
  // Indexes outside the list are ignored; the count below stays at 1.
  list->RemoveItem(-1);
  list->RemoveItem(5);
  EXPECT_EQ(list->GetItemCount(), 1);
  // The next item added closes up below the one left.
  Fill(list, 1);
  EXPECT_EQ(list->GetItem(1)->Rect().top, 36);
}

// The two heights part ways here: ContentHeight drops to 0 at once, while GetContentSize still
// reports the ten rows' 360 until an item is added. Code that needs the height of an emptied list
// must pick the right one.
TEST_F(ListTest, RemoveAllItemsLeavesTheContentSizeUntilTheNextAdd) {
  uiListView* list = List(fwRect(0, 0, 300, 100));
  Fill(list, 10);
  list->SelectItem(3, 1);
  list->RemoveAllItems();
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->CurrentIndex(), -1);
  EXPECT_EQ(list->PreviousIndex(), -1);
  EXPECT_EQ(list->ContentHeight(), 0);
  int32_t w = 0, h = 0;
  list->GetContentSize(&w, &h);
  EXPECT_EQ(h, 360);
  Fill(list, 1);
  list->GetContentSize(&w, &h);
  EXPECT_EQ(h, 36);
  EXPECT_EQ(list->GetItem(0)->Rect().top, 0);
}

TEST_F(ListTest, TextWithLineFeedsIsOneLine) {
  uiListItem item;
  // Each line feed becomes a space, the last one included, so the text keeps its length. A null
  // text changes nothing.
  item.SetText("two\nlines\n");
  EXPECT_STREQ(item.Text(), "two lines ");
  item.SetText(nullptr);
  EXPECT_STREQ(item.Text(), "two lines ");
}

TEST_F(ListTest, ASelectionAfterDestroyDoesNothing) {
  uiListView* list = List(fwRect(0, 0, 300, 100));
  Fill(list, 3);
  // Destroy ends the window and drops its items, but the object lives on until the fixture deletes
  // it, so calls on it must still answer.
  list->Destroy();
  EXPECT_FALSE(list->HasItemList());
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(list->SetItemSelected(0, 1), 0);
  EXPECT_EQ(list->SelectItem(0, 1), 0);
  auto* item = new CountingItem();
  EXPECT_EQ(list->AddItem(item), 0);
  // A refused item stays with the caller, who has to delete it.
  delete item;
}

// ------------------------------------------------------------ pointer

class PointerList : public ListTest {
 protected:
  // The listener is attached last, so it records nothing of the creation and filling. The list
  // starts at y 100, which is why the pointer positions below add 100 to a row's offset.
  void SetUp() override {
    ListTest::SetUp();
    if (HasFatalFailure()) return;
    list = List(fwRect(0, 100, 480, 500));
    Fill(list, 30);  // scrollable: 1080 pixels in 400
    listener = std::make_unique<Listener>();
    list->AddListener(listener.get());
  }
  void TearDown() override {
    // The listener is a window itself, so it is destroyed while the window manager and the engine
    // still exist.
    listener.reset();
    ListTest::TearDown();
  }
  uiListView* list = nullptr;
  std::unique_ptr<Listener> listener;
};

// Row 2 covers screen y 172 to 208. The press at 182 and the release at 184 are both in it, and
// the small movement between them does not turn the click into a drag.
TEST_F(PointerList, PressAndReleaseOnOneItemClickOnce) {
  Host().Press(50, 100 + 36 * 2 + 10);
  EXPECT_EQ(list->CurrentIndex(), 2);
  EXPECT_EQ(list->PressedItem(), list->GetItem(2));
  EXPECT_EQ(list->HasFocus(), 1);
  Host().Release(55, 100 + 36 * 2 + 12);
  auto clicks = listener->Of(UIEV_CLICKED);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].param1, reinterpret_cast<uintptr_t>(list));
  EXPECT_EQ(clicks[0].param2, 2u);
  EXPECT_EQ(list->CurrentIndex(), 2) << "still current";
  EXPECT_EQ(list->GetItem(2)->IsSelected(), 0) << "without its highlight";
  EXPECT_EQ(list->PressedItem(), nullptr);
}

// The first release is at 218, in row 3, so it does not match the pressed row. In the second
// script the pointer moves up 40 pixels, from 290 to 250, which scrolls the list and drops the
// pressed row before the release.
TEST_F(PointerList, AReleaseOnAnotherItemOrADragClicksNothing) {
  Host().Press(50, 100 + 36 * 2 + 10);
  Host().Release(50, 100 + 36 * 3 + 10);
  EXPECT_EQ(listener->Of(UIEV_CLICKED).size(), 0u);
  Host().Press(50, 100 + 36 * 5 + 10);
  Host().Move(50, 100 + 36 * 5 - 30);  // drags the list up
  EXPECT_GT(ScrollY(list), 0);
  EXPECT_EQ(list->PressedItem(), nullptr);
  Host().Release(50, 100 + 36 * 5 - 30);
  EXPECT_EQ(listener->Of(UIEV_CLICKED).size(), 0u);
  // The OK key clicks the current item.
  list->SelectItem(4, 1);
  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  EXPECT_EQ(uiWindow::DispatchEvent(list, &ok), UI_HANDLED_SUCCESS);
  auto clicks = listener->Of(UIEV_CLICKED);
  // The pointer scripts left no click behind, so this one comes from the key.
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].param2, 4u);
}

TEST_F(ListTest, AnUnscrollableListPassesDragsAndFlicksToItsParent) {
  auto* parent = new Listener();
  // TearDown deletes from the back of this vector, so the parent must go in before its list for
  // the child to be deleted first.
  lists_.emplace_back(parent);
  const fwRect whole(0, 0, 480, 800);
  ASSERT_EQ(parent->Create(nullptr, &whole, UIWS_VISIBLE), 1);
  uiListView* list = List(fwRect(0, 0, 480, 400), parent);
  // Three rows take 108 of the 400 pixels, which leaves nothing to scroll.
  Fill(list, 3);
  EXPECT_EQ(parent->Of(UIEV_FOCUSED).size(), 0u);
  list->SetFocus(1, 0);
  ASSERT_EQ(parent->Of(UIEV_FOCUSED).size(), 1u);
  EXPECT_EQ(parent->Of(UIEV_FOCUSED)[0].param1, reinterpret_cast<uintptr_t>(list));
  list->OnDrag(3, -40);
  auto drags = parent->Of(UIEV_DRAG);
  ASSERT_EQ(drags.size(), 1u);
  EXPECT_EQ(drags[0].param2, ui_PackPoint(3, -40));
  list->OnFlick(0, -300);
  auto flicks = parent->Of(UIEV_FLICK);
  ASSERT_EQ(flicks.size(), 1u);
  // A drag passes on both offsets packed together, a flick only its vertical velocity.
  EXPECT_EQ(flicks[0].param2, Word(-300));
}

// ------------------------------------------------------------ gliding

TEST_F(ListTest, AGlideSnapsToTheItemTopWithinTenPixels) {
  uiListView* list = List(fwRect(0, 0, 480, 400));
  Fill(list, 100);
  engine::ManualTicks::StepPerRead(31);
  // A flick too slow to move: only its direction counts, and the scroll
  // ends at once where the list stands.
  list->ScrollTo(0, 36 * 10 + 3);
  list->OnFlick(0, -1);
  EXPECT_EQ(list->FlickDirection(), 1u);
  Pump(3);
  EXPECT_EQ(ScrollY(list), 360) << "3 pixels below the top: snapped";
  EXPECT_EQ(list->FlickDirection(), 0u);

  // One pixel beyond the snapping distance, the list has to keep gliding the way it was flicked.
  // The next boundary is 396, and the check accepts any later one.
  list->ScrollTo(0, 36 * 10 + 11);
  list->OnFlick(0, -1);
  Pump(20);
  EXPECT_EQ(ScrollY(list) % 36, 0) << "glided on to a boundary, at " << ScrollY(list);
  EXPECT_GT(ScrollY(list), 371);
  EXPECT_EQ(list->FlickDirection(), 0u);

  // Positive velocity: towards the item's bottom plus the gap.
  list->ScrollTo(0, 36 * 10 + 30);
  list->OnFlick(0, 1);
  Pump(3);
  EXPECT_EQ(ScrollY(list), 396);
  EXPECT_EQ(list->FlickDirection(), 0u);
}

TEST_F(ListTest, ARealFlickEndsOnAnItemBoundary) {
  uiListView* list = List(fwRect(0, 0, 480, 400));
  Fill(list, 100);
  engine::ManualTicks::StepPerRead(31);
  list->OnFlick(0, -900);
  Pump(60);
  const int32_t y = ScrollY(list);
  // Needed beside the next check, because a list that never moved would stand at 0, also a
  // multiple of 36.
  EXPECT_GT(y, 0);
  EXPECT_EQ(y % 36, 0) << "at " << y;
  EXPECT_EQ(list->FlickDirection(), 0u);
  // Keys work again once the glide has ended.
  list->SelectItem(list->FindItemAtScrollPosition(), 1);
  EXPECT_EQ(Char(list, KC_DOWN), UI_HANDLED_SUCCESS);
}

}  // namespace
}  // namespace listtest

namespace listtest {
namespace {

// The bottom is filled by stepping along by the image's width. A width of 0 would never reach the
// right edge, so the drawing has to stop there, and image 301 is not even requested.
TEST_F(ListTest, ATiledItemRepeatsItsImageAlongTheBottomAndEndsOnAnUnknownOne) {
  LookSizes& images = look_;
  images.sizes[300] = fwSize(50, 10);
  app_.resources = &images;
  uiListView* list = List(fwRect(0, 0, 480, 400));
  auto* tiled = new CountingItem(40);
  tiled->SetTile(300, 10);
  auto* unknown = new CountingItem(40);
  unknown->SetTile(301, 10);  // no such image: width 0
  ASSERT_EQ(list->AddItem(tiled), 1);
  ASSERT_EQ(list->AddItem(unknown), 1);
  // Counting starts here so that requests made while the items were added are left out.
  images.asked.clear();
  PaintAll();
  EXPECT_EQ(tiled->drawn, 1);
  EXPECT_EQ(unknown->drawn, 1) << "drawn, and the drawing ended";
  // The tenth image starts at 450 and runs to 500, past the edge at 480; the last one is cut, not
  // left out.
  EXPECT_EQ(std::count(images.asked.begin(), images.asked.end(), 300u), 10) << "x 0, 50, ... 450 below 480";
  EXPECT_EQ(std::count(images.asked.begin(), images.asked.end(), 301u), 0);
}

}  // namespace
}  // namespace listtest

namespace listtest {
namespace {

TEST_F(ListTest, SelectVisibleItemMovesTheSelectionIntoViewAndDropsTheOldHighlight) {
  uiListView* list = List(fwRect(0, 0, 300, 200));
  Fill(list, 40);
  list->SelectItem(0, 1);
  EXPECT_EQ(list->SelectVisibleItem(), 1);
  EXPECT_EQ(list->CurrentIndex(), 0) << "visible: stays";
  // Row 20 spans 720 to 756, so at 725 its first 5 pixels are above the view. It is still the row
  // chosen, as being partly visible is enough.
  list->ScrollTo(0, 36 * 20 + 5);
  ASSERT_TRUE(list->IsCurrentItemHidden());
  EXPECT_EQ(list->SelectVisibleItem(), 1);
  EXPECT_EQ(list->CurrentIndex(), 20);
  EXPECT_EQ(list->FirstVisibleIndex(), 20);
  EXPECT_TRUE(list->CurrentTracked());
  EXPECT_EQ(list->GetItem(20)->IsSelected(), 1);
  EXPECT_EQ(list->GetItem(0)->IsSelected(), 0) << "one highlighted item only";
}

// The text colour is set before the rows exist and reaches them as they are added. The border and
// selected text colours are set afterwards and must reach the rows already there.
TEST_F(ListTest, ItemsTakeTheListsColours) {
  uiListView* list = List(fwRect(0, 0, 300, 200));
  list->SetItemTextColour(0x123456);
  Fill(list, 2);
  EXPECT_EQ(list->GetItem(1)->TextColour(), 0x123456u) << "copied when added";
  EXPECT_EQ(list->GetItem(1)->SelectionColour(), 0x00040fe0u);
  EXPECT_EQ(list->GetItem(1)->SeparatorColour(), 0x00ffffffu);
  list->SetItemBorderColour(0x111111);
  list->SetItemSelectedTextColour(0x222222);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(list->GetItem(i)->SeparatorColour(), 0x111111u);
    EXPECT_EQ(list->GetItem(i)->SelectedTextColour(), 0x222222u);
  }
  uiListEntry entry;
  // The hit rectangle replaces the entry's body for hit tests only: x 15 is inside and gives 0, x
  // 25 is outside and gives -1, while the height below stays 36 and not 10.
  entry.SetHitRect(fwRect(10, 10, 20, 20));
  EXPECT_EQ(entry.HitTest(15, 15), 0);
  EXPECT_EQ(entry.HitTest(25, 15), -1);
  // Without a hit rectangle the whole entry is its body.
  uiListEntry plain;
  plain.SetRect(fwRect(0, 40, 300, 76));
  EXPECT_EQ(plain.HitTest(150, 60), 0);
  EXPECT_EQ(plain.HitTest(150, 80), -1);
  EXPECT_EQ(entry.Height(), 36);
  EXPECT_EQ(entry.Flags(), 5u);
}

}  // namespace
}  // namespace listtest
