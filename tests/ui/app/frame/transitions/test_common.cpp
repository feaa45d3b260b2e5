// The common UI helpers on the browser application: orientation on square
// and oblong screens, texts shortened with ".." measured in DejaVu Sans
// (whole UTF-8 characters, checked with Python's strict decoder), the
// three-part image's pixels, window rectangles with their content, the
// favicon pixels and their query mode, and the favorites' look-ups and
// export against real page-storage files that survive a restart.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/fonts/gxFontHost.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwWindow.h"
#include "tests/ui/toolkit/widgets/dejavu_root.h"
#include "tests/ui/toolkit/widgets/test_resources.h"
#include "tests/ui/app/frame/transitions/transitions_fixture.h"
#include "ui/app/base/uiCommon.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiPainter.h"

namespace trtest {
namespace {

// ------------------------------------------------------------ orientation

class Orientation : public TransitionTest {
 protected:
  // Deliberately empty: On() must choose the host's size before the application starts, so it does
  // the starting itself.
  void SetUp() override {}
  // Each call is a full stop and start, because the size is set on the host before Start(). The
  // first call in a test runs Stop() before this fixture has started anything.
  int32_t On(int width, int height) {
    Stop();
    hostWidth_ = width;
    hostHeight_ = height;
    Start();
    return ui_GetScreenOrientation();
  }
};

TEST_F(Orientation, WideHighAndSquare) {
  EXPECT_EQ(On(800, 480), UI_ORIENTATION_LANDSCAPE);
  EXPECT_EQ(On(480, 800), UI_ORIENTATION_PORTRAIT);
  EXPECT_EQ(On(600, 600), UI_ORIENTATION_SQUARE);
}

// ------------------------------------------------------------ a window that draws

class DrawWindow : public uiWindow {
 public:
  // Runs inside OnPaint with a painter that lives only for that call. While it is empty, the
  // window paints just what uiWindow paints.
  std::function<void(uiPainter&)> draw;
  // The base paints first so that the callback's drawing lands on top of the background. The
  // returned result is the base's alone; a callback reports its own outcome through what it
  // captures.
  fwResult OnPaint(const fwRect* p) override {
    fwResult r = uiWindow::OnPaint(p);
    if (draw) {
      uiPainter painter(this);
      draw(painter);
    }
    return r;
  }
};

// ------------------------------------------------------------ shortened texts

class Ellipsis : public toolkit_test::DejaVuTest<TransitionTest> {
 protected:
  void SetUp() override {
    DejaVuTest::SetUp();
    // A fatal failure or a skip in the base only leaves the base's function, so it has to be
    // checked here before a window is made.
    if (HasFatalFailure() || IsSkipped()) return;
    window_ = Window(fwRect(0, 0, 480, 100), kWhite);
    ASSERT_EQ(window_->SetFont(20, 0), MW_OK);
  }
  int32_t Width(uiPainter& p, const std::string& text) {
    fwSize size;
    p.MeasureText(text.c_str(), &size);
    return size.width;
  }
  // Works on an fwString copy, since ui_EllipsizeText changes its string in place. The caller's
  // text stays whole for later comparison.
  std::string Shorten(const std::string& text, int32_t max) {
    uiPainter p(window_);
    fwString s(text.c_str());
    ui_EllipsizeText(&s, &p, max);
    return s.GetString();
  }

