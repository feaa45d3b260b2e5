// The drawing device: a bitmap that the canvas draws into, with its lock
// count. Each drawing slot takes the gxDraw that the canvas filled in for
// the layer and forwards to the drawing core's operation of the same name.
// Reference counted; UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/pixels/gxRefCounted.h"

class gxBoundsObserver;
class gxCanvas;
class gxDraw;
class gxMatrix;
class gxPaint;
class gxPath;
class gxRasterRegion;
class gxTransferMode;

class gxDevice : public gxRefCounted {
 public:
  // A device over a copy of the bitmap (sharing its pixels or storage).
  explicit gxDevice(const gxRasterBitmap& bitmap);
  ~gxDevice() override;  // 0

  // 1: the first lock locks the bitmap's pixel store and refreshes its
  // pixel address.
  virtual void LockPixels();
  // 2: the last unlock lets the store go.
  virtual void UnlockPixels();
  // 3: told of the matrix and clip it is drawn with (nothing here).
  virtual void SetMatrixClip(const gxMatrix& matrix, const gxRasterRegion& clip);
  // 4: before each drawing pass (nothing here).
  virtual void OnDrawBegin(gxCanvas* canvas, gxBoundsObserver* observer);
  virtual void DrawPaint(const gxDraw& draw, gxPaint& paint);  // 5
  virtual void DrawPoints(const gxDraw& draw, int mode, size_t count, const gxPoint points[],
                          gxPaint& paint);  // 6
  virtual void DrawRect(const gxDraw& draw, const gxRect& rect, gxPaint& paint);  // 7
  // 8: no pre-path matrix, the path not mutable.
  virtual void DrawPath(const gxDraw& draw, const gxPath& path, gxPaint& paint);
  virtual void DrawBitmap(const gxDraw& draw, const gxRasterBitmap& bitmap, const gxMatrix& matrix,
                          gxPaint& paint);  // 9
  virtual void DrawSprite(const gxDraw& draw, const gxRasterBitmap& bitmap, int x, int y, gxPaint& paint);  // 10

  // ---- text, vertices and pictures (11 text, 12 positioned text, 13 text
  // on a path, 14 vertices)
  virtual void DrawText(const gxDraw& draw, const void* text, size_t byteLength, gxFixed x, gxFixed y,
                        gxPaint& paint);  // 11
  virtual void DrawPosText(const gxDraw& draw, const void* text, size_t byteLength, const gxFixed positions[],
                           gxFixed constY, int scalarsPerPosition, gxPaint& paint);  // 12
  virtual void DrawTextOnPath(const gxDraw& draw, const void* text, size_t byteLength, const gxPath& path,
                              const gxMatrix* matrix, gxPaint& paint);  // 13
  virtual void DrawVertices(const gxDraw& draw, int mode, int32_t vertexCount, const gxPoint vertices[],
                            const gxPoint textures[], const uint32_t colors[], gxTransferMode* transferMode,
                            const uint16_t indices[], int32_t indexCount, gxPaint& paint);  // 14
  // ---- end of text, vertices and pictures

  // 15: the other device's bitmap (prepared through its slot 16) as a
  // sprite at (x, y).
  virtual void DrawDevice(const gxDraw& draw, gxDevice* other, int x, int y, gxPaint& paint);
  // 16: asked before the bitmap's pixels are read or drawn (nothing here).
  virtual void PreparePixels(gxRasterBitmap& bitmap, const gxMatrix& matrix);

  gxRasterBitmap& Bitmap() { return m_bitmap; }
  const gxRasterBitmap& Bitmap() const { return m_bitmap; }
  int32_t Width() const { return int32_t(m_bitmap.Width()); }
  int32_t Height() const { return int32_t(m_bitmap.Height()); }
  int32_t LockCount() const { return m_lockCount; }

 protected:
  gxRasterBitmap m_bitmap;
  int32_t m_lockCount = 0;
};
