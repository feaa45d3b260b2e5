// The drawing canvas's port to the graphics layer on a started engine: the
// graphics install hands it to the middleware with its provider, the canvas
// reaches contexts and images only through it (a context handed in comes
// back out as the same object), and without a port no paint begins and no
// object is an image.
#include "graphics/service/gxGraphics.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/mwFactory.h"
#include "middleware/windows/mwGraphicsPort.h"
#include "tests/middleware/windows/test_canvas_util.h"
#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {
namespace {

using namespace canvas_test;

class CanvasPort : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    canvas_ = NewCanvas();
    ASSERT_NE(canvas_, nullptr);
    image_ = NewImage(8, 4, 16);
    ASSERT_NE(image_, nullptr);
  }
  void TearDown() override {
    if (canvas_) canvas_->Release();
    if (image_) image_->Release();
    gx_InstallGraphics();  // the provider back for the tests after
    WindowTest::TearDown();
  }

  mwCanvas* canvas_ = nullptr;
  gxImage* image_ = nullptr;
};

TEST_F(CanvasPort, TheGraphicsInstallHandsThePortToTheMiddleware) {
  mwGraphicsPort* port = mw_GetGraphicsPort();
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->ImageObject(image_), static_cast<IBase*>(image_));
  EXPECT_EQ(port->FontObject(image_), nullptr) << "an image is no font";
  mwBitmapInfo info = {};
  ASSERT_TRUE(port->ImageBitmap(image_, &info));
  EXPECT_EQ(info.width, 8);
  EXPECT_EQ(info.height, 4);
  EXPECT_EQ(info.bitsPerPixel, 16);
  EXPECT_TRUE(info.hasPixels);

  ASSERT_EQ(canvas_->BeginPaintSurface(image_), GX_OK);
  EXPECT_EQ(canvas_->TargetImage(), image_);
  gxGraphics* graphics = canvas_->Graphics();
  ASSERT_NE(graphics, nullptr);
  EXPECT_EQ(port->ContextOf(graphics), canvas_->Context());
  gxGraphics* out = nullptr;
  EXPECT_EQ(canvas_->GetGraphics(&out), MW_OK);
  EXPECT_EQ(out, graphics);
  // The port's transform is the context's matrix, entry by entry.
  ASSERT_EQ(canvas_->SetZoom(50), FW_PORT_OK);
  ASSERT_EQ(canvas_->SetTranslate(3, 0), FW_PORT_OK);
  mwTransform t = {};
  canvas_->Context()->GetTransform(&t);
  const gxMatrix& m = graphics->State().transform.matrix;
  for (int i = 0; i < mwTransform::kEntries; ++i) EXPECT_EQ(t.entries[i], m.Get(gxMatrix::Entry(i))) << i;
  EXPECT_EQ(t.entries[mwTransform::kScaleX], 0x8000);
  EXPECT_EQ(t.entries[mwTransform::kTransX], 0x18000) << "3 pixels at 50 percent";
  EXPECT_EQ(canvas_->EndPaint(), MW_OK);
  EXPECT_EQ(canvas_->Context(), nullptr);
}

// A context handed in is taken over: the canvas draws through it, hands the
// same object out, and ends it with the paint.
TEST_F(CanvasPort, AHandedInContextIsDrawnThroughAndHandedBack) {
  auto* graphics = new gxGraphics();
  ASSERT_EQ(graphics->SetTarget(image_->Bitmap()), GX_OK);
  ASSERT_EQ(canvas_->BeginPaintWindow(graphics), MW_OK);
  EXPECT_TRUE(canvas_->WindowHeld());
  EXPECT_EQ(canvas_->Graphics(), graphics);
  gxGraphics* out = nullptr;
  canvas_->GetGraphics(&out);
  EXPECT_EQ(out, graphics);
  const mwColor red = mw_Rgb(255, 0, 0);
  ASSERT_EQ(canvas_->SetBrushColor(&red, nullptr), FW_PORT_OK);
  const fwRect r(2, 1, 5, 3);
  ASSERT_EQ(canvas_->FillRect(&r), MW_OK);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(Pixel(image_, x, y), r.PtInRect(fwPoint(x, y)) ? 0xff0000u : 0xffffffu) << x << "," << y;
  EXPECT_EQ(canvas_->EndPaint(), MW_OK);  // deletes the context (the sanitizer build sees a leak otherwise)
  EXPECT_EQ(canvas_->Graphics(), nullptr);
}

// Until the graphics layer hands its port over the canvas has nothing to
// draw through: every way of beginning a paint is refused.
TEST_F(CanvasPort, WithoutThePortNoPaintBegins) {
  ProbeWindow* w = Make("w", fwRect(0, 0, 40, 20));
  mw_SetGraphicsProvider(nullptr);
  ASSERT_EQ(mw_GetGraphicsPort(), nullptr);
  EXPECT_EQ(canvas_->BeginPaintSurface(image_), MW_E_INVALID_PARAMETER) << "no object is an image";
  EXPECT_EQ(canvas_->TargetImage(), nullptr);
  EXPECT_EQ(image_->RefCount(), 1) << "nothing held";
  EXPECT_EQ(canvas_->BeginPaint(w, 1), MW_FAIL);
  EXPECT_FALSE(canvas_->Painting());
  EXPECT_EQ(canvas_->Context(), nullptr);
  auto* graphics = new gxGraphics();
  EXPECT_EQ(canvas_->BeginPaintWindow(graphics), MW_FAIL);
  EXPECT_FALSE(canvas_->Painting());
  delete graphics;  // refused, so still the test's
  const fwRect r(0, 0, 4, 4);
  EXPECT_EQ(canvas_->FillRect(&r), MW_FAIL);
  mwCanvas::FlushScreenRect(&r);  // no screen to show: nothing happens
  // Back with the port, the same canvas paints.
  gx_InstallGraphics();
  ASSERT_NE(mw_GetGraphicsPort(), nullptr);
  EXPECT_EQ(canvas_->BeginPaintSurface(image_), GX_OK);
  EXPECT_EQ(canvas_->TargetImage(), image_);
}

}  // namespace
}  // namespace wintest
