#include "framework/fwStart.h"

#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwShared.h"
#include "framework/ids/fwMessages.h"
#include "framework/port/fwPlatformMemory.h"
#include "framework/fwISystem.h"
#include "platform/win32/win32.h"

namespace {
fwLibraryState g_state = {};
uintptr_t g_browserHandle = 0;
void (*g_graphicsReset)() = nullptr;

// The port's start: the screen buffer is blitted into the host window.
void PortStart(HWND window) { fw_SetScreenWindow(window); }

// The port's shutdown: the library is neither started nor active any more,
// and the host window is repainted at once.
fwResult PortShutdown() {
  g_state.started = 0;
  g_state.active = 0;
  RedrawWindow(g_state.portWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  return FW_PORT_OK;
}
}  // namespace

fwLibraryState& fw_LibraryState() { return g_state; }
uintptr_t fw_GetBrowserHandle() { return g_browserHandle; }
void fw_SetBrowserHandle(uintptr_t handle) { g_browserHandle = handle; }

// The graphics service registers its reset when it is linked in.
void fw_SetGraphicsServiceReset(void (*reset)()) { g_graphicsReset = reset; }
void fw_ResetGraphicsService() {
  if (g_graphicsReset) g_graphicsReset();
}

fwAppState* fw_GetAppState() {
  bool created = false;
  void* mem = fw_AllocSharedAppState(sizeof(fwAppState), &created);
  return static_cast<fwAppState*>(mem);
}

fwResult fw_StartFramework(HWND window, uintptr_t heapSize, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  fw_CreateSharedContext();
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->Start(heapSize, p1, p2, p3);
  g_state.frameworkWindow = window;
  PortStart(window);
  if (ISystem* sys = fw_GetSystem()) {
    sys->SetHostWindow(window, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    sys->SetExitCallback(fw_OnApplicationExit);
  }
  if (fwAppState* app = fw_GetAppState()) app->running = (app->running & ~0xFFu) | 1u;
  return FW_PORT_OK;
}

namespace {
// The start shared by the browser and the widget runner: nothing while the
// library runs; otherwise the framework with the heap limit, a fresh graphics
// service and the named application.
void StartLibrary(HWND window, uintptr_t heapLimit, const char* application, uintptr_t parameter,
                  fwHostCallbacks* callbacks) {
  if (g_state.started) {
    // The application may have ended itself in a drain that no host message
    // followed yet (a stop that finished later, off the host's call): its
    // shutdown is completed now instead of refusing the new start.
    fwAppState* app = fw_GetAppState();
    if (app && (app->running & 0xFFu) == 1) return;
    fw_ShutdownFramework();
  }
  g_state.started = 1;
  g_state.portWindow = window;
  fw_StartFramework(window, heapLimit, 0, 0, 0);
  fw_ResetGraphicsService();
  fw_StartApplication(application, "0x00000000", parameter, callbacks);
}
}  // namespace

void fw_BrowserStart(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks) {
  StartLibrary(window, FW_BROWSER_HEAP_LIMIT, "browseruiapp", parameter, callbacks);
}

void fw_WidgetStart(HWND window, fwHostCallbacks* callbacks) {
  StartLibrary(window, FW_WIDGET_HEAP_LIMIT, "widgetuiapp", callbacks ? 2 : 0, callbacks);
}

fwResult fw_StartApplication(const char* name, const char* idText, uintptr_t parameter,
                             fwHostCallbacks* callbacks) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->StartApplication(name, idText, parameter, callbacks) : FW_PORT_FAIL;
}

int fw_DllMainHook(HMODULE module, uint32_t reason) {
  if (reason == 1) g_state.module = module;
  return 1;
}

fwResult fw_OnApplicationExit(uintptr_t a, uintptr_t b) {
  fwAppState* app = fw_GetAppState();
  if (!app) return FW_FAIL;
  app->running &= ~0xFFu;
  app->exitArg1 = a;
  app->exitArg2 = b;
  return FW_OK;
}

fwResult fw_PostEvent(fwHostMessage* record) {
  fwAppState* app = fw_GetAppState();
  if (!app) return FW_PORT_FAIL;
  fwResult r = FW_PORT_OK;
  if ((app->running & 0xFFu) == 1) {
    ISystem* sys = fw_GetSystem();
    r = sys ? sys->PostEvent(record) : FW_PORT_FAIL;
  }
  // The application may have ended during this dispatch.
  app = fw_GetAppState();
  if (!app || (app->running & 0xFFu) != 1) return fw_ShutdownFramework();
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->UnloadIdleComponents();
  return r;
}

fwResult fw_ShutdownFramework() {
  if (!fw_GetAppState()) return FW_PORT_FAIL;
  fwResult r = PortShutdown();
  if (ISystem* sys = fw_GetSystem()) sys->SetExitCallback(nullptr);
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->Stop();
  if (g_state.frameworkWindow) PostMessageW(g_state.frameworkWindow, WM_CB_ENGINE_CLOSED, 0, 0);
  return r;
}
