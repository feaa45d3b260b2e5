// The index store: a persistent hashed table of records in one "wps:/"
// storage file ("<directory>/CACHE.INDEX"). Each record has a text key, an
// opaque block of data that the deriving class supplies and reads back
// through its hooks, a few words of bookkeeping (flags, link id, owner id,
// group name) and its place in three lists kept inside the file: its
// bucket's chain (ascending hash), the age list (newest first) and, once
// freed, the free list (ascending capacity). The file holds everything:
// every operation reads and writes the header, the list heads and the
// records through the open file, field by field in little-endian. Beside
// it the store keeps an ordered copy of the bucket chains and the free
// list (nwIndexMirror), so that a lookup reads only the records of its own
// hash; the copy outlives Close while nothing else changes the file, and
// is checked at every Open against the file's header, list heads, bucket
// table and length.
//
// File layout (all words 32-bit little-endian, offsets absolute):
//   0   header, 312 bytes: tag (12), protected total (4), ten group slots of
//       28 (name 24 + stamp 4), size total (4), open flag (4), serial (4),
//       reserved (4)
//   312 list heads {first, last}: age list, reserved, free list
//   336 bucket heads {first, last}, 8 bytes each
//   then blocks: a 72-byte record header, the key bytes, the data bytes.
//
// The owner brackets each group of operations with Open and Close. Runs on
// the UI thread; no locks.
#pragma once

#include <cstdint>
#include <vector>

#include "network/cache/nwStorageSource.h"

#include "network/cache/nwIndexMirror.h"

class IStorage;
class IStorageFile;

// Sizes and offsets of the file.
constexpr int32_t NW_INDEX_HEADER_SIZE = 312;
constexpr int32_t NW_INDEX_AGE_HEAD = 312;
constexpr int32_t NW_INDEX_FREE_HEAD = 328;
constexpr int32_t NW_INDEX_BUCKETS = 336;
constexpr int32_t NW_INDEX_RECORD_SIZE = 72;
constexpr int32_t NW_INDEX_GROUP_SLOTS = 10;
constexpr int32_t NW_INDEX_GROUP_MAX = 22;  // characters of a group name in a slot

// Index record flags the store itself reads.
enum : uint32_t {
  NW_IRF_RUN_ONLY = 1,      // dropped by RemoveAll with keep
  NW_IRF_PROTECTED = 4,     // not in the age list, never evicted
  NW_IRF_DROP_ON_KEEP = 32, // dropped by RemoveAll with keep
};

// The 72-byte header of a record (or of a free block) as words.
struct nwIndexRecord {
  uint32_t checksum = 0;
  uint32_t hash = 0;
  uint32_t linkId = 0;
  uint32_t flags = 0;
  char group[24] = {};
  uint32_t ownerId = 0;
  int32_t capacity = 0;
  int32_t dataLength = 0;
  int32_t keyLength = 0;
  int32_t chainPrev = 0;
  int32_t chainNext = 0;
  int32_t agePrev = 0;
  int32_t ageNext = 0;

  // The checksum word that makes the covered words sum to 0.
  uint32_t Sum() const;
  void Seal() { checksum = Sum(); }
  // Links and capacity not negative, and the checksum agrees.
  bool IsValid() const;
  void Encode(uint8_t* out) const;
  void Decode(const uint8_t* in);
};

class nwIndexStore {
 public:
  // The store keeps its file in the storage the source hands out.
  nwIndexStore(int32_t bucketCount, nwStorageSource& storage);
  virtual ~nwIndexStore();
  nwIndexStore(const nwIndexStore&) = delete;
  nwIndexStore& operator=(const nwIndexStore&) = delete;

  // ------------------------------------------------- the owner's hooks
  // 0: the data of the record being added (written as it is, not freed by
  // the store); *length its bytes.
  virtual const uint8_t* Serialize(int32_t* length, uint32_t flags) = 0;
  // 1: non-zero lets the record go, 0 keeps it.
  virtual int32_t OnRemove(uint8_t* data, int32_t length, uint32_t flags) = 0;
  // 2: non-zero when the hook changed the data in place (written back).
  virtual int32_t OnFound(uint8_t* data, int32_t length, uint32_t flags, uint32_t linkId) = 0;
  // 3: 0 stops the enumeration.
  virtual int32_t OnEnumerate(const char* key, uint8_t* data, int32_t length) = 0;
  // 4: the path of a file the record names (nothing by default).
  virtual void GetRecordPath(const uint8_t* data, int32_t length, char* out, int32_t size);
  // 5: 1 when the record names that path.
  virtual int32_t IsRecordPath(const uint8_t* data, int32_t length, const char* path);
  // Called when Open is about to replace the index file by an empty one
  // (left open by a run, another tag, found damaged); the store is open on
  // the old file when `readable` is 1, so that the owner can walk it.
  virtual void OnReplacing(int32_t readable);
  // A write came up short (the storage is full): the storage source makes
  // room (the component's: nwHttpCache::MakeRoom(0, 0)). The store's file may be closed by it;
  // the store then opens it again.
  virtual void OnStorageFull();

