// The viewport's tests: a started library with the real network component,
// the stand-in core loaded from its module, a real view controller
// (ui_CreateWebView) with its viewport (ui_CreateViewport) attached, and the
// core tests' page server (tests/standins/core/core_server.py) on 127.0.0.1. Pixels
// are read back from the headless host's screen (DejaVu Sans from the
// device root).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwRect.h"
#include "framework/engine/cvEngine.h"
#include "tests/common/net/engine.h"
#include "tests/common/net/peer.h"

class uiViewport;
class uiWebView;

namespace viewporttest {

constexpr int kWidth = 480;
constexpr int kHeight = 800;
// A point on the first word of a page that starts with a paragraph, at
// 100 %: the body's margin (8) puts the text 8 in from the left, and the
// paragraph's top margin (1em, 16, into which the body's collapses) puts
// its first line's top at 16.
constexpr int32_t kTextX = 12, kTextY = 24;

class ViewportTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  engine::Engine& E() { return *engine_; }
  IEngineView* Core();
  // Writes an integer (or boolean) setting.
  static void SetSetting(uint32_t key, int32_t value);
  // Loads a page of the page server and waits until its document is laid
  // out; false when that did not happen in time.
  bool Load(const std::string& path);
  // The core's page scale (1.0 = 100 %), with the surface re-read.
  void SetScale(float scale);
  // The width the core lays the page out at (it is 1000 unless pushed).
  void SetLayoutWidth(int32_t width);
  // Scrolls the core view to a page position and syncs the viewport.
  void CoreScrollTo(int32_t x, int32_t y);
  fwPoint CoreScroll();
  fwSize DocumentSize();
  fwSize SurfaceSize();
  // The render area as a page rectangle, the surface as one.
  fwRect RenderArea();
  fwRect SurfaceRect();
  // The screen as 0xRRGGBB pixels after the engine's screen update.
  std::vector<uint32_t> Screen();
  // The page window painted anew by the core, then the screen.
  std::vector<uint32_t> Repainted();

  std::unique_ptr<corvane::testhost::DeviceRoot> root_;
  std::unique_ptr<engine::Engine> engine_;
  // One page server for the whole run (it serves fixed pages).
  static peer::ScriptServer& Server();
  uiWebView* view_ = nullptr;
  uiViewport* viewport_ = nullptr;
};

// Channels within `tolerance` of each other (the 16-bit screen rounds).
bool Near(uint32_t a, uint32_t b, int tolerance = 8);

}  // namespace viewporttest
