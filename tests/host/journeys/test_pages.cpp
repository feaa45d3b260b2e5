// Pages as a user meets them: linked sheets and pictures painted as they
// arrive, every page scrolled to its end whatever the way, and the find bar's
// match shown where it can be seen.
#include <X11/keysym.h>

#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

constexpr QRgb kYellow = 0xFFFFFF00u, kMagenta = 0xFFFF00FFu, kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu,
               kLime = 0xFF00FF00u, kNavy = 0xFF000080u, kTeal = 0xFF008080u, kGold = 0xFFFFD700u, kBlack = 0xFF000000u,
               kWhite = 0xFFFFFFFFu;

// Pixels of a colour in the page area (below `top`, above the command bar).
int Count(const QImage& s, QRgb colour, int top = 0, int bottom = kCommandBarTop) {
  return CountPixels(s, 0, top, OnScreen::kWidth, bottom - top, [&](QRgb p) { return Near(p, colour); });
}

using PagesJourney = JourneyTest;

// Every kind of resource comes 800 ms after the page: each is painted once
// it arrived, with nothing else done, and the picture without a size pushes
// what follows it down.
TEST_F(PagesJourney, SheetsAndPicturesArePaintedWhenTheyArrive) {
  ASSERT_NO_FATAL_FAILURE(Open("/arrive?after=800"));
  for (const char* path : {"/arrive.css", "/boxed.css", "/img/red.png", "/img/blue.jpg", "/img/lime.gif",
                           "/img/yellow.bmp", "/img/magenta.ico", "/img/black.png", "/img/navy.png"}) {
    ASSERT_FALSE(WaitForRequest("GET", path, 10000).empty()) << path;
  }
  struct Expect {
    const char* what;
    QRgb colour;
    int least;
  } expects[] = {{"the linked sheet", kGold, 50000},
                 {"the PNG", kRed, 18000},
                 {"the JPEG", kBlue, 16000},
                 {"the GIF", kLime, 18000 + 5400},
                 {"the BMP", kYellow, 18000},
                 {"the icon", kMagenta, 9000},
                 {"the unsized picture", kBlack, 21000},
                 {"the background picture", kNavy, 10800},
                 {"the imported sheet", kTeal, 10800}};
  // The last one came 800 ms after its request; each is painted at once
  // (the limit leaves room for a slow machine: without the paint they never
  // show).
  const bool all = screen_.WaitFor(
      [&](const QImage& s) {
        for (const Expect& e : expects)
          if (Count(s, e.colour) < e.least) return false;
        return true;
      },
      8000);
  const QImage shown = screen_.Screen();
  for (const Expect& e : expects) EXPECT_GE(Count(shown, e.colour), e.least) << e.what;
  ASSERT_TRUE(all);
  // The bar below the unsized picture starts where the picture ends.
  const int black = FirstRow(shown, 100, kBlack), lime = FirstRow(shown, 250, kLime);
  ASSERT_GT(black, 0);
  // (An inline picture stands on the line's base: the line's descent
  // follows it.)
  EXPECT_GE(lime - black, 80) << "the picture of 80 rows is laid out above the bar";
  EXPECT_LE(lime - black, 90);
}

TEST_F(PagesJourney, ThirtyPicturesAllAppear) {
  ASSERT_NO_FATAL_FAILURE(Open("/pictures?n=30&after=300"));
  for (int i = 0; i < 30; ++i) ASSERT_FALSE(WaitForRequest("GET", "/img/red.png", 10000).empty()) << i;
  // 30 pictures of 40 by 30 (some may share an edge with the next).
  EXPECT_TRUE(screen_.WaitFor([](const QImage& s) { return Count(s, kRed) >= 30 * 40 * 30 * 95 / 100; }, 8000))
      << Count(screen_.Screen(), kRed);
}

