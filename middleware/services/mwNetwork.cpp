/*
 * Runs the data connection, host lookups and socket readiness as one state machine driven partly
 * by direct calls and partly by events. Port callbacks do no work themselves: they post an event
 * to the middleware manager, whose queue calls back into OnNetworkEvent or OnSocketEvent. Those
 * handlers update the stored state first and then call observers, so a callback that asks for the
 * state sees the new one. Observers sit in two lists, waiters for a connection to come up and
 * holders for it to go down, and an entry is dropped when it is called. The last socket to leave
 * the registry can complete a close that had to be postponed.
 */
#include "middleware/services/mwNetwork.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"

namespace {

mwNetwork* g_network = nullptr;

// The name must not be null. The copy includes the terminator, so "abc" takes 4 bytes, and the
// caller releases it with fw_Free. Null means there was no memory.
char* CopyName(const char* name) {
  size_t n = std::strlen(name);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, name, n + 1);
  return copy;
}

// Posts an engine event to the middleware manager and lets it process its
// queue, at once and on the calling thread. False when it could not be
// queued.
bool Post(uint32_t id, uintptr_t param1, uintptr_t param2) {
  mwManager* manager = mw_GetManager();
  if (!manager) return false;
  fwEvent event = {id, 0, param1, param2};
  // The result is taken before the queue runs, because by the time ProcessQueue returns the event
  // may have been handled and its data freed.
  bool queued = !fw_Failed(manager->HandleEvent(nullptr, &event));
  manager->ProcessQueue();
  return queued;
}

// Moves every entry of a list into another (emptying the first).
template <class T>
void MoveAll(fwTypedList<T>& from, fwTypedList<T>& to) {
  while (!from.IsEmpty()) to.AddTail(from.RemoveAt(0));
}

// The record that carries a finished lookup through the event queue.
struct LookupRecord {
  // A heap copy owned by the record. OnNetworkEvent frees both after delivery, or PostNetworkEvent
  // does when the event could not be queued.
  char* name;
  uint32_t address;
};

}  // namespace

// ----------------------------------------------------------------- life

mwNetwork* mwNetwork::GetInstance() {
  if (!g_network) {
    // The timer manager is made first, so that it outlives the service's own
    // timers when the middleware's objects go in reverse order.
    mwTimerManager::GetInstance();
    // After a failed allocation the pointer stays null, so the next call tries again.
    g_network = new (std::nothrow) mwNetwork();
    if (g_network) {
      // The manager learns its event handler before the port's network starts, so events posted
      // from then on have somewhere to go.
      if (mwManager* manager = mw_GetManager()) manager->SetNetworkEvents(g_network);
      fw_NetStartup();
    }
  }
  return g_network;
}

mwNetwork* mwNetwork::PeekInstance() { return g_network; }

mwNetwork::mwNetwork() : fwNamedObject("middleware") {}

mwNetwork::~mwNetwork() {
  // Closing abandoned sockets can reach RemoveSocket and Notify, so this has to run while the
  // lists and timers are still intact.
  PurgeSockets();
  uint32_t portState = 0;
  if (fw_Succeeded(fw_GetDataConnectionState(&portState)) &&
      (portState == NET_STATE_CONNECTED || portState == NET_STATE_CONNECTING)) {
    fw_CloseDataConnection();
  }
  m_idleTimer.Stop();
  m_timeoutTimer.Stop();
  fw_NetCleanup();
  // From here PeekInstance answers null, while the remaining members are being torn down.
  if (g_network == this) g_network = nullptr;
  if (mwManager* manager = mw_PeekManager()) manager->SetNetworkEvents(nullptr);
  for (PendingLookup* p : m_pendingLookups) {
    fw_Free(p->name);
    fw_Free(p);
  }
  // RemoveAll drops only the pointers, which is why the loop before it frees each entry and its
  // name.
  m_pendingLookups.RemoveAll();
  for (CacheEntry* e : m_cache) {
    fw_Free(e->name);
    fw_Free(e);
  }
  m_cache.RemoveAll();
  for (Observer* o : m_waiters) fw_Free(o);
  m_waiters.RemoveAll();
  for (Observer* o : m_holders) fw_Free(o);
  m_holders.RemoveAll();
  // Registered sockets are not touched: they still belong to their users.
  m_sockets.RemoveAll();
}

