// Surfaces: the screen surface over the port's screen buffer drawn through
// the rasteriser and presented to the headless host window (compared with
// cairo drawing the same on an RGB16_565 surface), off-screen surfaces over
// the port's off-screen buffers, their resize, and the lifetimes that Lock,
// Unlock and Close give them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "framework/port/fwPlatformMemory.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "middleware/mwHeap.h"
#include "tests/common/net/engine_fixture.h"

#ifdef CORVANE_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

// Checks surfaces by writing rectangles into their pixel memory through a raster blitter and then
// reading one of three places: that memory, the host window's snapshot or the engine heap's byte
// count. Drawing alone does not reach the window; a Present has to follow, so tests that look at
// the window always draw, present and then read. 565 pixels are widened to RGB before Compare
// measures two pictures against each other. Surfaces end themselves inside Unlock or Close, so a
// test must not touch a pointer after the call that ended it.
class Surface : public engine::EngineTest {
 protected:
  gxSurface* Screen() {
    gxGraphicsService* s = gxGraphicsService::GetInstance();
    return s ? s->GetScreenSurface() : nullptr;
  }
  // Only differences between two readings mean anything, because the running engine holds heap
  // memory of its own.
  uint32_t UsedBytes() {
    mwMemoryStatus st{};
    E().System()->GetMemoryStatus(&st);
    return st.usedBytes;
  }
};

struct Rect {
  int x, y, w, h;
  uint32_t argb;  // unpremultiplied
};

// Rectangles through the blitter the rasteriser picks for the bitmap.
void DrawRects(gxBitmap* bitmap, const std::vector<Rect>& rects) {
  gxRasterBitmap target;
  // The target writes straight into the bitmap's own pixels, which is why callers can read the
  // result there. A failed ASSERT leaves only this helper, and the calling test goes on.
  ASSERT_EQ(gxRasterBitmap::SetFromImage(bitmap, &target), 0u);
  ASSERT_EQ(target.Config(), GX_CONFIG_RGB565);
  gxMatrix identity;
  for (const Rect& r : rects) {
    gxPaint paint;
    paint.color = r.argb;
    // Choose may build the blitter inside this storage, so it has to outlive every use of b.
    gxBlitterStorage storage;
    gxBlitter* b = gxBlitter::Choose(target, identity, paint, storage.bytes, sizeof storage.bytes);
    ASSERT_NE(b, nullptr);
    // Blitters take rectangles inside the target: the drawing core clips.
    int left = std::max(r.x, 0), top = std::max(r.y, 0);
    // With the scene's last rectangle, {400, 500, 200, 400}, on a 480 x 800 target, right is
    // min(600, 480) = 480 and bottom is min(900, 800) = 800, so FillRect gets 80 x 300 pixels.
    int right = std::min(r.x + r.w, int(target.Width())), bottom = std::min(r.y + r.h, int(target.Height()));
    // A rectangle wholly outside the target ends up with left >= right or top >= bottom and is
    // skipped, so no zero or negative size is passed on.
    if (left < right && top < bottom) b->FillRect(left, top, right - left, bottom - top);
    // The address tells where the blitter lives. One built in the storage gets only its destructor
    // call, since deleting it would free stack memory; any other came from the heap and is
    // deleted.
    if (static_cast<void*>(b) == storage.bytes)
      b->~gxBlitter();
    else
      delete b;
  }
}

// Order matters: translucent entries blend with what the earlier ones left. The first entry is
// opaque and covers the whole screen, so neither this scene nor its opaque subset depends on
// earlier buffer contents.
const std::vector<Rect> kScene = {
    {0, 0, 480, 800, 0xFFFFFFFF},    {20, 30, 200, 120, 0xFF1E64C8}, {100, 100, 300, 200, 0x80FF0000},
    {50, 400, 380, 60, 0xFF00A050},  {0, 700, 480, 100, 0x40000000}, {240, 0, 1, 800, 0xFF123456},
    {400, 500, 200, 400, 0xC0FFD700},  // reaches outside: clipped to the surface
};

