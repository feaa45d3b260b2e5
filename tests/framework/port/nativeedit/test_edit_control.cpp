// The platform's "EDIT" window on the headless host with real fonts: the
// caret drawn where typing goes, the pointer placing it, and multi-line
// editing with CR LF breaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/testhost/testhost.h"

using corvane::testhost::HeadlessHost;

namespace {

class EditControl : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(corvane::testhost::InstallFreeTypeRenderer()); }
  static void TearDownTestSuite() { corvane::testhost::RemoveTextRenderer(); }

  HWND Make(DWORD style, int width, int height) {
    host = std::make_unique<HeadlessHost>(480, 800);
    host->Pump();
    HWND e = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | style, 10, 10, width, height, host->window(),
                             nullptr, nullptr, nullptr);
    font = CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"DejaVuSans");
    SendMessageW(e, WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
    host->Pump();
    return e;
  }
  void TearDown() override {
    host.reset();
    if (font) DeleteObject(font);
  }
  std::u16string Text(HWND e) {
    char16_t buf[256] = {};
    GetWindowTextW(e, buf, 256);
    return buf;
  }
  DWORD Caret(HWND e) {
    DWORD a = 0, b = 0;
    SendMessageW(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return b;
  }
  void Chars(HWND e, const std::u16string& s) {
    for (char16_t c : s) SendMessageW(e, WM_CHAR, c, 0);
    host->Pump();
  }
  void Key(HWND e, WPARAM vk) {
    SendMessageW(e, WM_KEYDOWN, vk, 0);
    host->Pump();
  }
  // Columns of the edit's area (window coordinates) holding any dark pixel.
  std::vector<int> InkColumns(int x0, int y0, int x1, int y1) {
    std::vector<int> cols;
    for (int x = x0; x < x1; ++x)
      for (int y = y0; y < y1; ++y)
        if ((host->Pixel(x, y) & 0xFF) < 0x80) {
          cols.push_back(x);
          break;
        }
    return cols;
  }

  std::unique_ptr<HeadlessHost> host;
  HFONT font = nullptr;
};

TEST_F(EditControl, CaretFollowsTypingAndThePointerPlacesIt) {
  HWND e = Make(ES_AUTOHSCROLL, 200, 30);
  // Without the focus there is no caret: an empty control shows no ink.
  EXPECT_TRUE(InkColumns(10, 10, 210, 40).empty());
  SetFocus(e);
  host->Pump();
  std::vector<int> bar = InkColumns(10, 10, 210, 40);
  ASSERT_EQ(bar.size(), 1u);  // the caret alone
  Chars(e, u"mmmm");
  std::vector<int> ink = InkColumns(10, 10, 210, 40);
  ASSERT_FALSE(ink.empty());
  int right = ink.back();
  EXPECT_GT(right, bar[0] + 20);  // text and the caret after it
  // A press near the start puts the caret before the first character; typing
  // goes there.
  SendMessageW(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 15));
  EXPECT_EQ(Caret(e), 0u);
  Chars(e, u"x");
  EXPECT_EQ(Text(e), u"xmmmm");
  // A press past the text puts it at the end.
  SendMessageW(e, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(190, 15));
  EXPECT_EQ(Caret(e), 5u);
}

TEST_F(EditControl, MultiLineBreaksAndMoves) {
  HWND e = Make(ES_MULTILINE | ES_WANTRETURN, 200, 120);
  SetFocus(e);
  Chars(e, u"abc\rde\rfghij");
  EXPECT_EQ(Text(e), u"abc\r\nde\r\nfghij");
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 3);
  // Three lines of ink, one under another.
  int rowsWithInk = 0;
  bool inRow = false;
  for (int y = 10; y < 130; ++y) {
    bool any = false;
    for (int x = 12; x < 150 && !any; ++x) any = (host->Pixel(x, y) & 0xFF) < 0x80;
    if (any && !inRow) ++rowsWithInk;
    inRow = any;
  }
  EXPECT_EQ(rowsWithInk, 3);

  // Up keeps the column, clamped to the shorter line; Home and End stay on
  // their line.
  EXPECT_EQ(Caret(e), 14u);  // end of "fghij"
  Key(e, VK_UP);
  EXPECT_EQ(Caret(e), 7u);  // end of "de"
  Key(e, VK_UP);
  EXPECT_EQ(Caret(e), 2u);  // column 2 of "abc"
  Key(e, VK_END);
  EXPECT_EQ(Caret(e), 3u);
  Key(e, VK_DOWN);
  EXPECT_EQ(Caret(e), 7u);
  Key(e, VK_HOME);
  EXPECT_EQ(Caret(e), 5u);
  // Backspace at a line start removes the whole break.
  Chars(e, u"\b");
  EXPECT_EQ(Text(e), u"abcde\r\nfghij");
  EXPECT_EQ(Caret(e), 3u);
  // Delete before a break removes it whole too.
  Key(e, VK_END);
  Key(e, VK_DELETE);
  EXPECT_EQ(Text(e), u"abcdefghij");

  // A single-line control types nothing for Enter.
  HWND single = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 200, 100, 24, host->window(), nullptr,
                                nullptr, nullptr);
  SendMessageW(single, WM_CHAR, u'a', 0);
  SendMessageW(single, WM_CHAR, u'\r', 0);
  EXPECT_EQ(Text(single), u"a");
  EXPECT_EQ(SendMessageW(single, EM_GETLINECOUNT, 0, 0), 1);
}

}  // namespace
