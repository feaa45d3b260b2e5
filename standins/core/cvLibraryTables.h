// The library's drawing objects as the core engine calls them: the window
// (class 4105), the canvas (4106) with its UTF-16 text table (4108) and the
// font object (4109), each declared up to the last slot the core uses, and
// the font descriptor they take, and the image object (4110) that decodes
// a page's pictures. The core's module links nothing of the
// library: it reaches these objects only through their tables, which the
// library's own classes (mwWindow, mwCanvas, gxFont) lay out in the same
// order on the same bases. tests/standins/core checks every slot named here against
// those classes. Slots the core never calls keep their place as SlotN.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"

// The colour word of the canvas: red, green, blue in bytes 0-2, the top byte
// transparency (0 opaque).
typedef uint32_t cvColor;
constexpr cvColor cv_Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }
constexpr cvColor CV_WHITE = 0x00FFFFFFu;

// What a window hands its event handler: the event and the window's user
// data word. A paint (0x2002) carries the update rectangle in content
// positions in param2.
typedef fwResult (*cvEventHandler)(fwEvent* event, uintptr_t userData);
constexpr uint32_t CV_WINDOW_PROP_USER_DATA = 2;
// The interface a canvas answers for its UTF-16 text table.
constexpr uint32_t CV_IID_CANVAS_TEXT = 4108;
// Images handed to the canvas's AttachImage in this mode get a pixel buffer
// of the rectangle's size.
constexpr int32_t CV_IMAGE_OFFSCREEN = 30;
// White space kept as it is in the text operations.
constexpr int32_t CV_TEXT_KEEP = 3;

// mwWindow's table (on fwRefObject, as mwWindow is).
class cvIWindow : public fwRefObject {
 public:
  virtual fwResult SetEventHandler(cvEventHandler handler) = 0;                                   // 6
  virtual fwResult Slot7() = 0;                                                                  // 7 Create
  virtual fwResult Slot8() = 0;                                                                  // 8 Destroy
  virtual fwResult Slot9() = 0;                                                                  // 9 PostEvent
  virtual fwResult Slot10() = 0;                                                                 // 10 SendEvent
  virtual fwResult Slot11() = 0;                                                                 // 11 GetStyle
  virtual fwResult Slot12() = 0;                                                                 // 12 SetStyle
  virtual fwResult Slot13() = 0;                                                                 // 13
  virtual fwResult Slot14() = 0;                                                                 // 14
  virtual fwResult Slot15() = 0;                                                                 // 15 Show
  virtual fwResult IsVisible(uint8_t* out) = 0;                                                  // 16
  virtual fwResult Slot17() = 0;                                                                 // 17 Enable
  virtual fwResult Slot18() = 0;                                                                 // 18 IsEnabled
  virtual fwResult Update() = 0;                                                                 // 19
  virtual fwResult InvalidateRect(const fwRect* rect, int erase) = 0;                            // 20
  virtual fwResult Slot21() = 0;                                                                 // 21 GetUpdateRect
  virtual fwResult Slot22() = 0;                                                                 // 22 SetFocus
  virtual fwResult Slot23() = 0;                                                                 // 23 MoveWindow
  virtual fwResult Slot24() = 0;                                                                 // 24 GetRect
  virtual fwResult Slot25() = 0;                                                                 // 25 GetClientWidth
  virtual fwResult Slot26() = 0;                                                                 // 26 GetClientHeight
  virtual fwResult GetClientRect(fwRect* out) = 0;                                               // 27
  virtual fwResult Slot28() = 0;                                                                 // 28 ScrollTo
  virtual fwResult GetScrollPos(int32_t* x, int32_t* y) = 0;                                     // 29
  virtual fwResult Slot30() = 0;                                                                 // 30
  virtual fwResult Slot31() = 0;                                                                 // 31 SetContentSize
  virtual fwResult Slot32() = 0;                                                                 // 32 GetContentSize
  virtual fwResult Slot33() = 0;                                                                 // 33 SetBorder
  virtual fwResult Slot34() = 0;                                                                 // 34 SetBorders
  virtual fwResult Slot35() = 0;                                                                 // 35 GetBorders
  virtual fwResult Slot36() = 0;                                                                 // 36
  virtual fwResult Slot37() = 0;                                                                 // 37
  virtual fwResult Slot38() = 0;                                                                 // 38 SetProperty
  virtual fwResult GetProperty(uint32_t id, uintptr_t* out) = 0;                                 // 39
};

