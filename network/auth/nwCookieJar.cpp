// The cookie jar and its index file (see nwCookieJar.h).
#include "network/auth/nwCookieJar.h"
#include "network/auth/nwCookiePolicy.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/fwWrappers.h"
#include "framework/ids/stClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/cache/nwCacheRecord.h"
#include "network/cache/nwCacheIndex.h"
#include "network/cache/nwCacheServices.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/cache/nwStorageBudget.h"
#include "storage/stStorage.h"

namespace {

using nw_cache_record_detail::Get32;
using nw_cache_record_detail::Put32;


// Opens a file that already exists. Open tries it first and falls back to deleting and recreating
// the file when it fails.
constexpr uint32_t kModeReadWrite = STG_OPEN_READ | STG_OPEN_WRITE;                    // 3
constexpr uint32_t kModeMake = STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE;       // 7

uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

// The "next" word of a record or of an anchor.
int32_t NextAt(int32_t offset) { return offset + 16; }
// The "prev" word. Anchors and records keep their links at the same distances, so an anchor can
// stand as the neighbour of the first block: a write to NextAt(prev) is right whether prev is a
// record or NW_COOKIE_LIST_HEAD.
int32_t PrevAt(int32_t offset) { return offset + 12; }

}  // namespace

// -------------------------------------------------------------------- walks

bool nwCookieJar::Walk::Step(int32_t next) {
  // Ends the walk at link 0, at a link into the file's header area, or once as many blocks were
  // seen as the file could hold. Together with the search below, this makes a walk over damaged
  // links finish.
  if (next < NW_COOKIE_FILE_START || int32_t(seen.size()) >= limit) return false;
  // The offsets seen are kept in descending order, so a binary search finds a repeat, which means
  // a loop. For offsets 900, 500, 700 the vector becomes 900, 700, 500; a second 700 is then
  // refused.
  auto at = std::lower_bound(seen.begin(), seen.end(), next, std::greater<int32_t>());
  if (at != seen.end() && *at == next) return false;
  seen.insert(at, next);
  return true;
}

nwCookieJar::Walk nwCookieJar::StartWalk() {
  Walk w;
  // Every block takes at least its header: no list is longer than this.
  w.limit = FileLength() / NW_COOKIE_RECORD_SIZE + 1;
  return w;
}

// Visits the list from newest to oldest until the visitor returns false, a header cannot be read
// or Step refuses a link. Each header is read just before its visit, so after a visit that unlinks
// a record the next one already shows its corrected back link. The file must be open.
template <typename Visit>
void nwCookieJar::WalkRecords(const Visit& visit) {
  uint32_t head = 0;
  if (!ReadWord(NextAt(NW_COOKIE_LIST_HEAD), &head)) return;
  // An empty list (no block at the head) is not measured against the file.
  if (int32_t(head) < NW_COOKIE_FILE_START) return;
  Walk walk = StartWalk();
  for (int32_t at = int32_t(head); walk.Step(at);) {
    nwCookieRecordHeader h;
    if (!ReadRecordHeader(at, &h)) return;
    // The link is taken first: the visit may free the record's block.
    const int32_t next = h.next;
    if (!visit(at, h)) return;
    at = next;
  }
}

// -------------------------------------------------------------- singleton

nwCookieJar::nwCookieJar(nwCookieJar** home, nwCacheServices& services)
    : fwNamedObject("network"), m_home(home), m_services(services) {
  std::snprintf(m_indexPath, sizeof m_indexPath, "%scookie/COOKIE.INDEX", "wps://");
  std::snprintf(m_dirPath, sizeof m_dirPath, "%scookie/", "wps://");
  CreateIfMissing();
  m_maxCount = NW_COOKIE_DEFAULT_MAX;
  if (mwSettingsStore* store = mwSettingsStore::GetInstance()) {
    int32_t value = 0;
    // A stored integer is taken as it is. Without one, the default stays in force and is also
    // written to the settings entry, provided that the store finds such an entry.
    if (store->ReadInt(NW_SETTINGS_HTTP_SETTING, "MAX_COOKIE_COUNT", &value)) {
      m_maxCount = value;
    } else {
      mwSettingsEntry* entry = nullptr;
      if (fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, "MAX_COOKIE_COUNT", &entry)) && entry) {
        const int32_t fallback = NW_COOKIE_DEFAULT_MAX;
        store->Write(entry, CFG_TYPE_INT, &fallback, 4);
      }
    }
  }
}

