// Windows, classes, message queues, timers, painting, focus, the edit
// control and windows of other processes.
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/win32/win32.h"

extern char** environ;

namespace {

// One message as the procedure received it. An lParam that pointed to something, as in WM_CREATE,
// is kept as a bare number and must not be followed once the call is over.
struct Seen {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Per thread, so the vector needs no lock: windows that tests create on other threads with
// LoggingProc find a null pointer there and record nothing.
thread_local std::vector<Seen>* t_log = nullptr;

// Records each message before acting on it, so messages sent from within the default handling come
// after the one that caused them. Two hooks let tests steer it: a creation parameter of -1 and the
// message WM_USER + 7.
LRESULT CALLBACK LoggingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (t_log) t_log->push_back({hwnd, msg, wParam, lParam});
  if (msg == WM_CREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    // Answering -1 to WM_CREATE makes the creation fail, which FailedCreationDestroysTheWindow
    // relies on.
    if (cs->lpCreateParams == reinterpret_cast<void*>(-1)) return -1;
  }
  // An answer computed from both words shows that they arrived and that this procedure ran: 2 and
  // 1 give 7.
  if (msg == WM_USER + 7) return static_cast<LRESULT>(wParam * 3 + lParam);
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The process id and a counter keep names apart between test programs running side by side, which
// matters because FindWindowW also sees windows of other processes. Characters are widened one by
// one, so the prefix must be ASCII.
std::u16string Unique(const char* prefix) {
  static int n = 0;
  std::string s = std::string(prefix) + "-" + std::to_string(getpid()) + "-" + std::to_string(++n);
  return std::u16string(s.begin(), s.end());
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pointer refers to a member of the fixture, so TearDown has to clear it before the
    // fixture goes away.
    t_log = &log;
    className = Unique("LogClass");
    WNDCLASSW wc{};
    wc.lpfnWndProc = LoggingProc;
    wc.lpszClassName = className.c_str();
    // Gives each window the extra bytes 0 to 15, the limit the window word tests probe.
    wc.cbWndExtra = 16;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    ASSERT_NE(RegisterClassW(&wc), 0);
  }
  void TearDown() override {
    // Tests destroy some of these windows themselves, and destroying a parent takes its children
    // along, so each handle is checked first.
    for (HWND h : made)
      if (IsWindow(h)) DestroyWindow(h);
    // The tests share one thread and so one queue; what is left in it would turn up in the next
    // test.
    Drain();
    t_log = nullptr;
  }
  // Creates a window of the logging class and remembers it for TearDown. The 7 passed in the menu
  // argument serves as an id for child windows only. Returns null when creation fails, and then
  // nothing is remembered.
  HWND Make(DWORD style = WS_VISIBLE, HWND parent = nullptr, int x = 0, int y = 0, int w = 100, int h = 50,
            const char16_t* title = u"t", void* param = nullptr) {
    HWND hwnd = CreateWindowExW(0, className.c_str(), title, style, x, y, w, h, parent,
                                reinterpret_cast<HMENU>(static_cast<uintptr_t>(7)), nullptr, param);
    if (hwnd) made.push_back(hwnd);
    return hwnd;
  }
  // Dispatches everything waiting; answers how many messages there were.
  int Drain() {
    MSG m;
    int n = 0;
    // The loop ends only if painting validates: a window whose WM_PAINT left its area invalid
    // would get another one each time round. DefWindowProcW does validate.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&m);
      ++n;
    }
    return n;
  }
  std::vector<UINT> Messages(HWND h) const {
    std::vector<UINT> out;
    for (auto& s : log)
      if (s.hwnd == h) out.push_back(s.msg);
    return out;
  }
  int Count(HWND h, UINT msg) const {
    int n = 0;
    for (auto& s : log) n += (s.hwnd == h && s.msg == msg);
    return n;
  }
  std::vector<Seen> log;
  std::u16string className;
  std::vector<HWND> made;
};

// A time-out of 0 makes this a look at the present state, without waiting.
bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;
}

