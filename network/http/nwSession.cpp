/*
 * Submits requests to the scheduler for a caller and brings their events back to that caller's
 * callbacks. An accepted submission has a request handle; event records reach it through Deliver,
 * and it passes them to the session until a cancel cuts the two apart or the End event frees the
 * handle. The session takes its link at the Started event and uses it for cancelling, credentials
 * and prompt answers. Its settings record is filled from the network settings and global proxies
 * at creation, and the setters change it afterwards. Session and link are reference counted, so
 * the order of taking, clearing and dropping references matters.
 */
#include "network/http/nwSession.h"

#include <cstring>
#include <new>

#include "framework/fwText.h"
#include "framework/fwMemory.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/wire/nwCookieStore.h"
#include "network/auth/nwProxySettings.h"
#include "network/http/transport/nwByteQueue.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwRequestLink.h"
#include "network/http/nwContentKind.h"
#include "network/http/nwNetworkComponent.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwTransaction.h"
#include "network/http/plugin/nwProtocolFactory.h"

namespace {

void Empty(char* buffer) {
  if (buffer) buffer[0] = 0;
}

// The value of a flagged submission whose flag is set: its events go
// through the dispatcher's main queue (every value but NW_QUEUE_VALUE_LOW
// does); without the flag they wait in the low queue. Both values are not
// 0, so the scheduler queues either submission as a priority one.
constexpr uint32_t kMainQueueValue = 1;

}  // namespace

// Request handles ------------------------------------------------------------

nwRequestHandle* nwRequestHandle::Create(nwSession* session) {
  nwScheduler* scheduler = session ? session->Services().Scheduler() : nullptr;
  if (!scheduler) return nullptr;
  // The memory is raw and no constructor runs, so a field added to the type has to be set by hand
  // below.
  nwRequestHandle* handle = static_cast<nwRequestHandle*>(fw_Alloc(sizeof(nwRequestHandle)));
  if (!handle) return nullptr;
  // Reported only once the memory is there; Free makes the matching OnRequestHandleReleased call.
  scheduler->OnRequestHandleCreated();
  handle->services = &session->Services();
  handle->session = session;
  handle->link = nullptr;
  return handle;
}

void nwRequestHandle::Free(nwRequestHandle* handle) {
  if (!handle) return;
  if (nwRequestLink* link = handle->link) {
    // Handle and link point at each other, so both pointers are cleared before the drop. The
    // link's pointer is cleared only when it names this handle; one that names another handle
    // stays.
    handle->link = nullptr;
    if (link->handle == handle) link->handle = nullptr;
    nwRequestLink::Drop(link);
  }
  if (nwScheduler* scheduler = handle->services->Scheduler()) scheduler->OnRequestHandleReleased();
  fw_Free(handle);
}

void nwRequestHandle::Deliver(nwEventRecord& record) {
  nwRequestHandle* handle = record.handle;
  if (!handle) return;
  switch (record.kind) {
    case nwRequestEventKind::Started:
      handle->OnStarted(record.started);
      break;
    case nwRequestEventKind::Data:
      handle->OnData(record.data);
      break;
    case nwRequestEventKind::Dropped:
      handle->OnDropped();
      break;
    case nwRequestEventKind::Auth:
      handle->OnAuth(record.auth);
      break;
    case nwRequestEventKind::Notice:
      if (record.notice) handle->OnNotice(*record.notice);
      break;
    // OnEnd frees the handle, so record.handle must not be used after this case.
    case nwRequestEventKind::End:
      handle->OnEnd();
      break;
  }
}

// The callback copy is read again before each call: a callback may free it
// (a cancel inside a callback).

void nwRequestHandle::OnStarted(const nwStartedEvent& event) {
  if (!session) return;
  nwRequestLink* started = event.link;
  // The earlier request is cancelled while Link() still names it; after SetLink the session could
  // no longer reach it.
  if (session->Link() && started) session->CancelLink(0);
  session->SetLink(started);
  if (started) {
    // One reference is for the session's pointer, which LetGoLink drops, and a second below is for
    // the handle's pointer, which Free drops. A handle that already has a link keeps that one.
    started->AddRef();
    if (!link) {
      link = started;
      started->AddRef();
    }
  }
  if (const nwSessionCallbacks* cb = session->Callbacks(); cb && cb->OnStarted) cb->OnStarted(cb->context);
}

