// Window classes, windows and their geometry, and the process-wide state that
// the window functions share (their words and text are in
// win32_window_words.cpp; focus, activation and the input panel in
// win32_focus.cpp).
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/win32/win32_window_internal.h"

namespace corvane::win32::detail {

// One per process, in the one platform library of the process; it lives
// until the process ends (threads may still post while it exits).
State& S() {
  // C++ runs this initialiser once even when several threads arrive together. A plain static
  // object would be destroyed during exit, while other threads might still lock its mutex.
  static State* state = new State();
  return *state;
}

// Monotonic milliseconds: setting the wall clock does not move them, so two readings can be
// subtracted. 2 s and 345678901 ns give 2345.
uint64_t NowMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

// The kernel thread id, fetched once per thread and then cached. CreateWindowExW stores it in the
// window, and ThreadWindowOrFailLocked compares against it.
pid_t CurrentTid() {
  static thread_local pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  return tid;
}

// Folds ASCII and Latin-1 capitals, whose small letters lie 32 higher. 0xD7 is the multiplication
// sign, and 32 above it is the division sign, so it stays as it is. Letters of other scripts pass
// unchanged and therefore compare case-sensitively.
static char16_t LowerUnit(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  return c;
}

std::u16string Lower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = LowerUnit(c);
  return out;
}

// Null becomes an empty string, so after this call the two can no longer be told apart.
std::u16string FromW(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding maps one unit to one unit, so strings of different length cannot match. The test also
  // keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (LowerUnit(a[i]) != LowerUnit(b[i])) return false;
  return true;
}

