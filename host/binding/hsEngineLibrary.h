// The host's binding to the browser library: loads libCorvaneWM.so through
// the platform layer, starts the browser for the browser widget's window with
// the host's callback frame, and wraps the exports and the browser handle's
// table in guarded calls that do nothing unless the browser runs. One loaded
// library and one browser handle per process; UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwTypes.h"
#include "platform/win32/win32.h"

// The process-wide record of the loaded library; all zero at program start.
struct EngineLibrary {
  HMODULE module;
  fwBrowserHandle* browser;
  int (*finalize)();
  int (*onEvent)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  int (*selectEvent)(int32_t timeoutMs);
  int (*dispatchSocketEvent)();
};

// What the start answers.
enum : int {
  CBI_STARTED = 1,
  CBI_NO_ENTRY = 2,          // no Browser_Initilize, or loaded earlier without a handle
  CBI_INVALID_ARGUMENT = 3,  // a null window or out pointer
  CBI_ALREADY_STARTED = 5,
  CBI_LOAD_FAILED = 6,
};

// The record as it stands (for the host's own checks and its tests).
const EngineLibrary& cbi_EngineLibrary();

int cbi_Browser_Initilize(HWND parentWindow, HWND browserWindow, const char* startText,
                          fwBrowserHandle** outBrowser);
bool cbi_Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool cbi_Browser_Finalize(HWND window);
int cbi_FreeEngineLibrary();

// The handle table, called only for the stored, non-null handle.
int32_t cbi_CanGoBack(fwBrowserHandle* browser);
int32_t cbi_CanGoForward(fwBrowserHandle* browser);
int32_t cbi_Navigate(fwBrowserHandle* browser, const char* urlUtf8);
int32_t cbi_Stop(fwBrowserHandle* browser);
int32_t cbi_Reload(fwBrowserHandle* browser);
int32_t cbi_GoBack(fwBrowserHandle* browser);
int32_t cbi_GoForward(fwBrowserHandle* browser);
int32_t cbi_SetFlag(fwBrowserHandle* browser, int flag);

// The host functions of the callback frame (words 1 to 5). Each sends its
// message synchronously to the window the library passes (frame word 0).
intptr_t cbi_HostQuery(HWND window, intptr_t value);
void cbi_HostNotify(HWND window, void* record);
void cbi_HostRequest(HWND window);
void* cbi_HostIdentity(void* value);
intptr_t cbi_HostTextExchange(HWND window, void* record);
