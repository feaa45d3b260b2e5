// The canvas in a started engine: save records that share matrix and clip
// unless asked not to, layers (placed, clipped, composited with their
// paint, or missing when the heap refuses their device), clips by op,
// the fast rejection, the clip bounds (also under a singular matrix),
// bitmaps by size, draw filters, repeaters and the bounds observer's
// passes, and the graphics context's mode codes.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/draw/gxDevice.h"
#include "graphics/raster/geometry/gxPath.h"
#include "graphics/raster/shade/gxTransferMode.h"
#include "tests/graphics/raster/test_draw_support.h"

using namespace drawtest;

namespace {

// Draws through a gxCanvas onto small surfaces, then reads pixels back or counts those that differ
// from the background. For layers, RecordingCanvas wraps the devices it creates so that their
// DrawRect calls add a matrix, clip and size to g_seen before drawing. That record is global and
// keeps growing, so a test that reads it clears it first. The later classes are hooks that the
// canvas calls back around its drawing, and their counters show which passes ran. Much of the rest
// checks reference and lock counts, so the order of Unref, Restore and SetDevice calls matters.
class Canvas : public DrawTest {};

constexpr uint32_t kWhite = 0xffffffff;

// What the layer devices of a canvas were drawn with.
struct Seen {
  // The three lists grow together: entry i of each describes the same DrawRect call.
  std::vector<gxMatrix> matrices;
  std::vector<gxIRect> clips;
  std::vector<gxIRect> sizes;
};
Seen g_seen;

class RecordingDevice : public gxDevice {
 public:
  using gxDevice::gxDevice;
  void DrawRect(const gxDraw& d, const gxRect& r, gxPaint& p) override {
    g_seen.matrices.push_back(*d.matrix);
    g_seen.clips.push_back(d.clip->Bounds());
    g_seen.sizes.push_back(gxIRect{0, 0, Width(), Height()});
    // The call is passed on, so the layer still gets its pixels and the test can check the
    // composited result too.
    gxDevice::DrawRect(d, r, p);
  }
};

// A canvas whose layer devices record their drawings.
class RecordingCanvas : public gxCanvas {
 public:
  using gxCanvas::gxCanvas;
  gxDevice* CreateDevice(gxBitmapConfig config, int w, int h, bool opaque, bool forLayer) override {
    gxDevice* plain = gxCanvas::CreateDevice(config, w, h, opaque, forLayer);
    if (!plain) return nullptr;
    // The bitmap is reached through plain, so the recording device is built from it before plain's
    // reference is dropped.
    gxDevice* recording = new RecordingDevice(plain->Bitmap());
    plain->Unref();
    return recording;
  }
};

// Owns one reference for a scope.
template <class T>
struct Ref {
  // Takes over the reference the caller holds, such as the one from new, and adds none of its own.
  explicit Ref(T* p) : ptr(p) {}
  ~Ref() { gx_SafeUnref(ptr); }
  T* operator->() const { return ptr; }
  T* ptr;
};

gxPaint Colour(uint32_t argb) {
  gxPaint p;
  p.color = argb;
  return p;
}

TEST_F(Canvas, SaveCountsAndTheBottomRecord) {
  Surface s(GX_CONFIG_ARGB8888, 8, 8);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  EXPECT_EQ(c->SaveCount(), 1);
  c->Restore();  // nothing at 1
  EXPECT_EQ(c->SaveCount(), 1);
  // Save and SaveLayer return the count from before the call, so the first Save on a fresh canvas
  // gives 1 and leaves the count at 2.
  EXPECT_EQ(c->Save(), 1);
  EXPECT_EQ(c->Save(), 2);
  EXPECT_EQ(c->SaveLayer(nullptr, nullptr, 0x1f), 3);
  EXPECT_EQ(c->SaveCount(), 4);
  c->Restore();
  c->Restore();
  c->Restore();
  // The fourth Restore for three saves: it finds the count at 1 and must leave the bottom record
  // alone.
  c->Restore();
  EXPECT_EQ(c->SaveCount(), 1);
  EXPECT_EQ(c->TotalClip().Bounds(), (gxIRect{0, 0, 8, 8}));
}

TEST_F(Canvas, RecordsShareMatrixAndClipUnlessFlagged) {
  struct Case {
    uint32_t flags;
    // A part that was not flagged is shared with the record below, so changes made after the Save
    // outlive the Restore.
    bool matrixSurvives, clipSurvives;
  } cases[] = {{0, true, true}, {GX_SAVE_MATRIX, false, true}, {GX_SAVE_CLIP, true, false}, {3, false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.flags);
    Surface s(GX_CONFIG_ARGB8888, 64, 64);
    Ref<gxCanvas> c(new gxCanvas(s.bitmap));
    c->Save(k.flags);
    c->Translate(5 * U, 7 * U);
    c->ClipRect(R(0, 0, 20, 20));
    c->Restore();
    EXPECT_EQ(c->TotalMatrix().Get(gxMatrix::kTransX), k.matrixSurvives ? 5 * U : 0);
    // The clip is kept in device pixels. It was moved by (5, 7) when it was set, so it stays at 5,
    // 7, 25, 27 even when the matrix is restored.
    EXPECT_EQ(c->TotalClip().Bounds(), k.clipSurvives ? (gxIRect{5, 7, 25, 27}) : (gxIRect{0, 0, 64, 64}));
  }
}

TEST_F(Canvas, LayerAtTenTwentyDrawsShiftedAndCompositesWithItsPaint) {
  Surface s(GX_CONFIG_ARGB8888, 64, 64, kWhite);
  g_seen = Seen();
  Ref<gxCanvas> c(new RecordingCanvas(s.bitmap));
  const gxRect bounds = R(10, 20, 30, 40);
  gxPaint half = Colour(0x80000000);
  EXPECT_EQ(c->SaveLayer(&bounds, &half, 0x1f), 1);
  gxPaint red = Colour(0xffff0000);
  c->DrawRect(R(10, 20, 20, 30), red);
  ASSERT_EQ(g_seen.matrices.size(), 1u);
  // A layer's device has its own origin, so the canvas matrix is shifted back by the layer's
  // corner at (10, 20). The clip is shifted with it and starts at 0, 0.
  EXPECT_EQ(g_seen.matrices[0].Get(gxMatrix::kTransX), -10 * U);
  EXPECT_EQ(g_seen.matrices[0].Get(gxMatrix::kTransY), -20 * U);
  EXPECT_EQ(g_seen.sizes[0], (gxIRect{0, 0, 20, 20}));
  EXPECT_EQ(g_seen.clips[0], (gxIRect{0, 0, 20, 20}));
  EXPECT_EQ(s.CountNot(kWhite), 0u);  // nothing reaches the base before the restore
  // The layer is brought up to date after a matrix change.
  c->Translate(2 * U, 0);
  c->DrawRect(R(20, 32, 22, 34), red);  // (22, 32)..(24, 34) on the base
  ASSERT_EQ(g_seen.matrices.size(), 2u);
  // The canvas moved 2 to the right and the layer's corner lies at 10, so its matrix now holds 2 -
  // 10 = -8.
  EXPECT_EQ(g_seen.matrices[1].Get(gxMatrix::kTransX), -8 * U);
  c->Restore();
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool in = (x >= 10 && x < 20 && y >= 20 && y < 30) || (x >= 22 && x < 24 && y >= 32 && y < 34);
      if (!in) {
        EXPECT_EQ(s.At(x, y), kWhite) << x << "," << y;
      } else {
        const uint32_t p = s.At(x, y);
        EXPECT_NEAR(int(p >> 24), 0xff, 1) << x << "," << y;
        EXPECT_NEAR(int((p >> 16) & 0xff), 0xff, 1) << x << "," << y;
        // Red at alpha 0x80 over white: the red channel is 128 + 127 = 255, while green and blue
        // keep 127 of the white. Rounding may move a channel by 1.
        EXPECT_NEAR(int((p >> 8) & 0xff), 0x7f, 1) << x << "," << y;
        EXPECT_NEAR(int(p & 0xff), 0x7f, 1) << x << "," << y;
      }
    }
}

