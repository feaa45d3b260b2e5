// What a user saved is kept however the browser ends: a setting saved on the
// Setting screen, the pages visited (the history) and a favorite, after a
// kill (SIGKILL) and after SIGTERM, which ends the browser as Exit does.
// The lists and the settings file are read on the device root; the setting
// is seen again on the Setting screen after the restart. On a full flash a
// save that cannot be written says so, and the lists stay whole.
#include <sys/statvfs.h>

#include <X11/keysym.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/common/net/peer.h"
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
  EXPECT_EQ(screen_.EndBySignal(SIGTERM, 60000), 0) << screen_.errors();
  EXPECT_TRUE(Holds(kSettings, kFitOn));
  for (const char* page : {"/kept?n=2", "/kept?n=3", "/kept?n=4", "/kept?n=5"}) {
    EXPECT_TRUE(Holds(kHistory, page)) << page;
  }
  EXPECT_TRUE(Holds(kFavorites, "/kept?n=3"));
}

// A device flash of a few megabytes: a tmpfs mounted over the device
// root's "NANDFlash" in a user and mount namespace of the test's own
// (unshare), held by a sleeping process. The program runs in it (nsenter);
// the test reads and fills it through the holder's view of the files.
class SmallFlash {
 public:
  SmallFlash(const std::string& root, int megabytes)
      : root_(root),
        holder_(peer::Process::Program{{"/usr/bin/unshare", "-rm", "/bin/sh", "-c",
                                        "set -e; cd \"$0\"; mkdir -p .flash; mount -t tmpfs -o size=$1m tmpfs .flash; "
                                        "for d in NANDFlash Temp; do cp -a $d .flash/$d; mount --bind .flash/$d $d; done; "
                                        "echo ready $$; exec sleep 900",
                                        root, std::to_string(megabytes)}},
                900) {
    const std::string line = holder_.ReadLine(20000);
    if (line.rfind("ready ", 0) == 0) pid_ = std::stoi(line.substr(6));
  }
  bool ok() const { return pid_ > 0; }
  std::vector<std::string> Launcher() const {
    return {"/usr/bin/nsenter", "-t", std::to_string(pid_), "-U", "-m", "--preserve-credentials", "--"};
  }
  // A file of the flash as the test reaches it.
  std::string Path(const std::string& relative) const {
    return "/proc/" + std::to_string(pid_) + "/root" + root_ + "/NANDFlash/" + relative;
  }
  uint64_t Free() const {
    struct statvfs fs;
    return statvfs(Path("").c_str(), &fs) == 0 ? uint64_t(fs.f_bavail) * fs.f_frsize : 0;
  }
  // Fills the flash to its last byte with a file of the test's.
  bool Fill() {
    FILE* f = std::fopen(Path("filler").c_str(), "wb");
    if (!f) return false;
    static const std::string block(4096, 'f');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
    }
    std::fclose(f);
    for (int i = 0; i < 4096 && Free() > 0; ++i) {
      FILE* g = std::fopen(Path("filler" + std::to_string(i)).c_str(), "wb");
      if (!g) break;
      std::fputc('f', g);
      std::fclose(g);
    }
    return Free() == 0;
  }
  void Unfill() {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Path(""), ec)) {
      if (e.path().filename().string().rfind("filler", 0) == 0) std::filesystem::remove(e.path(), ec);
    }
  }

 private:
  std::string root_;
  peer::Process holder_;
  int pid_ = 0;
};

// The feed button of the title bar (on a page that announces feeds) and the
// left and right commands of a screen's own command bar.
constexpr int kFeedButtonX = 836, kFeedButtonY = 73, kLeftItemX = 166;

