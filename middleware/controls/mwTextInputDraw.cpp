// The text input's own drawing while no native edit covers it (frame,
// background image, text, password mask, selection), the owner-draw hook,
// its colours, and the multi-line layout: wrapped lines, the visible lines,
// the scroll state and the vertical bar's handler.
#include <algorithm>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwNativeEdit.h"
#include "middleware/controls/mwTextInput.h"
#include "middleware/mwFactory.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwGraphicsPort.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwTextLines.h"
#include "middleware/windows/mwTheme.h"

namespace {

constexpr uint32_t kCharsetUtf8 = 70;
// The paint answer that keeps the control's own drawing from running.
constexpr fwResult kNoOwnDrawing = FW_E_EVT_PASS_DEF_HANDLER;
// What the scroll bar's drag answer carries.
constexpr fwResult kDragAnswer = FW_E_EVT_PROCESS_DEF_HANDLER;
// Last resort of ScrollBarWidthForLayout, when there is neither a bar nor a shell that gives a
// width.
constexpr int32_t kDefaultBarWidth = 8;

// A canvas for measuring outside a paint: the one of the paint in progress,
// else the control's own (given back when done).
class MeasureCanvas {
 public:
  // A canvas of the running paint is only borrowed. Get() returns null when the control has none
  // to give, so callers check it before measuring.
  MeasureCanvas(mwControl* control, mwCanvas* painting) : m_control(control) {
    if (painting) {
      m_canvas = painting;
    } else {
      m_canvas = control->GetCanvas(0);
      m_own = m_canvas != nullptr;
    }
  }
  ~MeasureCanvas() {
    if (m_own) m_control->ReleaseCanvas(m_canvas, 0);
  }
  // A copy would release the same canvas a second time.
  MeasureCanvas(const MeasureCanvas&) = delete;
  MeasureCanvas& operator=(const MeasureCanvas&) = delete;
  mwCanvas* Get() const { return m_canvas; }

 private:
  mwControl* m_control;
  mwCanvas* m_canvas = nullptr;
  bool m_own = false;
};

// Counts UTF-16 units up to the terminator, so a surrogate pair counts as two; null counts as 0.
int32_t Units(const char16_t* text) {
  int32_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

// A one-tile-or-more count in single precision: (value / size) + 0.9999999,
// truncated.
int32_t TileCount(int32_t value, int32_t size) {
  // For 100 over 40 the quotient 2.5 becomes just under 3.5 and gives 3 tiles. The size must not
  // be 0, which DrawFrame checks before it calls.
  const float q = float(value) / float(size);
  return int32_t(q + 0.9999999f);
}

}  // namespace

// ------------------------------------------------------------ colours

mwTextInputColors mwTextInput::Colors() const {
  // Colours set through SetColors win as a whole. Otherwise the built-in values are overwritten by
  // the theme group if there is one; the image stays null in both of these cases, so DrawFrame
  // paints none.
  if (m_colors) return *m_colors;
  mwTextInputColors c = {0x000000, 0xFFFFFF, 0x000000, 0x7DB2FDFD, 0xF5917E, 0xF5917E, nullptr, 0, 0, 0};
  const mwTheme* theme = mwTheme::GetInstance();
  if (const uint32_t* g = theme ? theme->Group(MW_THEME_TEXT_INPUT) : nullptr) {
    c.text = g[0];
    c.background = g[1];
    c.highlightText = g[2];
    c.highlightBackground = g[3];
    c.border = g[4];
    c.highlightBorder = g[5];
    c.imageX = int32_t(g[7]);
    c.imageY = int32_t(g[8]);
    c.repeat = g[9];
  }
  return c;
}

// Has to run again whenever m_colors or m_highlight changes, since the background handed on
// depends on both. Without own colours nothing is changed.
void mwTextInput::ApplyColorTransparency() {
  if (!m_colors) return;
  SetTransparentBackground(m_highlight == 1 ? m_colors->highlightBackground : m_colors->background);
}

// The structure is copied into a block that is allocated on the first call and reused later. The
// copy is shallow: the image member stays the caller's pointer.
fwResult mwTextInput::SetColors(const mwTextInputColors* colors) {
  if (!colors) return MW_E_INVALID_PARAMETER;
  if (!m_colors) m_colors = static_cast<mwTextInputColors*>(fw_Alloc(sizeof(mwTextInputColors)));
  if (!m_colors) return MW_FAIL;
  *m_colors = *colors;
  ApplyColorTransparency();
  // An open native edit draws with its own pair of colours, so they are handed on at once.
  if (m_edit) {
    const fwEditColors pair = {m_colors->text, m_colors->background};
    fw_EditSetColors(m_edit, &pair);
  }
  return MW_OK;
}

// Refused for a disabled control. Otherwise the flag is stored first, because the transparency and
// the repaint further down both read it.
fwResult mwTextInput::SetHighlight(int flag) {
  if (m_style & MWS_DISABLED) return MW_FAIL;
  m_highlight = flag ? 1 : 0;
  ApplyColorTransparency();
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) bar->SelectColorSet1(flag ? 1 : 0);
  // An open auto-fill list goes with the highlight change.
  if (m_autoFillList && (m_autoFillState == 2 || m_autoFillState == 3)) {
    m_autoFillList->OnKillFocus();
    HideAutoFillList();
  } else if (m_autoFillList && (m_autoFillState == 5 || m_autoFillState == 6)) {
    RaiseNotification(MW_TIN_EDIT_END);
  }
  InvalidateRect(nullptr, 0);
  Update();
  return MW_OK;
}

