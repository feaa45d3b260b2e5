// What the HTTP cache, its entries, the body stores and the cookie jar
// reach beyond themselves: the storage that holds their files, the cache's
// index, the storage budget and the quota record. The network context
// implements it and hands itself to those units when it makes them; a test
// hands its own. It outlives the HTTP cache, which a stop destroys while
// entries and stores it made are still open: they ask it for the index each
// time instead of keeping the cache. Runs on the UI thread; no locks.
#pragma once

#include "network/cache/nwStorageSource.h"

class nwCacheIndex;
class nwCacheQuota;
class nwStorageBudget;

class nwCacheServices : public nwStorageSource {
 public:
  // The HTTP cache's index, made when it is missing; null when it cannot be
  // made.
  virtual nwCacheIndex* CacheIndex() = 0;
  // The same, never made: null while there is none.
  virtual nwCacheIndex* PeekCacheIndex() = 0;
  // The storage budget, made when it is missing; null without memory.
  virtual nwStorageBudget* StorageBudget() = 0;
  // The split of the cache volume (the cache made first); null when the
  // storage is not there at its first making.
  virtual nwCacheQuota* CacheQuota() = 0;

 protected:
  ~nwCacheServices() = default;
};
