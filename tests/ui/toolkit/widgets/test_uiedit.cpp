// The text edit over real windows and DejaVu Sans: text round trips checked
// against Python's codecs, the length limit and the cell capacity, the byte
// capacity of GetText, the pending text, the key table, caret movement in
// single- and multi-line edits, sideways scrolling, selection by pointer
// through the headless host, the caret blink on driven ticks, input modes and
// the text-change events.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/support/hex.h"
#include "tests/ui/toolkit/widgets/edit_fixture.h"

namespace tktest {
namespace {

// Python's UTF-8 (hex) and UTF-16 unit count of a text given by code points.
bool PythonCodecs(const std::vector<uint32_t>& cps, std::string* hex, int* units) {
  // The code points travel to Python as decimal numbers, so no text has to survive shell quoting.
  // The trailing comma is legal in a Python list, and an empty vector gives "[]".
  std::string list;
  for (uint32_t cp : cps) list += std::to_string(cp) + ",";
  // The little-endian codec is named because plain utf-16 would put a byte order mark in front and
  // make the count one too high. Two bytes make one unit, hence the division.
  const std::string cmd = "/usr/bin/python3 -c \"s=''.join(map(chr,[" + list +
                          "]));print(s.encode('utf-8').hex(), len(s.encode('utf-16-le'))//2)\"";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return false;
  char line[65536] = {};
  const bool ok = std::fgets(line, sizeof line, p) != nullptr;
  // The pipe is closed before the result is checked, so a failed read does not leak it.
  pclose(p);
  if (!ok) return false;
  // For the empty text Python prints " 0": the space is then the first character, which yields an
  // empty hex string and 0 units rather than a failure.
  char* space = std::strchr(line, ' ');
  if (!space) return false;
  hex->assign(line, space);
  *units = std::atoi(space + 1);
  return true;
}

using testbytes::FromHex;
using testbytes::ToHex;

using Edits = EditTest;

TEST_F(Edits, TextRoundTripsAsPythonEncodesIt) {
  const std::vector<std::vector<uint32_t>> texts = {
      {'h', 'e', 'l', 'l', 'o', ' ', '1', '2', '3'},
      {0xe9, 'a', 0x3b1, 0x44f},                  // two-byte sequences
      {0x20ac, 0x4e2d, 0x6587, 'x'},              // three-byte sequences
      {0x1f600, 'a', 0x10348, 0x20ac, 0x1d11e},  // outside the BMP: surrogate pairs
      {},
  };
  CountingEdit* edit = Edit(fwRect(0, 0, 300, 30));
  // One edit takes all the texts in turn, so each SetText must fully replace the one before; the
  // empty text at the end shows that nothing stays behind.
  for (const auto& cps : texts) {
    std::string hex;
    int units = 0;
    ASSERT_TRUE(PythonCodecs(cps, &hex, &units));
    const std::string utf8 = FromHex(hex);
    edit->SetText(utf8.c_str());
    EXPECT_EQ(ToHex(edit->Text()), hex);
    // The fourth text has 5 code points, 3 of them outside the BMP: 3 * 2 + 2 = 8 units, yet 5
    // characters and 6 cells.
    EXPECT_EQ(edit->TextLength(), units) << "lengths count UTF-16 units";
    EXPECT_EQ(edit->CharacterCount(), int32_t(cps.size())) << "one cell per code point";
    EXPECT_EQ(edit->CellCount(), int32_t(cps.size()) + 1) << "and one end cell";
  }
  // The caret offset of the end counts UTF-16 units, surrogate pairs as two.
  edit->SetText("\xF0\x9F\x98\x80" "a");
  // SetText leaves the caret on the end cell, so its offset is the whole length: 2 units for the
  // pair plus 1 for 'a'.
  EXPECT_EQ(edit->GetCaretOffset(), 3);
  // The argument is a unit offset, not a cell index: 2 units lie just past the surrogate pair,
  // which is cell 1.
  edit->ScrollToCaret(2);
  EXPECT_EQ(edit->Caret(), 1);
}

TEST_F(Edits, ThreeThousandCharactersKeepTheFirst2048) {
  CountingEdit* edit = Edit(fwRect(0, 0, 300, 30));
  // Room for 32 cells is the starting size, not the limit; the 3000 characters below make the edit
  // grow until the 2048 limit cuts them off.
  EXPECT_EQ(edit->Capacity(), 32);
  std::string text;
  for (int i = 0; i < 3000; ++i) text += char('a' + i % 26);
  edit->SetText(text.c_str());
  EXPECT_EQ(edit->CharacterCount(), 2048);
  EXPECT_EQ(edit->Text(), text.substr(0, 2048));
  // Cutting the text short is still a single change, with one notification.
  EXPECT_EQ(edit->changes, 1);
  // Full: a typed key changes nothing but is still taken.
  edit->SetActive(1);
  EXPECT_EQ(Key(edit, 'z'), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->CharacterCount(), 2048);
  EXPECT_EQ(edit->Text(), text.substr(0, 2048));
  // Characters outside the BMP count as characters, not units.
  std::string wide;
  for (int i = 0; i < 2100; ++i) wide += "\xF0\x9F\x98\x80";
  edit->SetText(wide.c_str());
  EXPECT_EQ(edit->CharacterCount(), 2048);
  // 2048 characters of two units each. A limit counted in units would have stopped at 1024
  // characters.
  EXPECT_EQ(edit->TextLength(), 4096);
  EXPECT_EQ(edit->Text(), wide.substr(0, 2048 * 4));
}

TEST_F(Edits, GetTextTakesAByteCapacityAndAlwaysTerminates) {
  CountingEdit* edit = Edit(fwRect(0, 0, 300, 30));
  edit->SetText("a\xE2\x82\xAC\xF0\x9F\x98\x80");  // 1 + 3 + 4 bytes
  struct Case {
    size_t capacity;
    const char* expected;
  };
  // The capacity includes the terminator, and a sequence that does not fit whole is dropped.
  // Capacity 4 leaves 3 bytes: 'a' takes one, and the 3-byte sequence no longer fits in the other
  // two. Capacity 8 leaves 7, one short of the full 8 bytes.
  const Case cases[] = {{1, ""}, {2, "a"}, {4, "a"}, {5, "a\xE2\x82\xAC"}, {8, "a\xE2\x82\xAC"},
                        {9, "a\xE2\x82\xAC\xF0\x9F\x98\x80"}};
  for (const Case& c : cases) {
    char buffer[16];
    // The fill makes a stray write visible: the byte at index capacity must still be 'Z'. The
    // largest capacity is 9, so that index stays inside the 16 bytes.
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(edit->GetText(buffer, c.capacity), 1);
    EXPECT_STREQ(buffer, c.expected) << "capacity " << c.capacity;
    EXPECT_EQ(buffer[c.capacity], 'Z') << "nothing written beyond the capacity";
  }
  // TextBytes counts the terminator too, 8 + 1, so it is the smallest capacity that returns the
  // whole text.
  EXPECT_EQ(edit->TextBytes(), 9u);
  EXPECT_EQ(edit->GetText(nullptr, 10), 0);
  char one[1] = {'Z'};
  // With capacity 0 there is no room even for the terminator, so the call fails and leaves the
  // buffer alone.
  EXPECT_EQ(edit->GetText(one, 0), 0);
  EXPECT_EQ(one[0], 'Z');
  uiEdit never;
  char buffer[4] = {'Z', 'Z', 'Z', 'Z'};
  EXPECT_EQ(never.GetText(buffer, sizeof buffer), 0) << "never laid out";
}

TEST_F(Edits, TextSetBeforeCreateWaitsAsThePendingText) {
  // The edit is built by hand here because the text has to be set before Create runs. Of two early
  // texts the later one wins, and it also wins over the text passed to Create.
  auto* edit = Own(new CountingEdit());
  edit->SetFont(kFontHeight, 0);
  edit->SetText("first");
  edit->SetText("pending \xC3\xA9");
  EXPECT_EQ(edit->Text(), "<none>") << "nothing laid out yet";
  const fwRect r(0, 0, 200, 30);
  ASSERT_EQ(edit->Create(nullptr, &r, "ignored"), 1);
  EXPECT_EQ(edit->Text(), "pending \xC3\xA9");
  EXPECT_EQ(edit->Caret(), edit->CellCount() - 1) << "caret on the end cell";
}

TEST_F(Edits, KeysNeedEditingAndOkStartsIt) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  // Two refusal codes appear in this test: 0x80360100 while the edit is not editing, and
  // 0x80360101 while it is editing but the caret has nowhere to go.
  EXPECT_EQ(Key(edit, 'a'), 0x80360100u);
  EXPECT_EQ(edit->Text(), "");
  EXPECT_EQ(Key(edit, KC_OK), UI_HANDLED_SUCCESS);
  EXPECT_TRUE(edit->IsEditing());
  EXPECT_EQ(Key(edit, 'a'), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Key(edit, KC_SPACE), UI_HANDLED_SUCCESS);
  // Key 2070 types '@', the third character of the text expected below.
  EXPECT_EQ(Key(edit, 2070), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Key(edit, KC_COMMA), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Key(edit, KC_PERIOD), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Key(edit, KC_SLASH), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->Text(), "a @,./");
  EXPECT_EQ(edit->changes, 12) << "each insertion notifies twice";
  // These keys are taken without effect, so they report success although the text stays the same.
  for (uint32_t ignored : {2054u, KC_END, KC_SOFT_LEFT, KC_SOFT_RIGHT, 2058u, 2064u, 2065u})
    EXPECT_EQ(Key(edit, ignored), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->Text(), "a @,./");
  // Both keys delete backwards from the end: Backspace takes '/', then Delete takes '.'.
  EXPECT_EQ(Key(edit, KC_BACKSPACE), UI_HANDLED_SUCCESS);
  EXPECT_EQ(Key(edit, KC_DELETE), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->Text(), "a @,");
  // Left, then typing inserts before the caret.
  EXPECT_EQ(Key(edit, KC_LEFT), UI_HANDLED_SUCCESS);
  // Left moved the caret from cell 4 to cell 3, the comma. 'b' goes in there and the caret steps
  // back to 4, which the later check relies on.
  Type(edit, "b");
  EXPECT_EQ(edit->Text(), "a @b,");
  EXPECT_EQ(Key(edit, KC_UP), 0x80360101u) << "single line";
  EXPECT_EQ(Key(edit, KC_DOWN), 0x80360101u);
  EXPECT_EQ(edit->Caret(), 4);
  for (int i = 0; i < 4; ++i) Key(edit, KC_LEFT);
  EXPECT_EQ(Key(edit, KC_LEFT), 0x80360101u) << "at cell 0";
  EXPECT_EQ(edit->Caret(), 0);
  // Backspace at 0 deletes nothing.
  const int before = edit->changes;
  Key(edit, KC_BACKSPACE);
  EXPECT_EQ(edit->Text(), "a @b,");
  EXPECT_EQ(edit->changes, before);
  EXPECT_EQ(edit->Clear(), 1);
  EXPECT_EQ(edit->Text(), "");
  // The end cell outlives the text, so an empty edit still has one cell for the caret.
  EXPECT_EQ(edit->CellCount(), 1);
}

// Slot 27, called directly (no event reaches it): while editing, Delete
// empties the whole text; any other key, or an edit not editing, is left.
TEST_F(Edits, SlotTwentySevenEmptiesTheTextOnDeleteWhileEditing) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30), UIEDIT_SINGLELINE, "abc");
  // The call goes through the window base, as a caller that knows nothing of edits would make it.
  uiWindow* window = edit;
  EXPECT_EQ(window->OnReserved27(KC_DELETE), 0x80360100u) << "not editing";
  EXPECT_EQ(edit->Text(), "abc");
  edit->SetActive(1);
  for (uint32_t key : {uint32_t(KC_BACKSPACE), uint32_t(KC_OK), uint32_t('x')}) {
    EXPECT_EQ(window->OnReserved27(key), 0x80360100u) << key;
    EXPECT_EQ(edit->Text(), "abc") << key;
  }
  EXPECT_EQ(window->OnReserved27(KC_DELETE), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->Text(), "");
  // The Delete key as an event is one backward deletion, never the clear.
  edit->SetText("abc");
  fwEvent del = {EV_KEY_DOWN, 0, KC_DELETE, 0};
  // SetText put the caret after 'c' and left the edit editing, so the one backward deletion
  // removes 'c'.
  uiWindow::DispatchEvent(edit, &del);
  EXPECT_EQ(edit->Text(), "ab");
}

