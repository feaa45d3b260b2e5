/*
 * Holds a picture as rows without padding in 32, 24 or 16 bits per pixel, with an optional alpha
 * mask of one byte per pixel, a palette and cached stream views over pixels and mask. The store
 * comes from an offscreen buffer, the heap or the caller; replacing it goes through
 * ForgetGeometry, which needs the old size, and FreeStore. Incoming rows are written by
 * SetPixelRow and SetAlphaRow, either directly or spread through the maps that Resize prepares.
 * Filling, keying, clearing and scrolling change the store in place. A frame class at the end adds
 * position, sizes and a disposal value.
 */
#include "graphics/service/gxBitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "framework/port/fwPlatformMemory.h"
#include "graphics/raster/blit/gxCopyBytes.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "middleware/services/mwBitmapView.h"

namespace {

// Bytes per pixel of a format; 0 for an unknown one.
int32_t BytesFor(int32_t format) {
  switch (format) {
    case GX_PIXEL_ARGB8888: return 4;
    case GX_PIXEL_RGB888: return 3;
    case GX_PIXEL_RGB565: return 2;
    default: return 0;
  }
}

// width x height x bytes in 64 bits; 0 when a size is not above 0.
uint64_t StoreBytes(int32_t width, int32_t height, int32_t bytesPerPixel) {
  // Zero doubles as the error value, which lets callers test size and format in one step. The
  // largest inputs, two 31-bit sizes times 4, still fit 64 unsigned bits.
  if (width <= 0 || height <= 0 || bytesPerPixel <= 0) return 0;
  return uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel);
}

// Takes the pointer by reference and clears it, so a second release does nothing; the destructor
// relies on this after FreeStore.
void ReleaseView(mwMemoryStreamEx*& view) {
  if (view) view->Release();
  view = nullptr;
}

}  // namespace

gxBitmap::gxBitmap(int32_t format) : m_constructionFormat(format) {}

gxBitmap::~gxBitmap() {
  FreeStore();
  gx_Free(m_alphaMask);
  m_alphaMask = nullptr;
  ReleaseView(m_pixelView);
  ReleaseView(m_alphaView);
  FreeMaps();
  gx_Free(m_palette);
  m_palette = nullptr;
}

void gxBitmap::FreeStore() {
  // The three origins end differently: an offscreen buffer is destroyed together with its pixels,
  // an owned heap store is freed, and attached memory is left to its owner. The buffer is tested
  // first because its pixels must not reach gx_Free.
  if (m_offscreenBuffer) {
    fw_DestroyBuffer(m_offscreenBuffer);
    m_offscreenBuffer = nullptr;
  } else if (m_ownsPixels && m_pixels) {
    gx_Free(m_pixels);
  }
  m_pixels = nullptr;
  // A view over the old store would point into freed memory.
  ReleaseView(m_pixelView);
}

void gxBitmap::ForgetGeometry(int32_t newWidth, int32_t newHeight) {
  // Must run before m_width and m_height change, since it compares with them. The mask and the
  // maps depend on the size and not on the pixel format, so a new format at the same size keeps
  // them.
  if (newWidth == m_width && newHeight == m_height) return;
  gx_Free(m_alphaMask);
  m_alphaMask = nullptr;
  ReleaseView(m_alphaView);
  FreeMaps();
}

void gxBitmap::FreeMaps() {
  gx_Free(m_columnMap);
  gx_Free(m_rowMap);
  m_columnMap = nullptr;
  m_rowMap = nullptr;
  // The flag falls together with the maps; the row writers would otherwise read through null
  // pointers.
  m_scaledRows = 0;
}

// ------------------------------------------------------------------ slots

uint32_t gxBitmap::GetPixels(void** out) {
  if (!out || !m_pixels) return GX_FAIL;
  *out = m_pixels;
  return GX_OK;
}

