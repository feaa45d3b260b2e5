// The viewport's life cycle and its scroll gesture: holding the surface
// image, the overlay window that shows it moved, clamping, snapping to whole
// page units and handing the move to the core view once at the end.
#include "ui/app/view/uiViewport.h"

#include <algorithm>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/view/uiViewportInternal.h"
#include "ui/app/view/uiWebView.h"

using namespace ui_viewport;

// Scrolls a page under the finger by moving a held image of it, and moves the core view once when
// the gesture finishes. The screen shows the page position "surface origin minus offset"; "core
// scroll minus pending move" names the same place from the core's side. ScrollBy holds the image
// at the first step, adds each step to both offset and pending move and has DrawPanned paint the
// result. EndScroll snaps the position, moves the core and clears the state. A non-null held image
// marks a running gesture, and the methods test it to tell a first step from a later one.
uiViewport::uiViewport() { m_snapshotValid.SetRectEmpty(); }

uiViewport::~uiViewport() {
  // A gesture cut short leaves no page held, and the controller (which
  // outlives the viewport) forgets it and its surface.
  if (m_pageHeld) {
    // Has to happen while m_controller is still set, because CoreView is reached through it.
    m_pageHeld = false;
    if (IEngineView* view = CoreView()) view->ReleasePage();
  }
  // Detaches only if the controller still points here, so a viewport attached in the meantime
  // stays attached.
  if (m_controller && m_controller->Viewport() == this) m_controller->AttachViewport(nullptr);
  m_controller = nullptr;
  // The snapshot hands its canvas out without a reference.
  m_snapshotCanvas = nullptr;
  ReleaseRef(m_snapshotImage);
  ReleaseRef(m_snapshot);
  ReleaseRef(m_block);
  if (m_overlay) {
    m_overlay->Destroy();
    ReleaseRef(m_overlay);
  }
  ReleaseRef(m_canvas);
  if (m_surface) {
    m_surface->Stop();
    ReleaseRef(m_surface);
  }
  m_timer.Stop();
  m_timerRunning = false;
  ui_PortOnScrollReset(this);
  ReleaseRef(m_heldImage);
  ReleaseRef(m_tileImage);
}

int uiViewport::Init(int32_t surfaceWidth, int32_t surfaceHeight, int32_t snapshotWidth, int32_t snapshotHeight) {
  // A repeated call stops and drops the earlier surface first. The result is 1 even when no
  // surface can be made; HoldImage then fails and a scroll step reports 2.
  if (m_surface) {
    m_surface->Stop();
    ReleaseRef(m_surface);
  }
  fwRef surface;
  if (fw_CreateInstance(&surface, CORE_CLSID_SURFACE) && surface) {
    m_surface = static_cast<IEngineSurface*>(surface.Detach());
    m_surface->SetSize(surfaceWidth, surfaceHeight, 0);
  }
  ReleaseRef(m_canvas);
  m_canvas = NewCanvas();
  CreateOverlay();
  BuildTileImage();
  // The window snapshot: made once, when the core is first drawn from
  // (DrawFromCore); its pixels are not taken before the first page shows.
  m_snapshotSize = fwSize(snapshotWidth, snapshotHeight);
  return 1;
}

IBase* uiViewport::Surface() const { return m_surface; }

// ------------------------------------------------------------ the controller

IEngineView* uiViewport::CoreView() const { return m_controller ? m_controller->CoreView() : nullptr; }

mwWindow* uiViewport::PageWindow() const {
  return m_controller ? mw_WindowOf(m_controller->PageWindow()) : nullptr;
}

// A missing controller or a negative size counts as 0, so the clamping code can rely on extents
// that are not negative.
int32_t uiViewport::ViewWidth() const { return m_controller ? std::max(m_controller->Width(), 0) : 0; }
int32_t uiViewport::ViewHeight() const { return m_controller ? std::max(m_controller->Height(), 0) : 0; }

void uiViewport::DocumentSize(int32_t* width, int32_t* height) const {
  *width = *height = 0;
  if (m_controller) m_controller->GetDocumentSize(width, height);
}

