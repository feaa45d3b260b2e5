// The PNG encoder on libpng's write interface. libpng reports errors by
// longjmp to the jump buffer of its write structure: every libpng call is
// made from a small function that sets the jump point and holds no object
// with a destructor, and answers 0 when libpng gave up. UI thread.
#include "graphics/images/gxPngEncoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "graphics/images/gxImageEncoder.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "middleware/services/mwBitmapView.h"

namespace {

// Turns 32-bit pixel rows into a PNG file held in one heap block. Encode runs the whole sequence:
// Begin opens the file, WriteRows converts and compresses, Finish ends it and HandOver passes the
// block to a stream. libpng's output comes back through gx_PngWrite into Append, which fills
// m_output. A non-null m_png means a file is open, and m_failed records that the buffer was lost.
// Finish has to come before HandOver, which refuses while m_png is set.
constexpr int32_t kFirstCapacity = 512;

// libpng requires its error handler not to return, so this jumps to the latest jump point, where
// setjmp then yields the 1.
void gx_PngEncoderError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void gx_PngEncoderWarning(png_structp, png_const_charp message) { fw_DebugPrintf("PNG Encoder: %s\n", message); }

void gx_PngWrite(png_structp png, png_bytep data, png_size_t length) {
  gxPngEncoder* encoder = static_cast<gxPngEncoder*>(png_get_io_ptr(png));
  encoder->Append(data, length);
  // Append returns nothing and reports by flag; png_error turns the flag into the jump that stops
  // libpng.
  if (encoder->Failed()) png_error(png, "output buffer cannot grow");
}

void gx_PngWriteStatus(png_structp, png_uint_32, int) {}

int gx_PngTryBegin(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height) {
  // A jump point is valid only while the function that set it is still running, so each wrapper
  // sets its own.
  if (setjmp(png_jmpbuf(png))) return 0;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color_16 white;
  std::memset(&white, 0, sizeof white);
  white.red = white.green = white.blue = 255;
  png_set_bKGD(png, info, &white);
  png_set_pHYs(png, info, 72, 72, PNG_RESOLUTION_METER);
  // This already sends bytes through gx_PngWrite, so Begin installs the callback and allocates the
  // buffer first.
  png_write_info(png, info);
  png_set_write_status_fn(png, gx_PngWriteStatus);
  return 1;
}

int gx_PngTryWriteRow(png_structp png, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_write_row(png, row);
  return 1;
}

int gx_PngTryEnd(png_structp png) {
  if (setjmp(png_jmpbuf(png))) return 0;
  png_write_end(png, nullptr);
  return 1;
}

}  // namespace

gxPngEncoder::~gxPngEncoder() {
  DestroyStructures();
  if (!m_handedOver) gx_Free(m_output);
}

// Clearing the fields lets this run twice, as happens when Encode cleans up after a failed step.
// m_output is left alone so that the file outlives the structures.
void gxPngEncoder::DestroyStructures() {
  if (m_png) {
    png_structp png = m_png;
    png_infop info = m_info;
    png_destroy_write_struct(&png, info ? &info : nullptr);
  }
  m_png = nullptr;
  m_info = nullptr;
  gx_Free(m_row);
  m_row = nullptr;
}

fwResult gxPngEncoder::FreeOutput() {
  if (!m_handedOver) gx_Free(m_output);
  m_output = nullptr;
  m_capacity = m_used = m_readPosition = 0;
  return FW_OK;
}

fwResult gxPngEncoder::GetPending(int32_t* out) {
  if (!m_output) return FW_FAIL;
  if (out) *out = m_used - m_readPosition;
  return FW_OK;
}

fwResult gxPngEncoder::ReadOutput(uint8_t* buffer, int32_t n, int32_t* read) {
  int32_t pending = m_output ? m_used - m_readPosition : 0;
  if (n < 0) n = 0;
  // With 100 bytes used, 90 read and n 64, the 10 pending bytes are taken. A null buffer reports 0
  // and leaves the position where it was.
  const int32_t take = pending < n ? pending : n;
  if (take > 0 && buffer) {
    std::memcpy(buffer, m_output + m_readPosition, size_t(take));
    m_readPosition += take;
  }
  if (read) *read = buffer ? take : 0;
  return FW_OK;
}

fwResult gxPngEncoder::GetMultiFrame(uint8_t* out) {
  if (!out) return FW_FAIL;
  *out = 0;
  return FW_OK;
}

fwResult gxPngEncoder::IsReady() { return m_output && m_png ? FW_OK : FW_FAIL; }

void gxPngEncoder::Append(const uint8_t* data, size_t length) {
  if (!m_output || m_failed) return;
  const uint64_t need = uint64_t(m_used) + length;
  if (need > uint64_t(m_capacity)) {
    // With 500 bytes used and 100 arriving, 600 exceeds 512 and the block grows to 700. The sums
    // are 64-bit so that a size past INT32_MAX is refused before it reaches the int32_t fields.
    const uint64_t grown = uint64_t(m_used) + 2 * uint64_t(length);
    uint8_t* bigger = grown <= uint64_t(INT32_MAX) ? static_cast<uint8_t*>(gx_Realloc(m_output, size_t(grown))) : nullptr;
    if (!bigger) {
      // The data cannot be kept: the file is lost and the encode fails.
      gx_Free(m_output);
      m_output = nullptr;
      m_capacity = m_used = m_readPosition = 0;
      m_failed = 1;
      return;
    }
    m_output = bigger;
    m_capacity = int32_t(grown);
  }
  std::memcpy(m_output + m_used, data, length);
  m_used += int32_t(length);
}

