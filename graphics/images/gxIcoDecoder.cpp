// The ICO decoder. UI thread.
#include "graphics/images/gxIcoDecoder.h"

#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxBmpDecoder.h"
#include "graphics/images/gxPngDecoder.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

namespace {

constexpr int32_t kBitCountOffset = 14;  // in the information header

inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline uint32_t Be32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Reads up to n bytes at the stream's position into a buffer the caller
// cleared; the number read.
int32_t ReadSome(IMemoryStream* stream, uint8_t* buffer, int32_t n) {
  int32_t done = 0;
  if (!fw_Succeeded(stream->Read(buffer, n, &done)) || done < 0) return 0;
  return done > n ? n : done;
}

typedef fwResult (*PlainRow)(void*, const void*, int32_t);

}  // namespace

gxIcoDecoder::~gxIcoDecoder() {
  --m_users;
  FreePalette();
}

void gxIcoDecoder::FreePalette() {
  if (m_palette && gxActivePalette.entries == m_palette) gx_PublishPalette(nullptr, 0);
  gx_Free(m_palette);
  m_palette = nullptr;
}

void gxIcoDecoder::ClearHeader() {
  std::memset(m_directory, 0, sizeof m_directory);
  std::memset(m_entry, 0, sizeof m_entry);
  m_width = m_height = 0;
  m_position = m_length = 0;
  m_depth = m_rowBytes = m_paletteCount = m_imageCount = 0;
  m_png = false;
  m_bitmap = nullptr;
}

void gxIcoDecoder::UpdatePosition() { m_position = m_stream->Position(); }

bool gxIcoDecoder::ReadDirectory(IMemoryStream* stream, int32_t length) {
  if (!stream) return false;
  ClearHeader();
  FreePalette();
  m_stream = stream;
  stream->Seek(MW_SEEK_START, 0);
  m_length = length;
  m_position = stream->Position();

  if (m_position >= m_length) return false;
  if (ReadSome(stream, m_directory, kDirectoryBytes) != kDirectoryBytes) return false;
  UpdatePosition();
  // Cursors (type 2) and every other type are refused.
  if (Le16(m_directory) != 0 || Le16(m_directory + 2) != 1) return false;
  m_imageCount = Le16(m_directory + 4);

  if (m_position >= m_length || m_imageCount == 0) return false;
  if (ReadSome(stream, m_entry, kEntryBytes) != kEntryBytes) return false;
  UpdatePosition();
  m_width = m_entry[0];  // 0 stays 0 (not 256)
  m_height = m_entry[1];
  for (int32_t i = 1; i < m_imageCount; ++i) {
    if (m_position >= m_length) return false;
    stream->Seek(MW_SEEK_CURRENT, kEntryBytes);
    UpdatePosition();
  }
  // An image stored as PNG data (as most icons now are) has its size in
  // its IHDR chunk: the entry's bytes say 0 for 256.
  m_png = false;
  uint8_t head[24] = {};
  if (m_position < m_length && ReadSome(stream, head, 24) == 24 && std::memcmp(head, kPngSignature, 8) == 0) {
    // PNG data starts with a 13-byte IHDR whose sizes are 1 to 2^31 - 1;
    // anything else is no image.
    const uint32_t w = Be32(head + 16), h = Be32(head + 20);
    if (Be32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4) != 0 || w == 0 || h == 0 || w > 0x7fffffffu ||
        h > 0x7fffffffu)
      return false;
    m_png = true;
    m_width = int32_t(w);
    m_height = int32_t(h);
  }
  stream->Seek(MW_SEEK_START, m_position);
  return true;
}

