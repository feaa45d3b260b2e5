// The small drawing steps the controls paint themselves with: one-pixel
// lines and points, a solid pen and a filled rectangle on a control's
// canvas. UI thread only, as the controls themselves.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/windows/mwCanvas.h"

namespace mwdraw {

inline void Line(mwCanvas* canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const fwPoint a(x1, y1), b(x2, y2);
  canvas->DrawLine(&a, &b);
}

inline void Point(mwCanvas* canvas, int32_t x, int32_t y) {
  const fwPoint p(x, y);
  canvas->DrawPoint(&p);
}

// A solid pen of `colour`, `width` pixels wide (the brush is left as it is).
inline void UsePen(mwCanvas* canvas, mwColor colour, uint16_t width = 1) {
  const mwPen pen = {colour, width};
  canvas->SetPen(&pen, nullptr);
}

// Fills `rect` with `colour` (which stays the brush colour).
inline void Fill(mwCanvas* canvas, mwColor colour, const fwRect& rect) {
  canvas->SetBrushColor(&colour, nullptr);
  canvas->FillRect(&rect);
}

}  // namespace mwdraw
