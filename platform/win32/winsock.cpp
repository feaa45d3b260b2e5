// Winsock 1.1 over BSD sockets: handles, argument checks, error codes, option
// translation and Winsock's select. The system calls themselves are made in
// winsock_posix.cpp.
#include "platform/win32/winsock.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/win32/win32_window.h"
#include "platform/win32/winsock_posix.h"

namespace corvane::win32 {
// Most socket calls take the same path: check that the layer is started and the handle is in
// range, hand the descriptor to the wrappers in `sys`, then turn a failing errno into a Winsock
// code left with SetLastError. A SOCKET is the descriptor number itself, so the only table is a
// locked map of state bits keyed by that number, which connect, send, receive and select consult.
// WSAStartup has to come first, because these calls fail while its counter is zero. Waiting comes
// in two forms. Select polls the sets it is handed on each call, while a watch keeps its sockets
// registered with epoll between waits and must be opened again after each report.
int ErrnoToWsa(int err) {
  switch (err) {
    // Zero must stay zero: getsockopt sends the value of SO_ERROR through here, and 0 there means
    // that no error is waiting.
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN:  // also EWOULDBLOCK
    // A non-blocking connect that has just begun reads as WSAEWOULDBLOCK to a Winsock caller.
    // connect therefore looks at the raw errno before translating it, since the two cases can't be
    // told apart afterwards.
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case EBADF:
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;  // also ENOTSUP
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET:
    // The send calls sort out EPIPE in FailSendErrno before they get here, so this mapping serves
    // the other callers.
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETOOMANYREFS: return WSAETOOMANYREFS;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    case ENOTEMPTY: return WSAENOTEMPTY;
    case EDQUOT: return WSAEDQUOT;
    case ESTALE: return WSAESTALE;
    case EREMOTE: return WSAEREMOTE;
    default: return WSASYSCALLFAILURE;
  }
}
}  // namespace corvane::win32

namespace {

namespace sys = corvane::ws::posix;
using corvane::win32::ErrnoToWsa;

// ---- Per-socket state that the system does not keep for us -------------
enum : uint8_t {
  kDatagram = 1,        // created as SOCK_DGRAM
  // Set when connect gets EINPROGRESS. It is cleared by a later connect that succeeds, or by
  // Select when the socket turns writable without an error or hang-up.
  kConnectPending = 2,  // a non-blocking connect whose outcome select has not seen
  kHadPeer = 4,         // connected, connecting or accepted at some point
  kSendShut = 8,        // shutdown(SD_SEND / SD_BOTH) by us
  kReceiveShut = 16,    // shutdown(SD_RECEIVE / SD_BOTH) by us
};

// Guards g_state. It is held for map work only, never across a system call, so a long poll in one
// thread doesn't block the others.
std::mutex g_stateLock;
// Descriptor numbers are reused, so an entry must not outlive its socket: closesocket erases it,
// and socket and accept overwrite whatever is there. A number without an entry reads as 0.
std::unordered_map<int, uint8_t> g_state;
// Successful WSAStartup calls not yet matched by WSACleanup; it never drops below zero.
std::atomic<int> g_startups{0};

// Returns a copy, which another thread may outdate as soon as the lock is released.
uint8_t StateOf(int fd) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  auto it = g_state.find(fd);
  return it == g_state.end() ? 0 : it->second;
}

// Clears first and sets second, so a bit named in both ends up set. With state 6 (kConnectPending
// and kHadPeer), set 4 and clear 2 leave 4. A descriptor without an entry gets one that starts
// from 0.
void ChangeState(int fd, uint8_t set, uint8_t clear) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  uint8_t& st = g_state[fd];
  st = static_cast<uint8_t>((st & ~clear) | set);
}

// Replaces all bits instead of merging them, so nothing from an earlier socket with the same
// number carries over to a new one.
void ResetState(int fd, uint8_t value) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  g_state[fd] = value;
}

void ForgetState(int fd) {
  std::lock_guard<std::mutex> lock(g_stateLock);
  g_state.erase(fd);
}

// Returns SOCKET_ERROR so that int functions can record the error and leave in one statement.
// Functions that return a handle, pointer or BOOL must ignore this value and return their own
// failure value.
int Fail(int wsaError) {
  SetLastError(static_cast<DWORD>(wsaError));
  return SOCKET_ERROR;
}

int FailErrno(int err) { return Fail(ErrnoToWsa(err)); }

// A broken pipe is our own shutdown, a lost connection, or no connection yet.
int FailSendErrno(int fd, int err) {
  if (err == EPIPE) {
    uint8_t st = StateOf(fd);
    // Our own shutdown is tested first because such a socket usually had a peer as well. State 12
    // (kHadPeer and kSendShut) gives WSAESHUTDOWN, state 4 gives WSAECONNRESET and state 0 gives
    // WSAENOTCONN.
    if (st & kSendShut) return Fail(WSAESHUTDOWN);
    if (!(st & kHadPeer)) return Fail(WSAENOTCONN);
    return Fail(WSAECONNRESET);
  }
  return FailErrno(err);
}

bool Started() { return g_startups.load(std::memory_order_acquire) > 0; }

// Checks that the layer is started and the handle can be a socket of ours;
// stores the descriptor.
bool Enter(SOCKET s, int* fd) {
  if (!Started()) {
    Fail(WSANOTINITIALISED);
    return false;
  }
  // Descriptor 0 is legal to the system but is refused here. The upper bound keeps the cast to int
  // exact and also catches INVALID_SOCKET, which has all bits set.
  if (s == 0 || s > static_cast<SOCKET>(INT_MAX)) {
    Fail(WSAENOTSOCK);
    return false;
  }
  *fd = static_cast<int>(s);
  return true;
}

// Reads an IPv4 socket address given by the caller.
bool ReadAddress(const sockaddr* name, int namelen, uint32_t* addr, uint16_t* port) {
  if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
    Fail(WSAEFAULT);
    return false;
  }
  sockaddr_in sin;
  // Copied out because the caller's pointer need not be aligned for sockaddr_in. Address and port
  // stay in network byte order from here on.
  std::memcpy(&sin, name, sizeof sin);
  if (sin.sin_family != AF_INET) {
    Fail(WSAEAFNOSUPPORT);
    return false;
  }
  *addr = sin.sin_addr.s_addr;
  *port = sin.sin_port;
  return true;
}

