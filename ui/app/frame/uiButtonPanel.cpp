// The button panel's buttons, hide timer, key-mode strip and the pointer
// road of its buttons (zoom start, step and end; fit width; back to view
// mode 0).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/frame/uiButtonPanel.h"

#include <initializer_list>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Builds four child buttons, listens to them and turns their pointer events into calls on the
// active browser view. OnEvent picks out the events, HandleEvent deals with the timer and mouse
// capture, and OnButtonPointer performs the action. Show starts the hide timer, which leads back
// through OnHideTimer to HideZoomButtons. The main frame's input byte decides between the button
// look and the key strip, and is read afresh wherever the choice matters. A button pointer may
// stay null after a failed creation, so most uses check it.
constexpr uint32_t kOpaque = 255;
constexpr uint8_t kTimerClass = 2;
constexpr fwResult kPaintDone = UI_DONE;

void DestroyButton(uiButton* button) {
  if (button) button->Destroy();
}

}  // namespace

// Destroy comes first because it still works through the button pointers; only then are the
// objects freed.
uiButtonPanel::~uiButtonPanel() {
  Destroy();
  DeleteButtons();
}

void uiButtonPanel::DeleteButtons() {
  delete m_fitWidthButton;
  m_fitWidthButton = nullptr;
  delete m_zoomUpButton;
  m_zoomUpButton = nullptr;
  delete m_zoomDownButton;
  m_zoomDownButton = nullptr;
  delete m_viewModeButton;
  m_viewModeButton = nullptr;
}

// The timer stops before anything else goes, since its callback holds a raw pointer to this panel.
// The button objects outlive this call and are freed in the destructor.
void uiButtonPanel::Destroy() {
  StopHideTimer();
  DestroyButton(m_fitWidthButton);
  DestroyButton(m_zoomUpButton);
  DestroyButton(m_zoomDownButton);
  DestroyButton(m_viewModeButton);
  // Cleared because it could still point to one of the buttons destroyed above.
  m_active = nullptr;
  RemoveAllControls();
  uiWindow::Destroy();
}

int uiButtonPanel::Create(uiWindow* parent, const fwRect* rect) {
  if (!uiWindow::Create(parent, rect, kStyle)) return 0;
  // The rectangles must be loaded before CreateButtons, which creates each button over one of
  // them. Its result is not passed on, so the panel can exist with fewer than four buttons.
  LoadLayout();
  CreateButtons();
  return 1;
}

void uiButtonPanel::LoadLayout() {
  m_leftKeyRect = ui_LayoutRect(kLayoutLeftKey);
  m_rightKeyRect = ui_LayoutRect(kLayoutRightKey);
  m_fitWidthRect = ui_LayoutRect(kLayoutFitWidth);
  m_zoomUpRect = ui_LayoutRect(kLayoutZoomUp);
  m_zoomDownRect = ui_LayoutRect(kLayoutZoomDown);
  m_viewModeRect = ui_LayoutRect(kLayoutViewMode);
}

int uiButtonPanel::CreateButtons() {
  struct Spec {
    // Address of the member that receives the button, so one loop can fill all four.
    uiButton** button;
    const fwRect* rect;
    uint32_t focused;
    uint32_t normal;
  };
  const Spec specs[] = {
      {&m_fitWidthButton, &m_fitWidthRect, 630, 629},
      {&m_zoomDownButton, &m_zoomDownRect, 628, 627},
      {&m_zoomUpButton, &m_zoomUpRect, 626, 625},
      {&m_viewModeButton, &m_viewModeRect, 624, 623},
  };
  // One failure turns the result to 0 but does not stop the loop, so the remaining buttons are
  // still made.
  int made = 1;
  for (const Spec& spec : specs) {
    auto* button = new (std::nothrow) uiButton();
    if (!button) {
      made = 0;
      continue;
    }
    // The member is set only after this succeeds, so it holds either null or a button with a
    // window.
    if (!button->Create(this, spec.rect, 0, spec.focused, spec.normal)) {
      delete button;
      made = 0;
      continue;
    }
    *spec.button = button;
    button->AddListener(this);
    AddControl(button, 0);
  }
  if (m_viewModeButton) m_viewModeButton->Show(0, 0, 1);
  return made;
}

fwResult uiButtonPanel::Show(int visible, int focus, int releaseCapture) {
  const fwResult result = uiPanel::Show(visible, focus, releaseCapture);
  // Hiding ends here and leaves the hide timer as it is; HideZoomButtons copes with a late tick by
  // checking visibility.
  if (!visible) return result;
  if (ui_MainFrame::InputByte()) {
    if (m_viewModeButton) m_viewModeButton->Show(0, 0, 1);
    ShowZoomButtons(0);
  } else {
    if (m_viewModeButton) m_viewModeButton->Show(1, 0, 1);
    StartHideTimer();
    ShowZoomButtons(visible);
  }
  return result;
}

void uiButtonPanel::ShowZoomButtons(int visible) {
  for (uiButton* button : {m_fitWidthButton, m_zoomDownButton, m_zoomUpButton}) {
    if (button) button->Show(visible, 0, 1);
  }
}

void uiButtonPanel::StartHideTimer() {
  // The panel is passed as the context and must be cast back to exactly this type in OnHideTimer.
  m_hideTimer.Start(kHideMs, &uiButtonPanel::OnHideTimer, this, kTimerClass);
}

void uiButtonPanel::StopHideTimer() { m_hideTimer.Stop(); }

fwResult uiButtonPanel::OnHideTimer(void* context) {
  if (auto* panel = static_cast<uiButtonPanel*>(context)) panel->HideZoomButtons();
  return FW_OK;
}

