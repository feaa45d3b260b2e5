// The viewport's zoom: the zoom gesture (a drag or a percent step drawn
// from the held surface image, committed once at its end), the zoom
// animation played in 4 to 8 frames, fit-to-width and smart zoom.
//
// Source rectangles are in pixels of the held surface image, whose top-left
// pixel is the surface's page origin; the part of it the core has rendered
// is the render area, and only that part is ever drawn.
#include <algorithm>
#include <cmath>

#include "framework/fwISystem.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiViewportInternal.h"
#include "ui/app/view/uiWebView.h"
#include "platform/win32/win32.h"

using namespace ui_viewport;

namespace {

// Frames of the animation are at least this far apart.
constexpr uint32_t kFrameMs = 36;
// The fill behind an animation frame: grey with 0x40 transparency.
constexpr mwColor kAnimationFill = mw_Rgb(0x60, 0x60, 0x60, 0x40);

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. A plain cast would truncate, so a
// zoom of 149.6 would be committed as 149.
int32_t RoundAway(double v) { return Narrow(int64_t(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5))); }

// value * p / start, computed as (value * 100 / start) * p / 100.
int64_t Rescale(int64_t value, int64_t p, int64_t start) {
  // With no start zoom there is no ratio to apply, so the value comes back unscaled instead of
  // dividing by zero.
  if (start == 0) return value;
  // Both integer divisions truncate, so the result can fall short of the exact one: 333 from 120
  // to 150 percent gives 277, then 415, where the exact value is 416.25.
  return value * 100 / start * p / 100;
}

bool BlockMode(int32_t mode) { return mode == 2 || mode == 3; }

}  // namespace

// ------------------------------------------------------------ blocks

bool uiViewport::FindBlockAt(int32_t x, int32_t y) {
  // The old block goes first, so a lookup that fails part way leaves no block and an empty
  // rectangle rather than those of an earlier point.
  ReleaseRef(m_block);
  m_blockRect.SetRectEmpty();
  // The core's hit test takes points of its page window; the object under
  // the point answers with the page block that holds it.
  IEngineView* core = CoreView();
  void* out = nullptr;
  if (!core || fw_Failed(fw_QueryInterface(core, CORE_IID_HIT_TEST, &out)) || !out) return false;
  auto* hits = static_cast<IEngineHitTest*>(out);
  IBase* object = nullptr;
  const fwResult found = hits->GetObjectAt(x, y, &object);
  // The hit test and the object are each released before their result is checked, so the early
  // returns below leak neither.
  hits->Release();
  if (fw_Failed(found) || !object) return false;
  out = nullptr;
  const fwResult answered = fw_QueryInterface(object, CORE_IID_BLOCK, &out);
  object->Release();
  if (fw_Failed(answered) || !out) return false;
  // The member takes over the reference that the query returned, and it is held until ReleaseRef
  // is called on it.
  m_block = static_cast<IEngineBlock*>(out);
  ReadBlockRect(&m_blockRect);
  // A block with an empty rectangle counts as not found, yet m_block still holds it. Code that
  // needs the geometry therefore tests m_blockRect and not just the pointer.
  return !m_blockRect.IsRectEmpty();
}

bool uiViewport::ReadBlockRect(fwRect* rect) const {
  rect->SetRectEmpty();
  if (!m_block) return false;
  fwRect r;
  // On failure the caller is left with the empty rectangle set above. On success an inverted
  // rectangle is reduced to zero width or height, so Width and Height are not negative for
  // callers.
  if (fw_Failed(static_cast<IEngineBlock*>(m_block)->GetRect(&r))) return false;
  *rect = fwRect(r.left, r.top, std::max(r.right, r.left), std::max(r.bottom, r.top));
  return true;
}

int32_t uiViewport::BlockPartAt(int32_t x, int32_t y) const {
  int32_t index = -1;
  // Without a block, or when the call fails, the answer is -1, which RealignToBlock reads as "no
  // part" and then aligns by the point instead.
  if (m_block && fw_Failed(static_cast<IEngineBlock*>(m_block)->GetPartAt(x, y, &index))) index = -1;
  return index;
}

// ------------------------------------------------------------ the gesture

int uiViewport::BeginZoomAt(int32_t x, int32_t y) {
  StopUpdateTimer();
  m_zoomCentreX = x;
  m_zoomCentreY = y;
  ReleaseRef(m_block);
  m_blockRect.SetRectEmpty();
  // The block is looked up before anything is zoomed, because EndPan needs its rectangle in the
  // old layout to compare with the new one.
  if (m_controller && BlockMode(m_controller->GetViewportMode())) FindBlockAt(x, y);
  ReadSurfaceOrigin();
  UpdateSurfaceOffset();
  // The held image keeps the scale of this zoom for the whole gesture. m_currentZoom moves away
  // from it, and their ratio is the scale that DrawZoomFrame draws with.
  m_surfaceZoom = ZoomPercent();
  m_currentZoom = float(m_surfaceZoom);
  // The offset is where the surface lies in the view, so its negative is the view's corner in
  // image pixels: a surface 120 pixels left of the view has offset -120 and the source starts at
  // 120.
  m_srcX = float(-m_offsetX);
  m_srcY = float(-m_offsetY);
  m_srcW = float(ViewWidth());
  m_srcH = float(ViewHeight());
  m_srcCopyX = m_srcX;
  m_srcCopyY = m_srcY;
  // Returns 1 when there is an image to draw from, either held already or obtained by
  // BeginDrawing, and 2 when BeginDrawing fails. The gesture's fields are set in both cases.
  if (m_heldImage) return 1;
  return BeginDrawing() ? 1 : 2;
}

