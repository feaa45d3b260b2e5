// The canvas record, its pool, its binding to a target (screen, off-screen
// buffer or snapshot, image, handed-in graphics context), its clip and
// transform, and the copy of drawn areas to the display. The drawing
// operations are in mwCanvasDraw.cpp, text in mwCanvasText.cpp. UI thread.
#include "middleware/windows/mwCanvas.h"

#include <cmath>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/mwFactory.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwCanvasInternal.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"

namespace {

// ------------------------------------------------------------ paint layer

mwPaintLayer g_builtInLayer;
// Not null at any time, so the code below calls through it without a check.
mwPaintLayer* g_layer = &g_builtInLayer;

}  // namespace

// The base layer captures no window. The area is emptied all the same, because BindOffscreen reads
// its corner whichever layer call found the image.
IBase* mwPaintLayer::CapturingImage(mwWindow*, fwRect* area) {
  if (area) area->SetRectEmpty();
  return nullptr;
}

// A window's own, unfrozen buffer whose object answers an image.
IBase* mwPaintLayer::BufferImage(mwWindow* window, fwRect* area) {
  if (area) area->SetRectEmpty();
  // A frozen or borrowed buffer is treated as no buffer, so the search in BindOffscreen goes on to
  // the parent.
  if (!window || (window->State() & (MWF_FROZEN | MWF_BORROWED))) return nullptr;
  IBase* buffer = nullptr;
  if (window->GetOffscreenBuffer(&buffer) != MW_BUFFER_OK || !buffer) return nullptr;
  void* image = nullptr;
  buffer->QueryInterface(CLSID_IMAGE, &image);
  buffer->Release();  // the window keeps its buffer, the buffer its image
  // The buffer answers its image object; the port finds the image behind it.
  return image ? mwcanvas::ImageOf(static_cast<IBase*>(image)) : nullptr;
}

void mwPaintLayer::InvalidateAbove(mwWindow*, const fwRect*) {}
void mwPaintLayer::SetPaintArea(mwEventManager*, const fwRect*) {}
// RepaintWindow hands this failure to its caller as long as the built-in layer is in place.
fwResult mwPaintLayer::PaintArea(mwEventManager*, mwWindow*) { return MW_FAIL; }

mwPaintLayer& mw_GetPaintLayer() { return *g_layer; }

// The layer is neither copied nor owned: it must live until another one, or null for the built-in
// layer, replaces it.
void mw_SetPaintLayer(mwPaintLayer* layer) { g_layer = layer ? layer : &g_builtInLayer; }

namespace mwcanvas {

// Converting a double outside the int range is undefined in C++, so the ends are clamped first and
// NaN becomes 0. Fractions are cut towards zero: -1.9 gives -1.
int32_t SaturateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Fixed values have 16 fraction bits: 1.5 pixels give 98304. From 32768 pixels up the result stays
// at INT32_MAX.
mwFixed SaturateFixed(double pixels) { return SaturateToInt(pixels * 65536.0); }

mwGraphicsPort* Port() { return mw_GetGraphicsPort(); }

// Null stands for a null object, a missing port and an object without an image alike; callers
// cannot tell them apart.
IBase* ImageOf(IBase* object) {
  mwGraphicsPort* port = Port();
  return object && port ? port->ImageObject(object) : nullptr;
}

IBase* FontOf(IBase* object) {
  mwGraphicsPort* port = Port();
  return object && port ? port->FontObject(object) : nullptr;
}

fwRect Cut(const fwRect& a, const fwRect& b) {
  // Unlike fwRect::Intersect an empty result keeps its place (clips pushed
  // from it stay empty, never the whole target).
  fwRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom));
  // Cutting 0-10 with 20-30 gives left 20 and right 10; right is raised to 20, so the width is 0
  // and not negative.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Lets a scope draw in untransformed target positions. The destructor puts the saved transform
// back, so the context must outlive this object, and a transform set in between is lost.
DeviceSpace::DeviceSpace(mwGraphicsContext* g) : m_graphics(g) {
  g->GetTransform(&m_saved);
  g->ResetTransform();
}

DeviceSpace::~DeviceSpace() { m_graphics->SetTransform(m_saved); }

}  // namespace mwcanvas

using namespace mwcanvas;

// ------------------------------------------------------------ record, pool

mwCanvas::mwCanvas(mwManager* manager) : m_manager(manager) { mw_InstallCanvasText(); }

