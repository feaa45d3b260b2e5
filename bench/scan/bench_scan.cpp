// Scan conversion, strokes and regions beside cairo and pixman, in one run:
// - a 200-px anti-aliased circle, and a 1000-edge star aliased and
//   anti-aliased, filled into ARGB8888 with a solid colour (cairo fills the
//   same paths into an ARGB32 surface);
// - a 1000-segment polyline stroked 3 px wide with round joins and filled
//   anti-aliased (cairo_stroke of the same polyline);
// - the union of 1000 random rectangles one at a time (pixman_region32).
// Goals: fills and strokes within 2x of cairo, region unions within 1.5x of
// pixman. Ratios are ours/anchor rates.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_middleware.h"
#include "bench/bench_rates.h"
#include "framework/fwComponentManager.h"
#include "framework/fwShared.h"
#include "graphics/raster/scan/gxAntiFill.h"
#include "graphics/raster/blit/gxBlitter8888.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/scan/gxScan.h"
#include "graphics/raster/geometry/gxStroke.h"
#include "library/components/lbComponentTable.h"
#include "middleware/mwComponent.h"

namespace {

constexpr int kSide = 512;
constexpr int32_t U = 0x10000;

struct Shape {
  std::vector<double> xy;  // polyline / polygon points
  bool circle = false;
};

Shape Star() {
  Shape s;
  for (int i = 0; i < 1000; ++i) {
    const double a = 2 * M_PI * i / 1000, r = i % 2 ? 250 : 90;
    s.xy.push_back(256 + r * std::cos(a));
    s.xy.push_back(256 + r * std::sin(a));
  }
  return s;
}

Shape Polyline() {
  Shape s;
  std::mt19937 rng(7);
  double x = 256, y = 256;
  for (int i = 0; i <= 1000; ++i) {
    s.xy.push_back(x);
    s.xy.push_back(y);
    x = std::fmin(500, std::fmax(12, x + double(int(rng() % 41) - 20)));
    y = std::fmin(500, std::fmax(12, y + double(int(rng() % 41) - 20)));
  }
  return s;
}

gxPath ToPath(const Shape& s, bool close) {
  gxPath p;
  for (size_t i = 0; i < s.xy.size(); i += 2) {
    const gxFixed x = gxFixed(std::lround(s.xy[i] * U)), y = gxFixed(std::lround(s.xy[i + 1] * U));
    if (i == 0) p.MoveTo(x, y);
    else p.LineTo(x, y);
  }
  if (close) p.Close();
  return p;
}

void ToCairo(cairo_t* cr, const Shape& s) {
  for (size_t i = 0; i < s.xy.size(); i += 2) {
    if (i == 0) cairo_move_to(cr, s.xy[i], s.xy[i + 1]);
    else cairo_line_to(cr, s.xy[i], s.xy[i + 1]);
  }
}

struct Target {
  gxRasterBitmap bitmap;
  gxPaint paint;
  Target() {
    bitmap.SetConfig(GX_CONFIG_ARGB8888, kSide, kSide);
    bitmap.AllocPixels();
    paint.color = 0xff3060c0;
  }
};

enum Case { kCircleAnti, kStarAliased, kStarAnti, kStroke };

void Ours(benchmark::State& state, Case c) {
  Target t;
  gxColorBlitter8888 blitter(t.bitmap, t.paint);
  gxRasterRegion clip;
  clip.SetRectLTRB(0, 0, kSide, kSide);
  gxPath path;
  if (c == kCircleAnti) path.AddCircle(256 * U, 256 * U, 100 * U);
  else if (c == kStroke) path = ToPath(Polyline(), false);
  else path = ToPath(Star(), true);
  for (auto _ : state) {
    if (c == kStroke) {
      gxPath outline;
      gxStrokeParams params = {3 * U, 4 * U, GX_CAP_BUTT, GX_JOIN_ROUND, 0};
      gxStroke::StrokePath(params, path, &outline);
      gx_FillAntiPath(outline, clip, &blitter);
    } else if (c == kStarAliased) {
      gx_RasterizePath(path, clip, &blitter);
    } else {
      gx_FillAntiPath(path, clip, &blitter);
    }
    benchmark::DoNotOptimize(t.bitmap.Pixels());
  }
  state.SetItemsProcessed(state.iterations());
}

void Cairo(benchmark::State& state, Case c) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.75, 0.38, 0.19);
  cairo_set_antialias(cr, c == kStarAliased ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_DEFAULT);
  const Shape star = Star(), line = Polyline();
  cairo_set_line_width(cr, 3);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (auto _ : state) {
    if (c == kCircleAnti) {
      cairo_arc(cr, 256, 256, 100, 0, 2 * M_PI);
      cairo_fill(cr);
    } else if (c == kStroke) {
      ToCairo(cr, line);
      cairo_stroke(cr);
    } else {
      ToCairo(cr, star);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    cairo_surface_flush(s);
  }
  state.SetItemsProcessed(state.iterations());
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

std::vector<gxIRect> RandomRects() {
  std::mt19937 rng(3);
  std::vector<gxIRect> v;
  for (int i = 0; i < 1000; ++i) {
    const int x = int(rng() % 1000), y = int(rng() % 1000);
    v.push_back(gxIRect{x, y, x + 1 + int(rng() % 60), y + 1 + int(rng() % 60)});
  }
  return v;
}

void OursUnion(benchmark::State& state) {
  const std::vector<gxIRect> rects = RandomRects();
  for (auto _ : state) {
    gxRasterRegion r;
    for (const gxIRect& x : rects) gxRasterRegion::CombineRect(&r, r, x, GX_REGION_UNION);
    benchmark::DoNotOptimize(r.Bounds());
  }
  state.SetItemsProcessed(state.iterations());
}

void PixmanUnionOnce(const std::vector<gxIRect>& rects) {
  pixman_region32_t r;
  pixman_region32_init(&r);
  for (const gxIRect& x : rects)
    pixman_region32_union_rect(&r, &r, x.left, x.top, x.right - x.left, x.bottom - x.top);
  benchmark::DoNotOptimize(pixman_region32_extents(&r));
  pixman_region32_fini(&r);
}

void PixmanUnion(benchmark::State& state) {
  const std::vector<gxIRect> rects = RandomRects();
  // pixman's rectangle arrays come from malloc, which maps a block above its
  // threshold on its own and gives it back on free; the threshold (and the
  // size the heap keeps when it shrinks) rises only after such a block is
  // freed. Until then every array the union outgrows is mapped afresh and
  // faulted in page by page, tens of times slower, so whether an earlier
  // benchmark of the program happened to free a large block (cairo's
  // surfaces do) would decide the figure. A large block freed here, and one
  // untimed pass, give the warm heap of a running program every time.
  void* large = std::malloc(size_t(8) << 20);
  if (large) std::memset(large, 0, size_t(8) << 20);
  benchmark::DoNotOptimize(large);
  std::free(large);
  PixmanUnionOnce(rects);
  for (auto _ : state) PixmanUnionOnce(rects);
  state.SetItemsProcessed(state.iterations());
}

const struct {
  const char* name;
  Case c;
} kCases[] = {{"CircleAnti200", kCircleAnti}, {"Star1000Aliased", kStarAliased}, {"Star1000Anti", kStarAnti},
              {"Polyline1000Stroke", kStroke}};

}  // namespace

