// Thread queues, posting and sending, message retrieval, timers and the
// update areas that produce WM_PAINT.
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <unordered_set>

#include "platform/win32/win32_window_internal.h"

namespace corvane::win32::detail {
namespace {

// A thread's queue never holds more posted messages than this; a runaway
// producer gets ERROR_NOT_ENOUGH_QUOTA instead of exhausting memory.
constexpr size_t kMaxPosted = 10000;

// Tags for the upper 32 bits of an epoll entry's data; the lower 32 bits carry a window handle for
// kAnnouncement, a report id for kReport and 0 for the other two. Report 5 is thus stored as
// 0x400000005, and a shift right by 32 gives the tag 4 back.
enum : uint64_t { kEvent = 1, kTimer = 2, kAnnouncement = 3, kReport = 4 };

// Runs when the owning thread's QueueHolder is destroyed. The state lock is taken before the queue
// lock, the order used wherever this code holds both; the reverse order could deadlock with a
// poster. Others may still hold a reference to the queue, so `alive` turns false under its lock
// and they must test it there before using the descriptors.
void RetireQueue(const std::shared_ptr<Queue>& q) {
  std::vector<std::shared_ptr<SentCall>> pending;
  {
    State& s = S();
    std::lock_guard lk(s.mu);
    auto it = s.queues.find(q->tid);
    // The thread id may already map to another queue, so the entry is erased only when it is this
    // very one.
    if (it != s.queues.end() && it->second == q) s.queues.erase(it);
    std::lock_guard ql(q->mu);
    if (!q->alive) return;
    q->alive = false;
    pending.assign(q->sent.begin(), q->sent.end());
    q->sent.clear();
    q->posted.clear();
    q->timers.clear();
    q->paintWindows.clear();
    close(q->epfd);
    close(q->tfd);
    q->epfd = q->tfd = -1;
    // A post may still be about to write the signal: its own reference keeps
    // the descriptor open until it has.
    q->signal.reset();
    q->changed.notify_all();
  }
  // Calls that will never run are marked done after the queue's locks are released, which lets
  // their senders return from SendMessageW instead of waiting forever.
  for (auto& c : pending) {
    std::lock_guard l(c->mu);
    c->done = true;
    c->cv.notify_all();
  }
}

// Ties the queue's life to its thread: the destructor of the thread_local instance retires the
// queue when the thread ends.
struct QueueHolder {
  std::shared_ptr<Queue> q;
  ~QueueHolder() {
    if (q) RetireQueue(q);
  }
};
thread_local QueueHolder t_queue;

// Builds a queue around one epoll descriptor that watches an eventfd (messages waiting) and a
// timerfd (the earliest timer). Both are nonblocking, because UpdateSignalLocked and
// ArmTimersLocked read them under the queue lock and must not stall when nothing is there to read.
std::shared_ptr<Queue> CreateQueue() {
  auto q = std::make_shared<Queue>();
  q->tid = CurrentTid();
  q->signal = std::make_shared<QueueSignal>();
  q->epfd = epoll_create1(EPOLL_CLOEXEC);
  q->signal->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  q->tfd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (q->epfd < 0 || q->signal->fd < 0 || q->tfd < 0) {
    // The eventfd is not closed here because QueueSignal's destructor does that when `q` goes
    // away.
    if (q->epfd >= 0) close(q->epfd);
    if (q->tfd >= 0) close(q->tfd);
    return nullptr;
  }
  epoll_event ev{};
  // Level-triggered: the epoll descriptor stays readable until the eventfd or timerfd has been
  // read, so a wait that starts after a post still returns at once.
  ev.events = EPOLLIN;
  ev.data.u64 = kEvent << 32;
  epoll_ctl(q->epfd, EPOLL_CTL_ADD, q->signal->fd, &ev);
  ev.data.u64 = kTimer << 32;
  epoll_ctl(q->epfd, EPOLL_CTL_ADD, q->tfd, &ev);
  return q;
}

DWORD TickNow() { return static_cast<DWORD>(NowMs()); }

// Which messages a retrieval asks for.
struct Filter {
  bool any = true;            // hwnd 0: every window of the thread and thread messages
  bool threadOnly = false;    // hwnd -1: thread messages only
  std::unordered_set<uint32_t> windows;  // a window and its descendants
  UINT min = 0, max = 0;
  // Both bounds 0 means no range at all. Otherwise the bounds are inclusive, and WM_QUIT, WM_PAINT
  // and WM_TIMER have to pass this test like a posted message does.
  bool Range(UINT m) const { return (min == 0 && max == 0) || (m >= min && m <= max); }
  bool Window(uint32_t h) const {
    if (any) return true;
    if (threadOnly) return h == 0;
    return windows.count(h) != 0;
  }
};

// Needs the state lock, since it walks the windows' child lists. The handle itself goes into the
// set even when it has no local window.
void CollectDescendantsLocked(uint32_t h, std::unordered_set<uint32_t>& out) {
  out.insert(h);
  if (Window* w = LocalWindowLocked(h))
    for (uint32_t c : w->children) CollectDescendantsLocked(c, out);
}

// Another process's connections wait at most this long behind posted
// messages.
constexpr uint64_t kAnnouncementLagMs = 1;

// Needs the queue lock. It covers posted messages and WM_QUIT but not sent calls, paints or
// timers, so those do not delay the look at the sockets in ServiceAnnouncements.
bool PostedWaitingLocked(const Queue& q, const Filter& f) {
  if (q.quit && f.Range(WM_QUIT)) return true;
  for (const MSG& m : q.posted)
    if (f.Window(H(m.hwnd)) && f.Range(m.message)) return true;
  return false;
}

// Posts the message of the descriptor report `id`, which its registration
// has just disarmed. A retrieval that takes the next message of any kind
// (`takenNow`) hands it out at once: the queue's signal is then left as it
// is, since the removal sets it right.
void PostReport(Queue& q, uint32_t id, bool takenNow) {
  // A report removed after epoll_wait returned it is no longer in the list, so its late event
  // posts nothing.
  std::lock_guard ql(q.mu);
  for (const Queue::Report& r : q.reports) {
    if (r.id != id) continue;
    q.posted.push_back(MSG{ToHwnd(r.hwnd), r.msg, 0, 0, TickNow(), {0, 0}});
    if (!takenNow) {
      UpdateSignalLocked(q);
      q.changed.notify_all();
    }
    return;
  }
}

// Serves the connections waiting on the announced windows' sockets and the
// readable reported descriptors, which takes a system call: a pass that has
// a posted message to hand out asks only when the last look is older than
// kAnnouncementLagMs (a drain asks once, at its end, where the queue is seen
// empty and the host waits next).
void ServiceAnnouncements(Queue& q, const Filter& f, bool remove) {
  // With nothing registered, the usual case costs two atomic loads and no lock or system call. The
  // acquire loads pair with the release updates made at registration.
  if (q.announcements.load(std::memory_order_acquire) == 0 && q.reportCount.load(std::memory_order_acquire) == 0)
    return;
  const uint64_t now = NowMs();
  if (now - q.announcementsLookedAt < kAnnouncementLagMs) {
    std::lock_guard ql(q.mu);
    if (PostedWaitingLocked(q, f)) return;
  }
  q.announcementsLookedAt = now;
  epoll_event evs[16];
  // The zero timeout keeps this a mere look, and no lock is held while the events are served.
  // Events beyond the sixteenth stay ready for the next pass; on an error `n` is -1 and the loop
  // is skipped. Entries tagged kEvent or kTimer are ignored, because Retrieve examines the
  // messages and timers itself.
  int n = epoll_wait(q.epfd, evs, 16, 0);
  for (int i = 0; i < n; ++i)
    if ((evs[i].data.u64 >> 32) == kAnnouncement) {
      ServeAnnouncement(static_cast<uint32_t>(evs[i].data.u64));
    } else if ((evs[i].data.u64 >> 32) == kReport) {
      PostReport(q, static_cast<uint32_t>(evs[i].data.u64), remove && f.any && f.min == 0 && f.max == 0);
    }
}

// Takes one call at a time off the queue and runs it with no lock held, since the window procedure
// may itself post, send or retrieve messages. A nested retrieval then simply goes on with the
// calls still in the list. The shared pointer keeps the call alive until its sender has been
// woken.
void ProcessSent(Queue& q) {
  for (;;) {
    std::shared_ptr<SentCall> c;
    {
      std::lock_guard ql(q.mu);
      if (q.sent.empty()) return;
      c = q.sent.front();
      q.sent.pop_front();
      UpdateSignalLocked(q);
    }
    LRESULT r = CallProc(c->hwnd, c->msg, c->wParam, c->lParam);
    std::lock_guard l(c->mu);
    c->result = r;
    c->done = true;
    c->cv.notify_all();
  }
}

// One pass over the queue in Win32's order: calls sent from other threads,
// posted messages, WM_QUIT, WM_PAINT, WM_TIMER.
bool Retrieve(Queue& q, MSG* out, const Filter& f, bool remove) {
  // Sockets come first because serving them may post messages that this same pass can hand out.
  // Sent calls run even when the pass is a mere peek or its filter excludes their window.
  ServiceAnnouncements(q, f, remove);
  ProcessSent(q);
  {
    std::lock_guard ql(q.mu);
    // The oldest message that passes the filter wins; those skipped keep their place and order.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!f.Window(H(it->hwnd)) || !f.Range(it->message)) continue;
      *out = *it;
      if (remove) {
        q.posted.erase(it);
        UpdateSignalLocked(q);
      }
      return true;
    }
    // Reached when no posted message matched, so a quit request does not overtake matching
    // messages posted before or after it. A peek without removal leaves the flag set.
    if (q.quit && f.Range(WM_QUIT)) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(q.quitCode)), 0, TickNow(), {0, 0}};
      if (remove) {
        q.quit = false;
        UpdateSignalLocked(q);
      }
      return true;
    }
  }
  if (f.Range(WM_PAINT)) {
    // Window state and the paint list are both needed here, hence both locks, state before queue.
    std::lock_guard lk(S().mu);
    std::lock_guard ql(q.mu);
    for (auto it = q.paintWindows.begin(); it != q.paintWindows.end();) {
      Window* w = LocalWindowLocked(*it);
      // Entries whose window is gone, validated or hidden are dropped here. Without that, Waiting
      // would stay true and the signal would keep waking the host for a paint that never comes. A
      // hidden window keeps its update area.
      if (!w || !w->hasUpdate || !EffectivelyVisibleLocked(*it)) {
        it = q.paintWindows.erase(it);
        continue;
      }
      if (f.Window(*it)) {
        // WM_PAINT stays until the window validates its update area.
        *out = MSG{ToHwnd(*it), WM_PAINT, 0, 0, TickNow(), {0, 0}};
        UpdateSignalLocked(q);
        return true;
      }
      ++it;
    }
    UpdateSignalLocked(q);
  }
  if (f.Range(WM_TIMER)) {
    std::lock_guard ql(q.mu);
    uint64_t now = NowMs();
    // Timers have no stored messages: WM_TIMER is made up on the spot from the due timer that has
    // waited longest, so a late thread gets one message per timer and no backlog.
    Timer* best = nullptr;
    for (auto& t : q.timers)
      if (t.due <= now && f.Window(t.hwnd) && (!best || t.due < best->due)) best = &t;
    if (best) {
      *out = MSG{ToHwnd(best->hwnd), WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), TickNow(), {0, 0}};
      if (remove) {
        // The next period counts from now and not from the missed time. A 100 ms timer due at 1000
        // but fetched at 1350 is due again at 1450, so it does not fire in a burst to catch up. A
        // peek without removal leaves it due.
        best->due = now + best->period;
        ArmTimersLocked(q);
      }
      return true;
    }
  }
  return false;
}

