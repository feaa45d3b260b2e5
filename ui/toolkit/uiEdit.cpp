// The text edit control (see uiEdit.h): its life, cells and text.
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

namespace {

// Keeps the text as a vector of measured character cells closed by one space, the end cell, with
// m_textLength and m_textWidth as running totals beside it. SetText decodes UTF-8, appends cell by
// cell and finishes the layout; until InitLayout has run it only parks the text in m_pending.
// Edits adjust the totals by the affected cell, then LayoutText places the cells again from their
// stored sizes. Caret and selection are cell indices, while lengths and offsets count UTF-16
// units.
bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

namespace ui_edit {

// Gives 2 for a surrogate pair, 0 at the terminator and 1 for anything else, a lone surrogate
// included, so callers can step through a text by the result. Reading text[1] relies on zero
// termination.
int32_t FirstCharUnits(const char16_t* text) {
  if (!text || !text[0]) return 0;
  return IsHigh(text[0]) && IsLow(text[1]) ? 2 : 1;
}

void CellUtf8(const uiEditCell& cell, char out[8]) {
  char16_t units[5] = {cell.units[0], cell.units[1], cell.units[2], cell.units[3], 0};
  mw_Utf8Encode(units, out, 7);
}

}  // namespace ui_edit

// ------------------------------------------------------------ life

uiEdit::uiEdit() {
  m_textHorizontal = UIALIGN_LEFT;
  m_textVertical = UIALIGN_MIDDLE;
  m_inputModes = {2, 4, 64, 8, 16, 32};
}

uiEdit::~uiEdit() {
  m_pending.Empty();
  m_hasPending = false;
  StopTimers();
  m_cells.clear();
  m_inputModes.clear();
  delete m_format;
  m_format = nullptr;
  delete m_suggestions;
  m_suggestions = nullptr;
  uiEdit::Destroy();
}

void uiEdit::Destroy() {
  ClearCells();
  uiControl::Destroy();
}

void uiEdit::StopTimers() {
  m_caretTimer.Stop();
  m_dragTimer.Stop();
}

fwResult uiEdit::ClearCells() {
  StopTimers();
  m_cells.clear();
  return FW_PORT_OK;
}

int uiEdit::Create(uiWindow* parent, const fwRect* rect, const char* text) {
  // A text set before Create wins: after SetText("a"), Create with "b" shows "a". If the window
  // cannot be made, the pending text stays for another try.
  if (text && !m_hasPending) {
    m_pending = text;
    m_hasPending = true;
  }
  const int result = uiWindow::Create(parent, rect, UIWS_SCROLLBAR);
  if (!result) return result;
  // Replaces flags set earlier, so multi-line, password or suggestion mode has to be chosen after
  // Create.
  m_flags = UIEDIT_SINGLELINE;
  GetClientRect(&m_textArea);
  m_refRect = m_textArea;
  InitLayout();
  LayoutText(0);
  return result;
}

void uiEdit::InitLayout() {
  // Must precede SetText below, which would otherwise park the text as pending again. The star
  // size and usable area must be ready by then too, as measuring and wrapping read them.
  m_laidOut = 1;
  uiPainter painter(this);
  fwSize star;
  painter.MeasureText("*", &star);
  m_refW = star.width;
  m_refH = star.height;
  m_usableW = m_textArea.Width() - m_margins.left - m_margins.right - m_insetRight;
  m_usableH = m_textArea.Height() - m_margins.top - m_margins.bottom;
  m_caretX = m_margins.left;
  m_caretY = m_margins.top;
  fwString text;
  if (m_hasPending) text = m_pending;
  m_pending.Empty();
  m_hasPending = false;
  SetText(text.GetString());
  ScrollToCaret(-1);
}

void uiEdit::SetFlags(uint32_t flags) {
  m_flags = flags;
  if ((flags & UIEDIT_SUGGESTIONS) && m_native) OpenAutoComplete();
  if (!m_laidOut) return;
  // The layout rules changed: every cell is measured and placed again.
  uiPainter painter(this);
  // Measure borrows this painter instead of making one per cell. It lives on this stack frame, so
  // the pointer must be cleared before returning.
  m_measurer = &painter;
  for (size_t i = 0; i < m_cells.size(); ++i) PutCell(&m_cells[i], i ? &m_cells[i - 1] : nullptr);
  m_measurer = nullptr;
  m_textWidth = 0;
  for (size_t i = 0; i + 1 < m_cells.size(); ++i) m_textWidth += m_cells[i].rect.Width();
  LayoutText(0);
  UpdateContentHeight();
  ScrollToCaret(-1);
}

void uiEdit::SetMaxLength(int32_t length) {
  m_maxLength = std::clamp(length, 0, UIEDIT_MAX_LENGTH);
}

void uiEdit::SetFormat(uiEditFormat* format) {
  // Passing the format already attached must not free it, or m_format would dangle.
  if (m_format != format) delete m_format;
  m_format = format;
}

void uiEdit::Notify() {
  fwEvent event = {UIEV_TEXT_CHANGED, 0, reinterpret_cast<uintptr_t>(this), 0};
  uiWindow::DispatchEvent(this, &event);
  if ((m_flags & UIEDIT_SUGGESTIONS) && m_suggestions) m_suggestions->UpdateSuggestions();
}

void uiEdit::Invalidate() {
  InvalidateRect(nullptr);
  Redraw();
}

// ------------------------------------------------------------ cells

void uiEdit::Measure(const uiEditCell& cell, int32_t* w, int32_t* h) {
  *w = 0;
  *h = m_refH;
  // Every cell, newlines and the end cell included, is one star wide: five characters with an
  // 8-pixel star make a text width of 40.
  if ((m_flags & UIEDIT_PASSWORD)) {
    *w = m_refW;
    return;
  }
  if (cell.IsNewline() || !cell.units[0]) return;
  char text[8];
  CellUtf8(cell, text);
  fwSize size;
  if (m_measurer) {
    m_measurer->MeasureText(text, &size);
  } else {
    uiPainter painter(this);
    painter.MeasureText(text, &size);
  }
  *w = size.width;
  if (size.height > 0) *h = size.height;
}

void uiEdit::PutCell(uiEditCell* cell, const uiEditCell* prev) {
  int32_t w = 0, h = 0;
  Measure(*cell, &w, &h);
  int32_t left = prev ? prev->rect.right : 0;
  int32_t top = prev ? prev->rect.top : 0;
  if (MultiLine() && prev && (left + w >= m_usableW || cell->IsNewline())) {
    left = 0;
    top = prev->rect.top + prev->rect.Height() + 1;
  }
  cell->rect.SetRect(left, top, left + w, top + h);
  if (MultiLine()) m_lineCount = top / (LineHeight() + 1) + 1;
  else m_lineCount = 1;
}

// Capacity doubles from 32 to 2048, then gains one last slot, so the end cell still fits behind a
// text of maximum length; at 2049 cells it returns false. Growth may move the cells, so take
// pointers into m_cells only after this call.
bool uiEdit::Reserve() {
  const int32_t count = int32_t(m_cells.size());
  if (count >= m_capacity) {
    if (m_capacity >= UIEDIT_MAX_LENGTH + 1) return false;
    m_capacity = m_capacity ? std::min(m_capacity * 2, UIEDIT_MAX_LENGTH) : 32;
    // The end cell needs one more than the characters.
    if (count >= m_capacity) m_capacity = UIEDIT_MAX_LENGTH + 1;
    m_cells.reserve(size_t(m_capacity));
  }
  return true;
}

int uiEdit::AppendChar(const char16_t* text) {
  const int32_t units = FirstCharUnits(text);
  if (!units) return 0;
  if (!Reserve()) return 0;
  uiEditCell cell;
  for (int32_t i = 0; i < units; ++i) cell.units[i] = text[i];
  PutCell(&cell, m_cells.empty() ? nullptr : &m_cells.back());
  m_cells.push_back(cell);
  m_textLength += units;
  m_textWidth += cell.rect.Width();
  return 1;
}

int uiEdit::InsertChar(const char16_t* text, int32_t index) {
  const int32_t units = FirstCharUnits(text);
  if (!units || index < 0 || index > int32_t(m_cells.size())) return 0;
  if (CharacterCount() >= m_maxLength || !Reserve()) return 0;
  uiEditCell cell;
  for (int32_t i = 0; i < units; ++i) cell.units[i] = text[i];
  PutCell(&cell, index > 0 ? &m_cells[size_t(index - 1)] : nullptr);
  m_cells.insert(m_cells.begin() + index, cell);
  m_textLength += units;
  m_textWidth += cell.rect.Width();
  // Selection ends at or behind the new cell move with their characters: inserting at 2 turns 2..5
  // into 3..6. The caret is left to the caller, as in uiEditFormat::HandleKey.
  if (m_selStart >= 0 && m_selStart >= index) ++m_selStart;
  if (m_selEnd >= 0 && m_selEnd >= index) ++m_selEnd;
  LayoutText(index + 1);
  Notify();
  return units;
}

int uiEdit::ReplaceCharAt(const char16_t* text, int32_t index) {
  if (index < 0 || index >= int32_t(m_cells.size())) return 0;
  uiEditCell& cell = m_cells[size_t(index)];
  m_textLength -= cell.Units();
  m_textWidth -= cell.rect.Width();
  const int32_t units = FirstCharUnits(text);
  uiEditCell fresh;
  for (int32_t i = 0; i < units; ++i) fresh.units[i] = text[i];
  PutCell(&fresh, index > 0 ? &m_cells[size_t(index - 1)] : nullptr);
  cell = fresh;
  m_textLength += units;
  m_textWidth += cell.rect.Width();
  LayoutText(index + 1);
  Notify();
  return units;
}

int uiEdit::DeleteCharAt(int32_t index) {
  const int32_t count = int32_t(m_cells.size());
  if (index < 0 || index >= count) return 0;
  UpdateContentHeight();
  if (FlagsExactlyOne()) KeepCaretVisible();
  uiEditCell& cell = m_cells[size_t(index)];
  m_textLength -= cell.Units();
  m_textWidth -= cell.rect.Width();
  if (index < count - 1) {
    m_cells.erase(m_cells.begin() + index);
    // The caret follows its character: deleting cell 2 moves a caret at 5 to 4 but leaves one at
    // 2.
    if (m_caret > index) --m_caret;
    LayoutText(index);
    ScrollToCaret(-1);
  } else {
    // The last cell (normally the end cell) goes; a caller that cuts the
    // text from its end appends a new end cell afterwards.
    m_cells.pop_back();
    if (m_caret > int32_t(m_cells.size())) m_caret = int32_t(m_cells.size());
  }
  return 1;
}

int uiEdit::DeleteSelection() {
  if (m_selStart < 0 || m_selEnd < 0 || m_selStart == m_selEnd) return 0;
  const int32_t count = int32_t(m_cells.size());
  // The ends may come in either order, and the clamp spares the end cell: with five characters,
  // cells 0 to 5, a selection 2..10 becomes 2..5 and removes cells 4, 3 and 2.
  const int32_t from = std::clamp(std::min(m_selStart, m_selEnd), 0, std::max(count - 1, 0));
  const int32_t to = std::clamp(std::max(m_selStart, m_selEnd), 0, std::max(count - 1, 0));
  m_caret = from;
  for (int32_t i = to - 1; i >= from; --i) {
    uiEditCell& cell = m_cells[size_t(i)];
    m_textLength -= cell.Units();
    m_textWidth -= cell.rect.Width();
    m_cells.erase(m_cells.begin() + i);
  }
  LayoutText(from);
  m_selStart = m_selEnd = -1;
  ScrollToCaret(-1);
  Notify();
  return 1;
}

// The argument does not limit the work: if it equals the cell count nothing happens, otherwise all
// cells are placed again from the first on.
void uiEdit::LayoutText(int32_t from) {
  const int32_t count = int32_t(m_cells.size());
  if (from == count) return;
  for (int32_t i = 0; i < count; ++i) {
    uiEditCell& cell = m_cells[size_t(i)];
    const int32_t w = cell.rect.Width(), h = cell.rect.Height();
    int32_t left = 0, top = 0;
    if (i > 0) {
      const uiEditCell& prev = m_cells[size_t(i - 1)];
      left = prev.rect.right;
      top = prev.rect.top;
      // A newline stays at the end of its row and the next cell starts a new one. Touching the
      // usable width already wraps: at width 95 with 10-pixel cells, nine fit and the tenth (90 +
      // 10) goes down. The left > 0 test avoids another break while the row is still empty.
      if (MultiLine() && (prev.IsNewline() || (left > 0 && left + w >= m_usableW))) {
        left = 0;
        top = prev.rect.top + prev.rect.Height() + 1;
      }
    }
    cell.rect.SetRect(left, top, left + w, top + h);
  }
  if (MultiLine() && count) m_lineCount = m_cells.back().rect.top / (LineHeight() + 1) + 1;
  else m_lineCount = count ? 1 : 0;
}

// ------------------------------------------------------------ text

void uiEdit::SetText(const char* text) {
  if (!m_laidOut) {
    m_pending = text ? text : "";
    m_hasPending = true;
    return;
  }
  const char* source = text ? text : "";
  const int32_t units = mw_Utf8DecodedLength(source);
  std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[size_t(units) + 1]);
  if (!wide) return;
  const int32_t n = mw_Utf8Decode(source, wide.get(), units);
  wide[size_t(n)] = 0;
  m_textLength = 0;
  m_textWidth = 0;
  m_offsetX = m_offsetY = 0;
  m_selStart = m_selEnd = -1;
  m_cells.clear();
  uiPainter painter(this);
  m_measurer = &painter;
  int32_t characters = 0;
  // The limit counts characters, not units: with a limit of 2, "a", a surrogate pair and "b" keep
  // the first two, and i goes 0, 1, 3.
  for (int32_t i = 0; i < n && characters < m_maxLength;) {
    if (!AppendChar(wide.get() + i)) break;
    i += FirstCharUnits(wide.get() + i);
    ++characters;
  }
  AppendChar(u" ");
  m_measurer = nullptr;
  // The end cell is no character: its units do not count.
  m_textLength -= 1;
  m_textWidth -= m_cells.back().rect.Width();
  m_caret = int32_t(m_cells.size()) - 1;
  LayoutText(0);
  UpdateContentHeight();
  if (FlagsExactlyOne()) KeepCaretVisible();
  if (MultiLine()) {
    if (m_flags & UIEDIT_GROWSCROLL) GrowScroll();
    else if (m_flags & UIEDIT_AUTOHEIGHT) AdjustHeight();
  }
  ScrollToCaret(-1);
  Notify();
}

