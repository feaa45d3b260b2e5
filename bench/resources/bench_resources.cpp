// The resource manager's GetImage on the built-in image pack, in a started
// engine: a hit (the cached image moved to the newest end) beside a
// std::unordered_map + std::list LRU doing the same lookup and move; a miss
// (open the pack, seek, read, decode a 58x55 PNG) beside libpng's simplified
// API reading the same bytes from the same file and decoding them. After the
// table, the engine heap's peak while every image id is requested twice,
// against 10 MiB plus the largest image.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "bench/bench_rates.h"
#include "framework/fwISystem.h"
#include "framework/port/fwFile.h"
#include "graphics/images/gxImage.h"
#include "middleware/mwHeap.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiResourceManager.h"

namespace {

constexpr uint32_t kMissId = 402;  // the keyboard's close handle, a 58x55 PNG
constexpr uint32_t kHitId = 100;
std::string g_packHost;
uiResourceManager* g_rm = nullptr;

std::string HostPath(const char* libraryPath) {
  char16_t device[260];
  fw_MapPath(device, libraryPath);
  std::string host;
  if (!Corvane_MapDevicePath(device, host)) return std::string();
  return host;
}

void GetImageHit(benchmark::State& state) {
  fwSize size;
  IImage* image = nullptr;
  g_rm->GetImage(kHitId, &size, &image);
  g_rm->GetImage(kHitId + 1, &size, &image);
  uint32_t id = kHitId;
  for (auto _ : state) {
    // Two ids in turn, so that each call moves an entry to the newest end.
    if (!g_rm->GetImage(id, &size, &image)) {
      state.SkipWithError("no image");
      break;
    }
    benchmark::DoNotOptimize(image);
    id = id == kHitId ? kHitId + 1 : kHitId;
  }
  state.SetItemsProcessed(state.iterations());
}

// The same work with the standard library: find the entry by id, move it
// to the front of the recency list.
void StdLruHit(benchmark::State& state) {
  struct Entry {
    uint32_t id;
    void* image;
    int32_t width, height;
  };
  std::list<Entry> order;
  std::unordered_map<uint32_t, std::list<Entry>::iterator> slots;
  for (uint32_t id = 1; id < UI_IMAGE_COUNT; ++id) {
    order.push_front(Entry{id, &order, 32, 32});
    slots[id] = order.begin();
  }
  uint32_t id = kHitId;
  for (auto _ : state) {
    auto it = slots.find(id);
    if (it == slots.end()) {
      state.SkipWithError("no entry");
      break;
    }
    order.splice(order.begin(), order, it->second);
    benchmark::DoNotOptimize(it->second->image);
    id = id == kHitId ? kHitId + 1 : kHitId;
  }
  state.SetItemsProcessed(state.iterations());
}

void GetImageMiss(benchmark::State& state) {
  fwSize size;
  IImage* image = nullptr;
  for (auto _ : state) {
    g_rm->ReleaseImage(kMissId, 0);
    if (!g_rm->GetImage(kMissId, &size, &image)) {
      state.SkipWithError("no image");
      break;
    }
    benchmark::DoNotOptimize(image);
    uiDeferredRelease::Drain();
  }
  state.SetItemsProcessed(state.iterations());
}

void LibpngMiss(benchmark::State& state) {
  const int32_t offset = ui_kImageOffsets[kMissId];
  const int32_t length = ui_kImageSizes[kMissId];
  std::vector<uint8_t> pixels;
  for (auto _ : state) {
    FILE* f = std::fopen(g_packHost.c_str(), "r+b");
    std::vector<uint8_t> data(static_cast<size_t>(length));
    const bool read = f && std::fseek(f, offset, SEEK_SET) == 0 && std::fread(data.data(), 1, data.size(), f) == data.size();
    if (f) std::fclose(f);
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!read || !png_image_begin_read_from_memory(&png, data.data(), data.size())) {
      state.SkipWithError("libpng could not read");
      break;
    }
    png.format = PNG_FORMAT_BGRA;
    pixels.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
      state.SkipWithError("libpng could not finish");
      break;
    }
    benchmark::DoNotOptimize(pixels.data());
  }
  state.SetItemsProcessed(state.iterations());
}

