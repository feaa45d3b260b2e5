// The browser view's zoom modes and keys: the zoom mode entered from a
// command (the arrow keys step the zoom while held, each step paced by the
// host handing message 2027 back), the centre zoom of the zoom screen, fit
// to width, the zoom indicator and value window, and the view's soft, arrow,
// back, OK and zoom keys. UI thread only.
#include <cstdio>
#include <initializer_list>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwHostMessage.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/app/view/uiZoomIndicator.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

constexpr uint32_t kZoomModeMs = 3000;
constexpr uint32_t kArrowStepTimerMs = 1000;
constexpr uint32_t kZoomKeyStepTimerMs = 200;
// StepZoom drops a step that comes 35 ms or less after the last one it let through, so this caps
// the zoom rate however fast events arrive.
constexpr uint32_t kStepGapMs = 35;
constexpr uint32_t kZoomKeyIn = KC_ZOOM_IN;
constexpr uint32_t kZoomKeyOut = KC_ZOOM_OUT;
// Travels as the first parameter of every posted step and ends up as the float argument of PanTo
// in StepZoom.
constexpr uintptr_t kStepFactor = 15;
constexpr fwResult kPassToDefault = FW_E_EVT_PASS_DEF_HANDLER;
constexpr fwResult kKeyHandled = FW_E_EVT_PROCESS_DEF_HANDLER;
// Zoom indicator images.
constexpr uint32_t kImgLeft = 130, kImgSecond = 131, kImgMiddle = 132, kImgRight = 133;
// The digit images must stay consecutive, since a digit is added to the base: 7 gives image 141,
// and 9 gives 143, just below the percent sign.
constexpr uint32_t kImgDigit0 = 134, kImgPercent = 144;
constexpr uint32_t kImgUp = 111, kImgUpIn = 112, kImgUpMax = 113;
constexpr uint32_t kImgDown = 114, kImgDownOut = 115, kImgDownMin = 116;
constexpr int32_t kMiddleWidth = 72;

bool IsZoomKey(uint32_t key) { return key == kZoomKeyIn || key == kZoomKeyOut; }

}  // namespace

// ------------------------------------------------------------ timers

fwResult uiBrowser::OnZoomModeTimer(void* context) {
  auto* view = static_cast<uiBrowser*>(context);
  // The context is a raw pointer, so IsLive vets it before a member is touched.
  if (!view || !IsLive(view)) return FW_FAIL;
  view->EndZoomMode();
  return FW_OK;
}

// Runs when no new press came in the time after a release. RefreshView settles the view and makes
// it idle; with the timer stopped, the next press starts a new gesture in StartKeyZoom instead of
// continuing this one.
fwResult uiBrowser::OnStepTimer(void* context) {
  auto* view = static_cast<uiBrowser*>(context);
  if (!view || !IsLive(view)) return FW_FAIL;
  view->RefreshView();
  view->m_stepTimer.Stop();
  return FW_OK;
}

// ------------------------------------------------------------ keys

bool uiBrowser::IsIdle() const {
  return m_mode == BVMODE_IDLE && m_kinetic.remainingX == 0 && m_kinetic.remainingY == 0;
}

namespace {

// The back key works while no other top-level window is in front of the
// view (the frame that holds it counts as the view's own), or while the
// frame shows its view list (view mode 2).
bool BackKeyAllowed(uiBrowser* view) {
  // With no window manager or no active frame, nothing counts as being in front and the key is
  // allowed.
  uiViewHost* frame = uiViewHost::Current();
  uiWindowManager* manager = uiAppContext::WindowManager();
  uiWindow* top = manager ? manager->GetActiveFrame() : nullptr;
  if (!top || top == view || top == uiViewHost::CurrentWindow()) return true;
  return frame && frame->ViewMode() == 2;
}

}  // namespace

