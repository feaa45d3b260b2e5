// Bitmap sampling and sprites beside pixman, in the same run:
// - an ARGB8888 sprite (translucent, premultiplied) drawn onto a 480x800
//   RGB565 target by the sprite blitter, against pixman_image_composite32
//   OVER from a8r8g8b8 onto r5g6b5;
// - a 240x400 RGB565 bitmap upscaled 2x with bilinear filtering by the
//   bitmap shader's 16-bit spans into a 480x800 RGB565 target, against
//   pixman SRC with PIXMAN_FILTER_BILINEAR under the same 16.16 transform.
// Both report Mpix/s of the target. The program runs twice: first a copy of
// itself with pixman's SIMD paths off (PIXMAN_DISABLE, pixman's generic C:
// the goal is to stay within 1.5x of it), then itself with pixman as
// shipped.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/raster/shade/gxBitmapShader.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/blit/gxSpriteBlitters.h"

namespace {

// Width and height of the target in every benchmark. The bilinear source is half of each, 240x400,
// so both must stay even for the 2x scale to cover the target exactly. kW must also be a multiple
// of 4, because kW serves as that source's stride in bytes and pixman takes strides in whole
// 32-bit words.
constexpr int kW = 480, kH = 800;

std::vector<uint32_t> Sprite8888() {
  std::mt19937 rng(3);
  std::vector<uint32_t> px(size_t(kW) * kH);
  for (uint32_t& p : px) {
    const uint32_t a = rng() % 256;
    // Each colour is drawn from 0 to a, which keeps the pixel premultiplied: a = 128 takes the
    // remainder by 129, giving 0 to 128, and a = 0 takes it by 1, giving a fully clear pixel.
    p = a << 24 | (rng() % (a + 1)) << 16 | (rng() % (a + 1)) << 8 | (rng() % (a + 1));
  }
  return px;
}

// Every 16-bit value is a valid 565 pixel, so the generator's low bits serve as they are. Equal
// sizes and seeds give equal pixels, which is how both sides of a pair get the same input.
std::vector<uint16_t> Pixels565(int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint16_t> px(size_t(w) * h);
  for (uint16_t& p : px) p = uint16_t(rng());
  return px;
}

void OursSprite(benchmark::State& state) {
  std::vector<uint32_t> src = Sprite8888();
  std::vector<uint16_t> dst = Pixels565(kW, kH, 4);
  gxRasterBitmap source, target;
  source.SetConfig(GX_CONFIG_ARGB8888, kW, kH);
  source.SetPixels(src.data());
  target.SetConfig(GX_CONFIG_RGB565, kW, kH);
  target.SetPixels(dst.data());
  gxPaint paint;
  // Handed to the chooser as the blitter's memory, so it has to outlive the blitter, which is
  // ended below by a direct destructor call and not by delete.
  gxBlitterStorage storage;
  gxSpriteBlitter* blitter = gx_ChooseSprite565(source, paint, storage.bytes);
  blitter->Setup(target, 0, 0, paint);
  for (auto _ : state) {
    // The target is not refilled between iterations: each pass blends over the last result, as the
    // pixman loop does too.
    blitter->FillRect(0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  blitter->~gxSpriteBlitter();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void PixmanOver(benchmark::State& state) {
  std::vector<uint32_t> src = Sprite8888();
  std::vector<uint16_t> dst = Pixels565(kW, kH, 4);
  // Strides are in bytes: 1920 for the 32-bit sprite, 960 for the 565 target. The images borrow
  // the vectors' memory, so the vectors must live until both are unreferenced.
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, src.data(), kW * 4);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(dst.data()), kW * 2);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void OursBilinear(benchmark::State& state) {
  std::vector<uint16_t> src = Pixels565(kW / 2, kH / 2, 5), dst(size_t(kW) * kH);
  gxRasterBitmap source, target;
  source.SetConfig(GX_CONFIG_RGB565, kW / 2, kH / 2);
  source.SetPixels(src.data());
  target.SetConfig(GX_CONFIG_RGB565, kW, kH);
  target.SetPixels(dst.data());
  gxBitmapShader shader(source, GX_TILE_CLAMP, GX_TILE_CLAMP);  // lives here: never released
  shader.Ref();
  gxPaint paint;
  paint.SetFlags(GX_PAINT_FILTER_BITMAP);
  gxMatrix up;
  // 2.0 in 16.16, mapping source to device; pixman's transform runs the other way and gets 0x8000,
  // which is 0.5.
  up.SetScale(0x20000, 0x20000);
  // Without the filter check, a shader that fell back to unfiltered sampling would be timed
  // against pixman's bilinear.
  if (!shader.PrepareToDraw(target, paint, up) || !shader.Sampler().filter) {
    state.SkipWithError("the shader did not set up a bilinear state");
    return;
  }
  shader.BeginShading(target, paint);
  for (auto _ : state) {
    // One span per target row; row 2 starts at dst[960].
    for (int y = 0; y < kH; ++y) shader.ComputeSpan16(0, y, &dst[size_t(y) * kW], kW);
    benchmark::ClobberMemory();
  }
  shader.EndShading();
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

void PixmanBilinear(benchmark::State& state) {
  std::vector<uint16_t> src = Pixels565(kW / 2, kH / 2, 5), dst(size_t(kW) * kH);
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_r5g6b5, kW / 2, kH / 2, reinterpret_cast<uint32_t*>(src.data()), kW);
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(dst.data()), kW * 2);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, 0x8000, 0x8000);  // device to source: halve
  pixman_image_set_transform(s, &t);
  pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  // Repeats the edge pixels outward, the counterpart of GX_TILE_CLAMP on our side.
  pixman_image_set_repeat(s, PIXMAN_REPEAT_PAD);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kW, kH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(s);
  pixman_image_unref(d);
  state.SetItemsProcessed(state.iterations() * kW * kH);
}

}  // namespace

