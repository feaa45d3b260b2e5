// The viewport: keeps a pre-rendered image of the page larger than the view
// (the core's surface) and moves and scales it under the finger without the
// core laying out or painting while a gesture lasts. During a gesture an
// overlay window as large as the host client area covers the core's page
// window and shows the surface image moved or scaled; at the end the move
// (and zoom) is handed to the core view once and the surface re-aimed. While
// the screen is untouched, a timer fills the surface strip by strip.
//
// Made by ui_CreateViewport and attached to one view controller at a time;
// the controller outlives it. UI thread only: every gesture operation stops
// the update timer before it touches the surface.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "middleware/services/mwTimerHandle.h"

class IBase;
class ICanvas;
class IEngineSurface;
class IEngineView;
class IWindowSnapshot;
class mwWindow;
class uiWebView;

class uiViewport {
 public:
  uiViewport();
  virtual ~uiViewport();

  // Surface size, then the window snapshot's size; 1.
  int Init(int32_t surfaceWidth, int32_t surfaceHeight, int32_t snapshotWidth, int32_t snapshotHeight);

  // ---- scrolling
  int SyncWithCore();
  // One step of a scroll gesture; 1, or 2 when no surface image can be held.
  int ScrollBy(int32_t dx, int32_t dy, int32_t* overscrollX, int32_t* overscrollY);
  // `allowedX`/`allowedY` are preset by the caller to dx, dy.
  void ClampScroll(int32_t dx, int32_t dy, int32_t* allowedX, int32_t* allowedY, int32_t* overscrollX,
                   int32_t* overscrollY);
  // 1, or 0 when there was no gesture.
  int EndScroll(uint8_t finish);
  void ScrollTo(int32_t x, int32_t y);
  int RenderZoomed(IBase* canvas, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx, int32_t sy,
                   int32_t sw, int32_t sh);

  // ---- surface size, snapshot, gradual updates
  int UpdateSurfaceSize();
  int ResizeSurface(int32_t width, int32_t height, uint8_t refresh);
  void ClearSnapshot();
  void RefreshSurface(uint8_t gradual);
  void StopUpdateTimer();

  // ---- zoom (smart zoom and the zoom animation)
  int SmartZoom();
  // The zoom gesture: 1, or 2 when no surface image can be held.
  int BeginZoomAt(int32_t x, int32_t y);
  // `percent` in: 0 for a drag step of `distance` pixels, else the wanted
  // zoom; out: the current zoom rounded. Non-zero when a step was drawn.
  int PanTo(float factor, int32_t distance, int32_t* percent);
  int EndPan();
  // The three numbers are not used. 1 when it zoomed.
  int ZoomToFitWidth(int32_t a, int32_t b, int32_t c);
  // The two numbers are not used.
  void StartZoomAnimation(int32_t a, int32_t b);
  // 1 after a frame, 0 when no frame is left.
  int StepZoomAnimation();
  int FinishZoomAnimation();
  int32_t TargetZoom() const { return m_targetZoom; }
  int32_t TargetScrollX() const { return m_targetScrollX; }
  int32_t TargetScrollY() const { return m_targetScrollY; }
  int32_t FramesLeft() const { return m_framesLeft; }
  float CurrentZoom() const { return m_currentZoom; }
  // The zoom gesture's source rectangle in pixels of the held image.
  float SourceX() const { return m_srcX; }
  float SourceY() const { return m_srcY; }
  float SourceWidth() const { return m_srcW; }
  float SourceHeight() const { return m_srcH; }

  // ---- drawing paths and the gradual update (also called by the zoom)
  void RenderRegion(const fwRect& page);
  void ScheduleUpdate();
  void OnUpdateTimer();
  void UpdateStep();
  void DrawFromCore(int32_t dx, int32_t dy);
  // Without a tile image 3; else 1. `around` null: the whole view moving
  // with the page; else the bands around that destination rectangle.
  int DrawTiles(ICanvas* canvas, const fwRect* around);
  // The part of `visible` (a page rectangle) that the surface covers; 1 when
  // it covers all of it within the document.
  int GetVisiblePart(const fwRect& visible, fwRect* covered, fwPoint* destination, fwPoint* source) const;
  int IsInRenderArea(const fwRect& visible) const;

