// The tile grid (see uiRowListView.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiRowListView.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// A press on a draggable tile becomes a drag once the pointer is this far from the press point on
// either axis: 19 across and 19 down is still a press, 20 across and 0 down is a drag.
constexpr int32_t kDragBox = 20;
constexpr fwResult kConsumed = UI_HANDLED_SUCCESS;
constexpr fwResult kNotHandled = UI_NOT_HANDLED;

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

}  // namespace

uiRowSection::~uiRowSection() { rows.RemoveAll(); }

uiRowListView::uiRowListView() = default;

uiRowListView::~uiRowListView() { uiRowListView::Destroy(); }

// The rows and lines go first, because RemoveAllRows walks the two arrays freed after it. Clearing
// m_hasRows makes later AddRow and SelectRow calls return 0 instead of working on the freed
// storage.
void uiRowListView::Destroy() {
  RemoveAllRows();
  if (m_rows) {
    fw_Free(m_rows);
    m_rows = nullptr;
  }
  if (m_sections) {
    fw_Free(m_sections);
    m_sections = nullptr;
  }
  m_capacity = 0;
  m_sectionCapacity = 0;
  m_hasRows = false;
  uiControl::Destroy();
}

void uiRowListView::RemoveAllRows() {
  // Must come before the deletes: ClearDrag switches off the highlight of the drop target, which
  // is one of the rows deleted below.
  ClearDrag();
  m_pressedRow = nullptr;
  // Lines hold plain pointers to the rows, so they are deleted while the rows still exist. Both
  // arrays keep their capacity for the next fill; the selection, the layout cursor and the total
  // height are left for Reset.
  for (int32_t i = 0; i < m_sectionCount; ++i) delete m_sections[i];
  m_sectionCount = 0;
  for (int32_t i = 0; i < m_count; ++i) delete m_rows[i];
  m_count = 0;
}

// ------------------------------------------------------------ storage

bool uiRowListView::GrowRows() {
  if (m_count < m_capacity) return true;
  // Capacity runs 0, 16, 32, 64 and so on. The old array is given up after the copy, so a failed
  // allocation leaves the rows as they were.
  const int32_t capacity = m_capacity ? m_capacity * 2 : 16;
  auto* grown = static_cast<uiThumbnailRow**>(fw_Alloc(sizeof(uiThumbnailRow*) * size_t(capacity)));
  if (!grown) return false;
  if (m_count) std::memcpy(grown, m_rows, sizeof(uiThumbnailRow*) * size_t(m_count));
  fw_Free(m_rows);
  m_rows = grown;
  m_capacity = capacity;
  return true;
}

bool uiRowListView::GrowSections() {
  if (m_sectionCount < m_sectionCapacity) return true;
  const int32_t capacity = m_sectionCapacity ? m_sectionCapacity * 2 : 16;
  auto* grown = static_cast<uiRowSection**>(fw_Alloc(sizeof(uiRowSection*) * size_t(capacity)));
  if (!grown) return false;
  if (m_sectionCount) std::memcpy(grown, m_sections, sizeof(uiRowSection*) * size_t(m_sectionCount));
  fw_Free(m_sections);
  m_sections = grown;
  m_sectionCapacity = capacity;
  return true;
}

int32_t uiRowListView::IndexOf(const uiThumbnailRow* row) const {
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_rows[i] == row) return i;
  }
  return -1;
}

// ------------------------------------------------------------ adding and resetting

