// Loopback transfers through the socket object beside libcurl in this
// process, and readiness latency beside a thread that waits in select
// itself. The transfers are HTTP/1.0 GETs of one 50 MB file from nginx on
// 127.0.0.1 that this program starts and stops (a fresh connection each,
// closed by the server after the body); readiness reaches the socket
// object only through the poll thread and message 2033 pumped by a
// headless host. Both sides are checked once to bring the file's bytes.
//
// What to read from it: the poll thread waits on the watched sockets and
// wakes the engine as soon as one is ready, so the socket object's rate is
// that of the server and the handler's copies; the latency benchmark shows
// what the hand-over through the poll thread, the host's queue and the
// engine's event adds to a plain select.
//
// It needs no environment: the device root is a temporary folder made here,
// and the tests' small application stands in for the browser application.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/bench_curl.h"
#include "bench/net/socket_get.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSocket.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"

namespace {

constexpr size_t kFileBytes = 50u * 1000 * 1000;

const char kPath[] = "/big.bin";

struct World {
  std::string file;
  std::unique_ptr<peer::NginxServer> server;
  std::unique_ptr<engine::Engine> engine;
  benchcurl::Easy curl;
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server->port()) + kPath; }
};
World* g_world = nullptr;

fwSocketAddress Loopback(int port) { return fwSocketAddress{htonl(INADDR_LOOPBACK), htons(uint16_t(port))}; }

using socketget::Download;
using socketget::Fnv;

bool GetThroughSocketObject(Download* d) {
  return socketget::Get(*g_world->engine, g_world->server->port(), kPath, d);
}

void BM_SocketObjectHttpGet(benchmark::State& state) {
  uint64_t bytes = 0;
  for (auto _ : state) {
    Download d;
    if (!GetThroughSocketObject(&d) || d.body != kFileBytes) {
      state.SkipWithError("the transfer through the socket object failed");
      return;
    }
    bytes += d.body;
  }
  state.SetBytesProcessed(int64_t(bytes));
}

// ------------------------------------------------------ libcurl, same file

bool GetThroughCurl(benchcurl::Body* body) { return g_world->curl.Get(g_world->Url(), body, true); }

void BM_CurlHttpGet(benchmark::State& state) {
  uint64_t bytes = 0;
  for (auto _ : state) {
    benchcurl::Body body;
    if (!GetThroughCurl(&body) || body.bytes != kFileBytes) {
      state.SkipWithError("the transfer through libcurl failed");
      return;
    }
    bytes += body.bytes;
  }
  state.SetBytesProcessed(int64_t(bytes));
}

// ------------------------------------------------------ readiness latency

struct Ping {
  mwSocket* socket = nullptr;
  bool heard = false;
};

fwResult OnPing(uint32_t, void* context) {
  auto* p = static_cast<Ping*>(context);
  char c;
  int32_t n = 0;
  p->socket->Recv(&c, 1, &n);
  p->heard = true;
  return MW_OK;
}

// From a byte sent by the peer to the socket object's read handler.
void BM_ReadinessLatency(benchmark::State& state) {
  engine::Engine& e = *g_world->engine;
  fwSocketHandle listener = fw_SocketCreate(0);
  fwSocketAddress any = Loopback(0);
  fw_SocketBind(listener, &any);
  fw_SocketListen(listener, 1);
  sockaddr_in sa;
  int length = sizeof sa;
  getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length);
  Ping ping;
  ping.socket = e.Create<mwSocket>(CLSID_SOCKET);
  ping.socket->Open(0);
  fwSocketAddress to = Loopback(ntohs(sa.sin_port));
  ping.socket->Connect(&to);
  fwSocketHandle server = 0;
  fwSocketAddress from = {};
  for (int i = 0; i < 200 && fw_SocketAccept(listener, &server, &from) != FW_PORT_OK; ++i) Sleep(5);
  // Let the connect be reported first.
  ping.socket->SetEventHandler(SOCK_EV_CONNECT, [](uint32_t, void* c) -> fwResult {
    static_cast<Ping*>(c)->heard = true;
    return MW_OK;
  }, &ping);
  e.host().PumpUntil([&] { return ping.heard; }, 5000);
  if (!server || !ping.heard) {
    state.SkipWithError("no connection");
    return;
  }
  for (auto _ : state) {
    ping.heard = false;
    ping.socket->SetEventHandler(SOCK_EV_READ, OnPing, &ping);
    auto start = std::chrono::steady_clock::now();
    int32_t sent = 0;
    fw_SocketSend(server, "p", 1, &sent);
    e.host().PumpUntil([&] { return ping.heard; }, 5000);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  ping.socket->Close();
  ping.socket->Release();
  fw_SocketClose(server);
  fw_SocketClose(listener);
}

