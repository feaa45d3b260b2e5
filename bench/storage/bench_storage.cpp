// N files of 10 KB (N = 100, 1,000 and 10,000, so that the growth shows):
// written through IStorageFile and flushed to the private store, against the
// same bytes written with fwrite and fflush, one plain file each, in the
// same run. The storage's flush hands its buffers to the system and does not
// sync them to the disk, so the yardstick does not either; the plain files
// with fsync are shown beside them on their own.
// A first round on each side runs outside the timing; the storage's reads
// every file back and checks its bytes. The storage allocates from the
// engine heap, started once for the process as the browser starts it, so
// the timed rounds reuse the heap's pages, as the browser does after its
// first minutes, and every size is timed warm on both sides (a row of one
// round would otherwise time the cold one). Throughput is the files' bytes
// per second. The files go into folders of 1,000 (a storage folder holds at
// most about 8,000 entries), on both sides; the folders are made inside the
// timed part.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/fwShared.h"
#include "framework/port/fwFile.h"
#include "middleware/mwHeap.h"
#include "middleware/services/mwSettingsStore.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "storage/stStorage.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kSize = 10 * 1024;
constexpr int kPerFolder = 1000;

std::string Folder(int i) { return "d" + std::to_string(i / kPerFolder); }

std::vector<uint8_t> Content(int i) {
  std::vector<uint8_t> v(kSize);
  uint32_t x = uint32_t(i) * 2654435761u + 7;
  for (uint8_t& b : v) {
    x = x * 1103515245u + 12345u;
    b = uint8_t(x >> 24);
  }
  return v;
}

// Room on "wps://cache" for the largest run (10,000 files of 10 KB and
// their store files), in whole quota units.
constexpr int32_t kCacheQuota = 40960 * 3000;

bool SetCacheQuota() {
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  mwSettingsEntry* e = nullptr;
  int32_t value = kCacheQuota;
  return s && fw_Succeeded(s->Find("STORAGE_SPACE", "CACHE", &e)) &&
         fw_Succeeded(s->Write(e, CFG_TYPE_INT, &value, sizeof value));
}