int uiBrowser::HandleKeyDown(uint32_t key) {
  fwRect client;
  GetClientRect(&client);
  switch (key) {
    case KC_UP:
    case KC_DOWN: {
      if (m_mode != BVMODE_ZOOM && m_mode != BVMODE_KEY_ZOOM) return 0;
      // The zoom mode timer would otherwise fire during the hold, and EndZoomMode would set the
      // mode to idle in mid-gesture.
      m_zoomTimer.Stop();
      m_keyZoom = 1;
      // A sixth of the client height per step, with the sign giving the direction: a height of 600
      // gives 100 for Up and -100 for Down.
      const int32_t step = client.Height() / 6;
      StartKeyZoom(client.Width() / 2, client.Height() / 2, key == KC_UP ? step : -step);
      return 0;
    }
    case KC_DELETE:
      // In zoom mode the key only ends the zoom. m_backKey is not set here, so this press does not
      // arm the release to go back in the history.
      if (m_mode == BVMODE_ZOOM) {
        m_zoomTimer.Stop();
        m_stepTimer.Stop();
        RefreshView();
        return 1;
      }
      // The press only arms the key; HandleKeyUp does the work on release, after testing the
      // conditions again.
      if (m_pageActive && !FieldEdited() && BackKeyAllowed(this)) {
        m_backKey = 1;
        return 1;
      }
      return 0;
    case kZoomKeyIn:
    case kZoomKeyOut:
      // A zoom key does nothing during another zoom mode or while kinetic distance is left to
      // travel.
      if (!IsIdle()) return 0;
      if (uiWindow* frame = uiViewHost::CurrentWindow()) {
        if (frame->Native()) {
          fwEvent event = {EV_COMMAND, 0, SCREEN_ZOOM_LEVEL, reinterpret_cast<uintptr_t>(this)};
          frame->Native()->PostEvent(&event);
        }
      }
      return 1;
    case KC_OK:
      if (FieldEdited()) ReleaseTracker();
      return 0;
    case KC_BROWSER_BACK:
    case KC_BROWSER_FORWARD:
    case KC_BACKSPACE: {
      // A keyboard's history keys, and Backspace while no field of the page
      // is edited, move through the view's history.
      if (!m_pageActive || !BackKeyAllowed(this)) return 0;
      // While text is being edited, in the page or elsewhere in the interface, Backspace belongs
      // to the editor.
      if (key == KC_BACKSPACE && (FieldEdited() || fw_IsEditActive())) return 0;
      fwBrowserHandle* handle = Handle();
      if (key == KC_BROWSER_FORWARD) {
        if (!handle->control->CanGoForward(handle)) return 0;
        handle->control->GoForward(handle);
      } else {
        if (!handle->control->CanGoBack(handle)) return 0;
        handle->control->GoBack(handle);
      }
      return 1;
    }
    default:
      return 0;
  }
}

int uiBrowser::HandleKeyUp(uint32_t key) {
  switch (key) {
    case KC_UP:
    case KC_DOWN:
      if (!m_keyZoom) return 0;
      // Leaving BVMODE_KEY_ZOOM is what ends the stepping: OnHostStep ignores a 2027 message still
      // on its way, and ZoomStepEvent asks for no more. The timer then leaves one second in which
      // another press continues the gesture before OnStepTimer settles the view.
      if (m_mode == BVMODE_KEY_ZOOM) {
        m_mode = BVMODE_ZOOM;
        m_stepTimer.Start(kArrowStepTimerMs, &uiBrowser::OnStepTimer, this, 0);
      }
      m_keyZoom = 0;
      return 1;
    case kZoomKeyIn:
    case kZoomKeyOut:
      if (!m_keyZoom) return 0;
      if (m_mode == BVMODE_KEY_ZOOM) {
        m_mode = BVMODE_ZOOM;
        m_stepTimer.Start(kZoomKeyStepTimerMs, &uiBrowser::OnStepTimer, this, 0);
      }
      m_keyZoom = 0;
      return 1;
    case KC_DELETE: {
      if (!m_backKey || !m_pageActive || FieldEdited()) return 0;
      // Asked again because another window may have come to the front since the press. The flag is
      // cleared before the answer is used, so a refused release does not leave the key armed.
      const bool allowed = BackKeyAllowed(this);
      m_backKey = 0;
      if (!allowed) return 0;
      fwBrowserHandle* handle = Handle();
      // While the main frame loads, the key cancels the load rather than leaving the page.
      if (m_controller && m_controller->MainFrameLoading()) {
        handle->control->Stop(handle);
      } else {
        handle->control->GoBack(handle);
      }
      return 1;
    }
    default:
      return 0;
  }
}

