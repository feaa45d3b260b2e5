// The GIF decoder. UI thread.
#include "graphics/images/gxGifDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxImage.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxBitmap.h"
#include "graphics/service/gxGraphicsService.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

namespace {

constexpr int32_t kTableBytes = 256 * 4;
constexpr uint8_t kExtension = 0x21;
constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kTrailer = 0x3B;
// Interlace passes 0-3, then 4 for a frame without interlace.
constexpr int32_t kStep[5] = {8, 8, 4, 2, 1};
constexpr int32_t kStart[4] = {0, 4, 2, 1};

// v x target / screen in 64 bits; a size never scales below 1.
int32_t Scale(int32_t v, int32_t target, int32_t screen) {
  return screen > 0 ? static_cast<int32_t>(int64_t(v) * target / screen) : 0;
}
int32_t ScaleSize(int32_t v, int32_t target, int32_t screen) { return std::max(1, Scale(v, target, screen)); }

uint8_t* AllocCleared(size_t bytes) {
  auto* p = static_cast<uint8_t*>(gx_Alloc(bytes ? bytes : 1));
  if (p) std::memset(p, 0, bytes ? bytes : 1);
  return p;
}

}  // namespace

gxGifDecoder::~gxGifDecoder() {
  --m_users;
  m_lzw.Release();
  FreeTables();
}

void gxGifDecoder::FreeTables() {
  if (gxActivePalette.entries && (gxActivePalette.entries == m_globalTable || gxActivePalette.entries == m_localTable))
    gx_PublishPalette(nullptr, 0);
  gx_Free(m_globalTable);
  gx_Free(m_localTable);
  m_globalTable = nullptr;
  m_localTable = nullptr;
}

// ---------------------------------------------------------------- reading

uint8_t gxGifDecoder::ReadByteOrZero() {
  uint8_t b = 0;
  if (!m_stream || !fw_Succeeded(m_stream->ReadByte(&b))) return 0;
  return b;
}

int32_t gxGifDecoder::ReadBytes(uint8_t* into, int32_t count) {
  int32_t got = 0;
  if (!m_stream || count <= 0) return 0;
  m_stream->Read(into, count, &got);
  return std::clamp<int32_t>(got, 0, count);
}

bool gxGifDecoder::ReadScreenDescriptor() {
  uint8_t h[13] = {};
  if (ReadBytes(h, 13) != 13 || std::memcmp(h, "GIF8", 4) != 0) return false;
  std::memcpy(m_header, h, 13);
  m_screenWidth = h[6] | h[7] << 8;
  m_screenHeight = h[8] | h[9] << 8;
  // A zero logical screen is refused: frame sizes and scaled positions
  // divide by it.
  if (m_screenWidth == 0 || m_screenHeight == 0) return false;
  const uint8_t packed = h[10];
  m_globalBits = static_cast<uint8_t>((packed & 7) + 1);
  m_globalPresent = (packed & 0x80) ? 1 : 0;
  m_tableBits = m_globalBits;
  m_colorMask = (1u << m_tableBits) - 1;
  m_colorCount = 1 << m_tableBits;
  m_noColorTable = m_globalPresent ? 0 : 1;
  return true;
}

bool gxGifDecoder::ReadHeaderAndTables() {
  if (!ReadScreenDescriptor()) return false;
  if (!m_globalTable) m_globalTable = reinterpret_cast<uint32_t*>(AllocCleared(kTableBytes));
  if (!m_localTable) m_localTable = reinterpret_cast<uint32_t*>(AllocCleared(kTableBytes));
  if (!m_globalTable || !m_localTable) return false;
  // No colours of an earlier image stay behind.
  std::memset(m_globalTable, 0, kTableBytes);
  ReadColorTable(m_globalTable);
  return true;
}

bool gxGifDecoder::ReadColorTable(uint32_t* table) {
  if (m_noColorTable || !table) return false;
  uint8_t rgb[256 * 3];
  const int32_t count = std::clamp(m_colorCount, 0, 256);
  const int32_t got = ReadBytes(rgb, count * 3);
  // Entries the stream no longer holds read as 0.
  std::memset(rgb + got, 0, static_cast<size_t>(count * 3 - got));
  for (int32_t i = 0; i < count; ++i)
    table[i] = 0xFF000000u | uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return true;
}

