// The PNG encoder: writes 8-bit RGBA PNG files (bKGD white, pHYs 72 per
// metre, no interlace, default compression and filters) through libpng's
// write interface into a growing engine-heap buffer that is handed to the
// caller's memory stream at the end. Pixels arrive premultiplied and are
// written straight (un-premultiplied), as PNG defines its alpha. Lives on
// its caller's stack for one encode. UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwResult.h"

class IMemoryStream;
class mwMemoryStreamEx;
struct png_struct_def;
struct png_info_def;

// Begin's description of the image.
struct gxPngHeader {
  int32_t width;
  int32_t height;
};

// WriteRows' row layouts.
enum gxPngRowLayout : int32_t {
  GX_PNG_ROWS_RGBA = 0,           // straight bytes red, green, blue, alpha
  GX_PNG_ROWS_BGRA = 1,           // straight 0xAARRGGBB words
  GX_PNG_ROWS_PREMULTIPLIED = 2,  // premultiplied 0xAARRGGBB words
};

class gxPngEncoder {
 public:
  gxPngEncoder() = default;
  gxPngEncoder(const gxPngEncoder&) = delete;
  gxPngEncoder& operator=(const gxPngEncoder&) = delete;
  // 0: frees the output unless it was handed over, and libpng's structures.
  virtual ~gxPngEncoder();

  // 1: frees the output buffer; capacity, used length and read position 0.
  virtual fwResult FreeOutput();
  // 2: bytes written and not yet read; FW_FAIL without buffer.
  virtual fwResult GetPending(int32_t* out);
  // 3: copies up to n pending bytes and moves the read position on.
  virtual fwResult ReadOutput(uint8_t* buffer, int32_t n, int32_t* read);
  // 4: always 0 (one frame); FW_FAIL for a null out.
  virtual fwResult GetMultiFrame(uint8_t* out);
  // 5: the whole file from the pixel-buffer object's premultiplied 32-bit
  // pixels into the stream. Only width, height, pixels and stream are used.
  virtual fwResult Encode(mwMemoryStreamEx* pixels, int32_t byteCount, int32_t width, int32_t height,
                          int32_t rowBytes, int32_t count, uintptr_t reserved, IMemoryStream* stream);
  // 6: starts a file: structures, a 512-byte buffer, header, bKGD, pHYs.
  virtual fwResult Begin(const gxPngHeader* header);
  // 7: `count` rows of the layout, `rowBytes` apart.
  virtual fwResult WriteRows(const uint8_t* rows, int32_t count, int32_t rowBytes, int32_t layout);
  // 8: FW_OK when the output buffer and the write structure exist.
  virtual fwResult IsReady();

  // Ends the file begun by Begin (after all rows): FW_OK when every step
  // and every write succeeded. The buffer stays the encoder's.
  fwResult Finish();
  // Gives the finished file to the stream (it owns it from then on).
  fwResult HandOver(IMemoryStream* stream);

  // libpng's write callback: appends to the buffer, which grows to used +
  // 2 x length when it is full; when it cannot grow the buffer is dropped
  // and the encode fails.
  void Append(const uint8_t* data, size_t length);

  const uint8_t* Output() const { return m_output; }
  int32_t Used() const { return m_used; }
  int32_t Capacity() const { return m_capacity; }
  bool Failed() const { return m_failed != 0; }

 private:
  void DestroyStructures();

  png_struct_def* m_png = nullptr;
  png_info_def* m_info = nullptr;
  [[maybe_unused]] uint8_t m_multiFrame = 0;
  uint8_t* m_output = nullptr;
  int32_t m_capacity = 0;
  int32_t m_used = 0;
  int32_t m_readPosition = 0;
  uint8_t m_handedOver = 0;
  uint8_t m_failed = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  uint8_t* m_row = nullptr;  // one RGBA row (+10)
};
