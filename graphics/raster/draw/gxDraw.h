// The drawing core: where one drawing request (the paint over the whole
// clip, points, a rectangle, a path, a bitmap, a sprite, a mask) meets the
// pixels of a target bitmap under a matrix and a clip region. It decides
// how the paint turns the geometry into coverage (fill or stroke, hairline,
// anti-aliasing, path effect, mask filter, rasterizer), maps it into device
// space and writes it through the blitter chosen for target and paint.
// Every change made to the caller's paint is undone before a call returns;
// nothing is reported, what cannot be drawn is skipped. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/geometry/gxFixed.h"

class gxBoundsObserver;
class gxDevice;
class gxMaskFilter;
class gxMatrix;
class gxPaint;
class gxPath;
class gxRasterBitmap;
class gxRasterRegion;
class gxShader;
class gxTransferMode;

// How DrawPoints reads its points.
enum gxPointMode : int {
  GX_POINTS_POINTS = 0,   // each point
  GX_POINTS_LINES = 1,    // each pair of points a line
  GX_POINTS_POLYGON = 2,  // an open polyline through all points
};

// The blitter of one drawing call: built in 288 bytes of the caller's
// storage (destroyed in place) or, when the chooser had to, on the heap
// (deleted).
class gxBlitterHolder {
 public:
  gxBlitterHolder() = default;
  ~gxBlitterHolder() { Reset(); }
  gxBlitterHolder(const gxBlitterHolder&) = delete;
  gxBlitterHolder& operator=(const gxBlitterHolder&) = delete;

  // Chooses the blitter for target, matrix and paint (the paint comes back
  // as it was); the one held before is disposed of first.
  gxBlitter* Choose(const gxRasterBitmap& target, const gxMatrix& matrix, gxPaint& paint);
  gxBlitter* Get() const { return m_blitter; }
  void Reset();

 private:
  gxBlitter* m_blitter = nullptr;
  gxBlitterStorage m_storage;
};

// Installs a shader in a paint for a scope (one reference added) and puts
// the paint's own shader back at the end (the installed one's reference
// dropped).
class gxShaderSwap {
 public:
  gxShaderSwap(gxPaint& paint, gxShader* shader);
  ~gxShaderSwap();
  gxShaderSwap(const gxShaderSwap&) = delete;
  gxShaderSwap& operator=(const gxShaderSwap&) = delete;

 private:
  gxPaint& m_paint;
  gxShader* m_saved;
};

// One drawing's target, matrix and clip, filled in by the caller (a device
// or the canvas) for each call; nothing is owned.
class gxDraw {
 public:
  const gxRasterBitmap* target = nullptr;
  const gxMatrix* matrix = nullptr;
  // An empty region (run word -1) makes every call return at once.
  const gxRasterRegion* clip = nullptr;
  gxDevice* device = nullptr;                    // passed along, not read here
  gxBoundsObserver* boundsObserver = nullptr;    // asked before anything is written
  uintptr_t extra = 0;                           // copied along, not read here

