// The viewport's hot paths: one scroll step, which draws the held surface
// image moved by the step into the overlay window (a blit of the whole view,
// the grey fill beyond the page, the present), and one step of the gradual
// update, which has the core render the next strip of the surface. Measured on a started
// library with the stand-in core and a real view controller showing a
// served page of 80 lines, at 480 x 800 and at 800 x 480, beside Qt's
// QPainter::drawImage copying the same part of an image of the surface's
// size and pixel format (RGB16) into one of the view's size, and beside one
// full paint of the view by the core (what a step would cost without the
// surface). A step must stay well under the 35 ms pacing of the drags.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_rates.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "framework/engine/cvEngine.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "bench/bench_storage_entry.h"

namespace {

struct World {
  int width = 0, height = 0;
  std::unique_ptr<corvane::testhost::DeviceRoot> root;
  std::unique_ptr<engine::Engine> engine;
  std::unique_ptr<peer::ScriptServer> server;
  uiWebView* view = nullptr;
  uiViewport* viewport = nullptr;
  IWindowSnapshot* scratch = nullptr;
  bool ready = false;

  ~World() {
    if (scratch) scratch->Release();
    if (view) view->AttachViewport(nullptr);
    delete viewport;
    delete view;
    server.reset();
    engine.reset();
    root.reset();
  }
};

std::unique_ptr<World> g_world;

void SetInt(uint32_t key, int32_t value) {
  uint32_t size = sizeof value;
  if (uiSettings* settings = uiSettings::GetInstance()) settings->Access(nullptr, UI_SETTING_WRITE, key, &value, &size, 0);
}

// The world of one view size, made on first use (the previous one goes).
World* WorldOf(int width, int height) {
  if (g_world && g_world->width == width && g_world->height == height) return g_world->ready ? g_world.get() : nullptr;
  g_world.reset();
  g_world = std::make_unique<World>();
  World& w = *g_world;
  w.width = width;
  w.height = height;
  w.root = std::make_unique<corvane::testhost::DeviceRoot>();
  if (!w.root->Layout()) return nullptr;
  w.engine = std::make_unique<engine::Engine>(w.root->path(), width, height);
  if (!w.engine->started()) return nullptr;
  bench::RequireStorage();
  w.server = std::make_unique<peer::ScriptServer>(std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py"));
  if (!w.server->port()) return nullptr;
  SetInt(KEY_UPDATE_SURFACE_INTERVAL, 0);
  w.view = ui_CreateWebView(0, 0, width, height, 0, nullptr);
  w.viewport = ui_CreateViewport(2 * width, 2 * height, width, height);
  if (!w.view || !w.viewport) return nullptr;
  w.view->AttachViewport(w.viewport);
  w.view->LoadUrl(w.server->Url("/lines").c_str());
  IEngineView* core = w.view->CoreView();
  if (!core) return nullptr;
  w.engine->host().PumpUntil(
      [&] {
        int32_t dw = 0, dh = 0;
        core->GetDocumentSize(&dw, &dh);
        return dh > 0 && !w.view->MainFrameLoading();
      },
      10000);
  w.viewport->UpdateSurfaceSize();
  w.viewport->RefreshSurface(0);
  w.viewport->SyncWithCore();
  w.scratch = w.engine->Create<IWindowSnapshot>(CLSID_WINDOW_SNAPSHOT);
  const fwSize size(width, height);
  if (!w.scratch || w.scratch->Create(&size, 0) != MW_BUFFER_OK) return nullptr;
  w.ready = true;
  return &w;
}

void BM_ViewportScrollStep(benchmark::State& state) {
  World* w = WorldOf(int(state.range(0)), int(state.range(1)));
  if (!w) {
    state.SkipWithError("no started engine with a loaded page");
    return;
  }
  int32_t ox = 0, oy = 0;
  // Steps of one pixel up and down: the page moves every time and stays in
  // the surface.
  int32_t dy = -1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w->viewport->ScrollBy(0, dy, &ox, &oy));
    dy = -dy;
  }
  w->viewport->EndScroll(1);
  state.SetItemsProcessed(int64_t(state.iterations()) * w->width * w->height);
}