int uiViewport::ZoomByDrag(float factor, int32_t distance) {
  const int32_t w = ViewWidth(), h = ViewHeight();
  // The step is measured in sixths of the view's height: a view lower than
  // six pixels has no step.
  if (h / 6 == 0 || w == 0 || m_currentZoom <= 0.0f || m_srcW <= 0.0f) return 0;
  // With a view 600 high, a sixth is 100, so a drag of 50 with factor 10 gives a step of 5.
  const float step = distance == 0 ? 0.0f : float(std::abs(distance)) * factor / float(h / 6);
  const int direction = distance > 0 ? 1 : distance < 0 ? -1 : 0;
  // The step is turned into image pixels, which are drawn larger as the zoom grows: at twice the
  // surface's zoom a step of 5 takes only 2.5 pixels off, so the drag feels even.
  const float s = (float(m_surfaceZoom) / m_currentZoom) * step;
  // The width changes in the view's proportions, which keeps the source from being stretched: in a
  // view of 1200 by 600, s = 5 gives dw = 10 and dh = 5.
  const float dw = float(w) * s / float(h) * float(direction);
  const float dh = float(direction) * s;
  const int32_t most = m_controller ? m_controller->GetMaxZoomPercent() : 100;
  const int32_t least = m_controller ? m_controller->GetMinZoomPercent() : 100;
  if (direction < 0 && m_currentZoom <= float(least)) return 0;
  if (direction > 0 && m_currentZoom >= float(most)) return 0;
  if ((m_currentZoom > float(least) && direction < 0) || (m_currentZoom < float(most) && direction > 0)) {
    // Keeps the image point under the zoom centre in place. With the centre at 300 of 1200 and dw
    // = 10, the source loses 20 in width and its left edge moves by 5, a quarter of that.
    m_srcX = float(double(m_srcX) + double(m_zoomCentreX) * dw * 2.0 / w);
    m_srcY = float(double(m_srcY) + double(m_zoomCentreY) * dh * 2.0 / h);
    m_srcW -= 2 * dw;
    m_srcH -= 2 * dh;
  }
  if (m_srcW <= 0.0f || m_srcH <= 0.0f) return 0;
  const float zoom = float(ZoomPercent());
  // The zoom follows from the source width: at 100 percent, a view of 1200 showing 1180 pixels is
  // at about 101.7 percent.
  m_currentZoom = zoom * float(w) / m_srcW;
  // A step that overshoots a limit is pulled back to it, and the source size is recomputed so that
  // it agrees with the zoom: at 100 percent with a most of 300, a view 1000 wide gets ceil(333.3)
  // = 334.
  if (m_currentZoom < float(least) && direction < 0 && least > 0) {
    m_srcW = std::floor(zoom * float(w) / float(least));
    m_srcH = std::floor(zoom * float(h) / float(least));
    m_currentZoom = float(least);
  } else if (m_currentZoom > float(most) && direction > 0 && most > 0) {
    m_srcW = std::ceil(zoom * float(w) / float(most));
    m_srcH = std::ceil(zoom * float(h) / float(most));
    m_currentZoom = float(most);
  }
  // EndPan commits from these copies. They start as the plain source position, and DrawZoomFrame
  // replaces them with the position it really drew.
  m_srcCopyX = m_srcX;
  m_srcCopyY = m_srcY;
  return 1;
}

int uiViewport::ZoomToPercent(int32_t percent) {
  if (percent < 1) return 0;
  const int64_t z = ZoomPercent();
  // The size comes from the view and not from the previous source, so repeated percent steps do
  // not add up their rounding. A view of 1000 going from 100 to 150 percent shows 666 pixels.
  const float width = float(int64_t(ViewWidth()) * z / percent);
  const float height = float(int64_t(ViewHeight()) * z / percent);
  // Half of the change goes to each side, so the middle of the present source stays put, whatever
  // the gesture's zoom centre is: from 1000 to 666 the left edge moves by 167.
  m_srcX += (m_srcW - width) * 0.5f;
  m_srcY += (m_srcH - height) * 0.5f;
  m_srcW = width;
  m_srcH = height;
  m_currentZoom = float(percent);
  m_srcCopyX = m_srcX;
  m_srcCopyY = m_srcY;
  return 1;
}

int uiViewport::PanTo(float factor, int32_t distance, int32_t* percent) {
  if (ViewWidth() == 0 || ViewHeight() == 0) return 0;
  // A null or zero percent means a drag step; any other value is a target zoom. The rounded
  // current zoom is written back through the same pointer, even when the step was refused.
  const int32_t wanted = percent ? *percent : 0;
  const int result = wanted == 0 ? ZoomByDrag(factor, distance) : ZoomToPercent(wanted);
  if (percent) *percent = RoundAway(m_currentZoom);
  if (!result) return 0;
  // Tells EndPan that there is a zoom to commit; without it EndPan only frees what the gesture
  // held.
  m_gesture = 1;
  DrawZoomFrame();
  return result;
}

