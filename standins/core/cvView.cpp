// The stand-in core's view object: its life, window, callbacks, history
// moves and notices, its main frame, the automation's own view and what the
// page model asks of the views that show a page. Its other jobs are in the
// cvView*.cpp units beside it.
#include "standins/core/cvViewObject.h"

namespace cvview {

std::u16string U16(const char16_t* text) {
  std::u16string out;
  if (!text) return out;
  for (size_t i = 0; text[i] && i < 0x1000000; ++i) out.push_back(text[i]);
  return out;
}

fwResult GiveText(const std::u16string& text, char16_t* buffer, int32_t* length) {
  if (!length) return kFail;
  if (text.size() >= 0x7FFFFFFF) return kFail;
  const int32_t need = int32_t(text.size()) + 1;
  if (!buffer) {
    *length = need;
    return kOk;
  }
  if (*length < need) return CORE_E_BUFFER_TOO_SMALL;
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
  buffer[text.size()] = 0;
  *length = need;
  return kOk;
}

fwResult GiveUtf8(const std::string& text, char16_t* buffer, int32_t* length) {
  return GiveText(cv_ToUtf16(text), buffer, length);
}

bool IsFileUrl(const std::string& url) { return cv_UrlScheme(url) == "file"; }

void StopResources(const std::shared_ptr<cvPage>& page) {
  if (page && page->resources) static_cast<cvResources*>(page->resources.get())->Stop();
}

std::vector<ViewObject*>& PaintedViews() {
  static std::vector<ViewObject*> views;
  return views;
}

ViewObject::ViewObject() {
  m_settings = new (std::nothrow) SettingsObject();
  if (m_settings) m_settings->AddRef();
  m_frame = new (std::nothrow) FrameObject(this);
  if (m_frame) m_frame->AddRef();
}

ViewObject::~ViewObject() {
  if (m_load) {
    LoadPtr load = m_load;
    m_load.reset();
    load->ended = true;
    if (!m_abandoned) EndSession(*load);
    ReleaseWord(load->request);
  }
  if (!m_abandoned) StopResources(m_page);
  if (m_frame) m_frame->Detach();
  ReleaseWord(m_frame);
  ReleaseWord(m_settings);
  ReleaseWord(m_currentRequest);
  ReleaseWord(m_dialog.request);
  if (!m_abandoned) {
    DropSurface();
    DetachWindow();
    ReleaseWord(m_window);
  } else {
    // The library that made these objects is gone: they are only forgotten.
    auto& views = PaintedViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    m_surface = nullptr;
    m_painter.Abandon();
  }
}

void ViewObject::SetPage(cvPagePtr page) {
  if (m_page != page) {
    StopResources(m_page);
    // A refresh belongs to the page that asked for it.
    m_refresh.Cancel();
  }
  m_page = std::move(page);
}

void ViewObject::ResourceArrived(cvResources* from, bool sheet) {
  if (!m_page || m_page->resources.get() != from) return;
  // A style sheet makes the document read again (EnsureLayout), a picture
  // only laid out again.
  if (m_page->document) {
    if (!sheet) m_page->document->Invalidate();
    // The same for the documents of its frames (a frame's document that
    // arrived is placed when next painted).
    if (!sheet) m_frames.Invalidate();
    // Nothing else would paint what came: the window is painted now, and the
    // surface the viewport moves under a finger before its next gesture.
    if (m_surface) m_surface->Stale();
    Redraw();
  }
  if (m_framesPending && m_framesPending == m_page && cv_FramesSettled(*m_page)) {
    // The last frame document of the page arrived: its load is complete.
    m_framesPending.reset();
    AddRef();
    Nav(m_nav.OnFrameLoaded);
    Release();
  }
}

void ViewObject::Abandon() {
  m_abandoned = true;
  m_refresh.Forget();
  if (m_load) {
    m_load->session = nullptr;
    m_load->ended = true;
  }
  m_window = nullptr;
}

fwResult ViewObject::SetWindow(IBase* window) {
  if (window) window->AddRef();
  DetachWindow();
  ReleaseWord(m_window);
  m_window = window;
  AttachWindow(window);
  return kOk;
}

fwResult ViewObject::Init(int32_t x, int32_t y, int32_t width, int32_t height, const char16_t*,
                          const char16_t* tag) {
  m_rect[0] = x;
  m_rect[1] = y;
  m_rect[2] = width;
  m_rect[3] = height;
  m_tag = U16(tag);
  return kOk;
}

fwResult ViewObject::SetCallbacks(uint32_t kind, const void* table, size_t size) {
  auto copy = [&](auto& target) -> fwResult {
    target = {};
    if (!table) return kOk;
    size_t n = size < sizeof target ? size : sizeof target;
    std::memcpy(&target, table, n);
    return kOk;
  };
  switch (kind) {
    case CORE_TABLE_NAVIGATION: return copy(m_nav);
    case CORE_TABLE_PROGRESS: return copy(m_progress);
    case CORE_TABLE_CONTENT: return copy(m_content);
    case CORE_TABLE_UI_REQUEST: return copy(m_ui);
    case CORE_TABLE_FORM: return copy(m_form);
    case CORE_TABLE_POINTER: return copy(m_pointer);
    case CORE_TABLE_KEY: return copy(m_key);
    case CORE_TABLE_CARET: return copy(m_caret);
    case CORE_TABLE_FRAME_NOTICE: return copy(m_frameNotice);
    case CORE_TABLE_DOWNLOAD: return copy(m_download);
    case CORE_TABLE_SCRIPT_SCROLL: return copy(m_scriptScroll);
    default: return kFail;
  }
}

fwResult ViewObject::GetPageWindow(IBase** out) {
  if (!out) return kFail;
  *out = m_window;
  if (!m_window) return CORE_E_NOT_FOUND;
  m_window->AddRef();
  return kOk;
}

fwResult ViewObject::GetSettings(IEngineSettings** out) {
  if (!out) return kFail;
  *out = m_settings;
  if (!m_settings) return kFail;
  m_settings->AddRef();
  return kOk;
}

fwResult ViewObject::GetHistory(IEngineHistory** out) { return HandOut(new (std::nothrow) HistoryObject(m_history), out); }

fwResult ViewObject::GetMainFrame(IEngineFrame** out) {
  if (!out) return kFail;
  *out = m_frame;
  if (!m_frame) return kFail;
  m_frame->AddRef();
  return kOk;
}

fwResult ViewObject::GoToOffset(int32_t offset) {
  HistoryItemPtr item = m_history->At(offset);
  if (!item) return CORE_E_NOT_FOUND;
  auto* request = new (std::nothrow) RequestObject();
  if (!request) return kFail;
  request->AddRef();
  std::u16string url = cv_ToUtf16(item->url);
  request->SetUrl(url.c_str());
  request->SetPost(item->post);
  // A page that was sent form data asks before it is sent again.
  fwResult r = item->post ? AskResend(request, CORE_LOAD_HISTORY, item) : StartLoad(request, CORE_LOAD_HISTORY, item, false);
  request->Release();
  return r;
}

fwResult ViewObject::GoToEntry(IEngineHistoryEntry* entry) {
  if (!entry) return kFail;
  // Entries are this core's objects; only those of this view's history are
  // gone to.
  int32_t index = m_history->IndexOf(static_cast<HistoryEntryObject*>(entry)->Item());
  if (index < 0) return CORE_E_NOT_FOUND;
  return GoToOffset(index - m_history->current);
}

fwResult ViewObject::CanGoBack(uint8_t* out) {
  if (!out) return kFail;
  *out = m_history->At(-1) ? 1 : 0;
  return kOk;
}

fwResult ViewObject::CanGoForward(uint8_t* out) {
  if (!out) return kFail;
  *out = m_history->At(1) ? 1 : 0;
  return kOk;
}

fwResult ViewObject::ClosePage() {
  StopLoad();
  SetPage(nullptr);
  m_focusField = m_pressField = -1;
  ReleaseWord(m_currentRequest);
  return kOk;
}

// ------------------------------------------------------------ notices

fwResult ViewObject::Nav(coreFrameRoutine routine) {
  return routine ? routine(m_nav.controller, this, m_frame) : kOk;
}

fwResult ViewObject::NavError(coreErrorRoutine routine, int32_t code, int32_t detail, const std::string& text,
                              const std::string& url) {
  if (!routine) return kOk;
  auto* error = new (std::nothrow) ErrorObject(code, detail, text, url);
  if (!error) return kFail;
  error->SetOwner(m_owner);
  error->AddRef();
  fwResult r = routine(m_nav.controller, this, m_frame, error);
  error->Release();
  return r;
}

fwResult ViewObject::Progress(fwResult (*routine)(uintptr_t, IEngineFrame*, uintptr_t), uintptr_t resource) {
  return routine ? routine(m_progress.controller, m_frame, resource) : kOk;
}

// ----------------------------------------------------------------- frame

fwResult FrameObject::Load(IEngineRequest* request) {
  if (!m_view || !request) return kFail;
  return m_view->StartLoad(static_cast<RequestObject*>(request), CORE_LOAD_NORMAL, nullptr, false);
}

fwResult FrameObject::Stop() { return m_view ? m_view->StopLoad() : kFail; }
fwResult FrameObject::Reload() { return m_view ? m_view->ReloadPage() : kFail; }

fwResult FrameObject::GetPendingRequest(IEngineRequest** out) {
  if (!out) return kFail;
  *out = m_view ? m_view->PendingRequest() : nullptr;
  if (!*out) return CORE_E_NOT_FOUND;
  (*out)->AddRef();
  return kOk;
}

fwResult FrameObject::GetCurrentRequest(IEngineRequest** out) {
  if (!out) return kFail;
  *out = m_view ? m_view->CurrentRequest() : nullptr;
  if (!*out) return CORE_E_NOT_FOUND;
  (*out)->AddRef();
  return kOk;
}

fwResult FrameObject::GetPage(IEnginePage** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return HandOut(new (std::nothrow) PageObject(m_view->Page()), out);
}

fwResult FrameObject::GetDocument(IEngineDocument** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return cv_NewDocument(m_view->Page(), cv_Component(), out);
}

fwResult FrameObject::LoadErrorPage(const char16_t* html, const char16_t* url, const char16_t*) {
  if (!m_view || !html) return kFail;
  std::string failed = url ? cv_ToUtf8(U16(url)) : (m_view->Page() ? m_view->Page()->url : std::string());
  return m_view->ShowErrorPage(cv_ToUtf8(U16(html)), failed);
}

fwResult FrameObject::GetLoadType(int32_t* out) {
  if (!out || !m_view) return kFail;
  *out = m_view->LoadType();
  return kOk;
}

fwResult FrameObject::GetUrl(char16_t* buffer, int32_t* length) {
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return GiveUtf8(m_view->Page()->url, buffer, length);
}

fwResult FrameObject::GetTitle(char16_t* buffer, int32_t* length) {
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return GiveUtf8(m_view->Page()->title, buffer, length);
}

fwResult FrameObject::GetIconUrl(char16_t* buffer, int32_t* length) {
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  const cvPagePtr& page = m_view->Page();
  // Nothing of the browser's error page comes from the site, and an icon
  // is fetched through the network only: never a local URL a page names.
  if (page->errorPage || !cv_IsNetworkUrl(page->url)) return CORE_E_NOT_FOUND;
  // A link whose rel names "icon" (as "icon" or "shortcut icon" do), else
  // the site's /favicon.ico.
  for (const cvElement& e : page->elements) {
    const std::string* rel = e.Find("rel");
    const std::string* href = e.Find("href");
    if (e.tag != "link" || !rel || !href) continue;
    bool icon = false;
    for (size_t at = 0; at < rel->size();) {
      const size_t end = std::min(rel->find_first_of(" \t\r\n\f", at), rel->size());
      if (end > at && cv_SameNoCase(rel->substr(at, end - at), "icon")) icon = true;
      at = end + 1;
    }
    if (!icon) continue;
    const std::string url = cv_ResolveUrl(page->url, *href);
    if (!cv_IsNetworkUrl(url)) return CORE_E_NOT_FOUND;
    return GiveUtf8(url, buffer, length);
  }
  return GiveUtf8(cv_ResolveUrl(page->url, "/favicon.ico"), buffer, length);
}

fwResult FrameObject::FollowLink(int32_t number) { return m_view ? m_view->FollowLink(number) : kFail; }

}  // namespace cvview

