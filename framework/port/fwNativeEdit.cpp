// The native text edit over the platform's "EDIT" window class, subclassed
// so that the input format can filter characters and Enter and a few keys
// reach the engine.
#include "framework/port/fwNativeEdit.h"

#include <unistd.h>

#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwHostMessage.h"
#include "framework/fwMemory.h"
#include "framework/fwISystem.h"
#include "platform/win32/win32.h"

// Each edit is a heap record tied to a child window whose window procedure is replaced by
// EditProc. fw_EditCreate stores the record in the window's user data, and EditProc reads it back
// from there for each message, then swallows the message, posts a copy through Post, or hands it
// to the original procedure with PassOn. The setters work on the record, the window or both, and
// most refuse to run unless Live finds a window behind the record. The current edit, its window
// and its parent are file-wide and describe the latest creation, so a second edit replaces the
// first there without destroying it. A record ends with fw_EditDestroy, which also frees its
// window and font.
const char16_t FW_EDIT_DEVICE_FACE[] = u"\uAD74\uB9BC";  // Gulim

namespace {

fwNativeEdit* g_current = nullptr;
HWND g_parent = nullptr;
HWND g_currentWindow = nullptr;
// One saved procedure serves all edits, because they share the same window class. It has to be
// filled before EditProc is installed, since PassOn calls through it.
WNDPROC g_classProc = nullptr;
fwEditPostFunction g_post = nullptr;

constexpr fwResult kOk = FW_PORT_OK;
constexpr fwResult kFail = FW_PORT_FAIL;

// The message lives on this stack frame, so a receiver that keeps it past the call must copy it.
// With neither a post function nor a system, the message is dropped silently.
void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  fwHostMessage m{window, message, wParam, lParam};
  if (g_post) {
    g_post(&m);
    return;
  }
  if (ISystem* system = fw_GetSystem()) system->PostEvent(&m);
}

bool IsHangul(WPARAM c) { return (c >= 0x3131 && c <= 0x318E) || (c >= 0xAC00 && c <= 0xD79F); }

// Whether the format character at the caret forbids Hangul (numeric and
// alphabetic formats).
bool MaskForbidsHangul(const fwNativeEdit* edit) {
  // The stored position is whatever fw_EditSetSelection was given, so this bound keeps the read
  // inside formatMask. At position 64 or beyond, or without a record, nothing is forbidden.
  if (!edit || edit->caretPosition >= uint32_t(FW_EDIT_MASK_SIZE)) return false;
  char f = edit->formatMask[edit->caretPosition];
  return f == 'N' || f == 'A' || f == 'a';
}

LRESULT PassOn(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(g_classProc, hwnd, msg, wParam, lParam);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The user data is set before this procedure is installed, so the record is normally there. The
  // branches below still cope with a null one.
  auto* edit = reinterpret_cast<fwNativeEdit*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CHAR:
    case WM_IME_STARTCOMPOSITION:
    case WM_IME_COMPOSITION:
      // Returning 0 without PassOn is what filters the character: the EDIT class never sees it and
      // inserts nothing.
      if (IsHangul(wParam) && MaskForbidsHangul(edit)) return 0;
      if (wParam == VK_RETURN) {
        // The record travels in lParam, so the receiver can tell which edit was meant. It is a
        // bare pointer, valid only until fw_EditDestroy frees the record.
        Post(g_parent, WM_COMMAND, FW_EDIT_ENTER_CHAR, reinterpret_cast<LPARAM>(edit));
        return 0;
      }
      return PassOn(hwnd, msg, wParam, lParam);
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
      if (wParam == VK_RETURN) {
        Post(g_parent, WM_COMMAND, FW_EDIT_ENTER_KEY, reinterpret_cast<LPARAM>(edit));
        return 0;
      }
      if (wParam == VK_ESCAPE || wParam == VK_F1 || wParam == VK_F2) {
        // Unlike Enter, these keys are both reported and passed on, so the EDIT class still
        // handles them.
        Post(g_parent, WM_KEYDOWN, wParam, lParam);
      } else if (edit && (edit->formatMask[0] || edit->starFormat)) {
        // With an input format set, other keys are also reported, this time under the edit's own
        // window rather than the parent. The tests on formatMask[0] and starFormat mean that an
        // edit without a format posts nothing here.
        Post(hwnd, WM_KEYDOWN, wParam, lParam);
      }
      return PassOn(hwnd, msg, wParam, lParam);
    case WM_IME_SETCONTEXT:
      if (wParam & 0xFF) {
        SIPINFO info{};
        info.cbSize = sizeof info;
        if (SipGetInfo(&info)) SipSetInfo(&info);
      }
      return PassOn(hwnd, msg, wParam, lParam);
    default:
      return PassOn(hwnd, msg, wParam, lParam);
  }
}