// After OnLastRelease this is a second Reset; it finds the pointers cleared and releases nothing
// twice.
mwCanvas::~mwCanvas() { Reset(); }

// The canvas is reset before it goes to the pool, so a waiting canvas holds no image and no
// context. Without a manager there is no pool and the canvas deletes itself.
void mwCanvas::OnLastRelease() {
  mwManager* pool = m_manager;
  Reset();
  if (!pool) {
    delete this;
    return;
  }
  pool->ReturnCanvas(this);
  m_manager = nullptr;  // set again when the pool hands the canvas out
}

// No reference is added to the pointer answered. The two interfaces are different bases of the
// object, so each needs its own cast to give the right address.
fwResult mwCanvas::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (localId == IID_CANVAS || localId == CLSID_CANVAS) {
    *out = static_cast<ICanvas*>(this);
    return MW_OK;
  }
  if (localId == IID_CANVAS_TEXT) {
    *out = static_cast<ICanvasText*>(this);
    return MW_OK;
  }
  *out = nullptr;
  return MW_FAIL;
}

void mwCanvas::DestroyGraphics() {
  delete m_graphics;
  m_graphics = nullptr;
}

// Ends a binding without the steps of EndPaint and puts the drawing state back to fixed defaults,
// so that the next user of a pooled canvas inherits nothing from the last one.
void mwCanvas::Reset() {
  if (m_targetImage) m_targetImage->Release();
  m_targetImage = nullptr;
  DestroyGraphics();
  m_zoom = 100;
  m_pen = {0, 1};
  m_brush = MW_COLOR_NONE;
  m_offsetX = m_offsetY = 0;
  m_extraX = m_extraY = 0;
  m_letterSpacing = 0;
  m_fillStyle = 0;
  m_drawn = 0;
  m_painting = 0;
  m_windowHeld = 0;
  m_window = m_bufferWindow = m_offscreenWindow = nullptr;
  m_typeface = nullptr;
  // A pooled canvas belongs to no component until it is handed out again.
  SetOwner(nullptr);
  next = nullptr;
}

// A new context carries the record's pen and brush: they outlive paints.
// Without the graphics layer's port there is none to make.
static bool NewGraphics(mwGraphicsContext** slot) {
  mwGraphicsPort* port = Port();
  *slot = port ? port->CreateContext() : nullptr;
  return *slot != nullptr;
}

// Null while no context is bound, that is, before the first paint and after EndPaint.
gxGraphics* mwCanvas::Graphics() const {
  mwGraphicsPort* port = Port();
  return m_graphics && port ? port->GraphicsOf(m_graphics) : nullptr;
}

void mwCanvas::ApplyPen(const mwPen& pen) {
  if (!m_graphics) return;
  m_graphics->SetPenColour(pen.colour, pen.width);
}

// ------------------------------------------------------------ binding

fwResult mwCanvas::StartSurfacePaint(IBase* object) {
  // The old context goes before the object is checked, so a failed start leaves nothing that still
  // draws into the former target.
  m_drawn = 0;
  DestroyGraphics();
  m_offsetX = m_offsetY = 0;
  IBase* image = ImageOf(object);
  if (!image) return MW_E_INVALID_PARAMETER;
  if (!mw_PeekManager()) return MW_E_NO_SHELL;
  // The new image is referenced before the old one is released: when both are the same image, its
  // last reference cannot go in between.
  image->AddRef();
  if (m_targetImage) m_targetImage->Release();
  m_targetImage = image;
  if (!NewGraphics(&m_graphics)) return MW_FAIL;
  ApplyPen(m_pen);
  m_graphics->SetFillColor(m_brush);
  mwBitmapInfo bitmap = {};
  const bool hasBitmap = Port()->ImageBitmap(image, &bitmap);
  const uint32_t bound = hasBitmap ? Port()->BindImage(m_graphics, image) : uint32_t(MW_FAIL);
  // Set even when the bind failed, so that EndPaint can clean up; BindOffscreen undoes it by hand.
  m_painting = 1;
  if (bound == GX_OK) {
    const fwRect whole(0, 0, bitmap.width, bitmap.height);
    // This first clip covers the whole bitmap. Later clips are cut against it, which keeps drawing
    // inside the image.
    m_graphics->PushClipRect(&whole);
  }
  return bound;
}

