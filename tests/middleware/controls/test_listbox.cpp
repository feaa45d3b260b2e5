// The list box on a started engine with fonts: style bits and the bits they
// imply, the notification sequences of activation, key moves, removal,
// insertion and the wheel, selection, the rows' layout and binding, the
// list's own scroll bar and its drag accumulation, check boxes in rows,
// the marquee, owner drawing, and the rows' colours and frames against
// Pillow references.
#include <gtest/gtest.h>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

using ListBoxTest = ButtonsTest;

// An index of -1 at pointer width, as it arrives in a notification's first value when no item is
// meant, for instance when a key asks to leave the list.
constexpr uintptr_t kNone = uintptr_t(intptr_t(-1));

// ------------------------------------------------------------ style

TEST_F(ListBoxTest, StyleBitsWithTheBitsTheyImply) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110));
  IListBox* itf = static_cast<IListBox*>(list);
  // The cases run on one list in this order, so they also show that SetStyle replaces the old
  // bits: 0x80 reads back as 0x80 straight after 0x600 was stored.
  struct Case {
    uint32_t set, stored;
  } cases[] = {{0x2, 0x3}, {0x20, 0x23}, {0x400, 0x600}, {0x80, 0x80}, {0x1, 0x1}};
  for (const Case& c : cases) {
    EXPECT_EQ(itf->SetStyle(c.set), MW_OK);
    uint32_t style = 0;
    EXPECT_EQ(itf->GetStyle(&style), MW_OK);
    EXPECT_EQ(style, c.stored) << std::hex << c.set;
  }
  // The stored style is 0x1 by now, so the period remains after the bit that brought it has gone.
  EXPECT_EQ(list->MarqueePeriod(), 500) << "0x400 brought 0x200 and the default period";
  EXPECT_EQ(list->Kind(), MW_KIND_LIST_BOX);
  EXPECT_TRUE(list->ManagesScrollBar());
  EXPECT_EQ(list->Style() & MWS_VSCROLL, 0u) << "the window style gave its bar to the list";
}

TEST_F(ListBoxTest, RowsOfLineHeightPlusTwoFromTop3) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 2);
  // A row is the line height plus 2, and the tests here work out positions, scroll range and drag
  // distances from it, so none of them depends on a fixed font size.
  const int32_t R = list->LineHeight() + 2;
  ASSERT_GT(list->LineHeight(), 4) << "the device's fonts measure";
  // The rows fill the height and do not depend on the number of items: with R = 18 the 100 pixels
  // hold 5 rows although the list has two items.
  EXPECT_EQ(list->VisibleRows(), 100 / R);
  ASSERT_EQ(list->RowCount(), 100 / R);
  for (int32_t k = 0; k < list->RowCount(); ++k) {
    // The rows keep 3 pixels from the left and from the right of the 140 wide list, so they run
    // from 3 to 137. With R = 18 row 1 lies from 21 to 39.
    EXPECT_EQ(list->RowAt(k)->rect, fwRect(3, 3 + k * R, 140 - 6 + 3, 3 + k * R + R)) << k;
    EXPECT_EQ(list->RowAt(k)->item, list->ItemAt(k)) << "rows bound from the first item";
  }
  int32_t height = 0;
  static_cast<IListBox*>(list)->GetItemHeight(&height);
  EXPECT_EQ(height, R);
  fwSize size;
  // Null drops the list's own colours, so the preferred width depends on the theme's word 17,
  // which is asserted to be 0 before the size is compared.
  static_cast<IListBox*>(list)->SetColors(nullptr);
  EXPECT_EQ(static_cast<IListBox*>(list)->GetPreferredSize(10, 5, 1, &size), MW_OK);
  // Without a current-item mark (theme word 17 is 0).
  ASSERT_EQ(mwTheme::GetInstance()->Color(MW_THEME_LIST_BOX, 17), 0u);
  // The 6 in the height is the 3 pixels above and below the rows: five rows of 18 need 96.
  EXPECT_EQ(size, fwSize(10 * list->CharWidth() + 24, 5 * R + 6));
}

// ------------------------------------------------------------ activation and selection

TEST_F(ListBoxTest, OkTwiceOnACheckBoxListSelectsThenDeselects) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), MW_LBS_CHECKBOXES, 3);
  list->SetFocus();
  ASSERT_TRUE(list->HasFocus());
  EXPECT_EQ(list->CurrentIndexValue(), 0) << "focus makes the first item current, silently";
  EXPECT_TRUE(notes.empty());
  KeyDown(VK_RETURN);
  KeyUp(VK_RETURN);
  KeyDown(VK_RETURN);
  KeyUp(VK_RETURN);
  // Each press and release of the key activates the item and then flips its selection, so four
  // notes come from two strokes. No leave note is among them, unlike in a list without a selection
  // style.
  EXPECT_EQ(notes, (Notes{{MW_LBN_ACTIVATED, 0, 100}, {MW_LBN_SELECTED, 0, 100},
                          {MW_LBN_ACTIVATED, 0, 100}, {MW_LBN_DESELECTED, 0, 100}}));
  EXPECT_EQ(list->SelectedCount(), 0);
}

