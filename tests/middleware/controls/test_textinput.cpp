// The text input control on a started engine and the platform's EDIT
// control of the headless host: typing through the native edit, the
// notifications of editing, the native rectangle, the key modes, the text
// operations and their UTF-16 twins, and the failures it answers.
#include <gtest/gtest.h>

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/port/fwPortHooks.h"
#include "middleware/services/mwRecentInput.h"
#include "tests/middleware/controls/textinput_fixture.h"

namespace wintest {
namespace {

int g_hookCalls = 0;
// Does nothing but accept the call. The rectangle test needs a valid function to register, because
// the insets it is after are handed over together with a hook.
fwResult CountingHook(uintptr_t, uintptr_t, uintptr_t, mwTextInputDrawInfo*) {
  ++g_hookCalls;
  return MW_OK;
}

// Asks the platform and not the control, so the tests see where the edit really is. The
// coordinates are the screen's, which is why expected values include the parents' offsets. Without
// an edit the result is a rectangle of -1s that matches no expected value, so the comparison fails
// instead of dereferencing null.
fwRect EditRect(mwTextInput* input) {
  RECT r{};
  if (!input->NativeEdit() || !GetWindowRect(input->NativeEdit()->window, &r)) return fwRect(-1, -1, -1, -1);
  return fwRect(r.left, r.top, r.right, r.bottom);
}

// Follows one whole editing session: focus opens the native edit and lists the pair, typed
// characters go into the edit, and Enter closes it and takes the pair off the list. The text must
// then be readable from the control alone, in both encodings.
TEST_F(TextInputTest, TypingGoesThroughTheNativeEditAndEnterEndsEditing) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  ASSERT_NE(input, nullptr);
  EXPECT_EQ(input->Kind(), MW_KIND_TEXT_INPUT);
  EXPECT_EQ(input->NativeEdit(), nullptr) << "idle until it has the focus";
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  ASSERT_NE(input->NativeEdit(), nullptr);
  EXPECT_EQ(M()->TextInputIndex(input->Table(), nullptr), 0) << "the pair is in the manager's list";
  EXPECT_EQ(EditRect(input), fwRect(20, 30, 220, 60));
  EXPECT_EQ(GetFocus(), input->NativeEdit()->window);
  EXPECT_EQ(Codes(), std::vector<uint32_t>({MW_TIN_EDIT_START}));
  // ASCII, Hangul, CJK and an emoji (a surrogate pair) as the platform
  // delivers typed characters.
  E().host().Type(u"a\uD55C\u4E2D\U0001F600");
  // Five UTF-16 units and the surrogate's partner become 1 + 3 + 3 + 4 = 11 bytes of UTF-8. A pair
  // converted as two separate halves would not give the final four bytes.
  EXPECT_EQ(Text(input), "a\xED\x95\x9C\xE4\xB8\xAD\xF0\x9F\x98\x80");
  // Drops the notifications of opening and typing, so the next check sees just what Enter raised.
  seen.clear();
  E().host().Type(u"\r");
  EXPECT_EQ(Codes(), std::vector<uint32_t>({MW_TIN_EDIT_END})) << "0x4300 exactly once";
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0].param1, reinterpret_cast<uintptr_t>(input->Table()));
  EXPECT_EQ(input->NativeEdit(), nullptr) << "Enter closed the native edit";
  EXPECT_EQ(M()->TextInputIndex(input->Table(), nullptr), -1);
  EXPECT_EQ(Text(input), "a\xED\x95\x9C\xE4\xB8\xAD\xF0\x9F\x98\x80") << "the text stays after editing";
  fwWString wide;
  ASSERT_EQ(input->Table()->GetTextW(70, &wide), MW_OK);
  EXPECT_TRUE(wide == u"a\uD55C\u4E2D\U0001F600");
}

TEST_F(TextInputTest, TheTextIsReadBackFromTheEditBeforeEveryRead) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  ASSERT_EQ(input->Table()->SetText("start"), FW_OK);
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  char16_t buffer[64] = {};
  GetWindowTextW(input->NativeEdit()->window, buffer, 64);
  EXPECT_EQ(std::u16string(buffer), u"start") << "the edit opens with the text";
  // Changes the edit without telling the control. The length of 7 for \"changed\", where \"start\"
  // would give 5, shows that the control fetches the text again before answering.
  SetWindowTextW(input->NativeEdit()->window, u"changed");
  uint32_t n = 0;
  ASSERT_EQ(input->Table()->GetTextLength(&n), MW_OK);
  EXPECT_EQ(n, 7u);
  SetWindowTextW(input->NativeEdit()->window, u"");
  // The sentinel proves that a failing read writes nothing, not even a terminator. Callers must
  // therefore check the result before using the buffer.
  char out[8] = "keep";
  EXPECT_EQ(input->Table()->GetText(out), MW_FAIL) << "an empty text";
  EXPECT_STREQ(out, "keep") << "the buffer is left alone";
}

