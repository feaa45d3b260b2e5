// The index store: one index file opened, made and checked, its header, and
// its fields read and written one by one through the open storage file,
// beside the memory copy of its lists. The lists and blocks are in
// nwIndexStoreLinks.cpp, the records in nwIndexStoreRecords.cpp. UI thread;
// no locks.
#include "network/cache/nwIndexStore.h"


#include <cstdio>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/stClassIds.h"
#include "network/cache/nwIndexStoreInternal.h"
#include "storage/stStorage.h"

using namespace nw_index;

namespace {

// Open and OpenExisting use the first mode, whose failure tells them that there is no file to work
// with. Only Create uses the second.
constexpr uint32_t kModeReadWrite = STG_OPEN_READ | STG_OPEN_WRITE;                                  // 3
constexpr uint32_t kModeMake = STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE | STG_OPEN_APPEND;  // 15
// Byte offsets in the file header. The tag fills the 12 bytes before the first field. A group slot
// is a 24-byte name followed by a 4-byte stamp, and between 16 and 296 there is room for ten of
// them.
constexpr int32_t kOffsetProtected = 12;
constexpr int32_t kOffsetGroups = 16;
constexpr int32_t kGroupSlotSize = 28;
constexpr int32_t kOffsetTotal = 296;
constexpr int32_t kOffsetOpenFlag = 300;
constexpr int32_t kOffsetSerial = 304;
constexpr uint32_t kSerialWrap = 0xFFFFFFF0u;

// Numbers are stored lowest byte first whatever the machine's own order is: 0x12345678 becomes 78
// 56 34 12.
void Put32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The writes made to each index path by every store of the process, so
// that a store can tell at Open whether another one changed the file since
// its own last write. A handful of paths exist; a path that finds no slot
// is never trusted from one Open to the next.
struct PathWrites {
  char path[101];
  uint64_t writes;
};
PathWrites g_pathWrites[32];
int32_t g_pathWriteCount = 0;

// The returned pointer stays good for the whole run, because the table is static and slots are not
// given back. Null for an empty path or a full table; a store without a counter never keeps its
// copy across an Open.
uint64_t* WritesOf(const char* path) {
  if (!path || !*path) return nullptr;
  for (int32_t i = 0; i < g_pathWriteCount; ++i)
    if (fw_StrICmp(g_pathWrites[i].path, path) == 0) return &g_pathWrites[i].writes;
  if (g_pathWriteCount == int32_t(sizeof g_pathWrites / sizeof g_pathWrites[0])) return nullptr;
  PathWrites& slot = g_pathWrites[g_pathWriteCount++];
  std::snprintf(slot.path, sizeof slot.path, "%s", path);
  slot.writes = 0;
  return &slot.writes;
}

}  // namespace

// Each step multiplies by 65599 and adds the byte as a signed number, modulo 2^32. Null and ""
// give 1, "a" gives 65599 + 97 = 65696, and a byte 0xE9 counts as -23. The hashes are stored in
// the file, so another formula would no longer find existing records.
uint32_t nw_IndexHash(const char* key) {
  uint32_t h = 1;
  if (!key) return h;
  for (const char* p = key; *p; ++p) h = h * 0x1003Fu + uint32_t(int32_t(int8_t(*p)));
  return h;
}

// ------------------------------------------------------------ nwIndexRecord

uint32_t nwIndexRecord::Sum() const {
  uint32_t s = hash + linkId + flags + ownerId + uint32_t(capacity) + uint32_t(dataLength) + uint32_t(keyLength) +
               uint32_t(chainPrev) + uint32_t(chainNext) + uint32_t(agePrev) + uint32_t(ageNext);
  // The negated sum makes checksum and summed fields add up to 0 modulo 2^32: fields adding up to
  // 100 give 0xFFFFFF9C. The group name is not part of the sum.
  return 0u - s;
}

// Offsets are signed and 0 ends a list, so a negative link is refused before the checksum is even
// compared.
bool nwIndexRecord::IsValid() const {
  if (capacity < 0 || chainPrev < 0 || chainNext < 0 || agePrev < 0 || ageNext < 0) return false;
  return checksum == Sum();
}

