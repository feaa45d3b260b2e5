/*
 * Builds and tears down the base HTTP session, prepares its requests and reports finished
 * exchanges to the traffic observers; a small adapter lets a session reach the network context's
 * units through its services interface. BeginRequest comes first and gives the exchange a fresh
 * holder and an empty send queue, PrepareRequest then fills the writer's record from the
 * transaction, and CheckSendQueue tells whether the written request was stored whole. SetState
 * records how an exchange stands and, for certain codes, calls NotifyObservers, which gathers its
 * record from the URL, the configuration's headers and the open cache entry. The methods share the
 * URL, holder, send queue and cache entry, which may be null except for the URL, so each is tested
 * before use.
 */
#include "network/http/nwHttpSession.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwText.h"
#include "framework/fwIFile.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/stClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"
#include "network/auth/nwAuthStore.h"
#include "network/http/nwMimeSessions.h"
#include "network/http/nwBodyStoreChoice.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwObserverRegistry.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwSession.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/nwSendBuffer.h"
#include "network/http/transport/nwTunnelPark.h"
#include "storage/stStorage.h"

namespace {

constexpr const char kFilePrefix[] = "file://";
// The terminating zero is left out, so only the seven visible characters are compared.
constexpr size_t kFilePrefixLength = sizeof kFilePrefix - 1;
// Storage attribute kind of named texts.
constexpr int32_t kAttributeKind = 8;

// The composed text of a URL object (null when it has none); the use the
// composition counted is given back by Done.
struct ComposedText {
  // A null or invalid record leaves text null. The destructor gives a use back only when text is
  // set, so a record that was never composed is not counted down.
  explicit ComposedText(nwUrl* url) : record(url ? url->Record() : nullptr) {
    if (record && !record->invalid) {
      nwUrlData::Compose(record);
      text = record->composed;
    }
  }
  ~ComposedText() {
    if (record && text) record->CountDownUse();
  }
  // A copy would count the same use down twice.
  ComposedText(const ComposedText&) = delete;
  ComposedText& operator=(const ComposedText&) = delete;
  nwUrlData* record;
  const char* text = nullptr;
};

}  // namespace

namespace {

// The session's services over the network context's members and units.
class ComponentSessionServices final : public nwSessionServices {
 public:
  explicit ComponentSessionServices(nwNetworkContext& context) : m_context(context) {}
  nwHttpWriterServices& Writer() override { return m_context.WriterServices(); }
  nwCookieStore* Cookies() override { return m_context.CookieStore(); }
  nwHeadObserver* Heads() override { return m_context.SessionHeads(); }
  IHTTPcache* OpenCacheStore(nwProtocolLayer* lower, const char* url, uint32_t group, int32_t listed,
                             const char* configText) override {
    // The choice object lives for this one call; only the store it creates is handed on.
    return nwBodyStoreChoice(m_context.StoreFactories()).Create(lower, url, group, listed, configText);
  }
  nwStoreFactories& StoreFactories() override { return m_context.StoreFactories(); }
  nwNetworkSettings* Settings() override { return m_context.Settings(); }
  nwProxySettings* ProxySettings() override { return m_context.ProxySettings(); }
  nwConnectionPool* ConnectionPool() override { return m_context.ConnectionPool(); }
  nwObserverRegistry* Observers() override { return m_context.ObserverRegistry(); }
  nwScheduler* Scheduler() override { return m_context.Scheduler(); }
  nwHttpCache* PeekHttpCache() override { return m_context.httpCache; }
  nwCacheServices& CacheServices() override { return m_context; }
  // Every Mime call accepts a null list, because a session has none until one is made: lookups
  // then answer false or 0 and the other calls do nothing.
  bool MimeFindByUrl(nwMimeSessionList* list, const char* url) override { return list && list->FindByUrl(url); }
  void MimeClearOwner(nwMimeSessionList* list) override {
    if (list) list->ClearSession();
  }
  void MimeDestroy(nwMimeSessionList* list) override { delete list; }
  nwMimeSessionList* MimeCreate(nwHttpSession* owner) override {
    return new (std::nothrow) nwMimeSessionList(owner, *this);
  }
  int32_t MimeOpen(nwMimeSessionList* list, nwUrl* url, const char* contentType) override {
    return list ? list->Open(url, contentType) : 0;
  }
  void MimeAddName(nwMimeSessionList* list, const char* url, const char* name) override {
    if (list) list->AddName(url, name);
  }
  void MimeMarkFirst(nwMimeSessionList* list, const char* url) override {
    // The list is searched by URL text at each call, so no handler session pointer is kept between
    // calls. A URL without a record is passed over silently.
    if (nwMimeSession* session = list ? list->FindByUrl(url) : nullptr) session->MarkFirst();
  }
  void MimeStart(nwMimeSessionList* list, const char* url, int32_t registerOnly) override {
    if (nwMimeSession* session = list ? list->FindByUrl(url) : nullptr) session->Start(url, registerOnly);
  }
  int32_t MimeWrite(nwMimeSessionList* list, const char* url, const uint8_t* data, int32_t length) override {
    nwMimeSession* session = list ? list->FindByUrl(url) : nullptr;
    return session ? session->Write(data, length, url) : 0;
  }
  void ForgetCredentials(nwSessionConfig* config, uint8_t isProxy, nwUrl* url) override {
    if (nwAuthStore* store = m_context.AuthStore()) store->RemoveForUrl(config, isProxy, url);
  }

