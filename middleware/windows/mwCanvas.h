// The drawing canvas (class 4106): the surface through which windows, form
// controls, the UI toolkit and the outside core paint. A canvas is bound for
// one paint to a target (a window on the screen surface, the image of the
// off-screen buffer or snapshot that serves a window, an explicit image, or
// a graphics context handed in), maps the callers' window positions to
// device pixels (origin offset, zoom in percent, extra translation), clips
// to what is visible of the window and draws through a graphics context it
// makes for the paint (through the graphics layer's port,
// mwGraphicsPort.h). Canvases are pooled by the middleware manager: the
// last Release resets the canvas and keeps it for the next request. Its two
// tables, ICanvas and ICanvasText, and the pen and colour word they take are
// declared where the core engine's library sees them too
// (framework/engine/mwWindowTables.h). Runs on the host's UI thread only.
#pragma once

#include <cstdint>

#include "framework/engine/mwWindowTables.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/mwRuntime.h"  // mw_ScaleRect, mw_UnscaleRect, mw_UnscalePoint

class gxGraphics;
class gxTypeface;
class mwEventManager;
class mwGraphicsContext;
class mwManager;
class mwMemoryStreamEx;
class mwWindow;

// Units of ConvertUnits.
enum mwUnit : int32_t {
  MW_UNIT_PIXELS = 0,
  MW_UNIT_TWIPS = 1,
  MW_UNIT_CM = 2,
  MW_UNIT_MM = 3,
  MW_UNIT_INCHES = 4,
  MW_UNIT_POINTS = 5,
  MW_UNIT_PICAS = 6,
};

// Border styles of mwBorderSide (any other value is solid).
constexpr int32_t MW_BORDER_NONE = 2;
constexpr int32_t MW_BORDER_EDGE = 3;
constexpr int32_t MW_BORDER_CENTRED = 4;

// What the canvas asks of the paint layer (window buffers, window snapshots
// and the paint cycle). The paint layer installs it; until then:
// - no window is being captured by a snapshot;
// - a window's own buffer serves when the window is not frozen and the
//   buffer object answers an image for CLSID_IMAGE (whole window);
// - Present invalidates no window above the painted one and sets no paint
//   area (the EV_PAINT it raises still runs);
// - RepaintWindow answers MW_FAIL.
class mwPaintLayer {
 public:
  virtual ~mwPaintLayer() = default;
  // The image (an IID_IMAGE_BASE object, not referenced) of the snapshot
  // that is capturing the window, or null; *area gets the rectangle it
  // captures (empty for the whole window).
  virtual IBase* CapturingImage(mwWindow* window, fwRect* area);
  // The image of the window's own off-screen buffer when the window owns
  // one that is not frozen and holds an image, else null; *area as above.
  virtual IBase* BufferImage(mwWindow* window, fwRect* area);
  // Adds the area (screen positions), cut to each window's screen
  // rectangle, to the invalid area of every window painted after `painted`
  // in its root's tree; the painted window's own invalid area stays as it
  // was.
  virtual void InvalidateAbove(mwWindow* painted, const fwRect* area);
  // The event manager's paint area (screen positions).
  virtual void SetPaintArea(mwEventManager* eventManager, const fwRect* area);
  // A paint pass over the window that draws nothing (no pointer, paint-now
  // 0).
  virtual fwResult PaintArea(mwEventManager* eventManager, mwWindow* window);
};
// The layer in force from now on, kept alive by its installer while
// installed (null: back to the built-in answers above; an answer a layer
// does not override stays the built-in one).
void mw_SetPaintLayer(mwPaintLayer* layer);
// The layer in force.
mwPaintLayer& mw_GetPaintLayer();

class mwCanvas final : public fwRefCounted<ICanvas>, public ICanvasText {
 public:
  // The canvas of a manager's pool (null: not pooled).
  explicit mwCanvas(mwManager* manager);
  ~mwCanvas() override;

  // --- IBase (both tables)
  fwResult AddRef() override { return fwRefCounted<ICanvas>::AddRef(); }
  fwResult Release() override { return fwRefCounted<ICanvas>::Release(); }
  fwResult QueryInterface(fwClassId localId, void** out) override;

