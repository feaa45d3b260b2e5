// The panel (see uiPanel.h).
#include "ui/toolkit/uiPanel.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"

namespace {

// A window's rectangle within its parent's content.
fwRect RectOf(uiWindow* window) {
  fwRect r;
  if (window && window->Native()) window->Native()->GetRect(1, &r);
  return r;
}

int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }

// One axis of the focus moves: top and bottom for up and down, left and
// right for left and right.
struct Axis {
  bool horizontal;
  int32_t Lo(const fwRect& r) const { return horizontal ? r.left : r.top; }
  int32_t Hi(const fwRect& r) const { return horizontal ? r.right : r.bottom; }
  int32_t Extent(const fwRect& r) const { return horizontal ? r.Width() : r.Height(); }
};

}  // namespace

uiPanel::~uiPanel() {
  m_active = nullptr;
  RemoveAllControls();
  uiPanel::Destroy();
  m_controls.RemoveAll();
  m_focusChain.RemoveAll();
}

void uiPanel::Destroy() {
  m_active = nullptr;
  RemoveAllControls();
  uiWindow::Destroy();
}

int32_t uiPanel::GetKind() { return UIKIND_PANEL; }

int uiPanel::CreateNative(mwWindow* parent, const fwRect* rect, uint32_t style) {
  if (m_native) return 0;
  return uiWindow::CreateNative(parent, rect, style);
}

// ------------------------------------------------------------ controls

int uiPanel::AddControl(uiWindow* control, int focusable) {
  if (!control || m_controls.Contains(control)) return 0;
  if (!m_controls.AddTail(control)) return 0;
  if (focusable && !m_focusChain.AddTail(control)) {
    m_controls.Remove(control);
    return 0;
  }
  UpdateContentSize();
  return 1;
}

int uiPanel::RemoveControl(uiWindow* control, uint32_t windowId) {
  // By pointer first: a control destroyed (and maybe deleted) before its
  // child-destroyed event arrives is never touched. The window id alone
  // names the control only when no pointer is given.
  uiWindow* child = nullptr;
  if (control) {
    if (m_controls.Contains(control)) child = control;
  } else {
    for (uiWindow* c : m_controls) {
      if (c->WindowId() == windowId) {
        child = c;
        break;
      }
    }
  }
  if (!child) return 0;
  m_controls.Remove(child);
  if (child == m_active) {
    // The successor in the chain takes over; the leaving control gets no
    // focus call (it may be on its way out already).
    const int32_t index = m_focusChain.IndexOf(child);
    const int32_t n = int32_t(m_focusChain.GetCount());
    uiWindow* next = nullptr;
    if (index >= 0 && index + 1 < n) next = m_focusChain.GetAt(index + 1);
    else if (index > 0) next = m_focusChain.GetAt(index - 1);
    m_active = nullptr;
    if (next) SetActiveControl(next);
  }
  m_focusChain.Remove(child);
  UpdateContentSize();
  return 1;
}

int uiPanel::RemoveAllControls() {
  m_controls.RemoveAll();
  m_focusChain.RemoveAll();
  m_active = nullptr;
  UpdateContentSize();
  return 1;
}

void uiPanel::Activate(uiWindow* next) {
  uiWindow* previous = m_active;
  m_active = next;
  if (previous && previous != next) previous->SetFocus(0, 1);
  if (next) next->SetFocus(1, 1);
}

void uiPanel::SetActiveControl(uiWindow* control) {
  if (!control || control == m_active) return;
  if (m_focusChain.Contains(control)) Activate(control);
  if (!m_active) return;
  const fwRect a = RectOf(m_active);
  if (a.bottom > m_visible.bottom) ScrollTo(m_visible.left, m_visible.top - m_visible.bottom + a.bottom);
}

fwResult uiPanel::SetActiveControlNoScroll(uiWindow* control) {
  if (!m_focusChain.IsEmpty()) m_active = control;
  return UI_HANDLED_SUCCESS;
}

uiWindow* uiPanel::GetActiveControl() {
  if (m_focusChain.IsEmpty()) return nullptr;
  if (!m_active) m_active = m_focusChain.PeekFirst();
  return m_active;
}

uiWindow* uiPanel::KeyTarget() { return GetActiveControl(); }

void uiPanel::UpdateContentSize() {
  if (m_controls.IsEmpty()) return;
  int32_t right = 0, bottom = 0;
  for (uiWindow* c : m_controls) {
    const fwRect r = RectOf(c);
    right = Max(right, r.right);
    bottom = Max(bottom, r.bottom);
  }
  fwRect client;
  GetClientRect(&client);
  SetContentSize(Max(right, client.right), Max(bottom, client.bottom));
  if (client.bottom > bottom) ScrollTo(client.left, client.top);
}

// ------------------------------------------------------------ activation

