/*
 * Puts a toolkit window on top of a native mwWindow and gives it its life cycle, event route,
 * geometry, scroll bar and scrolling. DispatchEvent offers an event to the listeners, then to
 * OnEvent, then to the handler for its id, and stops as soon as a result ends the route. Pointer
 * handlers feed the gesture tracker, whose drags and flicks come back through OnDrag and OnFlick;
 * a flick starts a chain of posted scroll steps that OnScrollStep keeps going until the scroll
 * ends. The windows share a registry, a scroll bar control and the lists of listener holders and
 * destroyed notices. The registry and the control should be set before windows are created, since
 * a window made without them gets no id and no bar.
 */
#include "ui/toolkit/uiWindow.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "platform/win32/win32.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiGestureTracker.h"
#include "ui/toolkit/uiPortHooks.h"

namespace {

// Neither pointer is owned here and both may be null, so every use has to check first.
uiWindowRegistry* g_registry = nullptr;
uiScrollBarControl* g_bars = nullptr;

// Windows that own a listener list, so that a destroyed window can leave
// every list it is in. Made with the first list and freed when empty.
fwTypedList<uiWindow>* g_holders = nullptr;

// Listeners seen by one dispatch: a copy of the list taken when the route
// starts (handlers may add, remove or destroy windows meanwhile).
constexpr int kInlineListeners = 8;

constexpr int32_t kDefaultFontHeight = 16;

// A child-destroyed notice is posted, so it is handled after the child may
// have been deleted and its address handed to a new window. Each notice on
// its way is listed here; a window made at a listed address turns the notice
// stale, and a stale notice is dropped instead of naming the new window.
struct DestroyedNotice {
  // The addresses are only compared, never followed, because the window behind them may already be
  // deleted.
  uiWindow* child;
  uint32_t childId;
  uiWindow* target;
  bool stale;
};
// Null whenever no notice is on its way; FreeNoticesIfEmpty keeps it so.
fwTypedList<DestroyedNotice>* g_notices = nullptr;

void FreeNoticesIfEmpty() {
  if (g_notices && g_notices->IsEmpty()) {
    delete g_notices;
    g_notices = nullptr;
  }
}

// Called after the event was posted. Without memory the notice just stays unlisted, and TakeNotice
// then treats it as live.
void AddNotice(uiWindow* child, uint32_t childId, uiWindow* target) {
  if (!g_notices) {
    g_notices = new (std::nothrow) fwTypedList<DestroyedNotice>();
    if (!g_notices) return;
  }
  auto* notice = new (std::nothrow) DestroyedNotice{child, childId, target, false};
  if (!notice || !g_notices->AddTail(notice)) {
    delete notice;
    FreeNoticesIfEmpty();
  }
}

// Takes the listed notice for this delivery out of the list. Returns false
// when the notice is stale (its address now names another window).
bool TakeNotice(const uiEvent& notice) {
  if (!g_notices) return true;
  for (DestroyedNotice* n : *g_notices) {
    // The child and its id as Destroy posted them.
    if (n->target == notice.Window() && n->child == notice.Source() && n->childId == notice.SecondWord()) {
      // Read before the delete. The loop is left right after Remove, so the iteration never steps
      // on from an element that is gone.
      const bool live = !n->stale;
      g_notices->Remove(n);
      delete n;
      FreeNoticesIfEmpty();
      return live;
    }
  }
  return true;  // not posted by Destroy (dispatched directly): route it
}

// A new window at this address: notices for the old one no longer name it.
void StaleNoticesOf(uiWindow* window) {
  if (!g_notices) return;
  for (DestroyedNotice* n : *g_notices) {
    // Marked, not removed: the posted event is still on its way, and with no entry to find,
    // TakeNotice would let it through as live.
    if (n->child == window) n->stale = true;
  }
}

// A window that is going away (or whose address a new window took) receives
// none of its queued notices.
void DropNoticesTo(uiWindow* target) {
  if (!g_notices) return;
  for (;;) {
    // The search starts again after each removal, so the list is never changed while it is being
    // walked.
    DestroyedNotice* n = nullptr;
    for (DestroyedNotice* m : *g_notices) {
      if (m->target == target) {
        n = m;
        break;
      }
    }
    if (!n) break;
    g_notices->Remove(n);
    delete n;
  }
  FreeNoticesIfEmpty();
}

// Goes down the whole native tree, also through native windows that have no toolkit window, since
// toolkit windows may lie below them.
void ForgetParentsBelow(mwWindow* native) {
  mwWindow* child = nullptr;
  native->GetFirstChild(&child);
  while (child) {
    if (uiWindow* w = uiWindow::FromNative(child)) w->ForgetParent();
    ForgetParentsBelow(child);
    mwWindow* next = nullptr;
    // The sibling is fetched while the child's reference is still held; only then is that
    // reference given back.
    child->GetNextSibling(&next);
    child->Release();
    child = next;
  }
}

}  // namespace

// Offscreen wins over transparent: UIWS_OFFSCREEN, UIWS_TRANSPARENT and UIWS_NOHIT together give
// MWS_NOHITTEST alone. The other style bits have no native counterpart here; Create and the scroll
// bar methods act on them.
uint32_t ui_MapStyle(uint32_t style) {
  if (style & UIWS_OFFSCREEN) style &= ~UIWS_TRANSPARENT;
  uint32_t native = 0;
  if (style & UIWS_ABSOLUTE) native |= MWS_TOPLAYER;
  if (style & UIWS_TRANSPARENT) native |= MWS_TRANSPARENT;
  if (style & UIWS_NOHIT) native |= MWS_NOHITTEST;
  return native;
}

