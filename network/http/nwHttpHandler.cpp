// The HTTP protocol handler (see nwHttpHandler.h). Runs on the UI thread;
// no locks.
#include "network/http/nwHttpHandler.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "middleware/services/mwSocket.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/http/plugin/nwProtocolPlugin.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/nwTransaction.h"
#include "network/http/nwSession.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/nwSendBuffer.h"

namespace {

// The composed text of a URL while the object lives.
struct UrlText {
  explicit UrlText(nwUrl* url) : record(url ? url->Record() : nullptr) {
    if (record && !record->invalid) {
      nwUrlData::Compose(record);
      text = record->composed;
    }
  }
  ~UrlText() {
    if (record && text) record->CountDownUse();
  }
  UrlText(const UrlText&) = delete;
  UrlText& operator=(const UrlText&) = delete;
  nwUrlData* record;
  const char* text = nullptr;
};

int32_t MethodClass(uint32_t kind) {
  switch (kind) {
    case 1: return 0;
    case 7: return 1;
    case 12: return 2;
    case 11: return 3;
    default: return 4;
  }
}

// A text the transaction copies into the shared scratch buffer (getter with
// a buffer and an in/out size), copied to the engine heap; null when the
// getter fails or gives an empty text. The buffer is sized by the settings.
template <class Getter>
char* FetchText(const nwNetworkSettings* settings, Getter get) {
  uint32_t capacity = 0;
  char* scratch = nw_GetSendBuffer(settings, &capacity);
  if (!scratch || capacity < 2) return nullptr;
  scratch[0] = 0;
  int32_t size = int32_t(capacity);
  if (!fw_Succeeded(get(scratch, &size)) || !scratch[0]) return nullptr;
  scratch[capacity - 1] = 0;
  return fw_StrCopy(scratch);
}

// The parts of a request body that the session's record does not take
// from the transaction: the body file (when there is no post data) and the
// PUT fields. Freed with the object.
struct BodySources {
  char* bodyFile = nullptr;
  char* putType = nullptr;
  uint8_t* putData = nullptr;
  char* putFile = nullptr;

  BodySources() = default;
  BodySources(const BodySources&) = delete;
  BodySources& operator=(const BodySources&) = delete;
  ~BodySources() {
    fw_Free(bodyFile);
    fw_Free(putType);
    fw_Free(putData);
    fw_Free(putFile);
  }

  void Fetch(const nwNetworkSettings* settings, nwTransactionBase* t, uint32_t kind, nwRequestHead* head) {
    if (!head->body) {
      bodyFile = FetchText(settings, [t](char* b, int32_t* n) { return t->GetBodyFileName(b, n); });
      head->bodyFile = bodyFile;
    }
    if (kind != uint32_t(NW_KIND_PUT)) return;
    putType = FetchText(settings, [t](char* b, int32_t* n) { return t->GetPutContentType(b, *n); });
    head->putContentType = putType;
    // The PUT data: its length first, then the bytes.
    int32_t length = 0;
    t->GetPutData(nullptr, &length);
    if (length > 0) {
      putData = static_cast<uint8_t*>(fw_Alloc(size_t(length) + 1));
      int32_t size = length + 1;
      if (putData && fw_Succeeded(t->GetPutData(putData, &size)) && size > 0 && size <= length) {
        putData[size] = 0;
        head->putData = putData;
        head->putLength = size;
      }
    }
    if (!head->body && !head->putData) {
      putFile = FetchText(settings, [t](char* b, int32_t* n) { return t->GetPutFileName(b, n); });
      head->putFile = putFile;
    }
  }
};

}  // namespace

nwHttpHandler::nwHttpHandler(nwProtocolFactory* factory, nwHolderParts& parts, nwSessionServices& sessionServices)
    : nwHttpSession(factory ? factory->Descriptor() : nullptr, sessionServices), holderParts_(parts) {
  tunnelAnswer_[0] = 0;
  if (factory) AttachLower(factory->CreateNextLayer(NW_LAYER_HTTP));
  nwBodyRecord record;
  holder = CreateHolder(&record);
  if (holder) {
    holder->AddRef();
    holder->SetListener(ResponseListenerEntry());
  }
  multipartDepth() = 0;
  wantedDepth() = 1;
  partStored() = 0;
  secureAsked = 0;
}