gxBitmap* gxIcoDecoder::DecodePng(int32_t* frameCount) {
  // The PNG data from behind the directory to the end of the file, read
  // by the PNG decoder from a stream of its own.
  const int32_t bytes = m_length - m_position;
  if (bytes <= 0) return nullptr;
  uint8_t* data = static_cast<uint8_t*>(gx_Alloc(size_t(bytes)));
  if (!data) return nullptr;
  m_stream->Seek(MW_SEEK_START, m_position);
  const int32_t got = ReadSome(m_stream, data, bytes);
  gxBitmap* bitmap = nullptr;
  mwMemoryStream* png = got > 0 ? mw_NewMemoryStream() : nullptr;
  if (png) {
    png->AddRef();
    if (fw_Succeeded(png->Attach(data, got))) {
      gxPngDecoder decoder;
      decoder.SetTargetSize(m_targetWidth, m_targetHeight);
      decoder.SetOutputFormat(m_outputKind);
      int32_t count = 0;
      bitmap = decoder.Decode(png, GX_PIXEL_ARGB8888, got, &count);
      m_scaled = decoder.IsScaled() ? 1 : 0;
      decoder.Reset();
    }
    png->Release();
  }
  gx_Free(data);
  if (!bitmap) return nullptr;
  m_pixelFormat = bitmap->Format();
  if (frameCount) *frameCount = 1;
  return bitmap;
}

bool gxIcoDecoder::ReadInfoHeader() {
  // Without the header there is no bit count: nothing can be decoded.
  if (m_position >= m_length) return false;
  uint8_t info[kInfoHeaderBytes] = {};
  if (ReadSome(m_stream, info, kInfoHeaderBytes) != kInfoHeaderBytes) return false;
  UpdatePosition();
  // The count is read signed and compared unsigned: a negative count is
  // taken as large.
  const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(Le16(info + kBitCountOffset))));
  if (bits <= 1) {
    m_depth = 1;
    m_paletteCount = 2;
  } else if (bits <= 4) {
    m_depth = 4;
    m_paletteCount = 16;
  } else if (bits <= 8) {
    m_depth = 8;
    m_paletteCount = 256;
  } else {
    m_depth = bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
    m_paletteCount = 0;
  }
  m_rowBytes = ((m_depth * m_width + 31) >> 5) * 4;
  return true;
}

bool gxIcoDecoder::ReadPalette() {
  FreePalette();
  const size_t bytes = static_cast<size_t>(m_paletteCount) * 4;
  m_palette = static_cast<uint32_t*>(gx_Alloc(bytes));
  uint8_t* raw = static_cast<uint8_t*>(gx_Alloc(bytes));
  if (!m_palette || !raw) {
    gx_Free(raw);
    FreePalette();
    return false;
  }
  // Entries the stream does not hold read as black.
  std::memset(raw, 0, bytes);
  ReadSome(m_stream, raw, static_cast<int32_t>(bytes));
  UpdatePosition();
  for (int32_t i = 0; i < m_paletteCount; ++i) {
    const uint8_t* e = raw + 4 * i;  // blue, green, red, reserved
    m_palette[i] = 0xff000000u | static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
  }
  gx_Free(raw);
  gx_PublishPalette(m_palette, m_paletteCount);
  return true;
}

uint8_t* gxIcoDecoder::ReadMask(bool* used) {
  *used = false;
  const int32_t maskRowBytes = ((m_width + 31) >> 5) * 4;
  const size_t bytes = static_cast<size_t>(maskRowBytes) * static_cast<size_t>(m_height);
  uint8_t* mask = static_cast<uint8_t*>(gx_Alloc(bytes ? bytes : 1));
  if (!mask) return nullptr;
  // Bytes the stream does not hold stay 0xFF.
  std::memset(mask, 0xff, bytes);
  const int64_t at = int64_t(m_position) + int64_t(m_height) * m_rowBytes;
  if (m_position < m_length && at < m_length) {
    m_stream->Seek(MW_SEEK_START, static_cast<int32_t>(at));
    ReadSome(m_stream, mask, static_cast<int32_t>(bytes));
  }
  for (size_t i = 0; i < bytes && !*used; ++i) *used = mask[i] != 0xff;
  return mask;
}