using namespace cvview;

namespace {

// ------------------------------------------------------------ agent's view

ViewObject* g_agentView = nullptr;

// Set when the module's static objects are destroyed, as the process ends
// (PaintedViews' registry is gone by then). Made before that registry, so
// destroyed after it.
bool g_staticsGone = false;
struct StaticsGoneMark {
  ~StaticsGoneMark() { g_staticsGone = true; }
} g_staticsGoneMark;

// The module is let go (the library frees it at its end, before its static
// objects go): the automation's view of the last run is released with it
// instead of being lost with the module's memory. At the process's end
// there is nothing to release it into.
__attribute__((destructor)) void AbandonAgentViewAtUnload() {
  if (!g_staticsGone) cv_AbandonAgentView();
}

}  // namespace

fwResult cv_CreateCoreObject(fwClassId id, IBase** out) {
  if (!out) return kFail;
  *out = nullptr;
  switch (id) {
    case CORE_CLSID_VIEW: *out = new (std::nothrow) ViewObject(); break;
    case CORE_CLSID_REQUEST: *out = new (std::nothrow) RequestObject(); break;
    case CORE_CLSID_META_LIST: *out = new (std::nothrow) MetaListObject(); break;
    case CORE_CLSID_SURFACE: return cv_CreateSurface(out);
    case CORE_CLSID_XML_BUILDER: *out = cv_CreateXmlBuilder(); break;
    default: return FW_CM_E_INVALID_HANDLE;
  }
  return *out ? kOk : FW_CM_E_INVALID_HANDLE;
}

