#include "network/http/transport/nwLayerRegistry.h"

#include "network/http/transport/nwDispatcher.h"

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSocket.h"
#include "network/http/transport/nwSocketList.h"

namespace {

nwLayerRegistry* g_current = nullptr;

// Automation test agent events.
constexpr uintptr_t kAgentSocketConnected = 0x10010;
constexpr uintptr_t kAgentDataConnectionOpening = 0x4001;
constexpr uintptr_t kAgentDataConnectionUp = 0x4010;

void ReportToAgent(uintptr_t event, uintptr_t parameter) {
  if (ISystem* system = fw_GetSystem()) system->TestHandleEvent(0, event, parameter);
}

bool IsPending(fwResult r) { return fw_Failed(r) && (r & 0xFFFFFu) == (FW_E_WOULD_BLOCK & 0xFFFFFu); }

// The socket bits of Mark and Unmark, in the order they are treated.
constexpr uint32_t kSocketBits[] = {NW_LAYER_CONNECT, NW_LAYER_READ, NW_LAYER_WRITE, NW_LAYER_CLOSE, NW_LAYER_ERROR};
constexpr uint32_t kAllSocketBits = NW_LAYER_CONNECT | NW_LAYER_READ | NW_LAYER_WRITE | NW_LAYER_CLOSE | NW_LAYER_ERROR;

bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// ---- seams to units that are not built yet --------------------------------

// Whether the pipelining pool holds pipelines. Until the pool exists it
// holds none (so there is nothing to tick or to close).
bool PipelinesExist() { return false; }

}  // namespace

// ------------------------------------------------------------------ life

nwLayerRegistry::nwLayerRegistry(nwRegistryHost& host)
    : m_host(host), m_hook(host.NetworkHook()), m_hookContext(nullptr), m_previous(g_current) {
  g_current = this;
  m_callbacks.postDispatchKick = &PostOwnKick;
}

bool nwLayerRegistry::PostOwnKick(void*, nwLayerRegistry* registry) {
  return nwDispatcher::PostRegistryKick(registry->m_host.Dispatchers(), registry);
}

nwLayerRegistry::~nwLayerRegistry() {
  // The registry made before this one is current again (a registry that
  // goes out of order is only taken out of the chain).
  if (g_current == this) {
    g_current = m_previous;
  } else {
    for (nwLayerRegistry* r = g_current; r; r = r->m_previous) {
      if (r->m_previous == this) {
        r->m_previous = m_previous;
        break;
      }
    }
  }
  while (nwProtocolLayer* layer = m_layers.RemoveAt(0)) {
    ++m_removals;
    layer->m_flags &= ~NW_LAYER_REGISTERED;
    layer->m_armed = 0;
    layer->m_registry = nullptr;
  }
  while (Deferred* d = m_deferred.RemoveAt(0)) {
    d->socket->Release();
    fw_Free(d);
  }
}

nwLayerRegistry* nwLayerRegistry::Current() { return g_current; }

fwResult nwLayerRegistry::OnSocketEvent(uint32_t event, void* socket) {
  // The socket gave up the handler of this event before calling it: the
  // layers on it must install it anew at their next Mark.
  for (nwLayerRegistry* r = g_current; r; r = r->m_previous) r->HandlerUsed(static_cast<ISocket*>(socket), event);
  // The component's socket event function, with the socket as its value,
  // through the host of the newest registry (a socket's callback carries
  // only the socket; without a registry no layer waits for the event).
  if (g_current) g_current->m_host.ForwardSocketEvent(event, static_cast<ISocket*>(socket));
  return 0;
}

void nwLayerRegistry::SetNetworkHook(nwNetworkHook hook, void* context) {
  m_hook = hook ? hook : m_host.NetworkHook();
  m_hookContext = hook ? context : nullptr;
}

INetwork* nwLayerRegistry::Network() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_NETWORK) || !holder) return nullptr;
  // The service is a singleton that counts no references.
  return static_cast<INetwork*>(holder.Get());
}

void nwLayerRegistry::RefreshNow() {
  uint32_t seconds = 0;
  if (fw_Succeeded(fw_GetCurrentTime(&seconds))) m_now = seconds;
}

