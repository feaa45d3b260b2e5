/*
 * Holds records with unsaved data in two lists, changed directories in a third and store files to
 * be deleted in a fourth, and writes them out. A full flush goes through them in a fixed order and
 * resets the table's state only at the end; Tick writes from the background list alone, in small
 * steps. Changes to store files go through BeforeChange, which marks the store as being written,
 * and single file writes are bracketed in the journal by BeginWrite and EndWrite.
 */
#include "storage/stSyncWriter.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwMemory.h"
#include "middleware/services/mwFile.h"
#include "storage/stFileTable.h"
#include "storage/stStoreHandles.h"
#include "storage/stUtil.h"

namespace {

stSyncWriter* g_writer = nullptr;

stFileTable* Table() {
  stStoreHost* host = st_StoreHost();
  return host ? host->StoreTable() : nullptr;
}

}  // namespace

stSyncWriter* stSyncWriter::GetInstance() {
  if (!g_writer) {
    g_writer = new (std::nothrow) stSyncWriter();
    if (!g_writer) return nullptr;
    stStoreHost* host = st_StoreHost();
    st_CreateStoreFolders(host ? host->StoreRoot() : "");
    st_SetWriteQueue(g_writer);
    st_SetStoreChanges(g_writer);
  }
  return g_writer;
}

stSyncWriter* stSyncWriter::PeekInstance() { return g_writer; }

void stSyncWriter::DestroyInstance() {
  delete g_writer;
  g_writer = nullptr;
}

stSyncWriter::~stSyncWriter() {
  if (st_WriteQueue() == this) st_SetWriteQueue(nullptr);
  if (st_StoreChanges() == this) st_SetStoreChanges(nullptr);
  if (g_writer == this) g_writer = nullptr;
  // The records and node files in the lists are not touched.
  m_flushOnly.RemoveAll();
  m_background.RemoveAll();
  m_closeList.RemoveAll();
  while (char* name = m_deletes.RemoveAt(0)) fw_Free(name);
  fw_Free(m_copy);
}

// The set decides whether the record is new; if the list cannot take it, the set entry is undone
// so that both keep the same members.
void stSyncWriter::QueuedRecords::AddTail(stNodeRecord* r) {
  if (!m_members.insert(r).second) return;
  if (!m_list.AddTail(r)) m_members.erase(r);
}

void stSyncWriter::QueuedRecords::Remove(stNodeRecord* r) {
  if (m_members.erase(r)) m_list.Remove(r);
}

stNodeRecord* stSyncWriter::QueuedRecords::RemoveFirst() {
  stNodeRecord* r = m_list.RemoveAt(0);
  if (r) m_members.erase(r);
  return r;
}

void stSyncWriter::QueuedRecords::RemoveAll() {
  m_list.RemoveAll();
  m_members.clear();
}

void stSyncWriter::Track(stNodeRecord* record) {
  if (!record) return;
  QueuedRecords& list = ListOf(record->GetQueue());
  if (!list.Contains(record)) list.AddTail(record);
}

void stSyncWriter::Untrack(stNodeRecord* record) {
  if (!record) return;
  // Look in both lists: the queue may have changed since it was tracked.
  m_flushOnly.Remove(record);
  m_background.Remove(record);
}

void stSyncWriter::Requeue(stNodeRecord* record, uint32_t from, uint32_t to) {
  if (ListOf(from).Contains(record)) MoveBetweenLists(record, to);
}

// The source is the other list: queue 1 gives ListOf(0), flush-only, as source and background as
// target. Values above 1 are ignored, as 1 - queue would wrap.
void stSyncWriter::MoveBetweenLists(stNodeRecord* record, uint32_t queue) {
  if (queue > 1) return;
  QueuedRecords& from = ListOf(1 - queue);
  QueuedRecords& to = ListOf(queue);
  if (from.IsEmpty()) return;
  from.Remove(record);
  if (!to.Contains(record)) to.AddTail(record);
}

void stSyncWriter::DirectoryChanged(stDirFile* file) {
  if (file && !m_closeList.Contains(file)) m_closeList.AddTail(file);
}

void stSyncWriter::DirectoryGone(stDirFile* file) { m_closeList.Remove(file); }

bool stSyncWriter::HasUnsavedData() const {
  return !m_flushOnly.IsEmpty() || !m_background.IsEmpty() || !m_closeList.IsEmpty() || !m_deletes.IsEmpty();
}

int64_t stSyncWriter::PendingBytes(const QueuedRecords& list, const char* volume) {
  int64_t sum = 0;
  for (stNodeRecord* r : list) sum += r->PendingBytes(volume);
  return sum;
}

