// A labelled toggle control of popups and settings screens: a text over a
// background chosen by its state (normal, focused, toggled). A tap or the OK
// key flips the toggled state and reports the new one with
// UIEV_VALUE_TOGGLED {param1 = the control, param2 = 0 or 1}, dispatched at
// once on the control so that its listeners see it. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiControl.h"

class uiPainter;

// Style bits of uiStaticText::style.
constexpr uint32_t UIST_STRETCHED = 0x1;      // one background image over the client area
constexpr uint32_t UIST_AT_ORIGIN = 0x2;      // one background image at the origin, scaled size
constexpr uint32_t UIST_REDRAW_PARENT = 0x4;  // the parent redraws with the control
constexpr uint32_t UIST_THREE_PART = 0x8;     // three-part background by state, centred text

class uiStaticText : public uiControl {
 public:
  static constexpr uint32_t kToggledImage = 234;
  static constexpr uint32_t kNormalImage = 235;
  static constexpr uint32_t kFocusedImage = 236;

  uiStaticText();
  ~uiStaticText() override;
  void Destroy() override;                                                 // 1
  fwResult OnPaint(const fwRect* update) override;                          // 13
  fwResult OnPointerDown(int32_t x, int32_t y) override;                   // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                   // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                     // 22
  fwResult OnTap(int32_t x, int32_t y) override;                           // 25
  fwResult OnCommandKey(uint32_t key) override;                           // 28

  // 0 without a parent; else keeps the text (when given), sets the images
  // 234 (toggled), 0 (untoggled), 236 (focused) and 235 (normal) and makes
  // the window (style 0): 1.
  int Create(uiWindow* parent, const fwRect* rect, const char* text);
  // Keeps a heap copy of the text (null: none). No repaint.
  void SetText(const char* text);
  const char* Text() const { return m_text ? m_text : ""; }
  // With style 4, the parent (invalidated whole when it paints off screen)
  // redraws first; then the control.
  void RedrawWithParent();

  bool IsToggled() const { return toggled != 0; }

  // Public properties, set by the screens.
  uint8_t toggled = 0;
  uint32_t textColour = 0x00191919;
  uint32_t focusedTextColour = 0x00826432;
  uint32_t toggledImage = 0;
  uint32_t untoggledImage = 0;
  uint32_t focusedBackground[3] = {0, 0, 0};
  uint32_t normalBackground[3] = {0, 0, 0};
  uint32_t toggledBackground[3] = {0, 0, 0};
  uint32_t style = UIST_STRETCHED;
  int32_t textIndent = 0;
  int32_t textHeight = 0;

 private:
  void Flip();
  void DrawScaledAtOrigin(uiPainter& painter, uint32_t id, const fwRect& client);

  char* m_text = nullptr;  // engine heap
};
