// The window manager (see uiWindowManager.h).
#include "ui/toolkit/uiWindowManager.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiScrollBar.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// One maker serves the whole process, not one manager, so it can be installed before a manager
// exists and stays in place after one is destroyed.
uiModalBackgroundMaker g_makeBackground = nullptr;

// The toolkit windows reach the application's manager through the context:
// while the application has none, windows are registered nowhere.
class ContextRegistry final : public uiWindowRegistry {
 public:
  uint32_t AddWindow(uiWindow* window) override {
    uiWindowManager* manager = uiAppContext::WindowManager();
    return manager ? manager->AddWindow(window) : 0;
  }
  void RemoveWindow(uiWindow* window) override {
    if (uiWindowManager* manager = uiAppContext::WindowManager()) manager->RemoveWindow(window);
  }
  void ShowModalBackground(uiWindow* frame) override {
    if (uiWindowManager* manager = uiAppContext::WindowManager()) manager->ShowModalBackground(frame);
  }
  void UpdateModalBackground() override {
    if (uiWindowManager* manager = uiAppContext::WindowManager()) manager->UpdateModalBackground();
  }
  uiWindow* ModalBackground() override {
    uiWindowManager* manager = uiAppContext::WindowManager();
    return manager ? manager->ModalBackground() : nullptr;
  }
};

ContextRegistry g_registry;

}  // namespace

uiWindowManager::uiWindowManager() {
  // The registry is a static object that looks the manager up again on each call, so the pointer
  // handed over here does not depend on this manager's lifetime.
  ui_SetWindowRegistry(&g_registry);
  // From now on windows whose style asks for a scroll bar get one.
  uiScrollBar::Install();
}

uiWindowManager::~uiWindowManager() {
  // The background leaves the list (through the context) while it goes.
  if (uiWindow* background = m_background) {
    // Cleared before the delete, so that a call back into the manager while the background is
    // being destroyed finds none instead of a half-destroyed window.
    m_background = nullptr;
    delete background;
  }
  m_windows.RemoveAll();
}

void uiWindowManager::EndOpenWindows() {
  if (uiAppContext::WindowManager() != this) return;
  // Each pass starts again at the head, because a delete can take further windows out of the list
  // and would leave a running iteration on a freed node.
  for (;;) {
    uiWindow* open = nullptr;
    for (uiWindow* w : m_windows) {
      if (w != m_background && !w->Parent()) {
        open = w;
        break;
      }
    }
    if (!open) return;
    delete open;
    // A window that did not leave the list as it went is not looked at again.
    if (m_windows.IndexOf(open) >= 0) m_windows.Remove(open);
  }
}

void uiWindowManager::SetModalBackgroundMaker(uiModalBackgroundMaker maker) { g_makeBackground = maker; }

uint32_t uiWindowManager::AddWindow(uiWindow* window) {
  // A refused window uses up no id. Three windows added in turn get 0, 1 and 2, and removing the
  // first does not bring 0 back.
  if (!window || !m_windows.AddTail(window)) return 0;
  return m_nextId++;
}

void uiWindowManager::RemoveWindow(uiWindow* window) {
  if (!window) return;
  m_windows.Remove(window);
}

uiWindow* uiWindowManager::FindWindow(mwWindow* native) {
  uiWindow* found = nullptr;
  if (native) {
    for (uiWindow* w : m_windows) {
      if (w->Native() == native) {
        found = w;
        break;
      }
    }
    // Released only after the search, so the address compared belongs to a living window even if
    // this was its last reference.
    native->Release();
  }
  return found;
}

uiWindow* uiWindowManager::GetActiveFrame() {
  uiWindow* first = m_windows.PeekFirst();
  // The oldest window is just the way to ask the middleware for the focus; without a native window
  // there the answer is null, even if later windows have one.
  if (!first || !first->Native()) return nullptr;
  mwWindow* focus = nullptr;
  first->Native()->GetFocus(&focus);
  if (!focus) return nullptr;
  // FindWindow takes the one reference GetFocus handed out.
  for (uiWindow* w = FindWindow(focus); w; w = w->Parent()) {
    if (w->GetKind() == UIKIND_FRAME) return w;
  }
  return nullptr;
}

void uiWindowManager::ShowModalBackground(uiWindow* window) {
  if (!window || window->GetKind() != UIKIND_FRAME) return;
  uiWindow* parent = window->Parent();
  if (!m_background) {
    if (!g_makeBackground) return;
    uiWindow* background = g_makeBackground(parent);
    if (!background) return;
    // Stored before Show, so that a call arriving while it is being shown finds this window and
    // does not make a second one.
    m_background = background;
    background->Show(1, 0, 1);
    return;
  }
  uiWindow* background = m_background;
  background->SetParentWindow(parent);
  // The toolkit and the native window each keep their own parent link, so both have to be moved
  // together.
  if (mwWindow* native = background->Native()) native->SetParent(parent ? parent->Native() : nullptr);
  uintptr_t order = 0;
  if (window->Native()) window->Native()->GetProperty(MW_PROP_ORDER, &order);
  background->SetProperty(MW_PROP_ORDER, order);
  background->Show(1, 0, 1);
}

void uiWindowManager::UpdateModalBackground() {
  if (uiWindow* background = m_background) {
    // Hidden and detached before the active frame is looked up: if no frame qualifies below, the
    // background simply stays hidden and without a parent.
    background->Show(0, 1, 1);
    background->SetParentWindow(nullptr);
    if (mwWindow* native = background->Native()) native->SetParent(nullptr);
  }
  uiWindow* frame = GetActiveFrame();
  if (!frame || !(frame->Style() & UIWS_TOPLEVEL)) return;
  ShowModalBackground(frame);
  // The frame is hidden and shown again only once the background is in place, so of the two it is
  // the last to be shown.
  frame->Show(0, 1, 1);
  frame->Show(1, 1, 1);
}

int uiWindowManager::ResizeModalBackground() {
  uiWindow* background = m_background;
  // A background under a parent keeps its size; only one without a parent follows the client area,
  // for example 1280 by 720 from the origin.
  if (!background || background->Parent()) return 1;
  const fwSize size = ClientAreaSize();
  const fwRect rect(0, 0, size.width, size.height);
  background->SetRect(&rect, 0);
  background->SetContentSize(size.width, size.height);
  return 1;
}

fwSize uiWindowManager::ClientAreaSize() {
  return fwSize(fw_SystemValue(SYSVAL_CLIENT_WIDTH), fw_SystemValue(SYSVAL_CLIENT_HEIGHT));
}
