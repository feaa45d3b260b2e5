// The HTTP session's start and connection: how a session starts an exchange
// for its transaction and gets a connection (URL checks and the questions
// before plain or secure connections, host and port, reuse of a kept
// connection, host-name resolution with a time-out, the data connection,
// connecting with a bounded number of delayed reconnects) and how it gives
// the connection back. The layer below and its stream carry the sockets;
// the session only decides. Runs on the UI thread; no locks.
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwHostResolver.h"
#include "network/http/nwHttpSession.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/transport/nwPipeline.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/plugin/nwPluginLayer.h"
#include "network/http/nwSession.h"
#include "network/http/transport/nwTunnelPark.h"
#include "network/wap/nwWspSession.h"

namespace {

// Low 20 bits of the transaction's answer that the user is to be asked
// first, and of a result that is still pending below.
constexpr uint32_t kAskUserLow = 0x80016;
constexpr uint32_t kPendingLow = 0x60400;
constexpr uint32_t kLow20 = 0xFFFFF;
// What the timer callbacks answer.
constexpr fwResult kTimerHandled = NW_TIMER_HANDLED;
constexpr uint32_t kReconnectDelayMs = 3000;
// Layers below which no kept connection is looked for.
constexpr uint32_t kNoReuseLayerType = 0x1000000;
// Socket interest marked on a reused connection: close, write, error.
constexpr uint32_t kReuseMarks = NW_LAYER_CLOSE | NW_LAYER_WRITE | NW_LAYER_ERROR;
constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;
constexpr const char kLoopbackHost[] = "127.0.0.1";
// The secure transport's layer type, and the interest bit that switches it
// to pass-through (with Mark) or back to secure (with Unmark).
constexpr uint32_t kSecureLayerType = 0x1000;
constexpr uint32_t kPassThroughBit = 0x40;
// The tunnel stage of a standing tunnel, and the connect stage of a
// complete response.
constexpr uint8_t kTunnelStands = 3;
constexpr uint32_t kStageComplete = 10;

// Automation test agent events.
constexpr uintptr_t kAgentConnectPending = 0x10001;
constexpr uintptr_t kAgentSocketConnected = 0x10010;

bool IsAskUser(fwResult r) { return fw_Failed(r) && (r & kLow20) == kAskUserLow; }
bool IsPending(fwResult r) { return fw_Failed(r) && (r & kLow20) == kPendingLow; }

// How many session starts run on the UI thread now: a start inside another
// (a cached redirect, a retry) is one step of a larger change whose callers
// still set the exchange up after it.
uint32_t g_startDepth = 0;

class StartNesting {
 public:
  StartNesting() { ++g_startDepth; }
  ~StartNesting() { --g_startDepth; }
  StartNesting(const StartNesting&) = delete;
  StartNesting& operator=(const StartNesting&) = delete;
  bool Outermost() const { return g_startDepth == 1; }
};

// ---- the lower layer's connect and close ----------------------------------

// The lower layer's connect with a host and port: a WSP session answers
// from the connection pool, a pipelined session from its kept-alive
// pipeline, any other layer refuses (the plain layer answers 0 for a host).
fwResult LowerConnect(nwProtocolLayer* lower, const char* host, uint16_t port) {
  if (!lower) return FW_FAIL;
  if (!host) return lower->Connect(0);
  if (auto* wsp = dynamic_cast<nwWspSession*>(lower)) return wsp->Connect(host, port);
  if (lower->GetType() == nwProtocolChain::kPipelineType) {
    return nw_PipelineConnect(lower, host, port);
  }
  return 0;
}

// The lower layer's close: with a host the layer may keep the connection
// for that host and port.
fwResult LowerRelease(nwProtocolLayer* lower, const char* host, uint16_t port, int32_t stamp) {
  if (!lower) return FW_FAIL;
  auto* wsp = dynamic_cast<nwWspSession*>(lower);
  if (!host) return wsp ? wsp->Close(nullptr, 0, -1) : lower->Abort();
  if (wsp) return wsp->Close(host, port, stamp);
  if (lower->GetType() == nwProtocolChain::kPipelineType) {
    return nw_PipelineRelease(lower, host, port, stamp);
  }
  return lower->Abort();
}

// No layer of the registry holds a socket in use and none waits for the
// data connection.
bool NoLayerActive(nwLayerRegistry* registry) {
  if (!registry) return true;
  if (registry->WaitingCount() != 0) return false;
  fwTypedList<nwProtocolLayer> layers;
  registry->CopyLayers(layers);
  bool active = false;
  for (nwProtocolLayer* layer : layers) {
    if (layer->Flags() & NW_LAYER_IN_USE) active = true;
  }
  layers.RemoveAll();
  return !active;
}

void ReportToAgent(uintptr_t event, nwLayerConnection* stream) {
  ISystem* system = fw_GetSystem();
  if (!system) return;
  ISocket* socket = nullptr;
  if (stream) stream->GetSocket(&socket);
  system->TestHandleEvent(0, event, reinterpret_cast<uintptr_t>(socket));
  if (socket) socket->Release();
}

// Stops and releases a timer slot.
void DropTimer(ITimer** slot) {
  if (ITimer* t = *slot) {
    *slot = nullptr;
    t->Stop();
    t->Release();
  }
}

// Starts the timer of the slot once (its callback stops it), creating it
// when missing.
void StartTimer(ITimer** slot, uint32_t ms, mwTimerCallback callback, void* context) {
  if (!*slot) {
    fwRef holder;
    if (!fw_CreateInstance(&holder, CLSID_TIMER) || !holder) return;
    *slot = static_cast<ITimer*>(holder.Detach());
  }
  (*slot)->Stop();
  (*slot)->Start(ms, callback, context, 1, 0);
}

}  // namespace

