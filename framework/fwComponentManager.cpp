/*
 * Loads components, keeps them in one table of entries and creates objects from class ids.
 * CreateInstance goes to the entry of the id's block, or else gets a module name from the static
 * table or the registry and loads that module if no entry holds it. Start loads the pinned
 * components before the registry, whose ini object is itself made through CreateInstance, and Stop
 * takes everything down with entry 1 last. The static table has to be set before Start. The
 * manager lives in shared memory, so the file's globals are just cached pointers to it and to the
 * system service.
 */
#include "framework/fwComponentManager.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

#include "framework/fwIniFile.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/fwText.h"
#include "framework/port/fwDebug.h"
#include "framework/fwIFile.h"
#include "framework/ids/mwClassIds.h"
#include "framework/fwISystem.h"
#include "platform/win32/win32.h"

namespace {

// Borrowed, not copied: the rows and their strings must stay valid as long as the manager is used,
// since ReleaseComponent still reads a row's name after the component is gone.
const fwStaticComponent* g_table = nullptr;
int g_rows = 0;

fwComponentManager* g_manager = nullptr;
ISystem* g_system = nullptr;

// Module and component names compare without regard to case.
bool SameName(const char* a, const char* b) { return a && b && fw_StrICmp(a, b) == 0; }

const fwStaticComponent* RowOfModule(const char* moduleName) {
  for (int row = 0; row < g_rows; ++row) {
    if (SameName(g_table[row].moduleName, moduleName)) return &g_table[row];
  }
  return nullptr;
}

const fwStaticComponent* RowOfBlock(fwClassId block) {
  for (int row = 0; row < g_rows; ++row) {
    if (g_table[row].block == block) return &g_table[row];
  }
  return nullptr;
}

bool IsCoreModule(const char* name) {
  const fwStaticComponent* row = RowOfModule(name);
  return row && (row->flags & FW_COMPONENT_OUTSIDE);
}

}  // namespace

void fw_SetComponentTable(const fwStaticComponent* rows, int count) {
  g_table = rows;
  // With null rows the count is forced to 0, which keeps the loops over the table from touching
  // g_table.
  g_rows = rows ? count : 0;
}

fwResult fw_GetStaticComponent(int row, const char** name, const char** module, fwComponentEntry* entry) {
  if (row < 0 || row >= g_rows) return FW_PORT_FAIL;
  if (name) *name = g_table[row].componentName;
  if (module) *module = g_table[row].moduleName;
  if (entry) *entry = g_table[row].entry;
  return FW_PORT_OK;
}

fwComponentManager* fwComponentManager::GetInstance() {
  if (g_manager) return g_manager;
  bool created = false;
  void* mem = fw_AllocSharedManager(sizeof(fwComponentManager), &created);
  if (!mem) return nullptr;
  // Memory that already existed holds a live manager, and running the constructor on it again
  // would wipe that manager's state. Hence only the call that made the block constructs.
  if (created) {
    g_manager = new (mem) fwComponentManager();
  } else {
    g_manager = static_cast<fwComponentManager*>(mem);
  }
  return g_manager;
}

bool fw_CreateInstance(fwRef* holder, fwClassId id) {
  if (!holder) return false;
  *holder = nullptr;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm) return false;
  fwResult r = cm->CreateInstance(id, holder->Slot());
  return !fw_Failed(r);
}

ISystem* fw_GetSystem() {
  if (g_system) return g_system;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm || !cm->Entry(1)) return nullptr;
  // Before entry 1 is filled the function answers null and caches nothing, so a later call tries
  // again.
  g_system = static_cast<ISystem*>(cm->Entry(1)->GetService());
  return g_system;
}

int32_t fw_SystemValue(uint32_t id) {
  uintptr_t value = 0;
  ISystem* system = fw_GetSystem();
  // A missing system service and a failed query both give 0, which a caller cannot tell from a
  // stored 0.
  if (!system || fw_Failed(system->GetSystemValue(id, &value))) return 0;
  return int32_t(intptr_t(value));
}

void* fw_GetNetworkService() {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm || !cm->Entry(3)) return nullptr;
  return cm->Entry(3)->GetService();
}

void fwComponentManager::AttachSystemComponent(fwComponent* component) {
  m_entries[1] = component;
  g_system = component ? static_cast<ISystem*>(component->GetService()) : nullptr;
}

void fwComponentManager::DetachSystemComponent() {
  m_entries[1] = nullptr;
  // Both pointers have to go together: fw_GetSystem returns a cached g_system without looking at
  // the entry.
  g_system = nullptr;
}