fwResult mwNetwork::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_FAIL;
  // The cast matters: the class has several bases and the void pointer loses the type, so callers
  // must treat the result as an INetwork pointer. No reference is taken, since the singleton
  // counts none.
  if (localId == CLSID_NETWORK) {
    *out = static_cast<INetwork*>(this);
    return MW_OK;
  }
  *out = nullptr;
  return MW_FAIL;
}

// -------------------------------------------------------------- lookups

const mwNetwork::CacheEntry* mwNetwork::FindCached(const char* name) const {
  for (const CacheEntry* e : m_cache) {
    if (std::strcmp(e->name, name) == 0) return e;
  }
  return nullptr;
}

uint32_t mwNetwork::CachedAddress(const char* name) const {
  // A null name and an unknown name both give 0, the value that also marks a failed lookup.
  const CacheEntry* e = name ? FindCached(name) : nullptr;
  return e ? e->address : 0;
}

void mwNetwork::ForgetAddress(const char* name) {
  if (!name) return;
  for (CacheEntry* e : m_cache) {
    if (std::strcmp(e->name, name) != 0) continue;
    m_cache.Remove(e);
    fw_Free(e->name);
    fw_Free(e);
  }
}

void mwNetwork::AddCacheEntry(const char* name, uint32_t address) {
  auto* e = static_cast<CacheEntry*>(fw_Alloc(sizeof(CacheEntry)));
  char* copy = CopyName(name);
  // The list stores the pointer, so the entry can be filled after it is added. On failure nothing
  // is cached, and the name is simply looked up again next time.
  if (!e || !copy || !m_cache.AddTail(e)) {
    fw_Free(e);
    fw_Free(copy);
    return;
  }
  *e = CacheEntry{copy, address};
}

fwResult mwNetwork::ResolveHost(mwNetCallback callback, const char* name, uint32_t* address, void* context,
                                uint8_t asynchronous) {
  if (!callback || !name || !address) return MW_E_INVALID_PARAMETER;
  // A cached name is answered through the address pointer and the return value alone; the callback
  // is not called.
  if (const CacheEntry* e = FindCached(name)) {
    *address = e->address;
    return MW_OK;
  }
  for (const PendingLookup* p : m_pendingLookups) {
    // The same request is already under way. An asynchronous caller is told to keep waiting for
    // its callback, while a synchronous one fails because no address can be returned now.
    if (p->callback == callback && p->context == context && std::strcmp(p->name, name) == 0) {
      return asynchronous ? MW_E_WOULD_BLOCK : MW_FAIL;
    }
  }
  fwResult r = fw_ResolveHost(OnLookupFinished, name, address, asynchronous);
  if (fw_Succeeded(r)) {
    AddCacheEntry(name, *address);
    return MW_OK;
  }
  // The request is remembered until the lookup event arrives. The context is kept only to tell
  // requests apart, since the callback receives the result and not its context.
  if (fw_IsWouldBlock(r)) {
    auto* p = static_cast<PendingLookup*>(fw_Alloc(sizeof(PendingLookup)));
    char* copy = CopyName(name);
    if (p && copy && m_pendingLookups.AddTail(p)) {
      *p = PendingLookup{callback, context, copy};
    } else {
      fw_Free(p);
      fw_Free(copy);
    }
    return MW_E_WOULD_BLOCK;
  }
  return MW_FAIL;
}

void mwNetwork::OnLookupFinished(uint32_t event, fwDnsResult* result) {
  if (!result || !result->name) return;
  auto* record = static_cast<LookupRecord*>(fw_Alloc(sizeof(LookupRecord)));
  // The name is copied because the record is read from the queue, possibly after the port's result
  // has gone.
  char* copy = CopyName(result->name);
  if (!record || !copy) {
    fw_Free(record);
    fw_Free(copy);
    return;
  }
  *record = LookupRecord{copy, result->address};
  PostNetworkEvent(event, reinterpret_cast<uintptr_t>(record));
}