// ------------------------------------------------------------ painting

int32_t mwTextInput::FontSize() const { return int32_t(Property(MW_CPROP_FONT_SIZE)); }

mwWindow* mwTextInput::VerticalBarWindow() const { return mw_WindowOf(m_vbar); }

// The same width is taken off by DrawMultiLine and CountLines, so that lines wrap alike when they
// are counted and when they are drawn.
int32_t mwTextInput::ScrollBarWidthForLayout() {
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) return bar->BarWidth();
  int32_t width = kDefaultBarWidth;
  if (mwEventManager* shell = Shell()) shell->GetDefaultScrollBarWidth(&width);
  return width;
}

// Decides who paints. With a native edit and no hook the edit does; with a hook the hook does, and
// the edit is shown again on top; with neither, MW_OK lets OnDrawControl run.
fwResult mwTextInput::OnOwnerDraw(mwCanvas*, const fwRect*) {
  if (m_edit && !HasDrawHook()) {
    // If the edit cannot be shown, control falls through to MW_OK and the field is painted by its
    // own drawing.
    if (fw_Succeeded(fw_EditShow(m_edit))) return kNoOwnDrawing;
  }
  if (!HasDrawHook()) return MW_OK;
  const fwString display = DisplayText();
  FillDrawInfo(m_edit ? uint8_t(!m_highlight) : m_highlight, 0, display);
  DrawHook()(0, 0, OwnerDrawContext(), m_drawInfo);
  if (m_edit) fw_EditShow(m_edit);
  return kNoOwnDrawing;
}

// Paints the frame over the full control and then the text within the insets. The rectangle starts
// at 0,0, so the coordinates are relative to the control.
fwResult mwTextInput::OnDrawControl(mwCanvas* canvas, const fwRect*) {
  if (!canvas) return MW_FAIL;
  canvas->AddRef();
  // Set for the length of the paint so that a MeasureCanvas made meanwhile borrows this canvas. It
  // is cleared before the reference is given back, so no stale pointer remains.
  m_paintCanvas = canvas;
  const fwRect rect(0, 0, m_rect.Width(), m_rect.Height());
  const mwTextInputColors c = Colors();
  DrawFrame(canvas, rect, c);
  // The order of m_insets is left, top, right, bottom. m_hookInsets is ordered differently: its
  // first two are widths and its last two heights.
  const fwRect area(rect.left + m_insets[0], rect.top + m_insets[1], rect.right - m_insets[2],
                    rect.bottom - m_insets[3]);
  fwRect saved;
  // The old clip is saved because the text is held to the inset area and must not run over the
  // frame; the caller gets its clip back afterwards.
  canvas->GetClipRect(&saved);
  canvas->SetClipRect(&area);
  if (m_textStyle & MW_TIS_MULTI_LINE) DrawMultiLine(canvas, area, c);
  else DrawSingleLine(canvas, area, c);
  canvas->SetClipRect(&saved);
  m_paintCanvas = nullptr;
  canvas->Release();
  return MW_OK;
}

