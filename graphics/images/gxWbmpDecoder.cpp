// The WBMP decoder. UI thread.
#include "graphics/images/gxWbmpDecoder.h"

#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxBmpDecoder.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

namespace {

// The most pixels a header may announce: what the smallest (16-bit) bitmap
// of the pixel-store limit holds.
constexpr uint64_t kMaxPixels = GX_PIXEL_STORE_LIMIT / 2;

typedef fwResult (*PlainRow)(void*, const void*, int32_t);
// Decode indexes this table directly with the pixel format, so the entries must stay in the order
// of format values 0, 1 and 2.
const PlainRow kRow[3] = {gx_RowIndex1ToArgb, gx_RowIndex1ToRgb, gx_RowIndex1To565};

}  // namespace

// The global palette is withdrawn before its memory is freed, and only while it is still this
// decoder's own; one published by someone else since then must stay.
gxWbmpDecoder::~gxWbmpDecoder() {
  --m_users;
  if (m_palette && gxActivePalette.entries == m_palette) gx_PublishPalette(nullptr, 0);
  gx_Free(m_palette);
}

// Each continuation byte adds 7 bits and shifts the sum up for the next: 0x81 0x20 gives 1, then
// 128, then 128 | 32 = 160. On false the caller finds 0 in value.
bool gxWbmpDecoder::ReadMultiByteInt(IMemoryStream* stream, int32_t limit, uint32_t* value) {
  uint32_t v = 0;
  *value = 0;
  if (limit < 1) return true;
  for (;;) {
    // The shift for the next group has already been done here, so a stream ending after a lone
    // 0x81 gives 128, not 1.
    if (stream->Position() >= limit) break;
    uint8_t b = 0;
    if (!fw_Succeeded(stream->ReadByte(&b))) break;
    if (!(b & 0x80)) {
      v |= b;
      break;
    }
    v |= b & 0x7f;
    // Tested before the shift: a value up to 0x1ffffff can still move up 7 bits within 32.
    if (v > (0xffffffffu >> 7)) return false;  // a 33rd bit would be lost
    v <<= 7;
  }
  *value = v;
  return true;
}

// On success the stream stands at the first pixel row, where Decode goes on reading. m_width and
// m_height change only once all checks have passed.
bool gxWbmpDecoder::ReadHeaders(IMemoryStream* stream) {
  if (!stream) return false;
  m_stream = stream;
  if (!fw_Succeeded(stream->Seek(MW_SEEK_END, 0))) return false;
  const int32_t length = stream->Position();
  if (!fw_Succeeded(stream->Seek(MW_SEEK_START, 0))) return false;
  uint32_t type = 0, width = 0, height = 0;
  if (!ReadMultiByteInt(stream, length, &type) || type != 0) return false;
  stream->Seek(MW_SEEK_CURRENT, 1);  // the fixed header byte
  if (!ReadMultiByteInt(stream, length, &width) || !ReadMultiByteInt(stream, length, &height)) return false;
  // The product is taken in 64 bits because 65536 x 65536 would wrap to 0 in 32 bits and pass the
  // limit.
  if (width == 0 || height == 0 || static_cast<uint64_t>(width) * height > kMaxPixels) return false;
  m_width = static_cast<int32_t>(width);
  m_height = static_cast<int32_t>(height);
  return true;
}

gxBitmap* gxWbmpDecoder::Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t, int32_t* frameCount) {
  if (!stream) return nullptr;
  m_pixelFormat = pixelFormat;
  if (!ReadHeaders(stream)) return nullptr;
  gxStillRows rows;
  if (!rows.Begin(*this, m_width, m_height, m_pixelFormat)) return nullptr;
  m_scaled = rows.Scaled() ? 1 : 0;
  if (!m_palette) {
    m_palette = static_cast<uint32_t*>(gx_Alloc(2 * sizeof(uint32_t)));
    if (!m_palette) return nullptr;
    m_palette[0] = 0xff000000u;  // black
    m_palette[1] = 0xffffffffu;  // white
  }
  gx_PublishPalette(m_palette, 2);

  // Rows are padded to whole bytes: 10 pixels take (10 + 7) / 8 = 2.
  const int32_t rowBytes = (m_width + 7) / 8;
  uint8_t* row = static_cast<uint8_t*>(gx_Alloc(static_cast<size_t>(rowBytes)));
  if (!row) return nullptr;
  const PlainRow convert = kRow[m_pixelFormat];
  for (int32_t y = 0; y < m_height; ++y) {
    // Rows follow each other; what a short file lacks reads as black.
    int32_t done = 0;
    // A failed read counts as zero bytes, so a truncated stream still yields a bitmap of full
    // height rather than null.
    if (!fw_Succeeded(stream->Read(row, rowBytes, &done)) || done < 0) done = 0;
    if (done < rowBytes) std::memset(row + done, 0, static_cast<size_t>(rowBytes - done));
    convert(rows.Row(y), row, m_width);
    rows.Commit(y);
  }
  gx_Free(row);
  if (frameCount) *frameCount = 1;
  return rows.Take();
}

int32_t gxWbmpDecoder::ReadHeader(IMemoryStream* stream, gxImageSize* size) {
  if (!size || !ReadHeaders(stream)) return 0;
  size->width = m_width;
  size->height = m_height;
  return 1;
}

int32_t gxWbmpDecoder::GetSize(gxImageSize* size) {
  if (!m_stream || !size) return 0;
  size->width = m_width;
  size->height = m_height;
  return 1;
}

// Clearing the pointer makes the next Decode build the palette again.
fwResult gxWbmpDecoder::Reset() {
  if (m_palette && gxActivePalette.entries == m_palette) gx_PublishPalette(nullptr, 0);
  gx_Free(m_palette);
  m_palette = nullptr;
  gxImageDecoder::Reset();  // target size and scaled flag
  return GX_OK;
}

gxImageDecoder* gx_CreateWbmpDecoder() { return new (std::nothrow) gxWbmpDecoder(); }

void gx_RegisterWbmpDecoder() {
  gxGraphicsService::RegisterDecoder(GX_SERVICE_WBMP, &gx_MakeDecoderWord<gx_CreateWbmpDecoder>,
                                     &gx_DestroyDecoderWord);
}
