/*
 * Breaks a UTF-16 text into lines that fit a pixel width and hands them out one by one. Layout
 * picks word or character breaking; both measure through the canvas's text table and store their
 * lines with AddLine as owned copies, which NextLine then walks. Two flags steer this: m_dirty
 * asks for a layout and m_laidOut opens the lines to NextLine, so the order is SetText, Layout,
 * then NextLine until it answers 0. Word breaking hands a run wider than a whole line to a
 * temporary object that breaks it by characters.
 */
#include "middleware/windows/mwTextLines.h"

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "middleware/windows/mwCanvas.h"

namespace {

uint32_t Length16(const char16_t* text) {
  uint32_t n = 0;
  while (text[n]) ++n;
  return n;
}

bool IsWhite(char16_t c) { return fw_IsSpace(c); }

// The canvas's UTF-16 text table (one reference), or null.
ICanvasText* TextTable(ICanvas* canvas) {
  if (!canvas) return nullptr;
  void* out = nullptr;
  if (fw_Failed(fw_QueryInterface(canvas, IID_CANVAS_TEXT, &out))) return nullptr;
  return static_cast<ICanvasText*>(out);
}

// Gives the table's reference back on each way out of a layout; a null table is allowed.
struct TextTableHold {
  ICanvasText* table;
  ~TextTableHold() {
    if (table) table->Release();
  }
};

}  // namespace

// ------------------------------------------------------------ line buffer

mwTextLines::LineBuffer::~LineBuffer() { fw_Free(chars); }

// The sum is taken in 64 bits so it cannot wrap, and the block's byte size must fit 32 bits.
// Starting empty, 5 characters give capacity 6; one more needs 7 and doubles it to 12.
bool mwTextLines::LineBuffer::Append(const char16_t* text, uint32_t n) {
  if (!text) return false;
  if (n == 0) n = Length16(text);
  const uint64_t need = uint64_t(length) + n + 1;
  if (need > UINT32_MAX / sizeof(char16_t)) return false;
  if (need > capacity) {
    // Doubling keeps a long line from being copied at every word.
    const uint64_t doubled = uint64_t(capacity) * 2;
    const uint32_t grownCapacity = uint32_t(doubled > need && doubled <= UINT32_MAX / sizeof(char16_t) ? doubled : need);
    void* grown = nullptr;
    ISystem* system = fw_GetSystem();
    if (chars && system) {
      grown = system->Realloc(chars, size_t(grownCapacity) * sizeof(char16_t));
    } else {
      // Serves the first block and the case without a system object. The old block is freed only
      // after its characters and closing 0 are copied, so a failure leaves the line as it was.
      grown = fw_Alloc(size_t(grownCapacity) * sizeof(char16_t));
      if (grown && chars) std::memcpy(grown, chars, (length + 1) * sizeof(char16_t));
      if (grown) fw_Free(chars);
    }
    if (!grown) return false;
    chars = static_cast<char16_t*>(grown);
    capacity = grownCapacity;
  }
  std::memcpy(chars + length, text, n * sizeof(char16_t));
  length += n;
  chars[length] = 0;
  return true;
}

void mwTextLines::LineBuffer::Trim() {
  while (length > 1 && IsWhite(chars[length - 1])) --length;
  // Until a first Append succeeds there is no block and the length is 0, so nothing is read or
  // written.
  if (chars) chars[length] = 0;
}

// ------------------------------------------------------------ the object

mwTextLines::mwTextLines(ICanvas* canvas, IBase* font, uint32_t limit, const char16_t* text)
    : widthLimit(limit), m_canvas(canvas), m_font(font), m_text(text), m_dirty(1) {
  if (m_canvas) m_canvas->AddRef();
  if (m_font) m_font->AddRef();
}

mwTextLines::~mwTextLines() {
  FreeLines();
  if (m_canvas) m_canvas->Release();
  if (m_font) m_font->Release();
}

// Frees the blocks before the array that holds their addresses, and rewinds the walk so NextLine
// cannot start in the middle of a new layout.
void mwTextLines::FreeLines() {
  for (uint32_t i = 0; i < m_lines.GetCount(); ++i) fw_Free(reinterpret_cast<void*>(m_lines.GetAt(i)));
  m_lines.Free();
  m_lineCount = 0;
  m_cursor = 0;
}

void mwTextLines::SetText(const char16_t* text) {
  // An equal text keeps a layout that is still to come: only a text that was
  // already laid out counts as unchanged.
  if (m_laidOut) m_dirty = 0;
  // The old lines stay stored after a change, but clearing m_laidOut hides them from NextLine
  // until Layout has run.
  if (!text || !text[0] || m_text == text) return;
  m_text = text;
  m_dirty = 1;
  m_laidOut = 0;
}