// Checks a caller's address buffer before a call that fills it.
bool CheckAddressBuffer(const sockaddr* name, const int* namelen) {
  // A null address means the caller doesn't want it, so the length is not looked at. A function
  // that needs the address has to test for null itself, as GetName does.
  if (!name) return true;
  if (!namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) {
    Fail(WSAEFAULT);
    return false;
  }
  return true;
}

// Writes through namelen unchecked, so CheckAddressBuffer must have passed for the same pair of
// pointers beforehand.
void WriteAddress(sockaddr* name, int* namelen, uint32_t addr, uint16_t port) {
  if (!name) return;
  sockaddr_in sin;
  // Clears the padding of sockaddr_in too, so no leftover stack bytes reach the caller's buffer.
  std::memset(&sin, 0, sizeof sin);
  sin.sin_family = AF_INET;
  sin.sin_port = port;
  sin.sin_addr.s_addr = addr;
  std::memcpy(name, &sin, sizeof sin);
  *namelen = sizeof sin;
}

bool CheckFlags(int flags) {
  // One unknown bit fails the whole call; it is not silently dropped.
  if (flags & ~(MSG_OOB | MSG_PEEK | MSG_DONTROUTE)) {
    Fail(WSAEOPNOTSUPP);
    return false;
  }
  return true;
}

bool ReadInt(const char* optval, int optlen, int* value) {
  // A longer buffer is accepted, but only its first sizeof(int) bytes are read.
  if (!optval || optlen < static_cast<int>(sizeof(int))) {
    Fail(WSAEFAULT);
    return false;
  }
  std::memcpy(value, optval, sizeof(int));
  return true;
}

bool WriteInt(char* optval, int* optlen, int value) {
  if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) {
    Fail(WSAEFAULT);
    return false;
  }
  std::memcpy(optval, &value, sizeof(int));
  *optlen = sizeof(int);
  return true;
}

// Winsock option to the system's, for the plain integer options.
bool IntOption(int level, int optname, sys::Option* opt, bool* readOnly) {
  *readOnly = false;
  if (level == IPPROTO_TCP) {
    if (optname != TCP_NODELAY) return false;
    *opt = sys::Option::TcpNoDelay;
    return true;
  }
  switch (optname) {
    case SO_REUSEADDR: *opt = sys::Option::ReuseAddr; return true;
    case SO_KEEPALIVE: *opt = sys::Option::KeepAlive; return true;
    case SO_DONTROUTE: *opt = sys::Option::DontRoute; return true;
    case SO_BROADCAST: *opt = sys::Option::Broadcast; return true;
    case SO_OOBINLINE: *opt = sys::Option::OobInline; return true;
    case SO_SNDBUF: *opt = sys::Option::SendBuffer; return true;
    case SO_RCVBUF: *opt = sys::Option::ReceiveBuffer; return true;
    // The readOnly options can be queried by getsockopt, while setsockopt refuses them with the
    // same error as an unknown option.
    case SO_ERROR: *opt = sys::Option::Error; *readOnly = true; return true;
    case SO_TYPE: *opt = sys::Option::Type; *readOnly = true; return true;
    case SO_ACCEPTCONN: *opt = sys::Option::AcceptConn; *readOnly = true; return true;
    default: return false;
  }
}

// Swapping twice restores the value, so htons and ntohs share this. On a little-endian machine
// 0x1234 becomes 0x3412; on a big-endian one the value is already in network order.
USHORT Swap16(USHORT v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(v);
  return v;
}
ULONG Swap32(ULONG v) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(v);
  return v;
}

// The per-thread results of gethostbyname and inet_ntoa.
struct HostRecord {
  // Its pointers lead into the other members of the same record, so a filled record must not be
  // copied or moved.
  hostent entry{};
  std::string name;
  char* aliases[1] = {nullptr};
  // One address and the null that ends the list; `aliases` holds nothing but its ending null.
  char* addresses[2] = {nullptr, nullptr};
  uint32_t address = 0;
};
// One record per thread needs no lock, but the next successful gethostbyname on the same thread
// overwrites what an earlier one returned.
thread_local HostRecord t_host;
thread_local char t_ntoa[16];

// A time-out (not negative) in microseconds. Its seconds and its
// microseconds are each held to about a year: no clock or count overflows.
long long WaitMicroseconds(const timeval& timeout) {
  constexpr long long kLongestWaitSeconds = 31536000;
  const long long secs = std::min<long long>(timeout.tv_sec, kLongestWaitSeconds);
  const long long usecs = std::min<long long>(timeout.tv_usec, kLongestWaitSeconds * 1000000);
  // Microseconds of a million or more are accepted and simply added: 2 s and 1500000 us give
  // 3500000. With both parts at their limit the sum is about 6.3e13, far inside a long long.
  return secs * 1000000 + usecs;
}

