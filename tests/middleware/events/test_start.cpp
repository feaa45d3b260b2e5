// The library's starts on a headless host window: the browser's and the
// widget runner's start, each with its own heap limit, application and start
// parameter; an application started by name; the steps a component takes at
// the start and the stop; and the module handle kept when the library is
// attached to the process.
#include <initializer_list>
#include <vector>

#include "framework/ids/fwMessages.h"
#include "framework/fwShared.h"
#include "library/components/lbComponentTable.h"
#include "middleware/mwHeap.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_file.h"
#include "tests/middleware/events/mw_fixture.h"

namespace {

// The library's table with the widget runner's application added (the
// tests' application under the name "widgetuiapp"), and `more` after it.
void InstallTableWithWidgetApplication(std::initializer_list<fwStaticComponent> more = {}) {
  static std::vector<fwStaticComponent> rows;
  lb_InstallComponentTable();
  int count = 0;
  const fwStaticComponent* table = lb_ComponentTable(&count);
  rows.assign(table, table + count);
  rows.push_back({"widgetuiapp", "widgetuiapp", testapp::WidgetEntry, 0, FW_COMPONENT_ON_DEMAND});
  rows.insert(rows.end(), more.begin(), more.end());
  fw_SetComponentTable(rows.data(), int(rows.size()));
}

// Components of the tests with steps of their own, each row's steps
// recording under the row's name: at the start the step sees whether the
// class registry (through which on-demand components are found) is loaded
// and makes a named object of its own; at the stop it sees whether that
// object is still there.
namespace stepped {

struct Seen {
  int starts = 0;
  bool registryAtStart = false;
  int stops = 0;
  bool ownObjectAtStop = false;
};
Seen g_pinned;
Seen g_onDemand;
bool g_objectAlive = false;

class Marker final : public fwNamedObject {
 public:
  explicit Marker(const char* component) : fwNamedObject(component) { g_objectAlive = true; }
  ~Marker() override { g_objectAlive = false; }
};

class Component final : public fwComponent {
 public:
  Component() : fwComponent("stepped") {}
  fwResult CreateInstance(fwClassId, IBase**) override { return FW_CM_E_CANNOT_CREATE_INSTANCE; }
  fwResult RegisterClasses(fwRef*, const char*) override { return FW_CM_OK; }
  fwResult UnregisterClasses(fwRef*) override { return FW_CM_OK; }
};

int Entry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  init->component = new Component();
  return 1;
}

template <Seen& seen>
void Started(fwComponent* component) {
  ++seen.starts;
  fwRef* registry = fwComponentManager::GetInstance()->Registry();
  seen.registryAtStart = registry && *registry;
  new Marker(component->Name());
}

template <Seen& seen>
void Stopping(fwComponent*) {
  ++seen.stops;
  seen.ownObjectAtStop = g_objectAlive;
}

// The library's table with the widget runner's application and the stepped
// components: one pinned, whose objects go first at the stop, and one on
// demand that nothing loads.
void InstallTable() {
  InstallTableWithWidgetApplication(
      {{"stepped", "stepped", Entry, 0xE000, FW_COMPONENT_PINNED | FW_COMPONENT_OBJECTS_FIRST, Started<g_pinned>,
        Stopping<g_pinned>},
       {"unused", "unused", Entry, 0, FW_COMPONENT_ON_DEMAND, Started<g_onDemand>, Stopping<g_onDemand>}});
}

}  // namespace stepped

// The heap limit the running framework was started with (0 without one).
uint32_t HeapLimit() {
  mwMemoryStatus status = {};
  ISystem* sys = fw_GetSystem();
  return sys && fw_Succeeded(sys->GetMemoryStatus(&status)) ? status.limit : 0;
}

class LibraryStart : public ::testing::Test {
 protected:
  void SetUp() override {
    testapp::Reset();
    host_ = std::make_unique<corvane::testhost::HeadlessHost>();
    host_->SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      Browser_OnEvent(w, m, wp, lp);
      return 0;
    });
  }
  void TearDown() override {
    // Whatever still runs ends with the framework's own shutdown.
    if (fw_LibraryState().started) {
      fw_ShutdownFramework();
      host_->Pump();
    }
    EXPECT_FALSE(fw_LibraryState().started);
    lb_InstallComponentTable();
    Corvane_SetDeviceRoot(nullptr);
    host_.reset();
  }
  void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    Browser_OnEvent(host_->window(), message, wParam, lParam);
  }
  // The host's finalize message on the active library, as Browser_Finalize
  // passes it.
  void Finalize() {
    Send(WM_ACTIVATE, 1);
    fw_HandleHostMessage(host_->window(), WM_CB_FINALIZE, 0, 0);
    host_->Pump();
  }
  HWND window() const { return host_->window(); }

  std::unique_ptr<corvane::testhost::HeadlessHost> host_;
};

