/*
 * Turns host messages into events, queues them and routes them to the active event manager, the
 * network, the timers or a native edit's handler. A posted message is translated, given its own
 * copy of any text it points to, and queued; ProcessQueue then takes the events one by one through
 * DispatchEvent and paints once at the end. m_currentEvent and m_draining tell nested calls that a
 * dispatch or a drain is under way. An event manager has to be pushed before messages can be
 * posted. The same object starts and stops applications and keeps the canvas pool, options, screen
 * size and text input registrations.
 */
#include "middleware/mwManager.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwHostMessage.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "framework/fwISystem.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwTextStore.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwCaret.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwPointer.h"
#include "middleware/windows/mwWindow.h"

namespace {
mwManager* g_manager = nullptr;

// The error part of an answer that asks for the default handler to run later.
constexpr uint32_t kPassDefault = fw_ErrorPart(FW_E_EVT_PASS_DEF_HANDLER);

bool IsPointerEvent(uint32_t id) {
  // The range test takes in whatever ids lie between the double click and the move, so an id
  // placed there is treated as pointer input.
  return id == EV_MOUSE_DOWN || id == EV_MOUSE_UP || (id >= EV_MOUSE_DBLCLK && id <= EV_MOUSE_MOVE);
}

// Takes the first element that matches out of the list; null when none does.
template <class T, class Match>
T* TakeFirst(fwTypedList<T>& list, Match match) {
  for (T* element : list) {
    if (match(element)) {
      // The loop must end here, as the list has just changed under its iterator. The element is
      // not freed; it now belongs to the caller.
      list.Remove(element);
      return element;
    }
  }
  return nullptr;
}

// The saved and input rectangles are copied in and out whole.
fwResult CopyRect(const fwRect* from, fwRect* to) {
  if (!from || !to) return MW_E_INVALID_PARAMETER;
  *to = *from;
  return MW_OK;
}

// Heap copy of a zero-ended text of at most `limit` characters.
char* CopyText(const char* text, size_t limit) {
  // The limit is tested before the character is read, so a text with no zero within the limit is
  // cut there and not read further.
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, n);
  copy[n] = 0;
  return copy;
}
}  // namespace

// ----------------------------------------------------------- the singleton

mwManager* mw_GetManager() {
  // When the allocation fails the pointer stays null, and the next call tries again.
  if (!g_manager) g_manager = new (std::nothrow) mwManager();
  return g_manager;
}

mwManager* mw_PeekManager() { return g_manager; }

mwManager::mwManager() : fwNamedObject("middleware") {
  // The nodes embedded in the object form the first free list, so that many events can wait
  // without a heap allocation.
  for (QueueNode& node : m_storedNodes) FreeQueueNode(&node);
  // The shared text store (middleware/services/mwTextStore.h), held until
  // the manager goes.
  m_textStore = new (std::nothrow) mwTextStore();
  if (m_textStore) m_textStore->AddRef();
}

// Applications are stopped while g_manager is still set, because mw_GetManager would build a
// second manager if an application called it from Stop. The queue is emptied after that, so events
// posted during the stop are dropped along with their copies.
mwManager::~mwManager() {
  while (mwCanvas* canvas = m_canvasPool) {
    m_canvasPool = canvas->next;
    canvas->Bind(nullptr);
    delete canvas;
  }
  if (m_textStore) {
    m_textStore->Release();
    m_textStore = nullptr;
  }
  if (m_timers) m_timers->StopRetryTimer();
  StopAllApplications();
  if (g_manager == this) g_manager = nullptr;
  while (QueueNode* node = TakeFirstQueued()) {
    FreeOwnedCopy(node);
    FreeQueueNode(node);
  }
  m_shell = nullptr;
  m_shells.RemoveAll();
  delete m_pointer;
  m_pointer = nullptr;
  while (TextInputNode* node = m_textInputs.RemoveAt(0)) fw_Free(node);
}

fwResult mwManager::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = localId == CLSID_MW_MANAGER ? this : nullptr;
  return *out ? MW_OK : MW_E_INVALID_PARAMETER;
}

// --------------------------------------------------------------- the queue

