/*
 * Saves and loads the nodes of a tree of directories and data files, one store file per node. A
 * store file opens with a record: a common header, a part added by the directory or data class,
 * and a 4-byte check over both. In a data file the attribute block, the content and the named list
 * follow. Writing goes through OpenWrite, which announces the change before the file is opened,
 * then SerializeTo, which calls the derived WriteHeader and WriteCheck. Loading hands the bytes to
 * Parse, which touches the node once the check has matched. One host and one change tracker serve
 * all nodes.
 */
#include "storage/stNodeFile.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwMemory.h"
#include "middleware/services/mwFile.h"
#include "storage/stStorage.h"
#include "storage/stUtil.h"
#include "storage/stValue.h"

namespace {

// One read of this size gives stDataFile::Load the record and, for a small file, the attribute
// block and the content too. The record has to fit in it.
constexpr uint32_t kDataFirstRead = 612;
// Load keeps the bytes behind the attribute block when fewer than this many arrived with the first
// read; from 512 on they are dropped and read again on demand.
constexpr uint32_t kTailLimit = 512;

// File-object seek origins: 0 current, 1 start, 2 end.
constexpr int kFileSeekSet = 1;
constexpr int kFileSeekEnd = 2;

// Both pointers are borrowed: nothing here deletes them, and either may be null. Directories call
// g_changes even from their destructor, so it must outlive the tree or be set to null first.
stStoreHost* g_host = nullptr;
stStoreChanges* g_changes = nullptr;

// Free space for `needed` bytes, unless a flush (which checked the whole
// amount at its start) is running. Too little is reported to the host.
bool RoomFor(uint32_t needed) {
  if (g_host && g_host->Flushing()) return true;
  uint32_t free = 0;
  IFileSystem* fs = st_FileSystem();
  // A failed query counts as no room, so it too reaches the host as OutOfSpace.
  if (fs && fw_Succeeded(fs->GetFreeSpace(&free)) && free >= needed) return true;
  if (g_host) g_host->OutOfSpace();
  return false;
}

void ReportFailure() {
  if (g_host) g_host->Failed(0);
}

void BeforeChange() {
  if (g_changes) g_changes->BeforeChange();
}

void DirectoryChanged(stDirFile* file) {
  if (g_changes) g_changes->DirectoryChanged(file);
}

IStorageVolume* VolumeOf(const char* path) { return g_host && path ? g_host->FindVolume(path) : nullptr; }

// A short read is a failure, even when the call itself succeeded. With size 0 only the seek
// decides.
bool ReadExactly(IFile* f, int32_t offset, void* buffer, uint32_t size) {
  if (!f || !fw_Succeeded(f->Seek(kFileSeekSet, offset))) return false;
  if (size == 0) return true;
  uint32_t got = 0;
  return fw_Succeeded(f->Read(buffer, size, &got)) && got == size;
}

// `untouched`: the handle was just opened and stands at the start, so a
// write there needs no seek.
bool WriteExactly(IFile* f, int32_t offset, const void* buffer, uint32_t size, bool untouched) {
  if (!f || (!(untouched && offset == 0) && !fw_Succeeded(f->Seek(kFileSeekSet, offset)))) return false;
  if (size == 0) return true;
  uint32_t put = 0;
  return fw_Succeeded(f->Write(buffer, size, &put)) && put == size;
}

}  // namespace

void st_SetStoreHost(stStoreHost* host) { g_host = host; }
stStoreHost* st_StoreHost() { return g_host; }
void st_SetStoreChanges(stStoreChanges* changes) { g_changes = changes; }
stStoreChanges* st_StoreChanges() { return g_changes; }

// ---------------------------------------------------------------- stNodeFile

stNodeFile::stNodeFile(stNodeFile* parent, uint32_t id, const char* name) : m_id(id), m_parent(parent) {
  SetName(name);
  m_depth = parent ? uint16_t(parent->m_depth + 1) : 0;
}

stNodeFile::~stNodeFile() {
  fw_Free(m_storeName);
  fw_Free(m_name);
}

// The copy is made before the old name is freed, so running out of memory returns 0 with the old
// name, length and hash still in place. A null name clears the name and sets the length to 0.
int stNodeFile::SetName(const char* name) {
  char* copy = nullptr;
  if (name) {
    copy = st_StrDup(name);
    if (!copy) return 0;
  }
  fw_Free(m_name);
  m_name = copy;
  size_t n = name ? std::strlen(name) : 0;
  m_nameLength = uint16_t(n > 0xFFFF ? 0xFFFF : n);
  m_hash = st_NameHash(name);
  return 1;
}