class FullStorageJourney : public KeptJourney {
 protected:
  // The program's notices since `from` (of its error output, which holds a
  // line "popup <kind>: <text>" for each with CORVANE_DEBUG set).
  std::string NoticesFrom(size_t from) {
    const std::string log = screen_.errors();
    return from < log.size() ? log.substr(from) : std::string();
  }
  bool WaitForNotice(size_t from, const std::string& text, int limitMs = 20000) {
    return screen_.WaitFor([&](const QImage&) { return NoticesFrom(from).find(": " + text) != std::string::npos; },
                           limitMs, 200);
  }
};

// A flash of 6 MB: the cache fills it no further than its last megabyte
// (the pages still show); once nothing at all is free, a favorite and a feed
// cannot be saved and the screens say "Failed to Save!", never their
// success notice; the favorites saved before are whole after a restart.
TEST_F(FullStorageJourney, AFullFlashIsReportedAndTheListsStayWhole) {
  SmallFlash flash(screen_.root(), 6);
  if (!flash.ok()) GTEST_SKIP() << "no user and mount namespace for a small flash here";
  screen_.SetLauncher(flash.Launcher());
  auto text = [&](const std::string& name) {
    std::ifstream in(flash.Path("CorvaneWM/" + name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  setenv("CORVANE_DEBUG", "1", 1);
  Open("/kept?n=1");
  unsetenv("CORVANE_DEBUG");
  if (HasFatalFailure()) return;
  // A favorite while there is room.
  size_t from = screen_.errors().size();
  ASSERT_TRUE(TapAndWait(kAddFavoriteX, kBarY)) << "the add-favorite dialog";
  screen_.Tap(349, 352);
  ASSERT_TRUE(WaitForNotice(from, "Added to favorites"));
  const std::string favorites = text(kFavorites);
  ASSERT_NE(favorites.find("/kept?n=1"), std::string::npos);

  // Pages of 500 KB each, kept a day, more than the flash holds: the cache
  // takes them until the last megabyte and leaves that (less one page and
  // the pictures of the pages shown).
  for (int i = 1; i <= 16; ++i) ASSERT_NO_FATAL_FAILURE(Visit("/hoard?kb=500&n=" + std::to_string(i)));
  EXPECT_GT(flash.Free(), 256u * 1024) << "the cache took the flash's last bytes";

  // Nothing free at all.
  ASSERT_TRUE(flash.Fill());
  from = screen_.errors().size();
  ASSERT_TRUE(TapAndWait(kAddFavoriteX, kBarY)) << "the add-favorite dialog";
  screen_.Tap(349, 352);
  EXPECT_TRUE(WaitForNotice(from, "Failed to Save!")) << NoticesFrom(from);
  EXPECT_EQ(NoticesFrom(from).find("Added to favorites"), std::string::npos);
  screen_.Key(XK_Return);
  screen_.Settle();
  // A feed of a page that announces two: its form's Save.
  ASSERT_NO_FATAL_FAILURE(Visit("/news"));
  ASSERT_TRUE(TapAndWait(kFeedButtonX, kFeedButtonY)) << "Select RSS Feed";
  const QImage select = screen_.Settle();
  screen_.Tap(300, 120);
  ASSERT_EQ(WaitForRequest("GET", "/news/a.rss"), "/news/a.rss");
  screen_.WaitForChange(select);
  screen_.Settle();
  from = screen_.errors().size();
  screen_.Tap(kLeftItemX, kBarY);
  EXPECT_TRUE(WaitForNotice(from, "Failed to Save!")) << NoticesFrom(from);
  EXPECT_EQ(NoticesFrom(from).find("Saved."), std::string::npos);
  EXPECT_EQ(text(kFavorites), favorites) << "the favorites file as it was";
  EXPECT_EQ(text("pagestorage/newsfeeds.xml"), "");

  // Room again, an end and a start: the favorites are as they were saved.
  flash.Unfill();
  EXPECT_EQ(screen_.EndBySignal(SIGTERM, 60000), 0);
  ASSERT_NO_FATAL_FAILURE(Open("/kept?n=2"));
  EXPECT_EQ(text(kFavorites), favorites);
}

}  // namespace
}  // namespace journey
