// What the network's units ask of the HTTP cache's index. The HTTP cache
// (nwHttpCache) is the one implementation; the network context hands it out
// (nw_Context().CacheIndex()), and a test that must see or steer these
// calls puts an index of its own into the context instead. Runs on the UI
// thread; no locks.
#pragma once

#include <cstdint>

class nwCacheIndex {
 public:
  // Evicts entries until the storage has room for `need` more bytes (plus
  // `extra` bytes beside the index).
  virtual void MakeRoom(int32_t need, int32_t extra) = 0;

 protected:
  ~nwCacheIndex() = default;
};