// One step along the focus chain, on (+1) or back (-1). At the chain's end
// in that direction the walk wraps to the other end when it may, else the
// active control keeps the focus; a skip asked for passes over one control,
// once.
void uiPanel::ActivateInChain(int32_t step) {
  const int32_t index = m_active ? m_focusChain.IndexOf(m_active) : -1;
  const int32_t n = int32_t(m_focusChain.GetCount());
  if (n == 0 || index < 0) {
    if (m_active) m_active->SetFocus(1, 1);
    return;
  }
  const int32_t end = step > 0 ? n - 1 : 0;
  const int32_t wrapped = step > 0 ? 0 : n - 1;
  int32_t next;
  if (index == end) {
    if (!m_wrapAround) {
      m_active->SetFocus(1, 1);
      return;
    }
    next = wrapped;
  } else {
    next = index + step;
    if (m_skipOne) {
      if (next == end) next = m_wrapAround ? wrapped : next;
      else next = next + step;
      m_skipOne = 0;
    }
  }
  Activate(m_focusChain.GetAt(next));
}

// ------------------------------------------------------------ focus moves

int uiPanel::FocusNextControl() { return FocusForward(false); }
int uiPanel::FocusPrevControl() { return FocusBackward(false); }
int uiPanel::FocusRightControl() { return FocusForward(true); }
int uiPanel::FocusLeftControl() { return FocusBackward(true); }

// Down and right. A step inside an active control that reaches a step past
// the view scrolls by one step (sideways the caller also reports the exit:
// 0). After the last control of the chain the view scrolls on to the
// content's end, then wraps to the start when it may. Otherwise the next
// control becomes active: at once when it is in view, with a scroll that
// shows it when it begins within a step, else the view scrolls one step.
int uiPanel::FocusForward(bool horizontal) {
  const Axis a{horizontal};
  const fwRect v = m_visible;
  const int32_t s = m_rowStep;
  const int32_t lo = a.Lo(v), hi = a.Hi(v);
  auto scroll = [&](int32_t position) {
    if (horizontal) ScrollTo(position, v.top);
    else ScrollTo(v.left, position);
  };
  const int32_t index = m_active ? m_focusChain.IndexOf(m_active) : -1;
  const int32_t n = int32_t(m_focusChain.GetCount());
  if (m_active && hi + s <= a.Hi(RectOf(m_active))) {
    scroll(lo + s);
    return horizontal ? 0 : 1;
  }
  if (index >= n - 1) {
    int32_t w = 0, h = 0;
    GetContentSize(&w, &h);
    if (horizontal) {
      if (v.right < w) {
        scroll(v.left + Min(s, w - v.right));
        return 1;
      }
      if (v.right > w) return 1;
    } else if (v.bottom + 1 < h) {
      scroll(v.top + (h < v.bottom + s + 1 ? h - v.bottom : s));
      return 1;
    }
    if (!m_wrapAround) return 0;
    scroll(0);
    ActivateInChain(1);
    m_focusChain.GetFirst();
    return 1;
  }
  const fwRect next = RectOf(m_focusChain.GetAt(index + 1));
  if (a.Hi(next) <= hi) {
    ActivateInChain(1);
    return 1;
  }
  if (a.Lo(next) <= hi + s) {
    if (a.Extent(next) <= hi - lo) scroll(lo - hi + a.Hi(next));
    else scroll(a.Lo(next));
    ActivateInChain(1);
    return 1;
  }
  scroll(lo + s);
  return 1;
}

// Up and left, the mirror of FocusForward: before the first control of the
// chain the view scrolls back to the content's start, then wraps to the
// end when it may.
int uiPanel::FocusBackward(bool horizontal) {
  const Axis a{horizontal};
  const fwRect v = m_visible;
  const int32_t s = m_rowStep;
  const int32_t lo = a.Lo(v), hi = a.Hi(v);
  auto scroll = [&](int32_t position) {
    if (horizontal) ScrollTo(position, v.top);
    else ScrollTo(v.left, position);
  };
  const int32_t index = m_active ? m_focusChain.IndexOf(m_active) : -1;
  if (m_active && a.Lo(RectOf(m_active)) <= lo - s) {
    scroll(lo - s);
    return horizontal ? 0 : 1;
  }
  if (index <= 0) {
    if (lo != 0) {
      if (lo > 0) scroll(lo - Min(s, lo));
      return 1;
    }
    if (!m_wrapAround) return 0;
    int32_t w = 0, h = 0;
    GetContentSize(&w, &h);
    scroll(lo - hi + (horizontal ? w : h));
    ActivateInChain(-1);
    m_focusChain.GetLast();
    return 1;
  }
  const fwRect prev = RectOf(m_focusChain.GetAt(index - 1));
  if (a.Lo(prev) >= lo) {
    ActivateInChain(-1);
    return 1;
  }
  if (lo - s <= a.Hi(prev)) {
    if (a.Extent(prev) <= hi - lo) scroll(a.Lo(prev));
    else scroll(lo - hi + a.Hi(prev));
    ActivateInChain(-1);
    return 1;
  }
  scroll(lo - s);
  return 1;
}