// Fixed layout, which Decode must match offset by offset. The checksum is written as it stands, so
// the record has to be sealed before.
void nwIndexRecord::Encode(uint8_t* out) const {
  Put32(out + 0, checksum);
  Put32(out + 4, hash);
  Put32(out + 8, linkId);
  Put32(out + 12, flags);
  std::memcpy(out + 16, group, sizeof group);
  Put32(out + 40, ownerId);
  Put32(out + 44, uint32_t(capacity));
  Put32(out + 48, uint32_t(dataLength));
  Put32(out + 52, uint32_t(keyLength));
  Put32(out + 56, uint32_t(chainPrev));
  Put32(out + 60, uint32_t(chainNext));
  Put32(out + 64, uint32_t(agePrev));
  Put32(out + 68, uint32_t(ageNext));
}

void nwIndexRecord::Decode(const uint8_t* in) {
  checksum = Get32(in + 0);
  hash = Get32(in + 4);
  linkId = Get32(in + 8);
  flags = Get32(in + 12);
  std::memcpy(group, in + 16, sizeof group);
  // The bytes come from the file and need not hold a terminator.
  group[sizeof group - 1] = 0;
  ownerId = Get32(in + 40);
  capacity = int32_t(Get32(in + 44));
  dataLength = int32_t(Get32(in + 48));
  keyLength = int32_t(Get32(in + 52));
  chainPrev = int32_t(Get32(in + 56));
  chainNext = int32_t(Get32(in + 60));
  agePrev = int32_t(Get32(in + 64));
  ageNext = int32_t(Get32(in + 68));
}

// ------------------------------------------------------------- the store

nwIndexStore::nwIndexStore(int32_t bucketCount, nwStorageSource& storage)
    : m_buckets(bucketCount > 0 ? bucketCount : 1), m_storageSource(storage) {
  m_mirror.Reset(m_buckets);
}

// Releasing does not clear the open flag in the file. A store opened with Open needs Close first,
// or the next Open finds the flag set and makes the index again.
nwIndexStore::~nwIndexStore() { ReleaseFile(); }

// The default for stores whose records name no file: an empty path here, and no match in
// IsRecordPath.
void nwIndexStore::GetRecordPath(const uint8_t*, int32_t, char* out, int32_t size) {
  if (out && size > 0) out[0] = 0;
}
int32_t nwIndexStore::IsRecordPath(const uint8_t*, int32_t, const char*) { return 0; }
void nwIndexStore::OnReplacing(int32_t) {}
void nwIndexStore::OnStorageFull() { m_storageSource.OnStorageFull(); }

// The light way in: no tag check, no open flag and no making of a file. It still runs CheckMirror,
// because another store may have written since this one last had the file open.
int32_t nwIndexStore::OpenExisting() {
  if (!m_path[0] || !OpenFile(kModeReadWrite)) return 0;
  CheckMirror();
  return 1;
}

void nwIndexStore::SetPath(const char* directory) {
  char path[sizeof m_path];
  std::snprintf(path, sizeof path, "%s/CACHE.INDEX", directory);
  // The same path with a counter keeps the memory copy. Any other case starts over, since the copy
  // and the write count belong to one file.
  if (std::strcmp(path, m_path) == 0 && m_writes) return;
  std::memcpy(m_path, path, sizeof m_path);
  ForgetMirror();
  m_tracking = false;
  m_writes = WritesOf(m_path);
  m_seenWrites = m_writes ? *m_writes : 0;
}

// At most one file object is held at a time, and the old one goes first. On success the store owns
// the reference until ReleaseFile; on failure m_file stays null.
bool nwIndexStore::OpenFile(uint32_t mode) {
  ReleaseFile();
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (!cm || fw_Failed(cm->CreateInstance(CLSID_STORAGE_FILE, &object)) || !object) return false;
  auto* file = static_cast<IStorageFile*>(object);
  if (fw_Failed(file->Open(m_path, mode))) {
    file->Release();
    return false;
  }
  m_file = file;
  return true;
}

void nwIndexStore::ReleaseFile() {
  if (!m_file) return;
  m_file->Close();
  m_file->Release();
  m_file = nullptr;
}

