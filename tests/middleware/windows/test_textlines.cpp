// Text-line layout with a real font (DejaVu Sans at 20 px in a laid-out
// device root): character and word breaking by tables of cases whose limits
// come from FreeType's own advances, every produced line checked to fit and
// to measure what FreeType gives; the layout's once-per-change rule, the
// line walk, missing parts, and the ellipsis measure.
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "middleware/windows/mwTextLines.h"
#include "tests/middleware/windows/text_canvas_fixture.h"

namespace {

using namespace canvas_test;

class TextLines : public TextCanvasTest {
 protected:
  int Ft(const std::u16string& text) { return ft_.Run(text, kSize); }
  // The canvas's width of a text (white space kept).
  int CanvasWidth(const std::u16string& text) {
    fwSize s(0, 0);
    canvas_->MeasureWideText(font_, text.data(), 0, int32_t(text.size()), &s, MW_WS_KEEP, 0);
    return s.width;
  }

  static std::vector<std::u16string> Lines(mwTextLines& lines) {
    std::vector<std::u16string> out;
    const char16_t* line = nullptr;
    while (lines.NextLine(&line)) out.push_back(line ? std::u16string(line) : std::u16string(u"<null>"));
    return out;
  }
};

std::string Show(const std::vector<std::u16string>& lines) {
  std::string s;
  for (const auto& line : lines) {
    s += "[";
    for (char16_t c : line) s += c == 13 ? std::string("\\r") : std::string(1, char(c));
    s += "]";
  }
  return s;
}

using Widths = std::function<int(const std::u16string&)>;

struct BreakCase {
  const char* name;
  std::u16string text;
  uint8_t words;
  uint8_t collapse;
  int32_t charSpacing;
  // The limit from FreeType's widths.
  std::function<uint32_t(const Widths&)> limit;
  std::vector<std::u16string> expected;
};

TEST_F(TextLines, BreakingTablesAgainstFreeType) {
  const auto wide = [](const Widths&) { return 1000u; };
  const BreakCase cases[] = {
      // Characters.
      {"LfLfGivesASpaceLine", u"ab\n\nc", 0, 0, 0, wide, {u"ab", u" ", u"c"}},
      {"FirstWiderThanLimit", u"WMW", 0, 0, 0, [](const Widths&) { return 3u; }, {u"W", u"M", u"W"}},
      {"ExactFit", u"abcdef", 0, 0, 0, [](const Widths& w) { return uint32_t(w(u"abc")); },
       {u"abc", u"def"}},
      {"OnePixelShort", u"abcdef", 0, 0, 0, [](const Widths& w) { return uint32_t(w(u"abc") - 1); },
       {u"ab", u"cd", u"ef"}},
      {"CrIsTaken", u"a\rb", 0, 0, 0, wide, {u"a\rb"}},
      {"BreakAsLastCharacter", u"ab\n", 0, 0, 0, wide, {u"ab", u" "}},
      {"CharacterSpacing", u"abab", 0, 0, 5,
       [](const Widths& w) { return uint32_t(w(u"ab") + 10); }, {u"ab", u"ab"}},
      // Words.
      {"TwoWordsOneFits", u"world hello", 1, 0, 0,
       [](const Widths& w) { return uint32_t(w(u"world") + 1); }, {u"world", u"hello"}},
      {"BothFit", u"hello world", 1, 0, 0, [](const Widths& w) { return uint32_t(w(u"hello world")); },
       {u"hello world"}},
      {"AllBlank", u"  \t \r\n ", 1, 0, 0, wide, {u""}},
      {"CrLfInsideARun", u"one \r\n two three", 1, 0, 0, wide, {u"one", u"two three"}},
      {"LfInsideARun", u"one\ntwo", 1, 0, 0, wide, {u"one", u"two"}},
      {"LeadingAndTrailingBlanks", u"   a b   ", 1, 0, 0, wide, {u"a b"}},
      {"SpacesKept", u"a    b", 1, 0, 0, wide, {u"a    b"}},
      {"SpacesCollapsed", u"a  \t  b", 1, 1, 0, wide, {u"a b"}},
      {"LongWordFallsBackToCharacters", u"a mmmmmmmm i", 1, 0, 0,
       [](const Widths& w) { return uint32_t(w(u"mmm") + 1); }, {u"a", u"mmm", u"mmm", u"mm i"}},
      {"FirstWordWiderThanLimit", u"WWW", 1, 0, 0, [](const Widths&) { return 3u; },
       {u"W", u"W", u"W"}},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Widths widths = [this](const std::u16string& t) { return Ft(t); };
    const uint32_t limit = c.limit(widths);
    mwTextLines lines(canvas_, font_, limit, c.text.c_str());
    lines.wordWrap = c.words;
    lines.collapseSpaces = c.collapse;
    lines.charSpacing = c.charSpacing;
    EXPECT_EQ(lines.Layout(), 1);
    const auto got = Lines(lines);
    EXPECT_EQ(Show(got), Show(c.expected));
    EXPECT_EQ(lines.LineCount(), c.expected.size());
    // Each line with more than one character fits, and the canvas measures
    // it as FreeType does (lines holding a CR aside: the canvas gives CR no
    // width, FreeType its missing glyph's).
    for (const auto& line : got) {
      if (line.find(u'\r') != std::u16string::npos) continue;  // CR measures 0
      EXPECT_EQ(CanvasWidth(line), Ft(line)) << Show({line});
      if (line.size() > 1) {
        EXPECT_LE(uint32_t(Ft(line)) + uint32_t(c.charSpacing) * uint32_t(line.size()), limit) << Show({line});
      }
    }
  }
}

// Random paragraphs of words with single spaces and line feeds, broken at
// random limits: the lines give back the words in order, each fits by
// FreeType's widths, and each ends where the next line's first word would
// not have fitted (the greedy rule), so no measured width can be stale.
TEST_F(TextLines, RandomParagraphsBreakGreedilyByFreeTypesWidths) {
  std::mt19937 rng(1215);
  const char16_t letters[] = u"aeimnorstuvwADMW.,";
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<std::u16string> words;
    std::vector<bool> feedAfter;
    std::u16string text;
    const int count = 20 + int(rng() % 40);
    for (int w = 0; w < count; ++w) {
      std::u16string word;
      for (int k = 1 + int(rng() % 7); k > 0; --k) word += letters[rng() % (sizeof letters / 2 - 1)];
      words.push_back(word);
      feedAfter.push_back(rng() % 9 == 0);
      text += word;
      if (w + 1 < count) text += feedAfter.back() ? u"\n" : u" ";
    }
    const uint32_t limit = uint32_t(Ft(u"WWWWWWW") + rng() % 200);
    mwTextLines lines(canvas_, font_, limit, text.c_str());
    lines.wordWrap = 1;
    ASSERT_EQ(lines.Layout(), 1);
    const auto got = Lines(lines);
    size_t next = 0;
    for (size_t l = 0; l < got.size(); ++l) {
      EXPECT_LE(uint32_t(Ft(got[l])), limit) << Show({got[l]});
      // The line is the next words joined by single spaces.
      std::u16string joined;
      size_t first = next;
      while (next < words.size() && joined.size() < got[l].size()) {
        if (!joined.empty()) joined += u" ";
        joined += words[next++];
      }
      ASSERT_EQ(Show({joined}), Show({got[l]}));
      if (next < words.size() && !feedAfter[next - 1]) {
        EXPECT_GT(uint32_t(Ft(got[l] + u" " + words[next])), limit) << Show({got[l], words[next]});
      }
      EXPECT_GT(next, first);
    }
    EXPECT_EQ(next, words.size());
  }
}

