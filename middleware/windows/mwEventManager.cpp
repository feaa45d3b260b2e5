/*
 * Takes events for one tree of windows and decides which window gets each. SendEvent checks the
 * target, may ask the filter hook through Deliver, and RouteEvent then picks a handler by event
 * id, most of which end in the window's DispatchEvent. Pointer input enters through
 * PreprocessInput, which finds the window under the point first. The registry of live windows
 * guards the raw pointers kept here for focus, press, key and capture, so windows must be
 * registered to receive events and forgotten when they go. Handlers can change nearly all this
 * state, hence the holds and repeated checks around each send.
 */
#include "middleware/windows/mwEventManager.h"

#include <cstring>
#include <functional>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwControlTexts.h"
#include "middleware/windows/mwMessageBox.h"
#include "middleware/windows/mwPaintCycle.h"
#include "middleware/windows/mwCaret.h"
#include "middleware/windows/mwPointer.h"
#include "middleware/windows/mwWindow.h"

namespace {

// The low 20 bits of the answers that steer a delivery.
constexpr uint32_t kProcessDefault = fw_ErrorPart(FW_E_EVT_PROCESS_DEF_HANDLER);  // route by id
constexpr uint32_t kPassDefault = fw_ErrorPart(FW_E_EVT_PASS_DEF_HANDLER);        // to the target at once
constexpr uint32_t kBroadcastOnly = fw_ErrorPart(MW_BROADCAST_ONLY);
constexpr uint32_t kBroadcastAndDeliver = fw_ErrorPart(MW_BROADCAST_AND_DELIVER);
// A window's answer to a key press that it did not use; KeyDown remembers it so that the matching
// release is not refused.
constexpr uint32_t kKeyNotUsed = fw_ErrorPart(MW_KEY_NOT_USED);

// The manager's option byte (1-11) for the press rule and for dithering.
constexpr int kOptionPressRule = 5;
constexpr int kOptionDithering = 6;


// A range test, so the arrow codes must lie together from KC_UP to KC_RIGHT.
bool IsArrowKey(uintptr_t key) { return key >= KC_UP && key <= KC_RIGHT; }

// Without a manager the value stays 0, so a root window made then has an empty size.
int32_t SystemValue(uint32_t id) {
  uintptr_t value = 0;
  if (mwManager* manager = mw_PeekManager()) manager->GetSystemValue(id, &value);
  return int32_t(intptr_t(value));
}

// Options count from 1 while the manager's bytes count from 0: option 5 reads byte 4.
bool OptionOn(int option) {
  mwManager* manager = mw_PeekManager();
  return manager && manager->GetOption(option - 1) != 0;
}

mwPointer* ThePointer() {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->Pointer() : nullptr;
}

// The registry's order: the window's whole address through a bijective
// mix, so windows allocated one after another (rising addresses) do not
// line up as a list in the unbalanced tree. Equal keys stay equal and the
// whole pointer width takes part.
uint64_t MixAddress(const mwWindow* w) {
  // Each step can be undone (a shift of 33 folded in by exclusive or, a multiplication by an odd
  // constant modulo 2^64), so two different windows can never share a key and equal keys mean the
  // same window.
  uint64_t x = uint64_t(reinterpret_cast<uintptr_t>(w));
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdull;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ull;
  x ^= x >> 33;
  return x;
}

// A registry node: ordered by the mixed address of its window, compared
// with std::less (never by a difference, whose sign a narrowing loses).
class RegistryNode final : public fwTreeNode {
 public:
  explicit RegistryNode(mwWindow* w) : window(w), key(MixAddress(w)) {}
  // Answers 1 when the searched window sorts before this node and -1 when it sorts after. Contains
  // walks the tree by itself in the same order, so a change of order here must be made there too.
  int Compare(fwWord word) const override {
    uint64_t other = MixAddress(reinterpret_cast<const mwWindow*>(word));
    std::less<uint64_t> less;
    if (less(other, key)) return 1;
    if (less(key, other)) return -1;
    return 0;
  }
  mwWindow* window;
  uint64_t key;
};

}  // namespace

// ------------------------------------------------------------ registry

mwWindowRegistry::~mwWindowRegistry() = default;

uint64_t mwWindowRegistry::OrderKey(const mwWindow* window) { return MixAddress(window); }

// Visits in key order by recursion. The visitor must not remove windows: the walk still reads the
// node's right child after the visit, and Remove deletes the node.
void mwWindowRegistry::ForEachWith(void (*visit)(void* context, mwWindow* window), void* context) const {
  struct Walk {
    static void Run(fwTreeNode* node, void (*visit)(void*, mwWindow*), void* context) {
      if (!node) return;
      Run(node->m_left, visit, context);
      visit(context, static_cast<RegistryNode*>(node)->window);
      Run(node->m_right, visit, context);
    }
  };
  Walk::Run(m_tree.Root(), visit, context);
}

// Null and a window already present are refused, so the count matches the nodes. The node is the
// registry's own; the window gets no reference.
bool mwWindowRegistry::Insert(mwWindow* window) {
  if (!window || Contains(window)) return false;
  auto* node = new (std::nothrow) RegistryNode(window);
  if (!node) return false;
  if (!m_tree.Insert(node, reinterpret_cast<fwWord>(window))) {
    delete node;
    return false;
  }
  ++m_count;
  return true;
}

// The tree unlinks the node and hands it back for deletion here. The window is used as a search
// key and is not dereferenced, so its address is enough.
bool mwWindowRegistry::Remove(mwWindow* window) {
  fwTreeNode* node = m_tree.Remove(reinterpret_cast<fwWord>(window));
  if (!node) return false;
  delete node;
  --m_count;
  return true;
}

bool mwWindowRegistry::Contains(const mwWindow* window) const {
  // Every delivery asks: the key is mixed once and the walk compares the
  // nodes' stored keys, the same order fwTree keeps.
  if (!window) return false;
  const uint64_t key = MixAddress(window);
  std::less<uint64_t> less;
  for (fwTreeNode* node = m_tree.Root(); node;) {
    uint64_t at = static_cast<RegistryNode*>(node)->key;
    if (less(key, at)) node = node->m_left;
    else if (less(at, key)) node = node->m_right;
    else return true;
  }
  return false;
}

