// The stand-in core's page engine in a started engine, beside its yardstick
// in the same run:
// - load, layout and full paint of a 200 KB page of styled paragraphs with
//   20 pictures, a table and a list (tests/standins/core/core_server.py's /bench on
//   127.0.0.1): the view loads the page through the network component, its
//   pictures arrive and are decoded by the library's image object, and the
//   whole document is painted at 480 pixels, 800 rows at a time, into an
//   RGB565 image through the library's canvas;
// - litehtml reading, laying out and drawing the same markup with a
//   document container that measures a character as half its font's size
//   and draws nothing.
// It also prints the memory the loaded, laid-out and painted page holds at
// its peak (the engine heap's bytes in use against its budget of 40 MiB, and
// glibc's arena statistics, sampled while the page loads and paints).
#include <benchmark/benchmark.h>
#include <litehtml/litehtml.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_core_view.h"
#include "bench/bench_rates.h"
#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/mwHeap.h"
#include "middleware/windows/mwCanvas.h"
#include "framework/engine/cvEngine.h"
#include "standins/core/cvStandIn.h"
#include "bench/bench_storage_entry.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"
#include "tests/common/testhost/testhost.h"

namespace {

constexpr int kWidth = 480, kSlice = 800;
constexpr size_t kBudget = size_t(40) << 20;

engine::Engine* g_engine = nullptr;
CoreBenchView g_bench;
ICoreStandInPages* g_pages = nullptr;
std::string g_url;
std::string g_markup;
bool g_loaded = false;
size_t g_heapBase = 0, g_heapPeak = 0;

fwResult OnFrameLoaded(uintptr_t, IEngineView*, IEngineFrame*) {
  g_loaded = true;
  return FW_OK;
}

// The markup the server sends for /bench, for the yardstick (the page
// server's own function, run apart).
std::string ServerMarkup() {
  const std::string script = std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py");
  const std::string command =
      "/usr/bin/python3 -c \"import sys; s = open(sys.argv[1]).read().replace('serve(Handler)', ''); "
      "g = {'__file__': sys.argv[1], '__name__': 'bench'}; exec(compile(s, sys.argv[1], 'exec'), g); "
      "sys.stdout.buffer.write(g['bench_page']())\" " + script;
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[65536];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
  }
  return out;
}

// The engine heap's bytes in use (its arenas and platform blocks).
size_t EngineHeapInUse() {
  mwMemoryStatus status = {};
  ISystem* sys = fw_GetSystem();
  if (!sys || fw_Failed(sys->GetMemoryStatus(&status))) return 0;
  return size_t(status.usedBytes) + size_t(status.platformBytes);
}
size_t g_engineBase = 0, g_enginePeak = 0;

void SampleHeap() {
  g_heapPeak = std::max(g_heapPeak, size_t(mallinfo2().uordblks));
  g_enginePeak = std::max(g_enginePeak, EngineHeapInUse());
}

// Loads the page and waits for its pictures; false when it did not come.
bool LoadPage() {
  g_loaded = false;
  const std::u16string url(g_url.begin(), g_url.end());
  if (!g_bench.Load(*g_engine, url.c_str())) return false;
  return g_engine->host().PumpUntil(
      [] {
        SampleHeap();
        return g_loaded && g_pages->PendingResources() == 0;
      },
      20000);
}

int32_t PaintAll() { return g_bench.PaintAll(&SampleHeap); }

void CoreLoadLayoutPaint(benchmark::State& state) {
  for (auto _ : state) {
    if (!LoadPage()) {
      state.SkipWithError("the page did not load");
      return;
    }
    benchmark::DoNotOptimize(PaintAll());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(g_markup.size()));
}

