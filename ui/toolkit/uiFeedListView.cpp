// The feed list view (see uiFeedListView.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiFeedListView.h"

#include <new>

#include "framework/fwObject.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

// Shows a scrolling list of rows, lets keys and the pointer select, press, drag and reorder them,
// and reports presses, clicks and drops as events. m_rows holds the rows in order and owns them,
// while m_lines groups the same rows into lines for stacking and for finding the first row to
// paint. Row and line rectangles are in content coordinates, so they are compared with the scroll
// position. Adding or removing a row has to change both lists, the rectangles, the content height
// and the selection together. A press starts in OnPointerDown, may become a drag in OnPointerMove
// and is settled in OnPointerUp.
constexpr uintptr_t kKeyUpAlt = 2064;
constexpr uintptr_t kKeyDownAlt = 2065;

// Expanded entries are never selected by the pointer.
bool NeverPicked(const uiDetailRow* row) {
  return row->Kind() == UIFEED_EXPANDED || row->Kind() == UIFEED_EXPANDED_GREY;
}

}  // namespace

// ------------------------------------------------------------ life

uiFeedListView::uiFeedListView() = default;

uiFeedListView::~uiFeedListView() {
  ClearRows();
  for (IBase*& object : auxiliary) {
    if (object) object->Release();
    object = nullptr;
  }
}

void uiFeedListView::Destroy() {
  ClearRows();
  uiControl::Destroy();
}

int uiFeedListView::Create(uiWindow* parent, const fwRect* rect, int offscreen) {
  if (m_native) return 0;
  uint32_t style = UIWS_SCROLLBAR_AUTOHIDE;
  if (offscreen) {
    bool buffered = false;
    // The whole parent chain is checked, since one ancestor with its own buffer is enough to leave
    // out UIWS_OFFSCREEN.
    for (uiWindow* w = parent; w; w = w->Parent()) buffered = buffered || w->HasOwnBuffer();
    if (!buffered) style |= UIWS_OFFSCREEN;
  }
  const fwRect none;
  if (!uiWindow::Create(parent, rect ? rect : &none, style)) return 0;
  GetClientRect(&m_client);
  m_scrollX = m_client.left;
  int32_t height = kFontHeight;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    if (layout->scaleY() != 1.0f) height = int32_t(float(height) * layout->scaleY());
  }
  SetFont(height, 0);
  return 1;
}

// Null for a position outside the list, so callers can pass -1 or one past the end without a test
// of their own.
uiDetailRow* uiFeedListView::Row(int32_t position) {
  return position < 0 || position >= RowCount() ? nullptr : m_rows.GetAt(position);
}

uiRowSection* uiFeedListView::Line(int32_t index) {
  return index < 0 || index >= LineCount() ? nullptr : m_lines.GetAt(index);
}

void uiFeedListView::Place(uiDetailRow* row, const fwRect& rect) { row->SetRowRect(rect); }

void uiFeedListView::Adopt(uiDetailRow* row) {
  row->SetView(this);
  row->SetBackgroundColour(rowBackground);
  row->SetSelectionColour(rowSelectedBackground);
  row->SetTextColour(rowText);
  row->SetSelectedTextColour(rowSelectedText);
}

int32_t uiFeedListView::IndexOf(uiDetailRow* row) { return row ? m_rows.IndexOf(row) : -1; }

int32_t uiFeedListView::LineOf(uiDetailRow* row) {
  int32_t i = 0;
  for (uiRowSection* line : m_lines) {
    if (line->rows.Contains(row)) return i;
    ++i;
  }
  return -1;
}

// The press and drag pointers are dropped first, since they point at rows deleted below. Rows are
// deleted through m_rows alone, as the lines refer to the same objects. The selection indexes
// stay; Reset sets them to -1.
void uiFeedListView::ClearRows() {
  m_pressedRow = m_dragged = m_dropTarget = nullptr;
  m_dragging = 0;
  for (uiDetailRow* row : m_rows) delete row;
  m_rows.RemoveAll();
  for (uiRowSection* line : m_lines) delete line;
  m_lines.RemoveAll();
}