// ------------------------------------------------------------ events

fwResult uiPanel::OnEvent(const uiEvent& event) {
  // Events of other windows (seen as their listener) are not the panel's.
  if (event.Window() != this) return UI_NOT_HANDLED;
  switch (event.Id()) {
    case UIEV_CHILD_DESTROYED:
      RemoveControl(event.Source(), event.Value());
      return UI_HANDLED_SUCCESS;
    case UIEV_FOCUSED: SetActiveControl(event.Source()); return UI_HANDLED_SUCCESS;
    case UIEV_FOCUS_EXIT_DOWN: FocusNextControl(); return UI_HANDLED_SUCCESS;
    case UIEV_FOCUS_EXIT_UP: FocusPrevControl(); return UI_HANDLED_SUCCESS;
    case UIEV_FOCUS_EXIT_LEFT: FocusLeftControl(); return UI_HANDLED_SUCCESS;
    case UIEV_FOCUS_EXIT_RIGHT: FocusRightControl(); return UI_HANDLED_SUCCESS;
    default: return UI_NOT_HANDLED;
  }
}

fwResult uiPanel::OnKeyDown(uint32_t key) {
  uiWindow* target = KeyTarget();
  if (!target) return UI_HANDLED;
  fwEvent event = {EV_KEY_DOWN, 0, key, 0};
  return ui_StopsRoute(uiWindow::DispatchEvent(target, &event)) ? UI_HANDLED_SUCCESS : UI_HANDLED;
}

fwResult uiPanel::OnCommandKey(uint32_t key) {
  uiWindow* target = KeyTarget();
  if (!target) return UI_NOT_HANDLED;
  fwEvent event = {UIEV_COMMAND_KEY, 0, key, 0};
  return ui_StopsRoute(uiWindow::DispatchEvent(target, &event)) ? UI_HANDLED_SUCCESS : UI_NOT_HANDLED;
}

fwResult uiPanel::OnChar(uint32_t key) {
  if (uiWindow* target = KeyTarget()) {
    fwEvent event = {EV_CHAR, 0, key, 0};
    if (ui_StopsRoute(uiWindow::DispatchEvent(target, &event))) return UI_HANDLED_SUCCESS;
  }
  int moved = 1;
  uint32_t exit = 0;
  switch (key) {
    case KC_UP: moved = FocusPrevControl(); exit = UIEV_FOCUS_EXIT_UP; break;
    case KC_DOWN: moved = FocusNextControl(); exit = UIEV_FOCUS_EXIT_DOWN; break;
    case KC_LEFT: moved = FocusLeftControl(); exit = UIEV_FOCUS_EXIT_LEFT; break;
    case KC_RIGHT: moved = FocusRightControl(); exit = UIEV_FOCUS_EXIT_RIGHT; break;
    default: break;
  }
  if (exit && !moved && m_parent) PostEvent(m_parent, exit, this, key);
  return UI_NOT_HANDLED;
}

fwResult uiPanel::OnSetFocus() {
  m_focus = 1;
  if (uiWindow* target = KeyTarget()) target->SetFocus(1, 1);
  if (m_parent) {
    fwEvent event = {UIEV_FOCUSED, 0, reinterpret_cast<uintptr_t>(this), 0};
    uiWindow::DispatchEvent(m_parent, &event);
  }
  return UI_HANDLED_SUCCESS;
}

fwResult uiPanel::OnKillFocus() {
  m_focus = 0;
  if (m_active) m_active->SetFocus(0, 1);
  return UI_HANDLED_SUCCESS;
}

fwResult uiPanel::OnPointerDown(int32_t x, int32_t y) {
  SetFocus(1, 1);
  uiWindow::OnPointerDown(x, y);
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ geometry

fwResult uiPanel::SetRect(const fwRect* rect, int repaint) {
  const fwResult result = uiWindow::SetRect(rect, repaint);
  fwRect client;
  GetClientRect(&client);
  m_visible.right = m_visible.left + client.Width();
  m_visible.bottom = m_visible.top + client.Height();
  return result;
}

fwResult uiPanel::ScrollTo(int32_t x, int32_t y) {
  const fwResult result = uiWindow::ScrollTo(x, y);
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  m_visible.OffsetRect(sx - m_visible.left, sy - m_visible.top);
  return result;
}

void uiPanel::OnLayoutChanged(uint32_t value) {
  UpdateContentSize();
  uiWindow::OnLayoutChanged(value);
}

fwResult uiPanel::Show(int visible, int focus, int releaseCapture) {
  if (focus && !m_focusChain.IsEmpty() && !m_active) m_active = m_focusChain.PeekFirst();
  bool first = true;
  for (uiWindow* c : m_controls) {
    c->Show(visible, first ? focus : 0, releaseCapture);
    first = false;
  }
  return uiWindow::Show(visible, visible && focus, releaseCapture);
}
