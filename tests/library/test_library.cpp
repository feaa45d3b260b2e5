// libCorvaneWM.so end to end: its exports, loading through LoadLibraryW, the
// browser application's start, messages, its stop with the closing message,
// and a restart.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <string>

#include "framework/fwTypes.h"
#include "tests/testhost/testhost.h"

namespace {

constexpr UINT kFinalize = 2035;
constexpr UINT kEngineClosed = 3028;

std::string LibraryPath() { return std::string(CORVANE_BIN_DIR) + "/libCorvaneWM.so"; }

// The dynamic symbols the library defines.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  std::string command = std::string(CORVANE_NM) + " -D --defined-only '" + path + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[512];
  while (fgets(line, sizeof line, pipe)) {
    char value[64], type[8], name[400];
    if (sscanf(line, "%63s %7s %399s", value, type, name) == 3) names.insert(name);
  }
  pclose(pipe);
  return names;
}

TEST(LibraryExports, ExactlyTheSixNames) {
  std::set<std::string> expected = {"Browser_Initilize",   "Browser_Finalize",           "Browser_OnEvent",
                                    "Browser_SelectEvent", "Browser_DispatchSocketEvent", "g_bUseDST"};
  EXPECT_EQ(DefinedDynamicSymbols(LibraryPath()), expected);
}

// The bytes of the first file of that name below the folder ("" when none).
std::string FindAndRead(const std::string& folder, const std::string& name) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file() && it->path().filename() == name) {
      std::ifstream in(it->path(), std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      return ss.str();
    }
  }
  return std::string();
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

struct Library {
  HMODULE module = nullptr;
  uintptr_t (*initialize)(HWND, uintptr_t, fwHostCallbacks*) = nullptr;
  int (*finalize)() = nullptr;
  int (*onEvent)(HWND, UINT, WPARAM, LPARAM) = nullptr;
  int (*selectEvent)(int32_t) = nullptr;
  int (*dispatchSocketEvent)() = nullptr;
  int32_t* useDst = nullptr;

  template <class F>
  void Bind(F* f, const char16_t* name) {
    *f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddressW(module, name)));
  }

  bool Load() {
    module = LoadLibraryW(u"CorvaneWM.dll");
    if (!module) return false;
    Bind(&initialize, u"Browser_Initilize");
    Bind(&finalize, u"Browser_Finalize");
    Bind(&onEvent, u"Browser_OnEvent");
    Bind(&selectEvent, u"Browser_SelectEvent");
    Bind(&dispatchSocketEvent, u"Browser_DispatchSocketEvent");
    useDst = reinterpret_cast<int32_t*>(reinterpret_cast<void*>(GetProcAddressW(module, u"g_bUseDST")));
    return initialize && finalize && onEvent && selectEvent && dispatchSocketEvent && useDst;
  }
};

// One process, one loaded library: the tests below run in order on it.
Library& TheLibrary() {
  static Library library;
  return library;
}

class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    Library& lib = TheLibrary();
    if (!lib.module) {
      ASSERT_TRUE(lib.Load()) << "libCorvaneWM.so did not load through LoadLibraryW";
    }
    host_.SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      TheLibrary().onEvent(w, m, wp, lp);
      return 0;
    });
    // The new window's first paint reaches a library that is not started.
    host_.Pump();
  }
  void Send(UINT m, WPARAM wp = 0, LPARAM lp = 0) { lib().onEvent(host_.window(), m, wp, lp); }
  Library& lib() { return TheLibrary(); }
  int Closed() {
    host_.Pump();
    return host_.Count(kEngineClosed);
  }

  corvane::testhost::DeviceRoot root_;
  corvane::testhost::HeadlessHost host_;
  fwHostCallbacks callbacks_ = {};
};

TEST_F(LoadedLibrary, BeforeTheFirstStart) {
  EXPECT_EQ(*lib().useDst, 1);
  EXPECT_EQ(lib().finalize(), 0);  // no window known yet
  EXPECT_EQ(lib().onEvent(host_.window(), WM_USER, 0, 0), 1);
  EXPECT_EQ(lib().selectEvent(0), -1);  // no socket is watched
  EXPECT_EQ(lib().dispatchSocketEvent(), 1);
  EXPECT_EQ(Closed(), 0);
}

// The browser application runs from the first start until the host's
// Browser_Finalize (message 2035, EV_EXIT_APP): messages and paints on the
// way do not end it. Its stop flushes the network and the storage, and only
// then does the closing message reach the host window, exactly once per
// stop; a second Finalize adds none, and a later start begins again.
TEST_F(LoadedLibrary, RunsUntilFinalizeAndRestarts) {
  EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);
  Send(WM_USER, 1, 2);  // inactive: dropped, nothing happens
  host_.Activate();
  Send(WM_USER, 1, 2);
  Send(WM_PAINT, 0, 0);
  host_.PumpFor(50);
  EXPECT_EQ(Closed(), 0);  // the application is still running
  EXPECT_EQ(lib().finalize(), 1);
  EXPECT_EQ(Closed(), 1);
  EXPECT_EQ(lib().finalize(), 1);
  EXPECT_EQ(Closed(), 1);

  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);
    EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);  // already started
    host_.Activate();
    EXPECT_EQ(Closed(), run - 1);
    EXPECT_EQ(lib().finalize(), 1);  // 2035 reaches the application, which stops
    EXPECT_EQ(Closed(), run);
    EXPECT_EQ(lib().finalize(), 1);
    EXPECT_EQ(Closed(), run);
  }
}

// The host's own pump: a paint activates the started library, the
// application keeps running, and the closing message of Finalize arrives
// through the pump once.
TEST_F(LoadedLibrary, PaintActivatesAndFinalizeClosesThroughThePump) {
  EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);
  host_.Paint();
  host_.PumpFor(100);
  EXPECT_EQ(host_.Count(kEngineClosed), 0);
  EXPECT_EQ(lib().finalize(), 1);
  EXPECT_TRUE(host_.PumpUntil([&] { return host_.Count(kEngineClosed) == 1; }, 2000));
  host_.PumpFor(50);
  EXPECT_EQ(host_.Count(kEngineClosed), 1);
}

// What the start leaves on the device: the settings file with every key, and
// the bookmark list with the favorites-bar folder and the carrier home
// bookmark, each made once over two starts.
TEST_F(LoadedLibrary, StartWritesSettingsAndBookmarksOnce) {
  Corvane_SetDeviceRoot(root_.path().c_str());
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);
    host_.Activate();
    EXPECT_EQ(lib().finalize(), 1);
    EXPECT_EQ(Closed(), run);
  }
  std::string settings = FindAndRead(root_.path(), "cwconfiguration.ini");
  EXPECT_NE(settings.find("HOME_URL"), std::string::npos);
  EXPECT_NE(settings.find("SURFACE_SIZE_X"), std::string::npos);
  std::string bookmarks = FindAndRead(root_.path(), "bookmark_list.xml");
  EXPECT_EQ(Occurrences(bookmarks, "<TITLE>FavoriteBar</TITLE>"), 1) << bookmarks;
  EXPECT_EQ(Occurrences(bookmarks, "<TITLE>MRL Home</TITLE>"), 1) << bookmarks;
}

}  // namespace
