// Toolkit windows on the window tests' started engine (tests/middleware/windows): a
// toolkit window whose handlers write what they see into one trace, and the
// paint fixture's event manager, cycle and host input.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/middleware/windows/paint_fixture.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiWindow.h"

namespace tktest {

using wintest::Trace;

inline std::string Hex(uintptr_t v) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%lx", static_cast<unsigned long>(v));
  return buffer;
}

// The toolkit windows' lines of the trace (without the filter hook's).
inline std::vector<std::string> Seen() {
  std::vector<std::string> out;
  for (const std::string& line : Trace()) {
    if (line.rfind("hook:", 0) != 0) out.push_back(line);
  }
  return out;
}

// Records "name.Handler(args)" for each handler call and
// "name.OnEvent:id@window" for OnEvent; answers what the test set.
class TraceWindow : public uiWindow {
 public:
  explicit TraceWindow(std::string n) : name(std::move(n)) {}
  ~TraceWindow() override {
    if (destroyedFlag) *destroyedFlag = true;
  }

  std::string name;
  std::map<uint32_t, fwResult> eventAnswers;  // OnEvent's answers by id
  std::function<void(const uiEvent& event)> onEvent;
  bool* destroyedFlag = nullptr;

  fwResult OnEvent(const uiEvent& event) override {
    auto* w = static_cast<TraceWindow*>(event.Window());
    if (event.Id() != EV_PAINT || recordPaint) Trace().push_back(name + ".OnEvent:" + Hex(event.Id()) + "@" + w->name);
    if (onEvent) onEvent(event);
    auto it = eventAnswers.find(event.Id());
    return it != eventAnswers.end() ? it->second : UI_NOT_HANDLED;
  }
  fwResult OnPaint(const fwRect* p) override {
    if (recordPaint) Trace().push_back(name + ".OnPaint");
    return uiWindow::OnPaint(p);
  }
  void OnLayoutChanged(uint32_t v) override {
    Trace().push_back(name + ".OnLayoutChanged(" + Hex(v) + ")");
    uiWindow::OnLayoutChanged(v);
  }
  fwResult OnSetFocus() override { return Rec("OnSetFocus()"); }
  fwResult OnKillFocus() override { return Rec("OnKillFocus()"); }
  fwResult OnSize(int32_t w, int32_t h) override { return Rec("OnSize(" + Two(w, h) + ")"); }
  fwResult OnKeyDown(uint32_t k) override { return Rec("OnKeyDown(" + std::to_string(k) + ")"); }
  fwResult OnChar(uint32_t k) override { return Rec("OnChar(" + std::to_string(k) + ")"); }
  fwResult OnKeyUp(uint32_t k) override { return Rec("OnKeyUp(" + std::to_string(k) + ")"); }
  fwResult OnPointerDown(int32_t x, int32_t y) override {
    Rec("OnPointerDown(" + Two(x, y) + ")");
    return uiWindow::OnPointerDown(x, y);
  }
  fwResult OnPointerMove(int32_t x, int32_t y) override { return Rec("OnPointerMove(" + Two(x, y) + ")"); }
  fwResult OnPointerUp(int32_t x, int32_t y) override {
    Rec("OnPointerUp(" + Two(x, y) + ")");
    return uiWindow::OnPointerUp(x, y);
  }
  fwResult OnDrag(int32_t x, int32_t y) override { return Rec("OnDrag(" + Two(x, y) + ")"); }
  fwResult OnFlick(int32_t vx, int32_t vy) override { return Rec("OnFlick(" + Two(vx, vy) + ")"); }
  fwResult OnTap(int32_t x, int32_t y) override { return Rec("OnTap(" + Two(x, y) + ")"); }
  fwResult OnDoubleTap(int32_t x, int32_t y) override { return Rec("OnDoubleTap(" + Two(x, y) + ")"); }
  fwResult OnCommandKey(uint32_t k) override { return Rec("OnCommandKey(" + std::to_string(k) + ")"); }
  fwResult OnScrollStep(uintptr_t a, uintptr_t b) override {
    return Rec("OnScrollStep(" + Hex(a) + "," + Hex(b) + ")");
  }
  fwResult OnScrollEnd() override { return Rec("OnScrollEnd()"); }
  fwResult OnLongPress(int32_t x, int32_t y) override { return Rec("OnLongPress(" + Two(x, y) + ")"); }
  fwResult OnGestureBegin(uintptr_t p, int32_t x, int32_t y) override {
    return Rec("OnGestureBegin(" + Hex(p) + "," + Two(x, y) + ")");
  }
  fwResult OnGesturePoint(int32_t x, int32_t y) override {
    return Rec("OnGesturePoint(" + Two(x, y) + ")");
  }
  fwResult OnGestureEnd(const char* s) override { return Rec("OnGestureEnd(" + Text(s) + ")"); }
  fwResult OnGestureStroke(const char* s) override { return Rec("OnGestureStroke(" + Text(s) + ")"); }

  bool recordPaint = false;

 private:
  static std::string Two(int32_t a, int32_t b) { return std::to_string(a) + "," + std::to_string(b); }
  static std::string Text(const char* s) { return s ? s : "null"; }
  fwResult Rec(const std::string& what) {
    Trace().push_back(name + "." + what);
    return UI_HANDLED;
  }
};

// A window registry whose answers a test sets; what is not set does nothing
// (AddWindow answers id 0).
class FakeRegistry final : public uiWindowRegistry {
 public:
  uint32_t AddWindow(uiWindow* w) override { return add ? add(w) : 0; }
  void RemoveWindow(uiWindow* w) override {
    if (remove) remove(w);
  }
  void ShowModalBackground(uiWindow*) override {}
  void UpdateModalBackground() override {}
  uiWindow* ModalBackground() override { return background ? background() : nullptr; }

  std::function<uint32_t(uiWindow*)> add;
  std::function<void(uiWindow*)> remove;
  std::function<uiWindow*()> background;
};

class ToolkitTest : public wintest::PaintTest {
 protected:
  void TearDown() override {
    for (TraceWindow* w : owned_) delete w;
    owned_.clear();
    uiDeferredRelease::Drain();
    ui_SetWindowRegistry(nullptr);
    ui_SetScrollBarControl(nullptr);
    wintest::PaintTest::TearDown();
  }

  // A created toolkit window the fixture deletes (unless the test takes it).
  TraceWindow* Ui(const std::string& name, fwRect rect, uiWindow* parent = nullptr, uint32_t style = UIWS_VISIBLE) {
    auto* w = new TraceWindow(name);
    owned_.push_back(w);
    EXPECT_EQ(w->Create(parent, &rect, style), 1) << name;
    return w;
  }
  // Gives up the fixture's ownership (the test deletes the window).
  void Disown(uiWindow* w) {
    for (auto it = owned_.begin(); it != owned_.end(); ++it) {
      if (*it == w) {
        owned_.erase(it);
        return;
      }
    }
  }
  // Runs what waits in the host's queue (posted events are drained there).
  void Pump() { E().host().Pump(); }

  std::vector<TraceWindow*> owned_;
  FakeRegistry registry_;  // installed by the tests that want one
};

}  // namespace tktest