// The flag lasts until Create has made a new file. While it is set, KnownChain and KnowFreeList
// give nothing and CheckHeader refuses the file.
void nwIndexStore::MarkDamaged() {
  // The index is made again at the next Open. (The storage is not asked to
  // purge: that would wipe every system folder.) Until then the file's
  // lists are walked as they are.
  m_damaged = true;
  ForgetMirror();
}

// ------------------------------------------------------------- raw access

void nwIndexStore::ReadAt(int32_t offset, void* buffer, int32_t size) {
  // Cleared first, so a failed or short read leaves zeros in the missing bytes. Callers count on
  // this: a word reads as 0 and a list head as an empty list.
  std::memset(buffer, 0, size_t(size));
  if (!m_file || offset < 0 || size <= 0) return;
  if (fw_Failed(m_file->Seek(STG_SEEK_SET, offset))) return;
  int32_t count = 0;
  m_file->Read(buffer, size, &count);
}

void nwIndexStore::WriteAt(int32_t offset, const void* buffer, int32_t size) {
  if (!m_file || offset < 0 || size <= 0) return;
  if (fw_Failed(m_file->Seek(STG_SEEK_SET, offset))) return;
  int32_t count = 0;
  m_file->Write(buffer, size, &count);
  // Only the bytes that really reached the file are noted, so the prefix copy and the expected
  // size follow a short write too.
  NoteWrite(offset, buffer, count);
  // Making room can remove records and so come back here through this same store. The flag lets
  // such an inner short write end without asking for room again.
  if (count >= size || count < 0 || m_inStorageFull) return;
  // The storage is full: the owner makes room, and the rest is written once
  // more where the short write stopped.
  m_inStorageFull = true;
  OnStorageFull();
  m_inStorageFull = false;
  // The owner may have closed the file while it made room.
  if (!m_file && !OpenFile(kModeReadWrite)) return;
  // The position may have moved meanwhile, so it is set anew. If 40 of 72 bytes went to offset
  // 1000, the remaining 32 go to 1040. A second short write is not repeated.
  if (fw_Failed(m_file->Seek(STG_SEEK_SET, offset + count))) return;
  int32_t rest = 0;
  m_file->Write(static_cast<const uint8_t*>(buffer) + count, size - count, &rest);
  NoteWrite(offset + count, static_cast<const uint8_t*>(buffer) + count, rest);
}

void nwIndexStore::NoteWrite(int32_t offset, const void* buffer, int32_t count) {
  if (count <= 0) return;
  const int32_t prefix = int32_t(m_prefix.size());
  if (offset < prefix) {
    // Only the part inside the header and list heads is copied: with a prefix of 1000 bytes, 8
    // bytes written at 996 update the last 4.
    const int32_t n = offset + count <= prefix ? count : prefix - offset;
    std::memcpy(m_prefix.data() + offset, buffer, size_t(n));
  }
  if (offset + count > m_expectedSize) m_expectedSize = offset + count;
  // The shared count and the store's own move together, so CheckMirror does not take this write
  // for one made by another store.
  if (m_writes) m_seenWrites = ++*m_writes;
}

// Decides after each opening whether the memory copy still describes the file. Needs m_file open
// and positioned nowhere in particular, as ReadAt seeks for itself.
void nwIndexStore::CheckMirror() {
  const int32_t length = NW_INDEX_BUCKETS + 8 * m_buckets;
  m_scratch.resize(size_t(length));
  ReadAt(0, m_scratch.data(), length);
  int32_t size = -1;
  if (!m_file || fw_Failed(m_file->GetSize(&size))) size = -1;
  // The counter shows writes by other stores of this process. The size and the comparison of
  // header and list heads can also show changes made outside it.
  const bool same = m_tracking && m_writes && *m_writes == m_seenWrites && size == m_expectedSize &&
                    m_prefix == m_scratch;
  if (same) return;
  ForgetMirror();
  // From here the current file is the new reference. The lists themselves are read again later,
  // one by one, when KnownChain or KnowFreeList needs them.
  m_prefix.swap(m_scratch);
  m_expectedSize = size;
  m_seenWrites = m_writes ? *m_writes : 0;
  // Without a counter, or with a file too short for its list heads, the next check must fail
  // again.
  m_tracking = m_writes != nullptr && size >= length;
}