  // --- ICanvas
  fwResult BeginPaint(IBase* window, int direct) override;
  fwResult BeginPaintSurface(IBase* image) override;
  fwResult EndPaint() override;
  fwResult Present() override;
  fwResult SetPen(const mwPen* pen, mwPen* old) override;
  fwResult SetBrushColor(const mwColor* colour, mwColor* old) override;
  fwResult DrawLine(const fwPoint* p1, const fwPoint* p2) override;
  fwResult DrawPoint(const fwPoint* point) override;
  fwResult DrawRectFilled(const fwRect* rect, int clear) override;
  fwResult DrawRect(const fwRect* rect) override;
  fwResult FillRect(const fwRect* rect) override;
  fwResult DrawRectAntiAliased(const fwRect* rect) override;
  fwResult FillRectAntiAliased(const fwRect* rect) override;
  fwResult DrawBorder(const mwBorderSide* left, const mwBorderSide* top, const mwBorderSide* right,
                      const mwBorderSide* bottom, const fwRect* outer, fwRect* inner) override;
  fwResult SetClipRect(const fwRect* rect) override;
  fwResult GetClipRect(fwRect* out) override;
  fwResult ResetClipRect() override;
  fwResult DrawText(IBase* font, const char* text, int32_t offset, int32_t length, const fwRect* rect) override;
  fwResult MeasureText(IBase* font, const char* text, int32_t offset, int32_t length, fwSize* out) override;
  fwResult Unsupported25() override;
  fwResult DrawImage(IBase* image, const fwPoint* point, const fwSize* clip, const fwSize* repeat,
                     const fwSize* sourceSize, int32_t srcX, int32_t srcY) override;
  fwResult DrawImageScaled(IBase* image, const fwPoint* point, const fwSize* size, const fwSize* clip,
                           const fwSize* repeat, const fwSize* sourceSize, int32_t srcX, int32_t srcY,
                           uint8_t regionClip) override;
  fwResult DrawImagePart(IBase* image, const fwPoint* point, const fwSize* size, float angle, const fwSize* clip,
                         const fwSize* tiles, const fwSize* sourceSize, int32_t srcX, int32_t srcY) override;
  fwResult GetResolution(int32_t* out) override;
  fwResult ConvertUnits(int32_t unit, float length, int32_t* out) override;
  fwResult AttachImage(IBase* image, int32_t mode, const fwRect* rect, fwSize* out) override;
  fwResult Reserved32() override;
  fwResult Reserved33() override;
  fwResult GetPixelColor(int32_t x, int32_t y, uint32_t* argb) override;
  fwResult CreateImage(IBase* image, int32_t width, int32_t height, mwMemoryStreamEx** out) override;
  fwResult DrawPolygon(const fwPoint* points, int32_t count) override;
  fwResult FillPolygon(const fwPoint* points, int32_t count) override;
  fwResult DrawCurve(const fwPoint* points, int32_t count) override;
  fwResult DrawPath(const int32_t* commands, uintptr_t reserved) override;
  fwResult SetLetterSpacing(int32_t value) override;
  fwResult SetFillStyle(uint32_t value) override;
  fwResult GetPixel(const fwRect* rect, uint8_t* out) override;
  fwResult ScrollArea(int32_t left, int32_t up, int32_t right, int32_t down) override;
  fwResult ScrollAreaClipped(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const fwRect* clip,
                             uintptr_t reserved) override;
  fwResult RepaintWindow(IBase* window) override;
  fwResult GetGraphics(gxGraphics** out) override;
  fwResult SetZoom(int32_t percent) override;
  fwResult GetZoom(int32_t* out) override;
  fwResult SetTranslate(float tx, float ty) override;
  fwResult SetOffset(float tx, float ty) override;
  fwResult IntersectClipRect(fwRect* rect) override;
  fwResult SetTypeface(gxTypeface* typeface) override;
  fwResult SetClipPath(const fwRect* rect, int large) override;
  fwResult FillColorRect(const fwRect* rect, uint32_t colour) override;
  // The canvas takes the context over: EndPaint destroys it.
  fwResult BeginPaintWindow(gxGraphics* graphics) override;
  fwResult DrawTriangle(const fwPoint* point, uintptr_t reserved, int32_t height, int32_t direction) override;

  // --- ICanvasText
  fwResult DrawWideText(IBase* font, const char16_t* text, int32_t offset, int32_t length, const fwRect* rect,
                        int32_t mode, int reverse) override;
  fwResult MeasureWideText(IBase* font, const char16_t* text, int32_t offset, int32_t length, fwSize* out,
                           int32_t mode, int reverse) override;

  // --- outside the tables
  // The body of BeginPaint: client 1 paints the client area, 0 the whole
  // window rectangle (the clip walk then starts at the parent).
  fwResult BeginPaintEx(mwWindow* window, int direct, int client);
  // Finds the buffer that serves a paint of the window and starts the paint
  // into its image; false when none serves (nothing changed then).
  bool BindOffscreen(mwWindow* window);
  // Pushes the rectangle (canvas positions of the painted window, before
  // the offset) cut to what is visible of the window; region mode pushes it
  // as a region intersected with the current clip region.
  fwResult ClipToWindow(const fwRect* rect, int includeSelf, int regionMode);
  // Copies a rectangle of the screen surface to the display.
  static void FlushScreenRect(const fwRect* rect);
  // The measuring step of the font's width cache: width (unzoomed) and the
  // font's line height; false when nothing could be measured. `font` is a
  // font object (interface 4099).
  bool MeasureChar(IBase* font, char16_t character, fwSize* out);
  // Marks the canvas as painting for its owner window (the ancestor clip
  // walk is skipped); EndPaint clears it.
  void SetWindowHeld(bool held) { m_windowHeld = held ? 1 : 0; }

