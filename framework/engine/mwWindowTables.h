// The middleware's window (class 4105, interface IWindow), canvas (class
// 4106, interface ICanvas) and the canvas's UTF-16 text table (interface
// 4108, ICanvasText), as their callers reach them: the library's own
// subsystems and the outside core engine's library, which draws its pages
// through them. Header-only: the tables cross into the core's library, and
// the middleware's classes (mwWindow, mwCanvas) implement them, so both
// sides call through these declarations alone. Also the records and words
// these tables take: the event handler, the border side, the pen and the
// colour word. The objects live on the host's UI thread.
//
// Every interface follows IBase (slots 0-5); its own operations start at
// slot 6 in the order written here.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"

class gxGraphics;
class gxTypeface;
class mwMemoryStreamEx;

// The user event handler of a window: sees every event delivered to the
// window first, with the window's user data; the record may be changed.
// Only an answer whose low 20 bits are those of
// FW_E_EVT_PROCESS_DEF_HANDLER lets the window's own handler run. A paint
// (EV_PAINT) carries the update rectangle in content positions in param2.
typedef fwResult (*mwEventHandler)(fwEvent* event, uintptr_t userData);

// Properties of SetProperty / GetProperty.
constexpr uint32_t MW_PROP_HANDLER = 0;
constexpr uint32_t MW_PROP_ORDER = 1;
constexpr uint32_t MW_PROP_USER_DATA = 2;
constexpr uint32_t MW_PROP_MAIN_WINDOW = 3;

// One side of a border: colour word, width in pixels, style.
struct mwBorderSide {
  uint32_t color;
  int32_t width;
  int32_t style;
};

// IWindow from its event handler to its properties (slots 6-39): what the
// core engine calls of a window, and any module may. The table goes on in
// mwWindow (middleware/windows/mwWindow.h) from MapPoint (40): the tree
// walks that hand out windows of that class, the off-screen buffer and the
// window's own event handlers, which the library's code reaches on the
// class itself.
class IWindow : public fwRefObject {
 public:
  virtual fwResult SetEventHandler(mwEventHandler handler) = 0;                                 // 6
  virtual fwResult Create(uint32_t style, const fwRect* rect, IBase* parent, uintptr_t userData) = 0;  // 7
  virtual fwResult Destroy() = 0;                                                               // 8
  virtual fwResult PostEvent(const fwEvent* event) = 0;                                         // 9
  virtual fwResult SendEvent(fwEvent* event) = 0;                                               // 10
  virtual fwResult GetStyle(uint32_t* out) = 0;                                                 // 11
  virtual fwResult SetStyle(uint32_t style) = 0;                                                // 12
  virtual fwResult SetBordersInContent(int flag) = 0;                                           // 13
  virtual fwResult GetBordersInContent(uint8_t* out) = 0;                                       // 14
  virtual fwResult Show(int visible, int repaint) = 0;                                          // 15
  virtual fwResult IsVisible(uint8_t* out) = 0;                                                 // 16
  virtual fwResult Enable(int flag) = 0;                                                        // 17
  virtual fwResult IsEnabled(uint8_t* out) = 0;                                                 // 18
  virtual fwResult Update() = 0;                                                                // 19
  virtual fwResult InvalidateRect(const fwRect* rect, int erase) = 0;                           // 20
  virtual fwResult GetUpdateRect(fwRect* out) = 0;                                              // 21
  virtual fwResult SetFocus() = 0;                                                              // 22
  virtual fwResult MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height, int repaint) = 0;  // 23
  virtual fwResult GetRect(int kind, fwRect* out) = 0;                                          // 24
  virtual fwResult GetClientWidth(int kind, int32_t* out) = 0;                                  // 25
  virtual fwResult GetClientHeight(int kind, int32_t* out) = 0;                                 // 26
  virtual fwResult GetClientRect(fwRect* out) = 0;                                              // 27
  virtual fwResult ScrollTo(int32_t x, int32_t y) = 0;                                          // 28
  virtual fwResult GetScrollPos(int32_t* x, int32_t* y) = 0;                                    // 29
  virtual fwResult GetOffscreenBuffer(IBase** out) = 0;                                         // 30
  virtual fwResult SetContentSize(int32_t width, int32_t height) = 0;                           // 31
  virtual fwResult GetContentSize(int32_t* width, int32_t* height) = 0;                         // 32
  virtual fwResult SetBorder(const mwBorderSide* side) = 0;                                     // 33
  virtual fwResult SetBorders(const mwBorderSide* left, const mwBorderSide* top, const mwBorderSide* right,
                              const mwBorderSide* bottom) = 0;                                  // 34
  virtual fwResult GetBorders(mwBorderSide* left, mwBorderSide* top, mwBorderSide* right,
                              mwBorderSide* bottom) = 0;                                        // 35
  virtual fwResult GetLeftBorderWidth(int32_t* out) = 0;                                        // 36
  virtual fwResult GetTopBorderWidth(int32_t* out) = 0;                                         // 37
  virtual fwResult SetProperty(uint32_t id, uintptr_t value) = 0;                               // 38
  virtual fwResult GetProperty(uint32_t id, uintptr_t* out) = 0;                                // 39
};