fwResult uiBrowser::OnCommandKey(uint32_t key) {
  uiViewHost* frame = uiViewHost::Current();
  switch (key) {
    case KC_SOFT_LEFT:
      // Outside full screen the command bar's items take the soft keys.
      if (!InFullScreen()) return kPassToDefault;
      if (m_mode == BVMODE_IDLE && frame) {
        frame->UpdateScreenMode(0, 0, 0);
        // IsIdle also requires that no kinetic distance is left; if some is, the screen mode
        // changes but no zoom command is posted.
        if (IsIdle()) PostToMainFrame(EV_COMMAND, CMD_ZOOM_MODE, 0);
      }
      return kKeyHandled;
    case KC_SOFT_RIGHT:
      if (!InFullScreen()) return kPassToDefault;
      if (m_mode == BVMODE_ZOOM) {
        m_zoomTimer.Stop();
        m_stepTimer.Stop();
        RefreshView();
      }
      if (FieldEdited()) ui_CancelSelection(m_controller);
      // View mode 1 returns to 0, and mode 0 opens the menu unless its list is already open. In
      // other cases nothing happens, yet the key still counts as handled.
      if (frame && frame->ViewMode() == 1) {
        frame->SetViewMode(0);
      } else if (frame && frame->ViewMode() == 0 && !frame->MenuListOpen()) {
        PostToMainFrame(EV_COMMAND, CMD_SHOW_MENU, reinterpret_cast<uintptr_t>(this));
      }
      return kKeyHandled;
    case KC_OK:
      if (FieldEdited()) ui_CancelSelection(m_controller);
      if (frame && frame->IsFrameKeyboardVisible()) frame->HideFrameKeyboard(1);
      return kKeyHandled;
    default:
      return UI_NOT_HANDLED;
  }
}

// ------------------------------------------------------------ zoom modes

void uiBrowser::EnterZoomMode() {
  m_mode = BVMODE_ZOOM;
  fwRect client;
  if (Native()) Native()->GetRect(2, &client);
  m_zoomCentre = {client.Width() / 2, client.Height() / 2};
  uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
  int32_t percent = 100;
  if (m_controller) m_controller->GetZoomPercent(&percent);
  if (viewport) {
    viewport->BeginZoomAt(m_zoomCentre.x, m_zoomCentre.y);
    // PanTo gets the percentage by address and a distance of zero, so the indicator below shows
    // whatever value it leaves there.
    viewport->PanTo(0.0f, 0, &percent);
  } else if (m_controller && percent != 0) {
    m_controller->SetZoomPercent(percent);
  }
  DrawZoomIndicator(m_zoomCentre, percent, 0);
  // Zoom mode ends by itself after three seconds unless an arrow press stops this timer first.
  m_zoomTimer.Start(kZoomModeMs, &uiBrowser::OnZoomModeTimer, this, 0);
}

void uiBrowser::EndZoomMode() {
  m_zoomTimer.Stop();
  RefreshView();
}

// Starts or continues a key zoom, depending on the step timer. If it is not running, BeginKeyZoom
// anchors a new gesture at x, y. If it is, the earlier centre and press point stay in use and x, y
// are ignored.
int uiBrowser::StartKeyZoom(int32_t x, int32_t y, int32_t step) {
  m_keyZoom = 1;
  if (!m_stepTimer.IsRunning()) {
    m_mode = BVMODE_ZOOM;
    return BeginKeyZoom(x, y, kStepFactor, step);
  }
  // A press within the step timer continues the gesture.
  m_stepTimer.Stop();
  m_mode = BVMODE_KEY_ZOOM;
  // The signed step goes through intptr_t into an unsigned field, which keeps the sign bits of a
  // negative step; StepZoom gets it back with ui_WordSigned.
  fwEvent event = {EV_VIEW_EVENT_41, 0, kStepFactor, uintptr_t(intptr_t(step))};
  if (Native()) Native()->PostEvent(&event);
  return 1;
}

