// The pictures of the screens as a user meets them: every image of the More
// menu, the favorites screen, the add-favorite dialog, the certificate
// screens and the on-screen keyboard shows a symbol of the icon theme the
// command bar's come from (dark ink, or white on a coloured tile), no flat
// square of one colour; and a saved scrap opens with its picture.
#include <X11/keysym.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// The theme's colours as the art draws them: the ink of symbols on light
// grounds, the gold of the add-favorite star, the orange of the favorites
// badges, the light face of the keyboard's special keys, and the green tile
// of the certificate screens with its white symbol.
constexpr QRgb kInk = 0xFF223C5Cu, kGold = 0xFFF4B624u, kOrange = 0xFFEC8420u, kKeyFace = 0xFFCED8E4u,
               kCertTile = 0xFF348454u, kWhite = 0xFFFFFFFFu, kMagenta = 0xFFFF00FFu;

// Pixels within 24 of `colour` in each channel in the rectangle.
int Inked(const QImage& s, int x, int y, int w, int h, QRgb colour) {
  return CountPixels(s, x, y, w, h, [&](QRgb p) {
    return std::abs(qRed(p) - qRed(colour)) < 24 && std::abs(qGreen(p) - qGreen(colour)) < 24 &&
           std::abs(qBlue(p) - qBlue(colour)) < 24;
  });
}

struct Area {
  const char* what;
  int x, y, w, h;
  QRgb colour;
  int least;  // pixels of the colour
};

using ArtJourney = JourneyTest;

TEST_F(ArtJourney, MenusFavoritesKeyboardAndCertificatesShowSymbols) {
  ASSERT_NO_FATAL_FAILURE(Open("/photo"));
  auto shows = [&](const char* screen, const std::vector<Area>& areas) {
    SCOPED_TRACE(screen);
    auto all = [&](const QImage& s) {
      for (const Area& a : areas)
        if (Inked(s, a.x, a.y, a.w, a.h, a.colour) < a.least) return false;
      return true;
    };
    const bool shown = screen_.WaitFor(all, 15000);
    const QImage s = screen_.Screen();
    for (const Area& a : areas) EXPECT_GE(Inked(s, a.x, a.y, a.w, a.h, a.colour), a.least) << a.what;
    return shown;
  };

  // The More menu (landscape: its first five rows in view): each row's icon.
  screen_.Tap(928, 480);
  std::vector<Area> rows;
  for (int row = 0; row < 5; ++row) rows.push_back({"a menu row's icon", 610, 70 + 72 * row, 74, 64, kInk, 40});
  EXPECT_TRUE(shows("More", rows));
  screen_.Tap(300, 250);  // outside the menu: it closes
  screen_.Settle();

  // Favorites: the header's back button, the tiles' corner buttons and the
  // screen's two corner badges.
  screen_.Tap(357, 480);
  EXPECT_TRUE(shows("Favorites", {{"the header's back button", 905, 5, 90, 55, kInk, 30},
                                  {"the first tile's corner button", 140, 90, 52, 48, kInk, 10},
                                  {"the second tile's corner button", 330, 90, 52, 48, kInk, 10},
                                  {"the top-left badge", 0, 62, 36, 36, kOrange, 100},
                                  {"the bottom-right badge", 896, 336, 40, 40, kOrange, 100}}));
  screen_.Tap(832, 471);  // Close
  screen_.Settle();

  // Add Favorite: the dialog's title band carries the new favorite's star.
  screen_.Tap(215, 480);
  EXPECT_TRUE(shows("Add Favorite", {{"the title band's star", 190, 28, 620, 60, kGold, 150}}));
  screen_.Tap(649, 352);  // Cancel
  screen_.Settle();

  // Root Certificates (More, Setting, Advanced Setting, Security Settings,
  // each scrolled to its end): the certificate screens' header icon, a
  // white certificate on a green tile.
  screen_.Tap(928, 480);
  screen_.WaitForChange(screen_.Screen());
  screen_.Settle();
  struct Step {
    int drags;  // drags up before the tap
    int x, y;
  } steps[] = {{0, 800, 318}, {4, 500, 325}, {1, 500, 334}, {1, 500, 336}};
  for (const Step& step : steps) {
    for (int i = 0; i < step.drags; ++i) {
      screen_.Drag(500, 400, 500, 110, 10);
      screen_.Settle();
    }
    const QImage before = screen_.Screen();
    screen_.Tap(step.x, step.y);
    ASSERT_TRUE(screen_.WaitForChange(before)) << step.x << "," << step.y;
    screen_.Settle();
  }
  EXPECT_TRUE(shows("Root Certificates", {{"the header icon's tile", 10, 5, 62, 52, kCertTile, 300},
                                          {"the header icon's certificate", 22, 14, 38, 34, kWhite, 40}}));
  // Each screen's Close leads back to the one it came from, the last one
  // to the page with the browsing command bar.
  auto browsing = [](const QImage& s) { return Inked(s, 890, 440, 80, 30, kInk) > 20; };
  for (int i = 0; i < 4 && !browsing(screen_.Screen()); ++i) {
    const QImage before = screen_.Screen();
    screen_.Tap(832, 471);  // Close
    screen_.WaitForChange(before);
    screen_.Settle();
  }
  ASSERT_TRUE(screen_.WaitFor(browsing)) << "the browsing command bar";

  // The on-screen keyboard of the address bar: the backspace symbol and
  // the special keys' faces at the rows' ends.
  screen_.Tap(400, 72);
  EXPECT_TRUE(shows("the keyboard", {{"the backspace key", 845, 380, 140, 60, kInk, 40},
                                     {"Caps Lock", 5, 380, 140, 60, kKeyFace, 3000},
                                     {"the symbols key", 5, 445, 140, 60, kKeyFace, 3000}}));
}

