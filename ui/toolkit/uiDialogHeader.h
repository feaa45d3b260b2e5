// The title strip at the top of every dialog and screen: a stretched
// background, the dialog's title (shortened to fit) and, at its left, a
// back button or, when the header is disabled or the keys drive the UI, an
// icon. A press and release inside the back button posts
// UIEV_COMMAND_KEY {6, the header} to the dialog, which closes it. UI thread
// only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiWindow.h"

// The command the back button sends.
constexpr uint32_t UI_COMMAND_BACK = 6;

class uiDialogHeader : public uiWindow {
 public:
  uiDialogHeader();
  ~uiDialogHeader() override;                                    // 0
  void Destroy() override;                                       // 1
  void OnLayoutChanged(uint32_t value) override;                // 9
  fwResult OnPaint(const fwRect* update) override;                // 13
  fwResult OnPointerDown(int32_t x, int32_t y) override;         // 20
  fwResult OnPointerUp(int32_t x, int32_t y) override;           // 22

  // A child of the dialog over `rect` (screen positions) with the title;
  // `enabled` makes the back button react. 0 when the window cannot be made.
  int Create(uiWindow* dialog, const fwRect* rect, const char* title, int enabled);
  // The three rectangles from the layout table.
  void Layout();

  void SetIconImage(uint32_t id) { m_iconImage = id; }
  uint32_t IconImage() const { return m_iconImage; }
  const char* Title() const { return m_title.GetString(); }
  bool IsEnabled() const { return m_enabled != 0; }
  // Whether the back button reacts (touch mode) from now on.
  void SetEnabled(uint8_t enabled) { m_enabled = enabled ? 1 : 0; }
  // Shows the back mark (the button, which then reacts) or, off, the icon
  // in its place; the header is redrawn when that changes.
  void ShowBackMark(int on);
  bool IsButtonPressed() const { return m_buttonPressed != 0; }
  const fwRect& ButtonRect() const { return m_buttonRect; }
  const fwRect& TitleRect() const { return m_titleRect; }
  const fwRect& IconRect() const { return m_iconRect; }
  // The font height the last paint drew the title in (0 before).
  int32_t TitleFontHeight() const { return m_titleFontHeight; }
  // The title as the last paint drew it.
  const char* DrawnTitle() const { return m_drawnTitle.GetString(); }

 private:
  fwString m_title;
  uint32_t m_iconImage = 0;
  uint8_t m_enabled = 0;
  uint8_t m_buttonPressed = 0;
  fwRect m_buttonRect;
  uint32_t m_buttonImage = 345;
  uint32_t m_buttonPressedImage = 346;
  fwRect m_titleRect;
  fwRect m_iconRect;
  int32_t m_titleFontHeight = 0;
  fwString m_drawnTitle;
};