// The first matching bit decides when several are set. 0 means the style asks for no bar, and
// CreateScrollBar stops there.
int32_t ui_ScrollBarFlags(uint32_t style) {
  if (style & UIWS_SCROLLBAR) return 8;
  if (style & UIWS_SCROLLBAR_AUTOHIDE) return 2;
  if (style & UIWS_SCROLLBAR_FIXED) return 4;
  return 0;
}

void ui_SetWindowRegistry(uiWindowRegistry* registry) { g_registry = registry; }

void ui_SetScrollBarControl(uiScrollBarControl* control) { g_bars = control; }

// ------------------------------------------------------------ life cycle

uiWindow::uiWindow() {
  // Notices for an earlier window at this address are no longer its own:
  // those about it are stale, those to it have no receiver left.
  StaleNoticesOf(this);
  DropNoticesTo(this);
  // Without a tracker (no memory) the pointer handlers only answer.
  m_tracker = new (std::nothrow) uiGestureTracker(this);
  m_font = new (std::nothrow) uiFont();
  if (m_font) m_font->Set(kDefaultFontHeight, 0);
}

uiWindow::~uiWindow() {
  uiDeferredRelease::Forget(this);
  // The derived parts are gone by now, so virtual calls made from within Destroy reach this
  // class's versions, not an override.
  Destroy();
  if (mwWindow* native = m_native) {
    m_native = nullptr;
    native->Release();
  }
}

// May be called more than once, and ends the window without freeing the object. Each member is
// cleared before what it points to is deleted, so code running during the delete, or a second
// call, finds null.
void uiWindow::Destroy() {
  if (uiGestureTracker* tracker = m_tracker) {
    m_tracker = nullptr;
    delete tracker;
  }
  if (uiFont* font = m_font) {
    m_font = nullptr;
    delete font;
  }
  if (fwTypedList<uiWindow>* list = m_listeners) {
    m_listeners = nullptr;
    list->RemoveAll();
    delete list;
  }
  // Out of every other window's listener list.
  if (g_holders) {
    // This window's own list is gone, so it is no holder any more; the others are then searched
    // for it as a listener.
    g_holders->Remove(this);
    for (uiWindow* holder : *g_holders) {
      if (!holder->m_listeners) continue;
      // A loop, because AddListener takes the same window more than once. A single entry left
      // behind would be a dangling pointer in the next dispatch.
      while (holder->m_listeners->Remove(this)) {
      }
    }
    if (g_holders->IsEmpty()) {
      delete g_holders;
      g_holders = nullptr;
    }
  }
  DeleteScrollBar();
  if (mwWindow* native = m_native) {
    if (m_state != UISTATE_DESTROYED && g_registry) {
      // The window leaves the registry first, so the modal background is worked out without it.
      g_registry->RemoveWindow(this);
      if (m_style & UIWS_TOPLEVEL) g_registry->UpdateModalBackground();
    }
    // Only a notice that was really posted is listed, with the same target, child and id that
    // TakeNotice compares later.
    if (m_parent && fw_Succeeded(PostEvent(m_parent, UIEV_CHILD_DESTROYED, this, m_windowId))) {
      AddNotice(this, m_windowId, m_parent);
    }
    DropNoticesTo(this);
    // The native windows below go with this one: their toolkit windows no
    // longer point at their parents (which may be deleted before them).
    ForgetParentsBelow(native);
    m_native = nullptr;
    native->ReleaseCapture();
    // The receiver is taken off before the native window is destroyed, so events raised by its
    // destruction no longer reach this object.
    native->SetEventReceiver(nullptr);
    native->Destroy();
    // Gives back the reference CreateNative took.
    native->Release();
  }
  // DispatchEvent tests this state after each handler, so a route in progress skips the remaining
  // handlers of a window that was destroyed on the way.
  m_state = UISTATE_DESTROYED;
}

int uiWindow::CreateNative(mwWindow* parent, const fwRect* rect, uint32_t style) {
  if (mwWindow* old = m_native) {
    m_native = nullptr;
    old->Release();
  }
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW)) return 0;
  mwWindow* native = mw_WindowOf(object.Get());
  if (!native) return 0;
  if (fw_Failed(native->Create(style, rect, parent, reinterpret_cast<uintptr_t>(this)))) return 0;
  // The local fwRef drops its reference on return, so the window needs one of its own.
  native->AddRef();
  m_native = native;
  return 1;
}

int uiWindow::Create(uiWindow* parent, const fwRect* rect, uint32_t style) {
  mwWindow* nativeParent = nullptr;
  if (parent) {
    m_parent = parent;
    nativeParent = parent->m_native;
  }
  if ((style & UIWS_OFFSCREEN) && (style & UIWS_TRANSPARENT)) style &= ~UIWS_TRANSPARENT;
  // The style is stored after the transparent bit was dropped, so m_style and the native style
  // agree. It is also stored before the bar is made, because CreateScrollBar reads it.
  m_style = style;
  if (CreateNative(nativeParent, rect, ui_MapStyle(style)) != 1) return 0;
  ResetScrollParameters();
  // From here on native events can reach the window. It is shown only at the end, when its id,
  // buffer and scroll bar are in place.
  m_native->SetEventReceiver(&m_events);
  m_native->SetProperty(MW_PROP_USER_DATA, reinterpret_cast<uintptr_t>(this));
  m_state = UISTATE_CREATED;
  if (style & UIWS_OFFSCREEN) {
    // Set only when the native window accepted the buffer. This must be known before
    // CreateScrollBar, which picks screen or client coordinates by it.
    if (fw_Succeeded(m_native->SetOffscreen(1))) m_ownBuffer = 1;
  }
  if (g_registry) {
    m_windowId = g_registry->AddWindow(this);
    if (style & UIWS_TOPLEVEL) g_registry->ShowModalBackground(this);
  }
  if (style & UIWS_ANY_SCROLLBAR) CreateScrollBar();
  if (style & UIWS_VISIBLE) {
    m_native->Show(1, 1);
    m_state = UISTATE_SHOWN;
  }
  return 1;
}

