// The bounded UTF-8 title wrap with a real font, and the tiles' two lines.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/ui/toolkit/grid/text_fixture.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"

namespace gridtest {
namespace {

// The second number is how many bytes may be read, so the same four-byte character gives 4 with
// four bytes and 2 with two. A broken sequence gives 1, which lets the ASCII byte after 0xE0 start
// its own character. The literal is split there because `a` would otherwise be read as a hex digit
// of the escape.
TEST(CharLength, LeadBytesAndBounds) {
  const struct {
    const char* bytes;
    size_t available;
    size_t length;
  } cases[] = {
      {"a", 1, 1},
      {"\xC3\xA9", 2, 2},
      {"\xED\x95\x9C", 3, 3},          // Hangul
      {"\xF0\x9F\x98\x80", 4, 4},      // four bytes, never three
      {"\xF0\x9F\x98\x80", 2, 2},      // cut by the end of the text
      {"\xE0" "a", 2, 1},              // a sequence broken by an ASCII byte
      {"\x80", 1, 1},                  // a stray continuation byte
      {"\xF5\x80\x80\x80", 4, 1},      // not a lead byte
      {"", 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ui_Utf8CharLength(c.bytes, c.available), c.length) << c.bytes;
}

class Wrap : public TextTest {
 protected:
  // `lines` has room for four, so `maxLines` must not exceed 4. Besides returning the lines, this
  // measures each with the painter that wrapped it, so every caller also checks that the ellipsis
  // fits the width.
  std::vector<std::string> Run(const char* text, int32_t width, int32_t maxLines) {
    auto* grid = Grid(fwRect(0, 0, 480, 400), 1);
    uiPainter painter(grid);
    fwString lines[4];
    const int32_t n = ui_WrapTitle(text, &painter, width, maxLines, lines);
    std::vector<std::string> out;
    for (int32_t i = 0; i < n; ++i) {
      out.push_back(lines[i].GetString());
      fwSize size;
      painter.MeasureText(lines[i].GetString(), &size);
      EXPECT_LE(size.width, width) << "line " << i << " of " << text;
    }
    return out;
  }
};

TEST_F(Wrap, TitlesOfEveryScriptAreCutBetweenCharacters) {
  const char* cases[] = {
      "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\x9B\xB9 \xED\x8E\x98\xEC\x9D\xB4\xEC\xA7\x80 \xEC\xA0\x9C\xEB\xAA\xA9"
      "\xEC\x9D\xB4 \xEB\x8B\xA4\xEC\x86\x8C \xEA\xB8\xB8\xEB\x8B\xA4",  // Hangul
      "Smile \xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80 emoji \xF0\x9F\x98\x80 title runs on",
      "A title cut in the middle of a character \xED\x95",  // truncated sequence at the end
      "Caf\xC3\xA9 cr\xC3\xA8me br\xC3\xBBl\xC3\xA9" "e recipes and more",
  };
  for (const char* text : cases) {
    const auto lines = Run(text, 120, 2);
    // This has to stop the test: with no lines, both checks below would pass, as 0 is at most 2
    // and WholeCharacters returns true without entering its loop.
    ASSERT_FALSE(lines.empty()) << text;
    EXPECT_LE(lines.size(), 2u);
    EXPECT_TRUE(WholeCharacters(text, lines)) << text;
  }
}

TEST_F(Wrap, AThreeLineTitleShowsTwoTheSecondShortened) {
  const auto lines = Run("one two three four five six seven eight nine ten eleven", 100, 2);
  // The indexing and the `size() - 2` below need two lines to exist.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(lines[1].size() - 2), "..");
  EXPECT_EQ(lines[0].front(), 'o');
  EXPECT_NE(lines[1].front(), ' ') << "leading blanks are dropped";
  // A line feed ends a line; a short title is one line.
  const auto feed = Run("first\nsecond", 300, 2);
  // At this width neither word needs wrapping, so the second line comes from the line feed alone.
  ASSERT_EQ(feed.size(), 2u);
  EXPECT_EQ(feed[0], "first");
  EXPECT_EQ(feed[1], "second");
  EXPECT_EQ(Run("short", 300, 2), std::vector<std::string>({"short"}));
  // An empty title gives no line at all, not one blank line.
  EXPECT_TRUE(Run("", 300, 2).empty());
}

TEST_F(Wrap, TheTileWrapsItsTitleIntoItsTextRectangle) {
  auto* grid = Grid(fwRect(0, 0, 480, 400), 3);
  auto* tile = new CountingTile();
  tile->SetCellWidth(140);
  tile->SetHeight(150);
  tile->SetText("A favourite page with a rather long title that needs three lines");
  ASSERT_EQ(grid->AddRow(tile), 1);
  // The lines are read after a paint here and again below, so nothing is assumed about them
  // between SetText and the next paint.
  PaintAll();
  ASSERT_EQ(tile->LineCount(), 2);
  EXPECT_EQ(std::string(tile->Line(1)).substr(std::strlen(tile->Line(1)) - 2), "..");
  tile->SetText("Short");
  PaintAll();
  EXPECT_EQ(tile->LineCount(), 1) << "a new text is wrapped again";
  EXPECT_STREQ(tile->Line(0), "Short");
}

}  // namespace
}  // namespace gridtest
