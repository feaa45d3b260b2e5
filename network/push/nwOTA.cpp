// The OTA push session and bearer (see nwOTA.h).
#include "network/push/nwOTA.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSeek.h"
#include "middleware/services/mwTimer.h"
#include "network/cache/nwStorageSource.h"
#include "network/http/plugin/nwProtocolFactory.h"
#include "network/http/text/nwTextUtil.h"
#include "network/push/nwOTAResponder.h"
#include "network/push/nwOTAcache.h"
#include "network/push/nwPushCacheFactory.h"
#include "network/push/nwPushServices.h"
#include "network/push/nwPushStorage.h"
#include "storage/stStorage.h"

namespace {

constexpr const char kLogFile[] = "/OTALog.txt";
constexpr const char kStartBanner[] =
    "\r\n\r\n==== Start OTA Session =====================================================\r\n";
constexpr const char kCloseBanner[] =
    "==== Close OTA Session =====================================================\r\n";
constexpr const char kReceiveBanner[] = "\r\n====== Receive Data =======================================\r\n";
constexpr const char kSendBanner[] = "\r\n====== Send Response =======================================\r\n";
constexpr const char kSeparator[] = "\r\n===========================================================\r\n";

// Tells the one failure that means "wait" from those that end the connection: on it the request
// and answer paths arm a timer and mark the transport for the next report.
bool IsPending(fwResult r) { return fw_ErrorPart(r) == 0x60400u; }

}  // namespace

// ============================================================ life

nwOTA::nwOTA(nwProtocolFactory* factory, nwPushServices& services)
    : nwProtocolLayer(services.LayerServices()), m_services(services) {
  // Without a factory there is no transport and m_lower stays null, which is why the forwarding
  // calls below test it and answer FW_FAIL.
  if (factory) m_lower = factory->CreateNextLayer(NW_LAYER_TYPE_OTA);
  if (m_lower) m_lower->SetUpper(this);
  m_responder = new (std::nothrow) nwOTAResponder();
  m_context = nwOTARequestContext::Create(this, m_services);
  if (nwPushStorage* storage = m_services.PushStorage()) storage->PrepareSession(true);
  nwStorageRef storage(m_services.Storage());
  // Runs before this session has a spool; the spool is made only in OpenAddress.
  if (storage) storage->Delete("wps://temp/OTA/OTA.temp", 0);
  OpenLog();
  Log(kStartBanner);
}

nwOTA::~nwOTA() {
  StopTimers();
  if (m_context) {
    // The context is counted and may outlive this release, for instance while its Feed is still on
    // the stack. Without an owner it can no longer report to the destroyed session.
    m_context->SetOwner(nullptr);
    m_context->Release();
    m_context = nullptr;
  }
  delete m_responder;
  m_responder = nullptr;
  if (m_spool) {
    nwOTAcache* spool = m_spool;
    m_spool = nullptr;
    // The argument 0 is used wherever a spool is dropped before its POST was answered in full;
    // SendResponse closes with 1 after a completed answer.
    spool->Close(0);
  }
  if (m_logOpen) {
    // Must come before m_logOpen is cleared, since Log drops its text without that flag.
    Log(kCloseBanner);
    m_log->Close();
    m_logOpen = 0;
  }
  if (m_log) m_log->Release();
  if (nwProtocolLayer* lower = m_lower) {
    // The link is cut on both sides before the abort, so that no report made during it reaches an
    // object that is being destroyed.
    m_lower = nullptr;
    lower->SetUpper(nullptr);
    lower->Abort();
  }
}

nwProtocolLayer* nwOTA::Make(nwProtocolFactory* factory, nwPushServices& services) {
  return new (std::nothrow) nwOTA(factory, services);
}

// A log that cannot be created or opened is no error: m_logOpen stays 0 and Log then does nothing.
void nwOTA::OpenLog() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE) || !holder) return;
  m_log = static_cast<IFile*>(holder.Detach());
  if (fw_Succeeded(m_log->Open(kLogFile, "w"))) {
    m_log->Seek(MW_SEEK_END, 0);
    m_logOpen = 1;
  } else {
    m_log->Release();
    m_log = nullptr;
  }
}

// Writes up to the first zero byte, so the text must be terminated and binary data appears only as
// far as its first zero.
void nwOTA::Log(const char* text) {
  if (!m_logOpen || !text) return;
  uint32_t count = 0;
  m_log->Write(text, uint32_t(std::strlen(text)), &count);
}

