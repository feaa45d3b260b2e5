// System side of the Winsock layer (see winsock_posix.h).
#include "platform/win32/winsock_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace corvane::ws::posix {
namespace {

// Descriptor 0 means "no socket" to our callers: move a socket that landed
// there to another number and give 0 back.
int AvoidZero(int fd) {
  if (fd != 0) return fd;
  // F_DUPFD_CLOEXEC with a minimum of 1 takes the lowest free number above 0. Close-on-exec
  // belongs to the descriptor, so it must be asked for again here. O_NONBLOCK belongs to the open
  // file description and survives the move.
  int moved = fcntl(0, F_DUPFD_CLOEXEC, 1);
  // close may overwrite errno, and when the duplication failed the caller needs that call's error
  // next to the -1.
  int saved = errno;
  close(0);
  errno = saved;
  return moved;
}

// Both values go in unconverted because they are already in network byte order. Clearing the
// structure first also zeroes the padding in sin_zero.
sockaddr_in MakeAddress(uint32_t addr, uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = port;
  sa.sin_addr.s_addr = addr;
  return sa;
}

// The incoming bits are tested as plain numbers and rebuilt from the system's own names, so 3
// becomes MSG_OOB | MSG_PEEK | MSG_NOSIGNAL. Other bits are dropped without an error.
int SystemFlags(int flags) {
  int out = MSG_NOSIGNAL;
  if (flags & 1) out |= MSG_OOB;
  if (flags & 2) out |= MSG_PEEK;
  if (flags & 4) out |= MSG_DONTROUTE;
  return out;
}

// The level stays SOL_SOCKET except for TcpNoDelay, which lives at the TCP level. A value outside
// the enumeration returns false with *name unset, and the callers turn that into ENOPROTOOPT.
// Read-only options are not refused here.
bool OptionName(Option opt, int* level, int* name) {
  *level = SOL_SOCKET;
  switch (opt) {
    case Option::ReuseAddr: *name = SO_REUSEADDR; return true;
    case Option::KeepAlive: *name = SO_KEEPALIVE; return true;
    case Option::DontRoute: *name = SO_DONTROUTE; return true;
    case Option::Broadcast: *name = SO_BROADCAST; return true;
    case Option::OobInline: *name = SO_OOBINLINE; return true;
    case Option::SendBuffer: *name = SO_SNDBUF; return true;
    case Option::ReceiveBuffer: *name = SO_RCVBUF; return true;
    case Option::Error: *name = SO_ERROR; return true;
    case Option::Type: *name = SO_TYPE; return true;
    case Option::AcceptConn: *name = SO_ACCEPTCONN; return true;
    case Option::TcpNoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
  }
  return false;
}

}  // namespace

int Socket(int type, int protocol) {
  // Any type but 1 and 2 fails with ESOCKTNOSUPPORT before a system call is made; a raw socket (3)
  // ends here.
  int sysType = type == 1 ? SOCK_STREAM : type == 2 ? SOCK_DGRAM : -1;
  if (sysType < 0) {
    errno = ESOCKTNOSUPPORT;
    return -1;
  }
  return AvoidZero(socket(AF_INET, sysType | SOCK_CLOEXEC, protocol));
}

int Close(int fd) { return close(fd); }

int IsSocket(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  return S_ISSOCK(st.st_mode) ? 1 : 0;
}

int SetNonBlocking(int fd, bool on) {
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0) return -1;
  // F_SETFL replaces the whole set of status flags, so the new value is built from the current one
  // to keep the others. When the mode is already right, the second call is saved.
  int want = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  return want == fl ? 0 : fcntl(fd, F_SETFL, want);
}

int BytesReadable(int fd, int* count) { return ioctl(fd, FIONREAD, count); }

