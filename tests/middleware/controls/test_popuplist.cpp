// The popup list (class 4135) on a started engine: items and indices,
// wrapping steps by keys, wheel, pointer and pointer scroll requests, the
// press timer on the driven clock, confirm and Delete, colour sets, the
// marquee and ellipsis, owner draw, and lists emptied under their indices.
#include <string>
#include <vector>

#include "framework/fwString.h"
#include "middleware/controls/mwPopupList.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

// Builds popup lists on the fixture's engine, drives them mostly by calling their event handlers
// directly, and reads the result from the control's state and from the recorded notifications. Two
// indices run through the tests: the current one, which steps move and whose text is shown, and
// the selected one, which changes on confirming or through SetSelection. Time passes only where a
// test calls Tick, and drawing is forced by invalidating, updating and running a cycle. TearDown
// resets the theme colours first, since some tests replace a colour group in the shared theme.
class PopupListTest : public ButtonsTest {
 public:
  void TearDown() override {
    if (mwTheme* theme = mwTheme::GetInstance()) theme->ResetColors();
    ButtonsTest::TearDown();
  }

  // A shown popup list with `n` items "Item 0", "Item 1" ...
  mwPopupList* NewPopup(const fwRect& rect, int n = 3, mwWindow* parent = nullptr, uint32_t style = 0) {
    auto* p = New<IPopupList>(CLSID_POPUP_LIST);
    if (!p) return nullptr;
    EXPECT_EQ(p->Create(&rect, parent, 0), MW_OK);
    // The callback is set before the items are added, so a notification sent by adding would show
    // up in notes.
    p->SetNotifyCallback(&Notified);
    if (style) p->SetStyle(style);
    // The item's data equals its index here; zero is accepted as data, a negative value is not.
    for (int i = 0; i < n; ++i) EXPECT_EQ(p->AddItemUtf8(("Item " + std::to_string(i)).c_str(), i), MW_OK);
    mwPopupList* list = mw_PopupListOf(p);
    list->Show(1, 0);
    fwSize size;
    p->GetPreferredSize(4, &size);  // sets the arrow size
    return list;
  }
  static IPopupList* Itf(mwPopupList* list) { return static_cast<IPopupList*>(list); }
  static std::string Shown(mwPopupList* list) {
    fwString utf8;
    list->LabelText().Encode(70, utf8);
    return utf8.GetString();
  }
};

TEST_F(PopupListTest, TheFirstItemIsShownAndSelectedWithoutANotification) {
  // Starting with no items shows the empty state, where both indices are -1. The first item added
  // moves both to 0, and later ones leave them alone.
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40), 0);
  int16_t selected = 0;
  Itf(list)->GetSelection(&selected);
  EXPECT_EQ(selected, -1);
  EXPECT_EQ(list->CurrentIndex(), -1);
  Itf(list)->AddItemUtf8("first", 1);
  EXPECT_EQ(list->CurrentIndex(), 0);
  EXPECT_EQ(list->SelectedIndex(), 0);
  EXPECT_EQ(Shown(list), "first");
  Itf(list)->AddItemUtf8("second", 2);
  EXPECT_EQ(list->CurrentIndex(), 0);
  EXPECT_EQ(list->SelectedIndex(), 0);
  EXPECT_TRUE(notes.empty());
  uint16_t count = 0;
  Itf(list)->GetCount(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Itf(list)->AddItemUtf8(nullptr, 0), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(Itf(list)->AddItemUtf8("x", -1), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(Itf(list)->AddItem(fwWString(), 0), MW_E_INVALID_PARAMETER);
  // With two items the valid indices are 0 and 1, so 2 is the first one past the end. A refused
  // call leaves the selection as it was.
  EXPECT_EQ(Itf(list)->SetSelection(2), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(Itf(list)->SetSelection(-1), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(list->SelectedIndex(), 0);
  // The pointer starts as non-null so that the check below proves the failed query cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(Itf(list)->QueryInterface(4132, &out), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(out, nullptr);
}

// With three items, a step down from 2 lands on 0 and a step up from 0 lands on 2. The last two
// cases are keys that do not step.
TEST_F(PopupListTest, KeysStepAndWrapAtBothEnds) {
  const struct {
    int start;
    uint32_t key;
    int current;
  } cases[] = {{2, KC_DOWN, 0}, {2, KC_RIGHT, 0}, {0, KC_UP, 2}, {0, KC_LEFT, 2},
               {1, KC_DOWN, 2}, {1, KC_UP, 0},    {1, 'a', 1},     {1, 3000, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.key));
    mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40));
    Itf(list)->SetSelection(c.start);
    // The return value is the same whether the key stepped or not, so only the current index tells
    // the two apart.
    EXPECT_EQ(list->OnKeyDown({c.key, 0}), MW_KEY_NOT_USED);
    EXPECT_EQ(list->CurrentIndex(), c.current);
    EXPECT_EQ(Shown(list), "Item " + std::to_string(c.current));
    EXPECT_EQ(list->SelectedIndex(), c.start) << "a step does not select";
    EXPECT_TRUE(notes.empty());
  }
}