// Fills twice: the plain background first, then the brush of the current state, so the plain
// colour lies beneath the highlight background. The border and the optional image follow.
void mwTextInput::DrawFrame(mwCanvas* canvas, const fwRect& rect, const mwTextInputColors& c) {
  mwColor background = c.background;
  canvas->SetBrushColor(&background, nullptr);
  canvas->FillRect(&rect);
  mwColor brush = m_highlight ? c.highlightBackground : c.background;
  const mwPen pen = {m_highlight ? c.highlightBorder : c.border, 1};
  canvas->SetBrushColor(&brush, nullptr);
  canvas->FillRect(&rect);
  canvas->SetPen(&pen, nullptr);
  canvas->DrawRect(&rect);
  if (!c.image) return;
  mwGraphicsPort* port = mw_GetGraphicsPort();
  IBase* image = port ? port->ImageObject(c.image) : nullptr;
  fwSize size;
  // An image without a positive size is left out, as the size is the divisor in TileCount.
  if (!image || fw_Failed(port->ImageSize(image, &size)) || size.width <= 0 || size.height <= 0) return;
  fwRect K;
  GetClientRect(&K);
  // The image keeps clear of the border by two pixels at the left and top and one at the right and
  // bottom. A position further out is moved in to these limits.
  const int32_t x0 = K.left + 2, y0 = K.top + 2, R = K.right - 1, B = K.bottom - 1;
  const fwPoint at(std::max(c.imageX, x0), std::max(c.imageY, y0));
  // A repeat of 0 tiles both ways, 2 only across and 3 only down; with other values one image is
  // drawn.
  const bool across = c.repeat == 0 || c.repeat == 2, down = c.repeat == 0 || c.repeat == 3;
  // The count starts from the image position as set, not the one moved in. With R at 199, position
  // 0 and a width of 50 it is 4, and the box is then cut from 200 to the 197 pixels right of x =
  // 2.
  const int32_t columns = (R - c.imageX > 0 && across) ? TileCount(R - c.imageX, size.width) : 1;
  const int32_t rows = (B - c.imageY > 0 && down) ? TileCount(B - c.imageY, size.height) : 1;
  // The canvas tiles the image over the whole box it is given: the box
  // holds the counted tiles and stays inside the frame.
  const int64_t w = std::min<int64_t>(int64_t(R) - at.x, int64_t(columns) * size.width);
  // Worked out in 64 bits, because rows times the image height can exceed 32 bits before the
  // minimum cuts it down.
  const int64_t h = std::min<int64_t>(int64_t(B) - at.y, int64_t(rows) * size.height);
  if (w <= 0 || h <= 0) return;
  const fwSize clip{int32_t(w), int32_t(h)};
  const fwSize counts(columns, rows);
  canvas->DrawImage(c.image, &at, &clip, &counts, nullptr, 0, 0);
}