int uiRowListView::AddRow(uiThumbnailRow* row) {
  // Every return of 0 happens before the row is stored, so a refused row still belongs to the
  // caller.
  if (!row || !m_hasRows) return 0;
  if (!GrowRows()) return 0;
  const int32_t n = m_count;
  // With 3 columns, rows 0, 3 and 6 start a line; the others join the line made last.
  const bool newLine = n % m_columns == 0;
  uiRowSection* section = nullptr;
  if (newLine) {
    if (!GrowSections()) return 0;
    section = new uiRowSection();
    if (!section) return 0;
    m_sections[m_sectionCount++] = section;
  } else {
    section = m_sectionCount ? m_sections[m_sectionCount - 1] : nullptr;
  }
  if (!section) return 0;

  fwRect client;
  GetClientRect(&client);
  fwRect cell;
  // The first cell of a line starts at the margin plus the left offset, the next ones a column gap
  // right of the cell before. With margin 1, no offset, cells 100 wide and a gap of 4, the lefts
  // are 1, 105 and 209.
  cell.left = (newLine || n == 0) ? m_margin + m_leftOffset + client.left : m_cursor.right + m_columnGap;
  cell.right = cell.left + row->CellWidth();
  // A new line starts a row gap below the last cell placed, and the other cells of a line take the
  // top of its section. Lines therefore lie in ascending order, which the binary search in
  // FindFirstVisibleRow depends on.
  if (n == 0) cell.top = m_margin + m_topOffset;
  else if (newLine) cell.top = m_cursor.bottom + m_rowGap;
  else cell.top = section->rect.top;
  cell.bottom = cell.top + row->Height();
  m_cursor = cell;

  // The row gets the colours set at this moment. SetColours only stores new values, so it has to
  // be called before the rows are added.
  row->SetGrid(this);
  row->SetSeparatorColour(m_separatorColour);
  row->SetSelectedSeparatorColour(m_selectedSeparatorColour);
  row->SetTextColour(m_textColour);
  row->SetSelectedTextColour(m_selectedTextColour);
  m_rows[m_count++] = row;
  section->rows.AddTail(row);
  row->SetRect(cell);

  if (newLine) {
    // The line takes its height from its first row, and painting and the search for visible lines
    // use this rectangle instead of the single cells. The content grows once per line: two lines
    // of height 90 with a row gap of 10 make a total of 200.
    section->rect = fwRect(m_margin + m_leftOffset + client.left, cell.top, client.right - m_margin, cell.bottom);
    m_totalHeight += m_rowGap + row->Height();
    int32_t width = 0, height = 0;
    GetContentSize(&width, &height);
    if (height != m_totalHeight) SetContentSize(width, m_totalHeight);
  }
  Redraw();
  return 1;
}

void uiRowListView::Reset() {
  // Deleting the rows also forgets the pressed row, so the ScrollTo below cannot reach a deleted
  // one through m_pressedRow.
  RemoveAllRows();
  m_current = -1;
  m_previous = -1;
  m_totalHeight = 0;
  m_cursor = fwRect();
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  if (sy != 0 && m_native) ScrollTo(sx, 0);
  Redraw();
}

fwResult uiRowListView::SetRect(const fwRect* rect, int repaint) { return uiControl::SetRect(rect, repaint); }

fwResult uiRowListView::ScrollTo(int32_t x, int32_t y) {
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  // Only a real change of position cancels the press; scrolling to the current position keeps it.
  // With m_pressedRow null, OnPointerUp ends early and reports no tap.
  if ((sx != x || sy != y) && m_pressedRow) {
    m_pressedRow->ClearPressed();
    m_pressedRow = nullptr;
  }
  return uiControl::ScrollTo(x, y);
}

void uiRowListView::ScrollToY(int32_t y) {
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  ScrollTo(sx, y);
}

void uiRowListView::ScrollBy(int32_t dy) {
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  ScrollTo(sx, sy + dy);
}

// Rows keep their rectangles in content coordinates, so the view is moved to them and not the
// other way round: a client area of 320 by 480 scrolled down by 200 gives top 200 and bottom 680.
fwRect uiRowListView::VisibleRect() {
  fwRect client;
  GetClientRect(&client);
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  return fwRect(sx, sy, client.right + sx, client.bottom + sy);
}

// ------------------------------------------------------------ selection

