// A started library on a headless host window for the network and timer
// tests: the real exports, with a small application of the tests standing in
// for "browseruiapp" (its shell only makes host messages reach the engine).
#pragma once

#include <memory>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/fwStart.h"
#include "framework/fwISystem.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "tests/common/testhost/testhost.h"

extern "C" {
uintptr_t Browser_Initilize(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks);
int Browser_Finalize(void);
int Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
int Browser_SelectEvent(int32_t timeoutMs);
int Browser_DispatchSocketEvent(void);
}

namespace engine {

// Starts the library on a new host window whose messages go to
// Browser_OnEvent; stops it again when destroyed. The device root is a fresh
// folder, or `deviceRoot` when given (kept: runs of several processes share
// it). The host window (and the platform's screen) is width x height.
class Engine {
 public:
  explicit Engine(const std::string& deviceRoot = std::string(), int width = 480, int height = 800);
  // The same with the host's callback frame handed to Browser_Initilize
  // (copied; its host window word is set to the host window when null).
  Engine(const std::string& deviceRoot, const fwHostCallbacks& callbacks, int width = 480, int height = 800);
  // The same with the host's start text (the real host always hands "";
  // "offline:favorite" starts the offline favorites mode).
  Engine(const std::string& deviceRoot, const fwHostCallbacks& callbacks, int width, int height,
         const std::string& startText);
  // The device's settings file ("cwconfiguration.ini" in the program
  // folder) as the device has it before the library starts, e.g. the
  // storage quotas, which the storage reads when the network's start loads
  // it. Written over the root's file at each start (the tests of one
  // program share the root of the first).
  struct SettingsFile {
    std::string text;
  };
  Engine(const std::string& deviceRoot, const SettingsFile& settings, int width = 480, int height = 800);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  corvane::testhost::HeadlessHost& host() { return *host_; }
  HWND window() const { return host_->window(); }
  ISystem* System() const { return fw_GetSystem(); }
  mwManager* Manager() const { return mw_PeekManager(); }
  // Whether the start went through (the application runs).
  bool started() const { return started_; }
  // What Browser_Initilize answered (the browser handle word).
  uintptr_t handle() const { return handle_; }
  // A host message as the host passes it on.
  void Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    Browser_OnEvent(host_->window(), message, wParam, lParam);
  }
  // An object by class id through the component manager (one reference).
  template <class T>
  T* Create(fwClassId id) {
    IBase* object = nullptr;
    if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(id, &object);
    return static_cast<T*>(object);
  }
  // The window shell: an event manager with `hook` as its filter, activated
  // with `context`; null when it could not be made or activated.
  mwEventManager* StartShell(mwFilterHook hook, void* context = nullptr);
  // Stops the library now (the destructor then has nothing left to do).
  void Stop();

 private:
  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<corvane::testhost::HeadlessHost> host_;
  void Begin(const std::string& deviceRoot, int width, int height);
  fwHostCallbacks callbacks_ = {};
  bool started_ = false;
  bool fillParent_ = false;
  std::string startText_;
  std::string settingsText_;
  uintptr_t handle_ = 0;
};

// A tick count that only moves when told to: the timers' driven clock.
class ManualTicks {
 public:
  ManualTicks();
  ~ManualTicks();
  static void Advance(uint32_t ms);
  static uint32_t Now();
  // Sets the count (to test a wrap of the 32-bit ticks).
  static void Set(uint32_t now);
  // Every read of the count moves it on by `ms` afterwards (0, the default,
  // stops that): loops that wait for time to pass then end.
  static void StepPerRead(uint32_t ms);
};

// The platform's tick count, which the test can hold still: while it is
// held no timer falls due, and after Release it runs on from the count it
// was held at (the time held is never seen). Installed while the object
// lives; the count is the platform's until the first Hold.
class HeldTicks {
 public:
  HeldTicks();
  ~HeldTicks();
  static void Hold();
  static void Release();
};

// A clock in seconds that only moves when told to (the current time of the
// library while the object lives).
class ManualClock {
 public:
  ManualClock();
  ~ManualClock();
  static void Advance(uint32_t seconds);
  static uint32_t Now();
};

}  // namespace engine