// ------------------------------------------------------------ routing

uiWindow* uiWindow::FromNative(mwWindow* native) {
  // Gives null for a native window without a receiver, as after Destroy, and for one whose
  // receiver is of another type.
  auto* events = native ? dynamic_cast<NativeEvents*>(native->EventReceiver()) : nullptr;
  return events ? events->Window() : nullptr;
}

// The source travels as a bare address and may be gone when the event is delivered, so a receiver
// must not follow it without knowing that the window still lives.
fwResult uiWindow::PostEvent(uiWindow* target, uint32_t id, uiWindow* source, uiEventParameter parameter) {
  if (!target || !target->m_native) return FW_FAIL;
  fwEvent event = {id, 0, reinterpret_cast<uintptr_t>(source), parameter.AsWord()};
  return target->m_native->PostEvent(&event);
}

// Returns the result of the last handler that ran. Destroying the window from a handler is
// allowed, but its memory has to outlast the call, because m_state and m_native are read again
// after each handler.
fwResult uiWindow::DispatchEvent(uiWindow* window, fwEvent* event) {
  if (!window || !event) return UI_NOT_HANDLED;
  uiDeferredRelease::EnterDispatch();
  fwResult result = UI_NOT_HANDLED;
  const uiEvent routed(event->id, window, event->param1, event->param2);
  const uint32_t id = routed.Id();
  // Tested before the listeners run, as they would otherwise be told about the wrong window too.
  // This early exit needs its own LeaveDispatch to balance the EnterDispatch above.
  if (id == UIEV_CHILD_DESTROYED && !TakeNotice(routed)) {
    uiDeferredRelease::LeaveDispatch();
    return UI_NOT_HANDLED;
  }

  // 1. The listeners, in the order added. A listener destroyed meanwhile
  // has left the list and is skipped.
  uiWindow* inlineCopy[kInlineListeners];
  uiWindow** listeners = inlineCopy;
  uint32_t count = window->m_listeners ? window->m_listeners->GetCount() : 0;
  // Up to eight listeners are copied onto the stack, a ninth moves the copy to the heap. Without
  // memory the listeners are left out, but the window's own handlers still run.
  if (count > kInlineListeners) {
    listeners = static_cast<uiWindow**>(fw_Alloc(sizeof(uiWindow*) * count));
    if (!listeners) count = 0;
  }
  if (count) {
    uint32_t i = 0;
    for (uiWindow* w : *window->m_listeners) {
      if (i < count) listeners[i++] = w;
    }
    count = i;
  }
  bool stopped = false;
  for (uint32_t i = 0; i < count && !stopped; ++i) {
    uiWindow* listener = listeners[i];
    // Read anew on each pass, since a listener may destroy the window and with it the list. The
    // copied pointer is only looked up until it is known to be in the list still.
    fwTypedList<uiWindow>* list = window->m_listeners;
    if (!list || list->IndexOf(listener) < 0) continue;
    result = listener->OnEvent(routed);
    stopped = ui_StopsRoute(result);
  }
  if (listeners != inlineCopy) fw_Free(listeners);

  // 2.-4. The window's own handlers, unless it is destroyed (also by one of
  // the handlers before).
  auto ownHandlersRun = [window]() { return window->m_state != UISTATE_DESTROYED && window->m_native; };
  if (!stopped && ownHandlersRun()) {
    // OnEvent sees each event before its specific handler and can keep it from that handler with a
    // result that stops the route.
    result = window->OnEvent(routed);
    if (!ui_StopsRoute(result) && ownHandlersRun()) {
      const int32_t x = routed.X();
      const int32_t y = routed.Y();
      const uint32_t key = routed.Key();
      switch (id) {
        case EV_PAINT: result = window->OnPaint(routed.Pointer<const fwRect>()); break;
        case EV_SET_FOCUS: result = window->OnSetFocus(); break;
        case EV_KILL_FOCUS: result = window->OnKillFocus(); break;
        case EV_SIZE: result = window->OnSize(x, y); break;
        case EV_KEY_DOWN:
          // These three keys join UIEV_COMMAND_KEY in OnCommandKey; OnKeyDown never gets them from
          // here.
          if (key == KC_SOFT_LEFT || key == KC_SOFT_RIGHT || key == KC_OK) result = window->OnCommandKey(key);
          else result = window->OnKeyDown(key);
          break;
        case EV_CHAR: result = window->OnChar(key); break;
        case EV_KEY_UP: result = window->OnKeyUp(key); break;
        case EV_MOUSE_DOWN: result = window->OnPointerDown(x, y); break;
        case EV_MOUSE_UP: result = window->OnPointerUp(x, y); break;
        case EV_MOUSE_DBLCLK: result = window->OnDoubleTap(x, y); break;
        case EV_MOUSE_MOVE: result = window->OnPointerMove(x, y); break;
        case UIEV_TAP: result = window->OnTap(x, y); break;
        case UIEV_FLICK: result = window->OnFlick(routed.SignedCode(), routed.Index()); break;
        case UIEV_DRAG: result = window->OnDrag(x, y); break;
        case UIEV_LONG_PRESS: result = window->OnLongPress(x, y); break;
        case UIEV_COMMAND_KEY: result = window->OnCommandKey(key); break;
        case UIEV_SCROLL_STEP: result = window->OnScrollStep(routed.FirstWord(), routed.SecondWord()); break;
        case UIEV_SCROLL_END: result = window->OnScrollEnd(); break;
        case UIEV_GESTURE_BEGIN: result = window->OnGestureBegin(routed.FirstWord(), x, y); break;
        case UIEV_GESTURE_POINT: result = window->OnGesturePoint(routed.SignedCode(), routed.Index()); break;
        case UIEV_GESTURE_STROKE: result = window->OnGestureStroke(routed.Subject<const char>()); break;
        case UIEV_GESTURE_END: result = window->OnGestureEnd(routed.Subject<const char>()); break;
        // Replaces the result of OnEvent: an event without a handler of its own ends as not
        // handled unless OnEvent or a listener stopped the route.
        default: result = UI_NOT_HANDLED; break;
      }
    }
  }
  uiDeferredRelease::LeaveDispatch();
  return result;
}

