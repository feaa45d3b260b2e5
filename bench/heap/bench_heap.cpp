// The engine heap against the C library's malloc on the same workloads:
// small-block allocate/free pairs per second, and the peak memory of a mixed
// 16-4080 byte workload. Peak memory is measured in a child process per
// allocator (growth of its peak resident set while it runs the workload and
// touches every byte it allocates), and printed before the timings.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "middleware/mwHeap.h"

namespace {

constexpr size_t kSlots = 4096;   // live blocks of the mixed workload
constexpr size_t kSteps = 1 << 16;  // pre-drawn (slot, size) pairs, used cyclically

enum class Sizes { LogUniform, Uniform };

struct Workload {
  std::vector<uint32_t> slot;
  std::vector<uint32_t> size;
};

// Sizes from 16 to 4080 bytes: log-uniform (many small blocks, as a program's
// allocations tend to be) or uniform.
const Workload& GetWorkload(Sizes kind) {
  static Workload w[2];
  Workload& out = w[int(kind)];
  if (out.slot.empty()) {
    std::mt19937 rng(kind == Sizes::LogUniform ? 12345 : 54321);
    std::uniform_real_distribution<double> logSize(std::log(16.0), std::log(4081.0));
    std::uniform_int_distribution<uint32_t> flat(16, 4080);
    for (size_t i = 0; i < kSteps; ++i) {
      out.slot.push_back(uint32_t(rng() % kSlots));
      uint32_t s = kind == Sizes::LogUniform ? uint32_t(std::exp(logSize(rng))) : flat(rng);
      out.size.push_back(std::min<uint32_t>(std::max<uint32_t>(s, 16), 4080));
    }
  }
  return out;
}

struct MallocApi {
  static void* Alloc(void*, size_t n) { return std::malloc(n); }
  static void Free(void*, void* p) { std::free(p); }
};
struct HeapApi {
  static void* Alloc(void* h, size_t n) { return static_cast<mwHeap*>(h)->Alloc(n); }
  static void Free(void* h, void* p) { static_cast<mwHeap*>(h)->Free(p); }
};

std::unique_ptr<mwHeap> NewHeap() {
  auto heap = std::make_unique<mwHeap>();
  if (!heap->Init(mwHeap::kDefaultArenaSize, 0, 0, 0)) std::abort();
  return heap;
}

// Allocate and free at once, one size.
template <class Api>
void Pairs(benchmark::State& state, void* ctx) {
  const size_t n = size_t(state.range(0));
  for (auto _ : state) {
    void* p = Api::Alloc(ctx, n);
    benchmark::DoNotOptimize(p);
    Api::Free(ctx, p);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Malloc_Pair(benchmark::State& state) { Pairs<MallocApi>(state, nullptr); }
void BM_Heap_Pair(benchmark::State& state) {
  auto heap = NewHeap();
  Pairs<HeapApi>(state, heap.get());
}
BENCHMARK(BM_Malloc_Pair)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4080);
BENCHMARK(BM_Heap_Pair)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4080);

// The mixed workload: kSlots live blocks; each step frees one and allocates a
// new one of another size in its place (one allocate/free pair per step).
template <class Api>
void Mixed(benchmark::State& state, void* ctx, Sizes kind) {
  const Workload& w = GetWorkload(kind);
  std::vector<void*> live(kSlots, nullptr);
  for (size_t i = 0; i < kSlots; ++i) live[i] = Api::Alloc(ctx, w.size[i]);
  size_t step = 0;
  for (auto _ : state) {
    uint32_t s = w.slot[step];
    Api::Free(ctx, live[s]);
    live[s] = Api::Alloc(ctx, w.size[step]);
    benchmark::DoNotOptimize(live[s]);
    step = (step + 1) & (kSteps - 1);
  }
  for (void* p : live) Api::Free(ctx, p);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Malloc_Mixed(benchmark::State& state) { Mixed<MallocApi>(state, nullptr, Sizes(state.range(0))); }
void BM_Heap_Mixed(benchmark::State& state) {
  auto heap = NewHeap();
  Mixed<HeapApi>(state, heap.get(), Sizes(state.range(0)));
}
BENCHMARK(BM_Malloc_Mixed)->ArgName("uniform")->Arg(0)->Arg(1);
BENCHMARK(BM_Heap_Mixed)->ArgName("uniform")->Arg(0)->Arg(1);

// ---------------------------------------------------------------------------
// Peak memory.

long PeakResidentKiB() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// Runs the mixed workload for `steps` steps, touching every allocated byte,
// and answers the growth of the peak resident set in KiB.
template <class Api>
long PeakOf(void* ctx, Sizes kind, size_t steps) {
  const Workload& w = GetWorkload(kind);
  long before = PeakResidentKiB();
  std::vector<void*> live(kSlots, nullptr);
  for (size_t i = 0; i < kSlots; ++i) {
    live[i] = Api::Alloc(ctx, w.size[i]);
    std::memset(live[i], 1, w.size[i]);
  }
  for (size_t i = 0; i < steps; ++i) {
    size_t k = i & (kSteps - 1);
    uint32_t s = w.slot[k];
    Api::Free(ctx, live[s]);
    live[s] = Api::Alloc(ctx, w.size[k]);
    std::memset(live[s], 2, w.size[k]);
  }
  long after = PeakResidentKiB();
  for (void* p : live) Api::Free(ctx, p);
  return after - before;
}

// Each measurement runs in its own child so that neither allocator inherits
// the other's memory.
long InChild(long (*measure)(Sizes), Sizes kind) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    long v = measure(kind);
    if (write(fds[1], &v, sizeof v) != sizeof v) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  long v = -1;
  if (read(fds[0], &v, sizeof v) != sizeof v) v = -1;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return v;
}

constexpr size_t kPeakSteps = 400000;

long MallocPeak(Sizes kind) { return PeakOf<MallocApi>(nullptr, kind, kPeakSteps); }
long HeapPeak(Sizes kind) {
  auto heap = NewHeap();
  return PeakOf<HeapApi>(heap.get(), kind, kPeakSteps);
}

void ReportPeaks() {
  for (Sizes kind : {Sizes::LogUniform, Sizes::Uniform}) {
    const Workload& w = GetWorkload(kind);
    double live = 0;
    for (size_t i = 0; i < kSlots; ++i) live += w.size[i];
    long m = InChild(&MallocPeak, kind);
    long h = InChild(&HeapPeak, kind);
    std::printf("peak memory, %s sizes 16-4080, %zu live blocks (about %.0f KiB live): malloc %ld KiB, engine heap %ld KiB\n",
                kind == Sizes::LogUniform ? "log-uniform" : "uniform", kSlots, live / 1024, m, h);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  ReportPeaks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
