// The core engine component of class block CORE_CLASS_BLOCK. Its entry
// export is called like a built-in component entry with the six-word init
// block.
#include <new>

#include "framework/fwCoreTables.h"
#include "framework/fwRegistryBlocks.h"
#include "framework/ids/cvClassIds.h"
#include "platform/core/cvAutomation.h"

namespace {

class cvCoreComponent final : public fwComponent {
 public:
  cvCoreComponent() : fwComponent("BrowserCore") {}

  fwResult CreateInstance(fwClassId id, IBase** out) override {
    if (fw_ClassBlock(id) == ENGINE_CLASS_BLOCK) return cv_CreateAutomationObject(id, out);
    // The view, request, surface and viewport objects come with the browser view.
    if (out) *out = nullptr;
    return FW_CM_E_INVALID_HANDLE;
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
  cv_SetSharedBlock(init->sharedBlock);
  init->component = new (std::nothrow) cvCoreComponent();
  return 1;
}