TEST_F(Canvas, WithoutClipToLayerTheLayersBelowGetTheRest) {
  Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  const gxRect bounds = R(8, 8, 16, 16);
  gxPaint half = Colour(0x80000000);
  // Unlike the 0x1f used in the other tests, these flags do not confine drawing to the layer, so
  // one DrawPaint reaches both the layer and the base around it.
  c->SaveLayer(&bounds, &half, GX_SAVE_MATRIX_CLIP | GX_SAVE_HAS_ALPHA_LAYER);
  gxPaint blue = Colour(0xff0000ff);
  c->DrawPaint(blue);
  EXPECT_EQ(s.At(0, 0), 0xff0000ffu);  // straight to the base
  EXPECT_EQ(s.At(10, 10), kWhite);     // held in the layer
  c->Restore();
  EXPECT_EQ(s.At(0, 0), 0xff0000ffu);
  EXPECT_EQ(s.At(31, 31), 0xff0000ffu);
  EXPECT_NEAR(int((s.At(10, 10) >> 16) & 0xff), 0x7f, 1);
  EXPECT_NEAR(int(s.At(10, 10) & 0xff), 0xff, 1);
}

TEST_F(Canvas, ATransparentLayerStartsEmpty) {
  const gxRect bounds = R(4, 4, 8, 8);
  Surface t(GX_CONFIG_ARGB8888, 16, 16, kWhite);
  Ref<gxCanvas> d(new gxCanvas(t.bitmap));
  d->SaveLayer(&bounds, nullptr, 0x1f);
  d->Restore();
  // Nothing was drawn into the layer, so any pixel that was not cleared when it was made would
  // show up here after compositing.
  EXPECT_EQ(t.CountNot(kWhite), 0u);
}