TEST_F(ListBoxTest, ActivationWithoutSelectionStyleAlsoSaysLeave) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 3);
  list->SetFocus();
  KeyDown(VK_RETURN);
  KeyUp(VK_RETURN);
  // This leave note names the activated item and its data; one caused by an arrow key carries
  // kNone instead.
  EXPECT_EQ(notes, (Notes{{MW_LBN_ACTIVATED, 0, 100}, {MW_LBN_LEAVE, 0, 100}}));
}

TEST_F(ListBoxTest, SingleSelectionMovesWithoutNotifications) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), MW_LBS_SELECT, 3);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->SetSelected(0, 1);
  // With single selection, selecting item 1 has to clear item 0 first; the flags, the selected
  // item and the count below must agree on that.
  itf->SetSelected(1, 1);
  EXPECT_EQ(list->ItemAt(0)->flags & MW_LIF_SELECTED, 0u);
  EXPECT_NE(list->ItemAt(1)->flags & MW_LIF_SELECTED, 0u);
  EXPECT_EQ(list->SelectedItem(), list->ItemAt(1));
  EXPECT_EQ(list->SelectedCount(), 1);
  EXPECT_TRUE(notes.empty()) << "0x4401 and 0x4406 need 0x2";
  int32_t* indices = nullptr;
  int32_t count = 0;
  ASSERT_EQ(itf->GetSelectedItems(&indices, &count), MW_OK);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(indices[0], 1);
  // The block with the indices belongs to the caller and goes back through the system's Free, not
  // through delete.
  fw_GetSystem()->Free(indices);
  EXPECT_EQ(itf->GetSelectedItems(nullptr, &count), MW_E_INVALID_PARAMETER);
}

TEST_F(ListBoxTest, GetSelectedItemsGivesABlockInListOrderThatTheCallerFrees) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), MW_LBS_MULTIPLE, 6);
  IListBox* itf = static_cast<IListBox*>(list);
  int32_t* indices = nullptr;
  int32_t count = -1;
  // An empty selection is reported as a failure and leaves the pointer null, so there is nothing
  // to free.
  EXPECT_EQ(itf->GetSelectedItems(&indices, &count), MW_FAIL) << "none selected";
  EXPECT_EQ(indices, nullptr);
  // Selected out of order on purpose: the notes follow the order of the calls, while the block
  // lists the indices in list order as 1, 4, 5.
  for (int i : {4, 1, 5}) itf->SetSelected(i, 1);
  EXPECT_EQ(notes, (Notes{{MW_LBN_SELECTED, 4, 104}, {MW_LBN_SELECTED, 1, 101}, {MW_LBN_SELECTED, 5, 105}}));
  ASSERT_EQ(itf->GetSelectedItems(&indices, &count), MW_OK);
  ASSERT_EQ(count, 3);
  EXPECT_EQ((std::vector<int32_t>(indices, indices + 3)), (std::vector<int32_t>{1, 4, 5}));
  fw_GetSystem()->Free(indices);
  itf->SetSelected(4, 0);
  EXPECT_EQ(notes.back(), (Note{MW_LBN_DESELECTED, 4, 104}));
  EXPECT_EQ(list->SelectedCount(), 2);
}

// ------------------------------------------------------------ keys

struct EndCase {
  const char* name;
  uint32_t style;
  Notes expected;
  int32_t current;
};

class KeyAtTheEnd : public ButtonsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(KeyAtTheEnd, DownOnTheLastItem) {
  const EndCase& c = GetParam();
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), c.style, 3);
  list->SetFocus();
  // Setting the index by a call may send a note of its own, so notes is cleared before the key.
  static_cast<IListBox*>(list)->SetCurrentIndex(2);
  notes.clear();
  KeyDown(VK_DOWN);
  KeyUp(VK_DOWN);
  EXPECT_EQ(notes, c.expected);
  EXPECT_EQ(list->CurrentIndexValue(), c.current);
}

