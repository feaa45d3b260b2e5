/*
 * Drives WSP exchanges with a WAP gateway as an event-fed state machine, and takes pushes while it
 * is idle. m_sessionState says which PDU is due or awaited, m_txState which send or receive event
 * may act. OnConnected leads through OnWritable to SendRequest, which sends one composed PDU, and
 * then to Receive. A reply to a Connect comes back through OnSessionReply into OnWritable for the
 * real request; a reply to a request goes through the holder to its data source. OnResponseDone
 * then sends a further request on the same session or releases the connection.
 */
#include "network/http/nwWapPushHandler.h"

#include <cstring>
#include <new>

#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/ids/fwResultCodes.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwStorageSource.h"
#include "network/http/exchange/nwProtocolSession.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/http/wire/nwRequestHead.h"
#include "network/auth/nwSessionConfig.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/transport/nwRtpChannel.h"
#include "network/wap/nwWapServices.h"
#include "network/wap/nwWspBuffer.h"
#include "network/wap/nwWspCapabilities.h"
#include "network/wap/nwWspDataSource.h"
#include "network/wap/nwWspEncoder.h"
#include "network/wap/nwWspPdu.h"
#include "network/wap/nwWspRequestWriter.h"
#include "network/wap/nwWtpBearer.h"
#include "storage/stStorage.h"

namespace {

// Copies a capability block (the extended-methods text as an own copy).
void CopyCapabilities(nwCapabilityBlock* to, const nwConnectionBlock& from) {
  // The old text has to be freed before the assignment overwrites its pointer. The two blocks must
  // be different objects, or the source text would be gone before it is copied.
  fw_Free(to->extendedMethods);
  static_cast<nwConnectionBlock&>(*to) = from;
  // The assignment copied the source's pointer as well; it is cleared so that the two blocks never
  // own the same text.
  to->extendedMethods = nullptr;
  to->SetText(from.extendedMethods);
}

// Callers test for this apart from fw_Failed: a blocked send or receive is taken up again at a
// later event and must not end the exchange.
bool IsPending(fwResult r) { return fw_ErrorPart(r) == 0x60400u; }

// Completion values.
constexpr int32_t kFailed = 1;
constexpr int32_t kSendFailed = 72;
constexpr uint8_t kFailureFlags = 0x48;

// The request-description holder of a WAP exchange: its description is the
// record of a WSP data source, whose consumer is the holder's listener; the
// bytes handed to it are one whole Reply. The body record handed on from the
// previous exchange goes into the data source's record; the reply's cookies
// go to the session's cookie store.
class nwWspReplyHolder final : public nwRequestInfoHolder {
 public:
  static nwWspReplyHolder* Create(nwCookieStore* cookies, nwBodyRecord* record) {
    auto* holder = new (std::nothrow) nwWspReplyHolder(cookies, record);
    // The constructor cannot report that the source was not made, so it is checked here. A holder
    // that Create hands out therefore has a source, and its methods use m_source without a test.
    if (holder && !holder->m_source) {
      delete holder;
      return nullptr;
    }
    return holder;
  }
  int32_t OnData(const uint8_t* data, int32_t length, int32_t) override {
    return m_source->OnData(data, length, nwWspDataSource::MARKER_REPLY);
  }
  void SetListener(nwResponseListener* listener) override {
    m_listener = listener;
    m_source->SetConsumer(listener);
  }
  nwRequestInfo* GetInfo() override { return m_source->Record(); }
  nwBodyReceiver* GetReceiver() override { return nullptr; }

 private:
  // The reply goes to the data source: the holder makes no receiver.
  nwWspReplyHolder(nwCookieStore* cookies, nwBodyRecord* record) : nwRequestInfoHolder(nw_BodyReceiverParts()) {
    m_source = new (std::nothrow) nwWspDataSource(cookies, record);
    if (m_source) m_source->AddRef();
  }
  ~nwWspReplyHolder() override {
    if (m_source) {
      // The source is reference counted and may outlive the holder, so it must forget the listener
      // before the holder's reference goes.
      m_source->SetConsumer(nullptr);
      m_source->Release();
    }
  }
  nwWspDataSource* m_source = nullptr;
};

}  // namespace

// ------------------------------------------------------------------ life

