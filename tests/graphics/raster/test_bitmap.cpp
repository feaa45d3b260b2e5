// Raster bitmaps in a started engine: configurations, addresses, two-level
// locking, the heap allocator and its size test, sub-bitmaps (run-length
// ones decoded), opacity, clearing, platform pixels, the flattened kinds and
// integer rectangles.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/pixels/gxRefIndexSet.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// Counts its fetches.
class CountingStorage : public gxPixelStorage {
 public:
  // OnLock and OnUnlock run only when the storage's pixels are really fetched and released, so
  // these counts can stay below the number of locks taken.
  int fetches = 0, releases = 0;
  uint32_t block[64] = {};

 protected:
  void* OnLock(gxColorTable** table) override {
    ++fetches;
    *table = nullptr;
    return block;
  }
  void OnUnlock() override { ++releases; }
};

// Stands in for a platform bitmap. The fields are public so that a test can change one answer at a
// time: the result code, the format or the pixel pointer.
class Image : public gxImagePixels {
 public:
  uint32_t result = 0x40300000, format = 0;
  int32_t w = 3, h = 2;
  // Kept apart from the buffer so that a test can make it null while the size and format stay
  // valid.
  void* pixels = buffer;
  uint32_t buffer[6] = {};
  uint32_t GetPixelFormat(uint32_t* out) override {
    *out = format;
    return result;
  }
  int32_t GetWidth() override { return w; }
  int32_t GetHeight() override { return h; }
  void* GetPixelBuffer() override { return pixels; }
};

class Bitmap : public engine::EngineTest {
 protected:
  // Tests here lower the allocation budget, and a failed ASSERT leaves the test body early.
  // Lifting the limit here keeps it from starving the engine's shutdown and the tests that follow.
  void TearDown() override {
    gx_SetAllocationBudget(-1);
    engine::EngineTest::TearDown();
  }
};

TEST_F(Bitmap, ConfigurationsAndAddresses) {
  struct Case {
    gxBitmapConfig config;
    uint32_t width, rowBytes, bpp;
  } cases[] = {
      {GX_CONFIG_NONE, 10, 0, 0},      {GX_CONFIG_A1, 9, 2, 0},        {GX_CONFIG_A8, 10, 10, 1},
      {GX_CONFIG_INDEX8, 10, 10, 1},   {GX_CONFIG_RGB565, 10, 20, 2},  {GX_CONFIG_ARGB4444, 10, 20, 2},
      {GX_CONFIG_ARGB8888, 10, 40, 4}, {GX_CONFIG_RLE_INDEX8, 10, 0, 1},
  };
  // Without a row size, SetConfig works it out from the width. A1 rounds up to whole bytes, so 9
  // pixels take 2, and its bytes per pixel are 0 because a pixel is less than a byte. Run-length
  // rows have no fixed size and give 0.
  for (const Case& c : cases) {
    gxRasterBitmap b;
    b.SetConfig(c.config, c.width, 5);
    EXPECT_EQ(b.RowBytes(), c.rowBytes) << int(c.config);
    EXPECT_EQ(b.BytesPerPixel(), c.bpp) << int(c.config);
  }
  uint8_t pixels[64];
  gxRasterBitmap a1;
  a1.SetConfig(GX_CONFIG_A1, 30, 4, 4);
  a1.SetPixels(pixels);
  // Row 2 starts at 2 x 4 = 8 and pixel 13 lies in byte 13 / 8 = 1 of it, which makes 9. The
  // address is that of the byte; the bit within it is left to the caller.
  EXPECT_EQ(a1.GetAddr(13, 2), pixels + 9);
  gxRasterBitmap argb;
  argb.SetConfig(GX_CONFIG_ARGB8888, 4, 4);
  EXPECT_EQ(argb.GetAddr(1, 1), nullptr);  // no pixels
  argb.SetPixels(pixels);
  EXPECT_EQ(argb.GetAddr(1, 2), pixels + 2 * 16 + 4);
  gxRasterBitmap rle;
  rle.SetConfig(GX_CONFIG_RLE_INDEX8, 4, 4);
  rle.SetPixels(pixels);
  // Run-length pixels can't be reached by arithmetic on x and y, so there is no address even with
  // pixels set.
  EXPECT_EQ(rle.GetAddr(0, 0), nullptr);
}

