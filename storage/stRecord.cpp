/*
 * Keeps tree nodes and their store files in step: a record holds one reference to its node file,
 * and Create also links that file to its entry in the parent directory, which has to be there
 * already. Unsaved data runs from NoteWrite, which makes the range list and queues the record,
 * through AddPendingRange, which fills it, to WriteStep, which copies ranges out and, after the
 * last one, completes and closes the file and frees the list. FlushAll repeats WriteStep until
 * that list is gone. Queue notices are dropped while no write queue is registered.
 */
#include "storage/stRecord.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "storage/stNodeFile.h"
#include "storage/stStorage.h"
#include "storage/stUtil.h"
#include "storage/stValue.h"

namespace {

stWriteQueue* g_queue = nullptr;

void Untracked(stNodeRecord* record) {
  if (g_queue) g_queue->Untrack(record);
}

bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// The cast is unchecked, so the parent must be a directory record.
stDirFile* DirFileOf(stNodeRecord* record) {
  return record ? static_cast<stDirFile*>(record->NodeFile()) : nullptr;
}

// The framed length a stored list announces (payload + 7), 0 when the
// bytes cannot hold its first five bytes.
uint32_t AnnouncedLength(const uint8_t* bytes, uint32_t length) {
  if (!bytes || length < 5) return 0;
  // The payload length is big-endian at bytes 1 and 2: 0x00 0x18 gives 24 + 7 = 31, the size of a
  // whole attribute block.
  return uint32_t(st_GetBE16(bytes + 1)) + 7u;
}

}  // namespace

void st_SetWriteQueue(stWriteQueue* queue) { g_queue = queue; }
stWriteQueue* st_WriteQueue() { return g_queue; }

stNodeRecord* st_CreateRecord(uint32_t kind) {
  stNodeRecord* r = nullptr;
  if (kind == 1) {
    r = new (std::nothrow) stFileRecord();
  } else if (kind == 0) {
    r = new (std::nothrow) stDirRecord();
  }
  // This reference belongs to the caller, who ends it with Release.
  if (r) r->AddRef();
  return r;
}

stWriteRanges::~stWriteRanges() {
  while (Range* r = ranges.RemoveAt(0)) delete r;
}

// ---------------------------------------------------------------- stFileRecord

stFileRecord::~stFileRecord() {
  // Leaves the queue first, so that the writer keeps no pointer to a record that is being
  // destroyed.
  Untracked(this);
  DropRanges();
  if (m_data) m_data->Release();
  delete m_attributes;
  delete m_named;
}

stNodeFile* stFileRecord::NodeFile() const { return m_data; }

void stFileRecord::DropRanges() {
  delete m_ranges;
  m_ranges = nullptr;
}

int stFileRecord::Create(stNodeRecord* parent, uint32_t id, const char* name, uint32_t queue) {
  m_queue = queue;
  stDirFile* dir = DirFileOf(parent);
  if (!dir) return 0;
  if (m_data) {
    m_data->Release();
    m_data = nullptr;
  }
  auto* data = new (std::nothrow) stDataFile(dir, id, name);
  if (!data) return 0;
  data->AddRef();
  m_data = data;
  // The parent must already list the id (AddEntry); without an entry the call fails, though m_data
  // is already set.
  stDirEntry* entry = dir->FindEntry(1, id);
  if (!entry) return 0;
  if (entry->kind != 1) return 1;
  dir->Link(entry, data);
  return 1;
}

int stFileRecord::Open(stNodeRecord* parent, uint32_t id, const char* name, uint32_t mode) {
  m_otherName = false;
  if (!name) return 0;
  // A nonzero mode makes a new data file without reading the store, and returns 0 even when Create
  // succeeds.
  if (mode != 0) {
    Create(parent, id, name, m_queue);
    return 0;
  }
  if (!m_data && !Create(parent, id, name, m_queue)) return 0;
  m_data->SetStoreFileName();
  if (!m_data->Load()) return 0;
  if (SameName(m_data->Name(), name)) return 1;
  // Set only after a successful load, so a caller can tell a file of another name from one that
  // could not be read.
  m_otherName = true;
  return 0;
}

int stFileRecord::Match(stNodeRecord* parent, uint32_t id, const char* name) {
  stDirFile* dir = DirFileOf(parent);
  if (!dir || !name) return 0;
  // Probes with a separate data file, so a mismatch leaves m_data as it was. On a match the
  // reference taken here passes to m_data.
  auto* data = new (std::nothrow) stDataFile(dir, id, nullptr);
  if (!data) return 0;
  data->AddRef();
  data->SetStoreFileName();
  if (data->Load() && SameName(data->Name(), name)) {
    if (m_data) m_data->Release();
    m_data = data;
    return 1;
  }
  data->Release();
  return 0;
}