// Anchors the viewport, then posts the first step instead of running it, so the zoom itself is
// done when ZoomStepEvent receives the event.
int uiBrowser::BeginKeyZoom(int32_t x, int32_t y, uintptr_t p1, int32_t step) {
  uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
  m_zoomCentre = {x, y};
  if (viewport) {
    viewport->SetPressPoint(x, y);
    viewport->BeginZoomAt(x, y);
  }
  m_mode = BVMODE_KEY_ZOOM;
  fwEvent event = {EV_VIEW_EVENT_41, 0, p1, uintptr_t(intptr_t(step))};
  if (Native()) Native()->PostEvent(&event);
  return 1;
}

int uiBrowser::BeginCentreZoom(int direction) {
  fwRect client;
  GetClientRect(&client);
  m_zoomCentre = {client.Width() / 2, client.Height() / 2};
  if (uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr) {
    viewport->BeginZoomAt(m_zoomCentre.x, m_zoomCentre.y);
  }
  // The mode must be set before the event is handled: ZoomStepEvent discards event 40 in idle mode
  // and repeats it only in this one.
  m_mode = BVMODE_CENTRE_ZOOM;
  PostScrollStep(direction);
  return 1;
}

// Direction 0 gives a negative step and any other value a positive one: a client height of 480
// gives -80 or 80.
int uiBrowser::PostScrollStep(int direction) {
  fwRect client;
  GetClientRect(&client);
  int32_t step = client.Height() / 6;
  if (direction == 0) step = -step;
  fwEvent event = {EV_VIEW_EVENT_40, 0, kStepFactor, uintptr_t(intptr_t(step))};
  if (Native()) Native()->PostEvent(&event);
  return 1;
}

// Turns the host's answer into the next step event for the current mode, with both parameters
// unchanged, so the steps of a gesture stay equal. In other modes it returns 0 and the chain ends.
int uiBrowser::OnHostStep(uintptr_t p1, uintptr_t p2) {
  uint32_t id = 0;
  if (m_mode == BVMODE_KEY_ZOOM) {
    id = EV_VIEW_EVENT_41;
  } else if (m_mode == BVMODE_CENTRE_ZOOM) {
    id = EV_VIEW_EVENT_40;
  } else {
    return 0;
  }
  fwEvent event = {id, 0, p1, p2};
  if (Native()) Native()->PostEvent(&event);
  return 1;
}

// Event 41 repeats by way of the host and OnHostStep, event 40 by posting itself again. Both ask
// for the next step even when StepZoom skipped this one as too early, so an early event does not
// break the chain.
void uiBrowser::ZoomStepEvent(uint32_t id, uintptr_t p1, uintptr_t p2) {
  if (id == EV_VIEW_EVENT_41) {
    StepZoom(p1, p2);
    if (m_mode == BVMODE_KEY_ZOOM) {
      // The next step waits until the host hands message 2027 back.
      fwEvent event = {EV_HOST_MESSAGE_2027, 0, p1, p2};
      if (ISystem* system = fw_GetSystem()) system->NotifyHost(&event);
    }
    return;
  }
  // A step still queued when RefreshView or ZoomToFitWidth made the view idle is dropped here.
  if (m_mode == BVMODE_IDLE) return;
  StepZoom(p1, p2);
  if (m_mode != BVMODE_CENTRE_ZOOM) return;
  ISystem* system = fw_GetSystem();
  if (system) {
    for (uint32_t pointer : {EV_MOUSE_MOVE, EV_MOUSE_UP}) {
      fwEvent probe = {pointer, 0, 0, 0};
      const fwResult pending = system->IsPointerEventPending(&probe);
      // Newer pointer input waits: the stepping yields to it. A deferred
      // answer goes to the port's hook, which does nothing, so it stops too.
      if (fw_Succeeded(pending) || fw_ErrorPart(pending) == 0x60108) return;
    }
  }
  // A key held on a zoom control ends with its release, which waits in the
  // host's queue like pointer input: the stepping yields to it too (else it
  // would run on inside this drain and the release would never be read).
  if (fw_Succeeded(fw_IsKeyReleasePending())) return;
  fwEvent event = {EV_VIEW_EVENT_40, 0, p1, p2};
  if (Native()) Native()->PostEvent(&event);
}