mwManager::QueueNode* mwManager::NewQueueNode() {
  // Embedded nodes are used first and the heap after them. The node comes back with old or
  // undefined contents, so the caller has to fill in the whole of it; null means that the heap is
  // out of memory.
  if (QueueNode* node = m_freeNodes) {
    m_freeNodes = node->next;
    return node;
  }
  return static_cast<QueueNode*>(fw_Alloc(sizeof(QueueNode)));
}

void mwManager::FreeQueueNode(QueueNode* node) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(node);
  const uintptr_t stored = reinterpret_cast<uintptr_t>(m_storedNodes);
  // The address tells an embedded node, which returns to the free list, from a heap node. Text
  // owned by the event is not touched, so FreeOwnedCopy must come first.
  if (at >= stored && at < stored + sizeof m_storedNodes) {
    node->next = m_freeNodes;
    m_freeNodes = node;
  } else {
    fw_Free(node);
  }
}

void mwManager::AppendQueued(QueueNode* node) {
  node->next = nullptr;
  if (m_queueTail) m_queueTail->next = node;
  else m_queueHead = node;
  m_queueTail = node;
  ++m_queueCount;
}

mwManager::QueueNode* mwManager::TakeFirstQueued() {
  QueueNode* node = m_queueHead;
  if (!node) return nullptr;
  m_queueHead = node->next;
  // Without this the tail would keep pointing at the node just taken, and the next AppendQueued
  // would write into it.
  if (!m_queueHead) m_queueTail = nullptr;
  --m_queueCount;
  return node;
}

void mwManager::FreeOwnedCopy(QueueNode* node) {
  switch (node->owned) {
    case QueueNode::kText:
      fw_Free(reinterpret_cast<void*>(node->event.param2));
      break;
    case QueueNode::kTextRecord:
      if (auto* record = reinterpret_cast<mwTextEventRecord*>(node->event.param2)) {
        fw_Free(record->text);
        fw_Free(record);
      }
      break;
    case QueueNode::kNone:
      break;
  }
  // Makes a second call on the same node harmless. The mark is per copy of the node, so where a
  // node has been copied just one of the copies may be passed here.
  node->owned = QueueNode::kNone;
}

fwResult mwManager::PostEventRecord(fwHostMessage* message) {
  if (!m_shell) return MW_FAIL;
  fwEvent event = {};
  fwResult result = fw_MessageToEvent(reinterpret_cast<uintptr_t>(m_hostWindow), message, &event);
  // A translation that succeeds with id 0 produced no event; its result goes back to the host with
  // nothing queued.
  if (fw_Failed(result) || event.id == 0) return result;
  return QueueTranslatedEvent(event, result);
}

// The result passed in is the translation's answer. It is returned unchanged unless queueing
// fails, and it also decides whether the queue is drained now or later.
fwResult mwManager::QueueTranslatedEvent(const fwEvent& event, fwResult result) {
  if (!m_shell) return MW_FAIL;
  if (event.id == EV_PAINT) {
    // The rectangle behind param2 is used here, while the poster's data are still valid.
    if (mwWindow* root = m_shell->RootWindow()) root->InvalidateRect(reinterpret_cast<const fwRect*>(event.param2), 0);
    m_shell->RequestPaint();
  }

  // The poster's data live only as long as its call; a queued event may be
  // dispatched later (draining can be switched off), so it keeps a copy.
  QueueNode node = {nullptr, event, QueueNode::kNone, nullptr};
  if (event.id == EV_TEXT_RECORD && event.param2) {
    const auto* from = reinterpret_cast<const mwTextEventRecord*>(event.param2);
    auto* record = static_cast<mwTextEventRecord*>(fw_Alloc(sizeof(mwTextEventRecord)));
    char* text = from->text ? CopyText(from->text, SIZE_MAX) : nullptr;
    // A record without text is valid and keeps a null pointer; a failed copy of an existing text
    // gives up the whole event.
    if (!record || (from->text && !text)) {
      fw_Free(record);
      fw_Free(text);
      return MW_FAIL;
    }
    record->text = text;
    record->word = from->word;
    node.event.param2 = reinterpret_cast<uintptr_t>(record);
    node.owned = QueueNode::kTextRecord;
  } else if (event.id == EV_COPYDATA && event.param2) {
    // One byte of the buffer size is left for the closing zero, so a longer text is cut.
    char* text = CopyText(reinterpret_cast<const char*>(event.param2), FW_COPYDATA_BUFFER - 1);
    if (!text) return MW_FAIL;
    node.event.param2 = reinterpret_cast<uintptr_t>(text);
    node.owned = QueueNode::kText;
  }

  fwResult handled = FW_OK;
  // Events with a copy do not go through HandleEvent, which would queue them marked as owning
  // nothing, and the copy would then not be freed. Its search for duplicates could not match them
  // either, as it compares the address in param2.
  if (node.owned != QueueNode::kNone) {
    if (QueueNode* copy = NewQueueNode()) {
      *copy = node;
      AppendQueued(copy);
    } else {
      FreeOwnedCopy(&node);
      handled = MW_FAIL;
    }
  } else {
    handled = HandleEvent(nullptr, &node.event);
  }
  if (fw_Failed(handled)) return handled;

  // The event stays queued and the retry timer is started in place of a drain. Without a timer
  // object the queue is drained at once.
  if (fw_ErrorPart(result) == kPassDefault && m_timers) {
    m_timers->StartRetryTimer(kRetryMilliseconds);
    return result;
  }
  // This drain does the work that a pending retry was waiting for.
  if (m_timers) m_timers->StopRetryTimer();
  ProcessQueue();
  return result;
}

