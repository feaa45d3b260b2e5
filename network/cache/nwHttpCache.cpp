// The HTTP cache and its quota: entries opened, added, updated, found and
// removed through the index store, the room loop over the storage budget,
// the storage check and the recovery. UI thread; no locks.
#include "network/cache/nwHttpCache.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "network/cache/IHTTPcache.h"
#include "network/cache/nwBodyExtensions.h"
#include "network/cache/nwCacheEntry.h"
#include "network/http/wire/nwContentDecoder.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/cache/nwStorageBudget.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrlText.h"
#include "storage/stStorage.h"

namespace {

// The volume as a whole, asked for its capacity and its used bytes; paths of body files are built
// from NW_CACHE_DIR instead.
constexpr char kCacheVolume[] = "wps://cache/";
// Must agree with the serial % 10 that picks a new entry's folder: SAVEFILE0 to SAVEFILE9. With a
// smaller number the recovery would leave bodies behind in the last folders.
constexpr int32_t kBodyFolders = 10;
// Removal failures that still let the entry go: no such file, bad path.
constexpr uint32_t kGoneBits = 0xA0102u;


// The copy is on the engine heap and belongs to the caller; null without memory. The text itself
// must not be null.
char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The URL in its normal form (engine heap), or a copy as given when the
// normal form is empty.
char* NormalUrl(const char* url) {
  // Two passes: with no output buffer the call only measures, then the same call fills a buffer of
  // that length plus the ending zero.
  const int32_t n = nw_NormalizeUrl(url, nullptr);
  if (n <= 0) return CopyText(url);
  auto* out = static_cast<char*>(fw_Alloc(size_t(n) + 1));
  if (!out) return nullptr;
  nw_NormalizeUrl(url, out);
  out[n] = 0;
  return out;
}

uint32_t Now() {
  uint32_t seconds = 0;
  fw_GetCurrentTime(&seconds);
  return seconds;
}

}  // namespace

// Keeps the index open for one operation: opens it unless an outer
// operation already has it open, and closes it only when it opened it.
class nwCacheIndexScope {
 public:
  // Scopes nest: an inner one finds the index open, is ok, but leaves m_opened false, so its end
  // does not close the index under the outer operation.
  explicit nwCacheIndexScope(nwHttpCache* cache) : m_cache(cache) {
    if (cache->IsOpen()) {
      m_ok = true;
    } else {
      m_ok = cache->Open(NW_CACHE_DIR, NW_CACHE_TAG) == 1;
      m_opened = m_ok;
    }
  }
  ~nwCacheIndexScope() { Close(); }
  nwCacheIndexScope(const nwCacheIndexScope&) = delete;
  nwCacheIndexScope& operator=(const nwCacheIndexScope&) = delete;
  bool ok() const { return m_ok; }
  // May be called before the scope ends, when the index must be closed earlier. Clearing m_opened
  // keeps the destructor from closing it a second time.
  void Close() {
    if (m_opened) m_cache->Close();
    m_opened = false;
  }

 private:
  nwHttpCache* m_cache;
  bool m_ok = false;
  bool m_opened = false;
};

// ---------------------------------------------------------------- life

void nwHttpCache::Destroy() { delete this; }

nwHttpCache::nwHttpCache(nwHttpCache** home, nwCacheIndex** indexHome, nwCacheServices& services)
    : fwNamedObject("network"),
      nwIndexStore(NW_CACHE_BUCKETS, services),
      m_home(home),
      m_indexHome(indexHome),
      m_services(services) {
  // Joined first: opening the index may already ask for the cache.
  *m_home = this;
  // An index already placed there stays in use; the cache then serves only through its own home.
  if (!*m_indexHome) *m_indexHome = this;
  Create(NW_CACHE_DIR, NW_CACHE_TAG, 0);
  if (OpenIndex()) {
    // The run-only entries and every owner-scoped entry of an earlier run.
    RemoveAll(1);
    RoomLoop(0, 0);
    Close();
  }
}

