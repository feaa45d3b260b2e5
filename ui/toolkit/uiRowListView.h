// The tile grid of the favorites screens (and the other screens that show
// pages as tiles): uiRowListView lays its rows (uiThumbnailRow and
// uiBookmarkRow) out in lines of a fixed number of columns, one
// uiRowSection per line, draws only the lines that are visible, moves the
// selection with the arrow keys (wrapping when asked), tells its listeners
// which part of a tile was tapped, and lets a draggable tile be dropped on a
// tile that accepts drops, scrolling by itself while the dragged tile is held
// at an edge. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "ui/toolkit/uiControl.h"

class uiListItem;
class uiPainter;
class uiThumbnailRow;

// Navigation style bits.
constexpr uint32_t UIRL_FRAME = 0x1;
constexpr uint32_t UIRL_WRAP = 0x2;

// Key codes that move the selection up and down like the arrow keys.
constexpr uint32_t UIRL_KEY_UP_ALT = 2064;
constexpr uint32_t UIRL_KEY_DOWN_ALT = 2065;

// One line of a grid (or of a feed list): the rows it holds, not owned, and
// the line's rectangle.
class uiRowSection {
 public:
  uiRowSection() = default;
  virtual ~uiRowSection();  // empties the row list; the rows stay
  uiRowSection(const uiRowSection&) = delete;
  uiRowSection& operator=(const uiRowSection&) = delete;

  fwTypedList<uiListItem> rows;
  fwRect rect;
};

class uiRowListView : public uiControl {
 public:
  uiRowListView();
  ~uiRowListView() override;                                               // 0
  void Destroy() override;                                                 // 1
  fwResult SetRect(const fwRect* rect, int repaint) override;              // 6
  // A scroll forgets the pressed row.
  fwResult ScrollTo(int32_t x, int32_t y) override;                        // 7
  fwResult OnPaint(const fwRect* update) override;                          // 13
  fwResult OnKeyDown(uint32_t key) override;                              // 17
  fwResult OnChar(uint32_t key) override;                                 // 18
  fwResult OnPointerDown(int32_t x, int32_t y) override;                   // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                   // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                     // 22
  fwResult OnDoubleTap(int32_t x, int32_t y) override;                     // 26

  // Places the row in the next cell (the grid takes it); 0 for a null row.
  virtual int AddRow(uiThumbnailRow* row);                                 // 40
  virtual int SelectUp();                                                  // 41
  virtual int SelectDown();                                                // 42
  virtual int SelectLeft();                                                // 43
  virtual int SelectRight();                                               // 44
  virtual void DrawRows(uiPainter* painter, int32_t first, int32_t last);  // 45

  // Deletes every row and line; the view goes back to the top.
  void Reset();
  void RemoveAllRows();
  // 1, or 0 when the grid has no row list any more.
  int SelectRow(int32_t index);
  int32_t FindFirstVisibleRow();
  int32_t FindPrevRow(int32_t index);
  int32_t FindNextRow(int32_t index);
  int32_t FindRowAbove(int32_t index);
  int32_t FindRowBelow(int32_t index);
  int SelectForwardTo(int32_t target);
  int SelectBackTo(int32_t target, int32_t bottomMargin);
  bool IsCurrentRowHidden();
  void SelectVisibleRow();
  void AutoScrollDrag(int32_t left, int32_t top, int32_t right, int32_t bottom);

  int32_t RowCount() const { return m_count; }
  uiThumbnailRow* RowAt(int32_t index) const { return index >= 0 && index < m_count ? m_rows[index] : nullptr; }
  int32_t IndexOf(const uiThumbnailRow* row) const;
  int32_t SectionCount() const { return m_sectionCount; }
  uiRowSection* SectionAt(int32_t index) const {
    return index >= 0 && index < m_sectionCount ? m_sections[index] : nullptr;
  }

