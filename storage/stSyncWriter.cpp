#include "storage/stSyncWriter.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwISystem.h"
#include "middleware/services/mwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "storage/stFileTable.h"
#include "storage/stNodeFile.h"
#include "storage/stRecord.h"
#include "storage/stTimer.h"
#include "storage/stUtil.h"
#include "storage/stVolumeManager.h"

namespace {
stSyncWriter* g_writer = nullptr;
}  // namespace

void st_CreateStoreFolders(const char* root) {
  IFileSystem* fs = st_FileSystem();
  if (!fs) return;
  if (!root) root = "";
  if (char* base = st_Format("%sStorage/", root)) {
    fs->CreateDirectory(base);
    fw_Free(base);
  }
  for (int i = 0; i < 20; ++i) {
    if (char* folder = st_Format("%sStorage/%d", root, i)) {
      fs->CreateDirectory(folder);
      fw_Free(folder);
    }
  }
}

stSyncWriter* stSyncWriter::GetInstance() {
  if (!g_writer) {
    st_EnsureLifetime();
    // The volume manager decides about the store before anything is written.
    stVolumeManager::GetInstance();
    if (g_writer) return g_writer;
    g_writer = new (std::nothrow) stSyncWriter();
    if (g_writer) g_writer->Init();
  }
  return g_writer;
}

stSyncWriter* stSyncWriter::PeekInstance() { return g_writer; }

void stSyncWriter::DestroyInstance() {
  delete g_writer;
  g_writer = nullptr;
}

stSyncWriter::stSyncWriter() = default;

void stSyncWriter::Init() {
  m_syncTimer.timer = st_CreateTimer();
  stVolumeManager* vm = stVolumeManager::PeekInstance();
  st_CreateStoreFolders(vm ? vm->Root() : "");
  m_useSyncTimer = 1;
  if (mwSettingsStore* s = st_Settings()) {
    bool flag = true;
    if (s->ReadBool("STG_OPT", "USE_SYNC_TIMER", &flag)) m_useSyncTimer = flag ? 1 : 0;
  }
}

stSyncWriter::~stSyncWriter() {
  // Node files still holding handles drop out of the lists on their own.
  m_readHandles.RemoveAll();
  m_writeHandles.RemoveAll();
  if (g_writer == this) g_writer = nullptr;
  delete m_syncTimer.timer;
  m_syncTimer.timer = nullptr;
  m_flushOnly.RemoveAll();
  m_background.RemoveAll();
  m_closeList.RemoveAll();
  while (!m_deletes.IsEmpty()) fw_Free(reinterpret_cast<char*>(m_deletes.RemoveAt(0)));
  fw_Free(m_copy);
}

fwList* stSyncWriter::Track(stNodeRecord* record, bool add) {
  if (!record) return nullptr;
  fwList* list = record->GetQueue() ? &m_background : &m_flushOnly;
  if (list->IndexOf(reinterpret_cast<fwWord>(record)) >= 0) return list;
  if (add) list->AddTail(reinterpret_cast<fwWord>(record));
  return list;
}

void stSyncWriter::Untrack(stNodeRecord* record) {
  if (!record) return;
  // Look in both lists: the queue may have changed since it was tracked.
  m_flushOnly.Remove(reinterpret_cast<fwWord>(record));
  m_background.Remove(reinterpret_cast<fwWord>(record));
}

void stSyncWriter::MoveBetweenLists(stNodeRecord* record, uint32_t queue) {
  fwList* from;
  fwList* to;
  if (queue == 1) {
    from = &m_flushOnly;
    to = &m_background;
  } else if (queue == 0) {
    from = &m_background;
    to = &m_flushOnly;
  } else {
    return;
  }
  if (from->IsEmpty()) return;
  from->Remove(reinterpret_cast<fwWord>(record));
  if (to->IndexOf(reinterpret_cast<fwWord>(record)) < 0) to->AddTail(reinterpret_cast<fwWord>(record));
}

void stSyncWriter::AddToCloseList(stDirFile* file) {
  if (file && m_closeList.IndexOf(reinterpret_cast<fwWord>(file)) < 0) m_closeList.AddTail(reinterpret_cast<fwWord>(file));
}

void stSyncWriter::RemoveFromCloseList(stDirFile* file) { m_closeList.Remove(reinterpret_cast<fwWord>(file)); }

int32_t stSyncWriter::PendingBytes(const char* volume, bool includeFlushOnly) {
  int64_t sum = 0;
  for (fwList::Node* n = m_background.Head(); n; n = n->next) {
    sum += reinterpret_cast<stNodeRecord*>(n->data)->PendingBytes(volume);
  }
  if (includeFlushOnly) {
    for (fwList::Node* n = m_flushOnly.Head(); n; n = n->next) {
      sum += reinterpret_cast<stNodeRecord*>(n->data)->PendingBytes(volume);
    }
  }
  return sum > INT32_MAX ? INT32_MAX : int32_t(sum);
}

