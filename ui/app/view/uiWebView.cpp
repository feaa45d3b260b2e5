// The view controller: creation, teardown and the page operations.
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiWebView.h"

#include "ui/app/view/uiLoginFormFiller.h"

#include <cstring>
#include <initializer_list>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/mwHeap.h"
#include "middleware/windows/mwTheme.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/pages/uiFaviconCache.h"
#include "ui/app/view/uiResourceFetcher.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebViewText.h"
#include "ui/pages/uiPageItem.h"
#include "ui/pages/uiPageStorageApi.h"

using uiwv::ReadUtf8;
using uiwv::Wide;

namespace {

// Longest texts of a saved login, in bytes.
constexpr size_t kLoginUrlMax = 2048;
constexpr size_t kLoginTitleMax = 256;
constexpr size_t kLoginUserMax = 256;
constexpr size_t kLoginPasswordMax = 32;

// The caller's pointer is cleared before Release runs, so code that is entered again from inside
// the release finds null and not a dying object. A null pointer is skipped, which lets teardown
// steps run more than once.
template <class T>
void ReleaseWord(T*& p) {
  if (p) {
    T* q = p;
    p = nullptr;
    q->Release();
  }
}

// The caller owns the reference it gets back and must release it. Callers cast the result straight
// to the interface they expect, so the class id passed here has to match that cast.
IBase* CreateObject(fwClassId id) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (!cm || fw_Failed(cm->CreateInstance(id, &object))) return nullptr;
  return object;
}

// The first of the field interfaces that the element answers (one
// reference), or null.
IEngineField* FieldOf(uintptr_t element) {
  auto* object = reinterpret_cast<IBase*>(element);
  if (!object) return nullptr;
  // The ids are tried in this order and the first answer wins. All three results are cast to the
  // same IEngineField type, so an id may join the list only if its interface can be used as one.
  for (uint32_t id : {CORE_IID_FIELD_INPUT, CORE_IID_FIELD_SELECT, CORE_IID_FIELD_AREA}) {
    void* out = nullptr;
    if (!fw_Failed(fw_QueryInterface(object, id, &out)) && out) return static_cast<IEngineField*>(out);
  }
  return nullptr;
}

// Copies the UTF-8 text into a buffer of `capacity` bytes in whole
// characters, always zero-ended; the number of bytes copied.
uint32_t CopyWhole(const fwString& text, char* buffer, uint32_t capacity) {
  // One byte of the capacity is kept for the zero. With capacity 5 and a text of three ASCII
  // letters and one two-byte character, the limit is 4, so 3 bytes are copied and the split
  // character is left out. A capacity of 0 writes nothing, not even the zero.
  if (!buffer || capacity == 0) return 0;
  uint32_t n = uiwv::Utf8Fit(text.GetString(), uint32_t(text.GetLength()), capacity - 1);
  std::memcpy(buffer, text.GetString(), n);
  buffer[n] = 0;
  return n;
}

}  // namespace

// ------------------------------------------------------------- logging

void ui_UrlForLog(const char* url, fwString* out) {
  if (!out) return;
  out->Empty();
  if (!url) return;
  const char* scheme = std::strstr(url, "://");
  if (!scheme) {
    out->Assign(url);
    return;
  }
  const char* authority = scheme + 3;
  // The search for '@' stops at the end of the host part, so an '@' in a path or query is not
  // mistaken for the end of credentials.
  size_t end = std::strcspn(authority, "/?#");
  const char* at = nullptr;
  for (size_t i = 0; i < end; ++i) {
    if (authority[i] == '@') at = authority + i;
  }
  if (!at) {
    out->Assign(url);
    return;
  }
  // The length authority - url takes in the "://", so the scheme is kept whole and the text
  // continues right after the '@'.
  out->Assign(url, int(authority - url));
  out->Append(at + 1);
}

void ui_UrlForLogLine(const char* url, fwString* out) {
  if (!out) return;
  ui_UrlForLog(url, out);
  const char* text = out->GetString();
  if (!text) return;
  const size_t cut = std::strcspn(text, "?");
  if (!text[cut]) return;
  fwString shown;
  shown.Assign(text, int(cut));
  shown.Append("?...");
  *out = shown;
}