TEST_F(WindowTest, CreationSendsItsMessagesInOrderAndHandlesAreChecked) {
  HWND h = Make(WS_VISIBLE, nullptr, 5, 6, 120, 70, u"Hello");
  ASSERT_NE(h, nullptr);
  // The two lowest bits of a handle are free, which lets a caller mark one, as
  // ForegroundAcceptsTheHandleWithItsLowestBitSet does.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(h) & 3u, 0u);
  std::vector<UINT> expect{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW};
  EXPECT_EQ(Messages(h), expect);
  // Entry 2 is the WM_SIZE of the list above; its lParam packs the width in the low word and the
  // height in the high one.
  EXPECT_EQ(log[2].lParam, MAKELPARAM(120, 70));
  EXPECT_TRUE(IsWindowVisible(h));
  RECT r;
  ASSERT_TRUE(GetClientRect(h, &r));
  EXPECT_EQ(r.right, 120);
  EXPECT_EQ(r.bottom, 70);
  char16_t buf[16];
  EXPECT_EQ(GetWindowTextW(h, buf, 16), 5);
  EXPECT_EQ(std::u16string(buf), u"Hello");
  // Room for three units means two characters and the terminator; the answer counts the characters
  // without it.
  EXPECT_EQ(GetWindowTextW(h, buf, 3), 2);  // cut to the buffer, terminated
  EXPECT_EQ(std::u16string(buf), u"He");

  // The window still exists, so its class has to stay registered.
  EXPECT_FALSE(UnregisterClassW(className.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));

  ASSERT_TRUE(DestroyWindow(h));
  EXPECT_FALSE(IsWindow(h));
  SetLastError(0);
  // A live window would answer 1 * 3 + 2 = 5, so 0 shows that the procedure was not reached. The
  // last error tells this refusal from a real answer of 0.
  EXPECT_EQ(SendMessageW(h, WM_USER + 7, 1, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_FALSE(PostMessageW(h, WM_USER, 0, 0));
  // A new window in the same slot does not answer to the old handle.
  HWND again = Make();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again, h);
  EXPECT_FALSE(IsWindow(h));
}

TEST_F(WindowTest, FailedCreationDestroysTheWindow) {
  HWND h = Make(WS_VISIBLE, nullptr, 0, 0, 10, 10, u"x", reinterpret_cast<void*>(-1));
  EXPECT_EQ(h, nullptr);
  // At least WM_NCCREATE, WM_CREATE, WM_DESTROY and WM_NCDESTROY must have been seen.
  ASSERT_GE(log.size(), 4u);
  // Creation answered null, so the handle the window had for a moment can be learned only from its
  // first message.
  HWND gone = log[0].hwnd;
  EXPECT_FALSE(IsWindow(gone));
  EXPECT_EQ(Count(gone, WM_DESTROY), 1);
  EXPECT_EQ(Count(gone, WM_NCDESTROY), 1);

  SetLastError(0);
  EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A child window needs a parent, and none is given here.
  EXPECT_EQ(Make(WS_CHILD), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(WindowTest, DestroyReachesParentFirstAndChildrenLastForTheFinalMessage) {
  HWND parent = Make();
  HWND child = Make(WS_CHILD | WS_VISIBLE, parent, 10, 10, 20, 20);
  ASSERT_TRUE(child);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(IsChild(parent, child));
  log.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : log)
    if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.push_back({s.hwnd, s.msg});
  // The messages nest: WM_DESTROY goes down from the parent, while the parent's WM_NCDESTROY waits
  // until the child is completely gone.
  std::vector<std::pair<HWND, UINT>> expect{
      {parent, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expect);
  EXPECT_FALSE(IsWindow(child));
}

// Finds the procedure it replaced in the window's user data, so that word must hold it before the
// first message arrives here. The 1000 added to one answer shows that both procedures ran.
LRESULT CALLBACK Subclass(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_USER + 7) return 1000 + CallWindowProcW(base, hwnd, msg, wParam, lParam);
  return CallWindowProcW(base, hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, WindowWordsHoldPointersAndSubclassingChains) {
  HWND h = Make();
  int object = 0;
  // A real address, which on a 64-bit system need not fit in 32 bits, so a word cut to half its
  // size would be noticed.
  auto big = reinterpret_cast<LONG_PTR>(&object);
  EXPECT_EQ(SetWindowLongPtrW(h, GWLP_USERDATA, big), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_USERDATA), big);
  EXPECT_EQ(GetWindowLongPtrW(h, GWLP_ID), 0);  // top-level: the menu is no id

  // The procedure does not fit a 32-bit word: refused, not truncated.
  SetLastError(0);
  EXPECT_EQ(SetWindowLongW(h, GWL_WNDPROC, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));

  auto old = SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass));
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(LoggingProc));
  // No message may reach the window between this call and the one before it: until now the user
  // data still holds the address of `object`, which Subclass would call as a procedure.
  SetWindowLongPtrW(h, GWLP_USERDATA, old);
  // LoggingProc answers 2 * 3 + 1 = 7 and Subclass adds 1000.
  EXPECT_EQ(SendMessageW(h, WM_USER + 7, 2, 1), 1007);

  // Extra bytes: within the class's size only.
  EXPECT_EQ(SetWindowLongPtrW(h, 8, 42), 0);
  EXPECT_EQ(GetWindowLongPtrW(h, 8), 42);
  SetLastError(0);
  // A pointer-sized word at 9 would end at byte 17, one past the 16 the class asked for.
  EXPECT_EQ(GetWindowLongPtrW(h, 9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // The answer is the style before the call.
  EXPECT_EQ(SetWindowLongW(h, GWL_STYLE, 0), static_cast<LONG>(WS_VISIBLE));
  EXPECT_TRUE(IsWindowVisible(h));  // visibility only changes through ShowWindow
}

TEST_F(WindowTest, WindowWordsCheckTheHandleAndTheExtraBytes) {
  HWND h = Make();
  HWND gone = Make();
  ASSERT_TRUE(DestroyWindow(gone));
  // 16 extra bytes: a pointer-sized word at 0, 32-bit words at 8 and 12.
  struct Case {
    const char* what;
    HWND hwnd;
    int index;
    bool pointerSized;
    LONG_PTR value;
    DWORD error;  // after a refused call
  };
  // The refused offsets overrun by one byte: 13 + 4 and 9 + 8 are both 17. The destroyed window is
  // tried in both widths, for its user data and for its extra bytes.
  const Case cases[] = {
      {"pointer at 0", h, 0, true, static_cast<LONG_PTR>(0x1122334455667788), ERROR_SUCCESS},
      {"32-bit at 8", h, 8, false, 0x11223344, ERROR_SUCCESS},
      {"32-bit at 12", h, 12, false, -5, ERROR_SUCCESS},
      {"32-bit at 13", h, 13, false, 1, ERROR_INVALID_INDEX},
      {"32-bit at -100", h, -100, false, 1, ERROR_INVALID_INDEX},
      {"pointer at 9", h, 9, true, 1, ERROR_INVALID_INDEX},
      {"32-bit user data of a destroyed window", gone, GWL_USERDATA, false, 1, ERROR_INVALID_WINDOW_HANDLE},
      {"32-bit extra of a destroyed window", gone, 0, false, 1, ERROR_INVALID_WINDOW_HANDLE},
      {"pointer user data of a destroyed window", gone, GWLP_USERDATA, true, 1, ERROR_INVALID_WINDOW_HANDLE},
      {"pointer extra of a destroyed window", gone, 8, true, 1, ERROR_INVALID_WINDOW_HANDLE},
      {"32-bit of no window", nullptr, GWL_STYLE, false, 1, ERROR_INVALID_WINDOW_HANDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The 32-bit answer is widened with its sign, so a stored -5 compares equal to the table's -5.
    auto get = [&] {
      return c.pointerSized ? GetWindowLongPtrW(c.hwnd, c.index) : GetWindowLongW(c.hwnd, c.index);
    };
    auto set = [&](LONG_PTR v) {
      return c.pointerSized ? SetWindowLongPtrW(c.hwnd, c.index, v)
                            : SetWindowLongW(c.hwnd, c.index, static_cast<LONG>(v));
    };
    if (c.error != ERROR_SUCCESS) {
      // An answer of 0 may also be the word's value, so the last error, cleared first, is what
      // proves the refusal.
      SetLastError(0);
      EXPECT_EQ(set(c.value), 0);
      EXPECT_EQ(GetLastError(), c.error);
      SetLastError(0);
      EXPECT_EQ(get(), 0);
      EXPECT_EQ(GetLastError(), c.error);
      continue;
    }
    // An error is planted on purpose: the old value is 0 here, so a successful call has to clear
    // the last error for the caller to tell it from a failure.
    SetLastError(ERROR_INVALID_INDEX);
    EXPECT_EQ(set(c.value), 0);  // the extra bytes start out 0
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(get(), c.value);
    EXPECT_EQ(set(7), c.value);  // answers the word it replaced
    EXPECT_EQ(get(), 7);
  }
  // The words share the extra bytes: a pointer-sized word at 8 is the two
  // 32-bit words at 8 and 12, the low half first.
  EXPECT_EQ(GetWindowLongW(h, 0), 7);
  // The loop left 7 in both 32-bit words, so the pointer-sized word replaced here reads as 7 in
  // each half. The new value puts 6 into the word at 8 and 5 into the one at 12.
  EXPECT_EQ(SetWindowLongPtrW(h, 8, static_cast<LONG_PTR>(0x0000000500000006)),
            static_cast<LONG_PTR>(0x0000000700000007));
  EXPECT_EQ(GetWindowLongW(h, 8), 6);
  EXPECT_EQ(GetWindowLongW(h, 12), 5);
}

TEST_F(WindowTest, RectanglesAndPointsInClientAndScreenCoordinates) {
  HWND top = Make(WS_VISIBLE, nullptr, 5, 6, 120, 70);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, 10, 20, 30, 40);
  HWND gone = Make();
  ASSERT_TRUE(top && child && gone);
  ASSERT_TRUE(DestroyWindow(gone));
  struct Case {
    HWND hwnd;
    RECT client, window;
    POINT clientPoint, screenPoint;
  };
  // These windows have no frame, so the client area is as large as the window. The child's place
  // adds up through its parent: 5 + 10 = 15 and 6 + 20 = 26. Its point (-1, 3) lies outside it and
  // is still converted, to (14, 29).
  const Case cases[] = {
      {top, {0, 0, 120, 70}, {5, 6, 125, 76}, {1, 2}, {6, 8}},
      {child, {0, 0, 30, 40}, {15, 26, 45, 66}, {-1, 3}, {14, 29}},
  };
  auto same = [](const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  };
  for (const Case& c : cases) {
    RECT r{};
    ASSERT_TRUE(GetClientRect(c.hwnd, &r));
    EXPECT_TRUE(same(r, c.client)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    ASSERT_TRUE(GetWindowRect(c.hwnd, &r));
    EXPECT_TRUE(same(r, c.window)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    POINT p = c.clientPoint;
    ASSERT_TRUE(ClientToScreen(c.hwnd, &p));
    EXPECT_EQ(p.x, c.screenPoint.x);
    EXPECT_EQ(p.y, c.screenPoint.y);
    ASSERT_TRUE(ScreenToClient(c.hwnd, &p));
    EXPECT_EQ(p.x, c.clientPoint.x);
    EXPECT_EQ(p.y, c.clientPoint.y);
  }
  using RectCall = BOOL (*)(HWND, LPRECT);
  // Both calls have the same signature, so one loop checks that each reports a stale handle and a
  // null rectangle with different errors.
  for (RectCall call : {RectCall{GetClientRect}, RectCall{GetWindowRect}}) {
    RECT r{};
    SetLastError(0);
    EXPECT_FALSE(call(gone, &r));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(call(top, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  POINT p{1, 1};
  EXPECT_FALSE(ClientToScreen(gone, &p));
  EXPECT_FALSE(ScreenToClient(gone, &p));
  EXPECT_FALSE(ClientToScreen(top, nullptr));
  // A refused conversion must leave the caller's point as it was.
  EXPECT_EQ(p.x, 1);
  EXPECT_EQ(p.y, 1);
}

TEST_F(WindowTest, PostedMessagesComeInOrderAndTheDescriptorTellsWhenSomethingWaits) {
  HWND h = Make();
  Drain();
  // A descriptor that an outer poll loop can wait on in place of GetMessageW; it belongs to the
  // calling thread's queue.
  int fd = corvane::win32::GetMessageQueueFd();
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(Readable(fd));
  ASSERT_TRUE(PostMessageW(h, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2)));
  ASSERT_TRUE(PostMessageW(h, WM_USER + 1, 11, 0));
  ASSERT_TRUE(PostMessageW(h, WM_LBUTTONUP, 0, 0));
  EXPECT_TRUE(Readable(fd));

  // Looking without removing, limited to one message number, as a check for
  // waiting pointer input does.
  MSG m;
  // The filter reaches past two earlier messages without removing them; the full retrieval below
  // must still find all three in order.
  EXPECT_TRUE(PeekMessageW(&m, nullptr, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONUP));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_NOREMOVE));

  std::vector<UINT> got;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
  std::vector<UINT> expect{WM_LBUTTONDOWN, WM_USER + 1, WM_LBUTTONUP};
  EXPECT_EQ(got, expect);
  EXPECT_FALSE(Readable(fd));

  PostQuitMessage(3);
  // GetMessageW answers FALSE for WM_QUIT, which is what ends a message loop; the exit code
  // travels in wParam.
  EXPECT_EQ(GetMessageW(&m, nullptr, 0, 0), FALSE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(m.wParam, 3u);
}

// A descriptor reported through the queue: while armed and readable it makes
// the queue's descriptor readable, and the next retrieval (of any kind in the
// table) posts its message once; then it stays quiet until armed again, and
// once removed it is not reported at all.
TEST_F(WindowTest, AReportedDescriptorPostsItsMessageOncePerArming) {
  // One way of retrieving: the message range and the remove flag handed to PeekMessageW.
  struct Way {
    const char* name;
    UINT min, max;
    UINT remove;
  };
  const Way ways[] = {
      {"taken by a plain retrieval", 0, 0, PM_REMOVE},
      {"looked at for its number without taking it", WM_USER + 7, WM_USER + 7, PM_NOREMOVE},
      {"taken by its number", WM_USER + 7, WM_USER + 7, PM_REMOVE},
  };
  HWND h = Make();
  Drain();
  const int queue = corvane::win32::GetMessageQueueFd();
  // Written to once and not read afterwards, so it stays readable for the whole test. That a
  // message comes just once per arming must therefore be due to the disarming and not to the event
  // running dry.
  const int event = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  ASSERT_GE(event, 0);
  const uintptr_t report = corvane::win32::AddDescriptorReport(h, WM_USER + 7, event);
  ASSERT_NE(report, 0u);
  EXPECT_EQ(corvane::win32::AddDescriptorReport(nullptr, WM_USER + 7, event), 0u) << "no such window";
  const uint64_t one = 1;
  ASSERT_EQ(write(event, &one, sizeof one), ssize_t(sizeof one));
  EXPECT_FALSE(Readable(queue)) << "a report starts disarmed";
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ASSERT_TRUE(corvane::win32::ArmDescriptorReport(report));
    EXPECT_TRUE(Readable(queue));
    MSG m = {};
    ASSERT_TRUE(PeekMessageW(&m, nullptr, way.min, way.max, way.remove));
    EXPECT_EQ(m.hwnd, h);
    EXPECT_EQ(m.message, UINT(WM_USER + 7));
    EXPECT_EQ(m.wParam, 0u);
    // A message that was looked at but not taken is still in the queue and keeps its descriptor
    // readable; a removed one leaves nothing behind.
    EXPECT_EQ(Readable(queue), way.remove == PM_NOREMOVE) << "readable while the message waits";
    std::vector<UINT> rest;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) rest.push_back(m.message);
    // After PM_NOREMOVE the one message is still there to be taken. A second would mean that the
    // readable event had been reported again without a new arming.
    EXPECT_EQ(rest.size(), way.remove == PM_NOREMOVE ? 1u : 0u) << "posted once, though still readable";
    EXPECT_FALSE(Readable(queue)) << "disarmed by its report";
  }
  // A message posted before the report is handed out first.
  ASSERT_TRUE(PostMessageW(h, WM_USER + 1, 0, 0));
  ASSERT_TRUE(corvane::win32::ArmDescriptorReport(report));
  std::vector<UINT> got;
  MSG m = {};
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) got.push_back(m.message);
  // The descriptor was already readable when armed, yet its message is posted only during
  // retrieval, so it lines up behind the one waiting before.
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 7}));
  EXPECT_FALSE(Readable(queue));

  // Removed before the event is closed, so that no report is left holding a number the system may
  // hand out again.
  corvane::win32::RemoveDescriptorReport(report);
  EXPECT_FALSE(Readable(queue)) << "removed: the readable descriptor is not reported";
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  close(event);
}

