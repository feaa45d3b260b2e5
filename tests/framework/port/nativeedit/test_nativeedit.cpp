// The native text edit driven through the headless host: synthetic key and
// character messages, the input-format filter, Enter and the forwarded keys,
// styles, limits, text in UTF-8, the font and the pixels it draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwHostMessage.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/port/fwNativeEdit.h"
#include "framework/port/fwPortHooks.h"
#include "tests/common/testhost/testhost.h"

using corvane::testhost::HeadlessHost;

namespace {

// Drives one native edit inside a headless host and checks its record, its window and the messages
// it sends out. Synthetic input enters through the host, passes the port's window procedure, and
// either changes the text or is posted onward; the installed post function collects those posts
// here. The list is shared by the tests, so it is emptied after setup and before each new
// expectation. Many checks compare the record's fields with what the window itself reports,
// because the two must agree. The last test stands apart and calls the port hooks without any
// edit.
std::vector<fwHostMessage> g_posted;

// Stores a copy, so the list does not depend on how long the caller's message lives.
fwResult Record(fwHostMessage* m) {
  g_posted.push_back(*m);
  return FW_PORT_OK;
}

class NativeEdit : public ::testing::Test {
 protected:
  // The renderer is installed once for the suite, before any host exists, so that text has real
  // glyphs to draw.
  static void SetUpTestSuite() { ASSERT_TRUE(corvane::testhost::InstallFreeTypeRenderer()); }
  static void TearDownTestSuite() { corvane::testhost::RemoveTextRenderer(); }

  // The post function is in place before the edit is created, and the list is cleared again at the
  // end, so whatever creation and focusing post does not show up in a test's expectations.
  void SetUp() override {
    host = std::make_unique<HeadlessHost>(480, 800);
    host->Pump();
    fw_EditSetPostFunction(Record);
    g_posted.clear();
    // Left, top, right, bottom: 200 pixels wide and 30 high. EditPixels reads exactly this area,
    // so the two must change together.
    fwRect r{10, 20, 210, 50};
    ASSERT_EQ(fw_EditCreate(&r, 0, 0, host->window(), &edit, 0, 0), FW_PORT_OK);
    ASSERT_TRUE(edit);
    ASSERT_EQ(fw_EditSetFocus(edit), FW_PORT_OK);
    host->Pump();
    g_posted.clear();
  }

  // The edit goes before the host because its window is a child of the host's window. A test that
  // destroys the edit itself must set the pointer to null, or it would be destroyed twice here.
  void TearDown() override {
    if (edit) fw_EditDestroy(0, edit);
    fw_EditSetPostFunction(nullptr);
    host.reset();
  }

  // Asks the window and not the record's copy, so tests can compare the two. At most 1023 units
  // come back, the last place being the terminating zero.
  std::u16string Text() {
    char16_t buf[1024] = {};
    GetWindowTextW(edit->window, buf, 1024);
    return buf;
  }

  // The posted messages as {window, message, wParam, lParam} tuples.
  struct Posted {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    // Compares all four fields, which lets whole vectors be compared and so checks the number and
    // order of posts too.
    bool operator==(const Posted&) const = default;
  };
  std::vector<Posted> PostedMessages() {
    std::vector<Posted> out;
    for (auto& m : g_posted) out.push_back({m.window, m.message, m.wParam, m.lParam});
    return out;
  }

  // Paints first so that pending changes are on the surface, then returns the 6000 pixels of the
  // fixture's rectangle row by row. Two results can be compared element by element.
  std::vector<uint32_t> EditPixels() {
    host->Paint();
    std::vector<uint32_t> px;
    for (int y = 20; y < 50; ++y)
      for (int x = 10; x < 210; ++x) px.push_back(host->Pixel(x, y));
    return px;
  }