void uiFeedListView::Reset() {
  ClearRows();
  m_selection = m_previousSelection = -1;
  m_contentHeight = 0;
  m_cursor = fwRect();
  SetContentHeight(0);
  InvalidateRect(nullptr);
  Redraw();
}

void uiFeedListView::SetContentHeight(int32_t height) {
  m_contentHeight = height;
  int32_t width = 0, old = 0;
  GetContentSize(&width, &old);
  SetContentSize(width, height);
}

// ------------------------------------------------------------ placing

int uiFeedListView::AddRow(uiDetailRow* row) {
  // On success the list owns the row; on 0 it stays the caller's.
  if (!row) return 0;
  GetClientRect(&m_client);
  const int32_t count = RowCount();
  const int32_t perLine = columns > 0 ? columns : 1;
  // A line is full after `columns` rows: with 2 columns, counts 0, 2 and 4 open a line, while 1
  // and 3 continue one.
  const bool newLine = count % perLine == 0;
  uiDetailRow* previous = Row(count - 1);
  int32_t x = m_client.left + margin + leftInset;
  if (!newLine && previous) x = previous->Rect().right + horizontalGap;
  int32_t width = row->RowWidth();
  if (width <= 0) width = m_client.right - margin - x;
  int32_t y = margin + topInset;
  uiRowSection* line = m_lines.PeekLast();
  // With margin 4, no top inset, gap 2 and rows 50 high, the first line spans 4 to 54 and the
  // second starts at 56.
  if (newLine && line) y = line->rect.bottom + verticalGap;
  else if (!newLine && line) y = line->rect.top;
  if (newLine) {
    line = new (std::nothrow) uiRowSection();
    if (!line) return 0;
    if (!m_lines.AddTail(line)) {
      delete line;
      return 0;
    }
    line->rect = fwRect(m_client.left + margin + leftInset, y, m_client.right - margin, y + row->Height());
  }
  if (!m_rows.AddTail(row)) {
    // Takes back the line added above, so that a refused row leaves no empty line behind.
    if (newLine) delete m_lines.RemoveAt(LineCount() - 1);
    return 0;
  }
  line->rows.AddTail(row);
  Adopt(row);
  row->SetRowWidth(width);
  const fwRect r(x, y, x + width, y + row->Height());
  Place(row, r);
  m_cursor = r;
  if (r.bottom > line->rect.bottom) line->rect.bottom = r.bottom;
  if (newLine) SetContentHeight(m_contentHeight + verticalGap + row->Height());
  InvalidateRect(&r);
  Redraw();
  return 1;
}

// Inserts the row, on a line of its own, after the row that `reference` names by position or by
// UserWord, where the first match counts. Answers 0 without a match or when a list cannot grow,
// and the caller then still owns the row.
int uiFeedListView::SetRows(uiDetailRow* row, uintptr_t reference, int byPosition) {
  if (!row) return 0;
  int32_t index = -1;
  if (byPosition) {
    index = Row(int32_t(intptr_t(reference))) ? int32_t(intptr_t(reference)) : -1;
  } else {
    int32_t i = 0;
    for (uiDetailRow* r : m_rows) {
      if (r->UserWord() == reference) {
        index = i;
        break;
      }
      ++i;
    }
  }
  if (index < 0) return 0;
  uiDetailRow* ref = Row(index);
  const int32_t refLine = LineOf(ref);
  auto* line = new (std::nothrow) uiRowSection();
  if (!line) return 0;
  // The list's InsertAt puts a position at or past the end before the head:
  // the end is an append.
  const bool rowAdded = index + 1 >= RowCount() ? m_rows.AddTail(row) : (m_rows.InsertAt(row, index + 1), true);
  if (!rowAdded || IndexOf(row) < 0) {
    delete line;
    return 0;
  }
  if (refLine + 1 >= LineCount()) m_lines.AddTail(line);
  else m_lines.InsertAt(line, refLine + 1);
  // Undoes the insertion into m_rows, so that the two lists agree when the line could not be
  // added.
  if (m_lines.IndexOf(line) < 0) {
    m_rows.Remove(row);
    delete line;
    return 0;
  }
  line->rows.AddTail(row);
  GetClientRect(&m_client);
  const int32_t shift = verticalGap + row->Height();
  const int32_t x = margin + leftInset + m_client.left;
  const int32_t width = row->RowWidth() > 0 ? row->RowWidth() : ref->Rect().right - x;
  const int32_t y = ref->Rect().bottom + verticalGap;
  const fwRect r(x, y, x + width, y + row->Height());
  Adopt(row);
  row->SetRowWidth(width);
  Place(row, r);
  line->rect = fwRect(x, r.top, m_client.right - margin, r.bottom);
  // Everything below moves down by the new row and its gap.
  for (int32_t i = index + 2; i < RowCount(); ++i) {
    uiDetailRow* below = Row(i);
    fwRect moved = below->Rect();
    moved.OffsetRect(0, shift);
    Place(below, moved);
  }
  for (int32_t i = m_lines.IndexOf(line) + 1; i < LineCount(); ++i) Line(i)->rect.OffsetRect(0, shift);
  // Indexes past the reference move by one: with the new row after index 2, a selection of 3
  // becomes 4 and a selection of 2 stays.
  if (m_selection > index) ++m_selection;
  SetContentHeight(m_contentHeight + shift);
  m_cursor = r;
  InvalidateRect(nullptr);
  Redraw();
  return 1;
}

