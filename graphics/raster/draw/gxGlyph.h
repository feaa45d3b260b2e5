// What the paint's text operations need of glyph caches: the glyph record,
// the cache's lookups, and the host that finds the cache of a paint (the
// font host installs it; until then no cache is found and text measures 0).
// UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxPath;
class gxPaint;
class gxMatrix;

struct gxGlyph {
  uint32_t code;        // character or glyph id
  int32_t metrics;      // -1 when only the advance is valid
  gxFixed advanceX;
  gxFixed advanceY;
  uint16_t width;
  uint16_t height;
  int16_t top;
  int16_t left;
  int8_t rsbDelta;      // hinting deltas in 1/64 pixel
  int8_t lsbDelta;
  void* image;
  gxPath* path;
  uint8_t maskFormat;   // 0 one bit, 1 eight bits, 2 three planes; 255 to measure again
};

class gxGlyphCache {
 public:
  virtual ~gxGlyphCache() = default;
  // The single scratch record the metrics procedures fill.
  virtual gxGlyph* ScratchGlyph() = 0;
  // The scaler context's full metrics and advance-only operations.
  virtual void FillMetrics(gxGlyph* glyph) = 0;
  virtual void FillAdvance(gxGlyph* glyph) = 0;
  // Cached records for sub-pixel positions (pen fractions in 16.16).
  virtual gxGlyph* LookupGlyph(uint32_t character, gxFixed fx, gxFixed fy) = 0;
  virtual gxGlyph* LookupGlyphById(uint16_t id, gxFixed fx, gxFixed fy) = 0;
  virtual const gxPath* GetGlyphPath(gxGlyph* glyph) = 0;
  // The glyph's coverage image, rendered when the record has none; null
  // when there is nothing to draw.
  virtual const void* GetGlyphImage(gxGlyph* glyph) { return glyph->image; }
  // top, ascent, descent, bottom, leading
  virtual void GetFontMetrics(gxFixed out[5]) = 0;

  uint32_t metricsLookups = 0;
  uint32_t advanceLookups = 0;
};

// The font host's entry points for glyph caches.
struct gxGlyphCacheHost {
  // The cache for the paint's text settings under a device matrix (may be
  // null), made when none matches; null when none can be had.
  gxGlyphCache* (*acquire)(const gxPaint& paint, const gxMatrix* matrix);
  void (*release)(gxGlyphCache* cache);
};
void gx_SetGlyphCacheHost(const gxGlyphCacheHost* host);

// The registry's 64-slot hash of a descriptor checksum.
inline uint32_t gx_GlyphCacheSlot(uint32_t h) {
  uint32_t a = h ^ (h >> 6);
  a = h ^ (a >> 8);
  a = h ^ (a >> 8);
  a = h ^ (a >> 8);
  return a & 63;
}
