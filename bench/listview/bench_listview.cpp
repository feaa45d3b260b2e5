// Painting a long list, each beside its yardstick in the same run:
// - a uiListView of 10,000 rows of 36 pixels (text in DejaVu Sans 16 px)
//   in a 480 x 400 window scrolled to the middle, repainted whole: the
//   bisection finds the first visible row and only the rows in view are
//   drawn (fill, outline, text);
// - Qt's QPainter drawing the same rows (found by a binary search over the
//   row tops) into a 480 x 400 16-bit image with the same fills, outlines
//   and DejaVu Sans text (goal: within 3x of its time per row). The 1-pixel
//   outline is four one-pixel fillRects, QPainter's fast path into a 16-bit
//   image; drawRect with a 1-pixel pen gives the same pixels through its
//   stroker, many times slower. Before timing, the program paints a frame
//   both ways and stops when the pixels differ;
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

// The visible rows of the QPainter yardstick at content position `scroll`.
// The outline by fillRects is the timed form; by drawRect, the reference
// its pixels are checked against.
class QPainterRowPaint {
 public:
  QPainterRowPaint(int scroll, bool outlineByDrawRect) : m_scroll(scroll), m_drawRect(outlineByDrawRect) {
    m_tops.resize(kRows);
    for (int i = 0; i < kRows; ++i) m_tops[size_t(i)] = i * kRowHeight;
  }

  int operator()(QPainter& painter) const {
    const QColor row(0xb1, 0xb1, 0xb1);
    auto first = std::upper_bound(m_tops.begin(), m_tops.end(), m_scroll) - 1;
    int drawn = 0;
    for (auto it = first; it != m_tops.end() && *it < m_scroll + kHeight; ++it) {
      const int index = int(it - m_tops.begin());
      const QRect r(0, *it, kWidth, kRowHeight);
      painter.setClipRect(r);
      painter.fillRect(r, row);
      painter.setPen(Qt::black);
      if (m_drawRect) {
        painter.drawRect(r.adjusted(0, 0, -1, -1));
      } else {
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), Qt::black);
        painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), Qt::black);
        painter.fillRect(QRect(r.left(), r.top() + 1, 1, r.height() - 2), Qt::black);
        painter.fillRect(QRect(r.right(), r.top() + 1, 1, r.height() - 2), Qt::black);
      }
      painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, QString("Row number %1").arg(index));
      ++drawn;
    }
    return drawn;
  }

 private:
  std::vector<int> m_tops;
  int m_scroll;
  bool m_drawRect;
};

constexpr int kScroll = (kRows / 2) * kRowHeight + 7;

void QPainterRows(benchmark::State& state) {
  PaintScrolledImage(state, kWidth, kHeight, kScroll, QColor(0xf6, 0xf6, 0xf6), "rows",
                     QPainterRowPaint(kScroll, false));
}

// The yardstick's frame with the outlines by fillRect and by drawRect: true
// when both hold the same rows and pixels.
bool YardstickOutlinesAgree() {
  const QFont font = ScrolledImageFont();
  QImage byFill(kWidth, kHeight, QImage::Format_RGB16), byStroke(kWidth, kHeight, QImage::Format_RGB16);
  QPainterRowPaint fill(kScroll, false), stroke(kScroll, true);
  const int a = PaintScrolledFrame(byFill, font, kScroll, QColor(0xf6, 0xf6, 0xf6), fill);
  const int b = PaintScrolledFrame(byStroke, font, kScroll, QColor(0xf6, 0xf6, 0xf6), stroke);
  return a > 0 && a == b && byFill == byStroke;
}

}  // namespace

int main(int argc, char** argv) {
  OffscreenQt qt("bench_listview");
  FontEngineShell started("bench_listview");
  if (!(g_shell = started.shell())) return 1;
  if (!YardstickOutlinesAgree()) {
    std::fprintf(stderr, "bench_listview: the QPainter outlines by fillRect differ from those by drawRect\n");
    return 1;
  }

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
