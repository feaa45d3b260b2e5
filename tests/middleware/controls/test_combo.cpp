// The combo box on a started engine: its drop-down list box (made, styled
// and placed below, above or in the larger space of a bounding window, six
// rows at most), the order of its notifications when an item is chosen,
// the key a cancel stands for, the keys and taps that open it, and its
// highlighted look.
#include <gtest/gtest.h>

#include "framework/ids/fwEventIds.h"
#include "middleware/controls/mwComboBox.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

// Tests create the combo through its IComboBox interface and then read the state of the mwComboBox
// behind it. What the box reports through the callback ends up in notes, so a test clears notes
// before the step whose order it checks.
class ComboTest : public ButtonsTest {
 public:
  // Navigation keys go in before Create, and navKeys must point to at least three entries, one for
  // each direction 0 to 2. Item i gets the text "Choice i" and the data 200 + i, so item 2 reports
  // 202 in a notification.
  mwComboBox* NewCombo(const fwRect& rect, int items, const uint32_t* navKeys = nullptr) {
    auto* c = New<IComboBox>(CLSID_COMBO_BOX);
    if (!c) return nullptr;
    mwComboBox* combo = mw_ComboBoxOf(c);
    if (navKeys)
      for (int d = 0; d < 3; ++d) combo->SetNavigationKey(d, navKeys[d]);
    EXPECT_EQ(c->Create(&rect, nullptr, 0), MW_OK);
    c->SetNotifyCallback(&Notified);
    for (int i = 0; i < items; ++i) {
      const std::string text = "Choice " + std::to_string(i);
      c->AddItemUtf8(text.c_str(), uint32_t(i), uintptr_t(200 + i));
    }
    combo->Show(1, 0);
    return combo;
  }

  mwWindow* NewWindow(const fwRect& rect) {
    auto* w = New<mwWindow>(CLSID_WINDOW);
    if (!w) return nullptr;
    EXPECT_EQ(w->Create(0, &rect, nullptr, 0), MW_OK);
    return w;
  }

  // Takes the height from the list's own preferred size, so the expectations follow whatever font
  // the device has. One column is enough to ask for, since the width is dropped.
  static int32_t ListHeight(mwComboBox* combo, int32_t rows) {
    fwSize size;
    static_cast<IListBox*>(combo->List())->GetPreferredSize(1, rows, 0, &size);
    return size.height;
  }

  // The cast to the interface comes before the cast to a number because notifications carry the
  // IComboBox pointer, and a base class of mwComboBox can lie at another address than the object
  // itself.
  static uintptr_t Self(mwComboBox* combo) { return reinterpret_cast<uintptr_t>(static_cast<IComboBox*>(combo)); }
};

TEST_F(ComboTest, TheDropDownListBoxIsMadeStyledAndHidden) {
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 3);
  mwListBox* list = combo->List();
  ASSERT_NE(list, nullptr);
  // Comparing with the whole mask demands every bit of the style; a plain non-zero test would pass
  // with one of them.
  EXPECT_EQ(list->ListStyle() & MW_COMBO_LIST_STYLE, MW_COMBO_LIST_STYLE);
  EXPECT_NE(list->Style() & MWS_TOPLAYER, 0u);
  EXPECT_EQ(list->DropDown(), static_cast<mwWindow*>(combo)) << "the list drops down from the box";
  EXPECT_FALSE(list->Visible());
  EXPECT_EQ(list->Count(), 3);
  int32_t count = 0;
  static_cast<IComboBox*>(combo)->GetCount(&count);
  EXPECT_EQ(count, 3);
  void* out = nullptr;
  // The combo answers for the list box's class id too and hands out the list's interface, so a
  // client can reach the list through the box.
  EXPECT_EQ(combo->QueryInterface(CLSID_LIST_BOX, &out), MW_OK);
  EXPECT_EQ(out, static_cast<void*>(static_cast<IListBox*>(list)));
  // Removing below zero fails and keeps the count.
  IComboBox* itf = static_cast<IComboBox*>(combo);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(itf->RemoveLastItem(), MW_OK);
  EXPECT_EQ(itf->RemoveLastItem(), MW_FAIL);
  itf->GetCount(&count);
  EXPECT_EQ(count, 0);
  fwSize size;
  // The size pointer is valid here, so the refusal is due to the empty text; the next call is
  // refused for its null pointer.
  EXPECT_EQ(itf->GetTextSize(u"", &size), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(itf->GetPreferredSize(4, nullptr), MW_E_INVALID_PARAMETER);
}