bool gxGifDecoder::ReadExtension() {
  const uint8_t label = ReadByteOrZero();
  int32_t lastLength = -1;  // the length byte read last (-1: none)
  uint8_t buffer[256];
  switch (label) {
    case 0xF9: {  // graphic control
      const uint8_t size = ReadByteOrZero();
      lastLength = size;
      uint8_t b[4];
      if (ReadBytes(b, 4) != 4) return false;
      m_gcFlags = b[0];
      m_delay = b[1] | b[2] << 8;
      if (b[0] & 1) m_transparency = kTransparent | b[3];
      // A block longer than its 4 bytes: the rest is not a length.
      if (size > 4) m_stream->Seek(MW_SEEK_CURRENT, size - 4);
      break;
    }
    case 0xFE: {  // comment: read and dropped
      const uint8_t n = ReadByteOrZero();
      lastLength = n;
      if (n == 0 || ReadBytes(buffer, n) != n) return false;
      break;
    }
    case 0xFF: {  // application: identifier and code, then one sub-block
      const uint8_t n = ReadByteOrZero();
      lastLength = n;
      if (n != 11 || ReadBytes(buffer, 11) != 11) return false;
      const uint8_t m = ReadByteOrZero();
      lastLength = m;
      if (m != 0 && ReadBytes(buffer, m) != m) return false;
      break;
    }
    default:  // plain text and others: nothing of their own
      break;
  }
  if (lastLength != 0) {
    uint8_t length = ReadByteOrZero();
    while (length != 0) {
      m_stream->Seek(MW_SEEK_CURRENT, length);
      length = ReadByteOrZero();
    }
  }
  return true;
}

bool gxGifDecoder::SkipToNextImage() {
  if (!m_stream) return false;
  // The stream stands where the LZW reader stopped, always at a sub-block's
  // boundary: past the rest of the data, then to the next record.
  m_lzw.SkipRest();
  for (;;) {
    if (m_stream->Position() >= m_stream->Size()) return false;
    uint8_t b = 0;
    if (!fw_Succeeded(m_stream->ReadByte(&b))) return false;
    if (b == kTrailer) return false;
    if (b == kExtension || b == kImageSeparator) break;
  }
  m_stream->Seek(MW_SEEK_CURRENT, -1);
  m_lzw.ClearErrors();
  return true;
}

bool gxGifDecoder::ReadImageDescriptor(bool isFirst) {
  if (!isFirst && !SkipToNextImage()) return false;
  m_transparency = 0;
  m_gcFlags = 0;
  m_rowsDone = 0;
  uint8_t b = ReadByteOrZero();
  while (b == kExtension) {
    ReadExtension();
    b = ReadByteOrZero();
  }
  if (b == kTrailer) return false;
  // A transparent frame is decoded to 32-bit ARGB, and so are the frames after it.
  if (m_transparency) m_pixelFormat = GX_PIXEL_ARGB8888;
  uint8_t d[9];
  if (ReadBytes(d, 9) != 9) return false;
  m_left = static_cast<int16_t>(d[0] | d[1] << 8);
  m_top = static_cast<int16_t>(d[2] | d[3] << 8);
  m_descWidth = d[4] | d[5] << 8;
  m_descHeight = d[6] | d[7] << 8;
  m_descFlags = d[8];
  // A size of 0 means the screen's, and only at the screen's origin.
  if ((m_descWidth == 0 && m_left != 0) || (m_descHeight == 0 && m_top != 0)) return false;
  if (m_descWidth == 0) m_descWidth = m_screenWidth;
  if (m_descHeight == 0) m_descHeight = m_screenHeight;
  // A frame must start on the screen and be no larger than it; one that its
  // place makes reach past the right or bottom edge is decoded whole and
  // cut where it is drawn (the work per frame stays that of the screen).
  if (m_left < 0 || m_top < 0 || m_left >= m_screenWidth || m_top >= m_screenHeight ||
      m_descWidth > m_screenWidth || m_descHeight > m_screenHeight)
    return false;
  m_noColorTable = 1;
  if (m_descFlags & 0x80) {
    m_tableBits = static_cast<uint8_t>((m_descFlags & 7) + 1);
    m_noColorTable = 0;
  } else {
    m_tableBits = m_globalBits;
  }
  m_colorMask = (1u << m_tableBits) - 1;
  m_colorCount = 1 << m_tableBits;
  return true;
}