// As with the other functions ending in Locked, the caller holds S().mu. The environment is read
// at most once: the flag is set before parsing, so a malformed value is not tried again and
// s.screen keeps what it had. SetScreenSize sets the same flag, so a size given before the first
// query wins over the environment.
SIZE ScreenSizeLocked() {
  State& s = S();
  if (!s.screenSet) {
    s.screenSet = true;
    if (const char* v = getenv("CORVANE_SCREEN")) {
      int w = 0, h = 0;
      // "1280x720" gives 1280 by 720; "1280" yields only one number and "0x600" a zero width, so
      // both are ignored.
      if (sscanf(v, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) s.screen = {w, h};
    }
  }
  return s.screen;
}

// Finds local and remote windows alike. The pointer is good only while the lock is held, because
// FinalizeWindow removes windows under the same mutex; keep the handle across an unlock and look
// it up again.
Window* WindowLocked(uint32_t h) { return S().windows.Get(h); }

// For code that needs the window's procedure, class object or surface, which a remote entry is not
// asked for here.
Window* LocalWindowLocked(uint32_t h) {
  Window* w = S().windows.Get(h);
  return w && !w->remote ? w : nullptr;
}

Window* WindowOrFailLocked(uint32_t h) {
  Window* w = WindowLocked(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

Window* LocalWindowOrFailLocked(uint32_t h) {
  Window* w = LocalWindowLocked(h);
  if (!w) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return w;
}

// Lets through only windows created by the calling thread. A remote handle fails in the first
// lookup as invalid, a local window of another thread as access denied.
Window* ThreadWindowOrFailLocked(uint32_t h) {
  Window* w = LocalWindowOrFailLocked(h);
  if (w && w->tid != CurrentTid()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return w;
}

// Climbs parent links as long as the window is a child. Owner links are not followed, so an owned
// popup is its own top level. The result is 0 when a handle on the way has no window.
uint32_t TopLevelOfLocked(uint32_t h) {
  Window* w = WindowLocked(h);
  while (w && (w->style & WS_CHILD) && w->parent) {
    h = w->parent;
    w = WindowLocked(h);
  }
  return w ? h : 0;
}

// A child's rect is relative to its parent, so the offsets add up: a button at (10,20) in a panel
// at (100,50) gives (110,70). The top-level's own rect is left out because it is a screen
// position; for a top-level window the result is (0,0).
POINT OriginInTopLevelLocked(uint32_t h) {
  POINT p{0, 0};
  Window* w = WindowLocked(h);
  while (w && (w->style & WS_CHILD) && w->parent) {
    p.x += w->rect.left;
    p.y += w->rect.top;
    w = WindowLocked(w->parent);
  }
  return p;
}

// One hidden ancestor hides the whole branch. The walk ends at the top level, so the visibility of
// an owner does not count.
bool EffectivelyVisibleLocked(uint32_t h) {
  Window* w = WindowLocked(h);
  while (w) {
    if (!(w->style & WS_VISIBLE)) return false;
    if (!(w->style & WS_CHILD) || !w->parent) return true;
    w = WindowLocked(w->parent);
  }
  return false;
}

static RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Right and bottom are exclusive, so rectangles that merely touch share nothing: {0,0,10,10} and
  // {10,0,20,10} meet at left 10, right 10 and become all zeros.
  if (r.right <= r.left || r.bottom <= r.top) r = RECT{0, 0, 0, 0};
  return r;
}

RECT VisibleClipLocked(uint32_t h) {
  RECT empty{0, 0, 0, 0};
  if (!EffectivelyVisibleLocked(h)) return empty;
  uint32_t top = TopLevelOfLocked(h);
  Window* t = WindowLocked(top);
  if (!t || !t->surface) return empty;
  // Start with the whole surface. For a top-level window the loop below does not run and this is
  // the answer.
  RECT clip{0, 0, t->surface->width, t->surface->height};
  // Walk up from the window: each level clips to its own rectangle, placed in
  // the top-level surface.
  uint32_t cur = h;
  // Both walks above succeeded under the same lock, so each lookup here finds a window and the
  // climb reaches top. With an 800x600 surface, a button at {250,70,350,100} in a panel at
  // {100,50,300,150} is cut to {250,70,300,100}.
  while (cur != top) {
    Window* w = WindowLocked(cur);
    POINT o = OriginInTopLevelLocked(cur);
    RECT r{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
    clip = Intersect(clip, r);
    cur = w->parent;
  }
  return clip;
}

void ResizeSurfaceLocked(Window& w) {
  if (!w.surface) return;
  int nw = std::max(0, static_cast<int>(w.rect.right - w.rect.left));
  int nh = std::max(0, static_cast<int>(w.rect.bottom - w.rect.top));
  Surface& s = *w.surface;
  // Moves without a size change end here, leaving the pixels alone.
  if (nw == s.width && nh == s.height) return;
  SurfacePixels px(static_cast<size_t>(nw) * static_cast<size_t>(nh));  // black, untouched
  // A surface never drawn into is black: the new one is already what the
  // copy would make, and its pages stay untouched until its first drawing.
  if (s.pagesMapped) {
    // Rows are copied one at a time because the widths differ: going from 4 to 6 pixels wide, row
    // 1 moves from index 4 to index 6. Only the area common to both sizes is copied.
    for (int y = 0; y < std::min(nh, s.height); ++y)
      std::copy_n(s.pixels.begin() + static_cast<ptrdiff_t>(y) * s.width, std::min(nw, s.width),
                  px.begin() + static_cast<ptrdiff_t>(y) * nw);
  }
  // The old buffer leaves the surface here, so a pixel pointer obtained earlier from
  // GetWindowSurface has to be fetched again after a resize.
  s.pixels.swap(px);
  s.width = nw;
  s.height = nh;
  s.pagesMapped = false;
}

// The procedure is read under the lock but called without it, since handlers call window functions
// that take the same mutex. A window that is gone answers 0, which CreateWindowExW reads as a
// refusal for WM_NCCREATE but as success for WM_CREATE.
LRESULT CallProc(uint32_t h, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(h);
    if (!w) return 0;
    proc = w->proc;
  }
  return proc ? proc(ToHwnd(h), msg, wParam, lParam) : 0;
}

// Listener and context are read together under the lock, so they belong to the same registration,
// and the call happens unlocked so that the listener may use the window functions.
void NotifySurface(uint32_t top, const RECT& changed) {
  SurfaceListener fn = nullptr;
  void* ctx = nullptr;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(top);
    if (!w || !w->surface) return;
    fn = w->surface->listener;
    ctx = w->surface->context;
  }
  if (fn) fn(ctx, ToHwnd(top), changed);
}

namespace {

std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name) {
  State& s = S();
  auto v = reinterpret_cast<uintptr_t>(name);
  if (v == 0) return nullptr;
  // Values below 0x10000 are atoms passed in place of a pointer. They must be sorted out before
  // the name is read as a string.
  if (v < 0x10000) {
    for (auto& c : s.classes)
      if (c->atom == static_cast<ATOM>(v)) return c;
    return nullptr;
  }
  std::u16string_view n(name);
  for (auto& c : s.classes)
    if (EqualNoCase(c->name, n)) return c;
  return nullptr;
}

// Called before each class lookup that registers or creates, and does nothing once EDIT is
// present. An application that registers "edit" in any case therefore gets
// ERROR_CLASS_ALREADY_EXISTS.
void RegisterBuiltinClassesLocked() {
  State& s = S();
  static const char16_t kEdit[] = u"EDIT";
  for (auto& c : s.classes)
    if (EqualNoCase(c->name, kEdit)) return;
  auto c = std::make_shared<WindowClass>();
  c->name = kEdit;
  c->proc = EditWindowProc;
  // By Win32 convention a class background may be a system colour index plus one, which keeps
  // colour 0 distinct from a null brush.
  c->background = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  c->atom = s.nextAtom++;
  s.classes.push_back(c);
}

// Strict: a window is not its own descendant. Only child links count, not ownership.
bool IsDescendantLocked(uint32_t parent, uint32_t h) {
  Window* w = WindowLocked(h);
  while (w && (w->style & WS_CHILD) && w->parent) {
    if (w->parent == parent) return true;
    w = WindowLocked(w->parent);
  }
  return false;
}

void DestroyTree(uint32_t h);

void FinalizeWindow(uint32_t h) {
  // Declared outside the locked block so that the Window is freed after the mutex is released.
  std::unique_ptr<Window> gone;
  {
    State& s = S();
    std::lock_guard lk(s.mu);
    Window* w = LocalWindowLocked(h);
    if (!w) return;
    // The queue and announcement cleanup work on the Window itself, so they come before it leaves
    // the table.
    DropWindowFromQueueLocked(h, *w);
    UnannounceLocked(*w);
    if (w->parent) {
      if (Window* p = WindowLocked(w->parent)) {
        auto& ch = p->children;
        ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
      }
    }
    auto& tl = s.topLevels;
    tl.erase(std::remove(tl.begin(), tl.end(), h), tl.end());
    if (s.foreground == h) s.foreground = 0;
    // Balances the increment in CreateWindowExW; UnregisterClassW refuses while the count is above
    // zero.
    if (w->cls) w->cls->windows--;
    // Device contexts of the window stop drawing: they find no window.
    gone = s.windows.Remove(h);
  }
}

// Parents hear WM_DESTROY while their children still exist, then the children go, and WM_NCDESTROY
// is the last message before the handle disappears. No lock may be held by the caller, because
// CallProc and FinalizeWindow take it.
void DestroyTree(uint32_t h) {
  CallProc(h, WM_DESTROY, 0, 0);
  std::vector<uint32_t> children;
  {
    std::lock_guard lk(S().mu);
    if (Window* w = LocalWindowLocked(h)) {
      // A copy, because each child's FinalizeWindow erases it from this list during the loop
      // below.
      children = w->children;
      // With the flag set, a DestroyWindow on a child from within a handler returns FALSE instead
      // of starting a second teardown. Deeper levels are marked when the recursion reaches their
      // parent.
      for (uint32_t c : children)
        if (Window* cw = LocalWindowLocked(c)) cw->destroying = true;
    }
  }
  for (uint32_t c : children) DestroyTree(c);
  CallProc(h, WM_NCDESTROY, 0, 0);
  FinalizeWindow(h);
}

}  // namespace
}  // namespace corvane::win32::detail

