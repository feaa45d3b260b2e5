// The published palette: one process-wide {entries, count} pair that a
// decoder sets before converting palette-index rows and that the palette
// row converters read. Nothing clears it; it is valid only while the
// decoder that published it keeps the entries. UI thread only.
#pragma once

#include <cstdint>

struct gxPaletteRef {
  const uint32_t* entries;  // ARGB words (alpha in bits 24-31)
  int32_t count;
};

extern gxPaletteRef gxActivePalette;

inline void gx_PublishPalette(const uint32_t* entries, int32_t count) {
  gxActivePalette.entries = entries;
  gxActivePalette.count = count;
}
