// The modal background: a screen-sized see-through window that the window
// manager keeps directly behind the topmost modal top-level frame. It darkens
// everything below the frame (or everything around a hole that a screen
// leaves for a background of its own) and tells the active frame when the
// user taps outside it: UIEV_BACKGROUND_TAP on the tap and
// UIEV_BACKGROUND_RELEASE on the release, both {param1 = the background}.
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/windows/mwCanvas.h"
#include "ui/toolkit/uiWindow.h"

class uiModalBackground : public uiWindow {
 public:
  // Half-transparent black (transparency 0x80 in the top byte).
  static constexpr uint32_t kShade = mw_Rgb(0, 0, 0, 0x80);

  uiModalBackground() = default;
  ~uiModalBackground() override;

  // Follows a new screen size: the whole screen again.
  void OnLayoutChanged(uint32_t value) override;                       // 9
  fwResult OnPaint(const fwRect* update) override;                       // 13
  fwResult OnPointerUp(int32_t x, int32_t y) override;                  // 22
  fwResult OnTap(int32_t x, int32_t y) override;                        // 25

  // Creates the window over the whole screen (see-through, positions in
  // screen space) as a child of `parent` (null: under the root); 1, or 0
  // when the window cannot be made.
  int Create(uiWindow* parent);

  // The window manager's maker: a created background, or null.
  static uiWindow* Make(uiWindow* parent);

  // An area left undarkened; all 0 = none.
  void SetHole(const fwRect& hole) { m_hole = hole; }
  const fwRect& Hole() const { return m_hole; }

 private:
  // Sends the event to the active frame; nothing without a window manager
  // or an active frame.
  void TellActiveFrame(uint32_t id);

  fwRect m_hole;
};
