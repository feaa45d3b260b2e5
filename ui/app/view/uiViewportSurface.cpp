// The viewport's surface: its size and place on the page, its render area
// and how that grows strip by strip on a timer while the screen is
// untouched; and the drawing paths used when the surface cannot cover the
// view (the window snapshot with strips rendered by the core, the checker
// tiles).
#include <algorithm>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwSeek.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiViewportInternal.h"
#include "ui/app/view/uiWebView.h"

using namespace ui_viewport;

namespace {

// The failure code (low 20 bits) with which the pointer check asks for the
// step to be deferred through the port.
constexpr uint32_t kDeferCode = 0x60108;
// The display information kind that names the pixel format.
constexpr uint32_t kDisplayFormat = 5;

// The caller owns the one reference returned: CreateSnapshot keeps it in m_snapshot,
// BuildTileImage releases it once it has the image. Null means the object could not be made or
// lacks the interface.
IWindowSnapshot* NewSnapshot(int32_t width, int32_t height) {
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW_SNAPSHOT)) return nullptr;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_WINDOW_SNAPSHOT, &itf);
  auto* snapshot = static_cast<IWindowSnapshot*>(static_cast<IBase*>(itf));
  if (!snapshot) return nullptr;
  const fwSize size(width, height);
  snapshot->Create(&size, 0);
  return snapshot;
}

// The centred start of a span of `span` pixels around a view of `view` at
// scroll position `scroll` on a document of `size`.
int32_t CentredStart(int32_t scroll, int32_t span, int32_t view, int32_t size) {
  // The spare length is split evenly on both sides of the view: scroll 500, span 1200, view 800
  // gives 500 - 200 = 300. A span shorter than the view starts from 0 here.
  int64_t x = span >= view ? int64_t(scroll) - (int64_t(span) - view) / 2 : 0;
  // Near the end the span is pushed back to finish at the document's edge: from 2000, a span of
  // 1200 on a size of 3000 starts at 1800. The clamp to zero must come last, so that a span longer
  // than the document starts at 0 and not at a negative position.
  if (x + span > size) x = int64_t(size) - span;
  return Narrow(std::max<int64_t>(x, 0));
}

}  // namespace

// ------------------------------------------------------------ creation

void uiViewport::CreateOverlay() {
  // Made at most once. m_overlay is set only after every step has succeeded, so a failed attempt
  // leaves it null and a later call tries again.
  if (m_overlay) return;
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_WINDOW)) return;
  mwWindow* window = mw_WindowOf(object.Get());
  if (!window) return;
  const fwRect rect(0, 0, fw_SystemValue(SYSVAL_CLIENT_WIDTH), fw_SystemValue(SYSVAL_CLIENT_HEIGHT));
  if (fw_Failed(window->Create(MWS_NOCLIP, &rect, nullptr, reinterpret_cast<uintptr_t>(this)))) return;
  window->Show(0, 0);
  // m_overlay keeps a reference of its own, apart from the one held by the local `object`.
  window->AddRef();
  m_overlay = window;
}

// An existing snapshot is kept whatever size is asked for; ClearSnapshot does the resizing. The
// canvas and the image are fetched separately and either may stay null, so the drawing code tests
// each one.
void uiViewport::CreateSnapshot(int32_t width, int32_t height) {
  if (m_snapshot) return;
  m_snapshot = NewSnapshot(width, height);
  if (!m_snapshot) return;
  mwCanvas* canvas = nullptr;
  m_snapshot->GetCanvas(&canvas);
  m_snapshotCanvas = canvas;
  m_snapshot->GetImage(&m_snapshotImage);
}

