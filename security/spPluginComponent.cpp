// The component "secureprotocolplugin": its entry, the registration of the
// dynamic component "secureprotocol" with its two class names, and the
// objects it creates by local kind (1 the HTTPS handler, 2 the test-suite
// object). It builds the security context as it loads and tears it down as
// it ends. It stays loaded while no object lives. Runs on the UI thread.
#include <new>

#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/spResultCodes.h"
#include "library/components/lbComponentTable.h"
#include "security/spHttpsHandler.h"
#include "security/spSecurityContext.h"

namespace {

class spPluginComponent final : public fwComponent {
 public:
  spPluginComponent() : fwComponent("secureprotocolplugin") { sp_Context().Build(); }
  ~spPluginComponent() override { sp_Context().Tear(); }

  fwResult CreateInstance(fwClassId kind, IBase** out) override {
    IBase* object = nullptr;
    if (kind == 1) object = new (std::nothrow) spHttpsHandler();
    else if (kind == 2) object = new (std::nothrow) spTestSuiteStub();
    else return SP_E_NO_CLASS;
    if (out) *out = object;
    // Without an object there is nothing to hand out.
    return object ? SP_OK : SP_FAIL;
  }

  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    uint32_t base = 0;
    fw_RegisterInformalComponent(registry, "secureprotocol", moduleName, &base);
    fw_RegisterClass(registry, "NET:Protocol:https:", base + 1);
    fw_RegisterClass(registry, "NET:Protocol:sectestsuite:", base + 2);
    return SP_REGISTER_OK;
  }

  fwResult UnregisterClasses(fwRef*) override { return SP_REGISTER_OK; }

  // Unloads only below zero: at zero the component stays.
  int CanUnload() override {
    if (m_refCount >= 0) return 0;
    delete this;
    return 1;
  }
};

}  // namespace

int sp_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) spPluginComponent();
  return 1;
}
