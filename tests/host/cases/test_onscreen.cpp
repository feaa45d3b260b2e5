// The browser program as a user meets it, on an X server of the test's own
// with the real library, the stand-in core and pages served on 127.0.0.1.
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/host/cases/onscreen.h"

// After Qt, whose headers use names Xlib defines as macros.
#include <X11/Xlib.h>

namespace {

using hosttest::CountPixels;
using hosttest::OnScreen;

class Pages {
 public:
  Pages() {
    dir_ = root_.path() + "/site";
    std::filesystem::create_directories(dir_);
    Write("a.html", "<html><head><title>Page A</title></head><body style='background:#ffd700'>"
                    "<p>alpha beta gamma alpha</p><a href='b.html'>to b</a></body></html>");
    Write("find.html", "<html><head><title>Find</title></head><body style='background:#ffffff'>"
                       "<p>alpha beta gamma alpha</p></body></html>");
    Write("b.html", "<html><head><title>Page B</title></head><body style='background:#87ceeb'>"
                    "<p>second page</p></body></html>");
    server_ = std::make_unique<peer::HttpServer>(dir_, 600);
  }
  std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(server_->port()) + "/" + name;
  }
  int port() const { return server_->port(); }

 private:
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
  corvane::testhost::DeviceRoot root_;
  std::string dir_;
  std::unique_ptr<peer::HttpServer> server_;
};

constexpr QRgb kGold = 0xFFFFD700u;  // page a
constexpr QRgb kSky = 0xFF87CEEBu;   // page b

using hosttest::Near;

// The page's colour in the middle of the page area, below the title bar
// and above the keyboard and the command bar.
std::function<bool(const QImage&)> PageIs(QRgb colour) {
  return [colour](const QImage& s) { return Near(s.pixel(500, 200), colour); };
}

class OnScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_GT(pages_.port(), 0);
    ASSERT_TRUE(screen_.ok()) << "Xvfb";
  }
  void TearDown() override {
    if (HasFailure()) {
      const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
      screen_.Screen().save(QString::fromStdString(std::string(CORVANE_BIN_DIR "/onscreen-") + name + ".png"));
    }
  }
  void StartOn(const std::string& page, QRgb colour) {
    ASSERT_TRUE(screen_.Start(pages_.Url(page))) << screen_.errors();
    ASSERT_TRUE(screen_.WaitFor(PageIs(colour), 30000)) << page;
    screen_.Settle();
    // The shown window has asked X for the keyboard focus and has it.
    EXPECT_TRUE(screen_.Focused());
  }
  // A tap on the address: the field opens for editing and the keyboard
  // comes up over the lower part of the page.
  void EditAddress() {
    screen_.Tap(400, 72);
    WaitForKeyboard();
  }
  void WaitForKeyboard() {
    ASSERT_TRUE(screen_.WaitFor([](const QImage& s) {
      const QRgb page = s.pixel(500, 200);
      return CountPixels(s, 0, 300, 1000, 130, [&](QRgb p) { return p == page; }) < 1000;
    })) << "the keyboard";
    screen_.Settle();
  }
  // The command bar's row.
  static QImage CommandBar(const QImage& s) { return s.copy(0, 434, OnScreen::kWidth, OnScreen::kHeight - 434); }

  Pages pages_;
  OnScreen screen_;
};

TEST_F(OnScreenTest, TheAddressOpensForEditingAndTypingGoesOnPastASuggestion) {
  ASSERT_NO_FATAL_FAILURE(StartOn("a.html", kGold));
  // The whole address is selected: what is typed replaces it.
  EditAddress();
  screen_.Type(pages_.Url("b.html"));
  screen_.Key(XK_Return);
  ASSERT_TRUE(screen_.WaitFor(PageIs(kSky)));
  screen_.Settle();
  // The typed address is remembered: its beginning brings the suggestion
  // list under the field, and typing goes on in the field.
  EditAddress();
  const QImage editing = screen_.Screen();
  screen_.Type("http://127.0.0.1:");
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return s.copy(0, 100, 1000, 60) != editing.copy(0, 100, 1000, 60); }))
      << "the suggestions";
  screen_.Type(std::to_string(pages_.port()) + "/a.html");
  screen_.Key(XK_Return);
  EXPECT_TRUE(screen_.WaitFor(PageIs(kGold)));
}