TEST_F(Bitmap, TwoLevelLocking) {
  CountingStorage* storage = new CountingStorage();
  gxRasterBitmap a, b;
  a.SetConfig(GX_CONFIG_ARGB8888, 4, 4);
  b.SetConfig(GX_CONFIG_ARGB8888, 2, 2, 16);
  a.SetPixelStorage(storage, 0);
  // The offset is in bytes, and lets two bitmaps look at different parts of one block.
  b.SetPixelStorage(storage, 20);
  // The reference from creation plus one for each bitmap.
  EXPECT_EQ(storage->RefCount(), 3);
  EXPECT_EQ(a.Pixels(), nullptr);
  a.LockPixels();
  a.LockPixels();
  b.LockPixels();
  EXPECT_EQ(storage->fetches, 1);  // two bitmaps, three locks, one fetch
  // A bitmap locks its storage only on its own first lock, so a's second one stays in a's count:
  // one storage lock for a, one for b.
  EXPECT_EQ(storage->LockCount(), 2);
  EXPECT_EQ(a.Pixels(), storage->block);
  EXPECT_EQ(b.Pixels(), reinterpret_cast<uint8_t*>(storage->block) + 20);

  // The copy shares the storage but starts with its own lock count at 0. If it took over the pixel
  // pointer, it could go on using it after a and b had unlocked.
  gxRasterBitmap copy = a;  // a copy of a locked bitmap has no pixels
  EXPECT_EQ(copy.Pixels(), nullptr);
  EXPECT_EQ(copy.LockCount(), 0);
  {
    gxPixelLockScope scope(copy);
    EXPECT_EQ(copy.Pixels(), storage->block);
  }
  EXPECT_EQ(copy.Pixels(), nullptr);

  // Brings a's count from 2 to 1, so its pixels must stay; only the next unlock lets go of the
  // storage.
  a.UnlockPixels();
  EXPECT_EQ(a.Pixels(), storage->block);
  a.UnlockPixels();
  EXPECT_EQ(a.Pixels(), nullptr);
  EXPECT_EQ(storage->releases, 0);
  // The last storage lock goes here, which is what calls OnUnlock and clears the storage's
  // pointer. The copy's scope above released nothing, because a and b still held their locks.
  b.UnlockPixels();
  EXPECT_EQ(storage->releases, 1);
  EXPECT_EQ(storage->Pixels(), nullptr);
  // A bitmap destroyed while locked gives its storage lock back.
  {
    // Leaves the block without UnlockPixels, so the destructor alone has to balance the lock.
    gxRasterBitmap c;
    c.SetPixelStorage(storage, 0);
    c.LockPixels();
  }
  EXPECT_EQ(storage->LockCount(), 0);
  EXPECT_EQ(storage->releases, 2);
  // Gives up the creation reference only after the last use of the raw pointer; a, b and copy drop
  // theirs when they go out of scope.
  storage->Unref();  // the bitmaps hold the rest
}

TEST_F(Bitmap, HeapAllocator) {
  gxRasterBitmap b;
  b.SetConfig(GX_CONFIG_RGB565, 8, 3);
  ASSERT_TRUE(b.AllocPixels());
  // AllocPixels leaves the bitmap locked once, so its pixels can be used straight away.
  EXPECT_EQ(b.LockCount(), 1);
  ASSERT_NE(b.Pixels(), nullptr);
  auto* storage = dynamic_cast<gxMemoryPixelStorage*>(b.PixelStorage());
  ASSERT_NE(storage, nullptr);
  // 8 pixels x 2 bytes x 3 rows.
  EXPECT_EQ(storage->Size(), 48u);
  EXPECT_EQ(storage->RefCount(), 1);  // the creation reference was dropped

  // Too big for 31 bits: refused before any heap request (the one request
  // the budget allows is still there afterwards).
  gxRasterBitmap huge;
  // 40000 x 40000 x 4 is 6,400,000,000 bytes, which doesn't fit in 32 bits either: an unchecked
  // product would wrap to a smaller size that might be granted.
  huge.SetConfig(GX_CONFIG_ARGB8888, 40000, 40000);
  gx_SetAllocationBudget(1);
  EXPECT_FALSE(huge.AllocPixels());
  EXPECT_EQ(huge.Pixels(), nullptr);
  void* p = gx_Alloc(16);
  EXPECT_NE(p, nullptr);
  gx_Free(p);
  // With no request allowed, the failure comes from the heap and not from the size test. The
  // bitmap must not be left holding a storage without memory.
  gx_SetAllocationBudget(0);
  gxRasterBitmap refused;
  refused.SetConfig(GX_CONFIG_A8, 4, 4);
  EXPECT_FALSE(refused.AllocPixels());
  EXPECT_EQ(refused.PixelStorage(), nullptr);
}