// Closed first, so that the cleanup below runs on a freshly opened index whatever state the cache
// was left in. The homes are left last, because the cleanup still works through the cache.
nwHttpCache::~nwHttpCache() {
  Close();
  if (OpenIndex()) {
    // Now also the owner-scoped entries of this run.
    RemoveAll(1);
    RoomLoop(0, 0);
    Close();
  }
  fw_LeaveHome(m_home, this);
  // The home holds the base class pointer, which can differ from this under multiple inheritance,
  // so the comparison needs the cast.
  fw_LeaveHome(m_indexHome, static_cast<nwCacheIndex*>(this));
}

// ---------------------------------------------------------------- keys

char* nwHttpCache::MakeKey(const char* url, uint16_t recordFlags, uint32_t cacheId) {
  // The key is the URL alone, or "<id in base 32>:<URL>" when there is a cache id and the flags do
  // not ask for a plain key. The caller frees it; null for an empty URL or without memory.
  if (!url || !*url) return nullptr;
  if (!cacheId || (recordFlags & NW_CRF_PLAIN_KEY)) return CopyText(url);
  char id[NW_BASE32_NAME_SIZE];
  nw_ToBase32Name(cacheId, id);
  const size_t n = std::strlen(id) + 1 + std::strlen(url);
  auto* key = static_cast<char*>(fw_Alloc(n + 1));
  if (key) std::snprintf(key, n + 1, "%s:%s", id, url);
  return key;
}

// The stored name already starts with its folder digit, so "7/1K" becomes "<cache
// directory>/SAVEFILE7/1K".
void nwHttpCache::BodyPath(const char* fileName, char* out, int32_t size) {
  if (!out || size <= 0) return;
  std::snprintf(out, size_t(size), "%s/SAVEFILE%s", NW_CACHE_DIR, fileName ? fileName : "");
}

// ---------------------------------------------------------------- room

int32_t nwHttpCache::RoomLoop(int32_t need, int32_t extra) {
  // Needs the index open. Answers 1 once the budget accepts the size in use plus `need`, and 0
  // when nothing is left to evict; without a budget there is no limit to hold to, so it answers 1
  // at once.
  nwStorageBudget* budget = m_services.StorageBudget();
  if (!budget) return 1;
  const int64_t indexBytes = int64_t(GetIndexSize()) + extra;
  for (;;) {
    // The total is read again on each turn, because every eviction lowers it through OnRemove.
    // Protected bytes are not part of it.
    const int64_t inUse = int64_t(GetTotalSize()) + indexBytes;
    // The budget takes 32 bits; a larger sum is held at the maximum instead of wrapping to a
    // negative size that would seem to fit.
    const int32_t size = inUse > INT32_MAX ? INT32_MAX : int32_t(inUse);
    if (budget->HasRoom(NW_AREA_CACHE, size, need)) return 1;
    if (!EvictOldest()) return 0;
  }
}

void nwHttpCache::MakeRoom(int32_t need, int32_t extra) {
  nwCacheIndexScope index(this);
  if (index.ok()) RoomLoop(need, extra);
}

void nwHttpCache::OnStorageFull() {
  // The index is open (its own write came up short): the room loop runs on
  // it as it is; reopening would see this run's open flag and drop it.
  MakeRoom(0, 0);
}

// ---------------------------------------------------------------- hooks

