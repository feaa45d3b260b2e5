// Winsock 1.1 over BSD sockets.
//
// The names, structures and numeric values are Winsock's; underneath every
// call is a POSIX socket call. A few things follow from living beside the C
// library's own socket API:
//
//  * The functions have C linkage and Winsock names in source code, but their
//    link-level symbols carry a "corvane_ws_" prefix. Otherwise our `connect`,
//    `send`, `socket` ... would replace the C library's for every other user
//    in the same program (Unix-domain sockets of the window layer, Qt, the
//    sanitizer's interceptors).
//  * The C library declares `fd_set`, `select` and `gethostname` in headers
//    that nearly every translation unit pulls in. This header includes those
//    first and then shadows them: `fd_set` and `gethostname` are macros for
//    our own names, and `select` is a C++ overload taking our `fd_set`.
//  * A translation unit uses either this API or the BSD one, not both. When
//    <sys/socket.h>, <netinet/in.h>, <arpa/inet.h> or <netdb.h> came first,
//    this header declares nothing (the unit is a BSD-socket user); defining
//    CORVANE_NO_WINSOCK has the same effect.
//
// Handles: a SOCKET is pointer-sized; its value is the descriptor and always
// fits in 31 bits. The value 0 is never handed out (callers use 0 for "no
// socket"), and every call refuses handle 0 with WSAENOTSOCK, so a stray 0
// can never reach standard input.
#pragma once

#include "platform/win32/win32_base.h"

#if !defined(CORVANE_NO_WINSOCK) && !defined(_SYS_SOCKET_H) && !defined(_NETINET_IN_H) && \
    !defined(_ARPA_INET_H) && !defined(_NETDB_H)
#define CORVANE_HAVE_WINSOCK 1

// Taken in first so that the shadowing below always comes after them.
#include <sys/ioctl.h>   // FIONBIO / FIONREAD with Linux values: replaced below
#include <sys/select.h>  // the C library's fd_set, FD_* and select
#include <sys/time.h>    // struct timeval (tv_sec, tv_usec), shared with Winsock
#include <sys/types.h>   // u_char, u_short, u_int, u_long
#include <unistd.h>      // the C library's gethostname

#ifndef HIBYTE
#define HIBYTE(w) ((BYTE)((((DWORD_PTR)(w)) >> 8) & 0xff))
#endif
#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(((DWORD_PTR)(low)) & 0xff)) | ((WORD)((BYTE)(((DWORD_PTR)(high)) & 0xff))) << 8))
#endif

// Link-level name of a Winsock function that shares its name with the C library.
#define CORVANE_WS_SYMBOL(name) __asm__("corvane_ws_" #name)

typedef uintptr_t SOCKET;
#define INVALID_SOCKET ((SOCKET)~(SOCKET)0)
#define SOCKET_ERROR (-1)

// ---- Socket sets --------------------------------------------------------
// An ordered list of at most FD_SETSIZE sockets, each at most once.
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SETSIZE 64

struct corvane_ws_fd_set {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
#define fd_set corvane_ws_fd_set

namespace corvane::ws {
inline void FdSetAdd(SOCKET s, corvane_ws_fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return;
  if (set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}
inline void FdSetRemove(SOCKET s, corvane_ws_fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] != s) continue;
    for (u_int j = i + 1; j < set->fd_count; ++j) set->fd_array[j - 1] = set->fd_array[j];
    --set->fd_count;
    return;
  }
}
inline int FdSetHas(SOCKET s, const corvane_ws_fd_set* set) {
  for (u_int i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return 1;
  return 0;
}
}  // namespace corvane::ws

#define FD_SET(fd, set) ::corvane::ws::FdSetAdd((SOCKET)(fd), (set))
#define FD_CLR(fd, set) ::corvane::ws::FdSetRemove((SOCKET)(fd), (set))
#define FD_ISSET(fd, set) ::corvane::ws::FdSetHas((SOCKET)(fd), (set))
#define FD_ZERO(set) ((void)((set)->fd_count = 0))

// ---- Addresses (BSD layout; addresses and ports in network byte order) ---
struct in_addr {
  uint32_t s_addr;
};
struct sockaddr {
  u_short sa_family;
  char sa_data[14];
};
struct sockaddr_in {
  u_short sin_family;
  u_short sin_port;
  struct in_addr sin_addr;
  char sin_zero[8];
};
static_assert(sizeof(sockaddr) == 16 && sizeof(sockaddr_in) == 16, "BSD address layout");

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;
};
#define h_addr h_addr_list[0]

