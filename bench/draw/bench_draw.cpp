// A typical UI frame, through the canvas, beside cairo in the same run: a
// 480 x 800 RGB565 screen cleared to white, then 30 rectangles and rounded
// rectangles (buttons, list rows, panels: half of them anti-aliased and
// translucent), 10 linear-gradient bars and 10 bitmaps (64 x 64 icons with
// alpha, five unscaled and five scaled by 1.5). cairo draws the same frame
// into a CAIRO_FORMAT_RGB16_565 surface. Both report milliseconds per
// frame; the ratio printed after the table is ours over cairo's time.
// Goal: within 1.5x of cairo.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/bench_middleware.h"
#include "bench/bench_rates.h"
#include "framework/fwComponentManager.h"
#include "framework/fwShared.h"
#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/shade/gxGradientShader.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "library/components/lbComponentTable.h"
#include "middleware/mwComponent.h"

namespace {

constexpr int kWidth = 480, kHeight = 800;
constexpr int kIcon = 64;
// One pixel in gxFixed's 16.16 units.
constexpr double U = 65536.0;

// Rounds to the nearest fixed-point step: F(1.5) is 98304.
gxFixed F(double v) { return gxFixed(std::lround(v * U)); }

// Edges are in pixels and the colour is not premultiplied. The icon list uses the same type with
// other meanings for some fields.
struct Box {
  double l, t, r, b;
  uint32_t argb;
  bool rounded, anti;
};

// The frame's layout, shared by both drawers.
struct Frame {
  std::vector<Box> boxes;
  std::vector<Box> bars;   // gradients from argb to white
  std::vector<Box> icons;  // l, t and a scale in r
  std::vector<uint32_t> icon;  // premultiplied ARGB, kIcon x kIcon
};

// Uses no random input, so each call builds the same frame and both drawers can be compared and
// timed on one picture.
Frame MakeFrame() {
  Frame f;
  for (int i = 0; i < 30; ++i) {
    // Three columns by ten rows: the last box, i = 29, starts at (320, 690) and ends at (468,
    // 750), inside the screen.
    const double l = 8 + (i % 3) * 156, t = 60 + (i / 3) * 70;
    const bool rounded = i % 2 == 1;
    // Seven of the thirty boxes (i = 3, 7, ... 27) get alpha 0xb0, and all of those are rounded
    // ones. The colour step never carries between channels: i = 29 gives 0xb1875d.
    const uint32_t argb = (i % 4 == 3 ? 0xb0000000u : 0xff000000u) | uint32_t(0x203040 + i * 0x050301);
    f.boxes.push_back(Box{l, t, l + 148, t + 60, argb, rounded, rounded});
  }
  for (int i = 0; i < 10; ++i) {
    // The first five bars fill y = 4 to 58, above the boxes. The others start at 760 and climb by
    // 8 to 728, so some lie over the last row of boxes and the drawing order matters.
    const double t = i < 5 ? 4 + i * 11 : 760 - (i - 5) * 8;
    f.bars.push_back(Box{0, t, double(kWidth), t + (i < 5 ? 10 : 7), 0xff000000u | uint32_t(0x1040a0 + i * 0x0a0408),
                         false, false});
  }
  // Two rows of five, at y = 480 and 600. At scale 1.5 an icon is 96 pixels wide, so the last one,
  // at x = 380, ends at 476.
  for (int i = 0; i < 10; ++i)
    f.icons.push_back(Box{20.0 + (i % 5) * 90, 480.0 + (i / 5) * 120, i < 5 ? 1.0 : 1.5, 0, 0, false, false});
  f.icon.resize(size_t(kIcon) * kIcon);
  for (int y = 0; y < kIcon; ++y)
    for (int x = 0; x < kIcon; ++x) {
      // 31.5 is the middle of the pixel indices 0 to 63.
      const double dx = x - 31.5, dy = y - 31.5;
      const double d = std::sqrt(dx * dx + dy * dy);
      // A disc with a soft edge: opaque up to 28 pixels from the centre, then falling to zero at
      // 31. A distance of 29.5 gives 255 * 1.5 / 3, cut to 127.
      const uint32_t a = d < 28 ? 255 : d < 31 ? uint32_t(255 * (31 - d) / 3) : 0;
      // Each channel is scaled by alpha, as premultiplied pixels require, so none exceeds it.
      const uint32_t r = uint32_t(x * 4) * a / 255, g = uint32_t(y * 4) * a / 255, b = 0x80 * a / 255;
      f.icon[size_t(y) * kIcon + x] = a << 24 | r << 16 | g << 8 | b;
    }
  return f;
}

// Must draw the same shapes in the same order as CairoFrame, since later shapes cover earlier
// ones. The opaque clear makes each frame independent of the one before.
void OursFrame(gxCanvas& c, const Frame& f, const gxRasterBitmap& icon) {
  c.DrawARGB(0xff, 0xff, 0xff, 0xff, 1);  // clear: the source mode
  gxPaint p;
  for (const Box& b : f.boxes) {
    p.color = b.argb;
    p.SetAntiAlias(b.anti);
    const gxRect r = {F(b.l), F(b.t), F(b.r), F(b.b)};
    if (b.rounded) {
      gxPath path;
      path.AddRoundRect(r, F(10), F(10));
      c.DrawPath(path, p);
    } else {
      c.DrawRect(r, p);
    }
  }
  for (const Box& b : f.bars) {
    // Both ends have y = 0, so the colour changes along x only, from the bar's left edge to its
    // right.
    const gxPoint ends[2] = {{F(b.l), 0}, {F(b.r), 0}};
    const uint32_t colors[2] = {b.argb, 0xffffffff};
    gxShader* shader = gx_CreateLinearGradient(ends, colors, nullptr, 2, 0);
    gxPaint g;
    g.SetShader(shader);
    // The creation reference is given up before the draw, so DrawRect relies on the paint holding
    // its own.
    gx_SafeUnref(shader);
    c.DrawRect(gxRect{F(b.l), F(b.t), F(b.r), F(b.b)}, g);
  }
  for (const Box& b : f.icons) {
    if (b.r == 1.0) {
      c.DrawBitmap(icon, F(b.l), F(b.t), nullptr);
    } else {
      // Without Save and Restore the offset and scale of one icon would carry over to the next.
      c.Save();
      c.Translate(F(b.l), F(b.t));
      c.Scale(F(b.r), F(b.r));
      c.DrawBitmap(icon, 0, 0, nullptr);
      c.Restore();
    }
  }
}

// Four quarter circles, clockwise from the top right; y grows downwards, so -pi/2 points up. cairo
// joins successive arcs with straight lines, and closing the path adds the top edge.
void CairoRoundRect(cairo_t* cr, const Box& b, double rad) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, b.r - rad, b.t + rad, rad, -M_PI / 2, 0);
  cairo_arc(cr, b.r - rad, b.b - rad, rad, 0, M_PI / 2);
  cairo_arc(cr, b.l + rad, b.b - rad, rad, M_PI / 2, M_PI);
  cairo_arc(cr, b.l + rad, b.t + rad, rad, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

// cairo takes colours that are not premultiplied, as the boxes hold them, scaled to 0..1: alpha
// 0xb0 becomes about 0.69.
void Rgba(cairo_t* cr, uint32_t argb) {
  cairo_set_source_rgba(cr, ((argb >> 16) & 0xff) / 255.0, ((argb >> 8) & 0xff) / 255.0, (argb & 0xff) / 255.0,
                        (argb >> 24) / 255.0);
}

void CairoFrame(cairo_t* cr, const Frame& f, cairo_surface_t* icon) {
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  // The clear replaced the pixels outright; the translucent boxes need blending again.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  for (const Box& b : f.boxes) {
    cairo_set_antialias(cr, b.anti ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
    Rgba(cr, b.argb);
    if (b.rounded)
      CairoRoundRect(cr, b, 10);
    else
      cairo_rectangle(cr, b.l, b.t, b.r - b.l, b.b - b.t);
    // cairo_fill also empties the path, so the next box starts with a fresh one.
    cairo_fill(cr);
  }
  // The last box is anti-aliased and leaves that setting on; the bars and icons are drawn without
  // it.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (const Box& b : f.bars) {
    cairo_pattern_t* g = cairo_pattern_create_linear(b.l, 0, b.r, 0);
    cairo_pattern_add_color_stop_rgb(g, 0, ((b.argb >> 16) & 0xff) / 255.0, ((b.argb >> 8) & 0xff) / 255.0,
                                     (b.argb & 0xff) / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, 1, 1, 1);
    cairo_set_source(cr, g);
    cairo_rectangle(cr, b.l, b.t, b.r - b.l, b.b - b.t);
    cairo_fill(cr);
    // The context holds its own reference to the source pattern, so this drops just ours.
    cairo_pattern_destroy(g);
  }
  for (const Box& b : f.icons) {
    cairo_save(cr);
    // Translating before scaling keeps the offset in screen pixels; the other way round, x = 20
    // would land at 30 under a scale of 1.5.
    cairo_translate(cr, b.l, b.t);
    cairo_scale(cr, b.r, b.r);
    cairo_set_source_surface(cr, icon, 0, 0);
    // cairo_set_source_surface makes a new pattern with the default filter, so the filter has to
    // be set after it, for each icon.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_rectangle(cr, 0, 0, kIcon, kIcon);
    cairo_fill(cr);
    cairo_restore(cr);
  }
}

