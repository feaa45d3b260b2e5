#include "ui/app/uiBrowserApp.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/ids/stClassIds.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "network/auth/nwProxySettings.h"
#include "framework/engine/nwICache.h"
#include "storage/stStorage.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/uiBrowserScreens.h"
#include "ui/app/base/uiSettings.h"
#include "ui/screens/uiFindDialog.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiModalBackground.h"
#include "ui/toolkit/uiResourceManager.h"
#include "ui/toolkit/uiTransitionEngine.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

// The popup kind of a text shown for EV_SHOW_TEXT.
constexpr uint32_t kShowTextPopupKind = 5;
constexpr uint32_t EV_KEY_EVENT_201D = 0x201d;
constexpr size_t kProxyTextSize = 64;

// "HTTP_SETTING" WAP_GATEWAY, "host:port": the WAP 1.x gateway every page
// goes through. False when the key is missing, empty or not of that form.
bool ReadWapGateway(char* host, size_t hostSize, uint16_t* port) {
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  char text[kProxyTextSize + 8] = {};
  if (!store || !store->ReadString("HTTP_SETTING", "WAP_GATEWAY", text, sizeof text - 1)) return false;
  text[sizeof text - 1] = 0;
  const char* colon = std::strrchr(text, ':');
  if (!colon || colon == text || size_t(colon - text) >= hostSize || !mw_ParsePort(colon + 1, port)) return false;
  std::memcpy(host, text, size_t(colon - text));
  host[colon - text] = 0;
  return true;
}

}  // namespace

uiBrowserApp::uiBrowserApp() = default;

uiBrowserApp::~uiBrowserApp() {
  // A close that did not run (a failed start) still frees the members.
  ReleaseMembers();
  delete m_layoutManager;
  m_layoutManager = nullptr;
  if (m_eventManager) {
    m_eventManager->SetFilterHook(nullptr);
    m_eventManager->Deactivate();
    m_eventManager->Release();
    m_eventManager = nullptr;
  }
  uiAppContext* context = uiAppContext::Instance();
  if (context->application == this) context->application = nullptr;
  ui_UnregisterBrowserApp(this);
  // The owning component's count goes down in the fwObject base.
}

uiBrowserApp* uiBrowserApp::Current() { return dynamic_cast<uiBrowserApp*>(ui_RunningBrowserApp()); }

fwResult uiBrowserApp::Attach() {
  if (m_holders > 0) return FW_PORT_FAIL;
  ++m_holders;
  return FW_PORT_OK;
}

fwResult uiBrowserApp::Release() {
  int32_t was = m_holders;
  if (was > 0) --m_holders;
  if (was == 1) delete this;
  return FW_PORT_OK;
}

// ------------------------------------------------------------ open and close

fwResult uiBrowserApp::Open(const char* startText, fwHostCallbacks* callbacks) {
  uiAppContext::Instance()->application = this;
  ui_RegisterBrowserApp(this);
  fwResult result = Initialize();
  if (fw_Failed(result)) return result;
  m_state = UIAPP_STATE_RUNNING;
  if (!StartApplication(startText, callbacks)) return FW_PORT_FAIL;
  if (startText && std::strcmp(startText, UIAPP_OFFLINE_FAVORITES) == 0) m_mode = UIAPP_MODE_OFFLINE_FAVORITES;
  return FW_PORT_OK;
}

fwResult uiBrowserApp::Close(intptr_t a, intptr_t b) {
  OnClose(a, b);
  return Shutdown();
}

fwResult uiBrowserApp::OnClose(intptr_t, intptr_t) {
  if (m_mode != UIAPP_MODE_OFFLINE_FAVORITES) ui_PortOnApplicationClose();
  delete m_layoutManager;
  m_layoutManager = nullptr;
  return FW_PORT_OK;
}

fwResult uiBrowserApp::Initialize() {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (!cm || fw_Failed(cm->CreateInstance(CLSID_EVENT_MANAGER, &object)) || !object) {
    if (object) object->Release();
    return FW_PORT_FAIL;
  }
  m_eventManager = static_cast<mwEventManager*>(object);
  m_eventManager->Activate(0, this);
  m_eventManager->SetFilterHook(&uiBrowserApp::EventHandler);
  m_eventManager->SetFilterDuringEdit(1);
  // Without memory for it the application runs without transitions.
  if (!m_transitionEngine) m_transitionEngine = new (std::nothrow) uiTransitionEngine();
  return FW_PORT_OK;
}

