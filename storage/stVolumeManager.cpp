#include "storage/stVolumeManager.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwISystem.h"
#include "middleware/services/mwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "storage/stCertVolume.h"
#include "storage/stFileTable.h"
#include "storage/stStoreHandles.h"
#include "storage/stStoreRepair.h"
#include "storage/stSyncWriter.h"
#include "storage/stTree.h"
#include "storage/stUtil.h"
#include "storage/stVolume.h"

namespace {

stVolumeManager* g_manager = nullptr;
stStorageEvents* g_events = nullptr;
// Set while the manager is made by a start of the whole storage.
bool g_writerFollows = false;

constexpr uint32_t kRootBuffer = 30;

// Tears every storage singleton down in an order in which none of them
// reaches one that is gone already: the tree, the volumes and the table,
// the writer, the handle lists, the notifier.
void ShutdownStorage() {
  stStorageTree::DestroyInstance();
  stVolumeManager::DestroyInstance();
  stSyncWriter::DestroyInstance();
  st_ForgetStoreHandles();
  stStorageEvents::DestroyInstance();
}

// The component's one named object: it ends the storage with the component.
class stLifetime final : public fwNamedObject {
 public:
  stLifetime() : fwNamedObject("storage") {}
  void Destroy() override {
    if (g_lifetime == this) g_lifetime = nullptr;
    ShutdownStorage();
    delete this;
  }
  static stLifetime* g_lifetime;
};
stLifetime* stLifetime::g_lifetime = nullptr;

// Makes sure the named object that ends the storage exists: every
// singleton that the storage's start makes first (the manager, the
// notifier) calls it.
void EnsureLifetime() {
  if (!stLifetime::g_lifetime) stLifetime::g_lifetime = new (std::nothrow) stLifetime();
}

}  // namespace

stStorageTree* st_StartStorage() {
  if (!stVolumeManager::PeekInstance()) {
    // The sync writer starts with the tree right after the manager and
    // makes the numbered store folders (the manager's wipe may have taken
    // them).
    g_writerFollows = true;
    stVolumeManager::GetInstance();
    g_writerFollows = false;
  }
  return stStorageTree::GetInstance();
}

// ---------------------------------------------------------------- stStorageEvents

stStorageEvents* stStorageEvents::GetInstance() {
  if (!g_events) {
    EnsureLifetime();
    g_events = new (std::nothrow) stStorageEvents();
  }
  return g_events;
}

stStorageEvents* stStorageEvents::PeekInstance() { return g_events; }

void stStorageEvents::DestroyInstance() {
  delete g_events;
  g_events = nullptr;
}

template <class Fn>
void stStorageEvents::Clear(fwTypedList<Entry<Fn>>& list) {
  while (Entry<Fn>* e = list.RemoveAt(0)) delete e;
}

stStorageEvents::~stStorageEvents() {
  Clear(m_listeners);
  Clear(m_purges);
}

fwResult stStorageEvents::AddListener(stListenerFn function, void* context) {
  if (!function) return ST_FAIL;
  auto* e = new (std::nothrow) Entry<stListenerFn>{function, context};
  if (!e || !m_listeners.AddTail(e)) {
    delete e;
    return ST_FAIL;
  }
  return ST_OK;
}

void stStorageEvents::AddPurgeCallback(stPurgeCallback function, void* context) {
  if (!function) return;
  auto* e = new (std::nothrow) Entry<stPurgeCallback>{function, context};
  if (e && !m_purges.AddTail(e)) delete e;
}

void stStorageEvents::Notify(uint32_t code, uint32_t first, uint32_t second) {
  for (Entry<stListenerFn>* e : m_listeners) {
    stEventRecord record{code, first, second};
    e->function(&record, e->context);
  }
}

void stStorageEvents::CallPurgeCallbacks() {
  int32_t index = 0;
  for (Entry<stPurgeCallback>* e : m_purges) e->function(e->context, index++);
}

// ---------------------------------------------------------------- stVolumeManager

stVolumeManager* stVolumeManager::GetInstance() {
  if (!g_manager) {
    EnsureLifetime();
    g_manager = new (std::nothrow) stVolumeManager();
    if (!g_manager) return nullptr;
    st_SetStoreHost(g_manager);
    st_SetTreeHost(g_manager);
    g_manager->Init();
  }
  return g_manager;
}