nwHttpHandler::~nwHttpHandler() = default;

nwProtocolSession* nwHttpHandler::Make(nwProtocolFactory* factory, nwHolderParts& parts,
                                       nwSessionServices& services) {
  return new (std::nothrow) nwHttpHandler(factory, parts, services);
}


nwRequestInfoHolder* nwHttpHandler::CreateHolder(nwBodyRecord* record) {
  return nwRequestInfoHolder::Create(holderParts_, record);
}

// ------------------------------------------------------------ composing

void nwHttpHandler::ComposeRequest() {
  if (!sendQueue) return;
  nwRequestHead head;
  // The CONNECT of a tunnel names the origin and carries no body; after
  // the proxy's 407 it goes again on the same connection.
  if (tunnelStage == kTunnelAnswerRead) tunnelStage = 1;
  const bool tunnel = tunnelStage == 1;
  const int32_t kind = tunnel ? int32_t(NW_KIND_CONNECT) : int32_t(cacheMode);
  head.kind = kind;
  // Referer, content type and body from the transaction.
  PrepareRequest(&head);
  head.kind = kind;
  head.authRetries = authRetries;
  if (url.Record() != head.url.Record()) head.url.Assign(&url);
  head.cacheEntry = cacheEntry;
  head.info = holder ? holder->GetInfo() : nullptr;
  head.headerText = cacheGroup;
  head.httpVersion = tunnel ? 11 : httpVersion;
  head.secureAsked = secureAsked;
  head.promptMode = promptMode;
  // The body file, and for PUT its type, data or file: scratch copies
  // owned here until the request is written (file chunks keep their own
  // copy of the path).
  BodySources sources;
  if (transaction && kind != NW_KIND_CONNECT) sources.Fetch(services.Settings(), transaction, cacheMode, &head);
  const nwMultipartPart* parts = nullptr;
  if (transaction && !direct && !tunnel) parts = reinterpret_cast<const nwMultipartPart*>(transaction->GetPartChain());
  if (parts) ReportUploadSizes(parts);
  nwRequestWriter writer(sendQueue, services.Writer(), services.Cookies());
  // Writes head and body and tells the observers of the text (kind 1).
  nw_WriteRequest(sendQueue, config, &writer, &head, parts, services.Observers());
  ReportRequest();

  // Stored credentials applied to the request: event 35. The values go to
  // the transaction only, never to any log.
  if (config) {
    nwUrlData* r = redirectUrl.Record();
    const int32_t selector = r && !r->invalid ? 1 : 0;
    char* text = services.Writer().ApplyCredentials(config, selector, &url, &head);
    if (text) {
      if (transaction) {
        UrlText composed(&url);
        char* basic = nullptr;
        static const char kBasic[] = "Authorization: Basic ";
        if (const char* at = std::strstr(text, kBasic)) {
          at += sizeof kBasic - 1;
          size_t n = std::strcspn(at, "\r\n");
          basic = static_cast<char*>(fw_Alloc(n + 1));
          if (basic) {
            std::memcpy(basic, at, n);
            basic[n] = 0;
          }
        }
        nwCredentialsReport report{composed.text, basic};
        transaction->Report(nwSessionEvent::Credentials(&report));
        if (basic) {
          std::memset(basic, 0, std::strlen(basic));
          fw_Free(basic);
        }
      }
      std::memset(text, 0, std::strlen(text));
      fw_Free(text);
    }
  }
}

void nwHttpHandler::ReportRequest() {
  nwObserverRegistry* registry = services.Observers();
  if (!registry || registry->IsEmpty() || !sendQueue) return;
  // The stream transport's socket identifies the connection.
  uintptr_t socketId = 0;
  if (stream) {
    ISocket* socket = nullptr;
    if (fw_Succeeded(stream->GetSocket(&socket)) && socket) {
      socketId = reinterpret_cast<uintptr_t>(socket);
      socket->Release();
    }
  }
  UrlText composed(&url);
  nwObservedRequest record{};
  record.requestLength = uint32_t(sendQueue->Unread());
  record.transport = socketId;
  record.methodClass = MethodClass(cacheMode);
  record.url = composed.text;
  record.urlLength = uint16_t(composed.text ? std::strlen(composed.text) : 0);
  registry->Notify(NW_OBSERVE_REQUEST, &record);
}