// Winsock's select over poll, and the wait of Corvane_SelectWake: with a
// wake-up descriptor (wakeFd >= 0) the sets may be empty, and a signal ends
// the wait (it is drained and *woken set).
int Select(fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout, int wakeFd,
           bool* woken) {
  // With a wake-up descriptor this check waits until the sockets are counted, so a wait on the
  // wake-up alone works before WSAStartup.
  if (wakeFd < 0 && !Started()) return Fail(WSANOTINITIALISED);
  fd_set* sets[3] = {readfds, writefds, exceptfds};
  // The index k links the tables: set k asks for kEvents[k] and owns bit 1 << k in inSets and
  // ready, which makes read 1, write 2 and except 4.
  constexpr short kEvents[3] = {POLLIN, POLLOUT, POLLPRI};

  // One poll entry per distinct socket; inSets tells which sets asked for it.
  // Everything lives on the stack: a poll loop calls this many times a second.
  pollfd fds[3 * FD_SETSIZE + 1];
  // Sized for three full sets without a common socket. The first `count` elements run parallel to
  // fds.
  uint8_t inSets[3 * FD_SETSIZE];
  uint8_t state[3 * FD_SETSIZE];
  uint8_t ready[3 * FD_SETSIZE];
  nfds_t count = 0;
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    // Must precede the loop below, which trusts fd_count as the bound for fd_array. The caller's
    // sets are changed only by the write-back at the end, so an error return leaves them as they
    // were.
    if (sets[k]->fd_count > FD_SETSIZE) return Fail(WSAEINVAL);
    for (u_int i = 0; i < sets[k]->fd_count; ++i) {
      SOCKET s = sets[k]->fd_array[i];
      if (s == 0 || s > static_cast<SOCKET>(INT_MAX)) return Fail(WSAENOTSOCK);
      int fd = static_cast<int>(s);
      nfds_t j = 0;
      while (j < count && fds[j].fd != fd) ++j;
      if (j == count) {
        fds[j].fd = fd;
        fds[j].events = 0;
        fds[j].revents = 0;
        inSets[j] = 0;
        ++count;
      }
      // A socket in both the read and the write set gets one entry with POLLIN | POLLOUT and
      // inSets 3.
      fds[j].events = static_cast<short>(fds[j].events | kEvents[k]);
      inSets[j] = static_cast<uint8_t>(inSets[j] | (1u << k));
    }
  }
  if (count == 0 && wakeFd < 0) return Fail(WSAEINVAL);
  if (count > 0 && !Started()) return Fail(WSANOTINITIALISED);
  // The wake-up descriptor, when there is one, follows the sockets.
  const nfds_t polled = wakeFd >= 0 ? count + 1 : count;
  if (wakeFd >= 0) fds[count] = pollfd{wakeFd, POLLIN, 0};

  using Clock = std::chrono::steady_clock;
  bool forever = timeout == nullptr;
  Clock::time_point deadline{};
  if (!forever) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Fail(WSAEINVAL);
    // The end time is fixed once. Going round the loop again, after a signal handler ran or after
    // an unwanted event, then can't lengthen the wait.
    deadline = Clock::now() + std::chrono::microseconds(WaitMicroseconds(*timeout));
  }
  {
    // One locked pass copies the states, so poll and the evaluation below run without the lock.
    std::lock_guard<std::mutex> lock(g_stateLock);
    for (nfds_t j = 0; j < count; ++j) {
      auto it = g_state.find(fds[j].fd);
      state[j] = it == g_state.end() ? 0 : it->second;
    }
  }
  // Connects found finished are recorded after the loop, under one lock.
  bool anyConnected = false;
  int total = 0;
  for (;;) {
    int waitMs = -1;
    if (!forever) {
      // Rounded up: with 0.4 ms left poll gets 1, not 0. Rounding down would make the loop spin
      // with zero time-outs until the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      waitMs = left <= 0 ? 0 : left > INT_MAX ? INT_MAX : static_cast<int>(left);
    }
    int rc = poll(fds, polled, waitMs);
    if (rc < 0) {
      // Interrupted by a signal handler: go round again with the time that is left.
      if (errno == EINTR) continue;
      return FailErrno(errno);
    }
    bool signalled = false;
    if (wakeFd >= 0 && fds[count].revents) {
      if (fds[count].revents & POLLNVAL) return Fail(WSAEINVAL);
      // Without draining, the descriptor would stay readable and end the next wait as well.
      sys::WakeDrain(wakeFd);
      signalled = true;
      *woken = true;
    }
    total = 0;
    for (nfds_t j = 0; j < count; ++j) {
      ready[j] = 0;
      short rev = fds[j].revents;
      // Sockets muted further down have a negative descriptor, which poll skips; they stay at
      // ready 0.
      if (!rev || fds[j].fd < 0) continue;
      if (rev & POLLNVAL) return Fail(WSAENOTSOCK);
      bool pending = state[j] & kConnectPending;
      // An error or hang-up while a connect is pending means that the connect failed. It is
      // reported in the write and except sets, if the caller asked for those, and never as
      // readable.
      bool failedConnect = pending && (rev & (POLLERR | POLLHUP));
      if (pending && !failedConnect && (rev & POLLOUT)) {
        // 0x80 marks it for the state update after the loop.
        state[j] = static_cast<uint8_t>((state[j] & ~kConnectPending) | 0x80);
        anyConnected = true;
      }
      // POLLERR counts as both readable and writable, so a caller watching either learns of the
      // error from its next call. Outside a pending connect, a hang-up on its own sets none of the
      // three.
      bool readable = !failedConnect && (rev & (POLLIN | POLLERR));
      bool writable = failedConnect || (rev & (POLLOUT | POLLERR));
      bool exceptional = failedConnect || (rev & POLLPRI);
      uint8_t r = static_cast<uint8_t>((readable ? 1 : 0) | (writable ? 2 : 0) | (exceptional ? 4 : 0));
      // Keeps what was asked for. POLLIN with POLLERR gives r = 3; for a socket in the read set
      // only, 3 & 1 leaves 1.
      ready[j] = static_cast<uint8_t>(r & inSets[j]);
      if (ready[j]) {
        ++total;
      } else {
        // Something was reported that none of the caller's sets asks for:
        // stop watching this socket for the rest of the call instead of
        // letting poll return at once again and again.
        fds[j].fd = -1 - fds[j].fd;
      }
    }
    // `total` counts sockets and only decides whether to stop. The return value is counted
    // separately during the write-back. If poll merely reported events that nobody asked for, none
    // of these conditions need hold and the wait goes on.
    if (total > 0 || signalled || rc == 0 || (!forever && Clock::now() >= deadline)) break;
  }
  if (anyConnected) {
    std::lock_guard<std::mutex> lock(g_stateLock);
    for (nfds_t j = 0; j < count; ++j) {
      if (!(state[j] & 0x80)) continue;
      // Undoes the muting: descriptor 5 was stored as -6, and -1 - (-6) is 5 again. The offset of
      // one keeps the stored value below zero.
      int fd = fds[j].fd < 0 ? -1 - fds[j].fd : fds[j].fd;
      auto it = g_state.find(fd);
      // Only this bit is cleared in the live entry. Writing back the copy taken before poll would
      // lose bits that other threads set meanwhile, such as a shutdown. An entry that is gone is
      // not created again.
      if (it != g_state.end()) it->second = static_cast<uint8_t>(it->second & ~kConnectPending);
    }
  }
  // Write back, keeping the caller's order and each socket once per set.
  int reported = 0;
  for (int k = 0; k < 3; ++k) {
    fd_set* set = sets[k];
    if (!set) continue;
    // Compacts in place. `out` never passes `i`, so no handle is overwritten before it has been
    // read. {7, 9, 7} with only 7 ready becomes {7}.
    u_int out = 0;
    for (u_int i = 0; i < set->fd_count; ++i) {
      int fd = static_cast<int>(set->fd_array[i]);
      nfds_t j = 0;
      while (j < count && (fds[j].fd < 0 ? -1 - fds[j].fd : fds[j].fd) != fd) ++j;
      if (j == count || !(ready[j] & (1u << k))) continue;
      bool seen = false;
      for (u_int o = 0; o < out && !seen; ++o) seen = set->fd_array[o] == set->fd_array[i];
      if (!seen) set->fd_array[out++] = set->fd_array[i];
    }
    set->fd_count = out;
    // A socket ready in two sets counts twice. After a time-out each set given is emptied and the
    // result is 0.
    reported += static_cast<int>(out);
  }
  return reported;
}

