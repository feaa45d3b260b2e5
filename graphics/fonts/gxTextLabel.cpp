// The text label and its marquee. UI thread.
#include "graphics/fonts/gxTextLabel.h"

#include <initializer_list>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"

// Draws a text once in its rectangle, or as two copies while the marquee runs. Starting the
// marquee fills the scroll state and then the timer; each tick moves the offset that drawing reads
// and has the owner window repaint. Measuring and drawing go through a table of canvas functions
// whose entries may be null.
gxTextLabel* gxTextLabel::gxTextLabelWithFont(mwWindow* owner) { return new (std::nothrow) gxTextLabel(owner); }

gxTextLabel::~gxTextLabel() {
  // Stopped before anything is freed, because the timer's callback holds a bare pointer to this
  // label.
  m_timer.Stop();
  if (m_scroll) {
    *m_scroll = gxScrollState{};
    gx_Free(m_scroll);
    m_scroll = nullptr;
  }
  SetLayout(nullptr);
  m_text.Empty();
}

void gxTextLabel::SetLayout(gxLabelLayout* layout) {
  // Passing the current record again must not free it; null just frees the old one.
  if (m_layout && m_layout != layout) {
    gx_Free(m_layout->buffer);
    gx_Free(m_layout);
  }
  m_layout = layout;
}

void gxTextLabel::SetText(fwWString text) {
  if (m_text.GetLength() > 0 && m_text == text) return;
  m_text.Empty();
  m_length = 0;
  m_changed = 1;
  if (text.GetLength() > 0) {
    m_text = text;
    m_length = text.GetLength();
  }
}

void gxTextLabel::Measure(int32_t* width, int32_t* height, mwCanvas* canvas, gxFont* font) {
  fwSize s(0, 0);
  const gxCanvasTextOps& ops = gx_CanvasTextOps();
  if (m_text.GetLength() > 0 && m_owner && ops.measureString) s = ops.measureString(canvas, font, fwWString(m_text));
  if (width) *width = s.width;
  if (height) *height = s.height;
}

void gxTextLabel::Draw(mwCanvas* canvas, gxFont* font) {
  const gxCanvasTextOps& ops = gx_CanvasTextOps();
  if (!ops.drawText) return;
  const char16_t* text = m_text.GetBuffer();
  if (!m_timer.IsRunning() || !m_scroll) {
    ops.drawText(canvas, font, text, 0, m_length, &rect, kAlignment, 0);
    return;
  }
  int32_t second = 0;
  if (m_scroll->direction == 1)
    second = m_scroll->offset + m_scroll->distance;
  else if (m_scroll->direction == 0)
    second = m_scroll->offset - m_scroll->distance;
  else
    return;
  // With distance 100 and offset -30 in direction 1, the copies stand at -30 and 70, so the second
  // follows the first in from the right.
  for (int32_t dx : {m_scroll->offset, second}) {
    fwRect moved = rect;
    moved.left += dx;
    moved.right += dx;
    ops.drawText(canvas, font, text, 0, m_length, &moved, kAlignment, 0);
  }
}

void gxTextLabel::Redraw() {
  if (!m_owner) return;
  m_owner->InvalidateRect(nullptr, 0);
  m_owner->Update();
}

void gxTextLabel::StartScrolling(int32_t distance, uint32_t period, int32_t step) {
  if (step == 0) return;
  if (!m_scroll) {
    m_scroll = static_cast<gxScrollState*>(gx_Alloc(sizeof(gxScrollState)));
    if (!m_scroll) return;
    *m_scroll = gxScrollState{};
  }
  m_scroll->period = period;
  m_scroll->step = step;
  m_scroll->distance = distance;
  m_scroll->direction = 1;
  // Started last, so a tick finds the state filled. A restart keeps the offset already reached.
  m_timer.Start(period, &gxTextLabel::OnScrollTimerProc, this, 0);
  Redraw();
}

void gxTextLabel::OnScrollTimer() {
  if (!m_timer.IsRunning() || !m_scroll) return;
  const int32_t step = m_scroll->step;
  if (m_scroll->direction == 0 || m_scroll->direction == 3)
    m_scroll->offset = int32_t(uint32_t(m_scroll->offset) + uint32_t(step));
  else
    m_scroll->offset = int32_t(uint32_t(m_scroll->offset) - uint32_t(step));
  // Widened to 64 bits because negating the smallest 32-bit offset would overflow. With distance
  // 100 and step 30 the offset runs -30, -60, -90, and -120 becomes 0.
  const int64_t magnitude = m_scroll->offset < 0 ? -int64_t(m_scroll->offset) : m_scroll->offset;
  if (magnitude >= m_scroll->distance) m_scroll->offset = 0;
  Redraw();
}

fwResult gxTextLabel::OnScrollTimerProc(void* context) {
  if (context) static_cast<gxTextLabel*>(context)->OnScrollTimer();
  return MW_OK;
}