void uiViewport::RawScroll(int32_t* x, int32_t* y) const {
  *x = *y = 0;
  if (m_controller) m_controller->GetScrollPosition(x, y, 1);
}

int32_t uiViewport::ZoomPercent() const {
  // Stays at 100 without a controller, which lets callers divide by it.
  int32_t zoom = 100;
  if (m_controller) m_controller->GetZoomPercent(&zoom);
  return zoom;
}

// ------------------------------------------------------------ the held image

bool uiViewport::HoldImage() {
  if (!m_surface) return false;
  IBase* image = nullptr;
  if (fw_Failed(m_surface->GetImage(&image)) || !image) return false;
  // GetImage adds a reference on each call. A new image replaces the held one and keeps that
  // reference; for the same image the extra one is given back, so holding twice still needs just
  // one ReleaseImage.
  if (image != m_heldImage) {
    ReleaseRef(m_heldImage);
    m_heldImage = image;  // the reference GetImage handed over
  } else {
    image->Release();
  }
  return true;
}

void uiViewport::ReleaseImage() { ReleaseRef(m_heldImage); }

int uiViewport::BeginDrawing() {
  mwWindow* page = PageWindow();
  // The first step of a gesture does the whole setup, and it does nothing at all if the surface
  // has no image. Later steps only show the overlay again, and only while the page window is
  // visible.
  if (!m_heldImage) {
    if (!HoldImage()) return 0;
    if (page) page->SetCapture();
    // Set only when HoldPage reports 1, so that EndDrawing and the destructor release no hold that
    // was not obtained.
    if (m_controller && !m_pageHeld) m_pageHeld = m_controller->HoldPage() == 1;
    if (m_overlay) m_overlay->Show(1, 0);
    return 1;
  }
  uint8_t visible = 0;
  if (page && fw_Succeeded(page->IsVisible(&visible)) && visible && m_overlay) m_overlay->Show(1, 0);
  return 1;
}

void uiViewport::EndDrawing(int repaintOverlay) {
  if (m_overlay) m_overlay->Show(0, repaintOverlay);
  // Only a hold this viewport asked for is released.
  if (m_pageHeld) {
    // Cleared before the call, so that a nested EndDrawing would not release the page twice.
    m_pageHeld = false;
    if (IEngineView* view = CoreView()) view->ReleasePage();
  }
  if (mwWindow* page = PageWindow()) {
    page->ReleaseCapture();
    page->Show(1, 1);
    page->SetFocus();
  }
}

// ------------------------------------------------------------ positions

void uiViewport::ReadSurfaceOrigin() {
  if (m_surface) m_surface->GetOrigin(&m_originX, &m_originY);
}

void uiViewport::UpdateSurfaceOffset() {
  int32_t x = 0, y = 0;
  RawScroll(&x, &y);
  // Origin 1000 with the core scrolled to 1200 gives an offset of -200, and origin minus offset is
  // 1200 again, the position shown.
  m_offsetX = Sub(m_originX, x);
  m_offsetY = Sub(m_originY, y);
}

void uiViewport::MoveCoreView(int32_t x, int32_t y) {
  IEngineView* view = CoreView();
  if (!view) return;
  int32_t cx = 0, cy = 0;
  RawScroll(&cx, &cy);
  // The core takes a distance, not a position: going to 300 from 260 scrolls by 40.
  view->ScrollBy(Sub(x, cx), Sub(y, cy));
}

int uiViewport::SyncWithCore() {
  StopUpdateTimer();
  // During a gesture the origin, offset and pending move belong to that gesture, and overwriting
  // them would make the page jump.
  if (!m_heldImage) {
    ReadSurfaceOrigin();
    UpdateSurfaceOffset();
    m_pendingX = m_pendingY = 0;
  }
  return 1;
}

// ------------------------------------------------------------ scrolling

