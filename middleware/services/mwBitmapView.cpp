/*
 * Holds decoded image rows in the underlying memory stream, either one flat block or a list of
 * chunks, and hands out addresses of single pixels. SetFormat attaches the block and makes source
 * and target sizes equal; SetSourceSize may then name another decoder size, after which WriteRow
 * scales each row through index maps instead of copying it. The pixel lookups share m_position,
 * the start of a row, and m_pixelOffset, the byte offset inside it. PixelAddress sets that offset,
 * and the other lookups reuse it.
 */
#include "middleware/services/mwBitmapView.h"

#include <algorithm>
#include <cstring>

#include "framework/fwMemory.h"

mwBitmapViewBase::~mwBitmapViewBase() { FreeMaps(); }

fwResult mwBitmapViewBase::QueryInterface(fwClassId localId, void** out) {
  void* itf = nullptr;
  if (localId == IID_BITMAP_VIEW) itf = static_cast<IBitmapView*>(this);
  else if (localId == CLSID_MEMORY_STREAM) itf = static_cast<IMemoryStream*>(this);
  // A null out turns the call into a plain test of whether the id is supported.
  if (out) *out = itf;
  return itf ? MW_OK : MW_FAIL;
}

void mwBitmapViewBase::FreeMaps() {
  fw_Free(m_columnMap);
  fw_Free(m_rowMap);
  m_columnMap = nullptr;
  m_rowMap = nullptr;
}

// Partial bytes round up and rows get no alignment padding: 9 pixels at 1 bit take 8 / 8 + 1 = 2
// bytes, 5 pixels at 4 bits take 3. An unlisted depth gives 0, and WriteRow then stores nothing.
uint16_t mwBitmapViewBase::RowBytesFor(int32_t width, int32_t bitsPerPixel) {
  if (width <= 0) return 0;
  uint32_t w = uint32_t(width);
  switch (bitsPerPixel) {
    case 1: return uint16_t((w - 1) / 8 + 1);
    case 4: return uint16_t((w - 1) / 2 + 1);
    case 8: return uint16_t(w);
    case 16: return uint16_t(2 * w);
    case 24: return uint16_t(3 * w);
    case 32: return uint16_t(4 * w);
    default: return 0;
  }
}

// ------------------------------------------------------------ addresses

uint8_t* mwBitmapViewBase::AddressAt(int64_t at, int64_t need) {
  if (at < 0 || need < 1 || at + need > m_size) return nullptr;
  if (m_flat) return m_flat + at;
  mwStreamChunk* c = m_first ? FindChunk(int32_t(at)) : nullptr;
  // The whole run must lie in one chunk. With offset 100 and capacity 64, at 162 and need 4 give
  // 66 > 64, so the answer is null even if the next chunk holds the rest.
  if (!c || at - c->offset + need > c->capacity) return nullptr;
  return c->data + (at - c->offset);
}

uint8_t* mwBitmapViewBase::PixelAtPosition() { return AddressAt(int64_t(m_position) + m_pixelOffset, 1); }

uint8_t* mwBitmapViewBase::PixelAddress(int32_t x, int32_t y, int32_t bytesPerPixel) {
  m_pixelOffset = uint16_t(uint32_t(x) * uint32_t(bytesPerPixel));
  m_currentRow = uint16_t(y);
  return CurrentPixel();
}

uint8_t* mwBitmapViewBase::CurrentPixel() {
  int64_t position = int64_t(m_currentRow) * m_targetRowBytes;
  if (m_size <= 0 || position >= m_size) {
    // Parking the position at the end makes a following NextRowPixel fail too, until another
    // lookup sets a valid row.
    m_position = m_size;
    return nullptr;
  }
  m_position = int32_t(position);
  return PixelAtPosition();
}

uint8_t* mwBitmapViewBase::NextRowPixel() {
  // Steps from m_position and leaves m_currentRow alone, so a later CurrentPixel goes back to the
  // row PixelAddress chose.
  int64_t position = int64_t(m_position) + m_targetRowBytes;
  if (m_size <= 0 || position >= m_size) {
    m_position = m_size;
    return nullptr;
  }
  m_position = int32_t(position);
  return PixelAtPosition();
}

uint8_t* mwBitmapViewBase::RowPixel(int32_t row) {
  int64_t position = int64_t(row) * m_targetRowBytes;
  if (m_size <= 0 || row < 0 || position >= m_size) {
    m_position = m_size;
    return nullptr;
  }
  m_position = int32_t(position);
  return PixelAtPosition();
}

fwResult mwBitmapViewBase::GetFormat(mwBitmapFormat* out) {
  if (!out) return MW_FAIL;
  out->width = m_targetWidth;
  out->height = m_targetHeight;
  out->rowBytes = m_targetRowBytes;
  out->pixelOffset = m_pixelOffset;
  out->currentRow = m_currentRow;
  return MW_OK;
}

// -------------------------------------------------------------- writing

