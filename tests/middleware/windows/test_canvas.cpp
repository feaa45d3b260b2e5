// The drawing canvas on a started engine: the pool and the record's reset,
// the two tables, binding to the screen, to buffers and snapshots (through
// a paint layer of the test's) and to images, the ancestor clip walk, the
// transform with its extra translation against a Python yardstick, the
// visibility test, Present, and the drawing operations' edge cases.
#include <cmath>
#include <limits>

#include "framework/ids/fwEventIds.h"
#include "graphics/service/gxGraphics.h"
#include "middleware/mwManager.h"
#include "tests/middleware/windows/test_canvas_util.h"
#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {
namespace {

using namespace canvas_test;

// ------------------------------------------------------------ paint layer

// What the test's paint layer answers and saw.
struct Layer {
  // Window whose paint is redirected into captureImage; TestLayer::CapturingImage compares against
  // it. A test that sets it has to clear it again before painting that window any other way.
  mwWindow* captured = nullptr;
  gxImage* captureImage = nullptr;
  // Part of the window that the image holds. A paint's offset is the negated corner: an area
  // starting at (-100, 250) gives offset (100, -250).
  fwRect captureArea;
  // Log of InvalidateAbove calls. The rectangles are stored by value, so they stay readable after
  // the call that passed them.
  std::vector<std::pair<mwWindow*, fwRect>> above;
  std::vector<fwRect> paintAreas;
  int paintPasses = 0;
};
// Bridge from the layer object's methods to the running fixture's answers and logs. It is set in
// SetUp and cleared in TearDown, so it is null between tests.
Layer* g_layer = nullptr;

// The test's paint layer: the built-in answer for a window's own buffer.
class TestLayer final : public mwPaintLayer {
 public:
  // Answers for one window and otherwise says there is no capture. The image is handed out without
  // a new reference; the fixture's images_ list keeps it alive. The area is optional, so it is
  // written only when asked for.
  IBase* CapturingImage(mwWindow* w, fwRect* area) override {
    if (!g_layer || w != g_layer->captured) return nullptr;
    if (area) *area = g_layer->captureArea;
    return g_layer->captureImage;
  }
  // Needs a running Canvas fixture and a real rectangle, since both pointers are dereferenced to
  // make the copy. SetPaintArea has the same precondition.
  void InvalidateAbove(mwWindow* w, const fwRect* r) override { g_layer->above.push_back({w, *r}); }
  void SetPaintArea(mwEventManager*, const fwRect* r) override { g_layer->paintAreas.push_back(*r); }
  // Counts the request and paints nothing, so a test can tell that a repaint was asked for without
  // any handler running.
  fwResult PaintArea(mwEventManager*, mwWindow*) override {
    ++g_layer->paintPasses;
    return MW_OK;
  }
};

// A window whose off-screen buffer is an image of the test's.
class BufferedWindow : public ProbeWindow {
 public:
  using ProbeWindow::ProbeWindow;
  // Borrowed pointer: the fixture's images_ holds the reference. Setting it to null makes the
  // window report MW_BUFFER_NONE from then on, which is how a test takes a buffer away.
  gxImage* buffer = nullptr;
  fwResult GetOffscreenBuffer(IBase** out) override {
    if (!out || !buffer) return MW_BUFFER_NONE;
    // The caller receives a reference of its own and has to release it; without this count, that
    // release would eat the one held by images_.
    buffer->AddRef();
    *out = buffer;
    return MW_BUFFER_OK;
  }
};

// Fixture for the canvas tests: a started engine, the test's paint layer in place of the installed
// one, and a canvas that is not yet painting. Images and windows made through its helpers are
// released by the fixture, so tests use the returned pointers without releasing them.
class Canvas : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Set before the layer is installed, because most of TestLayer's methods dereference g_layer
    // without a check.
    g_layer = &layer_;
    // The address of the layer in use is kept so that TearDown can put the same object back.
    saved_ = &mw_GetPaintLayer();
    mw_SetPaintLayer(&testLayer_);
    canvas_ = NewCanvas();
    ASSERT_NE(canvas_, nullptr);
  }
  // Undoes SetUp in dependency order. The canvas goes first, because a paint that is still running
  // holds a reference to its image. The layer is swapped back before g_layer is cleared, so no
  // TestLayer method can run on a null pointer. The engine stops last, since the zoom setting is
  // reached through its manager.
  void TearDown() override {
    if (canvas_) canvas_->Release();
    for (gxImage* i : images_) i->Release();
    mw_SetPaintLayer(saved_);
    g_layer = nullptr;
    // The zoom setting belongs to the manager and not to the canvas, so it is put back here even
    // when a test stops early at a failed ASSERT.
    if (M()) M()->SetZoomSetting(-1);
    WindowTest::TearDown();
  }
  // The default fill is opaque white, and many tests read 0xffffff as "not drawn here". The
  // creation reference goes into images_; the caller gets a borrowed pointer, null if the image
  // could not be made.
  gxImage* Image(int w, int h, int bpp = 16, uint32_t argb = 0xffffffffu) {
    gxImage* i = NewImage(w, h, bpp, argb);
    if (i) images_.push_back(i);
    return i;
  }
  // Counterpart of Make for windows with a buffer. The reference taken here is handed to windows_,
  // next to the windows that Make creates.
  BufferedWindow* MakeBuffered(const std::string& name, fwRect rect, mwWindow* parent, gxImage* buffer) {
    auto* w = new BufferedWindow(name);
    w->AddRef();
    windows_.push_back(w);
    EXPECT_EQ(w->Create(0, &rect, parent, reinterpret_cast<uintptr_t>(w)), MW_OK);
    w->Show(1, 0);
    // Assigned after Create and Show, so during those two calls the window still reports that it
    // has no buffer.
    w->buffer = buffer;
    return w;
  }
  // Clip box in device pixels. Usable only during a paint, because Graphics() is null once the
  // paint has ended.
  fwRect Clip() const { return canvas_->Graphics()->ClipRect(); }
  // Call this during a paint: SetPen is refused without one, and the result is dropped here, so
  // the test would go on with the old pen.
  void Pen(mwColor c, uint16_t w = 1) {
    const mwPen p = {c, w};
    canvas_->SetPen(&p, nullptr);
  }
  void Brush(mwColor c) { canvas_->SetBrushColor(&c, nullptr); }

  Layer layer_;
  TestLayer testLayer_;
  mwPaintLayer* saved_ = nullptr;
  mwCanvas* canvas_ = nullptr;
  // Holds one reference to each image made by Image(). Tests that check RefCount() have to count
  // it: an image at rest stands at 1, and at 2 while a canvas paints into it.
  std::vector<gxImage*> images_;
};