int uiViewport::ScrollBy(int32_t dx, int32_t dy, int32_t* overscrollX, int32_t* overscrollY) {
  StopUpdateTimer();
  m_gesture = 1;
  // Origin and offset are read once, at the first step. Later steps only add to them, as the core
  // does not move until EndScroll.
  if (!m_heldImage) {
    ReadSurfaceOrigin();
    UpdateSurfaceOffset();
    if (!BeginDrawing()) return 2;
  }
  int32_t allowedX = dx, allowedY = dy, overX = 0, overY = 0;
  ClampScroll(dx, dy, &allowedX, &allowedY, &overX, &overY);
  if (overscrollX) *overscrollX = overX;
  if (overscrollY) *overscrollY = overY;
  // The full dx and dy are applied; ClampScroll only supplies the overscroll reported here. A
  // caller that wants the page to stop at its edge has to limit the step beforehand. Pending move
  // and offset grow by the same amount, which keeps the two ways of computing the shown position
  // equal.
  m_pendingX = Add(m_pendingX, dx);
  m_pendingY = Add(m_pendingY, dy);
  m_offsetX = Add(m_offsetX, dx);
  m_offsetY = Add(m_offsetY, dy);
  DrawPanned(m_offsetX, m_offsetY, dx, dy);
  return 1;
}

namespace {

// One axis of ClampScroll: `shown` the position the surface shows, `d` the
// move, `size` the document's extent, `view` the view's.
void ClampAxis(int64_t shown, int64_t d, int64_t size, int64_t view, int32_t* allowed) {
  // A negative move shows a later part of the page. With 900 shown, a view of 480 and a size of
  // 1400, a move of -50 would end at 1430, so -20 is allowed. A move that fits leaves the caller's
  // preset value untouched.
  if (d < 0) {
    if (shown + view >= size) *allowed = 0;
    else if (shown - d + view > size) *allowed = Narrow(shown + view - size);
  } else if (d > 0) {
    // Towards the start the limit is the position itself: at 30 a move of 50 is cut to 30.
    if (shown < 1) *allowed = 0;
    else if (shown - d < 0) *allowed = Narrow(shown);
  }
}

int32_t OverscrollAxis(int64_t position, int64_t d, int64_t size, int64_t view) {
  // A page smaller than the view is treated as filling it, so every move of it counts as
  // overscroll.
  const int64_t most = std::max(size, view);
  const int64_t moved = position - d;
  // Negative past the start, positive past the end. Position 30 moved by 50 gives -20; position
  // 900 moved by -50, with a view of 480 and a size of 1400, gives 30.
  if (moved < 0) return Narrow(moved);
  if (moved + view > most) return Narrow(position - most - d + view);
  return 0;
}

}  // namespace

void uiViewport::ClampScroll(int32_t dx, int32_t dy, int32_t* allowedX, int32_t* allowedY, int32_t* overscrollX,
                             int32_t* overscrollY) {
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const int32_t w = ViewWidth(), h = ViewHeight();
  // The allowed move is measured from what the surface shows, the overscroll from the core's
  // scroll less the pending move. The 64-bit differences cannot overflow.
  const int64_t shownX = int64_t(m_originX) - m_offsetX, shownY = int64_t(m_originY) - m_offsetY;
  if (allowedX) ClampAxis(shownX, dx, W, w, allowedX);
  if (allowedY) ClampAxis(shownY, dy, H, h, allowedY);
  int32_t rawX = 0, rawY = 0;
  RawScroll(&rawX, &rawY);
  const int64_t px = int64_t(rawX) - m_pendingX, py = int64_t(rawY) - m_pendingY;
  if (overscrollX) *overscrollX = OverscrollAxis(px, dx, W, w);
  if (overscrollY) *overscrollY = OverscrollAxis(py, dy, H, h);
}

void uiViewport::FillRect(ICanvas* canvas, const fwRect& rect, uint32_t colour) {
  if (!canvas || rect.IsRectEmpty()) return;
  mwColor old = 0;
  const mwColor brush = colour;
  // The previous colour is saved here and put back below, so the canvas keeps its brush for later
  // drawing.
  canvas->SetBrushColor(&brush, &old);
  canvas->FillRect(&rect);
  canvas->SetBrushColor(&old, nullptr);
}

