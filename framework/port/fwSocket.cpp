#include "framework/port/fwSocket.h"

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
  // Wakes the poll thread out of its pause between two empty polls, so that
  // a stop does not wait for the pause to run out.
  HANDLE wake;
  // Set once, under the lock, when the thread is to end.
  bool stopping;
  // The window that receives message 2033. Read on the UI thread, where the
  // engine lives; the poll thread only reads this copy (under the lock).
  HWND notifyWindow;
  uint32_t polls;
  uint32_t posts;
};

struct SocketSets {
  fd_set writeWatch;
  fd_set readWatch;
  fd_set writeResult;
  fd_set readResult;
  fwSocketCallback readCallback;
  fwSocketCallback writeCallback;
  timeval timeout;
};

SocketSets g_sets = {};
fwSocketPoller* g_poller = nullptr;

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
int32_t SelectLocked(fd_set* readResult, fd_set* writeResult, int32_t timeoutMs, timeval* timeout) {
  if (g_sets.readWatch.fd_count == 0 && g_sets.writeWatch.fd_count == 0) return -1;
  *readResult = g_sets.readWatch;
  *writeResult = g_sets.writeWatch;
  uint32_t ms = timeoutMs > 0 ? uint32_t(timeoutMs) : 0;
  timeout->tv_sec = long(ms / 1000);
  timeout->tv_usec = long(ms % 1000) * 1000;
  int n = select(0, readResult, writeResult, nullptr, timeout);
  return n >= 1 ? n : 0;
}

void ResumePollThread() {
  if (g_poller && g_poller->thread) ResumeThread(g_poller->thread);
}

DWORD WINAPI PollThread(LPVOID parameter) {
  auto* poller = static_cast<fwSocketPoller*>(parameter);
  // The thread's own result sets: the UI thread's last-select results stay
  // untouched by the polls.
  fd_set readResult;
  fd_set writeResult;
  timeval timeout;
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
      continue;
    }
    int32_t n = SelectLocked(&readResult, &writeResult, 0, &timeout);
    ++poller->polls;
    HWND window = poller->notifyWindow;
    LeaveCriticalSection(&poller->lock);
    if (n >= 1) {
      // The dispatch on the UI thread resumes us once it has run.
      if (PostMessageW(window, WM_CB_SOCKET_READY, 0, 0)) {
        EnterCriticalSection(&poller->lock);
        ++poller->posts;
        bool stopping = poller->stopping;
        LeaveCriticalSection(&poller->lock);
        if (!stopping) SuspendThread(GetCurrentThread());
        continue;
      }
    }
    WaitForSingleObject(poller->wake, FW_SOCKET_POLL_INTERVAL_MS);
  }
  return 1;
}

}  // namespace

// ------------------------------------------------------------- watch sets

void fw_WatchSocketWrite(fwSocketHandle socket) {
  PollLock lock;
  FD_SET(socket, &g_sets.writeWatch);
}

void fw_WatchSocketRead(fwSocketHandle socket) {
  PollLock lock;
  FD_SET(socket, &g_sets.readWatch);
}

void fw_UnwatchSocketWrite(fwSocketHandle socket) {
  PollLock lock;
  FD_CLR(socket, &g_sets.writeWatch);
}

void fw_UnwatchSocketRead(fwSocketHandle socket) {
  PollLock lock;
  FD_CLR(socket, &g_sets.readWatch);
}

void fw_WatchSocketExcept(fwSocketHandle) {}
void fw_UnwatchSocketExcept(fwSocketHandle) {}

int32_t fw_SelectSockets(int32_t timeoutMs) {
  PollLock lock;
  return SelectLocked(&g_sets.readResult, &g_sets.writeResult, timeoutMs, &g_sets.timeout);
}

int fw_IsSocketWritable(fwSocketHandle socket) {
  PollLock lock;
  return FD_ISSET(socket, &g_sets.writeResult);
}

int fw_IsSocketReadable(fwSocketHandle socket) {
  PollLock lock;
  return FD_ISSET(socket, &g_sets.readResult);
}

