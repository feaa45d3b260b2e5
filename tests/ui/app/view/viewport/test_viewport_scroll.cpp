// The scroll gesture on a real controller and a served page: clamping and
// overscroll at the edges, the moved surface in the overlay window read back
// from the screen (grey beyond the document, the checker beyond the
// surface), the single hand-over of the move to the core view at the end,
// snapping to whole page units, and drawing part of the view scaled.
#include <algorithm>
#include <cstring>

#include "graphics/images/gxImage.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "framework/ids/mwClassIds.h"
#include "tests/ui/app/view/viewport/viewport_fixture.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"

namespace viewporttest {
namespace {

constexpr uint32_t kGrey = 0x606060;

class ViewportScroll : public ViewportTest {
 protected:
  // /lines with the whole surface rendered and a page window painted twice
  // (glyphs come from the cache from then on).
  void Ready(int32_t layout = 0) {
    ASSERT_TRUE(Load("/lines"));
    if (layout) SetLayoutWidth(layout);
    viewport_->UpdateSurfaceSize();
    before_ = Repainted();
    viewport_->RefreshSurface(0);
    viewport_->SyncWithCore();
    ASSERT_EQ(RenderArea(), SurfaceRect());
  }
  // Pixels of `now` at (x, y) that differ from `then` at (x + sx, y + sy),
  // over the view less a margin of the move.
  int Moved(const std::vector<uint32_t>& now, const std::vector<uint32_t>& then, int sx, int sy, int x0, int y0,
            int x1, int y1) {
    int wrong = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        wrong += !Near(now[size_t(y) * kWidth + size_t(x)], then[size_t(y + sy) * kWidth + size_t(x + sx)]);
    return wrong;
  }
  int NotGrey(const std::vector<uint32_t>& now, int x0, int y0, int x1, int y1) {
    int wrong = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) wrong += !Near(now[size_t(y) * kWidth + size_t(x)], kGrey);
    return wrong;
  }
  static int Ink(const std::vector<uint32_t>& px) {
    return int(std::count_if(px.begin(), px.end(), [](uint32_t p) { return !Near(p, 0xFFFFFF, 40); }));
  }

