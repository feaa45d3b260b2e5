// Surfaces: platform bitmaps over the port's screen buffer (the screen
// surface, kind 0, owned by the graphics service) or over an off-screen
// buffer (kind 2), the targets of graphics contexts; Present copies the
// screen surface to the host window. Lock, Unlock and Close end off-screen
// surfaces. UI thread.
#pragma once

#include "graphics/service/gxBitmap.h"

enum gxSurfaceKind : int32_t {
  GX_SURFACE_SCREEN = 0,
  GX_SURFACE_OWNED_STORE = 1,  // over a pixel store the surface frees
  GX_SURFACE_OFFSCREEN = 2,
};

class gxSurface : public gxBitmap {
 public:
  // The screen surface over a new platform screen buffer (empty when none
  // can be had).
  gxSurface();
  // An off-screen surface of width x height RGB565 pixels, filled white;
  // null when the sizes are not above 0 or memory runs out.
  static gxSurface* gxSurfaceOffscreen(int32_t width, int32_t height);
  // A surface over a cleared-white RGB565 store of its own (kind 1, at most
  // 10 MiB); null when it cannot be made.
  static gxSurface* CreateOverStore(int32_t width, int32_t height);
  ~gxSurface() override;  // 0

  uint32_t GetPixels(void** out) override;            // 1 (kind 0: the buffer's current pixels)
  uint32_t GetAlphaMask(uint8_t** out) override;      // 2 (a null mask is no failure)
  uint32_t GetFormat(int32_t* out) override;          // 3
  uint32_t GetBitsPerPixel(int32_t* out) override;    // 4
  uint32_t GetRowBytes(int32_t* out) override;        // 5 (the rowBytes field)
  uint32_t GetWidth(int32_t* out) override;           // 6
  uint32_t GetHeight(int32_t* out) override;          // 7
  using gxBitmap::GetWidth;
  using gxBitmap::GetHeight;
  // Copies the rectangle (or the whole surface) of the screen surface to the
  // display: the blit's result, 0 without a buffer. Other surfaces: nothing.
  virtual uint32_t Present(const fwRect* rect);       // 18
  virtual uint32_t Close();                           // 19
  virtual uint32_t Lock();                            // 20
  virtual uint32_t Unlock();                          // 21

  // Screen surface: re-creates the screen buffer when there is none and
  // re-reads its geometry.
  void Refresh();
  // A new buffer: the screen surface refreshes (taking the screen's current
  // size), any other surface gets an off-screen buffer of width x height.
  // FW_FAIL without a buffer, for sizes not above 0, or when no buffer can
  // be made; else FW_OK.
  uint32_t Resize(int32_t width, int32_t height);

  int32_t Kind() const { return m_kind; }
  int32_t RowBytes() const { return m_rowBytes; }
  int32_t LockCount() const { return m_lockCount; }
  bool ClosePending() const { return m_closePending != 0; }
  fwScreenBuffer* Buffer() const { return m_buffer; }

 private:
  explicit gxSurface(int32_t kind);
  void ReadScreenGeometry();

  int32_t m_rowBytes = 0;
  fwScreenBuffer* m_buffer = nullptr;
  int32_t m_lockCount = 0;
  uint8_t m_closePending = 0;
  int32_t m_kind = GX_SURFACE_SCREEN;
};
