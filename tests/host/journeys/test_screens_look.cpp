// Screens as a user sees them: the settings screen's check boxes beside
// their labels, the zoom value on the zoom bar's own ground, the carrier
// home favorite's address, and what each command of the More menu shows.
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// Commands of the command bar (y = 480).
constexpr int kBarY = 480, kFavoritesX = 357, kMoreX = 928;
// The More menu's rows (landscape: RSS first) while its list is at its top,
// and the x of their texts.
constexpr int kMenuX = 800, kMenuSettingY = 319, kMenuFullScreenY = 247;

bool Dark(QRgb p) { return qRed(p) < 0x70 && qGreen(p) < 0x70 && qBlue(p) < 0x70; }

// The rows of the page area (title bar to command bar, x below `right`)
// that hold a dark pixel.
int DarkRows(const QImage& s, int top, int right) {
  int rows = 0;
  for (int y = top; y < kCommandBarTop; ++y) {
    for (int x = 0; x < right; ++x) {
      if (Dark(s.pixel(x, y))) {
        ++rows;
        break;
      }
    }
  }
  return rows;
}

// The rightmost column of the page area below `top` with a dark pixel, -1
// when none.
int RightmostDark(const QImage& s, int top) {
  for (int x = s.width() - 1; x >= 0; --x)
    for (int y = top; y < kCommandBarTop; ++y)
      if (Dark(s.pixel(x, y))) return x;
  return -1;
}

// Whether two pictures are the same above the command bar (the title bar
// and the page).
bool SameAbove(const QImage& a, const QImage& b) {
  return a.copy(0, 0, OnScreen::kWidth, kCommandBarTop) == b.copy(0, 0, OnScreen::kWidth, kCommandBarTop);
}

class ScreensLookJourney : public JourneyTest {
 protected:
  // Taps the command bar's More and waits until the menu is shown.
  void OpenMenu() {
    const QImage before = screen_.Settle();
    screen_.Tap(kMoreX, kBarY);
    ASSERT_TRUE(screen_.WaitForChange(before)) << "the More menu";
  }
  // Opens the menu and drags its list to its end (the drag repeated until
  // the list no longer moves).
  void OpenMenuAtEnd() {
    ASSERT_NO_FATAL_FAILURE(OpenMenu());
    QImage before = screen_.Settle();
    for (int i = 0; i < 10; ++i) {
      screen_.Drag(kMenuX, 400, kMenuX, 110, 6);
      const QImage now = screen_.Settle();
      if (now == before) return;
      before = now;
    }
    FAIL() << "the menu's list did not come to its end";
  }
  // Chooses the menu row at `y` and waits until the screen settled.
  void Choose(int y) {
    const QImage before = screen_.Settle();
    screen_.Tap(kMenuX, y);
    screen_.WaitForChange(before);
    screen_.Settle();
  }
  // The rows of the menu at its end, counted from the last (Exit): 72
  // pixels apart.
  // Opens the menu at its end, drags its list back down (without a flick)
  // and answers the place of the row `fromLast` rows before the last, found
  // by where the rows of the end moved to.
  int MenuRowAboveTheEnd(int fromLast) {
    OpenMenuAtEnd();
    if (HasFatalFailure()) return -1;
    const QImage end = screen_.Settle();
    screen_.Drag(kMenuX, EndRow(4), kMenuX, EndRow(4) + 140, 20, 400);
    const QImage moved = screen_.Settle();
    // The band of the row 3 before the last (not the pressed one, which
    // shows pressed), left of the scroll bar, found again below.
    const int band = EndRow(3) - 30, height = 60;
    for (int d = 1; d + band + height < kCommandBarTop; ++d) {
      if (moved.copy(640, band + d, 290, height) == end.copy(640, band, 290, height)) return EndRow(fromLast) + d;
    }
    ADD_FAILURE() << "the menu's rows were not found after the drag";
    return -1;
  }
  static int EndRow(int fromLast) { return kEndLastRowY - 72 * fromLast; }
  static constexpr int kEndLastRowY = 398;
};

