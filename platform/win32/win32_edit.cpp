// The edit control of the window class "EDIT", single-line or (ES_MULTILINE)
// multi-line with CR LF line breaks: its text, selection, length limit,
// password character, read-only state and font, typing through WM_CHAR and
// WM_KEYDOWN, the caret placed by the pointer and drawn while it has the
// focus, and the notifications it sends to its parent (WM_COMMAND with
// EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE, EN_CHANGE, EN_MAXTEXT).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/win32/win32_window_internal.h"

namespace corvane::win32::detail {

// The state of one control, held by its window through a shared pointer. Selection offsets count
// UTF-16 units and stay within the text. selEnd is where the caret stands, and selStart may lie
// after it, so code that needs the range takes the minimum and maximum.
struct EditState {
  std::u16string text;
  DWORD selStart = 0;
  DWORD selEnd = 0;
  DWORD limit = kDefaultLimit;
  char16_t passwordChar = 0;
  bool modified = false;
  bool focused = false;
  HFONT font = nullptr;
  static constexpr DWORD kDefaultLimit = 32767;
  static constexpr DWORD kMaxLimit = 0x7FFFFFFE;
};

namespace {

// Looks the state up under the window lock and copies the style at the same moment. The lock is
// released on return, while the shared pointer keeps the state alive even if the window goes away
// during the message.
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
    // Only a child window with a parent has someone to notify.
    if (!w || !(w->style & WS_CHILD) || !w->parent) return;
    parent = ToHwnd(w->parent);
    id = w->id;
  }
  // Sent after the lock is released: the parent's handler may send messages back to this control,
  // and StateOf takes the same lock.
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(hwnd));
}