  uiWindow* window_ = nullptr;
};

TEST_F(Ellipsis, TextsThatFitStayAndZeroWidthGivesTwoDots) {
  EXPECT_EQ(Shorten("Home", 400), "Home");
  EXPECT_EQ(Shorten("", 10), "");
  // Two dots are the least a shortened text can become, even where they are wider than the room
  // given. The next line repeats this with two-byte characters.
  EXPECT_EQ(Shorten("Bookmarks", 0), "..");
  EXPECT_EQ(Shorten("\xc3\xa9\xc3\xa9", 0), "..");
}

// Texts of one-, two-, three- and four-byte characters at many widths: the
// result ends in "..", fits (beyond the narrowest widths) and is valid
// UTF-8, which Python's strict decoder confirms.
TEST_F(Ellipsis, ResultsEndInDotsFitAndStayValidUtf8) {
  // Plain letters such as b and e are written as \x62 and \x65 in the second text because a hex
  // escape takes in every hex digit that follows it; a literal "be" after \x9c would be read as
  // part of that escape.
  const std::vector<std::string> texts = {
      "The quick brown fox jumps over the lazy dog and keeps on running",
      "\xc3\x9c\x62\x65\x72\x67\x72\xc3\xb6\xc3\x9f\x65\x6e\x74\x72\xc3\xa4\x67\x65\x72 \xc3\xa9\xc3\xa8\xc3\xaa "
      "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82 \xd0\xbc\xd0\xb8\xd1\x80 \xce\xb1\xce\xb2\xce\xb3\xce\xb4",
      "\xe2\x82\xac\xe2\x86\x92\xe2\x88\x9e\xe2\x89\xa0\xe2\x98\x85\xe2\x99\xa5\xe2\x9c\x93\xe2\x82\xac\xe2\x86\x92"
      "\xe2\x88\x9e\xe2\x89\xa0\xe2\x98\x85\xe2\x99\xa5\xe2\x9c\x93",
      "x\xf0\x9d\x90\x80x\xf0\x9d\x90\x81x\xf0\x9d\x90\x82x\xf0\x9d\x90\x83x\xf0\x9d\x90\x84x\xf0\x9d"
      "\x90\x85x\xf0\x9d\x90\x86x\xf0\x9d\x90\x87x\xf0\x9d\x90\x88x\xf0\x9d\x90\x89",
      "mixed a\xc3\xa9\xe2\x82\xac\xf0\x9d\x90\x80 b\xc3\xa9\xe2\x82\xac\xf0\x9d\x90\x81 c\xc3\xa9\xe2\x82\xac"
      "\xf0\x9d\x90\x82 d\xc3\xa9\xe2\x82\xac\xf0\x9d\x90\x83",
  };
  // The process id keeps test processes running side by side from writing to the same file.
  const std::string path = ::testing::TempDir() + "/ellipsis_results-" + std::to_string(getpid()) + ".txt";
  std::ofstream out(path, std::ios::binary);
  uiPainter p(window_);
  const int32_t twoDots = Width(p, "..");
  int shortened = 0;
  for (const std::string& text : texts) {
    const int32_t full = Width(p, text);
    ASSERT_GT(full, 0);
    // The limit stays below the full width, so each call has to shorten. The widths tried are 1,
    // 8, 15 and so on, which moves the cut across characters of different lengths.
    for (int32_t max = 1; max < full; max += 7) {
      const std::string got = Shorten(text, max);
      // Must stop the test here: for a shorter result, size() - 2 would wrap around and substr
      // would throw.
      ASSERT_GE(got.size(), 2u);
      EXPECT_EQ(got.substr(got.size() - 2), "..") << text << " @ " << max;
      // What stands before the dots has to be an unchanged beginning of the text, compared byte by
      // byte. Otherwise a result of other, valid characters would pass too.
      const std::string kept = got.substr(0, got.size() - 2);
      EXPECT_EQ(text.compare(0, kept.size(), kept), 0) << "a prefix of the text: " << got;
      // Below the width of ".." the two dots are still returned and cannot fit, so the limit is
      // only checked from there on.
      if (max >= twoDots) {
        EXPECT_LE(Width(p, got), max) << got << " @ " << max;
      }
      // A newline byte is never part of a multi-byte UTF-8 character, so Python can split the raw
      // bytes on it and decode each result by itself.
      out << got << '\n';
      ++shortened;
    }
  }
  // Closing flushes the results; Python opens the file by its path and would otherwise miss what
  // is still buffered.
  out.close();
  ASSERT_GT(shortened, 50);
  // A strict decode raises an exception on a character cut in half, Python then exits with a
  // non-zero status, and std::system passes that on as a non-zero value.
  const std::string command = "/usr/bin/python3 -c \"import sys; [l.decode('utf-8', 'strict') for l in "
                              "open(sys.argv[1], 'rb').read().split(b'\\n')]\" " + path;
  EXPECT_EQ(std::system(command.c_str()), 0) << "every result decodes as UTF-8";
  std::remove(path.c_str());
}

// The choice between appending the dots and replacing the last character:
// with room of exactly twice a dot's width left after the cut, the last
// character goes; with one pixel more, the dots are appended.
TEST_F(Ellipsis, RoomOfExactlyTwoDotsReplacesTheLastCharacter) {
  const std::string text(40, 'a');
  uiPainter p(window_);
  const int32_t full = Width(p, text);
  const int32_t dot = Width(p, ".");
  ASSERT_GT(dot, 0);
  bool sawExact = false, sawMore = false;
  // Which limits leave the two wanted amounts of room depends on the font, so they are searched
  // for, one pixel at a time, until both have been seen.
  for (int32_t max = 30; max < full && !(sawExact && sawMore); ++max) {
    // Repeats the first guess at how many characters fit: the average width plus one, so that it
    // tends to fall short. If 40 letters were 440 wide, the divisor would be 440 / 40 + 1 = 12,
    // and a limit of 100 would give 8 letters.
    const int32_t estimate = max / (full / int32_t(text.size()) + 1);
    const int32_t cutWidth = Width(p, text.substr(0, size_t(estimate)));
    if (cutWidth >= max) continue;
    const int32_t room = max - cutWidth;
    if (room == 2 * dot) {
      // Room equal to two dots does not count as enough: one character fewer than the estimate is
      // kept.
      EXPECT_EQ(Shorten(text, max), text.substr(0, size_t(estimate - 1)) + "..") << max;
      sawExact = true;
    } else if (room == 2 * dot + 1) {
      // One pixel more is enough, and all the estimated characters stay.
      EXPECT_EQ(Shorten(text, max), text.substr(0, size_t(estimate)) + "..") << max;
      sawMore = true;
    }
  }
  // Without this the test would pass even if no limit had ever reached either case.
  EXPECT_TRUE(sawExact && sawMore);
}

// Two-byte characters are never cut inside: the cut lands on a boundary.
TEST_F(Ellipsis, TwoByteTextsAreCutBetweenCharacters) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "\xc3\xa9";
  for (int32_t max = 5; max < 200; max += 3) {
    const std::string got = Shorten(text, max);
    // Each character takes two bytes, so the bytes before the dots must be even in number: three
    // characters and the dots make 8, and 8 - 2 = 6. A cut inside a character would leave an odd
    // count. A text returned whole has 60 bytes and passes as well.
    EXPECT_EQ((got.size() - 2) % 2, 0u) << max;
  }
}

// ------------------------------------------------------------ three-part image

class Drawing : public TransitionTest {
 protected:
  // The application's view with the test's resource manager.
  class Resources : public uiApplication {
   public:
    // The application found in the context before the swap. The getters other than
    // GetResourceManager() forward to it without a check, so it has to be set before the view is
    // installed.
    uiApplication* real = nullptr;
    IResourceManager* resources = nullptr;
    uiWindow* GetMainFrame() override { return real->GetMainFrame(); }
    uiWindowManager* GetWindowManager() override { return real->GetWindowManager(); }
    IResourceManager* GetResourceManager() override { return resources; }
    uiLayoutManager* GetLayoutManager() override { return real->GetLayoutManager(); }
    uiTransitionEngine* GetTransitionEngine() override { return real->GetTransitionEngine(); }
  };
  void SetUp() override {
    TransitionTest::SetUp();
    if (HasFatalFailure()) return;
    folder_ = ::testing::TempDir();
    // The pictures are only 4 x 4, far smaller than the parts drawn from them, so a part filled
    // with its colour shows that the picture was scaled.
    ASSERT_TRUE(images_.Add(1, 4, 4, Rgb(kRed), folder_));
    ASSERT_TRUE(images_.Add(2, 4, 4, Rgb(kGreen), folder_));
    ASSERT_TRUE(images_.Add(3, 4, 4, Rgb(kBlue), folder_));
    // The real application has to be read before the context is pointed at the view; afterwards
    // the context would return the view itself.
    view_.real = uiAppContext::Application();
    view_.resources = &images_;
    uiAppContext::Instance()->application = &view_;
    canvas_ = new DrawWindow();
    // The window joins windows_ before Create is asserted, so it is in the list that TearDown
    // clears even if that assertion ends SetUp.
    windows_.emplace_back(canvas_);
    const fwRect r(0, 0, 200, 200);
    ASSERT_EQ(canvas_->Create(frame_, &r, UIWS_VISIBLE), 1);
    canvas_->SetBackgroundColor(kWhite);
  }
  void TearDown() override {
    // Null when SetUp ended before the swap, and then the context still holds the real
    // application. Otherwise it goes back before the base shuts down, because view_ is a member
    // that dies with the fixture.
    if (view_.real) uiAppContext::Instance()->application = view_.real;
    windows_.clear();
    images_.Clear();
    for (int id = 1; id <= 3; ++id) std::remove((folder_ + "/image" + std::to_string(id) + ".png").c_str());
    TransitionTest::TearDown();
  }
  // Draws the image through a real paint of the canvas and returns the helper's answer. A result
  // of -1 means that no paint reached the callback.
  int Draw(const uiThreePartImage& image) {
    int result = -1;
    canvas_->draw = [&](uiPainter& p) { result = ui_DrawThreePartImage(&p, image); };
    canvas_->InvalidateRect(nullptr);
    Repaint();
    // The callback refers to this function's locals, so it must be gone before they are; a later
    // paint would otherwise use them after their end.
    canvas_->draw = nullptr;
    return result;
  }
  // Turns the pixels from x = from up to, but not including, to into one letter each, so that a
  // whole row compares as a string. A dot is any other colour, the white background included.
  std::string Row(int y, int from, int to) {
    std::string s;
    for (int x = from; x < to; ++x) {
      const uint32_t px = Px(x, y);
      s += Near(px, Rgb(kRed)) ? 'R' : Near(px, Rgb(kGreen)) ? 'G' : Near(px, Rgb(kBlue)) ? 'B' : '.';
    }
    return s;
  }

