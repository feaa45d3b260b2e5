// A double of the browser library for the host's tests: the five exports and
// g_bUseDST, a browser handle with the ten-slot table, every call recorded,
// and a Navigate that calls the host's frame words 1, 2, 3 and 5 from inside,
// as the browser view does. Built twice: whole, and without Browser_Initilize.
#include "tests/host/double/hostDouble.h"

#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "platform/win32/win32.h"

#define DOUBLE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

HostDoubleState g_state;
HWND g_window = nullptr;

// With HOST_DOUBLE_LOG set, the calls that matter to a program test go to
// that file too, one a line, for a test in another process to read.
void Log(const char* what, const char* text = "") {
  const char* path = std::getenv("HOST_DOUBLE_LOG");
  if (!path || !*path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s\n", what, text ? text : "");
    std::fclose(f);
  }
}

void Record(int32_t op, uintptr_t first, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
  if (g_state.callCount >= static_cast<int32_t>(sizeof g_state.calls / sizeof g_state.calls[0])) return;
  g_state.calls[g_state.callCount++] = HostDoubleCall{op, first, {a, b, c}};
}

uintptr_t H(fwBrowserHandle* h) { return reinterpret_cast<uintptr_t>(h); }

int32_t CanGoBack(fwBrowserHandle* h) {
  Record(kOpCanGoBack, H(h));
  return g_state.canGoBack;
}
int32_t CanGoForward(fwBrowserHandle* h) {
  Record(kOpCanGoForward, H(h));
  return g_state.canGoForward;
}
void Navigate(fwBrowserHandle* h, const char* url) {
  Record(kOpNavigate, H(h), reinterpret_cast<uintptr_t>(url));
  Log("navigate", url);
  if (g_state.urlCount < 8 && url) {
    std::strncpy(g_state.urls[g_state.urlCount], url, sizeof g_state.urls[0] - 1);
    ++g_state.urlCount;
  }
  // An address ending in "#double-exit" stands for the user's Exit: the
  // double shuts down as the library then does, posting its closing message.
  if (url && std::strstr(url, "#double-exit") && g_window) {
    Log("exit");
    PostMessageW(g_window, 3028, 0, 0);
    return;
  }
  // A quiet double (for pictures) loads without reporting back.
  if (std::getenv("HOST_DOUBLE_QUIET")) return;
  const fwHostCallbacks& f = g_state.frame;
  if (f.query) g_state.queryAnswer = f.query(f.parent, reinterpret_cast<intptr_t>(url));
  if (f.notify) f.notify(f.parent, &g_state.notify);
  if (f.request) f.request(f.parent);
  if (f.exchangeText) {
    fwHostTextRecord record{g_state.textCapacity, g_state.text, 1, 2, 3, 4};
    g_state.textAnswer = f.exchangeText(f.parent, &record);
  }
}
void Stop(fwBrowserHandle* h) { Record(kOpStop, H(h)); }
void Reload(fwBrowserHandle* h) { Record(kOpReload, H(h)); }
void GoBack(fwBrowserHandle* h) { Record(kOpGoBack, H(h)); }
void GoForward(fwBrowserHandle* h) { Record(kOpGoForward, H(h)); }
void GoHome(fwBrowserHandle* h) { Record(kOpGoHome, H(h)); }
void SetHostFlag(fwBrowserHandle* h, uint8_t flag) {
  Record(kOpSetHostFlag, H(h), flag);
  g_state.hostFlag = flag;
}
uint8_t GetHostFlag(fwBrowserHandle* h) {
  Record(kOpGetHostFlag, H(h));
  return g_state.hostFlag;
}

[[maybe_unused]] const IBrowserControl kTable = {CanGoBack, CanGoForward, Navigate, Stop,        Reload,
                                GoBack,    GoForward,    GoHome,   SetHostFlag, GetHostFlag};
#ifndef HOST_DOUBLE_NO_INITIALIZE
fwBrowserHandle g_handle{&kTable};
#endif

}  // namespace

extern "C" {
__attribute__((visibility("default"))) int32_t g_bUseDST = 1;
}

DOUBLE_EXPORT HostDoubleState* HostDouble_State() { return &g_state; }

#ifndef HOST_DOUBLE_NO_INITIALIZE
DOUBLE_EXPORT uintptr_t Browser_Initilize(void* window, uintptr_t startText, fwHostCallbacks* frame) {
  Record(kOpInitialize, reinterpret_cast<uintptr_t>(window), startText, reinterpret_cast<uintptr_t>(frame));
  if (startText) std::strncpy(g_state.startText, reinterpret_cast<const char*>(startText), sizeof g_state.startText - 1);
  if (frame) g_state.frame = *frame;
  g_window = static_cast<HWND>(window);
  Log("initialize");
  return reinterpret_cast<uintptr_t>(&g_handle);
}
#endif

DOUBLE_EXPORT int Browser_Finalize() {
  Record(kOpFinalize, 0);
  Log("finalize");
  // As the library does once it has shut down.
  if (g_window) PostMessageW(g_window, 3028, 0, 0);
  return 1;
}

DOUBLE_EXPORT int Browser_OnEvent(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  Record(kOpOnEvent, reinterpret_cast<uintptr_t>(window), message, wParam, static_cast<uintptr_t>(lParam));
  // The page, as the library paints it: a red block.
  if (message == WM_PAINT && window) {
    HWND w = static_cast<HWND>(window);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    if (dc) {
      RECT r{kPatternLeft, kPatternTop, kPatternRight, kPatternBottom};
      HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
      FillRect(dc, &r, red);
      DeleteObject(red);
    }
    EndPaint(w, &ps);
  }
  return 1;
}

DOUBLE_EXPORT int Browser_SelectEvent(int32_t timeoutMs) {
  Record(kOpSelectEvent, 0, static_cast<uintptr_t>(timeoutMs));
  return -1;
}

DOUBLE_EXPORT int Browser_DispatchSocketEvent() {
  Record(kOpDispatchSocketEvent, 0);
  return 1;
}
