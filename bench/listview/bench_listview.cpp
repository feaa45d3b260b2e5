// Painting a long list, each beside its yardstick in the same run:
// - a uiListView of 10,000 rows of 36 pixels (text in DejaVu Sans 16 px)
//   in a 480 x 400 window scrolled to the middle, repainted whole: the
//   bisection finds the first visible row and only the rows in view are
//   drawn (fill, outline, text);
// - Qt's QPainter drawing the same rows (found by a binary search over the
//   row tops) into a 480 x 400 16-bit image with the same fills, outlines
//   and DejaVu Sans text (goal: within 3x of its time per row);
// - the same view over a list of 10 rows (goal: 1.0x, the paint does not
//   grow with the list).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_font_engine.h"
#include "bench/bench_qt.h"
#include "bench/bench_rates.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiListItem.h"
#include "ui/toolkit/uiListView.h"

namespace {

constexpr int kRows = 10000;
constexpr int kRowHeight = 36;
constexpr int kWidth = 480;
constexpr int kHeight = 400;

mwEventManager* g_shell = nullptr;

std::unique_ptr<uiListView> NewList(int rows) {
  auto list = std::make_unique<uiListView>();
  const fwRect rect(0, 0, kWidth, kHeight);
  if (!list->Create(nullptr, &rect)) return nullptr;
  list->Show(1, 0, 1);
  list->SetListStyle(0);
  for (int i = 0; i < rows; ++i) {
    auto* item = new uiListItem();
    item->SetText(("Row number " + std::to_string(i)).c_str());
    if (!list->AddItem(item)) {
      delete item;
      return nullptr;
    }
  }
  return list;
}

void PaintListView(benchmark::State& state, int rows) {
  std::unique_ptr<uiListView> list = NewList(rows);
  if (!list) {
    state.SkipWithError("no list view");
    return;
  }
  list->ScrollTo(0, rows > 20 ? (rows / 2) * kRowHeight + 7 : 0);
  RepaintWhole(state, g_shell, list->Native(), "rows",
               [&] { return list->LastVisibleIndex() - list->FirstVisibleIndex() + 1; });
  list.reset();
  g_shell->PaintWindow(nullptr);
}

void PaintListView10000(benchmark::State& state) { PaintListView(state, kRows); }
void PaintListView10(benchmark::State& state) { PaintListView(state, 10); }

void QPainterRows(benchmark::State& state) {
  std::vector<int> tops(kRows);
  for (int i = 0; i < kRows; ++i) tops[size_t(i)] = i * kRowHeight;
  const int scroll = (kRows / 2) * kRowHeight + 7;
  const QColor row(0xb1, 0xb1, 0xb1);
  PaintScrolledImage(state, kWidth, kHeight, scroll, QColor(0xf6, 0xf6, 0xf6), "rows", [&](QPainter& painter) {
    auto first = std::upper_bound(tops.begin(), tops.end(), scroll) - 1;
    int drawn = 0;
    for (auto it = first; it != tops.end() && *it < scroll + kHeight; ++it) {
      const int index = int(it - tops.begin());
      const QRect r(0, *it, kWidth, kRowHeight);
      painter.setClipRect(r);
      painter.fillRect(r, row);
      painter.setPen(Qt::black);
      painter.drawRect(r.adjusted(0, 0, -1, -1));
      painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QString("Row number %1").arg(index));
      ++drawn;
    }
    return drawn;
  });
}

}  // namespace

int main(int argc, char** argv) {
  OffscreenQt qt("bench_listview");
  FontEngineShell started("bench_listview");
  if (!(g_shell = started.shell())) return 1;

  benchmark::RegisterBenchmark("BM_ListViewPaint10000", PaintListView10000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_QPainterRows", QPainterRows)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_ListViewPaint10", PaintListView10)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  PrintTimeRatio(reporter, "List rows painted", "BM_ListViewPaint10000", "BM_QPainterRows", "QPainter", "rows/s", 3.0);
  double ours = 0, theirs = 0;
  if (reporter.Rates("BM_ListViewPaint10000", "BM_ListViewPaint10", &ours, &theirs)) {
    std::printf("Paint, %d rows %10.0f rows/s, 10 rows %10.0f rows/s: time per row with %d / with 10 = %.2fx "
                "(goal: 1.0x, flat)\n",
                kRows, ours, theirs, kRows, theirs / ours);
  }
  std::fflush(stdout);
  benchmark::Shutdown();
  g_shell = nullptr;
  return 0;
}