void uiViewport::BuildTileImage() {
  // The old tile goes first, so any failure below leaves m_tileImage null, which DrawTiles reports
  // as 3.
  ReleaseRef(m_tileImage);
  IWindowSnapshot* snapshot = NewSnapshot(kTileSize, kTileSize);
  if (!snapshot) return;
  snapshot->GetImage(&m_tileImage);
  snapshot->Release();
  if (!m_tileImage) return;
  uintptr_t format = 0;
  ISystem* system = fw_GetSystem();
  if (system) system->GetDisplayInfo(kDisplayFormat, &format);
  // Any format other than 555, including the 0 left when there is no system object, takes the 565
  // grey.
  const uint16_t grey = format == 555 ? kTileGrey555 : kTileGrey565;
  // The pixels as a stream (one reference).
  mwMemoryStreamEx* pixels = nullptr;
  if (fw_Failed(static_cast<gxImage*>(m_tileImage)->GetBitmap(&pixels)) || !pixels) {
    ReleaseRef(m_tileImage);
    return;
  }
  mwBitmapFormat layout = {};
  pixels->GetFormat(&layout);
  // A bitmap smaller than the tile is refused before anything is written; `written` then stays
  // false and the image is dropped at the end.
  bool written = layout.width >= kTileSize && layout.height >= kTileSize;
  uint16_t piece[kTileSquare];
  for (int32_t row = 0; row < kTileSize && written; ++row) {
    // Each row is sought from the start because rowBytes may be more than the 180 bytes of pixels
    // a row of 90 takes; writing straight on would then skew the pattern.
    written = fw_Succeeded(pixels->Seek(MW_SEEK_START, row * layout.rowBytes));
    const bool greyFirst = (row / kTileSquare) % 2 == 0;
    for (int32_t column = 0; column < kTileSize / kTileSquare && written; ++column) {
      // Squares alternate along both axes. Row 20 lies in the second band (20 / 15 = 1), so
      // greyFirst is false: column 0 is white and column 1 grey, the reverse of rows 0 to 14.
      std::fill(piece, piece + kTileSquare, ((column % 2 == 0) == greyFirst) ? grey : kTileWhite);
      int32_t done = 0;
      // A short write counts as a failure too, so a partly filled tile is never kept.
      written = fw_Succeeded(pixels->Write(piece, int32_t(sizeof piece), &done)) && done == int32_t(sizeof piece);
    }
  }
  pixels->Release();
  if (!written) ReleaseRef(m_tileImage);
}

void uiViewport::ClearSnapshot() {
  if (!m_snapshot || !m_controller) return;
  const int32_t w = ViewWidth(), h = ViewHeight();
  const fwSize size(w, h);
  m_snapshot->Resize(&size);
  // An empty valid rectangle makes the next DrawFromCore rebuild the whole view instead of
  // scrolling old pixels. It is set before the canvas test so that it holds even without a canvas.
  m_snapshotValid.SetRectEmpty();
  if (!m_snapshotCanvas) return;
  const fwRect all(0, 0, w, h);
  m_snapshotCanvas->SetClipRect(&all);
  FillRect(m_snapshotCanvas, all, BackgroundColour());
  m_snapshotCanvas->ResetClipRect();
}

uint32_t uiViewport::BackgroundColour() const {
  uint32_t colour = 0xFFFFFFu;
  if (IEngineView* view = CoreView()) {
    // The colour is set to white again on failure, in case the call changed it before failing.
    if (fw_Failed(view->GetBackgroundColor(&colour))) colour = 0xFFFFFFu;
  }
  return colour;
}

// ------------------------------------------------------------ rectangles

fwRect uiViewport::SurfaceRect() const {
  // In page coordinates. Without a surface the result is an empty rectangle at (0, 0), which the
  // callers' comparisons and intersections accept.
  int32_t x = 0, y = 0, w = 0, h = 0;
  if (m_surface) {
    m_surface->GetOrigin(&x, &y);
    m_surface->GetSize(&w, &h);
  }
  return fwRect(fwPoint(x, y), fwSize(w, h));
}

fwRect uiViewport::RenderArea() const {
  // The render offset is relative to the surface, so the surface's origin is added to give page
  // coordinates: origin 300, offset 200 and width 800 cover columns 500 to 1300.
  int32_t x = 0, y = 0, ox = 0, oy = 0, w = 0, h = 0;
  if (m_surface) {
    m_surface->GetOrigin(&x, &y);
    m_surface->GetRenderOffset(&ox, &oy);
    m_surface->GetRenderSize(&w, &h);
  }
  return fwRect(fwPoint(Add(x, ox), Add(y, oy)), fwSize(w, h));
}

fwRect uiViewport::VisibleArea() const {
  // The result is not clipped and can reach outside the document, so callers pass it through
  // ClipToDocument where that matters.
  return fwRect(fwPoint(Sub(m_originX, m_offsetX), Sub(m_originY, m_offsetY)), fwSize(ViewWidth(), ViewHeight()));
}

fwPoint uiViewport::GetCentredSurfaceOrigin() const {
  int32_t sx = 0, sy = 0, W = 0, H = 0, sw = 0, sh = 0;
  RawScroll(&sx, &sy);
  DocumentSize(&W, &H);
  // The size is read from the surface itself, so a resize has to come before this call.
  if (m_surface) m_surface->GetSize(&sw, &sh);
  return fwPoint(CentredStart(sx, sw, ViewWidth(), W), CentredStart(sy, sh, ViewHeight(), H));
}