uint32_t gxBitmap::GetAlphaMask(uint8_t** out) {
  if (!out || !m_alphaMask) return GX_FAIL;
  *out = m_alphaMask;
  return GX_OK;
}

// Each getter refuses a null pointer and otherwise succeeds, even when there are no pixels yet.
// The row size is bytes per pixel times width, with no padding.
#define GX_FIELD_GETTER(Name, field)         \
  uint32_t gxBitmap::Name(int32_t* out) {    \
    if (!out) return GX_FAIL;                \
    *out = field;                            \
    return GX_OK;                            \
  }
GX_FIELD_GETTER(GetFormat, m_format)
GX_FIELD_GETTER(GetBitsPerPixel, m_bitsPerPixel)
GX_FIELD_GETTER(GetRowBytes, m_bytesPerPixel * m_width)
GX_FIELD_GETTER(GetWidth, m_width)
GX_FIELD_GETTER(GetHeight, m_height)
#undef GX_FIELD_GETTER

uint32_t gxBitmap::GetPixelFormat(uint32_t* format) {
  int32_t f = 0;
  uint32_t r = GetFormat(&f);
  // The caller's value is written after a successful read and stays untouched otherwise.
  if (r == GX_OK && format) *format = uint32_t(f);
  return format ? r : GX_FAIL;
}

void* gxBitmap::GetPixelBuffer() {
  void* p = nullptr;
  return GetPixels(&p) == GX_OK ? p : nullptr;
}

// ---------------------------------------------------------------- storage

uint32_t gxBitmap::SetPixelSizes() {
  // Both sizes are derived from m_format, so each change of format has to be followed by this
  // call. An unknown format leaves the old sizes in place.
  int32_t bytes = BytesFor(m_format);
  if (!bytes) return GX_FAIL;
  m_bytesPerPixel = bytes;
  m_bitsPerPixel = bytes * 8;
  return GX_OK;
}

uint32_t gxBitmap::Allocate(int32_t width, int32_t height, int32_t format, int32_t mode) {
  // An unknown format or an empty size changes nothing: fields that no
  // longer matched the kept store would send later reads past it.
  int32_t bytesPerPixel = BytesFor(format);
  if (!bytesPerPixel) return GX_FAIL;
  uint64_t size = StoreBytes(width, height, bytesPerPixel);
  if (!size) return GX_FAIL;

  // An offscreen buffer is accepted when the screen surface exists and has the requested format.
  // The test comes before any field changes, so a refusal here keeps the old picture.
  if (mode == GX_ALLOC_OFFSCREEN) {
    gxGraphicsService* service = gxGraphicsService::GetInstance();
    gxSurface* screen = service ? service->GetScreenSurface() : nullptr;
    int32_t screenFormat = -1;
    if (!screen || screen->GetFormat(&screenFormat) != GX_OK || screenFormat != format) return FW_FAIL;
  }

  // From here on the old picture is given up: a later failure leaves the new size and format with
  // no pixels, and calls that need pixels then report failure.
  ForgetGeometry(width, height);
  m_width = width;
  m_height = height;
  m_format = format;
  SetPixelSizes();
  FreeStore();

  switch (mode) {
    case GX_ALLOC_OFFSCREEN:
      m_offscreenBuffer = fw_CreateOffscreenBuffer(width, height);
      if (!m_offscreenBuffer) return FW_FAIL;
      m_pixels = fw_GetBufferPixels(m_offscreenBuffer);
      // The pixels belong to the buffer; FreeStore destroys that instead of freeing them.
      m_ownsPixels = 0;
      break;
    case GX_ALLOC_LIMITED:
      // The two heap modes differ here: this one refuses sizes above GX_PIXEL_STORE_LIMIT, the
      // unlimited one passes any size on to gx_Alloc.
      if (size > GX_PIXEL_STORE_LIMIT) return GX_FAIL;
      m_pixels = gx_TryAlloc(size_t(size));
      m_ownsPixels = 1;
      break;
    case GX_ALLOC_UNLIMITED:
      m_pixels = gx_Alloc(size_t(size));
      m_ownsPixels = 1;
      break;
    default:
      return GX_FAIL;
  }
  if (!m_pixels) return GX_FAIL;
  // A new store starts as zero bytes, which in ARGB8888 means fully transparent.
  std::memset(m_pixels, 0, size_t(size));
  return GX_OK;
}