// The descriptor of a wake-up handle.
bool WakeFd(CORVANE_WAKE wake, int* fd) {
  // Zero is what Corvane_CreateWake returns on failure, so it is never taken for a handle.
  if (wake == 0 || wake > static_cast<CORVANE_WAKE>(INT_MAX)) {
    Fail(WSAEINVAL);
    return false;
  }
  *fd = static_cast<int>(wake);
  return true;
}

}  // namespace

extern "C" {

// Reports failure through its return value and leaves the last error alone.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
  if (!lpWSAData) return WSAEFAULT;
  std::memset(lpWSAData, 0, sizeof *lpWSAData);
  lpWSAData->wVersion = MAKEWORD(1, 1);
  lpWSAData->wHighVersion = MAKEWORD(1, 1);
  std::snprintf(lpWSAData->szDescription, sizeof lpWSAData->szDescription,
                "Corvane Winsock 1.1 over BSD sockets");
  std::snprintf(lpWSAData->szSystemStatus, sizeof lpWSAData->szSystemStatus, "Running");
  lpWSAData->iMaxSockets = 0xFFFF;
  lpWSAData->iMaxUdpDg = 65507;
  BYTE major = LOBYTE(wVersionRequested);
  BYTE minor = HIBYTE(wVersionRequested);
  // The major version sits in the low byte. 0x0202 (2.2) is accepted and answered with 1.1, so the
  // caller has to look at wVersion; 0x0001 (1.0) is refused. A refusal fills the structure but
  // doesn't raise the counter.
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  g_startups.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

int WSACleanup(void) {
  int n = g_startups.load(std::memory_order_acquire);
  // A failed exchange reloads n, so the test for zero is repeated with the current count. If two
  // threads race for the last startup, one succeeds and the other gets WSANOTINITIALISED.
  while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) {
  }
  if (n <= 0) return Fail(WSANOTINITIALISED);
  return 0;
}

// Shares its storage with GetLastError, so any SetLastError on the way replaces the socket error.
// Read it straight after the failing call.
int WSAGetLastError(void) { return static_cast<int>(GetLastError()); }
void WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

SOCKET socket(int af, int type, int protocol) {
  if (!Started()) {
    Fail(WSANOTINITIALISED);
    return INVALID_SOCKET;
  }
  if (af != AF_INET) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  if (type != SOCK_STREAM && type != SOCK_DGRAM) {
    Fail(WSAESOCKTNOSUPPORT);
    return INVALID_SOCKET;
  }
  int fd = sys::Socket(type, protocol);
  if (fd < 0) {
    FailErrno(errno);
    return INVALID_SOCKET;
  }
  // Must happen before the handle is returned, as the number may have belonged to another socket.
  ResetState(fd, type == SOCK_DGRAM ? kDatagram : 0);
  return static_cast<SOCKET>(fd);
}

