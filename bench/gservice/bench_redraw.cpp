// A screen redraw through the graphics context on the 480x800 RGB565 screen
// surface: clear, then 50 rectangles filled with two-stop linear gradient
// brushes and framed by 3-pixel pens; beside cairo drawing the same on a
// CAIRO_FORMAT_RGB16_565 image surface (aliased, as ours). Milliseconds per
// redraw, in the same run; Present itself is measured by bench_gservice.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/service/gxGraphics.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "tests/common/net/engine.h"

namespace {

constexpr int kWidth = 480, kHeight = 800, kRects = 50;
// One in 16.16 fixed point. Gradient ends are pixels times U, and stop offsets run from 0 to U
// where cairo's run from 0.0 to 1.0. The largest right edge, 478, becomes 31,326,208 and fits in
// 32 bits.
constexpr int32_t U = 0x10000;

struct Box {
  int left, top, right, bottom;
  uint32_t from, to, pen;  // ARGB
};

// The fixed seed gives the same boxes in every run, provided the order of the draws is kept. Boxes
// are 20 to 79 wide and 20 to 99 high. The right edge stays below 480, but the bottom can reach
// 818, so some boxes may be cut off by the screen edge.
std::vector<Box> Boxes() {
  std::mt19937 rng(11);
  std::vector<Box> out;
  for (int i = 0; i < kRects; ++i) {
    Box b;
    b.left = int(rng() % 400);
    b.top = int(rng() % 720);
    b.right = b.left + 20 + int(rng() % 60);
    b.bottom = b.top + 20 + int(rng() % 80);
    // Alpha is forced to 255 for all three colours, which lets the cairo side pass only red, green
    // and blue.
    b.from = 0xff000000u | (rng() & 0xffffff);
    b.to = 0xff000000u | (rng() & 0xffffff);
    b.pen = 0xff000000u | (rng() & 0xffffff);
    out.push_back(b);
  }
  return out;
}

// Shared by main and both benchmarks. ramps[i] belongs to boxes[i], so the two must keep the same
// order and length. The raw graphics and ramps pointers are deleted by main, while screen is
// borrowed from the graphics service.
struct World {
  std::unique_ptr<engine::Engine> engine;
  gxSurface* screen = nullptr;
  gxGraphics* graphics = nullptr;
  std::vector<Box> boxes = Boxes();
  std::vector<gxLinearGradientBrush*> ramps;
};

World& TheWorld() {
  static World w;
  return w;
}

// Canvas colour word of an ARGB colour.
uint32_t CanvasWord(uint32_t argb) {
  // Red and blue change places and alpha is inverted, so opaque is 0 in the top byte: 0xff112233
  // becomes 0x00332211.
  return ((argb >> 16) & 0xff) | (argb & 0xff00) | ((argb & 0xff) << 16) | ((255u - (argb >> 24)) << 24);
}

void Redraw(World& w) {
  gxGraphics& g = *w.graphics;
  g.State().fillBrush.SetSolid(0xffffffffu);
  // The brush was changed directly through State(), so the context has to be told that its fill is
  // out of date. The same pair of steps is repeated for each gradient below.
  g.MarkDirty(GX_DIRTY_FILL);
  const fwRect all(0, 0, kWidth, kHeight);
  // Fill only, so the pen left over from the previous redraw draws no frame around the screen.
  g.DrawRect(&all, GX_DRAW_FILL);
  for (size_t i = 0; i < w.boxes.size(); ++i) {
    const Box& b = w.boxes[i];
    g.State().fillBrush.SetGradient(w.ramps[i]);
    g.MarkDirty(GX_DIRTY_FILL);
    const gxPenRecord pen = {CanvasWord(b.pen), 3};
    g.SetPen(&pen);
    const fwRect r(b.left, b.top, b.right, b.bottom);
    g.DrawRect(&r, GX_DRAW_BOTH);
  }
}

void OursRedraw(benchmark::State& state) {
  World& w = TheWorld();
  for (auto _ : state) Redraw(w);
  benchmark::DoNotOptimize(w.screen->Pixels());
  // One item is one redraw, so the reported rate is redraws per second, which main turns back into
  // milliseconds.
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void CairoRedraw(benchmark::State& state) {
  World& w = TheWorld();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kWidth, kHeight);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  std::vector<cairo_pattern_t*> ramps;
  // The patterns are made before the timed loop, just as main makes our ramps in advance, so
  // neither side is timed on building brushes. Both ends have y = 0, which makes the colour change
  // only from left to right.
  for (const Box& b : w.boxes) {
    cairo_pattern_t* p = cairo_pattern_create_linear(b.left, 0, b.right, 0);
    for (auto [at, c] : {std::pair{0.0, b.from}, {1.0, b.to}})
      cairo_pattern_add_color_stop_rgb(p, at, ((c >> 16) & 0xff) / 255.0, ((c >> 8) & 0xff) / 255.0, (c & 0xff) / 255.0);
    ramps.push_back(p);
  }
  for (auto _ : state) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_line_width(cr, 3);
    for (size_t i = 0; i < w.boxes.size(); ++i) {
      const Box& b = w.boxes[i];
      cairo_rectangle(cr, b.left, b.top, b.right - b.left, b.bottom - b.top);
      cairo_set_source(cr, ramps[i]);
      // The path is kept so that the stroke below can follow the same rectangle. The stroke then
      // clears it, and the next box starts with an empty path.
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, ((b.pen >> 16) & 0xff) / 255.0, ((b.pen >> 8) & 0xff) / 255.0, (b.pen & 0xff) / 255.0);
      cairo_stroke(cr);
    }
    // Any drawing cairo still holds back is completed inside the timed iteration.
    cairo_surface_flush(s);
  }
  benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
  state.SetItemsProcessed(int64_t(state.iterations()));
  for (cairo_pattern_t* p : ramps) cairo_pattern_destroy(p);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