TEST_F(TextInputTest, SetTextRaisesTextSetEveryTimeAndMarksOnlyChanges) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  // The single-line control shows the change flag undisturbed; the multi-line one below loses it
  // again through its line counting.
  mwTextInput* single = MakeInput(parent, fwRect(20, 100, 220, 130));
  ASSERT_EQ(single->Table()->SetText(nullptr), FW_OK);
  EXPECT_FALSE(single->TextChanged()) << "null on an empty control changes nothing";
  ASSERT_EQ(single->Table()->SetText("abc"), FW_OK);
  EXPECT_TRUE(single->TextChanged());
  // Multi-line: its line counting clears the flag again, and the same text
  // does not set it.
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 90), MW_TIS_MULTI_LINE);
  ASSERT_EQ(input->Table()->SetText("abc"), FW_OK);
  EXPECT_FALSE(input->TextChanged());
  EXPECT_EQ(input->LineCount(), 1);
  ASSERT_EQ(input->Table()->SetText("abc"), FW_OK);
  EXPECT_FALSE(input->TextChanged()) << "the same text";
  // Two calls on each control make four notifications, including the one with null and the one
  // repeating the same text. The notification is thus no sign that the text differs.
  EXPECT_EQ(Codes(), std::vector<uint32_t>(4, MW_TIN_TEXT_SET)) << "raised every time";
  // A transparent control has its parent repaint.
  mwTextInputColors colours = {0, 0xFF000000u, 0, 0xFF000000u, 0, 0, nullptr, 0, 0, 0};
  ASSERT_EQ(input->Table()->SetColors(&colours), MW_OK);
  EXPECT_TRUE(input->Style() & MWS_TRANSPARENT);
  // Finishes repaints that are already due before the counter is installed, so a paint recorded
  // afterwards comes from the SetText below.
  Cycle();
  paints.clear();
  parent->during = [this](fwEvent* e) {
    if (e->id == EV_PAINT) paints["P"].push_back(fwRect());
  };
  input->Table()->SetText("xyz");
  Cycle();
  EXPECT_FALSE(paints["P"].empty()) << "the parent repainted";
}

TEST_F(TextInputTest, Utf16TwinsConvertAndActLikeTheUtf8Operations) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  const fwWString text(u"\uD55C\uAE00 ok");
  EXPECT_EQ(input->Table()->SetTextW(&text), FW_OK);
  EXPECT_EQ(Text(input), "\xED\x95\x9C\xEA\xB8\x80 ok");
  // A single notification: the UTF-16 call must not announce the text a second time on top of what
  // the UTF-8 operation does.
  EXPECT_EQ(Codes(), std::vector<uint32_t>({MW_TIN_TEXT_SET}));
  const fwWString mask(u"3N");
  EXPECT_EQ(input->Table()->SetFormatMaskW(&mask), MW_OK);
  char buffer[8] = {};
  ASSERT_EQ(input->Table()->GetFormatMask(buffer), MW_OK);
  EXPECT_STREQ(buffer, "3N");
  uint32_t n = 0;
  EXPECT_EQ(input->Table()->GetFormatMaskLength(&n), MW_OK);
  EXPECT_EQ(n, 2u);
}

// Needs no engine, as these are plain functions on strings. Counting and offsets must agree on
// where a character ends, and neither may step over the terminator when the last character is
// incomplete.
TEST(TextInputUtf8, CharactersOfOneToFourBytesAndNeverPastTheEnd) {
  struct Case {
    const char* text;
    int32_t chars;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"\xC3\xA9t\xC3\xA9", 3},                       // two-byte characters
      {"\xED\x95\x9C\xEA\xB8\x80", 2},                // Hangul: three bytes each
      {"a\xE4\xB8\xAD", 2},                           // CJK at the end
      {"\xF0\x9F\x98\x80x", 2},                       // an emoji: four bytes
      {"a\xE4\xB8", 2},                               // cut short by the terminator
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mw_Utf8CharCount(c.text), c.chars) << c.text;
    // Asks for five characters more than the text has, so the answer must stop at its length. The
    // cut-off row counts 2 characters, is asked for 7 and must answer 3, its number of bytes.
    EXPECT_EQ(mw_Utf8ByteOffset(c.text, c.chars + 5), int32_t(std::strlen(c.text))) << "stops at the end";
  }
  EXPECT_EQ(mw_Utf8ByteOffset("\xED\x95\x9C\xEA\xB8\x80", 1), 3);
  EXPECT_EQ(mw_Utf8ByteOffset("\xF0\x9F\x98\x80x", 1), 4);
  // The native edit's caret counts UTF-16 units: an emoji takes two.
  EXPECT_EQ(mw_Utf8OffsetOfUnits("a\xF0\x9F\x98\x80x", 3), 5);
  // Two units are the letter and the one-unit CJK character, so the offset is 1 + 3 = 4. In the
  // emoji line above, three units are 1 + 2 and give 1 + 4 = 5 bytes.
  EXPECT_EQ(mw_Utf8OffsetOfUnits("a\xE4\xB8\xADx", 2), 4);
  EXPECT_EQ(mw_Utf8OffsetOfUnits("ab", 9), 2);
}

