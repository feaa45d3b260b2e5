// Internal state of the window, message and GDI units. Not for use outside
// platform/win32/.
//
// The state is one object per process (S()): the host program, the browser
// library and everything else in the process share the one platform library,
// so a window of the host and a PostMessageW from inside the library meet in
// the same tables and queues.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_memory.h"
#include "platform/win32/win32_text_render.h"
#include "platform/win32/win32_window.h"

namespace corvane::win32::detail {

uint64_t NowMs();
pid_t CurrentTid();
std::u16string Lower(std::u16string_view s);
std::u16string FromW(LPCWSTR s);  // null gives ""
bool EqualNoCase(std::u16string_view a, std::u16string_view b);

// Checked handles: a slot number and a generation, packed so that the value
// fits in 31 bits and its lowest two bits are 0. `tag` (0 or 2) tells
// window handles from GDI handles.
template <class T>
class HandleTable {
 public:
  explicit HandleTable(uint32_t tag) : tag_(tag) {}
  uint32_t Add(std::unique_ptr<T> obj) {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= kMaxSlots) return 0;
      slot = static_cast<uint32_t>(slots_.size());
      slots_.push_back({});
    }
    Slot& s = slots_[slot];
    s.gen = (s.gen % kMaxGen) + 1;
    s.obj = std::move(obj);
    return (s.gen << 18) | ((slot + 1) << 2) | tag_;
  }
  T* Get(uint32_t h) const {
    if ((h & 3u) != tag_) return nullptr;
    uint32_t slot = ((h >> 2) & 0xFFFFu);
    if (slot == 0 || slot > slots_.size()) return nullptr;
    const Slot& s = slots_[slot - 1];
    if (!s.obj || s.gen != (h >> 18)) return nullptr;
    return s.obj.get();
  }
  std::unique_ptr<T> Remove(uint32_t h) {
    if (!Get(h)) return nullptr;
    uint32_t slot = ((h >> 2) & 0xFFFFu) - 1;
    free_.push_back(slot);
    return std::move(slots_[slot].obj);
  }
  template <class F>
  void ForEach(F&& f) const {
    for (size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].obj) f((slots_[i].gen << 18) | ((static_cast<uint32_t>(i) + 1) << 2) | tag_, *slots_[i].obj);
  }

 private:
  static constexpr uint32_t kMaxSlots = 0xFFFF;
  static constexpr uint32_t kMaxGen = 0x1FFF;
  struct Slot {
    std::unique_ptr<T> obj;
    uint32_t gen = 0;
  };
  std::vector<Slot> slots_;
  std::vector<uint32_t> free_;
  uint32_t tag_;
};

inline uint32_t H(HWND h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
inline HWND ToHwnd(uint32_t h) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(h)); }
inline uint32_t G(const void* h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }
inline HGDIOBJ ToGdi(uint32_t h) { return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(h)); }

struct WindowClass {
  std::u16string name;
  WNDPROC proc = nullptr;
  UINT style = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HBRUSH background = nullptr;
  ATOM atom = 0;
  int windows = 0;
};

// An allocator whose elements start as zero bytes without being written:
// the platform's pixel blocks (AllocateZeroedBlock) hand out a large block
// as fresh pages of the system, so a surface costs no page (nor the fault
// under it) until it is drawn into. Elements made with a value are written
// as usual. A vector of it grows by being made anew (as a surface's resize
// does), never by resize() in place: elements added inside an old capacity
// would keep that storage's old bytes.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* p = AllocateZeroedBlock(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { FreeZeroedBlock(p, n * sizeof(T)); }
  template <typename U>
  void construct(U*) noexcept {}  // the block's zero bytes are the value
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept {
    return true;
  }
};

// A surface's pixels: `width` x `height` 32-bit words, black (zero) when made.
using SurfacePixels = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;

struct Surface {
  int width = 0;
  int height = 0;
  SurfacePixels pixels;
  // The pixels' pages were mapped for writing at their first drawing (a
  // window's surface is drawn whole when it first shows). Until then no
  // drawing reached the pixels: all of them are black.
  bool pagesMapped = false;
  SurfaceListener listener = nullptr;
  void* context = nullptr;
};

struct EditState;

struct SentCall {
  uint32_t hwnd = 0;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  LRESULT result = 0;
  bool done = false;
  std::mutex mu;
  std::condition_variable cv;
};

struct Timer {
  uint32_t hwnd;
  UINT_PTR id;
  UINT period;
  TIMERPROC proc;
  uint64_t due;
};

