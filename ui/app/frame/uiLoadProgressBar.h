// The load progress bar of the main frame: a compact bar (layout 50 inside
// the frame's client panel) that shows the load progress of the active
// browser view as a filling track. The frame creates it hidden; with
// KEY_OPTIMIZATION_MODE on it stands in for the title bar during a load of
// the active view: OnLoadStart shows it with the frame's stop button and
// puts the view at 5 %, OnLoadProgress steps the percent by one per record
// (every other record above 70 %, never beyond 99), and OnLoadFinished paints
// 100 once and sets 0; the frame then hides the bar and the stop button. The
// percent lives in the view (uiBrowser::loadPercent). Repaints cover only
// the bar's own rectangle and come on every fifth step, and on every step
// below 10 and from 91 %, only when more than 500 ms passed since the
// previous step. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiWindow.h"

class uiBrowser;
struct uiLoadStatus;

class uiLoadProgressBar : public uiWindow {
 public:
  // Layout rectangles: the bar, its left part, the track and the right part.
  static constexpr uint32_t kLayoutBar = 50;
  static constexpr uint32_t kLayoutLeft = 51;
  static constexpr uint32_t kLayoutTrack = 52;
  static constexpr uint32_t kLayoutRight = 53;
  // Images: the filled track, the filled left end, the end of the fill, the
  // background, the empty track, the empty left end and the empty right end.
  static constexpr uint32_t kImageFill = 654;
  static constexpr uint32_t kImageFilledLeft = 655;
  static constexpr uint32_t kImageFillEnd = 656;
  static constexpr uint32_t kImageBackground = 657;
  static constexpr uint32_t kImageTrack = 658;
  static constexpr uint32_t kImageLeft = 659;
  static constexpr uint32_t kImageRight = 660;
  static constexpr uint32_t kCreateStyle = 0x401;
  static constexpr int32_t kStartPercent = 5;
  static constexpr uint32_t kRepaintInterval = 500;

  uiLoadProgressBar() = default;
  ~uiLoadProgressBar() override;                                        // 0
  void Destroy() override;                                              // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;   // 2
  // Layout 50 again (rectangle and content size), layouts 51-53 re-read,
  // then the children.
  void OnLayoutChanged(uint32_t value) override;                       // 9
  // Nothing without an active view or below 1 %; else the background, the
  // empty track, the fill up to the percent and its end image. UI_HANDLED_SUCCESS.
  fwResult OnPaint(const fwRect* update) override;                       // 13
  // Handled (UI_HANDLED_SUCCESS) and nothing else.
  fwResult OnPointerDown(int32_t x, int32_t y) override;                // 20
  // Clears the pressed flag, releases the capture and hands the point to
  // the gesture tracker; handled.
  fwResult OnPointerUp(int32_t x, int32_t y) override;                  // 22
  // UIEV_CHILD_DESTROYED of itself goes to IsFrameReady; nothing else is
  // handled.
  fwResult OnEvent(const uiEvent& event) override;  // 29

  // Creates the window (style 0x401) over `rect`, keeps the rectangle,
  // reads layouts 51-53 and sets stacking property 1; 1, or 0 when the
  // window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);            // 40
  // Handled (UI_HANDLED_SUCCESS) when the application has a main frame, else
  // FW_E_EVT_PASS_DEF_HANDLER.
  virtual fwResult IsFrameReady(uintptr_t event);                       // 41

  // A load of the active view starts: when its controller reports a
  // main-frame load, step counter 1 and the view at 5 %; with
  // KEY_OPTIMIZATION_MODE on the bar and the frame's stop button are shown.
  void OnLoadStart();
  // A load-status record of the active view (see the file comment); acts
  // only while the bar is visible during a main-frame load. A record
  // without requests carries no ratio and is not compared.
  void OnLoadProgress(const uiLoadStatus* record);
  // When the view's percent is not 100: 100, the own rectangle repainted at
  // once, then 0. Toggle, step counter and tick are cleared in every case.
  void OnLoadFinished();

  // The active view of the running main frame (null when none).
  static uiBrowser* ActiveBrowser();
  // The fill over a track at a percent: the track with its right edge at
  // left + width * percent / 100 (truncated toward zero).
  static fwRect FillRect(const fwRect& track, int32_t percent);
  // The end image's rectangle: the right part moved so that its left edge
  // is at `fillRight` (width kept).
  static fwRect EndRect(const fwRect& right, int32_t fillRight);

  uint8_t Toggle() const { return m_toggle; }
  int32_t StepCount() const { return m_steps; }
  uint32_t LastTick() const { return m_lastTick; }
  uint32_t RepaintCount() const { return m_repaints; }
  const fwRect& OwnRect() const { return m_ownRect; }
  const fwRect& LeftPart() const { return m_left; }
  const fwRect& Track() const { return m_track; }
  const fwRect& RightPart() const { return m_right; }

 protected:
  void ReadParts();
  void RepaintNow();

  uint8_t m_toggle = 0;
  int32_t m_steps = 0;
  uint32_t m_lastTick = 0;
  fwRect m_ownRect = {};
  fwRect m_left = {};
  fwRect m_track = {};
  fwRect m_right = {};
  uint32_t m_repaints = 0;  // own-rectangle repaints asked for, for the frame's checks
};

// Whether the view's controller reports a main-frame load (false for no
// view or no controller).
bool ui_MainFrameLoading(uiBrowser* view);

// Steps the view's load percent for one progress record as the bar does
// (an older record changes nothing, above 70 % only every other record
// steps, 99 is never passed by steps, a record after the end starts again
// at 10); the toggle, step count and tick of the last step are the
// caller's. True when the caller is to repaint its progress now.
bool ui_StepLoadPercent(uiBrowser* view, const uiLoadStatus* record, uint8_t* toggle, int32_t* steps,
                        uint32_t* lastTick);