TEST_F(Edits, ASelectionIsReplacedByTheTypedCharacter) {
  CountingEdit* edit = Edit(fwRect(0, 0, 300, 30), UIEDIT_SINGLELINE, "abcdefgh");
  edit->SetActive(1);
  // The end of a selection is exclusive: 2 to 5 covers "cde". Typing puts 'x' at cell 2 and the
  // caret after it, at 3.
  edit->SetSelection(2, 5);
  EXPECT_EQ(edit->Caret(), 5);
  Type(edit, "x");
  EXPECT_EQ(edit->Text(), "abxfgh");
  EXPECT_EQ(edit->Caret(), 3);
  EXPECT_EQ(edit->SelectionStart(), -1);
  // Select all, then delete.
  edit->SetSelection(0, -1);
  // An end of -1 stands for the end cell, so the selection covers every character.
  EXPECT_EQ(edit->SelectionEnd(), edit->CellCount() - 1);
  Key(edit, KC_BACKSPACE);
  EXPECT_EQ(edit->Text(), "");
}

TEST_F(Edits, TypingPastTheRightEdgeJumpsAThirdOfTheWidth) {
  CountingEdit* edit = Edit(fwRect(0, 0, 120, 30));
  edit->SetActive(1);
  int32_t previous = 0;
  // The jump check runs only when the offset changes; this flag keeps the test from passing if the
  // text never scrolls.
  bool jumped = false;
  for (int i = 0; i < 40; ++i) {
    Type(edit, "m");
    const int32_t offset = edit->OffsetX();
    EXPECT_LE(offset, 0);
    // A scroll moves the text by at least a third of the usable width, so most keys typed
    // afterwards need no scrolling.
    if (offset != previous) {
      EXPECT_GE(previous - offset, edit->UsableWidth() / 3) << "after " << i + 1 << " characters";
      jumped = true;
    }
    // The caret stays inside the text area.
    EXPECT_GE(edit->CaretX(), uiEdit::kMarginLeft);
    EXPECT_LE(edit->CaretX(), uiEdit::kMarginLeft + edit->UsableWidth());
    previous = offset;
  }
  EXPECT_TRUE(jumped);
  // Home again cell by cell: the offset comes back to 0.
  for (int i = 0; i < 40; ++i) Key(edit, KC_LEFT);
  EXPECT_EQ(edit->Caret(), 0);
  EXPECT_EQ(edit->OffsetX(), 0);
}