// ------------------------------------------------------------ record, pool

TEST_F(Canvas, AReleasedCanvasComesBackFromThePoolAsTheSameRecordReset) {
  int32_t zoom = 0;
  EXPECT_EQ(canvas_->GetZoom(&zoom), MW_OK);
  EXPECT_EQ(zoom, 100) << "a fresh canvas, no paint";
  gxImage* image = Image(20, 10);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  EXPECT_EQ(image->RefCount(), 2) << "the paint holds the image";
  // From here each piece of state is moved away from its default, so the checks after the reset
  // can tell a cleared value from one that was never set.
  Pen(0x123456, 4);
  Brush(0x00ff00);
  EXPECT_EQ(canvas_->SetZoom(50), FW_PORT_OK);
  EXPECT_EQ(canvas_->SetLetterSpacing(3), MW_OK);
  // 40000 lies beyond the 30000 limit, so it lands in the extra translation, which the reset has
  // to clear as well.
  EXPECT_EQ(canvas_->SetTranslate(40000, 0), FW_PORT_OK);
  mwCanvas* old = canvas_;
  canvas_->Release();
  // Cleared at once so that TearDown does not release the canvas a second time if a later ASSERT
  // ends the test.
  canvas_ = nullptr;
  EXPECT_EQ(image->RefCount(), 1) << "reset lets the image go";
  EXPECT_EQ(M()->PooledCanvasCount(), 1u);
  canvas_ = NewCanvas();
  // The old pointer is used for its address alone. Equality shows that the record came out of the
  // pool and was not newly allocated.
  ASSERT_EQ(canvas_, old);
  EXPECT_FALSE(canvas_->Painting());
  EXPECT_EQ(canvas_->Zoom(), 100);
  EXPECT_EQ(canvas_->Pen().colour, 0u);
  EXPECT_EQ(canvas_->Pen().width, 1);
  EXPECT_EQ(canvas_->Brush(), MW_COLOR_NONE);
  EXPECT_EQ(canvas_->LetterSpacing(), 0);
  EXPECT_EQ(canvas_->ExtraTranslation(), fwPoint(0, 0));
  EXPECT_EQ(canvas_->Graphics(), nullptr);
}

// One object with two base interfaces, each with its own address inside the object. The
// static_casts do the same pointer adjustment as QueryInterface, which is why the raw pointers can
// be compared.
TEST_F(Canvas, TheTextTableIsASecondInterfaceOfTheSameCanvas) {
  void* p = nullptr;
  ASSERT_EQ(canvas_->QueryInterface(IID_CANVAS, &p), MW_OK);
  EXPECT_EQ(p, static_cast<ICanvas*>(canvas_));
  ASSERT_EQ(canvas_->QueryInterface(CLSID_CANVAS, &p), MW_OK);
  EXPECT_EQ(p, static_cast<ICanvas*>(canvas_));
  ASSERT_EQ(canvas_->QueryInterface(IID_CANVAS_TEXT, &p), MW_OK);
  // A void pointer carries no type, so it must be cast to the very interface that was asked for.
  // Casting it to mwCanvas would skip the adjustment and give a wrong address.
  auto* text = static_cast<ICanvasText*>(p);
  EXPECT_EQ(text, static_cast<ICanvasText*>(canvas_));
  // Taken after the queries, so the difference below comes from the AddRef through the text
  // interface alone.
  const int32_t before = canvas_->RefCount();
  text->AddRef();
  EXPECT_EQ(canvas_->RefCount(), before + 1) << "one count behind both tables";
  text->Release();
  fwSize size;
  EXPECT_EQ(text->MeasureWideText(nullptr, u"a", 0, 1, &size, 3, 0), MW_FAIL) << "no paint";
  EXPECT_EQ(canvas_->QueryInterface(4107, &p), MW_FAIL);
  // An unknown id also clears the out pointer; p still held the text interface from the query
  // before.
  EXPECT_EQ(p, nullptr);
}

// ------------------------------------------------------------ refusals