// Listeners are not owned, and duplicates are accepted: a window added twice is called twice for
// each event.
bool uiWindow::AddListener(uiWindow* listener) {
  if (!m_listeners) {
    if (!g_holders) {
      g_holders = new (std::nothrow) fwTypedList<uiWindow>();
      if (!g_holders) return false;
    }
    auto* list = new (std::nothrow) fwTypedList<uiWindow>();
    if (!list) return false;
    // The window becomes a holder before it gets its list. A list whose window is missing from
    // g_holders would not be searched by Destroy, and deleted listeners would stay in it.
    if (!g_holders->AddTail(this)) {
      delete list;
      return false;
    }
    m_listeners = list;
  }
  return m_listeners->AddTail(listener);
}

uint32_t uiWindow::ListenerCount() const { return m_listeners ? m_listeners->GetCount() : 0; }

// ------------------------------------------------------------ slots

fwResult uiWindow::Show(int visible, int focus, int releaseCapture) {
  if (!m_native) return 0;
  fwResult result = m_native->Show(visible, 1);
  // A window with its own buffer has its bar as a window of its own over
  // it, not as a child: the bar's strip goes and comes with the window.
  if (m_ownBuffer && m_scrollBar) {
    // Hiding takes every kind of bar away, but showing brings back only the fixed and auto-hide
    // ones; the plain kind is shown by UpdateScrollBar when the content needs it.
    if (!visible) m_scrollBar->Show(0, 0, 1);
    else if (m_style & (UIWS_SCROLLBAR_FIXED | UIWS_SCROLLBAR_AUTOHIDE)) m_scrollBar->Show(1, 0, 1);
  }
  if (visible && focus) result = m_native->SetFocus();
  if (visible) {
    m_state = UISTATE_SHOWN;
  } else {
    if (releaseCapture) result = m_native->ReleaseCapture();
    m_state = UISTATE_HIDDEN;
  }
  return result;
}

fwResult uiWindow::SetFocus(int focus, int redraw) {
  fwResult result = FW_OK;
  // A window that already has the focus does not ask for it again.
  if (focus == 1 && m_focus != 1 && m_native) result = m_native->SetFocus();
  if (redraw) result = Redraw();
  return result;
}

int uiWindow::HasFocus() { return m_focus; }

// An opaque window updates itself. A transparent one marks its area in the parent and redraws
// that, and transparent parents pass the request further up until an opaque window is reached.
fwResult uiWindow::Redraw() {
  if (!m_native) return 0;
  uint32_t native = 0;
  m_native->GetStyle(&native);
  if (!(native & MWS_TRANSPARENT)) return m_native->Update();
  if (!m_parent) return FW_OK;
  // A see-through window is painted with what lies under it.
  fwRect area;
  m_native->GetRect(2, &area);
  // With the window at screen (30, 50) and the parent at (10, 20), the area starts at (20, 30) in
  // the parent; a parent scrolled down by 100 turns that into (20, 130) below.
  m_parent->ScreenToClient(&area);
  // The parent marks areas of its content: a scrolled parent shows its
  // content moved by the scroll position.
  if (mwWindow* parent = m_parent->Native()) {
    int32_t scrollX = 0, scrollY = 0;
    if (fw_Succeeded(parent->GetScrollPos(&scrollX, &scrollY))) area.OffsetRect(scrollX, scrollY);
  }
  m_parent->InvalidateRect(&area);
  return m_parent->Redraw();
}

fwResult uiWindow::SetRect(const fwRect* rect, int repaint) {
  if (!m_native || !rect) return FW_FAIL;
  fwRect r = *rect;
  fwResult result = m_native->MoveWindow(r.left, r.top, r.Width(), r.Height(), repaint);
  int32_t width = 0, height = 0;
  GetContentSize(&width, &height);
  // One pixel of excess is tolerated: content 101 wide in a rectangle 100 wide still fits, 102
  // does not. SetContentSize uses the same margin.
  m_contentExceedsView = (width > r.Width() + 1 || height > r.Height() + 1) ? 1 : 0;
  if (m_scrollBar) {
    fwRect barRect;
    // The bar of a window with its own buffer is a separate window and needs screen coordinates;
    // otherwise client coordinates do.
    if (m_ownBuffer) m_native->GetRect(2, &barRect);
    else GetClientRect(&barRect);
    m_scrollBar->SetRect(&barRect, 0);
    int32_t sx = 0, sy = 0;
    m_native->GetScrollPos(&sx, &sy);
    barRect.OffsetRect(sx > 0 ? sx : 0, sy > 0 ? sy : 0);
    FollowScrollPosition(barRect);
  }
  return result;
}

fwResult uiWindow::ScrollTo(int32_t x, int32_t y) {
  if (!m_native) return FW_FAIL;
  fwResult result = m_native->ScrollTo(x, y);
  Redraw();
  if (m_scrollBar) {
    fwRect client;
    GetClientRect(&client);
    // A child bar would move away with the content, so it is shifted by the scroll position. With
    // a client area from 0 to 200, scrolling to y 40 places it from 40 to 240, and 40 also becomes
    // its position. Negative positions count as 0.
    client.OffsetRect(x > 0 ? x : 0, y > 0 ? y : 0);
    if (!m_ownBuffer) m_scrollBar->SetRect(&client, 0);
    FollowScrollPosition(client);
  }
  return result;
}