TEST_F(Edits, MultiLineUpAndDownFollowTheLines) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 120), UIEDIT_MULTILINE, nullptr);
  // Cells: "abc" is 0 to 2, its newline 3, "abcdef" 4 to 9, the second newline 10, "xy" 11 and 12,
  // and the end cell 13. The indices below all rest on this layout.
  edit->SetText("abc\nabcdef\nxy");
  edit->SetActive(1);
  EXPECT_EQ(edit->LineCount(), 3);
  const uiEditCell* newline = edit->CellAt(3);
  EXPECT_TRUE(newline->IsNewline());
  EXPECT_EQ(edit->CellAt(4)->rect.left, 0) << "a newline ends its line";
  EXPECT_GT(edit->CellAt(4)->rect.top, edit->CellAt(0)->rect.top);
  // Caret on 'd' of the middle line (cell 7): up lands on the rightmost cell
  // of the line above that starts at or left of it.
  edit->SetSelection(-1, 7);
  // The second call drops any selection but leaves the caret on cell 7, where the Up key below
  // must start.
  edit->SetSelection(-1, -1);
  const int32_t caretLeft = edit->CellAt(7)->rect.left;
  EXPECT_EQ(Key(edit, KC_UP), UI_HANDLED_SUCCESS);
  const int32_t up = edit->Caret();
  EXPECT_EQ(up, 3) << "the newline ending \"abc\" stands where 'd' does";
  EXPECT_LE(edit->CellAt(up)->rect.left, caretLeft);
  if (up < 3) {
    EXPECT_GT(edit->CellAt(up + 1)->rect.left, caretLeft);
  }
  EXPECT_EQ(Key(edit, KC_UP), 0x80360101u) << "first line";
  // Down from 'b' (cell 1) lands on the first cell of the next line at or
  // right of it: 'b' again (cell 5); down again, past "xy", on its last cell.
  edit->SetSelection(-1, 1);
  edit->SetSelection(-1, -1);
  EXPECT_EQ(Key(edit, KC_DOWN), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->Caret(), 5);
  // Four steps right take the caret from cell 5 to cell 9. No cell of "xy" lies that far right, so
  // Down falls back to the last cell of that line.
  for (int i = 0; i < 4; ++i) Key(edit, KC_RIGHT);  // 'f' (cell 9)
  EXPECT_EQ(Key(edit, KC_DOWN), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->Caret(), 13) << "the end cell right after \"xy\"";
  // Down from the last line goes to the end cell, then no further.
  const int32_t endCell = edit->CellCount() - 1;
  for (int i = 0; i < 3 && edit->Caret() != endCell; ++i) Key(edit, KC_DOWN);
  EXPECT_EQ(edit->Caret(), endCell);
  EXPECT_EQ(Key(edit, KC_DOWN), 0x80360101u);
  EXPECT_EQ(edit->Caret(), endCell);
  // Wrapping at the width.
  std::string longLine(60, 'w');
  // The text has no space to break at, so the edit has to wrap inside the word to keep each cell
  // within the usable width.
  edit->SetText(longLine.c_str());
  EXPECT_GT(edit->LineCount(), 1);
  for (int i = 0; i < edit->CharacterCount(); ++i) EXPECT_LE(edit->CellAt(i)->rect.right, edit->UsableWidth());
}

