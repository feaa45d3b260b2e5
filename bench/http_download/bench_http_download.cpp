// A 50 MB file from nginx on 127.0.0.1 through the whole HTTP stack of the
// network component (session and request objects, scheduler, protocol
// chain, response handling, body receiving, delivery to the caller's data
// callback), beside `curl -o /dev/null` of the same URL run as a child
// process and beside a plain HTTP/1.0 GET of the same file through the
// socket object. After the runs it prints the stack's throughput as a
// ratio of each of the other two.
//
// What to read from it: curl is the anchor of what loopback and nginx give;
// the socket-object GET shows what the engine's readiness hand-over costs
// on its own; the stack's ratio to it is what the HTTP layers add.
//
// It needs no environment: nginx, the device root and the file are made in
// temporary folders here; the tests' small application stands in for the
// browser application.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench/net/socket_get.h"
#include "middleware/services/mwNetwork.h"
#include "tests/http/e2e_client.h"
#include "tests/net/engine.h"
#include "tests/net/peer.h"

namespace {

constexpr size_t kFileBytes = 50u * 1000 * 1000;
const char kPath[] = "/big.bin";

struct World {
  std::string file;
  std::unique_ptr<peer::NginxServer> server;
  std::unique_ptr<engine::Engine> engine;
  ISession* session = nullptr;
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(server->port()) + kPath; }
};
World* g_world = nullptr;

// Bytes and seconds of each way, summed over its iterations.
struct Rate {
  double bytes = 0;
  double seconds = 0;
  double MBps() const { return seconds > 0 ? bytes / seconds / 1e6 : 0; }
};
Rate g_stack, g_curl, g_socket;

using Clock = std::chrono::steady_clock;

// The body through the stack; its byte count (and hash when asked).
bool GetThroughStack(uint64_t* bytes, uint64_t* hash) {
  e2e::Fetch f;
  f.keepBody = hash != nullptr;
  e2e::Run(*g_world->engine, g_world->session, g_world->Url(), e2e::kGet, &f, 600000);
  *bytes = f.bytes;
  if (hash) *hash = socketget::Fnv(f.body.data(), f.body.size());
  return f.finished && f.Errors().empty();
}

void BM_StackHttpGet(benchmark::State& state) {
  for (auto _ : state) {
    uint64_t bytes = 0;
    const auto start = Clock::now();
    if (!GetThroughStack(&bytes, nullptr) || bytes != kFileBytes) {
      state.SkipWithError("the transfer through the stack failed");
      return;
    }
    g_stack.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    g_stack.bytes += double(bytes);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

void BM_SocketObjectHttpGet(benchmark::State& state) {
  for (auto _ : state) {
    socketget::Download d;
    const auto start = Clock::now();
    if (!socketget::Get(*g_world->engine, g_world->server->port(), kPath, &d) || d.body != kFileBytes) {
      state.SkipWithError("the transfer through the socket object failed");
      return;
    }
    g_socket.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    g_socket.bytes += double(d.body);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

void BM_CurlHttpGet(benchmark::State& state) {
  if (access("/usr/bin/curl", X_OK) != 0) {
    state.SkipWithError("curl is not installed");
    return;
  }
  const std::string command = "/usr/bin/curl -s -o /dev/null -w '%{size_download}' " + g_world->Url();
  for (auto _ : state) {
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    unsigned long long got = 0;
    if (!pipe || std::fscanf(pipe, "%llu", &got) != 1) {
      if (pipe) pclose(pipe);
      state.SkipWithError("curl failed");
      return;
    }
    pclose(pipe);
    if (got != kFileBytes) {
      state.SkipWithError("curl fetched another size");
      return;
    }
    g_curl.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    g_curl.bytes += double(got);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * kFileBytes));
}

}  // namespace

BENCHMARK(BM_StackHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SocketObjectHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CurlHttpGet)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  world.file = peer::Bytes(kFileBytes, 50);
  // Bounded in time like every peer, with room for slow machines.
  world.server = std::make_unique<peer::NginxServer>("    access_log off;\n", std::vector<std::pair<std::string, std::string>>{
                                                          {std::string("www") + kPath, world.file}},
                                                      1800);
  if (!world.server->port()) {
    std::fprintf(stderr, "bench_http_download: nginx did not start\n");
    return 1;
  }
  world.engine = std::make_unique<engine::Engine>();
  if (!world.engine->started() || !fw_GetNetworkService()) {
    std::fprintf(stderr, "bench_http_download: the library or its network did not start\n");
    return 1;
  }
  mwNetwork::GetInstance();
  e2e::PlugCacheMode();
  world.session = e2e::MakeSession();
  if (!world.session) {
    std::fprintf(stderr, "bench_http_download: no session object\n");
    return 1;
  }
  // One checked transfer first: the byte count and the content must be the
  // served file's.
  uint64_t bytes = 0;
  uint64_t hash = 0;
  if (!GetThroughStack(&bytes, &hash) || bytes != kFileBytes ||
      hash != socketget::Fnv(world.file.data(), world.file.size())) {
    std::fprintf(stderr, "bench_http_download: the checked transfer did not bring the file (%llu bytes)\n",
                 static_cast<unsigned long long>(bytes));
    return 1;
  }
  std::string().swap(world.file);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("stack %.1f MB/s, curl %.1f MB/s, socket object %.1f MB/s\n", g_stack.MBps(), g_curl.MBps(),
              g_socket.MBps());
  if (g_curl.MBps() > 0) std::printf("stack / curl: %.2f\n", g_stack.MBps() / g_curl.MBps());
  if (g_socket.MBps() > 0) std::printf("stack / socket object: %.2f\n", g_stack.MBps() / g_socket.MBps());
  world.session->Release();
  world.session = nullptr;
  world.engine.reset();
  world.server.reset();
  return 0;
}