const uint8_t* nwHttpCache::Serialize(int32_t* length, uint32_t flags) {
  // Called back while AddEntry adds a record: m_pending is set just for that call. The bytes are
  // written to a member buffer, so the pointer stays good after the return, until the next record
  // is written there.
  if (!m_pending) {
    *length = 0;
    return nullptr;
  }
  nw_PutCacheRecord(*m_pending, m_pendingBytes);
  // An entry with a body is counted here with its fixed overhead, in the protected or the ordinary
  // total. OnRemove takes off the same sum by the same flag, so both places must change together.
  if (m_pending->bodyLength != 0) {
    const int32_t bytes = m_pending->bodyLength + NW_CACHE_ENTRY_OVERHEAD;
    if (flags & NW_CIF_PROTECTED) {
      AddProtectedSize(bytes);
    } else {
      AddTotalSize(bytes);
    }
  }
  *length = NW_CACHE_RECORD_SIZE;
  return m_pendingBytes;
}

// Deletes the body file before its record goes. Answering 1 lets the record go; 0 keeps it, so
// that a body that could not be deleted stays reachable and counted.
int32_t nwHttpCache::OnRemove(uint8_t* data, int32_t length, uint32_t flags) {
  if (!data || length == 0) return 0;
  if (length < NW_CACHE_RECORD_SIZE) return 1;
  nwCacheRecord record;
  nw_GetCacheRecord(data, &record);
  // No body file was named, so there is nothing to delete.
  if (!record.fileName[0]) return 1;
  nwStorageRef storage(m_services);
  if (!storage) return 0;
  char path[96];
  BodyPath(record.fileName, path, int32_t(sizeof path));
  const fwResult r = storage->Delete(path, 1);
  if (fw_Failed(r) && !(uint32_t(r) & kGoneBits)) return 0;
  // Reached only when the file is gone, so the totals never drop for a body that still takes up
  // room.
  if (record.bodyLength != 0) {
    const int32_t bytes = record.bodyLength + NW_CACHE_ENTRY_OVERHEAD;
    if (flags & NW_CIF_PROTECTED) {
      AddProtectedSize(-bytes);
    } else {
      AddTotalSize(-bytes);
    }
  }
  return 1;
}

// The second half of FindWith: called back with the stored bytes of the record found. Mode 0 reads
// them into the caller's record and answers 0; mode 1 overwrites them with the caller's record and
// answers 1.
int32_t nwHttpCache::OnFound(uint8_t* data, int32_t length, uint32_t flags, uint32_t linkId) {
  if (!m_pending || length != NW_CACHE_RECORD_SIZE) return 0;
  // Kept after the lookup ends, as the cache id of the record found; the next lookup overwrites
  // it.
  m_foundId = linkId;
  if (m_mode == 0) {
    nw_GetCacheRecord(data, m_pending);
    return 0;
  }
  nw_PutCacheRecord(*m_pending, data);
  // Only the growth is counted: a body updated from 3000 to 8000 bytes comes with a delta of 5000,
  // and its overhead was counted when it was added.
  if (m_sizeDelta != 0) {
    if (flags & NW_CIF_PROTECTED) {
      AddProtectedSize(m_sizeDelta);
    } else {
      AddTotalSize(m_sizeDelta);
    }
  }
  return 1;
}

int32_t nwHttpCache::OnEnumerate(const char* key, uint8_t* data, int32_t length) {
  if (!key || !data || length < NW_CACHE_RECORD_SIZE) return 1;
  nwCacheRecord record;
  nw_GetCacheRecord(data, &record);
  if (!record.fileName[0]) return 1;
  char path[96];
  BodyPath(record.fileName, path, int32_t(sizeof path));
  // With a callback the walk reports each body and the callback's answer is passed on. Without one
  // it is a check that removes records whose body file is not on the volume.
  if (m_enumCallback) return m_enumCallback(key, path, record.mediaCode, m_enumContext);
  nwStorageRef storage(m_services);
  if (!storage) return 0;
  uint8_t there = 0;
  storage->GetInfo(path, ST_INFO_ON_VOLUME, &there);
  if (!there) Remove(key);
  return 1;
}

