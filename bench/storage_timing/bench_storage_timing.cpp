// Runs the storage timing kit against the platform's real files: each file
// benchmark size and range offset as a benchmark case (one sequence of 100
// repetitions per iteration, the summary's totals as counters), the copy
// timer by size, and finally the profile's RunBenchmarks with a reference
// time, printing every figure it measured and the sizes it chose. Beside each
// kit case runs its anchor: the same steps through stdio and malloc.
//
//   bench_storage_timing [--reference=MS] [--skip-profile] [benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_middleware.h"
#include "library/components/lbComponentTable.h"
#include "framework/fwComponentManager.h"
#include "framework/fwShared.h"
#include "framework/port/fwFile.h"
#include "middleware/mwComponent.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "storage/stTimingProfile.h"

namespace {

// The host folder of the device's program folder, where the kit's files go.
std::string g_folder;

// The totals of the last sequence run, in milliseconds.
void AddTotals(benchmark::State& state, const stOpTimes& t) {
  state.counters["fopen_ms"] = t.open;
  state.counters["fwrite_ms"] = t.write;
  state.counters["fread_ms"] = t.read;
  state.counters["fseek_ms"] = t.seek;
  state.counters["fclose_ms"] = t.close;
}

void BM_FileSequence(benchmark::State& state) {
  stOpTimes summary;
  for (auto _ : state) {
    stFileOp* seq = st_BuildTestSequence(&summary, int32_t(state.range(0)));
    if (!seq) {
      state.SkipWithError("no memory");
      break;
    }
    seq->SetRepeat(stFileBenchmark::kRepeat);
    seq->Run();
  }
  AddTotals(state, summary);
  state.SetBytesProcessed(int64_t(state.iterations()) * stFileBenchmark::kRepeat * 2 * state.range(0));
}
BENCHMARK(BM_FileSequence)
    ->Arg(4096)->Arg(8192)->Arg(10240)->Arg(20480)->Arg(30720)->Arg(40960)->Arg(51200)->Arg(61440)
    ->Unit(benchmark::kMillisecond);

// The kit's file sequence through stdio: open "w+", write a freshly filled
// buffer, read (at the end, as the kit does), close, remove; 100 times.
void BM_StdioSequence(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  const std::string name = g_folder + "/stdio-test.txt";
  for (auto _ : state) {
    for (int i = 0; i < stFileBenchmark::kRepeat; ++i) {
      FILE* f = std::fopen(name.c_str(), "w+");
      if (!f) {
        state.SkipWithError("fopen failed");
        return;
      }
      auto* out = static_cast<char*>(std::malloc(size));
      std::memset(out, 0x40, size);
      std::fwrite(out, 1, size, f);
      std::free(out);
      auto* in = static_cast<char*>(std::malloc(size + 1));
      benchmark::DoNotOptimize(std::fread(in, 1, size, f));
      std::free(in);
      std::fclose(f);
      std::remove(name.c_str());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * stFileBenchmark::kRepeat * 2 * state.range(0));
}
BENCHMARK(BM_StdioSequence)
    ->Arg(4096)->Arg(8192)->Arg(10240)->Arg(20480)->Arg(30720)->Arg(40960)->Arg(51200)->Arg(61440)
    ->Unit(benchmark::kMillisecond);

void BM_RangeSequence(benchmark::State& state) {
  stOpTimes summary;
  st_PrepareTestFile();
  for (auto _ : state) st_RunRangeSequence(&summary, int32_t(state.range(0)) + 1024);
  AddTotals(state, summary);
}
BENCHMARK(BM_RangeSequence)->DenseRange(100, 1000, 100)->Unit(benchmark::kMillisecond);

// The kit's range sequence through stdio: open "w+", write 1 KiB, seek to the
// offset, write 1 KiB, close; 100 times.
void BM_StdioRangeSequence(benchmark::State& state) {
  const std::string name = g_folder + "/stdio-range.txt";
  const long offset = long(state.range(0)) + 1024;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      FILE* f = std::fopen(name.c_str(), "w+");
      if (!f) {
        state.SkipWithError("fopen failed");
        return;
      }
      for (int part = 0; part < 2; ++part) {
        auto* out = static_cast<char*>(std::malloc(1024));
        std::memset(out, 0x40, 1024);
        std::fwrite(out, 1, 1024, f);
        std::free(out);
        if (part == 0) std::fseek(f, offset, SEEK_SET);
      }
      std::fclose(f);
    }
  }
  std::remove(name.c_str());
}
BENCHMARK(BM_StdioRangeSequence)->DenseRange(100, 1000, 100)->Unit(benchmark::kMillisecond);