fwPoint uiViewport::GetCentredRenderOffset(int32_t renderWidth, int32_t renderHeight) const {
  int32_t sx = 0, sy = 0, W = 0, H = 0, ox = 0, oy = 0;
  RawScroll(&sx, &sy);
  DocumentSize(&W, &H);
  // The area is centred on the page first and then made relative to the surface's present origin.
  // Set that origin before calling, as RefreshSurface does, or the offset belongs to the old
  // place.
  if (m_surface) m_surface->GetOrigin(&ox, &oy);
  return fwPoint(Sub(CentredStart(sx, renderWidth, ViewWidth(), W), ox),
                 Sub(CentredStart(sy, renderHeight, ViewHeight(), H), oy));
}

// Splits the view into what the surface covers, using three coordinate systems: `covered` is on
// the page, `destination` in the view and `source` in the surface. With surface columns 300 to
// 1500 and visible columns 200 to 1000, covered is 300 to 1000, destination 100 and source 0. Each
// output pointer may be null. The result is 1 when no visible part of the document is missing.
int uiViewport::GetVisiblePart(const fwRect& visible, fwRect* covered, fwPoint* destination, fwPoint* source) const {
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const fwRect surface = SurfaceRect();
  const fwRect limited(std::max(surface.left, 0), std::max(surface.top, 0),
                       std::min(surface.right, std::max(W, ViewWidth())),
                       std::min(surface.bottom, std::max(H, ViewHeight())));
  const fwRect clipped = ClipToDocument(visible, W, H);
  const fwRect part = Intersect(limited, clipped);
  if (covered) *covered = part;
  if (destination) {
    *destination = part.IsRectEmpty() ? fwPoint(Sub(surface.left, visible.left), Sub(surface.top, visible.top))
                                      : fwPoint(Sub(part.left, visible.left), Sub(part.top, visible.top));
  }
  if (source) {
    *source = part.IsRectEmpty() ? fwPoint(std::max(Sub(visible.left, surface.left), 0),
                                           std::max(Sub(visible.top, surface.top), 0))
                                 : fwPoint(Sub(part.left, surface.left), Sub(part.top, surface.top));
  }
  // A view that shows nothing of the document lacks nothing, so it counts as covered.
  if (clipped.IsRectEmpty()) return part.IsRectEmpty() ? 1 : 0;
  return part == clipped ? 1 : 0;
}

int uiViewport::IsInRenderArea(const fwRect& visible) const {
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const fwRect clipped = ClipToDocument(visible, W, H);
  // As in GetVisiblePart, a view wholly outside the document needs no rendering and counts as
  // inside.
  if (clipped.IsRectEmpty()) return 1;
  return Intersect(clipped, RenderArea()) == clipped ? 1 : 0;
}

// ------------------------------------------------------------ surface size

int uiViewport::UpdateSurfaceSize() {
  if (!m_surface) return 0;
  int32_t W = 0, H = 0, cw = 0, ch = 0;
  DocumentSize(&W, &H);
  m_surface->GetSize(&cw, &ch);
  const int32_t w = ViewWidth(), h = ViewHeight();
  // An empty view gives no size to scale from: the surface stays as it is.
  if (w < 1 || h < 1) return 0;
  // Both settings are percentages of the view; 64-bit arithmetic keeps the products below from
  // overflowing.
  const int64_t px = SettingInt(KEY_SURFACE_SIZE_X), py = SettingInt(KEY_SURFACE_SIZE_Y);
  int64_t width = px * w / 100, height = py * h / 100;
  // A document narrower than the wanted surface gives up the unused width and gains height,
  // keeping the pixel count about the same. At 200 and 300 percent of an 800 x 600 view the
  // surface is 1600 x 1800; for a document 1000 wide it becomes 1000 x 2880, before the height
  // limit below.
  if (W < width) {
    const int64_t narrow = std::max(w, W);
    height = height * width / narrow;
    width = narrow;
  }
  // No taller than the document, but never shorter than the view; the outer max wins when the
  // document is shorter than the view.
  height = std::max<int64_t>(std::min<int64_t>(height, H), h);
  if (width == cw && height == ch) return 0;
  if (!SettingOn(KEY_SURFACE_UPDATE_GRADUALLY)) {
    ResizeSurface(Narrow(width), Narrow(height), 1);
    LimitRenderHeight();
  } else {
    // No refresh here, because RefreshSurface places the origin itself and renders just a
    // view-sized part, leaving the rest to the timer steps.
    ResizeSurface(Narrow(width), Narrow(height), 0);
    RefreshSurface(0);
  }
  return 1;
}