  std::unique_ptr<HeadlessHost> host;
  fwNativeEdit* edit = nullptr;
};

TEST_F(NativeEdit, CreationSubclassesAChildEditWindow) {
  HWND w = edit->window;
  ASSERT_TRUE(IsWindow(w));
  char16_t cls[16] = {};
  GetClassNameW(w, cls, 16);
  EXPECT_EQ(std::u16string(cls), u"EDIT");
  // Masked, so the window may carry further style bits as long as all the required ones are there.
  EXPECT_EQ(uint32_t(GetWindowLongPtrW(w, GWL_STYLE)) & FW_EDIT_WINDOW_STYLE, FW_EDIT_WINDOW_STYLE);
  EXPECT_EQ(GetParent(w), host->window());
  RECT rc{};
  GetWindowRect(w, &rc);
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right, 210);
  EXPECT_EQ(rc.bottom, 50);
  // The window's user data leads back to the record.
  EXPECT_EQ(GetWindowLongPtrW(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(edit));
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(fw_EditCurrent(), edit);
  EXPECT_EQ(fw_EditCurrentWindow(), w);
  EXPECT_EQ(fw_EditParentWindow(), host->window());
  EXPECT_TRUE(fw_EditIsActive());
  // The host-message translation sees the same flag: no timer event while the
  // edit exists, one again after it is gone.
  auto tick = [&] {
    // Feeds a timer message through the translation and returns the resulting event id. The event
    // starts zeroed, so a message that is not translated cannot show a stale id.
    fwHostMessage m{host->window(), WM_TIMER, 0, 0};
    fwEvent e{};
    fw_MessageToEvent(0, &m, &e);
    return e.id;
  };
  EXPECT_EQ(fw_IsEditActive(), 1u);
  EXPECT_NE(tick(), uint32_t(EV_TIMER));
  EXPECT_EQ(edit->lengthLimit, 255u);
  EXPECT_EQ(edit->starPosition, -1);
  EXPECT_EQ(edit->focused, 1u);
  EXPECT_EQ(GetFocus(), w);

  // Typing goes through the port's procedure into the edit.
  host->Type(u"hello");
  EXPECT_EQ(Text(), u"hello");
  // Ordinary characters stay in the edit; nothing is forwarded to the host window.
  EXPECT_TRUE(g_posted.empty());

  fw_EditDestroy(0, edit);
  // Keeps TearDown from destroying it again, and makes the comparison with the current edit below
  // a comparison with null.
  edit = nullptr;
  EXPECT_FALSE(IsWindow(w));
  EXPECT_FALSE(fw_EditIsActive());
  EXPECT_EQ(tick(), uint32_t(EV_TIMER));
  EXPECT_EQ(fw_EditCurrent(), edit);
  EXPECT_EQ(fw_EditCurrentWindow(), nullptr);
}

TEST_F(NativeEdit, CreationWithoutAWindowFails) {
  fwRect r{0, 0, 10, 10};
  // A non-null start value proves that the failing call itself writes null to the output.
  fwNativeEdit* other = reinterpret_cast<fwNativeEdit*>(uintptr_t(1));
  EXPECT_EQ(fw_EditCreate(&r, 0, 0, nullptr, &other, 0, 0), FW_PORT_FAIL);  // a child needs a parent
  // Nothing is handed out or kept: the record went again (the sanitizer
  // build sees a leak otherwise).
  EXPECT_EQ(other, nullptr);
  // A failed creation leaves the earlier edit as the current one.
  EXPECT_EQ(fw_EditCurrent(), edit);
  // The edit of the fixture still works.
  EXPECT_EQ(fw_EditSetText(edit, "ok"), FW_PORT_OK);
}

TEST_F(NativeEdit, NumericAndAlphabeticFormatsSwallowHangul) {
  ASSERT_EQ(fw_EditSetFormatMask(edit, "NNN"), FW_PORT_OK);
  fw_EditSetSelection(edit, 0);
  // These characters mark the ends of the filtered ranges: U+3131 to U+318E for jamo, and U+AC00
  // to U+D79F for syllables. The neighbours U+3130 and U+D7A0 pass further down.
  host->Type(u"\uAC00\u3131\u318E\uD79F");  // syllables and jamo
  EXPECT_EQ(Text(), u"");
  host->Type(u"a");
  // The filter concerns Hangul only: a Latin letter is accepted even at an N position.
  EXPECT_EQ(Text(), u"a");
  // Just outside the ranges.
  SetWindowTextW(edit->window, u"");
  fw_EditSetSelection(edit, 0);
  host->Type(u"\u3130\uD7A0\uD7A3");
  EXPECT_EQ(Text(), u"\u3130\uD7A0\uD7A3");

  // The format character at the caret decides.
  struct Case {
    const char* format;
    // Index into the mask. With "XN", position 0 is X and lets Hangul in, while position 1 is N
    // and swallows it. In "NNN", position 3 lies past the end, so nothing is filtered.
    uint32_t caret;
    bool swallowed;
  } cases[] = {
      {"A", 0, true}, {"a", 0, true}, {"N", 0, true}, {"X", 0, false}, {"n", 0, false},
      {"NNN", 3, false}, {"XN", 1, true}, {"XN", 0, false},
  };
  for (const Case& c : cases) {
    fw_EditSetFormatMask(edit, c.format);
    SetWindowTextW(edit->window, u"");
    // Setting a mask also lowers the length limit, to 1 for "A". Raising it again makes sure that
    // only the filter can keep the text empty.
    fw_EditSetMaxLength(edit, 100);
    // The window is empty here, so carets 1 and 3 lie beyond its text; the outcome still has to
    // follow the requested position.
    fw_EditSetSelection(edit, c.caret);
    // U+D55C is a Hangul syllable. It is sent both as a character and as a composition message,
    // and a swallowing format has to stop both.
    SendMessageW(edit->window, WM_CHAR, 0xD55C, 1);
    SendMessageW(edit->window, WM_IME_COMPOSITION, 0xD55C, 1);
    EXPECT_EQ(Text().empty(), c.swallowed) << c.format << " caret " << c.caret;
  }
}

TEST_F(NativeEdit, EnterAndForwardedKeys) {
  // The carriage return is not inserted; it becomes a command to the host window with the edit's
  // record in lParam.
  host->Type(u"ab\r");
  EXPECT_EQ(Text(), u"ab");
  LPARAM self = reinterpret_cast<LPARAM>(edit);
  std::vector<Posted> expect{{host->window(), WM_COMMAND, FW_EDIT_ENTER_CHAR, self}};
  EXPECT_EQ(PostedMessages(), expect);

  g_posted.clear();
  // The key press reports its own code, distinct from the one for the character, so the receiver
  // can tell the two apart.
  host->Key(VK_RETURN);
  expect = {{host->window(), WM_COMMAND, FW_EDIT_ENTER_KEY, self}};
  EXPECT_EQ(PostedMessages(), expect);

  for (WPARAM key : {WPARAM(VK_ESCAPE), WPARAM(VK_F1), WPARAM(VK_F2)}) {
    g_posted.clear();
    host->Key(key);
    // The key is passed on as a plain key-down message addressed to the host window, not to the
    // edit.
    expect = {{host->window(), WM_KEYDOWN, key, 1}};
    EXPECT_EQ(PostedMessages(), expect) << key;
  }
  EXPECT_EQ(Text(), u"ab");

  // Other keys reach the engine only while an input format is set.
  g_posted.clear();
  host->Key(VK_LEFT);
  EXPECT_TRUE(g_posted.empty());
  fw_EditSetFormatMask(edit, "*x");
  host->Key(VK_LEFT);
  // Here the post is addressed to the edit's own window, unlike Escape and the function keys.
  expect = {{edit->window, WM_KEYDOWN, WPARAM(VK_LEFT), 1}};
  EXPECT_EQ(PostedMessages(), expect);
  host->Type(u"Z");
  EXPECT_EQ(Text(), u"Zab");  // both presses of the key also moved the caret
}

TEST_F(NativeEdit, FormatMaskExpansion) {
  struct Case {
    const char* format;
    // The expected expansion: a number repeats the character after it, so "2A3n" becomes "AAnnn",
    // and a backslash takes the next character literally. A number with nothing after it stands
    // for itself, as in "5".
    const char* mask;
    char star;
    int32_t starPosition;
    // The expanded length without a star, such as 5 for "2A3n". An unescaped star leaves the limit
    // at the 255 set before each case.
    uint32_t limit;
  } cases[] = {
      {"4N", "NNNN", 0, -1, 4},
      {"*N", "*N", 'N', 0, 255},
      {"\\*A", "*A", 'A', -1, 2},
      {"2A3n", "AAnnn", 0, -1, 5},
      {"12X", "XXXXXXXXXXXX", 0, -1, 12},
      {"A*N", "A*N", 'N', 2, 255},
      {"NX\\9", "NX9", 0, -1, 3},
      {"5", "5", 0, -1, 1},
  };
  for (const Case& c : cases) {
    // Undoes the limit left by the previous case, which would otherwise cap this one.
    fw_EditSetMaxLength(edit, 255);
    ASSERT_EQ(fw_EditSetFormatMask(edit, c.format), FW_PORT_OK);
    EXPECT_STREQ(edit->formatMask, c.mask) << c.format;
    EXPECT_EQ(edit->starFormat, c.star) << c.format;
    EXPECT_EQ(edit->starPosition, c.starPosition) << c.format;
    EXPECT_EQ(edit->lengthLimit, c.limit) << c.format;
    // The window must enforce the same limit that the record holds.
    EXPECT_EQ(SendMessageW(edit->window, EM_GETLIMITTEXT, 0, 0), LRESULT(c.limit)) << c.format;
  }
  // An empty format changes nothing.
  fw_EditSetFormatMask(edit, "3A");
  fw_EditSetFormatMask(edit, "");
  EXPECT_STREQ(edit->formatMask, "AAA");

  // Longer formats are bounded in the mask; the limit still counts them all.
  fw_EditSetMaxLength(edit, 500);
  // Expands to 99 + 99 = 198 positions. The limit was raised to 500 first because a format only
  // lowers it; from 255 the next format, with 100000 positions, stays at 255.
  fw_EditSetFormatMask(edit, "99N99N");
  EXPECT_EQ(std::strlen(edit->formatMask), size_t(FW_EDIT_MASK_SIZE - 1));
  EXPECT_EQ(edit->lengthLimit, 198u);
  std::string huge(100000, 'X');
  fw_EditSetMaxLength(edit, 255);
  fw_EditSetFormatMask(edit, huge.c_str());
  EXPECT_EQ(std::strlen(edit->formatMask), size_t(FW_EDIT_MASK_SIZE - 1));
  EXPECT_EQ(edit->lengthLimit, 255u);

  // The limit holds for typing.
  fw_EditSetFormatMask(edit, "4N");
  host->Type(u"123456");
  EXPECT_EQ(Text(), u"1234");
}

TEST_F(NativeEdit, StylesAndPasswordCharacters) {
  struct Case {
    uint32_t bits;
    // Expected style word, as a sum of flags: 1 single line, 2 multi-line, 4 password, 8
    // read-only, 32 centred, 64 right-aligned. Asking for both line modes reports single line.
    uint32_t reported;
  } cases[] = {
      {0, 1}, {FW_EDIT_MULTI_LINE, 2}, {FW_EDIT_MULTI_LINE | FW_EDIT_SINGLE_LINE, 1},
      {FW_EDIT_CENTER, 1 | 32}, {FW_EDIT_RIGHT, 1 | 64}, {FW_EDIT_READ_ONLY, 1 | 8},
  };
  for (const Case& c : cases) {
    // Placed below the fixture's edit, which ends at y = 50, so the two do not overlap.
    fwRect r{10, 60, 210, 90};
    fwNativeEdit* e = nullptr;
    ASSERT_EQ(fw_EditCreate(&r, 0, 0, host->window(), &e, 0, 0), FW_PORT_OK);
    EXPECT_EQ(fw_EditSetPassword(e, c.bits), FW_PORT_OK);
    uint32_t bits = 0x100;  // ORed into, never cleared
    EXPECT_EQ(fw_EditGetStyle(e, &bits), FW_PORT_OK);
    EXPECT_EQ(bits, 0x100 | c.reported) << c.bits;
    fw_EditDestroy(0, e);
  }
  // The last edit made went again: none is the current one.
  EXPECT_EQ(fw_EditCurrent(), nullptr);

  fw_EditSetText(edit, "abc");
  std::vector<uint32_t> plainStars, hidden;
  fw_EditSetText(edit, "***");
  SendMessageW(edit->window, EM_SETSEL, 3, 3);  // the caret where typing leaves it
  // Reference picture: three real stars in a plain edit, to be matched by three hidden characters.
  plainStars = EditPixels();
  ASSERT_EQ(fw_EditSetPassword(edit, FW_EDIT_PASSWORD), FW_PORT_OK);
  EXPECT_EQ(SendMessageW(edit->window, EM_GETPASSWORDCHAR, 0, 0), u'*');
  uint32_t bits = 0;
  fw_EditGetStyle(edit, &bits);
  EXPECT_EQ(bits, 1u | 4u);
  fw_EditSetText(edit, "");
  host->Type(u"xyz");
  EXPECT_EQ(Text(), u"xyz");  // the text is kept, the window shows stars
  hidden = EditPixels();
  // Every pixel must match, caret included, which is why the caret was put after the third star
  // above.
  EXPECT_EQ(hidden, plainStars);

  // Read-only refuses typing.
  fw_EditSetPassword(edit, FW_EDIT_READ_ONLY);
  host->Type(u"q");
  EXPECT_EQ(Text(), u"xyz");
}

TEST_F(NativeEdit, TextIsUtf8AndBounded) {
  const char* korean = "\xED\x95\x9C\xEA\xB8\x80 text \xF0\x9F\x98\x80";  // Hangul, ASCII, an emoji
  ASSERT_EQ(fw_EditSetText(edit, korean), FW_PORT_OK);
  EXPECT_EQ(Text(), u"\uD55C\uAE00 text \U0001F600");
  EXPECT_EQ(std::u16string(edit->textCopy), Text());
  uint32_t length = 0;
  EXPECT_EQ(fw_EditGetTextLength(edit, &length), FW_PORT_OK);
  // Two syllables, the six units of " text " with its spaces, and two for the emoji.
  EXPECT_EQ(length, 10u);  // UTF-16 units: the emoji takes two
  char* back = nullptr;
  ASSERT_EQ(fw_EditGetText(edit, &back), FW_PORT_OK);
  EXPECT_STREQ(back, korean);
  // The returned text is the caller's to release, with the framework's own function.
  fw_Free(back);

  // A long text reaches the window whole; the copy is cut, never in the
  // middle of a surrogate pair.
  std::string longText(FW_EDIT_TEXT_COPY_UNITS - 2, 'x');
  longText += "\xF0\x9F\x98\x80\xF0\x9F\x98\x80tail";
  ASSERT_EQ(fw_EditSetText(edit, longText.c_str()), FW_PORT_OK);
  fw_EditGetTextLength(edit, &length);
  // After the x characters come two emojis of two units each and the four letters of "tail".
  EXPECT_EQ(length, uint32_t(FW_EDIT_TEXT_COPY_UNITS - 2 + 4 + 4));
  std::u16string copy(edit->textCopy);
  // The copy has room for one unit less than its size, plus the zero. One unit is free after the x
  // characters, but the emoji needs two, so it is left out whole.
  EXPECT_EQ(copy.size(), size_t(FW_EDIT_TEXT_COPY_UNITS - 2));
  EXPECT_EQ(copy, std::u16string(FW_EDIT_TEXT_COPY_UNITS - 2, u'x'));

  // Null is taken as the empty text, and the copy is emptied too.
  ASSERT_EQ(fw_EditSetText(edit, nullptr), FW_PORT_OK);
  EXPECT_EQ(Text(), u"");
  EXPECT_EQ(edit->textCopy[0], 0);
  fw_EditSetText(edit, "abc");
  EXPECT_EQ(fw_EditClear(edit), FW_PORT_OK);
  EXPECT_EQ(Text(), u"");
}

TEST_F(NativeEdit, SelectionLimitFocusSizeAndFont) {
  fw_EditSetText(edit, "abcdef");
  EXPECT_EQ(fw_EditSetSelection(edit, 4), FW_PORT_OK);
  EXPECT_EQ(edit->caretPosition, 4u);
  uint32_t start = 99;
  EXPECT_EQ(fw_EditGetSelection(edit, &start), FW_PORT_OK);
  EXPECT_EQ(start, 4u);  // an empty selection: the caret at the position
  // Typing goes in at the caret and replaces nothing.
  host->Type(u"X");
  EXPECT_EQ(Text(), u"abcdXef");
  EXPECT_EQ(fw_EditGetSelection(edit, &start), FW_PORT_OK);
  EXPECT_EQ(start, 5u);
  fw_EditSetText(edit, "abcdef");

  EXPECT_EQ(fw_EditSetMaxLength(edit, 7), FW_PORT_OK);
  uint32_t limit = 0;
  EXPECT_EQ(fw_EditGetMaxLength(edit, &limit), FW_PORT_OK);
  EXPECT_EQ(limit, 7u);
  EXPECT_EQ(edit->lengthLimit, 7u);
  // Six characters with a limit of 7: the caret goes to the end, and of the four typed characters
  // only "g" fits.
  SendMessageW(edit->window, EM_SETSEL, 6, 6);
  host->Type(u"ghij");
  EXPECT_EQ(Text(), u"abcdefg");

  fwSize size(10, 2);
  EXPECT_EQ(fw_EditCalcSize(0, 0, 8, 16, &size), FW_PORT_OK);
  // The size goes in as columns and rows and comes back in pixels: 10 x 8 + 5 = 85 and 2 x 16 + 5
  // = 37.
  EXPECT_EQ(size, fwSize(85, 37));

  // Sets a higher bit beside the focus flag to show that losing the focus clears only the flag.
  edit->focused = 0x101;
  EXPECT_EQ(fw_EditKillFocus(edit), FW_PORT_OK);
  EXPECT_EQ(edit->focused, 0x100u);
  EXPECT_EQ(GetFocus(), host->window());
  fw_EditSetFocus(edit);
  EXPECT_EQ(GetFocus(), edit->window);

  ASSERT_EQ(fw_EditSetFont(edit, 18), FW_PORT_OK);
  ASSERT_TRUE(edit->font);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit->window, WM_GETFONT, 0, 0)), edit->font);
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(edit->font, sizeof lf, &lf), int(sizeof lf));
  EXPECT_EQ(lf.lfHeight, 18);
  EXPECT_EQ(lf.lfWeight, 400);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(std::u16string(lf.lfFaceName), std::u16string(fw_EditFontFace()));
  EXPECT_NE(std::u16string(fw_EditFontFace()), std::u16string(FW_EDIT_DEVICE_FACE));  // DejaVu is installed
  HFONT first = edit->font;
  fw_EditSetFont(edit, 12);
  EXPECT_NE(edit->font, first);
  // GetObjectType returns 0 for a handle that no longer names a GDI object.
  EXPECT_EQ(GetObjectType(first), 0u);  // the replaced font is released

  fwEditColors colors{0x0000FF, 0xFFFFFF};
  EXPECT_EQ(fw_EditSetColors(edit, &colors), FW_PORT_OK);
  EXPECT_EQ(fw_EditShow(edit), FW_PORT_OK);
}

