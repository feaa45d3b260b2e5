// The find-in-page bar of the browser view (the touch layout of uiFindBar):
// the keyword field, button A (searches with direction 0), button B
// (direction 1), the toggles "Highlight All" and "Match Case" and a close
// button, over layout rectangle 178 below the title area. The screen
// factory keeps it in slot 5 (made without a window); the browser view
// creates it and slides it in when it shows its bars, and hides it when the
// bar closes. The search itself is the base's. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/app/view/uiFindBar.h"

struct uiScreenMaker;
class uiButton;
class uiHeaderBar;

class uiFindDialog : public uiFindBar {
 public:
  // Layout rectangles: the bar, then input, A, B, "Highlight All", "Match
  // Case" and close.
  static constexpr uint32_t kLayoutBar = 178;
  static constexpr uint32_t kLayoutFirstControl = 179;
  static constexpr int kControls = 6;
  enum Control { kInput = 0, kButtonA = 1, kButtonB = 2, kHighlight = 3, kMatchCase = 4, kClose = 5 };

  uiFindDialog();
  ~uiFindDialog() override;                                                  // 0
  void Destroy() override;                                                   // 1
  void OnLayoutChanged(uint32_t value) override;                            // 9
  fwResult OnDoubleTap(int32_t x, int32_t y) override;                       // 26
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void CreateControls() override;                                            // 41
  void LoadLayout() override;                                                // 42

  uiButton* ButtonA() const { return m_buttonA; }
  uiButton* ButtonB() const { return m_buttonB; }
  uiButton* CloseButton() const { return m_close; }
  const fwRect& ControlRect(int control) const { return m_rects[control]; }

  // The maker the application's screen table holds for slot 5.
  static const uiScreenMaker kMaker;
  // Makes the factory's slot 5 the browser views' find bar.
  static void ConnectToViews();

 private:
  uiButton* MakeButton(const fwRect& rect, uint32_t normal, uint32_t pressed, uint32_t style);
  uiStaticText* MakeToggle(const fwRect& rect, uint32_t textId, const char* fallback);
  void ReleaseButtons();

  fwRect m_rects[kControls];
  uiButton* m_buttonA = nullptr;  // owned
  uiButton* m_buttonB = nullptr;  // owned
  uiButton* m_close = nullptr;    // owned
};