#ifdef CORVANE_HAVE_CAIRO
std::vector<uint32_t> CairoScene(int width, int height, const std::vector<Rect>& rects) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, width, height);
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  for (const Rect& r : rects) {
    // Cairo takes unpremultiplied components from 0 to 1, as Rect stores them: 0x80FF0000 becomes
    // red 1.0 with alpha 128 / 255, about 0.502.
    cairo_set_source_rgba(cr, ((r.argb >> 16) & 255) / 255.0, ((r.argb >> 8) & 255) / 255.0, (r.argb & 255) / 255.0,
                          (r.argb >> 24) / 255.0);
    cairo_rectangle(cr, r.x, r.y, r.w, r.h);
    cairo_fill(cr);
  }
  // Pending drawing must be flushed before the image memory is read directly.
  cairo_surface_flush(s);
  std::vector<uint32_t> out(size_t(width) * height);
  const uint8_t* data = cairo_image_surface_get_data(s);
  // Cairo may pad its rows, so rows are stepped by stride and not by width * 2.
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint16_t v;
      std::memcpy(&v, data + y * stride + x * 2, 2);
      out[size_t(y) * width + x] = gx_565ToRgb(v);
    }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}
#endif

struct Diff {
  double psnr;
  int maxDiff;
};
// Walks a's length, so b must have at least as many pixels and a must not be empty, as the mean
// divides by its size.
Diff Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  double sum = 0;
  int maxDiff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int shift : {0, 8, 16}) {
      int d = int((a[i] >> shift) & 255) - int((b[i] >> shift) & 255);
      sum += double(d) * d;
      maxDiff = std::max(maxDiff, std::abs(d));
    }
  double mse = sum / (double(a.size()) * 3);
  // Equal pictures would divide by zero, so 99.0 stands for them. One channel off by 8 in every
  // pixel gives mse 64 / 3, about 34.8 dB, which already misses the 35 dB asked for below.
  return {mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse), maxDiff};
}

TEST_F(Surface, ScreenSurfaceIsThePortsBuffer) {
  gxSurface* screen = Screen();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->Kind(), GX_SURFACE_SCREEN);
  ASSERT_NE(screen->Buffer(), nullptr);
  void* p = nullptr;
  ASSERT_EQ(screen->GetPixels(&p), GX_OK);
  EXPECT_EQ(p, fw_GetBufferPixels(screen->Buffer()));
  int32_t v = 0;
  EXPECT_EQ(screen->GetFormat(&v), GX_OK);
  EXPECT_EQ(v, GX_PIXEL_RGB565);
  screen->GetBitsPerPixel(&v);
  EXPECT_EQ(v, 16);
  screen->GetWidth(&v);
  EXPECT_EQ(v, 480);
  screen->GetHeight(&v);
  EXPECT_EQ(v, 800);
  screen->GetRowBytes(&v);
  EXPECT_EQ(v, 960);
  // Starts as a non-null value so that the null check proves the call wrote its result.
  uint8_t* mask = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(screen->GetAlphaMask(&mask), GX_OK);  // no mask is no failure
  EXPECT_EQ(mask, nullptr);
  EXPECT_EQ(screen->GetAlphaMask(nullptr), GX_FAIL);
  EXPECT_EQ(screen->GetPixels(nullptr), GX_FAIL);
}

TEST_F(Surface, PresentShowsTheDrawingInTheHostWindow) {
  gxSurface* screen = Screen();
  ASSERT_NE(screen, nullptr);
  DrawRects(screen, kScene);
  ASSERT_NE(screen->Present(nullptr), 0u);
  std::vector<uint32_t> window = E().host().Snapshot();
  ASSERT_EQ(window.size(), size_t(480 * 800));
  // The window shows exactly the surface's pixels.
  std::vector<uint32_t> surface(window.size());
  for (size_t i = 0; i < surface.size(); ++i) {
    uint16_t v;
    std::memcpy(&v, screen->Pixels() + i * 2, 2);
    surface[i] = gx_565ToRgb(v);
  }
  Diff self = Compare(window, surface);
  EXPECT_EQ(self.maxDiff, 0);
#ifdef CORVANE_HAVE_CAIRO
  // Opaque rectangles match cairo exactly; translucent ones are blended by
  // the RGB565 blitter in 565 steps, within two steps of cairo's result.
  std::vector<Rect> opaque;
  for (const Rect& r : kScene)
    if ((r.argb >> 24) == 0xFF) opaque.push_back(r);
  Diff d = Compare(window, CairoScene(480, 800, kScene));
  EXPECT_GE(d.psnr, 35.0);
  EXPECT_LE(d.maxDiff, 16);
  // The buffer still holds the blended scene; the white full-screen rectangle that leads the
  // opaque list wipes it.
  DrawRects(screen, opaque);
  ASSERT_NE(screen->Present(nullptr), 0u);
  Diff exact = Compare(E().host().Snapshot(), CairoScene(480, 800, opaque));
  EXPECT_EQ(exact.maxDiff, 0);
#endif
  // window is a copy taken at the first Present, so the later drawing does not affect it. Pixel
  // (50, 50) lies only in the white background and the blue rectangle over it. The expected colour
  // takes the same trip through 565, which drops low bits.
  EXPECT_EQ(window[size_t(50) * 480 + 50], gx_565ToRgb(gx_ColorTo565(0xFF1E64C8)));
}

