// The host's binding to the browser library (see hsEngineLibrary.h). UI thread.
#include "host/binding/hsEngineLibrary.h"

#include <climits>
#include <new>

#include "framework/ids/fwMessages.h"
#include "platform/win32/win32_debug.h"

namespace {

// Both the start text's pointer and the returned browser handle cross this call as plain integers.
typedef uintptr_t (*InitializeFn)(HWND window, uintptr_t startParameter, fwHostCallbacks* frame);

EngineLibrary g_engine{};

// The caller names the function type, which must match the export's real signature since nothing
// checks it. A missing export gives null.
template <class F>
F LookUp(HMODULE module, const char16_t* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddressW(module, name)));
}

// A table call goes through only for the stored handle.
const IBrowserControl* Table(fwBrowserHandle* browser) {
  // The null test comes first because a null argument would otherwise equal a null stored handle
  // and be dereferenced below.
  if (!g_engine.browser || browser != g_engine.browser) return nullptr;
  return browser->control;
}

constexpr UINT kCodePageUtf8 = 65001;

}  // namespace

// Hands out the live record, not a copy, so a held reference shows later starts, finalizes and
// frees.
const EngineLibrary& cbi_EngineLibrary() { return g_engine; }

// Starts the browser at most once per loaded library. A running browser is handed back with
// CBI_ALREADY_STARTED, and a module loaded without a handle is refused until cbi_FreeEngineLibrary
// clears the record. Only a failed load leaves the record empty, so that the next call tries
// again.
int cbi_Browser_Initilize(HWND parentWindow, HWND browserWindow, const char* startText,
                          fwBrowserHandle** outBrowser) {
  if (!parentWindow || !browserWindow || !outBrowser) {
    Corvane_DebugPrintf(
        "[CORVANE7] cbi_Browser_Initilize() Invalid Handle. a_hParentWnd[%p] a_hWnd[%p] a_phBrowser[%p]\n",
        static_cast<void*>(parentWindow), static_cast<void*>(browserWindow), static_cast<void*>(outBrowser));
    return CBI_INVALID_ARGUMENT;
  }
  if (g_engine.browser) {
    *outBrowser = g_engine.browser;
    Corvane_DebugPrintf("[CORVANE7] cbi_Browser_Initilize() Already Exist. a_phBrowser[%p]\n",
                        static_cast<void*>(outBrowser));
    return CBI_ALREADY_STARTED;
  }
  if (g_engine.module) {
    // Loaded before without a handle: neither loaded nor searched again.
    Corvane_DebugPrintf("[CORVANE7] cbi_Browser_Initilize() GetProcAddress Fail\n");
    return CBI_NO_ENTRY;
  }
  g_engine.module = LoadLibraryW(u"CorvaneWM.dll");
  Corvane_DebugPrintf("[CORVANE7] cbi_Browser_Initilize() LoadLibrary Result[%d]\n",
                      static_cast<int>(GetLastError()));
  if (!g_engine.module) return CBI_LOAD_FAILED;

  auto initialize = LookUp<InitializeFn>(g_engine.module, u"Browser_Initilize");
  // Only the start entry is required. The others may stay null, and the wrappers for finalize and
  // events test them before calling.
  g_engine.finalize = LookUp<decltype(g_engine.finalize)>(g_engine.module, u"Browser_Finalize");
  g_engine.onEvent = LookUp<decltype(g_engine.onEvent)>(g_engine.module, u"Browser_OnEvent");
  g_engine.selectEvent = LookUp<decltype(g_engine.selectEvent)>(g_engine.module, u"Browser_SelectEvent");
  g_engine.dispatchSocketEvent =
      LookUp<decltype(g_engine.dispatchSocketEvent)>(g_engine.module, u"Browser_DispatchSocketEvent");
  if (!initialize) {
    Corvane_DebugPrintf("[CORVANE7] cbi_Browser_Initilize() GetProcAddress Fail\n");
    // The module stays recorded, so later calls end at the check above with the same answer.
    return CBI_NO_ENTRY;
  }

  // The library copies the frame during the call.
  fwHostCallbacks frame{};
  frame.parent = parentWindow;
  frame.query = cbi_HostQuery;
  frame.notify = cbi_HostNotify;
  frame.request = cbi_HostRequest;
  frame.identity = cbi_HostIdentity;
  frame.exchangeText = cbi_HostTextExchange;
  // The stored handle is still null during this call, so callbacks made from inside it send
  // nothing: the query answers 0 and the text exchange -1.
  uintptr_t handle = initialize(browserWindow, reinterpret_cast<uintptr_t>(startText), &frame);
  // A null handle is stored as it came: the wrappers then do nothing.
  g_engine.browser = reinterpret_cast<fwBrowserHandle*>(handle);
  *outBrowser = g_engine.browser;

  // Shown only after the handle is stored: UpdateWindow sends its paint message directly, and
  // cbi_Browser_OnEvent drops messages while no handle is stored.
  ShowWindow(browserWindow, SW_SHOW);
  UpdateWindow(browserWindow);
  Corvane_DebugPrintf("[CORVANE7] cbi_Browser_Initilize() Success\n");
  return CBI_STARTED;
}

// True means the message was passed on, not that the library handled it; the library's own result
// is dropped.
bool cbi_Browser_OnEvent(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!g_engine.browser || !g_engine.onEvent) return false;
  g_engine.onEvent(window, message, wParam, lParam);
  return true;
}

