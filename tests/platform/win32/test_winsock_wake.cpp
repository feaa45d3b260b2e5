// Wake-ups of the Winsock layer: a select that another thread ends at once;
// and socket watches: sockets kept with the system, reported once per opening.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/win32/winsock.h"

namespace {

using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

timeval Timeout(long ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

class WinsockWake : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    wake_ = Corvane_CreateWake();
    ASSERT_NE(wake_, 0u);
  }
  void TearDown() override {
    for (SOCKET s : sockets_) closesocket(s);
    if (wake_) {
      EXPECT_TRUE(Corvane_CloseWake(wake_));
    }
    WSACleanup();
  }

  SOCKET Track(SOCKET s) {
    if (s != INVALID_SOCKET) sockets_.push_back(s);
    return s;
  }
  // A connected TCP pair on 127.0.0.1: {client, accepted}.
  void Pair(SOCKET* client, SOCKET* accepted) {
    SOCKET l = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    int len = sizeof sa;
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len), 0);
    ASSERT_EQ(listen(l, 2), 0);
    *client = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    ASSERT_EQ(connect(*client, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    *accepted = Track(accept(l, nullptr, nullptr));
    ASSERT_NE(*accepted, INVALID_SOCKET);
  }

  CORVANE_WAKE wake_ = 0;
  std::vector<SOCKET> sockets_;
};

TEST_F(WinsockWake, WaitEndsAtTheTimeOutOrAtOnceAfterASignal) {
  // Nothing signalled: the time-out runs out.
  BOOL woken = TRUE;
  timeval tv = Timeout(120);
  auto t0 = Clock::now();
  EXPECT_EQ(Corvane_SelectWake(nullptr, nullptr, nullptr, &tv, wake_, &woken), 0);
  EXPECT_GE(MsSince(t0), 110);
  EXPECT_FALSE(woken);

  // Signals before the wait end it at once, however many; then they are used up.
  EXPECT_TRUE(Corvane_SignalWake(wake_));
  EXPECT_TRUE(Corvane_SignalWake(wake_));
  EXPECT_TRUE(Corvane_SignalWake(wake_));
  tv = Timeout(2000);
  t0 = Clock::now();
  EXPECT_EQ(Corvane_SelectWake(nullptr, nullptr, nullptr, &tv, wake_, &woken), 0);
  EXPECT_LT(MsSince(t0), 500);
  EXPECT_TRUE(woken);
  tv = Timeout(60);
  t0 = Clock::now();
  EXPECT_EQ(Corvane_SelectWake(nullptr, nullptr, nullptr, &tv, wake_, &woken), 0);
  EXPECT_GE(MsSince(t0), 50) << "the signals were used up by one wait";
  EXPECT_FALSE(woken);
}

// Time-outs far beyond any real wait are read without overflow: a signalled
// wait still ends at once, in both waits.
TEST_F(WinsockWake, HugeTimeOutsAreReadWithoutOverflow) {
  const timeval cases[] = {{LONG_MAX, 0}, {0, LONG_MAX}, {LONG_MAX, LONG_MAX}};
  CORVANE_WATCH watch = Corvane_CreateWatch();
  ASSERT_NE(watch, 0u);
  for (const timeval& c : cases) {
    for (bool onWatch : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.tv_sec << " s " << c.tv_usec << " us" << (onWatch ? ", watch" : ", select"));
      ASSERT_TRUE(Corvane_SignalWake(wake_));
      timeval tv = c;
      BOOL woken = FALSE;
      auto t0 = Clock::now();
      const int n = onWatch ? Corvane_WaitWatch(watch, &tv, wake_, &woken)
                            : Corvane_SelectWake(nullptr, nullptr, nullptr, &tv, wake_, &woken);
      EXPECT_EQ(n, 0);
      EXPECT_TRUE(woken);
      EXPECT_LT(MsSince(t0), 2000);
    }
  }
  EXPECT_TRUE(Corvane_CloseWatch(watch));
}