void nwLayerRegistry::ChangeWaitingCount(int delta) {
  if (delta > 0) {
    ++m_waitingCount;
  } else if (m_waitingCount > 0) {
    --m_waitingCount;
  }
}

void nwLayerRegistry::CopyLayers(fwTypedList<nwProtocolLayer>& out) const {
  for (nwProtocolLayer* layer : m_layers) out.AddTail(layer);
}

void nwLayerRegistry::CopyLayers(fwTypedArray<nwProtocolLayer>& out) const {
  for (nwProtocolLayer* layer : m_layers) out.Add(layer);
}

// ------------------------------------------------------------ interest

bool nwLayerRegistry::SetSocketHandler(nwProtocolLayer* layer, uint32_t bit, bool on) {
  ISocket* socket = layer->m_socket;
  if (on) return fw_Succeeded(socket->SetEventHandler(bit, OnSocketEvent, socket));
  socket->SetEventHandler(bit, nullptr, nullptr);
  return true;
}

void nwLayerRegistry::HandlerUsed(ISocket* socket, uint32_t event) {
  if (!socket) return;
  // An event of no interest bit is not expected from a handler of ours:
  // every bit is installed anew then.
  uint32_t used = ~0u;
  for (uint32_t bit : kSocketBits) {
    if (event == bit) used = bit;
  }
  for (nwProtocolLayer* layer : m_layers) {
    if (layer->m_socket == socket) layer->m_armed &= ~used;
  }
}

void nwLayerRegistry::Mark(nwProtocolLayer* layer, uint32_t flags) {
  if (!layer) return;
  // Only socket bits whose handlers are all in place: the flags are all
  // there is to set.
  if (!(flags & ~kAllSocketBits) && layer->m_socket && (layer->m_armed & flags) == flags) {
    layer->m_flags |= flags;
    return;
  }
  if (flags & NW_LAYER_REGISTERED) {
    // A listed layer has the flag (it is cleared only as the layer leaves
    // the list): a layer without it is added without a search of the list.
    if (!(layer->m_flags & NW_LAYER_REGISTERED) || !m_layers.Contains(layer)) m_layers.AddTail(layer);
    layer->m_flags |= NW_LAYER_REGISTERED;
  }
  if (flags & NW_LAYER_IN_USE) {
    if (!(layer->m_flags & NW_LAYER_IN_USE)) {
      // Outside a dispatch the registry's time may be old: a layer stamped
      // with it would count as idle since then.
      if (!m_dispatching) RefreshNow();
      layer->m_lastActivity = m_now;
    }
    layer->m_flags |= NW_LAYER_IN_USE;
  }
  if (flags & NW_LAYER_RESOLVING) layer->m_flags |= NW_LAYER_RESOLVING;
  for (uint32_t bit : kSocketBits) {
    if (!(flags & bit)) continue;
    layer->m_flags |= bit;
    // Without a socket the later socket bits of this request stay as they
    // are.
    if (!layer->m_socket) return;
    // Asked again while the handler is still in place (a reader asks after
    // every piece): nothing to install.
    if (layer->m_armed & bit) continue;
    // What the socket holds is followed only for a registered layer of a
    // registry in the chain: the events that take handlers away are seen
    // through those.
    if (SetSocketHandler(layer, bit, true) && (layer->m_flags & NW_LAYER_REGISTERED) && InChain())
      layer->m_armed |= bit;
  }
}

void nwLayerRegistry::Unmark(nwProtocolLayer* layer, uint32_t flags) {
  if (!layer) return;
  if (flags & NW_LAYER_REGISTERED) {
    if (m_layers.Remove(layer)) ++m_removals;
    m_held.Remove(layer);
    layer->m_flags &= ~NW_LAYER_REGISTERED;
    // Its socket's events are no longer followed here.
    layer->m_armed = 0;
  }
  if (flags & NW_LAYER_IN_USE) layer->m_flags &= ~NW_LAYER_IN_USE;
  if (flags & NW_LAYER_RESOLVING) layer->m_flags &= ~NW_LAYER_RESOLVING;
  for (uint32_t bit : kSocketBits) {
    if (!(flags & bit) || !layer->m_socket) continue;
    SetSocketHandler(layer, bit, false);
    layer->m_flags &= ~bit;
    layer->m_armed &= ~bit;
  }
}