void uiViewport::FillOutsideDocument(int32_t offsetX, int32_t offsetY) {
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const int64_t w = ViewWidth(), h = ViewHeight();
  // Taking at least the view's size means a page smaller than the view gets no grey on the right
  // or bottom until it is moved.
  const int64_t most = std::max<int64_t>(W, w), tallest = std::max<int64_t>(H, h);
  const int64_t sx = int64_t(m_originX) - offsetX, sy = int64_t(m_originY) - offsetY;
  const int32_t vw = Narrow(w), vh = Narrow(h);
  if (sx < 0) FillRect(m_canvas, fwRect(0, 0, Narrow(std::min(-sx, w)), vh), kOutsideGrey);
  // With position 1000, a width of 480 and a page 1400 wide, 80 pixels lie past the edge and the
  // band runs from 400 to 480. The clamp to 0 covers a page that has left the view altogether.
  if (sx + w - most > 0) FillRect(m_canvas, fwRect(Narrow(std::max<int64_t>(most - sx, 0)), 0, vw, vh), kOutsideGrey);
  if (sy < 0) FillRect(m_canvas, fwRect(0, 0, vw, Narrow(std::min(-sy, h))), kOutsideGrey);
  if (sy + h - tallest > 0)
    FillRect(m_canvas, fwRect(0, Narrow(std::max<int64_t>(tallest - sy, 0)), vw, vh), kOutsideGrey);
}

void uiViewport::DrawPanned(int32_t offsetX, int32_t offsetY, int32_t dx, int32_t dy) {
  if (!m_canvas || !m_overlay) return;
  if (fw_Failed(m_canvas->BeginPaint(m_overlay, 0))) return;
  // The fallback clip when there is no page window to ask.
  fwRect client(0, 0, ViewWidth(), ViewHeight());
  if (mwWindow* page = PageWindow()) page->GetClientRect(&client);
  const bool clipped = fw_Succeeded(m_canvas->SetClipRect(&client));

  const fwRect visible(fwPoint(Sub(m_originX, offsetX), Sub(m_originY, offsetY)), fwSize(ViewWidth(), ViewHeight()));
  fwRect covered;
  fwPoint destination, source;
  const int whole = GetVisiblePart(visible, &covered, &destination, &source);
  auto drawHeld = [&]() {
    if (!m_heldImage || covered.IsRectEmpty()) return;
    const fwSize size = covered.Size();
    m_canvas->DrawImage(m_heldImage, &destination, &size, nullptr, nullptr, source.x, source.y);
  };
  // The surface does not cover the whole view. Depending on the setting, tiles go down first and
  // the covered part of the held image on top, or the core paints the view.
  if (!whole) {
    if (SettingOn(KEY_PANNING_WITH_TILE_IMAGE)) {
      DrawTiles(m_canvas, nullptr);
      drawHeld();
    } else {
      DrawFromCore(dx, dy);
    }
  } else if (IsInRenderArea(visible)) {
    // Everything visible is already rendered, so the image alone is enough. The snapshot is marked
    // empty because this frame did not go through it.
    drawHeld();
    m_snapshotValid.SetRectEmpty();
  } else if (!SettingOn(KEY_SURFACE_UPDATE_GRADUALLY)) {
    // Covered but not yet rendered: the missing region is rendered first and the image drawn
    // afterwards.
    RenderRegion(visible);
    drawHeld();
  } else {
    DrawFromCore(dx, dy);
  }
  // Drawn last, so the grey covers whatever the paths above left beyond the document's edges.
  FillOutsideDocument(offsetX, offsetY);
  if (clipped) m_canvas->ResetClipRect();
  m_canvas->Present();
  m_canvas->EndPaint();
}