int uiViewport::ResizeSurface(int32_t width, int32_t height, uint8_t refresh) {
  if (m_overlay && m_controller) {
    const fwRect view = m_controller->ViewRect();
    m_overlay->MoveWindow(view.left, view.top, fw_SystemValue(SYSVAL_CLIENT_WIDTH), fw_SystemValue(SYSVAL_CLIENT_HEIGHT), 1);
  }
  if (!m_surface) return 1;
  m_surface->Resize(width, height);
  if (refresh) {
    // Computed after Resize, since centring reads the new size from the surface.
    const fwPoint origin = GetCentredSurfaceOrigin();
    m_surface->SetOrigin(origin.x, origin.y, 0);
    m_surface->Update();
  }
  return 1;
}

void uiViewport::LimitRenderHeight() {
  if (!m_surface) return;
  // The setting is a percentage of the client height: 150 on a height of 800 allows 1200 rows. A
  // taller surface keeps its size, and only the area marked as rendered is cut down and centred on
  // the view.
  const int64_t most = int64_t(SettingInt(KEY_SURFACE_UPDATE_MAX_HEIGHT)) * fw_SystemValue(SYSVAL_CLIENT_HEIGHT) / 100;
  int32_t sw = 0, sh = 0;
  m_surface->GetSize(&sw, &sh);
  if (sh <= most) return;
  const fwPoint offset = GetCentredRenderOffset(sw, Narrow(most));
  m_surface->SetRenderOffset(offset.x, offset.y);
  m_surface->SetRenderSize(sw, Narrow(most));
}

// ------------------------------------------------------------ rendering

void uiViewport::PaintPage(ICanvas* canvas, const fwRect& page, int32_t x, int32_t y) {
  IEngineView* view = CoreView();
  // `page` is in page coordinates, while x and y are the place on the canvas for its top left
  // corner.
  if (!view || !canvas || page.IsRectEmpty()) return;
  view->PaintRect(canvas, &page, x, y);
}

void uiViewport::ScrollSurfacePixels(int32_t dy) {
  if (!m_surface || dy == 0) return;
  IBase* object = nullptr;
  // GetCanvas hands over a reference, which has to be released after the move.
  if (fw_Failed(m_surface->GetCanvas(&object)) || !object) return;
  auto* canvas = static_cast<ICanvas*>(object);
  // Content moves up when the origin moves down the page.
  if (dy > 0) canvas->ScrollAreaClipped(0, dy, 0, 0, nullptr, 0);
  else canvas->ScrollAreaClipped(0, 0, 0, -dy, nullptr, 0);
  object->Release();
}

// Brings the surface to the view in one of three ways. With `gradual` 1 and the view already
// rendered, the surface stays put. If only rows have shifted, rendered pixels are moved and the
// missing bands painted. Otherwise a view-sized area is rendered anew. Whatever remains is left to
// ScheduleUpdate.
void uiViewport::RefreshSurface(uint8_t gradual) {
  if (!m_surface) return;
  int32_t W = 0, H = 0, sw = 0, sh = 0;
  DocumentSize(&W, &H);
  m_surface->GetSize(&sw, &sh);
  // Both rectangles are taken before SetOrigin, because SurfaceRect and RenderArea follow the
  // origin and would afterwards describe the old pixels wrongly.
  const fwRect oldSurface = SurfaceRect();
  const fwRect render = RenderArea();
  const fwRect visible = ClipToDocument(VisibleArea(), W, H);
  auto partial = [this]() {
    const fwRect s = SurfaceRect(), r = RenderArea();
    return r.Width() < s.Width() || r.Height() < s.Height();
  };
  if (gradual == 1 && (visible.IsRectEmpty() || Contains(render, visible))) {
    if (partial()) ScheduleUpdate();
    ReleaseImage();
    return;
  }
  const fwPoint origin = GetCentredSurfaceOrigin();
  m_surface->SetOrigin(origin.x, origin.y, 0);
  const fwRect surface = SurfaceRect();
  const fwRect shown = Intersect(visible, surface);
  // Moving rows is valid only if every column stays right: the document fits the surface's width,
  // the rendered area spans all of it and the left edge has not changed.
  if (W <= sw && gradual == 1 && !shown.IsRectEmpty() && render.Width() == sw && surface.left == oldSurface.left) {
    // The columns stay: move the rendered rows with the origin and render
    // only what the view needs beyond them.
    const int32_t dy = Sub(surface.top, oldSurface.top);
    ScrollSurfacePixels(dy);
    // The pixels move but still show the same part of the page, so the old render area, cut to the
    // new surface, says what survives.
    fwRect kept = Intersect(render, surface);
    fwRect area = shown;
    // The render area is a single rectangle, so kept and shown rows must overlap or touch; a gap
    // would be marked as rendered without being painted. Kept rows 500 to 1300 and shown rows 900
    // to 1700 give an area of 500 to 1700, with only 1300 to 1700 to paint. With a gap the kept
    // rows are given up.
    if (!kept.IsRectEmpty() && kept.top <= shown.bottom && shown.top <= kept.bottom) {
      area = fwRect(surface.left, std::min(kept.top, shown.top), surface.right, std::max(kept.bottom, shown.bottom));
    } else {
      kept.SetRectEmpty();
      area = fwRect(surface.left, shown.top, surface.right, shown.bottom);
    }
    m_surface->SetRenderOffset(Sub(area.left, surface.left), Sub(area.top, surface.top));
    m_surface->SetRenderSize(std::min(area.Width(), sw), std::min(area.Height(), sh));
    IBase* object = nullptr;
    if (fw_Succeeded(m_surface->GetCanvas(&object)) && object) {
      auto* canvas = static_cast<ICanvas*>(object);
      const fwRect bands[2] = {
          kept.IsRectEmpty() ? area : fwRect(area.left, area.top, area.right, kept.top),
          kept.IsRectEmpty() ? fwRect() : fwRect(area.left, kept.bottom, area.right, area.bottom)};
      for (const fwRect& band : bands) {
        if (band.IsRectEmpty()) continue;
        PaintPage(canvas, band, Sub(band.left, surface.left), Sub(band.top, surface.top));
      }
      object->Release();
    }
  } else {
    const int32_t rw = std::min(ViewWidth(), sw), rh = std::min(ViewHeight(), sh);
    // This relies on the origin set above, since the offset is relative to it.
    const fwPoint offset = GetCentredRenderOffset(rw, rh);
    m_surface->SetRenderOffset(offset.x, offset.y);
    m_surface->SetRenderSize(rw, rh);
    m_surface->Update();
  }
  if (partial()) ScheduleUpdate();
}

