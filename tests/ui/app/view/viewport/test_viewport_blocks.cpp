// Page blocks in the zoom: the core's hit test and the block it gives (its
// rectangle relative to the view, its parts), the realignment after a pinch
// and after a smart zoom's animation (the part under the finger centred, the
// finger's point kept), and a zoom frame's pixels against the gesture's
// source rectangle.
#include <algorithm>
#include <cmath>

#include "framework/fwComponentManager.h"
#include "middleware/windows/mwCanvas.h"
#include "tests/ui/app/view/viewport/viewport_fixture.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"

namespace viewporttest {
namespace {

class ViewportBlocks : public ViewportTest {
 protected:
  void TearDown() override {
    if (block_) block_->Release();
    block_ = nullptr;
    ViewportTest::TearDown();
  }
  // The spans page laid out in viewport mode 2 (blocks count) at the view's
  // width, zoom 100, scrolled to the top.
  void Spans() {
    SetSetting(KEY_MOBILE_LAYOUT_ALGORITHM, 2);
    SetSetting(KEY_FIXED_LAYOUT_WIDTH, kWidth);
    ASSERT_TRUE(Load("/spans"));
    view_->SetZoomPercent(100);
    viewport_->SyncWithCore();
    ASSERT_EQ(view_->GetViewportMode(), 2);
    ASSERT_LE(DocumentSize().width, kWidth);
    ASSERT_GT(DocumentSize().height, 3 * kHeight / 2);
    viewport_->RefreshSurface(0);
    viewport_->SyncWithCore();
  }
  // The block under a point of the view through the core's hit test; null
  // when there is none. The test keeps it.
  IEngineBlock* BlockAt(int32_t x, int32_t y) {
    if (block_) block_->Release();
    block_ = nullptr;
    void* out = nullptr;
    if (fw_Failed(fw_QueryInterface(Core(), CORE_IID_HIT_TEST, &out)) || !out) return nullptr;
    auto* hits = static_cast<IEngineHitTest*>(out);
    IBase* object = nullptr;
    const fwResult r = hits->GetObjectAt(x, y, &object);
    hits->Release();
    if (fw_Failed(r) || !object) return nullptr;
    out = nullptr;
    if (!fw_Failed(fw_QueryInterface(object, CORE_IID_BLOCK, &out))) block_ = static_cast<IEngineBlock*>(out);
    object->Release();
    return block_;
  }
  // The first part from `index` on that lies on one line (a part that
  // wraps has a rectangle wider than its text).
  int32_t OneLine(int32_t index) {
    const int32_t line = Part(0).Height();
    while (index < 239 && Part(index).Height() > line) ++index;
    return index;
  }
  fwRect Part(int32_t index) {
    fwRect r;
    EXPECT_EQ(block_->GetPartRect(index, &r), FW_OK) << index;
    return r;
  }
  int32_t Zoom() {
    int32_t zoom = 0;
    view_->GetZoomPercent(&zoom);
    return zoom;
  }
  // The scroll position that centres a page rectangle vertically, as the
  // core can show it.
  int32_t Centred(const fwRect& r) {
    const int32_t y = r.top - (kHeight - r.Height()) / 2;
    return std::clamp(y, 0, std::max(DocumentSize().height - kHeight, 0));
  }

