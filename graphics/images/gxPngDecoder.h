// The PNG decoder (image format 16): reads PNG data from a middleware
// stream through libpng and writes the image into a gxBitmap with the
// shared row converters. Colour images without transparency keep the
// caller's pixel format; anything with an alpha channel or tRNS becomes
// ARGB8888 premultiplied. One instance is shared through the graphics
// service. UI thread only.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"

struct gxPngState;  // libpng's structures and the decode's scratch (gxPngDecoder.cpp)

class gxPngDecoder final : public gxImageDecoder {
 public:
  gxPngDecoder() = default;
  ~gxPngDecoder() override;                                                         // 0

  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                   // 1
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;             // 2
  int32_t GetSize(gxImageSize* size) override;                                      // 5: no stream is recorded: 0
  fwResult Reset() override;                                                         // 6

  // Header fields of the last read (for callers and tests).
  int32_t BitDepth() const { return m_bitDepth; }
  int32_t ColorType() const { return m_colorType; }
  int32_t Interlace() const { return m_interlace; }
  int32_t RowMode() const { return m_rowMode; }
  int32_t PaletteSize() const { return m_paletteSize; }
  int32_t ColorCount() const { return m_colorCount; }
  const uint32_t* Palette() const { return m_palette; }
  // Whether libpng's structures or scratch rows are alive (never after a
  // decode or header read has returned).
  bool HasLibraryState() const { return m_state != nullptr; }

 private:
  friend struct gxPngRun;
  void DestroyState();

  gxPngState* m_state = nullptr;  // read and info structures, alive until Reset
  int32_t m_bitDepth = 0;
  int32_t m_colorType = 0;
  int32_t m_interlace = 0;
  int32_t m_paletteSize = 0;
  int32_t m_rowMode = 0;     // 16 true colour, 8 eight-bit indices, 4 four-bit, 1 one-bit
  int32_t m_colorCount = 0;
  uint32_t* m_palette = nullptr;  // published as gxActivePalette
};

// The creator the graphics service's decoder table uses for format 16: a
// new decoder with every base field zero and users = 1; null without memory.
gxImageDecoder* gx_CreatePngDecoder();
// Gives the graphics service the PNG decoder's maker for its slot 11 (format
// 16); called once at the graphics side's installation.
void gx_RegisterPngDecoder();
