// The core's text layout over the page model with a measurer of fixed
// advances (every character 10 pixels, lines 20 pixels high): where lines
// start, how runs wrap, what is not shown, links as runs of their own; the
// page's background colour; and the core's tables of the library's objects
// slot by slot against the library's own classes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts/gxFont.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "platform/core/cvLayout.h"
#include "platform/core/cvLibraryTables.h"

namespace {

class FixedMeasurer final : public cvMeasurer {
 public:
  int32_t Width(const char16_t*, size_t length) override { return int32_t(length) * 10; }
  int32_t LineHeight() override { return 20; }
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// "line:x:text[#link]" for every run.
std::vector<std::string> Describe(const cvLayout& layout) {
  std::vector<std::string> out;
  for (const cvRun& r : layout.runs) {
    std::string d = std::to_string((r.y - cvLayout::kMargin) / layout.lineHeight) + ":" +
                    std::to_string(r.x) + ":" + Narrow(r.text);
    if (r.link) d += "#" + std::to_string(r.link);
    out.push_back(d);
  }
  return out;
}

cvLayout Lay(const std::string& markup, int32_t width, bool plain = false) {
  cvPage page;
  uintptr_t serials = 0;
  if (plain) page.text = markup;
  else cv_ParseMarkup(markup, page, serials);
  FixedMeasurer m;
  cvLayout layout;
  cv_LayoutPage(page, width, m, &layout);
  return layout;
}

TEST(CoreLayout, LinesStartAtBlocksAndBreaksAndWrapAtTheWidth) {
  struct Case {
    const char* markup;
    int32_t width;
    std::vector<std::string> runs;
    int32_t lines;
  };
  const Case cases[] = {
      {"<p>one</p><p>two</p><p>three</p>", 480, {"0:8:one", "1:8:two", "2:8:three"}, 3},
      // Inline elements continue the line; white space collapses.
      {"<p>a  <b>bold</b>\n\n c</p>", 480, {"0:8:a bold c"}, 1},
      // A line break ends a line even when it is empty.
      {"<p>a<br>b<br><br>c</p>", 480, {"0:8:a", "1:8:b", "3:8:c"}, 4},
      // 8 + 4 words of 40 and spaces of 10: "aaaa bbbb" fits 8..98, the
      // third word would end at 148 > 120 - 8.
      {"<p>aaaa bbbb cccc dddd</p>", 120, {"0:8:aaaa bbbb", "1:8:cccc dddd"}, 2},
      // A word wider than the line stays whole on a line of its own.
      {"<p>ab abcdefghijklmnop cd</p>", 100, {"0:8:ab", "1:8:abcdefghijklmnop", "2:8:cd"}, 3},
      // The head, scripts and styles are not shown.
      {"<html><head><title>T</title><style>x</style></head><body><script>s()</script><p>shown</p></body></html>",
       480, {"0:8:shown"}, 1},
      // Links are runs of their own, numbered as FollowLink counts them.
      {"<p>go <a href=\"/a\">here</a> or <a name=\"n\">not</a> <a href=\"/b\">there now</a>.</p>", 480,
       {"0:8:go", "0:38:here#1", "0:88:or not", "0:158:there now#2", "0:248:."}, 1},
      // <pre> keeps its line ends.
      {"<pre>a\nb</pre><p>c</p>", 480, {"0:8:a", "1:8:b", "2:8:c"}, 3},
      {"", 480, {}, 0},
  };
  for (const Case& c : cases) {
    cvLayout layout = Lay(c.markup, c.width);
    EXPECT_EQ(Describe(layout), c.runs) << c.markup;
    EXPECT_EQ(layout.lines, c.lines) << c.markup;
    EXPECT_EQ(layout.height, 2 * cvLayout::kMargin + 20 * c.lines) << c.markup;
    EXPECT_GE(layout.width, c.width) << c.markup;
  }
}

TEST(CoreLayout, PlainTextKeepsItsLinesAndAWideWordWidensTheDocument) {
  cvLayout plain = Lay("first line\nsecond", 480, true);
  EXPECT_EQ(Describe(plain), (std::vector<std::string>{"0:8:first line", "1:8:second"}));
  cvLayout wide = Lay("<p>abcdefghijklmnopqrstuvwxyz</p>", 100);
  EXPECT_EQ(wide.width, 8 + 260 + 8);
}

TEST(CoreLayout, TheRunUnderAPointCarriesItsLink) {
  cvLayout layout = Lay("<p>go <a href=\"/a\">here</a></p>", 480);
  const cvRun* link = layout.RunAt(40, 10);
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->link, 1);
  const cvRun* plain = layout.RunAt(10, 10);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->link, 0);
  EXPECT_EQ(layout.RunAt(10, 40), nullptr);
  EXPECT_EQ(layout.RunAt(200, 10), nullptr);
}

TEST(CoreLayout, BackgroundComesFromTheBodyOrHtml) {
  struct Case {
    const char* markup;
    bool found;
    uint32_t colour;  // red in the low byte
  };
  const Case cases[] = {
      {"<body bgcolor=\"#336699\">x</body>", true, 0x996633},
      {"<body bgcolor=\"#fa0\">x</body>", true, 0x00AAFF},
      {"<html style=\"color: red; background-color: #102030\"><body>x</body></html>", true, 0x302010},
      {"<body style=\"background: yellow\">x</body>", true, 0x00FFFF},
      {"<body bgcolor=\"#12345\">x</body>", false, 0},
      {"<body>x</body>", false, 0},
      {"<p bgcolor=\"#000000\">x</p>", false, 0},
  };
  for (const Case& c : cases) {
    cvPage page;
    uintptr_t serials = 0;
    cv_ParseMarkup(c.markup, page, serials);
    uint32_t colour = 0;
    EXPECT_EQ(cv_PageBackground(page, &colour), c.found) << c.markup;
    if (c.found) {
      EXPECT_EQ(colour, c.colour) << c.markup;
    }
  }
}

