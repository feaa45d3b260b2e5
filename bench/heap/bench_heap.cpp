// The engine heap against the C library's malloc and against mimalloc
// (Debian's libmimalloc, loaded privately so that it does not replace
// malloc) on the same workloads: small-block allocate/free pairs per
// second, and the peak memory of a mixed 16-4080 byte workload. Peak memory
// is measured in a child process per allocator (largest growth of its
// resident set while it runs the workload and touches every byte it
// allocates), and printed before the timings. The engine heap has the
// primary arena the browser start gives it.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_memory.h"
#include "middleware/mwHeap.h"

namespace {

constexpr size_t kSlots = 4096;   // live blocks of the mixed workload
constexpr size_t kSteps = 1 << 16;  // pre-drawn (slot, size) pairs, used cyclically

enum class Sizes { LogUniform, Uniform, Small };

struct Workload {
  std::vector<uint32_t> slot;
  std::vector<uint32_t> size;
};

// Sizes from 16 to 4080 bytes: log-uniform (many small blocks, as a program's
// allocations tend to be) or uniform; and, for comparison, small blocks only
// (16-256 bytes, uniform).
const char* Name(Sizes kind) {
  return kind == Sizes::LogUniform ? "log-uniform 16-4080" : kind == Sizes::Uniform ? "uniform 16-4080" : "uniform 16-256";
}

const Workload& GetWorkload(Sizes kind) {
  static Workload w[3];
  Workload& out = w[int(kind)];
  if (out.slot.empty()) {
    out.slot.reserve(kSteps);
    out.size.reserve(kSteps);
    std::mt19937 rng(12345 + 1000 * unsigned(kind));
    std::uniform_real_distribution<double> logSize(std::log(16.0), std::log(4081.0));
    std::uniform_int_distribution<uint32_t> flat(16, 4080);
    std::uniform_int_distribution<uint32_t> small(16, 256);
    for (size_t i = 0; i < kSteps; ++i) {
      out.slot.push_back(uint32_t(rng()));  // taken modulo the number of live blocks
      uint32_t s = kind == Sizes::LogUniform ? uint32_t(std::exp(logSize(rng)))
                   : kind == Sizes::Uniform  ? flat(rng)
                                             : small(rng);
      out.size.push_back(std::min<uint32_t>(std::max<uint32_t>(s, 16), 4080));
    }
  }
  return out;
}

struct MallocApi {
  static void* Alloc(void*, size_t n) { return std::malloc(n); }
  static void Free(void*, void* p) { std::free(p); }
};
// mimalloc's own entry points from a private load of the library: its
// malloc and free stay out of this process's symbol lookup, so the C
// library's malloc remains the other yardstick.
struct Mimalloc {
  void* (*alloc)(size_t) = nullptr;
  void (*free)(void*) = nullptr;
  Mimalloc() {
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return;
    alloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
    free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    if (!alloc || !free) alloc = nullptr;
  }
};
const Mimalloc& GetMimalloc() {
  static const Mimalloc loaded;
  return loaded;
}
struct MimallocApi {
  static void* Alloc(void*, size_t n) { return GetMimalloc().alloc(n); }
  static void Free(void*, void* p) { GetMimalloc().free(p); }
};
bool HaveMimalloc(benchmark::State& state) {
  if (GetMimalloc().alloc) return true;
  state.SkipWithError("libmimalloc.so.2 could not be loaded");
  return false;
}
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
void BM_Mimalloc_Pair(benchmark::State& state) {
  if (HaveMimalloc(state)) Pairs<MimallocApi>(state, nullptr);
}
BENCHMARK(BM_Malloc_Pair)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4080);
BENCHMARK(BM_Mimalloc_Pair)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Arg(4080);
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
    uint32_t s = w.slot[step] % kSlots;
    Api::Free(ctx, live[s]);
    live[s] = Api::Alloc(ctx, w.size[step]);
    benchmark::DoNotOptimize(live[s]);
    step = (step + 1) & (kSteps - 1);
  }
  for (void* p : live) Api::Free(ctx, p);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Malloc_Mixed(benchmark::State& state) { Mixed<MallocApi>(state, nullptr, Sizes(state.range(0))); }