// ------------------------------------------------------------ the chain

void nwHttpSession::AttachLower(nwProtocolLayer* layer) {
  lower = layer;
  stream = nullptr;
  transport = nullptr;
  if (!layer) return;
  layer->SetUpper(this);
  stream = nwProtocolChain::FindStreamLayer(layer);
  transport = nwProtocolChain::FindTransportLayer(layer);
  if (transport) transport->SetResolveObserver(this);
}

fwResult nwHttpSession::OpenLower(const fwSocketAddress& record) {
  return lower ? lower->OpenAddress(record, 0) : FW_FAIL;
}

// ------------------------------------------------------------------ start

fwResult nwHttpSession::AskSecure() {
  const char* text = url.GetText();
  fwResult r = ReportEvent(nwSessionEvent::Text(nwSessionEventKind::AskSecure, text));
  if (text && url.Record()) url.Record()->CountDownUse();
  secureAsked = 1;
  return r;
}

fwResult nwHttpSession::StartOn(nwUrl* from, nwTransactionBase* t) {
  // Any other URL goes through its text, as the caller would hand it.
  if (!url.CopyComposed(from)) return Start(from ? from->GetText() : nullptr, t);
  return Start(nullptr, t);
}

fwResult nwHttpSession::Start(const char* urlText, nwTransactionBase* t) {
  const StartNesting nesting;
  receivedBytes = 0;
  transaction = t;
  if (urlText) url.Parse(urlText);
  // 2: a question is waiting for its answer.
  if (promptMode != 0 && promptMode != 5) return NW_OK;
  // 3
  if (GetCacheMode(0) == 0) return FW_FAIL;
  nwUrlData* record = url.Record();
  // 4: before a secure connection.
  if (record && record->scheme == NW_SCHEME_HTTPS && (promptMode == 0 || (responseFlags & NW_RF_REDIRECT))) {
    const fwResult answer = AskSecure();
    if (IsAskUser(answer)) {
      promptMode = 4;
      return NW_OK;
    }
    if (fw_Failed(answer)) {
      SetState(NW_HTTP_SECURE_QUESTION_FAILED, 0);
      ReleaseConnection(1);
      return FW_FAIL;
    }
  }
  // 5: the URL check, before any traffic.
  record = url.Record();
  const char* urlHost = url.Component(NW_URL_HOST);
  if (!record || record->invalid || record->relative || record->port > 65535 || record->port < 0 || !urlHost ||
      !urlHost[0]) {
    state = NW_HTTP_INVALID_URL;
    stateArg = 0;
    if (direct) responseFlags |= NW_RF_ENDS_EXCHANGE;
    ReleaseConnection(1);
    return FW_FAIL;
  }
  // 6: before a plain connection.
  if (record->scheme == NW_SCHEME_HTTP && promptMode == 0 && transaction) {
    const char* text = url.GetText();
    const fwResult answer = transaction->Report(nwSessionEvent::Text(nwSessionEventKind::AskPlain, text));
    if (text) record->CountDownUse();
    if (IsAskUser(answer)) {
      promptMode = 3;
      return NW_OK;
    }
    if (fw_Failed(answer)) {
      ReleaseConnection(1);
      return FW_FAIL;
    }
  }
  // 7-9: the cache step.
  if (ServeCidOnly()) return FW_FAIL;
  if (reportStart) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Announce));
  if (!ApplyCacheMode()) return FW_FAIL;
  // 10-11
  const char* host = nullptr;
  uint16_t hostPort = 0;
  GetHostPort(&host, &hostPort);
  CountHostConnection(host);
  if (UseKeptConnection(host, hostPort, nesting.Outermost())) return FW_OK;
  // 12: the loopback address needs no data connection.
  const uint8_t isDirect = host && std::strcmp(host, kLoopbackHost) == 0 ? 1 : 0;
  const uint8_t noConnect = config ? config->immediateStart : 0;
  if (isDirect) {
    if (!(responseFlags & NW_RF_QUIET) && !IsUrlListed(&url) && transaction) {
      transaction->Report(nwSessionEvent::Bare(nwSessionEventKind::Connecting));
    }
  } else if (stream && stream->EnsureDataConnection(noConnect) == 0) {
    if (stream->GetDataConnectionState() == NW_DC_CONNECTING && !noConnect) {
      connectStage = 1;
      stream->SetWaitingForDataConnection(1);
      if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Connecting));
      return FW_OK;  // the connection follows OnDataConnectionReady
    }
    SetState(NW_HTTP_NO_DATA_CONNECTION, 0);
    ReleaseConnection(1);
    return FW_FAIL;
  }
  // 13
  fwSocketAddress resolved = {0, 0};
  const fwResult r = Resolve(host, hostPort, &resolved);
  if (IsPending(r)) return NW_OK;
  if (!fw_Succeeded(r)) return NW_FAIL;
  const fwResult c = ConnectToAddress(resolved, isDirect);
  return fw_Succeeded(c) || IsPending(c) ? NW_OK : NW_FAIL;
}

