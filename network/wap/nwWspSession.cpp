#include "network/wap/nwWspSession.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/services/mwSocket.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/auth/nwSessionConfig.h"
#include "network/http/text/nwTextUtil.h"
#include "network/wap/nwWapServices.h"

namespace {

// Values the layer above is told with OnError.
constexpr uint32_t kErrorGatewayFailed = 1;
constexpr uint32_t kErrorTransportUnusable = 32;

bool IsPendingResult(fwResult r) { return fw_IsWouldBlock(r); }

// The transport below a layer: the connection interface of the first
// pipelined session (0x20000) of the chain, else of the first transport
// (type 8).
nwLayerConnection* FindTransport(nwProtocolLayer* layer) {
  for (nwProtocolLayer* l = layer; l; l = l->GetLower()) {
    if (l->GetType() == NW_LAYER_PIPELINE) return l;
  }
  for (nwProtocolLayer* l = layer; l; l = l->GetLower()) {
    if (l->GetType() == NW_LAYER_TRANSPORT) return l;
  }
  return nullptr;
}

// The gateway of the proxy kind: the first proxy when it is usable, else
// the second.
bool GatewayProxy(nwProxySettings* proxies, int32_t kind, const char** host, uint16_t* port) {
  if (!proxies) return false;
  const nwProxyEntry* entry = nullptr;
  if (proxies->IsProxyUsable(kind)) {
    entry = proxies->Entry(kind, 0);
  } else if (proxies->IsAltProxyUsable(kind)) {
    entry = proxies->Entry(kind, 1);
  }
  if (!entry || !entry->HasHost()) return false;
  *host = entry->Host();
  *port = entry->Port();
  return true;
}

}  // namespace

// ------------------------------------------------------------------ life

nwWspSession::nwWspSession(nwProtocolFactory* factory, uint8_t noPark, nwWapServices& services)
    : nwProtocolLayer(services.LayerServices()), m_services(services), m_noPark(noPark) {
  if (factory) {
    if (factory->Descriptor()) m_proxyKind = factory->Descriptor()->connectionKind;
    m_lower = factory->CreateNextLayer(GetType());
  }
  if (m_lower) {
    m_lower->SetUpper(this);
    m_transport = FindTransport(m_lower);
  }
}

nwWspSession::~nwWspSession() {
  fw_Free(m_host);
  if (nwProtocolLayer* lower = m_lower) {
    m_lower = nullptr;
    if (lower->GetUpper() == this) lower->SetUpper(nullptr);
    if (!lower->IsClosing()) delete lower;
  }
}

void nwWspSession::RememberHost(const char* host) {
  if (m_host && host && std::strcmp(m_host, host) == 0) return;
  fw_Free(m_host);
  m_host = nullptr;
  if (!host) return;
  const size_t n = std::strlen(host) + 1;
  m_host = static_cast<char*>(fw_Alloc(n));
  if (m_host) std::memcpy(m_host, host, n);
}

// ------------------------------------------------------ passed below

fwResult nwWspSession::OpenAddress(const fwSocketAddress& record, uint32_t flags) {
  if (m_pending) return FW_OK;
  return m_lower ? m_lower->OpenAddress(record, flags) : FW_FAIL;
}

fwResult nwWspSession::Send(const void* data, int32_t length, int32_t* sent) {
  return m_lower ? m_lower->Send(data, length, sent) : FW_FAIL;
}

fwResult nwWspSession::Receive(void* buffer, int32_t capacity, int32_t* received) {
  return m_lower ? m_lower->Receive(buffer, capacity, received) : FW_FAIL;
}

fwResult nwWspSession::IsOpen() { return m_lower ? m_lower->IsOpen() : FW_FAIL; }

fwResult nwWspSession::IsConnected() { return m_lower ? m_lower->IsConnected() : FW_FAIL; }

void nwWspSession::Mark(uint32_t flags) {
  if (m_lower) m_lower->Mark(flags);
}

void nwWspSession::Unmark(uint32_t flags) {
  if (m_lower) m_lower->Unmark(flags);
}

// ------------------------------------------------------- the pool

bool nwWspSession::TakeBack(const char* host, uint16_t port) {
  nwConnectionPool* pool = m_services.PeekConnectionPool();
  if (!m_transport || !pool) return false;
  nwConnectionHandle* parked = pool->TakeParked(host, port);
  if (!parked) return false;
  // The transport takes the socket with its stamp and period (the record is
  // freed) and the port it is connected to: a later reconnection from the
  // pool asks for the transport's port, which no resolution set on a
  // connection taken back.
  nw_AttachPooledSocket(m_transport, parked, 1);
  m_transport->SetPort(port);
  m_pending = 1;
  return true;
}

bool nwWspSession::Park(const char* host, uint16_t port, int32_t period) {
  nwConnectionPool* pool = m_services.ConnectionPool();
  if (!m_transport || !pool) return false;
  // A parked socket keeps its close interest, so that its close reaches the
  // pool.
  if (m_lower) m_lower->Mark(NW_LAYER_CLOSE | NW_LAYER_ERROR);
  const uint32_t stamp = m_transport->GetStamp();
  if (period == -1) period = m_transport->GetKeepAlivePeriod();
  // Only an open socket is given up by the transport.
  ISocket* socket = nullptr;
  m_transport->GetSocket(&socket);
  const bool open = socket && fw_Succeeded(socket->IsOpen());
  if (socket) socket->Release();
  if (!open) return false;
  socket = nullptr;
  m_transport->DetachSocket(&socket);
  if (!socket) return false;
  // The record takes the socket's reference; the pool owns the record.
  nwConnectionHandle* record = nwConnectionHandle::Make(socket, stamp, period);
  if (!record) return false;
  pool->Put(host, port, record);
  return true;
}

