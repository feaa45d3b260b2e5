// The library's start, its message path into the engine and its shutdown.
#pragma once

#include <cstdint>

#include "framework/fwTypes.h"

// Process-wide library state (all on the host's UI thread).
struct fwLibraryState {
  HWND exportWindow;
  HWND portWindow;
  HWND frameworkWindow;
  uint8_t started;
  uint8_t active;
  HMODULE module;  // set when the library is attached to the process
};
fwLibraryState& fw_LibraryState();

void fw_BrowserStart(HWND window, uintptr_t parameter, fwHostCallbacks* callbacks);
// The same start for the widget runner's application "widgetuiapp": start
// parameter 2 with the host's callbacks, or 0 without callbacks.
void fw_WidgetStart(HWND window, fwHostCallbacks* callbacks);
// Starts an application by name through the system interface; its result.
fwResult fw_StartApplication(const char* name, const char* idText, uintptr_t parameter,
                             fwHostCallbacks* callbacks);
// The library's entry hook: keeps the module handle on process attach
// (reason 1); always 1.
int fw_DllMainHook(HMODULE module, uint32_t reason);
fwResult fw_StartFramework(HWND window, uintptr_t heapSize, uintptr_t p1, uintptr_t p2, uintptr_t p3);
fwResult fw_PostEvent(fwHostMessage* record);
fwResult fw_OnApplicationExit(uintptr_t a, uintptr_t b);
fwResult fw_ShutdownFramework();
fwAppState* fw_GetAppState();

// The host message handler: filters a host message and hands what passes to
// fw_PostEvent.
fwResult fw_HandleHostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The browser handle word published by the browser view (0 while none).
uintptr_t fw_GetBrowserHandle();
void fw_SetBrowserHandle(uintptr_t handle);

// The graphics service singleton pointer, cleared at every browser start so
// the service is created anew in each run; the graphics service registers
// the function that clears it.
void fw_ResetGraphicsService();
void fw_SetGraphicsServiceReset(void (*reset)());

constexpr uintptr_t FW_BROWSER_HEAP_LIMIT = 0x2800000;
constexpr uintptr_t FW_WIDGET_HEAP_LIMIT = 0x1e00000;