TEST_F(TextInputTest, TheInterfaceAnswersItsIdsAndTheStyleRules) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(input->QueryInterface(CLSID_TEXT_INPUT, &out), MW_OK);
  EXPECT_EQ(out, input->Table());
  EXPECT_EQ(input->QueryInterface(IID_CONTROL, &out), MW_OK);
  // The same object is reached at different base classes depending on the id. Each answer is
  // compared with the matching cast, since a pointer to the wrong base would be unusable through a
  // void pointer.
  EXPECT_EQ(out, static_cast<IControl*>(input));
  EXPECT_EQ(input->QueryInterface(IID_BASE_OBJECT, &out), MW_OK);
  EXPECT_EQ(out, static_cast<mwWindow*>(input));
  // The two refusals carry different codes: this id answers FW_E_INVALID_HANDLE and clears the
  // output, while 4999 answers MW_E_INVALID_PARAMETER.
  EXPECT_EQ(input->QueryInterface(CLSID_VSCROLLBAR, &out), FW_E_INVALID_HANDLE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(input->QueryInterface(4999, &out), MW_E_INVALID_PARAMETER);
  uint32_t property = 0;
  EXPECT_EQ(input->GetControlProperty(2, &property), MW_OK);
  EXPECT_EQ(property, 9u);
  // Bit 128 only sets the history flag; bit 8 only read-only.
  uint32_t style = 0;
  // The history bit is taken out before the style is stored, so GetStyle returns the single-line
  // bit alone. Code that wants to know about history must ask the flag.
  EXPECT_EQ(input->Table()->SetStyle(MW_TIS_SINGLE_LINE | MW_TIS_HISTORY), MW_OK);
  EXPECT_TRUE(input->HistoryFlag());
  EXPECT_EQ(input->Table()->GetStyle(&style), MW_OK);
  EXPECT_EQ(style, MW_TIS_SINGLE_LINE);
  EXPECT_EQ(input->Table()->SetStyle(MW_TIS_READ_ONLY), MW_OK);
  EXPECT_TRUE(input->ReadOnly());
  // SetStyle replaces the flags and does not add to them: a style without the history bit turns
  // history off, just as the single-line style below ends read-only.
  EXPECT_FALSE(input->HistoryFlag());
  // A read-only control never opens a native edit: focus ends editing.
  seen.clear();
  EXPECT_EQ(input->Table()->Focus(0, 0), MW_FAIL);
  input->SetFocus();
  EXPECT_EQ(input->NativeEdit(), nullptr);
  EXPECT_EQ(Codes(), std::vector<uint32_t>({MW_TIN_EDIT_END}));
  EXPECT_EQ(input->Table()->SetStyle(MW_TIS_SINGLE_LINE), MW_OK);
  EXPECT_FALSE(input->ReadOnly());
  // Caret, key table and the other reads.
  int32_t caret = 0;
  // Without a native edit there is no caret to ask, so the call fails and still writes -1 over the
  // initial 0.
  EXPECT_EQ(input->Table()->GetCaretPosition(&caret), MW_FAIL);
  EXPECT_EQ(caret, -1);
  const uint32_t table[3] = {7, 8, 0xFFFFFFFFu};
  EXPECT_EQ(input->Table()->SetKeyTable(nullptr, 3, 1), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(input->Table()->SetKeyTable(table, 3, 1), MW_OK);
  uint32_t back[3] = {};
  EXPECT_EQ(input->Table()->GetKeyTable(back), MW_OK);
  EXPECT_EQ(std::memcmp(back, table, sizeof table), 0);
  EXPECT_EQ(input->Table()->SetMaxLength(12), MW_OK);
  uint32_t max = 0;
  EXPECT_EQ(input->Table()->GetMaxLength(&max), MW_OK);
  EXPECT_EQ(max, 12u);
  EXPECT_EQ(input->Table()->GetText(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(input->Table()->GetPreferredSize(0, 1, 1, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(static_cast<mwWindow*>(input)->OnKeyDown({0, 0}), MW_E_INVALID_PARAMETER);
  // An idle control answers a digit with this code, which differs from the invalid parameter
  // reported for key 0 just above.
  EXPECT_EQ(static_cast<mwWindow*>(input)->OnKeyDown({'1', 0}), 0x80360107u) << "no native edit";
}

// Each row builds a fresh tree of main window, T, parent and control, opens the edit and compares
// its screen rectangle. The parent sits at (20, 10), so the plain control at (20, 30, 220, 60)
// gives (40, 40, 240, 70); the other rows differ from that by the one thing they are named after.
TEST_F(TextInputTest, TheNativeRectangleFollowsBarsBordersTheDocumentWindowAndHookInsets) {
  // Static, because its address is passed to the registration as a plain integer and must stay
  // valid beyond a single row.
  static int32_t insets[4] = {3, 4, 5, 6};
  struct Case {
    const char* name;
    uint32_t parentStyle;
    int32_t border;
    bool document;
    bool hook;
    uint32_t style;
    fwRect control;  // in the parent
    // Cutting to the parent keeps x between 20 and 320. A bar takes 8 pixels, giving 312, or 232
    // for the multi-line control's own. The document row ends at 192, which is T's 200 less its
    // bar. The hook row moves left by 3 and right by 4; insets 5 and 6 leave 19 rows, in which the
    // 15-high edit sits 2 from either end.
    fwRect expected;
  } cases[] = {
      {"plain", 0, 0, false, false, 1, fwRect(20, 30, 220, 60), fwRect(40, 40, 240, 70)},
      {"cut to the parent", 0, 0, false, false, 1, fwRect(-10, 30, 500, 60), fwRect(20, 40, 320, 70)},
      {"parent's bar", MWS_VSCROLL, 0, false, false, 1, fwRect(20, 30, 300, 60), fwRect(40, 40, 312, 70)},
      {"parent's border", 0, 4, false, false, 1, fwRect(20, 30, 300, 60), fwRect(40, 40, 320, 70)},
      {"document", 0, 0, true, false, 1, fwRect(20, 30, 300, 60), fwRect(40, 40, 192, 70)},
      {"hook insets", 0, 0, false, true, 1, fwRect(20, 30, 220, 60), fwRect(43, 47, 236, 62)},
      {"multi-line", 0, 0, false, false, 2, fwRect(20, 30, 220, 90), fwRect(40, 40, 232, 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeWindow* main = Make("M", fwRect(0, 0, 480, 800));
    ASSERT_EQ(main->SetProperty(MW_PROP_MAIN_WINDOW, 0), MW_OK);
    ProbeWindow* target = Make("T", fwRect(0, 0, 200, 300), main, MWS_VSCROLL);
    // Content of 900 in a window of height 300 gives T something to scroll. The parent gets the
    // same in the row that tests its bar.
    target->SetContentSize(200, 900);
    ProbeWindow* parent = Make("P", fwRect(20, 10, 320, 310), main, c.parentStyle);
    if (c.parentStyle & MWS_VSCROLL) parent->SetContentSize(300, 900);
    if (c.border) {
      const mwBorderSide side = {0, c.border, 0};
      parent->SetBorder(&side);
    }
    // The name alone selects the document rule; in the other rows the parent keeps its own name
    // and T has no influence on the result.
    if (c.document) parent->SetName("OstrafeDocument#1");
    if (c.hook) {
      shell_->EnableCustomDraw(1);
      ASSERT_EQ(shell_->AddCustomDraw(CLSID_TEXT_INPUT, c.style, reinterpret_cast<uintptr_t>(&CountingHook),
                                      reinterpret_cast<uintptr_t>(insets), 7),
                MW_OK);
    }
    mwTextInput* input = MakeInput(parent, c.control, c.style);
    ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
    EXPECT_EQ(EditRect(input), c.expected) << RectText(EditRect(input));
    // Destroying the main window clears the tree before the next row, which makes windows with the
    // same names. Custom drawing is switched off as well, so it does not carry over.
    main->Destroy();
    shell_->EnableCustomDraw(0);
  }
}

TEST_F(TextInputTest, LeaveKeysReplaceOnTheFirstDigitAndUpEndsEditing) {
  // The option belongs to the shared manager and is set before the control is made. It is put back
  // at the end of the test, so that later tests start with the mode off.
  ASSERT_EQ(M()->SetOption(2, 1), MW_OK);
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  EXPECT_TRUE(input->LeaveKeysMode());
  input->Table()->SetText("old");
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  // Focus only marks the old text for clearing. It is still there until the first digit arrives,
  // so leaving without typing need not lose it.
  EXPECT_TRUE(input->PendingClear());
  seen.clear();
  // The key goes to the engine, the character to the edit, as on the device.
  KeyDown('1');
  E().host().Type(u"1");
  // The order of the two calls matters: the key event clears \"old\" and the character then goes
  // into an empty edit. By the second digit the mark is gone, so 2 is added to 1.
  EXPECT_EQ(Text(input), "1") << "the first digit replaced the text";
  KeyDown('2');
  E().host().Type(u"2");
  EXPECT_EQ(Text(input), "12") << "the second appends";
  EXPECT_EQ(Codes(), std::vector<uint32_t>({MW_TIN_KEY, MW_TIN_KEY}));
  seen.clear();
  EXPECT_EQ(static_cast<mwWindow*>(input)->OnKeyDown({KC_UP, 0}), 0x40360107u);
  ASSERT_EQ(seen.size(), 2u);
  // Editing ends before the leave key is reported. A handler that moves the focus on the second
  // notification therefore finds the edit already closed and the text back in the control.
  EXPECT_EQ(seen[0].code, MW_TIN_EDIT_END);
  EXPECT_EQ(seen[1].code, MW_TIN_LEAVE_KEY);
  EXPECT_EQ(seen[1].param1, KC_UP);
  EXPECT_EQ(input->NativeEdit(), nullptr);
  EXPECT_EQ(Text(input), "12");
  M()->SetOption(2, 0);
}

TEST_F(TextInputTest, WithBothKeyModesOffDeleteAtTheStartIsReported) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  seen.clear();
  // Collapses the selection at position 0, so the delete key arrives with the caret at the start,
  // which is the condition being reported.
  SendMessageW(input->NativeEdit()->window, EM_SETSEL, 0, 0);
  EXPECT_EQ(static_cast<mwWindow*>(input)->OnKeyDown({KC_DELETE, 0}), FW_PORT_OK) << "the key still goes to the edit";
  EXPECT_EQ(Codes(), std::vector<uint32_t>({MW_TIN_DELETE_AT_START}));
  EXPECT_TRUE(input->DeleteSeen());
}

// Makes the creation fail by taking away the host window, then checks that nothing of the attempt
// remains: no edit on the control, no current edit, no entry in the manager's list and no
// notification.
TEST_F(TextInputTest, AnEditThatCannotBeMadeLeavesTheControlIdle) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  HWND host = nullptr;
  M()->GetHostWindow(&host);
  M()->SetHostWindow(nullptr);  // a child edit needs a parent window
  EXPECT_EQ(input->OnSetFocus(), MW_FAIL);
  // Restored before the checks, because the second attempt needs the host again and the manager is
  // shared with other tests.
  M()->SetHostWindow(host);
  EXPECT_EQ(input->NativeEdit(), nullptr);
  EXPECT_EQ(fw_EditCurrent(), nullptr);
  EXPECT_EQ(M()->TextInputIndex(input->Table(), nullptr), -1);
  EXPECT_TRUE(seen.empty()) << "no notification";
  // And it opens once it can.
  EXPECT_EQ(input->OnSetFocus(), MW_OK);
  EXPECT_NE(input->NativeEdit(), nullptr);
}

// The parent's offscreen buffer is frozen as long as the edit is open and gets its earlier flag
// back when the focus goes. Both ends are checked, since a flag left set would outlive the
// editing.
TEST_F(TextInputTest, TheNearestBufferedWindowIsFrozenWhileEditing) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  ASSERT_EQ(parent->SetOffscreen(1), MW_OK);
  ASSERT_NE(parent->OffscreenBuffer(), nullptr);
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  EXPECT_FALSE(parent->OffscreenFrozen());
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  EXPECT_TRUE(parent->OffscreenFrozen());
  input->OnKillFocus();
  EXPECT_FALSE(parent->OffscreenFrozen()) << "the old flag comes back";
  EXPECT_EQ(input->NativeEdit(), nullptr);
}

TEST_F(TextInputTest, MultiLineScrollsByLinesAndPagesWithinTheLines) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 120, 90), MW_TIS_MULTI_LINE);
  ASSERT_NE(input->VerticalBar(), nullptr) << "a multi-line control has its bar";
  input->Table()->SetText("one two three four five six seven eight nine ten eleven twelve thirteen fourteen");
  Repaint(input);
  // Read after the repaint, so the counts belong to the laid-out text. Both scroll limits below
  // are derived from them and hold for any font width, as long as the text has more lines than
  // fit.
  const int32_t lines = input->LineCount(), visible = input->VisibleLines();
  ASSERT_GT(lines, visible) << lines << " lines, " << visible << " visible";
  ASSERT_GT(visible, 0);
  const uintptr_t self = reinterpret_cast<uintptr_t>(input);
  // Calls the static handler as a bar would, with the control's address as the user value by which
  // the handler finds its control.
  auto press = [&](uint32_t action) {
    fwEvent e = {MW_SBN_VPRESS, 0, action, 0};
    return mwTextInput::OnScrollBarNotify(&e, self);
  };
  // Three presses more than there are lines are sure to overrun the end. With 10 lines and 4
  // visible, for example, the first visible line must stop at 6.
  for (int i = 0; i < lines + 3; ++i) press(MW_SB_LINE_DOWN);
  EXPECT_EQ(input->FirstVisibleLine(), lines - visible) << "never beyond lines - visible";
  press(MW_SB_LINE_UP);
  EXPECT_EQ(input->FirstVisibleLine(), lines - visible - 1);
  for (int i = 0; i < lines; ++i) press(MW_SB_PAGE_UP);
  EXPECT_EQ(input->FirstVisibleLine(), 0);
  // A drag carries a position, not a step, as a signed number stored in an unsigned parameter.
  // 1000 lies far beyond the text, so it must end at the same limit as the line presses.
  fwEvent drag = {MW_SBN_VDRAG, 0, MW_SB_THUMB, uintptr_t(intptr_t(1000))};
  EXPECT_EQ(mwTextInput::OnScrollBarNotify(&drag, self), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_EQ(input->FirstVisibleLine(), lines - visible);
  // A font size of 0 never divides.
  input->SetFontAttribute(MW_FONT_ATTR_SIZE, 0);
  EXPECT_EQ(mwTextInput::OnScrollBarNotify(&drag, self), FW_E_EVT_PROCESS_DEF_HANDLER);
  EXPECT_EQ(input->UpdateScrollState(), 1);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// Holds copies of the strings in the draw record. The tests look at them after the paint has
// returned, when the hook's pointers need no longer be valid.
struct HookSeen {
  uint8_t state;
  uint8_t focused;
  std::string display;
  std::string text;
  uint32_t style;
  uintptr_t user;
};
std::vector<HookSeen> g_hookSeen;

fwResult RecordingHook(uintptr_t, uintptr_t, uintptr_t user, mwTextInputDrawInfo* info) {
  // A null string is stored as an empty one, because building a std::string from null is
  // undefined. The values follow the order of the fields in HookSeen.
  g_hookSeen.push_back({info->state, info->focused, info->displayText ? info->displayText : "",
                        info->text ? info->text : "", info->style, user});
  return MW_OK;
}

TEST_F(TextInputTest, AnOwnerDrawHookGetsTheRecordWithTheWrappedText) {
  static int32_t insets[4] = {0, 0, 0, 0};
  g_hookSeen.clear();
  shell_->EnableCustomDraw(1);
  // The style given here is the one the control is made with, and 77 is handed back to the hook as
  // its user value, which shows that the right registration was called.
  ASSERT_EQ(shell_->AddCustomDraw(CLSID_TEXT_INPUT, MW_TIS_MULTI_LINE, reinterpret_cast<uintptr_t>(&RecordingHook),
                                  reinterpret_cast<uintptr_t>(insets), 77),
            MW_OK);
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 100, 90), MW_TIS_MULTI_LINE);
  input->Table()->SetText("alpha beta gamma delta");
  Repaint(input);
  ASSERT_FALSE(g_hookSeen.empty()) << "the hook paints instead of the control";
  // A reference into the vector, so it must not be used once the vector is cleared or grows. Its
  // last use comes before the clear that precedes the editing part.
  const HookSeen& idle = g_hookSeen.back();
  EXPECT_EQ(idle.user, 77u);
  EXPECT_EQ(idle.state, 0);
  EXPECT_EQ(idle.focused, 0);
  EXPECT_EQ(idle.text, "alpha beta gamma delta");
  EXPECT_EQ(idle.style, MW_TIS_MULTI_LINE);
  // Wrapped into lines of at most 78 pixels, each followed by CR LF.
  ASSERT_GE(idle.display.size(), 2u);
  EXPECT_EQ(idle.display.substr(idle.display.size() - 2), "\r\n");
  std::string joined, rest = idle.display;
  int lines = 0;
  // Cuts the text at each CR LF, gathers the pieces without the breaks and counts them. Text after
  // the last break would not be gathered, but the check above has shown that the string ends in
  // one.
  for (size_t at; (at = rest.find("\r\n")) != std::string::npos; rest = rest.substr(at + 2), ++lines)
    joined += rest.substr(0, at);
  EXPECT_GE(lines, 2);
  // Spaces are left out on both sides, since wrapping may drop the one at a line break. What
  // remains must match exactly, so a lost, doubled or moved letter is still found.
  std::string compact;
  for (char ch : std::string("alpha beta gamma delta"))
    if (ch != ' ') compact += ch;
  std::string seenCompact;
  for (char ch : joined)
    if (ch != ' ') seenCompact += ch;
  EXPECT_EQ(seenCompact, compact) << "every character once, in order";
  // Editing starts under the hook: focused 1, state = the highlight byte;
  // the theme's colours are kept aside and come back.
  g_hookSeen.clear();
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  Repaint(input);
  ASSERT_FALSE(g_hookSeen.empty());
  EXPECT_EQ(g_hookSeen.back().state, 1) << "inverse of the highlight while the edit is open";
  shell_->EnableCustomDraw(0);
}

TEST_F(TextInputTest, AnOpenEditCoversTheControlsOwnDrawing) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  EXPECT_EQ(input->OnOwnerDraw(nullptr, nullptr), MW_OK) << "idle: the control paints itself";
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  // With the edit open the control hands the drawing on and does not paint itself, as its own text
  // would otherwise appear beneath the edit.
  EXPECT_EQ(input->OnOwnerDraw(nullptr, nullptr), FW_E_EVT_PASS_DEF_HANDLER);
  // Disabled controls are not highlighted; the wheel goes to the parent.
  input->Enable(0);
  EXPECT_EQ(input->Table()->SetHighlight(1), MW_FAIL);
  EXPECT_FALSE(input->Highlighted());
  fwSize size;
  input->Enable(1);
  ASSERT_EQ(input->Table()->GetPreferredSize(u'M', 10, 2, &size), FW_PORT_OK);
  // The width is ten columns plus 5, so this asks for columns wider than 5 pixels: a 7-pixel
  // column would give 75. The remainder checks fix the form of the size without depending on the
  // font.
  EXPECT_GT(size.width, 10 * 5 + 5);
  EXPECT_EQ((size.width - 5) % 10, 0) << "ten columns of the reference character";
  EXPECT_EQ((size.height - 5) % 2, 0);
}