uint32_t nwIndexStore::ReadWord(int32_t offset) {
  uint8_t b[4];
  ReadAt(offset, b, 4);
  return Get32(b);
}

void nwIndexStore::WriteWord(int32_t offset, uint32_t value) {
  uint8_t b[4];
  Put32(b, value);
  WriteAt(offset, b, 4);
}

// A record that a list points at and that cannot be read marks the store
// damaged: every caller follows a link, so a bad one is damage.
bool nwIndexStore::ReadRecord(int32_t offset, nwIndexRecord* r) {
  *r = nwIndexRecord();
  // Having no file open is not damage, so the store is not marked.
  if (!m_file) return false;
  uint8_t b[NW_INDEX_RECORD_SIZE];
  std::memset(b, 0, sizeof b);
  int32_t count = 0;
  // An offset inside the header or the list heads cannot be a record. The count then stays 0 and
  // the link is treated as damage.
  if (offset >= NW_INDEX_BUCKETS + 8 * m_buckets && fw_Succeeded(m_file->Seek(STG_SEEK_SET, offset))) {
    m_file->Read(b, NW_INDEX_RECORD_SIZE, &count);
  }
  if (count == NW_INDEX_RECORD_SIZE) {
    r->Decode(b);
    if (r->IsValid()) return true;
  }
  MarkDamaged();
  return false;
}

void nwIndexStore::WriteRecord(int32_t offset, nwIndexRecord* r) {
  // A record with a negative capacity or link is never written.
  if (r->capacity < 0 || r->chainPrev < 0 || r->chainNext < 0 || r->agePrev < 0 || r->ageNext < 0) return;
  // The checksum covers the links and lengths, so sealing comes after the last change and before
  // Encode. It also changes the caller's record.
  r->Seal();
  uint8_t b[NW_INDEX_RECORD_SIZE];
  r->Encode(b);
  WriteAt(offset, b, NW_INDEX_RECORD_SIZE);
}

// A head is two offsets, first and last. With no file or a failed read both are 0, which callers
// see as an empty list.
nwIndexStore::Head nwIndexStore::ReadHead(int32_t at) {
  uint8_t b[8];
  ReadAt(at, b, 8);
  Head h;
  h.first = int32_t(Get32(b));
  h.last = int32_t(Get32(b + 4));
  return h;
}

void nwIndexStore::WriteHead(int32_t at, const Head& h) {
  uint8_t b[8];
  Put32(b, uint32_t(h.first));
  Put32(b + 4, uint32_t(h.last));
  WriteAt(at, b, 8);
}

// Each bucket takes 8 bytes, so the head of bucket 5 lies 40 bytes behind NW_INDEX_BUCKETS.
int32_t nwIndexStore::BucketHead(uint32_t hash) const { return NW_INDEX_BUCKETS + 8 * BucketOf(hash); }

// ------------------------------------------------------- the memory copy

const std::vector<nwIndexMirror::Link>* nwIndexStore::KnownChain(int32_t bucket) {
  // Null tells the caller to follow the links in the file instead. A returned list is the mirror's
  // own and changes with its next insert, erase or reset.
  if (m_damaged || !m_file) return nullptr;
  if (m_mirror.ChainState(bucket) == nwIndexMirror::State::kUnknown) {
    std::vector<nwIndexMirror::Link> links;
    Walk walk(this);
    int32_t at = ReadHead(NW_INDEX_BUCKETS + 8 * bucket).first;
    while (at > 0) {
      nwIndexRecord r;
      // Giving up here leaves the mirror without a half-walked chain, which would look complete
      // and hide the records behind the break.
      if (!walk.Step() || !ReadRecord(at, &r)) return nullptr;
      links.push_back({r.hash, at});
      at = r.chainNext;
    }
    m_mirror.SetChain(bucket, std::move(links));
  }
  return m_mirror.ChainState(bucket) == nwIndexMirror::State::kKnown ? &m_mirror.Chain(bucket) : nullptr;
}

