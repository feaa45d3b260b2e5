// The screen transitions (see uiScreenTransitions.h).
#include "ui/app/base/uiScreenTransitions.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiWindow.h"

namespace {

constexpr uint8_t kOpaque = 255;

// The running browser application, or null.
uiBrowserAppInterface* App() { return dynamic_cast<uiBrowserAppInterface*>(uiAppContext::Application()); }

// The application's engine while effects are on, else null.
uiTransitionEngine* ActiveEngine() {
  // The cast gives null for a missing application as well as for one of another type, so one test
  // covers both.
  uiBrowserAppInterface* app = App();
  if (!app || !app->EffectsFlag()) return nullptr;
  return app->GetTransitionEngine();
}

// The engine for the operations that are also refused while the
// application stops (and for a null window).
uiTransitionEngine* EngineUnlessStopping(const uiWindow* window) {
  uiBrowserAppInterface* app = App();
  if (!app || !app->EffectsFlag() || !window) return nullptr;
  if (app->State() == UIAPP_STATE_STOPPING || app->State() == UIAPP_STATE_STORAGE) return nullptr;
  return app->GetTransitionEngine();
}

// Without a window or its native part, the rectangle is returned as its default constructor leaves
// it.
fwRect ScreenRect(uiWindow* window) {
  fwRect r;
  if (window && window->Native()) window->Native()->GetRect(2, &r);
  return r;
}

int32_t ClientWidth() {
  uintptr_t value = 0;
  ISystem* system = fw_GetSystem();
  if (!system || fw_Failed(system->GetSystemValue(SYSVAL_CLIENT_WIDTH, &value))) return 0;
  return int32_t(value);
}

// The window's picture with one reference, or null when it cannot be
// captured.
IBase* Capture(uiWindow* window) {
  if (!window) return nullptr;
  IBase* image = nullptr;
  // Just the result 1 counts as a capture. An image that comes with another result is released
  // here, so the caller has nothing to give back on null.
  if (window->CaptureImage(&image) == 1) return image;
  if (image) image->Release();
  return nullptr;
}

// Queues the window's picture with the parameters; the engine takes (and
// releases) the capture's reference.
int Queue(uiTransitionEngine* engine, uiWindow* window, const uiEffectParams& params) {
  // A failed capture is passed on as null, and the answer is then the engine's.
  return engine->AddEffect(Capture(window), &params);
}

// A record of the common defaults: total time = duration, no delay,
// opaque, linear, the window's rectangle.
uiEffectParams BaseParams(uint32_t kind, const fwRect& r, uint32_t duration) {
  // startRect and endRect are not set here: the slides and the scale fill them in afterwards,
  // while the fade changes just the opacities.
  uiEffectParams params = {};
  params.kind = kind;
  params.totalTime = duration;
  params.duration = duration;
  params.delay = 0;
  params.rect = r;
  params.startOpacity = kOpaque;
  params.endOpacity = kOpaque;
  params.easing = UIEASE_LINEAR;
  return params;
}

// One window size away from `r`, towards the direction.
fwRect Beside(const fwRect& r, uint32_t direction) {
  // For (10, 20, 110, 70) the left neighbour starts at 2 * 10 - 110 = -90 and is (-90, 20, 10,
  // 70): the same size, sharing one edge with `r`.
  switch (direction) {
    case UIDIR_LEFT:
      return fwRect(2 * r.left - r.right, r.top, r.left, r.bottom);
    case UIDIR_RIGHT:
      return fwRect(r.right, r.top, 2 * r.right - r.left, r.bottom);
    case UIDIR_UP:
      return fwRect(r.left, 2 * r.top - r.bottom, r.right, r.top);
    case UIDIR_DOWN:
      return fwRect(r.left, r.bottom, r.right, 2 * r.bottom - r.top);
    default:
      return r;
  }
}

// The opposite direction (unknown directions stay).
uint32_t Opposite(uint32_t direction) {
  switch (direction) {
    case UIDIR_LEFT:
      return UIDIR_RIGHT;
    case UIDIR_RIGHT:
      return UIDIR_LEFT;
    case UIDIR_UP:
      return UIDIR_DOWN;
    case UIDIR_DOWN:
      return UIDIR_UP;
    default:
      return direction;
  }
}

// The direction is that of the movement, so the window starts on the opposite side. Going left to
// (0, 0, 240, 320), it starts at (240, 0, 480, 320).
uiEffectParams SlideInParams(const fwRect& r, uint32_t direction, uint32_t duration) {
  uiEffectParams params = BaseParams(UIEFFECT_SLIDE, r, duration);
  params.startRect = Beside(r, Opposite(direction));
  params.endRect = r;
  return params;
}

// The counterpart of SlideInParams: the window starts in place and leaves towards the direction,
// so (0, 0, 240, 320) going left ends at (-240, 0, 0, 320).
uiEffectParams SlideOutParams(const fwRect& r, uint32_t direction, uint32_t duration) {
  uiEffectParams params = BaseParams(UIEFFECT_SLIDE, r, duration);
  params.startRect = r;
  params.endRect = Beside(r, direction);
  return params;
}

// `r`'s size placed at `point`, moved by `distance` in the direction.
uiEffectParams MoveParams(const fwRect& r, uint32_t direction, const fwPoint& point, int32_t distance,
                          uint32_t duration) {
  // The window lends just its size; the place comes from `point`. A 240 by 320 window at the point
  // (240, 0), moved left by 240, ends at (0, 0, 240, 320).
  const fwRect q(point.x, point.y, point.x + r.Width(), point.y + r.Height());
  uiEffectParams params = BaseParams(UIEFFECT_SLIDE, q, duration);
  params.startRect = q;
  fwRect end = q;
  // An unknown direction leaves the end equal to the start, so the picture stands still for the
  // duration.
  switch (direction) {
    case UIDIR_LEFT:
      end.OffsetRect(-distance, 0);
      break;
    case UIDIR_RIGHT:
      end.OffsetRect(distance, 0);
      break;
    case UIDIR_UP:
      end.OffsetRect(0, -distance);
      break;
    case UIDIR_DOWN:
      end.OffsetRect(0, distance);
      break;
    default:
      break;
  }
  params.endRect = end;
  return params;
}

// `percent` of r's size centred on r; r itself at 100.
fwRect ScaledRect(const fwRect& r, int32_t percent) {
  if (percent == 100) return r;
  // 50 percent of (0, 0, 240, 320) is 120 by 160 and is placed at (60, 80, 180, 240). Above 100
  // the margins turn negative and the result reaches beyond `r` on all sides.
  const int32_t w = r.Width() * percent / 100;
  const int32_t h = r.Height() * percent / 100;
  const int32_t left = r.left + (r.Width() - w) / 2;
  const int32_t top = r.top + (r.Height() - h) / 2;
  return fwRect(left, top, left + w, top + h);
}

// The middle 60 percent of r.
fwRect InnerRect(const fwRect& r) {
  // (0, 0, 240, 320) gives (48, 64, 192, 256): a fifth is left free at each side, and 144 of the
  // 240 columns remain.
  const int32_t w = r.Width();
  const int32_t h = r.Height();
  return fwRect(r.left + w / 5, r.top + h / 5, r.left + 4 * w / 5, r.top + 4 * h / 5);
}

// The main frame's command bar: the first command bar among the frame's
// children or its client panel's; null while the frame has none.
uiWindow* CommandBar() {
  uiWindow* frame = uiAppContext::MainFrame();
  if (!frame) return nullptr;
  // Looks at direct children, not deeper ones, and the frame's own come before those of its panel.
  for (uiWindow* child = frame->GetFirstChild(); child; child = child->GetNextSibling()) {
    if (dynamic_cast<uiCommandBar*>(child)) return child;
  }
  if (auto* asFrame = dynamic_cast<uiFrame*>(frame)) {
    if (uiWindow* panel = asFrame->Panel()) {
      for (uiWindow* child = panel->GetFirstChild(); child; child = child->GetNextSibling()) {
        if (dynamic_cast<uiCommandBar*>(child)) return child;
      }
    }
  }
  return nullptr;
}

// Queues one zoom phase of the held image (the engine takes a reference of
// its own) and plays it on the grey background.
int PlayZoomPhase(uiTransitionEngine* engine, IBase* image, const fwRect& r, const fwRect& from, const fwRect& to) {
  uiEffectParams params = BaseParams(UIEFFECT_SLIDE, r, UITRANSITION_MS);
  params.startRect = from;
  params.endRect = to;
  // The engine uses up one reference with each effect, while the caller needs the image again for
  // its second phase and its own release.
  image->AddRef();
  if (!engine->AddEffect(image, &params)) return 0;
  // The background must be set before the run below, which plays the phase.
  engine->backgroundColour = uiTransitionEngine::kZoomBackground;
  engine->paintBackground = 1;
  ui_RunTransition(1);
  return 1;
}

enum class ZoomKind { kIn, kOut };

// Plays two phases with one captured picture, going through the inner rectangle in both kinds. It
// runs the engine itself, and the second phase is skipped when the first could not be queued.
int PlayZoom(uiWindow* window, ZoomKind kind) {
  uiTransitionEngine* engine = ActiveEngine();
  if (!engine || !window) return 0;
  IBase* image = Capture(window);
  if (!image) return 0;
  fwRect r = ScreenRect(window);
  const fwRect inner = InnerRect(r);
  int played = 0;
  if (kind == ZoomKind::kIn) {
    const int32_t w = ClientWidth();
    // Starts at the inner size with its left edge on the client's right edge. With a width of 240
    // and the inner rectangle (48, 64, 192, 256) that is (240, 64, 384, 256).
    const fwRect outside(w, inner.top, w + inner.Width(), inner.bottom);
    if (PlayZoomPhase(engine, image, r, outside, inner)) {
      // The rectangle is read again after the first phase, so the picture grows to the place the
      // window has by then.
      r = ScreenRect(window);
      played = PlayZoomPhase(engine, image, r, inner, r);
    }
  } else {
    if (PlayZoomPhase(engine, image, r, r, inner)) {
      // The inner size moved left until its right edge is at 0: the inner rectangle (48, 64, 192,
      // 256) gives (-144, 64, 0, 256).
      const fwRect gone(inner.left - inner.right, inner.top, 0, inner.bottom);
      played = PlayZoomPhase(engine, image, r, inner, gone);
    }
  }
  // Gives back the capture's own reference, which the two phases did not use up.
  image->Release();
  return played;
}

}  // namespace