// Grows the render area to take in `page` and paints only what is added. The area stays one
// rectangle inside the surface, and parts of the request outside the document are ignored.
void uiViewport::RenderRegion(const fwRect& page) {
  if (!m_surface) return;
  const fwRect surface = SurfaceRect();
  fwRect render = RenderArea();
  if (render == surface) return;
  int32_t W = 0, H = 0;
  DocumentSize(&W, &H);
  const fwRect request = ClipToDocument(page, W, H);
  if (request.IsRectEmpty() || Contains(render, request)) return;
  fwRect bands[4];
  int count = 0;
  if (SettingOn(KEY_SURFACE_UPDATE_GRADUALLY)) {
    if (request.right > render.right) render.right = std::min(request.right, surface.right);
    if (request.left < render.left) render.left = std::max(request.left, surface.left);
    if (request.bottom > render.bottom) render.bottom = std::min(request.bottom, surface.bottom);
    if (request.top < render.top) render.top = std::max(request.top, surface.top);
    // In gradual mode the area grows just as far as the request. UpdateStep passes strips that lie
    // flush against the render area and match its full height or width, so area and strip together
    // form a rectangle.
    bands[count++] = Intersect(request, render);
  } else {
    // Otherwise each side that falls short is extended to the surface's edge. The side bands use
    // the old height and the later bands the widened left and right, so corners are painted once:
    // on a 1600 x 1800 surface rendered in columns 400 to 1200 and rows 0 to 1200, growing right
    // and down paints 1200 to 1600 by 0 to 1200, then 400 to 1600 by 1200 to 1800.
    if (request.right > render.right) {
      bands[count++] = fwRect(render.right, render.top, surface.right, render.bottom);
      render.right = surface.right;
    }
    if (request.left < render.left) {
      bands[count++] = fwRect(surface.left, render.top, render.left, render.bottom);
      render.left = surface.left;
    }
    if (request.bottom > render.bottom) {
      bands[count++] = fwRect(render.left, render.bottom, render.right, surface.bottom);
      render.bottom = surface.bottom;
    }
    if (request.top < render.top) {
      bands[count++] = fwRect(render.left, surface.top, render.right, render.top);
      render.top = surface.top;
    }
  }
  m_surface->SetRenderOffset(Sub(render.left, surface.left), Sub(render.top, surface.top));
  m_surface->SetRenderSize(render.Width(), render.Height());
  IBase* object = nullptr;
  if (fw_Failed(m_surface->GetCanvas(&object)) || !object) return;
  auto* canvas = static_cast<ICanvas*>(object);
  for (int i = 0; i < count; ++i) {
    // A band can come out empty when the request lies past the surface; PaintPage then does
    // nothing.
    const fwRect band = Intersect(bands[i], surface);
    PaintPage(canvas, band, Sub(band.left, surface.left), Sub(band.top, surface.top));
  }
  object->Release();
}

// ------------------------------------------------------------ gradual update