// -------------------------------------------------------------- sending

uint32_t nwHttpHandler::SentSoFar() const {
  return sendQueue ? sendQueue->Appended() - uint32_t(sendQueue->Unread()) : 0;
}

fwResult nwHttpHandler::SendRequest() {
  if (!lower) return FW_FAIL;
  if (!sendQueue) {
    sendQueue = new (std::nothrow) nwByteQueue(this);
    if (!sendQueue) return NW_FAIL;
  }
  if (!sendQueue->Current() || sendQueue->Unread() <= 0) {
    ComposeRequest();
    if (fw_Failed(CheckSendQueue())) return NW_FAIL;
  }
  uint32_t count = 0;
  const uint8_t* data = sendQueue->GetData(&count);
  if (!data) return NW_FAIL;
  if (count > NW_HANDLER_PIECE) count = NW_HANDLER_PIECE;
  int32_t sent = 0;
  const fwResult r = lower->Send(data, int32_t(count), &sent);
  const bool firstAfterConnect = connectUnproven_ != 0;
  connectUnproven_ = 0;
  if (fw_Failed(r)) {
    if (IsPending(r)) {
      lower->Mark(NW_HANDLER_WANT_WRITE);
    } else if (firstAfterConnect) {
      // The connect was refused: the host's cached address goes with it.
      OnConnectAttemptFailed();
    }
    return r;
  }
  if (sent <= 0) {
    lower->Mark(NW_HANDLER_WANT_WRITE);
    return NW_E_SEND_PENDING;
  }
  sendQueue->Consume(sent);
  if (transaction) transaction->Report(nwSessionEvent::Sent(SentSoFar(), sendQueue->Appended()));
  if (CloseCompleted() || !lower) return NW_OK;
  if (uint32_t(sent) < count || sendQueue->Unread() > 0) {
    lower->Mark(NW_HANDLER_WANT_WRITE);
    return NW_E_SEND_PENDING;
  }
  lower->Unmark(NW_HANDLER_DROP_WRITE);
  return NW_OK;
}

fwResult nwHttpHandler::OnWritable() {
  const bool readNow = !readOnReadiness;
  readOnReadiness = 0;
  if (connectStage != 5 && connectStage != 6) return NW_OK;
  // The send's reports reach the transaction, whose callbacks may see the
  // chain's close complete: the session then stops and goes when the hold
  // ends, as on the read path.
  Hold hold(this);
  if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Connected));
  if (CloseCompleted()) return FW_OK;
  const fwResult r = SendRequest();
  if (CloseCompleted()) return FW_OK;
  if (IsPending(r)) {
    connectStage = 6;
    return r;
  }
  if (fw_Failed(r)) {
    connectUnproven_ = 0;
    responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_RETRY_BROKEN;
    ReleaseConnection(1);
    return r;
  }
  connectStage = 7;
  if (tunnelStage == 1) {
    // The CONNECT went out: its answer comes next.
    tunnelStage = 2;
    tunnelAnswerLength_ = 0;
  } else if (!(responseFlags & NW_RF_QUIET)) {
    ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::RequestSent));
    if (CloseCompleted()) return FW_OK;
  }
  if (!readNow) {
    if (lower) lower->Mark(NW_HANDLER_WANT_READ);
    return NW_E_SEND_PENDING;
  }
  const fwResult rr = Receive();
  if (fw_Failed(rr) && !IsPending(rr) && !CloseCompleted()) {
    if (connectStage == 8) {
      // The whole response may already have come with the connection's
      // end: it ends as a read that meets the end does, not as a broken
      // connection to be asked again.
      CloseSteps();
    } else {
      if (!(responseFlags & NW_RF_AUTH_RETRY)) responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_RETRY_BROKEN;
      ReleaseConnection(1);
    }
  }
  return rr;
}

fwResult nwHttpHandler::OnConnected() {
  if (connectStage == 7) return NW_OK;
  BeginRequest();
  connectUnproven_ = 1;
  connectStage = 5;
  return OnWritable();
}

// ------------------------------------------------------------ receiving