// Turns the caller's window argument into a Filter: null leaves `any` set, -1 selects thread
// messages, and anything else must be a local window, whose descendants are gathered now. Windows
// created later are not in the set, even while GetMessageW keeps waiting with it.
bool MakeFilter(Queue& q, HWND hwnd, UINT min, UINT max, Filter* f) {
  (void)q;
  f->min = min;
  f->max = max;
  if (!hwnd) return true;
  f->any = false;
  if (hwnd == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) {
    f->threadOnly = true;
    return true;
  }
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowOrFailLocked(H(hwnd));
  if (!w) return false;
  CollectDescendantsLocked(H(hwnd), f->windows);
  return true;
}

// Returning promises nothing about a message; GetMessageW runs Retrieve again after each wait, so
// a spurious or early wake does no harm. A signal that interrupts the unfiltered wait just
// restarts it.
void WaitForChange(Queue& q, const Filter& f) {
  bool filtered = !f.any || f.min || f.max;
  if (!filtered) {
    epoll_event evs[4];
    while (epoll_wait(q.epfd, evs, 4, -1) < 0 && errno == EINTR) {
    }
    return;
  }
  // Something may wait that the filter does not take: wait for a change
  // instead of for the descriptor, and look at the timers now and then.
  std::unique_lock ql(q.mu);
  // The descriptor would stay readable because of a message the filter rejects, and the caller
  // would spin. The 10 ms limit also bounds the delay for timers and sockets, which do not notify
  // `changed`.
  q.changed.wait_for(ql, std::chrono::milliseconds(10));
}

}  // namespace

