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

class IBase;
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
  uiWebView* m_controller = nullptr;
  int32_t m_pendingX = 0, m_pendingY = 0;
  int32_t m_pressX = 0, m_pressY = 0;
  int32_t m_currentX = 0, m_currentY = 0;
  int32_t m_state = 0;
  // The surface, the overlay window, images, canvases, the snapshot and the
  // zoom fields are added by the viewport's unit below this line.
};
