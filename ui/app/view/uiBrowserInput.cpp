// The browser view's pointer gestures: the core hands each press, move,
// release and double click back to the view, which feeds its gesture
// tracker and turns drags, flicks, taps and double taps into page scrolling
// (with a limited over-scroll, kinetic steps and bounce-back), smart zoom,
// link highlighting, scrolling a rectangle into view, edge scrolling,
// script-driven scrolling and the scroll indicators drawn over the page.
// UI thread only.
#include <chrono>
#include <cstdlib>
#include <thread>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// The pacing tests compare with "greater than", so with 35 here a kinetic step or a zoom frame
// runs at the earliest 36 ms after the last one. A call that comes sooner does not move the page.
constexpr uint32_t kStepIntervalMs = 35;
constexpr uint32_t kFrameGapMs = 35;
constexpr uint32_t kEdgeTimerMs = 50;
constexpr fwResult kDeferredCode = 0x60108;
constexpr mwColor kHighlightColour = mw_Rgb(0x80, 0x80, 0x80, 0x80);
// Scroll indicator images: vertical top cap, middle, bottom cap; horizontal
// left cap, middle, right cap.
constexpr uint32_t kImgVTop = 499, kImgVMid = 500, kImgVBottom = 501;
constexpr uint32_t kImgHLeft = 508, kImgHMid = 509, kImgHRight = 510;

void Repaint() {
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
}

int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

// A deferred kinetic step with the parameters of a pending press.
fwResult KineticAfterPress(void* record, void* view) {
  auto* event = static_cast<fwEvent*>(record);
  auto* target = static_cast<uiBrowser*>(view);
  // The view arrives as a plain pointer that holds no reference, so it is looked up among the live
  // views before it is touched. A dead view or a null record ends the call quietly.
  if (!event || !target || !uiBrowser::IsLive(target)) return FW_OK;
  fwEvent step = {EV_VIEW_EVENT_3D, 0, event->param1, event->param2};
  uiWindow::DispatchEvent(target, &step);
  return FW_OK;
}

}  // namespace

// ------------------------------------------------------------ pure rules

int32_t uiBrowser::LimitOverscrollAxis(int32_t step, int32_t overscroll, int32_t limit) {
  // Only a step whose sign is opposite to the overscroll is held back: it is halved, then reduced
  // by whatever already lies beyond the limit. With limit 100, step 40 and overscroll -30 the
  // result is 20; with overscroll -120 it is 20 - 120 + 100 = 0; with -150 it turns to -30 and
  // pulls the page back. The other branch mirrors this. A limit of 0 skips the halving but still
  // subtracts the whole overscroll.
  if (step > 0) {
    if (overscroll < 0 && limit > 0) step = int32_t(int64_t(step) * 50 / 100);
    if (overscroll < -limit) step = step + overscroll + limit;
  } else if (step < 0) {
    if (overscroll > 0 && limit > 0) step = int32_t(int64_t(step) * 50 / 100);
    if (overscroll > limit) step = step - limit + overscroll;
  }
  return step;
}

// The thumb takes the same share of the visible length as the view takes of the document. Visible
// 400, document 1600 and position 600 give length 100 at start 150. In a document of 8000 the
// length of 20 is raised to a minimum of 40, and position 7600 would start it at 380, so the start
// is pulled back to 360 to keep the end inside. A document that fits, or an empty size, gets no
// thumb and leaves the outputs untouched.
bool uiBrowser::IndicatorThumb(int32_t visible, int32_t document, int32_t position, int32_t minimum,
                               int32_t* start, int32_t* length) {
  if (document <= 0 || visible >= document || visible <= 0) return false;
  int32_t l = int32_t(int64_t(visible) * visible / document);
  if (l < minimum) l = minimum;
  int32_t p = int32_t(int64_t(position) * visible / document);
  if (p + l > visible) p = visible - l;
  if (start) *start = p;
  if (length) *length = l;
  return true;
}

// Works out how far the content has to shift, positive to the right and down. A rectangle inside
// the 5% margins stays put. With w = 400, a right edge at 390 is past 380 and moves by 240 - 390 =
// -150, to 60% of the width; a left edge at 10 moves by 160 - 10 = 150, to 40%. Vertically the
// targets are 80% and 20%. The right and bottom tests come first, so they decide for a rectangle
// too large for both margins.
void uiBrowser::IntoViewMove(int32_t w, int32_t h, const fwRect& rect, int32_t* dx, int32_t* dy) {
  int32_t x = 0, y = 0;
  if (rect.right > w - w * 5 / 100) {
    x = w * 60 / 100 - rect.right;
  } else if (rect.left < w * 5 / 100) {
    x = w * 40 / 100 - rect.left;
  }
  if (rect.bottom > h - h * 5 / 100) {
    y = h * 80 / 100 - rect.bottom;
  } else if (rect.top < h * 5 / 100) {
    y = h * 20 / 100 - rect.top;
  }
  if (dx) *dx = x;
  if (dy) *dy = y;
}

