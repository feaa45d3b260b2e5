// The push inbox: the messages received for "push://" addresses, kept on
// the "wps:/" storage as one index file with the tag "PUSH1.0" in
// "wps://temp" and one file per message in "wps://temp/OTA/". The storage
// singleton (nwPushStorage) owns the index (nwPushStore); each message is
// written or read through a body store of its own (nwPushMessage), which
// the push cache factory hands to the network for a chain that holds the
// OTA push layer. The inbox keeps what it holds from one session and one
// run to the next; an OTA session only drops its spool file.
//
// Index record data of a message (little-endian, field by field):
//   0 body size (4), 4 stored content length (4), 8 status (2), 10 record
//   flags (2), 12 message file path (40, zero-ended), 52 disposition type
//   (12, zero-ended), 64 media code (4), 68..84 presence words of texts 5,
//   3, 2, 1, 4 (4 each), 88 the present texts in the order 1-5, each
//   zero-ended. Text 1 is the content type, 2 the request URL, 3 the
//   application id, 4 the response head, 5 the entity tag.
//
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "network/cache/IHTTPcache.h"
#include "network/cache/nwIndexStore.h"

class IStorageFile;
class nwPushStore;

constexpr const char NW_PUSH_DIRECTORY[] = "wps://temp";
constexpr const char NW_PUSH_TAG[] = "PUSH1.0";
constexpr const char NW_PUSH_INDEX[] = "wps://temp/CACHE.INDEX";
constexpr const char NW_PUSH_MESSAGE_DIR[] = "wps://temp/OTA/";
constexpr int32_t NW_PUSH_FIXED_SIZE = 88;
constexpr int32_t NW_PUSH_PATH_SIZE = 40;
constexpr int32_t NW_PUSH_SHORT_SIZE = 12;
// What every record with a body adds to the index's size total beyond it.
constexpr int32_t NW_PUSH_RECORD_OVERHEAD = 130;
// The free space a message needs in "wps://temp/".
constexpr int32_t NW_PUSH_MIN_FREE = 5120;

// A message's record in memory: the fixed fields and its five texts (owned,
// engine heap; none when absent).
struct nwPushRecord {
  int32_t bodySize = 0;
  int32_t contentLength = 0;
  uint16_t status = 0;
  uint16_t recordFlags = 0;
  char path[NW_PUSH_PATH_SIZE] = {};
  char shortText[NW_PUSH_SHORT_SIZE] = {};
  uint32_t mediaCode = 0;
  char* texts[5] = {};  // texts 1-5

  nwPushRecord() = default;
  ~nwPushRecord() { Clear(); }
  nwPushRecord(const nwPushRecord&) = delete;
  nwPushRecord& operator=(const nwPushRecord&) = delete;
  void Clear();
  // The stored form (engine heap, *length bytes); null without memory.
  uint8_t* Encode(int32_t* length) const;
  // Reads a stored form, every text bounded by the data's length; false
  // when the data is shorter than the fixed part or a text runs past it.
  bool Decode(const uint8_t* data, int32_t length);
};

// One message's body store (the network's body-store interface).
class nwPushMessage final : public IHTTPcache {
 public:
  // A writer of a new message named after `serial`, or a reader of the
  // stored record; null without memory.
  static nwPushMessage* CreateWriter(nwPushStore* store, const char* key, uint32_t serial);
  static nwPushMessage* CreateReader(nwPushStore* store, const char* key, const uint8_t* data, int32_t length);
  ~nwPushMessage() override;

  int32_t OpenBody() override;
  int32_t Write(const void* data, int32_t length) override;
  int32_t Read(void* buffer, int32_t length) override;
  // The response's fields become the record; the body starts empty.
  int32_t Fill(nwRequestInfo* info, uint32_t expiry, uint16_t recordFlags) override;
  void Touch(uint32_t, int32_t) override {}
  void SetContentLength(int32_t value) override { m_record.contentLength = value; }
  void SetBodyLength(int32_t value) override { m_record.bodySize = value; }
  int32_t DecodeBody() override { return 0; }
  const char* GetKey() override { return m_key; }
  const char* GetEntityTag() override { return m_record.texts[4]; }
  int32_t IsWeakEntityTag() override { return 0; }
  int32_t GetBodyLength() override { return m_record.bodySize; }
  int32_t GetStoredSize() override { return m_record.bodySize; }
  const char* GetBodyPath() override { return m_record.path; }
  uint16_t GetContentTypeCode() override { return uint16_t(m_record.mediaCode); }
  const char* GetContentTypeText() override { return m_record.texts[0]; }
  int32_t GetContentLength() override { return m_record.contentLength; }
  uint16_t GetCharset() override { return 0; }
  uint32_t GetExpiry() override { return 0; }
  uint32_t GetCacheId() override { return 0; }
  uint16_t GetRecordFlags() override { return m_record.recordFlags; }
  int16_t GetStatus() override { return int16_t(m_record.status); }
  uint32_t GetRefreshDelay() override { return 0xFFFFFFFFu; }
  // Keeps the message in the inbox: 1 (the store is destroyed), or 0 when
  // it could not be kept (no body, too little room, no index; its file is
  // removed and the caller still owns the store, to Discard).
  int32_t Commit(uint32_t cacheId, int32_t decodeFlag) override;
  void Discard() override;
  uint32_t GetDate() override { return 0; }
  uint32_t GetLastModified() override { return 0; }
  const char* GetDispositionType() override { return m_record.shortText[0] ? m_record.shortText : nullptr; }
  const char* GetDispositionParameter() override { return nullptr; }

