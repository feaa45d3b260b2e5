#include "middleware/windows/mwEventManager.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwWindow.h"

namespace {
// The error parts of the filter hook's answers that deliver the event.
constexpr uint32_t kProcessDefault = fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER);  // route the event by id
constexpr uint32_t kPassDefault = fw_ErrorPart(FW_E_EVT_PASS_DEF_HANDLER);        // hand it to the target at once

// Holds an object for the length of a call when it is reference counted, so
// that a handler that drops the last reference does not pull it away under
// the call.
template <class T>
class Hold {
 public:
  explicit Hold(T* p) : m_p(p && p->RefCount() ? p : nullptr) {
    if (m_p) m_p->AddRef();
  }
  ~Hold() {
    if (m_p) m_p->Release();
  }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

 private:
  T* m_p;
};
}  // namespace

mwEventManager::~mwEventManager() {
  if (mwManager* manager = mw_PeekManager()) manager->RemoveShell(this);
  mwWindow* focus = m_focus;
  m_focus = nullptr;
  mwWindow* root = m_root;
  m_root = nullptr;
  while (mwWindow* window = m_windows.RemoveAt(0)) window->SetEventManager(nullptr);
  if (focus) focus->Release();
  if (root) root->Release();
  while (HookNode* node = m_hooks.RemoveAt(0)) fw_Free(node);
}

fwResult mwEventManager::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (localId == CLSID_EVENT_MANAGER) {
    *out = this;
    return MW_OK;
  }
  *out = nullptr;
  return MW_E_INVALID_PARAMETER;
}

fwResult mwEventManager::SetFilterHook(mwFilterHook hook) {
  m_filterHook = hook;
  return MW_OK;
}

fwResult mwEventManager::SetFilterHookWithContext(mwFilterHook hook, uintptr_t hookContext) {
  m_filterHook = hook;
  m_hookContext = hookContext;
  return MW_OK;
}

mwEventManager::HookNode* mwEventManager::FindHook(mwInputHook hook, uintptr_t context) const {
  for (HookNode* node : m_hooks) {
    if (node->hook == hook && node->context == context) return node;
  }
  return nullptr;
}

fwResult mwEventManager::AddHook(mwInputHook hook, uintptr_t context) {
  if (!hook || !context) return MW_FAIL;
  if (FindHook(hook, context)) return MW_OK;
  auto* node = static_cast<HookNode*>(fw_Alloc(sizeof(HookNode)));
  if (!node) return MW_FAIL;
  *node = HookNode{hook, context};
  if (!m_hooks.AddTail(node)) {
    fw_Free(node);
    return MW_FAIL;
  }
  return MW_OK;
}

fwResult mwEventManager::RemoveHook(mwInputHook hook, uintptr_t context) {
  if (!hook || !context) return MW_FAIL;
  HookNode* node = FindHook(hook, context);
  if (!node) return MW_FAIL;
  m_hooks.Remove(node);
  fw_Free(node);
  return MW_OK;
}

fwResult mwEventManager::Activate(uintptr_t, uintptr_t hookContext) {
  m_hookContext = hookContext;
  mwManager* manager = mw_GetManager();
  if (!manager) return MW_FAIL;
  return manager->PushShell(this) ? MW_OK : MW_FAIL;
}

fwResult mwEventManager::GetPointerMode(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_pointerMode;
  return MW_OK;
}

fwResult mwEventManager::OnAppActivated(mwWindow*, fwEvent*) { return MW_OK; }
fwResult mwEventManager::OnAppDeactivated(mwWindow*, fwEvent*) { return MW_OK; }

bool mwEventManager::RegisterWindow(mwWindow* window) {
  if (!window) return false;
  if (IsRegistered(window)) return true;
  if (!m_windows.AddTail(window)) return false;
  window->SetEventManager(this);
  return true;
}

void mwEventManager::UnregisterWindow(mwWindow* window) {
  if (!window) return;
  m_windows.Remove(window);
  window->SetEventManager(nullptr);
  // A window that is being destroyed has no reference left to give back.
  if (m_focus == window) {
    m_focus = nullptr;
    if (window->RefCount() > 0) window->Release();
  }
  if (m_root == window) {
    m_root = nullptr;
    if (window->RefCount() > 0) window->Release();
  }
}

bool mwEventManager::IsRegistered(mwWindow* window) const { return m_windows.Contains(window); }

mwWindow* mwEventManager::RootWindow() {
  if (m_root) return m_root;
  auto* root = new (std::nothrow) mwWindow();
  if (!root) return nullptr;
  root->AddRef();
  int32_t width = 0, height = 0;
  if (mwManager* manager = mw_PeekManager()) {
    width = manager->ScreenWidth();
    height = manager->ScreenHeight();
  }
  root->MoveWindow(0, 0, width, height, 0);
  if (!RegisterWindow(root)) {
    root->Release();
    return nullptr;
  }
  m_root = root;
  return m_root;
}

mwWindow* mwEventManager::FindWindowAt(int32_t x, int32_t y) {
  // The newest window lies on top.
  for (mwWindow* w = m_windows.GetLast(); w; w = m_windows.GetPrev()) {
    if (w->IsVisible() && w->Rect().PtInRect(fwPoint(x, y))) return w;
  }
  return nullptr;
}