// Without wrapping the index stays 2 and the list reports its end before it asks to leave. With
// wrapping the move to item 0 is an ordinary change of the current item and neither of those two
// notes comes.
INSTANTIATE_TEST_SUITE_P(
    ListBox, KeyAtTheEnd,
    ::testing::Values(EndCase{"WithoutWrap", 0, {{MW_LBN_END, 1, 0}, {MW_LBN_LEAVE, kNone, 0}}, 2},
                      EndCase{"WithWrap", MW_LBS_WRAP, {{MW_LBN_CURRENT, 0, 100}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListBoxTest, KeysSkipDisabledAndUnfocusableItemsAndLeftSaysLeave) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 5);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->EnableItem(1, 0);
  itf->SetItemUnfocusable(2, 1);
  // An item that cannot take the focus is skipped by the keys like a disabled one, but it does not
  // count as disabled.
  EXPECT_EQ(list->DisabledCount(), 1);
  list->SetFocus();
  KeyDown(VK_DOWN);
  KeyUp(VK_DOWN);
  // From item 0 the key passes over 1, which is disabled, and 2, which is unfocusable. Up takes
  // the same way back from 3 to 0.
  EXPECT_EQ(list->CurrentIndexValue(), 3);
  KeyDown(VK_UP);
  KeyUp(VK_UP);
  EXPECT_EQ(list->CurrentIndexValue(), 0);
  KeyDown(VK_LEFT);
  KeyUp(VK_LEFT);
  EXPECT_EQ(notes, (Notes{{MW_LBN_CURRENT, 3, 103}, {MW_LBN_CURRENT, 0, 100}, {MW_LBN_LEAVE, kNone, 0}}));
  EXPECT_EQ(list->OnKeyDown({KC_OK, 0}), MW_KEY_NOT_USED) << "outside 2049-2065";
  list->OnKillFocus();
  EXPECT_EQ(list->OnKeyDown({KC_DOWN, 0}), FW_FAIL) << "without the focus";
}

TEST_F(ListBoxTest, KeyMovesScrollTheCurrentItemIntoView) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 60), 0, 20);
  const int32_t rows = list->VisibleRows();
  // With a single row the last row would also be the first, and the scrolling below would prove
  // less.
  ASSERT_GE(rows, 2);
  list->SetFocus();
  // Focus makes item 0 current, so this many steps end one item past the last visible row. With
  // two rows the current item is 2 and the first visible one is 1.
  for (int i = 0; i < rows; ++i) {
    KeyDown(VK_DOWN);
    KeyUp(VK_DOWN);
  }
  EXPECT_EQ(list->CurrentIndexValue(), rows);
  EXPECT_EQ(list->FirstVisible(), 1) << "the new item is the last row";
  EXPECT_TRUE(list->InView(rows));
  // The rows are bound again after scrolling; checking only the first visible index would miss
  // rows that still show the old items.
  EXPECT_EQ(list->RowAt(rows - 1)->item, list->ItemAt(rows));
}

// ------------------------------------------------------------ removal and insertion

TEST_F(ListBoxTest, RemovingTheCurrentItemMakesTheNextOneCurrentAndRenumbers) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 3);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->SetCurrentIndex(0);
  notes.clear();
  // The index stays 0, yet a note is sent because another item is current now: its data is 101,
  // that of the former second item.
  EXPECT_EQ(itf->RemoveItem(0), MW_OK);
  EXPECT_EQ(notes, (Notes{{MW_LBN_CURRENT, 0, 101}})) << "the item that slid into its place";
  EXPECT_EQ(list->ItemAt(0)->index, 0);
  EXPECT_EQ(list->ItemAt(1)->index, 1);
  EXPECT_EQ(list->RowAt(0)->item, list->ItemAt(0));
  // The row that lost its item is unbound, so it does not keep a pointer to a removed one.
  EXPECT_EQ(list->RowAt(2)->item, nullptr);
  fwWString text;
  itf->GetItemText(1, &text);
  EXPECT_TRUE(text == u"Item 2");
  EXPECT_EQ(itf->RemoveItem(5), MW_FAIL);
  // The last item as the current one: none stands in its place.
  itf->SetCurrentIndex(1);
  notes.clear();
  itf->RemoveItem(1);
  // No item follows the removed one, so the list is left without a current item, and it says
  // nothing about that.
  EXPECT_EQ(list->CurrentIndexValue(), -1);
  EXPECT_TRUE(notes.empty());
  itf->RemoveLastItem();
  int32_t count = -1;
  EXPECT_EQ(itf->GetCount(&count), MW_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(itf->RemoveLastItem(), MW_FAIL);
}

TEST_F(ListBoxTest, RemovingAnItemAboveTheCurrentOneKeepsItsIndexRight) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 4);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->SetCurrentIndex(2);
  notes.clear();
  itf->RemoveItem(0);
  EXPECT_EQ(list->CurrentIndexValue(), 1);
  // Index and item pointer are checked together: the index has to drop from 2 to 1 while the item
  // stays the same. As the item has not changed, no note is sent.
  EXPECT_EQ(list->CurrentItem(), list->ItemAt(1));
  EXPECT_TRUE(notes.empty());
}

TEST_F(ListBoxTest, InsertingBeforeTheCurrentItemKeepsItCurrent) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 3);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->SetCurrentIndex(1);
  // The pointer is kept to show that the insertion moves the item itself to index 2 and does not
  // merely renumber the current position.
  mwListItem* current = list->CurrentItem();
  notes.clear();
  EXPECT_EQ(itf->InsertItemUtf8("New", 9, 1), MW_OK);
  EXPECT_EQ(list->CurrentIndexValue(), 2);
  EXPECT_EQ(list->ItemAt(2), current);
  EXPECT_EQ(current->index, 2);
  // Starts at 1, so that the 0 checked below must have been written by the call.
  uintptr_t data = 1;
  itf->GetItemData(1, &data);
  EXPECT_EQ(data, 0u) << "inserted items carry data 0";
  EXPECT_EQ(list->RowAt(1)->item, list->ItemAt(1));
  EXPECT_TRUE(notes.empty());
  itf->InsertItem(u"End", 0, 99);  // past the end: appended
  EXPECT_EQ(list->Count(), 5);
  EXPECT_EQ(itf->InsertItem(u"Bad", 0, -1), MW_E_INVALID_PARAMETER);
}

// ------------------------------------------------------------ wheel