// Makes the main frame's present picture the background of the coming run. It belongs before the
// change on screen; the ui_Add functions then queue effects, and ui_RunTransition plays them.
int ui_BeginTransition(uintptr_t) {
  uiTransitionEngine* engine = ActiveEngine();
  if (!engine) return 0;
  IBase* image = Capture(uiAppContext::MainFrame());
  if (!image) return 0;
  engine->SetBackground(image);  // takes the capture's reference
  return 1;
}

void ui_RunTransition(uintptr_t) {
  if (uiTransitionEngine* engine = ActiveEngine()) engine->Run();
}

int ui_AddSlideTransition(uiWindow* window, uint32_t direction, uintptr_t, uint32_t duration) {
  uiTransitionEngine* engine = ActiveEngine();
  if (!engine) return 0;
  return Queue(engine, window, SlideInParams(ScreenRect(window), direction, duration));
}

// Queues the effect without playing it; ui_RunTransition has to follow.
int ui_AddSlideOutTransition(uiWindow* window, uint32_t direction, uintptr_t, uint32_t duration) {
  uiTransitionEngine* engine = ActiveEngine();
  if (!engine) return 0;
  return Queue(engine, window, SlideOutParams(ScreenRect(window), direction, duration));
}

int ui_AddWindowTransition(uiWindow* window, uint32_t direction, const fwPoint* point, int32_t distance, uintptr_t,
                           uint32_t duration, uint32_t easing) {
  uiTransitionEngine* engine = ActiveEngine();
  if (!engine || !point) return 0;
  uiEffectParams params = MoveParams(ScreenRect(window), direction, *point, distance, duration);
  // Replaces the linear easing that MoveParams takes over from BaseParams.
  params.easing = easing;
  return Queue(engine, window, params);
}

