// The base of the certificate screens that show labelled fields: a
// full-screen dialog over layout rectangle 93 with a header of the height
// of layout rectangle 94, whose client panel scrolls rows of 102 pixels.
// Row r has a label (a UI text, drawn in 0x191919) in layout rectangle
// 344 + 2r and a value (drawn in 0x787878) in 345 + 2r, separated by the
// three-part line 359-361; the only soft key is "Close". The derived
// screens fill the values. The rows follow their layout rectangles, which
// grow with the screen. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiCertFieldScreen : public uiDialog {
 public:
  static constexpr int kMaxRows = 8;
  static constexpr int32_t kRowHeight = 102;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutFirstLabel = 344;
  static constexpr uint32_t kHeaderIcon = 336;
  static constexpr uint32_t kLabelColour = 0x191919;
  static constexpr uint32_t kValueColour = 0x787878;
  static constexpr int32_t kFontHeight = 28;

  ~uiCertFieldScreen() override;                                            // 0
  void OnLayoutChanged(uint32_t value) override;                           // 9
  fwResult OnPaint(const fwRect* update) override;                           // 13
  void OnActivate() override;                                               // 41

  int32_t RowCount() const { return m_rows; }
  const char* Label(int row) const;
  const char* Value(int row) const;
  const fwRect& LabelRect(int row) const { return m_labelRects[row]; }
  const fwRect& ValueRect(int row) const { return m_valueRects[row]; }
  // The value as the last paint drew it (after shortening).
  const char* DrawnValue(int row) const;
  // The window row where the separator under a row begins.
  int32_t SeparatorLine(int row) const;

 protected:
  // `rows` rows with the label texts `labelIds`.
  uiCertFieldScreen(int rows, const uint32_t* labelIds);
  // The dialog with its header (title text `titleId`), the header icon,
  // the panel listened to, the rectangles, the window font. 0 for a null
  // parent or when the dialog cannot be made.
  int CreateScreen(uiWindow* parent, const fwRect* rect, uint32_t titleId, const char* fallback);
  void ReadRects();
  fwString m_values[kMaxRows];
  // Values wider than their rectangles end in ".." (the detail screens).
  bool m_shortenValues = false;

 private:
  int m_rows;
  uint32_t m_labelIds[kMaxRows] = {};
  fwRect m_labelRects[kMaxRows];
  fwRect m_valueRects[kMaxRows];
  fwString m_drawn[kMaxRows];
};
