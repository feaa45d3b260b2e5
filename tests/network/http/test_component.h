// A component of the tests, added to the library's component table as one
// more on-demand row: its objects come from a function of the test (null
// for a class it does not have). The plug-in and content-type handler tests
// register its classes under the names they look up.
#pragma once

#include <new>
#include <vector>

#include "framework/fwComponentManager.h"
#include "framework/fwShared.h"
#include "library/components/lbComponentTable.h"

namespace nwtest {

using MakeObject = IBase* (*)(fwClassId localId);

template <const char* kName, MakeObject kMake>
class TestComponent : public fwComponent {
 public:
  TestComponent() : fwComponent(kName) {}
  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    IBase* object = kMake(localId);
    if (out) *out = object;
    return object ? FW_CM_OK : FW_CM_E_CANNOT_CREATE_INSTANCE;
  }
  fwResult RegisterClasses(fwRef*, const char*) override { return FW_CM_OK; }
  fwResult UnregisterClasses(fwRef*) override { return FW_CM_OK; }

  // The component's entry, as the table row names it.
  static int Entry(fwInitBlock* init) {
    if (!init) return 0;
    fw_AttachSharedContext(init->sharedBlock);
    init->component = new (std::nothrow) TestComponent();
    return 1;
  }

  // The library's table with this component's row added (`rows` keeps the
  // table while it is installed; lb_InstallComponentTable puts the
  // library's own back).
  static void Install(std::vector<fwStaticComponent>& rows) {
    int count = 0;
    const fwStaticComponent* table = lb_ComponentTable(&count);
    rows.assign(table, table + count);
    rows.push_back({kName, kName, &Entry, 0, FW_COMPONENT_ON_DEMAND});
    fw_SetComponentTable(rows.data(), int(rows.size()));
  }
};

}  // namespace nwtest