int stFileRecord::ReadStoredName(stNodeRecord* parent, uint32_t id, char* out, size_t size) {
  stDirFile* dir = DirFileOf(parent);
  if (!dir || !out || size == 0) return 0;
  out[0] = 0;
  auto* data = new (std::nothrow) stDataFile(dir, id, nullptr);
  if (!data) return 0;
  data->AddRef();
  data->SetStoreFileName();
  int found = 0;
  if (data->Load() && data->Name() && *data->Name()) {
    const size_t n = std::strlen(data->Name());
    // A name that does not fit with its NUL is not cut: a 10-character name needs a size of 11,
    // and with less the result is 0 and out stays empty.
    if (n < size) {
      std::memcpy(out, data->Name(), n + 1);
      found = 1;
    }
  }
  data->Release();
  return found;
}

void stFileRecord::Untrack() { Untracked(this); }

int stFileRecord::ReadContent(int32_t offset, uint8_t* buffer, int32_t* count) {
  return m_data ? m_data->ReadContent(offset, buffer, count) : 0;
}

int stFileRecord::GetName(const char** text) {
  if (!text || !m_data) return 0;
  *text = m_data->Name();
  return 1;
}

int stFileRecord::GetContentSize(int32_t* size) {
  if (!size || !m_data) return 0;
  int32_t d = m_data->ContentSize();
  // A negative content size means it is not known, so it is derived from the store file: a length
  // of 150 with a header of 40 and a check of 4 gives 106. A file shorter than that counts as
  // empty.
  if (d < 0) {
    int32_t n = m_data->StoreFileLength();
    d = n - int32_t(m_data->HeaderSize() + m_data->CheckSize());
    if (d < 0) d = 0;
  }
  *size = d;
  return 1;
}

// Takes ownership of the list. The test for the same pointer keeps it from deleting the list it is
// about to store.
void stFileRecord::SetAttributeList(stAttributeList* list) {
  if (list == m_attributes) return;
  delete m_attributes;
  m_attributes = list;
}

void stFileRecord::SetNamedList(stNamedAttributeList* list) {
  if (list == m_named) return;
  delete m_named;
  m_named = list;
}

// Parses into new lists and installs them only when both are good, so a failure leaves the
// record's present lists untouched.
int stFileRecord::LoadAttributes() {
  if (!m_data) return 0;
  uint8_t* block = nullptr;
  uint32_t length = 0;
  if (!m_data->ReadAttributeBlock(&block, &length)) return 0;
  auto* attributes = stAttributeList::CreateDefault();
  auto* named = new (std::nothrow) stNamedAttributeList();
  bool ok = attributes && named;
  if (ok) {
    uint32_t want = AnnouncedLength(block, length);
    uint32_t used = 0;
    // The announced length must fit in the bytes read, and the parser must consume exactly that
    // much; a cut or overlong list is refused.
    ok = want && want <= length && st_ParseFramed(attributes, block, want, &used) && used == want;
  }
  fw_Free(block);
  if (ok && m_data->Flag() != 0) {
    uint8_t* bytes = nullptr;
    uint32_t n = 0;
    ok = m_data->ReadNamedList(&bytes, &n) != 0;
    if (ok) {
      uint32_t want = AnnouncedLength(bytes, n);
      uint32_t used = 0;
      ok = want && want <= n && st_ParseFramed(named, bytes, want, &used) && used == want;
    }
    fw_Free(bytes);
  }
  if (!ok) {
    delete attributes;
    delete named;
    return 0;
  }
  SetAttributeList(attributes);
  SetNamedList(named);
  return 1;
}

void stFileRecord::SetQueue(uint32_t value) {
  if (value == m_queue) return;
  uint32_t old = m_queue;
  m_queue = value;
  // Only queues 0 and 1 are passed on; a higher value is stored but moves nothing.
  if (g_queue && value <= 1) g_queue->Requeue(this, old, value);
}

const char* stFileRecord::VolumeName() const {
  stNodeFile* f = m_data;
  while (f && f->Depth() > 1) f = f->Parent();
  return (f && f->Depth() == 1) ? f->Name() : nullptr;
}