TEST_F(TextLines, LaysOutOncePerChangeAndWalksTheLines) {
  mwTextLines lines(canvas_, font_, 1000, u"first");
  // An equal text before the first layout still gets laid out.
  lines.SetText(u"first");
  EXPECT_EQ(lines.Layout(), 1);
  EXPECT_EQ(lines.LayoutRuns(), 1u);
  EXPECT_EQ(lines.Layout(), 0) << "already laid out";
  lines.SetText(u"first");
  EXPECT_EQ(lines.Layout(), 0);
  lines.SetText(u"");
  EXPECT_EQ(lines.Layout(), 0) << "an empty text keeps the lines";
  EXPECT_EQ(lines.LayoutRuns(), 1u);

  // The walk: one line, then 0 and null, then the first line again.
  const char16_t* line = nullptr;
  EXPECT_EQ(lines.NextLine(&line), 1);
  EXPECT_EQ(std::u16string(line), u"first");
  EXPECT_EQ(lines.NextLine(&line), 0);
  EXPECT_EQ(line, nullptr);
  EXPECT_EQ(lines.NextLine(&line), 1);
  EXPECT_EQ(std::u16string(line), u"first");

  // A new text replaces the lines.
  lines.SetText(u"ab\ncd");
  EXPECT_TRUE(lines.Dirty());
  EXPECT_EQ(lines.Layout(), 1);
  EXPECT_EQ(Show(Lines(lines)), Show({u"ab", u"cd"}));
  EXPECT_EQ(lines.LayoutRuns(), 2u);
}