void uiViewport::ClipZoomRect(float* sx, float* sy, float* sw, float* sh, float* dx, float* dy, float* dw, float* dh,
                              float k, bool gesture) {
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const int32_t vw = ViewWidth(), vh = ViewHeight();
  // Source rectangles are pixels of the held image; the rules below count
  // from the render area's corner, whose page position is the origin.
  const fwRect render = RenderArea();
  const fwRect surface = SurfaceRect();
  // With this setting on, the page is held against the view's edges while it is drawn. Otherwise
  // the source is just clipped to what is rendered.
  const bool hold = SettingOn(KEY_ANIMATIONZOOM_AUTO_VIEWPORT_MOVE);
  struct Axis {
    float* s;
    float* size;
    float* d;
    float* dsize;
    float* gestureSource;  // the gesture's own source position, or null
    int32_t offset;        // the render area's place in the image
    int32_t origin;        // the render area's page position
    int32_t extent;        // what is rendered of the page
    int32_t document;
    int32_t view;
  };
  // Both axes follow the same rules, so they are described once each and run through one loop. The
  // rendered extent is also limited to the document or the view, whichever is larger.
  Axis axes[2] = {
      {sx, sw, dx, dw, gesture ? &m_srcX : nullptr, render.left - surface.left, render.left,
       std::min(render.Width(), std::max(W, vw)), W, vw},
      {sy, sh, dy, dh, gesture ? &m_srcY : nullptr, render.top - surface.top, render.top,
       std::min(render.Height(), std::max(H, vh)), H, vh},
  };
  for (Axis& a : axes) {
    const float E = float(std::max(a.extent, 0));
    float s = *a.s - float(a.offset), size = *a.size, d = *a.d, dsize = *a.dsize;
    const float g = s, gsize = size;  // the source as it came, before clipping
    // The part before the render area is cut from source and destination alike, so the scale
    // holds: g = -30 with k = 2 moves the drawing by 60 and takes 60 off its length.
    if (g < 0.0f) {
      d += -g * k;
      dsize -= -g * k;
      s += -g;
      size -= -g;
    }
    // The same cut at the far end. A source that starts past the render area gets a negative size
    // here, which the final max turns into 0, and DrawScaled then draws no image.
    if (s + size > E) {
      const float n = s + size - E;
      size -= n;
      dsize -= n * k;
    }
    if (s < 0.0f) {
      size += s;
      s = 0.0f;
    }
    if (s + size > E) size = E - s;
    if (hold) {
      const float scaled = float(a.document) * k;
      const float pageStart = float(a.origin) + g;
      // How far the source as it came passes the document's end.
      const float past = float(a.origin) + g + gsize - float(a.document);
      // True when the source starts inside the page and the scaled page is long enough to fill the
      // view; only the far end can then show a gap.
      if (pageStart >= 0.0f && scaled >= float(a.view)) {
        if (past >= 1.0f) {
          // The source ends beyond the document: draw it so that the
          // document's right edge meets the view's, and fill the view's
          // left with as much more of the page. (Measured from the source's
          // own end, which is where the drawing ends.)
          const float end = s + size;
          // Example: document and extent 1000, view 800, k = 2, source 700 to 1100. Clipping
          // leaves 300 pixels drawn 600 long and past is 100, so the source becomes 600 to 1000,
          // is drawn 800 long, and d comes out as 0.
          s -= past;
          if (s <= 0.0f) {
            s = 0.0f;
            size = E;
            dsize = E * k;
          } else {
            // The clip above took this length off the end; it is given back at the start, now that
            // s has moved.
            size += past;
            dsize += past * k;
          }
          d = float(a.view) - (float(a.document) - end - float(a.origin)) * k - dsize;
        }
      } else {
        // The page's leading margin would show, or the page is narrower
        // than the view: the page starts at the view's edge.
        s = 0.0f;
        d = float(a.origin) * k;
        // Moving the start to 0 changes the length by the distance moved, up to the whole extent.
        // With g = -50 and size 400, clipping left 350, and the 50 is restored here.
        if (size >= E - std::fabs(g)) {
          size = E;
          dsize = E * k;
        } else {
          size += std::fabs(g);
          dsize += std::fabs(g * k);
        }
      }
      if (scaled < float(a.view) && a.origin == 0) {
        size = std::min(float(a.document), E);
        s = 0.0f;
        d = 0.0f;
        dsize = size * k;
        // The gesture's own position is reset to the page's start as well, so the next step
        // continues from what is shown. The animation passes no such pointer and is not affected.
        if (a.gestureSource) *a.gestureSource = float(a.offset);
      }
    }
    *a.s = s + float(a.offset);
    *a.size = std::max(size, 0.0f);
    *a.d = d;
    *a.dsize = std::max(dsize, 0.0f);
  }
}

