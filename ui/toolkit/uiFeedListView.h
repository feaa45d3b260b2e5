// The scrolling list of the news-feed screens. Unlike the general list view
// its rows have different heights, can be inserted below a given row or
// removed from the middle, may stand in several columns (one uiRowSection
// per line), report taps on their parts separately (body: UIEV_CLICKED,
// mark: EV_ROW_EVENT_35, button: EV_ROW_EVENT_36, each {the view, row
// position}) and can be reordered, by the up and down keys in reorder mode
// or by dragging a row by its icon onto a row that accepts drops
// (EV_ROW_EVENT_33 {dragged row, target}). Its rows are the feed rows
// (uiDetailRow, normally uiExtraTextRow): the view places them, and they
// keep what the view reads back (kind, feed flags, pressed parts, dragged
// and drop-target states, move-arrow position, width). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "ui/toolkit/uiControl.h"
#include "ui/toolkit/uiListRowFeed.h"

class IBase;
class uiPainter;
class uiRowSection;

// View style bits.
constexpr uint32_t UIFEED_BORDER = 0x1;
constexpr uint32_t UIFEED_WRAP = 0x2;

class uiFeedListView : public uiControl {
 public:
  static constexpr int32_t kFontHeight = 32;

  uiFeedListView();
  ~uiFeedListView() override;                                              // 0
  void Destroy() override;                                                 // 1
  fwResult SetRect(const fwRect* rect, int repaint) override;              // 6
  fwResult OnPaint(const fwRect* update) override;                          // 13
  fwResult OnKeyDown(uint32_t key) override;                              // 17
  fwResult OnChar(uint32_t key) override;                                 // 18 (OnCharKey)
  fwResult OnPointerDown(int32_t x, int32_t y) override;                   // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                   // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                     // 22
  fwResult OnTap(int32_t x, int32_t y) override;                           // 25
  virtual int AddRow(uiDetailRow* row);                                    // 40
  virtual int SelectPrev();                                                // 41
  virtual int SelectNext();                                                // 42
  virtual void DrawRows(uiPainter* painter, int32_t first, int32_t last);  // 43

  // 0 when the window exists already, else 1 (auto-hiding bar; a buffer of
  // its own when asked and no window above has one).
  int Create(uiWindow* parent, const fwRect* rect, int offscreen);
  // Inserts the row below the reference row (by position, or the first row
  // whose user word equals `reference`); nothing when it is not found (the
  // caller keeps the row then: 0). 1 when inserted.
  int SetRows(uiDetailRow* row, uintptr_t reference, int byPosition);
  // Removes the row at the position and deletes it.
  void SelectRow(int32_t position);
  int ScrollToRow(int32_t position, int select);
  void RowAt(const fwRect* visible);
  void Reset();
  void ClearRows();
  void Layout();
  int GetShownRows(uintptr_t* draggedData, uintptr_t* targetData, int* movedDown);
  fwResult MoveRowUp();
  fwResult MoveRowDown();

  int32_t RowCount() const { return int32_t(m_rows.GetCount()); }
  int32_t LineCount() const { return int32_t(m_lines.GetCount()); }
  uiDetailRow* Row(int32_t position);
  uiRowSection* Line(int32_t index);
  int32_t Selection() const { return m_selection; }
  int32_t ContentHeight() const { return m_contentHeight; }
  uiDetailRow* DraggedRow() const { return m_dragged; }
  uiDetailRow* DropTarget() const { return m_dropTarget; }
  bool IsDragging() const { return m_dragging != 0; }
  int32_t RowIndexAt(int32_t x, int32_t y);
  // The point of the last drop on a row (content coordinates); false
  // before any drop since the last press.
  bool DropPoint(fwPoint* out) const {
    if (!m_hasDropPosition || !out) return false;
    *out = m_dropPosition;
    return true;
  }

  // Set by the screens.
  int32_t columns = 1;
  uint32_t rowBackground = 0xffffff, rowSelectedBackground = 0x040fe0;
  uint32_t rowText = 0, rowSelectedText = 0xffffff;
  uint32_t background = 0xf6f6f6;
  uint32_t borderColour = 0;
  uint32_t viewStyle = UIFEED_BORDER | UIFEED_WRAP;
  int32_t margin = 1;
  int32_t verticalGap = 1, horizontalGap = 0;
  int32_t leftInset = 0, topInset = 0;
  uint8_t reorderMode = 0;
  IBase* auxiliary[2] = {nullptr, nullptr};  // released on destruction

 private:
  int32_t IndexOf(uiDetailRow* row);
  int32_t LineOf(uiDetailRow* row);
  void Select(int32_t position, int select);
  void Deselect(int32_t position);
  void SetContentHeight(int32_t height);
  void SelectFirstVisible();
  int32_t FirstVisibleRow();
  int32_t FindSelectable(int32_t from, int step, bool wrap);
  void ScrollToShow(uiDetailRow* row);
  void SwapRows(int32_t a, int32_t b);
  void Restack();
  fwRect Visible();
  bool SelectionHidden();
  void EndDrag();
  // Gives the row its rectangle and lays out its parts there, so that hit
  // tests answer before the row is first drawn.
  static void Place(uiDetailRow* row, const fwRect& rect);
  // The view's owner link and row colours for a row it takes.
  void Adopt(uiDetailRow* row);

  fwTypedList<uiDetailRow> m_rows;    // owned
  fwTypedList<uiRowSection> m_lines;  // owned records
  int32_t m_selection = -1;
  int32_t m_previousSelection = -1;
  int32_t m_contentHeight = 0;
  fwRect m_cursor;
  fwRect m_client;
  int32_t m_scrollX = 0;
  int32_t m_targetScrollY = 0;
  uiDetailRow* m_pressedRow = nullptr;
  uiDetailRow* m_dragged = nullptr;
  uiDetailRow* m_dropTarget = nullptr;
  fwPoint m_dragOffset;
  fwPoint m_pointer;
  fwPoint m_dropPosition;
  uint8_t m_dragging = 0;
  uint8_t m_hasDropPosition = 0;
  uint8_t m_dragDown = 0;
};