struct cvPen {
  cvColor colour;
  uint16_t width;
};

// ICanvas (on fwObject, as the canvas's first table is).
class cvICanvas : public fwObject {
 public:
  virtual fwResult BeginPaint(IBase* window, int direct) = 0;                                    // 6
  virtual fwResult BeginPaintSurface(IBase* image) = 0;                                          // 7
  virtual fwResult EndPaint() = 0;                                                               // 8
  virtual fwResult Present() = 0;                                                                // 9
  virtual fwResult SetPen(const cvPen* pen, cvPen* old) = 0;                                     // 10
  virtual fwResult SetBrushColor(const cvColor* colour, cvColor* old) = 0;                       // 11
  virtual fwResult Slot12() = 0;                                                                 // 12 DrawLine
  virtual fwResult Slot13() = 0;                                                                 // 13 DrawPoint
  virtual fwResult Slot14() = 0;                                                                 // 14 DrawRectFilled
  virtual fwResult Slot15() = 0;                                                                 // 15 DrawRect
  virtual fwResult FillRect(const fwRect* rect) = 0;                                             // 16
  virtual fwResult Slot17() = 0;                                                                 // 17
  virtual fwResult Slot18() = 0;                                                                 // 18
  virtual fwResult Slot19() = 0;                                                                 // 19 DrawBorder
  virtual fwResult SetClipRect(const fwRect* rect) = 0;                                          // 20
  virtual fwResult GetClipRect(fwRect* out) = 0;                                                 // 21
  virtual fwResult ResetClipRect() = 0;                                                          // 22
  virtual fwResult Slot23() = 0;                                                                 // 23 DrawText
  virtual fwResult Slot24() = 0;                                                                 // 24 MeasureText
  virtual fwResult Slot25() = 0;                                                                 // 25
  virtual fwResult DrawImage(IBase* image, const fwPoint* point, const fwSize* clip, const fwSize* repeat,
                             const fwSize* sourceSize, int32_t srcX, int32_t srcY) = 0;          // 26
  // Draws the image scaled to `size` at `point` (no clip, repeat or source
  // part: nulls and zeros).
  virtual fwResult DrawImageScaled(IBase* image, const fwPoint* point, const fwSize* size, const fwSize* clip,
                                   const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY,
                                   uint8_t regionClip) = 0;                                      // 27
  virtual fwResult Slot28() = 0;                                                                 // 28 DrawImagePart
  virtual fwResult Slot29() = 0;                                                                 // 29 GetResolution
  virtual fwResult Slot30() = 0;                                                                 // 30 ConvertUnits
  virtual fwResult AttachImage(IBase* image, int32_t mode, const fwRect* rect, fwSize* out) = 0;  // 31
  virtual fwResult Slot32() = 0;                                                                 // 32
  virtual fwResult Slot33() = 0;                                                                 // 33
  virtual fwResult Slot34() = 0;                                                                 // 34 GetPixelColor
  virtual fwResult Slot35() = 0;                                                                 // 35 CreateImage
  virtual fwResult Slot36() = 0;                                                                 // 36
  virtual fwResult Slot37() = 0;                                                                 // 37
  virtual fwResult Slot38() = 0;                                                                 // 38
  virtual fwResult Slot39() = 0;                                                                 // 39
  virtual fwResult Slot40() = 0;                                                                 // 40
  virtual fwResult Slot41() = 0;                                                                 // 41
  virtual fwResult Slot42() = 0;                                                                 // 42 GetPixel
  virtual fwResult Slot43() = 0;                                                                 // 43 ScrollArea
  // Moves the target image's pixels: from (x1, y1) to (x2, y2), one axis.
  virtual fwResult ScrollAreaClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const fwRect* clip,
                                     uintptr_t reserved) = 0;                                    // 44
};

