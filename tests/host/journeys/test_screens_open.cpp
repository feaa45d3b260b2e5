// Screens as a user opens what they list: a tap on a favorites tile, on a
// history row, on a root certificate and on the page's certificate opens
// it, and the certificate and page information rows are readable (no
// separator line runs through a text, every row between two lines holds its
// label and its value, and the last row of the page information scrolls
// into view). The https page comes from a TLS server on loopback whose
// chain ends in a root placed on the device.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// The commands of the browser view's bar and the soft keys of a screen's
// (left, right) at y = 480.
constexpr int kBarY = 480;
constexpr int kAddFavoriteX = 215, kFavoritesX = 357, kHistoryX = 640, kMoreX = 928;
constexpr int kSoftRightX = 830;
// The client area of a full-screen dialog: below its title, above the bar.
constexpr int kClientTop = 62;

bool IsText(QRgb p) {
  // The labels (0x191919) and values (0x787878) and their smoothed edges.
  const int r = qRed(p), g = qGreen(p), b = qBlue(p);
  return std::max({r, g, b}) < 170 && std::abs(r - g) < 24 && std::abs(g - b) < 24;
}

// A row that a separator line crosses: most of the width in one colour
// that is not the screen's white (whatever the line's picture).
bool IsSeparatorRow(const QImage& s, int y) {
  const QRgb line = s.pixel(500, y);
  if (qRed(line) > 235 && qGreen(line) > 235 && qBlue(line) > 235) return false;
  return CountPixels(s, 40, y, 900, 1, [&](QRgb p) { return Near(p, line); }) > 600;
}

std::vector<int> SeparatorRows(const QImage& s) {
  std::vector<int> rows;
  for (int y = kClientTop; y < kCommandBarTop; ++y) {
    if (IsSeparatorRow(s, y)) rows.push_back(y);
  }
  return rows;
}

bool HasText(const QImage& s, int y) { return CountPixels(s, 20, y, 880, 1, IsText) > 0; }

// The runs of text rows from row `from` up to (not with) row `to`.
int TextRuns(const QImage& s, int from, int to) {
  int runs = 0;
  bool inText = false;
  for (int y = from; y < to; ++y) {
    const bool text = HasText(s, y);
    if (text && !inText) ++runs;
    inText = text;
  }
  return runs;
}

// Why the rows of a certificate or page information screen are not
// readable; "" when they are: no text pixel on a separator line, and each
// row between two lines holds its label and its value (two runs of text
// rows; one when the value may be empty, `leastRuns` 1). `lines` gets the
// separators' first rows.
std::string Unreadable(const QImage& s, int leastRuns = 2, std::vector<int>* lines = nullptr) {
  const std::vector<int> rows = SeparatorRows(s);
  std::vector<int> starts, ends;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (i == 0 || rows[i] != rows[i - 1] + 1) starts.push_back(rows[i]);
    if (i + 1 == rows.size() || rows[i + 1] != rows[i] + 1) ends.push_back(rows[i]);
  }
  if (lines) *lines = starts;
  if (starts.size() < 2) return "fewer than two separator lines";
  for (int y : rows) {
    const QRgb line = s.pixel(500, y);
    if (CountPixels(s, 20, y, 880, 1, [&](QRgb p) { return IsText(p) && !Near(p, line); }) > 3)
      return "a line runs through a text at row " + std::to_string(y);
  }
  for (size_t i = 1; i < starts.size(); ++i) {
    const int runs = TextRuns(s, ends[i - 1] + 1, starts[i]);
    if (runs < leastRuns || runs > 2) {
      return "the row above the line at " + std::to_string(starts[i]) + " holds " + std::to_string(runs) +
             " runs of text";
    }
  }
  return "";
}

class ScreensOpenJourney : public JourneyTest {
 protected:
  // Taps and waits until the screen changed and settled again.
  bool TapAndWait(int x, int y) {
    const QImage before = screen_.Screen();
    screen_.Tap(x, y);
    return screen_.WaitForChange(before);
  }
  // Why the screen's rows are not readable, "" once they are: a screen just
  // opened may still be drawing its rows, so this waits a while for them.
  std::string UnreadableNow(int leastRuns = 2) {
    screen_.WaitFor([&](const QImage& s) { return Unreadable(s, leastRuns).empty(); }, 5000);
    return Unreadable(screen_.Screen(), leastRuns);
  }
  // Drags the list or form at x up until it moves no more (a drag that
  // begins on a choice box does not move the form: each drag is tried from
  // two heights).
  void ScrollToEnd(int x) {
    QImage last = screen_.Settle();
    for (int i = 0; i < 12; ++i) {
      bool moved = false;
      for (int from : {300, 400}) {
        screen_.Drag(x, from, x, 80);
        const QImage now = screen_.Settle();
        moved = now != last;
        last = now;
        if (moved) break;
      }
      if (!moved) return;
    }
  }
  // More -> Setting -> Advanced Setting -> Security Settings, each form
  // scrolled to its end where its button is.
  void OpenSecuritySettings() {
    ASSERT_TRUE(TapAndWait(kMoreX, kBarY)) << "the menu";
    ASSERT_TRUE(TapAndWait(780, 319)) << "Setting";
    ScrollToEnd(900);
    ASSERT_TRUE(TapAndWait(500, 325)) << "Advanced Setting";
    ScrollToEnd(900);
    ASSERT_TRUE(TapAndWait(500, 335)) << "Security Settings";
    ScrollToEnd(900);
  }
};

