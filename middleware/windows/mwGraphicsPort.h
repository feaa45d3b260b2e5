// What the drawing canvas asks of the graphics layer, which sits above the
// middleware: a graphics context to draw through (mwGraphicsContext, made
// by the port for each paint), and the port itself (mwGraphicsPort) for the
// image, font, screen-surface and text calls. Images and fonts are handed
// in as the objects the callers hold (IBase); the port finds the image or
// font behind them. The graphics layer implements both and hands the port
// over with its provider (mw_SetGraphicsProvider); until it does, the
// canvas has no context to draw through (every paint fails to begin) and
// no object is an image or a font. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"

class gxGraphics;  // the graphics layer's context, as ICanvas hands it in and out
class gxTypeface;  // a typeface of the graphics layer (ICanvas::SetTypeface), opaque here
class mwCanvas;
class mwMemoryStreamEx;

// A 16.16 fixed-point number (1.0 = 0x10000).
typedef int32_t mwFixed;

// Whole pixels as 16.16 (the shift done unsigned: negative values keep
// their two's-complement form).
constexpr mwFixed mw_IntToFixed(int32_t v) { return mwFixed(uint32_t(v) << 16); }

struct mwFixedPoint {
  mwFixed x;
  mwFixed y;
};

struct mwFixedRect {
  mwFixed left;
  mwFixed top;
  mwFixed right;
  mwFixed bottom;
};

// The context's transform, a 3x3 matrix row by row: scale, skew and
// translation in 16.16, the perspective row as the context keeps it.
struct mwTransform {
  enum Entry { kScaleX, kSkewX, kTransX, kSkewY, kScaleY, kTransY, kPersp0, kPersp1, kPersp2, kEntries };
  int32_t entries[kEntries];
};

// Drawing modes of the context's shape operations.
enum : int32_t { MW_DRAW_STROKE = 1, MW_DRAW_FILL = 2 };

// Transfer modes of FillFixedRect: 1 replaces the pixels, 3 blends over them.
enum : int32_t { MW_TRANSFER_COPY = 1, MW_TRANSFER_OVER = 3 };

// The pixels of an image's bitmap as the canvas reads them.
struct mwBitmapInfo {
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  bool hasPixels;
};

// The one move of a bitmap scroll.
enum mwScrollMove : int32_t { MW_SCROLL_LEFT, MW_SCROLL_RIGHT, MW_SCROLL_UP, MW_SCROLL_DOWN };

// The graphics context of one paint. Results are GX_OK or GX_FAIL
// (framework/ids/fwResultCodes.h) unless said otherwise.
class mwGraphicsContext {
 public:
  virtual ~mwGraphicsContext() = default;

  // --- state
  // A solid pen of the colour word (the canvas's format) and width.
  virtual void SetPenColour(uint32_t colour, int32_t width) = 0;
  // The fill brush solid in a colour word.
  virtual void SetFillColor(uint32_t canvasColour) = 0;
  // The translation in pixels (kept as 16.16, truncated toward zero).
  virtual uint32_t SetTranslate(float x, float y) = 0;
  virtual void SetAntiAlias(bool on) = 0;
  virtual bool AntiAlias() const = 0;
  virtual void GetTransform(mwTransform* out) const = 0;
  // Replaces the transform; the next draw applies it.
  virtual void SetTransform(const mwTransform& transform) = 0;
  // The identity transform (device pixels).
  virtual void ResetTransform() = 0;
  // The typeface in force changed: the next text draw rebuilds its paint.
  virtual void MarkTypefaceChanged() = 0;

  // --- target
  // The size of the target in pixels (0 x 0 without one).
  virtual int32_t Width() const = 0;
  virtual int32_t Height() const = 0;

  // --- clip
  // The clip rectangle becomes rect clamped to the target and is pushed.
  virtual uint32_t PushClipRect(const fwRect* rect) = 0;
  // Hands out the clip rectangle and goes back to the one pushed before.
  virtual uint32_t PopClipRect(fwRect* out) = 0;
  virtual const fwRect& ClipRect() const = 0;
  // The rectangle, intersected with the clip region in force when there is
  // one, becomes the clip region; its bounds are pushed.
  virtual uint32_t PushClipRectInRegion(const fwRect& rect) = 0;
  // A rectangle with rounded corners (closed outline, both radii equal),
  // cut to the clip rectangle, becomes the clip region; its bounds are
  // pushed.
  virtual uint32_t PushClipRoundRect(const mwFixedRect& rect, mwFixed radius) = 0;

  // --- shapes (GX_OK when something was drawn)
  virtual uint32_t DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) = 0;
  virtual uint32_t DrawPoint(mwFixed x, mwFixed y) = 0;
  virtual uint32_t DrawRect(const fwRect* rect, int32_t mode) = 0;
  virtual uint32_t DrawFixedRect(const mwFixedRect& rect, int32_t mode) = 0;
  // The rectangle as a path (its corners joined as the pen joins them).
  virtual uint32_t DrawRectPath(const fwRect* rect, int32_t mode) = 0;
  // The rectangle in one ARGB colour (0xAARRGGBB) with a transfer mode.
  virtual uint32_t FillFixedRect(const mwFixedRect& rect, uint32_t argb, int32_t transferMode) = 0;
  virtual uint32_t DrawPolygon(const fwPoint* points, int32_t count, int32_t unused, int32_t mode) = 0;
  // 3 points a quadratic, 4 a cubic curve.
  virtual uint32_t DrawCurve(const fwPoint* points, int32_t count) = 0;

  // --- reading
  // The ARGB colour of a pixel; GX_OK or a failure outside the target.
  virtual uint32_t GetPixelColor(int32_t x, int32_t y, uint32_t* argb) = 0;
  // The union of the device rectangles drawn since the target was set;
  // false when nothing was drawn.
  virtual bool GetDrawnBounds(fwRect* out) const = 0;
};