void nwRequestHandle::OnData(const nwDataEvent& event) {
  if (!session) return;
  if (const nwSessionCallbacks* cb = session->Callbacks(); cb && cb->OnData) {
    cb->OnData(cb->context, event.length, event.bytes);
  }
}

void nwRequestHandle::OnDropped() {
  if (!session) return;
  // The first content kind of the load is forgotten.
  if (nwContentKind* kind = services->ContentKind()) kind->Reset();
  if (const nwSessionCallbacks* cb = session->Callbacks(); cb && cb->OnDropped) cb->OnDropped(cb->context);
}

void nwRequestHandle::OnAuth(const nwAuthEvent& event) {
  if (!session) return;
  // Stored before the callback runs, so OnAuthRequired can already ask GetProperty for
  // "AuthenticationType" and get the new kind.
  if (session->Config()) session->Config()->authKind = event.authKind;
  if (const nwSessionCallbacks* cb = session->Callbacks(); cb && cb->OnAuthRequired) cb->OnAuthRequired(cb->context);
}

void nwRequestHandle::OnNotice(nwNoticeEvent& event) {
  if (!session) return;
  // The callback's answer travels back in the event. It is NW_FAIL when there is no OnEvent
  // callback or one is already running; with the session gone, the result stays as it was.
  event.result = session->CallEventCallback(event.code, event.p1, event.p2, event.p3);
}

void nwRequestHandle::OnEnd() {
  nwSession* s = session;
  // A handle cut off by a cancel has nobody left to tell, so only its own memory is dealt with.
  if (!s) {
    Free(this);
    return;
  }
  // The session may go away inside OnClosed: it is kept until the call
  // returned.
  s->AddRef();
  // Let go before OnClosed, so a request submitted from that callback does not find the finished
  // link and cancel it when it starts.
  s->LetGoLink();
  if (const nwSessionCallbacks* cb = s->Callbacks(); cb && cb->OnClosed) cb->OnClosed(cb->context);
  s->Release();
  Free(this);
}

// Links ------------------------------------------------------------------

namespace {

// Cancels the request of the link as the session asks for it: the
// scheduler cancels the transaction, the session of the handle lets go of
// its link, and unless keepHandle is set the handle no longer reaches the
// session.
void CancelLinkedRequest(nwRequestLink* link, int keepHandle) {
  if (!link) return;
  // The link is kept while it is worked on.
  link->AddRef();
  if (link->scheduler && link->transaction) {
    nwScheduler* scheduler = link->scheduler;
    link->AddRef();
    // The guard is given back only if this call took it; otherwise a holder further up the stack
    // would lose it in the middle of its work.
    const bool took = nwScheduler::TakeRunning(scheduler->RunningGuard());
    scheduler->CancelRequest(link);
    if (took) nwScheduler::ReleaseRunning(scheduler->RunningGuard());
    // With the scheduler cleared, a second cancel of the same link does not go to the scheduler
    // again.
    link->scheduler = nullptr;
  }
  // Read only after the cancel: nwRequestHandle::Free clears link->handle, so a handle freed
  // meanwhile shows up as null here.
  nwRequestHandle* handle = link->handle;
  nwSession* session = handle ? handle->session : nullptr;
  if (session && session->Link()) session->LetGoLink();
  // A cut handle ignores later events and merely frees itself at End. With keepHandle set, the
  // session still gets them, OnClosed included.
  if (!keepHandle && handle) handle->session = nullptr;
  nwRequestLink::Drop(link);
}

}  // namespace

// The session ------------------------------------------------------------

