// Row converters: each turns one decoded row of `count` pixels into the
// pixels of a gxBitmap row (format 0 ARGB8888 premultiplied, 1 RGB888
// bytes red, green, blue, 2 RGB565) and answers GX_OK. Straight loops,
// no allocation. UI thread only (the palette converters read the published
// palette, gxActivePalette).
//
// Rows are byte rows with no alignment asked: an ARGB word is the
// little-endian 32-bit value 0xAARRGGBB (bytes blue, green, red, alpha), an
// RGB565 or 5-5-5 pixel a little-endian 16-bit value.
//
// With `orInto` set, results are OR-ed into the destination (and the alpha
// row) instead of stored: the passes of an interlaced image merge into a
// cleared bitmap that way.
//
// Premultiplying: c' = (t + (t >> 8)) >> 8 with t = c * a + 128.
// RGB565 from 8-bit channels: (r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3.
//
// Palette converters answer GX_FAIL without touching the destination
// when no palette is published (null entries or count 0). An index at or
// beyond the published count gives colour 0 (and alpha 0); the palette is
// never read past its count.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

// Byte order of 3-byte sources: 2 = red, green, blue; anything else = blue,
// green, red.
constexpr int32_t GX_ORDER_RGB = 2;
constexpr int32_t GX_ORDER_BGR = 3;

inline uint32_t gx_Premultiply(uint32_t c, uint32_t a) {
  const uint32_t t = c * a + 128;
  return (t + (t >> 8)) >> 8;
}
inline uint32_t gx_PremultiplyArgb(uint32_t argb) {
  const uint32_t a = argb >> 24;
  if (a == 255) return argb;
  return a << 24 | gx_Premultiply((argb >> 16) & 0xff, a) << 16 | gx_Premultiply((argb >> 8) & 0xff, a) << 8 |
         gx_Premultiply(argb & 0xff, a);
}
inline uint16_t gx_Rgb565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>((r & 0xf8) << 8 | (g & 0xfc) << 3 | b >> 3);
}
inline uint16_t gx_ArgbTo565(uint32_t argb) { return gx_Rgb565((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff); }

// ARGB words (not premultiplied) to RGB565 / RGB bytes / premultiplied ARGB;
// the alpha byte goes to `alpha` when one is given.
fwResult gx_RowArgbTo565(void* dst, const void* src, int32_t count, uint8_t* alpha, bool orInto);
fwResult gx_RowArgbToRgb(void* dst, const void* src, int32_t count, uint8_t* alpha, bool orInto);
fwResult gx_RowArgbToPremul(void* dst, const void* src, int32_t count, bool orInto);

// Three-byte pixels in the given order.
fwResult gx_RowRgbTo565(void* dst, const void* src, int32_t count, int32_t order, bool orInto);
fwResult gx_RowRgbToRgb(void* dst, const void* src, int32_t count, int32_t order, bool orInto);
fwResult gx_RowRgbToArgb(void* dst, const void* src, int32_t count, int32_t order, bool orInto);

// 16-bit 5-5-5 pixels.
fwResult gx_Row555To565(void* dst, const void* src, int32_t count);
fwResult gx_Row555ToRgb(void* dst, const void* src, int32_t count);
fwResult gx_Row555ToArgb(void* dst, const void* src, int32_t count);

// 1-bit indices, most significant bit first.
fwResult gx_RowIndex1To565(void* dst, const void* src, int32_t count);
fwResult gx_RowIndex1ToRgb(void* dst, const void* src, int32_t count);
fwResult gx_RowIndex1ToArgb(void* dst, const void* src, int32_t count);

// 4-bit indices, high nibble first (an odd count leaves the low nibble of
// the last byte unused). Entries are premultiplied by their own alpha (no
// change for opaque entries), so a translucent palette gives the
// premultiplied pixels a format 0 bitmap holds.
fwResult gx_RowIndex4To565(void* dst, const void* src, int32_t count);
fwResult gx_RowIndex4ToRgb(void* dst, const void* src, int32_t count);
fwResult gx_RowIndex4ToArgb(void* dst, const void* src, int32_t count);
// 0 for the key index, else the (premultiplied) entry.
fwResult gx_RowIndex4KeyToArgb(void* dst, const void* src, int32_t count, int32_t key);

// 8-bit indices: the entry premultiplied by its own alpha, as RGB565, RGB
// bytes or ARGB.
fwResult gx_RowIndex8To565(void* dst, const void* src, int32_t count);
fwResult gx_RowIndex8ToRgb(void* dst, const void* src, int32_t count);
fwResult gx_RowIndex8ToArgb(void* dst, const void* src, int32_t count);
// The entry's colour with the alpha row's byte as alpha, premultiplied.
fwResult gx_RowIndex8AlphaToArgb(void* dst, const void* src, int32_t count, const uint8_t* alpha);
// Key: colour 0 and alpha 0; else the premultiplied entry, its alpha to the
// alpha row (when one is given).
fwResult gx_RowIndex8KeyTo565(void* dst, const void* src, int32_t count, uint8_t* alpha, int32_t key);
fwResult gx_RowIndex8KeyToRgb(void* dst, const void* src, int32_t count, uint8_t* alpha, int32_t key);
// Key: 0; else the premultiplied entry.
fwResult gx_RowIndex8KeyToArgb(void* dst, const void* src, int32_t count, int32_t key);

// Every RGB565 pixel equal to the colour (0xAARRGGBB) converted to RGB565
// becomes 0 and its alpha byte 0.
fwResult gx_ClearTransparent565(void* row, uint8_t* alpha, int32_t count, uint32_t colour);
// Every 3-byte pixel whose 0xff000000 | b0 << 16 | b1 << 8 | b2 equals the
// colour becomes three zero bytes and its alpha byte 0 (a colour whose alpha
// is not 255 never matches).
fwResult gx_ClearTransparent888(void* row, uint8_t* alpha, int32_t count, uint32_t colour);
