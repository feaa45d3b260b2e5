/*
 * Supplies a minimal application for running the library without the real browser UI. The entry
 * hands over a component, which registers one class and creates the application object for it.
 * Once started, the application owns an event manager whose hook turns the exit event into a stop
 * request.
 */
#include "tests/testapp/testapp.h"

#include <new>

#include "library/components/lbComponentTable.h"
#include "framework/fwComponentManager.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/fwEventIds.h"
#include "framework/fwISystem.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"

namespace {

fwResult Hook(fwEvent* event, uintptr_t, uintptr_t) {
  if (event->id == EV_EXIT_APP) {
    fw_GetSystem()->StopApplication("browseruiapp", 0, 0, 0);
    return FW_OK;
  }
  // Handing back this code leaves the event to the default handling, so only EV_EXIT_APP ends
  // here.
  return FW_E_EVT_PROCESS_DEF_HANDLER;
}

class TestApplication : public IApplication {
 public:
  fwResult Start(uintptr_t, fwHostCallbacks*) override {
    IBase* object = nullptr;
    if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_EVENT_MANAGER, &object);
    m_shell = static_cast<mwEventManager*>(object);
    // One check covers both a missing component manager and a failed creation, since object stays
    // null unless an instance was stored.
    if (!m_shell) return MW_FAIL;
    m_shell->SetFilterHookWithContext(Hook, 0);
    m_shell->Activate(0, 0);
    return MW_OK;
  }
  fwResult Stop(intptr_t, intptr_t) override {
    // Drops the reference gained in Start; clearing the pointer makes a second Stop harmless.
    if (m_shell) m_shell->Release();
    m_shell = nullptr;
    return MW_OK;
  }

 private:
  mwEventManager* m_shell = nullptr;
};

class TestComponent : public fwComponent {
 public:
  TestComponent() : fwComponent("browseruiapp") {}
  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    IBase* object = localId == 1 ? new (std::nothrow) TestApplication() : nullptr;
    if (out) *out = object;
    return object ? FW_CM_OK : FW_CM_E_CANNOT_CREATE_INSTANCE;
  }
  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    uint32_t block = 0;
    fwResult r = fw_RegisterInformalComponent(registry, "browseruiapp", moduleName, &block);
    if (!fw_Succeeded(r)) return r;
    // The offset 1 within the block matches the local id 1 that CreateInstance accepts, so change
    // both together.
    return fw_RegisterClass(registry, "Ostrafe:App:browseruiapp", block + 1);
  }
  fwResult UnregisterClasses(fwRef*) override { return FW_CM_OK; }
};

}  // namespace

fwComponent* testapp::NewComponent() { return new (std::nothrow) TestComponent(); }

int ui_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = testapp::NewComponent();
  return 1;
}