fwResult mwCanvas::BeginPaintSurface(IBase* image) {
  // A running paint is ended before the argument is checked, so a call with null still finishes
  // the earlier paint.
  if (m_painting) EndPaint();
  if (!image) return MW_E_INVALID_PARAMETER;
  return StartSurfacePaint(image);
}

fwResult mwCanvas::BeginPaintWindow(gxGraphics* graphics) {
  if (m_painting) EndPaint();
  if (!graphics) return MW_E_INVALID_PARAMETER;
  if (!mw_PeekManager()) return MW_E_NO_SHELL;
  // A context handed in comes from the graphics layer, whose port is in
  // place whenever one exists.
  mwGraphicsPort* port = Port();
  if (!port) return MW_FAIL;
  DestroyGraphics();
  m_graphics = port->ContextOf(graphics);
  // Makes ClipToWindow leave out both window walks: for a context handed in, just the clip already
  // in force counts.
  m_windowHeld = 1;
  m_painting = 1;
  m_drawn = 0;
  return MW_OK;
}

fwResult mwCanvas::EndPaint() {
  if (!m_painting) return MW_FAIL;
  // Pops one clip and needs the context for it, so it must come before DestroyGraphics.
  ResetClipRect();
  if (m_targetImage) m_targetImage->Release();
  m_targetImage = nullptr;
  m_painting = 0;
  DestroyGraphics();
  m_windowHeld = 0;
  m_window = m_bufferWindow = m_offscreenWindow = nullptr;
  m_typeface = nullptr;
  return MW_OK;
}

fwResult mwCanvas::BeginPaint(IBase* window, int direct) { return BeginPaintEx(mw_WindowOf(window), direct, 1); }

// Climbs from the window through its parents to the nearest one with a captured image or a buffer
// of its own; at the same window the captured image wins. False leaves the canvas unbound, and
// BeginPaintEx then binds the screen.
bool mwCanvas::BindOffscreen(mwWindow* window) {
  mwWindow* serving = nullptr;
  mwWindow* captured = nullptr;
  IBase* image = nullptr;
  fwRect area;
  for (mwWindow* w = window; w && !image; w = w->Parent()) {
    if ((image = g_layer->CapturingImage(w, &area))) {
      captured = w;
      serving = w;
    } else if ((image = g_layer->BufferImage(w, &area))) {
      serving = w;
    }
  }
  if (!image) return false;
  if (StartSurfacePaint(image) != GX_OK) {
    // The image cannot take the paint: the screen serves instead.
    if (m_targetImage) m_targetImage->Release();
    m_targetImage = nullptr;
    DestroyGraphics();
    m_painting = 0;
    return false;
  }
  // Null when a plain buffer serves. The off-screen window set below is what ClipToWindow starts
  // from in both cases.
  m_bufferWindow = captured;
  mwManager* manager = mw_PeekManager();
  // A setting of -1 keeps the 100 that BeginPaintEx has set. The zoom must follow the making of
  // the context, because SetZoom does nothing without one.
  if (manager && manager->ZoomSetting() != -1) SetZoom(manager->ZoomSetting());
  int32_t sx = 0, sy = 0;
  window->GetScrollPos(&sx, &sy);
  // Buffer positions: the window's origin less that of the window whose
  // buffer or snapshot serves, less the corner of the captured rectangle.
  // (A snapshot places the window it captures at origin 0, so its origin
  // only counts where it does not; the clip walk moves by the same amount.)
  m_offsetX = window->Origin().x - serving->Origin().x - area.left - sx;
  // With the window at 120, the serving window at 100, a captured corner at 5 and a scroll of 10,
  // the offset is 120 - 100 - 5 - 10 = 5.
  m_offsetY = window->Origin().y - serving->Origin().y - area.top - sy;
  m_offscreenWindow = window;
  return true;
}