TEST_F(WindowTest, TheQueueRefusesMessagesBeyondItsQuota) {
  HWND h = Make();
  Drain();
  // The second condition ends the loop if the queue has no limit; the count then differs from
  // 10000 and the check fails instead of running on.
  int ok = 0;
  while (PostMessageW(h, WM_USER, 0, 0) && ok < 20000) ++ok;
  EXPECT_EQ(ok, 10000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  Drain();
  // Emptying the queue makes room again: the quota counts waiting messages, not all those ever
  // posted.
  EXPECT_TRUE(PostMessageW(h, WM_USER, 0, 0));
}

// Descriptors of the kinds a queue holds (epoll, eventfd, timerfd) open in
// this process.
int QueueKindDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      // readlink adds no terminator, so the buffer starts out zeroed and its last byte is kept out
      // of the call.
      char target[64] = {};
      std::string path = std::string("/proc/self/fd/") + e->d_name;
      // Linux shows these descriptors as links such as "anon_inode:[eventfd]". The one opendir
      // holds leads to a directory and is not counted.
      if (readlink(path.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("anon_inode:", 0) == 0) ++n;
    }
    closedir(d);
  }
  return n;
}

TEST_F(WindowTest, PostsRacingTheEndOfTheWindowsThreadNeverWriteAnotherDescriptor) {
  // In each round a thread makes a window and drains its queue while posters
  // post to the window as fast as they can; then the thread ends and its
  // queue retires, closing its descriptors, while another thread keeps
  // opening descriptors that take the numbers freed. A post that wrote the
  // queue's signal after retirement closed it would write into one of them.
  const int before = QueueKindDescriptors();
  // The window posters aim at. It goes on naming the last round's window until the next one is
  // made, so some posts meet a queue that is retiring or gone.
  std::atomic<HWND> target{nullptr};
  std::atomic<bool> stop{false};
  std::atomic<long> accepted{0}, refused{0}, strays{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i) {
    threads.emplace_back([&] {
      while (!stop.load()) {
        HWND h = target.load();
        if (!h) {
          std::this_thread::yield();
          continue;
        }
        if (PostMessageW(h, WM_USER, 0, 0)) ++accepted;
        else ++refused;
      }
    });
  }
  // Opens descriptors so that they take numbers the retired queues have freed. A new eventfd
  // counts 0, and a non-blocking read of it fails, so a read that succeeds means somebody else
  // wrote to it.
  threads.emplace_back([&] {
    while (!stop.load()) {
      int fresh[4];
      for (int& fd : fresh) fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      std::this_thread::yield();
      for (int fd : fresh) {
        uint64_t v = 0;
        if (fd >= 0 && read(fd, &v, sizeof v) == sizeof v) ++strays;
        if (fd >= 0) close(fd);
      }
    }
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  // Ends after 1000 rounds or three seconds, whichever comes first, so that a slow machine is not
  // held up.
  for (; rounds < 1000 && std::chrono::steady_clock::now() < end; ++rounds) {
    const long seen = accepted.load();
    // The window is not destroyed explicitly: the end of its thread has to retire the queue while
    // posts are still coming in.
    std::thread owner([&] {
      HWND h = CreateWindowExW(0, className.c_str(), u"r", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      target = h;
      MSG m;
      int drained = 0;
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      // Between 4 and 8 messages are taken, depending on the round, so that the thread ends at
      // differing moments. The two-second limit stops a round that gets no posts.
      while (drained < 4 + rounds % 5 && std::chrono::steady_clock::now() < until) {
        if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) ++drained;
      }
    });
    owner.join();
    // Shows that posts really reached this round's window; otherwise nothing would have raced with
    // the end of its queue.
    EXPECT_GT(accepted.load(), seen) << "round " << rounds;
  }
  // Posters that find null just yield; once `stop` is set, all four threads leave their loops and
  // can be joined.
  target = nullptr;
  stop = true;
  for (auto& t : threads) t.join();
  EXPECT_EQ(strays.load(), 0) << "a post wrote into a descriptor opened after its queue retired";
  EXPECT_GT(refused.load(), 0) << "posts met retired queues";
  // With very few rounds the race would hardly have been tried.
  EXPECT_GE(rounds, 20);
  // Counted after the joins, when the opener has closed its own descriptors, so a difference
  // points to a queue that kept some.
  EXPECT_EQ(QueueKindDescriptors(), before) << "every retired queue closed its descriptors";
}

// Answers with the id of the thread it runs on, so a sender can tell where the procedure was
// executed.
LRESULT CALLBACK TidProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 9) return static_cast<LRESULT>(gettid());
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST_F(WindowTest, SendingFromAnotherThreadRunsTheProcedureOnTheWindowsThread) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TidProc;
  std::u16string name = Unique("TidClass");
  wc.lpszClassName = name.c_str();
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND h = CreateWindowExW(0, name.c_str(), u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  made.push_back(h);
  std::atomic<LRESULT> answer{0};
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    answer = SendMessageW(h, WM_USER + 9, 0, 0);
    // Posted after the answer has come back, so its arrival tells the loop below that the send is
    // complete.
    posted = PostMessageW(h, WM_USER + 10, 5, 6);
  });
  // The worker waits inside SendMessageW until this thread looks at its queue.
  MSG m{};
  bool sawPost = false;
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!sawPost && std::chrono::steady_clock::now() < end) {
    // Looking at the queue is also what serves a waiting sent message, even when there is no
    // posted one to return. That is why this thread must keep looking and may not join the worker
    // first.
    if (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) sawPost = m.message == WM_USER + 10;
    else std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();
  EXPECT_TRUE(sawPost);
  EXPECT_EQ(answer.load(), static_cast<LRESULT>(gettid()));
}