struct Root {
  fs::path path;
  explicit Root(int n) {
    path = fs::temp_directory_path() / ("corvane-bench-storage-" + std::to_string(getpid()) + "-" + std::to_string(n));
    fs::remove_all(path);
    fs::create_directories(path / "Temp");
    Corvane_SetDeviceRoot(path.c_str());
    std::string folder;
    Corvane_MapDevicePath(fw_GetProgramFolder(), folder);
    fs::create_directories(folder);
  }
  ~Root() {
    fw_DestroyComponentObjects("storage");
    fw_DestroyComponentObjects("middleware");
    Corvane_SetDeviceRoot(nullptr);
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// Every file read back through the storage has the bytes written.
bool ReadBack(IStorageFile* file, const std::vector<std::vector<uint8_t>>& data) {
  std::vector<uint8_t> back(kSize + 1);
  for (int i = 0; i < int(data.size()); ++i) {
    std::string path = "wps://cache/" + Folder(i) + "/f" + std::to_string(i);
    int32_t n = 0;
    if (file->Open(path.c_str(), STG_OPEN_READ) != ST_OK) return false;
    const bool read = file->Read(back.data(), int32_t(back.size()), &n) == ST_OK;
    file->Close();
    if (!read || size_t(n) != kSize || !std::equal(data[size_t(i)].begin(), data[size_t(i)].end(), back.begin()))
      return false;
  }
  return true;
}

// One store: a fresh device root, the component and its three objects,
// made and taken down outside the timed part.
struct Store {
  std::optional<Root> root;
  fwComponent* component = nullptr;
  IStorageService* service = nullptr;
  IStorageFile* file = nullptr;
  IStorage* storage = nullptr;

  const char* Open(int round) {
    root.emplace(round);
    if (!SetCacheQuota()) return "the cache quota could not be set";
    fwInitBlock init{};
    init.sharedBlock = fw_GetSharedContext()->block;
    st_ComponentEntry(&init);
    component = init.component;
    IBase* obj = nullptr;
    component->CreateObject(CLSID_STORAGE_SERVICE, &obj);
    service = static_cast<IStorageService*>(obj);
    component->CreateObject(CLSID_STORAGE_FILE, &obj);
    file = static_cast<IStorageFile*>(obj);
    component->CreateObject(CLSID_STORAGE, &obj);
    storage = static_cast<IStorage*>(obj);
    return service && file && storage ? nullptr : "the storage objects were not made";
  }

  // The timed work: every file written, then one flush.
  const char* WriteAll(const std::vector<std::vector<uint8_t>>& data) {
    for (int i = 0; i < int(data.size()); ++i) {
      if (i % kPerFolder == 0 && storage->CreateDirectory(("wps://cache/" + Folder(i)).c_str()) != ST_OK)
        return "storage folder not made";
      std::string path = "wps://cache/" + Folder(i) + "/f" + std::to_string(i);
      int32_t n = 0;
      if (file->Open(path.c_str(), 13) != ST_OK || file->Write(data[size_t(i)].data(), kSize, &n) != ST_OK ||
          file->Close() != ST_OK)
        return "storage write failed";
    }
    return service->FlushAll() == FW_OK ? nullptr : "flush failed";
  }

  ~Store() {
    if (file) file->Release();
    if (storage) storage->Release();
    if (service) service->Release();
    delete component;
    root.reset();
  }
};

void BM_StorageWriteAndFlush(benchmark::State& state) {
  // The storage allocates from the engine heap, as in the browser.
  static mwHeap heap;
  static const int heapStarted = heap.Init(mwHeap::kDefaultArenaSize, 0, 0, 0);
  if (!heapStarted) {
    state.SkipWithError("the engine heap did not start");
    return;
  }
  const int kFiles = int(state.range(0));
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < kFiles; ++i) data.push_back(Content(i));
  fw_CreateSharedContext();
  int round = 0;
  // A first round outside the timing, whose files are read back and
  // checked: every timed round then starts on memory already in use, on
  // both sides and at every size alike (a one-round row would otherwise
  // be the cold one).
  {
    Store store;
    const char* failed = store.Open(round++);
    if (!failed) failed = store.WriteAll(data);
    if (!failed && !ReadBack(store.file, data)) failed = "a file did not read back whole";
    if (failed) {
      state.SkipWithError(failed);
      return;
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    const char* failed = nullptr;
    {
      Store store;
      failed = store.Open(round++);
      if (!failed) {
        state.ResumeTiming();
        failed = store.WriteAll(data);
        state.PauseTiming();
      }
      // The store is taken down untimed, as the plain files are removed.
    }
    if (failed) {
      state.SkipWithError(failed);
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kSize));
}

// One round of plain files in a fresh folder; false when a write failed.
bool WritePlain(const fs::path& dir, const std::vector<std::vector<uint8_t>>& data, bool sync) {
  for (int i = 0; i < int(data.size()); ++i) {
    if (i % kPerFolder == 0) fs::create_directory(dir / Folder(i));
    std::string name = (dir / Folder(i) / ("f" + std::to_string(i))).string();
    FILE* f = std::fopen(name.c_str(), "wb");
    if (!f || std::fwrite(data[size_t(i)].data(), 1, kSize, f) != kSize || std::fflush(f) != 0 ||
        (sync && fsync(fileno(f)) != 0)) {
      if (f) std::fclose(f);
      return false;
    }
    std::fclose(f);
  }
  return true;
}

void PlainFiles(benchmark::State& state, bool sync) {
  const int kFiles = int(state.range(0));
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < kFiles; ++i) data.push_back(Content(i));
  int round = 0;
  auto fresh = [&] {
    fs::path dir = fs::temp_directory_path() / ("corvane-bench-plain-" + std::to_string(getpid()) + "-" +
                                                std::to_string(round++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  };
  // The untimed first round, as on the storage's side.
  fs::path dir = fresh();
  const bool warm = WritePlain(dir, data, sync);
  fs::remove_all(dir);
  if (!warm) {
    state.SkipWithError("plain write failed");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    dir = fresh();
    state.ResumeTiming();
    const bool ok = WritePlain(dir, data, sync);
    state.PauseTiming();
    fs::remove_all(dir);
    if (!ok) {
      state.SkipWithError("plain write failed");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kFiles * int64_t(kSize));
}

void BM_PlainFwriteFsync(benchmark::State& state) { PlainFiles(state, true); }
void BM_PlainFwrite(benchmark::State& state) { PlainFiles(state, false); }

BENCHMARK(BM_StorageWriteAndFlush)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_PlainFwriteFsync)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000);
BENCHMARK(BM_PlainFwrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
