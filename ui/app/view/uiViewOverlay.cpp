// The view overlay's layout, painting, pointer and keys, and its activation
// (allow the page's pop-ups and reload, or only close).
#include "ui/app/view/uiViewOverlay.h"

#include <new>

#include "framework/fwTypes.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiPageMagnifier.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewDialog.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"

namespace {

// Runs the strip that reports a blocked pop-up, together with the browser view's side of it.
// Pointer events go through HitTest, which turns a point into a zone and press marks, while keys
// move a separate selection. Both end in Activate, which hides the strip and, for the text choice,
// first records the page's URL and reloads the page. PopupsAllowed later compares that recorded
// URL with the one it is asked about. The browser view owns the strip and has to create it before
// a notice can show.
constexpr uint32_t kOpaque = 255;

// The cast gives null when the active view is not a browser view or when there is none, so
// Activate has to check the result.
uiBrowser* ActiveBrowser() { return dynamic_cast<uiBrowser*>(ui_MainFrame::ActiveView()); }

}  // namespace

uiViewOverlay::~uiViewOverlay() { Destroy(); }

int uiViewOverlay::Create(uiWindow* parent, const fwRect* rect) {
  if (!uiWindow::Create(parent, rect, kStyle)) return 0;
  LoadLayout();
  return 1;
}

void uiViewOverlay::LoadLayout() {
  m_textRect = ui_LayoutRect(kLayoutText);
  m_buttonRect = ui_LayoutRect(kLayoutButton);
  m_buttonHitRect = m_buttonRect;
  // The hit area reaches one button width further left than the drawn button, so a near miss still
  // counts: a button drawn from 200 to 240 is hit from 160 to 240.
  m_buttonHitRect.left = m_buttonRect.left - m_buttonRect.Width();
}

void uiViewOverlay::ClearPress() {
  m_textPressed = 0;
  m_buttonPressed = 0;
  m_zone = kZoneNone;
}

fwResult uiViewOverlay::Show(int visible, int focus, int releaseCapture) {
  // Cleared on showing as well as on hiding, so a release whose press came before the strip
  // appeared does not activate it.
  m_pointerDown = 0;
  if (!visible) ClearPress();
  return uiWindow::Show(visible, focus, releaseCapture);
}

void uiViewOverlay::OnLayoutChanged(uint32_t) {
  const fwRect strip = ui_LayoutRect(kLayoutStrip);
  SetRect(&strip, 1);
  SetContentSize(strip.Width(), strip.Height());
  LoadLayout();
}

uint32_t uiViewOverlay::TextColour() const {
  // With a non-zero input byte the key selection decides the highlight, otherwise the press marks
  // do. ButtonImage follows the same rule, which keeps text and button from being highlighted
  // together.
  if (ui_MainFrame::InputByte()) return m_keySelection == 0 ? kColourSelected : kColourNormal;
  return m_textPressed ? kColourSelected : kColourNormal;
}

uint32_t uiViewOverlay::ButtonImage() const {
  const bool selected = ui_MainFrame::InputByte() ? m_keySelection == 1 : m_buttonPressed != 0;
  return selected ? kImageButtonSelected : kImageButton;
}

fwResult uiViewOverlay::OnPaint(const fwRect*) {
  fwRect client;
  GetClientRect(&client);
  uiPainter painter(this);
  painter.DrawImageStretched(kImageBackground, client.left, client.top, client.Width(), client.Height(), kOpaque);
  int32_t height = kFontHeight;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    // The conversion drops the fraction: a scale of 1.3 gives 31.2 and so a height of 31.
    if (layout->scaleY() != 1.0f) height = int32_t(float(kFontHeight) * layout->scaleY());
  }
  SetFont(height, 0);
  painter.SetFont(Font());
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  painter.DrawTextAligned(&m_textRect, uiAppContext::Text(kTextNotice, "Open blocked pop-up"), TextColour(), 1);
  painter.DrawImageStretched(ButtonImage(), m_buttonRect.left, m_buttonRect.top, m_buttonRect.Width(),
                             m_buttonRect.Height(), kOpaque);
  if (ICanvas* canvas = painter.Canvas()) canvas->Present();
  return UI_HANDLED_SUCCESS;
}

void uiViewOverlay::HitTest(int32_t x, int32_t y) {
  fwRect client;
  GetClientRect(&client);
  const uint32_t before = m_zone;
  const fwPoint point(x, y);
  if (!client.PtInRect(point)) {
    ClearPress();
  } else if (m_buttonHitRect.PtInRect(point)) {
    m_zone = kZoneButton;
    m_buttonPressed = 1;
    m_textPressed = 0;
  } else {
    m_zone = kZoneText;
    m_textPressed = 1;
    m_buttonPressed = 0;
  }
  // Repaints only when the zone changes, so a drag within one zone costs no painting.
  if (m_zone != before) Redraw();
}

fwResult uiViewOverlay::OnPointerDown(int32_t x, int32_t y) {
  // Capture keeps the moves and the release coming here after the finger leaves the strip, which
  // lets OnPointerUp see a release outside and drop the activation.
  if (Native()) Native()->SetCapture();
  m_pointerDown = 1;
  HitTest(x, y);
  return UI_HANDLED_SUCCESS;
}

fwResult uiViewOverlay::OnPointerMove(int32_t x, int32_t y) {
  HitTest(x, y);
  return UI_HANDLED_SUCCESS;
}