fwResult uiBrowserApp::Shutdown() {
  ReleaseMembers();
  if (m_eventManager) {
    m_eventManager->SetFilterHook(nullptr);
    m_eventManager->Deactivate();
    m_eventManager->Release();
    m_eventManager = nullptr;
  }
  return FW_PORT_OK;
}

void uiBrowserApp::ReleaseMembers() {
  // The transition engine goes before the main frame, so that no
  // transition paints into a deleted frame.
  if (uiTransitionEngine* engine = m_transitionEngine) {
    m_transitionEngine = nullptr;
    delete engine;
  }
  if (uiMainFrame* frame = m_mainFrame) {
    m_mainFrame = nullptr;
    delete frame;
  }
  if (uiWindowManager* manager = m_windowManager) {
    manager->EndOpenWindows();
    m_windowManager = nullptr;
    delete manager;
  }
  if (uiResourceManager* resources = m_resourceManager) {
    m_resourceManager = nullptr;
    delete resources;
  }
}

int uiBrowserApp::StartApplication(const char* startText, fwHostCallbacks* callbacks) {
  // What the start writes into the settings (a first start's defaults, the
  // fonts', the cache's, the request headers', the storage quotas) reaches
  // the file in one synced write at its end instead of one each.
  mwSettingsSaveHold hold;
  uiSettings::GetInstance();
  CreateResourceManager();
  CreateWindowManager();
  ConfigureNetwork();
  m_layoutManager = new (std::nothrow) uiLayoutManager();
  if (m_layoutManager) m_layoutManager->UpdateScreenMetrics();
  return CreateMainFrame(startText, callbacks) != 0;
}

int uiBrowserApp::CreateResourceManager() {
  if (!m_resourceManager) m_resourceManager = new (std::nothrow) uiResourceManager();
  return 0;
}

int uiBrowserApp::CreateWindowManager() {
  // Modal top-level windows (menus, boxes) get their background from it: a
  // tap outside them reaches them through it.
  uiWindowManager::SetModalBackgroundMaker(&uiModalBackground::Make);
  if (!m_windowManager) m_windowManager = new (std::nothrow) uiWindowManager();
  return m_windowManager != nullptr;
}

int uiBrowserApp::CreateMainFrame(const char* startText, fwHostCallbacks* callbacks) {
  uiMainFrame* frame = new (std::nothrow) uiMainFrame(ui_BrowserScreens());
  if (!frame) return 0;
  uiFindDialog::ConnectToViews();
  m_mainFrame = frame;
  int started = frame->Start(startText, callbacks);
  return started;
}

int uiBrowserApp::ConfigureNetwork() {
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  if (!cache) return 0;  // A WAP gateway named in the settings carries every page.
  char gateway[kProxyTextSize] = {};
  uint16_t gatewayPort = 0;
  if (ReadWapGateway(gateway, sizeof gateway, &gatewayPort)) {
    if (fw_Succeeded(cache->SetProxy(NW_PROXY_WAP, gateway, int16_t(gatewayPort)))) {
      cache->SetConnectionKind(NW_PROXY_WAP);
    }
  }
  if (fw_Failed(cache->SetPoolLimit(UIAPP_NET_POOL_LIMIT))) return 0;
  fwRef service;
  if (!fw_CreateInstance(&service, CLSID_NETWORK)) return 0;
  service.As<INetwork>()->SetTimeouts(UIAPP_NET_SERVICE_TIMEOUT);
  if (fw_Failed(cache->SetMaxOpenSockets(UIAPP_NET_OPEN_SOCKETS))) return 0;
  if (fw_Failed(cache->SetIdleTimeout(UIAPP_NET_IDLE_TIMEOUT))) return 0;
  if (fw_Failed(cache->SetMaxConnections(UIAPP_NET_MAX_CONNECTIONS))) return 0;
  int32_t allow = 0;
  uint32_t size = sizeof allow;
  if (uiSettings* settings = uiSettings::GetInstance()) {
    settings->Access(nullptr, UI_SETTING_READ, KEY_ALLOW_COOKIE, &allow, &size, 0);
  }
  if (fw_Failed(cache->SetCookieEnabled(uint8_t(allow & 0xFF)))) return 0;
  if (fw_Failed(cache->SetCacheStorageShare(UIAPP_NET_CACHE_SHARE))) return 0;


  // A proxy only when the port gives one (this device's hooks give none).
  char host[kProxyTextSize] = {};
  uint32_t port = 0;
  char user[kProxyTextSize] = {};
  char password[kProxyTextSize] = {};
  if (fw_Succeeded(ui_PortGetProxyServer(host, &port)) && fw_Succeeded(ui_PortGetProxyCredentials(user, password))) {
    host[kProxyTextSize - 1] = user[kProxyTextSize - 1] = password[kProxyTextSize - 1] = 0;
    fwRef entry;
    if (!fw_CreateInstance(&entry, CLSID_NW_PROXY_ENTRY)) return 0;
    auto* proxy = entry.As<IProxyEntry>();
    if (host[0] && port) proxy->SetHost(host, uint16_t(port));
    if (user[0]) proxy->SetCredentials(0, user, password);
    proxy->SetEnabled(1);
    cache->SetProxyEntry(NW_PROXY_HTTP, entry.Get());
    std::memset(password, 0, sizeof password);
  }
  return 1;
}

