// The page card base: the title wrapped into lines narrower than the title
// rectangle with whole UTF-8 characters (also of truncated or broken
// sequences), line feeds, the line limit on the screen with the metric-36
// pitch, and the release of the page-storage object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/toolkit/partlist/partlist_fixture.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/toolkit/uiPageCard.h"
#include "ui/toolkit/uiPainter.h"

namespace partlisttest {
namespace {

// A card whose title rectangle is a band of the rectangle it is laid out in.
class TestCard : public uiPageCard {
 public:
  using uiPageCard::uiPageCard;
  void Draw(uiPainter* painter) override { DrawTitle(painter); }
  void Layout(const fwRect& rect) override { m_rects[3] = fwRect(rect.left + 40, rect.top + 10, rect.right - 40, rect.bottom); }
  int HitTest(int32_t x, int32_t y) override { return m_rects[3].PtInRect(fwPoint(x, y)) ? 0 : -1; }
};

// A list row that shows a card (the list paints it like any row).
class CardRow : public uiListItem {
 public:
  explicit CardRow(TestCard* card) : m_card(card) { m_height = 200; }
  void Draw(uiPainter* painter, int32_t l, int32_t t, int32_t r, int32_t b, int) override {
    m_card->Layout(fwRect(l, t, r, b));
    m_card->Draw(painter);
  }

 private:
  TestCard* m_card;
};

// Counts the references given back.
class CountedObject : public IBase {
 public:
  fwResult AddRef() override {
    ++refs;
    return FW_OK;
  }
  fwResult Release() override {
    --refs;
    return FW_OK;
  }
  int refs = 1;
};

class PageCards : public PartListTest {
 protected:
  std::vector<std::string> Wrap(TestCard* card, int32_t width) {
    uiPainter painter(list);
    card->TitleRect() = fwRect(0, 0, width, 60);
    card->WrapTitle(&painter);
    EXPECT_TRUE(card->LinesReady());
    std::vector<std::string> out;
    uiFont font;
    font.Set(card->FontHeight(), 0);
    painter.SetFont(&font);
    for (int32_t i = 0; i < card->LineCount(); ++i) {
      out.push_back(card->Line(i));
      fwSize size;
      painter.MeasureText(card->Line(i), &size);
      EXPECT_LT(size.width, width) << "line " << i << " of " << card->Title();
    }
    return out;
  }
  // Whether a band of the screen holds dark (text) pixels.
  bool Dark(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    for (int32_t y = top; y < bottom; ++y)
      for (int32_t x = left; x < right; ++x)
        if ((Px(x, y) & 0xff) < 0x80 && ((Px(x, y) >> 8) & 0xff) < 0x80) return true;
    return false;
  }
};

TEST_F(PageCards, TitlesAreCutBetweenWholeCharacters) {
  const struct {
    const char* title;
    int32_t width;
    std::vector<std::string> lines;  // empty: only checked for whole characters
  } cases[] = {
      {"Short", 200, {"Short"}},
      {"   leading blanks go", 400, {"leading blanks go"}},
      {"First line\nSecond line", 400, {"First line", "Second line"}},
      {"\n\nAfter two feeds", 400, {"After two feeds"}},
      {"A title cut in the middle of a character \xED\x95", 90, {}},
      {"Broken \xE0" "a sequence and \xF0\x9F\x98 more words here", 90, {}},
      {"\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEC\x9B\xB9 \xED\x8E\x98\xEC\x9D\xB4\xEC\xA7\x80", 60, {}},
      {"Smile \xF0\x9F\x98\x80\xF0\x9F\x98\x80 emoji \xF0\x9F\x98\x80 title", 70, {}},
  };
  for (const auto& c : cases) {
    TestCard card(c.title, "http://a.example.com/", nullptr);
    const auto lines = Wrap(&card, c.width);
    ASSERT_FALSE(lines.empty()) << c.title;
    if (!c.lines.empty()) {
      EXPECT_EQ(lines, c.lines) << c.title;
    }
    std::string text = c.title;
    for (char& ch : text) {
      if (ch == '\n') ch = ' ';
    }
    EXPECT_TRUE(WholeCharacters(text, lines)) << c.title;
    size_t bytes = 0;
    for (const std::string& line : lines) {
      bytes += line.size();
      EXPECT_EQ(line.find('\n'), std::string::npos);
      EXPECT_NE(line[0], ' ') << "leading blanks are dropped";
    }
    EXPECT_LE(bytes, text.size()) << "nothing past the title's end";
  }
}

TEST_F(PageCards, AnEmptyTitleOrACharacterWiderThanTheLineGivesNoLine) {
  TestCard empty("", nullptr, nullptr);
  EXPECT_TRUE(Wrap(&empty, 200).empty());
  EXPECT_STREQ(empty.Url(), "");
  TestCard narrow("WWW", nullptr, nullptr);
  EXPECT_TRUE(Wrap(&narrow, 3).empty()) << "a character that fits no line is dropped";
}

TEST_F(PageCards, OnlyTheFirstTwoLinesAreShownOneMetricPitchApart) {
  ASSERT_EQ(uiPageCard::LinePitch(), 24);
  TestCard card(
      "A very long page title that runs over many lines of the card when it is wrapped into the narrow title "
      "rectangle of the recent pages screen",
      "http://a.example.com/", nullptr);
  EXPECT_EQ(card.FontHeight(), 20);
  EXPECT_EQ(card.TextColour(), 0xe8e5d8u);
  EXPECT_EQ(card.LineLimit(), 2);
  card.SetTextColour(0x000000);
  ASSERT_EQ(list->AddItem(new CardRow(&card)), 1);
  Paint();
  ASSERT_TRUE(card.LinesReady());
  EXPECT_GE(card.LineCount(), 3);
  const fwRect& t = card.TitleRect();
  const int32_t top = kTop + t.top;
  EXPECT_TRUE(Dark(t.left, top, t.right, top + 20)) << "line 1";
  EXPECT_TRUE(Dark(t.left, top + 24, t.right, top + 44)) << "line 2";
  EXPECT_FALSE(Dark(t.left, top + 46, t.right, top + 100)) << "no third line";
  // The lines stay until they are freed; a limit of 3 shows the third.
  const char* first = card.Line(0);
  card.SetLineLimit(3);
  Paint();
  EXPECT_EQ(card.Line(0), first) << "not wrapped again";
  EXPECT_TRUE(Dark(t.left, top + 48, t.right, top + 68)) << "line 3";
}

TEST_F(PageCards, TheCardGivesBackThePageStorageObject) {
  CountedObject object;
  {
    TestCard card("Title", "http://a.example.com/", &object);
    EXPECT_EQ(card.Object(), &object);
    EXPECT_EQ(object.refs, 1) << "the card takes the caller's reference";
  }
  EXPECT_EQ(object.refs, 0);
  // The storage the release reached goes while the engine runs.
  uiPageStorage::Destroy();
}

}  // namespace
}  // namespace partlisttest
