// The main window, the single-instance entry and the character filter, in
// this process (offscreen) with the library double.
#include <gtest/gtest.h>

#include <QProgressBar>
#include <QSignalSpy>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/binding/hsEngineLibrary.h"
#include "host/hsApplication.h"
#include "host/hsBrowser.h"
#include "host/hsBrowserFrame.h"
#include "host/hsInstance.h"
#include "host/hsMainWindow.h"
#include "tests/host/cases/host_support.h"
#include "tests/host/cases/double_access.h"
#include "tests/common/testhost/testhost.h"

namespace {


using hosttest::ReadAll;

// Gives each window test a fresh device root and a newly loaded engine double. The engine library
// is freed both before and after a test, so the page loads that Urls() reports begin with that
// test's own window.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    hosttest::App();
    hosttest::SetArgument1(nullptr);
    cbi_FreeEngineLibrary();
    // The root and the library folder are set before a test body constructs its window, because
    // the window looks up its paths and the engine through them.
    Corvane_SetDeviceRoot(root_.path().c_str());
    setenv("CORVANE_LIB_DIR", hosttest::DoubleDir("full").c_str(), 1);
    setenv("CORVANE_PROGRAM_PATH", "\\NANDFlash\\CorvaneWM\\CorvaneBrowser.exe", 1);
    // The folder of the program path has to exist under the root, since the window writes
    // blank.html into it.
    std::filesystem::create_directories(root_.path() + "/NANDFlash/CorvaneWM");
  }
  void TearDown() override {
    cbi_FreeEngineLibrary();
    unsetenv("CORVANE_LIB_DIR");
    unsetenv("CORVANE_PROGRAM_PATH");
    // Drops the path while root_ still exists; the member is destroyed only after TearDown has
    // returned.
    Corvane_SetDeviceRoot(nullptr);
  }
  static std::vector<std::string> Urls() { return hosttest::DoubleUrls(); }
  std::string Blank() { return root_.path() + "/NANDFlash/CorvaneWM/blank.html"; }

  corvane::testhost::DeviceRoot root_;
};