// Free blocks use the same record layout and the same chainNext link as bucket chains, but they
// are ordered by dataLength, which here holds the capacity of the block.
bool nwIndexStore::KnowFreeList() {
  if (m_damaged || !m_file) return false;
  if (m_mirror.FreeState() == nwIndexMirror::State::kUnknown) {
    std::vector<nwIndexMirror::Link> links;
    Walk walk(this);
    int32_t at = ReadHead(NW_INDEX_FREE_HEAD).first;
    while (at > 0) {
      nwIndexRecord r;
      if (!walk.Step() || !ReadRecord(at, &r)) return false;
      links.push_back({uint32_t(r.dataLength), at});
      at = r.chainNext;
    }
    m_mirror.SetFree(std::move(links));
  }
  return m_mirror.FreeState() == nwIndexMirror::State::kKnown;
}

// Checks one link of the memory copy against the file. A record that cannot be read also marks the
// store damaged, through ReadRecord.
bool nwIndexStore::Agrees(int32_t offset, uint32_t word, bool freeBlock) {
  nwIndexRecord r;
  return ReadRecord(offset, &r) && (freeBlock ? uint32_t(r.dataLength) : r.hash) == word;
}

// Tells whether the file really links to place i where the copy says so. For the first place the
// list head must point there. For a later one the link before must still have its word and lead
// there: with offsets 500 and 700, place 1 needs the record at 500 to have chainNext 700. i may
// not exceed the list's length.
bool nwIndexStore::LinkedAt(int32_t headAt, const std::vector<nwIndexMirror::Link>& links, size_t i, bool freeBlock) {
  const int32_t target = OffsetAt(links, i);
  if (i == 0) return ReadHead(headAt).first == target;
  const nwIndexMirror::Link before = links[i - 1];
  nwIndexRecord r;
  return ReadRecord(before.offset, &r) && (freeBlock ? uint32_t(r.dataLength) : r.hash) == before.word &&
         r.chainNext == target;
}

// The age list has its own pair of links in a record, so a record can be in it and in a chain at
// once. Returning references lets one piece of linking code serve both; they live as long as r.
int32_t& nwIndexStore::PrevOf(nwIndexRecord& r, List list) { return list == List::kAge ? r.agePrev : r.chainPrev; }
int32_t& nwIndexStore::NextOf(nwIndexRecord& r, List list) { return list == List::kAge ? r.ageNext : r.chainNext; }

// ------------------------------------------------------------ file level

void nwIndexStore::Create(const char* directory, const char* tag, int32_t force) {
  if (!directory || !*directory || !tag || !*tag) return;
  SetPath(directory);
  std::snprintf(m_tag, sizeof m_tag, "%s", tag);
  // The file must not be held open by this store while it is deleted below.
  ReleaseFile();
  IStorage* storage = m_storageSource.TakeStorage();
  if (!storage) return;
  int32_t missing = 1;
  // A failed query counts as missing, so the making goes ahead.
  if (fw_Failed(storage->GetInfo(m_path, ST_INFO_MISSING, &missing))) missing = 1;
  // Without force an existing file is left as it is, and so is the damage mark.
  if (!missing && !force) {
    storage->Release();
    return;
  }
  if (!missing) storage->Delete(m_path, 0);
  storage->Release();
  // Whatever was known of the old file is gone with it.
  ForgetMirror();
  m_tracking = false;
  if (!OpenFile(kModeMake)) return;
  const int32_t length = NW_INDEX_BUCKETS + 8 * m_buckets;
  // Zeros are a valid empty index: no first or last record in any list, sizes and serial at 0, no
  // group names, and the open flag clear.
  auto* bytes = static_cast<uint8_t*>(fw_AllocZero(size_t(length)));
  if (bytes) {
    std::memcpy(bytes, m_tag, std::strlen(m_tag));
    WriteAt(0, bytes, length);
    int32_t size = -1;
    // The lists are declared known only when the file has its full length. After a short write the
    // copy stays forgotten and is read from the file.
    if (fw_Succeeded(m_file->GetSize(&size)) && size == length && m_writes) {
      // A new, empty index: every list is known.
      m_prefix.assign(bytes, bytes + length);
      m_expectedSize = length;
      m_tracking = true;
      m_mirror.SetEmpty(m_buckets);
    }
    fw_Free(bytes);
  }
  // The new file is closed again; Open opens it afresh and sets the open flag itself.
  ReleaseFile();
  m_damaged = false;
}

