#include "framework/port/fwSocket.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/ids/fwMessages.h"
#include "framework/fwISystem.h"
#include "platform/win32/win32.h"

namespace {

// The poller record lives in the process heap, never in the engine heap: the
// poll thread reads it.
struct fwSocketPoller {
  HANDLE thread;
  uint32_t openSockets;
  CRITICAL_SECTION lock;
  // The watched sockets as the poll thread waits on them: kept equal to the
  // watch sets (under the lock) except during a dispatch and a wake hold,
  // whose changes reach it once, at their end. Opened for one report at a
  // time: by the poll thread when it starts looking, by the dispatch when
  // it has run.
  CORVANE_WATCH watch;
  // Ends the poll thread's wait at once: signalled by the stop.
  CORVANE_WAKE wake;
  // Set once, under the lock, when the thread is to end. The poll thread
  // also reads it without the lock after a wait.
  std::atomic<bool> stopping;
  // The window that receives message 2033. Read on the UI thread, where the
  // engine lives, and written there under the lock; the poll thread reads
  // this copy without the lock before it posts.
  std::atomic<HWND> notifyWindow;
  // Counted by the poll thread alone and read by the information call: the
  // poll thread takes no lock for them, so that it does not wait, right
  // after a post, for the dispatch the post has woken.
  std::atomic<uint32_t> polls;
  std::atomic<uint32_t> posts;
  // Set by the poll thread from its post until the dispatch on the UI
  // thread has run: the watch stays shut meanwhile, and the watch changes
  // of the dispatch and its callbacks reach it together when it opens.
  std::atomic<bool> awaitingDispatch;
  // Set (under the lock) when a dispatch that answered a post found nothing
  // ready: the watch reports something that select does not (a socket
  // never connected, say), and its reports are looked at with a select of
  // the poll thread's own until one finds a socket ready.
  bool confirm;
  // The window that the watch's reports go to through its thread queue
  // (under the lock; null while they go to the poll thread). Once a report
  // through the poll thread has been dispatched with something ready, the
  // watch reports to the host window itself: the host, waiting on its queue,
  // wakes on the sockets at once, and the poll thread only keeps its period.
  // A dispatch that then finds nothing gives the reports back to the poll
  // thread, whose select sorts out what select does not report.
  HWND reportWindow;
};

struct WatchSets {
  fd_set writeWatch;
  fd_set readWatch;
  fd_set writeResult;
  fd_set readResult;
  fwSocketCallback readCallback;
  fwSocketCallback writeCallback;
};

WatchSets g_sets = {};
fwSocketPoller* g_poller = nullptr;
// The open-socket count while no poller exists (between a stop and the next
// start): the record takes it over when it is made and hands it back when
// it goes, so that sockets that stay open across a restart keep counting.
uint32_t g_openWithoutPoller = 0;

// How many wake holds are open on the UI thread.
uint32_t g_wakeHolds = 0;

// Counts what may make a socket ready soon (UI thread only): a send, a
// connect, a socket newly watched for writing. A dispatch looks again after
// its callbacks only when they did one of these; otherwise whatever comes
// later is reported by the watch as it is opened again.
uint32_t g_stirs = 0;

// Holds the poll lock for a scope when a poller exists. Without a poller
// there is no other thread: nothing to guard against.
class PollLock {
 public:
  PollLock() : m_poller(g_poller) {
    if (m_poller) EnterCriticalSection(&m_poller->lock);
  }
  ~PollLock() {
    if (m_poller) LeaveCriticalSection(&m_poller->lock);
  }
  PollLock(const PollLock&) = delete;
  PollLock& operator=(const PollLock&) = delete;

