// The bitmap view: a memory stream that also knows the geometry of the
// pixels it holds. Image decoders write decoded rows into it, scaled to the
// target size by nearest-neighbour index maps; the drawing code reads pixel
// addresses from it. It answers IBitmapView (4140) and, through its stream
// part, IMemoryStream (4121); both count one reference.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwMemoryStream.h"


// GetFormat's record.
struct mwBitmapFormat {
  int32_t width;
  int32_t height;
  int32_t rowBytes;
  int32_t pixelOffset;
  int32_t currentRow;
};

class IBitmapView : public IBase {
 public:
  virtual uint8_t* PixelAddress(int32_t x, int32_t y, int32_t bytesPerPixel) = 0;  // 6
  virtual uint8_t* CurrentPixel() = 0;                                            // 7
  virtual uint8_t* NextRowPixel() = 0;                                            // 8
  virtual uint8_t* RowPixel(int32_t row) = 0;                                     // 9
  virtual fwResult GetFormat(mwBitmapFormat* out) = 0;                            // 10
};

// The view over its stream; mwMemoryStreamEx adds the one reference count
// that both interfaces share.
class mwBitmapViewBase : public mwMemoryStreamBase, public IBitmapView {
 public:
  mwBitmapViewBase() = default;
  ~mwBitmapViewBase() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;
  fwResult Reserved2() override { return mwMemoryStreamBase::Reserved2(); }
  fwResult Reserved4() override { return mwMemoryStreamBase::Reserved4(); }

  // Pixel addresses. Each answers null when the pixel lies outside the
  // storage; a pixel address is only good for the bytes of its own pixel
  // row up to the end of the flat block or of its chunk.
  uint8_t* PixelAddress(int32_t x, int32_t y, int32_t bytesPerPixel) override;
  uint8_t* CurrentPixel() override;
  uint8_t* NextRowPixel() override;
  uint8_t* RowPixel(int32_t row) override;
  fwResult GetFormat(mwBitmapFormat* out) override;

  // Gives the view its pixel block (borrowed, never freed by the view) and
  // its format: source and target both width x height. Answers FW_OK.
  fwResult SetFormat(void* pixels, int32_t size, int32_t width, int32_t height, int32_t bitsPerPixel);
  // Sets the size of the rows the decoder will write (when it differs from
  // the target, rows are scaled) and drops maps made for another size.
  void SetSourceSize(int32_t width, int32_t height);
  // Stores decoded source row y (byteCount bytes). Always answers 1.
  int WriteRow(int32_t y, int32_t byteCount, const uint8_t* data);
  // Builds the column and row maps for the current sizes; false when a size
  // is below 1 or memory runs out.
  bool BuildScaleMaps();

  static uint16_t RowBytesFor(int32_t width, int32_t bitsPerPixel);

  // Set by a graphics context that copied screen pixels into the view
  // (ReadPixels): the view holds a picture, not only a format.
  void SetFilled(bool filled) { m_filled = filled ? 1 : 0; }
  bool Filled() const { return m_filled != 0; }

  int32_t ColumnStep() const { return m_columnStep; }
  const uint16_t* ColumnMap() const { return m_columnMap; }
  const uint16_t* RowMap() const { return m_rowMap; }

 private:
  void FreeMaps();
  // The address of the byte at stream offset `at` with `need` bytes
  // contiguous behind it, or null.
  uint8_t* AddressAt(int64_t at, int64_t need);
  // Address of the current pixel for the stream position.
  uint8_t* PixelAtPosition();

  int32_t m_sourceWidth = 0;
  int32_t m_sourceHeight = 0;
  int32_t m_targetWidth = 0;
  int32_t m_targetHeight = 0;
  uint16_t m_targetRowBytes = 0;
  uint16_t m_bitsPerPixel = 0;
  uint16_t m_pixelOffset = 0;
  uint16_t m_currentRow = 0;
  int32_t m_columnStep = 0;
  int32_t m_rowStep = 0;
  uint16_t* m_columnMap = nullptr;
  uint16_t* m_rowMap = nullptr;
  uint8_t m_filled = 0;
};

class mwMemoryStreamEx final : public fwRefCounted<mwBitmapViewBase> {};
