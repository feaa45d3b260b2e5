// Winsock layer against real peers on 127.0.0.1.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/winsock.h"

namespace wstest {
// PosixEchoServer stays an incomplete type here, so the tests can only hold the pointer and hand
// it back. These declarations must match the definitions by hand, because no header ties the two
// together.
class PosixEchoServer;
PosixEchoServer* StartPosixEchoServer(uint16_t* port);
long FinishPosixEchoServer(PosixEchoServer* server);
// Options are named by text, and the names go beyond setsockopt: the tests also ask for
// "O_NONBLOCK", "FD_CLOEXEC" and split fields such as "SO_LINGER.seconds".
int LinuxSocketOption(int fd, const std::string& name);
}  // namespace wstest

namespace {

using Clock = std::chrono::steady_clock;

// The port must already be in network order, as it is stored unchanged. A port taken from sin_port
// can be passed straight in, while a host-order number needs htons first. Port 0 asks bind for a
// free port, but as a destination it is expected to be refused.
sockaddr_in Loopback(USHORT portNet) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = portNet;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return sa;
}

const sockaddr* Addr(const sockaddr_in& sa) { return reinterpret_cast<const sockaddr*>(&sa); }

// The option checks rely on a handle having the same number as its Linux descriptor.
int Fd(SOCKET s) { return static_cast<int>(s); }

// Gives each test its own start-up and clean-up, and owns the sockets registered through Track.
class Winsock : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    // A fatal failure here makes gtest skip the test body, though TearDown still runs.
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  }
  void TearDown() override {
    // Sockets are closed while the layer is still started, since calls after the last clean-up are
    // expected to fail. The results are ignored here; a test that cares about a close uses Close.
    for (SOCKET s : sockets_) closesocket(s);
    WSACleanup();
  }

  // Returns its argument, so it can wrap the call that creates the socket. INVALID_SOCKET passes
  // through unrecorded, which leaves the check to the caller.
  SOCKET Track(SOCKET s) {
    if (s != INVALID_SOCKET) sockets_.push_back(s);
    return s;
  }
  // The handle leaves the list before it is closed, so TearDown does not close it again. A second
  // close could hit another socket, because the system reuses descriptor numbers. The loop must
  // stop after erase, which invalidates the iterator.
  void Close(SOCKET s) {
    for (auto it = sockets_.begin(); it != sockets_.end(); ++it)
      if (*it == s) {
        sockets_.erase(it);
        break;
      }
    EXPECT_EQ(closesocket(s), 0);
  }

  // Any type other than SOCK_STREAM is opened with the UDP protocol. The check is an EXPECT
  // because gtest's fatal assertions only work in functions returning void, so on failure the
  // caller still receives INVALID_SOCKET.
  SOCKET NewSocket(int type = SOCK_STREAM) {
    SOCKET s = Track(socket(AF_INET, type, type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP));
    EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
    return s;
  }

  // A socket bound to 127.0.0.1 on a free port; *portNet receives the port.
  SOCKET Bound(int type, USHORT* portNet) {
    SOCKET s = NewSocket(type);
    sockaddr_in sa = Loopback(0);
    EXPECT_EQ(bind(s, Addr(sa), sizeof sa), 0) << WSAGetLastError();
    int len = sizeof sa;
    // bind was given port 0, so the port the system picked is known only after getsockname
    // overwrites sa.
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    EXPECT_EQ(len, static_cast<int>(sizeof sa));
    *portNet = sa.sin_port;
    return s;
  }

  SOCKET Listener(USHORT* portNet) {
    SOCKET s = Bound(SOCK_STREAM, portNet);
    EXPECT_EQ(listen(s, SOMAXCONN), 0) << WSAGetLastError();
    return s;
  }

  // A connected pair made with our own API: {client, accepted}.
  std::pair<SOCKET, SOCKET> Pair(SOCKET listener, USHORT portNet) {
    SOCKET c = NewSocket();
    sockaddr_in sa = Loopback(portNet);
    // One thread can play both ends, because the kernel completes the handshake from the listen
    // queue before accept is called.
    EXPECT_EQ(connect(c, Addr(sa), sizeof sa), 0) << WSAGetLastError();
    // accept takes the oldest waiting client, so the listener's queue must be empty on entry or
    // the two returned sockets would not belong together.
    SOCKET a = Track(accept(listener, nullptr, nullptr));
    EXPECT_NE(a, INVALID_SOCKET) << WSAGetLastError();
    return {c, a};
  }

  // select on copies of the given sets; returns the count and the results.
  static int Select(fd_set* r, fd_set* w, fd_set* e, long usec) {
    // Splits microseconds into a timeval: 3000000 becomes {3, 0} and 150000 becomes {0, 150000}. A
    // negative value passes a null time-out instead, which blocks without limit. The set pointers
    // go straight to select, so the caller's sets are overwritten with the results and must be
    // refilled before they are reused.
    timeval tv{usec / 1000000, usec % 1000000};
    return select(0, r, w, e, usec < 0 ? nullptr : &tv);
  }

  // Waits (bounded) until the socket has at least n bytes to read.
  static bool WaitBytes(SOCKET s, u_long n) {
    // Polls the byte count every 2 ms and consumes nothing. A false result means either that
    // ioctlsocket failed or that five seconds passed. Tests call this before a zero time-out
    // select or a non-blocking recv, which could otherwise run before the data has arrived.
    auto end = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < end) {
      u_long avail = 0;
      if (ioctlsocket(s, FIONREAD, &avail) != 0) return false;
      if (avail >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // Copies the first fd_count entries in array order, so comparing the result checks the order as
  // well as the members.
  static std::vector<SOCKET> Contents(const fd_set& set) {
    return std::vector<SOCKET>(set.fd_array, set.fd_array + set.fd_count);
  }

  // Handles that are still open. A test that closes one itself must do so through Close, or remove
  // it from here.
  std::vector<SOCKET> sockets_;
};

// A plain TEST, because the fixture would already have called WSAStartup. A start-up left over
// from an earlier test in the same process would also break the first checks.
TEST(WinsockStartup, VersionsAndUseBeforeStartup) {
  // Nothing is started yet in this test.
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_EQ(s, INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  fd_set r;
  FD_ZERO(&r);
  // Handle 5 need not be a socket: the missing start-up has to be reported before the handles are
  // looked at.
  FD_SET(5, &r);
  timeval tv{0, 0};
  EXPECT_EQ(select(0, &r, nullptr, nullptr, &tv), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);

  WSADATA data;
  // The two refused calls must not count as start-ups. The two successful ones that follow are
  // matched by two clean-ups, with a socket still usable between them, and a third clean-up fails.
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), nullptr), WSAEFAULT);
  EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
  // MAKEWORD puts its first argument in the low byte, so 1.1 reads 0x0101. The later request for
  // 2.2 is 0x0202 and must still come back as 0x0101.
  EXPECT_EQ(data.wVersion, 0x0101);
  EXPECT_EQ(data.wHighVersion, 0x0101);
  // A later version is granted as 1.1; the caller sees it in wVersion.
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  EXPECT_EQ(data.wVersion, 0x0101);
  // Two start-ups need two clean-ups.
  EXPECT_EQ(WSACleanup(), 0);
  s = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(s, INVALID_SOCKET);
  EXPECT_EQ(closesocket(s), 0);
  EXPECT_EQ(WSACleanup(), 0);
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
}