TEST_F(Bitmap, ExtractArea) {
  gxRasterBitmap src;
  src.SetConfig(GX_CONFIG_ARGB8888, 10, 8);
  ASSERT_TRUE(src.AllocPixels());
  gxRasterBitmap sub;
  // The rectangle is first cut to the bitmap: {6, 5, 20, 20} becomes {6, 5, 10, 8}, 4 wide and 3
  // high.
  ASSERT_TRUE(gxRasterBitmap::ExtractArea(src, &sub, gxIRect{6, 5, 20, 20}));
  EXPECT_EQ(sub.Width(), 4u);
  EXPECT_EQ(sub.Height(), 3u);
  // The source's row size is kept, not 4 x 4 = 16, because the rows still lie 40 bytes apart in
  // the shared storage.
  EXPECT_EQ(sub.RowBytes(), 40u);
  EXPECT_EQ(sub.PixelStorage(), src.PixelStorage());
  EXPECT_EQ(sub.StorageOffset(), 5u * 40 + 6 * 4);
  // The sub-bitmap has its own lock count and needs a lock to have an address; src is still locked
  // from AllocPixels.
  sub.LockPixels();
  EXPECT_EQ(sub.GetAddr(0, 0), src.GetAddr(6, 5));
  sub.UnlockPixels();
  gxRasterBitmap untouched;
  untouched.SetConfig(GX_CONFIG_A8, 3, 3);
  // x = 10 is already past the last column, so nothing is left after clipping and the destination
  // must keep its old setup.
  EXPECT_FALSE(gxRasterBitmap::ExtractArea(src, &untouched, gxIRect{10, 0, 12, 2}));
  EXPECT_EQ(untouched.Width(), 3u);
  // Borrowed pixels are shared by address.
  uint16_t px[12];
  gxRasterBitmap borrowed;
  borrowed.SetConfig(GX_CONFIG_RGB565, 4, 3);
  borrowed.SetPixels(px);
  // Clips to {0, 1, 2, 3}. Row 1 starts 4 pixels in, and with no storage behind the bitmap the
  // address is there without a lock.
  ASSERT_TRUE(gxRasterBitmap::ExtractArea(borrowed, &sub, gxIRect{-2, 1, 2, 9}));
  EXPECT_EQ(sub.Pixels(), px + 4);
  EXPECT_EQ(sub.Width(), 2u);
  gxRasterBitmap a1;
  a1.SetConfig(GX_CONFIG_A1, 8, 8);
  a1.SetPixels(px);
  // The rectangle lies inside the bitmap, so the refusal is due to the A1 configuration.
  EXPECT_FALSE(gxRasterBitmap::ExtractArea(a1, &sub, gxIRect{0, 0, 2, 2}));

  // Run-length rows are decoded into a new Index8 bitmap.
  const uint8_t row0[] = {3, 7, 129, 1, 2};      // 7 7 7 7 1 2
  // A count byte n below 128 repeats the next byte n + 1 times: 3, 7 gives four 7s. From 128 on, n
  // - 127 literal bytes follow: 129 is followed by two, 130 by three.
  const uint8_t row1[] = {130, 4, 5, 6, 2, 9};   // 4 5 6 9 9 9
  const uint8_t* rows[2] = {row0, row1};
  const uint32_t lengths[2] = {sizeof row0, sizeof row1};
  // For a run-length bitmap the pixel pointer leads to this header and not to pixels. Rows and
  // lengths are only pointed at, so the arrays must live until the extraction is done.
  struct {
    uintptr_t reserved;
    const uint8_t* const* rows;
    const uint32_t* lengths;
  } header = {0, rows, lengths};
  uint32_t colours[10] = {};
  gxColorTable* table = gxColorTable::Create(colours, 10, gxColorTable::kOpaque);
  gxRasterBitmap rle;
  rle.SetConfig(GX_CONFIG_RLE_INDEX8, 6, 2);
  rle.SetPixels(&header, table);
  // The bitmap holds its own reference to the table, which is why the table can still be compared
  // below.
  table->Unref();
  gxRasterBitmap decoded;
  // Starting at x = 3 cuts row 0 inside its run of four 7s: three are skipped, one is kept, then
  // come the literals 1 and 2. In row 1 the cut falls exactly between the literals and the run of
  // 9s.
  ASSERT_TRUE(gxRasterBitmap::ExtractArea(rle, &decoded, gxIRect{3, 0, 6, 2}));
  EXPECT_EQ(decoded.Config(), GX_CONFIG_INDEX8);
  EXPECT_EQ(decoded.ColorTable(), table);
  const uint8_t* d0 = static_cast<const uint8_t*>(decoded.GetAddr(0, 0));
  const uint8_t* d1 = static_cast<const uint8_t*>(decoded.GetAddr(0, 1));
  EXPECT_EQ(std::vector<uint8_t>(d0, d0 + 3), (std::vector<uint8_t>{7, 1, 2}));
  EXPECT_EQ(std::vector<uint8_t>(d1, d1 + 3), (std::vector<uint8_t>{9, 9, 9}));
}