fwResult nwHttpHandler::Receive() {
  if (!lower) return FW_FAIL;
  uint32_t capacity = 0;
  char* buffer = nw_GetReceiveBuffer(&capacity);
  if (!buffer || capacity < 2) return NW_FAIL;
  // The pieces reach the transaction, whose callbacks may see the chain's
  // close complete: the session then stops reading and goes when the hold
  // ends.
  Hold hold(this);
  for (;;) {
    if (CloseCompleted()) return FW_OK;
    int32_t got = 0;
    const fwResult r = lower->Receive(buffer, int32_t(capacity - 1), &got);
    if (fw_Failed(r)) {
      if (IsPending(r)) lower->Mark(NW_HANDLER_WANT_READ);
      return r;
    }
    nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
    if (got <= 0) {
      if (!cacheEntry || (info && (info->flags & 0x0F))) return NW_E_NO_DATA;
      if (holder) holder->OnData(nullptr, 0, -1);
      return FW_OK;
    }
    if (tunnelStage == 2) {
      const fwResult t = OnTunnelAnswer(reinterpret_cast<const uint8_t*>(buffer), got);
      if (fw_Failed(t) && !IsPending(t)) return FW_OK;  // the exchange was ended
      if (tunnelStage == 2 || tunnelStage == kTunnelAnswerRead) continue;
      return t;
    }
    buffer[got] = 0;
    FeedHolder(reinterpret_cast<const uint8_t*>(buffer), got);
  }
}

void nwHttpHandler::FeedHolder(const uint8_t* data, int32_t length) {
  if (lower) lower->Mark(NW_HANDLER_WANT_READ);
  connectStage = 8;
  receivedBytes += uint32_t(length);
  while (length > 0 && holder) {
    const int32_t taken = holder->OnData(data, length, -1);
    if (taken <= 0) break;
    data += taken;
    length -= taken;
  }
}

fwResult nwHttpHandler::OnData(const uint8_t* data, int32_t length) {
  if (length == 0) {
    CloseSteps();
    return FW_OK;
  }
  if (tunnelStage == 2) {
    OnTunnelAnswer(data, length);
    return FW_OK;
  }
  connectStage = 8;
  receivedBytes += uint32_t(length);
  if (holder) holder->OnData(data, length, -1);
  if (lower) lower->Mark(NW_HANDLER_WANT_READ);
  nwUrlData* r = url.Record();
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  if (r && r->scheme == NW_SCHEME_PUSH && info && info->applicationId && transaction)
    transaction->Report(nwSessionEvent::Text(nwSessionEventKind::ApplicationId, info->applicationId));
  return FW_OK;
}

fwResult nwHttpHandler::OnReadable() {
  if (EndKeptTunnel()) return NW_OK;
  if (connectStage != 5 && connectStage != 7 && connectStage != 8) return NW_OK;
  const fwResult r = Receive();
  if (fw_Failed(r) && !IsPending(r)) {
    CloseSteps();
  }
  return r;
}

fwResult nwHttpHandler::OnTunnelAnswer(const uint8_t* data, int32_t length) {
  // The head is kept until its empty line; nothing of the origin's can come
  // before the handshake, so bytes after it are not expected.
  const uint32_t room = kTunnelAnswerMax - tunnelAnswerLength_;
  const uint32_t given = length > 0 ? uint32_t(length) : 0;
  const uint32_t n = given > room ? room : given;
  std::memcpy(tunnelAnswer_ + tunnelAnswerLength_, data, n);
  tunnelAnswerLength_ += n;
  tunnelAnswer_[tunnelAnswerLength_] = 0;
  const bool complete = std::strstr(tunnelAnswer_, "\r\n\r\n") != nullptr;
  if (!complete && tunnelAnswerLength_ < kTunnelAnswerMax) {
    if (lower) lower->Mark(NW_HANDLER_WANT_READ);
    return NW_E_SEND_PENDING;
  }
  // "HTTP/1.x NNN ..."
  int32_t status = 0;
  const char* sp = std::strncmp(tunnelAnswer_, "HTTP/", 5) == 0 ? std::strchr(tunnelAnswer_, ' ') : nullptr;
  if (complete && sp) {
    for (const char* d = sp + 1; d < sp + 4; ++d) {
      if (*d < '0' || *d > '9') {
        status = 0;
        break;
      }
      status = status * 10 + (*d - '0');
    }
  }
  const uint32_t kept = tunnelAnswerLength_;
  tunnelAnswerLength_ = 0;
  if (status == 407) {
    // The proxy wants credentials: its answer is read as the exchange's
    // response, whose authentication path answers the challenge (from the
    // authentication store or by asking the transaction) and sends the
    // CONNECT again. The secure layer stays in pass-through.
    tunnelStage = kTunnelAnswerRead;
    FeedHolder(reinterpret_cast<const uint8_t*>(tunnelAnswer_), int32_t(kept));
    if (given > n) FeedHolder(data + n, int32_t(given - n));
    return FW_OK;
  }
  if (status >= 200 && status < 300) {
    // The tunnel stands: the secure layer takes over and shakes hands with
    // the origin at the next writable event.
    tunnelStage = 3;
    connectStage = 4;
    if (lower) {
      lower->Unmark(NW_HANDLER_DROP_TUNNEL);
      lower->Mark(NW_HANDLER_WANT_WRITE);
    }
    return NW_E_SEND_PENDING;
  }
  tunnelStage = 0;
  responseFlags = 0;
  SetState(NW_HTTP_TUNNEL_REFUSED, status);
  ReleaseConnection(1);
  return NW_FAIL;
}