int main(int argc, char** argv) {
  const bool generic = std::getenv("CORVANE_BENCH_SAMPLING_GENERIC") != nullptr;
  // The variable marks the copy, which skips this call and so does not start another copy of
  // itself. A failed copy is only reported; the run as shipped still follows.
  if (!generic && !RunWithPixmanGeneric(argv, "CORVANE_BENCH_SAMPLING_GENERIC"))
    std::fprintf(stderr, "bench_sampling: the run with pixman's generic C failed\n");
  std::fflush(stdout);
  benchmark::RegisterBenchmark("BM_Sprite8888To565", OursSprite);
  benchmark::RegisterBenchmark("BM_PixmanOver8888To565", PixmanOver);
  benchmark::RegisterBenchmark("BM_BitmapShaderBilinear2x565", OursBilinear);
  benchmark::RegisterBenchmark("BM_PixmanBilinear2x565", PixmanBilinear);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\npixman: %s\n", generic ? "SIMD paths off (PIXMAN_DISABLE=\"sse2 ssse3\"): generic C" : "as shipped");
  const struct {
    const char* what;
    const char* ours;
    const char* theirs;
  } pairs[] = {{"sprite ARGB8888 -> RGB565 480x800", "BM_Sprite8888To565", "BM_PixmanOver8888To565"},
               {"bilinear 2x RGB565 240x400", "BM_BitmapShaderBilinear2x565", "BM_PixmanBilinear2x565"}};
  for (const auto& p : pairs) {
    double a = 0, b = 0;
    if (!reporter.Rates(p.ours, p.theirs, &a, &b)) continue;
    // The rates are target pixels per second, 384,000 per iteration. The ratio is ours over
    // pixman, so higher is better for us: 200 against 300 Mpix/s prints 0.67x, the edge of the
    // goal. Missing it does not change the exit code.
    std::printf("%-36s ours %8.1f Mpix/s, pixman %8.1f Mpix/s, ours/pixman = %.2fx%s\n", p.what, a / 1e6,
                b / 1e6, a / b,
                generic ? " (goal: at least 0.67x, within 1.5x of the generic C)" : "");
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
