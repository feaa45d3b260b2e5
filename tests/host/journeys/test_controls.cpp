// A page's form controls as a user meets them: every field drawn in the
// state it has (texts, boxes, round radio buttons, the chosen option, button
// labels), taps that change the picture and the value together, and a form
// that sends what the screen shows.
#include <string>
#include <utility>
#include <vector>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

constexpr QRgb kBlue = 0xFF0000FFu;
// The rows of the list of options a select list opens.
constexpr QRgb kListRow = 0xFFF7F7F7u;

// Ink darker than a field's grey frame.
bool Dark(QRgb p) { return qGray(p) < 100; }
// Close to the page's white.
bool Light(QRgb p) { return qGray(p) > 200; }

// A control's box on /controls: pixels from the page's top left.
struct Box {
  const char* what;
  int x, y, w, h;
};

class ControlsJourney : public JourneyTest {
 protected:
  // Opens /controls and finds the page's top by its blue band.
  void OpenControls() {
    ASSERT_NO_FATAL_FAILURE(Open("/controls"));
    top_ = FirstRow(screen_.Screen(), 500, kBlue);
    ASSERT_GT(top_, 0) << "the page's band";
  }
  // Dark pixels inside a box, `inset` pixels in from its edges.
  int DarkIn(const QImage& s, const Box& b, int inset) const {
    return CountPixels(s, kPageLeft + b.x + inset, top_ + b.y + inset, b.w - 2 * inset, b.h - 2 * inset, Dark);
  }
  QRgb At(const QImage& s, int x, int y) const { return s.pixel(kPageLeft + x, top_ + y); }
  // A radio button of 13 pixels at (x, y) as the screen shows it: round
  // (its corners stay light) with a ring, dark in the middle when chosen.
  bool RadioShows(const QImage& s, int x, int y, bool on) const {
    for (const auto& [cx, cy] : {std::pair{0, 0}, {12, 0}, {0, 12}, {12, 12}, {2, 2}, {10, 2}, {2, 10}, {10, 10}})
      if (!Light(At(s, x + cx, y + cy))) return false;
    const QRgb ring = At(s, x + 6, y + 1);
    return qBlue(ring) - qRed(ring) >= 20 && Dark(At(s, x + 6, y + 6)) == on;
  }
  // A box of 13 pixels with its tick (a few dark pixels) or without.
  bool BoxShows(const QImage& s, int x, int y, bool on) const {
    const int ticks = DarkIn(s, Box{"box", x, y, 13, 13}, 0);
    return on ? ticks >= 6 : ticks == 0;
  }
  // The last column of a box with a dark pixel (screen x), or -1.
  int RightmostDark(const QImage& s, const Box& b) const {
    for (int x = b.x + b.w - 1; x >= b.x; --x)
      if (CountPixels(s, kPageLeft + x, top_ + b.y, 1, b.h, Dark) > 0) return kPageLeft + x;
    return -1;
  }
  // The runs of rows (first, last) of a colour at column x, each at least
  // 20 rows high: the rows of the list of a select's options.
  static std::vector<std::pair<int, int>> RowsOf(const QImage& s, int x, QRgb colour) {
    std::vector<std::pair<int, int>> rows;
    int from = -1;
    for (int y = 0; y <= s.height(); ++y) {
      const bool in = y < s.height() && Near(s.pixel(x, y), colour);
      if (in && from < 0) from = y;
      if (!in && from >= 0) {
        if (y - from >= 20) rows.emplace_back(from, y - 1);
        from = -1;
      }
    }
    return rows;
  }
  int top_ = -1;
};

TEST_F(ControlsJourney, ControlsShowTheirStateAndTapsChangeItAndTheValue) {
  ASSERT_NO_FATAL_FAILURE(OpenControls());
  const QImage shown = screen_.Screen();
  // Each field's text inside its frame: every text input, the text area,
  // the select list's chosen option and each button's label.
  const Box texts[] = {{"t1", 10, 20, 160, 22},     {"t2", 200, 20, 160, 22},       {"t3", 390, 20, 160, 22},
                       {"ta", 10, 60, 210, 40},     {"select", 10, 120, 150, 22},   {"submit", 200, 120, 38, 22},
                       {"button input", 260, 120, 36, 22}, {"button", 320, 120, 36, 22}, {"reset", 380, 120, 36, 22}};
  for (const Box& b : texts) EXPECT_GE(DarkIn(shown, b, 2), 20) << b.what;
  EXPECT_TRUE(BoxShows(shown, 250, 60, true)) << "c1 checked";
  EXPECT_TRUE(BoxShows(shown, 280, 60, false)) << "c2 not checked";
  EXPECT_TRUE(RadioShows(shown, 250, 90, true)) << "radio one chosen";
  EXPECT_TRUE(RadioShows(shown, 280, 90, false)) << "radio two";
  EXPECT_TRUE(RadioShows(shown, 310, 90, false)) << "radio three";

  // A tap checks the second box; a tap on the second radio button moves
  // the dot to it.
  screen_.Tap(kPageLeft + 286, top_ + 66);
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return BoxShows(s, 280, 60, true); }, 15000)) << "c2 checked";
  screen_.Tap(kPageLeft + 286, top_ + 96);
  EXPECT_TRUE(screen_.WaitFor(
      [&](const QImage& s) { return RadioShows(s, 280, 90, true) && RadioShows(s, 250, 90, false); }, 15000))
      << "the dot moved to radio two";
  const QImage tapped = screen_.Settle();
  EXPECT_TRUE(BoxShows(tapped, 250, 60, true)) << "c1 stays checked";
  EXPECT_TRUE(RadioShows(tapped, 310, 90, false)) << "radio three stays off";

  // A tap on the select list opens its list of options over the page; a
  // tap on the third row chooses Gamma, which the box then shows (a wider
  // word than Beta).
  const Box chosenText = {"select text", 12, 121, 110, 20};
  const int betaEnds = RightmostDark(tapped, chosenText);
  ASSERT_GT(betaEnds, 0) << "Beta";
  screen_.Tap(kPageLeft + 60, top_ + 131);
  std::vector<std::pair<int, int>> rows;
  EXPECT_TRUE(screen_.WaitFor(
      [&](const QImage& s) { return (rows = RowsOf(s, 500, kListRow)).size() == 3; }, 15000))
      << "the list shows three rows";
  ASSERT_EQ(rows.size(), 3u);
  screen_.Tap(500, (rows[2].first + rows[2].second) / 2);
  EXPECT_TRUE(screen_.WaitFor(
      [&](const QImage& s) { return RowsOf(s, 500, kListRow).empty() && RightmostDark(s, chosenText) >= betaEnds + 8; },
      15000))
      << "Gamma shows in the box";

  // The form sends what the screen shows.
  screen_.Tap(kPageLeft + 215, top_ + 131);
  EXPECT_EQ(WaitForRequest("GET", "/echo?"), "/echo?t1=Alpha&t2=Bravo&t3=Charlie&ta=Delta&c1=on&c2=on&r=two&s=g&go=Send");
}

}  // namespace
}  // namespace journey
