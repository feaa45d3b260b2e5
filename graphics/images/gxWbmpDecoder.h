// The WBMP decoder (image format 4): wireless bitmaps of type 0, a header
// of multi-byte integers and rows of one bit per pixel, most significant
// bit first, 1 white and 0 black, written into a gxBitmap through a
// two-entry published palette. One instance is shared through the graphics
// service. UI thread only.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"

class gxWbmpDecoder final : public gxImageDecoder {
 public:
  gxWbmpDecoder() = default;
  ~gxWbmpDecoder() override;                                                        // 0

  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                   // 1
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;             // 2
  int32_t GetSize(gxImageSize* size) override;                                      // 5
  fwResult Reset() override;                                                         // 6

  const uint32_t* Palette() const { return m_palette; }

  // One multi-byte integer at the stream's position: 7 bits a byte, most
  // significant group first, bit 7 set on every byte but the last. The
  // value gathered so far when the stream ends (or `limit`, the stream
  // length, is reached) after a continuation byte; false for a value that
  // does not fit in 32 bits.
  static bool ReadMultiByteInt(IMemoryStream* stream, int32_t limit, uint32_t* value);

 private:
  // Type, fixed header byte, width and height from the stream's start;
  // false unless the type is 0 and the size is one a bitmap can hold.
  bool ReadHeaders(IMemoryStream* stream);

  uint32_t* m_palette = nullptr;  // black, white; published as gxActivePalette
};

gxImageDecoder* gx_CreateWbmpDecoder();
// Gives the graphics service the WBMP decoder's maker for its slot 12.
void gx_RegisterWbmpDecoder();
