// The HTTP session's cache step: the cache mode the transaction asks for,
// what happens before the network for each mode, the lookup with its
// expiry rules and cached redirects, storing a response with its lifetime,
// link entries that stand for redirects, and the stream store of a request
// served by a content-type handler part (see nwHttpSession.h). Runs on the
// UI thread; no locks.
#include <cctype>
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/cache/nwBodyStores.h"
#include "network/cache/nwCacheEntry.h"
#include "network/cache/nwHttpCache.h"
#include "network/cache/nwStorageSource.h"
#include "network/http/nwHttpSession.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/nwSession.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/nwSendBuffer.h"
#include "storage/stStorage.h"

namespace {


// Record flags of a cache entry.
constexpr uint16_t kRecordExplicit = 0x0001;
constexpr uint16_t kRecordGrouped = 0x0002;
constexpr uint16_t kRecordLinkGrouped = 0x0010;
constexpr uint16_t kRecordMustRevalidate = 0x0020;
constexpr uint16_t kRecordNoCache = 0x0080;
constexpr uint16_t kRecordNoStore = 0x0100;

// Cache flags of a response description.
constexpr uint32_t kInfoNoStore = 0x0020;
constexpr uint32_t kInfoNoCache = 0x0040;
constexpr uint32_t kInfoMustRevalidate = 0x0100;
constexpr uint32_t kInfoGrouped = 0x0200;
// StoreLink replaces exactly these bits in a link's flags with those of the response; the link's
// other flag bits keep their defaults.
constexpr uint32_t kLinkCopiedFlags = kInfoNoStore | kInfoNoCache | kInfoMustRevalidate | kInfoGrouped;

constexpr uint16_t kKindLink = 0x8001;
constexpr uint32_t kKindHtml = 0x1002;
// Tested as a single bit of the media code, while kKindHtml is compared with the whole code.
constexpr uint32_t kKindMultipart = 0x400;
constexpr uint32_t kGroupedExtra = 2592000;  // 30 days
// The counter is 0 in the outermost lookup and grows by one in each nested one. Redirects met at
// counts 0, 1 and 2 are followed inside the cache; the one met at count 3 sends its location to
// the network.
constexpr int32_t kMaxCachedRedirects = 3;
constexpr int32_t kAttributeKind = 8;
constexpr int32_t kAttributeBuffer = 512;

uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

// Typed reads of "HTTP_SETTING"; integers that are missing or unreadable
// are written back as 0.
class HttpSettings {
 public:
  bool Open() { return fw_CreateInstance(&m_holder, CLSID_SETTINGS_STORE) && m_holder; }
  bool Bool(const char* key, bool fallback) {
    auto* store = m_holder.As<ISettingsStore>();
    mwSettingsEntry* entry = nullptr;
    if (!store || !fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return fallback;
    uint8_t value = fallback ? 1 : 0;
    uint32_t size = sizeof value;
    if (!fw_Succeeded(store->Read(entry, CFG_TYPE_BOOL, &value, &size))) return fallback;
    return value != 0;
  }
  // An entry that Find does not deliver gives 0 with nothing written. Only an entry that is found
  // but cannot be read as an integer is overwritten with 0.
  int32_t IntOrZero(const char* key) {
    auto* store = m_holder.As<ISettingsStore>();
    mwSettingsEntry* entry = nullptr;
    if (!store || !fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return 0;
    int32_t value = 0;
    uint32_t size = sizeof value;
    if (fw_Succeeded(store->Read(entry, CFG_TYPE_INT, &value, &size))) return value;
    value = 0;
    store->Write(entry, CFG_TYPE_INT, &value, sizeof value);
    return 0;
  }

 private:
  fwRef m_holder;
};

// An engine-heap copy of the URL's composed text with the first occurrence
// of its host in lower case; null without text.
char* CacheKey(nwUrl* target) {
  const char* text = target ? target->GetText() : nullptr;
  if (!text) return nullptr;
  // The copy is made before the use count goes down, so the key no longer depends on the URL's own
  // text. The caller frees it with fw_Free.
  char* key = fw_StrCopy(text);
  target->Record()->CountDownUse();
  const char* host = target->Component(NW_URL_HOST);
  if (key && host && host[0]) {
    char* at = strstr(key, host);
    if (at) {
      for (size_t i = 0, n = strlen(host); i < n; ++i) at[i] = char(tolower(static_cast<unsigned char>(at[i])));
    }
  }
  return key;
}

// The list holds the strings as plain words and does not free them itself. The list object stays
// with the caller.
void FreeVisited(fwList* list) {
  for (fwWord w = list->GetFirst(); w; w = list->GetNext()) fw_Free(reinterpret_cast<char*>(w));
  list->RemoveAll();
}

}  // namespace

// Asks the transaction once and keeps a nonzero answer in cacheMode for later calls. A result of 0
// means there is no transaction or the mode was refused; on a refusal the connection has been
// released already.
uint32_t nwHttpSession::GetCacheMode(uintptr_t argument) {
  if (!transaction) return 0;
  if (cacheMode != 0) return cacheMode;
  transaction->SetSession(this, argument);
  fw_Free(cacheGroup);
  cacheGroup = nullptr;
  uint32_t mode = 1;
  uint32_t size = 0;
  char* text = nw_GetSendBuffer(services.Settings(), &size);
  // An empty string up front makes a buffer that GetCacheInfo leaves untouched read as "no group
  // name".
  if (text && size) text[0] = 0;
  if (fw_Failed(transaction->GetCacheInfo(&mode, &groupId, text, text ? int32_t(size) : 0))) mode = 0;
  if (text && size) {
    // The last byte is forced to zero so that fw_StrCopy stops inside the buffer even if the name
    // filled it.
    text[size - 1] = 0;
    if (text[0]) cacheGroup = fw_StrCopy(text);
  }
  if (mode == 0) {
    SetState(NW_HTTP_CACHE_MODE_REFUSED, 0);
    ReleaseConnection(1);
    return 0;
  }
  cacheMode = mode;
  if (config) config->redirectKind = int32_t(mode);
  return mode;
}

IHTTPcache* nwHttpSession::OpenCacheStore(const char* urlText, uint32_t group, int32_t listed,
                                          const char* configText) {
  return services.OpenCacheStore(lower, urlText, group, listed, configText);
}

// Commit's result decides ownership: on true the entry is not touched again here, on false it is
// deleted here. The field is cleared first, so the session keeps no pointer to an entry it has
// given away.
void nwHttpSession::CommitEntry() {
  IHTTPcache* entry = cacheEntry;
  cacheEntry = nullptr;
  if (entry && !entry->Commit(groupId, 0)) delete entry;
}

// Adds a copy that the list then owns, to be freed by FreeVisited. False covers a repeated text,
// an empty one and a failed allocation alike, and LookupCache takes each of them as a loop when
// there is no group.
bool nwHttpSession::AddVisited(fwList* list, const char* text) {
  if (!list || !text || !text[0]) return false;
  for (fwWord w = list->GetFirst(); w; w = list->GetNext()) {
    if (strcmp(reinterpret_cast<const char*>(w), text) == 0) return false;
  }
  char* copy = fw_StrCopy(text);
  if (!copy) return false;
  if (!list->AddTail(reinterpret_cast<fwWord>(copy))) {
    fw_Free(copy);
    return false;
  }
  return true;
}

// ------------------------------------------------------- before the network

bool nwHttpSession::ApplyCacheMode() {
  // 1
  if (groupId != 0 && cacheMode == 3) {
    cacheMode = 1;
    if (config) config->redirectKind = 1;
  }
  // 2
  if (cacheMode < 1 || cacheMode > 12) return true;
  // 3
  if (cacheMode == 1 || cacheMode == 5 || cacheMode == 6) {
    // Despite its name, a nonzero checkExpiry skips the usual freshness test: mode 5 takes a
    // stored copy whatever its age, unless STRONG_EXPIRE_CHECK objects. Mode 6 instead narrows
    // freshness to copies with an explicit expiry.
    const int32_t check = cacheMode == 5 ? 1 : 0;
    const int32_t revalidate = cacheMode == 6 ? 1 : 0;
    if (LookupCache(&url, check, revalidate)) {
      if (config && config->immediateStart && transaction) transaction->Report(nwSessionEvent::Response(nullptr, 0));
      responseFlags = 0;
      // A session reused for a redirect holds a connection that is still
      // being served; it cannot be given back here, so the finish stops
      // the service and gives it back (else the session and its
      // connection would be left without a transaction for good).
      const int32_t released = ReleaseConnectionAgain(1);
      // A loop of cached redirects (a page that redirects to itself among
      // them) ends the exchange as too many redirects do, with error 10,
      // not as if the connection had gone; a release that failed has
      // reported it and finished already.
      if (state == NW_HTTP_REDIRECT_FAILED && transaction) ReportEvent(nwSessionEvent::Error(state, stateArg));
      Finish(released ? 0 : 1);
      return false;
    }
    // On an ordinary miss LookupCache leaves the opened entry in cacheEntry, and StoreInCache
    // later fills it with the network's response.
    return true;
  }
  // Mode 2 never reaches the network: hit or miss, the connection is released and false is
  // returned. On a miss the entry is deleted without a commit, because no response will come to
  // fill it.
  if (cacheMode == 2) {
    if (!LookupCache(&url, 1, 0)) {
      IHTTPcache* entry = cacheEntry;
      cacheEntry = nullptr;
      delete entry;
      SetState(NW_HTTP_NOT_IN_CACHE, 0);
    }
    ReleaseConnection(1);
    return false;
  }
  // 4
  if (cacheMode == 3 || cacheMode == 7 || cacheMode == 9 || cacheMode == 10 || cacheMode == 12) {
    if (!cacheEntry) {
      const char* text = url.GetText();
      if (text) url.Record()->CountDownUse();
      const bool listed = IsUrlListed(&url);
      cacheEntry = OpenCacheStore(text, groupId, listed, config ? config->text : nullptr);
      if (!cacheEntry) ReportEvent(nwSessionEvent::Error(NW_HTTP_CACHE_ENTRY_FAILED, 0));
      // Marks the part store as already in use, which keeps SwapForPart from replacing this entry
      // later.
      if (listed) partStoreUsed = 1;
    }
  }
  return true;
}

// True means the request has ended, whether the copy was found or not; false means the URL has
// another scheme and the caller goes on. The lookup passes checkExpiry as 1, so age alone does not
// rule a copy out.
bool nwHttpSession::ServeCidOnly() {
  nwUrlData* record = url.Record();
  if (!record || record->scheme != NW_SCHEME_CID) return false;
  if (!LookupCache(&url, 1, 0)) {
    IHTTPcache* entry = cacheEntry;
    cacheEntry = nullptr;
    delete entry;
    SetState(NW_HTTP_INVALID_URL, 0);
  }
  ReleaseConnection(1);
  return true;
}

// ------------------------------------------------------------------ lookup

bool nwHttpSession::LookupCache(nwUrl* target, int32_t checkExpiry, int32_t revalidate, fwList* visited,
                                int32_t* depth) {
  // 1
  if (cacheEntry) CommitEntry();
  // 2
  char* key = CacheKey(target);
  if (!key) return false;
  const bool https = strstr(key, "https://") != nullptr;
  const char* configText = config ? config->text : nullptr;
  // 3
  cacheEntry = OpenCacheStore(key, groupId, IsListed(key), configText);
  if (!cacheEntry) ReportEvent(nwSessionEvent::Error(NW_HTTP_CACHE_ENTRY_FAILED, 0));
  if (IsUrlListed(target)) partStoreUsed = 1;
  ReportPartOnce();
  if (!cacheEntry) {
    SetState(NW_HTTP_CACHE_ENTRY_FAILED, 0);
    fw_Free(key);
    return false;
  }
  // 4
  IHTTPcache* store = cacheEntry;
  const uint16_t flags = store->GetRecordFlags();
  const bool grouped = (flags & kRecordGrouped) != 0;
  // A group asked for counts only if the record found is grouped; otherwise the rest of the
  // exchange runs without one.
  if (!grouped) groupId = 0;
  nwHttpCache* cache = services.PeekHttpCache();
  const int32_t option = cache ? cache->CacheOption() : 0;
  const uint32_t now = Now();
  bool serve = false;
  if (!checkExpiry) {
    // 5a
    if (flags != kRecordGrouped && (option == 1 || https)) {
      fw_Free(key);
      return false;
    }
    // 5b
    bool fresh = option != 0;
    // A nonzero cache option that got past 5a makes the copy fresh without a look at its expiry.
    if (!fresh) {
      const uint32_t expiry = store->GetExpiry();
      // An expiry equal to now still counts as fresh: with now at 1000, 1000 passes and 999 does
      // not. An expiry of 0 is never fresh, and with revalidate set only a record with an explicit
      // expiry can pass.
      fresh = (revalidate == 0 || (flags & kRecordExplicit)) && !(flags & kRecordMustRevalidate) && expiry != 0 &&
              expiry >= now;
    }
    if (!fresh) {
      // 5c: a stale grouped copy is given up and the entry opened again
      // without group.
      if (!(grouped && groupId != 0)) {
        fw_Free(key);
        return false;
      }
      const uint32_t group = groupId;
      // The old entry is committed or deleted before RemoveEntry drops it from the cache, and only
      // then is the key opened again, this time with group 0.
      cacheEntry = nullptr;
      if (!store->Commit(group, 0)) delete store;
      if (cache) cache->RemoveEntry(key, uint16_t(flags & 0xFF), group, 0);
      cacheEntry = OpenCacheStore(key, 0, IsListed(key), configText);
      if (!cacheEntry) {
        ReportEvent(nwSessionEvent::Error(NW_HTTP_CACHE_ENTRY_FAILED, 0));
        fw_Free(key);
        return false;
      }
      store = cacheEntry;
    }
    // 7
    const int32_t c = store->GetContentLength();
    serve = c != 0 && c != -1 && c == store->GetBodyLength() && c == store->GetStoredSize();
  } else {
    // 6
    HttpSettings settings;
    if (settings.Open() && settings.Bool("STRONG_EXPIRE_CHECK", false)) {
      const uint32_t expiry = store->GetExpiry();
      // The strict check refuses must-revalidate and no-cache records outright, but a no-store
      // record only once its expiry is missing or past.
      if ((flags & (kRecordMustRevalidate | kRecordNoCache)) ||
          ((flags & kRecordNoStore) && (expiry == 0 || expiry < now))) {
        fw_Free(key);
        return false;
      }
    }
    const int32_t c = store->GetContentLength();
    // Without the expiry test, an unknown length of -1 is good enough as long as there is a body;
    // a known length must still match both sizes.
    serve = store->GetBodyLength() != 0 && c != 0 &&
            (c == -1 || (c == store->GetBodyLength() && c == store->GetStoredSize()));
  }
  if (!serve) {
    fw_Free(key);
    return false;
  }

  // 8: serving.
  const int16_t status = store->GetStatus();
  if (status / 100 == 3) {
    // With keep at 1 SwapForPart hands back the same entry, so nothing is swapped while reading.
    store = SwapForPart(store->GetCacheId(), store->GetContentTypeCode(), store, 1);
    cacheEntry = store;
    char* location = nullptr;
    uint32_t linkGroup = 0;
    // When the entry holds no readable link it stays in cacheEntry, and the network's response can
    // replace it.
    if (!ReadLink(store, &location, &linkGroup)) {
      fw_Free(key);
      return false;
    }
    // The link's group becomes the session's, so the nested lookup opens the location within the
    // same group.
    groupId = linkGroup;
    // The link entry must be gone from the field before the nested lookup, which would otherwise
    // commit it in its first step.
    cacheEntry = nullptr;
    delete store;
    if (transaction) {
      lastStatus = status;
      // The text argument is a fragment joined to the location; a link has none.
      ReportEvent(nwSessionEvent::Location({location, nullptr, 0, int32_t(status), 0}));
      if (groupId != 0) ReportEvent(nwSessionEvent::Group(groupId));
    }
    const bool created = visited == nullptr;
    fwList* list = visited;
    int32_t* counter = depth;
    if (created) {
      list = new fwList();
      counter = static_cast<int32_t*>(fw_Alloc(sizeof(int32_t)));
      if (counter) *counter = 0;
    } else if (counter) {
      ++*counter;
    }
    bool answer = false;
    // Only locations are listed, not the first URL. A page that redirects to itself is added once
    // by the outer call, found again by the nested one, and ended there.
    const bool added = location && AddVisited(list, location);
    nwUrl next;
    if (list && counter && location && fw_Succeeded(next.Parse(location)) && next.Record() &&
        next.Record()->IsHttpLike()) {
      // From here the session's URL is the location, so a false answer makes the network request
      // go there and not to the first URL. The key in use was copied earlier and is not affected.
      url.Assign(&next);
      // Within a group a repeated location is not taken for a loop; there the depth limit alone
      // ends the chain.
      if (!added && groupId == 0) {
        SetState(NW_HTTP_REDIRECT_FAILED, 0);
        answer = true;
      } else if (*counter >= kMaxCachedRedirects) {
        // The chain goes on from the network: the response of the location
        // is stored under the location.
        char* nextKey = CacheKey(&url);
        cacheEntry = OpenCacheStore(nextKey, 0, 0, nullptr);
        fw_Free(nextKey);
        answer = false;
      } else {
        answer = LookupCache(&url, checkExpiry, revalidate, list, counter);
      }
    }
    // Only the call that made the list and the counter frees them; nested calls borrow both.
    if (created) {
      if (list) {
        FreeVisited(list);
        delete list;
      }
      fw_Free(counter);
    }
    fw_Free(location);
    fw_Free(key);
    return answer;
  }

  store = SwapForPart(store->GetCacheId(), store->GetContentTypeCode(), store, 1);
  cacheEntry = store;
  if (transaction) {
    ReportEvent(nwSessionEvent::Bare(nwSessionEventKind::Cached));
    // 401 and 407 ask for credentials and are not reported as errors. Other statuses from 400 to
    // 599 are, and the stored body is still delivered after the error.
    if (status >= 400 && status < 600 && status != 401 && status != 407) {
      transaction->Report(nwSessionEvent::Error(NW_HTTP_ERROR_STATUS, int32_t(status)));
    }
    nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
    transaction->SetSessionWord(reinterpret_cast<uintptr_t>(info), uint32_t(int32_t(status)));
    const char* path = store->GetBodyPath();
    ReportEvent(nwSessionEvent::CacheBody(path, 0));
    // For a URL with a handler part the transaction gets the body path but no content type,
    // disposition, dates, refresh or group.
    if (!IsUrlListed(&url)) {
      if (info) info->mediaCode = store->GetContentTypeCode();
      const char* dispositionType = store->GetDispositionType();
      const char* dispositionParam = store->GetDispositionParameter();
      if ((dispositionType && dispositionType[0]) || (dispositionParam && dispositionParam[0])) {
        ReportEvent(nwSessionEvent::Disposition(dispositionParam, dispositionType));
      }
      const char* type = store->GetContentTypeText();
      ReportEvent(nwSessionEvent::Content(type, store->GetContentTypeCode(), store->GetCharset()));
      ReportEvent(nwSessionEvent::CacheInfo(0, store->GetDate(), store->GetLastModified()));
      const uint32_t delay = store->GetRefreshDelay();
      if (delay > 0 && delay != 0xFFFFFFFFu) {
        // The buffer carries the attribute's name in and its value out. If the read fails, refresh
        // stays null and the delay is still reported.
        char buffer[kAttributeBuffer] = "RefreshTime";
        const char* refresh = nullptr;
        nwStorageRef storage(services.CacheServices());
        if (storage && fw_Succeeded(storage->GetInfo(path, kAttributeKind, buffer))) {
          buffer[kAttributeBuffer - 1] = 0;
          refresh = buffer;
        }
        ReportEvent(nwSessionEvent::Refresh(refresh, delay));
      }
      if (store->GetCacheId() != 0) ReportEvent(nwSessionEvent::Group(store->GetCacheId()));
    }
  }
  cacheEntry = nullptr;
  delete store;
  fw_Free(key);
  return true;
}

// ----------------------------------------------------------------- storing

void nwHttpSession::StoreInCache(nwRequestInfo* info, int32_t mode) {
  if (!cacheEntry || !info) return;
  const int32_t authKind = config ? config->authKind : 0;
  // 2
  int32_t lifetime = 0;
  // The default lifetime is for responses that say nothing about caching themselves; a restricting
  // flag, an expiry of their own or authKind 3 leaves it at 0.
  if (!(info->flags & (kInfoNoStore | kInfoNoCache | kInfoMustRevalidate)) && info->expiry == 0 && authKind != 3) {
    HttpSettings settings;
    if (!settings.Open()) return;
    if (info->mediaCode != kKindHtml || settings.Bool("APPLY_DEFAULT_CACHE_SECOND_ON_HTML", true)) {
      lifetime = settings.IntOrZero("DEFAULT_CACHE_SECOND");
    }
  }
  // 3
  HttpSettings settings;
  if (!settings.Open()) return;
  const int32_t precache = settings.IntOrZero("MIME_PRECACHE_DEFAULT");
  // 4
  if (authKind == 1) lifetime = 0;
  // 5
  uint32_t expiry = 0;
  uint16_t explicitFlag = 0;
  int32_t voidFlag = 0;
  if (mode != 0) {
    const uint32_t now = Now();
    // Equal date and expiry mean the response expires at once. Local time is used, so a server
    // clock that differs does not stretch the lifetime.
    if (info->date != 0 && info->expiry != 0 && info->date == info->expiry) {
      expiry = now;
    } else if (info->expiry != 0) {
      expiry = info->expiry;
      explicitFlag = kRecordExplicit;
      voidFlag = 1;
    } else {
      // A positive precache value wins over the default lifetime, even where step 4 has cleared
      // that. With now at 1000, precache 0 and lifetime 600 the expiry is 1600; with both 0 it is
      // 1000.
      const int32_t seconds = precache > 0 ? precache : lifetime;
      expiry = uint32_t(int64_t(now) + seconds);
    }
  }
  // 6
  if (!(info->flags & kInfoNoCache) && (info->flags & kInfoGrouped)) {
    expiry += kGroupedExtra;
    voidFlag = 1;
  }
  // 7
  if (IsUrlListed(&url)) expiry = 0;
  if (info->statusCode >= 400) expiry = 1;
  // 8
  if (mode == -1) {
    cacheEntry->Touch(expiry, voidFlag);
    return;
  }
  // 9
  if (info->mediaCode & kKindMultipart) {
    // A multipart response turns its entry into a link, and a link of this kind needs a group.
    // Without one the tick count supplies the number.
    if (groupId == 0) fw_GetTickCount(&groupId);
    cacheEntry = StoreLink(cacheEntry, groupId, expiry, 1, info);
    return;
  }
  // 10
  IHTTPcache* store = SwapForPart(groupId, uint16_t(info->mediaCode), cacheEntry, 0);
  cacheEntry = store;
  if (!store) return;
  store->Fill(info, expiry, explicitFlag);
  // The name is registered once per opening, since ClearOpened makes a later call skip this block.
  if (store->IsOpened()) {
    if (mimeSessions) services.MimeAddName(mimeSessions, store->GetKey(), store->GetBodyPath());
    store->ClearOpened();
  }
}

// Replaces an entry by the stream store when the URL is listed and no part store is in use yet.
// The old entry is deleted then, so callers must go on with the result; if no stream can be made,
// they get their own entry back.
IHTTPcache* nwHttpSession::SwapForPart(uint32_t cacheId, uint16_t contentKind, IHTTPcache* entry, int32_t keep) {
  (void)contentKind;
  if (keep || partStoreUsed || !IsUrlListed(&url)) return entry;
  IHTTPcache* stream = nwStreamHTTPcache::ConstructForRequest(services.CacheServices(), cacheId, &url);
  if (!stream) return entry;
  SetState(NW_HTTP_PART_SERVED, 0);
  partStoreUsed = 1;
  if (entry == cacheEntry) cacheEntry = nullptr;
  delete entry;
  return stream;
}

// Fills the entry with a made-up 302 header but writes no location; StoreLinkText adds that. A
// null info is allowed and leaves the copied fields at their defaults.
IHTTPcache* nwHttpSession::StoreLink(IHTTPcache* entry, uint32_t cacheId, uint32_t expiry, int32_t grouped,
                                     nwRequestInfo* info) {
  nwRequestInfo link;
  link.statusCode = 302;
  link.mediaCode = kKindLink;
  link.contentLength = 0;
  link.httpVersion = 11;
  if (info) {
    link.date = info->date;
    link.expiry = info->expiry;
    link.lastModified = info->lastModified;
    link.flags = (link.flags & ~kLinkCopiedFlags) | (info->flags & kLinkCopiedFlags);
    link.eternity = info->eternity;
    link.cacheGroup = info->cacheGroup.GetString();
    // The response's own cache rules are also kept on the session, apart from the link's header.
    multipartFlags[0] = (info->flags & kInfoNoStore) ? 1 : 0;
    multipartFlags[1] = (info->flags & kInfoMustRevalidate) ? 1 : 0;
    multipartFlags[2] = (info->flags & kInfoNoCache) ? 1 : 0;
    multipartExpiry = info->expiry;
  }
  IHTTPcache* store = SwapForPart(cacheId, kKindLink, entry, 0);
  if (!store) return nullptr;
  // StoreLinkText passes grouped as 0, so a link with a group gets kRecordGrouped alone, the one
  // flag word that LookupCache lets past option 1 and https.
  const uint16_t recordFlags = cacheId == 0 ? kRecordExplicit : (grouped ? kRecordLinkGrouped : kRecordGrouped);
  store->Fill(&link, expiry, recordFlags);
  return store;
}

// Once StoreLink has succeeded the entry is used up on every path: discarded after a failed write,
// otherwise committed or deleted. Callers must not touch it afterwards.
bool nwHttpSession::StoreLinkText(IHTTPcache* entry, const char* text, uint32_t cacheId, uint32_t expiry,
                                     nwRequestInfo* info) {
  if (!entry || !text || !info) return false;
  IHTTPcache* store = StoreLink(entry, cacheId, expiry, 0, info);
  if (!store) return false;
  const int32_t length = int32_t(strlen(text));
  // ReadLink reads exactly this many bytes. The closing zero is not stored; ReadLink adds it
  // again.
  store->SetContentLength(length);
  if (!store->Write(text, length)) {
    if (store == cacheEntry) cacheEntry = nullptr;
    store->Discard();
    return false;
  }
  if (store == cacheEntry) cacheEntry = nullptr;
  if (!store->Commit(cacheId, 0)) delete store;
  return true;
}

// On true the caller owns the text and frees it with fw_Free. On false neither output has been
// set.
bool nwHttpSession::ReadLink(IHTTPcache* store, char** text, uint32_t* cacheId) {
  if (!store || !text || store->GetContentTypeCode() != kKindLink) return false;
  const int32_t length = store->GetContentLength();
  if (length <= 0) return false;
  char* block = static_cast<char*>(fw_Alloc(size_t(length) + 1));
  if (!block) return false;
  int32_t got = 0;
  // Read may deliver less than asked for, so the loop goes on until the length is reached or
  // nothing more comes. The text then ends at what was actually read.
  while (got < length) {
    const int32_t n = store->Read(block + got, length - got);
    if (n <= 0) break;
    got += n;
  }
  block[got] = 0;
  uint32_t id = store->GetCacheId();
  const int32_t textLength = int32_t(strlen(block));
  // If the record has no group, one may follow the text: a zero byte, then four bytes, lowest
  // first. A text of 10 characters needs at least 15 bytes, and 01 02 00 00 at offsets 11 to 14
  // gives 513.
  if (id == 0 && got >= textLength + 5) {
    const auto* b = reinterpret_cast<const uint8_t*>(block + textLength + 1);
    id = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  }
  *text = block;
  if (cacheId) *cacheId = id;
  return true;
}