void uiViewport::ScheduleUpdate() {
  const int32_t interval = SettingInt(KEY_UPDATE_SURFACE_INTERVAL);
  // A positive interval arms the timer for the next step; zero or less runs the steps at once in
  // the loop below.
  if (interval > 0) {
    if (!m_timer.Start(uint32_t(interval), &uiViewport::OnUpdateTimerThunk, this, 0)) return;
    m_timerRunning = true;
    return;
  }
  // All steps back to back: a step scheduled from inside a step runs after
  // it returns, so the stack stays flat however many steps there are.
  if (m_stepping) {
    m_stepAgain = true;
    return;
  }
  m_stepping = true;
  do {
    // Cleared before each step, so the loop goes on only if that very step called ScheduleUpdate
    // again. A step that finishes, or gives way to a waiting press, ends it.
    m_stepAgain = false;
    OnUpdateTimer();
  } while (m_stepAgain);
  m_stepping = false;
}

fwResult uiViewport::OnUpdateTimerThunk(void* context) {
  if (context) static_cast<uiViewport*>(context)->OnUpdateTimer();
  return FW_OK;
}

void uiViewport::OnUpdateTimer() {
  // Stopped first, so that every early return leaves no timer running; UpdateStep arms it again if
  // there is more to do.
  StopUpdateTimer();
  fwEvent record = {EV_MOUSE_DOWN, 0, 0, 0};
  ISystem* system = fw_GetSystem();
  const fwResult answer = system ? system->IsPointerEventPending(&record) : FW_FAIL;
  if (fw_Succeeded(answer)) return;  // a press waits: the gesture that follows restarts the updates
  if ((answer & 0xFFFFFu) == kDeferCode) {
    ui_PortQueueCall(&record, &uiViewport::OnQueuedUpdate, this);
    return;
  }
  UpdateStep();
}

fwResult uiViewport::OnQueuedUpdate(void* record, void* context) {
  auto* viewport = static_cast<uiViewport*>(context);
  if (!viewport) return FW_FAIL;
  ISystem* system = fw_GetSystem();
  int mark = 0;
  // The address of a local marks the stack base for the duration of the step. It is set back to 0
  // below, and the only earlier return comes before it is set.
  if (system) system->SetStackBase(reinterpret_cast<uintptr_t>(&mark));
  const uint32_t id = record ? static_cast<fwEvent*>(record)->id : 0;
  // OnUpdateTimer queues a mouse-down record, which leads to the step; a missing record or another
  // kind of event ends the updates instead.
  if (id == EV_MOUSE_DOWN || id == EV_MOUSE_UP || id == EV_MOUSE_MOVE) viewport->UpdateStep();
  else viewport->StopUpdateTimer();
  if (system) system->SetStackBase(0);
  return FW_OK;
}

// Renders one strip next to the render area and schedules the next. Width is completed before
// height, so each strip can span the area's whole other dimension.
void uiViewport::UpdateStep() {
  const fwRect surface = SurfaceRect();
  const fwRect render = RenderArea();
  fwRect next = render;
  if (render.Width() < surface.Width()) {
    const int32_t a = Narrow(int64_t(SettingInt(KEY_UPDATE_SURFACE_AMOUNT_X)) * ViewWidth() / 100);
    // The side with more left to render goes first, and a tie goes to the left. With surface
    // columns 0 to 1600, rendered columns 400 to 1200 and a step of 200, the first strip is 200 to
    // 400 and the next, with 200 left against 400, is 1200 to 1400.
    if (Sub(render.left, surface.left) < Sub(surface.right, render.right)) {
      next.left = render.right;
      next.right = std::min(Add(render.right, a), surface.right);
    } else {
      next.left = std::max(Sub(render.left, a), surface.left);
      next.right = render.left;
    }
  } else if (render.Height() < surface.Height()) {
    const int32_t a = Narrow(int64_t(SettingInt(KEY_UPDATE_SURFACE_AMOUNT_Y)) * ViewHeight() / 100);
    // The same choice for rows: the larger remainder wins and a tie goes to the top.
    if (Sub(render.top, surface.top) < Sub(surface.bottom, render.bottom)) {
      next.top = render.bottom;
      next.bottom = std::min(Add(render.bottom, a), surface.bottom);
    } else {
      next.top = std::max(Sub(render.top, a), surface.top);
      next.bottom = render.top;
    }
  } else {
    StopUpdateTimer();
    return;
  }
  RenderRegion(next);
  // A step that could not grow the render area (the rest of the surface
  // lies beyond the document, or a step of no size) ends the updates
  // instead of repeating itself for ever.
  if (RenderArea() == render) {
    StopUpdateTimer();
    return;
  }
  ScheduleUpdate();
}