// Removes and deletes the row at `position`. After a selectable row goes, the next selectable row
// is selected, else the one before it, else none. Removing a row that cannot be selected leaves
// the selection on its row.
void uiFeedListView::SelectRow(int32_t position) {
  m_hasFocus = 1;
  uiDetailRow* row = Row(position);
  if (position < 0 || !row) return;
  // Both neighbours are found while the row is still counted, so `next` is lowered by one when it
  // is used: removing row 3 with row 4 next selects index 3.
  const int32_t next = FindSelectable(position + 1, 1, false);
  const int32_t prev = next < 0 ? FindSelectable(position - 1, -1, false) : -1;
  const bool selectable = row->IsSelectable();
  const int32_t shift = verticalGap + row->Height();
  const int32_t lineIndex = LineOf(row);
  m_rows.Remove(row);
  if (uiRowSection* line = Line(lineIndex)) line->rows.Remove(row);
  // Re-flow: the first row of every following line joins the line before.
  for (int32_t i = lineIndex + 1; i < LineCount(); ++i) {
    uiRowSection* line = Line(i);
    auto* first = static_cast<uiDetailRow*>(line->rows.PeekFirst());
    if (!first) continue;
    // With two columns, lines (0 1) (2 3) (4) lose row 1 and become (0 2) (3 4) and an empty one,
    // which is deleted below.
    line->rows.Remove(first);
    Line(i - 1)->rows.AddTail(first);
  }
  if (uiRowSection* last = m_lines.PeekLast(); last && last->rows.IsEmpty()) {
    delete m_lines.RemoveAt(LineCount() - 1);
    SetContentHeight(m_contentHeight - shift);
  }
  // Both steps must come before the delete, because EndDrag still calls into the dragged row and
  // the drop target.
  if (m_pressedRow == row) m_pressedRow = nullptr;
  if (m_dragged == row || m_dropTarget == row) EndDrag();
  delete row;
  // The rows below move up by the removed row and its gap, so that the
  // content height and the rows stay in step.
  for (int32_t i = position; i < RowCount(); ++i) {
    uiDetailRow* below = Row(i);
    fwRect moved = below->Rect();
    moved.OffsetRect(0, -shift);
    Place(below, moved);
  }
  for (int32_t i = lineIndex; i >= 0 && i < LineCount(); ++i) {
    uiRowSection* line = Line(i);
    auto* first = static_cast<uiDetailRow*>(line->rows.PeekFirst());
    if (!first) continue;
    // Line rectangles are rebuilt from the moved rows, because FirstVisibleRow searches them and
    // AddRow stacks below the last one.
    line->rect.top = first->Rect().top;
    line->rect.bottom = first->Rect().bottom;
    for (uiListItem* r : line->rows)
      if (r->Rect().bottom > line->rect.bottom) line->rect.bottom = r->Rect().bottom;
  }
  if (m_previousSelection == position) m_previousSelection = -1;
  else if (m_previousSelection > position) --m_previousSelection;
  if (!selectable) {
    // The selection keeps its row.
    if (m_selection > position) --m_selection;
    return;
  }
  // Put right before ScrollToRow runs, because that clears the mark of the row at m_selection, and
  // a stale index would name another row.
  if (m_selection == position) m_selection = -1;
  else if (m_selection > position) --m_selection;
  if (next >= 0) ScrollToRow(next - 1, 1);
  else if (prev >= 0) ScrollToRow(prev, 1);
  else ScrollToRow(-1, 0);
  InvalidateRect(nullptr);
  Redraw();
}

