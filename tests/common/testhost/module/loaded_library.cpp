// A shared library with one visible symbol, loaded by the test host's tests
// the way the host program loads the browser library. It links the process's
// one platform layer, so its window calls reach the windows and queues of the
// program that loaded it.
#include "platform/win32/win32.h"

extern "C" __attribute__((visibility("default"))) LRESULT corvane_loaded_library_touch(HWND host) {
  LRESULT answer = SendMessageW(host, WM_USER + 1, 7, 0);
  PostMessageW(host, WM_USER + 2, 8, 0);
  SetTimer(host, 99, 10, nullptr);
  HDC dc = GetDC(host);
  RECT r{0, 0, 4, 4};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &r, red);
  DeleteObject(red);
  ReleaseDC(host, dc);
  return answer;
}