bool cv_AgentLoad(const char* url) {
  if (!url || !url[0] || !cv_Component()) return false;
  if (!g_agentView) {
    // Neither the view nor its requests count for the component: they may
    // outlive a run of the library (cv_AbandonAgentView).
    g_agentView = new (std::nothrow) ViewObject();
    if (!g_agentView) return false;
    g_agentView->AddRef();
  }
  auto* request = new (std::nothrow) RequestObject();
  if (!request) return false;
  request->AddRef();
  std::u16string wide = cv_ToUtf16(url);
  request->SetUrl(wide.c_str());
  fwResult r = g_agentView->StartLoad(request, CORE_LOAD_NORMAL, nullptr, false);
  request->Release();
  return !fw_Failed(r);
}

void cv_AbandonAgentView() {
  cvResources::AbandonAll();
  if (!g_agentView) return;
  g_agentView->Abandon();
  delete g_agentView;
  g_agentView = nullptr;
}

void cv_ReleaseAgentView() {
  if (!g_agentView) return;
  ViewObject* view = g_agentView;
  g_agentView = nullptr;
  view->Release();
}

bool cv_ElementRuns(const cvPage* page, size_t element, std::vector<fwRect>* out) {
  if (!page || !out || element >= page->elements.size()) return false;
  out->clear();
  for (ViewObject* view : PaintedViews()) {
    if (view->m_page.get() != page || !view->EnsureLayout()) continue;
    const cvElement& e = page->elements[element];
    const double s = view->m_scale;
    const cvLayout& layout = view->m_layout;
    for (const cvRun& run : layout.runs) {
      const bool shows = run.field ? run.field == int32_t(element) + 1
                                   : !(run.textEnd <= e.textBegin || run.textBegin >= e.textEnd);
      if (!shows) continue;
      out->push_back(fwRect(int32_t(std::floor(run.x * s)), int32_t(std::floor(run.y * s)),
                            int32_t(std::ceil((run.x + run.width) * s)),
                            int32_t(std::ceil((run.y + run.height) * s))));
    }
    return !out->empty();
  }
  return false;
}