struct linger {
  u_short l_onoff;
  u_short l_linger;
};

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};
typedef WSADATA* LPWSADATA;

// ---- Constants ----------------------------------------------------------
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_UNSPEC AF_UNSPEC
#define PF_INET AF_INET

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3

#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_BROADCAST ((ULONG)0xffffffff)
#define INADDR_NONE ((ULONG)0xffffffff)

#define SOMAXCONN 5

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_OOBINLINE 0x0100
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008

#define TCP_NODELAY 0x0001

#undef FIONBIO
#undef FIONREAD
#define FIONBIO ((long)0x8004667EL)
#define FIONREAD ((long)0x4004667FL)

// Error codes (WSAGetLastError; also what GetLastError reads).
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETOOMANYREFS 10059
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAENOTEMPTY 10066
#define WSAEPROCLIM 10067
#define WSAEUSERS 10068
#define WSAEDQUOT 10069
#define WSAESTALE 10070
#define WSAEREMOTE 10071
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAEDISCON 10101
#define WSASYSCALLFAILURE 10107
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// ---- Functions ----------------------------------------------------------
extern "C" {
// Start-up: version 1.1 is the only one offered; a request for a later
// version succeeds and reports 1.1 in wVersion. Returns 0 or an error code.
int WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData);
int WSACleanup(void);
int WSAGetLastError(void);
void WSASetLastError(int iError);

SOCKET socket(int af, int type, int protocol) CORVANE_WS_SYMBOL(socket);
int closesocket(SOCKET s);
int ioctlsocket(SOCKET s, long cmd, u_long* argp);
int connect(SOCKET s, const struct sockaddr* name, int namelen) CORVANE_WS_SYMBOL(connect);
int bind(SOCKET s, const struct sockaddr* name, int namelen) CORVANE_WS_SYMBOL(bind);
int listen(SOCKET s, int backlog) CORVANE_WS_SYMBOL(listen);
// The accepted socket inherits the listening socket's blocking mode.
SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) CORVANE_WS_SYMBOL(accept);
int shutdown(SOCKET s, int how) CORVANE_WS_SYMBOL(shutdown);
// Sending never raises SIGPIPE; a broken connection is an error code.
int send(SOCKET s, const char* buf, int len, int flags) CORVANE_WS_SYMBOL(send);
int recv(SOCKET s, char* buf, int len, int flags) CORVANE_WS_SYMBOL(recv);
int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen)
    CORVANE_WS_SYMBOL(sendto);
// A datagram longer than the buffer fills the buffer and fails with WSAEMSGSIZE.
int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen)
    CORVANE_WS_SYMBOL(recvfrom);
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen)
    CORVANE_WS_SYMBOL(setsockopt);
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen)
    CORVANE_WS_SYMBOL(getsockopt);
int getsockname(SOCKET s, struct sockaddr* name, int* namelen) CORVANE_WS_SYMBOL(getsockname);
int getpeername(SOCKET s, struct sockaddr* name, int* namelen) CORVANE_WS_SYMBOL(getpeername);

// select with Winsock sets (reached as `select`, see below). nfds is ignored;
// a null timeout blocks, {0,0} polls once. On return each set holds its ready
// sockets in their original order. A non-blocking connect that completes
// makes the socket writable; one that fails puts it into the except set (and
// also makes it writable, so that callers that watch only for writing learn
// the outcome from SO_ERROR or from their next call).
int corvane_ws_select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                      const struct timeval* timeout);

// ---- Wake-ups (this platform's own; no Winsock counterpart) -------------
// A wake-up object lets one thread end another thread's Corvane_SelectWake at
// once (where a Windows program would keep a loopback socket pair for this).
// Signals do not count up: any number of them before a wait end that one wait
// and are then used up. A handle is never 0; it is not a socket (closesocket
// refuses it) and lives without WSAStartup.
typedef uintptr_t CORVANE_WAKE;
// 0 (with the last error set) when none can be made.
CORVANE_WAKE Corvane_CreateWake(void);
// From any thread; never blocks.
BOOL Corvane_SignalWake(CORVANE_WAKE wake);
BOOL Corvane_CloseWake(CORVANE_WAKE wake);
// select, with the same sets, order and results, that also returns as soon as
// the wake-up is signalled: *woken (when given) tells whether it was, and the
// signal is then used up. The sockets found ready in the same look are
// reported too. Empty or null sets are allowed: the call then waits for the
// wake-up or the time-out only, and needs no WSAStartup.
int Corvane_SelectWake(fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout,
                       CORVANE_WAKE wake, BOOL* woken);