// Called after the text has been changed, so the parent already reads the new text when the
// notifications arrive; EN_UPDATE goes before EN_CHANGE.
void Changed(HWND hwnd) {
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

// Replaces the selection with `ins`, as typing does: the limit holds, the
// caret ends after the inserted text. Answers false when nothing fits.
bool ReplaceSelection(HWND hwnd, EditState& e, std::u16string ins, bool checkLimit) {
  DWORD a = std::min(e.selStart, e.selEnd), b = std::max(e.selStart, e.selEnd);
  // The selected text is about to go, so it does not count against the limit.
  size_t keep = e.text.size() - (b - a);
  if (checkLimit && keep + ins.size() > e.limit) {
    // With a limit of 10 and 8 units kept, room is 2, so a longer insertion is cut to 2 units and
    // the parent is still told. The comparison avoids an unsigned wrap when the text is already
    // longer than the limit, as it can be after WM_SETTEXT.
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

// Lines of a multi-line control: [start, end) ranges of the text between
// CR LF breaks. A single-line control has one line.
struct Line {
  DWORD start;
  DWORD end;
};

// "ab\r\ncd" gives [0, 2) and [4, 6); a lone CR or LF does not break a line. The last line is
// added in every case, so the result is never empty, and LineOf and the painting rely on that.
std::vector<Line> LinesOf(const std::u16string& text, bool multi) {
  std::vector<Line> lines;
  DWORD start = 0;
  if (multi) {
    // Written as i + 1 < size because size - 1 would wrap on an empty text.
    for (DWORD i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == u'\r' && text[i + 1] == u'\n') {
        lines.push_back({start, i});
        start = i + 2;
        ++i;
      }
    }
  }
  lines.push_back({start, static_cast<DWORD>(text.size())});
  return lines;
}

size_t LineOf(const std::vector<Line>& lines, DWORD pos) {
  // A position equal to a line's end belongs to that line, since the caret can stand after its
  // last character. In "ab\r\ncd", position 2 is on the first line and position 4 on the second.
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (pos <= lines[i].end) return i;
  return lines.size() - 1;
}

// Drawing and measuring both go through here, so the caret and pointer positions match the masked
// text when a password character is set.
std::u16string Shown(const EditState& e, DWORD start, DWORD end) {
  return e.passwordChar ? std::u16string(end - start, e.passwordChar) : e.text.substr(start, end - start);
}

// Width of a piece of text in the control's font (0 when nothing can measure).
int TextWidth(HDC dc, const std::u16string& text) {
  if (text.empty()) return 0;
  SIZE size{};
  if (!GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size)) return 0;
  return size.cx;
}

int LineHeight(HDC dc) {
  SIZE size{};
  if (GetTextExtentPoint32W(dc, u"Ag", 2, &size) && size.cy > 0) return size.cy;
  // A positive fallback is needed because PositionAt divides by this height.
  return 16;
}

// The layout of one line: where its text starts on the x axis.
int LineLeft(HDC dc, const EditState& e, const Line& line, DWORD style, const RECT& client) {
  int width = TextWidth(dc, Shown(e, line.start, line.end));
  // Two pixels are kept free on each side. In a client area from 0 to 104, a text 40 wide starts
  // at 2 by default, at 32 when centred and at 62 when right-aligned.
  int inner = (client.right - 2) - (client.left + 2);
  if (style & ES_CENTER) return client.left + 2 + (inner - width) / 2;
  if (style & ES_RIGHT) return client.right - 2 - width;
  return client.left + 2;
}

int LineTop(HDC dc, const RECT& client, size_t index, size_t count, bool multi) {
  int h = LineHeight(dc);
  if (multi) return client.top + static_cast<int>(index) * h;
  (void)count;
  return client.top + ((client.bottom - client.top) - h) / 2;
}

void Paint(HWND hwnd, EditState& e, DWORD style) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(hwnd, &client);
  HWND parent = GetParent(hwnd);
  HBRUSH brush = nullptr;
  // The parent is asked before any text is drawn, so colours it sets on this device context apply
  // to the text and also to the caret, which uses the context's text colour. The brush it returns
  // is not deleted here.
  if (parent)
    brush = reinterpret_cast<HBRUSH>(
        SendMessageW(parent, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  if (brush)
    FillRect(dc, &client, brush);
  else
    FillWindowBackground(hwnd, dc, client);
  // The font must be selected before anything is measured, because line positions and the caret
  // depend on its widths.
  HGDIOBJ old = e.font ? SelectObject(dc, e.font) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  const bool multi = (style & ES_MULTILINE) != 0;
  std::vector<Line> lines = LinesOf(e.text, multi);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::u16string shown = Shown(e, lines[i].start, lines[i].end);
    if (shown.empty()) continue;
    int x = LineLeft(dc, e, lines[i], style, client);
    int y = LineTop(dc, client, i, lines.size(), multi);
    RECT clip{client.left + 2, client.top, client.right - 2, client.bottom};
    ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, shown.c_str(), static_cast<UINT>(shown.size()), nullptr);
  }
  // The caret: a one-pixel bar in the text colour where the next character goes.
  if (e.focused && !(style & ES_READONLY)) {
    DWORD caret = std::min(e.selEnd, static_cast<DWORD>(e.text.size()));
    size_t li = LineOf(lines, caret);
    const Line& line = lines[li];
    // The caret stands after the width of the line's text up to it, measured as shown.
    int x = LineLeft(dc, e, line, style, client) + TextWidth(dc, Shown(e, line.start, caret));
    int y = LineTop(dc, client, li, lines.size(), multi);
    RECT bar{x, y, x + 1, y + LineHeight(dc)};
    HBRUSH caretBrush = CreateSolidBrush(GetTextColor(dc));
    if (caretBrush) {
      FillRect(dc, &bar, caretBrush);
      DeleteObject(caretBrush);
    }
  }
  // The earlier font is put back before the device context is given up.
  if (old) SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

// The text position nearest to a point of the client area.
DWORD PositionAt(HWND hwnd, const EditState& e, DWORD style, int px, int py) {
  HDC dc = GetDC(hwnd);
  // Without a device context nothing can be measured, so the caret goes to the end of the text.
  if (!dc) return static_cast<DWORD>(e.text.size());
  HGDIOBJ old = e.font ? SelectObject(dc, e.font) : nullptr;
  RECT client;
  GetClientRect(hwnd, &client);
  const bool multi = (style & ES_MULTILINE) != 0;
  std::vector<Line> lines = LinesOf(e.text, multi);
  size_t li = 0;
  if (multi) {
    int h = LineHeight(dc);
    li = py < client.top ? 0 : std::min(lines.size() - 1, static_cast<size_t>((py - client.top) / h));
  }
  const Line& line = lines[li];
  int left = LineLeft(dc, e, line, style, client);
  DWORD best = line.start;
  int bestDistance = std::abs(px - left);
  // Tries each boundary between characters and keeps the nearest. With boundaries at 0, 8 and 16,
  // a point at 11 picks 8, being 3 away and not 5. On a tie the earlier one stays.
  for (DWORD pos = line.start + 1; pos <= line.end; ++pos) {
    int d = std::abs(px - (left + TextWidth(dc, Shown(e, line.start, pos))));
    if (d < bestDistance) {
      bestDistance = d;
      best = pos;
    }
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return best;
}

// The position one line up or down at the same column (clamped to the line).
DWORD VerticalMove(const EditState& e, DWORD pos, int direction) {
  std::vector<Line> lines = LinesOf(e.text, true);
  size_t li = LineOf(lines, pos);
  if ((direction < 0 && li == 0) || (direction > 0 && li + 1 >= lines.size())) return pos;
  // The column counts UTF-16 units, not pixels. In "abcdef\r\nxy", moving down from 5 aims at 8 +
  // 5 = 13 and is held to the end of the second line, 10.
  DWORD column = pos - lines[li].start;
  const Line& target = lines[direction < 0 ? li - 1 : li + 1];
  return std::min(target.start + column, target.end);
}

}  // namespace

LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The first message the control handles itself: it creates the state that the later cases need.
  // The initial text is taken whole, without applying the limit.
  if (msg == WM_NCCREATE) {
    auto e = std::make_shared<EditState>();
    auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    if (cs && cs->lpszName) e->text = cs->lpszName;
    if (cs && (cs->style & ES_PASSWORD)) e->passwordChar = u'*';
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(H(hwnd));
    // Answering FALSE here makes the creation of the window fail.
    if (!w) return FALSE;
    w->edit = e;
    return TRUE;
  }
  DWORD style = 0;
  auto e = StateOf(hwnd, &style);
  // Messages that arrive while no state is attached get the default handling.
  if (!e) return DefWindowProcW(hwnd, msg, wParam, lParam);
  // Taken before the message is handled, so it must not be used after the text has been changed.
  const DWORD len = static_cast<DWORD>(e->text.size());

  switch (msg) {
    case WM_SETTEXT: {
      auto* t = reinterpret_cast<LPCWSTR>(lParam);
      // The limit is not applied here; it restrains typing only. The caret goes back to the start
      // and the text counts as unmodified.
      e->text = FromW(t);
      e->selStart = e->selEnd = 0;
      e->modified = false;
      Changed(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      // wParam includes the terminator: a buffer of 4 receives "Hel" of "Hello", and the answer is
      // 3.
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
        // With nothing selected, the character before the caret is selected first, so one deletion
        // path serves both cases. In "a\r\nb" with the caret at 3, the selection grows back to 1
        // and both units of the break go.
        if (e->selStart == e->selEnd) {
          if (e->selStart == 0) return 0;
          e->selStart--;
          // A line break goes as one.
          if (e->selStart > 0 && e->text[e->selStart] == u'\n' && e->text[e->selStart - 1] == u'\r') e->selStart--;
        }
        ReplaceSelection(hwnd, *e, u"", false);
        Changed(hwnd);
        return 0;
      }
      if (ch == u'\r' && (style & ES_MULTILINE)) {
        if (ReplaceSelection(hwnd, *e, u"\r\n", true)) Changed(hwnd);
        return 0;
      }
      if (ch < 0x20) return 0;  // Enter (single-line), Tab, Escape and control characters type nothing here
      // Applies to typed characters only; text set by WM_SETTEXT or EM_REPLACESEL is not filtered.
      if ((style & ES_NUMBER) && !(ch >= u'0' && ch <= u'9')) return 0;
      if ((style & ES_UPPERCASE) && ch >= u'a' && ch <= u'z') ch = static_cast<char16_t>(ch - 32);
      if ((style & ES_LOWERCASE) && ch >= u'A' && ch <= u'Z') ch = static_cast<char16_t>(ch + 32);
      if (ReplaceSelection(hwnd, *e, std::u16string(1, ch), true)) Changed(hwnd);
      return 0;
    }
    case WM_KEYDOWN:
      switch (wParam) {
        case VK_LEFT:
          // With a selection, the arrow only collapses it to its near edge: 2 to 5 becomes 2 here
          // and 5 for VK_RIGHT. Without one, the caret moves a unit and stops at the ends of the
          // text.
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
        case VK_HOME:
        case VK_END: {
          DWORD pos = wParam == VK_HOME ? 0 : len;
          if (style & ES_MULTILINE) {
            std::vector<Line> lines = LinesOf(e->text, true);
            // The line is the one holding the caret, so Home and End stay within it.
            const Line& line = lines[LineOf(lines, e->selEnd)];
            pos = wParam == VK_HOME ? line.start : line.end;
          }
          e->selStart = e->selEnd = pos;
          InvalidateRect(hwnd, nullptr, FALSE);
          return 0;
        }
        case VK_UP:
        case VK_DOWN:
          if (!(style & ES_MULTILINE)) return 0;
          e->selStart = e->selEnd = VerticalMove(*e, e->selEnd, wParam == VK_UP ? -1 : 1);
          InvalidateRect(hwnd, nullptr, FALSE);
          return 0;
        case VK_DELETE:
          if (style & ES_READONLY) return 0;
          // As with backspace, an empty selection is first stretched over the next character,
          // taking CR LF together: in "a\r\nb" with the caret at 1, units 1 and 2 go. At the end
          // of the text nothing happens and no notification is sent.
          if (e->selStart == e->selEnd) {
            if (e->selEnd >= len) return 0;
            e->selEnd++;
            if (e->selEnd < len && e->text[e->selEnd - 1] == u'\r' && e->text[e->selEnd] == u'\n') e->selEnd++;
          }
          ReplaceSelection(hwnd, *e, u"", false);
          Changed(hwnd);
          return 0;
        default: return 0;
      }

    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      // GET_X_LPARAM and GET_Y_LPARAM keep the sign, so a point left of or above the client area
      // stays negative.
      e->selStart = e->selEnd = PositionAt(hwnd, *e, style, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETFOCUS:
      e->focused = true;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      e->focused = false;
      InvalidateRect(hwnd, nullptr, FALSE);
      Notify(hwnd, EN_KILLFOCUS);
      return 0;

    case EM_GETSEL: {
      DWORD a = std::min(e->selStart, e->selEnd), b = std::max(e->selStart, e->selEnd);
      // Either pointer may be null. The full positions go through the pointers, because the return
      // value has only 16 bits for each and becomes -1 when one does not fit.
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return (a > 0xFFFF || b > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(a, b));
    }
    case EM_SETSEL: {
      // Cut to 32 bits first, so that -1 is recognised whether or not it was widened with its
      // sign.
      auto s = static_cast<int32_t>(static_cast<uint32_t>(wParam));
      auto t = static_cast<int32_t>(static_cast<uint32_t>(lParam));
      if (s < 0) {
        // Only removes the selection; the caret stays.
        e->selStart = e->selEnd;
      } else {
        // Start and end are not put in order. A negative end means the end of the text, so 0 and
        // -1 select everything.
        e->selStart = std::min(static_cast<DWORD>(s), len);
        e->selEnd = t < 0 ? len : std::min(static_cast<DWORD>(t), len);
      }
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    }
    case EM_REPLACESEL: {
      // Neither the length limit nor the read-only style is checked, so a program can insert text
      // where typing would be refused.
      if (ReplaceSelection(hwnd, *e, FromW(reinterpret_cast<LPCWSTR>(lParam)), false)) Changed(hwnd);
      return 0;
    }
    case EM_LIMITTEXT:
      // Zero asks for the largest limit. Text already longer than a new limit is not cut; only
      // further typing is held back.
      e->limit = (wParam == 0 || wParam > EditState::kMaxLimit) ? EditState::kMaxLimit : static_cast<DWORD>(wParam);
      return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(e->limit);
    case EM_SETPASSWORDCHAR: {
      e->passwordChar = static_cast<char16_t>(wParam);
      // The style bit is kept in step with the character. The lock is already held here, hence the
      // locked form of the invalidation.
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
      // Changes the window's own style word; the local copy was taken at the start, so the change
      // counts from the next message on.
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
    case EM_GETLINECOUNT: return static_cast<LRESULT>(LinesOf(e->text, (style & ES_MULTILINE) != 0).size());

    case WM_SETFONT:
      // The handle is only stored and nothing here deletes it, so whoever set the font must keep
      // it for as long as the control uses it.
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