stVolumeManager* stVolumeManager::PeekInstance() { return g_manager; }

void stVolumeManager::DestroyInstance() {
  delete g_manager;
  g_manager = nullptr;
}

stVolumeManager::stVolumeManager() { m_root = st_StrDup(""); }

// The table file's counter: the tree's count of content blocks loaded or
// made in this run.
static uint32_t LoadedBlocks() {
  stStorageTree* tree = stStorageTree::PeekInstance();
  return tree ? tree->LoadedBlocks() : 0;
}

void stVolumeManager::Init() {
  m_table = new (std::nothrow) stFileTable();
  if (m_table) m_table->SetCounterSource(&LoadedBlocks);
  if (ISystem* sys = fw_GetSystem()) {
    m_handlerAdded = fw_Succeeded(sys->AddMemoryHandler(&stVolumeManager::OnLowMemory, this));
  }
  char value[kRootBuffer] = {};
  if (mwSettingsStore* s = st_Settings()) {
    if (s->ReadString("STORAGE_PATH", "ROOT", value, kRootBuffer) && value[0]) {
      if (char* root = st_Format("%s/", value)) {
        fw_Free(m_root);
        m_root = root;
      }
    }
  }
  const int state = m_table ? m_table->ReadState() : 1;
  m_keptStore = m_table && m_table->ReadWipeMark() == 0 && m_table->Load() && (state == 0 || Repair());
  if (!m_keptStore) {
    stStorageEvents* events = stStorageEvents::GetInstance();
    if (events) events->Notify(STG_EVENT_RESET_BEGIN, 0, 0);
    // The wipe removes the numbered folders and the sync writer makes them
    // when it starts. Where the writer runs already, or starts right after
    // this (a start of the whole storage), the folders would stand again,
    // empty, before anything looks: they are only emptied then, which
    // leaves the store as removing and making them does, without two folder
    // operations each.
    const bool writerRuns = stSyncWriter::PeekInstance() != nullptr;
    if (writerRuns || g_writerFollows) {
      st_EmptyStoreFolders(m_root);
    } else {
      st_DeleteStoreFiles(m_root, nullptr);
    }
    if (m_table) m_table->Reset();
    // A writer that runs already made its folders before: any that were
    // missing are made again here.
    if (writerRuns) st_CreateStoreFolders(m_root);
    if (events) events->Notify(STG_EVENT_RESET_END, 0, 0);
  }
}

bool stVolumeManager::Repair() {
  // The last run ended while the store was being written. Its journal
  // names the data files that may be torn; without a readable journal
  // nothing tells them apart, and the store is wiped.
  stWriteJournal::Names unfinished;
  if (!stWriteJournal::ReadUnfinished(m_table->JournalPath(), &unfinished)) return false;
  if (!st_RepairStore(m_root, unfinished)) return false;
  m_table->SetState(0);
  return true;
}

stVolumeManager::~stVolumeManager() {
  if (m_handlerAdded) {
    if (ISystem* sys = fw_GetSystem()) sys->RemoveMemoryHandler(&stVolumeManager::OnLowMemory, this);
  }
  if (g_manager == this) g_manager = nullptr;
  if (st_StoreHost() == this) st_SetStoreHost(nullptr);
  st_SetTreeHost(nullptr);
  while (IStorageVolume* v = m_volumes.RemoveAt(0)) delete v;
  delete m_table;
  fw_Free(m_root);
}

IStorageVolume* stVolumeManager::FindVolume(const char* path) {
  const char* stripped = st_StripPath(path);
  if (!stripped) return nullptr;
  for (IStorageVolume* v : m_volumes) {
    const char* name = v->GetName();
    if (name && std::strncmp(stripped, name, std::strlen(name)) == 0) return v;
  }
  return nullptr;
}

