// The BMP decoder and the still-image decoders' row target. UI thread.
#include "graphics/images/gxBmpDecoder.h"

#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

// ---------------------------------------------------------------- rows

gxStillRows::~gxStillRows() {
  gx_Free(m_scratch);
  if (m_bitmap && m_scaled) m_bitmap->FreeRowMap();
  delete m_bitmap;
}

bool gxStillRows::Begin(const gxImageDecoder& decoder, int32_t width, int32_t height, int32_t pixelFormat) {
  const int32_t tw = decoder.TargetWidth(), th = decoder.TargetHeight();
  m_scaled = tw != 0 && th != 0 && (tw != width || th != height);
  m_bitmap = new (std::nothrow) gxBitmap(decoder.OutputKind());
  if (!m_bitmap) return false;
  if (m_bitmap->Allocate(m_scaled ? tw : width, m_scaled ? th : height, pixelFormat, GX_ALLOC_LIMITED) != GX_OK)
    return false;
  if (!m_scaled) return true;
  if (m_bitmap->Resize(width, height) != FW_OK) return false;
  const uint64_t bytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(m_bitmap->BytesPerPixel());
  if (bytes > 0x7fffffff) return false;
  m_rowBytes = static_cast<int32_t>(bytes);
  m_scratch = static_cast<uint8_t*>(gx_Alloc(static_cast<size_t>(bytes)));
  if (!m_scratch) return false;
  std::memset(m_scratch, 0, static_cast<size_t>(bytes));
  return true;
}

uint8_t* gxStillRows::Row(int32_t y) {
  if (m_scaled) return m_scratch;
  return m_bitmap->Pixels() +
         static_cast<size_t>(y) * static_cast<size_t>(m_bitmap->Width()) * static_cast<size_t>(m_bitmap->BytesPerPixel());
}

void gxStillRows::Commit(int32_t y) {
  if (m_scaled) m_bitmap->SetPixelRow(y, m_scratch, m_rowBytes);
}

gxBitmap* gxStillRows::Take() {
  gxBitmap* b = m_bitmap;
  if (b && m_scaled) b->FreeRowMap();
  m_bitmap = nullptr;
  return b;
}

// ---------------------------------------------------------------- BMP

namespace {

constexpr int32_t kFileHeader = 14;
constexpr int32_t kInfoHeader = 40;

inline uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Reads exactly n bytes at the stream's position; a short read clears the
// bytes that did not come and answers false.
bool ReadFully(IMemoryStream* stream, uint8_t* buffer, int32_t n) {
  int32_t done = 0;
  if (!fw_Succeeded(stream->Read(buffer, n, &done)) || done < 0) done = 0;
  if (done < n) std::memset(buffer + done, 0, static_cast<size_t>(n - done));
  return done == n;
}

// The palette converters by bit count (1, 4, 8) and pixel format.
typedef fwResult (*PlainRow)(void*, const void*, int32_t);
const PlainRow kIndexed[3][3] = {
    {gx_RowIndex1ToArgb, gx_RowIndex1ToRgb, gx_RowIndex1To565},
    {gx_RowIndex4ToArgb, gx_RowIndex4ToRgb, gx_RowIndex4To565},
    {gx_RowIndex8ToArgb, gx_RowIndex8ToRgb, gx_RowIndex8To565},
};
const PlainRow k555[3] = {gx_Row555ToArgb, gx_Row555ToRgb, gx_Row555To565};

}  // namespace

gxBmpDecoder::~gxBmpDecoder() {
  --m_users;
  FreePalette();
}

void gxBmpDecoder::FreePalette() {
  if (m_palette && gxActivePalette.entries == m_palette) gx_PublishPalette(nullptr, 0);
  gx_Free(m_palette);
  gx_Free(m_rawPalette);
  m_palette = nullptr;
  m_rawPalette = nullptr;
  m_paletteCount = 0;
}

