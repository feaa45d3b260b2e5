// The scroll bar (see uiScrollBar.h).
#include "ui/toolkit/uiScrollBar.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Turns a scroll range and position into a thumb rectangle and paints it over a track. The toolkit
// reaches a bar through g_scrollBars, whose setters store the values, recompute and redraw.
// ComputeThumbLength has to run before UpdateThumb, because the offset is worked out from the free
// track and thumb length that it leaves behind. Painting is gated by m_shown, which the hide timer
// governs for auto-hiding bars and the thumb length for others. The look (image ids and sizes) is
// optional, and both drawing methods have a plain fallback without it.
constexpr int32_t kVertical = 2;
constexpr uint8_t kHideTimerClass = 2;
constexpr int32_t kTopOfStack = 0x7fffffff;
constexpr mwColor kShadeBase = 0x64000000;
constexpr mwColor kThumbEdge = 0x64222222;

// An unchecked downcast: the window must really be a uiScrollBar. Null stays null, so callers can
// test the result.
uiScrollBar* BarOf(uiWindow* window) { return static_cast<uiScrollBar*>(window); }

// The scroll bar control as the toolkit windows reach it.
class ToolkitScrollBars final : public uiScrollBarControl {
 public:
  uiWindow* Create(uiWindow* owner, const fwRect* rect, int32_t flags) override {
    return uiScrollBar::CreateFor(owner, rect, flags);
  }

  void SetRange(uiWindow* window, int32_t start, int32_t end) override {
    uiScrollBar* bar = BarOf(window);
    if (!bar) return;
    bar->SetRange(start, end);
    bar->ComputeThumbLength();
    bar->UpdateThumb();
    bar->Redraw();
  }

  int32_t GetPosition(uiWindow* window) override { return window ? BarOf(window)->Position() : 0; }

  void SetPosition(uiWindow* window, int32_t position) override {
    uiScrollBar* bar = BarOf(window);
    if (!bar) return;
    // The end is applied first and the start last, so the start wins if the range is reversed.
    // With range 0 to 300, position 350 becomes 300 and -5 becomes 0.
    if (position > bar->RangeEnd()) position = bar->RangeEnd();
    if (position < bar->RangeStart()) position = bar->RangeStart();
    bar->SetPosition(position);
    bar->UpdateThumb();
    // Must come before the redraw: it sets m_shown, without which OnPaint would skip an
    // auto-hiding bar.
    if (bar->Flags() & UISB_AUTOHIDE) bar->StartHideTimer();
    bar->Redraw();
  }
};

ToolkitScrollBars g_scrollBars;

// Copies one level into the three low bytes over the fixed top byte, so 0x67 gives 0x64676767.
// Negative levels, which wide thumbs produce in DrawThumb, become 0 instead of wrapping to a
// bright value.
mwColor Grey(int32_t level) {
  if (level < 0) level = 0;
  const uint32_t g = uint32_t(level) & 0xffu;
  return kShadeBase | g << 16 | g << 8 | g;
}

}  // namespace

void uiScrollBar::Install() { ui_SetScrollBarControl(&g_scrollBars); }

uiWindow* uiScrollBar::CreateFor(uiWindow* owner, const fwRect* rect, int32_t flags) {
  auto* bar = new (std::nothrow) uiScrollBar();
  if (!bar) return nullptr;
  if (!bar->Create(owner, rect, kVertical, flags)) {
    delete bar;
    return nullptr;
  }
  // ComputeThumbLength leaves m_shown alone until a callback is set, so a bar that does not
  // auto-hide depends on this to become visible.
  bar->SetScrollCallback(&uiWindow::OnScrollBarNotify);
  return bar;
}

// Runs the teardown again after an explicit Destroy; FreeLook tolerates that because it clears
// m_look.
uiScrollBar::~uiScrollBar() { uiScrollBar::Destroy(); }

void uiScrollBar::Destroy() {
  // The timer holds a raw pointer to this bar, so it is stopped before anything is released.
  StopHideTimer();
  FreeLook();
  uiControl::Destroy();
}

int uiScrollBar::Create(uiWindow* owner, const fwRect* rect, int32_t, int32_t flags) {
  if (!owner || !rect || m_native) return 0;
  // Loaded before the strip is computed, since the thickness comes from the look. LoadLook keeps
  // no look without an image for part 9, the part whose width is read next.
  LoadLook();
  m_thickness = m_look ? m_look->Part(9).width : kDefaultThickness;
  m_orientation = kVertical;
  m_flags = flags | UISB_CREATED;
  // Only the right edge of the given rectangle is taken: with right 480 and thickness 10 the bar
  // spans 470 to 480.
  const fwRect strip(rect->right - m_thickness, rect->top, rect->right, rect->bottom);
  // An owner with an own off-screen buffer gets the bar as a window over
  // it, others as a child.
  if (!uiWindow::Create(owner->HasOwnBuffer() ? nullptr : owner, &strip, 0)) return 0;
  // The window may have been made without a parent above, so the owner is linked here in both
  // cases. HideNow and ComputeThumbLength rely on m_parent.
  SetParentWindow(owner);
  SetProperty(MW_PROP_ORDER, uintptr_t(kTopOfStack));
  GetClientRect(&m_trackRect);
  return 1;
}