namespace {

// An element's border box at scale 1, as litehtml placed it.
litehtml::position BorderBox(const litehtml::element& node) {
  const litehtml::position p = cvDocument::Placement(node);
  const litehtml::margins pad = node.get_paddings(), border = node.get_borders();
  return litehtml::position(p.x - pad.left - border.left, p.y - pad.top - border.top,
                            p.width + pad.left + pad.right + border.left + border.right,
                            p.height + pad.top + pad.bottom + border.top + border.bottom);
}

void Include(litehtml::position& all, const litehtml::position& p) {
  if (p.width <= 0 && p.height <= 0) return;
  if (all.width <= 0 && all.height <= 0) {
    all = p;
    return;
  }
  const int left = std::min(all.left(), p.left()), top = std::min(all.top(), p.top());
  const int right = std::max(all.right(), p.right()), bottom = std::max(all.bottom(), p.bottom());
  all = litehtml::position(left, top, right - left, bottom - top);
}

// The box of what an inline element shows: its texts' and pictures' boxes
// together (litehtml places the pieces of an inline element, not the
// element).
void InlineBox(const litehtml::element& node, litehtml::position& all, size_t depth) {
  const size_t count = node.get_children_count();
  if (count == 0) {
    if (node.get_display() != litehtml::display_none) Include(all, BorderBox(node));
    return;
  }
  if (depth >= cvDocument::kMaxDepth) return;
  for (size_t i = 0; i < count; ++i) {
    const litehtml::element::ptr c = node.get_child(int(i));
    if (c && c->get_display() != litehtml::display_none) InlineBox(*c, all, depth + 1);
  }
}

}  // namespace