// One step of the gradual update: the render area starts as the view's part
// of the surface each time, and the step renders the strip beside it.
void BM_ViewportUpdateStep(benchmark::State& state) {
  World* w = WorldOf(int(state.range(0)), int(state.range(1)));
  if (!w) {
    state.SkipWithError("no started engine with a loaded page");
    return;
  }
  auto* surface = static_cast<IEngineSurface*>(w->viewport->Surface());
  if (!surface) {
    state.SkipWithError("no surface");
    return;
  }
  // A long interval: the step's own scheduling starts a timer that never
  // fires here, so one call is one step.
  SetInt(KEY_UPDATE_SURFACE_INTERVAL, 1000000);
  int32_t originX = 0, originY = 0, scrollX = 0, scrollY = 0;
  surface->GetOrigin(&originX, &originY);
  w->view->CoreView()->GetScrollPosition(&scrollX, &scrollY);
  const int32_t offX = std::max(scrollX - originX, 0), offY = std::max(scrollY - originY, 0);
  int64_t pixels = 0;
  for (auto _ : state) {
    state.PauseTiming();
    surface->SetRenderOffset(offX, offY);
    surface->SetRenderSize(w->width, w->height);
    state.ResumeTiming();
    w->viewport->UpdateStep();
    state.PauseTiming();
    int32_t rw = 0, rh = 0;
    surface->GetRenderSize(&rw, &rh);
    pixels += int64_t(rw) * rh - int64_t(w->width) * w->height;
    w->viewport->StopUpdateTimer();
    state.ResumeTiming();
  }
  SetInt(KEY_UPDATE_SURFACE_INTERVAL, 0);
  if (pixels <= 0) state.SkipWithError("the step rendered nothing");
  state.SetItemsProcessed(pixels);
}

void BM_QtDrawImagePart(benchmark::State& state) {
  const int width = int(state.range(0)), height = int(state.range(1));
  QImage surface(2 * width, 2 * height, QImage::Format_RGB16);
  surface.fill(Qt::white);
  {
    QPainter p(&surface);
    for (int y = 0; y < surface.height(); y += 20) p.fillRect(8, y + 4, 60, 10, Qt::black);
  }
  QImage screen(width, height, QImage::Format_RGB16);
  int y = 1;
  for (auto _ : state) {
    QPainter p(&screen);
    p.drawImage(QPoint(0, 0), surface, QRect(0, y, width, height));
    p.end();
    benchmark::DoNotOptimize(screen.constBits());
    y = y == 1 ? 2 : 1;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * width * height);
}

void BM_CoreFullPaint(benchmark::State& state) {
  World* w = WorldOf(int(state.range(0)), int(state.range(1)));
  if (!w) {
    state.SkipWithError("no started engine with a loaded page");
    return;
  }
  mwCanvas* canvas = nullptr;
  w->scratch->GetCanvas(&canvas);
  IEngineView* core = w->view->CoreView();
  const fwRect page(0, 0, w->width, w->height);
  for (auto _ : state) core->PaintRect(static_cast<ICanvas*>(canvas), &page, 0, 0);
  state.SetItemsProcessed(int64_t(state.iterations()) * w->width * w->height);
}

BENCHMARK(BM_ViewportScrollStep)->Args({480, 800})->Args({800, 480})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ViewportUpdateStep)->Args({480, 800})->Args({800, 480})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CoreFullPaint)->Args({480, 800})->Args({800, 480})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_QtDrawImagePart)->Args({480, 800})->Args({800, 480})->Unit(benchmark::kMicrosecond);

// Keeps each run's time per iteration (microseconds) by its full name.
class TimeReporter : public RateReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    RateReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) times[run.run_name.str()] = run.GetAdjustedRealTime();
  }
  double Time(const std::string& name) const {
    auto it = times.find(name);
    return it == times.end() ? -1.0 : it->second;
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  g_world.reset();
  // Names with their arguments: the reporter keys by function name, so the
  // last run of each (800 x 480) is the one compared.
  double ours = 0, qt = 0, core = 0;
  if (reporter.Rates("BM_ViewportScrollStep", "BM_QtDrawImagePart", &ours, &qt)) {
    std::printf("scroll step (800x480)   ours %7.1f Mpix/s, QPainter::drawImage %7.1f Mpix/s, qt/ours = %.2fx\n",
                ours / 1e6, qt / 1e6, qt / ours);
    std::printf("one step takes %.2f ms (goal: well under 35 ms)\n", 800.0 * 480.0 / ours * 1e3);
  }
  if (reporter.Rates("BM_ViewportScrollStep", "BM_CoreFullPaint", &ours, &core))
    std::printf("scroll step vs a full paint by the core: %.1fx faster\n", ours / core);
  std::printf("\n%-9s %16s %16s %24s\n", "view", "scroll step", "update step", "full paint by the core");
  for (const char* size : {"480/800", "800/480"}) {
    const std::string at = std::string("/") + size;
    const double scroll = reporter.Time("BM_ViewportScrollStep" + at), update = reporter.Time("BM_ViewportUpdateStep" + at),
                 paint = reporter.Time("BM_CoreFullPaint" + at);
    std::printf("%-9s %13.3f ms %13.3f ms %21.3f ms\n", size, scroll / 1e3, update / 1e3, paint / 1e3);
  }
  benchmark::Shutdown();
  return 0;
}