void nwHttpHandler::CloseSteps() {
  if (connectStage != 8) responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_RETRY_BROKEN;
  if (IsUrlListed(&url)) return;
  // The body receiver's last handler gets its Finish with the body
  // framing units; until then the holder has none behind it.
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  if (info && (info->flags & 0x0F) && cacheEntry && cacheEntry->GetBodyLength() == 0 && !info->rawHeaders)
    SetState(NW_HTTP_CONNECT_FAILED, 0);
  ReleaseConnection(1);
}

// -------------------------------------------------------------- failures

fwResult nwHttpHandler::OnError(uint32_t code) {
  if (EndKeptTunnel()) return NW_OK;
  if (!direct && connectStage >= 2 && connectStage <= 7) {
    // A refused certificate is the user's answer, not a broken connection.
    const bool exempt = code == 4 || (code >= 6 && code <= 17) || (code >= 19 && code <= 22) ||
                        code == NW_PLUGIN_ERROR_REFUSED;
    if (!exempt) responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_RETRY_BROKEN;
  }
  SetState(int32_t(code), 0);
  ReleaseConnection(1);
  return NW_OK;
}

fwResult nwHttpHandler::OnTimeout() {
  if (EndKeptTunnel()) return NW_OK;
  if (!direct && connectStage >= 2 && connectStage <= 7) responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_RETRY_BROKEN;
  SetState(NW_HTTP_TIMED_OUT, 0);
  ReleaseConnection(1);
  return NW_OK;
}

fwResult nwHttpHandler::OnClosed() {
  if (EndKeptTunnel()) return NW_OK;
  if (!direct && connectStage >= 2 && connectStage <= 7) {
    SetState(NW_HTTP_RETRIES_USED_UP, 0);
    responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_RETRY_BROKEN;
  }
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  if (info && info->contentLength == -1 && !(info->flags & 0x800) && cacheEntry && transaction) {
    // The count to show is read through its address, as in every progress
    // event.
    const int32_t n = cacheEntry->GetBodyLength();
    transaction->Report(nwSessionEvent::Progress(&n, n, 0));
  }
  ReleaseConnection(1);
  return NW_OK;
}

// ---------------------------------------------------------------- events

fwResult nwHttpHandler::ReportEvent(const nwSessionEvent& event) {
  if (!transaction) return FW_FAIL;
  if (IsUrlListed(&url)) {
    if (event.kind == nwSessionEventKind::Part) return transaction->Report(event);
    return FW_OK;
  }
  switch (event.kind) {
    case nwSessionEventKind::Location:
      return ReportLocation(event.location);
    case nwSessionEventKind::RootDone:
    case nwSessionEventKind::PartDone:
      if (responseFlags & NW_RF_REDIRECT) return NW_FAIL;
      break;
    default:
      break;
  }
  return transaction->Report(event);
}