uint32_t gxBitmap::AttachPixels(void* pixels, int32_t width, int32_t height, int32_t format) {
  int32_t bytesPerPixel = BytesFor(format);
  uint64_t size = StoreBytes(width, height, bytesPerPixel);
  // An unknown format has 0 bytes per pixel and so ends here as well, before anything is changed.
  if (!size) return GX_FAIL;
  ForgetGeometry(width, height);
  FreeStore();
  m_width = width;
  m_height = height;
  m_format = format;
  SetPixelSizes();
  // Given pixels are used in place and not freed by the bitmap, so the caller must keep them alive
  // while they are attached. They must not be the store the bitmap already owns, which was freed
  // just above. Null asks for a zeroed store of its own.
  if (pixels) {
    m_pixels = pixels;
    m_ownsPixels = 0;
    return GX_OK;
  }
  if (size > GX_PIXEL_STORE_LIMIT) return GX_FAIL;
  m_pixels = gx_TryAlloc(size_t(size));
  m_ownsPixels = 1;
  if (!m_pixels) return GX_FAIL;
  std::memset(m_pixels, 0, size_t(size));
  return GX_OK;
}

uint32_t gxBitmap::CopyFrom(gxBitmap* other) {
  if (!other) return GX_FAIL;
  int32_t width = 0, height = 0, format = -1;
  if (other->GetWidth(&width) != GX_OK || other->GetHeight(&height) != GX_OK || other->GetFormat(&format) != GX_OK)
    return GX_FAIL;
  int32_t bytesPerPixel = BytesFor(format);
  if (!bytesPerPixel) return GX_FAIL;
  uint64_t size = StoreBytes(width, height, bytesPerPixel);
  void* source = nullptr;
  // Copying onto itself is refused, and the address of pixel 0,0 also proves that the other bitmap
  // has pixels.
  if (other == this || !size || size > GX_PIXEL_STORE_LIMIT || other->GetPixelAddress(0, 0, &source) != GX_OK)
    return GX_FAIL;
  // The copy is complete before the old store is touched, so running out of memory leaves this
  // bitmap as it was. Pixels alone are copied; the other bitmap's mask and palette are not.
  void* store = gx_TryAlloc(size_t(size));
  if (!store) return GX_FAIL;
  std::memcpy(store, source, size_t(size));
  ForgetGeometry(width, height);
  FreeStore();
  m_width = width;
  m_height = height;
  m_format = format;
  SetPixelSizes();
  m_pixels = store;
  m_ownsPixels = 1;
  return GX_OK;
}

uint32_t gxBitmap::AllocateAlphaMask() {
  uint64_t size = StoreBytes(m_width, m_height, 1);
  if (!size) return GX_FAIL;
  auto* mask = static_cast<uint8_t*>(gx_Alloc(size_t(size)));
  if (!mask) return GX_FAIL;
  // Zero means transparent, so a caller that wants the picture visible must fill the mask
  // afterwards.
  std::memset(mask, 0, size_t(size));
  // The old mask goes once the new one exists, and its view with it because that refers to the old
  // bytes.
  gx_Free(m_alphaMask);
  ReleaseView(m_alphaView);
  m_alphaMask = mask;
  return GX_OK;
}