// The canvas's UTF-16 text table (on IBase).
class cvICanvasText : public IBase {
 public:
  virtual fwResult DrawWideText(IBase* font, const char16_t* text, int32_t offset, int32_t length,
                                const fwRect* rect, int32_t mode, int reverse) = 0;              // 6
  virtual fwResult MeasureWideText(IBase* font, const char16_t* text, int32_t offset, int32_t length,
                                   fwSize* out, int32_t mode, int reverse) = 0;                  // 7
};

// The font descriptor, field for field as the font object reads it.
struct cvFontDesc {
  uint32_t selector = 0;
  int32_t size = 0;  // pixels
  const char* faceName = nullptr;
  int32_t weight = 0;
  uint8_t italic = 0;
  uint8_t strikeThrough = 0;
  uint8_t style18 = 0;
  uint8_t smallCaps = 0;
  uint8_t underline = 0;
  uint8_t style21 = 0;
  uint8_t unread[2] = {0, 0};
  float scale = 0.0f;
  uint32_t spare = 0;
};

// IFont (on fwRefObject, as the font object is).
class cvIFont : public fwRefObject {
 public:
  virtual fwResult Create(cvFontDesc* desc, int keep) = 0;  // 6
  virtual fwResult Slot7() = 0;                             // 7 GetDescriptor
  virtual fwResult GetAscent(uint16_t* out) = 0;            // 8
  virtual fwResult GetDescent(uint16_t* out) = 0;           // 9
};

// IImage (on fwObject, as the image object's first table is): the encoded
// bytes of a picture (PNG, JPEG, GIF, BMP, WBMP, ICO), decoded on its first
// draw; an animation shows its first frame until it is stepped.
class cvIImage : public fwObject {
 public:
  virtual fwResult Slot6() = 0;                                                  // 6 LoadFile
  virtual fwResult Slot7() = 0;                                                  // 7 SetObserver
  virtual fwResult GetSize(fwSize* out) = 0;                                     // 8
  virtual fwResult Slot9() = 0;                                                  // 9 GetRotatedSize
  virtual fwResult Slot10() = 0;                                                 // 10 SetLoopMode
  virtual fwResult Slot11() = 0;                                                 // 11 OnFrameDrawn
  // Copies the bytes and reads the picture's type and size (no decoding).
  virtual fwResult LoadMemory(const uint8_t* data, int32_t length, uintptr_t option) = 0;  // 12
};

// The charset converter (class 4123, a singleton of the library's that counts
// no references), up to the last slot the core uses, and the ids of the
// charsets it reads.
typedef uint32_t cvCharsetId;
class cvICharsetConverter : public fwObject {
 public:
  // Converts the zero-ended byte text into at most `count` units.
  virtual fwResult Decode(cvCharsetId charset, const char* text, char16_t* buffer, int32_t count) = 0;  // 6
  // Converts the zero-ended UTF-16 text into at most `count` bytes.
  virtual fwResult Encode(const char16_t* text, char* buffer, int32_t count, cvCharsetId charset) = 0;  // 7
  // The units Decode needs, without a terminator.
  virtual fwResult GetDecodedLength(cvCharsetId charset, const char* text, int32_t* count) = 0;     // 8
  // The bytes Encode makes, without a terminator.
  virtual fwResult GetEncodedLength(const char16_t* text, int32_t* count, cvCharsetId charset) = 0;  // 9
  virtual fwResult Slot10() = 0;                                                                     // 10
  virtual fwResult Slot11() = 0;                                                                     // 11
  virtual fwResult DetectCharset(const char* bytes, int32_t length, cvCharsetId* id) = 0;           // 12
  virtual fwResult Slot13() = 0;                                                                     // 13
  // Admits (1) or withdraws (0) a charset's plug-in to detection.
  virtual fwResult SetDetection(cvCharsetId charset, uint8_t on) = 0;                               // 14
};

// The library's timer (class 4118, on fwRefObject as mwTimer is): Start
// restarts it, calling the callback with the context every `interval`
// milliseconds until Stop.
typedef fwResult (*cvTimerCallback)(void* context);
class cvITimer : public fwRefObject {
 public:
  virtual fwResult Start(uint32_t interval, cvTimerCallback callback, void* context, uint8_t timerClass,
                         uintptr_t unused) = 0;                                                  // 6
  virtual fwResult Stop() = 0;                                                                   // 7
};