void nwOTA::LogMessage(const char* banner, const char* text, int32_t length, const char* debugFormat) {
  // When no redacted copy can be made, shown is null and Log skips it; the raw text is not written
  // in its place.
  char* shown = nw_OTARedacted(text, length);
  Log(banner);
  Log(shown);
  if (debugFormat) fw_DebugPrintf(debugFormat, shown ? shown : "");
  fw_Free(shown);
}

// ====================================================== layer side

fwResult nwOTA::OpenAddress(const fwSocketAddress& record, uint32_t flags) {
  // A retry must not mix its message with what the last connection spooled, so each opening gets a
  // new spool.
  if (m_spool) {
    nwOTAcache* old = m_spool;
    m_spool = nullptr;
    old->Close(0);
  }
  if (nwPushCacheFactory* factory = m_services.PushCacheFactory()) m_spool = factory->CreateOTAcache();
  // A new connection (also the handler's retry) starts a session of its
  // own.
  StopTimers();
  // m_failures is not among the fields put back here: the count that SendResponse passes to the
  // responder carries over to the new connection.
  m_state = NW_OTA_IDLE;
  m_requestDone = 0;
  m_sendPending = 0;
  m_upperReleased = 0;
  m_lowerClosed = 0;
  m_passClose = 1;
  NextRequest();
  return m_lower ? m_lower->OpenAddress(record, flags) : FW_FAIL;
}

fwResult nwOTA::Send(const void*, int32_t length, int32_t* sent) {
  // The handler's request is not for the push proxy.
  if (sent) *sent = length;
  return FW_OK;
}

fwResult nwOTA::Receive(void*, int32_t, int32_t* received) {
  if (received) *received = 0;
  // The handler does not get the message by reading; HandUp pushes it through OnData once the POST
  // is accepted.
  return NW_E_WOULD_BLOCK;
}

fwResult nwOTA::IsOpen() { return m_lower ? m_lower->IsOpen() : FW_FAIL; }
fwResult nwOTA::Connect(uint32_t flag) { return m_lower ? m_lower->Connect(flag) : FW_FAIL; }
fwResult nwOTA::IsConnected() { return m_lower ? m_lower->IsConnected() : FW_FAIL; }
// The write flag is held back here too: a handler that unmarked writing would cancel the report
// SendResponse waits for to send the rest of an answer.
void nwOTA::Unmark(uint32_t flags) {
  if (m_lower) m_lower->Unmark(flags & ~NW_LAYER_WRITE);
}
void nwOTA::Mark(uint32_t flags) {
  // Writing is this session's own business: the handler writes nothing.
  if (m_lower) m_lower->Mark(flags & ~NW_LAYER_WRITE);
}

fwResult nwOTA::Abort() {
  StopTimers();
  // Silences the reports that test this flag. OnAborted and OnCloseCompleted do not test it and
  // still go up.
  m_upperReleased = 1;
  nwProtocolLayer::Abort();  // the registry destroys this layer
  if (!m_lower) return FW_FAIL;
  // Asked before the abort, which may take the socket away; the result tells the caller whether
  // there was a connection to abort.
  const bool open = m_lower->Socket() != nullptr;
  m_lower->Abort();
  return open ? FW_OK : FW_FAIL;
}

fwResult nwOTA::Reset() {
  // Set even if the close is put off below: HandUp sees it before its next piece and stops, and
  // SendResponse then closes the connection itself.
  m_upperReleased = 1;
  // While the last part of a message goes up the connection stays.
  if (!m_passClose) return 1;
  StopTimers();
  // Makes a later CloseLower return at once, so the transport is not reset twice.
  m_lowerClosed = 1;
  return m_lower ? m_lower->Reset() : FW_FAIL;
}

// ===================================================== lower side

fwResult nwOTA::OnConnected() {
  if (m_upper && !m_upperReleased) m_upper->OnConnected();
  // Starts the first read without waiting for a report. If nothing has arrived yet, ReceiveRequest
  // arms the read timer and marks the transport for reading.
  return OnReadable();
}

fwResult nwOTA::OnWritable() {
  if (m_writeTimer) {
    m_writeTimer->Stop();
    m_writeTimer->Release();
    m_writeTimer = nullptr;
  }
  // Takes up an answer that went out only in part; in other states there is nothing to write.
  if (m_state == NW_OTA_ANSWERING_OPTIONS || m_state == NW_OTA_ANSWERING_POST) SendResponse();
  return FW_OK;
}

// Refused because this session pulls its data with Receive when OnReadable is called.
fwResult nwOTA::OnData(const uint8_t*, int32_t) { return FW_FAIL; }

