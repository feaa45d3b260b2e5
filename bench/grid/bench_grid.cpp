// The tile grid's hot paths, each beside its yardstick in the same run:
// - painting a uiRowListView of 1,000 tiles (5 columns of 140 x 150, titles
//   in DejaVu Sans wrapped into two lines) in an 800 x 480 window scrolled to
//   the middle: the bisection over the lines finds the first visible one and
//   only the visible lines are drawn;
// - the same view over a grid of 10 tiles (goal: 1.0x, the paint does not
//   grow with the grid);
// - Qt's QPainter drawing the same visible tiles (frame bars and two centred
//   title lines) into an 800 x 480 image (goal: within 3x per tile);
// - 1,000 AddRow calls beside Qt's QStandardItemModel taking 1,000 items in
//   rows of five (goal: within 3x).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/bench_font_engine.h"
#include "bench/bench_qt.h"
#include "bench/bench_rates.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiRowListView.h"

namespace {

// Every count and offset below follows from these values. 1000 tiles in 5 columns make 200 lines,
// and kTiles must stay a multiple of kColumns or the last items in QtModelRows would never reach
// the model. Five tiles of 140 with four gaps of 10 take 740 pixels, so a whole line fits in the
// 800 of kWidth.
constexpr int kTiles = 1000;
constexpr int kColumns = 5;
constexpr int kTileWidth = 140;
constexpr int kTileHeight = 150;
constexpr int kWidth = 800;
constexpr int kHeight = 480;

// Set once in main before the benchmarks run, because the benchmark functions take only a State
// and have no other way to reach the shell.
mwEventManager* g_shell = nullptr;
// Tiles drawn per paint, by grid size.
int32_t g_drawn1000 = 0;
// Each run of PaintGrid overwrites its count, and zero means that size was not painted, for
// example because a command-line filter left it out. main tests for that before it uses the
// counts.
int32_t g_drawn10 = 0;

// The layout of the 800 x 480 reference screen for the tiles' rectangles.
class BenchApp : public uiApplication {
 public:
  BenchApp() {
    // The reader goes in before UpdateScreenMetrics so that the metrics come from the fixed 800 x
    // 480 and not from the machine running the bench. Other ids answer 0 and still report success.
    layout.SetSystemValueReader([](uint32_t id, uintptr_t* out) -> fwResult {
      *out = id == uiLayoutManager::kValueClientWidth ? kWidth : id == uiLayoutManager::kValueClientHeight ? kHeight : 0;
      return FW_OK;
    });
    layout.UpdateScreenMetrics();
  }
  // The layout manager is the one service this application offers. The others answer null, so view
  // code exercised here has to manage without them.
  uiWindow* GetMainFrame() override { return nullptr; }
  uiWindowManager* GetWindowManager() override { return nullptr; }
  IResourceManager* GetResourceManager() override { return nullptr; }
  uiLayoutManager* GetLayoutManager() override { return &layout; }
  uiTransitionEngine* GetTransitionEngine() override { return nullptr; }
  uiLayoutManager layout;
};

std::string Title(int i) { return "Favourite page number " + std::to_string(i) + " with a longer title"; }

// Answers null if the window cannot be created or a tile is refused. AddRows calls it with 0 tiles
// to get a grid with its columns, gaps and colours set but nothing in it.
std::unique_ptr<uiRowListView> NewGrid(int tiles) {
  auto grid = std::make_unique<uiRowListView>();
  const fwRect rect(0, 0, kWidth, kHeight);
  if (!grid->Create(nullptr, &rect, UIWS_SCROLLBAR_AUTOHIDE)) return nullptr;
  grid->Show(1, 0, 1);
  grid->SetColumns(kColumns);
  // 4 pixels between lines and 10 between columns. QPainterTiles repeats both numbers by hand in
  // its line height and x step, so change them together.
  grid->SetGaps(4, 10);
  grid->SetColours(0xdddddd, 0x2266cc, 0x191919, 0xffffff);
  for (int i = 0; i < tiles; ++i) {
    auto* tile = new uiBookmarkRow();
    tile->SetCellWidth(kTileWidth);
    tile->SetHeight(kTileHeight);
    tile->SetText(Title(i).c_str());
    // The grid takes over the tile only when AddRow succeeds. After a refusal the tile still
    // belongs to this function and is deleted here.
    if (!grid->AddRow(tile)) {
      delete tile;
      return nullptr;
    }
  }
  return grid;
}

void PaintGrid(benchmark::State& state, int tiles) {
  std::unique_ptr<uiRowListView> grid = NewGrid(tiles);
  if (!grid) {
    state.SkipWithError("no grid");
    return;
  }
  grid->ScrollTo(0, tiles > 20 ? (tiles / kColumns / 2) * (kTileHeight + 4) + 7 : 0);
  // First and last are both inclusive, hence the + 1: tiles 500 to 519 count as 20. The count
  // turns paints into tiles per second, and main needs it again to get back to time per paint.
  const int32_t drawn = RepaintWhole(state, g_shell, grid->Native(), "tiles",
                                     [&] { return grid->LastPaintLast() - grid->LastPaintFirst() + 1; });
  (tiles == kTiles ? g_drawn1000 : g_drawn10) = drawn;
  grid.reset();
  g_shell->PaintWindow(nullptr);
}

void PaintGrid1000(benchmark::State& state) { PaintGrid(state, kTiles); }
void PaintGrid10(benchmark::State& state) { PaintGrid(state, 10); }

void QPainterTiles(benchmark::State& state) {
  const int line = kTileHeight + 4;
  // Must give the same offset as the ScrollTo call in PaintGrid, or the two sides would draw
  // different tiles.
  const int scroll = (kTiles / kColumns / 2) * line + 7;
  const QColor frame(0xdd, 0xdd, 0xdd);
  PaintScrolledImage(state, kWidth, kHeight, scroll, QColor(0xff, 0xff, 0xff), "tiles", [&](QPainter& painter) {
    int drawn = 0;
    for (int row = scroll / line; row * line < scroll + kHeight && row < kTiles / kColumns; ++row) {
      for (int c = 0; c < kColumns; ++c) {
        const int x = 1 + c * (kTileWidth + 10), y = 1 + row * line;
        const QRect icon(x + 10, y + 10, 32, 32);
        painter.setClipRect(QRect(x, y, kTileWidth, kTileHeight));
        // The two adjustments turn the 32 x 32 icon into the top bar: widened by 6 on both sides
        // to 44, raised by 6, then cut from 38 to 6 pixels high.
        painter.fillRect(icon.adjusted(-6, -6, 6, 0).adjusted(0, 0, 0, -32), frame);
        painter.fillRect(QRect(icon.left() - 6, icon.bottom(), 44, 6), frame);
        painter.fillRect(QRect(icon.left() - 6, icon.top() - 6, 6, 44), frame);
        painter.fillRect(QRect(icon.right(), icon.top() - 6, 6, 44), frame);
        const QString title = QString::fromStdString(Title(row * kColumns + c));
        const QRect text(x + 6, y + 114, 128, 16);
        // The title is split at a fixed 14 characters instead of being measured for wrapping. The
        // first line is "Favourite page", and the rest goes 18 pixels lower, shortened with an
        // ellipsis if it is wider than 128 pixels.
        painter.drawText(text, Qt::AlignHCenter | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(title.left(14), Qt::ElideRight, 128));
        painter.drawText(text.translated(0, 18), Qt::AlignHCenter | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(title.mid(14), Qt::ElideRight, 128));
        ++drawn;
      }
    }
    return drawn;
  });
}

void AddRows(benchmark::State& state) {
  for (auto _ : state) {
    auto grid = NewGrid(0);
    if (!grid) {
      state.SkipWithError("no grid");
      return;
    }
    // Thumbnail rows without a title are used here, so the time is that of adding rows and not of
    // preparing text.
    for (int i = 0; i < kTiles; ++i) {
      auto* tile = new uiThumbnailRow();
      tile->SetCellWidth(kTileWidth);
      tile->SetHeight(kTileHeight);
      grid->AddRow(tile);
    }
    benchmark::DoNotOptimize(grid->TotalHeight());
    // Destroying the grid with its 1000 rows is kept out of the measured time.
    state.PauseTiming();
    grid.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
}

void QtModelRows(benchmark::State& state) {
  for (auto _ : state) {
    QStandardItemModel model(0, kColumns);
    QList<QStandardItem*> line;
    for (int i = 0; i < kTiles; ++i) {
      line.append(new QStandardItem());
      // The model takes items a full line at a time and owns them from then on. Clearing the list
      // drops only the pointers, so it can be reused for the next five.
      if (line.size() == kColumns) {
        model.appendRow(line);
        line.clear();
      }
    }
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kTiles);
}

}  // namespace

int main(int argc, char** argv) {
  OffscreenQt qt("bench_grid");
  FontEngineShell started("bench_grid");
  if (!(g_shell = started.shell())) return 1;
  BenchApp app;
  // Set before any benchmark creates a grid, and cleared again before main returns because app is
  // a local object that the global context would otherwise outlive.
  uiAppContext::Instance()->application = &app;

  benchmark::RegisterBenchmark("BM_GridPaint1000", PaintGrid1000)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_QPainterTiles", QPainterTiles)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_GridPaint10", PaintGrid10)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_GridAddRow1000", AddRows)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_QtModelRows1000", QtModelRows)->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  PrintTimeRatio(reporter, "Tiles painted", "BM_GridPaint1000", "BM_QPainterTiles", "QPainter", "tiles/s", 3.0);
  double ours = 0, theirs = 0;
  if (reporter.Rates("BM_GridPaint1000", "BM_GridPaint10", &ours, &theirs) && g_drawn1000 > 0 && g_drawn10 > 0) {
    // The reporter gives tiles per second, so tiles per paint divided by that rate is the time of
    // one paint: 20 tiles at 100,000 per second give 200 us.
    const double big = 1e6 * g_drawn1000 / ours, small = 1e6 * g_drawn10 / theirs;
    std::printf("Paint of the view, %d tiles %8.0f us, 10 tiles %8.0f us: time with %d / with 10 = %.2fx "
                "(goal: about 1.0x, flat; %d and %d tiles visible)\n",
                kTiles, big, small, kTiles, big / small, g_drawn1000, g_drawn10);
  }
  PrintTimeRatio(reporter, "AddRow", "BM_GridAddRow1000", "BM_QtModelRows1000", "Qt item model", "rows/s", 3.0);
  std::fflush(stdout);
  benchmark::Shutdown();
  uiAppContext::Instance()->application = nullptr;
  g_shell = nullptr;
  return 0;
}