// ------------------------------------------------------------ life cycle

mwEventManager::mwEventManager() {
  mw_InstallPaintLayer();
  // This reference goes back in the destructor. Without memory the pointer stays null and
  // GetControlTexts answers MW_FAIL.
  if (auto* texts = new (std::nothrow) mwControlTexts()) {
    texts->AddRef();
    m_controlTexts = static_cast<IControlTexts*>(texts);
  }
}

mwEventManager::~mwEventManager() {
  // Set before anything is released: from here on RootWindow makes no new root and RecheckFocus
  // does nothing, even when a window's teardown calls back.
  m_dying = 1;
  HoldField(&m_main, nullptr);
  HoldField(&m_focus, nullptr);
  if (mwWindow* extra = m_extra) {
    m_extra = nullptr;
    extra->Destroy();
    extra->Release();
  }
  m_idleTimer.Stop();
  m_filterHook = nullptr;
  while (HookNode* node = m_hooks.RemoveAt(0)) fw_Free(node);
  if (mwManager* manager = mw_PeekManager()) {
    // Asked before RemoveShell, since afterwards this object can no longer be the active one. The
    // next event manager shows its root only if this one was in front.
    bool wasActive = manager->Shell() == this;
    manager->RemoveShell(this);
    if (wasActive) {
      HideRoot();
      if (mwEventManager* next = manager->Shell()) next->ShowRoot();
    }
  }
  if (mwWindow* root = m_root) {
    // The steps that use the root come before the last Release, which may delete it. Others may
    // still hold the root, so it is cut off from this object first.
    root->Destroy();
    m_root = nullptr;
    m_registry.Remove(root);
    root->SetEventManager(nullptr);
    root->Release();
  }
  // Windows still alive outside forget their event manager.
  m_registry.ForEach([](mwWindow* w) { w->SetEventManager(nullptr); });
  // A visitor must not remove nodes, so each round walks the tree for its first window and removes
  // that after the walk. With three windows left the walks visit three, two and one.
  while (m_registry.Count()) {
    mwWindow* first = nullptr;
    m_registry.ForEach([&first](mwWindow* w) {
      if (!first) first = w;
    });
    m_registry.Remove(first);
  }
  delete m_broadcast;
  m_broadcast = nullptr;
  fw_Free(m_scrollLook);
  m_scrollLook = nullptr;
  SetCaret(nullptr);
  if (m_customDraw) {
    // The records come from fw_Alloc one by one, so each is freed before the array that lists
    // them.
    for (mwCustomDraw* record : *m_customDraw) fw_Free(record);
    delete m_customDraw;
    m_customDraw = nullptr;
  }
  if (auto* texts = static_cast<IControlTexts*>(m_controlTexts)) {
    m_controlTexts = nullptr;
    texts->Release();
  }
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

// The new window gets its reference and the field its new value before the old one is released, so
// a destructor calling back finds the field already changed.
void mwEventManager::HoldField(mwWindow** field, mwWindow* window) {
  if (*field == window) return;
  if (window) window->AddRef();
  mwWindow* old = *field;
  *field = window;
  if (old) old->Release();
}

// Made on first use and kept with one reference. While the object is being destroyed the answer is
// whatever root is left, possibly null.
mwWindow* mwEventManager::RootWindow() {
  if (m_root || m_dying) return m_root;
  auto* root = new (std::nothrow) mwWindow();
  if (!root) return nullptr;
  root->AddRef();
  root->SetEventManager(this);
  root->MoveWindow(0, 0, SystemValue(SYSVAL_SCREEN_WIDTH), SystemValue(SYSVAL_SCREEN_HEIGHT), 0);
  // A root that cannot be registered would be refused by SendEvent, so it is given up and the next
  // call tries again.
  if (!RegisterWindow(root)) {
    root->SetEventManager(nullptr);
    root->Release();
    return nullptr;
  }
  m_root = root;
  return m_root;
}

fwResult mwEventManager::ShowRoot() {
  mwWindow* root = RootWindow();
  if (!root) return MW_FAIL;
  return root->Show(1, 1);
}

fwResult mwEventManager::HideRoot() {
  mwWindow* root = RootWindow();
  if (!root) return MW_FAIL;
  return root->Show(0, 1);
}

fwResult mwEventManager::Activate(uintptr_t, void* hookContext) {
  m_hookContext = hookContext;
  mwManager* manager = mw_GetManager();
  if (!manager) return MW_FAIL;
  // Read before PushShell puts this object in front; otherwise the root to hide would no longer be
  // known.
  mwEventManager* previous = manager->Shell();
  if (!manager->PushShell(this)) return MW_FAIL;
  if (previous && previous != this) previous->HideRoot();
  ShowRoot();
  fwEvent activated = {EV_APP_ACTIVATED, 0, 0, 0};
  // A null target means the focus window or else the root's first child. With neither, the event
  // is dropped and activation still answers MW_OK.
  SendEvent(nullptr, &activated);
  return MW_OK;
}

fwResult mwEventManager::Deactivate() {
  // Dropped before the event is sent, so the hook does not see the deactivation.
  m_filterHook = nullptr;
  fwEvent deactivated = {EV_APP_DEACTIVATED, 0, 0, 0};
  SendEvent(nullptr, &deactivated);
  return MW_OK;
}

// ------------------------------------------------------------ windows

bool mwEventManager::RegisterWindow(mwWindow* window) {
  if (!window) return false;
  // Registering twice is harmless and answers true, without a second node.
  if (IsRegistered(window)) return true;
  if (!m_registry.Insert(window)) return false;
  window->SetEventManager(this);
  return true;
}

// Clears every trace of a window before its memory can go. The focus, main, root and extra fields
// own a reference, which is given back; the four below are bare pointers and are just set to null.
void mwEventManager::ForgetWindow(mwWindow* window) {
  if (!window) return;
  m_registry.Remove(window);
  // The window may have been handed to another event manager meanwhile, and that link must stay.
  if (window->EventManager() == this) window->SetEventManager(nullptr);
  // A window in its destructor has no reference left to give back.
  for (mwWindow** held : {&m_focus, &m_main, &m_root, &m_extra}) {
    if (*held != window) continue;
    *held = nullptr;
    if (window->RefCount() > 0) window->Release();
  }
  for (mwWindow** seen : {&m_capture, &m_keyDown, &m_pressed, &m_pressedAgain}) {
    if (*seen == window) *seen = nullptr;
  }
  RemoveBroadcast(window);
  if (m_caret) m_caret->ForgetWindow(window);
}

// Takes ownership of the caret and deletes the one before it. Setting the same caret again must do
// nothing, or the kept pointer would be a deleted one.
void mwEventManager::SetCaret(mwCaret* caret) {
  if (caret == m_caret) return;
  delete m_caret;
  m_caret = caret;
}

bool mwEventManager::AddBroadcast(mwWindow* window) {
  if (!m_broadcast) {
    m_broadcast = new (std::nothrow) fwTypedList<mwWindow>();
    if (!m_broadcast) return false;
  }
  // A window is listed once, so that a broadcast reaches it once; asking again counts as success.
  if (m_broadcast->Contains(window)) return true;
  return m_broadcast->AddTail(window);
}

void mwEventManager::RemoveBroadcast(mwWindow* window) {
  if (m_broadcast) m_broadcast->Remove(window);
}

bool mwEventManager::SetCaptureWindow(mwWindow* window) {
  // The first taker keeps the capture until it is released. A second request fails, even from the
  // same window.
  if (m_capture) return false;
  m_capture = window;
  return true;
}

bool mwEventManager::ReleaseCaptureWindow(mwWindow* window) {
  if (m_capture != window) return false;
  m_capture = nullptr;
  return true;
}

fwResult mwEventManager::SetMainWindow(mwWindow* window) {
  HoldField(&m_main, window);
  return MW_OK;
}

void mwEventManager::SetExtraWindow(mwWindow* window) { HoldField(&m_extra, window); }

// Prefers the main window's first child, then the first of its top layer, then the main window. No
// reference is added for the caller.
mwWindow* mwEventManager::GetTargetWindow() {
  if (!m_main) return nullptr;
  if (mwWindow* first = m_main->Children().PeekFirst()) return first;
  if (mwWindow* first = m_main->TopLayer().PeekFirst()) return first;
  return m_main;
}

// ------------------------------------------------------------ delivery

uint8_t mwEventManager::TextEditPosition() const {
  if (!m_focus || !IsRegistered(m_focus)) return 0;
  void* textInput = nullptr;
  if (fw_Failed(m_focus->QueryInterface(CLSID_TEXT_INPUT, &textInput)) || !textInput) return 0;
  mwManager* manager = mw_PeekManager();
  int32_t index = manager ? manager->TextInputIndex(textInput, nullptr) : -1;
  // The cast turns an index of -1 into 255, so SendEvent sees a nonzero position in that case too.
  return uint8_t(index);
}

// Runs just before the filter hook sees an event and acts on the end key's press alone. An open
// drop-down list with the focus is hidden; for a text input with a native edit, the edit is
// closed. Nothing is answered, so the key goes on to the hook either way.
void mwEventManager::EndKeyRule(const fwEvent* event) {
  if (event->id != EV_KEY_DOWN || mwKeyInput::Of(*event).key != KC_END || !m_focus) return;
  if (m_focus->Kind() == MW_KIND_LIST_BOX && m_focus->DropDown()) {
    m_focus->Show(0, 1);
    return;
  }
  if (m_focus->Kind() != MW_KIND_TEXT_INPUT) return;
  void* textInput = nullptr;
  if (fw_Failed(m_focus->QueryInterface(CLSID_TEXT_INPUT, &textInput)) || !textInput) return;
  mwManager* manager = mw_PeekManager();
  const fwNativeEdit* native = nullptr;
  if (!manager || manager->TextInputIndex(textInput, &native) < 0) return;
  // Closing the native edit is the text input's own handling of the edit's
  // end notification.
  fwEvent close = {EV_EDIT_KILLFOCUS, 0, reinterpret_cast<uintptr_t>(native), 0};
  manager->DispatchEvent(nullptr, &close);
}

fwResult mwEventManager::Broadcast(fwEvent* event) {
  if (!m_broadcast) return MW_OK;
  // Works on a copy, since a handler may add or remove listeners. Each window is looked up again
  // before its turn: with A, B and C listed, if A's handler removes B, only C follows, and B's
  // pointer, perhaps dead by then, is not touched. Windows added during the round wait for the
  // next one.
  fwTypedList<mwWindow> snapshot;
  for (mwWindow* w : *m_broadcast) {
    if (!snapshot.AddTail(w)) return MW_FAIL;
  }
  while (mwWindow* w = snapshot.RemoveAt(0)) {
    if (m_broadcast && m_broadcast->Contains(w)) w->DispatchEvent(event, 1);
  }
  return MW_OK;
}

fwResult mwEventManager::Deliver(mwWindow* target, fwEvent* event, bool filter) {
  // Without a filter hook this starting answer sends the event straight to RouteEvent.
  fwResult answer = FW_E_EVT_PROCESS_DEF_HANDLER;
  if (filter && m_filterHook) {
    EndKeyRule(event);
    // The hook gets the window's paint hook context, or its user data when there is none.
    uintptr_t windowContext = target->PaintHookContext() ? target->PaintHookContext() : target->UserData();
    answer = m_filterHook(event, m_hookContext, windowContext);
  }
  switch (fw_ErrorPart(answer)) {
    case kProcessDefault: return RouteEvent(target, event);
    case kPassDefault: return target->DispatchEvent(event, 1);
    case kBroadcastOnly: return Broadcast(event);
    case kBroadcastAndDeliver:
      Broadcast(event);
      return target->DispatchEvent(event, 1);
    // Any other answer means that the hook has dealt with the event; it goes back to the sender
    // and no window sees it.
    default: return answer;
  }
}

fwResult mwEventManager::SendEvent(mwWindow* target, fwEvent* event) {
  if (!event) return MW_E_INVALID_PARAMETER;
  // The lookup compares addresses without touching the window, so a stale pointer is turned away
  // before it is used.
  if (target && !IsRegistered(target)) return MW_E_INVALID_TARGET;
  if (event->id == EV_PAINT) {
    // A paint is noted and not delivered, so several requests before the flag is next read count
    // as one.
    m_paintRequested = 1;
    return MW_OK;
  }
  if (event->id == 0) return MW_FAIL;
  if (event->id == EV_SCREEN_CHANGED) ScreenSizeChanged();
  // With a target, these two ids skip the filter hook and the default choice of target.
  if (target && (event->id == EV_SOURCE_POINTER || event->id == EV_SOURCE_POINTER_1005)) {
    mwHold<mwWindow> hold(target);
    return RouteEvent(target, event);
  }
  uint8_t position = TextEditPosition();
  // Without a target the focus window gets the event, then the root's first child, then the first
  // of its top layer. The result is checked again below, because it did not pass the test above.
  if (!target) {
    target = m_focus;
    if (!target && m_root) {
      target = m_root->Children().PeekFirst();
      if (!target) target = m_root->TopLayer().PeekFirst();
    }
  }
  if (!target || !IsRegistered(target)) return MW_E_INVALID_TARGET;
  // A handler may drop the last reference to the target or to this object; both must live until
  // Deliver returns.
  mwHold<mwEventManager> self(this);
  mwHold<mwWindow> hold(target);
  return Deliver(target, event, position == 0 || m_filterDuringEdit);
}

fwResult mwEventManager::RouteEvent(mwWindow* target, fwEvent* event) {
  switch (event->id) {
    case EV_APP_ACTIVATED: return OnAppActivated(target, event);
    case EV_APP_DEACTIVATED: return OnAppDeactivated(target, event);
    case EV_CREATE: return RouteCreate(target, event);
    case EV_DESTROY: return RouteDestroy(target, event);
    case EV_SET_FOCUS: return RouteSetFocus(target, event);
    case EV_KILL_FOCUS: return RouteKillFocus(target, event);
    case EV_SCROLL: return RouteScroll(target, event);
    case EV_KEY_DOWN: return RouteKeyDown(target, event);
    case EV_KEY_UP: return RouteKeyUp(target, event);
    case EV_MOUSE_DOWN: return RouteMouseDown(target, event);
    case EV_MOUSE_UP: return RouteMouseUp(target, event);
    case EV_MOUSE_DBLCLK: return RouteDoubleClick(target, event);
    case EV_LBUTTON_SPARE: return RouteLButtonSpare(target, event);
    case EV_RBUTTON_DOWN: return RouteRButtonDown(target, event);
    case EV_RBUTTON_UP: return RouteRButtonUp(target, event);
    case EV_RBUTTON_DBLCLK: return RouteRButtonDoubleClick(target, event);
    case EV_RBUTTON_SPARE: return RouteRButtonSpare(target, event);
    case EV_MOUSE_WHEEL: return RouteMouseWheel(target, event);
    case EV_POINTER_SCROLL: return RoutePointerScroll(target, event);
    case EV_POINTER_STATE: return RoutePointerState(target, event);
    case EV_EDIT_KILLFOCUS:
    case EV_EDIT_NOTIFY:
    case EV_NOTIFY_4400:
    case EV_NOTIFY_4500:
    case EV_NOTIFY:
    case EV_NOTIFY_4601:
    case EV_NOTIFY_4700:
    case EV_NOTIFY_4800: return RouteNotification(target, event);
    // The new size was applied in SendEvent before routing, so nothing is left to do.
    case EV_SCREEN_CHANGED: return MW_OK;
    default:
      if (!target) return MW_E_NOT_IMPLEMENTED;
      return target->DispatchEvent(event, 1);
  }
}

fwResult mwEventManager::DeliverTo(mwWindow* target, fwEvent* event) {
  if (!target) return MW_E_INVALID_TARGET;
  return target->DispatchEvent(event, 1);
}

fwResult mwEventManager::OnAppActivated(mwWindow*, fwEvent*) { return MW_OK; }
fwResult mwEventManager::OnAppDeactivated(mwWindow*, fwEvent*) { return MW_OK; }
fwResult mwEventManager::RouteCreate(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }

fwResult mwEventManager::RouteDestroy(mwWindow* target, fwEvent* event) {
  fwResult result = DeliverTo(target, event);
  // Cleared after delivery, so that a later press or release is not compared with a window that
  // has gone.
  if (target && m_pressed == target) m_pressed = nullptr;
  return result;
}

fwResult mwEventManager::RouteKeyDown(mwWindow* target, fwEvent* event) {
  return KeyDown(target, mwKeyInput::Of(*event), event);
}

fwResult mwEventManager::KeyDown(mwWindow* target, const mwKeyInput& input, fwEvent* event) {
  m_keyIgnored = 0;
  // Remembered before delivery, since the handler may move the focus. RouteKeyUp uses it to tell
  // whose press a release belongs to.
  m_keyDown = target;
  if (IsArrowKey(input.key)) NoteInputActivity();
  // The caret is taken off the screen before the window reacts to the key. It stays while the
  // pointer is shown.
  if (m_caret && m_pointerMode != MW_POINTER_SHOWN) m_caret->Erase(nullptr);
  fwResult result = DeliverTo(target, event);
  if (fw_ErrorPart(result) == kKeyNotUsed) m_keyIgnored = 1;
  return result;
}

fwResult mwEventManager::RouteKeyUp(mwWindow* target, fwEvent* event) {
  // A release passes if the press went unused, if it reaches the window that got the press, or if
  // that window still has the focus. When a press on A moves the focus to B, the release arrives
  // at B, fits none of these and is refused, so B does not act on half a keystroke.
  if (!m_keyIgnored && target != m_keyDown && (!m_keyDown || m_keyDown != m_focus)) {
    m_keyDown = nullptr;
    return MW_E_INVALID_TARGET;
  }
  m_keyIgnored = 0;
  return DeliverTo(target, event);
}

fwResult mwEventManager::RouteNotification(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteSetFocus(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteKillFocus(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteScroll(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }

// Callers test m_caret first; it must not be null here.
void mwEventManager::TellCaretAboutPress(mwWindow* target, const mwPointerInput& input) {
  // The press point in the target's content positions.
  m_caret->SetPosition(input.ContentPoint(), target);
}

fwResult mwEventManager::RouteMouseDown(mwWindow* target, fwEvent* event) {
  return Press(target, mwPointerInput::Of(*event), event);
}

fwResult mwEventManager::Press(mwWindow* target, const mwPointerInput& input, fwEvent* event) {
  if (target && OptionOn(kOptionPressRule) &&
      (target->Kind() == MW_KIND_TEXT_INPUT || target->Kind() == MW_KIND_COMBO_BOX)) {
    target->OnPressStart();
    // Compared before m_pressed is overwritten below. PressEnd leaves m_pressed set after a
    // release in the same window, so pressing a text input twice in a row marks it here, while a
    // press elsewhere in between does not.
    m_pressedAgain = target == m_pressed ? target : nullptr;
  }
  m_pressed = target;
  if (m_caret) TellCaretAboutPress(target, input);
  return DeliverTo(target, event);
}

fwResult mwEventManager::RouteMouseUp(mwWindow* target, fwEvent* event) {
  return PressEnd(target, mwPointerInput::Of(*event), event);
}

fwResult mwEventManager::PressEnd(mwWindow* target, mwPointerInput input, fwEvent* event) {
  if (target && target == m_pressed) {
    // The input is a copy, so the flag has to be written back into the event for the window to see
    // that press and release belong together.
    input.state |= mwPointerInput::kPressedHere;
    input.WriteState(event);
    if (m_caret) TellCaretAboutPress(target, input);
  } else if (mwWindow* pressed = m_pressed) {
    if (pressed != m_focus) m_pressed = nullptr;
    if (IsRegistered(pressed)) {
      mwHold<mwWindow> hold(pressed);
      fwEvent cancel = {EV_PRESS_CANCELLED, 0, 0, 0};
      pressed->DispatchEvent(&cancel, 1);
    }
  }
  return DeliverTo(target, event);
}

// Drops the pressed window unless it is the given one or has the focus. The answer is
// MW_E_INVALID_TARGET in either case, so it says nothing about what was done.
fwResult mwEventManager::RoutePressCancel(mwWindow* window) {
  if (m_pressed != window && m_pressed != m_focus) m_pressed = nullptr;
  return MW_E_INVALID_TARGET;
}

fwResult mwEventManager::RouteDoubleClick(mwWindow* target, fwEvent* event) {
  return DoublePress(target, mwPointerInput::Of(*event), event);
}

// Leaves m_pressed alone, so the release after a double click is still compared with the window of
// the preceding press.
fwResult mwEventManager::DoublePress(mwWindow* target, const mwPointerInput& input, fwEvent* event) {
  if (m_caret) TellCaretAboutPress(target, input);
  return DeliverTo(target, event);
}

fwResult mwEventManager::RouteLButtonSpare(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteRButtonDown(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteRButtonUp(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteRButtonDoubleClick(mwWindow* target, fwEvent* event) {
  return DeliverTo(target, event);
}
fwResult mwEventManager::RouteRButtonSpare(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteMouseMove(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RouteMouseWheel(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RoutePointerScroll(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }
fwResult mwEventManager::RoutePointerState(mwWindow* target, fwEvent* event) { return DeliverTo(target, event); }

fwResult mwEventManager::PreprocessInput(fwEvent* event) {
  if (!event) return MW_E_INVALID_PARAMETER;
  return Preprocess(mwPointerInput::Of(*event), event);
}

// Turns a screen event into a window event: finds the target, rewrites the point, sends it and
// gives the focus if the press was left over.
fwResult mwEventManager::Preprocess(mwPointerInput input, fwEvent* event) {
  if (event->param1 != 0) NoteInputActivity();
  // Moves marked with this source are not delivered from here.
  if (event->id == EV_MOUSE_MOVE && event->reserved == EV_SOURCE_POINTER) return MW_E_NOT_IMPLEMENTED;
  const fwPoint screen = input.ScreenPoint();
  // A capturing window gets the input wherever the point lies, even outside it.
  mwWindow* target = m_capture ? m_capture : FindWindowAt(screen.x, screen.y, input.state);
  if (!target) return MW_FAIL;
  // The point in the target's content positions.
  fwPoint origin = target->Origin();
  fwPoint scroll = target->Scroll();
  // Content position is screen minus origin plus scroll: screen 120, origin 100 and scroll 30 give
  // 50. Unsigned arithmetic keeps the sum defined, and the field holds its low 16 bits.
  input.x = uint16_t(uint32_t(scroll.x) - uint32_t(origin.x) + uint32_t(screen.x));
  input.y = uint16_t(uint32_t(scroll.y) - uint32_t(origin.y) + uint32_t(screen.y));
  input.WritePoint(event);
  mwHold<mwEventManager> self(this);
  mwHold<mwWindow> hold(target);
  fwResult answer = SendEvent(target, event);
  // The focus follows a press if the answer asks for default handling; a window that handled the
  // press itself decides about its focus. The handler may also have destroyed the target, hence
  // the second registry check.
  if (event->id == EV_MOUSE_DOWN && fw_ErrorPart(answer) == kProcessDefault && target != m_focus &&
      IsRegistered(target)) {
    target->SetFocus();
  }
  return MW_OK;
}

// ------------------------------------------------------------ searches

mwWindow* mwEventManager::WindowUnderLastPointer() {
  mwManager* manager = mw_PeekManager();
  if (!manager) return nullptr;
  const fwEvent& last = manager->LastInputEvent();
  // The last input may have been a key, which carries no point to search with.
  if (!mwPointerInput::IsPointerEvent(last)) return nullptr;
  const mwPointerInput input = mwPointerInput::Of(last);
  const fwPoint screen = input.ScreenPoint();
  return FindWindowAt(screen.x, screen.y, input.state);
}

mwWindow* mwEventManager::FindScrollTarget(int32_t x, int32_t y, uint32_t key) {
  if (!m_main || key == 0 || !m_root) return nullptr;
  mwWindow* w = m_root->FindScrollTargetAt(x, y);
  // Keys other than arrows take the window found. An arrow climbs to the nearest window with a bar
  // in its direction: KC_DOWN over a list without a vertical bar, inside a panel that has one,
  // answers the panel. The root is the last resort.
  if (!w || !IsArrowKey(key)) return w;
  bool vertical = key == KC_UP || key == KC_DOWN;
  for (mwWindow* at = w; at; at = at->Parent()) {
    if (at == m_root) return m_root;
    if (vertical ? at->VerticalBar() != nullptr : at->HorizontalBar() != nullptr) return at;
  }
  return m_root;
}

mwWindow* mwEventManager::FindWindowAt(int32_t x, int32_t y, uint32_t key) {
  // The scroll target's own bars are tried before the general search, so a point on a bar finds
  // the bar. A key of 0 skips this step.
  if (mwWindow* w = FindScrollTarget(x, y, key)) {
    for (IBase* bar : {w->VerticalBar(), w->HorizontalBar()}) {
      mwWindow* barWindow = mw_WindowOf(bar);
      if (barWindow && barWindow->FindWindowAt(x, y)) return barWindow;
    }
  }
  return m_root ? m_root->FindWindowAt(x, y) : nullptr;
}

fwResult mwEventManager::GetRootAtPoint(mwWindow** out, int32_t x, int32_t y) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = nullptr;
  // A point outside every window is no error: the answer is MW_OK with a null root. A root that is
  // handed out carries a reference for the caller to release.
  if (!FindWindowAt(x, y, 0)) return MW_OK;
  if (!m_root) return MW_FAIL;
  m_root->AddRef();
  *out = m_root;
  return MW_OK;
}

// ------------------------------------------------------------ focus

fwResult mwEventManager::SetFocusWindow(mwWindow* window) {
  // A hidden window is refused, while null asks the root to propose one.
  if (window && !window->Visible()) return MW_FAIL;
  if (!window) {
    window = m_root ? m_root->FindFocusCandidate() : nullptr;
    if (!window) return MW_FAIL;
  }
  if (!window->Enabled()) return MW_FAIL;
  if (window == m_focus) return MW_OK;
  mwHold<mwEventManager> self(this);
  mwWindow* old = m_focus;
  // The focus field is switched before the old window hears of its loss, so handlers asking for
  // the focus already see the new window. The field's reference to the old one is given back after
  // that event.
  window->AddRef();
  m_focus = window;
  if (old) {
    fwResult r = MW_OK;
    if (IsRegistered(old)) {
      fwEvent lost = {EV_KILL_FOCUS, 0, 0, 0};
      r = SendEvent(old, &lost);
    }
    old->Release();
    // An answer asking for default handling is not a refusal, though it reads as a failure, so it
    // is let through.
    if (fw_Failed(r) && fw_ErrorPart(r) != kProcessDefault) return r;
  }
  if (m_focus != window) return MW_OK;  // a handler moved the focus on
  mwHold<mwWindow> hold(window);
  fwEvent got = {EV_SET_FOCUS, 0, 0, 0};
  fwResult r = SendEvent(window, &got);
  if (fw_Failed(r) && fw_ErrorPart(r) != kProcessDefault) return r;
  // The handler may have hidden the window it was given; the root is then asked for another
  // candidate.
  if (m_focus == window && !window->Visible()) return SetFocusWindow(nullptr);
  return MW_OK;
}

bool mwEventManager::IsFocusable(const mwWindow* window) const {
  if (!window || !IsRegistered(window)) return false;
  // One hidden or disabled ancestor is enough to rule a window out. The root itself is not tested.
  for (const mwWindow* w = window; w && w != m_root; w = w->Parent()) {
    if (!w->Visible() || !w->Enabled()) return false;
  }
  return true;
}

void mwEventManager::RecheckFocus() {
  // Nothing to do while the focus is still usable, or during destruction.
  if (!m_focus || IsFocusable(m_focus) || m_dying) return;
  mwHold<mwEventManager> self(this);
  mwWindow* before = m_focus;
  mwWindow* candidate = m_root ? m_root->FindFocusCandidate() : nullptr;
  if (candidate && candidate != before && IsFocusable(candidate)) SetFocusWindow(candidate);
  // Stops if a handler has already moved the focus or the old window became usable again.
  // Otherwise no candidate took over and the focus is given up.
  if (m_focus != before || !m_focus || IsFocusable(m_focus)) return;
  mwWindow* old = m_focus;
  // Cleared before the event goes out, so if the window is forgotten in its handler, ForgetWindow
  // does not give back the reference that is released below.
  m_focus = nullptr;
  if (IsRegistered(old)) {
    mwHold<mwWindow> hold(old);
    fwEvent lost = {EV_KILL_FOCUS, 0, 0, 0};
    SendEvent(old, &lost);
  }
  old->Release();
}

// ------------------------------------------------------------ idle hooks

mwEventManager::HookNode* mwEventManager::FindHook(mwInputHook hook, void* context) const {
  // A hook is identified by function and context together, so one function can serve several
  // contexts.
  for (HookNode* node : m_hooks) {
    if (node->hook == hook && node->context == context) return node;
  }
  return nullptr;
}

fwResult mwEventManager::AddHook(mwInputHook hook, void* context) {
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

fwResult mwEventManager::RemoveHook(mwInputHook hook, void* context) {
  if (!hook || !context) return MW_FAIL;
  HookNode* node = FindHook(hook, context);
  if (!node) return MW_FAIL;
  m_hooks.Remove(node);
  fw_Free(node);
  return MW_OK;
}

bool mwEventManager::IdleTimerRunning() const { return m_idleTimer.IsRunning(); }

// A running timer means that input is in progress. The first input calls the hooks with
// MW_INPUT_STARTED and starts the timer; each further one restarts it. Three quick keys thus give
// one start, and one MW_INPUT_IDLE after MW_IDLE_MILLISECONDS without input. Without hooks no
// timer is started.
void mwEventManager::NoteInputActivity() {
  if (!m_idleDetection || m_hooks.IsEmpty()) return;
  if (m_idleTimer.IsRunning()) {
    m_idleTimer.Start(MW_IDLE_MILLISECONDS, &mwEventManager::OnIdleTimer, this, 0);
    return;
  }
  mwHold<mwEventManager> self(this);
  for (HookNode* node : m_hooks) node->hook(MW_INPUT_STARTED, node->context);
  m_idleTimer.Start(MW_IDLE_MILLISECONDS, &mwEventManager::OnIdleTimer, this, 0);
}

fwResult mwEventManager::OnIdleTimer(void* context) {
  auto* self = static_cast<mwEventManager*>(context);
  // A call that arrives after the timer was stopped is ignored. Stopping it before the hooks run
  // lets input noted by a hook count as a new start.
  if (!self || !self->m_idleTimer.IsRunning()) return MW_FAIL;
  self->m_idleTimer.Stop();
  mwHold<mwEventManager> hold(self);
  for (HookNode* node : self->m_hooks) node->hook(MW_INPUT_IDLE, node->context);
  return MW_OK;
}

fwResult mwEventManager::SetIdleDetection(int flag) {
  m_idleDetection = flag ? 1 : 0;
  return MW_OK;
}

// ------------------------------------------------------------ settings

fwResult mwEventManager::SetFilterHook(mwFilterHook hook) {
  // The context given last, by Activate or SetFilterHookWithContext, stays in force.
  m_filterHook = hook;
  return MW_OK;
}

fwResult mwEventManager::SetFilterHookWithContext(mwFilterHook hook, void* hookContext) {
  m_filterHook = hook;
  m_hookContext = hookContext;
  return MW_OK;
}

fwResult mwEventManager::SetFilterDuringEdit(int flag) {
  m_filterDuringEdit = flag ? 1 : 0;
  return MW_OK;
}

fwResult mwEventManager::EnableCustomDraw(int flag) {
  m_customDrawEnabled = flag ? 1 : 0;
  // The list is made on the first call with exactly 1. Switching off keeps the records, so they
  // are found again once it is switched back on.
  if (flag == 1 && !m_customDraw) {
    auto* array = new (std::nothrow) fwTypedArray<mwCustomDraw>(5);
    if (!array || !array->IsValid()) {
      delete array;
      m_customDrawEnabled = 0;
      return MW_FAIL;
    }
    m_customDraw = array;
  }
  return MW_OK;
}

fwResult mwEventManager::AddCustomDraw(uint32_t classId, uint32_t key, uintptr_t a, uintptr_t b, uintptr_t c) {
  if (!m_customDrawEnabled || !m_customDraw) return MW_FAIL;
  auto* record = static_cast<mwCustomDraw*>(fw_Alloc(sizeof(mwCustomDraw)));
  if (!record) return MW_FAIL;
  *record = mwCustomDraw{classId, key, {a, b, c}};
  // The list owns the record once it is added. Duplicates are not checked; FindCustomDraw answers
  // the first match, so the older record wins.
  if (!m_customDraw->Add(record)) {
    fw_Free(record);
    return MW_FAIL;
  }
  return MW_OK;
}

// Any of the three outs may be null. When enabled, a miss leaves them untouched; when disabled,
// they are set to 0. Callers should go by the returned 0 or 1.
int mwEventManager::FindCustomDraw(uint32_t classId, uint32_t key, uintptr_t* a, uintptr_t* b, uintptr_t* c) {
  if (m_customDrawEnabled && m_customDraw) {
    for (mwCustomDraw* record : *m_customDraw) {
      if (record && record->classId == classId && record->key == key) {
        if (a) *a = record->words[0];
        if (b) *b = record->words[1];
        if (c) *c = record->words[2];
        return 1;
      }
    }
    return 0;
  }
  if (a) *a = 0;
  if (b) *b = 0;
  if (c) *c = 0;
  m_customDrawEnabled = 0;
  return 0;
}

fwResult mwEventManager::Reserved13() { return MW_OK; }

// Controls read this word as their default font size, with 0 meaning the built-in one.
fwResult mwEventManager::SetOptionWord1(uint32_t value) {
  m_optionWord1 = value;
  return MW_OK;
}

fwResult mwEventManager::SetOptionWords23(int kind, uint32_t value) {
  // Sets both words for kind 0, whereas SetOptionWord3 changes the third alone. Other kinds are
  // accepted without effect.
  if (kind == 0) m_optionWord2 = m_optionWord3 = value;
  return MW_OK;
}

fwResult mwEventManager::SetOptionWord3(uintptr_t, int kind, uint32_t value) {
  if (kind == 0) m_optionWord3 = value;
  return MW_OK;
}

fwResult mwEventManager::CheckOptionOut(uintptr_t, uint32_t* out) { return out ? MW_OK : MW_E_INVALID_PARAMETER; }

fwResult mwEventManager::GetOptionWord3(uint32_t flags, int kind, uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  // The word is written for kind 0 with bit 0x10000 set; in other cases MW_OK comes back with the
  // out word unchanged.
  if (kind == 0 && (flags & 0x10000u)) *out = m_optionWord3;
  return MW_OK;
}

fwResult mwEventManager::GetControlTexts(void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  // No reference is added: the table lives as long as the event manager.
  *out = m_controlTexts;
  return m_controlTexts ? MW_OK : MW_FAIL;
}

fwResult mwEventManager::SetDefaultScrollBarWidth(int32_t width) {
  // Kept within 8 to 15: 3 becomes 8, 12 stays and 20 becomes 15.
  m_scrollBarWidth = width < 8 ? 8 : (width > 15 ? 15 : width);
  m_widthSet = 1;
  return MW_OK;
}

fwResult mwEventManager::GetDefaultScrollBarWidth(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_scrollBarWidth;
  return MW_OK;
}

fwResult mwEventManager::SetDefaultScrollLook(const uint32_t* words) {
  if (!words) return MW_FAIL;
  if (!m_scrollLook) {
    m_scrollLook = static_cast<uint32_t*>(fw_Alloc(kScrollLookWords * sizeof(uint32_t)));
    if (!m_scrollLook) return MW_FAIL;
  }
  // Copies kScrollLookWords words, so the caller's array must hold at least that many. The buffer
  // is made once and reused by later calls.
  std::memcpy(m_scrollLook, words, kScrollLookWords * sizeof(uint32_t));
  return MW_OK;
}

// ------------------------------------------------------------ the pointer

fwResult mwEventManager::SetPointerMode(int32_t mode) {
  if (mode != MW_POINTER_SHOWN && mode != MW_POINTER_HIDDEN) return MW_FAIL;
  mwPointer* pointer = ThePointer();
  if (!pointer) return MW_FAIL;
  m_pointerMode = mode;
  if (mode == MW_POINTER_HIDDEN) {
    pointer->SwitchOff();
    return MW_OK;
  }
  pointer->SwitchOn();
  // The window below is told where the pointer has appeared, with x in the low and y in the high
  // 16 bits: (10, 20) gives 0x0014000A. It goes straight to the window, past the filter hook.
  if (mwWindow* target = GetTargetWindow(); target && IsRegistered(target)) {
    fwEvent moved = {EV_POINTER_MOVED, 0, 0,
                     uintptr_t((uint32_t(pointer->x) & 0xFFFFu) | (uint32_t(pointer->y) << 16))};
    mwHold<mwWindow> hold(target);
    target->DispatchEvent(&moved, 1);
  }
  return MW_OK;
}

fwResult mwEventManager::GetPointerMode(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_pointerMode;
  return MW_OK;
}

fwResult mwEventManager::SetPointerStep(int32_t pixels) {
  mwPointer* pointer = ThePointer();
  if (!pointer) return MW_FAIL;
  pointer->SetStep(pixels);
  return MW_OK;
}

fwResult mwEventManager::MovePointerTo(int32_t x, int32_t y) {
  mwPointer* pointer = ThePointer();
  if (!pointer) return MW_FAIL;
  if (m_caret) m_caret->MarkForDrawing();
  pointer->MoveTo(x, y);
  return MW_OK;
}

fwResult mwEventManager::GetPointerPosition(fwPoint* out) {
  mwPointer* pointer = ThePointer();
  if (!pointer) return MW_FAIL;
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = fwPoint(pointer->x, pointer->y);
  return MW_OK;
}

fwResult mwEventManager::SetPointerInterval(int32_t hundredths) {
  mwPointer* pointer = ThePointer();
  if (!pointer) return MW_FAIL;
  // Hundredths of a second become milliseconds, kept within 10 to 1000: 0 gives 10, 25 gives 250
  // and 500 gives 1000. The product is taken in 64 bits so that a huge value cannot overflow
  // before the limit applies.
  int64_t ms = int64_t(hundredths) * 10;
  pointer->SetRepeatInterval(ms > 1000 ? 1000 : (ms < 10 ? 10 : int32_t(ms)));
  return MW_OK;
}

fwResult mwEventManager::SetPointerShape(int flag) {
  mwPointer* pointer = ThePointer();
  if (!pointer) return MW_FAIL;
  pointer->SetShape(flag ? 1 : 0);
  return MW_OK;
}

fwResult mwEventManager::SetPointerParameter(int32_t milliseconds) {
  mwPointer* pointer = ThePointer();
  if (!pointer) return MW_FAIL;
  // Despite the method's name, the value is the pointer's double-click interval.
  pointer->SetDoubleClickInterval(milliseconds);
  return MW_OK;
}

// ------------------------------------------------------------ dithering

fwResult mwEventManager::QueryDitherMode() { return (m_extra && OptionOn(kOptionDithering)) ? MW_OK : MW_FAIL; }

fwResult mwEventManager::SetDithering(int flag, IBase* window) {
  // The result is not passed on: the caller gets MW_OK even if the option is off or the object is
  // no window.
  SetDitheringFor(flag, mw_WindowOf(window));
  return MW_OK;
}

fwResult mwEventManager::SetDitheringFor(int flag, mwWindow* window) {
  if (!OptionOn(kOptionDithering) || !window) return MW_FAIL;
  m_dithering = uint8_t(flag);
  window->SetStyle400Recursive(flag);
  // The whole root is invalidated, since the new style reaches the window and its descendants.
  if (m_root) m_root->InvalidateRect(nullptr, 0);
  return MW_OK;
}

// Called by SendEvent before its target checks, so the root is resized even if no window can take
// the event. Without a root nothing is moved, as RootWindow reads the size when it makes one.
void mwEventManager::ScreenSizeChanged() {
  if (m_root) m_root->MoveWindow(0, 0, SystemValue(SYSVAL_SCREEN_WIDTH), SystemValue(SYSVAL_SCREEN_HEIGHT), 0);
  QueryDitherMode();
  // The open message box lays itself out again for the new screen.
  if (auto* box = static_cast<IMessageBox*>(m_messageBox)) {
    // Held across the call, because laying out again may run handlers that close the box.
    box->AddRef();
    box->Relayout(1);
    box->Release();
  }
}