TEST_F(Edits, AnEmptyEditShowsItsHintUntilTyping) {
  CountingEdit* edit = Edit(fwRect(10, 10, 250, 40));
  edit->SetHintText("Search");
  // Counts the pixels inside the edit's own rectangle that are not white, after a fresh repaint.
  auto ink = [&] {
    Repaint(shell_->RootWindow());
    int n = 0;
    for (int y = 10; y < 40; ++y)
      for (int x = 10; x < 250; ++x) n += (E().host().Pixel(x, y) & 0xffffff) != 0xffffff;
    return n;
  };
  const int withHint = ink();
  EXPECT_GT(withHint, 50);
  edit->SetActive(1);
  Type(edit, ".");
  // Editing ends before the second count so that the caret bar is not counted as ink.
  edit->SetActive(0);
  const int withDot = ink();
  EXPECT_GT(withDot, 0);
  EXPECT_LT(withDot, withHint / 4) << "the hint is gone";
}

TEST_F(Edits, HitTestGivesTheNextIndexInTheRightHalf) {
  CountingEdit* edit = Edit(fwRect(0, 0, 300, 30), UIEDIT_SINGLELINE, "WWW");
  EXPECT_EQ(edit->HitTest(10, 10), -1) << "not editing";
  edit->SetActive(1);
  Key(edit, KC_LEFT);
  Key(edit, KC_LEFT);
  Key(edit, KC_LEFT);
  const fwRect c1 = edit->CellAt(1)->rect;
  // Cell rectangles are relative to the text. Adding the left margin and the scroll offset turns
  // them into the edit coordinates that HitTest takes.
  const int32_t x0 = uiEdit::kMarginLeft + edit->OffsetX();
  EXPECT_EQ(edit->HitTest(x0 + c1.left + 1, 15), 1);
  EXPECT_EQ(edit->HitTest(x0 + c1.right - 2, 15), 2);
  EXPECT_EQ(edit->HitTest(x0 + c1.left + 1, 1), 1) << "single line: the whole height";
  EXPECT_EQ(edit->HitTest(250, 15), 3) << "past the text: the end cell";
}

