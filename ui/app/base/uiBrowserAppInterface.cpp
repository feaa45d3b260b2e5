// The running browser application as the lower floors see it (see
// uiBrowserAppInterface.h).
#include "ui/app/base/uiBrowserAppInterface.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// The application that is alive: the completions of the network and the
// storage carry the application as their context and may arrive after it
// went (a storage notice of a later flush), so they check it against this.
uiBrowserAppInterface* g_liveApp = nullptr;

}  // namespace

void ui_RegisterBrowserApp(uiBrowserAppInterface* app) { g_liveApp = app; }

void ui_UnregisterBrowserApp(uiBrowserAppInterface* app) {
  if (g_liveApp == app) g_liveApp = nullptr;
}

uiBrowserAppInterface* ui_RunningBrowserApp() { return g_liveApp; }

uiWindow* ui_RunningMainFrame() { return g_liveApp ? g_liveApp->GetMainFrame() : nullptr; }

void ui_RequestStop() {
  uiBrowserAppInterface* app = g_liveApp;
  if (!app) return;
  uiWindow* frame = app->GetMainFrame();
  fwEvent event = {EV_APP_STOP_REQUEST, 0, 0, 0};
  if (uiDeferredRelease::Depth() == 0 || !frame || !frame->Native() || fw_Failed(frame->Native()->PostEvent(&event))) {
    app->Stop();
  }
}

void ui_StopApplication() {
  if (g_liveApp && g_liveApp->OpenWindowCount() > 0) return;
  if (ISystem* system = fw_GetSystem()) system->StopApplication("browseruiapp", 0, 0, 0);
}