// ------------------------------------------------------------ selection

void uiFeedListView::Deselect(int32_t position) {
  if (uiDetailRow* row = Row(position)) {
    row->SetSelected(0);
    InvalidateRect(&row->Rect());
  }
}

// Makes the row the current one and marks it if `select` is set. It does not scroll, so SelectPrev
// and SelectNext call ScrollToShow first. A position outside the list, or a row that cannot be
// selected, clears the selection.
int uiFeedListView::ScrollToRow(int32_t position, int select) {
  uiDetailRow* row = Row(position);
  if (row && row->IsSelectable()) {
    const int32_t old = m_selection;
    if (old != position) Deselect(old);
    row->SetSelected(select ? 1 : 0);
    InvalidateRect(&row->Rect());
    m_previousSelection = old;
    m_selection = position;
  } else {
    Deselect(m_selection);
    m_selection = m_previousSelection = -1;
  }
  Redraw();
  return 1;
}

void uiFeedListView::Select(int32_t position, int select) { ScrollToRow(position, select); }

// Answers -1 if no row fits. With `wrap` a second pass starts at the far end: in a list of 5,
// going up from 5 finds nothing and restarts at 0. That pass covers the whole list, so it can come
// back to the current row.
int32_t uiFeedListView::FindSelectable(int32_t from, int step, bool wrap) {
  const int32_t count = RowCount();
  for (int32_t i = from; i >= 0 && i < count; i += step) {
    if (Row(i)->IsSelectable()) return i;
  }
  if (!wrap) return -1;
  for (int32_t i = step > 0 ? 0 : count - 1; i >= 0 && i < count; i += step) {
    if (Row(i)->IsSelectable()) return i;
  }
  return -1;
}

// The shown band in content coordinates: scroll position 100, client height 300 and margin 4 give
// 100 to 396.
fwRect uiFeedListView::Visible() {
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  GetClientRect(&m_client);
  return fwRect(m_client.left, sy, m_client.right, sy + m_client.Height() - margin);
}

// Scrolls as little as needed: with a band of 100 to 396, a row at 380 to 430 gives 430 - 296 =
// 134.
void uiFeedListView::ScrollToShow(uiDetailRow* row) {
  if (!row) return;
  const fwRect band = Visible();
  int32_t target = band.top;
  if (row->Rect().top < band.top) target = row->Rect().top;
  else if (row->Rect().bottom > band.bottom) target = row->Rect().bottom - band.Height();
  if (target != band.top) ScrollTo(m_scrollX, target);
}

// One line up is `columns` rows back. A single row answers 1 without a change, and wrapping back
// to the current row answers 0.
int uiFeedListView::SelectPrev() {
  const int32_t count = RowCount();
  if (count == 0) return 0;
  if (count == 1) return 1;
  const int32_t step = columns > 0 ? columns : 1;
  const int32_t target = FindSelectable(m_selection - step, -1, (viewStyle & UIFEED_WRAP) != 0);
  if (target < 0 || target == m_selection) return 0;
  ScrollToShow(Row(target));
  Select(target, 1);
  return 1;
}

int uiFeedListView::SelectNext() {
  const int32_t count = RowCount();
  if (count == 0) return 0;
  if (count == 1) return 1;
  const int32_t step = columns > 0 ? columns : 1;
  const int32_t target = FindSelectable(m_selection + step, 1, (viewStyle & UIFEED_WRAP) != 0);
  if (target < 0 || target == m_selection) return 0;
  ScrollToShow(Row(target));
  Select(target, 1);
  return 1;
}

