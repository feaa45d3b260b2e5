// The decoder contract shared by every image decoder (PNG, MNG, ICO, GIF,
// LZW image, JPEG, BMP, WBMP): the base fields, the eleven operations and
// what each must answer. The graphics service keeps one shared instance per
// format and the image source drives it; between two images the instance is
// reset. Beside the contract: the published palette, the row converters,
// the shared LZW tables and the scaled row sampler (their own headers,
// included here so a decoder needs one include). UI thread only.
//
// Calling order used by the image source: fetch the shared decoder;
// optionally SetTargetSize; SetOutputFormat; DecodeFrame for frame 0 (again
// with headerOnly = 1 to come back behind frame 0); DecodeNextFrame for the
// frames wanted; Reset when done. ReadHeader is always followed by Reset.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "graphics/images/gxActivePalette.h"
#include "graphics/images/gxLzwTables.h"
#include "graphics/images/gxRowConverters.h"
#include "graphics/images/gxRowSampler.h"

class gxBitmap;       // graphics/service/gxBitmap.h
class IMemoryStream;  // middleware/services/mwMemoryStream.h (also mwStreamReader)

// The size record of ReadHeader and GetSize: width and height.
struct gxImageSize {
  int32_t width;
  int32_t height;
};

class gxImageDecoder {
 public:
  // Every base field zero except users = 1.
  gxImageDecoder() = default;
  gxImageDecoder(const gxImageDecoder&) = delete;
  gxImageDecoder& operator=(const gxImageDecoder&) = delete;

  // 0: deleting destructor; a derived destructor lowers the user count by one.
  virtual ~gxImageDecoder() = default;
  // 1: rewinds the stream (origin 1, offset 0), decodes the first frame into
  // a bitmap it creates (a gxFrameBitmap for frame-based formats; at the
  // target size when the scaled flag is set) and writes the number of frames
  // (1 for still images). The caller owns the bitmap; null on failure.
  // streamLength is the stream's Size() (slot 8).
  virtual gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength, int32_t* frameCount) = 0;
  // 2: 1 with the image width and height; 0 on failure. May leave library
  // state behind: the caller resets afterwards.
  virtual int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) = 0;
  // 3: header only: no bitmap; otherwise slot 1 with the first four arguments.
  virtual gxBitmap* DecodeFrame(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                                int32_t* frameCount, uint8_t headerOnly);
  // 4: the next frame as a new bitmap (skip = 1: the caller already holds
  // it or passes over it). Still images: none.
  virtual gxBitmap* DecodeNextFrame(uint8_t skip);
  // 5: 1 with the size of the image (or frame) read last; 0 when none was read.
  virtual int32_t GetSize(gxImageSize* size) = 0;
  // 6: releases what the last decode left and clears the target size and
  // the scaled flag. The base answers FW_OK, the decoders GX_OK.
  virtual fwResult Reset();
  // 7
  virtual void SetTargetSize(int32_t width, int32_t height);
  // 8: handed to the constructor of every bitmap the decoder creates.
  virtual void SetOutputFormat(int32_t kind);
  // 9, 10: bookkeeping only; nothing destroys a decoder at 0.
  virtual void AddUser();
  virtual void RemoveUser();

  int32_t TargetWidth() const { return m_targetWidth; }
  int32_t TargetHeight() const { return m_targetHeight; }
  bool IsScaled() const { return m_scaled != 0; }
  int32_t OutputKind() const { return m_outputKind; }
  int32_t Users() const { return m_users; }

 protected:
  int32_t m_targetWidth = 0;   // 0 = natural size
  int32_t m_targetHeight = 0;  // 0 = natural size
  // Set by a decoder when a target size is set and differs from the image
  // size; rows then go through the bitmap's row map.
  uint8_t m_scaled = 0;
  int32_t m_outputKind = 0;
  int32_t m_users = 1;

  // The state every decoder begins with, in this order; a size slot shared
  // by several decoders reads the first two.
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_pixelFormat = 0;             // gxPixelFormat of the bitmap to create
  IMemoryStream* m_stream = nullptr;     // not owned
  gxBitmap* m_bitmap = nullptr;          // being decoded; handed to the caller
};