void uiViewport::SnapAxis(int32_t raw, int32_t zoom, int32_t* pending, int32_t* offset, int32_t origin) {
  // Raw scroll and pending move are converted to unzoomed page units, rounded, and their
  // difference is scaled back to give the nearest position on a whole unit.
  const int64_t a = RoundFixed(int64_t(raw) * 100, zoom);
  const int64_t b = RoundFixed(int64_t(*pending) * 100, zoom);
  const int64_t d = RoundFixed((a - b) * zoom, 100);
  // Origin minus offset is the position shown, so this is its distance from the snapped one. At
  // zoom 200 a difference of 65 units gives 130; if 131 is shown the correction is 1, and adding
  // it to both values brings the shown position to 130.
  const int32_t correction = Narrow(int64_t(origin) - d - *offset);
  *pending = Add(*pending, correction);
  *offset = Add(*offset, correction);
}

int uiViewport::EndScroll(uint8_t finish) {
  StopUpdateTimer();
  mwWindow* page = PageWindow();
  // Without a gesture the view is painted once through the overlay, then the page window gets its
  // visibility and focus back. The image is released again, since leaving it held would look like
  // a running gesture.
  if (!m_heldImage) {
    if (!HoldImage()) return 0;
    if (page) page->Show(0, 0);
    if (m_overlay) m_overlay->Show(1, 0);
    DrawPanned(m_offsetX, m_offsetY, 0, 0);
    if (m_overlay) m_overlay->Show(0, 0);
    if (page) {
      page->Show(1, 1);
      page->SetFocus();
    }
    ReleaseImage();
    return 0;
  }
  // Saved before SnapAxis changes them: the core is later moved to the position before snapping.
  const int32_t oldPendingX = m_pendingX, oldPendingY = m_pendingY;
  int32_t rawX = 0, rawY = 0;
  RawScroll(&rawX, &rawY);
  // Snapping divides by the zoom: a zoom below 1 leaves the position as it
  // is.
  const int32_t zoom = ZoomPercent();
  if (zoom >= 1) {
    const int32_t beforeX = m_offsetX, beforeY = m_offsetY;
    SnapAxis(rawX, zoom, &m_pendingX, &m_offsetX, m_originX);
    SnapAxis(rawY, zoom, &m_pendingY, &m_offsetY, m_originY);
    DrawPanned(m_offsetX, m_offsetY, Sub(m_offsetX, beforeX), Sub(m_offsetY, beforeY));
  } else {
    DrawPanned(m_offsetX, m_offsetY, 0, 0);
  }
  // Without finish the image, overlay and position stay as they are, so further ScrollBy calls
  // continue the same gesture.
  if (!finish) return 1;

  // Ends the hold on the page before the core is asked to scroll it.
  EndDrawing(0);
  MoveCoreView(Sub(rawX, oldPendingX), Sub(rawY, oldPendingY));

  const bool gradual = SettingOn(KEY_SURFACE_UPDATE_GRADUALLY);
  const fwRect visible = VisibleArea();
  fwRect covered;
  fwPoint destination, source;
  // A surface that still covers the view needs work only in gradual mode. One that does not is
  // re-centred at once, or refreshed gradually if that setting is on.
  if (GetVisiblePart(visible, &covered, &destination, &source)) {
    if (gradual) RefreshSurface(1);
  } else if (!gradual) {
    const fwPoint origin = GetCentredSurfaceOrigin();
    if (m_surface) m_surface->SetOrigin(origin.x, origin.y, 1);
  } else {
    RefreshSurface(1);
  }

  // Ends the gesture: with no image held, the next ScrollBy reads origin and offset afresh, so the
  // values cleared below are not missed.
  ReleaseImage();
  m_offsetX = m_offsetY = 0;
  m_originX = m_originY = 0;
  m_pendingX = m_pendingY = 0;
  m_snapshotValid.SetRectEmpty();
  m_gesture = 0;
  return 1;
}