  std::string folder_;
  tktest::TestResources images_;
  Resources view_;
  DrawWindow* canvas_ = nullptr;
};

TEST_F(Drawing, CapsAndAStretchedMiddleAtFullHeight) {
  uiThreePartImage image = {};
  // The rectangle is 100 wide and 40 high. The caps take 10 on each side, which leaves 80 for the
  // middle.
  image.rect = fwRect(20, 100, 120, 140);
  image.leftWidth = 10;
  image.leftImage = 1;
  image.middleImage = 2;
  image.rightWidth = 10;
  image.rightImage = 3;
  image.fullHeight = 1;
  EXPECT_EQ(Draw(image), 1);
  const std::string row = std::string(10, 'R') + std::string(80, 'G') + std::string(10, 'B');
  // Rows 101 and 138 lie near the top and the bottom of 100 to 139. No part has a height of its
  // own here, so only fullHeight can make them reach both.
  EXPECT_EQ(Row(101, 20, 120), row);
  EXPECT_EQ(Row(138, 20, 120), row);
  EXPECT_EQ(Row(101, 15, 20), ".....") << "nothing left of the rectangle";
  EXPECT_EQ(Row(141, 20, 30), "..........") << "nothing below it";
}

TEST_F(Drawing, OwnSizesWithoutTheFlag) {
  uiThreePartImage image = {};
  image.rect = fwRect(20, 100, 120, 140);
  image.leftWidth = 10;
  // The heights 20, 30 and 12 count down from the top at 100: the left part ends before row 120,
  // the middle before 130 and the right before 112. The rows read below, 105, 115, 125 and 135,
  // each lose one more part.
  image.leftHeight = 20;
  image.leftImage = 1;
  image.middleHeight = 30;
  image.middleImage = 2;
  image.rightWidth = 10;
  image.rightHeight = 12;
  image.rightImage = 3;
  EXPECT_EQ(Draw(image), 1);
  EXPECT_EQ(Row(105, 20, 120), std::string(10, 'R') + std::string(80, 'G') + std::string(10, 'B'));
  EXPECT_EQ(Row(115, 20, 120), std::string(10, 'R') + std::string(80, 'G') + std::string(10, '.'));
  EXPECT_EQ(Row(125, 20, 120), std::string(10, '.') + std::string(80, 'G') + std::string(10, '.'));
  EXPECT_EQ(Row(135, 20, 120), std::string(100, '.'));
  // Only the middle changes, to an id the test never added. Both caps keep valid pictures, yet the
  // answer drops from 1 to 0.
  image.middleImage = 0;
  EXPECT_EQ(Draw(image), 0) << "the last drawing call's answer";
}

// ------------------------------------------------------------ window rectangles

TEST_F(TransitionTest, SetWindowRectSizesTheContentAndAFramesPanel) {
  uiWindow* plain = Window(fwRect(0, 0, 50, 50), kRed);
  // Right and bottom are exclusive: 310 - 10 = 300 wide and 220 - 20 = 200 high, the content size
  // expected below.
  const fwRect r(10, 20, 310, 220);
  ui_SetWindowRect(plain, &r);
  fwRect screen;
  plain->Native()->GetRect(2, &screen);
  EXPECT_EQ(screen, r);
  int32_t w = 0, h = 0;
  plain->GetContentSize(&w, &h);
  EXPECT_EQ(fwSize(w, h), fwSize(300, 200));

  auto* dialog = new uiFrame();
  windows_.emplace_back(dialog);
  const fwRect start(0, 0, 100, 100);
  ASSERT_EQ(dialog->Create(frame_, &start, 40, UIWS_VISIBLE), 1);
  ASSERT_NE(dialog->Panel(), nullptr);
  ui_SetWindowRect(dialog, &r);
  dialog->GetContentSize(&w, &h);
  EXPECT_EQ(fwSize(w, h), fwSize(300, 200));
  dialog->Panel()->GetContentSize(&w, &h);
  // The panel gets the frame's full width, but its height lacks the 40 given to Create and one
  // more pixel: 200 - 40 - 1 = 159.
  EXPECT_EQ(fwSize(w, h), fwSize(300, 200 - 40 - 1));
}

// ------------------------------------------------------------ favicons

TEST_F(TransitionTest, FaviconQueryModeAndRefusals) {
  // Both start with wrong values, so the query has to overwrite them. The size it reports is 32 x
  // 32 pixels of two bytes, 2048 bytes.
  uint32_t size = 7;
  fwSize dims(1, 1);
  EXPECT_EQ(ui_GetFaviconBits("http://example.com/", nullptr, &size, &dims), 1);
  EXPECT_EQ(size, 2048u);
  EXPECT_EQ(dims, fwSize(32, 32));
  size = 0;
  // Either output may be left out of a query, but not both: the last of these calls has nothing to
  // fill in and is refused.
  EXPECT_EQ(ui_GetFaviconBits("http://example.com/", nullptr, &size, nullptr), 1);
  EXPECT_EQ(size, 2048u);
  EXPECT_EQ(ui_GetFaviconBits("http://example.com/", nullptr, nullptr, &dims), 1);
  EXPECT_EQ(ui_GetFaviconBits("http://example.com/", nullptr, nullptr, nullptr), 0);

  std::vector<uint8_t> buffer(2048, 0xAB);
  const struct {
    uint32_t size;
    fwSize dims;
  } refused[] = {{1024, fwSize(32, 32)}, {2047, fwSize(32, 32)}, {2048, fwSize(16, 16)}, {4096, fwSize(32, 16)}};
  // The first two sizes are too small, the second by a single byte. The last two are large enough
  // but come with dimensions other than 32 x 32. The call takes pointers, so it gets copies.
  for (const auto& c : refused) {
    uint32_t s = c.size;
    fwSize d = c.dims;
    EXPECT_EQ(ui_GetFaviconBits("http://example.com/", buffer.data(), &s, &d), 0) << c.size;
  }
  // Size and dimensions are now the accepted ones, which leaves the missing favicon as the reason
  // for the refusal.
  size = 2048;
  dims = fwSize(32, 32);
  EXPECT_EQ(ui_GetFaviconBits("http://example.com/", buffer.data(), &size, &dims), 0) << "no favicon cached";
  EXPECT_EQ(ui_GetFaviconBits(nullptr, buffer.data(), nullptr, nullptr), 0);
  for (uint8_t b : buffer) ASSERT_EQ(b, 0xAB) << "the buffer is not written";
}

// An image at hand is drawn scaled into 32 x 32 and its 16-bit pixels are
// copied: a red picture gives red pixels everywhere.
TEST_F(TransitionTest, FaviconPixelsAreTheScaledImageIn16Bits) {
  // Neither square nor 32 pixels on any side, so the copy has to scale width and height by
  // different factors.
  uiWindow* w = Window(fwRect(0, 0, 64, 48), kRed, false);
  IBase* image = nullptr;
  ASSERT_EQ(w->CaptureImage(&image), 1);
  // The 16 extra bytes keep their filler value only if the copy stops after 2048.
  std::vector<uint8_t> buffer(2048 + 16, 0xAB);
  ASSERT_EQ(ui_CopyFaviconPixels(image, buffer.data()), 1);
  image->Release();
  for (size_t i = 0; i < 2048; i += 2) {
    // Pixels are stored low byte first: 0x00 then 0xF8 gives 0xF800, which is full red in the
    // 5-6-5 layout, with the upper five bits set and green and blue zero.
    const uint16_t px = uint16_t(buffer[i] | (buffer[i + 1] << 8));
    ASSERT_EQ(px, 0xF800) << "pixel " << i / 2;
  }
  for (size_t i = 2048; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xAB) << "nothing beyond 2048 bytes";
  EXPECT_EQ(ui_CopyFaviconPixels(nullptr, buffer.data()), 0);
}

// ------------------------------------------------------------ favorites

class Favorites : public TransitionTest {
 protected:
  void SetUp() override {
    // The start inside the base's SetUp needs the storage folder, so it is set first.
    deviceRoot_ = root_.path();
    TransitionTest::SetUp();
  }
  // The application goes down and comes up on the same root_, so what is found afterwards came
  // from the files or was made by the start. Indexes from before are not reused; tests look items
  // up again by title.
  void Restart() {
    Stop();
    Start();
  }
  // Walks the children of the bookmark folder, turns each position into an item index, and returns
  // the first whose type and exact title both match, or -1. The type matters because a folder and
  // a bookmark may share a title.
  static int32_t Child(uint32_t type, const char* title) {
    const int32_t count = ui_PageStorage_GetChildCount(PAGE_BOOKMARK_INDEX);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t index = ui_PageStorage_GetChildIndex(PAGE_BOOKMARK_INDEX, i);
      // One byte more than the 256 passed on, and zeroed, so the title is terminated for strcmp.
      char buffer[257] = {};
      if (ui_PageStorage_GetItemType(index) == type && ui_PageStorage_GetTitle(index, 256, buffer) == 1 &&
          std::strcmp(buffer, title) == 0)
        return index;
    }
    return -1;
  }
  corvane::testhost::DeviceRoot root_;
};