void mwTextLines::SetCanvasAndFont(ICanvas* canvas, IBase* font) {
  // The new references are taken before the old ones are released, so passing the object already
  // held cannot destroy it in between.
  if (canvas) canvas->AddRef();
  if (font) font->AddRef();
  if (m_canvas) m_canvas->Release();
  if (m_font) m_font->Release();
  m_canvas = canvas;
  m_font = font;
}

int mwTextLines::Layout() {
  if (m_laidOut || !m_dirty) return 0;
  // A new text replaces the lines of the old one.
  FreeLines();
  ++m_layoutRuns;
  const int answer = wordWrap ? LayoutByWords() : LayoutByChars();
  // A breaking that answers 0 leaves the text dirty, so the next Layout tries again, for instance
  // once a canvas or a width limit is set.
  if (answer) {
    m_laidOut = 1;
    m_dirty = 0;
  }
  return answer;
}

int mwTextLines::NextLine(const char16_t** out) {
  if (m_laidOut && m_cursor < m_lineCount) {
    if (out) *out = LineAt(m_cursor);
    ++m_cursor;
    return 1;
  }
  if (out) *out = nullptr;
  m_cursor = 0;
  return 0;
}

void mwTextLines::AddLine(const char16_t* text, uint32_t length) {
  if (!text) return;
  if (length == 0) length = Length16(text);
  auto* copy = static_cast<char16_t*>(fw_Alloc((size_t(length) + 1) * sizeof(char16_t)));
  if (!copy) return;
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  // Until the array takes the address, the copy belongs to this method and must be freed here. The
  // count grows only for stored lines.
  if (!m_lines.Add(reinterpret_cast<fwWord>(copy))) {
    fw_Free(copy);
    return;
  }
  ++m_lineCount;
}

// The length goes along with the pointer, so a piece may lie in the middle of the text without a
// closing 0.
int32_t mwTextLines::Measure(ICanvasText* table, const char16_t* piece, int32_t length) const {
  fwSize size(0, 0);
  if (!table || length <= 0) return 0;
  if (fw_Failed(table->MeasureWideText(m_font, piece, 0, length, &size, MW_WS_KEEP, 0))) return 0;
  return size.width;
}

int mwTextLines::LayoutByChars() {
  if (m_text.GetLength() == 0 || widthLimit == 0 || !m_canvas || !m_font) return 0;
  TextTableHold hold{TextTable(m_canvas)};
  if (!hold.table) return 0;
  return CharBreak(hold.table);
}

// Fills each line while the summed widths stay within the limit; an exact fit still counts. With
// limit 20 and characters 8 wide, two fit (16), the third would make 24 and opens the next line.
int mwTextLines::CharBreak(ICanvasText* table) {
  const char16_t* t = m_text.GetBuffer();
  const uint32_t n = uint32_t(m_text.GetLength());
  const int64_t limit = widthLimit;
  const uint32_t before = m_lineCount;
  uint32_t pos = 0;
  while (pos < n) {
    int64_t width = 0;
    uint32_t count = 0;
    bool lineBreak = false;
    for (uint32_t i = pos; i < n; ++i) {
      const char16_t c = t[i];
      int64_t w = int64_t(Measure(table, t + i, 1)) + charSpacing;
      if (c == 32) w += spaceSpacing;
      const bool last = i == n - 1;
      const bool over = width + w > limit;
      // A carriage return stays in the line's characters but adds no width.
      if (c == 13) {
        ++count;
      } else if (c == 10) {
        lineBreak = true;
        break;
      } else if (!over) {
        ++count;
        width += w;
      }
      if (last || over) break;
    }
    // A character wider than the limit gets a line of its own; without this the position would not
    // advance and the loop would not end.
    if (count == 0 && !lineBreak) count = 1;
    if (count > 0) AddLine(t + pos, count);
    // An empty line, and the one after a closing line feed, is stored as a single space. "a", LF,
    // LF, "b" gives "a", " ", "b"; "ab", LF gives "ab", " ".
    const bool breakIsLast = lineBreak && pos + count == n - 1;
    if (lineBreak && (count == 0 || breakIsLast)) AddLine(u" ", 1);
    pos += count;
    if (lineBreak) ++pos;
  }
  return m_lineCount > before ? 1 : 0;
}

// Without a text table each width counts as 0, so only line feeds split the text.
int mwTextLines::LayoutByWords() {
  TextTableHold hold{TextTable(m_canvas)};
  return WordBreak(hold.table);
}

