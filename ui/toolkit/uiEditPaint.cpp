// The text edit control (see uiEdit.h): its height and painting.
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

// ------------------------------------------------------------ height

void uiEdit::AdjustHeight() {
  // Steps the window's height by whole lines. With a line height of 20, margins of 8 in all, a
  // window 28 high and text 41 high, 49 are needed, so one step of 21 makes it 49. It shrinks only
  // if the text still fits after a full step, so growing and shrinking do not alternate for the
  // same text.
  if (!MultiLine() || !Native()) return;
  const int32_t step = LineHeight() + 1;
  const int32_t margins = m_margins.top + m_margins.bottom;
  UpdateContentHeight();
  fwRect rect;
  Native()->GetRect(1, &rect);
  // Line by line: grow while the text does not fit, shrink while it fits a
  // line less (never below one line).
  for (int guard = 0; guard < 4096; ++guard) {
    const int32_t height = rect.Height();
    // Worked out again in each round, because OnSize can change m_contentHeight.
    const int32_t need = m_contentHeight + margins;
    if (need > height) {
      rect.bottom += step;
    } else if (need <= height - step && height - step >= LineHeight() + margins) {
      rect.bottom -= step;
    } else {
      break;
    }
    SetRect(&rect, 1);
  }
}

void uiEdit::GrowScroll() {
  if (!MultiLine()) return;
  int32_t width = 0, height = 0;
  GetContentSize(&width, &height);
  // Each call grows the area by at most one line, and only when the content size lacks room for
  // the text plus twice the bottom margin.
  if (height >= m_contentHeight + 2 * m_margins.bottom) return;
  const int32_t step = LineHeight() + 1;
  m_grown = 1;
  m_textArea.bottom += step;
  SetContentSize(m_textArea.Width(), m_textArea.Height());
  int32_t x = 0, y = 0;
  GetScrollPosition(&x, &y);
  // Scrolling by the height just added keeps the end of the text at the same place in the view.
  ScrollTo(x, y + step);
}

void uiEdit::ShrinkScroll() {
  if (!m_grown) return;
  const int32_t step = LineHeight() + 1;
  // Takes off one line if the text still fits and the area does not fall below the size OnSize
  // noted. With a step of 21, an area of 142, a noted height of 100 and a bottom margin of 4, the
  // text may be at most 113 high.
  if (m_contentHeight + 2 * m_margins.bottom <= m_textArea.Height() - step && m_textArea.Height() - step >= m_refRect.Height()) {
    m_textArea.bottom -= step;
    SetContentSize(m_textArea.Width(), m_textArea.Height());
    int32_t x = 0, y = 0;
    GetScrollPosition(&x, &y);
    ScrollTo(x, std::max(0, y - step));
  }
  // Back at the noted size there is nothing left to take off, so later calls return at once until
  // GrowScroll runs again.
  if (m_textArea.Height() <= m_refRect.Height()) m_grown = 0;
}

fwResult uiEdit::OnSize(int32_t width, int32_t height) {
  m_textArea.SetRect(0, 0, width, height);
  // The size given from outside is the floor for ShrinkScroll; GrowScroll changes only m_textArea.
  m_refRect = m_textArea;
  m_usableW = width - m_margins.left - m_margins.right - m_insetRight;
  m_usableH = height - m_margins.top - m_margins.bottom;
  // Before the first layout there are no cells to place, so only the sizes are noted.
  if (!m_laidOut) return UI_HANDLED;
  if (MultiLine()) {
    const int32_t caret = m_caret;
    LayoutText(0);
    // Put back before UpdateContentHeight, which scrolls to this caret.
    m_caret = caret;
    UpdateContentHeight();
  } else {
    m_offsetX = 0;
    KeepCaretVisible();
  }
  return UI_HANDLED;
}

// ------------------------------------------------------------ painting

fwResult uiEdit::DrawContent(uiPainter* painter, const fwRect* rect) {
  if (painter && rect) PaintBackground(painter->Canvas(), rect);
  return UI_HANDLED_SUCCESS;
}

// Paints from back to front: background, text or hint, then the caret. Present comes after all of
// them.
fwResult uiEdit::OnPaint(const fwRect*) {
  PaintBackground();
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  if (!canvas) return FW_PORT_OK;
  canvas->SetClipRect(&m_textArea);
  DrawCells(painter, (m_flags & UIEDIT_PASSWORD) ? "*" : nullptr);
  // The caret shows only while editing, in the visible half of its blink and without a selection
  // start, so it stays hidden during a drag.
  if (m_caretVisible && m_selStart == -1 && m_editing) {
    fwRect caret;
    if (SingleLine()) {
      const int32_t fontHeight = Font() ? std::max(Font()->GetHeight(), 0) : m_refH;
      // Centres the caret on one line: an area 30 high and a font 20 high give an inset of 5, so
      // the caret runs from 5 to 25.
      const int32_t inset = (m_textArea.Height() - fontHeight) / 2;
      caret.SetRect(m_caretX, m_textArea.top + inset, m_caretX + 2, m_textArea.bottom - inset);
    } else {
      const int32_t fontHeight = Font() && Font()->GetHeight() > 0 ? Font()->GetHeight() : m_refH;
      caret.SetRect(m_caretX, m_caretY, m_caretX + 2, m_caretY + fontHeight);
    }
    painter.FillRect(&caret, UIEDIT_CARET_COLOUR);
  }
  canvas->Present();
  canvas->ResetClipRect();
  return FW_PORT_OK;
}

