// Inside the GDI units (win32_gdi.cpp: device contexts, bitmaps, objects,
// fonts and the helpers below; win32_gdi_draw.cpp: block transfers, fills,
// pixels, context attributes, text, painting and metrics): the pixel views,
// draw targets and damage records they share, and the helpers that find and
// make objects. Functions named ...Locked expect S().mu held. Not for use
// outside platform/win32/.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/win32/win32_window_internal.h"

namespace corvane::win32::detail {

uint32_t FromColorRef(COLORREF c);
COLORREF ToColorRef(uint32_t rgb);

// A block of pixels of one format, read and written as 0x00RRGGBB.
struct View {
  uint8_t* base = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  bool topDown = true;
  PixelFormat format = PixelFormat::Xrgb32;

  int Bpp() const {
    switch (format) {
      case PixelFormat::Rgb565:
      case PixelFormat::Rgb555: return 2;
      case PixelFormat::Bgr24: return 3;
      default: return 4;
    }
  }
  uint8_t* Row(int y) const {
    return base + static_cast<ptrdiff_t>(topDown ? y : height - 1 - y) * static_cast<ptrdiff_t>(stride);
  }
  uint32_t Read(int x, int y) const {
    uint8_t* p = Row(y) + static_cast<ptrdiff_t>(x) * Bpp();
    switch (format) {
      case PixelFormat::Rgb565: {
        uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
        uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) | ((b << 3) | (b >> 2));
      }
      case PixelFormat::Rgb555: {
        uint32_t v = static_cast<uint32_t>(p[0] | (p[1] << 8));
        uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
        return (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) | ((b << 3) | (b >> 2));
      }
      case PixelFormat::Bgr24: return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      default:
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
  }
  void Write(int x, int y, uint32_t rgb) const {
    uint8_t* p = Row(y) + static_cast<ptrdiff_t>(x) * Bpp();
    uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    switch (format) {
      case PixelFormat::Rgb565: {
        uint32_t v = ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case PixelFormat::Rgb555: {
        uint32_t v = ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        break;
      }
      case PixelFormat::Bgr24:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        break;
      default:
        p[0] = static_cast<uint8_t>(b);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(r);
        p[3] = 0;
        break;
    }
  }
};

// Where a device context draws: the pixels, the clip rectangle in pixel
// coordinates, and the offset of the context's origin.
struct Target {
  View view;
  RECT clip{};
  POINT origin{0, 0};
  uint32_t window = 0;  // the window drawn into, 0 for bitmaps
  uint32_t top = 0;     // its top-level window
};

RECT Intersect(const RECT& a, const RECT& b);
bool Empty(const RECT& r);

GdiObject* ObjLocked(const void* h, GdiKind kind);

// The same for calls that answer a bad handle: nullptr after setting
// ERROR_INVALID_HANDLE.
GdiObject* ObjOrFailLocked(const void* h, GdiKind kind);

bool ResolveLocked(HDC hdc, Target* t);

// After drawing into a window: its visible children that the drawing covered
// are painted again over it, since contexts clip to one rectangle and do not
// leave the children out.
void InvalidateCoveredChildrenLocked(uint32_t h, const RECT& drawn);

// Finishes a drawing call: tells the surface's listener what changed.
struct Damage {
  uint32_t top = 0;
  RECT rect{};
  void Record(const Target& t, const RECT& r) {
    if (!t.top || Empty(r)) return;
    top = t.top;
    rect = r;
    InvalidateCoveredChildrenLocked(t.window, r);
  }
  void Send() const {
    if (top) NotifySurface(top, rect);
  }
};

uint32_t NewDcLocked(DcKind kind, uint32_t window);
uint32_t NewBitmapLocked(std::unique_ptr<Bitmap> b);
std::unique_ptr<Bitmap> AllocBitmap(int width, int height, int bpp, PixelFormat format);
COLORREF BrushColorLocked(HBRUSH brush, bool* ok);

// Fills a rectangle given in the context's coordinates.
bool FillLocked(HDC hdc, const RECT& r, uint32_t rgb, bool invert, Damage* dmg);

LOGFONTW FontOfDcLocked(HDC hdc);

}  // namespace corvane::win32::detail
