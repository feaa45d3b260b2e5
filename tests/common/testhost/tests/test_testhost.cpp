// The headless host: its window and pump, input routing, painting through a
// screen buffer as the browser library does it, text through the platform's
// FreeType renderer, PNG files, the temporary device root and a loaded
// library on the same platform layer.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include "tests/common/testhost/testhost.h"

using corvane::testhost::DeviceRoot;
using corvane::testhost::HeadlessHost;

namespace {

TEST(HeadlessHost, WindowHasTheScreenSizeAndPaintsDoNotRepeat) {
  // Outlives the host: its handler still counts the window's last messages.
  int handled = 0;
  HeadlessHost host(240, 320);
  ASSERT_TRUE(host.window());
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 240);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 320);
  host.SetHandler([&](HWND, UINT, WPARAM, LPARAM) {
    ++handled;
    return 1;  // a handler that never validates, like a library that takes every message
  });
  host.Pump();
  host.ClearMessages();
  host.Paint();
  EXPECT_EQ(host.Count(WM_PAINT), 1);
  EXPECT_EQ(host.Pump(), 0);  // validated after the handler saw it
  EXPECT_GT(handled, 0);
}

TEST(HeadlessHost, PointerInputReachesTheWindowOrTheChildUnderIt) {
  HeadlessHost host(200, 100);
  host.Pump();
  host.ClearMessages();
  host.Tap(-3, 40);
  ASSERT_EQ(host.Count(WM_LBUTTONDOWN), 1);
  const auto* up = host.Last(WM_LBUTTONUP);
  ASSERT_TRUE(up);
  EXPECT_EQ(GET_X_LPARAM(up->lParam), -3);
  EXPECT_EQ(GET_Y_LPARAM(up->lParam), 40);

  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 50, 10, 100, 30, host.window(),
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(5)), nullptr, nullptr);
  ASSERT_TRUE(edit);
  host.ClearMessages();
  host.Tap(60, 20);  // lands on the edit, which takes the focus
  EXPECT_EQ(host.Count(WM_LBUTTONDOWN), 0);
  EXPECT_EQ(GetFocus(), edit);
  ASSERT_TRUE(host.Last(WM_COMMAND));
  EXPECT_EQ(HIWORD(host.Last(WM_COMMAND)->wParam), EN_SETFOCUS);
  host.Type(u"abc");
  host.Key(VK_LEFT);
  host.Type(u"X");
  char16_t buf[16];
  GetWindowTextW(edit, buf, 16);
  EXPECT_EQ(std::u16string(buf), u"abXc");
  DestroyWindow(edit);
}

TEST(HeadlessHost, ScreenBufferBlitsReachTheWindowPixels) {
  HeadlessHost host(64, 64);
  // Paints as the browser's port does: a 16-bit RGB565 buffer, one row more
  // than the screen, copied to the window.
  host.SetHandler([&](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, w, l);
    HDC wdc = GetDC(hwnd);
    HDC mem = CreateCompatibleDC(wdc);
    struct {
      BITMAPINFOHEADER h;
      DWORD masks[3];
    } bi{{sizeof(BITMAPINFOHEADER), 64, -65, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xF800, 0x07E0, 0x001F}};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(wdc, reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    auto* px = static_cast<uint16_t*>(bits);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) px[y * 64 + x] = (x < 32) ? 0x001F : 0xF800;
    BitBlt(wdc, 0, 0, 64, 64, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(hwnd, wdc);
    return 0;
  });
  int before = host.damageCount();
  host.Paint();
  EXPECT_GT(host.damageCount(), before);
  EXPECT_EQ(host.Pixel(0, 0), 0x0000FFu);
  EXPECT_EQ(host.Pixel(63, 63), 0xFF0000u);

  std::string png = ::testing::TempDir() + "corvane_host_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(host.SavePng(png));
  std::vector<uint32_t> back;
  int w = 0, h = 0;
  ASSERT_TRUE(corvane::testhost::ReadPng(png, &back, &w, &h));
  EXPECT_EQ(w, 64);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(back, host.Snapshot());
  std::filesystem::remove(png);
}