// A tile of the favorites opens its page on a tap, and so does a row of the
// history: the server sees the request of each.
TEST_F(ScreensOpenJourney, ATapOpensAFavoriteAndAHistoryRow) {
  ASSERT_NO_FATAL_FAILURE(Open("/plain"));
  const QImage page = screen_.Screen();
  auto pageShown = [&](const QImage& s) { return s.copy(0, 100, 400, 100) == page.copy(0, 100, 400, 100); };
  // Add Favorite, then its "Add"; the notice goes by itself.
  ASSERT_TRUE(TapAndWait(kAddFavoriteX, kBarY)) << "the add-favorite dialog";
  screen_.Tap(349, 352);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return !pageShown(s); }, 10000)) << "the notice";
  ASSERT_TRUE(screen_.WaitFor(pageShown, 20000)) << "the page again";
  // Another page, by its link.
  screen_.Tap(28, 158);
  ASSERT_FALSE(WaitForRequest("GET", "/meta").empty());
  screen_.Settle();

  // The third tile (after "FavoriteBar" and "MRL Home") is the page added:
  // a tap in its picture opens it and closes the screen.
  ASSERT_TRUE(TapAndWait(kFavoritesX, kBarY)) << "the favorites";
  screen_.Tap(483, 160);
  ASSERT_EQ(WaitForRequest("GET", "/plain", 20000), "/plain") << "the tapped favorite loads";
  screen_.Settle();

  // History: newest first, under the day's heading the favorite's load
  // (the linked page after it comes from the cache: it expires in 2044).
  ASSERT_TRUE(TapAndWait(kHistoryX, kBarY)) << "the history";
  screen_.Tap(300, 185);
  EXPECT_EQ(WaitForRequest("GET", "/plain", 20000), "/plain") << "the tapped history row loads";
}

// The certificates of an accepted https page: Security Settings' "Current
// Certificate" opens the page's list, a tap on its row the certificate's
// details, "Root Certificates" and a tap on a root its details; each detail
// screen and the page information show readable rows, and the page
// information's last row ("Certificates") scrolls into view.
TEST_F(ScreensOpenJourney, ATapOpensTheCertificatesAndTheirRowsAreReadable) {
  const std::string data = CORVANE_SOURCE_DIR "/tests/data/certscreens/";
  const std::string roots = screen_.root() + "/NANDFlash/CorvaneWM/security/certtrustedca/";
  for (const char* name : {"eir_8000.der", "eir_8001.der", "eir_8020.der"}) {
    std::error_code ec;
    ASSERT_TRUE(std::filesystem::copy_file(data + name, roots + name, ec)) << name << " " << ec.message();
  }
  peer::TlsServer tls(data + "server_chain.pem", data + "server_key.pem",
                      std::vector<std::string>{"--priority=NORMAL:+VERS-TLS1.0:+3DES-CBC:+ARCFOUR-128:+RSA:+MD5:%COMPAT"},
                      600);
  if (tls.port() == 0) GTEST_SKIP() << "gnutls-serv needs a network namespace of the test program's own";
  ASSERT_TRUE(screen_.Start("https://127.0.0.1:" + std::to_string(tls.port()) + "/")) << screen_.errors();
  // gnutls-serv's page: a black title on white below the address.
  ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return CountPixels(s, 0, 110, 1000, 300, IsText) > 2000; }, 30000))
      << "the https page";
  screen_.Settle();

  ASSERT_NO_FATAL_FAILURE(OpenSecuritySettings());
  ASSERT_TRUE(TapAndWait(500, 404)) << "Current Certificate opens the page's certificates";
  ASSERT_TRUE(TapAndWait(300, 100)) << "a tap on the page's certificate opens it";
  EXPECT_EQ(UnreadableNow(), "") << "the page's certificate";
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "Close";
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "Close the list";

  ASSERT_TRUE(TapAndWait(500, 336)) << "Root Certificates";
  ASSERT_TRUE(TapAndWait(300, 100)) << "a tap on a root opens it";
  EXPECT_EQ(UnreadableNow(), "") << "the root certificate";
  // Its last rows, scrolled to.
  ScrollToEnd(500);
  EXPECT_EQ(UnreadableNow(), "") << "the root certificate's last rows";
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "Close";
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "Close the list";
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "Close the security settings";
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "Close the advanced settings";
  ASSERT_TRUE(TapAndWait(kSoftRightX, kBarY)) << "Close the settings";

  // Page Info, the menu's item after the list is scrolled to its end.
  ASSERT_TRUE(TapAndWait(kMoreX, kBarY)) << "the menu";
  ScrollToEnd(800);
  ASSERT_TRUE(TapAndWait(780, 182)) << "Page Info";
  EXPECT_EQ(UnreadableNow(1), "") << "the page information's first rows";
  ScrollToEnd(500);
  std::vector<int> lines;
  const QImage end = screen_.Screen();
  EXPECT_EQ(Unreadable(end, 1, &lines), "") << "the page information's last rows";
  // Scrolled to the end, the last row ("Certificates" and the page's
  // certificate) stands whole between its lines, above the bar.
  ASSERT_GE(lines.size(), 2u);
  EXPECT_LT(lines.back(), kCommandBarTop) << "the last row's line is in view";
  EXPECT_EQ(TextRuns(end, lines[lines.size() - 2] + 3, lines.back()), 2) << "the last row's label and value";
  EXPECT_EQ(TextRuns(end, lines.back() + 3, kCommandBarTop), 0) << "nothing below the last row";
}

}  // namespace
}  // namespace journey
