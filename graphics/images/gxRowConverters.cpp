// The row converters shared by the decoders. UI thread.
#include "graphics/images/gxRowConverters.h"

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxActivePalette.h"

namespace {

inline uint32_t Load32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void Store32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline uint16_t Load16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(uint8_t* p, uint32_t v, bool orInto) { Store32(p, orInto ? Load32(p) | v : v); }
inline void Put16(uint8_t* p, uint16_t v, bool orInto) {
  Store16(p, orInto ? static_cast<uint16_t>(Load16(p) | v) : v);
}
inline void Put8(uint8_t* p, uint32_t v, bool orInto) {
  *p = static_cast<uint8_t>(orInto ? (*p | v) : v);
}
inline void PutRgb(uint8_t* p, uint32_t argb) {
  p[0] = static_cast<uint8_t>(argb >> 16);
  p[1] = static_cast<uint8_t>(argb >> 8);
  p[2] = static_cast<uint8_t>(argb);
}

// The published palette, or null when none is.
inline const uint32_t* Palette(int32_t* count) {
  *count = gxActivePalette.count;
  if (!gxActivePalette.entries || gxActivePalette.count <= 0) return nullptr;
  return gxActivePalette.entries;
}
// Entry i, or 0 for an index the palette does not have.
inline uint32_t Entry(const uint32_t* pal, int32_t count, uint32_t i) {
  return i < static_cast<uint32_t>(count) ? pal[i] : 0;
}
inline uint32_t Nibble(const uint8_t* s, int32_t i) { return (i & 1) ? s[i >> 1] & 0x0f : s[i >> 1] >> 4; }
inline uint32_t Bit(const uint8_t* s, int32_t i) { return (s[i >> 3] >> (7 - (i & 7))) & 1; }

// Byte offsets of red and blue in a 3-byte source of the given order.
inline void Order(int32_t order, int* r, int* b) {
  if (order == GX_ORDER_RGB) {
    *r = 0;
    *b = 2;
  } else {
    *r = 2;
    *b = 0;
  }
}

}  // namespace

fwResult gx_RowArgbTo565(void* dst, const void* src, int32_t count, uint8_t* alpha, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = gx_PremultiplyArgb(Load32(s + 4 * i));
    Put16(d + 2 * i, gx_ArgbTo565(c), orInto);
    if (alpha) Put8(alpha + i, c >> 24, orInto);
  }
  return GX_OK;
}

fwResult gx_RowArgbToRgb(void* dst, const void* src, int32_t count, uint8_t* alpha, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = gx_PremultiplyArgb(Load32(s + 4 * i));
    uint8_t* p = d + 3 * i;
    Put8(p, (c >> 16) & 0xff, orInto);
    Put8(p + 1, (c >> 8) & 0xff, orInto);
    Put8(p + 2, c & 0xff, orInto);
    if (alpha) Put8(alpha + i, c >> 24, orInto);
  }
  return GX_OK;
}

fwResult gx_RowArgbToPremul(void* dst, const void* src, int32_t count, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (orInto) {
    for (int32_t i = 0; i < count; ++i) Put32(d + 4 * i, gx_PremultiplyArgb(Load32(s + 4 * i)), true);
  } else {
    for (int32_t i = 0; i < count; ++i) Store32(d + 4 * i, gx_PremultiplyArgb(Load32(s + 4 * i)));
  }
  return GX_OK;
}

fwResult gx_RowRgbTo565(void* dst, const void* src, int32_t count, int32_t order, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int r, b;
  Order(order, &r, &b);
  for (int32_t i = 0; i < count; ++i, s += 3) Put16(d + 2 * i, gx_Rgb565(s[r], s[1], s[b]), orInto);
  return GX_OK;
}

fwResult gx_RowRgbToRgb(void* dst, const void* src, int32_t count, int32_t order, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int r, b;
  Order(order, &r, &b);
  for (int32_t i = 0; i < count; ++i, s += 3, d += 3) {
    const uint8_t R = s[r], G = s[1], B = s[b];
    Put8(d, R, orInto);
    Put8(d + 1, G, orInto);
    Put8(d + 2, B, orInto);
  }
  return GX_OK;
}

fwResult gx_RowRgbToArgb(void* dst, const void* src, int32_t count, int32_t order, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int r, b;
  Order(order, &r, &b);
  for (int32_t i = 0; i < count; ++i, s += 3) {
    const uint32_t v = 0xff000000u | static_cast<uint32_t>(s[r]) << 16 | static_cast<uint32_t>(s[1]) << 8 | s[b];
    Put32(d + 4 * i, v, orInto);
  }
  return GX_OK;
}

fwResult gx_Row555To565(void* dst, const void* src, int32_t count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t v = Load16(s + 2 * i);
    Store16(d + 2 * i, static_cast<uint16_t>((v & 0x1f) + ((v & 0xffe0) << 1)));
  }
  return GX_OK;
}

fwResult gx_Row555ToRgb(void* dst, const void* src, int32_t count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i, d += 3) {
    const uint32_t v = Load16(s + 2 * i);
    d[0] = static_cast<uint8_t>((v >> 7) & 0xf8);
    d[1] = static_cast<uint8_t>((v >> 2) & 0xf8);
    d[2] = static_cast<uint8_t>((v << 3) & 0xff);
  }
  return GX_OK;
}

