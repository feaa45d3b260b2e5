// The paint cycle's costs on a started engine: a full repaint of a stack of
// 50 and of 200 overlapping opaque windows (every tenth fills the screen,
// the others lie at random places) through the cycle, which drops covered
// windows, beside painting every window whole and copying the screen once;
// and a 10-pixel scroll of a buffered 480 x 800 window, which shifts its
// buffer and paints one strip, beside the same window without a buffer,
// which paints all of it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/bench_rates.h"
#include "bench/bench_window_world.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "tests/common/net/engine.h"

namespace {

uint64_t g_painted = 0;

// The window that paints itself: its own OnPaint fills.
class Painted : public mwWindow {
 public:
  fwResult OnPaint(const fwRect* update) override {
    ++g_painted;
    if (mwCanvas* canvas = HeldCanvas()) {
      mwColor colour = mwColor(UserData());
      canvas->SetBrushColor(&colour, nullptr);
      canvas->FillRect(update);
    }
    return FW_OK;
  }
};

struct World : WindowBenchWorld {
  // Two stacks under full-screen holders; one is shown at a time.
  mwWindow* holder[2] = {};
  std::vector<mwWindow*> stack[2];
  mwWindow* scroller[2] = {};  // buffered, plain
};
World* g_world = nullptr;

mwWindow* MakeWindow(World& w, fwRect rect, mwWindow* parent, uint32_t colour) {
  auto* window = new Painted();
  window->AddRef();
  if (window->Create(0, &rect, parent, colour) != MW_OK) return nullptr;
  window->Show(1, 0);
  w.windows.push_back(window);
  return window;
}

bool BuildStack(World& w, int index, int count) {
  fwRect screen(0, 0, 480, 800);
  w.holder[index] = MakeWindow(w, screen, nullptr, 0xffffff);
  if (!w.holder[index]) return false;
  std::mt19937 random{uint32_t(count)};
  for (int i = 0; i < count; ++i) {
    fwRect r = screen;
    if (i % 10 != 9) {
      int x = int(random() % 240), y = int(random() % 400);
      r = fwRect(x, y, x + 120 + int(random() % uint32_t(360 - x)), y + 200 + int(random() % uint32_t(600 - y)));
    }
    mwWindow* window = MakeWindow(w, r, w.holder[index], random() & 0xffffff);
    if (!window) return false;
    w.stack[index].push_back(window);
  }
  w.holder[index]->Show(0, 0);
  return true;
}

void ShowOnly(World& w, mwWindow* shown) {
  for (mwWindow* holder : w.holder) holder->Show(holder == shown, 0);
  for (mwWindow* s : w.scroller) s->Show(s == shown, 0);
  w.shell->RootWindow()->InvalidateRect(nullptr, 0);
  w.shell->RootWindow()->Update();
  w.shell->PaintWindow(nullptr);
}

// Through the cycle: the root is invalid, the covered windows drop out.
void FullRepaintCycle(benchmark::State& state, int index, int count) {
  World& w = *g_world;
  ShowOnly(w, w.holder[index]);
  mwWindow* root = w.shell->RootWindow();
  uint64_t before = g_painted;
  for (auto _ : state) {
    root->InvalidateRect(nullptr, 0);
    root->Update();
    w.shell->PaintWindow(nullptr);
  }
  state.counters["handlers_per_repaint"] = double(g_painted - before) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// Every window painted whole, back to front, then the screen copied once.
void RepaintEverything(benchmark::State& state, int index, int count) {
  World& w = *g_world;
  ShowOnly(w, w.holder[index]);
  fwRect screen(0, 0, 480, 800);
  uint64_t before = g_painted;
  for (auto _ : state) {
    for (mwWindow* window : w.stack[index]) {
      window->InvalidateRect(nullptr, 0);
      fwEvent paint = {EV_PAINT, 0, 0, 0};
      window->DispatchEvent(&paint, 1);
    }
    mwCanvas::FlushScreenRect(&screen);
  }
  state.counters["handlers_per_repaint"] = double(g_painted - before) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void BM_Cycle50(benchmark::State& state) { FullRepaintCycle(state, 0, 50); }
void BM_Cycle200(benchmark::State& state) { FullRepaintCycle(state, 1, 200); }
void BM_Everything50(benchmark::State& state) { RepaintEverything(state, 0, 50); }
void BM_Everything200(benchmark::State& state) { RepaintEverything(state, 1, 200); }

// Ten pixels down and back up, each followed by the cycle.
void Scroll(benchmark::State& state, mwWindow* window) {
  World& w = *g_world;
  ShowOnly(w, window);
  int32_t y = 0;
  uint64_t before = g_painted;
  for (auto _ : state) {
    y = y == 0 ? 10 : 0;
    window->ScrollTo(0, y);
    window->Update();
    w.shell->PaintWindow(nullptr);
  }
  state.counters["handlers_per_scroll"] = double(g_painted - before) / double(state.iterations());
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_ScrollBuffered(benchmark::State& state) { Scroll(state, g_world->scroller[0]); }
void BM_ScrollRepaintAll(benchmark::State& state) { Scroll(state, g_world->scroller[1]); }

}  // namespace

BENCHMARK(BM_Cycle50);
BENCHMARK(BM_Everything50);
BENCHMARK(BM_Cycle200);
BENCHMARK(BM_Everything200);
BENCHMARK(BM_ScrollBuffered);
BENCHMARK(BM_ScrollRepaintAll);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  if (!world.Start("bench_paint")) return 1;
  if (!BuildStack(world, 0, 50) || !BuildStack(world, 1, 200)) {
    std::fprintf(stderr, "bench_paint: the windows were not built\n");
    return 1;
  }
  fwRect screen(0, 0, 480, 800);
  for (int i = 0; i < 2; ++i) {
    world.scroller[i] = MakeWindow(world, screen, nullptr, 0x336699);
    if (!world.scroller[i]) return 1;
    world.scroller[i]->SetContentSize(480, 1600);
  }
  if (world.scroller[0]->SetOffscreen(1) != MW_OK) {
    std::fprintf(stderr, "bench_paint: no off-screen buffer\n");
    return 1;
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ratio = [&](const char* fast, const char* slow, const char* what) {
    double a = reporter.rates[fast], b = reporter.rates[slow];
    if (a > 0 && b > 0) std::printf("%s: %.2fx the rate of %s\n", what, a / b, slow);
  };
  ratio("BM_Cycle50", "BM_Everything50", "full repaint, 50 windows");
  ratio("BM_Cycle200", "BM_Everything200", "full repaint, 200 windows");
  ratio("BM_ScrollBuffered", "BM_ScrollRepaintAll", "buffered 10-px scroll");
  benchmark::Shutdown();
  return 0;
}
