// The transition engine's frame rendering on a started library with the
// browser's own application: a run of one full-screen 480 x 800 item that
// grows from 50 to 100 percent and fades in over a captured background
// image (the popup opening of the screens, at full size), with a clock that
// moves 30 ms a read so that every run plays the same 11 frames; beside
// QPainter drawing the same 11 frames (clip to the frame's area, the
// background image, the image smoothly scaled with its opacity) into a
// 16-bit QImage. A last benchmark plays real-time 300 ms runs and reports
// how many frames the unpaced loop draws in one.
#include <benchmark/benchmark.h>

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "bench/bench_rates.h"
#include "framework/port/fwTime.h"
#include "platform/win32/win32_thread.h"
#include "tests/common/net/engine.h"
#include "ui/app/uiBrowserApp.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/toolkit/uiTransitionEngine.h"
#include "ui/toolkit/uiWindow.h"

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
constexpr uint32_t kStep = 30;
constexpr int kFrames = 11;  // elapsed 30, 60, ... 330 of a 300 ms run

uint32_t g_ticks = 1000;
uint32_t g_step = 0;
uint32_t DrivenTicks() {
  const uint32_t t = g_ticks;
  g_ticks += g_step;
  return t;
}
// The real tick count, counting its reads (one a frame, two a run more).
uint64_t g_reads = 0;
uint32_t CountedTicks() {
  ++g_reads;
  return uint32_t(GetTickCount());
}

class Plain : public uiWindow {};

struct World {
  std::unique_ptr<engine::Engine> engine;
  uiBrowserApp* app = nullptr;
  std::unique_ptr<Plain> back;
  std::unique_ptr<Plain> popup;
};
World* g_world = nullptr;

// One run of the popup's scale transition over the captured frame.
bool PlayOnce() {
  if (!ui_BeginTransition()) return false;
  if (!ui_AddScaleTransition(g_world->popup.get(), 50, 100)) return false;
  ui_RunTransition(1);
  return true;
}

void BM_EngineFrames(benchmark::State& state) {
  g_step = kStep;
  fw_SetTickSource(&DrivenTicks);
  for (auto _ : state) {
    if (!PlayOnce()) {
      state.SkipWithError("the transition could not be queued");
      break;
    }
  }
  fw_SetTickSource(nullptr);
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// The same frames with QPainter: the background inside the area the image
// covers now and covered before, then the image scaled smoothly into its
// rectangle with its opacity.
void BM_QPainterFrames(benchmark::State& state) {
  QImage screen(kWidth, kHeight, QImage::Format_RGB16);
  QImage background(kWidth, kHeight, QImage::Format_RGB16);
  background.fill(QColor(0, 128, 255));
  QImage picture(kWidth, kHeight, QImage::Format_RGB16);
  picture.fill(QColor(255, 64, 0));
  for (auto _ : state) {
    QRect previous(kWidth / 4, kHeight / 4, kWidth / 2, kHeight / 2);
    for (int frame = 1; frame <= kFrames; ++frame) {
      const int elapsed = std::min(int(kStep) * frame, 300);
      const double r = double(elapsed) / 300.0;
      const int percent = elapsed >= 300 ? 100 : 50 + int(50 * std::sqrt(std::sqrt(r)));
      const int w = kWidth * percent / 100, h = kHeight * percent / 100;
      const QRect now((kWidth - w) / 2, (kHeight - h) / 2, w, h);
      QPainter painter(&screen);
      painter.setClipRect(previous.united(now));
      painter.drawImage(0, 0, background);
      painter.setOpacity(double(percent) / 100.0);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      painter.drawImage(now, picture);
      painter.end();
      previous = now;
    }
    benchmark::DoNotOptimize(screen.constBits());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// Real time: how many frames the unpaced loop draws in one 300 ms run.
void BM_RealTimeRun(benchmark::State& state) {
  fw_SetTickSource(&CountedTicks);
  const uint64_t before = g_reads;
  for (auto _ : state) {
    if (!PlayOnce()) {
      state.SkipWithError("the transition could not be queued");
      break;
    }
  }
  fw_SetTickSource(nullptr);
  // Each run reads the clock at its start, for its first elapsed time and
  // after every frame but the last.
  const double reads = double(g_reads - before) / double(std::max<int64_t>(1, state.iterations()));
  state.counters["frames_per_run"] = reads - 1.0;
  state.SetItemsProcessed(int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_EngineFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QPainterFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RealTimeRun)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  World world;
  g_world = &world;
  world.engine = std::make_unique<engine::Engine>();
  world.app = uiBrowserApp::Current();
  if (!world.engine->started() || !world.app || !world.app->MainFrame() || !world.app->GetTransitionEngine()) {
    std::fprintf(stderr, "bench_transitions: the browser application did not start\n");
    return 1;
  }
  uiWindow* frame = world.app->MainFrame();
  const fwRect whole(0, 0, kWidth, kHeight);
  world.back = std::make_unique<Plain>();
  world.popup = std::make_unique<Plain>();
  if (!world.back->Create(frame, &whole, UIWS_VISIBLE) || !world.popup->Create(frame, &whole, 0)) {
    std::fprintf(stderr, "bench_transitions: the windows were not made\n");
    return 1;
  }
  world.back->SetBackgroundColor(0xff8000);
  world.popup->SetBackgroundColor(0x0040ff);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double ours = 0, theirs = 0;
  if (reporter.Rates("BM_EngineFrames", "BM_QPainterFrames", &ours, &theirs)) {
    std::printf("frames of a scale-and-fade run at %dx%d: ours %.0f frames/s, QPainter %.0f frames/s, "
                "QPainter/ours = %.2fx\n",
                kWidth, kHeight, ours, theirs, theirs / ours);
  }
  benchmark::Shutdown();
  world.popup.reset();
  world.back.reset();
  world.engine.reset();
  return 0;
}