struct Pair {
  const char* ours;
  const char* theirs;
  const char* what;
  double goal;  // ours' time at most goal x theirs
};
// The names must match those registered in main exactly. A pair whose rates cannot be found is
// skipped without a message.
const Pair kPairs[] = {
    {"BM_RedrawOurs", "BM_RedrawCairo", "redraw (clear + 50 pen/gradient rectangles)", 1.5},
};

}  // namespace

int main(int argc, char** argv) {
  World& w = TheWorld();
  // The engine has to be running before the graphics service is asked for its screen surface.
  w.engine = std::make_unique<engine::Engine>();
  if (!w.engine->started()) {
    std::fprintf(stderr, "bench_redraw: the engine did not start\n");
    return 1;
  }
  gxGraphicsService* service = gxGraphicsService::GetInstance();
  w.screen = service ? static_cast<gxSurface*>(service->GetDecoder(0)) : nullptr;
  w.graphics = new gxGraphics();
  // The null test comes first because SetTarget needs a surface. The size is checked since the
  // boxes and the cairo surface are laid out for exactly 480 x 800.
  if (!w.screen || w.graphics->SetTarget(w.screen) != GX_OK || w.screen->Width() != kWidth ||
      w.screen->Height() != kHeight) {
    std::fprintf(stderr, "bench_redraw: no 480x800 screen surface\n");
    return 1;
  }
  for (const Box& b : w.boxes) {
    auto* ramp = new gxLinearGradientBrush();
    ramp->SetStart(b.left * U, 0);
    ramp->SetEnd(b.right * U, 0);
    ramp->AddStop(0, gxColor(b.from));
    ramp->AddStop(U, gxColor(b.to));
    w.ramps.push_back(ramp);
  }
  benchmark::RegisterBenchmark("BM_RedrawOurs", OursRedraw)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_RedrawCairo", CairoRedraw)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const Pair& p : kPairs) {
    double a = 0, b = 0;
    if (!reporter.Rates(p.ours, p.theirs, &a, &b)) continue;
    // 250 redraws per second are 4 ms each. The ratio is of times, so a value above 1 means ours
    // is slower.
    const double oursMs = 1000.0 / a, theirsMs = 1000.0 / b;
    std::printf("%s: %.3f ms beside %.3f ms, ours/theirs = %.2fx (goal: at most %.1fx)\n", p.what, oursMs, theirsMs,
                oursMs / theirsMs, p.goal);
  }
  std::fflush(stdout);
  for (gxLinearGradientBrush* r : w.ramps) delete r;
  // The context draws on the engine's screen surface, so it goes before the engine. The engine is
  // reset here explicitly because World is static and would otherwise keep it until after main has
  // returned.
  delete w.graphics;
  w.engine.reset();
  benchmark::Shutdown();
  return 0;
}