fwInitBlock fwComponentManager::MakeInitBlock() const {
  fwInitBlock init{};
  init.heapSize = m_start[0];
  init.p1 = m_start[1];
  init.p2 = m_start[2];
  init.p3 = m_start[3];
  fwSharedContext* ctx = fw_GetSharedContext();
  init.sharedBlock = ctx ? ctx->block : nullptr;
  // The result field: the component's entry function puts its object here. The loaders test this
  // field and ignore the function's return value.
  init.component = nullptr;
  return init;
}

fwComponent* fwComponentManager::FindModuleByName(const char* moduleName) {
  // Static entries may have gaps, so each is looked at. Run-time entries are kept packed, so the
  // search below ends at the first empty one. kEntries is itself a valid index.
  for (int i = 1; i < kFirstRuntime; ++i) {
    if (m_entries[i] && SameName(m_entries[i]->ModuleName(), moduleName)) return m_entries[i];
  }
  for (int i = kFirstRuntime; i <= kEntries && m_entries[i]; ++i) {
    if (SameName(m_entries[i]->ModuleName(), moduleName)) return m_entries[i];
  }
  return nullptr;
}

// Returns 0 for failure, a library handle for an outside module and the kBuiltInModule mark for
// one linked in. Callers need both the handle and the entry function before they go on.
uintptr_t fwComponentManager::ResolveModule(const char* moduleName, fwComponentEntry* entry) {
  if (entry) *entry = nullptr;
  if (!moduleName) return 0;
  if (IsCoreModule(moduleName)) {
    uintptr_t handle = 0;
    fwComponentEntry e = nullptr;
    if (!fw_Succeeded(fw_LoadCoreLibrary(moduleName, &handle, &e))) return 0;
    if (entry) *entry = e;
    return handle;
  }
  const fwStaticComponent* row = RowOfModule(moduleName);
  if (!row) return 0;
  if (entry) *entry = row->entry;
  return fwComponent::kBuiltInModule;
}

// The entry of a static id's block, 0 when it has none: ids below 0x1000
// name no block, and static ids from 0x10000 up would reach the run-time
// entries.
int fwComponentManager::StaticEntry(fwClassId id) {
  // Dropping the low 12 bits leaves the block number: 0x3005 and 0x3007 both give 3, the entry
  // that fw_GetNetworkService reads.
  uint32_t n = id >> 12;
  return (fw_IsStaticClassId(id) && n >= 1 && n < uint32_t(kFirstRuntime)) ? int(n) : 0;
}

bool fwComponentManager::RecordComponent(fwClassId id, fwComponent* component) {
  if (fw_IsStaticClassId(id)) {
    int n = StaticEntry(id);
    if (!n) return false;
    m_entries[n] = component;
    return true;
  }
  // Taking the first empty place keeps the run-time entries packed, which the loops that stop at
  // an empty entry rely on.
  for (int i = kFirstRuntime; i <= kEntries; ++i) {
    if (!m_entries[i]) {
      m_entries[i] = component;
      return true;
    }
  }
  return false;  // the run-time table is full
}

fwComponent* fwComponentManager::LoadModule(fwClassId id, const char* moduleName) {
  fwComponentEntry entry = nullptr;
  uintptr_t handle = ResolveModule(moduleName, &entry);
  if (!handle || !entry) return nullptr;
  fwInitBlock init = MakeInitBlock();
  entry(&init);
  fwComponent* component = init.component;
  if (!component) {
    // No component was made, so nothing will release the library later; it has to be freed here. A
    // built-in module has nothing to free.
    if (IsCoreModule(moduleName)) fw_FreeCoreLibrary(handle, moduleName);
    return nullptr;
  }
  // Name and handle are set before the component is recorded, because ReleaseComponent needs both
  // to find the row and free the library if recording fails.
  component->SetModuleName(moduleName);
  component->SetModuleHandle(handle);
  if (!RecordComponent(id, component)) {
    // No room to keep it: destroy it again rather than lose track of it.
    ReleaseComponent(component);
    return nullptr;
  }
  return component;
}

