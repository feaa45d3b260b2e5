// The single-line edit control of the window class "EDIT": its text,
// selection, length limit, password character, read-only state and font,
// typing through WM_CHAR and WM_KEYDOWN, and the notifications it sends to its
// parent (WM_COMMAND with EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE, EN_CHANGE,
// EN_MAXTEXT).
#include <algorithm>

#include "platform/win32/win32_window_internal.h"

namespace corvane::win32::detail {

struct EditState {
  std::u16string text;
  DWORD selStart = 0;
  DWORD selEnd = 0;
  DWORD limit = kDefaultLimit;
  char16_t passwordChar = 0;
  bool modified = false;
  HFONT font = nullptr;
  static constexpr DWORD kDefaultLimit = 32767;
  static constexpr DWORD kMaxLimit = 0x7FFFFFFE;
};

namespace {

std::shared_ptr<EditState> StateOf(HWND hwnd, DWORD* style = nullptr) {
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowLocked(H(hwnd));
  if (!w) return nullptr;
  if (style) *style = w->style;
  return w->edit;
}

void Notify(HWND hwnd, WORD code) {
  HWND parent;
  LONG_PTR id;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(H(hwnd));
    if (!w || !(w->style & WS_CHILD) || !w->parent) return;
    parent = ToHwnd(w->parent);
    id = w->id;
  }
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(hwnd));
}