TEST_F(ListBoxTest, TheWheelStepsOneItemAndFlags4GoToTheParent) {
  wintest::ProbeWindow* parent = Win("P", fwRect(0, 0, 300, 300));
  // Made by hand here because the list needs a parent that records what it is passed.
  auto* itf = New<IListBox>(CLSID_LIST_BOX);
  const fwRect rect(10, 10, 150, 110);
  ASSERT_EQ(itf->Create(&rect, parent, 0), MW_OK);
  itf->SetNotifyHandler(&Notified);
  for (int i = 0; i < 3; ++i) itf->AddItemUtf8(("W" + std::to_string(i)).c_str(), 0, uintptr_t(100 + i));
  mwListBox* list = mw_ListBoxOf(itf);
  list->SetFocus();
  itf->SetCurrentIndex(1);
  notes.clear();
  // The turn sits in the high word and the flags in the low word. -120 is cut to 16 bits as 0xFF88
  // first, which gives 0xFF880000 and leaves the low word free.
  const uintptr_t up = uintptr_t(uint32_t(120) << 16), down = uintptr_t(uint32_t(uint16_t(-120)) << 16);
  EXPECT_EQ(list->OnMouseWheel(mwWheelInput::Of({EV_MOUSE_WHEEL, 0, up, 0})), MW_OK);
  EXPECT_EQ(list->CurrentIndexValue(), 0);
  EXPECT_EQ(list->OnMouseWheel(mwWheelInput::Of({EV_MOUSE_WHEEL, 0, down, 0})), MW_OK);
  EXPECT_EQ(list->CurrentIndexValue(), 1);
  EXPECT_EQ(notes, (Notes{{MW_LBN_CURRENT, 0, 100}, {MW_LBN_CURRENT, 1, 101}}));
  // Cleared so that an event the parent got earlier cannot satisfy the checks below.
  parent->last = {};
  // Flag 4 takes the event away from the list: its index stays, and the parent receives both
  // parameters unchanged.
  list->OnMouseWheel(mwWheelInput::Of({EV_MOUSE_WHEEL, 0, down | 4, 0x00050005}));
  EXPECT_EQ(list->CurrentIndexValue(), 1) << "flags 4: no step";
  EXPECT_EQ(parent->last.id, EV_MOUSE_WHEEL);
  EXPECT_EQ(parent->last.param1, down | 4);
  EXPECT_EQ(parent->last.param2, 0x00050005u);
}

TEST_F(ListBoxTest, ThePointersScrollStepMovesOneItemByItsVerticalPart) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 3);
  list->SetFocus();
  static_cast<IListBox*>(list)->SetCurrentIndex(1);
  // Packs the two distances as 16-bit halves, the horizontal one low and the vertical one high, so
  // a dy of -4 becomes 0xFFFC0000.
  auto step = [](uintptr_t accelerating, int dx, int dy) {
    const uintptr_t packed = (uint32_t(dx) & 0xffffu) | (uint32_t(dy) << 16);
    return mwPointerScroll::Of({EV_POINTER_SCROLL, 0, accelerating, packed});
  };
  EXPECT_EQ(list->OnPointerScroll(step(0, 5, 0)), MW_E_NOT_IMPLEMENTED) << "no vertical part";
  // A distance of 4 still moves a single item; the sign of the vertical part gives the direction.
  EXPECT_EQ(list->OnPointerScroll(step(0, 0, -4)), 0x40360101u);
  EXPECT_EQ(list->CurrentIndexValue(), 0);
  EXPECT_EQ(list->OnPointerScroll(step(1, 0, -4)), MW_E_NOT_IMPLEMENTED) << "at the top: the pointer goes on";
  // The horizontal part is ignored as long as there is a vertical one.
  EXPECT_EQ(list->OnPointerScroll(step(0, 3, 4)), 0x40360101u);
  EXPECT_EQ(list->CurrentIndexValue(), 1);
}

TEST_F(ListBoxTest, GrowingWith0x800KeepsTheCurrentItemInView) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 60), MW_LBS_KEEP_CURRENT, 30);
  IListBox* itf = static_cast<IListBox*>(list);
  const int32_t R = list->LineHeight() + 2;
  itf->SetCurrentIndex(20);
  // Ten rows high exactly, so the row count of 10 does not depend on the font.
  list->MoveWindow(10, 10, 140, 10 * R, 1);
  EXPECT_EQ(list->VisibleRows(), 10);
  EXPECT_TRUE(list->InView(20));
  // With ten rows and 29 as the last visible item the view starts at 20, so the current item ends
  // up in the top row. That is also the furthest a list of 30 items can scroll.
  EXPECT_EQ(list->LastVisible(), 20 + 10 - 1);
  EXPECT_EQ(list->RowAt(0)->item, list->ItemAt(list->FirstVisible()));
  // Shrinking brings an item out of view back in.
  itf->SetCurrentIndex(29);
  // Item 29 was the last in a view of ten; with three rows the list has to scroll for it to stay
  // visible.
  list->MoveWindow(10, 10, 140, 3 * R, 1);
  EXPECT_TRUE(list->InView(29));
}

// ------------------------------------------------------------ scroll bar