fwResult fwComponentManager::CreateInstance(fwClassId id, IBase** out) {
  fwClassId block = fw_ClassBlock(id);
  if (fw_IsStaticClassId(block)) {
    int n = StaticEntry(id);
    // This path does not touch m_registry, so it also works while LoadRegistry has emptied it to
    // create the ini object.
    if (n && m_entries[n]) return m_entries[n]->CreateObject(id, out);
    // Such a static id has no entry to go to. Without this return its module could be loaded,
    // refused by RecordComponent and released again on each call.
    if ((id >> 12) >= uint32_t(kFirstRuntime)) return FW_CM_E_INVALID_HANDLE;
  }
  char module[50] = {};
  const fwStaticComponent* outside = RowOfBlock(block);
  if (outside && (outside->flags & FW_COMPONENT_OUTSIDE)) {
    std::snprintf(module, sizeof module, "%s", outside->moduleName);
  } else if (!fw_Succeeded(fw_GetComponentModule(&m_registry, block, module))) {
    return FW_CM_E_REGISTRY_ENTRY;
  }
  // The module may already be loaded under another entry, so it is looked up by name first;
  // loading at once would make a second component of it.
  fwComponent* component = FindModuleByName(module);
  if (!component) component = LoadModule(block, module);
  if (!component) return FW_CM_E_INVALID_HANDLE;
  return component->CreateObject(id, out);
}

fwResult fwComponentManager::GetClassIdByName(const char* className, fwClassId* out) {
  return fw_GetClassIdOfName(&m_registry, className, out);
}

fwResult fwComponentManager::CreateInstanceByName(const char* className, IBase** out) {
  fwClassId id = 0;
  fwResult r = GetClassIdByName(className, &id);
  if (!fw_Succeeded(r)) return r;
  return CreateInstance(id, out);
}

fwResult fwComponentManager::UnloadIdleComponents() {
  for (int i = 1; i < kFirstRuntime; ++i) {
    // An answer of 1 means that the component is gone, so the pointer is dropped without another
    // call. Static entries are not moved up, since their index comes from the class id.
    if (m_entries[i] && m_entries[i]->CanUnload() == 1) m_entries[i] = nullptr;
  }
  for (int i = kFirstRuntime; i <= kEntries && m_entries[i];) {
    if (m_entries[i]->CanUnload() == 1) {
      // Closes the gap. With A, B, C loaded and B gone, C moves into B's place, and i stays so
      // that C is tested next. The last entry is then cleared, as the shift leaves its old value
      // behind.
      for (int j = i; j < kEntries; ++j) m_entries[j] = m_entries[j + 1];
      m_entries[kEntries] = nullptr;
    } else {
      ++i;
    }
  }
  return FW_CM_OK;
}

fwResult fwComponentManager::RegisterAllComponents() {
  for (int row = 0; row < g_rows; ++row) {
    const char* module = g_table[row].moduleName;
    if (fwComponent* loaded = FindModuleByName(module)) {
      loaded->RegisterClasses(&m_registry, module);
      continue;
    }
    fwComponentEntry entry = nullptr;
    uintptr_t handle = ResolveModule(module, &entry);
    // A module that cannot be loaded is passed over, so one absent library does not keep the
    // others from registering.
    if (!handle || !entry) continue;
    fwInitBlock init = MakeInitBlock();
    entry(&init);
    fwComponent* component = init.component;
    if (!component) {
      if (IsCoreModule(module)) fw_FreeCoreLibrary(handle, module);
      continue;
    }
    component->SetModuleName(module);
    component->SetModuleHandle(handle);
    component->RegisterClasses(&m_registry, module);
    // The component was made only to register its classes and is kept
    // nowhere: it goes now, also one that stays loaded while idle (those
    // unload only below a count of 0).
    bool gone = component->CanUnload() == 1;
    // The count may be read only while the component still exists, hence the test of gone first. A
    // count of 0 is lowered to -1 for a second try and put back to 0 if the component stays.
    if (!gone && component->m_refCount == 0) {
      --component->m_refCount;
      gone = component->CanUnload() == 1;
      if (!gone) ++component->m_refCount;
    }
    if (gone && IsCoreModule(module)) fw_FreeCoreLibrary(handle, module);
  }
  if (IIniFile* ini = m_registry.As<IIniFile>()) {
    ini->Finish();
    ini->Save();
  }
  return FW_CM_OK;
}