// Each check box of the settings screen stands left of its label: no pixel
// of the label's text lies on the box, and the label is there.
TEST_F(ScreensLookJourney, CheckBoxesStandBesideTheirLabels) {
  ASSERT_NO_FATAL_FAILURE(Open("/plain"));
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  Choose(kMenuSettingY);
  // The check boxes lie below the choices: the form is dragged up until
  // some of them are shown.
  const QRgb kOutline = 0xFF826432u;
  struct Box {
    int left, top, right, bottom;
  };
  auto findBoxes = [&](const QImage& s) {
    std::vector<Box> boxes;
    for (int x = 0; x < 200 && boxes.empty(); ++x) {
      int run = 0;
      for (int y = 70; y <= kCommandBarTop; ++y) {
        const bool on = y < kCommandBarTop && Near(s.pixel(x, y), kOutline);
        if (on) {
          ++run;
          continue;
        }
        if (run >= 24) {
          const int top = y - run, bottom = y - 1, mid = (top + bottom) / 2;
          int right = -1;
          for (int r = x + 6; r < x + 120 && right < 0; ++r)
            if (Near(s.pixel(r, mid), kOutline)) right = r;
          if (right > 0) boxes.push_back({x, top, right, bottom});
        }
        run = 0;
      }
    }
    return boxes;
  };
  std::vector<Box> boxes;
  for (int i = 0; i < 6 && boxes.size() < 2; ++i) {
    screen_.Drag(500, 400, 500, 250, 6);
    boxes = findBoxes(screen_.Settle());
  }
  const QImage shown = screen_.Screen();
  ASSERT_GE(boxes.size(), 2u) << "two check boxes on the screen";
  for (const Box& b : boxes) {
    SCOPED_TRACE("box at " + std::to_string(b.left) + "," + std::to_string(b.top));
    EXPECT_EQ(CountPixels(shown, b.left, b.top, b.right - b.left + 3, b.bottom - b.top + 1, Dark), 0)
        << "the label's text on the box";
    // The label's text, dark, or blue when the drag's press left its row
    // focused.
    EXPECT_GT(CountPixels(shown, b.right + 3, b.top, 400, b.bottom - b.top + 1,
                          [](QRgb p) { return std::min({qRed(p), qGreen(p), qBlue(p)}) < 0xA0; }),
              20)
        << "the label";
  }
}

// The favorite "MRL Home" that the browser makes at its first start opens
// the reserved address "http://homepage".
TEST_F(ScreensLookJourney, CarrierHomeFavoriteOpensTheReservedAddress) {
  // The program's debug lines name every address the view is about to load.
  setenv("CORVANE_DEBUG", "1", 1);
  Open("/plain");
  unsetenv("CORVANE_DEBUG");
  if (HasFatalFailure()) return;
  QImage before = screen_.Settle();
  screen_.Tap(kFavoritesX, kBarY);
  ASSERT_TRUE(screen_.WaitForChange(before)) << "the favorites";
  // The tiles: "FavoriteBar", then "MRL Home". The tile is made current
  // and opened with the OK key.
  screen_.Tap(293, 156);
  screen_.Settle();
  screen_.Key(XK_Return);
  const std::string opened = "OnBeforeNavigation() URL[http://homepage";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen_.errors().find(opened) == std::string::npos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const std::string log = screen_.errors();
  EXPECT_NE(log.find(opened), std::string::npos) << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
  EXPECT_EQ(log.find("URL[http://example"), std::string::npos);
}