TEST_F(ListBoxTest, MoreItemsThanRowsBringTheBarAndRemoveAllTakesItAway) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 2);
  const int32_t fullWidth = list->RowTextWidth();
  // The text width without a bar: 140 less 3 pixels at each side. It is kept to show below that
  // the rows give up width to the bar and get it back.
  EXPECT_EQ(fullWidth, 140 - 6);
  EXPECT_EQ(list->VerticalBar(), nullptr);
  IListBox* itf = static_cast<IListBox*>(list);
  for (int i = 0; i < 20; ++i) itf->AddItemUtf8("More", 0, 0);
  ASSERT_NE(list->VerticalBar(), nullptr);
  mwScrollBar* bar = mw_ScrollBarOf(list->VerticalBar());
  uint32_t range = 0;
  bar->GetRange(&range);
  // The range is measured in pixels and not in items: 22 items with rows of 18 give 396.
  EXPECT_EQ(range, uint32_t(22 * (list->LineHeight() + 2)));
  EXPECT_LT(list->RowTextWidth(), fullWidth) << "the rows make room for the bar";
  EXPECT_EQ(itf->RemoveAll(), MW_OK);
  EXPECT_EQ(list->VerticalBar(), nullptr);
  EXPECT_EQ(list->RowTextWidth(), fullWidth);
  // Removing the items also resets the scroll position and the current index, which would
  // otherwise point past an empty list.
  EXPECT_EQ(list->FirstVisible(), 0);
  EXPECT_EQ(list->CurrentIndexValue(), -1);
}

TEST_F(ListBoxTest, TheBarOfShortRowsIsNoWiderThanARowsShare) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 30), 0, 6);
  const int32_t rows = list->VisibleRows();
  ASSERT_GE(rows, 1);
  ASSERT_NE(list->VerticalBar(), nullptr);
  int32_t width = 0;
  list->GetClientWidth(3, &width);
  int32_t standard = 0;
  shell_->GetDefaultScrollBarWidth(&standard);
  // The height of 20 is shared among the rows, and a share below 11 caps the bar. Two rows give a
  // width of 10, while a single row has a share of 20 and leaves the standard width.
  EXPECT_EQ(width, 20 / rows < 11 ? 20 / rows : standard);
}

TEST_F(ListBoxTest, ThumbDragsAccumulateUntilARowIsReached) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 40);
  const int32_t R = list->LineHeight() + 2;
  ASSERT_GT(R, 6);
  ASSERT_EQ(list->DragDown(), 0);
  ASSERT_EQ(list->FirstVisible(), 0);
  // The second parameter is a signed distance in pixels, so moves up are cast through intptr_t to
  // keep their sign.
  fwEvent drag = {MW_SBN_VDRAG, 0, 0, uintptr_t(R + 5)};
  EXPECT_EQ(list->OnScrollNotify(&drag), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_EQ(list->FirstVisible(), 1) << "one row at once";
  // What goes beyond the row is kept for the next drag, here 6 after a drag of R + 5.
  EXPECT_EQ(list->DragDown(), 6);
  drag.param2 = 3;
  // Too short for a row even with the rest of 6, so the call answers with a failure and the view
  // stays where it is. Calls that scroll return the code for default handling instead.
  EXPECT_EQ(list->OnScrollNotify(&drag), MW_FAIL);
  EXPECT_EQ(list->DragDown(), 9) << "only accumulated";
  EXPECT_EQ(list->FirstVisible(), 1);
  // Completes the sum exactly: with R = 18 the 9 kept so far and these 9 make 18, one more row
  // with nothing left over.
  drag.param2 = uintptr_t(R - 9);
  EXPECT_EQ(list->OnScrollNotify(&drag), FW_E_EVT_PROCESS_DEF_HANDLER) << "the sum reaches a row";
  EXPECT_EQ(list->FirstVisible(), 2);
  EXPECT_EQ(list->DragDown(), 0);
  drag.param2 = uintptr_t(intptr_t(-3));
  EXPECT_EQ(list->OnScrollNotify(&drag), MW_FAIL) << "a short move up does nothing";
  drag.param2 = uintptr_t(intptr_t(-(R + 2)));
  EXPECT_EQ(list->OnScrollNotify(&drag), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_EQ(list->FirstVisible(), 1);
  // A drag of R + 2 upwards leaves 3, in the same way as R + 5 left 6 downwards. The earlier move
  // of 3 is not in it, so short moves up are not added together.
  EXPECT_EQ(list->DragUp(), 3);
  fwEvent press = {MW_SBN_VPRESS, 0, MW_SB_PAGE_DOWN, 0};
  list->OnScrollNotify(&press);
  // A page is the number of visible rows, counted from the first visible item, which was 1.
  EXPECT_EQ(list->FirstVisible(), 1 + list->VisibleRows());
  press.param1 = MW_SB_THUMB;
  EXPECT_EQ(list->OnScrollNotify(&press), FW_E_EVT_PROCESS_DEF_HANDLER) << "other commands: the default";
}

// ------------------------------------------------------------ check boxes and marquee

TEST_F(ListBoxTest, CheckBoxesComeWithStyle0x20AndGoWithoutIt) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 3);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->SetItemUnfocusable(1, 1);
  itf->SetStyle(MW_LBS_CHECKBOXES);
  ASSERT_NE(list->RowAt(0)->checkBox, nullptr);
  EXPECT_EQ(list->RowAt(1)->checkBox, nullptr) << "an unfocusable item never gets one";
  EXPECT_NE(list->RowAt(2)->checkBox, nullptr);
  EXPECT_EQ(list->RowAt(3)->checkBox, nullptr) << "an empty row";
  fwSize box;
  list->RowAt(0)->checkBox->GetPreferredSize(&box);
  // Without a check box the text starts at 2. The box adds its own width and 3 + 2 pixels around
  // it.
  EXPECT_EQ(list->RowAt(0)->textOffset, 2 + 3 + 2 + box.width);
  EXPECT_EQ(list->RowAt(1)->textOffset, 2);
  itf->SetSelected(2, 1);
  EXPECT_EQ(list->RowAt(2)->checkBox->State(), MW_CHECK_ON) << "binding shows the selection";
  // Taking the style away has to remove the boxes and also move the text back, or the rows would
  // keep an empty gap at the left.
  itf->SetStyle(0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(list->RowAt(k)->checkBox, nullptr);
    EXPECT_EQ(list->RowAt(k)->textOffset, 2);
  }
}

