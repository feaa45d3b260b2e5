// The graphics layer's font object (class 4109, interface IFont) and image
// object (class 4110, interface IImage) as their callers reach them: the
// library's own subsystems and the outside core engine's library, which
// lays out its text in the fonts and loads a page's pictures into images.
// Header-only: the tables cross into the core's library, and the graphics
// layer's classes (gxFont, gxImage) implement them, so both sides call
// through these declarations alone. Also the font descriptor the font
// object reads and the observer and mode words of the image. The objects
// live on the host's UI thread.
//
// Every interface follows IBase (slots 0-5); its own operations start at
// slot 6 in the order written here.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwRect.h"

class IMemoryStream;
class IStorageFile;
class mwMemoryStreamEx;
struct gxPixelDescription;

// The wanted font, zeroed by the caller first. Only the value 1 counts as
// set in the six style bytes (bytes 16-21 of the device's 32-byte record,
// here named fields: the face-name pointer is wider on 64-bit).
struct gxFontDesc {
  uint32_t selector = 0;  // only the low byte takes part in matching
  int32_t size = 0;       // pixels; the service clamps 200 and more to 199
  const char* faceName = nullptr;  // null reads as the empty string
  int32_t weight = 0;     // 1..9 (0 default); 6 and above is bold
  uint8_t italic = 0;         // 16: flag 4
  uint8_t strikeThrough = 0;  // 17: flag 8
  uint8_t style18 = 0;        // 18: flag 1
  uint8_t smallCaps = 0;      // 19: flag 2
  uint8_t underline = 0;      // 20: flag 16
  uint8_t style21 = 0;        // 21: flag 32
  uint8_t unread[2] = {0, 0};
  float scale = 0.0f;  // compared for equality when entries are matched
  uint32_t spare = 0;  // copied into the entry, never compared

  // Bytes 20-23 as one little-endian word: the graphics context underlines
  // when it is not 0.
  uint32_t UnderlineWord() const {
    return uint32_t(underline) | (uint32_t(style21) << 8) | (uint32_t(unread[0]) << 16) | (uint32_t(unread[1]) << 24);
  }
};

constexpr int32_t GX_FONT_COLOR_WORDS = 6;

class IFont : public fwRefObject {
 public:
  // 1 keeps the entry in the font service for sharing, 0 makes a private
  // one.
  virtual fwResult Create(gxFontDesc* desc, int keep) = 0;              // 6
  virtual fwResult GetDescriptor(gxFontDesc* out) = 0;                  // 7
  virtual fwResult GetAscent(uint16_t* out) = 0;                        // 8
  virtual fwResult GetDescent(uint16_t* out) = 0;                       // 9
  virtual fwResult GetSize(int16_t* out) = 0;                           // 10
  virtual fwResult GetSizeUnsigned(int16_t* out) = 0;                   // 11
  virtual fwResult GetSteppedSize(int32_t step, int32_t* out) = 0;      // 12
  virtual fwResult SetColors(const uint32_t colors[GX_FONT_COLOR_WORDS]) = 0;  // 13
  virtual fwResult GetColors(uint32_t colors[GX_FONT_COLOR_WORDS]) = 0;        // 14
  virtual fwResult Reserved15() = 0;                                    // 15
  virtual fwResult Matches(const gxFontDesc* desc) = 0;                 // 16
  virtual fwResult SetAttribute(int32_t attribute, float value) = 0;    // 17
  virtual fwResult Reserved18(int16_t* out) = 0;                        // 18
  virtual fwResult SetStyleFlag2(int on) = 0;                           // 19
};

// An observer of an image: callback(key, 1) after a decode and when the
// image asks whether it may decode again (a failure code holds the decode
// back).
typedef fwResult (*gxImageObserverFn)(uintptr_t key, int32_t event);

// The mode of the canvas's AttachImage that gives an image a new 16-bit
// off-screen surface of the rectangle's size.
constexpr int32_t GX_IMAGE_OFFSCREEN = 30;

// The encoded bytes of a picture (PNG, JPEG, GIF, BMP, WBMP, ICO), its type
// and size read at load, decoded on its first draw; an animation shows its
// first frame until it is stepped.
class IImage : public fwObject {
 public:
  virtual fwResult LoadFile(IStorageFile* source) = 0;                                          // 6
  virtual fwResult SetObserver(gxImageObserverFn callback, uintptr_t key) = 0;                  // 7
  virtual fwResult GetSize(fwSize* out) = 0;                                                    // 8
  virtual fwResult GetRotatedSize(float angle, int32_t width, int32_t height, int32_t* widthOut,
                                  int32_t* heightOut) = 0;                                      // 9
  virtual fwResult SetLoopMode(uint8_t flag, uint8_t rescale, int32_t percent) = 0;             // 10
  virtual fwResult OnFrameDrawn(uint8_t loop) = 0;                                              // 11
  // Copies the bytes and reads the picture's type and size (no decoding).
  // `option`: 0, or the address of the fwSize to decode at (what
  // LoadMemoryAtSize hands on); kept with the loaded data.
  virtual fwResult LoadMemory(const uint8_t* data, int32_t length, uintptr_t option) = 0;       // 12
  virtual fwResult LoadFileAtSize(IStorageFile* source, const fwSize* size) = 0;                // 13
  virtual fwResult LoadMemoryAtSize(const uint8_t* data, int32_t length, const fwSize* size) = 0;  // 14
  virtual fwResult Decode(int32_t kind) = 0;                                                    // 15
  virtual fwResult AdvanceFrame(int32_t index, int32_t kind) = 0;                               // 16
  virtual fwResult SaveFile(int32_t type, uintptr_t reserved, IMemoryStream* stream) = 0;       // 17
  virtual fwResult GetAlphaView(mwMemoryStreamEx** out) = 0;                                    // 18
  virtual fwResult ApplyColorKey(uintptr_t ignored, const uint32_t* colour) = 0;                // 19
  virtual fwResult GetBitmap(mwMemoryStreamEx** out) = 0;                                       // 20
  virtual fwResult CreateFromPixels(gxPixelDescription* description, uint32_t fill, uint32_t flags) = 0;  // 21
  virtual fwResult GetRasterBitmap(mwMemoryStreamEx** out) = 0;                                 // 22
  virtual fwResult GetBitDepth(uint8_t* out) = 0;                                               // 23
  virtual fwResult SetOpacity(uint32_t value) = 0;                                              // 24
  virtual fwResult QueryEncodedData(IMemoryStream* stream, int32_t query, int32_t* out) = 0;    // 25
  virtual fwResult GetImageType(int32_t* out) = 0;                                              // 26
  virtual fwResult StoreScalePercent(int32_t percent) = 0;                                      // 27
  virtual fwResult IsAnimated(uint8_t* out) = 0;                                                // 28
  virtual fwResult SetScalePercent(uintptr_t value) = 0;                                        // 29
  virtual fwResult GetFrameCount(int32_t* out) = 0;                                             // 30
  virtual fwResult NextFrameIndex() = 0;                                                        // 31
  virtual fwResult SetFrameIndex(int32_t index) = 0;                                            // 32
  virtual fwResult GetFrameDelay(int32_t index, int32_t* ms) = 0;                               // 33
  virtual fwResult SetDrawSize(const fwSize* size) = 0;                                         // 34
  virtual fwResult SetQualityByRef(const int32_t* value) = 0;                                   // 35
  virtual fwResult SetQuality(int32_t mode) = 0;                                                // 36
  virtual fwResult SetKeepDecoded(uint8_t flag) = 0;                                            // 37
  virtual fwResult SetDither(uint8_t flag) = 0;                                                 // 38
};
