// A started engine over a laid-out device root whose font settings name
// DejaVu Sans as the one family, for the benchmarks that measure or draw
// text through the font service.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "framework/port/fwFile.h"
#include "graphics/fonts/gxFontHost.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"

// Lays the root out, writes the font settings into its program folder,
// starts the engine on it and installs the font host; null, after a line
// on standard error naming `program`, when a step fails.
inline std::unique_ptr<engine::Engine> StartFontEngine(corvane::testhost::DeviceRoot& root, const char* program) {
  if (!root.Layout()) {
    std::fprintf(stderr, "%s: the device root could not be laid out\n", program);
    return nullptr;
  }
  Corvane_SetDeviceRoot(root.path().c_str());
  std::string folder;
  bool written = Corvane_MapDevicePath(fw_GetProgramFolder(), folder);
  if (written) {
    std::filesystem::create_directories(folder);
    std::ofstream out(std::filesystem::path(folder) / "cwconfiguration.ini", std::ios::binary);
    out << "[FONT_SETTING]\r\nLanguage=str:English\r\nDefault_Font_Index=int:0\r\nFamily_Count=int:1\r\n"
           "Face_Name_1=str:DejaVuSans\r\nFont_Path_1_Normal=str:DejaVuSans.ttf\r\nUSE_GLYPH_CACHE=bool:true\r\n"
           "USE_BITMAP_CACHE=bool:true\r\n";
    written = bool(out);
  }
  if (!written) {
    std::fprintf(stderr, "%s: the font settings could not be written\n", program);
    return nullptr;
  }
  auto started = std::make_unique<engine::Engine>(root.path());
  if (!started->started()) {
    std::fprintf(stderr, "%s: the engine did not start\n", program);
    return nullptr;
  }
  gx_InstallFontHost();
  return started;
}

// What the window benchmarks start with: the laid-out root, the font engine
// on it (StartFontEngine) and its shell with the root window painted once.
// shell() is null, after a line on standard error naming `program`, when a
// step failed. The shell, the engine and the root go in that order.
class FontEngineShell {
 public:
  explicit FontEngineShell(const char* program) {
    engine_ = StartFontEngine(root_, program);
    if (!engine_) return;
    shell_ = engine_->StartShell(nullptr);
    if (!shell_) {
      std::fprintf(stderr, "%s: no event manager\n", program);
      return;
    }
    shell_->PaintWindow(nullptr);
  }
  ~FontEngineShell() {
    if (shell_) shell_->Release();
    shell_ = nullptr;
    engine_.reset();
  }
  FontEngineShell(const FontEngineShell&) = delete;
  FontEngineShell& operator=(const FontEngineShell&) = delete;

  mwEventManager* shell() const { return shell_; }

 private:
  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<engine::Engine> engine_;
  mwEventManager* shell_ = nullptr;
};

// The paint loop of the window benchmarks: `window` is invalidated whole and
// painted through `shell` on every iteration; `drawn()` says after each paint
// how many rows or tiles it drew, kept as the counter `counter` and as the
// items processed. Returns that count. The shell paints once before.
template <class Drawn>
int32_t RepaintWhole(benchmark::State& state, mwEventManager* shell, mwWindow* window, const char* counter,
                     Drawn drawn) {
  shell->PaintWindow(nullptr);
  int32_t count = 0;
  for (auto _ : state) {
    window->InvalidateRect(nullptr, 0);
    window->Update();
    shell->PaintWindow(nullptr);
    count = drawn();
  }
  state.counters[counter] = count;
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
  return count;
}