 private:
  nwNetworkContext& m_context;
};

}  // namespace

nwSessionServices& nwNetworkContext::SessionServices() {
  // Made at the first call with that call's context and kept until the program ends. Sessions hold
  // a reference to it, so it has to outlive them.
  static ComponentSessionServices services(*this);
  return services;
}

// ------------------------------------------------------------ life cycle

nwHttpSession::nwHttpSession(nwSessionConfig* descriptor, nwSessionServices& sessionServices)
    : services(sessionServices), config(descriptor) {
  if (config) config->AddRef();
  sendQueue = new (std::nothrow) nwByteQueue(this);
  ReadSettings();
}

void nwHttpSession::ReadSettings() {
  // Read from the store once and kept until it changes (see
  // nwRequestSettings); a session made without the settings record reads
  // them for itself.
  nwNetworkSettings* settings = services.Settings();
  // Stands at function level because `read` may refer into it when there is no settings record.
  nwRequestSettings own;
  const nwRetrySettings& read = (settings ? settings->requestSettings : own).Retries();
  retries = retriesLeft = read.retries;
  uploadRetriesLeft = read.uploadRetries;
  authRetries = read.authRetries;
}

nwHttpSession::~nwHttpSession() {
  // Done first, while the object is still whole, so that the park cannot hand out a session that
  // is being destroyed.
  nwTunnelPark::Forget(this);
  if (lookupTimer) lookupTimer->Stop();
  // Needs both the list and the URL, so it runs before MimeDestroy further down.
  if (mimeSessions && IsUrlListed(&url)) services.MimeClearOwner(mimeSessions);
  if (config) {
    // The member is cleared before the release, so anything the release sets off finds no
    // configuration here.
    nwSessionConfig* c = config;
    config = nullptr;
    c->Release();
  }
  for (IHTTPcache** slot : {&cacheEntry, &cacheEntry2}) {
    IHTTPcache* entry = *slot;
    *slot = nullptr;
    if (!entry) continue;
    // An answer of 0 from Commit leaves the store to be deleted here; after any other answer the
    // session merely lets go of it.
    if (!entry->Commit(groupId, 0)) delete entry;
  }
  if (holder) {
    // The holder is reference counted and may outlive the session, so it must lose its pointer to
    // this listener before the reference is given back.
    holder->SetListener(nullptr);
    nwRequestInfoHolder* h = holder;
    holder = nullptr;
    h->Release();
  }
  delete sendQueue;
  sendQueue = nullptr;
  fw_Free(pieceBlock);
  pieceBlock = nullptr;
  fw_Free(cacheGroup);
  cacheGroup = nullptr;
  if (mimeSessions) {
    services.MimeDestroy(mimeSessions);
    mimeSessions = nullptr;
  }
  for (ITimer** slot : {&lookupTimer, &reconnectTimer}) {
    if (*slot) {
      (*slot)->Stop();
      (*slot)->Release();
      *slot = nullptr;
    }
  }
}