nwCookieJar::~nwCookieJar() {
  // Close clears the open flag in the file. Releasing the file without it would make the next Open
  // take the run as broken off and rebuild the file.
  if (m_file) Close();
  fw_LeaveHome(m_home, this);
}

// ------------------------------------------------------------------- files

bool nwCookieJar::OpenFile(uint32_t mode) {
  ReleaseFile();
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (!cm || fw_Failed(cm->CreateInstance(CLSID_STORAGE_FILE, &object)) || !object) return false;
  auto* file = static_cast<IStorageFile*>(object);
  if (fw_Failed(file->Open(m_indexPath, mode))) {
    file->Release();
    return false;
  }
  m_file = file;
  return true;
}

// Closes the handle without touching the open flag, so a file that stays in place after this alone
// is salvaged at the next Open. Close clears the flag first; DeleteFile and Clear remove the file
// anyway.
void nwCookieJar::ReleaseFile() {
  if (!m_file) return;
  m_file->Close();
  m_file->Release();
  m_file = nullptr;
}

void nwCookieJar::DeleteFile() {
  ReleaseFile();
  DropIndex();
  nwStorageRef storage(m_services);
  if (storage) storage->Delete(m_indexPath, 0);
}

void nwCookieJar::CreateIfMissing() {
  nwStorageRef storage(m_services);
  if (!storage) return;
  storage->CreateDirectory(m_dirPath);
  int32_t missing = 1;
  if (fw_Failed(storage->GetInfo(m_indexPath, ST_INFO_MISSING, &missing))) missing = 1;
  if (!missing) return;
  DropIndex();
  // OpenFile begins by releasing whatever m_file holds, so a handle in use is set aside here and
  // put back once the new file is written and closed.
  IStorageFile* keep = m_file;
  m_file = nullptr;
  if (OpenFile(kModeMake)) {
    // The file starts as a tag followed by zeros. Zero is a valid state for each word after it:
    // open flag clear, no writes, no cookies, and both lists empty because their first links are
    // 0.
    uint8_t bytes[NW_COOKIE_FILE_START] = {};
    std::memcpy(bytes, NW_COOKIE_TAG, std::strlen(NW_COOKIE_TAG));
    WriteAt(0, bytes, sizeof bytes);
    ReleaseFile();
  }
  m_file = keep;
}

// True only when all bytes asked for were read. The buffer is zeroed first, so ReadWord gives 0
// after a failed seek or with no file open; callers that ignore its result depend on that.
bool nwCookieJar::ReadAt(int32_t offset, void* buffer, int32_t size) {
  std::memset(buffer, 0, size_t(size));
  if (!m_file || offset < 0 || size <= 0) return false;
  if (fw_Failed(m_file->Seek(STG_SEEK_SET, offset))) return false;
  int32_t count = 0;
  m_file->Read(buffer, size, &count);
  return count == size;
}

// True only when the whole buffer is in the file, if need be after a second try. With 100 bytes to
// write and 60 taken, the cache is asked for 40, the file is positioned at offset + 60 and the
// last 40 are written; anything short of 40 fails.
bool nwCookieJar::WriteAt(int32_t offset, const void* buffer, int32_t size) {
  if (!m_file || offset < 0 || size <= 0) return false;
  if (fw_Failed(m_file->Seek(STG_SEEK_SET, offset))) return false;
  int32_t count = 0;
  m_file->Write(buffer, size, &count);
  if (count >= size) return true;
  if (count < 0) count = 0;
  // The storage is full: the HTTP cache makes room, and the missing bytes
  // are written once more from where the first write stopped.
  if (nwCacheIndex* cache = m_services.CacheIndex()) cache->MakeRoom(size - count, 0);
  if (!m_file || fw_Failed(m_file->Seek(STG_SEEK_SET, offset + count))) return false;
  int32_t rest = 0;
  m_file->Write(static_cast<const uint8_t*>(buffer) + count, size - count, &rest);
  return rest == size - count;
}

bool nwCookieJar::ReadWord(int32_t offset, uint32_t* value) {
  uint8_t b[4];
  const bool ok = ReadAt(offset, b, 4);
  *value = Get32(b);
  return ok;
}

