/*
 * Backs bitmaps with three kinds of pixel memory and keeps their size and row fields in step with
 * it. The kind chosen at construction decides where the pixels come from, what the destructor
 * gives back and whether the lock calls count at all. The two factories build an object, attach
 * its memory and whiten it, or delete it and answer null. Refresh and Resize replace the buffer
 * later, so pixel pointers taken earlier do not outlive them. Unlock and Close may delete the
 * surface itself, after which the caller must not touch it.
 */
#include "graphics/service/gxSurface.h"

#include <cstring>
#include <new>

#include "framework/port/fwPlatformMemory.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "platform/win32/win32_memory.h"

namespace {

// Whitens new pixels: every page of them is written, so their pages are
// mapped together first rather than one fault at a time.
void WhitenNew(void* pixels, int32_t width, int32_t height) {
  // Widened before multiplying: 40000 x 40000 x 2 is 3,200,000,000, more than an int32_t holds.
  // The 0xFF fill makes each 16-bit pixel 0xFFFF, white in RGB565.
  const size_t bytes = size_t(width) * size_t(height) * 2;
  corvane::win32::MapPagesForWriting(pixels, bytes);
  std::memset(pixels, 0xFF, bytes);
}

}  // namespace

gxSurface::gxSurface() : gxBitmap(GX_PIXEL_RGB565) {
  m_ownsPixels = 0;  // the screen buffer's pixels
  m_kind = GX_SURFACE_SCREEN;
  fw_CreateScreenBuffer(&m_buffer);
  if (m_buffer) ReadScreenGeometry();
}

// Records only the kind and the pixel ownership; the factories must attach memory and geometry
// before handing the surface out.
gxSurface::gxSurface(int32_t kind) : gxBitmap(GX_PIXEL_RGB565) {
  m_kind = kind;
  m_ownsPixels = kind == GX_SURFACE_OWNED_STORE ? 1 : 0;
}

gxSurface* gxSurface::gxSurfaceOffscreen(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return nullptr;
  auto* s = new (std::nothrow) gxSurface(GX_SURFACE_OFFSCREEN);
  if (!s) return nullptr;
  s->m_buffer = fw_CreateOffscreenBuffer(width, height);
  if (!s->m_buffer) {
    delete s;
    return nullptr;
  }
  s->m_format = GX_PIXEL_RGB565;
  s->m_bytesPerPixel = 2;
  s->m_bitsPerPixel = 16;
  s->m_width = width;
  s->m_height = height;
  s->m_rowBytes = 2 * width;
  s->m_pixels = fw_GetBufferPixels(s->m_buffer);
  WhitenNew(s->m_pixels, width, height);
  return s;
}

gxSurface* gxSurface::CreateOverStore(int32_t width, int32_t height) {
  // The product is taken in 64 bits so that large sizes cannot wrap below the limit. With 10 MiB,
  // 2048 x 2560 just passes (10,485,760 bytes) and one more row is refused.
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 2 > GX_PIXEL_STORE_LIMIT) return nullptr;
  auto* s = new (std::nothrow) gxSurface(GX_SURFACE_OWNED_STORE);
  if (!s) return nullptr;
  if (s->AttachPixels(nullptr, width, height, GX_PIXEL_RGB565) != GX_OK) {
    delete s;
    return nullptr;
  }
  // The row length is a field of this class, so attaching pixels through the base does not set it.
  s->m_rowBytes = 2 * width;
  WhitenNew(s->m_pixels, width, height);
  return s;
}

gxSurface::~gxSurface() {
  if (m_buffer) {
    fw_DestroyBuffer(m_buffer);
    m_buffer = nullptr;
    // The pixels lay inside the buffer just destroyed, so the base destructor must not find the
    // pointer.
    m_pixels = nullptr;
  } else if (m_kind != GX_SURFACE_OWNED_STORE) {
    m_pixels = nullptr;
  }
  // A kind 1 store, the mask, views, maps and palette go with the bitmap.
}

void gxSurface::ReadScreenGeometry() {
  m_format = GX_PIXEL_RGB565;
  m_bitsPerPixel = fw_GetScreenBitsPerPixel();
  m_width = fw_GetScreenWidth() & 0xFFFF;
  m_height = fw_GetScreenHeight() & 0xFFFF;
  m_pixels = fw_GetBufferPixels(m_buffer);
  switch (m_bitsPerPixel) {
    case 32: m_bytesPerPixel = 4; break;
    case 24: m_bytesPerPixel = 3; break;
    case 16: m_bytesPerPixel = 2; break;
    case 8: m_bytesPerPixel = 1; break;
    default: m_bytesPerPixel = 0; break;
  }
  // A depth outside the four cases gives 0 bytes per pixel and so a row length of 0; 240 pixels at
  // 16 bits give 480.
  m_rowBytes = m_bytesPerPixel * m_width;
}

