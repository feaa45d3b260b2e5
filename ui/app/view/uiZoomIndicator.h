// The zoom indicator: a small badge near the top right corner of the browser
// view that shows the current zoom percentage in digit images over a
// three-part background. The view makes it on the first zoom display, sets
// the value on every zoom change and redraws it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiFrame.h"

class uiPainter;

class uiZoomIndicator : public uiFrame {
 public:
  // The indicator's window style (UIWS_ABSOLUTE | UIWS_TRANSPARENT).
  static constexpr uint32_t kStyle = 33;
  static constexpr uint32_t kLayoutRow = 368;
  // Background pieces (left cap, stretched middle, right cap), the digits
  // 0-9 and the percent sign.
  static constexpr uint32_t kImageLeft = 160;
  static constexpr uint32_t kImageMiddle = 161;
  static constexpr uint32_t kImageRight = 162;
  static constexpr uint32_t kImageDigit0 = 163;
  static constexpr uint32_t kImagePercent = 173;
  static constexpr int32_t kMaxValue = 999;

  uiZoomIndicator() = default;
  ~uiZoomIndicator() override;                 // 0
  void Destroy() override;                     // 1
  fwResult OnPaint(const fwRect* update) override;  // 13
  // Creates the frame (no title) and loads the digit images and their size;
  // 1, or 0 when the window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);  // 41

  // The percentage shown, kept within 0-999 (the digit places there are).
  void SetValue(int32_t percent);
  int32_t Value() const { return m_value; }
  int32_t DigitWidth() const { return m_digitWidth; }
  int32_t DigitHeight() const { return m_digitHeight; }

  // The images one paint draws for a value, in drawing order, with their
  // left edges relative to the badge's left (the background pieces first,
  // then the digits and the percent sign). Returns the count (at most 7).
  static int PaintOrder(int32_t value, int32_t digitWidth, uint32_t* ids, int32_t* lefts);

 private:
  int32_t m_value = 0;
  uint32_t m_digitImages[10] = {};
  int32_t m_digitWidth = 0;
  int32_t m_digitHeight = 0;
};