// Finds the calling thread's queue without creating one; null is an ordinary answer. The
// thread-local copy saves the state lock on the common path.
std::shared_ptr<Queue> ExistingQueueOfCurrentThread() {
  if (t_queue.q && t_queue.q->alive) return t_queue.q;
  State& s = S();
  std::lock_guard lk(s.mu);
  auto it = s.queues.find(CurrentTid());
  if (it == s.queues.end()) return nullptr;
  t_queue.q = it->second;
  return it->second;
}

// Creates the queue on first use and answers null when its descriptors cannot be had. It takes the
// state lock, so a caller must not hold that already. Filling `t_queue` is what gets the queue
// retired at thread exit.
std::shared_ptr<Queue> QueueOfCurrentThread() {
  if (auto q = ExistingQueueOfCurrentThread()) return q;
  auto q = CreateQueue();
  if (!q) return nullptr;
  State& s = S();
  std::lock_guard lk(s.mu);
  s.queues[q->tid] = q;
  t_queue.q = q;
  return q;
}

// Runs when the last holder lets go, either the queue or a poster still in WriteQueueSignal, so
// the descriptor number cannot be reused under a pending write.
QueueSignal::~QueueSignal() {
  if (fd >= 0) close(fd);
}

namespace {

// Timers are left out because the timerfd wakes the epoll descriptor by itself.
bool Waiting(const Queue& q) { return !q.posted.empty() || !q.sent.empty() || q.quit || !q.paintWindows.empty(); }

bool WriteSignal(int fd) {
  uint64_t one = 1;
  return write(fd, &one, sizeof one) == sizeof one;
}

}  // namespace