TEST_F(PopupListTest, OkConfirmsAndDeleteGoesBackToTheSelectedItem) {
  // Down moves the current index from 0 to 1 and OK makes the selected index follow. Up then moves
  // only the current index back to 0, and Delete returns it to the selected 1.
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40));
  list->OnKeyDown({KC_DOWN, 0});
  EXPECT_EQ(list->OnKeyDown({KC_OK, 0}), MW_KEY_NOT_USED);
  EXPECT_EQ(list->SelectedIndex(), 1);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, MW_PLN_CONFIRMED);
  EXPECT_EQ(notes[0].param1, 1u);
  notes.clear();
  list->OnKeyDown({KC_UP, 0});
  EXPECT_EQ(list->CurrentIndex(), 0);
  EXPECT_EQ(list->OnKeyDown({KC_DELETE, 0}), MW_KEY_NOT_USED);
  EXPECT_EQ(list->CurrentIndex(), 1);
  EXPECT_EQ(Shown(list), "Item 1");
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, MW_PLN_BACK);
  EXPECT_EQ(notes[0].param1, 0u);
  // The soft keys of directions 0 and 2 do nothing; direction 1 confirms.
  notes.clear();
  list->OnKeyDown({KC_SOFT_LEFT, 0});
  list->OnKeyDown({KC_SOFT_RIGHT, 0});
  EXPECT_TRUE(notes.empty());
}

// Style 0 has its arrows one above the other at the right: x 86 hits and 85 misses, and y chooses
// up or down. Style 2 shows the split exactly: y 14 goes back, y 15 goes on. Style 1 has an arrow
// at each side, up to x 27 and from x 72, whatever the y. The word is compared as a whole: 0x801
// contains bit 0 but does not get the zones of style 1, and 0x800 and 3 do not step either.
TEST_F(PopupListTest, PointerZonesFollowTheWholeStyleWord) {
  // Client {0, 0, 100, 30}: R = 100, h = 15.
  const struct {
    uint32_t style;
    int x, y;
    int current;  // from item 1
  } cases[] = {{0, 86, 5, 0},     {0, 85, 5, 1},  {0, 86, 20, 2},  {2, 99, 14, 0},  {2, 99, 15, 2},
               {1, 0, 5, 0},      {1, 27, 20, 0}, {1, 28, 20, 1},  {1, 72, 5, 2},   {1, 71, 5, 1},
               {0x801, 0, 5, 1},  {0x801, 99, 5, 1}, {0x800, 99, 5, 1}, {3, 99, 5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.style) + " (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")");
    mwPopupList* list = NewPopup(fwRect(10, 10, 110, 40), 3, nullptr, c.style);
    Itf(list)->SetSelection(1);
    // A release reports "not implemented" even when it hit an arrow and stepped.
    EXPECT_EQ(list->OnMouseUp(mwPointerInput::At(c.x, c.y, 0)), MW_E_NOT_IMPLEMENTED);
    EXPECT_EQ(list->CurrentIndex(), c.current);
    if (c.style == 1 && c.current != 1) {
      EXPECT_EQ(list->PressedArrow(), c.current == 0 ? MW_PL_ARROW_LEFT : MW_PL_ARROW_RIGHT);
    }
  }
}

