// The blitter contract's default operations, the one-bit span walker, the
// shared dither matrix, the rounded premultiplication and the sprite
// blitter base. UI thread.
#include "graphics/raster/blit/gxBlitter.h"

#include <new>

#include "graphics/raster/blit/gxBlitRow.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/blit/gxSpriteBlitters.h"

// Reduces the richer drawing calls to two primitives: columns, rectangles and masks end in
// FillSpan or FillCoverageRuns, which write nothing here until a subclass overrides them. One-bit
// masks go through gx_FillMaskBits to spans, byte masks go row by row to coverage runs. Sprite
// blitters are picked by the target's configuration, built in the caller's storage and given their
// target and offset through Setup before use. In the dither matrix the lowest nibble is column 0,
// so row 0 reads 0, 4, 1, 5.
const uint16_t gx_Dither4x4[4] = {0x5140, 0x3726, 0x4051, 0x2637};

static_assert(gx_FitsBlitterStorage<gxNullBlitter>());

void gxBlitter::FillSpan(int, int, int) {}
void gxBlitter::FillCoverageRuns(int, int, const uint8_t*, const int16_t*) {}
const gxRasterBitmap* gxBlitter::GetSolidTarget(uint32_t*) { return nullptr; }

void gxBlitter::FillColumn(int x, int y, int height, uint8_t alpha) {
  if (alpha == 255) {
    FillRect(x, y, 1, height);
    return;
  }
  // One run of one pixel and the closing 0, so the single alpha byte is all the coverage that is
  // read.
  const int16_t runs[2] = {1, 0};
  for (int i = 0; i < height; ++i) FillCoverageRuns(x, y + i, &alpha, runs);
}

// A subclass whose FillSpan calls FillRect must override this as well, or the two would call each
// other without end.
void gxBlitter::FillRect(int x, int y, int width, int height) {
  for (int i = 0; i < height; ++i) FillSpan(x, y + i, width);
}

// An open run carries over byte borders: bytes 0x0f 0xf0 at x = 0 with full masks make one span
// from 4 of width 8. With a single byte both masks trim it.
void gx_FillMaskBits(gxBlitter* blitter, const uint8_t* bits, int bytes, int x, int y, uint8_t leftMask,
                     uint8_t rightMask) {
  int runStart = -1;
  for (int i = 0; i < bytes; ++i) {
    unsigned byte = bits[i];
    if (i == 0) byte &= leftMask;
    if (i == bytes - 1) byte &= rightMask;
    for (int b = 0; b < 8; ++b) {
      const int px = x + 8 * i + b;
      if (byte & (0x80u >> b)) {
        if (runStart < 0) runStart = px;
      } else if (runStart >= 0) {
        blitter->FillSpan(runStart, y, px - runStart);
        runStart = -1;
      }
    }
  }
  // A run reaching the last bit meets no clear bit to end it, so it is written here.
  if (runStart >= 0) blitter->FillSpan(runStart, y, x + 8 * bytes - runStart);
}

void gxBlitter::FillMask(const gxMask& mask, const gxIRect& clip) {
  const int width = clip.right - clip.left;
  if (width <= 0 || clip.bottom <= clip.top) return;
  if (mask.format == gxMask::kBW) {
    const int offsetLeft = clip.left - mask.bounds.left;
    const int offsetRight = clip.right - mask.bounds.left;
    const int first = offsetLeft >> 3;
    // Mask columns 5 to 18 (18 excluded) give first = 0, bytes = 3, leftMask 0x07 and rightMask
    // 0xc0.
    const int bytes = ((offsetRight + 7) >> 3) - first;
    const uint8_t leftMask = uint8_t(0xffu >> (offsetLeft & 7));
    const uint8_t rightMask = (offsetRight & 7) ? uint8_t(0xffu << (8 - (offsetRight & 7))) : uint8_t(0xff);
    const uint8_t* row = mask.image + ptrdiff_t(clip.top - mask.bounds.top) * mask.rowBytes + first;
    for (int y = clip.top; y < clip.bottom; ++y, row += mask.rowBytes)
      gx_FillMaskBits(this, row, bytes, mask.bounds.left + 8 * first, y, leftMask, rightMask);
    return;
  }
  // One run of length 1 per pixel; the list lives on the stack up to 63
  // pixels, on the heap beyond (freed on every way out).
  int16_t stackRuns[64];
  int16_t* runs = stackRuns;
  struct HeapRuns {
    int16_t* block = nullptr;
    ~HeapRuns() { gx_Free(block); }
  } heap;
  if (width > 63) {
    // A clip wider than 32767 pixels, like a failed allocation, draws nothing.
    if (width > 0x7fff) return;
    heap.block = static_cast<int16_t*>(gx_Alloc(sizeof(int16_t) * size_t(width + 1)));
    if (!heap.block) return;
    runs = heap.block;
  }
  // With every length 1, a mask row itself serves as the coverage array, and one list does for all
  // rows.
  for (int i = 0; i < width; ++i) runs[i] = 1;
  runs[width] = 0;
  const uint8_t* row = mask.GetAddr(clip.left, clip.top);
  for (int y = clip.top; y < clip.bottom; ++y, row += mask.rowBytes) FillCoverageRuns(clip.left, y, row, runs);
}

// ----------------------------------------------------- premultiplication

uint32_t gx_PremultiplyColor(uint32_t color) {
  const uint32_t a = color >> 24;
  if (a == 255) return color;
  auto channel = [a](uint32_t u) {
    // Divides by 255 with rounding but without a division: u = 200, a = 128 gives t = 25728 and
    // (25728 + 100) >> 8 = 100.
    const uint32_t t = u * a + 128;
    return (t + (t >> 8)) >> 8;
  };
  return (a << 24) | (channel((color >> 16) & 0xff) << 16) | (channel((color >> 8) & 0xff) << 8) |
         channel(color & 0xff);
}

// ------------------------------------------------------- sprite blitters

gxSpriteBlitter::gxSpriteBlitter(const gxRasterBitmap& source)
    // The lock counts are the bitmap's bookkeeping, not its contents: the
    // source is locked through a writable view for the blitter's life.
    : m_source(const_cast<gxRasterBitmap*>(&source)) {
  m_source->LockPixels();
}

gxSpriteBlitter::~gxSpriteBlitter() { m_source->UnlockPixels(); }

// Only pointers to the target and paint are kept, so both must outlive the drawing.
void gxSpriteBlitter::Setup(const gxRasterBitmap& target, int left, int top, const gxPaint& paint) {
  m_target = &target;
  m_left = left;
  m_top = top;
  m_paint = &paint;
}

gxSpriteBlitter* gx_ChooseSpriteBlitter(const gxRasterBitmap& target, const gxPaint& paint,
                                        const gxRasterBitmap& source, int left, int top, void* storage) {
  if (!storage) return nullptr;
  gxSpriteBlitter* blitter = nullptr;
  if (target.Config() == GX_CONFIG_RGB565)
    blitter = gx_ChooseSprite565(source, paint, storage);
  else if (target.Config() == GX_CONFIG_ARGB8888)
    blitter = gx_ChooseSprite8888(source, paint, storage);
  // The makers above receive neither target nor offset, so Setup has to run before the blitter is
  // handed out.
  if (blitter) blitter->Setup(target, left, top, paint);
  return blitter;
}