// Needs the queue lock and must follow each change to what Waiting looks at. It makes the eventfd
// readable while something waits and drains it otherwise; `signaled` remembers the state, so a
// burst of messages costs one write.
void UpdateSignalLocked(Queue& q) {
  if (!q.alive) return;
  bool want = Waiting(q);
  if (want && !q.signaled) {
    if (WriteSignal(q.signal->fd)) q.signaled = true;
  } else if (!want && (q.signaled || q.lateSignal)) {
    uint64_t v;
    // EAGAIN means that a write announced by MarkSignalLocked has not landed yet. Say a poster has
    // marked the queue and this thread takes the message before the write: the read finds nothing,
    // `signalWrites` is 1 and `lateSignal` is set. The write then makes the empty queue readable,
    // and the next call here drains it; without the flag it would be taken for clean and wake the
    // host again and again.
    if (read(q.signal->fd, &v, sizeof v) == sizeof v || errno == EAGAIN) {
      q.signaled = false;
      q.lateSignal = q.signalWrites.load(std::memory_order_acquire) != 0;
    }
  }
}

// The posting half of UpdateSignalLocked: decides under the queue lock whether a write is due, but
// leaves the write itself to WriteQueueSignal after unlocking. Null means there is nothing to
// write. A non-null result must be passed on, or `signaled` would claim a wake-up that never
// happens.
std::shared_ptr<QueueSignal> MarkSignalLocked(Queue& q) {
  if (!q.alive || q.signaled || !Waiting(q)) {
    UpdateSignalLocked(q);
    return nullptr;
  }
  // Counted as written now: a drain before the write lands looks again.
  q.signaled = true;
  q.signalWrites.fetch_add(1, std::memory_order_acq_rel);
  return q.signal;
}

// The count drops only after the write, so a reader that sees 0 knows that no announced write is
// still on its way. The reference passed in keeps the descriptor open even if the queue retires
// meanwhile.
void WriteQueueSignal(Queue& q, const std::shared_ptr<QueueSignal>& signal) {
  if (!signal) return;
  WriteSignal(signal->fd);
  q.signalWrites.fetch_sub(1, std::memory_order_acq_rel);
}

// Needs the queue lock and must follow each change to the timers or their due times. It first
// reads away an old expiry, which would otherwise keep the descriptor readable, then sets the
// earliest due time. With no timers the zeroed value disarms the descriptor.
void ArmTimersLocked(Queue& q) {
  if (!q.alive) return;
  uint64_t v;
  while (read(q.tfd, &v, sizeof v) == sizeof v) {
  }
  itimerspec its{};
  if (!q.timers.empty()) {
    uint64_t due = q.timers.front().due;
    for (auto& t : q.timers) due = std::min(due, t.due);
    // A due time of 12345 ms becomes 12 s and 345000000 ns. The time is absolute, so one already
    // past expires at once; an exact zero would disarm the timer instead, hence the single
    // nanosecond below.
    its.it_value.tv_sec = static_cast<time_t>(due / 1000);
    its.it_value.tv_nsec = static_cast<long>((due % 1000) * 1000000);
    if (its.it_value.tv_sec == 0 && its.it_value.tv_nsec == 0) its.it_value.tv_nsec = 1;
  }
  timerfd_settime(q.tfd, TFD_TIMER_ABSTIME, &its, nullptr);
}

// The caller holds the state lock, and the window must have a queue. A window is listed once
// however often it is invalidated, so several invalidations end in one WM_PAINT.
void SetPaintPendingLocked(uint32_t h, Window& w) {
  Queue& q = *w.queue;
  std::lock_guard ql(q.mu);
  if (std::find(q.paintWindows.begin(), q.paintWindows.end(), h) == q.paintWindows.end()) {
    q.paintWindows.push_back(h);
    UpdateSignalLocked(q);
    q.changed.notify_all();
  }
}

void ClearPaintPendingLocked(uint32_t h, Window& w) {
  Queue& q = *w.queue;
  std::lock_guard ql(q.mu);
  q.paintWindows.erase(std::remove(q.paintWindows.begin(), q.paintWindows.end(), h), q.paintWindows.end());
  UpdateSignalLocked(q);
}

// Removes what the queue still holds for a window, so that no message, timer or paint reaches a
// handle that is gone. The caller holds the state lock. Calls sent to the window are collected and
// completed after the queue lock is released, which frees their senders.
void DropWindowFromQueueLocked(uint32_t h, Window& w) {
  if (!w.queue) return;
  Queue& q = *w.queue;
  std::vector<std::shared_ptr<SentCall>> orphaned;
  {
    std::lock_guard ql(q.mu);
    auto& p = q.posted;
    p.erase(std::remove_if(p.begin(), p.end(), [&](const MSG& m) { return H(m.hwnd) == h; }), p.end());
    auto& t = q.timers;
    t.erase(std::remove_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == h; }), t.end());
    q.paintWindows.erase(std::remove(q.paintWindows.begin(), q.paintWindows.end(), h), q.paintWindows.end());
    for (auto it = q.sent.begin(); it != q.sent.end();) {
      if ((*it)->hwnd == h) {
        orphaned.push_back(*it);
        it = q.sent.erase(it);
      } else {
        ++it;
      }
    }
    if (q.focus == h) q.focus = 0;
    if (q.active == h) q.active = 0;
    ArmTimersLocked(q);
    UpdateSignalLocked(q);
  }
  for (auto& c : orphaned) {
    std::lock_guard l(c->mu);
    c->done = true;
    c->cv.notify_all();
  }
}