TEST_F(Bitmap, MipLevelsAreBoxAveragesSharedByCopies) {
  gxRasterBitmap b;
  b.SetConfig(GX_CONFIG_ARGB8888, 5, 4);
  ASSERT_TRUE(b.AllocPixels());
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x)
      *static_cast<uint32_t*>(b.GetAddr(x, y)) = (x + y) % 2 ? 0xff000000 : 0xffffffff;
  gxRasterBitmap out;
  out.SetConfig(GX_CONFIG_A8, 1, 1);
  // Returning 0 means that no level was taken, and the destination stays as it was.
  EXPECT_EQ(gxRasterBitmap::ExtractMipLevel(b, &out, 4 << 16, 4 << 16), 0);  // none built yet
  EXPECT_EQ(out.Config(), GX_CONFIG_A8);

  ASSERT_TRUE(b.BuildMipLevels(8));  // stops where a side reaches 1 pixel
  const gxMipTable* table = b.MipLevels();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->refCount, 1);
  // The count takes in level 0, the bitmap itself. 5 x 4 halves to 2 x 2, dropping the odd fifth
  // column, and then to 1 x 1, where building ends long before the 8 asked for.
  ASSERT_EQ(table->levelCount, 3);
  // Both sides are packed into one word, 16 bits each.
  EXPECT_EQ(table->Level(1).size, 2u | 2u << 16);
  EXPECT_EQ(table->Level(1).rowBytes, 8u);
  EXPECT_EQ(table->Level(2).size, 1u | 1u << 16);
  // A checkerboard averages to grey: (2 x 255 + 2 x 0 + 2) >> 2 = 128.
  EXPECT_EQ(*static_cast<const uint32_t*>(table->Level(1).pixels), 0xff808080u);
  // Four greys of 128 stay 128: (4 x 128 + 2) >> 2 = 128.
  EXPECT_EQ(*static_cast<const uint32_t*>(table->Level(2).pixels), 0xff808080u);

  // The scales are 16.16. The larger one without its sign decides, and the level is its base-2
  // logarithm rounded down: 0xc000 is 0.75 and gives 0, 0x1ffff is just under 2 and gives 0, -3
  // gives 1. A scale of 100 would give 6, but the last level is 2.
  struct Case {
    gxFixed sx, sy;
    int level;
  } cases[] = {
      {0xc000, 0xc000, 0}, {0x1ffff, 0, 0}, {2 << 16, 0, 1}, {0, -(3 << 16), 1},
      {4 << 16, 4 << 16, 2}, {100 << 16, 0, 2},  // limited to the last level
  };
  for (const Case& c : cases) {
    gxRasterBitmap level;
    EXPECT_EQ(gxRasterBitmap::ExtractMipLevel(b, &level, c.sx, c.sy), c.level) << c.sx << " " << c.sy;
    if (c.level == 0) continue;
    EXPECT_EQ(level.Config(), GX_CONFIG_ARGB8888);
    EXPECT_EQ(level.Width(), table->Width(c.level));
    // The level's bitmap points into the table's memory, with no copy made, so the table must
    // outlive it.
    EXPECT_EQ(level.Pixels(), table->Level(c.level).pixels);
    EXPECT_EQ(level.ColorTable(), nullptr);
  }

  {
    // Copying a bitmap adds a reference to the levels instead of building them again.
    gxRasterBitmap copy(b);
    EXPECT_EQ(copy.MipLevels(), table);
    EXPECT_EQ(table->refCount, 2);
  }
  EXPECT_EQ(table->refCount, 1);
  // The copy is gone, so b held the last reference; the table pointer must not be read after this.
  b.FreePixels();  // new pixels never meet old levels
  EXPECT_EQ(b.MipLevels(), nullptr);

  // Each configuration with levels averages its own channels; the others
  // have none.
  struct Config {
    gxBitmapConfig config;
    uint32_t a, b, expected;
    bool built;
  } configs[] = {
      {GX_CONFIG_RGB565, 0xf800, 0x07e0, 16 << 11 | 32 << 5, true},  // red 31 + 0, green 0 + 63: 16 and 32
      {GX_CONFIG_ARGB4444, 0xf0f0, 0x0f0f, 0x8888, true},
      {GX_CONFIG_A8, 0xff, 0x01, 0x80, true},
      {GX_CONFIG_INDEX8, 1, 2, 0, false},
  };
  // Both columns hold their value twice, so a channel's average is (2a + 2b + 2) >> 2: for A8 (510
  // + 2 + 2) >> 2 = 128, for a 4-bit channel (30 + 2) >> 2 = 8. Index8 has no levels, as the mean
  // of two indices is not the mean of their colours.
  for (const Config& c : configs) {
    gxRasterBitmap x;
    x.SetConfig(c.config, 2, 2);
    uint32_t colours[3] = {};
    gxColorTable* ct = gxColorTable::Create(colours, 3, 0);
    // Every configuration gets the table, so Index8 can't be failing for lack of one.
    ASSERT_TRUE(x.AllocPixels(ct));
    ct->Unref();
    for (int i = 0; i < 4; ++i) {
      const uint32_t v = i % 2 ? c.b : c.a;
      if (x.BytesPerPixel() == 2)
        *static_cast<uint16_t*>(x.GetAddr(i % 2, i / 2)) = uint16_t(v);
      else
        *static_cast<uint8_t*>(x.GetAddr(i % 2, i / 2)) = uint8_t(v);
    }
    // 2 x 2 has just one smaller level, 1 x 1.
    ASSERT_EQ(x.BuildMipLevels(1), c.built) << int(c.config);
    if (!c.built) continue;
    const void* p = x.MipLevels()->Level(1).pixels;
    EXPECT_EQ(x.BytesPerPixel() == 2 ? *static_cast<const uint16_t*>(p) : *static_cast<const uint8_t*>(p), c.expected)
        << int(c.config);
  }

  gx_SetAllocationBudget(0);
  gxRasterBitmap refused;
  refused.SetConfig(GX_CONFIG_ARGB8888, 4, 4);
  uint32_t pixels[16] = {};
  // Borrowed pixels need no heap, so with the budget at 0 the only requests left to refuse are
  // those for the levels.
  refused.SetPixels(pixels);
  EXPECT_FALSE(refused.BuildMipLevels(2));
  gx_SetAllocationBudget(-1);
  // The failed attempt must leave nothing behind that blocks a later one.
  EXPECT_TRUE(refused.BuildMipLevels(2));
}

