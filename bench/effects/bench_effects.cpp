// The effects' hot paths beside a well-known implementation, in one run:
// - gradient spans over a 480x800 area (ComputeSpan, premultiplied 32-bit)
//   for linear and concentric radial gradients, clamped and repeated, with
//   pixman_image_composite32(SRC) of the same gradient into a8r8g8b8 (the
//   two are checked first to give the same colours, within the steps of a
//   256-entry colour table);
// - gx_BlurMask of a 480x800 A8 mask, integer and fractional radii, with a
//   straightforward separable box blur (running sums, two passes) of the
//   same box size.
// Pixels per second; the ratio lines follow the table.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/scan/gxMaskBlur.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "tests/common/net/engine.h"

namespace {

constexpr int W = 480, H = 800;
constexpr int32_t U = 0x10000;
const uint32_t kColors[3] = {0xffff0000, 0xff00ff00, 0xff0000ff};

struct Gradient {
  const char* name;
  bool radial;
  int tile;
  pixman_repeat_t repeat;
};
const Gradient kGradients[] = {
    {"LinearClamp", false, 0, PIXMAN_REPEAT_PAD},
    {"LinearRepeat", false, 1, PIXMAN_REPEAT_NORMAL},
    {"RadialClamp", true, 0, PIXMAN_REPEAT_PAD},
    {"RadialRepeat", true, 1, PIXMAN_REPEAT_NORMAL},
};

// Our gradient's shader, ready to compute spans; null when it could not be
// set up.
gxShader* OurShader(const Gradient* g) {
  gxShader* s;
  if (g->radial) {
    s = gx_CreateRadialGradient(gxPoint{240 * U, 400 * U}, 300 * U, kColors, nullptr, 3, g->tile);
  } else {
    const gxPoint pts[2] = {{0, 0}, {300 * U, 500 * U}};
    s = gx_CreateLinearGradient(pts, kColors, nullptr, 3, g->tile);
  }
  gxRasterBitmap target;
  target.SetConfig(GX_CONFIG_ARGB8888, W, H);
  gxPaint paint;
  gxMatrix identity;
  if (s && !s->PrepareToDraw(target, paint, identity)) {
    s->Unref();
    s = nullptr;
  }
  return s;
}

void OursGradient(benchmark::State& state, const Gradient* g) {
  gxShader* s = OurShader(g);
  if (!s) {
    state.SkipWithError("the shader could not be set up");
    return;
  }
  std::vector<uint32_t> out(size_t(W) * H);
  for (auto _ : state) {
    for (int y = 0; y < H; ++y) s->ComputeSpan(0, y, &out[size_t(y) * W], W);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * W * H);
  s->Unref();
}

// pixman's image of the same gradient.
pixman_image_t* PixmanSource(const Gradient* g) {
  pixman_gradient_stop_t stops[3];
  for (int i = 0; i < 3; ++i) {
    stops[i].x = pixman_fixed_t(i * 0x8000);
    stops[i].color = pixman_color_t{uint16_t(((kColors[i] >> 16) & 0xff) * 257),
                                    uint16_t(((kColors[i] >> 8) & 0xff) * 257), uint16_t((kColors[i] & 0xff) * 257),
                                    0xffff};
  }
  pixman_image_t* src;
  if (g->radial) {
    pixman_point_fixed_t c = {240 * U, 400 * U};
    src = pixman_image_create_radial_gradient(&c, &c, 0, 300 * U, stops, 3);
  } else {
    pixman_point_fixed_t p1 = {0, 0}, p2 = {300 * U, 500 * U};
    src = pixman_image_create_linear_gradient(&p1, &p2, stops, 3);
  }
  pixman_image_set_repeat(src, g->repeat);
  return src;
}

void PixmanGradient(benchmark::State& state, const Gradient* g) {
  pixman_image_t* src = PixmanSource(g);
  std::vector<uint32_t> out(size_t(W) * H);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, out.data(), W * 4);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * W * H);
  pixman_image_unref(dst);
  pixman_image_unref(src);
}

constexpr int kGradientTolerance = 8;

// Pixels of the two gradients whose channels differ by more than
// `tolerance` (each side rounds its colour steps its own way).
size_t GradientDifferences(const Gradient* g, int tolerance, uint32_t* oursAt, uint32_t* theirsAt) {
  std::vector<uint32_t> ours(size_t(W) * H), theirs(size_t(W) * H);
  gxShader* s = OurShader(g);
  if (!s) return ours.size();
  for (int y = 0; y < H; ++y) s->ComputeSpan(0, y, &ours[size_t(y) * W], W);
  s->Unref();
  pixman_image_t* src = PixmanSource(g);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, W, H, theirs.data(), W * 4);
  pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
  pixman_image_unref(dst);
  pixman_image_unref(src);
  size_t differ = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    for (int shift = 0; shift < 32; shift += 8) {
      if (std::abs(int((ours[i] >> shift) & 0xff) - int((theirs[i] >> shift) & 0xff)) > tolerance) {
        if (differ++ == 0) {
          *oursAt = ours[i];
          *theirsAt = theirs[i];
        }
        break;
      }
    }
  }
  return differ;
}