// Our screen, the icon's bitmap and a canvas over the screen.
struct OursScreen {
  // The bitmaps point at pixels held elsewhere: the target at this struct's screen, the icon at
  // the frame's vector. The frame must therefore outlive this object and its icon vector must not
  // be resized. The canvas comes last because it is built from the configured target.
  explicit OursScreen(Frame& f) : screen(size_t(kWidth) * kHeight) {
    target.SetConfig(GX_CONFIG_RGB565, kWidth, kHeight, kWidth * 2);
    target.SetPixels(screen.data());
    icon.SetConfig(GX_CONFIG_ARGB8888, kIcon, kIcon, kIcon * 4);
    icon.SetPixels(f.icon.data());
    canvas = new gxCanvas(target);
  }
  // Runs before the members are destroyed, so the canvas is released while its pixels still exist.
  ~OursScreen() { canvas->Unref(); }
  std::vector<uint16_t> screen;
  gxRasterBitmap target, icon;
  gxCanvas* canvas;
};

void BM_OursUiFrame(benchmark::State& state) {
  Frame f = MakeFrame();
  OursScreen s(f);
  for (auto _ : state) {
    OursFrame(*s.canvas, f, s.icon);
    benchmark::DoNotOptimize(s.screen.data());
    benchmark::ClobberMemory();
  }
  // One item is one frame, so the item rate is frames per second, which main turns into
  // milliseconds.
  state.SetItemsProcessed(state.iterations());
}

