// The text view on real toolkit windows of the popup tests' started engine
// with DejaVu Sans: line starts by bytes (any character, after blanks, line
// feeds), whole UTF-8 characters including four-byte ones and a sequence cut
// short at the text's end, growth of the window or the content, painting of
// the lines read back from the screen, and the marquee on the driven clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/toolkit/popups/popup_fixture.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTextView.h"

namespace poptest {
namespace {

constexpr uint32_t kBackground = 0xffffff;

class TextViewTest : public FontTest {
 protected:
  void SetUp() override {
    FontTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    root_ = Gw(fwRect(0, 0, 480, 800));
  }
  uiTextView* View(fwRect r, uint32_t style) {
    auto* view = Own(new uiTextView());
    view->style = style;
    EXPECT_EQ(view->Create(root_, &r, 0), 1);
    view->Show(1, 0, 1);
    // The size event gives the wrap width and the height limit.
    view->SetWrapLimits(uint32_t(r.Width()), uint32_t(r.Height()));
    return view;
  }
  // The width of each character as the view measures it.
  static int32_t Width(uiTextView* view, const char* text) {
    int32_t total = 0;
    for (const char* p = text; *p;) {
      int32_t w = 0;
      const uint32_t n = view->MeasureChars(p, 1, &w);
      if (n == 0) break;
      total += w;
      p += n;
    }
    return total;
  }
  static std::vector<uint32_t> Starts(uiTextView* view) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < view->LineCount(); ++i) out.push_back(view->LineStart(i));
    return out;
  }
  int Ink(const fwRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += !Near(Px(x, y), kBackground, 24);
    return n;
  }
  // Which pixels of a rectangle carry ink, row by row.
  std::string Pixels(const fwRect& r) {
    std::string out;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) out += Near(Px(x, y), kBackground, 24) ? '.' : '#';
      out += '\n';
    }
    return out;
  }
  // The first and last columns with ink, relative to the rectangle's left.
  std::pair<int, int> InkColumns(const fwRect& r) {
    int first = -1, last = -1;
    for (int x = r.left; x < r.right; ++x)
      for (int y = r.top; y < r.bottom; ++y)
        if (!Near(Px(x, y), kBackground, 24)) {
          if (first < 0) first = x - r.left;
          last = x - r.left;
          break;
        }
    return {first, last};
  }
  int32_t FontHeight(uiTextView* view) { return view->Font() ? view->Font()->GetHeight() : 0; }

  uiWindow* root_ = nullptr;
};

TEST_F(TextViewTest, SizeEventGivesTheWrapLimits) {
  auto* view = Own(new uiTextView());
  const fwRect r(10, 10, 210, 60);
  ASSERT_EQ(view->Create(root_, &r, 0), 1);
  EXPECT_EQ(view->GetKind(), UIKIND_CONTROL);
  EXPECT_EQ(view->SetWrapLimits(123, 45), 0x40360100u);
  EXPECT_EQ(view->WrapWidth(), 123u);
  EXPECT_EQ(view->HeightLimit(), 45u);
  // Moving the window delivers its size event.
  const fwRect moved(10, 10, 150, 90);
  view->SetRect(&moved, 0);
  Pump();
  EXPECT_EQ(view->WrapWidth(), 140u);
  EXPECT_EQ(view->HeightLimit(), 80u);
  EXPECT_EQ(view->OnSize(200, 50), 0x40360100u);
  EXPECT_EQ(view->WrapWidth(), 200u);
  EXPECT_EQ(view->HeightLimit(), 50u);
}

TEST_F(TextViewTest, EmptyTextHasOneLineAndDrawsNothing) {
  uiTextView* view = View(fwRect(20, 20, 220, 120), UITV_WRAP);
  view->SetText("");
  EXPECT_EQ(view->LineCount(), 1u);
  EXPECT_EQ(Starts(view), (std::vector<uint32_t>{0}));
  view->SetText(nullptr);
  EXPECT_EQ(view->LineCount(), 1u);
  EXPECT_STREQ(view->Text(), "");
  PaintAll();
  EXPECT_EQ(Ink(fwRect(20, 20, 220, 120)), 0);
}