  void SetColours(uint32_t separator, uint32_t selectedSeparator, uint32_t text, uint32_t selectedText) {
    m_separatorColour = separator;
    m_selectedSeparatorColour = selectedSeparator;
    m_textColour = text;
    m_selectedTextColour = selectedText;
  }
  void SetFrameColour(uint32_t colour) { m_frameColour = colour; }
  void SetGaps(int32_t rowGap, int32_t columnGap) {
    m_rowGap = rowGap;
    m_columnGap = columnGap;
  }
  void SetOffsets(int32_t left, int32_t top) {
    m_leftOffset = left;
    m_topOffset = top;
  }
  void SetMargin(int32_t margin) { m_margin = margin; }
  void SetNavigationStyle(uint32_t style) { m_navigationStyle = style; }
  // At least 1.
  void SetColumns(int32_t columns) { m_columns = columns < 1 ? 1 : columns; }

  int32_t Columns() const { return m_columns; }
  int32_t Margin() const { return m_margin; }
  int32_t RowGap() const { return m_rowGap; }
  int32_t ColumnGap() const { return m_columnGap; }
  uint32_t NavigationStyle() const { return m_navigationStyle; }
  int32_t TotalHeight() const { return m_totalHeight; }
  int32_t CurrentIndex() const { return m_current; }
  int32_t PreviousIndex() const { return m_previous; }
  uiThumbnailRow* PressedRow() const { return m_pressedRow; }
  uiThumbnailRow* DraggedRow() const { return m_dragRow; }
  uiThumbnailRow* DropTarget() const { return m_dropTarget; }
  bool IsDragging() const { return m_dragging != 0; }
  const fwRect& LayoutCursor() const { return m_cursor; }
  const fwRect& PaintRect() const { return m_paintRect; }
  // The rows handed to DrawRows by the last paint (-1 when none).
  int32_t LastPaintFirst() const { return m_paintFirst; }
  int32_t LastPaintLast() const { return m_paintLast; }

 private:
  bool GrowRows();
  bool GrowSections();
  int32_t RowIndexAt(int32_t x, int32_t y) const;
  bool IsUsable(int32_t index) const;
  void ScrollBy(int32_t dy);
  // The client area in content coordinates (moved by the scroll position).
  fwRect VisibleRect();
  void ScrollToY(int32_t y);
  void Dispatch(uint32_t id, uintptr_t param1, uintptr_t param2);
  void ClearDrag();

  fwRect m_cursor;
  uint32_t m_separatorColour = 0;
  uint32_t m_selectedSeparatorColour = 0;
  uint32_t m_textColour = 0;
  uint32_t m_selectedTextColour = 0;
  uint32_t m_frameColour = 0;
  fwRect m_paintRect;
  int32_t m_rowGap = 0;
  int32_t m_columnGap = 0;
  uiThumbnailRow* m_pressedRow = nullptr;  // not owned
  int32_t m_previous = -1;
  int32_t m_current = -1;
  int32_t m_leftOffset = 0;
  int32_t m_topOffset = 0;
  int32_t m_margin = 1;
  uint32_t m_navigationStyle = UIRL_FRAME | UIRL_WRAP;
  int32_t m_totalHeight = 0;
  uiThumbnailRow** m_rows = nullptr;  // owned rows, engine heap array
  int32_t m_count = 0;
  int32_t m_capacity = 0;
  bool m_hasRows = true;
  int32_t m_columns = 1;
  uiRowSection** m_sections = nullptr;  // owned
  int32_t m_sectionCount = 0;
  int32_t m_sectionCapacity = 0;
  // Drag state.
  uiThumbnailRow* m_dragRow = nullptr;
  uiThumbnailRow* m_dropTarget = nullptr;
  fwPoint m_grab;
  fwPoint m_dragPoint;
  uint8_t m_dragging = 0;
  fwPoint m_pressPoint;
  int32_t m_paintFirst = -1;
  int32_t m_paintLast = -1;
};
