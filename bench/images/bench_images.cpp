// PNG decode rates: the PNG decoder beside libpng's simplified API on the
// same 1920x1080 RGB and RGBA files, made at start (smooth gradients with
// some noise, so the files compress like photographs rather than noise).
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/images/gxPngDecoder.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/services/mwMemoryStream.h"
#include "tests/net/engine.h"

namespace {

constexpr int kW = 1920, kH = 1080;
std::vector<uint8_t> g_rgb, g_rgba;

std::vector<uint8_t> MakePng(bool alpha) {
  const int channels = alpha ? 4 : 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(kW) * kH * channels);
  std::mt19937 rng(alpha ? 2 : 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * kW + x) * channels];
      const uint32_t n = rng() & 7;
      p[0] = static_cast<uint8_t>(x * 255 / kW + n);
      p[1] = static_cast<uint8_t>(y * 255 / kH + n);
      p[2] = static_cast<uint8_t>(((x + y) >> 3) + n);
      if (alpha) p[3] = static_cast<uint8_t>(((x / 64 + y / 64) & 1) ? 255 : (x * 7 + y) & 0xff);
    }
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = kW;
  image.height = kH;
  image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
  out.resize(size);
  return out;
}

void Ours(benchmark::State& state, const std::vector<uint8_t>* file) {
  gxPngDecoder decoder;
  mwMemoryStream* stream = mw_NewMemoryStream();
  stream->AddRef();
  stream->Attach(file->data(), static_cast<int32_t>(file->size()));
  for (auto _ : state) {
    int32_t frames = 0;
    gxBitmap* b = decoder.Decode(stream, GX_PIXEL_ARGB8888, stream->Size(), &frames);
    if (!b) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::DoNotOptimize(b->Pixels());
    delete b;
    decoder.Reset();
  }
  stream->Release();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void Libpng(benchmark::State& state, const std::vector<uint8_t>* file) {
  std::vector<uint8_t> out(static_cast<size_t>(kW) * kH * 4);
  for (auto _ : state) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file->data(), file->size())) {
      state.SkipWithError("libpng could not read");
      break;
    }
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
      state.SkipWithError("libpng could not finish");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

}  // namespace

int main(int argc, char** argv) {
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_images: the engine did not start\n");
    return 1;
  }
  g_rgb = MakePng(false);
  g_rgba = MakePng(true);
  if (g_rgb.empty() || g_rgba.empty()) {
    std::fprintf(stderr, "bench_images: the test images could not be made\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_PngDecodeRgb", Ours, &g_rgb)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibpngSimplifiedRgb", Libpng, &g_rgb)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PngDecodeRgba", Ours, &g_rgba)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LibpngSimplifiedRgba", Libpng, &g_rgba)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const struct {
    const char* what;
    const char* ours;
    const char* theirs;
  } pairs[] = {{"PNG 1920x1080 RGB", "BM_PngDecodeRgb", "BM_LibpngSimplifiedRgb"},
               {"PNG 1920x1080 RGBA", "BM_PngDecodeRgba", "BM_LibpngSimplifiedRgba"}};
  std::printf("\n");
  for (const auto& p : pairs) {
    auto a = reporter.rates.find(p.ours);
    auto b = reporter.rates.find(p.theirs);
    if (a == reporter.rates.end() || b == reporter.rates.end() || a->second <= 0) continue;
    std::printf("%-20s ours %7.1f Mpix/s, libpng simplified %7.1f Mpix/s, libpng/ours = %.2fx (goal: within 1.2x)\n",
                p.what, a->second / 1e6, b->second / 1e6, b->second / a->second);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  engine.reset();
  return 0;
}