bool nwCookieJar::WriteWord(int32_t offset, uint32_t value) {
  uint8_t b[4];
  Put32(b, value);
  return WriteAt(offset, b, 4);
}

// Reads the words at 16 (open flag), 20 (writes) and 24 (cookie count). A null pointer skips its
// word. On failure the outputs are left untouched, so callers set their variables to 0 beforehand.
bool nwCookieJar::ReadHeader(uint32_t* openFlag, uint32_t* writes, int32_t* count) {
  uint8_t b[NW_COOKIE_HEADER_SIZE];
  if (!ReadAt(0, b, sizeof b)) return false;
  if (openFlag) *openFlag = Get32(b + 16);
  if (writes) *writes = Get32(b + 20);
  if (count) *count = int32_t(Get32(b + 24));
  return true;
}

bool nwCookieJar::ReadRecordHeader(int32_t offset, nwCookieRecordHeader* h) {
  *h = nwCookieRecordHeader();
  if (offset < NW_COOKIE_FILE_START) return false;
  uint8_t b[NW_COOKIE_RECORD_SIZE];
  if (!ReadAt(offset, b, sizeof b)) return false;
  h->Decode(b);
  return true;
}

bool nwCookieJar::WriteRecordHeader(int32_t offset, const nwCookieRecordHeader& h) {
  uint8_t b[NW_COOKIE_RECORD_SIZE];
  h.Encode(b);
  return WriteAt(offset, b, sizeof b);
}

int32_t nwCookieJar::FileLength() {
  int32_t size = 0;
  if (!m_file || fw_Failed(m_file->GetSize(&size))) return 0;
  return size;
}

nwCookieRecord* nwCookieJar::ReadRecord(int32_t offset) {
  nwCookieRecordHeader h;
  if (!ReadRecordHeader(offset, &h)) return nullptr;
  return ReadRecord(offset, h);
}

nwCookieRecord* nwCookieJar::ReadRecord(int32_t offset, const nwCookieRecordHeader& h) {
  const int32_t end = FileLength();
  // The lengths come from the file and are checked before they size an allocation: the data must
  // fit its block and end within the file. Subtracting from the file length avoids the overflow
  // that adding a huge h.length to the offset could cause.
  if (h.length <= 0 || h.capacity < h.length || h.length > end - offset - NW_COOKIE_RECORD_SIZE) return nullptr;
  auto* bytes = static_cast<uint8_t*>(fw_Alloc(size_t(h.length)));
  if (!bytes) return nullptr;
  nwCookieRecord* record = nullptr;
  if (ReadAt(offset + NW_COOKIE_RECORD_SIZE, bytes, h.length)) {
    record = new (std::nothrow) nwCookieRecord();
    if (record && nw_DecodeCookieRecord(bytes, h.length, record) < 0) {
      nw_FreeCookieRecord(record);
      record = nullptr;
    }
    if (record) {
      record->header = h;
      record->offset = offset;
    }
  }
  fw_Free(bytes);
  return record;
}

// ------------------------------------------------------------ open, close

int32_t nwCookieJar::Open(int32_t* openedHere) {
  if (openedHere) *openedHere = 0;
  if (m_file) return 1;
  if (openedHere) *openedHere = 1;
  if (!OpenFile(kModeReadWrite)) {
    DeleteFile();
    CreateIfMissing();
    if (!OpenFile(kModeReadWrite)) return 0;
  }
  uint32_t openFlag = 0;
  uint32_t writes = 0;
  if (!ReadHeader(&openFlag, &writes, nullptr)) {
    ReleaseFile();
    return 0;
  }
  // The stamp that marks this run's session cookies, made once per jar object. With 4 writes and
  // 1000 ticks it is 5 + 10000 = 10005. Zero means "no stamp" in a record, so a sum that wraps to
  // 0 becomes 1.
  if (m_runStamp == 0) {
    uint32_t ticks = 0;
    fw_GetTickCount(&ticks);
    m_runStamp = (writes + 1) + 10u * ticks;
    if (m_runStamp == 0) m_runStamp = 1;
  }
  if (openFlag != 0) {
    // A run ended while the file was open: keep what reads back sound.
    Salvage();
    if (!m_file) return 0;
  } else if (m_indexed && !(ReadSeal() == m_seal)) {
    // Written by someone else since the jar closed it.
    DropIndex();
  }
  // From here until Close the flag says that the file is in use. If the run ends in between, the
  // next Open finds it set and salvages.
  WriteWord(16, 1);
  return 1;
}