void Changed(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

// Replaces the selection with `ins`, as typing does: the limit holds, the
// caret ends after the inserted text. Answers false when nothing fits.
bool ReplaceSelection(HWND hwnd, EditState& e, std::u16string ins, bool checkLimit) {
  DWORD a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
  size_t keep = e.text.size() - (b - a);
  if (checkLimit && keep + ins.size() > e.limit) {
    size_t room = e.limit > keep ? e.limit - keep : 0;
    if (room == 0 || ins.empty()) {
      Notify(hwnd, EN_MAXTEXT);
      return false;
    }
    ins.resize(room);
    Notify(hwnd, EN_MAXTEXT);
  }
  e.text.replace(a, b - a, ins);
  e.selStart = e.selEnd = static_cast<DWORD>(a + ins.size());
  e.modified = true;
  return true;
}

void Paint(HWND hwnd, EditState& e, DWORD style) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  HWND parent = GetParent(hwnd);
  HBRUSH brush = nullptr;
  if (parent)
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  if (brush)
    FillRect(dc, &client, brush);
  else
    FillWindowBackground(hwnd, dc, client);
  std::u16string shown = e.passwordChar ? std::u16string(e.text.size(), e.passwordChar) : e.text;
  if (!shown.empty()) {
    HGDIOBJ old = e.font ? SelectObject(dc, e.font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    UINT align = (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
    RECT r{client.left + 2, client.top, client.right - 2, client.bottom};
    DrawTextW(dc, shown.c_str(), static_cast<int>(shown.size()), &r, align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto e = std::make_shared<EditState>();
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (cs && cs->lpszName) e->text = cs->lpszName;
    if (cs && (cs->style & ES_PASSWORD)) e->passwordChar = u'*';
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(H(hwnd));
    if (!w) return FALSE;
    w->edit = e;
    return TRUE;
  }
  DWORD style = 0;
  auto e = StateOf(hwnd, &style);
  if (!e) return DefWindowProcW(hwnd, msg, wParam, lParam);
  const DWORD len = static_cast<DWORD>(e->text.size());

  switch (msg) {
    case WM_SETTEXT: {
      auto* t = reinterpret_cast<LPCWSTR>(lParam);
      e->text = FromW(t);
      e->selStart = e->selEnd = 0;
      e->modified = false;
      Changed(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      size_t n = std::min(e->text.size(), static_cast<size_t>(wParam - 1));
      std::copy_n(e->text.data(), n, buf);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(len);

    case WM_CHAR: {
      char16_t ch = static_cast<char16_t>(wParam);
      if (style & ES_READONLY) return 0;
      if (ch == VK_BACK) {
        if (e->selStart == e->selEnd) {
          if (e->selStart == 0) return 0;
          e->selStart--;
        }
        ReplaceSelection(hwnd, *e, u"", false);
        Changed(hwnd);
        return 0;
      }
      if (ch < 0x20) return 0;  // Enter, Tab, Escape and control characters type nothing here
      if ((style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) return 0;
      if ((style & ES_UPPERCASE) && ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
      if ((style & ES_LOWERCASE) && ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
      if (ReplaceSelection(hwnd, *e, std::u16string(1, ch), true)) Changed(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT:
          e->selStart = e->selEnd = (std::min(e->selStart, e->selEnd) > 0 && e->selStart == e->selEnd)
                                        ? e->selStart - 1
                                        : std::min(e->selStart, e->selEnd);
          InvalidateRect(hwnd, nullptr, FALSE);
          return 0;
        case VK_RIGHT:
          e->selStart = e->selEnd =
              (e->selStart == e->selEnd) ? std::min(e->selEnd + 1, len) : std::max(e->selStart, e->selEnd);
          InvalidateRect(hwnd, nullptr, FALSE);
          return 0;
        case VK_HOME: e->selStart = e->selEnd = 0; return 0;
        case VK_END: e->selStart = e->selEnd = len; return 0;
        case VK_DELETE:
          if (style & ES_READONLY) return 0;
          if (e->selStart == e->selEnd) {
            if (e->selEnd >= len) return 0;
            e->selEnd++;
          }
          ReplaceSelection(hwnd, *e, u"", false);
          Changed(hwnd);
          return 0;
        default: return 0;
      }

    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;

    case EM_GETSEL: {
      DWORD a = std::min(e->selStart, e->selEnd), b = std::max(e->selStart, e->selEnd);
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return (a > 0xFFFF || b > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(a, b));
    }
    case EM_SETSEL: {
      auto s = static_cast<int32_t>(static_cast<uint32_t>(wParam));
      auto t = static_cast<int32_t>(static_cast<uint32_t>(lParam));
      if (s < 0) {
        // Only removes the selection; the caret stays.
        e->selStart = e->selEnd;
      } else {
        e->selStart = std::min(static_cast<DWORD>(s), len);
        e->selEnd = t < 0 ? len : std::min(static_cast<DWORD>(t), len);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: {
      if (ReplaceSelection(hwnd, *e, FromW(reinterpret_cast<LPCWSTR>(lParam)), false)) Changed(hwnd);
      return 0;
    }
    case EM_LIMITTEXT:
      e->limit = (wParam == 0 || wParam > EditState::kMaxLimit) ? EditState::kMaxLimit : static_cast<DWORD>(wParam);
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e->limit);
    case EM_SETPASSWORDCHAR: {
      e->passwordChar = static_cast<char16_t>(wParam);
      std::lock_guard lk(S().mu);
      if (Window* w = LocalWindowLocked(H(hwnd))) {
        if (wParam)
          w->style |= ES_PASSWORD;
        else
          w->style &= ~static_cast<DWORD>(ES_PASSWORD);
        InvalidateLocked(H(hwnd), nullptr, true, false);
      }
      return 0;
    }
    case EM_GETPASSWORDCHAR: return e->passwordChar;
    case EM_SETREADONLY: {
      std::lock_guard lk(S().mu);
      if (Window* w = LocalWindowLocked(H(hwnd))) {
        if (wParam)
          w->style |= ES_READONLY;
        else
          w->style &= ~static_cast<DWORD>(ES_READONLY);
      }
      return TRUE;
    }
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wParam != 0; return 0;
    case EM_GETLINECOUNT: return 1;

    case WM_SETFONT:
      e->font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return reinterpret_cast<LRESULT>(e->font);

    case WM_ERASEBKGND: return 1;  // the paint fills the whole control
    case WM_PAINT: Paint(hwnd, *e, style); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace corvane::win32::detail