void mwNetwork::PostNetworkEvent(uint32_t code, uintptr_t data) {
  // On success the record belongs to OnNetworkEvent and may already be freed, so it must not be
  // touched here. Other codes carry no record, hence the test of the code before the data is
  // treated as one.
  if (!Post(EV_NETWORK, code, data) && code == NET_CODE_LOOKUP_DONE && data) {
    // Nobody will ever see the record: do not lose it.
    auto* record = reinterpret_cast<LookupRecord*>(data);
    fw_Free(record->name);
    fw_Free(record);
  }
}

// Answers every pending request for the name at once, whichever lookup finished first. If two
// callers asked for the same host, the first result serves both and the second finds nobody
// waiting.
void mwNetwork::OnLookupDone(const mwNetLookupResult& result) {
  // Callers of the same name are taken out first: a callback may start new
  // lookups.
  fwTypedList<PendingLookup> callers;
  for (PendingLookup* p : m_pendingLookups) {
    if (std::strcmp(p->name, result.name) == 0) {
      m_pendingLookups.Remove(p);
      callers.AddTail(p);
    }
  }
  while (PendingLookup* p = callers.RemoveAt(0)) {
    // Each caller gets its own copy of the structure, so a change made by one is not seen by the
    // next. The name inside still points into the record and dies with it.
    mwNetLookupResult copy = result;
    p->callback(NET_CODE_LOOKUP_DONE, &copy);
    fw_Free(p->name);
    fw_Free(p);
  }
  // A failed lookup (address 0) is not cached, so the name can be tried again. The search comes
  // after the callbacks because one of them may have cached the name already.
  if (result.address != 0 && !FindCached(result.name)) AddCacheEntry(result.name, result.address);
}

// --------------------------------------------------------------- events

fwResult mwNetwork::OnNetworkEvent(uintptr_t code, uintptr_t data) {
  // Notify needs the state from before the change: a disconnect that follows CONNECTING is a
  // failed attempt, one that follows CONNECTED is a lost connection.
  const uint32_t previous = m_state;
  switch (code) {
    case NET_CODE_CONNECTED:
      m_state = NET_STATE_CONNECTED;
      Notify(NET_CODE_CONNECTED, previous);
      // The data word supplies an idle time only when none is set. With data 30 both values become
      // 30; an earlier SetIdleClose of 60 stays in force.
      if (m_idleTime == 0) {
        m_idleTime = int32_t(uint32_t(data));
        m_idleCountdown = m_idleTime;
      }
      break;
    case NET_CODE_CONNECTING: m_state = NET_STATE_CONNECTING; break;
    case NET_CODE_DISCONNECTED:
      m_state = NET_STATE_DISCONNECTED;
      Notify(NET_CODE_DISCONNECTED, previous);
      break;
    case NET_CODE_CLOSING: m_state = NET_STATE_CLOSING; break;
    // NONE makes the next GetConnectionState ask the port again instead of trusting the stored
    // state.
    case NET_CODE_STATE_RESET: m_state = NET_STATE_NONE; break;
    case NET_CODE_LOOKUP_DONE:
      if (data) {
        auto* record = reinterpret_cast<LookupRecord*>(data);
        OnLookupDone(mwNetLookupResult{record->name, record->address});
        fw_Free(record->name);
        fw_Free(record);
      }
      break;
    default: break;
  }
  return MW_OK;
}

void mwNetwork::PostSocketEvent(fwSocketHandle socket, uint32_t bit) {
  uint32_t id;
  // Takes one bit per call. A value that combines several bits matches no case and is dropped.
  switch (bit) {
    case SOCK_EV_CONNECT: id = EV_SOCKET_CONNECTED; break;
    case SOCK_EV_SHUTDOWN: id = EV_SOCKET_SHUTDOWN; break;
    case SOCK_EV_READ: id = EV_SOCKET_READABLE; break;
    case SOCK_EV_WRITE: id = EV_SOCKET_WRITABLE; break;
    case SOCK_EV_CLOSE: id = EV_SOCKET_CLOSED; break;
    case SOCK_EV_ACCEPT: id = EV_SOCKET_ACCEPTABLE; break;
    default: return;
  }
  Post(id, socket, 0);
}