  std::vector<uint32_t> before_;
};

TEST_F(ViewportScroll, ClampAndOverscrollAtTheEdges) {
  ASSERT_TRUE(Load("/lines"));
  SetScale(0.96f);
  const fwSize doc = DocumentSize();
  ASSERT_EQ(doc.width, 960);
  struct Row {
    int32_t x, y, dx, dy;
    int32_t allowedX, allowedY, overX, overY;
  } rows[] = {
      {0, 0, 50, 0, 0, 0, -50, 0},                  // at the left edge: nothing to the right
      {0, 0, -50, 0, -50, 0, 0, 0},                 // free to the left
      {470, 0, -50, 0, -10, 0, 40, 0},              // reaches the right edge exactly
      {480, 0, -10, 0, 0, 0, 10, 0},                // at the right edge
      {20, 0, 30, 0, 20, 0, -10, 0},                // reaches the left edge exactly
      {100, 0, 30, 0, 30, 0, 0, 0},                 // free
      {0, 0, 0, 10, 0, 0, 0, -10},                  // at the top
      {0, doc.height - kHeight, 0, -20, 0, 0, 0, 20},  // at the bottom
      {0, doc.height - kHeight - 5, 0, -20, 0, -5, 0, 15},
  };
  for (const Row& r : rows) {
    CoreScrollTo(r.x, r.y);
    ASSERT_EQ(CoreScroll(), fwPoint(r.x, r.y));
    int32_t ax = r.dx, ay = r.dy, ox = 99, oy = 99;
    viewport_->ClampScroll(r.dx, r.dy, &ax, &ay, &ox, &oy);
    EXPECT_EQ(ax, r.allowedX) << r.x << "," << r.y << " by " << r.dx << "," << r.dy;
    EXPECT_EQ(ay, r.allowedY) << r.x << "," << r.y << " by " << r.dx << "," << r.dy;
    EXPECT_EQ(ox, r.overX) << r.x << "," << r.y << " by " << r.dx << "," << r.dy;
    EXPECT_EQ(oy, r.overY) << r.x << "," << r.y << " by " << r.dx << "," << r.dy;
  }
}

TEST_F(ViewportScroll, AStepDrawsTheMovedSurfaceWithGreyBeyondTheDocument) {
  // The page as wide as the view.
  Ready(kWidth);
  ASSERT_EQ(DocumentSize().width, kWidth);
  ASSERT_GT(Ink(before_), 1000) << "the page shows its lines";
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(viewport_->ScrollBy(-25, -37, &ox, &oy), 1);
  EXPECT_EQ(viewport_->PendingScrollX(), -25);
  EXPECT_EQ(viewport_->PendingScrollY(), -37);
  EXPECT_EQ(ox, 25) << "25 pixels past the right edge of a page as wide as the view";
  EXPECT_EQ(oy, 0);
  EXPECT_EQ(CoreScroll(), fwPoint(0, 0)) << "the core view does not move during the gesture";
  const std::vector<uint32_t> now = Screen();
  // The page moved up 37 and left 25; the right 25 columns lie beyond it.
  EXPECT_EQ(Moved(now, before_, 25, 37, 0, 0, kWidth - 25, kHeight - 37), 0);
  EXPECT_EQ(NotGrey(now, kWidth - 25, 0, kWidth, kHeight), 0);
  viewport_->EndScroll(1);
}

TEST_F(ViewportScroll, FiftyPixelsPastTheLeftEdgeShowAFiftyPixelGreyBand) {
  Ready();
  int32_t ax = 50, ay = 0, ox = 0, oy = 0;
  viewport_->ClampScroll(50, 0, &ax, &ay, &ox, &oy);
  EXPECT_EQ(ax, 0) << "the edge is reached already";
  ASSERT_EQ(viewport_->ScrollBy(50, 0, &ox, &oy), 1);
  EXPECT_EQ(ox, -50);
  const std::vector<uint32_t> now = Screen();
  EXPECT_EQ(NotGrey(now, 0, 0, 50, kHeight), 0);
  EXPECT_EQ(Moved(now, before_, -50, 0, 50, 0, kWidth, kHeight), 0);
  viewport_->EndScroll(1);
}

TEST_F(ViewportScroll, EndHandsThePendingMoveToTheCoreViewOnce) {
  Ready();
  int32_t ox = 0, oy = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(viewport_->ScrollBy(0, -37, &ox, &oy), 1);
  EXPECT_EQ(viewport_->PendingScrollY(), -111);
  int32_t x = 0, y = 0;
  view_->GetScrollPosition(&x, &y, 0);
  EXPECT_EQ(y, 111) << "the controller reports the shown position";
  const std::vector<uint32_t> shown = Screen();
  EXPECT_EQ(Moved(shown, before_, 0, 111, 0, 0, kWidth, kHeight - 111), 0);

  ASSERT_EQ(viewport_->EndScroll(1), 1);
  EXPECT_EQ(CoreScroll(), fwPoint(0, 111));
  EXPECT_EQ(viewport_->PendingScrollY(), 0);
  EXPECT_EQ(viewport_->HeldImage(), nullptr);
  EXPECT_EQ(viewport_->InGesture(), 0);
  EXPECT_TRUE(viewport_->SnapshotValid().IsRectEmpty());
  // The page window, painted by the core at its new position, shows what
  // the overlay showed.
  const std::vector<uint32_t> after = Repainted();
  EXPECT_EQ(Moved(after, shown, 0, 0, 0, 0, kWidth, kHeight), 0);
  // A second end without a gesture only redraws.
  EXPECT_EQ(viewport_->EndScroll(1), 0);
  EXPECT_EQ(CoreScroll(), fwPoint(0, 111));
}

TEST_F(ViewportScroll, EndSnapsToWholePageUnitsAtTheZoom) {
  ASSERT_TRUE(Load("/lines"));
  SetScale(1.5f);
  int32_t zoom = 0;
  view_->GetZoomPercent(&zoom);
  ASSERT_EQ(zoom, 150);
  viewport_->UpdateSurfaceSize();
  viewport_->RefreshSurface(0);

  // Ended at once: 300 less 11 shows as 289.5, which snaps to 290 (pending
  // 10); the core view moves by the pending scroll it had on entry.
  CoreScrollTo(0, 300);
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(viewport_->ScrollBy(0, 11, &ox, &oy), 1);
  ASSERT_EQ(viewport_->EndScroll(1), 1);
  EXPECT_EQ(CoreScroll().y, 289);

  // Settled first: the gesture goes on from the snapped position.
  CoreScrollTo(0, 300);
  ASSERT_EQ(viewport_->ScrollBy(0, 11, &ox, &oy), 1);
  ASSERT_EQ(viewport_->EndScroll(0), 1);
  EXPECT_EQ(viewport_->PendingScrollY(), 10);
  int32_t x = 0, y = 0;
  view_->GetScrollPosition(&x, &y, 0);
  EXPECT_EQ(y, 290);
  EXPECT_NE(viewport_->HeldImage(), nullptr) << "the gesture continues";
  ASSERT_EQ(viewport_->ScrollBy(0, 5, &ox, &oy), 1);
  ASSERT_EQ(viewport_->EndScroll(1), 1);
  EXPECT_EQ(CoreScroll().y, 285);
}

TEST_F(ViewportScroll, AZoomBelowOnePercentLeavesThePositionUnsnapped) {
  ASSERT_TRUE(Load("/lines"));
  SetScale(0.004f);
  int32_t zoom = -1;
  view_->GetZoomPercent(&zoom);
  ASSERT_EQ(zoom, 0);
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(viewport_->ScrollBy(0, 3, &ox, &oy), 1);
  ASSERT_EQ(viewport_->EndScroll(0), 1);
  EXPECT_EQ(viewport_->PendingScrollY(), 3) << "nothing divided by the zoom";
  ASSERT_EQ(viewport_->EndScroll(1), 1);
  EXPECT_EQ(viewport_->PendingScrollY(), 0);
}

TEST_F(ViewportScroll, AViewportDeletedMidGestureLeavesItsControllerAndPageSound) {
  Ready();
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(viewport_->ScrollBy(0, -40, &ox, &oy), 1);
  delete viewport_;
  viewport_ = nullptr;
  EXPECT_EQ(view_->Viewport(), nullptr);
  int32_t x = -1, y = -1;
  view_->GetScrollPosition(&x, &y, 0);
  EXPECT_EQ(fwPoint(x, y), fwPoint(0, 0)) << "no pending scroll of a gone viewport";
  // The page is no longer held: the core paints its window again.
  const std::vector<uint32_t> now = Repainted();
  EXPECT_EQ(Moved(now, before_, 0, 0, 0, 0, kWidth, kHeight), 0);
}

TEST_F(ViewportScroll, AStepWithoutASurfaceImageChangesNothing) {
  uiViewport empty;
  empty.SetController(view_);
  ASSERT_EQ(empty.Init(0, 0, kWidth, kHeight), 1);
  int32_t ox = 0, oy = 0;
  EXPECT_EQ(empty.ScrollBy(10, 10, &ox, &oy), 2);
  EXPECT_EQ(empty.PendingScrollX(), 0);
  EXPECT_EQ(empty.PendingScrollY(), 0);
  EXPECT_EQ(empty.EndScroll(1), 0);
}

TEST_F(ViewportScroll, BeyondTheSurfaceTheCheckerMovesWithThePage) {
  Ready();
  SetSetting(KEY_PANNING_WITH_TILE_IMAGE, 1);
  viewport_->ResizeSurface(kWidth, kHeight, 1);
  viewport_->SyncWithCore();
  ASSERT_EQ(SurfaceRect(), fwRect(0, 0, kWidth, kHeight));
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(viewport_->ScrollBy(0, -100, &ox, &oy), 1);
  const std::vector<uint32_t> now = Screen();
  EXPECT_EQ(Moved(now, before_, 0, 100, 0, 0, kWidth, kHeight - 100), 0);
  // Below the surface's end (page row 800): grey and white squares of 15
  // pixels laid from the page's origin.
  int wrong = 0;
  for (int y = kHeight - 100; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int pageY = y + 100;
      const uint32_t expected = ((x / 15) + (pageY / 15)) % 2 == 0 ? 0xCECECE : 0xFFFFFF;
      wrong += !Near(now[size_t(y) * kWidth + size_t(x)], expected);
    }
  }
  EXPECT_EQ(wrong, 0);
  viewport_->EndScroll(1);
  SetSetting(KEY_PANNING_WITH_TILE_IMAGE, 0);
}