nwWapPushHandler::nwWapPushHandler(nwProtocolFactory* factory, nwSessionServices& session, nwWapServices& wap)
    : nwHttpSession(factory ? factory->Descriptor() : nullptr, session), m_wap(wap) {
  // The layer below must be attached before Init, which walks the chain to find the bearer.
  if (factory) AttachLower(factory->CreateNextLayer(NW_LAYER_HTTP));
  Init();
}

nwWapPushHandler::nwWapPushHandler(nwProtocolLayer* bearer, nwSessionConfig* configuration,
                                   nwSessionServices& session, nwWapServices& wap)
    : nwHttpSession(configuration, session), m_wap(wap) {
  if (bearer) AttachLower(bearer);
  Init();
}

// Runs inside the constructors, so the virtual calls made here reach this class's own versions,
// not overrides in a class derived from it.
void nwWapPushHandler::Init() {
  nwBodyRecord record;
  holder = CreateHolder(&record);
  if (holder) {
    holder->AddRef();
    holder->SetListener(ResponseListenerEntry());
  }
  LoadGatewayCapabilities();
  // The bearer below asks this handler for its gateway when it takes a
  // parked connection back.
  for (nwProtocolLayer* l = lower; l; l = l->GetLower()) {
    // Only the topmost bearer gets this handler as its owner; the walk ends there.
    if (auto* bearer = dynamic_cast<nwWtpBearer*>(l)) {
      bearer->SetOwner(this);
      break;
    }
  }
  if (nwSessionRegistry* registry = m_wap.SessionRegistry()) m_registered = registry->Add(this) ? 1 : 0;
}

nwWapPushHandler::~nwWapPushHandler() {
  for (nwProtocolLayer* l = lower; l; l = l->GetLower()) {
    auto* bearer = dynamic_cast<nwWtpBearer*>(l);
    // A bearer that has meanwhile been given another owner keeps it; only a pointer back to this
    // handler is cleared.
    if (bearer && bearer->Owner() == this) bearer->SetOwner(nullptr);
  }
  // Close clears the mark when the registry has already dropped the handler, so it is not removed
  // a second time.
  if (m_registered) {
    if (nwSessionRegistry* registry = m_wap.PeekSessionRegistry()) registry->Remove(this);
  }
}

nwProtocolSession* nwWapPushHandler::Make(nwProtocolFactory* factory, nwSessionServices& session, nwWapServices& wap) {
  return new (std::nothrow) nwWapPushHandler(factory, session, wap);
}

nwRequestInfoHolder* nwWapPushHandler::CreateHolder(nwBodyRecord* record) {
  return nwWspReplyHolder::Create(services.Cookies(), record);
}

void nwWapPushHandler::LoadGatewayCapabilities() {
  const char* host = ActiveProxyHost();
  if (!host) return;
  if (nwCapabilityProfiles* profiles = m_wap.CapabilityProfiles()) {
    // Without a profile for this host, m_capabilities stays as it was.
    if (const nwConnectionBlock* block = profiles->FindProfile(host)) CopyCapabilities(&m_capabilities, *block);
  }
}

bool nwWapPushHandler::GatewayHostPort(const char** host, uint16_t* port) {
  nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;
  // The outputs are written only on success, and the host handed out is the proxy's own text, not
  // a copy.
  if (!proxy || !proxy->HasHost() || !host || !port) return false;
  *host = proxy->host;
  *port = proxy->port;
  return true;
}

const char* nwWapPushHandler::ActiveProxyHost() {
  nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;
  return proxy && proxy->HasHost() ? proxy->host : nullptr;
}

void nwWapPushHandler::Close() {
  // The registry let go of this member already.
  m_registered = 0;
  ReleaseConnection(1);
}

// ReceivePush reads from this layer directly, past the bearer, because a push belongs to none of
// the transactions the bearer carries. Null when the chain has no transport.
nwProtocolLayer* nwWapPushHandler::Transport() const {
  for (nwProtocolLayer* l = lower; l; l = l->GetLower()) {
    if (l->GetType() == NW_LAYER_TRANSPORT) return l;
  }
  return nullptr;
}

fwResult nwWapPushHandler::OpenLower(const fwSocketAddress& address) {
  // After a Redirect m_gateway holds the address the gateway named, and opening the connection
  // again must not overwrite it with the configured one.
  if (!m_redirected) m_gateway = address;
  return nwHttpSession::OpenLower(address);
}

// -------------------------------------------------------------- sending

