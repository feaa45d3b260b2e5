// Frames as a user meets them: a frameset page whose second frame is a
// frameset page of its own (a banner over a nested frameset of two frames)
// shows every frame's document in its place, a link targeted at another
// frame loads there and nowhere else, and a drag and the wheel move the
// content of the frame under the finger alone.
#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

constexpr QRgb kLime = 0xFF00FF00u, kGold = 0xFFFFD700u, kTeal = 0xFF008080u, kNavy = 0xFF000080u,
               kRed = 0xFFFF0000u, kMaroon = 0xFF800000u, kBlack = 0xFF000000u, kMagenta = 0xFFFF00FFu;

// Pixels of a colour within a rectangle of the screen.
int CountIn(const QImage& s, QRgb colour, int x, int y, int w, int h) {
  return CountPixels(s, x, y, w, h, [&](QRgb p) { return Near(p, colour); });
}

// The frames' places: the page area's top (the first lime row of the
// left frame) and from it, on a view 1000 wide, the left frame's 30%, the
// banner's 120 rows and the two halves of what is right of the left frame.
struct Places {
  int top = -1;
  static constexpr int kSplit = 300, kBanner = 120, kHalf = 650;
};

// Whether each frame shows its colour in its own place, a margin of 6
// pixels kept from every edge: the left frame lime (below its link), the
// banner gold, the nested frames `main` and navy.
bool FramesInPlace(const QImage& s, int top, QRgb main) {
  if (top < 0) return false;
  const int bottom = kCommandBarTop - 6;
  const int below = top + Places::kBanner;
  struct Area {
    QRgb colour;
    int x, y, right, bottom;
  } areas[] = {{kLime, 6, top + 60, Places::kSplit - 6, bottom},
               {kGold, Places::kSplit + 6, top + 6, OnScreen::kWidth - 6, below - 6},
               {main, Places::kSplit + 6, below + 6, Places::kHalf - 6, bottom},
               {kNavy, Places::kHalf + 6, below + 6, OnScreen::kWidth - 6, bottom}};
  for (const Area& a : areas) {
    const int w = a.right - a.x, h = a.bottom - a.y;
    if (w <= 0 || h <= 0 || CountIn(s, a.colour, a.x, a.y, w, h) != w * h) return false;
  }
  return true;
}

using FramesJourney = JourneyTest;

TEST_F(FramesJourney, FramesAreDrawnInPlaceTargetedLinksLoadThereAndEachFrameScrollsAlone) {
  ASSERT_NO_FATAL_FAILURE(Open("/fs/top"));
  // Both frames and the frames of the second frame's own frameset come.
  for (const char* path : {"/fs/nav", "/fs/inner", "/fs/fill?c=gold", "/fs/fill?c=teal", "/fs/fill?c=navy"})
    ASSERT_FALSE(WaitForRequest("GET", path, 20000).empty()) << path;
  int top = -1;
  const bool placed = screen_.WaitFor(
      [&](const QImage& s) {
        top = FirstRow(s, 150, kLime);
        return FramesInPlace(s, top, kTeal);
      },
      20000);
  QImage shown = screen_.Screen();
  ASSERT_TRUE(placed) << "lime from row " << top << "; gold " << CountIn(shown, kGold, 0, 0, OnScreen::kWidth, kCommandBarTop)
                      << ", teal " << CountIn(shown, kTeal, 0, 0, OnScreen::kWidth, kCommandBarTop) << ", navy "
                      << CountIn(shown, kNavy, 0, 0, OnScreen::kWidth, kCommandBarTop);
  // The page area starts below the title bar, and the frameset's noframes
  // content is not shown.
  EXPECT_GT(top, 60);
  EXPECT_LT(top, 160);
  EXPECT_EQ(CountIn(shown, kMagenta, 0, 0, OnScreen::kWidth, kCommandBarTop), 0);

  // The link "GO" at the left frame's top is targeted at "main": its
  // document loads there, and the other frames and the page stay.
  int linkX = 0, linkY = 0, linkPixels = 0;
  for (int y = top; y < top + 60; ++y) {
    for (int x = 0; x < Places::kSplit; ++x) {
      if (Near(shown.pixel(x, y), kBlack)) linkX += x, linkY += y, ++linkPixels;
    }
  }
  ASSERT_GT(linkPixels, 100) << "the link's text is drawn at the left frame's top";
  screen_.Tap(linkX / linkPixels, linkY / linkPixels);
  ASSERT_FALSE(WaitForRequest("GET", "/fs/fill?c=red", 20000).empty());
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return FramesInPlace(s, top, kRed); }, 20000))
      << "red " << CountIn(screen_.Screen(), kRed, 0, 0, OnScreen::kWidth, kCommandBarTop);
  shown = screen_.Screen();
  EXPECT_EQ(CountIn(shown, kTeal, 0, 0, OnScreen::kWidth, kCommandBarTop), 0) << "the red page replaced the teal";
  int pages = 0;
  for (const std::string& line : Log()) pages += line.find("GET /fs/top ") != std::string::npos ? 1 : 0;
  EXPECT_EQ(pages, 1) << "the frameset page itself is not loaded again";

  // A drag up in the left frame shows its maroon band (447 rows down its
  // document), in that frame alone: the banner stays where it was.
  EXPECT_EQ(CountIn(shown, kMaroon, 0, top, Places::kSplit, kCommandBarTop - top), 0);
  const auto maroonShown = [&](const QImage& s) {
    return CountIn(s, kMaroon, 0, top, Places::kSplit, kCommandBarTop - top) >= 200 * 50;
  };
  bool moved = false;
  for (int drag = 0; drag < 4 && !moved; ++drag) {
    screen_.Drag(150, kCommandBarTop - 20, 150, top + 40, 12);
    moved = screen_.WaitFor(maroonShown, 5000);
  }
  shown = screen_.Screen();
  EXPECT_TRUE(moved) << "maroon " << CountIn(shown, kMaroon, 0, 0, OnScreen::kWidth, kCommandBarTop);
  EXPECT_EQ(CountIn(shown, kMaroon, Places::kSplit, 0, OnScreen::kWidth - Places::kSplit, kCommandBarTop), 0);
  const int w = OnScreen::kWidth - Places::kSplit - 12;
  EXPECT_EQ(CountIn(shown, kGold, Places::kSplit + 6, top + 6, w, Places::kBanner - 12), w * (Places::kBanner - 12))
      << "the banner frame did not move";

  // The wheel over the left frame turns it back to its top: its link shows
  // again and the band goes.
  screen_.Wheel(150, top + 150, -5);
  EXPECT_TRUE(screen_.WaitFor(
      [&](const QImage& s) {
        return CountIn(s, kMaroon, 0, top, Places::kSplit, kCommandBarTop - top) == 0 &&
               CountIn(s, kBlack, 0, top, Places::kSplit, 60) > 100;
      },
      10000))
      << "maroon " << CountIn(screen_.Screen(), kMaroon, 0, top, Places::kSplit, kCommandBarTop - top);
}

}  // namespace
}  // namespace journey