TEST_F(MainWindow, FormPaletteFrameAndSubscriber) {
  CorvaneBrowser w;
  const QMetaObject& mo = CorvaneBrowser::staticMetaObject;
  EXPECT_STREQ(mo.className(), "CorvaneBrowser");
  EXPECT_STREQ(mo.superClass()->className(), "LMainWindow");
  // Subtracting the offset leaves out the methods inherited from LMainWindow and QObject. A new
  // signal, slot or invokable method in CorvaneBrowser changes this count, and reordering them
  // changes the indexes used below.
  ASSERT_EQ(mo.methodCount() - mo.methodOffset(), 2);
  EXPECT_EQ(mo.method(mo.methodOffset()).methodSignature(), "OnCloseClicked()");
  EXPECT_EQ(mo.method(mo.methodOffset() + 1).methodSignature(), "OnNetworkChanged()");
  EXPECT_EQ(w.objectName(), "CorvaneBrowserClass");
  EXPECT_EQ(w.size(), QSize(1000, 600));
  EXPECT_EQ(w.windowTitle(), "CorvaneBrowser");
  EXPECT_EQ(w.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
  EXPECT_EQ(w.palette().color(QPalette::Active, QPalette::Base), QColor(255, 255, 255));
  EXPECT_EQ(w.palette().color(QPalette::Inactive, QPalette::Window), QColor(41, 50, 61));
  EXPECT_EQ(w.palette().color(QPalette::Disabled, QPalette::Base), QColor(41, 50, 61));
  EXPECT_EQ(w.frame()->objectName(), "contentsWidget");
  // The frame, laid out for 1024 pixels, takes the window's 1000: the page
  // and the progress bar end at the window's right edge, not beyond it.
  EXPECT_EQ(w.frame()->geometry(), QRect(0, 60, 1000, 540));
  // The numbers fit together: 60 + 540 fills the window's height of 600. Within the frame the page
  // ends at 511, the bar starts at 517 and ends at 533 of 540, and horizontally it ends at 822 +
  // 164 = 986 of 1000.
  EXPECT_EQ(w.frame()->browser()->geometry(), QRect(0, 0, 1000, 511));
  EXPECT_EQ(w.frame()->progress()->geometry(), QRect(822, 517, 164, 16));
  EXPECT_EQ(w.frame()->property("icon").toString(), ":/CorvaneBrowser/Resources/title_icon.png");
  ASSERT_NE(w.subscriber(), nullptr);
  EXPECT_EQ(w.subscriber()->layer(), QUuid("{8e29561c-a0f0-4e89-ba56-080664abc017}"));
  EXPECT_EQ(w.subscriber()->path(), "/System/Network");
  // As a child of the window, the subscriber is destroyed with it by Qt's object ownership.
  EXPECT_EQ(w.subscriber()->parent(), &w);
  // The native window bears the instance's class name, found by a second start.
  ASSERT_NE(w.nativeWindow(), nullptr);
  const std::u16string cls = hs_InstanceWindowClass().toStdU16String();
  EXPECT_EQ(FindWindowW(cls.c_str(), nullptr), w.nativeWindow());
}

TEST_F(MainWindow, BlankPageIsWrittenOnceAndNeverRewritten) {
  EXPECT_EQ(CorvaneBrowser::BlankPagePath().toStdString(), Blank());
  {
    CorvaneBrowser w;
  }
  EXPECT_EQ(ReadAll(Blank()), "<html><head><title></title></head><body></body></html>");
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // next window is constructed and finds the file already there.
  std::ofstream(Blank()) << "<p>the suite's own</p>";
  {
    CorvaneBrowser w;
  }
  EXPECT_EQ(ReadAll(Blank()), "<p>the suite's own</p>");
}

TEST_F(MainWindow, HidesLoadTheBlankPageExceptTheFirst) {
  // The argument has to be set before the window is shown: it becomes the first page the engine
  // loads.
  hosttest::SetArgument1("main");
  CorvaneBrowser w;
  w.showMaximized();
  ASSERT_NE(w.frame()->browser()->engine(), nullptr);
  EXPECT_EQ(Urls(), std::vector<std::string>{"main"});
  w.hide();  // the first hide
  EXPECT_EQ(Urls(), std::vector<std::string>{"main"});
  // Each cycle adds exactly one load, and it comes from hide(), not show(): two URLs after the
  // first cycle, three after the second.
  for (int cycle = 1; cycle <= 2; ++cycle) {
    w.show();
    w.hide();
    EXPECT_EQ(Urls().size(), 1u + cycle);
    EXPECT_EQ(Urls().back(), QBrowser::kBlankPage);
  }
}

TEST_F(MainWindow, HandOffTextsShowTheWindow) {
  CorvaneBrowser w;
  w.showMaximized();
  // Uses up the first hide, the one that loads nothing, before the cases begin.
  w.hide();
  ASSERT_NE(w.frame()->browser()->engine(), nullptr);
  struct Case {
    std::string bytes;
    const char* navigated;  // null: nothing
  } cases[] = {
      {"  help\r\n", "file:////NANDFlash/QM730/Help/en/main.htm"},
      {"show", nullptr},
      {" \t ", QBrowser::kBlankPage},
      {std::string("http://127.0.0.1/a\0b", 20), "http://127.0.0.1/a"},
  };
  // The help page's folder follows the language, hence "en" in the expected path. Setting it after
  // the window exists is enough because the text is resolved when it arrives.
  setenv("LANG", "en_US.UTF-8", 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    w.hide();
    // Counted after the hide, so a blank page loaded by hiding is not mistaken for the hand-off's
    // own navigation.
    const size_t before = Urls().size();
    COPYDATASTRUCT data{};
    data.dwData = 2;
    // The length comes from the string's size, not from a terminator. The last case sends 20
    // bytes: 18 characters of address, a NUL and a "b"; the navigation stops at the NUL.
    data.cbData = static_cast<DWORD>(c.bytes.size());
    // The cast only satisfies the structure's non-const pointer. SendMessageW returns after the
    // message is handled, so the bytes outlive their use.
    data.lpData = const_cast<char*>(c.bytes.data());
    SendMessageW(w.nativeWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    EXPECT_TRUE(w.isVisible());
    std::vector<std::string> urls = Urls();
    // The hide before added the blank page; then the hand-off's own.
    if (c.navigated) {
      ASSERT_EQ(urls.size(), before + 1);
      EXPECT_EQ(urls.back(), c.navigated);
    } else {
      EXPECT_EQ(urls.size(), before);
    }
  }
  unsetenv("LANG");
}

TEST_F(MainWindow, SuiteMessageHidesOrPassesOn) {
  CorvaneBrowser w;
  QSignalSpy phone(&w, &LMainWindow::phoneRequested);
  struct Case {
    int high;
    bool consumed;
    bool hidden;
    int phone;
  } cases[] = {{2, true, true, 0}, {3, true, true, 0}, {6, true, true, 0},
               {7, true, false, 1}, {1, true, true, 0}, {0, false, false, 0}};
  // The request is the high half of lParam: 7 gives 0x70003, and the low 3 plays no part. Request
  // 3 hides this window although the base class leaves it visible, while 7 is passed on and
  // reaches the base's phone signal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.high);
    w.show();
    phone.clear();
    MSG m{};
    m.hwnd = w.nativeWindow();
    m.message = w.suiteMessage;
    m.wParam = 5;
    m.lParam = static_cast<LPARAM>(c.high) << 16 | 3;
    long result = -1;
    EXPECT_EQ(w.winEvent(&m, &result), c.consumed);
    // winEvent changes the caller's message in place: the 5 sent becomes 100 in every case,
    // consumed or not.
    EXPECT_EQ(m.wParam, 100u);
    EXPECT_EQ(w.isHidden(), c.hidden);
    EXPECT_EQ(phone.count(), c.phone);
  }
  // Through the native window as the suite sends it.
  w.show();
  SendMessageW(w.nativeWindow(), w.suiteMessage, 0, 4 << 16);
  EXPECT_TRUE(w.isHidden());
}

TEST(Instance, NameTextAndAFailedMutex) {
  corvane::testhost::DeviceRoot root;  // names of this run only
  setenv("CORVANE_PROGRAM_PATH", "\\NANDFlash\\CorvaneWM\\CorvaneBrowser.exe", 1);
  // Backslashes become underscores and letters become lower case. The window class is the decimal
  // number of the registered message; registered names ignore case, so the mixed-case spelling
  // below yields the same number.
  EXPECT_EQ(hs_InstanceName(), u"_nandflash_corvanewm_corvanebrowser.exe");
  EXPECT_EQ(hs_InstanceWindowClass(),
            QString::number(RegisterWindowMessageW(u"_NANDFLASH_corvanewm_CorvaneBrowser.exe")));
  struct Case {
    QStringList arguments;
    QByteArray text;
  } cases[] = {
      {{"CorvaneBrowser"}, "show"},
      {{"CorvaneBrowser", "help"}, "help"},
      {{"CorvaneBrowser", "http://127.0.0.1/a b", "x"}, "\"http://127.0.0.1/a b\" x"},
  };
  // The program name is dropped and the remaining arguments are joined by spaces, with quotes
  // around one that contains a space. With no arguments the text is "show".
  for (const Case& c : cases) EXPECT_EQ(hs_HandOffText(c.arguments), c.text);
  // An object of another kind holds the name: the mutex cannot be made and
  // the program runs without the single-instance check.
  setenv("CORVANE_PROGRAM_PATH", "\\NANDFlash\\Other\\Blocked.exe", 1);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, hs_InstanceName().c_str());
  ASSERT_NE(event, nullptr);
  // A non-null start value proves that the call itself writes null when it fails to make the
  // mutex.
  HANDLE mutex = reinterpret_cast<HANDLE>(1);
  char name[] = "Blocked";
  char* argv[] = {name, nullptr};
  // False tells the caller to go on running, true that another instance has been handed the text
  // and this one should end.
  EXPECT_FALSE(hs_HandOffToRunningInstance(1, argv, &mutex));
  EXPECT_EQ(mutex, nullptr);
  CloseHandle(event);
  // A first start holds the mutex; a start while it is held hands off.
  setenv("CORVANE_PROGRAM_PATH", "\\NANDFlash\\Other\\First.exe", 1);
  ASSERT_FALSE(hs_HandOffToRunningInstance(1, argv, &mutex));
  ASSERT_NE(mutex, nullptr);
  HANDLE second = nullptr;
  EXPECT_TRUE(hs_HandOffToRunningInstance(1, argv, &second));  // no window within the wait: the text is lost
  EXPECT_EQ(second, nullptr);
  // Held until here on purpose: the second start above detects the first through the name this
  // handle keeps alive.
  CloseHandle(mutex);
  unsetenv("CORVANE_PROGRAM_PATH");
}