void uiButtonPanel::HideZoomButtons() {
  // Stopping first means one start of the timer leads to at most one hide.
  StopHideTimer();
  // Stays 0 without a native window, so the buttons are then left alone.
  uint8_t visible = 0;
  if (Native()) Native()->IsVisible(&visible);
  if (visible) ShowZoomButtons(0);
}

void uiButtonPanel::OnLayoutChanged(uint32_t) {
  const fwRect rect = ui_LayoutRect(ui_MainFrame::InputByte() ? kLayoutPanelKeys : kLayoutPanel);
  ui_SetWindowRect(this, &rect);
  // Must run before the calls below, which hand the refreshed rectangles to the buttons.
  LoadLayout();
  ui_SetWindowRect(m_fitWidthButton, &m_fitWidthRect);
  ui_SetWindowRect(m_zoomDownButton, &m_zoomDownRect);
  ui_SetWindowRect(m_zoomUpButton, &m_zoomUpRect);
  ui_SetWindowRect(m_viewModeButton, &m_viewModeRect);
}

fwResult uiButtonPanel::OnPaint(const fwRect*) {
  // Outside key mode there is nothing to draw here, as the buttons are child windows.
  if (!ui_MainFrame::InputByte()) return kPaintDone;
  uiPainter painter(this);
  painter.DrawImage(kImageLeftKey, m_leftKeyRect.left, m_leftKeyRect.top, 0, 0, kOpaque);
  painter.DrawImage(kImageRightKey, m_rightKeyRect.left, m_rightKeyRect.top, 0, 0, kOpaque);
  if (ICanvas* canvas = painter.Canvas()) canvas->Present();
  return kPaintDone;
}

bool uiButtonPanel::IsButton(uiWindow* window) const {
  // The null test comes first because a button that was never made is null too and would otherwise
  // match a null window.
  return window && (window == m_viewModeButton || window == m_fitWidthButton || window == m_zoomUpButton ||
                    window == m_zoomDownButton);
}

fwResult uiButtonPanel::OnEvent(const uiEvent& event) {
  const bool pointer = event.Id() == EV_MOUSE_DOWN || event.Id() == EV_MOUSE_UP || event.Id() == EV_MOUSE_MOVE;
  // This test is what lets HandleEvent cast the window to a button without checking it.
  if ((pointer && IsButton(event.Window())) || (event.Id() == UIEV_APP_ACTIVATE && event.Window() == this)) {
    return HandleEvent(event);
  }
  return uiPanel::OnEvent(event);
}

fwResult uiButtonPanel::HandleEvent(const uiEvent& event) {
  // Activation picks the panel rectangle and the view-mode button's visibility again, in case the
  // input byte has changed; the zoom buttons and the timer are not touched.
  if (event.Id() == UIEV_APP_ACTIVATE) {
    if (ui_MainFrame::InputByte()) {
      const fwRect rect = ui_LayoutRect(kLayoutPanelKeys);
      ui_SetWindowRect(this, &rect);
      if (m_viewModeButton) m_viewModeButton->Show(0, 0, 1);
    } else {
      const fwRect rect = ui_LayoutRect(kLayoutPanel);
      ui_SetWindowRect(this, &rect);
      if (m_viewModeButton) m_viewModeButton->Show(1, 0, 1);
    }
    return kPaintDone;
  }
  auto* button = static_cast<uiButton*>(event.Window());
  const int32_t x = event.X(), y = event.Y();
  if (event.Id() == EV_MOUSE_DOWN) {
    // A press keeps the buttons on screen; the countdown begins again only at the next Show
    // outside key mode.
    StopHideTimer();
    // With capture, moves and the release still reach the button after the pointer has left it,
    // which the inside test in OnButtonPointer depends on.
    if (button->Native()) button->Native()->SetCapture();
  } else if (event.Id() == EV_MOUSE_UP) {
    if (button->Native()) button->Native()->ReleaseCapture();
  }
  OnButtonPointer(button, event.Id(), x, y);
  return UI_HANDLED_SUCCESS;
}

void uiButtonPanel::OnButtonPointer(uiButton* button, uint32_t event, int32_t x, int32_t y) {
  auto* view = dynamic_cast<uiBrowser*>(ui_MainFrame::ActiveView());
  if (!view || !button) return;
  fwRect client;
  button->GetClientRect(&client);
  const bool inside = client.PtInRect(fwPoint(x, y));
  if (button == m_viewModeButton) {
    // Acting on the release lets the user cancel by sliding off the button first. The panel hides
    // after either kind of release.
    if (event != EV_MOUSE_UP) return;
    if (inside) ui_MainFrame::SetViewMode(0);
    Show(0, 0, 1);
    Redraw();
    return;
  }
  if (button == m_fitWidthButton) {
    if (event != EV_MOUSE_UP) return;
    if (inside) view->ZoomToFitWidth();
    Redraw();
    return;
  }
  // The two buttons handled above have returned, so anything but zoom-up is zoom-down here.
  const int direction = button == m_zoomUpButton ? 1 : 0;
  switch (event) {
    case EV_MOUSE_DOWN: view->BeginCentreZoom(direction); break;
    case EV_MOUSE_MOVE:
      // A step for every move on the button; the first move off it ends the
      // zoom, and later moves off it (the zoom over) add nothing.
      if (inside) view->PostScrollStep(direction);
      else if (view->InteractionMode() != BVMODE_IDLE) view->RefreshView();
      break;
    case EV_MOUSE_UP:
      // The mode is already idle if a move off the button ended the zoom, and no second refresh is
      // made.
      if (view->InteractionMode() != BVMODE_IDLE) view->RefreshView();
      break;
    default: break;
  }
}