// ----------------------------------------------------------- host and port

void nwHttpSession::GetHostPort(const char** outHost, uint16_t* outPort) {
  const char* host = nullptr;
  uint16_t port16 = 0;
  nwUrlData* record = url.Record();
  const char* text = record && !record->invalid ? url.GetText() : nullptr;
  if (text) {
    const bool secure = record->scheme == NW_SCHEME_HTTPS;
    const uint16_t fallback = record->port ? uint16_t(record->port) : (secure ? kHttpsPort : kHttpPort);
    const char* urlHost = url.Component(NW_URL_HOST);
    nwUrlData* target = redirectUrl.Record();
    const char* targetHost = target ? redirectUrl.Component(NW_URL_HOST) : nullptr;
    nwSessionProxy* proxy = config && config->proxySelector >= 1 && config->proxySelector <= 4
                                ? config->GetActiveProxy()
                                : nullptr;
    if (secure && proxy && proxy->HasHost() && proxy->port != 0) {
      // A tunnel: the connection goes to the proxy, CONNECT names the origin.
      host = proxy->host;
      port16 = proxy->port;
    } else if (secure) {
      host = urlHost;
      port16 = fallback;
    } else if (targetHost && targetHost[0]) {
      // A target without a port of its own goes to its scheme's port.
      host = targetHost;
      port16 = target->port ? uint16_t(target->port) : (target->scheme == NW_SCHEME_HTTPS ? kHttpsPort : kHttpPort);
    } else if (proxy && proxy->HasHost() && proxy->port != 0) {
      host = proxy->host;
      port16 = proxy->port;
    } else {
      host = urlHost;
      port16 = fallback;
    }
    record->CountDownUse();
  }
  if (outHost) *outHost = host;
  if (outPort) *outPort = port16;
}

