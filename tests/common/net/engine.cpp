/*
 * Runs the library on a headless host window for a test and can replace its tick count and clock
 * with ones the test drives. The constructors all end in Begin, which lays out the device folders,
 * starts the library and records whether the start went through; Stop undoes it and the destructor
 * calls Stop. The tick and clock classes are guards: each installs its source when made and
 * removes it when destroyed. Their counts are globals of the process, so the driven ticks and
 * seconds carry on from one test to the next.
 */
#include "tests/common/net/engine.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "library/components/lbComponentTable.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "framework/ids/fwEventIds.h"
#include "framework/port/fwFile.h"
#include "framework/port/fwTime.h"
#include "middleware/windows/mwEventManager.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "platform/win32/win32_thread.h"

namespace {

uint32_t g_ticks = 0x7FFFFF00u;  // near a wrap of the low bits, far from 0

uint32_t g_tickStep = 0;  // added after every read

uint32_t ManualTickSource() {
  const uint32_t now = g_ticks;
  g_ticks += g_tickStep;
  return now;
}

// HeldTicks: the count while held, and the time held so far.
std::atomic<bool> g_held{false};
std::atomic<uint32_t> g_heldAt{0}, g_heldFor{0};

// The unsigned 32-bit subtraction stays right across a wrap. Held at 1000 and released when the
// platform reads 1500, g_heldFor is 500 and the count goes on from 1000.
uint32_t HeldTickSource() { return g_held ? g_heldAt.load() : uint32_t(GetTickCount()) - g_heldFor; }

int64_t g_seconds = 1700000000;  // a fixed, ordinary date

int64_t ManualClockSource() { return g_seconds; }

}  // namespace


namespace engine {

Engine::Engine(const std::string& deviceRoot, int width, int height) { Begin(deviceRoot, width, height); }

Engine::Engine(const std::string& deviceRoot, const fwHostCallbacks& callbacks, int width, int height)
    : callbacks_(callbacks), fillParent_(true) {
  Begin(deviceRoot, width, height);
}

Engine::Engine(const std::string& deviceRoot, const fwHostCallbacks& callbacks, int width, int height,
               const std::string& startText)
    : callbacks_(callbacks), fillParent_(true), startText_(startText) {
  Begin(deviceRoot, width, height);
}

Engine::Engine(const std::string& deviceRoot, const SettingsFile& settings, int width, int height)
    : settingsText_(settings.text) {
  Begin(deviceRoot, width, height);
}

void Engine::Begin(const std::string& deviceRoot, int width, int height) {
  // The fresh root stays the one restored and removed at the end.
  if (!deviceRoot.empty()) {
    setenv("CORVANE_ROOT", deviceRoot.c_str(), 1);
    Corvane_SetDeviceRoot(deviceRoot.c_str());
  }
  host_ = std::make_unique<corvane::testhost::HeadlessHost>(width, height);
  host_->SetHandler([](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    Browser_OnEvent(w, m, wp, lp);
    return 0;
  });
  if (fillParent_ && !callbacks_.parent) callbacks_.parent = host_->window();
  // The device's folders as the device has them before the library starts:
  // the storage, loaded by the network's start, keeps its file table in
  // the program folder and its volumes under Temp.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp", ec);
  std::string programFolder;
  if (Corvane_MapDevicePath(fw_GetProgramFolder(), programFolder)) {
    fs::create_directories(programFolder, ec);
    const fs::path file = fs::path(programFolder) / "cwconfiguration.ini";
    // An empty text leaves the file alone, so settings that an earlier engine wrote into the same
    // root stay in force.
    if (!settingsText_.empty()) std::ofstream(file, std::ios::binary) << settingsText_;
  }
  // The host's start text: "" unless given (the first window opens
  // without a page).
  handle_ = Browser_Initilize(host_->window(), reinterpret_cast<uintptr_t>(startText_.c_str()), &callbacks_);
  host_->Activate();
  host_->Pump();
  // Read after Activate and Pump, since the active flag and the shell are part of what counts as
  // started.
  started_ = fw_LibraryState().started && fw_LibraryState().active && mw_PeekManager() &&
             mw_PeekManager()->Shell() != nullptr;
}

void Engine::Stop() {
  // Asks the library's own flag and not started_, so a start that got only part of the way is
  // still finalized.
  if (fw_LibraryState().started) {
    Send(WM_ACTIVATE, 1);
    Browser_Finalize();
    host_->Pump();
  }
}

Engine::~Engine() {
  // Stop still sends to the host window and pumps it, so the host has to go second.
  Stop();
  host_.reset();
}

ManualTicks::ManualTicks() {
  g_tickStep = 0;
  fw_SetTickSource(ManualTickSource);
}
ManualTicks::~ManualTicks() {
  fw_SetTickSource(nullptr);
  g_tickStep = 0;
}
void ManualTicks::Set(uint32_t now) { g_ticks = now; }
void ManualTicks::StepPerRead(uint32_t ms) { g_tickStep = ms; }
void ManualTicks::Advance(uint32_t ms) { g_ticks += ms; }
uint32_t ManualTicks::Now() { return g_ticks; }

HeldTicks::HeldTicks() {
  g_held = false;
  g_heldFor = 0;
  fw_SetTickSource(HeldTickSource);
}
HeldTicks::~HeldTicks() {
  fw_SetTickSource(nullptr);
  g_held = false;
  g_heldFor = 0;
}
void HeldTicks::Hold() {
  if (g_held) return;
  // The count is taken before the flag is set; once g_held is true, HeldTickSource would answer
  // the previous g_heldAt.
  g_heldAt = HeldTickSource();
  g_held = true;
}
void HeldTicks::Release() {
  if (!g_held) return;
  // This replaces the old value because it already covers earlier holds. After 500 ms held, a hold
  // at platform count 2000 stores 1500, and a release at 2300 gives 800, which is 500 plus 300.
  g_heldFor = uint32_t(GetTickCount()) - g_heldAt;
  g_held = false;
}

ManualClock::ManualClock() { fw_SetClockSource(ManualClockSource); }
ManualClock::~ManualClock() { fw_SetClockSource(nullptr); }
void ManualClock::Advance(uint32_t seconds) { g_seconds += seconds; }
uint32_t ManualClock::Now() { return uint32_t(g_seconds); }

mwEventManager* Engine::StartShell(mwFilterHook hook, void* context) {
  auto* shell = Create<mwEventManager>(CLSID_EVENT_MANAGER);
  if (!shell) return nullptr;
  // The hook goes in before Activate, so the filter is in place during activation. On success the
  // caller owns the reference that Create returned; on failure it is released here.
  if ((hook && shell->SetFilterHook(hook) != MW_OK) || shell->Activate(0, context) != MW_OK) {
    shell->Release();
    return nullptr;
  }
  return shell;
}

}  // namespace engine
