// The core engine component of class block CORE_CLASS_BLOCK. Its entry
// export is called like a built-in component entry with the six-word init
// block.
#include <new>

#include "framework/fwCoreTables.h"
#include "framework/fwRegistryBlocks.h"
#include "framework/ids/cvClassIds.h"
#include "standins/core/cvAutomation.h"
#include "standins/core/cvMemory.h"
#include "standins/core/cvView.h"

namespace {

class cvCoreComponent final : public fwComponent {
 public:
  cvCoreComponent() : fwComponent("BrowserCore") {}
  ~cvCoreComponent() override {
    if (cv_Component() != this) return;
    cv_SetComponent(nullptr);
    // The library is going: what the module keeps of this run goes back to
    // its heap, which is not used past this.
    cv_EndRun();
    cv_AttachMemory(nullptr);
  }

  fwResult CreateInstance(fwClassId id, IBase** out) override {
    if (fw_ClassBlock(id) == ENGINE_CLASS_BLOCK) return cv_CreateAutomationObject(id, out);
    return cv_CreateCoreObject(id, out);
  }
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    fwResult r = fw_RegisterComponent(registry, CORE_CLASS_BLOCK, moduleName);
    if (!fw_Succeeded(r)) return r;
    return fw_RegisterComponent(registry, ENGINE_CLASS_BLOCK, moduleName);
  }
  fwResult UnregisterClasses(fwRef* registry) override {
    fw_UnregisterComponent(registry, ENGINE_CLASS_BLOCK);
    return fw_UnregisterComponent(registry, CORE_CLASS_BLOCK);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int cv_ILinkMain_GetLinkInfomation(fwInitBlock* init) {
  if (!init) return 0;
  // A new run of the library: what the automation's view held of the last
  // one is not released into this one.
  cv_AbandonAgentView();
  cv_SetSharedBlock(init->sharedBlock);
  auto* component = new (std::nothrow) cvCoreComponent();
  cv_SetComponent(component);
  // Pages read from here on are made in this run's engine heap.
  cv_AttachMemory(component ? cv_System() : nullptr);
  init->component = component;
  return 1;
}