bool uiRowListView::IsUsable(int32_t index) const {
  // RowAt answers null for -1 and for an index past the end, so callers may pass an index they
  // have not checked.
  uiThumbnailRow* row = RowAt(index);
  return row && row->IsSelectable();
}

int uiRowListView::SelectRow(int32_t index) {
  if (!m_hasRows) return 0;
  // An unusable index leaves the selection alone, yet the call still returns 1. The old row is
  // looked up before m_current changes, and it is not deselected when it is the row being selected
  // again.
  if (IsUsable(index)) {
    uiThumbnailRow* old = RowAt(m_current);
    m_rows[index]->SetSelected(1);
    m_previous = m_current;
    m_current = index;
    if (old && old != m_rows[index]) old->SetSelected(0);
  }
  Redraw();
  return 1;
}

// The wrapped pass covers the whole grid from the end, so it can come back to `index` itself when
// no other row is usable. An index of -1, meaning no selection, goes straight to the wrapped pass.
int32_t uiRowListView::FindPrevRow(int32_t index) {
  for (int32_t i = index - 1; i >= 0; --i)
    if (IsUsable(i)) return i;
  if (m_navigationStyle & UIRL_WRAP) {
    for (int32_t i = m_count - 1; i >= 0; --i)
      if (IsUsable(i)) return i;
  }
  return -1;
}

int32_t uiRowListView::FindNextRow(int32_t index) {
  for (int32_t i = index + 1; i < m_count; ++i)
    if (IsUsable(i)) return i;
  if (m_navigationStyle & UIRL_WRAP) {
    for (int32_t i = 0; i < m_count; ++i)
      if (IsUsable(i)) return i;
  }
  return -1;
}

// Starts one line up in the same column and then goes back cell by cell: from row 7 with 3 columns
// it tries 4, 3, 2 and so on. A wrap goes to the last usable row of the grid, whatever its column.
int32_t uiRowListView::FindRowAbove(int32_t index) {
  for (int32_t i = index - m_columns; i >= 0; --i)
    if (IsUsable(i)) return i;
  if (m_navigationStyle & UIRL_WRAP) {
    for (int32_t i = m_count - 1; i >= 0; --i)
      if (IsUsable(i)) return i;
  }
  return -1;
}

// The mirror of FindRowAbove: from row 4 of 9 with 3 columns it tries 7, then 8. A wrap goes to
// the first usable row, not to the top of the same column.
int32_t uiRowListView::FindRowBelow(int32_t index) {
  for (int32_t i = index + m_columns; i < m_count; ++i)
    if (IsUsable(i)) return i;
  if (m_navigationStyle & UIRL_WRAP) {
    for (int32_t i = 0; i < m_count; ++i)
      if (IsUsable(i)) return i;
  }
  return -1;
}

// Answers the index of the first row in the topmost visible line, usable or not, or -1 for an
// empty grid. It is a binary search over the line rectangles.
int32_t uiRowListView::FindFirstVisibleRow() {
  if (m_sectionCount == 0) return -1;
  int32_t sx = 0, y = 0;
  GetScrollPosition(&sx, &y);
  if (m_sectionCount < 2 || y < m_sections[1]->rect.top) return 0;
  int32_t low = 0, high = m_sectionCount - 1;
  while (low <= high) {
    const int32_t mid = low + (high - low) / 2;
    const fwRect& r = m_sections[mid]->rect;
    // The row gap is added so that a position between two lines matches the lower one. With lines
    // at 1-91, 101-191 and 201-291, a gap of 10 and y = 195, the third line matches, as 201 <=
    // 205; with 3 columns that gives row 6.
    if (r.top <= y + m_rowGap && y < r.bottom) return mid * m_columns;
    if (y < r.top) high = mid - 1;
    else low = mid + 1;
  }
  // In a gap between two lines: the line below it.
  const int32_t line = low < m_sectionCount ? low : m_sectionCount - 1;
  return line * m_columns;
}

