// The button panel: the strip of image buttons that floats at the bottom of
// the browser view. A fit-width button, two zoom buttons that zoom
// continuously while they are held, and a view-mode button that brings the
// main frame back to its view mode 0. The zoom and fit-width buttons go
// 2000 ms after the panel is shown unless one is pressed. While the main
// frame's input byte is set (keys drive the UI) the panel is a thin strip
// that shows two key images instead of buttons. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiPanel.h"

class uiButton;

class uiButtonPanel : public uiPanel {
 public:
  // Window style (UIWS_ABSOLUTE | UIWS_TRANSPARENT | UIWS_NOHIT).
  static constexpr uint32_t kStyle = 1057;
  static constexpr uint32_t kLayoutPanel = 85;
  static constexpr uint32_t kLayoutPanelKeys = 90;
  static constexpr uint32_t kLayoutViewMode = 86;
  static constexpr uint32_t kLayoutFitWidth = 87;
  static constexpr uint32_t kLayoutZoomDown = 88;
  static constexpr uint32_t kLayoutZoomUp = 89;
  static constexpr uint32_t kLayoutLeftKey = 91;
  static constexpr uint32_t kLayoutRightKey = 92;
  static constexpr uint32_t kImageRightKey = 621;
  static constexpr uint32_t kImageLeftKey = 622;
  static constexpr uint32_t kHideMs = 2000;

  uiButtonPanel() = default;
  ~uiButtonPanel() override;                                              // 0
  void Destroy() override;                                                // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;     // 2
  void OnLayoutChanged(uint32_t value) override;                         // 9
  fwResult OnPaint(const fwRect* update) override;                         // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Creates the panel window, its layout and its four buttons; 1, or 0 when
  // the window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);               // 41

  void LoadLayout();
  // 1 when all four buttons were made.
  int CreateButtons();
  void ShowZoomButtons(int visible);
  void HideZoomButtons();
  void StartHideTimer();
  void StopHideTimer();
  static fwResult OnHideTimer(void* context);
  // The pointer events of the buttons and UIEV_APP_ACTIVATE.
  fwResult HandleEvent(const uiEvent& event);
  // One pointer event of a button at (x, y) relative to it.
  void OnButtonPointer(uiButton* button, uint32_t event, int32_t x, int32_t y);

  uiButton* ViewModeButton() const { return m_viewModeButton; }
  uiButton* FitWidthButton() const { return m_fitWidthButton; }
  uiButton* ZoomUpButton() const { return m_zoomUpButton; }
  uiButton* ZoomDownButton() const { return m_zoomDownButton; }
  bool HideTimerRunning() const { return m_hideTimer.IsRunning(); }
  const fwRect& LeftKeyRect() const { return m_leftKeyRect; }
  const fwRect& RightKeyRect() const { return m_rightKeyRect; }

 private:
  bool IsButton(uiWindow* window) const;
  void DeleteButtons();

  fwRect m_rightKeyRect;
  fwRect m_leftKeyRect;
  fwRect m_viewModeRect;
  uiButton* m_viewModeButton = nullptr;  // owned
  fwRect m_fitWidthRect;
  fwRect m_zoomUpRect;
  fwRect m_zoomDownRect;
  uiButton* m_fitWidthButton = nullptr;  // owned
  uiButton* m_zoomUpButton = nullptr;    // owned
  uiButton* m_zoomDownButton = nullptr;  // owned
  mwTimerHandle m_hideTimer;
};
