// The index store on "wps://cache": N AddRecord into a fresh index and
// N FindRecord over it (N = 1,000, 10,000 and 100,000, so that the growth
// shows), each reported as operations per second with
// the index file's length (the adds end with the storage's flush to disk);
// beside them SQLite (a file database, one table,
// key as primary key, the 10,000 inserts in one transaction committed
// without a sync, as the storage's flush does not sync; the lookups in one
// read transaction, checked to be held, as our index takes no lock per
// lookup either) doing the same inserts and lookups in the same run. Then
// the eviction of a full HTTP cache: 2,000 entries filling three quarters
// of the volume, and MakeRoom asked for half of the volume beside the
// index. Then the cookie jar on "wps://cookie": the cookies of one request
// (the ten of its host) out of a jar of 10 cookies and out of one of 10,000
// (9,990 of other hosts), as the request writer asks for them, and the jar
// filled with 1,000 and 10,000 cookies through the cookie policy, per
// cookie.
//
// What to read from it: the index store keeps its records in the storage
// file and an ordered copy of each bucket chain and of the free list in
// memory, so a lookup reads only the records of its own hash; SQLite
// caches its pages. Per-item rates that stay flat from 1,000 to 100,000
// mean the cost per record does not grow with the index. The cookie rows
// have no anchor: a request's time should not grow with the cookies of
// other hosts, nor the time per stored cookie with the jar's size.
// The ratio line prints ours over SQLite (above 1: ours is faster).
//
// It needs no environment: the device root is a temporary folder, and the
// tests' small application stands in for the browser application.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "framework/fwObject.h"
#include "framework/ids/stClassIds.h"
#include "framework/port/fwFile.h"
#include "framework/fwWrappers.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwCookieJar.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/auth/nwCookieText.h"
#include "network/cache/nwHttpCache.h"
#include "network/cache/nwIndexStore.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/url/nwUrl.h"
#include "network/http/nwRequestWriter.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "bench/bench_storage_entry.h"
#include "storage/stStorage.h"
#include "tests/network/http/context_fakes.h"
#include "tests/common/net/engine.h"

namespace {

constexpr int32_t kCacheQuota = 40960 * 1000;  // 40 MB: the 100,000 records fit
constexpr int32_t kCookieQuota = 40960 * 100;  // 4 MB: 10,000 cookies of about 100 bytes fit
constexpr int32_t kMaxCookies = 10000;
constexpr int kCookiesPerHost = 10;
constexpr char kDir[] = "wps://cache";
constexpr char kTag[] = "CACHE1.7";

IStorage* g_storage = nullptr;
// The scheduler the cache reaches its storage through.
nwtest::SchedulerStandIn g_scheduler;

struct World {
  std::unique_ptr<engine::Engine> engine;
  std::string tmp;
};
World* g_world = nullptr;

bool SetInt(const char* section, const char* key, int32_t value) {
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  mwSettingsEntry* e = nullptr;
  return s && fw_Succeeded(s->Find(section, key, &e)) &&
         fw_Succeeded(s->Write(e, CFG_TYPE_INT, &value, sizeof value));
}

World* TheWorld() {
  if (g_world) return g_world;
  auto* w = new World();
  w->engine = std::make_unique<engine::Engine>();
  bench::RequireStorage();
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
  std::string folder;
  Corvane_MapDevicePath(fw_GetProgramFolder(), folder);
  fs::create_directories(folder);
  SetInt("STORAGE_SPACE", "CACHE", kCacheQuota);
  // The cookie jar keeps as many cookies as the largest row stores, in a
  // volume that takes them.
  SetInt("STORAGE_SPACE", "COOKIE", kCookieQuota);
  SetInt(NW_SETTINGS_HTTP_SETTING, "MAX_COOKIE_COUNT", kMaxCookies);
  g_storage = w->engine->Create<IStorage>(CLSID_STORAGE);
  g_scheduler.storage = g_storage;
  nw_Context().schedulerControl = &g_scheduler;
  char tmpl[] = "/tmp/corvane-bench-index-XXXXXX";
  if (mkdtemp(tmpl)) w->tmp = tmpl;
  g_world = w;
  return w;
}

std::string Key(int i) { return "http://bench.example/path/" + std::to_string(i) + "/page.html"; }

// A store with 16 bytes of data per record.
class BenchStore : public nwIndexStore {
 public:
  BenchStore() : nwIndexStore(NW_CACHE_BUCKETS, nw_Context()) {}
  uint8_t data[16] = {};
  int64_t found = 0;
  const uint8_t* Serialize(int32_t* length, uint32_t) override {
    *length = sizeof data;
    return data;
  }
  int32_t OnRemove(uint8_t*, int32_t, uint32_t) override { return 1; }
  int32_t OnFound(uint8_t*, int32_t length, uint32_t, uint32_t) override {
    found += length;
    return 0;
  }
  int32_t OnEnumerate(const char*, uint8_t*, int32_t) override { return 1; }
};

int32_t FillStore(BenchStore& s, int records) {
  s.Create(kDir, kTag, 1);
  if (s.Open(kDir, kTag) != 1) return -1;
  for (int i = 0; i < records; ++i) {
    std::memcpy(s.data, &i, sizeof i);
    if (s.AddRecord(Key(i).c_str(), 0, 2, 0) != 1) return -1;
  }
  const int32_t length = s.GetIndexSize() - 130;
  s.Close();
  return length;
}

void BM_IndexAddRecord(benchmark::State& state) {
  const int records = int(state.range(0));
  World* w = TheWorld();
  auto* service = w->engine->Create<IStorageService>(CLSID_STORAGE_SERVICE);
  BenchStore s;
  int32_t length = 0;
  for (auto _ : state) {
    length = FillStore(s, records);
    // The storage keeps what was written until its sync pass; SQLite's
    // commit reaches the disk too.
    if (length < 0 || !service || service->FlushAll() != FW_OK) {
      state.SkipWithError("index store refused a record, or the flush failed");
      break;
    }
  }
  if (service) service->Release();
  state.SetItemsProcessed(int64_t(state.iterations()) * records);
  state.counters["file_bytes"] = double(length);
}

void BM_IndexFindRecord(benchmark::State& state) {
  const int records = int(state.range(0));
  TheWorld();
  BenchStore s;
  const int32_t length = FillStore(s, records);
  if (length < 0 || s.Open(kDir, kTag) != 1) {
    state.SkipWithError("index store not filled");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < records; ++i) {
      if (s.FindRecord(Key(i).c_str()) != 1) {
        state.SkipWithError("record not found");
        break;
      }
    }
  }
  s.Close();
  state.SetItemsProcessed(int64_t(state.iterations()) * records);
  state.counters["file_bytes"] = double(length);
}