void uiScrollBar::LoadLook() {
  FreeLook();
  IResourceManager* resources = uiAppContext::ResourceManager();
  // Leaving m_look null is a normal outcome: the bar then uses the default thickness, a filled
  // track and a line-drawn thumb.
  if (!resources || resources->GetScrollBarImageId(9) == 0) return;
  m_look = static_cast<uiScrollBarLook*>(fw_AllocZero(sizeof(uiScrollBarLook)));
  if (!m_look) return;
  for (int part = 1; part <= 16; ++part) {
    uiScrollBarLookPart& entry = m_look->parts[part - 1];
    entry.imageId = resources->GetScrollBarImageId(part);
    // A part without an image keeps the zeros of the allocation, so it takes no room in the size
    // sums and is skipped when drawing.
    if (entry.imageId) {
      const fwSize size = resources->GetImageSize(entry.imageId);
      entry.width = size.width;
      entry.height = size.height;
    }
  }
}

void uiScrollBar::FreeLook() {
  if (uiScrollBarLook* look = m_look) {
    m_look = nullptr;
    fw_Free(look);
  }
}

// ------------------------------------------------------------ thumb

void uiScrollBar::ComputeThumbLength() {
  m_thumbLength = 0;
  m_freeTrack = 0;
  fwRect client;
  GetClientRect(&client);
  const int64_t view = int64_t(client.bottom) - client.top;
  // The range counts scrollable distance, so the full content is the range plus one view. With a
  // view and track of 400 and range 0 to 1200, the total is 1600 and the thumb 400 * 400 / 1600 =
  // 100. The 64-bit sums keep the differences from overflowing.
  const int64_t total = (int64_t(m_rangeEnd) - m_rangeStart) + view;
  const int64_t track = int64_t(m_trackRect.bottom) - m_trackRect.top;
  // An empty or reversed range fails this test, which leaves the length 0 and so no thumb to draw.
  if (total > 0 && view < total) {
    m_thumbLength = int32_t(double(track * view) / double(total));
    if (m_look) {
      // Very long content would shrink the thumb below its two end caps, so their combined height
      // is the minimum.
      const int32_t least = m_look->Part(10).height + m_look->Part(8).height;
      if (m_thumbLength < least) m_thumbLength = least;
    }
  }
  // Taken after the minimum is applied, so that a thumb at the range end still stops at the
  // track's bottom.
  m_freeTrack = int32_t(track - m_thumbLength);
  // Auto-hiding bars are left out because StartHideTimer and HideNow decide their visibility.
  if (m_parent && m_callback && !(m_flags & UISB_AUTOHIDE)) m_shown = m_thumbLength > 0 ? 1 : 0;
}

void uiScrollBar::UpdateThumb() {
  // Scales the position onto the free track: 300 free, position 600 of 1200 gives offset 150. The
  // test for an end below 1 also avoids dividing by zero.
  m_thumbOffset = m_rangeEnd < 1 ? 0 : int32_t(double(m_freeTrack) * double(m_position) / double(m_rangeEnd));
  m_thumbRect = m_trackRect;
  m_thumbRect.top = m_trackRect.top + m_thumbOffset;
  m_thumbRect.bottom = m_thumbRect.top + m_thumbLength;
}

fwResult uiScrollBar::SetRect(const fwRect* rect, int repaint) {
  if (!rect) return FW_FAIL;
  const fwRect strip(rect->right - m_thickness, rect->top, rect->right, rect->bottom);
  const fwResult result = uiWindow::SetRect(&strip, repaint);
  // The track has to be read after the resize; the length then follows from the track, and the
  // offset from both.
  GetClientRect(&m_trackRect);
  ComputeThumbLength();
  UpdateThumb();
  return result;
}

// ------------------------------------------------------------ showing and hiding

void uiScrollBar::StartHideTimer() {
  m_shown = 1;
  m_hideTimer.Start(kHideDelayMs, &uiScrollBar::OnHideTimer, this, kHideTimerClass);
}

fwResult uiScrollBar::OnHideTimer(void* bar) {
  if (bar) static_cast<uiScrollBar*>(bar)->HideNow();
  return FW_OK;
}

void uiScrollBar::StopHideTimer() { m_hideTimer.Stop(); }

void uiScrollBar::HideNow() {
  // Also covers a direct call, so that no pending timer hides a bar that has been shown again
  // since.
  StopHideTimer();
  m_shown = 0;
  // The owner repaints whole, so that the thumb is no longer drawn.
  if (uiWindow* owner = m_parent) {
    owner->InvalidateRect(nullptr);
    owner->Redraw();
  } else {
    Redraw();
  }
}

void uiScrollBar::UpdateScrollBarPosition() {
  // A bar already hidden returns without touching the timer. For a shown one the old pixels stay
  // until something repaints them.
  if (!m_shown) return;
  StopHideTimer();
  m_shown = 0;
}


// ------------------------------------------------------------ painting