// ------------------------------------------------------------ the core's hand-back

int32_t uiBrowser::OnCorePointer(uint32_t eventId, uintptr_t taken, int32_t x, int32_t y) {
  switch (eventId) {
    case EV_MOUSE_DOWN:
      m_press = m_pressCopy = {x, y};
      // The flag is raised here and lowered on the release, before the release can return early.
      // The handlers that run in between use it to leave the gesture to the page.
      if (taken) m_pageTookPress = 1;
      m_movedPage = 0;
      m_autoFitPending = 0;
      break;
    case EV_MOUSE_MOVE:
      // While a field is edited or find mode is on, a move the page has taken stays with the page
      // and does not reach the view's gesture handling.
      if (taken && (FieldEdited() || (m_controller && m_controller->GetFindMode()))) return UI_VIEW_OK;
      break;
    case EV_MOUSE_UP:
      m_pageTookPress = 0;
      m_release = {x, y};
      // A release the page took is still passed on when the view holds the pointer. Otherwise
      // OnPointerUp would not run, and m_pointerHeld and the magnifier would stay set.
      if (taken && !m_pointerHeld) return UI_VIEW_OK;
      break;
    case EV_MOUSE_DBLCLK:
      m_press = {x, y};
      if (taken) return UI_VIEW_OK;
      break;
    default:
      return UI_VIEW_REFUSED;
  }
  fwEvent event = {eventId, 0, 0, ui_PackPoint(x, y)};
  return fw_Succeeded(uiWindow::DispatchEvent(this, &event)) ? UI_VIEW_OK : UI_VIEW_REFUSED;
}

// Tells a tap from a scroll. Overscroll that has not yet bounced back counts as movement, as does
// a drag since the press, and both answer OK. Otherwise the tap is recorded in m_userTapped, which
// OnTapDone clears.
int32_t uiBrowser::IsScrolling() {
  if (m_kinetic.bounceX != 0 || m_kinetic.bounceY != 0) m_movedPage = 1;
  if (m_movedPage) return UI_VIEW_OK;
  m_userTapped = 1;
  return UI_VIEW_REFUSED;
}

int32_t uiBrowser::OnPointerRelease(int32_t x, int32_t y) {
  m_press = {x, y};
  // Outside full screen, a press the page did not take belongs to the view's own gestures when
  // m_hostFlag is set, so the field and find handling below is skipped.
  if (!InFullScreen() && !m_pageTookPress && m_hostFlag) return UI_VIEW_OK;
  if (FieldEdited() && PointOnFocusedField(x, y)) {
    // The finger rests in the field being edited: the page steps at the
    // edges while it is held and the magnifier follows it.
    if (m_pointerHeld) EdgeScrollStep();
    ShowMagnifier(x, y);
    int32_t fx = 0, fy = 0, fw = 0, fh = 0;
    ui_GetNodeRect(m_controller, m_focusedElement, &fx, &fy, &fw, &fh);
    // The hit test above can accept a point outside the field's rectangle. Such a point has
    // already moved the magnifier and needs nothing further.
    if (!fwRect(fx, fy, fx + fw, fy + fh).PtInRect(fwPoint(x, y))) return UI_VIEW_OK;
  }
  if (m_scrapMode) return UI_VIEW_OK;
  if (FieldEdited() || (m_controller && m_controller->GetFindMode()) || m_pageTookPress) {
    uiGestureTracker* tracker = GestureTracker();
    bool left = tracker && tracker->IsDragging();
    // Without a drag, text found by ui_FindText settles the answer as OK. During a drag the search
    // is skipped and the tracker's timer is stopped instead.
    if (!left) {
      char buffer[4] = {};
      ui_FindText(m_controller, buffer);
      if (buffer[0] != 0) return UI_VIEW_OK;
    } else if (tracker) {
      tracker->StopTimer();
    }
  }
  return UI_VIEW_REFUSED;
}

// This is more than a query: it also marks the pointer as held. The answer tells whether kinetic
// distance is still left on either axis.
int32_t uiBrowser::IsPointerHeld() {
  m_pointerHeld = 1;
  return (m_kinetic.remainingX != 0 || m_kinetic.remainingY != 0) ? UI_VIEW_OK : UI_VIEW_REFUSED;
}