TEST_F(Surface, PresentOfARectangleShowsThatRectangleOnly) {
  gxSurface* screen = Screen();
  ASSERT_NE(screen, nullptr);
  DrawRects(screen, {{0, 0, 480, 800, 0xFFFFFFFF}});
  ASSERT_NE(screen->Present(nullptr), 0u);
  DrawRects(screen, {{0, 0, 480, 800, 0xFF0000FF}});
  // The edges are left, top, right, bottom, with right and bottom exclusive: (59, 89) turns blue
  // while (60, 50) and (30, 90) stay white, although the whole buffer is blue by now.
  fwRect part(10, 20, 60, 90);
  ASSERT_NE(screen->Present(&part), 0u);
  corvane::testhost::HeadlessHost& host = E().host();
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {{10, 20, 0x0000FF}, {59, 89, 0x0000FF}, {9, 20, 0xFFFFFF}, {60, 50, 0xFFFFFF}, {30, 90, 0xFFFFFF}};
  for (const Probe& p : probes) EXPECT_EQ(host.Pixel(p.x, p.y), p.rgb) << p.x << "," << p.y;
}

TEST_F(Surface, OffscreenSurfacesAreWhiteAndNeverShown) {
  gxSurface* off = gxSurface::gxSurfaceOffscreen(30, 20);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(off->Kind(), GX_SURFACE_OFFSCREEN);
  EXPECT_EQ(off->RowBytes(), 60);
  void* p = nullptr;
  ASSERT_EQ(off->GetPixels(&p), GX_OK);
  EXPECT_EQ(p, fw_GetBufferPixels(off->Buffer()));
  for (int i = 0; i < 600; ++i) ASSERT_EQ(static_cast<uint16_t*>(p)[i], 0xFFFF);
  EXPECT_EQ(off->Present(nullptr), 0u);
  for (auto size : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-1, -1}})
    EXPECT_EQ(gxSurface::gxSurfaceOffscreen(size.first, size.second), nullptr);
  // Drawn through the rasteriser like the screen.
  DrawRects(off, {{5, 5, 10, 10, 0xFF00FF00}});
  // Row 5, column 5 is the rectangle's first pixel, index 155; the pixel above it, index 125, must
  // still be white.
  EXPECT_EQ(static_cast<uint16_t*>(p)[5 * 30 + 5], 0x07E0);
  EXPECT_EQ(static_cast<uint16_t*>(p)[4 * 30 + 5], 0xFFFF);
  off->Close();
  off->Close();
}

TEST_F(Surface, ResizeGivesAFreshWhiteBuffer) {
  gxSurface* off = gxSurface::gxSurfaceOffscreen(8, 8);
  ASSERT_NE(off, nullptr);
  off->Close();  // pending
  ASSERT_TRUE(off->ClosePending());
  ASSERT_EQ(off->AllocateAlphaMask(), GX_OK);
  DrawRects(off, {{0, 0, 8, 8, 0xFF000000}});
  EXPECT_EQ(off->Resize(0, 4), FW_FAIL);  // nothing changes
  EXPECT_EQ(off->Width(), 8);
  EXPECT_EQ(off->Resize(12, 5), FW_OK);
  EXPECT_EQ(off->Width(), 12);
  EXPECT_EQ(off->Height(), 5);
  EXPECT_EQ(off->RowBytes(), 24);
  EXPECT_FALSE(off->ClosePending());
  EXPECT_EQ(off->AlphaMask(), nullptr);  // sized for 8 x 8
  for (int i = 0; i < 60; ++i) ASSERT_EQ(reinterpret_cast<uint16_t*>(off->Pixels())[i], 0xFFFF);
  // The pixel pointer has to follow the new buffer, so pointers taken before a successful Resize
  // must be fetched again.
  EXPECT_EQ(off->Pixels(), static_cast<uint8_t*>(fw_GetBufferPixels(off->Buffer())));
  // A surface over a store of its own has no buffer to resize.
  gxSurface* owned = gxSurface::CreateOverStore(4, 4);
  ASSERT_NE(owned, nullptr);
  EXPECT_EQ(owned->Resize(8, 8), FW_FAIL);
  owned->Close();
  owned->Close();
  // An off-screen surface with no locks ends on Unlock, and Resize has cleared the pending close.
  off->Unlock();
}

