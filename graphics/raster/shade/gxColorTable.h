// The colour table of 8-bit index bitmaps (premultiplied ARGB8888 colours
// with a lazily built RGB565 copy) and the row decoder of run-length index
// bitmaps. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/pixels/gxRefCounted.h"

class gxFlattenReader;
class gxFlattenWriter;

class gxColorTable : public gxRefCounted {
 public:
  static constexpr uint8_t kOpaque = 0x01;  // every colour is opaque

  // A table of `count` colours (copied); null without memory.
  static gxColorTable* Create(const uint32_t* colors, uint16_t count, uint8_t flags);
  // Count, flags and the colours from a reader; null when the bytes are
  // short or memory is missing.
  static gxColorTable* CreateFromReader(gxFlattenReader& reader);
  ~gxColorTable() override;

  // Words: count, flags, then the colours.
  bool Flatten(gxFlattenWriter& writer) const;
  // The RGB565 copy (built once), or null when a colour is translucent or
  // memory is missing.
  const uint16_t* Lock16();

  uint16_t Count() const { return m_count; }
  uint8_t Flags() const { return m_flags; }
  const uint32_t* Colors() const { return m_colors; }

 private:
  gxColorTable() = default;
  uint32_t* m_colors = nullptr;
  uint16_t* m_colors16 = nullptr;
  uint16_t m_count = 0;
  uint8_t m_flags = 0;
};

// Decodes `count` pixels of a run-length row after skipping `skip` pixels.
// Packets: c < 128 repeats the next byte c + 1 times; c >= 128 copies the
// next c - 127 bytes. Never reads past `packedLength` bytes.
void gx_DecodeRunRow(uint8_t* dst, int skip, int count, const uint8_t* packed, size_t packedLength);