// ---------------------------------------------------------------- frames

bool gxGifDecoder::StartImageData(bool discard) {
  m_currentRow = 0;
  const int32_t codeSize = ReadByteOrZero();
  if (!m_lzw.Start(m_stream, codeSize, m_colorMask, discard)) return false;
  m_pass = (m_descFlags & 0x40) ? 0 : 4;
  return m_lzw.ShortBlocks() == 0;
}

bool gxGifDecoder::NextRow() {
  ++m_rowsDone;
  m_currentRow += kStep[m_pass];
  while (m_currentRow >= m_descHeight && m_pass != 3 && m_pass != 4) {
    ++m_pass;
    m_currentRow = kStart[m_pass];
  }
  return m_currentRow < m_descHeight;
}

bool gxGifDecoder::SkipImageData() {
  // Rows are counted, not written; once the data has ended the rows left
  // would only return at once.
  if (!m_lzw.TakeTables() || !StartImageData(true)) return false;
  for (;;) {
    if (m_lzw.Error() || m_lzw.Finished()) break;
    m_lzw.SetRows(m_rowsDone, m_descHeight);
    m_lzw.DecodeRow(nullptr, m_descWidth);
    if (!NextRow()) break;
  }
  return m_lzw.Error() == 0;
}

bool gxGifDecoder::DecodeFrameRows(gxFrameBitmap* frame) {
  if (!m_lzw.TakeTables() || !StartImageData(false)) return false;
  const int32_t width = m_descWidth, height = m_descHeight;
  if (m_scaled) {
    frame->SetPosition(Scale(m_left, m_targetWidth, m_screenWidth), Scale(m_top, m_targetHeight, m_screenHeight));
    frame->SetSize(ScaleSize(width, m_targetWidth, m_screenWidth), ScaleSize(height, m_targetHeight, m_screenHeight));
  } else {
    frame->SetPosition(m_left, m_top);
    frame->SetSize(width, height);
  }
  frame->SetDelay(static_cast<uint16_t>((std::max(m_delay, 0) * 10) & 0xFFFF));
  frame->SetDisposal(m_gcFlags);

  m_frameWidth = width;
  const int32_t bpp = frame->BytesPerPixel();
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bpp);
  uint8_t* indexRow = AllocCleared(static_cast<size_t>(width));
  uint8_t* converted = m_scaled ? AllocCleared(rowBytes) : nullptr;
  if (!indexRow || (m_scaled && !converted)) {
    gx_Free(indexRow);
    gx_Free(converted);
    return false;
  }
  const int32_t format = m_pixelFormat;
  const bool keyed = format == GX_PIXEL_ARGB8888 && m_transparency != 0;
  const int32_t key = static_cast<int32_t>(m_transparency & 0xFF);
  // Once the data has ended every row left gets the same indices (the index
  // row as it stands, or cleared for RGB565): the first such row is
  // converted, the others copy it.
  const uint8_t* constant = nullptr;
  for (;;) {
    if (m_lzw.Error()) break;
    uint8_t* dst = m_scaled ? converted : frame->Pixels() + static_cast<size_t>(m_currentRow) * rowBytes;
    if (constant) {
      if (m_scaled)
        frame->SetPixelRow(m_currentRow, converted, static_cast<int32_t>(rowBytes));
      else
        std::memcpy(dst, constant, rowBytes);
      if (!NextRow()) break;
      continue;
    }
    const bool ended = m_lzw.Finished();
    if (format == GX_PIXEL_RGB565) std::memset(indexRow, 0, static_cast<size_t>(width));
    m_lzw.SetRows(m_rowsDone, height);
    m_lzw.DecodeRow(indexRow, width);
    if (format == GX_PIXEL_ARGB8888) {
      if (keyed)
        gx_RowIndex8KeyToArgb(dst, indexRow, width, key);
      else
        gx_RowIndex8ToArgb(dst, indexRow, width);
    } else if (format == GX_PIXEL_RGB888) {
      gx_RowIndex8ToRgb(dst, indexRow, width);
    } else {
      gx_RowIndex8To565(dst, indexRow, width);
    }
    if (m_scaled) frame->SetPixelRow(m_currentRow, converted, static_cast<int32_t>(rowBytes));
    if (ended) constant = dst;
    if (!NextRow()) break;
  }
  gx_Free(indexRow);
  gx_Free(converted);
  if (m_scaled) frame->FreeRowMap();
  return m_lzw.Error() == 0;
}