TEST_F(TextInputTest, UnderThePressRuleOnlyAHighlightedFieldStartsEditing) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  ProbeWindow* other = Make("O", fwRect(300, 300, 400, 350), parent);
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 220, 60));
  ASSERT_EQ(M()->SetOption(5, 1), MW_OK);
  // Puts the focus elsewhere first, so the tap really has to decide whether the field starts
  // editing.
  other->SetFocus();
  Press(50, 40);
  ReleaseAt(50, 40);
  EXPECT_EQ(input->NativeEdit(), nullptr) << "a first tap only highlights (the owner's part)";
  // Does by hand what the owner would do after the first tap. The same tap at the same point then
  // opens the edit, so the highlight is the only difference.
  input->Table()->SetHighlight(1);
  Press(50, 40);
  ReleaseAt(50, 40);
  EXPECT_NE(input->NativeEdit(), nullptr) << "a tap on a highlighted field edits";
  M()->SetOption(5, 0);
}

TEST_F(TextInputTest, HistoryEntriesAreSavedIntoTheNamedList) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  IBase* object = nullptr;
  // Made by hand because the object has to be set up with CreateWithHistory. It is added to
  // inputs_ as well, so the fixture knows of it like the others.
  fwComponentManager::GetInstance()->CreateInstance(CLSID_TEXT_INPUT, &object);
  mwTextInput* input = mw_TextInputOf(object);
  ASSERT_NE(input, nullptr);
  inputs_.push_back(input);
  mwTextInputHistoryArgs args = {0, "history-test.dat", "", nullptr};
  const fwRect rect(20, 30, 220, 60);
  // The refused call must leave the object unused, since the same object is created again below
  // with a proper list name.
  EXPECT_EQ(input->Table()->CreateWithHistory(MW_TIS_HISTORY, &rect, parent, reinterpret_cast<uintptr_t>(&args)),
            MW_FAIL)
      << "an empty list name";
  args.listName = "Login";
  ASSERT_EQ(input->Table()->CreateWithHistory(MW_TIS_HISTORY, &rect, parent, reinterpret_cast<uintptr_t>(&args)),
            MW_OK);
  EXPECT_TRUE(input->HistoryFlag());
  input->Show(1, 0);
  // Saving answers 0 here and MW_OK after the focus: opening the edit is what makes the history
  // available, so entries cannot be saved on a control that was never edited.
  EXPECT_EQ(input->Table()->SaveHistoryEntry(), 0u) << "no settings store before editing";
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  E().host().Type(u"remembered");
  EXPECT_EQ(input->Table()->SaveHistoryEntry(), MW_OK);
  mwAutofillList* list = nullptr;
  ASSERT_EQ(mwAutofillStore::GetInstance()->FindList("Login", nullptr, &list), MW_OK);
  ASSERT_NE(list, nullptr);
  mwAutofillMatches matches = {0, nullptr, nullptr};
  // Searches by the beginning of the word, so the single match shows that the entry was stored
  // whole under the list name passed at creation.
  ASSERT_TRUE(fw_Succeeded(list->CollectMatches("remember", &matches)));
  ASSERT_EQ(matches.count, 1u);
  EXPECT_STREQ(matches.first->text, "remembered");
  // The caller owns the matches. The next pointer is taken before the node is freed, because the
  // node must not be read afterwards.
  while (mwAutofillMatch* m = matches.first) {
    matches.first = m->next;
    fw_Free(m);
  }
  // Longer than 256 bytes: not kept.
  input->Table()->SetText(std::string(257, 'x').c_str());
  // 257 bytes is one more than the limit. The answer is 0, the same as before editing, so the
  // return value does not tell the two reasons apart.
  EXPECT_EQ(input->Table()->SaveHistoryEntry(), 0u);
  // Both outputs start with values that differ from the expected 0 and -1, which shows that the
  // call really writes them.
  uint8_t open = 1;
  int32_t index = 5;
  EXPECT_EQ(input->Table()->GetAutoFillSelection(&open, &index), MW_OK);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(index, -1);
}

}  // namespace
}  // namespace wintest

