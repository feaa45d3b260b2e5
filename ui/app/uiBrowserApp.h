// The browser application object: what the component "browseruiapp" makes
// when the system starts the application "Ostrafe:App:browseruiapp". It
// reads the UI settings, makes the resource, window and layout managers,
// sets the network's working values, makes the main frame, routes the
// engine events that reach the application through its own event manager,
// and stops in two stages: the network flushes its storage, then the
// storage finishes, and only then is the system asked to end the
// application. It is also the toolkit's view of the running application
// (uiApplication, through uiAppContext) and the lower floors' one
// (uiBrowserAppInterface). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwTypes.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/mwManager.h"
#include "ui/app/base/uiBrowserAppInterface.h"

class mwEventManager;
class uiMainFrame;
class uiResourceManager;
struct stEventRecord;

// The working values the application gives the network at start.
constexpr int32_t UIAPP_NET_POOL_LIMIT = 50;        // setting word 2
constexpr uint32_t UIAPP_NET_SERVICE_TIMEOUT = 60;  // the middleware network service
constexpr int32_t UIAPP_NET_OPEN_SOCKETS = 60;      // setting word 3
constexpr int32_t UIAPP_NET_IDLE_TIMEOUT = 15;      // setting word 4
constexpr int32_t UIAPP_NET_MAX_CONNECTIONS = 50;
constexpr int32_t UIAPP_NET_CACHE_SHARE = 33;

class uiBrowserApp : public IApplication, public uiBrowserAppInterface {
 public:
  uiBrowserApp();

  // IBase: one holder at a time.
  fwResult AddRef() override { return Attach(); }  // 0
  fwResult Release() override;                     // 1
  ~uiBrowserApp() override;                        // 5
  // The system's start (Open) and its close (Close) before the final
  // release.
  fwResult Start(uintptr_t startText, fwHostCallbacks* callbacks) override {  // 6
    return Open(reinterpret_cast<const char*>(startText), callbacks);
  }
  fwResult Stop(intptr_t a, intptr_t b) override { return Close(a, b); }  // 7
  virtual fwResult Reserved8() { return FW_PORT_OK; }                    // 8
  int IsSuspended() override { return m_suspended; }                       // 9
  virtual fwResult OnEvent(fwEvent* event, uiBrowserApp* app, uintptr_t context);  // 10
  virtual int CreateMainFrame(const char* startText, fwHostCallbacks* callbacks);  // 11
  virtual int CreateWindowManager();                                               // 12
  virtual int CreateResourceManager();                                             // 13
  virtual fwResult OnClose(intptr_t a, intptr_t b);                                // 14
  virtual fwResult OnScreenChanged(fwEvent* event);                                // 15

  // FW_PORT_OK for the first holder, FW_PORT_FAIL while one holds it.
  fwResult Attach();
  fwResult Open(const char* startText, fwHostCallbacks* callbacks);
  fwResult Close(intptr_t a, intptr_t b);
  // The event route: the event manager as the shell, this object's handler.
  fwResult Initialize();
  fwResult Shutdown();
  void ReleaseMembers();
  // Sets the network's working values; 1, or 0 when a step failed.
  int ConfigureNetwork();
  // uiBrowserAppInterface.
  int Stop() override;
  uint32_t OpenWindowCount() const override;

  // The engine events of the application's event manager: EV_SCREEN_CHANGED
  // to OnScreenChanged, every other one to OnEvent.
  static fwResult EventHandler(fwEvent* event, void* context, uintptr_t extra);

  // uiApplication.
  uiWindow* GetMainFrame() override;
  uiWindowManager* GetWindowManager() override { return m_windowManager; }
  IResourceManager* GetResourceManager() override;
  uiLayoutManager* GetLayoutManager() override { return m_layoutManager; }
  uiTransitionEngine* GetTransitionEngine() override { return m_transitionEngine; }

  uiMainFrame* MainFrame() const { return m_mainFrame; }
  mwEventManager* EventManager() const { return m_eventManager; }
  uint32_t State() const override { return m_state; }
  uint32_t Mode() const override { return m_mode; }
  uint8_t EffectsFlag() const override { return m_effects; }
  void SetEffectsFlag(uint8_t on) override { m_effects = on; }
  int32_t HolderCount() const { return m_holders; }

  // The running application, or null (the context's application when it is
  // a browser application).
  static uiBrowserApp* Current();

 private:
  int StartApplication(const char* startText, fwHostCallbacks* callbacks);
  int OnKeyDown(uint32_t key);
  int OnKeyUp(uint32_t key);
  // The view that takes keys now, or null.
  class uiBrowser* KeyView() const;
  int OnKeyEvent201D(uint32_t key);
  // The network's flush has ended: the storage's turn.
  void ContinueAfterNetwork();
  int StopStorage();
  // The last step: the system ends the application once no browser window
  // is left.
  void EndStop();
  static void OnNetworkFlushed(int32_t done, void* context);
  static void OnStorageEvent(stEventRecord* record, void* context);

  int32_t m_holders = 0;
  mwEventManager* m_eventManager = nullptr;    // owned, one reference
  uiMainFrame* m_mainFrame = nullptr;          // owned
  uiWindowManager* m_windowManager = nullptr;  // owned
  uiResourceManager* m_resourceManager = nullptr;  // owned
  uiTransitionEngine* m_transitionEngine = nullptr;  // owned; made by Initialize
  uint32_t m_state = UIAPP_STATE_CREATED;
  uiLayoutManager* m_layoutManager = nullptr;  // owned
  uint32_t m_mode = UIAPP_MODE_NORMAL;
  uint8_t m_effects = 1;
  uint8_t m_suspended = 0;
};