 private:
  fwSocketPoller* m_poller;
};

// Hands the watch sets to the poll thread's watch, unless a dispatch or a
// wake hold will at its end. A socket watched anew is waited on from now on
// without waking the poll thread; one that is ready ends its wait.
void UpdatePollWatch() {
  if (g_wakeHolds || !g_poller || g_poller->awaitingDispatch.load(std::memory_order_acquire)) return;
  PollLock lock;
  Corvane_SetWatchSockets(g_poller->watch, &g_sets.readWatch, &g_sets.writeWatch);
}

// The answer for a platform call that did not transfer what it should: the
// platform's error when the call failed (10035 is "would block"), plain
// failure when it returned normally (its last error is then stale).
fwResult ErrorRule(int returned) {
  if (returned != SOCKET_ERROR) return FW_PORT_FAIL;
  return WSAGetLastError() == WSAEWOULDBLOCK ? FW_E_WOULD_BLOCK : FW_PORT_FAIL;
}

sockaddr_in ToPlatform(const fwSocketAddress& a) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = a.port;
  sa.sin_addr.s_addr = a.address;
  return sa;
}

// The host window as the engine knows it (UI thread only).
HWND EngineHostWindow() {
  HWND window = nullptr;
  if (ISystem* system = fw_GetSystem()) system->GetHostWindow(&window);
  return window;
}

// Copies the watch sets into the given result sets and selects. Caller holds
// the poll lock (when there is a poller).
int32_t SelectLocked(fd_set* readResult, fd_set* writeResult, int32_t timeoutMs) {
  if (g_sets.readWatch.fd_count == 0 && g_sets.writeWatch.fd_count == 0) return -1;
  *readResult = g_sets.readWatch;
  *writeResult = g_sets.writeWatch;
  uint32_t ms = timeoutMs > 0 ? uint32_t(timeoutMs) : 0;
  timeval timeout;
  timeout.tv_sec = long(ms / 1000);
  timeout.tv_usec = long(ms % 1000) * 1000;
  int n = select(0, readResult, writeResult, nullptr, &timeout);
  return n >= 1 ? n : 0;
}

DWORD WINAPI PollThread(LPVOID parameter) {
  auto* poller = static_cast<fwSocketPoller*>(parameter);
  // The thread's own copies: the UI thread's last-select results stay
  // untouched by the polls, and nothing is allocated per pass.
  fd_set readReady;
  fd_set writeReady;
  timeval period;
  period.tv_sec = 0;
  period.tv_usec = long(FW_SOCKET_POLL_INTERVAL_MS) * 1000;
  // Whether this thread opens the watch before its next wait: at the start,
  // after a suspension and after a report that came to nothing. After a
  // post the dispatch opens it.
  bool open = true;
  bool lastFound = true;
  for (;;) {
    EnterCriticalSection(&poller->lock);
    if (poller->stopping) {
      LeaveCriticalSection(&poller->lock);
      break;
    }
    if (poller->openSockets == 0) {
      // Nothing open: sleep until the first socket (or a stop) resumes us. A
      // resume that comes before the suspension is kept by the platform.
      LeaveCriticalSection(&poller->lock);
      SuspendThread(GetCurrentThread());
      open = true;
      continue;
    }
    if (open) Corvane_OpenWatch(poller->watch);
    open = false;
    const bool waitingForDispatch = poller->awaitingDispatch.load(std::memory_order_acquire);
    LeaveCriticalSection(&poller->lock);

    // Waits outside the lock on the sockets themselves: the watch changes
    // reach the watch on the UI thread and need not end this wait. Until the
    // dispatch has run the watch stays shut, and the wait sees only the
    // period and the stop.
    int n = Corvane_WaitWatch(poller->watch, &period, poller->wake, nullptr);
    EnterCriticalSection(&poller->lock);
    const bool confirm = n == 1 && poller->confirm;
    if (confirm) {
      readReady = g_sets.readWatch;
      writeReady = g_sets.writeWatch;
    }
    LeaveCriticalSection(&poller->lock);
    if (confirm) {
      // The watch is shut again. What it saw is looked at with a select over
      // copies of the sets: it may be of a kind that select does not report.
      timeval now = {0, 0};
      fd_set* read = readReady.fd_count ? &readReady : nullptr;
      fd_set* write = writeReady.fd_count ? &writeReady : nullptr;
      n = read || write ? select(0, read, write, nullptr, &now) : 0;
      if (n < 1) {
        // Twice in a row nothing to report: look again after the period
        // rather than at once.
        if (!lastFound) Corvane_WaitWatch(poller->watch, &period, poller->wake, nullptr);
        lastFound = false;
        open = true;
        n = 0;
      } else {
        lastFound = true;
        EnterCriticalSection(&poller->lock);
        poller->confirm = false;
        LeaveCriticalSection(&poller->lock);
      }
    } else if (n == SOCKET_ERROR) {
      // The watch cannot be waited on (the network stopping): wait for the
      // stop or the period, then look again.
      Sleep(FW_SOCKET_POLL_INTERVAL_MS);
      open = true;
      n = 0;
    }

    if (!waitingForDispatch || n >= 1) poller->polls.fetch_add(1, std::memory_order_relaxed);
    HWND window = poller->notifyWindow.load(std::memory_order_acquire);
    if (n < 1 || poller->stopping.load(std::memory_order_acquire)) continue;
    // The dispatch on the UI thread opens the watch once it has run; until
    // then this thread waits on a shut watch, as good as suspended.
    poller->awaitingDispatch.store(true, std::memory_order_release);
    if (PostMessageW(window, WM_CB_SOCKET_READY, 0, 0)) {
      poller->posts.fetch_add(1, std::memory_order_relaxed);
    } else {
      poller->awaitingDispatch.store(false, std::memory_order_release);
      // Nobody to tell: look again after the period rather than at once.
      Corvane_WaitWatch(poller->watch, &period, poller->wake, nullptr);
      EnterCriticalSection(&poller->lock);
      Corvane_SetWatchSockets(poller->watch, &g_sets.readWatch, &g_sets.writeWatch);
      LeaveCriticalSection(&poller->lock);
      open = true;
    }
  }
  return 1;
}