void nwHttpCache::GetRecordPath(const uint8_t* data, int32_t length, char* out, int32_t size) {
  // The output is emptied first, so a short record or one without a file name gives an empty path
  // rather than old buffer contents.
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!data || length < NW_CACHE_RECORD_SIZE) return;
  nwCacheRecord record;
  nw_GetCacheRecord(data, &record);
  if (record.fileName[0]) BodyPath(record.fileName, out, size);
}

int32_t nwHttpCache::IsRecordPath(const uint8_t* data, int32_t length, const char* path) {
  if (!path) return 0;
  char own[96];
  GetRecordPath(data, length, own, int32_t(sizeof own));
  // The test for an empty own path keeps a record without a body from matching an empty path.
  return own[0] && std::strcmp(own, path) == 0 ? 1 : 0;
}

void nwHttpCache::OnReplacing(int32_t readable) {
  // The bodies of the old index would stay behind unreachable: they go
  // with it.
  EmptyBodyFolders(readable != 0);
}

// ------------------------------------------------------------- recovery

namespace {
void DeleteBody(const char* path, void* context) { static_cast<IStorage*>(context)->Delete(path, 1); }

// The names a folder listing hands over, kept until the listing ends (the
// files are deleted after it).
struct FolderNames {
  // The array and each name in it are owned here and freed together by the destructor.
  char** names = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  ~FolderNames() {
    for (int32_t i = 0; i < count; ++i) fw_Free(names[i]);
    fw_Free(names);
  }
  static void Add(void* context, const char* name) {
    auto* self = static_cast<FolderNames*>(context);
    if (!name || !*name) return;
    // Grows 16, 32, 64 and so on. When memory runs out the name is dropped and those already held
    // stay valid; the file left out then shows up in the recount after the deletes.
    if (self->count == self->capacity) {
      const int32_t grown = self->capacity ? self->capacity * 2 : 16;
      auto** bigger = static_cast<char**>(fw_Alloc(sizeof(char*) * size_t(grown)));
      if (!bigger) return;
      if (self->count) std::memcpy(bigger, self->names, sizeof(char*) * size_t(self->count));
      fw_Free(self->names);
      self->names = bigger;
      self->capacity = grown;
    }
    if (char* copy = CopyText(name)) self->names[self->count++] = copy;
  }
};
}  // namespace

// walkIndex has an effect only while the index is open. Works folder by folder, so a folder that
// cannot be counted or emptied does not stop the others.
void nwHttpCache::EmptyBodyFolders(bool walkIndex) {
  nwStorageRef storage(m_services);
  if (!storage) return;
  IStorage* s = storage.operator->();
  // The bodies the index names go first; every other file of the body
  // folders is one no entry reaches (its entry never committed, or its
  // record lost with a damaged index): the folders are listed and emptied,
  // one delete per file they hold.
  if (walkIndex && IsOpen()) ForEachRecordPath(&DeleteBody, s);
  for (int32_t d = 0; d < kBodyFolders; ++d) {
    char folder[48];
    std::snprintf(folder, sizeof folder, "%s/SAVEFILE%d/", NW_CACHE_DIR, int(d));
    int32_t left = 0;
    if (fw_Failed(s->GetEntryCount(folder, &left))) continue;
    if (left > 0) {
      // The listing is collected completely before the first delete, so that the folder does not
      // change while it is being walked.
      FolderNames listed;
      stFileListing listing = {&FolderNames::Add, &listed};
      s->PathControl(folder, reinterpret_cast<uintptr_t>(&listing));
      for (int32_t i = 0; i < listed.count; ++i) {
        char path[1200];  // a folder and a name of up to 1024 characters
        // A path cut short could name a different file, so a name that does not fit is skipped,
        // not deleted.
        if (std::snprintf(path, sizeof path, "%s%s", folder, listed.names[i]) >= int(sizeof path)) continue;
        s->Delete(path, 1);
      }
      // Counted again because a delete may have failed or a name been dropped; the folder is
      // removed only when nothing is left in it.
      if (fw_Failed(s->GetEntryCount(folder, &left))) left = 0;
    }
    if (left > 0) {
      fw_DebugPrintf("cache: %d unindexed files stay in %s\n", int(left), folder);
      continue;
    }
    s->Delete(folder, 0);
  }
}

