// The browser widget and the browser frame against the library double: the
// start, the library's messages, the video hand-off to a player stub, page
// types and captions, hand-off texts and the current user from the registry
// file and a real SQLite user database.
#include <gtest/gtest.h>

#include <QBackingStore>
#include <QImage>
#include <QLabel>
#include <QMetaMethod>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/ids/fwMessages.h"
#include "host/binding/hsEngineLibrary.h"
#include "host/hsBrowser.h"
#include "host/hsBrowserFrame.h"
#include "host/hsSurfaceView.h"
#include "tests/host/cases/host_support.h"
#include "tests/host/cases/double_access.h"
#include "tests/host/double/hostDouble.h"
#include "tests/common/testhost/testhost.h"

namespace {

using hosttest::DoubleDir;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    hosttest::App();
    cbi_FreeEngineLibrary();
    Corvane_SetDeviceRoot(root_.path().c_str());
    setenv("CORVANE_LIB_DIR", DoubleDir("full").c_str(), 1);
    std::filesystem::create_directories(root_.path() + "/NANDFlash/QM730/data");
    std::filesystem::create_directories(root_.path() + "/Windows");
    // The player stub writes its arguments, one a line, beside itself.
    player_ = root_.path() + "/NANDFlash/QM730/Renvale.exe";
    std::ofstream(player_) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.part\"\n"
                              "mv \"$0.part\" \"$0.args\"\n";
    chmod(player_.c_str(), 0755);
  }
  void TearDown() override {
    cbi_FreeEngineLibrary();
    unsetenv("CORVANE_LIB_DIR");
    Corvane_SetDeviceRoot(nullptr);
    hosttest::SetArgument1(nullptr);
  }

  static HostDoubleState* State() { return hosttest::DoubleState(); }
  static int Calls(int32_t op) { return hosttest::DoubleCalls(op); }
  static std::vector<std::string> Urls() { return hosttest::DoubleUrls(); }
  void ClearUrls() {
    if (HostDoubleState* s = State()) s->urlCount = 0;
  }
  // The player's arguments, once it wrote them (empty when it never ran).
  std::string PlayerArguments(int waitMs) {
    const std::string file = player_ + ".args";
    for (int i = 0; i < waitMs / 10 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string text = ReadFile(file);
    std::filesystem::remove(file);
    return text;
  }
  void WriteRegistry(const std::string& values) {
    std::ofstream(root_.path() + "/Windows/registry.reg") << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QM730]\n"
                                                         << values;
  }
  void MakeUsers() {
    int code = -1;
    hosttest::RunPython("import sqlite3\ndb = sqlite3.connect('" + root_.path() +
                            "/NANDFlash/QM730/data/QM730.db3')\n"
                            "db.execute('CREATE TABLE tb_user (user_id INTEGER PRIMARY KEY, nm TEXT, pwd TEXT, rrn TEXT, "
                            "measure_send_set BOOLEAN, birth INTEGER, gender INTEGER)')\n"
                            "db.execute(\"INSERT INTO tb_user VALUES (7, 'Kim', 'p', '1', 1, 2451545, 1)\")\n"
                            "db.execute(\"INSERT INTO tb_user VALUES (3, 'Lee', 'p', '2', 0, 2451545, 2)\")\n"
                            "db.commit()\n",
                        &code);
    ASSERT_EQ(code, 0);
  }
  static void Pump(int ms = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  corvane::testhost::DeviceRoot root_;
  std::string player_;
};

