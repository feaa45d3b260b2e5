// The edit input format on a real edit: a four-digit format with a fixed
// separator typed into an empty edit, Delete stepping back over the
// separator, the modes of the format letters, bit 16 cleared beyond the
// formatted length, a format of length 0 leaving every key to the edit, and
// positions beyond the 1024 cells.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/toolkit/widgets/edit_fixture.h"
#include "ui/toolkit/uiEditFormat.h"

namespace tktest {
namespace {

using EditFormats = EditTest;

TEST(EditFormatLetters, ModesOfEachLetter) {
  struct Case {
    char letter;
    uint32_t flags, mode;
  };
  const Case cases[] = {{'a', 18, 2}, {'A', 20, 4}, {'N', 8, 8},  {'n', 24, 8}, {'x', 26, 2},
                        {'X', 28, 4}, {'m', 30, 2}, {'M', 30, 4}, {'-', 0, 0},  {'z', 0, 0}};
  for (const Case& c : cases) {
    uint32_t flags = 99, mode = 99;
    uiEditFormat::ModesOf(uint16_t(c.letter), &flags, &mode);
    EXPECT_EQ(flags, c.flags) << c.letter;
    EXPECT_EQ(mode, c.mode) << c.letter;
  }
}

TEST_F(EditFormats, FourDigitsAroundAFixedSeparator) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  auto* format = new uiEditFormat(edit);
  format->SetPattern("NN\\:NN");
  format->overwrite = 1;
  EXPECT_EQ(format->length, 5);
  EXPECT_EQ(format->cells[2].kind, UIFORMAT_FIXED);
  edit->SetFormat(format);
  edit->SetActive(1);
  EXPECT_EQ(edit->InputMode(), 8u) << "a digit position";
  EXPECT_EQ(edit->AllowedModes(), 8u);
  Type(edit, "1234");
  EXPECT_EQ(edit->Text(), "12:34");
  EXPECT_EQ(edit->Caret(), 5);
  // Delete right after the separator steps back over it (replace mode) and
  // empties the digit before it, which keeps its place.
  edit->SetText("12:34");
  for (int i = 0; i < 2; ++i) Key(edit, KC_LEFT);
  ASSERT_EQ(edit->Caret(), 3);
  Key(edit, KC_DELETE);
  EXPECT_EQ(edit->Caret(), 1);
  EXPECT_EQ(edit->Text(), "1:34");
  EXPECT_EQ(edit->CellAt(1)->Units(), 0);
  EXPECT_EQ(edit->CellAt(2)->units[0], u':') << "the separator stays";
}

TEST_F(EditFormats, ModesBeyondTheLengthLoseBit16) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  auto* format = new uiEditFormat(edit);
  format->SetPattern("nn");
  edit->SetFormat(format);
  const int before = edit->changes;
  EXPECT_EQ(format->UpdateModeAt(0), 1);
  EXPECT_EQ(edit->AllowedModes(), 24u);
  EXPECT_EQ(edit->changes, before + 1) << "announced to the edit";
  EXPECT_EQ(format->UpdateModeAt(2), 1);
  EXPECT_EQ(edit->AllowedModes(), 8u) << "the last letter's modes without bit 16";
  // A limit caps the position used.
  format->SetPattern("aN");
  format->limit = 0;
  format->UpdateModeAt(1);
  EXPECT_EQ(edit->AllowedModes(), 18u);
  EXPECT_EQ(edit->InputMode(), 2u);
}

TEST_F(EditFormats, LengthZeroLeavesEveryKeyToTheEdit) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  auto* format = new uiEditFormat(edit);
  format->SetPattern("");
  format->overwrite = 1;
  edit->SetFormat(format);
  edit->SetActive(1);
  edit->SetInputMode(2);
  Type(edit, "ab1");
  EXPECT_EQ(edit->Text(), "ab1");
  EXPECT_EQ(edit->ReplaceMode(), 0u);
}

TEST_F(EditFormats, PositionsBeyondTheCellsReadNoCell) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  auto* format = new uiEditFormat(edit);
  format->length = -1;  // the edit's maximum length on the first key
  format->overwrite = 1;
  for (uiEditFormatCell& c : format->cells) c = {'N', UIFORMAT_FIXED};
  edit->SetFormat(format);
  std::string text(1500, '5');
  edit->SetText(text.c_str());
  edit->SetActive(1);
  Key(edit, '7');
  EXPECT_EQ(format->length, 2048);
  EXPECT_EQ(edit->CharacterCount(), 1501) << "no fixed cell beyond the 1024th";
  EXPECT_EQ(format->UpdateModeAt(1600), 1);
  EXPECT_EQ(edit->AllowedModes(), 0u);
  // Without overwrite and the text at the length, typing replaces.
  format->overwrite = 0;
  format->length = 3;
  edit->SetText("abc");
  Key(edit, KC_LEFT);
  Key(edit, KC_LEFT);
  format->HandleKey('q', edit->GetCaretOffset());
  EXPECT_EQ(edit->ReplaceMode(), 1u);
}

}  // namespace
}  // namespace tktest