// A child window is destroyed together with its parent, which leaves the record holding a dead
// handle. IsWindow catches that case, while the first two tests cover a missing record and a
// record without a window.
bool Live(const fwNativeEdit* edit) { return edit && edit->window && IsWindow(edit->window); }

// Copies UTF-16 text into the bounded copy without splitting a surrogate pair.
void CopyText(fwNativeEdit* edit, const char16_t* text) {
  size_t n = 0;
  while (text[n] && n < size_t(FW_EDIT_TEXT_COPY_UNITS - 1)) ++n;
  // A cut can only fall inside a pair when text remains. If unit 510 is a high surrogate and unit
  // 511 is not zero, n drops from 511 to 510 and the pair is left out whole.
  if (n == size_t(FW_EDIT_TEXT_COPY_UNITS - 1) && text[n] && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00)
    --n;
  std::memcpy(edit->textCopy, text, n * sizeof(char16_t));
  edit->textCopy[n] = 0;
}

// Appends one character to the mask while there is room; the expanded length
// is counted on regardless, for the length limit.
void Append(fwNativeEdit* edit, uint64_t* length, char c) {
  // The last index written is 62. Byte 63 keeps the zero from the caller's memset, so the mask
  // stays terminated however long the format expands.
  if (*length < uint64_t(FW_EDIT_MASK_SIZE - 1)) edit->formatMask[*length] = c;
  // The count stops at UINT32_MAX, which keeps the later cast to the 32-bit lengthLimit exact.
  if (*length < UINT32_MAX) ++*length;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// ------------------------------------------------------------ state

fwNativeEdit* fw_EditCurrent() { return g_current; }
HWND fw_EditCurrentWindow() { return g_currentWindow; }
HWND fw_EditParentWindow() { return g_parent; }
bool fw_EditIsActive() { return fw_IsEditActive() != 0; }
void fw_EditSetPostFunction(fwEditPostFunction function) { g_post = function; }

const char16_t* fw_EditFontFace() {
  struct Candidate {
    const char16_t* face;
    const char* file;
  };
  // Faces that cover Hangul first, then the common Latin fallback.
  static const Candidate kCandidates[] = {
      {u"NanumGothic", "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"},
      {u"UnDotum", "/usr/share/fonts/truetype/unfonts-core/UnDotum.ttf"},
      {u"Noto Sans CJK KR", "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"},
      {u"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
  };
  // The order of the table is the order of preference, and the first readable file wins. The files
  // are probed again on each call. The result points to static text, so callers must not free it.
  for (const Candidate& c : kCandidates)
    if (access(c.file, R_OK) == 0) return c.face;
  return FW_EDIT_DEVICE_FACE;
}

// ------------------------------------------------------------ life

fwResult fw_EditCreate(const fwRect* rect, uintptr_t, uintptr_t, HWND parent, fwNativeEdit** out, uint8_t, uint8_t) {
  if (out) *out = nullptr;
  if (!rect || !out) return kFail;
  // Zeroed memory gives an empty mask and text copy, a null font and a null companion, which
  // fw_EditDestroy relies on when it decides what to release.
  auto* edit = static_cast<fwNativeEdit*>(fw_AllocZero(sizeof(fwNativeEdit)));
  if (!edit) return kFail;
  // Zero is a real position, used for a format that begins with a star, so "none" needs -1.
  edit->starPosition = -1;
  edit->lengthLimit = 255;

  // The subtraction is done unsigned so that extreme coordinates wrap instead of overflowing a
  // signed int. A left of 10 and a right of 110 give 100.
  int width = int(uint32_t(rect->right) - uint32_t(rect->left));
  int height = int(uint32_t(rect->bottom) - uint32_t(rect->top));
  HWND w = CreateWindowExW(0, u"EDIT", u"", FW_EDIT_WINDOW_STYLE, rect->left, rect->top, width, height, parent,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!w) {
    // No window: the record is not handed out and does not become the
    // current edit.
    fw_Free(edit);
    return kFail;
  }
  g_current = edit;
  *out = edit;
  g_parent = parent;
  edit->window = w;
  g_currentWindow = w;
  SetWindowPos(w, nullptr, rect->left, rect->top, width, height, SWP_SHOWWINDOW);
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  ShowWindow(w, SW_SHOWNORMAL);
  WNDPROC own = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(w, GWLP_WNDPROC));
  // Saving EditProc itself here would make PassOn call back into EditProc without end, so the
  // previous value is kept in that case.
  if (own != EditProc) g_classProc = own;
  // This must precede the procedure change below: once EditProc is installed, the next message may
  // already look for the record.
  SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(edit));
  // The pointer-sized form: a procedure address does not fit the 32-bit word.
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc));
  // While the edit exists the host's focus changes and timer ticks are not
  // engine events (see fw_MessageToEvent).
  fw_SetEditActive(1);
  return kOk;
}