  // ---- state for the browser view, the controller and checks
  // The tile image, the overlay window and the held image (no reference
  // added); null when absent.
  IBase* TileImage() const { return m_tileImage; }
  mwWindow* Overlay() const { return m_overlay; }
  IBase* HeldImage() const { return m_heldImage; }
  int32_t SurfaceOffsetX() const { return m_offsetX; }
  int32_t SurfaceOffsetY() const { return m_offsetY; }
  int32_t SurfaceOriginX() const { return m_originX; }
  int32_t SurfaceOriginY() const { return m_originY; }
  uint8_t InGesture() const { return m_gesture; }
  const fwRect& SnapshotValid() const { return m_snapshotValid; }
  bool UpdatePending() const { return m_timerRunning; }

  // ---- links with the controller
  void SetController(uiWebView* controller) { m_controller = controller; }
  uiWebView* Controller() const { return m_controller; }
  // The surface object handed to the core view (no reference added).
  IBase* Surface() const;
  // The pointer points the controller's pointer routines record, relative to
  // the view.
  void SetPressPoint(int32_t x, int32_t y) { m_pressX = x; m_pressY = y; }
  void SetCurrentPoint(int32_t x, int32_t y) { m_currentX = x; m_currentY = y; }
  int32_t PendingScrollX() const { return m_pendingX; }
  int32_t PendingScrollY() const { return m_pendingY; }
  // 1 while a zoom animation runs (the browser view ends it at load end).
  int32_t State() const { return m_state; }

 private:
  // ---- pieces of the scroll gesture (uiViewport.cpp)
  IEngineView* CoreView() const;
  mwWindow* PageWindow() const;
  int32_t ViewWidth() const;
  int32_t ViewHeight() const;
  void DocumentSize(int32_t* width, int32_t* height) const;
  void RawScroll(int32_t* x, int32_t* y) const;
  int32_t ZoomPercent() const;
  // Holds the surface's current image; false when the surface has none.
  bool HoldImage();
  void ReleaseImage();
  // The start of a drawing gesture: holds the image, captures the pointer
  // for the page window, holds the page and shows the overlay. 0 without an
  // image.
  int BeginDrawing();
  // The end of a drawing gesture: hides the overlay, releases the page and
  // hands the page window back its pointer, visibility and focus.
  void EndDrawing(int repaintOverlay);
  void UpdateSurfaceOffset();
  void ReadSurfaceOrigin();
  void MoveCoreView(int32_t x, int32_t y);
  void DrawPanned(int32_t offsetX, int32_t offsetY, int32_t dx, int32_t dy);
  void FillOutsideDocument(int32_t offsetX, int32_t offsetY);
  void FillRect(ICanvas* canvas, const fwRect& rect, uint32_t colour);
  void SnapAxis(int32_t raw, int32_t zoom, int32_t* pending, int32_t* offset, int32_t origin);

  // ---- zoom (uiViewportZoom.cpp)
  int ZoomByDrag(float factor, int32_t distance);
  int ZoomToPercent(int32_t percent);
  void DrawZoomFrame();
  // Clips a source rectangle of the held image to its rendered part,
  // moving and shrinking the destination in proportion (k: destination
  // pixels per source pixel); with KEY_ANIMATIONZOOM_AUTO_VIEWPORT_MOVE the
  // page is held against the view's edges instead of leaving a margin. A
  // gesture's frame may move the gesture's own source.
  void ClipZoomRect(float* sx, float* sy, float* sw, float* sh, float* dx, float* dy, float* dw, float* dh, float k,
                    bool gesture);
  void DrawScaled(float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh, bool tiles);
  // The page block under a point of the view (the core's hit test), held in
  // m_block with its rectangle relative to the view.
  bool FindBlockAt(int32_t x, int32_t y);
  // The held block's rectangle now, normalised; false without one.
  bool ReadBlockRect(fwRect* rect) const;
  // The held block's part under a point of the view, or -1.
  int32_t BlockPartAt(int32_t x, int32_t y) const;
  // What a realignment after a committed zoom starts from.
  struct BlockRealign {
    enum Kind { kGesture, kBlockZoomIn, kAnimation } kind = kGesture;
    int32_t zoom = 100;    // the zoom committed
    int32_t before = 100;  // the zoom before it
    fwPoint point;         // the finger's point in the view
    fwPoint shown;         // the page position shown before the zoom
    int64_t height = 0;    // the document's height scaled to the new zoom
    int32_t part = -1;     // the block's part under the point
  };
  // After a committed zoom: moves the scroll target so that the block found
  // at the start stays in view with the finger's point (or the part under
  // it) in its place.
  void RealignToBlock(int64_t* x, int64_t* y, const BlockRealign& realign);
  void SetZoomTarget(int32_t percent);
  bool SmartZoomToBlock();
  void ComputeBlockScroll(int32_t zoom, float scale);