TEST_F(Canvas, LayerOutsideTheClipHidesEverythingUntilRestore) {
  Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
  g_seen = Seen();
  Ref<gxCanvas> c(new RecordingCanvas(s.bitmap));
  const gxRect away = R(40, 40, 50, 50);
  c->SaveLayer(&away, nullptr, 0x1f);
  EXPECT_TRUE(c->TotalClip().IsEmpty());
  gxPaint red = Colour(0xffff0000);
  c->DrawRect(R(0, 0, 32, 32), red);
  c->DrawPaint(red);
  EXPECT_TRUE(g_seen.matrices.empty());
  c->Restore();
  EXPECT_EQ(s.CountNot(kWhite), 0u);
  EXPECT_EQ(c->TotalClip().Bounds(), (gxIRect{0, 0, 32, 32}));
  // Drawing works again once the empty clip is gone: a 2x2 rectangle changes 4 pixels.
  c->DrawRect(R(0, 0, 2, 2), red);
  EXPECT_EQ(s.CountNot(kWhite), 4u);
}

TEST_F(Canvas, ALayerTheHeapCannotSupplySendsDrawingBelow) {
  Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  const gxRect bounds = R(8, 8, 24, 24);
  gxPaint half = Colour(0x80000000);
  // The budget covers just the SaveLayer call. The save record is still made without the layer's
  // device, so the caller's Restore has something to match.
  gx_SetAllocationBudget(0);
  EXPECT_EQ(c->SaveLayer(&bounds, &half, 0x1f), 1);
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(c->SaveCount(), 2);
  gxPaint red = Colour(0xffff0000);
  c->DrawRect(R(0, 0, 32, 32), red);
  // Straight to the base at full strength, still cut to the layer's bounds.
  EXPECT_EQ(s.At(10, 10), 0xffff0000u);
  EXPECT_EQ(s.At(4, 4), kWhite);
  // The layer's bounds still clip, leaving 16 * 16 = 256 pixels. The half-transparent paint
  // belongs to the compositing step, which has no layer to work on here, so red arrives at full
  // strength.
  EXPECT_EQ(s.CountNot(kWhite), 256u);
  c->Restore();
  EXPECT_EQ(s.CountNot(kWhite), 256u);
  EXPECT_EQ(c->SaveCount(), 1);
}

TEST_F(Canvas, SpritesAndDevicesAreMadeRelativeToEachLayer) {
  std::vector<uint32_t> px(4, 0xff00ff00);
  gxRasterBitmap green;
  green.SetConfig(GX_CONFIG_ARGB8888, 2, 2, 8);
  green.SetPixels(px.data());
  Surface s(GX_CONFIG_ARGB8888, 32, 32, kWhite);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  const gxRect bounds = R(10, 20, 20, 30);
  c->SaveLayer(&bounds, nullptr, 0x1f);
  // A sprite's position is in base device pixels. In the layer it is drawn at 12 - 10 = 2 and 22 -
  // 20 = 2, and the Restore puts it back at (12, 22).
  c->DrawSprite(green, 12, 22, nullptr);
  c->Restore();
  EXPECT_EQ(s.At(12, 22), 0xff00ff00u);
  EXPECT_EQ(s.At(13, 23), 0xff00ff00u);
  EXPECT_EQ(s.CountNot(kWhite), 4u);
}

