// The graphics context: the middleware's drawing context over a surface or
// bitmap. It keeps a drawing state of pens, brushes, clip, transform and
// text settings that callers change freely (setting dirty bits), turns that
// state into rasteriser paints at the next drawing call, and draws every
// primitive through a canvas over the target's pixels and, when the target
// has an alpha mask, a second canvas over the mask, so that the mask
// receives the coverage of everything drawn. It also keeps the bounds of
// the pixels drawn since the target was set. It is the drawing canvas's
// context (mwGraphicsContext of the middleware's port). UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwCoreTables.h"
#include "framework/fwRect.h"
#include "framework/ids/fwResultCodes.h"
#include "graphics/raster/geometry/gxBounds.h"
#include "graphics/raster/draw/gxPaint.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/service/gxBrush.h"
#include "graphics/service/gxDrawingObjects.h"
#include "graphics/service/gxPen.h"
#include "middleware/windows/mwGraphicsPort.h"

class gxBitmap;
class gxCanvas;
class gxTransferMode;
class gxTypeface;
class mwMemoryStreamEx;

// The counting slots of the graphics service's shared objects.
class gxSharedSlots {
 public:
  gxSharedSlots() = default;
  gxSharedSlots(const gxSharedSlots&) = delete;
  gxSharedSlots& operator=(const gxSharedSlots&) = delete;
  virtual uint32_t AddRef() = 0;   // 0
  virtual uint32_t Release() = 0;  // 1
  virtual ~gxSharedSlots() = default;  // 2
};

// A shared object of the graphics service, counted by the one rule: the
// count starts at 0 and the release that takes it to 0 destroys the
// object; both slots answer GX_SHARED_OK.
class gxSharedObject : public fwRefCounted<gxSharedSlots, GX_SHARED_OK> {};

// The text effect of the state: the kind (1-11, 0 none) from which the
// text paint's rasterizer is made.
struct gxTextEffectRecord {
  int32_t kind = 0;
};

// Dirty bits of the drawing state: a writer of a state field sets its bit;
// the next drawing call applies it.
enum gxGraphicsDirty : uint32_t {
  GX_DIRTY_ANTI_ALIAS = 0x1,
  GX_DIRTY_BACKGROUND = 0x2,
  GX_DIRTY_PEN = 0x8,
  GX_DIRTY_FILL = 0x10,
  GX_DIRTY_MODE = 0x20,
  GX_DIRTY_CLIP = 0x40,
  GX_DIRTY_TRANSFORM = 0x200,
  GX_DIRTY_BOLD = 0x2000,
  GX_DIRTY_ITALIC = 0x4000,
  GX_DIRTY_ALIGN = 0x8000,
  GX_DIRTY_FLAG_WORD = 0x20000,
  GX_DIRTY_TEXT_EFFECT = 0x40000,
};

// Bits of gxGraphics::Disabled(): which paints are missing.
enum : uint32_t { GX_NO_FILL = 0x1, GX_NO_STROKE = 0x2, GX_NO_BACKGROUND = 0x4 };

// Drawing modes of the shape operations.
enum : int32_t { GX_DRAW_STROKE = 1, GX_DRAW_FILL = 2, GX_DRAW_BOTH = 3 };

class gxGraphicsState {
 public:
  gxGraphicsState() { Reset(); }
  virtual ~gxGraphicsState() = default;
  gxGraphicsState(const gxGraphicsState&) = delete;
  gxGraphicsState& operator=(const gxGraphicsState&) = delete;

  // 0: copies every field (brushes, pen, clip and font record by their own
  // assign operations).
  virtual void Assign(const gxGraphicsState& other);
  // Back to the defaults (brushes none, no pen, mode 0, empty clip, alpha
  // 255, identity transform, text size 12.0).
  void Reset();

  int32_t antiAlias = 0;
  gxBrush backgroundBrush;
  int32_t backgroundMode = 1;  // 1: fills and strokes first draw the background brush
  gxPen pen;
  gxBrush fillBrush;
  int32_t mode = 0;  // drawing mode code (gx_MapGraphicsMode)
  gxRegion clip;
  uint8_t clipEnabled = 0;
  uint8_t globalAlpha = 255;
  gxTransformHolder transform;
  gxFontRecord fontRecord;
  uint8_t textBytes[4] = {0, 0, 0, 0};  // [2] bold switch, [3] italic switch
  int32_t alignCode = 0;
  gxFixed textSize = 0xc0000;
  int32_t flagWord = 0;
  int32_t textEffectKind = 0;
  gxTextEffectRecord textEffect;
};