// A plain counter is enough: the timer procedure is run by DispatchMessageW on the test's own
// thread.
int g_timerProcCalls = 0;
void CALLBACK CountingTimerProc(HWND, UINT, UINT_PTR, DWORD) { ++g_timerProcCalls; }

TEST_F(WindowTest, TimersFireOnTheirPeriodWithoutPilingUpAndStopWhenKilled) {
  HWND h = Make();
  Drain();
  int anchor = 0;
  auto id = reinterpret_cast<UINT_PTR>(&anchor);  // an address as the timer's identity
  // For a timer of a window, the caller's id is kept and handed back in full; it arrives again as
  // the wParam of WM_TIMER, so it must not be cut to 32 bits.
  ASSERT_EQ(SetTimer(h, id, 20, nullptr), id);
  int fd = corvane::win32::GetMessageQueueFd();
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);  // the descriptor wakes for a due timer
  // Six periods of 20 ms go by without a retrieval.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  MSG m;
  int timers = 0;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
    if (m.message == WM_TIMER) {
      ++timers;
      EXPECT_EQ(m.hwnd, h);
      EXPECT_EQ(m.wParam, id);
    }
  EXPECT_EQ(timers, 1);  // several periods passed, one WM_TIMER waits
  // Taking the message does not end the timer: this waits for the next period.
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));

  ASSERT_TRUE(KillTimer(h, id));
  // The second call finds no such timer.
  EXPECT_FALSE(KillTimer(h, id));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  // Three more periods have passed; neither a new message nor one left over from before the kill
  // may appear.
  EXPECT_FALSE(PeekMessageW(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));

  // A timer procedure is called by the dispatch; a posted WM_TIMER naming an
  // address that is no live timer's procedure goes to the window instead.
  g_timerProcCalls = 0;
  // Without a window the id is chosen by the call, so the returned one has to be kept for
  // KillTimer.
  UINT_PTR tid = SetTimer(nullptr, 0, 10, CountingTimerProc);
  ASSERT_NE(tid, 0u);
  ASSERT_EQ(GetMessageW(&m, nullptr, 0, 0), TRUE);
  EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
  DispatchMessageW(&m);
  EXPECT_EQ(g_timerProcCalls, 1);
  KillTimer(nullptr, tid);
  log.clear();
  // Built by hand after the timer was killed, with the address of its procedure in lParam.
  // Dispatching it must not call that address, so the counter stays at 1 and the window's own
  // procedure gets the message.
  MSG forged{h, WM_TIMER, 5, reinterpret_cast<LPARAM>(CountingTimerProc), 0, {0, 0}};
  DispatchMessageW(&forged);
  EXPECT_EQ(g_timerProcCalls, 1);
  EXPECT_EQ(Count(h, WM_TIMER), 1);
}