void uiEdit::DrawCell(uiPainter& painter, fwRect box, const char* text, int32_t index, uint32_t colour) {
  // A selection dragged backwards has its end before its start: start 5 and end 2 mark the cells
  // 2, 3 and 4. A -1 at either end makes lo negative, and nothing is marked.
  const int32_t lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
  if (lo >= 0 && index >= lo && index < hi) {
    box.OffsetRect(kCaretRoom, 0);
    painter.FillRect(&box, UIEDIT_CARET_COLOUR);
    painter.DrawTextAligned(&box, text, UIEDIT_SELECTED_TEXT, 1);
    return;
  }
  // Opens a gap for the caret, which is 2 wide, by moving its own cell and those after it. The box
  // is a copy, so the layout stays as it is.
  if (index >= m_caret) box.OffsetRect(kCaretRoom, 0);
  painter.DrawTextAligned(&box, text, colour, 1);
}

fwRect uiEdit::TextClip() const {
  return fwRect(m_textArea.left + m_margins.left, m_textArea.top + m_margins.top,
                m_textArea.right - m_margins.right - m_insetRight, m_textArea.bottom - m_margins.bottom);
}

void uiEdit::SetRightInset(int32_t pixels) {
  pixels = std::max(0, pixels);
  if (pixels == m_insetRight) return;
  // Applies only the difference and so needs the old inset: going from 10 to 30 takes 20 off
  // m_usableW.
  m_usableW += m_insetRight - pixels;
  m_insetRight = pixels;
  KeepCaretVisible();
  InvalidateRect(nullptr);
}

// m_margins holds four distances, not an area. The usable sizes follow the same sums as in OnSize
// and have to be kept in step with them.
void uiEdit::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_margins.SetRect(left, top, right, bottom);
  m_usableW = m_textArea.Width() - left - right - m_insetRight;
  m_usableH = m_textArea.Height() - top - bottom;
  if (m_laidOut) KeepCaretVisible();
  InvalidateRect(nullptr);
}

void uiEdit::DrawCells(uiPainter& painter, const char* mask) {
  ICanvas* canvas = painter.Canvas();
  // Keeps scrolled cells from painting over the margins or the right inset.
  const fwRect clip = TextClip();
  canvas->SetClipRect(&clip);
  painter.SetAlignment(m_textHorizontal, m_textVertical);
  const int32_t characters = CharacterCount();
  if (characters == 0) {
    if (!m_hint.IsEmpty()) painter.DrawTextAligned(&clip, m_hint.GetString(), m_hintColoured ? m_hintColour : m_textColour, 1);
    canvas->ResetClipRect();
    return;
  }
  // When the edit is neither being edited nor has its list active, the text is drawn from its
  // start, whatever the offsets are.
  const bool scrolled = m_editing || m_listActive;
  for (int32_t i = 0; i < characters; ++i) {
    if (mask) {
      // Masked characters stand in cells of the reference size.
      fwRect box(i * m_refW, 0, (i + 1) * m_refW, m_refH);
      if (SingleLine()) box.bottom = clip.bottom - m_margins.top;
      if (scrolled) box.OffsetRect(m_offsetX, m_offsetY);
      box.OffsetRect(m_margins.left, m_margins.top);
      DrawCell(painter, box, mask, i, m_color0);
      continue;
    }
    const uiEditCell& cell = m_cells[size_t(i)];
    fwRect box = cell.rect;
    if (SingleLine()) {
      const int32_t h = box.Height();
      // Centres the cell in the whole area. The top margin is taken off because it is added again
      // below: area 40, cell 20 and margin 4 give 6 here and 10 in the end.
      box.top = (m_textArea.Height() - h) / 2 - m_margins.top;
      box.bottom = box.top + h;
    }
    if (scrolled) box.OffsetRect(m_offsetX, m_offsetY);
    // Both tests come before the margins are added, as m_usableW does not include them.
    if (box.right < 0 || box.bottom < 0) continue;
    if (box.left >= m_usableW) break;
    box.OffsetRect(m_margins.left, m_margins.top);
    // Nothing is drawn for these cells, but they keep their index, which the selection and the
    // caret count by.
    if (cell.IsNewline() || !cell.units[0]) continue;
    char text[8];
    CellUtf8(cell, text);
    DrawCell(painter, box, text, i, m_textColour);
  }
  canvas->ResetClipRect();
}

void uiEdit::OpenAutoComplete() {
  // One popup at a time: a set m_suggestions ends the call.
  if (m_suggestions || !m_native || !m_parent || !m_parent->Native()) return;
  fwRect area;
  m_parent->Native()->GetRect(2, &area);
  fwRect anchor;
  m_native->GetRect(1, &anchor);
  // Moves the anchor by the parent's origin, then adds 4 above and below, so rows 100 to 130
  // become 96 to 134.
  anchor.OffsetRect(area.left, area.top);
  anchor.top -= 4;
  anchor.bottom += 4;
  auto* popup = new (std::nothrow) uiAutoCompletePopup();
  if (!popup) return;
  if (!popup->Attach(m_parent, this, area, anchor)) {
    delete popup;
    return;
  }
  // Set only after Attach has succeeded; a popup that fails to attach is deleted above and never
  // seen by OnKeyDown.
  m_suggestions = popup;
}
