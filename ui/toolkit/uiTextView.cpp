// The read-only text control (see uiTextView.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiTextView.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Breaks a text into lines or scrolls it as a single line, and paints the result. Lines are kept
// as byte offsets into the one heap copy of the text, which OnPaint slices as it draws. SetText
// replaces the copy and, when wrapping, runs Relayout, which resets the line data before
// ComputeLines fills it. Style, font and wrap limits must therefore be set before SetText. A size
// change just stores new limits, and the lines stay as they were until the next layout. The wrap
// width also decides whether the marquee starts.
constexpr fwResult kWrapLimitsStored = UI_DONE;

// The width of a text in the painter's font (0 for an empty one).
int32_t Measure(uiPainter& painter, const char* text) {
  if (!text || !text[0]) return 0;
  fwSize size = {0, 0};
  painter.MeasureText(text, &size);
  return size.width;
}

}  // namespace

uiTextView::uiTextView() {
  m_lineStarts.Add(0);
}

uiTextView::~uiTextView() {
  // The timer holds a pointer to this object, so it must be stopped before the object goes.
  StopMarquee();
  FreeText();
  m_lineStarts.RemoveAll();
}

void uiTextView::Destroy() {
  FreeText();
  StopMarquee();
  uiControl::Destroy();
}

void uiTextView::FreeText() {
  fw_Free(m_text);
  // Destroy and the destructor both come through here; clearing the pointer keeps the block from
  // being freed twice.
  m_text = nullptr;
}

void uiTextView::SetText(const char* text) {
  char* copy = nullptr;
  if (text) {
    const size_t n = std::strlen(text);
    copy = static_cast<char*>(fw_Alloc(n + 1));
    if (copy) {
      // The copy below leaves out the terminator, so this zeroing supplies it.
      std::memset(copy, 0, n + 1);
      std::memcpy(copy, text, n);
    }
  }
  // The old text is freed after the copy is made, so the argument may point into it. If the
  // allocation failed, the control is left without text.
  FreeText();
  m_text = copy;
  if (style & UITV_WRAP) Relayout();
}

fwResult uiTextView::SetWrapLimits(uint32_t width, uint32_t height) {
  m_wrapWidth = width;
  m_heightLimit = height;
  return kWrapLimitsStored;
}

fwResult uiTextView::OnSize(int32_t width, int32_t height) {
  return SetWrapLimits(uint32_t(width), uint32_t(height));
}

uint32_t uiTextView::LineStart(uint32_t index) const {
  return uint32_t(m_lineStarts.PeekAt(int32_t(index)));
}

// ------------------------------------------------------------ measuring

uint32_t uiTextView::MeasureChars(const char* text, uint32_t count, int32_t* width) {
  if (width) *width = 0;
  if (!text || count == 0) return 0;
  // Whole characters only, never past the terminating zero: a lead byte of
  // 0xF0-0xF4 takes four bytes, and a sequence cut short by the end of the
  // text ends there.
  const size_t available = std::strlen(text);
  size_t taken = 0;
  for (uint32_t i = 0; i < count && taken < available; ++i) {
    taken += ui_Utf8CharLength(text + taken, available - taken);
  }
  if (taken == 0) return 0;
  char* copy = static_cast<char*>(fw_Alloc(taken + 1));
  // Without memory for the copy the width stays 0, but the byte count is still returned, so
  // ComputeLines moves on.
  if (!copy) return uint32_t(taken);
  std::memset(copy, 0, taken + 1);
  std::memcpy(copy, text, taken);
  if (width) {
    uiPainter painter(this);
    *width = Measure(painter, copy);
  }
  fw_Free(copy);
  return uint32_t(taken);
}

int32_t uiTextView::MeasureRange(uint32_t from, uint32_t to) {
  if (!m_text || to <= from) return 0;
  fwString part;
  part.Append(m_text + from, int(to - from));
  uiPainter painter(this);
  return Measure(painter, part.GetString());
}

int32_t uiTextView::TextWidth() {
  if (!m_text) return 0;
  uiPainter painter(this);
  return Measure(painter, m_text);
}

// ------------------------------------------------------------ lines

void uiTextView::ComputeLines() {
  // Each added start goes with one increment of m_lineCount, so the caller must have reset both to
  // a single line.
  if (m_lineStarts.GetCount() == 0) m_lineStarts.Add(0);
  if (!m_text) return;
  const uint32_t length = uint32_t(std::strlen(m_text));
  uint32_t lineWidth = 0;
  uint32_t breakAt = 0;
  uint32_t lineStart = 0;
  uint32_t at = 0;
  while (at < length && m_text[at]) {
    int32_t width = 0;
    const uint32_t taken = MeasureChars(m_text + at, 1, &width);
    if (taken == 0) break;
    const uint32_t next = at + taken;
    const char c = m_text[at];
    const bool lineFeed = c == '\n';
    if (lineFeed) {
      // The next line starts after the feed, so a feed at the end of the text opens one more,
      // empty line that counts towards the height.
      breakAt = next;
      lineWidth += m_wrapWidth + 1;  // always ends the line
    } else if ((style & UITV_BREAK_AT_BLANKS) && c == ' ') {
      breakAt = next;
      lineWidth += uint32_t(width);
    } else {
      lineWidth += uint32_t(width);
    }
    if (lineFeed || lineWidth > m_wrapWidth) {
      // Example: wrap width 50, characters 10 wide, breaking at blanks. In "abc defg" the e brings
      // the line to 60, so the new line starts at byte 4 and carries the width of "de", 20.
      uint32_t start = breakAt;
      uint32_t carried = breakAt == next ? 0 : uint32_t(MeasureRange(breakAt, next));
      // Text since the last break is itself too wide, as in a long word, so the line is cut before
      // the current character.
      if (carried > m_wrapWidth) {
        start = at;
        carried = uint32_t(width);
      }
      if (start > lineStart) {
        ++m_lineCount;
        m_lineStarts.Add(start);
        lineStart = start;
        breakAt = start;
        lineWidth = carried;
      }
      // Otherwise the character is the first of its line and wider than the
      // whole line: it stays there alone rather than leave an empty line.
    }
    at = next;
  }
}

