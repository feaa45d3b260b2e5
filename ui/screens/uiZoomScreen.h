// The zoom bar (SCREEN_ZOOM_LEVEL): a narrow vertical bar over the browser
// view with a close part, the current zoom as "%d%%", a zoom-in button, a
// track filled in proportion to the zoom and a zoom-out button. Buttons
// and the zoom keys step by 25 percent; a drag on the track sets the zoom
// directly; pointer input beside the parts goes on to the page. The zoom
// is applied through the web view's viewport (or set on the web view
// without one). The screen factory keeps it in slot 13. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiFrame.h"

struct uiScreenMaker;
class uiWebView;

class uiZoomScreen : public uiFrame {
 public:
  static constexpr uint32_t kLayoutBar = 362;
  // Parts, relative to the bar: close, percentage, zoom in, track, zoom out.
  static constexpr uint32_t kLayoutClose = 363;
  static constexpr uint32_t kLayoutPercent = 364;
  static constexpr uint32_t kLayoutZoomIn = 365;
  static constexpr uint32_t kLayoutTrack = 366;
  static constexpr uint32_t kLayoutZoomOut = 367;
  static constexpr int32_t kStep = 25;
  static constexpr uint32_t kPercentColour = 0xf5ebd7;
  static constexpr int32_t kFontHeight = 20;
  // The part under the pointer.
  enum Part : int32_t { kNone = -1, kZoomIn = 0, kZoomOut = 1, kTrack = 2, kPercent = 3, kClose = 5, kOutside = 6 };

  uiZoomScreen();
  ~uiZoomScreen() override;                                                 // 0
  void Destroy() override;                                                  // 1
  void OnLayoutChanged(uint32_t value) override;                           // 9
  fwResult OnPaint(const fwRect* update) override;                           // 13
  fwResult OnPointerDown(int32_t x, int32_t y) override;                    // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                    // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                      // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29

  // The bar over `rect` in `parent`: 0 when it cannot be made, else 1.
  int Create(uiWindow* parent, const fwRect* rect);

  // The zoom of a step in (`in`) or out from `current`, within the limits.
  static int32_t StepFrom(int32_t current, bool in, int32_t minimum, int32_t maximum);
  // The zoom of a track position: bottom is the minimum end, top the maximum.
  static int32_t TrackZoom(const fwRect& track, int32_t y, int32_t minimum, int32_t maximum);

  int32_t Current() const { return m_current; }
  int32_t Minimum() const { return m_minimum; }
  int32_t Maximum() const { return m_maximum; }
  int32_t Pressed() const { return m_pressed; }
  int32_t PartAt(int32_t x, int32_t y) const;
  const fwRect& PartRect(uint32_t layoutId) const { return m_parts[layoutId - kLayoutClose]; }
  // The percentage text as drawn.
  const char* PercentText() const { return m_percentText; }

  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  void ReadZoom();
  void LayoutParts();
  // A stepped change: within the limits, through the viewport.
  void ApplyStep(int32_t percent);
  // A track change inside a begun zoom step.
  void ApplyTrack(int32_t percent);
  void BeginStep();
  void EndStep();
  void Step(bool in);
  fwResult OnKey(uint32_t key);
  // The pointer event to the active view at the bar position.
  void PassToView(uint32_t id, int32_t x, int32_t y);
  void Close();

  fwRect m_parts[5];
  int32_t m_current = 100;
  int32_t m_minimum = 100;
  int32_t m_maximum = 100;
  int32_t m_pressed = kNone;
  uint8_t m_stepping = 0;
  char m_percentText[16] = {};
};