// The bounding box, because a window keeps its update area as one rectangle: {0,0,10,10} and
// {50,50,60,60} give {0,0,60,60}, including parts nobody invalidated.
static RECT Union(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// Clips the area to the client size, merges it into the window's update area and repeats this for
// visible children. The caller holds the state lock. A null `rect` means the whole client area.
void InvalidateLocked(uint32_t h, const RECT* rect, bool erase, bool children) {
  Window* w = LocalWindowLocked(h);
  if (!w) return;
  RECT client{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
  RECT r = client;
  if (rect) {
    r = RECT{std::max(rect->left, client.left), std::max(rect->top, client.top), std::min(rect->right, client.right),
             std::min(rect->bottom, client.bottom)};
  }
  // An empty intersection changes nothing, and it also ends the recursion for children that lie
  // outside the area.
  if (r.right <= r.left || r.bottom <= r.top) return;
  w->update = w->hasUpdate ? Union(w->update, r) : r;
  w->hasUpdate = true;
  w->erase = w->erase || erase;
  // A hidden window records the area but is not queued for painting.
  if (EffectivelyVisibleLocked(h)) SetPaintPendingLocked(h, *w);
  if (!children || (w->style & WS_CLIPCHILDREN)) return;
  for (uint32_t c : std::vector<uint32_t>(w->children)) {
    Window* cw = LocalWindowLocked(c);
    if (!cw || !(cw->style & WS_VISIBLE)) continue;
    // Moves the area into the child's coordinates. For {10,10,110,110} and a child at (30,40) this
    // gives {-20,-30,80,70}, which the recursive call clips to the child's own size.
    RECT cr{r.left - cw->rect.left, r.top - cw->rect.top, r.right - cw->rect.left, r.bottom - cw->rect.top};
    InvalidateLocked(c, &cr, erase, true);
  }
}

}  // namespace corvane::win32::detail

using namespace corvane::win32::detail;

// ---------------------------------------------------------------------------
// Posting and sending

extern "C" BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  uint32_t h = H(hwnd);
  std::shared_ptr<Queue> q;
  // Without a window the message goes to the calling thread's own queue. This happens before the
  // state lock is taken, because QueueOfCurrentThread takes that lock itself.
  if (!h) {
    q = QueueOfCurrentThread();
    if (!q) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return FALSE;
    }
  }
  State& s = S();
  std::unique_lock lk(s.mu);
  if (h) {
    Window* w = WindowOrFailLocked(h);
    if (!w) return FALSE;
    if (w->remote) {
      // Released first, so that the exchange with another process does not hold up this one's
      // windows.
      lk.unlock();
      BOOL ok = FALSE;
      RemoteSend(h, msg, wParam, lParam, true, &ok);
      return ok;
    }
    q = w->queue;
  }
  // The state lock is still held, so DropWindowFromQueueLocked cannot run between finding the
  // window and adding the message, and no message is left behind for a dropped window.
  std::unique_lock ql(q->mu);
  if (!q->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (q->posted.size() >= kMaxPosted) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  q->posted.push_back(MSG{hwnd, msg, wParam, lParam, static_cast<DWORD>(NowMs()), {0, 0}});
  std::shared_ptr<QueueSignal> signal = MarkSignalLocked(*q);
  q->changed.notify_all();
  ql.unlock();
  lk.unlock();
  // Written with no lock held: the thread it wakes finds both locks free.
  WriteQueueSignal(*q, signal);
  return TRUE;
}

extern "C" LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  uint32_t h = H(hwnd);
  std::shared_ptr<Queue> q;
  {
    std::unique_lock lk(S().mu);
    Window* w = WindowOrFailLocked(h);
    if (!w) return 0;
    if (w->remote) {
      lk.unlock();
      BOOL ok = FALSE;
      return RemoteSend(h, msg, wParam, lParam, false, &ok);
    }
    // `q` stays null for a window of the calling thread, whose procedure is then called directly,
    // ahead of anything queued and with no lock held.
    if (w->tid != CurrentTid()) q = w->queue;
  }
  if (!q) return CallProc(h, msg, wParam, lParam);

  // A window of another thread: its thread runs the procedure the next time
  // it looks at its queue; meanwhile calls sent to this thread are served so
  // that two threads sending to each other do not deadlock.
  auto call = std::make_shared<SentCall>();
  call->hwnd = h;
  call->msg = msg;
  call->wParam = wParam;
  call->lParam = lParam;
  {
    std::lock_guard ql(q->mu);
    if (!q->alive) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    q->sent.push_back(call);
    UpdateSignalLocked(*q);
    q->changed.notify_all();
  }
  // A thread without a queue has no calls of its own to serve and just waits.
  auto mine = ExistingQueueOfCurrentThread();
  for (;;) {
    {
      std::unique_lock l(call->mu);
      // Wakes at once when the call is done; the 5 ms limit is there so that calls sent to this
      // thread get their turn. A retired queue or dropped window also marks the call done, so the
      // wait ends in those cases too.
      if (call->cv.wait_for(l, std::chrono::milliseconds(5), [&] { return call->done; })) return call->result;
    }
    if (mine) ProcessSent(*mine);
  }
}

