// The transition tests' fixture: a started library whose application is the
// browser's own (main frame, transition engine, page storage), windows of
// one colour in the main frame, and a driven tick count whose every read can
// look at the screen, so that a run's frames are seen one by one.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/port/fwTime.h"
#include "tests/common/net/engine.h"
#include "ui/app/uiBrowserApp.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/toolkit/uiTransitionEngine.h"
#include "ui/toolkit/uiWindow.h"

namespace trtest {

// Middleware colour words (red in the low byte) that 16-bit pixels keep.
constexpr uint32_t kRed = 0x0000ff;
constexpr uint32_t kGreen = 0x00ff00;
constexpr uint32_t kBlue = 0xff0000;
constexpr uint32_t kWhite = 0xffffff;

// 0x00RRGGBB of a colour word.
constexpr uint32_t Rgb(uint32_t word) { return ((word & 0xff) << 16) | (word & 0xff00) | ((word >> 16) & 0xff); }

inline bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = int((a >> shift) & 0xff) - int((b >> shift) & 0xff);
    if (d > tolerance || d < -tolerance) return false;
  }
  return true;
}

// A tick count that moves on by `step` ms at every read and calls `onRead`
// first (with the count about to be answered).
struct DrivenClock {
  static inline uint32_t now = 100000;
  static inline uint32_t step = 0;
  static inline std::function<void(uint32_t)> onRead;
  static uint32_t Read() {
    const uint32_t t = now;
    if (onRead) onRead(t);
    now += step;
    return t;
  }
};

// A toolkit window that only paints its background colour.
class Plain : public uiWindow {};

class TransitionTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(); }
  void TearDown() override { Stop(); }

  void Start() {
    DrivenClock::onRead = nullptr;
    DrivenClock::step = 0;
    fw_SetTickSource(&DrivenClock::Read);
    engine_ = std::make_unique<engine::Engine>(deviceRoot_, hostWidth_, hostHeight_);
    ASSERT_TRUE(engine_->started());
    app_ = uiBrowserApp::Current();
    ASSERT_NE(app_, nullptr);
    frame_ = app_->MainFrame();
    ASSERT_NE(frame_, nullptr);
    te_ = app_->GetTransitionEngine();
    ASSERT_NE(te_, nullptr);
    frame_->SetBackgroundColor(kWhite);
    Repaint();
  }
  void Stop() {
    DrivenClock::onRead = nullptr;
    windows_.clear();
    engine_.reset();
    fw_SetTickSource(nullptr);
    app_ = nullptr;
    frame_ = nullptr;
    te_ = nullptr;
  }

  // A shown window of one colour in the main frame (screen positions: the
  // frame covers the screen from (0, 0)).
  uiWindow* Window(const fwRect& rect, uint32_t colour, bool visible = true) {
    windows_.push_back(std::make_unique<Plain>());
    uiWindow* w = windows_.back().get();
    EXPECT_EQ(w->Create(frame_, &rect, visible ? UIWS_VISIBLE : 0), 1);
    w->SetBackgroundColor(colour);
    return w;
  }
  // The whole screen painted again and copied to the host.
  void Repaint() {
    const fwRect all(0, 0, hostWidth_, hostHeight_);
    frame_->InvalidateRect(nullptr);
    frame_->Redraw();
    engine_->System()->RedrawRect(&all);
  }
  uint32_t Px(int x, int y) { return engine_->host().Pixel(x, y) & 0xffffffu; }

  // The host's pixels at the points, after every frame of the next run,
  // keyed by the frame's elapsed time. The clock moves `step` ms a read.
  struct Frame {
    int32_t elapsed;
    std::vector<uint32_t> px;
  };
  void Watch(uint32_t step, const std::vector<fwPoint>& points) {
    auto frames = std::make_shared<std::vector<Frame>>();
    DrivenClock::step = step;
    DrivenClock::onRead = [this, frames, step, points](uint32_t t) {
      // Reads inside a run after the first frame: the screen shows the
      // frame of the previous read.
      if (!te_ || te_->StartTime() == 0 || te_->EffectCount() == 0) return;
      const int32_t drawn = int32_t(t - step - te_->StartTime());
      if (drawn <= 0) return;
      Frame f{drawn, {}};
      for (const fwPoint& p : points) f.px.push_back(Px(p.x, p.y));
      frames->push_back(f);
    };
    watched_ = frames;
  }
  const std::vector<Frame>& Frames() const { return *watched_; }
  const Frame* FrameAt(int32_t elapsed) const {
    for (const Frame& f : *watched_)
      if (f.elapsed == elapsed) return &f;
    return nullptr;
  }

  std::string deviceRoot_;
  // The host window's (and the screen's) size, set before Start.
  int hostWidth_ = 480;
  int hostHeight_ = 800;
  std::unique_ptr<engine::Engine> engine_;
  uiBrowserApp* app_ = nullptr;
  uiMainFrame* frame_ = nullptr;
  uiTransitionEngine* te_ = nullptr;
  std::vector<std::unique_ptr<uiWindow>> windows_;
  std::shared_ptr<std::vector<Frame>> watched_ = std::make_shared<std::vector<Frame>>();
};

}  // namespace trtest