void uiViewport::StopUpdateTimer() {
  m_timer.Stop();
  m_timerRunning = false;
}

// ------------------------------------------------------------ drawing paths

void uiViewport::ScrollSnapshot(int32_t dx, int32_t dy) {
  // Positive distances move the picture right and down, which opens the strips that
  // GetExposedStrips returns at the left and top. With no valid pixels there is nothing worth
  // moving.
  if (!m_snapshotCanvas || m_snapshotValid.IsRectEmpty()) return;
  const fwRect area(0, 0, ViewWidth(), ViewHeight());
  if (dx > 0) m_snapshotCanvas->ScrollAreaClipped(0, 0, dx, 0, &area, 0);
  else if (dx < 0) m_snapshotCanvas->ScrollAreaClipped(-dx, 0, 0, 0, &area, 0);
  if (dy > 0) m_snapshotCanvas->ScrollAreaClipped(0, 0, 0, dy, &area, 0);
  else if (dy < 0) m_snapshotCanvas->ScrollAreaClipped(0, -dy, 0, 0, &area, 0);
}

int uiViewport::GetExposedStrips(const fwRect& visible, int32_t dx, int32_t dy, fwRect strips[2]) const {
  // At far positions DrawFromCore does not scroll the snapshot, so the whole view counts as
  // exposed.
  if (visible.left >= kFarPosition || visible.top >= kFarPosition) {
    strips[0] = visible;
    return 1;
  }
  int count = 0;
  // Limited to the view, so a long jump exposes it once and no more: dx of -1000 on an 800-wide
  // view gives the full 800. With dx -50 and visible columns 200 to 1000, the strip is 950 to
  // 1000.
  const int32_t mx = std::min(std::abs(dx), visible.Width()), my = std::min(std::abs(dy), visible.Height());
  if (dx > 0) strips[count++] = fwRect(visible.left, visible.top, Add(visible.left, mx), visible.bottom);
  else if (dx < 0) strips[count++] = fwRect(Sub(visible.right, mx), visible.top, visible.right, visible.bottom);
  // A diagonal move yields two strips that share a corner, which is simply painted twice.
  if (dy > 0) strips[count++] = fwRect(visible.left, visible.top, visible.right, Add(visible.top, my));
  else if (dy < 0) strips[count++] = fwRect(visible.left, Sub(visible.bottom, my), visible.right, visible.bottom);
  return count;
}

void uiViewport::DrawFromCore(int32_t dx, int32_t dy) {
  if (!m_snapshot) {
    // Made now as Init would have made it, then sized to the view and
    // cleared as a new page's snapshot is.
    CreateSnapshot(m_snapshotSize.width, m_snapshotSize.height);
    ClearSnapshot();
  }
  // Must precede VisibleArea, which works from the stored origin.
  ReadSurfaceOrigin();
  const fwRect visible = VisibleArea();
  // If the snapshot already holds the whole view, scrolling and rendering are skipped and it is
  // only copied to the canvas below.
  if (m_snapshotCanvas && m_snapshotImage && !Contains(m_snapshotValid, visible)) {
    int32_t W = 0, H = 0;
    DocumentSize(&W, &H);
    const bool far = visible.left >= kFarPosition || visible.top >= kFarPosition;
    if ((dx || dy) && !far) ScrollSnapshot(dx, dy);
    fwRect strips[4];
    int count = 0;
    if (m_snapshotValid.IsRectEmpty()) {
      // Nothing to move: start from what the held image covers, and have
      // the core render the rest of the view.
      fwRect covered;
      fwPoint destination, source;
      GetVisiblePart(visible, &covered, &destination, &source);
      m_snapshotCanvas->SetZoom(100);
      const fwRect all(0, 0, visible.Width(), visible.Height());
      FillRect(m_snapshotCanvas, all, BackgroundColour());
      if (m_heldImage && !covered.IsRectEmpty()) {
        const fwSize size = covered.Size();
        m_snapshotCanvas->DrawImage(m_heldImage, &destination, &size, nullptr, nullptr, source.x, source.y);
      }
      if (covered.IsRectEmpty()) {
        strips[count++] = visible;
      } else {
        // The four strips frame the covered part without overlapping: top and bottom take the full
        // width, left and right only the rows between. For a view of 800 x 600 at (0, 0) with
        // columns 100 to 800 and rows 0 to 500 covered, that leaves rows 500 to 600 and columns 0
        // to 100; the empty strips are skipped.
        strips[count++] = fwRect(visible.left, visible.top, visible.right, covered.top);
        strips[count++] = fwRect(visible.left, covered.bottom, visible.right, visible.bottom);
        strips[count++] = fwRect(visible.left, covered.top, covered.left, covered.bottom);
        strips[count++] = fwRect(covered.right, covered.top, visible.right, covered.bottom);
      }
    } else {
      count = GetExposedStrips(visible, dx, dy, strips);
    }
    for (int i = 0; i < count; ++i) {
      const fwRect& strip = strips[i];
      if (strip.IsRectEmpty()) continue;
      // What lies beyond the document's right or bottom edge takes the
      // page's background.
      if (strip.right > W || strip.bottom > H) {
        m_snapshotCanvas->SetZoom(100);
        const fwRect local(Sub(strip.left, visible.left), Sub(strip.top, visible.top), Sub(strip.right, visible.left),
                           Sub(strip.bottom, visible.top));
        FillRect(m_snapshotCanvas, local, BackgroundColour());
      }
      // The core is given only the part inside the document. Its place is measured from the view's
      // corner, not the strip's, because the snapshot represents the whole view.
      const fwRect page = ClipToDocument(strip, W, H);
      if (!page.IsRectEmpty())
        PaintPage(m_snapshotCanvas, page, Sub(page.left, visible.left), Sub(page.top, visible.top));
    }
  }
  if (m_snapshotImage && m_canvas) {
    const fwPoint at(0, 0);
    const fwSize size(visible.Width(), visible.Height());
    m_canvas->DrawImage(m_snapshotImage, &at, &size, nullptr, nullptr, 0, 0);
  }
  // Remembered in page coordinates, so the next call can tell whether the snapshot still serves or
  // has to be moved.
  m_snapshotValid = visible;
}