nwSession* nwSession::Create(fwComponent* owner, nwProxySource& proxies, nwSubmitServices& services) {
  nwSession* s = new (std::nothrow) nwSession(proxies, services);
  if (!s) return nullptr;
  if (owner) s->SetOwner(owner);
  // A half-made session is deleted here, so the caller gets either a complete one or null.
  if (!s->Init()) {
    delete s;
    return nullptr;
  }
  return s;
}

bool nwSession::Init() {
  m_config = new (std::nothrow) nwSessionConfig();
  if (!m_config) return false;
  m_config->AddRef();
  if (nwNetworkSettings* settings = m_services.Settings()) {
    m_config->connectionKind = settings->proxyKind;
    m_config->sessionValue = settings->sessionValue;
  }
  int32_t kind = m_config->connectionKind;
  // Only these two kinds have proxies to copy: entry 0 becomes the first proxy and entry 1 the
  // second. A missing entry leaves that proxy as the new record has it.
  if (kind == NW_CHAIN_HTTP || kind == NW_CHAIN_WAP) {
    nwSessionProxy entry;
    if (m_proxies.GetEntry(kind, 0, &entry)) m_config->firstProxy.Assign(entry);
    // Emptied between the two reads, so nothing of entry 0 can end up in the second proxy.
    entry.Clear();
    if (m_proxies.GetEntry(kind, 1, &entry)) m_config->secondProxy.Assign(entry);
    m_config->proxySelector = m_proxies.GetSelection(kind);
  } else {
    m_config->proxySelector = 0;
  }
  m_config->authKind = 0;
  m_inCallback = 0;
  m_closePending = 0;
  return true;
}

nwSession::~nwSession() {
  // Null when Init found no memory for the record.
  if (m_config) {
    m_config->Release();
    m_config = nullptr;
  }
  // The cancel also clears the handle's session pointer, which would otherwise outlive this
  // object.
  if (m_link) CancelLink(0);
  FreeCallbacks();
}

void nwSession::CancelLink(int keepHandle) {
  nwRequestLink* link = m_link;
  if (!link) return;
  CancelLinkedRequest(link, keepHandle);
  // The link's handle may be gone already; the session lets go of its own
  // reference in any case.
  if (m_link == link) LetGoLink();
}

void nwSession::LetGoLink() {
  // The field is emptied before the drop, so a call that comes back in from it finds no link and
  // cannot drop the same reference twice.
  nwRequestLink* link = m_link;
  m_link = nullptr;
  if (link) nwRequestLink::Drop(link);
}

fwResult nwSession::QueryInterface(fwClassId id, void** out) {
  if (!out) return NW_FAIL;
  if (id == CLSID_NW_SESSION) {
    *out = static_cast<ISession*>(this);
    return NW_OK;
  }
  return NW_FAIL;
}

void nwSession::FreeCallbacks() {
  if (m_callbacks) fw_Free(m_callbacks);
  m_callbacks = nullptr;
}

// The new block is filled before the old one is freed. A failed allocation therefore keeps the old
// callbacks, and passing the session's own current record works too.
bool nwSession::CopyCallbacks(const nwSessionCallbacks* callbacks) {
  nwSessionCallbacks* copy = static_cast<nwSessionCallbacks*>(fw_Alloc(sizeof(nwSessionCallbacks)));
  if (!copy) return false;
  *copy = *callbacks;
  FreeCallbacks();
  m_callbacks = copy;
  return true;
}

fwResult nwSession::SetCredentials(const char* user, const char* password) {
  if (!m_link) return NW_FAIL;
  // CancelLinkedRequest clears the scheduler, so credentials that arrive after a cancel are
  // ignored and the call still answers NW_OK.
  if (!m_link->scheduler) return NW_OK;
  m_link->AddRef();
  m_link->scheduler->DeliverCredentials(m_link, user, password);
  return NW_OK;
}

fwResult nwSession::SubmitRequest(IBase* request, const nwSessionCallbacks* callbacks) {
  return SubmitSlot(request, callbacks, 0);
}