fwResult mwCanvas::BeginPaintEx(mwWindow* window, int direct, int client) {
  // A begin inside a running paint keeps the first binding and reports success. Begins are not
  // counted, so the first EndPaint ends the paint for both.
  if (m_painting) return MW_OK;
  if (!window) {
    m_zoom = 100;
    m_extraX = m_extraY = 0;
    return MW_E_INVALID_PARAMETER;
  }
  m_zoom = 100;
  m_extraX = m_extraY = 0;
  int32_t sx = 0, sy = 0;
  window->GetScrollPos(&sx, &sy);
  // A direct paint skips the search for a buffer and goes to the screen even when an ancestor has
  // one.
  if (direct || !BindOffscreen(window)) {
    m_drawn = 0;
    DestroyGraphics();
    mwManager* manager = mw_PeekManager();
    if (!manager) return MW_E_NO_SHELL;
    // Set on the screen path alone; ClipToWindow and IsVisible take it as the sign that the target
    // is the screen.
    m_window = window;
    m_offsetX = window->Origin().x - sx;
    m_offsetY = window->Origin().y - sy;
    if (!NewGraphics(&m_graphics)) return MW_FAIL;
    ApplyPen(m_pen);
    m_graphics->SetFillColor(m_brush);
    Port()->BindScreen(m_graphics);
    m_painting = 1;
    if (manager->ZoomSetting() != -1) SetZoom(manager->ZoomSetting());
  }
  // Zero arguments still matter here: the call writes the offsets just computed into the context's
  // transform. It needs the painting flag and the final zoom, so it comes after both.
  if (m_offsetX || m_offsetY) SetTranslate(0, 0);
  fwRect clip;
  if (client && !(window->Style() & MWS_BORDERSINCONTENT)) {
    fwRect c;
    window->GetClientRect(&c);
    int32_t l = 0, t = 0;
    window->GetLeftBorderWidth(&l);
    window->GetTopBorderWidth(&t);
    // The client area is widened by its borders, with the left width used on the right and the top
    // one at the bottom. Scroll 10, border 2 and client width 100 give 8 to 112.
    clip = fwRect(sx - l, sy - t, sx + c.Width() + l, sy + c.Height() + t);
  } else {
    fwRect r;
    window->GetRect(1, &r);
    clip = fwRect(sx, sy, sx + r.Width(), sy + r.Height());
  }
  // The rectangle includes the scroll position, which the offset added in ClipToWindow takes out
  // again.
  ClipToWindow(&clip, client, 0);
  return MW_OK;
}

// ------------------------------------------------------------ clip

namespace {

bool Captured(mwWindow* w, fwRect* area) { return g_layer->CapturingImage(w, area) != nullptr; }
bool OwnsBuffer(mwWindow* w) { return g_layer->BufferImage(w, nullptr) != nullptr; }

// The screen rectangle of an ancestor, or its client area as the painted
// window sees it.
fwRect AncestorRect(mwWindow* ancestor, mwWindow* painted) {
  // An ancestor's own bars and corner are cut to its whole rectangle, since its client area is not
  // the place where they lie.
  const bool barOrCorner = mw_WindowOf(ancestor->VerticalBar()) == painted ||
                           mw_WindowOf(ancestor->HorizontalBar()) == painted ||
                           (painted->Kind() == MW_KIND_CORNER && painted->Parent() == ancestor);
  if (barOrCorner || (ancestor->Style() & MWS_BORDERSINCONTENT)) return ancestor->ScreenRect();
  fwRect r;
  ancestor->GetWindowRect(&r);
  return r;
}

}  // namespace

