// Big pages as a user meets them: plain text of one and of five megabytes
// opens at its first line, the find bar takes it to its last lines, and
// drags move the page to its very end, away from it and back.
#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// The page's end (core_server.py's /text): three lines of underscores,
// rules hundreds of pixels long that no line of words draws, in the page
// area (below the title bar or the find bar, above the command bar).
constexpr int kBandRun = 250;
constexpr int kPageAreaTop = 100;

bool Dark(QRgb p) { return qRed(p) < 128 && qGreen(p) < 128 && qBlue(p) < 128; }

// Whether row y holds a dark run of at least kBandRun pixels.
bool BandRow(const QImage& s, int y) {
  int run = 0;
  for (int x = 0; x < OnScreen::kWidth; ++x) {
    run = Dark(s.pixel(x, y)) ? run + 1 : 0;
    if (run >= kBandRun) return true;
  }
  return false;
}

struct Band {
  int first = -1;
  int last = -1;
  int lines = 0;  // runs of consecutive band rows
};

// The end rules in the page area.
Band EndBand(const QImage& s) {
  Band band;
  bool previous = false;
  for (int y = kPageAreaTop; y < kCommandBarTop; ++y) {
    const bool row = BandRow(s, y);
    if (row && !previous) ++band.lines;
    if (row && band.first < 0) band.first = y;
    if (row) band.last = y;
    previous = row;
  }
  return band;
}

// The whole end shows: its three rules, the last one with the page's empty
// lines below it before the command bar.
bool EndShown(const QImage& s) {
  const Band band = EndBand(s);
  return band.lines == 3 && band.last + 8 < kCommandBarTop;
}

// Text is drawn in the page area: dark pixels of glyphs, and no rule.
bool TextShown(const QImage& s) {
  return CountPixels(s, 0, 120, OnScreen::kWidth, kCommandBarTop - 120, Dark) > 1500 && EndBand(s).lines == 0;
}

using BigPagesJourney = JourneyTest;

// The way to the end of a text of megabytes is the find bar (the End key is
// the device's end-call key, and a drag moves the page by a screen): the
// word "finis" above the end rules, found, shows the page's last lines; a
// drag up then reaches the end, a drag down moves the page away from it and
// another drag up brings the end back.
TEST_F(BigPagesJourney, PlainTextOfOneAndFiveMegabytesScrollsToItsEnd) {
  const struct {
    const char* path;
    int limitMs;  // for the page to come and be drawn (generous: the sanitizer build)
  } pages[] = {{"/text?kb=1024", 30000}, {"/text?kb=5120", 60000}};
  // A page from the network that is larger than four fifths of the cache's
  // budget is refused as too large: the cache is set to 40 MiB (its budget
  // is then 7,536,640 bytes), as a user sets it in the settings.
  const std::filesystem::path program = std::filesystem::path(screen_.root()) / "NANDFlash" / "CorvaneWM";
  std::filesystem::create_directories(program);
  std::ofstream(program / "cwconfiguration.ini") << "[STORAGE_SPACE]\r\nCACHE=int:41943040\r\n";
  ASSERT_NO_FATAL_FAILURE(Open("/plain"));
  // Drags up until the end band shows or the page stops moving.
  auto dragToEnd = [&] {
    QImage before;
    for (int i = 0; i < 6; ++i) {
      const QImage now = screen_.Settle();
      if (EndShown(now) || (i > 0 && now == before)) break;
      before = now;
      screen_.Drag(500, 400, 500, 150, 6);
    }
    return EndShown(screen_.Settle());
  };
  for (const auto& page : pages) {
    SCOPED_TRACE(page.path);
    ASSERT_EQ(screen_.StartAgain(Url(page.path)), 0);
    ASSERT_FALSE(WaitForRequest("GET", "/text", page.limitMs).empty());
    // The first lines, not the end.
    ASSERT_TRUE(screen_.WaitFor(TextShown, page.limitMs)) << "the page's first lines";
    const QImage first = screen_.Settle();
    screen_.Tap(785, 480);  // Search in Page
    ASSERT_TRUE(screen_.WaitForChange(first));
    screen_.Type("finis");
    screen_.Key(XK_Return);
    // The found word's mark (yellow) in the page area.
    ASSERT_TRUE(screen_.WaitFor(
        [](const QImage& s) {
          return CountPixels(s, 0, kPageAreaTop, OnScreen::kWidth, kCommandBarTop - kPageAreaTop, [](QRgb p) {
                   return qRed(p) > 200 && qGreen(p) > 200 && qBlue(p) < 120;
                 }) > 50;
        },
        20000))
        << "the found word";
    ASSERT_TRUE(dragToEnd()) << "the end rules after a drag up";
    const int bottom = EndBand(screen_.Screen()).last;
    // A drag down moves the end out of view (past the command bar); drags
    // up bring it back to the same place.
    screen_.Drag(500, 150, 500, 400, 6);
    ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return !EndShown(s); }, 10000)) << "the drag down";
    ASSERT_TRUE(dragToEnd()) << "the drag back up";
    EXPECT_NEAR(EndBand(screen_.Screen()).last, bottom, 2) << "the end stays at the bottom of the view";
  }
}

}  // namespace
}  // namespace journey