TEST_F(Canvas, BitmapsBySize) {
  struct Case {
    uint32_t w, h;
    bool drawn;
  } cases[] = {{0, 5, false}, {5, 0, false}, {32767, 1, true}, {32768, 1, false}, {1, 32768, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h);
    // The extra element gives the empty sizes a real pixel pointer, so it is their size that keeps
    // them from being drawn.
    std::vector<uint32_t> px(size_t(k.w) * k.h + 1, 0xff112233);
    gxRasterBitmap b;
    b.SetConfig(GX_CONFIG_ARGB8888, k.w, k.h, k.w * 4);
    b.SetPixels(px.data());
    Surface s(GX_CONFIG_ARGB8888, 8, 8, kWhite);
    Ref<gxCanvas> c(new gxCanvas(s.bitmap));
    c->DrawBitmap(b, 0, 0, nullptr);
    EXPECT_EQ(s.At(0, 0) == 0xff112233, k.drawn);
  }
  // A source rectangle picks a part, scaled onto the destination.
  std::vector<uint32_t> px = {0xff000001, 0xff000002, 0xff000003, 0xff000004, 0xff000005, 0xff000006};
  gxRasterBitmap b;
  b.SetConfig(GX_CONFIG_ARGB8888, 3, 2, 12);
  b.SetPixels(px.data());
  Surface s(GX_CONFIG_ARGB8888, 8, 8, kWhite);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  // The right and bottom edges are exclusive, so this takes columns 1 and 2 of both rows. Each
  // source pixel becomes a 2x2 block in the 4x4 destination, which puts the last one, 0xff000006,
  // at (3, 3).
  const gxIRect part = {1, 0, 3, 2};
  c->DrawBitmapRect(b, &part, R(0, 0, 4, 4), nullptr);
  EXPECT_EQ(s.At(0, 0), 0xff000002u);
  EXPECT_EQ(s.At(3, 0), 0xff000003u);
  EXPECT_EQ(s.At(3, 3), 0xff000006u);
  EXPECT_EQ(s.CountNot(kWhite), 16u);
  // A destination the clip rejects draws nothing.
  Surface t(GX_CONFIG_ARGB8888, 8, 8, kWhite);
  Ref<gxCanvas> d(new gxCanvas(t.bitmap));
  // The clip ends before column 8, so a destination that starts there lies wholly outside it.
  d->DrawBitmapRect(b, nullptr, R(8, 0, 12, 4), nullptr);
  EXPECT_EQ(t.CountNot(kWhite), 0u);
}

TEST_F(Canvas, FastReject) {
  Surface s(GX_CONFIG_ARGB8888, 64, 64);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  struct Case {
    gxRect rect;
    // 0 rounds the rectangle's edges to the nearest pixel and 1 rounds them outward, which can
    // turn a near miss into a hit.
    int edge;
    bool rejected;
  } cases[] = {
      {R(64, 0, 70, 10), 0, true},      // on the clip's right edge
      {R(64, 0, 70, 10), 1, true},
      {R(63.6, 0, 70, 10), 1, false},   // outward: starts at 63
      {R(63.6, 0, 70, 10), 0, true},    // nearest: starts at 64
      {R(-5, -5, 0.3, 3), 0, true},     // nearest: ends at 0
      {R(-5, -5, 0.3, 3), 1, false},    // outward: ends at 1
      {R(10, 10, 10, 20), 1, true},     // empty
      {R(10, 10, 20, 20), 0, false},
  };
  for (const auto& k : cases) EXPECT_EQ(c->FastReject(k.rect, k.edge), k.rejected) << k.rect.left << " " << k.edge;
  // This clip misses the 64 x 64 surface and leaves nothing, so even a rectangle on the surface is
  // rejected.
  c->ClipRect(R(100, 100, 110, 110));
  EXPECT_TRUE(c->FastReject(R(10, 10, 20, 20), 1));
}