TEST_F(ComboTest, SevenItemsShowSixRows) {
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 7);
  // The box ends at 34, which leaves 566 pixels below it inside the bounds, so the row limit and
  // not the space decides the height.
  mwWindow* bounds = NewWindow(fwRect(0, 0, 240, 600));
  static_cast<IComboBox*>(combo)->SetBoundingWindow(bounds);
  ASSERT_EQ(static_cast<IComboBox*>(combo)->ShowDropDown(1), MW_OK);
  mwListBox* list = combo->List();
  EXPECT_TRUE(list->Visible());
  // The list's rectangle is one pixel lower than the preferred height for six rows; the placement
  // tests below count on the same difference.
  EXPECT_EQ(list->Rect().Height(), ListHeight(combo, 6) - 1);
  EXPECT_EQ(list->VisibleRows(), 6);
  EXPECT_EQ(combo->CurrentIndexValue(), 0) << "a negative index becomes 0";
}

TEST_F(ComboTest, AnEmptyComboOpensAnEmptyList) {
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 0);
  ASSERT_EQ(static_cast<IComboBox*>(combo)->ShowDropDown(1), MW_OK);
  EXPECT_TRUE(combo->Dropped());
  // The index becomes 0 even though there is no item 0, so an index of 0 does not prove that an
  // item exists.
  EXPECT_EQ(combo->CurrentIndexValue(), 0);
}

// The box is 160 wide and 24 high in each case; only its top and the bounds vary. The word in
// where picks the branch of expectations in the test below.
struct PlaceCase {
  const char* name;
  fwRect bounds;
  int32_t comboTop;
  const char* where;  // "below", "above", "fit-below", "fit-above"
};

class ComboPlacement : public ComboTest, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(ComboPlacement, BelowAboveOrTheLargerSpace) {
  const PlaceCase& c = GetParam();
  const fwRect box(20, c.comboTop, 180, c.comboTop + 24);
  mwComboBox* combo = NewCombo(box, 7);
  mwWindow* bounds = NewWindow(c.bounds);
  static_cast<IComboBox*>(combo)->SetBoundingWindow(bounds);
  ASSERT_EQ(static_cast<IComboBox*>(combo)->ShowDropDown(1), MW_OK);
  const fwRect& r = combo->List()->Rect();
  const std::string where = c.where;
  EXPECT_EQ(r.left, box.left);
  EXPECT_EQ(r.right, box.right);
  // The height of the full six rows, used where one side has room for them.
  const int32_t full = ListHeight(combo, 6);
  if (where == "below") {
    // One pixel stays free between box and list, on the lower side here and on the upper side when
    // the list opens above.
    EXPECT_EQ(r.top, box.bottom + 1);
    EXPECT_EQ(r.Height(), full - 1);
  } else if (where == "above") {
    EXPECT_EQ(r.bottom, box.top - 1);
    EXPECT_EQ(r.Height(), full - 1);
  } else {
    // For bounds 100 to 260 and a box from 150 to 174 there are 50 pixels above and 86 below, so
    // the list goes below. For bounds 100 to 250 and a box from 190 to 214 it is 90 against 36, so
    // it goes above.
    const int32_t above = box.top - c.bounds.top, below = c.bounds.bottom - box.bottom;
    const int32_t space = above > below ? above : below;
    // As many whole rows as fit after 5 pixels of edge. With 86 pixels and rows of 18 that is 81 /
    // 18 = 4 rows.
    const int32_t rows = (space - 5) / (combo->List()->LineHeight() + 2);
    // Makes sure that the case is a tight one with the device's font; with room for six rows the
    // shrinking would not be tested.
    EXPECT_LT(rows, 6);
    EXPECT_EQ(r.Height(), ListHeight(combo, rows) - 1) << rows << " rows";
    if (where == "fit-above") EXPECT_EQ(r.bottom, box.top - 1);
    else EXPECT_EQ(r.top, box.bottom + 1);
    EXPECT_GE(r.top, c.bounds.top);
    EXPECT_LE(r.bottom, c.bounds.bottom);
  }
}