// Scrolls so that the selected row fits in the height of `visible`, together with the row after it
// for UIFEED_ENTRY2, or with everything up to the next heading for UIFEED_HEADING2.
void uiFeedListView::RowAt(const fwRect* visible) {
  if (!visible) return;
  const int32_t h = visible->Height();
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  int32_t target = sy;
  const int32_t limit = m_contentHeight < h ? 0 : m_contentHeight - h + 1;
  if (target > limit) target = limit;
  uiDetailRow* row = Row(m_selection);
  if (row) {
    fwRect block = row->Rect();
    if (row->Kind() == UIFEED_ENTRY2) {
      if (uiDetailRow* next = Row(m_selection + 1)) block.bottom = next->Rect().bottom;
    } else if (row->Kind() == UIFEED_HEADING2) {
      for (int32_t i = m_selection + 1; uiDetailRow* next = Row(i); ++i) {
        if (next->Kind() == UIFEED_HEADING || next->Kind() == UIFEED_HEADING2) break;
        block.bottom = next->Rect().bottom;
      }
    }
    if (target > block.top) target = block.top;
    // Tested last, so the bottom wins for a block taller than the height: a block at 100 to 500 in
    // a height of 300 gives 200, not 100.
    if (block.bottom > target + h) target = block.bottom - h;
  }
  m_targetScrollY = target;
  if (target != sy) ScrollTo(sx, target);
}

// Refits the left and right edges to the client width; tops and bottoms stay. With several columns
// this would stretch each row over the whole line.
void uiFeedListView::Layout() {
  if (columns != 1) return;
  GetClientRect(&m_client);
  for (uiDetailRow* row : m_rows) {
    fwRect r = row->Rect();
    r.left = m_client.left + margin + leftInset;
    r.right = m_client.right - margin;
    row->SetRowWidth(r.Width());
    Place(row, r);
  }
  for (uiRowSection* line : m_lines) {
    line->rect.left = m_client.left + margin + leftInset;
    line->rect.right = m_client.right - margin;
  }
  SetContentHeight(m_contentHeight);
}

// The base class goes first, so that Layout reads the new client rectangle.
fwResult uiFeedListView::SetRect(const fwRect* rect, int repaint) {
  const fwResult result = uiControl::SetRect(rect, repaint);
  if (columns == 1) Layout();
  return result;
}

// ------------------------------------------------------------ reordering

void uiFeedListView::Restack() {
  // Stacks the rows in their present order, row i alone on line i, and gives each the first row's
  // left and right edges.
  uiDetailRow* first = Row(0);
  if (!first) return;
  const int32_t left = first->Rect().left, right = first->Rect().right;
  int32_t y = margin + verticalGap;
  int32_t i = 0;
  for (uiDetailRow* row : m_rows) {
    Place(row, fwRect(left, y, right, y + row->Height()));
    if (uiRowSection* line = Line(i)) {
      line->rows.RemoveAll();
      line->rows.AddTail(row);
      line->rect = fwRect(line->rect.left, y, line->rect.right, y + row->Height());
    }
    y += row->Height() + verticalGap;
    ++i;
  }
}

// `a` must be the selected row's index: that row moves to `b` and the selection follows it.
void uiFeedListView::SwapRows(int32_t a, int32_t b) {
  m_rows.Swap(a, b);
  Restack();
  m_selection = b;
}

fwResult uiFeedListView::MoveRowUp() {
  if (RowCount() < 2 || m_selection <= 0) return UI_HANDLED;
  const int32_t to = m_selection - 1;
  SwapRows(m_selection, to);
  uiDetailRow* row = Row(to);
  ScrollToShow(row);
  // The first place is 1, the last 3 and those between 2: in a list of 5, moving from 1 to 0 gives
  // 1, and from 3 to 2 gives 2.
  row->SetPosition(to == 0 ? 1 : to == RowCount() - 1 ? 3 : 2);
  InvalidateRect(nullptr);
  Redraw();
  return UI_HANDLED_SUCCESS;
}