// The order matters. The flag is cleared and the seal read while the file is still open; the
// change stamp is taken after the file is closed, so that it covers the jar's own last write.
// LoadMatching later compares against that stamp.
void nwCookieJar::Close() {
  if (!m_file) return;
  WriteWord(16, 0);
  m_seal = ReadSeal();
  ReleaseFile();
  m_closedStamp = ChangeStamp();
}

// The storage's change stamp of the index file, or 0 when no storage is at hand. LoadMatching does
// not take its short way on a stamp of 0.
uint32_t nwCookieJar::ChangeStamp() {
  nwStorageRef storage(m_services);
  return storage ? uint32_t(storage.Query(m_indexPath, ST_INFO_CHANGE_STAMP)) : 0;
}

bool nwCookieJar::Seal::operator==(const Seal& other) const {
  return length == other.length && std::memcmp(header, other.header, sizeof header) == 0;
}

nwCookieJar::Seal nwCookieJar::ReadSeal() {
  Seal seal;
  // Reading starts at 20, past the open flag at 16, so the seal covers the write counter and the
  // cookie count but not the flag. With the file length it shows whether the file still is the one
  // the index was built from.
  if (ReadAt(20, seal.header, sizeof seal.header)) seal.length = FileLength();
  return seal;
}

// Builds the index once, with the file open; afterwards WriteRecord and Unlink keep it current.
// For a list C, B, A (newest first) the records are added as A, B, C with ages 1, 2, 3, so C
// answers first.
void nwCookieJar::MakeIndex() {
  if (m_indexed) return;
  m_index.Clear();
  // Newest first from the walk; linked into the index oldest first, so
  // that the ages follow the list.
  std::vector<std::pair<int32_t, nwCookieRecord*>> found;
  WalkRecords([&](int32_t at, const nwCookieRecordHeader& h) {
    // A record that does not read back is left out, as requests and
    // replacements always passed it by.
    if (nwCookieRecord* r = ReadRecord(at, h)) found.emplace_back(at, r);
    return true;
  });
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    m_index.Add(it->first, it->second->Field(NW_CF_KEY), it->second->Field(NW_CF_NAME));
    nw_FreeCookieRecord(it->second);
  }
  m_indexed = true;
}

// Rebuilds the file from the records that read back. The walk stops at the first bad one, so the
// older records behind it are not kept. The good ones are held in memory while the file is deleted
// and made anew, and keep their expiry, run stamp and flags. When the new file cannot be opened,
// m_file stays null, which Open checks.
void nwCookieJar::Salvage() {
  fwList kept;  // oldest last
  int32_t prev = NW_COOKIE_LIST_HEAD;
  WalkRecords([&](int32_t at, const nwCookieRecordHeader& h) {
    nwCookieRecord* record = ReadRecord(at);
    // A record whose back link does not agree was not written whole.
    if (!record || h.prev != prev || !record->Field(NW_CF_KEY) || !record->Field(NW_CF_NAME) ||
        !kept.AddTail(reinterpret_cast<fwWord>(record))) {
      nw_FreeCookieRecord(record);
      return false;
    }
    prev = at;
    return true;
  });
  DeleteFile();
  CreateIfMissing();
  if (OpenFile(kModeReadWrite)) {
    // Oldest first, so that the newest ends at the head again.
    while (!kept.IsEmpty()) {
      auto* record = reinterpret_cast<nwCookieRecord*>(kept.RemoveAt(int32_t(kept.GetCount()) - 1));
      LinkNew(record->data, record->length, record->header);
      nw_FreeCookieRecord(record);
    }
  }
  nw_FreeCookieList(&kept);
}

// ------------------------------------------------------------------- blocks

