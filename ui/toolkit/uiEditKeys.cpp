// The text edit control (see uiEdit.h): the caret, its timers and the keys.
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

// ------------------------------------------------------------ caret

void uiEdit::UpdateContentHeight() {
  m_contentHeight = CharacterCount() > 0 ? m_cells[size_t(CharacterCount() - 1)].rect.bottom : m_usableH;
  // The last cell can lie lower than the last character's, so the larger bottom counts. Without
  // characters the height is at least m_usableH.
  if (!m_cells.empty()) m_contentHeight = std::max(m_contentHeight, m_cells.back().rect.bottom);
  if (MultiLine()) KeepCaretVisible();
}

// Moves the caret to the cell of a text offset (-1 keeps the cell it is on), then shifts the text
// just far enough to show it. With m_usableW 100 and a cell from 130 to 140, m_offsetX becomes -40
// and the caret stands 90 right of the left margin. Vertically only a caret above the top is
// brought back here; one below the bottom is left to KeepCaretVisible.
void uiEdit::ScrollToCaret(int32_t offset) {
  if (m_cells.empty()) {
    m_caretX = m_margins.left + m_offsetX;
    m_caretY = m_margins.top + m_offsetY;
    return;
  }
  if (offset != -1) m_caret = CellOfOffset(offset);
  m_caret = std::clamp(m_caret, 0, int32_t(m_cells.size()) - 1);
  const fwRect& cell = m_cells[size_t(m_caret)].rect;
  m_caretX = m_margins.left + m_offsetX + cell.left;
  m_caretY = m_margins.top + m_offsetY + cell.top;
  if (m_caretX < m_margins.left) {
    m_offsetX = -cell.left;
    m_caretX = m_margins.left;
  } else if (cell.right + m_offsetX > m_usableW) {
    m_offsetX = std::min(0, m_usableW - cell.right);
    m_caretX = m_margins.left + m_offsetX + cell.left;
  }
  if (m_caretY < m_margins.top) {
    m_offsetY = -cell.top;
    m_caretY = m_margins.top;
  }
}

// Works with a clamped copy of the caret and leaves m_caret as it is. Text without the single-line
// or password flag scrolls only vertically. The rest scrolls sideways, and while editing it does
// so in jumps, so that typing at an edge does not shift the text at each key.
void uiEdit::KeepCaretVisible() {
  if (m_cells.empty()) return;
  const int32_t caret = std::clamp(m_caret, 0, int32_t(m_cells.size()) - 1);
  const fwRect& cell = m_cells[size_t(caret)].rect;
  if (!(m_flags & (UIEDIT_SINGLELINE | UIEDIT_PASSWORD))) {
    m_offsetX = 0;
    if (m_contentHeight <= m_usableH) m_offsetY = 0;
    else if (cell.bottom + m_offsetY > m_usableH) m_offsetY = m_usableH - cell.bottom;
    else if (cell.top + m_offsetY < 0) m_offsetY = -cell.top;
    m_offsetY = std::min(m_offsetY, 0);
  } else if (m_editing) {
    const int32_t third = std::max(m_usableW / 3, 1);
    if (cell.right + m_offsetX > m_usableW) {
      // Left by whole cells until at least a third of the width is passed.
      const int32_t need = std::max(cell.right + m_offsetX - m_usableW, third);
      // With cells 10 wide, m_usableW 90, m_offsetX 0 and the caret's cell from 90 to 100, 10 are
      // missing but a third is 30, so the target is 30. The first cell that starts there or later
      // becomes the left edge, and m_offsetX ends as -30.
      int32_t target = -m_offsetX + need;
      // Kept when no cell up to the caret starts at the target: the caret's own cell then goes to
      // the left edge.
      int32_t next = cell.left;
      for (int32_t i = 0; i <= caret; ++i) {
        if (m_cells[size_t(i)].rect.left >= target) {
          next = m_cells[size_t(i)].rect.left;
          break;
        }
      }
      m_offsetX = -next;
      // The caret's own cell stays in view.
      if (cell.right + m_offsetX > m_usableW) m_offsetX = m_usableW - cell.right;
      // Comes last so that a cell wider than the usable width shows its left edge.
      if (cell.left + m_offsetX < 0) m_offsetX = -cell.left;
    } else if (cell.left + m_offsetX < 0) {
      // The same jump the other way. With m_offsetX -60, a third of 30 and the caret's cell at 50,
      // the target is 30, and the first cell going back from the caret that starts there or
      // earlier becomes the left edge. If there is none, the text returns to its start.
      const int32_t target = -m_offsetX - third;
      int32_t next = 0;
      for (int32_t i = caret; i >= 0; --i) {
        if (m_cells[size_t(i)].rect.left <= target) {
          next = m_cells[size_t(i)].rect.left;
          break;
        }
      }
      m_offsetX = -next;
      if (cell.left + m_offsetX < 0) m_offsetX = -cell.left;
    }
    m_offsetX = std::min(m_offsetX, 0);
  } else {
    // Outside editing, a caret cell that starts beyond the right edge is brought to start exactly
    // at it: m_usableW 100 and cell.left 130 give -30.
    if (m_textWidth < m_usableW) m_offsetX = 0;
    else m_offsetX = std::min(0, m_usableW - cell.left);
  }
  // Has to follow the choice of offsets above; OnPaint draws the caret from these two values.
  m_caretX = m_margins.left + m_offsetX + cell.left;
  m_caretY = m_margins.top + m_offsetY + cell.top;
}