bool cv_ElementBox(const cvPage* page, size_t element, fwRect* out) {
  if (!page || !out || element >= page->elements.size() || !page->elements[element].node) return false;
  for (ViewObject* view : PaintedViews()) {
    if (view->m_page.get() != page || !view->EnsureLayout()) continue;
    const litehtml::element& node = *page->elements[element].node;
    const litehtml::style_display display = node.get_display();
    if (display == litehtml::display_none) return false;
    litehtml::position box;
    if (display == litehtml::display_inline) {
      InlineBox(node, box, 0);
    } else if (display == litehtml::display_table_row) {
      // A row is its cells together.
      for (size_t i = 0; i < node.get_children_count(); ++i) {
        const litehtml::element::ptr c = node.get_child(int(i));
        if (c && c->get_display() == litehtml::display_table_cell) Include(box, BorderBox(*c));
      }
    } else {
      box = BorderBox(node);
    }
    if (box.width <= 0 && box.height <= 0) return false;
    const double s = view->m_scale;
    *out = fwRect(int32_t(std::floor(box.left() * s)), int32_t(std::floor(box.top() * s)),
                  int32_t(std::ceil(box.right() * s)), int32_t(std::ceil(box.bottom() * s)));
    return true;
  }
  return false;
}

void cv_PageChanged(const cvPage* page) {
  if (!page) return;
  const std::vector<ViewObject*> views = PaintedViews();
  for (ViewObject* view : views) {
    if (view->Page().get() == page) view->PageChanged();
  }
}

bool cv_PageScroll(const cvPage* page, int32_t* x, int32_t* y) {
  for (ViewObject* view : PaintedViews()) {
    if (view->Page().get() != page) continue;
    view->GetScrollPosition(x, y);
    return true;
  }
  return false;
}
