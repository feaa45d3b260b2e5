// WML decks as a user meets them: a text deck from the page server shows
// its first card; its link to another card shows that card from the deck
// already here, and the template's Back the first card again; the card's
// number field takes only what its format lets
// stand; the anchor's task takes the typed number to another deck. The same
// deck through a WAP gateway (Kannel on loopback, which compiles it) shows
// and follows its links the same way, and its <do> posts the card's fields.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

constexpr QRgb kRed = 0xFFFF0000u, kLime = 0xFF00FF00u, kYellow = 0xFFFFFF00u, kLinkBlue = 0xFF0000EEu,
               kFieldFrame = 0xFF767676u, kButton = 0xFFEFEFEFu;
// The bands the cards show: 300 by 40 (most of them, whatever the scale).
constexpr int kBand = 300 * 40 * 9 / 10;

int Count(const QImage& s, QRgb colour) {
  return CountPixels(s, 0, 100, OnScreen::kWidth, kCommandBarTop - 100, [&](QRgb p) { return Near(p, colour); });
}

// The first run of `run` pixels of a colour in a row (row by row) below
// row `from`, left of `right`: a box's edge or fill takes 20, not the edges
// of letters; a link's letters take 1.
bool First(const QImage& s, QRgb colour, int from, int right, int* x, int* y, int run = 20) {
  for (int row = from; row < kCommandBarTop; ++row) {
    int n = 0;
    for (int col = 0; col < right; ++col) {
      n = Near(s.pixel(col, row), colour) ? n + 1 : 0;
      if (n == run) {
        *x = col - run + 1;
        *y = row;
        return true;
      }
    }
  }
  return false;
}

// The last row of a colour's pixels in the page area, -1 when none.
int LastRow(const QImage& s, QRgb colour) {
  for (int row = kCommandBarTop - 1; row >= 100; --row)
    for (int col = 0; col < OnScreen::kWidth; col += 2)
      if (Near(s.pixel(col, row), colour)) return row;
  return -1;
}

class WmlJourney : public JourneyTest {
 protected:
  // The first card (the red band) is shown; its link to #second shows the
  // second card (the lime band) without asking for the deck again.
  void ToTheSecondCard() {
    ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return Count(s, kRed) >= kBand; }, 20000))
        << "the first card's red band";
    const QImage first = screen_.Settle();
    // The first link's letters below the band: the link to the second card
    // (the template's Back follows the card's contents).
    int x = 0, y = 0;
    ASSERT_TRUE(First(first, kLinkBlue, LastRow(first, kRed) + 1, 600, &x, &y, 1)) << "the link to the second card";
    screen_.Tap(x + 15, y + 5);
    ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return Count(s, kLime) >= kBand && Count(s, kRed) == 0; },
                                20000))
        << "the second card's lime band";
    screen_.Settle();
  }
  // The number of requests for a path until now.
  int Requests(const std::string& path) {
    int n = 0;
    for (const std::string& line : Log()) n += line.rfind("req GET " + path + " ", 0) == 0;
    return n;
  }
};

