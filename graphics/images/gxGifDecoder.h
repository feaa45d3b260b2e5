// The GIF decoder (image format 15, graphics-service decoder 6): GIF 87a
// and 89a, still and animated, read from a middleware stream with the
// shared LZW decompressor (gxLzwDecoder, GIF dialect). Decode gives the
// first frame and counts the others by decoding them without keeping their
// rows; DecodeNextFrame gives the following frames one by one, each a
// gxFrameBitmap with its position, size, delay (ms), disposal and the
// logical screen size; DecodeFrame with headerOnly comes back behind the
// first frame. A transparent frame is decoded to ARGB8888 and keeps that
// format for the frames after it. One instance is shared through the
// graphics service. UI thread only.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"
#include "graphics/images/gxLzwDecoder.h"

class gxFrameBitmap;

class gxGifDecoder final : public gxImageDecoder {
 public:
  gxGifDecoder() = default;
  ~gxGifDecoder() override;  // 0

  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                      // 1
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;                // 2
  // headerOnly: back behind the first frame (the next DecodeNextFrame gives
  // frame 1); writes the frame count and returns no bitmap.
  gxBitmap* DecodeFrame(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength, int32_t* frameCount,
                        uint8_t headerOnly) override;                                  // 3
  // skip 1: reads past the next frame and returns none.
  gxBitmap* DecodeNextFrame(uint8_t skip) override;                                    // 4
  // The size of the image descriptor read last.
  int32_t GetSize(gxImageSize* size) override;                                         // 5
  fwResult Reset() override;                                                           // 6

  // State of the last decode (for callers and tests).
  int32_t FrameCount() const { return m_frameCount; }
  int32_t ScreenWidth() const { return m_screenWidth; }
  int32_t ScreenHeight() const { return m_screenHeight; }
  int32_t PixelFormat() const { return m_pixelFormat; }
  int32_t ErrorCode() const { return m_lzw.Error(); }
  int32_t ShortBlocks() const { return m_lzw.ShortBlocks(); }
  uint32_t Transparency() const { return m_transparency; }
  int32_t ColorCount() const { return m_colorCount; }
  const uint32_t* GlobalTable() const { return m_globalTable; }
  bool HasLzwState() const { return m_lzw.IsReady(); }

 private:
  uint8_t ReadByteOrZero();
  int32_t ReadBytes(uint8_t* into, int32_t count);
  bool ReadScreenDescriptor();
  bool ReadHeaderAndTables();
  // The steps of Decode up to the header and the global table.
  bool BeginDecode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength);
  bool ReadColorTable(uint32_t* table);
  bool ReadExtension();
  bool ReadImageDescriptor(bool isFirst);
  bool SkipToNextImage();
  bool DecodeFirstFrame();
  void ClearFrameState();
  bool RewindAfterFirstFrame();
  // Steps 2-5 of a frame: the bitmap, the palette and the rows.
  gxFrameBitmap* DecodeCurrentFrame();
  bool DecodeFrameRows(gxFrameBitmap* frame);
  bool StartImageData(bool discard);
  bool SkipImageData();
  bool NextRow();
  // Frames counted from the first descriptor on, by skipping them all.
  int32_t CountFrames();
  void FreeTables();
  void RememberCount(IMemoryStream* stream, int32_t length);
  bool CountIsFor(IMemoryStream* stream, int32_t length) const;

  int32_t m_streamLength = 0;
  int32_t m_frameWidth = 0;
  uint8_t m_tableBits = 0;
  uint32_t m_colorMask = 0;
  uint8_t m_noColorTable = 1;
  // The transparency word's flag bit, beside the index in the low byte.
  static constexpr uint32_t kTransparent = 1u << 31;
  uint32_t m_transparency = 0;  // 0, or kTransparent | transparent index
  uint32_t m_gcFlags = 0;
  int32_t m_rowsDone = 0;
  int32_t m_delay = 0;  // hundredths of a second
  int32_t m_frameCount = 0;
  uint8_t m_header[13] = {};
  int32_t m_screenWidth = 0;
  int32_t m_screenHeight = 0;
  // The global table's shape from the header.
  uint8_t m_globalBits = 0;
  uint8_t m_globalPresent = 0;
  // The image descriptor (a width or height of 0 already replaced).
  int32_t m_left = 0;
  int32_t m_top = 0;
  int32_t m_descWidth = 0;
  int32_t m_descHeight = 0;
  uint8_t m_descFlags = 0;
  int32_t m_colorCount = 0;
  uint32_t* m_globalTable = nullptr;  // 256 ARGB entries, owned
  uint32_t* m_localTable = nullptr;   // 256 ARGB entries, owned
  int32_t m_pass = 4;
  int32_t m_currentRow = 0;
  gxLzwDecoder m_lzw{GX_LZW_GIF};
  // The stream whose frames m_frameCount counts.
  IMemoryStream* m_countedStream = nullptr;
  int32_t m_countedLength = -1;
  uint8_t m_countedHeader[13] = {};
};

// A new decoder with every base field zero and users = 1; null without memory.
gxImageDecoder* gx_CreateGifDecoder();
// Gives the graphics service the GIF decoder's maker for its slot 6 (format
// 15); called once at the graphics side's installation.
void gx_RegisterGifDecoder();
