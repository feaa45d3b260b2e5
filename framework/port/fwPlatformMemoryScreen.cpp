// The screen buffer (a top-down RGB565 DIB section one row taller than the
// screen, copied to the host window), off-screen pixel blocks, and the
// display questions answered from the graphics service's screen surface.
#include <climits>

#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwPlatformMemory.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_window.h"

namespace {

// Two kinds of buffer share one record type, and a non-null deviceContext marks the screen kind. A
// screen buffer draws through a memory context into a DIB section, and fw_ScreenBlit copies from
// there to the host window's context. That window context and the screen size are shared file-wide
// state, filled by fw_ScreenCreate and reset by fw_ScreenDestroy, so the code serves one screen
// buffer at a time. The display questions stand apart from this and go to a registered query.
HWND g_screenWindow = nullptr;
HDC g_windowDC = nullptr;  // taken once, released with the screen buffer
int g_screenWidth = 0;
int g_screenHeight = 0;
fwScreenSurfaceQuery g_surfaceQuery = nullptr;
void* g_surfaceContext = nullptr;

// A bitmap header followed by the three colour masks of BI_BITFIELDS.
struct Rgb565Info {
  BITMAPINFOHEADER header;
  DWORD masks[3];
};

}  // namespace

// Set this before fw_ScreenCreate and keep it until fw_ScreenDestroy, because the window context
// is taken from and released to whatever window is stored here.
void fw_SetScreenWindow(HWND window) { g_screenWindow = window; }
HWND fw_GetScreenWindow() { return g_screenWindow; }

int fw_ScreenCreate(fwScreenBuffer* record) {
  if (!record) return 0;
  if (!g_windowDC) g_windowDC = GetDC(g_screenWindow);
  if (!g_windowDC) return 0;
  record->deviceContext = CreateCompatibleDC(g_windowDC);
  record->pixels = nullptr;
  record->previousBitmap = nullptr;
  if (!record->deviceContext) return 0;
  g_screenWidth = GetSystemMetrics(SM_CXSCREEN);
  g_screenHeight = GetSystemMetrics(SM_CYSCREEN);

  Rgb565Info info{};
  info.header.biSize = sizeof(BITMAPINFOHEADER);
  info.header.biWidth = g_screenWidth;
  // For a 240 by 320 screen this is -321. The negative sign is what makes the rows run top-down.
  info.header.biHeight = -(g_screenHeight + 1);  // top-down, one row more than the screen
  info.header.biPlanes = 1;
  info.header.biBitCount = 16;
  info.header.biCompression = BI_BITFIELDS;
  info.masks[0] = 0xF800;
  info.masks[1] = 0x07E0;
  info.masks[2] = 0x001F;
  void* bits = nullptr;
  // With BI_BITFIELDS, GDI reads the three masks from the place directly behind the header, so the
  // cast depends on the layout of Rgb565Info.
  HBITMAP dib = CreateDIBSection(record->deviceContext, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                 &bits, nullptr, 0);
  if (!dib) {
    DeleteDC(record->deviceContext);
    // Nulled so that the caller sees nothing left to destroy. The window context stays cached for
    // a later attempt.
    record->deviceContext = nullptr;
    return 0;
  }
  // The displaced bitmap is kept because the DIB section can be deleted only once it is no longer
  // selected, and fw_ScreenDestroy puts this one back first.
  record->previousBitmap = SelectObject(record->deviceContext, dib);
  DIBSECTION section{};
  if (GetObjectW(dib, sizeof section, &section) == int(sizeof section)) {
    record->pixels = section.dsBm.bmBits;
  } else {
    record->pixels = bits;
  }
  // This reports the repaint request, not the creation: a 0 can come with a usable buffer.
  // fw_CreateScreenBuffer therefore tests pixels instead.
  return InvalidateRect(g_screenWindow, nullptr, TRUE);
}

int fw_CreateScreenBuffer(fwScreenBuffer** out) {
  if (!out) return 0;
  *out = nullptr;
  auto* record = static_cast<fwScreenBuffer*>(fw_Malloc(sizeof(fwScreenBuffer)));
  if (!record) return 0;
  *record = fwScreenBuffer{};
  int result = fw_ScreenCreate(record);
  if (!record->pixels) {
    // Nothing usable was made: no half-built buffer reaches the caller.
    if (record->deviceContext) fw_ScreenDestroy(record);
    fw_PlatformFree(record);
    return 0;
  }
  *out = record;
  return result;
}

