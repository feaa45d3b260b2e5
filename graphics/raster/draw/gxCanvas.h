// The canvas: the stateful drawing interface of the rasteriser. A stack of
// save records (matrix, clip region, draw filter, an optional off-screen
// layer) over a base device; every drawing call becomes one or more passes
// over the devices of the visible layers, and a restore composites a
// finished layer onto the layers below. Also the draw filter, the layer
// iterator and the graphics context's mode-code table. Reference counted;
// UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/raster/draw/gxDraw.h"
#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxMatrix.h"
#include "graphics/raster/pixels/gxRasterBitmap.h"
#include "graphics/raster/geometry/gxRasterRegion.h"
#include "graphics/raster/pixels/gxRefCounted.h"

class gxBoundsObserver;
class gxCanvas;
class gxDevice;
class gxPaint;
class gxPath;
class gxPicture;
class gxTransferMode;

// Save flags.
enum gxSaveFlags : uint32_t {
  GX_SAVE_MATRIX = 0x01,          // the new record gets its own matrix
  GX_SAVE_CLIP = 0x02,            // ... and its own clip
  GX_SAVE_HAS_ALPHA_LAYER = 0x04, // the layer's device is not opaque
  GX_SAVE_CLIP_TO_LAYER = 0x10,   // the clip is cut to the layer's bounds
  GX_SAVE_MATRIX_CLIP = GX_SAVE_MATRIX | GX_SAVE_CLIP,
};

// What a draw filter is told it filters.
enum gxDrawFilterType : int {
  GX_FILTER_PAINT = 0,
  GX_FILTER_POINTS = 1,
  GX_FILTER_BITMAP = 3,  // bitmaps, sprites and layer composition
  GX_FILTER_RECT = 4,
  GX_FILTER_PATH = 5,    // also vertices
  GX_FILTER_TEXT = 6,
};

// A draw filter: may change the paint before each pass (and put it back
// after) or skip the pass.
class gxDrawHook : public gxRefCounted {
 public:
  // 1: false skips the pass.
  virtual bool Filter(gxCanvas* canvas, gxPaint& paint, int type) = 0;
  // 2: after a pass for which Filter was called.
  virtual void Restore(gxCanvas* canvas, gxPaint& paint, int type) = 0;
};

// One off-screen layer (or the base layer, which has no next).
struct gxCanvasLayer {
  gxCanvasLayer* next = nullptr;  // the layer below
  gxDevice* device = nullptr;     // counted and locked while the layer lives
  gxRasterRegion clip;            // in the layer's own pixels
  const gxMatrix* matrix = nullptr;
  gxPaint* paint = nullptr;       // a heap copy of the save-layer paint, or null
  int16_t x = 0;                  // the device's place in the pixels of the layer below
  int16_t y = 0;
  gxMatrix matrixStorage;
};

// One save record.
struct gxCanvasState {
  gxCanvasState* previous = nullptr;
  gxMatrix* matrix = nullptr;        // own storage or a record below
  gxRasterRegion* clip = nullptr;    // own storage or a record below
  gxDrawHook* drawHook = nullptr;    // counted
  gxCanvasLayer* ownLayer = nullptr; // made by the save-layer that pushed this record
  gxCanvasLayer* topLayer = nullptr; // the first visible layer
  gxMatrix matrixStorage;
  gxRasterRegion clipStorage;
};

// Walks the visible layers from the top, skipping those with an empty
// clip, and fills a gxDraw for each.
class gxLayerIter {
 public:
  gxLayerIter(gxCanvas* canvas, bool skipEmptyClips);
  // The next layer's draw (bitmap prepared, pixels marked as changing, the
  // device told of the pass); false at the end.
  bool Next();
  const gxDraw& Draw() const { return m_draw; }
  gxDevice* Device() const { return m_draw.device; }
  int X() const { return m_layer ? m_layer->x : 0; }
  int Y() const { return m_layer ? m_layer->y : 0; }

 private:
  gxCanvas* m_canvas;
  gxCanvasLayer* m_next;
  gxCanvasLayer* m_layer = nullptr;
  bool m_skipEmpty;
  gxDraw m_draw;
};

class gxCanvas : public gxRefCounted {
 public:
  // A canvas over a device made for the bitmap (sharing its pixels).
  explicit gxCanvas(const gxRasterBitmap& bitmap);
  // A canvas over a device (a reference is taken; null: no device).
  explicit gxCanvas(gxDevice* device);
  ~gxCanvas() override;  // 0

  virtual uintptr_t Reserved1() { return 0; }  // 1
  virtual uintptr_t Reserved2() { return 0; }  // 2
  // 3: a device over the bitmap becomes the base device; returned (the
  // canvas holds it).
  virtual gxDevice* SetBitmapDevice(const gxRasterBitmap& bitmap);
  virtual int Save(uint32_t flags = GX_SAVE_MATRIX_CLIP);  // 4: the count before
  // 5: bounds (drawing coordinates) and paint may be null.
  virtual int SaveLayer(const gxRect* bounds, const gxPaint* paint, uint32_t flags);
  virtual void Restore();  // 6
  virtual bool Translate(gxFixed dx, gxFixed dy);  // 7
  virtual bool Scale(gxFixed sx, gxFixed sy);  // 8
  virtual bool Rotate(gxFixed degrees);  // 9
  virtual bool Skew(gxFixed kx, gxFixed ky);  // 10
  virtual bool Concat(const gxMatrix& matrix);  // 11
  virtual void SetMatrix(const gxMatrix& matrix);  // 12
  virtual bool ClipRect(const gxRect& rect, int op = GX_REGION_INTERSECT);  // 13
  virtual bool ClipPath(const gxPath& path, int op = GX_REGION_INTERSECT);  // 14
  virtual bool ClipRegion(const gxRasterRegion& region, int op);  // 15
  virtual void DrawPaint(gxPaint& paint);  // 16
  virtual void DrawPoints(int mode, size_t count, const gxPoint points[], gxPaint& paint);  // 17
  virtual void DrawRect(const gxRect& rect, gxPaint& paint);  // 18
  virtual void DrawPath(const gxPath& path, gxPaint& paint);  // 19
  virtual void DrawBitmap(const gxRasterBitmap& bitmap, gxFixed x, gxFixed y, gxPaint* paint);  // 20
  // 21: `source` (bitmap pixels) may be null for the whole bitmap.
  virtual void DrawBitmapRect(const gxRasterBitmap& bitmap, const gxIRect* source, const gxRect& destination,
                              gxPaint* paint);
  virtual void DrawBitmapMatrix(const gxRasterBitmap& bitmap, const gxMatrix& matrix, gxPaint* paint);  // 22
  virtual void DrawSprite(const gxRasterBitmap& bitmap, int x, int y, gxPaint* paint);  // 23