TEST_F(Favorites, FavoriteBarFolderIsFoundByItsExactTitle) {
  // The start made it.
  EXPECT_EQ(ui_HasFavoriteBarFolder("FavoriteBar"), 1);
  const int32_t folder = Child(PAGEITEM_TYPE_BOX, "FavoriteBar");
  ASSERT_GE(folder, 6);
  ASSERT_EQ(ui_PageStorage_DeleteFolder(folder), 1);
  EXPECT_EQ(ui_HasFavoriteBarFolder("FavoriteBar"), 0);
  // Two near misses: a folder whose title differs only in case, and a bookmark with the exact
  // title but the wrong type.
  ASSERT_GE(ui_PageStorage_CreateFolder(PAGE_BOOKMARK_INDEX, "favoritebar"), 6);
  ASSERT_GE(ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "FavoriteBar", "http://example.com/"), 6);
  EXPECT_EQ(ui_HasFavoriteBarFolder("FavoriteBar"), 0) << "lower case, or a bookmark, is not the folder";
  // What the files hold after a restart (the start puts the folder back).
  Restart();
  EXPECT_GE(Child(PAGEITEM_TYPE_BOX, "favoritebar"), 6) << "the list file kept it";
  EXPECT_EQ(ui_HasFavoriteBarFolder("FavoriteBar"), 1);
}

