// The list of the list dialog: a list view whose rows behave like radio
// buttons. A press and release on the same row moves the check mark to that
// row alone before the list reports it. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiListRow.h"
#include "ui/toolkit/uiListView.h"

// A row of the list dialog: one text, an optional icon at the left, the
// check mark at the right while it is the current choice, a highlight and a
// separator line (none under the last row).
class uiListDialogRow : public uiListRow {
 public:
  uiListDialogRow(int noIcon, const char* text, int isCurrent, int isLast);
  ~uiListDialogRow() override;
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;
  void DrawText(uiPainter* painter) override;
  void DrawBackground(uiPainter* painter) override;
  void DrawIcon(uiPainter* painter) override;

  bool IsCurrent() const { return m_isCurrent != 0; }
  void SetCurrent(int on) { m_isCurrent = on ? 1 : 0; }
  bool IsLast() const { return m_isLast != 0; }
  // The check-mark image the last paint drew (0 none) and whether it drew
  // the separator line.
  uint32_t DrawnMark() const { return m_drawnMark; }
  bool DrewSeparator() const { return m_drewSeparator != 0; }
  bool DrewHighlight() const { return m_drewHighlight != 0; }

 private:
  void LayoutText();

  uint8_t m_noIcon = 0;
  uint8_t m_isCurrent = 0;
  uint8_t m_isLast = 0;
  uint32_t m_iconImages[2] = {215, 216};
  uint32_t m_highlight[3] = {362, 363, 364};
  int32_t m_fontHeight = 28;
  int32_t m_fontStyle = 8;
  uint32_t m_drawnMark = 0;
  uint8_t m_drewSeparator = 0;
  uint8_t m_drewHighlight = 0;
};

class uiRadioListView : public uiListView {
 public:
  uiRadioListView();
  ~uiRadioListView() override;
  void Destroy() override;
  fwResult OnPointerDown(int32_t x, int32_t y) override;
  fwResult OnPointerUp(int32_t x, int32_t y) override;

  uiListItem* PressedRow() const { return m_pressedRow; }
  // The rows that carry the check mark.
  int32_t CurrentMarkCount() const;

 private:
  int32_t RowAt(int32_t x, int32_t y) const;

  uiListItem* m_pressedRow = nullptr;  // not owned
};