int uiViewport::DrawTiles(ICanvas* canvas, const fwRect* around) {
  // The result is 3 when there is no tile image to draw with and 1 in all other cases, even for a
  // null canvas.
  if (!m_tileImage) return 3;
  if (!canvas) return 1;
  const int32_t w = ViewWidth(), h = ViewHeight();
  const fwSize tile(kTileSize, kTileSize);
  // Tiles over `band`, laid from (startX, startY). Clip rectangles stack
  // on the canvas: each band's is taken off again.
  auto cover = [&](const fwRect& band, int32_t startX, int32_t startY) {
    if (band.IsRectEmpty()) return;
    // The clip trims tiles that start before the band or run past its end.
    if (fw_Failed(canvas->SetClipRect(&band))) return;
    // The counters are 64-bit so that adding 90 near the top of the 32-bit range cannot overflow.
    for (int64_t y = startY; y < band.bottom; y += kTileSize) {
      for (int64_t x = startX; x < band.right; x += kTileSize) {
        const fwPoint at{int32_t(x), int32_t(y)};
        canvas->DrawImage(m_tileImage, &at, &tile, nullptr, nullptr, 0, 0);
      }
    }
    canvas->ResetClipRect();
  };
  if (!around) {
    const int64_t shownX = int64_t(m_originX) - m_offsetX, shownY = int64_t(m_originY) - m_offsetY;
    // The pattern is tied to the page, so it scrolls along with it. Adding the period before the
    // second remainder keeps the phase between 0 and 29 for negative positions too: 100 gives 10,
    // and -10 gives 20, so the tiles start at -20.
    const int32_t phaseX = int32_t(((shownX % kTilePeriod) + kTilePeriod) % kTilePeriod);
    const int32_t phaseY = int32_t(((shownY % kTilePeriod) + kTilePeriod) % kTilePeriod);
    cover(fwRect(0, 0, w, h), -phaseX, -phaseY);
  } else {
    const fwRect& d = *around;
    // Rounds down to a multiple of 30, also below zero: 100 becomes 90 and -10 becomes -30.
    // Starting every band on this common grid makes the squares meet where bands adjoin.
    auto aligned = [](int32_t v) {
      return int32_t(int64_t(v) - (((int64_t(v) % kTilePeriod) + kTilePeriod) % kTilePeriod));
    };
    // The bands surround `around` without overlapping: left and right take the full height, top
    // and bottom only the columns between. In an 800 x 600 view, a rectangle from (100, 50) to
    // (700, 550) leaves side bands 100 wide and top and bottom bands 50 high. If it fills the
    // view, all four are empty and nothing is drawn.
    const fwRect bands[4] = {fwRect(0, 0, std::max(d.left, 0), h), fwRect(std::min(d.right, w), 0, w, h),
                             fwRect(std::max(d.left, 0), 0, std::min(d.right, w), std::max(d.top, 0)),
                             fwRect(std::max(d.left, 0), std::min(d.bottom, h), std::min(d.right, w), h)};
    for (const fwRect& band : bands) cover(band, aligned(band.left), aligned(band.top));
  }
  return 1;
}
