// The text edit control (see uiEdit.h): the pointer.
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiEdit.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwCharset.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiEditFormat.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiListPopup.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiEditInternal.h"

using namespace ui_edit;

// ------------------------------------------------------------ pointer

int32_t uiEdit::HitTest(int32_t x, int32_t y) {
  // Finds the caret position for a point, or -1 when not editing or without text. Each half of a
  // cell belongs to its nearer edge: in a cell from 10 to 20, x 14 gives i and x 15 gives i + 1.
  if (!m_editing || CharacterCount() < 1) return -1;
  const int32_t characters = CharacterCount();
  int32_t lastRight = 0;
  for (int32_t i = 0; i < characters; ++i) {
    fwRect r = m_cells[size_t(i)].rect;
    r.OffsetRect(m_offsetX + m_margins.left, m_offsetY + m_margins.top);
    if (SingleLine()) {
      // On a single line any height within the area counts as a hit.
      r.top = m_textArea.top;
      r.bottom = m_textArea.bottom;
    }
    lastRight = r.right;
    if (r.right < m_textArea.left || r.bottom < m_textArea.top) continue;
    if (r.left - m_margins.left >= m_usableW) break;
    if (r.PtInRect(fwPoint(x, y))) return x >= r.left + r.Width() / 2 ? i + 1 : i;
  }
  // For a point on no cell: lastRight is the right edge of the last cell looked at. Further right
  // than that, or than m_usableW, gives the last cell, otherwise 0.
  if (x <= lastRight && x <= m_usableW) return 0;
  return int32_t(m_cells.size()) - 1;
}

fwResult uiEdit::OnPointerDown(int32_t x, int32_t y) {
  SetFocus(1, 1);
  uiWindow::OnPointerDown(x, y);
  // Must come before HitTest, which finds nothing unless the edit is active.
  SetActive(1);
  const int32_t cell = HitTest(x, y);
  const int32_t lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
  // A press strictly inside the selection keeps it, and m_pressedInSel makes OnPointerMove ignore
  // the drag. Any other press starts an empty selection at the cell.
  if (cell >= 0 && lo >= 0 && cell > lo && cell < hi) {
    m_pressedInSel = 1;
  } else {
    m_selStart = m_selEnd = cell;
  }
  if (cell != m_caret && cell != -1) {
    m_caret = cell;
    ScrollToCaret(-1);
    m_caretVisible = 1;
    Invalidate();
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiEdit::OnPointerMove(int32_t x, int32_t y) {
  if (!m_pressed || m_pressedInSel) return UI_NOT_HANDLED;
  uiWindow::OnPointerMove(x, y);
  // If the caret is at neither end of the selection, the drag starts a new one from the caret.
  if (m_caret != m_selStart && m_caret != m_selEnd) m_selStart = m_selEnd = m_caret;
  if (m_selStart >= 0) {
    if (x < m_margins.left || x > m_usableW) {
      // OnDragTick replays this point for as long as the pointer rests beyond the edge.
      m_lastX = x;
      m_lastY = y;
      m_dragTimer.Start(kDragScrollMs, &uiEdit::OnDragTick, this, kTimerClass);
    } else {
      m_dragTimer.Stop();
    }
    const int32_t cell = HitTest(x, y);
    if (cell >= 0) {
      if (cell != m_selEnd && GestureTracker()) GestureTracker()->StopTimer();
      // Only the end follows the pointer; m_selStart stays as the anchor.
      m_selEnd = cell;
      m_caret = cell;
    }
  }
  ScrollToCaret(-1);
  Invalidate();
  return UI_HANDLED_SUCCESS;
}

fwResult uiEdit::OnPointerUp(int32_t x, int32_t y) {
  uiWindow::OnPointerUp(x, y);
  // Otherwise OnDragTick would go on replaying the last point.
  m_dragTimer.Stop();
  m_pressedInSel = 0;
  if (m_editing) {
    const int32_t cell = HitTest(x, y);
    // A press and release on one cell leaves an empty selection; -1 removes it, so the caret is
    // drawn again.
    if (cell == m_selEnd && m_selStart == m_selEnd) {
      m_selStart = m_selEnd = -1;
    } else if (cell != m_selEnd && m_caret != m_selEnd && cell >= 0) {
      // A click inside a selection: with 2 to 6 selected and a click at 4, the caret goes to 4 and
      // the selection is dropped. After a drag the caret equals m_selEnd, so the selection stays.
      m_caret = cell;
      m_selStart = m_selEnd = -1;
    }
    ScrollToCaret(-1);
    Invalidate();
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiEdit::OnDrag(int32_t, int32_t) { return UI_HANDLED_SUCCESS; }

fwResult uiEdit::OnTap(int32_t x, int32_t y) {
  m_lastTapCell = HitTest(x, y);
  return UI_HANDLED_SUCCESS;
}

fwResult uiEdit::OnDoubleTap(int32_t x, int32_t y) {
  // Selects the whole text only if both taps hit the same cell, which OnTap has noted.
  if (m_editing && HitTest(x, y) == m_lastTapCell) {
    m_selStart = 0;
    m_selEnd = int32_t(m_cells.size()) - 1;
    m_caret = m_selEnd;
    ScrollToCaret(-1);
    Invalidate();
  }
  return UI_HANDLED_SUCCESS;
}