using namespace corvane::win32::detail;

// ---------------------------------------------------------------------------
// Classes

extern "C" ATOM RegisterClassW(const WNDCLASSW* wc) {
  // The order of the tests matters: a value below 0x10000 is an atom, not a pointer, and must be
  // rejected before the first character is read.
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || reinterpret_cast<uintptr_t>(wc->lpszClassName) < 0x10000 ||
      wc->cbWndExtra < 0 || wc->cbWndExtra > 40 * 1024 || !wc->lpszClassName[0]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = S();
  std::lock_guard lk(s.mu);
  // Done before the duplicate check so that the built-in names take part in it.
  RegisterBuiltinClassesLocked();
  if (FindClassLocked(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  // Atoms are handed out upwards and not reused after UnregisterClassW. Stopping here keeps the
  // counter from wrapping to 0, the failure result.
  if (s.nextAtom == 0xFFFF) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->proc = wc->lpfnWndProc;
  c->style = wc->style;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->background = wc->hbrBackground;
  c->atom = s.nextAtom++;
  s.classes.push_back(c);
  return c->atom;
}

extern "C" BOOL UnregisterClassW(LPCWSTR className, HINSTANCE) {
  State& s = S();
  std::lock_guard lk(s.mu);
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Windows still being torn down count too, as the number drops only in FinalizeWindow.
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(std::remove(s.classes.begin(), s.classes.end(), c), s.classes.end());
  return TRUE;
}

extern "C" int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount) {
  std::u16string name;
  {
    std::lock_guard lk(S().mu);
    Window* w = WindowOrFailLocked(H(hwnd));
    if (!w) return 0;
    name = w->remote ? w->remoteClass : w->cls->name;
  }
  if (!buffer || maxCount <= 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Long names are cut to leave room for the terminator: "EDIT" with maxCount 4 stores "EDI" and
  // returns 3.
  int n = std::min(static_cast<int>(name.size()), maxCount - 1);
  std::copy_n(name.data(), n, buffer);
  buffer[n] = 0;
  return n;
}

// ---------------------------------------------------------------------------
// Creation and destruction

extern "C" HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                                LPVOID param) {
  // The window enters the table before its first message, so handlers can already use the handle.
  // Messages go out unlocked, and since a handler may destroy the window, it is looked up again
  // afterwards.
  State& s = S();
  std::shared_ptr<Queue> queue = QueueOfCurrentThread();
  if (!queue) {
    SetLastError(ERROR_NO_SYSTEM_RESOURCES);
    return nullptr;
  }
  uint32_t h;
  CREATESTRUCTW cs{};
  {
    std::lock_guard lk(s.mu);
    RegisterBuiltinClassesLocked();
    auto cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    uint32_t p = H(parent);
    if (p && !LocalWindowOrFailLocked(p)) return nullptr;
    if ((style & WS_CHILD) && !p) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    SIZE screen = ScreenSizeLocked();
    bool child = (style & WS_CHILD) != 0;
    // A default x also replaces y, and below a default width also replaces height, whatever was
    // passed for them.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) {
      width = child ? 0 : screen.cx;
      height = child ? 0 : screen.cy;
    }
    // Negative sizes become 0, and the upper limit bounds the surface allocated below.
    width = std::clamp(width, 0, 16384);
    height = std::clamp(height, 0, 16384);

    auto w = std::make_unique<Window>();
    w->cls = cls;
    w->proc = cls->proc;
    // Held back until the end: ShowWindow returns early for a window already marked visible, and
    // WM_SHOWWINDOW and the first paint would be missed. The handlers still see the requested
    // style in cs.
    w->style = style & ~static_cast<DWORD>(WS_VISIBLE);
    w->exStyle = exStyle;
    // Added in 64 bits because x + width could overflow an int when x is near its maximum.
    w->rect = RECT{x, y, static_cast<LONG>(static_cast<int64_t>(x) + width),
                   static_cast<LONG>(static_cast<int64_t>(y) + height)};
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->queue = queue;
    w->tid = CurrentTid();
    if (child) {
      w->parent = p;
      // For a child window the menu argument carries its identifier.
      w->id = reinterpret_cast<LONG_PTR>(menu);
    } else {
      // An owner is always a top-level window: if a child is passed, its top level is taken. Only
      // top-level windows get a surface; children share it.
      w->owner = p ? TopLevelOfLocked(p) : 0;
      w->surface = std::make_shared<Surface>();
      ResizeSurfaceLocked(*w);
    }
    h = s.windows.Add(std::move(w));
    if (!h) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    cls->windows++;
    if (child) {
      Window* pw = WindowLocked(p);
      // The front of the list is the top of the stacking order, the end that ChildWindowFromPoint
      // searches first.
      pw->children.insert(pw->children.begin(), h);
    } else {
      s.topLevels.push_back(h);
    }
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = width;
    cs.cy = height;
    cs.x = x;
    cs.y = y;
    cs.style = static_cast<LONG>(style);
    cs.lpszName = windowName;
    cs.lpszClass = className;
    cs.dwExStyle = exStyle;
  }
  // Goes straight to DestroyTree, since DestroyWindow would refuse a window already flagged as
  // destroying.
  auto abandon = [&] {
    {
      std::lock_guard lk(s.mu);
      if (Window* w = LocalWindowLocked(h)) w->destroying = true;
    }
    DestroyTree(h);
  };
  if (!CallProc(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    abandon();
    return nullptr;
  }
  if (CallProc(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    abandon();
    return nullptr;
  }
  {
    std::lock_guard lk(s.mu);
    Window* w = LocalWindowLocked(h);
    if (!w) return nullptr;  // destroyed by its own creation handlers
    // Announced only once both creation messages were accepted.
    if (!(w->style & WS_CHILD)) AnnounceLocked(h, *w);
  }
  CallProc(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  // MAKELPARAM keeps 16 bits of each value, so handlers must read them as signed: x = -5 arrives
  // as 0xFFFB.
  CallProc(h, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(ToHwnd(h), SW_SHOW);
  return ToHwnd(h);
}

extern "C" BOOL DestroyWindow(HWND hwnd) {
  uint32_t h = H(hwnd);
  State& s = S();
  std::vector<uint32_t> owned;
  uint32_t oldFocus = 0;
  {
    std::lock_guard lk(s.mu);
    Window* w = ThreadWindowOrFailLocked(h);
    if (!w) return FALSE;
    if (w->destroying) return FALSE;
    w->destroying = true;
    // Only collected here: destroying takes the lock again and changes the table being walked.
    s.windows.ForEach([&](uint32_t oh, const Window& ow) {
      if (ow.owner == h && !ow.destroying) owned.push_back(oh);
    });
    // Uncover the area of a visible child so that its parent repaints it.
    if ((w->style & WS_CHILD) && (w->style & WS_VISIBLE) && w->parent) {
      RECT r = w->rect;
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      InvalidateLocked(w->parent, &r, true, true);
    } else {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
    }
    {
      Queue& q = *w->queue;
      // Lock order is the shared state first, then the queue, the same as in ShowWindow. Taking
      // them the other way round elsewhere could deadlock.
      std::lock_guard ql(q.mu);
      if (q.focus == h || IsDescendantLocked(h, q.focus)) {
        oldFocus = q.focus;
        q.focus = 0;
      }
      if (q.active == h) q.active = 0;
    }
  }
  for (uint32_t o : owned) DestroyWindow(ToHwnd(o));
  // Sent before the tree goes, while the focused window can still receive it.
  if (oldFocus) CallProc(oldFocus, WM_KILLFOCUS, 0, 0);
  DestroyTree(h);
  return TRUE;
}

// ---------------------------------------------------------------------------
// State queries

extern "C" BOOL IsWindow(HWND hwnd) {
  std::lock_guard lk(S().mu);
  return WindowLocked(H(hwnd)) != nullptr;
}

extern "C" BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard lk(S().mu);
  return EffectivelyVisibleLocked(H(hwnd));
}

extern "C" BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lk(S().mu);
  return IsDescendantLocked(H(parent), H(hwnd));
}

extern "C" HWND GetParent(HWND hwnd) {
  std::lock_guard lk(S().mu);
  Window* w = WindowOrFailLocked(H(hwnd));
  if (!w) return nullptr;
  return ToHwnd((w->style & WS_CHILD) ? w->parent : w->owner);
}

// Looks at direct children only, with the point in the parent's client coordinates. Outside the
// parent the answer is null; inside it but on no visible child, the parent itself.
extern "C" HWND ChildWindowFromPoint(HWND parent, POINT pt) {
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowLocked(H(parent));
  if (!w) return nullptr;
  if (pt.x < 0 || pt.y < 0 || pt.x >= w->rect.right - w->rect.left || pt.y >= w->rect.bottom - w->rect.top)
    return nullptr;
  for (uint32_t c : w->children) {
    Window* cw = WindowLocked(c);
    if (cw && (cw->style & WS_VISIBLE) && pt.x >= cw->rect.left && pt.x < cw->rect.right && pt.y >= cw->rect.top &&
        pt.y < cw->rect.bottom)
      return ToHwnd(c);
  }
  return parent;
}

extern "C" DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  std::lock_guard lk(S().mu);
  Window* w = WindowOrFailLocked(H(hwnd));
  if (!w) return 0;
  if (processId) *processId = static_cast<DWORD>(w->remote ? w->remotePid : getpid());
  // For a remote window 0 is not a failure: the process id has been stored, but no thread id is
  // given.
  return w->remote ? 0 : static_cast<DWORD>(w->tid);
}

// ---------------------------------------------------------------------------
// Geometry

static POINT ScreenOriginLocked(uint32_t h) {
  // An offset of (110,70) inside a top-level window placed at (30,40) gives (140,110).
  POINT o = OriginInTopLevelLocked(h);
  if (Window* t = WindowLocked(TopLevelOfLocked(h))) {
    o.x += t->rect.left;
    o.y += t->rect.top;
  }
  return o;
}

// The window's size, placed at the client origin or where it is on the screen.
static BOOL WindowRectangle(HWND hwnd, LPRECT rect, bool onScreen) {
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowLocked(H(hwnd));
  if (!w || !rect) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  POINT o = onScreen ? ScreenOriginLocked(H(hwnd)) : POINT{0, 0};
  *rect = RECT{o.x, o.y, o.x + (w->rect.right - w->rect.left), o.y + (w->rect.bottom - w->rect.top)};
  return TRUE;
}

// Windows have no frame here, so the client rectangle and the window rectangle have the same size
// and differ only in origin.
extern "C" BOOL GetClientRect(HWND hwnd, LPRECT rect) { return WindowRectangle(hwnd, rect, false); }
extern "C" BOOL GetWindowRect(HWND hwnd, LPRECT rect) { return WindowRectangle(hwnd, rect, true); }

// Moves a point by the window's client origin on the screen: +1 from client
// to screen coordinates, -1 back.
static BOOL MoveByScreenOrigin(HWND hwnd, LPPOINT point, int direction) {
  std::lock_guard lk(S().mu);
  if (!LocalWindowLocked(H(hwnd)) || !point) return FALSE;
  POINT o = ScreenOriginLocked(H(hwnd));
  point->x += direction * o.x;
  point->y += direction * o.y;
  return TRUE;
}

extern "C" BOOL ClientToScreen(HWND hwnd, LPPOINT point) { return MoveByScreenOrigin(hwnd, point, 1); }
extern "C" BOOL ScreenToClient(HWND hwnd, LPPOINT point) { return MoveByScreenOrigin(hwnd, point, -1); }

extern "C" BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  uint32_t h = H(hwnd);
  State& s = S();
  bool moved = false, sized = false;
  RECT now{};
  bool show = (flags & SWP_SHOWWINDOW) != 0, hide = (flags & SWP_HIDEWINDOW) != 0;
  {
    std::lock_guard lk(s.mu);
    Window* w = LocalWindowOrFailLocked(h);
    if (!w) return FALSE;
    RECT old = w->rect;
    RECT r = old;
    if (!(flags & SWP_NOMOVE)) {
      // Right and bottom come first because they need the old left and top: {10,10,60,40} moved to
      // (100,20) becomes {100,20,150,50}.
      r.right = static_cast<LONG>(x + (r.right - r.left));
      r.bottom = static_cast<LONG>(y + (r.bottom - r.top));
      r.left = x;
      r.top = y;
    }
    if (!(flags & SWP_NOSIZE)) {
      r.right = static_cast<LONG>(r.left + std::clamp(cx, 0, 16384));
      r.bottom = static_cast<LONG>(r.top + std::clamp(cy, 0, 16384));
    }
    moved = r.left != old.left || r.top != old.top;
    sized = (r.right - r.left) != (old.right - old.left) || (r.bottom - r.top) != (old.bottom - old.top);
    bool visible = (w->style & WS_VISIBLE) != 0;
    if ((moved || sized) && visible && !(flags & SWP_NOREDRAW)) {
      // The parent repaints the area being left; the window itself is invalidated further down,
      // after its rect and surface have the new size.
      if ((w->style & WS_CHILD) && w->parent) InvalidateLocked(w->parent, &old, true, true);
    }
    w->rect = r;
    now = r;
    if (sized) ResizeSurfaceLocked(*w);
    if ((moved || sized) && visible && !(flags & SWP_NOREDRAW)) InvalidateLocked(h, nullptr, true, true);
    if (!(flags & SWP_NOZORDER) && (w->style & WS_CHILD) && w->parent) {
      auto& ch = WindowLocked(w->parent)->children;
      // The window is taken out before the search, so the position found is valid for the insert:
      // in [A,B,C], placing C after A gives [A,B], then [A,C,B]. A handle that is not a sibling
      // puts it at the front. Top-level windows are not reordered.
      ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
      uint32_t after = H(insertAfter);
      if (insertAfter == HWND_BOTTOM) {
        ch.push_back(h);
      } else {
        auto it = std::find(ch.begin(), ch.end(), after);
        if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST ||
            it == ch.end())
          ch.insert(ch.begin(), h);
        else
          ch.insert(it + 1, h);
      }
    }
  }
  if (sized) CallProc(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(now.right - now.left, now.bottom - now.top));
  if (moved) CallProc(h, WM_MOVE, 0, MAKELPARAM(now.left, now.top));
  if (show) ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
  if (hide) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