TEST_F(ViewportScroll, BeyondTheSurfaceTheCoreRendersTheUncoveredStrips) {
  // Down and across a page wider than the view, past a surface the view's
  // size: the snapshot moves with each step and the core renders the strip
  // each step uncovers.
  struct Case {
    int32_t dx, dy;
  } cases[] = {{0, -60}, {-60, 0}, {-40, -30}};
  for (const Case& c : cases) {
    Ready();
    ASSERT_EQ(DocumentSize().width, 1000);
    viewport_->ResizeSurface(kWidth, kHeight, 1);
    viewport_->SyncWithCore();
    int32_t ox = 0, oy = 0;
    ASSERT_EQ(viewport_->ScrollBy(c.dx, c.dy, &ox, &oy), 1);
    ASSERT_EQ(viewport_->ScrollBy(c.dx, c.dy, &ox, &oy), 1);
    const std::vector<uint32_t> now = Screen();
    EXPECT_EQ(viewport_->SnapshotValid(), fwRect(fwPoint(-2 * c.dx, -2 * c.dy), fwSize(kWidth, kHeight)));
    ASSERT_EQ(viewport_->EndScroll(1), 1);
    ASSERT_EQ(CoreScroll(), fwPoint(-2 * c.dx, -2 * c.dy));
    const std::vector<uint32_t> after = Repainted();
    // What the core paints at the new position is what the snapshot showed.
    EXPECT_EQ(Moved(now, after, 0, 0, 0, 0, kWidth, kHeight), 0) << c.dx << "," << c.dy;
    view_->AttachViewport(nullptr);
    delete viewport_;
    viewport_ = ui_CreateViewport(2 * kWidth, 2 * kHeight, kWidth, kHeight);
    ASSERT_NE(viewport_, nullptr);
    view_->AttachViewport(viewport_);
  }
}