void uiViewport::DrawScaled(float sx, float sy, float sw, float sh, float dx, float dy, float dw, float dh,
                            bool tiles) {
  if (!m_canvas || !m_overlay) return;
  if (fw_Failed(m_canvas->BeginPaint(m_overlay, 0))) return;
  const int32_t w = ViewWidth(), h = ViewHeight();
  fwRect client(0, 0, w, h);
  if (mwWindow* page = PageWindow()) page->GetClientRect(&client);
  const bool clipped = fw_Succeeded(m_canvas->SetClipRect(&client));
  // An animation frame gets a plain fill behind the image, while a gesture frame gets tiles where
  // the image does not cover the view. Both come before the image, which is drawn over them.
  if (!tiles) FillRect(m_canvas, fwRect(0, 0, w, h), kAnimationFill);
  // Both edges are floored, instead of an edge and a length, so the far edge depends just on where
  // the drawing ends: dx = -0.5 and dw = 100.8 give -1 to 100.
  const fwRect destination(int32_t(std::floor(dx)), int32_t(std::floor(dy)), int32_t(std::floor(dx + dw)),
                           int32_t(std::floor(dy + dh)));
  if (tiles && (destination.Width() < w || destination.Height() < h || destination.left > 0 || destination.top > 0))
    DrawTiles(m_canvas, &destination);
  const int32_t isx = int32_t(sx), isy = int32_t(sy), isw = int32_t(sw), ish = int32_t(sh);
  if (m_heldImage && isw > 0 && ish > 0 && !destination.IsRectEmpty()) {
    const fwPoint at = destination.TopLeft();
    const fwSize size = destination.Size();
    const fwSize source(isw, ish);
    m_canvas->DrawImageScaled(m_heldImage, &at, &size, nullptr, nullptr, &source, isx, isy, 1);
  }
  if (clipped) m_canvas->ResetClipRect();
  m_canvas->Present();
  m_canvas->EndPaint();
}

void uiViewport::DrawZoomFrame() {
  const int32_t w = ViewWidth(), h = ViewHeight();
  const float k = m_surfaceZoom > 0 ? m_currentZoom / float(m_surfaceZoom) : 1.0f;
  float sx = std::trunc(m_srcX), sy = std::trunc(m_srcY), sw = std::trunc(m_srcW), sh = std::trunc(m_srcH);
  float dx = 0, dy = 0, dw = float(w), dh = float(h);
  if (sw < float(w)) {
    // Zoomed in: the fraction of the source position moves the drawing.
    dx -= (m_srcX - sx) * k;
    // The shift above uncovers less than one source pixel at the far end, so extra source pixels
    // are added to cover it. With k = 2.5 and m_srcX = 10.4, dx is -1; a width of 400 becomes 402,
    // drawn 1005 wide.
    sw += std::trunc(k);
    dw = sw * k;
  }
  if (sh < float(h)) {
    dy -= (m_srcY - sy) * k;
    sh += std::trunc(k);
    dh = sh * k;
  }
  ClipZoomRect(&sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh, k, true);
  // The image position at the view's corner, for the commit. The scale is
  // the drawing's own (destination over source): the view's size in place
  // of the destination's would misplace a clipped drawing.
  if (sw > 0 && dw > 0) m_srcCopyX = sx - dx * sw / dw;
  if (sh > 0 && dh > 0) m_srcCopyY = sy - dy * sh / dh;
  DrawScaled(sx, sy, sw, sh, dx, dy, dw, dh, true);
}

void uiViewport::RealignToBlock(int64_t* x, int64_t* y, const BlockRealign& a) {
  // Must run after the new zoom is set and before the block is released: m_blockRect is still the
  // old layout, and the block itself is asked for the new one. When either is lacking, x and y
  // stay as the caller scaled them.
  if (!m_controller || a.before < 1 || m_blockRect.IsRectEmpty()) return;
  const double s = double(a.zoom) / a.before;
  const int32_t cx = a.point.x, cy = a.point.y;
  const fwRect& old = m_blockRect;
  const double px = (cx - old.left) * s, py = (cy - old.top) * s;
  // At least 1, because the point's share of the block is found below by dividing by these.
  const double bw = std::max(old.Width() * s, 1.0), bh = std::max(old.Height() * s, 1.0);
  // The same block after the relayout, relative to the view.
  fwRect now;
  if (!ReadBlockRect(&now)) return;
  const int64_t L2 = now.left, T2 = now.top, R2 = now.right;
  const int64_t nbw = int64_t(now.right) - now.left, nbh = int64_t(now.bottom) - now.top;
  // The point keeps its relative place in the block. A point 100 into a block 400 wide is 200 of
  // 800 at double zoom; if the relaid block is 700 wide, it lands at 175.
  const int64_t px2 = int64_t(px / bw * double(nbw) + 0.5), py2 = int64_t(py / bh * double(nbh) + 0.5);
  int32_t sx = 0, sy = 0, W = 0, H2 = 0;
  m_controller->GetScrollPosition(&sx, &sy, 0);
  DocumentSize(&W, &H2);
  const int64_t vw = ViewWidth(), vh = ViewHeight();
  const int64_t H = a.height;
  // The part under the point, centred in the view.
  auto centredPart = [&](int64_t* out) {
    fwRect part;
    if (a.part < 0 || !m_block || fw_Failed(static_cast<IEngineBlock*>(m_block)->GetPartRect(a.part, &part)) ||
        part.IsRectEmpty())
      return false;
    *out = int64_t(part.top) - (vh - part.Height()) / 2;
    return true;
  };
  // The block is too wide for the view and its height is not what scaling alone would give, so its
  // content has wrapped anew. It is then aligned by its left edge, 10 pixels in.
  const bool wideChanged = nbw > vw && std::fabs(double(nbh) - bh) > 4.0;
  if (a.kind == BlockRealign::kGesture) {
    // A scroll position of 0 is left alone on either axis, so a gesture that ends at the page's
    // start stays there.
    if (*x != 0) {
      // A block narrower than the view is centred if it would be cut off on either side: in a view
      // of 1000, a block of 600 gets 200 on the left.
      if (nbw < vw && (sx + L2 < *x || *x + vw < sx + R2)) *x = sx - (vw - nbw) / 2 + L2;
      else if (wideChanged) *x = sx + L2 - 10;
      else *x = sx - cx + px2 + L2;
      *x = std::min<int64_t>(*x, W - vw);
    }
    if (*y != 0) {
      // The test uses the old height scaled to the new zoom, because y was scaled the same way. A
      // position at or past that end goes to the end of the document as it is laid out now.
      if (*y < H - vh) {
        if (!centredPart(y)) *y = sy - cy + py2 + T2;
      } else {
        *y = H2 - vh;
      }
    }
    return;
  }
  if (a.kind == BlockRealign::kBlockZoomIn) {
    if (nbw < vw && sx + L2 > *x) {
      *x = sx - (vw - nbw) / 2 + L2;
    } else if (wideChanged) {
      *x = sx + L2 - 10;
    } else {
      *x = sx - cx + px2 + L2;
      // A block whose left edge moved by more than 4 pixels and now lies
      // left of the view starts at the view's edge.
      const double movedBy = double(sx + L2) - (double(a.shown.x) + old.left) * s;
      if (sx + L2 < *x && std::fabs(movedBy) > 4.0) *x = sx + L2;
    }
    *x = std::min<int64_t>(*x, W - vw);
    if (*y < H - vh) {
      if (!centredPart(y)) *y = sy - cy + py2 + T2;
    } else {
      *y = H - vh;
    }
    return;
  }
  // A plain animation keeps the point under the press in both directions; unlike the other two
  // kinds, it does not centre the part.
  if (*x < W - vw) {
    if (nbw < vw && sx + L2 > *x) *x = sx - (vw - nbw) / 2 + L2;
    else *x = sx - cx + px2 + L2;
  } else {
    *x = W - vw;
  }
  if (*y < H - vh) *y = sy - cy + py2 + T2;
  else *y = H - vh;
}