// Builds the store path of a node: id 45 is 2d in hex and 45 % 20 is 5, so kind 1 gives
// "Storage/5/2d.dat" behind the host's root. The root is put in front as it stands, so it must
// bring its own "/". The caller frees the result with fw_Free.
char* stNodeFile::StoreFileName(uint32_t id, uint32_t kind) {
  if (kind > 1) return nullptr;
  const char* root = g_host && g_host->StoreRoot() ? g_host->StoreRoot() : "";
  // root "Storage/" (id % 20) "/" hex id ".dir" or ".dat", composed by
  // hand: every node made or opened names its store file.
  char tail[32];
  std::memcpy(tail, "Storage/", 8);
  size_t n = 8;
  const uint32_t folder = id % 20u;
  if (folder >= 10) tail[n++] = char('0' + folder / 10);
  tail[n++] = char('0' + folder % 10);
  tail[n++] = '/';
  // Leading zero digits are skipped, but the loop stops at shift 0, so id 0 still yields the one
  // digit "0".
  int shift = 28;
  while (shift > 0 && (id >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) tail[n++] = "0123456789abcdef"[(id >> shift) & 0xF];
  // Five bytes take the terminating zero along, while n moves by four and stays on it; that is why
  // the last copy takes n + 1 bytes. The longest tail is 24 bytes with its zero, which fits the
  // array.
  std::memcpy(tail + n, kind == 0 ? ".dir" : ".dat", 5);
  n += 4;
  const size_t r = std::strlen(root);
  auto* name = static_cast<char*>(fw_Alloc(r + n + 1));
  if (!name) return nullptr;
  std::memcpy(name, root, r);
  std::memcpy(name + r, tail, n + 1);
  return name;
}

int stNodeFile::SetStoreFileName() {
  char* name = StoreFileName(m_id, Kind());
  if (!name) return 0;
  fw_Free(m_storeName);
  m_storeName = name;
  return 1;
}

int stNodeFile::OpenRead() {
  if (ReadHandle()) return 1;
  // A fresh store file has not yet been opened for writing through this node, so there is nothing
  // to read from it.
  if (m_storeFileFresh) return 0;
  if (!m_storeName && !SetStoreFileName()) return 0;
  return m_handles.OpenRead(m_storeName);
}

// An open write handle means the change was announced when it was opened, so the announcement is
// made only when there is none. It has to come before the file is opened, because opening may
// already alter the file.
int stNodeFile::OpenWrite() {
  if (!WriteHandle()) {
    if (!m_storeName && !SetStoreFileName()) return 0;
    // Store files change only while the table says "being written"; a
    // data file is written in steps, so the journal names it first.
    if (Kind() == 1) {
      // The journal can refuse, and then the data file stays untouched. BeforeChange, used for
      // directories, has no such answer.
      if (g_changes && !g_changes->BeginWrite(m_storeName)) {
        ReportFailure();
        return 0;
      }
    } else {
      BeforeChange();
    }
  }
  if (m_handles.OpenWrite(m_storeName, m_storeFileFresh)) {
    // Cleared only after a successful open, so that a failed one is tried again as fresh.
    m_storeFileFresh = false;
    return 1;
  }
  ReportFailure();
  return 0;
}

// Closes what BeginWrite began in OpenWrite. Save, WriteData and WriteNamedList do not call it,
// since each may be just one step; the caller does so once the last step is written.
void stNodeFile::WrittenWhole() {
  if (g_changes && m_storeName) g_changes->EndWrite(m_storeName);
}

// With `now` unset the name is handed to the change tracker, and without a tracker the result is
// 0. With `now` set the file is deleted here, and a file that does not exist counts as deleted.
int stNodeFile::DeleteStoreFile(bool now) {
  CloseWrite(0);
  CloseRead();
  if (!m_storeName && !SetStoreFileName()) return 1;
  if (!now) {
    if (!g_changes) return 0;
    g_changes->DeleteLater(m_storeName);
    return 1;
  }
  IFile* f = st_NewFile();
  if (!f) return 0;
  // Opened just to learn whether it exists: for an absent file the store need not be marked as
  // being written.
  bool present = fw_Succeeded(f->Open(m_storeName, "rb"));
  if (present) f->Close();
  st_ReleaseFile(f);
  if (!present) return 1;
  BeforeChange();
  IFileSystem* fs = st_FileSystem();
  return fs && fw_Succeeded(fs->DeleteFile(m_storeName)) ? 1 : 0;
}

uint32_t stNodeFile::SerializeTo(uint8_t* buffer, uint32_t capacity) {
  uint32_t h = HeaderSize(), k = CheckSize();
  if (!buffer || h > 0xFFFF || capacity < h + k) return 0;
  // Must be set before WriteHeader, because WriteRecordHeader puts it into the first two bytes of
  // the record.
  m_headerSize = uint16_t(h);
  if (!WriteHeader(buffer, h)) return 0;
  if (!WriteCheck(buffer, h, buffer + h, k)) return 0;
  // The header may have changed its size while it was written (a data
  // file measures its content then).
  return m_headerSize == h ? h + k : 0;
}

// Rewrites the record at offset 0 and nothing behind it, so the attribute block and content of a
// data file stay as they are. The write handle is left open for further steps.
int stNodeFile::Save() {
  if (!OpenWrite()) return 0;
  uint32_t h = HeaderSize(), k = CheckSize();
  auto* buffer = static_cast<uint8_t*>(fw_Alloc(h + k));
  if (!buffer) return 0;
  uint32_t n = SerializeTo(buffer, h + k);
  int result = 0;
  if (n && RoomFor(n)) {
    if (WriteExactly(WriteHandle(), 0, buffer, n, m_handles.TakeUntouchedWrite())) {
      result = 1;
    } else {
      ReportFailure();
    }
  }
  fw_Free(buffer);
  return result;
}

// Writes the part both kinds share: header size, id, name hash, name length, name, a zero byte and
// the flag, 14 bytes plus the name. For "abc" the name fills bytes 12 to 14, the zero is at 15,
// the flag at 16, and the cursor comes out as 17. The size field covers the whole header,
// including what the derived class appends.
int stNodeFile::WriteRecordHeader(uint8_t* buffer, uint32_t size, uint32_t* cursor) {
  uint32_t need = 14u + m_nameLength;
  if (!buffer || size < need) return 0;
  st_PutLE16(buffer, m_headerSize);
  st_PutLE32(buffer + 2, m_id);
  st_PutLE32(buffer + 6, m_hash);
  st_PutLE16(buffer + 10, m_nameLength);
  if (m_nameLength) std::memcpy(buffer + 12, m_name, m_nameLength);
  buffer[12 + m_nameLength] = 0;
  buffer[13 + m_nameLength] = m_flag;
  *cursor = need;
  return 1;
}

int stNodeFile::ParseRecordHeader(const uint8_t* buffer, uint32_t length, uint32_t* cursor,
                                  RecordHeader* header) {
  // Twelve bytes reach just past the name length, which has to be read before the full length can
  // be tested.
  if (!buffer || length < 12) return 0;
  uint16_t n = st_GetLE16(buffer + 10);
  if (length < 14u + n) return 0;
  // Every record is written with a zero byte after its name; another byte
  // there means a damaged record, which saved again would not be the bytes
  // that were read.
  if (buffer[12 + n] != 0) return 0;
  if (n) {
    header->name = st_StrNDup(reinterpret_cast<const char*>(buffer + 12), n);
    if (!header->name) return 0;
  }
  header->headerSize = st_GetLE16(buffer);
  header->id = st_GetLE32(buffer + 2);
  header->hash = st_GetLE32(buffer + 6);
  header->nameLength = n;
  header->flag = buffer[13 + n];
  *cursor = 14u + n;
  return 1;
}

// Moves the parsed header into the node. The name pointer is taken over and cleared in `header`,
// so the text keeps a single owner. Called only when no check of Parse can fail any more.
void stNodeFile::TakeRecordHeader(RecordHeader* header) {
  fw_Free(m_name);
  m_name = header->name;
  header->name = nullptr;
  m_nameLength = header->nameLength;
  m_headerSize = header->headerSize;
  m_id = header->id;
  m_hash = header->hash;
  m_flag = header->flag;
}

// ---------------------------------------------------------------- stDirFile

stDirFile::stDirFile(stNodeFile* parent, uint32_t id, const char* name) : stNodeFile(parent, id, name) {
  SetStoreFileName();
  DirectoryChanged(this);
}

stDirFile::~stDirFile() {
  // Reported first, while the entries are still in place, so the tracker hears of it before the
  // children are released.
  if (g_changes) g_changes->DirectoryGone(this);
  ClearEntries(&m_subdirs);
  ClearEntries(&m_files);
}

// Where several entries share an id, this gives the first of them in list order.
stDirEntry* stDirEntries::Find(uint32_t id) const {
  auto it = m_first.find(id);
  return it == m_first.end() ? nullptr : it->second;
}

bool stDirEntries::AddTail(stDirEntry* e) {
  try {
    // Reserving first means push_back cannot throw once the map has taken the entry, so a failure
    // leaves list and map as they were.
    m_order.reserve(m_order.size() + 1);
    // A second entry with the same id joins the list but not the map, which keeps pointing at the
    // first.
    if (!m_first.emplace(e->id, e).second) m_sharedIds = true;
  } catch (const std::bad_alloc&) {
    return false;
  }
  m_order.push_back(e);
  return true;
}

// Takes the entry out without deleting it. If A and B share id 7 and A goes, the scan makes B the
// entry Find returns; if B goes, the map needs no change. m_sharedIds stays set until Clear, which
// costs at most a needless scan.
void stDirEntries::Remove(stDirEntry* e) {
  auto at = std::find(m_order.begin(), m_order.end(), e);
  if (at == m_order.end()) return;
  m_order.erase(at);
  auto first = m_first.find(e->id);
  if (first == m_first.end() || first->second != e) return;
  m_first.erase(first);
  if (!m_sharedIds) return;
  // Another entry of that id becomes the first one.
  for (stDirEntry* other : m_order) {
    if (other->id == e->id) {
      m_first.emplace(other->id, other);
      return;
    }
  }
}

void stDirEntries::Clear() {
  m_order.clear();
  m_first.clear();
  m_sharedIds = false;
}

void stDirEntries::Swap(stDirEntries& other) {
  m_order.swap(other.m_order);
  m_first.swap(other.m_first);
  std::swap(m_sharedIds, other.m_sharedIds);
}

// The entries are moved to a local list first, so `list` is already empty when a Release destroys
// a child. The subdirectory and file counts are not touched; Parse sets them afterwards.
void stDirFile::ClearEntries(EntryList* list) {
  EntryList taken;
  taken.Swap(*list);
  for (stDirEntry* e : taken) {
    stNodeFile* child = e->child;
    delete e;
    if (child) child->Release();
  }
}

// 14 bytes and the name for the shared part, 2 for each of the two counts, and 8 per entry. Name
// "abc" with one subdirectory and two files gives 3 + 18 + 24 = 45. The buffer is sized by the
// counters but filled from the lists, so both must agree.
uint32_t stDirFile::HeaderSize() { return m_nameLength + 18u + 8u * (uint32_t(m_subdirCount) + m_fileCount); }

int stDirFile::WriteHeader(uint8_t* buffer, uint32_t size) {
  uint32_t at = 0;
  if (size < HeaderSize() || !WriteRecordHeader(buffer, size, &at)) return 0;
  for (EntryList* list : {&m_subdirs, &m_files}) {
    st_PutLE16(buffer + at, uint16_t(list->GetCount()));
    at += 2;
    for (stDirEntry* e : *list) {
      st_PutLE32(buffer + at, e->id);
      st_PutLE32(buffer + at + 4, e->hash);
      at += 8;
    }
  }
  return at == size ? 1 : 0;
}

// Directories use the chunk hash and data files the average check; Parse of the same class must
// compute the same one. The value is also kept in m_check.
int stDirFile::WriteCheck(const uint8_t* buffer, uint32_t size, uint8_t* out, uint32_t outSize) {
  if (!buffer || !out || outSize < 4) return 0;
  st_ChunkHashCheck(buffer, size, out);
  std::memcpy(m_check, out, 4);
  return 1;
}

int stDirFile::Parse(const uint8_t* buffer, uint32_t length) {
  uint32_t at = 0;
  RecordHeader header;
  if (!ParseRecordHeader(buffer, length, &at, &header)) return 0;
  // The entries are read into lists of their own and replace the current
  // ones only when the whole file parses.
  EntryList parsed[2];
  uint16_t counts[2] = {0, 0};
  auto fail = [&parsed] {
    for (EntryList& l : parsed) ClearEntries(&l);
    return 0;
  };
  for (uint32_t k = 0; k < 2; ++k) {
    if (length < at + 2) return fail();
    counts[k] = st_GetLE16(buffer + at);
    at += 2;
    // Tested before the loop, so a count larger than the bytes present is refused before any entry
    // is read.
    if (length < at + 8u * counts[k]) return fail();
    for (uint32_t i = 0; i < counts[k]; ++i) {
      auto* e = new (std::nothrow) stDirEntry{st_GetLE32(buffer + at), st_GetLE32(buffer + at + 4), k, nullptr};
      if (!e || !parsed[k].AddTail(e)) {
        delete e;
        return fail();
      }
      at += 8;
    }
  }
  // The record must end exactly where its own size field says, with just the check behind it.
  if (length != at + 4 || at != header.headerSize) return fail();
  uint8_t expect[4];
  st_ChunkHashCheck(buffer, at, expect);
  if (std::memcmp(expect, buffer + at, 4) != 0) return fail();
  std::memcpy(m_check, buffer + at, 4);
  TakeRecordHeader(&header);
  // From here on nothing can fail. Clearing the current lists also drops their links to child
  // nodes; the new entries start without children.
  for (uint32_t k = 0; k < 2; ++k) {
    EntryList* list = ListOf(k);
    ClearEntries(list);
    list->Swap(parsed[k]);
  }
  // No DirectoryChanged here: the node now equals its file and has nothing to save.
  m_subdirCount = counts[0];
  m_fileCount = counts[1];
  return 1;
}

int stDirFile::Load() {
  if (m_current) return 1;
  if (!OpenRead()) return 0;
  IFile* read = ReadHandle();
  uint8_t two[2];
  if (!ReadExactly(read, 0, two, 2)) return 0;
  // The size field tells how much to read, so bytes left behind the record by a longer one would
  // not disturb the exact length test in Parse.
  uint32_t total = uint32_t(st_GetLE16(two)) + CheckSize();
  auto* buffer = static_cast<uint8_t*>(fw_Alloc(total));
  if (!buffer) return 0;
  int result = 0;
  if (fw_Succeeded(read->Seek(kFileSeekSet, 0))) {
    uint32_t got = 0;
    if (fw_Succeeded(read->Read(buffer, total, &got)) && got > 0) result = Parse(buffer, got);
  }
  fw_Free(buffer);
  if (result) m_current = true;
  return result;
}

// Appends an entry without a child; Link attaches one later. The new entry makes the directory due
// for saving.
int stDirFile::AddEntry(uint32_t kind, uint32_t id, uint32_t hash) {
  if (kind > 1) return 0;
  // The header's first field, its size, has 16 bits: an entry that would
  // not fit is refused here, not found out when the directory is saved.
  if (HeaderSize() + 8u > 0xFFFFu) return 0;
  auto* e = new (std::nothrow) stDirEntry{id, hash, kind, nullptr};
  if (!e || !ListOf(kind)->AddTail(e)) {
    delete e;
    return 0;
  }
  if (kind == 0) ++m_subdirCount; else ++m_fileCount;
  DirectoryChanged(this);
  return 1;
}

void stDirFile::RemoveEntry(stNodeFile* child) {
  if (!child) return;
  uint32_t kind = child->Kind();
  EntryList* list = ListOf(kind);
  // Matches by pointer, not id, so the right entry goes even when ids are shared. The return is
  // needed because Unlink changes the list being walked.
  for (stDirEntry* e : *list) {
    if (e->child != child) continue;
    Unlink(list, e);
    return;
  }
}

void stDirFile::RemoveEntry(uint32_t kind, uint32_t id) {
  if (stDirEntry* e = FindEntry(kind, id)) Unlink(ListOf(kind), e);
}

void stDirFile::Unlink(EntryList* list, stDirEntry* e) {
  stNodeFile* child = e->child;
  if (e->kind == 0) --m_subdirCount; else --m_fileCount;
  list->Remove(e);
  // Told before Release, because that may destroy the child. The destructor reports it as well, so
  // the tracker can hear of the same directory twice.
  if (e->kind == 0 && child && g_changes) g_changes->DirectoryGone(static_cast<stDirFile*>(child));
  delete e;
  if (child) child->Release();
  DirectoryChanged(this);
}

stDirEntry* stDirFile::FindEntry(uint32_t kind, uint32_t id) {
  if (kind > 1) return nullptr;
  return ListOf(kind)->Find(id);
}

stDirEntry* stDirFile::EntryAt(uint32_t kind, uint32_t index) {
  if (kind > 1) return nullptr;
  return ListOf(kind)->At(index);
}

// Each entry holds one reference to its child. The new child is referenced before the old one is
// released, and a null `child` just detaches.
void stDirFile::Link(stDirEntry* entry, stNodeFile* child) {
  if (!entry || entry->child == child) return;
  if (child) child->AddRef();
  stNodeFile* old = entry->child;
  entry->child = child;
  if (old) old->Release();
}

// ---------------------------------------------------------------- stDataFile

stDataFile::stDataFile(stNodeFile* parent, uint32_t id, const char* name) : stNodeFile(parent, id, name) {
  SetStoreFileName();
}

stDataFile::~stDataFile() {
  FreeCaches();
  FreeFullPath();
}

void stDataFile::FreeCaches() {
  fw_Free(m_attrBlock);
  m_attrBlock = nullptr;
  m_attrLength = 0;
  fw_Free(m_tail);
  m_tail = nullptr;
  m_tailLength = 0;
}

void stDataFile::FreeFullPath() {
  fw_Free(m_fullPath);
  m_fullPath = nullptr;
}

// 14 bytes and the name for the shared part and 4 for the content size: "a.txt" gives 23, and the
// check follows at offset 23.
uint32_t stDataFile::HeaderSize() { return m_nameLength + 18u; }

int stDataFile::WriteHeader(uint8_t* buffer, uint32_t size) {
  // Measured anew at each write, so the record carries the current size of the content rather than
  // the one last loaded.
  ComputeContentSize();
  uint32_t at = 0;
  if (size < HeaderSize() || !WriteRecordHeader(buffer, size, &at)) return 0;
  st_PutLE32(buffer + at, uint32_t(m_contentSize < 0 ? 0 : m_contentSize));
  return at + 4 == size ? 1 : 0;
}

int stDataFile::WriteCheck(const uint8_t* buffer, uint32_t size, uint8_t* out, uint32_t outSize) {
  if (!buffer || !out || outSize < 4) return 0;
  st_AverageCheck(buffer, size, out, 2);
  std::memcpy(m_check, out, 4);
  return 1;
}

// Expects exactly the record, without what follows it in the file: the content size and the check
// take the last 8 bytes. A size with the top bit set is refused as negative.
int stDataFile::Parse(const uint8_t* buffer, uint32_t length) {
  uint32_t at = 0;
  RecordHeader header;
  if (!ParseRecordHeader(buffer, length, &at, &header)) return 0;
  if (length < at + 8) return 0;
  int32_t d = int32_t(st_GetLE32(buffer + at));
  if (at + 4 != header.headerSize || length != at + 8) return 0;
  uint8_t expect[4];
  st_AverageCheck(buffer, at + 4, expect, 2);
  if (std::memcmp(expect, buffer + at + 4, 4) != 0 || d < 0) return 0;
  std::memcpy(m_check, buffer + at + 4, 4);
  TakeRecordHeader(&header);
  m_contentSize = d;
  return 1;
}

int stDataFile::Load() {
  if (!OpenRead()) return 0;
  uint8_t buffer[kDataFirstRead];
  if (!fw_Succeeded(ReadHandle()->Seek(kFileSeekSet, 0))) return 0;
  uint32_t got = 0;
  if (!fw_Succeeded(ReadHandle()->Read(buffer, sizeof buffer, &got)) || got < 2) return 0;
  uint32_t h = st_GetLE16(buffer);
  uint32_t hk = h + CheckSize();
  // The whole record must lie within the first read. With 18 bytes beside the name and a 4-byte
  // check, that holds for names of up to 590 bytes.
  if (hk > got) return 0;
  int result = Parse(buffer, hk);
  if (!result) return 0;
  FreeCaches();
  // A missing or unallocated block does not fail the load; ReadAttributeBlock then goes to the
  // file itself.
  if (got >= hk + kStAttributeBlock) {
    m_attrBlock = static_cast<uint8_t*>(fw_Alloc(kStAttributeBlock));
    if (m_attrBlock) {
      std::memcpy(m_attrBlock, buffer + hk, kStAttributeBlock);
      m_attrLength = kStAttributeBlock;
    }
  }
  uint32_t after = hk + m_attrLength;
  if (m_attrLength && got > after && got - after < kTailLimit) {
    // Only the content belongs to the tail; what follows it is the named list.
    uint32_t n = got - after;
    // With a content size of 100 and 300 bytes left, the tail takes 100. If the first read ended
    // inside the content, the tail holds only its beginning.
    if (n > uint32_t(m_contentSize)) n = uint32_t(m_contentSize);
    if (n > 0) {
      m_tail = static_cast<uint8_t*>(fw_Alloc(n));
      if (m_tail) {
        std::memcpy(m_tail, buffer + after, n);
        m_tailLength = n;
      }
    }
  }
  return result;
}

// Leaves the read handle at the end of the file, so a reader has to seek before it reads.
int32_t stDataFile::StoreFileLength() {
  if (!OpenRead()) return -1;
  int32_t n = -1;
  if (!fw_Succeeded(ReadHandle()->Seek(kFileSeekEnd, 0)) || !fw_Succeeded(ReadHandle()->Tell(&n))) return -1;
  return n;
}

// `count` gives the room in the buffer and returns the bytes delivered, which can be fewer, so the
// caller reads on from there. The tail kept by Load serves one read at offset 0 and is then freed;
// a read at another offset discards it. At the end of the content the result is 0 with a count of
// 0.
int stDataFile::ReadContent(int32_t offset, uint8_t* buffer, int32_t* count) {
  if (!buffer || !count || *count <= 0 || m_contentSize < 1 || offset < 0) return 0;
  if (m_tail) {
    if (offset == 0) {
      int32_t n = int32_t(m_tailLength) < *count ? int32_t(m_tailLength) : *count;
      std::memcpy(buffer, m_tail, size_t(n));
      *count = n;
      fw_Free(m_tail);
      m_tail = nullptr;
      m_tailLength = 0;
      return 1;
    }
    fw_Free(m_tail);
    m_tail = nullptr;
    m_tailLength = 0;
  }
  if (!OpenRead()) return 0;
  if (offset >= m_contentSize) {
    *count = 0;
    return 0;
  }
  if (*count > m_contentSize - offset) *count = m_contentSize - offset;
  // Uses m_headerSize, which Parse or SerializeTo sets, so the node must have been loaded or
  // written before.
  int32_t at = int32_t(m_headerSize + CheckSize() + kStAttributeBlock) + offset;
  if (!fw_Succeeded(ReadHandle()->Seek(kFileSeekSet, at))) return 0;
  uint32_t got = 0;
  fwResult r = ReadHandle()->Read(buffer, uint32_t(*count), &got);
  *count = fw_Succeeded(r) ? int32_t(got) : 0;
  return fw_Succeeded(r) ? 1 : 0;
}

// The block belongs to the caller on both ways out. The cached copy is given away once, and later
// calls read it from the file.
int stDataFile::ReadAttributeBlock(uint8_t** block, uint32_t* length) {
  if (!block || !length) return 0;
  if (m_attrBlock) {
    *block = m_attrBlock;
    *length = m_attrLength;
    m_attrBlock = nullptr;
    m_attrLength = 0;
    return 1;
  }
  if (!OpenRead()) return 0;
  auto* b = static_cast<uint8_t*>(fw_Alloc(kStAttributeBlock));
  if (!b) return 0;
  if (!ReadExactly(ReadHandle(), int32_t(m_headerSize + CheckSize()), b, kStAttributeBlock)) {
    fw_Free(b);
    return 0;
  }
  *block = b;
  *length = kStAttributeBlock;
  return 1;
}

int stDataFile::ReadNamedList(uint8_t** bytes, uint32_t* length) {
  if (!bytes || !length) return 0;
  int32_t n = StoreFileLength();
  if (n <= 0) return 0;
  // The list's position is not stored: it is whatever lies behind header, check, attribute block
  // and content, so m_contentSize must match the file. 64 bits keep the subtraction from
  // overflowing.
  int64_t rest = int64_t(n) - m_contentSize - m_headerSize - CheckSize() - kStAttributeBlock;
  if (rest <= 0) return 0;
  auto* b = static_cast<uint8_t*>(fw_Alloc(size_t(rest)));
  if (!b) return 0;
  if (!ReadExactly(ReadHandle(), int32_t(n - rest), b, uint32_t(rest))) {
    fw_Free(b);
    return 0;
  }
  *bytes = b;
  *length = uint32_t(rest);
  return 1;
}

// Joins the names from below the root down to this node, the root itself adding nothing. The first
// pass counts, the second fills from the end: "docs" and "a.txt" need 5 + 6 = 11 bytes, with
// "a.txt" at 5, "/" at 4 and "docs" at 0. The node owns and keeps the text, so after a rename here
// or above it must be dropped with FreeFullPath.
const char* stDataFile::FullPath() {
  if (m_fullPath) return m_fullPath;
  size_t total = 0;
  for (stNodeFile* p = this; p && p->Parent(); p = p->Parent()) {
    if (!p->Name()) return nullptr;
    total += std::strlen(p->Name()) + 1;
  }
  if (!total) return nullptr;
  auto* path = static_cast<char*>(fw_Alloc(total));
  if (!path) return nullptr;
  size_t end = total - 1;
  path[end] = 0;
  bool last = true;
  for (stNodeFile* p = this; p && p->Parent(); p = p->Parent()) {
    size_t n = std::strlen(p->Name());
    if (!last) path[--end] = '/';
    end -= n;
    std::memcpy(path + end, p->Name(), n);
    last = false;
  }
  m_fullPath = path;
  return m_fullPath;
}

// Asks the volume for the size of the content. When that fails, the last known size stays and is
// returned.
int32_t stDataFile::ComputeContentSize() {
  if (m_measure) {
    // A write step has the content open already: measured through it.
    int32_t size = 0;
    if (fw_Succeeded(m_measure->Seek(STG_SEEK_END, 0)) && fw_Succeeded(m_measure->Tell(&size))) m_contentSize = size;
    return m_contentSize;
  }
  const char* path = FullPath();
  IStorageVolume* v = VolumeOf(path);
  if (!v) return m_contentSize;
  IStorageStream* s = v->Open(path, STG_OPEN_READ);
  if (!s) return m_contentSize;
  int32_t size = 0;
  if (fw_Succeeded(s->Seek(STG_SEEK_END, 0)) && fw_Succeeded(s->Tell(&size))) m_contentSize = size;
  v->Close(s);
  delete s;
  return m_contentSize;
}

// Copies one piece of the content from its volume to the store file and returns the content bytes
// copied. The first step, at offset 0, brings the attributes and writes record, attributes and
// content as one block; later steps pass null and write content alone, relying on the m_headerSize
// the first one set.
int32_t stDataFile::WriteData(int32_t offset, int32_t count, stAttributeList* attributes) {
  if (offset < 0 || count < 0) return 0;
  const char* path = FullPath();
  if (!path || !OpenWrite()) return 0;
  IStorageVolume* v = VolumeOf(path);
  IStorageStream* s = v ? v->Open(path, STG_OPEN_READ) : nullptr;
  if (!s) return 0;
  auto finish = [&](int32_t result) {
    v->Close(s);
    delete s;
    return result;
  };
  uint32_t p = 0, a = 0;
  if (attributes) {
    p = HeaderSize() + CheckSize();
    a = st_FramedSize(attributes);
    if (!a) return finish(0);
  }
  // The buffer is the tracker's and is not freed here; without a tracker nothing is written. The
  // extra byte is for the zero set behind the content.
  uint8_t* buffer = g_changes ? g_changes->CopyBuffer(p + a + uint32_t(count) + 1) : nullptr;
  if (!buffer) return finish(0);
  if (p) {
    // Lets ComputeContentSize, reached through WriteHeader, use the stream already open. It is
    // reset at once because `finish` deletes the stream.
    m_measure = s;
    const uint32_t n = SerializeTo(buffer, p);
    m_measure = nullptr;
    if (n != p) return finish(0);
  }
  if (a && st_SerializeFramed(attributes, buffer + p, a) != a) return finish(0);
  // Needed even for offset 0, since measuring has moved the stream to its end.
  s->Seek(STG_SEEK_SET, offset);
  int32_t got = 0;
  if (count > 0 && !fw_Succeeded(s->Read(buffer + p + a, count, &got))) return finish(0);
  buffer[p + a + uint32_t(got)] = 0;
  int32_t at = attributes ? 0 : int32_t(m_headerSize + CheckSize() + kStAttributeBlock) + offset;
  // Counts what was really read, so a short read writes no stale buffer bytes; the closing zero is
  // left out too.
  uint32_t total = p + a + uint32_t(got);
  if (!RoomFor(total)) return finish(0);
  if (!WriteExactly(WriteHandle(), at, buffer, total, m_handles.TakeUntouchedWrite())) {
    ReportFailure();
    return finish(0);
  }
  return finish(got);
}

int32_t stDataFile::WriteNamedList(stNamedAttributeList* list, int32_t contentSize) {
  if (!list || !OpenWrite()) return 0;
  uint32_t n = st_FramedSize(list);
  auto* buffer = n ? static_cast<uint8_t*>(fw_Alloc(n)) : nullptr;
  if (!buffer) return 0;
  int32_t result = 0;
  if (st_SerializeFramed(list, buffer, n) == n) {
    // `contentSize` must equal the size stored in the record, because ReadNamedList finds the list
    // by that number.
    int32_t at = int32_t(HeaderSize() + CheckSize() + kStAttributeBlock) + contentSize;
    if (WriteExactly(WriteHandle(), at, buffer, n, m_handles.TakeUntouchedWrite())) {
      result = int32_t(n);
    } else {
      ReportFailure();
    }
  }
  fw_Free(buffer);
  return result;
}
