// The glyph cache of one descriptor over its scaler context.
#include "graphics/fonts/gxScalerCache.h"

#include <cstring>
#include <new>

#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/geometry/gxPath.h"

namespace {
// Serves glyph records, images and outlines for one descriptor out of a single record, image
// buffer and path. Both hashes point at that same record, so a hit also checks that it still
// carries the key; looking up another glyph refills it and makes older entries stale. A record has
// to be filled before its image or path is asked for, and those last only until the next glyph
// takes the shared storage.
inline uint32_t HashSlot(uint32_t key) { return (key ^ (key >> 22)) & 63; }
}  // namespace

gxScalerCache* gxScalerCache::Create(const gxDescriptor* descriptor) {
  uint32_t length = 0;
  if (!descriptor || !descriptor->FindEntry(gxDescriptor::kScalerTag, &length)) return nullptr;
  gxScalerCache* cache = new (std::nothrow) gxScalerCache();
  if (!cache) return nullptr;
  for (Slot& s : cache->m_charHash) s = {kEmptyKey, nullptr};
  if (!cache->SetDescriptor(descriptor)) {
    delete cache;
    return nullptr;
  }
  cache->m_scaler = gxFreeTypeScaler::Create(cache->Descriptor());
  if (!cache->m_scaler) {
    delete cache;
    return nullptr;
  }
  // Computed once here and copied out by GetFontMetrics; the null skips the x values, so the five
  // kept are the vertical ones.
  cache->m_scaler->ComputeFontMetrics(nullptr, cache->m_fontMetrics);
  return cache;
}

gxScalerCache::~gxScalerCache() {
  delete m_scaler;
  gx_Free(m_image);
  delete m_path;
}

void gxScalerCache::FillMetrics(gxGlyph* g) {
  g->metrics = 0;
  m_scaler->GetMetrics(g);
}

void gxScalerCache::FillAdvance(gxGlyph* g) {
  m_scaler->ComputeAdvance(g);
  // Marks the record as holding an advance only, so a later hash hit goes through Remeasured and
  // gets full metrics before its size is used.
  g->maskFormat = GX_GLYPH_REMEASURE;
}

gxGlyph* gxScalerCache::Remeasured(gxGlyph* g) {
  if (g->maskFormat == GX_GLYPH_REMEASURE || g->metrics == -1) {
    // The image and path belong to the earlier metrics; left set, GetGlyphImage and GetGlyphPath
    // would return them unchanged.
    g->image = nullptr;
    g->path = nullptr;
    g->metrics = 0;
    m_scaler->GetMetrics(g);
  }
  return g;
}

gxGlyph* gxScalerCache::Fill(uint32_t key) {
  gxGlyph* g = &m_glyph;
  g->image = nullptr;
  g->path = nullptr;
  g->code = key;
  g->metrics = 0;
  m_scaler->GetMetrics(g);
  ++metricsLookups;
  return g;
}

gxGlyph* gxScalerCache::LookupGlyph(uint32_t character, gxFixed x, gxFixed y) {
  const uint32_t key = gx_GlyphKey(m_scaler->CharToGlyphId(character), x, y);
  Slot& slot = m_charHash[HashSlot(key)];
  if (slot.key == key && Holds(slot.glyph, key)) return Remeasured(slot.glyph);
  slot.key = key;
  slot.glyph = Fill(key);
  return slot.glyph;
}

gxGlyph* gxScalerCache::LookupGlyphById(uint16_t id, gxFixed x, gxFixed y) {
  const uint32_t key = gx_GlyphKey(id, x, y);
  gxGlyph*& slot = m_idHash[HashSlot(key)];
  if (Holds(slot, key)) return Remeasured(slot);
  slot = Fill(key);
  return slot;
}

const void* gxScalerCache::GetGlyphImage(gxGlyph* g) {
  if (g->width == 0 || g->image) return g->image;
  size_t size = size_t(gx_GlyphRowBytes(g->width, g->maskFormat)) * g->height;
  if (g->maskFormat == GX_GLYPH_LIT) size *= 3;
  if (size == 0 || size > 0x7fffffff) return nullptr;
  if (!m_image) {
    const gxGlyphScalerRec& rec = m_scaler->Rec();
    const int64_t s = (int64_t(gx_FixedMul(rec.textSize, rec.matrixScaleX)) + 0x8000) >> 16;
    const size_t square = s > 0 && s < 0x8000 ? size_t(s * s) : 0;
    // The first buffer holds at least the square of the scaled text size: 20-pixel text starts
    // with 400 bytes, so a small first glyph does not force a new allocation for the next one.
    const size_t bytes = size > square ? size : square;
    m_image = static_cast<uint8_t*>(gx_Alloc(bytes));
    if (!m_image) return nullptr;
    m_imageBytes = uint32_t(bytes);
  } else if (size > m_imageBytes) {
    gx_Free(m_image);
    // Zeroed before the allocation: if that fails, null buffer and zero size agree and the next
    // call starts afresh.
    m_imageBytes = 0;
    m_image = static_cast<uint8_t*>(gx_Alloc(size));
    if (!m_image) return nullptr;
    m_imageBytes = uint32_t(size);
  }
  // Cleared for every image: renderers that draw over it (frames, path
  // effects) and rows narrower than their row bytes see no earlier glyph.
  std::memset(m_image, 0, size);
  g->image = m_image;
  m_scaler->GetImage(g);
  return g->image;
}

const gxPath* gxScalerCache::GetGlyphPath(gxGlyph* g) {
  if (g->width == 0 || g->path) return g->path;
  if (!m_path) {
    m_path = new (std::nothrow) gxPath();
    if (!m_path) return nullptr;
  }
  m_path->Reset();
  g->path = m_path;
  m_scaler->GetPath(g, nullptr, m_path, nullptr);
  return m_path;
}

void gxScalerCache::GetFontMetrics(gxFixed out[5]) { std::memcpy(out, m_fontMetrics, sizeof m_fontMetrics); }

gxRegisteredCache* gx_ScalerCacheMaker(const gxDescriptor* descriptor) { return gxScalerCache::Create(descriptor); }
