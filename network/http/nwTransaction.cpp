/*
 * Carries one submitted request from creation to its end event, between a scheduler that starts,
 * redirects and removes it and a protocol session that does the transfer. The session pulls
 * request data from this object and pushes data and notices back through it. Events leave by two
 * paths: Deliver passes a stack record to the dispatcher at once, Queue gives it a heap record for
 * later. A set m_handle means an end event is still owed: Complete and the destructor send it and
 * clear the handle, while Discard and Abandon clear it first, so none is sent.
 */
#include "network/http/nwTransaction.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwRequestLink.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwSession.h"

namespace {

// Null comes back both for null text and for failed memory, so a caller that must tell them apart
// tests the text first, as Build does. The copy is released with fw_Free.
char* CopyText(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// Copies text into a caller's buffer of `size` bytes: the whole text and its
// zero byte, or an empty text when it does not fit.
fwResult CopyOut(const char* text, char* buffer, int32_t size) {
  if (!buffer || size < 1) return NW_E_MISSING_ARGUMENT;
  if (!text) text = "";
  size_t n = std::strlen(text);
  // The zero byte counts: "abc" fits a size of 4, while "abcd" needs 5 and leaves an empty text
  // with NW_E_BUFFER_TOO_SMALL. Nothing is ever cut short, and null text counts as an empty one
  // that succeeds.
  if (n + 1 > static_cast<size_t>(size)) {
    buffer[0] = 0;
    return NW_E_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, text, n + 1);
  return NW_OK;
}

bool Valid(const nwUrl& url) { return url.Record() && !url.Record()->invalid; }

}  // namespace

// Construction -------------------------------------------------------------

nwScheduledTransaction* nwTransactionFactory::Make(nwScheduler& scheduler, nwRequestHandle* handle, IRequest* request,
                                                   uint32_t value) {
  return nwTransaction::Create(*this, scheduler, handle, request, value);
}

// Null when there is no handle or the handle has no session. Config() comes through here, so its
// callers have to test the result.
nwSessionConfig* nwTransactionFactory::SessionConfig(nwRequestHandle* handle) {
  nwSession* session = handle ? handle->session : nullptr;
  return session ? session->Config() : nullptr;
}

nwTransaction* nwTransaction::Create(nwTransactionFactory& maker, nwScheduler& scheduler, nwRequestHandle* handle,
                                     IRequest* request, uint32_t value) {
  nwTransaction* t = new (std::nothrow) nwTransaction(maker, scheduler);
  if (!t) return nullptr;
  // A partly built transaction ends through Discard and not through a plain delete: Build may
  // already have set m_handle, and the destructor would then report an end for a request that
  // never started. The handle stays with the caller.
  if (!t->Build(handle, request, value)) {
    t->Discard();
    return nullptr;
  }
  return t;
}

bool nwTransaction::Build(nwRequestHandle* handle, IRequest* request, uint32_t value) {
  m_request.Share(static_cast<nwRequest*>(request));
  m_value = value;
  m_cancelled = 0;
  m_sessionWord = 0;
  m_groupId = 0;
  if (nwRequestData* data = m_request.Record()) m_url.Assign(&data->url);
  m_handle = handle;
  // Config() looks the session up through m_handle, so the handle has to be assigned before this
  // call.
  nwSessionConfig* config = Config();
  if (config) {
    m_chainKind = config->connectionKind;
    nwSessionProxy* proxy = config->GetActiveProxy();
    // The reservation key is a private copy of the active proxy's host, and it stays null without
    // a proxy. A failed copy fails the whole build, so a null key does not hide a lack of memory.
    if (proxy && proxy->host) {
      m_reservationKey = CopyText(proxy->host);
      if (!m_reservationKey) return false;
    }
  }
  if (m_url.Record()) nwUrlData::Compose(m_url.Record());
  m_link = nwRequestLink::Create(&m_scheduler, this, handle);
  if (!m_link) return false;
  // This writes to the session's shared config, so each transaction built for that session
  // replaces the value of the one before. It comes last, after the steps that can fail.
  if (config) config->immediateStart = ImmediateStart() ? 1 : 0;
  return true;
}

void nwTransaction::Announce() {
  if (m_announced) return;
  // The mark is set before the delivery, so a second Announce made from inside the callback
  // returns at once.
  m_announced = 1;
  // The handle keeps the link and counts one more reference on it.
  nwEventRecord record = Record(nwRequestEventKind::Started);
  record.started = nwStartedEvent{m_link};
  Deliver(record);
}

void nwTransaction::Discard() {
  // Never announced: the handle hears nothing, the scheduler has nothing
  // filed.
  m_handle = nullptr;
  if (m_link) {
    m_link->transaction = nullptr;
    nwRequestLink::Drop(m_link);
    m_link = nullptr;
  }
  delete this;
}

void nwTransaction::Abandon() {
  // The handle's end will never be delivered: it is freed here, as the
  // dispatcher frees the handle of an end record it discards.
  nwRequestHandle* handle = m_handle;
  m_session = nullptr;
  Discard();
  // The handle was saved in a local because Discard clears m_handle and deletes this object; no
  // member may be used from here on.
  nwRequestHandle::Free(handle);
}

// After Complete, Discard or Abandon the link and handle are already null and only the key is
// freed. Deleted in another way, the transaction still drops its link and reports its end here.
nwTransaction::~nwTransaction() {
  DropLink();
  if (m_handle) ReportEnd();
  fw_Free(m_reservationKey);
  m_reservationKey = nullptr;
}

void nwTransaction::ReportEnd() {
  // Queue does nothing without a handle, so the end is queued before m_handle is cleared. Clearing
  // it afterwards keeps the destructor from reporting a second end.
  Queue(nwRequestEventKind::End);
  m_scheduler.RemoveTransaction(this);
  m_handle = nullptr;
}

void nwTransaction::DropLink() {
  if (!m_link) return;
  // The handle can hold its own reference, so the link may outlive this transaction. Its back
  // pointer is cleared first so that nobody reaches a deleted object through it.
  m_link->transaction = nullptr;
  nwRequestLink::Drop(m_link);
  m_link = nullptr;
}

void nwTransaction::AbortSession() {
  nwProtocolSession* session = m_session;
  // The member is cleared before Abort, so anything that calls back during the abort finds no
  // session here.
  m_session = nullptr;
  if (session) session->Abort();
}

// Reading the request --------------------------------------------------------

nwSessionConfig* nwTransaction::Config() const { return m_maker.SessionConfig(m_handle); }

const char* nwTransaction::HostText() const { return m_url.Component(NW_URL_HOST); }

bool nwTransaction::IsPush() const {
  nwRequestData* data = m_request.Record();
  return data && data->protocolSet;
}

bool nwTransaction::HasRequestData() const { return m_request.Record() != nullptr; }

bool nwTransaction::ImmediateStart() const {
  nwRequestData* data = m_request.Record();
  return data && data->sessionFlag;
}

// The group id stored in the request itself. GroupId() instead returns m_groupId, which is 0 until
// a Group event sets it.
uint32_t nwTransaction::RequestGroupId() const {
  nwRequestData* data = m_request.Record();
  return data ? data->groupId : 0;
}

// Composes the text on demand and returns the URL record's own buffer, so the caller must not free
// it. Null for a missing or invalid URL.
const char* nwTransaction::UrlText() const {
  nwRequestData* data = m_request.Record();
  if (!data) return nullptr;
  nwUrlData* record = data->url.Record();
  if (!record || record->invalid) return nullptr;
  nwUrlData::Compose(record);
  return record->composed;
}

int32_t nwTransaction::UrlPort() const { return m_url.Record() ? m_url.Record()->port : 0; }

void nwTransaction::GetSaveTarget(fwString& out) const {
  nwRequestData* data = m_request.Record();
  out.Assign(data ? data->sessionText : nullptr);
}

// The mode is the request's kind field, which SetCacheMode and a redirect with a configured
// redirectKind also write, so the value can change during the transaction's life.
uint32_t nwTransaction::CacheMode() const {
  nwRequestData* data = m_request.Record();
  return data ? static_cast<uint32_t>(data->kind) : 0;
}

void nwTransaction::SetCacheMode(uint32_t mode) { m_request.SetKind(static_cast<int32_t>(mode)); }

// Deliveries ---------------------------------------------------------------

nwEventRecord nwTransaction::Record(nwRequestEventKind kind) const {
  nwEventRecord record = {};
  record.handle = m_handle;
  record.kind = kind;
  record.value = m_value;
  return record;
}

void nwTransaction::Deliver(nwEventRecord& record) {
  if (!m_handle) return;
  nwDispatcher::DeliverNow(m_maker.Dispatchers(), &record);
}

void nwTransaction::Queue(nwRequestEventKind kind) {
  if (!m_handle) return;
  // The record has to outlive this call, so it is allocated; once enqueued it is the dispatcher's
  // and is not freed here.
  nwEventRecord* record = static_cast<nwEventRecord*>(fw_AllocZero(sizeof(nwEventRecord)));
  if (!record) {
    // Without a record the end cannot wait for the event loop: the handle
    // is freed now so that the count of live handles stays right.
    if (kind == nwRequestEventKind::End) nwRequestHandle::Free(m_handle);
    return;
  }
  *record = Record(kind);
  nwDispatcher::EnqueueEvent(m_maker.Dispatchers(), record, static_cast<int32_t>(m_value));
}

// Starting and redirecting -------------------------------------------------

void nwTransaction::HandSaveTarget() {
  nwSessionConfig* config = Config();
  fwString target;
  GetSaveTarget(target);
  // An empty target leaves the config's present text as it is.
  if (config && !target.IsEmpty()) config->SetText(target.GetString());
}

// CannotStart means the handle, its session, the config or a built chain is missing. NotStarted
// means the connection kind is neither HTTP nor WAP, or the protocol session refused to start.
nwTransaction::StartResult nwTransaction::Start() {
  nwSessionConfig* config = Config();
  if (!m_handle || !m_handle->session || !config) return StartResult::CannotStart;
  HandSaveTarget();
  if (config->connectionKind != NW_CHAIN_HTTP && config->connectionKind != NW_CHAIN_WAP) return StartResult::NotStarted;
  nwChainRequest request = {};
  request.chainKind = config->connectionKind;
  nwRequestData* data = m_request.Record();
  request.pushType = (data && data->protocolSet) ? data->protocolType : 0;
  // Only the low byte of the value becomes the priority: 261 (0x105) gives 5.
  request.priority = static_cast<uint8_t>(m_value);
  request.url = &m_url;
  request.config = config;
  nwProtocolSession* session = m_maker.Chains().Build(request);
  if (!session) return StartResult::CannotStart;
  // Both directions are joined before the start, because the session may read the request or
  // report while it is still inside its start call.
  session->SetTransaction(this);
  SetSession(session, 0);
  // The session may finish inside this call and delete the transaction, so only the local result
  // is read afterwards.
  const fwResult r = Valid(m_url) ? session->StartOn(&m_url, this) : session->Start(nullptr, this);
  return fw_Failed(r) ? StartResult::NotStarted : StartResult::Started;
}

void nwTransaction::Redirect() {
  nwSessionConfig* config = Config();
  if (!m_session || !Valid(m_newLocation) || !m_handle || !config) return;
  HandSaveTarget();
  nwProtocolSession* old = m_session;
  nwChainRequest request = {};
  request.chainKind = config->connectionKind;
  nwRequestData* data = m_request.Record();
  request.pushType = (data && data->protocolSet) ? data->protocolType : 0;
  request.priority = static_cast<uint8_t>(m_value);
  // The chain is told where the request is now. For A redirected to B and then to C, the first
  // pass has url A and newLocation B, and the second has url B and newLocation C.
  request.url = Valid(m_currentUrl) ? &m_currentUrl : &m_url;
  request.newLocation = &m_newLocation;
  request.current = old;
  request.config = config;
  nwProtocolSession* session = m_maker.Chains().Build(request);
  m_session = session;
  if (session) session->SetTransaction(this);
  // The builder may return the current session for reuse, in which case it must not be aborted. A
  // replaced one loses its back pointer before Abort, so it can no longer report to this
  // transaction.
  if (old && old != session) {
    old->SetTransaction(nullptr);
    old->Abort();
    if (session) {
      session->SetPromptMode(old->GetPromptMode());
      old->SetPromptMode(0);
    }
  }
  // The transaction is on the new location before the session starts: a
  // session that answers from the cache finishes inside Start, and the
  // transaction is deleted with it, so nothing of it is touched after
  // Start. The target keeps its own reference for the text.
  nwUrl target(&m_newLocation);
  const char* text = target.GetText();
  if (config->redirectKind) m_request.SetKind(config->redirectKind);
  m_currentUrl.Assign(&target);
  m_newLocation.Clear();
  if (session) session->Start(text, this);
  if (target.Record()) target.Record()->CountDownUse();
}

// The protocol session's operations --------------------------------------------

void nwTransaction::SetSession(nwProtocolSession* session, uintptr_t arg) {
  (void)arg;
  // A replaced session is only detached, not aborted; ending it is left to others.
  if (m_session && m_session != session) m_session->SetTransaction(nullptr);
  m_session = session;
}

fwResult nwTransaction::GetContentType(char* buffer, int32_t size) {
  nwRequestData* data = m_request.Record();
  return CopyOut(data ? data->contentType : nullptr, buffer, size);
}

int32_t nwTransaction::GetPostData(void* buffer, int32_t* length) {
  // Form fields are folded into the post data first.
  int32_t probe = 0;
  // The call is made for its effect on the record, so the length and address must be read after
  // it; the probe value is not used.
  m_request.GetPostData(nullptr, &probe);
  nwRequestData* data = m_request.Record();
  int32_t n = data ? static_cast<int32_t>(data->postLength) : 0;
  const char* bytes = data ? data->postData : nullptr;
  if (!buffer || !length) return n;
  // The full length n is returned in each case and *length is not changed. With n = 10, a buffer
  // of 11 gets the bytes and a zero byte, while one of 10 gets the address, which points into the
  // request's own data.
  if (*length > n) {
    if (n > 0 && bytes) std::memcpy(buffer, bytes, static_cast<size_t>(n));
    static_cast<uint8_t*>(buffer)[n] = 0;
    return n;
  }
  // Too small (a buffer of exactly the length has no room for the zero
  // byte): the first word receives the data's address, when the buffer
  // holds a word.
  if (*length >= static_cast<int32_t>(sizeof(uintptr_t))) {
    uintptr_t address = reinterpret_cast<uintptr_t>(bytes);
    std::memcpy(buffer, &address, sizeof address);
  }
  return n;
}

// The text is the request's referer, not its target URL. A missing or invalid referer gives an
// empty text and NW_OK.
fwResult nwTransaction::GetUrlText(char* buffer, int32_t size) {
  nwRequestData* data = m_request.Record();
  nwUrlData* record = data ? data->referer.Record() : nullptr;
  const char* text = nullptr;
  if (record && !record->invalid) {
    nwUrlData::Compose(record);
    text = record->composed;
  }
  fwResult r = CopyOut(text, buffer, size);
  if (record) record->CountDownUse();
  return r;
}

fwResult nwTransaction::DeliverData(int32_t length, uint8_t* bytes) {
  if (!bytes || length < 0) return NW_FAIL;
  // A zero byte follows the bytes while they are delivered.
  uint8_t kept = bytes[length];
  bytes[length] = 0;
  nwEventRecord record = Record(nwRequestEventKind::Data);
  record.data = nwDataEvent{length, bytes};
  Deliver(record);
  bytes[length] = kept;
  return NW_OK;
}

void nwTransaction::OnDropped() {
  // The session is forgotten but the handle and link stay, so the transaction lives on and still
  // owes its end event.
  m_session = nullptr;
  Queue(nwRequestEventKind::Dropped);
}

fwResult nwTransaction::SetSessionWord(uintptr_t arg, uint32_t word) {
  (void)arg;
  m_sessionWord = word;
  return FW_OK;
}

fwResult nwTransaction::GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) {
  nwRequestData* data = m_request.Record();
  if (cacheMode) {
    *cacheMode = data ? static_cast<uint32_t>(data->kind) : 0;
    // A redirected transaction is on a new location.
    if (m_currentUrl.Record()) *cacheMode = 1;
  }
  if (groupId) *groupId = data ? data->groupId : 0;
  // The copy's result is not passed on: headers that do not fit arrive as an empty text, with
  // NW_OK returned.
  if (buffer && size > 0) CopyOut(data ? data->headers : nullptr, buffer, size);
  return NW_OK;
}