TEST_F(NativeEdit, PixelsFollowTheText) {
  fw_EditSetFont(edit, 20);
  fw_EditSetText(edit, "");
  // The empty edit is the background against which inked pixels are counted.
  std::vector<uint32_t> empty = EditPixels();
  fw_EditSetText(edit, "Hello");
  std::vector<uint32_t> hello = EditPixels();
  fw_EditSetText(edit, "World");
  std::vector<uint32_t> world = EditPixels();
  EXPECT_NE(hello, empty);
  EXPECT_NE(world, hello);
  // Text draws in more than a handful of pixels that differ from the background.
  size_t inked = 0;
  for (size_t i = 0; i < hello.size(); ++i)
    if (hello[i] != empty[i]) ++inked;
  EXPECT_GT(inked, 50u);
  corvane::testhost::HeadlessHost* h = host.get();
  EXPECT_TRUE(h->SavePng(::testing::TempDir() + "/nativeedit.png"));
}

TEST_F(NativeEdit, InputPanelStateAndDestroy) {
  ASSERT_TRUE(SipShowIM(SIPF_ON));
  SendMessageW(edit->window, WM_IME_SETCONTEXT, 1, 0);
  SIPINFO info{};
  // The structure's size must be filled in before the query.
  info.cbSize = sizeof info;
  ASSERT_TRUE(SipGetInfo(&info));
  EXPECT_TRUE(info.fdwFlags & SIPF_ON);  // read and written back unchanged
  fw_EditDestroy(0, edit);
  // Already destroyed above, so TearDown must not do it again.
  edit = nullptr;
  ASSERT_TRUE(SipGetInfo(&info));
  EXPECT_FALSE(info.fdwFlags & SIPF_ON);  // destroying hides the panel
}