void mwTextInput::DrawSingleLine(mwCanvas* canvas, const fwRect& area, const mwTextInputColors& c) {
  fwRef font;
  *font.Slot() = GetFont();
  if (!font) return;
  mwPen pen = {(m_style & MWS_DISABLED) ? MW_TI_DISABLED_TEXT : (m_highlight ? c.highlightText : c.text), 1};
  fwString shown;
  if (m_textStyle & MW_TIS_PASSWORD) {
    // One star per character, not per byte: the selection is counted in characters, so its
    // positions fit the mask as they fit the text.
    for (int32_t n = mw_Utf8CharCount(m_text.GetString()); n > 0; --n) shown += '*';
  } else {
    shown = m_text;
  }
  const int32_t x = area.left + m_textOffset + 2, y = area.top + 1;
  fwRect box;
  if (m_selStart != m_selEnd) {
    // A selection may run backwards, with its start behind its end.
    const int32_t first = std::min(m_selStart, m_selEnd), last = std::max(m_selStart, m_selEnd);
    // The selection counts characters while MeasureText takes bytes. In "äbc" the character range
    // 1 to 2 becomes the bytes 2 to 3, because ä takes two bytes in UTF-8.
    const int32_t from = mw_Utf8ByteOffset(shown.GetString(), first);
    const int32_t to = mw_Utf8ByteOffset(shown.GetString(), last);
    fwSize before, selected;
    if (from > 0) canvas->MeasureText(font.Get(), shown.GetString(), 0, from, &before);
    canvas->MeasureText(font.Get(), shown.GetString(), from, to - from, &selected);
    box = fwRect(x + before.width, y, x + before.width + selected.width, y + FontSize());
    mwColor selection = MW_TI_SELECTION, old = MW_COLOR_NONE;
    // The previous brush is kept and put back after the box, so that the selection colour does not
    // stay in the canvas.
    canvas->SetBrushColor(&selection, &old);
    canvas->FillRect(&box);
    canvas->SetBrushColor(&old, nullptr);
  }
  const fwRect textRect(x, y, area.right, area.bottom - 1);
  // Without a selection, or with one that has no extent, a single pass in one colour is enough.
  if (box.IsRectEmpty()) {
    canvas->SetPen(&pen, nullptr);
    canvas->DrawText(font.Get(), shown.GetString(), 0, shown.GetLength(), &textRect);
    return;
  }
  // The selected characters in white over the box, the others in the pen's
  // colour (white all over would vanish on a light background): the text
  // is drawn through three column strips.
  const mwPen white = {MW_TI_SELECTED_TEXT, 1};
  const fwRect strips[3] = {
      fwRect(area.left, area.top, std::min(box.left, area.right), area.bottom),
      fwRect(std::max(box.left, area.left), area.top, std::min(box.right, area.right), area.bottom),
      fwRect(std::max(box.right, area.left), area.top, area.right, area.bottom),
  };
  // With an area from 0 to 100 and a box from 30 to 60 the strips are 0 to 30, 30 to 60 and 60 to
  // 100. The whole text is drawn at the same place each time, so the glyphs do not shift and only
  // the clip decides what shows.
  for (int i = 0; i < 3; ++i) {
    // A box that reaches past the area leaves a strip with nothing in it, as happens when long
    // text is scrolled sideways.
    if (strips[i].IsRectEmpty()) continue;
    canvas->SetClipRect(&strips[i]);
    canvas->SetPen(i == 1 ? &white : &pen, nullptr);
    canvas->DrawText(font.Get(), shown.GetString(), 0, shown.GetLength(), &textRect);
  }
  // Back to the clip that OnDrawControl set, for what it may still draw.
  canvas->SetClipRect(&area);
}

