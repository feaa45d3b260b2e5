// The toolkit's vertical scroll indicator: a thin control window laid over
// the right edge of the window that owns it. The owner writes the range and
// the position and asks for the thumb to be recomputed; the bar draws a
// track and a thumb, from the scroll-bar images of the resource manager
// when it has them and shaded lines otherwise. A bar of an auto-hiding owner
// is shown while the owner scrolls and hides itself 1000 ms after the last
// scroll. The bar swallows pointer presses. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiControl.h"

class uiPainter;

// Scroll bar flags.
constexpr int32_t UISB_CREATED = 0x1;
constexpr int32_t UISB_AUTOHIDE = 0x2;
constexpr int32_t UISB_ALWAYS_DRAWN = 0x4;
constexpr int32_t UISB_PLAIN_OWNER = 0x8;

// The images of the bar's parts 1-16 (entry 0 is part 1).
struct uiScrollBarLookPart {
  int32_t width;
  int32_t height;
  uint32_t imageId;
};
struct uiScrollBarLook {
  uiScrollBarLookPart parts[16];
  const uiScrollBarLookPart& Part(int number) const { return parts[number - 1]; }
};

// The owner's notification (bar kind, value, code); see
// uiWindow::OnScrollBarNotify.
typedef int (*uiScrollBarCallback)(uiWindow* owner, int32_t barKind, int32_t value, int32_t code);

class uiScrollBar : public uiControl {
 public:
  static constexpr uint32_t kHideDelayMs = 1000;
  static constexpr int32_t kDefaultThickness = 10;
  static constexpr uint32_t kTrackColour = 0x64404040;

  uiScrollBar() = default;
  ~uiScrollBar() override;

  // Makes this control the scroll bar of every toolkit window whose style
  // asks for one (the application does this when it starts).
  static void Install();
  // A bar made for an owner, as the base window asks for it; null when it
  // cannot be made.
  static uiWindow* CreateFor(uiWindow* owner, const fwRect* rect, int32_t flags);

  void Destroy() override;                                                 // 1
  // Narrowed to the strip along the right edge; the thumb follows.
  fwResult SetRect(const fwRect* rect, int repaint) override;             // 6
  // In the place of UpdateScrollBarPosition: hides the bar at once (no
  // repaint).
  void UpdateScrollBarPosition() override;                                // 10
  fwResult OnPaint(const fwRect* update) override;                         // 13
  fwResult OnPointerDown(int32_t x, int32_t y) override;                   // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                   // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                     // 22

  // 1, or 0 without owner or rectangle or when the window exists already.
  // `orientation` is ignored (the bar is vertical).
  int Create(uiWindow* owner, const fwRect* rect, int32_t orientation, int32_t flags);
  void UpdateThumb();
  void ComputeThumbLength();
  void StartHideTimer();
  void HideNow();
  void ResetVisibility() { UpdateScrollBarPosition(); }
  static fwResult OnHideTimer(void* bar);

  // What the owner writes.
  void SetRange(int32_t start, int32_t end) {
    m_rangeStart = start;
    m_rangeEnd = end;
  }
  void SetPosition(int32_t position) { m_position = position; }
  void SetScrollCallback(uiScrollBarCallback callback) { m_callback = callback; }
  void SetThumbPressed(bool pressed) { m_thumbPressed = pressed ? 1 : 0; }

  int32_t Position() const { return m_position; }
  int32_t RangeStart() const { return m_rangeStart; }
  int32_t RangeEnd() const { return m_rangeEnd; }
  int32_t ThumbOffset() const { return m_thumbOffset; }
  int32_t ThumbLength() const { return m_thumbLength; }
  int32_t FreeTrackLength() const { return m_freeTrack; }
  int32_t Thickness() const { return m_thickness; }
  int32_t Flags() const { return m_flags; }
  int32_t Orientation() const { return m_orientation; }
  bool Shown() const { return m_shown != 0; }
  const fwRect& TrackRect() const { return m_trackRect; }
  const fwRect& ThumbRect() const { return m_thumbRect; }
  const uiScrollBarLook* Look() const { return m_look; }
  bool HideTimerRunning() const { return m_hideTimer.IsRunning(); }

 private:
  void LoadLook();
  void FreeLook();
  void StopHideTimer();
  void DrawTrack(uiPainter& painter);
  void DrawThumb(uiPainter& painter);

  int32_t m_orientation = 0;
  uint8_t m_shown = 0;
  int32_t m_position = 0;
  int32_t m_thumbOffset = 0;
  int32_t m_thumbLength = 0;
  int32_t m_thickness = kDefaultThickness;
  int32_t m_rangeStart = 0;
  int32_t m_rangeEnd = 0;
  uiScrollBarCallback m_callback = nullptr;
  fwRect m_trackRect;
  fwRect m_thumbRect;
  int32_t m_freeTrack = 0;
  uint32_t m_trackColour = kTrackColour;
  int32_t m_flags = 0;
  uiScrollBarLook* m_look = nullptr;  // owned, engine heap
  mwTimerHandle m_hideTimer;
  uint8_t m_thumbPressed = 0;
};
