// Colour tables and run-length rows.
#include "graphics/raster/shade/gxColorTable.h"

#include <cstring>
#include <new>

#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"

// Keeps palettes as 32-bit colours with an optional RGB565 copy, and unpacks run-length rows of
// palette indexes. Create allocates and fills the table, and CreateFromReader goes through it with
// no colours before storing its own words. The table owns both arrays and frees them on
// destruction; Lock16 makes the second one on first use. The row decoder is independent of the
// table and works only on the bytes it is given.
gxColorTable* gxColorTable::Create(const uint32_t* colors, uint16_t count, uint8_t flags) {
  gxColorTable* table = new (std::nothrow) gxColorTable();
  if (!table) return nullptr;
  if (count) {
    table->m_colors = static_cast<uint32_t*>(gx_Alloc(size_t(count) * 4));
    if (!table->m_colors) {
      table->Unref();
      return nullptr;
    }
    if (colors)
      std::memcpy(table->m_colors, colors, size_t(count) * 4);
    else
      std::memset(table->m_colors, 0, size_t(count) * 4);
  }
  table->m_count = count;
  table->m_flags = flags;
  return table;
}

gxColorTable* gxColorTable::CreateFromReader(gxFlattenReader& reader) {
  uint32_t count = reader.ReadU32();
  uint32_t flags = reader.ReadU32();
  // Checked before allocating: the count must fit 16 bits, and the bytes for every colour must be
  // there, so the loop below cannot run short.
  if (reader.Failed() || count > 0xffff || reader.Remaining() < size_t(count) * 4) return nullptr;
  gxColorTable* table = Create(nullptr, uint16_t(count), uint8_t(flags));
  if (!table) return nullptr;
  for (uint32_t i = 0; i < count; ++i) table->m_colors[i] = reader.ReadU32();
  return table;
}

gxColorTable::~gxColorTable() {
  gx_Free(m_colors);
  gx_Free(m_colors16);
}

bool gxColorTable::Flatten(gxFlattenWriter& writer) const {
  if (!writer.Write32(m_count) || !writer.Write32(m_flags)) return false;
  uint8_t* p = static_cast<uint8_t*>(writer.Reserve(uint32_t(m_count) * 4));
  // An empty table may get a null pointer and still succeed, as there is nothing to store.
  if (!p && m_count) return false;
  for (uint32_t i = 0; i < m_count; ++i) gx_StoreLE32(p + 4 * i, m_colors[i]);
  return true;
}

const uint16_t* gxColorTable::Lock16() {
  // A table without the opaque flag has no 16-bit form. Callers must accept null, as Index8
  // fetching does by packing colours one by one.
  if (!(m_flags & kOpaque)) {
    gx_Free(m_colors16);
    m_colors16 = nullptr;
    return nullptr;
  }
  if (!m_colors16 && m_count) {
    m_colors16 = static_cast<uint16_t*>(gx_Alloc(size_t(m_count) * 2));
    if (!m_colors16) return nullptr;
    for (uint32_t i = 0; i < m_count; ++i) {
      uint32_t c = m_colors[i];
      // Each shift drops a channel straight into its place: 0xff8040c0 gives 0x8000, 0x0200 and
      // 0x0018, together 0x8218.
      m_colors16[i] = uint16_t(((c >> 8) & 0xf800) | ((c >> 5) & 0x07e0) | ((c >> 3) & 0x001f));
    }
  }
  return m_colors16;
}

// ------------------------------------------------------- run-length rows

namespace {

inline void Fill(uint8_t* dst, uint8_t value, int n) {
  if (n <= 15) {
    for (int i = 0; i < n; ++i) dst[i] = value;
  } else {
    std::memset(dst, value, size_t(n));
  }
}

inline void Copy(uint8_t* dst, const uint8_t* src, int n) {
  if (n <= 15) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    std::memcpy(dst, src, size_t(n));
  }
}

}  // namespace

// The bytes 02 AA 81 10 20 mean AA three times, then the literals 10 and 20. With skip 1 and count
// 3 the output is AA AA 10. If the packets end early, the rest of `dst` is left as it was.
void gx_DecodeRunRow(uint8_t* dst, int skip, int count, const uint8_t* packed, size_t packedLength) {
  const uint8_t* p = packed;
  const uint8_t* end = packed + packedLength;
  if (skip < 0) skip = 0;
  while (count > 0 && p < end) {
    const int c = *p++;
    if (c < 128) {
      if (p >= end) return;
      int n = c + 1;
      const uint8_t value = *p++;
      // A packet lying wholly in the skipped part uses up `skip` and writes nothing; a partly
      // skipped one is shortened below.
      if (skip >= n) {
        skip -= n;
        continue;
      }
      n -= skip;
      skip = 0;
      if (n > count) n = count;
      Fill(dst, value, n);
      dst += n;
      count -= n;
    } else {
      int n = c - 127;
      const int available = int(end - p);
      const uint8_t* literal = p;
      // The read position moves over the whole literal, even if only part is wanted, but at most
      // to the end of the data.
      p += n < available ? n : available;
      if (n > available) n = available;
      if (skip >= n) {
        skip -= n;
        continue;
      }
      literal += skip;
      n -= skip;
      skip = 0;
      if (n > count) n = count;
      Copy(dst, literal, n);
      dst += n;
      count -= n;
    }
  }
}