fd_set& WatchSetOf(fwSocketWatch kind) {
  return kind == fwSocketWatch::Connect || kind == fwSocketWatch::Write ? g_sets.writeWatch : g_sets.readWatch;
}

fwSocketCallback& CallbackOf(fwSocketWatch kind) {
  return kind == fwSocketWatch::Connect || kind == fwSocketWatch::Write ? g_sets.writeCallback
                                                                        : g_sets.readCallback;
}

}  // namespace

// ------------------------------------------------------------- watch sets

void fw_WatchSocket(fwSocketHandle socket, fwSocketWatch kind, fwSocketCallback callback) {
  switch (kind) {
    case fwSocketWatch::Connect:
    case fwSocketWatch::Read:
    case fwSocketWatch::Write:
    case fwSocketWatch::Accept: break;
    default: return;
  }
  // Only a change of the set reaches the poll thread's watch: a socket
  // watched again while still in its set (a handler re-armed after a read
  // that would block) costs nothing.
  bool changed;
  {
    PollLock lock;
    fd_set& set = WatchSetOf(kind);
    const bool watched = FD_ISSET(socket, &set);
    if (callback) {
      FD_SET(socket, &set);
      changed = !watched;
      if (changed && &set == &g_sets.writeWatch) ++g_stirs;
      CallbackOf(kind) = callback;
    } else {
      FD_CLR(socket, &set);
      changed = watched;
    }
  }
  if (changed) UpdatePollWatch();
}

fwSocketWakeHold::fwSocketWakeHold() { ++g_wakeHolds; }

fwSocketWakeHold::~fwSocketWakeHold() {
  // Only what differs at the end reaches the watch: an interest taken up and
  // dropped again within the hold costs nothing.
  if (--g_wakeHolds == 0) UpdatePollWatch();
}

int32_t fw_SelectSockets(int32_t timeoutMs) {
  PollLock lock;
  return SelectLocked(&g_sets.readResult, &g_sets.writeResult, timeoutMs);
}

int fw_IsSocketWritable(fwSocketHandle socket) {
  PollLock lock;
  return FD_ISSET(socket, &g_sets.writeResult);
}

int fw_IsSocketReadable(fwSocketHandle socket) {
  PollLock lock;
  return FD_ISSET(socket, &g_sets.readResult);
}

