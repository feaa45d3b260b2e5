// Screens as a user leaves them: the find bar goes when a link is followed,
// the feed button goes with the page that announced the feeds, and the feed
// screens, once closed, leave the page as it was and let a tap reach it.
#include <X11/keysym.h>

#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// Places of the browser's screen (OnScreen positions).
constexpr int kBarY = 480;
constexpr int kSearchInPageX = 785;
constexpr int kFeedButtonX = 836, kFeedButtonY = 73;
// The title bar's feed button and its history and reload buttons.
const QRect kFeedButton(812, 50, 54, 48);
const QRect kRightButtons(880, 50, 120, 48);
// A screen's command bar: its left and right items.
constexpr int kLeftItemX = 166, kRightItemX = 832;
const QRect kCommandBar(0, kCommandBarTop, OnScreen::kWidth, OnScreen::kHeight - kCommandBarTop);
const QRect kHeader(0, 0, OnScreen::kWidth, 60);
const QRect kWhole(0, 0, OnScreen::kWidth, OnScreen::kHeight);

// The share (in percent) of the pixels of `area` that differ between two
// pictures.
int Differs(const QImage& a, const QImage& b, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (!Near(a.pixel(x, y), b.pixel(x, y))) ++count;
  return count * 100 / (area.width() * area.height());
}

using ScreensCloseJourney = JourneyTest;

// Search in Page, then a link of the page: the page that comes has the
// title bar back in place of the find bar, and no feed button, as it
// announces no feed.
TEST_F(ScreensCloseJourney, AFollowedLinkTakesTheFindBarAndTheFeedButtonAway) {
  ASSERT_NO_FATAL_FAILURE(Open("/news"));
  const QImage news = screen_.Settle();
  screen_.Tap(kSearchInPageX, kBarY);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Differs(s, news, kRightButtons) > 20; }, 15000))
      << "the find bar in place of the title bar";
  // The bar opens with the keyboard for its keyword: a search puts it away.
  screen_.Type("news");
  screen_.Key(XK_Return);
  screen_.Settle();
  // The whole page is one link.
  screen_.Tap(500, 150);
  ASSERT_EQ(WaitForRequest("GET", "/plain?from=news"), "/plain?from=news");
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return Differs(s, news, kRightButtons) < 3; }, 15000))
      << "the title bar's buttons are back";
  const QImage plain = screen_.Settle();
  EXPECT_LT(Differs(plain, news, kRightButtons), 3);
  EXPECT_GT(Differs(plain, news, kFeedButton), 10) << "no feed button on a page without feeds";
}

// The feed button's Select RSS Feed, a feed saved from the Add RSS Feed form
// and Close: each closed screen gives the window back to the one below it,
// the last one to the page as it was, and a tap where the screens' rows and
// buttons were follows the page's link.
TEST_F(ScreensCloseJourney, TheFeedScreensLeaveThePageAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Open("/news"));
  const QImage news = screen_.Settle();
  screen_.Tap(kFeedButtonX, kFeedButtonY);
  ASSERT_TRUE(screen_.WaitForChange(news));
  const QImage select = screen_.Settle();
  // The first feed's row opens the form, which fetches the feed's preview.
  screen_.Tap(300, 120);
  ASSERT_EQ(WaitForRequest("GET", "/news/a.rss"), "/news/a.rss");
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Differs(s, select, kHeader) > 5; }, 15000))
      << "the Add RSS Feed form";
  screen_.Settle();
  // Save: "Saved." and the form closes to Select RSS Feed with its own bar.
  screen_.Tap(kLeftItemX, kBarY);
  EXPECT_TRUE(screen_.WaitFor(
      [&](const QImage& s) { return Differs(s, select, kHeader) < 3 && Differs(s, select, kCommandBar) < 3; },
      20000))
      << "Select RSS Feed with OK and Close";
  // Close: the page as it was.
  screen_.Tap(kRightItemX, kBarY);
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return Differs(s, news, kWhole) < 2; }, 15000))
      << "the page without the screens: " << Differs(screen_.Screen(), news, kWhole) << "% differ";
  // Where the second feed's row was, the page's link.
  screen_.Tap(300, 226);
  EXPECT_EQ(WaitForRequest("GET", "/plain?from=news", 15000), "/plain?from=news");
}

}  // namespace
}  // namespace journey