// RoomBelow leaves 600 - 64 = 536 pixels under the box. NearTheBottomOpensAbove leaves 600 - 584 =
// 16 there but 560 above, so the full list moves up.
const PlaceCase kPlaces[] = {
    {"RoomBelow", fwRect(0, 0, 240, 600), 40, "below"},
    {"NearTheBottomOpensAbove", fwRect(0, 0, 240, 600), 560, "above"},
    {"NeitherFitsBelowIsLarger", fwRect(0, 100, 240, 260), 150, "fit-below"},
    {"NeitherFitsAboveIsLarger", fwRect(0, 100, 240, 250), 190, "fit-above"},
};

INSTANTIATE_TEST_SUITE_P(Combo, ComboPlacement, ::testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComboTest, ChoosingAnItemReportsInOrderAndKeepsTheCommittedIndex) {
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 4);
  IComboBox* itf = static_cast<IComboBox*>(combo);
  mwWindow* bounds = NewWindow(fwRect(0, 0, 240, 600));
  itf->SetBoundingWindow(bounds);
  // Setting the index by a call commits it as well, which is what the check of CommittedIndex
  // further down relies on.
  EXPECT_EQ(itf->SetCurrentIndex(1), MW_OK);
  EXPECT_EQ(combo->Text(), u"Choice 1");
  ASSERT_FALSE(notes.empty());
  // The last value of this note is 0 for a choice made by a call; the same note after a choice in
  // the list carries 1.
  EXPECT_EQ(notes.back(), (Note{MW_CBN_CHOSEN, Self(combo), 0}));
  notes.clear();
  itf->ShowDropDown(1);
  mwListBox* list = combo->List();
  // Down moves the list's current item; OK released activates it.
  list->OnKeyDown({KC_DOWN, 0});
  list->OnKeyUp({KC_OK, 0});
  // Placing the list makes the shown item current (0x4405 comes back
  // before the list opens); moving reports 0x4405 again; the activation
  // closes, asks to move on and reports the choice.
  const std::vector<uint32_t> expected = {MW_CBN_CURRENT, MW_CBN_OPENED, MW_CBN_CURRENT,
                                          MW_CBN_CLOSED,  MW_CBN_LEAVE,  MW_CBN_CHOSEN};
  EXPECT_EQ(Codes(), expected);
  EXPECT_EQ(notes[2], (Note{MW_CBN_CURRENT, 2, 202})) << "index and item data";
  ASSERT_GE(notes.size(), 3u);
  EXPECT_EQ(notes.back(), (Note{MW_CBN_CHOSEN, Self(combo), 1}));
  // Leaving after a choice carries the box itself and 0, whereas a cancel sends 0 and a key value
  // in the same note.
  EXPECT_EQ(notes[notes.size() - 2], (Note{MW_CBN_LEAVE, Self(combo), 0}));
  EXPECT_FALSE(combo->Dropped());
  EXPECT_EQ(combo->CurrentIndexValue(), 2);
  EXPECT_EQ(combo->Text(), u"Choice 2");
  EXPECT_EQ(combo->CommittedIndex(), 1) << "a choice in the list does not commit";
  // A later cancel selects the committed item again in the list.
  itf->ShowDropDown(1);
  combo->OnKeyDown({KC_DELETE, 0});
  EXPECT_FALSE(combo->Dropped());
  ASSERT_NE(list->SelectedItem(), nullptr);
  // The list had item 2 current, but 1 is the committed index, so the cancel goes back to 1.
  EXPECT_EQ(list->SelectedItem()->index, 1);
}

// nav holds the key set for directions 0, 1 and 2, with 0 for none. param2 is the key value
// expected in the leave note.
struct CancelCase {
  const char* name;
  uint32_t nav[3];
  uintptr_t param2;
};

class ComboCancel : public ComboTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ComboCancel, ReportsTheKeyTheCancelStandsFor) {
  const CancelCase& c = GetParam();
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 3, c.nav);
  static_cast<IComboBox*>(combo)->ShowDropDown(1);
  notes.clear();
  // KC_DELETE reaching the open list is consumed and cancels.
  fwEvent key = {EV_KEY_DOWN, 0, KC_DELETE, 0};
  EXPECT_EQ(combo->List()->DispatchEvent(&key, 0), 0x80360101u);
  EXPECT_FALSE(combo->Dropped());
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], (Note{MW_CBN_CLOSED, Self(combo), 0}));
  // The first value is 0 and not the box, so a handler can tell a cancel from the leave notes sent
  // for direction keys and for choices.
  EXPECT_EQ(notes[1], (Note{MW_CBN_LEAVE, 0, c.param2}));
  // A second cancel while closed does nothing.
  combo->List()->DispatchEvent(&key, 0);
  EXPECT_EQ(notes.size(), 2u);
}

