// Where the units that keep files in the "wps:/" storage (the HTTP cache,
// its entries and body stores, the index stores, the cookie jar, the push
// inbox, the WAP push handler and the storage budget) take that storage
// from: a source they are made with. The network context answers the
// request scheduler's storage; a test or a harness answers its own. The
// storage reference (nwStorageRef) holds what the source handed out for the
// length of a scope. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

class IStorage;

class nwStorageSource {
 public:
  // The storage with one reference for the caller, or null while there is
  // none.
  virtual IStorage* TakeStorage() = 0;
  // A write found the storage's volume full: room is made on it (the
  // component's: the HTTP cache lets entries go).
  virtual void OnStorageFull() = 0;

 protected:
  ~nwStorageSource() = default;
};

// The source's storage held for the length of a scope.
class nwStorageRef {
 public:
  explicit nwStorageRef(nwStorageSource& source) : m_storage(source.TakeStorage()) {}
  ~nwStorageRef();
  nwStorageRef(const nwStorageRef&) = delete;
  nwStorageRef& operator=(const nwStorageRef&) = delete;
  IStorage* operator->() const { return m_storage; }
  IStorage* get() const { return m_storage; }
  explicit operator bool() const { return m_storage != nullptr; }
  // A 32-bit answer of the storage about the path; 0 when the query fails.
  int32_t Query(const char* path, int32_t kind) const;

 private:
  IStorage* m_storage;
};

// The volume capacities of "wps://cache/" and "wps://cookie/" from the
// source's storage; both left as they are without one.
void nw_GetStorageQuotas(nwStorageSource& source, int32_t* cacheQuota, int32_t* cookieQuota);