TEST_F(TextLines, CharacterBreakingNeedsTextLimitCanvasAndFont) {
  struct Case {
    const char* name;
    bool canvas, font;
    uint32_t limit;
    const char16_t* text;
  };
  const Case cases[] = {
      {"NoCanvas", false, true, 100, u"abc"},
      {"NoFont", true, false, 100, u"abc"},
      {"ZeroLimit", true, true, 0, u"abc"},
      {"NoText", true, true, 100, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mwTextLines lines(c.canvas ? canvas_ : nullptr, c.font ? font_ : nullptr, c.limit, c.text);
    EXPECT_EQ(lines.Layout(), 0);
    EXPECT_EQ(lines.LineCount(), 0u);
    EXPECT_FALSE(lines.LaidOut());
    const char16_t* line = u"x";
    EXPECT_EQ(lines.NextLine(&line), 0);
    EXPECT_EQ(line, nullptr);
  }
  // Given the missing part later, the same object lays out.
  mwTextLines lines(nullptr, nullptr, 100, u"abc");
  EXPECT_EQ(lines.Layout(), 0);
  lines.SetCanvasAndFont(canvas_, font_);
  EXPECT_EQ(lines.Layout(), 1);
  EXPECT_EQ(Show(Lines(lines)), Show({u"abc"}));
}

TEST_F(TextLines, AddLineCopiesWithTheClosingZero) {
  mwTextLines lines;
  lines.AddLine(u"abcdef", 3);
  lines.AddLine(u"xyz", 0);
  lines.AddLine(nullptr, 4);
  ASSERT_EQ(lines.LineCount(), 2u);
  EXPECT_EQ(std::u16string(lines.LineAt(0)), u"abc");
  EXPECT_EQ(std::u16string(lines.LineAt(1)), u"xyz");
  EXPECT_EQ(lines.LineAt(2), nullptr);
  // Many lines: the array grows by its rule and keeps every copy.
  for (int i = 0; i < 100; ++i) lines.AddLine(u"n", 0);
  EXPECT_EQ(lines.LineCount(), 102u);
  EXPECT_EQ(std::u16string(lines.LineAt(101)), u"n");
}

TEST_F(TextLines, EllipsisMeasures) {
  struct Case {
    int kind;
    const char* before;
    const char* text;
    std::u16string wide;
  };
  const Case cases[] = {{0, "keep", "...", u"..."}, {1, "keep", "..", u".."}, {7, "keep", "keep", u"keep"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    mwEllipsis e = {c.before, 0, fwSize(0, 0)};
    EXPECT_TRUE(fw_Succeeded(mw_MeasureEllipsis(c.kind, canvas_, font_, &e)));
    EXPECT_STREQ(e.text, c.text);
    EXPECT_EQ(e.length, int32_t(std::strlen(c.text)));
    EXPECT_EQ(e.size.width, Ft(c.wide));
  }
}

}  // namespace