TEST_F(TextViewTest, LineFeedEndsItsLineAndIsNotDrawn) {
  uiTextView* view = View(fwRect(20, 20, 220, 120), UITV_WRAP);
  view->SetText("a\nb");
  EXPECT_EQ(view->LineCount(), 2u);
  EXPECT_EQ(Starts(view), (std::vector<uint32_t>{0, 2}));
  // The same first line without the line feed draws the same pixels.
  uiTextView* plain = View(fwRect(240, 20, 440, 120), UITV_WRAP);
  plain->SetText("a");
  PaintAll();
  const int32_t h = FontHeight(view);
  ASSERT_GT(h, 0);
  EXPECT_GT(Ink(fwRect(20, 20, 220, 20 + h)), 0);
  EXPECT_EQ(Pixels(fwRect(20, 20, 220, 20 + h)), Pixels(fwRect(240, 20, 440, 20 + h)));
  EXPECT_GT(Ink(fwRect(20, 20 + h, 220, 20 + 2 * h)), 0) << "the second line holds the b";
}

TEST_F(TextViewTest, BreaksAfterTheBlankThatFollowsTheSecondWord) {
  uiTextView* probe = View(fwRect(0, 700, 480, 800), 0);
  const int32_t twoWords = Width(probe, "one two ");
  const int32_t all = Width(probe, "one two three");
  ASSERT_LT(twoWords + 2, all);
  const int32_t width = twoWords + 2;
  uiTextView* view = View(fwRect(20, 20, 20 + width, 200), UITV_WRAP | UITV_BREAK_AT_BLANKS);
  view->SetTextAlignment(UIALIGN_RIGHT, UIALIGN_TOP);
  view->SetText("one two three");
  EXPECT_EQ(Starts(view), (std::vector<uint32_t>{0, 8}));
  // Right-aligned, a trailing blank would move the words to the left: the
  // first line matches "one two" drawn alone.
  uiTextView* alone = View(fwRect(240, 20, 240 + width, 200), UITV_WRAP);
  alone->SetTextAlignment(UIALIGN_RIGHT, UIALIGN_TOP);
  alone->SetText("one two");
  PaintAll();
  const int32_t h = FontHeight(view);
  const auto wrapped = InkColumns(fwRect(20, 20, 20 + width, 20 + h));
  const auto drawnAlone = InkColumns(fwRect(240, 20, 240 + width, 20 + h));
  ASSERT_GE(wrapped.first, 0);
  EXPECT_NEAR(wrapped.first, drawnAlone.first, 1);
  EXPECT_NEAR(wrapped.second, drawnAlone.second, 1);
  EXPECT_GE(wrapped.second, width - 4) << "right-aligned up to the edge";

  // Without breaking at blanks the line breaks before the first character
  // that does not fit.
  uiTextView* anywhere = View(fwRect(20, 300, 20 + width, 400), UITV_WRAP);
  anywhere->SetText("one two three");
  const int32_t upToT = Width(probe, "one two t");
  EXPECT_EQ(Starts(anywhere)[1], upToT <= width ? 9u : 8u);
}

TEST_F(TextViewTest, AWordWiderThanTheLineBreaksBeforeTheCharacterThatDoesNotFit) {
  uiTextView* probe = View(fwRect(0, 700, 480, 800), 0);
  const int32_t abc = Width(probe, "abc");
  ASSERT_LT(abc, Width(probe, "abcd"));
  const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> cases = {
      {UITV_WRAP, {0, 3, 6}},
      {UITV_WRAP | UITV_BREAK_AT_BLANKS, {0, 3, 6}},
  };
  for (const auto& [style, starts] : cases) {
    uiTextView* view = View(fwRect(20, 20, 20 + abc, 200), style);
    view->SetText("abcabcab");
    EXPECT_EQ(Starts(view), starts) << std::hex << style;
    EXPECT_EQ(view->LineCount(), uint32_t(starts.size()));
  }
}