// ------------------------------------------------------- small operations

const char* nwHttpSession::OnFileProgress(const char* fileName, uint32_t) { return fileName; }

bool nwHttpSession::ReportPartOnce() {
  const bool listed = IsUrlListed(&url);
  if (listed && !partReported) {
    ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Part));
    partReported = 1;
  }
  return listed;
}

bool nwHttpSession::IsUrlListed(nwUrl* u) {
  if (!mimeSessions || !u) return false;
  // The text stays valid only while this object lives, so the lookup has to finish inside this
  // scope.
  ComposedText text(u);
  return IsListed(text.text);
}

bool nwHttpSession::IsListed(const char* text) {
  if (!mimeSessions || !text) return false;
  return services.MimeFindByUrl(mimeSessions, text);
}

void nwHttpSession::SetState(int32_t code, int32_t argument) {
  state = code;
  stateArg = argument;
  // The flag is only added here, never cleared: once set by a direct session it stays through
  // later state changes.
  if (direct) responseFlags |= NW_RF_ENDS_EXCHANGE;
  switch (code) {
    case NW_HTTP_COMPLETE:
    case NW_HTTP_NOT_MODIFIED_NO_ENTRY:
    case NW_HTTP_TOO_LARGE:
    case NW_HTTP_PARSE_ERROR_0:
      NotifyObservers();
      break;
    case NW_HTTP_DIRECT_UNREADABLE:
    case NW_HTTP_ROOT_PART_REFUSED:
    case NW_HTTP_PARTIAL_MISMATCH:
    case NW_HTTP_CACHE_ENTRY_FAILED:
      if (receivedBytes) NotifyObservers();
      break;
    default:
      break;
  }
}

// Gathers one record on the stack and passes it on synchronously. Its URL text, header copy and
// error text belong to this call or to the session, so an observer that needs them later has to
// copy them.
void nwHttpSession::NotifyObservers() {
  nwObserverRegistry* registry = services.Observers();
  if (!registry || registry->IsEmpty()) return;
  nwObservedTransaction record = {};
  record.receivedBytes = receivedBytes;
  // The transport's socket object identifies the connection.
  if (nwProtocolLayer* layer = nwProtocolChain::FindLayer(lower, nwProtocolChain::kTransportType)) {
    ISocket* socket = nullptr;
    static_cast<nwLayerConnection*>(layer)->GetSocket(&socket);
    record.socket = reinterpret_cast<uintptr_t>(socket);
    // The reference is given back at once; the stored value serves for comparison only and keeps
    // no socket alive.
    if (socket) socket->Release();
  }
  ComposedText text(&url);
  record.url = text.text;
  record.urlLength = text.text ? uint32_t(std::strlen(text.text)) : 0;
  // The status the configuration's header list carries; nothing sets that
  // word today, so the last final status stands in while it is 0 (else an
  // error body would never reach the observers).
  record.status = config ? int32_t(config->headers.Tag()) : 0;
  if (!record.status) record.status = lastStatus;
  // Integer division gives the class: 404 becomes 4 and 503 becomes 5, so their bodies are read as
  // error text, while 304 becomes 3 and reports only a length.
  const int32_t statusClass = record.status / 100;
  errorText[0] = 0;
  if (cacheEntry && (statusClass == 4 || statusClass == 5)) {
    int32_t n = cacheEntry->Read(errorText, NW_ERROR_TEXT_MAX);
    if (n < 0) n = 0;
    // The buffer has 501 bytes, so the count is held within 0 to 500 and the closing zero always
    // fits.
    if (n > NW_ERROR_TEXT_MAX) n = NW_ERROR_TEXT_MAX;
    errorText[n] = 0;
    record.errorLength = uint32_t(n);
  } else {
    int32_t length = cacheEntry ? cacheEntry->GetBodyLength() : 0;
    record.errorLength = length > 0 ? uint32_t(length) : 0;
  }
  errorText[NW_ERROR_TEXT_MAX] = 0;
  record.errorText = errorText;
  char* headers = nullptr;
  if (config) {
    int32_t size = 0;
    // Asked twice: without a buffer for the size, then with a block one byte larger. If the second
    // call fails the copy becomes an empty text with length 0; if the block cannot be had, headers
    // stays null.
    if (fw_Succeeded(config->headers.GetRawText(nullptr, &size)) && size > 0) {
      headers = static_cast<char*>(fw_Alloc(size_t(size) + 1));
      int32_t capacity = size + 1;
      if (headers && fw_Succeeded(config->headers.GetRawText(headers, &capacity))) {
        record.headerLength = uint32_t(capacity);
      } else if (headers) {
        headers[0] = 0;
      }
    }
  }
  record.headers = headers;
  registry->Notify(NW_OBSERVE_TRANSACTION, &record);
  fw_Free(headers);
}