TEST_F(Edits, PointerSelectsCellsAndDoubleTapSelectsAll) {
  CountingEdit* edit = Edit(fwRect(0, 0, 400, 40), UIEDIT_SINGLELINE, "abcdefghij");
  const int32_t y = 20;
  // One pixel inside the left edge lies in the left half of the cell, so a hit gives that cell and
  // not the next. The scroll offset is left out, which holds only while the text is unscrolled.
  auto xOf = [&](int cell) { return uiEdit::kMarginLeft + edit->CellAt(cell)->rect.left + 1; };
  Host().Press(xOf(2), y);
  EXPECT_TRUE(edit->IsEditing());
  EXPECT_EQ(edit->Caret(), 2);
  Host().Move(xOf(4), y);
  Host().Move(xOf(6), y);
  EXPECT_EQ(edit->SelectionStart(), 2);
  EXPECT_EQ(edit->SelectionEnd(), 6);
  Host().Release(xOf(6), y);
  EXPECT_EQ(edit->SelectionStart(), 2);
  EXPECT_EQ(edit->SelectionEnd(), 6);
  // The selection outlives the release, so 'X' replaces cells 2 to 5, "cdef".
  Type(edit, "X");
  EXPECT_EQ(edit->Text(), "abXghij");
  // A tap, and a double tap on the same cell, select the whole text.
  EXPECT_EQ(edit->OnTap(xOf(1), y), UI_HANDLED_SUCCESS);
  // The double tap selects everything only if it hits the same cell as the tap before it, so the
  // order of these two calls matters.
  EXPECT_EQ(edit->OnDoubleTap(xOf(1), y), UI_HANDLED_SUCCESS);
  EXPECT_EQ(edit->SelectionStart(), 0);
  EXPECT_EQ(edit->SelectionEnd(), edit->CellCount() - 1);
  EXPECT_EQ(edit->Caret(), edit->CellCount() - 1);
  // A double tap elsewhere selects nothing new.
  edit->SetSelection(-1, -1);
  edit->OnTap(xOf(1), y);
  edit->OnDoubleTap(xOf(5), y);
  EXPECT_NE(edit->SelectionEnd(), edit->CellCount() - 1);
}

