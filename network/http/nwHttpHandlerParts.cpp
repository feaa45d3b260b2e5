// The HTTP protocol handler's multipart storing and response completion:
// the response-listener operations that the multipart body handler calls
// while a multipart response arrives (parts stored under their Location or
// Content-ID, the root part of the wanted level, the requested URL's entry
// turned into a link to the root part, the events of each step), and the
// second pass of a stored body through the body-handler chain. A part's
// Location becomes a storage key only when it names the request's own
// site (scheme, host and port); a part of another site is kept under its
// Content-ID only. Runs on the UI thread; no locks.
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwIStorageFile.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/stClassIds.h"
#include "middleware/mwHeap.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/nwBodyReceiver.h"
#include "network/http/nwBodyStoreChoice.h"
#include "network/http/nwHttpHandler.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/nwSession.h"
#include "network/http/url/nwUrl.h"

namespace {

constexpr uint16_t kHttpPort = 80;
constexpr uint16_t kHttpsPort = 443;

uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

// The composed text of a URL while the object lives; null without a valid
// record. The use that composing counted is given back.
class Text {
 public:
  // Composing counts one use of the record, and m_text is set only on that path, so a null or
  // invalid URL leaves nothing for the destructor to give back.
  explicit Text(nwUrl* url) : m_record(url ? url->Record() : nullptr) {
    if (m_record && !m_record->invalid) {
      nwUrlData::Compose(m_record);
      m_text = m_record->composed;
    }
  }
  ~Text() {
    if (m_record && m_text) m_record->CountDownUse();
  }
  // A copy would give the same use back a second time when it is destroyed.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // An empty text reads as null here, so callers need one test only. The destructor tests m_text
  // itself, so the use counted for an empty text is still given back.
  const char* Get() const { return m_text && m_text[0] ? m_text : nullptr; }