int closesocket(SOCKET s) {
  int fd;
  if (!Enter(s, &fd)) return SOCKET_ERROR;
  // Negative is an error and zero is a descriptor of some other kind. Asking first keeps
  // closesocket from closing, say, an open file whose number was passed by mistake.
  int kind = sys::IsSocket(fd);
  if (kind <= 0) return kind < 0 ? FailErrno(errno) : Fail(WSAENOTSOCK);
  // Has to come before Close. Once the number is free, another thread may get it from socket, and
  // a late erase would remove the state of that new socket.
  ForgetState(fd);
  // Linux releases the descriptor even when close reports EINTR, so this counts as closed. Trying
  // again could hit a socket that has received the number since.
  if (sys::Close(fd) != 0 && errno != EINTR) return FailErrno(errno);
  return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
  int fd;
  if (!Enter(s, &fd)) return SOCKET_ERROR;
  if (!argp) return Fail(WSAEFAULT);
  int kind = sys::IsSocket(fd);
  if (kind <= 0) return kind < 0 ? FailErrno(errno) : Fail(WSAENOTSOCK);
  // Winsock's command words are 32-bit; callers may hand them sign-extended.
  uint32_t command = static_cast<uint32_t>(cmd);
  if (command == static_cast<uint32_t>(FIONBIO)) {
    if (sys::SetNonBlocking(fd, *argp != 0) != 0) return FailErrno(errno);
    return 0;
  }
  if (command == static_cast<uint32_t>(FIONREAD)) {
    int count = 0;
    if (sys::BytesReadable(fd, &count) != 0) return FailErrno(errno);
    *argp = static_cast<u_long>(count < 0 ? 0 : count);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
  int fd;
  uint32_t addr;
  uint16_t port;
  if (!Enter(s, &fd) || !ReadAddress(name, namelen, &addr, &port)) return SOCKET_ERROR;
  uint8_t st = StateOf(fd);
  // Linux would take address 0 to mean the local host; a stream connect is refused here before
  // that can happen. Datagram sockets pass through. `st` is read before the call because it must
  // tell whether an earlier connect was made.
  if (!(st & kDatagram) && (addr == 0 || port == 0)) return Fail(WSAEADDRNOTAVAIL);
  if (sys::Connect(fd, addr, port) == 0) {
    ChangeState(fd, kHadPeer, kConnectPending);
    // The system lets a repeated connect collect the outcome of an earlier
    // non-blocking one; on Winsock the socket simply is connected already.
    if (!(st & kDatagram) && (st & kHadPeer)) return Fail(WSAEISCONN);
    return 0;
  }
  // Saved at once, since the map update below may allocate and change errno.
  int err = errno;
  if (err == EINPROGRESS) ChangeState(fd, kConnectPending | kHadPeer, 0);
  return FailErrno(err);
}

int bind(SOCKET s, const sockaddr* name, int namelen) {
  int fd;
  uint32_t addr;
  uint16_t port;
  if (!Enter(s, &fd) || !ReadAddress(name, namelen, &addr, &port)) return SOCKET_ERROR;
  if (sys::Bind(fd, addr, port) != 0) return FailErrno(errno);
  return 0;
}

int listen(SOCKET s, int backlog) {
  int fd;
  if (!Enter(s, &fd)) return SOCKET_ERROR;
  if (sys::Listen(fd, backlog < 0 ? 0 : backlog) != 0) return FailErrno(errno);
  return 0;
}

SOCKET accept(SOCKET s, sockaddr* addr, int* addrlen) {
  int fd;
  // The buffer is checked before accepting; failing afterwards would lose a connection already
  // taken from the queue.
  if (!Enter(s, &fd) || !CheckAddressBuffer(addr, addrlen)) return INVALID_SOCKET;
  uint32_t peer = 0;
  uint16_t port = 0;
  int nfd = sys::Accept(fd, &peer, &port);
  if (nfd < 0) {
    FailErrno(errno);
    return INVALID_SOCKET;
  }
  // With kHadPeer set, a broken pipe on this socket later reads as a reset connection and not as
  // one never made.
  ResetState(nfd, kHadPeer);
  WriteAddress(addr, addrlen, peer, port);
  return static_cast<SOCKET>(nfd);
}

int shutdown(SOCKET s, int how) {
  int fd;
  if (!Enter(s, &fd)) return SOCKET_ERROR;
  if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return Fail(WSAEINVAL);
  if (sys::Shutdown(fd, how) != 0) return FailErrno(errno);
  // Recorded only after the system call succeeded. The bits add up: SD_SEND followed by SD_RECEIVE
  // leaves both set, just as SD_BOTH would.
  uint8_t set = how == SD_RECEIVE ? kReceiveShut : how == SD_SEND ? kSendShut : (kSendShut | kReceiveShut);
  ChangeState(fd, set, 0);
  return 0;
}

int send(SOCKET s, const char* buf, int len, int flags) {
  int fd;
  if (!Enter(s, &fd) || !CheckFlags(flags)) return SOCKET_ERROR;
  // A negative length would turn into a huge size_t in the call below. A null buffer is accepted
  // when the length is 0.
  if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
  long n = sys::Send(fd, buf, static_cast<size_t>(len), flags);
  if (n < 0) return FailSendErrno(fd, errno);
  return static_cast<int>(n);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const sockaddr* to, int tolen) {
  int fd;
  if (!Enter(s, &fd) || !CheckFlags(flags)) return SOCKET_ERROR;
  if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
  long n;
  if (to) {
    uint32_t addr;
    uint16_t port;
    if (!ReadAddress(to, tolen, &addr, &port)) return SOCKET_ERROR;
    // Only datagram sockets are checked, because only they use the address to choose a
    // destination. Without `to` the call acts like send and relies on an earlier connect.
    if ((StateOf(fd) & kDatagram) && (addr == 0 || port == 0)) return Fail(WSAEADDRNOTAVAIL);
    n = sys::SendTo(fd, buf, static_cast<size_t>(len), flags, addr, port);
  } else {
    n = sys::Send(fd, buf, static_cast<size_t>(len), flags);
  }
  if (n < 0) return FailSendErrno(fd, errno);
  return static_cast<int>(n);
}

int recvfrom(SOCKET s, char* buf, int len, int flags, sockaddr* from, int* fromlen) {
  int fd;
  if (!Enter(s, &fd) || !CheckFlags(flags) || !CheckAddressBuffer(from, fromlen)) return SOCKET_ERROR;
  if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
  // After a receive shutdown Linux would report end of stream or hand over late data. Winsock
  // callers expect an error, hence our own bit.
  if (StateOf(fd) & kReceiveShut) return Fail(WSAESHUTDOWN);
  bool hasFrom = false, truncated = false;
  uint32_t addr = 0;
  uint16_t port = 0;
  long n = sys::Receive(fd, buf, static_cast<size_t>(len), flags, &hasFrom, &addr, &port, &truncated);
  if (n < 0) return FailErrno(errno);
  // Written before the truncation test, so the caller learns the sender even when the call ends in
  // WSAEMSGSIZE.
  if (hasFrom) WriteAddress(from, fromlen, addr, port);
  if (truncated) return Fail(WSAEMSGSIZE);
  return static_cast<int>(n);
}

int recv(SOCKET s, char* buf, int len, int flags) {
  return recvfrom(s, buf, len, flags, nullptr, nullptr);
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  int fd;
  if (!Enter(s, &fd)) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_TCP) return Fail(WSAEINVAL);
  if (level == SOL_SOCKET && (optname == SO_LINGER || optname == SO_DONTLINGER)) {
    if (optname == SO_LINGER) {
      if (!optval || optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
      linger l;
      std::memcpy(&l, optval, sizeof l);
      if (sys::SetLinger(fd, l.l_onoff != 0, l.l_linger) != 0) return FailErrno(errno);
      return 0;
    }
    int dontLinger;
    if (!ReadInt(optval, optlen, &dontLinger)) return SOCKET_ERROR;
    bool on;
    int seconds;
    // SO_DONTLINGER carries only on or off, with the sense reversed. The present seconds are read
    // first so that switching doesn't lose them.
    if (sys::GetLinger(fd, &on, &seconds) != 0) return FailErrno(errno);
    if (sys::SetLinger(fd, dontLinger == 0, seconds) != 0) return FailErrno(errno);
    return 0;
  }
  if (level == SOL_SOCKET && (optname == SO_SNDTIMEO || optname == SO_RCVTIMEO)) {
    int ms;
    if (!ReadInt(optval, optlen, &ms)) return SOCKET_ERROR;
    if (sys::SetTimeout(fd, optname == SO_SNDTIMEO, static_cast<uint32_t>(ms)) != 0)
      return FailErrno(errno);
    return 0;
  }
  sys::Option opt;
  bool readOnly;
  if (!IntOption(level, optname, &opt, &readOnly) || readOnly) return Fail(WSAENOPROTOOPT);
  int value;
  if (!ReadInt(optval, optlen, &value)) return SOCKET_ERROR;
  if (sys::SetOption(fd, opt, value) != 0) return FailErrno(errno);
  return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  int fd;
  if (!Enter(s, &fd)) return SOCKET_ERROR;
  if (level != SOL_SOCKET && level != IPPROTO_TCP) return Fail(WSAEINVAL);
  if (level == SOL_SOCKET && optname == SO_LINGER) {
    if (!optval || !optlen || *optlen < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
    bool on;
    int seconds;
    if (sys::GetLinger(fd, &on, &seconds) != 0) return FailErrno(errno);
    linger l;
    l.l_onoff = on ? 1 : 0;
    // l_linger has 16 bits. 70000 seconds is stored as 65535; a plain cast would give 4464.
    l.l_linger = static_cast<u_short>(seconds < 0 ? 0 : seconds > 0xFFFF ? 0xFFFF : seconds);
    std::memcpy(optval, &l, sizeof l);
    *optlen = sizeof l;
    return 0;
  }
  if (level == SOL_SOCKET && optname == SO_DONTLINGER) {
    bool on;
    int seconds;
    if (sys::GetLinger(fd, &on, &seconds) != 0) return FailErrno(errno);
    return WriteInt(optval, optlen, on ? 0 : 1) ? 0 : SOCKET_ERROR;
  }
  if (level == SOL_SOCKET && (optname == SO_SNDTIMEO || optname == SO_RCVTIMEO)) {
    uint32_t ms;
    if (sys::GetTimeout(fd, optname == SO_SNDTIMEO, &ms) != 0) return FailErrno(errno);
    return WriteInt(optval, optlen, static_cast<int>(ms)) ? 0 : SOCKET_ERROR;
  }
  sys::Option opt;
  bool readOnly;
  if (!IntOption(level, optname, &opt, &readOnly)) return Fail(WSAENOPROTOOPT);
  int value = 0;
  if (sys::GetOption(fd, opt, &value) != 0) return FailErrno(errno);
  // The value read is itself an errno, which a Winsock caller would compare with WSAE codes.
  if (opt == sys::Option::Error) value = ErrnoToWsa(value);
  return WriteInt(optval, optlen, value) ? 0 : SOCKET_ERROR;
}

static int GetName(SOCKET s, sockaddr* name, int* namelen, bool peer) {
  int fd;
  if (!Enter(s, &fd)) return SOCKET_ERROR;
  // CheckAddressBuffer lets a null name pass because accept and recvfrom allow it; here the
  // address is the whole result.
  if (!name || !CheckAddressBuffer(name, namelen)) return Fail(WSAEFAULT);
  uint32_t addr;
  uint16_t port;
  if (sys::GetName(fd, peer, &addr, &port) != 0) return FailErrno(errno);
  WriteAddress(name, namelen, addr, port);
  return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* namelen) { return GetName(s, name, namelen, false); }
int getpeername(SOCKET s, sockaddr* name, int* namelen) { return GetName(s, name, namelen, true); }

int corvane_ws_select(int /*nfds*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                      const timeval* timeout) {
  // The first argument is ignored because these sets are lists of handles, not bit masks with a
  // highest number. With -1 as wake-up, Select never touches the null `woken`.
  return Select(readfds, writefds, exceptfds, timeout, -1, nullptr);
}

// Needs no WSAStartup, and neither do signalling and closing.
CORVANE_WAKE Corvane_CreateWake(void) {
  int fd = sys::WakeCreate();
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(ErrnoToWsa(errno)));
    return 0;
  }
  return static_cast<CORVANE_WAKE>(fd);
}

BOOL Corvane_SignalWake(CORVANE_WAKE wake) {
  int fd;
  if (!WakeFd(wake, &fd)) return FALSE;
  // The comma throws away SOCKET_ERROR, which is not zero and would read as TRUE in a BOOL.
  if (sys::WakeSignal(fd) != 0) return FailErrno(errno), FALSE;
  return TRUE;
}

BOOL Corvane_CloseWake(CORVANE_WAKE wake) {
  int fd;
  if (!WakeFd(wake, &fd)) return FALSE;
  if (sys::Close(fd) != 0 && errno != EINTR) return FailErrno(errno), FALSE;
  return TRUE;
}

int Corvane_SelectWake(fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout,
                       CORVANE_WAKE wake, BOOL* woken) {
  if (woken) *woken = FALSE;
  int fd;
  if (!WakeFd(wake, &fd)) return SOCKET_ERROR;
  bool signalled = false;
  int n = Select(readfds, writefds, exceptfds, timeout, fd, &signalled);
  // Set after a failed Select too: the signal may have been drained before the error turned up,
  // and the caller would otherwise never hear of it.
  if (woken) *woken = signalled ? TRUE : FALSE;
  return n;
}

}  // extern "C"

namespace {

// A watch: the sockets live in `inner` (level-triggered); `outer` holds
// `inner` for one report at a time (EPOLLONESHOT) and the wake-up of the
// last wait. `watched` mirrors what `inner` holds; only the thread that
// changes the sockets touches it.
struct SocketWatch {
  int outer = -1;
  int inner = -1;
  int wakeFd = -1;  // the wake-up registered with `outer`, -1 for none
  bool innerAdded = false;
  // The window queue's report of `inner` (Corvane_ReportWatch), 0 for none.
  uintptr_t report = 0;
  // `events` holds epoll bits and is never 0 for a stored entry, because 0 is SetInner's mark for
  // a socket that isn't registered.
  struct Entry {
    int fd;
    uint32_t events;
  };
  // Room for a full read set and a full write set with no socket in common. Stale entries are
  // dropped before new ones are added, so this is enough.
  Entry watched[2 * FD_SETSIZE];
  u_int count = 0;
};

// Tags stored with the registrations in `outer`, by which Corvane_WaitWatch tells the sockets from
// the wake-up.
constexpr uint64_t kWatchReady = 1;
constexpr uint64_t kWatchWake = 2;

SocketWatch* WatchOf(CORVANE_WATCH handle) {
  if (!handle) Fail(WSAEINVAL);
  return reinterpret_cast<SocketWatch*>(handle);
}

// Registers, changes or drops one socket of `inner`; events 0 drops it.
bool SetInner(SocketWatch& w, int fd, uint32_t was, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  // From 0 to EPOLLIN adds, from EPOLLIN to EPOLLIN | EPOLLOUT modifies, and from EPOLLIN to 0
  // deletes.
  int op = was == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD;
  if (epoll_ctl(w.inner, op, fd, &ev) == 0) return true;
  // The system's view differs from ours (a socket closed and its number
  // given out again): make it what we asked for.
  if (op == EPOLL_CTL_ADD && errno == EEXIST) return epoll_ctl(w.inner, EPOLL_CTL_MOD, fd, &ev) == 0;
  if (op == EPOLL_CTL_MOD && errno == ENOENT) return epoll_ctl(w.inner, EPOLL_CTL_ADD, fd, &ev) == 0;
  // A failed delete counts as success: a closed socket has normally left epoll already, which is
  // the state wanted.
  return op == EPOLL_CTL_DEL;
}

uint32_t EventsIn(const fd_set* set, uint32_t events, int fd) {
  if (!set) return 0;
  for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i)
    if (set->fd_array[i] == static_cast<SOCKET>(fd)) return events;
  return 0;
}

}  // namespace

extern "C" {

CORVANE_WATCH Corvane_CreateWatch(void) {
  auto* w = new SocketWatch;
  w->outer = epoll_create1(EPOLL_CLOEXEC);
  w->inner = epoll_create1(EPOLL_CLOEXEC);
  if (w->outer < 0 || w->inner < 0) {
    // Translated before the cleanup, since the close calls may change errno.
    FailErrno(errno);
    if (w->outer >= 0) close(w->outer);
    if (w->inner >= 0) close(w->inner);
    delete w;
    return 0;
  }
  return reinterpret_cast<CORVANE_WATCH>(w);
}

BOOL Corvane_CloseWatch(CORVANE_WATCH watch) {
  SocketWatch* w = WatchOf(watch);
  if (!w) return FALSE;
  // Taken from the window queue while `inner` is still open, so the queue is not left holding a
  // number that could be given out again.
  corvane::win32::RemoveDescriptorReport(w->report);
  close(w->outer);
  close(w->inner);
  delete w;
  return TRUE;
}

BOOL Corvane_SetWatchSockets(CORVANE_WATCH watch, const fd_set* readfds, const fd_set* writefds) {
  SocketWatch* w = WatchOf(watch);
  if (!w) return FALSE;
  bool ok = true;
  // Sockets that stay keep their place; those that go or change are told.
  u_int kept = 0;
  // Compacts the mirror in place while it drops sockets that are in neither set. Calling again
  // with the same sets makes no system call.
  for (u_int i = 0; i < w->count; ++i) {
    SocketWatch::Entry e = w->watched[i];
    uint32_t now = EventsIn(readfds, EPOLLIN, e.fd) | EventsIn(writefds, EPOLLOUT, e.fd);
    // SetInner stands to the left of && so that it runs even after an earlier failure; the other
    // order would skip the remaining changes.
    if (now != e.events) ok = SetInner(*w, e.fd, e.events, now) && ok;
    if (now) w->watched[kept++] = SocketWatch::Entry{e.fd, now};
  }
  w->count = kept;
  const fd_set* sets[2] = {readfds, writefds};
  for (const fd_set* set : sets) {
    if (!set) continue;
    for (u_int i = 0; i < set->fd_count && i < FD_SETSIZE; ++i) {
      SOCKET s = set->fd_array[i];
      if (s == 0 || s > static_cast<SOCKET>(INT_MAX)) continue;
      int fd = static_cast<int>(s);
      u_int j = 0;
      while (j < w->count && w->watched[j].fd != fd) ++j;
      // Covers sockets kept by the first loop and those in both sets. The latter were added with
      // both events when the read set was gone through.
      if (j < w->count) continue;
      uint32_t events = EventsIn(readfds, EPOLLIN, fd) | EventsIn(writefds, EPOLLOUT, fd);
      if (!SetInner(*w, fd, 0, events)) {
        ok = false;
        // Left out of the mirror, so the next call with this socket tries to add it again.
        continue;
      }
      w->watched[w->count++] = SocketWatch::Entry{fd, events};
    }
  }
  if (!ok) FailErrno(errno);
  return ok ? TRUE : FALSE;
}

BOOL Corvane_UnwatchSocket(CORVANE_WATCH watch, SOCKET s) {
  SocketWatch* w = WatchOf(watch);
  if (!w) return FALSE;
  for (u_int i = 0; i < w->count; ++i) {
    // A socket that isn't watched matches nothing, and the function still returns TRUE.
    if (w->watched[i].fd != static_cast<int>(s)) continue;
    SetInner(*w, w->watched[i].fd, w->watched[i].events, 0);
    // The last entry fills the gap; the order of the entries has no meaning.
    w->watched[i] = w->watched[--w->count];
    break;
  }
  return TRUE;
}

BOOL Corvane_ReportWatch(CORVANE_WATCH watch, HWND hwnd, UINT msg) {
  SocketWatch* w = WatchOf(watch);
  if (!w) return FALSE;
  corvane::win32::RemoveDescriptorReport(w->report);
  // Cleared at once, because the null-window return and a failed registration must not leave the
  // removed report behind.
  w->report = 0;
  // Out of `outer`: a wait no longer sees the sockets.
  epoll_ctl(w->outer, EPOLL_CTL_DEL, w->inner, nullptr);
  // A null window only ends the reporting. Corvane_OpenWatch must then put `inner` back into
  // `outer` before a wait can see the sockets.
  if (!hwnd) return TRUE;
  w->report = corvane::win32::AddDescriptorReport(hwnd, msg, w->inner);
  if (w->report) return TRUE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL Corvane_OpenWatch(CORVANE_WATCH watch) {
  SocketWatch* w = WatchOf(watch);
  if (!w) return FALSE;
  // With a report in place the window queue delivers readiness, and `outer` stays without the
  // sockets.
  if (w->report) {
    if (corvane::win32::ArmDescriptorReport(w->report)) return TRUE;
    Fail(WSAEINVAL);
    return FALSE;
  }
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLONESHOT;
  ev.data.u64 = kWatchReady;
  // A socket ready already makes the wait that follows (or runs) end now.
  if (epoll_ctl(w->outer, EPOLL_CTL_MOD, w->inner, &ev) == 0) return TRUE;
  // ENOENT means `inner` isn't in `outer`, as on the first opening or after Corvane_ReportWatch
  // took it out. Later openings only re-arm the one-shot registration.
  if (errno == ENOENT && epoll_ctl(w->outer, EPOLL_CTL_ADD, w->inner, &ev) == 0) return TRUE;
  FailErrno(errno);
  return FALSE;
}

int Corvane_WaitWatch(CORVANE_WATCH watch, const timeval* timeout, CORVANE_WAKE wake, BOOL* woken) {
  if (woken) *woken = FALSE;
  SocketWatch* w = WatchOf(watch);
  int fd;
  if (!w || !WakeFd(wake, &fd)) return SOCKET_ERROR;
  // The wake-up stays registered from wait to wait, so using the same one again costs no system
  // call. A signal sent between two waits ends the next one, because the registration is
  // level-triggered.
  if (fd != w->wakeFd) {
    if (w->wakeFd >= 0) epoll_ctl(w->outer, EPOLL_CTL_DEL, w->wakeFd, nullptr);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWatchWake;
    if (epoll_ctl(w->outer, EPOLL_CTL_ADD, fd, &ev) != 0 && errno != EEXIST) {
      // The old wake-up is already out, so recording none makes the next wait register its own.
      w->wakeFd = -1;
      return FailErrno(errno);
    }
    w->wakeFd = fd;
  }
  int waitMs = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Fail(WSAEINVAL);
    // Rounded up so that a short wait doesn't become a mere check: 1 us gives 1 ms, 1500 us give 2
    // ms, and 0 stays 0.
    const long long ms = (WaitMicroseconds(*timeout) + 999) / 1000;
    waitMs = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }
  // `outer` holds at most `inner` and one wake-up, so two slots take everything.
  epoll_event evs[2];
  int n;
  while ((n = epoll_wait(w->outer, evs, 2, waitMs)) < 0 && errno == EINTR) {
  }
  if (n < 0) return FailErrno(errno);
  int ready = 0;
  for (int i = 0; i < n; ++i) {
    if (evs[i].data.u64 == kWatchReady) {
      ready = 1;
    } else if (evs[i].data.u64 == kWatchWake) {
      sys::WakeDrain(fd);
      if (woken) *woken = TRUE;
    }
  }
  // 1 says that some watched socket is ready, not which or how many. It is 0 after a time-out or
  // when only the wake-up fired, and the two differ in `woken`.
  return ready;
}

hostent* gethostbyname(const char* name) {
  if (!Started()) {
    Fail(WSANOTINITIALISED);
    return nullptr;
  }
  char local[256];
  if (!name || !*name) {
    // Winsock answers for the local host here.
    if (sys::HostName(local, sizeof local) != 0) {
      FailErrno(errno);
      return nullptr;
    }
    // POSIX doesn't promise an ending zero when the host name is cut to fit.
    local[sizeof local - 1] = '\0';
    name = local;
  }
  uint32_t addr = 0;
  std::string canonical;
  switch (sys::LookupIPv4(name, &addr, &canonical)) {
    case sys::LookupResult::Found: break;
    case sys::LookupResult::NotFound: Fail(WSAHOST_NOT_FOUND); return nullptr;
    case sys::LookupResult::TryAgain: Fail(WSATRY_AGAIN); return nullptr;
    case sys::LookupResult::NoRecovery: Fail(WSANO_RECOVERY); return nullptr;
    case sys::LookupResult::NoData: Fail(WSANO_DATA); return nullptr;
    case sys::LookupResult::NoMemory: Fail(WSAENOBUFS); return nullptr;
    case sys::LookupResult::System: FailErrno(errno); return nullptr;
  }
  // The thread's record is touched only after a successful lookup, so a failed one leaves the
  // previous result intact.
  HostRecord& h = t_host;
  h.name = std::move(canonical);
  h.address = addr;
  h.aliases[0] = nullptr;
  h.addresses[0] = reinterpret_cast<char*>(&h.address);
  h.addresses[1] = nullptr;
  // Taken after the name has been moved in, because the move may change where its characters are
  // stored.
  h.entry.h_name = h.name.data();
  h.entry.h_aliases = h.aliases;
  h.entry.h_addrtype = AF_INET;
  h.entry.h_length = sizeof(uint32_t);
  h.entry.h_addr_list = h.addresses;
  return &h.entry;
}

int corvane_ws_gethostname(char* name, int namelen) {
  if (!Started()) return Fail(WSANOTINITIALISED);
  if (!name || namelen <= 0) return Fail(WSAEFAULT);
  if (sys::HostName(name, static_cast<size_t>(namelen)) != 0) return Fail(WSAEFAULT);
  // No ending zero within the buffer means that the name didn't fit; this fails instead of handing
  // back an unterminated string.
  if (std::memchr(name, '\0', static_cast<size_t>(namelen)) == nullptr) return Fail(WSAEFAULT);
  return 0;
}

// Accepts one to four parts, each decimal, octal or hexadecimal. "127.1" yields the parts 127 and
// 1, host value 0x7F000001, and is returned in network byte order.
ULONG inet_addr(const char* cp) {
  if (!cp) return INADDR_NONE;
  uint64_t parts[4];
  int n = 0;
  const char* p = cp;
  for (;;) {
    if (*p < '0' || *p > '9') return INADDR_NONE;
    uint64_t base = 10;
    if (*p == '0') {
      // The zero is not skipped: it is read again as a digit, so a plain "0" is a valid part.
      // "010" is 8, and "08" fails because 8 is not an octal digit.
      base = 8;
      if (p[1] == 'x' || p[1] == 'X') {
        base = 16;
        p += 2;
      }
    }
    uint64_t v = 0;
    int digits = 0;
    for (;; ++p, ++digits) {
      uint64_t d;
      char c = *p;
      if (c >= '0' && c <= '9') d = static_cast<uint64_t>(c - '0');
      else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<uint64_t>(c - 'a' + 10);
      else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<uint64_t>(c - 'A' + 10);
      else break;
      if (d >= base) return INADDR_NONE;
      v = v * base + d;
      // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
      // the 64-bit arithmetic can't overflow.
      if (v > 0xFFFFFFFFu) return INADDR_NONE;
    }
    if (base == 16 && digits == 0) return INADDR_NONE;
    // Refuses a fifth part before it would be written past the end of `parts`.
    if (n == 4) return INADDR_NONE;
    parts[n++] = v;
    if (*p == '.') {
      ++p;
      continue;
    }
    if (*p != '\0') return INADDR_NONE;
    break;
  }
  // The last part fills all the bytes that the earlier parts leave.
  uint64_t host = 0;
  for (int i = 0; i < n - 1; ++i) {
    if (parts[i] > 0xFF) return INADDR_NONE;
    // Earlier parts take one byte each from the top: shifts of 24, 16 and 8.
    host |= parts[i] << (24 - 8 * i);
  }
  // With two parts the last may reach 0xFFFFFF, with four only 0xFF. "1.2.3" therefore means
  // 1.2.0.3.
  uint64_t lastMax = 0xFFFFFFFFu >> (8 * (n - 1));
  if (parts[n - 1] > lastMax) return INADDR_NONE;
  host |= parts[n - 1];
  return Swap32(static_cast<ULONG>(host));
}

char* inet_ntoa(in_addr in) {
  // The address is in network order, so its bytes in memory already run from left to right on
  // either kind of machine.
  unsigned char b[4];
  std::memcpy(b, &in.s_addr, 4);
  std::snprintf(t_ntoa, sizeof t_ntoa, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  // The buffer is shared by all calls on this thread, so copy the text before converting a second
  // address.
  return t_ntoa;
}

USHORT htons(USHORT hostshort) { return Swap16(hostshort); }
USHORT ntohs(USHORT netshort) { return Swap16(netshort); }
ULONG htonl(ULONG hostlong) { return Swap32(hostlong); }
ULONG ntohl(ULONG netlong) { return Swap32(netlong); }

}  // extern "C"