int main(int argc, char** argv) {
  // The middleware: the engine heap every rasteriser block comes from.
  if (!bench_StartMiddleware()) return 1;
  for (const auto& k : kCases) {
    benchmark::RegisterBenchmark((std::string("BM_Ours") + k.name).c_str(), Ours, k.c);
    benchmark::RegisterBenchmark((std::string("BM_Cairo") + k.name).c_str(), Cairo, k.c);
  }
  benchmark::RegisterBenchmark("BM_OursUnion1000", OursUnion);
  benchmark::RegisterBenchmark("BM_PixmanUnion1000", PixmanUnion);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& k : kCases) {
    double a = 0, b = 0;
    if (!reporter.Rates(std::string("BM_Ours") + k.name, std::string("BM_Cairo") + k.name, &a, &b)) continue;
    std::printf("%-20s ours %9.1f/s, cairo %9.1f/s, ours/cairo = %.2fx (goal: at least 0.5x)\n", k.name, a,
                b, a / b);
  }
  double a = 0, b = 0;
  if (reporter.Rates("BM_OursUnion1000", "BM_PixmanUnion1000", &a, &b))
    std::printf("%-20s ours %9.1f/s, pixman %9.1f/s, ours/pixman = %.2fx (goal: at least 0.67x)\n", "Union1000",
                a, b, a / b);
  std::fflush(stdout);
  benchmark::Shutdown();
  bench_StopMiddleware();
  return 0;
}