gxFrameBitmap* gxGifDecoder::DecodeCurrentFrame() {
  auto* frame = new (std::nothrow) gxFrameBitmap(m_outputKind);
  if (!frame) return nullptr;
  frame->SetDelay(0);
  frame->SetDecoderByte(1);
  frame->SetFlag(0);
  m_scaled = (m_targetWidth != 0 && m_targetHeight != 0) ? 1 : 0;
  if (m_scaled)
    frame->SetScreenSize(m_targetWidth, m_targetHeight);
  else
    frame->SetScreenSize(m_screenWidth, m_screenHeight);
  const int32_t w = m_descWidth, h = m_descHeight;
  bool ok;
  if (int64_t(w) * h > GX_MAX_IMAGE_PIXELS) {
    // Above the image limit: the frame's rows alone would be work without
    // end (an unscaled frame that large is refused by the pixel store).
    ok = false;
  } else if (m_scaled) {
    ok = frame->Allocate(ScaleSize(w, m_targetWidth, m_screenWidth), ScaleSize(h, m_targetHeight, m_screenHeight),
                         m_pixelFormat, GX_ALLOC_LIMITED) == GX_OK &&
         frame->Resize(w, h) == FW_OK;
  } else {
    ok = frame->Allocate(w, h, m_pixelFormat, GX_ALLOC_LIMITED) == GX_OK;
  }
  if (!ok) {
    delete frame;
    return nullptr;
  }
  const bool local = ReadColorTable(m_localTable);
  gx_PublishPalette(local ? m_localTable : m_globalTable, m_colorCount);
  if (!DecodeFrameRows(frame)) {
    delete frame;
    return nullptr;
  }
  return frame;
}

bool gxGifDecoder::DecodeFirstFrame() {
  m_frameCount = 1;
  if (!ReadImageDescriptor(true)) return false;
  gxFrameBitmap* frame = DecodeCurrentFrame();
  if (!frame) return false;
  // The others are counted by decoding them without keeping their rows; a
  // frame that fails ends the count.
  for (;;) {
    if (!ReadImageDescriptor(false)) break;
    ReadColorTable(m_localTable);
    if (!SkipImageData()) break;
    ++m_frameCount;
  }
  RewindAfterFirstFrame();
  m_bitmap = frame;
  return true;
}

// The state of the frame being read, cleared before a new pass.
void gxGifDecoder::ClearFrameState() {
  m_colorCount = 0;
  m_transparency = 0;
  m_gcFlags = 0;
  m_rowsDone = 0;
  m_delay = 0;
  m_lzw.ClearErrors();
  m_lzw.ClearBlock();
  m_tableBits = 0;
  m_colorMask = 0;
}

bool gxGifDecoder::RewindAfterFirstFrame() {
  ClearFrameState();
  m_stream->Seek(MW_SEEK_START, 0);
  if (!ReadScreenDescriptor()) return false;
  ReadColorTable(m_globalTable);
  if (!ReadImageDescriptor(true)) return false;
  ReadColorTable(m_localTable);
  return SkipImageData();
}

int32_t gxGifDecoder::CountFrames() {
  if (!ReadImageDescriptor(true)) return 0;
  ReadColorTable(m_localTable);
  if (!SkipImageData()) return 0;
  int32_t count = 1;
  while (ReadImageDescriptor(false)) {
    ReadColorTable(m_localTable);
    if (!SkipImageData()) break;
    ++count;
  }
  return count;
}

