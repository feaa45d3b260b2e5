// The HTTP cache: one nwCacheRecord per cached response, kept as the data
// of a record of the index store "wps://cache/CACHE.INDEX" (tag "CACHE1.7",
// 103 buckets), and the bodies as files "wps://cache/SAVEFILE<d>/<name>"
// spread over ten folders. It answers lookups for the session and the
// ICache slots, stores and updates the records the cache entries hand over,
// removes entries singly, by group and in bulk, keeps the cache within the
// storage budget by evicting the least recently used entries, and splits
// the cache volume into a general and a protected share (nwCacheQuota).
// Both are named objects of "network". Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "network/cache/nwCacheIndex.h"
#include "network/cache/nwCacheRecord.h"
#include "network/cache/nwCacheServices.h"
#include "network/cache/nwIndexStore.h"
#include "framework/engine/nwICache.h"

class IHTTPcache;

constexpr const char NW_CACHE_DIR[] = "wps://cache";
constexpr const char NW_CACHE_TAG[] = "CACHE1.7";
constexpr int32_t NW_CACHE_BUCKETS = 103;
// Bytes accounted beside every body.
constexpr int32_t NW_CACHE_ENTRY_OVERHEAD = 130;

class nwHttpCache final : public fwNamedObject, public nwIndexStore, public nwCacheIndex {
 public:
  // Made by the network context, which it joins at once (it fills `home`,
  // the context's member, as it is made and empties it as it ends, and does
  // the same with `indexHome`, the context's cache index, when that is
  // empty as it is made); made again on its next use after a stop destroyed
  // it.
  void Destroy() override;

  // The key of an entry: none (null) for an empty URL; "<id in base 32>:URL"
  // when the cache id is not 0 and the record flags lack 0x0010; else the
  // URL. Engine heap, freed by the caller with fw_Free.
  static char* MakeKey(const char* url, uint16_t recordFlags, uint32_t cacheId);
  // "wps://cache/SAVEFILE<name>" into `out`.
  static void BodyPath(const char* fileName, char* out, int32_t size);

  IHTTPcache* OpenEntry(const char* url, uint32_t cacheId) override;
  int32_t AddEntry(const char* url, nwCacheRecord* record, int32_t ownerScoped, uint32_t indexFlags,
                   uint32_t cacheId) override;
  int32_t UpdateEntry(const char* url, nwCacheRecord* record, int32_t sizeDelta, uint32_t cacheId) override;
  int32_t FindEntry(const char* url, nwCacheRecord* out, uint32_t* cacheId);
  int32_t RemoveEntry(const char* url, uint16_t recordFlags, uint32_t cacheId, int32_t containing) override;
  int32_t HasEntry(const char* url, int32_t kind);
  void GetBodyFilePath(const char* url, char* buffer, int32_t* size);
  void SetGroupStamp(const char* group, uint32_t stamp) override;
  void MakeRoom(int32_t need, int32_t extra) override;
  int32_t CheckStorage();

  // The ICache operations that reach the cache: 0 all, 1 grouped, 2
  // unprotected; NW_OK, NW_FAIL when the index cannot be opened.
  fwResult DeleteEntries(int32_t which) override;
  fwResult EnumerateEntries(nwCacheEnumCallback callback, void* context);

  // Makes the index again (forced) and empties the body folders: the
  // recovery when the budget refuses even an empty cache, and the start-up's
  // answer to a failed storage check. Other folders stay as they are.
  void Recreate();

  const char* CacheDir() const { return NW_CACHE_DIR; }
  IHTTPcache* CurrentEntry() const { return m_current; }
  // The entry clears itself here when it is destroyed.
  void ForgetEntry(IHTTPcache* entry) override {
    if (m_current == entry) m_current = nullptr;
  }
  int32_t CacheOption() const { return m_option; }
  void SetCacheOption(int32_t option) { m_option = option; }

  // ----------------------------------------------- index store hooks
  const uint8_t* Serialize(int32_t* length, uint32_t flags) override;
  int32_t OnRemove(uint8_t* data, int32_t length, uint32_t flags) override;
  int32_t OnFound(uint8_t* data, int32_t length, uint32_t flags, uint32_t linkId) override;
  int32_t OnEnumerate(const char* key, uint8_t* data, int32_t length) override;
  void GetRecordPath(const uint8_t* data, int32_t length, char* out, int32_t size) override;
  int32_t IsRecordPath(const uint8_t* data, int32_t length, const char* path) override;
  void OnReplacing(int32_t readable) override;
  void OnStorageFull() override;

 private:
  friend class nwNetworkContext;
  nwHttpCache(nwHttpCache** home, nwCacheIndex** indexHome, nwCacheServices& services);
  ~nwHttpCache() override;

  int32_t OpenIndex() { return Open(NW_CACHE_DIR, NW_CACHE_TAG); }
  // Evicts until the budget accepts the cache: 1 accepted, 0 given up.
  int32_t RoomLoop(int32_t need, int32_t extra);
  // Deletes the bodies the open (old) index names and the empty folders.
  void EmptyBodyFolders(bool walkIndex);
  int32_t FindWith(const char* key, nwCacheRecord* record, uint8_t mode);

  uint8_t m_mode = 0;             // 0 read, 1 update
  int32_t m_sizeDelta = 0;
  uint32_t m_foundId = 0;
  nwCacheRecord* m_pending = nullptr;
  uint8_t m_pendingBytes[NW_CACHE_RECORD_SIZE] = {};
  IHTTPcache* m_current = nullptr;
  nwCacheEnumCallback m_enumCallback = nullptr;
  void* m_enumContext = nullptr;
  int32_t m_option = 0;
  [[maybe_unused]] bool m_replacing = false;
  nwHttpCache** m_home;
  nwCacheIndex** m_indexHome;
  nwCacheServices& m_services;
};

// The split of the cache volume: general and protected share.
class nwCacheQuota : public fwNamedObject {
 public:
  // A new record, which fills `home` (the network context's member) while
  // it lives, over the volume of the source's storage; null when the
  // storage is not available. The context makes the cache first.
  static nwCacheQuota* Make(nwCacheQuota** home, nwStorageSource& storage);
  void Destroy() override;

  int32_t total = 0;
  int32_t general = 0;
  int32_t protectedShare = 0;

 private:
  explicit nwCacheQuota(nwCacheQuota** home);
  ~nwCacheQuota() override;

  nwCacheQuota** m_home;
};