fwResult uiFeedListView::MoveRowDown() {
  if (RowCount() < 2 || m_selection < 0 || m_selection >= RowCount() - 1) return UI_HANDLED;
  const int32_t to = m_selection + 1;
  SwapRows(m_selection, to);
  uiDetailRow* row = Row(to);
  ScrollToShow(row);
  row->SetPosition(to == 0 ? 1 : to == RowCount() - 1 ? 3 : 2);
  InvalidateRect(nullptr);
  Redraw();
  return UI_HANDLED_SUCCESS;
}

// Answers 1 only while a drop target is set. OnPointerUp sends EV_ROW_EVENT_33 before EndDrag, so
// a handler of that event can still ask here. `movedDown` is 1 when the dragged row stands before
// its target.
int uiFeedListView::GetShownRows(uintptr_t* draggedData, uintptr_t* targetData, int* movedDown) {
  if (!m_dragged || !m_dropTarget) return 0;
  if (draggedData) *draggedData = m_dragged->UserWord();
  if (targetData) *targetData = m_dropTarget->UserWord();
  if (movedDown) *movedDown = IndexOf(m_dragged) < IndexOf(m_dropTarget) ? 1 : 0;
  return 1;
}

// ------------------------------------------------------------ painting

int32_t uiFeedListView::FirstVisibleRow() {
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  // Binary search over the lines, which are sorted by top. The gap above a line counts as part of
  // it: with a gap of 2 and lines at 4 to 54 and 56 to 106, scroll position 55 finds the second.
  // Without a match, as at scroll position 0, index 0 stays.
  int32_t lo = 0, hi = LineCount() - 1, found = 0;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const fwRect r = Line(mid)->rect;
    if (sy == r.top || sy == r.bottom || (sy >= r.top - verticalGap && sy < r.bottom)) {
      found = mid;
      break;
    }
    if (sy < r.top) hi = mid - 1;
    else lo = mid + 1;
  }
  uiRowSection* line = Line(found);
  return line && line->rows.PeekFirst() ? IndexOf(static_cast<uiDetailRow*>(line->rows.PeekFirst())) : 0;
}

void uiFeedListView::DrawRows(uiPainter* painter, int32_t first, int32_t last) {
  for (int32_t i = first; i <= last; ++i) {
    uiDetailRow* row = Row(i);
    // The row being dragged is left out here; OnPaint draws it last, so that it lies over the
    // others.
    if (!row || (row->IsDragged() && m_dragging)) continue;
    row->DrawAt(painter, row->Rect());
  }
}

fwResult uiFeedListView::OnPaint(const fwRect*) {
  PaintBackground();
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  GetClientRect(&m_client);
  fwRect paint = m_client;
  paint.OffsetRect(sx, sy);
  uiPainter painter(this);
  painter.FillRect(&paint, background);
  if (RowCount() == 0) return UI_HANDLED;
  if (viewStyle & UIFEED_BORDER) painter.DrawRect(&paint, borderColour, uint16_t(margin & 0xffff));
  const int32_t first = FirstVisibleRow();
  int32_t last = first;
  for (int32_t i = LineOf(Row(first)); i >= 0 && i < LineCount(); ++i) {
    uiRowSection* line = Line(i);
    if (line->rect.top > paint.bottom) break;
    if (auto* end = static_cast<uiDetailRow*>(line->rows.PeekLast())) last = IndexOf(end);
  }
  DrawRows(&painter, first, last);
  if (m_dragged && m_dragging) {
    // The grabbed point stays under the pointer: a row with its top at 50, grabbed at y 60, has an
    // offset of 10, so with the pointer at 200 it is drawn from 190.
    const fwRect r = m_dragged->Rect();
    const fwRect at(m_pointer.x - m_dragOffset.x, m_pointer.y - m_dragOffset.y,
                    m_pointer.x - m_dragOffset.x + r.Width(), m_pointer.y - m_dragOffset.y + r.Height());
    // Drawing lays the row out where it is drawn: it goes back to its place.
    m_dragged->DrawAt(&painter, at);
    Place(m_dragged, r);
  }
  return UI_HANDLED;
}

// ------------------------------------------------------------ keys