// The directions are tried from 0 upwards and the first whose key is KC_DELETE gives the value:
// with it set for both 0 and 1 the result is 2056, not 2119. Without a match 2053 is reported.
const CancelCase kCancels[] = {
    {"NoNavigationKeys", {0, 0, 0}, 2053},
    {"DeleteIsDirection0", {KC_DELETE, 0, 0}, 2056},
    {"DeleteIsDirection1", {0, KC_DELETE, 0}, 2119},
    {"DeleteIsDirection2", {0, 0, KC_DELETE}, 2057},
    {"Direction0WinsOver1", {KC_DELETE, KC_DELETE, 0}, 2056},
};

INSTANTIATE_TEST_SUITE_P(Combo, ComboCancel, ::testing::ValuesIn(kCancels),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ComboTest, KeysWhileClosedAskToMoveOnAndOkOpens) {
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 3);
  for (uint32_t k : {KC_DOWN, KC_UP, KC_LEFT, KC_RIGHT}) {
    notes.clear();
    // The key counts as not used although the leave note was sent, and the closed box does not
    // change its item.
    EXPECT_EQ(combo->OnKeyDown({k, 0}), MW_KEY_NOT_USED);
    EXPECT_FALSE(combo->Dropped());
    ASSERT_EQ(notes.size(), 1u) << k;
    EXPECT_EQ(notes[0], (Note{MW_CBN_LEAVE, Self(combo), 0}));
  }
  notes.clear();
  // Pressing OK has no effect of its own; the list opens on the release.
  EXPECT_EQ(combo->OnKeyDown({KC_OK, 0}), MW_KEY_NOT_USED);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(combo->OnKeyUp({KC_OK, 0}), MW_OK);
  EXPECT_TRUE(combo->Dropped());
  // Only the last note is compared, since opening can report the current item before it.
  EXPECT_EQ(notes.back(), (Note{MW_CBN_OPENED, Self(combo), 0}));
}

TEST_F(ComboTest, ATapOpensAndASecondTapCancels) {
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 3);
  Press(40, 20);
  ReleaseAt(40, 20);
  EXPECT_TRUE(combo->Dropped());
  EXPECT_TRUE(combo->List()->Visible());
  // The second tap is a bare release handed straight to the box, without a press before it. It
  // cancels like a key does when no navigation key is set, hence the 2053 below.
  combo->OnMouseUp(mwPointerInput::At(40, 10, 0));
  EXPECT_FALSE(combo->Dropped());
  EXPECT_FALSE(combo->List()->Visible());
  EXPECT_EQ(notes.back(), (Note{MW_CBN_LEAVE, 0, 2053}));
}

TEST_F(ComboTest, HighlightedDrawsWithColours7And6) {
  const fwRect rect(20, 20, 200, 50);
  mwComboBox* combo = NewCombo(rect, 2);
  IComboBox* itf = static_cast<IComboBox*>(combo);
  mwColor colours[MW_COMBO_COLOR_WORDS];
  for (int i = 0; i < MW_COMBO_COLOR_WORDS; ++i) colours[i] = Shade(3, i);
  itf->SetColors(colours);
  itf->SetCurrentIndex(0);
  Repaint(combo);
  // Works out as (80, 47): the box is 30 high, one pixel off at top and bottom leaves 28, and the
  // point lies two pixels above the end of that inner part, where plain background is expected.
  const fwPoint inside(rect.left + 60, rect.top + 1 + (rect.Height() - 2) - 2);
  EXPECT_EQ(E().host().Pixel(inside.x, inside.y) & 0xffffffu, wintest::ScreenPixel(colours[1]));
  itf->SetHighlight(1);
  Repaint(combo);
  EXPECT_EQ(E().host().Pixel(inside.x, inside.y) & 0xffffffu, wintest::ScreenPixel(colours[7]));
  // The arrow box and the arrow.
  const fwRect arrow = combo->ArrowRect();
  EXPECT_EQ(E().host().Pixel(rect.left + arrow.left + 1, rect.top + arrow.top + 1) & 0xffffffu,
            wintest::ScreenPixel(colours[13]));
  // The list got the combo's text and background colours.
  EXPECT_EQ(combo->List()->Colors()[0], colours[0]);
  EXPECT_EQ(combo->List()->Colors()[1], colours[1]);
  // The numbering differs between the two controls: word 6 of the combo arrives as word 14 of the
  // list.
  EXPECT_EQ(combo->List()->Colors()[14], colours[6]);
}