// Returns 0 when the caret cannot move, which OnKeyDown turns into UI_HANDLED. The selection is
// dropped even then.
int uiEdit::MoveCaret(uint32_t key) {
  if (m_selStart >= 0 || m_selEnd >= 0) {
    m_selStart = m_selEnd = -1;
    if (m_editing) StartCaretTimer();
  }
  const int32_t count = int32_t(m_cells.size());
  if (!count) return 0;
  const int32_t endCell = count - 1;
  int32_t caret = std::clamp(m_caret, 0, endCell);
  switch (key) {
    case KC_LEFT:
      if (caret == 0) return 0;
      --caret;
      break;
    case KC_RIGHT:
      if (caret >= endCell || caret >= m_maxLength) return 0;
      ++caret;
      break;
    case KC_UP: {
      if (m_flags & UIEDIT_SINGLELINE) return 0;
      const fwRect here = m_cells[size_t(caret)].rect;
      // Zero means the first line: at a height of 20 the tops 0 to 20 give 0, and 21 gives 1. The
      // added 1 also keeps a cell of no height from dividing by zero.
      if (here.top / (here.Height() + 1) == 0) return 0;
      // The line above: the cells of a line share their top.
      int32_t i = caret;
      while (i > 0 && m_cells[size_t(i)].rect.top >= here.top) --i;
      // Here i is the last cell of the line above. The walk below goes left to the first cell that
      // does not start right of the caret: with left edges 0, 10, 20, 30 and a caret at 25 it
      // stops at 20.
      const int32_t lineTop = m_cells[size_t(i)].rect.top;
      if (lineTop >= here.top) return 0;
      while (i > 0 && m_cells[size_t(i)].rect.left > here.left && m_cells[size_t(i - 1)].rect.top == lineTop) --i;
      caret = i;
      break;
    }
    case KC_DOWN: {
      if (m_flags & UIEDIT_SINGLELINE) return 0;
      if (caret == endCell) return 0;
      const fwRect here = m_cells[size_t(caret)].rect;
      // The next line's first cell, then the first cell on it at or right
      // of the caret, else its last cell; the end cell from the last line.
      int32_t i = caret;
      while (i < endCell && m_cells[size_t(i)].rect.top <= here.top) ++i;
      // Here i is the next line's first cell, or the end cell if no line is lower. With left edges
      // 0, 10, 20 and a caret at 15 the walk below stops at 20, so down leans right where up leans
      // left.
      const int32_t lineTop = m_cells[size_t(i)].rect.top;
      if (lineTop > here.top) {
        while (i < endCell && m_cells[size_t(i)].rect.left < here.left && m_cells[size_t(i + 1)].rect.top == lineTop) ++i;
      }
      caret = i;
      break;
    }
    default:
      return 0;
  }
  m_caret = caret;
  if (FlagsExactlyOne()) KeepCaretVisible();
  ScrollToCaret(-1);
  // Needs the new caret, because the format's mode goes by the text offset.
  if (m_format) m_format->UpdateModeAt(GetCaretOffset());
  return 1;
}