// With limit 50, words 30 wide and a space of 5, the first word and the space reach 35. The second
// word would make 65, so the first line is closed, its space trimmed, and the word is tried again
// on an empty line.
int mwTextLines::WordBreak(ICanvasText* table) {
  const char16_t* t = m_text.GetBuffer();
  const uint32_t n = uint32_t(m_text.GetLength());
  const int64_t limit = widthLimit;
  LineBuffer line;
  int64_t lineWidth = 0;
  int64_t spaceWidth = -1;
  uint32_t measuredAt = 0xFFFFFFFFu;  // the run whose width measuredWidth holds
  int64_t measuredWidth = 0;
  const uint32_t before = m_lineCount;

  auto endLine = [&]() {
    line.Trim();
    if (line.length > 0) AddLine(line.chars, line.length);
    line.Clear();
    lineWidth = 0;
  };

  // Runs, white and non-white by turns; a leading white run is skipped and
  // a trailing one dropped.
  uint32_t start = 0;
  while (start < n && IsWhite(t[start])) ++start;
  while (start < n) {
    uint32_t end = start + 1;
    const bool white = IsWhite(t[start]);
    while (end < n && IsWhite(t[end]) == white) ++end;
    if (white && end == n) break;
    const uint32_t runLength = end - start;

    // White space at a line's start is dropped. Several line feeds in one white run therefore end
    // one line and leave no blank lines.
    if (white && line.length == 0) {
      start = end;
      continue;
    }
    // A single space (the usual white run) is measured once per layout.
    const bool oneSpace = white && (collapseSpaces || (runLength == 1 && t[start] == 32));
    // -1 means not measured yet; a width of 0 is a valid result and is kept too.
    if (oneSpace && spaceWidth < 0) spaceWidth = Measure(table, u" ", 1);
    // A run that did not fit keeps its width for the next line's try.
    const int64_t runWidth = oneSpace            ? spaceWidth
                             : start == measuredAt ? measuredWidth
                                                   : Measure(table, t + start, int32_t(runLength));
    measuredAt = start;
    measuredWidth = runWidth;
    // Where the run's line break starts (CR LF or LF), or the run's end
    // (LF is white: only a white run holds one).
    uint32_t breakAt = end;
    for (uint32_t i = start; white && i < end; ++i) {
      if (t[i] == 10) {
        breakAt = (i > start && t[i - 1] == 13) ? i - 1 : i;
        break;
      }
    }
    const bool hasBreak = breakAt != end;

    // Too wide for any line: with limit 50 and characters 10 wide, a run of 12 splits into 5, 5
    // and 2.
    if (runWidth > limit) {
      endLine();
      mwTextLines pieces(m_canvas, m_font, widthLimit, nullptr);
      // The run has no closing 0 of its own, so the text is set with an explicit length instead of
      // through the constructor.
      pieces.m_text = fwWString(t + start, int32_t(runLength));
      pieces.LayoutByChars();
      const uint32_t count = pieces.m_lineCount;
      for (uint32_t i = 0; i + 1 < count; ++i) AddLine(pieces.LineAt(i), 0);
      // The last piece is not stored yet but opens the current line, so what follows can still
      // join it; its width is measured anew for that.
      if (count > 0) {
        const char16_t* lastLine = pieces.LineAt(count - 1);
        if (lastLine && line.Append(lastLine, 0)) lineWidth = Measure(table, line.chars, int32_t(line.length));
      }
      start = end;
      continue;
    }
    // This cannot repeat for the same run: endLine sets the width to 0, and a run wider than the
    // limit was handled above.
    if (lineWidth + runWidth > limit) {
      // The run starts the next line.
      endLine();
      continue;
    }
    if (hasBreak) {
      if (breakAt > start) line.Append(t + start, breakAt - start);
      endLine();
      start = end;
      continue;
    }
    if (collapseSpaces && white) line.Append(u" ", 1);
    else line.Append(t + start, runLength);
    lineWidth += runWidth;
    start = end;
  }
  endLine();
  // A text of white space alone still yields one empty line.
  if (m_lineCount == before) AddLine(u"", 0);
  return 1;
}

// ------------------------------------------------------------ ellipsis

fwResult mw_MeasureEllipsis(int kind, ICanvas* canvas, IBase* font, mwEllipsis* out) {
  if (!out || !canvas) return MW_E_INVALID_PARAMETER;
  if (kind == 0) out->text = "...";
  else if (kind == 1) out->text = "..";
  out->length = out->text ? int32_t(std::strlen(out->text)) : 0;
  return canvas->MeasureText(font, out->text, 0, out->length, &out->size);
}
