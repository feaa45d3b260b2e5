// The page magnifier: the browser view's magnifying glass, a small window on
// top of every other that shows a part of the page at twice its size inside
// a three-part frame. The view makes it once (hidden), moves it over the
// point it magnifies and sets the page area to show. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiWindow.h"

class uiPageMagnifier : public uiWindow {
 public:
  // Window style (UIWS_ABSOLUTE | UIWS_TRANSPARENT | UIWS_NOHIT).
  static constexpr uint32_t kStyle = 1057;
  static constexpr uint32_t kLayoutLoupe = 320;
  static constexpr uint32_t kLayoutWindow = 322;
  static constexpr uint32_t kLayoutContent = 323;
  static constexpr uint32_t kImageFrameLeft = 428;
  static constexpr uint32_t kImageFrameMiddle = 429;
  static constexpr uint32_t kImageFrameRight = 430;
  // The stacking value that puts it above every other window.
  static constexpr uintptr_t kTopmost = 0x7fffffff;

  uiPageMagnifier() = default;
  ~uiPageMagnifier() override;                       // 0
  fwResult OnPaint(const fwRect* update) override;    // 13
  // Creates the window above all others; 1, or 0 when it cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);  // 40

  // The view's magnifier: null when layout row 320 is empty or the window
  // cannot be made; else created without a parent at row 322, hidden, with
  // the frame images sized by row 322 over row 320.
  static uiPageMagnifier* CreateForView();
  // Moves the window (screen positions) and sets the page area it shows
  // (view positions); then shows and redraws it.
  void ShowAt(const fwRect& window, const fwRect& source);

  void SetSourceRect(const fwRect& source) { m_sourceRect = source; }
  const fwRect& SourceRect() const { return m_sourceRect; }
  void SetFrame(const uint32_t images[3], const fwSize sizes[3]);
  const uint32_t* FrameImages() const { return m_frameImages; }
  const fwSize* FrameSizes() const { return m_frameSizes; }
  int32_t FramePartCount() const { return m_framePartCount; }

 private:
  fwRect m_sourceRect;
  uint32_t m_frameImages[3] = {};
  fwSize m_frameSizes[3] = {};
  int32_t m_framePartCount = 0;
};