TEST(HeadlessHost, TimersAndPostsFromOtherThreadsWakeThePump) {
  HeadlessHost host(32, 32);
  host.Pump();
  ASSERT_TRUE(SetTimer(host.window(), 1, 10, nullptr));
  EXPECT_TRUE(host.PumpUntil([&] { return host.Count(WM_TIMER) >= 3; }, 3000));
  KillTimer(host.window(), 1);

  std::thread poller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostMessageW(host.window(), 2033, 0, 0);
  });
  EXPECT_TRUE(host.PumpUntil([&] { return host.Count(2033) == 1; }, 3000));
  poller.join();

  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(host.PumpUntil([] { return false; }, 50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
}

TEST(HeadlessHost, OnlyAFontFileBecomesTheRenderer) {
  std::string notAFont = ::testing::TempDir() + "corvane_not_a_font_" + std::to_string(getpid()) + ".ttf";
  {
    std::ofstream(notAFont) << "no glyphs here";
  }
  HeadlessHost host(40, 20);
  HDC dc = GetDC(host.window());
  SIZE box{};
  ASSERT_TRUE(corvane::testhost::InstallFreeTypeRenderer());
  ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Hello", 5, &box));
  EXPECT_GT(box.cx, 20);
  EXPECT_GT(box.cy, 10);
  for (const std::string& file : {notAFont, notAFont + ".missing"}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(corvane::testhost::InstallFreeTypeRenderer(file));
    // The font installed before still draws.
    SIZE again{};
    ASSERT_TRUE(GetTextExtentPoint32W(dc, u"Hello", 5, &again));
    EXPECT_EQ(again.cx, box.cx);
    EXPECT_EQ(again.cy, box.cy);
  }
  ReleaseDC(host.window(), dc);
  corvane::testhost::RemoveTextRenderer();
  std::filesystem::remove(notAFont);
}

TEST(HeadlessHost, EditTextIsDrawnThroughFreeType) {
  ASSERT_TRUE(corvane::testhost::InstallFreeTypeRenderer());
  HeadlessHost host(160, 60);
  host.Pump();
  HWND edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE, 10, 10, 140, 30, host.window(), nullptr,
                              nullptr, nullptr);
  ASSERT_TRUE(edit);
  HFONT font = CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Gulim");
  SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  host.Pump();
  auto dark = [&](int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += (host.Pixel(x, y) & 0xFF) < 0x80;
    return n;
  };
  EXPECT_EQ(dark(10, 10, 150, 40), 0);  // an empty edit is all white
  SetFocus(edit);
  host.Type(u"Hello");
  EXPECT_GT(dark(10, 10, 150, 40), 40);
  EXPECT_EQ(dark(0, 0, 160, 10), 0);  // nothing outside the edit
  std::string png = ::testing::TempDir() + "corvane_edit_" + std::to_string(getpid()) + ".png";
  if (getenv("CORVANE_KEEP_SNAPSHOTS")) {
    host.SavePng(png);
  }
  // A password edit shows the password character instead.
  SendMessageW(edit, EM_SETPASSWORDCHAR, u'*', 0);
  host.Pump();
  int stars = dark(10, 10, 150, 40);
  EXPECT_GT(stars, 0);
  DestroyWindow(edit);
  DeleteObject(font);
  corvane::testhost::RemoveTextRenderer();
}

TEST(HeadlessHost, ALoadedLibraryReachesTheHostWindowThroughTheOneLayer) {
  HeadlessHost host(32, 32);
  host.SetHandler([](HWND hwnd, UINT msg, WPARAM w, LPARAM l) -> LRESULT {
    if (msg == WM_USER + 1) return static_cast<LRESULT>(w * 6);
    return DefWindowProcW(hwnd, msg, w, l);
  });
  host.Pump();
  std::string path = std::string(CORVANE_BIN_DIR "/libCorvaneLoadedLibrary.so");
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_TRUE(lib) << dlerror();
  using Touch = LRESULT (*)(HWND);
  auto touch = reinterpret_cast<Touch>(dlsym(lib, "corvane_loaded_library_touch"));
  ASSERT_TRUE(touch);
  // The library's window calls are the program's: one platform library,
  // libCorvanePlatform.so, serves both.
  void* itsSend = dlsym(lib, "SendMessageW");
  EXPECT_EQ(itsSend, reinterpret_cast<void*>(&SendMessageW));
  Dl_info info{};
  ASSERT_TRUE(dladdr(reinterpret_cast<void*>(&SendMessageW), &info));
  EXPECT_EQ(std::filesystem::path(info.dli_fname).filename(), "libCorvanePlatform.so");
  EXPECT_EQ(touch(host.window()), 42);
  EXPECT_TRUE(host.PumpUntil([&] { return host.Count(WM_USER + 2) == 1 && host.Count(WM_TIMER) >= 1; }, 3000));
  EXPECT_EQ(host.Pixel(0, 0), 0xFF0000u);
  KillTimer(host.window(), 99);
  dlclose(lib);
}

TEST(DeviceRoot, NamesAFreshFolderWhileItLives) {
  const char* before = getenv("CORVANE_ROOT");
  std::string saved = before ? before : "";
  std::string path;
  {
    DeviceRoot root;
    path = root.path();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_directory(path));
    EXPECT_EQ(std::string(getenv("CORVANE_ROOT")), path);
    EXPECT_EQ(root.Path("\\Windows\\fonts.ini"), path + "/Windows/fonts.ini");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  const char* after = getenv("CORVANE_ROOT");
  EXPECT_EQ(after ? std::string(after) : std::string(), saved);
}

// Every entry below a root: its relative path, kind, and link target or
// bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(e.path(), root).string();
    if (e.is_symlink()) {
      out[name] = "link " + fs::read_symlink(e.path()).string();
    } else if (e.is_directory()) {
      out[name] = "folder";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[name] = "file " + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
  }
  return out;
}

TEST(DeviceRoot, ALaidOutRootIsWhatTheLayoutScriptMakesAndOwnsItsFiles) {
  DeviceRoot scripted;
  // The tests' roots hold no trusted roots: the tests place their own.
  const std::string command =
      "'" CORVANE_SOURCE_DIR "/tools/layout-device.sh' '" + scripted.path() + "' --no-roots";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto expected = Tree(scripted.path());
  ASSERT_FALSE(expected.empty());
  // The first root may make the kept layout, the second surely copies it.
  DeviceRoot first;
  ASSERT_TRUE(first.Layout());
  DeviceRoot second;
  ASSERT_TRUE(second.Layout());
  EXPECT_EQ(Tree(first.path()), expected);
  EXPECT_EQ(Tree(second.path()), expected);
  // The image pack is a file of each root (the library writes it), not a
  // link to a shared one.
  const std::string pack = "NANDFlash/CorvaneWM/res/imgresfile.irp";
  if (!expected.count(pack)) GTEST_SKIP() << "no image pack in the tree";
  ASSERT_FALSE(std::filesystem::is_symlink(first.Path(pack)));
  std::ofstream(first.Path(pack), std::ios::binary | std::ios::app) << "written";
  EXPECT_EQ(Tree(second.path()).at(pack), expected.at(pack));
  EXPECT_NE(Tree(first.path()).at(pack), expected.at(pack));
}

}  // namespace
