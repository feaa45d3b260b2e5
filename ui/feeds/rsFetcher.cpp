// Feed fetches over the network's sessions, and the feed's side of them.
#include "ui/feeds/rsFetcher.h"

#include <new>

#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/ids/stClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "framework/engine/nwClientTables.h"
#include "network/http/nwHttpSession.h"
#include "ui/feeds/rsFeedParser.h"
#include "ui/feeds/rsFeedText.h"
#include "ui/feeds/rsRecords.h"

namespace {

constexpr int32_t kRequestGet = 1;
// The network could not store the body: not a failure of the transfer.
constexpr uintptr_t kStoreFailed = 22;
// The settings entry of the items a feed keeps (an integer).
constexpr uint32_t kSettingInteger = 3;
// Bodies beyond this size are not read into memory.
constexpr int32_t kMaxBody = 16 << 20;

rsFetcher* FetcherOf(uintptr_t context) { return reinterpret_cast<rsFetcher*>(context); }

}  // namespace

rsFetcher::~rsFetcher() {
  if (m_session) {
    m_session->Cancel();
    m_session->Release();
  }
}

bool rsFetcher::Start(const char* url, rsFeed* feed) {
  if (!url || !*url || m_session) return false;
  fwRef session, urlObject, request;
  if (!fw_CreateInstance(&session, CLSID_NW_SESSION) || !session) return false;
  if (!fw_CreateInstance(&urlObject, CLSID_NW_URL) || !urlObject) return false;
  if (!fw_CreateInstance(&request, CLSID_NW_REQUEST) || !request) return false;
  auto* parsedUrl = urlObject.As<IUrl>();
  if (fw_Failed(parsedUrl->Parse(url))) return false;
  int32_t length = 0;
  if (fw_Failed(parsedUrl->GetText(nullptr, &length)) || length <= 0) return false;
  if (fw_Failed(request.As<IRequest>()->Init(urlObject.Get(), nullptr, kRequestGet, nullptr, 0))) return false;
  const nwSessionCallbacks callbacks = {OnStarted, OnData, OnDropped, OnAuth, OnEvent, OnClosed,
                                        reinterpret_cast<uintptr_t>(this)};
  // The fetcher holds the session before the first callback can arrive.
  m_session = static_cast<ISession*>(session.Detach());
  m_feed = feed;
  if (fw_Failed(m_session->SubmitRequest(request.Get(), &callbacks))) {
    m_session->Release();
    m_session = nullptr;
    m_feed = nullptr;
    return false;
  }
  return true;
}

void rsFetcher::Cancel() {
  if (m_session) m_session->Cancel();
  m_owner = nullptr;
}

void rsFetcher::Destroy() {
  m_owner = nullptr;
  m_feed = nullptr;
  if (m_depth > 0) {
    // Inside one of this fetcher's callbacks: ended when it returns.
    if (m_session) m_session->Cancel();
    m_doomed = true;
    return;
  }
  delete this;
}

bool rsFetcher::Leave() {
  if (--m_depth == 0 && m_doomed) {
    delete this;
    return true;
  }
  return false;
}

uint32_t rsFetcher::GetCharset() const {
  if (uint32_t id = rs_CharsetFromHeaders(m_headers)) return id;
  if (m_contentType.IsEmpty()) return 0;
  fwString line("Content-Type: ");
  line += m_contentType;
  line += "\r\n";
  return rs_CharsetFromHeaders(line);
}

void rsFetcher::Report(int state) {
  rsFetchOwnerFn owner = m_owner;
  m_owner = nullptr;
  if (owner) owner(state, state == RS_FETCH_COMPLETED ? m_feed : nullptr, 0, m_context);
}

void rsFetcher::OnStarted(uintptr_t context) {
  rsFetcher* self = FetcherOf(context);
  if (!self || !self->m_owner) return;
  self->Enter();
  self->m_owner(RS_FETCH_STARTED, nullptr, 0, self->m_context);
  self->Leave();
}

void rsFetcher::OnData(uintptr_t, int32_t, const uint8_t*) {
  // The body is read from where the network stored it.
}

void rsFetcher::OnDropped(uintptr_t) {}

void rsFetcher::OnAuth(uintptr_t context) {
  // Feeds are fetched without credentials.
  if (rsFetcher* self = FetcherOf(context)) self->m_failed = true;
}

