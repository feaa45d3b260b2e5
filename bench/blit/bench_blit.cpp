// The blitters' hot paths beside pixman, in the same run, on a 480x800
// target (Mpix/s over the whole target):
// - an opaque RGB565 fill (gxColorBlitter565::FillRect) beside pixman_fill;
// - the platform layer's GDI FillRect into a 32-bit DIB section (the fill of
//   a window's background erase) beside pixman_fill of 32-bit pixels;
// - a translucent colour through coverage runs with anti-aliased edges
//   (FillCoverageRuns, one row at a time) onto RGB565 and ARGB8888 beside
//   pixman OVER of a solid source through an a8 mask of the same coverage;
// - plain copies of RGB565 rectangles (the opaque 565 sprite, as a drawn
//   bitmap takes it: chosen, set up and filled per rectangle) of widths 1 to
//   1000 pixels (rows of 2 to 2000 bytes) at unaligned places, beside
//   pixman SRC of the same rectangles between two r5g6b5 images; before
//   timing, one pass of each is checked to leave the same pixels.
// The program runs twice: first a copy of itself with pixman's SIMD paths
// off (PIXMAN_DISABLE="sse2 ssse3", which pixman reads when it loads: its
// generic C, against which the goals are set), then itself with pixman as
// shipped.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "graphics/raster/blit/gxBlitter565.h"
#include "graphics/raster/blit/gxBlitter8888.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "platform/win32/win32.h"