TEST(CharFilter, RepostsOnceToTheFocusWindow) {
  corvane::testhost::HeadlessHost host(100, 100, u"CharFilterHost");
  SetFocus(host.window());
  ASSERT_EQ(GetFocus(), host.window());
  // Focus messages are pumped and then cleared, so the count at the end covers only what the
  // filter posts.
  host.Pump();
  host.ClearMessages();
  CharReposter filter;
  MSG typed{};
  typed.hwnd = host.window();
  typed.message = WM_CHAR;
  typed.wParam = 'a';
  typed.lParam = 1;
  // The typed message goes straight to the filter and is never queued itself, so the one WM_CHAR
  // found by the loop must be the posted copy. Seeing that copy brings pending() from 1 back to 0.
  filter.Filter(typed);
  EXPECT_EQ(filter.pending(), 1u);
  // The pump takes the copy from the queue and shows it to the filter: it
  // passes without a third copy.
  MSG m;
  int chars = 0;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_CHAR) {
      ++chars;
      filter.Filter(m);
    }
    DispatchMessageW(&m);
  }
  EXPECT_EQ(chars, 1);
  EXPECT_EQ(filter.pending(), 0u);
  EXPECT_EQ(host.Count(WM_CHAR), 1);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_CHAR, WM_CHAR, PM_NOREMOVE));
  // Messages other than WM_CHAR are neither reposted nor counted as pending.
  MSG key{};
  key.message = WM_KEYDOWN;
  filter.Filter(key);
  EXPECT_EQ(filter.pending(), 0u);
}

