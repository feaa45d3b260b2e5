// The list rows drawn with DejaVu Sans in a real list view: shortening,
// the filter highlight, the whole counter of a feed row, badges and the
// colours of rows that cannot be selected.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/ui/toolkit/grid/text_fixture.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListRowFeed.h"

namespace gridtest {
namespace {

// Fixture for list rows: Show puts them in a list whose top is at screen y 100 and paints once,
// after which the tests read back what was drawn. Row rectangles count from the top of the list,
// so a test that reads pixels adds 100 to them first. Rows given to Show are not deleted by the
// tests.
class Rows : public TextTest {
 protected:
  // Paints before returning because the tests read DrawnText, LineCount and DrawnMark straight
  // afterwards, and those describe what was drawn.
  uiListView* Show(std::initializer_list<uiListItem*> rows) {
    uiListView* list = List(fwRect(0, 100, 480, 700));
    list->SetItemTextColour(0x191919);
    for (uiListItem* row : rows) EXPECT_EQ(list->AddItem(row), 1);
    PaintAll();
    return list;
  }
  // Pixels of the screen rectangle close to the colour.
  int CountNear(const fwRect& r, uint32_t colour) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += Near(Px(x, y), colour, 24) ? 1 : 0;
    return n;
  }
  // A colour word (red in the low byte) as the host's screen shows it
  // (0xRRGGBB).
  static uint32_t OnScreen(uint32_t word) {
    // Swaps the outer bytes and leaves green in place: 0x1cb1ff becomes 0xffb11c.
    return ((word & 0xff) << 16) | (word & 0xff00) | ((word >> 16) & 0xff);
  }
  static bool EndsWith(const std::string& s, const std::string& tail) {
    // The length test must come first: sizes are unsigned, so for a shorter s the subtraction
    // would wrap to a huge start position and compare would throw.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  }
};

class ShortRow : public uiListRow {
 public:
  // Replaces the flags the base constructor set instead of adding to them, so a test controls them
  // exactly, except that UILI_SELECTABLE is always on.
  ShortRow(const char* text, uint32_t flags) : uiListRow(text, 0) { m_flags = flags | UILI_SELECTABLE; }
};

// The same text goes into two rows that differ in their flags. The plain row keeps the
// constructor's 0x39, which contains bit 0x20, and must come out whole.
TEST_F(Rows, ALongTitleIsShortenedWithTwoDotsUnlessFlagTwenty) {
  const char* text = "A very long row title that cannot possibly fit into the width of this screen row";
  auto* shortened = new ShortRow(text, UIROW_DECORATION);
  auto* plain = new uiListRow(text, 0);  // flags 0x39: drawn unshortened
  Show({shortened, plain});
  const std::string drawn = shortened->DrawnText();
  EXPECT_TRUE(EndsWith(drawn, "..")) << drawn;
  EXPECT_LT(drawn.size(), std::strlen(text));
  EXPECT_STREQ(plain->DrawnText(), text);
}

TEST_F(Rows, AFilteredRowHasTheHighlightOverTheMatch) {
  auto* filtered = new ShortRow("Weather report", UIROW_DECORATION);
  // The filter differs in case from the title, so a highlight also proves that matching ignores
  // case.
  filtered->SetFilter("REPORT");
  auto* other = new ShortRow("Weather report", UIROW_DECORATION);
  uiListView* list = Show({filtered, other});
  const fwRect first(0, 100 + list->GetItem(0)->Rect().top, 480, 100 + list->GetItem(0)->Rect().bottom);
  const fwRect second(0, 100 + list->GetItem(1)->Rect().top, 480, 100 + list->GetItem(1)->Rect().bottom);
  EXPECT_GT(CountNear(first, OnScreen(0x1cb1ff)), 10) << "the match is drawn in the highlight colour";
  // The second row has the same title but no filter, so a zero count shows that the colour comes
  // from the match and not from ordinary text.
  EXPECT_EQ(CountNear(second, OnScreen(0x1cb1ff)), 0);
  // The highlight starts after "Weather ".
  int leftmost = 480;
  // Finds the smallest x at which the highlight colour appears in the first row; 480, the width
  // scanned, stands for none found.
  for (int y = first.top; y < first.bottom; ++y)
    for (int x = 0; x < 480; ++x)
      if (Near(Px(x, y), OnScreen(0x1cb1ff), 24) && x < leftmost) leftmost = x;
  EXPECT_GT(leftmost, 12 + 40) << "not over the unmatched start";
}

TEST_F(Rows, TheFilterIsCopiedWithABoundAndWholeCharacters) {
  // This row never joins a list, so it can live on the stack.
  ShortRow row("x", 0);
  const std::string longer(600, 'a');
  row.SetFilter(longer.c_str());
  EXPECT_EQ(std::strlen(row.Filter()), uiListRow::kFilterSize - 1);
  // 510 letters plus a two-byte UTF-8 character. Its first byte would fit, but the second would
  // take the place of the terminator, so the whole character must go and 510 bytes remain.
  const std::string cut = std::string(510, 'a').append("\xC3\xA9");  // the character would end at byte 512
  row.SetFilter(cut.c_str());
  EXPECT_EQ(std::strlen(row.Filter()), 510u);
  row.SetFilter(nullptr);
  EXPECT_STREQ(row.Filter(), "");
}

TEST_F(Rows, AFeedNameIsShortenedBeforeItsCounter) {
  auto* feed = new uiExtraTextRow();
  feed->SetKind(UIFEED_ENTRY);
  // Only the name may lose characters: the dots go directly before the counter, which must survive
  // whole.
  feed->SetText("The daily technology and science headlines feed (12/40)");
  auto* fits = new uiExtraTextRow();
  fits->SetText("News (3/10)");
  Show({feed, fits});
  const std::string drawn = feed->DrawnText();
  EXPECT_TRUE(EndsWith(drawn, "..(12/40)")) << drawn;
  EXPECT_STREQ(fits->DrawnText(), "News (3/10)");
}

TEST_F(Rows, AnExpandedEntryShowsFourLinesTheLastShortened) {
  auto* entry = new uiExtraTextRow();
  entry->SetKind(UIFEED_EXPANDED);
  std::string text;
  // Twelve sentences are more than four lines can hold here, so the fourth line has to be cut.
  for (int i = 0; i < 12; ++i) text += "Sentence number " + std::to_string(i) + " of a long article. ";
  entry->SetText(text.c_str());
  entry->SetHeight(230);
  Show({entry});
  ASSERT_EQ(entry->LineCount(), 4);
  EXPECT_TRUE(EndsWith(entry->Line(3), "..")) << entry->Line(3);
}

TEST_F(Rows, CheckMenuAndDisabledRows) {
  auto* label = new uiCheckRow("Label", 1, 0, 0, 0, 0, 0);
  EXPECT_FALSE(label->IsSelectable());
  EXPECT_EQ(label->BoxImage(), 0u);
  auto* radio = new uiCheckRow("Radio", 0, 0, 0, 1, 0, 0);
  EXPECT_EQ(radio->BoxImage(), 243u);
  EXPECT_EQ(radio->MarkImage(), 245u);
  auto* multi = new uiCheckRow("Multi", 0, 1, 1, 0, 1, 1);
  EXPECT_EQ(multi->BoxImage(), 235u);
  EXPECT_FALSE(multi->IsSelectable()) << "disabled";
  EXPECT_EQ(multi->Height(), LayoutRect(430).Height());
  auto* menu = new uiMenuRow(12, 0, 0, 0, 0, 1);
  menu->SetBadge(3);
  auto* disabledMenu = new uiMenuRow(13, 0, 0, 0, 0, 0);
  disabledMenu->SetFlags(0);
  auto* disabled = new ShortRow("Off", 0);
  // Set after construction because the ShortRow constructor would add UILI_SELECTABLE again.
  disabled->SetFlags(UIROW_DECORATION);
  uiListView* list = Show({label, radio, multi, menu, disabledMenu, disabled});
  EXPECT_EQ(menu->Height(), LayoutRect(57).Height());
  EXPECT_EQ(menu->CommandId(), 12);
  EXPECT_EQ(menu->DrawnBadge(), 0u) << "no badge while the pointer-mode flag is clear";
  // DrawnBadge reports the last drawing, so the list is invalidated and painted again before the
  // changed flag is checked.
  frameStandIn_.SetPointerModeFlag(1);
  list->InvalidateRect(nullptr);
  PaintAll();
  EXPECT_EQ(menu->DrawnBadge(), 583u + 3);
  // Index 3 is the menu row, after label, radio and multi. Selection changes the base image from
  // 583 to 573 and the badge number is added to it, so 586 becomes 576.
  list->SelectItem(3, 1);
  list->InvalidateRect(nullptr);
  PaintAll();
  EXPECT_EQ(menu->DrawnBadge(), 573u + 3);
  frameStandIn_.SetPointerModeFlag(0);
  EXPECT_EQ(disabled->TextColour(), 0xb4b4b4u) << "kept by the row";
  EXPECT_EQ(disabledMenu->Pen(), 0x808080u);
}

}  // namespace
}  // namespace gridtest

