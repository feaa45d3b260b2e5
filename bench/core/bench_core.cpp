// The stand-in core engine's drawing path in a started engine, beside its
// yardstick in the same run:
// - layout plus full paint of a 200 KB text page (paragraphs of words, read
//   from a file of the device root) at a layout width of 480 pixels in
//   DejaVu Sans at 16 pixels: the view drops its layout and fonts, lays the
//   page out again and paints the whole document, 800 rows at a time, into
//   a 480x800 RGB565 image through the library's canvas;
// - FreeType (FT_Load_Char with FT_LOAD_RENDER at 16 pixels) rendering the
//   same glyph run alone: every character of the page's text, nothing kept.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/bench_core_view.h"
#include "bench/bench_rates.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwCanvas.h"
#include "framework/engine/cvEngine.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"

namespace {

constexpr int kWidth = 480, kSlice = 800;
constexpr size_t kPageBytes = 200 * 1024;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

CoreBenchView g_bench;
std::string g_text;  // the page's words, as the glyph run
bool g_loaded = false;

fwResult OnFrameLoaded(uintptr_t, IEngineView*, IEngineFrame*) {
  g_loaded = true;
  return FW_OK;
}

// Paragraphs of words to about 200 KB.
std::string MakePage() {
  const std::string words[] = {"the",   "quick",   "brown", "fox",    "jumps", "over",    "lazy",
                               "dog",   "packing", "my",    "box",    "with",  "five",    "dozen",
                               "liquor", "jugs",   "while", "zephyr", "waltz", "quietly", "vex"};
  std::string page = "<html><head><title>Bench</title></head><body>";
  size_t n = 0;
  while (page.size() < kPageBytes) {
    page += "<p>";
    for (int w = 0; w < 60; ++w) {
      const std::string& word = words[(n * 7 + size_t(w)) % std::size(words)];
      page += word + " ";
      g_text += word + " ";
    }
    page += "</p>\n";
    ++n;
  }
  page += "</body></html>";
  return page;
}

void CoreLayoutAndPaint(benchmark::State& state) {
  for (auto _ : state) {
    g_bench.view->FreeCaches();
    benchmark::DoNotOptimize(g_bench.PaintAll([] {}));
  }
  state.SetItemsProcessed(state.iterations() * int64_t(g_text.size()));
}

void FreeTypeRender(benchmark::State& state) {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, kDejaVu, 0, &face) != 0) {
    state.SkipWithError("no FreeType face");
    return;
  }
  FT_Set_Pixel_Sizes(face, 0, 16);
  for (auto _ : state) {
    long ink = 0;
    for (char c : g_text) {
      if (FT_Load_Char(face, FT_ULong(static_cast<unsigned char>(c)), FT_LOAD_RENDER) == 0)
        ink += face->glyph->bitmap.rows;
    }
    benchmark::DoNotOptimize(ink);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(g_text.size()));
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
}

}  // namespace

int main(int argc, char** argv) {
  corvane::testhost::DeviceRoot root;
  if (!root.Layout()) {
    std::fprintf(stderr, "bench_core: the device root could not be laid out\n");
    return 1;
  }
  Corvane_SetDeviceRoot(root.path().c_str());
  std::string file;
  if (!Corvane_MapDevicePath("/benchcore/page.htm", file)) return 1;
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  std::ofstream(file, std::ios::binary) << MakePage();
  auto engine = std::make_unique<engine::Engine>(root.path());
  if (!engine->started()) {
    std::fprintf(stderr, "bench_core: the engine did not start\n");
    return 1;
  }
  if (!g_bench.Make(*engine, kWidth, kSlice, &OnFrameLoaded)) {
    std::fprintf(stderr, "bench_core: no core view, canvas or image\n");
    return 1;
  }
  if (!g_bench.Load(*engine, u"file:///benchcore/page.htm")) return 1;
  engine->host().PumpUntil([] { return g_loaded; }, 10000);
  int32_t w = 0, h = 0;
  g_bench.view->GetDocumentSize(&w, &h);
  if (!g_loaded || h <= kSlice) {
    std::fprintf(stderr, "bench_core: the page did not load (document %dx%d)\n", w, h);
    return 1;
  }
  std::printf("page: %zu bytes of markup, %zu characters of text, document %dx%d\n", kPageBytes, g_text.size(), w, h);

  benchmark::RegisterBenchmark("BM_CoreLayoutAndPaint", CoreLayoutAndPaint)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_FreeTypeRenderRun", FreeTypeRender)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double ours = reporter.rates["BM_CoreLayoutAndPaint"], theirs = reporter.rates["BM_FreeTypeRenderRun"];
  if (ours > 0 && theirs > 0) {
    std::printf("\nlayout + full paint, 200 KB page at 480 px: ours %.0f chars/s, FreeType rendering the run "
                "alone %.0f chars/s: our time / its time = %.2fx\n",
                ours, theirs, theirs / ours);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  g_bench.Drop();
  engine.reset();
  return 0;
}