int32_t nwCookieJar::AllocBlock(int32_t* capacity) {
  const int32_t want = *capacity;
  uint32_t first = 0;
  if (!ReadWord(NextAt(NW_COOKIE_FREE_HEAD), &first)) return 0;
  Walk walk = StartWalk();
  int32_t at = int32_t(first);
  int32_t prev = NW_COOKIE_FREE_HEAD;
  if (int32_t(first) < 0) return 0;
  while (walk.Step(at)) {
    nwCookieRecordHeader h;
    if (!ReadRecordHeader(at, &h)) return 0;
    if (h.length < 0 || h.capacity < 0 || h.prev < 0 || h.next < 0) return 0;
    if (h.length >= want) {
      // Unlinked and reused whole.
      if (!WriteWord(NextAt(prev), uint32_t(h.next))) return 0;
      if (h.next) WriteWord(PrevAt(h.next), uint32_t(prev));
      *capacity = h.length;
      return at;
    }
    prev = at;
    at = h.next;
  }
  if (at != 0) return 0;  // a damaged free list
  const int32_t end = FileLength();
  return end >= NW_COOKIE_FILE_START ? end : 0;
}

// Puts a block into the free list, smallest first, as AllocBlock expects. Freeing 80 between
// blocks of 40 and 200 links it after the 40. Neighbouring blocks are not merged.
bool nwCookieJar::FreeBlock(int32_t offset, int32_t capacity) {
  uint32_t first = 0;
  if (!ReadWord(NextAt(NW_COOKIE_FREE_HEAD), &first)) return false;
  Walk walk = StartWalk();
  int32_t at = int32_t(first);
  int32_t prev = NW_COOKIE_FREE_HEAD;
  bool placed = false;
  while (walk.Step(at)) {
    nwCookieRecordHeader h;
    if (!ReadRecordHeader(at, &h) || h.length < 0 || h.next < 0) return false;
    if (h.length >= capacity) {
      placed = true;
      break;
    }
    prev = at;
    at = h.next;
  }
  // The walk stopped on a loop or a bad link: the free list is damaged.
  if (!placed && at != 0) return false;
  nwCookieRecordHeader block;
  // In a free block the length word holds the usable size, which AllocBlock and HasFreeBlock
  // compare. The header is written before any neighbour points to it, so a failed write leaves the
  // list as it was.
  block.length = capacity;
  block.prev = prev;
  block.next = at;
  if (!WriteRecordHeader(offset, block)) return false;
  WriteWord(NextAt(prev), uint32_t(offset));
  if (at) WriteWord(PrevAt(at), uint32_t(offset));
  return true;
}

// Takes a record out of the list, its block to the free list and its offset out of the index. h
// must be the record's current header, because both neighbours are found through its links. If the
// record was the tail, its predecessor becomes the tail, or 0 when the list is now empty.
bool nwCookieJar::Unlink(int32_t offset, const nwCookieRecordHeader& h) {
  uint32_t tail = 0;
  ReadWord(NextAt(NW_COOKIE_LIST_TAIL), &tail);
  if (int32_t(tail) == offset)
    WriteWord(NextAt(NW_COOKIE_LIST_TAIL), h.prev == NW_COOKIE_LIST_HEAD ? 0u : uint32_t(h.prev));
  const int32_t prev = h.prev >= NW_COOKIE_FILE_START ? h.prev : NW_COOKIE_LIST_HEAD;
  WriteWord(NextAt(prev), uint32_t(h.next));
  if (h.next) WriteWord(PrevAt(h.next), uint32_t(prev));
  // The capacity is freed, not the length, so a 60-byte record in an 80-byte block gives back all
  // 80. This comes after the relinking because FreeBlock overwrites the record's header.
  FreeBlock(offset, h.capacity);
  m_index.Remove(offset);
  int32_t count = 0;
  ReadHeader(nullptr, nullptr, &count);
  if (count > 0) WriteWord(24, uint32_t(count - 1));
  return true;
}

// Returns 0 for an empty list or a tail that cannot be read, which ends the eviction loops in
// WriteRecord and MakeRoom.
int32_t nwCookieJar::RemoveOldest() {
  uint32_t tail = 0;
  if (!ReadWord(NextAt(NW_COOKIE_LIST_TAIL), &tail) || int32_t(tail) < NW_COOKIE_FILE_START) return 0;
  nwCookieRecordHeader h;
  if (!ReadRecordHeader(int32_t(tail), &h) || h.length < 0) return 0;
  return Unlink(int32_t(tail), h) ? 1 : 0;
}

bool nwCookieJar::HasFreeBlock(int32_t capacity) {
  uint32_t first = 0;
  if (!ReadWord(NextAt(NW_COOKIE_FREE_HEAD), &first)) return false;
  Walk walk = StartWalk();
  for (int32_t at = int32_t(first); walk.Step(at);) {
    nwCookieRecordHeader h;
    if (!ReadRecordHeader(at, &h) || h.length < 0 || h.next < 0) return false;
    if (h.length >= capacity) return true;
    at = h.next;
  }
  return false;
}

