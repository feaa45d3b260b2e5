// The middleware's class factory: class ids 4103-4144 (index = id - 4103).
#pragma once

#include "framework/fwObject.h"

class mwGraphicsPort;

// A new object, or the shared one for singleton classes; null for ids
// without an object (and when memory runs out).
IBase* mw_CreateObject(int index);

// The graphics layer (above the middleware) provides the font (4109) and
// image (4110) objects, its service's shared objects, the screen resize and
// the drawing canvas's port (middleware/windows/mwGraphicsPort.h).
// A null field answers "no object" (null, or FW_FAIL for the resize).
struct mwGraphicsProvider {
  IBase* (*createFont)();   // a gxFont with one reference
  IBase* (*createImage)();  // a gxImage
  void* (*getService)(int index);  // the graphics service's object of an index
  fwResult (*resizeScreen)(int32_t width, int32_t height);
  mwGraphicsPort* canvasPort;  // not owned: lives as long as the library
};
// Copies the provider (null clears it).
void mw_SetGraphicsProvider(const mwGraphicsProvider* provider);
// The graphics service's shared object of an index (0 the screen surface,
// 5-12 the decoders), made on first use; null without a provider.
void* mw_GetGraphicsService(int index);
// The canvas's port to the graphics layer; null without a provider.
mwGraphicsPort* mw_GetGraphicsPort();
// Gets (or makes) the screen surface and resizes it: FW_FAIL without a
// provider or a screen surface, else the provider's answer.
fwResult mw_ResizeGraphicsScreen(int32_t width, int32_t height);