fwResult uiScrollBar::OnPaint(const fwRect*) {
  if (!m_shown && !(m_flags & UISB_ALWAYS_DRAWN)) return UI_HANDLED;
  fwRect client;
  GetClientRect(&client);
  uiPainter painter(this);
  ICanvas* canvas = painter.Canvas();
  if (!canvas) return UI_HANDLED;
  // Bounds the drawing to the bar, which DrawTrack needs because its middle tiles are not cut to
  // fit.
  canvas->SetClipRect(&client);
  DrawTrack(painter);
  DrawThumb(painter);
  canvas->Present();
  canvas->ResetClipRect();
  return UI_HANDLED;
}

void uiScrollBar::DrawTrack(uiPainter& painter) {
  if (!m_look) {
    fwRect client;
    GetClientRect(&client);
    painter.FillRect(&client, m_trackColour);
    painter.DrawRect(&client, m_trackColour, 1);
    return;
  }
  const uiScrollBarLookPart& top = m_look->Part(1);
  const uiScrollBarLookPart& middle = m_look->Part(2);
  const uiScrollBarLookPart& bottom = m_look->Part(3);
  int32_t y = m_trackRect.top;
  if (top.imageId) painter.DrawImage(top.imageId, 0, y, top.width, top.height, 255);
  y += top.height;
  // A middle image without height would never reach the bottom: it is
  // left out.
  if (middle.imageId && middle.height > 0) {
    while (y < m_trackRect.bottom - bottom.height) {
      painter.DrawImage(middle.imageId, 0, y, middle.width, middle.height, 255);
      y += middle.height;
    }
  }
  if (bottom.imageId) painter.DrawImage(bottom.imageId, 0, y, bottom.width, bottom.height, 255);
}

void uiScrollBar::DrawThumb(uiPainter& painter) {
  if (m_rangeEnd <= 0 || m_thumbLength <= 0) return;
  const fwRect& thumb = m_thumbRect;
  const int32_t width = thumb.Width();
  if (m_look) {
    // Each thumb look is three consecutive parts, top, middle and bottom: 11-13 while pressed,
    // 14-16 for auto-hiding bars, 8-10 otherwise. Pressed wins over auto-hiding.
    const int first = m_thumbPressed ? 11 : (m_flags & UISB_AUTOHIDE) ? 14 : 8;
    const uiScrollBarLookPart& top = m_look->Part(first);
    const uiScrollBarLookPart& middle = m_look->Part(first + 1);
    const uiScrollBarLookPart& bottom = m_look->Part(first + 2);
    // Centres images that are no wider than the thumb, so width 6 in 10 starts at 2; wider ones
    // start at 0.
    const int32_t x = top.width < width + 1 ? (width - top.width) / 2 : 0;
    if (top.imageId) painter.DrawImage(top.imageId, x, thumb.top, top.width, top.height, 255);
    if (bottom.imageId) {
      painter.DrawImage(bottom.imageId, x, thumb.bottom - bottom.height, bottom.width, bottom.height, 255);
    }
    // The middle fills what the caps leave: a thumb of 100 with caps of 8 gives 84. The minimum
    // length was taken from parts 8 and 10, so the caps of another set may leave nothing, and the
    // middle is then skipped.
    const int32_t stretch = m_thumbLength - top.height - bottom.height;
    if (middle.imageId && stretch > 0) {
      painter.DrawImageStretched(middle.imageId, x, thumb.top + top.height, middle.width, stretch, 255);
    }
    return;
  }
  // Shaded lines: a lighter left half, a darker right half.
  const int32_t step = width / 15;
  const int32_t half = width / 2;
  // Both halves darken from left to right by step per column. At width 30 the step is 2 and the
  // left half runs from 103 down to 75; below width 15 the step is 0 and each half is one flat
  // shade.
  for (int32_t i = 0; i < half; ++i) {
    const fwPoint a1(thumb.left + i, thumb.top), a2(thumb.left + i, thumb.bottom);
    painter.DrawLine(&a1, &a2, Grey(0x67 - i * step), 1);
    const fwPoint b1(thumb.left + half + i, thumb.top), b2(thumb.left + half + i, thumb.bottom);
    painter.DrawLine(&b1, &b2, Grey(0x3f - i * step), 1);
  }
  const fwPoint t1(thumb.left, thumb.top), t2(thumb.right, thumb.top);
  painter.DrawLine(&t1, &t2, kThumbEdge, 1);
  // The thumb's bottom is its top plus its length, so its last row is one above.
  const fwPoint e1(thumb.left, thumb.bottom - 1), e2(thumb.right, thumb.bottom - 1);
  painter.DrawLine(&e1, &e2, kThumbEdge, 1);
}

// ------------------------------------------------------------ pointer

fwResult uiScrollBar::OnPointerDown(int32_t, int32_t) { return UI_HANDLED_SUCCESS; }
// Moves and releases are answered like presses, with no change to the position: the bar cannot be
// dragged.
fwResult uiScrollBar::OnPointerMove(int32_t, int32_t) { return UI_HANDLED_SUCCESS; }
fwResult uiScrollBar::OnPointerUp(int32_t, int32_t) { return UI_HANDLED_SUCCESS; }