int stSyncWriter::FlushList(fwList* list, IStorageProgress* progress, const char* volume) {
  // Walk a copy: records leave the list as they are saved, and records of
  // other volumes stay where they are.
  fwList snapshot;
  for (fwList::Node* n = list->Head(); n; n = n->next) {
    auto* r = reinterpret_cast<stNodeRecord*>(n->data);
    r->AddRef();
    snapshot.AddTail(n->data);
  }
  int ok = 1;
  while (!snapshot.IsEmpty()) {
    auto* r = reinterpret_cast<stNodeRecord*>(snapshot.RemoveAt(0));
    if (ok && !r->FlushAll(progress, volume)) ok = 0;
    r->Release();
  }
  return ok;
}

int stSyncWriter::FlushAll(IStorageProgress* progress, const char* volume) {
  if (!FlushList(&m_flushOnly, progress, volume)) return 0;
  if (!FlushList(&m_background, progress, volume)) return 0;
  RunDeletes();
  while (!m_closeList.IsEmpty()) {
    auto* f = reinterpret_cast<stDirFile*>(m_closeList.PeekFirst());
    int saved = f->Save();
    f->CloseWrite(0);
    f->CloseRead();
    m_closeList.Remove(reinterpret_cast<fwWord>(f));
    if (!saved) return 0;
    f->SetSaved(true);
  }
  if (m_flushOnly.IsEmpty() && m_background.IsEmpty()) {
    // Every store file written in this batch reaches the platform before
    // the table calls the store consistent again.
    while (!m_writeHandles.IsEmpty()) {
      auto* f = reinterpret_cast<stNodeFile*>(m_writeHandles.PeekFirst());
      if (!f->CloseWrite(0)) {
        m_writeHandles.Remove(reinterpret_cast<fwWord>(f));
        return 0;
      }
    }
    stVolumeManager* vm = stVolumeManager::PeekInstance();
    if (stFileTable* table = vm ? vm->FileTable() : nullptr) table->SetState(0);
    m_stepActive = 0;
  }
  return 1;
}

void stSyncWriter::DeleteLater(const char* storeFileName) {
  for (fwList::Node* n = m_deletes.Head(); n; n = n->next) {
    if (std::strcmp(reinterpret_cast<char*>(n->data), storeFileName) == 0) return;
  }
  if (char* copy = st_StrDup(storeFileName)) {
    if (!m_deletes.AddTail(reinterpret_cast<fwWord>(copy))) fw_Free(copy);
  }
}

void stSyncWriter::RunDeletes() {
  if (m_deletes.IsEmpty()) return;
  MarkWriting();
  IFileSystem* fs = st_FileSystem();
  while (!m_deletes.IsEmpty()) {
    auto* name = reinterpret_cast<char*>(m_deletes.RemoveAt(0));
    if (fs) fs->DeleteFile(name);
    fw_Free(name);
  }
}

void stSyncWriter::MarkWriting() {
  stVolumeManager* vm = stVolumeManager::PeekInstance();
  stFileTable* table = vm ? vm->FileTable() : nullptr;
  if (table && table->IsOpen() && table->RecordedState() != 1) table->SetState(1);
}

int32_t stSyncWriter::WriteStep(int final) {
  (void)final;
  if (!m_stepActive) {
    MarkWriting();
    m_stepActive = 1;
  }
  if (m_background.IsEmpty()) {
    (void)st_Tick();
    return -1;
  }
  auto* r = reinterpret_cast<stNodeRecord*>(m_background.PeekFirst());
  r->AddRef();
  int32_t result = r->WriteStep(0);
  r->Release();
  if (m_background.IsEmpty()) m_stepActive = 0;
  return result;
}

int32_t stSyncWriter::Tick(uintptr_t argument) {
  (void)argument;
  if (PendingBytes(nullptr, false) < kStBackgroundChunk) return 0;
  int32_t total = 0;
  while (!m_background.IsEmpty() && total < kStBackgroundChunk) {
    int32_t r = WriteStep(0);
    if (r < 0) break;
    total += r;
  }
  return total;
}

int32_t stSyncWriter::RunSteps(int32_t bytes) {
  if (bytes <= 0) return 1;
  int32_t total = 0, last = 0;
  bool first = true;
  for (;;) {
    if (last < 0) break;
    uintptr_t failed = 0;
    if (ISystem* sys = fw_GetSystem()) failed = uintptr_t(sys->HasAllocationFailed());
    int32_t previous = last;
    last = Tick(failed);
    if (last > 0) {
      total += last;
    } else if (first || previous == 0) {
      break;
    }
    first = false;
    if (total >= bytes) break;
  }
  return last;
}

uint8_t* stSyncWriter::CopyBuffer(uint32_t size) {
  if (m_copySize < size) {
    fw_Free(m_copy);
    m_copy = static_cast<uint8_t*>(fw_Alloc(size));
    m_copySize = m_copy ? size : 0;
  }
  return m_copy;
}