// A paint is dispatched at once, the timing probe switches the queue, and other events are
// appended. MW_OK does not prove that the event was queued, as duplicates and nested timer events
// are dropped with the same answer.
fwResult mwManager::HandleEvent(mwWindow* target, const fwEvent* event) {
  if (!event) return MW_FAIL;
  switch (event->id) {
    case EV_TIMING_PROBE_OUT:
      // 0 halts the queue and 1 resumes it; other values are ignored. Events already waiting stay
      // until the next ProcessQueue.
      if (event->param1 == 0) {
        m_queueEnabled = 0;
      } else if (event->param1 == 1) {
        m_queueEnabled = 1;
        if (m_shell) {
          if (mwWindow* root = m_shell->RootWindow()) root->Update();
        }
      }
      return MW_OK;
    case EV_PAINT: {
      fwEvent paint = *event;
      // A paint can arrive while a queued event is being dispatched. Restoring the id keeps later
      // tests right: a paint inside a timer event must leave EV_TIMER current for the check
      // further down.
      uint32_t previous = m_currentEvent;
      m_currentEvent = EV_PAINT;
      DispatchEvent(target, &paint);
      m_currentEvent = previous;
      return MW_OK;
    }
    case EV_SCREEN_CHANGED:
    case EV_SCREEN_RESIZED:
      // Read here as well as at dispatch, so that GetSystemValue gives the new size while the
      // event is still waiting.
      ReadClientSize();
      break;
    default:
      break;
  }
  for (const QueueNode* queued = m_queueHead; queued; queued = queued->next) {
    // An event equal in target and in these fields is already waiting, so this one adds nothing.
    // Two moves to the same point become one; a move to another point differs in param2 and is
    // kept.
    if (queued->target == target && queued->event.id == event->id && queued->event.reserved == event->reserved &&
        queued->event.param1 == event->param1 && queued->event.param2 == event->param2) {
      return MW_OK;
    }
  }
  // A timer event raised while one is being dispatched is dropped, so a timer handler cannot keep
  // the drain going by raising more.
  if (m_currentEvent == EV_TIMER && event->id == EV_TIMER) return MW_OK;
  QueueNode* node = NewQueueNode();
  if (!node) return MW_FAIL;
  *node = QueueNode{target, *event, QueueNode::kNone, nullptr};
  AppendQueued(node);
  return MW_OK;
}