// ------------------------------------------------------------ creation

uiWebView::uiWebView() {
  m_contentWidth = -1;
  m_contentHeight = -1;
  m_metaZoom = -1;
}

// Destroy leaves these three pointers null, so the releases after it normally find nothing to do.
uiWebView::~uiWebView() {
  Destroy();
  ReleaseWord(m_coreWindow);
  ReleaseWord(m_pageWindow);
  ReleaseWord(m_coreView);
}

void uiWebView::ReleaseCapture() {
  ReleaseWord(m_captureImage);
  ReleaseWord(m_captureSnapshot);
}

uiWebView* ui_CreateWebView(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t ignored,
                            mwWindow* parent) {
  auto* view = new (std::nothrow) uiWebView();
  if (!view) return nullptr;
  // Create can fail halfway and return with some objects still held. Deleting the view runs
  // Destroy through the destructor, which lets go of them.
  if (!view->Create(x, y, width, height, ignored, parent)) {
    delete view;
    return nullptr;
  }
  return view;
}

// Builds the view in a fixed order: core view and its settings, early tables, window, core
// start-up, late tables, theme hook, page window, history limit, helpers. Some failures return 0
// without calling Destroy and leave the parts already made in the members, so after a 0 the object
// has to be deleted.
int uiWebView::Create(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t, mwWindow* parent) {
  // Settings written for a controller reach its core view at once.
  ui_SetSettingsCoreViewResolver([](uiWebView* controller) { return controller ? controller->CoreView() : nullptr; });
  // Lets go of a core view left by an earlier Create, which the assignment below would otherwise
  // leak. The two windows are handled the same way further down.
  ReleaseWord(m_coreView);
  m_coreView = static_cast<IEngineView*>(CreateObject(CORE_CLSID_VIEW));
  if (!m_coreView) {
    Destroy();
    return 0;
  }
  m_x = x;
  m_y = y;
  m_width = width;
  m_height = height;
  if (!InitCoreSettings()) {
    Destroy();
    return 0;
  }
  // This group is registered before SetWindow and Init, so its routines are in place for notices
  // the core raises synchronously from inside those calls.
  RegisterEarlyTables();

  // Holds the parent for the length of this function. Every return from here on must call
  // dropParent first, or the parent keeps a reference that nobody releases.
  if (parent) parent->AddRef();
  auto dropParent = [&]() {
    if (parent) parent->Release();
  };
  ReleaseWord(m_coreWindow);
  m_coreWindow = static_cast<mwWindow*>(CreateObject(CLSID_WINDOW));
  if (!m_coreWindow) {
    dropParent();
    return 0;
  }
  // The rectangle takes edges, not a size: x 10 and width 200 give a right edge of 210.
  const fwRect rect(x, y, x + width, y + height);
  if (fw_Failed(m_coreWindow->Create(0, &rect, parent, reinterpret_cast<uintptr_t>(this)))) {
    dropParent();
    return 0;
  }
  m_coreWindow->Show(1, 1);

  m_coreView->SetWindow(m_coreWindow);
  m_coreView->Init(x, y, width, height, u"", UI_CORE_PRODUCT_TAG);
  RegisterLateTables();

  // The look-and-feel routine: asks the browser view whether a control is
  // one of its own. A "no" lets the control go on with its own handling: an
  // answer with 0x60101 in its low 20 bits (with the failure bit as well) would tell
  // the control that its key, release or painting step was done.
  if (IBase* object = CreateObject(CLSID_THEME)) {
    auto* theme = static_cast<mwTheme*>(static_cast<ITheme*>(object));
    // The lambda captures nothing, so it converts to a plain function pointer; the controller
    // travels separately as the hook's context word. The listener is read at the time of the call,
    // so one set after Create is used as well.
    mwMessageBoxHook routine = [](const fwEvent* event, uintptr_t controller) -> fwResult {
      auto* self = reinterpret_cast<uiWebView*>(controller);
      if (!self || !self->m_listener.IsThemeTarget) return UI_THEME_NOT_TAKEN;
      // This listener entry takes the value first and the context second, unlike most of the
      // table. Any answer other than 1 counts as "not taken".
      return self->m_listener.IsThemeTarget(reinterpret_cast<uintptr_t>(event), self->m_listener.context, 0) == 1
                 ? UI_THEME_TAKEN
                 : UI_THEME_NOT_TAKEN;
    };
    theme->SetHook(routine, reinterpret_cast<uintptr_t>(this));
    // Drops this function's reference but leaves the hook set. Destroy reaches the theme again
    // through mwTheme::Instance to take the hook out.
    object->Release();
  }

  ReleaseWord(m_pageWindow);
  // The result is not checked: a failure here does not fail Create, so users of PageWindow must be
  // ready for null.
  m_coreView->GetPageWindow(&m_pageWindow);

  IEngineHistory* history = nullptr;
  if (fw_Failed(m_coreView->GetHistory(&history)) || !history) {
    dropParent();
    return 0;
  }
  // A view whose history limit cannot be set counts as failed, so a view that was created
  // successfully has accepted the limit of UI_HISTORY_MAX entries.
  fwResult r = history->SetMaxCount(UI_HISTORY_MAX);
  history->Release();
  if (fw_Failed(r)) {
    dropParent();
    return 0;
  }
  // The favicon fetcher and the login form filler (each null when memory
  // runs out: no icons are fetched, no logins filled or offered).
  if (!m_fetcher) {
    m_fetcher = new (std::nothrow) uiResourceFetcher();
    // The controller is the callback context, which OnFaviconFetched casts back. The fetcher must
    // therefore be shut down before the controller goes, as Destroy does.
    if (m_fetcher) m_fetcher->SetCallbacks(&uiWebView::OnFaviconFetched, nullptr, this);
  }
  if (!m_filler) m_filler = new (std::nothrow) uiLoginFormFiller();
  dropParent();
  return 1;
}