// A positive distance steps back and a negative one steps on. A wrap still steps the list and also
// passes the event up, while flag 4 passes it up without a step. Flag 8 changes nothing here.
TEST_F(PopupListTest, TheWheelStepsAndHandsWrapsAndFlagFourToTheParent) {
  wintest::ProbeWindow* parent = Make("parent", fwRect(0, 0, 300, 300));
  // An unusual answer from the parent, so that finding it in the list's result proves the parent's
  // value was handed back.
  parent->answers[EV_MOUSE_WHEEL] = 0x40360777u;
  const auto wheel = [](int16_t distance, uint16_t flags) {
    // The distance goes through uint16_t so that its sign does not spread into higher bits: -120
    // becomes 0xff88 and the word 0xff880000.
    return (uintptr_t(uint16_t(distance)) << 16) | flags;
  };
  const struct {
    int start;
    uintptr_t param1;
    int current;
    bool toParent;
  } cases[] = {{1, wheel(120, 0), 0, false}, {1, wheel(-120, 0), 2, false}, {0, wheel(120, 0), 2, true},
               {2, wheel(-120, 0), 0, true}, {1, wheel(120, 4), 1, true},   {1, wheel(-120, 8), 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.param1));
    mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40), 3, parent);
    Itf(list)->SetSelection(c.start);
    // Cleared for each case, so that an id of 0 afterwards means no event reached the parent this
    // time.
    parent->last = fwEvent{};
    const fwResult r = list->OnMouseWheel(mwWheelInput::Of({EV_MOUSE_WHEEL, 0, c.param1, 0x00140014}));
    EXPECT_EQ(list->CurrentIndex(), c.current);
    if (c.toParent) {
      EXPECT_EQ(r, 0x40360777u);
      EXPECT_EQ(parent->last.id, EV_MOUSE_WHEEL);
      EXPECT_EQ(parent->last.param1, c.param1);
      EXPECT_EQ(parent->last.param2, 0x00140014u);
    } else {
      EXPECT_EQ(r, MW_OK);
      EXPECT_EQ(parent->last.id, 0u);
    }
  }
  // Without a parent the event is not handled.
  mwPopupList* orphan = NewPopup(fwRect(10, 10, 150, 40));
  EXPECT_EQ(orphan->OnMouseWheel(mwWheelInput::Of({EV_MOUSE_WHEEL, 0, wheel(120, 4), 0})), MW_E_NOT_IMPLEMENTED);
}

// The upper 16 bits of the packed word are the signed vertical part: 0xfffd is -3 and steps back,
// 3 steps on. The amount does not count, since -3 moves by one item only. The current index goes
// 1, 0, 2, 0; the two wraps step as well but report "not implemented".
TEST_F(PopupListTest, PointerScrollRequestsStepByTheirVerticalPart) {
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40));
  Itf(list)->SetSelection(1);
  const auto step = [](uintptr_t accelerating, uintptr_t packed) {
    return mwPointerScroll::Of({EV_POINTER_SCROLL, 0, accelerating, packed});
  };
  EXPECT_EQ(list->OnPointerScroll(step(0, 0x0005)), MW_E_NOT_IMPLEMENTED) << "no vertical part";
  EXPECT_EQ(list->CurrentIndex(), 1);
  EXPECT_EQ(list->OnPointerScroll(step(0, 0xfffd0000u)), 0x40360101u);
  EXPECT_EQ(list->CurrentIndex(), 0);
  EXPECT_EQ(list->OnPointerScroll(step(1, 0xfffd0000u)), MW_E_NOT_IMPLEMENTED) << "a wrap";
  EXPECT_EQ(list->CurrentIndex(), 2);
  EXPECT_EQ(list->OnPointerScroll(step(0, 0x00030000u)), MW_E_NOT_IMPLEMENTED);
  EXPECT_EQ(list->CurrentIndex(), 0);
}

// The second step, at 200 ms, changes the arrow but does not restart the timer. The look is still
// there at 350 ms and gone at 450 ms, so these checks hold the end between those two times.
TEST_F(PopupListTest, ThePressedLookEndsFourHundredMsAfterTheFirstOfQuickSteps) {
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40));
  list->OnKeyDown({KC_DOWN, 0});
  EXPECT_EQ(list->PressedArrow(), MW_PL_ARROW_DOWN);
  EXPECT_TRUE(list->PressTimerRunning());
  Tick(200);
  list->OnKeyDown({KC_UP, 0});
  EXPECT_EQ(list->PressedArrow(), MW_PL_ARROW_UP);
  Tick(150);
  EXPECT_EQ(list->PressedArrow(), MW_PL_ARROW_UP);
  Tick(100);  // 450 ms after the first step, 250 after the second
  EXPECT_EQ(list->PressedArrow(), MW_PL_ARROW_NONE) << "the first timer ends the second look";
  EXPECT_FALSE(list->PressTimerRunning());
}