// A mask like a UI's: rounded shapes and text-like strokes.
std::vector<uint8_t> Mask() {
  std::vector<uint8_t> m(size_t(W) * H, 0);
  std::mt19937 rng(7);
  for (int k = 0; k < 60; ++k) {
    const int x0 = int(rng() % W), y0 = int(rng() % H), w = 10 + int(rng() % 120), h = 4 + int(rng() % 60);
    const uint8_t v = uint8_t(128 + rng() % 128);
    for (int y = y0; y < std::min(H, y0 + h); ++y)
      for (int x = x0; x < std::min(W, x0 + w); ++x) m[size_t(y) * W + x] = v;
  }
  return m;
}

struct Radius {
  const char* name;
  gxFixed radius;
};
const Radius kRadii[] = {{"R3", 3 * U}, {"R2_5", 2 * U + U / 2}, {"R8", 8 * U}};

void OursBlur(benchmark::State& state, const Radius* r) {
  std::vector<uint8_t> pixels = Mask();
  const gxMask src = {pixels.data(), {0, 0, W, H}, uint16_t(W), gxMask::kA8};
  for (auto _ : state) {
    gxMask out = {};
    if (!gx_BlurMask(&out, src, r->radius, GX_BLUR_NORMAL)) {
      state.SkipWithError("blur failed");
      return;
    }
    benchmark::DoNotOptimize(out.image);
    gx_FreeMaskImage(out.image);
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}

// The plain separable box blur of side 2 * pad + 1 over the grown bounds:
// a running sum along each row, then along each column.
void SeparableBlur(benchmark::State& state, const Radius* r) {
  std::vector<uint8_t> pixels = Mask();
  const int pad = (r->radius + 0xffff) >> 16, side = 2 * pad + 1;
  const int ow = W + 2 * pad, oh = H + 2 * pad;
  std::vector<uint32_t> rows(size_t(ow) * H);
  std::vector<uint8_t> out(size_t(ow) * oh);
  const uint32_t scale = (1u << 24) / uint32_t(side * side);
  for (auto _ : state) {
    for (int y = 0; y < H; ++y) {
      const uint8_t* s = &pixels[size_t(y) * W];
      uint32_t* d = &rows[size_t(y) * ow];
      uint32_t sum = 0;
      for (int x = 0; x < ow; ++x) {
        if (x < W) sum += s[x];
        if (x - side >= 0 && x - side < W) sum -= s[x - side];
        d[x] = sum;
      }
    }
    for (int x = 0; x < ow; ++x) {
      uint32_t sum = 0;
      for (int y = 0; y < oh; ++y) {
        if (y < H) sum += rows[size_t(y) * ow + x];
        if (y - side >= 0 && y - side < H) sum -= rows[size_t(y - side) * ow + x];
        out[size_t(y) * ow + x] = uint8_t((uint64_t(sum) * scale) >> 24);
      }
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}

}  // namespace

int main(int argc, char** argv) {
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_effects: the engine did not start\n");
    return 1;
  }
  // Both sides make the same gradient before either is timed: colours
  // within the steps of a 256-entry colour table.
  for (const Gradient& g : kGradients) {
    uint32_t ours = 0, theirs = 0;
    const size_t differ = GradientDifferences(&g, kGradientTolerance, &ours, &theirs);
    // Where a repeated gradient wraps, a pixel may fall on either side of
    // the seam: up to one in a hundred may differ wholly.
    if (differ > size_t(W) * H / 100) {
      std::fprintf(stderr, "bench_effects: %s: %zu of %d pixels differ from pixman's (first: %08x, pixman %08x)\n",
                   g.name, differ, W * H, unsigned(ours), unsigned(theirs));
      return 1;
    }
  }
  for (const Gradient& g : kGradients) {
    benchmark::RegisterBenchmark((std::string("BM_Gradient") + g.name).c_str(), OursGradient, &g);
    benchmark::RegisterBenchmark((std::string("BM_PixmanGradient") + g.name).c_str(), PixmanGradient, &g);
  }
  for (const Radius& r : kRadii) {
    benchmark::RegisterBenchmark((std::string("BM_BlurMask") + r.name).c_str(), OursBlur, &r);
    benchmark::RegisterBenchmark((std::string("BM_SeparableBoxBlur") + r.name).c_str(), SeparableBlur, &r);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const Gradient& g : kGradients) {
    double a = 0, b = 0;
    if (!reporter.Rates(std::string("BM_Gradient") + g.name,
                        std::string("BM_PixmanGradient") + g.name, &a, &b))
      continue;
    std::printf("gradient %-13s %8.1f Mpix/s, pixman %8.1f Mpix/s, ours/pixman = %.2fx\n", g.name, a / 1e6,
                b / 1e6, a / b);
  }
  for (const Radius& r : kRadii) {
    double a = 0, b = 0;
    if (!reporter.Rates(std::string("BM_BlurMask") + r.name,
                        std::string("BM_SeparableBoxBlur") + r.name, &a, &b))
      continue;
    std::printf("blur 480x800 A8 %-5s %8.1f Mpix/s, separable box blur %8.1f Mpix/s, ours/separable = %.2fx\n",
                r.name, a / 1e6, b / 1e6, a / b);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  engine.reset();
  return 0;
}