  // ------------------------------------------------------------ file
  // Makes the index file when it is missing (force: always, emptied).
  void Create(const char* directory, const char* tag, int32_t force);
  // 1 when the index is open and its header checked (a file left open by
  // another run, of another tag, or found damaged is replaced by an empty
  // one).
  int32_t Open(const char* directory, const char* tag);
  void Close();
  bool IsOpen() const { return m_file != nullptr; }
  const char* Path() const { return m_path; }
  nwStorageSource& StorageSource() const { return m_storageSource; }

  // ------------------------------------------------------------ records
  // 1 when added; 0 for a null key, an empty key without data, or a key
  // that is stored already (whatever its owner). Owner-scoped records carry
  // this run's owner id and are seen by this run only.
  int32_t AddRecord(const char* key, int32_t ownerScoped, uint32_t flags, uint32_t linkId);
  // 1 when a record of exactly this key, visible to this run, was found
  // (OnFound called; the record moves to the front of the age list unless
  // the hook changed its data or it is protected).
  int32_t FindRecord(const char* key);
  // 1 when a record has exactly this key, whatever its owner (no hook).
  int32_t HasRecord(const char* key);
  // 1 when a record of exactly this key was offered (whatever the owner
  // answered), 0 when there is none.
  int32_t Remove(const char* key);
  // Offers every record whose key holds the text, then every record that
  // shares a link id with one of them. 1.
  int32_t RemoveContaining(const char* text);
  // Offer the picked records, then every record sharing a link id with one
  // of them: the group's records (all: every grouped record); the
  // unprotected records; every record, or with keep only the run-only
  // (flags 1 and 32) and the owner-scoped ones (of this run, or of a run
  // that ended without removing its own).
  void RemoveGroup(const char* name, int32_t all);
  void RemoveUnprotected();
  void RemoveAll(int32_t keep);
  // Visits the age list from the newest record until OnEnumerate answers
  // 0; the last answer (1 for an empty list).
  int32_t Enumerate();
  // 1 when the oldest record was removed (with the records sharing its
  // link id); 0 when there is none or the owner kept it (it then becomes
  // the newest).
  int32_t EvictOldest();
  // Calls GetRecordPath for every record reachable from the buckets and
  // hands each non-empty path to `visit`.
  void ForEachRecordPath(void (*visit)(const char* path, void* context), void* context);

  // ------------------------------------------------------------ header
  int32_t GetTotalSize();
  void AddTotalSize(int32_t delta);
  int32_t GetProtectedSize();
  void AddProtectedSize(int32_t delta);
  void SetOpenFlag(uint32_t value);
  uint32_t NextSerial();
  uint32_t GetGroupStamp(const char* name);
  void SetGroupStamp(const char* name, uint32_t stamp);
  // The index file's length + 130; 0 when it cannot be opened.
  int32_t GetIndexSize();
  // The age-list head {first, last}.
  void GetAgeHead(int32_t* first, int32_t* last);

  // The group name copied into the records AddRecord writes (cut to 23).
  void SetGroupName(const char* name);
  const char* GroupName() const { return m_group; }
  uint32_t OwnerId() const { return m_ownerId; }
  int32_t BucketCount() const { return m_buckets; }
  // 1 once a walk met a record that failed its check: the next Open makes
  // the index again.
  bool IsDamaged() const { return m_damaged; }

 protected:
  // Raw file access (reads zero-fill first; writes retry once after the
  // owner made room).
  void ReadAt(int32_t offset, void* buffer, int32_t size);
  void WriteAt(int32_t offset, const void* buffer, int32_t size);
  uint32_t ReadWord(int32_t offset);
  void WriteWord(int32_t offset, uint32_t value);
  // Opens the existing file for reading and writing without any check (the
  // open flag is not touched): 1 or 0.
  int32_t OpenExisting();
  // Closes and releases the file without writing the open flag.
  void ReleaseOpen() { ReleaseFile(); }