fwResult nwSession::SubmitRequestFlagged(IBase* request, const nwSessionCallbacks* callbacks, uint32_t flag) {
  // Flag 0 picks the low queue and any other flag, 1 or 7 alike, the main one. SubmitRequest
  // passes 0 instead, which is neither of these values.
  return SubmitSlot(request, callbacks, flag == 0 ? uint32_t(NW_QUEUE_VALUE_LOW) : kMainQueueValue);
}

fwResult nwSession::SubmitRequestWithValue(IBase* request, const nwSessionCallbacks* callbacks, uint32_t value) {
  return SubmitSlot(request, callbacks, value);
}

fwResult nwSession::SubmitSlot(IBase* request, const nwSessionCallbacks* callbacks, uint32_t value) {
  if (!request) return NW_E_MISSING_ARGUMENT;
  void* out = nullptr;
  if (fw_Failed(request->QueryInterface(IID_NW_REQUEST, &out)) || !out) return NW_FAIL;
  IRequest* r = static_cast<IRequest*>(out);
  int32_t kind = 0;
  r->GetKind(&kind);
  // A form POST takes the global kind-1 proxy once, when its second flag
  // asks for it.
  if (kind == NW_REQUEST_POST_FORM && m_proxies.GetFirstSecondFlag()) {
    // Cleared before the entry is read, so the flag is used up even if there is no entry; selector
    // 1 then applies to the first proxy the session already had. The change also holds for the
    // session's later requests.
    m_proxies.ClearFirstSecondFlag();
    if (m_config) {
      m_config->proxySelector = 1;
      nwSessionProxy entry;
      if (m_proxies.GetEntry(1, 0, &entry)) m_config->firstProxy.Assign(entry);
    }
  }
  return Submit(r, callbacks, value);
}

fwResult nwSession::Submit(IRequest* request, const nwSessionCallbacks* callbacks, uint32_t value) {
  nwNetworkSettings* settings = m_services.Settings();
  if (!settings || !settings->started) return NW_FAIL;
  // Null keeps the callbacks set earlier. New ones replace them before the scheduler has accepted
  // the request, so they stay even when the submission fails.
  if (callbacks && !CopyCallbacks(callbacks)) return NW_FAIL;
  nwRequestHandle* handle = nwRequestHandle::Create(this);
  if (!handle) return NW_FAIL;
  nwScheduler* scheduler = m_services.Scheduler();
  if (!scheduler || !scheduler->Submit(handle, request, value)) {
    // A refused handle is still owned here. An accepted one belongs to the event path, and OnEnd
    // frees it.
    nwRequestHandle::Free(handle);
    return NW_FAIL;
  }
  return NW_OK;
}

fwResult nwSession::GetProperty(const char* name, char* buffer, int32_t* size) {
  if (!name) return NW_FAIL;
  if (!size) {
    Empty(buffer);
    return NW_FAIL;
  }
  if (std::strcmp(name, "AuthenticationType") != 0) return NW_FAIL;
  int32_t kind = m_config ? m_config->authKind : 0;
  if (kind == 0) {
    *size = 0;
    return NW_FAIL;
  }
  // Any other kind fails with *size untouched, whereas kind 0, no authentication recorded, sets it
  // to 0.
  if (kind != 1 && kind != 2) return NW_FAIL;
  const char* text = kind == 1 ? "www" : "proxy";
  int32_t length = static_cast<int32_t>(std::strlen(text));
  int32_t capacity = *size;
  *size = length;
  if (!buffer) return NW_OK;
  // The length leaves out the zero byte, so the capacity must be greater: "www" gives 3 and needs
  // 4 bytes. With a capacity of 3 the buffer is emptied and *size tells the caller 3.
  if (capacity > length) {
    std::memcpy(buffer, text, static_cast<size_t>(length) + 1);
    return NW_OK;
  }
  Empty(buffer);
  return NW_E_BUFFER_TOO_SMALL;
}