TEST_F(WindowTest, DestroyingAWindowEndsItsTimersAndMessages) {
  HWND h = Make();
  SetTimer(h, 1, 10, nullptr);
  PostMessageW(h, WM_USER, 0, 0);
  DestroyWindow(h);
  // Three periods long, so a timer that outlived its window would be due by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  MSG m;
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(WindowTest, InvalidAreasUniteIntoOnePaintThatBeginPaintValidates) {
  HWND h = Make(WS_VISIBLE, nullptr, 0, 0, 200, 100);
  Drain();
  log.clear();
  RECT a{10, 10, 20, 20}, b{50, 5, 60, 15};
  InvalidateRect(h, &a, FALSE);
  InvalidateRect(h, &b, TRUE);
  RECT u;
  EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
  // The smallest rectangle around both: left and bottom come from a (10 and 20), top and right
  // from b (5 and 60).
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 5);
  EXPECT_EQ(u.right, 60);
  EXPECT_EQ(u.bottom, 20);
  EXPECT_EQ(Drain(), 1);  // one WM_PAINT; the default handling validates
  EXPECT_EQ(Count(h, WM_PAINT), 1);
  // Only the second call asked for erasing, and that is enough for the whole united area.
  EXPECT_EQ(Count(h, WM_ERASEBKGND), 1);
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
  EXPECT_FALSE(Readable(corvane::win32::GetMessageQueueFd()));

  // A hidden window is not painted, and nothing wakes the queue for it.
  ShowWindow(h, SW_HIDE);
  // A null rectangle stands for the entire client area. It stays invalid while the window is
  // hidden and is painted once the window is shown again.
  InvalidateRect(h, nullptr, FALSE);
  EXPECT_FALSE(Readable(corvane::win32::GetMessageQueueFd()));
  EXPECT_EQ(Drain(), 0);
  log.clear();
  ShowWindow(h, SW_SHOW);
  EXPECT_EQ(Drain(), 1);
  EXPECT_EQ(Count(h, WM_PAINT), 1);

  // Invalidate, erase and update now: painted before RedrawWindow returns.
  log.clear();
  RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  EXPECT_EQ(Count(h, WM_PAINT), 1);
  // The paint was already done inside the call, so no second one is waiting.
  EXPECT_EQ(Drain(), 0);
}

TEST_F(WindowTest, ValidatingABandLeavesTheRestInvalid) {
  HWND h = Make(WS_VISIBLE, nullptr, 0, 0, 100, 100);
  Drain();
  // The validated band spans the full width, so what remains is again a single rectangle, from 40
  // down to 100.
  RECT all{0, 0, 100, 100}, top{0, 0, 100, 40};
  InvalidateRect(h, &all, FALSE);
  ValidateRect(h, &top);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(h, &u, FALSE));
  EXPECT_EQ(u.top, 40);
  EXPECT_EQ(u.bottom, 100);
  ValidateRect(h, nullptr);
  EXPECT_FALSE(GetUpdateRect(h, &u, FALSE));
}