void uiWindow::FollowScrollPosition(const fwRect& moved) {
  if (!m_scrollBar || !g_bars) return;
  // Set only when it differs, so a scroll that the bar itself started is not sent back to a bar
  // already standing there.
  if (g_bars->GetPosition(m_scrollBar) != moved.top) g_bars->SetPosition(m_scrollBar, moved.top);
}

int32_t uiWindow::GetKind() { return UIKIND_WINDOW; }

void uiWindow::OnLayoutChanged(uint32_t value) {
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(value);
}

void uiWindow::UpdateScrollBarPosition() {
  if (m_scrollBar) m_scrollBar->UpdateScrollBarPosition();
}

void uiWindow::ShowScrollBar(int visible) {
  if (m_scrollBar) m_scrollBar->Show(visible, 0, 1);
}

fwResult uiWindow::OnPaint(const fwRect*) {
  if (!m_native) return MW_OK;
  uint32_t native = 0;
  m_native->GetStyle(&native);
  // A transparent window paints no background, so what its parent drew stays visible.
  if (native & MWS_TRANSPARENT) return MW_OK;
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_CANVAS)) return MW_OK;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_CANVAS, &itf);
  fwRef held(static_cast<IBase*>(itf));
  if (itf) static_cast<IBase*>(itf)->Release();  // `held` keeps one
  auto* canvas = static_cast<ICanvas*>(static_cast<IBase*>(itf));
  if (!canvas) return MW_OK;
  canvas->BeginPaint(m_native, 0);
  fwRect client;
  GetClientRect(&client);
  // The client rectangle goes in unshifted, because PaintBackground adds the scroll position
  // itself.
  PaintBackground(canvas, &client);
  canvas->EndPaint();
  return MW_OK;
}

fwResult uiWindow::OnSetFocus() { return UI_NOT_HANDLED; }
fwResult uiWindow::OnKillFocus() { return UI_NOT_HANDLED; }
fwResult uiWindow::OnSize(int32_t, int32_t) { return UI_NOT_HANDLED; }
fwResult uiWindow::OnKeyDown(uint32_t) { return UI_NOT_HANDLED; }
fwResult uiWindow::OnChar(uint32_t) { return UI_NOT_HANDLED; }
fwResult uiWindow::OnKeyUp(uint32_t) { return UI_NOT_HANDLED; }

// The pointer handlers feed the gesture tracker; it dispatches the gestures
// to this window at once, and nothing here is touched after it (a handler
// may end the window).
fwResult uiWindow::OnPointerDown(int32_t x, int32_t y) {
  m_pressed = 1;
  // A new press resets the kinetic values, so what is left of an earlier flick does not carry over
  // into this gesture.
  ResetScrollParameters();
  // OnPointerUp gives the capture back.
  if (m_native) m_native->SetCapture();
  if (m_tracker) m_tracker->OnPointerDown(x, y);
  return UI_HANDLED;
}

fwResult uiWindow::OnPointerMove(int32_t x, int32_t y) {
  if (m_tracker) m_tracker->OnPointerMove(x, y);
  return UI_HANDLED;
}

fwResult uiWindow::OnPointerUp(int32_t x, int32_t y) {
  m_pressed = 0;
  if (m_native) m_native->ReleaseCapture();
  if (m_tracker) m_tracker->OnPointerUp(x, y);
  return UI_HANDLED;
}

fwResult uiWindow::OnTap(int32_t, int32_t) { return UI_HANDLED; }
fwResult uiWindow::OnDoubleTap(int32_t, int32_t) {
  if (m_native) m_native->SetCapture();
  if (m_tracker) m_tracker->PostDoubleTap();
  return UI_HANDLED;
}
fwResult uiWindow::OnReserved27(uint32_t) { return UI_NOT_HANDLED; }
fwResult uiWindow::OnCommandKey(uint32_t) { return UI_NOT_HANDLED; }
fwResult uiWindow::OnEvent(const uiEvent&) { return UI_NOT_HANDLED; }
fwResult uiWindow::OnScrollEnd() {
  // An override that leaves this out keeps the old pull, and GetContentSize goes on subtracting
  // it.
  m_overscroll = 0;
  return UI_HANDLED;
}
fwResult uiWindow::OnLongPress(int32_t, int32_t) { return UI_HANDLED; }
fwResult uiWindow::OnGestureBegin(uintptr_t, int32_t, int32_t) { return UI_HANDLED; }
fwResult uiWindow::OnGesturePoint(int32_t, int32_t) { return UI_HANDLED; }
fwResult uiWindow::OnGestureEnd(const char*) { return UI_HANDLED; }
fwResult uiWindow::OnGestureStroke(const char*) { return UI_HANDLED; }
int uiWindow::FocusPrevControl() { return 0; }
int uiWindow::FocusNextControl() { return 0; }

void uiWindow::ResetScrollParameters() {
  fwRect client;
  GetClientRect(&client);
  ui_ResetKineticScroll(&m_kinetic, client.Width(), client.Height());
  ui_PortOnScrollReset(this);
}

// ------------------------------------------------------------ geometry

void uiWindow::GetClientRect(fwRect* out) {
  // Without a native window the caller's rectangle is left as it was.
  if (out && m_native) m_native->GetClientRect(out);
}

int uiWindow::IsVisible() {
  uint8_t visible = 0;
  if (m_native) m_native->IsVisible(&visible);
  return visible;
}

void uiWindow::ScreenToClient(fwRect* rect) {
  if (!rect || !m_native) return;
  fwRect screen;
  m_native->GetRect(2, &screen);
  rect->OffsetRect(-screen.left, -screen.top);
}