int32_t stFileRecord::PendingBytes(const char* volume) {
  if (!m_ranges || !m_data) return 0;
  const char* mine = VolumeName();
  if (!mine) return 0;
  if (volume && std::strcmp(volume, mine) != 0) return 0;
  // Summed in 64 bits and capped at INT32_MAX, since several ranges together may exceed an
  // int32_t.
  int64_t sum = 0;
  for (stWriteRanges::Range* r : m_ranges->ranges) sum += r->length;
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

int32_t stFileRecord::FirstPendingOffset() {
  stWriteRanges::Range* r = m_ranges ? m_ranges->First() : nullptr;
  return r ? r->offset : -1;
}

int stFileRecord::FlushAll(IStorageProgress* progress, const char* volume) {
  // Nothing to write, or another volume's data: nothing fails.
  if (!m_ranges || m_ranges->ranges.IsEmpty()) return 1;
  const char* mine = VolumeName();
  if (!mine || (volume && std::strcmp(volume, mine) != 0)) return 1;
  m_progress = progress;
  // WriteStep frees m_ranges along with the last range, so the pointer is tested again on each
  // pass.
  while (m_ranges && !m_ranges->ranges.IsEmpty()) {
    int32_t r = WriteStep(1);
    if (r == kStStepIncomplete) {
      if (stStoreHost* host = st_StoreHost()) host->Failed(0);
      m_progress = nullptr;
      return 0;
    }
  }
  m_progress = nullptr;
  return 1;
}

// Widens the first range to cover 0 to length, keeping any part beyond it: {4096, 4096} with
// length 10000 becomes {0, 10000}. Does nothing until NoteWrite has made the range list.
void stFileRecord::AddPendingRange(int32_t length) {
  if (!m_ranges || length <= 0) return;
  stWriteRanges::Range* first = m_ranges->First();
  if (!first) {
    auto* r = new (std::nothrow) stWriteRanges::Range{0, length};
    if (r && !m_ranges->ranges.AddTail(r)) delete r;
    return;
  }
  int32_t start = first->offset < 0 ? first->offset : 0;
  int64_t end = int64_t(first->offset) + first->length;
  if (end < length) end = length;
  first->offset = start;
  first->length = int32_t(end - start);
}

// Deletes the store file at once, whereas Remove leaves that to the next flush; the parent's entry
// stays.
void stFileRecord::Discard() {
  Untracked(this);
  DropRanges();
  if (m_data) {
    m_data->CloseWrite(0);
    m_data->CloseRead();
    m_data->DeleteStoreFile();
  }
}

void stFileRecord::NoteWrite(int32_t offset, int32_t count) {
  if (!m_ranges) {
    m_ranges = new (std::nothrow) stWriteRanges();
    if (!m_ranges) return;
  }
  if (g_queue) g_queue->Track(this);
  // The header stores the content size, so a write past it makes the header stale: at size 5000,
  // offset 4096 plus 1000 bytes ends at 5096. WriteStep then saves it again.
  if (m_data && int64_t(offset) + count > m_data->ContentSize()) m_ranges->headerCurrent = 0;
}

int stFileRecord::Remove() {
  Untracked(this);
  DropRanges();
  if (!m_data) return 1;
  int ok = m_data->DeleteStoreFile(false);
  if (auto* dir = static_cast<stDirFile*>(m_data->Parent())) {
    // The entry holds a reference to the data file: ours keeps it while it goes.
    dir->RemoveEntry(m_data);
  }
  return ok;
}

int32_t stFileRecord::WriteStep(int mode) {
  if (!m_data || !m_ranges || m_ranges->ranges.IsEmpty()) {
    Untracked(this);
    return 0;
  }
  int32_t limit = mode == 1 ? kStFinalChunk : kStBackgroundChunk;
  // Named attributes are read back only when the header says there are some.
  m_data->SetFlag(m_named && m_named->ItemCount() > 0 ? 1 : 0);
  int32_t done = 0, written = 0, off = 0;
  while (done < limit && m_ranges && !m_ranges->ranges.IsEmpty()) {
    stWriteRanges::Range* r = m_ranges->First();
    off = r->offset;
    int32_t len = r->length;
    // The limit bounds each write, not the sum: in background mode ranges of 1000 and 5000 bytes
    // give writes of 1000 and 4096, 5096 in one step.
    int32_t n = limit < len ? limit : len;
    // At offset 0 the attribute list goes along, which makes WriteData write header, check and
    // list before the content.
    int32_t got = m_data->WriteData(off, n, off == 0 ? m_attributes : nullptr);
    if (off == 0 && m_ranges->ranges.GetCount() == 1) m_ranges->headerCurrent = 1;
    // The failed range stays in the list, so the record still reports unsaved data although it has
    // left the queue.
    if (got != n) {
      Untracked(this);
      return kStStepIncomplete;
    }
    written += got;
    if (got == len) {
      delete m_ranges->ranges.RemoveAt(0);
    } else {
      r->offset = off + got;
      r->length = len - got;
    }
    done += got;
  }
  if (m_ranges && m_ranges->ranges.IsEmpty()) {
    int32_t end = off + done;
    if (m_data->ContentSize() > end) end = m_data->ContentSize();
    if (!m_ranges->headerCurrent) m_ranges->headerCurrent = uint8_t(m_data->Save());
    bool ok = true;
    if (m_named && m_named->ItemCount() > 0) ok = m_data->WriteNamedList(m_named, end) > 0;
    // Mode 0 closes now instead of deferring, because WrittenWhole may be recorded only once the
    // handle is closed and the named list is written.
    const bool closed = m_data->CloseWrite(0) != 0;
    m_data->CloseRead();
    if (ok && closed) m_data->WrittenWhole();
    Untracked(this);
    DropRanges();
    m_data->FreeFullPath();
    if (!ok) return kStStepIncomplete;
  }
  // m_progress is set only during FlushAll, so background steps report nothing.
  if (m_progress) m_progress->Progress(uint32_t(done));
  return written;
}

// ---------------------------------------------------------------- stDirRecord

stDirRecord::~stDirRecord() {
  if (m_dir) m_dir->Release();
  fw_Free(m_name);
}

stNodeFile* stDirRecord::NodeFile() const { return m_dir; }

int stDirRecord::Create(stNodeRecord* parent, uint32_t id, const char* name, uint32_t queue) {
  if (name) {
    // Copied before the old name is freed, so running out of memory leaves the record unchanged.
    char* copy = st_StrDup(name);
    if (!copy) return 0;
    fw_Free(m_name);
    m_name = copy;
  }
  m_queue = queue;
  stDirFile* up = DirFileOf(parent);
  if (!m_dir) {
    auto* dir = new (std::nothrow) stDirFile(up, id, name);
    if (!dir) return 0;
    dir->AddRef();
    m_dir = dir;
  } else if (!m_dir->Name() && name) {
    m_dir->SetName(name);
  }
  // A directory without a parent has no entry to link to, so it is complete here.
  if (!parent) return 1;
  if (!up) return 0;
  stDirEntry* entry = up->FindEntry(0, id);
  if (!entry) return 0;
  if (entry->kind != 0) return 1;
  up->Link(entry, m_dir);
  return 1;
}

int stDirRecord::Open(stNodeRecord* parent, uint32_t id, const char* name, uint32_t mode) {
  (void)mode;
  if (!m_dir && !Create(parent, id, name, 1)) return 0;
  m_dir->SetStoreFileName();
  if (!m_dir->Load()) return 0;
  // With no name to compare, the stored record must still have one.
  if (!name) return m_dir->Name() ? 1 : 0;
  return SameName(m_dir->Name(), name) ? 1 : 0;
}

int stDirRecord::Match(stNodeRecord* parent, uint32_t id, const char* name) {
  stDirFile* up = DirFileOf(parent);
  if (!up || !name) return 0;
  auto* dir = new (std::nothrow) stDirFile(up, id, nullptr);
  if (!dir) return 0;
  dir->AddRef();
  if (dir->Load() && SameName(dir->Name(), name)) {
    if (m_dir) m_dir->Release();
    m_dir = dir;
    return 1;
  }
  dir->Release();
  return 0;
}

int stDirRecord::GetEntry(uint32_t kind, uint32_t index, uint32_t* id, uint32_t* hash) {
  stDirEntry* e = m_dir ? m_dir->EntryAt(kind, index) : nullptr;
  if (!e) return 0;
  if (id) *id = e->id;
  if (hash) *hash = e->hash;
  return 1;
}

// Any kind other than 1 counts as subdirectories.
int stDirRecord::GetEntryCount(uint32_t kind, uint32_t* count) {
  if (!m_dir || !count) return 0;
  *count = m_dir->Count(kind == 1 ? 1 : 0);
  return 1;
}

// Closes only the read handle; unlike a file record's Discard, the store file stays.
void stDirRecord::Discard() {
  if (m_dir) m_dir->CloseRead();
}

int stDirRecord::AddEntry(uint32_t kind, uint32_t id, uint32_t hash) {
  return m_dir ? m_dir->AddEntry(kind, id, hash) : 0;
}

void stDirRecord::RemoveEntry(uint32_t kind, uint32_t id) {
  if (m_dir) m_dir->RemoveEntry(kind, id);
}

int stDirRecord::Remove() {
  if (!m_dir) return 0;
  int ok = m_dir->DeleteStoreFile(false);
  if (auto* up = static_cast<stDirFile*>(m_dir->Parent())) {
    m_dir->CloseWrite(0);
    m_dir->CloseRead();
    // The entry's reference goes here; the record's own keeps m_dir alive until the destructor.
    up->RemoveEntry(m_dir);
  }
  return ok;
}