// Abandoned sockets are purged first so that none of them receives the event, and again afterwards
// because the handler may have released its socket. An event for a socket no longer registered is
// ignored.
fwResult mwNetwork::OnSocketEvent(fwSocketHandle socket, uint32_t eventBit) {
  PurgeSockets();
  for (mwSocket* s : m_sockets) {
    if (s->PlatformSocket() == socket) {
      s->Dispatch(eventBit);
      // The search must stop here: Dispatch may have changed the registry or destroyed the socket.
      break;
    }
  }
  PurgeSockets();
  return MW_OK;
}

// ------------------------------------------------------------ observers

bool mwNetwork::IsCurrentCaller(const Observer& o) const {
  // A null callback means no OpenConnection is running. During one, its caller gets the answer as
  // the return value and is not called back as well.
  return m_currentCaller.callback && o.callback == m_currentCaller.callback &&
         o.context == m_currentCaller.context;
}


void mwNetwork::AddObserverTo(fwTypedList<Observer>& list, mwNetCallback callback, void* context) {
  for (const Observer* o : list) {
    if (o->callback == callback && o->context == context) return;
  }
  auto* o = static_cast<Observer*>(fw_Alloc(sizeof(Observer)));
  if (!o) return;
  *o = Observer{callback, context};
  if (!list.AddTail(o)) fw_Free(o);
}

bool mwNetwork::RemoveObserversFrom(fwTypedList<Observer>& list, mwNetCallback callback, void* context) {
  bool found = false;
  for (Observer* o : list) {
    if (o->callback == callback && o->context == context) {
      list.Remove(o);
      fw_Free(o);
      found = true;
    }
  }
  return found;
}

void mwNetwork::CallAndDrop(fwTypedList<Observer>& list, uint32_t code) {
  // Taken off first: a callback may register observers again.
  fwTypedList<Observer> taken;
  // An observer that registers again from its callback lands in the original list and waits for
  // the next change, so this loop cannot run forever.
  MoveAll(list, taken);
  while (Observer* o = taken.RemoveAt(0)) {
    // The entry is copied and freed before the call, so nothing here depends on the list or the
    // entry once foreign code runs. The current caller is dropped too, only without a call.
    Observer w = *o;
    fw_Free(o);
    if (!IsCurrentCaller(w)) w.callback(code, w.context);
  }
}

// The state picks the lists. When connected the observer only holds, when disconnected it only
// waits, and in any other state, such as CONNECTING, it joins both.
fwResult mwNetwork::AddObserver(mwNetCallback callback, void* context) {
  if (m_state != NET_STATE_CONNECTED) AddWaiter(callback, context);
  if (m_state != NET_STATE_DISCONNECTED) AddHolder(callback, context);
  return MW_OK;
}

fwResult mwNetwork::RemoveObserver(mwNetCallback callback, void* context) {
  // Both removals run before the results are combined; joining the calls directly with || would
  // skip the second list after a hit in the first.
  bool waiter = RemoveWaiter(callback, context);
  bool holder = RemoveHolder(callback, context);
  return (waiter || holder) ? MW_OK : MW_FAIL;
}

