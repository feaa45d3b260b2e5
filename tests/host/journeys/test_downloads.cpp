// Downloads as a user meets them: a link to a media file goes through the
// download manager with its progress box into the download folder, whole
// whatever its size and also when it comes as an attachment; a server that
// drops the transfer half way gives the failure notice and leaves no file;
// a link to a type the browser neither shows nor downloads stops the load
// with "This format is not supported."; a download descriptor brings the
// object it names and its install notification; a form's file input opens
// the downloads screen, where a tap picks a saved file for the form.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

namespace fs = std::filesystem;

constexpr QRgb kYellow = 0xFFFFFF00u;

// Rows of /dl (the page has no margins): one link block of 40 px each.
enum DlRow { kSong, kClip, kBinary, kZip, kAttachment, kDrop, kBig, kForm, kDescriptor };

class DownloadsJourney : public JourneyTest {
 protected:
  void SetUp() override {
    JourneyTest::SetUp();
    if (HasFatalFailure()) return;
    // The program's popups are written to its error output as debug lines.
    setenv("CORVANE_DEBUG", "1", 1);
    ASSERT_NO_FATAL_FAILURE(Open("/dl"));
    const QImage s = screen_.Screen();
    for (int y = 90; y < kCommandBarTop && top_ < 0; ++y)
      if (Near(s.pixel(900, y), kYellow)) top_ = y;
    ASSERT_GT(top_, 0) << "the first link";
  }
  void TearDown() override {
    unsetenv("CORVANE_DEBUG");
    JourneyTest::TearDown();
  }
  // Taps a shown notice's button and waits until the page is no longer
  // dimmed below it.
  void DismissNotice() {
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return !Near(s.pixel(900, top_ + 20), kYellow); }))
        << "the notice dims the page";
    screen_.Tap(500, 350);
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Near(s.pixel(900, top_ + 20), kYellow); }))
        << "the notice is gone";
  }
  void TapRow(DlRow row) { screen_.Tap(12, top_ + 40 * int(row) + 10); }

  // The download folder in the device root.
  fs::path Folder() const { return fs::path(screen_.root()) / "NANDFlash" / "CorvaneWM" / "download"; }

  // The files of the download folder (for messages).
  std::string Listing() const {
    std::string out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(Folder(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec)) out += it->path().string() + " " + std::to_string(it->file_size(ec)) + "\n";
    }
    return out;
  }

  // Waits until the file `name` of the download folder holds `size` bytes,
  // byte I being I modulo 251 (the page server's bodies).
  bool WaitForFile(const std::string& name, size_t size, int limitMs = 20000) {
    const fs::path path = Folder() / name;
    return screen_.WaitFor(
        [&](const QImage&) {
          std::error_code ec;
          if (fs::file_size(path, ec) != size || ec) return false;
          std::ifstream in(path, std::ios::binary);
          std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
          if (bytes.size() != size) return false;
          for (size_t i = 0; i < size; ++i)
            if (static_cast<unsigned char>(bytes[i]) != i % 251) return false;
          return true;
        },
        limitMs, 200);
  }

  // Waits until the program shows a popup of `text` (its debug line
  // "popup <kind>: <text>"); answers whether it came. Each popup line is
  // taken once.
  bool WaitForPopup(const std::string& text, int limitMs = 20000) {
    const std::string line = ": " + text;
    return screen_.WaitFor(
        [&](const QImage&) {
          const std::string all = screen_.errors();
          size_t at = all.find(line, seenErrors_);
          while (at != std::string::npos) {
            const size_t begin = all.rfind('\n', at) == std::string::npos ? 0 : all.rfind('\n', at) + 1;
            if (all.compare(begin, 6, "popup ") == 0) {
              seenErrors_ = at + line.size();
              return true;
            }
            at = all.find(line, at + 1);
          }
          return false;
        },
        limitMs, 200);
  }

  // The popups shown so far, one a line.
  std::string Popups() const {
    std::string out, all = screen_.errors();
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find('\n', at);
      if (end == std::string::npos) end = all.size();
      if (all.compare(at, 6, "popup ") == 0) out += all.substr(at, end + 1 - at);
      at = end + 1;
    }
    return out;
  }

  // What the server logged of posted parts, one a line.
  std::string Uploads() {
    std::string out;
    for (const std::string& line : Log())
      if (line.rfind("upload ", 0) == 0) out += line + "\n";
    return out;
  }

  int top_ = -1;
  size_t seenErrors_ = 0;
};

