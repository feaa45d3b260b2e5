// The view overlay: a strip across the top of the screen that tells the user
// that a pop-up window of the page was blocked and offers to open it. A tap
// on the text (or OK with the text selected) allows the page's pop-ups and
// reloads it; the close button (or Delete) only hides the strip. The browser
// view creates it hidden, shows it when it blocks a pop-up, and lets a
// pop-up through when the page URL equals `AllowedUrl`. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiWindow.h"

class uiViewOverlay : public uiWindow {
 public:
  // Window style (UIWS_ABSOLUTE | UIWS_TRANSPARENT), layout rows and images.
  static constexpr uint32_t kStyle = 33;
  static constexpr uint32_t kLayoutStrip = 418;
  static constexpr uint32_t kLayoutText = 419;
  static constexpr uint32_t kLayoutButton = 420;
  static constexpr uint32_t kImageBackground = 534;
  static constexpr uint32_t kImageButton = 189;
  static constexpr uint32_t kImageButtonSelected = 190;
  static constexpr uint32_t kTextNotice = 681;
  static constexpr uint32_t kColourSelected = 0xffd782;
  static constexpr uint32_t kColourNormal = 0xc8c8c8;
  static constexpr int32_t kFontHeight = 24;
  static constexpr uint32_t kTransitionMs = 150;
  // Zones of the strip.
  static constexpr uint32_t kZoneNone = 0;
  static constexpr uint32_t kZoneText = 1;
  static constexpr uint32_t kZoneButton = 2;

  uiViewOverlay() = default;
  ~uiViewOverlay() override;                                              // 0
  fwResult Show(int visible, int focus, int releaseCapture) override;     // 2
  void OnLayoutChanged(uint32_t value) override;                         // 9
  fwResult OnPaint(const fwRect* update) override;                         // 13
  fwResult OnPointerDown(int32_t x, int32_t y) override;                  // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                  // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                    // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Creates the strip window and lays out its text and button; 1, or 0 when
  // the window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);               // 40
  // EV_KEY_DOWN, EV_KEY_UP and UIEV_APP_ACTIVATE sent to the strip.
  virtual fwResult OnKey(uint32_t id, uint32_t key);                     // 41

  // Hides the strip; with `open` the active view's page is allowed its
  // pop-ups and reloaded first.
  void Activate(int open);
  // The text, button and widened button hit rectangles from the layout.
  void LoadLayout();

  const fwString& AllowedUrl() const { return m_allowedUrl; }
  void SetAllowedUrl(const char* url) { m_allowedUrl = url ? url : ""; }
  uint8_t BlockedFlag() const { return m_blockedFlag; }
  void SetBlockedFlag(uint8_t on) { m_blockedFlag = on; }
  uint32_t Zone() const { return m_zone; }
  uint32_t KeySelection() const { return m_keySelection; }
  uint32_t TextPressed() const { return m_textPressed; }
  uint32_t ButtonPressed() const { return m_buttonPressed; }
  uint32_t PointerDown() const { return m_pointerDown; }
  const fwRect& TextRect() const { return m_textRect; }
  const fwRect& ButtonRect() const { return m_buttonRect; }
  const fwRect& ButtonHitRect() const { return m_buttonHitRect; }
  // The text colour and button image the next paint uses.
  uint32_t TextColour() const;
  uint32_t ButtonImage() const;

 private:
  void HitTest(int32_t x, int32_t y);
  void ClearPress();

  uint32_t m_pointerDown = 0;
  fwRect m_textRect;
  fwRect m_buttonRect;
  fwRect m_buttonHitRect;
  uint32_t m_textPressed = 0;
  uint32_t m_buttonPressed = 0;
  uint32_t m_zone = kZoneNone;
  fwString m_allowedUrl;
  uint8_t m_blockedFlag = 0;
  uint32_t m_keySelection = 0;
};
