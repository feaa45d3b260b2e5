// The drawing device: lock counting over its bitmap and the drawing slots,
// each forwarded to the drawing core with the caller's gxDraw. UI thread.
#include "graphics/raster/draw/gxDevice.h"

#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPath.h"

// Holds a bitmap's pixels locked while at least one lock is outstanding, and passes drawing on to
// the gxDraw it is given. LockPixels and UnlockPixels share m_lockCount, and only its steps from 0
// to 1 and from 1 to 0 reach the bitmap.
gxDevice::gxDevice(const gxRasterBitmap& bitmap) : m_bitmap(bitmap) {}

// Gives back locks still held. A virtual call in a destructor runs this class's UnlockPixels, so
// an override in a derived class is not reached.
gxDevice::~gxDevice() {
  while (m_lockCount > 0) UnlockPixels();
}

void gxDevice::LockPixels() {
  if (m_lockCount++ == 0) m_bitmap.LockPixels();
}

void gxDevice::UnlockPixels() {
  // An unlock without a matching lock is ignored, which keeps the count from going negative.
  if (m_lockCount <= 0) return;
  if (--m_lockCount == 0) m_bitmap.UnlockPixels();
}

void gxDevice::SetMatrixClip(const gxMatrix&, const gxRasterRegion&) {}
void gxDevice::OnDrawBegin(gxCanvas*, gxBoundsObserver*) {}
void gxDevice::PreparePixels(gxRasterBitmap&, const gxMatrix&) {}

void gxDevice::DrawPaint(const gxDraw& draw, gxPaint& paint) { draw.DrawPaint(paint); }

void gxDevice::DrawPoints(const gxDraw& draw, int mode, size_t count, const gxPoint points[], gxPaint& paint) {
  draw.DrawPoints(mode, count, points, paint);
}

void gxDevice::DrawRect(const gxDraw& draw, const gxRect& rect, gxPaint& paint) { draw.DrawRect(rect, paint); }

void gxDevice::DrawPath(const gxDraw& draw, const gxPath& path, gxPaint& paint) {
  draw.DrawPath(path, paint, nullptr, false);
}

void gxDevice::DrawBitmap(const gxDraw& draw, const gxRasterBitmap& bitmap, const gxMatrix& matrix,
                          gxPaint& paint) {
  draw.DrawBitmap(bitmap, matrix, paint);
}

void gxDevice::DrawSprite(const gxDraw& draw, const gxRasterBitmap& bitmap, int x, int y, gxPaint& paint) {
  draw.DrawSprite(bitmap, x, y, paint);
}

void gxDevice::DrawDevice(const gxDraw& draw, gxDevice* other, int x, int y, gxPaint& paint) {
  if (!other) return;
  gxRasterBitmap& bitmap = other->Bitmap();
  const gxMatrix identity;
  // Runs before the bitmap is read. The bitmap is passed by reference, so what an override changes
  // in it is what gets drawn.
  other->PreparePixels(bitmap, draw.matrix ? *draw.matrix : identity);
  draw.DrawSprite(bitmap, x, y, paint);
}