void uiViewport::ScrollTo(int32_t x, int32_t y) {
  StopUpdateTimer();
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const int32_t w = ViewWidth(), h = ViewHeight();
  // The sum is made in 64 bits so that a huge x cannot overflow. With a page of 1400 and a view of
  // 480, 1000 becomes 920; a page narrower than the view gives a negative value, which the step
  // below raises to 0.
  if (int64_t(x) + w > std::max(W, w)) x = Sub(W, w);
  if (int64_t(y) + h > std::max(H, h)) y = Sub(H, h);
  x = std::max(x, 0);
  y = std::max(y, 0);
  MoveCoreView(x, y);
  // Outside gradual mode the surface is re-aimed at the new position at once. In gradual mode the
  // refresh is skipped while the main frame is loading.
  if (!SettingOn(KEY_SURFACE_UPDATE_GRADUALLY)) {
    const fwPoint origin = GetCentredSurfaceOrigin();
    if (m_surface) m_surface->SetOrigin(origin.x, origin.y, 1);
    LimitRenderHeight();
  } else if (!m_controller || !m_controller->MainFrameLoading()) {
    RefreshSurface(0);
  }
}

int uiViewport::RenderZoomed(IBase* canvasObject, int32_t dx, int32_t dy, int32_t dw, int32_t dh, int32_t sx,
                             int32_t sy, int32_t sw, int32_t sh) {
  if (dw == 0 || dh == 0 || sw == 0 || !canvasObject || !m_surface) return 0;
  // A gesture that holds the image keeps it; otherwise it is held for this
  // drawing only.
  const bool heldBefore = m_heldImage != nullptr;
  if (!HoldImage()) return 0;
  int32_t rawX = 0, rawY = 0;
  RawScroll(&rawX, &rawY);
  int32_t width = 0, height = 0, ox = 0, oy = 0;
  m_surface->GetSize(&width, &height);
  m_surface->GetOrigin(&ox, &oy);
  // Turns a view position into a pixel of the surface image: page position shown plus sx, less the
  // surface's origin. Scroll 500, no pending move, origin 300 and sx 20 give 220.
  int64_t srcX = int64_t(rawX) - m_pendingX - ox + sx;
  int64_t srcY = int64_t(rawY) - m_pendingY - oy + sy;
  int64_t srcW = sw, srcH = sh;
  int64_t dstX = dx, dstY = dy, dstW = dw, dstH = dh;
  // Cuts the source to the image and shrinks the destination in proportion, so the scale stays the
  // same. A source from -10 with size 100 drawn 200 wide loses 10 source and 20 destination pixels
  // at the start. A source wholly outside ends with a size of 0 or less, which the check before
  // drawing rejects.
  auto clip = [](int64_t& src, int64_t& srcSize, int64_t& dst, int64_t& dstSize, int64_t limit) {
    if (srcSize <= 0) return;
    if (src < 0) {
      const int64_t n = -src;
      const int64_t moved = dstSize * n / srcSize;
      dst += moved;
      dstSize -= moved;
      srcSize -= n;
      src = 0;
    }
    if (srcSize > 0 && src + srcSize > limit) {
      const int64_t n = src + srcSize - limit;
      dstSize -= dstSize * n / srcSize;
      srcSize -= n;
    }
  };
  clip(srcX, srcW, dstX, dstW, width);
  clip(srcY, srcH, dstY, dstH, height);
  int result = 0;
  void* itf = nullptr;
  fw_QueryInterface(canvasObject, CLSID_CANVAS, &itf);
  auto* canvas = static_cast<ICanvas*>(static_cast<IBase*>(itf));
  if (canvas && srcW > 0 && srcH > 0 && dstW > 0 && dstH > 0 && srcX < width && srcY < height) {
    const fwPoint at(Narrow(dstX), Narrow(dstY));
    const fwSize size(Narrow(dstW), Narrow(dstH));
    const fwSize source(Narrow(srcW), Narrow(srcH));
    result = fw_Succeeded(canvas->DrawImageScaled(m_heldImage, &at, &size, nullptr, nullptr, &source, Narrow(srcX),
                                                  Narrow(srcY), 1))
                 ? 1
                 : 0;
  }
  // Gives back the reference that fw_QueryInterface added.
  if (canvas) canvas->Release();
  if (!heldBefore) ReleaseImage();
  return result;
}