size_t uiEdit::TextBytes() const {
  size_t bytes = 1;
  for (int32_t i = 0; i < CharacterCount(); ++i) {
    char text[8];
    CellUtf8(m_cells[size_t(i)], text);
    bytes += std::strlen(text);
  }
  return bytes;
}

int uiEdit::GetText(char* buffer, size_t capacity) {
  if (!buffer || capacity == 0 || !m_laidOut) return 0;
  buffer[0] = 0;
  if (m_cells.empty()) return 0;
  size_t n = 0;
  // With capacity 4, "aé€" gives "aé": 1 + 2 bytes and the zero fit, three more do not. A cut text
  // still returns 1, so compare with TextBytes to detect it.
  for (int32_t i = 0; i < CharacterCount(); ++i) {
    char text[8];
    CellUtf8(m_cells[size_t(i)], text);
    const size_t len = std::strlen(text);
    if (n + len + 1 > capacity) break;  // whole characters only
    std::memcpy(buffer + n, text, len);
    n += len;
  }
  buffer[n] = 0;
  return 1;
}

int uiEdit::Clear() {
  m_cells.clear();
  if ((m_flags & UIEDIT_GROWSCROLL) && m_grown) {
    OnSize(m_textArea.Width(), m_textArea.Height());
    ScrollTo(0, 0);
    SetContentSize(m_refRect.Width(), m_refRect.Height());
    m_grown = 0;
  }
  // Brings back the end cell, which the clear above removed.
  SetText("");
  ScrollToCaret(-1);
  if (FlagsExactlyOne()) KeepCaretVisible();
  Invalidate();
  return 1;
}

// Turns the caret's cell index into UTF-16 units: behind "a" and a surrogate pair, caret 2 is
// offset 3.
int32_t uiEdit::GetCaretOffset() const {
  int32_t units = 0;
  for (int32_t i = 0; i < m_caret && i < int32_t(m_cells.size()); ++i) units += m_cells[size_t(i)].Units();
  return units;
}

int32_t uiEdit::CellOfOffset(int32_t offset) const {
  int32_t units = 0;
  const int32_t count = int32_t(m_cells.size());
  // An offset inside a pair yields the cell after it: with "a", a pair and "b", offset 2 gives
  // cell 2. One beyond the text gives the end cell.
  for (int32_t i = 0; i < count; ++i) {
    if (units >= offset) return i;
    units += m_cells[size_t(i)].Units();
  }
  return std::max(count - 1, 0);
}