// litehtml's own cost: a container that measures and draws nothing.
class NullContainer final : public litehtml::document_container {
 public:
  litehtml::uint_ptr create_font(const litehtml::tchar_t*, int size, int, litehtml::font_style, unsigned int,
                                 litehtml::font_metrics* fm) override {
    if (fm) {
      fm->ascent = size * 4 / 5;
      fm->descent = size / 5 + 1;
      fm->height = fm->ascent + fm->descent;
      fm->x_height = fm->ascent / 2;
      fm->draw_spaces = false;
    }
    return litehtml::uint_ptr(size);
  }
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override {
    return int(std::char_traits<char>::length(text)) * int(font) / 2;
  }
  void draw_text(litehtml::uint_ptr, const litehtml::tchar_t*, litehtml::uint_ptr, litehtml::web_color,
                 const litehtml::position&) override {}
  int pt_to_px(int pt) const override { return pt * 96 / 72; }
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker&) override {}
  void load_image(const litehtml::tchar_t*, const litehtml::tchar_t*, bool) override {}
  void get_image_size(const litehtml::tchar_t*, const litehtml::tchar_t*, litehtml::size& sz) override {
    sz.width = 20;
    sz.height = 10;
  }
  void draw_background(litehtml::uint_ptr, const litehtml::background_paint&) override {}
  void draw_borders(litehtml::uint_ptr, const litehtml::borders&, const litehtml::position&, bool) override {}
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) override {}
  void set_cursor(const litehtml::tchar_t*) override {}
  void transform_text(litehtml::tstring&, litehtml::text_transform) override {}
  void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override { text.clear(); }
  void set_clip(const litehtml::position&, const litehtml::border_radiuses&, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position& client) const override { client = litehtml::position(0, 0, kWidth, kSlice); }
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t*, const litehtml::string_map&,
                                                    const std::shared_ptr<litehtml::document>&) override {
    return nullptr;
  }
  void get_media_features(litehtml::media_features& media) const override {
    media.type = litehtml::media_type_screen;
    media.width = media.device_width = kWidth;
    media.height = media.device_height = kSlice;
    media.color = 8;
    media.color_index = 0;
    media.monochrome = 0;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override {
    language = "en";
    culture.clear();
  }
};

void LitehtmlNullContainer(benchmark::State& state) {
  NullContainer container;
  for (auto _ : state) {
    litehtml::context context;
    auto doc = litehtml::document::createFromUTF8(g_markup.c_str(), &container, &context);
    doc->render(kWidth);
    for (int top = 0; top < doc->height(); top += kSlice) {
      const litehtml::position clip(0, top, kWidth, kSlice);
      doc->draw(0, 0, -top, &clip);
    }
    benchmark::DoNotOptimize(doc->height());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(g_markup.size()));
}

}  // namespace

int main(int argc, char** argv) {
  corvane::testhost::DeviceRoot root;
  if (!root.Layout()) {
    std::fprintf(stderr, "bench_pageengine: the device root could not be laid out\n");
    return 1;
  }
  peer::ScriptServer server(std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py"), 3600);
  if (server.port() == 0) {
    std::fprintf(stderr, "bench_pageengine: the page server did not start\n");
    return 1;
  }
  g_url = server.Url("/bench");
  auto engine = std::make_unique<engine::Engine>(root.path());
  if (!engine->started()) {
    std::fprintf(stderr, "bench_pageengine: the engine did not start\n");
    return 1;
  }
  bench::RequireStorage();
  g_engine = engine.get();
  IBase* automation = engine->Create<IBase>(ENGINE_CLSID_AUTOMATION);
  void* pages = nullptr;
  if (automation) {
    fw_QueryInterface(automation, CORE_IID_STANDIN_PAGES, &pages);
    automation->Release();
  }
  g_pages = static_cast<ICoreStandInPages*>(pages);
  if (!g_pages || !g_bench.Make(*engine, kWidth, kSlice, &OnFrameLoaded)) {
    std::fprintf(stderr, "bench_pageengine: no core view, canvas, image or automation\n");
    return 1;
  }
  g_heapBase = mallinfo2().uordblks;
  g_heapPeak = g_heapBase;
  g_engineBase = g_enginePeak = EngineHeapInUse();
  if (!LoadPage()) {
    std::fprintf(stderr, "bench_pageengine: the page did not load\n");
    return 1;
  }
  const int32_t height = PaintAll();
  g_markup = ServerMarkup();
  if (g_markup.empty()) {
    std::fprintf(stderr, "bench_pageengine: the page's markup could not be made\n");
    return 1;
  }
  const double peak = double(g_heapPeak - std::min(g_heapPeak, g_heapBase)) / double(1 << 20);
  const double enginePeak = double(g_enginePeak - std::min(g_enginePeak, g_engineBase)) / double(1 << 20);
  std::printf("page: %zu bytes of markup, document %dx%d; memory of the page at its peak: %.1f MiB in the engine "
              "heap (budget %.0f MiB), %.1f MiB in the C library's heap\n",
              g_markup.size(), kWidth, height, enginePeak, double(kBudget) / double(1 << 20), peak);

  benchmark::RegisterBenchmark("BM_CoreLoadLayoutPaint", CoreLoadLayoutPaint)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_LitehtmlNullContainer", LitehtmlNullContainer)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = 0, theirs = 0;
  if (reporter.Rates("BM_CoreLoadLayoutPaint", "BM_LitehtmlNullContainer", &ours, &theirs)) {
    std::printf("\nload + layout + paint, 200 KB page with 20 pictures at 480 px: ours %.0f bytes/s, litehtml "
                "with a null container %.0f bytes/s: our time / its time = %.2fx (goal <= 1.5x)\n",
                ours, theirs, theirs / ours);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  g_pages->Release();
  g_bench.Drop();
  engine.reset();
  return 0;
}
