// A session's layer over a shared pipeline, and the pipeline's connect and
// release calls (see nwPipeline.h). Runs on the UI thread; no locks.
#include "network/http/transport/nwPipeline.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"
#include "network/http/transport/nwConnectionTargets.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/transport/nwSocketList.h"
#include "network/http/url/nwUrl.h"

// ======================================================== pipelined session

nwPipelinedSession::nwPipelinedSession(nwPipelineServices& services, nwChainSource* chain)
    : nwProtocolLayer(services.LayerServices()) {
  // With no chain the constructor stops here, before any pipeline is looked up. The methods below
  // therefore test m_pipeline before they use it.
  if (!chain) return;
  // The proxy's host and port, except for https URLs; else the URL's.
  nwTargetProxy target = {nullptr, 0};
  // GetTargetHost and GetTargetPort get a pointer to the local record only when ActiveProxy has
  // filled it. Without an active proxy they get null and work from the URL alone.
  const nwTargetProxy* proxy = chain->ActiveProxy(&target) ? &target : nullptr;
  const char* host = nw_GetTargetHost(proxy, chain->Url());
  const uint32_t port = uint32_t(nw_GetTargetPort(proxy, chain->Url()));
  nwPipelineSettings* settings = services.PipelineSettings();
  if (!settings) return;
  // A null answer is allowed: the session then exists without a pipeline, and its Send, Connect
  // and ConnectTo answer FW_FAIL.
  nwPooledPipeline* pooled = settings->GetSession(this, host, port, chain->Priority());
  if (pooled) SetPipeline(static_cast<nwPipeline*>(pooled));
  // Only a pipeline that has no transport yet gets one, so a session that joins later shares the
  // existing connection. 0x20000 is the bit this layer passes as its own, and the chain goes on
  // below it.
  if (m_pipeline && !m_pipeline->Transport()) m_pipeline->SetTransport(chain->CreateNextLayer(0x20000));
}

nwPipelinedSession::~nwPipelinedSession() {
  // A removed session is in no list any more; it still lets go of the
  // pipeline.
  if (m_pipeline) m_pipeline->Forget(this);
}

void nwPipelinedSession::SetPipeline(nwPipeline* pipeline) {
  // The old pipeline must forget the session before the pointer is overwritten, or it would keep a
  // member that nothing removes later. Setting the same pipeline again skips this step but still
  // calls AddMember.
  if (m_pipeline && m_pipeline != pipeline) m_pipeline->Forget(this);
  m_pipeline = pipeline;
  if (pipeline) pipeline->AddMember(this);
}

nwProtocolLayer* nwPipelinedSession::Make(nwChainSource* chain, nwPipelineServices& services) {
  // When memory runs out the result is null, not an exception, so the caller has to test it.
  return new (std::nothrow) nwPipelinedSession(services, chain);
}

nwProtocolLayer* nwPipelinedSession::GetLower() { return m_pipeline ? m_pipeline->Transport() : nullptr; }

fwResult nwPipelinedSession::OpenAddress(const fwSocketAddress& record, uint32_t flags) {
  return m_pipeline ? m_pipeline->Open(this, record, flags) : FW_FAIL;
}

fwResult nwPipelinedSession::Send(const void* data, int32_t length, int32_t* sent) {
  if (!m_pipeline) return FW_FAIL;
  return m_pipeline->Send(this, data, length, sent);
}

// No bytes are ever delivered here: the buffer stays untouched, the count is zeroed and the answer
// is the same on each call.
fwResult nwPipelinedSession::Receive(void*, int32_t, int32_t* received) {
  if (received) *received = 0;
  return NW_E_NOT_YET;
}

fwResult nwPipelinedSession::IsOpen() {
  nwProtocolLayer* t = GetLower();
  return t ? t->IsOpen() : FW_FAIL;
}

// Opens nothing; it only tells whether the pipeline already serves this target with a keep-alive
// state of 1. The host comparison is case-sensitive, and a pipeline on port 80 asked for port 8080
// answers FW_FAIL.
fwResult nwPipelinedSession::ConnectTo(const char* host, uint16_t port) {
  if (!m_pipeline || !host) return FW_FAIL;
  const char* own = m_pipeline->Host();
  if (m_pipeline->KeepAliveState() == 1 && own && std::strcmp(own, host) == 0 && m_pipeline->Port() == port)
    return FW_OK;
  return FW_FAIL;
}

fwResult nwPipelinedSession::Connect(uint32_t) { return m_pipeline ? m_pipeline->Connect() : FW_FAIL; }