bool uiFeedListView::SelectionHidden() {
  uiDetailRow* row = Row(m_selection);
  if (!row) return true;
  const fwRect band = Visible();
  // A row that is only partly inside the band counts as shown.
  return row->Rect().bottom <= band.top || row->Rect().top >= band.bottom;
}

void uiFeedListView::SelectFirstVisible() {
  m_hasFocus = 1;
  int32_t index = FirstVisibleRow();
  uiDetailRow* row = Row(index);
  if (!row) return;
  const fwRect band = Visible();
  if (row->Rect().top < band.top && row->Rect().bottom > band.top) {
    index = index + 1 < RowCount() ? index + 1 : (RowCount() > 0 ? 0 : -1);
    if (index < 0) return;
  }
  const int32_t target = Row(index)->IsSelectable() ? index : FindSelectable(index + 1, 1, true);
  if (target >= 0) Select(target, 1);
}

fwResult uiFeedListView::OnKeyDown(uint32_t key) {
  if (key == KC_DELETE || key == KC_SPARE_2054 || key == KC_SPARE_2058) return UI_HANDLED;
  // With the selection out of view, a key first picks a visible row, so that moving starts from
  // what is on the screen.
  if (SelectionHidden()) {
    SelectFirstVisible();
    return UI_HANDLED;
  }
  return UI_NOT_HANDLED;
}

fwResult uiFeedListView::OnChar(uint32_t key) {
  const bool up = key == KC_UP || key == kKeyUpAlt;
  const bool down = key == KC_DOWN || key == kKeyDownAlt;
  if (!up && !down) return UI_NOT_HANDLED;
  if (reorderMode) return up ? MoveRowUp() : MoveRowDown();
  // Not handled when there is nowhere to go, such as at the top without UIFEED_WRAP.
  return (up ? SelectPrev() : SelectNext()) ? UI_HANDLED_SUCCESS : UI_NOT_HANDLED;
}

// ------------------------------------------------------------ pointer

int32_t uiFeedListView::RowIndexAt(int32_t x, int32_t y) {
  // The point is compared directly with the row rectangles, so it must be in content coordinates.
  const fwPoint p(x, y);
  int32_t i = 0;
  for (uiDetailRow* row : m_rows) {
    if (row->Rect().PtInRect(p)) return i;
    ++i;
  }
  return -1;
}

// Clears the flags through the pointers, so both rows must still exist when this is called.
void uiFeedListView::EndDrag() {
  if (m_dragged) m_dragged->SetDragged(0);
  if (m_dropTarget) m_dropTarget->SetDropTarget(0);
  m_dragged = m_dropTarget = nullptr;
  m_dragging = 0;
}

fwResult uiFeedListView::OnPointerDown(int32_t x, int32_t y) {
  m_hasDropPosition = 0;
  const int32_t index = RowIndexAt(x, y);
  uiDetailRow* row = Row(index);
  if (row && row->IsSelectable()) {
    m_pressedRow = row;
    const int32_t zone = row->HitTest(x, y);
    // Relies on the part codes running in order from mark to button. OnPointerUp sends the mark or
    // button event only if the flag set here is still on.
    if (zone >= UIFEED_PART_MARK && zone <= UIFEED_PART_BUTTON) row->SetZonePressed(zone, 1);
    if ((zone == UIFEED_PART_ICON || zone == UIFEED_PART_BODY) && !NeverPicked(row)) Select(index, 1);
    // Grabbing the icon only prepares a drag: m_dragging stays 0 until the first move, and a
    // release before that goes to OnTap.
    if (zone == UIFEED_PART_ICON && row->MayDrag()) {
      if (m_native) m_native->SetCapture();
      Select(index, 1);
      m_dragOffset = fwPoint(x - row->Rect().left, y - row->Rect().top);
      m_pointer = fwPoint(x, y);
      m_dragged = row;
      m_dropTarget = nullptr;
      m_dragging = 0;
      return UI_HANDLED_SUCCESS;
    }
  }
  SetFocus(1, 0);
  m_pressed = 1;
  ResetScrollParameters();
  if (m_native) m_native->SetCapture();
  if (m_tracker) m_tracker->OnPointerDown(x, y);
  return UI_HANDLED;
}

