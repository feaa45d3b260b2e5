// The component manager: loads components on demand by class-id block or
// module name, asks them to create objects, keeps the registry "clsid.ini",
// unloads idle components and tears everything down in a fixed order.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"

class ISystem;

// Rows of the built-in component table.
struct fwStaticComponent {
  const char* componentName;
  const char* moduleName;
  fwComponentEntry entry;  // null for the outside core library
};
fwResult fw_GetStaticComponent(int row, const char** name, const char** module, fwComponentEntry* entry);

class fwComponentManager {
 public:
  static constexpr int kEntries = 128;      // entries 1-128
  static constexpr int kFirstRuntime = 16;  // run-time blocks from here on

  virtual ~fwComponentManager() = default;

  static fwComponentManager* GetInstance();

  fwResult Start(uintptr_t heapSize, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  fwResult Stop();
  fwResult CreateInstance(fwClassId id, IBase** out);
  fwResult CreateInstanceByName(const char* className, IBase** out);
  fwResult GetClassIdByName(const char* className, fwClassId* out);
  fwComponent* FindModuleByName(const char* moduleName);
  const char* FindModuleNameByComponent(const char* componentName);
  uintptr_t ResolveModule(const char* moduleName, fwComponentEntry* entry);
  fwComponent* LoadModule(fwClassId id, const char* moduleName);
  fwResult UnloadIdleComponents();
  fwResult RegisterAllComponents();
  void ReleaseComponent(fwComponent* component);
  fwResult LoadRegistry();

  void AttachSystemComponent(fwComponent* component);
  void DetachSystemComponent();

  fwComponent* Entry(int n) const { return (n >= 1 && n <= kEntries) ? m_entries[n] : nullptr; }
  fwRef* Registry() { return &m_registry; }
  int32_t StartCount() const { return m_startCount; }

 private:
  fwComponentManager() = default;
  static int StaticEntry(fwClassId id);
  fwInitBlock MakeInitBlock() const;
  bool RecordComponent(fwClassId id, fwComponent* component);

  fwComponent* m_entries[kEntries + 1] = {};  // index 0 unused
  fwRef m_registry;
  uintptr_t m_start[4] = {};
  int32_t m_startCount = 0;
};

ISystem* fw_GetSystem();
void* fw_GetNetworkService();

fwResult fw_LoadCoreLibrary(const char* moduleName, uintptr_t* handle, fwComponentEntry* entry);
fwResult fw_FreeCoreLibrary(uintptr_t handle, const char* moduleName);

// The module name of the outside core library and its entry export.
constexpr const char* FW_CORE_MODULE = "BrowserCoreComponent.dll";
constexpr const char* FW_CORE_ENTRY_EXPORT = "cv_ILinkMain_GetLinkInfomation";