  IEngineBlock* block_ = nullptr;
};

TEST_F(ViewportBlocks, TheHitTestGivesTheBlockWithItsPartsAndFollowsScaleAndScroll) {
  Spans();
  ASSERT_NE(BlockAt(kTextX, kTextY), nullptr) << "the first span's text";
  // The block is the paragraph: the controller's walk finds the same one.
  fwRect rect;
  ASSERT_EQ(block_->GetRect(&rect), FW_OK);
  int32_t l = 0, t = 0, r = 0, b = 0;
  ASSERT_EQ(view_->GetBlockRectAt(kTextX, kTextY, &l, &t, &r, &b), 1);
  EXPECT_EQ(rect, fwRect(l, t, r, b));
  // Its parts are the spans in order, each inside it; the point on a
  // part's first word is that part.
  int32_t lastTop = -1;
  for (int32_t wanted : {0, 1, 7, 40, 200}) {
    const int32_t i = OneLine(wanted);
    const fwRect part = Part(i);
    EXPECT_GE(part.top, lastTop) << i;
    lastTop = part.top;
    EXPECT_GE(part.left, rect.left);
    EXPECT_LE(part.right, rect.right);
    EXPECT_LE(part.bottom, rect.bottom);
    int32_t index = -2;
    ASSERT_EQ(block_->GetPartAt(part.left + 3, part.top + 3, &index), FW_OK);
    EXPECT_EQ(index, i);
  }
  fwRect none;
  EXPECT_NE(block_->GetPartRect(240, &none), FW_OK);
  int32_t index = 0;
  ASSERT_EQ(block_->GetPartAt(-5, -5, &index), FW_OK);
  EXPECT_EQ(index, -1);
  // Scrolled, the rectangle moves with the view; part rectangles stay page
  // positions, and the hit test takes points of the view.
  CoreScrollTo(0, 100);
  fwRect moved;
  ASSERT_EQ(block_->GetRect(&moved), FW_OK);
  EXPECT_EQ(moved, fwRect(rect.left, rect.top - 100, rect.right, rect.bottom - 100));
  const int32_t forty = OneLine(40);
  const fwRect part40 = Part(forty);
  ASSERT_EQ(block_->GetPartAt(part40.left + 3, part40.top + 3 - 100, &index), FW_OK);
  EXPECT_EQ(index, forty);
  // At twice the scale everything doubles.
  CoreScrollTo(0, 0);
  SetScale(2.0f);
  fwRect twice;
  ASSERT_EQ(block_->GetRect(&twice), FW_OK);
  EXPECT_NEAR(twice.Width(), 2 * rect.Width(), 2);
  EXPECT_NEAR(twice.Height(), 2 * rect.Height(), 2);
  EXPECT_NEAR(Part(forty).top, 2 * part40.top, 2);
  // Nothing under a point below the page; another page ends the block.
  SetScale(1.0f);
  IEngineBlock* kept = block_;
  kept->AddRef();
  EXPECT_EQ(BlockAt(kTextX, DocumentSize().height + 10), nullptr);
  ASSERT_TRUE(Load("/para"));
  EXPECT_NE(kept->GetRect(&rect), FW_OK);
  kept->Release();
}

TEST_F(ViewportBlocks, APinchCentresThePartUnderTheFingerAndKeepsItsPointInPlace) {
  Spans();
  ASSERT_NE(BlockAt(kTextX, kTextY), nullptr);
  const int32_t index = OneLine(30);
  const fwRect part = Part(index);
  const int32_t cx = part.left + 3, cy = part.top + 3;
  ASSERT_LT(cy, kHeight);
  ASSERT_EQ(viewport_->BeginZoomAt(cx, cy), 1);
  int32_t percent = 200;
  ASSERT_NE(viewport_->PanTo(1.0f, 0, &percent), 0);
  ASSERT_EQ(viewport_->EndPan(), 1);
  ASSERT_EQ(Zoom(), 200);
  // Without the block the view would show the zoomed source's corner
  // (page y 400); with it the span is centred.
  const int32_t expected = Centred(Part(index));
  ASSERT_NE(expected, 400);
  EXPECT_EQ(CoreScroll().y, expected);
  // The paragraph is wider than the view: the finger's point keeps its
  // place (2 cx at 200 % shown at cx).
  EXPECT_NEAR(CoreScroll().x, cx, 1);
}

TEST_F(ViewportBlocks, ASmartZoomIntoTheBlockCentresThePartUnderTheTapWhenItEnds) {
  Spans();
  SetSetting(KEY_SMARTZOOM_TYPE, 2);
  ASSERT_NE(BlockAt(kTextX, kTextY), nullptr);
  const int32_t index = OneLine(30);
  const fwRect part = Part(index);
  const int32_t px = part.left + 3, py = part.top + 3;
  viewport_->SetPressPoint(px, py);
  viewport_->SetCurrentPoint(px, py);
  ASSERT_EQ(viewport_->SmartZoom(), 1);
  // A paragraph as wide as the view: 0.95 of it, raised to 2.5.
  ASSERT_EQ(viewport_->TargetZoom(), 250);
  while (viewport_->StepZoomAnimation()) {
  }
  ASSERT_EQ(viewport_->FinishZoomAnimation(), 1);
  ASSERT_EQ(Zoom(), 250);
  EXPECT_EQ(CoreScroll().y, Centred(Part(index)));
  // The tap's point stays under the finger: 2.5 px shown at px.
  EXPECT_NEAR(CoreScroll().x, std::min(int32_t(std::lround(1.5 * px)), DocumentSize().width - kWidth), 1);
  EXPECT_EQ(viewport_->HeldImage(), nullptr);
}

// Pure colours painted into the held image at known image points appear on
// the screen where the gesture's source rectangle maps them: destination =
// (image point - source corner) x view size / source size.
TEST_F(ViewportBlocks, MarkerPixelsOfTheHeldImageLandWhereTheSourceRectangleMapsThem) {
  ASSERT_TRUE(Load("/lines"));
  viewport_->UpdateSurfaceSize();
  viewport_->RefreshSurface(0);
  viewport_->SyncWithCore();
  CoreScrollTo(0, 200);
  viewport_->RefreshSurface(0);
  viewport_->SyncWithCore();
  const int32_t cx = 200, cy = 300;
  ASSERT_EQ(viewport_->BeginZoomAt(cx, cy), 1);
  ASSERT_NE(viewport_->HeldImage(), nullptr);
  // The image's pixel at the view's corner.
  const float x0 = viewport_->SourceX(), y0 = viewport_->SourceY();
  struct Marker {
    int32_t x, y;     // view point at the start
    uint32_t colour;  // canvas word (red in the low byte)
    uint32_t screen;  // 0xRRGGBB
  } markers[] = {{60, 100, 0x0000FFu, 0xFF0000u}, {300, 500, 0x00FF00u, 0x00FF00u},
                 {150, 650, 0xFF0000u, 0x0000FFu}, {400, 250, 0xFFFF00u, 0x00FFFFu}};
  constexpr int32_t kSide = 8;
  ICanvas* canvas = nullptr;
  {
    fwRef object;
    ASSERT_TRUE(fw_CreateInstance(&object, CLSID_CANVAS));
    void* itf = nullptr;
    ASSERT_FALSE(fw_Failed(fw_QueryInterface(object.Get(), CLSID_CANVAS, &itf)));
    canvas = static_cast<ICanvas*>(static_cast<IBase*>(itf));
  }
  ASSERT_FALSE(fw_Failed(canvas->BeginPaintSurface(viewport_->HeldImage())));
  for (const Marker& m : markers) {
    const fwRect r(int32_t(x0) + m.x, int32_t(y0) + m.y, int32_t(x0) + m.x + kSide, int32_t(y0) + m.y + kSide);
    canvas->FillColorRect(&r, 0xFF000000u | m.colour);  // opaque
  }
  canvas->EndPaint();
  canvas->Release();
  // A percent step (scale 2) and then drag steps (a scale that is no whole
  // number): each frame is checked at every marker's centre.
  int checks = 0;
  auto expectMarkers = [&](const char* what) {
    const std::vector<uint32_t> screen = Screen();
    const float sx = std::trunc(viewport_->SourceX()), sy = std::trunc(viewport_->SourceY());
    const float k = float(kWidth) / viewport_->SourceWidth();
    for (const Marker& m : markers) {
      const float ix = std::trunc(x0) + float(m.x) + kSide / 2.0f, iy = std::trunc(y0) + float(m.y) + kSide / 2.0f;
      const int dx = int(std::floor((ix - sx) * k)), dy = int(std::floor((iy - sy) * k));
      if (dx < 2 || dy < 2 || dx >= kWidth - 2 || dy >= kHeight - 2) continue;
      ++checks;
      EXPECT_TRUE(Near(screen[size_t(dy) * kWidth + size_t(dx)], m.screen, 16))
          << what << ": marker " << std::hex << m.screen << " expected at " << std::dec << dx << "," << dy
          << " found " << std::hex << screen[size_t(dy) * kWidth + size_t(dx)];
    }
  };
  int32_t percent = 0;
  ASSERT_NE(viewport_->PanTo(1.0f, 300, &percent), 0);
  expectMarkers("a drag step");
  percent = 200;
  ASSERT_NE(viewport_->PanTo(1.0f, 0, &percent), 0);
  expectMarkers("twice");
  percent = 0;
  ASSERT_NE(viewport_->PanTo(1.0f, -150, &percent), 0);
  ASSERT_GT(percent, 100);
  expectMarkers("a step back");
  EXPECT_GE(checks, 6);
  viewport_->EndPan();
}

}  // namespace
}  // namespace viewporttest