// The eventfd that makes a queue's epoll descriptor readable while something
// waits. Shared, so that a post can write it after letting the locks go: the
// descriptor closes when its last holder lets it go, never under a writer
// (a retired queue lets go of its own reference at once).
struct QueueSignal {
  int fd = -1;
  QueueSignal() = default;
  QueueSignal(const QueueSignal&) = delete;
  QueueSignal& operator=(const QueueSignal&) = delete;
  ~QueueSignal();
};

// One thread's queue and the input state that Win32 keeps per thread.
struct Queue {
  pid_t tid = 0;
  std::mutex mu;
  std::condition_variable changed;  // any post, sent call, paint or quit
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentCall>> sent;
  std::vector<Timer> timers;
  // Windows of this thread that have an update area and can be painted.
  // Changed only with both the state lock and `mu` held.
  std::vector<uint32_t> paintWindows;
  bool quit = false;
  int quitCode = 0;
  bool alive = true;
  int epfd = -1;
  std::shared_ptr<QueueSignal> signal;  // null once retired
  int tfd = -1;
  bool signaled = false;
  // Posts that marked the queue signalled and write its signal after letting
  // the locks go; while one may still write, the consumer's drain reads the
  // signal once more at its next look (lateSignal), so a count that lands
  // after a drain never leaves the descriptor readable with nothing waiting.
  std::atomic<int> signalWrites{0};
  bool lateSignal = false;
  // Listening sockets of announced windows registered with epfd; with none
  // a retrieval has no announcement to look for and makes no system call
  // for them. Changed under `mu`.
  std::atomic<uint32_t> announcements{0};
  // When the owner thread last asked for their connections (NowMs); owner
  // thread only.
  uint64_t announcementsLookedAt = 0;
  // Descriptors reported through this queue (AddDescriptorReport), each
  // registered with epfd under its id; the message each one posts. Changed
  // under `mu`; the count lets a retrieval skip the look when there is none.
  struct Report {
    uint32_t id;
    uint32_t hwnd;
    UINT msg;
  };
  std::vector<Report> reports;
  std::atomic<uint32_t> reportCount{0};
  UINT_PTR nextThreadTimer = 1;
  uint32_t focus = 0;
  uint32_t active = 0;
};

struct Window {
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  uint32_t parent = 0;
  uint32_t owner = 0;
  std::vector<uint32_t> children;  // top of the z-order first
  RECT rect{};                     // in the parent's client coordinates, or the screen's
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  std::vector<uint8_t> extra;
  std::shared_ptr<Queue> queue;
  pid_t tid = 0;
  RECT update{};
  bool hasUpdate = false;
  bool erase = false;
  bool destroying = false;
  std::shared_ptr<Surface> surface;  // top-level windows only
  std::shared_ptr<EditState> edit;   // windows of the EDIT class
  HFONT font = nullptr;
  // A window of another process, found by FindWindowW.
  bool remote = false;
  std::string remotePath;
  pid_t remotePid = 0;
  std::u16string remoteClass;
  // The announcement of a local top-level window.
  std::string announcePath;
  int listenFd = -1;
};

// GDI objects.
enum class PixelFormat { Rgb565, Rgb555, Bgr24, Xrgb32 };

struct Bitmap {
  int width = 0;
  int height = 0;
  int bpp = 0;
  int stride = 0;  // bytes per row
  bool topDown = true;
  PixelFormat format = PixelFormat::Xrgb32;
  uint8_t* bits = nullptr;
  size_t bytes = 0;
  bool dib = false;
  BITMAPINFOHEADER header{};
  DWORD masks[3] = {};
  uint32_t selectedIn = 0;
  ~Bitmap();
};

enum class DcKind { Memory, Window, Paint, Screen };

struct Dc {
  DcKind kind = DcKind::Memory;
  uint32_t window = 0;
  uint32_t bitmap = 0;
  uint32_t brush = 0;
  uint32_t pen = 0;
  uint32_t font = 0;
  COLORREF text = 0;
  COLORREF bk = 0xFFFFFF;
  int bkMode = 2;  // OPAQUE
  RECT paintClip{};
};

enum class GdiKind { Dc, Bitmap, Brush, Pen, Font };

struct GdiObject {
  GdiKind kind;
  bool stock = false;
  Dc dc;
  std::unique_ptr<Bitmap> bitmap;
  COLORREF color = 0;
  bool null = false;  // NULL_BRUSH, NULL_PEN
  int penWidth = 1;
  LOGFONTW font{};
};