void mwManager::ProcessQueue() {
  if (!m_queueEnabled) return;
  ISystem* system = fw_GetSystem();
  int mark = 0;
  uintptr_t markAddress = reinterpret_cast<uintptr_t>(&mark);
  if (system) system->SetStackBase(markAddress);
  // A handler may call back into this method. The nested call leaves the work to the outer loop,
  // which also picks up the events added meanwhile.
  if (m_draining) return;
  m_draining = 1;
  while (m_queueEnabled && m_queueHead) {
    QueueNode* node = TakeFirstQueued();
    // The node goes back before the dispatch, so handlers that queue events can reuse it. The
    // dispatch works on this copy, whose owned text is freed once the handlers are done with it.
    QueueNode taken = *node;
    FreeQueueNode(node);
    m_currentEvent = taken.event.id;
    DispatchEvent(taken.target, &taken.event);
    m_currentEvent = 0;
    FreeOwnedCopy(&taken);
  }
  if (m_shell) m_shell->PaintWindow(m_pointer);
  if (m_timers) m_timers->StopPlatformTimerWhenIdle();
  // Called at the end of a drain that finds no application running, with the arguments
  // StopApplication stored. Members are still written afterwards, so the callback must not destroy
  // the manager.
  if (m_applications.IsEmpty() && m_exitCallback) m_exitCallback(m_exitArgs[0], m_exitArgs[1]);
  m_draining = 0;
  // Cleared just when it still holds this call's address, so a base set by someone else in the
  // meantime is kept.
  if (system && system->GetStackBase() == markAddress) system->SetStackBase(0);
}

fwResult mwManager::DispatchEvent(mwWindow* target, fwEvent* event) {
  if (!event) return MW_FAIL;
  if (m_shell && m_pointer) {
    int32_t mode = 0;
    m_shell->GetPointerMode(&mode);
    // A key the pointer consumed comes back with id 0: it is dropped.
    if (mode == MW_POINTER_SHOWN && m_pointer->TranslateKeyEvent(event) && event->id == 0) return MW_OK;
  }
  // Read after the pointer's turn, since TranslateKeyEvent receives the event itself and may have
  // changed it.
  uint32_t id = event->id;
  if (id == EV_KEY_DOWN || id == EV_KEY_UP) {
    m_lastInput = *event;
    if (!m_shell) return MW_FAIL;
    return m_shell->SendEvent(target, event);
  }
  if (IsPointerEvent(id)) {
    m_lastInput = *event;
    if (!m_shell) return MW_FAIL;
    if (m_pointer) {
      // The position is packed as two signed 16-bit halves, x in the low one: 0x0014FFF6 gives x =
      // -10 and y = 20. The casts keep positions left of or above the origin negative.
      m_pointer->x = int16_t(uint16_t(event->param2 & 0xFFFFu));
      m_pointer->y = int16_t(uint16_t((event->param2 >> 16) & 0xFFFFu));
    }
    return m_shell->PreprocessInput(event);
  }
  if (id >= EV_NETWORK && id <= EV_NETWORK_LAST) {
    // Indexed by the distance from EV_SOCKET_CONNECTED. The last two entries are out of numeric
    // order, 32 before 16, so a plain shift would give wrong bits.
    static constexpr uint32_t kSocketBits[] = {1, 2, 4, 8, 32, 16};
    if (id != EV_NETWORK && (id < EV_SOCKET_CONNECTED || id > EV_SOCKET_ACCEPTABLE)) return MW_FAIL;
    if (!m_network) return MW_E_MISSING_OBJECT;
    if (id == EV_NETWORK) m_network->OnNetworkEvent(event->param1, event->param2);
    else m_network->OnSocketEvent(event->param1, kSocketBits[id - EV_SOCKET_CONNECTED]);
    return MW_OK;
  }
  if (id == EV_EDIT_KILLFOCUS || id == EV_EDIT_NOTIFY) {
    for (const TextInputNode* input : m_textInputs) {
      if (reinterpret_cast<uintptr_t>(input->nativeEdit) == event->param1) {
        input->handler(input->textInput, event);
        // Returns without looking at the list again, because the handler may have unregistered its
        // text input and changed it.
        return MW_OK;
      }
    }
    return MW_FAIL;
  }
  if (id == EV_TIMER) {
    if (event->param1 == 0) return MW_FAIL;
    if (!m_timers) return MW_E_MISSING_OBJECT;
    m_timers->OnTimerEvent(reinterpret_cast<const fwPlatformTimer*>(event->param1));
    return MW_OK;
  }
  if (id == EV_SCREEN_CHANGED || id == EV_SCREEN_RESIZED) {
    ReadClientSize();
    if (!m_shell) return MW_E_MISSING_OBJECT;
    // A zero width or height leaves the root window as it is, but the event is still sent.
    // Otherwise the window is resized first, so receivers see the new size.
    if (m_screenWidth && m_screenHeight) {
      if (mwWindow* root = m_shell->RootWindow()) root->MoveWindow(0, 0, m_screenWidth, m_screenHeight, 0);
    }
    return m_shell->SendEvent(target, event);
  }
  if (!m_shell) return MW_FAIL;
  return m_shell->SendEvent(target, event);
}

