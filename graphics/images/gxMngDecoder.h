// The MNG decoder (image format 17, graphics-service decoder 9): drives
// libmng with the program's callbacks. The library reads the stream through
// the decoder, allocates on the engine heap (zeroed, at most 32 MiB live
// across every handle) and renders each frame, composed on white, into a
// bottom-up 24-bit canvas (blue, green, red) that the decoder owns; the
// decoder copies the canvas into frame bitmaps (gxFrameBitmap) with the row
// converters. Decode gives frame 0 and the number of frames of one pass of
// the animation (a repeating TERM or LOOP ends the count; at most 1,000
// frames or 64 Mi canvas pixels in all), then puts the library back behind
// frame 0; every DecodeNextFrame lets it show the next frame and hands that
// over with the wait the library asked for after it (100 ms when it asked
// for none). Canvases of 786,432 pixels or more are refused. One instance
// is shared through the graphics service. UI thread only.
#pragma once

#include <cstdint>

#include "graphics/images/gxImageDecoder.h"

class gxFrameBitmap;

// LOOP chunks whose iteration counts the read callback lowers with their
// new check values: nested loops iterate at most as often in all as frames
// can be counted (GX_MNG_MAX_FRAMES, and fewer for canvases so large that
// GX_MNG_MAX_COUNTED_PIXELS ends the count first). The library runs loops
// while it reads as well as while it shows.
struct gxMngLoopPatch {
  int32_t offset;      // stream offset of the chunk's data
  int32_t length;      // bytes of chunk data (at most GX_MNG_MAX_LOOP_BYTES)
  uint32_t count;      // the iteration count
  uint32_t minimum;    // the iteration minimum and maximum (chunks of 14 bytes or more)
  uint32_t maximum;
  uint32_t crc;        // the chunk's check value over the lowered fields
};

constexpr int32_t GX_MNG_MAX_FRAMES = 1000;
constexpr int64_t GX_MNG_MAX_COUNTED_PIXELS = int64_t(64) << 20;
constexpr int64_t GX_MNG_MAX_CANVAS_PIXELS = 0xC0000;  // refused from here on
constexpr uint64_t GX_MNG_LIVE_LIMIT = uint64_t(32) << 20;
// What one start of the library may allocate in all before every further
// request is refused (a loop of large images cannot run on).
constexpr uint64_t GX_MNG_WORK_LIMIT = uint64_t(1) << 30;
// Library calls one start may make while frames are counted or shown.
constexpr int32_t GX_MNG_MAX_CALLS = 4 * GX_MNG_MAX_FRAMES;
constexpr int32_t GX_MNG_MAX_LOOPS = 64;
constexpr int32_t GX_MNG_MAX_LOOP_BYTES = 1024;

// The record given to the library as its user data.
struct gxMngState {
  IMemoryStream* stream;
  int32_t streamLength;
  int32_t readPosition;
  uint8_t* canvas;
  uint32_t timerDelay;     // the last wait the library asked for (ms)
  int32_t canvasWidth;
  int32_t canvasHeight;
  int32_t canvasRowBytes;
  int16_t bitsPerPixel;
  float one;               // 1.0 at every start
  int32_t minusOne;        // -1 at every start; 0 once the background is in use
  uint8_t backgroundBlue;
  uint8_t backgroundGreen;
  uint8_t backgroundRed;
  // Beside the library's record: what the callbacks saw.
  uint8_t timerSet;        // the library asked for a wait since this was cleared
  uint8_t displaying;      // the library is past reading and shows frames
  uint8_t passEnded;       // the end of the animation was reached once
  uint8_t starved;         // the start's allocation budget is spent
  uint8_t refused;         // an allocation was refused
  int32_t refreshes;       // frames the library finished on the canvas
  int32_t lastError;       // the code of the last error callback, 0 for none
  uint64_t allocated;      // bytes allocated since the start
  const gxMngLoopPatch* patches;
  int32_t patchCount;
  struct gxMngBlock* blocks;  // the handle's live blocks
};

class gxMngDecoder final : public gxImageDecoder {
 public:
  gxMngDecoder() = default;
  ~gxMngDecoder() override;  // 0

  gxBitmap* Decode(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                   int32_t* frameCount) override;                                          // 1
  int32_t ReadHeader(IMemoryStream* stream, gxImageSize* size) override;                    // 2
  // The header-only flag is not looked at: frame 0 comes back either way,
  // with the library behind it.
  gxBitmap* DecodeFrame(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength, int32_t* frameCount,
                        uint8_t headerOnly) override;                                      // 3
  // The next frame of the pass as a new bitmap (the skip flag is not looked
  // at: a caller that drops it frees it); past the pass's end, the canvas
  // as it stands. None when the library is not started.
  gxBitmap* DecodeNextFrame(uint8_t skip) override;                                        // 4
  int32_t GetSize(gxImageSize* size) override;                                             // 5
  fwResult Reset() override;                                                               // 6
  // 11: starts again on the recorded stream, lets the library show the next
  // frame and answers whether the animation still runs.
  virtual bool Restart();
  // 12: the canvas into the caller's bitmap (of the canvas size and the
  // recorded pixel format), marked, and the library on to the next frame.
  virtual bool RenderNext(gxBitmap* bitmap);

  // State of the last decode (for callers and tests).
  int32_t FrameCount() const { return m_frameCount; }
  int32_t BitsPerPixel() const { return m_bitsPerPixel; }
  bool HasHandle() const { return m_handle != nullptr; }
  bool HasCanvas() const { return m_state.canvas != nullptr; }
  const gxMngState& State() const { return m_state; }
  int32_t LoopPatches() const { return m_patchCount; }

  // Bytes of every handle's blocks now (UI thread only).
  static uint64_t LiveBytes();

 private:
  bool Start(IMemoryStream* stream, int32_t streamLength);
  void SetCallbacks();
  // Frees the canvas and cleans the handle up.
  void Stop();
  // Lowers the iteration counts of the stream's LOOP chunks; false for a
  // stream whose loops cannot all be lowered.
  bool ScanLoops();
  // One library call with the budgets in force; false when it failed.
  bool Resume();
  // Lets the library run until it has finished another frame; false when
  // none comes (the pass ended, the library stopped or failed, a budget ran out).
  bool ShowNextFrame();
  gxFrameBitmap* NewFrame(bool withScreenSize);
  // The canvas into the bitmap (through its row map when it has one), with
  // the wait asked after this frame as its delay when withDelay is set.
  bool CopyCanvas(gxBitmap* bitmap, bool withDelay);
  // Frames of one pass, frame 0 included, within the limits.
  int32_t CountFrames();

  void* m_handle = nullptr;  // mng_handle
  gxMngState m_state = {};
  int32_t m_streamLength = 0;
  int32_t m_bitsPerPixel = 0;
  int32_t m_frameCount = 0;
  int32_t m_callsLeft = 0;
  uint8_t m_running = 0;  // the library reported the animation as running after the last call
  int32_t m_shown = 0;    // frames shown since the start, frame 0 included
  // The count ended with the library finishing, not at a repeat: the last
  // frame has no wait of its own.
  bool m_lastWaitUnknown = false;
  gxMngLoopPatch m_patches[GX_MNG_MAX_LOOPS] = {};
  int32_t m_patchCount = 0;
};

// A new decoder with every base field zero and users = 1; null without memory.
gxImageDecoder* gx_CreateMngDecoder();
// Gives the graphics service the MNG decoder's maker for its slot 9 (format
// 17); called once at the graphics side's installation.
void gx_RegisterMngDecoder();