 private:
  nwUrlData* m_record;
  const char* m_text = nullptr;
};

// A record that is not marked invalid but composes to an empty text also counts as not valid.
bool IsValid(nwUrl* url) {
  nwUrlData* r = url ? url->Record() : nullptr;
  if (!r || r->invalid) return false;
  Text text(url);
  return text.Get() != nullptr;
}

uint16_t EffectivePort(nwUrlData* r) {
  if (r->port) return uint16_t(r->port);
  return r->scheme == NW_SCHEME_HTTPS ? kHttpsPort : kHttpPort;
}

// An absolute location of the request's own site (scheme, host, port).
bool IsOwnSite(nwUrl* location, nwUrl* request) {
  // A true answer also guarantees that the location has a non-empty composed text, so callers may
  // use that text as a key without testing it again. Hosts are compared without regard to case,
  // and a relative location is refused even if the record carries a host.
  if (!IsValid(location)) return false;
  nwUrlData* a = location->Record();
  nwUrlData* b = request ? request->Record() : nullptr;
  if (!b || a->relative || a->scheme != b->scheme) return false;
  const char* ha = location->Component(NW_URL_HOST);
  const char* hb = request->Component(NW_URL_HOST);
  if (!ha || !hb || fw_StrICmp(ha, hb) != 0) return false;
  return EffectivePort(a) == EffectivePort(b);
}

// A setting of "HTTP_SETTING"; a key found but unreadable is written back
// with its default.
int32_t ReadInt(ISettingsStore* store, const char* key, int32_t fallback) {
  // A missing key only yields the fallback and is not created. The write-back below happens solely
  // for an entry that was found but could not be read as an integer.
  mwSettingsEntry* entry = nullptr;
  if (!store || fw_Failed(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return fallback;
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (fw_Succeeded(store->Read(entry, CFG_TYPE_INT, &value, &size))) return value;
  store->Write(entry, CFG_TYPE_INT, &fallback, sizeof fallback);
  return fallback;
}

bool ReadBool(ISettingsStore* store, const char* key, bool fallback) {
  mwSettingsEntry* entry = nullptr;
  if (!store || fw_Failed(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return fallback;
  uint8_t value = 0;
  uint32_t size = sizeof value;
  if (fw_Succeeded(store->Read(entry, CFG_TYPE_BOOL, &value, &size))) return value != 0;
  const uint8_t back = fallback ? 1 : 0;
  store->Write(entry, CFG_TYPE_BOOL, &back, sizeof back);
  return fallback;
}

// The caller gives up the pointer. It is deleted here when the commit answers 0, so it must not be
// used after this call in either case; a key still needed has to be copied first.
void CommitOrDelete(IHTTPcache* store, uint32_t group, int32_t decode) {
  if (store && !store->Commit(group, decode)) delete store;
}

// The answer may be the same entry, a different one or null. Callers must go on with the returned
// pointer and not with the one they passed in.
IHTTPcache* Swap(nwHttpSession* s, uint32_t mediaCode, IHTTPcache* store) {
  return s->SwapForPart(s->groupId, uint16_t(mediaCode), store, 0);
}

// What the engine heap can still give, or 0 when it cannot be asked.
uint32_t HeapAvailable() {
  ISystem* system = fw_GetSystem();
  mwMemoryStatus status{};
  if (!system || fw_Failed(system->GetMemoryStatus(&status))) return 0;
  return status.availableBytes;
}

}  // namespace

// ------------------------------------------------------ multipart levels

void nwHttpHandler::OnMultipartBegin() {
  // Nested multiparts keep the group id set by the outermost one, so their parts are stored under
  // one group. The delivered mark is cleared only when the depth is still 0, because a nested
  // level must not forget that root bytes already went to the transaction.
  rawHeadLength = -1;
  if (groupId == 0) groupId = Now();
  if (multipartDepth() == 0) partDelivered_ = 0;
  multipartDepth() = uint8_t(multipartDepth() + 1);
}

// Each call must match one OnMultipartBegin. The depth is a single byte, so a surplus call at
// depth 0 would make it 255.
void nwHttpHandler::OnMultipartEnd() { multipartDepth() = uint8_t(multipartDepth() - 1); }

// The check restricts only when the setting exists, reads as a bool and is true. The part's
// Content-Location must then be a valid relative URL with a path that is not of the parent form. A
// missing or unreadable setting allows the part, while a settings store that cannot be created
// refuses it.
bool nwHttpHandler::IsPartLocationAllowed(nwRequestInfo* info) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return false;
  auto* store = holder.As<ISettingsStore>();
  mwSettingsEntry* entry = nullptr;
  if (fw_Failed(store->Find(NW_SETTINGS_HTTP_SETTING, "MULTIPART_LOCATION_CURRENT_PATH", &entry)) || !entry)
    return true;
  uint8_t value = 0;
  uint32_t size = sizeof value;
  if (fw_Failed(store->Read(entry, CFG_TYPE_BOOL, &value, &size)) || !value) return true;
  nwUrlData* r = info ? info->contentLocation.Record() : nullptr;
  return r && !r->invalid && r->path && r->relative && r->pathForm != NW_PATH_PARENT;
}

// ------------------------------------------------------------ part heads

void nwHttpHandler::OnPartHeaders(int32_t root) {
  // The parts' stores are chosen by the chain below, from the factories of
  // the session's services.
  const nwBodyStoreChoice stores(services.StoreFactories());
  rawHeadLength = -1;
  nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
  if (!info) return;
  // A refused root part fails the exchange. For another part the method just returns before a
  // store is made for it, and the response goes on.
  if (!IsPartLocationAllowed(info)) {
    if (root) {
      SetState(NW_HTTP_ROOT_PART_REFUSED, 0);
      ReleaseConnection(1);
    }
    return;
  }
  fwRef settings;
  ISettingsStore* store = nullptr;
  if (fw_CreateInstance(&settings, CLSID_SETTINGS_STORE) && settings) store = settings.As<ISettingsStore>();
  const int32_t precache = ReadInt(store, "MIME_PRECACHE_DEFAULT", 0);
  const bool defaultCache = ReadBool(store, "MULTIPART_DEFAULT_CACHE", true);
  const uint32_t now = Now();
  // The part's own expiry wins, then a positive MIME_PRECACHE_DEFAULT, then the default lifetime.
  // With now = 1000 and no expiry, a precache of 600 gives 1600 and a precache of 0 gives 865000.
  // The rule is evaluated when Fill is called, so an expiry that takeOver has put into info
  // counts.
  auto expiryRule = [&]() -> uint32_t {
    if (info->expiry) return info->expiry;
    if (precache > 0) return now + uint32_t(precache);
    return now + NW_PART_DEFAULT_LIFETIME;
  };
  const char* sessionText = config ? config->text : nullptr;
  const bool ownLocation = IsOwnSite(&info->location, &url);
  // Hands the multipart's cache rules down to the part. Flags are only added, never cleared, and
  // an expiry the part already has is kept.
  auto takeOver = [&]() {
    static constexpr uint32_t kBits[3] = {NW_INFO_NO_STORE, NW_INFO_MUST_REVALIDATE, NW_INFO_NO_CACHE};
    for (int i = 0; i < 3; ++i)
      if (!(info->flags & kBits[i]) && multipartFlags[i]) info->flags |= kBits[i];
    if (!info->expiry) info->expiry = multipartExpiry;
  };

  // OnPartDataEnd leaves this field alone while the root part is being stored, so the root's
  // Content-ID entry can still be open here. It is committed before the field is used for the new
  // part.
  if (cacheEntry2) {
    IHTTPcache* previous = cacheEntry2;
    cacheEntry2 = nullptr;
    CommitOrDelete(previous, groupId, 0);
  }

  if (!root) {
    if (ownLocation) {
      Text location(&info->location);
      // A part with both a Location and a Content-ID gets two entries: the body under its
      // Location, and under the Content-ID a link holding the Location text.
      if (info->contentId) {
        IHTTPcache* link = stores.CreateForCid(lower, info->contentId, groupId, IsListed(info->contentId), sessionText);
        if (IsUrlListed(&url)) partStoreUsed = 1;
        ReportPartOnce();
        if (link) {
          if (!StoreLinkText(link, location.Get(), groupId, now + NW_PART_LINK_LIFETIME, info)) {
            link->Discard();
            SetState(NW_HTTP_CACHE_ENTRY_FAILED, 0);
            ReleaseConnection(1);
          }
        }
      }
      cacheEntry2 = stores.Create(lower, location.Get(), groupId, IsUrlListed(&info->location), sessionText);
      if (IsUrlListed(&url)) partStoreUsed = 1;
      // Only parts stored under their own Location take over the multipart's rules, and only with
      // MULTIPART_DEFAULT_CACHE off. This must precede Fill, which receives the changed info.
      if (!defaultCache) takeOver();
      ReportPartOnce();
    } else {
      cacheEntry2 = stores.CreateForCid(lower, info->contentId, groupId, IsListed(info->contentId), sessionText);
      if (IsUrlListed(&url)) partStoreUsed = 1;
      ReportPartOnce();
    }
    // Without a store the part is not reported, and OnPartData finds no target for its bytes.
    if (!cacheEntry2) return;
    StorePushAttributes();
    cacheEntry2 = Swap(this, info->mediaCode, cacheEntry2);
    if (!cacheEntry2) return;
    // Fill comes after the swap, so the part's data goes into the entry that will really take the
    // body.
    cacheEntry2->Fill(info, expiryRule(), 2);
    if (!IsUrlListed(&url) && transaction)
      transaction->Report(nwSessionEvent::Text(nwSessionEventKind::PartStored, cacheEntry2->GetBodyPath()));
    return;
  }

  // The root part.
  if ((info->mediaCode & NW_MEDIA_MULTIPART) && uint8_t(multipartDepth() - 1) == wantedDepth()) {
    wantedDepth() = uint8_t(wantedDepth() + 1);
    return;
  }
  if (multipartDepth() != wantedDepth()) return;
  // A root part without a valid Content-Location takes the key of the exchange's entry as its
  // location. This has to happen before the site test below, which reads the location.
  if (!IsValid(&info->contentLocation) && cacheEntry && cacheEntry->GetKey()) {
    info->contentLocation.Parse(cacheEntry->GetKey());
    info->location.Parse(cacheEntry->GetKey());
  }
  const bool rootLocation = IsOwnSite(&info->location, &url);
  MarkMainPart(&url);
  partStored() = 1;
  // While 255 stands, a root part at depth 1 or 2 fails the depth test above, so the root part is
  // chosen once.
  wantedDepth() = 255;
  // partStored is already set, so a root part without a store is still delivered to the
  // transaction by OnPartData.
  if (!cacheEntry) return;
  // From here this local is the only pointer to the requested URL's entry, so each path below has
  // to commit or delete it.
  IHTTPcache* requested = cacheEntry;
  cacheEntry = nullptr;
  {
    Text target(rootLocation ? &info->location : &url);
    nwUrl* targetUrl = rootLocation ? &info->location : &url;
    cacheEntry = stores.Create(lower, target.Get(), groupId, IsUrlListed(targetUrl), sessionText);
  }
  cacheEntry2 = stores.CreateForCid(lower, info->contentId, groupId, IsListed(info->contentId), sessionText);
  // takeOver has to run first: it reads the multipart's flags and expiry, which the block below
  // overwrites with the root part's.
  takeOver();
  if (defaultCache) {
    multipartFlags[0] = (info->flags & NW_INFO_NO_STORE) ? 1 : 0;
    multipartFlags[1] = (info->flags & NW_INFO_MUST_REVALIDATE) ? 1 : 0;
    multipartFlags[2] = 0;
    multipartExpiry = 0;
  }
  if (IsUrlListed(&url)) partStoreUsed = 1;
  ReportPartOnce();
  if (cacheEntry) {
    IHTTPcache* before = cacheEntry;
    cacheEntry = Swap(this, info->mediaCode, cacheEntry);
    // An unchanged entry under the root's own location leaves the requested URL free to become a
    // link. An unchanged entry without such a location was made for the requested URL itself, so
    // the older entry is deleted. If the swap gave another entry or null, the older one is
    // committed.
    if (cacheEntry == before && rootLocation) {
      // The requested URL's entry becomes a link to the root part: the
      // Location text, a zero byte and the group id (little-endian).
      Text location(&info->location);
      // A Location of 20 characters makes a body of 25 bytes: the text in 0 to 19, the zero in 20
      // and the group id in 21 to 24. Group id 0x12345678 is written as 78 56 34 12.
      const size_t n = location.Get() ? std::strlen(location.Get()) : 0;
      auto* body = static_cast<uint8_t*>(fw_Alloc(n + 5));
      bool ok = body != nullptr && n > 0;
      if (ok) {
        std::memcpy(body, location.Get(), n);
        body[n] = 0;
        for (int i = 0; i < 4; ++i) body[n + 1 + i] = uint8_t(groupId >> (8 * i));
        requested->SetContentLength(int32_t(n + 5));
        ok = requested->Write(body, int32_t(n + 5)) != 0;
      }
      fw_Free(body);
      if (ok) ok = requested->Commit(0, 0) != 0;
      if (!ok) {
        delete requested;
        SetState(NW_HTTP_CACHE_ENTRY_FAILED, 0);
        ReleaseConnection(1);
        return;
      }
    } else if (cacheEntry == before) {
      delete requested;
    } else {
      CommitOrDelete(requested, groupId, 0);
    }
  } else {
    delete requested;
  }
  if (!IsUrlListed(&url)) {
    // A location of another site is reported as null; its fragment is passed on all the same.
    Text location(&info->location);
    const char* fragment = info->location.Component(NW_URL_FRAGMENT);
    ReportEvent(nwSessionEvent::Location({rootLocation ? location.Get() : nullptr, fragment, groupId,
                                          cacheEntry ? int32_t(uint16_t(cacheEntry->GetStatus())) : 0, 0}));
  }
  if (cacheEntry) cacheEntry->Fill(info, expiryRule(), 6);
  if (!IsUrlListed(&url) && transaction) {
    StorePushAttributes();
    transaction->Report(nwSessionEvent::CacheBody(cacheEntry ? cacheEntry->GetBodyPath() : nullptr, 0));
    transaction->Report(nwSessionEvent::Group(groupId));
    if (info->dispositionParam || info->dispositionType)
      transaction->Report(nwSessionEvent::Disposition(info->dispositionParam, info->dispositionType));
    transaction->Report(nwSessionEvent::Content(info->contentType, cacheEntry ? cacheEntry->GetContentTypeCode() : 0,
                                                cacheEntry ? cacheEntry->GetCharset() : 0));
    if (info->refreshDelay > 0) {
      Text refresh(&info->refreshUrl);
      Text location(&info->location);
      // A refresh that names no URL of its own points back to the root part's location.
      const char* target = refresh.Get() ? refresh.Get() : location.Get();
      transaction->Report(nwSessionEvent::Refresh(target, uint32_t(info->refreshDelay)));
    }
  }
}

// ------------------------------------------------------------- part data

void nwHttpHandler::OnPartData(const uint8_t* data, int32_t length, int32_t received, int32_t expected) {
  if (!data || length <= 0 || (responseFlags & NW_RF_ENDS_EXCHANGE)) return;
  uint8_t* copy = nullptr;
  const uint8_t* bytes = data;
  if (direct) {
    // The transaction reads a zero-ended copy.
    copy = static_cast<uint8_t*>(fw_Alloc(size_t(length) + 1));
    if (!copy) return;
    std::memcpy(copy, data, size_t(length));
    copy[length] = 0;
    bytes = copy;
  }
  // Root bytes go to the exchange's entry, those of other parts to the part's entry. A null target
  // is no failure: the bytes are then just not stored.
  IHTTPcache* target = partStored() ? cacheEntry : cacheEntry2;
  if (!IsUrlListed(&url) && transaction)
    transaction->Report(nwSessionEvent::Progress(nullptr, received, expected));
  if (partStored() && transaction) {
    transaction->DeliverData(length, const_cast<uint8_t*>(bytes));
    // This mark keeps OnResponseComplete from feeding the stored body through again, which would
    // deliver the root part twice.
    partDelivered_ = 1;
  }
  if ((cacheEntry || cacheEntry2) && target && !target->Write(bytes, length)) {
    SetState(NW_HTTP_CACHE_ENTRY_FAILED, 0);
    ReleaseConnection(1);
  }
  fw_Free(copy);
}

void nwHttpHandler::OnPartDataEnd() {
  if (!partStored() && cacheEntry2) {
    nwRequestInfo* info = holder ? holder->GetInfo() : nullptr;
    IHTTPcache* store = cacheEntry2;
    cacheEntry2 = nullptr;
    const int32_t bodyLength = store->GetBodyLength();
    // Decoding is asked for only when an encoded body arrived whole: 500 bytes stored of 500
    // announced gives 1, 480 of 500 gives 0. The comparison must come before SetContentLength,
    // which makes the two lengths equal.
    const int32_t decode =
        info && (info->flags & NW_INFO_ENCODED) && bodyLength == store->GetContentLength() ? 1 : 0;
    store->SetContentLength(bodyLength);
    // The key belongs to the entry, which may be deleted by the commit, so the event needs its own
    // copy.
    char* key = fw_StrCopy(store->GetKey());
    CommitOrDelete(store, groupId, decode);
    ReportEvent(nwSessionEvent::StoredPart(nwSessionEventKind::PartDone, key, groupId));
    fw_Free(key);
  } else if (partStored() && !cacheEntry) {
    // A root part without a store of the exchange ends here too: the
    // parts after it are not the root's.
    partStored() = 0;
  } else if (partStored() && cacheEntry) {
    cacheEntry->SetContentLength(cacheEntry->GetBodyLength());
    char* key = fw_StrCopy(cacheEntry->GetKey());
    CommitEntry();
    // Cleared before the event goes out, so that the parts after the root go to cacheEntry2 and
    // are not delivered as root data.
    partStored() = 0;
    ReportEvent(nwSessionEvent::StoredPart(nwSessionEventKind::RootDone, key, groupId));
    fw_Free(key);
  }
}

// ------------------------------------------------------ response complete

void nwHttpHandler::OnResponseComplete() {
  if (!cacheEntry || !holder || refeeding_ || partDelivered_ || bodyReceived > 0) return;
  nwRequestInfo* info = holder->GetInfo();
  if (!info) return;
  // Read before decoding for the event, and before the second pass replaces it with the file's
  // size.
  const int32_t lengthBefore = info->contentLength;
  const int32_t n = cacheEntry->DecodeBody();
  if (transaction && n > 0) transaction->Report(nwSessionEvent::Decoded(n, lengthBefore));
  // A decoded body that is no multipart is finished here. A multipart goes on even when decoding
  // succeeded, because its parts still have to be split.
  if (!(info->mediaCode & NW_MEDIA_MULTIPART) && n > 0) {
    cacheEntry->OpenBody();
    return;
  }
  const char* path = cacheEntry->GetBodyPath();
  fwRef holderRef;
  if (!path || !fw_CreateInstance(&holderRef, CLSID_STORAGE_FILE) || !holderRef) return;
  auto* file = holderRef.As<IStorageFile>();
  if (fw_Failed(file->Open(path, STG_OPEN_READ))) return;
  int32_t size = 0;
  if (fw_Failed(file->GetSize(&size)) || size <= 0) {
    file->Close();
    return;
  }
  // The whole body is read into one block: only when the heap can hold it
  // with room to spare for the second pass.
  const uint32_t available = HeapAvailable();
  // The file may take at most half of what is available: with 1000 bytes available, 500 pass and
  // 501 are refused. An answer of 0, which also stands for a failed query, refuses every size.
  if (available == 0 || uint32_t(size) > available / 2) {
    file->Close();
    SetState(NW_HTTP_TOO_LARGE, 0);
    ReportEvent(nwSessionEvent::Error(NW_HTTP_TOO_LARGE, size));
    return;
  }
  info->contentLength = size;
  auto* block = static_cast<uint8_t*>(fw_Alloc(size_t(size)));
  int32_t read = 0;
  if (block) {
    // Read may give less than was asked for, so the loop goes on until the size is reached, a read
    // fails or it gives no bytes.
    int32_t got = 0;
    while (read < size && fw_Succeeded(file->Read(block + read, size - read, &got)) && got > 0) read += got;
  }
  file->Close();
  if (block && read > 0) {
    // The pass starts at the handler behind the receiver, so the receiver itself does not see the
    // bytes again.
    nwBodyReceiver* receiver = holder->GetReceiver();
    nwBodyHandler* first = receiver ? receiver->Next() : nullptr;
    if (cacheEntry->OpenBody() && first) {
      // The old body is in memory and its file is closed, so both lengths can start again from 0
      // before the chain runs.
      cacheEntry->SetBodyLength(0);
      cacheEntry->SetContentLength(0);
      nwRequestInfoHolder* keep = holder;
      // The chain hangs on this holder. The extra reference keeps it alive until OnData has
      // returned, even if the session lets go of the holder during the pass.
      keep->AddRef();
      refeeding_ = 1;
      first->OnData(block, read, -1);
      refeeding_ = 0;
      keep->Release();
    }
  }
  fw_Free(block);
}