// Turns a state change into observer calls. Connected reaches the waiters; disconnected reaches
// the waiters as a failed attempt or the holders as a lost connection, depending on the previous
// state. Other codes only purge sockets.
void mwNetwork::Notify(uint32_t code, uint32_t previousState) {
  PurgeSockets();
  if (code == NET_CODE_CONNECTED) {
    m_timeoutTimer.Stop();
    if (!m_closeRequested) {
      CallAndDrop(m_waiters, NET_CODE_CONNECTED);
      return;
    }
    // A close was asked for meanwhile: every waiter closes the connection
    // again and hears that it is closing.
    fwTypedList<Observer> waiters;
    MoveAll(m_waiters, waiters);
    while (Observer* o = waiters.RemoveAt(0)) {
      Observer w = *o;
      fw_Free(o);
      fw_CloseDataConnection();
      if (!IsCurrentCaller(w)) w.callback(NET_CODE_CLOSING, w.context);
    }
    return;
  }
  if (code != NET_CODE_DISCONNECTED) return;
  m_timeoutTimer.Stop();
  // Nobody held a connection in these states, so only waiters are told and holders stay
  // registered. For example, CONNECTING to DISCONNECTED gives the waiters NET_CODE_CONNECT_FAILED,
  // while CLOSING to DISCONNECTED falls through to the holders.
  if (previousState == NET_STATE_CONNECTING || previousState == NET_STATE_DISCONNECTED) {
    CallAndDrop(m_waiters, NET_CODE_CONNECT_FAILED);
    return;
  }
  fwTypedList<Observer> holders;
  MoveAll(m_holders, holders);
  while (Observer* o = holders.RemoveAt(0)) {
    Observer h = *o;
    fw_Free(o);
    // The holder's waiter entry (same callback, any context) goes with it.
    for (Observer* w : m_waiters) {
      if (w->callback == h.callback) {
        m_waiters.Remove(w);
        fw_Free(w);
        break;
      }
    }
    // Holders are called without the current-caller test that waiters get.
    h.callback(NET_CODE_DISCONNECTED, h.context);
  }
}

// ------------------------------------------------------ data connection

fwResult mwNetwork::OpenConnection(mwNetCallback callback, void* context) {
  m_currentCaller = Observer{callback, context};
  // Clears the current caller on every way out. If it stayed set, later notifications would
  // silently skip that observer.
  struct ClearCaller {
    mwNetwork* self;
    ~ClearCaller() { self->m_currentCaller = Observer{nullptr, nullptr}; }
  } clear{this};
  if (!callback) return MW_E_INVALID_PARAMETER;
  if (m_disabled) return MW_FAIL;
  if (m_idleCloseEnabled && m_idleTime >= 1) {
    m_idleTimer.Start(1000, OnIdleTick, this, 0);
  }
  uint32_t portState = 0;
  if (fw_Failed(fw_GetDataConnectionState(&portState))) return MW_FAIL;
  const uint32_t previous = m_state;
  if (portState == NET_STATE_CONNECTED) {
    m_state = NET_STATE_CONNECTED;
    // The port is already connected, so other waiters are told now and the caller learns it from
    // MW_OK.
    Notify(NET_CODE_CONNECTED, previous);
    return MW_OK;
  }
  if (portState == NET_STATE_CONNECTING) {
    m_state = NET_STATE_CONNECTING;
    AddWaiter(callback, context);
    return MW_E_WOULD_BLOCK;
  }
  // The caller is registered before the port is asked, so an outcome that arrives by event finds
  // it in the list.
  AddWaiter(callback, context);
  fwResult r = m_openPending ? MW_E_WOULD_BLOCK : fw_OpenDataConnection();
  if (fw_Succeeded(r)) {
    // Must be cleared before Notify, which would otherwise treat the new connection as one to be
    // closed again.
    m_closeRequested = 0;
    m_state = NET_STATE_CONNECTED;
    Notify(NET_CODE_CONNECTED, previous);
    RemoveWaiter(callback, context);
    return MW_OK;
  }
  if (fw_IsWouldBlock(r)) {
    m_closeRequested = 0;
    m_state = NET_STATE_CONNECTING;
    // Time-outs are kept in seconds and the timer is started with a thousand times that: the
    // default 5 gives 5000.
    m_timeoutTimer.Start(m_connectTimeout * 1000, OnConnectTimeout, this, 0);
    return MW_E_WOULD_BLOCK;
  }
  // The event is handled during this call, while the caller is still marked as current. Other
  // waiters can be told of the failure and the caller gets only MW_FAIL.
  PostNetworkEvent(NET_CODE_DISCONNECTED, 0);
  RemoveWaiter(callback, context);
  return MW_FAIL;
}

