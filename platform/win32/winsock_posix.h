// The POSIX side of the Winsock layer: thin wrappers over the system's socket
// calls, kept in their own unit because the system headers and winsock.h
// declare the same names. Only plain types cross this boundary. Addresses and
// ports are in network byte order. Unless said otherwise a call returns -1
// with errno set on failure, like the system call it wraps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::ws::posix {

// An IPv4 socket of SOCK_STREAM (1) or SOCK_DGRAM (2), close-on-exec. The
// descriptor is never 0.
int Socket(int type, int protocol);
int Close(int fd);
// 1 for a socket, 0 for another kind of descriptor, -1 (errno) for none.
int IsSocket(int fd);
int SetNonBlocking(int fd, bool on);
// Bytes that a receive would return now.
int BytesReadable(int fd, int* count);

int Connect(int fd, uint32_t addr, uint16_t port);
int Bind(int fd, uint32_t addr, uint16_t port);
int Listen(int fd, int backlog);
// The new descriptor (never 0) has the blocking mode of the listening one.
int Accept(int fd, uint32_t* addr, uint16_t* port);
int Shutdown(int fd, int how);  // 0 receive, 1 send, 2 both
int GetName(int fd, bool peer, uint32_t* addr, uint16_t* port);

// flags: bit 0 out-of-band, bit 1 peek, bit 2 don't route. Sends never raise
// SIGPIPE.
long Send(int fd, const void* buf, size_t len, int flags);
long SendTo(int fd, const void* buf, size_t len, int flags, uint32_t addr, uint16_t port);
// *hasFrom tells whether the system reported a sender address (datagram
// sockets); *truncated whether the datagram was longer than len.
long Receive(int fd, void* buf, size_t len, int flags, bool* hasFrom, uint32_t* addr,
             uint16_t* port, bool* truncated);

enum class Option {
  ReuseAddr,
  KeepAlive,
  DontRoute,
  Broadcast,
  OobInline,
  SendBuffer,
  ReceiveBuffer,
  Error,       // read only; the value is an errno
  Type,        // read only; 1 stream, 2 datagram
  AcceptConn,  // read only
  TcpNoDelay,
};
int SetOption(int fd, Option opt, int value);
int GetOption(int fd, Option opt, int* value);
int SetLinger(int fd, bool on, int seconds);
int GetLinger(int fd, bool* on, int* seconds);
// Send or receive time-outs in milliseconds; 0 means none.
int SetTimeout(int fd, bool sending, uint32_t ms);
int GetTimeout(int fd, bool sending, uint32_t* ms);

// A wake-up descriptor (an eventfd, close-on-exec, non-blocking, never 0):
// readable from a Signal until it is drained. Signals do not count up.
int WakeCreate();
int WakeSignal(int fd);
// Takes the signal away; 0 also when there was none.
int WakeDrain(int fd);

enum class LookupResult { Found, NotFound, TryAgain, NoRecovery, NoData, NoMemory, System };
// The first IPv4 address of a host name and its canonical name. System: see errno.
LookupResult LookupIPv4(const char* name, uint32_t* addr, std::string* canonical);
int HostName(char* buf, size_t len);

}  // namespace corvane::ws::posix
