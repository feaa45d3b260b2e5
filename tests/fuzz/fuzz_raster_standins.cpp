// Stand-ins for what the rasteriser's bitmap and pixel storage ask of the
// graphics globals (the shared pixel lock and the factory table) without
// the middleware component that keeps them in the engine, one set for the
// process; the image source's JPEG road setter (the image source is not
// built here) and the blitter base's sprite choosers.
#include <cstring>

#include "graphics/images/gxImageSource.h"
#include "graphics/raster/blit/gxBlitter.h"
#include "graphics/raster/draw/gxFactories.h"
#include "middleware/mwComponent.h"

namespace {

mwGraphicsGlobals::FactoryPair g_pairs[GX_MAX_FACTORIES];
int32_t g_count = 0;

int32_t IndexOf(gxFactory factory) {
  for (int32_t i = g_count - 1; i >= 0; --i)
    if (reinterpret_cast<gxFactory>(g_pairs[i].factory) == factory) return i;
  return -1;
}

}  // namespace

// No globals object: pixel storages go without the shared lock (one thread).
mwGraphicsGlobals* mw_GetGraphicsGlobals() { return nullptr; }
mwGraphicsGlobals::PixelLock* mwGraphicsGlobals::PixelStorageLock() { return nullptr; }

// The blitter base's sprite choosers: nothing is drawn here.
gxSpriteBlitter* gx_ChooseSprite8888(const gxRasterBitmap&, const gxPaint&, void*) { return nullptr; }
gxSpriteBlitter* gx_ChooseSprite565(const gxRasterBitmap&, const gxPaint&, void*) { return nullptr; }

bool gx_RegisterFactory(const char* name, gxFactory factory) {
  if (!name || !factory || g_count >= GX_MAX_FACTORIES) return false;
  g_pairs[g_count].name = name;
  g_pairs[g_count].factory = reinterpret_cast<mwGraphicsGlobals::AnyProc>(factory);
  ++g_count;
  return true;
}

gxFactory gx_FindFactoryByName(const char* name) {
  for (int32_t i = g_count - 1; i >= 0 && name; --i)
    if (std::strcmp(g_pairs[i].name, name) == 0) return reinterpret_cast<gxFactory>(g_pairs[i].factory);
  return nullptr;
}

const char* gx_FindFactoryName(gxFactory factory) {
  const int32_t i = IndexOf(factory);
  return i < 0 ? nullptr : g_pairs[i].name;
}

uint32_t gx_FactoryCode(gxFactory factory) {
  const int32_t i = IndexOf(factory);
  return i < 0 ? 0 : GX_REGISTERED_FACTORY_CODES + uint32_t(i) + 1;
}

gxFactory gx_FactoryFromCode(uint32_t code) {
  if (code <= GX_REGISTERED_FACTORY_CODES || code - GX_REGISTERED_FACTORY_CODES > uint32_t(g_count)) return nullptr;
  return reinterpret_cast<gxFactory>(g_pairs[code - GX_REGISTERED_FACTORY_CODES - 1].factory);
}

void gx_SetJpegRoad(const gxJpegRoad*) {}
