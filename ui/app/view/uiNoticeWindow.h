// The notice window of scrap mode: a small band that shows the hint "Press
// and drag screen to scrap" over its background image. The scrap selector
// shows it when scrap mode starts and takes it away after 2000 ms or at the
// first press. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiWindow.h"

class uiNoticeWindow : public uiWindow {
 public:
  static constexpr uint32_t kLayoutNotice = 421;
  static constexpr uint32_t kStyle = 0x21;
  static constexpr uint32_t kImageBackground = 191;
  static constexpr uint32_t kTextHint = 682;
  static constexpr int32_t kFontHeight = 24;
  static constexpr uint32_t kTextColour = 0xc8c8c8;

  uiNoticeWindow() = default;
  ~uiNoticeWindow() override;                          // 0
  void OnLayoutChanged(uint32_t value) override;      // 9
  fwResult OnPaint(const fwRect* update) override;      // 13
  // The window under `parent` at `rect`; the text takes layout rectangle
  // 421. 1, or 0 when the window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);  // 40

  const fwRect& TextRect() const { return m_textRect; }

 private:
  fwRect m_textRect;
};

// The name the scrap selector knows the window by.
using uiHintWindow = uiNoticeWindow;