// Tears the edit down in dependency order: text and format, windows, font, record, then the input
// panel and the active flag. The record pointer is invalid afterwards. g_parent is left as it was.
fwResult fw_EditDestroy(uintptr_t, fwNativeEdit* edit) {
  if (!edit) return kFail;
  std::memset(edit->formatMask, 0, sizeof edit->formatMask);
  std::memset(edit->textCopy, 0, sizeof edit->textCopy);
  // With the mask and star format already empty, messages sent while the windows are being
  // destroyed meet no format rule in EditProc.
  edit->starFormat = 0;
  if (g_currentWindow == edit->window) g_currentWindow = nullptr;
  if (edit->companion) DestroyWindow(edit->companion);
  // DestroyWindow sends messages to EditProc before it returns, and EditProc reads the record
  // through the user data. The record must therefore outlive this call.
  if (edit->window) DestroyWindow(edit->window);
  // The font goes after the window that draws with it.
  if (edit->font) DeleteObject(edit->font);
  if (g_current == edit) g_current = nullptr;
  fw_Free(edit);
  SIPINFO info{};
  info.cbSize = sizeof info;
  if (SipGetInfo(&info)) {
    // Only the "on" flag is cleared. The panel's other settings are written back as they were
    // read.
    info.fdwFlags &= ~DWORD(SIPF_ON);
    SipSetInfo(&info);
  }
  fw_SetEditActive(0);
  return kOk;
}

// ------------------------------------------------------------ style

fwResult fw_EditSetPassword(fwNativeEdit* edit, uint32_t bits) {
  if (!Live(edit)) return kFail;
  // Starts from the window's present style, so bits not mentioned survive. Read-only, centre,
  // right and password can only be added here, and passing 0 removes none of them. If both line
  // bits are given, single line wins because it is applied last.
  auto style = uint32_t(GetWindowLongPtrW(edit->window, GWL_STYLE));
  if (bits & FW_EDIT_MULTI_LINE) style |= ES_MULTILINE;
  if (bits & FW_EDIT_SINGLE_LINE) style &= ~uint32_t(ES_MULTILINE);
  if (bits & FW_EDIT_READ_ONLY) style |= ES_READONLY;
  if (bits & FW_EDIT_CENTER) style |= ES_CENTER;
  if (bits & FW_EDIT_RIGHT) style |= ES_RIGHT;
  if (bits & FW_EDIT_PASSWORD) {
    style |= ES_PASSWORD;
    SetWindowLongPtrW(edit->window, GWL_STYLE, LONG_PTR(LONG(style)));
    // The style bit alone does not give an existing control its mask character, so it is set by
    // message as well.
    SendMessageW(edit->window, EM_SETPASSWORDCHAR, u'*', 0);
    return kOk;
  }
  // The call answers the previous style. That is nonzero for a child window, so 0 can be read as
  // failure.
  return SetWindowLongPtrW(edit->window, GWL_STYLE, LONG_PTR(LONG(style))) ? kOk : kFail;
}

// Results are ORed into *bits and nothing is cleared first, so the caller must start from 0. A
// read-only single-line edit then gives 1 | 8 = 9.
fwResult fw_EditGetStyle(fwNativeEdit* edit, uint32_t* bits) {
  if (!Live(edit) || !bits) return kFail;
  auto style = uint32_t(GetWindowLongPtrW(edit->window, GWL_STYLE));
  *bits |= (style & ES_MULTILINE) ? FW_EDIT_MULTI_LINE : FW_EDIT_SINGLE_LINE;
  if (style & ES_PASSWORD) *bits |= FW_EDIT_PASSWORD;
  if (style & ES_READONLY) *bits |= FW_EDIT_READ_ONLY;
  if (style & ES_CENTER) *bits |= FW_EDIT_CENTER;
  if (style & ES_RIGHT) *bits |= FW_EDIT_RIGHT;
  return kOk;
}

fwResult fw_EditSetColors(fwNativeEdit* edit, const fwEditColors* colors) {
  if (!edit || !colors) return kFail;
  HWND active = GetActiveWindow();
  HDC dc = GetDC(active);
  if (dc) {
    SetTextColor(dc, colors->text);
    SetBkColor(dc, colors->background);
    ReleaseDC(active, dc);
  }
  return kOk;
}