namespace wintest {
namespace {

// The caret comes from the edit in UTF-16 units while the control's text is UTF-8, so a missing
// conversion would place it on the wrong line. The caret is put at the very end and then at the
// start, and the view must follow both times.
TEST_F(TextInputTest, WhileEditingTheTopLineFollowsTheCaretThroughMultiByteText) {
  ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 400));
  mwTextInput* input = MakeInput(parent, fwRect(20, 30, 120, 80), MW_TIS_MULTI_LINE);
  // Words of two- and three-byte characters (the font has their glyphs),
  // a three-byte one at the very end.
  input->Table()->SetText(
      "caf\xC3\xA9 \xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC na\xC3\xAFve caf\xC3\xA9 "
      "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC na\xC3\xAFve caf\xC3\xA9 \xE2\x82\xAC");
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  const int32_t lines = input->LineCount();
  ASSERT_GT(lines, 3) << "the words wrap";
  HWND edit = input->NativeEdit()->window;
  // Counts UTF-16 units, the same measure EM_SETSEL uses, so the caret ends up after the last
  // character. A byte length would be larger here because of the multi-byte words.
  const int length = GetWindowTextLengthW(edit);
  SendMessageW(edit, EM_SETSEL, WPARAM(length), LPARAM(length));
  EXPECT_EQ(input->UpdateScrollState(), 1);
  const int32_t visible = input->VisibleLines();
  ASSERT_GT(visible, 0);
  // The caret line counts from 1, and so does the top line it moves.
  EXPECT_EQ(input->TopLine(), lines - visible + 1) << "the caret's line is the last visible one";
  int32_t contentWidth = 0, contentHeight = 0;
  input->GetContentSize(&contentWidth, &contentHeight);
  // Derived from the content height, so the check needs no knowledge of the font. With 7 lines and
  // 3 visible, the top line is 5 and the scroll offset 4 line heights, since the offset counts
  // from 0 and the top line from 1.
  const int32_t lineHeight = contentHeight / lines;
  EXPECT_EQ(input->Scroll().y, (lines - visible) * lineHeight) << "the last lines are shown";
  SendMessageW(edit, EM_SETSEL, 0, 0);
  input->UpdateScrollState();
  EXPECT_EQ(input->TopLine(), 1);
  EXPECT_EQ(input->Scroll().y, 0);
}

}  // namespace
}  // namespace wintest
