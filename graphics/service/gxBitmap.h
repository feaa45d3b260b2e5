// The platform bitmap: a pixel store in one of three formats with an
// optional one-byte-per-pixel alpha mask, nearest-neighbour row and column
// maps through which decoders write rows of another size, a small palette,
// and pixel-buffer views (mwMemoryStreamEx) over its pixels and mask. Also
// the frame bitmap of animated images. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/ids/fwResultCodes.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"

class mwMemoryStreamEx;
struct fwScreenBuffer;

// Pixel formats of a platform bitmap.
enum gxPixelFormat : int32_t {
  GX_PIXEL_ARGB8888 = 0,  // one little-endian word 0xAARRGGBB, premultiplied
  GX_PIXEL_RGB888 = 1,    // bytes red, green, blue; transparency in the mask
  GX_PIXEL_RGB565 = 2,    // one 16-bit word; transparency in the mask
};

// Allocate's modes.
enum gxAllocateMode : int32_t {
  GX_ALLOC_LIMITED = 1,    // at most GX_PIXEL_STORE_LIMIT bytes, from the heap's own pools
  GX_ALLOC_UNLIMITED = 2,  // any size the heap serves
  GX_ALLOC_OFFSCREEN = 3,  // a platform off-screen buffer, in the screen's format only
};

constexpr uint64_t GX_PIXEL_STORE_LIMIT = 0xA00000;  // 10 MiB