int32_t stSyncWriter::PendingBytes(const char* volume, bool includeFlushOnly) {
  int64_t sum = PendingBytes(m_background, volume);
  if (includeFlushOnly) sum += PendingBytes(m_flushOnly, volume);
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

int stSyncWriter::FlushList(const QueuedRecords& list, IStorageProgress* progress, const char* volume) {
  // Walk a copy: records leave the list as they are saved, and records of
  // other volumes stay where they are.
  RecordList snapshot;
  for (stNodeRecord* r : list) {
    // The reference keeps the record alive if saving it drops the others. After a failure the loop
    // still runs to the end, only to release the rest.
    r->AddRef();
    snapshot.AddTail(r);
  }
  int ok = 1;
  while (stNodeRecord* r = snapshot.RemoveAt(0)) {
    if (ok && !r->FlushAll(progress, volume)) ok = 0;
    r->Release();
  }
  return ok;
}

// Records go first and directories after them, so a saved directory lists files already written.
// The volume limits only the records; deletions and directories are handled for all volumes.
int stSyncWriter::FlushAll(IStorageProgress* progress, const char* volume) {
  if (!FlushList(m_flushOnly, progress, volume)) return 0;
  if (!FlushList(m_background, progress, volume)) return 0;
  RunDeletes();
  while (stDirFile* f = m_closeList.PeekFirst()) {
    int saved = f->Save();
    f->CloseWrite(0);
    f->CloseRead();
    m_closeList.Remove(f);
    if (!saved) return 0;
  }
  // After a flush of one volume, records of others may still wait; the state then stays 1.
  if (m_flushOnly.IsEmpty() && m_background.IsEmpty()) {
    // Every store file written in this batch reaches the platform before
    // the table calls the store consistent again.
    if (!st_CloseWriteHandles()) return 0;
    if (stFileTable* table = Table()) table->SetState(0);
    m_stepActive = 0;
  }
  return 1;
}

void stSyncWriter::DiscardAll() {
  for (QueuedRecords* list : {&m_flushOnly, &m_background}) {
    while (stNodeRecord* r = list->RemoveFirst()) r->Discard();
  }
  BeforeChange();
}

// The list owns its copy of the name until RunDeletes or the destructor frees it. A name already
// waiting is not added twice.
void stSyncWriter::DeleteLater(const char* storeFileName) {
  for (const char* name : m_deletes) {
    if (std::strcmp(name, storeFileName) == 0) return;
  }
  if (char* copy = st_StrDup(storeFileName)) {
    if (!m_deletes.AddTail(copy)) fw_Free(copy);
  }
}

void stSyncWriter::RunDeletes() {
  if (m_deletes.IsEmpty()) return;
  BeforeChange();
  IFileSystem* fs = st_FileSystem();
  while (char* name = m_deletes.RemoveAt(0)) {
    if (fs) fs->DeleteFile(name);
    fw_Free(name);
  }
}

// Writes the state only when it is not yet 1, so a burst of changes costs one update of the table.
void stSyncWriter::BeforeChange() {
  stFileTable* table = Table();
  if (table && table->IsOpen() && table->RecordedState() != 1) table->SetState(1);
}

// The state is set before the name is journalled. False means the journal did not take the name.
bool stSyncWriter::BeginWrite(const char* storeName) {
  BeforeChange();
  stFileTable* table = Table();
  // Without a table the store is wiped at every start: nothing to record.
  if (!table || !table->IsOpen()) return true;
  return table->Journal().Begin(storeName);
}

void stSyncWriter::EndWrite(const char* storeName) {
  if (stFileTable* table = Table()) table->Journal().Done(storeName);
}

int32_t stSyncWriter::WriteStep(int final) {
  (void)final;
  if (!m_stepActive) {
    BeforeChange();
    m_stepActive = 1;
  }
  stNodeRecord* r = m_background.PeekFirst();
  if (!r) return -1;
  // The step may finish the record and take it off the list, so it is held meanwhile.
  r->AddRef();
  int32_t result = r->WriteStep(0);
  r->Release();
  if (m_background.IsEmpty()) m_stepActive = 0;
  return result;
}

// Does nothing below one chunk. With a chunk of 4096 and steps of 1500 bytes it stops after the
// third step and returns 4500; a negative step result ends it early.
int32_t stSyncWriter::Tick() {
  if (PendingBytes(nullptr, false) < kStBackgroundChunk) return 0;
  int32_t total = 0;
  while (!m_background.IsEmpty() && total < kStBackgroundChunk) {
    int32_t r = WriteStep(0);
    if (r < 0) break;
    total += r;
  }
  return total;
}

// One buffer shared by all callers and owned by the writer. It only grows: 1024 bytes asked after
// 4096 gives the same block. Growing frees the old block without copying, so earlier pointers and
// contents are lost; a failed allocation gives null and resets the size, so the next call tries
// again.
uint8_t* stSyncWriter::CopyBuffer(uint32_t size) {
  if (m_copySize < size) {
    fw_Free(m_copy);
    m_copy = static_cast<uint8_t*>(fw_Alloc(size));
    m_copySize = m_copy ? size : 0;
  }
  return m_copy;
}
