// The component "rssc": class block 0xB000 with the RSS client (45058), a
// singleton that the component hands out. Its entry is the one the
// library's component table names for "rssc".
#include <new>

#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/uiResultCodes.h"
#include "library/components/lbComponentTable.h"
#include "ui/feeds/rsClient.h"

namespace {

constexpr uint32_t kClassBlock = 0xB000;
constexpr fwResult kCreated = RS_CREATED;
constexpr fwResult kNotCreated = RS_E_NOT_CREATED;

class rsComponent final : public fwComponent {
 public:
  rsComponent() : fwComponent("rssc") {}

  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    if (!out) return kNotCreated;
    *out = nullptr;
    if (localId != CLSID_RSS_CLIENT) return kNotCreated;
    rsClient* client = rsClient::GetInstance();
    if (!client) return kNotCreated;
    *out = client;
    return kCreated;
  }

  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    return fw_RegisterComponent(registry, kClassBlock, moduleName);
  }

  fwResult UnregisterClasses(fwRef* registry) override { return fw_UnregisterComponent(registry, kClassBlock); }
};

}  // namespace

int rs_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) rsComponent();
  return 1;
}
