// A login the user lets the browser keep: typed into a page's form and sent,
// kept with Ok on the bar that offers it; the list file holds the password
// only sealed, and after the browser ended and started again the form is
// filled with it and sends it as typed.
#include <X11/keysym.h>

#include <sys/stat.h>

#include <csignal>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr const char* kPassword = "pw-Secret9";
constexpr const char* kLogins = "pagestorage/userinfo_list.xml";
// Ok on the bar that offers to keep a sent login (over the title bar).
constexpr int kOkX = 828, kOkY = 33;
constexpr QRgb kOkFace = 0xFFA5AE9Cu;  // the button's face above its label

class SavedLoginJourney : public JourneyTest {
 protected:
  // Taps the field whose frame begins at row `fieldTop` and types the text,
  // waiting for the field to show what was typed.
  void TypeInto(int fieldTop, const std::string& text) {
    const auto field = [fieldTop](const QImage& s) { return s.copy(3, fieldTop + 3, 594, 40); };
    const QImage untapped = screen_.Screen();
    screen_.Tap(300, fieldTop + 20);
    ASSERT_TRUE(screen_.WaitForChange(untapped)) << "the caret";
    screen_.Settle();
    const QImage before = field(screen_.Screen());
    screen_.Type(text);
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return field(s) != before; })) << text;
    screen_.Settle();
  }
  // The page's first white row below the title bar: the top of /login/big.
  int PageTop() {
    const QImage s = screen_.Screen();
    for (int y = 100; y < kCommandBarTop; ++y)
      if (Near(s.pixel(800, y), kWhite) && Near(s.pixel(990, y), kWhite)) return y;
    return -1;
  }
};

TEST_F(SavedLoginJourney, AKeptPasswordIsSealedInTheFileAndFillsTheFormAfterARestart) {
  ASSERT_NO_FATAL_FAILURE(Open("/login/big"));
  const int top = PageTop();
  ASSERT_GT(top, 0) << "the page area";
  ASSERT_NO_FATAL_FAILURE(TypeInto(top, "anna"));
  ASSERT_NO_FATAL_FAILURE(TypeInto(top + 46, kPassword));
  screen_.Key(XK_Return);
  EXPECT_EQ(WaitForBody(), std::string("user=anna&pass=") + kPassword);
  // "Save ID & Password?": Ok keeps the login.
  ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return Near(s.pixel(kOkX - 18, kOkY - 13), kOkFace); }))
      << "the offer to keep the login";
  screen_.Settle();
  screen_.Tap(kOkX, kOkY);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage&) { return Text(kLogins).find("<USERNAME>anna<") != std::string::npos; }))
      << "the login kept";
  const std::string file = Text(kLogins);
  EXPECT_EQ(file.find(kPassword), std::string::npos) << file;
  EXPECT_NE(file.find("<PASSWORD>SEALED1:"), std::string::npos) << file;
  struct stat st;
  ASSERT_EQ(::stat((screen_.root() + "/NANDFlash/CorvaneWM/pagestorage/userinfo.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Ended and started again: the form comes filled, and sends the password
  // as it was typed.
  EXPECT_EQ(screen_.EndBySignal(SIGTERM, 60000), 0) << screen_.errors();
  ASSERT_NO_FATAL_FAILURE(Open("/login/big"));
  const auto passwordInk = [&](const QImage& s) {
    return CountPixels(s, 3, top + 49, 594, 40, [](QRgb p) { return qGray(p) < 96; });
  };
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return passwordInk(s) > 20; })) << "the password filled in";
  screen_.Tap(300, top + 66);
  screen_.Settle();
  screen_.Key(XK_Return);
  EXPECT_EQ(WaitForBody(), std::string("user=anna&pass=") + kPassword);
}

}  // namespace
}  // namespace journey
