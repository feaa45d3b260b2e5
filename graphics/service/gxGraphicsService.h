// The graphics service: the middleware's single owner of the screen
// surface (index 0), the font engine's four shared objects (1-4) and one
// shared instance of each image decoder (5-12), each made on first request
// and kept until the service goes with the middleware's named objects. Also
// the graphics side's installation into the middleware and the port. UI
// thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"

class gxSurface;

enum gxServiceIndex : int {
  GX_SERVICE_SCREEN = 0,
  GX_SERVICE_GLYPH_STORE = 1,
  GX_SERVICE_FONT_MANAGER = 2,
  GX_SERVICE_FT_LIBRARY = 3,
  GX_SERVICE_MODULE_HOLDER = 4,
  GX_SERVICE_BMP = 5,
  GX_SERVICE_GIF = 6,
  GX_SERVICE_ICO = 7,
  GX_SERVICE_JPEG = 8,
  GX_SERVICE_MNG = 9,
  GX_SERVICE_LZW = 10,
  GX_SERVICE_PNG = 11,
  GX_SERVICE_WBMP = 12,
};

// A shared state's create function fills *out (null when it cannot); the
// destroy function ends what create made.
typedef void (*gxSharedCreate)(void** out);
typedef void (*gxSharedDestroy)(void* object);

// A decoder's maker (null without memory) and its deleting destructor.
typedef void* (*gxDecoderCreate)();
typedef void (*gxDecoderDestroy)(void* decoder);

// One per used shared-state index.
struct gxSharedStateRecord {
  void* object;
  gxSharedCreate create;
  gxSharedDestroy destroy;
};

class gxGraphicsService : public fwNamedObject {
 public:
  static constexpr int kSlots = 13;

  // The instance, made on first use; null when it cannot be made.
  static gxGraphicsService* GetInstance();
  // The instance or null, without making one.
  static gxGraphicsService* Instance();
  // Forgets the instance (a new run makes a new service); the old one stays
  // a named object of "middleware" until that component's objects go.
  static void ResetInstance();

  ~gxGraphicsService() override;  // 0

  // Index 0 the screen surface, 5-12 the decoders, made on first request;
  // null for 1-4, above 12, and when the object cannot be made (the next
  // request tries again).
  void* GetDecoder(int index);
  gxSurface* GetScreenSurface();
  // Index 1-4: the record's object, or a new one from create (kept only
  // when create produced one). Always 0; callers test *out.
  int GetSharedState(int index, void** out, gxSharedCreate create, gxSharedDestroy destroy);

  // Makers of the decoders of indices 5-12, registered by the decoder units
  // (a slot without a maker stays empty).
  static void RegisterDecoder(int index, gxDecoderCreate create, gxDecoderDestroy destroy);

 private:
  gxGraphicsService();
  void* m_slots[kSlots] = {};
};

// The graphics side's installation, called once at the library's start:
// the middleware's provider of fonts, images, the service lookup and the
// screen resize, the port's screen-surface query and the service reset.
void gx_InstallGraphics();