void uiWindow::ClientToScreen(fwRect* rect) {
  if (!rect || !m_native) return;
  fwRect screen;
  m_native->GetRect(2, &screen);
  rect->OffsetRect(screen.left, screen.top);
}

void uiWindow::ClientToScreenPoint(fwPoint* point) {
  if (!point || !m_native) return;
  fwRect screen;
  m_native->GetRect(2, &screen);
  point->Offset(screen.left, screen.top);
}

fwResult uiWindow::InvalidateRect(const fwRect* rect) {
  if (!m_native) return FW_FAIL;
  return m_native->InvalidateRect(rect, 0);
}

void uiWindow::SetContentSize(int32_t width, int32_t height) {
  if (!m_native) return;
  // The native height includes the pull and GetContentSize takes it off again, so callers deal in
  // the bare size: 500 with a pull of 30 is 530 in the native window and reads back as 500.
  if (m_style & UIWS_OVERSCROLL) height += m_overscroll;
  m_native->SetContentSize(width, height);
  fwRect rect;
  m_native->GetRect(1, &rect);
  m_contentExceedsView = (width <= rect.Width() + 1 && height <= rect.Height() + 1) ? 0 : 1;
  UpdateScrollBar();
}

void uiWindow::GetContentSize(int32_t* width, int32_t* height) {
  // On this exit the outputs are not written, so callers set them to 0 beforehand.
  if (!width || !height || !m_native) return;
  m_native->GetContentSize(width, height);
  if (m_style & UIWS_OVERSCROLL) *height -= m_overscroll;
}

void uiWindow::GetScrollPosition(int32_t* x, int32_t* y) {
  if (x && y && m_native) m_native->GetScrollPos(x, y);
}

void uiWindow::SetStyle(uint32_t style) {
  if (m_ownBuffer) style &= ~UIWS_TRANSPARENT;
  if (!(style & UIWS_ANY_SCROLLBAR)) DeleteScrollBar();
  // Tests for scroll bar bits that are newly set. Going from the plain to the fixed kind makes a
  // new bar, while keeping the same kind keeps the bar.
  if ((style & UIWS_ANY_SCROLLBAR) & ~m_style) {
    DeleteScrollBar();
    // CreateScrollBar takes its flags from m_style, so the new style has to be stored first.
    m_style = style;
    CreateScrollBar();
  }
  m_style = style;
  if (m_native) m_native->SetStyle(ui_MapStyle(style));
}

int uiWindow::SetProperty(uint32_t id, uintptr_t value) {
  if (!m_native) return 0;
  m_native->SetProperty(id, value);
  if (id == MW_PROP_ORDER && (m_style & UIWS_TOPLEVEL) && g_registry) {
    uiWindow* background = g_registry->ModalBackground();
    // The modal background follows the order of a top-level window only when both have the same
    // parent. The test against this window keeps it from setting its own property twice.
    if (background && background != this && background->m_native && background->m_parent == m_parent) {
      background->m_native->SetProperty(id, value);
    }
  }
  return 1;
}

fwResult uiWindow::SetFont(int32_t height, int32_t style) {
  if (!m_font) {
    m_font = new (std::nothrow) uiFont();
    if (!m_font) return FW_FAIL;
  }
  m_font->Release();
  return m_font->Set(height, style);
}

namespace {

// The toolkit window of a native window handed out with a reference.
uiWindow* TakeToolkitWindow(mwWindow* native) {
  // Looked up before the release, which may drop the last reference. The caller gets a plain
  // pointer that keeps nothing alive.
  uiWindow* found = uiWindow::FromNative(native);
  if (native) native->Release();
  return found;
}

}  // namespace

// Null means either that there is no child or that the first native child has no toolkit window.
// GetNextSibling answers in the same way.
uiWindow* uiWindow::GetFirstChild() {
  mwWindow* child = nullptr;
  if (m_native) m_native->GetFirstChild(&child);
  return TakeToolkitWindow(child);
}

uiWindow* uiWindow::GetNextSibling() {
  mwWindow* sibling = nullptr;
  if (m_native) m_native->GetNextSibling(&sibling);
  return TakeToolkitWindow(sibling);
}

int uiWindow::CaptureImage(IBase** image) {
  if (!image || !m_native) return 0;
  fwRect client;
  GetClientRect(&client);
  fwSize size(client.Width(), client.Height());
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT)) return 0;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  fwRef held(static_cast<IBase*>(itf));
  if (itf) static_cast<IBase*>(itf)->Release();  // `held` keeps one
  auto* snapshot = static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
  if (!snapshot || fw_Failed(snapshot->Create(&size, 0))) return 0;
  const bool wasVisible = IsVisible() != 0;
  // A hidden window is shown for the capture and hidden again afterwards, so one that was created
  // but never shown ends in the state UISTATE_HIDDEN.
  if (!wasVisible) Show(1, 0, 1);
  // The caller's pointer has to be null or hold a reference, because an old image is released
  // here.
  if (IBase* old = *image) {
    *image = nullptr;
    old->Release();
  }
  snapshot->GetImage(image);
  int result = *image ? 1 : 0;
  // The image was handed out before the capture, so a result of 0 can come with an image that the
  // caller still has to release.
  if (fw_Failed(snapshot->CaptureWindow(m_native, &client))) result = 0;
  if (!wasVisible) Show(0, 0, 1);
  return result;
}

// ------------------------------------------------------------ scroll bar

