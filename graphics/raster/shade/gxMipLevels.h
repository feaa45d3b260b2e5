// Mip levels of a raster bitmap: smaller copies, each half the size of the
// one before (a 2x2 box average), that a bitmap shader samples when the
// bitmap is drawn at half its size or less. The table and the pixels of all
// its levels are one block of the engine heap, reference counted by the
// bitmaps that share it (copies of a bitmap add a reference, freeing a
// bitmap's pixels drops one). UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxRasterBitmap;

// One level from 1 up: where its pixels are, its stride, and its width and
// height as two 16-bit values (width low).
struct gxMipLevel {
  void* pixels;
  uint32_t rowBytes;
  uint32_t size;
};

// {reference count, level count (level 0, the bitmap itself, included),
// then levels 1 .. count - 1}; the pixels follow the last level.
struct gxMipTable {
  int32_t refCount;
  int32_t levelCount;

  // Level 1 .. levelCount - 1; the records follow the two words.
  gxMipLevel& Level(int level) { return reinterpret_cast<gxMipLevel*>(this + 1)[level - 1]; }
  const gxMipLevel& Level(int level) const { return reinterpret_cast<const gxMipLevel*>(this + 1)[level - 1]; }
  uint32_t Width(int level) const { return Level(level).size & 0xffff; }
  uint32_t Height(int level) const { return Level(level).size >> 16; }
};
static_assert(sizeof(gxMipTable) % alignof(gxMipLevel) == 0);

// The level a drawing at this scale (source pixels per device pixel, the
// larger of the two magnitudes) samples: the integer part of log2 of the
// scale, 0 below 2.0.
int gx_MipLevelForScale(gxFixed scaleX, gxFixed scaleY);

// A table of levels 1 .. maxLevel of the locked bitmap's pixels (fewer when
// a side reaches 1 pixel first); null when the configuration has none
// (only ARGB8888, RGB565, ARGB4444 and A8 do), when there are no pixels or
// when the heap refuses. The count is 1.
gxMipTable* gx_BuildMipTable(const gxRasterBitmap& bitmap, int maxLevel);

void gx_RefMipTable(gxMipTable* table);
// One reference less; the block is freed at 0.
void gx_UnrefMipTable(gxMipTable* table);