TEST_F(PopupListTest, PreferredSizesFollowTheArrowSizeRule) {
  const fwWString text(u"Ag");
  bool seen15 = false, seen20 = false;
  mwPopupList* list = nullptr;
  // The text height a font size gives is not known beforehand, so a range of sizes is tried until
  // heights of 15 and 20 have both turned up.
  for (uint32_t size = 6; size <= 40; ++size) {
    // The font is made on first use: a fresh control for each size.
    auto* p = New<IPopupList>(CLSID_POPUP_LIST);
    const fwRect rect(10, 10, 150, 40);
    ASSERT_EQ(p->Create(&rect, nullptr, 0), MW_OK);
    list = mw_PopupListOf(p);
    list->SetFontAttribute(MW_FONT_ATTR_SIZE, size);
    const fwSize plain = list->MeasureWideText(text);
    fwSize got;
    ASSERT_EQ(Itf(list)->GetTextSize(text, &got), MW_OK);
    // The arrow is half the text height, rounded down to an even number and at least 6. A height
    // of 15 gives 7, then 6; a height of 10 gives 5, then 4, then 6.
    int32_t a = plain.height / 2;
    if (a & 1) --a;
    if (a < 6) a = 6;
    EXPECT_EQ(list->ArrowSize(), a);
    EXPECT_EQ(got, fwSize(plain.width + 2 * (a + 2), plain.height + 4));
    if (plain.height == 15) {
      seen15 = true;
      // Fixed numbers check the rule apart from the formula above: for height 15 the arrow is 6,
      // so 2 * (6 + 2) = 16 is added to the width and 4 to the height.
      EXPECT_EQ(got, fwSize(plain.width + 16, 19));
    }
    if (plain.height == 20) {
      seen20 = true;
      EXPECT_EQ(got, fwSize(plain.width + 24, 24));
    }
  }
  EXPECT_TRUE(seen15 && seen20) << "no font size gave a text height of 15 and one of 20";
  fwSize out;
  EXPECT_EQ(Itf(list)->GetPreferredSize(0, &out), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(Itf(list)->GetTextSizeUtf8(nullptr, &out), MW_E_INVALID_PARAMETER);
}

TEST_F(PopupListTest, RemovingLeavesTheIndicesAndEmptyOrStaleListsAreSafe) {
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40));
  Itf(list)->SetSelection(2);
  // Two items remain but both indices still say 2, and the label keeps the text of the removed
  // item. Code that uses an index must therefore check it against the count first.
  EXPECT_EQ(Itf(list)->RemoveAt(2), MW_OK);
  EXPECT_EQ(list->CurrentIndex(), 2);
  EXPECT_EQ(Shown(list), "Item 2");
  EXPECT_EQ(Itf(list)->RemoveAt(5), MW_FAIL);
  EXPECT_EQ(Itf(list)->RemoveAt(-1), MW_E_INVALID_PARAMETER);
  // A stale current index is taken as the last item.
  list->OnKeyDown({KC_DOWN, 0});
  // The stale 2 counts as 1, the last of two items, so one step down wraps to 0.
  EXPECT_EQ(list->CurrentIndex(), 0);
  list->OnKeyDown({KC_DELETE, 0});
  EXPECT_EQ(list->CurrentIndex(), 1) << "the stale selection is the last item";
  notes.clear();
  Itf(list)->RemoveAll();
  // With no items left there is nothing to step to, confirm or go back to: no notification is sent
  // and the current index keeps its old value, 1.
  for (uint32_t key : {KC_DOWN, KC_UP, KC_OK, KC_DELETE}) list->OnKeyDown({key, 0});
  EXPECT_EQ(list->OnMouseWheel(mwWheelInput::Of({EV_MOUSE_WHEEL, 0, uintptr_t(120) << 16, 0})), MW_OK);
  EXPECT_EQ(list->OnMouseUp(mwPointerInput::At(145, 5, 0)), MW_E_NOT_IMPLEMENTED);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(list->CurrentIndex(), 1);
  // Painting must also cope with an index that no longer names an item.
  list->InvalidateRect(nullptr, 0);
  list->Update();
  Cycle();
}