// ------------------------------------------------------------------ slots

uint32_t gxSurface::GetPixels(void** out) {
  if (!out) return GX_FAIL;
  // The screen buffer is asked on each call instead of using the stored pointer. On failure the
  // caller's variable stays untouched.
  void* p = m_kind == GX_SURFACE_SCREEN ? fw_GetBufferPixels(m_buffer) : m_pixels;
  if (!p) return GX_FAIL;
  *out = p;
  return GX_OK;
}

uint32_t gxSurface::GetAlphaMask(uint8_t** out) {
  if (!out) return GX_FAIL;
  *out = m_alphaMask;
  return GX_OK;
}

uint32_t gxSurface::GetRowBytes(int32_t* out) {
  if (!out) return GX_FAIL;
  *out = m_rowBytes;
  return GX_OK;
}

// ------------------------------------------------------------- life cycle

uint32_t gxSurface::Present(const fwRect* rect) {
  if (m_kind != GX_SURFACE_SCREEN || !m_buffer) return 0;
  if (!rect) return uint32_t(fw_ScreenBlit(m_buffer, 0, 0, m_width, m_height));
  return uint32_t(fw_ScreenBlit(m_buffer, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top));
}

uint32_t gxSurface::Lock() {
  if (m_kind != GX_SURFACE_SCREEN) ++m_lockCount;
  return GX_OK;
}

uint32_t gxSurface::Unlock() {
  if (m_kind == GX_SURFACE_SCREEN) return GX_OK;
  if (m_lockCount > 0) --m_lockCount;
  // An off-screen surface ends whenever the count is 0 here, even if it was never locked: after
  // two Locks the second Unlock deletes it. An owned store also needs an earlier Close.
  if (m_lockCount == 0 && (m_kind == GX_SURFACE_OFFSCREEN || m_closePending)) delete this;
  return GX_OK;
}

uint32_t gxSurface::Close() {
  if (m_kind == GX_SURFACE_SCREEN) return GX_OK;
  // The first Close only marks the surface; a second one deletes it at once, whatever the lock
  // count.
  if (m_closePending) {
    delete this;
    return GX_OK;
  }
  m_closePending = 1;
  return GX_OK;
}

void gxSurface::Refresh() {
  if (m_kind != GX_SURFACE_SCREEN) return;
  if (!m_buffer) fw_CreateScreenBuffer(&m_buffer);
  if (!m_buffer) {
    m_pixels = nullptr;
    m_width = m_height = m_rowBytes = m_bytesPerPixel = m_bitsPerPixel = 0;
    return;
  }
  ReadScreenGeometry();
}

uint32_t gxSurface::Resize(int32_t width, int32_t height) {
  // Owned stores have no buffer, so they are refused here.
  if (!m_buffer) return FW_FAIL;
  if (m_kind != GX_SURFACE_SCREEN && (width <= 0 || height <= 0)) return FW_FAIL;
  const int32_t oldWidth = m_width, oldHeight = m_height;
  // The old buffer goes before the new one is made, so its picture is lost even when the resize
  // fails.
  fw_DestroyBuffer(m_buffer);
  m_buffer = nullptr;
  m_pixels = nullptr;
  // Views over the old buffer would point into freed memory.
  FreeStore();
  if (m_kind == GX_SURFACE_SCREEN) {
    Refresh();
  } else {
    m_buffer = fw_CreateOffscreenBuffer(width, height);
    m_kind = GX_SURFACE_OFFSCREEN;
    m_ownsPixels = 0;
    m_closePending = 0;
    m_format = GX_PIXEL_RGB565;
    SetPixelSizes();
    // Without a buffer the size becomes 0 x 0, so the surface reads as empty.
    m_width = m_buffer ? width : 0;
    m_height = m_buffer ? height : 0;
    m_rowBytes = m_bytesPerPixel * m_width;
    m_pixels = fw_GetBufferPixels(m_buffer);
    if (m_pixels) std::memset(m_pixels, 0xFF, size_t(width) * size_t(height) * 2);
  }
  // The mask and the row maps were sized for the old geometry.
  const int32_t newWidth = m_width, newHeight = m_height;
  // ForgetGeometry runs with the old size in the fields and the new one as arguments; only then do
  // the fields take the new size.
  m_width = oldWidth;
  m_height = oldHeight;
  ForgetGeometry(newWidth, newHeight);
  m_width = newWidth;
  m_height = newHeight;
  return m_buffer ? FW_OK : FW_FAIL;
}