// The option word belongs to the active view's controller, while the animation state comes from
// this view's own viewport. Bit 4 is set while that state is 1 and cleared otherwise; the other
// bits are kept. Each path answers REFUSED, so the result does not tell whether the option was
// written.
int32_t uiBrowser::SyncInputMode() {
  uiViewHost* frame = uiViewHost::Current();
  uiBrowser* active = frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
  uiWebView* controller = (active && IsLive(active)) ? active->Controller() : m_controller;
  if (!controller) return UI_VIEW_REFUSED;
  int32_t option = 0;
  if (controller->GetScreenOption(&option) != 1) return UI_VIEW_REFUSED;
  const bool animating = m_controller && m_controller->Viewport() && m_controller->Viewport()->State() == 1;
  option = animating ? (option | 4) : (option & ~4);
  controller->SetScreenOption(option);
  return UI_VIEW_REFUSED;
}

int32_t uiBrowser::OnScriptScrollBegin() {
  // Opens the gate for OnNotifyRunScrollByVM, which refuses its steps until this flag is set and
  // again once OnScriptScrollEnd has cleared it.
  m_scriptScroll = 1;
  if (!m_controller) return UI_VIEW_REFUSED;
  if (uiViewport* viewport = m_controller->Viewport()) return viewport->SyncWithCore();
  return UI_VIEW_OK;
}

int32_t uiBrowser::OnScriptScrollEnd() {
  m_scriptScroll = 0;
  if (m_controller && m_controller->Viewport()) return m_controller->Viewport()->EndScroll(1);
  return UI_VIEW_OK;
}

int32_t uiBrowser::OnNotifyRunScrollByVM(int32_t dx, int32_t dy) {
  if (!m_scriptScroll || !m_controller) return UI_VIEW_REFUSED;
  int32_t overX = 0, overY = 0;
  if (uiViewport* viewport = m_controller->Viewport()) {
    int32_t allowedX = 0, allowedY = 0;
    // A clamp with a zero step serves to read the overscroll as it stands, without moving the
    // page.
    viewport->ClampScroll(0, 0, &allowedX, &allowedY, &overX, &overY);
  }
  fw_DebugPrintf("OnNotifyRunScrollByVM %d, %d, OverScorll = %d, %d\n", dx, dy, overX, overY);
  // Refused when the step and the overscroll cancel out on both axes: dx = -10 against overX = 10
  // with nothing vertical, or a zero step on a page without overscroll.
  if (dx + overX == 0 && dy + overY == 0) return UI_VIEW_REFUSED;
  m_controller->ScrollBy(dx, dy, &m_kinetic.bounceX, &m_kinetic.bounceY);
  DrawScrollIndicators();
  return UI_VIEW_OK;
}

// ------------------------------------------------------------ the view's slots

fwResult uiBrowser::OnPointerDown(int32_t x, int32_t y) {
  if (m_scrapMode && m_scrapSelector) return OnScrapPointerDown(x, y);
  uiViewHost* frame = uiViewHost::Current();
  // In view mode 0 the press is spent on switching to mode 1 and starts no gesture.
  if (frame && frame->ViewMode() == 0) {
    frame->SetViewMode(1);
    return UI_HANDLED_SUCCESS;
  }
  uiGestureTracker* tracker = GestureTracker();
  m_pointerHeld = 1;
  // When m_gestureFeed is 0, this one press is kept from the tracker and the flag is set again, so
  // the next press is fed as usual.
  if (!m_gestureFeed) {
    m_gestureFeed = 1;
  } else if (tracker) {
    tracker->OnPointerDown(x, y);
  }
  // Remaining distance means the finger landed on a page still in motion. That press stops the
  // scroll and the tracker's timer and highlights nothing; a press on a page at rest looks up the
  // block under it and highlights it.
  if (m_kinetic.remainingX == 0 && m_kinetic.remainingY == 0) {
    ResetLinkHighlight(x, y);
    DrawLinkHighlight();
  } else {
    ui_EndViewportScroll(m_controller, 0);
    if (tracker) tracker->StopTimer();
    m_highlight = fwRect();
  }
  if (!m_pageTookPress && m_hostFlag) {
    ui_SyncViewport(m_controller);
  } else if (PointOnFocusedField(x, y)) {
    ShowMagnifier(x, y);
  }
  ResetScrollParameters();
  // Moves are ignored and the release is kept from the tracker unless the mode is idle, so each
  // ordinary press has to restore it.
  m_mode = BVMODE_IDLE;
  return UI_HANDLED_SUCCESS;
}