// One drawing pass: a canvas and the paint it draws with.
struct gxDrawPass {
  gxCanvas* canvas;
  gxPaint* paint;
};

// A pen as the canvas hands it in: a colour word (red, green, blue in bytes
// 0-2, transparency in byte 3) and a width in whole pixels.
struct gxPenRecord {
  uint32_t colour;
  int32_t width;
};

// What text drawing reads of a font's descriptor.
struct gxTextDescriptor {
  int32_t size = 0;       // pixels; 0 keeps the paint's size
  uint8_t strike = 0;     // strike-through
  int32_t underline = 0;  // underline
};

// The ARGB of a canvas colour word (alpha 255 - transparency).
constexpr uint32_t gx_CanvasColorToArgb(uint32_t c) {
  return ((255u - (c >> 24)) << 24) | ((c & 0xff) << 16) | (c & 0xff00) | ((c >> 16) & 0xff);
}

class gxGraphics : public gxSharedObject, public mwGraphicsContext {
 public:
  gxGraphics();
  ~gxGraphics() override;
  // 3, 4: a second AddRef and Release, the same as slots 0 and 1.
  virtual uint32_t AddRefSecond() { return AddRef(); }
  virtual uint32_t ReleaseSecond() { return Release(); }

  // ------------------------------------------------------------ target
  // Draws into the surface or bitmap from now on (null: nothing changes,
  // GX_OK). GX_FAIL when it has no pixels, a negative size, or is 0 x 0.
  // The drawn bounds start empty.
  uint32_t SetTarget(gxBitmap* target);

  // ------------------------------------------------------------ state
  gxGraphicsState& State() { return m_state; }
  // Marks state fields changed (gxGraphicsDirty bits).
  void MarkDirty(uint32_t bits) { m_dirty |= bits; }
  uint32_t Dirty() const { return m_dirty; }
  uint32_t Disabled() const { return m_disabled; }
  // A solid pen of the colour and width (whole pixels).
  uint32_t SetPen(const gxPenRecord* pen);
  void SetPenColour(uint32_t colour, int32_t width) override;
  // The fill brush solid in a canvas colour word.
  void SetFillColor(uint32_t canvasColour) override;
  // The translation in pixels (kept as 16.16, truncated toward zero).
  uint32_t SetTranslate(float x, float y) override;
  uint32_t GetTranslate(float* x, float* y) const;
  void SetAntiAlias(bool on) override;
  bool AntiAlias() const override { return m_state.antiAlias != 0; }
  // The state's matrix entry by entry; setting marks the transform dirty.
  void GetTransform(mwTransform* out) const override;
  void SetTransform(const mwTransform& transform) override;
  void ResetTransform() override;
  // The flag word's bit: the text paint takes the typeface again.
  void MarkTypefaceChanged() override { m_dirty |= GX_DIRTY_FLAG_WORD; }

  // Keeps a copy of the drawing state (pens, brushes, mode, clip region,
  // transform, alpha, text settings) on a stack; GX_FAIL without memory.
  uint32_t SaveState();
  // Goes back to the state saved last and forgets that copy; every part of
  // the state takes effect again at the next drawing call. GX_FAIL when
  // nothing is saved. The pushed clip rectangles are not part of the state.
  uint32_t RestoreState();
  uint32_t SavedStateCount() const { return m_savedStates.GetCount(); }

  // ------------------------------------------------------------ clip
  // op 0 disables the clip region; 1 replaces, 2 intersects, 3 unites.
  uint32_t SetClipRegion(const gxRegion* region, int op);
  // The clip region becomes the current clip rectangle.
  void ApplyClipRect();
  // The clip rectangle becomes rect clamped to the target (not intersected
  // with the previous clip) and is pushed.
  uint32_t PushClipRect(const fwRect* rect) override;
  // The region becomes the clip; its bounds, clamped, are pushed.
  uint32_t PushClipRegion(const gxRegion* region);
  uint32_t PushClipRectFixed(const gxRegion* region) { return PushClipRegion(region); }
  // The rectangle as a region, cut by the clip region when it is enabled,
  // pushed as above.
  uint32_t PushClipRectInRegion(const fwRect& rect) override;
  // The closed outline of a rectangle with round corners, cut to the clip
  // rectangle, pushed as a region.
  uint32_t PushClipRoundRect(const mwFixedRect& rect, mwFixed radius) override;
  // Hands out the clip rectangle and goes back to the one pushed before
  // (or the whole target).
  uint32_t PopClipRect(fwRect* out) override;
  const fwRect& ClipRect() const override { return m_clipRect; }
  int ClipDepth() const;

