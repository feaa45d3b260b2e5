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

#include "bench/bench_rates.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwCanvas.h"
#include "platform/core/cvEngine.h"
#include "platform/win32/win32_file.h"
#include "tests/net/engine.h"
#include "tests/testhost/testhost.h"

namespace {

constexpr int kWidth = 480, kSlice = 800;
constexpr size_t kPageBytes = 200 * 1024;
constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

IEngineView* g_view = nullptr;
mwCanvas* g_canvas = nullptr;
gxImage* g_target = nullptr;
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
    g_view->FreeCaches();
    int32_t w = 0, h = 0;
    g_view->GetDocumentSize(&w, &h);
    for (int32_t top = 0; top < h; top += kSlice) {
      const fwRect area(0, top, kWidth, top + kSlice);
      g_view->PaintRect(static_cast<ICanvas*>(g_canvas), &area, 0, 0);
    }
    benchmark::DoNotOptimize(h);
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
  g_view = engine->Create<IEngineView>(CORE_CLSID_VIEW);
  g_canvas = static_cast<mwCanvas*>(engine->Create<ICanvas>(CLSID_CANVAS));
  g_target = gxImage::New();
  if (g_target) g_target->AddRef();
  gxPixelDescription d = {kWidth, kSlice, 16, nullptr, 0, 0, 0};
  if (!g_view || !g_canvas || !g_target || g_target->CreateFromPixels(&d, 0xffffffffu, GX_PIXELS_FILL) != MW_OK ||
      g_canvas->BeginPaintSurface(g_target) != GX_OK) {
    std::fprintf(stderr, "bench_core: no core view, canvas or image\n");
    return 1;
  }
  coreNavigationTable nav = {};
  nav.OnFrameLoaded = &OnFrameLoaded;
  g_view->SetCallbacks(CORE_TABLE_NAVIGATION, &nav, sizeof nav);
  g_view->Init(0, 0, kWidth, kSlice, u"", u"corvane7");
  IEngineRequest* request = engine->Create<IEngineRequest>(CORE_CLSID_REQUEST);
  IEngineFrame* frame = nullptr;
  g_view->GetMainFrame(&frame);
  if (!request || !frame) return 1;
  request->SetUrl(u"file:///benchcore/page.htm");
  frame->Load(request);
  request->Release();
  frame->Release();
  engine->host().PumpUntil([] { return g_loaded; }, 10000);
  int32_t w = 0, h = 0;
  g_view->GetDocumentSize(&w, &h);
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
  g_canvas->EndPaint();
  g_canvas->Release();
  g_target->Release();
  g_view->Release();
  engine.reset();
  return 0;
}
