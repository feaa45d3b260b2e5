/*
 * Gives tests a small application whose life can be read back afterwards. An entry function puts a
 * component into the init block, the component registers one class and makes the application
 * object, and the application's Start brings up a shell whose events pass through Hook. Start,
 * Stop and Hook write to the one State that Get returns, where a test also sets how an exit is
 * answered. That State has no lock, so the test and the application must use it from one thread.
 */
#include "tests/common/testapp/testapp.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/fwEventIds.h"
#include "library/components/lbComponentTable.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"

namespace testapp {

State& Get() {
  static State state;
  return state;
}

// Leaves shell alone, because Start and Stop keep that field: a Reset while the application runs
// must not lose the pointer to its shell.
void Reset() {
  State& s = Get();
  s.events.clear();
  s.starts = s.stops = 0;
  s.lastStopA = s.lastStopB = 0;
  s.startParameter = 0;
  s.startCallbacks = nullptr;
  s.application.clear();
  s.stopOnExit = true;
  s.exitArg1 = 0x11;
  s.exitArg2 = 0x22;
  s.onEvent = nullptr;
}

// The copies outlive a Reset, but a param2 that was a pointer may be stale by then; text and area
// hold what it pointed to.
std::vector<Event> Of(uint32_t id) {
  std::vector<Event> out;
  for (const Event& e : Get().events) {
    if (e.id == id) out.push_back(e);
  }
  return out;
}

namespace {

// The context is the name of the application whose shell delivers.
fwResult Hook(fwEvent* event, void* application, uintptr_t) {
  State& s = Get();
  Event e{event->id, event->param1, event->param2, {}, {}};
  if (event->id == EV_COPYDATA && event->param2) e.text = reinterpret_cast<const char*>(event->param2);
  if (event->id == EV_PAINT && event->param2) e.area = *reinterpret_cast<const fwRect*>(event->param2);
  s.events.push_back(e);
  // The callback gets the local copy, not the element in events, so it may call Reset or cause
  // further events without losing its argument.
  if (s.onEvent) s.onEvent(e);
  if (event->id == EV_EXIT_APP && s.stopOnExit) {
    fw_GetSystem()->StopApplication(static_cast<const char*>(application), 0, s.exitArg1, s.exitArg2);
    return FW_OK;
  }
  return FW_E_EVT_PROCESS_DEF_HANDLER;
}

class TestApplication : public IApplication {
 public:
  explicit TestApplication(const char* name) : m_name(name) {}

  fwResult Start(uintptr_t parameter, fwHostCallbacks* callbacks) override {
    State& s = Get();
    ++s.starts;
    s.application = m_name;
    s.startParameter = parameter;
    s.startCallbacks = callbacks;
    IBase* object = nullptr;
    if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_EVENT_MANAGER, &object);
    m_shell = static_cast<mwEventManager*>(object);
    if (!m_shell) return MW_FAIL;
    // The hook goes in before Activate, so events delivered during activation are recorded too.
    m_shell->SetFilterHookWithContext(Hook, const_cast<char*>(m_name));
    m_shell->Activate(0, const_cast<char*>(m_name));
    s.shell = m_shell;
    // The application's main window: events without a target go to the
    // root's first child, as they reach a toolkit's main frame.
    object = nullptr;
    if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_WINDOW, &object);
    m_main = static_cast<mwWindow*>(object);
    if (m_main) m_main->Create(0, nullptr, nullptr, 0);
    return MW_OK;
  }

  fwResult Stop(intptr_t a, intptr_t b) override {
    State& s = Get();
    ++s.stops;
    s.lastStopA = a;
    s.lastStopB = b;
    // Another instance may have put its own shell here since, so only this one's pointer is
    // cleared.
    if (s.shell == m_shell) s.shell = nullptr;
    if (m_main) {
      m_main->Destroy();
      m_main->Release();
      m_main = nullptr;
    }
    if (m_shell) m_shell->Release();
    m_shell = nullptr;
    return MW_OK;
  }

 private:
  const char* m_name;  // a literal
  mwEventManager* m_shell = nullptr;
  mwWindow* m_main = nullptr;  // one reference
};

class TestComponent : public fwComponent {
 public:
  explicit TestComponent(const char* name) : fwComponent(name), m_name(name) {}

  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    // Local id 1 is the counterpart of block + 1 in RegisterClasses; the two must change together.
    IBase* object = localId == 1 ? new (std::nothrow) TestApplication(m_name) : nullptr;
    if (out) *out = object;
    return object ? FW_CM_OK : FW_CM_E_CANNOT_CREATE_INSTANCE;
  }

  fwResult RegisterClasses(fwRef* registry, const char* moduleName) override {
    uint32_t block = 0;
    fwResult r = fw_RegisterInformalComponent(registry, m_name, moduleName, &block);
    if (!fw_Succeeded(r)) return r;
    std::string key = std::string("Ostrafe:App:") + m_name;
    return fw_RegisterClass(registry, key.c_str(), block + 1);
  }

  fwResult UnregisterClasses(fwRef*) override { return FW_CM_OK; }

 private:
  const char* m_name;  // a literal
};

}  // namespace

fwComponent* NewComponent(const char* name) { return new (std::nothrow) TestComponent(name); }

int WidgetEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = NewComponent("widgetuiapp");
  return 1;
}

}  // namespace testapp

// Replaces the library's placeholder entry of "browseruiapp".
int ui_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  // The answer is 1 even when the allocation failed; the caller can tell from a null component.
  init->component = testapp::NewComponent();
  return 1;
}