bool nwHttpSession::TunnelsThroughProxy() {
  nwUrlData* record = url.Record();
  if (!record || record->invalid || record->scheme != NW_SCHEME_HTTPS || !config) return false;
  if (config->proxySelector < 1 || config->proxySelector > 4) return false;
  nwSessionProxy* proxy = config->GetActiveProxy();
  return proxy && proxy->HasHost() && proxy->port != 0;
}

void nwHttpSession::PrepareSecureLayer() {
  tunnelStage = 0;
  nwUrlData* record = url.Record();
  if (!lower || !record || record->invalid || record->scheme != NW_SCHEME_HTTPS) return;
  if (lower->GetType() != kSecureLayerType) return;
  auto* secure = dynamic_cast<nwPluginLayerAdapter*>(lower);
  if (!secure) return;
  const char* host = url.Component(NW_URL_HOST);
  const uint16_t port = record->port ? uint16_t(record->port) : kHttpsPort;
  // The layer records a target when it holds none; one that held another
  // target starts over (and records nothing), so the second call records.
  // The answer is a failure whenever the channel is not yet established.
  secure->SetTarget(host, port);
  secure->SetTarget(host, port);
  if (TunnelsThroughProxy()) {
    tunnelStage = 1;
    secure->Mark(kPassThroughBit);
  } else {
    secure->Unmark(kPassThroughBit);
  }
}

bool nwHttpSession::KeepTunnel() {
  // Only a response that came whole and ends nothing else.
  if (connectStage != kStageComplete || state != NW_HTTP_NONE || (responseFlags & NW_RF_ENDS_EXCHANGE)) return false;
  if (!nwTunnelPark::Put(this)) return false;
  // The exchange ends as when the layer below gives the connection up.
  OnAborted();
  if (transaction) {
    // Something started again on the connection: it is not kept.
    nwTunnelPark::Forget(this);
  }
  return true;
}

bool nwHttpSession::EndKeptTunnel() {
  if (transaction || !nwTunnelPark::Forget(this)) return false;
  ReleaseConnection(1);
  return true;
}

bool nwHttpSession::TunnelOpen() {
  constexpr uint8_t kTunnelStands = 3;
  return tunnelStage == kTunnelStands && lower && fw_Succeeded(lower->IsConnected());
}

bool nwHttpSession::TunnelProxy(nwTargetProxy* out) { return nwProtocolFactory::ProxyOf(config, out); }

void nwHttpSession::TakeOverTunnel(nwSessionConfig* newConfig) {
  if (newConfig != config) {
    if (newConfig) newConfig->AddRef();
    if (config) config->Release();
    config = newConfig;
  }
  if (cacheEntry) {
    if (!cacheEntry->Commit(groupId, 0)) delete cacheEntry;
    cacheEntry = nullptr;
  }
  ReadSettings();
  promptMode = 0;
  partReported = 0;
  partStoreUsed = 0;
  cacheMode = 0;
  state = NW_HTTP_NONE;
  stateArg = 0;
  responseFlags = 0;
  connectFlags = 0;
  redirectUrl.Clear();
  groupId = 0;
  direct = 0;
  secureAsked = 0;
  finished = 0;
  reconnectsLeft = 2;
  redirectCount = 0;
  lastStatus = 0;
  receivedBytes = 0;
  tunnelTaken = 1;
  BeginRequest();
}

