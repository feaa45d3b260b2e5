// The port's own memory: the platform allocator that serves the engine heap's
// arenas and every request the heap cannot serve, aligned blocks, and the
// 16-bit screen and off-screen pixel buffers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32_base.h"

// ---------------------------------------------------------------------------
// Platform allocator.
//
// Every block carries a 16-byte header directly before the address handed
// out, so blocks stay 16-byte aligned:
//   kind  (32 bits)  0 = process heap (malloc), 0x11111111 = private mapping
//   flags (32 bits)  bit 0: counted by the engine heap as one of its
//                    platform blocks
//   size  (64 bits)  the requested size
// Large blocks, and any block the process heap refuses, are private anonymous
// mappings of this process (zero-filled). The engine heap's own blocks are
// never freed here; this allocator's blocks may be freed through fw_Free at
// any time, whether the engine heap is running or not.
constexpr uint32_t FW_PLATFORM_HEAP_BLOCK = 0;
constexpr uint32_t FW_PLATFORM_MAPPED_BLOCK = 0x11111111u;
constexpr size_t FW_PLATFORM_HEADER = 16;
// Blocks of at least this many bytes (header included) are mapped directly.
constexpr size_t FW_PLATFORM_MAP_THRESHOLD = 128 * 1024;

// A block of `size` bytes (size 0 gives a valid minimal block), or null.
void* fw_Malloc(size_t size);
// Releases a block of fw_Malloc (null allowed).
void fw_PlatformFree(void* block);
// The size requested for a block of fw_Malloc (0 for null).
size_t fw_PlatformBlockSize(const void* block);
// The header's kind word (FW_PLATFORM_HEAP_BLOCK or FW_PLATFORM_MAPPED_BLOCK).
uint32_t fw_PlatformBlockKind(const void* block);
// The header's flag word, for the engine heap's accounting.
uint32_t fw_PlatformBlockFlags(const void* block);
void fw_PlatformSetBlockFlags(void* block, uint32_t flags);
// The heap's pointer check: every address is accepted on this platform.
void* fw_CheckPointer(void* block);

// Aligned blocks from the platform allocator: n (a power of two) bytes at an
// address that is a multiple of n. The original block's address is kept in a
// pointer-sized word just behind the n bytes. Null for n = 0, an n that is
// not a power of two, or when memory runs out.
void* fw_PlatformAllocAligned(size_t n);
// Releases a block of fw_PlatformAllocAligned given the same n.
void fw_PlatformFreeAligned(void* block, size_t n);

// ---------------------------------------------------------------------------
// Screen and off-screen buffers: 16 bits per pixel, RGB565 (red 0xF800,
// green 0x07E0, blue 0x001F), rows top-down, two bytes per pixel.
struct fwScreenBuffer {
  HDC deviceContext;     // memory device context; null for an off-screen buffer
  void* pixels;          // first pixel
  HGDIOBJ previousBitmap;  // what the DIB section displaced in the context
};

// The host window the screen buffer is copied to (set at the port's first
// start; see the library's start-up).
void fw_SetScreenWindow(HWND window);
HWND fw_GetScreenWindow();

// Takes a record from fw_Malloc, builds the screen buffer in it and stores the
// record in *out (null when anything fails). Answers the result of the final
// invalidation (TRUE), or 0 when the buffer could not be made.
int fw_CreateScreenBuffer(fwScreenBuffer** out);
int fw_ScreenCreate(fwScreenBuffer* record);
int fw_ScreenDestroy(fwScreenBuffer* record);
// Copies a rectangle of the buffer to the same place of the host window;
// nothing is copied (0) once the screen width differs from the one recorded
// when the buffer was made.
int fw_ScreenBlit(fwScreenBuffer* record, int x, int y, int width, int height);
// width x height pixels; null for non-positive or overflowing sizes or when
// memory runs out.
fwScreenBuffer* fw_CreateOffscreenBuffer(int width, int height);
void fw_DestroyBuffer(fwScreenBuffer* record);
void* fw_GetBufferPixels(const fwScreenBuffer* record);
int fw_GetScreenBitsPerPixel();
int fw_GetScreenPixelFormat();
int fw_GetScreenWidth();
int fw_GetScreenHeight();

// ---------------------------------------------------------------------------
// Display information. The graphics service's screen surface answers these;
// it registers a function that describes it (or answers false when there is
// no screen surface).
struct fwScreenSurfaceInfo {
  void* pixels;          // first pixel
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t bytesPerRow;
  int32_t format;        // 0 32-bit, 1 24-bit, 2 RGB565, 3 RGB555
};
typedef bool (*fwScreenSurfaceQuery)(fwScreenSurfaceInfo* out, void* context);
void fw_SetScreenSurfaceQuery(fwScreenSurfaceQuery query, void* context);

// kind 0 first pixel, 1 width, 2 height, 3 bits per pixel, 4 bytes per row,
// 5 pixel format (32, 24, 565 or 555; another format leaves *out alone),
// 6 zero, 7 and 8 leave *out alone. FW_PORT_OK, or FW_PORT_FAIL without an out
// word, without a screen surface, or for a kind above 8.
uint32_t fw_GetDisplayInfo(uint32_t kind, uintptr_t* out);
