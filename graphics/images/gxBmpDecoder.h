// The BMP decoder (image format 2): uncompressed Windows bitmaps of 1, 4, 8,
// 16, 24 or 32 bits per pixel, a 14-byte file header, an information header
// of 40 bytes or more (versions 4 and 5 give 108 and 124), a palette and
// bottom-up rows padded to 4 bytes, written into a
// gxBitmap with the shared row converters. Also the row target the
// still-image decoders (BMP, WBMP, JPEG) write through. One instance is
// shared through the graphics service. UI thread only.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"

// Where a still-image decoder puts its rows: the bitmap it creates (at the
// target size through the bitmap's nearest-neighbour row map when a target
// is set and differs from the image) and, when scaled, the converted row the
// converters fill first. The bitmap is deleted with the helper unless taken.
class gxStillRows {
 public:
  gxStillRows() = default;
  ~gxStillRows();
  gxStillRows(const gxStillRows&) = delete;
  gxStillRows& operator=(const gxStillRows&) = delete;

  // Creates the bitmap of `decoder`'s output kind for an image of width x
  // height in pixelFormat; false without memory or beyond the pixel-store
  // limit.
  bool Begin(const gxImageDecoder& decoder, int32_t width, int32_t height, int32_t pixelFormat);
  // Where the converter writes row y (width pixels of the bitmap's format).
  uint8_t* Row(int32_t y);
  // Hands the converted row y to the bitmap when scaled.
  void Commit(int32_t y);
  // The bitmap, the caller's from now on (row map freed).
  gxBitmap* Take();

  bool Scaled() const { return m_scaled; }
  gxBitmap* Bitmap() const { return m_bitmap; }

 private:
  gxBitmap* m_bitmap = nullptr;
  uint8_t* m_scratch = nullptr;
  int32_t m_rowBytes = 0;  // source width x bytes per pixel
  bool m_scaled = false;
};

// The graphics service keeps its decoders as untyped words (always the base
// pointer): a maker for a decoder creator, and the one destroy function.
template <gxImageDecoder* (*Create)()>
void* gx_MakeDecoderWord() {
  return static_cast<void*>(Create());
}
void gx_DestroyDecoderWord(void* decoder);

class gxBmpDecoder final : public gxImageDecoder {
 public:
  gxBmpDecoder() = default;
  ~gxBmpDecoder() override;                                                         // 0

  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                   // 1
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;             // 2
  int32_t GetSize(gxImageSize* size) override;                                      // 5
  fwResult Reset() override;                                                         // 6

  int32_t BitCount() const { return m_bitCount; }
  int32_t RowBytes() const { return m_rowBytes; }
  int32_t PaletteCount() const { return m_paletteCount; }
  const uint32_t* Palette() const { return m_palette; }

 private:
  // Both headers from the stream's start; false for a short header, a type
  // other than "BM", compression, or a width or height of 0 or less.
  bool ReadHeaders(IMemoryStream* stream);
  // The palette of bit counts up to 8 (read at offset 54), published.
  bool ReadPalette();
  bool DecodeRows(gxStillRows& rows);
  void FreePalette();

  uint8_t m_bitCount = 0;
  int32_t m_rowBytes = 0;
  int32_t m_colorsUsed = 0;
  int32_t m_paletteOffset = 54;  // behind the information header
  int32_t m_dataOffset = -1;     // the rows' offset; -1: behind the palette
  int32_t m_paletteCount = 0;
  uint8_t* m_rawPalette = nullptr;  // blue, green, red, reserved
  uint32_t* m_palette = nullptr;    // ARGB, published as gxActivePalette
};

gxImageDecoder* gx_CreateBmpDecoder();
// Gives the graphics service the BMP decoder's maker for its slot 5.
void gx_RegisterBmpDecoder();