fwResult nwSession::SetCallbacks(const nwSessionCallbacks* callbacks) {
  if (!callbacks) return NW_E_MISSING_ARGUMENT;
  return CopyCallbacks(callbacks) ? NW_OK : NW_FAIL;
}

// Used while OnEvent is still on the stack: the callbacks are freed at once, but the link is
// cancelled later, in OnPostedRelease.
void nwSession::CancelInsideCallback() {
  FreeCallbacks();
  if (m_closePending) return;  // one release is already on its way
  m_closePending = 1;
  // This reference belongs to the posted call and keeps the session alive until OnPostedRelease
  // gives it back.
  AddRef();
  nwDispatcher::PostSessionRelease(m_services.DispatcherSource(), this);
}

void nwSession::OnPostedRelease() {
  if (m_closePending) {
    // Cleared first, so that a later cancel can post a release of its own.
    m_closePending = 0;
    if (m_link) CancelLink(0);
  }
  // This may destroy the session, so it has to stay the last statement.
  Release();
}

fwResult nwSession::Cancel() {
  // CallEventCallback sets m_inCallback around OnEvent. The callbacks the handle calls itself,
  // such as OnData, run without it, so a cancel from there takes the direct path below.
  if (m_inCallback) {
    CancelInsideCallback();
    return NW_OK;
  }
  if (m_link) CancelLink(0);
  FreeCallbacks();
  return NW_OK;
}

// Mode 0 leaves the handle connected, so OnClosed still arrives. Other modes cut it off, and mode
// 1 also frees the callbacks. Inside OnEvent the mode makes no difference: the call acts like
// Cancel.
fwResult nwSession::Abort(uint32_t mode) {
  if (m_inCallback) {
    CancelInsideCallback();
    return NW_OK;
  }
  if (m_link) CancelLink(mode == 0 ? 1 : 0);
  if (mode == 1) FreeCallbacks();
  return NW_OK;
}

fwResult nwSession::AnswerPrompt(uintptr_t answer) {
  // With no link, transaction or transaction session to take it, the answer is dropped and the
  // call still succeeds.
  if (m_link && m_link->transaction && m_link->transaction->Session())
    m_link->transaction->Session()->OnPromptAnswer(answer, m_link->transaction);
  return NW_OK;
}

fwResult nwSession::SetSessionValue(int32_t value) {
  if (m_config) m_config->sessionValue = value;
  return NW_OK;
}

fwResult nwSession::GetConnectionKind(int32_t* out) {
  if (!out || !m_config) return NW_FAIL;
  *out = m_config->connectionKind;
  return NW_OK;
}

fwResult nwSession::SetConnectionKind(int32_t value) {
  // Only the number changes: the proxies copied in Init are not read again for the new kind.
  // UseProxyEntry does go by the new value.
  if (m_config) m_config->connectionKind = value;
  return NW_OK;
}

fwResult nwSession::GetProxyText(nwSessionProxy& entry, char* buffer, int32_t* size, uint16_t* port) {
  if (!port) return NW_FAIL;
  if (!size) {
    Empty(buffer);
    return NW_FAIL;
  }
  *port = entry.port;
  if (!entry.host) {
    *size = 0;
    Empty(buffer);
    return NW_OK;
  }
  // As in GetProperty, the length excludes the zero byte: a host of 9 characters answers 9 and
  // needs a buffer of 10. If the buffer is too small, the port has still been set.
  int32_t length = static_cast<int32_t>(std::strlen(entry.host));
  int32_t capacity = *size;
  *size = length;
  // Without a buffer the caller learns just the length, and the port is answered as 0.
  if (!buffer) {
    *port = 0;
    return NW_OK;
  }
  if (capacity > length) {
    std::memcpy(buffer, entry.host, static_cast<size_t>(length) + 1);
    return NW_OK;
  }
  Empty(buffer);
  return NW_E_BUFFER_TOO_SMALL;
}

fwResult nwSession::GetProxy(char* buffer, int32_t* size, uint16_t* port) {
  if (!m_config) return NW_FAIL;
  return GetProxyText(m_config->firstProxy, buffer, size, port);
}