TEST_F(TextViewTest, ACharacterWiderThanTheLineStandsAloneWithoutAnEmptyLine) {
  uiTextView* view = View(fwRect(20, 20, 22, 200), UITV_WRAP);
  view->SetText("WW");
  EXPECT_EQ(Starts(view), (std::vector<uint32_t>{0, 1}));
}

TEST_F(TextViewTest, FourByteCharactersAreTakenWhole) {
  uiTextView* view = View(fwRect(20, 20, 220, 120), UITV_WRAP);
  const char* grin = "\xF0\x9F\x98\x80";  // U+1F600, four bytes
  int32_t w = -1;
  EXPECT_EQ(view->MeasureChars(grin, 1, &w), 4u);
  fwSize whole = {0, 0};
  {
    uiPainter painter(view);
    painter.MeasureText(grin, &whole);
  }
  EXPECT_EQ(w, whole.width);
  const std::string text = std::string("a") + grin + "b" + grin + grin;
  EXPECT_EQ(view->MeasureChars(text.c_str(), 3, &w), 6u);
  // A narrow line: every start is a character boundary.
  const int32_t one = Width(view, grin);
  view->SetWrapLimits(uint32_t(one > 0 ? one : 1), 100);
  view->SetText(text.c_str());
  for (uint32_t s : Starts(view)) {
    ASSERT_LE(s, text.size());
    if (s < text.size()) {
      EXPECT_NE(uint8_t(text[s]) & 0xc0, 0x80) << "a line starts inside a character at " << s;
    }
  }
  EXPECT_GE(view->LineCount(), 4u);
}

TEST_F(TextViewTest, ASequenceCutShortAtTheEndIsNotReadPast) {
  uiTextView* view = View(fwRect(20, 20, 220, 120), UITV_WRAP);
  // The text's own heap copy ends right after the cut sequence, so reading
  // past it shows under the address sanitizer.
  const char cut[] = {'a', 'b', char(0xF0), char(0x9F), char(0x98), 0};
  int32_t w = 0;
  EXPECT_EQ(view->MeasureChars(cut + 2, 1, &w), 3u);
  EXPECT_EQ(view->MeasureChars(cut, 9, &w), 5u) << "more characters asked for than the text has";
  EXPECT_EQ(view->MeasureChars(cut + 5, 1, &w), 0u);
  EXPECT_EQ(w, 0);
  view->SetText(cut);
  EXPECT_EQ(view->LineCount(), 1u);
  view->SetWrapLimits(1, 100);
  view->SetText(cut);
  for (uint32_t s : Starts(view)) EXPECT_LT(s, 5u);
  // A lead byte followed by a byte that cannot continue it is one byte.
  const char broken[] = {char(0xE2), 'x', 0};
  EXPECT_EQ(view->MeasureChars(broken, 1, &w), 1u);
}

TEST_F(TextViewTest, TallLinesGrowTheWindowOrTheContent) {
  uiTextView* view = View(fwRect(20, 20, 60, 40), UITV_WRAP | UITV_GROW_WINDOW);
  view->SetText("a\nb\nc\nd");
  ASSERT_EQ(view->LineCount(), 4u);
  const int32_t h = FontHeight(view);
  fwRect rect;
  view->Native()->GetRect(1, &rect);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.bottom, 20 + 4 * h);

  uiTextView* content = View(fwRect(100, 20, 140, 40), UITV_WRAP | UITV_GROW_CONTENT);
  content->SetText("a\nb\nc");
  int32_t cw = 0, ch = 0;
  content->GetContentSize(&cw, &ch);
  EXPECT_EQ(ch, 3 * h);
  content->Native()->GetRect(1, &rect);
  EXPECT_EQ(rect.bottom, 40) << "the window keeps its size";

  // Lines within the limit change nothing.
  uiTextView* fits = View(fwRect(200, 20, 240, 300), UITV_WRAP | UITV_GROW_WINDOW);
  fits->SetText("a\nb");
  fits->Native()->GetRect(1, &rect);
  EXPECT_EQ(rect.bottom, 300);
}