namespace {

// Calls the callback of one direction for each socket of `ready` that is
// still watched in that direction, taking it out of the watch set first. A
// callback may close or unwatch sockets that are ready in this same round;
// those are not reported any more (their handle may already name another
// socket).
void DispatchReady(const fd_set& ready, fd_set& watch, fwSocketCallback& stored, uint32_t kind) {
  for (u_int i = 0; i < ready.fd_count; ++i) {
    fwSocketHandle s = ready.fd_array[i];
    fwSocketCallback callback;
    {
      PollLock lock;
      if (!FD_ISSET(s, &watch)) continue;
      FD_CLR(s, &watch);
      callback = stored;
    }
    if (callback) callback(s, kind);
  }
}

}  // namespace

// Rounds of select and callbacks in one dispatch, at most: a socket that
// stays ready (watched again by its callback without reading) must not hold
// the UI thread from its queue.
constexpr int kDispatchRounds = 4;

void fw_DispatchSocketEvents() {
  fd_set writeReady;
  fd_set readReady;
  int32_t n;
  HWND window = EngineHostWindow();
  {
    PollLock lock;
    n = SelectLocked(&g_sets.readResult, &g_sets.writeResult, 0);
    writeReady = g_sets.writeResult;
    readReady = g_sets.readResult;
    if (g_poller) g_poller->notifyWindow = window;
  }
  // The removals, and the watches the callbacks make again, reach the poll
  // thread's watch together below: a socket taken out and watched again
  // costs nothing. What becomes ready while the callbacks run because of
  // them (the answer to a request one of them sent, a connection or a
  // socket they watch for writing) is served by the next round, without a
  // post and a wake-up of this thread for it; callbacks that only read
  // leave the look to the watch, which reports at once what is ready when
  // it opens.
  for (int round = 1, found = n; found >= 1; ++round) {
    const uint32_t stirs = g_stirs;
    DispatchReady(writeReady, g_sets.writeWatch, g_sets.writeCallback, FW_SOCKET_WRITABLE);
    DispatchReady(readReady, g_sets.readWatch, g_sets.readCallback, FW_SOCKET_READABLE);
    if (round == kDispatchRounds || g_stirs == stirs) break;
    PollLock lock;
    found = SelectLocked(&g_sets.readResult, &g_sets.writeResult, 0);
    writeReady = g_sets.writeResult;
    readReady = g_sets.readResult;
  }
  // The resume: the poll thread sleeps on its shut watch from its post until
  // this opens it, and wakes only when a socket is ready by then.
  if (g_poller) {
    PollLock lock;
    const bool answeredPost = g_poller->awaitingDispatch.load(std::memory_order_acquire);
    if (g_poller->reportWindow && (n < 1 || g_poller->reportWindow != window)) {
      // Back to the poll thread: its select looks at what the watch reports.
      Corvane_ReportWatch(g_poller->watch, nullptr, 0);
      g_poller->reportWindow = nullptr;
      if (n < 1) g_poller->confirm = true;
    } else if (n < 1 && answeredPost) {
      g_poller->confirm = true;
    } else if (answeredPost && !g_poller->confirm && window &&
               Corvane_ReportWatch(g_poller->watch, window, WM_CB_SOCKET_READY)) {
      // The poll thread is parked on its shut watch: the reports change
      // hands with nothing in flight.
      g_poller->reportWindow = window;
    }
    g_poller->awaitingDispatch.store(false, std::memory_order_release);
    if (!g_wakeHolds) Corvane_SetWatchSockets(g_poller->watch, &g_sets.readWatch, &g_sets.writeWatch);
    Corvane_OpenWatch(g_poller->watch);
  }
}

// ---------------------------------------------------------------- poller