int uiViewport::EndPan() {
  if (m_gesture) {
    m_gesture = 0;
    const int32_t before = ZoomPercent();
    const int32_t zoom = RoundAway(m_currentZoom);
    m_targetZoom = zoom;
    const bool blocks = m_controller && BlockMode(m_controller->GetViewportMode()) && m_block;
    BlockRealign realign;
    realign.kind = BlockRealign::kGesture;
    realign.zoom = zoom;
    realign.before = before;
    realign.point = fwPoint(m_zoomCentreX, m_zoomCentreY);
    // The document height and the part under the point belong to the old layout, so they are read
    // before SetZoomPercent changes it.
    if (blocks && before >= 1) {
      int32_t W = 0, H = 0;
      DocumentSize(&W, &H);
      realign.height = int64_t(H) * zoom / before;
      realign.part = BlockPartAt(m_zoomCentreX, m_zoomCentreY);
    }
    if (m_controller) m_controller->SetZoomPercent(zoom);
    // Every step below divides by the zoom the gesture started from.
    if (before >= 1) {
      // Origin plus copy is a page position at the old zoom, scaled to the new one: 500 + 100 from
      // 100 to 150 percent scrolls to 900.
      int64_t x = int64_t((double(m_originX) + m_srcCopyX) * m_currentZoom / before);
      int64_t y = int64_t((double(m_originY) + m_srcCopyY) * m_currentZoom / before);
      if (blocks) RealignToBlock(&x, &y, realign);
      ScrollTo(Narrow(x), Narrow(y));
    }
  }
  // The block is released after RealignToBlock has used it. This cleanup also runs when no zoom
  // step was drawn.
  ReleaseRef(m_block);
  m_blockRect.SetRectEmpty();
  ReleaseImage();
  EndDrawing(1);
  return 1;
}

// ------------------------------------------------------------ animation