TEST_F(Canvas, OperationsWithoutAPaintAreRefusedAndChangeNothing) {
  const fwRect r(0, 0, 4, 4);
  const fwPoint pt(1, 1);
  // 7 is a marker: no pen that the canvas could hand out here has that colour, so finding it
  // unchanged proves that nothing was written.
  mwPen old = {7, 7};
  const mwPen pen = {0xff, 2};
  EXPECT_EQ(canvas_->SetPen(&pen, &old), MW_FAIL);
  EXPECT_EQ(old.colour, 7u) << "nothing written without a paint";
  EXPECT_EQ(canvas_->DrawLine(&pt, &pt), MW_FAIL);
  EXPECT_EQ(canvas_->DrawRectFilled(&r, 0), FW_E_INVALID_HANDLE);
  EXPECT_EQ(canvas_->FillRect(&r), MW_FAIL);
  EXPECT_EQ(canvas_->EndPaint(), MW_FAIL);
  EXPECT_EQ(canvas_->Present(), MW_FAIL);
  int32_t px = 0;
  EXPECT_EQ(canvas_->ConvertUnits(MW_UNIT_INCHES, 1.0f, &px), MW_FAIL);
  EXPECT_EQ(canvas_->SetTranslate(1, 1), MW_FAIL);
  EXPECT_EQ(canvas_->BeginPaintSurface(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(canvas_->BeginPaint(nullptr, 1), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(canvas_->BeginPaintWindow(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(canvas_->GetPixel(nullptr, nullptr), MW_E_NO_PIXEL_BUFFER);
  // During a paint: null arguments; SetPen still hands out the old pen.
  ASSERT_EQ(canvas_->BeginPaintSurface(Image(8, 8)), GX_OK);
  // The new pen is missing, yet the old one is handed out before the refusal: the 7s are replaced
  // by the default pen, colour 0 and width 1.
  EXPECT_EQ(canvas_->SetPen(nullptr, &old), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(old.colour, 0u);
  EXPECT_EQ(old.width, 1);
  EXPECT_EQ(canvas_->DrawLine(nullptr, &pt), MW_E_INVALID_PARAMETER);
  // The pointer is valid here; the point count of 0 is what gets refused.
  EXPECT_EQ(canvas_->DrawPolygon(&pt, 0), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(canvas_->DrawBorder(nullptr, nullptr, nullptr, nullptr, &r, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(canvas_->DrawPath(nullptr, 0), MW_FAIL);
  EXPECT_EQ(canvas_->Unsupported25(), MW_FAIL);
  // None of the refused calls may mark the paint as drawn, or a later Present would repaint an
  // area that nobody touched.
  EXPECT_FALSE(canvas_->Drawn());
}

// With MW_COLOR_NONE the fill calls report success but must leave the drawn flag alone. Both the
// flag and all pixels are checked, since a call could get one right and the other wrong.
TEST_F(Canvas, ABrushOfNoFillSucceedsWithoutDrawing) {
  gxImage* image = Image(16, 16);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  Brush(MW_COLOR_NONE);
  const fwRect r(1, 1, 10, 10);
  const fwPoint tri[3] = {{1, 1}, {10, 2}, {4, 9}};
  EXPECT_EQ(canvas_->FillRect(&r), MW_OK);
  EXPECT_EQ(canvas_->FillRectAntiAliased(&r), MW_OK);
  EXPECT_EQ(canvas_->FillPolygon(tri, 3), MW_OK);
  EXPECT_EQ(canvas_->DrawTriangle(&tri[0], 0, 4, 1), MW_OK);
  EXPECT_FALSE(canvas_->Drawn());
  for (uint32_t p : Pixels(image)) ASSERT_EQ(p, 0xffffffu);
  // Almost no fill is still a fill.
  Brush(0xfe0000ff);
  // The brush's top byte is transparency, so 0xfe is nearly invisible without being MW_COLOR_NONE.
  // It therefore takes the normal drawing path and sets the drawn flag.
  EXPECT_EQ(canvas_->FillRect(&r), MW_OK);
  EXPECT_TRUE(canvas_->Drawn());
}

// ------------------------------------------------------------ colours

TEST_F(Canvas, ColourWordsReachTheTargetWithoutAChannelSwap) {
  // 32 bits per pixel keep all eight bits of a channel, so colours can be compared exactly. The
  // three rectangles lie side by side, so each one starts on white.
  gxImage* image = Image(30, 10, 32);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  Brush(0x00102030);  // red 0x30, green 0x20, blue 0x10
  const fwRect a(0, 0, 10, 10);
  ASSERT_EQ(canvas_->FillRect(&a), MW_OK);
  // Colour words hold red in the low byte, while Pixel answers 0xRRGGBB. 0x00102030 therefore
  // reads back as 0x302010.
  EXPECT_EQ(Pixel(image, 5, 5), 0x302010u);
  // Transparency 0x80 in the brush: half of it over white.
  Brush(0x800000ff);
  const fwRect b(10, 0, 20, 10);
  ASSERT_EQ(canvas_->FillRect(&b), MW_OK);
  // Red over white leaves the red channel full; green and blue fall from 0xff to about half, 0x80.
  // The tolerance allows for rounding in the blend.
  const uint32_t half = Pixel(image, 15, 5);
  EXPECT_NEAR(int(half >> 16), 0xff, 1);
  EXPECT_NEAR(int((half >> 8) & 0xff), 0x80, 3);
  EXPECT_NEAR(int(half & 0xff), 0x80, 3);
  // FillColorRect reads real alpha in the top byte, the channels alike.
  const fwRect c(20, 0, 30, 10);
  // Here the top byte is alpha, the opposite of the brush: 0xff covers fully. The channel order is
  // the same, so the low byte 0xff is red.
  ASSERT_EQ(canvas_->FillColorRect(&c, 0xff0000ffu), MW_OK);
  EXPECT_EQ(Pixel(image, 25, 5), 0xff0000u);
  ASSERT_EQ(canvas_->FillColorRect(&c, 0x00ff0000u), MW_OK) << "alpha 0 covers nothing under mode 3";
  EXPECT_EQ(Pixel(image, 25, 5), 0xff0000u);
}

TEST_F(Canvas, DrawRectFilledOutlinesThenFillsOrClearsInDeviceSpace) {
  gxImage* image = Image(20, 20, 32);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  Pen(0x0000ff);
  Brush(0xff0000);
  // Zoom 200 turns (1,1,5,5) into (2,2,10,10) in device pixels. Pixel 9 is the last one filled,
  // and pixel 10 lies outside the fill, where the outline shows.
  ASSERT_EQ(canvas_->SetZoom(200), FW_PORT_OK);
  const fwRect r(1, 1, 5, 5);
  // The pen word 0x0000ff is red and the brush word 0xff0000 is blue, so blue reads back as
  // 0x0000ff and the outline as 0xff0000.
  ASSERT_EQ(canvas_->DrawRectFilled(&r, 0), MW_OK);
  EXPECT_EQ(Pixel(image, 5, 5), 0x0000ffu) << "the fill covers the zoomed rectangle";
  EXPECT_EQ(Pixel(image, 9, 9), 0x0000ffu);
  EXPECT_EQ(Pixel(image, 10, 10), 0xff0000u) << "the outline is zoomed with the transform";
  ASSERT_EQ(canvas_->DrawRectFilled(&r, 1), MW_OK);
  void* p = nullptr;
  // The pixel's own 32-bit word is read because the alpha in its top byte is what the clearing
  // changes.
  image->Bitmap()->GetPixelAddress(6, 6, &p);
  EXPECT_EQ(*static_cast<uint32_t*>(p) >> 24, 0u) << "cleared to transparent";
}

// ------------------------------------------------------------ yardstick

std::string F(double v) {
  // Nine significant digits are enough to write any float so that it reads back as the same value,
  // so Python computes with exactly the number the canvas was given.
  char b[40];
  std::snprintf(b, sizeof b, "%.9g", v);
  return b;
}

// Collects questions as text lines together with the canvas's answers, then has the script answer
// all of them in one run and compares line by line. A new kind of job needs a matching command in
// the script.
TEST_F(Canvas, ArithmeticFollowsThePythonYardstick) {
  std::string jobs;
  std::vector<std::string> got;
  // The one place that extends both lists. Job line n and got[n] belong together, so each job must
  // stay on a single line.
  auto add = [&](const std::string& job, const std::string& answer) {
    jobs += job + "\n";
    got.push_back(answer);
  };
  auto line = [](std::initializer_list<int64_t> v) {
    std::string s;
    for (int64_t x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
    return s;
  };
  // mw_ScaleRect.
  const fwRect rects[] = {{0, 0, 10, 10}, {-7, 3, 13, 20}, {1, 1, 2, 2}, {-100, -50, -3, 999}, {5, 5, 5, 5}};
  for (const fwRect& r0 : rects)
    for (int pct : {100, 50, 33, 150, 67, 1, 1000}) {
      // mw_ScaleRect works in place, so it gets a copy and the job line can still quote the
      // original rectangle.
      fwRect r = r0;
      const int changed = mw_ScaleRect(&r, pct);
      add("scale " + line({r0.left, r0.top, r0.right, r0.bottom, pct}),
          line({r.left, r.top, r.right, r.bottom, changed}));
    }
  // ConvertUnits, saturating: NaN and overflow never reach the integer.
  gxImage* image = Image(64, 48);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  const float lengths[] = {1440.0f, -0.5f, 0.75f, -0.75f, 2.5f, -2.5f, 1e30f, -1e30f, 7.4999f, 12345.678f};
  for (int unit = -1; unit <= 7; ++unit)
    for (float len : lengths) {
      // 99 is a marker, so a call that returned MW_OK without writing its result would show up as
      // a wrong answer.
      int32_t px = 99;
      EXPECT_EQ(canvas_->ConvertUnits(unit, len, &px), MW_OK);
      add("units " + std::to_string(unit) + " " + F(len), std::to_string(px));
    }
  // The visibility test on a 64 x 48 image after zoom and translation.
  const fwRect probes[] = {{0, 0, 1, 1},     {-5, -5, -1, 3},  {63, 47, 70, 60}, {64, 10, 70, 20},
                           {-10, 10, -1, 20}, {-10, 10, 0, 20}, {10, 48, 20, 50}, {10, -20, 20, -1},
                           {10, -20, 20, 0},  {30, 40, 31, 41}, {-40100, 0, -39990, 5}};
  // 4 zooms, 4 translations and 11 rectangles give 176 jobs. Several rectangles sit right on an
  // edge: at zoom 100 without translation, (63,47,70,60) touches the last pixel and (64,10,70,20)
  // starts just past the right side.
  for (int zoom : {100, 50, 200, 33})
    for (float t : {0.0f, 20.0f, -25.5f, 40000.0f}) {
      mwCanvas* c = canvas_;
      // Ends the previous round's paint so that each round starts from a fresh transform, without
      // the last zoom or translation.
      c->EndPaint();
      ASSERT_EQ(c->BeginPaintSurface(image), GX_OK);
      c->SetZoom(zoom);
      ASSERT_EQ(c->SetTranslate(t, t), FW_PORT_OK);
      for (const fwRect& r : probes)
        add("visible 64 48 " + std::to_string(zoom) + " " + F(t) + " " + F(t) + " " +
                line({r.left, r.top, r.right, r.bottom}),
            c->IsVisible(r) ? "1" : "0");
    }
  canvas_->EndPaint();
  // DrawLine's box.
  const int boxes[][5] = {{10, 10, 20, 10, 3}, {20, 10, 10, 10, 3}, {5, 9, 5, 1, 1}, {0, 0, 7, 7, 4},
                          {-3, 4, 8, -6, 0}, {1, 2, 3, 4, 65535}};
  for (const auto& b : boxes) {
    // A static function, so the box can be checked without a paint running.
    const fwRect r = mwCanvas::LineTestBox(fwPoint(b[0], b[1]), fwPoint(b[2], b[3]), b[4]);
    add("linebox " + line({b[0], b[1], b[2], b[3], b[4]}), line({r.left, r.top, r.right, r.bottom}));
  }
  // A fixed example beside the script's answers: the horizontal line from (10,10) to (20,10) with
  // width 3 has its box grown by 1 on each side.
  EXPECT_EQ(mwCanvas::LineTestBox(fwPoint(10, 10), fwPoint(20, 10), 3), fwRect(9, 9, 21, 11));
  // SetTranslate and SetOffset around +-30000, with offsets from a
  // snapshot's capture rectangle (offset = -capture corner).
  ProbeWindow* w = Make("W", fwRect(10, 20, 110, 70));
  // From here BeginPaint(w, 0) binds to the capture image, because the test's layer answers for
  // this window. That is a way to start a paint at any chosen offset.
  layer_.captured = w;
  layer_.captureImage = Image(100, 50);
  const int offsets[][2] = {{0, 0}, {100, -250}, {29990, 5}, {-29990, 0}, {35000, -35000}};
  const float ts[] = {0.0f, 12.5f, -0.5f, 29999.5f, -30000.0f, 30000.0f, 29999.99f, 1e9f, -1e12f, 300.0f};
  // 5 offsets, 4 zooms, 10 distances and 2 operations give 400 jobs. Some sums cross the limit
  // although neither part does, such as 29990 + 300 = 30290.
  for (const auto& o : offsets)
    for (int zoom : {100, 50, 150, 33}) {
      layer_.captureArea = fwRect(-o[0], -o[1], -o[0] + 100, -o[1] + 50);
      for (float t : ts) {
        for (const char* op : {"translate", "offset"}) {
          // BeginPaint does nothing while a paint is running, so without this the old offset and
          // transform would stay. In the first round no paint is running and the refusal is
          // ignored.
          canvas_->EndPaint();
          ASSERT_EQ(canvas_->BeginPaint(w, 0), MW_OK);
          ASSERT_EQ(canvas_->TargetImage(), layer_.captureImage);
          ASSERT_EQ(canvas_->Offset(), fwPoint(o[0], o[1]));
          canvas_->SetZoom(zoom);
          const bool translate = op[0] == 't';
          // y gets the negated distance, so each call covers both signs.
          const fwResult r = translate ? canvas_->SetTranslate(t, -t) : canvas_->SetOffset(t, -t);
          EXPECT_EQ(r, FW_PORT_OK);
          // The matrix holds 16.16 fixed-point numbers, 65536 for one pixel. They go into the
          // answer unconverted, so the comparison is exact to the last bit.
          const gxMatrix& m = canvas_->Graphics()->State().transform.matrix;
          add(std::string(op) + " " + line({o[0], o[1], zoom}) + " " + F(t) + " " + F(-t),
              line({canvas_->ExtraTranslation().x, canvas_->ExtraTranslation().y, m.Get(gxMatrix::kTransX),
                    m.Get(gxMatrix::kTransY)}));
        }
      }
    }
  canvas_->EndPaint();
  const std::vector<std::string> want = Python("test_canvas_oracle.py", jobs);
  // Must stop the test on a mismatch: the loop below indexes want by the positions of got.
  ASSERT_EQ(want.size(), got.size());
  // The jobs are read back in step with the answers so that a failure names the question it
  // belongs to.
  std::istringstream js(jobs);
  for (size_t i = 0; i < got.size(); ++i) {
    std::string job;
    std::getline(js, job);
    EXPECT_EQ(got[i], want[i]) << job;
  }
  // The two cases everyone quotes.
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  int32_t px = 0;
  canvas_->ConvertUnits(MW_UNIT_TWIPS, 1440.0f, &px);
  // A twip is 1/1440 inch and the canvas works at 96 pixels per inch, so 1440 twips make 96
  // pixels.
  EXPECT_EQ(px, 96);
  canvas_->ConvertUnits(MW_UNIT_POINTS, -0.5f, &px);
  // -0.5 points are -0.5 * 96 / 72 = -0.67 pixels, which rounds to -1; cutting off the fraction
  // would give 0.
  EXPECT_EQ(px, -1);
  canvas_->ConvertUnits(MW_UNIT_INCHES, std::numeric_limits<float>::quiet_NaN(), &px);
  // px still held -1 from the call before, so the 0 was really written for NaN.
  EXPECT_EQ(px, 0);
}

// ------------------------------------------------------------ translation

TEST_F(Canvas, AnExtraTranslationMovesEveryPositionAndTheGraphicsOneIsZero) {
  gxImage* image = Image(40, 20, 32);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  ASSERT_EQ(canvas_->SetTranslate(30000, 0), FW_PORT_OK) << "30000 itself takes the extra translation";
  EXPECT_EQ(canvas_->ExtraTranslation(), fwPoint(29999, 0)) << "trunc(0 + 30000 - 0.5)";
  // A reference into the running paint's state: it shows the new values after each SetTranslate
  // below, and it must not be used once this paint ends.
  const gxMatrix& m = canvas_->Graphics()->State().transform.matrix;
  EXPECT_EQ(m.Get(gxMatrix::kTransX), 0);
  Brush(0x0000ff);
  // Moved by 29999 this is (5,2,10,8) on the image, so column 9 is the last red one and column 10
  // stays white.
  const fwRect r(-29999 + 5, 2, -29999 + 10, 8);
  ASSERT_EQ(canvas_->FillRect(&r), MW_OK);
  EXPECT_EQ(Pixel(image, 5, 2), 0xff0000u);
  EXPECT_EQ(Pixel(image, 9, 7), 0xff0000u);
  EXPECT_EQ(Pixel(image, 10, 7), 0xffffffu);
  const fwRect far(0, 0, 5, 5);
  EXPECT_EQ(canvas_->FillRect(&far), MW_FAIL) << "moved 29999 to the right: out of sight";
  // Back under 30000: the graphics translation takes over again.
  ASSERT_EQ(canvas_->SetTranslate(29999.5f, 0), FW_PORT_OK);
  EXPECT_EQ(canvas_->ExtraTranslation(), fwPoint(0, 0));
  // 29999.5 * 65536 = 1966047232 still fits a signed 32-bit word, and it keeps the half pixel that
  // the whole-numbered extra translation cannot hold.
  EXPECT_EQ(m.Get(gxMatrix::kTransX), int32_t(29999.5 * 65536));
  // A huge translation saturates instead of wrapping.
  ASSERT_EQ(canvas_->SetTranslate(-1e30f, 1e30f), FW_PORT_OK);
  EXPECT_EQ(canvas_->ExtraTranslation(), fwPoint(INT32_MIN, INT32_MAX));
  EXPECT_EQ(canvas_->FillRect(&far), MW_FAIL);
  ASSERT_EQ(canvas_->SetOffset(-1e30f, 0), FW_PORT_OK);
  // At zoom 100 the expected value is INT32_MIN / 100, rounded in steps of 1/128. The product
  // needs 64 bits: -2147483648 * 128 / 100 = -2748779069, plus 64 and shifted right by 7 gives
  // -21474836. That is inside the int32 range, so the second branch is the one taken.
  EXPECT_EQ(canvas_->ExtraTranslation().x, (int64_t(INT32_MIN) * 128 / 100 + 64) >> 7 < INT32_MIN
                                               ? INT32_MIN
                                               : int32_t((int64_t(INT32_MIN) * 128 / 100 + 64) >> 7));
}

// ------------------------------------------------------------ binding

TEST_F(Canvas, APaintOnTheScreenStartsAtTheWindowsOriginLessItsScroll) {
  ProbeWindow* p = Make("P", fwRect(20, 30, 220, 230));
  // The content is larger than the 200 x 200 window, which gives ScrollTo room to move.
  p->SetContentSize(400, 400);
  ProbeWindow* w = Make("W", fwRect(10, 5, 110, 55), p);
  p->ScrollTo(4, 6);
  ASSERT_EQ(canvas_->BeginPaint(w, 1), MW_OK);
  EXPECT_EQ(canvas_->PaintedWindow(), w);
  EXPECT_EQ(canvas_->TargetImage(), nullptr);
  EXPECT_EQ(canvas_->Offset(), fwPoint(26, 29)) << "origin (20 + 10 - 4, 30 + 5 - 6)";
  const gxMatrix& m = canvas_->Graphics()->State().transform.matrix;
  // The same offset in the matrix's 16.16 form: whole pixels sit in the upper 16 bits.
  EXPECT_EQ(m.Get(gxMatrix::kTransX), 26 << 16);
  EXPECT_EQ(Clip(), fwRect(26, 30, 126, 79)) << "the client area on the screen, below the parent's top";
  EXPECT_EQ(canvas_->BeginPaint(p, 1), MW_OK) << "a running paint: no-op";
  EXPECT_EQ(canvas_->PaintedWindow(), w);
  EXPECT_EQ(canvas_->EndPaint(), MW_OK);
  EXPECT_EQ(canvas_->Graphics(), nullptr);
}

// A, B and C are nested, with buffers on A and B. The same child is painted again and again while
// one condition changes at a time, so each block shows which buffer is chosen and from which
// corner positions are counted.
TEST_F(Canvas, TheNearestUnfrozenBufferServesWithOffsetsAndTheManagersZoom) {
  gxImage* outer = Image(300, 300);
  gxImage* inner = Image(120, 80);
  BufferedWindow* a = MakeBuffered("A", fwRect(40, 50, 340, 350), nullptr, outer);
  BufferedWindow* b = MakeBuffered("B", fwRect(20, 10, 140, 90), a, inner);
  ProbeWindow* c = Make("C", fwRect(7, 3, 57, 33), b);
  // The window's own buffer: offset 0 less its scroll.
  ASSERT_EQ(canvas_->BeginPaint(b, 0), MW_OK);
  EXPECT_EQ(canvas_->TargetImage(), inner);
  EXPECT_EQ(canvas_->OffscreenWindow(), b);
  EXPECT_EQ(canvas_->Offset(), fwPoint(0, 0));
  EXPECT_EQ(Clip(), fwRect(0, 0, 120, 80)) << "a window that owns its buffer skips the walk";
  canvas_->EndPaint();
  // A child: the nearest buffer (B's, nested in A's) serves, in its
  // positions: origin less B's origin.
  ASSERT_EQ(canvas_->BeginPaint(c, 0), MW_OK);
  EXPECT_EQ(canvas_->TargetImage(), inner);
  EXPECT_EQ(canvas_->BufferWindow(), nullptr);
  EXPECT_EQ(canvas_->Offset(), fwPoint(7, 3));
  EXPECT_EQ(Clip(), fwRect(7, 3, 57, 33)) << "the walk ends at the buffered parent, in its positions";
  canvas_->EndPaint();
  // Frozen: the next buffer out serves.
  b->SetOffscreenFrozen(1);
  ASSERT_EQ(canvas_->BeginPaint(c, 0), MW_OK);
  EXPECT_EQ(canvas_->TargetImage(), outer);
  EXPECT_EQ(canvas_->Offset(), fwPoint(27, 13));
  canvas_->EndPaint();
  b->SetOffscreenFrozen(0);
  // The manager's zoom setting applies to every off-screen paint.
  M()->SetZoomSetting(50);
  ASSERT_EQ(canvas_->BeginPaint(c, 0), MW_OK);
  EXPECT_EQ(canvas_->Zoom(), 50);
  // 0x8000 is one half in 16.16 fixed point, the manager's 50 percent.
  EXPECT_EQ(canvas_->Graphics()->State().transform.matrix.Get(gxMatrix::kScaleX), 0x8000);
  canvas_->EndPaint();
  M()->SetZoomSetting(-1);
  // Direct: the screen.
  ASSERT_EQ(canvas_->BeginPaint(c, 1), MW_OK);
  EXPECT_EQ(canvas_->TargetImage(), nullptr);
  EXPECT_EQ(canvas_->PaintedWindow(), c);
  canvas_->EndPaint();
  // Without any buffer, an off-screen request paints on the screen.
  a->buffer = nullptr;
  b->buffer = nullptr;
  ASSERT_EQ(canvas_->BeginPaint(c, 0), MW_OK);
  EXPECT_EQ(canvas_->PaintedWindow(), c);
  EXPECT_EQ(canvas_->TargetImage(), nullptr);
}

// The ancestor walk of ClipToWindow, one row per arrangement: the clip that
// a paint of the window's client area starts with (device pixels).
TEST_F(Canvas, TheClipWalkTable) {
  mwBorderSide border = {0x000000, 6, 1};
  struct Row {
    const char* name;
    // Called in the loop and not while the table is built, so each row's windows and capture
    // settings come into being just before its paint. The lambdas refer to locals of this test and
    // must not outlive it.
    std::function<mwWindow*()> arrange;  // the window painted
    int direct;
    fwRect clip;
    mwWindow* bufferWindow = nullptr;
  };
  ProbeWindow* base = Make("Base", fwRect(0, 0, 300, 300));
  std::vector<Row> rows = {
      {"a plain child is cut by its parent's client area",
       [&] {
         // C covers (60,70,160,170) on the screen; P ends at 110 on both axes and cuts it there.
         ProbeWindow* p = Make("P", fwRect(10, 10, 110, 110), base);
         return Make("C", fwRect(50, 60, 150, 160), p);
       },
       1, fwRect(60, 70, 110, 110)},
      {"a top-layer ancestor ends the walk unused",
       [&] {
         ProbeWindow* p = Make("P2", fwRect(10, 10, 60, 60), base);
         // The top-layer window's position counts from the screen and not from P2, so the clip
         // starts at 100 + 10 = 110. P2 ends far to the left of that and has no effect.
         ProbeWindow* t = Make("T", fwRect(100, 100, 250, 250), p, MWS_TOPLAYER);
         return Make("C2", fwRect(10, 10, 200, 200), t);
       },
       1, fwRect(110, 110, 250, 250)},
      {"a bordered ancestor gives its client area",
       [&] {
         ProbeWindow* p = Make("P3", fwRect(10, 10, 110, 110), base);
         p->SetBorder(&border);
         // The child sticks out on all four sides, so the clip shows exactly what the ancestor
         // allows: (10,10,110,110) less the 6 pixel border is (16,16,104,104).
         return Make("C3", fwRect(-20, -20, 200, 200), p);
       },
       1, fwRect(16, 16, 104, 104)},
      {"an ancestor with borders in content gives its screen rectangle",
       [&] {
         ProbeWindow* p = Make("P4", fwRect(10, 10, 110, 110), base, MWS_BORDERSINCONTENT);
         p->SetBorder(&border);
         return Make("C4", fwRect(-20, -20, 200, 200), p);
       },
       1, fwRect(10, 10, 110, 110)},
      {"a snapshot capturing an ancestor: buffer positions, the walk ends there",
       [&] {
         ProbeWindow* p = Make("P5", fwRect(10, 10, 110, 110), base);
         ProbeWindow* q = Make("Q5", fwRect(20, 20, 80, 80), p);
         // The capture starts at (5,5) within Q5, so C5 at (10,10) begins at 5 in the buffer. Q5
         // is 60 wide and so ends at 60 - 5 = 55, which gives the clip (5,5,55,55).
         layer_.captured = q;
         layer_.captureImage = Image(60, 60);
         layer_.captureArea = fwRect(5, 5, 60, 60);
         return Make("C5", fwRect(10, 10, 100, 100), q);
       },
       0, fwRect(5, 5, 55, 55)},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    mwWindow* w = row.arrange();
    ASSERT_EQ(canvas_->BeginPaint(w, row.direct), MW_OK);
    EXPECT_EQ(Clip(), row.clip);
    canvas_->EndPaint();
    // Ends the capture so that it cannot redirect the paint of a row that follows.
    layer_.captured = nullptr;
  }
  // A window's vertical bar being painted: the owner gives its screen
  // rectangle, so the bar outside the owner's client area stays visible.
  ProbeWindow* owner = Make("O", fwRect(10, 10, 110, 110), base);
  ProbeWindow* bar = Make("B", fwRect(90, 0, 100, 100), owner);
  bar->SetKind(MW_KIND_SCROLL_BAR);
  ASSERT_EQ(owner->AttachScrollBar(bar, 1, bar), MW_OK);
  fwRect client;
  owner->GetWindowRect(&client);
  // Precondition of the last check: had the client area still included the bar, the clip would
  // come out the same without the exception for bars.
  ASSERT_EQ(client, fwRect(10, 10, 100, 110)) << "the bar is outside the client area";
  ASSERT_EQ(canvas_->BeginPaint(bar, 1), MW_OK);
  EXPECT_EQ(Clip(), fwRect(100, 10, 110, 110));
  canvas_->EndPaint();
}

// ------------------------------------------------------------ Present

TEST_F(Canvas, PresentInvalidatesWhatLiesAboveAndPaintsTheDrawnArea) {
  ProbeWindow* w = Make("W", fwRect(20, 30, 120, 130));
  ASSERT_EQ(canvas_->BeginPaint(w, 1), MW_OK);
  EXPECT_EQ(canvas_->Present(), MW_OK) << "nothing drawn";
  EXPECT_TRUE(layer_.above.empty());
  Brush(0x00ff00);
  // In window positions. W starts at (20,30) on the screen, so the layer must hear (25,36,35,56).
  const fwRect r(5, 6, 15, 26);
  ASSERT_EQ(canvas_->FillRect(&r), MW_OK);
  EXPECT_EQ(canvas_->Present(), MW_OK);
  ASSERT_EQ(layer_.above.size(), 1u);
  EXPECT_EQ(layer_.above[0].first, w);
  EXPECT_EQ(layer_.above[0].second, fwRect(25, 36, 35, 56)) << "the drawn area on the screen";
  ASSERT_EQ(layer_.paintAreas.size(), 1u);
  EXPECT_EQ(layer_.paintAreas[0], fwRect(25, 36, 35, 56));
  // Present uses up the drawn area, so another Present without new drawing has nothing to
  // announce.
  EXPECT_FALSE(canvas_->Drawn());
  canvas_->EndPaint();
  // Painting into an image: nothing is invalidated.
  ASSERT_EQ(canvas_->BeginPaintSurface(Image(10, 10)), GX_OK);
  ASSERT_EQ(canvas_->FillRect(&r), MW_OK);
  EXPECT_EQ(canvas_->Present(), MW_OK);
  // Still the one entry from the paint on the screen.
  EXPECT_EQ(layer_.above.size(), 1u);
  canvas_->EndPaint();
  // RepaintWindow: only with a target image and a window.
  EXPECT_EQ(canvas_->RepaintWindow(w), MW_FAIL);
  ASSERT_EQ(canvas_->BeginPaintSurface(Image(10, 10)), GX_OK);
  EXPECT_EQ(canvas_->RepaintWindow(w), MW_OK);
  EXPECT_EQ(layer_.paintPasses, 1);
}

// ------------------------------------------------------------ pixels, images

TEST_F(Canvas, GetPixelCopiesRowsOfTheTargetImageOnly) {
  gxImage* image = Image(8, 6, 16);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  Brush(0x0000ff);
  const fwRect red(2, 1, 4, 3);
  ASSERT_EQ(canvas_->FillRect(&red), MW_OK);
  // Three columns by two rows, packed without padding: the copy does not carry over the image's
  // own row length.
  uint16_t rows[3 * 2] = {};
  const fwRect area(1, 1, 4, 3);
  ASSERT_EQ(canvas_->GetPixel(&area, reinterpret_cast<uint8_t*>(rows)), MW_OK);
  // In the 5-6-5 layout red fills the top five bits, 0xf800. The red square starts at column 2, so
  // each copied row from column 1 reads white, red, red.
  const uint16_t w = 0xffff, r = 0xf800;
  EXPECT_EQ(std::vector<uint16_t>(rows, rows + 6), (std::vector<uint16_t>{w, r, r, w, r, r}));
  // Reaches to column 9 of an image 8 wide. Such an area is refused as a whole and not cut to fit.
  const fwRect outside(5, 4, 9, 6);
  EXPECT_EQ(canvas_->GetPixel(&outside, reinterpret_cast<uint8_t*>(rows)), MW_FAIL);
  const fwRect negative(-1, 0, 2, 2);
  EXPECT_EQ(canvas_->GetPixel(&negative, reinterpret_cast<uint8_t*>(rows)), MW_FAIL);
  canvas_->EndPaint();
  ProbeWindow* win = Make("W", fwRect(0, 0, 50, 50));
  ASSERT_EQ(canvas_->BeginPaint(win, 1), MW_OK);
  EXPECT_EQ(canvas_->GetPixel(&area, reinterpret_cast<uint8_t*>(rows)), MW_FAIL) << "the screen: no";
}

// Four distances come in and one move goes out. The larger of left and right wins with its full
// distance, not the difference; up and down count only when left and right are equal. So {5,7,2,1}
// moves 5 to the left although up is larger, and {2,1,2,5} moves 5 down.
TEST_F(Canvas, ScrollAreaMakesExactlyOneMove) {
  struct Case {
    int left, up, right, down;
    int dx, dy;
  };
  const Case cases[] = {{3, 0, 1, 0, -3, 0}, {1, 9, 4, 9, 4, 0}, {2, 1, 2, 5, 0, 5},
                        {0, 2, 0, 1, 0, -2}, {4, 4, 4, 4, 0, 0}, {5, 7, 2, 1, -5, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.left << " " << c.up << " " << c.right << " " << c.down);
    gxImage* image = Image(20, 20, 16);
    ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
    Brush(0x0000ff);
    // Placed so that each move in the table keeps the dot inside the image; the farthest pixels
    // end at columns 3 and 13 and at rows 6 and 14.
    const fwRect dot(8, 8, 10, 10);
    ASSERT_EQ(canvas_->FillRect(&dot), MW_OK);
    ASSERT_EQ(canvas_->ScrollArea(c.left, c.up, c.right, c.down), MW_OK);
    EXPECT_EQ(Pixel(image, 8 + c.dx, 8 + c.dy), 0xff0000u);
    EXPECT_EQ(Pixel(image, 9 + c.dx, 9 + c.dy), 0xff0000u);
    canvas_->EndPaint();
  }
  EXPECT_EQ(canvas_->ScrollArea(1, 0, 0, 0), MW_FAIL) << "no target image";
}

// The first part draws into an image and checks the edges pixel by pixel. The second draws on the
// screen and looks at the dither flag, which DrawImage leaves on the source image and which
// therefore carries over from one draw to the next.
TEST_F(Canvas, ImagesDrawAtAPointInsideTheirClipBoxWithTheDitheringRule) {
  gxImage* red = Image(6, 6, 16, 0xffff0000u);
  gxImage* image = Image(30, 20, 16);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  const fwPoint at(2, 3);
  ASSERT_EQ(canvas_->DrawImage(red, &at, nullptr, nullptr, nullptr, 0, 0), MW_OK);
  // Six pixels from (2,3) reach to (7,8), so (8,9) is the first untouched pixel on the diagonal.
  EXPECT_EQ(Pixel(image, 2, 3), 0xff0000u);
  EXPECT_EQ(Pixel(image, 7, 8), 0xff0000u);
  EXPECT_EQ(Pixel(image, 8, 9), 0xffffffu);
  EXPECT_EQ(red->Dither(), 0) << "an image target never dithers";
  const fwPoint at2(12, 3);
  // The box starts at the drawing point, so it lets columns 12 to 14 and rows 3 to 4 through.
  const fwSize clip(3, 2);
  ASSERT_EQ(canvas_->DrawImage(red, &at2, &clip, nullptr, nullptr, 0, 0), MW_OK);
  EXPECT_EQ(Pixel(image, 14, 4), 0xff0000u);
  EXPECT_EQ(Pixel(image, 15, 4), 0xffffffu) << "cut by the clip box";
  EXPECT_EQ(Pixel(image, 14, 5), 0xffffffu);
  // The level that remains is the paint's own clip. A level left behind would narrow all later
  // drawing of this paint.
  EXPECT_EQ(canvas_->Graphics()->ClipDepth(), 1) << "the draw's clip is popped again";
  const fwPoint away(100, 100);
  EXPECT_EQ(canvas_->DrawImage(red, &away, &clip, nullptr, nullptr, 0, 0), MW_FAIL) << "invisible box";
  const fwSize zero(0, 4);
  // An empty or missing destination size counts as success with nothing to do, unlike the missing
  // image below, which is an error.
  EXPECT_EQ(canvas_->DrawImageScaled(red, &at, &zero, nullptr, nullptr, nullptr, 0, 0, 0), MW_OK);
  EXPECT_EQ(canvas_->DrawImageScaled(red, &at, nullptr, nullptr, nullptr, nullptr, 0, 0, 0), MW_OK);
  const fwSize dest(4, 4);
  const fwPoint at3(20, 10);
  ASSERT_EQ(canvas_->DrawImageScaled(red, &at3, &dest, nullptr, nullptr, nullptr, 0, 0, 1), MW_OK);
  EXPECT_EQ(Pixel(image, 23, 13), 0xff0000u);
  EXPECT_EQ(Pixel(image, 24, 14), 0xffffffu);
  EXPECT_EQ(canvas_->DrawImage(nullptr, &at, nullptr, nullptr, nullptr, 0, 0), MW_E_INVALID_PARAMETER);
  canvas_->EndPaint();
  // On the screen the event manager's dithering decides, unless the window
  // says no.
  ProbeWindow* w = Make("W", fwRect(0, 0, 100, 100));
  ProbeWindow* nd = Make("N", fwRect(0, 0, 100, 100), nullptr, MWS_NODITHER);
  M()->SetOption(6, 1);
  ASSERT_EQ(shell_->SetDithering(1, w), MW_OK);
  ASSERT_EQ(canvas_->BeginPaint(w, 1), MW_OK);
  ASSERT_EQ(canvas_->DrawImage(red, &at, nullptr, nullptr, nullptr, 0, 0), MW_OK);
  EXPECT_EQ(red->Dither(), 1);
  canvas_->EndPaint();
  ASSERT_EQ(canvas_->BeginPaint(nd, 1), MW_OK);
  ASSERT_EQ(canvas_->DrawImage(red, &at, nullptr, nullptr, nullptr, 0, 0), MW_OK);
  // The draw before left the flag at 1, so 0 here shows that the window's style makes DrawImage
  // write it, not merely leave it alone.
  EXPECT_EQ(red->Dither(), 0);
}

TEST_F(Canvas, SetClipPathRoundsTheCornersWithRadius65Or30) {
  for (int large : {1, 0}) {
    SCOPED_TRACE(large);
    gxImage* image = Image(200, 150, 16);
    ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
    const fwRect r(0, 0, 200, 150);
    EXPECT_EQ(canvas_->SetClipPath(&r, large), FW_OK);
    Brush(0x0000ff);
    ASSERT_EQ(canvas_->FillRect(&r), MW_OK);
    EXPECT_EQ(Pixel(image, 100, 75), 0xff0000u);
    EXPECT_EQ(Pixel(image, 0, 0), 0xffffffu);
    // For radius 65 the arc's centre is (65,65), and (15,15) lies 50 * 1.414 = 70.7 away: outside.
    // For radius 30 the distance is 15 * 1.414 = 21.2: inside.
    EXPECT_EQ(Pixel(image, 15, 15), large ? 0xffffffu : 0xff0000u) << "outside the 65 corner, inside the 30 one";
    EXPECT_EQ(Pixel(image, 199, 149), 0xffffffu);
    // On the top edge between the two corners, where the path runs straight and cuts nothing off.
    EXPECT_EQ(Pixel(image, 100, 0), 0xff0000u);
    canvas_->EndPaint();
  }
}

TEST_F(Canvas, PolygonsBeyondTheLocalBufferAndCurvesOfOtherCounts) {
  gxImage* image = Image(80, 80, 32);
  ASSERT_EQ(canvas_->BeginPaintSurface(image), GX_OK);
  Brush(0x000000);
  std::vector<fwPoint> circle;
  // 100 steps of 0.0628318 make one full turn of 2 pi, so the points close a circle of radius 30
  // around (40,40). The corner pixel (5,5) lies about 49.5 from the centre, outside it.
  for (int i = 0; i < 100; ++i)
    circle.push_back(fwPoint(int(40 + 30 * std::cos(i * 0.0628318)), int(40 + 30 * std::sin(i * 0.0628318))));
  ASSERT_EQ(canvas_->FillPolygon(circle.data(), int32_t(circle.size())), MW_OK);
  EXPECT_EQ(Pixel(image, 40, 40), 0x000000u);
  EXPECT_EQ(Pixel(image, 5, 5), 0xffffffu);
  const fwPoint five[5] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
  canvas_->EndPaint();
  // A fresh image, so that all of its pixels can be compared with white.
  gxImage* blank = Image(10, 10, 32);
  ASSERT_EQ(canvas_->BeginPaintSurface(blank), GX_OK);
  EXPECT_EQ(canvas_->DrawCurve(five, 5), MW_OK);
  for (uint32_t p : Pixels(blank)) ASSERT_EQ(p, 0xffffffu) << "five points make no curve";
}

}  // namespace
}  // namespace wintest
