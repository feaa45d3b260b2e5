// The text edit's pixels on the headless host with DejaVu Sans: cell widths
// against FreeType's own advances of the same font, the selection boxes
// (0x50320f, moved 3 pixels right, text in 0xf0e1c8) of a single-line and a
// multi-line edit found exactly where the cells lie, the caret, and password
// stars drawn in the window's first spare colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/ui/toolkit/widgets/edit_fixture.h"
#include "tests/middleware/windows/text_canvas_fixture.h"

namespace tktest {
namespace {

// A colour word (red in byte 0) as the 565 screen shows it, as 0xRRGGBB.
uint32_t OnScreen(uint32_t word) {
  return canvas_test::As565(((word & 0xffu) << 16) | (word & 0xff00u) | ((word >> 16) & 0xffu));
}
const uint32_t kFill = OnScreen(UIEDIT_CARET_COLOUR);

class EditPixels : public EditTest {
 protected:
  uint32_t Px(int x, int y) { return E().host().Pixel(x, y) & 0xffffffu; }
  void Paint() { Repaint(shell_->RootWindow()); }
  // The screen box of a selected cell of an edit whose client area starts
  // at `origin` (single-line cells are centred vertically).
  fwRect SelectedBox(uiEdit* edit, int32_t i, fwPoint origin) {
    fwRect box = edit->CellAt(i)->rect;
    if (edit->Flags() & UIEDIT_SINGLELINE) {
      const int32_t h = box.Height();
      box.top = (edit->TextArea().Height() - h) / 2 - uiEdit::kMarginTop;
      box.bottom = box.top + h;
    }
    box.OffsetRect(edit->OffsetX() + uiEdit::kMarginLeft + 3 + origin.x, edit->OffsetY() + uiEdit::kMarginTop + origin.y);
    return box;
  }
  // Every pixel of the box is the selection colour or the selected text's
  // ink over it, and the column just left of the first box is not.
  void ExpectSelection(uiEdit* edit, int32_t from, int32_t to, fwPoint origin) {
    int fill = 0, ink = 0, other = 0;
    for (int32_t i = from; i < to; ++i) {
      const fwRect box = SelectedBox(edit, i, origin);
      for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
          const uint32_t p = Px(x, y);
          if (p == kFill) ++fill;
          else if ((p & 0xff) >= 0x52 && ((p >> 8) & 0xff) >= 0x30) ++ink;  // blended towards the light text
          else ++other;
        }
      }
    }
    EXPECT_GT(fill, 0);
    EXPECT_GT(ink, 0) << "the selected characters are drawn in the light colour";
    EXPECT_EQ(other, 0);
    const fwRect first = SelectedBox(edit, from, origin);
    const fwRect last = SelectedBox(edit, to - 1, origin);
    const int midY = (first.top + first.bottom) / 2;
    EXPECT_NE(Px(first.left - 1, midY), kFill);
    EXPECT_EQ(Px(first.left, first.top), kFill);
    EXPECT_EQ(Px(last.right - 1, last.bottom - 1), kFill);
    EXPECT_NE(Px(last.right, (last.top + last.bottom) / 2), kFill);
  }
};

TEST_F(EditPixels, CellsAreAsWideAsFreeTypeAdvances) {
  canvas_test::Advances advances;
  ASSERT_TRUE(advances.ok());
  const std::u16string text = u"Wij.mQ\u00e9\u20ac";
  CountingEdit* edit = Edit(fwRect(0, 0, 400, 40), UIEDIT_SINGLELINE, "Wij.mQ\xC3\xA9\xE2\x82\xAC");
  ASSERT_EQ(edit->CharacterCount(), int32_t(text.size()));
  for (size_t i = 0; i < text.size(); ++i) {
    EXPECT_EQ(edit->CellAt(int32_t(i))->rect.Width(), advances.Run(text.substr(i, 1), kFontHeight)) << i;
    if (i) {
      EXPECT_EQ(edit->CellAt(int32_t(i))->rect.left, edit->CellAt(int32_t(i) - 1)->rect.right);
    }
  }
  EXPECT_EQ(edit->TextWidth(), advances.Run(text, kFontHeight));
}