fwResult uiViewOverlay::OnPointerUp(int32_t x, int32_t y) {
  fwRect client;
  GetClientRect(&client);
  const bool activate = m_pointerDown && client.PtInRect(fwPoint(x, y));
  // Read before ClearPress resets the zone. The zone is the one the last press or move found; the
  // release point only decides whether anything is activated.
  const int open = m_zone == kZoneText ? 1 : 0;
  if (Native()) Native()->ReleaseCapture();
  m_pointerDown = 0;
  ClearPress();
  // Activation hides the strip (and may reload the page): the press state
  // is cleared first so that nothing of it outlives the strip.
  if (activate) Activate(open);
  Redraw();
  return UI_HANDLED_SUCCESS;
}

fwResult uiViewOverlay::OnEvent(const uiEvent& event) {
  // UIEV_APP_ACTIVATE matches no branch in OnKey, so it only causes a repaint.
  if (event.Window() == this && (event.Id() == EV_KEY_DOWN || event.Id() == EV_KEY_UP || event.Id() == UIEV_APP_ACTIVATE)) return OnKey(event.Id(), event.Key());
  return uiWindow::OnEvent(event);
}

fwResult uiViewOverlay::OnKey(uint32_t id, uint32_t key) {
  if (id == EV_KEY_DOWN) {
    switch (key) {
      case KC_LEFT: m_keySelection = 0; break;
      case KC_RIGHT: m_keySelection = 1; break;
      case KC_OK: Activate(m_keySelection == 0 ? 1 : 0); break;
      case KC_SOFT_RIGHT:
        if (uiWindow* view = ui_MainFrame::ActiveView()) {
          // The strip has no use of its own for this key and passes it to the active view as a new
          // key-down event.
          fwEvent event = {EV_KEY_DOWN, 0, key, 0};
          uiWindow::DispatchEvent(view, &event);
        }
        break;
      case KC_DELETE: Activate(0); break;
      default: break;
    }
  } else if (id == EV_KEY_UP && key == KC_DELETE) {
    Activate(0);
  }
  Redraw();
  return UI_HANDLED_SUCCESS;
}

void uiViewOverlay::Activate(int open) {
  uiBrowser* view = ActiveBrowser();
  // Set up before the strip is hidden. The view starts one strip height below its own top and
  // slides up: with the view's top at 0 and a strip 40 high it starts at 40.
  if (view && ui_GetSettingInt(KEY_OPTIMIZATION_MODE) == 0) {
    fwRect client;
    GetClientRect(&client);
    fwRect screen;
    if (view->Native()) view->Native()->GetRect(2, &screen);
    const fwPoint from(screen.left, screen.top + client.Height());
    if (ui_AddWindowTransition(view, UIDIR_UP, &from, client.Height(), 0, kTransitionMs, 1)) ui_RunTransition(1);
  }
  if (open && view) {
    // Recorded before the reload, so that pop-ups of the reloading page already match in
    // PopupsAllowed. It is kept even when the handle offers no Reload.
    view->GetUrl(&m_allowedUrl);
    fwBrowserHandle* handle = view->Handle();
    if (handle && handle->control && handle->control->Reload) handle->control->Reload(handle);
  }
  Show(0, 0, 1);
  m_blockedFlag = 0;
  // The view's own record of the notice goes with it.
  if (view) view->Overlay().shown = 0;
  if (uiViewHost* frame = uiViewHost::Current()) frame->UpdateScreenMode(1, 0, 1);
}

// ------------------------------------------------------------ the view's part

void uiBrowser::CreateOverlayWindows() {
  uiWindow* frame = uiAppContext::MainFrame();
  // Each of the three objects is made only while its pointer is null, so a repeated call retries
  // just those that are missing.
  if (frame && !m_viewOverlay) {
    const fwRect strip = ui_LayoutRect(uiViewOverlay::kLayoutStrip);
    auto* overlay = new (std::nothrow) uiViewOverlay();
    if (overlay && overlay->Create(frame, &strip)) {
      overlay->Show(0, 0, 1);
      // Stored only after Create succeeded, so a non-null pointer means that the strip has its
      // window.
      m_viewOverlay = overlay;
    } else {
      delete overlay;
    }
  }
  if (!m_pageMagnifier) m_pageMagnifier = uiPageMagnifier::CreateForView();
  if (!m_viewDialog) m_viewDialog = new (std::nothrow) uiViewDialog();
}

void uiBrowser::ReleaseOverlayWindows() {
  delete m_viewDialog;
  // The pointers are cleared because the other methods take null as absent and
  // CreateOverlayWindows as a request to build again.
  m_viewDialog = nullptr;
  delete m_viewOverlay;
  m_viewOverlay = nullptr;
  delete m_pageMagnifier;
  m_pageMagnifier = nullptr;
  m_magnifierShown = 0;
}

void uiBrowser::ShowBlockedNotice() {
  if (!m_viewOverlay) return;
  m_viewOverlay->SetBlockedFlag(1);
  m_viewOverlay->Show(1, 0, 1);
}

bool uiBrowser::PopupsAllowed(const fwString& url) const {
  // The match is exact and only one URL is kept, so allowing another page replaces it. The empty
  // test stops a page with an empty URL from matching before anything was allowed.
  return m_viewOverlay && !m_viewOverlay->AllowedUrl().IsEmpty() && m_viewOverlay->AllowedUrl() == url;
}

void uiBrowser::ShowViewDialog() {
  uiViewMessageBox* popup = m_viewDialog ? m_viewDialog->Popup() : nullptr;
  if (popup) static_cast<uiWindow*>(popup)->Show(1, 1, 1);
}