fwResult fwComponentManager::Start(uintptr_t heapSize, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  // Raised before anything can fail, so a Start that returns an error also counts and takes a Stop
  // to undo.
  ++m_startCount;
  m_start[0] = heapSize;
  m_start[1] = p1;
  m_start[2] = p2;
  m_start[3] = p3;
  // Pinned components load in the order of their blocks: the system
  // component (block 0x1000) comes first, everything else is built on it.
  for (fwClassId last = 0;;) {
    const fwStaticComponent* next = nullptr;
    for (int row = 0; row < g_rows; ++row) {
      const fwStaticComponent& r = g_table[row];
      // Each pass picks the smallest pinned block above the last one, which leaves the table
      // unsorted: blocks 0x3000, 0x1000, 0xa000 load as 0x1000, 0x3000, 0xa000. Of two pinned rows
      // with the same block, only the first is loaded here.
      if ((r.flags & FW_COMPONENT_PINNED) && r.block > last && (!next || r.block < next->block)) next = &r;
    }
    if (!next) break;
    last = next->block;
    fwComponent* c = FindModuleByName(next->moduleName);
    if (!c) c = LoadModule(next->block, next->moduleName);
    if (!c) return FW_CM_E_INSUFFICIENT_MEMORY;
    ++c->m_refCount;
  }
  fwResult r = LoadRegistry();
  const fwResult result = fw_ErrorPart(r) == 0xe0106 ? RegisterAllComponents() : FW_CM_OK;
  // Every class can be reached now: the pinned components take their step.
  for (int row = 0; row < g_rows; ++row) {
    const fwStaticComponent& pinned = g_table[row];
    if (!(pinned.flags & FW_COMPONENT_PINNED) || !pinned.started) continue;
    if (fwComponent* c = FindModuleByName(pinned.moduleName)) pinned.started(c);
  }
  return result;
}

void fwComponentManager::ReleaseComponent(fwComponent* component) {
  if (!component) return;
  // Read now, because the component no longer exists when the library is freed.
  uintptr_t handle = component->ModuleHandle();
  // The row outlives the component, whose name goes with it.
  const fwStaticComponent* row = RowOfModule(component->ModuleName());
  bool core = row && (row->flags & FW_COMPONENT_OUTSIDE);
  // Stop leaves entry 1 filled for this test, while it clears other entries before releasing them.
  // After the shared context is destroyed the manager's own memory is gone, so this branch must
  // return without touching a member.
  if (component == m_entries[1]) {
    mwUnloadRoutine unload = nullptr;
    if (ISystem* sys = fw_GetSystem()) sys->GetUnloadRoutine(&unload);
    if (unload) unload(component);
    fw_DestroySharedContext();
    return;
  }
  while (component->CanUnload() == 0) --component->m_refCount;
  // The loop above lowers the count until the component goes, so open references do not hold it
  // back. The library follows afterwards, since the component's code has to stay mapped until
  // then.
  if (core) fw_FreeCoreLibrary(handle, row->moduleName);
}

fwResult fwComponentManager::Stop() {
  if (--m_startCount > 0) return FW_CM_OK;
  // The stopping steps run first, while all the components and their objects can still be used.
  for (int row = 0; row < g_rows; ++row) {
    const fwStaticComponent& loaded = g_table[row];
    if (!loaded.stopping) continue;
    if (fwComponent* c = FindModuleByName(loaded.moduleName)) loaded.stopping(c);
  }
  for (int row = 0; row < g_rows; ++row) {
    if (g_table[row].flags & FW_COMPONENT_OBJECTS_FIRST) fw_DestroyComponentObjects(g_table[row].componentName);
  }
  // The system component's objects (entry 1, block 0x1000) go last.
  const fwStaticComponent* system = RowOfBlock(0x1000);
  fw_DestroyAllObjects(system ? system->componentName : nullptr);
  for (int i = 1; i <= kEntries; ++i) {
    if (i >= kFirstRuntime && !m_entries[i]) break;
    if (i == 1 || i == 3 || i == 10) continue;
    if (m_entries[i]) {
      fwComponent* c = m_entries[i];
      // The entry is cleared before the release, so that a lookup made meanwhile does not find a
      // component that is being destroyed.
      m_entries[i] = nullptr;
      ReleaseComponent(c);
    }
  }
  // These two wait until the other components are gone, so the network service of entry 3 can
  // still be reached during their release.
  for (int i : {3, 10}) {
    if (fwComponent* c = m_entries[i]) {
      m_entries[i] = nullptr;
      ReleaseComponent(c);
    }
  }
  // The registry object is held by a member of this manager, so it must be let go before the
  // shared memory is.
  m_registry = nullptr;
  fwComponent* middleware = m_entries[1];
  // The middleware goes last; with it the shared context, and this object's
  // memory, are gone.
  g_manager = nullptr;
  if (middleware) {
    ReleaseComponent(middleware);
  } else {
    fw_DestroySharedContext();
  }
  // Cleared last, because ReleaseComponent asks fw_GetSystem for the unload routine, and g_manager
  // is already null by then.
  g_system = nullptr;
  return FW_CM_OK;
}