int uiTextView::Relayout() {
  // ComputeLines only counts upwards, so the count must start at 1 again here.
  m_lineCount = 1;
  m_lineStarts.RemoveAll();
  m_lineStarts.Add(0);
  ComputeLines();
  const int32_t fontHeight = m_font ? m_font->GetHeight() : 0;
  // Without a usable font height the total is 0 and nothing grows.
  const uint32_t total = fontHeight > 0 ? m_lineCount * uint32_t(fontHeight) : 0;
  // Five lines of 20 against a limit of 80 grow to 100; a total within the limit changes nothing,
  // so a former growth is not undone here.
  if (total > m_heightLimit) {
    if ((style & UITV_GROW_WINDOW) && m_native) {
      fwRect rect;
      m_native->GetRect(1, &rect);
      rect.bottom = rect.top + int32_t(total);
      SetRect(&rect, 0);
    } else if (style & UITV_GROW_CONTENT) {
      int32_t width = 0, height = 0;
      GetContentSize(&width, &height);
      SetContentSize(width, int32_t(total));
    }
  }
  return 1;
}

// ------------------------------------------------------------ painting

fwResult uiTextView::OnPaint(const fwRect*) {
  PaintBackground();
  fwRect client;
  GetClientRect(&client);
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  fwRect clip = client;
  // Remembered so that the clip is taken off at the end only if it was really set.
  const bool clipped = canvas && canvas->SetClipRect(&clip) == MW_OK;
  painter.SetAlignment(m_textHorizontal, m_textVertical);
  const char* text = m_text ? m_text : "";
  if (style & UITV_WRAP) {
    const int32_t fontHeight = m_font ? m_font->GetHeight() : 0;
    const uint32_t length = uint32_t(std::strlen(text));
    for (uint32_t i = 0; i < m_lineCount; ++i) {
      uint32_t from = LineStart(i);
      uint32_t to = i + 1 < m_lineCount ? LineStart(i + 1) : length;
      // Line starts can outlast their text, for instance after Destroy, so both ends are held
      // within the present length.
      if (from > length) from = length;
      if (to > length) to = length;
      // Drops the feed, then one blank before it, so that the blank at a break does not shift
      // centred or right-aligned text.
      if (to > from && text[to - 1] == '\n') --to;
      if (to > from && text[to - 1] == ' ') --to;
      // An empty line draws nothing but keeps its row, as the position comes from i.
      if (to <= from) continue;
      fwRect line = {client.left, client.top + int32_t(i) * fontHeight, client.right,
                     client.top + int32_t(i + 1) * fontHeight};
      fwString part;
      part.Append(text + from, int(to - from));
      fwRect lineClip = line.Intersect(client);
      // Clips stack: each line's is taken off again after its text.
      const bool clipped = canvas && canvas->SetClipRect(&lineClip) == MW_OK;
      painter.DrawTextAligned(&line, part.GetString(), m_color0, 1);
      if (clipped) canvas->ResetClipRect();
    }
  } else if (text[0]) {
    if (style & UITV_MARQUEE) {
      fwRect copy = client;
      // With a client 200 wide, a text of 300 and offset 0, the second copy starts at 300 + 60 =
      // 360.
      copy.left = client.left + m_marqueeOffset + Measure(painter, text) +
                  client.Width() * kMarqueeGapPercent / 100;
      painter.DrawTextAligned(&copy, text, m_color0, 1);
    }
    fwRect line = client;
    line.left = client.left + m_marqueeOffset;
    painter.DrawTextAligned(&line, text, m_color0, 1);
  }
  if (clipped) canvas->ResetClipRect();
  if (canvas) canvas->Present();
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ marquee

fwResult uiTextView::SetFocus(int focus, int redraw) {
  if (style & UITV_MARQUEE) {
    if (focus == 1) StartMarquee();
    else StopMarquee();
  }
  return uiControl::SetFocus(focus, redraw);
}

void uiTextView::StartMarquee() {
  if (!(style & UITV_MARQUEE)) return;
  // Compared in 64 bits because the wrap width is unsigned. A text exactly as wide as the limit
  // does not scroll.
  if (int64_t(TextWidth()) <= int64_t(m_wrapWidth)) return;
  m_timer.Start(kMarqueePeriod, &uiTextView::OnMarqueeTimer, this, 0);
}

void uiTextView::MarqueeStep() {
  const int32_t width = TextWidth();
  fwRect client;
  GetClientRect(&client);
  if (int64_t(m_marqueeOffset) + width > 0) {
    m_marqueeOffset -= kMarqueeStep;
  } else {
    // The offset jumps to where the trailing copy would be after one more step, so no break shows.
    // With a text of 300 and a gap of 60, offset -300 has the copy at 60, and the new offset is
    // 50.
    m_marqueeOffset = m_marqueeOffset + width + client.Width() * kMarqueeGapPercent / 100 - kMarqueeStep;
  }
  Redraw();
}

// Asks for no redraw itself, so the reset offset shows at the next paint.
void uiTextView::StopMarquee() {
  m_timer.Stop();
  m_marqueeOffset = 0;
}

// Static so that the timer can call it; the argument is the view StartMarquee passed.
fwResult uiTextView::OnMarqueeTimer(void* view) {
  if (view) static_cast<uiTextView*>(view)->MarqueeStep();
  return FW_OK;
}