  // ------------------------------------------------------------ shapes
  // GX_OK when at least one pass was drawn, else GX_FAIL.
  uint32_t DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
  uint32_t DrawLineFixed(gxFixed x0, gxFixed y0, gxFixed x1, gxFixed y1);
  uint32_t DrawPoint(gxFixed x, gxFixed y) override;
  uint32_t DrawRect(const fwRect* rect, int32_t mode) override;
  uint32_t DrawRectFixed(const gxRect* rect, int32_t mode);
  uint32_t DrawFixedRect(const mwFixedRect& rect, int32_t mode) override;
  // The rectangle as a path (its corners joined as the pen joins them).
  uint32_t DrawRectPath(const fwRect* rect, int32_t mode) override;
  uint32_t DrawOval(const fwRect* rect, int32_t mode);
  uint32_t DrawOvalFixed(const gxRect* rect, int32_t mode);
  uint32_t DrawPolygon(const fwPoint* points, int32_t count, int32_t unused, int32_t mode) override;
  // 3 points a quadratic, 4 a cubic curve; other counts an empty path.
  uint32_t DrawCurve(const fwPoint* points, int32_t count) override;
  uint32_t DrawPath(const gxPathObject* path);
  // The rectangle (16.16, cut to the clip) in one ARGB colour with the
  // transfer mode of that number.
  uint32_t FillColor(const gxRect* rect, uint32_t argb, int32_t mode, int32_t unused1 = 0, int32_t unused2 = 0);
  uint32_t FillFixedRect(const mwFixedRect& rect, uint32_t argb, int32_t transferMode) override;

  // ------------------------------------------------------------ text
  // Draws the text at point (16.16; the baseline) in the pen's colour.
  // `length` counts characters: bytes, or UTF-16 units when wide.
  uint32_t DrawText(gxTypeface* typeface, const gxTextDescriptor* descriptor, bool wide, const void* text,
                    int32_t length, const gxPoint* point);
  // The width (rounded to whole pixels, 10.5 gives 11) and the
  // descriptor's size.
  uint32_t MeasureText(gxTypeface* typeface, const gxTextDescriptor* descriptor, bool wide, const void* text,
                       int32_t length, fwSize* out);
  // The width of the last measure (library-wide).
  static int32_t LastMeasuredWidth();
  // A measured 16.16 width in whole pixels, rounded to nearest; 0 when
  // negative.
  static int32_t RoundMeasuredWidth(gxFixed width);

  // ------------------------------------------------------------ bitmaps
  uint32_t DrawBitmap(gxBitmap* bitmap, const fwPoint* point, const fwSize* size, int32_t srcX, int32_t srcY);
  uint32_t DrawBitmapTiled(gxBitmap* bitmap, const fwRect* rect, int32_t srcX, int32_t srcY);
  uint32_t DrawBitmapScaled(gxBitmap* bitmap, const fwPoint* point, const fwSize* size, const fwSize* repeat,
                            const fwSize* sourceSize, int32_t srcX, int32_t srcY);
  uint32_t DrawBitmapScaledTiled(gxBitmap* bitmap, const fwRect* rect, int32_t srcX, int32_t srcY, int32_t sw,
                                 int32_t sh, int32_t tileW, int32_t tileH);
  // Angle in degrees about the point; the source repeats over the area.
  uint32_t DrawBitmapTransformed(gxBitmap* bitmap, const fwPoint* point, const fwSize* drawSize, float angle,
                                 const fwSize* clipSize, const fwSize* repeat, const fwSize* sourceSize,
                                 int32_t srcX, int32_t srcY);

  // ------------------------------------------------------------ reading
  // The colour of pixel (x, y) (alpha from the mask when there is one):
  // the read's result, GX_FAIL outside the target.
  uint32_t GetPixelColor(int32_t x, int32_t y, uint32_t* argb) override;
  // Copies the rectangle of the target into the pixel-buffer object as
  // 16-bit RGB565 pixels (32-bit targets converted), never past its rows or
  // its buffer, and marks the object filled. FW_OK / FW_FAIL.
  uint32_t ReadPixels(fwRect* rect, mwMemoryStreamEx* destination);
  // The same into a bitmap's pixel-buffer object.
  uint32_t ReadPixels(fwRect* rect, gxBitmap* destination);