void mwTextInput::DrawMultiLine(mwCanvas* canvas, const fwRect& area, const mwTextInputColors& c) {
  fwRef font;
  *font.Slot() = GetFont();
  if (!font) return;
  const int32_t barWidth = Multi() ? ScrollBarWidthForLayout() : 0;
  const int32_t x = area.left + m_textOffset + 2;
  int32_t y = area.top + 1;
  // A changed text makes the kept line layout useless, so it is thrown away and built anew from
  // m_text.
  if (m_textChanged) {
    delete m_lines;
    m_lines = nullptr;
  }
  // At least 1, because the width is passed on as unsigned and a negative one would turn into a
  // huge value.
  const int32_t width = std::max(area.right - barWidth - x, 1);
  // The layout in m_lines is shared with DisplayText and CountLines. A kept one gets the present
  // canvas and font but no new width.
  if (!m_lines) {
    fwWString wide;
    wide.Decode(kCharsetUtf8, m_text.GetString());
    m_lines = new (std::nothrow) mwTextLines(canvas, font.Get(), uint32_t(width), wide.GetBuffer() ? wide.GetBuffer() : u"");
    if (!m_lines) return;
    // Has to be set before Layout, which does the wrapping.
    m_lines->wordWrap = 1;
  } else {
    m_lines->SetCanvasAndFont(canvas, font.Get());
  }
  m_lines->Layout();
  // The flag is cleared only once the layout is complete; otherwise the next user starts over.
  if (m_lines->LaidOut()) m_textChanged = 0;
  const int32_t fs = FontSize();
  // Worked out once, while still 0: a height of 60 with a font size of 16 gives 3 full lines. The
  // loop below draws one more, so that the 12 pixels left over show the top of the fourth.
  if (m_visibleLines == 0 && fs > 0) m_visibleLines = m_rect.Height() / fs;
  const mwPen pen = {(m_style & MWS_DISABLED) ? MW_TI_DISABLED_TEXT : (m_highlight ? c.highlightText : c.text), 1};
  const mwPen white = {MW_TI_SELECTED_TEXT, 1};
  ICanvasText* text = canvas;
  const bool selection = m_selStart != m_selEnd;
  // The character index where each line starts (UTF-16 units).
  int32_t lineStart = 0;
  // Adds up the lines scrolled off the top, since the selection is compared with positions in the
  // whole text and not in the visible part.
  for (int32_t i = 0; i < m_firstVisible && uint32_t(i) < m_lines->LineCount(); ++i) lineStart += Units(m_lines->LineAt(uint32_t(i)));
  mwColor old = MW_COLOR_NONE;
  canvas->SetBrushColor(nullptr, &old);
  int32_t drawn = 0;
  for (uint32_t index = uint32_t(std::max(m_firstVisible, 0)); index < m_lines->LineCount() && drawn <= m_visibleLines;
       ++index, ++drawn) {
    const char16_t* line = m_lines->LineAt(index);
    const int32_t length = Units(line);
    bool selected = false;
    if (selection && m_selStart >= lineStart && m_selStart < lineStart + length) {
      const int32_t offset = m_selStart - lineStart;
      fwSize before, rest;
      if (offset > 0) text->MeasureWideText(font.Get(), line, 0, offset, &before, MW_WS_KEEP, 0);
      text->MeasureWideText(font.Get(), line, offset, length - offset, &rest, MW_WS_KEEP, 0);
      mwColor box = MW_TI_SELECTION;
      canvas->SetBrushColor(&box, nullptr);
      const fwRect r(x + before.width, y, x + before.width + rest.width, y + fs);
      canvas->FillRect(&r);
      selected = true;
    }
    canvas->SetPen(selected ? &white : &pen, nullptr);
    const fwRect r(x, y, area.right, area.bottom);
    text->DrawWideText(font.Get(), line, 0, length, &r, MW_WS_KEEP, 0);
    // Moved on for each line, selected or not, to keep the start in step with the index.
    lineStart += length;
    y += fs;
  }
  canvas->SetBrushColor(&old, nullptr);
  // The layout keeps no canvas beyond the paint.
  m_lines->SetCanvasAndFont(nullptr, nullptr);
}

// ------------------------------------------------------------ owner draw text

