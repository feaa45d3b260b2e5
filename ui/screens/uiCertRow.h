// A row of the certificate lists: one line of text (a root's or a page
// certificate's name) whose user word is the root number (root list) or
// the certificate record (current list). It is as high as the bottom edge
// of layout rectangle 360; its text sits in layout rectangle 361 moved to
// the row. An unselected row has a separator along its bottom, a selected
// one the selection image 246/247/254. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiListRow.h"

class uiCertRow : public uiListRow {
 public:
  static constexpr uint32_t kLayoutRow = 360;
  static constexpr uint32_t kLayoutText = 361;
  static constexpr int32_t kFontHeight = 28;
  static constexpr uint32_t kTextColour = 0x191919;
  static constexpr uint32_t kSelectedTextColour = 0xffffff;

  uiCertRow(const char* text, uintptr_t value);
  ~uiCertRow() override;                                   // 0
  void DrawText(uiPainter* painter) override;              // 6
  void DrawBackground(uiPainter* painter) override;        // 7
  void DrawDecoration(uiPainter* painter) override;        // 8
  // Lays the text rectangle out at the row before each drawing.
  void PrepareDraw(uiPainter* painter) override;           // 12

  uintptr_t Value() const { return UserWord(); }
};