int uiRowListView::SelectUp() {
  if (m_count < 1) return 0;
  // A lone row has nowhere to go, but the key still counts as used, so OnChar reports it as
  // consumed.
  if (m_count == 1) return 1;
  return SelectBackTo(FindRowAbove(m_current), 0);
}

// Up and left: a target at or above the view's top is brought below the
// top margin and the row gap, or its bottom above `bottomMargin` from the
// view's bottom.
int uiRowListView::SelectBackTo(int32_t target, int32_t bottomMargin) {
  if (target == -1) return 0;
  const fwRect visible = VisibleRect();
  const fwRect& r = m_rows[target]->Rect();
  const int32_t visibleBottom = visible.bottom - bottomMargin;
  // For a target top of 101, a margin of 1 and a row gap of 10 the view moves to 90, and never
  // above 0. The other branch matters after a wrap, when the target is at the end of the grid,
  // below the view.
  if (r.top <= visible.top) {
    const int32_t y = r.top - m_margin - m_rowGap;
    ScrollToY(y > 0 ? y : 0);
  } else if (r.bottom > visibleBottom) {
    ScrollBy(r.bottom - visibleBottom);
  }
  SelectRow(target);
  return 1;
}

// Down and right: the target's bottom is brought above the bottom margin,
// or its top below the view's top.
int uiRowListView::SelectForwardTo(int32_t target) {
  if (target == -1) return 0;
  const fwRect visible = VisibleRect();
  const fwRect& r = m_rows[target]->Rect();
  const int32_t visibleBottom = visible.bottom - m_margin;
  // With a view bottom of 480, a margin of 1 and a target bottom of 500 the view moves down by 21.
  // The second case matters after a wrap back to the first rows, which lie above the view.
  if (r.bottom > visibleBottom) ScrollBy(r.bottom - visibleBottom);
  else if (visible.top > r.top) ScrollToY(r.top - m_margin);
  SelectRow(target);
  return 1;
}

int uiRowListView::SelectDown() {
  if (m_count < 1) return 0;
  if (m_count == 1) return 1;
  return SelectForwardTo(FindRowBelow(m_current));
}

int uiRowListView::SelectLeft() {
  if (m_count < 1) return 0;
  if (m_count == 1) return 1;
  return SelectBackTo(FindPrevRow(m_current), m_margin);
}

int uiRowListView::SelectRight() {
  if (m_count < 1) return 0;
  if (m_count == 1) return 1;
  return SelectForwardTo(FindNextRow(m_current));
}

// No selection counts as hidden, so the first key after a reset picks a visible row instead of
// moving. A row that shows even in part is not hidden; one that only touches the edge of the view
// is.
bool uiRowListView::IsCurrentRowHidden() {
  uiThumbnailRow* row = RowAt(m_current);
  if (!row) return true;
  const fwRect visible = VisibleRect();
  const fwRect& r = row->Rect();
  return r.bottom <= visible.top || r.top >= visible.bottom;
}

void uiRowListView::SelectVisibleRow() {
  m_focus = 1;
  const int32_t first = FindFirstVisibleRow();
  uiThumbnailRow* row = RowAt(first);
  if (!row) return;
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  int32_t target = first;
  // A first line cut by the top of the view is passed over for the line below: with a line at
  // 101-191 and the view at 150, the target is one line further. If there is no such row, the
  // selection stays as it is.
  if (row->Rect().top < sy && row->Rect().bottom > sy) {
    target = first + m_columns;
    if (!RowAt(target)) return;
  }
  if (IsUsable(target)) {
    SelectRow(target);
    return;
  }
  const int32_t next = FindNextRow(target);
  if (next != -1) SelectRow(next);
}

// This only brings the selection back into view; moving it is left to OnChar.
fwResult uiRowListView::OnKeyDown(uint32_t) {
  if (IsCurrentRowHidden()) {
    SelectVisibleRow();
    return kConsumed;
  }
  return kNotHandled;
}

