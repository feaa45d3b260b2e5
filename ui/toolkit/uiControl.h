// The control base: the level between the base window and the concrete
// controls (text edit, text view, list view, scroll bar, image view,
// buttons). A window of kind UIKIND_CONTROL with a focus state of its own
// that tells its parent when it takes the focus, and that hands drags and
// flicks to its parent when its own content cannot scroll, so that a control
// inside a scrollable panel lets the panel scroll. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiWindow.h"

class uiControl : public uiWindow {
 public:
  uiControl() = default;
  ~uiControl() override;

  // Leaves the parent's control lists at once, then goes as uiWindow does.
  void Destroy() override;                                               // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;    // 2
  // Takes the focus value; on taking the focus tells the parent
  // (UIEV_FOCUSED at once, then the parent's SetFocus (1, 0)). Repaints in
  // every case.
  fwResult SetFocus(int focus, int redraw) override;                     // 3
  int HasFocus() override;                                               // 4
  int32_t GetKind() override;                                            // 8
  fwResult OnSetFocus() override;                                        // 14
  fwResult OnKillFocus() override;                                       // 15
  fwResult OnPointerDown(int32_t x, int32_t y) override;                 // 20
  fwResult OnPointerUp(int32_t x, int32_t y) override;                   // 22
  fwResult OnDrag(int32_t dx, int32_t dy) override;                      // 23
  fwResult OnFlick(int32_t vx, int32_t vy) override;                 // 24

  // The background as uiWindow::OnPaint paints it (nothing for a
  // see-through window); for the controls' own OnPaint.
  fwResult PaintBackground();
  using uiWindow::PaintBackground;

  int32_t TextHorizontalAlignment() const { return m_textHorizontal; }
  int32_t TextVerticalAlignment() const { return m_textVertical; }

 protected:
  int32_t m_textHorizontal = 0;  // left
  int32_t m_textVertical = 4;    // middle
  uint8_t m_hasFocus = 0;
};