struct Drawn {
  std::string text;
  uint8_t highlighted = 0;
  uint32_t style = 0;
  int calls = 0;
};

fwResult DrawCombo(uintptr_t, uintptr_t, uintptr_t context, mwComboDrawInfo* info) {
  auto* drawn = reinterpret_cast<Drawn*>(context);
  // The text is copied, so the checks do not depend on the record after the call. A null pointer
  // turns into a readable mismatch, because a std::string cannot be built from null.
  drawn->text = info->text ? info->text : "(null)";
  drawn->highlighted = info->highlighted;
  drawn->style = info->style;
  ++drawn->calls;
  return MW_OK;
}

TEST_F(ComboTest, ACustomDrawEntryDrawsTheBoxAndCentresTheDropDown) {
  // Metrics words 0-3 pad the preferred size; 4, 6, 9, 11 give the
  // width, 8 the margin, 10 and 12 the list's own top and bottom.
  static const int32_t metrics[13] = {4, 5, 2, 3, 10, 0, 6, 0, 8, 7, 3, 100, 2};
  Drawn drawn;
  // The entry is registered before the combo is made, and drawn and metrics have to outlive the
  // combo's drawing because the shell is given their addresses.
  shell_->EnableCustomDraw(1);
  ASSERT_EQ(shell_->AddCustomDraw(CLSID_COMBO_BOX, 0, reinterpret_cast<uintptr_t>(&DrawCombo),
                                  reinterpret_cast<uintptr_t>(metrics), reinterpret_cast<uintptr_t>(&drawn)),
            MW_OK);
  mwComboBox* combo = NewCombo(fwRect(10, 10, 150, 34), 7);
  IComboBox* itf = static_cast<IComboBox*>(combo);
  fwSize size, letters = combo->MeasureCharsWidth(3);
  ASSERT_EQ(itf->GetPreferredSize(3, &size), MW_OK);
  // Words 1 and 0 widen the three letters by 5 + 4, and words 3 and 2 add 3 + 2 to the height.
  EXPECT_EQ(size, fwSize(letters.width + 5 + 4, letters.height + 3 + 2));
  itf->SetStyle(0x800);
  itf->SetCurrentIndex(1);
  itf->SetHighlight(1);
  Repaint(combo);
  EXPECT_GT(drawn.calls, 0);
  EXPECT_EQ(drawn.text, "Choice 1");
  EXPECT_EQ(drawn.highlighted, 1);
  EXPECT_EQ(drawn.style, 0x800u);
  // The list is centred in the parent's client area below the saved top.
  ASSERT_EQ(itf->ShowDropDown(1), MW_OK);
  fwRect saved;
  M()->GetSavedRect(&saved);
  int32_t W = 0, H = 0;
  combo->Parent()->GetClientWidth(0, &W);
  combo->Parent()->GetClientHeight(0, &H);
  const int32_t A = H - saved.top, R = combo->List()->LineHeight() + 2;
  // All seven rows count here, not six. The width is word 11 less word 4 plus words 9 and 6: 100 -
  // 10 + 7 + 6 = 103.
  const int32_t height = 2 + 7 * R + 3, width = 100 - 10 + 7 + 6;
  // The 16 is the margin of 8 from word 8, taken at top and bottom.
  ASSERT_LT(height + 16, A) << "the test expects all rows to fit";
  const fwRect& r = combo->List()->Rect();
  // Each half is cut to a whole number by itself: for a client width of 240 the left edge is 120 -
  // 51 = 69 and the right edge 69 + 102 = 171.
  EXPECT_EQ(r, fwRect(W / 2 - width / 2, A / 2 - height / 2 + saved.top, W / 2 - width / 2 + width - 1,
                      A / 2 - height / 2 + saved.top + height - 1));
}

}  // namespace
}  // namespace buttontest
