// The favorites a user reaches from the window: the favorites' options offer
// Send, which opens the send dialog (its tiles tick on a tap), and the text
// "offline:favorite" handed to the running program (a second start with it)
// shows the offline favorites, whose Cancel goes back to the page.
#include <cstdlib>
#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// The commands of the browser view's bar and the soft keys of a screen's
// bar (left, right) at y = 480.
constexpr int kBarY = 480;
constexpr int kFavoritesX = 357;
constexpr int kSoftLeftX = 166, kSoftRightX = 830;
// The favorites' options panel (touch mode): Add Favorite, New Folder,
// Send, Delete All, from its top down.
constexpr int kPanelX = 820;
// The check box at the top left of the send dialog's first tile.
constexpr int kFirstTileX = 38, kFirstTileY = 114;

// A tick's green.
bool IsTick(QRgb p) { return qGreen(p) > 100 && qGreen(p) > qRed(p) + 50 && qGreen(p) > qBlue(p) + 50; }
int Ticks(const QImage& s) { return CountPixels(s, 0, 70, 1000, 330, IsTick); }
// The dark text of a command bar's label.
bool IsLabel(QRgb p) { return qRed(p) < 90 && qGreen(p) < 90 && qBlue(p) < 120; }
int LeftLabel(const QImage& s) { return CountPixels(s, 20, kCommandBarTop + 15, 290, 60, IsLabel); }
int RightLabel(const QImage& s) { return CountPixels(s, 690, kCommandBarTop + 15, 290, 60, IsLabel); }
// A folder tile's yellow folder picture.
bool IsFolder(QRgb p) { return qRed(p) > 220 && qGreen(p) > 160 && qBlue(p) < 90; }
int Folders(const QImage& s) { return CountPixels(s, 0, 70, 1000, 330, IsFolder); }

class FavoritesReachJourney : public JourneyTest {
 protected:
  bool TapAndWait(int x, int y) {
    const QImage before = screen_.Screen();
    screen_.Tap(x, y);
    return screen_.WaitForChange(before);
  }
  // The row of the options panel that shows `row` (0 the top one): the
  // panel's rows are the text runs in its column.
  int PanelRowY(const QImage& s, int row) {
    int runs = 0;
    bool inText = false;
    for (int y = 70; y < kCommandBarTop; ++y) {
      const bool text = CountPixels(s, kPanelX - 150, y, 300, 1, IsLabel) > 0;
      if (text && !inText) {
        if (runs == row) return y + 8;
        ++runs;
      }
      inText = text;
    }
    return -1;
  }
};

TEST_F(FavoritesReachJourney, SendAndTheOfflineFavoritesAreReachedFromTheWindow) {
  ASSERT_NO_FATAL_FAILURE(Open("/plain"));
  const QImage page = screen_.Screen();
  auto pageShown = [&](const QImage& s) { return s.copy(0, 100, 400, 100) == page.copy(0, 100, 400, 100); };

  // Favorites, Options, Send: the send dialog, whose first tile (the
  // carrier home) ticks and unticks on a tap.
  ASSERT_TRUE(TapAndWait(kFavoritesX, kBarY)) << "the favorites";
  ASSERT_TRUE(TapAndWait(kSoftLeftX, kBarY)) << "the options";
  const int sendY = PanelRowY(screen_.Screen(), 2);
  ASSERT_GT(sendY, 0) << "a third row in the options";
  ASSERT_TRUE(TapAndWait(kPanelX, sendY)) << "Send";
  const int ticksBefore = Ticks(screen_.Screen());
  ASSERT_TRUE(TapAndWait(kFirstTileX, kFirstTileY)) << "a tile of the send dialog";
  const int ticksAfter = Ticks(screen_.Screen());
  EXPECT_GT(std::abs(ticksAfter - ticksBefore), 20) << "the tile's tick changed: the send dialog is up";
  EXPECT_GT(LeftLabel(screen_.Screen()), 20) << "its Send";
  // Close the dialog, then the favorites.
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "the send dialog's Close";
  screen_.Tap(kSoftRightX, kBarY);
  ASSERT_TRUE(screen_.WaitFor(pageShown, 20000)) << "the page again";

  // The offline favorites: handed to the running program, shown over the
  // page with its folders, an empty left key and Cancel; Cancel goes back.
  EXPECT_EQ(screen_.StartAgain("offline:favorite"), 0);
  ASSERT_TRUE(screen_.WaitFor(
      [&](const QImage& s) { return !pageShown(s) && Folders(s) > 100 && LeftLabel(s) == 0 && RightLabel(s) > 20; },
      20000))
      << "the offline favorites";
  screen_.Tap(kSoftRightX, kBarY);
  EXPECT_TRUE(screen_.WaitFor(pageShown, 20000)) << "Cancel goes back to the page";
}

}  // namespace
}  // namespace journey