fwResult mwNetwork::CloseConnection(mwNetCallback callback, void* context) {
  if (!callback) return MW_E_INVALID_PARAMETER;
  m_idleTimer.Stop();
  m_timeoutTimer.Stop();
  uint32_t portState = 0;
  if (fw_Failed(fw_GetDataConnectionState(&portState))) return MW_FAIL;
  if (portState == NET_STATE_DISCONNECTED) {
    // Passing DISCONNECTED as the previous state sends Notify to the waiters, who hear that the
    // connection failed.
    Notify(NET_CODE_DISCONNECTED, NET_STATE_DISCONNECTED);
    return MW_OK;
  }
  if (portState == NET_STATE_CLOSING) {
    // The caller no longer waits for a connection but for its end, so it moves from one list to
    // the other.
    RemoveWaiter(callback, context);
    AddHolder(callback, context);
    return MW_E_WOULD_BLOCK;
  }
  if (!m_sockets.IsEmpty()) {
    // Closing a socket may destroy it (and take it out of the registry):
    // work on a copy and close only what is still registered.
    fwTypedList<mwSocket> sockets;
    for (mwSocket* s : m_sockets) sockets.AddTail(s);
    while (mwSocket* s = sockets.RemoveAt(0)) {
      if (m_sockets.Contains(s) && s->PlatformSocket()) s->Close();
    }
    bool stillOpen = false;
    for (const mwSocket* s : m_sockets) {
      if (s->PlatformSocket()) stillOpen = true;
    }
    if (stillOpen) {
      // The connection stays up until the last socket leaves the registry; RemoveSocket then sees
      // this flag and closes it.
      m_closePending = 1;
      AddHolder(callback, context);
      return MW_E_WOULD_BLOCK;
    }
  }
  m_state = NET_STATE_CLOSING;
  fwResult r = fw_CloseDataConnection();
  if (fw_Succeeded(r)) {
    m_state = NET_STATE_DISCONNECTED;
    // CLOSING as the previous state makes Notify call the holders rather than report a failed
    // attempt.
    Notify(NET_CODE_DISCONNECTED, NET_STATE_CLOSING);
    return MW_OK;
  }
  if (fw_IsWouldBlock(r)) {
    AddHolder(callback, context);
    // Should a connected event still arrive, Notify sees this flag and closes the connection
    // again.
    m_closeRequested = 1;
    m_timeoutTimer.Start(m_closeTimeout * 1000, OnConnectTimeout, this, 0);
    return MW_E_WOULD_BLOCK;
  }
  // Removed before Notify so that the caller learns of the failure from the return value alone.
  RemoveHolder(callback, context);
  m_state = NET_STATE_DISCONNECTED;
  Notify(NET_CODE_DISCONNECTED, NET_STATE_CLOSING);
  return MW_FAIL;
}

// Serves both the opening and the closing time-out. If the port closes at once, the previous state
// decides who hears of it: CONNECTING reaches the waiters, CLOSING the holders. If closing is
// pending, the final event does the telling.
fwResult mwNetwork::OnConnectTimeout(void* context) {
  auto* self = static_cast<mwNetwork*>(context);
  fwResult r = fw_CloseDataConnection();
  if (fw_IsWouldBlock(r)) {
    self->m_state = NET_STATE_CLOSING;
    return MW_OK;
  }
  const uint32_t previous = self->m_state;
  self->m_state = NET_STATE_DISCONNECTED;
  self->Notify(NET_CODE_DISCONNECTED, previous);
  return fw_Succeeded(r) ? MW_OK : MW_FAIL;
}

fwResult mwNetwork::GetConnectionState(uint32_t* state) {
  if (!state) return MW_E_INVALID_PARAMETER;
  // The port is asked only while the state is unknown; after that the value kept up to date by
  // events and calls is returned.
  if (m_state == NET_STATE_NONE) {
    uint32_t portState = NET_STATE_NONE;
    fw_GetDataConnectionState(&portState);
    m_state = portState;
  }
  *state = m_state;
  return MW_OK;
}

fwResult mwNetwork::SetTimeouts(uint32_t seconds) {
  m_connectTimeout = seconds;
  m_closeTimeout = seconds;
  return MW_OK;
}