// ------------------------------------------------------------ dispatch

void nwLayerRegistry::RestartRedirected() {
  if (m_callbacks.restartRedirected) m_callbacks.restartRedirected(m_callbacks.schedulerContext);
}

void nwLayerRegistry::ServiceRequest(nwProtocolLayer* layer) {
  RestartRedirected();
  if (!Alive(layer)) return;
  layer->SetServiceRequest(0);
  if (nwLayerEvents* upper = layer->m_upper) upper->OnServiceRequest();
}

void nwLayerRegistry::FinishClosing(nwProtocolLayer* layer) {
  layer->SetServiceRequest(0);
  layer->m_closing = 0;
  if (nwLayerEvents* upper = layer->m_upper) upper->OnCloseCompleted();
  if (Alive(layer)) delete layer;
}

void nwLayerRegistry::DeliverToLayer(nwProtocolLayer* layer, uint8_t allLayers, ISocket* target, uint32_t& code,
                                     uint32_t& consume, uintptr_t data, bool& closeDelivered) {
  if (code == NW_EVENT_HOST_RESOLVED) {
    // The network service's lookup result {host text, address}.
    const auto* result = reinterpret_cast<const mwNetLookupResult*>(data);
    nwHostLookup* pending = layer->m_pendingLookup;
    if ((layer->m_flags & NW_LAYER_RESOLVING) && result && pending && SameText(pending->host, result->name)) {
      pending->state = 4;
      pending->address = result->address;
      const nwHostLookup delivered = {const_cast<char*>(result->name), result->address, 4};
      m_host.StoreHostAddress(delivered.host, delivered.address);
      layer->OnHostResolved(delivered);
    }
    return;
  }
  const bool takesPart = allLayers || (target && layer->m_socket == target);
  if (!takesPart || !(layer->m_flags & NW_LAYER_IN_USE)) return;
  nwLayerEvents* upper = layer->m_upper;
  if (consume != 0) {
    layer->m_connectPending = 0;
    if (upper) upper->OnError(1);
  } else {
    switch (code) {
      case NW_EVENT_CONNECTED:
        layer->m_lastActivity = m_now;
        ReportToAgent(kAgentSocketConnected, reinterpret_cast<uintptr_t>(layer->m_socket));
        layer->m_connected = 1;
        layer->m_connectPending = 0;
        if (upper) upper->OnConnected();
        break;
      case NW_EVENT_CLOSED:
        layer->m_lastActivity = m_now;
        layer->m_connectPending = 0;
        closeDelivered = true;
        // What came before the close is read first.
        if (upper && (layer->m_flags & NW_LAYER_READ) && layer->ReadAhead().held != 0) {
          upper->OnReadable();
          if (!Alive(layer)) break;
          upper = layer->m_upper;
        }
        if (upper) upper->OnClosed();
        break;
      case NW_EVENT_READABLE:
        layer->m_lastActivity = m_now;
        if (upper) upper->OnReadable();
        break;
      case NW_EVENT_WRITABLE:
        layer->m_lastActivity = m_now;
        if (upper) upper->OnWritable();
        break;
      default: {
        // Idle strictly longer than the time-out (seconds; the clock may
        // wrap, so the difference is taken unsigned).
        const int64_t idle = int32_t(m_now - layer->m_lastActivity);
        if (idle > 0 && idle > int64_t(layer->m_idleTimeout)) {
          if (upper) upper->OnTimeout();
          if (Alive(layer)) layer->m_lastActivity = m_now;
        }
        break;
      }
    }
  }
  // One event reaches at most one connected layer; later layers only get
  // the time-out check.
  code = NW_EVENT_NONE;
  consume = 0;
}

void nwLayerRegistry::FinishOrphanClose(ISocket* socket) {
  // A closing socket of the socket list: its close can be finished now.
  socket->AddRef();
  if (m_sockets) {
    socket->AddRef();
    m_sockets->Forget(socket);
  }
  fwResult r = socket->Close();
  if (IsPending(r)) {
    if (m_sockets) {
      socket->AddRef();
      m_sockets->AddClosing(socket);
    }
    socket->SetEventHandler(NW_EVENT_CLOSED, OnSocketEvent, socket);
  } else {
    if (m_sockets) {
      socket->AddRef();
      m_sockets->RemoveClosing(socket);
    }
    CheckWaiting();
  }
  socket->Release();
}

