// The transition engine and its overlay (see uiTransitionEngine.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiTransitionEngine.h"

#include <algorithm>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "graphics/images/gxImage.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiEffectOverlay.h"
#include "ui/toolkit/uiPainter.h"

namespace {

constexpr int32_t kFullProgress = 100;
// Every frame's bounds start from here; they stay so when no item counts.
constexpr fwRect kNoBounds(65535, 65535, 0, 0);
// The overlay's toolkit style and its stacking order over its siblings.
constexpr uint32_t kOverlayStyle = UIWS_ABSOLUTE;
constexpr uintptr_t kOverlayOrder = 3;
// What the overlay's paint answers: handled, the route goes on.
constexpr fwResult kOverlayPainted = UI_DONE;

fwRect ClientArea() { return fwRect(0, 0, fw_SystemValue(SYSVAL_CLIENT_WIDTH), fw_SystemValue(SYSVAL_CLIENT_HEIGHT)); }

// start + (end - start) * percent / 100, truncating toward zero; computed
// wide so that far-off rectangles do not overflow.
int32_t Interpolate(int32_t start, int32_t end, int32_t percent) {
  // The product is formed before the division, so small steps survive: 10 to 20 at 55 percent adds
  // 550 / 100 = 5 and gives 15. Percent 0 gives the start exactly and 100 the end exactly.
  return int32_t(int64_t(start) + (int64_t(end) - int64_t(start)) * percent / kFullProgress);
}

void SetImageOpacity(IBase* image, uint8_t opacity) {
  // The cast is unchecked, so each image given to the engine must really be an IImage. The opacity
  // is stored on the image itself, which is why the callers set it right before they draw: two
  // items may share one image.
  if (image) static_cast<IImage*>(image)->SetOpacity(opacity);
}

}  // namespace

// Turns the time since an item's delay ran out into a percentage. Halfway through, linear gives
// 50, ease-in 3 (0.5 to the fifth power) and ease-out 84 (the fourth root of 0.5). The result is
// not capped: elapsed beyond duration can exceed 100, which Update refuses, so Animate handles
// that case itself.
int32_t ui_EaseProgress(uint32_t duration, uint32_t elapsed, uint32_t easing) {
  if (elapsed == 0) return 0;
  // An item without a duration is complete as soon as any time has passed.
  if (duration == 0) return kFullProgress;
  switch (easing) {
    case UIEASE_LINEAR:
      return int32_t(int64_t(elapsed) * kFullProgress / int64_t(duration));
    case UIEASE_IN: {
      const double r = double(elapsed) / double(duration);
      return int32_t(r * r * r * r * r * 100.0);
    }
    case UIEASE_OUT: {
      const double r = double(elapsed) / double(duration);
      return int32_t(fw_Sqrt(fw_Sqrt(r)) * 100.0);
    }
    default:
      // An unknown easing holds the item at its start until its time is over, when Animate moves
      // it straight to the end.
      return 0;
  }
}

// ------------------------------------------------------------ items

uiTransitionEffect::uiTransitionEffect(IBase* image, const uiEffectParams& params)
    : m_image(image),
      m_totalTime(params.totalTime),
      m_duration(params.duration),
      m_delay(params.delay),
      m_startOpacity(params.startOpacity),
      m_endOpacity(params.endOpacity),
      m_opacity(params.startOpacity),
      m_clip(ClientArea()),
      m_easing(params.easing) {
  // The item keeps its own reference, separate from the one AddEffect gives up once the item is
  // built.
  if (m_image) m_image->AddRef();
}

uiTransitionEffect::~uiTransitionEffect() {
  if (IBase* image = m_image) {
    m_image = nullptr;
    image->Release();
  }
}

void uiTransitionEffect::Draw(uiPainter*) {
  // Marks the frame as drawn: until the next Update, ComputeBounds passes over this item. Derived
  // classes call this last, because the fade still reads m_dirty while drawing.
  m_paint = 0;
  m_dirty.SetRectEmpty();
}

void uiTransitionEffect::InterpolateOpacity(int32_t percent) {
  // For percent 0 to 100 the value stays between the two ends; 255 to 0 at 50 gives 255 - 127 =
  // 128.
  m_opacity = uint8_t(Interpolate(m_startOpacity, m_endOpacity, percent));
}

uiSlideEffect::uiSlideEffect(IBase* image, const uiEffectParams& params)
    : uiTransitionEffect(image, params), m_start(params.startRect), m_end(params.endRect) {
  m_current = m_start;
}