fwResult uiRowListView::OnChar(uint32_t key) {
  if (IsCurrentRowHidden()) {
    SelectVisibleRow();
    return kConsumed;
  }
  int moved = 0;
  if (key == KC_UP || key == UIRL_KEY_UP_ALT) moved = SelectUp();
  else if (key == KC_DOWN || key == UIRL_KEY_DOWN_ALT) moved = SelectDown();
  else if (key == KC_LEFT) moved = SelectLeft();
  else if (key == KC_RIGHT) moved = SelectRight();
  // A move that finds no row, for instance at the edge without UIRL_WRAP, is reported as not
  // handled.
  return moved ? kConsumed : kNotHandled;
}

// ------------------------------------------------------------ painting

fwResult uiRowListView::OnPaint(const fwRect* update) {
  uiWindow::OnPaint(update);
  uiPainter painter(this);
  painter.SetAlignment(m_textHorizontal, m_textVertical);
  ICanvas* canvas = painter.Canvas();
  const fwRect visible = VisibleRect();
  // The clip is given in content coordinates, as are the row rectangles drawn under it.
  if (canvas) canvas->SetClipRect(&visible);
  m_paintRect = visible;
  m_paintFirst = m_paintLast = -1;
  const int32_t first = FindFirstVisibleRow();
  if (first != -1) {
    int32_t last = m_sectionCount - 1;
    // The search starts at the line of the first visible row and stops at the first line that
    // reaches the bottom of the view. If none does, the last line of the grid stands.
    for (int32_t s = first / m_columns; s < m_sectionCount; ++s) {
      if (m_sections[s]->rect.bottom >= visible.bottom) {
        last = s;
        break;
      }
    }
    if (m_navigationStyle & UIRL_FRAME) painter.DrawRect(&visible, m_frameColour, uint16_t(m_margin));
    int32_t lastRow = (last + 1) * m_columns;
    if (lastRow > m_count - 1) lastRow = m_count - 1;
    DrawRows(&painter, first, lastRow);
    // Drawn after the rows so that the dragged tile lies on top. Subtracting the grab point keeps
    // the tile under the pointer: gripped at (15, 10) and held at (200, 300), it is drawn at (185,
    // 290).
    if (m_dragRow && m_dragging) {
      const fwRect& r = m_dragRow->Rect();
      const int32_t left = m_dragPoint.x - m_grab.x;
      const int32_t top = m_dragPoint.y - m_grab.y;
      const fwRect image(left, top, left + r.Width(), top + r.Height());
      AutoScrollDrag(image.left, image.top, image.right, image.bottom);
      m_dragRow->DrawDragImage(&painter, image.left, image.top, image.right, image.bottom);
    }
  }
  if (canvas) {
    canvas->ResetClipRect();
    canvas->Present();
  }
  return UI_HANDLED;
}

void uiRowListView::DrawRows(uiPainter* painter, int32_t first, int32_t last) {
  if (first < 0) return;
  // Both ends are inclusive. OnPaint has set them to -1 before, which is what remains after
  // painting an empty grid.
  m_paintFirst = first;
  m_paintLast = last;
  for (int32_t i = first; i <= last && i < m_count; ++i) {
    const fwRect& r = m_rows[i]->Rect();
    m_rows[i]->Draw(painter, r.left, r.top, r.right, r.bottom, 0);
  }
}

// ------------------------------------------------------------ pointer and drag

int32_t uiRowListView::RowIndexAt(int32_t x, int32_t y) const {
  // The point is compared directly with the row rectangles, so it has to be in content
  // coordinates. A point in a gap or margin gives -1.
  const fwPoint point(x, y);
  for (int32_t i = 0; i < m_count; ++i) {
    if (m_rows[i]->Rect().PtInRect(point)) return i;
  }
  return -1;
}

void uiRowListView::Dispatch(uint32_t id, uintptr_t param1, uintptr_t param2) {
  fwEvent event = {id, 0, param1, param2};
  uiWindow::DispatchEvent(this, &event);
}