void uiViewport::StartZoomAnimation(int32_t, int32_t) {
  ReadSurfaceOrigin();
  UpdateSurfaceOffset();
  int32_t rw = 0, rh = 0, rx = 0, ry = 0;
  if (m_surface) {
    m_surface->GetRenderSize(&rw, &rh);
    m_surface->GetRenderOffset(&rx, &ry);
  }
  if (m_startZoom < 1) m_startZoom = ZoomPercent();
  const int32_t S = m_startZoom, T = m_targetZoom;
  // One frame for every 10 percent of change, then held between 4 and 8: 100 to 150 gives 5, 100
  // to 200 gives 8. A change under 5 percent rounds to 0 and is not animated.
  int32_t frames = RoundAway(std::abs(double(S) - T) * 0.1);
  m_inDX = m_inDY = m_inDW = m_inDH = 0;
  m_outDX = m_outDY = m_outDW = m_outDH = 0;
  if (frames == 0 || S < 1 || T < 1) {
    m_framesLeft = 0;
    return;
  }
  frames = std::clamp(frames, 4, 8);
  m_framesLeft = frames;
  m_state = 1;
  const int64_t vw = ViewWidth(), vh = ViewHeight();
  const int64_t offx = m_offsetX, offy = m_offsetY;
  // The page position of the view's corner, against which the moves below are measured.
  const int64_t sx = int64_t(m_originX) - m_offsetX, sy = int64_t(m_originY) - m_offsetY;
  const float f = 1.0f / float(frames);
  if (S < T) {
    m_inX = float(-offx);
    m_inY = float(-offy);
    m_inW = float(vw);
    m_inH = float(vh);
    // Zooming in shrinks the source under a fixed destination: from 100 to 200 percent, a view of
    // 1000 ends on 500 pixels. The target scroll position is brought back to the start zoom, since
    // the image has that scale.
    const int64_t dW = S * vw / T - vw, dH = S * vh / T - vh;
    const int64_t dX = S * int64_t(m_targetScrollX) / T - sx, dY = S * int64_t(m_targetScrollY) / T - sy;
    m_finalX = Narrow(int64_t(m_inX) + dX);
    m_finalY = Narrow(int64_t(m_inY) + dY);
    m_finalW = Narrow(vw + dW);
    m_finalH = Narrow(vh + dH);
    m_inDX = float(dX) * f;
    m_inDY = float(dY) * f;
    m_inDW = float(dW) * f;
    m_inDH = float(dH) * f;
  } else {
    // The render area, drawn where it lies in the view, shrinks towards
    // where it lies at the target zoom relative to the target position.
    const int64_t ox = int64_t(m_originX) + rx, oy = int64_t(m_originY) + ry;
    m_outX = float(offx + rx);
    m_outY = float(offy + ry);
    m_outW = float(rw);
    m_outH = float(rh);
    const int64_t dW = T * int64_t(rw) / S - rw, dH = T * int64_t(rh) / S - rh;
    // Where the area lies at the target, less where it lies now. From 200 to 100 percent with ox =
    // 0, sx = 400 and a target of 200, it moves from -400 to -200, so dX is 200.
    const int64_t dX = T * ox / S - m_targetScrollX - ox + sx, dY = T * oy / S - m_targetScrollY - oy + sy;
    m_finalX = Narrow(int64_t(m_outX) + dX);
    m_finalY = Narrow(int64_t(m_outY) + dY);
    m_finalW = Narrow(rw + dW);
    m_finalH = Narrow(rh + dH);
    m_outDX = float(dX) * f;
    m_outDY = float(dY) * f;
    m_outDW = float(dW) * f;
    m_outDH = float(dH) * f;
  }
}

int uiViewport::StepZoomAnimation() {
  if (m_framesLeft <= 0) return 0;
  m_gesture = 1;
  if (!m_heldImage) {
    // Without an image there is nothing to animate; the 0 ends the caller's loop, and
    // FinishZoomAnimation still commits the zoom.
    if (!HoldImage()) return 0;
    mwWindow* page = PageWindow();
    if (page) page->SetCapture();
    // m_pageHeld records a hold that succeeded, so a page already held is not held again.
    if (m_controller && !m_pageHeld) m_pageHeld = m_controller->HoldPage() == 1;
    if (m_overlay) m_overlay->Show(1, 1);
  }
  auto advance = [](float* v, float step, int32_t last) {
    // The last stretch snaps to the integer target, so the summed float steps do not overshoot it.
    if (std::fabs(float(last) - *v) <= std::fabs(step)) *v = float(last);
    else *v += step;
  };
  const bool zoomIn = m_startZoom < m_targetZoom;
  const float w = float(ViewWidth()), h = float(ViewHeight());
  float sx, sy, sw, sh, dx, dy, dw, dh;
  if (zoomIn) {
    advance(&m_inX, m_inDX, m_finalX);
    advance(&m_inY, m_inDY, m_finalY);
    advance(&m_inW, m_inDW, m_finalW);
    advance(&m_inH, m_inDH, m_finalH);
    sx = m_inX, sy = m_inY, sw = m_inW, sh = m_inH;
    dx = 0, dy = 0, dw = w, dh = h;
  } else {
    advance(&m_outX, m_outDX, m_finalX);
    advance(&m_outY, m_outDY, m_finalY);
    advance(&m_outW, m_outDW, m_finalW);
    advance(&m_outH, m_outDH, m_finalH);
    // Zooming out draws the whole render area every time, and only the destination shrinks and
    // moves.
    const fwRect render = RenderArea();
    const fwRect surface = SurfaceRect();
    sx = float(render.left - surface.left), sy = float(render.top - surface.top);
    sw = float(render.Width()), sh = float(render.Height());
    dx = m_outX, dy = m_outY, dw = m_outW, dh = m_outH;
  }
  // The frame's own scale: the animation has no current zoom of its own.
  const float k = sw > 0.0f ? dw / sw : 1.0f;
  ClipZoomRect(&sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh, k, false);
  DrawScaled(sx, sy, sw, sh, dx, dy, dw, dh, false);
  --m_framesLeft;
  return 1;
}