// The window serves only as a guard. The module stays loaded afterwards, so a new start answers
// CBI_NO_ENTRY until the library is freed.
bool cbi_Browser_Finalize(HWND window) {
  if (!window) return false;
  bool called = false;
  if (g_engine.browser && g_engine.finalize) {
    // Called while the handle is still stored, so callbacks the library makes while ending still
    // reach the window.
    g_engine.finalize();
    called = true;
  }
  g_engine.browser = nullptr;
  return called;
}

int cbi_FreeEngineLibrary() {
  if (g_engine.module) FreeLibrary(g_engine.module);
  // Clears the entry pointers together with the module they point into, and lets the next start
  // load it again.
  g_engine = EngineLibrary{};
  return 1;
}

// 0 means either that there is no page to go back to or that this is not the running browser's
// handle.
int32_t cbi_CanGoBack(fwBrowserHandle* browser) {
  const IBrowserControl* t = Table(browser);
  return t ? t->CanGoBack(browser) : 0;
}

int32_t cbi_CanGoForward(fwBrowserHandle* browser) {
  const IBrowserControl* t = Table(browser);
  return t ? t->CanGoForward(browser) : 0;
}

// 1 says only that the call was made, not that the page loaded; the other commands below answer
// the same way.
int32_t cbi_Navigate(fwBrowserHandle* browser, const char* urlUtf8) {
  const IBrowserControl* t = Table(browser);
  if (!t || !urlUtf8) return 0;
  t->Navigate(browser, urlUtf8);
  return 1;
}

int32_t cbi_Stop(fwBrowserHandle* browser) {
  const IBrowserControl* t = Table(browser);
  if (!t) return 0;
  t->Stop(browser);
  return 1;
}

int32_t cbi_Reload(fwBrowserHandle* browser) {
  const IBrowserControl* t = Table(browser);
  if (!t) return 0;
  t->Reload(browser);
  return 1;
}

int32_t cbi_GoBack(fwBrowserHandle* browser) {
  const IBrowserControl* t = Table(browser);
  if (!t) return 0;
  t->GoBack(browser);
  return 1;
}

int32_t cbi_GoForward(fwBrowserHandle* browser) {
  const IBrowserControl* t = Table(browser);
  if (!t) return 0;
  t->GoForward(browser);
  return 1;
}

int32_t cbi_SetFlag(fwBrowserHandle* browser, int flag) {
  const IBrowserControl* t = Table(browser);
  // Only the low byte is passed on: 257 arrives as 1 and -1 as 255.
  if (!t) return 0;
  t->SetHostFlag(browser, static_cast<uint8_t>(flag & 0xFF));
  return 1;
}

intptr_t cbi_HostQuery(HWND window, intptr_t value) {
  if (!g_engine.browser || !window || !value) return 0;
  intptr_t answer = 0;
  // The window writes its answer through this pointer to a local, which works because SendMessageW
  // returns only after the message is handled. If nothing is written, the answer stays 0.
  SendMessageW(window, WM_CB_HOST_QUERY, static_cast<WPARAM>(value), reinterpret_cast<LPARAM>(&answer));
  return answer;
}

void cbi_HostNotify(HWND window, void* record) {
  if (!g_engine.browser || !window || !record) return;
  const auto* status = static_cast<const fwHostNotifyRecord*>(record);
  // QBrowser reads the first number as the part done and the second as the total: 50 and 200 show
  // as 25 percent.
  SendMessageW(window, WM_CB_HOST_NOTIFY, static_cast<WPARAM>(status->previousBytes),
               static_cast<LPARAM>(status->currentBytes));
}

void cbi_HostRequest(HWND window) {
  if (!g_engine.browser || !window) return;
  SendMessageW(window, WM_CB_HOST_REQUEST, 0, 0);
}

// Needs no running browser, unlike the other callbacks.
void* cbi_HostIdentity(void* value) { return value; }

// Lends the library's UTF-8 text to the window as UTF-16 and writes the edited text back into the
// same buffer. Success answers the capacity, not the text's length. With capacity 4, "abc" and its
// zero fit and give 4, while "abcd" needs 5 bytes and gives an empty text and -1.
intptr_t cbi_HostTextExchange(HWND window, void* record) {
  if (!g_engine.browser || !window || !record) return -1;
  auto* text = static_cast<fwHostTextRecord*>(record);
  const intptr_t capacity = text->capacity;
  // The conversions count in int; a capacity they cannot hold is refused.
  if (!text->text || capacity < 0 || capacity >= INT_MAX) return -1;
  char16_t* wide = new (std::nothrow) char16_t[static_cast<size_t>(capacity) + 1]();
  if (!wide) return -1;
  // At most `capacity` units: the last unit stays the terminating zero.
  MultiByteToWideChar(kCodePageUtf8, 0, text->text, -1, wide, static_cast<int>(capacity));

  // Only the characters in the wide buffer come back; changes the window makes to the record's own
  // fields are not read.
  fwHostWideTextRecord message{capacity, wide, text->left, text->top, text->right, text->bottom};
  SendMessageW(window, WM_CB_HOST_TEXT, reinterpret_cast<WPARAM>(&message), 0);

  // The window may have changed the text; it must come back whole and
  // terminated, else the caller gets an empty text and -1.
  wide[capacity] = 0;
  intptr_t answer = capacity;
  // Tested apart because a zero size makes WideCharToMultiByte report the needed length instead of
  // failing, and there is no room even for a terminator.
  if (capacity == 0) {
    answer = -1;
  } else if (WideCharToMultiByte(kCodePageUtf8, 0, wide, -1, text->text, static_cast<int>(capacity), nullptr,
                                 nullptr) == 0) {
    text->text[0] = '\0';
    answer = -1;
  }
  delete[] wide;
  return answer;
}