void nwHttpCache::Recreate() {
  // An index still open from the failed operation is closed first, since the old one is opened
  // again below just to name its bodies.
  Close();
  // The bodies the old index names go first, then the index itself; the
  // storage's other folders and the cookie jar stay as they are.
  if (OpenExisting()) {
    EmptyBodyFolders(true);
    ReleaseOpen();
  } else {
    EmptyBodyFolders(false);
  }
  Create(NW_CACHE_DIR, NW_CACHE_TAG, 1);
}

// --------------------------------------------------------------- entries

int32_t nwHttpCache::FindWith(const char* key, nwCacheRecord* record, uint8_t mode) {
  // Lends the caller's record to OnFound for one lookup. Both members are reset afterwards, so
  // that a later callback cannot write through a pointer to a record that has gone out of scope.
  m_pending = record;
  m_mode = mode;
  const int32_t found = key ? FindRecord(key) : 0;
  m_pending = nullptr;
  m_mode = 0;
  return found;
}

// Looks in three steps: the key with the cache id, then the URL alone, then a new entry under a
// fresh serial. The entry handed out becomes m_current.
IHTTPcache* nwHttpCache::OpenEntry(const char* url, uint32_t cacheId) {
  if (!url) return nullptr;
  nwCacheIndexScope index(this);
  if (!index.ok()) return nullptr;
  // Even with every evictable entry gone there is no room: the index is built anew and this
  // request goes on without an entry.
  if (!RoomLoop(0, 0)) {
    index.Close();
    Recreate();
    return nullptr;
  }
  nwCacheRecord record;
  char* key = MakeKey(url, 0, cacheId);
  bool found = key && FindWith(key, &record, 0);
  if (found) {
    char path[96];
    BodyPath(record.fileName, path, int32_t(sizeof path));
    nwStorageRef storage(m_services);
    // A record whose body cannot be found is useless, so it is removed and the search goes on as
    // if it had never matched.
    if (!storage || !record.fileName[0] || fw_Failed(storage->Exists(path))) {
      Remove(key);
      found = false;
    }
  }
  if (found) {
    index.Close();
    // Copied at once, because the next lookup replaces m_foundId.
    const uint32_t id = m_foundId;
    // The entry takes over this copy of the URL, while `key` stays owned here and is freed on each
    // way out.
    char* owned = CopyText(url);
    nwCacheEntry* entry = owned ? nwCacheEntry::CreateLoaded(m_services, owned, NW_CACHE_DIR, record, id) : nullptr;
    if (!entry) {
      fw_Free(key);
      return nullptr;
    }
    const int32_t stored = entry->GetStoredSize();
    // Complete only when the file holds exactly the announced length: 5000 of 5000 is handed out
    // as it is, 3000 of 5000 goes to the partial case below.
    if (stored == record.contentLength) {
      fw_Free(key);
      m_current = entry;
      return entry;
    }
    nwCacheRecord& own = entry->MutableRecord();
    if (stored > 0) {
      // A partial body: its validators can no longer be trusted.
      own.etag[0] = 0;
      own.lastModified = 0;
      entry->Touch(0, 1);
      fw_Free(key);
      m_current = entry;
      return entry;
    }
    // The body is missing: the entry goes, with its record.
    if (!OpenIndex()) {
      delete entry;
      fw_Free(key);
      return nullptr;
    }
    entry->SetContentLength(0);
    entry->SetBodyLength(0);
    own.etag[0] = 0;
    own.lastModified = 0;
    // When Commit answers 0 the entry is still ours to delete; otherwise it must not be touched
    // again.
    if (!entry->Commit(id, 0)) delete entry;
    Remove(key);
  }
  fw_Free(key);
  // With a cache id of 0 the first key was already the URL alone, so a second lookup would only
  // repeat it. This finds records stored with the plain key flag.
  if (cacheId != 0 && FindWith(url, &record, 0)) {
    const uint32_t id = m_foundId;
    Close();
    char* owned = CopyText(url);
    nwCacheEntry* entry = owned ? nwCacheEntry::CreateLoaded(m_services, owned, NW_CACHE_DIR, record, id) : nullptr;
    m_current = entry;
    return entry;
  }
  // Taken while the index is still open; it names the new body file, so serial 27 goes to folder
  // SAVEFILE7.
  const uint32_t serial = NextSerial();
  Close();
  char* owned = CopyText(url);
  nwCacheEntry* entry = owned ? nwCacheEntry::CreateNew(m_services, owned, NW_CACHE_DIR, serial) : nullptr;
  m_current = entry;
  return entry;
}

