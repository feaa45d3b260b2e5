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
// Beside them, a page's resources fetched one after another on one kept
// connection, as a page of 30 resources (1.3 MB) and at ten times that: our
// stack through one session (each request submitted when the one before has
// ended), libcurl's easy interface on one handle. Both report the wall time
// and the process's CPU time per round.
//
// Beside them, one request per round of 1 KB, 10 KB or 100 KB on the same
// kept connection, through the page's session and through libcurl's easy
// handle: what one request costs beside libcurl's, in wall and CPU time.
//
// And the same page's resources requested at once on six connections, as a
// browser loads a page: our stack, not pipelined, each resource through a
// session of its own; libcurl's multi interface with at most six connections
// to the host and six transfers at a time. The stack's limit of six
// connections to a host is the network settings' maximum, set as the
// browser sets its own before the first request, and holds for every row of
// this program (the pipelines a host may have follow from it too). The pool
// keeps six idle connections, as libcurl keeps its six (the browser's pool
// keeps more), and the open sockets are limited as the browser limits them
// (the network's own default of three would hold the stack to three
// connections beside libcurl's six). Wall time from the first request to the last resource's end,
// and the process's CPU time per round (ours includes releasing the round's
// sessions).
//
// What to read from it: libcurl is the anchor of what loopback and nginx
// give for 50 requests on one connection; the pipelined stack should take
// at most half the time of the non-pipelined one.
//
// It needs no environment: nginx, the device root and the files are made in
// temporary folders here.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_curl.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/transport/nwConnectionPool.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/nwNetworkContext.h"
#include "ui/app/uiBrowserApp.h"
#include "tests/network/http/e2e_client.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"
#include "bench/bench_storage_entry.h"
#include "tests/common/testapp/testapp.h"

namespace {

constexpr int kFiles = 50;
constexpr int kPageMost = 300;
constexpr int kPageFiles = 30;
constexpr int kConnections = 6;

// The sizes of the single requests, one file each.
constexpr int64_t kRequestSizes[] = {1000, 10000, 100000};

// The size of a page's resource i: 30 of them make about 1.3 MB.
size_t PageFileSize(int i) { return 30000 + 1000 * size_t(i % 30); }

struct World {
  std::vector<std::pair<std::string, std::string>> files;
  std::unique_ptr<peer::NginxServer> server;
  std::unique_ptr<engine::Engine> engine;
  std::vector<std::string> urls;
  std::vector<std::string> pageUrls;
  std::vector<std::string> pageAtOnce;  // the first kPageFiles of them
  benchcurl::Multi curl{1};
  benchcurl::Multi curlPage{kConnections};
  benchcurl::Easy easy;
  ISession* session = nullptr;  // the page's one session
  // The single requests' files by size, and their URLs.
  std::vector<std::pair<int64_t, std::string>> sized;
  std::vector<std::string> sizedUrls;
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
    s->SetPipelineDefault(on ? 1 : 0);
    if (!on) s->CloseAllPipelines();
  }
  g_world->engine->host().PumpFor(50);
}

// The URLs requested at once through the stack, URL i bringing file
// first + i; false when one is missing or differs. `seconds`: from the first
// request to the last file's end (the sessions' release and the pumping
// after it are not timed).
bool FetchAll(const std::vector<std::string>& urls, size_t first, bool check, double* seconds = nullptr) {
  std::vector<e2e::Fetch> fetches;
  e2e::RunAll(*g_world->engine, urls, &fetches, 60000, seconds, check);
  for (size_t i = 0; i < fetches.size(); ++i) {
    const std::string& file = g_world->files[first + i].second;
    if (!fetches[i].finished || fetches[i].bytes != file.size()) return false;
    if (check && fetches[i].body != file) return false;
  }
  return true;
}

// The test application records every event it sees, and the headless host
// every message its window receives, for tests to read; a benchmark reads
// none, and a record growing through thousands of rounds (its page faults
// and copies) is no cost of the stack. Emptied before each round, each
// keeps its capacity.
void ForgetEvents() {
  testapp::Get().events.clear();
  g_world->engine->host().ClearMessages();
}

// Context switches and CPU seconds of the whole process or of the calling
// thread (the UI thread) so far.
struct Usage {
  double switches;
  double cpu;
};
Usage UsageOf(int who) {
  rusage u = {};
  getrusage(who, &u);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return {double(u.ru_nvcsw + u.ru_nivcsw), seconds(u.ru_utime) + seconds(u.ru_stime)};
}