TEST_F(Canvas, ClipBoundsInDrawingCoordinates) {
  Surface s(GX_CONFIG_ARGB8888, 100, 50);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  gxRect out;
  c->Scale(2 * U, 2 * U);
  ASSERT_TRUE(c->GetClipBounds(&out));
  // The device's 100 x 50 pixels are taken back through the inverse of the scale by 2, which gives
  // 50 x 25.
  EXPECT_EQ(out, R(0, 0, 50, 25));
  // A singular matrix has no such bounds: false and all zero.
  c->Save();
  c->Scale(0, U);
  // The ones would remain if the call failed without writing, so the check for zeros shows that it
  // does write.
  out = R(1, 1, 1, 1);
  EXPECT_FALSE(c->GetClipBounds(&out));
  EXPECT_EQ(out, R(0, 0, 0, 0));
  c->Restore();
  c->ClipRect(R(60, 0, 70, 10));  // outside 100 x 50 after the scale
  out = R(1, 1, 1, 1);
  EXPECT_FALSE(c->GetClipBounds(&out));
  EXPECT_EQ(out, R(0, 0, 0, 0));
}

TEST_F(Canvas, ClipsByOp) {
  struct Case {
    int op;
    // The clip starts as the whole surface and the operand is the square 10..20, so the point at
    // 15 is inside both and the other two are in the clip alone. Reverse difference is the square
    // minus the clip, which is empty.
    bool at5, at15, at35;  // is (x, x) inside afterwards
  } cases[] = {
      {GX_REGION_DIFFERENCE, true, false, true},  {GX_REGION_INTERSECT, false, true, false},
      {GX_REGION_UNION, true, true, true},        {GX_REGION_XOR, true, false, true},
      {GX_REGION_REVERSE_DIFFERENCE, false, false, false}, {GX_REGION_REPLACE, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.op);
    // The same square goes in once as a rectangle and once as a path, and both ways must give the
    // same clip.
    for (bool asPath : {false, true}) {
      Surface s(GX_CONFIG_ARGB8888, 64, 64);
      Ref<gxCanvas> c(new gxCanvas(s.bitmap));
      if (asPath) {
        gxPath square;
        square.AddRect(10 * U, 10 * U, 20 * U, 20 * U);
        c->ClipPath(square, k.op);
      } else {
        c->ClipRect(R(10, 10, 20, 20), k.op);
      }
      const gxRasterRegion& clip = c->TotalClip();
      EXPECT_EQ(clip.Contains(5, 5), k.at5);
      EXPECT_EQ(clip.Contains(15, 15), k.at15);
      EXPECT_EQ(clip.Contains(35, 35), k.at35);
    }
  }
  // Under a rotation a rectangle clips as a path: a diamond.
  Surface s(GX_CONFIG_ARGB8888, 64, 64);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  c->Translate(32 * U, 32 * U);
  c->Rotate(45 * U);
  c->ClipRect(R(-10, -10, 10, 10));
  const gxRasterRegion& clip = c->TotalClip();
  EXPECT_TRUE(clip.Contains(32, 32));
  EXPECT_TRUE(clip.Contains(32, 20));
  // The diamond reaches 10 * sqrt(2), about 14.1, from its centre. (32, 20) is 12 straight up and
  // inside, but (23, 23) is 9 off in both directions, which adds up to 18. The unrotated square
  // would have contained it.
  EXPECT_FALSE(clip.Contains(23, 23));
  EXPECT_TRUE(clip.IsComplex());
  // A region in device pixels, no matrix.
  gxRasterRegion r;
  r.SetRectLTRB(0, 0, 5, 5);
  c->ClipRegion(r, GX_REGION_REPLACE);
  EXPECT_EQ(c->TotalClip().Bounds(), (gxIRect{0, 0, 5, 5}));
}