extern "C" BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null insertAfter has no effect because of SWP_NOZORDER.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

// Returns the previous visibility, not success. A local window already in the requested state gets
// no message.
extern "C" BOOL ShowWindow(HWND hwnd, int cmdShow) {
  uint32_t h = H(hwnd);
  bool show = cmdShow != SW_HIDE;
  bool wasVisible = false, remote = false;
  {
    std::lock_guard lk(S().mu);
    Window* w = WindowOrFailLocked(h);
    if (!w) return FALSE;
    remote = w->remote;
    if (!remote) {
      wasVisible = (w->style & WS_VISIBLE) != 0;
      if (wasVisible == show) return wasVisible;
    }
  }
  if (remote) return RemoteShow(h, cmdShow);
  CallProc(h, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  {
    std::lock_guard lk(S().mu);
    // The WM_SHOWWINDOW handler ran unlocked and may have destroyed the window, so the earlier
    // pointer cannot be reused.
    Window* w = LocalWindowLocked(h);
    if (!w) return wasVisible;
    if (show) {
      w->style |= WS_VISIBLE;
      InvalidateLocked(h, nullptr, true, true);
    } else {
      w->style &= ~static_cast<DWORD>(WS_VISIBLE);
      ClearPaintPendingLocked(h, *w);
      if ((w->style & WS_CHILD) && w->parent) {
        RECT r = w->rect;
        InvalidateLocked(w->parent, &r, true, true);
      }
    }
  }
  if (!show) {
    // A hidden window keeps no focus.
    auto q = QueueOfCurrentThread();
    uint32_t f = 0;
    if (q) {
      std::lock_guard lk(S().mu);
      std::lock_guard ql(q->mu);
      if (q->focus == h || IsDescendantLocked(h, q->focus)) {
        f = q->focus;
        q->focus = 0;
      }
    }
    if (f) CallProc(f, WM_KILLFOCUS, 0, 0);
  }
  return wasVisible;
}

// ---------------------------------------------------------------------------
// Finding windows

extern "C" HWND FindWindowW(LPCWSTR className, LPCWSTR windowName) {
  // A null class or title matches anything. Local windows are searched first, and the remote
  // search starts only after the lock is released.
  std::u16string cls, title;
  const std::u16string* pc = nullptr;
  const std::u16string* pt = nullptr;
  State& s = S();
  {
    std::lock_guard lk(s.mu);
    if (className) {
      auto v = reinterpret_cast<uintptr_t>(className);
      if (v < 0x10000) {
        // An atom is turned into its class name, because both searches compare by name.
        auto c = FindClassLocked(className);
        if (!c) return nullptr;
        cls = c->name;
      } else {
        cls = className;
      }
      pc = &cls;
    }
    if (windowName) {
      title = windowName;
      pt = &title;
    }
    for (uint32_t h : s.topLevels) {
      Window* w = LocalWindowLocked(h);
      if (!w || w->destroying) continue;
      if (pc && !EqualNoCase(w->cls->name, *pc)) continue;
      if (pt && !EqualNoCase(w->text, *pt)) continue;
      return ToHwnd(h);
    }
  }
  return FindRemoteWindow(pc, pt);
}

// ---------------------------------------------------------------------------
// Extensions

namespace corvane::win32 {

bool GetWindowSurface(HWND hwnd, WindowSurface* out) {
  if (!out) return false;
  std::lock_guard lk(S().mu);
  uint32_t h = H(hwnd);
  if (!LocalWindowLocked(h)) return false;
  Window* t = LocalWindowLocked(TopLevelOfLocked(h));
  if (!t || !t->surface) return false;
  // This is the first pixel of the whole top-level surface, not of the window. The window's pixel
  // (x,y) is at (origin.y + y) * stride + origin.x + x, with stride in pixels: for stride 800 and
  // origin (110,70), its corner is at index 56110.
  out->pixels = t->surface->pixels.data();
  out->width = t->surface->width;
  out->height = t->surface->height;
  out->stride = t->surface->width;
  out->origin = OriginInTopLevelLocked(h);
  return true;
}

bool SetSurfaceListener(HWND topLevel, SurfaceListener listener, void* context) {
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowLocked(H(topLevel));
  if (!w || !w->surface) return false;
  // A null listener ends the notifications, as NotifySurface skips it.
  w->surface->listener = listener;
  w->surface->context = context;
  return true;
}

void SetScreenSize(int width, int height) {
  // Sizes out of range are ignored without a report, under the same limits as the environment
  // value.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return;
  std::lock_guard lk(S().mu);
  S().screenSet = true;
  S().screen = SIZE{width, height};
}

SIZE GetScreenSize() {
  std::lock_guard lk(S().mu);
  return ScreenSizeLocked();
}

}  // namespace corvane::win32