void BM_CairoUiFrame(benchmark::State& state) {
  Frame f = MakeFrame();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kWidth, kHeight);
  // cairo uses the icon's pixels in place: its ARGB32 is premultiplied and in native byte order,
  // as MakeFrame stores them.
  cairo_surface_t* icon = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(f.icon.data()),
                                                              CAIRO_FORMAT_ARGB32, kIcon, kIcon, kIcon * 4);
  cairo_t* cr = cairo_create(surface);
  for (auto _ : state) {
    CairoFrame(cr, f, icon);
    // Completes any pending drawing inside the timed loop, before the pixels are looked at.
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    benchmark::ClobberMemory();
  }
  cairo_destroy(cr);
  cairo_surface_destroy(icon);
  cairo_surface_destroy(surface);
  state.SetItemsProcessed(state.iterations());
}

// Both drawers' frames once, widened to 8 bits per channel, compared: the
// PSNR in dB (the benchmark times the same picture on both sides).
double FramesAgree() {
  Frame f = MakeFrame();
  OursScreen s(f);
  OursFrame(*s.canvas, f, s.icon);
  const std::vector<uint16_t>& ours = s.screen;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kWidth, kHeight);
  cairo_surface_t* cicon = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(f.icon.data()),
                                                               CAIRO_FORMAT_ARGB32, kIcon, kIcon, kIcon * 4);
  cairo_t* cr = cairo_create(surface);
  CairoFrame(cr, f, cicon);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  // cairo chooses the row length, which may include padding, so its rows are found by stride while
  // ours are packed.
  const int stride = cairo_image_surface_get_stride(surface);
  double sum = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint16_t a = ours[size_t(y) * kWidth + x];
      const uint16_t b = reinterpret_cast<const uint16_t*>(data + ptrdiff_t(y) * stride)[x];
      // Splits 5-6-5 pixels into red, green and blue. The differences are then scaled to 8-bit
      // steps: one step of red or blue counts 8, one of green 4.
      const int d[3] = {int(a >> 11) - int(b >> 11), int((a >> 5) & 63) - int((b >> 5) & 63), int(a & 31) - int(b & 31)};
      sum += double(d[0] * 8) * (d[0] * 8) + double(d[1] * 4) * (d[1] * 4) + double(d[2] * 8) * (d[2] * 8);
    }
  cairo_surface_destroy(cicon);
  cairo_surface_destroy(surface);
  const double mse = sum / (3.0 * kWidth * kHeight);
  // Identical frames would divide by zero, so they report a fixed 99 dB.
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace

int main(int argc, char** argv) {
  // The middleware: the engine heap every rasteriser block comes from.
  if (!bench_StartMiddleware()) return 1;
  const double psnr = FramesAgree();
  std::printf("the two frames agree to %.1f dB PSNR\n", psnr);
  // 25 dB is a mean squared error of about 206, or some 14 of 255 levels per channel; below that
  // the timings would not be of the same picture.
  if (psnr < 25) {
    std::fprintf(stderr, "the frames differ too much to be compared\n");
    return 1;
  }
  // These names must match the ones passed to Rates below.
  benchmark::RegisterBenchmark("BM_OursUiFrame", BM_OursUiFrame)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_CairoUiFrame", BM_CairoUiFrame)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double a = 0, b = 0;
  // The rates are frames per second, so the time ratio is b / a: 500 for ours and 400 for cairo
  // give 2.0 ms, 2.5 ms and 0.80x.
  if (reporter.Rates("BM_OursUiFrame", "BM_CairoUiFrame", &a, &b))
    std::printf("%-20s ours %.3f ms, cairo %.3f ms per frame, ours/cairo time = %.2fx (goal: at most 1.5x)\n",
                "UiFrame480x800", 1000.0 / a, 1000.0 / b, b / a);
  std::fflush(stdout);
  benchmark::Shutdown();
  // The canvases and paths were local to functions that have returned, so the heap can go now.
  bench_StopMiddleware();
  return 0;
}