  // Back to the state of a new canvas (ends a paint, releases the image).
  void Reset();

  // Pool.
  void Bind(mwManager* manager) { m_manager = manager; }
  mwManager* Manager() const { return m_manager; }
  mwCanvas* next = nullptr;  // next canvas of the pool

  // State, for the paint layer and checks.
  bool Painting() const { return m_painting != 0; }
  bool Drawn() const { return m_drawn != 0; }
  bool WindowHeld() const { return m_windowHeld != 0; }
  // The graphics layer's context of the paint (null between paints).
  gxGraphics* Graphics() const;
  mwGraphicsContext* Context() const { return m_graphics; }
  // The image painted into (its image object, interface 4098), or null.
  IBase* TargetImage() const { return m_targetImage; }
  mwWindow* PaintedWindow() const { return m_window; }
  mwWindow* BufferWindow() const { return m_bufferWindow; }
  mwWindow* OffscreenWindow() const { return m_offscreenWindow; }
  const mwPen& Pen() const { return m_pen; }
  mwColor Brush() const { return m_brush; }
  fwPoint Offset() const { return {m_offsetX, m_offsetY}; }
  fwPoint ExtraTranslation() const { return {m_extraX, m_extraY}; }
  int32_t Zoom() const { return m_zoom; }
  int32_t LetterSpacing() const { return m_letterSpacing; }
  uint32_t FillStyle() const { return m_fillStyle; }
  // Whether the rectangle (canvas positions) passes the visibility test.
  bool IsVisible(const fwRect& rect) const;
  // The box DrawLine tests for visibility: the line's box grown by the pen
  // width (half of it before, the rest after, both ends inside).
  static fwRect LineTestBox(const fwPoint& a, const fwPoint& b, int32_t width);

 protected:
  void OnLastRelease() override;

 private:
  // A paint into the image's bitmap (BeginPaintSurface without ending one).
  fwResult StartSurfacePaint(IBase* image);
  // Moves a point or rectangle by the extra translation.
  // (saturating: a huge translation never wraps)
  static int32_t Add(int32_t a, int32_t b) {
    const int64_t s = int64_t(a) + b;
    return s > INT32_MAX ? INT32_MAX : s < INT32_MIN ? INT32_MIN : int32_t(s);
  }
  fwPoint Extra(const fwPoint& p) const { return {Add(p.x, m_extraX), Add(p.y, m_extraY)}; }
  fwRect Extra(const fwRect& r) const {
    return {Add(r.left, m_extraX), Add(r.top, m_extraY), Add(r.right, m_extraX), Add(r.bottom, m_extraY)};
  }
  // The rectangle moved by the offset, then zoomed (device space).
  fwRect DeviceRect(const fwRect& rect) const;
  void DestroyGraphics();
  void ApplyPen(const mwPen& pen);
  fwResult FillOrStrokeRectPath(const fwRect* rect, int32_t mode);
  fwResult Polygon(const fwPoint* points, int32_t count, int kind);
  fwResult DrawTextRun(IBase* font, const char16_t* text, int32_t length, const fwRect& rect, int reverse);
  fwResult DrawSmallCaps(IBase* font, const char16_t* text, int32_t length, fwRect rect);
  fwResult DrawImageCommon(IBase* image, const fwPoint* point, const fwSize* box, bool scaled, const fwSize* size,
                           const fwSize* clip, const fwSize* repeat, const fwSize* sourceSize, int32_t srcX,
                           int32_t srcY, uint8_t regionClip);
  uint8_t DitherFlag() const;

  mwManager* m_manager;
  mwGraphicsContext* m_graphics = nullptr;
  mwPen m_pen = {0, 1};
  mwColor m_brush = MW_COLOR_NONE;
  int32_t m_offsetX = 0;
  int32_t m_offsetY = 0;
  mwWindow* m_window = nullptr;  // painted on the screen surface
  int32_t m_letterSpacing = 0;
  uint32_t m_fillStyle = 0;
  uint8_t m_drawn = 0;
  uint8_t m_painting = 0;
  IBase* m_targetImage = nullptr;  // one reference
  int32_t m_zoom = 100;
  int32_t m_extraX = 0;
  int32_t m_extraY = 0;
  mwWindow* m_bufferWindow = nullptr;
  mwWindow* m_offscreenWindow = nullptr;
  uint8_t m_windowHeld = 0;
  gxTypeface* m_typeface = nullptr;  // for fonts without one; this paint only
};

// Has the graphics layer's port install the canvas's text operations for
// fonts and text labels (mwGraphicsPort::InstallCanvasText); every canvas
// does so when it is made. Nothing without a port.
void mw_InstallCanvasText();
