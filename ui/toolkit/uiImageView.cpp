// The image view (see uiImageView.h).
#include "ui/toolkit/uiImageView.h"

#include "middleware/windows/mwCanvas.h"
#include "ui/toolkit/uiPainter.h"

// Paints the background and then, if an image id is set, that image from the client area's top
// left corner, clipped to the client area; id 0 leaves just the background.
uiImageView::~uiImageView() = default;

fwResult uiImageView::OnPaint(const fwRect*) {
  PaintBackground();
  if (imageId) {
    fwRect client;
    GetClientRect(&client);
    uiPainter painter(this);
    ICanvas* canvas = painter.Canvas();
    fwRect clip = client;
    if (canvas) canvas->SetClipRect(&clip);
    painter.DrawImage(imageId, client.left, client.top, 0, 0, 255);
    if (canvas) {
      canvas->ResetClipRect();
      canvas->Present();
    }
  }
  return UI_HANDLED_SUCCESS;
}