TEST(WinsockErrors, ErrnoMapping) {
  // The expected codes are literal numbers, so a wrong WSA constant in the header cannot hide a
  // wrong mapping. Several errno values share one code: EINPROGRESS joins EAGAIN at 10035, which
  // is what a pending non-blocking connect reports, and EPIPE joins ECONNRESET at 10054. Zero
  // stays zero.
  struct {
    int err;
    int wsa;
  } cases[] = {
      {EWOULDBLOCK, 10035},  {EAGAIN, 10035},       {EINPROGRESS, 10035},   {EALREADY, 10037},
      {ENOTSOCK, 10038},     {EBADF, 10038},        {EMSGSIZE, 10040},      {ENOPROTOOPT, 10042},
      {EPROTONOSUPPORT, 10043}, {EOPNOTSUPP, 10045}, {EAFNOSUPPORT, 10047}, {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},    {ENETUNREACH, 10051},   {ECONNABORTED, 10053},
      {ECONNRESET, 10054},   {EPIPE, 10054},        {ENOBUFS, 10055},       {EISCONN, 10056},
      {ENOTCONN, 10057},     {ESHUTDOWN, 10058},    {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},
      {EHOSTDOWN, 10064},    {EHOSTUNREACH, 10065}, {EINVAL, 10022},        {EFAULT, 10014},
      {EACCES, 10013},       {EINTR, 10004},        {EMFILE, 10024},        {0, 0},
  };
  for (auto& c : cases) EXPECT_EQ(corvane::win32::ErrnoToWsa(c.err), c.wsa) << "errno " << c.err;
  WSASetLastError(WSAECONNREFUSED);
  EXPECT_EQ(WSAGetLastError(), 10061);
  EXPECT_EQ(GetLastError(), 10061u);  // one error word, as on the device
}