TEST_F(Bitmap, OpacityAndClear) {

  struct Case {
    gxBitmapConfig config;
    bool flag, expected;
  } cases[] = {
      {GX_CONFIG_NONE, false, true},      {GX_CONFIG_RGB565, false, true},  {GX_CONFIG_ARGB8888, false, false},
      {GX_CONFIG_ARGB8888, true, true},   {GX_CONFIG_A8, true, true},       {GX_CONFIG_ARGB4444, false, false},
      {GX_CONFIG_A1, true, true},
  };
  // NONE and RGB565 are opaque without the flag; the configurations with alpha go by the flag.
  for (const Case& c : cases) {
    gxRasterBitmap x;
    x.SetConfig(c.config, 2, 2);
    x.SetOpaqueFlag(c.flag);
    EXPECT_EQ(x.IsOpaque(), c.expected) << int(c.config);
  }
  uint32_t colours[2] = {0xff000000, 0x80000000};
  gxColorTable* translucent = gxColorTable::Create(colours, 2, 0);
  gxColorTable* opaque = gxColorTable::Create(colours, 1, gxColorTable::kOpaque);
  gxRasterBitmap indexed;
  indexed.SetConfig(GX_CONFIG_INDEX8, 2, 2);
  ASSERT_TRUE(indexed.AllocPixels(opaque));
  // Undoes the lock from AllocPixels, so that IsOpaque has to take one itself and, as the check on
  // Pixels shows, give it back.
  indexed.UnlockPixels();
  EXPECT_TRUE(indexed.IsOpaque());  // read with the pixels locked
  EXPECT_EQ(indexed.Pixels(), nullptr);
  // Changes the table without giving pixels; for Index8 the answer must follow the new table at
  // once.
  indexed.SetPixels(nullptr, translucent);
  EXPECT_FALSE(indexed.IsOpaque());
  translucent->Unref();
  opaque->Unref();

  gxRasterBitmap c;
  // Rows of 12 bytes for 5 x 2 = 10 bytes of pixels leave two bytes of padding per row.
  c.SetConfig(GX_CONFIG_RGB565, 5, 3, 12);
  ASSERT_TRUE(c.AllocPixels());
  // Fills all 3 x 12 bytes, padding included, so that a clear running past the width shows.
  std::memset(c.Pixels(), 0xab, 36);
  c.PixelStorage()->SetUniqueId(77);
  c.Clear();
  const uint8_t* bytes = static_cast<const uint8_t*>(c.Pixels());
  for (int y = 0; y < 3; ++y) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bytes[y * 12 + i], 0) << y << "," << i;
    EXPECT_EQ(bytes[y * 12 + 10], 0xab);  // beyond the width: left alone
  }
  // The pixels have changed, so the id set before the clear must not go on naming them.
  EXPECT_EQ(c.PixelStorage()->UniqueId(), 0u);
}