bool nwHttpSession::SecureProxyKey(const char** host, uint16_t* hostPort) {
  nwUrlData* record = url.Record();
  if (!record || record->scheme != NW_SCHEME_HTTPS) return false;
  nwProxySettings* proxies = services.ProxySettings();
  if (!proxies || !proxies->IsProxyEnabled()) return false;
  // The same key on both sides: the origin host with the URL's port, 443
  // for a URL without one.
  *host = url.Component(NW_URL_HOST);
  *hostPort = record->port ? uint16_t(record->port) : kHttpsPort;
  return true;
}

void nwHttpSession::CountHostConnection(const char* host) {
  if (!host) return;
  responseFlags = (responseFlags & NW_RF_ENDS_EXCHANGE) ? NW_RF_QUIET : 0;
  connectStage = 2;
  nwConnectionPool* pool = services.ConnectionPool();
  nwPoolHost* entry = pool ? pool->FindHost(host, 1) : nullptr;
  if (entry && entry->connectionCount < 0xFF) ++entry->connectionCount;
}

nwProtocolLayer* nwHttpSession::KeptSocketLayer() {
  // Only a stream socket right below (or below the pool's connection
  // layer): a secure layer, a pipeline, a bearer or a kept tunnel write
  // through their own steps.
  if (!lower || connectStage != 5) return nullptr;
  nwProtocolLayer* below = lower;
  if (dynamic_cast<nwWspSession*>(lower)) below = lower->GetLower();
  if (!below || below->GetType() != NW_LAYER_TYPE_TRANSPORT || !below->GetUpper()) return nullptr;
  return fw_Succeeded(below->IsConnected()) ? below : nullptr;
}

bool nwHttpSession::UseKeptConnection(const char* host, uint16_t hostPort, bool sendNow) {
  // Taking up a pooled socket marks write interest, and a request sent at
  // once drops it again: the poll thread hears only what is left at the end.
  fwSocketWakeHold hold;
  if (!TryReuse(host, hostPort)) return false;
  if (lower) lower->Mark(kReuseMarks);
  nwProtocolLayer* socketLayer = sendNow ? KeptSocketLayer() : nullptr;
  // Inside a dispatch the steps around it may still change the exchange:
  // the write readiness comes after them.
  nwLayerRegistry* registry = socketLayer ? socketLayer->Registry() : nullptr;
  if (!socketLayer || (registry && registry->Dispatching())) return true;
  // The kept socket is connected and idle, so it is told now what its first
  // write readiness would tell, through the layers over it: waiting for
  // that readiness would only cost a trip through the poll thread. A send
  // that would block keeps the write interest and goes on when the socket
  // is writable; the response waits for the read readiness.
  readOnReadiness = 1;
  socketLayer->GetUpper()->OnWritable();
  return true;
}

bool nwHttpSession::TryReuse(const char* host, uint16_t hostPort) {
  if (tunnelTaken) {
    // A kept tunnel: the request goes through it.
    tunnelTaken = 0;
    if (tunnelStage == kTunnelStands && lower && fw_Succeeded(lower->IsConnected())) {
      connectStage = 5;
      return true;
    }
    tunnelStage = 0;
  }
  if (config && config->immediateStart) return false;
  for (nwProtocolLayer* l = lower; l; l = l->GetLower()) {
    if (l->GetType() == kNoReuseLayerType) return false;
  }
  SecureProxyKey(&host, &hostPort);
  if (!host || !host[0] || hostPort == 0) return false;
  if (!fw_Succeeded(LowerConnect(lower, host, hostPort))) return false;
  connectStage = 5;
  return true;
}