// The anchor: the same loopback byte to a thread of its own blocked in the
// platform's select on the socket, which then receives it.
void BM_ReadinessLatencySelect(benchmark::State& state) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof sa;
  SOCKET sender = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  SOCKET receiver = INVALID_SOCKET;
  if (bind(listener, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && listen(listener, 1) == 0 &&
      getsockname(listener, reinterpret_cast<sockaddr*>(&sa), &length) == 0 &&
      connect(sender, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    receiver = accept(listener, nullptr, nullptr);
  }
  closesocket(listener);
  if (receiver == INVALID_SOCKET) {
    closesocket(sender);
    state.SkipWithError("no connection");
    return;
  }
  using Clock = std::chrono::steady_clock;
  // The sending side sleeps until the byte was heard, as the UI thread of
  // the other benchmark sleeps in its pump.
  std::mutex lock;
  std::condition_variable changed;
  bool quit = false;
  bool heard = false;
  Clock::time_point heardAt;
  std::thread waiter([&] {
    for (;;) {
      fd_set r;
      FD_ZERO(&r);
      FD_SET(receiver, &r);
      if (select(0, &r, nullptr, nullptr, nullptr) < 1) continue;
      char c;
      bool got = recv(receiver, &c, 1, 0) == 1;
      Clock::time_point now = Clock::now();
      std::lock_guard<std::mutex> guard(lock);
      if (!got || quit) return;
      heardAt = now;
      heard = true;
      changed.notify_one();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> guard(lock);
    heard = false;
    auto start = Clock::now();
    send(sender, "p", 1, 0);
    changed.wait(guard, [&] { return heard; });
    state.SetIterationTime(std::chrono::duration<double>(heardAt - start).count());
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    quit = true;
  }
  send(sender, "q", 1, 0);
  waiter.join();
  closesocket(sender);
  closesocket(receiver);
}

}  // namespace

BENCHMARK(BM_SocketObjectHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_ReadinessLatency)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();
BENCHMARK(BM_ReadinessLatencySelect)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  world.file = peer::Bytes(kFileBytes, 7);
  // Bounded in time like every peer, with room for slow machines.
  world.server = std::make_unique<peer::NginxServer>(
      "    access_log off;\n", std::vector<std::pair<std::string, std::string>>{{std::string("www") + kPath, world.file}},
      1800);
  if (!world.server->port()) {
    std::fprintf(stderr, "bench_net: nginx did not start\n");
    return 1;
  }
  world.engine = std::make_unique<engine::Engine>();
  if (!world.engine->started()) {
    std::fprintf(stderr, "bench_net: the library did not start\n");
    return 1;
  }
  mwNetwork::GetInstance();
  // One checked transfer first: the byte count and the content must be the
  // served file's.
  Download check;
  check.hashing = true;
  const uint64_t fileHash = Fnv(world.file.data(), world.file.size());
  if (!GetThroughSocketObject(&check) || check.body != kFileBytes || check.hash != fileHash) {
    std::fprintf(stderr, "bench_net: the checked transfer did not bring the file (%llu bytes)\n",
                 static_cast<unsigned long long>(check.body));
    return 1;
  }
  benchcurl::Body curlCheck;
  curlCheck.hashing = true;
  if (!GetThroughCurl(&curlCheck) || curlCheck.bytes != kFileBytes || curlCheck.hash != fileHash) {
    std::fprintf(stderr, "bench_net: libcurl's checked transfer did not bring the file (%llu bytes)\n",
                 static_cast<unsigned long long>(curlCheck.bytes));
    return 1;
  }
  std::string().swap(world.file);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  world.engine.reset();
  world.server.reset();
  return 0;
}
