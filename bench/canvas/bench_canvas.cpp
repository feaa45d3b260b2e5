// The drawing canvas's hot paths in a started engine, each beside its
// yardstick in the same run:
// - FillRect over a whole 480x800 RGB565 image target (one paint, one
//   FillRect per pass) beside pixman_fill of a buffer of that size (goal:
//   within 1.5x of pixman's time);
// - DrawImage of an opaque 480x800 RGB565 image onto the same target beside
//   pixman_image_composite32 with PIXMAN_OP_SRC between two r5g6b5 images
//   (goal: within 1.5x);
// - MeasureWideText of a 200-character line of DejaVu Sans at 20 px with a
//   hot glyph cache beside FreeType's cache (charmap and sbit caches with
//   the glyph store's load flags 0x10028) holding the same glyphs, their
//   advances summed; the two widths are checked to agree within the
//   rounding of each of FreeType's advances to whole pixels, and FreeType's
//   cache to load no glyph while timed (goal: within 2x).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_font_engine.h"
#include "bench/bench_ft_cache.h"
#include "bench/bench_rates.h"
#include "framework/fwComponentManager.h"
#include "framework/port/fwFile.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/images/gxImage.h"
#include "graphics/service/gxBitmap.h"
#include "middleware/windows/mwCanvas.h"
#include "platform/win32/win32_file.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"