fwResult nwHttpHandler::ReportLocation(const nwLocationEvent& reported) {
  const char* first = reported.location;
  const char* fragment = reported.fragment;
  char* joined = nullptr;
  if (fragment && first && fragment[0]) {
    const size_t n1 = std::strlen(first), n2 = std::strlen(fragment);
    joined = static_cast<char*>(fw_Alloc(n1 + n2 + 1));
    if (joined) {
      std::memcpy(joined, first, n1);
      std::memcpy(joined + n1, fragment, n2 + 1);
    }
  }
  nwLocationEvent location = {joined ? joined : first, nullptr, reported.mark, reported.status, cacheMode};
  const fwResult r = transaction->Report(nwSessionEvent::Location(location));
  if (fw_Failed(r)) promptMode = 1;
  fw_Free(joined);
  return r;
}

const char* nwHttpHandler::OnFileProgress(const char* fileName, uint32_t consumed) {
  if (transaction && !IsUrlListed(&url))
    transaction->Report(nwSessionEvent::File(nwSessionEventKind::FileProgress, fileName, consumed));
  return fileName;
}

// ---------------------------------------------------- next request

void nwHttpHandler::TakeOverTunnel(nwSessionConfig* newConfig) {
  nwHttpSession::TakeOverTunnel(newConfig);
  multipartDepth() = 0;
  wantedDepth() = 1;
  partStored() = 0;
  connectUnproven_ = 0;
  refeeding_ = 0;
  partDelivered_ = 0;
  tunnelAnswerLength_ = 0;
}

fwResult nwHttpHandler::OnResponseDone() {
  uint32_t kind = 0;
  if (transaction) {
    uint32_t capacity = 0;
    char* buffer = nw_GetSendBuffer(services.Settings(), &capacity);
    uint32_t group = 0;
    if (buffer && capacity) buffer[0] = 0;
    if (fw_Succeeded(transaction->GetCacheInfo(&kind, &group, buffer, int32_t(capacity)))) {
      fw_Free(cacheGroup);
      cacheGroup = nullptr;
      if (buffer && buffer[0]) {
        const size_t n = std::strlen(buffer);
        cacheGroup = static_cast<char*>(fw_Alloc(n + 1));
        if (cacheGroup) std::memcpy(cacheGroup, buffer, n + 1);
      }
      groupId = group;
    } else {
      kind = 0;
    }
  }
  if (kind == 13) {
    if (cacheEntry) {
      cacheEntry->SetContentLength(cacheEntry->GetBodyLength());
      if (!cacheEntry->Commit(0, 0)) delete cacheEntry;
    }
    cacheEntry = nullptr;
    return NW_OK;
  }
  nwUrlData* record = url.Record();
  nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;
  if (kind != 0 && record && record->scheme == NW_SCHEME_HTTPS && proxy && proxy->host && proxy->host[0]) {
    // A tunnel through the proxy: CONNECT goes to the proxy, TLS follows
    // on the tunnel.
    BeginRequest();
    connectUnproven_ = 0;
    cacheMode = kind;
    if (config) config->redirectKind = int32_t(kind);  // the configuration's cache-mode word
    direct = 0;
    responseFlags = 0;
    fwSocketAddress address{};
    const fwResult rr = Resolve(proxy->host, proxy->port, &address);
    connectStage = 4;
    // The CONNECT passes in clear; the handshake follows its 2xx answer.
    PrepareSecureLayer();
    fwResult r = rr;
    if (fw_Succeeded(rr) && !IsPending(rr)) r = OpenLower(address);
    if (fw_Succeeded(r)) {
      if (r == FW_OK) return OnConnected();
      return r;
    }
    if (IsPending(r)) {
      if (!(responseFlags & NW_RF_QUIET) && !IsUrlListed(&url) && transaction)
        transaction->Report(nwSessionEvent::Bare(nwSessionEventKind::ConnectPending));
      return r;
    }
    if (direct) SetState(NW_HTTP_CONNECT_FAILED, 0);
    else responseFlags = NW_RF_ENDS_EXCHANGE | NW_RF_RETRY_BROKEN;
    ReleaseConnection(1);
    return r;
  }
  if (kind == 0) {
    ReleaseConnection(1);
    return NW_OK;
  }
  connectStage = 5;
  responseFlags = 0;
  BeginRequest();
  connectUnproven_ = 0;
  cacheMode = kind;
  if (config) config->redirectKind = int32_t(kind);
  return OnWritable();
}
