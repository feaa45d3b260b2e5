/*
 * Takes one socket through host resolution, connect, pooling and close, and keeps the layer's
 * flags, the registry and the socket list in step with it. Resolve stores the port and, at once or
 * later through OnHostResolved, the address; Connect then creates a socket if needed and has the
 * derived OpenSocket open it. Pooled sockets enter through AttachSocket and leave through
 * DetachSocket, while Abort and Reset close through CloseSocket. References are counted by hand,
 * with an extra one taken before a socket is handed to the list. The registry may be null, but
 * then Connect cannot create a socket.
 */
#include "network/http/transport/nwProtocolLayer.h"

#include <cstring>
#include <initializer_list>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSocket.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/transport/nwLayerServices.h"
#include "network/http/transport/nwSocketList.h"

namespace {

// Automation test agent events.
constexpr uintptr_t kAgentHostResolved = 0x8010;

void ReportToAgent(uintptr_t event, uintptr_t parameter) {
  if (ISystem* system = fw_GetSystem()) system->TestHandleEvent(0, event, parameter);
}

uint16_t NetworkOrder(uint16_t port) {
  uint16_t out = 0;
  ISystem* system = fw_GetSystem();
  if (system && fw_Succeeded(system->HToNS(port, &out))) return out;
  // Without the system's conversion the high byte is stored first in memory, which is network
  // order on either kind of processor. Port 8080 is 0x1F90 and becomes the bytes 1F 90, read back
  // as 0x901F on a little-endian one.
  const uint8_t bytes[2] = {uint8_t(port >> 8), uint8_t(port)};
  std::memcpy(&out, bytes, sizeof out);
  return out;
}

// Only the low 20 bits are compared, so a would-block code counts whatever its upper bits hold,
// provided it is a failure.
bool IsPending(fwResult r) { return (r & 0xFFFFFu) == (FW_E_WOULD_BLOCK & 0xFFFFFu) && fw_Failed(r); }

// ---- seams to units that are not built yet --------------------------------

// Tells the host-name cache that the lookup of a host is finished. Until the
// cache exists nothing waits for it.
void FinishHostLookup(const char* /*host*/) {}

}  // namespace

void nw_FreeHostLookup(nwHostLookup* lookup) {
  if (!lookup) return;
  fw_Free(lookup->host);
  fw_Free(lookup);
}

// ------------------------------------------------------------------ life

nwProtocolLayer::nwProtocolLayer(nwLayerServices& services)
    : m_idleTimeout(services.IdleTimeout()), m_services(services) {
  // The scheduler's registry; until the scheduler is built, the registry
  // that exists (none: the layer works unregistered).
  m_registry = nwLayerRegistry::Current();
  // m_registry has to be set first, since Mark does nothing without it.
  Mark(NW_LAYER_REGISTERED);
}

nwProtocolLayer::~nwProtocolLayer() {
  // A layer that goes while it waits for the data connection is no longer
  // counted as waiting.
  SetWaitingForDataConnection(0);
  Unmark(NW_LAYER_REGISTERED);
  FreePendingLookup();
  if (m_socket) {
    for (uint32_t bit : {NW_LAYER_CONNECT, NW_LAYER_CLOSE, NW_LAYER_READ, NW_LAYER_WRITE}) {
      // Taking these handlers off before Close keeps such events from reaching a layer that is
      // being destroyed.
      m_socket->SetEventHandler(bit, nullptr, nullptr);
    }
    if (nwSocketList* sockets = Sockets()) {
      // This reference goes with the socket into Forget; ReleaseSocket below gives back only the
      // layer's own.
      m_socket->AddRef();
      sockets->Forget(m_socket);
    }
    m_socket->Close();
    ReleaseSocket();
  }
}

nwSocketList* nwProtocolLayer::Sockets() const { return m_registry ? m_registry->Sockets() : nullptr; }

void nwProtocolLayer::ReleaseSocket() {
  m_connectPending = 0;
  m_armed = 0;
  if (ISocket* s = m_socket) {
    // The member is cleared before Release, so code that runs during the release finds no socket
    // here. Nothing is closed by this method.
    m_socket = nullptr;
    s->Release();
  }
}

fwResult nwProtocolLayer::RecvFromSocket(void* buffer, int32_t capacity, int32_t* received) {
  if (!m_socket) return FW_FAIL;
  const fwResult r = m_socket->Recv(buffer, capacity, received);
  // With m_armed at 0xC this leaves 0x8. If the read bit stayed, the next Mark would take the
  // handler as still in place and install none.
  if (fw_IsWouldBlock(r)) m_armed &= ~NW_LAYER_READ;
  return r;
}

void nwProtocolLayer::FreePendingLookup() {
  nw_FreeHostLookup(m_pendingLookup);
  m_pendingLookup = nullptr;
}

void nwProtocolLayer::ClearWaitingAndService() {
  // The waiting flag goes through its setter because the registry's count must drop with it. The
  // service flag has no count and is cleared directly.
  SetWaitingForDataConnection(0);
  m_flags &= ~NW_LAYER_SERVICE;
}

