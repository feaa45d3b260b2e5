// The body stores that the HTTP cache does not index, and the factories
// that choose a response's body store: the temporary stream store (a file
// in "wps://temp"), the counting store (streaming paths "STREAM:/": sizes
// and metadata only), the file store (a path the caller names), the
// factories' interface and the HTTP factory (the push content's factory,
// push/nwPushCacheFactory, builds on the interface). Runs on the UI thread;
// no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "network/cache/nwBodyExtensions.h"
#include "network/cache/nwCacheEntry.h"

class nwCacheServices;
class nwOTAcache;
class nwUrl;

// A store of the given path, made with the rest of the arguments.
template <class Store, class... With>
Store* CreateForPath(const char* path, With&... with);

// The body of a response in a temporary file "wps://temp/<random name>".

class nwStreamHTTPcache : public nwRecordStore {
 public:
  // Null without memory. A write that comes up short makes room through
  // the services' cache index.
  static nwStreamHTTPcache* Create(nwCacheServices& services, uint32_t cacheId, const char* url);
  // For a request's URL object: the key is the URL's composed text.
  static nwStreamHTTPcache* ConstructForRequest(nwCacheServices& services, uint32_t cacheId, nwUrl* url);

  ~nwStreamHTTPcache() override;
  int32_t OpenBody() override;
  int32_t Write(const void* data, int32_t length) override;
  int32_t Read(void* buffer, int32_t length) override;
  int32_t Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) override;
  void Touch(uint32_t expiry, int32_t voidFlag) override;
  int32_t DecodeBody() override;
  const char* GetKey() override { return m_key; }
  int32_t GetStoredSize() override { return m_record.bodyLength; }
  const char* GetBodyPath() override { return m_path; }
  uint32_t GetCacheId() override { return m_cacheId; }
  uint32_t GetRefreshDelay() override { return 0xFFFFFFFFu; }
  int32_t Commit(uint32_t cacheId, int32_t decodeFlag) override;
  void Discard() override { delete this; }
  int32_t IsOpened() override { return m_opened; }
  void ClearOpened() override { m_opened = 0; }

 private:
  nwStreamHTTPcache(nwCacheServices& services, uint32_t cacheId);
  // Record zero, a new random base name, read position 0.
  void Reset();

  char* m_key = nullptr;
  char m_path[48] = {};
  IStorageFile* m_file = nullptr;
  int32_t m_readPosition = 0;
  uint32_t m_cacheId = 0;
  uint8_t m_opened = 0;
  // The random base name; the record's name is it plus the extension.
  char m_baseName[8] = {};
  nwCacheServices& m_services;
};

// Counts a streamed body's bytes and keeps its metadata; stores nothing.
class nwCountingHTTPcache : public nwRecordStore {
 public:
  static nwCountingHTTPcache* Create(const char* path);

  int32_t OpenBody() override;
  int32_t Write(const void* data, int32_t length) override;
  int32_t Read(void* buffer, int32_t length) override;
  int32_t Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) override;
  void Touch(uint32_t expiry, int32_t voidFlag) override;
  void SetBodyLength(int32_t) override {}
  int32_t DecodeBody() override { return 0; }
  const char* GetKey() override { return nullptr; }
  int32_t GetStoredSize() override { return m_record.bodyLength; }
  const char* GetBodyPath() override { return m_path; }
  uint32_t GetCacheId() override { return 0; }
  uint32_t GetRefreshDelay() override { return 0xFFFFFFFFu; }
  int32_t Commit(uint32_t, int32_t) override {
    delete this;
    return 1;
  }
  void Discard() override { delete this; }

  int32_t ReadCount() const { return m_readCount; }

 private:
  template <class Store, class... With>
  friend Store* CreateForPath(const char* path, With&... with);
  nwCountingHTTPcache() = default;

  char m_path[48] = {};
  int32_t m_readCount = 0;
  fwString m_givenPath;
};

// The body of a response in a file whose path the caller names; an existing
// file there is emptied when the store opens it.
class nwFileHTTPcache : public nwRecordStore {
 public:
  // Decoding the body in place makes room through the services' cache
  // index when a write comes up short.
  static nwFileHTTPcache* Create(nwCacheServices& services, const char* path);

  ~nwFileHTTPcache() override;
  int32_t OpenBody() override;
  int32_t Write(const void* data, int32_t length) override;
  int32_t Read(void* buffer, int32_t length) override;
  int32_t Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) override;
  void Touch(uint32_t expiry, int32_t voidFlag) override;
  void SetBodyLength(int32_t) override {}
  int32_t DecodeBody() override;
  const char* GetKey() override { return nullptr; }
  int32_t GetBodyLength() override;
  int32_t GetStoredSize() override { return GetBodyLength(); }
  const char* GetBodyPath() override { return m_pathText ? m_pathText : m_givenPath.GetString(); }
  uint32_t GetCacheId() override { return 0; }
  uint32_t GetRefreshDelay() override { return 0xFFFFFFFFu; }
  int32_t Commit(uint32_t cacheId, int32_t decodeFlag) override;
  void Discard() override { delete this; }

 private:
  template <class Store, class... With>
  friend Store* CreateForPath(const char* path, With&... with);
  explicit nwFileHTTPcache(nwCacheServices& services) : m_services(services) {}
  // Stores the response header text as the file's "StorageHeader"; false
  // without storage.
  bool StoreHeader(const nwRequestInfo* info);

  char* m_pathText = nullptr;
  IStorageFile* m_file = nullptr;
  int32_t m_readPosition = 0;
  fwString m_givenPath;
  nwCacheServices& m_services;
};

// The factories' shared interface, in slot order.
class nwBodyStoreFactory {
 public:
  virtual ~nwBodyStoreFactory() = default;
  // 0: a body store for the response (the push factory reads only the URL).
  virtual IHTTPcache* CreateHTTPcache(const char* url, uint32_t cacheId, int32_t streamFlag, const char* path) = 0;
  // 1: the spool of an OTA session's posted message (none from the HTTP
  // factory).
  virtual nwOTAcache* CreateOTAcache() = 0;
};

class nwHTTPcacheFactory : public fwNamedObject, public nwBodyStoreFactory {
 public:
  // The network context makes one on its first use and holds it in `home`,
  // which the destructor empties (null: held by none). The stores it makes
  // reach the cache's index through the services.
  nwHTTPcacheFactory(nwHTTPcacheFactory** home, nwCacheServices& services);
  ~nwHTTPcacheFactory() override;

  // Stream flag: a temporary file; else a path: "STREAM:/" (or any leading
  // part of it, the empty path included) counts, another path is a file
  // store; else (or when the store cannot be made) the HTTP cache's entry.
  IHTTPcache* CreateHTTPcache(const char* url, uint32_t cacheId, int32_t streamFlag, const char* path) override;
  nwOTAcache* CreateOTAcache() override { return nullptr; }

 private:
  nwHTTPcacheFactory** m_home;
  nwCacheServices& m_services;
};