bool nwWapPushHandler::Compose() {
  nwRequestHead head;
  // Without a session the PDU is a Connect, whatever the transaction wants. The request itself is
  // composed on the next pass, once the reply has moved the state to WSP_CONNECTED.
  if (m_sessionState == WSP_NONE) {
    head.kind = NW_KIND_CONNECT;
  } else {
    PrepareRequest(&head);
    head.kind = int32_t(cacheMode);
  }
  if (url.Record() != head.url.Record()) head.url.Assign(&url);
  nwWspRequestWriter writer(sendQueue, services.Writer(), services.Cookies());
  return writer.Write(&head);
}

fwResult nwWapPushHandler::SendRequest() {
  if (!lower) return FW_FAIL;
  // WSP_CONNECT_SENT is the state left out: no request may go out while the Connect still waits
  // for its answer.
  if (m_sessionState != WSP_NONE && m_sessionState != WSP_CONNECTED && m_sessionState != WSP_REQUEST_SENT &&
      m_sessionState != WSP_REPLY_READ) {
    return FW_FAIL;
  }
  if (!sendQueue) {
    sendQueue = new (std::nothrow) nwByteQueue(this);
    if (!sendQueue) return NW_FAIL;
  }
  // Unread bytes are a PDU that a blocked send put back. It goes out again as it is; composing
  // here as well would put a second PDU behind it.
  if (!sendQueue->Current() || sendQueue->Unread() <= 0) {
    if (!Compose()) {
      SetState(NW_HTTP_INVALID_URL, 0);
      return NW_FAIL;
    }
    if (fw_Failed(CheckSendQueue())) return NW_FAIL;
  }
  // The queue holds one PDU: it goes out whole, as one transaction.
  const int32_t total = sendQueue->Unread();
  auto* pdu = static_cast<uint8_t*>(fw_Alloc(size_t(total > 0 ? total : 1)));
  if (!pdu) return NW_FAIL;
  int32_t copied = 0;
  // The queue may hand its bytes out in pieces, while the layer below needs one block. With 300
  // bytes in pieces of 256 and 44, copied goes from 0 to 256 to 300.
  while (copied < total) {
    uint32_t count = 0;
    const uint8_t* data = sendQueue->GetData(&count);
    if (!data || count == 0) break;
    if (int32_t(count) > total - copied) count = uint32_t(total - copied);
    std::memcpy(pdu + copied, data, count);
    copied += int32_t(count);
    sendQueue->Consume(int32_t(count));
  }
  int32_t sent = 0;
  // An incomplete copy is not sent; it takes the failure path below, which resets the lower layer.
  const fwResult r = copied == total ? nw_LayerSendTo(lower, pdu, total, &m_gateway, &sent) : NW_FAIL;
  if (fw_Succeeded(r)) {
    fw_Free(pdu);
    m_txState = TX_SENT;
    // The state before the send tells what went out: a Connect from WSP_NONE, otherwise a request.
    // Receive picks the way to read the answer by this value.
    m_sessionState = m_sessionState == WSP_NONE ? WSP_CONNECT_SENT : WSP_REQUEST_SENT;
    return FW_OK;
  }
  // m_sessionState stays unchanged here, so a Connect that was blocked still counts as a Connect
  // when it finally goes out.
  if (IsPending(r)) {
    // Kept for the next writable report.
    sendQueue->Append(pdu, uint32_t(total));
    fw_Free(pdu);
    m_txState = TX_SEND_BLOCKED;
    lower->Mark(NW_LAYER_WRITE);
    return r;
  }
  fw_Free(pdu);
  m_txState = TX_IDLE;
  lower->Reset();
  return r;
}

fwResult nwWapPushHandler::OnConnected() {
  BeginRequest();
  // OnWritable ignores a handler that is idle, so the state has to be set first.
  m_txState = TX_READY;
  return OnWritable();
}

fwResult nwWapPushHandler::OnWritable() {
  // While a reply is awaited (TX_SENT, TX_RECEIVE_BLOCKED) a writable report does nothing, which
  // keeps the same request from being sent twice.
  if (m_txState != TX_READY && m_txState != TX_SEND_BLOCKED && m_txState != TX_READ) return NW_OK;
  if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Connected));
  const fwResult r = SendRequest();
  if (IsPending(r)) return r;
  if (fw_Failed(r)) {
    Fail(kSendFailed);
    return r;
  }
  if (!(responseFlags & NW_RF_QUIET)) ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::RequestSent));
  // The reply is tried for at once. If it is not there yet, Receive marks the layer for reading
  // and OnReadable carries on later.
  const fwResult rr = Receive();
  if (fw_Failed(rr) && !IsPending(rr)) Fail(int32_t(fw_ErrorPart(rr)));
  return rr;
}