int ui_AddFadeTransition(uiWindow* window, int fadeIn, uintptr_t, uintptr_t) {
  uiTransitionEngine* engine = EngineUnlessStopping(window);
  if (!engine) return 0;
  uiEffectParams params = BaseParams(UIEFFECT_FADE, ScreenRect(window), UITRANSITION_MS);
  // Any value of `fadeIn` other than 0 fades from 0 up to 255; 0 goes the other way.
  params.startOpacity = fadeIn ? 0 : kOpaque;
  params.endOpacity = fadeIn ? kOpaque : 0;
  return Queue(engine, window, params);
}

int ui_AddScaleTransition(uiWindow* window, int32_t startPercent, int32_t endPercent) {
  uiTransitionEngine* engine = EngineUnlessStopping(window);
  if (!engine) return 0;
  const fwRect r = ScreenRect(window);
  uiEffectParams params = BaseParams(UIEFFECT_SLIDE, r, UITRANSITION_MS);
  // Shrinking fades out and growing fades in. From 100 to 50 percent the opacity falls from 255 to
  // 0; equal percentages count as growing.
  const bool shrinking = startPercent > endPercent;
  params.easing = shrinking ? UIEASE_IN : UIEASE_OUT;
  params.startOpacity = shrinking ? kOpaque : 0;
  params.endOpacity = shrinking ? 0 : kOpaque;
  params.startRect = ScaledRect(r, startPercent);
  params.endRect = ScaledRect(r, endPercent);
  return Queue(engine, window, params);
}

