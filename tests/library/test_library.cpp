// libCorvaneWM.so end to end: its exports, loading through LoadLibraryW, the
// start, messages, the shutdown with its closing message, and a restart.
#include <gtest/gtest.h>

#include <cstdio>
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

// Without a browser application the library starts, answers a handle of 0,
// and closes at the first message it hands to the engine: the closing
// message reaches the host window exactly once per shutdown, and a later
// start begins everything again.
TEST_F(LoadedLibrary, StartCloseAndRestart) {
  EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);
  Send(WM_USER, 1, 2);  // inactive: dropped, nothing happens
  EXPECT_EQ(Closed(), 0);
  host_.Activate();
  EXPECT_EQ(Closed(), 0);
  Send(WM_USER, 1, 2);
  EXPECT_EQ(Closed(), 1);
  Send(WM_USER, 1, 2);
  Send(WM_PAINT, 0, 0);
  EXPECT_EQ(lib().finalize(), 1);
  EXPECT_EQ(Closed(), 1);

  for (int run = 2; run <= 3; ++run) {
    SCOPED_TRACE(run);
    EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);
    EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);  // already started
    host_.Activate();
    EXPECT_EQ(Closed(), run - 1);
    EXPECT_EQ(lib().finalize(), 1);  // 2035 reaches the engine, which closes
    EXPECT_EQ(Closed(), run);
    EXPECT_EQ(lib().finalize(), 1);
    EXPECT_EQ(Closed(), run);
  }
}

// The host's own pump delivers the closing message to the window; a paint
// of the host window is what activates a started library.
TEST_F(LoadedLibrary, PaintActivatesAndTheHostPumpCloses) {
  EXPECT_EQ(lib().initialize(host_.window(), 0, &callbacks_), 0u);
  host_.Paint();
  EXPECT_TRUE(host_.PumpUntil([&] { return host_.Count(kEngineClosed) == 1; }, 2000));
  host_.PumpFor(50);
  EXPECT_EQ(host_.Count(kEngineClosed), 1);
  EXPECT_EQ(host_.Count(kFinalize), 0);
}

}  // namespace
