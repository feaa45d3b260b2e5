// The rasteriser's bitmap: configuration, size, stride and pixels, either
// borrowed (SetPixels) or shared through a reference-counted pixel storage
// fetched while locked (two-level lock counts: bitmap, then storage). Also
// the heap pixel storage and allocator, sub-bitmaps, the flattened form and
// the integer-rectangle helpers used around bitmaps. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/shade/gxColorTable.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/shade/gxMipLevels.h"
#include "graphics/raster/pixels/gxPixelStorage.h"

class gxFlattenWriter;
class gxFlattenReader;

enum gxBitmapConfig : uint8_t {
  GX_CONFIG_NONE = 0,
  GX_CONFIG_A1 = 1,
  GX_CONFIG_A8 = 2,
  GX_CONFIG_INDEX8 = 3,
  GX_CONFIG_RGB565 = 4,
  GX_CONFIG_ARGB4444 = 5,
  GX_CONFIG_ARGB8888 = 6,
  GX_CONFIG_RLE_INDEX8 = 7,
};

// A pixel storage that owns a block of the engine heap and a colour table.
class gxMemoryPixelStorage : public gxPixelStorage {
 public:
  static constexpr const char* kFactoryName = "gxMemoryPixelStorage";
  // A storage of `size` bytes (uninitialised) with a reference to `table`;
  // null without memory.
  static gxMemoryPixelStorage* Create(uint32_t size, gxColorTable* table);
  ~gxMemoryPixelStorage() override;

  gxFactory GetFactory() const override { return &Read; }
  // The base fields, the block size, the block padded, then 0, or 1 and the
  // colour table.
  bool Flatten(gxFlattenWriter& writer) const override;
  static gxStorableObject* Read(gxFlattenReader& reader);
  // Registers the factory under its name (once per set of graphics globals).
  static bool RegisterFactory();

  uint32_t Size() const { return m_size; }

 protected:
  void* OnLock(gxColorTable** table) override;
  void OnUnlock() override {}

 private:
  gxMemoryPixelStorage() = default;
  explicit gxMemoryPixelStorage(gxFlattenReader& reader) : gxPixelStorage(reader) {}
  void* m_block = nullptr;
  uint32_t m_size = 0;
  gxColorTable* m_table = nullptr;
};

// What a bitmap needs of a platform bitmap to show its pixels (the graphics
// service's bitmaps answer it).
class gxImagePixels {
 public:
  virtual ~gxImagePixels() = default;
  // The pixel format (0 ARGB8888, 1 RGB888 with alpha mask, 2 RGB565 with
  // alpha mask) into `format`; a result with bit 31 set on failure.
  virtual uint32_t GetPixelFormat(uint32_t* format) = 0;
  virtual int32_t GetWidth() = 0;
  virtual int32_t GetHeight() = 0;
  virtual void* GetPixelBuffer() = 0;
};

class gxRasterBitmap;

class gxPixelAllocator : public gxRefCounted {
 public:
  // 1: gives the bitmap its pixels; false when it cannot.
  virtual bool AllocPixels(gxRasterBitmap* bitmap, gxColorTable* table) = 0;
};

class gxHeapAllocator : public gxPixelAllocator {
 public:
  bool AllocPixels(gxRasterBitmap* bitmap, gxColorTable* table) override;
};

class gxRasterBitmap {
 public:
  gxRasterBitmap() = default;
  gxRasterBitmap(const gxRasterBitmap& other) { *this = other; }
  gxRasterBitmap& operator=(const gxRasterBitmap& other);
  ~gxRasterBitmap() { FreePixels(); }

  void Swap(gxRasterBitmap& other);
  void FreePixels();
  void SetConfig(gxBitmapConfig config, uint32_t width, uint32_t height, uint32_t rowBytes = 0);
  void SetPixels(void* pixels, gxColorTable* table = nullptr);
  void SetPixelStorage(gxPixelStorage* storage, uint32_t offset);
  void LockPixels();
  void UnlockPixels();