TEST_F(ListBoxTest, APressOnARowsCheckBoxTogglesTheItemAndNeverReachesTheBox) {
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), MW_LBS_CHECKBOXES, 3);
  mwCheckBox* box = list->RowAt(1)->checkBox;
  ASSERT_NE(box, nullptr);
  // The centre of the check box in screen coordinates, so the press lands on the small window
  // inside the row and the list has to take it over.
  const fwRect r = box->ScreenRect();
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  Press(x, y);
  ReleaseAt(x, y);
  EXPECT_TRUE(list->HasFocus());
  EXPECT_EQ(list->CurrentIndexValue(), 1);
  EXPECT_NE(list->ItemAt(1)->flags & MW_LIF_SELECTED, 0u);
  EXPECT_EQ(box->State(), MW_CHECK_ON) << "bound from the item";
  // Were the press to reach the box as well, the item could be toggled twice. The three notes show
  // one change of the current item, one activation and one selection.
  EXPECT_EQ(notes, (Notes{{MW_LBN_CURRENT, 1, 101}, {MW_LBN_ACTIVATED, 1, 101}, {MW_LBN_SELECTED, 1, 101}}))
      << "the release is swallowed too";
}

TEST_F(ListBoxTest, AMarqueeRunsOnlyForATextWiderThanItsRow) {
  // Starts without items so that the two texts, one narrow and one far too wide, are the whole
  // list.
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), MW_LBS_MARQUEE_WIDE, 0);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->AddItemUtf8("Short", 0, 0);
  itf->AddItemUtf8("A text far too wide for the rows of this little list", 0, 0);
  list->SetFocus();
  itf->SetCurrentIndex(0);
  EXPECT_EQ(list->MarqueeTimer(), nullptr) << "fits its row";
  itf->SetCurrentIndex(1);
  ASSERT_NE(list->MarqueeTimer(), nullptr);
  // A step is the width of one average character, measured over four.
  EXPECT_EQ(list->MarqueeStep(), list->MeasureCharsWidth(4).width / 4);
  const int32_t start = list->MarqueeOffset();
  EXPECT_EQ(start, 2);
  Tick(500);
  // The text begins at its normal offset of 2 and moves left by a step after 500 ms, the default
  // period that the style brought.
  EXPECT_EQ(list->MarqueeOffset(), start - list->MarqueeStep());
  // A period of 0 removes the timer although the wide item is still current.
  itf->SetMarqueePeriod(0);
  EXPECT_EQ(list->MarqueeTimer(), nullptr);
}

TEST_F(ListBoxTest, TheMarqueeRowMovesItsTextOnEveryTick) {
  const fwRect rect(20, 30, 160, 130);
  mwListBox* list = NewList(rect, MW_LBS_SELECT | MW_LBS_MARQUEE_WIDE, 0);
  IListBox* itf = static_cast<IListBox*>(list);
  itf->AddItemUtf8("Marquee text far wider than the row it is drawn in", 0, 0);
  mwColor colours[MW_LIST_COLOR_WORDS];
  for (int i = 0; i < MW_LIST_COLOR_WORDS; ++i) colours[i] = Shade(17, i);
  // Word 17 chooses a mark for the current item, as the test of marks further down shows; 0 keeps
  // it out of the pixels compared here.
  colours[17] = 0;
  itf->SetColors(colours);
  list->SetFocus();
  itf->SetCurrentIndex(0);
  ASSERT_NE(list->MarqueeTimer(), nullptr);
  Repaint(list);
  const fwRect row = list->RowAt(0)->rect;
  // Copies the row's pixels from the screen. Row rectangles are relative to the list, hence the
  // list's origin is added.
  auto snapshot = [&]() {
    std::vector<uint32_t> pixels;
    for (int y = row.top; y < row.bottom; ++y)
      for (int x = row.left; x < row.right; ++x) pixels.push_back(E().host().Pixel(rect.left + x, rect.top + y));
    return pixels;
  };
  const std::vector<uint32_t> before = snapshot();
  const uint32_t back = wintest::ScreenPixel(colours[7]);
  EXPECT_EQ(E().host().Pixel(rect.left + row.right - 1, rect.top + row.top) & 0xffffffu, back)
      << "the current item's background";
  // Counts pixels that differ from the background; a minimum above 10 keeps a few stray ones from
  // passing as text.
  int ink = 0;
  for (uint32_t p : before) ink += (p & 0xffffffu) != back;
  EXPECT_GT(ink, 10) << "the text is drawn";
  Tick(500);
  // The tick moves the offset, and the engine then gets a turn to paint before the pixels are read
  // again.
  Cycle();
  EXPECT_EQ(list->MarqueeOffset(), 2 - list->MarqueeStep());
  EXPECT_NE(snapshot(), before) << "the text moved by a step";
}

