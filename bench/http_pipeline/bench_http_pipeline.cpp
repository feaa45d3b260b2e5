// 50 small files from nginx on 127.0.0.1 through the whole HTTP stack of
// the network component, the 50 requests submitted at once: pipelined
// (DEFAULT_PIPELINE on: the requests share the host's pipelines) and not
// (each request on a connection of its own, within the host's slot
// limits), beside `curl` fetching the same 50 URLs in one run over one kept
// connection. After the runs it prints the wall times and the ratios
// pipelined / not pipelined and pipelined / curl.
//
// What to read from it: curl is the anchor of what loopback and nginx give
// for 50 requests in a row on one connection; the pipelined stack should
// take at most half the time of the non-pipelined one.
//
// It needs no environment: nginx, the device root and the files are made in
// temporary folders here.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/nwConnectionPool.h"
#include "tests/http/e2e_client.h"
#include "tests/net/engine.h"
#include "tests/net/peer.h"

namespace {

constexpr int kFiles = 50;

struct World {
  std::vector<std::pair<std::string, std::string>> files;
  std::unique_ptr<peer::NginxServer> server;
  std::unique_ptr<engine::Engine> engine;
  std::vector<std::string> urls;
};
World* g_world = nullptr;

struct Time {
  double seconds = 0;
  int runs = 0;
  double Mean() const { return runs ? seconds / runs : 0; }
};
Time g_pipelined, g_plain, g_curl;

using Clock = std::chrono::steady_clock;

// DEFAULT_PIPELINE as the factory reads it and as the pipelining settings
// hold it.
void SetPipelining(bool on) {
  if (ISettingsStore* store = mwSettingsStore::GetInstance()) {
    mwSettingsEntry* entry = nullptr;
    const uint8_t value = on ? 1 : 0;
    if (fw_Succeeded(store->Find("HTTP_SETTING", "DEFAULT_PIPELINE", &entry)) && entry)
      store->Write(entry, CFG_TYPE_BOOL, &value, 1);
  }
  if (nwPipelineSettings* s = nwPipelineSettings::GetInstance()) {
    s->pipelineDefault = on ? 1 : 0;
    if (!on) s->CloseAllPipelines();
  }
  g_world->engine->host().PumpFor(50);
}

// The 50 files through the stack; false when one is missing or differs.
bool FetchAll(bool check) {
  std::vector<e2e::Fetch> fetches;
  e2e::RunAll(*g_world->engine, g_world->urls, &fetches, 60000);
  for (size_t i = 0; i < fetches.size(); ++i) {
    if (!fetches[i].finished || fetches[i].bytes != g_world->files[i].second.size()) return false;
    if (check && fetches[i].body != g_world->files[i].second) return false;
  }
  return true;
}

void Run(benchmark::State& state, bool pipelined, Time* time) {
  SetPipelining(pipelined);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!FetchAll(false)) {
      state.SkipWithError("a file did not come whole");
      return;
    }
    time->seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++time->runs;
  }
}

void BM_StackPipelined(benchmark::State& state) { Run(state, true, &g_pipelined); }
void BM_StackNotPipelined(benchmark::State& state) { Run(state, false, &g_plain); }

void BM_CurlOneConnection(benchmark::State& state) {
  if (access("/usr/bin/curl", X_OK) != 0) {
    state.SkipWithError("curl is not installed");
    return;
  }
  std::string command = "/usr/bin/curl -s -w '%{size_download}\\n'";
  size_t expected = 0;
  for (size_t i = 0; i < g_world->urls.size(); ++i) {
    command += " -o /dev/null " + g_world->urls[i];
    expected += g_world->files[i].second.size();
  }
  for (auto _ : state) {
    const auto start = Clock::now();
    FILE* pipe = popen(command.c_str(), "r");
    size_t total = 0;
    unsigned long long n = 0;
    while (pipe && std::fscanf(pipe, "%llu", &n) == 1) total += size_t(n);
    if (pipe) pclose(pipe);
    if (total != expected) {
      state.SkipWithError("curl fetched another size");
      return;
    }
    g_curl.seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++g_curl.runs;
  }
}

}  // namespace

BENCHMARK(BM_StackPipelined)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_StackNotPipelined)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_CurlOneConnection)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  for (int i = 0; i < kFiles; ++i)
    world.files.push_back({"www/s" + std::to_string(i) + ".bin", peer::Bytes(200 + 37 * size_t(i), unsigned(i) + 3)});
  world.server = std::make_unique<peer::NginxServer>("    access_log off;\n    keepalive_requests 1000;\n",
                                                     world.files, 1800);
  if (!world.server->port()) {
    std::fprintf(stderr, "bench_http_pipeline: nginx did not start\n");
    return 1;
  }
  for (int i = 0; i < kFiles; ++i)
    world.urls.push_back("http://127.0.0.1:" + std::to_string(world.server->port()) + "/s" + std::to_string(i) + ".bin");
  world.engine = std::make_unique<engine::Engine>();
  if (!world.engine->started() || !fw_GetNetworkService()) {
    std::fprintf(stderr, "bench_http_pipeline: the library or its network did not start\n");
    return 1;
  }
  mwNetwork::GetInstance();
  // One checked run of each way first: every file must come whole.
  for (bool pipelined : {true, false}) {
    SetPipelining(pipelined);
    if (!FetchAll(true)) {
      std::fprintf(stderr, "bench_http_pipeline: the checked %s run did not bring every file\n",
                   pipelined ? "pipelined" : "non-pipelined");
      return 1;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetPipelining(false);
  std::printf("50 GETs: pipelined %.1f ms, not pipelined %.1f ms, curl on one connection %.1f ms\n",
              g_pipelined.Mean() * 1e3, g_plain.Mean() * 1e3, g_curl.Mean() * 1e3);
  if (g_plain.Mean() > 0) std::printf("pipelined / not pipelined: %.2f\n", g_pipelined.Mean() / g_plain.Mean());
  if (g_curl.Mean() > 0) std::printf("pipelined / curl: %.2f\n", g_pipelined.Mean() / g_curl.Mean());
  world.engine.reset();
  world.server.reset();
  return 0;
}