fwResult mwBitmapViewBase::SetFormat(void* pixels, int32_t size, int32_t width, int32_t height,
                                     int32_t bitsPerPixel) {
  uint16_t rowBytes = RowBytesFor(width, bitsPerPixel);
  m_sourceWidth = m_targetWidth = width;
  m_sourceHeight = m_targetHeight = height;
  m_targetRowBytes = rowBytes;
  m_bitsPerPixel = uint16_t(bitsPerPixel);
  m_pixelOffset = 0;
  m_currentRow = 0;
  // The maps are sized for the old target. Source size is reset here as well, so SetSourceSize has
  // to come after SetFormat.
  FreeMaps();
  UseBlock(static_cast<uint8_t*>(pixels), size, false, true);
  return FW_OK;
}

void mwBitmapViewBase::SetSourceSize(int32_t width, int32_t height) {
  m_sourceWidth = width;
  m_sourceHeight = height;
  FreeMaps();
}

bool mwBitmapViewBase::BuildScaleMaps() {
  FreeMaps();
  // Also keeps the divisions below from dividing by zero.
  if (m_targetWidth < 1 || m_targetHeight < 1) return false;
  m_columnMap = static_cast<uint16_t*>(fw_Alloc(size_t(m_targetWidth) * sizeof(uint16_t)));
  m_rowMap = static_cast<uint16_t*>(fw_Alloc(size_t(m_targetHeight) * sizeof(uint16_t)));
  if (!m_columnMap || !m_rowMap) {
    FreeMaps();
    return false;
  }
  // Source pixels per target pixel with 7 bits of fraction; each target
  // pixel takes the source pixel at or before its scaled position.
  m_columnStep = int32_t(int64_t(m_sourceWidth) * 128 / m_targetWidth);
  m_rowStep = int32_t(int64_t(m_sourceHeight) * 128 / m_targetHeight);
  // Halving 200 columns to 100 gives step 256, so column 3 reads source column 6; doubling 100 to
  // 200 gives step 64, so column 3 reads 192 >> 7 = 1. Rounding down keeps the scaled index below
  // the source size.
  for (int32_t i = 0; i < m_targetWidth; ++i) m_columnMap[i] = uint16_t((int64_t(m_columnStep) * i) >> 7);
  for (int32_t j = 0; j < m_targetHeight; ++j) m_rowMap[j] = uint16_t((int64_t(m_rowStep) * j) >> 7);
  return true;
}

int mwBitmapViewBase::WriteRow(int32_t y, int32_t byteCount, const uint8_t* data) {
  if (!data || y < 0 || byteCount <= 0) return 1;
  if (m_flat && m_readOnly) return 1;
  auto put = [this](int64_t at, const uint8_t* bytes, int32_t n) {
    if (uint8_t* p = AddressAt(at, n)) {
      std::memcpy(p, bytes, size_t(n));
      return;
    }
    // A pixel across the two chunks, or partly past the end.
    if (at < 0 || at >= m_size) return;
    // Transfer works at m_position, so the readers' position is saved and put back around it.
    int32_t saved = m_position;
    m_position = int32_t(at);
    Transfer(const_cast<uint8_t*>(bytes), n, true);
    m_position = saved;
  };
  if (m_sourceWidth == m_targetWidth && m_sourceHeight == m_targetHeight) {
    // One row of the view at most: a longer count would spill into the
    // next rows.
    if (y >= m_targetHeight) return 1;
    int64_t start = int64_t(y) * m_targetRowBytes;
    if (start >= m_size) return 1;
    int64_t n = std::min<int64_t>(std::min<int64_t>(byteCount, m_targetRowBytes), m_size - start);
    if (n > 0) put(start, data, int32_t(n));
    return 1;
  }
  // Maps are built on the first scaled row and reused until a size changes.
  if ((!m_columnMap || !m_rowMap) && !BuildScaleMaps()) return 1;
  int32_t bytesPerPixel = m_bitsPerPixel / 8;
  for (int32_t r = 0; r < m_targetHeight; ++r) {
    // Enlarging can send one source row to several target rows, and shrinking can skip it. With
    // row step 64, source row 1 fills target rows 2 and 3.
    if (m_rowMap[r] != y) continue;
    int64_t start = int64_t(r) * m_targetRowBytes;
    if (start >= m_size) break;
    for (int32_t c = 0; c < m_targetWidth; ++c) {
      int32_t from = m_columnMap[c];
      if (m_bitsPerPixel >= 8) {
        // The column map never decreases, so once a source pixel lies past the supplied bytes the
        // later ones do too.
        if (int64_t(from + 1) * bytesPerPixel > byteCount) break;
        if (int64_t(c + 1) * bytesPerPixel > m_targetRowBytes) break;
        put(start + int64_t(c) * bytesPerPixel, data + int64_t(from) * bytesPerPixel, bytesPerPixel);
      } else if (m_bitsPerPixel == 4) {
        if (from / 2 >= byteCount) break;
        if (c / 2 >= m_targetRowBytes) break;
        // The left pixel of a pair sits in the high nibble: source column 5 is the low nibble of
        // byte 2. The store below keeps the other nibble of the target byte.
        uint8_t nibble = (from & 1) ? (data[from / 2] & 0x0F) : (data[from / 2] >> 4);
        uint8_t* p = AddressAt(start + c / 2, 1);
        if (!p) break;
        *p = (c & 1) ? uint8_t((*p & 0xF0) | nibble) : uint8_t((*p & 0x0F) | (nibble << 4));
      } else {
        break;  // other depths are not scaled
      }
    }
  }
  return 1;
}