fwResult uiBrowser::OnPointerMove(int32_t x, int32_t y) {
  if (m_scrapMode && m_scrapSelector) return OnScrapPointerMove(x, y);
  if (m_mode != BVMODE_IDLE) return UI_HANDLED_SUCCESS;
  if (!m_pageTookPress && m_hostFlag) {
    if (uiGestureTracker* tracker = GestureTracker()) tracker->OnPointerMove(x, y);
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiBrowser::OnPointerUp(int32_t x, int32_t y) {
  if (m_scrapMode && m_scrapSelector) return OnScrapPointerUp(x, y);
  HideMagnifier();
  m_pointerHeld = 0;
  fwResult result = UI_HANDLED_SUCCESS;
  if (m_mode == BVMODE_IDLE) {
    if (uiGestureTracker* tracker = GestureTracker()) result = tracker->OnPointerUp(x, y);
    // The tracker's handlers may have ended the view.
    if (!IsLive(this) || m_destroyed) return result;
  } else if (m_mode == BVMODE_DOUBLE_TAP) {
    ui_CancelSelection(m_controller);
    m_elementFocused = 0;
    RunSmartZoom();
  }
  if (uiGestureTracker* tracker = GestureTracker()) tracker->ClearPressed();
  Redraw();
  return result;
}

fwResult uiBrowser::OnTap(int32_t x, int32_t y) {
  m_highlight = fwRect();
  ResetLinkHighlight(x, y);
  // The rectangle just looked up is dropped again, so a finished tap leaves nothing for
  // DrawLinkHighlight to paint. What stays from the lookup is the recorded scroll position.
  m_highlight = fwRect();
  if (!StartBounceBack()) {
    uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
    if (viewport) viewport->EndScroll(viewport->InGesture());
  }
  // Arms OnDoubleTap, which treats a second press as an ordinary one unless a tap came before it.
  // A flick disarms it.
  m_tapped = 1;
  return UI_HANDLED_SUCCESS;
}

fwResult uiBrowser::OnFlick(int32_t vx, int32_t vy) {
  // A release without speed starts no kinetic run: the page either bounces back from its
  // overscroll or the viewport's scroll is closed at once.
  if (vx == 0 && vy == 0) {
    if (!StartBounceBack()) {
      uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
      if (viewport) viewport->EndScroll(viewport->InGesture());
    }
    m_tapped = 0;
    return UI_HANDLED_SUCCESS;
  }
  m_kinetic.stepMode = UI_KINETIC_BOUNCE;
  int32_t percent = 100;
  if (m_controller) m_controller->GetZoomPercent(&percent);
  ui_InitKineticScroll(vx, vy, percent, &m_kinetic);
  // The posted event drives the kinetic run one step at a time; KineticStep posts it again for as
  // long as distance is left. The zero first parameter lets a waiting press stop the run.
  fwEvent event = {EV_VIEW_EVENT_3D, 0, 0, 0};
  if (Native()) Native()->PostEvent(&event);
  m_tapped = 0;
  return UI_HANDLED_SUCCESS;
}

bool uiBrowser::PointOnFocusedField(int32_t x, int32_t y) {
  if (!m_focusedElement || !m_controller || !FrameKeyboardShown()) return false;
  return m_controller->HitTestField(m_focusedElement, x, y) != 0;
}

// Drops the held element, the caret and the input state when the keyboard is up but no field is
// being edited. OnDrag and OnDoubleTap call it so that a stale field does not keep attracting
// presses.
void uiBrowser::LeaveFieldUnlessEdited() {
  if (!FieldEdited() && FrameKeyboardShown()) ReleaseTracker();
}

fwResult uiBrowser::OnDoubleTap(int32_t x, int32_t y) {
  m_pointerHeld = 1;
  ui_CancelSelection(m_controller);
  m_elementFocused = 0;
  LeaveFieldUnlessEdited();
  // A second press on a moving page, or one without a tap before it, falls back to the ordinary
  // press, which also stops the motion.
  if (m_kinetic.remainingX != 0 || m_kinetic.remainingY != 0 || !m_tapped) return OnPointerDown(x, y);
  uiViewHost* frame = uiViewHost::Current();
  if (frame && frame->ViewMode() == 0) {
    frame->SetViewMode(1);
    return UI_HANDLED_SUCCESS;
  }
  if (uiGestureTracker* tracker = GestureTracker()) {
    tracker->StopTimer();
    tracker->PostDoubleTap();
  }
  // Posting the double tap can run handlers that end the view, so the members are not touched
  // until this has been checked.
  if (!IsLive(this) || m_destroyed) return UI_HANDLED_SUCCESS;
  if (m_kinetic.bounceX == 0 && m_kinetic.bounceY == 0 && m_hostFlag) m_mode = BVMODE_DOUBLE_TAP;
  return UI_HANDLED_SUCCESS;
}

fwResult uiBrowser::OnDrag(int32_t dx, int32_t dy) {
  m_movedPage = 1;
  ui_CancelSelection(m_controller);
  m_elementFocused = 0;
  LeaveFieldUnlessEdited();
  ui_SnapScrollDirection(&dx, &dy);
  uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
  if (viewport) {
    // The clamp is called here for the overscroll it reports; the allowed step is not used. An
    // axis reporting 1 to 79 pixels of overscroll stands still, while 80 or more goes on to
    // LimitOverscroll, which damps it.
    int32_t allowedX = dx, allowedY = dy;
    viewport->ClampScroll(dx, dy, &allowedX, &allowedY, &m_kinetic.bounceX, &m_kinetic.bounceY);
    const int32_t ox = Abs(m_kinetic.bounceX), oy = Abs(m_kinetic.bounceY);
    if (ox >= 1 && ox <= 79) dx = 0;
    if (oy >= 1 && oy <= 79) dy = 0;
  }
  LimitOverscroll(&dx, &dy);
  if (!viewport) {
    // The core view counts scrolling in the opposite direction to the viewport, hence the changed
    // signs on this fallback.
    if (m_controller && m_controller->CoreView()) m_controller->CoreView()->ScrollBy(-dx, -dy);
  } else {
    viewport->ScrollBy(dx, dy, &m_kinetic.bounceX, &m_kinetic.bounceY);
  }
  if (dx != 0 || dy != 0) {
    DrawScrollIndicators();
    DrawLinkHighlight();
  }
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ scrolling

void uiBrowser::LimitOverscroll(int32_t* dx, int32_t* dy) {
  if (!dx || !dy) return;
  uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
  // The overscroll is refreshed for the proposed step before the limit is applied, except in
  // spring mode, where the stored values stand. The limit is 30% of the client area: 120 pixels
  // for a width of 400.
  if (m_kinetic.stepMode != UI_KINETIC_SPRING && viewport) {
    int32_t allowedX = 0, allowedY = 0;
    viewport->ClampScroll(*dx, *dy, &allowedX, &allowedY, &m_kinetic.bounceX, &m_kinetic.bounceY);
  }
  fwRect client;
  GetClientRect(&client);
  *dx = LimitOverscrollAxis(*dx, m_kinetic.bounceX, client.Width() * 30 / 100);
  *dy = LimitOverscrollAxis(*dy, m_kinetic.bounceY, client.Height() * 30 / 100);
}

// Returns 1 when a bounce was started. On 0 the caller has to close the viewport's scroll itself,
// as OnTap and OnFlick do.
int uiBrowser::StartBounceBack() {
  if (m_kinetic.bounceX == 0 && m_kinetic.bounceY == 0) return 0;
  m_kinetic.stepMode = UI_KINETIC_BOUNCE;
  fwEvent event = {EV_VIEW_EVENT_3D, 0, 0, 0};
  if (Native()) Native()->PostEvent(&event);
  return 1;
}

void uiBrowser::KineticStep(uintptr_t keepGoing) {
  const uint32_t now = fw_Ticks();
  // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x20 is 48
  // ms. A call that comes too early skips the step but still posts the next event below, so the
  // run goes on.
  if (uint32_t(now - m_kinetic.lastStepTime) > kStepIntervalMs) {
    // Taken before the step because ScrollBy rewrites the bounce values. Block fitting is meant
    // for a scroll that was inside the page, not for one bouncing back.
    const bool noOverscroll = m_kinetic.bounceX == 0 && m_kinetic.bounceY == 0;
    ui_StepKineticScroll(&m_kinetic);
    int32_t dx = m_kinetic.stepX, dy = m_kinetic.stepY;
    LimitOverscroll(&dx, &dy);
    if (m_controller) m_controller->ScrollBy(dx, dy, &m_kinetic.bounceX, &m_kinetic.bounceY);
    if (noOverscroll) FitBlockToEdge();
    if (dx != 0 || dy != 0) DrawScrollIndicators();
    Repaint();
    m_kinetic.lastStepTime = now;
  }
  // Tested after FitBlockToEdge, which may have added new distance; the run then continues instead
  // of ending here.
  if (m_kinetic.remainingX != 0 || m_kinetic.remainingY != 0) {
    fwEvent next = {EV_VIEW_EVENT_3D, 0, keepGoing ? uintptr_t(1) : 0, 0};
    // SmoothScrollBy posts its event with 1, which skips this check and is handed on from step to
    // step, so a waiting press does not cut off a scroll started by the program.
    if (!keepGoing) {
      ISystem* system = fw_GetSystem();
      fwEvent press = {EV_MOUSE_DOWN, 0, 0, 0};
      const fwResult pending = system ? system->IsPointerEventPending(&press) : FW_FAIL;
      // A newer press waiting in the host's queue ends the scroll.
      if (fw_Succeeded(pending)) return;
      if (fw_ErrorPart(pending) == kDeferredCode) {
        // The port's deferred-call hook does nothing, so the scroll stops.
        ui_PortQueueCall(&press, &KineticAfterPress, this);
        return;
      }
    }
    if (Native()) Native()->PostEvent(&next);
    return;
  }
  ui_EndViewportScroll(m_controller, 1);
  Repaint();
}

// Runs once the kinetic distance is used up. It looks for a block near the top of the view and, if
// an edge is close, sets a small new distance that brings the edge into line. m_blockFitDone keeps
// it from correcting its own correction.
void uiBrowser::FitBlockToEdge() {
  if (ui_GetSettingInt(KEY_AUTO_BLOCK_FITTING) == 0) return;
  if (m_kinetic.remainingX != 0 || m_kinetic.remainingY != 0 || m_blockFitDone || !m_controller) return;
  IEngineView* core = m_controller->CoreView();
  void* out = nullptr;
  if (!core || fw_Failed(fw_QueryInterface(core, CORE_IID_NODES, &out)) || !out) return;
  auto* nodes = static_cast<IEngineNodes*>(out);
  int32_t rx = 0, ry = 0, qx = 0, qy = 0;
  m_controller->GetScrollPosition(&rx, &ry, 0);
  m_controller->GetScrollPosition(&qx, &qy, 1);
  fwRect client;
  GetClientRect(&client);
  const int32_t w = client.Width();
  IBase* element = nullptr;
  fwRect rect;
  fwPoint probe = {};
  // Probes at one, two and three quarters of the width: 100, 200 and 300 for a width of 400,
  // shifted by the difference between the two scroll positions. The first node with a rectangle
  // wins and keeps its reference until the end of the method; the others are released at once.
  for (int k = 1; k <= 3 && !element; ++k) {
    probe = {rx - qx + k * (w / 4), ry - qy};
    IBase* node = nullptr;
    if (fw_Failed(nodes->GetNodeAt(probe.x, probe.y, &node)) || !node) continue;
    int32_t x = 0, y = 0, width = 0, height = 0;
    if (ui_GetElementRect(m_controller, reinterpret_cast<uintptr_t>(node), 0, &x, &y, &width, &height) ==
        UI_API_OK) {
      element = node;
      rect = fwRect(x, y, x + width, y + height);
    } else {
      node->Release();
    }
  }
  nodes->Release();
  if (!element) return;
  int32_t zoom = 100;
  m_controller->GetZoomPercent(&zoom);
  if (rx != qx) {
    int32_t distance = 0, margin = 0;
    // This branch lines up the block's left edge, the other its right. At zoom 200 the left margin
    // is -10, so a distance of -30 adds 40 to remainingX; on the right, margin 4 and distance 30
    // subtract 34. A distance of the wrong sign is zeroed together with its margin.
    if (rx < qx) {
      distance = rect.left - rx + qx;
      margin = zoom * -5 / 100;
      if (distance > 0) distance = margin = 0;
    } else {
      distance = rect.right - rx + qx;
      margin = zoom * 2 / 100;
      if (distance < 0) distance = margin = 0;
    }
    // An edge further away than a fifth of the width, 80 pixels of 400, is left alone, so the page
    // does not jump to a distant block.
    if (Abs(distance) < int32_t(w * 0.2)) {
      m_kinetic.stepMode = UI_KINETIC_THIRD;
      m_kinetic.remainingX = m_kinetic.remainingX - margin - distance;
      m_blockFitDone = 1;
    }
  }
  if (ry != qy) {
    fwRect part;
    int32_t x = 0, y = 0, width = 0, height = 0;
    if (m_controller->GetElementPoint(reinterpret_cast<uintptr_t>(element), &probe, &part) &&
        ui_GetElementPartRect(m_controller, reinterpret_cast<uintptr_t>(element), 0, &x, &y, &width, &height) ==
            UI_API_OK) {
      int32_t distance = 0;
      if (ry < qy) {
        distance = y - ry + qy;
        if (distance > 0) distance = 0;
      } else {
        distance = y + height - ry + qy + 1;
        if (distance < 0) distance = 0;
      }
      // The vertical fit works the same way, but without a margin and with a fixed reach of less
      // than 50 pixels.
      if (Abs(distance) < 50) {
        m_kinetic.stepMode = UI_KINETIC_THIRD;
        m_kinetic.remainingY -= distance;
        m_blockFitDone = 1;
      }
    }
  }
  element->Release();
}

void uiBrowser::RunSmartZoom() {
  ui_StartSmartZoom(m_controller);
  // Has to be set before the loop, which ends when SmartZoomFrame returns the mode to idle. Until
  // then OnPointerMove ignores moves.
  m_mode = BVMODE_SETTLE;
  // The frames run inside this dispatch, one per 36 ms at least.
  while (m_mode != BVMODE_IDLE && IsLive(this) && !m_destroyed) {
    fwEvent event = {EV_VIEW_EVENT_3E, 0, 0, 0};
    uiWindow::DispatchEvent(this, &event);
    if (m_mode != BVMODE_IDLE) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

void uiBrowser::SmartZoomFrame() {
  const uint32_t now = fw_Ticks();
  if (uint32_t(now - m_lastFrameTick) > kFrameGapMs) {
    uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
    const int drawn = viewport ? viewport->StepZoomAnimation() : 0;
    Repaint();
    m_lastFrameTick = now;
    // A drawn frame means the animation may have more to come, so the mode stays. With nothing
    // drawn, or no viewport at all, control falls through to finish the animation, which lets
    // RunSmartZoom's loop end.
    if (drawn) return;
  } else if (m_mode == BVMODE_SETTLE) {
    return;
  }
  if (m_controller && m_controller->Viewport()) m_controller->Viewport()->FinishZoomAnimation();
  m_mode = BVMODE_IDLE;
}

void uiBrowser::SmoothScrollBy(int32_t dx, int32_t dy, int) {
  ResetScrollParameters();
  int32_t percent = 100;
  if (m_controller) m_controller->GetZoomPercent(&percent);
  ui_InitKineticScroll(0, 0, percent, &m_kinetic);
  // Mode and distances are set after ui_InitKineticScroll because that call is handed the whole
  // record and could overwrite them.
  m_kinetic.stepMode = UI_KINETIC_THIRD;
  m_kinetic.remainingX = dx;
  m_kinetic.remainingY = dy;
  fwEvent event = {EV_VIEW_EVENT_3D, 0, 1, 0};
  if (Native()) Native()->PostEvent(&event);
}

void uiBrowser::ScrollIntoView(const fwRect& rect) {
  fwRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  if (m_controller && m_controller->MainFrameLoading()) return;
  int32_t dx = 0, dy = 0;
  IntoViewMove(client.Width(), client.Height(), rect, &dx, &dy);
  if (uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr) {
    int32_t allowedX = dx, allowedY = dy;
    viewport->ClampScroll(dx, dy, &allowedX, &allowedY, &m_kinetic.bounceX, &m_kinetic.bounceY);
    dx = allowedX;
    dy = allowedY;
  }
  // Checked after the clamp and before the reset, so a request the page cannot follow does not
  // disturb a scroll already running.
  if (dx == 0 && dy == 0) return;
  ResetScrollParameters();
  ui_SyncViewport(m_controller);
  SmoothScrollBy(dx, dy, 1);
}

void uiBrowser::ScrollFocusedIntoView() {
  if (!m_controller) return;
  // The screen is updated once in paint mode 1, and the mode is put back before the early return
  // below can leave the method.
  ui_SetPaintMode(m_controller, 1);
  Repaint();
  ui_SetPaintMode(m_controller, 0);
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (!m_controller->GetFocusedRect(&x, &y, &w, &h)) return;
  ScrollIntoView(fwRect(x, y, x + w, y + h));
}

// ------------------------------------------------------------ link highlight

void uiBrowser::ResetLinkHighlight(int32_t x, int32_t y) {
  m_highlight = fwRect();
  if (!m_controller) return;
  int32_t l = 0, t = 0, r = 0, b = 0;
  if (m_controller->GetBlockRectAt(x, y, &l, &t, &r, &b) == 1) m_highlight = fwRect(l, t, r, b);
  // The scroll position is kept with the rectangle, which is in view coordinates.
  // DrawLinkHighlight compares the two and drops the highlight once the page has moved.
  m_controller->GetScrollPosition(&m_highlightScroll.x, &m_highlightScroll.y, 1);
}

void uiBrowser::DrawLinkHighlight() {
  if (!m_controller) return;
  fwPoint now = {};
  m_controller->GetScrollPosition(&now.x, &now.y, 1);
  if (now.x != m_highlightScroll.x || now.y != m_highlightScroll.y) {
    m_highlight = fwRect();
    return;
  }
  if (FieldEdited() || m_highlight.IsRectEmpty()) return;
  Repaint();
  uiPainter painter(this);
  painter.FillRect(&m_highlight, kHighlightColour);
}

// ------------------------------------------------------------ edge scrolling

fwResult uiBrowser::OnEdgeTimer(void* context) {
  auto* view = static_cast<uiBrowser*>(context);
  if (!view || !IsLive(view)) return FW_FAIL;
  // The timer is stopped first and EdgeScrollStep starts it again if needed, so stepping goes on
  // every 50 ms or so while the pointer is held and ends by itself afterwards.
  view->StopEdgeTimer();
  if (view->m_pointerHeld) view->EdgeScrollStep();
  return FW_OK;
}

void uiBrowser::StopEdgeTimer() {
  m_edgeTimer.Stop();
}

void uiBrowser::EdgeScrollStep() {
  fwRect client;
  GetClientRect(&client);
  // The edge zone is an eighth of the client area but at least 40 pixels: 60 for a width of 480,
  // 40 for a width of 240. A point near the left edge gives +10, moving the content to the right.
  // Where zones overlap, the right and bottom tests come last and win.
  int32_t mx = client.Width() / 8, my = client.Height() / 8;
  if (mx <= 40) mx = 40;
  if (my <= 40) my = 40;
  int32_t dx = 0, dy = 0;
  if (m_release.x < client.left + mx) dx = 10;
  if (m_release.x > client.right - mx) dx = -10;
  if (m_release.y < client.top + my) dy = 10;
  if (m_release.y > client.bottom - my) dy = -10;
  if (dx == 0 && dy == 0) {
    StopEdgeTimer();
    return;
  }
  uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
  if (viewport) {
    viewport->SyncWithCore();
    int32_t allowedX = dx, allowedY = dy;
    viewport->ClampScroll(dx, dy, &allowedX, &allowedY, &m_kinetic.bounceX, &m_kinetic.bounceY);
    dx = allowedX;
    dy = allowedY;
  }
  if (m_controller) m_controller->ScrollBy(dx, dy, &m_kinetic.bounceX, &m_kinetic.bounceY);
  if (viewport) viewport->EndScroll(1);
  // Started even when the clamp left nothing to scroll, so the chain keeps checking until the
  // pointer is lifted or the point leaves the edge zones.
  m_edgeTimer.Start(kEdgeTimerMs, &uiBrowser::OnEdgeTimer, this, 0);
}

// ------------------------------------------------------------ scroll indicators

void uiBrowser::DrawScrollIndicators() {
  // Both rectangles are emptied before the early returns, so none of them leaves an indicator from
  // an earlier scroll behind.
  m_vIndicator = fwRect();
  m_hIndicator = fwRect();
  if (!m_controller) return;
  int32_t dw = 0, dh = 0;
  m_controller->GetDocumentSize(&dw, &dh);
  if (dw == 0 && dh == 0) return;
  fwRect client;
  GetClientRect(&client);
  const int32_t cw = client.Width(), ch = client.Height();
  int32_t x = 0, y = 0;
  m_controller->GetScrollPosition(&x, &y, 0);
  const fwSize vTop = uiAppContext::ImageSize(kImgVTop), vBottom = uiAppContext::ImageSize(kImgVBottom);
  const fwSize hLeft = uiAppContext::ImageSize(kImgHLeft), hRight = uiAppContext::ImageSize(kImgHRight);
  const fwSize vMid = uiAppContext::ImageSize(kImgVMid), hMid = uiAppContext::ImageSize(kImgHMid);
  int32_t start = 0, length = 0;
  // Viewport mode 3 gets no horizontal indicator. The minimum length is the sum of the two caps,
  // so they do not overlap in the shortest thumb.
  if (m_controller->GetViewportMode() != 3 &&
      IndicatorThumb(cw, dw, x, hLeft.width + hRight.width, &start, &length)) {
    const int32_t top = client.bottom - hLeft.height;
    m_hIndicator = fwRect(client.left + start, top, client.left + start + length, client.bottom);
  }
  if (IndicatorThumb(ch, dh, y, vTop.height + vBottom.height, &start, &length)) {
    const int32_t left = client.right - vTop.width;
    m_vIndicator = fwRect(left, client.top + start, client.right, client.top + start + length);
  }
  if (m_vIndicator.IsRectEmpty() && m_hIndicator.IsRectEmpty()) return;
  uiPainter painter(this);
  if (!m_vIndicator.IsRectEmpty()) {
    const fwRect& r = m_vIndicator;
    painter.DrawImage(kImgVTop, r.left, r.top, vTop.width, vTop.height, 255);
    // With caps of 8 pixels, a thumb of 40 leaves 24 for the stretched middle. At the minimum
    // length nothing is left and the caps meet.
    const int32_t middle = r.Height() - vTop.height - vBottom.height;
    if (middle > 0) painter.DrawImageStretched(kImgVMid, r.left, r.top + vTop.height, vMid.width, middle, 255);
    painter.DrawImage(kImgVBottom, r.left, r.bottom - vBottom.height, vBottom.width, vBottom.height, 255);
  }
  if (!m_hIndicator.IsRectEmpty()) {
    const fwRect& r = m_hIndicator;
    painter.DrawImage(kImgHLeft, r.left, r.top, hLeft.width, hLeft.height, 255);
    const int32_t middle = r.Width() - hLeft.width - hRight.width;
    if (middle > 0) painter.DrawImageStretched(kImgHMid, r.left + hLeft.width, r.top, middle, hMid.height, 255);
    painter.DrawImage(kImgHRight, r.right - hRight.width, r.top, hRight.width, hRight.height, 255);
  }
  Repaint();
}
