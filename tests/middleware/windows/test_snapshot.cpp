// The window snapshot (class 4107): its pixels and their capacity, captures
// at a scale with the extent they cover and the window's geometry restored
// exactly, and the paths to its image.
#include <gtest/gtest.h>

#include "framework/port/fwPlatformMemory.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "tests/middleware/windows/paint_fixture.h"

namespace wintest {
namespace {

// Holds one snapshot for each test, made without any pixels, so every test chooses its own size
// and depth through Create. It is made after the base has set up the engine and released before
// the base takes that down.
class SnapshotTest : public PaintTest {
 public:
  void SetUp() override {
    PaintTest::SetUp();
    snapshot_ = static_cast<mwWindowSnapshot*>(E().Create<IWindowSnapshot>(CLSID_WINDOW_SNAPSHOT));
    ASSERT_NE(snapshot_, nullptr);
  }
  void TearDown() override {
    if (snapshot_) snapshot_->Release();
    snapshot_ = nullptr;
    PaintTest::TearDown();
  }

  // The colour of the snapshot's image at a pixel, 0x00RRGGBB.
  uint32_t ImagePixel(int x, int y) {
    mwCanvas* canvas = nullptr;
    snapshot_->GetCanvas(&canvas);
    uint32_t argb = 0;
    // Without a canvas the answer stays 0, which is black and matches none of the colours the
    // tests expect. The mask then drops the alpha byte.
    if (canvas) canvas->GetPixelColor(x, y, &argb);
    return argb & 0xffffffu;
  }

