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
#include "tests/common/net/peer.h"
#include "tests/common/testhost/testhost.h"

namespace {

constexpr UINT kEngineClosed = 3028;

// The host's start text: "" keeps the stored home page and opens the first
// window without a page.
const uintptr_t kEmptyStart = reinterpret_cast<uintptr_t>("");

std::string LibraryPath() { return std::string(CORVANE_BIN_DIR "/libCorvaneWM.so"); }

// The dynamic symbols the library defines.
std::set<std::string> DefinedDynamicSymbols(const std::string& path) {
  std::set<std::string> names;
  std::string command = CORVANE_NM;
  command += " -D --defined-only '";
  command += path;
  command += "'";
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
  EXPECT_NE(lib().initialize(host_.window(), kEmptyStart, &callbacks_), 0u);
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
    uintptr_t handle = lib().initialize(host_.window(), kEmptyStart, &callbacks_);
    EXPECT_NE(handle, 0u);
    EXPECT_EQ(lib().initialize(host_.window(), kEmptyStart, &callbacks_), handle);  // already started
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
  EXPECT_NE(lib().initialize(host_.window(), kEmptyStart, &callbacks_), 0u);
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
    EXPECT_NE(lib().initialize(host_.window(), kEmptyStart, &callbacks_), 0u);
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

// ---------------------------------------------------------------- a page

// The host's callback frame as the host program implements it: each
// function sends its window message to the host window.
constexpr UINT kBeforeNavigation = 3025;
constexpr UINT kLoadProgress = 3026;
constexpr UINT kLoadComplete = 3027;

intptr_t HostQuery(HWND window, intptr_t url) {
  intptr_t answer = 0;
  SendMessageW(window, kBeforeNavigation, WPARAM(url), reinterpret_cast<LPARAM>(&answer));
  return answer;
}
void HostNotify(HWND window, void* record) {
  auto* copy = static_cast<fwHostNotifyRecord*>(record);
  SendMessageW(window, kLoadProgress, copy ? copy->previousBytes : 0, copy ? copy->currentBytes : 0);
}
void HostRequest(HWND window) { SendMessageW(window, kLoadComplete, 0, 0); }

class LoadedPage : public LoadedLibrary {
 protected:
  void SetUp() override {
    LoadedLibrary::SetUp();
    ASSERT_NE(server_.port(), 0);
    // Folders and fonts as the device has them: the page's text is drawn.
    ASSERT_TRUE(root_.Layout());
    Corvane_SetDeviceRoot(root_.path().c_str());
    host_.SetHandler([this](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == kBeforeNavigation) {
        urls_.push_back(wp ? reinterpret_cast<const char*>(wp) : "");
        requestsAtQuery_.push_back(server_.Lines(0).size());
        if (lp) *reinterpret_cast<intptr_t*>(lp) = answer_;
        return 0;
      }
      if (m == kLoadProgress) bytes_.push_back({uintptr_t(wp), uintptr_t(lp)});
      TheLibrary().onEvent(w, m, wp, lp);
      return 0;
    });
    callbacks_.parent = host_.window();
    callbacks_.query = &HostQuery;
    callbacks_.notify = &HostNotify;
    callbacks_.request = &HostRequest;
  }
  fwBrowserHandle* Start() {
    auto* handle = reinterpret_cast<fwBrowserHandle*>(lib().initialize(host_.window(), kEmptyStart, &callbacks_));
    host_.Activate();
    host_.Pump();
    return handle;
  }
  bool WaitComplete(int count, int timeoutMs = 10000) {
    bool done = host_.PumpUntil([&] { return host_.Count(kLoadComplete) >= count; }, timeoutMs);
    host_.PumpFor(50);
    return done;
  }
  std::string Url(const std::string& path) { return server_.Url(path); }

  peer::ScriptServer server_{std::string(CORVANE_SOURCE_DIR "/tests/ui/app/view/browser/view_server.py")};
  std::vector<std::string> urls_;
  std::vector<size_t> requestsAtQuery_;
  std::vector<std::pair<uintptr_t, uintptr_t>> bytes_;
  intptr_t answer_ = 0;
};

// The host's road of one page through the loaded library: the handle
// Browser_Initilize answers navigates; the host hears 3025 with the URL
// before the server sees the GET, 3026 with byte counts and 3027 at the end;
// the page's text is in the window's pixels. An answer of 1 stops a load.
// Finalize ends in one 3028, and a later start serves pages again.
TEST_F(LoadedPage, TheHostsHandleLoadsAPage) {
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    host_.ClearMessages();
    urls_.clear();
    requestsAtQuery_.clear();
    bytes_.clear();
    fwBrowserHandle* handle = Start();
    ASSERT_NE(handle, nullptr);
    ASSERT_NE(handle->control, nullptr);
    std::vector<uint32_t> blank = host_.Snapshot();
    size_t requestsBefore = server_.Lines(0).size();
    std::string url = Url("/page/" + std::to_string(run));
    handle->control->Navigate(handle, url.c_str());
    ASSERT_TRUE(WaitComplete(1));
    ASSERT_FALSE(urls_.empty());
    EXPECT_EQ(urls_.front(), url);
    EXPECT_EQ(requestsAtQuery_.front(), requestsBefore);
    ASSERT_FALSE(bytes_.empty());
    EXPECT_GT(bytes_.back().second, 0u);
    for (const auto& b : bytes_) EXPECT_GE(b.second, b.first);
    host_.Paint();
    host_.PumpFor(50);
    std::vector<uint32_t> page = host_.Snapshot();
    EXPECT_NE(page, blank);
    int dark = 0;
    for (uint32_t p : page) dark += (((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) < 200;
    EXPECT_GT(dark, 20);

    // An answer of 1 stops the load: it ends at once, not when the server
    // sends the rest of the page 20 s later.
    answer_ = 1;
    int completes = host_.Count(kLoadComplete);
    handle->control->Navigate(handle, Url("/slow").c_str());
    EXPECT_TRUE(WaitComplete(completes + 1, 3000));
    EXPECT_EQ(urls_.back(), Url("/slow"));
    answer_ = 0;

    int closed = host_.Count(kEngineClosed);
    EXPECT_EQ(lib().finalize(), 1);
    EXPECT_TRUE(host_.PumpUntil([&] { return host_.Count(kEngineClosed) == closed + 1; }, 3000));
    host_.PumpFor(50);
    EXPECT_EQ(host_.Count(kEngineClosed), closed + 1);
  }
}

}  // namespace