namespace {

constexpr int kWidth = 480, kHeight = 800;
constexpr uint32_t kOpaque = 0xff3080c0, kTranslucent = 0xa0ff8040;

// Per row: a margin without coverage, a left edge pixel, the inside at full
// coverage, a right edge pixel, a margin; the edges move from row to row.
struct Coverage {
  std::vector<uint8_t> bytes;   // kHeight rows of kWidth + 1
  std::vector<int16_t> runs;    // kHeight rows of kWidth + 1
  std::vector<uint8_t> mask;    // the same coverage as an a8 image
  Coverage() : bytes(size_t(kHeight) * (kWidth + 1)), runs(size_t(kHeight) * (kWidth + 1)), mask(size_t(kHeight) * kWidth) {
    std::mt19937 rng(3);
    for (int y = 0; y < kHeight; ++y) {
      uint8_t* c = &bytes[size_t(y) * (kWidth + 1)];
      int16_t* r = &runs[size_t(y) * (kWidth + 1)];
      const int left = 4 + int(rng() % 12), right = kWidth - 4 - int(rng() % 12);
      const int starts[] = {0, left, left + 1, right - 1, right, kWidth};
      const uint8_t values[] = {0, uint8_t(1 + rng() % 254), 255, uint8_t(1 + rng() % 254), 0};
      for (int i = 0; i < 5; ++i) {
        r[starts[i]] = int16_t(starts[i + 1] - starts[i]);
        c[starts[i]] = values[i];
        for (int x = starts[i]; x < starts[i + 1]; ++x) mask[size_t(y) * kWidth + x] = values[i];
      }
      r[kWidth] = 0;
    }
  }
};
const Coverage& Cov() {
  static const Coverage c;
  return c;
}

template <class Pixel>
struct Target {
  std::vector<Pixel> pixels;
  gxRasterBitmap bitmap;
  explicit Target(gxBitmapConfig config) : pixels(size_t(kWidth) * kHeight) {
    std::mt19937 rng(9);
    for (Pixel& p : pixels) p = Pixel(rng() | (sizeof(Pixel) == 4 ? 0xff000000u : 0u));
    bitmap.SetConfig(config, kWidth, kHeight);
    bitmap.SetPixels(pixels.data());
  }
};

gxPaint PaintOf(uint32_t color) {
  gxPaint p;
  p.color = color;
  return p;
}

void OursFill565(benchmark::State& state) {
  Target<uint16_t> t(GX_CONFIG_RGB565);
  gxColorBlitter565 b(t.bitmap, PaintOf(kOpaque));
  for (auto _ : state) {
    b.FillRect(0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PixmanFill565(benchmark::State& state) {
  Target<uint16_t> t(GX_CONFIG_RGB565);
  const uint32_t value = gx_PixelTo565(kOpaque);
  for (auto _ : state) {
    pixman_fill(reinterpret_cast<uint32_t*>(t.pixels.data()), kWidth * 2 / 4, 16, 0, 0, kWidth, kHeight, value);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void GdiFillRect8888(benchmark::State& state) {
  BITMAPINFOHEADER header{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) {
    DeleteDC(dc);
    return state.SkipWithError("no DIB section");
  }
  SelectObject(dc, bitmap);
  HBRUSH brush = CreateSolidBrush(RGB(0x30, 0x80, 0xc0));
  const RECT all{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    FillRect(dc, &all, brush);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  DeleteObject(brush);
  DeleteDC(dc);
  DeleteObject(bitmap);
}

void PixmanFill8888(benchmark::State& state) {
  Target<uint32_t> t(GX_CONFIG_ARGB8888);
  for (auto _ : state) {
    pixman_fill(t.pixels.data(), kWidth, 32, 0, 0, kWidth, kHeight, 0x003080c0);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <class Blitter, class Pixel, gxBitmapConfig kConfig>
void OursRuns(benchmark::State& state) {
  Target<Pixel> t(kConfig);
  Blitter b(t.bitmap, PaintOf(kTranslucent));
  const Coverage& c = Cov();
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      b.FillCoverageRuns(0, y, &c.bytes[size_t(y) * (kWidth + 1)], &c.runs[size_t(y) * (kWidth + 1)]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

template <class Pixel, pixman_format_code_t kFormat>
void PixmanOver(benchmark::State& state) {
  Target<Pixel> t(GX_CONFIG_NONE);
  const Coverage& c = Cov();
  const uint32_t pm = gx_PremultiplyColor(kTranslucent);
  auto wide = [](uint32_t v) { return uint16_t(v * 0x101); };
  const pixman_color_t colour = {wide(pm >> 16 & 0xff), wide(pm >> 8 & 0xff), wide(pm & 0xff), wide(pm >> 24)};
  pixman_image_t* s = pixman_image_create_solid_fill(&colour);
  pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, kWidth, kHeight,
                                               reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(c.mask.data())), kWidth);
  pixman_image_t* d = pixman_image_create_bits(kFormat, kWidth, kHeight, reinterpret_cast<uint32_t*>(t.pixels.data()),
                                               kWidth * int(sizeof(Pixel)));
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  pixman_image_unref(s);
  pixman_image_unref(m);
  pixman_image_unref(d);
}

// The copied rectangles: a table of widths, each at a few places whose
// source and target columns differ in alignment.
constexpr int kCopySide = 1024, kCopyRows = 16;
struct CopyRect {
  int sx, sy, dx, dy, w;
};
const std::vector<CopyRect>& CopyRects() {
  static const std::vector<CopyRect> rects = [] {
    std::vector<CopyRect> r;
    const int widths[] = {1, 2, 3, 5, 8, 12, 17, 24, 33, 48, 64, 100, 160, 240, 333, 480, 640, 800, 1000};
    int k = 0;
    for (int w : widths) {
      for (int place = 0; place < 4; ++place, ++k) {
        const int room = kCopySide - w;
        r.push_back({(k * 37) % (room + 1), (k * 23) % (kCopySide - kCopyRows), (k * 53 + place) % (room + 1),
                     (k * 41) % (kCopySide - kCopyRows), w});
      }
    }
    return r;
  }();
  return rects;
}
int64_t CopiedPixels() {
  int64_t n = 0;
  for (const CopyRect& r : CopyRects()) n += int64_t(r.w) * kCopyRows;
  return n;
}

struct CopyImages {
  std::vector<uint16_t> source, target;
  gxRasterBitmap bitmap;  // over source
  CopyImages() : source(size_t(kCopySide) * kCopySide), target(size_t(kCopySide) * kCopySide) {
    std::mt19937 rng(5);
    for (uint16_t& p : source) p = uint16_t(rng());
    bitmap.SetConfig(GX_CONFIG_RGB565, kCopySide, kCopySide);
    bitmap.SetPixels(source.data());
  }
};

// One pass of our copies into `target` (kCopySide square): false when no
// sprite blitter serves an opaque RGB565 bitmap.
bool OursCopyPass(CopyImages& images, gxRasterBitmap& target) {
  const gxPaint paint = PaintOf(0xff000000);
  for (const CopyRect& r : CopyRects()) {
    gxSpriteBlitterHolder holder;
    holder.Reset(gx_ChooseSpriteBlitter(target, paint, images.bitmap, r.dx - r.sx, r.dy - r.sy,
                                        holder.Storage()));
    if (!holder.Get()) return false;
    holder.Get()->FillRect(r.dx, r.dy, r.w, kCopyRows);
  }
  return true;
}

void PixmanCopyPass(pixman_image_t* s, pixman_image_t* d) {
  for (const CopyRect& r : CopyRects())
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, r.sx, r.sy, 0, 0, r.dx, r.dy, r.w, kCopyRows);
}

pixman_image_t* Pixman565(std::vector<uint16_t>& pixels) {
  return pixman_image_create_bits(PIXMAN_r5g6b5, kCopySide, kCopySide, reinterpret_cast<uint32_t*>(pixels.data()),
                                  kCopySide * 2);
}

void OursCopy565(benchmark::State& state) {
  CopyImages images;
  gxRasterBitmap target;
  target.SetConfig(GX_CONFIG_RGB565, kCopySide, kCopySide);
  target.SetPixels(images.target.data());
  for (auto _ : state) {
    if (!OursCopyPass(images, target)) return state.SkipWithError("no sprite blitter for RGB565");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CopiedPixels());
}

void PixmanCopy565(benchmark::State& state) {
  CopyImages images;
  pixman_image_t* s = Pixman565(images.source);
  pixman_image_t* d = Pixman565(images.target);
  for (auto _ : state) {
    PixmanCopyPass(s, d);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * CopiedPixels());
  pixman_image_unref(s);
  pixman_image_unref(d);
}

// One pass of each onto targets of the same start: the same pixels after.
bool CopiesAgree() {
  CopyImages ours, theirs;
  gxRasterBitmap target;
  target.SetConfig(GX_CONFIG_RGB565, kCopySide, kCopySide);
  target.SetPixels(ours.target.data());
  if (!OursCopyPass(ours, target)) return false;
  pixman_image_t* s = Pixman565(theirs.source);
  pixman_image_t* d = Pixman565(theirs.target);
  PixmanCopyPass(s, d);
  pixman_image_unref(s);
  pixman_image_unref(d);
  return ours.target == theirs.target && ours.target != std::vector<uint16_t>(ours.target.size(), 0);
}

struct Pair {
  const char* what;
  const char* ours;
  const char* theirs;
  const char* anchor;
  double goal;  // minimum ours/pixman against the generic C
};
const Pair kPairs[] = {
    {"opaque fill RGB565      ", "BM_FillRect565", "BM_PixmanFill565", "pixman_fill", 0.9},
    {"GDI FillRect 32-bit DIB ", "BM_GdiFillRect8888", "BM_PixmanFill8888", "pixman_fill", 0.9},
    {"translucent runs RGB565 ", "BM_CoverageRuns565", "BM_PixmanOver565", "pixman OVER a8 mask", 1 / 1.5},
    {"translucent runs 8888   ", "BM_CoverageRuns8888", "BM_PixmanOver8888", "pixman OVER a8 mask", 1 / 1.5},
    {"copy rectangles RGB565  ", "BM_SpriteCopy565", "BM_PixmanSrc565", "pixman SRC", 1 / 1.2},
};

}  // namespace

int main(int argc, char** argv) {
  const bool generic = std::getenv("CORVANE_BENCH_BLIT_GENERIC") != nullptr;
  if (!generic && !RunWithPixmanGeneric(argv, "CORVANE_BENCH_BLIT_GENERIC")) std::fprintf(stderr, "bench_blit: the run with pixman's generic C failed\n");
  std::fflush(stdout);
  if (!CopiesAgree()) {
    std::fprintf(stderr, "bench_blit: the RGB565 copies differ from pixman's\n");
    return 1;
  }
  benchmark::RegisterBenchmark("BM_FillRect565", OursFill565);
  benchmark::RegisterBenchmark("BM_PixmanFill565", PixmanFill565);
  benchmark::RegisterBenchmark("BM_GdiFillRect8888", GdiFillRect8888);
  benchmark::RegisterBenchmark("BM_PixmanFill8888", PixmanFill8888);
  benchmark::RegisterBenchmark("BM_CoverageRuns565", OursRuns<gxColorBlitter565, uint16_t, GX_CONFIG_RGB565>);
  benchmark::RegisterBenchmark("BM_PixmanOver565", PixmanOver<uint16_t, PIXMAN_r5g6b5>);
  benchmark::RegisterBenchmark("BM_CoverageRuns8888", OursRuns<gxColorBlitter8888, uint32_t, GX_CONFIG_ARGB8888>);
  benchmark::RegisterBenchmark("BM_PixmanOver8888", PixmanOver<uint32_t, PIXMAN_a8r8g8b8>);
  benchmark::RegisterBenchmark("BM_SpriteCopy565", OursCopy565);
  benchmark::RegisterBenchmark("BM_PixmanSrc565", PixmanCopy565);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\npixman: %s\n", generic ? "SIMD paths off (PIXMAN_DISABLE=\"sse2 ssse3\"): generic C" : "as shipped");
  for (const Pair& p : kPairs) {
    double a = 0, b = 0;
    if (!reporter.Rates(p.ours, p.theirs, &a, &b)) continue;
    std::printf("%s %8.1f Mpix/s, %-20s %8.1f Mpix/s, ours/pixman = %.2fx", p.what, a / 1e6, p.anchor,
                b / 1e6, a / b);
    if (generic) std::printf(" (goal: at least %.2fx)", p.goal);
    std::printf("\n");
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  return 0;
}
