/*
 * Puts null checks and argument conversion between the paint code and the canvas methods. A caller
 * takes a canvas, binds it to a window or an image, draws, and then passes the address of its
 * pointer to mw_PaintFinish, which gives back the reference taken at the start. With a null canvas
 * the calls answer an error or a default, or do nothing, so a failed take needs no check before
 * each drawing call.
 */
#include "middleware/windows/mwPaintCanvas.h"

#include "middleware/mwManager.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"

mwCanvas* mw_PaintTakeCanvas() {
  mwManager* manager = mw_PeekManager();
  mwCanvas* canvas = manager ? manager->AllocCanvas() : nullptr;
  if (canvas) canvas->AddRef();
  return canvas;
}

fwResult mw_PaintBegin(mwCanvas* canvas, mwWindow* window, int direct, int client) {
  if (!canvas || !window) return MW_E_INVALID_PARAMETER;
  return canvas->BeginPaintEx(window, direct, client);
}

fwResult mw_PaintBeginSurface(mwCanvas* canvas, IBase* image) {
  if (!canvas || !image) return MW_E_INVALID_PARAMETER;
  return canvas->BeginPaintSurface(image);
}

void mw_PaintSetWindowHeld(mwCanvas* canvas) {
  if (canvas) canvas->SetWindowHeld(true);
}

fwResult mw_PaintPresent(mwCanvas* canvas) { return canvas ? canvas->Present() : MW_E_INVALID_PARAMETER; }

fwResult mw_PaintEnd(mwCanvas* canvas) { return canvas ? canvas->EndPaint() : MW_E_INVALID_PARAMETER; }

void mw_PaintFinish(mwCanvas** canvas) {
  if (!canvas || !*canvas) return;
  // The caller's pointer is cleared before the canvas is used, so code that runs during Present or
  // EndPaint and looks at that pointer finds null and cannot finish the same canvas twice.
  mwCanvas* held = *canvas;
  *canvas = nullptr;
  held->Present();
  held->EndPaint();
  held->Release();
}

fwResult mw_PaintFill(mwCanvas* canvas, uint32_t color, const fwRect& rect) {
  if (!canvas) return MW_E_INVALID_PARAMETER;
  mwColor brush = color;
  canvas->SetBrushColor(&brush, nullptr);
  return canvas->FillRect(&rect);
}

fwResult mw_PaintBorders(mwCanvas* canvas, mwBorderSide* const sides[4], const fwRect& rect) {
  if (!canvas) return MW_E_INVALID_PARAMETER;
  // Four null sides count as success and the canvas is not called; one side that is set is enough
  // to draw.
  if (!sides[0] && !sides[1] && !sides[2] && !sides[3]) return MW_OK;
  return canvas->DrawBorder(sides[0], sides[1], sides[2], sides[3], &rect, nullptr);
}

fwResult mw_PaintDrawImage(mwCanvas* canvas, IBase* image, fwPoint at, fwSize size, fwPoint source) {
  if (!canvas || !image) return MW_E_INVALID_PARAMETER;
  return canvas->DrawImage(image, &at, &size, nullptr, nullptr, source.x, source.y);
}

fwResult mw_PaintScrollArea(mwCanvas* canvas, int32_t left, int32_t up, int32_t right, int32_t down) {
  return canvas ? canvas->ScrollArea(left, up, right, down) : MW_E_INVALID_PARAMETER;
}

fwResult mw_PaintRepaintWindow(mwCanvas* canvas, mwWindow* window) {
  if (!canvas || !window) return MW_E_INVALID_PARAMETER;
  return canvas->RepaintWindow(window);
}

int32_t mw_PaintZoom(mwCanvas* canvas) {
  int32_t zoom = 100;
  if (canvas) canvas->GetZoom(&zoom);
  return zoom;
}

void mw_PaintFlushScreen(const fwRect& rect) { mwCanvas::FlushScreenRect(&rect); }