// ------------------------------------------------------------ events

fwResult uiBrowserApp::EventHandler(fwEvent* event, void* context, uintptr_t extra) {
  auto* app = static_cast<uiBrowserApp*>(context);
  if (!app) return FW_E_EVT_PROCESS_DEF_HANDLER;
  if (!event) return UIAPP_NOT_CONSUMED;
  if (event->id == EV_SCREEN_CHANGED) return app->OnScreenChanged(event);
  return app->OnEvent(event, app, extra);
}

fwResult uiBrowserApp::OnScreenChanged(fwEvent*) {
  if (m_transitionEngine) m_transitionEngine->ResizeOverlay();
  if (m_windowManager && m_windowManager->ModalBackground()) m_windowManager->ResizeModalBackground();
  if (m_mainFrame) m_mainFrame->OnLayoutChanged(0);
  return UIAPP_NOT_CONSUMED;
}

fwResult uiBrowserApp::OnEvent(fwEvent* event, uiBrowserApp*, uintptr_t) {
  if (!m_mainFrame || !event) return UIAPP_NOT_CONSUMED;
  uintptr_t param1 = event->param1;
  switch (event->id) {
    case EV_KEY_DOWN:
      return OnKeyDown(uint32_t(param1)) ? UIAPP_CONSUMED : UIAPP_NOT_CONSUMED;
    case EV_KEY_UP:
      return OnKeyUp(uint32_t(param1)) ? UIAPP_CONSUMED : UIAPP_NOT_CONSUMED;
    case EV_MOUSE_DOWN:
      m_mainFrame->StopPointerTimer();
      return UIAPP_NOT_CONSUMED;
    case EV_HOST_MESSAGE_2027: {
      // A zoom step handed back by the host: the active view takes the next.
      auto* view = static_cast<uiBrowser*>(m_mainFrame->ActiveView());
      if (view && uiBrowser::IsLive(view) && view->OnHostStep(param1, event->param2)) return UIAPP_CONSUMED;
      return UIAPP_NOT_CONSUMED;
    }
    case EV_KEY_EVENT_201D:
      if (param1 == KC_END) return UIAPP_NOT_CONSUMED;
      return OnKeyEvent201D(uint32_t(param1)) ? UIAPP_CONSUMED : UIAPP_NOT_CONSUMED;
    case EV_COPYDATA:
      // Navigating the active browser view is its unit's; the event goes on.
      return UIAPP_NOT_CONSUMED;
    case EV_EXIT_APP:
      m_suspended = 1;
      m_mainFrame->SuspendActivity();
      Stop();
      return UIAPP_CONSUMED;
    case EV_LOST_FOCUS:
      m_suspended = 1;
      m_mainFrame->SuspendActivity();
      return UIAPP_CONSUMED;
    case EV_GOT_FOCUS:
      m_suspended = 0;
      if (m_mainFrame->WindowCount() > 0) {
        m_mainFrame->SetViewActivity(1, static_cast<uiBrowser*>(m_mainFrame->ActiveView()));
      }
      return UIAPP_CONSUMED;
    case EV_UI_REFRESH:
      m_mainFrame->SetPointerModeFlag(uint8_t(param1 & 0xFF));
      m_mainFrame->UpdateScreenMode(int(param1 & 0xFF), 0, 0);
      return UIAPP_NOT_CONSUMED;
    case EV_APP_STOP_REQUEST:
      Stop();
      return UIAPP_CONSUMED;
    case EV_SHOW_TEXT:
      m_mainFrame->ShowPopup(uint32_t(param1), kShowTextPopupKind, 0);
      return UIAPP_NOT_CONSUMED;
    default:
      return UIAPP_NOT_CONSUMED;
  }
}