void fw_StartSocketPoller() {
  {
    PollLock lock;
    FD_ZERO(&g_sets.writeWatch);
    FD_ZERO(&g_sets.readWatch);
    FD_ZERO(&g_sets.writeResult);
    FD_ZERO(&g_sets.readResult);
  }
  if (g_poller) {
    UpdatePollWatch();
    return;
  }
  auto* poller = static_cast<fwSocketPoller*>(std::calloc(1, sizeof(fwSocketPoller)));
  if (!poller) return;
  InitializeCriticalSection(&poller->lock);
  poller->wake = Corvane_CreateWake();
  poller->watch = Corvane_CreateWatch();
  poller->notifyWindow = EngineHostWindow();
  if (poller->wake && poller->watch)
    poller->thread = CreateThread(nullptr, 0, PollThread, poller, CREATE_SUSPENDED, nullptr);
  if (!poller->thread) {
    if (poller->wake) Corvane_CloseWake(poller->wake);
    if (poller->watch) Corvane_CloseWatch(poller->watch);
    DeleteCriticalSection(&poller->lock);
    std::free(poller);
    return;
  }
  // Sockets still open from before a stop: the thread runs for them at once.
  poller->openSockets = g_openWithoutPoller;
  g_openWithoutPoller = 0;
  g_poller = poller;
  if (poller->openSockets > 0) ResumeThread(poller->thread);
}

void fw_StopSocketPoller() {
  fwSocketPoller* poller = g_poller;
  if (!poller) return;
  if (poller->thread) {
    EnterCriticalSection(&poller->lock);
    poller->stopping = true;
    LeaveCriticalSection(&poller->lock);
    Corvane_SignalWake(poller->wake);
    ResumeThread(poller->thread);
    // The record, its lock and its wake-up go only once the thread has ended.
    WaitForSingleObject(poller->thread, INFINITE);
    CloseHandle(poller->thread);
    poller->thread = nullptr;
  }
  g_poller = nullptr;
  g_openWithoutPoller = poller->openSockets;
  Corvane_CloseWake(poller->wake);
  Corvane_CloseWatch(poller->watch);
  DeleteCriticalSection(&poller->lock);
  std::free(poller);
}

int fw_SocketPollerAddUser() {
  if (!g_poller) {
    ++g_openWithoutPoller;
    return 1;
  }
  fwSocketPoller* poller = g_poller;
  HWND window = EngineHostWindow();
  PollLock lock;
  poller->notifyWindow.store(window, std::memory_order_release);
  if (poller->openSockets++ == 0) ResumeThread(poller->thread);
  return 1;
}

int fw_SocketPollerRemoveUser() {
  if (!g_poller) {
    if (g_openWithoutPoller > 0) --g_openWithoutPoller;
    return 1;
  }
  PollLock lock;
  if (g_poller->openSockets == 0) return 0;
  // With the count at 0 the poll thread suspends itself at its next pass.
  --g_poller->openSockets;
  return 1;
}

fwSocketPollerInfo fw_GetSocketPollerInfo() {
  fwSocketPollerInfo info = {};
  PollLock lock;
  info.writeWatched = g_sets.writeWatch.fd_count;
  info.readWatched = g_sets.readWatch.fd_count;
  info.writeCallback = g_sets.writeCallback;
  info.readCallback = g_sets.readCallback;
  if (g_poller) {
    info.exists = true;
    info.threadRunning = g_poller->thread != nullptr;
    info.openSockets = g_poller->openSockets;
    info.polls = g_poller->polls.load(std::memory_order_relaxed);
    info.posts = g_poller->posts.load(std::memory_order_relaxed);
  }
  return info;
}

uint32_t fw_GetWatchedSockets(bool write, fwSocketHandle* out, uint32_t capacity) {
  PollLock lock;
  const fd_set& set = write ? g_sets.writeWatch : g_sets.readWatch;
  for (u_int i = 0; i < set.fd_count && i < capacity; ++i) out[i] = set.fd_array[i];
  return set.fd_count;
}

// ---------------------------------------------------------------- sockets

fwSocketHandle fw_SocketCreate(int datagram) {
  SOCKET s;
  {
    PollLock lock;
    s = datagram ? socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP) : socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The platform never hands out 0, but 0 means "no socket" to every
    // caller: never let one through.
    if (s == INVALID_SOCKET || s == 0) return 0;
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
  }
  fw_SocketPollerAddUser();
  return s;
}