// Members are cleared as they are let go, so a second run, such as the one from the destructor
// after a failed Create, finds nothing left to free.
void uiWebView::Destroy() {
  ReleaseWord(m_pageWindow);
  ReleaseWord(m_coreView);
  if (m_coreWindow) {
    // The event handler is taken off before the window is destroyed, so events raised by the
    // teardown do not reach it.
    m_coreWindow->SetEventHandler(nullptr);
    m_coreWindow->Destroy();
    ReleaseWord(m_coreWindow);
  }
  // The look-and-feel object outlives the controller: it must not call a
  // controller that is gone.
  if (mwTheme* theme = mwTheme::Instance()) {
    // The theme holds one hook, and a view created later may have replaced this one's. Comparing
    // the context keeps this view from removing the hook of another that is still alive.
    if (theme->HookContext() == reinterpret_cast<uintptr_t>(this)) theme->SetHook(nullptr, 0);
  }
  FreeCertificates();
  ReleaseCapture();
  if (m_fetcher) {
    // Shutdown comes before the delete because the fetcher holds this controller as its callback
    // context.
    m_fetcher->Shutdown();
    delete m_fetcher;
    m_fetcher = nullptr;
  }
  delete m_filler;
  m_filler = nullptr;
  // The viewport is not owned and may be gone already (the main frame
  // lets it go before its views): it is only forgotten.
  m_viewport = nullptr;
}

// The record itself is freed with fw_Free like its texts, and no destructor runs. Records must
// come from the same allocator, never from new, and hold no members that need destroying.
void uiWebView::FreeCertificate(uiCertificateRecord* record) {
  if (!record) return;
  fw_Free(record->version);
  fw_Free(record->first);
  fw_Free(record->second);
  for (char*& text : record->texts) fw_Free(text);
  fw_Free(record);
}

void uiWebView::FreeCertificates() {
  // Starts again from the head each time and removes the record before freeing it, so the list
  // never points at freed memory.
  while (uiCertificateRecord* record = m_certificates.GetFirst()) {
    m_certificates.Remove(record);
    FreeCertificate(record);
  }
}

