// The paint machinery's use of the drawing canvas, in one place: taking a
// pooled canvas, binding it to a window or an image, the few drawing calls
// of the paint cycle (corner fill, borders, buffer copies, buffer shifts)
// and the copy of a screen area to the display. Runs on the host's UI
// thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"

class mwCanvas;
class mwWindow;
struct mwBorderSide;

// A canvas from the middleware manager's pool with the caller's reference;
// null without manager or memory.
mwCanvas* mw_PaintTakeCanvas();
// Binds the canvas to the window (direct 1: the screen; 0: the off-screen
// buffer serving the window when there is one); client 0 covers the whole
// window rectangle.
fwResult mw_PaintBegin(mwCanvas* canvas, mwWindow* window, int direct, int client);
// Binds the canvas to an image (any object answering 4098).
fwResult mw_PaintBeginSurface(mwCanvas* canvas, IBase* image);
// Marks the canvas as painting for its owner window (no ancestor clip walk).
void mw_PaintSetWindowHeld(mwCanvas* canvas);
fwResult mw_PaintPresent(mwCanvas* canvas);
fwResult mw_PaintEnd(mwCanvas* canvas);
// Present, end and release; the field is cleared.
void mw_PaintFinish(mwCanvas** canvas);
// Fills the rectangle (window positions) with the colour word.
fwResult mw_PaintFill(mwCanvas* canvas, uint32_t color, const fwRect& rect);
// The four border sides (any may be null) around the rectangle.
fwResult mw_PaintBorders(mwCanvas* canvas, mwBorderSide* const sides[4], const fwRect& rect);
// Draws `size` of the image from `source` at `at` (window positions).
fwResult mw_PaintDrawImage(mwCanvas* canvas, IBase* image, fwPoint at, fwSize size, fwPoint source);
// Shifts the target image's content by the four amounts.
fwResult mw_PaintScrollArea(mwCanvas* canvas, int32_t left, int32_t up, int32_t right, int32_t down);
// A paint pass over the window that draws nothing.
fwResult mw_PaintRepaintWindow(mwCanvas* canvas, mwWindow* window);
// The canvas's zoom in percent (100 without canvas).
int32_t mw_PaintZoom(mwCanvas* canvas);
// Copies a rectangle of the screen surface to the display.
void mw_PaintFlushScreen(const fwRect& rect);
