// The windows' extra words, their procedures and the default procedure, and
// their text. They lock the process-wide state as win32_window.cpp does.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/win32/win32_window_internal.h"

namespace corvane::win32::detail {
namespace {

// Holds what a window's handle leads to beyond its geometry: attribute words, extra bytes, window
// procedure, font and title. The get and set calls read or swap these fields under the state lock,
// while the text calls go through SendMessageW, so the window's own procedure answers first and
// DefWindowProcW touches the stored text only if the message reaches it. That lock is a plain
// mutex and cannot be taken twice by one thread, so it must be released before any message is sent
// or procedure run. A new title on a window without WS_CHILD is announced again, because other
// processes look windows up by title.
void SetTextLocked(uint32_t h, Window& w, std::u16string text) {
  w.text = std::move(text);
  if (!(w.style & WS_CHILD)) AnnounceLocked(h, w);
}

}  // namespace
}  // namespace corvane::win32::detail

using namespace corvane::win32::detail;

// ---------------------------------------------------------------------------
// Window words and procedures

// A word of the window's extra bytes, sizeof(T) wide at `index`: answers the
// word and, given a value, replaces it. Outside the extra bytes: 0 after
// ERROR_INVALID_INDEX.
template <class T>
static T ExtraWordLocked(Window& w, int index, const T* value) {
  // The sign is tested first because a negative index would turn into a huge size_t, and the sum
  // could wrap past the check. With 8 extra bytes, a 4-byte word fits at index 4 (4 + 4 = 8), but
  // an 8-byte word there does not (12 > 8).
  if (index < 0 || static_cast<size_t>(index) + sizeof(T) > w.extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  T old;
  // The index need not be a multiple of the word's size, so the bytes are copied rather than read
  // through a possibly misaligned pointer.
  memcpy(&old, w.extra.data() + index, sizeof old);
  if (value) memcpy(w.extra.data() + index, value, sizeof *value);
  return old;
}

extern "C" LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowOrFailLocked(H(hwnd));
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT: return static_cast<LONG_PTR>((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return w->id;
    // Going through LONG extends the sign: a style with WS_POPUP (0x80000000) comes back as a
    // negative LONG_PTR.
    case GWL_STYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE: return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
    case GWLP_USERDATA: return w->userData;
    default: return ExtraWordLocked<LONG_PTR>(*w, index, nullptr);
  }
}

extern "C" LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowOrFailLocked(H(hwnd));
  if (!w) return 0;
  // The previous value may itself be 0, so the error is cleared to let the caller tell that from a
  // failure.
  SetLastError(ERROR_SUCCESS);
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
      }
      // The old procedure is returned so that a subclassing caller can forward messages to it with
      // CallWindowProcW.
      return reinterpret_cast<LONG_PTR>(std::exchange(w->proc, reinterpret_cast<WNDPROC>(value)));
    case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(std::exchange(w->instance, reinterpret_cast<HINSTANCE>(value)));
    case GWLP_ID: return std::exchange(w->id, value);
    case GWL_STYLE: {
      // Visibility changes through ShowWindow; the child bit stays as created.
      DWORD keep = WS_VISIBLE | WS_CHILD;
      // With style 0x50000000 (child, visible) and value 0x00010000, the stored style becomes
      // 0x50010000 and the answer is 0x50000000.
      return static_cast<LONG>(std::exchange(w->style, (w->style & keep) | (static_cast<DWORD>(value) & ~keep)));
    }
    case GWL_EXSTYLE: return static_cast<LONG>(std::exchange(w->exStyle, static_cast<DWORD>(value)));
    case GWLP_USERDATA: return std::exchange(w->userData, value);
    default: return ExtraWordLocked<LONG_PTR>(*w, index, &value);
  }
}

// The 32-bit words: a procedure address does not fit in them, so GWL_WNDPROC
// and GWL_HINSTANCE are refused (use the Ptr forms); the other negative
// indexes are the pointer-sized words cut to 32 bits.
static bool FitsInLong(int index) {
  if (index != GWL_WNDPROC && index != GWL_HINSTANCE) return true;
  SetLastError(ERROR_INVALID_INDEX);
  return false;
}