void uiRowListView::ClearDrag() {
  // The highlight goes off while the target is still known; afterwards nothing would lead back to
  // that row.
  if (m_dropTarget) m_dropTarget->SetDropHighlight(0);
  m_dragRow = nullptr;
  m_dropTarget = nullptr;
  m_dragging = 0;
  m_grab = fwPoint();
  m_dragPoint = fwPoint();
}

fwResult uiRowListView::OnPointerDown(int32_t x, int32_t y) {
  m_pressPoint = fwPoint(x, y);
  const int32_t index = RowIndexAt(x, y);
  uiThumbnailRow* row = RowAt(index);
  // Only a selectable row that is not dimmed can be pressed. Elsewhere the press just takes the
  // focus and goes on to uiWindow.
  if (row && row->IsSelectable() && !row->IsDimmed()) {
    m_pressedRow = row;
    const int32_t part = row->HitTest(x, y);
    if (part == UIROW_PART_BUTTON2 || part == UIROW_PART_CORNER || part == UIROW_PART_TITLE ||
        part == UIROW_PART_CHECK) {
      row->SetPartPressed(part);
    } else if (part == UIROW_PART_BODY && row->IsDraggable()) {
      // A press on a draggable body may become a tap or a drag, so the part is not marked as
      // pressed here; OnPointerUp decides by m_dragging. The early return also skips the base
      // class handling.
      if (m_native) m_native->SetCapture();
      SetFocus(1, 0);
      SelectRow(index);
      m_dragRow = row;
      m_grab = fwPoint(x - row->Rect().left, y - row->Rect().top);
      m_dragPoint = fwPoint(x, y);
      if (m_dropTarget) m_dropTarget->SetDropHighlight(0);
      m_dropTarget = nullptr;
      m_dragging = 0;
      return kConsumed;
    } else if (part == UIROW_PART_BODY) {
      SelectRow(index);
      row->SetPartPressed(UIROW_PART_BODY);
    }
  }
  SetFocus(1, 0);
  uiWindow::OnPointerDown(x, y);
  return UI_HANDLED;
}

fwResult uiRowListView::OnPointerMove(int32_t x, int32_t y) {
  if (m_dragRow) {
    // Inside the box the original press is replayed, which selects the tile again and drops the
    // target. Moving back near the press point thus turns a drag into a press again.
    if (Abs(x - m_pressPoint.x) < kDragBox && Abs(y - m_pressPoint.y) < kDragBox) {
      m_dragging = 0;
      return OnPointerDown(m_pressPoint.x, m_pressPoint.y);
    }
    m_dragging = 1;
    m_dragPoint = fwPoint(x, y);
    uiThumbnailRow* target = nullptr;
    // The pointer decides the target, not the outline of the dragged tile. The first row that
    // accepts drops and contains the point wins, and the dragged row cannot be its own target.
    for (int32_t i = 0; i < m_count; ++i) {
      uiThumbnailRow* row = m_rows[i];
      if (row != m_dragRow && row->IsSelectable() && row->AcceptsDrop() && row->Rect().PtInRect(m_dragPoint)) {
        target = row;
        break;
      }
    }
    if (target != m_dropTarget) {
      if (m_dropTarget) m_dropTarget->SetDropHighlight(0);
      if (target) target->SetDropHighlight(1);
      m_dropTarget = target;
    }
    Redraw();
  }
  uiWindow::OnPointerMove(x, y);
  return UI_HANDLED;
}