  void* GetAddr(int32_t x, int32_t y) const;
  bool IsOpaque() const;
  void SetOpaqueFlag(bool opaque) { m_flags = opaque ? uint8_t(m_flags | 1) : uint8_t(m_flags & ~1); }
  void Clear();
  bool AllocPixels(gxColorTable* table = nullptr);

  // A sub-bitmap of the part of `rect` inside the source, sharing its
  // pixels (run-length bitmaps are decoded into a new Index8 bitmap); false
  // and the destination untouched when nothing overlaps.
  static bool ExtractArea(const gxRasterBitmap& source, gxRasterBitmap* destination, const gxIRect& rect);
  // The mip level to sample at this drawing scale (source pixels per
  // device pixel; the larger magnitude counts): 0 without a mip table or
  // below 2.0, the out bitmap then untouched; else the integer part of
  // log2 of the scale, at most the last level built, with the out bitmap
  // (when given) set over that level's pixels (no colour table).
  static int ExtractMipLevel(const gxRasterBitmap& source, gxRasterBitmap* out, gxFixed scaleX, gxFixed scaleY);
  // Builds levels 1 .. maxLevel of the locked pixels (a 2x2 box average
  // each; copies made from now on share them) when the bitmap has none
  // yet. False when it has none afterwards: no pixels, a configuration
  // other than ARGB8888, RGB565, ARGB4444 and A8, or no memory. Freeing
  // the pixels (or changing them through SetConfig, SetPixels or
  // SetPixelStorage) drops the levels.
  bool BuildMipLevels(int maxLevel);
  const gxMipTable* MipLevels() const { return m_mipLevels; }
  // Borrows a platform bitmap's pixels for formats 0 and 2; any other
  // format attaches nothing (the bitmap is left without pixels). Returns
  // the format query's failure code as it is, else 0.
  static uint32_t SetFromImage(gxImagePixels* image, gxRasterBitmap* bitmap);

  bool Flatten(gxFlattenWriter& writer) const;
  bool Unflatten(gxFlattenReader& reader);

  gxBitmapConfig Config() const { return m_config; }
  uint32_t Width() const { return m_width; }
  uint32_t Height() const { return m_height; }
  uint32_t RowBytes() const { return m_rowBytes; }
  uint8_t BytesPerPixel() const { return m_bytesPerPixel; }
  void* Pixels() const { return m_pixels; }
  gxColorTable* ColorTable() const { return m_colorTable; }
  gxPixelStorage* PixelStorage() const { return m_storage; }
  uint32_t StorageOffset() const { return m_storageOffset; }
  int32_t LockCount() const { return m_lockCount; }

 private:
  void RefreshPixels();

  gxMipTable* m_mipLevels = nullptr;  // shared, counted
  gxPixelStorage* m_storage = nullptr;
  uint32_t m_storageOffset = 0;
  int32_t m_lockCount = 0;
  void* m_pixels = nullptr;
  gxColorTable* m_colorTable = nullptr;
  uint32_t m_rowBytes = 0;
  uint16_t m_width = 0;
  uint16_t m_height = 0;
  gxBitmapConfig m_config = GX_CONFIG_NONE;
  uint8_t m_flags = 0;
  uint8_t m_bytesPerPixel = 0;
};

// Locks a bitmap's pixels for a scope.
class gxPixelLockScope {
 public:
  explicit gxPixelLockScope(gxRasterBitmap& bitmap) : m_bitmap(bitmap) { m_bitmap.LockPixels(); }
  ~gxPixelLockScope() { m_bitmap.UnlockPixels(); }
  gxPixelLockScope(const gxPixelLockScope&) = delete;
  gxPixelLockScope& operator=(const gxPixelLockScope&) = delete;

 private:
  gxRasterBitmap& m_bitmap;
};

// Integer rectangles, empty unless left < right and top < bottom.
bool gx_IRectIsEmpty(const gxIRect& r);
bool gx_IRectIntersect(gxIRect* out, const gxIRect& a, const gxIRect& b);
bool gx_IRectIntersectWith(gxIRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom);
bool gx_IRectIntersects(const gxIRect& a, const gxIRect& b);
