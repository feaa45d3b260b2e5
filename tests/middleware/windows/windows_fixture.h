// A started engine with an event manager of the test's own made active over
// the test application's: windows whose handlers write what they see into
// one trace, and host messages that drive them through the queue.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "tests/common/net/engine.h"

namespace wintest {

// What the handlers saw, in order: "A:2007" for the user handler of window
// A and event 0x2007, "A.own:2007" for its own handler, "hook:2007" for the
// filter hook.
inline std::vector<std::string>& Trace() {
  static std::vector<std::string> trace;
  return trace;
}

inline std::string Line(const std::string& who, uint32_t id) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%x", id);
  return who + ":" + buffer;
}

// A window that records its user handler's and its own handlers' calls and
// answers what the test set for an event id.
class ProbeWindow : public mwWindow {
 public:
  explicit ProbeWindow(std::string n) : name(std::move(n)) { SetEventHandler(&Handler); }

  static fwResult Handler(fwEvent* event, uintptr_t userData) {
    auto* self = reinterpret_cast<ProbeWindow*>(userData);
    if (event->id != EV_PAINT) self->last = *event;
    Trace().push_back(Line(self->name, event->id));
    if (self->during) self->during(event);
    auto it = self->answers.find(event->id);
    return it != self->answers.end() ? it->second : FW_E_EVT_PROCESS_DEF_HANDLER;
  }

  fwResult OnKeyDown(mwKeyInput input) override {
    Own(EV_KEY_DOWN);
    return mwWindow::OnKeyDown(input);
  }
  fwResult OnKeyUp(mwKeyInput input) override {
    Own(EV_KEY_UP);
    return mwWindow::OnKeyUp(input);
  }
  fwResult OnMouseDown(mwPointerInput input) override {
    Own(EV_MOUSE_DOWN);
    auto it = ownAnswers.find(EV_MOUSE_DOWN);
    return it != ownAnswers.end() ? it->second : mwWindow::OnMouseDown(input);
  }
  fwResult OnMouseUp(mwPointerInput input) override {
    Own(EV_MOUSE_UP);
    return mwWindow::OnMouseUp(input);
  }
  void OnPressStart() override { Own(0x1); }

  void SetKind(int32_t kind) { m_kind = kind; }

  // A window that answers the text input's interface.
  bool textInput = false;
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (id == CLSID_TEXT_INPUT && textInput && out) {
      *out = this;
      return MW_OK;
    }
    return mwWindow::QueryInterface(id, out);
  }

  std::string name;
  std::map<uint32_t, fwResult> answers;
  std::map<uint32_t, fwResult> ownAnswers;  // of the own handlers that look here
  std::function<void(fwEvent*)> during;
  fwEvent last = {};

 private:
  void Own(uint32_t id) { Trace().push_back(Line(name + ".own", id)); }
};

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Trace().clear();
    engine_ = std::make_unique<engine::Engine>(deviceRoot_, hostWidth_, hostHeight_);
    ASSERT_TRUE(engine_->started());
    shell_ = engine_->StartShell(&Hook, this);
    ASSERT_NE(shell_, nullptr);
    ASSERT_EQ(M()->Shell(), shell_);
    // Showing the root asked for a paint: it runs now, before the test's
    // windows exist.
    shell_->PaintWindow(nullptr);
    Trace().clear();
  }

  void TearDown() override {
    for (ProbeWindow* w : windows_) {
      w->during = nullptr;
      w->Release();
    }
    windows_.clear();
    if (shell_) shell_->Release();
    shell_ = nullptr;
    engine_.reset();
  }

  // The filter hook: records, then answers `hookAnswer` (routing by id
  // unless a test changes it).
  static fwResult Hook(fwEvent* event, void* context, uintptr_t) {
    auto* self = static_cast<WindowTest*>(context);
    if (event->id != EV_PAINT) Trace().push_back(Line("hook", event->id));
    return self->hookAnswer;
  }

  // A created, shown window with the test's reference.
  ProbeWindow* Make(const std::string& name, fwRect rect, mwWindow* parent = nullptr, uint32_t style = 0,
                    bool show = true) {
    auto* w = new ProbeWindow(name);
    w->AddRef();
    windows_.push_back(w);
    EXPECT_EQ(w->Create(style, &rect, parent, reinterpret_cast<uintptr_t>(w)), MW_OK) << name;
    if (show) w->Show(1, 0);
    return w;
  }

  // Host input as the host passes it on.
  void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) { engine_->Send(message, wParam, lParam); }
  void Press(int x, int y) { Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  void ReleaseAt(int x, int y) { Send(WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  void KeyDown(WPARAM vk) { Send(WM_KEYDOWN, vk, 1); }
  void KeyUp(WPARAM vk) { Send(WM_KEYUP, vk, 0xC0000001); }

  mwManager* M() const { return mw_PeekManager(); }
  engine::Engine& E() { return *engine_; }

  // A laid-out device root to start in (kept), or empty for a fresh one.
  std::string deviceRoot_;
  // The host window's size (a test sets it before SetUp runs).
  int hostWidth_ = 480;
  int hostHeight_ = 800;
  std::unique_ptr<engine::Engine> engine_;
  mwEventManager* shell_ = nullptr;
  std::vector<ProbeWindow*> windows_;
  fwResult hookAnswer = FW_E_EVT_PROCESS_DEF_HANDLER;
};

}  // namespace wintest
