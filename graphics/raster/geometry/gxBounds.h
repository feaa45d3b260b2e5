// What the drawing core reports and prepares around a drawing: the bounds
// observer, told the device rectangle of everything about to be drawn (with
// the rasteriser's own rounding and outsets) and free to veto it; the
// bounds of a path's coverage mask under a mask filter and a clip; the path
// rendered into such a mask; and the stack holders of neighbouring drawing
// calls. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/pixels/gxMemory.h"

class gxMaskFilter;
class gxMatrix;
class gxPaint;
class gxPath;
class gxRasterBitmap;

class gxBoundsObserver {
 public:
  gxBoundsObserver() = default;
  gxBoundsObserver(const gxBoundsObserver&) = delete;
  gxBoundsObserver& operator=(const gxBoundsObserver&) = delete;
  virtual ~gxBoundsObserver() = default;  // 0
  // 1: true to go on drawing the rectangle (already inside the clip).
  virtual bool OnRect(const gxIRect& rect) = 0;
  // 2: after each drawing pass (the canvas's business).
  virtual void OnPassDone() {}

  // The bounds of the clip of the draw it observes (none: rectangles are
  // reported uncut).
  void SetClipBounds(const gxIRect* clipBounds) { m_clipBounds = clipBounds; }
  const gxIRect* ClipBounds() const { return m_clipBounds; }

  // The rectangle cut to the clip's bounds; false when that is empty,
  // otherwise OnRect decides.
  static bool ReportRect(gxBoundsObserver* observer, const gxIRect& rect);
  // Rectangles and meshes: a fill rounds each edge to nearest; a stroke is
  // made integer outward and outset by 1 (2 with anti-alias).
  static bool ReportFixedRect(gxBoundsObserver* observer, const gxRect& rect, const gxPaint& paint);
  // A path about to be scan-converted: filled, its edges rounded to
  // nearest; as a hairline, floored and ceiled; outset by 1 with
  // anti-alias.
  static bool ReportPath(gxBoundsObserver* observer, gxPath& path, const gxPaint& paint, bool fill);

 private:
  const gxIRect* m_clipBounds = nullptr;
};

// The bounds of the coverage mask of a device path: its bounds with half a
// pixel of slack rounded outward, what the mask filter (may be null) makes
// of them, cut to the clip (may be null) outset by the filter's margin.
// False when the filter refuses or the clip misses the mask.
bool gx_ComputeMaskBounds(gxPath& devicePath, const gxIRect* clipBounds, gxMaskFilter* filter,
                          const gxMatrix& matrix, gxIRect* out);

// Renders the device path anti-aliased into the mask's image through the
// drawing core (the mask's bounds place it; the image stays the caller's).
void gx_DrawPathIntoMask(const gxMask& mask, const gxPath& path);

// A sprite blitter built in the holder's storage or on the heap, disposed
// of the right way at the end of a scope.
class gxSpriteBlitterHolder {
 public:
  gxSpriteBlitterHolder() = default;
  ~gxSpriteBlitterHolder() { Reset(nullptr); }
  gxSpriteBlitterHolder(const gxSpriteBlitterHolder&) = delete;
  gxSpriteBlitterHolder& operator=(const gxSpriteBlitterHolder&) = delete;

  void* Storage() { return m_storage.bytes; }
  // Takes a blitter (built in Storage() or on the heap), disposing of the
  // one held before.
  void Reset(gxSpriteBlitter* blitter) {
    if (m_blitter) {
      if (static_cast<void*>(m_blitter) == static_cast<void*>(m_storage.bytes))
        m_blitter->~gxSpriteBlitter();
      else
        delete m_blitter;
    }
    m_blitter = blitter;
  }
  gxSpriteBlitter* Get() const { return m_blitter; }

 private:
  gxSpriteBlitter* m_blitter = nullptr;
  gxBlitterStorage m_storage;
};

// A buffer in inline storage of `Inline` elements that moves to the engine
// heap when more are asked for.
template <class T, size_t Inline>
class gxAutoBuffer {
 public:
  gxAutoBuffer() = default;
  ~gxAutoBuffer() { Release(); }
  gxAutoBuffer(const gxAutoBuffer&) = delete;
  gxAutoBuffer& operator=(const gxAutoBuffer&) = delete;

  // Room for `count` elements (contents not kept), or null when the heap
  // refuses.
  T* Reset(size_t count) {
    if (count <= Inline) {
      Release();
      m_data = m_inline;
      return m_data;
    }
    if (count > SIZE_MAX / sizeof(T)) return nullptr;
    T* block = static_cast<T*>(gx_Alloc(count * sizeof(T)));
    Release();
    m_data = block;
    return block;
  }
  T* Get() const { return m_data; }
  bool OnHeap() const { return m_data && m_data != m_inline; }

 private:
  void Release() {
    if (m_data != m_inline) gx_Free(m_data);
    m_data = nullptr;
  }
  T m_inline[Inline];
  T* m_data = nullptr;
};
