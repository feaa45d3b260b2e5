// A shared library with its own copy of the platform layer and only one
// visible symbol, loaded by the test host's tests the way the host program
// loads the browser library: its window calls must reach the windows and
// queues of the program that loaded it.
#include "platform/win32/win32.h"

extern "C" __attribute__((visibility("default"))) LRESULT corvane_library_copy_touch(HWND host) {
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
