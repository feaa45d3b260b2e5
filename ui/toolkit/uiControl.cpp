// The control base (see uiControl.h).
#include "ui/toolkit/uiControl.h"

#include "framework/ids/fwEventIds.h"
#include "ui/toolkit/uiPanel.h"

// The qualified call runs this level's Destroy; overrides further down are out of reach, as the
// derived part is already gone by now.
uiControl::~uiControl() { uiControl::Destroy(); }

void uiControl::Destroy() {
  // The parent's lists must not keep the control until the queued
  // child-destroyed event arrives: its owner may delete it before that.
  if (m_parent && m_state != UISTATE_DESTROYED) {
    // A parent that is not an IControlContainer gives null here and is skipped. The removal comes
    // before uiWindow::Destroy so that it still works with the parent and id the control was
    // listed under.
    if (auto* container = dynamic_cast<IControlContainer*>(m_parent)) container->RemoveControl(this, m_windowId);
  }
  uiWindow::Destroy();
}

fwResult uiControl::Show(int visible, int focus, int releaseCapture) {
  return uiWindow::Show(visible, focus, releaseCapture);
}

fwResult uiControl::SetFocus(int focus, int) {
  const uint8_t flag = focus ? 1 : 0;
  // Only the step from unfocused to focused tells the parent. The flag is set before the event
  // goes out, so a handler that calls SetFocus(1, ...) again finds no change and the notice is not
  // repeated.
  if (m_hasFocus != flag) {
    m_hasFocus = flag;
    if (flag && m_parent) {
      fwEvent event = {UIEV_FOCUSED, 0, reinterpret_cast<uintptr_t>(this), 0};
      uiWindow::DispatchEvent(m_parent, &event);
      // Tested again because handling the event may have detached the control from its parent.
      if (m_parent) m_parent->SetFocus(1, 0);
    }
  }
  InvalidateRect(nullptr);
  return Redraw();
}

int uiControl::HasFocus() { return m_hasFocus; }

int32_t uiControl::GetKind() { return UIKIND_CONTROL; }

// Unlike SetFocus, this does not compare the old flag: each call tells the parent, and the control
// does not repaint itself.
fwResult uiControl::OnSetFocus() {
  m_hasFocus = 1;
  if (m_parent) {
    fwEvent event = {UIEV_FOCUSED, 0, reinterpret_cast<uintptr_t>(this), 0};
    uiWindow::DispatchEvent(m_parent, &event);
    if (m_parent) m_parent->SetFocus(1, 1);
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiControl::OnKillFocus() {
  m_hasFocus = 0;
  return UI_HANDLED_SUCCESS;
}

fwResult uiControl::OnPointerDown(int32_t x, int32_t y) {
  SetFocus(1, 1);
  uiWindow::OnPointerDown(x, y);
  return UI_HANDLED;
}

fwResult uiControl::OnPointerUp(int32_t x, int32_t y) {
  SetFocus(0, 1);
  uiWindow::OnPointerUp(x, y);
  return UI_HANDLED;
}

fwResult uiControl::OnDrag(int32_t dx, int32_t dy) {
  if (ContentExceedsView()) return uiWindow::OnDrag(dx, dy);
  if (!m_parent) return UI_NOT_HANDLED;
  fwEvent event = {UIEV_DRAG, 0, 0, ui_PackPoint(dx, dy)};
  return uiWindow::DispatchEvent(m_parent, &event);
}

fwResult uiControl::OnFlick(int32_t vx, int32_t vy) {
  if (ContentExceedsView()) return uiWindow::OnFlick(vx, vy);
  if (!m_parent) return UI_NOT_HANDLED;
  // Each velocity takes a word of its own, whereas OnDrag packs both distances into the second
  // word, so a parent must unpack the two events differently.
  fwEvent event = {UIEV_FLICK, 0, ui_SignedWord(vx), ui_SignedWord(vy)};
  return uiWindow::DispatchEvent(m_parent, &event);
}

fwResult uiControl::PaintBackground() { return uiWindow::OnPaint(0); }