// --------------------------------------------------------- core objects

IEngineFrame* uiWebView::MainFrame() const {
  IEngineFrame* frame = nullptr;
  // A successful call may still leave the frame null, so callers test the pointer and not a result
  // code. Whoever gets a frame must release it.
  if (!m_coreView || fw_Failed(m_coreView->GetMainFrame(&frame))) return nullptr;
  return frame;
}

bool uiWebView::IsMainFrame(IEngineFrame* frame) const {
  IEngineFrame* main = MainFrame();
  // Identity is by pointer. The test of `main` keeps a null frame from matching when there is no
  // main frame.
  bool same = main && frame == main;
  if (main) main->Release();
  return same;
}

IEngineSettings* uiWebView::Settings() const {
  IEngineSettings* settings = nullptr;
  if (!m_coreView || fw_Failed(m_coreView->GetSettings(&settings))) return nullptr;
  return settings;
}

// ------------------------------------------------------ page operations

void uiWebView::LoadUrl(const char* url) {
  if (!m_coreView) return;
  // Memory is short: let the core drop what it can build again first.
  if (ISystem* system = fw_GetSystem()) {
    // Starts at the highest level, so if the query leaves the value untouched, memory counts as
    // sufficient and the caches are kept.
    int state = MW_MEMORY_LEVEL_4;
    system->GetMemoryEventState(&state);
    if (state < MW_MEMORY_LEVEL_4) {
      m_coreView->FreeCaches();
      if (IEngineFrame* frame = MainFrame()) {
        frame->FreeCaches();
        frame->Release();
      }
    }
  }
  {
    fwString shown;
    ui_UrlForLogLine(url, &shown);
    fw_DebugPrintf("[CORVANE7] uiWebView::LoadUrl() URL[%s]\n", shown.GetString());
  }
  auto* request = static_cast<IEngineRequest*>(CreateObject(CORE_CLSID_REQUEST));
  if (!request) return;
  fwWString wide = Wide(url ? url : "");
  // A conversion that gives no text is passed on as an empty URL, so SetUrl does not receive a
  // null pointer.
  request->SetUrl(wide.IsNull() ? u"" : wide.GetBuffer());
  request->SetMethod(u"GET");
  if (IEngineFrame* frame = MainFrame()) {
    frame->Load(request);
    frame->Release();
  }
  request->Release();
}

void uiWebView::StopLoading() {
  if (IEngineFrame* frame = MainFrame()) {
    frame->Stop();
    frame->Release();
  }
  // Runs even when there is no main frame: the listener is told the load is over, and the loading
  // flag and counters are reset without waiting for a notice from the core.
  OnLoadFinished(1);
}

void uiWebView::Reload() {
  if (IEngineFrame* frame = MainFrame()) {
    frame->Reload();
    frame->Release();
  }
}

// Like the history and find operations, this answers 2 for a refusal, while the page text getters
// answer 0. Callers must compare with 1 and not test for nonzero.
int uiWebView::HoldPage() { return m_coreView && !fw_Failed(m_coreView->HoldPage()) ? 1 : 2; }

void uiWebView::GoToHistoryEntry(int32_t index) {
  if (!m_coreView) return;
  IEngineHistory* history = nullptr;
  if (fw_Failed(m_coreView->GetHistory(&history)) || !history) return;
  IEngineHistoryEntry* entry = nullptr;
  // The index is not checked here. If GetEntry fails or gives no entry, the call does nothing and
  // the caller is not told.
  if (!fw_Failed(history->GetEntry(index, &entry)) && entry) {
    m_coreView->GoToEntry(entry);
    entry->Release();
  }
  history->Release();
}

int uiWebView::GetUrl(fwString* out) {
  if (out) out->Empty();
  IEngineFrame* frame = MainFrame();
  if (!frame) return 0;
  // The lambda borrows `frame`, so the reference may be dropped only after ReadUtf8 returns. The
  // other text getters keep the same order.
  bool ok = ReadUtf8([&](char16_t* b, int32_t* n) { return frame->GetUrl(b, n); }, out);
  frame->Release();
  return ok ? 1 : 0;
}