TEST_F(Edits, DraggingPastTheEdgeRepeatsTheMoveEvery100Ms) {
  std::string text(60, 'k');
  CountingEdit* edit = Edit(fwRect(0, 0, 150, 40), UIEDIT_SINGLELINE, text.c_str());
  edit->SetActive(1);
  // The caret starts on the end cell with the text scrolled. Walking it home brings the offset to
  // 0, which the press position below takes for granted.
  for (int i = 0; i < 60; ++i) Key(edit, KC_LEFT);
  ASSERT_EQ(edit->OffsetX(), 0);
  Host().Press(uiEdit::kMarginLeft + edit->CellAt(1)->rect.left + 1, 20);
  Host().Move(60, 20);
  Host().Move(149, 20);  // beyond the usable width
  const int32_t end0 = edit->SelectionEnd();
  // No pointer event arrives during this time, so any further movement of the selection comes from
  // the repeat timer alone.
  Hold(500);
  EXPECT_GT(edit->SelectionEnd(), end0) << "the timer kept moving the selection";
  EXPECT_LT(edit->OffsetX(), 0) << "and scrolled the text";
  Host().Release(149, 20);
  const int32_t end1 = edit->SelectionEnd();
  Hold(500);
  EXPECT_EQ(edit->SelectionEnd(), end1) << "stopped at the release";
}