fwResult nwTransaction::ReportConnectionWord() {
  nwSessionConfig* config = Config();
  nwEventRecord record = Record(nwRequestEventKind::Auth);
  record.auth = nwAuthEvent{config ? config->authKind : 0};
  Deliver(record);
  return NW_OK;
}

// The words of a plug-in's notice: the transaction acts on the same kinds
// as in Report.
fwResult nwTransaction::Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  // The answer starts as FW_FAIL; a Location notice replaces it with the parse result, and the
  // listener may change it during delivery. The group id travels in p2, and p1 is the location or
  // part key.
  nwNoticeEvent notice = {code, p1, p2, p3, FW_FAIL};
  switch (static_cast<nwSessionEventKind>(code)) {
    case nwSessionEventKind::Location:
      notice.result = TakeLocation(reinterpret_cast<const char*>(p1));
      break;
    case nwSessionEventKind::Group:
      m_groupId = static_cast<uint32_t>(p2);
      break;
    case nwSessionEventKind::PartDone:
      StartLinked(static_cast<uint32_t>(p2), reinterpret_cast<const char*>(p1));
      break;
    default:
      break;
  }
  return DeliverNotice(notice);
}

fwResult nwTransaction::Report(const nwSessionEvent& event) {
  nwNoticeEvent notice = event.Notice();
  switch (event.kind) {
    case nwSessionEventKind::Location:
      notice.result = TakeLocation(event.location.location);
      break;
    case nwSessionEventKind::Group:
      m_groupId = event.group.groupId;
      break;
    case nwSessionEventKind::PartDone:
      StartLinked(event.part.groupId, event.part.key);
      break;
    default:
      break;
  }
  return DeliverNotice(notice);
}

