#include "graphics/service/gxGraphicsService.h"

#include <new>

#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxSurface.h"

namespace {

gxGraphicsService* g_instance = nullptr;

struct DecoderMaker {
  gxDecoderCreate create;
  gxDecoderDestroy destroy;
};
DecoderMaker g_decoders[gxGraphicsService::kSlots] = {};

bool IsDecoderIndex(int index) { return index >= GX_SERVICE_BMP && index <= GX_SERVICE_WBMP; }
bool IsSharedIndex(int index) { return index >= GX_SERVICE_GLYPH_STORE && index <= GX_SERVICE_MODULE_HOLDER; }

}  // namespace

gxGraphicsService::gxGraphicsService() : fwNamedObject("middleware") {}

gxGraphicsService* gxGraphicsService::GetInstance() {
  if (!g_instance) g_instance = new (std::nothrow) gxGraphicsService();
  return g_instance;
}

gxGraphicsService* gxGraphicsService::Instance() { return g_instance; }

void gxGraphicsService::ResetInstance() { g_instance = nullptr; }

void gxGraphicsService::RegisterDecoder(int index, gxDecoderCreate create, gxDecoderDestroy destroy) {
  if (!IsDecoderIndex(index)) return;
  g_decoders[index] = {create, destroy};
}

gxGraphicsService::~gxGraphicsService() {
  // The screen surface first, the decoders next, the font engine's shared
  // objects last (the decoders and surfaces may still use fonts' memory).
  delete static_cast<gxSurface*>(m_slots[GX_SERVICE_SCREEN]);
  m_slots[GX_SERVICE_SCREEN] = nullptr;
  for (int i = GX_SERVICE_BMP; i <= GX_SERVICE_WBMP; ++i) {
    if (m_slots[i] && m_decoderDestroy[i]) m_decoderDestroy[i](m_slots[i]);
    m_slots[i] = nullptr;
  }
  for (int i = GX_SERVICE_GLYPH_STORE; i <= GX_SERVICE_MODULE_HOLDER; ++i) {
    auto* record = static_cast<gxSharedStateRecord*>(m_slots[i]);
    if (!record) continue;
    // Cleared before the destroy function runs: a destroy that asks the
    // service again finds no half-destroyed object.
    m_slots[i] = nullptr;
    if (record->destroy) record->destroy(record->object);
    gx_Free(record);
  }
  if (g_instance == this) g_instance = nullptr;
}

void* gxGraphicsService::GetDecoder(int index) {
  if (index == GX_SERVICE_SCREEN) {
    if (!m_slots[index]) m_slots[index] = new (std::nothrow) gxSurface();
    return m_slots[index];
  }
  if (!IsDecoderIndex(index)) return nullptr;
  if (!m_slots[index] && g_decoders[index].create) {
    m_slots[index] = g_decoders[index].create();
    m_decoderDestroy[index] = g_decoders[index].destroy;
  }
  return m_slots[index];
}

gxSurface* gxGraphicsService::GetScreenSurface() { return static_cast<gxSurface*>(GetDecoder(GX_SERVICE_SCREEN)); }

int gxGraphicsService::GetSharedState(int index, void** out, gxSharedCreate create, gxSharedDestroy destroy) {
  if (!out) return 0;
  if (!IsSharedIndex(index)) {
    *out = nullptr;
    return 0;
  }
  if (auto* record = static_cast<gxSharedStateRecord*>(m_slots[index])) {
    *out = record->object;
    return 0;
  }
  *out = nullptr;
  auto* record = static_cast<gxSharedStateRecord*>(gx_Alloc(sizeof(gxSharedStateRecord)));
  if (!record) return 0;
  *record = gxSharedStateRecord{};
  if (create) create(out);
  if (*out && !m_slots[index]) {
    *record = gxSharedStateRecord{*out, create, destroy};
    m_slots[index] = record;
    return 0;
  }
  gx_Free(record);
  // A create that asked for this index again has filled the slot meanwhile:
  // that object is the shared one, the second is ended.
  if (auto* kept = static_cast<gxSharedStateRecord*>(m_slots[index])) {
    if (*out && *out != kept->object && destroy) destroy(*out);
    *out = kept->object;
  }
  return 0;
}