// Counts its calls, darkens the paint for the pass and skips every
// second one.
class CountingFilter : public gxDrawHook {
 public:
  bool Filter(gxCanvas*, gxPaint& paint, int type) override {
    // The type is noted before the decision to skip, so the list also holds the passes that draw
    // nothing.
    types.push_back(type);
    if (++calls % 2 == 0) return false;
    saved = paint.color;
    paint.color = 0xff000000;
    return true;
  }
  void Restore(gxCanvas*, gxPaint& paint, int) override {
    ++restores;
    paint.color = saved;
  }
  std::vector<int> types;
  int calls = 0, restores = 0;
  uint32_t saved = 0;
};

TEST_F(Canvas, DrawFiltersSeeEveryPassAndMaySkipIt) {
  Surface s(GX_CONFIG_ARGB8888, 16, 16, kWhite);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  CountingFilter* f = new CountingFilter;
  c->SetDrawHook(f);
  // The canvas holds its own reference, so f stays valid after this until the hook is taken off
  // the canvas.
  f->Unref();
  EXPECT_EQ(f->RefCount(), 1);
  c->Save();  // the filter is shared with the new record
  EXPECT_EQ(f->RefCount(), 2);
  gxPaint red = Colour(0xffff0000);
  c->DrawRect(R(0, 0, 4, 4), red);   // filtered: drawn black
  c->DrawRect(R(4, 0, 8, 4), red);   // skipped
  const gxPoint pt[] = {{10 * U, 10 * U}};
  c->DrawPoints(GX_POINTS_POINTS, 1, pt, red);  // filtered
  gxPath tri;
  tri.MoveTo(0, 8 * U);
  tri.LineTo(4 * U, 8 * U);
  tri.LineTo(0, 12 * U);
  c->DrawPath(tri, red);  // skipped
  c->DrawPaint(red);      // filtered
  EXPECT_EQ(f->types, (std::vector<int>{GX_FILTER_RECT, GX_FILTER_RECT, GX_FILTER_POINTS, GX_FILTER_PATH,
                                        GX_FILTER_PAINT}));
  // Calls 1, 3 and 5 of the five were drawn. Restore is not called for a pass that Filter refused,
  // so saved is read just after a matching write.
  EXPECT_EQ(f->restores, 3);
  EXPECT_EQ(red.color, 0xffff0000u);
  EXPECT_EQ(s.At(0, 0), 0xff000000u);
  EXPECT_EQ(s.At(15, 15), 0xff000000u);
  c->Restore();
  EXPECT_EQ(f->RefCount(), 1);
  c->SetDrawHook(nullptr);
}

// Three passes, each moving the drawing 4 pixels right.
class Repeater : public gxDrawRepeater {
 public:
  void Begin(gxCanvas*, gxPaint&) override { ++begins; }
  bool Next(gxCanvas* canvas, gxPaint&) override {
    if (pass == 3) return false;
    // The first pass stays in place, and later moves add up because they act on the canvas's
    // matrix: the offsets are 0, 4 and 8.
    if (pass++ > 0) canvas->Translate(4 * U, 0);
    return true;
  }
  void End(gxCanvas*, gxPaint&) override { ++ends; }
  int pass = 0, begins = 0, ends = 0;
};

TEST_F(Canvas, RepeatersAndTheObserversPasses) {
  Surface s(GX_CONFIG_ARGB8888, 16, 4, kWhite);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  Recorder rec;
  c->SetBoundsObserver(&rec);
  Repeater* r = new Repeater;
  gxPaint p;
  p.SetDrawRepeater(r);
  // The paint keeps its own reference, which is what makes the later reads through r valid.
  r->Unref();
  c->DrawRect(R(0, 0, 2, 2), p);
  EXPECT_EQ(r->begins, 1);
  EXPECT_EQ(r->ends, 1);
  EXPECT_EQ(rec.passes, 3);
  ASSERT_EQ(rec.rects.size(), 3u);
  EXPECT_EQ(rec.rects[2], (gxIRect{8, 0, 10, 2}));
  // Three passes of a 2x2 rectangle that do not overlap: 3 * 4 = 12 pixels.
  EXPECT_EQ(s.CountNot(kWhite), 12u);
  EXPECT_NE(s.At(9, 1), kWhite);
  // The observer may refuse: nothing is drawn, the passes are still told.
  rec.answer = false;
  // The repeater moved the canvas's matrix, so the next part starts again from the identity.
  c->SetMatrix(gxMatrix());
  gxPaint q = Colour(0xff00ff00);
  c->DrawPaint(q);
  EXPECT_EQ(rec.passes, 4);
  EXPECT_EQ(s.CountNot(kWhite), 12u);
  // rec is declared after c and so is destroyed before it. It is detached here, and the pass count
  // staying at 4 shows that it is no longer told.
  c->SetBoundsObserver(nullptr);
  c->DrawPaint(q);
  EXPECT_EQ(rec.passes, 4);
  EXPECT_EQ(s.CountNot(0xff00ff00), 0u);
}