void gxBitmap::AllocatePalette(const uint16_t* entries, int32_t n) {
  int32_t count = n;
  // Without a count the size follows from the pixel depth, and entries is not read; the palette is
  // then all zero. A depth not listed keeps the present palette.
  if (n <= 0) {
    switch (m_bitsPerPixel) {
      case 1: count = 2; break;
      case 4: count = 16; break;
      case 8: count = 256; break;
      default: count = 0; break;
    }
  }
  if (count <= 0) return;
  gx_Free(m_palette);
  // Cleared before the allocation, so a failure leaves a null palette with a count of 0.
  m_paletteCount = 0;
  m_palette = static_cast<uint16_t*>(gx_Alloc(size_t(count) * sizeof(uint16_t)));
  if (!m_palette) return;
  m_paletteCount = count;
  std::memset(m_palette, 0, size_t(count) * sizeof(uint16_t));
  if (entries && n > 0) std::memcpy(m_palette, entries, size_t(n < count ? n : count) * sizeof(uint16_t));
}

// ----------------------------------------------------------------- pixels

uint32_t gxBitmap::GetPixelAddress(int32_t x, int32_t y, void** out) {
  // The bounds check covers each pixel address handed out. The offset is computed in 64 bits; in a
  // bitmap 10 wide with 4 bytes per pixel, x = 3 and y = 2 give (3 + 20) * 4 = 92.
  if (!m_pixels || !out || x < 0 || y < 0 || x >= m_width || y >= m_height) return GX_FAIL;
  *out = static_cast<uint8_t*>(m_pixels) + (int64_t(x) + int64_t(m_width) * y) * m_bytesPerPixel;
  return GX_OK;
}

uint32_t gxBitmap::GetRowAddress(int32_t, int32_t y, uint8_t** out) {
  // This row belongs to the alpha mask, not to the pixels; the first argument is ignored, and the
  // call fails while there is no mask.
  if (!m_alphaMask || !out || m_width < 1 || y < 0 || y >= m_height) return GX_FAIL;
  *out = m_alphaMask + int64_t(m_width) * y;
  return GX_OK;
}

uint32_t gxBitmap::ReadPixel(int32_t x, int32_t y, uint32_t* colour) {
  void* at = nullptr;
  if (!colour || GetPixelAddress(x, y, &at) != GX_OK) return GX_FAIL;
  const auto* p = static_cast<const uint8_t*>(at);
  switch (m_format) {
    case GX_PIXEL_ARGB8888: {
      uint32_t word;
      // Copied as bytes because attached pixels need not be aligned for a word read.
      std::memcpy(&word, p, 4);
      *colour = word;
      return GX_OK;
    }
    case GX_PIXEL_RGB888:
      *colour = (*colour & 0xFF000000u) | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      return GX_OK;
    case GX_PIXEL_RGB565: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      *colour = (*colour & 0xFF000000u) | gx_565ToRgb(v);
      return GX_OK;
    }
    default:
      return GX_FAIL;
  }
}

uint32_t gxBitmap::Fill(uint32_t argb) {
  if (!m_pixels) return GX_FAIL;
  uint64_t count = uint64_t(m_width) * uint64_t(m_height);
  switch (m_format) {
    case GX_PIXEL_ARGB8888: {
      auto* p = static_cast<uint32_t*>(m_pixels);
      for (uint64_t i = 0; i < count; ++i) p[i] = argb;
      return GX_OK;
    }
    case GX_PIXEL_RGB565: {
      uint8_t alpha = uint8_t(argb >> 24);
      // An opaque fill needs no mask, so one is made just for a translucent colour.
      if (alpha < 255 && !m_alphaMask && AllocateAlphaMask() != GX_OK) return 0;
      // A mask that is there takes the colour's alpha, opaque included:
      // filling opaque over a transparent mask must show the colour.
      if (m_alphaMask) std::memset(m_alphaMask, alpha, size_t(count));
      uint16_t v = gx_ColorTo565(argb);
      auto* p = static_cast<uint16_t*>(m_pixels);
      for (uint64_t i = 0; i < count; ++i) p[i] = v;
      return GX_OK;
    }
    default:
      return GX_FAIL;
  }
}