// Unlike the base version, this closes no socket, because other sessions may be using it. Both
// flags change before Leave, so the pipeline finds them already set during that call. m_pipeline
// is kept, and the destructor still calls Forget.
fwResult nwPipelinedSession::Abort() {
  leaving = 1;
  joined = 0;
  if (m_pipeline) m_pipeline->Leave(this);
  return FW_OK;
}

// Undoes the flags of Abort and asks the pipeline for a kick; it does not add the session to the
// pipeline again.
fwResult nwPipelinedSession::Reset() {
  leaving = 0;
  joined = 1;
  if (m_pipeline) m_pipeline->RequestKick();
  return FW_OK;
}

fwResult nwPipelinedSession::IsConnected() {
  return m_pipeline && m_pipeline->State() == NW_PIPE_CONNECTED ? FW_OK : FW_FAIL;
}

void nwPipelinedSession::Unmark(uint32_t flags) {
  if (m_pipeline) m_pipeline->UnmarkEvents(this, flags);
}

// The base constructor and destructor run their own Mark and Unmark, as virtual calls do not reach
// a derived class there. Their NW_LAYER_REGISTERED thus goes to the registry and not through this
// override.
void nwPipelinedSession::Mark(uint32_t flags) {
  if (m_pipeline) m_pipeline->MarkEvents(this, flags);
}

// The connection interface.

fwResult nwPipelinedSession::AttachSocket(ISocket* socket, uint32_t, int32_t, uint8_t) {
  // A pooled socket has no place in a pipeline: the reference is given
  // back.
  if (socket) socket->Release();
  return FW_OK;
}

fwResult nwPipelinedSession::DetachSocket(ISocket** out) {
  if (out) *out = nullptr;
  return FW_FAIL;
}

// The port and address end up in the shared transport, not in this session's own fields. Without a
// transport the record is left as the caller passed it.
fwResult nwPipelinedSession::Resolve(const char* host, uint16_t port, fwSocketAddress* record, uint8_t asynchronous) {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  return c ? c->Resolve(host, port, record, asynchronous) : FW_FAIL;
}

uint16_t nwPipelinedSession::GetPort() {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  return c ? uint16_t(c->GetPort() & 0xFFFF) : 0;
}

fwResult nwPipelinedSession::GetSocket(ISocket** out) {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  if (!c) {
    if (out) *out = nullptr;
    return FW_FAIL;
  }
  return c->GetSocket(out);
}

void nwPipelinedSession::SetPort(uint16_t port) {
  if (nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr) c->SetPort(port);
}

uint32_t nwPipelinedSession::GetStamp() {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  return c ? c->GetStamp() : 0;
}

// Without a transport the answer is -1, the value a new layer's period starts with.
int32_t nwPipelinedSession::GetKeepAlivePeriod() {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  return c ? c->GetKeepAlivePeriod() : -1;
}

// No transport answers 0, whereas the base layer answers 1 when it has no registry.
int32_t nwPipelinedSession::EnsureDataConnection(uint8_t noConnect) {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  return c ? c->EnsureDataConnection(noConnect) : 0;
}

uint32_t nwPipelinedSession::GetDataConnectionState() {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  return c ? c->GetDataConnectionState() : 0;
}

void nwPipelinedSession::SetWaitingForDataConnection(uint8_t on) {
  if (nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr)
    c->SetWaitingForDataConnection(on);
}

// The time-out belongs to the shared connection, so a change made through one session holds for
// the others on the pipeline too.
void nwPipelinedSession::SetIdleTimeout(int32_t seconds) {
  if (nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr) c->SetIdleTimeout(seconds);
}

int32_t nwPipelinedSession::GetIdleTimeout() {
  nwLayerConnection* c = m_pipeline ? m_pipeline->TransportConnection() : nullptr;
  return c ? c->GetIdleTimeout() : 0;
}

// ======================================================== the seams

fwResult nw_PipelineConnect(nwProtocolLayer* layer, const char* host, uint16_t port) {
  // A null layer or one of another type casts to null and ends in FW_FAIL.
  auto* session = dynamic_cast<nwPipelinedSession*>(layer);
  return session ? session->ConnectTo(host, port) : FW_FAIL;
}

// The layer's type is not tested here, unlike in nw_PipelineConnect. Abort is virtual, so a plain
// transport passed in would close its socket.
fwResult nw_PipelineRelease(nwProtocolLayer* layer, const char*, uint16_t, int32_t) {
  // Giving the connection back is leaving the pipeline; the pipeline keeps
  // the connection for its host and port.
  return layer ? layer->Abort() : FW_FAIL;
}