// Colour word of the canvas, the theme and the controls: bits 0-7 red, 8-15
// green, 16-23 blue, 24-31 transparency (0 opaque, 255 invisible).
typedef uint32_t mwColor;
// A brush of exactly this value fills nothing.
constexpr mwColor MW_COLOR_NONE = 0xff000000u;

// The ARGB word (0xAARRGGBB) of a colour word: alpha = 255 - transparency.
constexpr uint32_t mw_ColorToArgb(mwColor c) {
  return ((255u - (c >> 24)) << 24) | ((c & 0xffu) << 16) | (c & 0xff00u) | ((c >> 16) & 0xffu);
}
// A colour word from its channels (transparency 0 unless given).
constexpr mwColor mw_Rgb(uint8_t r, uint8_t g, uint8_t b, uint8_t transparency = 0) {
  return mwColor(r) | (mwColor(g) << 8) | (mwColor(b) << 16) | (mwColor(transparency) << 24);
}

// Pen of lines, points and outlines: colour, width in whole pixels.
struct mwPen {
  mwColor colour;
  uint16_t width;
};

// Interface ids the canvas answers.
constexpr uint32_t IID_CANVAS = 4100;       // ICanvas, as CLSID_CANVAS
constexpr uint32_t IID_CANVAS_TEXT = 4108;  // ICanvasText

// White-space modes of the UTF-16 text operations.
constexpr int32_t MW_WS_COLLAPSE = 0;       // runs become one space
constexpr int32_t MW_WS_COLLAPSE_TRIM = 2;  // ... and a leading run goes
constexpr int32_t MW_WS_KEEP = 3;           // kept (tab: 5 spaces drawn, 4 measured)