int uiSlideEffect::Update(int32_t percent) {
  // Returning 0 leaves position, opacity and dirty area untouched; Animate stores the result as
  // the paint flag.
  if (percent > kFullProgress) return 0;
  const fwRect next(Interpolate(m_start.left, m_end.left, percent), Interpolate(m_start.top, m_end.top, percent),
                    Interpolate(m_start.right, m_end.right, percent),
                    Interpolate(m_start.bottom, m_end.bottom, percent));
  // The area the image leaves and the area it takes, on the display only.
  fwRect dirty(std::min(m_current.left, next.left), std::min(m_current.top, next.top),
               std::max(m_current.right, next.right), std::max(m_current.bottom, next.bottom));
  // The clip was taken when the item was built. An image wholly below the display ends with top at
  // or past bottom, which ComputeBounds treats as nothing to draw.
  dirty.left = std::max(dirty.left, m_clip.left);
  dirty.top = std::max(dirty.top, m_clip.top);
  dirty.right = std::min(dirty.right, m_clip.right);
  dirty.bottom = std::min(dirty.bottom, m_clip.bottom);
  m_dirty = dirty;
  // Must follow the union above, which needs the old position: a move from 0..100 to 10..110 has
  // to repaint 0..110, or a strip of the old image would remain.
  m_current = next;
  InterpolateOpacity(percent);
  return 1;
}

void uiSlideEffect::Draw(uiPainter* painter) {
  SetImageOpacity(m_image, m_opacity);
  const fwPoint at(m_current.left, m_current.top);
  const fwSize size(m_current.Width(), m_current.Height());
  if (painter && size.width > 0 && size.height > 0) painter->StretchBitmap(m_image, &at, &size);
  uiTransitionEffect::Draw(painter);
}

uiFadeEffect::uiFadeEffect(IBase* image, const uiEffectParams& params) : uiTransitionEffect(image, params) {
  m_current = params.rect;
}

int uiFadeEffect::Update(int32_t percent) {
  if (percent > kFullProgress) return 0;
  // The image does not move, but its whole area changes with the opacity, so all of it is
  // repainted each frame.
  m_dirty = m_current;
  InterpolateOpacity(percent);
  return 1;
}

void uiFadeEffect::Draw(uiPainter* painter) {
  SetImageOpacity(m_image, m_opacity);
  const fwPoint at(m_dirty.left, m_dirty.top);
  const fwSize size(m_dirty.Width(), m_dirty.Height());
  if (painter && size.width > 0 && size.height > 0) painter->DrawBitmap(m_image, &at, &size);
  uiTransitionEffect::Draw(painter);
}

// ------------------------------------------------------------ overlay

uiEffectOverlay::~uiEffectOverlay() { Destroy(); }

fwResult uiEffectOverlay::OnPaint(const fwRect*) {
  if (m_engine) m_engine->Paint();
  return kOverlayPainted;
}

// ------------------------------------------------------------ engine

uiTransitionEngine::uiTransitionEngine() = default;

uiTransitionEngine::~uiTransitionEngine() {
  ClearEffects();
  if (uiEffectOverlay* overlay = m_overlay) {
    m_overlay = nullptr;
    delete overlay;
  }
  if (IBase* background = m_background) {
    m_background = nullptr;
    background->Release();
  }
}

uiTransitionEffect* uiTransitionEngine::CreateEffect(IBase* image, const uiEffectParams* params) {
  switch (params->kind) {
    case UIEFFECT_SLIDE:
      return new (std::nothrow) uiSlideEffect(image, *params);
    case UIEFFECT_FADE:
      return new (std::nothrow) uiFadeEffect(image, *params);
    default:
      return nullptr;
  }
}

// Takes over the caller's reference to the image on every path, including failure, so the caller
// must not release it afterwards. Returns 1 only if the item was queued.
int uiTransitionEngine::AddEffect(IBase* image, const uiEffectParams* params) {
  int queued = 0;
  if (params && image) {
    if (uiTransitionEffect* item = CreateEffect(image, params)) {
      if (m_items.AddTail(item)) {
        // Items play side by side, so the run lasts as long as the longest one: totals of 300 and
        // 500 give 500, not 800.
        m_runLength = std::max(m_runLength, item->TotalTime());
        queued = 1;
      } else {
        delete item;
      }
    }
  }
  if (image) image->Release();
  return queued;
}

// Consumes the caller's reference as AddEffect does. Passing the image already held just drops the
// extra reference. A null image still turns background painting on, and DrawBackground then fills
// with backgroundColour.
void uiTransitionEngine::SetBackground(IBase* image) {
  if (image != m_background) {
    if (IBase* old = m_background) {
      m_background = nullptr;
      old->Release();
    }
    m_background = image;
    if (image) image->AddRef();
  }
  paintBackground = 1;
  if (image) image->Release();
}

int uiTransitionEngine::ResizeOverlay() {
  if (m_overlay) {
    const fwRect area = ClientArea();
    m_overlay->SetRect(&area, 0);
  }
  return 1;
}

int uiTransitionEngine::CreateOverlay() {
  uiWindow* frame = uiAppContext::MainFrame();
  if (!frame) return 0;
  auto* overlay = new (std::nothrow) uiEffectOverlay(this);
  if (!overlay) return 0;
  const fwRect area = ClientArea();
  if (!overlay->Create(frame, &area, kOverlayStyle)) {
    delete overlay;
    return 0;
  }
  if (mwWindow* native = overlay->Native()) native->SetProperty(MW_PROP_ORDER, kOverlayOrder);
  m_overlay = overlay;
  return 1;
}

