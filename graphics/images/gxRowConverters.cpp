// The row converters shared by the decoders. UI thread.
#include "graphics/images/gxRowConverters.h"

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxActivePalette.h"

namespace {

// Converts decoded rows pixel by pixel into 32-bit, 24-bit or 16-bit pixels. Words are assembled
// from single bytes, so rows need no alignment and the byte order does not depend on the machine.
// The converters load a pixel, premultiply it where the source carries alpha, change its width and
// then store it or OR it in. Indexed rows look their colours up in gxActivePalette, so a palette
// has to be published before those calls. The functions keep nothing between calls.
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

// OR-ing relies on the destination being zero where no pass has written yet; bits already there
// would mix with the new colour.
inline void Put32(uint8_t* p, uint32_t v, bool orInto) { Store32(p, orInto ? Load32(p) | v : v); }
inline void Put16(uint8_t* p, uint16_t v, bool orInto) {
  Store16(p, orInto ? static_cast<uint16_t>(Load16(p) | v) : v);
}
inline void Put8(uint8_t* p, uint32_t v, bool orInto) {
  *p = static_cast<uint8_t>(orInto ? (*p | v) : v);
}
// Red goes first here, whereas Store32 puts blue at the lowest address.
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
  // The comparison is unsigned. Palette has already ruled out a negative count, which would
  // otherwise pass as a huge one.
  return i < static_cast<uint32_t>(count) ? pal[i] : 0;
}
// For a byte 0xa5, pixel 0 gives 0xa and pixel 1 gives 0x5.
inline uint32_t Nibble(const uint8_t* s, int32_t i) { return (i & 1) ? s[i >> 1] & 0x0f : s[i >> 1] >> 4; }
// Pixel 10 is bit 5 of byte 1: 10 >> 3 is 1, and 7 - 2 is 5.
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
    // The word 0x80ff0000 becomes 0x80800000 and then 0x8000 as RGB565, which has no room for
    // alpha, hence the separate alpha row. A source word with alpha 0 turns into 0, so OR-ing it
    // changes nothing.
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

namespace {

// Premultiplies one word: red and blue in one multiplication, green and
// alpha's lane in another, each lane by the (t + (t >> 8)) >> 8 rule (a
// lane's c * a + 128 stays below 65536, so lanes never carry into each other).
inline uint32_t PremulWord(uint32_t v) {
  const uint32_t a = v >> 24;
  if (a == 255) return v;
  if (a == 0) return 0;
  // For 0x80ff4020 the two lanes hold 0x80001080 here, and the next line reduces them to red 0x80
  // and blue 0x10; with green 0x20 the result is 0x80802010.
  uint32_t rb = (v & 0x00ff00ffu) * a + 0x00800080u;
  // The outer mask removes red's low byte, which the shift moves into the gap above blue.
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  uint32_t g = ((v >> 8) & 0xffu) * a + 0x80u;
  g = ((g + (g >> 8)) >> 8) & 0xffu;
  return a << 24 | rb | g << 8;
}

}  // namespace

fwResult gx_RowArgbToPremul(void* dst, const void* src, int32_t count, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  if (orInto) {
    // The two rows must differ here: in place, a straight colour would be OR-ed with its own
    // premultiplied value.
    for (int32_t i = 0; i < count; ++i) Put32(d + 4 * i, PremulWord(Load32(s + 4 * i)), true);
  } else {
    // Source and destination may be the same row.
    for (int32_t i = 0; i < count; ++i) Store32(d + 4 * i, PremulWord(Load32(s + 4 * i)));
  }
  return GX_OK;
}

fwResult gx_RowRgbTo565(void* dst, const void* src, int32_t count, int32_t order, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int r, b;
  Order(order, &r, &b);
  // Green is the middle byte in both orders. Red 255, green 128 and blue 0 give 0xfc00.
  for (int32_t i = 0; i < count; ++i, s += 3) Put16(d + 2 * i, gx_Rgb565(s[r], s[1], s[b]), orInto);
  return GX_OK;
}

fwResult gx_RowRgbToRgb(void* dst, const void* src, int32_t count, int32_t order, bool orInto) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  int r, b;
  Order(order, &r, &b);
  for (int32_t i = 0; i < count; ++i, s += 3, d += 3) {
    // The three bytes are read before any is written, so without orInto a row can be reordered in
    // place.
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
    // Alpha is 255 even for black, so an OR pass makes each pixel it covers opaque. The output is
    // wider than the input, so the rows cannot share a start: storing pixel 0 would overwrite the
    // first byte of pixel 1.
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
    // Blue stays put while red and green move up one bit, which leaves green's new lowest bit 0:
    // 0x7fff becomes 0xffdf. A set bit 15 is dropped by the cast.
    Store16(d + 2 * i, static_cast<uint16_t>((v & 0x1f) + ((v & 0xffe0) << 1)));
  }
  return GX_OK;
}

fwResult gx_Row555ToRgb(void* dst, const void* src, int32_t count) {
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i, d += 3) {
    const uint32_t v = Load16(s + 2 * i);
    // The five bits move to the top of the byte and the low three stay 0, so the full value 31
    // becomes 248, not 255.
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
    // Same widening as in gx_Row555ToRgb, with alpha 255: 0x7fff becomes 0xfff8f8f8.
    Store32(d + 4 * i, 0xff000000u | ((v >> 10) & 0x1f) << 19 | ((v >> 5) & 0x1f) << 11 | (v & 0x1f) << 3);
  }
  return GX_OK;
}

