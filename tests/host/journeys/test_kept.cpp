// What a user saved is kept however the browser ends: a setting saved on the
// Setting screen, the pages visited (the history) and a favorite, after a
// kill (SIGKILL) and after SIGTERM, which ends the browser as Exit does.
// The lists and the settings file are read on the device root; the setting
// is seen again on the Setting screen after the restart.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// Commands of the command bar (y = 480), and the Setting screen's Save.
constexpr int kBarY = 480, kAddFavoriteX = 215, kMoreX = 928, kSaveX = 166;
// The More menu's "Setting" row; on the Setting screen scrolled to its end,
// the check box of "Auto Page Fitting" (off by default).
constexpr int kMenuSettingX = 780, kMenuSettingY = 319;
constexpr int kFitBoxX = 44, kFitBoxY = 162;

bool Green(QRgb p) { return qGreen(p) > 0x70 && qGreen(p) > qRed(p) + 0x30 && qGreen(p) > qBlue(p) + 0x30; }

class KeptJourney : public JourneyTest {
 protected:
  std::string Text(const std::string& name) {
    std::ifstream in(screen_.root() + "/NANDFlash/CorvaneWM/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Holds(const std::string& name, const std::string& part) { return Text(name).find(part) != std::string::npos; }
  // Polls a file of the program folder until it holds `part`.
  bool WaitForFile(const std::string& name, const std::string& part, int limitMs = 20000) {
    return screen_.WaitFor([&](const QImage&) { return Holds(name, part); }, limitMs, 200);
  }
  bool TapAndWait(int x, int y) {
    const QImage before = screen_.Settle();
    screen_.Tap(x, y);
    const bool changed = screen_.WaitForChange(before);
    screen_.Settle();
    return changed;
  }
  // Shows a page of the server in the running browser (a second start hands
  // it over) and waits until it is drawn.
  void Visit(const std::string& path) {
    ASSERT_EQ(screen_.StartAgain(Url(path)), 0) << path;
    ASSERT_FALSE(WaitForRequest("GET", path).empty()) << path;
    screen_.Settle();
  }
  // More -> Setting, the form dragged to its end; answers whether the box of
  // "Auto Page Fitting" is checked.
  bool OpenSettingsAtEnd() {
    EXPECT_TRUE(TapAndWait(kMoreX, kBarY)) << "the More menu";
    EXPECT_TRUE(TapAndWait(kMenuSettingX, kMenuSettingY)) << "the Setting screen";
    QImage last = screen_.Settle();
    for (int i = 0; i < 10; ++i) {
      screen_.Drag(500, 400, 500, 250, 6);
      const QImage now = screen_.Settle();
      if (now == last) break;
      last = now;
    }
    return CountPixels(last, kFitBoxX - 18, kFitBoxY - 18, 36, 36, Green) > 20;
  }

  static constexpr const char* kSettings = "cwconfiguration.ini";
  static constexpr const char* kHistory = "pagestorage/history_list.xml";
  static constexpr const char* kFavorites = "pagestorage/bookmark_list.xml";
  static constexpr const char* kFitOn = "AUTO_FIT_TO_SCREEN=bool:true";
};

TEST_F(KeptJourney, SettingsHistoryAndFavoritesOutliveAKillAndSigterm) {
  ASSERT_NO_FATAL_FAILURE(Open("/kept?n=1"));
  // The Setting screen: "Auto Page Fitting" on, then Save.
  ASSERT_FALSE(OpenSettingsAtEnd()) << "the box starts off";
  ASSERT_TRUE(TapAndWait(kFitBoxX, kFitBoxY));
  ASSERT_GT(CountPixels(screen_.Screen(), kFitBoxX - 18, kFitBoxY - 18, 36, 36, Green), 20) << "the box checked";
  ASSERT_TRUE(TapAndWait(kSaveX, kBarY)) << "Save";
  // Pages, and the last one a favorite (Add Favorite, then its "Add").
  ASSERT_NO_FATAL_FAILURE(Visit("/kept?n=2"));
  ASSERT_NO_FATAL_FAILURE(Visit("/kept?n=3"));
  ASSERT_TRUE(TapAndWait(kAddFavoriteX, kBarY)) << "the add-favorite dialog";
  screen_.Tap(349, 352);
  EXPECT_TRUE(WaitForFile(kFavorites, "/kept?n=3")) << "the favorite saved";
  EXPECT_TRUE(WaitForFile(kSettings, kFitOn)) << "the setting saved";
  EXPECT_TRUE(WaitForFile(kHistory, "/kept?n=3")) << "the history saved while browsing";

  // A kill: nothing runs at the end.
  const int killed = screen_.EndBySignal(SIGKILL);
  ASSERT_EQ(killed, 128 + SIGKILL);
  EXPECT_TRUE(Holds(kSettings, kFitOn));
  EXPECT_TRUE(Holds(kHistory, "/kept?n=2"));
  EXPECT_TRUE(Holds(kFavorites, "/kept?n=3"));

  // Started again: the Setting screen shows the saved setting, the lists
  // are as they were.
  ASSERT_NO_FATAL_FAILURE(Open("/kept?n=4"));
  EXPECT_TRUE(OpenSettingsAtEnd()) << "the saved setting after the kill";
  ASSERT_TRUE(TapAndWait(832, kBarY)) << "Close";
  ASSERT_NO_FATAL_FAILURE(Visit("/kept?n=5"));

  // SIGTERM: the browser ends as Exit ends it, and what Exit keeps is kept.
  EXPECT_EQ(screen_.EndBySignal(SIGTERM, 30000), 0) << screen_.errors();
  EXPECT_TRUE(Holds(kSettings, kFitOn));
  for (const char* page : {"/kept?n=2", "/kept?n=3", "/kept?n=4", "/kept?n=5"}) {
    EXPECT_TRUE(Holds(kHistory, page)) << page;
  }
  EXPECT_TRUE(Holds(kFavorites, "/kept?n=3"));
}

}  // namespace
}  // namespace journey
