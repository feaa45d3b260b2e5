// The component manager: loads components on demand by class-id block or
// module name, asks them to create objects, keeps the registry "clsid.ini",
// unloads idle components and tears everything down in a fixed order.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"

class IIniFile;
class ISystem;

// Rows of the component table. The library that links the components hands
// its table to the manager before the start; the manager knows components
// only through it.
enum : uint32_t {
  FW_COMPONENT_ON_DEMAND = 0,
  // Loaded at the start into the row's block and held until the stop.
  FW_COMPONENT_PINNED = 1u << 0,
  // Loaded from its own shared library (the module name) through the
  // outside-core entry export; `entry` is null.
  FW_COMPONENT_OUTSIDE = 1u << 1,
  // Its named objects are destroyed before everybody else's at the stop.
  FW_COMPONENT_OBJECTS_FIRST = 1u << 2,
};
// A component's own steps around the manager's start and stop: `started`
// runs once the start has loaded the pinned components and the class
// registry (so that the component can make objects of on-demand
// components), `stopping` at the stop before any named object goes. Both
// get the loaded component; null: none.
typedef void (*fwComponentStep)(fwComponent* component);
struct fwStaticComponent {
  const char* componentName;
  const char* moduleName;
  fwComponentEntry entry;  // null for an outside library
  fwClassId block;         // the static block it serves; 0 for informal blocks
  uint32_t flags;
  fwComponentStep started = nullptr;   // pinned rows only
  fwComponentStep stopping = nullptr;
};
// Installs the component table (the rows stay the caller's); null empties it.
void fw_SetComponentTable(const fwStaticComponent* rows, int count);
fwResult fw_GetStaticComponent(int row, const char** name, const char** module, fwComponentEntry* entry);

// The entries (fwComponentEntries, framework/fwCoreTables.h) come first:
// components of other modules find them in the shared block.
class fwComponentManager : public fwComponentEntries {
 public:
  static constexpr int kFirstRuntime = 16;  // run-time blocks from here on

  static fwComponentManager* GetInstance();

  fwResult Start(uintptr_t heapSize, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  fwResult Stop();
  fwResult CreateInstance(fwClassId id, IBase** out);
  fwResult CreateInstanceByName(const char* className, IBase** out);
  fwResult GetClassIdByName(const char* className, fwClassId* out);
  fwComponent* FindModuleByName(const char* moduleName);
  uintptr_t ResolveModule(const char* moduleName, fwComponentEntry* entry);
  fwComponent* LoadModule(fwClassId id, const char* moduleName);
  fwResult UnloadIdleComponents();
  fwResult RegisterAllComponents();
  void ReleaseComponent(fwComponent* component);
  fwResult LoadRegistry();
  static bool ListsEveryModule(IIniFile* ini);

  void AttachSystemComponent(fwComponent* component);
  void DetachSystemComponent();

  fwRef* Registry() { return &m_registry; }
  int32_t StartCount() const { return m_startCount; }

 private:
  fwComponentManager() = default;
  static int StaticEntry(fwClassId id);
  fwInitBlock MakeInitBlock() const;
  bool RecordComponent(fwClassId id, fwComponent* component);

  fwRef m_registry;
  uintptr_t m_start[4] = {};
  int32_t m_startCount = 0;
};

ISystem* fw_GetSystem();
// A system value (SYSVAL_*) as a signed word; 0 without a system or when it
// cannot answer.
int32_t fw_SystemValue(uint32_t id);
void* fw_GetNetworkService();

// Loads an outside library of the table (a row with FW_COMPONENT_OUTSIDE)
// and finds its entry export; frees it again.
fwResult fw_LoadCoreLibrary(const char* moduleName, uintptr_t* handle, fwComponentEntry* entry);
fwResult fw_FreeCoreLibrary(uintptr_t handle, const char* moduleName);