void mwManager::ReadClientSize() {
  m_screenWidth = fw_GetClientWidth();
  m_screenHeight = fw_GetClientHeight();
}

// ------------------------------------------------------------ applications

bool mwManager::BuildAppKey(const char* name, char (&key)[kAppKeySize]) {
  if (!name) return false;
  size_t prefix = std::strlen(kAppKeyPrefix);
  size_t n = std::strlen(name);
  // Prefix, name and closing zero must fit together. A name that is too long is refused and not
  // cut, as a cut key could name another application.
  if (prefix + n + 1 > kAppKeySize) return false;
  std::memcpy(key, kAppKeyPrefix, prefix);
  std::memcpy(key + prefix, name, n + 1);
  return true;
}

// The list node is allocated before the component, so running out of memory there leaves no object
// to undo. The pointer is made on first use and stays even when the start fails.
fwResult mwManager::StartApplication(const char* name, const char*, uintptr_t parameter,
                                     fwHostCallbacks* callbacks) {
  if (!m_pointer) m_pointer = new (std::nothrow) mwPointer(m_screenWidth, m_screenHeight);
  char key[kAppKeySize];
  if (!BuildAppKey(name, key)) return MW_E_INVALID_PARAMETER;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm) return MW_FAIL;
  auto* node = static_cast<AppNode*>(fw_Alloc(sizeof(AppNode)));
  if (!node) return MW_FAIL;
  IBase* object = nullptr;
  fwResult result = cm->CreateInstanceByName(key, &object);
  if (!fw_Failed(result) && object) {
    fwClassId id = 0;
    cm->GetClassIdByName(key, &id);
    *node = AppNode{static_cast<IApplication*>(object), id};
    // The application is listed before Start runs, so a StopApplication from inside Start can find
    // it, and a drain does not take the list for empty.
    if (m_applications.AddTail(node)) {
      node->application->Start(parameter, callbacks);
    } else {
      object->Release();
      fw_Free(node);
      result = MW_FAIL;
    }
  } else {
    // Covers a failure that still returned an object as well as a success without one; the latter
    // is turned into MW_FAIL.
    if (object) object->Release();
    fw_Free(node);
    if (!fw_Failed(result)) result = MW_FAIL;
  }
  ProcessQueue();
  // An id of 0 means that no event is being dispatched. During a dispatch inside a drain the paint
  // is left to the end of that drain.
  if (m_currentEvent == 0 && m_shell) m_shell->PaintWindow(m_pointer);
  return result;
}

// Stops the first listed application with this class id, so a second instance needs another call.
// An unknown name also returns MW_OK, and the exit arguments are stored either way for the exit
// callback of a later drain.
fwResult mwManager::StopApplication(const char* name, uintptr_t, uintptr_t exitArg1, uintptr_t exitArg2) {
  char key[kAppKeySize];
  fwComponentManager* cm = fwComponentManager::GetInstance();
  fwClassId id = 0;
  if (cm && BuildAppKey(name, key) && fw_Succeeded(cm->GetClassIdByName(key, &id))) {
    if (AppNode* node = TakeFirst(m_applications, [id](const AppNode* n) { return n->classId == id; })) {
      EndApplication(node);
    }
  }
  m_exitArgs[0] = exitArg1;
  m_exitArgs[1] = exitArg2;
  return MW_OK;
}

// The node must already be out of the list. It is freed before Stop runs, so the application
// pointer is taken from it first.
void mwManager::EndApplication(AppNode* node) {
  // A stopped application is released as well: nothing else holds it.
  IApplication* app = node->application;
  fw_Free(node);
  app->Stop(-1, -1);
  app->Release();
}

void mwManager::StopAllApplications() {
  while (AppNode* node = m_applications.RemoveAt(0)) EndApplication(node);
}

// Passing null is a shutdown: the applications are stopped and the pointer is deleted.
// StartApplication makes a new pointer when needed.
fwResult mwManager::SetExitCallback(mwExitCallback callback) {
  m_exitCallback = callback;
  if (!callback) {
    StopAllApplications();
    delete m_pointer;
    m_pointer = nullptr;
  }
  return MW_OK;
}

