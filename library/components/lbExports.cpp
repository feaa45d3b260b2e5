// The library's exported entry points: C linkage, default visibility. The
// start hands the component table to the component manager first.
#include <dlfcn.h>
#include <link.h>

#include "framework/fwStart.h"
#include "framework/ids/fwMessages.h"
#include "framework/port/fwSocket.h"
#include "library/components/lbComponentTable.h"
#include "platform/win32/win32.h"
#include "ui/app/base/uiPort.h"

#define CORVANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// The process attach of the module that holds these exports: its handle is
// the one LoadLibraryW gives for it (the dynamic linker's record of the
// module), or the program's own when the exports are linked into it.
__attribute__((constructor)) void OnProcessAttach() {
  Dl_info info;
  struct link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<void*>(&OnProcessAttach), &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP))
    fw_DllMainHook(reinterpret_cast<HMODULE>(map), 1);
}
}  // namespace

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