void uiBrowser::StepZoom(uintptr_t p1, uintptr_t p2) {
  const uint32_t now = fw_Ticks();
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF6 to 10 is 20 ms,
  // so the step is skipped. A gap of exactly 35 is skipped too; 36 passes.
  if (uint32_t(now - m_lastFrameTick) <= kStepGapMs) return;
  const int32_t distance = ui_WordSigned(p2);
  uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
  if (viewport) {
    int32_t percent = 0;
    if (viewport->PanTo(float(intptr_t(p1)), distance, &percent)) {
      // The last key picks the display: arrow keys draw the indicator at the press point, while
      // zoom keys and the centre zoom use the value window. A late step in plain BVMODE_ZOOM shows
      // neither.
      const bool zoomKey = IsZoomKey(m_lastKey);
      if (m_mode == BVMODE_KEY_ZOOM && !zoomKey) {
        DrawZoomIndicator(m_press, percent, distance);
        if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
      }
      if (m_mode == BVMODE_CENTRE_ZOOM || (m_mode == BVMODE_KEY_ZOOM && zoomKey)) ShowZoomValue(percent);
    }
  }
  m_lastFrameTick = now;
}

// The order of the list is a contract with DrawZoomIndicator: four background pieces, then digits
// and percent sign, then the up and down arrows as the last two. At most ten entries are filled,
// and the result is the number copied.
int uiBrowser::ZoomIndicatorImages(int32_t percent, int32_t direction, int32_t maximum, int32_t minimum,
                                   uint32_t* ids, int capacity) {
  uint32_t list[12];
  int n = 0;
  list[n++] = kImgLeft;
  list[n++] = kImgSecond;
  list[n++] = kImgMiddle;
  list[n++] = kImgRight;
  const int32_t p = percent < 0 ? 0 : percent;
  // The hundreds digit is left out below 100, while the tens digit is always present: 125 gives
  // images 135, 136 and 139, and 75 gives 141 and 139.
  if (p / 100 != 0) list[n++] = kImgDigit0 + uint32_t((p / 100) % 10);
  list[n++] = kImgDigit0 + uint32_t((p % 100) / 10);
  list[n++] = kImgDigit0 + uint32_t(p % 10);
  list[n++] = kImgPercent;
  // Reaching a limit takes precedence over the direction, so a step up at the maximum shows the
  // maximum image.
  list[n++] = percent >= maximum ? kImgUpMax : direction > 0 ? kImgUpIn : kImgUp;
  list[n++] = percent <= minimum ? kImgDownMin : direction < 0 ? kImgDownOut : kImgDown;
  int copied = 0;
  for (; copied < n && copied < capacity; ++copied) ids[copied] = list[copied];
  return copied;
}

void uiBrowser::DrawZoomIndicator(const fwPoint& point, int32_t percent, int32_t direction) {
  int32_t maximum = 100, minimum = 100;
  if (m_controller) {
    maximum = m_controller->GetMaxZoomPercent();
    minimum = m_controller->GetMinZoomPercent();
  }
  uint32_t ids[16];
  const int n = ZoomIndicatorImages(percent, direction, maximum, minimum, ids, 16);
  m_indicatorCount = n;
  for (int i = 0; i < n; ++i) m_indicatorImages[i] = ids[i];
  uiPainter painter(this);
  // The background pieces, then the digits from after the second piece.
  const fwSize left = uiAppContext::ImageSize(kImgLeft), second = uiAppContext::ImageSize(kImgSecond), right = uiAppContext::ImageSize(kImgRight);
  const fwSize middle(kMiddleWidth, uiAppContext::ImageSize(kImgMiddle).height);
  auto centred = [&point](const fwSize& s) { return point.y - s.height / 2; };
  int32_t x = point.x + 2;
  painter.DrawImage(kImgLeft, x, centred(left), left.width, left.height, 255);
  // Leaves six pixels between the first two pieces: with point.x 100 and a left width of 20, the
  // left piece covers 102 to 122 and the second starts at 128.
  const int32_t secondX = point.x + 8 + left.width;
  painter.DrawImage(kImgSecond, secondX, centred(second), second.width, second.height, 255);
  x = secondX + second.width;
  painter.DrawImageStretched(kImgMiddle, x, centred(middle), middle.width, middle.height, 255);
  painter.DrawImage(kImgRight, x + middle.width, centred(right), right.width, right.height, 255);
  // Back to the left edge of the stretched middle piece, so that the digits are drawn on top of
  // it.
  x = secondX + second.width;
  const int arrows = 2;
  for (int i = 4; i < n - arrows; ++i) {
    const fwSize s = uiAppContext::ImageSize(ids[i]);
    painter.DrawImage(ids[i], x, centred(s), s.width, s.height, 255);
    x += s.width;
  }
  const fwSize up = uiAppContext::ImageSize(ids[n - 2]), down = uiAppContext::ImageSize(ids[n - 1]);
  // The up arrow's bottom edge lies 16 pixels above the point and the down arrow's top edge 16
  // below it, both centred across it.
  painter.DrawImage(ids[n - 2], point.x - up.width / 2, point.y - 16 - up.height, up.width, up.height, 255);
  painter.DrawImage(ids[n - 1], point.x - down.width / 2, point.y + 16, down.width, down.height, 255);
}

