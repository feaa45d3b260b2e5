// The window system's hot paths: a host message through the queue, the
// event manager's routing and the window search to the handler of a window
// in a tree of 200; and the registry lookup every delivery makes, beside
// std::set<const void*> over the same windows.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "bench/bench_rates.h"
#include "bench/bench_window_world.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "tests/common/net/engine.h"

namespace {

constexpr int kWindows = 200;

uint64_t g_handled = 0;

// Counts what reaches a handler; the paints the cycle delivers after each
// message are not what is measured.
fwResult Count(fwEvent* event, uintptr_t) {
  if (event->id != EV_PAINT) ++g_handled;
  return FW_OK;
}

struct World : WindowBenchWorld {
  mwWindow* leaf = nullptr;
  int leafX = 0;
  int leafY = 0;
};
World* g_world = nullptr;

// Ten columns of 48 x 800 under the root, each with 19 rows of 48 x 40:
// 200 windows, every one shown, with the counting handler.
bool BuildTree(World& w) {
  for (int column = 0; column < 10; ++column) {
    auto* c = new mwWindow();
    c->AddRef();
    fwRect r(column * 48, 0, column * 48 + 48, 800);
    if (c->Create(0, &r, nullptr, 0) != MW_OK) return false;
    c->SetEventHandler(&Count);
    c->Show(1, 0);
    w.windows.push_back(c);
    for (int row = 0; row < 19; ++row) {
      auto* k = new mwWindow();
      k->AddRef();
      fwRect kr(0, row * 40, 48, row * 40 + 40);
      if (k->Create(0, &kr, c, 0) != MW_OK) return false;
      k->SetEventHandler(&Count);
      k->Show(1, 0);
      w.windows.push_back(k);
    }
  }
  w.leaf = w.windows.back();
  w.leafX = 9 * 48 + 10;
  w.leafY = 18 * 40 + 10;
  return int(w.windows.size()) == kWindows;
}

void BM_HostPointerEventToHandler(benchmark::State& state) {
  World& w = *g_world;
  uint64_t before = g_handled;
  LPARAM at = MAKELPARAM(w.leafX, w.leafY);
  for (auto _ : state) {
    w.engine->Send(WM_LBUTTONDOWN, MK_LBUTTON, at);
    w.engine->Send(WM_LBUTTONUP, 0, at);
  }
  state.SetItemsProcessed(int64_t(g_handled - before));
}

void BM_HostKeyEventToHandler(benchmark::State& state) {
  World& w = *g_world;
  uint64_t before = g_handled;
  for (auto _ : state) {
    w.engine->Send(WM_KEYDOWN, 'K', 1);
    w.engine->Send(WM_KEYUP, 'K', 0xC0000001);
  }
  state.SetItemsProcessed(int64_t(g_handled - before));
}

std::vector<mwWindow*> LookupOrder() {
  std::vector<mwWindow*> order(g_world->windows);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  return order;
}

void BM_RegistryLookup(benchmark::State& state) {
  const mwWindowRegistry& registry = g_world->shell->Registry();
  std::vector<mwWindow*> order = LookupOrder();
  size_t found = 0;
  for (auto _ : state) {
    for (mwWindow* w : order) found += registry.Contains(w) ? 1 : 0;
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(order.size()));
}

void BM_StdSetLookup(benchmark::State& state) {
  std::set<const void*> set(g_world->windows.begin(), g_world->windows.end());
  set.insert(g_world->shell->RootWindow());
  std::vector<mwWindow*> order = LookupOrder();
  size_t found = 0;
  for (auto _ : state) {
    for (mwWindow* w : order) found += set.count(w);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(order.size()));
}

}  // namespace

BENCHMARK(BM_HostPointerEventToHandler);
BENCHMARK(BM_HostKeyEventToHandler);
BENCHMARK(BM_RegistryLookup);
BENCHMARK(BM_StdSetLookup);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  if (!world.Start("bench_windows")) return 1;
  if (!BuildTree(world)) {
    std::fprintf(stderr, "bench_windows: the tree was not built\n");
    return 1;
  }
  // Keys go to the focused leaf; a press there reaches its handler.
  world.leaf->SetFocus();
  g_handled = 0;
  world.engine->Send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(world.leafX, world.leafY));
  if (g_handled != 1) {
    std::fprintf(stderr, "bench_windows: the press did not reach the leaf\n");
    return 1;
  }
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double registry = reporter.rates["BM_RegistryLookup"];
  double set = reporter.rates["BM_StdSetLookup"];
  if (registry > 0 && set > 0) {
    std::printf("registry lookups: %.2fx the time of std::set<const void*> (goal: within 1.5x)\n", set / registry);
  }
  benchmark::Shutdown();
  return 0;
}