// -------------------------------------------------------------- resolution

fwResult nwHttpSession::Resolve(const char* host, uint16_t hostPort, fwSocketAddress* record) {
  if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Lookup));
  *record = fwSocketAddress{0, 0};
  connectStage = 3;
  const uint8_t async = config && config->immediateStart ? 0 : 1;
  fwResult r = stream ? stream->Resolve(host, hostPort, record, async) : FW_FAIL;
  if (fw_Failed(r) && !IsPending(r) && stream && config) {
    // The second proxy when the first one's name cannot be had.
    const int32_t kind = config->connectionKind;
    nwProxySettings* proxies = services.ProxySettings();
    if ((kind == NW_CHAIN_HTTP || kind == NW_CHAIN_WAP) && proxies && proxies->Selection(kind) == 1 && proxies->HasAltProxy(kind)) {
      proxies->SetSelection(kind, 3);
      config->proxySelector = 3;
      const char* proxyHost = nullptr;
      uint16_t proxyPort = 0;
      if (nwSessionProxy* active = config->GetActiveProxy(); active && active->HasHost()) {
        proxyHost = active->host;
        proxyPort = active->port;
      } else if (nwProxyEntry* entry = proxies->Entry(kind, 1)) {
        proxyHost = entry->Host();
        proxyPort = entry->Port();
      }
      if (transport) transport->SetResolveObserver(this);
      r = stream->Resolve(proxyHost, proxyPort, record, async);
    }
  }
  if (fw_Failed(r) && !IsPending(r)) {
    SetState(NW_HTTP_LOOKUP_FAILED, 0);
    ReleaseConnection(1);
  }
  if (IsPending(r)) StartTimer(&lookupTimer, uint32_t(lookupTimeout) * 1000u, OnLookupTimeout, this);
  address = record->address;
  port = record->port;
  return r;
}

fwResult nwHttpSession::OnLookupTimeout(void* context) {
  auto* session = static_cast<nwHttpSession*>(context);
  if (!session) return FW_FAIL;
  if (session->lookupTimer) session->lookupTimer->Stop();
  session->OnResolved(fwSocketAddress{0, 0});
  return FW_OK;
}

fwResult nwHttpSession::OnResolved(const fwSocketAddress& record) {
  // The lookup is over either way: a timer left running would report it a
  // second time.
  if (lookupTimer) lookupTimer->Stop();
  if (record.address != 0) {
    address = record.address;
    port = record.port;
    ConnectToAddress(record, 0);
    return FW_OK;
  }
  const int32_t kind = config ? config->connectionKind : 0;
  nwProxySettings* proxies = services.ProxySettings();
  if ((kind == NW_CHAIN_HTTP || kind == NW_CHAIN_WAP) && proxies && proxies->Selection(kind) == 1) {
    nwProxyEntry* second = proxies->Entry(kind, 1);
    if (second && second->HasHost()) {
      proxies->SetSelection(kind, 3);
      config->proxySelector = 3;
      retriesLeft = retries;
      if (lower) lower->Reset();
      connectStage = 2;
      state = NW_HTTP_NONE;
      stateArg = 0;
      if (stream) stream->SetServiceRequest(1);
      if (transport) transport->SetResolveObserver(this);
      return FW_OK;
    }
  }
  state = NW_HTTP_LOOKUP_FAILED;
  stateArg = 0;
  if (direct) responseFlags |= NW_RF_ENDS_EXCHANGE;
  ReleaseConnection(1);
  return FW_OK;
}

// --------------------------------------------------------------- connecting