int uiBrowserApp::OnKeyDown(uint32_t key) {
  if (key == KC_END) {
    m_suspended = 1;
    if (m_mainFrame) m_mainFrame->SuspendActivity();
    Stop();
    return 1;
  }
  if (key == KC_SPARE_2062 || key == KC_SPARE_2063) return 0;
  uiBrowser* view = KeyView();
  if (!view) return 0;
  view->SetLastKey(key);
  return view->HandleKeyDown(key);
}

int uiBrowserApp::OnKeyUp(uint32_t key) {
  uiBrowser* view = KeyView();
  if (!view) return 0;
  view->SetLastKey(0);
  return view->HandleKeyUp(key);
}

uiBrowser* uiBrowserApp::KeyView() const {
  // The active view takes keys while the command bar is its own and its
  // page is active.
  if (!m_mainFrame) return nullptr;
  auto* view = static_cast<uiBrowser*>(m_mainFrame->ActiveView());
  if (!view || !uiBrowser::IsLive(view) || !view->PageActive()) return nullptr;
  uiCommandBar* bar = m_mainFrame->CommandBar();
  if (!bar || bar->owner != view) return nullptr;
  return view;
}

int uiBrowserApp::OnKeyEvent201D(uint32_t) {
  // Only the active browser view (when it is the command bar's target) takes
  // these keys; without one they are not the application's.
  return 0;
}

// ------------------------------------------------------------ the stop

int uiBrowserApp::Stop() {
  if (m_state == UIAPP_STATE_STOPPING) return 0;
  m_state = UIAPP_STATE_STOPPING;
  if (m_mainFrame) {
    m_mainFrame->CloseAllWindows();
    m_mainFrame->StopOverlayTimer();
  }
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  if (!cache) {
    // Nothing to flush in the network: the storage's turn at once.
    ContinueAfterNetwork();
    return 1;
  }
  fwResult result = cache->ResetStorage(0, &uiBrowserApp::OnNetworkFlushed, this);
  if (fw_Succeeded(result)) ContinueAfterNetwork();
  // Otherwise OnNetworkFlushed continues once the network has stopped.
  return 1;
}

void uiBrowserApp::OnNetworkFlushed(int32_t, void* context) {
  auto* app = static_cast<uiBrowserApp*>(context);
  if (!app || app != Current()) return;
  app->ContinueAfterNetwork();
}

void uiBrowserApp::ContinueAfterNetwork() {
  m_state = UIAPP_STATE_STOPPING;
  if (!StopStorage()) EndStop();
}

int uiBrowserApp::StopStorage() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_STORAGE_SERVICE)) return 0;
  auto* service = holder.As<IStorageService>();
  m_state = UIAPP_STATE_STORAGE;
  if (fw_Failed(service->AddListener(&uiBrowserApp::OnStorageEvent, this))) return 0;
  fwResult flushed = service->FlushAll();
  // The end notice may have ended the application during the flush.
  if (Current() != this) return 1;
  // A flush that failed sends no end notice: the stop goes on without it.
  if (fw_Failed(flushed) && m_state == UIAPP_STATE_STORAGE) return 0;
  return 1;
}

void uiBrowserApp::OnStorageEvent(stEventRecord* record, void* context) {
  auto* app = static_cast<uiBrowserApp*>(context);
  if (!record || !app || app != Current()) return;
  if (record->code != STG_EVENT_FLUSH_END || app->m_state != UIAPP_STATE_STORAGE) return;
  app->EndStop();
}

void uiBrowserApp::EndStop() {
  m_state = UIAPP_STATE_ENDED;
  ui_StopApplication();
}

// ------------------------------------------------------------ uiApplication

uiWindow* uiBrowserApp::GetMainFrame() { return m_mainFrame; }

IResourceManager* uiBrowserApp::GetResourceManager() { return m_resourceManager; }

uint32_t uiBrowserApp::OpenWindowCount() const { return m_mainFrame ? m_mainFrame->WindowCount() : 0; }