// A null entry leaves the session's own proxy alone, but the global selection is switched off all
// the same.
void nwSession::UseProxyEntry(const nwSessionProxy* entry) {
  if (entry && m_config) {
    m_config->proxySelector = 1;
    m_config->firstProxy.Assign(*entry);
  }
  // The global proxy of the session's kind is switched off for sessions
  // made afterwards; this one keeps its own.
  int32_t kind = m_config ? m_config->connectionKind : 0;
  if (kind == NW_CHAIN_HTTP || kind == NW_CHAIN_WAP) m_proxies.SetSelection(kind, 0);
}

fwResult nwSession::SetProxy(const char* host, uint16_t port) {
  nwSessionProxy entry;
  entry.SetHost(host, port);
  UseProxyEntry(&entry);
  return NW_OK;
}

fwResult nwSession::SetProxyEntry(IBase* entry) {
  if (!entry) return NW_FAIL;
  nwSessionProxy copy;
  // An object that cannot be read is passed on as null, and the answer is NW_OK either way.
  UseProxyEntry(m_proxies.ReadEntryObject(entry, &copy) ? &copy : nullptr);
  return NW_OK;
}

fwResult nwSession::GetProxyEntry(IBase* entry) {
  if (!entry || !m_config) return NW_FAIL;
  m_proxies.WriteEntryObject(entry, &m_config->firstProxy);
  return NW_OK;
}

fwResult nwSession::SetHeaders(IBase* headerList) {
  if (!headerList || !m_config) return NW_FAIL;
  void* out = nullptr;
  if (fw_Failed(headerList->QueryInterface(IID_NW_HEADER_LIST, &out)) || !out) return NW_FAIL;
  // The pointer came out as an IHeaderList, so it goes back through that type first. The second
  // cast is unchecked: whatever answers this ID must really be an nwHeaderList.
  m_config->headers.Assign(static_cast<nwHeaderList*>(static_cast<IHeaderList*>(out)));
  return NW_OK;
}

fwResult nwSession::GetHeaders(IBase* headerList) {
  if (!headerList || !m_config) return NW_FAIL;
  void* out = nullptr;
  if (fw_Failed(headerList->QueryInterface(IID_NW_HEADER_LIST, &out)) || !out) return NW_FAIL;
  static_cast<nwHeaderList*>(static_cast<IHeaderList*>(out))->Assign(&m_config->headers);
  return NW_OK;
}

fwResult nwSession::SetPartsFlag(uint8_t value) {
  if (m_config) m_config->partsEnabled = value;
  return NW_OK;
}

fwResult nwSession::GetPartsFlag(uint8_t* out) {
  if (!out || !m_config) return NW_FAIL;
  *out = m_config->partsEnabled;
  return NW_OK;
}

fwResult nwSession::SetAltProxy(const char* host, uint16_t port) {
  if (!m_config) return NW_FAIL;
  nwSessionProxy entry;
  entry.SetHost(host, port);
  // Unlike SetProxy, this changes neither the session's selector nor the global selection.
  m_config->secondProxy.Assign(entry);
  return NW_OK;
}

fwResult nwSession::GetAltProxy(char* buffer, int32_t* size, uint16_t* port) {
  if (!m_config) return NW_FAIL;
  return GetProxyText(m_config->secondProxy, buffer, size, port);
}

fwResult nwSession::SetAltProxyEntry(IBase* entry) {
  if (!entry || !m_config) return NW_FAIL;
  nwSessionProxy copy;
  // If the object cannot be read, the old second proxy stays and the answer is still NW_OK.
  if (m_proxies.ReadEntryObject(entry, &copy)) m_config->secondProxy.Assign(copy);
  return NW_OK;
}

fwResult nwSession::GetAltProxyEntry(IBase* entry) {
  if (!entry || !m_config) return NW_FAIL;
  m_proxies.WriteEntryObject(entry, &m_config->secondProxy);
  return NW_OK;
}