  mwWindowSnapshot* snapshot_ = nullptr;
};

TEST_F(SnapshotTest, CreateResizeAndQueries) {
  void* self = nullptr;
  EXPECT_EQ(snapshot_->QueryInterface(CLSID_WINDOW_SNAPSHOT, &self), MW_OK);
  EXPECT_EQ(self, snapshot_);
  // The marker is not null, so the check below shows that a refused query clears the output. The
  // image is reached through GetImage instead.
  void* image = reinterpret_cast<void*>(1);
  EXPECT_EQ(snapshot_->QueryInterface(CLSID_IMAGE, &image), MW_FAIL);
  EXPECT_EQ(image, nullptr);
  // Without usable sizes nothing is made, and nothing can be resized.
  EXPECT_EQ(snapshot_->Create(nullptr, 1), MW_BUFFER_NONE);
  fwSize none(0, 0);
  EXPECT_EQ(snapshot_->Create(&none, 1), MW_BUFFER_NONE);
  fwSize small(10, 10);
  EXPECT_EQ(snapshot_->Resize(&small), MW_BUFFER_NONE);

  // A second snapshot takes the true colour run, leaving snapshot_ without pixels for the Create
  // at display depth further down.
  auto* other = static_cast<mwWindowSnapshot*>(E().Create<IWindowSnapshot>(CLSID_WINDOW_SNAPSHOT));
  ASSERT_NE(other, nullptr);
  fwSize size(100, 80);
  ASSERT_EQ(other->Create(&size, 1), MW_BUFFER_OK);
  IBase* got = nullptr;
  ASSERT_EQ(other->GetImage(&got), MW_BUFFER_OK);
  ASSERT_NE(got, nullptr);
  uint8_t depth = 0;
  static_cast<IImage*>(got)->GetBitDepth(&depth);
  EXPECT_EQ(depth, 32) << "true colour";
  got->Release();
  struct Step {
    fwSize size;
    fwResult answer;
  };
  // Capacity counts pixels, not sides. The 100 x 80 image has 8000, so 200 x 40 fits although it
  // is wider, while 101 x 80 (8080) and 100 x 81 (8100) do not. Shrinking gives nothing up: 100 x
  // 80 works again after 50 x 40.
  const Step steps[] = {
      {{50, 40}, MW_BUFFER_OK}, {{100, 80}, MW_BUFFER_OK},   {{100, 80}, MW_BUFFER_OK},
      {{101, 80}, MW_BUFFER_NONE}, {{200, 40}, MW_BUFFER_OK}, {{100, 81}, MW_BUFFER_NONE},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(other->Resize(&s.size), s.answer) << s.size.width << "x" << s.size.height;
    if (s.answer == MW_BUFFER_OK) {
      EXPECT_EQ(other->Size(), s.size);
    }
  }
  EXPECT_EQ(other->Capacity(), size) << "the pixels are never made again";
  EXPECT_EQ(other->Resize(nullptr), MW_BUFFER_NONE);
  other->Release();

  // At the display's depth.
  ASSERT_EQ(snapshot_->Create(&size, 0), MW_BUFFER_OK);
  ASSERT_EQ(snapshot_->GetImage(&got), MW_BUFFER_OK);
  uintptr_t display = 0;
  fw_GetDisplayInfo(3, &display);
  static_cast<IImage*>(got)->GetBitDepth(&depth);
  EXPECT_EQ(depth, display);
  got->Release();
}

struct CaptureCase {
  const char* name;
  int32_t scale;
  fwSize content;
  bool withRect;
  fwRect rect;
  // The covered area in content pixels, not image pixels. Without a rectangle each side is the
  // image side * 100 / scale, limited to the content: at 50 %, 100 becomes 200, or 150 when the
  // content is only that wide.
  fwSize extent;
};

// GoogleTest finds this overload through the namespace of the type and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.name; }

class SnapshotCapture : public SnapshotTest, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(SnapshotCapture, ExtentAndRestoredGeometry) {
  const CaptureCase& c = GetParam();
  ProbeWindow* w = Win("W", fwRect(10, 20, 110, 100));
  w->SetContentSize(c.content.width, c.content.height);
  // An offset other than 0 is needed here: a capture that reset the scroll position to the origin
  // could not pass the check for (0, 7).
  w->ScrollTo(0, 7);
  fwSize size(100, 80);
  ASSERT_EQ(snapshot_->Create(&size, 1), MW_BUFFER_OK);
  snapshot_->SetScalePercent(c.scale);
  EXPECT_EQ(snapshot_->CaptureWindow(w, c.withRect ? &c.rect : nullptr), MW_BUFFER_OK);
  EXPECT_EQ(snapshot_->PaintedExtent(), c.extent);
  EXPECT_EQ(paints["W"].size(), 1u) << "painted even when the extent is empty";
  EXPECT_EQ(w->Rect(), fwRect(10, 20, 110, 100));
  EXPECT_EQ(w->ScreenRect(), fwRect(10, 20, 110, 100));
  // Starting at -1 shows that the getters wrote their answers, since 0 is the expected x.
  int32_t x = -1, y = -1, cw = -1, ch = -1;
  w->GetScrollPos(&x, &y);
  EXPECT_EQ(fwPoint(x, y), fwPoint(0, 7));
  w->GetContentSize(&cw, &ch);
  EXPECT_EQ(fwSize(cw, ch), c.content);
  // Neither the window nor the manager may keep a trace of the capture: the link to the snapshot
  // is gone and the zoom setting reads -1.
  EXPECT_EQ(w->CapturingSnapshot(), nullptr);
  EXPECT_EQ(M()->ZoomSetting(), -1);
  EXPECT_EQ(w->InvalidArea(), w->ScreenRect()) << "it repaints normally afterwards";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, SnapshotCapture,
    ::testing::Values(
        // At 50 % a 100 x 80 image holds at most 200 x 160 of the content.
        CaptureCase{"Half", 50, {480, 800}, false, {}, {200, 160}},
        CaptureCase{"HalfOfASmallWindow", 50, {150, 100}, false, {}, {150, 100}},
        CaptureCase{"Whole", 100, {480, 800}, false, {}, {100, 80}},
        // A rectangle wider than the image at the scale captures nothing
        // across.
        CaptureCase{"RectTooWide", 50, {480, 800}, true, fwRect(0, 0, 300, 100), {0, 100}},
        CaptureCase{"RectInside", 50, {480, 800}, true, fwRect(0, 0, 150, 120), {150, 120}},
        // A scale of 0 would divide by it: nothing is captured.
        CaptureCase{"NoScale", 0, {480, 800}, false, {}, {0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnapshotTest, ACaptureAtHalfScaleDrawsTheContentHalved) {
  ProbeWindow* w = Win("W", fwRect(10, 20, 110, 100));
  w->SetContentSize(480, 800);
  // Columns of 100 content pixels: red, green, blue, ...
  onPaint = [](ProbeWindow* who, fwEvent* e) {
    const fwRect& u = *reinterpret_cast<const fwRect*>(e->param2);
    // Window colours keep red in the low byte, so 0x0000ff is red here, while ImagePixel answers
    // the same red as 0xff0000.
    static const mwColor colours[] = {0x0000ff, 0x00ff00, 0xff0000};
    mwCanvas* canvas = who->HeldCanvas();
    for (int column = 0; column < 5; ++column) {
      // Only the part of a column inside the area being painted is filled. Five columns reach 500
      // and so cover the content width of 480.
      fwRect r = u.Intersect(fwRect(column * 100, 0, column * 100 + 100, 800));
      if (r.IsRectEmpty()) continue;
      mwColor colour = colours[column % 3];
      canvas->SetBrushColor(&colour, nullptr);
      canvas->FillRect(&r);
    }
  };
  fwSize size(100, 80);
  ASSERT_EQ(snapshot_->Create(&size, 1), MW_BUFFER_OK);
  snapshot_->SetScalePercent(50);
  ASSERT_EQ(snapshot_->CaptureWindowAll(w), MW_BUFFER_OK);
  EXPECT_EQ(ImagePixel(10, 10), 0xff0000u);  // content x 20
  EXPECT_EQ(ImagePixel(60, 10), 0x00ff00u);  // content x 120
  // Image pixel 99 shows content x 198, still in the green column from 100 to 200. Blue would
  // begin at image pixel 100, just outside the image.
  EXPECT_EQ(ImagePixel(99, 79), 0x00ff00u);  // content x 198: nothing beyond 200
  onPaint = nullptr;
}

}  // namespace
}  // namespace wintest