// Moves the rectangle by the canvas offset, narrows it by the windows around the painted one and
// pushes the result. Screen paints walk in screen positions, off-screen paints in those of the
// buffer. Each success leaves one more clip on the context, which ResetClipRect takes off.
fwResult mwCanvas::ClipToWindow(const fwRect* rect, int includeSelf, int regionMode) {
  if (!m_graphics) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  fwRect r = *rect;
  r.OffsetRect(m_offsetX, m_offsetY);
  if (m_window && !m_bufferWindow && !m_windowHeld) {
    r = Cut(r, m_window->ScreenRect());
    mwEventManager* em = m_window->EventManager();
    mwWindow* root = em ? em->RootWindow() : nullptr;
    if (root) {
      const fwRect visible = Cut(m_window->ScreenRect(), root->ScreenRect());
      if (!visible.IsRectEmpty()) r = Cut(r, visible);
    }
    for (mwWindow* a = includeSelf ? m_window : m_window->Parent(); a; a = a->Parent()) {
      // Neither a top-layer window nor anything above it cuts the clip. With includeSelf set, a
      // top-layer window itself ends the walk at once.
      if (a->Style() & MWS_TOPLAYER) break;
      r = Cut(r, AncestorRect(a, m_window));
      // The window with the image or buffer still cuts; its parents no longer do.
      if (Captured(a, nullptr) || OwnsBuffer(a)) break;
    }
  } else if (m_offscreenWindow && !m_windowHeld) {
    mwWindow* self = m_offscreenWindow;
    // A window that is itself captured or buffered is not cut by its ancestors, so its buffer can
    // also take parts they would hide on the screen.
    if (!Captured(self, nullptr) && !OwnsBuffer(self)) {
      // Rectangles move into the positions of the buffer painted into: the
      // nearest captured or buffered ancestor, the one BindOffscreen bound
      // (with nested buffers the inner one, never an outer one).
      mwWindow* base = nullptr;
      fwRect area;
      for (mwWindow* a = self->Parent(); a && !base; a = a->Parent()) {
        if (Captured(a, &area)) {
          base = a;
        } else if (OwnsBuffer(a)) {
          base = a;
          area.SetRectEmpty();
        }
      }
      // An ancestor at screen position 130, with the base at 100 and a captured corner at 10,
      // lands at 20 in the buffer.
      const int32_t dx = base ? base->Origin().x + area.left : 0;
      const int32_t dy = base ? base->Origin().y + area.top : 0;
      for (mwWindow* a = includeSelf ? self : self->Parent(); a; a = a->Parent()) {
        if (a->Style() & MWS_TOPLAYER) break;
        fwRect ar = AncestorRect(a, self);
        ar.OffsetRect(-dx, -dy);
        r = Cut(r, ar);
        // Past the base the parents lie outside the buffer's own window and must not narrow what
        // is drawn into it.
        if (a == base) break;
      }
    }
  }
  // Cutting with the clip in force means that a nested clip can narrow the drawing area but not
  // widen it.
  r = Cut(r, m_graphics->ClipRect());
  if (!regionMode) return m_graphics->PushClipRect(&r) == GX_OK ? MW_OK : MW_FAIL;
  return m_graphics->PushClipRectInRegion(r) == GX_OK ? MW_OK : MW_FAIL;
}

fwResult mwCanvas::SetClipRect(const fwRect* rect) {
  if (!m_painting) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  // The order matters: the extra shift is in unzoomed units, so it goes in before scaling, while
  // ClipToWindow adds the canvas offset in target pixels afterwards.
  fwRect r = Extra(*rect);
  mw_ScaleRect(&r, m_zoom);
  return ClipToWindow(&r, 1, 0);
}

fwResult mwCanvas::GetClipRect(fwRect* out) {
  if (!m_graphics) return MW_FAIL;
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_graphics->ClipRect();
  // The offset is taken off but the zoom is not, so the answer is in zoomed pixels, unlike the one
  // IntersectClipRect writes back.
  out->OffsetRect(-m_offsetX, -m_offsetY);
  return FW_PORT_OK;
}

// Takes off one clip, not all of them: calls must balance the pushes made by the clip methods.
fwResult mwCanvas::ResetClipRect() {
  if (!m_graphics) return MW_FAIL;
  fwRect popped;
  return m_graphics->PopClipRect(&popped) == GX_OK ? MW_OK : MW_FAIL;
}

// The rectangle is both input and result: it receives the part left after the cut, in unzoomed
// units, even if the push then fails. No windows are walked here; the clip in force stands in for
// them.
fwResult mwCanvas::IntersectClipRect(fwRect* rect) {
  if (!m_painting || !m_graphics) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  fwRect r = Extra(*rect);
  mw_ScaleRect(&r, m_zoom);
  r.OffsetRect(m_offsetX, m_offsetY);
  r = Cut(r, m_graphics->ClipRect());
  fwRect back = r;
  back.OffsetRect(-m_offsetX, -m_offsetY);
  mw_UnscaleRect(&back, m_zoom);
  *rect = back;
  return m_graphics->PushClipRect(&r) == GX_OK ? MW_OK : MW_FAIL;
}

fwResult mwCanvas::SetClipPath(const fwRect* rect, int large) {
  if (!m_graphics) return MW_FAIL;
  if (!rect) return MW_E_INVALID_PARAMETER;
  // The corner radius is 65 or 30 whole pixels. The rectangle is passed on without the canvas
  // offset or zoom being applied to it here.
  const mwFixed radius = mw_IntToFixed(large ? 65 : 30);
  const mwFixedRect fixedRect = {SaturateFixed(rect->left), SaturateFixed(rect->top), SaturateFixed(rect->right),
                                 SaturateFixed(rect->bottom)};
  // Like every pushed clip it narrows the clip in force.
  m_graphics->PushClipRoundRect(fixedRect, radius);
  return FW_OK;
}

// ------------------------------------------------------------ transform