// Steps: L lock, U unlock, C close; the surface is alive after each step
// until the step marked by `endsAt` (-1: it never ends).
TEST_F(Surface, LockUnlockAndCloseEndSurfaces) {
  // endsAt is an index into steps. An off-screen surface ends when an unlock leaves no locks,
  // whether or not it was closed. An owned store survives that ("LULU") unless a close is pending:
  // in "LLCUU" the close at step 2 waits for the second unlock at step 4. Two closes without a
  // lock end both kinds.
  struct Case {
    int kind;
    const char* steps;
    int endsAt;
  } cases[] = {
      {GX_SURFACE_OFFSCREEN, "LU", 1},       {GX_SURFACE_OFFSCREEN, "LLUU", 3},
      {GX_SURFACE_OFFSCREEN, "U", 0},        {GX_SURFACE_OFFSCREEN, "CC", 1},
      {GX_SURFACE_OFFSCREEN, "LC", -1},      {GX_SURFACE_OWNED_STORE, "LULU", -1},
      {GX_SURFACE_OWNED_STORE, "CC", 1},     {GX_SURFACE_OWNED_STORE, "LCU", 2},
      {GX_SURFACE_OWNED_STORE, "CU", 1},     {GX_SURFACE_OWNED_STORE, "LLCUU", 4},
  };
  for (const Case& c : cases) {
    const uint32_t before = UsedBytes();
    gxSurface* s = c.kind == GX_SURFACE_OFFSCREEN ? gxSurface::gxSurfaceOffscreen(16, 16)
                                                  : gxSurface::CreateOverStore(16, 16);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->Kind(), c.kind);
    // The mask comes from the engine heap: its bytes tell whether the
    // surface is alive.
    ASSERT_EQ(s->AllocateAlphaMask(), GX_OK);
    const std::string steps = c.steps;
    for (size_t i = 0; i < steps.size(); ++i) {
      uint32_t r = steps[i] == 'L' ? s->Lock() : steps[i] == 'U' ? s->Unlock() : s->Close();
      EXPECT_EQ(r, GX_OK);
      if (int(i) == c.endsAt) {
        EXPECT_EQ(UsedBytes(), before) << c.steps << " kind " << c.kind;
        // The surface is gone; null keeps the cleanup below from touching it.
        s = nullptr;
        break;
      }
      ASSERT_GT(UsedBytes(), before) << c.steps << " step " << i;
    }
    if (s) {
      // Still alive: end it for the next case (off-screen: its unlock to 0).
      while (s->LockCount() > 1) s->Unlock();
      // For "LC" one lock is left, so this unlock ends the surface. "LULU" leaves no close pending
      // and needs both closes.
      if (c.kind == GX_SURFACE_OFFSCREEN) s->Unlock();
      else if (s->ClosePending()) s->Close();
      else s->Close(), s->Close();
      EXPECT_EQ(UsedBytes(), before) << c.steps;
    }
  }
}

TEST_F(Surface, TheScreenSurfaceOutlivesLockUnlockAndClose) {
  gxSurface* screen = Screen();
  ASSERT_NE(screen, nullptr);
  // Holds sequences that end other surfaces, such as an unlock without a lock and two closes in a
  // row. The last L has no matching U, yet the lock count must read 0 afterwards.
  for (char step : std::string("LUUCCLC")) {
    uint32_t r = step == 'L' ? screen->Lock() : step == 'U' ? screen->Unlock() : screen->Close();
    EXPECT_EQ(r, GX_OK);
  }
  EXPECT_EQ(screen->LockCount(), 0);
  EXPECT_FALSE(screen->ClosePending());
  EXPECT_EQ(Screen(), screen);
  EXPECT_NE(screen->Present(nullptr), 0u);
}

TEST_F(Surface, OffscreenAllocationOfABitmapUsesTheScreensFormat) {
  ASSERT_NE(Screen(), nullptr);
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(64, 32, GX_PIXEL_RGB565, GX_ALLOC_OFFSCREEN), GX_OK);
  DrawRects(&b, {{0, 0, 64, 32, 0xFFFF0000}});
  EXPECT_EQ(reinterpret_cast<uint16_t*>(b.Pixels())[64 * 32 - 1], 0xF800);
  // A refused allocation must leave the earlier pixels in place, which the red first pixel shows.
  EXPECT_EQ(b.Allocate(64, 32, GX_PIXEL_ARGB8888, GX_ALLOC_OFFSCREEN), FW_FAIL);
  EXPECT_EQ(reinterpret_cast<uint16_t*>(b.Pixels())[0], 0xF800);
}

}  // namespace
