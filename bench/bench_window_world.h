// What the window system benchmarks start with: a started engine, its event
// manager (every event goes on to the default handler) and the windows the
// benchmark made, one reference held on each. The windows, the event
// manager and the engine go in that order when the world goes.
#pragma once

#include <cstdio>
#include <memory>
#include <vector>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "tests/common/net/engine.h"

struct WindowBenchWorld {
  WindowBenchWorld() = default;
  WindowBenchWorld(const WindowBenchWorld&) = delete;
  WindowBenchWorld& operator=(const WindowBenchWorld&) = delete;
  ~WindowBenchWorld() {
    for (mwWindow* w : windows) w->Release();
    windows.clear();
    if (shell) shell->Release();
    shell = nullptr;
    engine.reset();
  }

  // Starts the engine and its event manager; false, after a line on
  // standard error naming `program` where the engine did not start, when
  // either failed.
  bool Start(const char* program) {
    engine = std::make_unique<engine::Engine>();
    if (!engine->started()) {
      std::fprintf(stderr, "%s: the library did not start\n", program);
      return false;
    }
    shell = engine->StartShell(&Route);
    return shell != nullptr;
  }

  std::unique_ptr<engine::Engine> engine;
  mwEventManager* shell = nullptr;
  std::vector<mwWindow*> windows;

 private:
  static fwResult Route(fwEvent*, void*, uintptr_t) { return FW_E_EVT_PROCESS_DEF_HANDLER; }
};