fwString mwTextInput::DisplayText() {
  // Single-line text is returned unchanged. For multi-line text the wrapped lines are joined with
  // line breaks, so the owner-draw hook gets the wrapping ready-made; without a font or canvas the
  // result is empty.
  if (!(m_textStyle & MW_TIS_MULTI_LINE)) return m_text;
  fwString display;
  if (m_text.IsEmpty()) return display;
  fwRef font;
  *font.Slot() = GetFont();
  if (!font) return display;
  MeasureCanvas canvas(this, m_paintCanvas);
  if (!canvas.Get()) return display;
  int32_t width = m_rect.Width() - 2;
  // The first two hook insets are the horizontal ones, so only they narrow the line.
  if (HasDrawHook() && m_hookInsets) width -= m_hookInsets[0] + m_hookInsets[1];
  if (m_textChanged || !m_lines) {
    delete m_lines;
    fwWString wide;
    wide.Decode(kCharsetUtf8, m_text.GetString());
    m_lines = new (std::nothrow) mwTextLines(canvas.Get(), font.Get(), uint32_t(std::max(width, 1)),
                                             wide.GetBuffer() ? wide.GetBuffer() : u"");
    if (!m_lines) return display;
    m_lines->wordWrap = 1;
  } else {
    m_lines->SetCanvasAndFont(canvas.Get(), font.Get());
  }
  m_lines->Layout();
  if (m_lines->LaidOut()) m_textChanged = 0;
  for (uint32_t i = 0; i < m_lines->LineCount(); ++i) {
    fwWString line(m_lines->LineAt(i));
    fwString utf8;
    // An empty line skips the conversion but still gets its line break. The last line gets one
    // too: lines "ab" and "cd" give "ab\r\ncd\r\n".
    if (line.GetLength() > 0) line.Encode(kCharsetUtf8, utf8);
    display += utf8;
    display += "\r\n";
  }
  m_lines->SetCanvasAndFont(nullptr, nullptr);
  return display;
}

// ------------------------------------------------------------ multi-line layout

int32_t mwTextInput::CountLines(const char* text, bool ownText) {
  fwRef font;
  *font.Slot() = GetFont();
  // A result of 0 also stands for "could not measure"; UpdateScrollState counts again as long as
  // its line count is 0.
  if (!font) return 0;
  MeasureCanvas canvas(this, m_paintCanvas);
  if (!canvas.Get()) return 0;
  // The insets and the two pixels before the text are taken off as in DrawMultiLine, so the count
  // matches the lines drawn.
  int32_t width = m_rect.Width() - m_insets[2] - m_insets[0] - 2;
  if (Multi()) width -= ScrollBarWidthForLayout();
  width = std::max(width, 1);
  // Other text, such as the part up to the caret, is laid out in a temporary object. It must not
  // touch m_lines or m_textChanged, which belong to the control's own text.
  if (!ownText) {
    fwWString wide;
    wide.Decode(kCharsetUtf8, text);
    mwTextLines lines(canvas.Get(), font.Get(), uint32_t(width), wide.GetBuffer() ? wide.GetBuffer() : u"");
    lines.wordWrap = 1;
    lines.Layout();
    return int32_t(lines.LineCount());
  }
  if (m_textChanged || !m_lines) {
    delete m_lines;
    fwWString wide;
    wide.Decode(kCharsetUtf8, m_text.GetString());
    m_lines = new (std::nothrow) mwTextLines(canvas.Get(), font.Get(), uint32_t(width),
                                             wide.GetBuffer() ? wide.GetBuffer() : u"");
    if (!m_lines) return 0;
    m_lines->wordWrap = 1;
  } else {
    m_lines->SetCanvasAndFont(canvas.Get(), font.Get());
  }
  m_lines->Layout();
  if (m_lines->LaidOut()) m_textChanged = 0;
  const int32_t count = int32_t(m_lines->LineCount());
  // The canvas may be given back when this method returns, so the kept layout must not go on
  // pointing to it.
  m_lines->SetCanvasAndFont(nullptr, nullptr);
  return count;
}