// Builds the text with the ordinary request writer, but into a local queue, so nothing is sent.
// The head is a GET whatever the kind of the request.
fwResult nwSession::RenderRequestText(IBase* request, char* buffer, int32_t* size) {
  if (!request || !size) return NW_E_MISSING_ARGUMENT;
  void* out = nullptr;
  if (fw_Failed(request->QueryInterface(IID_NW_REQUEST, &out)) || !out) return NW_FAIL;
  nwRequestData* data = static_cast<nwRequest*>(static_cast<IRequest*>(out))->Record();
  // A GET head for the request's URL and referer, as the writer would send
  // it on this session, without a body.
  nwRequestInfo info;
  info.Reset();
  nwRequestHead head;
  head.kind = NW_KIND_GET;
  if (data) {
    head.url.Assign(&data->url);
    if (nwUrlData* referer = data->referer.Record(); referer && !referer->invalid) {
      nwUrlData::Compose(referer);
      // The composed text is copied before CountDownUse and not read after it. If there is no
      // memory for the copy, the head simply has no referer.
      if (referer->composed) {
        size_t n = std::strlen(referer->composed);
        if ((head.referer = static_cast<char*>(fw_Alloc(n + 1))) != nullptr) std::memcpy(head.referer, referer->composed, n + 1);
        referer->CountDownUse();
      }
    }
  }
  head.info = &info;
  head.authRetries = 3;
  head.httpVersion = 11;
  nwByteQueue queue;
  nwCookieStore* cookies = m_services.CookieStore();
  nwRequestWriter writer(&queue, m_services.WriterServices(), cookies);
  writer.SetConfig(m_config);
  writer.SetHead(&head);
  writer.WriteHeaders();
  // The session's custom headers are added only when the authorization step answers 0.
  if (writer.AddAuthorizationHeaders(m_config) == 0) writer.AddCustomHeaders();
  writer.AddConditionalHeaders();
  if (cookies && cookies->AcceptsCookies()) {
    writer.AddCookieHeader();
  }
  const int32_t length = queue.Unread() > 0 ? queue.Unread() : 0;
  // The text gets no zero byte, so a capacity equal to the length is enough. If the buffer is too
  // small it stays untouched and the result is still NW_OK: with 100 bytes for a head of 180, the
  // caller sees the shortage only from *size being 180.
  if (buffer && *size >= length) {
    int32_t copied = 0;
    uint32_t n = 0;
    while (copied < length) {
      // The queue may hand the text out in several pieces, so each is copied behind the last and
      // consumed before the next is asked for.
      const uint8_t* bytes = queue.GetData(&n);
      if (!bytes || n == 0) break;
      std::memcpy(buffer + copied, bytes, n);
      copied += int32_t(n);
      queue.Consume(int32_t(n));
    }
  }
  *size = length;
  return NW_OK;
}

uint32_t nwSession::CallEventCallback(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  // OnEvent is not nested: an event raised while one is running gets NW_FAIL without a call.
  if (!m_callbacks || !m_callbacks->OnEvent || m_inCallback) return NW_FAIL;
  m_inCallback = 1;
  // The callback may release the last outside reference; this one keeps the session alive until
  // the flag below is reset.
  AddRef();
  // A cancel inside the call frees m_callbacks, so the record must not be read again afterwards.
  uint32_t result = m_callbacks->OnEvent(m_callbacks->context, code, p1, p2, p3);
  m_inCallback = 0;
  Release();
  return result;
}

// The callback holder ------------------------------------------------------

fwResult nwCallbackHolder::QueryInterface(fwClassId id, void** out) {
  if (!out) return NW_FAIL;
  if (id == CLSID_NW_CALLBACK_HOLDER) {
    *out = static_cast<IBase*>(this);
    return NW_OK;
  }
  return NW_FAIL;
}

fwResult nwCallbackHolder::Invoke(uintptr_t a, uintptr_t b) {
  // Without a callback set, the call does nothing and still reports success.
  if (m_callback) m_callback(m_context, a, b);
  return FW_OK;
}