fwResult fw_SocketConnect(fwSocketHandle socket, const fwSocketAddress* address) {
  if (!socket || !address) return FW_PORT_FAIL;
  sockaddr_in sa = ToPlatform(*address);
  int r = connect(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  ++g_stirs;
  return r == 0 ? FW_PORT_OK : ErrorRule(r);
}

fwResult fw_SocketClose(fwSocketHandle socket) {
  if (!socket) return FW_PORT_FAIL;
  {
    PollLock lock;
    FD_CLR(socket, &g_sets.writeWatch);
    FD_CLR(socket, &g_sets.readWatch);
    // Out of the watch before its number can name another socket.
    if (g_poller) Corvane_UnwatchSocket(g_poller->watch, socket);
    closesocket(socket);
  }
  fw_SocketPollerRemoveUser();
  return FW_PORT_OK;
}

fwResult fw_SocketSend(fwSocketHandle socket, const void* buffer, int32_t length, int32_t* count) {
  if (!socket) return FW_PORT_FAIL;
  int n = send(socket, static_cast<const char*>(buffer), length, 0);
  if (n > 0) ++g_stirs;
  if (count) *count = n;
  return n > 0 ? FW_PORT_OK : ErrorRule(n);
}

fwResult fw_SocketRecv(fwSocketHandle socket, void* buffer, int32_t capacity, int32_t* count) {
  if (!socket) return FW_PORT_FAIL;
  int n = recv(socket, static_cast<char*>(buffer), capacity, 0);
  if (count) *count = n;
  return n >= 0 ? FW_PORT_OK : ErrorRule(n);
}

fwResult fw_SocketListen(fwSocketHandle socket, int32_t backlog) {
  int r = listen(socket, backlog);
  return r == 0 ? FW_PORT_OK : ErrorRule(r);
}

fwResult fw_SocketBind(fwSocketHandle socket, const fwSocketAddress* address) {
  if (!socket || !address) return FW_PORT_FAIL;
  int on = 1;
  int r = setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
  if (r != 0) return ErrorRule(r);
  sockaddr_in sa = ToPlatform(*address);
  r = bind(socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
  return r == 0 ? FW_PORT_OK : ErrorRule(r);
}

fwResult fw_SocketAccept(fwSocketHandle socket, fwSocketHandle* accepted, fwSocketAddress* peer) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  int length = sizeof sa;
  SOCKET s = accept(socket, reinterpret_cast<sockaddr*>(&sa), &length);
  if (accepted) *accepted = s;
  if (s == INVALID_SOCKET) return ErrorRule(SOCKET_ERROR);
  if (peer) {
    peer->address = sa.sin_addr.s_addr;
    peer->port = sa.sin_port;
  }
  // Closing it counts one socket off, so opening it counts one on: the count
  // of open sockets stays true and the poll thread keeps running while any
  // socket is open.
  fw_SocketPollerAddUser();
  return FW_PORT_OK;
}

fwResult fw_SocketSetBlocking(fwSocketHandle socket, uint8_t blocking) {
  u_long mode = blocking ? 0 : 1;
  ioctlsocket(socket, FIONBIO, &mode);
  return FW_PORT_OK;
}

fwResult fw_SocketSendTo(fwSocketHandle socket, const void* buffer, int32_t length, const fwSocketAddress* to,
                         int32_t* count) {
  if (!socket || !count || !to) return FW_PORT_FAIL;
  sockaddr_in sa = ToPlatform(*to);
  int n = sendto(socket, static_cast<const char*>(buffer), length, 0, reinterpret_cast<const sockaddr*>(&sa),
                 sizeof sa);
  if (n > 0) {
    ++g_stirs;
    *count = n;
    return FW_PORT_OK;
  }
  *count = 0;
  return ErrorRule(n);
}

fwResult fw_SocketRecvFrom(fwSocketHandle socket, void* buffer, int32_t capacity, fwSocketAddress* from,
                           int32_t* count) {
  if (!socket) return FW_PORT_FAIL;
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  int length = sizeof sa;
  int n = recvfrom(socket, static_cast<char*>(buffer), capacity, 0, reinterpret_cast<sockaddr*>(&sa), &length);
  if (n > 0 && from) {
    if (count) *count = n;
    from->address = sa.sin_addr.s_addr;
    from->port = sa.sin_port;
    return FW_PORT_OK;
  }
  return ErrorRule(n);
}