bool nwIndexStore::CheckHeader(const char* tag) {
  uint8_t header[NW_INDEX_HEADER_SIZE];
  ReadAt(0, header, NW_INDEX_HEADER_SIZE);
  // Made once per store and before any check can fail, so the store has an id even when the file
  // is refused. With serial 4 and 1000 ticks it is 5 + 10000 = 10005. The sum can wrap to 0, hence
  // the step to 1.
  if (m_ownerId == 0) {
    uint32_t ticks = 0;
    fw_GetTickCount(&ticks);
    m_ownerId = (Get32(header + kOffsetSerial) + 1u) + 10u * ticks;
    if (m_ownerId == 0) m_ownerId = 1;  // 0 means "no owner" in a record
  }
  if (m_damaged) return false;
  // A file cut inside its header or list heads reads its missing bytes as
  // zeros, and a write past its end would land at the end instead: it is
  // damaged.
  int32_t size = -1;
  if (!m_file || fw_Failed(m_file->GetSize(&size)) || size < NW_INDEX_BUCKETS + 8 * m_buckets) return false;
  // Open sets this flag and Close clears it. Finding it set means the last user did not finish, so
  // its lists may be half linked.
  if (header[kOffsetOpenFlag] != 0) return false;
  char stored[13];
  std::memcpy(stored, header, 12);
  // The field has no terminator when a tag fills all 12 bytes. A longer tag would never compare
  // equal.
  stored[12] = 0;
  return std::strcmp(stored, tag) == 0;
}

int32_t nwIndexStore::Open(const char* directory, const char* tag) {
  // Clears the open flag of a file this store still has open; otherwise the check below would find
  // its own flag and replace the index.
  Close();
  if (!tag || !*tag) return 0;
  // The path is taken only once here. A later call with another directory reaches SetPath only
  // through Create.
  if (!m_path[0] && directory && *directory) SetPath(directory);
  if (!OpenFile(kModeReadWrite)) {
    Create(directory, tag, 1);
    if (!OpenFile(kModeReadWrite)) return 0;
  }
  CheckMirror();
  if (!CheckHeader(tag)) {
    // A run that ended without Close, another tag or a damaged list: the
    // whole index goes, and the owner first deals with what the old one
    // names.
    OnReplacing(1);
    Create(directory, tag, 1);
    if (!OpenFile(kModeReadWrite)) return 0;
    // Create left the prefix, size and write count of the new file, so this check normally keeps
    // the lists known as empty.
    CheckMirror();
    if (fw_Failed(m_file->Seek(STG_SEEK_SET, 0))) {
      ReleaseFile();
      return 0;
    }
  }
  // Set only after CheckHeader, which refuses a set flag. From here until Close a broken-off run
  // can be recognised.
  SetOpenFlag(1);
  // The write of the flag may have run into full storage and lost the file, so m_file is tested
  // again.
  return m_file && fw_Succeeded(m_file->Seek(STG_SEEK_SET, 0)) ? 1 : 0;
}

// The flag goes to 0 while the file is still open. ReleaseFile alone would leave it at 1, and the
// next Open would discard the index.
void nwIndexStore::Close() {
  if (!m_file) return;
  WriteWord(kOffsetOpenFlag, 0);
  ReleaseFile();
}

// ---------------------------------------------------------------- header

int32_t nwIndexStore::GetTotalSize() { return int32_t(ReadWord(kOffsetTotal)); }

void nwIndexStore::AddTotalSize(int32_t delta) {
  // A negative delta works through unsigned wrap-around: 1000 plus uint32_t(-300) is 700. A delta
  // of 0 saves the write.
  if (delta) WriteWord(kOffsetTotal, ReadWord(kOffsetTotal) + uint32_t(delta));
}

int32_t nwIndexStore::GetProtectedSize() { return int32_t(ReadWord(kOffsetProtected)); }

void nwIndexStore::AddProtectedSize(int32_t delta) {
  if (delta) WriteWord(kOffsetProtected, ReadWord(kOffsetProtected) + uint32_t(delta));
}