namespace {

constexpr int kWidth = 480, kHeight = 800;
constexpr int kTextPixels = 20;
constexpr int kTextLength = 200;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

mwCanvas* g_canvas = nullptr;
gxImage* g_target = nullptr;
gxImage* g_source = nullptr;
gxFont* g_font = nullptr;
std::u16string g_text;

gxImage* NewImage(uint32_t argb) {
  gxImage* image = gxImage::New();
  if (!image) return nullptr;
  image->AddRef();
  gxPixelDescription d = {kWidth, kHeight, 16, nullptr, 0, 0, 0};
  if (image->CreateFromPixels(&d, argb, GX_PIXELS_FILL) != MW_OK) {
    image->Release();
    return nullptr;
  }
  return image;
}

void CanvasFillRect(benchmark::State& state) {
  const fwRect whole(0, 0, kWidth, kHeight);
  mwColor colour = 0x3060c0;
  g_canvas->BeginPaintSurface(g_target);
  g_canvas->SetBrushColor(&colour, nullptr);
  for (auto _ : state) {
    g_canvas->FillRect(&whole);
    benchmark::ClobberMemory();
  }
  g_canvas->EndPaint();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PixmanFill(benchmark::State& state) {
  std::vector<uint16_t> pixels(size_t(kWidth) * kHeight);
  const uint32_t value = gx_ColorTo565(0xffc06030u);
  for (auto _ : state) {
    pixman_fill(reinterpret_cast<uint32_t*>(pixels.data()), kWidth * 2 / 4, 16, 0, 0, kWidth, kHeight, value);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void CanvasDrawImage(benchmark::State& state) {
  const fwPoint at(0, 0);
  g_canvas->BeginPaintSurface(g_target);
  for (auto _ : state) {
    g_canvas->DrawImage(g_source, &at, nullptr, nullptr, nullptr, 0, 0);
    benchmark::ClobberMemory();
  }
  g_canvas->EndPaint();
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void PixmanComposite(benchmark::State& state) {
  std::vector<uint16_t> src(size_t(kWidth) * kHeight, gx_ColorTo565(0xff20a0e0u));
  std::vector<uint16_t> dst(size_t(kWidth) * kHeight);
  pixman_image_t* s =
      pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight, reinterpret_cast<uint32_t*>(src.data()), kWidth * 2);
  pixman_image_t* d =
      pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight, reinterpret_cast<uint32_t*>(dst.data()), kWidth * 2);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
  pixman_image_unref(s);
  pixman_image_unref(d);
}

void CanvasMeasureWideText(benchmark::State& state) {
  g_canvas->BeginPaintSurface(g_target);
  fwSize size;
  g_canvas->MeasureWideText(g_font, g_text.data(), 0, kTextLength, &size, MW_WS_KEEP, 0);  // hot from here on
  for (auto _ : state) {
    g_canvas->MeasureWideText(g_font, g_text.data(), 0, kTextLength, &size, MW_WS_KEEP, 0);
    benchmark::DoNotOptimize(size);
  }
  g_canvas->EndPaint();
  state.SetItemsProcessed(state.iterations() * kTextLength);
}

// FreeType's cache holding the glyphs of the text (warm, as the canvas's
// glyph cache is), their advances summed.
void FreeTypeAdvances(benchmark::State& state) {
  FreeTypeCache cache(kDejaVu, kTextPixels, 0x10028);
  if (!cache.ok()) {
    state.SkipWithError("no FreeType cache");
    return;
  }
  int32_t width = 0;
  for (char16_t c : g_text) {
    FTC_SBit glyph = cache.Glyph(c);
    if (!glyph) {
      state.SkipWithError("FreeType's cache gave no glyph");
      return;
    }
    width += glyph->xadvance;
  }
  g_canvas->BeginPaintSurface(g_target);
  fwSize size{};
  g_canvas->MeasureWideText(g_font, g_text.data(), 0, kTextLength, &size, MW_WS_KEEP, 0);
  g_canvas->EndPaint();
  // FreeType's cache keeps each advance rounded to a pixel: the sum may be
  // off by half a pixel a glyph.
  if (std::abs(size.width - width) > int32_t(kTextLength) / 2) {
    const std::string error = "widths differ: canvas " + std::to_string(size.width) + ", FreeType " + std::to_string(width);
    state.SkipWithError(error.c_str());
    return;
  }
  const uint64_t reads = cache.Reads();
  for (auto _ : state) {
    int32_t sum = 0;
    for (char16_t c : g_text) sum += cache.Glyph(c)->xadvance;
    benchmark::DoNotOptimize(sum);
  }
  if (cache.Reads() != reads) state.SkipWithError("FreeType's cache loaded glyphs in timed lookups: not warm");
  state.SetItemsProcessed(state.iterations() * kTextLength);
}

}  // namespace

int main(int argc, char** argv) {
  // A second run against pixman's generic C, as the other pixman benchmarks
  // report both.
  const bool generic = std::getenv("CORVANE_BENCH_CANVAS_GENERIC") != nullptr;
  if (!generic && !RunWithPixmanGeneric(argv, "CORVANE_BENCH_CANVAS_GENERIC"))
    std::fprintf(stderr, "bench_canvas: the run with pixman's generic C failed\n");
  std::fflush(stdout);
  corvane::testhost::DeviceRoot root;
  auto engine = StartFontEngine(root, "bench_canvas");
  if (!engine) return 1;
  IBase* object = nullptr;
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_CANVAS, &object);
  g_canvas = object ? static_cast<mwCanvas*>(static_cast<ICanvas*>(object)) : nullptr;
  g_target = NewImage(0xffffffffu);
  g_source = NewImage(0xff20a0e0u);
  g_font = static_cast<gxFont*>(gx_CreateFontObject());
  if (g_font) g_font->AddRef();
  gxFontDesc desc;
  desc.size = kTextPixels;
  desc.faceName = "DejaVuSans";
  if (!g_canvas || !g_target || !g_source || !g_font || g_font->Create(&desc, 1) != MW_OK) {
    std::fprintf(stderr, "bench_canvas: no canvas, images or font\n");
    return 1;
  }
  const std::u16string words = u"The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. ";
  while (g_text.size() < size_t(kTextLength)) g_text += words;
  g_text.resize(kTextLength);

  benchmark::RegisterBenchmark("BM_CanvasFillRect565", CanvasFillRect);
  benchmark::RegisterBenchmark("BM_PixmanFill565", PixmanFill);
  benchmark::RegisterBenchmark("BM_CanvasDrawImage565", CanvasDrawImage);
  benchmark::RegisterBenchmark("BM_PixmanCompositeSrc565", PixmanComposite);
  benchmark::RegisterBenchmark("BM_CanvasMeasureWideText", CanvasMeasureWideText);
  benchmark::RegisterBenchmark("BM_FreeTypeAdvances", FreeTypeAdvances);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Pair {
    const char* what;
    const char* ours;
    const char* theirs;
    const char* anchor;
    double goal;  // the most anchor/ours time may be
  };
  const Pair pairs[] = {
      {"FillRect 480x800 RGB565   ", "BM_CanvasFillRect565", "BM_PixmanFill565", "pixman_fill", 1.5},
      {"DrawImage 480x800 RGB565  ", "BM_CanvasDrawImage565", "BM_PixmanCompositeSrc565", "pixman composite SRC", 1.5},
      {"MeasureWideText 200 chars ", "BM_CanvasMeasureWideText", "BM_FreeTypeAdvances", "FreeType advances", 2.0},
  };
  std::printf("\npixman: %s\n", generic ? "SIMD paths off (PIXMAN_DISABLE=\"sse2 ssse3\"): generic C" : "as shipped");
  for (const Pair& p : pairs) {
    const double ours = reporter.rates[p.ours], theirs = reporter.rates[p.theirs];
    if (ours <= 0 || theirs <= 0) continue;
    std::printf("%s ours %10.1f/s, %-21s %10.1f/s: our time / its time = %.2fx (goal: within %.1fx)\n", p.what,
                ours, p.anchor, theirs, theirs / ours, p.goal);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  g_font->Release();
  g_source->Release();
  g_target->Release();
  g_canvas->Release();
  engine.reset();
  return 0;
}