fwResult nwWspSession::Connect(uint32_t flag) {
  m_pending = 0;
  return m_lower ? m_lower->Connect(flag) : FW_FAIL;
}

fwResult nwWspSession::Connect(const char* host, uint16_t port) {
  if (!host || !*host || port == 0) return Connect(0);
  RememberHost(host);
  return TakeBack(host, port) ? FW_OK : FW_FAIL;
}

fwResult nwWspSession::Close(const char* host, uint16_t port, int32_t period) {
  m_pending = 0;
  if (host && *host && port != 0 && !m_noPark && Park(host, port, period)) {
    if (m_lower) m_lower->Abort();
    if (m_upper) m_upper->OnAborted();
    return FW_OK;
  }
  return m_lower ? m_lower->Abort() : FW_FAIL;
}

fwResult nwWspSession::Drop(const char* host, uint16_t port, int32_t period) {
  m_pending = 0;
  if (host && *host && port != 0 && Park(host, port, period)) return FW_OK;
  if (m_lower) m_lower->Reset();
  return FW_OK;
}

void nwWspSession::ReconnectFromPool() {
  if (m_lower) m_lower->Reset();
  if (m_host && m_transport && TakeBack(m_host, m_transport->GetPort())) return;
  if (m_transport) m_transport->SetServiceRequest(1);
}

// ------------------------------------------------ the gateway connection

fwResult nwWspSession::SetUpGateway() {
  if (!m_lower || !m_transport) return FW_FAIL;
  if (m_transport->EnsureDataConnection(0) == 0) {
    m_pending = 1;
    m_transport->SetWaitingForDataConnection(1);
    if (m_upper) m_upper->OnError(kErrorTransportUnusable);
    return FW_FAIL;
  }
  fwResult r = m_lower->Connect(0);
  if (fw_Failed(r)) {
    m_pending = 1;
    m_transport->SetWaitingForDataConnection(1);
    return r;
  }
  const char* host = nullptr;
  uint16_t port = 0;
  if (!GatewayProxy(m_services.ProxySettings(), m_proxyKind, &host, &port)) {
    host = m_host;
    port = m_transport->GetPort();
  }
  fwSocketAddress record = {0, 0};
  r = m_transport->Resolve(host, port, &record, 1);
  if (IsPendingResult(r)) return r;
  if (fw_Failed(r)) {
    if (m_upper) m_upper->OnError(kErrorGatewayFailed);
    return r;
  }
  r = m_lower->OpenAddress(record, 0);
  if (fw_Succeeded(r)) {
    OnConnected();
  } else if (!IsPendingResult(r)) {
    if (m_upper) m_upper->OnError(kErrorGatewayFailed);
  }
  return r;
}

// ------------------------------------------------- reports from below

fwResult nwWspSession::OnConnected() {
  m_pending = 0;
  return m_upper ? m_upper->OnConnected() : FW_OK;
}

fwResult nwWspSession::OnWritable() {
  m_pending = 0;
  return m_upper ? m_upper->OnWritable() : FW_OK;
}

fwResult nwWspSession::OnData(const uint8_t*, int32_t) { return FW_FAIL; }

fwResult nwWspSession::OnReadable() {
  if (!m_pending) return m_upper ? m_upper->OnReadable() : FW_OK;
  while (m_pending) {
    uint32_t size = 0;
    char* buffer = m_services.SendBuffer(&size);
    if (!buffer || size == 0 || !m_lower) return FW_FAIL;
    int32_t count = 0;
    fwResult r = m_lower->Receive(buffer, int32_t(size), &count);
    if (IsPendingResult(r)) {
      // Read again when more arrives.
      m_lower->Mark(NW_LAYER_READ);
      return r;
    }
    if (fw_Failed(r) || count <= 0) {
      // The parked connection did not carry the exchange: another one.
      ReconnectFromPool();
      return r;
    }
    buffer[count] = 0;  // the block holds one byte more than it reports
    m_pending = 0;
    // The layer above sets the pending flag again when it refuses them.
    if (m_upper) m_upper->OnData(reinterpret_cast<const uint8_t*>(buffer), count);
  }
  return FW_OK;
}

fwResult nwWspSession::OnError(uint32_t flag) { return m_upper ? m_upper->OnError(flag) : FW_OK; }

fwResult nwWspSession::OnTimeout() { return m_upper ? m_upper->OnTimeout() : FW_OK; }

fwResult nwWspSession::OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) {
  if (!m_pending) return m_upper ? m_upper->OnDataConnectionReady(argument, reconnectsLeft) : FW_OK;
  if (m_transport) m_transport->SetWaitingForDataConnection(0);
  return SetUpGateway();
}

fwResult nwWspSession::OnAborted() { return m_upper ? m_upper->OnAborted() : FW_OK; }

fwResult nwWspSession::OnClosed() {
  if (!m_pending) return m_upper ? m_upper->OnClosed() : FW_OK;
  ReconnectFromPool();
  return FW_OK;
}

fwResult nwWspSession::OnServiceRequest() {
  if (m_transport) m_transport->SetServiceRequest(0);
  if (m_pending) return SetUpGateway();
  return m_upper ? m_upper->OnServiceRequest() : FW_OK;
}

fwResult nwWspSession::OnCloseCompleted() {
  nwLayerEvents* upper = m_upper;
  m_upper = nullptr;
  if (upper) upper->OnCloseCompleted();
  // The layer below goes with the registry.
  if (m_lower && m_lower->GetUpper() == this) m_lower->SetUpper(nullptr);
  m_lower = nullptr;
  m_transport = nullptr;
  delete this;
  return FW_OK;
}