fwResult gx_Row555ToArgb(void* dst, const void* src, int32_t count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t v = Load16(s + 2 * i);
    Store32(d + 4 * i, 0xff000000u | ((v >> 10) & 0x1f) << 19 | ((v >> 5) & 0x1f) << 11 | (v & 0x1f) << 3);
  }
  return GX_OK;
}

// 1-bit indices: the entry as it is.
fwResult gx_RowIndex1To565(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) Store16(d + 2 * i, gx_ArgbTo565(Entry(pal, n, Bit(s, i))));
  return GX_OK;
}

fwResult gx_RowIndex1ToRgb(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) PutRgb(d + 3 * i, Entry(pal, n, Bit(s, i)));
  return GX_OK;
}

fwResult gx_RowIndex1ToArgb(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) Store32(d + 4 * i, Entry(pal, n, Bit(s, i)));
  return GX_OK;
}

// 4-bit indices: the entry premultiplied by its own alpha.
fwResult gx_RowIndex4To565(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i)
    Store16(d + 2 * i, gx_ArgbTo565(gx_PremultiplyArgb(Entry(pal, n, Nibble(s, i)))));
  return GX_OK;
}

fwResult gx_RowIndex4ToRgb(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) PutRgb(d + 3 * i, gx_PremultiplyArgb(Entry(pal, n, Nibble(s, i))));
  return GX_OK;
}

fwResult gx_RowIndex4ToArgb(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) Store32(d + 4 * i, gx_PremultiplyArgb(Entry(pal, n, Nibble(s, i))));
  return GX_OK;
}

fwResult gx_RowIndex4KeyToArgb(void* dst, const void* src, int32_t count, int32_t key) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t index = Nibble(s, i);
    Store32(d + 4 * i, static_cast<int32_t>(index) == key ? 0 : gx_PremultiplyArgb(Entry(pal, n, index)));
  }
  return GX_OK;
}

fwResult gx_RowIndex8To565(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) Store16(d + 2 * i, gx_ArgbTo565(gx_PremultiplyArgb(Entry(pal, n, s[i]))));
  return GX_OK;
}

fwResult gx_RowIndex8ToRgb(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) PutRgb(d + 3 * i, gx_PremultiplyArgb(Entry(pal, n, s[i])));
  return GX_OK;
}

fwResult gx_RowIndex8ToArgb(void* dst, const void* src, int32_t count) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) Store32(d + 4 * i, gx_PremultiplyArgb(Entry(pal, n, s[i])));
  return GX_OK;
}

fwResult gx_RowIndex8AlphaToArgb(void* dst, const void* src, int32_t count, const uint8_t* alpha) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t a = alpha ? alpha[i] : 255;
    const uint32_t e = s[i] < static_cast<uint32_t>(n) ? (pal[s[i]] & 0x00ffffffu) | a << 24 : 0;
    Store32(d + 4 * i, gx_PremultiplyArgb(e));
  }
  return GX_OK;
}

fwResult gx_RowIndex8KeyTo565(void* dst, const void* src, int32_t count, uint8_t* alpha, int32_t key) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = s[i] == key ? 0 : gx_PremultiplyArgb(Entry(pal, n, s[i]));
    Store16(d + 2 * i, gx_ArgbTo565(c));
    if (alpha) alpha[i] = static_cast<uint8_t>(c >> 24);
  }
  return GX_OK;
}

fwResult gx_RowIndex8KeyToRgb(void* dst, const void* src, int32_t count, uint8_t* alpha, int32_t key) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t c = s[i] == key ? 0 : gx_PremultiplyArgb(Entry(pal, n, s[i]));
    PutRgb(d + 3 * i, c);
    if (alpha) alpha[i] = static_cast<uint8_t>(c >> 24);
  }
  return GX_OK;
}

fwResult gx_RowIndex8KeyToArgb(void* dst, const void* src, int32_t count, int32_t key) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i)
    Store32(d + 4 * i, s[i] == key ? 0 : gx_PremultiplyArgb(Entry(pal, n, s[i])));
  return GX_OK;
}

fwResult gx_ClearTransparent565(void* row, uint8_t* alpha, int32_t count, uint32_t colour) {
  uint8_t* d = static_cast<uint8_t*>(row);
  const uint16_t key = gx_ArgbTo565(colour);
  for (int32_t i = 0; i < count; ++i) {
    if (Load16(d + 2 * i) != key) continue;
    Store16(d + 2 * i, 0);
    if (alpha) alpha[i] = 0;
  }
  return GX_OK;
}

fwResult gx_ClearTransparent888(void* row, uint8_t* alpha, int32_t count, uint32_t colour) {
  uint8_t* d = static_cast<uint8_t*>(row);
  for (int32_t i = 0; i < count; ++i, d += 3) {
    const uint32_t v = 0xff000000u | static_cast<uint32_t>(d[0]) << 16 | static_cast<uint32_t>(d[1]) << 8 | d[2];
    if (v != colour) continue;
    d[0] = d[1] = d[2] = 0;
    if (alpha) alpha[i] = 0;
  }
  return GX_OK;
}