fwResult nwTransaction::TakeLocation(const char* location) {
  const fwResult parsed = m_newLocation.Parse(location);
  // Clearing a failed parse makes the validity test in Redirect turn the redirect down.
  if (fw_Failed(parsed)) m_newLocation.Clear();
  return parsed;
}

void nwTransaction::StartLinked(uint32_t groupId, const char* key) {
  // When an outer call already holds the running guard, took is false and the release is left to
  // that call. Only the call that took the guard gives it back.
  const bool took = nwScheduler::TakeRunning(m_scheduler.RunningGuard());
  m_scheduler.StartLinkedRequest(groupId, key);
  if (took) nwScheduler::ReleaseRunning(m_scheduler.RunningGuard());
}

fwResult nwTransaction::DeliverNotice(nwNoticeEvent& notice) {
  // Cancelling silences the callback only; the location, group or linked start was already handled
  // before this point.
  if (m_cancelled || !m_handle) return notice.result;
  nwEventRecord record = Record(nwRequestEventKind::Notice);
  // A pointer to the caller's stack notice is enough because delivery is immediate, and it lets
  // the receiver's answer be read back below.
  record.notice = &notice;
  Deliver(record);
  return notice.result;
}

void nwTransaction::Complete() {
  if (m_session) {
    nwProtocolSession* session = m_session;
    m_session = nullptr;
    // The session is detached and not aborted, and this happens before the end is reported, so it
    // keeps no pointer to the object deleted below. Callers must not touch the transaction after
    // Complete.
    session->SetTransaction(nullptr);
  }
  DropLink();
  if (m_url.Record()) m_url.Record()->CountDownUse();
  if (m_handle) ReportEnd();
  delete this;
}