fwResult mwEventManager::SetFocusWindow(mwWindow* window) {
  if (window && (!window->IsVisible() || !IsRegistered(window))) return MW_FAIL;
  if (window == m_focus) return MW_OK;
  mwWindow* old = m_focus;
  if (window) window->AddRef();
  m_focus = window;
  if (old) {
    fwEvent lost = {EV_KILL_FOCUS, 0, 0, 0};
    if (IsRegistered(old)) SendEvent(old, &lost);
    old->Release();
  }
  if (window && m_focus == window) {
    fwEvent got = {EV_SET_FOCUS, 0, 0, 0};
    SendEvent(window, &got);
  }
  return MW_OK;
}

fwResult mwEventManager::RouteEvent(mwWindow* target, fwEvent* event) {
  switch (event->id) {
    case EV_APP_ACTIVATED: return OnAppActivated(target, event);
    case EV_APP_DEACTIVATED: return OnAppDeactivated(target, event);
    case EV_SCREEN_CHANGED: return MW_OK;
    default: break;
  }
  if (!target) return MW_E_NOT_FOUND;
  return target->DispatchEvent(event, 1);
}

fwResult mwEventManager::Deliver(mwWindow* target, fwEvent* event) {
  fwResult answer = FW_E_EVT_PROCESS_DEF_HANDLER;
  if (m_filterHook) {
    uintptr_t windowContext = target ? target->UserData() : 0;
    answer = m_filterHook(event, m_hookContext, windowContext);
  }
  switch (fw_ErrorPart(answer)) {
    case kProcessDefault: return RouteEvent(target, event);
    case kPassDefault: return target ? target->DispatchEvent(event, 1) : MW_E_INVALID_TARGET;
    default: return answer;
  }
}

fwResult mwEventManager::SendEvent(mwWindow* target, fwEvent* event) {
  if (!event) return MW_E_INVALID_PARAMETER;
  if (target && !IsRegistered(target)) return MW_E_INVALID_TARGET;
  if (event->id == EV_PAINT) {
    m_paintRequested = 1;
    return MW_OK;
  }
  if (event->id == 0) return MW_FAIL;
  if (!target) target = m_focus ? m_focus : RootWindow();
  if (!target || !IsRegistered(target)) return MW_E_INVALID_TARGET;
  Hold<mwEventManager> self(this);
  Hold<mwWindow> hold(target);
  return Deliver(target, event);
}

fwResult mwEventManager::PreprocessInput(fwEvent* event, int) {
  if (!event) return MW_E_INVALID_PARAMETER;
  int32_t x = int32_t(event->param2 & 0xFFFFu);
  int32_t y = int32_t((event->param2 >> 16) & 0xFFFFu);
  mwWindow* target = FindWindowAt(x, y);
  if (!target) return MW_FAIL;
  const fwRect& r = target->Rect();
  uint32_t wx = uint32_t(x) - uint32_t(r.left);
  uint32_t wy = uint32_t(y) - uint32_t(r.top);
  event->param2 = (wx & 0xFFFFu) | ((wy & 0xFFFFu) << 16);
  Hold<mwEventManager> self(this);
  Hold<mwWindow> hold(target);
  fwResult answer = SendEvent(target, event);
  if (event->id == EV_MOUSE_DOWN && fw_ErrorPart(answer) == kProcessDefault && target != m_focus) {
    SetFocusWindow(target);
  }
  return MW_OK;
}

template <class Due, class AreaOf>
int mwEventManager::PaintPass(Due due, AreaOf areaOf) {
  fwTypedList<mwWindow> snapshot;
  for (mwWindow* w : m_windows) {
    if (w->IsVisible() && due(w)) snapshot.AddTail(w);
  }
  int painted = 0;
  while (mwWindow* w = snapshot.RemoveAt(0)) {
    if (!IsRegistered(w)) continue;
    fwRect area = areaOf(w);
    fwEvent paint = {EV_PAINT, 0, 0, reinterpret_cast<uintptr_t>(&area)};
    Hold<mwWindow> hold(w);
    Deliver(w, &paint);
    ++painted;
  }
  return painted;
}

fwResult mwEventManager::PaintWindow(mwPointer*) {
  if (m_painting) return MW_FAIL;
  Hold<mwEventManager> self(this);
  m_painting = 1;
  if (m_paintRequested && m_root && !m_root->IsInvalid()) m_root->InvalidateRect(nullptr, 0);
  m_paintRequested = 0;
  PaintPass([](const mwWindow* w) { return w->IsInvalid(); }, [](const mwWindow* w) { return w->InvalidArea(); });
  m_painting = 0;
  return MW_OK;
}

int mwEventManager::PaintAll(const fwRect* rect) {
  if (!rect) return 0;
  return PaintPass([rect](const mwWindow* w) { return !w->Rect().Intersect(*rect).IsRectEmpty(); },
                   [rect](const mwWindow* w) {
                     fwRect area = w->Rect().Intersect(*rect);
                     area.OffsetRect(-w->Rect().left, -w->Rect().top);
                     return area;
                   });
}