TEST_F(WindowTest, FocusMovesWithItsMessagesAndLeavesADestroyedWindow) {
  HWND a = Make(), b = Make();
  log.clear();
  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(SetFocus(b), a);
  std::vector<std::pair<HWND, UINT>> order;
  for (auto& s : log)
    if (s.msg == WM_SETFOCUS || s.msg == WM_KILLFOCUS) order.push_back({s.hwnd, s.msg});
  std::vector<std::pair<HWND, UINT>> expect{{a, WM_SETFOCUS}, {a, WM_KILLFOCUS}, {b, WM_SETFOCUS}};
  EXPECT_EQ(order, expect);
  // The last entry is the WM_SETFOCUS of b.
  EXPECT_EQ(log.back().wParam, reinterpret_cast<WPARAM>(a));  // WM_SETFOCUS names the window that lost it
  DestroyWindow(b);
  EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowTest, CallsOnThisThreadsWindowsRefuseOtherThreadsAndStaleHandles) {
  // A window owned by another thread. That thread keeps it alive until `release` is set, because a
  // thread's windows end with it.
  std::atomic<HWND> foreign{nullptr};
  std::atomic<bool> release{false};
  std::thread owner([&] {
    HWND h = CreateWindowExW(0, className.c_str(), u"f", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    foreign = h;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Has to happen on this thread: the table below shows that DestroyWindow refuses a window of
    // another one.
    DestroyWindow(h);
  });
  while (!foreign) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  HWND gone = Make();
  ASSERT_TRUE(DestroyWindow(gone));

  // Each call answers 0 on refusal.
  using Call = uintptr_t (*)(HWND);
  // Lambdas without captures turn into plain function pointers, which gives four calls with
  // different result types one common shape.
  const std::pair<const char*, Call> calls[] = {
      {"SetFocus", [](HWND h) { return reinterpret_cast<uintptr_t>(SetFocus(h)); }},
      {"SetActiveWindow", [](HWND h) { return reinterpret_cast<uintptr_t>(SetActiveWindow(h)); }},
      {"SetTimer", [](HWND h) { return static_cast<uintptr_t>(SetTimer(h, 5, 10, nullptr)); }},
      {"DestroyWindow", [](HWND h) { return static_cast<uintptr_t>(DestroyWindow(h)); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    SetLastError(0);
    // The window exists, so the refusal must name the wrong thread and not a bad handle.
    EXPECT_EQ(call(foreign), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    SetLastError(0);
    EXPECT_EQ(call(gone), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  }
  // The refused DestroyWindow must have left the window standing, and the refused SetFocus must
  // not have moved the focus.
  EXPECT_TRUE(IsWindow(foreign));
  EXPECT_EQ(GetFocus(), nullptr);
  // The window is no longer used from here on; its thread destroys it and ends.
  release = true;
  owner.join();

  // The thread's focus and active window forget a destroyed window.
  using Set = HWND (*)(HWND);
  using Get = HWND (*)();
  const std::tuple<const char*, Set, Get> slots[] = {
      {"focus", SetFocus, GetFocus},
      {"active", SetActiveWindow, GetActiveWindow},
  };
  for (const auto& [name, set, get] : slots) {
    SCOPED_TRACE(name);
    HWND w = Make();
    set(w);
    EXPECT_EQ(get(), w);
    DestroyWindow(w);
    // A slot that kept the handle would go on naming a window that no longer exists.
    EXPECT_EQ(get(), nullptr);
  }
}

TEST_F(WindowTest, ForegroundAcceptsTheHandleWithItsLowestBitSet) {
  HWND a = Make(), b = Make();
  SetActiveWindow(a);
  log.clear();
  // The lowest bit of a real handle is 0, so setting it gives a value that equals no window but
  // still tells which one is meant.
  auto marked = reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(b) | 1u);
  EXPECT_TRUE(SetForegroundWindow(marked));
  // The stored handle must be the unmarked one, or comparisons with b would fail.
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_EQ(GetActiveWindow(), b);
  ASSERT_EQ(Count(b, WM_ACTIVATE), 1);
  // One message each: a is told that it loses activation, b that it gains it.
  EXPECT_EQ(Count(a, WM_ACTIVATE), 1);
}

TEST_F(WindowTest, FindWindowMatchesClassAndTitleWithoutRegardToCase) {
  std::u16string title = Unique("Finder");
  // Style 0 leaves the window hidden; it must be found all the same.
  HWND h = Make(0, nullptr, 0, 0, 10, 10, title.c_str());
  std::u16string upper = title;
  // Only ASCII letters are changed, by the distance of 32 between their cases: 97 for 'a' becomes
  // 65 for 'A'.
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  EXPECT_EQ(FindWindowW(nullptr, upper.c_str()), h);
  EXPECT_EQ(FindWindowW(className.c_str(), title.c_str()), h);
  EXPECT_EQ(FindWindowW(u"OtherClass", title.c_str()), nullptr);
  std::u16string renamed = Unique("Renamed");
  SetWindowTextW(h, renamed.c_str());
  // The search has to follow the present title, not the one given at creation.
  EXPECT_EQ(FindWindowW(nullptr, title.c_str()), nullptr);
  EXPECT_EQ(FindWindowW(nullptr, renamed.c_str()), h);
}

TEST(WindowMessages, RegisteredMessagesAreStableAndIgnoreCase) {
  std::u16string name = Unique("Message");
  UINT a = RegisterWindowMessageW(name.c_str());
  // Registered messages get numbers from 0xC000 to 0xFFFF, apart from the WM_USER range that tests
  // use directly.
  ASSERT_GE(a, 0xC000u);
  ASSERT_LE(a, 0xFFFFu);
  std::u16string upper = name;
  for (auto& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  EXPECT_EQ(RegisterWindowMessageW(upper.c_str()), a);
  EXPECT_NE(RegisterWindowMessageW(Unique("Other").c_str()), a);
  EXPECT_EQ(RegisterWindowMessageW(u""), 0u);
}

TEST(InputPanel, StateRoundTripsAndTheSizeFieldIsChecked) {
  SIPINFO si{};
  // cbSize is still 0 here; a structure that does not state its size is refused.
  EXPECT_FALSE(SipGetInfo(&si));
  si.cbSize = sizeof si;
  ASSERT_TRUE(SipGetInfo(&si));
  si.fdwFlags |= SIPF_ON;
  ASSERT_TRUE(SipSetInfo(&si));
  SIPINFO again{};
  again.cbSize = sizeof again;
  ASSERT_TRUE(SipGetInfo(&again));
  EXPECT_TRUE(again.fdwFlags & SIPF_ON);
  // While the panel is shown, the desktop left visible ends above the panel's lower edge.
  EXPECT_LT(again.rcVisibleDesktop.bottom, again.rcSipRect.bottom);
  // Also leaves the panel switched off at the end, since its state outlives the structures used
  // here.
  again.fdwFlags &= ~static_cast<DWORD>(SIPF_ON);
  SipSetInfo(&again);
  ASSERT_TRUE(SipGetInfo(&si));
  EXPECT_FALSE(si.fdwFlags & SIPF_ON);
  EXPECT_EQ(si.rcVisibleDesktop.bottom, si.rcSipRect.bottom);
}

// ---------------------------------------------------------------------------
// The edit control

class EditTest : public WindowTest {
 protected:
  // The parent is of the logging class, so the edit's notifications land in `log`; the edit has
  // its own class and procedure and records nothing there. The messages of creating both are
  // dropped at the end. The edit is not in `made`, since it goes with its parent.
  void SetUp() override {
    WindowTest::SetUp();
    parent = Make(WS_VISIBLE, nullptr, 0, 0, 300, 200);
    edit = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 20, 100, 24, parent,
                           reinterpret_cast<HMENU>(static_cast<uintptr_t>(33)), nullptr, nullptr);
    ASSERT_TRUE(edit);
    Drain();
    log.clear();
  }
  std::u16string Text() {
    char16_t buf[256];
    GetWindowTextW(edit, buf, 256);
    return buf;
  }
  // Collects the codes the edit sent its parent, in order. WM_COMMAND carries the control's id in
  // the low word, the code in the high word and the control's handle in lParam.
  std::vector<WORD> Notifications() {
    std::vector<WORD> out;
    for (auto& s : log)
      if (s.hwnd == parent && s.msg == WM_COMMAND && reinterpret_cast<HWND>(s.lParam) == edit) {
        EXPECT_EQ(LOWORD(s.wParam), 33);
        out.push_back(HIWORD(s.wParam));
      }
    return out;
  }
  // Sends each character straight to the control, so the text has changed by the time this
  // returns; neither focus nor a message loop is needed.
  void Type(const std::u16string& s) {
    for (char16_t c : s) SendMessageW(edit, WM_CHAR, c, 0);
  }
  HWND parent = nullptr, edit = nullptr;
};

TEST_F(EditTest, TypingInsertsAtTheCaretWithinTheLimit) {
  SendMessageW(edit, EM_LIMITTEXT, 4, 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETLIMITTEXT, 0, 0), 4);
  Type(u"abcde");
  EXPECT_EQ(Text(), u"abcd");
  std::vector<WORD> n = Notifications();
  // Four characters fit and each reports a change; the fifth is refused and reports EN_MAXTEXT
  // instead.
  EXPECT_EQ(std::count(n.begin(), n.end(), static_cast<WORD>(EN_CHANGE)), 4);
  EXPECT_EQ(std::count(n.begin(), n.end(), static_cast<WORD>(EN_MAXTEXT)), 1);

  SendMessageW(edit, EM_SETSEL, 1, 3);
  DWORD s = 9, e = 9;
  // The range comes back twice: through the two pointers and packed into the answer. It covers
  // positions 1 and 2, the letters "bc".
  EXPECT_EQ(SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e)),
            MAKELONG(1, 3));
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(e, 3u);
  Type(u"X");  // replaces the selection
  EXPECT_EQ(Text(), u"aXd");
  // The caret stands after the X just typed, so the backspace removes that letter.
  Type(u"\b");
  EXPECT_EQ(Text(), u"ad");
  // Home puts the caret before the 'a', which the Delete key then removes.
  SendMessageW(edit, WM_KEYDOWN, VK_HOME, 0);
  SendMessageW(edit, WM_KEYDOWN, VK_DELETE, 0);
  EXPECT_EQ(Text(), u"d");
  Type(u"\r\t");  // control characters type nothing in a single-line edit
  EXPECT_EQ(Text(), u"d");
  EXPECT_EQ(GetWindowTextLengthW(edit), 1);
  EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), TRUE);

  // Text set by the program is not held to the limit.
  SetWindowTextW(edit, u"longer than four");
  EXPECT_EQ(Text(), u"longer than four");
  // Setting the text counts as a fresh start and clears the mark that typing left.
  EXPECT_EQ(SendMessageW(edit, EM_GETMODIFY, 0, 0), FALSE);
}