// ------------------------------------------------------ request records

void nwHttpSession::PrepareRequest(nwRequestHead* head) {
  if (!transaction || !head) return;
  uint32_t capacity = 0;
  char* buffer = nw_GetSendBuffer(services.Settings(), &capacity);
  if (buffer && capacity) {
    // The referring page, parsed and composed again.
    buffer[0] = 0;
    transaction->GetUrlText(buffer, int32_t(capacity));
    fw_Free(head->referer);
    head->referer = nullptr;
    if (buffer[0]) {
      nwUrl referer;
      referer.Parse(buffer);
      // Declared after referer and so destroyed before it: the use is given back while the URL
      // object still holds its record.
      ComposedText text(&referer);
      if (text.text) head->referer = fw_StrNCopy(text.text, std::strlen(text.text));
    }
    // The form body's content type.
    buffer[0] = 0;
    transaction->GetContentType(buffer, int32_t(capacity));
    fw_Free(head->contentType);
    head->contentType = buffer[0] ? fw_StrNCopy(buffer, std::strlen(buffer)) : nullptr;
  }
  // Has to come before the URL is assigned to the head below, so that the user and password are
  // already in it.
  TakeUserInfo();
  // In mode 12 the body already in the head is kept untouched.
  if (cacheMode != 12) {
    fw_Free(head->body);
    head->body = nullptr;
    head->bodyLength = 0;
    int32_t length = 0;
    if (buffer && capacity) {
      int32_t size = int32_t(capacity);
      length = transaction->GetPostData(buffer, &size);
    } else {
      length = transaction->GetPostData(nullptr, nullptr);
    }
    if (length > 0) {
      auto* body = static_cast<uint8_t*>(fw_Alloc(size_t(length) + 1));
      if (body) {
        // Equality counts as too long because of the closing zero: with a capacity of 4096, a body
        // of 4095 bytes is copied from the buffer and one of 4096 is fetched again into its own
        // block.
        if (!buffer || uint32_t(length) >= capacity) {
          // Too long for the shared buffer: asked again into the block.
          int32_t size = length + 1;
          transaction->GetPostData(body, &size);
        } else {
          std::memcpy(body, buffer, size_t(length));
        }
        // The zero is not part of bodyLength. When the block could not be allocated, the head
        // keeps a null body and length 0.
        body[length] = 0;
        head->body = body;
        head->bodyLength = length;
      }
    }
  }
  // A kind already chosen wins; only 0 is replaced by the cache mode.
  if (head->kind == 0) head->kind = int32_t(cacheMode);
  head->authRetries = authRetries;
  // Nothing is assigned when both URL objects already share one record.
  if (url.Record() != head->url.Record()) head->url.Assign(&url);
  head->cacheEntry = cacheEntry;
  head->info = holder ? holder->GetInfo() : nullptr;
  head->httpVersion = httpVersion;
  head->headerText = cacheGroup;
}