// ---------------------------------------------------------------------------
// Retrieval and dispatch

extern "C" BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto q = QueueOfCurrentThread();
  if (!q) return FALSE;
  Filter f;
  if (!MakeFilter(*q, hwnd, filterMin, filterMax, &f)) return FALSE;
  return Retrieve(*q, msg, f, (removeMsg & PM_REMOVE) != 0) ? TRUE : FALSE;
}

extern "C" BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto q = QueueOfCurrentThread();
  if (!q) return -1;
  Filter f;
  if (!MakeFilter(*q, hwnd, filterMin, filterMax, &f)) return -1;
  for (;;) {
    // FALSE follows from the message number, so a WM_QUIT sent through PostMessageW ends the
    // caller's loop just like PostQuitMessage. Failures answer -1, which is not FALSE and has to
    // be tested for separately.
    if (Retrieve(*q, msg, f, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    WaitForChange(*q, f);
  }
}

extern "C" LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  uint32_t h = H(msg->hwnd);
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only the procedure of a live timer of this thread is called: a posted
    // WM_TIMER cannot make the dispatcher jump to an address of its choice.
    auto q = ExistingQueueOfCurrentThread();
    TIMERPROC proc = nullptr;
    if (q) {
      std::lock_guard ql(q->mu);
      for (auto& t : q->timers)
        if (t.hwnd == h && t.id == msg->wParam && reinterpret_cast<LPARAM>(t.proc) == msg->lParam) proc = t.proc;
    }
    // Called after the queue lock is released, so the procedure may set or kill timers. Without a
    // match, a timer message that has a window goes on to the window procedure.
    if (proc) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(NowMs()));
      return 0;
    }
    if (!h) return 0;
  }
  if (!h) return 0;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowOrFailLocked(h);
    if (!w) return 0;
    if (w->tid != CurrentTid()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return 0;
    }
  }
  return CallProc(h, msg->message, msg->wParam, msg->lParam);
}

extern "C" void PostQuitMessage(int exitCode) {
  auto q = QueueOfCurrentThread();
  if (!q) return;
  std::lock_guard ql(q->mu);
  // A flag and not a queued message: Retrieve hands out matching posted messages first. A second
  // call before retrieval just replaces the exit code.
  q->quit = true;
  q->quitCode = exitCode;
  UpdateSignalLocked(*q);
  q->changed.notify_all();
}

// ---------------------------------------------------------------------------
// Timers

extern "C" UINT_PTR SetTimer(HWND hwnd, UINT_PTR idEvent, UINT elapse, TIMERPROC timerFunc) {
  uint32_t h = H(hwnd);
  std::shared_ptr<Queue> q;
  if (h) {
    std::lock_guard lk(S().mu);
    Window* w = ThreadWindowOrFailLocked(h);
    if (!w) return 0;
    q = w->queue;
  } else {
    q = QueueOfCurrentThread();
    if (!q) {
      SetLastError(ERROR_NO_SYSTEM_RESOURCES);
      return 0;
    }
  }
  UINT period = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::lock_guard ql(q->mu);
  uint64_t due = NowMs() + period;
  UINT_PTR id = idEvent;
  Timer* existing = nullptr;
  // The same window and identifier name the same timer, which is restarted with the new period and
  // procedure instead of being added twice.
  for (auto& t : q->timers)
    if (t.hwnd == h && t.id == idEvent) existing = &t;
  if (!h && !existing) {
    // Timers without a window get an identifier of their own.
    auto taken = [&](UINT_PTR v) {
      return std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == v; });
    };
    // The identifier asked for is ignored here. Numbers run from 1 to 0x7FFF and start over at 1,
    // skipping those still in use by another timer without a window.
    do {
      id = q->nextThreadTimer++;
      if (q->nextThreadTimer > 0x7FFF) q->nextThreadTimer = 1;
    } while (taken(id));
  }
  if (existing) {
    existing->period = period;
    existing->proc = timerFunc;
    existing->due = due;
  } else {
    q->timers.push_back(Timer{h, id, period, timerFunc, due});
  }
  ArmTimersLocked(*q);
  // A window's timer may have identifier 0, but 0 as a result means failure, so 1 is answered. The
  // timer is still stored, reported and killed under 0.
  return (h && id == 0) ? 1 : id;
}

