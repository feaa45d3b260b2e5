// The event manager's paint cycle: one pass over the window tree at the end
// of event processing (PaintWindow, looping while paint is requested again
// meanwhile), the paint of an area (collect, drop covered windows, paint
// back to front), one window's paint, the repaint of everything meeting a
// rectangle (PaintAll) and the paint of a captured window (PaintForCapture).
// The operations are mwEventManager members (declared in
// mwEventManager.h). Runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class mwPointer;

// How often one cycle paints again while its handlers keep asking for
// paint; a request left after that waits for the next cycle.
constexpr int kMaxPaintPasses = 16;

// Installs what the canvas asks of the paint layer (buffers, captures,
// windows above a direct paint, the paint area, a paint pass without
// drawing); every event manager does so when it is made.
void mw_InstallPaintLayer();

// The on-screen pointer's part of a cycle (mwPointer): whether it moved
// since it was drawn (never without an image), its image rectangle, putting
// its saved background back (mode 0) and drawing itself.
bool mw_PaintPointerMoved(mwPointer* pointer);
fwRect mw_PaintPointerRect(mwPointer* pointer);
void mw_PaintPointerErase(mwPointer* pointer, fwRect* grow);
void mw_PaintPointerDraw(mwPointer* pointer, fwRect* grow);
// The caret (mwCaret) draws itself, growing the area; true when it drew.
bool mw_PaintCaretDraw(void* caret, fwRect* grow);