  // ------------------------------------------------------------ bounds
  // The union of the device rectangles drawn since SetTarget (or the last
  // reset), cut to the clip; false when nothing was drawn.
  bool GetDrawnBounds(fwRect* out) const override;
  void ResetDrawnBounds();

  // ------------------------------------------------------------ inside
  int32_t Width() const override { return m_width; }
  int32_t Height() const override { return m_height; }
  int32_t Format() const { return m_format; }
  bool HasAlphaLayer() const { return m_hasAlphaLayer != 0; }
  gxCanvas* ColourCanvas() const { return m_colourCanvas; }
  gxCanvas* AlphaCanvas() const { return m_alphaCanvas; }
  int PassCount() const { return m_passCount; }
  const gxDrawPass& Pass(int i) const { return m_passes[i]; }
  int CurrentMode() const { return m_currentMode; }
  int TextAlignCode() const { return m_textAlignCode; }
  int TextFlag() const { return m_textFlag; }
  const gxPaint& FillPaint() const { return m_fillPaint; }
  const gxPaint& StrokePaint() const { return m_strokePaint; }
  const gxPaint& BackgroundPaint() const { return m_backgroundPaint; }

  // Applies the dirty state to the paints and canvases.
  void ApplyState();
  // The passes of a drawing: background passes first, then fill or stroke,
  // all repeated on the alpha canvas.
  void BuildPasses(gxPaint* fill, gxPaint* stroke, bool checkFill, bool checkStroke, int32_t mode);

 private:
  struct ClipNode {
    ClipNode* next;
    fwRect rect;
  };
  class DrawnBounds : public gxBoundsObserver {
   public:
    bool OnRect(const gxIRect& rect) override;
    bool any = false;
    gxIRect bounds = {0, 0, 0, 0};
  };

  void ApplyPaintSettings(gxPaint& paint);
  void ReleaseCanvases();
  fwRect Clamp(const fwRect& r) const;
  void PushNode();
  // Each pass draws the path; GX_OK when there was one.
  uint32_t DrawPathPasses(const gxPath& path);
  uint32_t DrawRectPasses(const gxRect& rect);
  // The bitmap paint (opacity as alpha) and the passes for it.
  bool BitmapPasses(gxBitmap* bitmap, gxPaint* paint, bool asFill);
  // One draw of the bitmap's source rectangle (null: whole) into dst per
  // pass.
  void DrawBitmapPasses(const gxRasterBitmap& colour, const gxIRect* source, const gxRect& dst);
  bool BitmapRasters(gxBitmap* bitmap, gxRasterBitmap* colour, gxRasterBitmap* alpha);
  void MakeTextPaint(gxTypeface* typeface, const gxTextDescriptor* descriptor, gxPaint* paint, bool wide);

  nwPtrArray m_savedStates;  // owned gxGraphicsState copies, the last saved at the end
  gxGraphicsState m_state;
  uint32_t m_dirty = 0;
  uint32_t m_disabled = GX_NO_FILL | GX_NO_STROKE | GX_NO_BACKGROUND;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_format = 0x7fffffff;
  gxCanvas* m_colourCanvas = nullptr;
  gxCanvas* m_alphaCanvas = nullptr;
  gxRasterBitmap m_colourBitmap;
  gxRasterBitmap m_alphaBitmap;
  gxPaint m_fillPaint;
  gxPaint m_backgroundPaint;
  gxPaint m_strokePaint;
  gxPaint m_backgroundStrokePaint;
  gxPaint m_textPaint;    // of the last text draw (the passes point at it)
  gxPaint m_bitmapPaint;  // of the last bitmap draw
  uint8_t m_hasAlphaLayer = 0;
  int m_passCount = 0;
  gxDrawPass m_passes[8] = {};
  int m_previousMode = 3;
  int m_currentMode = 3;
  gxTransferMode* m_modeObject = nullptr;  // of m_currentMode, shared by the paints
  int m_textAlignCode = 0;
  int m_textFlag = 0;
  ClipNode* m_clipStack = nullptr;
  ClipNode* m_clipFree = nullptr;
  fwRect m_clipRect;
  gxBitmap* m_target = nullptr;  // not held: the caller keeps it while bound
  DrawnBounds m_drawn;
};