int uiWindow::CreateScrollBar() {
  if (m_scrollBar) return 0;
  int32_t flags = ui_ScrollBarFlags(m_style);
  if (!flags || !g_bars) return 0;
  fwRect rect;
  if (m_ownBuffer && m_native) m_native->GetRect(2, &rect);
  else GetClientRect(&rect);
  // The window owns the bar from here on, and DeleteScrollBar frees it.
  m_scrollBar = g_bars->Create(this, &rect, flags);
  if (!m_scrollBar) return 0;
  if (m_style & (UIWS_SCROLLBAR_FIXED | UIWS_SCROLLBAR_AUTOHIDE)) m_scrollBar->Show(1, 0, 1);
  return 1;
}

void uiWindow::DeleteScrollBar() {
  if (uiWindow* bar = m_scrollBar) {
    // Cleared first, so anything that runs while the bar is being deleted no longer finds it.
    m_scrollBar = nullptr;
    delete bar;
  }
}

void uiWindow::UpdateScrollBar() {
  if (!m_scrollBar) return;
  int32_t width = 0, height = 0;
  GetContentSize(&width, &height);
  fwRect client;
  GetClientRect(&client);
  // The range ends at the last scroll position: content 500 high in a view of 200 gives 0 to 300.
  auto range = [this](int32_t end) {
    if (g_bars) g_bars->SetRange(m_scrollBar, 0, end);
  };
  if (m_style & UIWS_SCROLLBAR_FIXED) {
    m_scrollBar->Show(1, 0, 1);
    range(height - client.Height());
  } else if (m_style & UIWS_SCROLLBAR_AUTOHIDE) {
    range(height - client.Height());
  } else if (m_style & UIWS_SCROLLBAR) {
    // The plain kind shows its bar only while the content is taller than the client area, and
    // hides it otherwise.
    if (height > client.bottom) {
      if (!m_scrollBar->IsVisible()) m_scrollBar->Show(1, 0, 1);
      range(height - client.bottom);
    } else if (m_scrollBar->IsVisible()) {
      m_scrollBar->Show(0, 0, 1);
    }
  }
}

// Codes 0 and 2 go to the previous control and 1 and 3 to the next, in both cases only while the
// window has a bar. Code 4 scrolls to the given value. The answer is 1 in every case.
int uiWindow::OnScrollBarNotify(uiWindow* window, int32_t barKind, int32_t value, int32_t code) {
  if (!window || barKind != 2) return 1;
  switch (code) {
    case 0:
    case 2:
      if (window->m_scrollBar) window->FocusPrevControl();
      break;
    case 1:
    case 3:
      if (window->m_scrollBar) window->FocusNextControl();
      break;
    case 4: {
      if (!window->m_native) break;
      fwRect rect, client;
      window->m_native->GetRect(1, &rect);
      window->GetClientRect(&client);
      window->ScrollTo(rect.left, client.top + value);
      break;
    }
    default: break;
  }
  return 1;
}

void uiWindow::PaintBackground(ICanvas* canvas, const fwRect* rect) {
  if (!canvas || !rect) return;
  fwRect area = *rect;
  int32_t sx = 0, sy = 0;
  GetScrollPosition(&sx, &sy);
  // The canvas draws in content coordinates: a client area from 0 to 200 scrolled by 40 is filled
  // from 40 to 240.
  area.OffsetRect(sx, sy);
  mwColor colour = m_backgroundColor;
  mwColor old = 0;
  canvas->SetBrushColor(&colour, &old);
  canvas->FillRect(&area);
  // The former colour goes back, so later drawing on this canvas does not inherit the
  // background's.
  canvas->SetBrushColor(&old, nullptr);
}

// ------------------------------------------------------------ drag, flick and kinetic scrolling

namespace {

constexpr uint32_t kScrollKinetic = 1;     // scroll mode after a flick
constexpr uint32_t kScrollOverscroll = 2;  // scroll mode back from an overscroll
constexpr int32_t kToolkitSpeedPercent = 100;
// A pointer question the system cannot answer now.
constexpr uint32_t kDeferredCode = 0x60108;

int32_t ClampRange(int32_t v, int32_t high) {
  // The upper limit is applied first, so content smaller than the view ends at 0: with v 5 and
  // high -20 the value becomes -20 and then 0.
  if (v > high) v = high;
  if (v < 0) v = 0;
  return v;
}

}  // namespace

// The content follows the pointer, so the drag distance is subtracted from the scroll position:
// dragging up, with a negative dy, moves further down the content.
fwResult uiWindow::OnDrag(int32_t dx, int32_t dy) {
  if (!m_native) return UI_NOT_HANDLED;
  fwRect view;
  m_native->GetRect(1, &view);
  const int32_t viewWidth = view.Width();
  const int32_t viewHeight = view.Height();
  int32_t cw = 0, ch = 0, sx = 0, sy = 0;
  GetContentSize(&cw, &ch);
  GetScrollPosition(&sx, &sy);
  const bool overscroll = (m_style & UIWS_OVERSCROLL) != 0;

  // The content pulled past its bottom end by `by` pixels; 0 lets go of a
  // pull the drag has come back from, so that no blank rows stay behind.
  auto pull = [this, cw, ch](int32_t by) {
    // The lambda holds the content size read before m_overscroll changes. Reading it again
    // afterwards would subtract the wrong pull.
    if (by == 0 && m_overscroll == 0) return;
    m_overscroll = by;
    SetContentSize(cw, ch);
  };

  if (m_contentExceedsView) {
    const int32_t x = ClampRange(sx - dx, cw - viewWidth);
    int32_t y = sy - dy;
    if (y < 0) y = 0;
    if (viewHeight + y > ch) {
      if (overscroll) {
        // With content 500, view 200, position 290 and dy -30, y is 320 and the pull 20. The
        // native content grows to 520 before the scroll, so the view ends exactly at its bottom.
        // Without overscroll y falls back to 300.
        pull(viewHeight + y - ch);
        ScrollTo(x, y);
        return UI_HANDLED;
      }
      y = ch - viewHeight;
    } else if (overscroll) {
      pull(0);
    }
    ScrollTo(x, y);
    return UI_HANDLED;
  }
  // Content that fits: only an overscrolling window moves (controls pass
  // the drag on to their parent).
  if (!overscroll) return UI_NOT_HANDLED;
  const int32_t y = sy - dy;
  // For content 150 in a view of 200 a dy of -10 from position 0 gives a pull of 60. The native
  // height of 210 then counts as exceeding the view, so the next drag takes the branch above and
  // OnFlick accepts the release.
  pull(viewHeight + y > ch ? viewHeight + y - ch : 0);
  ScrollTo(sx, y);
  return UI_HANDLED;
}

