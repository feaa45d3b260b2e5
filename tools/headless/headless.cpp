// Loads the browser library through the host program's binding, starts it in
// a headless window, passes it messages for a while, writes a picture of the
// window and shuts the library down.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/ids/fwMessages.h"
#include "host/binding/hsEngineLibrary.h"
#include "platform/win32/win32.h"
#include "tests/common/testhost/testhost.h"

int main(int argc, char** argv) {
  const char* target = argc > 1 ? argv[1] : "";
  int seconds = 3;
  if (const char* s = std::getenv("CORVANE_RUN_SECONDS")) seconds = std::atoi(s);
  std::string png = "corvane-screen.png";
  if (const char* p = std::getenv("CORVANE_RUN_PNG")) png = p;

  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  {
    corvane::testhost::HeadlessHost host;
    // Every message goes to the library, whether or not it published a
    // browser handle (the host's own wrapper passes messages only with one).
    host.SetHandler([&](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_CB_ENGINE_CLOSED) return 0;  // the library has shut down
      if (const auto onEvent = cbi_EngineLibrary().onEvent) onEvent(w, m, wp, lp);
      return DefWindowProcW(w, m, wp, lp);
    });
    std::printf(
        "corvane_headless: starting the browser library for \"%s\" in "
        "a %dx%d headless window\n",
        target, host.width(), host.height());
    fwBrowserHandle* handle = nullptr;
    const int started = cbi_Browser_Initilize(host.window(), host.window(), "", &handle);
    if (started != CBI_STARTED) {
      std::fprintf(stderr, "corvane_headless: the library did not start (%d, error %u)\n", started,
                   unsigned(GetLastError()));
      return 1;
    }
    std::printf("corvane_headless: browser handle %s\n", handle ? "published" : "not published (no browser view)");
    if (handle && *target) cbi_Navigate(handle, target);
    host.Activate();
    host.Paint();
    host.PumpFor(seconds * 1000);
    if (host.SavePng(png)) std::printf("corvane_headless: window picture in %s\n", png.c_str());
    if (const auto finalize = cbi_EngineLibrary().finalize) finalize();
    bool closed = host.PumpUntil([&] { return host.Count(WM_CB_ENGINE_CLOSED) > 0; }, 3000);
    std::printf("corvane_headless: library %s\n", closed ? "shut down" : "still running at exit");
    host.SetHandler(nullptr);  // the window's last messages must not reach a freed library
  }
  cbi_FreeEngineLibrary();
  return 0;
}
