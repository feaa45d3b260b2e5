// Gestures on the toolkit tests' started engine: a toolkit window that keeps
// its own pointer, gesture and scroll handlers and writes down every event it
// sees and every position it scrolls to, on the driven tick source, with
// pointer input and timer ticks passed on by the headless host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/port/fwTimer.h"
#include "tests/ui/toolkit/widgets/toolkit_fixture.h"
#include "ui/toolkit/uiGestureTracker.h"

namespace tktest {

// One event as the window saw it (the stroke text copied at the time).
struct SeenEvent {
  uint32_t id;
  uintptr_t param1;
  uintptr_t param2;
  std::string text;
};

class GestureWindow : public uiWindow {
 public:
  std::vector<SeenEvent> events;
  std::vector<fwPoint> scrolls;  // positions handed to ScrollTo

  fwResult OnEvent(const uiEvent& event) override {
    if (event.Id() == EV_PAINT) return UI_NOT_HANDLED;
    SeenEvent e = {event.Id(), event.FirstWord(), event.SecondWord(), ""};
    if ((event.Id() == UIEV_GESTURE_STROKE || event.Id() == UIEV_GESTURE_END) && event.FirstWord()) e.text = event.Subject<const char>();
    events.push_back(e);
    return UI_NOT_HANDLED;
  }
  fwResult ScrollTo(int32_t x, int32_t y) override {
    scrolls.push_back(fwPoint(x, y));
    return uiWindow::ScrollTo(x, y);
  }

  // The events of one id, in order.
  std::vector<SeenEvent> Of(uint32_t id) const {
    std::vector<SeenEvent> out;
    for (const SeenEvent& e : events) {
      if (e.id == id) out.push_back(e);
    }
    return out;
  }
  int Count(uint32_t id) const { return int(Of(id).size()); }
  fwPoint Scroll() {
    int32_t x = 0, y = 0;
    GetScrollPosition(&x, &y);
    return fwPoint(x, y);
  }
  int32_t NativeContentHeight() {
    int32_t w = 0, h = 0;
    if (Native()) Native()->GetContentSize(&w, &h);
    return h;
  }
};

// A signed event word as the tracker builds it.
inline uintptr_t Word(int32_t v) { return uintptr_t(intptr_t(v)); }

class GestureTest : public ToolkitTest {
 protected:
  void TearDown() override {
    // A scroll loop still queued must see time pass.
    engine::ManualTicks::StepPerRead(31);
    windows_.clear();
    ToolkitTest::TearDown();
  }

  // A shown toolkit window the fixture deletes.
  GestureWindow* Gw(fwRect rect, uint32_t style = 0) {
    windows_.push_back(std::make_unique<GestureWindow>());
    GestureWindow* w = windows_.back().get();
    EXPECT_EQ(w->Create(nullptr, &rect, style | UIWS_VISIBLE), 1);
    return w;
  }

  corvane::testhost::HeadlessHost& Host() { return E().host(); }
  // Time passes; every 100 ms the platform timer's tick reaches the library.
  void Hold(uint32_t ms) {
    while (ms >= 100) {
      engine::ManualTicks::Advance(100);
      E().Send(WM_TIMER, reinterpret_cast<WPARAM>(fw_GetPlatformTimer()), 0);
      ms -= 100;
    }
    engine::ManualTicks::Advance(ms);
  }

  engine::ManualTicks ticks_;
  std::vector<std::unique_ptr<GestureWindow>> windows_;
};

}  // namespace tktest