// The caller's record is changed on the way: a missing expiry becomes the current time, and a
// run-only record loses its validators. A normal entry never replaces one already stored under the
// key.
int32_t nwHttpCache::AddEntry(const char* url, nwCacheRecord* record, int32_t ownerScoped, uint32_t indexFlags,
                              uint32_t cacheId) {
  if (!url || !record) return 0;
  nwCacheIndexScope index(this);
  if (!index.ok()) return 0;
  char* key = MakeKey(url, record->flags, cacheId);
  if (!key) return 0;
  if (record->expiry == 0) record->expiry = Now();
  if (!(indexFlags & NW_CIF_RUN_ONLY)) {
    if (HasRecord(key)) {
      fw_Free(key);
      return 0;
    }
  } else {
    // None of the NW_CIF flags has the bit 32, so this leaves 0 of them, and the entry cannot be
    // taken for a protected one below.
    if (record->flags & NW_CRF_NO_VALIDATORS) indexFlags &= 32u;
    // Without validators there is nothing to offer the server, so the entity tag and the expiry,
    // also the one set just above, are cleared.
    record->flags = uint16_t(record->flags & ~NW_CRF_VOIDED);
    std::memset(record->etag, 0, sizeof record->etag);
    record->expiry = 0;
  }
  // The device's last free bytes stay for what the user keeps: no entry
  // is added while they are not free (the page is shown all the same). An
  // eviction would not help: the store gives its bytes back later.
  if (nwStorageBudget::DeviceRoom() < 0) {
    fw_Free(key);
    return 0;
  }
  if (!RoomLoop(0, 0)) {
    fw_Free(key);
    index.Close();
    Recreate();
    return 0;
  }
  if (indexFlags & NW_CIF_PROTECTED) {
    nwCacheQuota* quota = m_services.CacheQuota();
    const int64_t share = quota ? quota->protectedShare : 0;
    // A protected entry that would pass the share is kept as an ordinary, evictable one. With a
    // share of 100, 80 in use and a body of 30, 110 is too much. Without a quota the share is 0,
    // so every body is too much.
    if (share < int64_t(record->bodyLength) + GetProtectedSize()) indexFlags = NW_CIF_ORDINARY;
  }
  // The group name and m_pending are read by the index store during AddRecord only; both are reset
  // so they do not leak into the next record.
  SetGroupName(record->group);
  m_pending = record;
  AddRecord(key, ownerScoped, indexFlags, cacheId);
  m_pending = nullptr;
  SetGroupName(nullptr);
  fw_Free(key);
  return 1;
}

int32_t nwHttpCache::UpdateEntry(const char* url, nwCacheRecord* record, int32_t sizeDelta, uint32_t cacheId) {
  if (!url || !record) return 0;
  nwCacheIndexScope index(this);
  if (!index.ok()) return 0;
  char* key = MakeKey(url, record->flags, cacheId);
  // OnFound picks the delta up when it rewrites the record; resetting it afterwards keeps a later
  // update from counting it again.
  m_sizeDelta = sizeDelta;
  FindWith(key, record, 1);
  m_sizeDelta = 0;
  fw_Free(key);
  return 1;
}