int uiViewport::FinishZoomAnimation() {
  m_gesture = 0;
  m_inDX = m_inDY = m_inDW = m_inDH = 0;
  m_outDX = m_outDY = m_outDW = m_outDH = 0;
  m_framesLeft = 0;
  m_state = 0;
  const int32_t before = ZoomPercent();
  // The committed zoom does not go below fit-to-width, even if the target did.
  const int32_t zoom = std::max(m_targetZoom, m_fitZoom);
  const bool blocks = m_controller && BlockMode(m_controller->GetViewportMode()) && m_block && zoom >= 1;
  BlockRealign realign;
  realign.kind = m_targetZoom > m_fitZoom && SettingInt(KEY_SMARTZOOM_TYPE) == 2 ? BlockRealign::kBlockZoomIn
                                                                                 : BlockRealign::kAnimation;
  realign.zoom = zoom;
  realign.before = before;
  realign.point = fwPoint(m_pressX, m_pressY);
  realign.shown = fwPoint(m_startScrollX, m_startScrollY);
  if (blocks && before >= 1) {
    int32_t W = 0, H = 0;
    DocumentSize(&W, &H);
    realign.height = int64_t(H) * zoom / before;
    realign.part = BlockPartAt(m_pressX, m_pressY);
  }
  if (m_controller && zoom >= 1) m_controller->SetZoomPercent(zoom);
  m_startZoom = zoom;
  if (blocks && before >= 1) {
    // The planned target was scaled from the old layout; in block mode it is corrected here, once
    // the new zoom is set, and kept from going negative before scrolling.
    int64_t x = m_targetScrollX, y = m_targetScrollY;
    RealignToBlock(&x, &y, realign);
    m_targetScrollX = Narrow(std::max<int64_t>(x, 0));
    m_targetScrollY = Narrow(std::max<int64_t>(y, 0));
  }
  ReleaseRef(m_block);
  m_blockRect.SetRectEmpty();
  ScrollTo(m_targetScrollX, m_targetScrollY);
  ReleaseImage();
  EndDrawing(1);
  return 1;
}

int uiViewport::ZoomToFitWidth(int32_t, int32_t, int32_t) {
  const int32_t fit = m_controller ? m_controller->GetFitWidthPercent() : -1;
  m_fitZoom = fit;
  m_targetZoom = fit;
  if (fit < 1) return 0;
  const int32_t start = ZoomPercent();
  m_startZoom = start;
  // Already at the target zoom, or no valid zoom to scale from: there is nothing to animate or
  // commit.
  if (start == fit || start < 1) return 0;
  int32_t x = 0, y = 0, W = 0, H = 0;
  if (m_controller) m_controller->GetScrollPosition(&x, &y, 0);
  DocumentSize(&W, &H);
  m_startScrollX = x;
  m_startScrollY = y;
  m_targetScrollX = 0;
  int64_t ty = Rescale(y, fit, start);
  // Negative when the scaled page is shorter than the view; the max below then puts the target at
  // 0.
  const int64_t bottom = Rescale(H, fit, start) - ViewHeight();
  if (ty > bottom) ty = bottom;
  m_targetScrollY = Narrow(std::max<int64_t>(ty, 0));
  StartZoomAnimation(8, 4);
  ISystem* system = fw_GetSystem();
  auto now = [system]() {
    uint32_t tick = 0;
    if (system) system->GetTickCount(&tick);
    return tick;
  };
  // The wait for a frame is bounded, so that a tick count that does not
  // move cannot hold the caller for ever.
  uint32_t last = now();
  for (;;) {
    // The unsigned difference stays right when the tick count wraps: 0x10 minus 0xFFFFFFF0 is 32.
    for (int waited = 0; uint32_t(now() - last) < kFrameMs && waited < int(kFrameMs); ++waited) Sleep(1);
    last = now();
    if (!StepZoomAnimation()) break;
    if (system) system->UpdateScreen();
  }
  FinishZoomAnimation();
  return 1;
}

// ------------------------------------------------------------ smart zoom

void uiViewport::SetZoomTarget(int32_t percent) {
  m_targetZoom = percent;
  if (m_startZoom < 1) m_startZoom = ZoomPercent();
  const int64_t start = std::max(m_startZoom, 1);
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const int64_t w = ViewWidth(), h = ViewHeight();
  // Puts the point in the middle of the view: point 300 and scroll 200, from 100 to 200 percent in
  // a view 1000 wide, give 1000 - 500 = 500.
  int64_t x = Rescale(int64_t(m_currentX) + m_startScrollX, percent, start) - w / 2;
  x = std::min(x, Rescale(W, percent, start) - w);
  int64_t y = Rescale(int64_t(m_currentY) + m_startScrollY, percent, start) - h / 2;
  y = std::min(y, Rescale(H, percent, start) - h);
  // The lower limit is applied last, so a page smaller than the view ends at 0 and not at a
  // negative position.
  m_targetScrollX = Narrow(std::max<int64_t>(x, 0));
  m_targetScrollY = Narrow(std::max<int64_t>(y, 0));
}