 private:
  struct Head {
    int32_t first = 0;
    int32_t last = 0;
  };
  enum class List { kChain, kAge, kFree };
  struct Walk;

  bool OpenFile(uint32_t mode);
  void ReleaseFile();
  // false (and the store marked damaged) when the record cannot be read.
  bool ReadRecord(int32_t offset, nwIndexRecord* r);
  void WriteRecord(int32_t offset, nwIndexRecord* r);
  Head ReadHead(int32_t at);
  void WriteHead(int32_t at, const Head& h);
  void MarkDamaged();
  int32_t BucketHead(uint32_t hash) const;
  int32_t BucketOf(uint32_t hash) const { return int32_t(hash % uint32_t(m_buckets)); }
  // The path of the index; a new one forgets what was known of the old.
  void SetPath(const char* directory);
  // The chain of the bucket as the memory copy knows it (read from the file
  // when not yet known); null when the file's chain is to be walked.
  const std::vector<nwIndexMirror::Link>* KnownChain(int32_t bucket);
  bool KnowFreeList();
  // true when the record at `offset` is valid and carries `word` (its hash,
  // or for a free block its capacity): the memory copy agrees with the file.
  bool Agrees(int32_t offset, uint32_t word, bool freeBlock);
  // true when the file links position `i` of a chain (or of the free list)
  // as the copy has it: the list head (i 0) or the block before, which
  // carries its word, points at the block at i (0 past the end).
  bool LinkedAt(int32_t headAt, const std::vector<nwIndexMirror::Link>& links, size_t i, bool freeBlock);
  // At Open: keeps the memory copy only when the file is as this store
  // last wrote it (no other writer, same header, heads, buckets, length).
  void CheckMirror();
  void ForgetMirror() { m_mirror.Reset(m_buckets); }
  // Follows a write into the expected file prefix and length.
  void NoteWrite(int32_t offset, const void* buffer, int32_t count);
  static int32_t& PrevOf(nwIndexRecord& r, List list);
  static int32_t& NextOf(nwIndexRecord& r, List list);
  // Linking; `r` is the record at `offset`, changed in memory (the caller
  // writes it). `neighbour` 0 links at the end.
  bool LinkBefore(int32_t headAt, List list, int32_t offset, nwIndexRecord& r, int32_t neighbour);
  bool LinkFront(int32_t headAt, List list, int32_t offset, nwIndexRecord& r);
  bool Unlink(int32_t headAt, List list, int32_t offset, nwIndexRecord& r);
  int32_t AllocateBlock(int32_t* size);
  // The file's length (where a new block starts); 0 when it cannot be told.
  int32_t EndOfFile();
  void FreeBlock(int32_t offset, int32_t capacity);
  // Key and data copies (engine heap; data has 2 zero bytes behind it).
  char* ReadKey(int32_t offset, const nwIndexRecord& r);
  uint8_t* ReadData(int32_t offset, const nwIndexRecord& r);
  // Unlinks and frees the record; 0 when a link could not be undone.
  bool RemoveRecord(int32_t offset, nwIndexRecord& r);
  // Offers the record (OnRemove, then removal): 1 when it was removed.
  int32_t Offer(int32_t offset, nwIndexRecord& r);
  void CascadeLink(uint32_t linkId);
  // Walks every bucket calling `visit`(offset, record) on each valid
  // record; a visit may remove the record it is given.
  template <class Visit>
  void ForEachRecord(Visit visit);
  int32_t FindOffset(const char* key, bool ownerFilter, nwIndexRecord* out);
  bool CheckHeader(const char* tag);

  int32_t m_buckets;
  nwStorageSource& m_storageSource;
  IStorageFile* m_file = nullptr;
  char m_path[101] = {};
  char m_tag[12] = {};
  uint32_t m_ownerId = 0;
  char m_group[24] = {};
  bool m_damaged = false;
  bool m_inStorageFull = false;
  // The memory copy, and what the file is expected to look like so that
  // the copy can be kept from one Open to the next.
  nwIndexMirror m_mirror;
  std::vector<uint8_t> m_prefix;  // header, list heads and bucket table
  std::vector<uint8_t> m_scratch;
  int32_t m_expectedSize = -1;
  bool m_tracking = false;
  uint64_t* m_writes = nullptr;  // writes of every store to this path
  uint64_t m_seenWrites = 0;
};

// The key hash of the index: h = 1, then h = h * 0x1003F + byte (signed).
uint32_t nw_IndexHash(const char* key);