// The graphics layer's side of the canvas.
class mwGraphicsPort {
 public:
  virtual ~mwGraphicsPort() = default;

  // --- contexts
  // A new context with no target; null without memory. The caller deletes
  // it.
  virtual mwGraphicsContext* CreateContext() = 0;
  // The context interface of a graphics context handed in, and back.
  virtual mwGraphicsContext* ContextOf(gxGraphics* graphics) = 0;
  virtual gxGraphics* GraphicsOf(mwGraphicsContext* context) = 0;
  // Draws into the image's bitmap from now on: GX_OK, or a failure when the
  // image has no bitmap or the bitmap cannot be drawn into.
  virtual uint32_t BindImage(mwGraphicsContext* context, IBase* image) = 0;
  // Draws into the screen surface from now on; false without one (the
  // context then keeps no target).
  virtual bool BindScreen(mwGraphicsContext* context) = 0;
  // Copies a rectangle of the screen surface (null: all of it) to the
  // display.
  virtual void PresentScreen(const fwRect* rect) = 0;
  // Copies the target's pixels under the rectangle (cut to the target) into
  // the pixel stream of an image made by CreateEmptyImage; GX_OK, or a
  // failure without a target or pixels.
  virtual uint32_t ReadPixels(mwGraphicsContext* context, fwRect* rect, mwMemoryStreamEx* destination) = 0;

  // --- images (objects as ImageObject hands them out)
  // The image behind an object (interface 4098), not referenced; null when
  // it answers none.
  virtual IBase* ImageObject(IBase* object) = 0;
  // Decodes an encoded image (any registered format) held in memory into
  // the image; a failure when no decoder takes it.
  virtual fwResult LoadImageMemory(IBase* image, const uint8_t* data, int32_t length) = 0;
  // The size the image draws at; a failure before it holds data.
  virtual fwResult ImageSize(IBase* image, fwSize* out) = 0;
  // The image's bitmap; false when it has none.
  virtual bool ImageBitmap(IBase* image, mwBitmapInfo* out) = 0;
  // The address of pixel (x, y) of the image's bitmap; GX_OK, or a failure
  // outside it or without pixels.
  virtual uint32_t ImagePixelAddress(IBase* image, int32_t x, int32_t y, void** out) = 0;
  // Moves the bitmap's pixels n pixels one way.
  virtual void ScrollImageBitmap(IBase* image, mwScrollMove move, int32_t n) = 0;
  virtual fwResult ScrollImageContent(IBase* image, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                      const fwRect* area) = 0;
  virtual void SetImageDither(IBase* image, uint8_t flag) = 0;
  virtual fwResult GetImageRotatedSize(IBase* image, float angle, int32_t width, int32_t height,
                                       int32_t* widthOut, int32_t* heightOut) = 0;
  // The image's current frame, unscaled (tiled over size) or scaled.
  virtual fwResult DrawImageFrame(IBase* image, mwGraphicsContext* context, const fwPoint* point,
                                  const fwSize* size, const fwSize* repeat, const fwSize* sourceSize, int32_t srcX,
                                  int32_t srcY) = 0;
  virtual fwResult DrawImageScaled(IBase* image, mwGraphicsContext* context, const fwPoint* point,
                                   const fwSize* size, uintptr_t clip, const fwSize* repeat, const fwSize* sourceSize,
                                   int32_t srcX, int32_t srcY) = 0;
  virtual fwResult DrawImagePart(IBase* image, mwGraphicsContext* context, const fwPoint* point,
                                 const fwSize* drawSize, float angle, const fwSize* clipSize, const fwSize* repeat,
                                 const fwSize* sourceSize, int32_t srcX, int32_t srcY) = 0;
  virtual fwResult MakeImageOffscreen(IBase* image, int32_t mode, const fwRect* rect) = 0;
  virtual fwResult CreateEmptyImage(IBase* image, int32_t width, int32_t height, mwMemoryStreamEx** raster) = 0;

  // --- fonts (objects as FontObject hands them out)
  // The font behind an object (interface 4099), not referenced; null when
  // it answers none.
  virtual IBase* FontObject(IBase* object) = 0;
  // The font's charset (45: Unicode, whose 8-bit text is UTF-8).
  virtual int32_t FontCharset(IBase* font) = 0;
  // Whether the font draws small capitals.
  virtual bool FontHasSmallCaps(IBase* font) = 0;
  // The font's small-capitals companion, made when missing; null when none
  // can be had.
  virtual IBase* SmallCapsFont(IBase* font) = 0;
  virtual int32_t FontLineHeight(IBase* font) = 0;
  virtual int32_t FontAscent(IBase* font) = 0;
  // The advance of a character from the font's width cache, measured
  // through the canvas the first time.
  virtual int32_t FontCharWidth(IBase* font, char16_t character, int32_t extraSpacing, mwCanvas* canvas) = 0;

  // --- text: 8-bit (wide false, bytes in the font's charset) or UTF-16
  // units, in the font's typeface or, when it has none, `fallback`.
  // Draws at `at` (16.16, the baseline) in the pen's colour.
  virtual uint32_t DrawText(mwGraphicsContext* context, IBase* font, gxTypeface* fallback, bool wide,
                            const void* text, int32_t length, const mwFixedPoint& at) = 0;
  // The width in device pixels (rounded) and the font's size.
  virtual uint32_t MeasureText(mwGraphicsContext* context, IBase* font, gxTypeface* fallback, bool wide,
                               const void* text, int32_t length, fwSize* out) = 0;
  // Lets fonts and text labels measure and draw through canvases.
  virtual void InstallCanvasText() = 0;
};