// Plays the queue to its end before returning; 1 means it was played. The overlay is created on
// first use and kept, hidden, for later runs.
int uiTransitionEngine::Run() {
  if (m_items.IsEmpty()) return 0;
  if (!m_overlay && !CreateOverlay()) {
    // Nothing can be shown: the run ends at once, as if it had played.
    Finish();
    return 0;
  }
  m_overlay->Show(1, 0, 1);
  m_startTime = fw_Ticks();
  Animate();
  return 1;
}

void uiTransitionEngine::Animate() {
  fwRect screen;
  if (mwWindow* native = m_overlay->Native()) native->GetRect(2, &screen);
  ISystem* system = fw_GetSystem();
  int32_t elapsed = int32_t(fw_Ticks() - m_startTime);
  // The loop has no wait of its own, so progress follows the clock and not the number of frames.
  // One elapsed value serves all items in a frame, which keeps them in step.
  for (;;) {
    for (uiTransitionEffect* item : m_items) {
      const int64_t delay = item->Delay();
      const int64_t end = delay + int64_t(item->Duration());
      if (elapsed < delay) continue;
      // With delay 100 and duration 200, an item is skipped at 50, is halfway through its duration
      // at 200, and is past its end from 301 on.
      if (elapsed > end) {
        // A frame rarely lands exactly on the end, so the final state is forced here. It is
        // repeated every frame because drawing clears the flag and the background may be painted
        // over the item.
        item->Update(kFullProgress);
        item->SetPaintFlag(1);
      } else {
        const int32_t p = ui_EaseProgress(item->Duration(), uint32_t(elapsed - delay), item->Easing());
        item->SetPaintFlag(uint8_t(item->Update(p)));
      }
    }
    m_overlay->Redraw();
    if (system) system->RedrawRect(&screen);
    // Tested after the redraw, so the last frame is drawn with a time already past the run length
    // and items that have ended show their final state.
    if (int64_t(elapsed) > int64_t(m_runLength)) break;
    elapsed = int32_t(fw_Ticks() - m_startTime);
  }
  Finish();
}

void uiTransitionEngine::ComputeBounds(fwTypedList<uiTransitionEffect>* out) {
  fwRect bounds = kNoBounds;
  for (uiTransitionEffect* item : m_items) {
    const fwRect& dirty = item->DirtyRect();
    if (dirty.top >= dirty.bottom) continue;
    bounds.left = std::min(bounds.left, dirty.left);
    bounds.top = std::min(bounds.top, dirty.top);
    bounds.right = std::max(bounds.right, dirty.right);
    bounds.bottom = std::max(bounds.bottom, dirty.bottom);
    // The list only borrows the items; m_items keeps ownership.
    if (item->PaintFlag() && out) out->AddTail(item);
  }
  m_bounds = bounds;
}

void uiTransitionEngine::DrawBackground(uiPainter* painter) {
  if (m_background) {
    fwSize size;
    static_cast<IImage*>(m_background)->GetSize(&size);
    // An effect using the same image may have left it at another opacity.
    SetImageOpacity(m_background, 255);
    const fwPoint origin(0, 0);
    painter->DrawBitmap(m_background, &origin, &size);
  } else {
    painter->FillRect(&m_bounds, backgroundColour);
  }
}

void uiTransitionEngine::Paint() {
  fwTypedList<uiTransitionEffect> drawn;
  ComputeBounds(&drawn);
  // Also keeps the inverted starting bounds, left when no item counts, from being used as a clip.
  if (drawn.IsEmpty() || !m_overlay) return;
  uiPainter painter(m_overlay);
  ICanvas* canvas = painter.Canvas();
  if (canvas) canvas->SetClipRect(&m_bounds);
  // The background goes first, wiping what the last frame left inside the bounds; the items follow
  // in queue order, later ones on top.
  if (paintBackground) DrawBackground(&painter);
  for (uiTransitionEffect* item : drawn) item->Draw(&painter);
  if (canvas) canvas->ResetClipRect();
  drawn.RemoveAll();
}

void uiTransitionEngine::ClearEffects() {
  while (uiTransitionEffect* item = m_items.PeekLast()) {
    // Unlinked before deletion, so the list never holds a dead pointer.
    m_items.Remove(item);
    delete item;
  }
}

// Hides the overlay before the items go, then resets everything set up for one run. Background
// image and colour are dropped too, so they must be set again before the next Run.
void uiTransitionEngine::Finish() {
  if (m_overlay) m_overlay->Show(0, 0, 1);
  ClearEffects();
  m_startTime = 0;
  m_runLength = 0;
  if (IBase* background = m_background) {
    m_background = nullptr;
    background->Release();
  }
  backgroundColour = 0;
  paintBackground = 0;
  m_bounds.SetRectEmpty();
}
