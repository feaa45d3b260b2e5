// The stand-in core view's layout and drawing: the page laid out at the
// view's width and font, painted into its window or a surface.
#include "standins/core/cvViewObject.h"

namespace cvview {

// ---------------------------------------------------------------- drawing

int32_t ViewObject::FontPixels() const {
  // The default height stands when there are no settings, when the lookup fails, or when the
  // stored height is zero or negative.
  int32_t height = kDefaultFontHeight;
  if (m_settings) {
    int32_t pushed = 0;
    if (!fw_Failed(m_settings->GetInt2(CORE_SETTING_FONT_HEIGHT, &pushed)) && pushed > 0) height = pushed;
  }
  const double px = double(height) * double(m_textZoom);
  // The bounds are tested on the double, before rounding to an integer, so the result stays within
  // 1 to 199. A height of 16 at a zoom of 1.5 gives 24.
  return px < 1.0 ? 1 : px > 199.0 ? 199 : int32_t(std::lround(px));
}

// A positive width from the layout size setting wins, capped at 0x100000; next comes the view
// rectangle's width, then the default. The result is therefore positive even before the view has a
// size.
int32_t ViewObject::LayoutWidth() const {
  int32_t width = 0, height = 0;
  if (m_settings && !fw_Failed(m_settings->GetSize(CORE_SETTING_LAYOUT_SIZE, &width, &height)) && width > 0)
    return width > 0x100000 ? 0x100000 : width;
  return m_rect[2] > 0 ? m_rect[2] : kDefaultWidth;
}

cvDocumentSettings ViewObject::DocumentSettings() const {
  cvDocumentSettings settings;
  settings.fontPx = FontPixels();
  settings.viewWidth = LayoutWidth();
  // A view without a height yet is treated as square, so the document gets a usable height.
  settings.viewHeight = m_rect[3] > 0 ? m_rect[3] : settings.viewWidth;
  uint8_t handheld = 0;
  settings.handheld = m_settings && !fw_Failed(m_settings->GetBool(CORE_SETTING_HANDHELD_MEDIA, &handheld)) && handheld;
  return settings;
}

// Brings m_layout up to date with the page, width and font, and reuses it while nothing it depends
// on has changed. On false there is no layout to use, so callers must check the result before
// reading m_layout.
bool ViewObject::EnsureLayout() {
  const cvPainter::MeasuringScope measuring(&m_painter);
  const int32_t width = LayoutWidth(), font = FontPixels();
  if (!m_page || !m_page->document) {
    m_layout = cvLayout();
    m_layoutPage = nullptr;
    m_layoutKeep.reset();
    return false;
  }
  // The document follows the view's font size, media and size.
  const cvDocumentSettings settings = DocumentSettings();
  const cvDocumentSettings& has = m_page->document->Settings();
  const bool restyle = has.fontPx != settings.fontPx || has.handheld != settings.handheld;
  if (restyle || m_page->document->SheetsOutOfDate()) {
    if (!m_page->Restyle(settings, &m_painter)) {
      // A failed restyle is fatal only when the font or media changed. If only the sheets were out
      // of date, the document can still be laid out with its earlier styles.
      if (restyle) return false;
      // The sheets that arrived cannot be taken: the document stays as read.
      m_page->document->SheetsTaken();
    }
    // Clearing the page pointer makes the reuse test below fail, so the new styles get a fresh
    // layout even at the same width and font.
    m_layoutPage = nullptr;
  } else if (m_page->document->SetViewSize(settings.viewWidth, settings.viewHeight, &m_painter)) {
    m_layoutPage = nullptr;
  }
  // The pointer alone is not enough: the same page may have a new revision or another document, or
  // the painter may since have laid the document out differently.
  if (m_layoutPage == m_page.get() && m_layoutWidth == width && m_layoutFont == font &&
      m_layoutRevision == m_page->revision && m_layoutDocument == m_page->document.get() &&
      m_page->document->LaidOutBy(&m_painter, width))
    return true;
  if (!m_painter.Layout(*m_page, width, &m_layout)) {
    m_layoutPage = nullptr;
    m_layoutKeep.reset();
    return false;
  }
  m_layoutPage = m_page.get();
  // Held beside the raw pointer, so that a later page cannot turn up at the same address and pass
  // for the one laid out.
  m_layoutKeep = m_page;
  m_layoutWidth = width;
  m_layoutFont = font;
  m_layoutRevision = m_page->revision;
  m_layoutDocument = m_page->document.get();
  return true;
}

mwColor ViewObject::Background() const {
  mwColor colour = mw_Rgb(255, 255, 255);
  if (m_page && m_page->document && m_page->document->Background(&colour)) return colour;
  // White is built afresh, so nothing a failed lookup may have left in colour is used.
  return mw_Rgb(255, 255, 255);
}

int32_t ViewObject::FramesHeight() const {
  const int32_t height = m_rect[3] > 0 ? m_rect[3] : LayoutWidth();
  // Rounding down here and up in GetDocumentSize keeps framed pages from gaining a stray pixel of
  // scrolling: a height of 601 at scale 1.5 gives 400, which scales back to 600.
  return m_scale > 0.0f ? std::max(1, int32_t(std::floor(double(height) / m_scale))) : height;
}

bool ViewObject::PlaceFrames() { return m_frames.Place(m_page, LayoutWidth(), FramesHeight()); }

fwResult ViewObject::GetDocumentSize(int32_t* width, int32_t* height) {
  if (!width || !height) return kFail;
  *width = *height = 0;
  // Having no page is no error: the size is reported as 0 by 0, which also makes ClampScroll
  // return to the origin.
  if (!EnsureLayout()) return kOk;
  if (PlaceFrames()) {
    // The frames fill the view; their documents scroll within them.
    *width = int32_t(std::ceil(double(LayoutWidth()) * m_scale));
    *height = int32_t(std::ceil(double(FramesHeight()) * m_scale));
    return kOk;
  }
  *width = int32_t(std::ceil(double(m_layout.width) * m_scale));
  *height = int32_t(std::ceil(double(m_layout.height) * m_scale));
  return kOk;
}

void ViewObject::ClampScroll() {
  int32_t w = 0, h = 0;
  GetDocumentSize(&w, &h);
  // The furthest scroll leaves the page's end at the view's edge: a page 1000 high in a view of
  // 600 scrolls to 400. A smaller page gives 0, which also keeps the clamp's bounds in order.
  const int32_t maxX = std::max(0, w - m_rect[2]), maxY = std::max(0, h - m_rect[3]);
  m_scrollX = std::clamp(m_scrollX, 0, maxX);
  m_scrollY = std::clamp(m_scrollY, 0, maxY);
}

fwResult ViewObject::ScrollBy(int32_t dx, int32_t dy) {
  const int32_t x = m_scrollX, y = m_scrollY;
  // The sum is taken in 64 bits so that a huge step cannot overflow; ClampScroll then applies the
  // page's real limits.
  m_scrollX = int32_t(std::clamp<int64_t>(int64_t(m_scrollX) + dx, 0, INT32_MAX));
  m_scrollY = int32_t(std::clamp<int64_t>(int64_t(m_scrollY) + dy, 0, INT32_MAX));
  ClampScroll();
  if (m_scrollX != x || m_scrollY != y) Redraw();
  return kOk;
}

void ViewObject::Redraw() {
  // m_handlerSet is set only after AttachWindow has checked the window, so the cast below relies
  // on it.
  if (!m_handlerSet || m_held) return;
  auto* window = static_cast<IWindow*>(m_window);
  window->InvalidateRect(nullptr, 0);
  window->Update();
}

bool ViewObject::WindowShown() const {
  uint8_t shown = 0;
  return m_window && !fw_Failed(static_cast<IWindow*>(m_window)->IsVisible(&shown)) && shown;
}

void ViewObject::RenderInto(ICanvas* canvas, const fwRect& pageRect, int32_t x, int32_t y) {
  // The layout first: style sheets that arrived may change the background.
  const bool laidOut = EnsureLayout();
  const mwColor background = Background();
  if (!laidOut) {
    // Nothing to lay out (no page, "about:blank"): the background alone.
    static const cvPage kEmpty;
    m_painter.Paint(canvas, kEmpty, cvLayout(), m_scale, background, pageRect, x, y);
    return;
  }
  // Framed pages are drawn wholly by m_frames, so the caret and focus ring below apply to unframed
  // pages only.
  if (PlaceFrames()) {
    m_frames.Paint(canvas, &m_painter, DocumentSettings(), m_scale, pageRect, x, y);
    return;
  }
  // The focused text field shows its caret.
  cvFieldCaret caret;
  if (m_focusField >= 0 && size_t(m_focusField) < m_page->elements.size()) {
    const cvElement& e = m_page->elements[size_t(m_focusField)];
    const cvFieldKind kind = cv_FieldKind(e);
    if (cv_IsEditableKind(kind)) {
      caret.field = m_focusField;
      caret.offset = m_fieldCaret;
      caret.stars = kind == CV_FIELD_PASSWORD;
      if (caret.stars) caret.value = cv_ToUtf16(m_page->FieldValue(e));
    }
  }
  m_painter.Paint(canvas, *m_page, m_layout, m_scale, background, pageRect, x, y, DrawnMarks(),
                  caret.field >= 0 ? &caret : nullptr);
  fwRect box;
  // Drawn after the page so that the ring lies on top of it.
  if (KeyFocusBox(&box)) cv_DrawFocusRing(canvas, box, m_scale, pageRect, x, y);
}

fwResult ViewObject::PaintRect(IBase* canvas, const fwRect* pageRect, int32_t x, int32_t y) {
  if (!canvas || !pageRect) return kFail;
  RenderInto(static_cast<ICanvas*>(canvas), *pageRect, x, y);
  return kOk;
}

fwResult ViewObject::SetSurface(IBase* object) {
  cvSurface* surface = cvSurface::From(object);
  // An object that is not a surface is refused before anything changes, so the current surface
  // stays. A null object passes and just drops the current one.
  if (object && !surface) return kFail;
  if (surface == m_surface) return kOk;
  DropSurface();
  if (!surface) return kOk;
  // This reference is the view's own, and DropSurface releases it.
  surface->AddRef();
  surface->Attach(this);
  m_surface = surface;
  return kOk;
}

fwResult ViewObject::DropSurface() {
  cvSurface* surface = m_surface;
  // Cleared first, so the view no longer points to the surface while it is being detached and
  // released.
  m_surface = nullptr;
  if (!surface) return kOk;
  surface->Detach(this);
  surface->Release();
  return kOk;
}

void ViewObject::AttachWindow(IBase* window) {
  void* probe = nullptr;
  if (!window || fw_Failed(window->QueryInterface(CLSID_WINDOW, &probe)) || !probe) return;
  auto* w = static_cast<IWindow*>(window);
  uintptr_t data = 0;
  w->GetProperty(MW_PROP_USER_DATA, &data);
  // The view's state changes only once the handler is in place; on failure it stays unattached.
  if (fw_Failed(w->SetEventHandler(&ViewObject::WindowEvent))) return;
  m_windowData = data;
  m_handlerSet = true;
  PaintedViews().push_back(this);
}

void ViewObject::DetachWindow() {
  auto& views = PaintedViews();
  // The view leaves the list first, so the search below finds only other views of the same window.
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  if (!m_handlerSet) return;
  m_handlerSet = false;
  // The window may be shared by a newer view: it keeps its handler then.
  for (ViewObject* v : views) {
    if (v->m_window == m_window) return;
  }
  static_cast<IWindow*>(m_window)->SetEventHandler(nullptr);
}

void ViewObject::Paint(const fwRect& update) {
  if (m_held || !m_handlerSet) return;
  fwRect client;
  auto* window = static_cast<IWindow*>(m_window);
  if (fw_Failed(window->GetClientRect(&client))) return;
  // The update rectangle in window positions, within the client area.
  fwRect area(std::max(update.left, 0), std::max(update.top, 0), std::min(update.right, client.Width()),
              std::min(update.bottom, client.Height()));
  if (area.IsRectEmpty()) return;
  auto* canvas = static_cast<ICanvas*>(cv_CreateLibraryObject(CLSID_CANVAS));
  if (!canvas) return;
  if (!fw_Failed(canvas->BeginPaint(m_window, 0))) {
    // Scrolling moves the page, not the target: with m_scrollY at 200, window row 10 shows page
    // row 210 and is still painted at row 10.
    const fwRect page(area.left + m_scrollX, area.top + m_scrollY, area.right + m_scrollX, area.bottom + m_scrollY);
    RenderInto(canvas, page, area.left, area.top);
    canvas->EndPaint();
  }
  // Released even when BeginPaint fails, whereas EndPaint runs only after a successful start.
  canvas->Release();
}

}  // namespace cvview