fwResult nwOTA::OnReadable() {
  if (m_readTimer) {
    m_readTimer->Stop();
    m_readTimer->Release();
    m_readTimer = nullptr;
  }
  if (m_lowerClosed || !m_lower) return FW_OK;
  if (m_state == NW_OTA_IDLE || m_state == NW_OTA_READING) {
    ReceiveRequest();
    return FW_OK;
  }
  // While an answer is under way or the session is finished, arriving bytes are read only to
  // notice the end of the connection and are then dropped. A successful read of 0 bytes or a
  // failure other than a pending one closes it.
  uint32_t capacity = 0;
  char* buffer = m_services.SendBuffer(&capacity);
  if (!buffer || capacity < 2) return FW_FAIL;
  int32_t got = 0;
  const fwResult r = m_lower->Receive(buffer, int32_t(capacity - 1), &got);
  if ((fw_Failed(r) && !IsPending(r)) || (fw_Succeeded(r) && got == 0)) CloseLower();
  return FW_OK;
}

fwResult nwOTA::OnError(uint32_t flag) {
  StopTimers();
  return m_upper && !m_upperReleased ? m_upper->OnError(flag) : FW_OK;
}

fwResult nwOTA::OnTimeout() { return m_upper && !m_upperReleased ? m_upper->OnTimeout() : FW_OK; }

fwResult nwOTA::OnDataConnectionReady(uintptr_t argument, int32_t reconnectsLeft) {
  return m_upper && !m_upperReleased ? m_upper->OnDataConnectionReady(argument, reconnectsLeft) : FW_OK;
}

fwResult nwOTA::OnAborted() { return m_upper ? m_upper->OnAborted() : FW_OK; }

fwResult nwOTA::OnClosed() {
  StopTimers();
  m_lowerClosed = 1;
  return m_upper && !m_upperReleased ? m_upper->OnClosed() : FW_OK;
}

fwResult nwOTA::OnServiceRequest() {
  return m_upper && !m_upperReleased ? m_upper->OnServiceRequest() : FW_OK;
}

fwResult nwOTA::OnCloseCompleted() {
  // The transport goes (the registry deletes it after this call), and with
  // it this layer: the handler forgets both now, once.
  m_lower = nullptr;
  // Kept in a local because the handler must still get this last report after m_upper has been
  // cleared.
  nwLayerEvents* upper = m_upper;
  m_upper = nullptr;
  if (!m_closing) nwProtocolLayer::Abort();
  return upper ? upper->OnCloseCompleted() : FW_OK;
}

// ======================================================= requests

void nwOTA::ReceiveRequest() {
  // One report may cover several reads and several requests, so the loop runs until the transport
  // has nothing more, a POST is complete or the connection is closed. Feed calls back into this
  // session, which can change all three conditions, hence the test before each read.
  while (!m_requestDone && m_lower && !m_lowerClosed) {
    uint32_t capacity = 0;
    char* buffer = m_services.SendBuffer(&capacity);
    if (!buffer || capacity < 2) return;
    std::memset(buffer, 0, capacity);
    int32_t got = 0;
    // One byte is held back for the zero written at buffer[got]: with a capacity of 4096 at most
    // 4095 bytes are read.
    const fwResult r = m_lower->Receive(buffer, int32_t(capacity - 1), &got);
    if (fw_Failed(r)) {
      if (IsPending(r)) {
        StartTimer(&m_readTimer);
        m_lower->Mark(NW_LAYER_READ);
      } else {
        CloseLower();
      }
      return;
    }
    // A successful read of nothing is the peer's end. A count of capacity or more is refused
    // because the zero byte would land outside the buffer.
    if (got <= 0 || uint32_t(got) >= capacity) {
      CloseLower();
      return;
    }
    buffer[got] = 0;
    LogMessage(kReceiveBanner, buffer, got, "[nwOTA:ReceiveRequest] ReceiveRequest : %s\n");
    Log("\r\n");
    // The context may be renewed while it reads (an answered request): it
    // keeps itself for the call.
    nwOTARequestContext* context = m_context;
    if (!context) return;
    context->AddRef();
    context->Feed(reinterpret_cast<const uint8_t*>(buffer), got);
    context->Release();
  }
  // An answer that is only partly sent still needs the connection; OnWritable or the write timer
  // decides what follows.
  if (m_sendPending) return;
  if (m_state != NW_OTA_READING && m_state != NW_OTA_IDLE) CloseLower();
}

