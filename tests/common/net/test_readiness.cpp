// How soon readiness reaches the engine. The poll thread waits on the watched
// sockets themselves and on a wake-up: a socket watched while it waits, a stop,
// and data arriving on a watched socket all end its wait at once instead of
// after its period.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "framework/port/fwDns.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSocket.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using engine::Loopback;
using engine::LocalPort;

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::vector<DWORD> g_threads;
void Record(fwSocketHandle, uint32_t) { g_threads.push_back(GetCurrentThreadId()); }

class Readiness : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    ASSERT_NE(mwNetwork::GetInstance(), nullptr);
    g_threads.clear();
  }
  void TearDown() override {
    for (fwSocketHandle s : open_) fw_SocketClose(s);
    open_.clear();
    engine::EngineTest::TearDown();
  }

  fwSocketHandle Open() {
    fwSocketHandle s = fw_SocketCreate(0);
    if (s) open_.push_back(s);
    return s;
  }
  // A listening socket on 127.0.0.1 with a port of the system's choice.
  fwSocketHandle Listener(uint16_t* port) {
    fwSocketHandle s = Open();
    fwSocketAddress any = Loopback(0);
    if (!s || fw_SocketBind(s, &any) != FW_PORT_OK || fw_SocketListen(s, 4) != FW_PORT_OK) return 0;
    *port = LocalPort(s);
    return s;
  }
  // The accepted end of a connection that `connect` starts to the listener.
  fwSocketHandle AcceptOne(fwSocketHandle listener) {
    for (int i = 0; i < 2000; ++i) {
      fwSocketHandle accepted = 0;
      fwSocketAddress from = {};
      if (fw_SocketAccept(listener, &accepted, &from) == FW_PORT_OK) {
        open_.push_back(accepted);
        return accepted;
      }
      Sleep(1);
    }
    return 0;
  }

  std::vector<fwSocketHandle> open_;
};

TEST_F(Readiness, SocketWatchedWhileThePollThreadWaitsIsSeenAtOnce) {
  uint16_t port = 0;
  fwSocketHandle listener = Listener(&port);
  ASSERT_NE(listener, 0u);
  fwSocketHandle client = Open();
  fwSocketAddress to = Loopback(port);
  fwResult r = fw_SocketConnect(client, &to);
  ASSERT_TRUE(r == FW_PORT_OK || r == FW_E_WOULD_BLOCK);
  fwSocketHandle server = AcceptOne(listener);
  ASSERT_NE(server, 0u);
  int32_t sent = 0;
  ASSERT_EQ(fw_SocketSend(client, "x", 1, &sent), FW_PORT_OK);
  Sleep(20);

  // The byte is never read: every watch finds the socket ready. Before each
  // watch nothing is watched, so the poll thread sits in its wait (it would
  // look again only after the period without the wake-up).
  constexpr int kRounds = 15;
  std::vector<double> delays;
  for (int i = 0; i < kRounds; ++i) {
    Sleep(25 + 7 * (i % 5));
    size_t before = g_threads.size();
    Clock::time_point start = Clock::now();
    fw_WatchSocket(server, fwSocketWatch::Read, Record);
    ASSERT_TRUE(E().host().PumpUntil([&] { return g_threads.size() > before; }, 3000));
    delays.push_back(Ms(Clock::now() - start));
  }
  for (DWORD t : g_threads) EXPECT_EQ(t, GetCurrentThreadId()) << "callbacks run on the UI thread";
  double median = Median(delays);
  std::printf("watch to callback: median %.3f ms, slowest %.3f ms over %d rounds (period %u ms)\n", median,
              *std::max_element(delays.begin(), delays.end()), kRounds, FW_SOCKET_POLL_INTERVAL_MS);
  // Waiting for the period would put the median near half of it.
  EXPECT_LT(median, 20.0);
}