// 565 of a colour word (0xAARRGGBB), and back with bit replication.
constexpr uint16_t gx_ColorTo565(uint32_t argb) {
  return uint16_t((((argb >> 16) & 0xF8) << 8) | (((argb >> 8) & 0xFC) << 3) | ((argb & 0xFF) >> 3));
}
constexpr uint32_t gx_565ToRgb(uint16_t p) {
  uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
  return ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

class gxBitmap : public gxImagePixels {
 public:
  explicit gxBitmap(int32_t format);
  ~gxBitmap() override;  // 0
  gxBitmap(const gxBitmap&) = delete;
  gxBitmap& operator=(const gxBitmap&) = delete;

  // 1-7: GX_FAIL for a null out pointer (1 and 2 also for a null field),
  // else the field and GX_OK.
  virtual uint32_t GetPixels(void** out);            // 1
  virtual uint32_t GetAlphaMask(uint8_t** out);      // 2
  virtual uint32_t GetFormat(int32_t* out);          // 3
  virtual uint32_t GetBitsPerPixel(int32_t* out);    // 4
  virtual uint32_t GetRowBytes(int32_t* out);        // 5
  virtual uint32_t GetWidth(int32_t* out);           // 6
  virtual uint32_t GetHeight(int32_t* out);          // 7
  // 8-17: the frame operations; a plain bitmap has no frame.
  virtual uint16_t GetDelay() { return 0; }                                             // 8
  virtual void SetDelay(uint16_t) {}                                                    // 9
  virtual void SetFlag(uint8_t) {}                                                      // 10
  virtual uint8_t GetFlag() { return 0; }                                               // 11
  virtual uint32_t GetPosition(int32_t*, int32_t*) { return GX_FAIL; }                 // 12
  virtual void SetPosition(int32_t, int32_t) {}                                         // 13
  virtual uint32_t GetSize(int32_t*, int32_t*) { return GX_FAIL; }                     // 14
  virtual void SetSize(int32_t, int32_t) {}                                             // 15
  virtual uint32_t GetScreenSize(int32_t*, int32_t*) { return GX_FAIL; }               // 16
  virtual uint32_t SetScreenSize(int32_t, int32_t) { return GX_FAIL; }                 // 17

  // What the rasteriser reads of a platform bitmap (gxRasterBitmap::SetFromImage).
  uint32_t GetPixelFormat(uint32_t* format) override;
  int32_t GetWidth() override { return m_width; }
  int32_t GetHeight() override { return m_height; }
  void* GetPixelBuffer() override;

  // ------------------------------------------------------------ storage
  // Pixel sizes from the format; GX_FAIL for an unknown format.
  uint32_t SetPixelSizes();
  // A cleared store of width x height pixels of `format` by `mode`
  // (gxAllocateMode). GX_OK, GX_FAIL, or FW_FAIL for mode 3 when the screen
  // has another format (or there is no screen) or no buffer can be made.
  // Sizes are checked (both above 0, the byte count computed in 64 bits)
  // before anything is allocated.
  uint32_t Allocate(int32_t width, int32_t height, int32_t format, int32_t mode);
  // Borrows the caller's pixels; with null, a cleared store of its own
  // (at most 10 MiB).
  uint32_t AttachPixels(void* pixels, int32_t width, int32_t height, int32_t format);
  // A copy of another bitmap's pixels (at most 10 MiB).
  uint32_t CopyFrom(gxBitmap* other);
  // A cleared (fully transparent) mask of width x height bytes.
  uint32_t AllocateAlphaMask();
  // A palette of n entries (n <= 0: by depth), copying min(n, count)
  // entries when given.
  void AllocatePalette(const uint16_t* entries, int32_t n);

  // ------------------------------------------------------------ pixels
  // Address of pixel (x, y); GX_FAIL outside the bitmap.
  uint32_t GetPixelAddress(int32_t x, int32_t y, void** out);
  // Address of the alpha mask's row y.
  uint32_t GetRowAddress(int32_t x, int32_t y, uint8_t** out);
  // The colour word of pixel (x, y) into *colour: format 0 the whole word,
  // formats 1 and 2 red, green and blue (the alpha byte stays).
  uint32_t ReadPixel(int32_t x, int32_t y, uint32_t* colour);
  // Every pixel becomes argb (format 2: its 565 value, and a mask takes the
  // alpha when it is below 255).
  uint32_t Fill(uint32_t argb);
  // Pixels equal to the key colour become transparent.
  uint32_t UpdateRowBuffer(uint32_t key);
  // Clears the w x h rectangle at (x, y), clipped to the bitmap. FW_OK /
  // FW_FAIL.
  uint32_t ClearRect(int32_t w, int32_t h, int32_t x, int32_t y);

  // ---------------------------------------------------- scaled row writing
  // Rows of sourceWidth x sourceHeight are written from now on (FW_OK /
  // FW_FAIL).
  uint32_t Resize(int32_t sourceWidth, int32_t sourceHeight);
  uint32_t SetPixelRow(int32_t y, const uint8_t* data, int32_t byteCount);
  uint32_t SetAlphaRow(int32_t y, const uint8_t* alpha, int32_t count);
  uint32_t FreeRowMap();

  // ------------------------------------------------------------ scrolling
  // Within ScrollArea() (empty: the whole bitmap); vacated pixels keep their
  // values; n <= 0 does nothing.
  void ScrollUp(int32_t n);
  void ScrollDown(int32_t n);
  void ScrollLeft(int32_t n);
  void ScrollRight(int32_t n);

  // ------------------------------------------------------------ views
  // The pixel-buffer object over the pixels (made on first use), with one
  // more reference for the caller.
  uint32_t GetRasterBitmap(mwMemoryStreamEx** out);
  // The pixel-buffer object over the alpha mask, with one more reference.
  uint32_t CreateRasterView(mwMemoryStreamEx** out);

  // ------------------------------------------------------------ fields
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  int32_t Format() const { return m_format; }
  int32_t ConstructionFormat() const { return m_constructionFormat; }
  int32_t BytesPerPixel() const { return m_bytesPerPixel; }
  int32_t BitsPerPixel() const { return m_bitsPerPixel; }
  uint8_t* Pixels() const { return static_cast<uint8_t*>(m_pixels); }
  uint8_t* AlphaMask() const { return m_alphaMask; }
  // The transparent-colour word; its low byte is the alpha with which the
  // bitmap is drawn.
  int32_t Opacity() const { return m_opacity; }
  void SetOpacity(int32_t word) { m_opacity = word; }
  void SetOpacityByte(uint8_t alpha) { m_opacity = int32_t((uint32_t(m_opacity) & ~0xFFu) | alpha); }
  bool ScaledRows() const { return m_scaledRows != 0; }
  const uint16_t* ColumnMap() const { return m_columnMap; }
  const uint16_t* RowMap() const { return m_rowMap; }
  int32_t ColumnStep() const { return m_columnStep; }
  int32_t RowStep() const { return m_rowStep; }
  const uint16_t* Palette() const { return m_palette; }
  int32_t PaletteCount() const { return m_paletteCount; }
  fwRect& ScrollArea() { return m_scrollArea; }
  bool OwnsPixels() const { return m_ownsPixels != 0; }

 protected:
  void FreeStore();
  void FreeMaps();
  // Frees the alpha mask, its view and the row maps (sized by the old
  // geometry) when the size changes.
  void ForgetGeometry(int32_t newWidth, int32_t newHeight);
  // The scroll rectangle clipped to the bitmap (the whole bitmap when empty).
  bool ScrollRect(fwRect* out) const;
  void ScrollRows(int32_t n, bool up);
  void ScrollColumns(int32_t n, bool left);

  void* m_pixels = nullptr;
  int32_t m_constructionFormat = 0;
  uint8_t* m_alphaMask = nullptr;
  int32_t m_format = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_bytesPerPixel = 0;
  int32_t m_bitsPerPixel = 0;
  int32_t m_opacity = -1;
  mwMemoryStreamEx* m_pixelView = nullptr;
  mwMemoryStreamEx* m_alphaView = nullptr;
  int32_t m_scaledRows = 0;
  uint16_t* m_columnMap = nullptr;
  uint16_t* m_rowMap = nullptr;
  int32_t m_columnStep = 0;
  int32_t m_rowStep = 0;
  fwScreenBuffer* m_offscreenBuffer = nullptr;
  uint16_t* m_palette = nullptr;
  int32_t m_paletteCount = 0;
  fwRect m_scrollArea;
  int32_t m_ownsPixels = 1;
};

// One frame of an animated image: the bitmap with its timing and placement.
class gxFrameBitmap : public gxBitmap {
 public:
  explicit gxFrameBitmap(int32_t format) : gxBitmap(format) {}
  ~gxFrameBitmap() override = default;

  uint16_t GetDelay() override { return m_delay; }                                       // 8
  void SetDelay(uint16_t delay) override { m_delay = delay; }                            // 9
  void SetFlag(uint8_t flag) override { m_flag = flag; }                                 // 10
  uint8_t GetFlag() override { return m_flag; }                                          // 11
  uint32_t GetPosition(int32_t* x, int32_t* y) override;                                 // 12
  void SetPosition(int32_t x, int32_t y) override { m_x = x, m_y = y; }                  // 13
  uint32_t GetSize(int32_t* w, int32_t* h) override;                                     // 14
  void SetSize(int32_t w, int32_t h) override { m_frameWidth = w, m_frameHeight = h; }   // 15
  uint32_t GetScreenSize(int32_t* w, int32_t* h) override;                               // 16
  uint32_t SetScreenSize(int32_t w, int32_t h) override;                                 // 17
  virtual int32_t GetDisposal() { return m_disposal; }                                   // 18
  // Disposal from a graphic control block's flags: bits 2-4 when 0..3, else 4.
  virtual void SetDisposal(uint32_t flags);                                              // 19

  // The byte the decoder sets at creation.
  uint8_t DecoderByte() const { return m_decoderByte; }
  void SetDecoderByte(uint8_t b) { m_decoderByte = b; }

 private:
  uint16_t m_delay = 0;
  uint8_t m_decoderByte = 0;
  uint8_t m_flag = 0;
  int32_t m_disposal = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_frameWidth = 0;
  int32_t m_frameHeight = 0;
  int32_t m_screenWidth = 0;
  int32_t m_screenHeight = 0;
};