TEST_F(Bitmap, PixelsFromPlatformBitmaps) {
  Image image;
  // One bitmap serves the whole test, so each call must also replace what the call before it had
  // set.
  gxRasterBitmap b;
  EXPECT_EQ(gxRasterBitmap::SetFromImage(&image, &b), 0u);
  EXPECT_EQ(b.Config(), GX_CONFIG_ARGB8888);
  EXPECT_EQ(b.RowBytes(), 12u);
  EXPECT_EQ(b.Pixels(), image.buffer);
  image.format = 2;
  gxRasterBitmap::SetFromImage(&image, &b);
  EXPECT_EQ(b.Config(), GX_CONFIG_RGB565);
  EXPECT_EQ(b.RowBytes(), 6u);
  // The image still has a buffer and a good result; the format alone must leave the bitmap empty.
  image.format = 1;  // RGB888 with a mask: no configuration matches
  gxRasterBitmap::SetFromImage(&image, &b);
  EXPECT_EQ(b.Pixels(), nullptr);
  EXPECT_EQ(b.Config(), GX_CONFIG_NONE);
  image.format = 0;
  image.result = 0x80300000;
  // A failing result code from the image is handed back as it is, while the code used before gave
  // 0.
  EXPECT_EQ(gxRasterBitmap::SetFromImage(&image, &b), 0x80300000u);
  EXPECT_EQ(b.Pixels(), nullptr);
  image.result = 0x40300000;
  // A good result can still come with no buffer.
  image.pixels = nullptr;
  gxRasterBitmap::SetFromImage(&image, &b);
  EXPECT_EQ(b.Pixels(), nullptr);
  EXPECT_EQ(gxRasterBitmap::SetFromImage(&image, nullptr), 0u);
}