namespace gridtest {
namespace {

TEST_F(Rows, TheMarqueeMovesOnlyForASelectedRowInAVisibleList) {
  auto* row = new ShortRow("A very long row title that cannot possibly fit into the width of this screen row", 0);
  // Must run before Show, which gives the row its owner.
  EXPECT_EQ(row->OnMarqueeTick(), UI_HANDLED_SUCCESS) << "no owner: nothing";
  uiListView* list = Show({row});
  EXPECT_EQ(row->OnMarqueeTick(), UI_NOT_HANDLED) << "unselected";
  list->SelectItem(0, 1);
  // This tick starts the marquee. The position is then read after a paint, so that the next tick's
  // step of 12 pixels to the left can be measured from it.
  EXPECT_EQ(row->OnMarqueeTick(), UI_HANDLED_SUCCESS);
  EXPECT_TRUE(row->MarqueeRunning());
  PaintAll();
  const int32_t before = row->ScrollRect(0).left;
  row->OnMarqueeTick();
  EXPECT_EQ(row->ScrollRect(0).left, before - 12);
  row->SetSelected(0);
  EXPECT_FALSE(row->MarqueeRunning()) << "every SetSelected stops it";
}

// The timer of a selected row whose text is cut moves the text on the
// screen by itself: each tick marks the row invalid before the list paints.
TEST_F(Rows, ASelectedCutRowScrollsOnItsTimer) {
  const char* text = "A very long row title that cannot possibly fit into the width of this screen row";
  auto* cut = new ShortRow(text, 0);
  auto* fits = new ShortRow("Short", 0);
  uiListView* list = Show({cut, fits});
  EXPECT_FALSE(cut->MarqueeTimerStarted()) << "not selected";
  // The short row is selected and painted first to show that selection alone starts no timer: the
  // text must also be cut.
  list->SelectItem(1, 1);
  list->InvalidateRect(nullptr);
  PaintAll();
  EXPECT_FALSE(fits->MarqueeTimerStarted()) << "its text fits";
  list->SelectItem(0, 1);
  list->InvalidateRect(nullptr);
  PaintAll();
  ASSERT_TRUE(cut->MarqueeTimerStarted());
  EXPECT_FALSE(cut->MarqueeRunning()) << "still until the first tick";
  const fwRect row(0, 100 + cut->Rect().top, 480, 100 + cut->Rect().bottom);
  auto picture = [&] {
    std::vector<uint32_t> px;
    for (int y = row.top; y < row.bottom; ++y)
      for (int x = row.left; x < row.right; ++x) px.push_back(Px(x, y));
    return px;
  };
  // Three pictures, one per tick, with nothing but the timer in between.
  std::vector<std::vector<uint32_t>> pictures = {picture()};
  // The first position is taken before the marquee runs. The 12-pixel step is checked between the
  // second and third, when it is already moving.
  int32_t lefts[3] = {cut->ScrollRect(0).left, 0, 0};
  for (int i = 1; i < 3; ++i) {
    // Lets a timer period pass without asking for a paint, so any change in the next picture comes
    // from the tick itself.
    Hold(uiListRow::kMarqueePeriod);
    pictures.push_back(picture());
    lefts[i] = cut->ScrollRect(0).left;
  }
  EXPECT_TRUE(cut->MarqueeRunning());
  EXPECT_EQ(lefts[2], lefts[1] - 12) << "12 pixels a tick once running";
  EXPECT_NE(pictures[2], pictures[1]) << "the tick painted the moved text";
  // Selecting the other row deselects this one, which must end both the timer and the scrolling.
  list->SelectItem(1, 1);
  EXPECT_FALSE(cut->MarqueeTimerStarted()) << "deselecting stops the timer";
  EXPECT_FALSE(cut->MarqueeRunning());
}

TEST_F(Rows, FeedRowPartsAndMarks) {
  auto* row = new uiExtraTextRow();
  row->SetKind(UIFEED_EXPANDED);
  row->SetMarkMode(1);
  row->SetText("Entry");
  row->SetHeight(230);
  uiListView* list = Show({row});
  // The rectangles are read after the paint in Show, and HitTest is asked in the same coordinates,
  // at points just inside their edges.
  const fwRect mark = row->MarkRect(), icon = row->FeedIconRect(), button = row->ButtonRect();
  EXPECT_EQ(row->HitTest(mark.left + 1, mark.top + 1), UIFEED_PART_MARK);
  EXPECT_EQ(row->HitTest(icon.left + 1, icon.top + 1), UIFEED_PART_ICON);
  EXPECT_EQ(row->HitTest(button.left + 1, button.bottom - 2), UIFEED_PART_BUTTON);
  EXPECT_EQ(row->DrawnMark(), 593u);
  // Pressing changes the mark image from 593 to 594, which DrawnMark shows once the row has been
  // painted again.
  row->SetZonePressed(UIFEED_PART_MARK, 1);
  row->SetNewItem(1);
  list->InvalidateRect(nullptr);
  PaintAll();
  EXPECT_EQ(row->DrawnMark(), 594u) << "the pressed mark";
  // Nothing in this test selected the row first; the call alone must clear the pressed and
  // new-item flags.
  row->SetSelected(0);
  EXPECT_FALSE(row->IsZonePressed(UIFEED_PART_MARK));
  EXPECT_FALSE(row->IsNewItem()) << "the new-item flag goes with the pressed flags";
}

}  // namespace
}  // namespace gridtest