void BM_Mimalloc_Mixed(benchmark::State& state) {
  if (HaveMimalloc(state)) Mixed<MimallocApi>(state, nullptr, Sizes(state.range(0)));
}
void BM_Heap_Mixed(benchmark::State& state) {
  auto heap = NewHeap();
  Mixed<HeapApi>(state, heap.get(), Sizes(state.range(0)));
}
// Argument: 0 log-uniform 16-4080, 1 uniform 16-4080, 2 uniform 16-256.
BENCHMARK(BM_Malloc_Mixed)->ArgName("sizes")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Mimalloc_Mixed)->ArgName("sizes")->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_Heap_Mixed)->ArgName("sizes")->Arg(0)->Arg(1)->Arg(2);

// ---------------------------------------------------------------------------
// Peak memory.

// Runs the mixed workload for `steps` steps, touching every allocated byte,
// and answers the largest growth of the resident set seen (sampled 64 times
// and at the end) in KiB.
template <class Api>
long PeakOf(void* ctx, Sizes kind, size_t slots, size_t steps) {
  const Workload& w = GetWorkload(kind);
  std::vector<void*> live(slots, nullptr);
  long before = ResidentKiB();
  long peak = before;
  for (size_t i = 0; i < slots; ++i) {
    live[i] = Api::Alloc(ctx, w.size[i & (kSteps - 1)]);
    std::memset(live[i], 1, w.size[i & (kSteps - 1)]);
  }
  const size_t sampleEvery = steps / 64 + 1;
  for (size_t i = 0; i < steps; ++i) {
    size_t k = i & (kSteps - 1);
    uint32_t s = uint32_t(w.slot[k] % slots);
    Api::Free(ctx, live[s]);
    live[s] = Api::Alloc(ctx, w.size[k]);
    std::memset(live[s], 2, w.size[k]);
    if (i % sampleEvery == 0) peak = std::max(peak, ResidentKiB());
  }
  peak = std::max(peak, ResidentKiB());
  for (void* p : live) Api::Free(ctx, p);
  return peak - before;
}

// Each measurement runs in its own child so that neither allocator inherits
// the other's memory.
long InChild(long (*measure)(Sizes, size_t), Sizes kind, size_t slots) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // Free memory the parent left in the process heap is given back first, so
    // that malloc cannot serve the workload from pages already resident.
    malloc_trim(0);
    long v = measure(kind, slots);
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

// Steps per live block: enough churn to reach a steady state.
constexpr size_t kPeakStepsPerBlock = 100;

long MallocPeak(Sizes kind, size_t slots) {
  return PeakOf<MallocApi>(nullptr, kind, slots, slots * kPeakStepsPerBlock);
}
long MimallocPeak(Sizes kind, size_t slots) {
  if (!GetMimalloc().alloc) return -1;
  return PeakOf<MimallocApi>(nullptr, kind, slots, slots * kPeakStepsPerBlock);
}
long HeapPeak(Sizes kind, size_t slots) {
  auto heap = NewHeap();
  return PeakOf<HeapApi>(heap.get(), kind, slots, slots * kPeakStepsPerBlock);
}

void ReportPeaks() {
  struct Run {
    Sizes kind;
    size_t slots;
  } runs[] = {{Sizes::LogUniform, 4096}, {Sizes::LogUniform, 16384}, {Sizes::Uniform, 4096},
              {Sizes::Small, 4096},      {Sizes::Small, 65536}};
  for (const Run& r : runs) {
    const Workload& w = GetWorkload(r.kind);
    double live = 0;
    for (size_t i = 0; i < r.slots; ++i) live += w.size[i & (kSteps - 1)];
    long m = InChild(&MallocPeak, r.kind, r.slots);
    long mi = InChild(&MimallocPeak, r.kind, r.slots);
    long h = InChild(&HeapPeak, r.kind, r.slots);
    std::printf("peak memory, %s, %zu live blocks (about %.0f KiB live): malloc %ld KiB, mimalloc %ld KiB, "
                "engine heap %ld KiB\n",
                Name(r.kind), r.slots, live / 1024, m, mi, h);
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