// Gathers all that the writer holds into one block, so that fields can be checked by offset and
// the block handed to a reader.
std::vector<uint8_t> Bytes(const gxFlattenWriter& w) {
  std::vector<uint8_t> v(w.TotalBytes());
  w.CopyTo(v.data());
  return v;
}

TEST_F(Bitmap, FlattenedKinds) {
  // Kind 0: nothing to write.
  gxRasterBitmap empty;
  empty.SetConfig(GX_CONFIG_A8, 3, 2);
  gxFlattenWriter w0;
  ASSERT_TRUE(empty.Flatten(w0));
  std::vector<uint8_t> b0 = Bytes(w0);
  // Each record starts with six 32-bit words: the opaque flag is at byte 16 and the kind at byte
  // 20. Kind 0 ends there.
  ASSERT_EQ(b0.size(), 24u);
  EXPECT_EQ(gx_LoadLE32(&b0[20]), 0u);

  // Kind 1: borrowed pixels with a colour table; kind 2 without.
  uint8_t px[6] = {1, 2, 3, 4, 5, 6};
  uint32_t colours[2] = {0xff102030, 0xff405060};
  gxColorTable* table = gxColorTable::Create(colours, 2, gxColorTable::kOpaque);
  gxRasterBitmap indexed;
  indexed.SetConfig(GX_CONFIG_INDEX8, 3, 2);
  indexed.SetPixels(px, table);
  table->Unref();
  gxFlattenWriter w1;
  ASSERT_TRUE(indexed.Flatten(w1));
  std::vector<uint8_t> b1 = Bytes(w1);
  // 24 bytes of header, 16 for the table, which begins with its colour count, and 6 pixel bytes
  // rounded up to 8. The pixels therefore start at byte 40.
  ASSERT_EQ(b1.size(), 24u + 16u + 8u);
  EXPECT_EQ(gx_LoadLE32(&b1[16]), 1u);  // opaque by its table
  EXPECT_EQ(gx_LoadLE32(&b1[20]), 1u);
  EXPECT_EQ(gx_LoadLE32(&b1[24]), 2u);
  EXPECT_EQ(b1[40 + 5], 6);
  EXPECT_EQ(b1[40 + 6], 0);  // padding
  gxFlattenReader r1(b1.data(), b1.size());
  gxRasterBitmap back1;
  ASSERT_TRUE(back1.Unflatten(r1));
  EXPECT_EQ(back1.Config(), GX_CONFIG_INDEX8);
  ASSERT_NE(back1.Pixels(), nullptr);
  EXPECT_EQ(std::memcmp(back1.Pixels(), px, 6), 0);
  ASSERT_NE(back1.ColorTable(), nullptr);
  EXPECT_EQ(back1.ColorTable()->Colors()[1], 0xff405060u);

  // Kind 3: a storage by value, named by its registered factory.
  gxRasterBitmap stored;
  stored.SetConfig(GX_CONFIG_A8, 3, 2);
  ASSERT_TRUE(stored.AllocPixels());
  std::memcpy(stored.Pixels(), px, 6);
  gxFlattenWriter w3;
  // By value means that the pixels themselves go into the stream, after the name of the factory
  // that will make the new storage.
  w3.SetFlags(gxFlattenWriter::kByValue);
  ASSERT_TRUE(stored.Flatten(w3));
  std::vector<uint8_t> b3 = Bytes(w3);
  EXPECT_EQ(gx_LoadLE32(&b3[20]), 3u);
  EXPECT_EQ(gx_LoadLE32(&b3[28]), std::strlen(gxMemoryPixelStorage::kFactoryName));
  gxFlattenReader r3(b3.data(), b3.size());
  gxRasterBitmap back3;
  ASSERT_TRUE(back3.Unflatten(r3));
  // Reading must also use up the padding, or a record that followed would be read from the wrong
  // place.
  EXPECT_EQ(r3.Remaining(), 0u);
  ASSERT_NE(back3.PixelStorage(), nullptr);
  EXPECT_NE(back3.PixelStorage(), stored.PixelStorage());
  // The rebuilt storage gives its pixels only under a lock, unlike the bitmap without storage
  // above.
  gxPixelLockScope lock3(back3);
  EXPECT_EQ(std::memcmp(back3.Pixels(), px, 6), 0);

  // Kind 4: a storage by index in the writer's recorder.
  gxRefObjectIndexSet* recorder = new gxRefObjectIndexSet();
  gxFlattenWriter w4;
  w4.SetPixelStorageRecorder(recorder);
  // The writer keeps its own reference to the recorder, so this one can go before the first
  // Flatten.
  recorder->Unref();
  ASSERT_TRUE(stored.Flatten(w4));
  ASSERT_TRUE(stored.Flatten(w4));
  std::vector<uint8_t> b4 = Bytes(w4);
  EXPECT_EQ(gx_LoadLE32(&b4[20]), 4u);
  // Indices begin at 1, so index 1 picks storages[0] when reading.
  EXPECT_EQ(gx_LoadLE32(&b4[28]), 1u);
  // A record of this kind takes 32 bytes, so the second one has its index at 32 + 28.
  EXPECT_EQ(gx_LoadLE32(&b4[32 + 28]), 1u);  // the same storage, the same index
  gxRefCounted* storages[1] = {stored.PixelStorage()};
  gxFlattenReader r4(b4.data(), b4.size());
  r4.SetPixelStorages(storages, 1);
  gxRasterBitmap back4;
  ASSERT_TRUE(back4.Unflatten(r4));
  EXPECT_EQ(back4.PixelStorage(), stored.PixelStorage());
  gxFlattenReader r4b(b4.data(), b4.size());  // no table: no storage
  gxRasterBitmap none;
  // An index that can't be looked up is no error: the bitmap comes back without a storage.
  ASSERT_TRUE(none.Unflatten(r4b));
  EXPECT_EQ(none.PixelStorage(), nullptr);
}