// Indices are signed 16-bit values with -1 for no item. The limit is 32767 items, which makes
// 32766 the last index, and a step down from there must wrap to 0.
TEST_F(PopupListTest, NoItemBeyondWhatTheSixteenBitIndicesName) {
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40), 0);
  for (uint32_t i = 0; i < MW_PL_MAX_ITEMS; ++i) ASSERT_EQ(Itf(list)->AddItemUtf8("x", 0), MW_OK) << i;
  EXPECT_EQ(Itf(list)->AddItemUtf8("one too many", 0), MW_FAIL);
  ASSERT_EQ(Itf(list)->SetSelection(int32_t(MW_PL_MAX_ITEMS) - 1), MW_OK);
  EXPECT_EQ(list->CurrentIndex(), 32766);
  list->OnKeyDown({KC_DOWN, 0});
  EXPECT_EQ(list->CurrentIndex(), 0);
}

TEST_F(PopupListTest, ColourSetsComeFromThemeGroupEight) {
  uint32_t group[15];
  for (uint32_t i = 0; i < 15; ++i) group[i] = Shade(8, int(i));
  mwTheme::GetInstance()->SetColorGroup(MW_THEME_POPUP_LIST, group);
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40));
  // Three words depend on the state and start at `first`; the other three are always words 12 to
  // 14.
  const auto expect = [&](uint32_t first) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->ColorSet()[i], group[first + i]) << first << " " << i;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->ColorSet()[3 + i], group[12 + i]);
  };
  // Without the highlight the set starts at word 0, even with the focus. With the highlight it
  // starts at 3, or at 6 when the list also has the focus.
  expect(0);
  Itf(list)->SetHighlight(1);
  expect(3);
  list->SetFocus();
  expect(6);
  Itf(list)->SetHighlight(0);
  expect(0);
  Itf(list)->SetHighlight(1);
  list->OnKillFocus();
  expect(3);
}

// The same long text is handled in two ways: cut short while the list has no focus, moved along
// while it has. Losing the focus stops the movement and puts the offset back to 0.
TEST_F(PopupListTest, AFocusedLongTextScrollsAndAnUnfocusedOneIsCutWithAnEllipsis) {
  mwPopupList* list = NewPopup(fwRect(10, 10, 110, 40), 0, nullptr, MW_PLS_ELLIPSIS);
  Itf(list)->AddItemUtf8("A text much wider than the little control", 0);
  list->InvalidateRect(nullptr, 0);
  list->Update();
  Cycle();
  const fwRect area = list->TextArea();
  EXPECT_GT(list->LabelPlace().Width(), 0);
  EXPECT_LT(list->LabelPlace().Width(), area.Width()) << "cut to leave room for the ellipsis";
  EXPECT_FALSE(list->MarqueeRunning());
  list->SetFocus();
  ASSERT_TRUE(list->MarqueeRunning());
  const int32_t lw = list->MeasureWideText(list->LabelText()).width;
  EXPECT_EQ(list->MarqueeStep(), list->MeasureText("a").width / 2);
  // The distance is the whole label plus a tenth of the text area: a label of 250 in an area of 80
  // would give 258.
  EXPECT_EQ(list->MarqueeDistance(), lw + area.Width() / 10);
  EXPECT_EQ(list->MarqueeOffset(), 0);
  // Each 200 ms on the driven clock moves the text by one step, which is half the width of an "a".
  Tick(200);
  EXPECT_EQ(list->MarqueeOffset(), list->MarqueeStep());
  Tick(200);
  EXPECT_EQ(list->MarqueeOffset(), 2 * list->MarqueeStep());
  list->OnKillFocus();
  EXPECT_FALSE(list->MarqueeRunning());
  EXPECT_EQ(list->MarqueeOffset(), 0);
  // A short text never scrolls.
  mwPopupList* shortText = NewPopup(fwRect(10, 50, 200, 80), 1);
  shortText->SetFocus();
  EXPECT_FALSE(shortText->MarqueeRunning());
}

fwResult RecordDraw(uintptr_t, uintptr_t, uintptr_t user, mwPopupListDrawInfo* info) {
  // The user value given at registration comes back here as the address of the test's vector. Each
  // draw adds one line with the text, the previous pressed arrow and the style; a null text is
  // written as "(null)" to tell it from an empty one.
  static_cast<std::vector<std::string>*>(reinterpret_cast<void*>(user))
      ->push_back(std::string(info->text ? info->text : "(null)") + " " + std::to_string(info->previousPressed) +
                  " " + std::to_string(info->style));
  return MW_OK;
}

