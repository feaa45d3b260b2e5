// The viewport's surface on a real controller and a served page: its size
// from the view and the document, the render area growing strip by strip
// (on the timer and all at once), a waiting pointer press stopping the
// steps until the next gesture's end, the checker tile's pixels, and the
// window snapshot taken only once the core is drawn from.
#include <chrono>

#include "framework/fwISystem.h"
#include "graphics/images/gxImage.h"
#include "middleware/mwHeap.h"
#include "middleware/services/mwBitmapView.h"
#include "tests/ui/app/view/viewport/viewport_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"

namespace viewporttest {
namespace {

class ViewportSurface : public ViewportTest {};

TEST_F(ViewportSurface, SurfaceSizeFollowsViewAndDocument) {
  ASSERT_TRUE(Load("/lines"));
  // 80 one-word paragraphs: as tall at any layout width.
  const int32_t tall = DocumentSize().height;
  ASSERT_GT(tall, kHeight);
  struct Case {
    int32_t layout;
    float scale;
    fwSize expected;  // before the document's height lowers it
    const char* what;
  };
  const Case cases[] = {
      // A document wider than the surface: 200 % of the view each way.
      {1000, 1.5f, {960, 1600}, "wide document"},
      // 600 wide: the width shrinks to the document, the area stays.
      {300, 2.0f, {600, 2 * 480 * 1600 / 600}, "600-wide tall document"},
      {600, 1.0f, {600, 2560}, "600-wide document, lowered to its height"},
      // As wide as the view: 480 wide and twice as tall as 200 %.
      {480, 1.0f, {480, 3200}, "view-wide document"},
  };
  for (const Case& c : cases) {
    SetLayoutWidth(c.layout);
    SetScale(c.scale);
    const fwSize doc = DocumentSize();
    EXPECT_EQ(doc.width, int32_t(c.layout * c.scale + 0.5f)) << c.what;
    viewport_->UpdateSurfaceSize();
    const fwSize got = SurfaceSize();
    EXPECT_EQ(got.width, c.expected.width) << c.what;
    EXPECT_EQ(got.height, std::max(std::min(c.expected.height, doc.height), kHeight)) << c.what;
    EXPECT_EQ(viewport_->UpdateSurfaceSize(), 0) << c.what << ": the size is already right";
  }
  // Two of the cases as the edge list states them.
  SetLayoutWidth(300);
  SetScale(2.0f);
  ASSERT_GE(DocumentSize().height, 2560);
  viewport_->UpdateSurfaceSize();
  EXPECT_EQ(SurfaceSize(), fwSize(600, 2560));
  SetLayoutWidth(1000);
  SetScale(1.5f);
  viewport_->UpdateSurfaceSize();
  EXPECT_EQ(SurfaceSize(), fwSize(960, 1600));
}

TEST_F(ViewportSurface, AShortDocumentKeepsTheViewHeight) {
  ASSERT_TRUE(Load("/para"));
  viewport_->UpdateSurfaceSize();
  const fwSize doc = DocumentSize();
  ASSERT_LT(doc.height, kHeight);
  EXPECT_EQ(SurfaceSize(), fwSize(960, kHeight));
}

TEST_F(ViewportSurface, AnEmptyViewLeavesTheSurfaceAsItIs) {
  ASSERT_TRUE(Load("/lines"));
  viewport_->UpdateSurfaceSize();
  const fwSize before = SurfaceSize();
  ASSERT_GT(before.width, 0);
  view_->SetRect(0, 0, 0, 0);
  SetScale(0.5f);
  EXPECT_EQ(viewport_->UpdateSurfaceSize(), 0);
  EXPECT_EQ(SurfaceSize(), before);
}

TEST_F(ViewportSurface, IntervalZeroRunsEveryStepInOneCall) {
  ASSERT_TRUE(Load("/lines"));
  SetScale(1.5f);
  viewport_->UpdateSurfaceSize();
  ASSERT_EQ(SurfaceSize(), fwSize(960, 1600));
  viewport_->RefreshSurface(0);
  EXPECT_EQ(RenderArea(), SurfaceRect()) << "all steps ran back to back";
  EXPECT_FALSE(viewport_->UpdatePending());
}

TEST_F(ViewportSurface, RenderAreaGrowsByHalfAViewPerTimerStep) {
  ASSERT_TRUE(Load("/lines"));
  SetScale(1.5f);
  viewport_->UpdateSurfaceSize();
  SetSetting(KEY_UPDATE_SURFACE_INTERVAL, 500);
  const auto start = std::chrono::steady_clock::now();
  viewport_->RefreshSurface(0);
  const fwRect surface = SurfaceRect();
  ASSERT_EQ(surface.Size(), fwSize(960, 1600));
  // At the page's top-left the render area is the view, at the surface's
  // top-left corner.
  ASSERT_EQ(RenderArea(), fwRect(surface.TopLeft(), fwSize(kWidth, kHeight)));
  ASSERT_TRUE(viewport_->UpdatePending());
  // Width first, 240 pixels a step towards the room on the right; then 400
  // pixels a step downwards.
  const fwSize steps[] = {{720, 800}, {960, 800}, {960, 1200}, {960, 1600}};
  // A step seen late may be followed by one seen promptly, so each step is
  // measured from the start: step k never comes before k periods have
  // passed, less one tick of the shared timer (100 ms), which counts the
  // first period from its last tick before the timer started.
  int step = 0;
  for (const fwSize& size : steps) {
    const fwRect before = RenderArea();
    ASSERT_TRUE(E().host().PumpUntil([&] { return RenderArea() != before; }, 5000)) << size.width << "x" << size.height;
    ++step;
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count(), step * 500 - 105);
    EXPECT_EQ(RenderArea(), fwRect(surface.TopLeft(), size));
  }
  // The next period finds the surface complete and stops the timer.
  const fwRect complete = RenderArea();
  EXPECT_TRUE(E().host().PumpUntil([&] { return !viewport_->UpdatePending(); }, 3000));
  EXPECT_EQ(RenderArea(), complete);
}

TEST_F(ViewportSurface, AWaitingPressStopsTheStepsUntilTheNextGestureEnds) {
  ASSERT_TRUE(Load("/lines"));
  SetScale(1.5f);
  viewport_->UpdateSurfaceSize();
  PostMessageW(E().window(), WM_LBUTTONDOWN, 0, 0);
  viewport_->RefreshSurface(0);
  EXPECT_EQ(RenderArea().Size(), fwSize(kWidth, kHeight)) << "no step while a press waits";
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  // A gesture and its end refresh the surface again.
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(viewport_->ScrollBy(0, -10, &ox, &oy), 1);
  ASSERT_EQ(viewport_->EndScroll(1), 1);
  EXPECT_EQ(RenderArea(), SurfaceRect());
}

// A new viewport takes no pixels for its window snapshot: they are taken
// when it first draws from the core (the scroll tests draw through it).
TEST_F(ViewportSurface, ANewViewportTakesNoSnapshotPixels) {
  ISystem* system = fw_GetSystem();
  ASSERT_NE(system, nullptr);
  auto taken = [system] {
    mwMemoryStatus status = {};
    system->GetMemoryStatus(&status);
    return int64_t(status.usedBytes) + int64_t(status.platformBytes);
  };
  const int64_t before = taken();
  uiViewport* viewport = ui_CreateViewport(kWidth, kHeight, kWidth, kHeight);
  ASSERT_NE(viewport, nullptr);
  const int64_t made = taken() - before;
  delete viewport;
  // The snapshot's 16-bit pixels alone are twice this.
  EXPECT_LT(made, int64_t(kWidth) * kHeight);
}

TEST_F(ViewportSurface, TileIsAFifteenPixelChecker) {
  IBase* tile = viewport_->TileImage();
  ASSERT_NE(tile, nullptr);
  mwMemoryStreamEx* pixels = nullptr;
  ASSERT_TRUE(fw_Succeeded(static_cast<gxImage*>(tile)->GetBitmap(&pixels)));
  ASSERT_NE(pixels, nullptr);
  mwBitmapFormat format = {};
  pixels->GetFormat(&format);
  ASSERT_EQ(format.width, 90);
  ASSERT_EQ(format.height, 90);
  int wrong = 0;
  for (int y = 0; y < 90; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(pixels->RowPixel(y));
    ASSERT_NE(row, nullptr);
    for (int x = 0; x < 90; ++x) {
      // Squares whose column and row numbers add up to an even number are
      // grey (206, 206, 206 in 5-6-5), the others white.
      const uint16_t expected = ((x / 15) + (y / 15)) % 2 == 0 ? 0xCE79 : 0xFFFF;
      wrong += row[x] != expected;
    }
  }
  pixels->Release();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace viewporttest