TEST_F(OnScreenTest, ALongAddressStaysInsideItsField) {
  ASSERT_NO_FATAL_FAILURE(StartOn("a.html", kGold));
  // The buttons right of the field (history, reload), as a short address
  // leaves them.
  const QImage shortAddress = screen_.Screen().copy(868, 45, 132, 55);
  ASSERT_TRUE(screen_.StartAgain(pages_.Url("b.html?" + std::string(300, 'q'))) == 0);
  ASSERT_TRUE(screen_.WaitFor(PageIs(kSky)));
  const QImage shown = screen_.Settle();
  EXPECT_EQ(shown.copy(868, 45, 132, 55), shortAddress);
  // Being edited, it stays inside too.
  EditAddress();
  EXPECT_EQ(screen_.Screen().copy(868, 45, 132, 55), shortAddress);
}

TEST_F(OnScreenTest, AltLeftBackspaceAndAltRightMoveThroughTheHistory) {
  ASSERT_NO_FATAL_FAILURE(StartOn("a.html", kGold));
  screen_.Tap(22, 158);  // the link to b
  ASSERT_TRUE(screen_.WaitFor(PageIs(kSky)));
  screen_.Settle();
  struct Step {
    unsigned long key;
    bool alt;
    QRgb page;
  } steps[] = {{XK_Left, true, kGold}, {XK_Right, true, kSky}, {XK_BackSpace, false, kGold}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.key);
    screen_.Key(step.key, step.alt);
    ASSERT_TRUE(screen_.WaitFor(PageIs(step.page)));
    screen_.Settle();
  }
}

TEST_F(OnScreenTest, MoreExitEndsTheProgramAndANewStartWorks) {
  ASSERT_NO_FATAL_FAILURE(StartOn("a.html", kGold));
  EXPECT_EQ(screen_.ExitByMenu(), 0) << screen_.errors();
  ASSERT_NO_FATAL_FAILURE(StartOn("b.html", kSky));
}

// The command bar's "Search in Page" opens the find bar ready for the word,
// without a tap on its field; the typed word is found and marked on the
// page, and Highlight All marks every match.
TEST_F(OnScreenTest, SearchInPageFindsAndHighlights) {
  ASSERT_NO_FATAL_FAILURE(StartOn("find.html", 0xFFFFFFFFu));
  screen_.Tap(785, 480);  // Search in Page
  WaitForKeyboard();
  screen_.Type("alpha");
  screen_.Key(XK_Return);
  // Marked text: pixels of the text line far from grey (the page is white,
  // its text dark grey).
  auto marked = [](const QImage& s, int x, int width) {
    return CountPixels(s, x, 100, width, 30, [](QRgb p) { return std::abs(qRed(p) - qBlue(p)) > 60; });
  };
  ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return marked(s, 0, 60) > 50; })) << "the first match";
  const QImage first = screen_.Settle();
  EXPECT_EQ(marked(first, 150, 60), 0) << "only the first is marked";
  screen_.Tap(485, 30);  // Highlight All
  EXPECT_TRUE(screen_.WaitFor([&](const QImage& s) { return marked(s, 150, 60) > 50; })) << "the second match";
}

// In scrap mode a dragged rectangle becomes the scrap bar; after its Save or
// Cancel the command bar is the browsing one again, whole, and it answers.
TEST_F(OnScreenTest, AfterScrapSaveOrCancelTheCommandBarIsWholeAndAnswers) {
  ASSERT_NO_FATAL_FAILURE(StartOn("a.html", kGold));
  const QImage browsing = CommandBar(screen_.Screen());
  struct Case {
    const char* name;
    int x;  // Save or Cancel on the scrap bar's command bar
  } cases[] = {{"Save", 166}, {"Cancel", 832}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.Tap(928, 480);  // More
    screen_.WaitForChange(screen_.Screen());
    screen_.Tap(800, 390);  // Scrap
    screen_.WaitForChange(screen_.Screen());
    screen_.Drag(100, 150, 400, 300, 10);
    // The scrap bar: its picture's green frame.
    ASSERT_TRUE(screen_.WaitFor([](const QImage& s) {
      return CountPixels(s, 0, 60, 1000, 370, [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 180 && qBlue(p) < 100; }) > 200;
    })) << "the scrap bar";
    screen_.Settle();
    screen_.Tap(c.x, 471);
    ASSERT_TRUE(screen_.WaitFor(PageIs(kGold)));
    EXPECT_EQ(CommandBar(screen_.Settle()), browsing);
    // It answers: History opens its screen, whose Close comes back.
    screen_.Tap(640, 480);
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return CommandBar(s) != browsing; })) << "History";
    screen_.Settle();
    screen_.Tap(832, 471);  // Close
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return CommandBar(s) == browsing; }));
    screen_.Settle();
  }
}

