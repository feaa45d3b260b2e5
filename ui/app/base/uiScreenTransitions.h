// The screen transitions: the free functions through which every screen of
// the browser UI opens, closes and switches with an animation of the
// application's transition engine. A screen captures the current frame as
// the background (ui_BeginTransition), changes its windows, queues one item
// per moving window and runs them together (ui_RunTransition); the zoom
// transitions play two phases at once. While the application's effects flag
// is off every operation does nothing and answers 0. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiTransitionEngine.h"

class uiWindow;

// Directions of the slides: where the image moves.
constexpr uint32_t UIDIR_LEFT = 0;
constexpr uint32_t UIDIR_RIGHT = 1;
constexpr uint32_t UIDIR_UP = 2;
constexpr uint32_t UIDIR_DOWN = 3;

// The usual length of a screen transition.
constexpr uint32_t UITRANSITION_MS = 300;

// Captures the main frame as the engine's background: 1, or 0 when effects
// are off or the capture failed. The argument is not used.
int ui_BeginTransition(uintptr_t unused = 0);
// Plays everything queued (effects on and an engine there). The argument is
// not used (callers pass 1).
void ui_RunTransition(uintptr_t unused);
// The window's image slides into its rectangle from one window size away,
// coming against the direction. 1 queued, 0 effects off or refused.
int ui_AddSlideTransition(uiWindow* window, uint32_t direction, uintptr_t unused, uint32_t duration);
// The image slides from the window's rectangle one window size away in the
// direction.
int ui_AddSlideOutTransition(uiWindow* window, uint32_t direction, uintptr_t unused, uint32_t duration);
// The image, with its top-left corner at `point` and the window's size,
// moves `distance` pixels in the direction with the easing.
int ui_AddWindowTransition(uiWindow* window, uint32_t direction, const fwPoint* point, int32_t distance,
                           uintptr_t unused, uint32_t duration, uint32_t easing);
// The image fades in (non-zero `fadeIn`) or out in its rectangle over 300
// ms. Refused (0) for a null window and while the application stops.
int ui_AddFadeTransition(uiWindow* window, int fadeIn, uintptr_t unused1 = 0, uintptr_t unused2 = UITRANSITION_MS);
// The image, centred on the window's rectangle, goes from `startPercent`
// to `endPercent` of its size over 300 ms, fading out when it shrinks and
// in otherwise. Refused like the fade.
int ui_AddScaleTransition(uiWindow* window, int32_t startPercent, int32_t endPercent);
// The old view and the command bar slide out, the new view and the command
// bar (as it looks with the new view) slide in: 1 when all four items were
// queued. Refused like the fade.
int ui_AddViewSwitchTransition(uiWindow* oldView, uiWindow* newView, uint32_t direction);
// The two-phase zooms of a window on a grey background: 1 after both
// phases played, 0 when effects are off or a queueing step failed.
int ui_PlayZoomInTransition(uiWindow* window);
int ui_PlayZoomOutTransition(uiWindow* window);