TEST_F(EditTest, StylesPasswordAndReadOnly) {
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), 0);
  SendMessageW(edit, EM_SETPASSWORDCHAR, u'*', 0);
  EXPECT_EQ(SendMessageW(edit, EM_GETPASSWORDCHAR, 0, 0), u'*');
  // The password character and the style bit go together: setting the first turns on the second.
  EXPECT_TRUE(GetWindowLongW(edit, GWL_STYLE) & ES_PASSWORD);
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  Type(u"abc");
  EXPECT_EQ(Text(), u"");
  LONG style = GetWindowLongW(edit, GWL_STYLE);
  // Clearing the bit in the style word alone makes the edit writable again, without another
  // EM_SETREADONLY.
  SetWindowLongW(edit, GWL_STYLE, style & ~ES_READONLY);
  Type(u"ab");
  EXPECT_EQ(Text(), u"ab");
}

// Keeps the Enter character from the edit and posts a command to the parent in its place; the rest
// goes on to the previous procedure. As with Subclass, the user data must hold that procedure.
LRESULT CALLBACK EnterSwallower(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto base = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == WM_CHAR && wParam == VK_RETURN) {
    PostMessageW(GetParent(hwnd), WM_COMMAND, 0x2000000, 1);
    return 0;
  }
  return CallWindowProcW(base, hwnd, msg, wParam, lParam);
}

TEST_F(EditTest, SubclassedEditPassesOnWhatItDoesNotConsume) {
  auto base = SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EnterSwallower));
  SetWindowLongPtrW(edit, GWLP_USERDATA, base);
  Type(u"hi\r");
  EXPECT_EQ(Text(), u"hi");
  MSG m;
  // The command was posted and not sent, so it is in the queue and not in `log`. The filter asks
  // for the parent's WM_COMMAND alone.
  ASSERT_TRUE(PeekMessageW(&m, parent, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(m.wParam, 0x2000000u);
}

TEST_F(EditTest, FocusNotifiesTheParentAndDestroyingRepaintsTheArea) {
  SetFocus(edit);
  SetFocus(parent);
  std::vector<WORD> expect{EN_SETFOCUS, EN_KILLFOCUS};
  EXPECT_EQ(Notifications(), expect);
  // Uses up paints still waiting, so the area found below comes from destroying the edit alone.
  Drain();
  log.clear();
  DestroyWindow(edit);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(parent, &u, FALSE));
  // Exactly the place the edit had: it began at 10, 20 and measured 100 by 24, which ends at 110,
  // 44.
  EXPECT_EQ(u.left, 10);
  EXPECT_EQ(u.top, 20);
  EXPECT_EQ(u.right, 110);
  EXPECT_EQ(u.bottom, 44);
}

// ---------------------------------------------------------------------------
// Windows of another process: this test program, started again as a peer.

// A busy peer keeps a message of its own posted until its window goes: its
// queue is never seen empty.
bool g_peerBusy = false;
constexpr UINT kPeerBusyWork = WM_USER + 7;

