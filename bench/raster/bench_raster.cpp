// gxMatrix::MapPoints per matrix type, points per second, with pixman's
// 16.16 pixman_transform_point over the same points and matrix in the same
// run. pixman runs the full 3x3 product for every point; the matrix's type
// byte picks a procedure that does only the work its type needs.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/raster/gxMatrix.h"

namespace {

constexpr int kPoints = 4096;

struct Kind {
  const char* name;
  int32_t words[gxMatrix::kEntries];
  const char* goal;
};

const Kind kKinds[] = {
    {"Translate", {0x10000, 0, 0x123456, 0, 0x10000, -0x654321, 0, 0, 0x40000000}, "clearly faster"},
    {"Scale", {0x18000, 0, 0, 0, 0x9000, 0, 0, 0, 0x40000000}, "clearly faster"},
    {"ScaleTranslate", {0x18000, 0, 0x50000, 0, 0x9000, 0x70000, 0, 0, 0x40000000}, "clearly faster"},
    {"Affine", {0xddb3, -0x8000, 0x50000, 0x8000, 0xddb3, 0x70000, 0, 0, 0x40000000}, "at least as fast"},
    {"Perspective", {0xddb3, -0x8000, 0x50000, 0x8000, 0xddb3, 0x70000, 0x4000, 0x2000, 0x40000000}, "for reference"},
};

std::vector<gxPoint> Points() {
  std::mt19937 rng(1);
  std::vector<gxPoint> pts(kPoints);
  for (gxPoint& p : pts) p = gxPoint{int32_t(rng() % (800 << 16)), int32_t(rng() % (480 << 16))};
  return pts;
}

void Ours(benchmark::State& state, const Kind* kind) {
  gxMatrix m;
  m.SetAll(kind->words);
  std::vector<gxPoint> src = Points(), dst(kPoints);
  for (auto _ : state) {
    m.MapPoints(dst.data(), src.data(), kPoints);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void Pixman(benchmark::State& state, const Kind* kind) {
  pixman_transform_t t;
  for (int i = 0; i < 6; ++i) t.matrix[i / 3][i % 3] = kind->words[i];
  for (int i = 6; i < 9; ++i) t.matrix[2][i - 6] = kind->words[i] >> 14;  // 2.30 to 16.16
  std::vector<gxPoint> src = Points(), dst(kPoints);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      pixman_vector_t v = {{src[i].x, src[i].y, pixman_fixed_1}};
      pixman_transform_point(&t, &v);
      dst[i] = gxPoint{v.vector[0], v.vector[1]};
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

}  // namespace

int main(int argc, char** argv) {
  for (const Kind& k : kKinds) {
    benchmark::RegisterBenchmark((std::string("BM_MapPoints") + k.name).c_str(), Ours, &k);
    benchmark::RegisterBenchmark((std::string("BM_PixmanTransformPoint") + k.name).c_str(), Pixman, &k);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const Kind& k : kKinds) {
    auto a = reporter.rates.find(std::string("BM_MapPoints") + k.name);
    auto b = reporter.rates.find(std::string("BM_PixmanTransformPoint") + k.name);
    if (a == reporter.rates.end() || b == reporter.rates.end() || b->second <= 0) continue;
    std::printf("MapPoints %-14s %8.1f Mpoints/s, pixman_transform_point %8.1f Mpoints/s, ours/pixman = %.2fx (goal: %s)\n",
                k.name, a->second / 1e6, b->second / 1e6, a->second / b->second, k.goal);
  }
  benchmark::Shutdown();
  return 0;
}
