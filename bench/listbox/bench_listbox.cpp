// The list box's two hot paths, each beside its yardstick in the same run:
// - AddItem of 10,000 items into a created, shown list box (its rows, its
//   own scroll bar and the repaint requests included) beside
//   std::vector::push_back of records holding the same values and a copy
//   of the same text (goal: within 2x of its time per item);
// - one paint of a list box of 10,000 items beside one of 10 items, both
//   through the event manager's paint cycle into the screen surface with
//   DejaVu Sans (goal: the same time, flat in the item count).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_font_engine.h"
#include "bench/bench_rates.h"
#include "framework/fwComponentManager.h"
#include "middleware/controls/mwListBox.h"
#include "middleware/windows/mwEventManager.h"

namespace {

constexpr int kItems = 10000;
const char16_t* const kText = u"An item of the list";

mwEventManager* g_shell = nullptr;

IListBox* NewList(int items) {
  IBase* object = nullptr;
  if (fwComponentManager* cm = fwComponentManager::GetInstance()) cm->CreateInstance(CLSID_LIST_BOX, &object);
  auto* list = static_cast<IListBox*>(object);
  if (!list) return nullptr;
  // Fewer rows than 10 items: both painted lists show their scroll bar.
  const fwRect rect(10, 10, 250, 130);
  if (fw_Failed(list->Create(&rect, nullptr, 0))) {
    list->Release();
    return nullptr;
  }
  mw_ListBoxOf(list)->Show(1, 0);
  for (int i = 0; i < items; ++i) list->AddItem(kText, uint32_t(i), uintptr_t(i));
  return list;
}

void DropList(IListBox* list) {
  mwListBox* box = mw_ListBoxOf(list);
  box->Destroy();
  list->Release();
}

void ListBoxAddItem(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    IListBox* list = NewList(0);
    if (!list) {
      state.SkipWithError("no list box");
      return;
    }
    state.ResumeTiming();
    for (int i = 0; i < kItems; ++i) list->AddItem(kText, uint32_t(i), uintptr_t(i));
    state.PauseTiming();
    int32_t count = 0;
    list->GetCount(&count);
    if (count != kItems) state.SkipWithError("items were lost");
    DropList(list);
    g_shell->PaintWindow(nullptr);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}

struct Record {
  int32_t index;
  uintptr_t data;
  uint32_t flags;
  uint32_t tag;
  std::u16string text;
};

void VectorPushBack(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<Record> items;
    for (int i = 0; i < kItems; ++i) items.push_back(Record{i, uintptr_t(i), 0, uint32_t(i), kText});
    benchmark::DoNotOptimize(items.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kItems);
}

void PaintList(benchmark::State& state, int items) {
  IListBox* list = NewList(items);
  if (!list) {
    state.SkipWithError("no list box");
    return;
  }
  mwListBox* box = mw_ListBoxOf(list);
  box->SetFocus();
  list->SetCurrentIndex(items / 2);
  g_shell->PaintWindow(nullptr);
  for (auto _ : state) {
    box->InvalidateRect(nullptr, 0);
    box->Update();
    g_shell->PaintWindow(nullptr);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
  DropList(list);
  g_shell->PaintWindow(nullptr);
}

void PaintList10000(benchmark::State& state) { PaintList(state, kItems); }
void PaintList10(benchmark::State& state) { PaintList(state, 10); }

}  // namespace

int main(int argc, char** argv) {
  // The vector's blocks stay in the C heap instead of being mapped and
  // unmapped by the system on every pass: the yardstick measures its
  // allocations, not page faults (the engine heap is mapped once).
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  FontEngineShell started("bench_listbox");
  if (!(g_shell = started.shell())) return 1;
  {
    IListBox* probe = NewList(3);
    const bool measured = probe && mw_ListBoxOf(probe)->LineHeight() > 0;
    if (probe) DropList(probe);
    if (!measured) {
      std::fprintf(stderr, "bench_listbox: the list box could not measure its font\n");
      return 1;
    }
  }

  benchmark::RegisterBenchmark("BM_ListBoxAddItem", ListBoxAddItem)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_VectorPushBack", VectorPushBack)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PaintList10000", PaintList10000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_PaintList10", PaintList10)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = 0, theirs = 0;
  if (reporter.Rates("BM_ListBoxAddItem", "BM_VectorPushBack", &ours, &theirs)) {
    std::printf("\nAddItem x %d        ours %10.0f items/s, vector push_back %10.0f items/s: our time / its time = "
                "%.2fx (goal: within 2.0x)\n",
                kItems, ours, theirs, theirs / ours);
  }
  if (reporter.Rates("BM_PaintList10000", "BM_PaintList10", &ours, &theirs)) {
    std::printf("Paint, %d items   %10.0f paints/s, 10 items %10.0f paints/s: time with %d / time with 10 = %.2fx "
                "(goal: 1.0x, flat)\n",
                kItems, ours, theirs, kItems, theirs / ours);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  g_shell = nullptr;
  return 0;
}