// The peer's answers depend on the data sent, so that a correct result proves the data crossed
// between the processes unharmed.
LRESULT CALLBACK PeerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Registered by name in this process as well; the number must equal the one the testing process
  // gets for the same name.
  static UINT registered = RegisterWindowMessageW(u"CorvaneWindowTestAdd");
  if (msg == kPeerBusyWork) {
    // Each run posts the next message before returning, so the queue is refilled as fast as it is
    // emptied.
    if (g_peerBusy) PostMessageW(hwnd, kPeerBusyWork, 0, 0);
    return 0;
  }
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(lParam);
    // Adds the bytes to dwData. They are read as unsigned, as the sender does for its expected
    // sum; with no bytes the answer is dwData itself.
    LRESULT sum = static_cast<LRESULT>(cds->dwData);
    for (DWORD i = 0; i < cds->cbData; ++i) sum += static_cast<unsigned char*>(cds->lpData)[i];
    return sum;
  }
  if (msg == registered) return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
  if (msg == WM_DESTROY) {
    // Stops the reposting before the quit message is posted, so the loop in Serve can finish.
    g_peerBusy = false;
    PostQuitMessage(0);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

TEST(WindowPeer, Serve) {
  const char* title = getenv("CORVANE_PEER_TITLE");
  const char* ready = getenv("CORVANE_PEER_READY");
  // In an ordinary run of all tests the variables are not set and this test steps aside.
  if (!title || !ready) GTEST_SKIP() << "started only as the peer of CrossProcess tests";
  WNDCLASSW wc{};
  wc.lpfnWndProc = PeerProc;
  wc.lpszClassName = u"CorvanePeer";
  ASSERT_TRUE(RegisterClassW(&wc));
  std::string t(title);
  std::u16string wt(t.begin(), t.end());
  HWND h = CreateWindowExW(0, u"CorvanePeer", wt.c_str(), 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(h);
  g_peerBusy = getenv("CORVANE_PEER_BUSY") != nullptr;
  if (g_peerBusy) PostMessageW(h, kPeerBusyWork, 0, 0);
  // Written after the window exists, so whoever reads the number may look for the window right
  // away.
  std::ofstream(ready) << RegisterWindowMessageW(u"CorvaneWindowTestAdd") << "\n";
  // The timer has no window and no procedure; the loop recognises it by its id and ends the peer
  // after ten seconds.
  UINT_PTR guard = SetTimer(nullptr, 0, 10000, nullptr);  // ends the peer if nobody closes it
  MSG m;
  while (GetMessageW(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_TIMER && m.wParam == guard) break;
    DispatchMessageW(&m);
  }
}

// Starts this program again as the peer with a window of the given title;
// the peer's registered message number once its window exists, or 0.
UINT StartPeer(const std::string& title, const std::string& ready, bool busy, pid_t* pid) {
  // A file left from an earlier run would make the peer look ready before it has started.
  unlink(ready.c_str());
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("CORVANE_PEER_TITLE=" + title);
  env.push_back("CORVANE_PEER_READY=" + ready);
  if (busy) env.push_back("CORVANE_PEER_BUSY=1");
  std::vector<char*> envp;
  // The pointers are taken only after the last string was added: growing the vector moves the
  // strings and would leave earlier pointers dangling.
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  // Makes the new process run nothing but the Serve test.
  std::string self = "/proc/self/exe", filter = "--gtest_filter=WindowPeer.Serve";
  char* argv[] = {self.data(), filter.data(), nullptr};
  if (posix_spawn(pid, "/proc/self/exe", nullptr, nullptr, argv, envp.data()) != 0) return 0;
  UINT peerMessage = 0;
  for (int i = 0; i < 500 && !peerMessage; ++i) {
    std::ifstream in(ready);
    // The file may be missing or still empty, and then reading fails and is tried again, for about
    // five seconds in all. A registered number is at least 0xC000, so 0 is free to mean that none
    // came.
    if (!(in >> peerMessage)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return peerMessage;
}

// Closes the peer's window and waits for the peer to end; its exit status.
int EndPeer(HWND remote, pid_t pid) {
  PostMessageW(remote, WM_CLOSE, 0, 0);
  int status = -1;
  for (int i = 0; i < 500; ++i) {
    // The status is passed on only for a normal exit; an end by a signal gives -1.
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // After about five seconds the peer is stopped by force and then waited for, so that no process
  // is left behind.
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

TEST(CrossProcess, FindAndSendToAWindowOfAnotherProcess) {
  std::string title = "CorvanePeerWindow-" + std::to_string(getpid());
  std::string ready = ::testing::TempDir() + "corvane_peer_ready_" + std::to_string(getpid());
  pid_t pid;
  UINT peerMessage = StartPeer(title, ready, false, &pid);
  ASSERT_NE(peerMessage, 0u);
  // The name differs in case from the peer's, so this also checks that case is ignored across
  // processes.
  EXPECT_EQ(peerMessage, RegisterWindowMessageW(u"corvanewindowtestadd"));  // one number in both processes

  std::u16string wt(title.begin(), title.end());
  HWND remote = FindWindowW(nullptr, wt.c_str());
  ASSERT_NE(remote, nullptr);
  EXPECT_EQ(FindWindowW(u"CorvanePeer", nullptr) != nullptr, true);
  EXPECT_EQ(FindWindowW(u"NotThePeer", wt.c_str()), nullptr);
  char16_t buf[128];
  EXPECT_EQ(GetWindowTextW(remote, buf, 128), static_cast<int>(title.size()));
  DWORD remotePid = 0;
  GetWindowThreadProcessId(remote, &remotePid);
  EXPECT_EQ(remotePid, static_cast<DWORD>(pid));

  std::string text = "http://example.invalid/page";
  // Only cbData bytes are meant to cross; the text's terminator is not counted.
  COPYDATASTRUCT cds{2, static_cast<DWORD>(text.size()), text.data()};
  LRESULT expect = 2;
  for (unsigned char c : text) expect += c;
  EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), expect);
  // No data and a null pointer: the message must still arrive, and the peer answers with dwData
  // alone.
  COPYDATASTRUCT empty{7, 0, nullptr};
  EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 7);
  EXPECT_EQ(SendMessageW(remote, peerMessage, 40, 2), 42);
  // Messages whose words may be addresses do not cross.
  SetLastError(0);
  // The text pointer has no meaning in the other process, so the send is refused here and does not
  // reach the peer.
  EXPECT_EQ(SendMessageW(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // ShowWindow answers whether the window was visible before; the peer created it with style 0.
  EXPECT_TRUE(ShowWindow(remote, SW_SHOW) == FALSE);  // it was hidden

  // Closing leads through WM_DESTROY to the quit message, so the peer leaves its loop and exits
  // with its own test result.
  EXPECT_TRUE(PostMessageW(remote, WM_CLOSE, 0, 0));
  int status = -1;
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(FindWindowW(nullptr, wt.c_str()), nullptr);
  // Sending to the old handle must fail quietly with 0 once the process is gone; a served message
  // would have given the sum from above.
  EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  unlink(ready.c_str());
}

// A peer whose queue always holds a posted message of its own still answers
// messages sent from another process, each at once, time after time.
TEST(CrossProcess, ABusyWindowOfAnotherProcessAnswersSentMessages) {
  std::string title = "CorvaneBusyPeerWindow-" + std::to_string(getpid());
  std::string ready = ::testing::TempDir() + "corvane_busy_peer_ready_" + std::to_string(getpid());
  pid_t pid;
  UINT peerMessage = StartPeer(title, ready, true, &pid);
  ASSERT_NE(peerMessage, 0u);
  std::u16string wt(title.begin(), title.end());
  HWND remote = FindWindowW(nullptr, wt.c_str());
  ASSERT_NE(remote, nullptr);
  // A send that is not served waits out the reply's whole time-out.
  for (int i = 0; i < 3; ++i) {
    // Timed for each send separately, since one quick answer must not hide a slow one.
    auto t0 = std::chrono::steady_clock::now();
    // The second word changes each time, so an answer left from an earlier send would not match:
    // 40, 41, 42.
    EXPECT_EQ(SendMessageW(remote, peerMessage, 40, i), 40 + i);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  }
  // An exit status of 0 also shows that the peer was not stopped by force and that its own checks
  // passed.
  EXPECT_EQ(EndPeer(remote, pid), 0);
  unlink(ready.c_str());
}

}  // namespace
