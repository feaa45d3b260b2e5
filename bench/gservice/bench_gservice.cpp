// Present of the 480x800 RGB565 screen surface to the host window beside a
// memcpy of its 768,000 bytes, in the same run (goal: Present within 1.2x of
// the memcpy), then the ratio of every registered pair in milliseconds.
#include "bench/gservice/bench_gservice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "tests/net/engine.h"

namespace gservice_bench {

namespace {
std::vector<Pair>& PairList() {
  static std::vector<Pair> pairs;
  return pairs;
}
}  // namespace

int AddPair(const Pair& pair) {
  PairList().push_back(pair);
  return 0;
}
const std::vector<Pair>& Pairs() { return PairList(); }

}  // namespace gservice_bench

namespace {

constexpr size_t kScreenBytes = 480 * 800 * 2;

gxSurface* Screen() {
  gxGraphicsService* s = gxGraphicsService::GetInstance();
  return s ? s->GetScreenSurface() : nullptr;
}

void BM_Present(benchmark::State& state) {
  gxSurface* screen = Screen();
  if (!screen || !screen->Pixels()) {
    state.SkipWithError("no screen surface");
    return;
  }
  for (size_t i = 0; i < kScreenBytes; ++i) screen->Pixels()[i] = uint8_t(i * 31);
  for (auto _ : state) benchmark::DoNotOptimize(screen->Present(nullptr));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kScreenBytes));
}

void BM_Memcpy768000(benchmark::State& state) {
  std::vector<uint8_t> from(kScreenBytes), to(kScreenBytes);
  for (size_t i = 0; i < kScreenBytes; ++i) from[i] = uint8_t(i * 31);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kScreenBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kScreenBytes));
}

const int kPresentPair = gservice_bench::AddPair(
    {"Present 480x800 RGB565", "BM_Present", "BM_Memcpy768000", "memcpy of 768,000 bytes", 1.2});

// Keeps each benchmark's real time per iteration (ms).
class MsReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        ms[run.run_name.function_name] = run.GetAdjustedRealTime() * Factor(run.time_unit);
  }
  std::map<std::string, double> ms;

 private:
  static double Factor(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond: return 1e-6;
      case benchmark::kMicrosecond: return 1e-3;
      case benchmark::kMillisecond: return 1;
      default: return 1e3;
    }
  }
};

}  // namespace

BENCHMARK(BM_Present);
BENCHMARK(BM_Memcpy768000);

int main(int argc, char** argv) {
  (void)kPresentPair;
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started() || !Screen()) {
    std::fprintf(stderr, "bench_gservice: the engine or its screen surface did not start\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  MsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const gservice_bench::Pair& p : gservice_bench::Pairs()) {
    auto a = reporter.ms.find(p.ours);
    auto b = reporter.ms.find(p.anchor);
    if (a == reporter.ms.end() || b == reporter.ms.end() || b->second <= 0) continue;
    std::printf("%-28s %8.3f ms, %-26s %8.3f ms, ours/anchor = %.2fx (goal: at most %.2fx)\n", p.what, a->second,
                p.anchorWhat, b->second, a->second / b->second, p.goal);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  engine.reset();
  return 0;
}