// Manage Tabs, New: the new window asks for its address on the keyboard's
// own line, where typing goes in as typed; its page is drawn under the
// address bar, where the first window's is.
TEST_F(OnScreenTest, APageInASecondTabIsDrawnUnderTheAddressBar) {
  ASSERT_NO_FATAL_FAILURE(StartOn("a.html", kGold));
  const QImage first = screen_.Screen();
  int top = 0;  // the first row of the page
  while (top < 300 && !Near(first.pixel(500, top), kGold)) ++top;
  ASSERT_GT(top, 60) << "the page starts under the bars";
  screen_.Tap(500, 480);  // Manage Tabs
  screen_.WaitForChange(screen_.Screen());
  screen_.Tap(166, 471);  // New
  ASSERT_TRUE(screen_.WaitFor([](const QImage& s) {
    const QRgb page = s.pixel(500, 200);
    return CountPixels(s, 0, 300, 1000, 130, [&](QRgb p) { return p == page; }) < 1000;
  })) << "the keyboard";
  screen_.Settle();
  screen_.Type(pages_.Url("b.html"));
  screen_.Key(XK_Return);
  ASSERT_TRUE(screen_.WaitFor(PageIs(kSky)));
  const QImage second = screen_.Settle();
  EXPECT_TRUE(Near(second.pixel(500, top + 2), kSky));
  EXPECT_EQ(CountPixels(second, 0, 0, 1000, top - 2, [](QRgb p) { return Near(p, kSky); }), 0) << "nothing of it above";
}

// The screen as read back from the X server: what it shows now, an area as
// soon as it changed, areas of other places and sizes, and a picture read
// earlier as it was then.
TEST(OnScreenPictures, AreWhatTheServerShows) {
  OnScreen screen;
  ASSERT_TRUE(screen.ok()) << "Xvfb";
  Display* d = XOpenDisplay(screen.display().c_str());
  ASSERT_NE(d, nullptr);
  const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 200, 100, 0, 0, 0);
  XMapWindow(d, w);
  XSync(d, False);
  auto fill = [&](unsigned long rgb, int x, int y, int width, int height) {
    GC gc = XCreateGC(d, w, 0, nullptr);
    XSetForeground(d, gc, rgb);
    XFillRectangle(d, w, gc, x, y, unsigned(width), unsigned(height));
    XFreeGC(d, gc);
    XSync(d, False);
  };
  auto count = [](const QImage& image, QRgb colour) {
    return CountPixels(image, 0, 0, image.width(), image.height(), [&](QRgb p) { return p == colour; });
  };
  constexpr QRgb kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

  fill(0xFF0000, 0, 0, 200, 100);
  QImage red = screen.Grab(0, 0, 200, 100);
  ASSERT_EQ(red.size(), QSize(200, 100));
  EXPECT_EQ(count(red, kRed), 200 * 100);
  fill(0x00FF00, 50, 20, 10, 10);
  const QImage spot = screen.Grab(0, 0, 200, 100);
  EXPECT_EQ(count(spot, kGreen), 100);
  EXPECT_EQ(spot.pixel(55, 25), kGreen);
  EXPECT_EQ(count(red, kRed), 200 * 100) << "a picture kept by the test stays as it was read";
  // Areas of another place or size.
  EXPECT_EQ(count(screen.Grab(50, 20, 10, 10), kGreen), 100);
  EXPECT_EQ(count(screen.Grab(45, 20, 10, 10), kGreen), 50);
  EXPECT_EQ(count(screen.Grab(45, 15, 20, 20), kGreen), 100);
  // A change once no picture is held any more.
  red = QImage();
  fill(0x0000FF, 0, 0, 200, 100);
  EXPECT_EQ(count(screen.Grab(0, 0, 200, 100), kBlue), 200 * 100);
  fill(0xFF0000, 0, 0, 200, 100);
  EXPECT_EQ(count(screen.Grab(0, 0, 200, 100), kRed), 200 * 100);
  EXPECT_EQ(count(spot, kGreen), 100);
  XDestroyWindow(d, w);
  XCloseDisplay(d);
}

}  // namespace