uint32_t rsFetcher::OnEvent(uintptr_t context, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t) {
  rsFetcher* self = FetcherOf(context);
  if (!self) return FW_OK;
  switch (kind) {
    case NW_HEV_CACHED:
    case NW_HEV_CACHE_BODY:
      if (p1) self->m_bodyPath.Assign(reinterpret_cast<const char*>(p1));
      break;
    case NW_HEV_CONTENT:
      self->m_contentType.Assign(p1 ? reinterpret_cast<const char*>(p1) : "");
      break;
    case NW_HEV_RESPONSE:
      // A later response (after a redirect) replaces what an earlier said.
      self->m_headers.Assign(p1 ? reinterpret_cast<const char*>(p1) : "");
      self->m_failed = p2 < 200 || p2 > 299;
      break;
    case NW_HEV_ERROR:
      if (p2 == kStoreFailed) break;
      self->m_failed = true;
      self->Enter();
      self->Report(RS_FETCH_FAILED);
      self->Leave();
      break;
    default:
      break;
  }
  return FW_OK;
}

void rsFetcher::OnClosed(uintptr_t context) {
  rsFetcher* self = FetcherOf(context);
  if (!self || !self->m_owner) return;
  self->Enter();
  self->Report(self->m_failed ? RS_FETCH_FAILED : RS_FETCH_COMPLETED);
  self->Leave();
}

// ------------------------------------------------------------ the feed's side

void rsFeed::DestroyFetcher() {
  rsFetcher* old = fetcher;
  fetcher = nullptr;
  if (old) old->Destroy();
}

bool rsFeed::StartFetch(rsFetchOwnerFn owner, void* context) {
  fw_GetCurrentTime(&info.lastFetch);
  // The number of items to keep is read at every fetch.
  fwRef holder;
  if (fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) && holder) {
    auto* store = holder.As<ISettingsStore>();
    mwSettingsEntry* entry = nullptr;
    int32_t limit = 0;
    uint32_t size = sizeof limit;
    if (fw_Succeeded(store->Find("FEED_SETTING", "MAXIMUM_FEED_ITEMS", &entry)) && entry &&
        fw_Succeeded(store->Read(entry, kSettingInteger, &limit, &size)))
      itemLimit = limit;
  }
  DestroyFetcher();
  fetcher = new (std::nothrow) rsFetcher(owner, context);
  if (!fetcher) return false;
  return fetcher->Start(info.url.text, this);
}

void rsFeed::CancelFetch() {
  if (fetcher) fetcher->Cancel();
  DestroyFetcher();
}

bool rsFeed::OnFetchComplete() {
  if (!fetcher || fetcher->BodyPath().IsEmpty()) return false;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_STORAGE_FILE) || !holder) return false;
  auto* file = holder.As<IStorageFile>();
  if (fw_Failed(file->Open(fetcher->BodyPath().GetString(), STG_OPEN_READ))) return false;
  int32_t size = 0;
  bool ok = fw_Succeeded(file->GetSize(&size)) && size > 0 && size <= kMaxBody &&
            fw_Succeeded(file->Seek(STG_SEEK_SET, 0));
  char* bytes = ok ? static_cast<char*>(fw_Alloc(size_t(size) + 1)) : nullptr;
  int32_t done = 0;
  while (bytes && done < size) {
    int32_t count = 0;
    if (fw_Failed(file->Read(bytes + done, size - done, &count)) || count <= 0) break;
    done += count;
  }
  file->Close();
  if (!bytes || done <= 0) {
    fw_Free(bytes);
    return false;
  }
  bytes[done] = 0;
  const bool parsed = ParseBody(bytes, uint32_t(done));
  fw_Free(bytes);
  if (parsed && stored) Save();
  return parsed;
}

bool rsFeed::ParseBody(const char* bytes, uint32_t length) {
  // The charset the response names; without one the document's own
  // declaration, else UTF-8, as XML says. A feed fetched by nobody (no
  // fetcher) is read in the converter's default.
  uint32_t charset = 70;
  if (fetcher) {
    charset = fetcher->GetCharset();
    if (!charset) charset = rs_CharsetFromDeclaration(bytes, length);
    if (!charset) charset = 51;
  }
  return rs_ParseFeedText(this, bytes, charset) == 1;
}
