// The text edit control (see uiEdit.h).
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

namespace {

constexpr uint32_t kCaretBlinkMs = 500;
constexpr uint32_t kDragScrollMs = 100;
constexpr uint8_t kTimerClass = 0;
constexpr int32_t kCaretRoom = 3;  // cells at or after the caret move right by this
constexpr uint32_t kKeyAt = 2070;  // the '@' key

bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The units of the first character of a text: a surrogate pair is one
// character. 0 for an empty text.
int32_t FirstCharUnits(const char16_t* text) {
  if (!text || !text[0]) return 0;
  return IsHigh(text[0]) && IsLow(text[1]) ? 2 : 1;
}

// A cell's character as UTF-8 (at most 4 bytes and a zero byte).
void CellUtf8(const uiEditCell& cell, char out[8]) {
  char16_t units[5] = {cell.units[0], cell.units[1], cell.units[2], cell.units[3], 0};
  mw_Utf8Encode(units, out, 7);
}

}  // namespace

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
  if (text && !m_hasPending) {
    m_pending = text;
    m_hasPending = true;
  }
  const int result = uiWindow::Create(parent, rect, UIWS_SCROLLBAR);
  if (!result) return result;
  m_flags = UIEDIT_SINGLELINE;
  GetClientRect(&m_textArea);
  m_refRect = m_textArea;
  InitLayout();
  LayoutText(0);
  return result;
}

void uiEdit::InitLayout() {
  m_laidOut = 1;
  uiPainter painter(this);
  fwSize star;
  painter.MeasureText("*", &star);
  m_refW = star.width;
  m_refH = star.height;
  m_usableW = m_textArea.Width() - kMarginLeft - kMarginRight - m_insetRight;
  m_usableH = m_textArea.Height() - kMarginTop - kMarginBottom;
  m_caretX = kMarginLeft;
  m_caretY = kMarginTop;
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
  SetText("");
  ScrollToCaret(-1);
  if (FlagsExactlyOne()) KeepCaretVisible();
  Invalidate();
  return 1;
}

int32_t uiEdit::GetCaretOffset() const {
  int32_t units = 0;
  for (int32_t i = 0; i < m_caret && i < int32_t(m_cells.size()); ++i) units += m_cells[size_t(i)].Units();
  return units;
}

int32_t uiEdit::CellOfOffset(int32_t offset) const {
  int32_t units = 0;
  const int32_t count = int32_t(m_cells.size());
  for (int32_t i = 0; i < count; ++i) {
    if (units >= offset) return i;
    units += m_cells[size_t(i)].Units();
  }
  return std::max(count - 1, 0);
}

// ------------------------------------------------------------ caret

void uiEdit::UpdateContentHeight() {
  m_contentHeight = CharacterCount() > 0 ? m_cells[size_t(CharacterCount() - 1)].rect.bottom : m_usableH;
  if (!m_cells.empty()) m_contentHeight = std::max(m_contentHeight, m_cells.back().rect.bottom);
  if (MultiLine()) KeepCaretVisible();
}

void uiEdit::ScrollToCaret(int32_t offset) {
  if (m_cells.empty()) {
    m_caretX = kMarginLeft + m_offsetX;
    m_caretY = kMarginTop + m_offsetY;
    return;
  }
  if (offset != -1) m_caret = CellOfOffset(offset);
  m_caret = std::clamp(m_caret, 0, int32_t(m_cells.size()) - 1);
  const fwRect& cell = m_cells[size_t(m_caret)].rect;
  m_caretX = kMarginLeft + m_offsetX + cell.left;
  m_caretY = kMarginTop + m_offsetY + cell.top;
  if (m_caretX < kMarginLeft) {
    m_offsetX = -cell.left;
    m_caretX = kMarginLeft;
  } else if (cell.right + m_offsetX > m_usableW) {
    m_offsetX = std::min(0, m_usableW - cell.right);
    m_caretX = kMarginLeft + m_offsetX + cell.left;
  }
  if (m_caretY < kMarginTop) {
    m_offsetY = -cell.top;
    m_caretY = kMarginTop;
  }
}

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
      int32_t target = -m_offsetX + need;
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
      if (cell.left + m_offsetX < 0) m_offsetX = -cell.left;
    } else if (cell.left + m_offsetX < 0) {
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
    if (m_textWidth < m_usableW) m_offsetX = 0;
    else m_offsetX = std::min(0, m_usableW - cell.left);
  }
  m_caretX = kMarginLeft + m_offsetX + cell.left;
  m_caretY = kMarginTop + m_offsetY + cell.top;
}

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
      if (here.top / (here.Height() + 1) == 0) return 0;
      // The line above: the cells of a line share their top.
      int32_t i = caret;
      while (i > 0 && m_cells[size_t(i)].rect.top >= here.top) --i;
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
  if (m_format) m_format->UpdateModeAt(GetCaretOffset());
  return 1;
}