fwResult nwTransaction::GetBodyFileName(char* buffer, int32_t* length) {
  return m_request.GetBodyFile(buffer, length);
}

uintptr_t nwTransaction::GetPartChain() {
  nwRequestData* data = m_request.Record();
  return data ? reinterpret_cast<uintptr_t>(data->parts) : 0;
}

fwResult nwTransaction::GetPutData(uint8_t* buffer, int32_t* length) {
  return m_request.GetPutData(reinterpret_cast<char*>(buffer), length);
}

fwResult nwTransaction::GetPutFileName(char* buffer, int32_t* length) { return m_request.GetPutFile(buffer, length); }

fwResult nwTransaction::GetPutContentType(char* buffer, int32_t size) {
  nwRequestData* data = m_request.Record();
  // Unlike GetContentType, which gives an empty text and NW_OK when no type is set, a missing type
  // is a failure here and the buffer is left untouched.
  if (!data || !data->putContentType) return NW_FAIL;
  return CopyOut(data->putContentType, buffer, size);
}

fwResult nwTransaction::UrlOperation(uintptr_t p1, uintptr_t p2, uintptr_t p3, uintptr_t p4) {
  // The answers come from the URL the request was submitted with, even after a redirect. An
  // unknown selector returns NW_FAIL without touching the buffer.
  if (!Valid(m_url)) return NW_FAIL;
  // The URL object's getter of the same role: p1 selects it (the text
  // getters of IUrl by slot), p2 and p3 are its buffer and size.
  (void)p4;
  switch (p1) {
    case NW_URLOP_USER:
      return m_url.GetUser(reinterpret_cast<char*>(p2), reinterpret_cast<int32_t*>(p3));
    case NW_URLOP_PASSWORD:
      return m_url.GetPassword(reinterpret_cast<char*>(p2), reinterpret_cast<int32_t*>(p3));
    case 9:
      return m_url.GetPath(reinterpret_cast<char*>(p2), reinterpret_cast<int32_t*>(p3));
    case 14:
      return m_url.GetText(reinterpret_cast<char*>(p2), reinterpret_cast<int32_t*>(p3));
    case 16:
      return m_url.GetHost(reinterpret_cast<char*>(p2), reinterpret_cast<int32_t*>(p3));
    case 17:
      return m_url.GetQuery(reinterpret_cast<char*>(p2), reinterpret_cast<int32_t*>(p3));
    default:
      return NW_FAIL;
  }
}
