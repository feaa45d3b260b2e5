// The core engine component of class block 0x2000. Its entry export is called
// like a built-in component entry with the six-word init block.
#include <new>

#include "framework/fwObject.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "platform/core/cvAutomation.h"

namespace {

class cvCoreComponent : public fwComponent {
 public:
  cvCoreComponent() : fwComponent("BrowserCore") {}

  fwResult CreateInstance(fwClassId id, IBase** out) override {
    // The engine's automation objects (block 0x7000).
    if (fw_ClassBlock(id) == 0x7000) return cv_CreateAutomationObject(id, out);
    // The view, request, surface and viewport objects come with the browser view.
    if (out) *out = nullptr;
    return 0x80720100u;
  }
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    fwResult r = fw_RegisterComponent(registry, 0x2000, moduleName);
    if (!fw_Succeeded(r)) return r;
    return fw_RegisterComponent(registry, 0x7000, moduleName);
  }
  fwResult UnregisterClasses(fwRef* registry) override {
    fw_UnregisterComponent(registry, 0x7000);
    return fw_UnregisterComponent(registry, 0x2000);
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int cv_ILinkMain_GetLinkInfomation(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) cvCoreComponent();
  return 1;
}