// The filter's log line names the kind of character, never the character,
// and is left out for a password field.
std::vector<std::string> g_logged;
// Qt takes a plain function pointer as its message handler, with no room for context, so the lines
// are collected in a global.
void KeepLog(QtMsgType, const QMessageLogContext&, const QString& text) { g_logged.push_back(text.toStdString()); }

TEST(CharFilter, LogsNoTypedCharacter) {
  corvane::testhost::HeadlessHost host(100, 100, u"CharLogHost");
  SetFocus(host.window());
  CharReposter filter;
  // The handler is process-wide; the previous one is kept and put back at the end so that later
  // tests log as before.
  const QtMessageHandler previous = qInstallMessageHandler(KeepLog);
  g_logged.clear();
  struct Case {
    WPARAM c;
    bool password;
    const char* logged;
  } cases[] = {
      {'p', false, "BrowserApplication::winEventFilter letter"},
      {'7', false, "BrowserApplication::winEventFilter digit"},
      {'#', false, "BrowserApplication::winEventFilter sign"},
      {u'\u00e9', false, "BrowserApplication::winEventFilter letter"},
      {'\b', false, "BrowserApplication::winEventFilter control"},
      {'p', true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    const LONG style = GetWindowLongW(host.window(), GWL_STYLE);
    // The style bit is set or cleared for each case, so one case's password setting does not carry
    // over to the next.
    SetWindowLongW(host.window(), GWL_STYLE, c.password ? (style | ES_PASSWORD) : (style & ~LONG(ES_PASSWORD)));
    g_logged.clear();
    MSG typed{};
    typed.hwnd = host.window();
    typed.message = WM_CHAR;
    typed.wParam = c.c;
    typed.lParam = 1;
    filter.Filter(typed);
    if (c.logged) {
      ASSERT_EQ(g_logged.size(), 1u);
      EXPECT_EQ(g_logged[0], c.logged);
    } else {
      EXPECT_TRUE(g_logged.empty());
    }
    // Empties the queue of the copy this case posted before the next character is typed.
    host.Pump();
  }
  qInstallMessageHandler(previous);
}

}  // namespace