extern "C" LONG GetWindowLongW(HWND hwnd, int index) {
  if (!FitsInLong(index)) return 0;
  // Negative indexes are handed on before locking, since the callee takes the same mutex itself.
  if (index < 0) return static_cast<LONG>(GetWindowLongPtrW(hwnd, index));
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowOrFailLocked(H(hwnd));
  return w ? ExtraWordLocked<LONG>(*w, index, nullptr) : 0;
}

extern "C" LONG SetWindowLongW(HWND hwnd, int index, LONG value) {
  if (!FitsInLong(index)) return 0;
  // The value is sign-extended on the way: -1 as user data sets all bits of the pointer-sized
  // word.
  if (index < 0) return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowOrFailLocked(H(hwnd));
  if (!w) return 0;
  SetLastError(ERROR_SUCCESS);
  return ExtraWordLocked<LONG>(*w, index, &value);
}

extern "C" LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

// Each case locks only around its own field access; the cases that call other window functions
// hold no lock.
extern "C" LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  uint32_t h = H(hwnd);
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName) {
        std::lock_guard lk(S().mu);
        // The name is stored directly, so this step announces nothing.
        if (Window* w = LocalWindowLocked(h)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    case WM_SETTEXT: {
      std::lock_guard lk(S().mu);
      Window* w = LocalWindowLocked(h);
      if (!w) return FALSE;
      SetTextLocked(h, *w, FromW(reinterpret_cast<LPCWSTR>(lParam)));
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      // A zero count must leave here, because wParam - 1 below would wrap to a huge limit.
      if (!buf || wParam == 0) return 0;
      std::lock_guard lk(S().mu);
      Window* w = LocalWindowLocked(h);
      if (!w) return 0;
      // The count includes the terminator: "Hello" with wParam 4 copies "Hel", writes the 0 at
      // buf[3] and answers 3.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::copy_n(w->text.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard lk(S().mu);
      Window* w = LocalWindowLocked(h);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // The empty BeginPaint and EndPaint pair validates the update area; without it WM_PAINT
      // would keep coming back.
      if (BeginPaint(hwnd, &ps)) EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      RECT r;
      if (!GetClientRect(hwnd, &r)) return 0;
      // Answering 0 tells the sender that the background was not erased, as when the class has no
      // brush.
      return FillWindowBackground(hwnd, reinterpret_cast<HDC>(wParam), r) ? 1 : 0;
    }
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SETFONT: {
      std::lock_guard lk(S().mu);
      if (Window* w = LocalWindowLocked(h)) w->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    }
    case WM_GETFONT: {
      std::lock_guard lk(S().mu);
      Window* w = LocalWindowLocked(h);
      return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    default: return 0;
  }
}

extern "C" BOOL SetWindowTextW(HWND hwnd, LPCWSTR text) {
  {
    std::lock_guard lk(S().mu);
    Window* w = WindowLocked(H(hwnd));
    // WindowLocked also finds remote windows, which lets a live window of another process fail
    // differently from a stale handle.
    if (!w || w->remote) {
      SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
  }
  return SendMessageW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

extern "C" int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount) {
  if (!buffer || maxCount <= 0) return 0;
  {
    std::lock_guard lk(S().mu);
    Window* w = WindowLocked(H(hwnd));
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      buffer[0] = 0;
      return 0;
    }
    // The buffer's address means nothing in another process, so a remote window is answered from
    // the text kept in its local entry, cut to maxCount - 1 characters.
    if (w->remote) {
      size_t n = std::min(w->text.size(), static_cast<size_t>(maxCount - 1));
      std::copy_n(w->text.data(), n, buffer);
      buffer[n] = 0;
      return static_cast<int>(n);
    }
  }
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

extern "C" int GetWindowTextLengthW(HWND hwnd) {
  {
    std::lock_guard lk(S().mu);
    Window* w = WindowOrFailLocked(H(hwnd));
    if (!w) return 0;
    // As in GetWindowTextW, a remote window's length comes from the local entry and no message is
    // sent.
    if (w->remote) return static_cast<int>(w->text.size());
  }
  return static_cast<int>(SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0));
}
