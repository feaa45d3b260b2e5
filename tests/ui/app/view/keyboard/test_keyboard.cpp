// The on-screen keyboard: the four pages as tabled, the address variant,
// every row filling the screen width in both orientations, keys pressed
// through the headless host into real edits, page switching, the preview
// balloon's placements, held delete on the driven clock, and characters to
// the host window as WM_CHAR in the page mode.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/win32.h"
#include "tests/ui/app/view/keyboard/keyboard_fixture.h"
#include "ui/toolkit/uiTextField.h"

namespace kbtest {
namespace {

// ------------------------------------------------------------ page tables

struct SlotCase {
  int32_t page;
  bool address;
  int32_t slot;
  char16_t code;
};

TEST_F(KeyboardTest, PagesHoldTheTabledCodesInRowOrder) {
  const SlotCase cases[] = {
      {0, false, 0, u'q'},         {0, false, 9, u'p'},        {0, false, 10, u'a'},      {0, false, 18, u'l'},
      {0, false, 19, KBK_CAPS},    {0, false, 20, u'z'},       {0, false, 26, u'm'},      {0, false, 27, KBK_DELETE},
      {0, false, 28, KBK_SYMBOLS}, {0, false, 29, KBK_SPACE},  {0, false, 30, KBK_ENTER}, {0, false, 31, 0},
      {0, false, 35, 0},           {1, false, 0, u'Q'},        {1, false, 18, u'L'},      {1, false, 26, u'M'},
      {2, false, 0, u'1'},         {2, false, 9, u'0'},        {2, false, 10, u':'},      {2, false, 16, u'@'},
      {2, false, 18, u'&'},        {2, false, 20, u'.'},       {2, false, 21, u','},      {2, false, 24, u'/'},
      {2, false, 25, u'\''},       {2, false, 26, u'"'},       {3, false, 10, u'{'},      {3, false, 16, u'#'},
      {3, false, 18, u'*'},        {3, false, 20, u'~'},       {3, false, 23, u'\''},     {3, false, 24, u'|'},
      {3, false, 25, u'^'},        {3, false, 26, u'\\'},      {3, false, 27, KBK_DELETE}, {0, true, 28, KBK_SYMBOLS},
      {0, true, 29, KBK_SPACE},    {0, true, 30, u'.'},        {0, true, 31, u'/'},       {0, true, 32, KBK_DOTCOM},
      {0, true, 33, KBK_ENTER},    {2, true, 32, KBK_DOTCOM},  {3, true, 34, 0},
  };
  for (const SlotCase& c : cases) {
    uiKeyPage page;
    page.SetAddressVariant(c.address);
    page.Build(c.page);
    SCOPED_TRACE(testing::Message() << "page " << c.page << (c.address ? " address" : "") << " slot " << c.slot);
    EXPECT_EQ(int(page.Code(c.slot)), int(c.code));
  }
}

TEST_F(KeyboardTest, RowsCountTenNineNineAndThreeOrSix) {
  for (bool address : {false, true}) {
    for (int32_t index = 0; index < 4; ++index) {
      uiKeyPage page;
      page.SetAddressVariant(address);
      page.Build(index);
      EXPECT_EQ(page.KeyCount(), 36);
      EXPECT_EQ(page.RowCount(), 4);
      EXPECT_EQ(page.RowKeyCount(0), 10);
      EXPECT_EQ(page.RowKeyCount(1), 9);
      EXPECT_EQ(page.RowKeyCount(2), 9);
      EXPECT_EQ(page.RowKeyCount(3), address ? 6 : 3);
      // Every slot beyond the rows is empty, every slot in them is not.
      for (int32_t i = 0; i < 36; ++i) EXPECT_EQ(page.Code(i) != 0, i < page.UsedKeys()) << i;
    }
  }
}

// ------------------------------------------------------------ geometry

struct WidthCase {
  bool landscape;
  char16_t code;
  bool address;
  int32_t width;
};

TEST_F(KeyboardTest, SpecialKeysTakeTheirWidthsInBothOrientations) {
  const WidthCase cases[] = {
      {false, KBK_CAPS, false, 71},    {false, KBK_DELETE, false, 72}, {false, KBK_SYMBOLS, false, 71},
      {false, KBK_SPACE, false, 287},  {false, KBK_SPACE, true, 95},   {false, KBK_DOTCOM, true, 95},
      {false, KBK_ENTER, false, 120},  {true, KBK_CAPS, false, 119},   {true, KBK_DELETE, false, 120},
      {true, KBK_SYMBOLS, false, 119}, {true, KBK_SPACE, false, 479},  {true, KBK_SPACE, true, 159},
      {true, KBK_DOTCOM, true, 159},   {true, KBK_ENTER, false, 200},
  };
  for (const WidthCase& c : cases) {
    UseOrientation(c.landscape);
    uiKeyPage page;
    page.SetAddressVariant(c.address);
    page.Build(0);
    page.Layout(Layout(329), 1);
    SCOPED_TRACE(testing::Message() << (c.landscape ? "landscape " : "portrait ") << int(c.code)
                                    << (c.address ? " address" : ""));
    EXPECT_EQ(page.SpecialWidth(c.code), c.width);
    bool found = false;
    for (int32_t i = 0; i < page.UsedKeys(); ++i) {
      if (page.Code(i) != c.code) continue;
      EXPECT_EQ(page.KeyRect(i).Width(), c.width);
      found = true;
    }
    EXPECT_TRUE(found);
  }
}

// Every row covers the width: keys follow one gap apart from the left edge
// (the second row from its filler), and the last one ends at the width or
// one gap before it (the second row at its right filler).
TEST_F(KeyboardTest, EveryRowFillsTheScreenWidthInBothOrientations) {
  for (bool landscape : {false, true}) {
    UseOrientation(landscape);
    const int32_t width = landscape ? 800 : 480;
    const int32_t indent = landscape ? 39 : 23;
    const int32_t fillRight = landscape ? 40 : 24;
    for (bool address : {false, true}) {
      for (int32_t index = 0; index < 4; ++index) {
        uiKeyPage page;
        page.SetAddressVariant(address);
        page.Build(index);
        page.Layout(Layout(329), 1);
        for (int32_t row = 0; row < 4; ++row) {
          SCOPED_TRACE(testing::Message() << (landscape ? "landscape" : "portrait") << " page " << index
                                          << (address ? " address" : "") << " row " << row);
          const int32_t first = page.FirstKeyOfRow(row);
          int32_t expected = row == 1 ? indent + 1 : 0;
          int32_t sum = row == 1 ? indent + 1 + fillRight : 0;
          for (int32_t i = first; i < first + page.RowKeyCount(row); ++i) {
            EXPECT_EQ(page.KeyLeft(i), expected) << "key " << i;
            expected = page.KeyLeft(i) + page.KeyWidth(i) + 1;
            sum += page.KeyWidth(i) + 1;
          }
          const int32_t right = page.RowRight(row);
          if (row == 1) {
            EXPECT_EQ(right + 1, width - fillRight);
          } else {
            EXPECT_GE(right, width - 1);
            EXPECT_LE(right, width);
          }
          // Keys and gaps (and fillers) sum to the width, give or take the
          // gap after the last key.
          EXPECT_GE(sum, width);
          EXPECT_LE(sum, width + 1);
        }
        // Rows stack 61 pixels apart from the key area's top.
        EXPECT_EQ(page.KeyRect(page.FirstKeyOfRow(3)).top, Layout(329).top + 3 * 61);
      }
    }
  }
}

TEST_F(KeyboardTest, AddressModesUseTheAddressRowAndTheStripOnlyInModesZeroAndThree) {
  uiEdit* edit = Edit("");
  struct {
    uint32_t mode;
    bool address;
    bool strip;
  } const cases[] = {{0, false, true}, {1, true, false}, {2, false, false}, {3, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    uiKeyboardPanel* keyboard = Keyboard(c.mode, c.mode == 2 ? nullptr : edit);
    EXPECT_EQ(keyboard->CurrentPage().AddressVariant(), c.address);
    EXPECT_EQ(keyboard->StripEnabled(), c.strip);
    EXPECT_EQ(keyboard->OwnLine() != nullptr, c.mode == 0 || c.mode == 3);
    EXPECT_EQ(keyboard->KeyArea(), Layout(c.strip ? 329 : 330));
    EXPECT_EQ(IndexOf(keyboard, KBK_DOTCOM) >= 0, c.address) << "no .com key outside the address modes";
    const int32_t space = IndexOf(keyboard, KBK_SPACE);
    EXPECT_EQ(keyboard->CurrentPage().KeyRect(space).Width(), c.address ? 95 : 287);
    keyboard->Show(0, 0, 1);
  }
}

// ------------------------------------------------------------ typing

TEST_F(KeyboardTest, TappedKeysTypeIntoTheAddressFieldWithDotsSlashAndDotCom) {
  uiEdit* edit = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  ASSERT_EQ(keyboard->InputMode(), 1u);
  TypeText(keyboard, u"www");
  TapKey(keyboard, u'.');
  TypeText(keyboard, u"example");
  TapKey(keyboard, KBK_DOTCOM);
  TapKey(keyboard, u'/');
  EXPECT_EQ(Text(edit), "www.example.com/");
  TapKey(keyboard, KBK_DELETE);
  TapKey(keyboard, KBK_SPACE);
  EXPECT_EQ(Text(edit), "www.example.com ");
}

TEST_F(KeyboardTest, CapsLocksTheUpperCasePageUntilPressedAgain) {
  uiEdit* edit = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  TapKey(keyboard, KBK_CAPS);
  EXPECT_EQ(keyboard->CurrentPageIndex(), 1);
  EXPECT_EQ(keyboard->PageState(), 1);
  TapKey(keyboard, u'A');
  TapKey(keyboard, u'B');
  EXPECT_EQ(keyboard->CurrentPageIndex(), 1) << "a shifted page stays";
  TapKey(keyboard, KBK_CAPS);
  EXPECT_EQ(keyboard->CurrentPageIndex(), 0);
  TapKey(keyboard, u'c');
  EXPECT_EQ(Text(edit), "ABc");
  // Symbols from the upper-case page go to page 2, caps there to page 3,
  // symbols from page 3 back to the letters.
  TapKey(keyboard, KBK_CAPS);
  TapKey(keyboard, KBK_SYMBOLS);
  EXPECT_EQ(keyboard->CurrentPageIndex(), 2);
  TapKey(keyboard, u'@');
  TapKey(keyboard, KBK_CAPS);
  EXPECT_EQ(keyboard->CurrentPageIndex(), 3);
  TapKey(keyboard, u'#');
  TapKey(keyboard, KBK_CAPS);
  EXPECT_EQ(keyboard->CurrentPageIndex(), 2);
  TapKey(keyboard, KBK_CAPS);
  TapKey(keyboard, KBK_SYMBOLS);
  EXPECT_EQ(keyboard->CurrentPageIndex(), 0);
  EXPECT_EQ(Text(edit), "ABc@#");
}

TEST_F(KeyboardTest, PagesSetTheFieldsInputMode) {
  uiEdit* edit = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  EXPECT_EQ(edit->InputMode(), 8u);
  TapKey(keyboard, KBK_SYMBOLS);
  TapKey(keyboard, KBK_CAPS);
  EXPECT_EQ(keyboard->CurrentPageIndex(), 3);
  EXPECT_EQ(edit->InputMode(), 16u);
  TapKey(keyboard, KBK_CAPS);
  EXPECT_EQ(edit->InputMode(), 8u);
}

TEST_F(KeyboardTest, ATypedCharacterReplacesTheSelection) {
  uiEdit* edit = Edit("hello");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  edit->SetSelection(1, 4);
  TapKey(keyboard, u'a');
  EXPECT_EQ(Text(edit), "hao");
  edit->SetSelection(0, 2);
  TapKey(keyboard, KBK_DELETE);
  EXPECT_EQ(Text(edit), "o") << "delete takes the selection, not one more";
}

// ------------------------------------------------------------ preview

TEST_F(KeyboardTest, PreviewBalloonFollowsThePointerWithEdgePlacements) {
  uiEdit* edit = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  uiTextField* preview = keyboard->Preview();
  ASSERT_NE(preview, nullptr);
  EXPECT_FALSE(preview->IsVisible());
  const fwPoint q = Centre(keyboard, u'q');
  Host().Press(q.x, q.y);
  EXPECT_TRUE(preview->IsVisible());
  EXPECT_EQ(keyboard->PreviewPlacement(), 0);
  EXPECT_EQ(preview->Piece(0).id, 424u);
  EXPECT_EQ(preview->Piece(1).id, 422u);
  EXPECT_EQ(preview->Piece(2).id, 425u);
  EXPECT_STREQ(preview->Text(), "q");
  // The balloon ends 7 pixels below the key's bottom.
  fwRect shown;
  preview->Native()->GetRect(2, &shown);
  fwRect key = keyboard->CurrentPage().KeyRect(IndexOf(keyboard, u'q'));
  keyboard->ClientToScreen(&key);
  EXPECT_EQ(shown.bottom, key.bottom + 7);
  EXPECT_EQ(shown.left, key.left);

  const fwPoint w = Centre(keyboard, u'w');
  Host().Move(w.x, w.y);
  EXPECT_EQ(keyboard->PreviewPlacement(), 1);
  EXPECT_STREQ(preview->Text(), "w");
  EXPECT_EQ(preview->Piece(0).id, 421u);

  const fwPoint p = Centre(keyboard, u'p');
  Host().Move(p.x, p.y);
  EXPECT_EQ(keyboard->PreviewPlacement(), 2);
  EXPECT_EQ(preview->Piece(0).id, 426u);
  EXPECT_EQ(preview->Piece(2).id, 427u);

  const fwPoint a = Centre(keyboard, u'a');
  Host().Move(a.x, a.y);
  EXPECT_EQ(keyboard->PreviewPlacement(), 1) << "second row keys are centred";
  Host().Release(a.x, a.y);
  EXPECT_FALSE(preview->IsVisible());
  EXPECT_EQ(Text(edit), "a") << "only the key under the release types";
}

// ------------------------------------------------------------ held delete

TEST_F(KeyboardTest, HeldDeleteRepeatsAfter1500MsThenEvery100Ms) {
  uiEdit* edit = Edit("abcdefghij");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  const fwPoint del = Centre(keyboard, KBK_DELETE);
  Host().Press(del.x, del.y);
  EXPECT_TRUE(keyboard->IsRepeating());
  EXPECT_EQ(keyboard->RepeatInterval(), 1500u);
  Hold(1400);
  EXPECT_EQ(Text(edit), "abcdefghij") << "nothing before 1.5 s";
  Hold(100);
  EXPECT_EQ(Text(edit), "abcdefghi") << "one at 1.5 s";
  EXPECT_EQ(keyboard->RepeatInterval(), 100u);
  Hold(100);
  EXPECT_EQ(Text(edit), "abcdefgh") << "then one every 100 ms";
  Hold(300);
  EXPECT_EQ(Text(edit), "abcde");
  Host().Release(del.x, del.y);
  EXPECT_EQ(Text(edit), "abcd") << "the release deletes one more";
  EXPECT_FALSE(keyboard->IsRepeating());
  Hold(500);
  EXPECT_EQ(Text(edit), "abcd");
}

TEST_F(KeyboardTest, SlidingOffDeleteStopsTheRepeatAndTypesTheKeyReleasedOn) {
  uiEdit* edit = Edit("abc");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  const fwPoint del = Centre(keyboard, KBK_DELETE);
  Host().Press(del.x, del.y);
  Hold(1000);
  const fwPoint x = Centre(keyboard, u'x');
  Host().Move(x.x, x.y);
  EXPECT_FALSE(keyboard->IsRepeating());
  Hold(2000);
  EXPECT_EQ(Text(edit), "abc");
  Host().Release(x.x, x.y);
  EXPECT_EQ(Text(edit), "abcx");
}

// ------------------------------------------------------------ page mode

TEST_F(KeyboardTest, PageModeSendsCharactersToTheHostWindow) {
  uiKeyboardPanel* keyboard = Keyboard(2, nullptr);
  EXPECT_EQ(IndexOf(keyboard, KBK_DOTCOM), -1);
  auto chars = [&]() {
    std::vector<WPARAM> out;
    for (const auto& m : Host().messages()) {
      if (m.msg == WM_CHAR) out.push_back(m.wParam);
    }
    return out;
  };
  Host().ClearMessages();
  TapKey(keyboard, u'h');
  TapKey(keyboard, KBK_CAPS);
  TapKey(keyboard, u'I');
  TapKey(keyboard, KBK_SPACE);
  TapKey(keyboard, KBK_DELETE);
  TapKey(keyboard, KBK_ENTER);
  EXPECT_EQ(chars(), (std::vector<WPARAM>{'h', 'I', 32, 8, 13}));
  EXPECT_TRUE(keyboard->IsVisible()) << "the page keyboard stays open after Enter";
}

TEST_F(KeyboardTest, PageModeHeldDeleteSendsBackspaceNotTheDeleteKeyCode) {
  uiKeyboardPanel* keyboard = Keyboard(2, nullptr);
  const fwPoint del = Centre(keyboard, KBK_DELETE);
  Host().ClearMessages();
  Host().Press(del.x, del.y);
  Hold(1700);
  Host().Release(del.x, del.y);
  int backspaces = 0;
  for (const auto& m : Host().messages()) {
    if (m.msg != WM_CHAR) continue;
    EXPECT_EQ(m.wParam, WPARAM(8)) << "every delete is a backspace";
    ++backspaces;
  }
  EXPECT_EQ(backspaces, 4) << "1500, 1600, 1700 ms and the release";
}

}  // namespace
}  // namespace kbtest

namespace kbtest {
namespace {

// ------------------------------------------------------------ drawing

TEST_F(KeyboardTest, KeysAreDrawnFromTheirImagesOverTheBackgroundFills) {
  const uint32_t red = 0xff0000, green = 0x00ff00, blue = 0x0000ff;
  for (uint32_t id : {404u, 406u, 408u}) Image(id, 8, 60, red);
  for (uint32_t id : {410u, 412u, 414u}) Image(id, 8, 60, green);
  for (uint32_t id : {411u, 413u, 415u}) Image(id, 8, 60, blue);
  uiEdit* edit = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(1, edit);
  PaintAll();
  auto at = [&](char16_t code, int dx, int dy) {
    fwRect r = keyboard->CurrentPage().KeyRect(IndexOf(keyboard, code));
    keyboard->ClientToScreen(&r);
    return Px(r.left + dx, r.top + dy);
  };
  EXPECT_TRUE(Near(at(u'q', 20, 4), red)) << std::hex << at(u'q', 20, 4);
  // Colour words keep the middleware's order (red in the low byte): the
  // upper fill 0xa99e8a is the pixel 0x8a9ea9.
  EXPECT_TRUE(Near(at(u'q', 47, 4), 0x8a9ea9)) << std::hex << at(u'q', 47, 4) << " the gap shows the upper fill";
  EXPECT_TRUE(Near(at(KBK_CAPS, 30, 4), green));
  EXPECT_TRUE(Near(at(KBK_ENTER, 10, 4), green));

  const fwPoint caps = Centre(keyboard, KBK_CAPS);
  Host().Press(caps.x, caps.y);
  PaintAll();
  EXPECT_TRUE(Near(at(KBK_CAPS, 30, 4), blue)) << "a held special key is drawn pressed";
  Host().Release(caps.x, caps.y);
  PaintAll();
  EXPECT_EQ(keyboard->CurrentPageIndex(), 1);
  EXPECT_TRUE(Near(at(KBK_CAPS, 30, 4), green)) << "locked caps uses the normal pieces";
}

}  // namespace
}  // namespace kbtest

namespace kbtest {
namespace {

TEST_F(KeyboardTest, ALayoutChangeMovesTheKeyboardAndLaysThePagesOutAgain) {
  uiEdit* edit = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(3, edit);
  EXPECT_EQ(keyboard->CurrentPage().KeyRect(IndexOf(keyboard, KBK_SPACE)).Width(), 95);
  UseOrientation(true);
  keyboard->OnLayoutChanged(1);
  fwRect placed;
  keyboard->Native()->GetRect(2, &placed);
  EXPECT_EQ(placed, Layout(324));
  EXPECT_EQ(placed.Width(), 800);
  EXPECT_EQ(keyboard->KeyArea(), Layout(329));
  EXPECT_EQ(keyboard->CurrentPage().KeyRect(IndexOf(keyboard, KBK_SPACE)).Width(), 159);
  EXPECT_EQ(keyboard->CurrentPage().RowRight(2), 800);
  EXPECT_EQ(keyboard->CloseRect(), fwRect(737, 7, 795, 62));
  // Keys are still hit where they are drawn now (within the 480-pixel
  // host window).
  TapKey(keyboard, u'e');
  TapKey(keyboard, u'r');
  EXPECT_EQ(Text(keyboard->OwnLine()), "er");
}

}  // namespace
}  // namespace kbtest