void nwIndexStore::SetOpenFlag(uint32_t value) { WriteWord(kOffsetOpenFlag, value); }

uint32_t nwIndexStore::NextSerial() {
  uint32_t serial = ReadWord(kOffsetSerial);
  // 0xFFFFFFEF is followed by 0xFFFFFFF0 and that by 0, so the values above never occur. A new
  // file, whose serial is 0, hands out 1 first.
  serial = serial >= kSerialWrap ? 0 : serial + 1;
  WriteWord(kOffsetSerial, serial);
  return serial;
}

uint32_t nwIndexStore::GetGroupStamp(const char* name) {
  if (!name || !*name) return 0;
  char cut[NW_INDEX_GROUP_MAX + 1];
  // Cut the same way as in SetGroupStamp, so a name too long for a slot still finds its entry. An
  // unknown name gives 0, the same as a stored stamp of 0.
  CutGroupName(name, cut);
  uint8_t header[NW_INDEX_HEADER_SIZE];
  ReadAt(0, header, NW_INDEX_HEADER_SIZE);
  for (int32_t i = 0; i < NW_INDEX_GROUP_SLOTS; ++i) {
    const uint8_t* slot = header + kOffsetGroups + kGroupSlotSize * i;
    char stored[25];
    std::memcpy(stored, slot, 24);
    stored[24] = 0;
    if (stored[0] && std::strcmp(stored, cut) == 0) return Get32(slot + 24);
  }
  return 0;
}

void nwIndexStore::SetGroupStamp(const char* name, uint32_t stamp) {
  if (!name || !*name) return;
  char cut[NW_INDEX_GROUP_MAX + 1];
  CutGroupName(name, cut);
  uint8_t header[NW_INDEX_HEADER_SIZE];
  ReadAt(0, header, NW_INDEX_HEADER_SIZE);
  uint8_t* chosen = nullptr;
  // All slots are searched for the name before a free one is taken, so a name held further on does
  // not get a second slot.
  for (int32_t i = 0; i < NW_INDEX_GROUP_SLOTS && !chosen; ++i) {
    uint8_t* slot = header + kOffsetGroups + kGroupSlotSize * i;
    char stored[25];
    std::memcpy(stored, slot, 24);
    stored[24] = 0;
    if (stored[0] && std::strcmp(stored, cut) == 0) chosen = slot;
  }
  for (int32_t i = 0; i < NW_INDEX_GROUP_SLOTS && !chosen; ++i) {
    uint8_t* slot = header + kOffsetGroups + kGroupSlotSize * i;
    if (slot[0] == 0) {
      std::memset(slot, 0, 24);
      std::memcpy(slot, cut, std::strlen(cut));
      chosen = slot;
    }
  }
  // With every slot taken by other names the stamp is not kept, and GetGroupStamp goes on
  // answering 0 for this group.
  if (!chosen) return;
  Put32(chosen + 24, stamp);
  // The whole header goes back as it was read above, so no other header field may be written
  // between the read and this line.
  WriteAt(0, header, NW_INDEX_HEADER_SIZE);
}

// Works on a closed store too: it opens the file just for the measurement and leaves it closed
// again, without touching the open flag. A file ending at 5000 gives 5130; a failure gives 0.
int32_t nwIndexStore::GetIndexSize() {
  const bool opened = !m_file;
  if (opened && (!m_path[0] || !OpenFile(kModeReadWrite))) return 0;
  int32_t end = 0;
  const bool ok = fw_Succeeded(m_file->Seek(STG_SEEK_END, 0)) && fw_Succeeded(m_file->Tell(&end));
  if (opened) ReleaseFile();
  return ok ? end + 130 : 0;
}

// Either pointer may be null when only one end is wanted.
void nwIndexStore::GetAgeHead(int32_t* first, int32_t* last) {
  Head h = ReadHead(NW_INDEX_AGE_HEAD);
  if (first) *first = h.first;
  if (last) *last = h.last;
}

void nwIndexStore::SetGroupName(const char* name) {
  // Clears the whole field, so null means no group and no bytes of a longer earlier name remain
  // behind a shorter one.
  std::memset(m_group, 0, sizeof m_group);
  if (name) std::snprintf(m_group, sizeof m_group, "%s", name);
}
