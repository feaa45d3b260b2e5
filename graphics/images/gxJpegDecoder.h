// The JPEG decoder (image format 3) over libjpeg's 6b interface: a source
// manager reading a middleware stream in 4096-byte blocks and an error
// manager whose exit never returns into the library (every library call
// runs inside a small C-style wrapper holding the jump point). Full-size or
// target-size decodes have the library write rows in the bitmap's layout;
// DecodeSampled hands the data to the raster decoder in the 2D library's
// memory stream (over the stream's own block when it is flat) and lets the
// library scale by 1/2, 1/4 or 1/8 with the fast integer transform and the
// row sampler pick and dither the rest into an RGB565 bitmap. One instance is shared through the graphics service; the
// image source makes private ones for its sampled decodes. UI thread only.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"

class gxRasterBitmap;
class gxRasterMemoryStream;
struct gxJpegState;  // libjpeg's decompressor, error and source managers (gxJpegDecoder.cpp)

// The sampled decoder: libjpeg's scaling plus the row sampler into a raster
// bitmap.
class gxRasterJpegDecoder {
 public:
  // Decodes the JPEG in `stream` (read from its start) into `bitmap`: the
  // configuration is preferredConfig when it is RGB565, ARGB4444 or
  // ARGB8888, else ARGB8888; mode 0 sets only the configuration and size,
  // mode 1 also decodes the pixels. A colour image whose data breaks off
  // keeps the rows decoded so far and is white below them; anything else
  // that fails gives false.
  bool Decode(gxRasterMemoryStream* stream, gxRasterBitmap* bitmap, int32_t preferredConfig, int32_t mode);

  int32_t sampleSize = 1;
  uint8_t dither = 1;
};

class gxJpegDecoder final : public gxImageDecoder {
 public:
  gxJpegDecoder();
  ~gxJpegDecoder() override;                                                        // 0

  // The bitmap, or null: no stream, a length of 0, no header, CMYK or YCCK
  // data, no memory, a pixel store beyond the limit, a grey image whose data
  // breaks off. A colour image whose data breaks off keeps its top rows and
  // is white below.
  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                   // 1
  // 1 with the image size; 0 when no header could be read.
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;             // 2
  // 1 with the size of the header read last (since Reset); else 0.
  int32_t GetSize(gxImageSize* size) override;                                      // 5
  fwResult Reset() override;                                                         // 6

  // Decodes scaled down by sampleSize (below 1 counts as 1) into an RGB565
  // bitmap: *bitmap when given (reallocated to the size), else a new one
  // handed back through it. 1, or 0 on failure (a new bitmap is then freed).
  int32_t DecodeSampled(IMemoryStream* stream, int32_t ignored, int32_t sampleSize, gxBitmap** bitmap);

  bool IsGray() const { return m_gray != 0; }
  bool Failed() const { return m_failed != 0; }
  // Whether a libjpeg decompressor is alive (never once a call returned).
  bool HasLibraryState() const { return m_state != nullptr; }

 private:
  // A decompressor started over the stream, its rows in pixelFormat's layout.
  bool Begin(IMemoryStream* stream, int32_t length, int32_t pixelFormat);
  void DestroyState();

  gxJpegState* m_state = nullptr;
  gxRasterJpegDecoder* m_raster = nullptr;  // owned
  uint8_t m_gray = 0;
  uint8_t m_failed = 0;
  uint8_t m_haveSize = 0;
};

gxImageDecoder* gx_CreateJpegDecoder();
// Gives the graphics service the JPEG decoder's maker for its slot 8 and the
// image source its road for sampled decodes.
void gx_RegisterJpegDecoder();