class ScrollJourney : public JourneyTest {
 protected:
  // The page's red end bar: whole above the command bar (40 rows, the last
  // one above it).
  static bool EndShown(const QImage& s) {
    const int first = FirstRow(s, 500, kRed);
    return first > 0 && first + 40 <= kCommandBarTop && Near(s.pixel(500, first + 39), kRed);
  }
  // Opens the page anew (the hand-off to the running program) at its top.
  void Reopen(const std::string& path) {
    ASSERT_EQ(screen_.StartAgain(Url(path)), 0);
    ASSERT_FALSE(WaitForRequest("GET", "/tall").empty());
    ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return FirstRow(s, 500, kBlue) > 0 && !EndShown(s); }));
    screen_.Settle();
  }
};

// Each way of scrolling, repeated until the page stops moving, brings the
// end bar wholly into view above the command bar.
TEST_F(ScrollJourney, EveryWayReachesTheLastLine) {
  ASSERT_NO_FATAL_FAILURE(Open("/tall?px=3000"));
  struct Way {
    const char* name;
    std::function<void(OnScreen&)> step;
  } ways[] = {
      {"drag", [](OnScreen& s) { s.Drag(500, 400, 500, 120, 6); }},
      {"wheel", [](OnScreen& s) { s.Wheel(500, 250, 5); }},
      {"page down", [](OnScreen& s) { s.Key(XK_Page_Down); }},
      {"space", [](OnScreen& s) { s.Key(XK_space); }},
  };
  int round = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    if (round++) {
      ASSERT_NO_FATAL_FAILURE(Reopen("/tall?px=3000&r=" + std::to_string(round)));
    }
    QImage before;
    for (int i = 0; i < 40; ++i) {
      const QImage now = screen_.Screen();
      if (EndShown(now) || (i > 0 && now == before)) break;
      before = now;
      way.step(screen_);
      screen_.Settle(400);
    }
    EXPECT_TRUE(EndShown(screen_.Settle())) << "the end bar";
  }
  // A "#name" in the address.
  ASSERT_EQ(screen_.StartAgain(Url("/tall?px=3000#end")), 0);
  EXPECT_TRUE(screen_.WaitFor(EndShown, 10000)) << "#end";
}

// A page a little taller than the part of the view that shows it scrolls
// by the difference.
TEST_F(ScrollJourney, APageSlightlyTallerThanTheViewScrolls) {
  ASSERT_NO_FATAL_FAILURE(Open("/tall?px=3000"));
  const int top = FirstRow(screen_.Screen(), 500, kBlue);
  ASSERT_GT(top, 40) << "the page starts below the title bar";
  const int shown = kCommandBarTop - top;
  ASSERT_NO_FATAL_FAILURE(Reopen("/tall?px=" + std::to_string(shown + 20)));
  screen_.Tap(600, 300);  // the page takes the keys
  screen_.Key(XK_Page_Down);
  ASSERT_TRUE(screen_.WaitFor(EndShown, 10000));
  EXPECT_EQ(FirstRow(screen_.Settle(), 500, kBlue), -1) << "the band at the top went out of view";
}

// The find bar shows the match in the visible part of the page, below the
// bar.
TEST_F(ScrollJourney, FindShowsTheMatchBelowTheFindBar) {
  ASSERT_NO_FATAL_FAILURE(Open("/tall?px=3000"));
  const QImage browsing = screen_.Screen();
  screen_.Tap(785, 480);  // Search in Page
  ASSERT_TRUE(screen_.WaitForChange(browsing));
  screen_.Type("needle");
  screen_.Key(XK_Return);
  // The mark: the found word's yellow.
  auto marks = [](const QImage& s, int top) {
    return CountPixels(s, 0, top, OnScreen::kWidth, kCommandBarTop - top,
                       [](QRgb p) { return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 80; });
  };
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return marks(s, 0) > 50; })) << "the mark";
  const QImage found = screen_.Settle();
  // The bars above the page: the rows at its right edge down to the page's
  // white.
  int barsBottom = 0;
  while (barsBottom < kCommandBarTop && !Near(found.pixel(990, barsBottom), kWhite)) ++barsBottom;
  // The word is 12 or more rows high: its whole mark is below the bars.
  EXPECT_GT(marks(found, barsBottom), 12 * 40) << "the match in the visible part of the page";
  EXPECT_EQ(marks(found, 0), marks(found, barsBottom)) << "nothing of the match under the bars";
}

}  // namespace
}  // namespace journey