IStorageVolume* stVolumeManager::GetOrCreateVolume(const char* path) {
  if (IStorageVolume* v = FindVolume(path)) return v;
  const char* stripped = st_StripPath(path);
  if (!stripped) return nullptr;
  IStorageVolume* v = nullptr;
  if (st_IsSystemFolderPath(stripped)) {
    v = new (std::nothrow) stLocalVolume(path, this);
  } else if (st_CertVolumeFolder(stripped)) {
    // The certificate roots: flat folders of plain files, never a plug-in.
    v = new (std::nothrow) stCertVolume(path);
  } else {
    v = new (std::nothrow) stPluginVolume(path);
  }
  if (!v) return nullptr;
  if (!v->GetName()) {
    delete v;
    return nullptr;
  }
  if (!m_volumes.AddTail(v)) {
    delete v;
    return nullptr;
  }
  if (std::strstr(stripped, "cache")) m_cacheVolume = v;
  return v;
}

fwResult stVolumeManager::Flush(const char* path) {
  const char* name = nullptr;
  if (path) {
    IStorageVolume* v = FindVolume(path);
    if (!v) return FW_OK;
    name = v->GetName();
  }
  for (IStorageVolume* v : m_volumes) v->Flush();
  stSyncWriter* writer = stSyncWriter::GetInstance();
  stStorageEvents* events = stStorageEvents::GetInstance();
  m_pending = writer ? uint32_t(writer->PendingBytes(name, true)) : 0;
  uint32_t free = 0;
  IFileSystem* fs = st_FileSystem();
  if (!writer || !fs || !fw_Succeeded(fs->GetFreeSpace(&free)) || m_pending > free) {
    OutOfSpace();
    return FW_FAIL;
  }
  if (events) events->Notify(STG_EVENT_FLUSH_BEGIN, m_pending, 0);
  m_failures = 0;
  m_flushing = m_pending > 0 ? 1 : 0;
  int ok = writer->FlushAll(this, name);
  m_flushing = 0;
  if (!ok) {
    // A write that failed is reported as such, once, and not as an end.
    if (m_failures == 0) Failed(0);
    return FW_FAIL;
  }
  Finished();
  return FW_OK;
}

void stVolumeManager::PurgeAll() {
  int32_t index = 0;
  for (IStorageVolume* v : m_volumes) v->Purge(index++);
  m_purgePending = 0;
  if (stStorageEvents* events = stStorageEvents::GetInstance()) events->CallPurgeCallbacks();
}

fwResult stVolumeManager::RequestPurge(int32_t enable, stPurgeCallback callback, void* context) {
  if (enable) {
    m_purgePending = uint8_t(enable & 0xFF);
    if (callback) {
      if (stStorageEvents* events = stStorageEvents::GetInstance()) events->AddPurgeCallback(callback, context);
    }
  } else if (m_table) {
    m_table->WriteWipeMark(1);
  }
  return FW_OK;
}

void stVolumeManager::OnLowMemory(void* context, int code) {
  auto* vm = static_cast<stVolumeManager*>(context);
  if (!vm || !vm->m_cacheVolume) return;
  vm->m_normalEviction = 0;
  if (code == 2 || code == 3 || code == 17) vm->m_cacheVolume->ReleaseMemory(50, 1);
  vm->m_normalEviction = 1;
}

void stVolumeManager::Progress(uint32_t bytes) {
  if (stStorageEvents* events = stStorageEvents::GetInstance()) {
    events->Notify(STG_EVENT_FLUSH_PROGRESS, bytes, m_pending);
  }
}

void stVolumeManager::Finished() {
  if (stStorageEvents* events = stStorageEvents::GetInstance()) events->Notify(STG_EVENT_FLUSH_END, 0, 0);
}

void stVolumeManager::Failed(uint32_t code) {
  ++m_failures;
  if (stStorageEvents* events = stStorageEvents::GetInstance()) events->Notify(STG_EVENT_FLUSH_ERROR, code, 0);
}

void stVolumeManager::OutOfSpace() {
  if (stStorageEvents* events = stStorageEvents::GetInstance()) events->Notify(STG_EVENT_NO_SPACE, 0, 0);
  m_disabled = 1;
}

IStorageVolume* stVolumeManager::SystemVolume(const char* name, stVolumeCache** cache) {
  auto* local = dynamic_cast<stLocalVolume*>(FindVolume(name));
  if (cache) *cache = local ? local->Cache() : nullptr;
  return local;
}
