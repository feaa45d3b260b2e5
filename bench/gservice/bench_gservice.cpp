// Present of the 480x800 RGB565 screen surface to the host window (each
// 16-bit pixel widened to 32 bits, the bits of each channel repeated into
// the low ones) beside pixman's SRC composite of the same r5g6b5 pixels into
// an x8r8g8b8 image of the same size, which widens the same way, in the same
// run. Before the timings the window's pixels after a Present are checked to
// equal pixman's result, so the two did the same work.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "tests/common/net/engine.h"

namespace {

constexpr int kWidth = 480, kHeight = 800;
constexpr size_t kScreenBytes = size_t(kWidth) * kHeight * 2;

engine::Engine* g_engine = nullptr;

gxSurface* Screen() {
  gxGraphicsService* s = gxGraphicsService::GetInstance();
  return s ? s->GetScreenSurface() : nullptr;
}

// The screen's content: every 16-bit value, in an order that varies along
// rows and columns.
void Fill(uint8_t* pixels) {
  for (size_t i = 0; i < kScreenBytes; ++i) pixels[i] = uint8_t(i * 31 + (i >> 11));
}

// pixman's images over the same r5g6b5 pixels and a 32-bit target.
struct PixmanPair {
  std::vector<uint16_t> from = std::vector<uint16_t>(size_t(kWidth) * kHeight);
  std::vector<uint32_t> to = std::vector<uint32_t>(size_t(kWidth) * kHeight);
  pixman_image_t* source = nullptr;
  pixman_image_t* target = nullptr;
  PixmanPair() {
    Fill(reinterpret_cast<uint8_t*>(from.data()));
    source = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight, reinterpret_cast<uint32_t*>(from.data()),
                                      kWidth * 2);
    target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, to.data(), kWidth * 4);
  }
  ~PixmanPair() {
    pixman_image_unref(source);
    pixman_image_unref(target);
  }
  PixmanPair(const PixmanPair&) = delete;
  PixmanPair& operator=(const PixmanPair&) = delete;
  void Composite() {
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
  }
};

void BM_Present(benchmark::State& state) {
  gxSurface* screen = Screen();
  for (auto _ : state) benchmark::DoNotOptimize(screen->Present(nullptr));
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_PixmanSrc565To8888(benchmark::State& state) {
  PixmanPair pair;
  for (auto _ : state) {
    pair.Composite();
    benchmark::DoNotOptimize(pair.to.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

// The window after one Present holds what pixman makes of the same pixels.
bool SamePixels() {
  gxSurface* screen = Screen();
  if (!screen->Present(nullptr)) return false;
  const std::vector<uint32_t> window = g_engine->host().Snapshot();
  PixmanPair pair;
  pair.Composite();
  if (window.size() != pair.to.size()) return false;
  for (size_t i = 0; i < window.size(); ++i)
    if ((window[i] & 0xFFFFFF) != (pair.to[i] & 0xFFFFFF)) return false;
  return true;
}

}  // namespace

BENCHMARK(BM_Present);
BENCHMARK(BM_PixmanSrc565To8888);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto engine = std::make_unique<engine::Engine>();
  g_engine = engine.get();
  gxSurface* screen = engine->started() ? Screen() : nullptr;
  if (!screen || !screen->Pixels() || screen->GetWidth() != kWidth || screen->GetHeight() != kHeight ||
      screen->RowBytes() != kWidth * 2) {
    std::fprintf(stderr, "bench_gservice: the engine or its 480x800 screen surface did not start\n");
    return 1;
  }
  Fill(screen->Pixels());
  if (!SamePixels()) {
    std::fprintf(stderr, "bench_gservice: the window after Present differs from pixman's composite\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  engine.reset();
  return 0;
}