class ICanvas : public fwObject {
 public:
  virtual fwResult BeginPaint(IBase* window, int direct) = 0;                                         // 6
  // Paints into the image (an object answering interface 4098).
  virtual fwResult BeginPaintSurface(IBase* image) = 0;                                               // 7
  virtual fwResult EndPaint() = 0;                                                                    // 8
  virtual fwResult Present() = 0;                                                                     // 9
  virtual fwResult SetPen(const mwPen* pen, mwPen* old) = 0;                                          // 10
  virtual fwResult SetBrushColor(const mwColor* colour, mwColor* old) = 0;                            // 11
  virtual fwResult DrawLine(const fwPoint* p1, const fwPoint* p2) = 0;                                // 12
  virtual fwResult DrawPoint(const fwPoint* point) = 0;                                               // 13
  virtual fwResult DrawRectFilled(const fwRect* rect, int clear) = 0;                                 // 14
  virtual fwResult DrawRect(const fwRect* rect) = 0;                                                  // 15
  virtual fwResult FillRect(const fwRect* rect) = 0;                                                  // 16
  virtual fwResult DrawRectAntiAliased(const fwRect* rect) = 0;                                       // 17
  virtual fwResult FillRectAntiAliased(const fwRect* rect) = 0;                                       // 18
  virtual fwResult DrawBorder(const mwBorderSide* left, const mwBorderSide* top, const mwBorderSide* right,
                              const mwBorderSide* bottom, const fwRect* outer, fwRect* inner) = 0;    // 19
  // The clip is a stack. SetClipRect narrows the current clip to the
  // rectangle and pushes the result (a second call narrows further, it does
  // not replace); ResetClipRect pops the clip pushed last. Pair every
  // SetClipRect with one ResetClipRect.
  virtual fwResult SetClipRect(const fwRect* rect) = 0;                                               // 20
  virtual fwResult GetClipRect(fwRect* out) = 0;                                                      // 21
  virtual fwResult ResetClipRect() = 0;                                                               // 22
  virtual fwResult DrawText(IBase* font, const char* text, int32_t offset, int32_t length,
                            const fwRect* rect) = 0;                                                  // 23
  virtual fwResult MeasureText(IBase* font, const char* text, int32_t offset, int32_t length,
                               fwSize* out) = 0;                                                      // 24
  virtual fwResult Unsupported25() = 0;                                                               // 25
  // The two size records are the image's repeat and source sizes.
  virtual fwResult DrawImage(IBase* image, const fwPoint* point, const fwSize* clip, const fwSize* repeat,
                             const fwSize* sourceSize, int32_t srcX, int32_t srcY) = 0;               // 26
  // Draws the image scaled to `size` at `point`.
  virtual fwResult DrawImageScaled(IBase* image, const fwPoint* point, const fwSize* size, const fwSize* clip,
                                   const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY,
                                   uint8_t regionClip) = 0;                                           // 27
  virtual fwResult DrawImagePart(IBase* image, const fwPoint* point, const fwSize* size, float angle,
                                 const fwSize* clip, const fwSize* tiles, const fwSize* sourceSize,
                                 int32_t srcX, int32_t srcY) = 0;                                     // 28
  virtual fwResult GetResolution(int32_t* out) = 0;                                                   // 29
  virtual fwResult ConvertUnits(int32_t unit, float length, int32_t* out) = 0;                        // 30
  // Hands the image and the mode to the image (GX_IMAGE_OFFSCREEN gives it a
  // pixel buffer of the rectangle's size); *out its size.
  virtual fwResult AttachImage(IBase* image, int32_t mode, const fwRect* rect, fwSize* out) = 0;      // 31
  virtual fwResult Reserved32() = 0;                                                                  // 32
  virtual fwResult Reserved33() = 0;                                                                  // 33
  virtual fwResult GetPixelColor(int32_t x, int32_t y, uint32_t* argb) = 0;                           // 34
  virtual fwResult CreateImage(IBase* image, int32_t width, int32_t height, mwMemoryStreamEx** out) = 0;  // 35
  virtual fwResult DrawPolygon(const fwPoint* points, int32_t count) = 0;                             // 36
  virtual fwResult FillPolygon(const fwPoint* points, int32_t count) = 0;                             // 37
  virtual fwResult DrawCurve(const fwPoint* points, int32_t count) = 0;                               // 38
  virtual fwResult DrawPath(const int32_t* commands, uintptr_t reserved) = 0;                         // 39
  virtual fwResult SetLetterSpacing(int32_t value) = 0;                                               // 40
  virtual fwResult SetFillStyle(uint32_t value) = 0;                                                  // 41
  virtual fwResult GetPixel(const fwRect* rect, uint8_t* out) = 0;                                    // 42
  virtual fwResult ScrollArea(int32_t left, int32_t up, int32_t right, int32_t down) = 0;             // 43
  // Moves the target image's pixels from (x1, y1) to (x2, y2) inside the
  // clip rectangle.
  virtual fwResult ScrollAreaClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const fwRect* clip,
                                     uintptr_t reserved) = 0;                                         // 44
  virtual fwResult RepaintWindow(IBase* window) = 0;                                                  // 45
  virtual fwResult GetGraphics(gxGraphics** out) = 0;                                                 // 46
  virtual fwResult SetZoom(int32_t percent) = 0;                                                      // 47
  virtual fwResult GetZoom(int32_t* out) = 0;                                                         // 48
  virtual fwResult SetTranslate(float tx, float ty) = 0;                                              // 49
  virtual fwResult SetOffset(float tx, float ty) = 0;                                                 // 50
  virtual fwResult IntersectClipRect(fwRect* rect) = 0;                                               // 51
  virtual fwResult SetTypeface(gxTypeface* typeface) = 0;                                             // 52
  virtual fwResult SetClipPath(const fwRect* rect, int large) = 0;                                    // 53
  // Here the top byte is real alpha (255 opaque).
  virtual fwResult FillColorRect(const fwRect* rect, uint32_t colour) = 0;                            // 54
  virtual fwResult BeginPaintWindow(gxGraphics* graphics) = 0;                                        // 55
  virtual fwResult DrawTriangle(const fwPoint* point, uintptr_t reserved, int32_t height,
                                int32_t direction) = 0;                                               // 56
};

// The UTF-16 text table (interface IID_CANVAS_TEXT, reached through the
// canvas's QueryInterface): slots 0-5 forward to the canvas.
class ICanvasText : public IBase {
 public:
  virtual fwResult DrawWideText(IBase* font, const char16_t* text, int32_t offset, int32_t length,
                                const fwRect* rect, int32_t mode, int reverse) = 0;  // 6
  virtual fwResult MeasureWideText(IBase* font, const char16_t* text, int32_t offset, int32_t length,
                                   fwSize* out, int32_t mode, int reverse) = 0;      // 7
};