TEST_F(Favorites, HomeBookmarkAndTheMarkerUrl) {
  const char* marker = ui_HomepageMarkerUrl();
  ASSERT_NE(marker, nullptr);
  ASSERT_NE(*marker, 0) << "the UI text of the marker";
  EXPECT_EQ(ui_HasHomeBookmark("MRL Home"), 1);
  const int32_t home = Child(PAGEITEM_TYPE_BOOKMARK, "MRL Home");
  ASSERT_GE(home, 6);
  EXPECT_EQ(ui_IsHomepageBookmark(home), 1);
  // One character longer than the marker, so a comparison of just the beginning would wrongly
  // accept it.
  const std::string other = std::string(marker) + "x";
  const int32_t near = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Near", other.c_str());
  ASSERT_GE(near, 6);
  EXPECT_EQ(ui_IsHomepageBookmark(near), 0);
  EXPECT_EQ(ui_IsHomepageBookmark(99999), 0) << "no such item";
  EXPECT_EQ(ui_PageStorage_DeleteBookmark(home, nullptr), 1);
  EXPECT_EQ(ui_HasHomeBookmark("MRL Home"), 0);
  // This bookmark has the marker as its URL and differs from the deleted one in the title's case,
  // so the look-up must go by the title and not by the URL.
  ASSERT_GE(ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "mrl home", marker), 6);
  EXPECT_EQ(ui_HasHomeBookmark("MRL Home"), 0) << "case-sensitive";
}

TEST_F(Favorites, ExportStoresTheKeyInTheListFile) {
  const int32_t index = ui_PageStorage_AddBookmark(PAGE_BOOKMARK_INDEX, "Example", "http://example.com/a");
  ASSERT_GE(index, 6);
  EXPECT_EQ(ui_ExportBookmarkToPlatform(index, 7), 1);
  EXPECT_EQ(ui_PageStorage_GetStoreKey(index), 7);
  // As the return value is 1 even here, it does not prove that a key was stored; only reading the
  // key back does.
  EXPECT_EQ(ui_ExportBookmarkToPlatform(99999, 8), 1) << "always 1, also for a missing item";
  Restart();
  const int32_t again = Child(PAGEITEM_TYPE_BOOKMARK, "Example");
  ASSERT_GE(again, 6);
  // The key is read from an item loaded after the restart, so 7 must have reached the file, and
  // the call with 8 has not changed it.
  EXPECT_EQ(ui_PageStorage_GetStoreKey(again), 7);
}

}  // namespace
}  // namespace trtest
