// Loads the browser library as the host program does, starts it in a
// headless window, passes it messages for a while, writes a picture of the
// window and shuts the library down.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/ids/fwMessages.h"
#include "platform/win32/win32.h"
#include "tests/testhost/testhost.h"

namespace {
typedef uintptr_t (*InitFn)(HWND, uintptr_t, void*);
typedef int (*FinalizeFn)();
typedef int (*OnEventFn)(HWND, UINT, WPARAM, LPARAM);
}  // namespace

int main(int argc, char** argv) {
  const char* target = argc > 1 ? argv[1] : "";
  int seconds = 3;
  if (const char* s = std::getenv("CORVANE_RUN_SECONDS")) seconds = std::atoi(s);
  std::string png = "corvane-screen.png";
  if (const char* p = std::getenv("CORVANE_RUN_PNG")) png = p;

  HMODULE lib = LoadLibraryW(u"CorvaneWM.dll");
  if (!lib) {
    std::fprintf(stderr, "corvane_headless: cannot load libCorvaneWM.so (error %u)\n", unsigned(GetLastError()));
    return 1;
  }
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddressW(lib, u"Browser_Initilize")));
  auto fin = reinterpret_cast<FinalizeFn>(reinterpret_cast<void*>(GetProcAddressW(lib, u"Browser_Finalize")));
  auto onEvent = reinterpret_cast<OnEventFn>(reinterpret_cast<void*>(GetProcAddressW(lib, u"Browser_OnEvent")));
  if (!init || !onEvent) {
    std::fprintf(stderr, "corvane_headless: the library lacks its exports\n");
    return 1;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  {
    corvane::testhost::HeadlessHost host;
    host.SetHandler([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_CB_ENGINE_CLOSED) return 0;  // the library has shut down
      onEvent(w, m, wp, lp);
      return DefWindowProcW(w, m, wp, lp);
    });
    std::printf(
        "corvane_headless: starting the browser library for \"%s\" in "
        "a %dx%d headless window\n",
        target, host.width(), host.height());
    uintptr_t handle = init(host.window(), 0, nullptr);
    std::printf("corvane_headless: browser handle %s\n", handle ? "published" : "not published (no browser view)");
    host.Activate();
    host.Paint();
    host.PumpFor(seconds * 1000);
    if (host.SavePng(png)) std::printf("corvane_headless: window picture in %s\n", png.c_str());
    if (fin) fin();
    bool closed = host.PumpUntil([&] { return host.Count(WM_CB_ENGINE_CLOSED) > 0; }, 3000);
    std::printf("corvane_headless: library %s\n", closed ? "shut down" : "still running at exit");
    host.SetHandler(nullptr);  // the window's last messages must not reach a freed library
  }
  FreeLibrary(lib);
  return 0;
}