  // Fills the whole clip.
  void DrawPaint(gxPaint& paint) const;
  // `mode` is a gxPointMode; lines use count & ~1 points.
  void DrawPoints(int mode, size_t count, const gxPoint points[], gxPaint& paint) const;
  void DrawRect(const gxRect& rect, gxPaint& paint) const;
  // With a pre-path matrix the path is first mapped by it; a mutable path
  // may be changed in place.
  void DrawPath(const gxPath& path, gxPaint& paint, const gxMatrix* prePathMatrix = nullptr,
                bool pathIsMutable = false) const;
  // A device-space coverage mask coloured by the paint (its mask filter
  // applied first).
  void DrawDeviceMask(const gxMask& mask, gxPaint& paint) const;
  // The bitmap under matrix x bitmapMatrix; nothing when a side is 0 or at
  // least 32768.
  void DrawBitmap(const gxRasterBitmap& bitmap, const gxMatrix& bitmapMatrix, gxPaint& paint) const;
  // An A8 bitmap as a coverage mask coloured by the paint, under the matrix.
  void DrawBitmapAsMask(const gxRasterBitmap& bitmap, gxPaint& paint) const;
  // True when the bitmap's bounds under the matrix cannot reach the clip.
  static bool FastRejectBitmap(const gxMatrix& matrix, const gxRasterRegion& clip, const gxRasterBitmap& bitmap);
  // The bitmap unscaled at device pixel (x, y), the matrix ignored.
  void DrawSprite(const gxRasterBitmap& bitmap, int x, int y, gxPaint& paint) const;
  // The text's glyph outlines as paths, the origin at (x, y).
  void DrawTextAsPaths(const void* text, size_t byteLength, gxFixed x, gxFixed y, gxPaint& paint) const;
  // The rectangle with a stroke width scaled by `factor` (16.16).
  void DrawRectScaledStroke(gxPaint& paint, const gxRect& rect, gxFixed factor) const;
  // The device path's mask filtered and written through the blitter; false
  // when the filter declines or no mask can be made (the caller then draws
  // the path plainly).
  static bool DrawMaskFiltered(gxMaskFilter* filter, gxPath& devicePath, const gxMatrix& matrix,
                               const gxRasterRegion& clip, gxBoundsObserver* observer, gxBlitter* blitter);

  // ---- text, vertices and pictures
  // (text drawing and vertex drawing declare their entry points here)
  // Text with its origin at (x, y), aligned by the paint (gxDrawText.cpp).
  void DrawText(const void* text, size_t byteLength, gxFixed x, gxFixed y, gxPaint& paint) const;
  // One position per glyph: x (and y with two scalars per position, else
  // the constant y); nothing under perspective.
  void DrawTextAtPoints(const void* text, size_t byteLength, const gxFixed positions[], gxFixed constY,
                        int scalarsPerPosition, gxPaint& paint) const;
  // Along the first contour of the path; `matrix` (may be null) maps the
  // glyphs first.
  void DrawTextOnPath(const void* text, size_t byteLength, const gxPath& path, const gxMatrix* matrix,
                      gxPaint& paint) const;
  // Underline and strike-through of a run `width` long from (x, y).
  void DrawTextDecorations(gxPaint& paint, gxFixed width, gxFixed x, gxFixed y) const;
  // A triangle mesh (gxVertices.cpp): `mode` a gxVertexMode; texture
  // positions, colours (unpremultiplied ARGB), the transfer mode that
  // combines colours with the paint's shader and the index list may each be
  // null.
  void DrawVertices(int mode, int32_t vertexCount, const gxPoint vertices[], const gxPoint textures[],
                    const uint32_t colors[], gxTransferMode* transferMode, const uint16_t indices[], int32_t indexCount,
                    gxPaint& paint) const;
  // ---- end of text, vertices and pictures
};

// A plain-colour fill that writes rows directly: the row procedure and, in
// `value`, the pixel value it stores.
typedef void (*gxDirectFillProc)(void* row, uint32_t value, int bytes);
// The direct fill for target and paint, or null when the blitter must be
// used. `*value` is set when a procedure is returned. A paint that leaves
// the target unchanged answers gx_DirectFillNothing.
gxDirectFillProc gx_ChooseDirectFill(const gxRasterBitmap& target, const gxPaint& paint, uint32_t* value);
// The procedure of paints that change nothing (destination mode, or
// transparent source-over).
void gx_DirectFillNothing(void* row, uint32_t value, int bytes);
// Fills the rows of `rect` (inside the target) with the procedure.
void gx_FillRowsDirect(const gxRasterBitmap& target, const gxIRect& rect, gxDirectFillProc proc, uint32_t value);

// The overlap of two integer rectangles; false (out untouched) when they do
// not meet.
bool gx_IntersectIRect(gxIRect* out, const gxIRect& a, const gxIRect& b);

// Draws a path into a bitmap under a matrix, clipped to a device rectangle
// (the path masks and the stacked rasterizer draw their layers with it).
void gx_DrawPathInto(const gxRasterBitmap& bitmap, const gxMatrix& matrix, const gxIRect& clip, const gxPath& path,
                     const gxPaint& paint);