TEST_F(Host, MetaObjectsNameTheirMethodsInOrder) {
  const QMetaObject& mo = QBrowser::staticMetaObject;
  EXPECT_STREQ(mo.className(), "QBrowser");
  EXPECT_STREQ(mo.superClass()->className(), "QTextEdit");
  const char* expected[] = {"loginChanged(QString)", "navigationStart()",  "navigationComplete()",
                            "navigationProgress(int)", "setCaption(QString)", "goHome()",
                            "stop()",                "canGoBak()",         "goBack()",
                            "canGoForward()",        "goForward()",        "refresh()",
                            "urlReceived(QString)"};
  ASSERT_EQ(mo.methodCount() - mo.methodOffset(), 13);
  for (int i = 0; i < 13; ++i) {
    EXPECT_EQ(mo.method(mo.methodOffset() + i).methodSignature(), QByteArray(expected[i])) << i;
  }
  EXPECT_EQ(mo.method(mo.methodOffset() + 7).returnType(), QMetaType::Bool);
  EXPECT_EQ(mo.method(mo.methodOffset()).methodType(), QMetaMethod::Signal);
  EXPECT_EQ(mo.method(mo.methodOffset() + 5).methodType(), QMetaMethod::Slot);

  const QMetaObject& frame = BrowserFrame::staticMetaObject;
  EXPECT_STREQ(frame.className(), "BrowserFrame");
  EXPECT_STREQ(frame.superClass()->className(), "LMainFrame");
  const char* frameSlots[] = {"userChanged(QString)", "timeOut()", "setCaption(QString)"};
  ASSERT_EQ(frame.methodCount() - frame.methodOffset(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(frame.method(frame.methodOffset() + i).methodSignature(), QByteArray(frameSlots[i])) << i;
  }
}

TEST_F(Host, FirstShowStartsTheLibraryAndOpensTheType) {
  QBrowser b(nullptr, "main");
  b.resize(1024, 511);
  ASSERT_NE(b.nativeWindow(), nullptr);
  char16_t text[16] = {};
  GetWindowTextW(b.nativeWindow(), text, 16);
  EXPECT_EQ(std::u16string(text), u"QBrowser");
  EXPECT_EQ(b.engine(), nullptr);
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  EXPECT_EQ(Calls(kOpInitialize), 1);
  EXPECT_EQ(State()->calls[0].first, reinterpret_cast<uintptr_t>(b.nativeWindow()));
  EXPECT_EQ(State()->frame.parent, b.nativeWindow());
  EXPECT_EQ(Calls(kOpSetHostFlag), 1);
  EXPECT_EQ(State()->hostFlag, 0);
  EXPECT_EQ(Urls(), std::vector<std::string>{"main"});
  // What the library drew is in the window's surface and on the widget.
  corvane::win32::WindowSurface surface;
  ASSERT_TRUE(corvane::win32::GetWindowSurface(b.nativeWindow(), &surface));
  EXPECT_EQ(surface.width, 1024);
  EXPECT_EQ(surface.height, 511);
  EXPECT_EQ(surface.pixels[125 * surface.stride + 150] & 0xFFFFFFu, 0xFF0000u);
  const QImage picture = b.grab().toImage();
  EXPECT_EQ(picture.pixel(150, 125) & 0xFFFFFFu, 0xFF0000u);
  EXPECT_NE(picture.pixel(250, 125) & 0xFFFFFFu, 0xFF0000u);
  b.hide();
  b.show();
  b.startEngine();
  EXPECT_EQ(Calls(kOpInitialize), 1);  // started once
}

TEST_F(Host, FailedStartIsRetriedAndWithoutATypeTheBlankPageOpens) {
  corvane::testhost::DeviceRoot empty;
  setenv("CORVANE_LIB_DIR", empty.path().c_str(), 1);
  QBrowser b;
  b.show();
  EXPECT_EQ(b.engine(), nullptr);
  EXPECT_EQ(cbi_EngineLibrary().module, nullptr);
  setenv("CORVANE_LIB_DIR", DoubleDir("full").c_str(), 1);
  b.startEngine();
  ASSERT_NE(b.engine(), nullptr);
  EXPECT_EQ(Urls(), std::vector<std::string>{QBrowser::kBlankPage});
}

TEST_F(Host, LibraryMessagesBecomeSignals) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  HWND w = b.nativeWindow();
  // Before the start every message for the library is dropped.
  SendMessageW(w, WM_USER + 5, 1, 2);
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  // What reached the library so far: the start's own window messages and
  // the first navigation's callbacks, none of them the one sent before.
  const int base = Calls(kOpOnEvent);
  for (int i = 0; i < State()->callCount; ++i) {
    if (State()->calls[i].op == kOpOnEvent) {
      EXPECT_NE(State()->calls[i].args[0], WM_USER + 5u);
    }
  }
  QSignalSpy progress(&b, &QBrowser::navigationProgress);
  QSignalSpy complete(&b, &QBrowser::navigationComplete);
  QSignalSpy start(&b, &QBrowser::navigationStart);
  struct Case {
    WPARAM wParam;
    LPARAM lParam;
    int percent;
  } cases[] = {{50, 200, 25}, {3, 4, 75}, {1, 3, 33}, {7, 0, 0}, {7, -4, 0}, {0xFFFFFFFFu, 1, INT_MAX}};
  for (const Case& c : cases) {
    progress.clear();
    SendMessageW(w, WM_CB_NAVIGATION_PROGRESS, c.wParam, c.lParam);
    ASSERT_EQ(progress.count(), 1);
    EXPECT_EQ(progress[0][0].toInt(), c.percent) << c.wParam << "/" << c.lParam;
  }
  SendMessageW(w, WM_CB_NAVIGATION_COMPLETE, 0, 0);
  EXPECT_EQ(complete.count(), 1);
  SendMessageW(w, WM_CB_RESERVED_2029, 0, 0);
  EXPECT_EQ(SendMessageW(w, WM_ERASEBKGND, 0, 0), 0);
  SendMessageW(w, WM_LBUTTONDBLCLK, 0, 0);
  SendMessageW(w, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(Calls(kOpOnEvent), base);  // none of these reach the library
  const LPARAM wide = static_cast<LPARAM>(0x7766554433221100ll);
  SendMessageW(w, WM_USER + 5, 9, wide);
  ASSERT_EQ(Calls(kOpOnEvent), base + 1);
  const HostDoubleCall& call = State()->calls[State()->callCount - 1];
  EXPECT_EQ(call.first, reinterpret_cast<uintptr_t>(w));
  EXPECT_EQ(call.args[0], WM_USER + 5u);
  EXPECT_EQ(call.args[1], 9u);
  EXPECT_EQ(call.args[2], static_cast<uintptr_t>(wide));
  // Posted messages arrive through the pump in Qt's event loop.
  PostMessageW(w, WM_USER + 6, 1, 1);
  Pump();
  EXPECT_EQ(Calls(kOpOnEvent), base + 2);
  EXPECT_EQ(State()->calls[State()->callCount - 1].args[0], WM_USER + 6u);
  EXPECT_EQ(start.count(), 0);
}

// 2025: a video link is handed to the player as one quoted argument and the
// page is stopped and reloaded; other links start a navigation.
TEST_F(Host, VideoLinksGoToThePlayer) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  const int base = Calls(kOpOnEvent);
  QSignalSpy start(&b, &QBrowser::navigationStart);
  struct Case {
    const char* url;
    const char* player;  // its argument lines; null: not handed off
  } cases[] = {
      {"http://127.0.0.1/v/My%20Holiday%20Clip.WMV", "My Holiday Clip.WMV\n"},
      {"http://127.0.0.1/v/clipwmv", "clipwmv\n"},
      {"wmv", "wmv\n"},
      {"http://127.0.0.1/v/a\\b%20c.wMv", "a\\b c.wMv\n"},
      {"http://127.0.0.1/v/clip.wmv?x=1", nullptr},
      {"http://127.0.0.1/v/page.html", nullptr},
      {"http://127.0.0.1/v/", nullptr},
      {"http://127.0.0.1/v/a\"%20-x%20\"b.wmv", nullptr},  // a quote would add arguments
      {"http://127.0.0.1/v/a\tb.wmv", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    start.clear();
    const int stops = Calls(kOpStop);
    const int reloads = Calls(kOpReload);
    SendMessageW(b.nativeWindow(), WM_CB_BEFORE_NAVIGATION, reinterpret_cast<WPARAM>(c.url), 0);
    if (c.player) {
      EXPECT_EQ(start.count(), 0);
      EXPECT_EQ(Calls(kOpStop), stops + 1);
      EXPECT_EQ(Calls(kOpReload), reloads + 1);
      EXPECT_EQ(PlayerArguments(5000), c.player);
    } else {
      EXPECT_EQ(start.count(), 1);
      EXPECT_EQ(Calls(kOpStop), stops);
      EXPECT_EQ(Calls(kOpReload), reloads);
    }
  }
  EXPECT_EQ(PlayerArguments(300), "");  // the refused links started nothing
  EXPECT_EQ(Calls(kOpOnEvent), base);   // 2025 never goes on to the library
}

// The library's own callbacks drive the host: before-navigation (a video is
// handed off and the answer 1 cancels the load), progress and completion;
// then they go on to the library.
TEST_F(Host, CallbacksDriveProgressAndTheVideoHandOff) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.show();
  fwBrowserHandle* h = b.engine();
  ASSERT_NE(h, nullptr);
  HostDoubleState* s = State();
  s->notify.previousBytes = 50;
  s->notify.currentBytes = 200;
  QSignalSpy start(&b, &QBrowser::navigationStart);
  QSignalSpy progress(&b, &QBrowser::navigationProgress);
  QSignalSpy complete(&b, &QBrowser::navigationComplete);
  const int base = Calls(kOpOnEvent);
  cbi_Navigate(h, "http://127.0.0.1/page.html");
  EXPECT_EQ(s->queryAnswer, 0);
  EXPECT_EQ(start.count(), 1);
  ASSERT_EQ(progress.count(), 1);
  EXPECT_EQ(progress[0][0].toInt(), 25);
  EXPECT_EQ(complete.count(), 1);
  EXPECT_EQ(Calls(kOpOnEvent), base + 4);  // 3025, 3026, 3027 and 3029 went on
  cbi_Navigate(h, "http://127.0.0.1/media/Talk%20One.wmv");
  EXPECT_EQ(s->queryAnswer, 1);
  EXPECT_EQ(start.count(), 1);
  EXPECT_EQ(PlayerArguments(5000), "Talk One.wmv\n");
}