// Each start runs its own application with its own heap limit and start
// parameter; a second start while it runs starts nothing; the host's
// finalize ends it, shuts the framework down and tells the host once.
TEST_F(LibraryStart, EachStartRunsItsApplicationUntilFinalize) {
  fwHostCallbacks callbacks = {};
  struct Case {
    const char* what;
    void (*start)(HWND, fwHostCallbacks*);
    fwHostCallbacks* given;
    const char* application;
    uint32_t heapLimit;
    uintptr_t parameter;
  };
  const Case cases[] = {
      {"widget with callbacks", fw_WidgetStart, &callbacks, "widgetuiapp", 0x1e00000, 2},
      {"widget without callbacks", fw_WidgetStart, nullptr, "widgetuiapp", 0x1e00000, 0},
      {"browser", [](HWND w, fwHostCallbacks* c) { fw_BrowserStart(w, 7, c); }, &callbacks, "browseruiapp",
       0x2800000, 7},
  };
  int closed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testapp::Reset();
    corvane::testhost::DeviceRoot root;  // a registry of this table's own
    Corvane_SetDeviceRoot(root.path().c_str());
    InstallTableWithWidgetApplication();
    c.start(window(), c.given);
    ASSERT_TRUE(fw_LibraryState().started);
    EXPECT_EQ(testapp::Get().starts, 1);
    EXPECT_EQ(testapp::Get().application, c.application);
    EXPECT_EQ(testapp::Get().startParameter, c.parameter);
    EXPECT_EQ(testapp::Get().startCallbacks, c.given);
    EXPECT_EQ(HeapLimit(), c.heapLimit);
    c.start(window(), c.given);
    EXPECT_EQ(testapp::Get().starts, 1);

    Finalize();
    EXPECT_FALSE(fw_LibraryState().started);
    EXPECT_EQ(testapp::Get().stops, 1);
    EXPECT_EQ(host_->Count(WM_CB_ENGINE_CLOSED), ++closed);
    Corvane_SetDeviceRoot(nullptr);
  }
}

// An application is started by its name through the system interface and
// the start's result comes back; a name that no component serves starts
// nothing.
TEST_F(LibraryStart, AnApplicationStartsByName) {
  corvane::testhost::DeviceRoot root;
  Corvane_SetDeviceRoot(root.path().c_str());
  InstallTableWithWidgetApplication();
  fwHostCallbacks callbacks = {};
  fw_WidgetStart(window(), nullptr);
  ASSERT_EQ(testapp::Get().starts, 1);

  EXPECT_TRUE(fw_Failed(fw_StartApplication("nosuchapp", "0x00000000", 5, &callbacks)));
  EXPECT_EQ(testapp::Get().starts, 1);

  EXPECT_TRUE(fw_Succeeded(fw_StartApplication("browseruiapp", "0x00000000", 5, &callbacks)));
  EXPECT_EQ(testapp::Get().starts, 2);
  EXPECT_EQ(testapp::Get().application, "browseruiapp");
  EXPECT_EQ(testapp::Get().startParameter, 5u);
  EXPECT_EQ(testapp::Get().startCallbacks, &callbacks);
}

// A pinned component's start step runs once the class registry is loaded
// (it can reach on-demand components), its stop step before any named
// object goes; a row on demand takes no start step, and one not loaded no
// stop step.
TEST_F(LibraryStart, ComponentsTakeTheirStepsAtTheStartAndTheStop) {
  corvane::testhost::DeviceRoot root;
  Corvane_SetDeviceRoot(root.path().c_str());
  stepped::g_pinned = {};
  stepped::g_onDemand = {};
  stepped::InstallTable();
  fw_WidgetStart(window(), nullptr);
  ASSERT_TRUE(fw_LibraryState().started);
  EXPECT_EQ(stepped::g_pinned.starts, 1);
  EXPECT_TRUE(stepped::g_pinned.registryAtStart);
  EXPECT_TRUE(stepped::g_objectAlive);
  EXPECT_EQ(stepped::g_pinned.stops, 0);

  Finalize();
  EXPECT_FALSE(fw_LibraryState().started);
  EXPECT_EQ(stepped::g_pinned.stops, 1);
  EXPECT_TRUE(stepped::g_pinned.ownObjectAtStop);
  EXPECT_FALSE(stepped::g_objectAlive);
  EXPECT_EQ(stepped::g_onDemand.starts, 0);
  EXPECT_EQ(stepped::g_onDemand.stops, 0);
}

// The exports are linked into this program, so its attach ran with the
// program's own handle; only a process attach (reason 1) changes the kept
// handle, and every reason answers 1.
TEST(LibraryAttach, KeepsTheModuleHandleOnProcessAttach) {
  const HMODULE program = GetModuleHandleW(nullptr);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(fw_LibraryState().module, program);
  int marker = 0;
  const HMODULE other = reinterpret_cast<HMODULE>(&marker);
  struct Case {
    uint32_t reason;
    HMODULE kept;
  };
  const Case cases[] = {{0, program}, {2, program}, {3, program}, {1, other}};
  for (const Case& c : cases) {
    EXPECT_EQ(fw_DllMainHook(other, c.reason), 1) << c.reason;
    EXPECT_EQ(fw_LibraryState().module, c.kept) << c.reason;
  }
  fw_DllMainHook(program, 1);
}

}  // namespace