// --------------------------------------------------------- registry calls

void nwProtocolLayer::Mark(uint32_t flags) {
  if (m_registry) m_registry->Mark(this, flags);
}

void nwProtocolLayer::Unmark(uint32_t flags) {
  if (m_registry) m_registry->Unmark(this, flags);
}

// ------------------------------------------------------------ primary

fwResult nwProtocolLayer::IsOpen() { return m_socket ? m_socket->IsOpen() : FW_FAIL; }

fwResult nwProtocolLayer::IsConnected() { return m_connected ? FW_OK : FW_FAIL; }

fwResult nwProtocolLayer::Connect(uint32_t flag) {
  if (flag != 0) return 0;
  if (!(m_socket && fw_Succeeded(m_socket->IsOpen()))) {
    // A socket that is no longer open is dropped before a new one is created; an open one is kept
    // and goes straight to OpenSocket.
    ReleaseSocket();
    nwSocketList* sockets = Sockets();
    if (!sockets || !sockets->HasRoom()) return FW_FAIL;
    fwComponentManager* manager = fwComponentManager::GetInstance();
    if (!manager) return FW_FAIL;
    IBase* object = nullptr;
    fwResult r = manager->CreateInstance(CLSID_SOCKET, &object);
    if (fw_Failed(r)) return r;
    if (!object) return FW_FAIL;
    m_socket = static_cast<ISocket*>(object);
    m_services.OnConnectStarted(m_address, NetworkOrder(m_port));
  }
  fwResult r = OpenSocket();
  if (fw_Failed(r)) return r;
  // OpenSocket is derived code and may have released the socket, so the member is tested again
  // before use.
  if (!m_socket) return FW_FAIL;
  r = m_socket->IsOpen();
  if (fw_Failed(r)) return r;
  if (nwSocketList* sockets = Sockets()) {
    // The socket joins the list only once it is open. After a failure above, a socket still in
    // m_socket stays there for a later Connect or Abort to deal with.
    m_socket->AddRef();
    sockets->Open(m_socket);
  }
  Mark(NW_LAYER_IN_USE | NW_LAYER_ERROR | NW_LAYER_CLOSE);
  m_carried = 1;
  m_pooledStamp = 0;
  return r;
}

fwResult nwProtocolLayer::CloseSocket() {
  if (!m_socket) return FW_FAIL;
  SetServiceRequest(0);
  m_connected = 0;
  Mark(NW_LAYER_ERROR | NW_LAYER_CLOSE);
  // The socket object may go with its last reference inside Close: keep one.
  ISocket* socket = m_socket;
  socket->AddRef();
  if (nwSocketList* sockets = Sockets()) {
    socket->AddRef();
    sockets->Forget(socket);
  }
  fwResult r = socket->Close();
  // Counting from the layer's one reference: the local one makes two, the one handed to AddClosing
  // three. ReleaseSocket and the final Release then leave one, which keeps the socket alive until
  // its close completes.
  if (IsPending(r)) {
    if (nwSocketList* sockets = Sockets()) {
      socket->AddRef();
      sockets->AddClosing(socket);
    }
    ReleaseSocket();
  } else {
    ReleaseSocket();
    // CheckWaiting is called only when the close did not stay pending, and after the layer has let
    // the socket go.
    if (m_registry) m_registry->CheckWaiting();
  }
  socket->Release();
  return r;
}

fwResult nwProtocolLayer::Abort() {
  m_closing = 1;
  if (m_registry) m_registry->PostDispatchKick();
  if (m_pendingLookup) {
    Unmark(NW_LAYER_RESOLVING | NW_LAYER_ERROR);
    FreePendingLookup();
  }
  ClearWaitingAndService();
  // FW_FAIL means only that there was no socket to close. The layer is already marked as closing
  // and the dispatch kick is posted.
  if (!m_socket) return FW_FAIL;
  Unmark(NW_LAYER_RESOLVING | NW_LAYER_IN_USE | NW_LAYER_ERROR | NW_LAYER_WRITE | NW_LAYER_READ);
  CloseSocket();
  // The upper object is told last, when m_socket is already null, and whatever the close returned.
  if (m_upper) m_upper->OnAborted();
  return FW_OK;
}

// Clears m_closing and so takes back an earlier Abort. Unlike Abort, it posts no kick and does not
// tell the upper object.
fwResult nwProtocolLayer::Reset() {
  m_serviceByte = 1;
  FreePendingLookup();
  m_pooledStamp = 0;
  m_carried = 1;
  m_connected = 0;
  m_closing = 0;
  ClearWaitingAndService();
  if (m_socket) {
    Unmark(NW_LAYER_RESOLVING | NW_LAYER_IN_USE | NW_LAYER_WRITE | NW_LAYER_READ);
    CloseSocket();
  }
  return FW_OK;
}

// ------------------------------------------------------- connection side