int uiWebView::GetTitle(fwString* out) {
  if (out) out->Empty();
  IEngineFrame* frame = MainFrame();
  if (!frame) return 0;
  bool ok = ReadUtf8([&](char16_t* b, int32_t* n) { return frame->GetTitle(b, n); }, out);
  frame->Release();
  return ok ? 1 : 0;
}

int uiWebView::GetDisplayUrl(fwString* out) {
  // The title bar shows the page's address without any credentials in it.
  fwString url;
  // The full address goes into a local string first, so credentials never reach the caller's
  // buffer. Unlike the log line, the result keeps its query.
  if (!GetUrl(&url)) {
    if (out) out->Empty();
    return 0;
  }
  ui_UrlForLog(url.GetString(), out);
  return 1;
}

int uiWebView::GetReferer(fwString* out) {
  if (out) out->Empty();
  IEngineFrame* frame = MainFrame();
  if (!frame) return 0;
  IEngineRequest* request = nullptr;
  int result = 0;
  if (!fw_Failed(frame->GetCurrentRequest(&request)) && request) {
    result = ReadUtf8([&](char16_t* b, int32_t* n) { return request->GetHeader(u"Referer", b, n); }, out) ? 1 : 0;
    request->Release();
  }
  frame->Release();
  return result;
}

// Answers 1 as soon as there is a page, even if the header could not be read; a *size of -1 tells
// that case. When the answer is 0, neither buffer nor size has been touched.
int uiWebView::GetResponseHeader(const char* name, char* buffer, int32_t* size) {
  IEngineFrame* frame = MainFrame();
  if (!frame) return 0;
  IEnginePage* page = nullptr;
  int result = 0;
  if (!fw_Failed(frame->GetPage(&page)) && page) {
    result = 1;
    int32_t capacity = size ? *size : 0;
    int32_t length = capacity;
    if (fw_Failed(page->GetResponseHeader(name, buffer, &length)) || length < 0) length = -1;
    if (buffer && capacity > 0) {
      // Always a zero-ended text: a value that fills the buffer is cut.
      if (length < 0) buffer[0] = 0;
      else if (length >= capacity) buffer[capacity - 1] = 0;
    }
    if (size) *size = length;
    page->Release();
  }
  frame->Release();
  return result;
}

int uiWebView::GetScrollPosition(int32_t* x, int32_t* y, int raw) {
  int32_t px = 0, py = 0;
  if (m_coreView) m_coreView->GetScrollPosition(&px, &py);
  // With the core at 300 and 40 still pending in the viewport, the position given is 260; with
  // `raw` set to 1 it is 300.
  if (raw != 1 && m_viewport) {
    px -= m_viewport->PendingScrollX();
    py -= m_viewport->PendingScrollY();
  }
  if (x) *x = px;
  if (y) *y = py;
  return 1;
}

int uiWebView::GetDocumentSize(int32_t* width, int32_t* height) {
  // The width pointer is required and the height pointer optional. Without a core view the size is
  // 0 by 0 and the answer is still 1.
  if (!width) return 0;
  int32_t w = 0, h = 0;
  if (m_coreView) m_coreView->GetDocumentSize(&w, &h);
  *width = w;
  if (height) *height = h;
  return 1;
}

int uiWebView::GetFocusedRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height) {
  if (!m_coreView) return 0;
  void* out = nullptr;
  if (fw_Failed(fw_QueryInterface(m_coreView, CORE_IID_NODES, &out)) || !out) return 0;
  auto* nodes = static_cast<IEngineNodes*>(out);
  fwRect rect;
  fwResult r = nodes->GetFocusedRect(&rect);
  nodes->Release();
  // On failure none of the four outputs is written, so callers keep whatever they put there.
  if (fw_Failed(r)) return 0;
  if (x) *x = rect.left;
  if (y) *y = rect.top;
  if (width) *width = rect.Width();
  if (height) *height = rect.Height();
  return 1;
}