// ---- Socket watches (this platform's own) -------------------------------
// A watch keeps sockets, each for reading and/or writing, that one thread
// waits on while another changes them. It reports readiness once and then
// stays shut until it is opened again: the waiter sleeps through the time
// another thread handles what it reported, and opening the watch wakes it
// only when a socket is ready by then. The sockets stay with the system
// between waits, so a wait costs no copy of the sets and a change only the
// difference. A handle is never 0; it lives without WSAStartup.
typedef uintptr_t CORVANE_WATCH;
// 0 (with the last error set) when none can be made. It starts shut.
CORVANE_WATCH Corvane_CreateWatch(void);
BOOL Corvane_CloseWatch(CORVANE_WATCH watch);
// Makes the watched sockets those of the sets (null: none for that
// direction). Only the changes since the last call reach the system. Calls
// that change the sockets of one watch must not overlap (the caller's lock);
// a wait may run meanwhile.
BOOL Corvane_SetWatchSockets(CORVANE_WATCH watch, const fd_set* readfds, const fd_set* writefds);
// Stops watching one socket, in both directions; to be called before the
// socket is closed (its number may then name another socket).
BOOL Corvane_UnwatchSocket(CORVANE_WATCH watch, SOCKET s);
// Sends the watch's reports to a window instead of to its waits: from now on
// each report posts `msg` (wParam and lParam 0) to `hwnd` through the
// window's thread queue, whose descriptor is readable while the open watch
// finds a socket ready (the queue's retrieval then posts it and shuts the
// watch); a wait sees only its wake-up and its time-out. A null window
// gives the reports back to the waits. FALSE when the window is not one of
// this process (the reports stay with the waits). UI thread of the caller's
// choice; not while a wait may open the watch.
BOOL Corvane_ReportWatch(CORVANE_WATCH watch, HWND hwnd, UINT msg);
// Opens the watch for one report. From any thread; never blocks.
BOOL Corvane_OpenWatch(CORVANE_WATCH watch);
// Waits until the open watch finds a watched socket ready (1: it is shut
// again), the wake-up is signalled (*woken, when given; the signal is then
// used up) or the time-out passes (0). A null time-out waits without end.
// SOCKET_ERROR on a failure.
int Corvane_WaitWatch(CORVANE_WATCH watch, const struct timeval* timeout, CORVANE_WAKE wake, BOOL* woken);

// The returned record belongs to the calling thread and stays valid until its
// next gethostbyname. h_addr_list holds the first IPv4 address found.
struct hostent* gethostbyname(const char* name) CORVANE_WS_SYMBOL(gethostbyname);
int corvane_ws_gethostname(char* name, int namelen);
// Dotted text (1 to 4 parts, decimal, octal or hex) to a network-order
// address; INADDR_NONE for anything else (and for "255.255.255.255").
ULONG inet_addr(const char* cp) CORVANE_WS_SYMBOL(inet_addr);
// The text lives in a per-thread buffer, valid until the thread's next call.
char* inet_ntoa(struct in_addr in) CORVANE_WS_SYMBOL(inet_ntoa);
USHORT htons(USHORT hostshort) CORVANE_WS_SYMBOL(htons);
USHORT ntohs(USHORT netshort) CORVANE_WS_SYMBOL(ntohs);
ULONG htonl(ULONG hostlong) CORVANE_WS_SYMBOL(htonl);
ULONG ntohl(ULONG netlong) CORVANE_WS_SYMBOL(ntohl);
}

inline int select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                  const struct timeval* timeout) {
  return corvane_ws_select(nfds, readfds, writefds, exceptfds, timeout);
}
#define gethostname corvane_ws_gethostname

namespace corvane::win32 {
// The Winsock error code for an errno value of a socket call.
int ErrnoToWsa(int err);
}

#endif  // Winsock wanted in this translation unit