  const nwPushRecord& Record() const { return m_record; }
  // The text of the record (1-5), or null.
  const char* Text(int n) const { return n >= 1 && n <= 5 ? m_record.texts[n - 1] : nullptr; }
  bool IsReader() const { return m_reader; }

 private:
  explicit nwPushMessage(nwPushStore* store) : m_store(store) {}
  bool SetKey(const char* key);
  void NameFromSerial(uint32_t serial);
  void CloseFile();
  void RemoveFile();

  nwPushRecord m_record;
  char* m_key = nullptr;
  IStorageFile* m_file = nullptr;
  int32_t m_readPosition = 0;
  nwPushStore* m_store;
  bool m_reader = false;
  // A reader that took a new response writes a new file; the old record
  // (and its file) goes when the new one is kept.
  bool m_replacing = false;
};

// The inbox's index.
class nwPushStore final : public nwIndexStore {
 public:
  explicit nwPushStore(nwStorageSource& storage) : nwIndexStore(11, storage) {}

  // Makes the folders and, when missing, an empty index.
  void OpenOrCreate();
  // Opens the index (made when missing): false when it cannot be.
  bool OpenIndex();
  // Removes every message (files and records) and makes the index anew.
  void Reset();
  // Closes the index file when it is open.
  void CloseIndex() { Close(); }
  // A writer for a key without a record, a reader for a stored one; null
  // without a key, an index or memory.
  nwPushMessage* OpenMessage(const char* key);
  // Keeps a record under the key (an older record of the key goes first):
  // false without room or index.
  bool AddMessage(const char* key, const nwPushRecord& record, bool replace);
  // The stored record of a key (for checks and readers): false when none.
  bool ReadMessage(const char* key, nwPushRecord* out);
  // The number of messages.
  int32_t Count();
  // Hands every message's key and record to `visit`, newest first, until it
  // answers false.
  void ForEachMessage(bool (*visit)(const char* key, const nwPushRecord& record, void* context), void* context);
  // Removes the message of a key (record and file): false when there is none.
  bool RemoveMessage(const char* key);

  // Index hooks.
  const uint8_t* Serialize(int32_t* length, uint32_t flags) override;
  int32_t OnRemove(uint8_t* data, int32_t length, uint32_t flags) override;
  int32_t OnFound(uint8_t* data, int32_t length, uint32_t flags, uint32_t linkId) override;
  int32_t OnEnumerate(const char* key, uint8_t* data, int32_t length) override;

 private:
  const nwPushRecord* m_adding = nullptr;
  uint8_t* m_encoded = nullptr;
  nwPushRecord* m_found = nullptr;
  int32_t m_enumerated = 0;
  bool (*m_visit)(const char*, const nwPushRecord&, void*) = nullptr;
  void* m_visitContext = nullptr;
};

class nwPushStorage final : public fwNamedObject {
 public:
  // Opens the inbox, made when missing, in the storage the source hands
  // out. `home`, when given, is the holder's pointer to this storage,
  // cleared when it ends.
  nwPushStorage(nwPushStorage** home, nwStorageSource& storage);

  // Before an OTA session and after a completed spool: the spool file
  // "OTA.temp" is deleted when asked. The inbox keeps its messages.
  void PrepareSession(bool deleteSpool);
  nwPushStore& Store() { return m_store; }

 private:
  ~nwPushStorage() override;
  nwPushStorage** m_home;
  nwPushStore m_store;
};

// Deletes the platform file "OTA.temp" through the file-system service:
// true when it is gone.
bool nw_DeleteSpoolFile();