TEST_F(Host, UnloadFreesTheLibraryForGood) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  SendMessageW(b.nativeWindow(), WM_CB_UNLOAD_ENGINE, 0, 0);
  EXPECT_EQ(cbi_EngineLibrary().module, nullptr);
  b.hide();
  b.show();
  b.startEngine();
  EXPECT_EQ(cbi_EngineLibrary().module, nullptr);  // later shows start nothing
  b.refresh();
  EXPECT_FALSE(b.canGoBak());
}

// A burst of drawing into the library's window (a list scrolled by pointer
// moves) paints nothing while the drawing calls run: each call returns at
// once, so the pointer input behind it is handled when it comes, and the
// event loop then shows the last drawing with one paint.
TEST_F(Host, DrawingCallsLeaveThePaintToTheEventLoop) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.resize(200, 120);
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  Pump(50);
  SurfaceView* view = b.findChild<SurfaceView*>();
  ASSERT_NE(view, nullptr);
  struct PaintCount : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } count;
  view->installEventFilter(&count);
  const COLORREF colours[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 255, 0)};
  for (COLORREF colour : colours) {
    HDC dc = GetDC(b.nativeWindow());
    ASSERT_TRUE(dc);
    HBRUSH brush = CreateSolidBrush(colour);
    const RECT all = {0, 0, 200, 120};
    ASSERT_TRUE(FillRect(dc, &all, brush));
    DeleteObject(brush);
    ReleaseDC(b.nativeWindow(), dc);
  }
  EXPECT_EQ(count.paints, 0) << "painted inside the drawing calls";
  Pump(50);
  EXPECT_EQ(count.paints, 1) << "one paint for the burst";
  view->removeEventFilter(&count);
  ASSERT_TRUE(b.backingStore());
  const QPaintDevice* device = b.backingStore()->paintDevice();
  ASSERT_TRUE(device && device->devType() == QInternal::Image);
  EXPECT_EQ(static_cast<const QImage*>(device)->pixel(100, 60) & 0xFFFFFFu, 0x00FF00u) << "the last drawing is shown";
}