// Makes pixels of the key colour transparent: ARGB8888 pixels become 0, while the other formats
// get a 0 in the mask and black in the store.
uint32_t gxBitmap::UpdateRowBuffer(uint32_t key) {
  if (!m_pixels) return GX_FAIL;
  uint64_t count = uint64_t(m_width) * uint64_t(m_height);
  // The comparison includes the alpha byte, so a pixel with the key's colour but another alpha
  // stays.
  if (m_format == GX_PIXEL_ARGB8888) {
    auto* p = static_cast<uint32_t*>(m_pixels);
    for (uint64_t i = 0; i < count; ++i)
      if (p[i] == key) p[i] = 0;
    return GX_OK;
  }
  if (m_format != GX_PIXEL_RGB888 && m_format != GX_PIXEL_RGB565) return GX_OK;
  // A mask that already exists is kept, and pixels that do not match the key retain their present
  // alpha.
  if (!m_alphaMask) {
    if (AllocateAlphaMask() != GX_OK) return GX_FAIL;
    // A new mask shows every pixel; the key then cuts the transparent ones.
    std::memset(m_alphaMask, 0xFF, size_t(count));
  }
  if (m_format == GX_PIXEL_RGB565) {
    // The key is reduced to 565 first, so any colour that rounds to the same 16 bits is cut as
    // well.
    uint16_t k = gx_ColorTo565(key);
    auto* p = static_cast<uint16_t*>(m_pixels);
    for (uint64_t i = 0; i < count; ++i)
      if (p[i] == k) p[i] = 0, m_alphaMask[i] = 0;
  } else {
    auto* p = static_cast<uint8_t*>(m_pixels);
    for (uint64_t i = 0; i < count; ++i, p += 3) {
      // The pixel is given an opaque top byte, so the key must carry alpha 0xFF to match.
      uint32_t c = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      if (c == key) p[0] = p[1] = p[2] = 0, m_alphaMask[i] = 0;
    }
  }
  return GX_OK;
}

// The size comes before the position in the arguments. The mask is not changed, and 24-bit bitmaps
// return success without clearing.
uint32_t gxBitmap::ClearRect(int32_t w, int32_t h, int32_t x, int32_t y) {
  if (!m_pixels || w < 1 || h < 1) return FW_FAIL;
  if (m_bitsPerPixel != 16 && m_bitsPerPixel != 32) return FW_OK;
  // The rectangle is clipped in 64 bits, where x + w cannot overflow. With x = -5 and w = 10,
  // columns 0 to 4 are cleared. A rectangle wholly outside counts as success.
  int64_t left = x < 0 ? 0 : x, top = y < 0 ? 0 : y;
  int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
  if (right > m_width) right = m_width;
  if (bottom > m_height) bottom = m_height;
  if (left >= right || top >= bottom) return FW_OK;
  auto* base = static_cast<uint8_t*>(m_pixels);
  for (int64_t row = top; row < bottom; ++row)
    std::memset(base + (row * m_width + left) * m_bytesPerPixel, 0, size_t((right - left) * m_bytesPerPixel));
  return FW_OK;
}

// ------------------------------------------------------ scaled row writing

