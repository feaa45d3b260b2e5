// The canvas's text entry points: each runs the drawing passes of the text
// filter type and hands every visible layer's draw to its device. UI thread.
#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/draw/gxCanvas.h"
#include "graphics/raster/draw/gxDevice.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/geometry/gxPaintEffects.h"

// Turns four text calls into device calls made from inside Passes. The points form and the x-only
// form share one device slot and differ in how many scalars a position takes and in whether a
// constant y goes along. The callbacks hold their arguments by reference and nothing is copied
// here, so they have to run before the entry point returns.
void gxCanvas::DrawText(const void* text, size_t byteLength, gxFixed x, gxFixed y, gxPaint& paint) {
  Passes(paint, GX_FILTER_TEXT, [&](gxLayerIter& it) { it.Device()->DrawText(it.Draw(), text, byteLength, x, y, paint); });
}

void gxCanvas::DrawTextAtPoints(const void* text, size_t byteLength, const gxPoint positions[], gxPaint& paint) {
  static_assert(sizeof(gxPoint) == 2 * sizeof(gxFixed), "positions are read as x, y pairs");
  const gxFixed* scalars = reinterpret_cast<const gxFixed*>(positions);
  Passes(paint, GX_FILTER_TEXT, [&](gxLayerIter& it) {
    // Two scalars per position: position i is the pair scalars[2 * i], scalars[2 * i + 1]. The
    // constant y is passed as 0 because each point brings its own.
    it.Device()->DrawPosText(it.Draw(), text, byteLength, scalars, 0, 2, paint);
  });
}

void gxCanvas::DrawTextAtXs(const void* text, size_t byteLength, const gxFixed xs[], gxFixed constY, gxPaint& paint) {
  Passes(paint, GX_FILTER_TEXT,
             [&](gxLayerIter& it) { it.Device()->DrawPosText(it.Draw(), text, byteLength, xs, constY, 1, paint); });
}

void gxCanvas::DrawTextOnPath(const void* text, size_t byteLength, const gxPath& path, const gxMatrix* matrix,
                              gxPaint& paint) {
  Passes(paint, GX_FILTER_TEXT, [&](gxLayerIter& it) {
    it.Device()->DrawTextOnPath(it.Draw(), text, byteLength, path, matrix, paint);
  });
}