// The table position of a virtual function: the Itanium ABI stores 1 + the
// byte offset in the table in a pointer to a virtual member function.
template <class F>
uintptr_t Slot(F f) {
  uintptr_t word[2] = {};
  static_assert(sizeof(F) == sizeof(word));
  std::memcpy(word, &f, sizeof word);
  return word[0];
}

TEST(CoreLayout, TheCoresTablesMatchTheLibrarysClasses) {
  struct Pair {
    const char* name;
    uintptr_t core;
    uintptr_t library;
  };
  const Pair pairs[] = {
      {"window SetEventHandler", Slot(&cvIWindow::SetEventHandler), Slot(&mwWindow::SetEventHandler)},
      {"window IsVisible", Slot(&cvIWindow::IsVisible), Slot(static_cast<fwResult (mwWindow::*)(uint8_t*)>(&mwWindow::IsVisible))},
      {"window Update", Slot(&cvIWindow::Update), Slot(&mwWindow::Update)},
      {"window InvalidateRect", Slot(&cvIWindow::InvalidateRect), Slot(&mwWindow::InvalidateRect)},
      {"window GetClientRect", Slot(&cvIWindow::GetClientRect), Slot(&mwWindow::GetClientRect)},
      {"window GetScrollPos", Slot(&cvIWindow::GetScrollPos), Slot(&mwWindow::GetScrollPos)},
      {"window GetProperty", Slot(&cvIWindow::GetProperty), Slot(&mwWindow::GetProperty)},
      {"canvas BeginPaint", Slot(&cvICanvas::BeginPaint), Slot(&ICanvas::BeginPaint)},
      {"canvas BeginPaintSurface", Slot(&cvICanvas::BeginPaintSurface), Slot(&ICanvas::BeginPaintSurface)},
      {"canvas EndPaint", Slot(&cvICanvas::EndPaint), Slot(&ICanvas::EndPaint)},
      {"canvas Present", Slot(&cvICanvas::Present), Slot(&ICanvas::Present)},
      {"canvas SetPen", Slot(&cvICanvas::SetPen), Slot(&ICanvas::SetPen)},
      {"canvas SetBrushColor", Slot(&cvICanvas::SetBrushColor), Slot(&ICanvas::SetBrushColor)},
      {"canvas FillRect", Slot(&cvICanvas::FillRect), Slot(&ICanvas::FillRect)},
      {"canvas SetClipRect", Slot(&cvICanvas::SetClipRect), Slot(&ICanvas::SetClipRect)},
      {"canvas GetClipRect", Slot(&cvICanvas::GetClipRect), Slot(&ICanvas::GetClipRect)},
      {"canvas ResetClipRect", Slot(&cvICanvas::ResetClipRect), Slot(&ICanvas::ResetClipRect)},
      {"canvas DrawImage", Slot(&cvICanvas::DrawImage), Slot(&ICanvas::DrawImage)},
      {"canvas AttachImage", Slot(&cvICanvas::AttachImage), Slot(&ICanvas::AttachImage)},
      {"canvas ScrollAreaClipped", Slot(&cvICanvas::ScrollAreaClipped), Slot(&ICanvas::ScrollAreaClipped)},
      {"text DrawWideText", Slot(&cvICanvasText::DrawWideText), Slot(&ICanvasText::DrawWideText)},
      {"text MeasureWideText", Slot(&cvICanvasText::MeasureWideText), Slot(&ICanvasText::MeasureWideText)},
      {"font Create", Slot(&cvIFont::Create), Slot(&IFont::Create)},
      {"font GetAscent", Slot(&cvIFont::GetAscent), Slot(&IFont::GetAscent)},
      {"font GetDescent", Slot(&cvIFont::GetDescent), Slot(&IFont::GetDescent)},
  };
  for (const Pair& p : pairs) EXPECT_EQ(p.core, p.library) << p.name;
  // The canvas's text table is the second base: the core reaches it only
  // through QueryInterface, never by a cast.
  static_assert(CV_IID_CANVAS_TEXT == IID_CANVAS_TEXT);
  static_assert(CV_TEXT_KEEP == MW_WS_KEEP);
  static_assert(CV_WINDOW_PROP_USER_DATA == MW_PROP_USER_DATA);
  static_assert(sizeof(cvFontDesc) == sizeof(gxFontDesc));
  static_assert(offsetof(cvFontDesc, size) == offsetof(gxFontDesc, size));
  static_assert(offsetof(cvFontDesc, faceName) == offsetof(gxFontDesc, faceName));
  static_assert(offsetof(cvFontDesc, weight) == offsetof(gxFontDesc, weight));
  static_assert(offsetof(cvFontDesc, italic) == offsetof(gxFontDesc, italic));
  static_assert(offsetof(cvFontDesc, underline) == offsetof(gxFontDesc, underline));
  static_assert(offsetof(cvFontDesc, scale) == offsetof(gxFontDesc, scale));
  static_assert(offsetof(cvFontDesc, spare) == offsetof(gxFontDesc, spare));
  static_assert(sizeof(cvPen) == sizeof(mwPen));
}

}  // namespace