uint32_t gxBitmap::Resize(int32_t sourceWidth, int32_t sourceHeight) {
  // The bitmap keeps its own size; the call prepares the row writers for source rows of another
  // size.
  if (sourceWidth == m_width && sourceHeight == m_height) return FW_OK;
  // Map entries are 16 bits; a zero size on either side has no map.
  if (m_width < 1 || m_height < 1 || sourceWidth < 1 || sourceHeight < 1 || sourceWidth > 0xFFFF ||
      sourceHeight > 0xFFFF)
    return FW_FAIL;
  FreeMaps();
  m_columnMap = static_cast<uint16_t*>(gx_Alloc(size_t(m_width) * sizeof(uint16_t)));
  m_rowMap = static_cast<uint16_t*>(gx_Alloc(size_t(m_height) * sizeof(uint16_t)));
  if (!m_columnMap || !m_rowMap) {
    FreeMaps();
    return FW_FAIL;
  }
  // Steps are fixed point with 7 fraction bits, rounded down, so each map entry stays below the
  // source size. A source 100 wide on a bitmap 300 wide gives step 42, and column 299 reads (42 *
  // 299) >> 7 = 98.
  m_columnStep = int32_t(int64_t(sourceWidth) * 128 / m_width);
  m_rowStep = int32_t(int64_t(sourceHeight) * 128 / m_height);
  for (int32_t c = 0; c < m_width; ++c) m_columnMap[c] = uint16_t((int64_t(m_columnStep) * c) >> 7);
  for (int32_t r = 0; r < m_height; ++r) m_rowMap[r] = uint16_t((int64_t(m_rowStep) * r) >> 7);
  // Raised last, when both maps are filled, because the row writers trust them once it is set.
  m_scaledRows = 1;
  return FW_OK;
}

uint32_t gxBitmap::SetPixelRow(int32_t y, const uint8_t* data, int32_t byteCount) {
  if (!data || !m_pixels || m_bytesPerPixel < 1) return FW_FAIL;
  auto* base = static_cast<uint8_t*>(m_pixels);
  const int64_t rowBytes = int64_t(m_width) * m_bytesPerPixel;
  if (!m_scaledRows) {
    // Unscaled rows must have exactly the bitmap's row length, so the copy reads and writes whole
    // rows.
    if (y < 0 || y >= m_height || byteCount != rowBytes) return FW_FAIL;
    std::memcpy(base + rowBytes * y, data, size_t(rowBytes));
    return FW_OK;
  }
  // The map search casts y to 16 bits, and 65536 would wrap to row 0. Such rows have no place in
  // the map and are ignored without an error.
  if (y < 0 || y > 0xFFFF) return FW_OK;
  // The row map rises with the row: the rows that take source row y are one
  // run, found by a binary search rather than a walk over every row.
  const uint16_t* end = m_rowMap + m_height;
  // Enlarging writes one source row several times: 2 rows onto 4 give the map 0, 0, 1, 1, so y = 1
  // fills rows 2 and 3. When shrinking, a source row that no entry names writes nothing.
  for (const uint16_t* at = std::lower_bound(static_cast<const uint16_t*>(m_rowMap), end, uint16_t(y)); at != end && *at == y; ++at) {
    uint8_t* row = base + rowBytes * (at - m_rowMap);
    for (int32_t c = 0; c < m_width; ++c) {
      // Only whole source pixels inside the given bytes are read.
      int64_t from = int64_t(m_columnMap[c]) * m_bytesPerPixel;
      // The column map rises too, so once one pixel lies past the data all later ones do, and the
      // rest of the row keeps its old content.
      if (from + m_bytesPerPixel > byteCount) break;
      std::memcpy(row + int64_t(c) * m_bytesPerPixel, data + from, size_t(m_bytesPerPixel));
    }
  }
  return FW_OK;
}

uint32_t gxBitmap::SetAlphaRow(int32_t y, const uint8_t* alpha, int32_t count) {
  if (!alpha) return FW_FAIL;
  // ARGB8888 carries alpha inside the pixel; the other formats need a mask that was allocated
  // beforehand.
  const bool packed = m_format == GX_PIXEL_ARGB8888;
  if (packed ? !m_pixels : !m_alphaMask) return FW_FAIL;
  auto put = [&](int32_t row, int32_t column, uint8_t a) {
    int64_t i = int64_t(row) * m_width + column;
    if (packed) static_cast<uint8_t*>(m_pixels)[i * 4 + 3] = a;  // the top byte of the little-endian word
    else m_alphaMask[i] = a;
  };
  if (!m_scaledRows) {
    if (y < 0 || y >= m_height || count != m_width) return FW_FAIL;
    for (int32_t c = 0; c < m_width; ++c) put(y, c, alpha[c]);
    return FW_OK;
  }
  if (y < 0 || y > 0xFFFF) return FW_OK;
  const uint16_t* end = m_rowMap + m_height;
  for (const uint16_t* at = std::lower_bound(static_cast<const uint16_t*>(m_rowMap), end, uint16_t(y)); at != end && *at == y; ++at) {
    const int32_t r = int32_t(at - m_rowMap);
    // Columns whose source lies at or past count are left alone, as in SetPixelRow; count is in
    // source pixels here.
    for (int32_t c = 0; c < m_width && m_columnMap[c] < count; ++c) put(r, c, alpha[m_columnMap[c]]);
  }
  return FW_OK;
}