// Every module of the component table has a block in the registry's
// component section; one that has none was added after the file was written
// and would never be found by its classes.
bool fwComponentManager::ListsEveryModule(IIniFile* ini) {
  const char* section = FW_REGISTRY_COMPONENT_SECTION;
  std::vector<std::string> keys;
  char key[64] = {};
  // One byte less than the buffer is offered, so the zeroed last byte still ends the key. The keys
  // are collected first, which keeps GetString calls out of the GetNextKey walk.
  for (fwResult r = ini->GetFirstKey(section, key, sizeof key - 1); fw_Succeeded(r) && key[0];
       r = ini->GetNextKey(section, key, sizeof key - 1)) {
    keys.emplace_back(key);
    std::memset(key, 0, sizeof key);
  }
  std::vector<std::string> modules;
  for (const std::string& k : keys) {
    char value[64] = {};
    if (fw_Succeeded(ini->GetString(section, k.c_str(), value, sizeof value))) modules.emplace_back(value);
  }
  // A library outside the program (no entry in the table) may be missing on
  // this device: only the program's own components must be there.
  for (int row = 0; row < g_rows; ++row) {
    if (!g_table[row].entry) continue;
    bool found = false;
    for (const std::string& m : modules) found = found || SameName(m.c_str(), g_table[row].moduleName);
    if (!found) return false;
  }
  return true;
}

fwResult fwComponentManager::LoadRegistry() {
  m_registry = nullptr;
  if (!fw_Succeeded(CreateInstance(CLSID_INI_FILE, m_registry.Slot())) || !m_registry) {
    return FW_CM_E_CANNOT_CREATE_INSTANCE;
  }
  IIniFile* ini = m_registry.As<IIniFile>();
  if (fw_Succeeded(ini->Load(FW_REGISTRY_FILE)) && fw_Succeeded(ini->HasEndMarker()) && ListsEveryModule(ini)) {
    return FW_CM_OK;
  }
  // Missing, unusable, or written by a build that had fewer components:
  // start from an empty registry and delete the file.
  m_registry = nullptr;
  fwRef fileSystem;
  CreateInstance(CLSID_FILE_SYSTEM, fileSystem.Slot());
  if (auto* fs = fileSystem.As<IFileSystem>()) fs->DeleteFile(FW_REGISTRY_FILE);
  if (!fw_Succeeded(CreateInstance(CLSID_INI_FILE, m_registry.Slot())) || !m_registry) {
    return FW_CM_E_CANNOT_CREATE_INSTANCE;
  }
  // The file has just been deleted, so the result is not looked at. The call still gives the
  // object its file name, which the later Save takes no argument for.
  m_registry.As<IIniFile>()->Load(FW_REGISTRY_FILE);
  // An error code although m_registry is set: the registry is usable but empty, and the classes
  // still have to be registered.
  return FW_CM_E_REGISTRY_UNUSABLE;
}

// ------------------------------------------------------ outside core library

fwResult fw_LoadCoreLibrary(const char* moduleName, uintptr_t* handle, fwComponentEntry* entry) {
  if (!IsCoreModule(moduleName)) return FW_CM_FAIL;
  char16_t wide[64] = {};
  // Stops at 63 characters so that the last element stays zero. The unsigned cast widens a byte
  // such as 0xE9 to 0x00E9; a signed char would give 0xFFE9.
  for (int i = 0; moduleName[i] && i < 63; ++i) wide[i] = static_cast<unsigned char>(moduleName[i]);
  HMODULE lib = LoadLibraryW(wide);
  fw_PlatformPrintf("[CORVANE7] cv_ILink_Load() LoadLibrary Result[%d]\n", int(GetLastError()));
  if (!lib) return FW_CM_E_CANNOT_LOAD_LIBRARY;
  auto proc = reinterpret_cast<fwComponentEntry>(
      reinterpret_cast<void*>(GetProcAddressW(lib, u"cv_ILinkMain_GetLinkInfomation")));
  if (!proc) {
    FreeLibrary(lib);
    return FW_CM_E_CANNOT_FIND_EXPORT;
  }
  if (handle) *handle = reinterpret_cast<uintptr_t>(lib);
  if (entry) *entry = proc;
  return FW_CM_OK;
}

fwResult fw_FreeCoreLibrary(uintptr_t handle, const char* moduleName) {
  // The name check keeps the kBuiltInModule mark, which is no library handle, away from
  // FreeLibrary.
  if (!IsCoreModule(moduleName)) return FW_CM_FAIL;
  FreeLibrary(reinterpret_cast<HMODULE>(handle));
  return FW_CM_OK;
}
