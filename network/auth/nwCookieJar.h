// The cookie jar: every accepted cookie kept in one "wps:/" storage file,
// "wps://cookie/COOKIE.INDEX", in a record format of its own (a 28-byte
// header with the tag "COOKIE1.2", three 32-byte list anchors at 28, 60 and
// 92, then blocks of a 32-byte record header and a data area). Cookie
// records form a doubly linked list (newest first); freed blocks a free
// list in ascending order of capacity, reused whole by size. The jar opens,
// creates, repairs and closes the file, stores, finds, enumerates and
// removes records and keeps MAX_COOKIE_COUNT. An index in memory
// (nwCookieIndex) holds where each record of the list is, by host and by
// key and name: a request reads only the records of its host and of the
// domains above it, and storing a cookie finds the namesake it replaces
// without a walk, so neither grows with the cookies of other hosts. The
// index is made by one walk when first needed, kept by every link and
// unlink, and made again when the file was made anew, or changed by anyone
// else while the jar had it closed (its header or length are not those
// the jar left). While nothing of the cookie volume changed since the jar
// closed the file (the storage's change stamp of the volume is the one the
// jar saw then), a request for a host the index holds no record for is
// answered without opening the file. Matching follows RFC 6265:
// the stored key "host/path" is split into the cookie's domain and path,
// host-only cookies (no Domain attribute) go only to their host, and
// replacing and removing compare domain, path and name exactly.
// Runs on the UI thread; no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "network/auth/nwCookieIndex.h"
#include "network/auth/nwCookieRecord.h"

class IStorageFile;
class nwCacheServices;

// What a request asks of LoadMatching.
struct nwCookieQuery {
  const char* host = nullptr;  // lower-case
  const char* path = nullptr;  // the request path ("/" when empty)
  bool secure = false;         // the request is https
  bool forScript = false;      // HttpOnly cookies are left out
};

class nwCookieJar : public fwNamedObject {
 public:
  // One in the network context, held in `home` (the context's member),
  // which the destructor empties. The storage budget decides whether a
  // record fits; the HTTP cache's index makes room when it does not.
  nwCookieJar(nwCookieJar** home, nwCacheServices& services);

  // 1 when the file is open (already or now); *openedHere 1 when this call
  // opened it (the caller then closes it).
  int32_t Open(int32_t* openedHere);
  void Close();
  bool IsOpen() const { return m_file != nullptr; }

  // Stores a parsed cookie under its key; 1 when handled (stored, or a
  // Max-Age=0 removal done), 0 otherwise. `holder` (may be null) receives
  // the decoded record, freed by the caller.
  int32_t StoreCookie(const char* key, const nwCookieFields* cookie, nwCookieRecord** holder, int32_t currentRun);
  // With a key and a name: removes the record of exactly that key (domain
  // and path) and name; 1 when one was removed. With either null: the
  // purge, which keeps only the persistent cookies of earlier runs.
  int32_t RemoveCookies(const char* key, const char* name);
  // The cookies for a request, oldest first, into `list` (nwCookieRecord
  // words, freed by the caller): expired ones and those of earlier runs
  // are left out, and the use counts raised. 1 when at least one was added.
  int32_t LoadMatching(const nwCookieQuery& query, fwList* list);
  // Calls visit(record, context) for every record, newest first (the record
  // is freed after the call); 1 when at least one was found.
  typedef void (*Visitor)(const nwCookieRecord* record, void* context);
  int32_t EnumerateAll(Visitor visit, void* context);
  // Deletes the file and creates it empty (ICache::FlushCookies).
  void Clear();
  // The header's record count (0 when the file cannot be opened).
  int32_t GetInfo(int32_t* count);

  uint32_t RunStamp() const { return m_runStamp; }
  int32_t MaxCount() const { return m_maxCount; }
  const char* IndexPath() const { return m_indexPath; }
  // Creates "wps://cookie/" and an empty index file when it is missing.
  void CreateIfMissing();