uint32_t gxBitmap::FreeRowMap() {
  // Ends scaled writing, so the next rows must match the bitmap's size again.
  FreeMaps();
  return FW_OK;
}

// -------------------------------------------------------------- scrolling

bool gxBitmap::ScrollRect(fwRect* out) const {
  if (!m_pixels || m_width < 1 || m_height < 1) return false;
  fwRect r = m_scrollArea;
  // An empty scroll area stands for the whole bitmap. A set area is clipped to the bitmap, so the
  // scrolling loops need no further bounds checks.
  if (r.IsRectEmpty()) r = fwRect(0, 0, m_width, m_height);
  if (r.left < 0) r.left = 0;
  if (r.top < 0) r.top = 0;
  if (r.right > m_width) r.right = m_width;
  if (r.bottom > m_height) r.bottom = m_height;
  if (r.left >= r.right || r.top >= r.bottom) return false;
  *out = r;
  return true;
}

// Rows move n up (or down) inside the area; the vacated rows keep
// their pixels.
void gxBitmap::ScrollRows(int32_t n, bool up) {
  fwRect a;
  if (n <= 0 || m_height - n <= 0 || !ScrollRect(&a)) return;
  auto* base = static_cast<uint8_t*>(m_pixels);
  const int64_t rowBytes = int64_t(m_width) * m_bytesPerPixel;
  // Whole rows lie one after another, so one move does it all; memmove is needed because the two
  // ranges overlap when n is less than half the height.
  if (m_scrollArea.IsRectEmpty()) {
    uint8_t* top = base;
    uint8_t* below = base + rowBytes * n;
    std::memmove(up ? top : below, up ? below : top, size_t(rowBytes * (m_height - n)));
    return;
  }
  const gxCopyBytesProc copy = gx_CopyBytes();
  const int64_t span = int64_t(a.Width()) * m_bytesPerPixel;
  const int64_t step = up ? rowBytes * n : -rowBytes * n;
  for (int32_t k = 0; k < a.Height() - n; ++k) {
    // Rows are taken in the direction of the move, so each is read before it is overwritten. For
    // an area of rows 2 to 7 and n = 2, up fills rows 2 to 5 from 4 to 7, starting at 2; down
    // fills 7 to 4 from 5 to 2, starting at 7.
    const int32_t row = up ? a.top + k : a.bottom - 1 - k;
    uint8_t* to = base + rowBytes * row + int64_t(a.left) * m_bytesPerPixel;
    copy(to, to + step, size_t(span));
  }
}

// Columns move by n inside each row of the area (nothing when n is not
// below the area's width).
void gxBitmap::ScrollColumns(int32_t n, bool left) {
  fwRect a;
  if (n <= 0 || m_width - n <= 0 || !ScrollRect(&a) || n >= a.Width()) return;
  auto* base = static_cast<uint8_t*>(m_pixels);
  const int64_t rowBytes = int64_t(m_width) * m_bytesPerPixel;
  const int64_t shift = int64_t(n) * m_bytesPerPixel;
  // Just the columns that stay inside the area are moved: with columns 2 to 7 and n = 2, scrolling
  // left puts 4 to 7 into 2 to 5, and columns 6 and 7 keep their pixels.
  const int64_t span = int64_t(a.Width() - n) * m_bytesPerPixel;
  const gxCopyBytesProc copy = gx_CopyBytes();
  for (int32_t row = a.top; row < a.bottom; ++row) {
    uint8_t* start = base + rowBytes * row + int64_t(a.left) * m_bytesPerPixel;
    copy(left ? start : start + shift, left ? start + shift : start, size_t(span));
  }
}