// ------------------------------------------------------------ receiving

fwResult nwWapPushHandler::Receive() {
  if (!lower) return FW_FAIL;
  // The whole reply: its size first.
  int32_t size = 0;
  fwSocketAddress from = {0, 0};
  fwResult r = nw_LayerReceiveFrom(lower, nullptr, 0, &from, &size);
  // A success of size zero also means that nothing has arrived, so it waits like a pending result.
  if (IsPending(r) || (fw_Succeeded(r) && size == 0)) {
    m_txState = TX_RECEIVE_BLOCKED;
    lower->Mark(NW_LAYER_READ);
    return NW_E_SEND_PENDING;
  }
  if (!fw_Succeeded(r)) return r;
  // One byte more than the reply for the closing zero: a reply of 120 bytes gets a block of 121
  // and the zero at index 120. The zero is not counted in the length passed on.
  auto* block = static_cast<uint8_t*>(fw_Alloc(size_t(size) + 1));
  if (!block) return NW_FAIL;
  int32_t length = 0;
  r = nw_LayerReceiveFrom(lower, block, size, &from, &length);
  if (!fw_Succeeded(r) || length <= 0) {
    fw_Free(block);
    // A read that succeeds without bytes is turned into a failure, so that the caller does not
    // take it for a handled reply.
    return fw_Succeeded(r) ? NW_FAIL : r;
  }
  block[length] = 0;
  receivedBytes += uint32_t(length);
  fwResult answer = FW_OK;
  if (m_sessionState == WSP_CONNECT_SENT) {
    answer = OnSessionReply(block, length);
  } else if (m_sessionState == WSP_REQUEST_SENT) {
    // Both states move before the data is handed on. The response side may start the next request
    // or release the connection inside that call, and setting them afterwards would overwrite its
    // states.
    m_txState = TX_READ;
    m_sessionState = WSP_REPLY_READ;
    // Holder and source stay while they work: the response side may end
    // the session.
    nwRequestInfoHolder* current = holder;
    if (current) {
      current->AddRef();
      current->OnData(block, length, -1);
      current->Release();
    }
  } else {
    answer = NW_E_DROPPED;  // nothing was asked for
  }
  // The block ends here, so whoever received the data must not keep pointers into it.
  fw_Free(block);
  return answer;
}

fwResult nwWapPushHandler::OnSessionReply(const uint8_t* data, int32_t length) {
  m_txState = TX_READ;
  m_sessionState = WSP_CONNECTED;
  nwWspBuffer pdu;
  if (!pdu.Append(data, length)) return NW_FAIL;
  nwWspConnectReply reply;
  nwCapabilityBlock negotiated;
  // Decoding starts from the defaults, so a capability the reply does not set keeps its default
  // value.
  wsp_DefaultCapabilities(&negotiated);
  const int32_t kind = wsp_DecodeSessionReply(&reply, &pdu, &negotiated);
  // Kind 2 is a Connect Reply and kind 3 a Redirect. Anything else answers NW_FAIL, which makes
  // the event method that called Receive end the exchange.
  if (kind == 2) {
    if (const char* host = ActiveProxyHost()) {
      if (nwCapabilityProfiles* profiles = m_wap.CapabilityProfiles()) profiles->AddProfile(host, &negotiated);
    }
    CopyCapabilities(&m_capabilities, negotiated);
    m_sessionId = reply.sessionId;
    // The flag, not the id's value, decides whether a Disconnect is due, so a session id of 0
    // works too.
    m_hasSessionId = 1;
    m_capabilitiesKnown = 1;
    m_txState = TX_READY;
    // The request follows at once.
    return OnWritable();
  }
  if (kind == 3) {
    // The gateway sends this handler elsewhere: the Connect goes to the
    // new address (the network's gateway setting stays as it is).
    if (reply.hasAddress) {
      m_gateway.address = reply.address.address;
      // A Redirect with port 0 changes the address only: a gateway held with port 9201 keeps 9201.
      if (reply.address.port != 0) m_gateway.port = reply.address.port;
      m_redirected = 1;
    }
    m_txState = TX_READY;
    // Back to no session, so that Compose writes a new Connect. The queue is emptied as well,
    // since SendRequest would send leftover bytes in its place.
    m_sessionState = WSP_NONE;
    if (sendQueue) sendQueue->Reset(this);
    return OnWritable();
  }
  return NW_FAIL;
}

