// The rasteriser's hot paths beside pixman, in the same run:
// - gxMatrix::MapPoints per matrix type, points per second, with pixman's
//   16.16 pixman_transform_point over the same points and matrix (pixman runs
//   the full 3x3 product for every point; the matrix's type byte picks a
//   procedure that does only the work its type needs);
// - gxTransferMode::Transfer32 over 1 Mpix for src, dst-in, xor, overlay and
//   soft light, with pixman_image_composite32 of the same operator.
// The program runs twice: first a copy of itself with pixman's SIMD paths
// off (PIXMAN_DISABLE="sse2 ssse3", which pixman reads when it loads: its
// generic C), then itself with pixman as shipped.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

// Times matrix point mapping and 32-bit pixel blending against pixman on identical generated
// input. Two constant tables drive it: main registers one pair of benchmarks per row, passing a
// pointer to the row, and after the run looks up both rates by the same names to print their
// ratio. Names are therefore built twice, from a prefix and the row's name, and both places must
// agree. An environment variable tells the relaunched copy of the program from the first process,
// and that choice also sets the wording of the report.
constexpr int kPoints = 4096;

// One matrix to time. The goal is only printed beside the ratio; nothing tests it, so a missed
// goal does not fail the run.
struct Kind {
  const char* name;
  int32_t words[gxMatrix::kEntries];
  const char* goal;
};

// Words run row by row. The first six are 16.16, so 0x18000 is 1.5, and the last three are 2.30,
// so 0x40000000 is 1.0. Affine is a 30 degree turn: 0xddb3 is about 0.866 and 0x8000 is 0.5.
const Kind kKinds[] = {
    {"Translate", {0x10000, 0, 0x123456, 0, 0x10000, -0x654321, 0, 0, 0x40000000}, "clearly faster"},
    {"Scale", {0x18000, 0, 0, 0, 0x9000, 0, 0, 0, 0x40000000}, "clearly faster"},
    {"ScaleTranslate", {0x18000, 0, 0x50000, 0, 0x9000, 0x70000, 0, 0, 0x40000000}, "clearly faster"},
    {"Affine", {0xddb3, -0x8000, 0x50000, 0x8000, 0xddb3, 0x70000, 0, 0, 0x40000000}, "at least as fast"},
    {"Perspective", {0xddb3, -0x8000, 0x50000, 0x8000, 0xddb3, 0x70000, 0x4000, 0x2000, 0x40000000}, "for reference"},
};