TEST_F(WmlJourney, ATextDeckShowsItsCardsAndFollowsItsLinks) {
  ASSERT_NO_FATAL_FAILURE(Open("/deck.wml"));
  ASSERT_NO_FATAL_FAILURE(ToTheSecondCard());
  // The template's Back (a link below the card's fields) goes back to the
  // first card, and its link to the second card again.
  QImage shown = screen_.Screen();
  int kx = 0, ky = 0;
  ASSERT_TRUE(First(shown, kLinkBlue, LastRow(shown, kLime) + 1, 600, &kx, &ky, 1)) << "Back";
  screen_.Tap(kx + 10, ky + 5);
  ASSERT_NO_FATAL_FAILURE(ToTheSecondCard());
  EXPECT_EQ(Requests("/deck.wml"), 1) << "the cards come from the deck already here";

  // The number field (its frame below the lime band) takes digits only.
  shown = screen_.Screen();
  const int lime = LastRow(shown, kLime);
  int fx = 0, fy = 0;
  ASSERT_TRUE(First(shown, kFieldFrame, lime + 1, 600, &fx, &fy)) << "the number field";
  const auto field = [&](const QImage& s) { return s.copy(fx, fy, 160, 22); };
  const QImage empty = field(screen_.Screen());
  screen_.Tap(fx + 30, fy + 8);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return field(s) != empty; }, 20000)) << "the field's caret";
  screen_.Settle();
  // Keys are taken in order: once the field shows the change of the last
  // key of a step, the keys before it were taken (or refused) too.
  for (const char* keys : {"1", "2", "a3"}) {
    const QImage before = field(screen_.Screen());
    screen_.Type(keys);
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return field(s) != before; }, 20000)) << keys;
  }
  screen_.Settle();
  // The anchor's button below the field carries out its task: the typed
  // number goes to the other deck.
  shown = screen_.Screen();
  int bx = 0, by = 0;
  ASSERT_TRUE(First(shown, kButton, fy + 12, 600, &bx, &by)) << "the anchor's button";
  std::string path;
  for (int tap = 0; tap < 2 && path.empty(); ++tap) {
    // A first tap may only end the typing (the keyboard panel goes).
    screen_.Tap(bx + 8, by + 6);
    path = WaitForRequest("GET", "/other.wml", 15000);
  }
  EXPECT_EQ(path, "/other.wml?num=123") << "the number as its format let it be typed";
  EXPECT_TRUE(screen_.WaitFor([](const QImage& s) { return Count(s, kYellow) >= kBand; }, 20000))
      << "the other deck's card";
}

// Kannel on loopback fetches the deck from the page server and compiles it
// for the browser, which asked for it through the gateway: the compiled deck
// shows its cards and follows its links as the text deck does, and its
// <do> posts its fields.
class WmlGatewayJourney : public WmlJourney {
 protected:
  void SetUp() override {
    if (!peer::HaveKannel()) GTEST_SKIP() << "kannel is not installed (tools/install-deps.sh)";
    WmlJourney::SetUp();
    if (HasFatalFailure()) return;
    kannel_ = std::make_unique<peer::KannelGateway>(180);
    ASSERT_TRUE(kannel_->up()) << kannel_->Log("bearerbox.log") << kannel_->Log("wapbox.log");
    // The gateway in the settings, as a user sets it: the program takes it
    // at its start.
    const std::filesystem::path program = std::filesystem::path(screen_.root()) / "NANDFlash" / "CorvaneWM";
    std::filesystem::create_directories(program);
    std::ofstream(program / "cwconfiguration.ini")
        << "[HTTP_SETTING]\r\nWAP_GATEWAY=str:127.0.0.1:" << peer::KannelGateway::kWspPort << "\r\n";
  }
  std::unique_ptr<peer::KannelGateway> kannel_;
};

TEST_F(WmlGatewayJourney, ACompiledDeckFromTheGatewayShowsItsCardsAndPostsItsFields) {
  ASSERT_NO_FATAL_FAILURE(Open("/deck.wml"));
  ASSERT_NO_FATAL_FAILURE(ToTheSecondCard());
  EXPECT_EQ(Requests("/deck.wml"), 1) << "the card comes from the deck already here";
  // The card's Send (the button below the anchor's) posts its fields
  // through the gateway.
  const QImage shown = screen_.Screen();
  int ax = 0, ay = 0, sx = 0, sy = 0;
  ASSERT_TRUE(First(shown, kButton, LastRow(shown, kLime) + 1, 600, &ax, &ay)) << "the anchor's button";
  ASSERT_TRUE(First(shown, kButton, ay + 22, 600, &sx, &sy)) << "Send";
  screen_.Tap(sx + 8, sy + 6);
  EXPECT_EQ(WaitForRequest("POST", "/echo", 20000), "/echo");
  EXPECT_EQ(WaitForBody(), "num=&card=second");
}

}  // namespace
}  // namespace journey