// Two media types, one after the other, an attachment of 300,000 bytes and
// an object of 3,000,000: each comes once more through the download
// manager's own request, shows the progress box and lands whole in the
// download folder.
TEST_F(DownloadsJourney, MediaLinksAreSavedIntoTheDownloadFolder) {
  struct Case {
    DlRow row;
    const char* path;
    const char* file;
    size_t size;
  } cases[] = {{kSong, "/dl/song.mp3", "song.mp3", 200000},
               {kClip, "/dl/clip.mp4", "clip.mp4", 70000},
               {kAttachment, "/dl/att.mp3", "att.mp3", 300000},
               {kBig, "/dl/big.mp3", "big.mp3", 3000000}};
  // The tab with the page's title.
  const QImage tab = screen_.Screen().copy(0, 0, 900, 40);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    TapRow(c.row);
    ASSERT_FALSE(WaitForRequest("GET", c.path).empty()) << "the link";
    ASSERT_FALSE(WaitForRequest("GET", c.path).empty()) << "the download manager's request";
    EXPECT_TRUE(WaitForPopup("File Downloading...")) << "the progress box\n" << screen_.errors().substr(seenErrors_);
    ASSERT_TRUE(WaitForFile(c.file, c.size)) << Popups() << Listing();
    // The progress box goes with the finished download.
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Near(s.pixel(900, top_ + 20), kYellow); }))
        << "the progress box is gone";
    EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return s.copy(0, 0, 900, 40) == tab; }, 5000))
        << "the tab keeps the page's title";
  }

  // A download descriptor: the agent reads it, fetches the object it names
  // into the download folder and tells the descriptor's install-notify
  // address that it arrived.
  TapRow(kDescriptor);
  ASSERT_FALSE(WaitForRequest("GET", "/dl/song.dd").empty()) << "the link";
  ASSERT_FALSE(WaitForRequest("GET", "/dl/song.dd").empty()) << "the download manager's request";
  ASSERT_FALSE(WaitForRequest("GET", "/dl/object.mp3").empty()) << "the object the descriptor names\n" << Popups();
  ASSERT_TRUE(WaitForFile("object.mp3", 50000)) << Popups() << Listing();
  ASSERT_FALSE(WaitForRequest("POST", "/dl/notify").empty()) << "the install notification";
  EXPECT_EQ(WaitForBody(), "900 Success");
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Near(s.pixel(900, top_ + 20), kYellow); }))
      << "the progress box is gone";

  // A form's file input opens the downloads screen over the page: it lists
  // the download folder, the files just saved among them (after its three
  // folders, by name: att.mp3, big.mp3, clip.mp4, object.mp3, song.mp3); a
  // tap on the last one picks it for the form, which posts it whole.
  TapRow(kForm);
  ASSERT_FALSE(WaitForRequest("GET", "/dl/form").empty()) << "the form";
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Near(s.pixel(900, top_ + 20), 0xFFFFFFFFu); }))
      << "the form page";
  const QImage form = screen_.Settle();
  screen_.Tap(300, top_ + 30);
  ASSERT_TRUE(screen_.WaitForChange(form)) << "the downloads screen";
  // The list to its end, a slow drag at a time (no fling), until it moves
  // no further.
  QImage shown = screen_.Settle();
  for (int drag = 0; drag < 12; ++drag) {
    screen_.Drag(500, 425, 500, 305, 40);
    const QImage after = screen_.Settle(1500);
    if (after == shown) break;
    shown = after;
  }
  screen_.Tap(500, kCommandBarTop - 40);
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Near(s.pixel(900, top_ + 20), 0xFFFFFFFFu); }))
      << "the screen closes on the pick";
  screen_.Settle();
  screen_.Tap(300, top_ + 90);
  EXPECT_FALSE(WaitForLine([](const std::string& l) { return l == "upload up song.mp3 200000 intact"; }).empty())
      << "the picked file is posted\n" << Uploads();
}

// Types that are neither shown nor downloaded stop the load with the notice,
// also one of 3,000,000 bytes (more than a page may be); the page stays.
TEST_F(DownloadsJourney, OtherTypesAreNotSupported) {
  // The tab with the page's title.
  const QImage tab = screen_.Screen().copy(0, 0, 900, 40);
  for (DlRow row : {kBinary, kZip}) {
    SCOPED_TRACE(int(row));
    TapRow(row);
    ASSERT_FALSE(WaitForRequest("GET", row == kBinary ? "/dl/file.bin" : "/dl/file.zip").empty()) << "the link";
    ASSERT_TRUE(WaitForPopup("This format is not supported.\n")) << Popups();
    ASSERT_NO_FATAL_FAILURE(DismissNotice());
    EXPECT_TRUE(screen_.Screen().copy(0, 0, 900, 40) == tab) << "the tab keeps the page's title";
  }
  std::error_code ec;
  EXPECT_FALSE(fs::exists(Folder() / "file.bin", ec));
  EXPECT_FALSE(fs::exists(Folder() / "file.zip", ec));
}

// A server that drops the transfer half way: the failure notice, and no
// file is left of it.
TEST_F(DownloadsJourney, ADroppedTransferLeavesNoFile) {
  TapRow(kDrop);
  ASSERT_FALSE(WaitForRequest("GET", "/dl/drop.mp3").empty()) << "the link";
  ASSERT_FALSE(WaitForRequest("GET", "/dl/drop.mp3").empty()) << "the download manager's request";
  EXPECT_TRUE(WaitForPopup("File Downloading...")) << "the progress box";
  ASSERT_TRUE(WaitForPopup("Unknown Error!!  (")) << Popups();
  // What was written of it is gone (half of it went to its file: more than
  // memory keeps).
  EXPECT_TRUE(screen_.WaitFor([&](const QImage&) { return Listing().empty(); }, 10000)) << Listing();
}

}  // namespace
}  // namespace journey