// Brings the line count, content size, bar range and scroll offset in line with the text and,
// during an edit, with the caret. Returns 0 for a single-line field and 1 otherwise; with a draw
// hook nothing is computed.
int mwTextInput::UpdateScrollState() {
  if (!(m_textStyle & MW_TIS_MULTI_LINE)) return 0;
  if (HasDrawHook()) return 1;
  // Comes first because the height and the bar range are derived from it. CountLines also clears
  // m_textChanged when its layout completes.
  if (m_lineCount == 0 || m_textChanged) m_lineCount = CountLines(nullptr, true);
  const int32_t width = m_rect.Width();
  int32_t lineHeight = 0;
  {
    fwRef font;
    *font.Slot() = GetFont();
    mwGraphicsPort* port = mw_GetGraphicsPort();
    IBase* object = (font && port) ? port->FontObject(font.Get()) : nullptr;
    if (object) lineHeight = port->FontLineHeight(object);
  }
  // A font without a line height steps by its size, and never by 0.
  if (lineHeight <= 0) lineHeight = std::max(FontSize(), 1);
  // Insets of 2 and ten lines of 16 pixels give 2 + 160 + 2 = 164.
  const int32_t height = width < 1 ? 0 : m_insets[1] + lineHeight * m_lineCount + m_insets[3];
  int32_t offset = 0;
  if (m_edit) {
    if (m_visibleLines == 0) m_visibleLines = m_rect.Height() / lineHeight;
    // The edit reports the caret in UTF-16 units, while m_text is UTF-8, so the position is
    // converted to a byte offset before the text is cut.
    uint32_t caret = 0;
    fw_EditGetSelection(m_edit, &caret);
    // The text up to the caret and one character more.
    const int32_t atCaret = mw_Utf8OffsetOfUnits(m_text.GetString(), int32_t(caret));
    const int32_t end = atCaret + mw_Utf8ByteOffset(m_text.GetString() + atCaret, 1);
    fwString prefix = m_text.Mid(0, end);
    // The number of lines up to the caret is the caret's line, counted from 1; m_topLine is
    // counted the same way.
    const int32_t caretLine = CountLines(prefix.GetString(), false);
    if (caretLine < m_topLine) m_topLine = caretLine;
    else if (caretLine > m_topLine + m_visibleLines - 1) m_topLine = caretLine - m_visibleLines + 1;
    if (m_topLine < 0) m_topLine = 0;
    if (height > m_rect.Height()) {
      offset = std::min((m_topLine - 1) * lineHeight, height - lineHeight * m_visibleLines);
      if (offset < 0) offset = 0;
    }
  }
  SetContentSize(width, height);
  if (mwScrollBar* bar = mw_ScrollBarOf(m_vbar)) {
    // Stored as an mwTextInput pointer, since OnScrollBarNotify casts it straight back to that
    // type. A base class pointer could hold a different address.
    bar->SetProperty(MW_PROP_USER_DATA, reinterpret_cast<uintptr_t>(this));
    bar->SetNotifyHandler(&OnScrollBarNotify);
    // The range is the line count times the font size, the same unit in which OnScrollBarNotify
    // sets the position.
    bar->SetRange(uint32_t(m_lineCount * FontSize()));
    bar->Update();
    m_firstVisible = 0;
  }
  ScrollTo(0, offset);
  Update();
  return 1;
}