// ------------------------------------------------------------ painting

fwResult OwnerDraw(uintptr_t, uintptr_t, uintptr_t context, mwListDrawInfo* info) {
  auto* seen = reinterpret_cast<std::vector<std::string>*>(context);
  // The texts are copied because the arrays in the record exist only during the call.
  for (int i = 0; i < info->count; ++i) seen->push_back(info->items[i].text);
  seen->push_back("selected " + std::to_string(info->selectedCount) + " current " + std::to_string(info->current));
  return MW_OK;
}

TEST_F(ListBoxTest, AnOwnerDrawEntryGetsTheRecordAndTheListDoesNotPaintItself) {
  std::vector<std::string> seen;
  // Registered before the list is made, since the list already holds its drawing record when it is
  // checked below.
  shell_->EnableCustomDraw(1);
  ASSERT_EQ(shell_->AddCustomDraw(CLSID_LIST_BOX, 0, reinterpret_cast<uintptr_t>(&OwnerDraw), 0,
                                  reinterpret_cast<uintptr_t>(&seen)),
            MW_OK);
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 0);
  ASSERT_NE(list->DrawInfo(), nullptr);
  Repaint(list);
  EXPECT_TRUE(seen.empty()) << "a list that never had an item paints nothing";
  IListBox* itf = static_cast<IListBox*>(list);
  itf->AddItemUtf8("Caf\xc3\xa9", 0, 0);
  itf->AddItemUtf8("Two", 0, 0);
  itf->SetCurrentIndex(1);
  Repaint(list);
  // One line for each item and a single closing line: the exact match also shows that the entry
  // was called once for this repaint. The accented text arrives as the UTF-8 it was added with.
  EXPECT_EQ(seen, (std::vector<std::string>{"Caf\xc3\xa9", "Two", "selected 0 current 1"}));
  EXPECT_EQ(list->DrawInfo()->items, nullptr) << "the arrays live only for the call";
}

TEST_F(ListBoxTest, ANewListPaintsNothingUntilItHadAnItem) {
  // A green window behind the list shows whether the list has painted: green at the sampled point
  // means it has not.
  wintest::ProbeWindow* back = Win("B", fwRect(0, 0, 200, 200), nullptr, 0, 0x00ff00);
  Repaint(back);
  mwListBox* list = NewList(fwRect(10, 10, 150, 110), 0, 0);
  IListBox* itf = static_cast<IListBox*>(list);
  mwColor colours[MW_LIST_COLOR_WORDS] = {};
  for (int i = 0; i < MW_LIST_COLOR_WORDS; ++i) colours[i] = Shade(5, i);
  colours[17] = 0;
  itf->SetColors(colours);
  Repaint(list);
  const uint32_t green = wintest::ScreenPixel(0x00ff00);
  EXPECT_EQ(E().host().Pixel(80, 60) & 0xffffffu, green);
  itf->AddItemUtf8("x", 0, 0);
  // The list is empty again, yet it paints from here on, so what counts is having had an item and
  // not the present count.
  itf->RemoveAll();
  Repaint(list);
  EXPECT_EQ(E().host().Pixel(80, 60) & 0xffffffu, wintest::ScreenPixel(colours[1])) << "background";
  EXPECT_EQ(E().host().Pixel(10, 60) & 0xffffffu, wintest::ScreenPixel(colours[10])) << "frame";
}

TEST_F(ListBoxTest, TheFocusedCurrentItemCarriesItsMark) {
  const fwRect rect(20, 30, 160, 130);
  for (mwColor mark : {1u, 2u}) {
    mwListBox* list = NewList(rect, MW_LBS_SELECT, 0);
    IListBox* itf = static_cast<IListBox*>(list);
    // Texts of a space leave no glyphs that could cover the sampled points.
    for (int i = 0; i < 3; ++i) itf->AddItem(u" ", 0, 0);
    mwColor colours[MW_LIST_COLOR_WORDS];
    for (int i = 0; i < MW_LIST_COLOR_WORDS; ++i) colours[i] = Shade(13, i);
    colours[17] = mark;
    itf->SetColors(colours);
    list->SetFocus();
    itf->SetCurrentIndex(1);
    Repaint(list);
    const fwRect row = list->RowAt(1)->rect;
    // The lowest point read for mark 2 is 12 pixels below the top of the row, so the row needs at
    // least 13.
    ASSERT_GE(row.Height(), 13);
    auto at = [&](int x, int y) { return E().host().Pixel(rect.left + x, rect.top + y) & 0xffffffu; };
    const uint32_t text = wintest::ScreenPixel(colours[6]), back = wintest::ScreenPixel(colours[7]);
    // This point lies inside the rectangle of mark 1 and far left of the arrows of mark 2, so it
    // shows the background for both.
    EXPECT_EQ(at(row.left + 4, row.top + 4), back) << "the row in the current item's colours, mark " << mark;
    if (mark == 1) {
      EXPECT_EQ(at(row.left + 1, row.top + 1), text) << "the inner rectangle";
      EXPECT_EQ(at(row.left + 10, row.bottom - 1), text);
    } else {
      EXPECT_EQ(at(row.right - 4, row.top + 3), text) << "the point of the up arrow";
      EXPECT_EQ(at(row.right - 4, row.top + 12), text) << "the point of the down arrow";
      EXPECT_EQ(at(row.right - 4, row.top + 8), back) << "between the arrows";
    }
    // The next pass puts its list in the same place, so this one has to go first.
    list->Destroy();
  }
}