// Asks for the lengths first, then for the texts. Without a user the URL is left as it was. The
// transaction must be set, which PrepareRequest has checked.
void nwHttpSession::TakeUserInfo() {
  int32_t userLength = 0;
  int32_t passwordLength = 0;
  if (transaction->UrlOperation(NW_URLOP_USER, 0, reinterpret_cast<uintptr_t>(&userLength), 0) != NW_OK) return;
  // A user without a password has an empty one.
  if (transaction->UrlOperation(NW_URLOP_PASSWORD, 0, reinterpret_cast<uintptr_t>(&passwordLength), 0) != NW_OK)
    passwordLength = 0;
  auto* user = static_cast<char*>(fw_Alloc(size_t(userLength) + 1));
  auto* password = static_cast<char*>(fw_Alloc(size_t(passwordLength) + 1));
  if (user && password) {
    // The size passed in includes the closing zero: a user of 3 characters gives a block and a
    // size of 4.
    int32_t size = userLength + 1;
    user[0] = 0;
    password[0] = 0;
    transaction->UrlOperation(NW_URLOP_USER, reinterpret_cast<uintptr_t>(user), reinterpret_cast<uintptr_t>(&size), 0);
    size = passwordLength + 1;
    // For an empty password the call is skipped and the zero written above stands as the text.
    if (passwordLength)
      transaction->UrlOperation(NW_URLOP_PASSWORD, reinterpret_cast<uintptr_t>(password),
                                reinterpret_cast<uintptr_t>(&size), 0);
    url.SetUserInfo(user, password);
  }
  // The texts are not left behind in freed memory.
  if (user) std::memset(user, 0, size_t(userLength) + 1);
  if (password) std::memset(password, 0, size_t(passwordLength) + 1);
  fw_Free(user);
  fw_Free(password);
}

// Moves the authentication challenge out of the old holder, drops that holder, and offers the
// challenge to a new one through the record. The order matters: releasing the old holder first
// could free the challenge with it.
void nwHttpSession::RenewHolder() {
  // The challenge of the current description is carried on.
  nwBodyRecord record;
  if (nwRequestInfo* info = holder ? holder->GetInfo() : nullptr) {
    nwAuthChallenge& challenge = info->challenge;
    record.kind = challenge.kind;
    record.proxy = challenge.proxy;
    // Data moves only for kinds up to NW_AUTH_MSN; for higher kinds it stays with the old
    // description. The source pointer is cleared after the move so that only one side owns the
    // data.
    if (challenge.kind <= NW_AUTH_MSN) {
      record.data = challenge.data;
      challenge.data = nullptr;
    }
    record.extra = challenge.next;
    challenge.next = nullptr;
  }
  if (holder) {
    // A holder that is delivering keeps itself alive until it returns.
    holder->SetListener(nullptr);
    nwRequestInfoHolder* old = holder;
    holder = nullptr;
    old->Release();
  }
  holder = CreateHolder(&record);
  if (holder) {
    // Counts the session's own reference, which the next renewal or the destructor gives back.
    holder->AddRef();
    holder->SetListener(ResponseListenerEntry());
  }
  // What the new holder did not take.
  if (record.data || record.extra) {
    // Whatever is still set in the record has no owner, also when no holder could be made, so a
    // temporary challenge takes it over and frees it.
    nwAuthChallenge rest;
    rest.kind = record.kind;
    rest.data = record.data;
    rest.next = record.extra;
    rest.Clear();
    // rest's destructor frees the chain behind it.
  }
}

void nwHttpSession::BeginRequest() {
  RenewHolder();
  if (sendQueue) {
    sendQueue->Reset(this);
  } else {
    // The constructor's allocation may have failed; each new request tries again.
    sendQueue = new (std::nothrow) nwByteQueue(this);
  }
  queueFailureReported = 0;
  // What lives for one exchange starts again.
  contentRefused = 0;
  tooLarge = 0;
  maxEntrySize = 0;
  bodyReceived = -1;
}

// A missing queue counts as a failure, like a failed append. Repeated calls keep answering
// NW_FAIL, but the state and the event go out once until BeginRequest clears the flag.
fwResult nwHttpSession::CheckSendQueue() {
  if (sendQueue && !sendQueue->AppendFailed()) return NW_OK;
  if (!queueFailureReported) {
    // Set before reporting, so a call coming back in from the event does not report again.
    queueFailureReported = 1;
    SetState(NW_HTTP_CONNECT_FAILED, 0);
    ReportEvent(nwSessionEvent::Error(NW_HTTP_CONNECT_FAILED, 0));
  }
  return NW_FAIL;
}