int32_t uiWebView::GetBackCount() {
  IEngineHistory* history = nullptr;
  if (!m_coreView || fw_Failed(m_coreView->GetHistory(&history)) || !history) return 0;
  int32_t count = 0;
  // Sets the count again because a failing call may have written to it. The caller cannot tell a
  // failure from an empty back list.
  if (fw_Failed(history->GetBackCount(&count))) count = 0;
  history->Release();
  return count;
}

int32_t uiWebView::GetForwardCount() {
  IEngineHistory* history = nullptr;
  if (!m_coreView || fw_Failed(m_coreView->GetHistory(&history)) || !history) return 0;
  int32_t count = 0;
  if (fw_Failed(history->GetForwardCount(&count))) count = 0;
  history->Release();
  return count;
}

int uiWebView::GetHistoryEntry(int32_t index, uint32_t* titleLength, uint32_t* urlLength, char* title,
                               char* url) {
  IEngineHistory* history = nullptr;
  if (!m_coreView || fw_Failed(m_coreView->GetHistory(&history)) || !history) return 2;
  IEngineHistoryEntry* entry = nullptr;
  fwString t, u;
  // The chain stops at the first failure, and the entry is released below whichever step failed.
  // Both texts must be readable, or the answer is 2 and no output is written.
  bool ok = !fw_Failed(history->GetEntry(index, &entry)) && entry &&
            ReadUtf8([&](char16_t* b, int32_t* n) { return entry->GetTitle(b, n); }, &t) &&
            ReadUtf8([&](char16_t* b, int32_t* n) { return entry->GetUrl(b, n); }, &u);
  if (entry) entry->Release();
  history->Release();
  if (!ok) return 2;
  // Each buffer is one byte longer than its capacity: the text is cut to
  // the capacity (at a character boundary) and followed by a zero byte.
  auto put = [](const fwString& text, uint32_t* length, char* buffer) {
    if (!length) return;
    // Here the capacity does not include the zero byte, unlike in CopyWhole: a *length of 10 needs
    // a buffer of 11 bytes. A null buffer still yields a length limited by the incoming *length,
    // so asking for the full length means passing a large value in.
    uint32_t n = uiwv::Utf8Fit(text.GetString(), uint32_t(text.GetLength()), *length);
    if (buffer) {
      std::memcpy(buffer, text.GetString(), n);
      buffer[n] = 0;
    }
    *length = n;
  };
  put(t, titleLength, title);
  put(u, urlLength, url);
  return 1;
}

int uiWebView::ClearHistory() {
  IEngineHistory* history = nullptr;
  if (!m_coreView || fw_Failed(m_coreView->GetHistory(&history)) || !history) return 2;
  fwResult r = history->Clear();
  history->Release();
  return fw_Failed(r) ? 2 : 1;
}

// -------------------------------------------------------------- fields

namespace {

// Shared by GetFieldValue and GetFieldText; `value` chooses which of the field's two texts is
// read. The field is released before the copy, since `text` already holds the converted bytes.
int ReadField(uintptr_t element, bool value, char* buffer, uint32_t* length) {
  if (!length) return 0;
  IEngineField* field = FieldOf(element);
  if (!field) return 0;
  fwString text;
  bool ok = value ? ReadUtf8([&](char16_t* b, int32_t* n) { return field->GetValue(b, n); }, &text)
                  : ReadUtf8([&](char16_t* b, int32_t* n) { return field->GetText(b, n); }, &text);
  field->Release();
  if (!ok) return 0;
  const uint32_t bytes = uint32_t(text.GetLength());
  if (!buffer) {
    *length = bytes;
    return 1;
  }
  const uint32_t capacity = *length;
  uint32_t copied = CopyWhole(text, buffer, capacity);
  // A text of 5 bytes needs a capacity of 6: with 5, only 4 bytes are copied and the call fails.
  // Capacity 0 is tested separately because an empty text would otherwise pass as copied although
  // no zero byte was written.
  if (capacity == 0 || copied < bytes) {
    *length = 0;
    return 0;
  }
  *length = copied;
  return 1;
}

}  // namespace