// One state of the list to paint. A current of -1 leaves the index alone, and selected and
// disabled hold item indices.
struct RowCase {
  const char* name;
  uint32_t style;
  bool focus;
  bool highlighted;
  bool pointer;  // the last input was a pointer press
  int current;
  std::vector<int> selected, disabled;
};

class RowPixels : public ButtonsTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowPixels, MatchTheReference) {
  const RowCase& c = GetParam();
  const fwRect rect(20, 30, 140, 120);
  mwListBox* list = NewList(rect, c.style, 0);
  IListBox* itf = static_cast<IListBox*>(list);
  // One item fewer than there are rows: no scroll bar takes width from the rows, and the last row
  // stays empty. With rows of 18 the height of 90 gives 5 rows and 4 items.
  const int count = list->VisibleRows() - 1;
  ASSERT_GE(count, 3);
  // Texts of spaces: the rows' colours without glyphs.
  for (int i = 0; i < count; ++i) itf->AddItem(u" ", 0, 0);
  mwColor colours[MW_LIST_COLOR_WORDS];
  for (int i = 0; i < MW_LIST_COLOR_WORDS; ++i) colours[i] = Shade(11, i);
  colours[17] = 0;
  itf->SetColors(colours);
  for (int i : c.selected) itf->SetSelected(i, 1);
  for (int i : c.disabled) itf->EnableItem(i, 0);
  // The focus comes before the index because taking it makes the first item current; the other way
  // round would mix the two steps.
  if (c.focus) list->SetFocus();
  if (c.current >= 0) itf->SetCurrentIndex(c.current);
  // A press outside the rows changes no item but makes the pointer the last input, which the
  // reference is told about and which can change how the current row looks.
  if (c.pointer) list->OnMouseDown(mwPointerInput::At(-100, -100, 1));  // on no row
  itf->SetHighlight(c.highlighted ? 1 : 0);
  Repaint(list);
  // The order of the words is fixed by the reference's reader: size, row height, focus, highlight,
  // style, pointer, current index and count, then a flag word for each item and the colours. Style
  // and index are read back from the list, so implied bits are included.
  std::string job = "list " + std::to_string(rect.Width()) + " " + std::to_string(rect.Height()) + " " +
                    std::to_string(list->LineHeight() + 2) + " " + (c.focus ? "1" : "0") + " " +
                    (c.highlighted ? "1" : "0") + " " + std::to_string(list->ListStyle()) + " " +
                    (c.pointer ? "1" : "-1") + " " + std::to_string(list->CurrentIndexValue()) + " " +
                    std::to_string(count);
  for (int i = 0; i < count; ++i) job += " " + std::to_string(list->ItemAt(i)->flags);
  for (int i = 0; i < MW_LIST_COLOR_WORDS; ++i) job += " " + Hex(colours[i]);
  std::string first;
  int unsure = 0;
  EXPECT_EQ(CompareWithReference(job, rect, &first, &unsure), 0) << first << " (" << job << ")";
  // Pixels that the comparison cannot decide are counted apart; fewer than a fifth of the area may
  // be such, here 120 * 90 / 5 = 2160, or a match would mean little.
  EXPECT_LT(unsure, rect.Width() * rect.Height() / 5);
}

// The two pointer cases differ from the key case in the last input, and NoFocusFrame adds its
// style bit to that. Cases without the focus have no current item.
const RowCase kRows[] = {
    {"PlainUnfocused", 0, false, false, false, -1, {}, {}},
    {"SelectedAndDisabled", MW_LBS_MULTIPLE, false, false, false, -1, {0, 2}, {1}},
    {"FocusedCurrentByKey", MW_LBS_SELECT, true, false, false, 1, {2}, {3}},
    {"FocusedCurrentByPointer", MW_LBS_SELECT, true, false, true, 1, {1}, {}},
    {"NoFocusFrame", MW_LBS_SELECT | MW_LBS_NOFOCUSFRAME, true, false, true, 2, {}, {0}},
    {"Highlighted", MW_LBS_MULTIPLE, false, true, false, -1, {1}, {2}},
};

INSTANTIATE_TEST_SUITE_P(ListBox, RowPixels, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace buttontest
