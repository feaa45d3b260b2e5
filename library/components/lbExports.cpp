// The library's exported entry points: C linkage, default visibility. The
// start hands the component table to the component manager first.
#include "framework/fwStart.h"
#include "framework/ids/fwMessages.h"
#include "framework/port/fwSocket.h"
#include "library/components/lbComponentTable.h"
#include "platform/win32/win32.h"
#include "ui/app/view/uiPort.h"

#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))

CORVANE_EXPORT uintptr_t Browser_Initilize(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks) {
  fwLibraryState& s = fw_LibraryState();
  s.exportWindow = window;
  lb_InstallComponentTable();
  ui_PortNotifyActive(1);
  fw_BrowserStart(window, parameter, callbacks);
  return fw_GetBrowserHandle();
}

CORVANE_EXPORT int Browser_Finalize(void) {
  fwLibraryState& s = fw_LibraryState();
  if (!s.exportWindow) return 0;
  fw_HandleHostMessage(s.exportWindow, WM_CB_FINALIZE, 0, 0);
  return 1;
}

CORVANE_EXPORT int Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT && fw_LibraryState().started) ui_PortNotifyActive(1);
  fw_HandleHostMessage(window, message, wParam, lParam);
  return 1;
}

CORVANE_EXPORT int Browser_SelectEvent(int32_t timeoutMs) { return fw_SocketSelect(timeoutMs); }

CORVANE_EXPORT int Browser_DispatchSocketEvent(void) {
  fw_SocketDispatch();
  return 1;
}