// The URLs through the stack in each round, pipelined or not.
void Run(benchmark::State& state, bool pipelined, const std::vector<std::string>& urls, size_t first) {
  SetPipelining(pipelined);
  const uint32_t posts = fw_GetSocketPollerInfo().posts;
  const Usage process = UsageOf(RUSAGE_SELF);
  const Usage ui = UsageOf(RUSAGE_THREAD);
  for (auto _ : state) {
    ForgetEvents();
    double seconds = 0;
    if (!FetchAll(urls, first, false, &seconds)) {
      state.SkipWithError("a file did not come whole");
      return;
    }
    state.SetIterationTime(seconds);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(urls.size()));
  // Hand-offs from the poll thread to the UI thread, per round.
  state.counters["posts"] =
      benchmark::Counter(double(fw_GetSocketPollerInfo().posts - posts), benchmark::Counter::kAvgIterations);
  // Context switches of the process and the CPU of the UI thread and of the
  // others (the poll thread, mostly), per round in microseconds; the
  // release and pumping after each round included.
  const Usage processNow = UsageOf(RUSAGE_SELF);
  const Usage uiNow = UsageOf(RUSAGE_THREAD);
  const auto perRound = benchmark::Counter::kAvgIterations;
  state.counters["switches"] = benchmark::Counter(processNow.switches - process.switches, perRound);
  state.counters["uiCpuUs"] = benchmark::Counter(1e6 * (uiNow.cpu - ui.cpu), perRound);
  state.counters["otherCpuUs"] =
      benchmark::Counter(1e6 * ((processNow.cpu - process.cpu) - (uiNow.cpu - ui.cpu)), perRound);
}

void BM_StackPipelined(benchmark::State& state) { Run(state, true, g_world->urls, 0); }
void BM_StackNotPipelined(benchmark::State& state) { Run(state, false, g_world->urls, 0); }

// The URLs through libcurl's multi handle, URL i bringing file first + i;
// false when one is missing or differs.
bool CurlFetchAll(benchcurl::Multi& curl, const std::vector<std::string>& urls, size_t first, bool check) {
  std::vector<benchcurl::Body> bodies;
  if (!curl.GetAll(urls, &bodies, check)) return false;
  for (size_t i = 0; i < bodies.size(); ++i) {
    const std::string& file = g_world->files[first + i].second;
    if (bodies[i].bytes != file.size()) return false;
    if (check && bodies[i].hash != benchhash::Fnv(file.data(), file.size())) return false;
  }
  return true;
}