void fw_DispatchSocketEvents() {
  fd_set writeReady;
  fd_set readReady;
  int32_t n;
  HWND window = EngineHostWindow();
  {
    PollLock lock;
    n = SelectLocked(&g_sets.readResult, &g_sets.writeResult, 0, &g_sets.timeout);
    writeReady = g_sets.writeResult;
    readReady = g_sets.readResult;
    if (g_poller) g_poller->notifyWindow = window;
  }
  if (n >= 1) {
    // A callback may close or unwatch sockets that are ready in this same
    // round; those are not reported any more (their handle may already name
    // another socket).
    for (u_int i = 0; i < writeReady.fd_count; ++i) {
      fwSocketHandle s = writeReady.fd_array[i];
      fwSocketCallback callback;
      {
        PollLock lock;
        if (!FD_ISSET(s, &g_sets.writeWatch)) continue;
        FD_CLR(s, &g_sets.writeWatch);
        callback = g_sets.writeCallback;
      }
      if (callback) callback(s, FW_SOCKET_WRITABLE);
    }
    for (u_int i = 0; i < readReady.fd_count; ++i) {
      fwSocketHandle s = readReady.fd_array[i];
      fwSocketCallback callback;
      {
        PollLock lock;
        if (!FD_ISSET(s, &g_sets.readWatch)) continue;
        FD_CLR(s, &g_sets.readWatch);
        callback = g_sets.readCallback;
      }
      if (callback) callback(s, FW_SOCKET_READABLE);
    }
  }
  ResumePollThread();
}

fwResult fw_SocketSelect(fwSocketHandle socket, uint32_t kind, fwSocketCallback callback) {
  PollLock lock;
  if (kind == 1 || kind == 8) {
    if (callback) {
      FD_SET(socket, &g_sets.writeWatch);
      g_sets.writeCallback = callback;
    } else {
      FD_CLR(socket, &g_sets.writeWatch);
    }
  } else if (kind == 4 || kind == 16) {
    if (callback) {
      FD_SET(socket, &g_sets.readWatch);
      g_sets.readCallback = callback;
    } else {
      FD_CLR(socket, &g_sets.readWatch);
    }
  }
  return FW_PORT_OK;
}

int fw_SocketSelect(int32_t timeoutMs) { return fw_SelectSockets(timeoutMs); }
void fw_SocketDispatch() { fw_DispatchSocketEvents(); }

// ---------------------------------------------------------------- poller

void fw_StartSocketPoller() {
  {
    PollLock lock;
    FD_ZERO(&g_sets.writeWatch);
    FD_ZERO(&g_sets.readWatch);
    FD_ZERO(&g_sets.writeResult);
    FD_ZERO(&g_sets.readResult);
  }
  if (g_poller) return;
  auto* poller = static_cast<fwSocketPoller*>(std::calloc(1, sizeof(fwSocketPoller)));
  if (!poller) return;
  InitializeCriticalSection(&poller->lock);
  poller->wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  poller->notifyWindow = EngineHostWindow();
  poller->thread = CreateThread(nullptr, 0, PollThread, poller, CREATE_SUSPENDED, nullptr);
  if (!poller->thread || !poller->wake) {
    if (poller->thread) {
      poller->stopping = true;
      ResumeThread(poller->thread);
      WaitForSingleObject(poller->thread, INFINITE);
      CloseHandle(poller->thread);
    }
    if (poller->wake) CloseHandle(poller->wake);
    DeleteCriticalSection(&poller->lock);
    std::free(poller);
    return;
  }
  g_poller = poller;
}

void fw_StopSocketPoller() {
  fwSocketPoller* poller = g_poller;
  if (!poller) return;
  if (poller->thread) {
    EnterCriticalSection(&poller->lock);
    poller->stopping = true;
    LeaveCriticalSection(&poller->lock);
    SetEvent(poller->wake);
    ResumeThread(poller->thread);
    // The record and its lock go only once the thread has ended.
    WaitForSingleObject(poller->thread, INFINITE);
    CloseHandle(poller->thread);
    poller->thread = nullptr;
  }
  g_poller = nullptr;
  CloseHandle(poller->wake);
  DeleteCriticalSection(&poller->lock);
  std::free(poller);
}

int fw_SocketPollerAddUser() {
  if (!g_poller) return 1;
  HWND window = EngineHostWindow();
  PollLock lock;
  g_poller->notifyWindow = window;
  if (g_poller->openSockets++ == 0) ResumeThread(g_poller->thread);
  return 1;
}

int fw_SocketPollerRemoveUser() {
  if (!g_poller) return 1;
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
  if (g_poller) {
    info.exists = true;
    info.threadRunning = g_poller->thread != nullptr;
    info.openSockets = g_poller->openSockets;
    info.polls = g_poller->polls;
    info.posts = g_poller->posts;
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
  return r == 0 ? FW_PORT_OK : ErrorRule(r);
}

fwResult fw_SocketClose(fwSocketHandle socket) {
  if (!socket) return FW_PORT_FAIL;
  {
    PollLock lock;
    FD_CLR(socket, &g_sets.writeWatch);
    FD_CLR(socket, &g_sets.readWatch);
    closesocket(socket);
  }
  fw_SocketPollerRemoveUser();
  return FW_PORT_OK;
}

fwResult fw_SocketSend(fwSocketHandle socket, const void* buffer, int32_t length, int32_t* count) {
  if (!socket) return FW_PORT_FAIL;
  int n = send(socket, static_cast<const char*>(buffer), length, 0);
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