// ------------------------------------------------------ host and screen

fwResult mwManager::SetHostWindow(HWND window) {
  m_hostWindow = window;
  return MW_OK;
}

fwResult mwManager::GetHostWindow(HWND* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_hostWindow;
  return MW_OK;
}

// The buffer must hold FW_USER_AGENT_SIZE bytes, since that many are copied whatever the text's
// length. Equal width and height count as portrait, and a missing or empty setting falls back to
// the default.
fwResult mwManager::ReadUserAgent(char* buffer) {
  const char* key = fw_GetClientHeight() >= fw_GetClientWidth() ? "USER_AGENT_PORTRAIT" : "USER_AGENT_LANDSCAPE";
  if (ISettingsStore* store = mwSettingsStore::GetInstance()) {
    mwSettingsEntry* entry = nullptr;
    char value[FW_USER_AGENT_SIZE] = {};
    uint32_t size = FW_USER_AGENT_SIZE - 1;
    if (fw_Succeeded(store->Find("HTTP_HEADER", key, &entry))) {
      fwResult r = store->Read(entry, CFG_TYPE_STRING, value, &size);
      if (fw_Succeeded(r) && size != 0) {
        std::memcpy(buffer, value, FW_USER_AGENT_SIZE);
        buffer[FW_USER_AGENT_SIZE - 1] = 0;
        return r;
      }
    }
  }
  return fw_GetDefaultUserAgent(buffer, FW_USER_AGENT_SIZE);
}

fwResult mwManager::GetSystemValue(uint32_t id, uintptr_t* out) {
  switch (id) {
    case 0: return fw_PortGetSystemValue0(out);
    case 2: return fw_PortGetSystemValue2(out);
    case 8: return fw_PortGetSystemValue8(out);
    case 7: return MW_OK;
    default: break;
  }
  // Ids above 8 are accepted with nothing written, so MW_OK does not prove that the caller's value
  // was set.
  if (id > 8) return MW_OK;
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (id) {
    // For this id the argument is a text buffer of FW_USER_AGENT_SIZE bytes and not a single word.
    case SYSVAL_USER_AGENT: return ReadUserAgent(reinterpret_cast<char*>(out));
    case SYSVAL_CLIENT_WIDTH: *out = uintptr_t(intptr_t(fw_GetClientWidth())); break;
    case SYSVAL_CLIENT_HEIGHT: *out = uintptr_t(intptr_t(fw_GetClientHeight())); break;
    // This is the size stored by the last ReadClientSize, while the client values above are read
    // at the time of the call.
    case SYSVAL_SCREEN_WIDTH: *out = uintptr_t(intptr_t(m_screenWidth)); break;
    case SYSVAL_SCREEN_HEIGHT: *out = uintptr_t(intptr_t(m_screenHeight)); break;
    default: break;
  }
  return MW_OK;
}

fwResult mwManager::Reserved6(uintptr_t word) { return fw_PortUnsupportedRequest(word); }

fwResult mwManager::SetSavedRect(const fwRect* rect) { return CopyRect(rect, &m_savedRect); }
fwResult mwManager::GetSavedRect(fwRect* out) { return CopyRect(&m_savedRect, out); }

fwResult mwManager::NotifyHost(fwEvent* event) { return fw_EventToMessage(m_hostWindow, event); }

fwResult mwManager::UpdateScreen() {
  if (!m_shell) return MW_E_NO_SHELL;
  return m_shell->PaintWindow(m_pointer);
}

fwResult mwManager::RedrawRect(const fwRect* rect) {
  if (!m_shell) return MW_E_NO_SHELL;
  return m_shell->PaintAll(rect) ? MW_OK : MW_E_INVALID_PARAMETER;
}