bool gxIcoDecoder::DecodeRows(gxStillRows& rows, const uint8_t* mask) {
  PlainRow plain = nullptr;
  switch (m_depth) {
    case 1: plain = gx_RowIndex1ToArgb; break;
    case 4: plain = gx_RowIndex4ToArgb; break;
    case 8: plain = gx_RowIndex8ToArgb; break;
    case 16: plain = gx_Row555ToArgb; break;
    default: break;  // 24 and 32 below
  }
  uint8_t* row = static_cast<uint8_t*>(gx_Alloc(static_cast<size_t>(m_rowBytes)));
  if (!row) return false;
  const int32_t maskRowBytes = ((m_width + 31) >> 5) * 4;
  for (int32_t y = 0; y < m_height; ++y) {
    // Rows lie bottom-up behind the palette; bytes a short file lacks read
    // as 0 (never what an earlier row or the heap held).
    std::memset(row, 0, static_cast<size_t>(m_rowBytes));
    m_stream->Seek(MW_SEEK_START, m_position + (m_height - 1 - y) * m_rowBytes);
    ReadSome(m_stream, row, m_rowBytes);
    uint8_t* dst = rows.Row(y);
    if (plain)
      plain(dst, row, m_width);
    else if (m_depth == 24)
      gx_RowRgbToArgb(dst, row, m_width, GX_ORDER_BGR, false);
    else
      gx_RowArgbToPremul(dst, row, m_width, false);
    if (mask) {
      // A set bit makes the pixel transparent. The bitmap is premultiplied,
      // so a transparent pixel is 0 as a whole: a colour left beside alpha
      // 0 would be added to whatever the icon is drawn over.
      const uint8_t* bits = mask + static_cast<size_t>(m_height - 1 - y) * maskRowBytes;
      for (int32_t x = 0; x < m_width; ++x)
        if (bits[x >> 3] & (0x80 >> (x & 7))) std::memset(dst + 4 * x, 0, 4);
    }
    rows.Commit(y);
  }
  gx_Free(row);
  return true;
}

gxBitmap* gxIcoDecoder::Decode(IMemoryStream* stream, int32_t, int32_t streamLength, int32_t* frameCount) {
  if (!stream || streamLength <= 0) return nullptr;
  if (!ReadDirectory(stream, streamLength)) return nullptr;
  if (m_png) return DecodePng(frameCount);
  if (!ReadInfoHeader()) return nullptr;
  m_pixelFormat = GX_PIXEL_ARGB8888;
  gxStillRows rows;
  if (!rows.Begin(*this, m_width, m_height, m_pixelFormat)) return nullptr;
  m_scaled = rows.Scaled() ? 1 : 0;
  if (m_paletteCount != 0 && !ReadPalette()) return nullptr;
  if (frameCount) *frameCount = 1;
  // The mask is read before the rows so that the rows carry it when they
  // go through the row map: both are mapped the same way.
  bool masked = false;
  uint8_t* mask = nullptr;
  if (m_depth != 32) {
    mask = ReadMask(&masked);
    if (!mask) return nullptr;
  }
  const bool ok = DecodeRows(rows, masked ? mask : nullptr);
  gx_Free(mask);
  if (!ok) return nullptr;
  return rows.Take();
}

int32_t gxIcoDecoder::ReadHeader(IMemoryStream* stream, gxImageSize* size) {
  if (!stream || !size) return 0;
  if (!ReadDirectory(stream, stream->Size())) return 0;
  size->width = m_width;
  size->height = m_height;
  return 1;
}

int32_t gxIcoDecoder::GetSize(gxImageSize* size) {
  if (!m_stream || !size) return 0;
  size->width = m_width;
  size->height = m_height;
  return 1;
}

fwResult gxIcoDecoder::Reset() {
  FreePalette();
  ClearHeader();
  m_stream = nullptr;
  gxImageDecoder::Reset();  // target size and scaled flag
  return GX_OK;
}

gxImageDecoder* gx_CreateIcoDecoder() { return new (std::nothrow) gxIcoDecoder(); }

void gx_RegisterIcoDecoder() {
  gxGraphicsService::RegisterDecoder(GX_SERVICE_ICO, &gx_MakeDecoderWord<gx_CreateIcoDecoder>,
                                     &gx_DestroyDecoderWord);
}