fwResult nwWapPushHandler::OnData(const uint8_t* data, int32_t length) {
  m_txState = TX_RECEIVE_BLOCKED;
  if (holder && data && length > 0) holder->OnData(data, length, -1);
  // The layer is tested only after the holder's call, because the response side may have let the
  // connection go during it.
  if (lower) lower->Mark(NW_LAYER_READ);
  return FW_OK;
}

fwResult nwWapPushHandler::OnReadable() {
  // Idle means no reply is due, so what arrives can only be a push. In TX_SEND_BLOCKED and TX_READ
  // the report is ignored.
  if (m_txState == TX_IDLE) return ReceivePush();
  if (m_txState != TX_READY && m_txState != TX_SENT && m_txState != TX_RECEIVE_BLOCKED) return NW_OK;
  const fwResult r = Receive();
  if (fw_Failed(r) && !IsPending(r)) Fail(kFailed);
  return r;
}

// ------------------------------------------------------ the next request

fwResult nwWapPushHandler::OnResponseDone() {
  uint32_t kind = 0;
  if (transaction) {
    uint32_t capacity = 0;
    char* buffer = m_wap.SendBuffer(&capacity);
    uint32_t group = 0;
    if (buffer && capacity) buffer[0] = 0;
    // A failed query counts as kind 0, even if it had already written a value: no further request,
    // and the connection goes.
    if (!fw_Succeeded(transaction->GetCacheInfo(&kind, &group, buffer, int32_t(capacity)))) kind = 0;
  }
  if (kind == 0) {
    ReleaseConnection(1);
    return NW_OK;
  }
  // The WSP session stays: only the request goes.
  responseFlags = 0;
  BeginRequest();
  // Compose copies this value into the head's kind, which is how the next request gets its type.
  cacheMode = kind;
  m_sessionState = WSP_CONNECTED;
  m_txState = TX_READY;
  return OnWritable();
}

void nwWapPushHandler::SendDisconnect() {
  // Needs both an id and a layer to send through. The id is dropped below whether or not the send
  // worked, so a repeated release sends no second Disconnect.
  if (!m_hasSessionId || !lower) return;
  nwWspBuffer pdu;
  if (wsp_EncodeSessionPdu(NW_WSP_DISCONNECT, m_sessionId, nullptr, &pdu)) {
    int32_t sent = 0;
    nw_LayerSendTo(lower, pdu.Data(), pdu.End(), &m_gateway, &sent);
  }
  m_hasSessionId = 0;
  m_sessionId = 0;
  m_txState = TX_IDLE;
}

int32_t nwWapPushHandler::ReleaseConnection(uint8_t close) {
  // The Disconnect travels over the lower layer, so it must go before the base class releases the
  // connection.
  SendDisconnect();
  m_sessionState = WSP_NONE;
  m_txState = TX_IDLE;
  return nwHttpSession::ReleaseConnection(close);
}

// -------------------------------------------------------------- failures

void nwWapPushHandler::Fail(int32_t code) {
  // The code only selects the outcome and is not reported itself. Code 72 gives flags 0x48 and
  // NW_HTTP_CONNECT_FAILED; code 1 from OnReadable gives NW_RF_ENDS_EXCHANGE and
  // NW_HTTP_RETRIES_USED_UP.
  m_txState = TX_IDLE;
  // A request that could not go out may go again on a new connection.
  responseFlags = code == kSendFailed ? kFailureFlags : uint8_t(NW_RF_ENDS_EXCHANGE);
  SetState(code == kSendFailed ? NW_HTTP_CONNECT_FAILED : NW_HTTP_RETRIES_USED_UP, 0);
  ReleaseConnection(1);
}

fwResult nwWapPushHandler::OnError(uint32_t code) {
  SetState(int32_t(code), 0);
  ReleaseConnection(1);
  return NW_OK;
}

fwResult nwWapPushHandler::OnTimeout() {
  SetState(NW_HTTP_TIMED_OUT, 0);
  ReleaseConnection(1);
  return NW_OK;
}

fwResult nwWapPushHandler::OnClosed() {
  // Unlike an error or a timeout, a close sets no state of its own before the release.
  ReleaseConnection(1);
  return NW_OK;
}

// ---------------------------------------------------------------- events