// The fixed seed gives both sides the same points, in 16.16 and inside 800 x 480.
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
  // Shifting by 14 drops the extra fraction bits: 0x40000000 becomes 0x10000, which is 1.0 in
  // 16.16.
  for (int i = 6; i < 9; ++i) t.matrix[2][i - 6] = kind->words[i] >> 14;  // 2.30 to 16.16
  std::vector<gxPoint> src = Points(), dst(kPoints);
  for (auto _ : state) {
    for (int i = 0; i < kPoints; ++i) {
      // The call overwrites its vector with the result, so a new one is built for each point, with
      // 1.0 as the third coordinate.
      pixman_vector_t v = {{src[i].x, src[i].y, pixman_fixed_1}};
      pixman_transform_point(&t, &v);
      dst[i] = gxPoint{v.vector[0], v.vector[1]};
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// The two operator codes in a row must mean the same blend, or the ratio compares different work.
struct Mode {
  const char* name;
  int mode;
  pixman_op_t op;
};
const Mode kModes[] = {
    {"Src", GX_MODE_SRC, PIXMAN_OP_SRC},           {"DstIn", GX_MODE_DST_IN, PIXMAN_OP_IN_REVERSE},
    {"Xor", GX_MODE_XOR, PIXMAN_OP_XOR},           {"Overlay", GX_MODE_OVERLAY, PIXMAN_OP_OVERLAY},
    {"SoftLight", GX_MODE_SOFT_LIGHT, PIXMAN_OP_SOFT_LIGHT},
};
constexpr int kSide = 1024;  // 1 Mpix

std::vector<uint32_t> Pixels(uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint32_t> px(size_t(kSide) * kSide);
  for (uint32_t& p : px) {
    uint32_t a = rng() % 256;
    // Each colour is drawn from 0 to alpha, as premultiplied pixels require. Alpha 0 gives a
    // modulus of 1, so the colours are 0 and there is no division by zero.
    p = (a << 24) | ((rng() % (a + 1)) << 16) | ((rng() % (a + 1)) << 8) | (rng() % (a + 1));
  }
  return px;
}

void OursTransfer(benchmark::State& state, const Mode* mode) {
  gxTransferMode* m = gxTransferMode::Create(mode->mode);
  std::vector<uint32_t> src = Pixels(1), dst = Pixels(2);
  for (auto _ : state) {
    // One call per row. The destination is not refilled between iterations, so each pass blends
    // onto the last result, as on the pixman side.
    for (int y = 0; y < kSide; ++y) m->Transfer32(&dst[size_t(y) * kSide], &src[size_t(y) * kSide], kSide, nullptr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  m->Unref();
}

void PixmanTransfer(benchmark::State& state, const Mode* mode) {
  std::vector<uint32_t> src = Pixels(1), dst = Pixels(2);
  // The images use the vectors' memory directly, so the vectors must outlive them. The stride is
  // in bytes: 1024 pixels of 4 bytes.
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, src.data(), kSide * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSide, kSide, dst.data(), kSide * 4);
  for (auto _ : state) {
    pixman_image_composite32(mode->op, s, nullptr, d, 0, 0, 0, 0, 0, 0, kSide, kSide);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSide * kSide);
  pixman_image_unref(s);
  pixman_image_unref(d);
}

}  // namespace

int main(int argc, char** argv) {
  const bool generic = std::getenv("CORVANE_BENCH_RASTER_GENERIC") != nullptr;
  // The copy finds the variable set and skips this step, which stops it from launching another.
  // This comes before Initialize, which removes the flags it knows from argv, so the copy gets
  // them too.
  if (!generic && !RunWithPixmanGeneric(argv, "CORVANE_BENCH_RASTER_GENERIC"))
    std::fprintf(stderr, "bench_raster: the run with pixman's generic C failed\n");
  std::fflush(stdout);
  for (const Kind& k : kKinds) {
    benchmark::RegisterBenchmark((std::string("BM_MapPoints") + k.name).c_str(), Ours, &k);
    benchmark::RegisterBenchmark((std::string("BM_PixmanTransformPoint") + k.name).c_str(), Pixman, &k);
  }
  for (const Mode& m : kModes) {
    benchmark::RegisterBenchmark((std::string("BM_Transfer32") + m.name).c_str(), OursTransfer, &m);
    benchmark::RegisterBenchmark((std::string("BM_PixmanComposite") + m.name).c_str(), PixmanTransfer, &m);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\npixman: %s\n", generic ? "SIMD paths off (PIXMAN_DISABLE=\"sse2 ssse3\"): generic C" : "as shipped");
  for (const Kind& k : kKinds) {
    double a = 0, b = 0;
    // A pair without both rates, such as one left out by a filter, prints no line.
    if (!reporter.Rates(std::string("BM_MapPoints") + k.name,
                        std::string("BM_PixmanTransformPoint") + k.name, &a, &b))
      continue;
    std::printf("MapPoints %-14s %8.1f Mpoints/s, pixman_transform_point %8.1f Mpoints/s, ours/pixman = %.2fx (goal: %s)\n",
                k.name, a / 1e6, b / 1e6, a / b, k.goal);
  }
  for (const Mode& m : kModes) {
    double a = 0, b = 0;
    if (!reporter.Rates(std::string("BM_Transfer32") + m.name,
                        std::string("BM_PixmanComposite") + m.name, &a, &b))
      continue;
    std::printf("Transfer32 %-10s %8.1f Mpix/s, pixman composite %8.1f Mpix/s, ours/pixman = %.2fx%s\n", m.name,
                a / 1e6, b / 1e6, a / b,
                generic ? " (goal: at least 0.5x of the generic C)" : "");
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