fwResult mwNetwork::SetTimeout(uint32_t kind, uint32_t seconds) {
  // Kind 1 is the connect time-out and kind 3 the close time-out; other kinds change nothing and
  // still succeed. A timer already running keeps its old length.
  if (kind == 1) m_connectTimeout = seconds;
  else if (kind == 3) m_closeTimeout = seconds;
  return MW_OK;
}

fwResult mwNetwork::SetIdleClose(uint8_t enable, int32_t seconds) {
  m_idleCloseEnabled = enable ? 1 : 0;
  // Any positive value also restarts the countdown, so 30 begins a fresh 30 ticks. Zero or less
  // clears the idle time and stops the ticking.
  if (seconds > 0) {
    if (m_idleTime == 0) m_idleTimer.Start(1000, OnIdleTick, this, 0);
    m_idleTime = seconds;
    m_idleCountdown = seconds;
  } else {
    m_idleTime = 0;
    m_idleCountdown = 0;
    m_idleTimer.Stop();
  }
  return MW_OK;
}

fwResult mwNetwork::SetDisabled(uint8_t flag) {
  // Only new OpenConnection calls are refused; a connection already up is left alone.
  m_disabled = flag ? 1 : 0;
  return FW_OK;
}

// CloseConnection rejects a null callback, so the idle close passes this one, which has nothing to
// do.
fwResult mwNetwork::IgnoreCode(uint32_t, void*) { return MW_OK; }

fwResult mwNetwork::OnIdleTick(void* context) {
  auto* self = static_cast<mwNetwork*>(context);
  // The close comes on the tick after zero: a countdown of 2 goes to 1, 0 and then -1, so the
  // third tick closes. CloseConnection stops this timer itself.
  if (--self->m_idleCountdown < 0) self->CloseConnection(IgnoreCode, nullptr);
  return MW_OK;
}

void mwNetwork::RestartIdleCountdown() {
  if (m_idleCloseEnabled) m_idleCountdown = m_idleTime;
}

// ------------------------------------------------------ socket registry

void mwNetwork::AddSocket(mwSocket* socket) {
  // The registry stores the bare pointer and takes no reference, so a socket must be removed
  // before it is destroyed.
  if (socket && !m_sockets.Contains(socket)) m_sockets.AddTail(socket);
}

void mwNetwork::RemoveSocket(mwSocket* socket) {
  // Removing a socket twice is harmless, which PurgeSockets relies on when Close tries to take out
  // a socket it has already removed.
  if (!m_sockets.Contains(socket)) return;
  m_sockets.Remove(socket);
  if (!m_sockets.IsEmpty()) return;
  if (m_closePending) {
    m_closePending = 0;
    fwResult r = fw_CloseDataConnection();
    // Any answer other than pending counts as the end of the connection. When it is pending, a
    // later event reports the end.
    if (!fw_IsWouldBlock(r)) {
      const uint32_t previous = m_state;
      m_state = NET_STATE_DISCONNECTED;
      Notify(NET_CODE_DISCONNECTED, previous);
    }
  } else if (m_state == NET_STATE_CONNECTED && m_idleTime) {
    // Idle time is counted from the moment the last socket goes.
    m_idleCountdown = m_idleTime;
  }
}

void mwNetwork::PurgeSockets() {
  // Only an open socket can be held by its own reference alone; a socket
  // that is not open and has one reference is held by its user.
  fwTypedList<mwSocket> abandoned;
  for (mwSocket* s : m_sockets) {
    if (s->RefCount() == 1 && s->PlatformSocket()) abandoned.AddTail(s);
  }
  // Closing works from a separate list because RemoveSocket changes the registry. The socket
  // leaves the registry before Close, so a purge nested inside the close cannot pick it up a
  // second time.
  while (mwSocket* s = abandoned.RemoveAt(0)) {
    RemoveSocket(s);
    // Nobody can use it any more: closing gives back its own reference and
    // destroys it, instead of leaving it open for the rest of the run.
    s->Close();
  }
}