fwResult nwHttpSession::EnsureDataConnection() {
  if (!stream) return NW_FAIL;
  const uint8_t noConnect = config ? config->immediateStart : 0;
  if (stream->EnsureDataConnection(noConnect) != 0) return FW_OK;
  if (stream->GetDataConnectionState() == NW_DC_CONNECTING && !noConnect) {
    connectStage = 1;
    stream->SetWaitingForDataConnection(1);
    if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Connecting));
    return NW_E_DATA_CONNECTION_PENDING;
  }
  SetState(NW_HTTP_NO_DATA_CONNECTION, 0);
  ReleaseConnection(1);
  return NW_FAIL;
}

fwResult nwHttpSession::ConnectToAddress(const fwSocketAddress& record, uint8_t isDirect) {
  const uint8_t noConnect = config ? config->immediateStart : 0;
  if (isDirect) {
    if (!(responseFlags & NW_RF_QUIET) && !IsUrlListed(&url) && transaction) {
      transaction->Report(nwSessionEvent::Bare(nwSessionEventKind::Connecting));
    }
  } else {
    const fwResult ready = EnsureDataConnection();
    if (fw_Failed(ready)) return ready;
  }
  const fwResult connect = LowerConnect(lower, nullptr, 0);
  if (!fw_Succeeded(connect)) {
    // No socket could be had: one kept connection goes, then the session
    // waits a little (nobody else will free a socket) or for the data
    // connection.
    if (nwConnectionPool* pool = services.ConnectionPool()) pool->EvictOne();
    if (NoLayerActive(nwLayerRegistry::Current()) && nw_GetMaxOpenSockets(services.Settings()) > 1) {
      DropTimer(&reconnectTimer);
      StartTimer(&reconnectTimer, kReconnectDelayMs, OnReconnectTimer, this);
      return FW_FAIL;
    }
    connectStage = 1;
    if (stream) stream->SetWaitingForDataConnection(1);
    if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Connecting));
    return noConnect ? FW_FAIL : NW_E_DATA_CONNECTION_PENDING;
  }
  connectStage = 4;
  PrepareSecureLayer();
  const fwResult r = OpenLower(record);
  if (fw_Succeeded(r)) {
    ReportToAgent(kAgentSocketConnected, stream);
    OnConnected();
  } else if (IsPending(r)) {
    ReportToAgent(kAgentConnectPending, stream);
    if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::ConnectPending));
  } else {
    if (!isDirect) {
      responseFlags = NW_RF_RETRY_BROKEN | NW_RF_ENDS_EXCHANGE;
    } else {
      SetState(NW_HTTP_CONNECT_FAILED, 0);
    }
    OnConnectAttemptFailed();
    ReleaseConnection(1);
  }
  return r;
}

void nwHttpSession::OnConnectAttemptFailed() {
  const char* host = nullptr;
  uint16_t hostPort = 0;
  GetHostPort(&host, &hostPort);
  if (host) nw_ForgetHostAddress(services.ConnectionPool(), host);
}

fwResult nwHttpSession::OnReconnectTimer(void* context) {
  auto* session = static_cast<nwHttpSession*>(context);
  if (!session) return kTimerHandled;
  DropTimer(&session->reconnectTimer);
  if (session->reconnectsLeft > 0) {
    --session->reconnectsLeft;
    session->OnDataConnectionReady(0, session->reconnectsLeft);
  } else {
    session->ReportEvent(nwSessionEvent::Error(NW_HTTP_RECONNECTS_USED_UP, 0));
    session->ReleaseConnection(1);
  }
  return kTimerHandled;
}

fwResult nwHttpSession::OnDataConnectionReady(uintptr_t, int32_t) {
  if (stream) stream->SetWaitingForDataConnection(0);
  DropTimer(&reconnectTimer);
  const char* host = nullptr;
  uint16_t hostPort = 0;
  GetHostPort(&host, &hostPort);
  // A kept connection taken up carries the exchange: nothing is resolved or
  // opened beside it.
  if (UseKeptConnection(host, hostPort, false)) return FW_OK;
  const uint8_t isDirect = host && std::strcmp(host, kLoopbackHost) == 0 ? 1 : 0;
  fwSocketAddress record = {0, 0};
  const fwResult r = Resolve(host, hostPort, &record);
  if (fw_Succeeded(r)) ConnectToAddress(record, isDirect);
  return FW_OK;
}