// Queues four moves of equal length: the old view and the command bar out, then the new view and
// the bar in. It changes which view is shown on the way, because captures need the right view on
// screen. Playing is left to ui_RunTransition.
int ui_AddViewSwitchTransition(uiWindow* oldView, uiWindow* newView, uint32_t direction) {
  uiTransitionEngine* engine = EngineUnlessStopping(oldView);
  if (!engine || !newView) return 0;
  const bool vertical = direction == UIDIR_UP || direction == UIDIR_DOWN;
  // How far the items move: one width sideways, one height up or down.
  auto span = [vertical](const fwRect& r) { return vertical ? r.Height() : r.Width(); };
  // Where an incoming item starts: one span before its place.
  auto incoming = [direction](const fwRect& r) {
    // For a move to the left, an item at (0, 0, 240, 320) starts at (240, 0), and the span of 240
    // brings it to (0, 0).
    switch (direction) {
      case UIDIR_LEFT:
        return fwPoint(r.right, r.top);
      case UIDIR_UP:
        return fwPoint(r.left, r.bottom);
      case UIDIR_DOWN:
        return fwPoint(r.left, r.top - r.bottom);
      default:
        return fwPoint(r.left - r.right, r.top);
    }
  };

  const fwRect ra = ScreenRect(oldView);
  if (!Queue(engine, oldView, MoveParams(ra, direction, fwPoint(ra.left, ra.top), span(ra), UITRANSITION_MS))) {
    return 0;
  }
  uiWindow* bar = CommandBar();
  const fwRect rc = ScreenRect(bar);
  // The bar is captured between these two calls, so its outgoing picture is taken with the old
  // view shown. Queue would capture at the moment of queueing, which is too late here.
  oldView->Show(1, 1, 1);
  IBase* barImage = Capture(bar);
  oldView->Show(0, 0, 1);
  const uiEffectParams barOut = MoveParams(rc, direction, fwPoint(rc.left, rc.top), span(rc), UITRANSITION_MS);
  if (!engine->AddEffect(barImage, &barOut)) return 0;
  // The new view is shown before its rectangle is read and its picture taken. The bar's second
  // capture below also depends on this, as it must differ in time from the first.
  newView->Show(1, 1, 1);
  const fwRect rb = ScreenRect(newView);
  if (!Queue(engine, newView, MoveParams(rb, direction, incoming(rb), span(rb), UITRANSITION_MS))) return 0;
  if (!Queue(engine, bar, MoveParams(rc, direction, incoming(rc), span(rc), UITRANSITION_MS))) return 0;
  return 1;
}

// Plays at once, so no ui_RunTransition is needed after it; the same goes for zooming out.
int ui_PlayZoomInTransition(uiWindow* window) { return PlayZoom(window, ZoomKind::kIn); }

int ui_PlayZoomOutTransition(uiWindow* window) { return PlayZoom(window, ZoomKind::kOut); }