void nwLayerRegistry::Dispatch(bool allLayers, ISocket* target, uint32_t code, uintptr_t data) {
  if (m_dispatching) {
    // The socket's handler was used up by this event: dropping it would
    // leave the layer deaf until its idle time-out. It is delivered when
    // the running dispatch ends.
    if (target && !allLayers && code != NW_EVENT_NONE && code != NW_EVENT_HOST_RESOLVED) Defer(target, code);
    return;
  }
  m_dispatching = 1;
  RefreshNow();

  uint32_t consume = 0;
  if (code == NW_EVENT_CLOSED || code == NW_EVENT_READABLE || code == NW_EVENT_WRITABLE) {
    consume = uint32_t(data & 0xFF);
  } else if (code == NW_EVENT_ERROR) {
    consume = 1;
  }

  // The socket stays alive for the whole walk even when its last owner lets
  // it go.
  if (target) target->AddRef();
  ISocket* const eventSocket = target;
  if (code == NW_EVENT_CLOSED && target) {
    target->AddRef();
    if (m_host.OfferClosedSocket(target)) {
      code = NW_EVENT_NONE;
      target = nullptr;
    }
  }

  bool closeDelivered = false;
  CopyLayers(m_walk);
  const uint32_t removals = m_removals;
  for (nwProtocolLayer* layer : m_walk) {
    if (!AliveSince(layer, removals)) continue;
    DeliverToLayer(layer, allLayers, target, code, consume, data, closeDelivered);
    if (!AliveSince(layer, removals)) continue;
    if (allLayers && (layer->m_flags & NW_LAYER_SERVICE)) ServiceRequest(layer);
    if (AliveSince(layer, removals) && layer->m_closing) FinishClosing(layer);
    if (PipelinesExist()) RestartRedirected();
  }
  m_walk.RemoveAll();
  DeliverHeld();

  if (code == NW_EVENT_CLOSED && !closeDelivered && consume == 0 && target) FinishOrphanClose(target);

  m_dispatching = 0;
  if (eventSocket) eventSocket->Release();
  DrainDeferred();
}

void nwLayerRegistry::Defer(ISocket* socket, uint32_t code) {
  auto* d = static_cast<Deferred*>(fw_Alloc(sizeof(Deferred)));
  if (!d) return;
  *d = Deferred{socket, code};
  socket->AddRef();
  ++m_deferredTotal;
  if (!m_deferred.AddTail(d)) {
    socket->Release();
    fw_Free(d);
  }
}

void nwLayerRegistry::DrainDeferred() {
  if (m_draining || m_dispatching) return;
  m_draining = 1;
  while (Deferred* d = m_deferred.RemoveAt(0)) {
    Deferred event = *d;
    fw_Free(d);
    Dispatch(false, event.socket, event.code, 0);
    event.socket->Release();
  }
  m_draining = 0;
}

void nwLayerRegistry::Flush() {
  if (m_dispatching) return;
  m_dispatching = 1;
  CopyLayers(m_walk);
  const uint32_t removals = m_removals;
  for (nwProtocolLayer* layer : m_walk) {
    if (!AliveSince(layer, removals)) continue;
    if (layer->m_flags & NW_LAYER_READ) {
      if (nwLayerEvents* upper = layer->m_upper) upper->OnReadable();
      if (!AliveSince(layer, removals)) continue;
    }
    if (layer->m_flags & NW_LAYER_SERVICE) ServiceRequest(layer);
    if (AliveSince(layer, removals) && layer->m_closing) FinishClosing(layer);
  }
  m_walk.RemoveAll();
  DeliverHeld();
  m_dispatching = 0;
  DrainDeferred();
}

void nwLayerRegistry::HoldReadable(nwProtocolLayer* layer) {
  if (!layer || !Alive(layer)) return;
  if (!m_held.Contains(layer) && !m_held.AddTail(layer)) return;
  if (!m_dispatching) PostDispatchKick();
}

