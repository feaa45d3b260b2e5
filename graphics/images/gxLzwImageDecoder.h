// The LZW image decoder (image format 14, graphics-service decoder 10): a
// small palette format of at most 255 x 255 pixels and one frame: a 3-byte
// header (width, height, and flags laid out like a GIF image descriptor's),
// an optional colour table with a transparent index, and GIF-style LZW data
// in length-prefixed sub-blocks, decoded by the shared LZW core in its
// image dialect (gxLzwDecoder, GX_LZW_IMAGE). Images without colour entries
// use the built-in palette gxLzwImageDefaultPalette. One instance is shared
// through the graphics service. UI thread only.
//
// Layout: width, height, flags (bit 7: a table block follows; bits 0-2:
// table bits - 1); with bit 7, a signed 16-bit marker (entries of red,
// green, blue follow when it is above 0) and a signed 16-bit transparent
// index (negative: none); then the LZW minimum code size (at most 11) and
// the sub-blocks, rows top to bottom. 16-bit fields are little-endian.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"
#include "graphics/images/gxLzwDecoder.h"

class gxStillRows;

// The built-in palette: 256 distinct opaque colours as red, green, blue.
extern const uint8_t gxLzwImageDefaultPalette[256][3];

class gxLzwImageDecoder final : public gxImageDecoder {
 public:
  gxLzwImageDecoder() = default;
  ~gxLzwImageDecoder() override;  // 0

  // Null for a null stream, a width or height of 0, a minimum code size
  // above 11, a pixel format outside 0-2, or no memory. A transparent
  // image decodes to format 0 whatever was asked; data that ends early
  // leaves the later rows with the indices decoded last.
  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                      // 1
  // The width and height bytes (either may be 0); 0 when the stream does
  // not hold them.
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;                // 2
  // The two bytes read again from the stream given last.
  int32_t GetSize(gxImageSize* size) override;                                         // 5
  // Frees the palette and the LZW state (the shared tables with it) and
  // forgets the stream.
  fwResult Reset() override;                                                           // 6

  // The last decode.
  uint8_t Flags() const { return m_flags; }
  int32_t TransparentIndex() const { return m_transparentIndex; }
  int32_t ColorCount() const { return m_colorCount; }
  int32_t PixelFormat() const { return m_pixelFormat; }
  const uint32_t* Palette() const { return m_palette; }
  bool HasLzwState() const { return m_lzw.IsReady(); }

 private:
  uint8_t ReadByteOrZero();
  bool ReadSizeBytes(IMemoryStream* stream, gxImageSize* size);
  bool ReadImageHeader();
  // The table block: the marker (0 without the block), colours and the
  // transparent index.
  int32_t ReadColorTable();
  bool StartImageData();
  bool DecodeImage(gxStillRows& rows);
  void FreePalette();

  uint8_t m_flags = 0;
  int32_t m_tableBits = 0;
  int32_t m_colorCount = 0;
  uint32_t m_colorMask = 0;
  uint8_t m_noColorTable = 1;
  int32_t m_transparentIndex = -1;
  uint32_t* m_palette = nullptr;  // 256 ARGB entries, owned; published as gxActivePalette
  gxLzwDecoder m_lzw{GX_LZW_IMAGE};
};

gxImageDecoder* gx_CreateLzwImageDecoder();
// Gives the graphics service the LZW image decoder's maker for its slot 10.
void gx_RegisterLzwImageDecoder();