// These hooks have fixed answers on this platform, so zeros serve as arguments and no edit is
// needed.
TEST(PortHooks, AnswersOnThisPlatform) {
  EXPECT_EQ(fw_EditSetInputMode(0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditGetInputMode(0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditHookSetPair(0, 0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditSetKeyTable(0, 0, 0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditGetKeyTable(0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditHookBeforeQuery(0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditHookOnLeaveKey(0, 2049, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditResetKeyState(0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditHookQueryKeyMode(0), FW_PORT_FAIL);
  EXPECT_EQ(fw_EditHookOnReset(0, 0), FW_PORT_FAIL);
  // The answer depends on the first argument: non-zero succeeds, zero fails. The hook after a key
  // behaves the same way.
  EXPECT_EQ(fw_EditHookAfterNotify(1, 0, 0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditHookAfterNotify(0, 0, 0, 0), FW_PORT_FAIL);
  EXPECT_EQ(fw_EditHookAfterKey(1, 0, 0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditHookAfterKey(0, 0, 0, 0), FW_PORT_FAIL);
  EXPECT_EQ(fw_EditApplyMode(0, 0, 0), FW_PORT_FAIL);
  EXPECT_EQ(fw_EditHandleKey(0, 0, 0), FW_PORT_OK);
  EXPECT_EQ(fw_EditKeyDone(0, 0, 0, 0), FW_PORT_OK);
  fw_TestSendLine("*NQR*OK");
  fw_TestOpenTransport(1);
  // Opening the transport still leaves the link reported as down.
  EXPECT_EQ(fw_TestIsConnected(), 0);
  EXPECT_EQ(fw_TestGetLinkState(), 0);
  uintptr_t player = 0;
  EXPECT_EQ(fw_SoundCreate(&player, 0), FW_PORT_FAIL);
  EXPECT_EQ(player, 0u);
  uint32_t q = 0;
  EXPECT_EQ(fw_SoundQuery(1, &q), FW_PORT_FAIL);
  EXPECT_EQ(fw_SoundPlay(1, 1), FW_PORT_FAIL);
  EXPECT_EQ(fw_SoundSignal(1, 1), FW_PORT_FAIL);
}

}  // namespace