void uiBrowser::ShowZoomValue(int32_t percent) {
  m_zoomValuePercent = percent;
  if (!m_zoomValue) {
    // The zoom indicator, made on the first zoom display at its layout row.
    fwRect rect = ui_LayoutRect(uiZoomIndicator::kLayoutRow);
    auto* indicator = new (std::nothrow) uiZoomIndicator();
    // If creation fails the member stays null, nothing is shown, and the next call tries again.
    if (indicator && !indicator->Create(this, &rect)) {
      delete indicator;
      indicator = nullptr;
    }
    m_zoomValue = indicator;
  }
  if (!m_zoomValue) return;
  m_zoomValue->Show(1, 0, 0);
  static_cast<uiZoomIndicator*>(m_zoomValue)->SetValue(percent);
  m_zoomValue->Redraw();
}

void uiBrowser::ZoomToFitWidth() {
  if (m_controller) {
    m_controller->SetHistoryZoomPending(1);
    if (uiViewport* viewport = m_controller->Viewport()) {
      viewport->ZoomToFitWidth(35, 8, 4);
    } else {
      m_controller->SetZoomPercent(m_controller->GetFitWidthPercent());
    }
  }
  // Set even without a controller, so zoom steps posted earlier find no active zoom mode.
  m_mode = BVMODE_IDLE;
}

// The common end of the zoom modes, reached from both timers, the delete key and the right soft
// key. It ends the pan, sets idle mode, brings an overscrolled page back to its edges, and removes
// the value window.
void uiBrowser::RefreshView() {
  uiViewport* viewport = m_controller ? m_controller->Viewport() : nullptr;
  if (viewport) viewport->EndPan();
  m_mode = BVMODE_IDLE;
  // A viewport implies a controller, so m_controller is used below without another test.
  if (viewport && ui_GetSettingInt(KEY_ANIMATIONZOOM_AUTO_VIEWPORT_MOVE) == 0) {
    if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
    viewport->SyncWithCore();
    fwRect client;
    GetClientRect(&client);
    const int32_t w = client.Width(), h = client.Height();
    int32_t dw = 0, dh = 0, x = 0, y = 0;
    m_controller->GetDocumentSize(&dw, &dh);
    // A document smaller than the client counts as filling it. Otherwise a width of 300 in a
    // client of 480 would look like an overshoot of 180 at scroll position 0.
    if (dw < w) dw = w;
    if (dh < h) dh = h;
    m_controller->GetScrollPosition(&x, &y, 1);
    // The signed distance past an edge, or 0 inside the document: x = -20 gives -20, and x = 560
    // with a client of 480 and a document of 1000 gives 40.
    m_kinetic.bounceX = x < 0 ? x : (x + w > dw ? x - dw + w : 0);
    m_kinetic.bounceY = y < 0 ? y : (y + h > dh ? y - dh + h : 0);
    if (!StartBounceBack()) viewport->EndScroll(1);
  }
  if (uiWindow* zoomValue = m_zoomValue) {
    // Cleared before the delete, so code that runs during the window's destruction does not find a
    // dying window in the member.
    m_zoomValue = nullptr;
    delete zoomValue;
  }
  if (InFullScreen()) {
    // The left soft key passes 0 for the first argument before asking for zoom mode; this passes 1
    // once the zoom is over.
    if (uiViewHost* frame = uiViewHost::Current()) frame->UpdateScreenMode(1, 0, 0);
  }
}