void gxBitmap::ScrollUp(int32_t n) { ScrollRows(n, true); }
void gxBitmap::ScrollDown(int32_t n) { ScrollRows(n, false); }
void gxBitmap::ScrollLeft(int32_t n) { ScrollColumns(n, true); }
void gxBitmap::ScrollRight(int32_t n) { ScrollColumns(n, false); }

// ------------------------------------------------------------------ views

uint32_t gxBitmap::GetRasterBitmap(mwMemoryStreamEx** out) {
  if (!out || !m_pixels) return GX_FAIL;
  // The view is built on first use and kept until the store is replaced, so repeated calls return
  // the same object.
  if (!m_pixelView) {
    uint64_t size = StoreBytes(m_width, m_height, m_bytesPerPixel);
    // The view takes its size as a signed 32-bit number, so a larger store gets no view.
    if (!size || size > uint64_t(INT32_MAX)) return GX_FAIL;
    auto* view = new (std::nothrow) mwMemoryStreamEx();
    if (!view) return GX_FAIL;
    view->AddRef();
    view->SetFormat(m_pixels, int32_t(size), m_width, m_height, m_bitsPerPixel);
    m_pixelView = view;
  }
  // One reference stays with the bitmap and this one goes to the caller, who must release it.
  m_pixelView->AddRef();
  *out = m_pixelView;
  return GX_OK;
}

uint32_t gxBitmap::CreateRasterView(mwMemoryStreamEx** out) {
  if (!out || !m_alphaMask) return GX_FAIL;
  // Works like GetRasterBitmap but over the mask, as 8 bits per pixel; AllocateAlphaMask and a
  // change of size drop the cached view.
  if (!m_alphaView) {
    uint64_t size = StoreBytes(m_width, m_height, 1);
    if (!size || size > uint64_t(INT32_MAX)) return GX_FAIL;
    auto* view = new (std::nothrow) mwMemoryStreamEx();
    if (!view) return GX_FAIL;
    view->AddRef();
    view->SetFormat(m_alphaMask, int32_t(size), m_width, m_height, 8);
    m_alphaView = view;
  }
  m_alphaView->AddRef();
  *out = m_alphaView;
  return GX_OK;
}

// ----------------------------------------------------------- frame bitmap

uint32_t gxFrameBitmap::GetPosition(int32_t* x, int32_t* y) {
  // Both pointers are required, and neither is written when one is missing.
  if (!x || !y) return GX_FAIL;
  *x = m_x;
  *y = m_y;
  return GX_OK;
}

uint32_t gxFrameBitmap::GetSize(int32_t* w, int32_t* h) {
  if (!w || !h) return GX_FAIL;
  *w = m_frameWidth;
  *h = m_frameHeight;
  return GX_OK;
}

uint32_t gxFrameBitmap::GetScreenSize(int32_t* w, int32_t* h) {
  if (!w || !h) return GX_FAIL;
  *w = m_screenWidth;
  *h = m_screenHeight;
  return GX_OK;
}

uint32_t gxFrameBitmap::SetScreenSize(int32_t w, int32_t h) {
  m_screenWidth = w;
  m_screenHeight = h;
  return GX_OK;
}

void gxFrameBitmap::SetDisposal(uint32_t flags) {
  // Bits 2 to 4 hold the disposal value. 0 to 3 are kept and 4 to 7 all become 4, so flags of 9
  // give 2 and flags of 28 give 4.
  uint32_t d = (flags >> 2) & 7;
  m_disposal = d <= 3 ? int32_t(d) : 4;
}