TEST_F(ViewportScroll, ReaimingKeepsTheRenderedRowsByScrollingTheSurface) {
  // A page as wide as the view, a surface shorter than the page.
  Ready(kWidth);
  const fwSize doc = DocumentSize();
  ASSERT_EQ(doc.width, kWidth);
  ASSERT_GT(doc.height, 1200);
  viewport_->ResizeSurface(kWidth, 1000, 1);
  viewport_->SyncWithCore();
  ASSERT_EQ(RenderArea(), fwRect(0, 0, kWidth, 1000));
  int32_t ox = 0, oy = 0;
  ASSERT_EQ(viewport_->ScrollBy(0, -250, &ox, &oy), 1);
  ASSERT_EQ(viewport_->EndScroll(1), 1);
  ASSERT_EQ(CoreScroll(), fwPoint(0, 250));
  // Centred on the new position, and complete again after the steps.
  EXPECT_EQ(SurfaceRect(), fwRect(0, 150, kWidth, 1150));
  EXPECT_EQ(RenderArea(), SurfaceRect());
  // The surface's pixels are those of the page rows 150 to 1150, as the
  // core paints them afresh.
  IWindowSnapshot* fresh = E().Create<IWindowSnapshot>(CLSID_WINDOW_SNAPSHOT);
  ASSERT_NE(fresh, nullptr);
  const fwSize size(kWidth, 1000);
  ASSERT_EQ(fresh->Create(&size, 0), MW_BUFFER_OK);
  mwCanvas* canvas = nullptr;
  fresh->GetCanvas(&canvas);
  const fwRect rows(0, 150, kWidth, 1150);
  ASSERT_EQ(Core()->PaintRect(static_cast<ICanvas*>(canvas), &rows, 0, 0), FW_OK);
  IBase* a = nullptr;
  IBase* b = nullptr;
  fresh->GetImage(&a);
  ASSERT_EQ(static_cast<IEngineSurface*>(viewport_->Surface())->GetImage(&b), FW_OK);
  mwMemoryStreamEx* pa = nullptr;
  mwMemoryStreamEx* pb = nullptr;
  ASSERT_TRUE(fw_Succeeded(static_cast<gxImage*>(a)->GetBitmap(&pa)));
  ASSERT_TRUE(fw_Succeeded(static_cast<gxImage*>(b)->GetBitmap(&pb)));
  mwBitmapFormat fa = {}, fb = {};
  pa->GetFormat(&fa);
  pb->GetFormat(&fb);
  ASSERT_EQ(fa.rowBytes, fb.rowBytes);
  int differing = 0;
  for (int y = 0; y < 1000; ++y) differing += std::memcmp(pa->RowPixel(y), pb->RowPixel(y), size_t(fa.rowBytes)) != 0;
  EXPECT_EQ(differing, 0);
  pa->Release();
  pb->Release();
  a->Release();
  b->Release();
  fresh->Release();
}