// The zoom bar as the zoom keys open it, then the More menu's commands on
// the zoomed page.
TEST_F(ScreensLookJourney, ZoomAndTheMoreMenuShowWhatTheyDo) {
  ASSERT_NO_FATAL_FAILURE(Open("/long"));
  const int pageTop = 110;
  const QImage page = screen_.Settle();
  ASSERT_GT(DarkRows(page, pageTop, 900), 20) << "the page's text";
  // The zoom keys open the zoom bar; its value stands on the bar's own
  // ground, the page's text nowhere behind it.
  // The page takes the keys once it was tapped; the first zoom key opens
  // the bar at 100 %, each further one adds 25 %.
  screen_.Tap(500, 350);
  screen_.Settle();
  for (int i = 0; i < 3; ++i) {
    screen_.Key(XK_KP_Add);
    screen_.Settle();
  }
  const QRgb kGround = 0xFF3A322Cu;
  // The value's light tinted colour (its red and blue either way round),
  // not the white or grey of the page or of the buttons' signs.
  auto isValue = [](QRgb p) {
    const int r = qRed(p), g = qGreen(p), b = qBlue(p);
    const bool light = std::abs(g - 0xEB) < 28 && std::min(r, b) > 0xC0 && std::min(r, b) < 0xEC;
    return light && std::max(r, b) > 0xE0 && std::max(r, b) - std::min(r, b) >= 0x10;
  };
  struct Area {
    int left = 10000, top = 10000, right = -1, bottom = -1;
  } value;
  auto findValue = [&](const QImage& s) {
    value = Area();
    for (int y = pageTop; y < kCommandBarTop; ++y)
      for (int x = 880; x < OnScreen::kWidth; ++x)
        if (isValue(s.pixel(x, y))) {
          value.left = std::min(value.left, x);
          value.right = std::max(value.right, x);
          value.top = std::min(value.top, y);
          value.bottom = std::max(value.bottom, y);
        }
    return value.right - value.left >= 20 && value.bottom - value.top < 40;
  };
  ASSERT_TRUE(screen_.WaitFor(findValue, 20000)) << "the zoom value";
  {
    const QImage bar = screen_.Settle();
    ASSERT_TRUE(findValue(bar));
    // A ring of 2 to 4 pixels around the value: all of it the bar's ground.
    int ring = 0, ground = 0;
    for (int y = value.top - 4; y <= value.bottom + 4; ++y)
      for (int x = value.left - 4; x <= value.right + 4; ++x) {
        const bool inner = x >= value.left - 1 && x <= value.right + 1 && y >= value.top - 1 && y <= value.bottom + 1;
        if (inner || x < 0 || x >= OnScreen::kWidth) continue;
        ++ring;
        if (Near(bar.pixel(x, y), kGround)) ++ground;
      }
    EXPECT_EQ(ground, ring) << "the ground around the value at " << value.left << "," << value.top << " to "
                            << value.right << "," << value.bottom;
  }
  // The bar's close button (its top left part) closes it; the page stays at
  // its zoom, wider than the view.
  {
    const QImage before = screen_.Screen();
    screen_.Tap((value.left + value.right) / 2, value.top - 35);
    ASSERT_TRUE(screen_.WaitForChange(before)) << "the zoom bar closed";
  }
  const QImage zoomed = screen_.Settle();
  ASSERT_GE(RightmostDark(zoomed, pageTop), OnScreen::kWidth - 12) << "the zoomed text runs past the view's edge";

  // Normal Screen View: this platform has no full-screen switch; the menu
  // closes and the page is shown as it was.
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  Choose(kMenuFullScreenY);
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return SameAbove(s, zoomed); }, 10000)) << "Normal Screen View";

  // Send URL: nothing here sends a URL; the menu closes, the page is back.
  const int sendUrl = MenuRowAboveTheEnd(5);
  ASSERT_GT(sendUrl, 0);
  Choose(sendUrl);
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return SameAbove(s, zoomed); }, 10000)) << "Send URL";

  // Column View: the page is laid out again in the view's width at its
  // zoom: the text wraps inside the view and takes more lines.
  const int zoomedRows = DarkRows(zoomed, pageTop, OnScreen::kWidth);
  ASSERT_NO_FATAL_FAILURE(OpenMenuAtEnd());
  Choose(EndRow(4));
  EXPECT_TRUE(screen_.WaitFor(
      [&](const QImage& s) {
        return RightmostDark(s, pageTop) < OnScreen::kWidth - 12 && DarkRows(s, pageTop, OnScreen::kWidth) > zoomedRows;
      },
      20000))
      << "Column View: text up to column " << RightmostDark(screen_.Screen(), pageTop);

  // Optimization Mode: the next page is shown without the title bar, from
  // the top of the screen.
  ASSERT_NO_FATAL_FAILURE(OpenMenuAtEnd());
  Choose(EndRow(1));
  const QRgb kPage = 0xFF336699u;
  ASSERT_EQ(screen_.StartAgain(Url("/coloured")), 0);
  ASSERT_FALSE(WaitForRequest("GET", "/coloured").empty());
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return FirstRow(s, 500, kPage) >= 0 && FirstRow(s, 500, kPage) < 20; },
                              20000))
      << "the page from row " << FirstRow(screen_.Screen(), 500, kPage);
}

}  // namespace
}  // namespace journey