TEST_F(PopupListTest, AnOwnerDrawHookGetsTheRecordInsteadOfThePainting) {
  std::vector<std::string> seen;
  shell_->EnableCustomDraw(1);
  static const int32_t insets[4] = {1, 2, 3, 4};
  // The hook is registered before the list is created, and the list then has a draw record.
  ASSERT_EQ(shell_->AddCustomDraw(CLSID_POPUP_LIST, 0, reinterpret_cast<uintptr_t>(&RecordDraw),
                                  reinterpret_cast<uintptr_t>(insets), reinterpret_cast<uintptr_t>(&seen)),
            MW_OK);
  mwPopupList* list = NewPopup(fwRect(10, 10, 150, 40));
  ASSERT_NE(list->DrawInfo(), nullptr);
  fwSize size;
  Itf(list)->GetTextSizeUtf8("Ag", &size);
  const fwSize plain = list->MeasureText("Ag");
  // The insets replace the room for arrows: 1 + 2 = 3 is added to the width and 3 + 4 = 7 to the
  // height.
  EXPECT_EQ(size, fwSize(plain.width + 3, plain.height + 7));
  // Drops the draws made so far, so that the last line seen comes from the key step.
  seen.clear();
  list->OnKeyDown({KC_UP, 0});
  Cycle();
  ASSERT_FALSE(seen.empty());
  // Up from item 0 wraps to item 2; the 1 is the up arrow and the 0 the style.
  EXPECT_EQ(seen.back(), "Item 2 1 0");
  EXPECT_EQ(list->DrawInfo()->control, static_cast<void*>(Itf(list)));
  Itf(list)->RemoveAll();
  seen.clear();
  list->InvalidateRect(nullptr, 0);
  list->Update();
  Cycle();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), " 1 0") << "an emptied list hands over an empty text";
}

}  // namespace
}  // namespace buttontest

namespace buttontest {
namespace {

// One look to compare: the style, the input that leads to it, and the value PressedArrow must then
// have.
struct LookCase {
  uint32_t style;
  int action;  // 0 none, 1 KC_DOWN, 2 a release on the right arrow, 3 KC_UP
  uint32_t pressed;
};

class PopupListPixels : public PopupListTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(PopupListPixels, MatchTheReference) {
  const LookCase& c = GetParam();
  referenceScript = CORVANE_SOURCE_DIR "/tests/middleware/controls/test_popuplist_reference.py";
  uint32_t group[15];
  for (uint32_t i = 0; i < 15; ++i) group[i] = Shade(3, int(i));
  mwTheme::GetInstance()->SetColorGroup(MW_THEME_POPUP_LIST, group);
  const fwRect rect(30, 40, 150, 70);
  mwPopupList* list = NewPopup(rect, 3, nullptr, c.style);
  if (c.action == 1) list->OnKeyDown({KC_DOWN, 0});
  // The point is relative to the control: with a width of 120, x is 117, inside the right arrow's
  // zone in style 1.
  if (c.action == 2) list->OnMouseUp(mwPointerInput::At(rect.Width() - 3, 5, 0));
  if (c.action == 3) list->OnKeyDown({KC_UP, 0});
  // Checking the state by itself tells a wrong arrow apart from wrong drawing when the pixels
  // differ.
  EXPECT_EQ(list->PressedArrow(), c.pressed);
  list->InvalidateRect(nullptr, 0);
  list->Update();
  Cycle();
  // The arrow size is taken from the live control, as it depends on the font's text height. The
  // label's text is not part of the job.
  std::string job = "popup " + std::to_string(rect.Width()) + " " + std::to_string(rect.Height()) + " " +
                    std::to_string(list->ArrowSize()) + " " + std::to_string(c.style) + " " +
                    std::to_string(c.pressed);
  for (int i = 0; i < 6; ++i) job += " " + Hex(list->ColorSet()[i]);
  std::string first;
  EXPECT_EQ(CompareWithReference(job, rect, &first), 0) << first;
}

// Style 0 is compared at rest and with each arrow pressed, style 1 at rest and with the right
// arrow pressed.
INSTANTIATE_TEST_SUITE_P(Looks, PopupListPixels,
                         ::testing::Values(LookCase{0, 0, 0}, LookCase{0, 1, 2}, LookCase{0, 3, 1},
                                           LookCase{1, 0, 0}, LookCase{1, 2, 4}));

}  // namespace
}  // namespace buttontest