TEST_F(Canvas, DrawARGBWithModes) {
  Surface s(GX_CONFIG_ARGB8888, 4, 4, kWhite);
  Ref<gxCanvas> c(new gxCanvas(s.bitmap));
  c->DrawARGB(0xff, 0x10, 0x20, 0x30, GX_MODE_SRC_OVER);
  EXPECT_EQ(s.At(1, 1), 0xff102030u);
  c->DrawARGB(0, 0, 0, 0, GX_MODE_CLEAR);
  EXPECT_EQ(s.At(1, 1), 0u);
  c->DrawARGB(0x80, 0xff, 0, 0, GX_MODE_SRC);
  // Pixels are stored with colour multiplied by alpha: red 0xff at alpha 0x80 becomes 0x80.
  EXPECT_EQ(s.At(3, 3), 0x80800000u);
}

TEST_F(Canvas, DevicesAreLockedWhileHeldAndReleasedAtTheEnd) {
  Surface s(GX_CONFIG_ARGB8888, 16, 8, kWhite);
  gxDevice* device = new gxDevice(s.bitmap);
  {
    Ref<gxCanvas> c(new gxCanvas(device));
    // One reference belongs to this test and one to the canvas, which also keeps the device locked
    // while it draws to it.
    EXPECT_EQ(device->RefCount(), 2);
    EXPECT_EQ(device->LockCount(), 1);
    EXPECT_EQ(c->BaseDevice(), device);
    // No device: the clip is empty and nothing is drawn.
    c->Save();
    c->SetDevice(nullptr);
    EXPECT_EQ(device->LockCount(), 0);
    EXPECT_TRUE(c->TotalClip().IsEmpty());
    gxPaint p;
    c->DrawPaint(p);
    EXPECT_EQ(s.CountNot(kWhite), 0u);
    c->SetDevice(device);
    EXPECT_EQ(c->TotalClip().Bounds(), (gxIRect{0, 0, 0, 0}));  // emptied records stay empty
    c->Restore();
    // Restore drops the emptied record, and the one below it has the whole 16 x 8 device again.
    EXPECT_EQ(c->TotalClip().Bounds(), (gxIRect{0, 0, 16, 8}));
    // A device of another size cuts every record's clip.
    Surface small(GX_CONFIG_ARGB8888, 4, 4, kWhite);
    c->Save();
    c->SetBitmapDevice(small.bitmap);
    EXPECT_EQ(device->RefCount(), 1);
    EXPECT_EQ(c->TotalClip().Bounds(), (gxIRect{0, 0, 4, 4}));
    // small is declared after c and so is destroyed first, so the canvas is moved off its pixels
    // before the scope ends. It also means that the canvas's destructor has to unlock and release
    // device, as checked below.
    c->SetDevice(device);
  }
  EXPECT_EQ(device->RefCount(), 1);
  EXPECT_EQ(device->LockCount(), 0);
  device->Unref();
}

TEST_F(Canvas, GraphicsModeCodes) {
  // Indexed by code: code 0 gives 3 and code 13 gives 14. Codes 12, 15, 18 and 19 give 0, the same
  // answer as the out-of-range -1 below.
  const int expected[] = {3, 4, 0, 1, 2, 5, 6, 7, 8, 9, 10, 11, 0, 14, 15, 0, 12, 13, 0, 0};
  for (int code = 0; code < 20; ++code) {
    // No entry in the table is -1, so a code for which nothing is written would fail the check.
    int out = -1;
    gx_MapGraphicsMode(code, &out);
    EXPECT_EQ(out, expected[code]) << code;
  }
  int out = -1;
  gx_MapGraphicsMode(-1, &out);
  EXPECT_EQ(out, 0);
  gx_MapGraphicsMode(0, nullptr);  // nothing written, nothing read
}

}  // namespace