TEST_F(Edits, TheCaretBlinksEvery500Ms) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  EXPECT_FALSE(edit->IsCaretVisible());
  edit->SetActive(1);
  EXPECT_TRUE(edit->IsCaretVisible());
  Hold(400);
  EXPECT_TRUE(edit->IsCaretVisible());
  // The two waits add up to the full 500 ms, which pins the first switch between 400 and 500 ms
  // after editing starts.
  Hold(100);
  EXPECT_FALSE(edit->IsCaretVisible());
  Hold(500);
  EXPECT_TRUE(edit->IsCaretVisible());
  edit->SetActive(0);
  EXPECT_FALSE(edit->IsCaretVisible());
  Hold(1000);
  EXPECT_FALSE(edit->IsCaretVisible()) << "stopped";
}

TEST_F(Edits, InputModesKeepTheirMostRecentlyUsedOrder) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  EXPECT_EQ(edit->InputModes(), (std::vector<uint32_t>{2, 4, 64, 8, 16, 32}));
  edit->SetInputMode(8);
  // The chosen mode moves to the front and the others keep their order.
  EXPECT_EQ(edit->InputModes(), (std::vector<uint32_t>{8, 2, 4, 64, 16, 32}));
  edit->SetInputMode(16);
  EXPECT_EQ(edit->InputMode(), 16u);
  EXPECT_EQ(edit->InputModes(), (std::vector<uint32_t>{8, 2, 4, 64, 16, 32})) << "16 is not reordered";
  // Setting 0x101 makes 2 the current mode and moves it to the front, ahead of 8.
  edit->SetInputMode(0x101);
  EXPECT_EQ(edit->InputMode(), 2u);
  EXPECT_EQ(edit->InputModes(), (std::vector<uint32_t>{2, 8, 4, 64, 16, 32}));
  // Mode 8: keys 1-10 are the digits; mode 16 swallows keys.
  edit->SetActive(1);
  edit->SetInputMode(8);
  // The digits are offset by one: key 1 types '0' and key 10 types '9'. Other characters, such as
  // 'q', still go in as themselves.
  Key(edit, 1);
  Key(edit, 10);
  Key(edit, 'q');
  EXPECT_EQ(edit->Text(), "09q");
  edit->SetInputMode(16);
  Key(edit, 'r');
  EXPECT_EQ(edit->Text(), "09q");
  edit->SetInputMode(2);
  Key(edit, KC_SPACE);
  EXPECT_EQ(edit->Text(), "09q ");
}