// A widget shown again shows the window's surface as the library last drew
// it, also what it drew while hidden, and asks the library for no repaint.
TEST_F(Host, ShownAgainTheWidgetShowsTheLastDrawingWithoutARepaint) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.resize(200, 120);
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  Pump(50);
  b.hide();
  Pump(20);
  HDC dc = GetDC(b.nativeWindow());
  ASSERT_TRUE(dc);
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  const RECT all = {0, 0, 200, 120};
  ASSERT_TRUE(FillRect(dc, &all, brush));
  DeleteObject(brush);
  ReleaseDC(b.nativeWindow(), dc);
  auto paints = [] {
    int n = 0;
    for (int i = 0; i < State()->callCount; ++i) {
      const HostDoubleCall& c = State()->calls[i];
      n += c.op == kOpOnEvent && c.args[0] == WM_PAINT ? 1 : 0;
    }
    return n;
  };
  const int before = paints();
  b.show();
  Pump(50);
  EXPECT_EQ(paints(), before) << "the library was asked to paint again";
  EXPECT_EQ(b.grab().toImage().pixel(100, 60) & 0xFFFFFFu, 0x0000FFu) << "the drawing made while hidden is shown";
}

// Qt's pointer and key input on the widget reaches the library as the window
// messages the platform delivers, in the widget's coordinates.
TEST_F(Host, PointerAndKeysReachTheLibraryAsWindowMessages) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.resize(400, 300);
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  SurfaceView* view = b.findChild<SurfaceView*>();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->geometry(), QRect(0, 0, 400, 300));
  const int base = State()->callCount;
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, QPoint(30, 40));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, QPoint(31, 42));
  QTest::keyClick(view, Qt::Key_A);
  QTest::keyClick(view, Qt::Key_Left);
  // The zoom keys: Ctrl with "+", "=" or "-" types nothing; the numeric
  // pad's signs still type theirs.
  QTest::keyClick(view, Qt::Key_Plus, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Equal, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Minus, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_Plus, Qt::KeypadModifier);
  QTest::keyClick(view, Qt::Key_Minus, Qt::KeypadModifier);
  // The history keys: Alt with Left and Right.
  QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);
  QTest::keyClick(view, Qt::Key_Right, Qt::AltModifier);
  Pump(50);
  struct Seen {
    uintptr_t msg, wParam, lParam;
    bool operator==(const Seen&) const = default;
  };
  std::vector<Seen> seen;
  for (int i = base; i < State()->callCount; ++i) {
    const HostDoubleCall& c = State()->calls[i];
    if (c.op != kOpOnEvent) continue;
    if (c.args[0] == WM_PAINT || c.args[0] == WM_ERASEBKGND) continue;
    seen.push_back({c.args[0], c.args[1], c.args[2]});
  }
  const std::vector<Seen> expected = {
      {WM_LBUTTONDOWN, MK_LBUTTON, static_cast<uintptr_t>(MAKELPARAM(30, 40))},
      {WM_LBUTTONUP, 0, static_cast<uintptr_t>(MAKELPARAM(31, 42))},
      {WM_KEYDOWN, 'A', 1},
      {WM_CHAR, 'a', 1},
      {WM_KEYUP, 'A', 0xC0000001u},
      {WM_KEYDOWN, VK_LEFT, 1},
      {WM_KEYUP, VK_LEFT, 0xC0000001u},
      {WM_KEYDOWN, 0x6B, 1},
      {WM_KEYUP, 0x6B, 0xC0000001u},
      {WM_KEYDOWN, 0x6B, 1},
      {WM_KEYUP, 0x6B, 0xC0000001u},
      {WM_KEYDOWN, 0x6D, 1},
      {WM_KEYUP, 0x6D, 0xC0000001u},
      {WM_KEYDOWN, 0x6B, 1},
      {WM_CHAR, '+', 1},
      {WM_KEYUP, 0x6B, 0xC0000001u},
      {WM_KEYDOWN, 0x6D, 1},
      {WM_CHAR, '-', 1},
      {WM_KEYUP, 0x6D, 0xC0000001u},
      {WM_KEYDOWN, 0xA6, 1},
      {WM_KEYUP, 0xA6, 0xC0000001u},
      {WM_KEYDOWN, 0xA7, 1},
      {WM_KEYUP, 0xA7, 0xC0000001u},
  };
  EXPECT_EQ(seen.size(), expected.size());
  for (size_t i = 0; i < std::min(seen.size(), expected.size()); ++i) {
    EXPECT_EQ(seen[i].msg, expected[i].msg) << i;
    EXPECT_EQ(seen[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(seen[i].lParam, expected[i].lParam) << i;
  }
}

TEST_F(Host, SlotsCallTheTable) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  State()->canGoBack = 1;
  EXPECT_TRUE(b.canGoBak());
  EXPECT_FALSE(b.canGoForward());
  b.stop();
  b.goBack();
  b.goForward();
  b.refresh();
  EXPECT_EQ(Calls(kOpStop), 1);
  EXPECT_EQ(Calls(kOpGoBack), 1);
  EXPECT_EQ(Calls(kOpGoForward), 1);
  EXPECT_EQ(Calls(kOpReload), 1);
  ClearUrls();
  b.goHome();
  EXPECT_EQ(Urls(), std::vector<std::string>{"main"});
  b.load(QUrl(QString::fromLatin1(QBrowser::kBlankPage)));
  b.load(QUrl(QString::fromUtf8("http://127.0.0.1/p\xC3\xA4th?q=1")));
  EXPECT_EQ(Urls(), (std::vector<std::string>{"main", QBrowser::kBlankPage, "http://127.0.0.1/p\xC3\xA4th?q=1"}));
}