// ------------------------------------------------------------ giving back

int32_t nwHttpSession::ReleaseConnection(uint8_t close) {
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  // A response that may not keep its connection closes it.
  if (info && (info->flags & NW_INFO_PERSIST_MASK) == 0) close = 1;
  if (!stream || stream->GetServiceByte() || stream->IsClosing()) return 0;
  fwResult r = FW_FAIL;
  if (close) {
    r = LowerRelease(lower, nullptr, 0, 0);
  } else {
    // A retry that does not start leaves the holder and its description.
    if ((connectFlags & 1) && RetryWithAuthentication(0)) return 0;
    const char* host = nullptr;
    uint16_t hostPort = 0;
    GetHostPort(&host, &hostPort);
    if (tunnelStage == kTunnelStands && KeepTunnel()) return 1;
    SecureProxyKey(&host, &hostPort);
    if (config) r = LowerRelease(lower, host, hostPort, info ? info->keepAliveTimeoutMs : -1);
  }
  if (!fw_Succeeded(r)) {
    // The host's count first: the transaction's finish may let go of the
    // last reference to this session.
    nwUrlData* record = url.Record();
    if (record && !record->invalid) {
      const char* host = nullptr;
      uint16_t hostPort = 0;
      GetHostPort(&host, &hostPort);
      nwConnectionPool* pool = services.ConnectionPool();
      nwPoolHost* entry = pool && host ? pool->FindHost(host, 0) : nullptr;
      if (entry && entry->connectionCount != 0) --entry->connectionCount;
    }
    if (transaction) {
      if (state != NW_HTTP_NONE) ReportEvent(nwSessionEvent::Error(state, stateArg));
      Finish(0);
    }
    return 0;
  }
  return 1;
}

fwResult nwHttpSession::Abort() {
  retriesLeft = -1;
  responseFlags = 0;
  connectFlags = 0;
  if (stream) {
    stream->SetServiceRequest(0);
    ReleaseConnection(1);
  }
  return FW_OK;
}

void nwHttpSession::Finish(uint8_t stopStream) {
  if (finished || IsUrlListed(&url) || !transaction) return;
  finished = 1;
  ReportPartOnce();
  // The transaction is destroyed by its finish and lets go of the session.
  Hold hold(this);
  nwTransactionBase* t = transaction;
  transaction = nullptr;
  t->Complete();
  if (stopStream && stream) {
    stream->SetServiceRequest(0);
    ReleaseConnection(1);
  }
}

fwResult nwHttpSession::OnAborted() {
  // A kept tunnel that the layer below gave up: its exchange ended when it
  // was kept.
  if (EndKeptTunnel()) return FW_OK;
  nwBodyReceiver* receiver = holder ? holder->GetReceiver() : nullptr;
  if (receiver) holder->Parts().ReceiverFlush(receiver);
  return OnExchangeEnd();
}

fwResult nwHttpSession::OnLayerNotice(uint32_t code, uintptr_t record) {
  if (code != NW_LAYER_NOTICE_CERTIFICATE || !record || !transaction) return FW_FAIL;
  return transaction->Report(nwSessionEvent::Certificate(reinterpret_cast<const void*>(record)));
}

fwResult nwHttpSession::OnCloseCompleted() {
  lower = nullptr;
  if (stream) {
    stream->SetServiceRequest(0);
    stream = nullptr;
  }
  transport = nullptr;
  if (nwTransactionBase* t = transaction) {
    transaction = nullptr;
    t->OnDropped();
  }
  if (holds_) {
    closeCompleted_ = true;
    return FW_OK;
  }
  delete this;
  return FW_OK;
}
