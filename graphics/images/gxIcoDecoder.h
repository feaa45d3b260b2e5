// The ICO decoder (image format 13, graphics-service decoder 7): the first
// image of a Windows icon file, PNG data or uncompressed, of 1, 4, 8, 16, 24 or 32 bits
// per pixel, decoded into a 32-bit premultiplied ARGB gxBitmap (at the
// target size through the bitmap's row map when one is set). The 1-bit AND
// mask becomes alpha (a mask of all ones is ignored; 32-bit images carry
// their own alpha and their mask is not read). One instance is shared
// through the graphics service. UI thread only.
//
// The image is taken to follow the directory directly (the entry's offset
// and size are not used) and its size is the first entry's width and
// height bytes (0 stays 0). An image stored as PNG data is recognised by
// its signature, sized by its IHDR chunk and decoded by the PNG decoder.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"

class gxStillRows;

class gxIcoDecoder final : public gxImageDecoder {
 public:
  static constexpr int32_t kDirectoryBytes = 6;
  static constexpr int32_t kEntryBytes = 16;
  static constexpr int32_t kInfoHeaderBytes = 40;

  gxIcoDecoder() = default;
  ~gxIcoDecoder() override;                                                         // 0

  // pixelFormat is ignored: icons always decode to format 0. Null for a
  // null stream, a length of 0, a directory that is not an icon's (reserved
  // 0, type 1, at least one image), a stream that ends before the 40-byte
  // information header, or no memory.
  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                   // 1
  // 1 and the first entry's width and height; 0 for what Decode refuses
  // before the information header.
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;             // 2
  int32_t GetSize(gxImageSize* size) override;                                      // 5
  fwResult Reset() override;                                                         // 6

  // The last header read.
  int32_t Depth() const { return m_depth; }
  int32_t RowBytes() const { return m_rowBytes; }
  int32_t PaletteCount() const { return m_paletteCount; }
  int32_t ImageCount() const { return m_imageCount; }
  const uint32_t* Palette() const { return m_palette; }

 private:
  // Directory and first entry from the stream's start, the other entries
  // skipped; `length` bounds every read.
  bool ReadDirectory(IMemoryStream* stream, int32_t length);
  // The information header behind the directory: the depth class from its
  // bit count, the row size and the palette size.
  bool ReadInfoHeader();
  // The palette behind the information header, published.
  bool ReadPalette();
  // The AND mask behind the colour rows (height rows, bottom first); null
  // without memory. *used is false when every byte is 0xFF.
  uint8_t* ReadMask(bool* used);
  bool DecodeRows(gxStillRows& rows, const uint8_t* mask);
  // The PNG image behind the directory (m_png); null when it fails.
  gxBitmap* DecodePng(int32_t* frameCount);
  void ClearHeader();
  void FreePalette();
  void UpdatePosition();

  uint8_t m_directory[kDirectoryBytes] = {};
  uint8_t m_entry[kEntryBytes] = {};
  int32_t m_position = 0;  // behind the last header read
  int32_t m_length = 0;
  int32_t m_depth = 0;
  int32_t m_rowBytes = 0;
  int32_t m_paletteCount = 0;
  int32_t m_imageCount = 0;
  uint32_t* m_palette = nullptr;  // ARGB, owned; published as gxActivePalette
  bool m_png = false;             // the first image is PNG data
};

gxImageDecoder* gx_CreateIcoDecoder();
// Gives the graphics service the ICO decoder's maker for its slot 7.
void gx_RegisterIcoDecoder();