void nwLayerRegistry::DeliverHeld() {
  // A reader told it is readable that takes nothing waits for something
  // else: it is not told again in this dispatch (its next read interest
  // asks anew). A reader that takes pieces is told again while it asks.
  while (nwProtocolLayer* layer = m_held.RemoveAt(0)) {
    if (!Alive(layer)) continue;
    const nwReadAhead before = layer->ReadAhead();
    const uint32_t wanted = NW_LAYER_READ | NW_LAYER_IN_USE;
    nwLayerEvents* upper = layer->m_upper;
    if (before.held == 0 || (layer->m_flags & wanted) != wanted || !upper) continue;
    layer->m_lastActivity = m_now;
    upper->OnReadable();
    if (Alive(layer) && layer->ReadAhead().handedUp == before.handedUp) m_held.Remove(layer);
  }
}

int nwLayerRegistry::OnHostResolved(const nwHostLookup* result) {
  if (!result || !result->host) return 0;
  m_resolving = 1;
  fwTypedList<nwProtocolLayer> layers;
  CopyLayers(layers);
  for (nwProtocolLayer* layer : layers) {
    if (!Alive(layer)) continue;
    const nwHostLookup* pending = layer->m_pendingLookup;
    if ((layer->m_flags & NW_LAYER_RESOLVING) && pending && SameText(pending->host, result->host)) {
      layer->OnHostResolved(*result);
    }
  }
  layers.RemoveAll();
  m_resolving = 0;
  return 1;
}

void nwLayerRegistry::PostDispatchKick() {
  if (m_dispatchKickPosted || m_dispatchKickPosting) return;
  m_dispatchKickPosted = 1;
  m_dispatchKickPosting = 1;
  const bool posted = m_callbacks.postDispatchKick && m_callbacks.postDispatchKick(m_callbacks.schedulerContext, this);
  m_dispatchKickPosting = 0;
  // Without a posted event nothing would ever clear the mark.
  if (!posted) m_dispatchKickPosted = 0;
}

void nwLayerRegistry::OnPostedKick(const nwLayerRegistry* registry) {
  // A kick that outlived its registry finds it no more in the chain.
  for (nwLayerRegistry* r = g_current; r; r = r->m_previous) {
    if (r == registry) {
      r->OnDispatchKick();
      return;
    }
  }
}

void nwLayerRegistry::OnDispatchKick() {
  m_dispatchKickPosted = 0;
  m_dispatchKickPosting = 0;
  Dispatch(true, nullptr, NW_EVENT_NONE, 0);
}

// ----------------------------------------------------- data connection

void nwLayerRegistry::CallFailed() {
  if (m_observer && m_observer->table && m_observer->table->failed) m_observer->table->failed(this);
}

void nwLayerRegistry::FinishClose() {
  m_state = NW_DC_DISCONNECTED;
  // A disconnect that completed at once has told the observer already.
  if (m_closeStep == 3) return;
  m_closeStep = 3;
  CallFailed();
}

uint32_t nwLayerRegistry::QueryState() {
  INetwork* network = Network();
  uint32_t v = 0;
  if (!network || fw_Failed(network->GetConnectionState(&v))) {
    m_state = NW_DC_DISCONNECTED;
    return m_state;
  }
  if (m_observer) {
    if (v == NET_STATE_CONNECTED && m_state == NW_DC_DISCONNECTED) OnConnected(1);
    if (v != NET_STATE_CONNECTED && m_state == NW_DC_CONNECTED) OnDisconnected(1);
  }
  switch (v) {
    case NET_STATE_NONE: m_state = NW_DC_DISCONNECTED; break;
    case NET_STATE_CONNECTED: m_state = NW_DC_CONNECTED; break;
    case NET_STATE_CONNECTING: m_state = NW_DC_CONNECTING; break;
    case NET_STATE_DISCONNECTED: m_state = NW_DC_DISCONNECTED; break;
    case NET_STATE_CLOSING: m_state = NW_DC_DISCONNECTING; break;
    default: break;
  }
  return m_state;
}

