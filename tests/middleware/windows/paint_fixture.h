// The paint tests' fixture: the window tests' started engine with windows
// whose paint handlers record the update rectangles they receive and may
// fill them with a colour through the window's canvas.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "middleware/windows/mwCanvas.h"
#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {

using Rects = std::vector<fwRect>;
using PaintLog = std::map<std::string, Rects>;

class PaintTest : public WindowTest {
 public:
  void SetUp() override {
    WindowTest::SetUp();
    Cycle();
    paints.clear();
    Trace().clear();
  }

  // A shown window whose paint handler records its update rectangle (and
  // fills it with `colour` unless that is MW_COLOR_NONE).
  ProbeWindow* Win(const std::string& name, fwRect rect, mwWindow* parent = nullptr, uint32_t style = 0,
                   mwColor colour = MW_COLOR_NONE) {
    ProbeWindow* w = Make(name, rect, parent, style);
    colours[w] = colour;
    w->during = [this, w](fwEvent* e) {
      if (e->id != EV_PAINT || !e->param2) return;
      const fwRect* update = reinterpret_cast<const fwRect*>(e->param2);
      paints[w->name].push_back(*update);
      mwCanvas* canvas = w->HeldCanvas();
      if (canvas && colours[w] != MW_COLOR_NONE) {
        mwColor c = colours[w];
        canvas->SetBrushColor(&c, nullptr);
        canvas->FillRect(update);
      }
      if (onPaint) onPaint(w, e);
    };
    return w;
  }

  // One paint cycle of the test's event manager.
  void Cycle() { shell_->PaintWindow(nullptr); }
  // Invalidate whole, ask for paint and run the cycle.
  void Repaint(mwWindow* w) {
    w->InvalidateRect(nullptr, 0);
    w->Update();
    Cycle();
  }

  PaintLog paints;
  std::map<mwWindow*, mwColor> colours;
  std::function<void(ProbeWindow*, fwEvent*)> onPaint;
};

inline std::string RectText(const fwRect& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

}  // namespace wintest