// A scrap of a page's picture, saved and opened from the scrapbook, shows
// that picture: the scrap's own page (a local file of the device) reads
// its picture from the device's scrap folder.
TEST_F(ArtJourney, ASavedScrapOpensWithItsPicture) {
  ASSERT_NO_FATAL_FAILURE(Open("/photo"));
  auto magenta = [](const QImage& s) { return Inked(s, 0, 100, OnScreen::kWidth, kCommandBarTop - 100, kMagenta); };
  // More, Scrap; a rectangle dragged over the picture; the scrap bar's Save.
  screen_.Tap(928, 480);
  screen_.WaitForChange(screen_.Screen());
  screen_.Settle();
  screen_.Tap(800, 390);  // Scrap
  screen_.WaitForChange(screen_.Screen());
  screen_.Settle();
  screen_.Drag(100, 150, 400, 300, 10);
  // The scrap bar: its picture's green frame.
  ASSERT_TRUE(screen_.WaitFor([](const QImage& s) {
    return CountPixels(s, 0, 60, 1000, 370, [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 180 && qBlue(p) < 100; }) >
           200;
  })) << "the scrap bar";
  screen_.Settle();
  screen_.Tap(166, 471);  // Save
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return magenta(s) >= 600 * 240 * 9 / 10; })) << "the page again";
  screen_.Settle();
  // More, scrolled by one row: Scrapbook under where Scrap was; its card.
  screen_.Tap(928, 480);
  screen_.WaitForChange(screen_.Screen());
  screen_.Settle();
  screen_.Drag(800, 400, 800, 328, 24);
  screen_.Settle();
  screen_.Tap(800, 390);  // Scrapbook
  ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return Inked(s, 60, 236, 180, 110, kMagenta) > 10000; }))
      << "the scrapbook's card";
  screen_.Settle();
  screen_.Tap(148, 290);
  // The scrap's page: 300 by 150 pixels of the picture at its left, nothing
  // of the photo's page (whose picture is 600 pixels wide).
  const bool shown = screen_.WaitFor([&](const QImage& s) {
    return magenta(s) >= 300 * 150 * 9 / 10 &&
           Inked(s, 320, 100, OnScreen::kWidth - 320, kCommandBarTop - 100, kMagenta) == 0;
  });
  EXPECT_TRUE(shown) << magenta(screen_.Screen()) << " magenta pixels";
}

}  // namespace
}  // namespace journey