namespace {

// Indexed rows: the index of pixel i, a writer of one converted colour,
// and whether entries are premultiplied by their own alpha first.
inline uint32_t Index1(const uint8_t* s, int32_t i) { return Bit(s, i); }
inline uint32_t Index4(const uint8_t* s, int32_t i) { return Nibble(s, i); }
inline uint32_t Index8(const uint8_t* s, int32_t i) { return s[i]; }
inline void Write565(uint8_t* d, int32_t i, uint32_t c) { Store16(d + 2 * i, gx_ArgbTo565(c)); }
inline void WriteRgb(uint8_t* d, int32_t i, uint32_t c) { PutRgb(d + 3 * i, c); }
inline void WriteArgb(uint8_t* d, int32_t i, uint32_t c) { Store32(d + 4 * i, c); }

// The index reader, the writer and the premultiply choice are template arguments, so one loop
// serves 1-, 4- and 8-bit rows. The default key -1 matches no pixel, since the index readers give
// 0 to 255 at the widest.
template <uint32_t (*Index)(const uint8_t*, int32_t), void (*Write)(uint8_t*, int32_t, uint32_t), bool kPremul>
fwResult ConvertIndexed(void* dst, const void* src, int32_t count, int32_t key = -1, uint8_t* alpha = nullptr) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t index = Index(s, i);
    uint32_t c = 0;
    // The key is compared before the palette is read, so a keyed pixel is 0 whatever its entry
    // holds.
    if (static_cast<int32_t>(index) != key) c = kPremul ? gx_PremultiplyArgb(Entry(pal, n, index)) : Entry(pal, n, index);
    Write(d, i, c);
    // The alpha comes from the converted colour, so keyed pixels and indices past the palette get
    // 0 too.
    if (alpha) alpha[i] = static_cast<uint8_t>(c >> 24);
  }
  return GX_OK;
}

}  // namespace

// 1-bit indices: the entry as it is.
fwResult gx_RowIndex1To565(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index1, Write565, false>(dst, src, count);
}
fwResult gx_RowIndex1ToRgb(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index1, WriteRgb, false>(dst, src, count);
}
fwResult gx_RowIndex1ToArgb(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index1, WriteArgb, false>(dst, src, count);
}

// 4- and 8-bit indices: the entry premultiplied by its own alpha.
fwResult gx_RowIndex4To565(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index4, Write565, true>(dst, src, count);
}
fwResult gx_RowIndex4ToRgb(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index4, WriteRgb, true>(dst, src, count);
}
fwResult gx_RowIndex4ToArgb(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index4, WriteArgb, true>(dst, src, count);
}
// A key outside 0 to 15 matches no pixel, and the row then converts as in gx_RowIndex4ToArgb.
fwResult gx_RowIndex4KeyToArgb(void* dst, const void* src, int32_t count, int32_t key) {
  return ConvertIndexed<Index4, WriteArgb, true>(dst, src, count, key);
}
fwResult gx_RowIndex8To565(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index8, Write565, true>(dst, src, count);
}
fwResult gx_RowIndex8ToRgb(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index8, WriteRgb, true>(dst, src, count);
}
fwResult gx_RowIndex8ToArgb(void* dst, const void* src, int32_t count) {
  return ConvertIndexed<Index8, WriteArgb, true>(dst, src, count);
}
fwResult gx_RowIndex8KeyTo565(void* dst, const void* src, int32_t count, uint8_t* alpha, int32_t key) {
  return ConvertIndexed<Index8, Write565, true>(dst, src, count, key, alpha);
}
fwResult gx_RowIndex8KeyToRgb(void* dst, const void* src, int32_t count, uint8_t* alpha, int32_t key) {
  return ConvertIndexed<Index8, WriteRgb, true>(dst, src, count, key, alpha);
}
fwResult gx_RowIndex8KeyToArgb(void* dst, const void* src, int32_t count, int32_t key) {
  return ConvertIndexed<Index8, WriteArgb, true>(dst, src, count, key);
}

fwResult gx_RowIndex8AlphaToArgb(void* dst, const void* src, int32_t count, const uint8_t* alpha) {
  int32_t n;
  const uint32_t* pal = Palette(&n);
  if (!pal) return GX_FAIL;
  uint8_t* d = static_cast<uint8_t*>(dst);
  const uint8_t* s = static_cast<const uint8_t*>(src);
  for (int32_t i = 0; i < count; ++i) {
    // Without an alpha row the pixels count as opaque.
    const uint32_t a = alpha ? alpha[i] : 255;
    // The entry's own alpha is replaced, not multiplied. Entry 0xff336699 with alpha 0x80 becomes
    // 0x80336699 and is stored as 0x801a334d.
    const uint32_t e = s[i] < static_cast<uint32_t>(n) ? (pal[s[i]] & 0x00ffffffu) | a << 24 : 0;
    Store32(d + 4 * i, gx_PremultiplyArgb(e));
  }
  return GX_OK;
}

fwResult gx_ClearTransparent565(void* row, uint8_t* alpha, int32_t count, uint32_t colour) {
  uint8_t* d = static_cast<uint8_t*>(row);
  // The colour is reduced to RGB565 first, so its alpha is ignored and close colours match too:
  // 0xf80307 and 0xff0000 both give 0xf800.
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
  // d advances in the loop header so that the continue below moves on to the next pixel as well.
  for (int32_t i = 0; i < count; ++i, d += 3) {
    const uint32_t v = 0xff000000u | static_cast<uint32_t>(d[0]) << 16 | static_cast<uint32_t>(d[1]) << 8 | d[2];
    if (v != colour) continue;
    d[0] = d[1] = d[2] = 0;
    if (alpha) alpha[i] = 0;
  }
  return GX_OK;
}
