// 50 small files from nginx on 127.0.0.1 through the whole HTTP stack of
// the network component, the 50 requests submitted at once: pipelined
// (DEFAULT_PIPELINE on: the requests share the host's pipelines) and not
// (each request on a connection of its own, within the host's slot
// limits), beside libcurl's multi interface in this process fetching the
// same 50 URLs over one kept connection (libcurl has no pipelining: it
// sends one request at a time on it; each transfer is added as the one
// before ends, since libcurl's own queue for a busy connection can stall
// for its poll's whole timeout). Every way is checked once to bring every
// file whole, and each keeps its connections from one run to the next. A
// round of the stack is timed from its first request to its last file's
// end: the release of its sessions and the pumping after it (20 ms) are
// the harness's, not the requests' (libcurl's round has none).
//
// What to read from it: libcurl is the anchor of what loopback and nginx
// give for 50 requests on one connection; the pipelined stack should take
// at most half the time of the non-pipelined one.
//
// It needs no environment: nginx, the device root and the files are made in
// temporary folders here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_curl.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/nwNetworkContext.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"

namespace {

constexpr int kFiles = 50;

struct World {
  std::vector<std::pair<std::string, std::string>> files;
  std::unique_ptr<peer::NginxServer> server;
  std::unique_ptr<engine::Engine> engine;
  std::vector<std::string> urls;
  benchcurl::Multi curl{1};
};
World* g_world = nullptr;

// DEFAULT_PIPELINE as the factory reads it and as the pipelining settings
// hold it.
void SetPipelining(bool on) {
  if (ISettingsStore* store = mwSettingsStore::GetInstance()) {
    mwSettingsEntry* entry = nullptr;
    const uint8_t value = on ? 1 : 0;
    if (fw_Succeeded(store->Find("HTTP_SETTING", "DEFAULT_PIPELINE", &entry)) && entry)
      store->Write(entry, CFG_TYPE_BOOL, &value, 1);
  }
  if (nwPipelineSettings* s = nw_Context().PipelineSettings()) {
    s->pipelineDefault = on ? 1 : 0;
    if (!on) s->CloseAllPipelines();
  }
  g_world->engine->host().PumpFor(50);
}

// The 50 files through the stack; false when one is missing or differs.
// `seconds`: from the first request to the last file's end (the sessions'
// release and the pumping after it are not timed).
bool FetchAll(bool check, double* seconds = nullptr) {
  std::vector<e2e::Fetch> fetches;
  e2e::RunAll(*g_world->engine, g_world->urls, &fetches, 60000, seconds);
  for (size_t i = 0; i < fetches.size(); ++i) {
    if (!fetches[i].finished || fetches[i].bytes != g_world->files[i].second.size()) return false;
    if (check && fetches[i].body != g_world->files[i].second) return false;
  }
  return true;
}

void Run(benchmark::State& state, bool pipelined) {
  SetPipelining(pipelined);
  for (auto _ : state) {
    double seconds = 0;
    if (!FetchAll(false, &seconds)) {
      state.SkipWithError("a file did not come whole");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

void BM_StackPipelined(benchmark::State& state) { Run(state, true); }
void BM_StackNotPipelined(benchmark::State& state) { Run(state, false); }

// The 50 files through libcurl; false when one is missing or differs.
bool CurlFetchAll(bool check) {
  std::vector<benchcurl::Body> bodies;
  if (!g_world->curl.GetAll(g_world->urls, &bodies, check)) return false;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string& file = g_world->files[i].second;
    if (bodies[i].bytes != file.size()) return false;
    if (check && bodies[i].hash != benchhash::Fnv(file.data(), file.size())) return false;
  }
  return true;
}

void BM_CurlMultiOneConnection(benchmark::State& state) {
  for (auto _ : state) {
    if (!CurlFetchAll(false)) {
      state.SkipWithError("libcurl did not bring every file whole");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFiles);
}

}  // namespace

BENCHMARK(BM_StackPipelined)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_StackNotPipelined)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_CurlMultiOneConnection)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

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
  if (!CurlFetchAll(true)) {
    std::fprintf(stderr, "bench_http_pipeline: libcurl's checked run did not bring every file\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetPipelining(false);
  world.engine.reset();
  world.server.reset();
  return 0;
}
