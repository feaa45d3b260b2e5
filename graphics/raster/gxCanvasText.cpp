// The canvas's text entry points: each runs the drawing passes of the text
// filter type and hands every visible layer's draw to its device. UI thread.
#include "graphics/raster/gxBounds.h"
#include "graphics/raster/gxCanvas.h"
#include "graphics/raster/gxDevice.h"
#include "graphics/raster/gxPaint.h"
#include "graphics/raster/gxPaintEffects.h"

namespace {

// The passes of one text drawing, as the canvas runs them for its other
// drawing calls: the paint's repeater and the draw filter around each
// pass, every visible layer drawn once per pass.
template <class Body>
void TextPasses(gxCanvas* canvas, gxPaint& paint, Body body) {
  gxDrawRepeater* repeater = paint.drawRepeater;
  gx_SafeRef(repeater);
  if (repeater) repeater->Begin(canvas, paint);
  for (;;) {
    if (repeater && !repeater->Next(canvas, paint)) break;
    gxDrawHook* hook = canvas->DrawHook();
    gx_SafeRef(hook);
    if (!hook || hook->Filter(canvas, paint, GX_FILTER_TEXT)) {
      canvas->PrepareTextPass();
      gxLayerIter it(canvas, true);
      while (it.Next()) body(it);
      if (canvas->BoundsObserver()) canvas->BoundsObserver()->OnPassDone();
      if (hook) hook->Restore(canvas, paint, GX_FILTER_TEXT);
    }
    gx_SafeUnref(hook);
    if (!repeater) break;
  }
  if (repeater) repeater->End(canvas, paint);
  gx_SafeUnref(repeater);
}

}  // namespace

void gxCanvas::PrepareTextPass() { UpdateLayers(); }

void gxCanvas::DrawText(const void* text, size_t byteLength, gxFixed x, gxFixed y, gxPaint& paint) {
  TextPasses(this, paint, [&](gxLayerIter& it) { it.Device()->DrawText(it.Draw(), text, byteLength, x, y, paint); });
}

void gxCanvas::DrawTextAtPoints(const void* text, size_t byteLength, const gxPoint positions[], gxPaint& paint) {
  static_assert(sizeof(gxPoint) == 2 * sizeof(gxFixed), "positions are read as x, y pairs");
  const gxFixed* scalars = reinterpret_cast<const gxFixed*>(positions);
  TextPasses(this, paint, [&](gxLayerIter& it) {
    it.Device()->DrawPosText(it.Draw(), text, byteLength, scalars, 0, 2, paint);
  });
}

void gxCanvas::DrawTextAtXs(const void* text, size_t byteLength, const gxFixed xs[], gxFixed constY, gxPaint& paint) {
  TextPasses(this, paint,
             [&](gxLayerIter& it) { it.Device()->DrawPosText(it.Draw(), text, byteLength, xs, constY, 1, paint); });
}

void gxCanvas::DrawTextOnPath(const void* text, size_t byteLength, const gxPath& path, const gxMatrix* matrix,
                              gxPaint& paint) {
  TextPasses(this, paint, [&](gxLayerIter& it) {
    it.Device()->DrawTextOnPath(it.Draw(), text, byteLength, path, matrix, paint);
  });
}