class MarqueeTest : public TextViewTest {};

TEST_F(MarqueeTest, ScrollsTenPixelsEvery300MsOnlyWhileFocused) {
  uiTextView* view = View(fwRect(20, 20, 120, 50), UITV_MARQUEE);
  view->SetText("A text much wider than the view");
  ASSERT_GT(Width(view, view->Text()), 100);
  Hold(1000);
  EXPECT_FALSE(view->MarqueeRunning()) << "not focused";
  EXPECT_EQ(view->MarqueeOffset(), 0);
  view->SetFocus(1, 1);
  EXPECT_TRUE(view->MarqueeRunning());
  Hold(300);
  EXPECT_EQ(view->MarqueeOffset(), -10);
  Hold(600);
  EXPECT_EQ(view->MarqueeOffset(), -30);
  view->SetFocus(0, 1);
  EXPECT_FALSE(view->MarqueeRunning());
  EXPECT_EQ(view->MarqueeOffset(), 0) << "losing the focus puts the text back";
  Hold(900);
  EXPECT_EQ(view->MarqueeOffset(), 0);
}

TEST_F(MarqueeTest, NoScrollForANarrowTextOrWithoutTheStyle) {
  uiTextView* narrow = View(fwRect(20, 20, 320, 50), UITV_MARQUEE);
  narrow->SetText("Short");
  narrow->SetFocus(1, 1);
  EXPECT_FALSE(narrow->MarqueeRunning());
  uiTextView* plain = View(fwRect(20, 60, 120, 90), 0);
  plain->SetText("A text much wider than the view");
  plain->SetFocus(1, 1);
  EXPECT_FALSE(plain->MarqueeRunning());
  Hold(600);
  EXPECT_EQ(narrow->MarqueeOffset(), 0);
  EXPECT_EQ(plain->MarqueeOffset(), 0);
}

TEST_F(MarqueeTest, TheTrailingCopyTakesTheLeadingPlace) {
  uiTextView* view = View(fwRect(20, 20, 120, 50), UITV_MARQUEE);
  view->SetText("Wide text for the marquee");
  const int32_t w = Width(view, view->Text());
  fwSize whole = {0, 0};
  {
    uiPainter painter(view);
    painter.MeasureText(view->Text(), &whole);
  }
  const int32_t gap = 100 * 30 / 100;
  int32_t previous = 0;
  bool wrapped = false;
  for (int i = 0; i < 200 && !wrapped; ++i) {
    view->MarqueeStep();
    if (previous + whole.width > 0) {
      EXPECT_EQ(view->MarqueeOffset(), previous - 10);
    } else {
      EXPECT_EQ(view->MarqueeOffset(), previous + whole.width + gap - 10);
      wrapped = true;
    }
    previous = view->MarqueeOffset();
  }
  EXPECT_TRUE(wrapped);
  EXPECT_GT(w, 0);
}

TEST_F(MarqueeTest, TheSecondCopyIsDrawnAfterTheGap) {
  uiTextView* view = View(fwRect(20, 20, 220, 50), UITV_MARQUEE);
  view->SetText("MMMMMMMMMMMMMMMMMMMMMM");
  fwSize whole = {0, 0};
  {
    uiPainter painter(view);
    painter.MeasureText(view->Text(), &whole);
  }
  ASSERT_GT(whole.width, 200);
  // Scroll until the end of the text is inside the view: the copy follows
  // 60 pixels (30 % of 200) after it.
  while (view->MarqueeOffset() + whole.width > 100) view->MarqueeStep();
  PaintAll();
  const int32_t end = 20 + view->MarqueeOffset() + whole.width;
  const int32_t copy = end + 60;
  ASSERT_LT(copy + 10, 220);
  EXPECT_EQ(Ink(fwRect(end + 4, 20, copy - 1, 50)), 0) << "the gap is empty";
  EXPECT_GT(Ink(fwRect(copy, 20, 220, 50)), 0) << "the copy re-enters from the right";
}

}  // namespace
}  // namespace poptest