int32_t nwHttpCache::FindEntry(const char* url, nwCacheRecord* out, uint32_t* cacheId) {
  if (!url || !out) return 0;
  nwCacheIndexScope index(this);
  if (!index.ok()) return 0;
  // The cache id works both ways: on the way in it shapes the key, on the way out it is the id of
  // the record found. It is left alone when nothing is found.
  char* key = MakeKey(url, 0, cacheId ? *cacheId : 0);
  const int32_t found = FindWith(key, out, 0);
  fw_Free(key);
  if (found && cacheId) *cacheId = m_foundId;
  return found;
}

int32_t nwHttpCache::RemoveEntry(const char* url, uint16_t recordFlags, uint32_t cacheId, int32_t containing) {
  if (!url) return 0;
  nwCacheIndexScope index(this);
  if (!index.ok()) return 0;
  // The entry under the plain URL goes in either case; with a cache id the one under the combined
  // key goes too, and the answer is then that of the second removal.
  int32_t result = containing ? RemoveContaining(url) : Remove(url);
  if (cacheId) {
    char* key = MakeKey(url, recordFlags, cacheId);
    if (key) result = containing ? RemoveContaining(key) : Remove(key);
    fw_Free(key);
  }
  return result;
}

int32_t nwHttpCache::HasEntry(const char* url, int32_t kind) {
  if (!url) return 0;
  char* normal = NormalUrl(url);
  if (!normal) return 0;
  nwCacheRecord record;
  uint32_t id = 0;
  const int32_t found = FindEntry(normal, &record, &id);
  fw_Free(normal);
  // Only a body of known, positive length and a status from 200 to 300, both included, counts. An
  // unknown length of -1 is refused here.
  if (!found || record.contentLength <= 0 || record.status < 200 || record.status > 300) return 0;
  switch (kind) {
    case 1:
    case 6:
      // Still fresh in the very second of its expiry: with an expiry of 1000, time 1000 gives 1
      // and 1001 gives 0.
      return record.expiry != 0 && Now() <= record.expiry ? 1 : 0;
    case 2:
    case 5:
      return 1;
    case 10:
      return record.expiry != 0 ? 1 : 0;
    default:
      return 0;
  }
}

void nwHttpCache::GetBodyFilePath(const char* url, char* buffer, int32_t* size) {
  if (!size) return;
  // The capacity is saved before the size is set to 0, so that each early return reports that no
  // path was found.
  const int32_t capacity = *size;
  *size = 0;
  if (!url) return;
  char* normal = NormalUrl(url);
  if (!normal) return;
  nwCacheRecord record;
  uint32_t id = 0;
  const int32_t found = FindEntry(normal, &record, &id);
  fw_Free(normal);
  if (!found) return;
  char path[96];
  BodyPath(record.fileName, path, int32_t(sizeof path));
  const int32_t length = int32_t(std::strlen(path));
  // For a path of 30 characters: no buffer gives 30, a capacity of 30 gives 31 with the buffer
  // untouched, and a capacity of 31 copies the path and gives 30.
  if (!buffer) {
    *size = length;
  } else if (capacity < length + 1) {
    *size = length + 1;
  } else {
    std::memcpy(buffer, path, size_t(length) + 1);
    *size = length;
  }
}

void nwHttpCache::SetGroupStamp(const char* group, uint32_t stamp) {
  if (!group || !*group) return;
  nwCacheIndexScope index(this);
  if (!index.ok()) return;
  // An unchanged stamp keeps the group's entries. A new one makes them outdated, so they are
  // removed before it is set.
  if (GetGroupStamp(group) == stamp) return;
  RemoveGroup(group, 0);
  // The base class name is needed: a plain call would come back to this override and never end.
  nwIndexStore::SetGroupStamp(group, stamp);
}

