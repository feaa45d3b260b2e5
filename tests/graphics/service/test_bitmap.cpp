// The platform bitmap: storage modes and their limits, pixel access, fill
// and colour keys, scaled row writing, scrolling inside an area, the pixel
// views and the frame bitmap; the bitmap view's row operations. Sizes and
// coordinates outside the bitmap are refused (run under the sanitizers).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "middleware/services/mwBitmapView.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// An ASSERT that fails leaves the test body at once, which would skip the line that lifts an
// allocation budget. TearDown still runs then, so the limit is lifted here and cannot starve the
// tests that follow.
class Bitmap : public engine::EngineTest {
 protected:
  void TearDown() override {
    // Lifted before the engine is torn down, so that the shutdown runs without the test's limit.
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

// Reads a pixel straight from the store, past the bitmap's own accessors, so a test does not check
// those methods with themselves. The offset assumes rows packed with no padding: in a 5-wide
// bitmap (4, 2) is pixel 14, byte 28. Coordinates are not checked, so the caller must stay inside.
// memcpy avoids a misaligned or aliased read of the byte buffer.
uint16_t Px16(gxBitmap& b, int x, int y) {
  uint16_t v;
  std::memcpy(&v, b.Pixels() + (size_t(y) * b.Width() + x) * 2, 2);
  return v;
}
// The four-byte counterpart of Px16, with the same packed rows and the same duty on the caller to
// stay inside.
uint32_t Px32(gxBitmap& b, int x, int y) {
  uint32_t v;
  std::memcpy(&v, b.Pixels() + (size_t(y) * b.Width() + x) * 4, 4);
  return v;
}
// Writes two bytes in place and touches nothing else, so a test can set up pixels while the bitmap
// still has no alpha mask.
void Put16(gxBitmap& b, int x, int y, uint16_t v) { std::memcpy(b.Pixels() + (size_t(y) * b.Width() + x) * 2, &v, 2); }

TEST_F(Bitmap, AllocateModesAndLimits) {
  // The limited rows close in on the limit from both sides: 1619 x 1619 x 4 = 10,484,644 and 2340
  // x 1493 x 3 = 10,480,860 bytes pass, while 2341 x 1494 x 3 = 10,492,362 is refused. 0x10000
  // squared times 4 is 2 to the 34th, which would wrap to 0 in 32 bits and look like a tiny
  // request.
  struct Case {
    int w, h, format, mode;
    uint32_t result;
  } cases[] = {
      {1619, 1619, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED, GX_OK},     // 10,484,644 bytes
      {1620, 1620, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED, GX_FAIL},   // 10,497,600 bytes
      {1620, 1620, GX_PIXEL_ARGB8888, GX_ALLOC_UNLIMITED, GX_OK},   // no limit in mode 2
      {2340, 1493, GX_PIXEL_RGB888, GX_ALLOC_LIMITED, GX_OK},
      {2341, 1494, GX_PIXEL_RGB888, GX_ALLOC_LIMITED, GX_FAIL},
      {10, 10, GX_PIXEL_RGB565, 0, GX_FAIL},
      {10, 10, GX_PIXEL_RGB565, 4, GX_FAIL},
      {10, 10, 3, GX_ALLOC_LIMITED, GX_FAIL},                       // unknown format
      {0, 10, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED, GX_FAIL},        // empty sizes
      {10, -1, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED, GX_FAIL},
      // 0x7fffffff squared would wrap in 32 bits; in 64 bits it is far
      // above any heap and above the limit.
      {0x7fffffff, 0x7fffffff, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED, GX_FAIL},
      {0x10000, 0x10000, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED, GX_FAIL},
  };
  for (const Case& c : cases) {
    // A new bitmap for each case, so a null Pixels() after a refusal cannot be confused with a
    // store left by an earlier case.
    gxBitmap b(c.format);
    EXPECT_EQ(b.Allocate(c.w, c.h, c.format, c.mode), c.result) << c.w << "x" << c.h << " mode " << c.mode;
    if (c.result == GX_OK) {
      ASSERT_NE(b.Pixels(), nullptr);
      // The cast comes first so that the whole product is computed as size_t and not as int.
      const size_t bytes = size_t(c.w) * c.h * b.BytesPerPixel();
      EXPECT_EQ(b.Pixels()[0], 0);
      // Reading the last byte shows that the store is cleared to its end, and under the sanitizers
      // also that it is as long as the size promises.
      EXPECT_EQ(b.Pixels()[bytes - 1], 0);
      int32_t rowBytes = 0;
      EXPECT_EQ(b.GetRowBytes(&rowBytes), GX_OK);
      EXPECT_EQ(rowBytes, c.w * b.BytesPerPixel());
    } else {
      EXPECT_EQ(b.Pixels(), nullptr);
    }
  }
}

TEST_F(Bitmap, AllocateFailuresLeaveAConsistentBitmap) {
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(4, 3, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  // Kept to compare after each refusal: the same address, width and format show that the arguments
  // were rejected before the old store was given up.
  uint8_t* old = b.Pixels();
  // Refused sizes and formats change nothing.
  EXPECT_EQ(b.Allocate(0, 0, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_FAIL);
  EXPECT_EQ(b.Allocate(8, 8, 7, GX_ALLOC_LIMITED), GX_FAIL);
  EXPECT_EQ(b.Pixels(), old);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Format(), GX_PIXEL_RGB565);
  // Mode 3 in a format other than the screen's keeps the old pixels and
  // fields.
  EXPECT_EQ(b.Allocate(9, 9, GX_PIXEL_ARGB8888, GX_ALLOC_OFFSCREEN), FW_FAIL);
  EXPECT_EQ(b.Pixels(), old);
  EXPECT_EQ(b.Width(), 4);
  EXPECT_EQ(b.Height(), 3);
  EXPECT_EQ(b.Format(), GX_PIXEL_RGB565);
  // Mode 3 in the screen's format: an off-screen buffer, cleared.
  EXPECT_EQ(b.Allocate(9, 7, GX_PIXEL_RGB565, GX_ALLOC_OFFSCREEN), GX_OK);
  ASSERT_NE(b.Pixels(), nullptr);
  // The request is larger than the earlier 4 x 3 one, and each of its 9 x 7 x 2 = 126 bytes must
  // read 0.
  for (int i = 0; i < 9 * 7 * 2; ++i) ASSERT_EQ(b.Pixels()[i], 0);
  // A heap that refuses: the old store is already gone.
  gx_SetAllocationBudget(0);
  EXPECT_EQ(b.Allocate(5, 5, GX_PIXEL_RGB565, GX_ALLOC_UNLIMITED), GX_FAIL);
  // Lifted again as soon as the one starved call is done, so the checks below run under normal
  // conditions.
  gx_SetAllocationBudget(-1);
  EXPECT_EQ(b.Pixels(), nullptr);
  void* p = nullptr;
  // With the store gone the getter has to report failure instead of handing out an address.
  EXPECT_EQ(b.GetPixels(&p), GX_FAIL);
}

TEST_F(Bitmap, SlotsAnswerFieldsAndRefuseNullOut) {
  gxBitmap b(GX_PIXEL_ARGB8888);
  EXPECT_EQ(b.Opacity(), -1);
  EXPECT_EQ(b.ConstructionFormat(), GX_PIXEL_ARGB8888);
  void* p = nullptr;
  uint8_t* mask = nullptr;
  EXPECT_EQ(b.GetPixels(&p), GX_FAIL);  // no pixels yet
  // The format asked for here differs from the one given to the constructor, and the getters below
  // must answer for the allocated one: format 1, 24 bits, and 6 x 3 = 18 bytes per row.
  ASSERT_EQ(b.Allocate(6, 5, GX_PIXEL_RGB888, GX_ALLOC_LIMITED), GX_OK);
  EXPECT_EQ(b.GetPixels(&p), GX_OK);
  EXPECT_EQ(p, b.Pixels());
  EXPECT_EQ(b.GetAlphaMask(&mask), GX_FAIL);
  int32_t v = 0;
  // The getters share one signature, so a table of member pointers runs each through the same two
  // checks: the value it stores and its refusal of a null out pointer.
  struct Case {
    uint32_t (gxBitmap::*slot)(int32_t*);
    int32_t value;
  } cases[] = {{&gxBitmap::GetFormat, 1},
               {&gxBitmap::GetBitsPerPixel, 24},
               {&gxBitmap::GetRowBytes, 18},
               {&gxBitmap::GetWidth, 6},
               {&gxBitmap::GetHeight, 5}};
  for (const Case& c : cases) {
    EXPECT_EQ((b.*c.slot)(&v), GX_OK);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ((b.*c.slot)(nullptr), GX_FAIL);
  }
  EXPECT_EQ(b.GetPixels(nullptr), GX_FAIL);
  // A plain bitmap has no frame.
  int32_t x = 0, y = 0;
  // These are the base answers: zero for delay and flag, and failure for the calls that need a
  // frame's stored sizes. The frame bitmap test below gets real values from the same calls.
  EXPECT_EQ(b.GetDelay(), 0);
  EXPECT_EQ(b.GetFlag(), 0);
  EXPECT_EQ(b.GetPosition(&x, &y), GX_FAIL);
  EXPECT_EQ(b.GetSize(&x, &y), GX_FAIL);
  EXPECT_EQ(b.GetScreenSize(&x, &y), GX_FAIL);
  EXPECT_EQ(b.SetScreenSize(1, 1), GX_FAIL);
  // What the rasteriser reads of it.
  uint32_t format = 9;
  // The variable starts at 9, so reading 1 afterwards proves that the call wrote it.
  EXPECT_EQ(b.GetPixelFormat(&format), GX_OK);
  EXPECT_EQ(format, 1u);
  EXPECT_EQ(b.GetPixelBuffer(), b.Pixels());
}

TEST_F(Bitmap, PixelAndRowAddressesStayInside) {
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(7, 4, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  // The last pixel, (6, 3), starts at byte (3 * 7 + 6) * 2 = 54 of 56. Column 7 of row 0 would
  // land on the first pixel of row 1, still within the store, so x has to be checked by itself and
  // not only through the final offset.
  struct Case {
    int x, y;
    bool ok;
  } cases[] = {{0, 0, true}, {6, 3, true}, {7, 0, false}, {0, 4, false}, {-1, 0, false}, {0, -1, false}};
  for (const Case& c : cases) {
    void* at = nullptr;
    EXPECT_EQ(b.GetPixelAddress(c.x, c.y, &at), c.ok ? GX_OK : GX_FAIL) << c.x << "," << c.y;
    if (c.ok) {
      EXPECT_EQ(at, b.Pixels() + (c.y * 7 + c.x) * 2);
    }
    uint32_t colour = 0xFF000000;
    EXPECT_EQ(b.ReadPixel(c.x, c.y, &colour), c.ok ? GX_OK : GX_FAIL) << c.x << "," << c.y;
  }
  uint8_t* row = nullptr;
  EXPECT_EQ(b.GetRowAddress(0, 1, &row), GX_FAIL);  // no mask yet
  ASSERT_EQ(b.AllocateAlphaMask(), GX_OK);
  // The column plays no part in a row address, so 99 is accepted in a 7-wide bitmap. The mask
  // takes one byte per pixel, which puts row 2 at 2 * 7 = 14.
  EXPECT_EQ(b.GetRowAddress(99, 2, &row), GX_OK);
  EXPECT_EQ(row, b.AlphaMask() + 14);
  EXPECT_EQ(b.GetRowAddress(0, 4, &row), GX_FAIL);
  EXPECT_EQ(b.GetRowAddress(0, -1, &row), GX_FAIL);
  EXPECT_EQ(b.GetRowAddress(0, 0, nullptr), GX_FAIL);
  for (int i = 0; i < 28; ++i) ASSERT_EQ(b.AlphaMask()[i], 0);  // fully transparent
}

TEST_F(Bitmap, ReadPixelExpandsEachFormat) {
  // Each bitmap is two pixels wide and the test reads the second one, so a wrong pixel size in the
  // offset would show.
  gxBitmap b0(GX_PIXEL_ARGB8888), b1(GX_PIXEL_RGB888), b2(GX_PIXEL_RGB565);
  ASSERT_EQ(b0.Allocate(2, 1, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED), GX_OK);
  ASSERT_EQ(b1.Allocate(2, 1, GX_PIXEL_RGB888, GX_ALLOC_LIMITED), GX_OK);
  ASSERT_EQ(b2.Allocate(2, 1, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  const uint32_t word = 0x80123456;
  std::memcpy(b0.Pixels() + 4, &word, 4);
  // Three-byte pixels lie in memory as red, green, blue, so bytes 3 to 5 must come back as
  // 0x123456.
  b1.Pixels()[3] = 0x12, b1.Pixels()[4] = 0x34, b1.Pixels()[5] = 0x56;
  Put16(b2, 1, 0, 0xA52F);  // r 20, g 41, b 15
  // The preset top byte shows who writes alpha: the 32-bit format replaces it with the pixel's
  // own, and the two formats without alpha leave 0x7F in place.
  uint32_t c = 0x7F000000;
  EXPECT_EQ(b0.ReadPixel(1, 0, &c), GX_OK);
  EXPECT_EQ(c, word);
  c = 0x7F000000;
  EXPECT_EQ(b1.ReadPixel(1, 0, &c), GX_OK);
  EXPECT_EQ(c, 0x7F123456u);  // the alpha byte stays
  c = 0x7F000000;
  EXPECT_EQ(b2.ReadPixel(1, 0, &c), GX_OK);
  // The short channels are widened by repeating their top bits: red 20 gives 160 + 5 = 0xA5, green
  // 41 gives 164 + 2 = 0xA6 and blue 15 gives 120 + 3 = 0x7B. Full intensity therefore becomes 255
  // and not 248.
  EXPECT_EQ(c, 0x7F000000u | (0xA5u << 16) | (0xA6u << 8) | 0x7Bu);
  EXPECT_EQ(b2.ReadPixel(0, 0, nullptr), GX_FAIL);
}

TEST_F(Bitmap, FillByFormat) {
  // Half-transparent pure red.
  const uint32_t red = 0x80FF0000;
  gxBitmap b16(GX_PIXEL_RGB565);
  ASSERT_EQ(b16.Allocate(5, 3, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  // A 565 pixel has no room for alpha, so Fill keeps the colour in the pixels and creates a mask
  // to hold the 0x80.
  EXPECT_EQ(b16.Fill(red), GX_OK);
  ASSERT_NE(b16.AlphaMask(), nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(Px16(b16, x, y), 0xF800);
      EXPECT_EQ(b16.AlphaMask()[y * 5 + x], 0x80);
    }
  // An opaque fill over the mask makes it opaque again.
  EXPECT_EQ(b16.Fill(0xFF0000FF), GX_OK);
  EXPECT_EQ(Px16(b16, 4, 2), 0x001F);
  // Index 14 is the last mask byte, 2 * 5 + 4, so the second fill must have rewritten the mask to
  // its end.
  EXPECT_EQ(b16.AlphaMask()[14], 0xFF);

  gxBitmap b32(GX_PIXEL_ARGB8888);
  ASSERT_EQ(b32.Allocate(5, 3, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED), GX_OK);
  EXPECT_EQ(b32.Fill(red), GX_OK);
  // The 32-bit word carries its own alpha, so here the fill must not create a mask.
  EXPECT_EQ(b32.AlphaMask(), nullptr);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(Px32(b32, i % 5, i / 5), red);

  gxBitmap b24(GX_PIXEL_RGB888);
  ASSERT_EQ(b24.Allocate(5, 3, GX_PIXEL_RGB888, GX_ALLOC_LIMITED), GX_OK);
  // Fill does not support the three-byte format and says so with a failure, even though the bitmap
  // has pixels.
  EXPECT_EQ(b24.Fill(red), GX_FAIL);
  gxBitmap empty(GX_PIXEL_RGB565);
  EXPECT_EQ(empty.Fill(red), GX_FAIL);
}

TEST_F(Bitmap, ColourKeyMakesMatchingPixelsTransparentInEveryRow) {
  const uint32_t key = 0xFF00FF00;  // green: 565 0x07E0
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(4, 3, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  // In this checkerboard the keyed pixels sit at other columns in each following row, so a pass
  // that handled the first row only, or reused its result, would fail.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) Put16(b, x, y, (x + y) % 2 ? 0x07E0 : 0x1234);
  ASSERT_EQ(b.AlphaMask(), nullptr);
  EXPECT_EQ(b.UpdateRowBuffer(key), GX_OK);
  ASSERT_NE(b.AlphaMask(), nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      // A keyed pixel loses its colour as well as its mask byte; the others keep their colour and
      // get an opaque mask byte.
      bool keyed = (x + y) % 2;
      EXPECT_EQ(b.AlphaMask()[y * 4 + x], keyed ? 0 : 0xFF) << x << "," << y;
      EXPECT_EQ(Px16(b, x, y), keyed ? 0 : 0x1234);
    }
  // Format 1 compares with alpha 255: a key with another alpha never matches.
  gxBitmap b24(GX_PIXEL_RGB888);
  ASSERT_EQ(b24.Allocate(2, 1, GX_PIXEL_RGB888, GX_ALLOC_LIMITED), GX_OK);
  const uint8_t px[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::memcpy(b24.Pixels(), px, 6);
  // A key that matches nothing still creates the mask, fully opaque.
  EXPECT_EQ(b24.UpdateRowBuffer(0x80112233), GX_OK);
  EXPECT_EQ(b24.AlphaMask()[0], 0xFF);
  EXPECT_EQ(b24.UpdateRowBuffer(0xFF112233), GX_OK);
  EXPECT_EQ(b24.AlphaMask()[0], 0);
  EXPECT_EQ(b24.AlphaMask()[1], 0xFF);
  // The keyed pixel's bytes are cleared, and the neighbour that starts at byte 3 keeps its own.
  EXPECT_EQ(b24.Pixels()[0], 0);
  EXPECT_EQ(b24.Pixels()[3], 0x44);
  // Format 0: matching words become 0.
  gxBitmap b32(GX_PIXEL_ARGB8888);
  ASSERT_EQ(b32.Allocate(2, 1, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED), GX_OK);
  // Both pixels first take the key colour, then the first is overwritten, which leaves one pixel
  // to keep and one to clear. Four equal bytes give 0x01010101 in either byte order.
  b32.Fill(0xFF00FF00);
  std::memset(b32.Pixels(), 1, 4);
  EXPECT_EQ(b32.UpdateRowBuffer(0xFF00FF00), GX_OK);
  EXPECT_EQ(Px32(b32, 0, 0), 0x01010101u);
  EXPECT_EQ(Px32(b32, 1, 0), 0u);
  EXPECT_EQ(b32.AlphaMask(), nullptr);
}

TEST_F(Bitmap, ClearRectIsClippedToTheBitmap) {
  // Worked cases on the 6 x 5 bitmap: 10 x 10 at (-3, -3) reaches past all four edges and clears
  // all 30 pixels, and 5 x 1 at (4, 4) keeps only columns 4 and 5. With width 0x7fffffff at x 3
  // the right edge would overflow an int, yet columns 3 to 5 of two rows, 6 pixels, must be
  // cleared. A rectangle wholly outside is a success that clears nothing, while an empty or
  // negative size is a failure.
  struct Case {
    int w, h, x, y;
    uint32_t result;
    int cleared;  // pixels that became 0
  } cases[] = {
      {2, 2, 1, 1, FW_OK, 4},   {10, 10, -3, -3, FW_OK, 30}, {5, 1, 4, 4, FW_OK, 2},
      {5, 1, 4, 5, FW_OK, 0},
      {3, 3, 6, 0, FW_OK, 0},   {0, 3, 0, 0, FW_FAIL, 0},    {3, -1, 0, 0, FW_FAIL, 0},
      {0x7fffffff, 2, 3, 0, FW_OK, 6},
  };
  for (const Case& c : cases) {
    gxBitmap b(GX_PIXEL_RGB565);
    ASSERT_EQ(b.Allocate(6, 5, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
    // Each pixel starts as 0xEEEE, so a zero found later can only come from ClearRect.
    std::memset(b.Pixels(), 0xEE, 60);
    EXPECT_EQ(b.ClearRect(c.w, c.h, c.x, c.y), c.result);
    int zero = 0;
    for (int i = 0; i < 30; ++i) zero += Px16(b, i % 6, i / 6) == 0;
    EXPECT_EQ(zero, c.cleared) << c.w << "x" << c.h << "@" << c.x << "," << c.y;
  }
  gxBitmap empty(GX_PIXEL_RGB565);
  EXPECT_EQ(empty.ClearRect(1, 1, 0, 0), FW_FAIL);
}

TEST_F(Bitmap, ScaledRowsFollowTheMaps) {
  // 100 x 50 written from rows of 200 x 100: column c from 2c, row r from 2r.
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(100, 50, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  EXPECT_EQ(b.Resize(100, 50), FW_OK);
  EXPECT_FALSE(b.ScaledRows());  // same size: no maps
  // Resize states the size of the incoming rows. The bitmap stays 100 x 50, and the maps tell each
  // of its columns and rows which source column and row to take.
  ASSERT_EQ(b.Resize(200, 100), FW_OK);
  ASSERT_TRUE(b.ScaledRows());
  EXPECT_EQ(b.ColumnStep(), 256);
  EXPECT_EQ(b.RowStep(), 256);
  for (int c = 0; c < 100; ++c) ASSERT_EQ(b.ColumnMap()[c], 2 * c);
  for (int r = 0; r < 50; ++r) ASSERT_EQ(b.RowMap()[r], 2 * r);
  std::vector<uint16_t> src(200);
  for (int y = 0; y < 100; ++y) {
    // Row and column both go into the value, so a pixel taken from the wrong place shows. The
    // largest, 99 * 256 + 199 = 25543, fits in 16 bits.
    for (int x = 0; x < 200; ++x) src[x] = uint16_t(y * 256 + x);
    // All 100 source rows are passed in order. Those with an odd number have no row mapped to
    // them, and the call still succeeds.
    EXPECT_EQ(b.SetPixelRow(y, reinterpret_cast<uint8_t*>(src.data()), 400), FW_OK);
  }
  // Stepping by 33 samples columns 0, 33, 66 and 99, so both edges are included. Pixel (99, 49),
  // for instance, must hold 98 * 256 + 198 = 25286.
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 100; c += 33) ASSERT_EQ(Px16(b, c, r), uint16_t(2 * r * 256 + 2 * c)) << c << "," << r;
  // A short row ends at its last whole source pixel; odd bytes read nothing
  // past it.
  std::memset(b.Pixels(), 0, 100 * 50 * 2);
  // Nine bytes hold four whole pixels, 0 to 3. Column 1 needs bytes 4 and 5 and is written; column
  // 2 would need bytes 8 and 9 and stays 0.
  std::vector<uint8_t> shortRow(9, 0x11);
  EXPECT_EQ(b.SetPixelRow(4, shortRow.data(), 9), FW_OK);
  EXPECT_EQ(Px16(b, 0, 2), 0x1111);  // source column 0
  EXPECT_EQ(Px16(b, 1, 2), 0x1111);  // source column 2
  EXPECT_EQ(Px16(b, 2, 2), 0);       // source column 4 needs a 10th byte
  EXPECT_EQ(Px16(b, 1, 1), 0);       // only the row mapped to source row 4
  // One call drops the column map together with the row map.
  EXPECT_EQ(FW_OK, b.FreeRowMap());
  EXPECT_FALSE(b.ScaledRows());
  EXPECT_EQ(b.ColumnMap(), nullptr);
}

TEST_F(Bitmap, ScaledShortRowNeverReadsPastItsBytes) {
  gxBitmap b(GX_PIXEL_ARGB8888);
  ASSERT_EQ(b.Allocate(4, 1, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED), GX_OK);
  ASSERT_EQ(b.Resize(8, 1), FW_OK);  // columns 0, 2, 4, 6
  // Heap bytes exactly as long as given: 10 bytes hold source pixels 0, 1
  // and half of 2.
  auto* data = static_cast<uint8_t*>(gx_Alloc(10));
  ASSERT_NE(data, nullptr);
  std::memset(data, 0xAB, 10);
  EXPECT_EQ(b.SetPixelRow(0, data, 10), FW_OK);
  EXPECT_EQ(Px32(b, 0, 0), 0xABABABABu);
  EXPECT_EQ(Px32(b, 1, 0), 0u);  // source pixel 2 is not whole
  // SetPixelRow only reads the row, so the block is still the test's to free.
  gx_Free(data);
}

TEST_F(Bitmap, RowWritersRefuseWhatDoesNotFit) {
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(3, 2, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  // Long enough for each count in the tables below, so a refusal is decided by the count and never
  // by the end of this array.
  const uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    int y, count;
    uint32_t result;
  } pixelRows[] = {{0, 6, FW_OK}, {1, 6, FW_OK}, {2, 6, FW_FAIL}, {-1, 6, FW_FAIL},
                   {0, 7, FW_FAIL}, {0, 5, FW_FAIL}, {0, 4, FW_FAIL}};
  // Without maps the count must be exactly one row, 3 * 2 = 6 bytes. This is stricter than the
  // scaled path, which accepts a short row and writes what it covers.
  for (const Case& c : pixelRows) EXPECT_EQ(b.SetPixelRow(c.y, row, c.count), c.result) << c.y << " " << c.count;
  EXPECT_EQ(b.SetPixelRow(0, nullptr, 6), FW_FAIL);
  // Bytes 5 and 6 of the row, read as a little-endian word. The refused calls came later and must
  // not have disturbed them.
  EXPECT_EQ(Px16(b, 2, 1), 0x0605);
  // Alpha rows need the mask (formats 1 and 2), and one whole row inside.
  EXPECT_EQ(b.SetAlphaRow(0, row, 3), FW_FAIL);
  ASSERT_EQ(b.AllocateAlphaMask(), GX_OK);
  Case alphaRows[] = {{0, 3, FW_OK}, {1, 3, FW_OK}, {2, 3, FW_FAIL}, {-5, 3, FW_FAIL}, {0, 2, FW_FAIL}, {0, 4, FW_FAIL}};
  for (const Case& c : alphaRows) EXPECT_EQ(b.SetAlphaRow(c.y, row, c.count), c.result) << c.y << " " << c.count;
  // Mask byte 5 is row 1, column 2, and takes the third alpha value.
  EXPECT_EQ(b.AlphaMask()[5], 3);
  EXPECT_EQ(b.SetAlphaRow(0, nullptr, 3), FW_FAIL);
  // Format 0 takes the alpha into each word's top byte.
  gxBitmap b32(GX_PIXEL_ARGB8888);
  ASSERT_EQ(b32.Allocate(3, 2, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED), GX_OK);
  // Alpha starts at 0 and the colour is not 0, so the checks can tell that only the top byte
  // changes and only in the row written.
  b32.Fill(0x00123456);
  EXPECT_EQ(b32.SetAlphaRow(1, row, 3), FW_OK);
  EXPECT_EQ(Px32(b32, 2, 1), 0x03123456u);
  EXPECT_EQ(Px32(b32, 2, 0), 0x00123456u);
  // Scaled alpha rows: 3 x 2 from 6 x 4.
  ASSERT_EQ(b32.Resize(6, 4), FW_OK);
  EXPECT_EQ(b32.SetAlphaRow(2, row, 6), FW_OK);  // row 1 takes source row 2
  // The unscaled write above left alpha 2 in this pixel, so the 3 can only come from the scaled
  // one.
  EXPECT_EQ(Px32(b32, 1, 1), 0x03123456u);       // column 1 from source column 2
  EXPECT_EQ(b32.SetAlphaRow(1, row, 6), FW_OK);  // no row takes source row 1
  EXPECT_EQ(Px32(b32, 0, 0), 0x00123456u);
}

TEST_F(Bitmap, ResizeRefusesEmptySizes) {
  gxBitmap none(GX_PIXEL_RGB565);  // 0 x 0: a map would divide by zero
  EXPECT_EQ(none.Resize(10, 10), FW_FAIL);
  EXPECT_EQ(none.Resize(0, 0), FW_OK);  // the same size: nothing to do
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(4, 4, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  // A zero or negative side is refused, and so is a positive width of 0x10000.
  for (auto size : {std::pair{0, 4}, std::pair{4, 0}, std::pair{-2, 8}, std::pair{0x10000, 4}})
    EXPECT_EQ(b.Resize(size.first, size.second), FW_FAIL) << size.first << "x" << size.second;
  EXPECT_FALSE(b.ScaledRows());
  gx_SetAllocationBudget(1);  // the column map only
  EXPECT_EQ(b.Resize(8, 8), FW_FAIL);
  gx_SetAllocationBudget(-1);
  EXPECT_FALSE(b.ScaledRows());
  // The second allocation fails after the first map was made, so that map has to be released too.
  // One map without the other would leave the row writers half scaled.
  EXPECT_EQ(b.ColumnMap(), nullptr);
}

// Rows of a 6 x 6 bitmap as letters: pixel (x, y) = y * 16 + x.
void Number(gxBitmap& b) {
  // The values stay distinct as long as the bitmap is at most 16 pixels wide. The loops use the
  // bitmap's own size, so the 3 x 2 copy test can use this as well.
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) Put16(b, x, y, uint16_t(y * 16 + x));
}

TEST_F(Bitmap, ScrollsMoveWithinTheAreaOnly) {
  // An empty area stands for the whole bitmap. dx and dy point from a moved pixel back to its
  // source, so scrolling up by 2 has dy = 2. Where nothing should move both are 0, and the same
  // check then expects each pixel to keep its own value.
  struct Case {
    const char* name;
    void (gxBitmap::*scroll)(int32_t);
    int n;
    fwRect area;
    int dx, dy;  // where a moved pixel comes from, relative
  } cases[] = {
      {"up whole", &gxBitmap::ScrollUp, 2, fwRect(), 0, 2},
      {"down whole", &gxBitmap::ScrollDown, 2, fwRect(), 0, -2},
      {"left whole", &gxBitmap::ScrollLeft, 1, fwRect(), 1, 0},
      {"right whole", &gxBitmap::ScrollRight, 3, fwRect(), -3, 0},
      {"up area", &gxBitmap::ScrollUp, 1, fwRect(1, 1, 4, 5), 0, 1},
      {"down area", &gxBitmap::ScrollDown, 2, fwRect(1, 1, 4, 5), 0, -2},
      {"left area", &gxBitmap::ScrollLeft, 1, fwRect(1, 1, 4, 5), 1, 0},
      {"right area", &gxBitmap::ScrollRight, 2, fwRect(1, 1, 4, 5), -2, 0},
      // An area reaching outside the bitmap is cut to it.
      {"down clipped", &gxBitmap::ScrollDown, 1, fwRect(-4, 3, 20, 40), 0, -1},
      {"right clipped", &gxBitmap::ScrollRight, 1, fwRect(2, -9, 99, 2), -1, 0},
      // Scrolls of nothing, or of everything, move nothing.
      {"up 0", &gxBitmap::ScrollUp, 0, fwRect(), 0, 0},
      {"down -3", &gxBitmap::ScrollDown, -3, fwRect(), 0, 0},
      {"left -1", &gxBitmap::ScrollLeft, -1, fwRect(), 0, 0},
      {"right -2 area", &gxBitmap::ScrollRight, -2, fwRect(1, 1, 4, 4), 0, 0},
      {"up the height", &gxBitmap::ScrollUp, 6, fwRect(), 0, 0},
      {"left the area's width", &gxBitmap::ScrollLeft, 3, fwRect(1, 1, 4, 4), 0, 0},
      {"down outside", &gxBitmap::ScrollDown, 1, fwRect(10, 10, 20, 20), 0, 0},
  };
  for (const Case& c : cases) {
    gxBitmap b(GX_PIXEL_RGB565);
    ASSERT_EQ(b.Allocate(6, 6, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
    Number(b);
    b.ScrollArea() = c.area;
    (b.*c.scroll)(c.n);
    // Rebuilds the effective area independently of the bitmap's own clipping: empty becomes the
    // whole bitmap, and anything else is cut to 0..6 on both axes. The area at (10, 10) ends with
    // left 10 and right 6, so no pixel counts as inside.
    fwRect a = c.area.IsRectEmpty() ? fwRect(0, 0, 6, 6) : c.area;
    a.left = std::max(a.left, 0), a.top = std::max(a.top, 0);
    a.right = std::min(a.right, 6), a.bottom = std::min(a.bottom, 6);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 6; ++x) {
        bool inside = x >= a.left && x < a.right && y >= a.top && y < a.bottom;
        int sx = x + c.dx, sy = y + c.dy;
        // A pixel changes only if it and its source both lie in the area. Scrolling the whole
        // bitmap up by 2, (0, 3) takes the value of (0, 5), which is 80, while rows 4 and 5 have
        // no source and keep theirs.
        bool moved = inside && sx >= a.left && sx < a.right && sy >= a.top && sy < a.bottom;
        uint16_t expected = moved ? uint16_t(sy * 16 + sx) : uint16_t(y * 16 + x);  // vacated keep theirs
        ASSERT_EQ(Px16(b, x, y), expected) << c.name << " at " << x << "," << y;
      }
  }
}

TEST_F(Bitmap, CopyAttachAndPalette) {
  gxBitmap src(GX_PIXEL_RGB565);
  ASSERT_EQ(src.Allocate(3, 2, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  Number(src);
  // Built with another format on purpose: CopyFrom has to take over the source's format along with
  // its pixels.
  gxBitmap copy(GX_PIXEL_ARGB8888);
  ASSERT_EQ(copy.CopyFrom(&src), GX_OK);
  EXPECT_EQ(copy.Format(), GX_PIXEL_RGB565);
  EXPECT_NE(copy.Pixels(), src.Pixels());
  EXPECT_EQ(std::memcmp(copy.Pixels(), src.Pixels(), 12), 0);
  gxBitmap empty(GX_PIXEL_RGB565);
  EXPECT_EQ(copy.CopyFrom(&empty), GX_FAIL);
  EXPECT_EQ(copy.CopyFrom(nullptr), GX_FAIL);
  gxBitmap big(GX_PIXEL_ARGB8888);
  ASSERT_EQ(big.Allocate(1620, 1620, GX_PIXEL_ARGB8888, GX_ALLOC_UNLIMITED), GX_OK);
  // A copy is held to the size limit even though its source was allocated without one: 1620 x 1620
  // x 4 is 10,497,600 bytes.
  EXPECT_EQ(copy.CopyFrom(&big), GX_FAIL);

  // Borrowed pixels are left to their owner.
  std::vector<uint16_t> own(12, 0x4321);
  gxBitmap borrowed(GX_PIXEL_RGB565);
  EXPECT_EQ(borrowed.AttachPixels(own.data(), 4, 3, GX_PIXEL_RGB565), GX_OK);
  EXPECT_FALSE(borrowed.OwnsPixels());
  EXPECT_EQ(Px16(borrowed, 3, 2), 0x4321);
  // A null pointer asks the bitmap for a store of its own, cleared to 0. The borrowed array must
  // be neither freed nor written on the way, which the check of own[11] confirms.
  EXPECT_EQ(borrowed.AttachPixels(nullptr, 4, 3, GX_PIXEL_RGB565), GX_OK);
  EXPECT_TRUE(borrowed.OwnsPixels());
  EXPECT_EQ(Px16(borrowed, 3, 2), 0);
  EXPECT_EQ(own[11], 0x4321);
  // A store made this way is limited in size as well, and a size with an empty side is refused
  // even when pixels are supplied.
  EXPECT_EQ(borrowed.AttachPixels(nullptr, 1620, 1620, GX_PIXEL_ARGB8888), GX_FAIL);
  EXPECT_EQ(borrowed.AttachPixels(own.data(), 0, 3, GX_PIXEL_RGB565), GX_FAIL);

  // A negative count leaves an empty palette, the same as a count of 0.
  struct Case {
    int n;
    int count;
  } palettes[] = {{3, 3}, {0, 0}, {-1, 0}};
  for (const Case& c : palettes) {
    gxBitmap p(GX_PIXEL_RGB565);
    const uint16_t entries[3] = {1, 2, 3};
    p.AllocatePalette(entries, c.n);
    EXPECT_EQ(p.PaletteCount(), c.count) << c.n;
    if (c.count) {
      EXPECT_EQ(p.Palette()[2], 3);
    }
  }
}

TEST_F(Bitmap, ViewsShareThePixelsAndTheMask) {
  gxBitmap b(GX_PIXEL_RGB565);
  mwMemoryStreamEx* view = nullptr;
  EXPECT_EQ(b.GetRasterBitmap(&view), GX_FAIL);
  ASSERT_EQ(b.Allocate(5, 4, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  ASSERT_EQ(b.GetRasterBitmap(&view), GX_OK);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->RefCount(), 2);  // the bitmap's and ours
  mwBitmapFormat f{};
  view->GetFormat(&f);
  EXPECT_EQ(f.width, 5);
  EXPECT_EQ(f.height, 4);
  EXPECT_EQ(f.rowBytes, 10);
  EXPECT_EQ(view->RowPixel(3), b.Pixels() + 30);
  mwMemoryStreamEx* again = nullptr;
  ASSERT_EQ(b.GetRasterBitmap(&again), GX_OK);
  EXPECT_EQ(again, view);
  // Each successful GetRasterBitmap hands out a reference, even when it returns the same view, so
  // each needs its own Release.
  again->Release();
  view->Release();

  // This view covers the alpha mask and not the pixels, hence the failure until a mask exists. Its
  // rows are 5 bytes, one per pixel, so row 2 starts at byte 10.
  EXPECT_EQ(b.CreateRasterView(&view), GX_FAIL);  // no mask
  ASSERT_EQ(b.AllocateAlphaMask(), GX_OK);
  ASSERT_EQ(b.CreateRasterView(&view), GX_OK);
  view->GetFormat(&f);
  EXPECT_EQ(f.rowBytes, 5);
  EXPECT_EQ(view->RowPixel(2), b.AlphaMask() + 10);
  view->Release();
  EXPECT_EQ(b.CreateRasterView(nullptr), GX_FAIL);
}

TEST_F(Bitmap, FrameBitmapKeepsTimingAndPlacement) {
  gxFrameBitmap f(GX_PIXEL_RGB565);
  // The calls go through the base class, so the frame's values come back only if the calls are
  // dispatched to the derived class.
  gxBitmap* asBitmap = &f;
  asBitmap->SetDelay(120);
  asBitmap->SetFlag(3);
  asBitmap->SetPosition(4, 5);
  asBitmap->SetSize(30, 20);
  EXPECT_EQ(asBitmap->SetScreenSize(100, 80), GX_OK);
  EXPECT_EQ(asBitmap->GetDelay(), 120);
  EXPECT_EQ(asBitmap->GetFlag(), 3);
  int32_t a = 0, b = 0;
  EXPECT_EQ(asBitmap->GetPosition(&a, &b), GX_OK);
  // Folding both numbers into one checks them together and would expose a swap: 4 and 5 give 405,
  // whereas 5 and 4 would give 504.
  EXPECT_EQ(a * 100 + b, 405);
  EXPECT_EQ(asBitmap->GetSize(&a, &b), GX_OK);
  EXPECT_EQ(a * 100 + b, 3020);
  EXPECT_EQ(asBitmap->GetScreenSize(&a, &b), GX_OK);
  EXPECT_EQ(a * 1000 + b, 100080);
  EXPECT_EQ(asBitmap->GetPosition(&a, nullptr), GX_FAIL);
  EXPECT_EQ(asBitmap->GetSize(nullptr, &b), GX_FAIL);
  // The disposal is taken from bits 2 to 4 and capped at 4: 0x0C gives 3, while 0x14 gives 5 and
  // 0x1C gives 7, both cut to 4. 0xE3 sets only bits outside that field and gives 0.
  struct Case {
    uint32_t flags;
    int disposal;
  } cases[] = {{0x1C, 4}, {0x08, 2}, {0x00, 0}, {0x04, 1}, {0x0C, 3}, {0x10, 4}, {0x14, 4}, {0xE3, 0}};
  for (const Case& c : cases) {
    f.SetDisposal(c.flags);
    EXPECT_EQ(f.GetDisposal(), c.disposal) << c.flags;
  }
  // Its storage goes once with it (the sanitizer build checks).
  ASSERT_EQ(f.Allocate(8, 8, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  ASSERT_EQ(f.AllocateAlphaMask(), GX_OK);
  auto* heapFrame = new gxFrameBitmap(GX_PIXEL_ARGB8888);
  ASSERT_EQ(heapFrame->Allocate(3, 3, GX_PIXEL_ARGB8888, GX_ALLOC_LIMITED), GX_OK);
  // Deleting through the base pointer needs a virtual destructor, or the frame's own part would
  // not be destroyed.
  delete static_cast<gxBitmap*>(heapFrame);
}

TEST_F(Bitmap, NewSizeDropsMaskAndMapsOfTheOldOne) {
  gxBitmap b(GX_PIXEL_RGB565);
  ASSERT_EQ(b.Allocate(4, 4, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  ASSERT_EQ(b.AllocateAlphaMask(), GX_OK);
  // Creates the scaling maps, so that the bitmap carries both a mask and maps into the
  // reallocations below.
  ASSERT_EQ(b.Resize(8, 8), FW_OK);
  ASSERT_EQ(b.Allocate(4, 4, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);  // same size: kept
  EXPECT_NE(b.AlphaMask(), nullptr);
  EXPECT_TRUE(b.ScaledRows());
  ASSERT_EQ(b.Allocate(40, 40, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  EXPECT_EQ(b.AlphaMask(), nullptr);
  EXPECT_FALSE(b.ScaledRows());
  // Rows of the new size are written whole, unscaled.
  std::vector<uint8_t> row(80, 0x5A);
  // 80 bytes is exactly one row of 40 two-byte pixels, and 39 is the last row. Maps left over from
  // the 4 x 4 size would not reach it.
  EXPECT_EQ(b.SetPixelRow(39, row.data(), 80), FW_OK);
  // A view over the old store is not kept over the new one.
  mwMemoryStreamEx* view = nullptr;
  ASSERT_EQ(b.GetRasterBitmap(&view), GX_OK);
  ASSERT_EQ(b.Allocate(2, 2, GX_PIXEL_RGB565, GX_ALLOC_LIMITED), GX_OK);
  mwMemoryStreamEx* fresh = nullptr;
  ASSERT_EQ(b.GetRasterBitmap(&fresh), GX_OK);
  // The new store is 2 pixels wide, so its row 1 starts at byte 4. A view cached for the 40 x 40
  // store would point elsewhere.
  EXPECT_EQ(fresh->RowPixel(1), b.Pixels() + 4);
  fresh->Release();
  // The older view was held across the reallocation. Its pixels are not read any more, only its
  // reference is given back.
  view->Release();
}

// The bitmap view's row operations.
TEST_F(Bitmap, ViewSetFormatStartsAtTheFirstPixel) {
  std::vector<uint8_t> pixels(4 * 3 * 2);
  auto* v = new mwMemoryStreamEx();
  v->AddRef();
  v->SetFormat(pixels.data(), int32_t(pixels.size()), 4, 3, 16);
  // Called for its effect on the view's position and not for the address: it leaves pixelOffset 4
  // and currentRow 1 for SetFormat to reset.
  v->PixelAddress(2, 1, 2);
  mwBitmapFormat f{};
  v->GetFormat(&f);
  EXPECT_EQ(f.pixelOffset, 4);
  EXPECT_EQ(f.currentRow, 1);
  // The arguments equal those of the first call, so the reset must happen even when the format
  // does not change.
  EXPECT_EQ(v->SetFormat(pixels.data(), int32_t(pixels.size()), 4, 3, 16), FW_OK);
  v->GetFormat(&f);
  EXPECT_EQ(f.pixelOffset, 0);
  EXPECT_EQ(f.currentRow, 0);
  EXPECT_EQ(v->Position(), 0);
  EXPECT_EQ(v->CurrentPixel(), pixels.data());
  v->Release();
}

TEST_F(Bitmap, ViewWriteRowStaysInItsRow) {
  // A 4 x 3 8-bit view inside a larger block: a long row fills its own row
  // only; rows past the view's height write nothing.
  std::vector<uint8_t> block(20, 0xEE);
  // The view covers 12 of the 20 bytes. The spare 8 catch a write to row 3, which would land at
  // byte 12 and replace the 0xEE there.
  auto* v = new mwMemoryStreamEx();
  v->AddRef();
  v->SetFormat(block.data(), 20, 4, 3, 8);
  const uint8_t data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Only 4 of the 10 bytes fit in the row. The result is 1 here and also for the rows outside that
  // write nothing, so it says nothing about success and the bytes themselves are checked.
  EXPECT_EQ(v->WriteRow(1, 10, data), 1);
  EXPECT_EQ(block[4], 1);
  EXPECT_EQ(block[7], 4);
  EXPECT_EQ(block[8], 0xEE);  // row 2 untouched
  EXPECT_EQ(v->WriteRow(3, 4, data), 1);
  EXPECT_EQ(block[12], 0xEE);
  EXPECT_EQ(v->WriteRow(-1, 4, data), 1);
  EXPECT_EQ(block[0], 0xEE);
  v->Release();
}

}  // namespace