// ------------------------------------------------------------ text

fwResult fw_EditClear(fwNativeEdit* edit) {
  if (!Live(edit)) return kFail;
  SetWindowTextW(edit->window, u"");
  return kOk;
}

fwResult fw_EditSetSelection(fwNativeEdit* edit, uint32_t position) {
  if (!Live(edit)) return kFail;
  // Kept in the record because MaskForbidsHangul looks up the format character at this position.
  edit->caretPosition = position;
  // An empty selection at the position: the caret goes there (a selection
  // from 0 to the position would leave the caret at 0).
  SendMessageW(edit->window, EM_SETSEL, position, position);
  return kOk;
}

fwResult fw_EditGetSelection(fwNativeEdit* edit, uint32_t* start) {
  if (!Live(edit)) return kFail;
  // The control writes a 32-bit start through wParam, and the 0 in lParam says the end is not
  // wanted.
  SendMessageW(edit->window, EM_GETSEL, reinterpret_cast<WPARAM>(start), 0);
  return kOk;
}

// Converts in two passes, first to measure and then to fill. The window receives the whole text,
// while the record's copy holds at most 511 units. A null text counts as empty.
fwResult fw_EditSetText(fwNativeEdit* edit, const char* text) {
  if (!Live(edit)) return kFail;
  if (!text) text = "";
  int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);  // with the terminator
  auto* buffer = static_cast<char16_t*>(fw_AllocZero(size_t(units > 0 ? units : 1) * sizeof(char16_t)));
  if (edit->textCopy[0] || edit->textCopy[1]) std::memset(edit->textCopy, 0, sizeof edit->textCopy);
  bool set = false;
  bool converted = buffer && units > 0 &&
                   MultiByteToWideChar(CP_UTF8, 0, text, -1, reinterpret_cast<LPWSTR>(buffer), units) > 0;
  if (converted) {
    set = SetWindowTextW(edit->window, reinterpret_cast<LPCWSTR>(buffer)) != FALSE;
    CopyText(edit, buffer);
  } else if (!buffer || !buffer[0]) {
    // Without a converted text the window is emptied, which matches the copy cleared above.
    set = SetWindowTextW(edit->window, u"") != FALSE;
  }
  fw_Free(buffer);
  return set ? kOk : kFail;
}

fwResult fw_EditSetMaxLength(fwNativeEdit* edit, uint32_t limit) {
  if (!Live(edit)) return kFail;
  // The record keeps the limit too, because fw_EditSetFormatMask compares against it and only ever
  // lowers it.
  edit->lengthLimit = limit;
  SendMessageW(edit->window, EM_LIMITTEXT, limit, 0);
  return kOk;
}

// Asks the window, not the record. The two can differ: a limit of 0 makes the control fall back to
// its own maximum.
fwResult fw_EditGetMaxLength(fwNativeEdit* edit, uint32_t* limit) {
  if (!Live(edit) || !limit) return kFail;
  *limit = uint32_t(SendMessageW(edit->window, EM_GETLIMITTEXT, 0, 0));
  return kOk;
}

fwResult fw_EditGetText(fwNativeEdit* edit, char** text) {
  if (text) *text = nullptr;
  if (!Live(edit) || !text) return kFail;
  int units = GetWindowTextLengthW(edit->window);
  auto* wide = static_cast<char16_t*>(fw_AllocZero((size_t(units) + 1) * sizeof(char16_t)));
  if (!wide) return kFail;
  GetWindowTextW(edit->window, reinterpret_cast<LPWSTR>(wide), units + 1);
  // The -1 makes the count include the terminator. One Hangul syllable is 1 unit in the window and
  // gives 4 bytes here, three for the character and one for the zero. A count of 0 ends in an
  // empty string.
  int bytes = WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(wide), -1, nullptr, 0, nullptr, nullptr);
  char* out = static_cast<char*>(fw_AllocZero(size_t(bytes > 0 ? bytes : 1)));
  if (out && bytes > 0)
    WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(wide), -1, out, bytes, nullptr, nullptr);
  fw_Free(wide);
  if (!out) return kFail;
  *text = out;
  return kOk;
}

fwResult fw_EditGetTextLength(fwNativeEdit* edit, uint32_t* length) {
  if (!Live(edit) || !length) return kFail;
  *length = uint32_t(GetWindowTextLengthW(edit->window));
  return kOk;
}