int32_t nwHttpCache::CheckStorage() {
  int64_t accounted = 0;
  int32_t first = 0;
  int32_t last = 0;
  {
    // A scope of its own, so the index is closed before the volume is measured.
    nwCacheIndexScope index(this);
    if (!index.ok()) return 0;
    accounted = int64_t(GetTotalSize()) + GetProtectedSize() + GetIndexSize();
    GetAgeHead(&first, &last);
    SetOpenFlag(0);
  }
  // A list by age with a first entry but no last one is damaged, whatever the sizes say.
  if (first && !last) return 0;
  nwStorageRef storage(m_services);
  int32_t inUse = 0;
  if (!storage || fw_Failed(storage->GetInfo(kCacheVolume, ST_INFO_USED, &inUse)) || inUse <= 0) return 0;
  int64_t ratio;
  // Bytes in use with none accounted for count as the worst ratio, which also avoids a division by
  // zero.
  if (accounted <= 0) {
    ratio = INT32_MAX;
  } else if (inUse > accounted) {
    // The larger value is always divided by the smaller, so a mismatch in either direction gives
    // more than 100. 2000 used against 1000 accounted is 200 and passes; 2010 is 201 and fails.
    // The product needs 64 bits.
    ratio = int64_t(inUse) * 100 / accounted;
  } else {
    ratio = accounted * 100 / inUse;
  }
  if (ratio > 200) {
    fw_DebugPrintf("[Warnning] Storage has some Problem. Please initialize Storage..\n");
    return 0;
  }
  return 1;
}

fwResult nwHttpCache::DeleteEntries(int32_t which) {
  nwCacheIndexScope index(this);
  if (!index.ok()) return NW_OK;
  switch (which) {
    case 0: RemoveAll(0); break;
    case 1: RemoveGroup("ALL", 1); break;
    case 2: RemoveUnprotected(); break;
    default: break;
  }
  return NW_OK;
}

fwResult nwHttpCache::EnumerateEntries(nwCacheEnumCallback callback, void* context) {
  if (!callback) return NW_FAIL;
  nwCacheIndexScope index(this);
  if (!index.ok()) return NW_OK;
  // OnEnumerate passes each record with a body on to this callback. It is cleared at the end,
  // since a walk without it runs the check for missing bodies instead.
  m_enumCallback = callback;
  m_enumContext = context;
  Enumerate();
  // A last call with a null key and path tells the caller that the walk is over. It is not made
  // when the index could not be opened.
  callback(nullptr, nullptr, 0, context);
  m_enumCallback = nullptr;
  m_enumContext = nullptr;
  return NW_OK;
}

// ----------------------------------------------------------------- quota

nwCacheQuota* nwCacheQuota::Make(nwCacheQuota** home, nwStorageSource& source) {
  // The constructor puts the record in its home, so it can be found there even when null is
  // returned below.
  auto* quota = new (std::nothrow) nwCacheQuota(home);
  if (!quota) return nullptr;
  nwStorageRef storage(source);
  if (!storage) return nullptr;  // the record keeps zero sizes
  int32_t total = 0;
  if (fw_Succeeded(storage->GetInfo(kCacheVolume, ST_INFO_CAPACITY, &total))) quota->total = total;
  // The product is taken in 64 bits, as 90 times a large volume overflows 32. The protected share
  // is the remainder, so no byte is lost to rounding: 1001 splits into 900 and 101.
  quota->general = int32_t(int64_t(quota->total) * 90 / 100);
  quota->protectedShare = quota->total - quota->general;
  return quota;
}

void nwCacheQuota::Destroy() { delete this; }

nwCacheQuota::nwCacheQuota(nwCacheQuota** home) : fwNamedObject("network"), m_home(home) { *m_home = this; }

nwCacheQuota::~nwCacheQuota() {
  fw_LeaveHome(m_home, this);
}