TEST_F(Readiness, StopEndsTheWaitAtOnce) {
  uint16_t port = 0;
  fwSocketHandle listener = Listener(&port);
  ASSERT_NE(listener, 0u);
  std::vector<double> stops;
  for (int i = 0; i < 5; ++i) {
    // A watched socket that never becomes ready: the thread waits on it.
    fw_WatchSocket(listener, fwSocketWatch::Accept, Record);
    Sleep(30);
    Clock::time_point start = Clock::now();
    ASSERT_EQ(fw_NetCleanup(), FW_PORT_OK);
    stops.push_back(Ms(Clock::now() - start));
    EXPECT_FALSE(fw_GetSocketPollerInfo().exists);
    ASSERT_EQ(fw_NetStartup(), FW_PORT_OK);
    // The new poller counts from 0: the open sockets count again for it.
    for (size_t k = 0; k < open_.size(); ++k) fw_SocketPollerAddUser();
  }
  EXPECT_LT(Median(stops), 20.0);
  EXPECT_TRUE(g_threads.empty());
}

// ------------------------------------------ readiness latency, end to end

struct Ping {
  mwSocket* socket = nullptr;
  bool heard = false;
  Clock::time_point at;
  DWORD thread = 0;
};

fwResult OnPing(uint32_t event, void* context) {
  auto* p = static_cast<Ping*>(context);
  EXPECT_EQ(event, SOCK_EV_READ);
  p->at = Clock::now();
  p->thread = GetCurrentThreadId();
  char c;
  int32_t n = 0;
  p->socket->Recv(&c, 1, &n);
  p->heard = true;
  return MW_OK;
}

fwResult OnPingConnected(uint32_t, void* context) {
  static_cast<Ping*>(context)->heard = true;
  return MW_OK;
}

// From a byte written by a loopback peer on a thread of its own to the socket
// object's read handler on the UI thread: the poll thread's wake, message
// 2033 through the host's queue, the dispatch, the network service's event
// and the object's handler.
TEST_F(Readiness, LatencyFromPeerToHandler) {
  uint16_t port = 0;
  fwSocketHandle listener = Listener(&port);
  ASSERT_NE(listener, 0u);
  Ping ping;
  ping.socket = E().Create<mwSocket>(CLSID_SOCKET);
  ASSERT_NE(ping.socket, nullptr);
  ASSERT_EQ(ping.socket->Open(0), MW_OK);
  fwSocketAddress to = Loopback(port);
  fwResult r = ping.socket->Connect(&to);
  ASSERT_TRUE(r == FW_PORT_OK || r == FW_E_WOULD_BLOCK);
  fwSocketHandle peerSocket = AcceptOne(listener);
  ASSERT_NE(peerSocket, 0u);
  ASSERT_EQ(ping.socket->SetEventHandler(SOCK_EV_CONNECT, OnPingConnected, &ping), MW_OK);
  ASSERT_TRUE(E().host().PumpUntil([&] { return ping.heard; }, 5000));

  // The peer writes one byte per round when told to, a little later, so that
  // the byte arrives while the poll thread waits and the UI thread pumps.
  std::atomic<int> go{0};
  std::atomic<bool> quit{false};
  std::atomic<int64_t> sentAt{0};
  std::thread peer([&] {
    int done = 0;
    while (!quit.load()) {
      if (go.load() == done) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      sentAt.store(Clock::now().time_since_epoch().count());
      send(peerSocket, "p", 1, 0);
      ++done;
    }
  });

  constexpr int kRounds = 50;
  std::vector<double> latencies;
  for (int i = 0; i < kRounds; ++i) {
    ping.heard = false;
    ASSERT_EQ(ping.socket->SetEventHandler(SOCK_EV_READ, OnPing, &ping), MW_OK);
    go.store(i + 1);
    if (!E().host().PumpUntil([&] { return ping.heard; }, 5000)) break;
    EXPECT_EQ(ping.thread, GetCurrentThreadId());
    Clock::time_point sent{Clock::duration(sentAt.load())};
    latencies.push_back(Ms(ping.at - sent));
  }
  quit.store(true);
  peer.join();
  ping.socket->Close();
  ping.socket->Release();
  ASSERT_EQ(latencies.size(), size_t(kRounds)) << "a byte did not reach the handler";

  double median = Median(latencies);
  std::printf("readiness latency, peer to handler: median %.3f ms, slowest %.3f ms over %d rounds\n", median,
              *std::max_element(latencies.begin(), latencies.end()), kRounds);
  RecordProperty("median_latency_us", int(median * 1000));
  // Well under a millisecond on an idle machine; the bound leaves room for
  // a loaded one.
  EXPECT_LT(median, 20.0);
}

}  // namespace