fwResult mwCanvas::SetZoom(int32_t percent) {
  // Without a context the call succeeds but the percentage is not stored, so a zoom set before a
  // paint begins is lost.
  if (percent == m_zoom || !m_graphics) return MW_OK;
  // A zoom of 0 or below would divide by zero in every unscaling.
  if (percent <= 0) return MW_E_INVALID_PARAMETER;
  m_zoom = percent;
  // 200 percent becomes 2.0, or 131072 in fixed form. Just the two scale entries change; the
  // translation keeps its value until it is set again.
  const mwFixed scale = SaturateFixed(percent * 0.01);
  mwTransform m;
  m_graphics->GetTransform(&m);
  m.entries[mwTransform::kScaleX] = scale;
  m.entries[mwTransform::kScaleY] = scale;
  m_graphics->SetTransform(m);
  return FW_PORT_OK;
}

fwResult mwCanvas::GetZoom(int32_t* out) {
  if (out) *out = m_zoom;
  return MW_OK;
}

fwResult mwCanvas::SetTranslate(float tx, float ty) {
  if (!m_painting) return MW_FAIL;
  if (!m_graphics) return FW_FAIL;
  const double z = m_zoom;
  // The offset is already in target pixels and the caller's shift is not, so the zoom applies to
  // the shift alone: offset 40, zoom 200 and tx 10 give 60.
  const double x = m_offsetX + z * double(tx) * 0.01;
  const double y = m_offsetY + z * double(ty) * 0.01;
  mwTransform m;
  m_graphics->GetTransform(&m);
  // The fixed entries reach just under 32768 pixels. Larger shifts move into the extra fields,
  // which the canvas adds to coordinates itself, and the transform then translates by 0.
  if (x > -30000.0 && x < 30000.0 && y > -30000.0 && y < 30000.0) {
    m_extraX = m_extraY = 0;
    m.entries[mwTransform::kTransX] = SaturateFixed(x);
    m.entries[mwTransform::kTransY] = SaturateFixed(y);
  } else {
    // The offset is divided by the zoom because the extras are added before scaling. Offset 100,
    // zoom 200 and tx -40000 give 50 - 40000 - 0.5, cut to -39950.
    m_extraX = SaturateToInt(std::trunc(m_offsetX * 100.0 / z + double(tx) - 0.5));
    m_extraY = SaturateToInt(std::trunc(m_offsetY * 100.0 / z + double(ty) - 0.5));
    m.entries[mwTransform::kTransX] = 0;
    m.entries[mwTransform::kTransY] = 0;
  }
  m_graphics->SetTransform(m);
  return FW_PORT_OK;
}

fwResult mwCanvas::SetOffset(float tx, float ty) {
  if (!m_painting) return MW_FAIL;
  if (!m_graphics) return FW_FAIL;
  if (tx > -30000.0f && tx < 30000.0f && ty > -30000.0f && ty < 30000.0f) {
    m_extraX = m_extraY = 0;
    // Unlike in SetTranslate, the shift counts in target pixels and is not multiplied by the zoom.
    return m_graphics->SetTranslate(float(m_offsetX + double(tx)), float(m_offsetY + double(ty)));
  }
  auto unzoomed = [this](float t) {
    // Integer division by the zoom with seven fraction bits, where adding 64 rounds to nearest.
    // For t = 40000 at zoom 200, 4000000 * 128 / 200 is 2560000, and the shift by 7 gives 20000.
    // The 64-bit type keeps the product from overflowing.
    const int64_t hundredths = SaturateToInt(std::trunc(double(t) * 100.0));
    return SaturateToInt(double((hundredths * 128 / m_zoom + 64) >> 7));
  };
  m_extraX = unzoomed(tx);
  m_extraY = unzoomed(ty);
  return m_graphics->SetTranslate(0, 0);
}

// ------------------------------------------------------------ visibility

fwRect mwCanvas::DeviceRect(const fwRect& rect) const {
  fwRect r = rect;
  r.OffsetRect(m_offsetX, m_offsetY);
  mw_ScaleRect(&r, m_zoom);
  return r;
}