fwResult nwWapPushHandler::ReportEvent(const nwSessionEvent& event) {
  if (!transaction) return FW_FAIL;
  // For a listed URL only Part events reach the transaction. The others are dropped but answer
  // FW_OK, so the sender sees no failure.
  if (IsUrlListed(&url)) return event.kind == nwSessionEventKind::Part ? transaction->Report(event) : FW_OK;
  if (event.kind != nwSessionEventKind::Location) return transaction->Report(event);
  // A location goes on as the session reported it: the location, its mark
  // and its status (no fragment joined, no cache mode).
  const nwLocationEvent& reported = event.location;
  return transaction->Report(nwSessionEvent::Location(
      {reported.location, nullptr, 0, int32_t(reported.mark), uint32_t(reported.status)}));
}

// ------------------------------------------------- connectionless push

void nwWapPushHandler::TakePushesFor(nwTransactionBase* listener, const fwSocketAddress& gateway) {
  KeepTransportAfterPush();
  SetTransaction(listener);
  // ReceivePush refuses every datagram while the gateway address is 0, so a listener's handler
  // needs it set here.
  SetGateway(gateway);
}

fwResult nwWapPushHandler::ReceivePush() {
  // One push per handler: after the first, a call fails before it reads anything.
  if (m_pushReceived) return FW_FAIL;
  nwProtocolLayer* channel = Transport();
  if (!channel) return FW_FAIL;
  int32_t size = 0;
  fwSocketAddress from = {0, 0};
  fwResult r = nw_LayerReceiveFrom(channel, nullptr, 0, &from, &size);
  if (!fw_Succeeded(r) || size <= 0) return fw_Succeeded(r) ? FW_FAIL : r;
  nwWspBuffer datagram;
  // Appending without data makes room for the datagram, which the next call fills in place.
  if (!datagram.Append(nullptr, size)) return NW_FAIL;
  r = nw_LayerReceiveFrom(channel, const_cast<uint8_t*>(datagram.Data()), size, &from, &size);
  // Marked before the result is looked at, so a datagram that is dropped below does not stop later
  // ones from being noticed.
  channel->Mark(NW_LAYER_READ);
  if (!fw_Succeeded(r)) return r;
  // Only the gateway's address pushes (from a port of its own).
  if (m_gateway.address == 0 || from.address != m_gateway.address) return FW_FAIL;
  nwRequestInfo info;
  nwWspPushPdu push;
  const int32_t headerSize = push.Decode(&datagram, &info, true);
  // The last test keeps the body length from going negative. A datagram of 180 bytes with a
  // 60-byte head leaves a body of 120 bytes, starting at offset 60.
  if (headerSize <= 0 || push.type != NW_WSP_PUSH || headerSize > size) return FW_FAIL;
  const int32_t bodyLength = size - headerSize;
  // The body into the push file.
  {
    nwStorageRef storage(m_wap.Storage());
    if (!storage) return FW_FAIL;
    storage->CreateDirectory("wps://temp/");
  }
  // An empty body leaves the file empty: nothing of an earlier push stays.
  IStorageFile* file = nw_NewStorageFile();
  if (!file) return FW_FAIL;
  bool ok = fw_Succeeded(file->Open(NW_WAP_PUSH_FILE, STG_OPEN_WRITE | STG_OPEN_CREATE));
  if (ok && bodyLength > 0) {
    int32_t written = 0;
    // A short write counts as a failure, so a cut-off body is never reported.
    ok = fw_Succeeded(file->Write(datagram.Data() + headerSize, bodyLength, &written)) && written == bodyLength;
  }
  // Closed on success and failure alike, and before the reports, so the transaction is told of a
  // finished file.
  nw_CloseBodyFile(&file);
  if (!ok) return FW_FAIL;
  // Set only when the body is stored, so a failed push leaves the handler ready for another, and
  // before the reports, so a call from inside them is refused.
  m_pushReceived = 1;
  if (transaction) {
    transaction->Report(nwSessionEvent::Content(push.contentType, push.kind, info.charset));
    transaction->Report(nwSessionEvent::Text(nwSessionEventKind::ApplicationId, push.applicationId));
    transaction->Report(nwSessionEvent::CacheBody(NW_WAP_PUSH_FILE, uint32_t(sizeof NW_WAP_PUSH_FILE - 1)));
    Finish(0);
  }
  if (lower && !m_keepTransport) lower->Reset();
  return FW_OK;
}