fwResult mwManager::SetOption(uint32_t id, uintptr_t value) {
  // Ids start at 1 and are stored at id - 1, while GetOption takes the zero-based index: option 1
  // is read back with GetOption(0). The option kept by the pointer is not stored here, and
  // GetOption gives 0 for it.
  if (id < 1 || id > uint32_t(kOptionCount)) return MW_FAIL;
  uint8_t byte = value ? 1 : 0;
  if (id == MW_OPTION_KEPT_BY_POINTER) {
    if (!m_pointer) return MW_E_MISSING_OBJECT;
    m_pointer->keptOption = byte;
    return MW_OK;
  }
  m_options[id - 1] = byte;
  // Option 1 switched on gives the active event manager a (new) caret.
  if (id == MW_OPTION_CARET && byte && m_shell) {
    if (mwCaret* caret = new (std::nothrow) mwCaret()) m_shell->SetCaret(caret);
  }
  return MW_OK;
}

uint8_t mwManager::GetOption(int index) const {
  if (index < 0 || index >= kOptionCount || index == int(MW_OPTION_KEPT_BY_POINTER - 1)) return 0;
  return m_options[index];
}

fwResult mwManager::SetInputRect(const fwRect* rect) { return CopyRect(rect, &m_inputRect); }
fwResult mwManager::GetInputRect(fwRect* out) { return CopyRect(&m_inputRect, out); }

fwResult mwManager::IsPointerEventPending(fwEvent* event) { return fw_IsMouseMessagePending(event); }

fwResult mwManager::GetTextStore(mwTextStore** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_textStore;
  if (!m_textStore) return MW_E_MISSING_OBJECT;
  m_textStore->AddRef();  // the caller's reference
  return MW_OK;
}

// ------------------------------------------------------------ the shell

bool mwManager::PushShell(mwEventManager* eventManager) {
  if (!eventManager) return false;
  // Taking it out first keeps an event manager in the list once; pushing it again moves it to the
  // front.
  m_shells.Remove(eventManager);
  if (!m_shells.AddHead(eventManager)) return false;
  m_shell = eventManager;
  return true;
}

void mwManager::RemoveShell(mwEventManager* eventManager) {
  m_shells.Remove(eventManager);
  // When the active event manager goes, the one pushed most recently among the rest takes over.
  // Removing another one leaves the active one alone.
  if (m_shell == eventManager) m_shell = m_shells.PeekFirst();
}

// -------------------------------------------------------------- canvases

mwCanvas* mwManager::AllocCanvas() {
  mwCanvas* canvas = m_canvasPool;
  if (canvas) {
    m_canvasPool = canvas->next;
    canvas->next = nullptr;
    canvas->Bind(this);
    return canvas;
  }
  return new (std::nothrow) mwCanvas(this);
}

// The canvas must not be in the pool already: returned twice in a row, its next would point at
// itself and PooledCanvasCount would not end.
void mwManager::ReturnCanvas(mwCanvas* canvas) {
  if (!canvas) return;
  canvas->next = m_canvasPool;
  m_canvasPool = canvas;
}

uint32_t mwManager::PooledCanvasCount() const {
  uint32_t n = 0;
  for (mwCanvas* c = m_canvasPool; c; c = c->next) ++n;
  return n;
}

// ------------------------------------------------------------ text inputs

bool mwManager::RegisterTextInput(void* textInput, const fwNativeEdit* nativeEdit, mwNotifyHandler handler) {
  // The handler is required because DispatchEvent calls it without a test. A null native edit is
  // accepted.
  if (!textInput || !handler) return false;
  auto* node = static_cast<TextInputNode*>(fw_Alloc(sizeof(TextInputNode)));
  if (!node) return false;
  *node = TextInputNode{textInput, nativeEdit, handler};
  if (!m_textInputs.AddTail(node)) {
    fw_Free(node);
    return false;
  }
  return true;
}

// Gives the position in registration order, which drops by one when an earlier text input is
// unregistered. When the text input is not found, -1 is returned and nativeEdit is left unwritten.
int32_t mwManager::TextInputIndex(const void* textInput, const fwNativeEdit** nativeEdit) const {
  int32_t index = 0;
  for (const TextInputNode* node : m_textInputs) {
    if (node->textInput == textInput) {
      if (nativeEdit) *nativeEdit = node->nativeEdit;
      return index;
    }
    ++index;
  }
  return -1;
}

// Removes one registration and frees its node, not the text input. A text input registered twice
// needs two calls.
void mwManager::UnregisterTextInput(void* textInput) {
  auto registered = [textInput](const TextInputNode* n) { return n->textInput == textInput; };
  if (TextInputNode* node = TakeFirst(m_textInputs, registered)) fw_Free(node);
}