// Releases what the record holds but not the record itself. A second call finds no context and
// answers 0.
int fw_ScreenDestroy(fwScreenBuffer* record) {
  if (!record) return 0;
  int result = 0;
  if (record->deviceContext) {
    HGDIOBJ dib = SelectObject(record->deviceContext, record->previousBitmap);
    if (dib && dib != HGDI_ERROR) DeleteObject(dib);
    result = DeleteDC(record->deviceContext);
    record->deviceContext = nullptr;
  }
  record->pixels = nullptr;
  record->previousBitmap = nullptr;
  // A width of 0 matches no real screen, so fw_ScreenBlit also refuses by this test until a buffer
  // is made again.
  g_screenWidth = 0;
  g_screenHeight = 0;
  if (g_windowDC) {
    ReleaseDC(g_screenWindow, g_windowDC);
    g_windowDC = nullptr;
  }
  return result;
}

int fw_ScreenBlit(fwScreenBuffer* record, int x, int y, int width, int height) {
  if (!record || !record->deviceContext || !g_windowDC) return 0;
  // After a change of the screen width the buffer's rows no longer match the
  // window: copying would smear stale pixels.
  if (GetSystemMetrics(SM_CXSCREEN) != g_screenWidth) return 0;
  return BitBlt(g_windowDC, x, y, width, height, record->deviceContext, x, y, SRCCOPY);
}

fwScreenBuffer* fw_CreateOffscreenBuffer(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // Two bytes per pixel with no row padding: 100 by 50 takes 10000 bytes. The pixels are not
  // cleared.
  size_t bytes = size_t(width) * size_t(height) * 2;  // both below 2^31: no overflow in 64 bits
  void* pixels = fw_Malloc(bytes);
  if (!pixels) return nullptr;
  auto* record = static_cast<fwScreenBuffer*>(fw_Malloc(sizeof(fwScreenBuffer)));
  if (!record) {
    fw_PlatformFree(pixels);
    return nullptr;
  }
  record->deviceContext = nullptr;
  record->pixels = pixels;
  record->previousBitmap = nullptr;
  return record;
}

void fw_DestroyBuffer(fwScreenBuffer* record) {
  if (!record) return;
  if (record->deviceContext) {
    // Here the pixels belong to the DIB section and go with it. Only an off-screen block came from
    // fw_Malloc and may be freed as such.
    fw_ScreenDestroy(record);
  } else {
    fw_PlatformFree(record->pixels);
  }
  fw_PlatformFree(record);
}

void* fw_GetBufferPixels(const fwScreenBuffer* record) { return record ? record->pixels : nullptr; }
int fw_GetScreenBitsPerPixel() { return 16; }
int fw_GetScreenPixelFormat() { return 565; }
// Holds the size recorded when the buffer was made, so it is 0 before that and after
// fw_ScreenDestroy.
int fw_GetScreenWidth() { return g_screenWidth & 0xFFFF; }
int fw_GetScreenHeight() { return g_screenHeight & 0xFFFF; }

// Only the pointer is stored, so the context must stay valid for as long as the query is
// registered.
void fw_SetScreenSurfaceQuery(fwScreenSurfaceQuery query, void* context) {
  g_surfaceQuery = query;
  g_surfaceContext = context;
}

uint32_t fw_GetDisplayInfo(uint32_t kind, uintptr_t* out) {
  if (!out || kind > 8) return FW_PORT_FAIL;
  fwScreenSurfaceInfo s{};
  // The surface is asked for each accepted kind, even those that use none of its values, so all of
  // them fail without one.
  if (!g_surfaceQuery || !g_surfaceQuery(&s, g_surfaceContext)) return FW_PORT_FAIL;
  switch (kind) {
    case 0:
      *out = reinterpret_cast<uintptr_t>(s.pixels);
      break;
    case 1:
      *out = uintptr_t(uint32_t(s.width));
      break;
    case 2:
      *out = uintptr_t(uint32_t(s.height));
      break;
    case 3:
      *out = uintptr_t(uint32_t(s.bitsPerPixel));
      break;
    case 4:
      *out = uintptr_t(uint32_t(s.bytesPerRow));
      break;
    case 5:
      switch (s.format) {
        case 0: *out = 32; break;
        case 1: *out = 24; break;
        case 2: *out = 565; break;
        case 3: *out = 555; break;
        default: break;  // another format: left as it was
      }
      break;
    case 6:
      *out = 0;
      break;
    default:  // 7 and 8: nothing to say
      break;
  }
  return FW_PORT_OK;
}