fwResult gxPngEncoder::Begin(const gxPngHeader* header) {
  // An open file blocks a second Begin. The widest image the next test accepts is 536870909
  // pixels, whose row with the extra 10 bytes takes 2147483646.
  if (!header || header->width <= 0 || header->height <= 0 || m_png) return FW_FAIL;
  // A row of straight RGBA bytes must fit libpng's row size.
  if (uint64_t(header->width) * 4 + 10 > uint64_t(INT32_MAX)) return FW_FAIL;
  m_png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, gx_PngEncoderError, gx_PngEncoderWarning);
  if (!m_png) return FW_FAIL;
  m_info = png_create_info_struct(m_png);
  if (!m_info) {
    DestroyStructures();
    return FW_FAIL;
  }
  // The old output goes only once both structures exist, so an earlier failure leaves it readable.
  FreeOutput();
  m_handedOver = 0;
  m_failed = 0;
  m_output = static_cast<uint8_t*>(gx_Alloc(kFirstCapacity));
  if (!m_output) {
    DestroyStructures();
    return FW_FAIL;
  }
  std::memset(m_output, 0, kFirstCapacity);
  m_capacity = kFirstCapacity;
  png_set_write_fn(m_png, this, gx_PngWrite, nullptr);
  m_width = header->width;
  m_height = header->height;
  if (!gx_PngTryBegin(m_png, m_info, png_uint_32(m_width), png_uint_32(m_height)) || m_failed) {
    DestroyStructures();
    return FW_FAIL;
  }
  m_row = static_cast<uint8_t*>(gx_Alloc(size_t(m_width) * 4 + 10));
  if (!m_row) {
    DestroyStructures();
    return FW_FAIL;
  }
  return FW_OK;
}

// An image may be sent in several calls, top rows first. Rows are converted in m_row, so the
// caller's pixels stay unchanged.
fwResult gxPngEncoder::WriteRows(const uint8_t* rows, int32_t count, int32_t rowBytes, int32_t layout) {
  if (!m_png || !m_row || !rows || count < 0) return FW_FAIL;
  if (layout < GX_PNG_ROWS_RGBA || layout > GX_PNG_ROWS_PREMULTIPLIED) return FW_FAIL;
  const size_t bytes = size_t(m_width) * 4;
  for (int32_t y = 0; y < count; ++y) {
    const uint8_t* src = rows + size_t(y) * size_t(rowBytes);
    if (layout == GX_PNG_ROWS_RGBA) {
      std::memcpy(m_row, src, bytes);
    } else if (layout == GX_PNG_ROWS_BGRA) {
      std::memcpy(m_row, src, bytes);
      // Swaps bytes 0 and 2: 10 20 30 ff in memory becomes 30 20 10 ff.
      for (size_t i = 0; i < bytes; i += 4) {
        const uint8_t b = m_row[i];
        m_row[i] = m_row[i + 2];
        m_row[i + 2] = b;
      }
    } else {
      // Premultiplied words: PNG's alpha is straight, so the colours are
      // divided back out (the words may sit at any alignment).
      uint32_t words[64];
      // A width of 150 is handled as runs of 64, 64 and 22 pixels.
      for (int32_t x = 0; x < m_width; x += 64) {
        const int32_t n = m_width - x < 64 ? m_width - x : 64;
        std::memcpy(words, src + size_t(x) * 4, size_t(n) * 4);
        gx_UnpremultiplyRow(words, m_row + size_t(x) * 4, n, true);
      }
    }
    // After a failure m_png is null, so further rows and Finish fail as well.
    if (!gx_PngTryWriteRow(m_png, m_row) || m_failed) {
      DestroyStructures();
      return FW_FAIL;
    }
  }
  return FW_OK;
}

fwResult gxPngEncoder::Finish() {
  if (!m_png) return FW_FAIL;
  const int ended = gx_PngTryEnd(m_png);
  DestroyStructures();
  return ended && !m_failed && m_output ? FW_OK : FW_FAIL;
}

fwResult gxPngEncoder::HandOver(IMemoryStream* stream) {
  if (!m_output || m_failed || m_png) return FW_FAIL;
  uint8_t* block = m_output;
  const int32_t used = m_used;
  m_handedOver = 1;
  // The fields are cleared before the call, so the encoder no longer refers to the block whatever
  // the call answers. The whole file goes over, even bytes ReadOutput has already delivered.
  m_output = nullptr;
  m_capacity = m_used = m_readPosition = 0;
  return gx_HandOverToStream(stream, block, used);
}

fwResult gxPngEncoder::Encode(mwMemoryStreamEx* pixels, int32_t, int32_t width, int32_t height, int32_t, int32_t,
                              uintptr_t, IMemoryStream* stream) {
  if (!pixels || !stream || width <= 0 || height <= 0) return FW_FAIL;
  uint8_t* address = nullptr;
  int32_t size = 0;
  // The pixels are width x 4 bytes a row, rows one after the other.
  if (!gx_EncoderPixels(pixels, &address, &size) || uint64_t(size) < uint64_t(width) * 4 * uint64_t(height))
    return FW_FAIL;
  const gxPngHeader header = {width, height};
  if (fw_Failed(Begin(&header))) return FW_FAIL;
  // width * 4 cannot overflow here because Begin has limited the width.
  if (fw_Failed(WriteRows(address, height, width * 4, GX_PNG_ROWS_PREMULTIPLIED)) || fw_Failed(Finish())) {
    DestroyStructures();
    FreeOutput();
    return FW_FAIL;
  }
  return HandOver(stream);
}