fwResult uiWindow::OnFlick(int32_t vx, int32_t vy) {
  if (!m_contentExceedsView) return UI_NOT_HANDLED;
  // A flick without speed starts no kinetic motion of its own but can still run a pull back.
  if (vx != 0 || vy != 0) {
    m_scrollMode = kScrollKinetic;
    ui_InitKineticScroll(vx, vy, kToolkitSpeedPercent, &m_kinetic);
  }
  if (m_overscroll > 0) {
    // Run the pull back: the content shrinks by each step as it scrolls.
    m_scrollMode = kScrollOverscroll;
    // The pull moves into bounceY while the native height stays as it is, so GetContentSize now
    // includes it. With content 500 and a pull of 30 it reads 530, and steps of 10 bring it to
    // 520, 510 and 500.
    m_kinetic.bounceY = m_overscroll;
    m_overscroll = 0;
    m_kinetic.stepMode = UI_KINETIC_BOUNCE;
  }
  // The steps are posted one at a time, so other events are handled between them.
  PostEvent(this, UIEV_SCROLL_STEP, nullptr, 0);
  return UI_HANDLED_SUCCESS;
}

fwResult uiWindow::OnScrollStep(uintptr_t, uintptr_t) {
  if (!m_native) return UI_HANDLED;
  uint32_t now = 0;
  fw_GetTickCount(&now);
  ISystem* system = fw_GetSystem();

  // A step that comes before the interval has passed is skipped, but the
  // loop goes on: the thread sleeps for the rest of the interval first, so
  // that the next step is due instead of the queue being spun through.
  const uint32_t sinceLast = uint32_t(now - m_kinetic.lastStepTime);
  const uint32_t interval = uint32_t(m_kinetic.stepInterval);
  if (sinceLast <= interval) {
    // The extra millisecond takes the next step past the test above: with an interval of 20 and 5
    // passed it sleeps 16, which makes 21.
    Sleep(interval + 1 - sinceLast);
  } else {
    ui_StepKineticScroll(&m_kinetic);
    int32_t cw = 0, ch = 0, sx = 0, sy = 0;
    GetContentSize(&cw, &ch);
    GetScrollPosition(&sx, &sy);
    fwRect client;
    GetClientRect(&client);
    const int32_t maxX = cw - client.Width();
    const int32_t maxY = ch - client.Height();
    const int32_t x = ClampRange(sx - m_kinetic.stepX, maxX);
    const int32_t y = ClampRange(sy - m_kinetic.stepY, maxY);
    if (m_scrollMode == kScrollKinetic) {
      ScrollTo(x, y);
    } else if (m_scrollMode == kScrollOverscroll) {
      SetContentSize(cw, ch - m_kinetic.stepY);
      ScrollTo(x, y);
      m_kinetic.bounceY -= m_kinetic.stepY;
    }
    if (system) system->UpdateScreen();
    // The time from the start of this step is stored, so the time spent drawing counts towards the
    // next interval.
    m_kinetic.lastStepTime = now;
    // Both axes have to stand at an end. Content that only scrolls vertically has maxX 0 and x 0,
    // so there the vertical position alone decides.
    if ((x == 0 || x == maxX) && (y == 0 || y == maxY)) {
      fwEvent end = {UIEV_SCROLL_END, 0, 0, 0};
      // Dispatched at once, not posted. A handler may end the window, so the method returns
      // without touching it again.
      DispatchEvent(this, &end);
      return UI_HANDLED;
    }
  }
  if (m_kinetic.remainingX == 0 && m_kinetic.remainingY == 0) {
    fwEvent end = {UIEV_SCROLL_END, 0, 0, 0};
    DispatchEvent(this, &end);
    return UI_HANDLED;
  }
  // A newer press waiting in the host's queue ends the scroll: it resets
  // the scroll parameters when it arrives.
  fwEvent press = {EV_MOUSE_DOWN, 0, 0, 0};
  // Without a system object the question counts as failed, and the scroll simply goes on.
  const fwResult pending = system ? system->IsPointerEventPending(&press) : FW_FAIL;
  if (fw_Succeeded(pending)) return UI_HANDLED;
  if (fw_ErrorPart(pending) == kDeferredCode) {
    // No step is posted on this path; OnPointerDuringScroll picks the chain up again.
    ui_PortQueueCall(&press, &uiWindow::OnPointerDuringScroll, this);
    return UI_HANDLED;
  }
  PostEvent(this, UIEV_SCROLL_STEP, nullptr, 0);
  return UI_HANDLED;
}

// Continues the scroll after a deferred pointer question. Only a record that still carries
// EV_MOUSE_DOWN leads to another step; with any other id the chain ends here.
fwResult uiWindow::OnPointerDuringScroll(void* record, void* window) {
  auto* event = static_cast<fwEvent*>(record);
  auto* target = static_cast<uiWindow*>(window);
  if (event && target && event->id == EV_MOUSE_DOWN) {
    fwEvent step = {UIEV_SCROLL_STEP, 0, event->param1, event->param2};
    DispatchEvent(target, &step);
  }
  return FW_OK;
}