TEST_F(WinsockWake, SignalFromAnotherThreadEndsAWaitOnSockets) {
  SOCKET client, accepted;
  Pair(&client, &accepted);
  fd_set r;
  FD_ZERO(&r);
  FD_SET(client, &r);
  std::thread other([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    Corvane_SignalWake(wake_);
  });
  BOOL woken = FALSE;
  timeval tv = Timeout(5000);
  auto t0 = Clock::now();
  int n = Corvane_SelectWake(&r, nullptr, nullptr, &tv, wake_, &woken);
  long long waited = MsSince(t0);
  other.join();
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(woken);
  EXPECT_EQ(r.fd_count, 0u) << "no socket was ready";
  EXPECT_GE(waited, 70);
  EXPECT_LT(waited, 2000);

  // Data on a socket ends it as select would, in the caller's order, without
  // a signal.
  ASSERT_EQ(send(accepted, "d", 1, 0), 1);
  fd_set w;
  FD_ZERO(&r);
  FD_ZERO(&w);
  FD_SET(accepted, &r);
  FD_SET(client, &r);
  FD_SET(client, &w);
  tv = Timeout(5000);
  t0 = Clock::now();
  n = Corvane_SelectWake(&r, &w, nullptr, &tv, wake_, &woken);
  EXPECT_LT(MsSince(t0), 2000);
  EXPECT_EQ(n, 2);
  EXPECT_FALSE(woken);
  ASSERT_EQ(r.fd_count, 1u);
  EXPECT_EQ(r.fd_array[0], client);
  ASSERT_EQ(w.fd_count, 1u);
  EXPECT_EQ(w.fd_array[0], client);

  // A ready socket and a signal in the same look: both are reported.
  Corvane_SignalWake(wake_);
  FD_ZERO(&r);
  FD_SET(client, &r);
  tv = Timeout(5000);
  EXPECT_EQ(Corvane_SelectWake(&r, nullptr, nullptr, &tv, wake_, &woken), 1);
  EXPECT_TRUE(woken);
  EXPECT_EQ(r.fd_count, 1u);
}