TEST_F(Winsock, TcpConversationWithOwnListener) {
  USHORT port;
  SOCKET l = Listener(&port);
  SOCKET c = NewSocket();
  sockaddr_in target = Loopback(port);
  ASSERT_EQ(connect(c, Addr(target), sizeof target), 0) << WSAGetLastError();

  sockaddr_in peer;
  int len = sizeof peer;
  SOCKET a = Track(accept(l, reinterpret_cast<sockaddr*>(&peer), &len));
  ASSERT_NE(a, INVALID_SOCKET) << WSAGetLastError();
  EXPECT_EQ(len, static_cast<int>(sizeof peer));
  EXPECT_EQ(peer.sin_family, AF_INET);
  EXPECT_EQ(peer.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
  sockaddr_in mine;
  // len is both input and output, so it is set back to the full size before each call.
  len = sizeof mine;
  ASSERT_EQ(getsockname(c, reinterpret_cast<sockaddr*>(&mine), &len), 0);
  // The client's own local port must be the one the accepting side saw as its peer.
  EXPECT_EQ(mine.sin_port, peer.sin_port);
  len = sizeof mine;
  ASSERT_EQ(getpeername(c, reinterpret_cast<sockaddr*>(&mine), &len), 0);
  EXPECT_EQ(mine.sin_port, port);
  EXPECT_EQ(std::string(inet_ntoa(mine.sin_addr)), "127.0.0.1");

  ASSERT_EQ(send(c, "hello", 5, 0), 5);
  char buf[16] = {};
  ASSERT_EQ(recv(a, buf, sizeof buf, 0), 5);
  EXPECT_EQ(std::string(buf, 5), "hello");
  ASSERT_EQ(send(a, "world!", 6, 0), 6);
  // MSG_PEEK leaves the bytes queued, so the next recv has to return the same six.
  ASSERT_EQ(recv(c, buf, sizeof buf, MSG_PEEK), 6);
  ASSERT_EQ(recv(c, buf, sizeof buf, 0), 6);
  EXPECT_EQ(std::string(buf, 6), "world!");

  // Orderly close of one direction: the peer reads 0, our further sends fail.
  ASSERT_EQ(shutdown(c, SD_SEND), 0);
  EXPECT_EQ(recv(a, buf, sizeof buf, 0), 0);
  EXPECT_EQ(send(c, "x", 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
  ASSERT_EQ(shutdown(a, SD_RECEIVE), 0);
  // Linux itself answers 0 to a read after the receive side is shut down, so this error has to be
  // produced by the layer.
  EXPECT_EQ(recv(a, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
  EXPECT_EQ(shutdown(a, 7), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

// The peer is a server outside the layer under test, so a mistake made the same way on both ends
// cannot cancel itself out. The test follows one socket from a pending connect through an echo to
// a half-close, then compares the server's count with what was sent.
TEST_F(Winsock, NonBlockingConnectToPosixServer) {
  uint16_t hostPort = 0;
  wstest::PosixEchoServer* server = wstest::StartPosixEchoServer(&hostPort);
  ASSERT_NE(server, nullptr);
  SOCKET c = NewSocket();
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(c, FIONBIO, &on), 0);
  // hostPort arrives in host order, unlike the ports that Bound returns, so it is converted here.
  sockaddr_in target = Loopback(htons(hostPort));
  int rc = connect(c, Addr(target), sizeof target);
  ASSERT_EQ(rc, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  fd_set w, e;
  FD_ZERO(&w);
  FD_ZERO(&e);
  FD_SET(c, &w);
  FD_SET(c, &e);
  ASSERT_EQ(Select(nullptr, &w, &e, 3000000), 1);
  EXPECT_EQ(Contents(w), std::vector<SOCKET>{c});
  EXPECT_EQ(e.fd_count, 0u);  // a connect that succeeded is not exceptional
  // err starts at -1, so a call that leaves the buffer untouched cannot pass as "no error".
  int err = -1, len = sizeof err;
  ASSERT_EQ(getsockopt(c, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len), 0);
  EXPECT_EQ(err, 0);
  // Connecting again reports the state the socket is in.
  EXPECT_EQ(connect(c, Addr(target), sizeof target), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEISCONN);

  const std::string message(3000, 'q');
  ASSERT_EQ(send(c, message.data(), static_cast<int>(message.size()), 0), static_cast<int>(message.size()));
  std::string echoed;
  auto end = Clock::now() + std::chrono::seconds(5);
  char buf[1024];
  // The 3000 bytes need at least three reads with a 1024-byte buffer, and TCP may split them
  // anywhere, so pieces are appended until the full length is back or five seconds are over.
  while (echoed.size() < message.size() && Clock::now() < end) {
    fd_set r;
    FD_ZERO(&r);
    FD_SET(c, &r);
    // A round without data goes back to the deadline check. recv runs only on a readable socket,
    // so a result of 0 would mean the server closed early.
    if (Select(&r, nullptr, nullptr, 500000) != 1) continue;
    int n = recv(c, buf, sizeof buf, 0);
    ASSERT_GT(n, 0) << WSAGetLastError();
    echoed.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(echoed, message);
  // Nothing more to read on a non-blocking socket.
  EXPECT_EQ(recv(c, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  // The half-close gives the server its end of input before its total is collected.
  ASSERT_EQ(shutdown(c, SD_SEND), 0);
  EXPECT_EQ(wstest::FinishPosixEchoServer(server), static_cast<long>(message.size()));
}

TEST_F(Winsock, RefusedConnectIsReportedInExceptSetAndSoError) {
  // A bound socket that does not listen keeps the port taken and refuses.
  USHORT port;
  // The returned handle is dropped, but the fixture still tracks the socket, which holds the port
  // until TearDown.
  Bound(SOCK_STREAM, &port);
  SOCKET c = NewSocket();
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(c, FIONBIO, &on), 0);
  sockaddr_in target = Loopback(port);
  ASSERT_EQ(connect(c, Addr(target), sizeof target), SOCKET_ERROR);
  int first = WSAGetLastError();
  if (first == WSAECONNREFUSED) GTEST_SKIP() << "the system refused at once; nothing asynchronous to observe";
  ASSERT_EQ(first, WSAEWOULDBLOCK);

  // The second round runs after getsockopt has already consumed the pending error, so it shows
  // that the failure report does not depend on SO_ERROR still being set.
  for (int round = 0; round < 2; ++round) {
    fd_set r, w, e;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&e);
    FD_SET(c, &r);
    FD_SET(c, &w);
    FD_SET(c, &e);
    // The count of 2 is one entry in the write set and one in the except set. The read set has to
    // come back empty, although Linux also marks a refused socket as readable.
    ASSERT_EQ(Select(&r, &w, &e, 3000000), 2) << "round " << round;
    EXPECT_EQ(r.fd_count, 0u);
    EXPECT_EQ(Contents(w), std::vector<SOCKET>{c});
    EXPECT_EQ(Contents(e), std::vector<SOCKET>{c});
    int err = -1, len = sizeof err;
    ASSERT_EQ(getsockopt(c, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len), 0);
    // The error is handed out once; the except set keeps reporting the failure.
    EXPECT_EQ(err, round == 0 ? WSAECONNREFUSED : 0);
  }
}

TEST_F(Winsock, ReceiveWithoutDataWouldBlock) {
  USHORT port;
  SOCKET l = Listener(&port);
  auto [c, a] = Pair(l, port);
  u_long on = 1;
  ASSERT_EQ(ioctlsocket(a, FIONBIO, &on), 0);
  char buf[8];
  EXPECT_EQ(recv(a, buf, sizeof buf, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  // Starts at a value that cannot be right, so the zero below must have been written by the call.
  u_long avail = 99;
  ASSERT_EQ(ioctlsocket(a, FIONREAD, &avail), 0);
  EXPECT_EQ(avail, 0u);
  ASSERT_EQ(send(c, "abcde", 5, 0), 5);
  // The accepted socket is non-blocking, so a recv straight after the send could still find
  // nothing.
  ASSERT_TRUE(WaitBytes(a, 5));
  ASSERT_EQ(ioctlsocket(a, FIONREAD, &avail), 0);
  EXPECT_EQ(avail, 5u);
  EXPECT_EQ(recv(a, buf, sizeof buf, 0), 5);
}

TEST(WinsockFdSet, MacrosKeepOrderIgnoreDuplicatesAndCap) {
  fd_set s;
  FD_ZERO(&s);
  FD_SET(7, &s);
  FD_SET(3, &s);
  FD_SET(7, &s);
  FD_SET(9, &s);
  FD_SET(5, &s);
  // Setting 7, 3, 7, 9, 5 leaves {7, 3, 9, 5}, as the second 7 is ignored. Clearing 3 closes the
  // gap and gives {7, 9, 5}; clearing 42, which is absent, changes nothing.
  ASSERT_EQ(s.fd_count, 4u);
  FD_CLR(3, &s);
  FD_CLR(42, &s);
  ASSERT_EQ(s.fd_count, 3u);
  EXPECT_EQ(s.fd_array[0], 7u);
  EXPECT_EQ(s.fd_array[1], 9u);
  EXPECT_EQ(s.fd_array[2], 5u);
  EXPECT_TRUE(FD_ISSET(9, &s));
  EXPECT_FALSE(FD_ISSET(3, &s));
  // Three entries are present, so 61 more fit: 100 to 160 are stored, and 161 onwards are dropped
  // without an error.
  for (SOCKET i = 100; i < 200; ++i) FD_SET(i, &s);
  EXPECT_EQ(s.fd_count, static_cast<u_int>(FD_SETSIZE));
  EXPECT_EQ(FD_SETSIZE, 64);
  EXPECT_FALSE(FD_ISSET(161, &s));
  EXPECT_TRUE(FD_ISSET(160, &s));
}

// Several connected sockets, some of them readable: the results keep the
// caller's order in every set, whatever the descriptor numbers are.
class WinsockSelectOrder : public Winsock {
 protected:
  // Kept apart from the tests so that the same checks run with low descriptor numbers and with
  // numbers above 1024.
  void CheckOrder() {
    USHORT port;
    SOCKET l = Listener(&port);
    std::vector<std::pair<SOCKET, SOCKET>> pairs;
    for (int i = 0; i < 5; ++i) pairs.push_back(Pair(l, port));
    // The accepted ends send, which makes client ends 1, 3 and 4 readable. Waiting for each byte
    // matters because the select below only polls once.
    for (int i : {1, 3, 4}) {
      ASSERT_EQ(send(pairs[i].second, "!", 1, 0), 1);
      ASSERT_TRUE(WaitBytes(pairs[i].first, 1));
    }
    auto C = [&](int i) { return pairs[i].first; };
    fd_set r, w;
    r.fd_count = 0;
    // The entries are stored directly because FD_SET would drop the repeated one that follows.
    for (int i : {4, 0, 3, 1, 2}) r.fd_array[r.fd_count++] = C(i);
    r.fd_array[r.fd_count++] = C(3);  // written by hand: a duplicate is reported once
    FD_ZERO(&w);
    for (int i : {2, 0, 4}) FD_SET(C(i), &w);
    // Readable entries in caller order are 4, 3 and 1, with the duplicate 3 counted once. All
    // three sockets in the write set are writable, so the total is 3 + 3 = 6.
    ASSERT_EQ(Select(&r, &w, nullptr, 0), 6);
    EXPECT_EQ(Contents(r), (std::vector<SOCKET>{C(4), C(3), C(1)}));
    EXPECT_EQ(Contents(w), (std::vector<SOCKET>{C(2), C(0), C(4)}));

    // A listening socket with a waiting client is readable.
    SOCKET c = NewSocket();
    sockaddr_in sa = Loopback(port);
    ASSERT_EQ(connect(c, Addr(sa), sizeof sa), 0);
    FD_ZERO(&r);
    // Client 0 was never sent anything, so the listener must be the only result.
    FD_SET(C(0), &r);
    FD_SET(l, &r);
    ASSERT_EQ(Select(&r, nullptr, nullptr, 2000000), 1);
    EXPECT_EQ(Contents(r), std::vector<SOCKET>{l});
  }
};

TEST_F(WinsockSelectOrder, KeepsCallerOrder) { CheckOrder(); }

// A native Linux fd_set covers only descriptors below 1024, so this checks that the layer's select
// does not inherit that limit.
TEST_F(WinsockSelectOrder, WorksWithDescriptorsAbove1024) {
  rlimit old;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // Leaves room above the fillers, which stop around 1100, for the probe and the 12 sockets that
  // CheckOrder opens.
  const rlim_t need = 1400;
  rlimit raised = old;
  if (raised.rlim_cur < need) {
    // A process can normally raise its soft limit only as far as the hard limit, so a lower hard
    // limit skips the test.
    if (raised.rlim_max != RLIM_INFINITY && raised.rlim_max < need)
      GTEST_SKIP() << "descriptor limit " << raised.rlim_max << " is too low to test sockets above 1024";
    raised.rlim_cur = need;
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) GTEST_SKIP() << "cannot raise the descriptor limit";
  }
  std::vector<int> fillers;
  // The kernel hands out the lowest free number, so opening files until one reaches 1100 fills
  // every gap below. Sockets made afterwards must land higher.
  for (;;) {
    int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << errno;
    fillers.push_back(fd);
    if (fd >= 1100) break;
  }
  SOCKET probe = NewSocket();
  EXPECT_GT(probe, 1100u);
  CheckOrder();
  for (SOCKET s : sockets_) EXPECT_GT(s, 1024u);
  for (int fd : fillers) close(fd);
  // The sockets are closed before the old limit returns, and the list is then emptied so that
  // TearDown does not close the same numbers again.
  for (SOCKET s : sockets_) closesocket(s);
  sockets_.clear();
  setrlimit(RLIMIT_NOFILE, &old);
}

TEST_F(Winsock, SelectOnFullSetsOf64) {
  USHORT port;
  SOCKET l = Listener(&port);
  std::vector<SOCKET> all;
  // 32 pairs make exactly 64 sockets, the full capacity of one set.
  for (int i = 0; i < FD_SETSIZE / 2; ++i) {
    auto [c, a] = Pair(l, port);
    all.push_back(c);
    all.push_back(a);
  }
  // Every fifth socket gets a byte from its partner (pairs are adjacent).
  std::vector<SOCKET> wantReadable;
  for (size_t i = 0; i < all.size(); i += 5) {
    // Partners sit at indexes 2k and 2k+1, so flipping the lowest bit finds the other end: socket
    // 0 is fed by 1, and socket 5 by 4. Indexes 0, 5, up to 60 give 13 readable sockets.
    ASSERT_EQ(send(all[i ^ 1], "r", 1, 0), 1);
    ASSERT_TRUE(WaitBytes(all[i], 1));
  }
  fd_set r, w;
  FD_ZERO(&r);
  FD_ZERO(&w);
  // The sets are filled backwards, so results sorted by creation order would fail the comparison.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    FD_SET(*it, &r);
    FD_SET(*it, &w);
    // Turns the reverse iterator back into an index: the first step gives 64 - 0 - 1 = 63 and the
    // last gives 0. Readable sockets are thus expected in the order 60, 55, down to 0.
    if (static_cast<size_t>(all.rend() - it - 1) % 5 == 0) wantReadable.push_back(*it);
  }
  ASSERT_EQ(r.fd_count, static_cast<u_int>(FD_SETSIZE));
  // Taken before select, which overwrites w. An idle connected socket is writable, so all 64 are
  // expected back, and the count is 13 + 64 = 77.
  std::vector<SOCKET> wantWritable = Contents(w);
  int n = Select(&r, &w, nullptr, 0);
  EXPECT_EQ(n, static_cast<int>(wantReadable.size() + wantWritable.size()));
  EXPECT_EQ(Contents(r), wantReadable);
  EXPECT_EQ(Contents(w), wantWritable);
}

TEST_F(Winsock, SelectTimeoutsAndBadSets) {
  USHORT port;
  SOCKET l = Listener(&port);
  auto [c, a] = Pair(l, port);

  // An idle socket: the time-out runs out and the set comes back empty.
  fd_set r;
  FD_ZERO(&r);
  FD_SET(c, &r);
  auto t0 = Clock::now();
  EXPECT_EQ(Select(&r, nullptr, nullptr, 150000), 0);
  auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
  // The lower bound leaves 10 ms of slack for clock and timer rounding; the upper one would catch
  // a time-out read in the wrong unit.
  EXPECT_GE(waited, 140);
  EXPECT_LT(waited, 2000);
  EXPECT_EQ(r.fd_count, 0u);

  // {0,0} polls once and returns at once.
  FD_SET(c, &r);
  t0 = Clock::now();
  EXPECT_EQ(Select(&r, nullptr, nullptr, 0), 0);
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 100);

  // A null time-out blocks until the socket becomes readable.
  SOCKET sender = a;
  // The lambda captures a plain copy of the handle, because a structured binding such as a cannot
  // be captured in C++17.
  std::thread later([sender] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    send(sender, "z", 1, 0);
  });
  FD_ZERO(&r);
  FD_SET(c, &r);
  // The clock starts after the thread may have begun its 100 ms sleep, hence the check for 90
  // below.
  t0 = Clock::now();
  int n = Select(&r, nullptr, nullptr, -1);
  later.join();
  EXPECT_EQ(n, 1);
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count(), 90);
  EXPECT_EQ(Contents(r), std::vector<SOCKET>{c});

  // Time-outs in any shape: unnormalised, huge (no overflow), negative.
  timeval shapes[] = {{0, 2500000}, {LONG_MAX, LONG_MAX}, {0, -1}};
  // The unread byte lets both valid shapes return at once, so even the LONG_MAX time-out does not
  // wait. {0, 2500000} stands for 2.5 seconds and must be accepted; only the negative one is an
  // error.
  for (auto& tv : shapes) {
    FD_ZERO(&r);
    FD_SET(c, &r);  // still holds the unread "z"
    bool valid = tv.tv_usec >= 0;
    EXPECT_EQ(select(0, &r, nullptr, nullptr, &tv), valid ? 1 : SOCKET_ERROR) << tv.tv_sec << "/" << tv.tv_usec;
    if (!valid) {
      EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
    }
  }

  // Sets that ask for nothing, too many entries, or handles that are not sockets.
  fd_set empty;
  FD_ZERO(&empty);
  EXPECT_EQ(Select(&empty, &empty, &empty, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  fd_set big;
  // Only the count is filled in. It has to be rejected before the array is read, since the entries
  // are uninitialised.
  big.fd_count = FD_SETSIZE + 1;
  EXPECT_EQ(Select(&big, nullptr, nullptr, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  // Yields a handle that was once valid. No socket is opened after this point in the test, so its
  // number is not taken again by one.
  SOCKET gone = NewSocket();
  Close(gone);
  struct {
    SOCKET s;
    const char* what;
  } bad[] = {{0, "handle 0"}, {INVALID_SOCKET, "INVALID_SOCKET"}, {gone, "closed socket"}};
  for (auto& b : bad) {
    fd_set set;
    FD_ZERO(&set);
    // c still has its unread byte, so these cases also show that one bad handle fails the whole
    // call even when another entry is ready.
    FD_SET(c, &set);
    set.fd_array[set.fd_count++] = b.s;
    EXPECT_EQ(Select(&set, nullptr, nullptr, 0), SOCKET_ERROR) << b.what;
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK) << b.what;
  }
}

TEST_F(Winsock, UdpLoopback) {
  USHORT pa, pb;
  SOCKET a = Bound(SOCK_DGRAM, &pa);
  SOCKET b = Bound(SOCK_DGRAM, &pb);
  sockaddr_in to = Loopback(pb);
  ASSERT_EQ(sendto(a, "ping", 4, 0, Addr(to), sizeof to), 4);
  fd_set r;
  FD_ZERO(&r);
  FD_SET(b, &r);
  ASSERT_EQ(Select(&r, nullptr, nullptr, 3000000), 1);
  char buf[32];
  sockaddr_in from;
  int len = sizeof from;
  ASSERT_EQ(recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len), 4);
  EXPECT_EQ(std::string(buf, 4), "ping");
  EXPECT_EQ(len, static_cast<int>(sizeof from));
  EXPECT_EQ(from.sin_port, pa);
  EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

  // A datagram longer than the buffer: the start is delivered and reported as
  // WSAEMSGSIZE; the rest is gone.
  ASSERT_EQ(sendto(a, "0123456789", 10, 0, Addr(to), sizeof to), 10);
  // r still contains b, because the previous select reported it as readable.
  ASSERT_EQ(Select(&r, nullptr, nullptr, 3000000), 1);
  std::memset(buf, 0, sizeof buf);
  // Linux cuts a long datagram without an error in a plain receive, so the layer has to notice the
  // loss while still delivering the first four bytes.
  EXPECT_EQ(recvfrom(b, buf, 4, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(std::string(buf, 4), "0123");

  // An empty datagram is a datagram of length 0.
  ASSERT_EQ(sendto(a, buf, 0, 0, Addr(to), sizeof to), 0);
  FD_SET(b, &r);
  ASSERT_EQ(Select(&r, nullptr, nullptr, 3000000), 1);
  // Here 0 is the length of a real message, not the end of a stream, and select had to report it
  // as readable.
  EXPECT_EQ(recv(b, buf, sizeof buf, 0), 0);

  u_long on = 1;
  ASSERT_EQ(ioctlsocket(b, FIONBIO, &on), 0);
  EXPECT_EQ(recvfrom(b, buf, sizeof buf, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  // A connected datagram socket sends and receives without addresses.
  ASSERT_EQ(connect(a, Addr(to), sizeof to), 0) << WSAGetLastError();
  ASSERT_EQ(send(a, "conn", 4, 0), 4);
  on = 0;
  ASSERT_EQ(ioctlsocket(b, FIONBIO, &on), 0);
  ASSERT_EQ(Select(&r, nullptr, nullptr, 3000000), 1);
  EXPECT_EQ(recv(b, buf, sizeof buf, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "conn");

  sockaddr_in nowhere = Loopback(0);
  EXPECT_EQ(sendto(a, "x", 1, 0, Addr(nowhere), sizeof nowhere), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
  len = 4;
  // A length of 4 cannot hold a sockaddr_in. b is blocking again and its queue is empty, so the
  // check has to come before any wait for data or the test would hang.
  EXPECT_EQ(recvfrom(b, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(Winsock, HostNamesAndPerThreadResults) {
  hostent* h = gethostbyname("localhost");
  ASSERT_NE(h, nullptr) << WSAGetLastError();
  EXPECT_EQ(h->h_addrtype, AF_INET);
  EXPECT_EQ(h->h_length, 4);
  ASSERT_NE(h->h_addr_list[0], nullptr);
  EXPECT_EQ(h->h_addr_list[1], nullptr);
  EXPECT_EQ(static_cast<unsigned char>(h->h_addr[0]), 127);
  ASSERT_NE(h->h_name, nullptr);
  EXPECT_NE(h->h_aliases, nullptr);
  in_addr first;
  std::memcpy(&first, h->h_addr, 4);
  // Copied into a string because inet_ntoa reuses its buffer on later calls from the same thread.
  std::string mainAddress = inet_ntoa(first);

  // Another thread gets its own record; ours is left alone.
  hostent* other = nullptr;
  // The text is copied inside the thread, because its record may not outlive it. After the join,
  // other is only compared as a pointer.
  std::string otherAddress;
  std::thread t([&] {
    other = gethostbyname("127.0.0.2");
    if (other) {
      in_addr a;
      std::memcpy(&a, other->h_addr, 4);
      otherAddress = inet_ntoa(a);
    }
  });
  t.join();
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, h);
  EXPECT_EQ(otherAddress, "127.0.0.2");
  std::memcpy(&first, h->h_addr, 4);
  EXPECT_EQ(std::string(inet_ntoa(first)), mainAddress);

  char name[256];
  ASSERT_EQ(gethostname(name, sizeof name), 0);
  EXPECT_GT(std::strlen(name), 0u);
  char tiny[1];
  // The name was just shown to be non-empty, so with its terminator it needs at least two bytes.
  EXPECT_EQ(gethostname(tiny, sizeof tiny), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  EXPECT_EQ(gethostname(nullptr, 10), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST(WinsockConvert, InetAddrForms) {
  // Lets the table spell addresses in reading order, while inet_addr returns network order.
  auto net = [](uint32_t host) { return htonl(host); };
  // The last part fills all the bytes that remain: "1.2.65535" puts 0xffff in the low two, while
  // 65536 no longer fits. A leading 0 means octal, so "010" is 8 and "08" is invalid; 0x means
  // hexadecimal. A single number covers all 32 bits, so 4294967296 is one too many.
  struct {
    const char* text;
    ULONG want;
  } cases[] = {
      {"127.0.0.1", net(0x7f000001)},
      {"0.0.0.0", 0},
      {"255.255.255.255", INADDR_NONE},  // the all-ones address reads as INADDR_NONE
      {"1.2.3", net(0x01020003)},
      {"1.2.65535", net(0x0102ffff)},
      {"10.1", net(0x0a000001)},
      {"16777217", net(0x01000001)},
      {"0x7f.1", net(0x7f000001)},
      {"0X7F.0.0.0x1", net(0x7f000001)},
      {"010.0.0.1", net(0x08000001)},
      {"192.168.1.254", net(0xc0a801fe)},
      // Not addresses.
      {"", INADDR_NONE},
      {"256.0.0.1", INADDR_NONE},
      {"1.2.3.4.5", INADDR_NONE},
      {"1..2.3", INADDR_NONE},
      {"1.2.3.", INADDR_NONE},
      {".1.2.3", INADDR_NONE},
      {"08.1.1.1", INADDR_NONE},
      {"0x.1.1.1", INADDR_NONE},
      {"1.2.3.4 ", INADDR_NONE},
      {"1.2.3.4x", INADDR_NONE},
      {"-1.2.3.4", INADDR_NONE},
      {"a.b.c.d", INADDR_NONE},
      {"localhost", INADDR_NONE},
      {"4294967296", INADDR_NONE},
      {"1.16777216", INADDR_NONE},
      {"1.2.65536", INADDR_NONE},
  };
  for (auto& c : cases) EXPECT_EQ(inet_addr(c.text), c.want) << '"' << c.text << '"';
  EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST(WinsockConvert, ByteOrderAndNtoa) {
  USHORT s = htons(0x1234);
  unsigned char b[4];
  // Looks at the bytes in memory, because a numeric comparison would depend on the host's own byte
  // order.
  std::memcpy(b, &s, 2);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(b[1], 0x34);
  ULONG l = htonl(0x0a0b0c0d);
  std::memcpy(b, &l, 4);
  EXPECT_EQ(b[0], 0x0a);
  EXPECT_EQ(b[3], 0x0d);
  EXPECT_EQ(ntohs(htons(0xbeef)), 0xbeef);
  EXPECT_EQ(ntohl(htonl(0xdeadbeef)), 0xdeadbeefu);

  in_addr a;
  a.s_addr = inet_addr("192.0.2.33");
  EXPECT_STREQ(inet_ntoa(a), "192.0.2.33");
  a.s_addr = INADDR_NONE;
  EXPECT_STREQ(inet_ntoa(a), "255.255.255.255");
  char* mine = inet_ntoa(a);
  char* theirs = nullptr;
  std::thread t([&] {
    in_addr x;
    x.s_addr = htonl(INADDR_LOOPBACK);
    theirs = inet_ntoa(x);
  });
  // Once the thread is joined, theirs is only compared as an address and never read, as its buffer
  // may have gone with the thread.
  t.join();
  EXPECT_NE(mine, theirs);
  EXPECT_STREQ(mine, "255.255.255.255");
}

// Options are set through the layer, then mostly read back both from Linux directly and through
// the layer's getsockopt. A layer that merely remembered the value would fail the first reading,
// and one that translated it wrongly on the way back would fail the second.
TEST_F(Winsock, SocketOptionsReachTheSystem) {
  USHORT port;
  SOCKET l = Listener(&port);
  SOCKET s = NewSocket();
  auto setInt = [&](SOCKET sock, int level, int opt, int v) {
    return setsockopt(sock, level, opt, reinterpret_cast<const char*>(&v), sizeof v);
  };
  auto getInt = [&](SOCKET sock, int level, int opt) {
    // The odd starting value matches no expected result, so a call that writes nothing is noticed.
    int v = -12345, len = sizeof v;
    EXPECT_EQ(getsockopt(sock, level, opt, reinterpret_cast<char*>(&v), &len), 0) << opt;
    EXPECT_EQ(len, static_cast<int>(sizeof v));
    return v;
  };
  struct {
    int level, opt;
    const char* linuxName;
  } flags[] = {
      {SOL_SOCKET, SO_REUSEADDR, "SO_REUSEADDR"},
      {SOL_SOCKET, SO_KEEPALIVE, "SO_KEEPALIVE"},
      {IPPROTO_TCP, TCP_NODELAY, "TCP_NODELAY"},
  };
  for (auto& f : flags) {
    for (int v : {1, 0}) {
      ASSERT_EQ(setInt(s, f.level, f.opt, v), 0) << f.linuxName << WSAGetLastError();
      EXPECT_EQ(wstest::LinuxSocketOption(Fd(s), f.linuxName) != 0, v != 0) << f.linuxName;
      EXPECT_EQ(getInt(s, f.level, f.opt) != 0, v != 0) << f.linuxName;
    }
  }

  linger lg{1, 7};
  ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg), sizeof lg), 0);
  EXPECT_EQ(wstest::LinuxSocketOption(Fd(s), "SO_LINGER.on"), 1);
  EXPECT_EQ(wstest::LinuxSocketOption(Fd(s), "SO_LINGER.seconds"), 7);
  linger back{0, 0};
  int len = sizeof back;
  ASSERT_EQ(getsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<char*>(&back), &len), 0);
  EXPECT_EQ(back.l_onoff, 1);
  EXPECT_EQ(back.l_linger, 7);
  // SO_DONTLINGER is the inverse of the linger switch: it reads 0 while lingering is on, and
  // setting it to 1 turns lingering off.
  EXPECT_EQ(getInt(s, SOL_SOCKET, SO_DONTLINGER), 0);
  ASSERT_EQ(setInt(s, SOL_SOCKET, SO_DONTLINGER, 1), 0);
  EXPECT_EQ(wstest::LinuxSocketOption(Fd(s), "SO_LINGER.on"), 0);
  EXPECT_EQ(getInt(s, SOL_SOCKET, SO_DONTLINGER), 1);

  ASSERT_EQ(setInt(s, SOL_SOCKET, SO_RCVBUF, 65536), 0);
  // Linux reserves extra room and reports more than was requested, so only a lower bound can be
  // checked.
  EXPECT_GE(getInt(s, SOL_SOCKET, SO_RCVBUF), 65536);
  EXPECT_GE(wstest::LinuxSocketOption(Fd(s), "SO_RCVBUF"), 65536);
  ASSERT_EQ(setInt(s, SOL_SOCKET, SO_RCVTIMEO, 1500), 0);
  // The option is a plain count of milliseconds here, whereas Linux keeps a timeval, so 1500 has
  // to survive the conversion in both directions.
  EXPECT_EQ(getInt(s, SOL_SOCKET, SO_RCVTIMEO), 1500);

  EXPECT_EQ(getInt(s, SOL_SOCKET, SO_TYPE), SOCK_STREAM);
  EXPECT_EQ(getInt(NewSocket(SOCK_DGRAM), SOL_SOCKET, SO_TYPE), SOCK_DGRAM);
  EXPECT_EQ(getInt(l, SOL_SOCKET, SO_ACCEPTCONN), 1);
  EXPECT_EQ(getInt(s, SOL_SOCKET, SO_ACCEPTCONN), 0);

  struct {
    int level, opt, optlen, wsa;
    const char* what;
  } bad[] = {
      {SOL_SOCKET, 0x4242, 4, WSAENOPROTOOPT, "unknown option"},
      {SOL_SOCKET, SO_ERROR, 4, WSAENOPROTOOPT, "read-only option"},
      {99, SO_REUSEADDR, 4, WSAEINVAL, "unknown level"},
      {SOL_SOCKET, SO_REUSEADDR, 2, WSAEFAULT, "short value"},
      {SOL_SOCKET, SO_LINGER, 2, WSAEFAULT, "short linger"},
  };
  for (auto& b : bad) {
    int v = 1;
    EXPECT_EQ(setsockopt(s, b.level, b.opt, reinterpret_cast<const char*>(&v), b.optlen), SOCKET_ERROR) << b.what;
    EXPECT_EQ(WSAGetLastError(), b.wsa) << b.what;
  }
  int v = 0;
  len = 2;
  EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&v), &len), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(Winsock, BlockingModeAndAcceptInheritance) {
  SOCKET s = NewSocket();
  EXPECT_EQ(wstest::LinuxSocketOption(Fd(s), "FD_CLOEXEC"), 1);
  u_long mode = 1;
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &mode), 0);
  EXPECT_EQ(wstest::LinuxSocketOption(Fd(s), "O_NONBLOCK"), 1);
  mode = 0;
  // The command word as a device build hands it over: a negative 32-bit long.
  long signExtended = static_cast<int32_t>(0x8004667Eu);
  // With a 64-bit long the command is widened to 0xFFFFFFFF8004667E, and it must still be
  // recognised and clear O_NONBLOCK.
  ASSERT_EQ(ioctlsocket(s, signExtended, &mode), 0);
  EXPECT_EQ(wstest::LinuxSocketOption(Fd(s), "O_NONBLOCK"), 0);
  EXPECT_EQ(ioctlsocket(s, 0x12345678, &mode), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(ioctlsocket(s, FIONBIO, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);

  // Accepted sockets take the listening socket's mode.
  for (u_long listenerMode : {1ul, 0ul}) {
    USHORT port;
    SOCKET l = Listener(&port);
    ASSERT_EQ(ioctlsocket(l, FIONBIO, &listenerMode), 0);
    // Only the non-blocking round may try an empty queue; a blocking listener would wait here
    // without end.
    if (listenerMode) {
      EXPECT_EQ(accept(l, nullptr, nullptr), INVALID_SOCKET);
      EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    }
    SOCKET c = NewSocket();
    sockaddr_in sa = Loopback(port);
    ASSERT_EQ(connect(c, Addr(sa), sizeof sa), 0);
    fd_set r;
    FD_ZERO(&r);
    FD_SET(l, &r);
    ASSERT_EQ(Select(&r, nullptr, nullptr, 3000000), 1);
    SOCKET a = Track(accept(l, nullptr, nullptr));
    ASSERT_NE(a, INVALID_SOCKET) << WSAGetLastError();
    // Linux does not pass O_NONBLOCK on to accepted sockets, so the layer has to carry the mode
    // over itself. Both rounds are needed to show that it copies the mode and does not fix it to
    // one value.
    EXPECT_EQ(wstest::LinuxSocketOption(Fd(a), "O_NONBLOCK"), listenerMode ? 1 : 0);
    EXPECT_EQ(wstest::LinuxSocketOption(Fd(a), "FD_CLOEXEC"), 1);
  }
}

TEST_F(Winsock, ArgumentChecks) {
  SOCKET s = NewSocket();
  sockaddr_in any = Loopback(htons(80));
  // Linux would treat a connect to this address as a connect to the local host, so the refusal has
  // to come from the layer.
  any.sin_addr.s_addr = INADDR_ANY;
  sockaddr_in v6 = Loopback(htons(80));
  v6.sin_family = 23;
  sockaddr_in noPort = Loopback(0);
  struct {
    const sockaddr_in* addr;
    int len, wsa;
    const char* what;
  } connects[] = {
      {&any, sizeof any, WSAEADDRNOTAVAIL, "any address"},
      {&noPort, sizeof noPort, WSAEADDRNOTAVAIL, "port 0"},
      {&v6, sizeof v6, WSAEAFNOSUPPORT, "other family"},
      {&any, 8, WSAEFAULT, "short address"},
      {nullptr, 16, WSAEFAULT, "no address"},
  };
  for (auto& c : connects) {
    // The null case is kept away from Addr, which takes a reference. In the short-address row the
    // address is also unusable, so the length check must win.
    EXPECT_EQ(connect(s, c.addr ? Addr(*c.addr) : nullptr, c.len), SOCKET_ERROR) << c.what;
    EXPECT_EQ(WSAGetLastError(), c.wsa) << c.what;
  }
  EXPECT_EQ(socket(23, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);
  EXPECT_EQ(socket(AF_INET, 5, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAESOCKTNOSUPPORT);
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_UDP), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSAEPROTONOSUPPORT);

  char buf[4] = {};
  // The socket is not connected during these calls, so the flag and length errors have to take
  // precedence over WSAENOTCONN.
  EXPECT_EQ(send(s, buf, 1, 0x40), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
  EXPECT_EQ(send(s, buf, -1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // Never connected.
  EXPECT_EQ(send(s, buf, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);
  EXPECT_EQ(recv(s, buf, 1, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTCONN);

  for (SOCKET bad : {SOCKET{0}, INVALID_SOCKET}) {
    EXPECT_EQ(send(bad, buf, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(closesocket(bad), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  }
}

TEST_F(Winsock, ClosesocketTouchesOnlySockets) {
  // Handle 0 is "no socket": standard input must survive a close of it.
  int stdinFlags = fcntl(0, F_GETFD);
  EXPECT_EQ(closesocket(0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(fcntl(0, F_GETFD), stdinFlags);
  // Nor is a plain file a socket.
  int file = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Strictly above 0, because handle 0 has its own rule and would not test the plain-file case.
  ASSERT_GT(file, 0);
  EXPECT_EQ(closesocket(static_cast<SOCKET>(file)), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  u_long on = 1;
  EXPECT_EQ(ioctlsocket(static_cast<SOCKET>(file), FIONBIO, &on), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  // Both calls must leave the descriptor open, not only report an error.
  EXPECT_NE(fcntl(file, F_GETFD), -1);
  close(file);
}

// Runs in a child process, where descriptor 0 can be closed without touching
// the test runner's standard input. Exit codes tell which check failed.
int HandleZeroChild() {
  WSADATA data;
  // Failures are returned as exit codes because gtest assertions recorded in the child would not
  // reach the parent.
  if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return 10;
  SOCKET l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = Loopback(0);
  int len = sizeof sa;
  if (l == INVALID_SOCKET || bind(l, Addr(sa), sizeof sa) != 0 || listen(l, 4) != 0 ||
      getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return 11;
  // Makes 0 the lowest free number, which is what the kernel hands to the next socket. The layer
  // then has to move that socket to another number and release 0 again.
  close(0);
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return 12;
  if (s == 0) return 13;
  if (fcntl(0, F_GETFD) != -1) return 14;  // descriptor 0 was given back
  if (connect(s, Addr(sa), sizeof sa) != 0) return 15;
  close(0);
  // accept creates a descriptor too, so it faces the same case as socket did above.
  SOCKET a = accept(l, nullptr, nullptr);
  if (a == INVALID_SOCKET) return 16;
  if (a == 0) return 17;
  if (fcntl(0, F_GETFD) != -1) return 18;
  if (send(s, "k", 1, 0) != 1) return 19;
  char c = 0;
  if (recv(a, &c, 1, 0) != 1 || c != 'k') return 20;
  return 0;
}

TEST(WinsockHandles, NeverZeroEvenWhenDescriptorZeroIsFree) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // If the child hangs, SIGALRM ends it after ten seconds. The parent's waitpid then returns,
    // and WIFEXITED reports the failure.
    alarm(10);
    // _exit skips exit handlers and the flushing of stdio buffers inherited from the test runner,
    // which would otherwise print its output twice.
    _exit(HandleZeroChild());
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Winsock, SendToClosedPeerFailsWithoutSigpipe) {
  USHORT port;
  SOCKET l = Listener(&port);
  auto [c, a] = Pair(l, port);
  Close(a);
  // The first send may still be accepted; the peer answers with a reset.
  int err = 0;
  // Tries for about half a second, 50 rounds of 10 ms. No SIGPIPE handler is installed, so a
  // signal that got through would by default end the whole test program.
  for (int i = 0; i < 50 && err == 0; ++i) {
    if (send(c, "data", 4, 0) == SOCKET_ERROR) err = WSAGetLastError();
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Linux may report EPIPE here, which ErrnoToWsa turns into the same code as ECONNRESET. The next
  // send must give that code again.
  EXPECT_EQ(err, WSAECONNRESET);
  EXPECT_EQ(send(c, "data", 4, 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

}  // namespace