TEST_F(Edits, EveryChangeIsAnnouncedAtOnce) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30));
  edit->SetText("abc");
  EXPECT_EQ(edit->changes, 1);
  edit->SetActive(1);
  // A direct insertion notifies once, unlike a typed key, which notifies twice.
  EXPECT_EQ(edit->InsertChar(u"z", 0), 1);
  EXPECT_EQ(edit->changes, 2);
  // Cell 1 is 'a' after the insertion of 'z'. A surrogate pair takes its place as one character,
  // so "zabc" keeps four cells.
  EXPECT_EQ(edit->ReplaceCharAt(u"\xD83D\xDE00", 1), 2);
  EXPECT_EQ(edit->changes, 3);
  EXPECT_EQ(edit->Text(), "z\xF0\x9F\x98\x80" "bc");
  EXPECT_EQ(edit->InsertChar(u"q", 99), 0) << "beyond the cells";
  EXPECT_EQ(edit->changes, 3);
  // Selections count cells: these two cover 'z' and the surrogate pair, three units in all.
  edit->SetSelection(0, 2);
  EXPECT_EQ(edit->DeleteSelection(), 1);
  EXPECT_EQ(edit->changes, 4);
  EXPECT_EQ(edit->DeleteSelection(), 0);
  EXPECT_EQ(edit->Text(), "bc");
}

TEST_F(Edits, AnAutoHeightEditGrowsAndShrinksByLines) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 30), UIEDIT_MULTILINE | UIEDIT_AUTOHEIGHT, nullptr);
  auto height = [&] {
    fwRect r;
    edit->GetClientRect(&r);
    return r.Height();
  };
  const int32_t line = edit->ReferenceSize().height + 1;
  edit->SetText("1\n2\n3\n4\n5");
  EXPECT_EQ(edit->LineCount(), 5);
  // The 2 added is the vertical margin that UsableHeight leaves out. Together with the next check
  // it pins the height to the fewest lines that hold the text.
  EXPECT_GE(height(), edit->ContentHeight() + 2) << "the whole text fits";
  EXPECT_LT(height() - line, edit->ContentHeight() + 2) << "and not a line more";
  EXPECT_EQ(edit->UsableHeight(), height() - 2) << "the size handler read the new geometry";
  edit->SetActive(1);
  // Each round removes a digit and the newline before it, so four rounds reduce the nine
  // characters to "1".
  for (int i = 0; i < 4; ++i) {
    Key(edit, KC_BACKSPACE);
    Key(edit, KC_BACKSPACE);
  }
  EXPECT_EQ(edit->Text(), "1");
  EXPECT_LT(height(), 2 * line + 2) << "back to one line";
}

TEST_F(Edits, AGrowingEditScrollsByALinePerNewLineAndClearGivesItsSizeBack) {
  CountingEdit* edit = Edit(fwRect(0, 0, 200, 40), UIEDIT_MULTILINE | UIEDIT_GROWSCROLL, nullptr);
  edit->SetActive(1);
  const int32_t line = edit->ReferenceSize().height + 1;
  // The text area is copied before any typing, as the base against which the growth is measured.
  const fwRect area = edit->TextArea();
  // The newline goes in as key code 10. That works because the edit is not in input mode 8, where
  // key 10 would type '9'.
  for (const char* part : {"a", "\n", "b", "\n", "c", "\n", "d"}) Key(edit, uint8_t(part[0]));
  EXPECT_EQ(edit->Text(), "a\nb\nc\nd");
  EXPECT_EQ(edit->Grown(), 1);
  EXPECT_GT(edit->TextArea().bottom, area.bottom);
  EXPECT_EQ((edit->TextArea().bottom - area.bottom) % line, 0) << "whole lines";
  int32_t x = 0, y = 0;
  edit->GetScrollPosition(&x, &y);
  EXPECT_GT(y, 0) << "scrolled down with the text";
  int32_t w = 0, h = 0;
  edit->GetContentSize(&w, &h);
  EXPECT_GE(h, edit->ContentHeight());
  EXPECT_EQ(edit->Clear(), 1);
  // Clear undoes the growth and the scrolling along with the text, so the next text starts from
  // the original size.
  EXPECT_EQ(edit->Grown(), 0);
  edit->GetScrollPosition(&x, &y);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(edit->Text(), "");
}

}  // namespace
}  // namespace tktest