int uiEdit::Backspace() {
  if (m_caret <= 0) return 0;
  if (DeleteSelection()) return 1;
  // KC_BACKSPACE and KC_DELETE both come here and remove the character before the caret: from
  // caret 5 that is cell 4. Stepping back first makes m_caret the index to change as well as the
  // caret's new place.
  --m_caret;
  if (m_replaceMode) ReplaceCharAt(u"", m_caret);
  else DeleteCharAt(m_caret);
  ScrollToCaret(-1);
  Notify();
  return 1;
}

// The pair 0, -1 selects the whole text: with four cells the end becomes 3, and DrawCell marks the
// cells below it, 0 to 2. A negative end otherwise stores 0 and leaves the caret alone.
void uiEdit::SetSelection(int32_t start, int32_t end) {
  m_selStart = start;
  m_selEnd = end;
  if (CharacterCount() > 0 && start == 0 && end == -1) m_selEnd = end = int32_t(m_cells.size()) - 1;
  if (end < 0) {
    m_selEnd = 0;
    Invalidate();
    return;
  }
  m_caret = std::clamp(end, 0, std::max(int32_t(m_cells.size()) - 1, 0));
  ScrollToCaret(-1);
  Invalidate();
}

// Besides setting the mode, moves it to the front of m_inputModes if it is listed there: 8, 2, 4
// with mode 4 becomes 4, 8, 2. A mode that is not in the list leaves the list unchanged.
void uiEdit::SetInputMode(uint32_t mode) {
  if (mode == 0x101) mode = 2;
  m_inputMode = mode;
  if (mode == 2 || mode == 4 || mode == 64 || mode == 8) {
    auto it = std::find(m_inputModes.begin(), m_inputModes.end(), mode);
    if (it != m_inputModes.end() && it != m_inputModes.begin()) {
      m_inputModes.erase(it);
      m_inputModes.insert(m_inputModes.begin(), mode);
    }
  }
}

// ------------------------------------------------------------ timers

void uiEdit::StartCaretTimer() {
  // The edit itself is the context that OnCaretTick casts back, so the timer must not tick after
  // the edit is gone.
  m_caretTimer.Start(kCaretBlinkMs, &uiEdit::OnCaretTick, this, kTimerClass);
}

fwResult uiEdit::OnCaretTick(void* context) {
  auto* edit = static_cast<uiEdit*>(context);
  edit->m_caretVisible = edit->m_caretVisible ? 0 : 1;
  edit->Invalidate();
  return MW_OK;
}

fwResult uiEdit::OnDragTick(void* context) {
  auto* edit = static_cast<uiEdit*>(context);
  // Replays the last point, so a pointer resting beyond the edge goes on extending the selection
  // and scrolling. OnPointerMove also decides there whether the timer is started again or stopped.
  edit->OnPointerMove(edit->m_lastX, edit->m_lastY);
  return MW_OK;
}

void uiEdit::SetActive(int on) {
  const uint8_t flag = on ? 1 : 0;
  if (flag == m_editing) return;
  // Set before the calls below, because KeepCaretVisible, reached through UpdateContentHeight,
  // reads it.
  m_editing = flag;
  if (flag) {
    m_listActive = 0;
    m_caretVisible = 1;
    StartCaretTimer();
    if (MultiLine()) UpdateContentHeight();
    if (m_format) m_format->UpdateModeAt(GetCaretOffset());
  } else {
    m_caretVisible = 0;
    m_caretTimer.Stop();
    if (MultiLine()) UpdateContentHeight();
  }
  Invalidate();
}

// ------------------------------------------------------------ keys

int uiEdit::InsertKey(uint32_t key) {
  // Overwriting does not lengthen the text, so replace mode checks the caret and not the count.
  // With four characters and m_maxLength 4, a caret at 2 may still replace but not insert.
  const bool full = m_replaceMode ? m_caret >= m_maxLength : CharacterCount() >= m_maxLength;
  if (full) return 0;
  switch (m_inputMode) {
    case 2:
    case 4:
    case 64:
      return 0;
    case 8: {
      // Keys 1 to 10 stand for the digits 0 to 9: key 1 gives '0', key 10 gives '9'. Other keys
      // return 0, and OnKeyDown tries them as character codes.
      if (key < 1 || key > 10) return 0;
      const char16_t digit[2] = {char16_t(u'0' + (key - 1)), 0};
      if (m_replaceMode) {
        // Past the last character there is nothing to replace, so the digit is inserted.
        if (m_caret >= CharacterCount()) InsertChar(digit, m_caret);
        else ReplaceCharAt(digit, m_caret);
      } else {
        InsertChar(digit, m_caret);
      }
      ++m_caret;
      break;
    }
    default:
      break;  // swallowed
  }
  if (FlagsExactlyOne()) KeepCaretVisible();
  ScrollToCaret(-1);
  if (m_format && m_inputMode == 8) m_format->UpdateModeAt(GetCaretOffset());
  return 1;
}

