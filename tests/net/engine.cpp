/*
 * Runs the browser library inside a test process: a headless host window passes its messages to
 * Browser_OnEvent, while the component registered here under "browseruiapp" supplies a minimal
 * application that creates and activates an event manager. Constructing an Engine initializes the
 * library, activates and pumps the host, then records whether a shell came up; stopping finalizes
 * the library while the host still exists. A manual tick counter can replace the library's clock.
 */
#include "tests/net/engine.h"

#include <new>

#include "framework/fwBuiltinComponents.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/fwEventIds.h"
#include "framework/port/fwTime.h"
#include "middleware/windows/mwEventManager.h"

namespace {

// The exit event stops the application by the name it is registered under; other events go on to
// default handling.
fwResult Hook(fwEvent* event, uintptr_t, uintptr_t) {
  if (event->id == EV_EXIT_APP) {
    fw_GetSystem()->StopApplication("browseruiapp", 0, 0, 0);
    return FW_OK;
  }
  return FW_E_EVT_PROCESS_DEF_HANDLER;
}

class TestApplication : public IApplication {
 public:
  fwResult Start(uintptr_t, fwHostCallbacks*) override {
    IBase* object = nullptr;
    if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_EVENT_MANAGER, &object);
    m_shell = static_cast<mwEventManager*>(object);
    if (!m_shell) return MW_FAIL;
    // The hook is set before activation, so events raised by activating already pass through it.
    m_shell->SetFilterHookWithContext(Hook, 0);
    m_shell->Activate(0, 0);
    return MW_OK;
  }
  fwResult Stop(intptr_t, intptr_t) override {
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
    // Block 0x40000000 is one the component manager cannot create objects
    // of: take the next one, as the browser application does.
    uint32_t block = 0;
    fw_RegisterInformalComponent(registry, "test-reserved", "test-reserved", &block);
    fwResult r = fw_RegisterInformalComponent(registry, "browseruiapp", moduleName, &block);
    if (!fw_Succeeded(r)) return r;
    // The second registration has overwritten block, and the added 1 is the local id that
    // CreateInstance tests for.
    return fw_RegisterClass(registry, "Ostrafe:App:browseruiapp", block + 1);
  }
  fwResult UnregisterClasses(fwRef*) override { return FW_CM_OK; }
};

uint32_t g_ticks = 0x7FFFFF00u;  // near a wrap of the low bits, far from 0

uint32_t ManualTickSource() { return g_ticks; }

}  // namespace

// Replaces the library's placeholder entry of "browseruiapp".
int ui_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new (std::nothrow) TestComponent();
  return 1;
}

namespace engine {

Engine::Engine() {
  host_ = std::make_unique<corvane::testhost::HeadlessHost>();
  // Set before initialization, so messages arriving during startup are forwarded too.
  host_->SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    Browser_OnEvent(w, m, wp, lp);
    return 0;
  });
  Browser_Initilize(host_->window(), 0, &callbacks_);
  host_->Activate();
  host_->Pump();
  started_ = fw_LibraryState().started && fw_LibraryState().active && mw_PeekManager() &&
             mw_PeekManager()->Shell() != nullptr;
}

void Engine::Stop() {
  if (fw_LibraryState().started) {
    Send(WM_ACTIVATE, 1);
    Browser_Finalize();
    host_->Pump();
  }
}

Engine::~Engine() {
  // Stop sends and pumps through host_, so it must run before the reset.
  Stop();
  host_.reset();
}

ManualTicks::ManualTicks() { fw_SetTickSource(ManualTickSource); }
ManualTicks::~ManualTicks() { fw_SetTickSource(nullptr); }
// The counter is shared and is not reset between ManualTicks objects: from the initial value,
// advancing 0x100 gives 0x80000000, and a later object continues there.
void ManualTicks::Advance(uint32_t ms) { g_ticks += ms; }
uint32_t ManualTicks::Now() { return g_ticks; }

}  // namespace engine