void nwOTA::OnRequestHeaders() {
  if (!m_context) return;
  const int32_t method = m_context->Request().method;
  if (method == NW_OTA_POST) {
    // Called at the head, before any body byte, so the spool is ready when OnRequestBody writes to
    // it.
    if (m_spool) m_spool->BeginMessage();
  } else if (method != NW_OTA_OPTIONS) {
    CloseLower();
  }
}

void nwOTA::OnRequestBody(const uint8_t* data, int32_t length, int32_t, int32_t) {
  if (!m_spool) return;
  // The message is kept until the request is answered: it goes up only
  // once the proxy and its request are accepted.
  if (m_spool->Write(data, length) == 0) {
    // The handler hears of the error first; CloseLower then adds OnClosed.
    if (m_upper && !m_upperReleased) m_upper->OnError(22);
    CloseLower();
  }
}

void nwOTA::OnRequestComplete(int32_t) {
  if (!m_context || m_lowerClosed) return;
  const int32_t method = m_context->Request().method;
  if (method == NW_OTA_OPTIONS) {
    m_state = NW_OTA_ANSWERING_OPTIONS;
  } else if (method == NW_OTA_POST) {
    // Ends the loop in ReceiveRequest. An OPTIONS request leaves this flag clear, so the loop goes
    // on to the request that follows it.
    m_requestDone = 1;
    m_state = NW_OTA_ANSWERING_POST;
  } else {
    return;
  }
  SendResponse();
}

void nwOTA::NextRequest() {
  // Framing and parse results belong to one request, so the context is replaced and not reused.
  // The old one may still be inside Feed; with its owner cleared, the rest of that call reports
  // nothing here.
  if (m_context) {
    m_context->SetOwner(nullptr);
    m_context->Release();
  }
  m_context = nwOTARequestContext::Create(this, m_services);
  if (!m_responder)
    m_responder = new (std::nothrow) nwOTAResponder();
  else
    m_responder->Reset();
}

// ======================================================== answers

void nwOTA::SendResponse() {
  if (!m_context || !m_responder || !m_lower || m_lowerClosed) return;
  nwOTARequest& r = m_context->Request();
  if (r.flags == NW_OTA_GIVEN_UP) {
    CloseLower();
    return;
  }
  // Composes only for a fresh answer. When OnWritable calls again, the same answer goes on where
  // it stopped: with 120 of 300 bytes sent, the next send starts at byte 120 and offers 180.
  if (m_responder->IsEmpty() && m_responder->Sent() == 0) {
    m_responder->Compose(m_spool, &r, &m_failures);
    // Compose gets the request itself and can change its flags, so the decisions from here on read
    // the flags as it left them.
    if (r.flags == NW_OTA_UNANSWERABLE || m_responder->IsEmpty()) {
      CloseLower();
      return;
    }
  }
  const char* data = m_responder->Answer() + m_responder->Sent();
  const int32_t length = m_responder->AnswerLength() - m_responder->Sent();
  int32_t sent = 0;
  const fwResult result = m_lower->Send(data, length, &sent);
  if (fw_Failed(result)) {
    if (IsPending(result)) {
      StartTimer(&m_writeTimer);
      m_lower->Mark(NW_LAYER_WRITE);
      m_sendPending = 1;
    } else {
      CloseLower();
    }
    return;
  }
  // A count outside the offered range is taken as nothing sent, which keeps the next start inside
  // the answer.
  if (sent < 0 || sent > length) sent = 0;
  m_responder->Consume(sent);
  if (sent < length) {
    StartTimer(&m_writeTimer);
    m_lower->Mark(NW_LAYER_WRITE);
    m_sendPending = 1;
    return;
  }
  // Reached only when the whole answer has gone out, so an answer sent in several parts is logged
  // once.
  LogMessage(kSendBanner, m_responder->Answer(), m_responder->AnswerLength(),
             "[nwOTA:SendResponse] Send Response : %s\n");
  Log(kSeparator);
  m_sendPending = 0;
  if (m_state == NW_OTA_ANSWERING_OPTIONS) {
    if (!(r.flags & (NW_OTA_AUTH_NO_RETRY | NW_OTA_REALM_REFUSED))) {
      StartTimer(&m_readTimer);
      m_lower->Mark(NW_LAYER_READ);
      m_state = NW_OTA_READING;
      // Releases the context that r refers to, so r must not be used after this call.
      NextRequest();
    } else {
      CloseLower();
    }
    return;
  }
  if (m_state != NW_OTA_ANSWERING_POST) return;
  // A rejected POST (its tag, a challenge, credentials that may be tried
  // again) leaves the connection open for the next request.
  if (r.flags == NW_OTA_CPI_MISMATCH || r.flags == NW_OTA_CHALLENGED || r.flags == NW_OTA_AUTH_RETRY) {
    // Copied now because NextRequest below releases the context that holds r.
    const bool mismatch = r.flags == NW_OTA_CPI_MISMATCH;
    StartTimer(&m_readTimer);
    m_lower->Mark(NW_LAYER_READ);
    m_state = NW_OTA_READING;
    // Lets ReceiveRequest read again; with the flag still set the proxy's next POST would not be
    // read.
    m_requestDone = 0;
    NextRequest();
    // Must follow NextRequest, which resets the responder.
    if (mismatch && m_responder) m_responder->SetMismatchMark();
    return;
  }
  const bool accepted = m_responder->Accepted();
  // Set before the message goes up, so that a readable report arriving meanwhile drops its data
  // and does not start a new request.
  m_state = NW_OTA_FINISHED;
  // The spool is read here, so this comes before its Close; CloseLower comes last, so the handler
  // gets the whole message before OnClosed.
  if (accepted) HandUp();
  if (m_spool) {
    nwOTAcache* spool = m_spool;
    m_spool = nullptr;
    spool->Close(1);
  }
  CloseLower();
}