// ---------------------------------------------------------------- SQLite

struct Db {
  sqlite3* db = nullptr;
  std::string path;
  explicit Db(const std::string& dir) {
    path = dir + "/index.sqlite";
    std::remove(path.c_str());
    sqlite3_open(path.c_str(), &db);
    // The storage's flush hands its writes to the system without syncing
    // them to the disk: SQLite's commit does not sync either.
    sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE records(key TEXT PRIMARY KEY, data BLOB)", nullptr, nullptr, nullptr);
  }
  ~Db() {
    sqlite3_close(db);
    std::remove(path.c_str());
  }
  bool Fill(int records) {
    sqlite3_exec(db, "DELETE FROM records", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?, ?)", -1, &st, nullptr);
    uint8_t data[16] = {};
    bool ok = st != nullptr;
    for (int i = 0; ok && i < records; ++i) {
      const std::string k = Key(i);
      std::memcpy(data, &i, sizeof i);
      sqlite3_bind_text(st, 1, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(st, 2, data, sizeof data, SQLITE_TRANSIENT);
      ok = sqlite3_step(st) == SQLITE_DONE;
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
  }
  int64_t Length() const {
    std::error_code ec;
    return int64_t(std::filesystem::file_size(path, ec));
  }
};

void BM_SqliteInsert(benchmark::State& state) {
  const int records = int(state.range(0));
  Db db(TheWorld()->tmp);
  for (auto _ : state) {
    if (!db.Fill(records)) {
      state.SkipWithError("sqlite insert failed");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * records);
  state.counters["file_bytes"] = double(db.Length());
}

void BM_SqliteLookup(benchmark::State& state) {
  const int records = int(state.range(0));
  Db db(TheWorld()->tmp);
  if (!db.Fill(records)) {
    state.SkipWithError("sqlite insert failed");
    return;
  }
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db.db, "SELECT data FROM records WHERE key = ?", -1, &st, nullptr);
  // Our index is private to the process and takes no lock per lookup: the
  // lookups run in one read transaction, not each in its own (autocommit
  // takes and drops the file lock every time).
  if (!st || sqlite3_exec(db.db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    state.SkipWithError("no read transaction");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < records; ++i) {
      const std::string k = Key(i);
      sqlite3_bind_text(st, 1, k.c_str(), int(k.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_ROW) {
        state.SkipWithError("row not found");
        break;
      }
      bytes += sqlite3_column_bytes(st, 0);
      sqlite3_reset(st);
    }
    // Still inside the one transaction, which holds its read lock.
    if (sqlite3_get_autocommit(db.db) != 0 || sqlite3_txn_state(db.db, "main") != SQLITE_TXN_READ) {
      state.SkipWithError("the lookups left their read transaction");
      break;
    }
  }
  sqlite3_finalize(st);
  sqlite3_exec(db.db, "COMMIT", nullptr, nullptr, nullptr);
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(int64_t(state.iterations()) * records);
  state.counters["file_bytes"] = double(db.Length());
}

// --------------------------------------------------------------- cookies

std::string CookieHost(int host) { return "h" + std::to_string(host) + ".bench.example"; }
std::string CookiePage(int host) { return "http://" + CookieHost(host) + "/app/index.html"; }

// Stores `count` cookies into the emptied jar through the cookie policy, as
// responses hand them over: ten a host, each lasting an hour and kept under
// its page's default path "/app". False when the jar did not end with every
// one of them.
bool FillJar(int count) {
  nwCookiePolicy* policy = nw_Context().CookiePolicy();
  nwCookieJar* jar = nw_Context().CookieJar();
  if (!policy || !jar) return false;
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  nwCookieFields f;
  f.value = "0123456789abcdef";
  f.flags = NW_COOKIE_EXPIRES;
  f.expires = now + 3600;
  nwUrl url;
  for (int i = 0; i < count; ++i) {
    if (i % kCookiesPerHost == 0 && fw_Failed(url.Parse(CookiePage(i / kCookiesPerHost).c_str()))) return false;
    f.name = ("c" + std::to_string(i % kCookiesPerHost)).c_str();
    if (policy->AcceptCookie(&url, &f, 0) != 1) return false;
  }
  int32_t stored = 0;
  return jar->GetInfo(&stored) == 1 && stored == count;
}

void BM_CookieJarFill(benchmark::State& state) {
  const int count = int(state.range(0));
  TheWorld();
  for (auto _ : state) {
    state.PauseTiming();
    nw_Context().CookieJar()->Clear();
    state.ResumeTiming();
    if (!FillJar(count)) {
      state.SkipWithError("the jar did not keep every cookie");
      break;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The Cookie header of one request to a host in the middle of the jar, as
// the request writer asks for it: its ten cookies among `count`.
void BM_CookiesForRequest(benchmark::State& state) {
  const int count = int(state.range(0));
  TheWorld();
  nw_Context().CookieJar()->Clear();
  if (!FillJar(count)) {
    state.SkipWithError("the jar did not keep every cookie");
    return;
  }
  nwUrl url;
  if (fw_Failed(url.Parse(CookiePage(count / kCookiesPerHost / 2).c_str()))) {
    state.SkipWithError("no request URL");
    return;
  }
  for (auto _ : state) {
    int sent = 0;
    for (nwWriterCookie* c = nw_WriterCookies(nw_Context().CookiePolicy(), &url); c;) {
      nwWriterCookie* next = c->next;
      ++sent;
      nw_FreeWriterCookie(c);
      c = next;
    }
    if (sent != kCookiesPerHost) {
      state.SkipWithError("the request did not get its host's cookies");
      break;
    }
  }
}

// ------------------------------------------------------------- eviction

void BM_CacheEvictFull(benchmark::State& state) {
  TheWorld();
  constexpr int kEntries = 2000;
  int64_t evicted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fw_DestroyComponentObjects("network");
    g_storage->Delete("wps://cache/CACHE.INDEX", 0);
    nwHttpCache* cache = nw_Context().HttpCache();
    if (!cache) {
      state.SkipWithError("no cache");
      break;
    }
    for (int i = 0; i < kEntries; ++i) {
      nwCacheRecord r;
      r.bodyLength = 15000;  // accounted 15,130 bytes: 30,260,000 in all
      r.contentLength = 15000;
      r.status = 200;
      std::snprintf(r.fileName, sizeof r.fileName, "%d/e%d", i % 10, i);
      cache->AddEntry(Key(i).c_str(), &r, 0, 2, 0);
    }
    cache->Open(NW_CACHE_DIR, NW_CACHE_TAG);
    const int32_t before = cache->GetTotalSize();
    cache->Close();
    state.ResumeTiming();
    // Half the volume asked for beside the index: the oldest entries go.
    cache->MakeRoom(0, kCacheQuota / 2);
    state.PauseTiming();
    cache->Open(NW_CACHE_DIR, NW_CACHE_TAG);
    evicted += (before - cache->GetTotalSize()) / 15130;
    cache->Close();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(evicted);
  state.counters["evicted_per_run"] = state.iterations() ? double(evicted) / double(state.iterations()) : 0;
}

BENCHMARK(BM_IndexAddRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SqliteInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_IndexFindRecord)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SqliteLookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_CookiesForRequest)->Unit(benchmark::kMicrosecond)->Arg(10)->Arg(10000);
BENCHMARK(BM_CookieJarFill)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000);
BENCHMARK(BM_CacheEvictFull)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (g_world) {
    fw_DestroyComponentObjects("network");
    nw_Context().schedulerControl = nullptr;
    g_scheduler.storage = nullptr;
    if (g_storage) g_storage->Release();
    g_storage = nullptr;
    std::error_code ec;
    if (!g_world->tmp.empty()) std::filesystem::remove_all(g_world->tmp, ec);
    delete g_world;
    g_world = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
