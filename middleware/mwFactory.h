// The middleware's class factory: class ids 4103-4144 (index = id - 4103).
#pragma once

#include "framework/fwObject.h"

class mwGraphicsPort;

// A new object, or the shared one for singleton classes; null for ids
// without an object (and when memory runs out).
IBase* mw_CreateObject(int index);

// The graphics layer (above the middleware) provides the font (4109) and
// image (4110) objects, its service's shared objects, the screen resize and
// the drawing canvas's port (middleware/windows/mwGraphicsPort.h). The base
// answers "no object" (null, or FW_FAIL for the resize): a provider
// overrides what it has.
class mwGraphicsProvider {
 public:
  virtual ~mwGraphicsProvider() = default;
  virtual IBase* CreateFont() { return nullptr; }   // a gxFont with one reference
  virtual IBase* CreateImage() { return nullptr; }  // a gxImage
  // The graphics service's object of an index.
  virtual void* GetService(int) { return nullptr; }
  virtual fwResult ResizeScreen(int32_t, int32_t) { return FW_FAIL; }
  // Not owned: lives as long as the provider.
  virtual mwGraphicsPort* CanvasPort() { return nullptr; }
};
// The provider in force from now on, kept alive by its installer while
// installed (null: none). Its canvas port is taken once, here.
void mw_SetGraphicsProvider(mwGraphicsProvider* provider);
// The graphics service's shared object of an index (0 the screen surface,
// 5-12 the decoders), made on first use; null without a provider.
void* mw_GetGraphicsService(int index);
// The canvas's port to the graphics layer; null without a provider.
mwGraphicsPort* mw_GetGraphicsPort();
// Gets (or makes) the screen surface and resizes it: FW_FAIL without a
// provider or a screen surface, else the provider's answer.
fwResult mw_ResizeGraphicsScreen(int32_t width, int32_t height);