int nwLayerRegistry::Connect() {
  m_closeStep = 0;
  m_state = NW_DC_CONNECTING;
  if (m_observer && m_observer->table && m_observer->table->connecting) m_observer->table->connecting(this);
  ReportToAgent(kAgentDataConnectionOpening, 0);
  INetwork* network = Network();
  fwResult r = network ? network->OpenConnection(m_hook, m_hookContext) : FW_FAIL;
  if (IsPending(r)) {
    m_state = NW_DC_CONNECTING;
    return 0;
  }
  if (fw_Succeeded(r)) {
    OnConnected(1);
    if (network) network->AddObserver(m_hook, m_hookContext);
    return 1;
  }
  m_state = NW_DC_DISCONNECTED;
  switch (QueryState()) {
    case NW_DC_CONNECTING:
    case NW_DC_CONNECTED: return 1;
    case NW_DC_DISCONNECTING:
    case NW_DC_DISCONNECTED: OnConnected(0); return 0;
    default: return 1;
  }
}

void nwLayerRegistry::OnConnected(uint32_t flag) {
  ReportToAgent(kAgentDataConnectionUp, 0);
  if (m_state != NW_DC_CONNECTED && m_observer && m_observer->table && m_observer->table->connected) {
    m_observer->table->connected(flag);
  }
  if (flag == 0) return;
  m_state = NW_DC_CONNECTED;
  // Each pass starts waiting layers until one of them holds an open socket.
  // An upper object that keeps waiting with an open socket would make the
  // passes endless: no more passes than there are layers.
  for (uint32_t passes = m_layers.GetCount() + 1; passes > 0 && CheckWaiting(); --passes) {
  }
}

int nwLayerRegistry::Disconnect() {
  m_state = NW_DC_DISCONNECTING;
  if (m_observer && m_observer->table && m_observer->table->disconnecting) m_observer->table->disconnecting(this);
  INetwork* network = Network();
  fwResult r = network ? network->CloseConnection(m_hook, m_hookContext) : FW_FAIL;
  if (fw_Succeeded(r)) {
    OnDisconnected(1);
    return 1;
  }
  if (IsPending(r)) {
    m_state = NW_DC_DISCONNECTING;
    return 0;
  }
  switch (QueryState()) {
    case NW_DC_CONNECTING:
    case NW_DC_CONNECTED:
    case NW_DC_DISCONNECTING: OnDisconnected(0); return 0;
    case NW_DC_DISCONNECTED: return 1;
    default: return 0;
  }
}

void nwLayerRegistry::OnDisconnected(uint32_t flag) {
  if (m_state == NW_DC_DISCONNECTED) return;
  m_state = NW_DC_DISCONNECTED;
  if (m_observer && m_observer->table && m_observer->table->disconnected) m_observer->table->disconnected(flag);
  if (m_closeStep == 2) {
    m_closeStep = 3;
    CallFailed();
  }
}

int nwLayerRegistry::CloseAll(uint8_t keepDataConnection) {
  m_closeStep = 0;
  // The pipelining pool holds no pipelines until it exists: nothing to
  // close there.
  if (PipelinesExist()) return 1;
  if (keepDataConnection) return 1;
  if (QueryState() <= NW_DC_DISCONNECTING) {
    m_closeStep = 2;
    if (Disconnect() == 0) return 0;
  }
  FinishClose();
  return 1;
}

int nwLayerRegistry::CheckWaiting() {
  if (m_waitingCount != 0) {
    fwTypedList<nwProtocolLayer> layers;
    CopyLayers(layers);
    for (nwProtocolLayer* layer : layers) {
      if (!Alive(layer) || !(layer->m_flags & NW_LAYER_WAITING)) continue;
      if (nwLayerEvents* upper = layer->m_upper) upper->OnDataConnectionReady(0, 0);
      if (Alive(layer) && layer->m_socket && fw_Succeeded(layer->m_socket->IsOpen())) {
        layers.RemoveAll();
        return 1;
      }
    }
    layers.RemoveAll();
  }
  if (m_closeStep == 1) {
    if (QueryState() == NW_DC_CONNECTED) {
      m_closeStep = 2;
      if (Disconnect() == 0) return 0;
    }
    FinishClose();
  }
  return 0;
}

void nwLayerRegistry::NotifyStopped(void* scheduler) {
  if (m_observer && m_observer->table && m_observer->table->stopped) m_observer->table->stopped(scheduler);
}