struct State {
  std::mutex mu;  // windows, classes, GDI objects; taken before any Queue::mu
  HandleTable<Window> windows{0};
  std::vector<uint32_t> topLevels;  // creation order
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  std::unordered_map<pid_t, std::shared_ptr<Queue>> queues;
  uint32_t foreground = 0;

  HandleTable<GdiObject> gdi{2};
  uint32_t stock[18] = {};
  uint32_t defaultBitmap = 0;
  Surface desktop;

  bool screenSet = false;
  SIZE screen{480, 800};
  DWORD sipFlags = SIPF_DOCKED;

  TextRenderer textRenderer = nullptr;  // null: DeviceFontRenderer
  void* textContext = nullptr;

  bool windowDirChecked = false;
  std::string windowDir;
  std::unordered_map<std::u16string, UINT> messageAtoms;
  UINT nextLocalMessage = 0xC000;
};

State& S();

// Queues (win32_message.cpp).
std::shared_ptr<Queue> QueueOfCurrentThread();  // created on first use
std::shared_ptr<Queue> ExistingQueueOfCurrentThread();  // nullptr when none
void UpdateSignalLocked(Queue& q);                 // q.mu held
// As UpdateSignalLocked for a post: when the signal must be written, answers
// it for WriteQueueSignal after q.mu (and the state lock) are let go.
std::shared_ptr<QueueSignal> MarkSignalLocked(Queue& q);  // q.mu held
void WriteQueueSignal(Queue& q, const std::shared_ptr<QueueSignal>& signal);  // no lock held
void ArmTimersLocked(Queue& q);                    // q.mu held
void SetPaintPendingLocked(uint32_t h, Window& w);    // state lock held
void ClearPaintPendingLocked(uint32_t h, Window& w);  // state lock held
void DropWindowFromQueueLocked(uint32_t h, Window& w);  // state lock held
bool WatchAnnouncementLocked(Window& w, uint32_t h, int fd);  // state lock held
void UnwatchAnnouncementLocked(Window& w, int fd);            // state lock held

// Windows (win32_window.cpp); "Locked" functions expect the state lock.
Window* WindowLocked(uint32_t h);  // local or remote; nullptr when stale
Window* LocalWindowLocked(uint32_t h);  // nullptr for a remote window too
// The same lookups for calls that answer a bad handle: nullptr after setting
// ERROR_INVALID_WINDOW_HANDLE.
Window* WindowOrFailLocked(uint32_t h);
Window* LocalWindowOrFailLocked(uint32_t h);
// A local window of the calling thread: nullptr after ERROR_ACCESS_DENIED for
// a window of another thread.
Window* ThreadWindowOrFailLocked(uint32_t h);
bool EffectivelyVisibleLocked(uint32_t h);
uint32_t TopLevelOfLocked(uint32_t h);
POINT OriginInTopLevelLocked(uint32_t h);  // client origin in the top-level surface
RECT VisibleClipLocked(uint32_t h);        // in the top-level surface; empty when hidden
void InvalidateLocked(uint32_t h, const RECT* rect, bool erase, bool children);
void ResizeSurfaceLocked(Window& w);
LRESULT CallProc(uint32_t h, UINT msg, WPARAM wParam, LPARAM lParam);
void NotifySurface(uint32_t top, const RECT& changed);  // no lock held
SIZE ScreenSizeLocked();

// Cross-process windows (win32_ipc.cpp).
void AnnounceLocked(uint32_t h, Window& w);
void UnannounceLocked(Window& w);
void ServeAnnouncement(uint32_t h);  // on the owner thread, no lock held
HWND FindRemoteWindow(const std::u16string* cls, const std::u16string* title);
LRESULT RemoteSend(uint32_t h, UINT msg, WPARAM wParam, LPARAM lParam, bool post, BOOL* ok);
BOOL RemoteShow(uint32_t h, int cmd);
BOOL RemoteForeground(uint32_t h);

// The edit control (win32_edit.cpp).
LRESULT CALLBACK EditWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// GDI (win32_gdi.cpp; the last three in win32_gdi_draw.cpp).
void InitStockObjectsLocked();
bool FillWindowBackground(HWND hwnd, HDC hdc, const RECT& rect);  // false without a class brush
bool RenderText(const LOGFONTW& font, const char16_t* text, int count, TextRun* out);
bool DrawTextRun(HDC hdc, int x, int y, const TextRun& run, const RECT* clip);

}  // namespace corvane::win32::detail