// Expands the format into one mask character per input position. "3N-2A" becomes "NNN-AA" with
// length 6. A null or empty format leaves the present mask in force. No live window is needed,
// since the mask belongs to the record.
fwResult fw_EditSetFormatMask(fwNativeEdit* edit, const char* format) {
  if (!edit) return kFail;
  if (!format || !*format) return kOk;
  edit->starFormat = 0;
  edit->starPosition = -1;
  std::memset(edit->formatMask, 0, sizeof edit->formatMask);
  if (const char* star = std::strchr(format, '*')) edit->starFormat = star[1];

  uint64_t length = 0;
  size_t i = 0;
  while (format[i]) {
    char c = format[i];
    // A digit counts only when something follows it, so the last digit in "N5" is an ordinary
    // character. At most two digits are read: "12N" gives twelve N.
    if (IsDigit(c) && format[i + 1]) {
      // One or two digits followed by the character they repeat.
      uint32_t count = uint32_t(c - '0');
      size_t next = i + 1;
      if (IsDigit(format[next]) && format[next + 1]) {
        count = count * 10 + uint32_t(format[next] - '0');
        ++next;
      }
      for (uint32_t k = 0; k < count; ++k) Append(edit, &length, format[next]);
      i = next + 1;
      continue;
    }
    // The backslash is dropped and the next character is taken literally, so an escaped digit is
    // not read as a count. A backslash at the very end stands for itself.
    if (c == '\\' && format[i + 1]) {
      Append(edit, &length, format[i + 1]);
      i += 2;
    } else {
      Append(edit, &length, c);
      ++i;
    }
    // At this point i already stands on the next character. For "N*A", length is 1 when the star
    // comes next, so starPosition becomes 2, the index just behind the star in the mask.
    if (format[0] == '*')
      edit->starPosition = 0;
    else if (format[i] == '*')
      edit->starPosition = int32_t(length < INT32_MAX ? length + 1 : INT32_MAX);
  }
  // A format without a star position has a fixed length, so it caps the input: "3N-2A" lowers the
  // default 255 to 6. A star position leaves the limit alone.
  if (length < edit->lengthLimit && edit->starPosition == -1) {
    edit->lengthLimit = uint32_t(length);
    if (Live(edit)) SendMessageW(edit->window, EM_LIMITTEXT, edit->lengthLimit, 0);
  }
  return kOk;
}

// The size is both input and output: counts come in and pixels go out, so a second call on the
// same size would scale it again. Ten columns of 8 pixels give 85.
fwResult fw_EditCalcSize(uintptr_t, uintptr_t, uintptr_t charWidth, uintptr_t lineHeight, fwSize* size) {
  if (!size) return kFail;
  size->width = int32_t(uint32_t(size->width) * uint32_t(charWidth) + 5u);
  size->height = int32_t(uint32_t(size->height) * uint32_t(lineHeight) + 5u);
  return kOk;
}

// ------------------------------------------------------------ window

fwResult fw_EditShow(fwNativeEdit* edit) {
  if (!Live(edit)) return kFail;
  ShowWindow(edit->window, SW_SHOW);
  // UpdateWindow repaints at once only if part of the window is marked invalid, so the
  // invalidation has to come first.
  InvalidateRect(edit->window, nullptr, FALSE);
  UpdateWindow(edit->window);
  if (edit->companion) {
    ShowWindow(edit->companion, SW_SHOW);
    InvalidateRect(edit->companion, nullptr, TRUE);
    UpdateWindow(edit->companion);
  }
  return kOk;
}

fwResult fw_EditSetFocus(fwNativeEdit* edit) {
  if (!Live(edit)) return kFail;
  SetFocus(edit->window);
  edit->focused = 1;
  return kOk;
}

// Needs the record but not a live window, because the focus goes to the parent of the latest edit
// created.
fwResult fw_EditKillFocus(fwNativeEdit* edit) {
  if (!edit) return kFail;
  edit->focused &= ~0xFFu;
  SetFocus(g_parent);
  return kOk;
}

fwResult fw_EditSetFont(fwNativeEdit* edit, int32_t height) {
  if (!Live(edit)) return kFail;
  HFONT font = CreateFontW(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, fw_EditFontFace());
  // The new font is made before the old one is touched, so a failure leaves the edit with the font
  // it had.
  if (!font) return kFail;
  HFONT old = edit->font;
  // The record owns the font, as WM_SETFONT does not hand ownership to the control. fw_EditDestroy
  // deletes it.
  edit->font = font;
  SendMessageW(edit->window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  // The edit no longer uses the previous font.
  if (old) DeleteObject(old);
  return kOk;
}