bool gxBmpDecoder::ReadHeaders(IMemoryStream* stream) {
  if (!stream) return false;
  m_stream = stream;
  if (!fw_Succeeded(stream->Seek(MW_SEEK_START, 0))) return false;
  uint8_t file[kFileHeader];
  if (!ReadFully(stream, file, kFileHeader) || Le16(file) != 0x4D42) return false;
  uint8_t info[kInfoHeader];
  if (!ReadFully(stream, info, kInfoHeader) || Le32(info + 16) != 0) return false;
  // Later headers (52, 56, 108 or 124 bytes: masks, colour space, profile)
  // begin like the 40-byte one: the palette follows the header's own size,
  // and the rows lie at the file header's data offset when that is behind
  // the header and inside the file (else right behind the palette).
  const uint32_t infoSize = Le32(info);
  m_paletteOffset = kFileHeader + (infoSize > kInfoHeader && infoSize <= 0x1000 ? int32_t(infoSize) : kInfoHeader);
  const uint32_t dataOffset = Le32(file + 10);
  const int32_t size = stream->Size();
  m_dataOffset = dataOffset >= uint32_t(m_paletteOffset) && size > 0 && dataOffset < uint32_t(size) &&
                         infoSize > kInfoHeader
                     ? int32_t(dataOffset)
                     : -1;
  const int32_t width = static_cast<int32_t>(Le32(info + 4));
  const int32_t height = static_cast<int32_t>(Le32(info + 8));
  // Top-down files (negative height) and empty sizes are refused; the
  // product of two negative sizes must never pass as an area.
  if (width <= 0 || height <= 0) return false;
  m_width = width;
  m_height = height;
  m_bitCount = info[14];
  m_colorsUsed = static_cast<int32_t>(Le32(info + 32));
  const uint64_t rowBytes = (static_cast<uint64_t>(m_bitCount) * static_cast<uint64_t>(width) + 31) / 32 * 4;
  if (rowBytes > 0x7fffffff) return false;
  m_rowBytes = static_cast<int32_t>(rowBytes);
  return true;
}