// Turns presses and drags of the bar into a new first visible line, then moves the bar and
// repaints. Scrolling goes by whole lines; the bar itself counts in font-size steps.
fwResult mwTextInput::OnScrollBarNotify(fwEvent* event, uintptr_t userData) {
  auto* self = reinterpret_cast<mwTextInput*>(userData);
  if (!self || !event) return MW_FAIL;
  const int32_t lines = self->m_lineCount, visible = self->m_visibleLines;
  // A font size of 0 moves by whole lines of one pixel.
  const int32_t fs = std::max(self->FontSize(), 1);
  int32_t first = self->m_firstVisible;
  bool applied = false;
  fwResult result = MW_OK;
  if (event->id == MW_SBN_VPRESS) {
    switch (event->param1) {
      case MW_SB_LINE_UP:
        first = std::max(first - 1, 0);
        applied = true;
        break;
      case MW_SB_LINE_DOWN:
        if (first < lines - visible) {
          ++first;
          applied = true;
        }
        break;
      case MW_SB_PAGE_UP: {
        const int32_t n = first > visible ? first - visible : 0;
        if (n < lines) {
          first = n;
          applied = true;
        }
        break;
      }
      case MW_SB_PAGE_DOWN: {
        int32_t n = first + visible;
        if (lines - n < visible) n = lines - visible - 1;
        n = std::max(n, 0);
        if (n < lines) {
          first = n;
          applied = true;
        }
        break;
      }
      default: break;
    }
  } else if (event->id == MW_SBN_VDRAG) {
    // The cast through intptr_t keeps the sign: a positive distance moves down the text, a
    // negative one up.
    const int32_t d = int32_t(intptr_t(event->param2));
    const int32_t limit = std::max(lines - visible, 0);
    if (d > 0) {
      // A drag of up to one font size moves a single line.
      if (d <= fs) {
        first = std::min(first + 1, limit);
      } else {
        // At a font size of 16 a drag of 40 gives k = 2 and moves 3 lines. With three visible
        // lines a drag of 64 gives k = 4, more than a page, and goes to the end.
        const int32_t k = d / fs;
        first = k + 1 <= visible ? first + k + 1 : lines - visible;
        first = std::min(first, limit);
      }
    } else {
      const int32_t e = -d;
      if (e <= fs) {
        first = std::max(first - 1, 0);
      } else {
        const int32_t k = e / fs;
        first = (k + 1 <= visible && first >= k + 1) ? first - (k + 1) : 0;
      }
    }
    // Needed for text shorter than the view: two lines with three visible make the jump to the end
    // come out as -1.
    first = std::max(first, 0);
    applied = true;
    result = kDragAnswer;
  }
  if (applied) {
    self->m_firstVisible = first;
    if (mwScrollBar* bar = mw_ScrollBarOf(self->m_vbar)) {
      bar->SetPosition(uint32_t(first * fs));
      bar->Update();
    }
    self->InvalidateRect(nullptr, 0);
  }
  self->Update();
  return result;
}

// ------------------------------------------------------------ preferred size

fwResult mwTextInput::GetPreferredSize(char16_t reference, int32_t columns, int32_t rows, fwSize* out) {
  // Measures one reference character, lets the edit work out the size for the wanted columns and
  // rows, and then adds the hook insets and the vertical bar.
  if (!out) return MW_E_INVALID_PARAMETER;
  fwRef font;
  *font.Slot() = GetFont();
  if (!font) return MW_FAIL;
  MeasureCanvas canvas(this, m_paintCanvas);
  if (!canvas.Get()) return MW_FAIL;
  // Without a reference character the width of "a" stands for a column.
  const char16_t c = reference ? reference : u'a';
  fwSize cell;
  ICanvasText* text = canvas.Get();
  if (fw_Failed(text->MeasureWideText(font.Get(), &c, 0, 1, &cell, MW_WS_KEEP, 0))) return MW_FAIL;
  // Goes into fw_EditCalcSize as columns and rows and comes back as the size.
  fwSize size(columns, rows);
  const fwResult result =
      fw_EditCalcSize(0, 0, uintptr_t(uint32_t(cell.width)), uintptr_t(uint32_t(cell.height)), &size);
  if (HasDrawHook() && m_hookInsets) {
    const int32_t* i = m_hookInsets;
    if (i[0] || i[1] || i[2] || i[3]) {
      size.width += i[0] + i[1];
      size.height += i[2] + i[3];
    }
  }
  fwRect bar;
  GetVScrollBarRect(&bar);
  // Added after the edit's own calculation, which is not told about the bar. The size is written
  // out even if that calculation failed, so callers have to look at the result.
  size.width += bar.Width();
  *out = size;
  return result;
}