int uiEdit::Backspace() {
  if (m_caret <= 0) return 0;
  if (DeleteSelection()) return 1;
  --m_caret;
  if (m_replaceMode) ReplaceCharAt(u"", m_caret);
  else DeleteCharAt(m_caret);
  ScrollToCaret(-1);
  Notify();
  return 1;
}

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
  edit->OnPointerMove(edit->m_lastX, edit->m_lastY);
  return MW_OK;
}

void uiEdit::SetActive(int on) {
  const uint8_t flag = on ? 1 : 0;
  if (flag == m_editing) return;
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
  const bool full = m_replaceMode ? m_caret >= m_maxLength : CharacterCount() >= m_maxLength;
  if (full) return 0;
  switch (m_inputMode) {
    case 2:
    case 4:
    case 64:
      return 0;
    case 8: {
      if (key < 1 || key > 10) return 0;
      const char16_t digit[2] = {char16_t(u'0' + (key - 1)), 0};
      if (m_replaceMode) {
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

fwResult uiEdit::OnKeyDown(uintptr_t keyWord) {
  const uint32_t key = uint32_t(keyWord);
  if (!m_editing) {
    if (key == KC_OK) {
      SetActive(1);
      return UI_HANDLED_SUCCESS;
    }
    return UI_NOT_HANDLED;
  }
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
    case 2054:
    case KC_END:
    case KC_SOFT_LEFT:
    case KC_SOFT_RIGHT:
    case 2058:
    case 2064:
    case 2065:
      break;
    case KC_SPACE: fixed = u' '; break;
    case kKeyAt: fixed = u'@'; break;
    case KC_COMMA: fixed = u','; break;
    case KC_PERIOD: fixed = u'.'; break;
    case KC_SLASH: fixed = u'/'; break;
    default: {
      DeleteSelection();
      if (InsertKey(key)) break;
      // Only a code the edit can hold as one character is inserted.
      if (key == 0 || key > 0xffff || (key >= 0xd800 && key <= 0xdfff)) break;
      fixed = char16_t(key);
      break;
    }
  }
  if (fixed) {
    DeleteSelection();
    const char16_t text[2] = {fixed, 0};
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

fwResult uiEdit::OnReserved27(uintptr_t key) {
  // Not routed by any event; callers empty the edit this way.
  if (!m_editing || key != KC_DELETE) return UI_NOT_HANDLED;
  Clear();
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ height

void uiEdit::AdjustHeight() {
  if (!MultiLine() || !Native()) return;
  const int32_t step = LineHeight() + 1;
  const int32_t margins = kMarginTop + kMarginBottom;
  UpdateContentHeight();
  fwRect rect;
  Native()->GetRect(1, &rect);
  // Line by line: grow while the text does not fit, shrink while it fits a
  // line less (never below one line).
  for (int guard = 0; guard < 4096; ++guard) {
    const int32_t height = rect.Height();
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
  if (height >= m_contentHeight + 2 * kMarginBottom) return;
  const int32_t step = LineHeight() + 1;
  m_grown = 1;
  m_textArea.bottom += step;
  SetContentSize(m_textArea.Width(), m_textArea.Height());
  int32_t x = 0, y = 0;
  GetScrollPosition(&x, &y);
  ScrollTo(x, y + step);
}

void uiEdit::ShrinkScroll() {
  if (!m_grown) return;
  const int32_t step = LineHeight() + 1;
  if (m_contentHeight + 2 * kMarginBottom <= m_textArea.Height() - step && m_textArea.Height() - step >= m_refRect.Height()) {
    m_textArea.bottom -= step;
    SetContentSize(m_textArea.Width(), m_textArea.Height());
    int32_t x = 0, y = 0;
    GetScrollPosition(&x, &y);
    ScrollTo(x, std::max(0, y - step));
  }
  if (m_textArea.Height() <= m_refRect.Height()) m_grown = 0;
}

fwResult uiEdit::OnSize(int32_t width, int32_t height) {
  m_textArea.SetRect(0, 0, width, height);
  m_refRect = m_textArea;
  m_usableW = width - kMarginLeft - kMarginRight - m_insetRight;
  m_usableH = height - kMarginTop - kMarginBottom;
  if (!m_laidOut) return UI_HANDLED;
  if (MultiLine()) {
    const int32_t caret = m_caret;
    LayoutText(0);
    m_caret = caret;
    UpdateContentHeight();
  } else {
    m_offsetX = 0;
    KeepCaretVisible();
  }
  return UI_HANDLED;
}

// ------------------------------------------------------------ pointer

int32_t uiEdit::HitTest(int32_t x, int32_t y) {
  if (!m_editing || CharacterCount() < 1) return -1;
  const int32_t characters = CharacterCount();
  int32_t lastRight = 0;
  for (int32_t i = 0; i < characters; ++i) {
    fwRect r = m_cells[size_t(i)].rect;
    r.OffsetRect(m_offsetX + kMarginLeft, m_offsetY + kMarginTop);
    if (SingleLine()) {
      r.top = m_textArea.top;
      r.bottom = m_textArea.bottom;
    }
    lastRight = r.right;
    if (r.right < m_textArea.left || r.bottom < m_textArea.top) continue;
    if (r.left - kMarginLeft >= m_usableW) break;
    if (r.PtInRect(fwPoint(x, y))) return x >= r.left + r.Width() / 2 ? i + 1 : i;
  }
  if (x <= lastRight && x <= m_usableW) return 0;
  return int32_t(m_cells.size()) - 1;
}

fwResult uiEdit::OnPointerDown(int32_t x, int32_t y) {
  SetFocus(1, 1);
  uiWindow::OnPointerDown(x, y);
  SetActive(1);
  const int32_t cell = HitTest(x, y);
  const int32_t lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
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
  if (m_caret != m_selStart && m_caret != m_selEnd) m_selStart = m_selEnd = m_caret;
  if (m_selStart >= 0) {
    if (x < kMarginLeft || x > m_usableW) {
      m_lastX = x;
      m_lastY = y;
      m_dragTimer.Start(kDragScrollMs, &uiEdit::OnDragTick, this, kTimerClass);
    } else {
      m_dragTimer.Stop();
    }
    const int32_t cell = HitTest(x, y);
    if (cell >= 0) {
      if (cell != m_selEnd && GestureTracker()) GestureTracker()->StopTimer();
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
  m_dragTimer.Stop();
  m_pressedInSel = 0;
  if (m_editing) {
    const int32_t cell = HitTest(x, y);
    if (cell == m_selEnd && m_selStart == m_selEnd) {
      m_selStart = m_selEnd = -1;
    } else if (cell != m_selEnd && m_caret != m_selEnd && cell >= 0) {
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
  if (m_editing && HitTest(x, y) == m_lastTapCell) {
    m_selStart = 0;
    m_selEnd = int32_t(m_cells.size()) - 1;
    m_caret = m_selEnd;
    ScrollToCaret(-1);
    Invalidate();
  }
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ painting

fwResult uiEdit::DrawContent(uiPainter* painter, const fwRect* rect) {
  if (painter && rect) PaintBackground(painter->Canvas(), rect);
  return UI_HANDLED_SUCCESS;
}

fwResult uiEdit::OnPaint(uintptr_t) {
  PaintBackground();
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  if (!canvas) return FW_PORT_OK;
  canvas->SetClipRect(&m_textArea);
  DrawCells(painter, (m_flags & UIEDIT_PASSWORD) ? "*" : nullptr);
  if (m_caretVisible && m_selStart == -1 && m_editing) {
    fwRect caret;
    if (SingleLine()) {
      const int32_t fontHeight = Font() ? std::max(Font()->GetHeight(), 0) : m_refH;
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
  const int32_t lo = std::min(m_selStart, m_selEnd), hi = std::max(m_selStart, m_selEnd);
  if (lo >= 0 && index >= lo && index < hi) {
    box.OffsetRect(kCaretRoom, 0);
    painter.FillRect(&box, UIEDIT_CARET_COLOUR);
    painter.DrawTextAligned(&box, text, UIEDIT_SELECTED_TEXT, 1);
    return;
  }
  if (index >= m_caret) box.OffsetRect(kCaretRoom, 0);
  painter.DrawTextAligned(&box, text, colour, 1);
}

fwRect uiEdit::TextClip() const {
  return fwRect(m_textArea.left + kMarginLeft, m_textArea.top + kMarginTop,
                m_textArea.right - kMarginRight - m_insetRight, m_textArea.bottom - kMarginBottom);
}

void uiEdit::SetRightInset(int32_t pixels) {
  pixels = std::max(0, pixels);
  if (pixels == m_insetRight) return;
  m_usableW += m_insetRight - pixels;
  m_insetRight = pixels;
  KeepCaretVisible();
  InvalidateRect(nullptr);
}

void uiEdit::DrawCells(uiPainter& painter, const char* mask) {
  ICanvas* canvas = painter.Canvas();
  const fwRect clip = TextClip();
  canvas->SetClipRect(&clip);
  painter.SetAlignment(m_textHorizontal, m_textVertical);
  const int32_t characters = CharacterCount();
  if (characters == 0) {
    if (!m_hint.IsEmpty()) painter.DrawTextAligned(&clip, m_hint.GetString(), m_hintColoured ? m_hintColour : m_textColour, 1);
    canvas->ResetClipRect();
    return;
  }
  const bool scrolled = m_editing || m_listActive;
  for (int32_t i = 0; i < characters; ++i) {
    if (mask) {
      // Masked characters stand in cells of the reference size.
      fwRect box(i * m_refW, 0, (i + 1) * m_refW, m_refH);
      if (SingleLine()) box.bottom = clip.bottom - kMarginTop;
      if (scrolled) box.OffsetRect(m_offsetX, m_offsetY);
      box.OffsetRect(kMarginLeft, kMarginTop);
      DrawCell(painter, box, mask, i, m_color0);
      continue;
    }
    const uiEditCell& cell = m_cells[size_t(i)];
    fwRect box = cell.rect;
    if (SingleLine()) {
      const int32_t h = box.Height();
      box.top = (m_textArea.Height() - h) / 2 - kMarginTop;
      box.bottom = box.top + h;
    }
    if (scrolled) box.OffsetRect(m_offsetX, m_offsetY);
    if (box.right < 0 || box.bottom < 0) continue;
    if (box.left >= m_usableW) break;
    box.OffsetRect(kMarginLeft, kMarginTop);
    if (cell.IsNewline() || !cell.units[0]) continue;
    char text[8];
    CellUtf8(cell, text);
    DrawCell(painter, box, text, i, m_textColour);
  }
  canvas->ResetClipRect();
}

void uiEdit::OpenAutoComplete() {
  if (m_suggestions || !m_native || !m_parent || !m_parent->Native()) return;
  fwRect area;
  m_parent->Native()->GetRect(2, &area);
  fwRect anchor;
  m_native->GetRect(1, &anchor);
  anchor.OffsetRect(area.left, area.top);
  anchor.top -= 4;
  anchor.bottom += 4;
  auto* popup = new (std::nothrow) uiAutoCompletePopup();
  if (!popup) return;
  if (!popup->Attach(m_parent, this, area, anchor)) {
    delete popup;
    return;
  }
  m_suggestions = popup;
}