extern "C" BOOL KillTimer(HWND hwnd, UINT_PTR idEvent) {
  uint32_t h = H(hwnd);
  std::shared_ptr<Queue> q;
  if (h) {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowOrFailLocked(h);
    if (!w) return FALSE;
    q = w->queue;
  } else {
    q = ExistingQueueOfCurrentThread();
    if (!q) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  std::lock_guard ql(q->mu);
  auto& t = q->timers;
  auto it = std::find_if(t.begin(), t.end(), [&](const Timer& x) { return x.hwnd == h && x.id == idEvent; });
  if (it == t.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // WM_TIMER is made from this list at retrieval, so once the entry is gone Retrieve produces no
  // further message for it.
  t.erase(it);
  ArmTimersLocked(*q);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Update areas

extern "C" BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  State& s = S();
  std::lock_guard lk(s.mu);
  if (!hwnd) {
    // Without a window, every top-level window is invalidated whole, and `rect` is not used.
    for (uint32_t t : s.topLevels) InvalidateLocked(t, nullptr, erase != 0, true);
    return TRUE;
  }
  if (!LocalWindowOrFailLocked(H(hwnd))) return FALSE;
  InvalidateLocked(H(hwnd), rect, erase != 0, true);
  return TRUE;
}

extern "C" BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  uint32_t h = H(hwnd);
  std::lock_guard lk(S().mu);
  Window* w = LocalWindowOrFailLocked(h);
  if (!w) return FALSE;
  if (!w->hasUpdate) return TRUE;
  RECT& u = w->update;
  // The update area has to remain one rectangle. From {0,0,100,100}, validating {0,0,100,40}
  // leaves {0,40,100,100}, but {20,20,50,50} would leave a hole, so the area stays as it was: too
  // much may be repainted, never too little.
  bool all = !rect || (rect->left <= u.left && rect->top <= u.top && rect->right >= u.right && rect->bottom >= u.bottom);
  if (!all && rect->left <= u.left && rect->right >= u.right) {
    // A band across the whole width: the rest is still a rectangle.
    if (rect->top <= u.top && rect->bottom > u.top) u.top = rect->bottom;
    else if (rect->bottom >= u.bottom && rect->top < u.bottom) u.bottom = rect->top;
  } else if (!all && rect->top <= u.top && rect->bottom >= u.bottom) {
    if (rect->left <= u.left && rect->right > u.left) u.left = rect->right;
    else if (rect->right >= u.right && rect->left < u.right) u.right = rect->left;
  }
  if (all || u.right <= u.left || u.bottom <= u.top) {
    w->hasUpdate = false;
    w->erase = false;
    w->update = RECT{0, 0, 0, 0};
    // Takes the window off the paint list, which is what stops Retrieve from producing WM_PAINT
    // for it.
    ClearPaintPendingLocked(h, *w);
  }
  return TRUE;
}

extern "C" BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase) {
  uint32_t h = H(hwnd);
  bool has, needErase;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowOrFailLocked(h);
    if (!w) return FALSE;
    has = w->hasUpdate;
    needErase = has && w->erase && erase;
    if (rect) *rect = has ? w->update : RECT{0, 0, 0, 0};
    // Cleared before the message is sent, so a procedure that asks again does not cause a second
    // erase. The sending waits until the lock is released, because SendMessageW takes it too.
    if (needErase) w->erase = false;
  }
  if (needErase) {
    if (HDC dc = GetDC(hwnd)) {
      SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
      ReleaseDC(hwnd, dc);
    }
  }
  return has ? TRUE : FALSE;
}

extern "C" BOOL UpdateWindow(HWND hwnd) {
  uint32_t h = H(hwnd);
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowOrFailLocked(h);
    if (!w) return FALSE;
    if (!w->hasUpdate || !EffectivelyVisibleLocked(h)) return TRUE;
    if (w->tid != CurrentTid()) {
      SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
      return FALSE;
    }
  }
  // Calls the procedure directly, past the queue and with no lock held. The window stays on the
  // paint list until its procedure validates it.
  CallProc(h, WM_PAINT, 0, 0);
  return TRUE;
}

// Paints the parent before its children. The child list is copied after the parent's procedure has
// run, which may have changed it; a child destroyed meanwhile just makes UpdateWindow fail.
static void UpdateTree(uint32_t h, bool children) {
  UpdateWindow(ToHwnd(h));
  if (!children) return;
  std::vector<uint32_t> kids;
  {
    std::lock_guard lk(S().mu);
    if (Window* w = LocalWindowLocked(h)) kids = w->children;
  }
  for (uint32_t c : kids) UpdateTree(c, true);
}

extern "C" BOOL RedrawWindow(HWND hwnd, const RECT* update, HRGN, UINT flags) {
  State& s = S();
  std::vector<uint32_t> targets;
  {
    std::lock_guard lk(s.mu);
    if (hwnd) {
      if (!LocalWindowOrFailLocked(H(hwnd))) return FALSE;
      targets.push_back(H(hwnd));
    } else {
      targets = s.topLevels;
      update = nullptr;
    }
    for (uint32_t h : targets) {
      Window* w = LocalWindowLocked(h);
      if (!w) continue;
      // RDW_ALLCHILDREN outweighs RDW_NOCHILDREN; with neither, the window's WS_CLIPCHILDREN style
      // decides.
      bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->style & WS_CLIPCHILDREN));
      if (flags & RDW_INVALIDATE) InvalidateLocked(h, update, (flags & RDW_ERASE) != 0, children);
    }
  }
  if (flags & RDW_VALIDATE)
    for (uint32_t h : targets) ValidateRect(ToHwnd(h), update);
  // Comes after invalidating and validating, so that it works on the final area, and outside the
  // lock because window procedures run. RDW_UPDATENOW wins over RDW_ERASENOW, for which
  // GetUpdateRect is called just for the WM_ERASEBKGND it sends.
  if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
    for (uint32_t h : targets) {
      if (flags & RDW_UPDATENOW)
        UpdateTree(h, !(flags & RDW_NOCHILDREN));
      else
        GetUpdateRect(ToHwnd(h), nullptr, TRUE);
    }
  }
  return TRUE;
}