// Checks for room in rising order of cost: a free block, the storage budget, the budget again
// after the HTTP cache gave up space, and last the oldest cookies. As freed blocks are not merged,
// evicting records of 60 and 70 bytes does not make room for 100; the loop goes on until one block
// is large enough or no cookie can be removed.
bool nwCookieJar::MakeRoom(int32_t length) {
  // A freed block that takes the record needs no new storage.
  if (HasFreeBlock(length)) return true;
  nwStorageBudget* budget = m_services.StorageBudget();
  if (!budget) return false;
  const int32_t bytes = length + NW_COOKIE_RECORD_SIZE;
  if (budget->HasRoom(NW_AREA_COOKIE, bytes, 0)) return true;
  if (nwCacheIndex* cache = m_services.CacheIndex()) cache->MakeRoom(bytes, 0);
  if (budget->HasRoom(NW_AREA_COOKIE, bytes, 0)) return true;
  // Still none: the oldest cookies go until a freed block takes the new
  // one; the jar itself is kept.
  int32_t count = 0;
  ReadHeader(nullptr, nullptr, &count);
  while (count-- > 0 && RemoveOldest()) {
    if (HasFreeBlock(length)) return true;
  }
  return false;
}

// Writes a record as the new head and returns its offset, or 0. The model supplies expiry, run
// stamp, flags and use count; length, capacity and links are set here.
int32_t nwCookieJar::LinkNew(const uint8_t* data, int32_t length, const nwCookieRecordHeader& model) {
  int32_t capacity = length;
  const int32_t offset = AllocBlock(&capacity);
  if (offset < NW_COOKIE_FILE_START) return 0;
  uint32_t first = 0;
  ReadWord(NextAt(NW_COOKIE_LIST_HEAD), &first);
  nwCookieRecordHeader h = model;
  h.length = length;
  h.capacity = capacity;
  h.prev = NW_COOKIE_LIST_HEAD;
  h.next = int32_t(first);
  // The block first: a short write leaves the lists as they were.
  if (!WriteRecordHeader(offset, h) || !WriteAt(offset + NW_COOKIE_RECORD_SIZE, data, length)) return 0;
  if (first) WriteWord(PrevAt(int32_t(first)), uint32_t(offset));
  uint32_t openFlag = 0;
  uint32_t writes = 0;
  int32_t count = 0;
  ReadHeader(&openFlag, &writes, &count);
  // The raised write counter changes the seal, so an index built from an earlier state of the file
  // is recognised as stale.
  WriteWord(20, writes + 1);
  WriteWord(24, uint32_t(count + 1));
  WriteWord(NextAt(NW_COOKIE_LIST_HEAD), uint32_t(offset));
  uint32_t tail = 0;
  ReadWord(NextAt(NW_COOKIE_LIST_TAIL), &tail);
  // The tail is set only for the first record of an empty list. Later records go in at the head
  // and leave the oldest one as the tail.
  if (tail == 0) WriteWord(NextAt(NW_COOKIE_LIST_TAIL), uint32_t(offset));
  return offset;
}

// ----------------------------------------------------------------- storing