  // ---- text, vertices and pictures (24-29)
  // 24-27 (gxCanvasText.cpp): device slots 11, 12 (two scalars), 12 (x
  // only, one y) and 13, in passes of the text filter type.
  virtual void DrawText(const void* text, size_t byteLength, gxFixed x, gxFixed y, gxPaint& paint);
  virtual void DrawTextAtPoints(const void* text, size_t byteLength, const gxPoint positions[], gxPaint& paint);
  virtual void DrawTextAtXs(const void* text, size_t byteLength, const gxFixed xs[], gxFixed constY,
                            gxPaint& paint);
  virtual void DrawTextOnPath(const void* text, size_t byteLength, const gxPath& path, const gxMatrix* matrix,
                              gxPaint& paint);
  // 28 (gxPicture.cpp): saves, replays the picture's recorded calls and
  // restores to the saved depth (at least 1).
  virtual void DrawPicture(gxPicture* picture);
  // 29 (gxVertices.cpp): device slot 14 in passes of the path filter type.
  virtual void DrawVertices(int mode, int32_t vertexCount, const gxPoint vertices[], const gxPoint textures[],
                            const uint32_t colors[], gxTransferMode* transferMode, const uint16_t indices[],
                            int32_t indexCount, gxPaint& paint);
  // ---- end of text, vertices and pictures

  // 30: the observer told of every drawing's bounds (not owned: the
  // caller keeps it alive while it is set).
  virtual gxBoundsObserver* SetBoundsObserver(gxBoundsObserver* observer);
  virtual gxDrawHook* SetDrawHook(gxDrawHook* hook);  // 31: on the current record
  // 32: a new device (count 1) over a fresh bitmap from the heap allocator
  // (cleared to 0 unless opaque); null when it cannot be made.
  virtual gxDevice* CreateDevice(gxBitmapConfig config, int width, int height, bool isOpaque, bool forLayer);
  // 33: the bitmap under the current matrix x `matrix`.
  virtual void DrawBitmapWithMatrix(const gxRasterBitmap& bitmap, const gxMatrix& matrix, gxPaint& paint);

  // The base device (a reference is taken; null: none).
  gxDevice* SetDevice(gxDevice* device);
  gxDevice* BaseDevice() const;
  // True when drawing inside `rect` cannot change a pixel. Edge type 1
  // rounds outward, others to nearest.
  bool FastReject(const gxRect& rect, int edgeType) const;
  // The clip's bounds in drawing coordinates; false and all zero when the
  // clip is empty or the matrix cannot be inverted.
  bool GetClipBounds(gxRect* out) const;
  // The paint over the clip in one colour, with the transfer mode of that
  // number (3, source-over, needs none).
  void DrawARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b, int mode);
  // `device` at (x, y) of the layers' pixel space (a default paint when
  // null).
  void DrawDevice(gxDevice* device, int x, int y, gxPaint* paint);

  int SaveCount() const { return m_saveCount + m_unpushed; }
  const gxMatrix& TotalMatrix() const { return *m_top->matrix; }
  const gxRasterRegion& TotalClip() const { return *m_top->clip; }
  gxBoundsObserver* BoundsObserver() const { return m_observer; }
  gxDrawHook* DrawHook() const { return m_top->drawHook; }

 protected:
  friend class gxLayerIter;
  void Init(gxDevice* device);
  // Brings each visible layer's matrix and clip up to date.
  void UpdateLayers();
  gxCanvasState* Top() const { return m_top; }
  // Runs the passes of one drawing: `body` is called with each visible
  // layer's draw.
  typedef void (*PassBody)(gxLayerIter& it, void* context);
  void RunPasses(gxPaint& paint, int filterType, PassBody body, void* context);
  template <class Body>
  void Passes(gxPaint& paint, int filterType, Body body) {
    RunPasses(paint, filterType, [](gxLayerIter& it, void* context) { (*static_cast<Body*>(context))(it); }, &body);
  }

 private:
  gxCanvasState* Push();
  void Pop();
  void DestroyLayer(gxCanvasLayer* layer);
  bool CommonDrawBitmap(const gxRasterBitmap& bitmap, const gxMatrix& matrix, gxPaint* paint);

  gxCanvasState m_bottom;     // the first record lies inside the canvas
  gxCanvasLayer m_baseLayer;  // the bottom layer, holding the base device
  int m_saveCount = 0;
  int m_unpushed = 0;  // saves counted whose record the heap could not supply
  gxCanvasState* m_top = nullptr;
  gxBoundsObserver* m_observer = nullptr;
  bool m_layersChanged = false;
};

// The graphics context's mode codes to transfer-mode numbers (0 for codes
// without one); nothing is written for a null out.
void gx_MapGraphicsMode(int code, int* out);