  // ---- surface, snapshot and updates (uiViewportSurface.cpp)
  void CreateOverlay();
  void CreateSnapshot(int32_t width, int32_t height);
  void BuildTileImage();
  fwRect SurfaceRect() const;
  fwRect RenderArea() const;
  fwRect VisibleArea() const;
  fwPoint GetCentredSurfaceOrigin() const;
  fwPoint GetCentredRenderOffset(int32_t renderWidth, int32_t renderHeight) const;
  void LimitRenderHeight();
  void ExtendRenderArea(const fwRect& visible);
  // Paints a page rectangle through the core view into `canvas` at (x, y).
  void PaintPage(ICanvas* canvas, const fwRect& page, int32_t x, int32_t y);
  void ScrollSurfacePixels(int32_t dy);
  void ScrollSnapshot(int32_t dx, int32_t dy);
  int GetExposedStrips(const fwRect& visible, int32_t dx, int32_t dy, fwRect strips[2]) const;
  uint32_t BackgroundColour() const;
  static fwResult OnUpdateTimerThunk(void* context);
  static fwResult OnQueuedUpdate(void* record, void* viewport);

  uiWebView* m_controller = nullptr;
  int32_t m_pendingX = 0, m_pendingY = 0;
  int32_t m_pressX = 0, m_pressY = 0;
  int32_t m_currentX = 0, m_currentY = 0;
  int32_t m_state = 0;

  IBase* m_tileImage = nullptr;       // one reference
  mwWindow* m_overlay = nullptr;      // one reference
  IBase* m_heldImage = nullptr;       // one reference while a gesture draws
  ICanvas* m_canvas = nullptr;        // one reference
  int32_t m_offsetX = 0, m_offsetY = 0;
  int32_t m_originX = 0, m_originY = 0;
  // Zoom targets and the zoom animation.
  int32_t m_targetZoom = 100, m_targetScrollX = 0, m_targetScrollY = 0;
  int32_t m_startZoom = 100, m_startScrollX = 0, m_startScrollY = 0;
  int32_t m_fitZoom = 100;
  int32_t m_framesLeft = 0;
  float m_inX = 0, m_inY = 0, m_inDX = 0, m_inDY = 0, m_inW = 0, m_inH = 0, m_inDW = 0, m_inDH = 0;
  float m_outX = 0, m_outY = 0, m_outDX = 0, m_outDY = 0, m_outW = 0, m_outH = 0, m_outDW = 0, m_outDH = 0;
  int32_t m_finalX = 0, m_finalY = 0, m_finalW = 0, m_finalH = 0;
  // The zoom gesture.
  float m_srcX = 0, m_srcY = 0, m_srcW = 0, m_srcH = 0;
  float m_srcCopyX = 0, m_srcCopyY = 0;
  float m_currentZoom = 100;
  int32_t m_surfaceZoom = 100;
  int32_t m_zoomCentreX = 0, m_zoomCentreY = 0;

  IEngineSurface* m_surface = nullptr;  // one reference
  ICanvas* m_snapshotCanvas = nullptr;  // the snapshot's, no reference
  IBase* m_snapshotImage = nullptr;     // one reference
  IWindowSnapshot* m_snapshot = nullptr;  // one reference
  // The snapshot is made at its first drawing, at the size Init was given:
  // a viewport that is never drawn from the core takes none of its pixels.
  fwSize m_snapshotSize;
  uint8_t m_gesture = 0;
  IBase* m_block = nullptr;             // one reference
  fwRect m_blockRect;
  fwRect m_snapshotValid;
  mwTimerHandle m_timer;
  bool m_timerRunning = false;
  // The core view holds the page still for a gesture of this viewport.
  bool m_pageHeld = false;
  // Steps of interval 0 run in a loop rather than nested in each other.
  bool m_stepping = false;
  bool m_stepAgain = false;
};