TEST(GxIRect, Operations) {
  gxIRect out;
  EXPECT_TRUE(gx_IRectIntersect(&out, gxIRect{0, 0, 10, 10}, gxIRect{5, -5, 20, 5}));
  EXPECT_EQ(out, (gxIRect{5, 0, 10, 5}));
  // Right and bottom are exclusive: x = 10 belongs to the second rectangle only, so touching edges
  // share no pixel.
  EXPECT_FALSE(gx_IRectIntersect(&out, gxIRect{0, 0, 10, 10}, gxIRect{10, 0, 20, 10}));  // edges only
  // A rectangle of zero width meets nothing, even when its corner lies inside the other.
  EXPECT_FALSE(gx_IRectIntersect(&out, gxIRect{0, 0, 0, 10}, gxIRect{0, 0, 5, 5}));
  gxIRect r = {0, 0, 10, 10};
  // Narrows r in place, and the next call starts from the result.
  EXPECT_TRUE(gx_IRectIntersectWith(&r, 2, 3, 4, 50));
  EXPECT_EQ(r, (gxIRect{2, 3, 4, 10}));
  // The given right and bottom lie before its left and top; such a rectangle counts as empty.
  EXPECT_FALSE(gx_IRectIntersectWith(&r, 5, 5, 4, 4));
  EXPECT_TRUE(gx_IRectIntersects(gxIRect{0, 0, 2, 2}, gxIRect{1, 1, 3, 3}));
  EXPECT_FALSE(gx_IRectIntersects(gxIRect{0, 0, 2, 2}, gxIRect{2, 2, 3, 3}));
}

}  // namespace