// Attaches the push headers to the stored body's file, so it needs an open cache entry with a body
// path, a push URL and a description with raw headers. If one is missing, nothing is written.
void nwHttpSession::StorePushAttributes() {
  nwScheduler* scheduler = services.Scheduler();
  if (!scheduler || !cacheEntry) return;
  nwUrlData* record = url.Record();
  if (!record || record->scheme != NW_SCHEME_PUSH) return;
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  if (!info || !info->rawHeaders || !info->rawHeaders[0]) return;
  const char* path = cacheEntry->GetBodyPath();
  if (!path) return;
  IStorage* storage = nullptr;
  // Hands out a counted reference, given back at the end; a return added in between would have to
  // release it too.
  scheduler->GetStorage(&storage);
  if (!storage) return;
  const struct {
    const char* name;
    const char* text;
  } attributes[] = {{"ApplicationID", info->applicationId},
                    {"CallbackNumber", info->callbackNumber},
                    {"SpamID", info->reportSpam}};
  for (const auto& a : attributes) {
    // A header that was absent leaves its attribute unwritten.
    if (a.text) storage->SetInfo(path, kAttributeKind, a.name, a.text);
  }
  storage->Release();
}

// Walks the parts twice, because the totals must reach the transaction before the first single
// file does. Sizes are not kept from the first walk, so each file is asked again in the second.
// For a URL listed with a content-type handler no event is sent.
void nwHttpSession::ReportUploadSizes(const nwMultipartPart* parts) {
  int32_t total = 0;
  int32_t count = 0;
  for (const nwMultipartPart* p = parts; p; p = p->next) {
    const char* path = p->filePath && p->filePath[0] ? p->filePath : p->fileName;
    if (!path || !path[0]) continue;
    int32_t size = -1;
    if (!fw_Succeeded(GetFileSize(path, &size))) continue;
    // Empty files are left out of the count as well as the sum: files of 1000, 0 and 2500 bytes
    // give a count of 2 and a total of 3500, followed by two file events.
    if (size >= 1) {
      ++count;
      total += size;
    }
  }
  if (!total || !transaction) return;
  const bool listed = IsUrlListed(&url);
  if (!listed) transaction->Report(nwSessionEvent::UploadTotals(count, total));
  for (const nwMultipartPart* p = parts; p; p = p->next) {
    const char* path = p->filePath && p->filePath[0] ? p->filePath : p->fileName;
    if (!path || !path[0]) continue;
    int32_t size = -1;
    if (fw_Succeeded(GetFileSize(path, &size)) && size > 0 && !listed)
      transaction->Report(nwSessionEvent::File(nwSessionEventKind::UploadFile, path, uint32_t(size)));
  }
}

fwResult nwHttpSession::GetFileSize(const char* path, int32_t* size) {
  int32_t result = -1;
  fwResult answer = FW_FAIL;
  if (path && fw_StrNICmp(kFilePrefix, path, int(kFilePrefixLength)) == 0) {
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_FILE) && holder) {
      auto* file = holder.As<IFile>();
      if (fw_Succeeded(nw_OpenLocalFile(file, path))) {
        int32_t position = 0;
        // This interface is not asked for a size; the position reached after the seek is taken as
        // the length.
        if (fw_Succeeded(file->Seek(2, 0)) && fw_Succeeded(file->Tell(&position))) {
          result = position;
          answer = FW_OK;
        }
        // Runs whether or not the size was found, since the open succeeded.
        file->Close();
      }
    }
  } else if (path && path[0]) {
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_STORAGE_FILE) && holder) {
      auto* file = holder.As<IStorageFile>();
      if (fw_Succeeded(file->Open(path, STG_OPEN_READ))) {
        int32_t length = 0;
        if (fw_Succeeded(file->GetSize(&length))) {
          result = length;
          answer = FW_OK;
        }
        file->Close();
      }
    }
  }
  // Written on failure too, and an empty file gives 0 with FW_OK, so callers can tell it from the
  // -1 of a failure.
  if (size) *size = result;
  return answer;
}