void BM_CopyTimer(benchmark::State& state) {
  stMemCopyBenchmark::CopyTimer timer;
  for (auto _ : state) {
    timer = stMemCopyBenchmark::CopyTimer();
    timer.size = int32_t(state.range(0));
    timer.iterations = 1000;
    timer.Run();
  }
  state.counters["alloc_ms"] = timer.allocTotal;
  state.counters["fill_ms"] = timer.fillTotal;
  state.counters["copy_ms"] = timer.copyTotal;
  state.counters["free_ms"] = timer.freeTotal;
  state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * state.range(0));
}
BENCHMARK(BM_CopyTimer)
    ->Arg(5120)->Arg(10240)->Arg(20480)->Arg(30720)->Arg(40960)->Arg(61440)->Arg(81920)->Arg(153600)
    ->Unit(benchmark::kMillisecond);

// The copy timer's steps with malloc: a destination held throughout; per
// iteration allocate a source, fill it, copy it, free it; 1000 iterations.
void BM_MallocCopy(benchmark::State& state) {
  const size_t size = size_t(state.range(0));
  auto* dest = static_cast<char*>(std::malloc(size));
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) {
      auto* source = static_cast<char*>(std::malloc(size));
      std::memset(source, 0x64, size);
      std::memcpy(dest, source, size);
      benchmark::DoNotOptimize(dest);
      std::free(source);
    }
  }
  std::free(dest);
  state.SetBytesProcessed(int64_t(state.iterations()) * 1000 * state.range(0));
}
BENCHMARK(BM_MallocCopy)
    ->Arg(5120)->Arg(10240)->Arg(20480)->Arg(30720)->Arg(40960)->Arg(61440)->Arg(81920)->Arg(153600)
    ->Unit(benchmark::kMillisecond);

void PrintRow(const char* name, const int32_t* values, int n) {
  std::printf("  %-10s", name);
  for (int i = 0; i < n; ++i) std::printf(" %8d", int(values[i]));
  std::printf("\n");
}

void RunProfile(int32_t reference) {
  stStorageProfile* profile = stStorageProfile::GetInstance();
  if (!profile) return;
  std::printf("\nStorage timing profile, reference %d ms\n", int(reference));
  profile->RunBenchmarks(reference);
  if (stFileBenchmark* f = profile->File()) {
    std::printf("File operations, ms per 100 sequences:\n");
    PrintRow("size", stFileBenchmark::kSizes, 8);
    PrintRow("fopen", f->openTimes, 8);
    PrintRow("fwrite", f->writeTimes, 8);
    PrintRow("fread", f->readTimes, 8);
    PrintRow("total", f->totals, 8);
  }
  if (stMemCopyBenchmark* m = profile->MemCopy()) {
    std::printf("Memory copies, ms per %d iterations:\n", int(m->iterations));
    PrintRow("size", stMemCopyBenchmark::kSizes, 8);
    PrintRow("alloc", m->allocTimes, 8);
    PrintRow("copy", m->copyTimes, 8);
    PrintRow("free", m->freeTimes, 8);
    PrintRow("total", m->totals, 8);
  }
  if (stRangeBenchmark* r = profile->Range()) {
    std::printf("Range writes, ms per 100 sequences:\n");
    PrintRow("offset", stRangeBenchmark::kOffsets, 10);
    PrintRow("seek", r->seekSeries, 10);
    PrintRow("whole", r->wholeFile, 10);
  }
  std::printf("Chosen: memory copy %d, file chunk %d, range offset %d\n", int(profile->memCopyChoice),
              int(profile->fileChoice), int(profile->rangeChoice));
}

}  // namespace

int main(int argc, char** argv) {
  int32_t reference = 1000;
  bool profile = true;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--reference=", 12) == 0) {
      reference = int32_t(std::atoi(argv[i] + 12));
    } else if (std::strcmp(argv[i], "--skip-profile") == 0) {
      profile = false;
    } else {
      rest.push_back(argv[i]);
    }
  }
  int restCount = int(rest.size());

  // A device root of its own, with the program folder the files go to.
  std::string root = (std::filesystem::temp_directory_path() / ("corvane-timing-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(root + "/Temp");
  Corvane_SetDeviceRoot(root.c_str());
  std::string program;
  if (Corvane_MapDevicePath(fw_GetProgramFolder(), program)) std::filesystem::create_directories(program);
  g_folder = program.empty() ? root : program;

  // The middleware (engine heap, system interface, file objects).
  if (!bench_StartMiddleware()) return 1;

  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (profile) RunProfile(reference);

  bench_StopMiddleware();
  Corvane_SetDeviceRoot(nullptr);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return 0;
}
