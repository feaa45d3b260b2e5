// The built program CorvaneBrowser as processes: a second start hands its
// text to the running instance (here a window of this test bearing the
// instance's class name) and ends with 0; under Xvfb a first start waits
// hidden, a second start of the same program path shows it, a running
// instance of another path does not take the hand-off, the library is
// finalized at the end, the picture of the screen shows the main window, and
// nothing the two starts print reads as a failure.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "host/hsFontWarmup.h"
#include "host/hsInstance.h"
#include "platform/win32/win32_handle_table.h"
#include "tests/host/cases/double_access.h"
#include "tests/host/cases/host_support.h"
#include "tests/common/testhost/testhost.h"

namespace {

const std::string kProgram = std::string(CORVANE_BIN_DIR "/CorvaneBrowser");

using hosttest::ReadAll;

struct Received {
  ULONG_PTR dwData;
  std::string text;
};
std::vector<Received> g_received;

LRESULT CALLBACK RunningInstanceProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_received.push_back({data->dwData, std::string(static_cast<const char*>(data->lpData), data->cbData)});
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    Corvane_SetDeviceRoot(root_.path().c_str());
    setenv("CORVANE_ROOT", root_.path().c_str(), 1);
    // The children meet this process's windows.
    setenv("CORVANE_WINDOW_DIR", corvane::win32::WindowDirectory().c_str(), 1);
    g_received.clear();
  }
  void TearDown() override {
    unsetenv("CORVANE_PROGRAM_PATH");
    unsetenv("CORVANE_WINDOW_DIR");
    Corvane_SetDeviceRoot(nullptr);
  }
  // Runs the program to its end while this process serves its windows.
  // Runs the program while pumping this process's messages; `late` runs
  // once, lateMs after the start.
  int RunPumping(const std::vector<std::string>& argv, int limitMs, const std::function<void()>& late = {},
                 int lateMs = 0) {
    peer::Process p(peer::Process::Program{argv}, limitMs / 1000 + 5);
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(limitMs);
    bool lateDone = !late;
    for (;;) {
      if (!lateDone && std::chrono::steady_clock::now() >= start + std::chrono::milliseconds(lateMs)) {
        late();
        lateDone = true;
      }
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
      int rc = p.Wait(10);
      if (rc != -1 || std::chrono::steady_clock::now() > end) return rc;
    }
  }

  // The command that runs, under Xvfb, a first start of the program on the
  // device root (hidden, waiting) and, once it has made its first window (a
  // file of the window folder named "class-title-process-handle"), however
  // long it takes to get there, a second start with `text` (a second start
  // waits only so long for the window); "<second start's code> <first
  // start's code>" go to the root's file "codes", the first start's errors
  // to "first.err", the second's to "second.err" and the double's calls to
  // "double.log". With `png` the
  // first start writes its picture a second after it was shown and ends.
  // The first start runs with the environment guard: it aborts on a change
  // of the environment made while a second thread runs.
  static std::string UnderXvfb(const std::string& root, const std::string& libraryDir, const std::string& text,
                               const std::string& png, int limitSeconds) {
    // Run by bash inside the double quotes of the outer shell: "$" escaped.
    const std::string windows = root + "/windows";
    const std::string script = "LD_PRELOAD='" CORVANE_ENV_GUARD "' '" + kProgram + "' 2>'" + root +
                               "/first.err' & first=\\$!; for i in \\$(seq 600); do ls '" + windows +
                               "' 2>/dev/null | grep -q -E '^[0-9a-f]+-[0-9a-f]+-[0-9]+-[0-9a-f]+\\$' && break; "
                               "sleep 0.1; done; '" + kProgram + "' '" + text + "' 2>'" + root +
                               "/second.err'; second=\\$?; wait \\$first; echo \\$second \\$? > '" + root + "/codes'";
    return "env -u DISPLAY QT_QPA_PLATFORM=xcb LANG=en_US.UTF-8 LSAN_OPTIONS=suppressions=" CORVANE_SOURCE_DIR
           "/tests/host/lsan.supp CORVANE_ROOT='" + root + "' CORVANE_WINDOW_DIR='" + windows +
           "' CORVANE_PROGRAM_PATH='\\NANDFlash\\CorvaneWM\\CorvaneBrowser.exe' CORVANE_LIB_DIR='" + libraryDir +
           "' HOST_DOUBLE_LOG='" + root + "/double.log'" +
           (png.empty() ? std::string() : " CORVANE_RUN_PNG='" + png + "' CORVANE_RUN_SECONDS=1") + " timeout " +
           std::to_string(limitSeconds) + " xvfb-run -a -s '-screen 0 1024x768x24' bash -c \"" + script +
           "\" >/dev/null 2>&1";
  }

  corvane::testhost::DeviceRoot root_;
};