fwResult uiEdit::OnKeyDown(uint32_t keyWord) {
  const uint32_t key = uint32_t(keyWord);
  if (!m_editing) {
    if (key == KC_OK) {
      SetActive(1);
      return UI_HANDLED_SUCCESS;
    }
    return UI_NOT_HANDLED;
  }
  // The format gets the key with the offset from before the edit changes its text or caret.
  if (m_format) m_format->HandleKey(key, GetCaretOffset());
  fwResult result = UI_HANDLED_SUCCESS;
  char16_t fixed = 0;
  switch (key) {
    case KC_OK:
      m_caret = std::max(int32_t(m_cells.size()) - 1, 0);
      KeepCaretVisible();
      if ((m_flags & UIEDIT_SUGGESTIONS) && m_suggestions) m_suggestions->RememberUrl();
      break;
    case KC_BACKSPACE:
    case KC_DELETE:
      if (Backspace()) {
        if (m_flags & UIEDIT_GROWSCROLL) ShrinkScroll();
        else if (m_flags & UIEDIT_AUTOHEIGHT) AdjustHeight();
      }
      Invalidate();
      break;
    case KC_UP:
    case KC_DOWN:
      if (m_flags & UIEDIT_AUTOHEIGHT) AdjustHeight();
      if (!MoveCaret(key)) {
        result = UI_HANDLED;
      } else {
        Invalidate();
      }
      break;
    case KC_LEFT:
    case KC_RIGHT:
      if (!MoveCaret(key)) {
        result = UI_HANDLED;
      } else {
        Invalidate();
      }
      break;
    case KC_SPARE_2054:
    case KC_END:
    case KC_SOFT_LEFT:
    case KC_SOFT_RIGHT:
    case KC_SPARE_2058:
    case KC_ZOOM_IN:
    case KC_ZOOM_OUT:
      break;
    case KC_SPACE: fixed = u' '; break;
    case kKeyAt: fixed = u'@'; break;
    case KC_COMMA: fixed = u','; break;
    case KC_PERIOD: fixed = u'.'; break;
    case KC_SLASH: fixed = u'/'; break;
    default: {
      DeleteSelection();
      // A result of 1 means the key is dealt with, even if it was only swallowed.
      if (InsertKey(key)) break;
      // Only a code the edit can hold as one character is inserted.
      if (key == 0 || key > 0xffff || (key >= 0xd800 && key <= 0xdfff)) break;
      // A code above 0xffff would be cut here, 0x1f600 to 0xf600, and a lone surrogate is only
      // half a character; the test above keeps both out.
      fixed = char16_t(key);
      break;
    }
  }
  if (fixed) {
    // The named keys arrive with the selection still in place; only the default branch has deleted
    // it already.
    DeleteSelection();
    const char16_t text[2] = {fixed, 0};
    // If nothing was inserted, the caret must not step on and there is no change to notify.
    if (InsertChar(text, m_caret)) {
      if (FlagsExactlyOne()) KeepCaretVisible();
      ++m_caret;
      if (FlagsExactlyOne()) KeepCaretVisible();
      ScrollToCaret(-1);
      Notify();
      if (m_flags & UIEDIT_GROWSCROLL) GrowScroll();
      else if (m_flags & UIEDIT_AUTOHEIGHT) AdjustHeight();
      Invalidate();
    }
  }
  if (MultiLine()) UpdateContentHeight();
  return result;
}

fwResult uiEdit::OnReserved27(uint32_t key) {
  // Not routed by any event; callers empty the edit this way.
  if (!m_editing || key != KC_DELETE) return UI_NOT_HANDLED;
  Clear();
  return UI_HANDLED_SUCCESS;
}