void uiViewport::ComputeBlockScroll(int32_t zoom, float scale) {
  // The divisions here need m_startZoom to be at least 1, which SmartZoomToBlock checks before
  // calling.
  const float s0 = float(m_startZoom) * 0.01f;
  const int32_t w = ViewWidth(), h = ViewHeight();
  int32_t W = 0, H = 0, rawX = 0, rawY = 0;
  DocumentSize(&W, &H);
  RawScroll(&rawX, &rawY);
  const float bw = float(m_blockRect.Width()) / s0 * scale, bh = float(m_blockRect.Height()) / s0 * scale;
  const float mx = (float(w) - bw) / 2, my = (float(h) - bh) / 2;
  const int32_t position = SettingInt(KEY_SMARTZOOM_POS);
  auto axis = [&](float margin, int32_t point, int32_t startScroll, int32_t edge, int32_t core, int32_t view) {
    // A negative margin means the scaled block is larger than the view. Centring it could push the
    // pressed point out of sight, so the point is centred instead.
    if (margin < 0) return double(int64_t(point) + startScroll) * zoom / m_startZoom - view / 2;
    const double at = double(int64_t(edge) + core) / s0 * scale;
    // Position 0 centres the block, 1 puts its edge at the view's edge, and other values go to the
    // page's start.
    if (position == 0) return at - margin;
    if (position == 1) return at;
    return 0.0;
  };
  double x = axis(mx, m_currentX, m_startScrollX, m_blockRect.left, rawX, w);
  double y = axis(my, m_currentY, m_startScrollY, m_blockRect.top, rawY, h);
  x = std::min(x, double(int64_t(W) * zoom / m_startZoom - w));
  y = std::min(y, double(int64_t(H) * zoom / m_startZoom - h));
  m_targetScrollX = Narrow(int64_t(std::max(x, 0.0)));
  m_targetScrollY = Narrow(int64_t(std::max(y, 0.0)));
}

bool uiViewport::SmartZoomToBlock() {
  if (m_blockRect.IsRectEmpty() && !FindBlockAt(m_pressX, m_pressY)) return false;
  // The zoom divides by the block's width and the start zoom.
  if (m_blockRect.Width() <= 0 || m_startZoom < 1 || !m_controller) return false;
  // The block is to fill 95 percent of the view's width. At 100 percent, a block of 400 in a view
  // of 1000 gives 2.375, which the minimum below raises to 2.5, or 250 percent.
  float scale = float(m_startZoom) * 0.01f * float(ViewWidth()) / float(m_blockRect.Width()) * 0.95f;
  scale = std::max(scale, 2.5f);
  int32_t zoom = int32_t(scale * 100.0f);
  const int32_t fixed = m_controller->GetFixedZoomPercent();
  if (zoom < fixed) {
    zoom = int32_t(1.5 * fixed);
    scale = float(zoom) * 0.01f;
  }
  const int32_t most = SettingInt(KEY_SMARTZOOM_IN_MAX_RATE);
  if (zoom > most) {
    zoom = most;
    scale = float(zoom) * 0.01f;
  }
  if (zoom < int32_t(1.5 * m_fitZoom) && m_controller->MetaZoom() < 1) zoom = int32_t(1.5 * m_fitZoom);
  m_targetZoom = zoom;
  ComputeBlockScroll(zoom, scale);
  return true;
}

int uiViewport::SmartZoom() {
  if (!SettingOn(KEY_SMARTZOOM) || !m_controller) return 0;
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  if (W < 1) return 0;
  int32_t x = 0, y = 0;
  m_controller->GetScrollPosition(&x, &y, 0);
  m_startScrollX = x;
  m_startScrollY = y;
  m_startZoom = ZoomPercent();
  if (m_startZoom < 1) return 0;
  ReleaseRef(m_block);
  m_blockRect.SetRectEmpty();
  const bool blocks = BlockMode(m_controller->GetViewportMode());
  if (blocks) FindBlockAt(m_pressX, m_pressY);
  m_fitZoom = m_controller->GetFitWidthPercent();
  const int32_t fixed = m_controller->GetFixedZoomPercent();
  // Below the fixed zoom or exactly at fit-to-width, the call zooms in; from any other zoom it
  // goes back to fit-to-width.
  if (m_startZoom < fixed || m_startZoom == m_fitZoom) {
    if (SettingInt(KEY_SMARTZOOM_TYPE) != 1) {
      if (!SmartZoomToBlock()) SetZoomTarget(int32_t(1.5 * SettingInt(KEY_ZOOM_IN_FIX_RATE)));
    } else {
      int32_t rate = SettingInt(KEY_ZOOM_IN_FIX_RATE);
      // A rate equal to the fit zoom could leave nothing to zoom, so it is raised by half: 100
      // becomes 150.
      if (rate == m_fitZoom) rate = int32_t(1.5 * rate);
      SetZoomTarget(rate);
    }
  } else {
    const int32_t target = m_fitZoom;
    m_targetZoom = target;
    const int64_t w = ViewWidth(), h = ViewHeight();
    // Unlike SetZoomTarget, this keeps the point where it is in the view: point 300 and scroll
    // 1000, from 200 to 100 percent, give 650 - 300 = 350.
    int64_t tx = Rescale(int64_t(m_currentX) + x, target, m_startZoom) - m_currentX;
    tx = std::min(tx, Rescale(W, target, m_startZoom) - w);
    int64_t ty = Rescale(int64_t(m_currentY) + y, target, m_startZoom) - m_currentY;
    ty = std::min(ty, Rescale(H, target, m_startZoom) - h);
    m_targetScrollX = Narrow(std::max<int64_t>(tx, 0));
    m_targetScrollY = Narrow(std::max<int64_t>(ty, 0));
  }
  StartZoomAnimation(8, 4);
  // SmartZoomToBlock may have looked up a block outside the block modes just to choose the target.
  // In the block modes it is kept, because FinishZoomAnimation realigns to it.
  if (!blocks) {
    ReleaseRef(m_block);
    m_blockRect.SetRectEmpty();
  }
  return 1;
}
