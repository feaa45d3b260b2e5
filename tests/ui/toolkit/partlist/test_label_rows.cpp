// The label and favorite rows as they draw: icons (favicon from a real
// cache, the search icon, the defaults), the separator line on the screen,
// the highlight run, the selected background's images, and the scrolling
// copies of a long text on the driven tick source.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/ui/pages/storage/page_test_util.h"
#include "tests/ui/toolkit/partlist/partlist_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/pages/uiFaviconCache.h"
#include "ui/toolkit/uiFavoriteItem.h"

namespace partlisttest {
namespace {

constexpr const char* kLongText =
    "http://www.example.com/a/very/long/path/that/does/not/fit/into/the/row/at/all/not/even/on/a/wide/"
    "screen/index.html";

class LabelLook : public PartListTest {
 protected:
  void TearDown() override {
    if (!root_.ready()) return;
    listener.reset();
    while (!lists_.empty()) lists_.pop_back();
    uiDeferredRelease::Drain();
    uiFaviconCache::DestroyInstance();
    PartListTest::TearDown();
  }
  // A 16 x 16 PNG made by ImageMagick stored as the icon of the page.
  void CacheIcon(const char* page) {
    pagetest::ProgramFile("favicon");
    uiFaviconCache::DestroyInstance();
    char pattern[] = "/tmp/corvane-partlist-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    restest::Shell("convert -size 16x16 xc:red " + dir + "/i.png");
    std::ifstream in(dir + "/i.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    restest::Shell("rm -rf " + dir);
    ASSERT_GT(png.size(), 0u) << "ImageMagick made no icon";
    ASSERT_EQ(ui_AddFavicon(page, "http://icons.example.com/i.png", reinterpret_cast<const uint8_t*>(png.data()),
                            uint32_t(png.size())),
              1);
  }
  uiLabelItem* AddDrawn(const char* text, int hasIcon, int separatorAbove) {
    uiLabelItem* row = AddLabel(text, hasIcon, separatorAbove, 0);
    row->SetFlags(row->Flags() | 0x8);
    return row;
  }
  // Whether some pixel of the rectangle (screen) has a colour, not a grey.
  bool HasColour(const fwRect& r) {
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const uint32_t p = Px(x, y);
        const int a = int(p & 0xff), b = int((p >> 8) & 0xff), c = int((p >> 16) & 0xff);
        const int hi = std::max(a, std::max(b, c)), lo = std::min(a, std::min(b, c));
        if (hi - lo > 40) return true;
      }
    return false;
  }
  // The row's text rectangle on the screen without the separator line.
  static fwRect TextBand(uiLabelItem* row) {
    fwRect r = OnScreen(row->TextRect());
    r.bottom -= 3;
    return r;
  }
  static fwRect OnScreen(const fwRect& content) {
    fwRect r = content;
    r.OffsetRect(0, kTop);
    return r;
  }
};

TEST_F(LabelLook, TheIconIsTheFaviconTheSearchIconOrTheDefault) {
  CacheIcon("http://www.example.com/");
  uiLabelItem* page = AddDrawn("http://www.example.com/", 1, 0);
  uiLabelItem* search = AddDrawn("Search in web for http://www.example.com/", 1, 0);
  uiLabelItem* unknown = AddDrawn("http://nothing.example.net/", 1, 0);
  uiLabelItem* none = AddDrawn("http://www.example.com/", 0, 0);
  EXPECT_NE(page->Favicon(), nullptr);
  EXPECT_EQ(search->Favicon(), nullptr) << "a search row never takes a favicon";
  EXPECT_TRUE(search->IsSearchRow());
  EXPECT_EQ(unknown->Favicon(), nullptr);
  EXPECT_EQ(none->Favicon(), nullptr) << "a row without icon takes none";
  Paint();
  EXPECT_EQ(page->DrawnIconImage(), 0u);
  EXPECT_EQ(search->DrawnIconImage(), 129u);
  EXPECT_EQ(unknown->DrawnIconImage(), 258u);
  EXPECT_TRUE(recording_->Asked(129));
  EXPECT_TRUE(recording_->Asked(258));
  // The favicon is on the screen: the red icon in the page row's icon
  // rectangle, none in the search row's.
  EXPECT_TRUE(HasColour(OnScreen(page->IconRect())));
  // Reloading after the text changed to a search keeps no favicon.
  page->SetText("Search in web for corvane");
  page->LoadFavicon();
  EXPECT_EQ(page->Favicon(), nullptr);
}

TEST_F(LabelLook, TheSeparatorLiesAtTheBottomOrAboveAnIconRow) {
  uiLabelItem* plain = AddDrawn("http://a.example.com/", 0, 0);
  uiLabelItem* above = AddDrawn("http://b.example.com/", 1, 1);
  uiLabelItem* iconOnly = AddDrawn("http://c.example.com/", 1, 0);
  uiLabelItem* quiet = AddDrawn("http://d.example.com/", 0, 0);
  quiet->SetFlags(quiet->Flags() | 0x40);
  Paint();
  const uint32_t background = Px(240, kTop + 4 * kRowHeight + 20);
  const int32_t height = uiAppContext::ImageSize(358).height;
  ASSERT_EQ(height, 2);
  const struct {
    uiLabelItem* row;
    bool top, bottom;
    const char* what;
  } cases[] = {
      {plain, false, true, "a row without icon: bottom"},
      {above, true, false, "an icon row with the separator-above byte: top"},
      {iconOnly, false, false, "an icon row without it: none"},
      {quiet, false, false, "flag 0x40: nothing"},
  };
  for (const auto& c : cases) {
    const fwRect r = OnScreen(c.row->Rect());
    EXPECT_EQ(!Near(Px(240, r.top), background), c.top) << c.what;
    EXPECT_EQ(!Near(Px(240, r.top + 1), background), c.top) << c.what;
    EXPECT_EQ(!Near(Px(240, r.bottom - 1), background), c.bottom) << c.what;
    EXPECT_EQ(!Near(Px(240, r.bottom - 2), background), c.bottom) << c.what;
    EXPECT_TRUE(Near(Px(240, r.bottom - 3), background)) << c.what << ": two pixels only";
  }
}

TEST_F(LabelLook, TheHighlightRunIsDrawnOnlyWhenItLiesInTheText) {
  const char* text = "http://www.example.com/";  // 23 bytes
  const struct {
    int32_t start, length;
    bool valid;
  } cases[] = {
      {7, 11, true}, {0, 23, true}, {22, 1, true}, {-1, 5, false}, {3, 0, false},
      {0, 24, false}, {20, 4, false}, {23, 1, false},
  };
  for (const auto& c : cases) {
    list->RemoveAllItems();
    uiLabelItem* row = AddDrawn(text, 0, 0);
    row->SetHighlight(c.start, c.length);
    EXPECT_EQ(row->HasValidHighlight(), c.valid) << c.start << "+" << c.length;
    Paint();
    EXPECT_EQ(HasColour(TextBand(row)), c.valid) << c.start << "+" << c.length;
  }
  // A selected row draws all of it in the selected-text colour.
  list->RemoveAllItems();
  uiLabelItem* row = AddDrawn(text, 0, 0);
  row->SetHighlight(7, 11);
  row->SetSelectedTextColour(0x000000);
  list->SelectItem(0, 1);
  Paint();
  EXPECT_FALSE(HasColour(TextBand(row)));
}

TEST_F(LabelLook, ASelectedRowDrawsItsThreeBackgroundImages) {
  uiLabelItem* row = AddDrawn("http://unknown.example.org/", 1, 1);
  row->SetBackgroundImages(246, 247, 254);
  ASSERT_GT(uiAppContext::ImageSize(247).width, 0);
  Paint();
  EXPECT_FALSE(recording_->Asked(246));
  EXPECT_TRUE(recording_->Asked(358)) << "unselected: the separator";
  list->SelectItem(0, 1);
  recording_->asked.clear();
  Paint();
  for (uint32_t id : {246u, 247u, 254u}) EXPECT_TRUE(recording_->Asked(id)) << id;
  EXPECT_FALSE(recording_->Asked(358)) << "no separator while selected";
  EXPECT_TRUE(recording_->Asked(258)) << "the icon still";
}

TEST_F(LabelLook, ALongTextIsShortenedUntilItScrolls) {
  uiLabelItem* row = AddDrawn(kLongText, 0, 0);
  Paint();
  const fwRect text = row->TextRect();
  // Still: the first copy ends at the text rectangle's edge, the second 16
  // pixels after the text's natural end.
  EXPECT_EQ(row->ScrollRect(0).left, text.left);
  EXPECT_EQ(row->ScrollRect(0).right, text.right);
  const int32_t width = row->ScrollRect(1).Width();
  EXPECT_GT(width, text.Width());
  EXPECT_EQ(row->ScrollRect(1).left, text.left + width + 16);
  EXPECT_FALSE(row->IsScrolling());
  EXPECT_EQ(row->ScrollStep(), UILABEL_STOP_SCROLL) << "not selected";

  list->SelectItem(0, 1);
  ASSERT_EQ(row->StartScroll(100), 1);
  Hold(100);  // the first tick starts the scroll
  EXPECT_TRUE(row->IsScrolling());
  EXPECT_EQ(row->ScrollRect(0).left, text.left);
  EXPECT_EQ(row->ScrollRect(0).Width(), width);
  for (int tick = 1; tick <= 3; ++tick) {
    Hold(100);
    EXPECT_EQ(row->ScrollRect(0).left, text.left - 12 * tick);
    EXPECT_EQ(row->ScrollRect(1).left, row->ScrollRect(0).right + 16);
  }
  // Once the first copy has left on the left it follows the second.
  const int ticks = (width + 12) / 12 + 1;
  for (int i = 0; i < ticks; ++i) Hold(100);
  EXPECT_EQ(row->ScrollRect(0).left, row->ScrollRect(1).right + 16);
  EXPECT_GE(row->ScrollRect(0).right, text.left);
  // Unselected, the next tick stops and releases the timer.
  list->SetItemSelected(0, 0);
  Hold(100);
  EXPECT_FALSE(row->HasScrollTimer());
  EXPECT_FALSE(row->IsScrolling());
}

TEST_F(LabelLook, AShortTextStopsTheScrollOnItsFirstDraw) {
  uiLabelItem* row = AddDrawn("http://a.com/", 0, 0);
  list->SelectItem(0, 1);
  ASSERT_EQ(row->StartScroll(100), 1);
  Hold(100);
  EXPECT_FALSE(row->HasScrollTimer());
  EXPECT_FALSE(row->IsScrolling());
  EXPECT_EQ(row->ScrollRect(0).left, row->TextRect().left);
}

// ------------------------------------------------------------ favorite rows

TEST_F(LabelLook, AFavoriteRowShowsItsIconAndShortensOnlyWithStyleBit0x10) {
  CacheIcon("http://www.example.com/");
  auto* known = new uiFavoriteItem("Example", "http://www.example.com/");
  auto* plain = new uiFavoriteItem(kLongText, "http://nothing.example.net/");
  auto* shortened = new uiFavoriteItem(kLongText, nullptr);
  shortened->SetTextStyle(1 | UIFAV_ELLIPSIZE);
  shortened->SetNoSeparator(1);
  for (uiFavoriteItem* item : {known, plain, shortened}) ASSERT_EQ(list->AddItem(item), 1);
  EXPECT_NE(known->Favicon(), nullptr);
  EXPECT_STREQ(known->Url(), "http://www.example.com/");
  EXPECT_EQ(shortened->Url(), nullptr);
  EXPECT_EQ(known->Height(), 36);
  EXPECT_EQ(known->Flags(), 5u);
  Paint();
  EXPECT_EQ(known->DrawnIconImage(), 0u);
  EXPECT_EQ(plain->DrawnIconImage(), 110u);
  EXPECT_STREQ(plain->DrawnText(), kLongText) << "clipped, not shortened";
  const std::string drawn = shortened->DrawnText();
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn.substr(drawn.size() - 2), "..");
  EXPECT_LT(drawn.size(), std::string(kLongText).size());
  // The separator on the bottom edge, except for the no-separator row.
  const uint32_t background = Px(240, kTop + 3 * 36 + 40);
  EXPECT_FALSE(Near(Px(240, kTop + plain->Rect().bottom - 1), background));
  EXPECT_TRUE(Near(Px(240, kTop + shortened->Rect().bottom - 1), background));
}

}  // namespace
}  // namespace partlisttest