fwResult uiFeedListView::OnPointerMove(int32_t x, int32_t y) {
  if (!ui_MainFramePointerMode() && m_dragged) {
    m_dragging = 1;
    m_dragged->SetDragged(1);
    m_pointer = fwPoint(x, y);
    uiDetailRow* target = nullptr;
    const fwPoint p(x, y);
    for (uiDetailRow* row : m_rows) {
      if (row != m_dragged && row->IsSelectable() && row->AcceptsDrop() && row->Rect().PtInRect(p)) {
        target = row;
        break;
      }
    }
    // Marks change only when the target does; a pointer over no fitting row gives null and clears
    // the old mark.
    if (target != m_dropTarget) {
      if (m_dropTarget) m_dropTarget->SetDropTarget(0);
      if (target) target->SetDropTarget(1);
      m_dropTarget = target;
    }
    InvalidateRect(nullptr);
    Redraw();
  }
  if (m_tracker) m_tracker->OnPointerMove(x, y);
  return UI_HANDLED;
}

fwResult uiFeedListView::OnPointerUp(int32_t x, int32_t y) {
  if (uiDetailRow* pressed = m_pressedRow) {
    const int32_t index = RowIndexAt(x, y);
    if (Row(index) == pressed) {
      if (!NeverPicked(pressed)) Select(index, 1);
      const int32_t zone = pressed->HitTest(x, y);
      if (zone == UIFEED_PART_BUTTON && pressed->IsZonePressed(UIFEED_PART_BUTTON)) {
        // The row is let go before the event and not used after it, so the handler may remove it.
        pressed->ClearEntryFlags();
        m_pressedRow = nullptr;
        fwEvent event = {EV_ROW_EVENT_36, 0, reinterpret_cast<uintptr_t>(this), uintptr_t(index)};
        return uiWindow::DispatchEvent(this, &event);
      }
      if (zone == UIFEED_PART_MARK && pressed->IsZonePressed(UIFEED_PART_MARK)) {
        fwEvent event = {EV_ROW_EVENT_35, 0, reinterpret_cast<uintptr_t>(this), uintptr_t(index)};
        uiWindow::DispatchEvent(this, &event);
      }
    }
    // Read from the member again: if the handler above removed the row, SelectRow or ClearRows has
    // set it to null, while `pressed` would point at a deleted row.
    if (m_pressedRow) m_pressedRow->ClearEntryFlags();
    m_pressedRow = nullptr;
    Redraw();
  }
  if (m_dragged) {
    if (!m_dragging) return OnTap(x, y);
    if (m_dropTarget) {
      m_dropPosition = fwPoint(x, y);
      m_hasDropPosition = 1;
      m_dropTarget->SetDropTarget(0);
      // Sent while m_dragged and m_dropTarget are still set and with the drop position already
      // stored, so a handler can read them.
      fwEvent event = {EV_ROW_EVENT_33, 0, reinterpret_cast<uintptr_t>(m_dragged),
                       reinterpret_cast<uintptr_t>(m_dropTarget)};
      uiWindow::DispatchEvent(this, &event);
    }
    EndDrag();
    InvalidateRect(nullptr);
    Redraw();
  }
  SetFocus(0, 1);
  m_pressed = 0;
  if (m_native) m_native->ReleaseCapture();
  if (m_tracker) m_tracker->OnPointerUp(x, y);
  return UI_HANDLED;
}

fwResult uiFeedListView::OnTap(int32_t x, int32_t y) {
  m_hasFocus = 1;
  const int32_t index = RowIndexAt(x, y);
  uiDetailRow* row = Row(index);
  if (row && row->IsSelectable()) {
    if (index != m_selection && !NeverPicked(row)) Select(index, 1);
    if (row->HitTest(x, y) == UIFEED_PART_BODY) {
      // Sent with the row's index even for expanded entries, which the step above leaves
      // unselected.
      fwEvent event = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(this), uintptr_t(index)};
      uiWindow::DispatchEvent(this, &event);
    }
  }
  m_pressedRow = nullptr;
  EndDrag();
  return UI_DONE;
}