TEST_F(ViewportScroll, RenderZoomedClipsSourceAndDestinationInProportion) {
  Ready();
  IWindowSnapshot* target = E().Create<IWindowSnapshot>(CLSID_WINDOW_SNAPSHOT);
  ASSERT_NE(target, nullptr);
  const fwSize size(200, 100);
  ASSERT_EQ(target->Create(&size, 0), MW_BUFFER_OK);
  mwCanvas* canvas = nullptr;
  target->GetCanvas(&canvas);
  ASSERT_NE(canvas, nullptr);
  const mwColor red = mw_Rgb(255, 0, 0);
  canvas->SetBrushColor(&red, nullptr);
  const fwRect all(0, 0, 200, 100);
  canvas->FillRect(&all);
  // Source 20 pixels left of the surface, destination twice as wide.
  EXPECT_EQ(viewport_->RenderZoomed(static_cast<ICanvas*>(canvas), 0, 0, 200, 100, -20, 0, 100, 50), 1);
  IBase* image = nullptr;
  target->GetImage(&image);
  ASSERT_NE(image, nullptr);
  mwMemoryStreamEx* pixels = nullptr;
  ASSERT_TRUE(fw_Succeeded(static_cast<gxImage*>(image)->GetBitmap(&pixels)));
  int redLeft = 0, redRight = 0;
  for (int y = 0; y < 100; ++y) {
    const auto* row = reinterpret_cast<const uint16_t*>(pixels->RowPixel(y));
    for (int x = 0; x < 200; ++x) (x < 40 ? redLeft : redRight) += row[x] == 0xF800;
  }
  EXPECT_EQ(redLeft, 40 * 100) << "the destination moved right by 40";
  EXPECT_EQ(redRight, 0) << "and the rest is drawn";
  pixels->Release();
  image->Release();
  EXPECT_EQ(viewport_->RenderZoomed(static_cast<ICanvas*>(canvas), 0, 0, 0, 100, 0, 0, 100, 50), 0);
  EXPECT_EQ(viewport_->HeldImage(), nullptr);
  target->Release();
}

}  // namespace
}  // namespace viewporttest
