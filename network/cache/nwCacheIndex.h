// What the network's units ask of the HTTP cache's index. The HTTP cache
// (nwHttpCache) is the one implementation; the units reach it through the
// cache's services (nwCacheServices) they are made with, and a test that
// must see or steer these calls hands services with an index of its own
// (one that drives the whole component puts it into the network context).
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IHTTPcache;
struct nwCacheRecord;

class nwCacheIndex {
 public:
  // The stored entry of the URL (cache id) opened for reading, or null.
  virtual IHTTPcache* OpenEntry(const char* url, uint32_t cacheId) = 0;
  // Adds the record under the URL's key: 1 stored, 0 not.
  virtual int32_t AddEntry(const char* url, nwCacheRecord* record, int32_t ownerScoped, uint32_t indexFlags,
                           uint32_t cacheId) = 0;
  // Replaces the record; the body grew by sizeDelta bytes. 1 stored, 0 not.
  virtual int32_t UpdateEntry(const char* url, nwCacheRecord* record, int32_t sizeDelta, uint32_t cacheId) = 0;
  // Removes the entry (containing 1: every entry whose key holds the URL).
  virtual int32_t RemoveEntry(const char* url, uint16_t recordFlags, uint32_t cacheId, int32_t containing) = 0;
  // Evicts entries until the storage has room for `need` more bytes (plus
  // `extra` bytes beside the index).
  virtual void MakeRoom(int32_t need, int32_t extra) = 0;
  // Stamps every entry of the cache group.
  virtual void SetGroupStamp(const char* group, uint32_t stamp) = 0;
  // Forgets the cache's current entry when it is this one (the entry is
  // being destroyed).
  virtual void ForgetEntry(IHTTPcache* entry) = 0;
  // Removes every record (which 0), every grouped record (1) or every
  // record without the protect flag (2) when the index opens; NW_OK also
  // when it cannot be opened (it then holds nothing).
  virtual fwResult DeleteEntries(int32_t which) = 0;

 protected:
  ~nwCacheIndex() = default;
};