// A quick test by edges against the window or the target. It ignores the pushed clips, so true
// does not promise that anything will show.
bool mwCanvas::IsVisible(const fwRect& rect) const {
  if (!m_painting) return false;
  if (rect.right < 0 || rect.bottom < 0) return false;
  fwRect r = rect;
  mw_ScaleRect(&r, m_zoom);
  if (m_extraX || m_extraY) {
    r.OffsetRect(-m_offsetX, -m_offsetY);
  } else if (m_graphics) {
    mwTransform m;
    m_graphics->GetTransform(&m);
    // The shift keeps whole pixels and rounds down, so -1.5 becomes -2. Taking off the offset
    // leaves the caller's own translation: 60 with offset 40 moves the rectangle by 20.
    const int32_t tx = m.entries[mwTransform::kTransX] >> 16, ty = m.entries[mwTransform::kTransY] >> 16;
    r.OffsetRect(tx - m_offsetX, ty - m_offsetY);
  }
  fwRect range;
  if (m_window) {
    fwRect wr;
    m_window->GetRect(1, &wr);
    const fwPoint s = m_window->Scroll();
    // Positions count from the top of the content, so a scroll of 100 in a window 200 wide shows
    // 100 to 300.
    range = fwRect(s.x, s.y, s.x + wr.Width(), s.y + wr.Height());
  } else {
    int32_t w = 0, h = 0;
    mwBitmapInfo bitmap = {};
    if (m_targetImage && Port() && Port()->ImageBitmap(m_targetImage, &bitmap)) {
      w = bitmap.width;
      h = bitmap.height;
    } else if (m_graphics) {
      w = m_graphics->Width();
      h = m_graphics->Height();
    }
    // The target's edges in canvas positions: offset 30 and width 200 give -30 to 170.
    range = fwRect(-m_offsetX, -m_offsetY, w - m_offsetX, h - m_offsetY);
  }
  if (r.top >= range.bottom) return false;                          // below
  if (r.top < range.top && r.bottom < range.top) return false;      // above
  if (r.left >= range.right) return false;                          // right of it
  // A rectangle whose right edge just meets the left end of the range still counts as visible, as
  // one does at the top.
  return r.left >= range.left || r.right >= range.left;
}

// ------------------------------------------------------------ display

void mwCanvas::FlushScreenRect(const fwRect* rect) {
  // A null rectangle stops here; it does not ask for the whole screen, as the null that Present
  // gives the port does.
  if (!rect || !mw_PeekManager() || rect->Width() == 0 || rect->Height() == 0) return;
  if (mwGraphicsPort* port = Port()) port->PresentScreen(rect);
}

fwResult mwCanvas::Present() {
  if (!m_painting) return MW_FAIL;
  // Drawing into an image has nothing to bring to the display, so the drawn flag stays as it is.
  if (m_targetImage) return MW_OK;
  mwManager* manager = mw_PeekManager();
  mwEventManager* em = manager ? manager->Shell() : nullptr;
  if (!em) return MW_E_NO_SHELL;
  // Inside a paint pass no new paint event is raised, which would start a pass within the pass.
  if (m_drawn && !em->InPaintPass()) {
    // Cleared before the event goes out, so a Present reached while it is handled does not send
    // another for the same drawing.
    m_drawn = 0;
    fwRect area;
    if (!m_graphics || !m_graphics->GetDrawnBounds(&area)) area.SetRectEmpty();
    if (m_window) g_layer->InvalidateAbove(m_window, &area);
    // The area must be in place before the event below, whose handling does the painting. It is
    // empty when the context reports no drawn bounds.
    g_layer->SetPaintArea(em, &area);
    const fwEvent paint = {EV_PAINT, 0, 0, 0};
    return manager->HandleEvent(nullptr, &paint);
  }
  m_drawn = 0;
  if (m_graphics) return MW_OK;
  if (mwGraphicsPort* port = Port()) port->PresentScreen(nullptr);
  return MW_FAIL;
}

fwResult mwCanvas::RepaintWindow(IBase* window) {
  mwWindow* w = mw_WindowOf(window);
  // Works just for a canvas bound to an image; a canvas on the screen fails here.
  if (!m_targetImage || !w) return MW_FAIL;
  mwManager* manager = mw_PeekManager();
  mwEventManager* em = manager ? manager->Shell() : nullptr;
  if (!em) return MW_E_NO_SHELL;
  const fwResult r = g_layer->PaintArea(em, w);
  return fw_Failed(r) ? r : MW_OK;
}

// Succeeds with a null result when no context is bound, so the caller must check the pointer as
// well as the code.
fwResult mwCanvas::GetGraphics(gxGraphics** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = Graphics();
  return MW_OK;
}