namespace corvane::win32 {

// Lets a host wait for messages together with its own descriptors. The descriptor belongs to the
// queue and is closed when the thread ends, so the caller must not close it. Creates the queue if
// needed; -1 means that failed.
int GetMessageQueueFd() {
  auto q = QueueOfCurrentThread();
  return q ? q->epfd : -1;
}

namespace {

// A descriptor report: its queue (which may retire first), the descriptor
// and its id there.
struct DescriptorReport {
  std::weak_ptr<detail::Queue> queue;
  int fd;
  uint32_t id;
};

// One counter serves every queue, so a late event for a removed report does not match a newer one
// until the 32-bit count wraps.
std::atomic<uint32_t> g_nextReportId{1};

}  // namespace

uintptr_t AddDescriptorReport(HWND hwnd, UINT msg, int fd) {
  using namespace detail;
  std::shared_ptr<Queue> q;
  {
    std::lock_guard lk(S().mu);
    Window* w = LocalWindowLocked(H(hwnd));
    if (!w || !w->queue) return 0;
    q = w->queue;
  }
  // The address of this object is the handle returned; it lives until RemoveDescriptorReport, even
  // if the queue retires first. The descriptor itself stays the caller's and is not closed here.
  auto* report = new DescriptorReport{q, fd, g_nextReportId.fetch_add(1, std::memory_order_relaxed)};
  std::lock_guard ql(q->mu);
  epoll_event ev{};
  ev.events = EPOLLONESHOT;  // disarmed until ArmDescriptorReport
  ev.data.u64 = (kReport << 32) | report->id;
  if (!q->alive || epoll_ctl(q->epfd, EPOLL_CTL_ADD, fd, &ev) != 0) {
    delete report;
    return 0;
  }
  q->reports.push_back(Queue::Report{report->id, H(hwnd), msg});
  // Raised after the list entry exists, under the same lock; ServiceAnnouncements reads the count
  // without the lock to decide whether to look at all.
  q->reportCount.fetch_add(1, std::memory_order_release);
  return reinterpret_cast<uintptr_t>(report);
}

bool ArmDescriptorReport(uintptr_t handle) {
  using namespace detail;
  auto* report = reinterpret_cast<DescriptorReport*>(handle);
  if (!report) return false;
  std::shared_ptr<detail::Queue> q = report->queue.lock();
  if (!q) return false;
  std::lock_guard ql(q->mu);
  epoll_event ev{};
  // One-shot, so a descriptor that stays readable posts one message per arming and must be armed
  // again after it has been served. If it is readable already, the report comes at once. The data
  // is given again because EPOLL_CTL_MOD replaces it.
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.u64 = (kReport << 32) | report->id;
  return q->alive && epoll_ctl(q->epfd, EPOLL_CTL_MOD, report->fd, &ev) == 0;
}

void RemoveDescriptorReport(uintptr_t handle) {
  using namespace detail;
  auto* report = reinterpret_cast<DescriptorReport*>(handle);
  if (!report) return;
  // When the queue object is gone, there is just the report left to free. A message the report has
  // already posted stays in the queue, and the handle must not be used afterwards.
  if (std::shared_ptr<detail::Queue> q = report->queue.lock()) {
    std::lock_guard ql(q->mu);
    if (q->alive) epoll_ctl(q->epfd, EPOLL_CTL_DEL, report->fd, nullptr);
    auto& list = q->reports;
    const size_t before = list.size();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const detail::Queue::Report& r) { return r.id == report->id; }),
               list.end());
    if (list.size() != before) q->reportCount.fetch_sub(1, std::memory_order_release);
  }
  delete report;
}

}  // namespace corvane::win32

namespace corvane::win32::detail {
// Registers a listening socket of an announced window with its queue.
bool WatchAnnouncementLocked(Window& w, uint32_t h, int fd) {
  if (!w.queue) return false;
  std::lock_guard ql(w.queue->mu);
  if (!w.queue->alive) return false;
  epoll_event ev{};
  ev.events = EPOLLIN;
  // The window handle in the lower half is what ServiceAnnouncements passes to ServeAnnouncement
  // when a connection waits.
  ev.data.u64 = (kAnnouncement << 32) | h;
  if (epoll_ctl(w.queue->epfd, EPOLL_CTL_ADD, fd, &ev) != 0) return false;
  w.queue->announcements.fetch_add(1, std::memory_order_release);
  return true;
}
void UnwatchAnnouncementLocked(Window& w, int fd) {
  if (!w.queue) return;
  std::lock_guard ql(w.queue->mu);
  // The count drops only if the descriptor was really registered, so a repeated call cannot take
  // it below the true number. The socket must still be open here, since removing a closed one
  // fails and would leave the count too high.
  if (w.queue->alive && epoll_ctl(w.queue->epfd, EPOLL_CTL_DEL, fd, nullptr) == 0)
    w.queue->announcements.fetch_sub(1, std::memory_order_release);
}
}  // namespace corvane::win32::detail