int32_t nwCookieJar::WriteRecord(const char* key, const nwCookieFields* cookie, nwCookieRecord** holder,
                                 int32_t currentRun) {
  int32_t count = 0;
  if (!ReadHeader(nullptr, nullptr, &count)) return 0;
  // Brings the list down to the limit before anything is added. The second test ends the loop at
  // an empty list even if the configured limit is negative.
  while (count > m_maxCount && count > 0) {
    if (!RemoveOldest()) break;
    --count;
  }
  uint8_t* data = nullptr;
  const int32_t length = nw_EncodeCookieRecord(key, cookie, &data);
  if (length <= 0) return 0;
  if (!MakeRoom(length)) {
    fw_Free(data);
    return 0;
  }
  nwCookieRecordHeader h;
  h.useCount = 1;
  if (cookie->flags & NW_COOKIE_EXPIRES)
    h.expiry = cookie->expires;
  else if ((cookie->flags & NW_COOKIE_MAX_AGE) && cookie->maxAge != 0)
    h.expiry = nw_CookieExpiryAfter(Now(), cookie->maxAge);
  // A cookie without an expiry is a session cookie: it carries this run's
  // stamp, so that a later run does not send it.
  h.runStamp = (currentRun || h.expiry == 0) ? m_runStamp : 0;
  h.flags = cookie->flags;
  const int32_t offset = LinkNew(data, length, h);
  const bool ok = offset != 0;
  // Without a built index nothing is added; MakeIndex will find the record in the file.
  if (ok && m_indexed) m_index.Add(offset, key, cookie->name.GetString());
  // The caller's copy is decoded from the bytes just written. Its header is h as filled in above,
  // without the block's links and capacity, which LinkNew set in its own copy.
  if (ok && holder) {
    *holder = new (std::nothrow) nwCookieRecord();
    if (*holder) {
      nw_DecodeCookieRecord(data, length, *holder);
      (*holder)->header = h;
    }
  }
  fw_Free(data);
  return ok ? 1 : 0;
}

// Stores a cookie by removing its namesake and linking a new record, so an updated cookie also
// becomes the newest. Returns 1 when the cookie was written, or when an expired one removed its
// namesake. A Max-Age of 0 removes the namesake too but returns 0.
int32_t nwCookieJar::StoreCookie(const char* key, const nwCookieFields* cookie, nwCookieRecord** holder,
                                 int32_t currentRun) {
  if (holder) *holder = nullptr;
  if (!key || !*key || !cookie) return 0;
  if ((cookie->flags & NW_COOKIE_MAX_AGE) && cookie->maxAge == 0) {
    RemoveCookies(key, cookie->name.GetString());
    return 0;
  }
  int32_t openedHere = 0;
  if (!Open(&openedHere)) return 0;
  // The same cookie (domain, path and name) is replaced.
  const int32_t removed = RemoveCookies(key, cookie->name.GetString());
  int32_t result = 0;
  const bool expired = ((cookie->flags & NW_COOKIE_EXPIRES) && cookie->expires <= Now()) ||
                       ((cookie->flags & NW_COOKIE_MAX_AGE) && cookie->maxAge < 0);
  if (expired) {
    // An expired cookie only removes its stored namesake.
    result = removed;
  } else {
    result = WriteRecord(key, cookie, holder, currentRun);
  }
  if (openedHere) Close();
  return result;
}

// With a key and a name, removes that one cookie; with either of them null, purges the whole list.
// Returns 1 when something was removed.
int32_t nwCookieJar::RemoveCookies(const char* key, const char* name) {
  int32_t openedHere = 0;
  if (!Open(&openedHere)) return 0;
  int32_t removed = 0;
  if (!key || !name) {
    // The purge looks at every record's header.
    const uint32_t now = Now();
    WalkRecords([&](int32_t at, const nwCookieRecordHeader& h) {
      // What survives the purge is a record with an expiry still ahead that came from an Expires
      // or Max-Age attribute and does not carry this run's stamp.
      if (h.expiry == 0 || h.expiry <= now || (h.runStamp != 0 && h.runStamp == m_runStamp) ||
          !(h.flags & (NW_COOKIE_EXPIRES | NW_COOKIE_MAX_AGE))) {
        Unlink(at, h);
        ++removed;
      }
      return true;
    });
  } else {
    // The newest record of exactly that key and name.
    MakeIndex();
    std::vector<int32_t> candidates;
    m_index.ForKeyAndName(key, name, &candidates);
    // The index answers by hash, so a candidate may belong to another cookie; the texts read from
    // the file decide.
    for (int32_t at : candidates) {
      nwCookieRecordHeader h;
      nwCookieRecord* r = ReadRecordHeader(at, &h) ? ReadRecord(at, h) : nullptr;
      const char* k = r ? r->Field(NW_CF_KEY) : nullptr;
      const char* n = r ? r->Field(NW_CF_NAME) : nullptr;
      const bool drop = k && n && std::strcmp(k, key) == 0 && std::strcmp(n, name) == 0;
      nw_FreeCookieRecord(r);
      if (drop) {
        Unlink(at, h);
        removed = 1;
        break;
      }
    }
  }
  if (openedHere) Close();
  return removed ? 1 : 0;
}