fwResult uiRowListView::OnPointerUp(int32_t x, int32_t y) {
  SetFocus(0, 1);
  uiWindow::OnPointerUp(x, y);
  // A scroll has cancelled the press, or none landed on a usable row, so nothing is reported.
  if (!m_pressedRow) {
    ClearDrag();
    return kConsumed;
  }
  uiThumbnailRow* pressed = m_pressedRow;
  const int32_t index = RowIndexAt(x, y);
  // A tap counts only when it ends on the row where it began and on a part still marked as
  // pressed.
  if (RowAt(index) == pressed) {
    SelectRow(index);
    const int32_t part = pressed->HitTest(x, y);
    if (pressed->IsPartPressed(part)) {
      const auto self = reinterpret_cast<uintptr_t>(this);
      const auto at = uintptr_t(intptr_t(index));
      switch (part) {
        case UIROW_PART_BODY: Dispatch(UIEV_CLICKED, self, at); break;
        case UIROW_PART_TITLE: Dispatch(EV_ROW_EVENT_32, self, at); break;
        case UIROW_PART_BUTTON2:
          // The pressed state is cleared before the event, while the row is certain to exist.
          pressed->ClearPressed();
          Dispatch(EV_ROW_EVENT_30, self, at);
          break;
        case UIROW_PART_CHECK:
          Dispatch(EV_ROW_EVENT_34, self, at);
          // IndexOf compares pointers without reading the row, so it can be asked about a row the
          // listener had deleted. The check mark changes after the event, so listeners run while
          // the row has its old state.
          if (IndexOf(pressed) == index) pressed->ToggleChecked();
          break;
        case UIROW_PART_CORNER: Dispatch(EV_ROW_EVENT_37, self, at); break;
        default: break;
      }
    }
  }
  // A listener may have reset the grid: only a row still held is touched.
  if (IndexOf(pressed) != -1) pressed->ClearPressed();
  m_pressedRow = nullptr;
  Redraw();
  if (m_dragRow && IndexOf(m_dragRow) != -1) {
    uiThumbnailRow* dragged = m_dragRow;
    uiThumbnailRow* target = m_dropTarget;
    // Local copies are needed because ClearDrag empties both members before the event goes out. A
    // draggable tile that never left the box is reported as a click here.
    if (!m_dragging) {
      ClearDrag();
      Dispatch(UIEV_CLICKED, reinterpret_cast<uintptr_t>(this), uintptr_t(intptr_t(IndexOf(dragged))));
    } else if (target) {
      ClearDrag();
      // Unlike the tap events, which carry the grid and a row index, this one carries the dragged
      // row and the row it was dropped on.
      Dispatch(EV_ROW_EVENT_33, reinterpret_cast<uintptr_t>(dragged), reinterpret_cast<uintptr_t>(target));
    }
  }
  ClearDrag();
  Redraw();
  return kConsumed;
}

void uiRowListView::AutoScrollDrag(int32_t, int32_t top, int32_t, int32_t bottom) {
  int32_t threshold = 0;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    layout->GetMetric(38, &threshold);
    // The threshold follows the vertical scale: a metric of 40 at scale 1.5 gives 60. Without a
    // layout manager it stays 0.
    if (layout->scaleY() != 1.0f) threshold = int32_t(float(threshold) * layout->scaleY());
  }
  const fwRect visible = VisibleRect();
  const int32_t visibleBottom = visible.bottom;
  if (top > 0 && top <= visible.top) {
    // Each call moves up by the margin plus the row gap and jumps to the top once the result is
    // within the threshold. With margin 1, gap 10 and threshold 40, a view top of 200 goes to 189,
    // and one of 50 goes to 0, since 39 <= 40.
    const int32_t y = visible.top - m_margin - m_rowGap;
    ScrollToY(y <= threshold ? 0 : y);
  } else if (bottom > visibleBottom && bottom < m_totalHeight + m_rowGap) {
    ScrollBy(bottom - visibleBottom);
  }
  // ScrollTo forgets the pressed row when the position changes. Setting it again keeps the drag
  // alive, as OnPointerUp would otherwise return early and never report the drop.
  m_pressedRow = m_dragRow;
}

fwResult uiRowListView::OnDoubleTap(int32_t, int32_t) { return MW_OK; }