 private:
  friend class nwNetworkContext;
  ~nwCookieJar() override;

  // Raw access: false when not every byte went.
  bool ReadAt(int32_t offset, void* buffer, int32_t size);
  bool WriteAt(int32_t offset, const void* buffer, int32_t size);
  bool ReadWord(int32_t offset, uint32_t* value);
  bool WriteWord(int32_t offset, uint32_t value);
  bool ReadHeader(uint32_t* openFlag, uint32_t* writes, int32_t* count);
  bool ReadRecordHeader(int32_t offset, nwCookieRecordHeader* h);
  bool WriteRecordHeader(int32_t offset, const nwCookieRecordHeader& h);
  // Reads and decodes the record at offset (owned by the caller); the
  // second form with its header already read.
  nwCookieRecord* ReadRecord(int32_t offset);
  nwCookieRecord* ReadRecord(int32_t offset, const nwCookieRecordHeader& h);
  int32_t FileLength();
  bool OpenFile(uint32_t mode);
  void ReleaseFile();
  void DeleteFile();
  // Rebuilds the file from the records that a checked walk reads back.
  void Salvage();

  int32_t AllocBlock(int32_t* capacity);
  bool FreeBlock(int32_t offset, int32_t capacity);
  bool Unlink(int32_t offset, const nwCookieRecordHeader& h);
  int32_t RemoveOldest();
  int32_t WriteRecord(const char* key, const nwCookieFields* cookie, nwCookieRecord** holder, int32_t currentRun);
  // Appends a whole record at the head; its offset, 0 when it failed.
  int32_t LinkNew(const uint8_t* data, int32_t length, const nwCookieRecordHeader& model);
  // True when the cookie area may take a record of that data length: a
  // free block fits it, or the storage has room (made by the HTTP cache,
  // then by evicting the oldest cookies).
  bool MakeRoom(int32_t length);
  bool HasFreeBlock(int32_t capacity);

  // A loop-safe walk of a list from an anchor's word 4: every offset is
  // visited once at most (a damaged link that leads back anywhere ends it),
  // and never more offsets than the file has blocks.
  struct Walk {
    // Highest first: the cookie list, newest first, mostly goes from the
    // end of the file down, so each offset is added at the end.
    std::vector<int32_t> seen;
    int32_t limit = 0;
    // True when `next` may be visited.
    bool Step(int32_t next);
  };
  Walk StartWalk();
  // Visits the cookie list from the head (loop-safe) until
  // visit(offset, header) answers false or a header cannot be read. Defined
  // beside its callers in nwCookieJar.cpp; the visit is called directly, not
  // through a stored function object.
  template <typename Visit>
  void WalkRecords(const Visit& visit);

  // The index of the list, made by a walk when it is not held.
  void MakeIndex();
  // The file's header after the open flag (the write and record counts and
  // the three anchors) and its length, as the jar closed it; Open compares
  // them to keep or drop the index.
  struct Seal {
    uint8_t header[NW_COOKIE_FILE_START - 20] = {};
    int32_t length = -1;
    bool operator==(const Seal& other) const;
  };
  Seal ReadSeal();
  void DropIndex() { m_indexed = false; }
  // The storage's change stamp of the cookie volume (ST_INFO_CHANGE_STAMP);
  // 0 when the storage cannot tell.
  uint32_t ChangeStamp();

  IStorageFile* m_file = nullptr;
  nwCookieIndex m_index;
  bool m_indexed = false;
  Seal m_seal;
  uint32_t m_closedStamp = 0;  // the change stamp when the jar last closed the file
  uint32_t m_runStamp = 0;
  char m_indexPath[40] = {};
  char m_dirPath[40] = {};
  int32_t m_maxCount = NW_COOKIE_DEFAULT_MAX;
  nwCookieJar** m_home;
  nwCacheServices& m_services;
};