// The program file itself needs only the platform layer: a second start
// hands over and ends before Qt (or the library) would be loaded; Qt comes
// with the window side that a first start loads.
TEST(ProgramFile, NeedsNoToolkitBeforeTheHandOff) {
  FILE* trace = popen(("LD_TRACE_LOADED_OBJECTS=1 '" + kProgram + "' 2>&1").c_str(), "r");
  ASSERT_NE(trace, nullptr);
  std::string loaded;
  char line[512];
  while (std::fgets(line, sizeof line, trace)) loaded += line;
  EXPECT_EQ(pclose(trace), 0);
  EXPECT_NE(loaded.find("libCorvanePlatform.so"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("libQt5"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("libLCommon.so"), std::string::npos) << loaded;
}

// The window side's font warm-up loads fontconfig's configuration (installed
// with the fonts the tests use) and leaves the library loaded, since the
// configuration lives in it; a second wait answers the same at once.
TEST(FontWarmup, LoadsTheConfigurationAndKeepsTheLibrary) {
  hsFontWarmup warmup;
  EXPECT_TRUE(warmup.Wait());
  EXPECT_TRUE(warmup.Wait());
  void* kept = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(kept, nullptr);
  if (kept) dlclose(kept);  // only the reference just taken
}

TEST_F(Program, SecondStartHandsItsTextOverAndEnds) {
  setenv("CORVANE_PROGRAM_PATH", "\\NANDFlash\\Twin\\CorvaneBrowser.exe", 1);
  const std::u16string name = hs_InstanceName();
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = RunningInstanceProc;
  const std::u16string cls = hs_InstanceWindowClass().toStdU16String();
  wc.lpszClassName = cls.c_str();
  RegisterClassW(&wc);
  HWND running = CreateWindowExW(0, cls.c_str(), u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(running, nullptr);
  EXPECT_FALSE(IsWindowVisible(running));
  struct Case {
    std::vector<std::string> argv;
    ULONG_PTR dwData;
    std::string text;
  } cases[] = {
      {{kProgram}, 1, "show"},
      {{kProgram, "help"}, 2, "help"},
      {{kProgram, "http://127.0.0.1/a b", "main"}, 3, "\"http://127.0.0.1/a b\" main"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_received.clear();
    EXPECT_EQ(RunPumping(c.argv, 20000), 0);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].dwData, c.dwData);
    EXPECT_EQ(g_received[0].text, c.text);
  }
  EXPECT_TRUE(IsWindowVisible(running));  // the second start showed it
  // A running instance that makes its window a moment after the second
  // start still gets the text; one that makes none within the start's wait
  // does not.
  DestroyWindow(running);
  g_received.clear();
  EXPECT_EQ(RunPumping({kProgram, "help"}, 20000, [&] {
              running = CreateWindowExW(0, cls.c_str(), u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            }, 1500), 0);
  ASSERT_EQ(g_received.size(), 1u);
  EXPECT_EQ(g_received[0].text, "help");
  DestroyWindow(running);
  g_received.clear();
  EXPECT_EQ(RunPumping({kProgram, "help"}, 20000), 0);
  EXPECT_TRUE(g_received.empty());
  CloseHandle(mutex);
}

// Under Xvfb: start, hand off, picture, end; with the library double (which
// logs its calls) and with the real library on a fresh device root.
TEST_F(Program, StartsHiddenIsShownByASecondStartAndFinalizes) {
  // A running instance of another program path does not take the hand-off.
  setenv("CORVANE_PROGRAM_PATH", "\\NANDFlash\\Elsewhere\\CorvaneBrowser.exe", 1);
  HANDLE other = CreateMutexW(nullptr, TRUE, hs_InstanceName().c_str());
  ASSERT_NE(other, nullptr);
  struct Case {
    const char* name;
    std::string libraryDir;
    bool double_;
  } cases[] = {
      {"double", hosttest::DoubleDir("full"), true},
      {"real library", CORVANE_BIN_DIR, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    corvane::testhost::DeviceRoot fresh;
    std::system(("'" + std::string(CORVANE_SOURCE_DIR "/tools/layout-device.sh' '") + fresh.path() + "'").c_str());
    const std::string png = fresh.path() + "/screen.png";
    const std::string log = fresh.path() + "/double.log";
    const std::string command = UnderXvfb(fresh.path(), c.libraryDir, "help", png, 120);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_EQ(ReadAll(fresh.path() + "/codes"), "0 0\n") << "the first start's errors:\n"
                                                         << ReadAll(fresh.path() + "/first.err");
    // A normal start says nothing that reads as a failure (X refused no
    // request of the program's).
    for (const char* start : {"first", "second"}) {
      const std::string output = ReadAll(fresh.path() + "/" + start + ".err");
      EXPECT_EQ(hosttest::FailureLines(output), std::vector<std::string>()) << "the " << start << " start's output:\n"
                                                                           << output;
    }
    EXPECT_EQ(ReadAll(fresh.path() + "/NANDFlash/CorvaneWM/blank.html"),
              "<html><head><title></title></head><body></body></html>");
    // The picture: the main window's 1000 x 600 in its window colour.
    QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
      for (int x = 0; x < shot.width(); ++x) {
        if ((shot.pixel(x, y) & 0xFFFFFFu) == 0x29323Du) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    EXPECT_EQ(right - left + 1, 1000);
    EXPECT_EQ(bottom - top + 1, 600);
    if (c.double_) {
      const std::string calls = ReadAll(log);
      // Started once (the hidden start), then the hand-off's page; finalized
      // when the event loop ended.
      EXPECT_EQ(calls,
                "initialize \nnavigate file:////NANDFlash/CorvaneWM/blank.html\n"
                "navigate file:////NANDFlash/QM730/Help/en/main.htm\nfinalize \n")
          << calls;
      // The double's red block, in the browser area below the frame's top.
      EXPECT_EQ(shot.pixel(left + 150, top + 60 + 125) & 0xFFFFFFu, 0xFF0000u);
    }
  }
  CloseHandle(other);
}

// The library shutting itself down (the user's Exit) ends the program, with
// the library finalized; without it the window stayed up, dead, and took the
// next start's hand-off.
TEST_F(Program, ALibraryThatShutItselfDownEndsTheProgram) {
  corvane::testhost::DeviceRoot fresh;
  std::system(("'" + std::string(CORVANE_SOURCE_DIR "/tools/layout-device.sh' '") + fresh.path() + "' --no-roots").c_str());
  const std::string command = UnderXvfb(fresh.path(), hosttest::DoubleDir("full"), "http://127.0.0.1/#double-exit", "", 60);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadAll(fresh.path() + "/codes"), "0 0\n") << "the first start's errors:\n"
                                                       << ReadAll(fresh.path() + "/first.err");
  EXPECT_EQ(ReadAll(fresh.path() + "/double.log"),
            "initialize \nnavigate file:////NANDFlash/CorvaneWM/blank.html\nnavigate http://127.0.0.1/#double-exit\n"
            "exit \nfinalize \n");
}

}  // namespace