bool gxBmpDecoder::ReadPalette() {
  // Colours used when positive and at most 256 in its low 16 bits; every
  // entry of the depth when 0 or larger; none when negative.
  int32_t entries = 0;
  if (m_colorsUsed > 0 && (m_colorsUsed & 0xffff) <= 256)
    entries = m_colorsUsed & 0xffff;
  else if (m_colorsUsed >= 0)
    entries = 1 << m_bitCount;
  FreePalette();
  if (entries > 0) {
    const size_t bytes = static_cast<size_t>(entries) * 4;
    m_rawPalette = static_cast<uint8_t*>(gx_Alloc(bytes));
    m_palette = static_cast<uint32_t*>(gx_Alloc(bytes));
    if (!m_rawPalette || !m_palette) {
      FreePalette();
      return false;
    }
    std::memset(m_palette, 0, bytes);
    // A palette cut short keeps cleared entries.
    if (fw_Succeeded(m_stream->Seek(MW_SEEK_START, m_paletteOffset)))
      ReadFully(m_stream, m_rawPalette, static_cast<int32_t>(bytes));
    else
      std::memset(m_rawPalette, 0, bytes);
    for (int32_t i = 0; i < entries; ++i) {
      const uint8_t* e = m_rawPalette + 4 * i;
      m_palette[i] = 0xff000000u | static_cast<uint32_t>(e[2]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[0];
    }
  }
  m_paletteCount = entries;
  // Without entries nothing is published: the converters then leave the
  // cleared rows as they are instead of reading another image's palette.
  gx_PublishPalette(m_palette, entries);
  return true;
}

bool gxBmpDecoder::DecodeRows(gxStillRows& rows) {
  const int32_t format = m_pixelFormat;
  PlainRow plain = nullptr;
  int32_t dataOffset = m_paletteOffset;
  switch (m_bitCount) {
    case 1: plain = kIndexed[0][format]; break;
    case 4: plain = kIndexed[1][format]; break;
    case 8: plain = kIndexed[2][format]; break;
    case 16: plain = k555[format]; break;
    case 24:
    case 32: break;
    default: return true;  // no row decoder: the bitmap stays cleared
  }
  if (m_bitCount <= 8) dataOffset += 4 * m_paletteCount;
  if (m_dataOffset >= 0) dataOffset = m_dataOffset;
  uint8_t* row = static_cast<uint8_t*>(gx_Alloc(static_cast<size_t>(m_rowBytes)));
  if (!row) return false;
  for (int32_t y = 0; y < m_height; ++y) {
    // Rows lie bottom-up; one the file does not hold reads as zeros.
    const int64_t at = dataOffset + static_cast<int64_t>(m_height - 1 - y) * m_rowBytes;
    if (at > 0x7fffffff || !fw_Succeeded(m_stream->Seek(MW_SEEK_START, static_cast<int32_t>(at))))
      std::memset(row, 0, static_cast<size_t>(m_rowBytes));
    else
      ReadFully(m_stream, row, m_rowBytes);
    uint8_t* dst = rows.Row(y);
    if (plain)
      plain(dst, row, m_width);
    else if (m_bitCount == 32)
      gx_RowArgbToPremul(dst, row, m_width, false);
    else if (format == GX_PIXEL_ARGB8888)
      gx_RowRgbToArgb(dst, row, m_width, GX_ORDER_BGR, false);
    else if (format == GX_PIXEL_RGB888)
      gx_RowRgbToRgb(dst, row, m_width, GX_ORDER_BGR, false);
    else
      gx_RowRgbTo565(dst, row, m_width, GX_ORDER_BGR, false);
    rows.Commit(y);
  }
  gx_Free(row);
  return true;
}

gxBitmap* gxBmpDecoder::Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t, int32_t* frameCount) {
  if (!ReadHeaders(stream)) return nullptr;
  // 32-bit files carry alpha in their fourth byte.
  m_pixelFormat = m_bitCount == 32 ? GX_PIXEL_ARGB8888 : pixelFormat;
  gxStillRows rows;
  if (!rows.Begin(*this, m_width, m_height, m_pixelFormat)) return nullptr;
  m_scaled = rows.Scaled() ? 1 : 0;
  if (m_bitCount <= 8 && !ReadPalette()) return nullptr;
  if (!DecodeRows(rows)) return nullptr;
  if (frameCount) *frameCount = 1;
  return rows.Take();
}

int32_t gxBmpDecoder::ReadHeader(IMemoryStream* stream, gxImageSize* size) {
  if (!size || !ReadHeaders(stream)) return 0;
  size->width = m_width;
  size->height = m_height;
  return 1;
}

int32_t gxBmpDecoder::GetSize(gxImageSize* size) {
  if (!m_stream || !size) return 0;
  size->width = m_width;
  size->height = m_height;
  return 1;
}

fwResult gxBmpDecoder::Reset() {
  FreePalette();
  m_width = 0;
  m_height = 0;
  m_bitCount = 0;
  m_rowBytes = 0;
  m_colorsUsed = 0;
  m_stream = nullptr;
  m_bitmap = nullptr;
  gxImageDecoder::Reset();  // target size and scaled flag
  return GX_OK;
}

void gx_DestroyDecoderWord(void* decoder) { delete static_cast<gxImageDecoder*>(decoder); }

gxImageDecoder* gx_CreateBmpDecoder() { return new (std::nothrow) gxBmpDecoder(); }

void gx_RegisterBmpDecoder() {
  gxGraphicsService::RegisterDecoder(GX_SERVICE_BMP, &gx_MakeDecoderWord<gx_CreateBmpDecoder>,
                                     &gx_DestroyDecoderWord);
}