// Adds the cookies that match the request to the list, oldest first, and returns 1 if there were
// any. The records added belong to the caller, who frees them.
int32_t nwCookieJar::LoadMatching(const nwCookieQuery& query, fwList* list) {
  if (!list || !query.host || !*query.host) return 0;
  // The file is as the jar left it and its index holds nothing for the
  // host or a domain above it: no cookie, without opening the file.
  if (!m_file && m_indexed && m_closedStamp != 0 && ChangeStamp() == m_closedStamp) {
    std::vector<int32_t> candidates;
    m_index.ForHost(query.host, &candidates);
    if (candidates.empty()) return 0;
  }
  int32_t openedHere = 0;
  if (!Open(&openedHere)) return 0;
  const uint32_t now = Now();
  int32_t added = 0;
  fwString host;
  fwString path;
  // Only the records kept under the request host or a domain above it can
  // match; they come newest first, as the list has them.
  MakeIndex();
  std::vector<int32_t> candidates;
  m_index.ForHost(query.host, &candidates);
  for (int32_t at : candidates) {
    nwCookieRecordHeader h;
    if (!ReadRecordHeader(at, &h)) continue;
    // These tests need only the header, so a record that fails them costs no read of its data. A
    // run stamp of 0 passes in any run; a session cookie stamped 10005 passes only while the jar's
    // own stamp is 10005.
    const bool skip = h.length == 0 || (h.expiry != 0 && h.expiry <= now) ||
                      (h.runStamp != 0 && h.runStamp != m_runStamp) ||
                      ((h.flags & NW_COOKIE_SECURE) && !query.secure) ||
                      ((h.flags & NW_COOKIE_HTTP_ONLY) && query.forScript);
    if (skip) continue;
    nwCookieRecord* r = ReadRecord(at, h);
    bool taken = false;
    if (r && r->Field(NW_CF_KEY) && r->Field(NW_CF_NAME)) {
      nw_SplitCookieKey(r->Field(NW_CF_KEY), &host, &path);
      const bool hostOnly = !(h.flags & NW_COOKIE_DOMAIN);
      if (nw_CookieDomainMatch(query.host, host.GetString(), hostOnly) &&
          nw_CookiePathMatch(query.path, path.GetString())) {
        // Oldest first: each found record goes to the front.
        taken = list->AddHead(reinterpret_cast<fwWord>(r));
        if (taken) {
          ++added;
          // The use is counted in the file as well as in the returned copy. Rewriting the whole
          // header is possible because no link has changed since h was read.
          ++h.useCount;
          WriteRecordHeader(at, h);
          r->header = h;
        }
      }
    }
    if (!taken) nw_FreeCookieRecord(r);
  }
  if (openedHere) Close();
  return added ? 1 : 0;
}

// Visits the records newest first and stops at the first one that does not read back. Each record
// is freed right after its visit, so the visitor must copy what it wants to keep.
int32_t nwCookieJar::EnumerateAll(Visitor visit, void* context) {
  int32_t openedHere = 0;
  if (!Open(&openedHere)) return 0;
  int32_t found = 0;
  WalkRecords([&](int32_t at, const nwCookieRecordHeader&) {
    nwCookieRecord* r = ReadRecord(at);
    if (!r) return false;
    ++found;
    if (visit) visit(r, context);
    nw_FreeCookieRecord(r);
    return true;
  });
  if (openedHere) Close();
  return found ? 1 : 0;
}

void nwCookieJar::Clear() {
  // Closed without clearing the open flag: the file is about to go.
  ReleaseFile();
  DropIndex();
  nwStorageRef storage(m_services);
  if (!storage) return;
  int32_t missing = 1;
  if (fw_Failed(storage->GetInfo(m_indexPath, ST_INFO_MISSING, &missing))) missing = 1;
  if (!missing) {
    storage->Delete(m_indexPath, 0);
    CreateIfMissing();
  }
}

// The count comes from the file's header, which LinkNew and Unlink keep up to date; the list is
// not walked. On failure *count stays 0.
int32_t nwCookieJar::GetInfo(int32_t* count) {
  if (count) *count = 0;
  int32_t openedHere = 0;
  if (!Open(&openedHere)) return 0;
  int32_t n = 0;
  const bool ok = ReadHeader(nullptr, nullptr, &n);
  if (count && ok) *count = n;
  if (openedHere) Close();
  return ok ? 1 : 0;
}
