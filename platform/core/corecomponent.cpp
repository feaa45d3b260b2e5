// The core engine component of class block 0x2000. Its entry export is called
// like a built-in component entry with the six-word init block.
#include <new>

#include "framework/fwObject.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"

namespace {

class cvCoreComponent : public fwComponent {
 public:
  cvCoreComponent() : fwComponent("BrowserCore") {}

  fwResult CreateInstance(fwClassId, IBase** out) override {
    // The view, request, surface and viewport objects come with the browser view.
    if (out) *out = nullptr;
    return 0x80720100u;
  }
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    return fw_RegisterComponent(registry, 0x2000, moduleName);
  }
  fwResult UnregisterClasses(fwRef* registry) override { return fw_UnregisterComponent(registry, 0x2000); }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int cv_ILinkMain_GetLinkInfomation(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) cvCoreComponent();
  return 1;
}