uint64_t HeapInUse() {
  mwMemoryStatus status = {};
  ISystem* system = fw_GetSystem();
  if (!system || fw_Failed(system->GetMemoryStatus(&status))) return 0;
  return uint64_t(status.usedBytes) + status.platformBytes;
}

// Every id twice through a fresh manager, each request as one event (the
// deferred-release list drains at its end); the heap sampled after each.
void PrintHeapPeak() {
  const uint64_t base = HeapInUse();
  uint64_t peak = 0;
  int64_t largest = 0;
  {
    uiResourceManager rm;
    for (int pass = 0; pass < 2; ++pass) {
      for (uint32_t id = 1; id < UI_IMAGE_COUNT; ++id) {
        uiDeferredRelease::EnterDispatch();
        fwSize size;
        IImage* image = nullptr;
        if (rm.GetImage(id, &size, &image)) {
          uint8_t depth = 0;
          image->GetBitDepth(&depth);
          const int64_t cost = int64_t(depth) * size.width * size.height / 8;
          if (cost > largest) largest = cost;
        }
        const uint64_t now = HeapInUse();
        if (now > base && now - base > peak) peak = now - base;
        uiDeferredRelease::LeaveDispatch();
      }
    }
  }
  const int64_t bound = int64_t(UI_IMAGE_CACHE_LIMIT) + largest;
  std::printf("heap peak, every id twice: %.1f KiB above the start (bound: 10 MiB + largest image %.1f KiB = %.1f KiB): %s\n",
              double(peak) / 1024, double(largest) / 1024, double(bound) / 1024,
              int64_t(peak) <= bound ? "within" : "ABOVE");
}

}  // namespace

int main(int argc, char** argv) {
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_resources: the engine did not start\n");
    return 1;
  }
  g_packHost = HostPath("res/imgresfile.irp");
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(g_packHost).parent_path(), ec);
  std::filesystem::copy_file(CORVANE_SOURCE_DIR "/ui/res/imgresfile.irp", g_packHost,
                             std::filesystem::copy_options::overwrite_existing, ec);
  if (ec) {
    std::fprintf(stderr, "bench_resources: the image pack could not be placed: %s\n", ec.message().c_str());
    return 1;
  }
  auto rm = std::make_unique<uiResourceManager>();
  g_rm = rm.get();
  benchmark::RegisterBenchmark("BM_GetImageHit", GetImageHit);
  benchmark::RegisterBenchmark("BM_StdLruHit", StdLruHit);
  benchmark::RegisterBenchmark("BM_GetImageMiss", GetImageMiss)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_LibpngMiss", LibpngMiss)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  double a = 0, b = 0;
  if (reporter.Rates("BM_GetImageHit", "BM_StdLruHit", &a, &b))
    std::printf("GetImage hit  %10.0f /s, std LRU %10.0f /s, std/ours = %.2fx\n", a, b, b / a);
  if (reporter.Rates("BM_GetImageMiss", "BM_LibpngMiss", &a, &b))
    std::printf("GetImage miss %10.0f /s, libpng  %10.0f /s, libpng/ours = %.2fx\n", a, b, b / a);
  double hit = 0, miss = 0;
  if (reporter.Rates("BM_GetImageHit", "BM_GetImageMiss", &hit, &miss))
    std::printf("a hit is %.0fx faster than a miss\n", hit / miss);
  rm.reset();
  g_rm = nullptr;
  uiDeferredRelease::Drain();
  PrintHeapPeak();
  std::fflush(stdout);
  benchmark::Shutdown();
  engine.reset();
  return 0;
}