// One step on a watch over a connected pair, then a wait: what the wait
// answers, and whether it ends at once or after its time-out.
TEST_F(WinsockWake, WatchReportsOncePerOpeningWhatItsSetsHold) {
  SOCKET client, accepted;
  Pair(&client, &accepted);
  CORVANE_WATCH watch = Corvane_CreateWatch();
  ASSERT_NE(watch, 0u);
  fd_set readAccepted, writeClient;
  FD_ZERO(&readAccepted);
  FD_SET(accepted, &readAccepted);
  FD_ZERO(&writeClient);
  FD_SET(client, &writeClient);
  char byte = 0;

  enum class Step { Nothing, Open, SendAndOpen, OpenAfterReceive, WatchWrite, DropWrite, Signal };
  struct Case {
    const char* what;
    Step step;
    int answer;
    bool atOnce;
  } const cases[] = {
      {"a new watch starts shut", Step::Nothing, 0, false},
      {"open, nothing ready", Step::Open, 0, false},
      {"data arrives: reported", Step::SendAndOpen, 1, true},
      {"still readable, but shut after its report", Step::Nothing, 0, false},
      {"opened again while still readable: reported at once", Step::Open, 1, true},
      {"the data read, opened: nothing", Step::OpenAfterReceive, 0, false},
      {"a socket watched for writing that can write", Step::WatchWrite, 1, true},
      {"the write interest dropped again", Step::DropWrite, 0, false},
      {"a signal ends the wait", Step::Signal, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    switch (c.step) {
      case Step::Nothing: break;
      case Step::Open: ASSERT_TRUE(Corvane_OpenWatch(watch)); break;
      case Step::SendAndOpen:
        ASSERT_TRUE(Corvane_SetWatchSockets(watch, &readAccepted, nullptr));
        ASSERT_TRUE(Corvane_OpenWatch(watch));
        ASSERT_EQ(send(client, "d", 1, 0), 1);
        break;
      case Step::OpenAfterReceive:
        ASSERT_EQ(recv(accepted, &byte, 1, 0), 1);
        ASSERT_TRUE(Corvane_OpenWatch(watch));
        break;
      case Step::WatchWrite:
        ASSERT_TRUE(Corvane_SetWatchSockets(watch, &readAccepted, &writeClient));
        ASSERT_TRUE(Corvane_OpenWatch(watch));
        break;
      case Step::DropWrite:
        ASSERT_TRUE(Corvane_SetWatchSockets(watch, &readAccepted, nullptr));
        ASSERT_TRUE(Corvane_OpenWatch(watch));
        break;
      case Step::Signal: ASSERT_TRUE(Corvane_SignalWake(wake_)); break;
    }
    BOOL woken = FALSE;
    timeval tv = Timeout(c.atOnce ? 5000 : 120);
    auto t0 = Clock::now();
    EXPECT_EQ(Corvane_WaitWatch(watch, &tv, wake_, &woken), c.answer);
    if (c.atOnce) {
      EXPECT_LT(MsSince(t0), 2000);
    } else {
      EXPECT_GE(MsSince(t0), 110);
    }
    EXPECT_EQ(woken, c.step == Step::Signal ? TRUE : FALSE);
  }
  EXPECT_TRUE(Corvane_CloseWatch(watch));
}

// A wait on an open watch ends when another thread makes a socket ready; a
// socket closed (after it left the watch) whose number a new socket takes is
// watched afresh when the sets name it again.
TEST_F(WinsockWake, WatchFollowsReadinessFromAnotherThreadAndReusedNumbers) {
  SOCKET client, accepted;
  Pair(&client, &accepted);
  CORVANE_WATCH watch = Corvane_CreateWatch();
  ASSERT_NE(watch, 0u);
  fd_set r;
  FD_ZERO(&r);
  FD_SET(accepted, &r);
  ASSERT_TRUE(Corvane_SetWatchSockets(watch, &r, nullptr));
  ASSERT_TRUE(Corvane_OpenWatch(watch));
  std::thread other([client] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    send(client, "d", 1, 0);
  });
  timeval tv = Timeout(5000);
  auto t0 = Clock::now();
  int n = Corvane_WaitWatch(watch, &tv, wake_, nullptr);
  long long waited = MsSince(t0);
  other.join();
  EXPECT_EQ(n, 1);
  EXPECT_GE(waited, 70);
  EXPECT_LT(waited, 2000);

  // The watched socket leaves the watch and is closed; a new listening
  // socket takes its number and is watched under it.
  const SOCKET number = accepted;
  ASSERT_TRUE(Corvane_UnwatchSocket(watch, accepted));
  ASSERT_EQ(closesocket(accepted), 0);
  sockets_.erase(std::find(sockets_.begin(), sockets_.end(), accepted));
  SOCKET listener = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  ASSERT_EQ(listener, number) << "the new socket takes the closed one's number";
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  int len = sizeof sa;
  ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  ASSERT_EQ(listen(listener, 2), 0);
  ASSERT_TRUE(Corvane_SetWatchSockets(watch, &r, nullptr));
  ASSERT_TRUE(Corvane_OpenWatch(watch));
  SOCKET caller = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  ASSERT_EQ(connect(caller, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  tv = Timeout(5000);
  t0 = Clock::now();
  EXPECT_EQ(Corvane_WaitWatch(watch, &tv, wake_, nullptr), 1) << "the waiting connection is reported";
  EXPECT_LT(MsSince(t0), 2000);
  EXPECT_TRUE(Corvane_CloseWatch(watch));
}

TEST_F(WinsockWake, HandlesAndStartUp) {
  EXPECT_EQ(closesocket(SOCKET(wake_)), SOCKET_ERROR) << "a wake-up is no socket";
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  timeval tv = Timeout(0);
  EXPECT_EQ(Corvane_SelectWake(nullptr, nullptr, nullptr, &tv, 0, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_FALSE(Corvane_SignalWake(0));

  // Without WSAStartup a wait on the wake-up alone works, one with sockets
  // does not.
  SOCKET client, accepted;
  Pair(&client, &accepted);
  WSACleanup();
  Corvane_SignalWake(wake_);
  BOOL woken = FALSE;
  EXPECT_EQ(Corvane_SelectWake(nullptr, nullptr, nullptr, &tv, wake_, &woken), 0);
  EXPECT_TRUE(woken);
  fd_set r;
  FD_ZERO(&r);
  FD_SET(client, &r);
  EXPECT_EQ(Corvane_SelectWake(&r, nullptr, nullptr, &tv, wake_, &woken), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  WSADATA data;
  ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
}

}  // namespace