TEST_F(Host, PageTypesGiveCaptionsAndAddresses) {
  WriteRegistry("\"CarePortalURL\"=\"http://127.0.0.1:8080/care\"\n");
  setenv("LANG", "ko_KR.UTF-8", 1);
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  QSignalSpy caption(&b, &QBrowser::setCaption);
  struct Case {
    const char* type;
    const char* caption;  // null: none
    const char* address;
  } cases[] = {
      {"help", "도움말", "file:////NANDFlash/QM730/Help/ko/main.htm"},
      {"sense", "건강상식", "file:////NANDFlash/HealthInfo/Commonsense/ko/main.htm"},
      {"lumvex", "Vemora", "http://127.0.0.1:8080/care"},
      {"main", nullptr, "main"},
      {"graph", nullptr, "graph"},
      {"result7", nullptr, "result7"},
      {"Help", nullptr, "Help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    caption.clear();
    ClearUrls();
    b.openType(c.type);
    if (c.caption) {
      ASSERT_EQ(caption.count(), 1);
      EXPECT_EQ(caption[0][0].toString(), QString::fromUtf8(c.caption));
    } else {
      EXPECT_EQ(caption.count(), 0);
    }
    EXPECT_EQ(Urls(), std::vector<std::string>{c.address});
  }
  WriteRegistry("");
  ClearUrls();
  b.openType("lumvex");
  EXPECT_EQ(Urls(), std::vector<std::string>{hs_CarePortalAddress().toStdString()});
  EXPECT_EQ(hs_CarePortalAddress().left(7), "http://");
  unsetenv("LANG");
}

TEST_F(Host, HandOffTextsFollowTheRules) {
  QBrowser b(nullptr, "http://127.0.0.1/");
  b.show();
  ASSERT_NE(b.engine(), nullptr);
  QSignalSpy caption(&b, &QBrowser::setCaption);
  struct Case {
    const char* text;
    const char* address;  // null: nothing navigated
    int captions;
  } cases[] = {
      {"", QBrowser::kBlankPage, 0},
      {"main", "main", 0},
      {"resultABC", "resultABC", 0},
      {"HTTP://127.0.0.1/A", "HTTP://127.0.0.1/A", 0},
      {"File:///tmp/x.html", "File:///tmp/x.html", 0},
      {"aBoUt:blank", "aBoUt:blank", 0},
      {"help", nullptr, 1},
      {"Help", nullptr, 0},
      {"show", nullptr, 0},
      {"Main", nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    caption.clear();
    ClearUrls();
    b.urlReceived(QString::fromUtf8(c.text));
    EXPECT_EQ(caption.count(), c.captions);
    if (c.address) {
      EXPECT_EQ(Urls(), std::vector<std::string>{c.address});
    } else if (c.captions == 0) {
      EXPECT_TRUE(Urls().empty());
    }
  }
}

TEST_F(Host, CurrentUserComesFromTheRegistryAndTheUserDatabase) {
  MakeUsers();
  struct IdCase {
    const char* values;
    int id;
  } ids[] = {
      {"\"UserID\"=dword:00000007\n", 7}, {"\"userid\"=\"12\"\n", 12}, {"\"UserID\"=\"x1\"\n", 0},
      {"\"Other\"=dword:00000001\n", 0},  {"\"UserID\"=dword:zz\n", 0},
  };
  for (const IdCase& c : ids) {
    WriteRegistry(c.values);
    EXPECT_EQ(hs_CurrentUserId(), c.id) << c.values;
  }
  std::filesystem::remove(root_.path() + "/Windows/registry.reg");
  EXPECT_EQ(hs_CurrentUserId(), 0);

  QBrowser b(nullptr, "http://127.0.0.1/");
  b.show();
  QSignalSpy login(&b, &QBrowser::loginChanged);
  // Bring the process-wide last name to a known user first.
  WriteRegistry("\"UserID\"=dword:00000007\n");
  b.openType("main");
  EXPECT_EQ(b.currentUserName(), "Kim");
  login.clear();
  b.openType("graph");  // same user: nothing
  EXPECT_EQ(login.count(), 0);
  WriteRegistry("\"UserID\"=dword:00000003\n");
  b.urlReceived("msg");
  ASSERT_EQ(login.count(), 1);
  EXPECT_EQ(login[0][0].toString(), "Lee");
  b.urlReceived("http://127.0.0.1/");  // no user check on a straight address
  WriteRegistry("");
  b.urlReceived("HTTP://127.0.0.1/");
  EXPECT_EQ(login.count(), 1);
  b.openType("main");  // no user: the empty name
  ASSERT_EQ(login.count(), 2);
  EXPECT_EQ(login[1][0].toString(), "");
  b.openType("main");
  EXPECT_EQ(login.count(), 2);
  // A database that does not open leaves the name empty.
  std::filesystem::remove(root_.path() + "/NANDFlash/QM730/data/QM730.db3");
  WriteRegistry("\"UserID\"=dword:00000007\n");
  b.loadUserName();
  EXPECT_EQ(b.currentUserName(), "");
}

TEST_F(Host, FrameReadsThePageTypeAndWiresTheWidget) {
  struct Case {
    const char* argument;  // null: none
    const char* caption;   // null: none
    const char* type;      // the widget's type ("" none)
  } cases[] = {
      {"main", "Sorvin", "main"},
      {"graph", "나의차트", "graph"},
      {"msg", "메시지함", "msg"},
      {"result_2", "Sorvin", "result_2"},
      {"http://127.0.0.1/x", nullptr, "http://127.0.0.1/x"},
      {"file:///a", nullptr, "file:///a"},
      {"https://127.0.0.1/", nullptr, "https://127.0.0.1/"},
      {"help", "도움말", "help"},
      {"sense", "건강상식", "sense"},
      {"lumvex", "Vemora", "lumvex"},
      {"Main", nullptr, ""},
      {"HTTP://127.0.0.1/", nullptr, ""},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument ? c.argument : "(none)");
    hosttest::SetArgument1(c.argument);
    BrowserFrame frame;
    EXPECT_EQ(frame.caption(), QString::fromUtf8(c.caption ? c.caption : ""));
    EXPECT_EQ(frame.browser()->type(), QString::fromUtf8(c.type));
    EXPECT_EQ(frame.captionLabel()->text(), c.caption ? QString() : QString::fromUtf8("현재위치 > "));
  }
}

TEST_F(Host, FrameLayoutSignalsAndTimer) {
  hosttest::SetArgument1("main");
  BrowserFrame frame;
  EXPECT_EQ(frame.objectName(), "BrowserFrameClass");
  EXPECT_EQ(frame.size(), QSize(1024, 540));
  EXPECT_EQ(frame.progress()->objectName(), "loadingProgress");
  EXPECT_EQ(frame.progress()->geometry(), QRect(846, 517, 164, 16));
  EXPECT_TRUE(frame.progress()->styleSheet().contains("#CD96CD"));
  EXPECT_EQ(frame.progress()->maximum(), 100);
  EXPECT_EQ(frame.captionLabel()->geometry(), QRect(10, 514, 600, 22));
  EXPECT_EQ(frame.browser()->geometry(), QRect(0, 0, 1024, 511));
  // The timer starts the library 100 ms after construction, shown or not.
  EXPECT_EQ(frame.browser()->engine(), nullptr);
  Pump(300);
  ASSERT_NE(frame.browser()->engine(), nullptr);
  EXPECT_EQ(Urls(), std::vector<std::string>{"main"});
  frame.show();
  QSignalSpy caption(frame.browser(), &QBrowser::setCaption);
  emit frame.browser()->navigationStart();
  EXPECT_TRUE(frame.progress()->isVisible());
  emit frame.browser()->navigationProgress(40);
  EXPECT_EQ(frame.progress()->value(), 40);
  emit frame.browser()->navigationComplete();
  EXPECT_FALSE(frame.progress()->isVisible());
  frame.browser()->openType("help");
  EXPECT_EQ(frame.caption(), QString::fromUtf8("도움말"));
  EXPECT_EQ(frame.captionLabel()->text(), "");
}

// The frame on a real X screen (Xvfb): the caption in the bottom band, the
// progress bar where the form puts it, and the double's red block in the
// browser widget. The frame paints without OpenGL; with Qt's GLX probe off,
// Mesa's software driver is not loaded and unloaded again, which leaves a
// block the leak checker can only blame on an unknown module.
TEST_F(Host, FrameOnAnXScreen) {
  const std::string png = root_.path() + "/shot.png";
  const std::string command = "env -u DISPLAY QT_QPA_PLATFORM=xcb QT_XCB_GL_INTEGRATION=none HOST_DOUBLE_QUIET=1 "
                              "LSAN_OPTIONS=suppressions=" CORVANE_SOURCE_DIR "/tests/host/lsan.supp "
                              "CORVANE_LIB_DIR='" + DoubleDir("full") +
                              "' CORVANE_ROOT='" + root_.path() +
                              "' timeout 60 xvfb-run -a -s '-screen 0 1024x600x24' '" CORVANE_BIN_DIR
                              "/host_shot' '" + png + "' main >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  QImage shot(QString::fromStdString(png));
  ASSERT_FALSE(shot.isNull());
  ASSERT_GE(shot.width(), 1024);
  ASSERT_GE(shot.height(), 540);
  auto rgb = [&](int x, int y) { return shot.pixel(x, y) & 0xFFFFFFu; };
  // The red block the library double drew, shown at the widget's place.
  EXPECT_EQ(rgb((kPatternLeft + kPatternRight) / 2, (kPatternTop + kPatternBottom) / 2), 0xFF0000u);
  EXPECT_EQ(rgb(kPatternLeft + 1, kPatternTop + 1), 0xFF0000u);
  EXPECT_NE(rgb(kPatternRight + 5, kPatternBottom + 5), 0xFF0000u);
  // The caption "Sorvin": light pixels in the band below the widget, left.
  int light = 0;
  for (int y = 512; y < 540; ++y) {
    for (int x = 10; x < 200; ++x) light += qGray(rgb(x, y)) > 160;
  }
  EXPECT_GT(light, 15);
  // Nothing light right of the caption, before the progress bar.
  int between = 0;
  for (int y = 512; y < 540; ++y) {
    for (int x = 400; x < 840; ++x) between += qGray(rgb(x, y)) > 160;
  }
  EXPECT_EQ(between, 0);
  // The progress bar's grey border at (846, 517, 164, 16).
  EXPECT_EQ(rgb(846, 525), 0x808080u);
  EXPECT_EQ(rgb(1009, 525), 0x808080u);
  EXPECT_EQ(rgb(900, 517), 0x808080u);
  EXPECT_NE(rgb(844, 525), 0x808080u);
}

}  // namespace