void RunCurl(benchmark::State& state, benchcurl::Multi& curl, const std::vector<std::string>& urls, size_t first) {
  for (auto _ : state) {
    if (!CurlFetchAll(curl, urls, first, false)) {
      state.SkipWithError("libcurl did not bring every file whole");
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(urls.size()));
}

void BM_CurlMultiOneConnection(benchmark::State& state) { RunCurl(state, g_world->curl, g_world->urls, 0); }

// Whether the fetch saw exactly one response, with status 200. Counted in
// place: the client's own bookkeeping is not what is timed.
bool OneResponseOf200(const e2e::Fetch& f) {
  int responses = 0;
  for (const e2e::Notice& n : f.notices) {
    if (n.code != NW_HEV_RESPONSE) continue;
    if (++responses > 1 || n.p2 != 200) return false;
  }
  return responses == 1;
}

// The first `count` page resources one after another through the page's
// session; false when one is missing or differs. The client's list of
// events is made once large enough for a whole exchange.
bool PageFetch(int count, bool check) {
  for (int i = 0; i < count; ++i) {
    e2e::Fetch f;
    f.keepBody = check;
    f.notices.reserve(16);
    e2e::Run(*g_world->engine, g_world->session, g_world->pageUrls[size_t(i)], e2e::kGet, &f, 20000);
    const std::string& file = g_world->files[size_t(kFiles + i)].second;
    if (!f.finished || f.bytes != file.size() || !OneResponseOf200(f)) return false;
    if (check && f.body != file) return false;
  }
  return true;
}

bool CurlPageFetch(int count, bool check) {
  for (int i = 0; i < count; ++i) {
    benchcurl::Body body;
    body.hashing = check;
    const std::string& file = g_world->files[size_t(kFiles + i)].second;
    if (!g_world->easy.Get(g_world->pageUrls[size_t(i)], &body, false) || body.bytes != file.size()) return false;
    if (check && body.hash != benchhash::Fnv(file.data(), file.size())) return false;
  }
  return true;
}

// The file of state.range(0) bytes and its URL; false when there is none.
bool SizedFile(int64_t bytes, const std::string** file, const std::string** url) {
  for (size_t i = 0; i < g_world->sized.size(); ++i) {
    if (g_world->sized[i].first != bytes) continue;
    *file = &g_world->sized[i].second;
    *url = &g_world->sizedUrls[i];
    return true;
  }
  return false;
}

// One request of that size through the page's session; false when its body
// is missing or differs.
bool StackRequest(int64_t bytes, bool check) {
  const std::string* file = nullptr;
  const std::string* url = nullptr;
  if (!SizedFile(bytes, &file, &url)) return false;
  e2e::Fetch f;
  f.keepBody = check;
  f.notices.reserve(16);
  e2e::Run(*g_world->engine, g_world->session, *url, e2e::kGet, &f, 20000);
  if (!f.finished || f.bytes != file->size() || !OneResponseOf200(f)) return false;
  return !check || f.body == *file;
}

bool CurlRequest(int64_t bytes, bool check) {
  const std::string* file = nullptr;
  const std::string* url = nullptr;
  if (!SizedFile(bytes, &file, &url)) return false;
  benchcurl::Body body;
  body.hashing = check;
  if (!g_world->easy.Get(*url, &body, false) || body.bytes != file->size()) return false;
  return !check || body.hash == benchhash::Fnv(file->data(), file->size());
}

void RunRequest(benchmark::State& state, bool (*fetch)(int64_t, bool), const char* error) {
  for (auto _ : state) {
    ForgetEvents();
    if (!fetch(state.range(0), false)) {
      state.SkipWithError(error);
      return;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_StackRequest(benchmark::State& state) { RunRequest(state, StackRequest, "the body did not come whole"); }
void BM_CurlEasyRequest(benchmark::State& state) {
  RunRequest(state, CurlRequest, "libcurl did not bring the body whole");
}

// The page's first state.range(0) resources by `fetch` in each round.
void RunPage(benchmark::State& state, bool (*fetch)(int, bool), const char* error) {
  const int count = int(state.range(0));
  for (auto _ : state) {
    ForgetEvents();
    if (!fetch(count, false)) {
      state.SkipWithError(error);
      return;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The page's first kPageFiles resources requested at once, not pipelined.
void BM_StackPageSixConnections(benchmark::State& state) { Run(state, false, g_world->pageAtOnce, kFiles); }
void BM_CurlMultiPageSixConnections(benchmark::State& state) {
  RunCurl(state, g_world->curlPage, g_world->pageAtOnce, kFiles);
}

void BM_StackPage(benchmark::State& state) { RunPage(state, PageFetch, "a resource did not come whole"); }
void BM_CurlEasyPage(benchmark::State& state) {
  RunPage(state, CurlPageFetch, "libcurl did not bring every resource whole");
}

}  // namespace

BENCHMARK(BM_StackPage)->Arg(30)->Arg(kPageMost)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CurlEasyPage)->Arg(30)->Arg(kPageMost)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_StackRequest)->Arg(kRequestSizes[0])->Arg(kRequestSizes[1])->Arg(kRequestSizes[2])->Unit(benchmark::kMicrosecond)->MinTime(0.5)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_CurlEasyRequest)->Arg(kRequestSizes[0])->Arg(kRequestSizes[1])->Arg(kRequestSizes[2])->Unit(benchmark::kMicrosecond)->MinTime(0.5)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_StackPageSixConnections)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime()->UseManualTime();
BENCHMARK(BM_CurlMultiPageSixConnections)->Unit(benchmark::kMillisecond)->MinTime(0.5)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_StackPipelined)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_StackNotPipelined)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();
BENCHMARK(BM_CurlMultiOneConnection)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  for (int i = 0; i < kFiles; ++i)
    world.files.push_back({"www/s" + std::to_string(i) + ".bin", peer::Bytes(200 + 37 * size_t(i), unsigned(i) + 3)});
  for (int i = 0; i < kPageMost; ++i)
    world.files.push_back({"www/p" + std::to_string(i) + ".bin", peer::Bytes(PageFileSize(i), unsigned(i) + 7)});
  for (int64_t bytes : kRequestSizes) world.sized.push_back({bytes, peer::Bytes(size_t(bytes), unsigned(bytes % 251))});
  std::vector<std::pair<std::string, std::string>> served = world.files;
  for (const auto& [bytes, body] : world.sized) served.push_back({"www/r" + std::to_string(bytes) + ".bin", body});
  world.server = std::make_unique<peer::NginxServer>("    access_log off;\n    keepalive_requests 1000;\n",
                                                     served, 1800);
  if (!world.server->port()) {
    std::fprintf(stderr, "bench_http_pipeline: nginx did not start\n");
    return 1;
  }
  for (int i = 0; i < kFiles; ++i)
    world.urls.push_back("http://127.0.0.1:" + std::to_string(world.server->port()) + "/s" + std::to_string(i) + ".bin");
  for (int i = 0; i < kPageMost; ++i)
    world.pageUrls.push_back("http://127.0.0.1:" + std::to_string(world.server->port()) + "/p" + std::to_string(i) +
                             ".bin");
  for (const auto& sized : world.sized)
    world.sizedUrls.push_back("http://127.0.0.1:" + std::to_string(world.server->port()) + "/r" +
                              std::to_string(sized.first) + ".bin");
  world.pageAtOnce.assign(world.pageUrls.begin(), world.pageUrls.begin() + kPageFiles);
  world.engine = std::make_unique<engine::Engine>();
  if (!world.engine->started() || !fw_GetNetworkService()) {
    std::fprintf(stderr, "bench_http_pipeline: the library or its network did not start\n");
    return 1;
  }
  bench::RequireStorage();
  mwNetwork::GetInstance();
  // Six connections to a host, six kept idle and the browser's limit on open
  // sockets. The network's start built the scheduler and its socket list,
  // which take their limits when they are made: the services are made again
  // with these limits before the first request.
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  const bool limitsSet = fw_Succeeded(cache->SetMaxConnections(kConnections)) &&
                         fw_Succeeded(cache->SetPoolLimit(kConnections)) &&
                         fw_Succeeded(cache->SetMaxOpenSockets(UIAPP_NET_OPEN_SOCKETS));
  if (limitsSet) {
    nw_Context().Tear();
    nw_Context().Build();
  }
  if (!limitsSet || !nw_Context().Scheduler() || nw_Context().Scheduler()->SlotLimit(0) != kConnections) {
    std::fprintf(stderr, "bench_http_pipeline: the connection limits could not be set\n");
    return 1;
  }
  world.session = e2e::MakeSession();
  if (!world.session) {
    std::fprintf(stderr, "bench_http_pipeline: no session\n");
    return 1;
  }
  // One checked run of each way first: every file must come whole.
  for (bool pipelined : {true, false}) {
    SetPipelining(pipelined);
    if (!FetchAll(world.urls, 0, true)) {
      std::fprintf(stderr, "bench_http_pipeline: the checked %s run did not bring every file\n",
                   pipelined ? "pipelined" : "non-pipelined");
      return 1;
    }
  }
  for (int64_t bytes : kRequestSizes) {
    if (!StackRequest(bytes, true) || !CurlRequest(bytes, true)) {
      std::fprintf(stderr, "bench_http_pipeline: the request of %lld bytes did not bring the file\n",
                   static_cast<long long>(bytes));
      return 1;
    }
  }
  if (!PageFetch(kPageMost, true) || !CurlPageFetch(kPageMost, true)) {
    std::fprintf(stderr, "bench_http_pipeline: a page resource did not come whole\n");
    return 1;
  }
  SetPipelining(false);
  if (!FetchAll(world.pageAtOnce, kFiles, true) || !CurlFetchAll(world.curlPage, world.pageAtOnce, kFiles, true)) {
    std::fprintf(stderr, "bench_http_pipeline: a page resource requested at once did not come whole\n");
    return 1;
  }
  if (!CurlFetchAll(world.curl, world.urls, 0, true)) {
    std::fprintf(stderr, "bench_http_pipeline: libcurl's checked run did not bring every file\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  SetPipelining(false);
  world.session->Abort(1);
  world.session->Release();
  world.session = nullptr;
  world.engine.reset();
  world.server.reset();
  return 0;
}