int uiWebView::GetFieldValue(uintptr_t element, char* buffer, uint32_t* length) {
  return ReadField(element, true, buffer, length);
}

int uiWebView::GetFieldText(uintptr_t element, char* buffer, uint32_t* length) {
  return ReadField(element, false, buffer, length);
}

bool uiWebView::IsPasswordField(uintptr_t element) {
  IEngineField* field = FieldOf(element);
  if (!field) return false;
  fwString type;
  const bool read = ReadUtf8([&](char16_t* b, int32_t* n) { return field->GetType(b, n); }, &type);
  field->Release();
  // Something that is not a field, or whose type cannot be read, counts as not being a password
  // field.
  return read && type == "password";
}

int uiWebView::SetFieldValue(uintptr_t element, const char* text) {
  if (!text) return 0;
  IEngineField* field = FieldOf(element);
  if (!field) return 0;
  fwWString wide = Wide(text);
  // A text that cannot be converted fails here without touching the field's present value.
  fwResult r = wide.IsNull() ? FW_FAIL : field->SetValue(wide.GetBuffer());
  field->Release();
  return fw_Failed(r) ? 0 : 1;
}

// ---------------------------------------------------------------- find

namespace {

// Accepts a null view, so the find operations need no test of their own for a missing core view.
// The caller releases the finder.
IEngineFinder* FinderOf(IEngineView* view) {
  void* out = nullptr;
  if (!view || fw_Failed(fw_QueryInterface(view, CORE_IID_FINDER, &out)) || !out) return nullptr;
  return static_cast<IEngineFinder*>(out);
}

}  // namespace

int uiWebView::ResetFindState() {
  IEngineFinder* finder = FinderOf(m_coreView);
  if (!finder) return 2;
  fwResult r = finder->Reset();
  finder->Release();
  return fw_Failed(r) ? 2 : 1;
}

uint8_t uiWebView::GetFindMode() {
  IEngineFinder* finder = FinderOf(m_coreView);
  if (!finder) return 0;
  uint8_t mode = 0;
  if (fw_Failed(finder->GetMode(&mode))) mode = 0;
  finder->Release();
  return mode;
}

void uiWebView::SetFindParam(uintptr_t value) {
  if (IEngineFinder* finder = FinderOf(m_coreView)) {
    finder->SetParam(value);
    finder->Release();
  }
}

// ----------------------------------------------------- favicon, logins

void uiWebView::FetchFavicon() {
  fwString url;
  if (!GetUrl(&url) || url.IsEmpty()) return;
  // The cache is asked before the fetcher is tested, so an expired icon is dropped even when there
  // is no fetcher to replace it. Without a cache the fetch goes ahead.
  uiFaviconCache* cache = uiFaviconCache::GetInstance();
  // A fresh icon is kept; an expired one is dropped by the check.
  if (cache && cache->CheckFresh(url.GetString())) return;
  if (!m_fetcher) return;
  IEngineFrame* frame = MainFrame();
  if (!frame) return;
  fwString icon;
  const bool known = ReadUtf8([&](char16_t* b, int32_t* n) { return frame->GetIconUrl(b, n); }, &icon);
  frame->Release();
  if (!known || icon.IsEmpty()) return;
  m_fetcher->FetchFavicon(url.GetString(), icon.GetString());
}

void uiWebView::OnFaviconFetched(void* context, uiFetchItem* item) {
  auto* self = static_cast<uiWebView*>(context);
  if (!self || !item) return;
  // The icon is stored first; the browser view's hook then shows it.
  if (ui_AddFavicon(item->pageUrl.GetString(), item->iconUrl.GetString(), item->bytes, item->count) != UI_API_OK)
    return;
  if (self->m_faviconHook) {
    uiFaviconRecord record;
    record.pageUrl = item->pageUrl;
    record.iconUrl = item->iconUrl;
    // The bytes still belong to the fetch item and are not copied, and the record lives on this
    // stack frame. A hook that wants to keep the icon must copy it before it returns.
    record.bytes = item->bytes;
    record.size = item->count;
    self->m_faviconHook(&record);
  }
}