void gxGifDecoder::RememberCount(IMemoryStream* stream, int32_t length) {
  m_countedStream = stream;
  m_countedLength = length;
  std::memcpy(m_countedHeader, m_header, 13);
}

bool gxGifDecoder::CountIsFor(IMemoryStream* stream, int32_t length) const {
  return stream == m_countedStream && length == m_countedLength && std::memcmp(m_countedHeader, m_header, 13) == 0;
}

// ---------------------------------------------------------------- slots

bool gxGifDecoder::BeginDecode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength) {
  if (!stream) return false;
  m_stream = stream;
  m_streamLength = streamLength;
  m_stream->Seek(MW_SEEK_START, 0);
  if (!m_lzw.Acquire()) return false;
  m_lzw.ClearErrors();
  m_pixelFormat = pixelFormat;
  return ReadHeaderAndTables();
}

gxBitmap* gxGifDecoder::Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                               int32_t* frameCount) {
  m_countedStream = nullptr;
  if (!BeginDecode(stream, pixelFormat, streamLength)) return nullptr;
  if (!DecodeFirstFrame()) return nullptr;
  RememberCount(stream, streamLength);
  if (frameCount) *frameCount = m_frameCount;
  gxBitmap* first = m_bitmap;
  m_bitmap = nullptr;  // the caller's now
  return first;
}

gxBitmap* gxGifDecoder::DecodeFrame(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                                    int32_t* frameCount, uint8_t headerOnly) {
  if (!headerOnly) return Decode(stream, pixelFormat, streamLength, frameCount);
  if (!BeginDecode(stream, pixelFormat, streamLength)) return nullptr;
  // The count of the last Decode holds when it was of this stream; a shared
  // decoder may have decoded another image since.
  if (!CountIsFor(stream, streamLength)) {
    m_frameCount = CountFrames();
    RememberCount(stream, streamLength);
  }
  RewindAfterFirstFrame();
  if (frameCount) *frameCount = m_frameCount;
  return nullptr;
}

gxBitmap* gxGifDecoder::DecodeNextFrame(uint8_t skip) {
  if (!m_stream || !m_globalTable || !m_localTable || !m_lzw.IsReady()) return nullptr;
  if (!ReadImageDescriptor(false)) return nullptr;
  if (skip) {
    ReadColorTable(m_localTable);
    SkipImageData();
    return nullptr;
  }
  return DecodeCurrentFrame();
}

int32_t gxGifDecoder::ReadHeader(IMemoryStream* stream, gxImageSize* size) {
  if (!stream || !size) return 0;
  m_stream = stream;
  m_stream->Seek(MW_SEEK_START, 0);
  if (!ReadScreenDescriptor()) return 0;
  size->width = m_screenWidth;
  size->height = m_screenHeight;
  return 1;
}

int32_t gxGifDecoder::GetSize(gxImageSize* size) {
  if (!m_stream || !size) return 0;
  size->width = m_descWidth;
  size->height = m_descHeight;
  return 1;
}

fwResult gxGifDecoder::Reset() {
  m_lzw.Release();
  FreeTables();
  ClearFrameState();
  m_globalBits = 0;
  m_scaled = 0;
  m_targetWidth = 0;
  m_targetHeight = 0;
  // The stream is the caller's and may go once the decoder is reset.
  m_stream = nullptr;
  m_bitmap = nullptr;
  return GX_OK;
}

gxImageDecoder* gx_CreateGifDecoder() { return new (std::nothrow) gxGifDecoder(); }

namespace {

// The service keeps its decoders as untyped words: always the base pointer.
void* MakeForService() { return static_cast<void*>(gx_CreateGifDecoder()); }
void DestroyForService(void* decoder) { delete static_cast<gxImageDecoder*>(decoder); }

}  // namespace

void gx_RegisterGifDecoder() {
  gxGraphicsService::RegisterDecoder(GX_SERVICE_GIF, &MakeForService, &DestroyForService);
}
