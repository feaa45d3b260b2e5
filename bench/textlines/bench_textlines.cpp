// Word breaking of a 4,000-character paragraph, each beside its yardstick
// in the same run:
// - mwTextLines with word wrap at a 300-pixel limit, measuring DejaVu Sans
//   at 20 px through the canvas (the layout made anew each pass, as the
//   controls do for a paint);
// - a loop over the same text with FreeType's cache holding the glyphs (as
//   the canvas's glyph cache holds them): every character's advance (the
//   charmap and sbit caches, the glyph store's load flags 0x10028) summed
//   per word, words placed greedily on lines of the same limit; both are
//   checked to break the text into the same number of lines, and FreeType's
//   cache to load no glyph while timed (goal: within 2x of its time).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_font_engine.h"
#include "bench/bench_ft_cache.h"
#include "bench/bench_rates.h"
#include "framework/fwComponentManager.h"
#include "graphics/fonts/gxFont.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwTextLines.h"

namespace {

constexpr int kPixels = 20;
constexpr size_t kLength = 4000;
constexpr uint32_t kLimit = 300;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

mwCanvas* g_canvas = nullptr;
gxFont* g_font = nullptr;
std::u16string g_text;

void TextLinesWordBreak(benchmark::State& state) {
  uint32_t lines = 0;
  for (auto _ : state) {
    mwTextLines layout(g_canvas, g_font, kLimit, g_text.c_str());
    layout.wordWrap = 1;
    layout.Layout();
    lines = layout.LineCount();
    benchmark::DoNotOptimize(lines);
  }
  state.counters["lines"] = lines;
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLength));
}

bool IsBlank(char16_t c) { return c == 32 || c == 9 || c == 10 || c == 13 || c == 8; }

// Lines of the text when words are placed greedily on lines of the limit,
// with `width` giving a character's advance.
template <class Width>
uint32_t BreakLines(Width width) {
  uint32_t lines = 0;
  int32_t line = 0;
  size_t i = 0;
  while (i < g_text.size()) {
    const bool blank = IsBlank(g_text[i]);
    int32_t run = 0;
    size_t end = i;
    while (end < g_text.size() && IsBlank(g_text[end]) == blank) run += width(g_text[end++]);
    if (line > 0 && line + run > int32_t(kLimit)) {
      ++lines;
      line = blank ? 0 : run;
    } else if (!(blank && line == 0)) {
      line += run;
    }
    i = end;
  }
  if (line > 0) ++lines;
  return lines;
}

void FreeTypeWordBreak(benchmark::State& state) {
  FreeTypeCache cache(kDejaVu, kPixels, 0x10028);
  for (char16_t c : g_text) {
    if (!cache.ok() || !cache.Glyph(c)) {
      state.SkipWithError("FreeType's cache gave no glyph");
      return;
    }
  }
  auto width = [&cache](char16_t c) { return int32_t(cache.Glyph(c)->xadvance); };
  mwTextLines ours(g_canvas, g_font, kLimit, g_text.c_str());
  ours.wordWrap = 1;
  ours.Layout();
  uint32_t lines = BreakLines(width);
  if (lines != ours.LineCount()) {
    const std::string error = "lines differ: ours " + std::to_string(ours.LineCount()) + ", FreeType " +
                              std::to_string(lines);
    state.SkipWithError(error.c_str());
    return;
  }
  const uint64_t reads = cache.Reads();
  for (auto _ : state) {
    lines = BreakLines(width);
    benchmark::DoNotOptimize(lines);
  }
  if (cache.Reads() != reads) state.SkipWithError("FreeType's cache loaded glyphs in timed lookups: not warm");
  state.counters["lines"] = lines;
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLength));
}

}  // namespace

int main(int argc, char** argv) {
  corvane::testhost::DeviceRoot root;
  auto engine = StartFontEngine(root, "bench_textlines");
  if (!engine) return 1;
  IBase* object = nullptr;
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_CANVAS, &object);
  g_canvas = object ? static_cast<mwCanvas*>(static_cast<ICanvas*>(object)) : nullptr;
  g_font = static_cast<gxFont*>(gx_CreateFontObject());
  if (g_font) g_font->AddRef();
  gxFontDesc desc;
  desc.size = kPixels;
  desc.faceName = "DejaVuSans";
  // The canvas measures while it paints, as in a control's paint.
  gxImage* target = gxImage::New();
  if (target) target->AddRef();
  gxPixelDescription pixels = {480, 40, 16, nullptr, 0, 0, 0};
  if (!g_canvas || !g_font || g_font->Create(&desc, 1) != MW_OK || !target ||
      target->CreateFromPixels(&pixels, 0xffffffffu, GX_PIXELS_FILL) != MW_OK ||
      fw_Failed(g_canvas->BeginPaintSurface(target))) {
    std::fprintf(stderr, "bench_textlines: no canvas, font or target image\n");
    return 1;
  }
  const std::u16string words =
      u"The quick brown fox jumps over the lazy dog; pack my box with five dozen jugs. Sphinx of black quartz, "
      u"judge my vow. ";
  while (g_text.size() < kLength) g_text += words;
  g_text.resize(kLength);
  {
    // The canvas's width cache is hot from here on, as in a running browser.
    mwTextLines warm(g_canvas, g_font, kLimit, g_text.c_str());
    warm.wordWrap = 1;
    warm.Layout();
    if (warm.LineCount() < 2) {
      std::fprintf(stderr, "bench_textlines: the paragraph was not broken into lines\n");
      return 1;
    }
  }

  benchmark::RegisterBenchmark("BM_TextLinesWordBreak", TextLinesWordBreak);
  benchmark::RegisterBenchmark("BM_FreeTypeWordBreak", FreeTypeWordBreak);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.rates["BM_TextLinesWordBreak"], theirs = reporter.rates["BM_FreeTypeWordBreak"];
  if (ours > 0 && theirs > 0) {
    std::printf("\nWord breaking 4000 chars  ours %10.1f/s, FreeType break loop %10.1f/s: our time / its time = "
                "%.2fx (goal: within 2.0x)\n",
                ours, theirs, theirs / ours);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  g_canvas->EndPaint();
  g_font->Release();
  g_canvas->Release();
  target->Release();
  engine.reset();
  return 0;
}
