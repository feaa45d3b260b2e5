// The component "browseruiapp": its class block holds the application
// object under "Ostrafe:App:browseruiapp" (local id 1). Its entry is the one
// the library's component table names for the browser application.
#include <new>

#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/uiResultCodes.h"
#include "library/components/lbComponentTable.h"
#include "ui/app/uiBrowserApp.h"

namespace {

constexpr fwClassId kApplicationLocalId = 1;
constexpr fwResult kUnknownLocalId = UI_APP_E_NO_CLASS;

class uiAppComponent final : public fwComponent {
 public:
  uiAppComponent() : fwComponent("browseruiapp") {}

  // An application object that cannot be made is reported as a failure with
  // no object, so that nobody opens a null application.
  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    if (localId != kApplicationLocalId) return kUnknownLocalId;
    uiBrowserApp* app = new (std::nothrow) uiBrowserApp();
    if (out) *out = app;
    return app ? FW_PORT_OK : FW_PORT_FAIL;
  }

  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    uint32_t block = 0;
    fwResult r = fw_RegisterInformalComponent(registry, "browseruiapp", moduleName, &block);
    if (fw_Failed(r)) return r;
    fw_RegisterClass(registry, "Ostrafe:App:browseruiapp", block + kApplicationLocalId);
    return FW_PORT_OK;
  }

  fwResult UnregisterClasses(fwRef*) override { return FW_PORT_OK; }
};

}  // namespace

int ui_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) uiAppComponent();
  return init->component ? 1 : 0;
}