int Connect(int fd, uint32_t addr, uint16_t port) {
  sockaddr_in sa = MakeAddress(addr, port);
  return connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

int Bind(int fd, uint32_t addr, uint16_t port) {
  sockaddr_in sa = MakeAddress(addr, port);
  return bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
}

int Listen(int fd, int backlog) { return listen(fd, backlog); }

int Accept(int fd, uint32_t* addr, uint16_t* port) {
  // On Linux an accepted socket does not take over O_NONBLOCK, so the listener's mode is read
  // first and handed to accept4, which creates the new socket in that mode at once.
  int fl = fcntl(fd, F_GETFL);
  if (fl < 0) return -1;
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  socklen_t len = sizeof sa;
  int flags = SOCK_CLOEXEC | ((fl & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
  int nfd = AvoidZero(accept4(fd, reinterpret_cast<sockaddr*>(&sa), &len, flags));
  if (nfd < 0) return -1;
  *addr = sa.sin_addr.s_addr;
  *port = sa.sin_port;
  return nfd;
}

int Shutdown(int fd, int how) {
  int sysHow = how == 0 ? SHUT_RD : how == 1 ? SHUT_WR : SHUT_RDWR;
  return shutdown(fd, sysHow);
}

int GetName(int fd, bool peer, uint32_t* addr, uint16_t* port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  socklen_t len = sizeof sa;
  int rc = peer ? getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                : getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  if (rc != 0) return -1;
  // A descriptor of another family would leave bytes here that are not an IPv4 address, so the
  // outputs stay untouched and the call fails.
  if (sa.sin_family != AF_INET) {
    errno = EAFNOSUPPORT;
    return -1;
  }
  *addr = sa.sin_addr.s_addr;
  *port = sa.sin_port;
  return 0;
}

long Send(int fd, const void* buf, size_t len, int flags) {
  return send(fd, buf, len, SystemFlags(flags));
}

long SendTo(int fd, const void* buf, size_t len, int flags, uint32_t addr, uint16_t port) {
  sockaddr_in sa = MakeAddress(addr, port);
  return sendto(fd, buf, len, SystemFlags(flags), reinterpret_cast<const sockaddr*>(&sa),
                sizeof sa);
}

// Uses recvmsg because its msg_flags tell whether a datagram was cut off. A 1500-byte datagram
// read into 512 bytes returns 512 with *truncated set; the remainder is lost unless the call was a
// peek. The outputs are written only on success.
long Receive(int fd, void* buf, size_t len, int flags, bool* hasFrom, uint32_t* addr,
             uint16_t* port, bool* truncated) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  iovec iov;
  iov.iov_base = buf;
  iov.iov_len = len;
  msghdr msg;
  std::memset(&msg, 0, sizeof msg);
  msg.msg_name = &sa;
  msg.msg_namelen = sizeof sa;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  // MSG_NOSIGNAL concerns sending only, so it is taken out of the shared flag translation.
  ssize_t n = recvmsg(fd, &msg, SystemFlags(flags) & ~MSG_NOSIGNAL);
  if (n < 0) return -1;
  *truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  *hasFrom = msg.msg_namelen >= sizeof(sockaddr_in) && sa.sin_family == AF_INET;
  // A connected stream reports no sender, which leaves *addr and *port as the caller had them.
  if (*hasFrom) {
    *addr = sa.sin_addr.s_addr;
    *port = sa.sin_port;
  }
  return static_cast<long>(n);
}

int SetOption(int fd, Option opt, int value) {
  int level, name;
  if (!OptionName(opt, &level, &name)) {
    errno = ENOPROTOOPT;
    return -1;
  }
  return setsockopt(fd, level, name, &value, sizeof value);
}

int GetOption(int fd, Option opt, int* value) {
  int level, name;
  if (!OptionName(opt, &level, &name)) {
    errno = ENOPROTOOPT;
    return -1;
  }
  int v = 0;
  socklen_t len = sizeof v;
  // Reading SO_ERROR also clears the socket's pending error, so a second read normally gives 0.
  if (getsockopt(fd, level, name, &v, &len) != 0) return -1;
  if (opt == Option::Type) v = v == SOCK_STREAM ? 1 : v == SOCK_DGRAM ? 2 : v;
  *value = v;
  return 0;
}

int SetLinger(int fd, bool on, int seconds) {
  struct linger l;
  l.l_onoff = on ? 1 : 0;
  l.l_linger = seconds;
  return setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int GetLinger(int fd, bool* on, int* seconds) {
  struct linger l;
  std::memset(&l, 0, sizeof l);
  socklen_t len = sizeof l;
  if (getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &len) != 0) return -1;
  *on = l.l_onoff != 0;
  *seconds = l.l_linger;
  return 0;
}

int SetTimeout(int fd, bool sending, uint32_t ms) {
  timeval tv;
  // 1500 ms becomes 1 s and 500000 µs, keeping tv_usec below one million. 0 ms becomes {0, 0},
  // which the system takes as no time-out.
  tv.tv_sec = static_cast<time_t>(ms / 1000);
  tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
  return setsockopt(fd, SOL_SOCKET, sending ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, sizeof tv);
}

int GetTimeout(int fd, bool sending, uint32_t* ms) {
  timeval tv;
  std::memset(&tv, 0, sizeof tv);
  socklen_t len = sizeof tv;
  if (getsockopt(fd, SOL_SOCKET, sending ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, &len) != 0) return -1;
  // The sum is made in 64 bits so that a long time-out cannot wrap; it is then capped at
  // 0xFFFFFFFF. Fractions of a millisecond are cut off.
  uint64_t total = static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
  *ms = total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
  return 0;
}

// The counter starts at 0, so the descriptor is not readable until the first WakeSignal.
// EFD_NONBLOCK keeps both signalling and draining from blocking.
int WakeCreate() { return AvoidZero(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); }

int WakeSignal(int fd) {
  // An eventfd takes and gives exactly eight bytes, hence the 64-bit variable.
  uint64_t one = 1;
  // A full counter (EAGAIN) is a signal already.
  if (write(fd, &one, sizeof one) == sizeof one || errno == EAGAIN) return 0;
  return -1;
}

// Without EFD_SEMAPHORE one read returns the whole count and resets it to 0, so three signals are
// used up by a single drain. EAGAIN means the count was already 0.
int WakeDrain(int fd) {
  uint64_t value = 0;
  if (read(fd, &value, sizeof value) == sizeof value || errno == EAGAIN) return 0;
  return -1;
}

LookupResult LookupIPv4(const char* name, uint32_t* addr, std::string* canonical) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  // Naming one socket type keeps getaddrinfo from listing the same address once for each type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* list = nullptr;
  int rc = getaddrinfo(name, nullptr, &hints, &list);
  switch (rc) {
    case 0: break;
    // These early returns have no list to free, since getaddrinfo hands one over only on success.
    case EAI_NONAME: return LookupResult::NotFound;
    case EAI_AGAIN: return LookupResult::TryAgain;
    case EAI_FAIL: return LookupResult::NoRecovery;
    case EAI_NODATA:
    case EAI_ADDRFAMILY: return LookupResult::NoData;
    case EAI_MEMORY: return LookupResult::NoMemory;
    case EAI_SYSTEM: return LookupResult::System;
    default: return LookupResult::NoRecovery;
  }
  LookupResult result = LookupResult::NoData;
  // The first usable IPv4 entry ends the search; without one the result stays NoData. The
  // canonical name is read from the head of the list, the only entry where getaddrinfo stores it,
  // and falls back to the name asked for.
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    if (ai->ai_family != AF_INET || ai->ai_addrlen < sizeof(sockaddr_in)) continue;
    sockaddr_in sa;
    std::memcpy(&sa, ai->ai_addr, sizeof sa);
    *addr = sa.sin_addr.s_addr;
    *canonical = list->ai_canonname ? list->ai_canonname : name;
    result = LookupResult::Found;
    break;
  }
  // Address and name have been copied out by now, so nothing returned points into the list.
  freeaddrinfo(list);
  return result;
}

int HostName(char* buf, size_t len) { return gethostname(buf, len); }

}  // namespace corvane::ws::posix