fwResult nwProtocolLayer::AttachSocket(ISocket* socket, uint32_t stamp, int32_t period, uint8_t registerInterest) {
  m_connected = 1;
  m_connectPending = 0;
  m_pooledStamp = stamp;
  m_keepAlivePeriod = period;
  // A socket from the pool may have used its handlers while it was parked.
  m_armed = 0;
  // For a new socket, AddRef here and Release below cancel out, so the caller's reference becomes
  // the layer's. For the socket already held, only the extra incoming reference is dropped.
  if (socket != m_socket) {
    ReleaseSocket();
    m_socket = socket;
    if (m_socket) m_socket->AddRef();
  }
  if (registerInterest) Mark(NW_LAYER_IN_USE | NW_LAYER_ERROR | NW_LAYER_WRITE | NW_LAYER_CLOSE);
  if (socket) socket->Release();
  return FW_OK;
}

fwResult nwProtocolLayer::DetachSocket(ISocket** out) {
  m_connected = 0;
  FreePendingLookup();
  ClearWaitingAndService();
  if (!out) return FW_FAIL;
  *out = nullptr;
  if (!m_socket) return FW_OK;
  m_socket->AddRef();
  *out = m_socket;
  // Only an open socket leaves the layer. One that is closed is still handed out with its own
  // reference, but m_socket keeps it as well.
  if (fw_Succeeded(m_socket->IsOpen())) {
    // Unmark runs while m_socket is still set, as the registry works on that socket's handlers.
    Unmark(NW_LAYER_RESOLVING | NW_LAYER_IN_USE | NW_LAYER_WRITE);
    ReleaseSocket();
  }
  return FW_OK;
}

fwResult nwProtocolLayer::GetSocket(ISocket** out) {
  if (!out) return FW_FAIL;
  *out = m_socket;
  if (m_socket) m_socket->AddRef();
  return m_socket ? FW_OK : FW_FAIL;
}

fwResult nwProtocolLayer::Resolve(const char* host, uint16_t port, fwSocketAddress* record, uint8_t asynchronous) {
  if (record) *record = fwSocketAddress{0, 0};
  // A lookup still pending is given up (its record would otherwise leak).
  FreePendingLookup();
  // The port is stored before the host is checked, so a call with an empty host still changes it.
  m_port = port;
  if (!host || !*host) return NW_FAIL;
  uint32_t address = 0;
  fwResult r = m_services.ResolveHost(host, &address, &m_pendingLookup, asynchronous);
  if (fw_Succeeded(r)) {
    m_address = address;
    if (record) *record = fwSocketAddress{address, NetworkOrder(port)};
    return r;
  }
  // A pending lookup returns the would-block code, and the address arrives later through
  // OnHostResolved. Other failures mark nothing.
  if (IsPending(r)) Mark(NW_LAYER_RESOLVING | NW_LAYER_ERROR | NW_LAYER_CLOSE);
  return r;
}

void nwProtocolLayer::OnHostResolved(const nwHostLookup& result) {
  ReportToAgent(kAgentHostResolved, 0);
  Unmark(NW_LAYER_RESOLVING);
  fwSocketAddress r = {0, 0};
  // State 0 is a failed lookup: the observer gets {0, 0} and m_address keeps its earlier value. On
  // success the port is the one m_port holds now, not the one at the time of the request.
  if (result.state != 0) {
    m_address = result.address;
    r = fwSocketAddress{m_address, NetworkOrder(m_port)};
  }
  if (m_resolveObserver) m_resolveObserver->OnResolved(r);
  FreePendingLookup();
  if (result.host) FinishHostLookup(result.host);
}

// Answers 1 when the caller may go on and 0 when it has to wait. No registry or an unlisted state
// counts as ready; a disconnected one starts a connect unless noConnect is set.
int32_t nwProtocolLayer::EnsureDataConnection(uint8_t noConnect) {
  if (!m_registry) return 1;
  switch (m_registry->QueryState()) {
    case NW_DC_CONNECTING:
    case NW_DC_DISCONNECTING: return 0;
    case NW_DC_CONNECTED: return 1;
    case NW_DC_DISCONNECTED: return noConnect ? 0 : m_registry->Connect();
    default: return 1;
  }
}

uint32_t nwProtocolLayer::GetDataConnectionState() { return m_registry ? m_registry->State() : NW_DC_DISCONNECTED; }

// The count moves only when the flag really changes: on, on, off gives +1 and then -1. Repeated
// calls therefore cannot unbalance it.
void nwProtocolLayer::SetWaitingForDataConnection(uint8_t on) {
  if (on && !(m_flags & NW_LAYER_WAITING)) {
    m_flags |= NW_LAYER_WAITING;
    if (m_registry) m_registry->ChangeWaitingCount(1);
  } else if (!on && (m_flags & NW_LAYER_WAITING)) {
    m_flags &= ~NW_LAYER_WAITING;
    if (m_registry) m_registry->ChangeWaitingCount(-1);
  }
}

void nwProtocolLayer::SetServiceRequest(uint8_t on) {
  // The byte keeps the value passed in, while the flag records only zero or non-zero.
  m_serviceByte = on;
  if (on) {
    m_flags |= NW_LAYER_SERVICE;
  } else {
    m_flags &= ~NW_LAYER_SERVICE;
  }
}