void nwOTA::HandUp() {
  if (!m_spool || !m_upper || m_upperReleased) return;
  fw_DebugPrintf("[nwOTA:OnReceiveData] =================================\n");
  m_spool->Rewind();
  // Makes a Reset from within OnData return without closing; see Reset.
  m_passClose = 0;
  // The extra byte holds the zero that Log needs; the handler is given n without it.
  uint8_t piece[NW_OTA_PIECE + 1];
  for (;;) {
    const int32_t n = m_spool->Read(piece, NW_OTA_PIECE);
    if (n <= 0) break;
    piece[n] = 0;
    Log(reinterpret_cast<const char*>(piece));
    // Tested for each piece because the handler can let go of the exchange during OnData.
    if (m_upperReleased || !m_upper) break;
    m_upper->OnData(piece, n);
  }
  Log(kSeparator);
  m_passClose = 1;
}

void nwOTA::CloseLower() {
  if (m_lowerClosed) return;
  // Set before the calls below, so a close that they trigger in turn returns at once and OnClosed
  // goes up from here only once.
  m_lowerClosed = 1;
  StopTimers();
  if (m_state != NW_OTA_FINISHED) m_state = NW_OTA_FINISHED;
  if (m_lower) m_lower->Reset();
  // The handler learns of the end as of a peer's close.
  if (m_upper && !m_upperReleased) m_upper->OnClosed();
}

// ========================================================== timers

void nwOTA::StartTimer(ITimer** slot) {
  if (!*slot) {
    fwRef holder;
    // Without a timer a silent peer could keep the session waiting without end, so it is closed
    // instead. An existing timer is reused and starts its full time again.
    if (!fw_CreateInstance(&holder, CLSID_TIMER) || !holder) {
      CloseLower();
      return;
    }
    *slot = static_cast<ITimer*>(holder.Detach());
  }
  (*slot)->Stop();
  (*slot)->Start(NW_OTA_TIMEOUT_MS, &nwOTA::OnTimer, this, 1, 0);
}

void nwOTA::StopTimers() {
  for (ITimer** slot : {&m_readTimer, &m_writeTimer}) {
    if (ITimer* t = *slot) {
      *slot = nullptr;
      t->Stop();
      t->Release();
    }
  }
}

// Shared by both timers: 10 seconds without the awaited read or write report end the session, and
// the handler gets OnClosed.
fwResult nwOTA::OnTimer(void* context) {
  auto* self = static_cast<nwOTA*>(context);
  self->StopTimers();
  self->CloseLower();
  return FW_OK;
}

// ========================================================== bearer

nwProtocolLayer* nwOTABearer::Make(nwProtocolFactory*, nwPushServices& services) {
  return new (std::nothrow) nwOTABearer(services.LayerServices());
}

// The count is set to 0 along with the failure, so the caller's variable is never left unset.
fwResult nwOTABearer::Send(const void*, int32_t, int32_t* sent) {
  if (sent) *sent = 0;
  return FW_FAIL;
}

fwResult nwOTABearer::Receive(void*, int32_t, int32_t* received) {
  if (received) *received = 0;
  return FW_FAIL;
}