int uiWebView::SaveLogin(uint8_t never) {
  // StoreLogin repeats this limit check because it is also called on its own.
  if (ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX) >= int32_t(UI_SAVED_LOGIN_LIMIT)) return 2;
  // The remembered texts are the form filler's; without a filler there is
  // nothing to save.
  if (!m_filler) return 2;
  const int stored = StoreLogin(m_filler->SiteUrl().GetString(), m_filler->SecondText().GetString(),
                                m_filler->UserName().GetString(), m_filler->Password().GetString(), never);
  // The remembered texts are cleared only after a successful save, so a refused one leaves them in
  // place for another try.
  if (stored == 1) m_filler->Reset();
  return stored;
}

int uiWebView::StoreLogin(const char* url, const char* title, const char* userName, const char* password,
                          uint8_t never) {
  int32_t count = ui_PageStorage_GetChildCount(PAGE_USERINFO_INDEX);
  // A negative count is treated as a storage failure. With 19 logins one more is accepted; with 20
  // the folder is full.
  if (count < 0 || count >= int32_t(UI_SAVED_LOGIN_LIMIT)) return 2;
  // Demands a text that is present and not empty, with the limit itself allowed: a URL of exactly
  // 2048 bytes passes. The looser fitsOrEmpty below also accepts missing texts, since a login may
  // lack a user name or password.
  auto fits = [](const char* text, size_t limit) { return text && *text && std::strlen(text) <= limit; };
  if (!fits(url, kLoginUrlMax)) return 2;
  // A title that does not fit is left empty; credentials that do not fit
  // are not cut into a login that can never work.
  const char* shownTitle = fits(title, kLoginTitleMax) ? title : "";
  auto fitsOrEmpty = [](const char* text, size_t limit) { return !text || std::strlen(text) <= limit; };
  if (!never && (!fitsOrEmpty(userName, kLoginUserMax) || !fitsOrEmpty(password, kLoginPasswordMax))) return 2;
  int32_t index = ui_PageStorage_AddUserInfo(0, shownTitle, url);
  // An index of 5 or less is taken as a failed add, so there is nothing to delete on this path.
  if (index <= 5) return 2;
  // With `never` set, both credentials are stored empty whatever the caller passed, which is why
  // their lengths were not checked above.
  const char* user = never || !userName ? "" : userName;
  const char* secret = never || !password ? "" : password;
  if (ui_PageStorage_SetUserInfo(index, user, secret, never) != PAGE_OK) {
    // Takes back the item just added, so a failure does not leave an entry without its credentials
    // that would count towards the limit.
    ui_PageStorage_DeleteUserInfo(index);
    return 2;
  }
  return 1;
}

// --------------------------------------------------------- load finish

void uiWebView::OnLoadFinished(int mainFrame) {
  // The listener is called before anything is reset, so it can still read the finished load's
  // counters and loading flag. For a subframe this call is all that happens.
  if (m_listener.OnLoadComplete) m_listener.OnLoadComplete(m_listener.context, mainFrame);
  if (!mainFrame) return;
  m_mainFrameLoading = 0;
  m_requests = m_started = m_finished = 0;
  m_previousBytes = m_bytes = 0;
  m_firstStatusSent = 0;
  if (m_viewport) m_viewport->UpdateSurfaceSize();
  // The preset of 100 is what gets recorded for the history entry if GetZoomPercent leaves the
  // value untouched. A zoom of 0 or less is not recorded.
  int32_t zoom = 100;
  GetZoomPercent(&zoom);
  if (zoom > 0) SetHistoryZoom(zoom);
}

// Only marks the whole window for repainting and does nothing without a core window. Callers must
// not expect the new layout to be ready on return.
void uiWebView::RefreshFrame() {
  // The core lays the page out again when it next paints it with the
  // settings pushed since.
  if (m_coreWindow) m_coreWindow->InvalidateRect(nullptr, 0);
}

// The width becomes 0 here, not the -1 a new controller starts with, and the content height and
// meta zoom keep their values.
void uiWebView::ClearPageMetaFlags() {
  m_standardContent = 0;
  m_contentWidth = 0;
}