TEST_F(EditPixels, SingleLineSelection) {
  CountingEdit* edit = Edit(fwRect(20, 30, 320, 70), UIEDIT_SINGLELINE, "Hello, world");
  edit->SetActive(1);
  edit->SetSelection(2, 7);
  Paint();
  ExpectSelection(edit, 2, 7, fwPoint(20, 30));
  // Unselected text before the caret keeps its place and its dark colour.
  const fwRect h = SelectedBox(edit, 0, fwPoint(20, 30));
  int dark = 0;
  for (int y = h.top; y < h.bottom; ++y)
    for (int x = h.left - 3; x < h.right - 3; ++x) dark += Px(x, y) == OnScreen(0x191919u);
  EXPECT_GT(dark, 0);
}

TEST_F(EditPixels, MultiLineSelectionOnTheSecondLine) {
  CountingEdit* edit = Edit(fwRect(10, 100, 210, 200), UIEDIT_MULTILINE, nullptr);
  edit->SetText("first\nsecond line");
  edit->SetActive(1);
  edit->SetSelection(6, 12);  // "second"
  ASSERT_GT(edit->CellAt(6)->rect.top, 0);
  Paint();
  ExpectSelection(edit, 6, 12, fwPoint(10, 100));
  // The first line carries no selection colour.
  const fwRect line1 = edit->CellAt(0)->rect;
  int fill = 0;
  for (int y = 100 + 1 + line1.top; y < 100 + 1 + line1.bottom; ++y)
    for (int x = 10; x < 210; ++x) fill += Px(x, y) == kFill;
  EXPECT_EQ(fill, 0);
}

TEST_F(EditPixels, TheCaretIsATwoPixelBar) {
  CountingEdit* edit = Edit(fwRect(0, 200, 200, 240), UIEDIT_SINGLELINE, "ab");
  edit->SetActive(1);
  Paint();
  const int x = edit->CaretX();
  const int mid = 200 + 20;
  EXPECT_EQ(Px(x, mid), kFill);
  EXPECT_EQ(Px(x + 1, mid), kFill);
  EXPECT_NE(Px(x + 2, mid), kFill);
  EXPECT_NE(Px(x, 201), kFill) << "inset from the top";
}

TEST_F(EditPixels, PasswordStarsInTheSpareColour) {
  CountingEdit* edit = Edit(fwRect(0, 300, 300, 340), UIEDIT_SINGLELINE | UIEDIT_PASSWORD, nullptr);
  edit->SetStarColour(0x0000ff);
  edit->SetText("secret");
  const fwSize star = edit->ReferenceSize();
  for (int i = 0; i < edit->CharacterCount(); ++i) EXPECT_EQ(edit->CellAt(i)->rect.Width(), star.width);
  Paint();
  // Stars blend from white towards red (word 0x0000ff: red in byte 0);
  // nothing is drawn in a grey, as the text colour would be.
  int red = 0, grey = 0;
  for (int y = 300; y < 340; ++y) {
    for (int x = 0; x < 300; ++x) {
      const uint32_t p = Px(x, y);
      const int r = int(p >> 16), g = int((p >> 8) & 0xff), b = int(p & 0xff);
      if (p == 0xffffffu) continue;
      if (r > g + 0x40 && r > b + 0x40) ++red;
      if (std::abs(r - g) < 12 && std::abs(g - b) < 12) ++grey;
    }
  }
  EXPECT_GT(red, 10);
  EXPECT_EQ(grey, 0) << "no text colour: the characters are never drawn";
  edit->SetActive(1);
  edit->SetSelection(1, 3);
  Paint();
  ExpectSelection(edit, 1, 3, fwPoint(0, 300));
}

}  // namespace
}  // namespace tktest
