// The calling thread's focus and active window, the foreground window, and
// the input panel. They lock the process-wide state as win32_window.cpp does.
#include <cstring>

#include "platform/win32/win32_window_internal.h"

namespace corvane::win32::detail {
namespace {

// Sends the focus change messages after the thread's focus moved from `old`
// to `now`.
void SendFocusChange(uint32_t old, uint32_t now) {
  if (old) CallProc(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(ToHwnd(now)), 0);
  if (now) CallProc(now, WM_SETFOCUS, reinterpret_cast<WPARAM>(ToHwnd(old)), 0);
}

}  // namespace
}  // namespace corvane::win32::detail

using namespace corvane::win32::detail;

// ---------------------------------------------------------------------------
// Focus and activation

extern "C" HWND SetFocus(HWND hwnd) {
  uint32_t h = H(hwnd);
  auto q = QueueOfCurrentThread();
  if (!q) return nullptr;
  uint32_t old;
  {
    std::lock_guard lk(S().mu);
    if (h && !ThreadWindowOrFailLocked(h)) return nullptr;
    std::lock_guard ql(q->mu);
    old = q->focus;
    if (old == h) return ToHwnd(old);
    q->focus = h;
  }
  SendFocusChange(old, h);
  return ToHwnd(old);
}

// A window of the calling thread's input state (focus, active window),
// forgotten once it is destroyed.
static HWND InputWindowOfThisThread(uint32_t Queue::*which) {
  auto q = QueueOfCurrentThread();
  if (!q) return nullptr;
  std::lock_guard lk(S().mu);
  std::lock_guard ql(q->mu);
  uint32_t& h = (*q).*which;
  if (h && !LocalWindowLocked(h)) h = 0;
  return ToHwnd(h);
}

extern "C" HWND GetFocus(void) { return InputWindowOfThisThread(&Queue::focus); }

extern "C" HWND SetActiveWindow(HWND hwnd) {
  uint32_t h = H(hwnd);
  auto q = QueueOfCurrentThread();
  if (!q) return nullptr;
  uint32_t old;
  {
    std::lock_guard lk(S().mu);
    if (h) {
      if (!ThreadWindowOrFailLocked(h)) return nullptr;
      h = TopLevelOfLocked(h);
    }
    std::lock_guard ql(q->mu);
    old = q->active;
    if (old && !LocalWindowLocked(old)) old = 0;
    q->active = h;
    if (h) S().foreground = h;
  }
  if (old != h) {
    if (old) CallProc(old, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(ToHwnd(h)));
    if (h) CallProc(h, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(ToHwnd(old)));
  }
  return ToHwnd(old);
}

extern "C" HWND GetActiveWindow(void) { return InputWindowOfThisThread(&Queue::active); }

// The lowest bit of the handle asks the device's platform to activate the
// window's owned windows as well; handles here never have it set, so it is
// simply cleared.
extern "C" BOOL SetForegroundWindow(HWND hwnd) {
  uint32_t h = H(hwnd) & ~1u;
  pid_t tid;
  {
    std::lock_guard lk(S().mu);
    Window* w = WindowOrFailLocked(h);
    if (!w) return FALSE;
    if (!w->remote) {
      h = TopLevelOfLocked(h);
      tid = WindowLocked(h)->tid;
    } else {
      tid = -1;
    }
  }
  if (tid == -1) return RemoteForeground(h);
  if (tid == CurrentTid()) {
    SetActiveWindow(ToHwnd(h));
    return TRUE;
  }
  // A window of another thread: activate it on its own thread.
  std::shared_ptr<Queue> q;
  uint32_t old = 0;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(h);
    if (!w) return FALSE;
    q = w->queue;
    std::lock_guard ql(q->mu);
    old = q->active;
    q->active = h;
    S().foreground = h;
  }
  if (old != h) SendMessageW(ToHwnd(h), WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(ToHwnd(old)));
  return TRUE;
}

extern "C" HWND GetForegroundWindow(void) {
  std::lock_guard lk(S().mu);
  if (S().foreground && !WindowLocked(S().foreground)) S().foreground = 0;
  return ToHwnd(S().foreground);
}


// ---------------------------------------------------------------------------
// The input panel: the panel takes the lower part of the screen while it is on.

static void FillSipLocked(SIPINFO* info) {
  SIZE sc = ScreenSizeLocked();
  LONG panel = sc.cy / 3;
  info->fdwFlags = S().sipFlags;
  info->rcSipRect = RECT{0, sc.cy - panel, sc.cx, sc.cy};
  info->rcVisibleDesktop = RECT{0, 0, sc.cx, (S().sipFlags & SIPF_ON) ? sc.cy - panel : sc.cy};
  info->dwImDataSize = 0;
}

extern "C" BOOL SipGetInfo(SIPINFO* info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lk(S().mu);
  FillSipLocked(info);
  return TRUE;
}

extern "C" BOOL SipSetInfo(SIPINFO* info) {
  if (!info || info->cbSize != sizeof(SIPINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lk(S().mu);
  S().sipFlags = info->fdwFlags & (SIPF_ON | SIPF_DOCKED | SIPF_LOCKED);
  return TRUE;
}

extern "C" BOOL SipShowIM(DWORD flags) {
  std::lock_guard lk(S().mu);
  if (flags == SIPF_ON)
    S().sipFlags |= SIPF_ON;
  else if (flags == SIPF_OFF)
    S().sipFlags &= ~static_cast<DWORD>(SIPF_ON);
  else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}
