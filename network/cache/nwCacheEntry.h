// The cache entry: the body store of a response kept by the HTTP cache,
// with its body in a file under "wps://cache" and its record in the cache
// index. Also what every body store shares: the record-backed base of the
// stores, the run stamp, the storage helpers and the in-place decoding of a
// stored body. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/cache/IHTTPcache.h"
#include "network/cache/nwCacheRecord.h"

class IStorage;
class IStorageFile;
class nwCacheServices;
class nwRequestInfo;

// The run stamp: the low 16 bits of the millisecond tick count taken when
// the first body store of the run was made (never 0: a tick whose low bits
// are 0 gives 1). nw_TakeRunStamp takes it when it is not taken yet;
// nw_RunStamp answers it (0 before); nw_ClearRunStamp forgets it.
uint16_t nw_TakeRunStamp();
uint16_t nw_RunStamp();
void nw_ClearRunStamp();

// A new storage file object with one reference, or null.
IStorageFile* nw_NewStorageFile();
// Closes and releases the file and sets the word to null.
void nw_CloseBodyFile(IStorageFile** file);
// Asks the services' cache index (made when missing) to free room for
// `need` more bytes (and `extra` beside them): a store whose write came up
// short.
void nw_MakeCacheRoom(nwCacheServices& services, int32_t need, int32_t extra);
// Current time in seconds (0 when it cannot be read).
uint32_t nw_BodyStoreNow();

// Decodes the gzip or deflate body stored at the path in place: the decoded
// length, or 0 (the file then holds the bytes it held before). A write of
// decoded bytes that comes up short makes room through the services.
int32_t nw_DecodeStoredBody(const char* path, nwCacheServices& services);

// A body store whose metadata is one nwCacheRecord: the plain accessors.
class nwRecordStore : public IHTTPcache {
 public:
  void SetContentLength(int32_t value) override { m_record.contentLength = value; }
  void SetBodyLength(int32_t value) override { m_record.bodyLength = value; }
  const char* GetEntityTag() override;
  int32_t IsWeakEntityTag() override { return GetEntityTag() && m_record.weakEtag ? 1 : 0; }
  int32_t GetBodyLength() override { return m_record.bodyLength; }
  uint16_t GetContentTypeCode() override { return m_record.mediaCode; }
  const char* GetContentTypeText() override { return m_record.contentType; }
  int32_t GetContentLength() override { return m_record.contentLength; }
  uint16_t GetCharset() override { return m_record.charset; }
  uint32_t GetExpiry() override { return m_record.expiry; }
  uint16_t GetRecordFlags() override { return m_record.flags; }
  int16_t GetStatus() override { return m_record.status; }
  uint32_t GetRefreshDelay() override { return uint32_t(m_record.refreshDelay); }
  uint32_t GetDate() override { return m_record.date; }
  uint32_t GetLastModified() override { return m_record.lastModified; }
  const char* GetDispositionType() override { return m_record.dispositionType; }
  const char* GetDispositionParameter() override { return m_record.dispositionParam; }

  const nwCacheRecord& Record() const { return m_record; }

 protected:
  // Copies the response's own fields as every store does: entity tag (with
  // its weak flag when keepWeak), status, content type code and text,
  // charset, content length. Texts too long for their field are cleared.
  void CopyResponse(const nwRequestInfo* info, bool keepWeak);

  nwCacheRecord m_record;
};

class nwCacheEntry : public nwRecordStore {
 public:
  enum EntryState : int32_t { kLoaded = 1, kNew = 2, kContinuing = 3 };

  // A loaded entry: the stored record of the key, its cache id; the body
  // file is opened at once. Both makers take over the key, an engine-heap
  // text (freed here when no entry can be made). Null without memory. The
  // entry reaches the cache's index through the services, which outlive
  // the cache (an entry may end after a stop destroyed the cache).
  static nwCacheEntry* CreateLoaded(nwCacheServices& services, char* key, const char* cacheDirectory,
                                    const nwCacheRecord& record, uint32_t cacheId);
  // A new entry named by the serial: body file "<serial % 10>/<base 32>" in
  // "<directory>/SAVEFILE<serial % 10>".
  static nwCacheEntry* CreateNew(nwCacheServices& services, char* key, const char* cacheDirectory, uint32_t serial);

  ~nwCacheEntry() override;                                                            // 0
  int32_t OpenBody() override;                                                        // 1
  int32_t Write(const void* data, int32_t length) override;                           // 2
  int32_t Read(void* buffer, int32_t length) override;                                // 3
  int32_t Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) override;  // 4
  void Touch(uint32_t expiry, int32_t voidFlag) override;                             // 5
  int32_t DecodeBody() override;                                                      // 8
  const char* GetKey() override { return m_key; }                                     // 9
  int32_t GetStoredSize() override;                                                   // 13
  const char* GetBodyPath() override;                                                 // 14
  uint32_t GetCacheId() override { return m_cacheId; }                                // 20
  int32_t Commit(uint32_t cacheId, int32_t decodeFlag) override;                      // 25
  void Discard() override;                                                            // 26

  int32_t State() const { return m_state; }
  uint8_t IndexFlags() const { return m_indexFlags; }
  uint8_t OwnerScoped() const { return m_ownerScoped; }
  int32_t LoadedLength() const { return m_loadedLength; }
  const char* DirectoryPath() const { return m_directoryPath; }
  // The record, for the cache that made the entry (clearing validators).
  nwCacheRecord& MutableRecord() { return m_record; }

 private:
  explicit nwCacheEntry(nwCacheServices& services) : m_services(services) {}
  // Removes the body file (remove flag 0); false without storage.
  bool RemoveBodyFile();

  char* m_key = nullptr;
  char m_path[50] = {};
  IStorageFile* m_file = nullptr;
  uint32_t m_cacheId = 0;
  int32_t m_state = kNew;
  int32_t m_readPosition = 0;
  int32_t m_loadedLength = 0;
  uint8_t m_ownerScoped = 0;
  uint8_t m_indexFlags = 0;
  char* m_cacheDirectory = nullptr;
  char* m_directoryPath = nullptr;
  nwCacheServices& m_services;
};
