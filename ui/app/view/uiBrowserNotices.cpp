// The browser view's listener table: what the view does with the core's
// notices that the controller hands on (navigation decisions, load status,
// load completion and errors, titles, history, response headers, content the
// core does not show, new and closing windows, authentication, dialogs and
// the secure-protocol check). The pointer, field and script-scroll entries
// call the gesture and field operations of uiBrowserInput.cpp and
// uiBrowserFields.cpp.
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/engine/fwEngineTables.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"
#include "framework/ids/stClassIds.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/mwHeap.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "storage/stStorage.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiViewDialog.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/base/uiDownloadTransfer.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

constexpr uint32_t kTextAboutBlank = 509;
constexpr uint32_t kTextNetworkError = 195;
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextCloseWindow = 654;
constexpr uint32_t kTextSecureOff = 657;
// The size counts the terminator: RecordResponseHeaders offers 127 bytes for the value and keeps
// the last one zero.
constexpr size_t kHeaderValueSize = 128;
constexpr const char* kScrapImageUrl = "file:///scrap/scrapimg";

void PostToFrame(uint32_t id, uintptr_t param1, uintptr_t param2) { uiBrowser::PostToMainFrame(id, param1, param2); }

// A UTF-8 text of a UTF-16 block (the block is released).
fwString TakeWide(fwWStrBlock* block) {
  fwString out;
  // A missing block gives an empty text, so callers can pass on an attribute the element does not
  // have without testing it first.
  if (!block) return out;
  fwWString wide;
  // The string takes hold of the block before the caller's reference is given up, because Encode
  // still reads the text afterwards.
  wide.Attach(block);
  fw_WStrRelease(block);
  wide.Encode(70, out);
  return out;
}

// Copies at most `max` bytes of a text into `dest`, cut at a whole UTF-8
// character; `dest` holds max + 1 bytes or more.
void CopyWhole(char* dest, const char* text, size_t max) {
  int length = fw_Utf8CutLength(text, int(std::strlen(text)), int(max));
  std::memcpy(dest, text, size_t(length));
  dest[length] = 0;
}

// A link made absolute against the page's URL.
fwString ResolveLink(const char* base, const char* link) {
  fwString out;
  if (!link) return out;
  const char* colon = std::strchr(link, ':');
  const char* slash = std::strchr(link, '/');
  if (colon && (!slash || colon < slash)) return fwString(link);  // has a scheme
  if (!base || !*base) return fwString(link);
  const char* scheme = std::strstr(base, "://");
  if (link[0] == '/' && link[1] == '/') {
    if (!scheme) return fwString(link);
    out.Assign(base, int(scheme - base) + 1);
    out.Append(link);
    return out;
  }
  const char* hostStart = scheme ? scheme + 3 : base;
  const char* pathStart = std::strchr(hostStart, '/');
  if (link[0] == '/') {
    out.Assign(base, pathStart ? int(pathStart - base) : int(std::strlen(base)));
    out.Append(link);
    return out;
  }
  // Relative: the base up to its last '/' (before any query).
  size_t end = std::strcspn(base, "?#");
  int cut = -1;
  for (size_t i = size_t(pathStart ? pathStart - base : end); i < end; ++i) {
    if (base[i] == '/') cut = int(i);
  }
  if (cut < 0) {
    out.Assign(base, int(end));
    out.Append("/");
  } else {
    out.Assign(base, cut + 1);
  }
  out.Append(link);
  return out;
}

// ---- listener trampolines: the view is the context

uiBrowser* View(void* context) { return static_cast<uiBrowser*>(context); }

// The context is the view that BuildListener stored in the table. An entry called without one
// answers 2 here, the same answer the handlers give when they refuse or cannot act.
int32_t EntryBeforeNavigation(void* c, const char* url, int32_t mainFrame) {
  return c ? View(c)->OnBeforeNavigation(url, mainFrame) : 2;
}
int32_t EntryAuthRequest(void* c, uintptr_t request, uintptr_t) {
  return c ? View(c)->OnAuthRequest(request) : 2;
}
int32_t EntryLoadStatus(void* c, const uiLoadStatus* status, const uiContentRecord* content) {
  return c ? View(c)->OnLoadStatus(status, content) : 2;
}
int32_t EntryLoadComplete(void* c, int32_t mainFrame) { return c ? View(c)->OnLoadComplete(mainFrame) : 2; }
int32_t EntryLoadError(void* c, int32_t code, const char* text) { return c ? View(c)->OnLoadError(code, text) : 2; }
// This only sets a flag. The next OnLoadComplete clears it and returns at once, so one call here
// swallows one completion.
int32_t EntrySuppressLoadComplete(void* c, uintptr_t, uintptr_t) {
  if (!c) return 2;
  View(c)->SetSuppressLoadComplete(1);
  return 1;
}
int32_t EntryAnswerOne(void* c) { return c ? 1 : 2; }
// The answer is 1 even without a context or a frame. Nothing here touches the view after
// RemoveWindow, and a later change should keep it so.
int32_t EntryWindowGone(void* c) {
  if (c) {
    if (uiViewHost* frame = uiViewHost::Current()) frame->RemoveWindow(View(c));
  }
  return 1;
}
int32_t EntryNewWindow(void* c, const uiWindowRequest* request, uiWebView** out) {
  return c ? View(c)->OnNewWindow(request, out) : 2;
}
int32_t EntryCloseWindow(void* c, uintptr_t kind, uintptr_t) { return c ? View(c)->OnCloseWindow(kind) : 2; }
int32_t EntryFormSubmit(void* c, uintptr_t, uintptr_t kind, uintptr_t url) {
  if (!c) return 2;
  // A login the user may save: the frame makes its save-login bar, which
  // this view shows.
  uiViewHost* frame = uiViewHost::Current();
  // The URL word is only tested for being non-zero; its text is not read. The bar is asked for
  // after ShowMenuButtonPopup because that call makes it.
  if (kind == 2 && url && frame) {
    frame->ShowMenuButtonPopup();
    if (uiWindow* bar = frame->SaveLoginBar()) bar->Show(1, 1, 1);
  }
  return 1;
}
int32_t EntryDownloadStart(void* c, uintptr_t, uintptr_t) {
  if (!c) return 2;
  // The downloads screen comes over the page: the keyboard goes first.
  if (uiViewHost* frame = uiViewHost::Current()) {
    if (frame->IsFrameKeyboardVisible()) frame->HideFrameKeyboard(0);
  }
  PostToFrame(EV_OPEN_DOWNLOADS, 0, 0);
  return 1;
}
int32_t EntryDownloadEvent(void* c, uintptr_t, uintptr_t) {
  if (!c) return 2;
  if (uiWindow* frame = uiViewHost::CurrentWindow()) {
    fwEvent event = {EV_FRAME_EVENT_54, 0, 0, 0};
    uiWindow::DispatchEvent(frame, &event);
  }
  return 1;
}
int32_t EntryIsScreenOpen(void* c, uintptr_t a1) {
  if (!c) return 2;
  // No screen factory yet: no current screen.
  return a1 == 1 ? 1 : 2;
}
int32_t EntryErrorPageText(void* c, int32_t kind, int32_t code, int32_t detail, char* buffer, uint32_t* length) {
  if (!c) return 2;
  return uiBrowser::GetErrorPageText(kind, code, detail, buffer, length);
}
// Wraps the key in a window event for the view and turns the result of the dispatch into the
// table's answers: 1 when it succeeded, 2 when it failed. The three key entries differ only in the
// event id.
int32_t DispatchKey(void* c, uint32_t id, uintptr_t key) {
  if (!c) return 2;
  fwEvent event = {id, 0, key, 0};
  return fw_Succeeded(uiWindow::DispatchEvent(View(c), &event)) ? 1 : 2;
}
int32_t EntryKeyDown(void* c, uintptr_t key, uintptr_t) { return DispatchKey(c, EV_KEY_DOWN, key); }
int32_t EntryChar(void* c, uintptr_t key, uintptr_t) { return DispatchKey(c, EV_CHAR, key); }
int32_t EntryKeyUp(void* c, uintptr_t key, uintptr_t) { return DispatchKey(c, EV_KEY_UP, key); }
int32_t EntryFrameNotice(void* c, uintptr_t items, uintptr_t count, uintptr_t) {
  // A select control's option records: the main frame shows them as a list,
  // the frame keyboard of a field edited before put away.
  if (!c) return 2;
  uiViewHost* frame = uiViewHost::Current();
  if (frame && frame->IsFrameKeyboardVisible()) frame->HideFrameKeyboard(0);
  if (frame && items) frame->ShowSelectList(reinterpret_cast<coreSelectOption*>(items), uint32_t(count));
  return 1;
}
int32_t EntryFrameObjectGone(void* c, uintptr_t, uintptr_t) { return c ? 1 : 2; }
// The browser does none of a message box's own work (its keys, releases,
// painting): every box answers and draws for itself, the certificate
// question among them.
int32_t EntryIsThemeTarget(uintptr_t, void*, uintptr_t) { return 2; }
// The answers run the other way round from the neighbouring entries: 2 with a view, 1 without one.
int32_t EntryFieldSubmitted(void* c, uintptr_t, uintptr_t) { return c ? 2 : 1; }
int32_t EntrySecureAllowed(void* c, uintptr_t, uintptr_t) { return c ? View(c)->CheckSecureAllowed() : 2; }
int32_t EntryGoBack(void* c) {
  if (!c) return 2;
  fwBrowserHandle* handle = View(c)->Handle();
  handle->control->GoBack(handle);
  return 1;
}
// Pointer hand-back, gesture queries, text fields and script scrolling.
int32_t Coord(uintptr_t word) { return int32_t(intptr_t(word)); }
// Coordinates arrive as unsigned words, and Coord makes them signed again: a 32-bit word of
// 0xFFFFFFFB is -5, a point left of or above the origin. Passing the raw word on would turn it
// into a huge positive value.
int32_t EntryPointerDown(void* c, uintptr_t taken, uintptr_t x, uintptr_t y) {
  return c ? View(c)->OnCorePointer(EV_MOUSE_DOWN, taken, Coord(x), Coord(y)) : 2;
}
int32_t EntryPointerMove(void* c, uintptr_t taken, uintptr_t x, uintptr_t y) {
  return c ? View(c)->OnCorePointer(EV_MOUSE_MOVE, taken, Coord(x), Coord(y)) : 2;
}
int32_t EntryPointerUp(void* c, uintptr_t taken, uintptr_t x, uintptr_t y) {
  return c ? View(c)->OnCorePointer(EV_MOUSE_UP, taken, Coord(x), Coord(y)) : 2;
}
int32_t EntryDoubleClick(void* c, uintptr_t taken, uintptr_t x, uintptr_t y) {
  return c ? View(c)->OnCorePointer(EV_MOUSE_DBLCLK, taken, Coord(x), Coord(y)) : 2;
}
int32_t EntryIsScrolling(void* c, uintptr_t, uintptr_t, uintptr_t) { return c ? View(c)->IsScrolling() : 2; }
int32_t EntryTapDone(void* c, uintptr_t, uintptr_t, uintptr_t) { return c ? View(c)->OnTapDone() : 2; }
int32_t EntryPointerRelease(void* c, uintptr_t x, uintptr_t y, uintptr_t) {
  return c ? View(c)->OnPointerRelease(Coord(x), Coord(y)) : 2;
}
int32_t EntryIsPointerHeld(void* c, uintptr_t, uintptr_t, uintptr_t) { return c ? View(c)->IsPointerHeld() : 2; }
int32_t EntrySyncInputMode(void* c, uintptr_t, uintptr_t, uintptr_t) { return c ? View(c)->SyncInputMode() : 2; }
int32_t EntryFocusElement(void* c, uintptr_t element, uintptr_t) { return c ? View(c)->OnFocusElement(element) : 2; }
int32_t EntryBlurElement(void* c, uintptr_t element, uintptr_t) { return c ? View(c)->OnBlurElement(element) : 2; }
int32_t EntryTextInputState(void* c, uintptr_t on, uintptr_t) { return c ? View(c)->OnTextInputState(on) : 2; }
int32_t EntryCaretChange(void* c, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5) {
  return c ? View(c)->OnCaretChange(a1, a2, a3, a4, a5) : 2;
}
int32_t EntryScriptScrollBegin(void* c, uintptr_t, uintptr_t) { return c ? View(c)->OnScriptScrollBegin() : 2; }
int32_t EntryScriptScroll(void* c, uintptr_t dx, uintptr_t dy) {
  return c ? View(c)->OnNotifyRunScrollByVM(Coord(dx), Coord(dy)) : 2;
}
int32_t EntryScriptScrollEnd(void* c, uintptr_t, uintptr_t) { return c ? View(c)->OnScriptScrollEnd() : 2; }

// The context is the fourth argument here, not the first. `second` must be present because the
// view stores it untested; `text` may be null, since OnDialogRequest puts a default in its place.
int32_t EntryDialogRequest(int32_t kind, const char* text, const char* second, void* c, uiDialogCompletion) {
  if (!c || !second) return 2;
  return View(c)->OnDialogRequest(kind, text, second);
}

}  // namespace

// The table is cleared first, so an entry that is not set below is null and not left over from
// earlier use. It keeps a bare pointer to this view as context, so the view has to outlive every
// call made through the table.
void uiBrowser::BuildListener(uiWebViewListener* l) {
  *l = {};
  l->context = this;
  l->OnBeforeNavigation = &EntryBeforeNavigation;
  l->OnAuthRequest = &EntryAuthRequest;
  l->OnLoadStatus = &EntryLoadStatus;
  l->OnLoadComplete = &EntryLoadComplete;
  l->OnLoadError = &EntryLoadError;
  l->OnSuppressLoadComplete = &EntrySuppressLoadComplete;
  l->OnReserved7 = &EntryAnswerOne;
  l->OnWindowGone = &EntryWindowGone;
  l->OnReserved9 = &EntryAnswerOne;
  l->OnNewWindow = &EntryNewWindow;
  l->OnCloseWindow = &EntryCloseWindow;
  l->OnFormSubmit = &EntryFormSubmit;
  l->OnDownloadStart = &EntryDownloadStart;
  l->OnDownloadEvent = &EntryDownloadEvent;
  l->OnPointerDown = &EntryPointerDown;
  l->OnPointerMove = &EntryPointerMove;
  l->OnPointerUp = &EntryPointerUp;
  l->OnDoubleClick = &EntryDoubleClick;
  l->IsScrolling = &EntryIsScrolling;
  l->OnTapDone = &EntryTapDone;
  l->OnPointerRelease = &EntryPointerRelease;
  l->IsPointerHeld = &EntryIsPointerHeld;
  l->SyncInputMode = &EntrySyncInputMode;
  l->OnFocusElement = &EntryFocusElement;
  l->OnBlurElement = &EntryBlurElement;
  l->OnTextInputState = &EntryTextInputState;
  l->OnCaretChange = &EntryCaretChange;
  l->OnScriptScrollBegin = &EntryScriptScrollBegin;
  l->OnScriptScroll = &EntryScriptScroll;
  l->OnScriptScrollEnd = &EntryScriptScrollEnd;
  l->IsScreenOpen = &EntryIsScreenOpen;
  l->GetErrorPageText = &EntryErrorPageText;
  l->OnKeyDown = &EntryKeyDown;
  l->OnChar = &EntryChar;
  l->OnKeyUp = &EntryKeyUp;
  l->OnFrameNotice = &EntryFrameNotice;
  l->OnFrameObjectGone = &EntryFrameObjectGone;
  l->IsThemeTarget = &EntryIsThemeTarget;
  l->OnFieldSubmitted = &EntryFieldSubmitted;
  l->IsSecureAllowed = &EntrySecureAllowed;
  l->GoBackRoutine = &EntryGoBack;
  l->OnDialogRequest = &EntryDialogRequest;
}

// ------------------------------------------------------------ helpers

fwString uiBrowser::RedactUrl(const char* url) {
  fwString out;
  ui_UrlForLog(url, &out);
  return out;
}

fwString uiBrowser::LogLineUrl(const char* url) {
  fwString out;
  ui_UrlForLogLine(url, &out);
  return out;
}

// Packs one byte each, from the year at the top down to the hour, so later dates compare greater
// as plain numbers while the year stays below 256. 15 March 2024, 14 h, is 124, 3, 15, 14 and
// gives 0x7C030F0E. Minutes are not kept.
uint32_t uiBrowser::PackHistoryDate(int32_t yearSince1900, int32_t month1, int32_t day, int32_t hour) {
  return (uint32_t(yearSince1900 & 0xFF) << 24) | (uint32_t(month1 & 0xFF) << 16) | (uint32_t(day & 0xFF) << 8) |
         uint32_t(hour & 0xFF);
}

// Drops what belongs to the page being left; OnBeforeNavigation calls it for the main frame only.
// Emptying m_feedUrl matters beyond tidiness: DiscoverFeeds does no search while it is set, so the
// next page's feeds would not be found.
void uiBrowser::ResetPerPage() {
  m_lowMemoryCount = 0;
  m_lastErrorCode = 0;
  m_lastErrorUrl.Empty();
  m_feedUrl.Empty();
  m_feedTitle.Empty();
  // The feeds the last page announced are not the next page's.
  FreeFeeds();
  FreeDownload();
  if (uiViewHost* frame = uiViewHost::Current()) frame->SetLowMemoryNoticePending(1);
}

// ------------------------------------------------------------ navigation

int32_t uiBrowser::OnBeforeNavigation(const char* url, int32_t mainFrame) {
  // Runs before a load begins. It answers 2 when RunWTAI_URIFunction took the URL as a function
  // call and 1 otherwise. A sub-frame gets its 1 early, before page state is touched, because the
  // page around it stays.
  if (url) {
    fwString shown = LogLineUrl(url);
    fw_DebugPrintf("[CORVANE7] uiBrowser::OnBeforeNavigation() URL[%s]\n", shown.GetString());
  }
  if (m_host.query) {
    intptr_t answer = m_host.query(m_host.parent, reinterpret_cast<intptr_t>(url));
    // Only the low byte of the host's answer counts, so 0x101 is taken as 1. The answer leads to a
    // posted event and does not stop the navigation.
    if ((answer & 0xFF) == 1) uiWindow::PostEvent(this, EV_VIEW_LOAD_NOTIFY, this, this);
  }
  if (mainFrame == 0) return 1;
  {
    // Opens a storage generation for the new page; OnLoadComplete ends it when the main frame of
    // the active view has finished. The inner block gives the service back before the work goes
    // on.
    fwRef holder;
    if (fw_CreateInstance(&holder, CLSID_STORAGE_SERVICE)) holder.As<IStorageService>()->BeginGeneration();
  }
  ResetPerPage();
  if (RunWTAI_URIFunction(url)) {
    if (IsActiveView()) {
      fwEvent event = {EV_VIEW_URL_CHANGED, 0, reinterpret_cast<uintptr_t>(this), 0};
      uiWindow::DispatchEvent(this, &event);
    }
    return 2;
  }
  if (m_controller && m_controller->CoreView()) {
    // The setting is handed to the core at each main-frame navigation, so a change the user makes
    // takes effect with the next page.
    m_controller->CoreView()->SetScriptCompilation(uint8_t(ui_GetSettingInt(KEY_SCRIPT_JIT_COMPILATION) & 0xFF));
  }
  ReleaseTracker();
  m_elementFocused = 0;
  // Only a wish at this point: OnLoadComplete carries out the fit. Before that, a page with a zoom
  // of its own, a blank or scrap page, a feed, a download or an unsupported format can withdraw
  // it.
  if (ui_GetSettingInt(KEY_AUTO_FIT_TO_SCREEN) == 1) m_autoFitPending = 1;
  if (IsActiveView()) {
    NotifyListeners(EV_UI_BEFORE_NAVIGATION, reinterpret_cast<uintptr_t>(url));
    m_overlay.shown = 0;
    m_secureNotice = 0;
    // Starting at level 4 means that nothing is released when there is no system to ask or the
    // query leaves the value alone. Only a reported level below 4 makes the core give memory back.
    int state = MW_MEMORY_LEVEL_4;
    if (ISystem* system = fw_GetSystem()) system->GetMemoryEventState(&state);
    if (state < MW_MEMORY_LEVEL_4 && m_controller && m_controller->CoreView()) m_controller->CoreView()->ReleaseMemory();
    return 1;
  }
  // Another view's navigation brings it to the front through the frame.
  if (ISystem* system = fw_GetSystem()) {
    // The event is handled after this call has returned, when the caller's URL may be gone, so it
    // carries a copy. The extra zeroed byte ends the text, and a null URL becomes an empty string.
    size_t length = url ? std::strlen(url) : 0;
    auto* copy = static_cast<char*>(system->Alloc(length + 1));
    if (copy) {
      std::memset(copy, 0, length + 1);
      if (url) std::memcpy(copy, url, length);
      uiWindow* frame = uiViewHost::CurrentWindow();
      fwEvent event = {EV_PAGE_NEW_WINDOW, 0, reinterpret_cast<uintptr_t>(this), reinterpret_cast<uintptr_t>(copy)};
      // A posted copy belongs to whoever handles the event. If there is no frame window, or
      // posting fails, nobody will receive it and it has to be freed here. PostToMainFrame cannot
      // be used for this, as it does not report a failure.
      if (!frame || !frame->Native() || fw_Failed(frame->Native()->PostEvent(&event))) system->Free(copy);
    }
  }
  return 1;
}

int32_t uiBrowser::OnLoadStatus(const uiLoadStatus* status, const uiContentRecord* content) {
  // Keeps the numbers of the latest status in m_status, then acts on its kind: 0 to 2 report
  // progress, and the others touch the zoom, title, content, focus or the back and forward state.
  // An unknown kind changes nothing more and is answered with 1.
  if (!status) return 2;
  m_status[0] = status->kind;
  m_status[1] = status->requests;
  m_status[2] = status->started;
  m_status[3] = status->finished;
  m_status[4] = status->previousBytes;
  m_status[5] = status->bytes;
  fwResult result = FW_OK;
  switch (status->kind) {
    case 0:
    case 1:
    case 2:
      if (m_host.notify) {
        fwHostNotifyRecord record = {{status->requests, status->started, status->finished, status->reserved},
                                     status->previousBytes, status->bytes};
        m_host.notify(m_host.parent, &record);
      }
      // The listeners get a pointer to the caller's record, so one that needs the numbers later
      // has to copy them.
      NotifyListeners(EV_PAGE_LOAD_STARTED, reinterpret_cast<uintptr_t>(status));
      break;
    case 3: {
      // A gesture, a bounce or a search begun on the old page must not carry on in the new one, so
      // these are reset before the zoom is chosen.
      m_mode = BVMODE_IDLE;
      m_kinetic.bounceX = 0;
      m_kinetic.bounceY = 0;
      if (!m_controller) break;
      if (m_controller->GetFindMode() == 1) {
        m_controller->ResetFindState();
        m_controller->SetFindParam(0);
      }
      fwString url;
      GetUrl(&url);
      if (!std::strstr(url.GetString(), kScrapImageUrl) && url != uiAppContext::Text(kTextAboutBlank, "about:blank")) {
        ApplyPageZoom();
      } else {
        // Blank pages and scrap pictures are shown at 100 percent whatever zoom was in use.
        // Clearing the pending fit at the end keeps OnLoadComplete from zooming them again.
        m_controller->SetScale(100);
        // The history zoom is left alone only while the main frame is loading and none is pending;
        // in the other cases it is set to 100 and the pending mark is cleared.
        if (!m_controller->MainFrameLoading() || m_controller->HistoryZoomPending()) {
          m_controller->SetHistoryZoom(100);
          m_controller->SetHistoryZoomPending(0);
        }
        m_controller->ApplySettings();
        m_controller->RefreshFrame();
        if (!m_controller->MainFrameLoading() && m_controller->Viewport()) {
          m_controller->Viewport()->UpdateSurfaceSize();
        }
        m_autoFitPending = 0;
      }
      break;
    }
    case 4:
      OnTitleChanged();
      result = UI_CORE_LOAD_OK;
      break;
    case 5:
      ApplyPageZoom();
      break;
    case 6:
      result = OnContent(content);
      break;
    case 7:
      ReleaseFocusedElement();
      break;
    case 8:
      if (uiViewHost* frame = uiViewHost::Current()) frame->RefreshBackForward();
      break;
    default:
      break;
  }
  // Turns the result into the listener's answer. Content that OnContent dealt with itself needs
  // its own code, so that the core can tell it from an ordinary failure, which is 2.
  if (fw_Succeeded(result)) return 1;
  if (result == CORE_ANSWER_CONTENT_TAKEN) return UI_VIEW_CONTENT_TAKEN;
  return 2;
}

void uiBrowser::OnTitleChanged() {
  // The title bar shows the active view's title and URL.
  if (!IsActiveView()) return;
  uiViewHost* frame = uiViewHost::Current();
  if (!frame) return;
  fwString url;
  GetUrl(&url);
  frame->ShowActiveTitle(url.GetString());
}

void uiBrowser::ApplyPageZoom() {
  if (!m_controller) return;
  // A value above 0 is a zoom the page fixed for itself. It wins over fitting to the screen: 150
  // sets 150 percent and withdraws the pending fit. With 0 or less both the zoom and the pending
  // fit stay as they are, the same test OnLayoutChanged makes.
  int32_t zoom = m_controller->MetaZoom();
  if (zoom > 0) {
    m_controller->SetZoomPercent(zoom);
    m_autoFitPending = 0;
  }
}

void uiBrowser::PostToMainFrame(uint32_t id, uintptr_t param1, uintptr_t param2) {
  // Without a frame window the event is dropped silently, and a failed post is not reported
  // either. Do not send a parameter that the receiver must free through here, since it would leak.
  uiWindow* frame = uiViewHost::CurrentWindow();
  if (!frame || !frame->Native()) return;
  fwEvent event = {id, 0, param1, param2};
  frame->Native()->PostEvent(&event);
}

int32_t uiBrowser::OnLoadComplete(int32_t mainFrame) {
  // The suppression holds for one completion, of a sub-frame or the main frame alike, and skips
  // all that follows, the host's request included.
  if (m_suppressLoadComplete) {
    m_suppressLoadComplete = 0;
    return 1;
  }
  if (m_host.request) m_host.request(m_host.parent);
  uiViewHost* frame = uiViewHost::Current();
  if (!mainFrame) {
    // A finished sub-frame may move the frame from view mode 2 to 1, but only once the main frame
    // has stopped loading and no pointer timer is running.
    if (frame && (!m_controller || !m_controller->MainFrameLoading()) && frame->ViewMode() == 2 &&
        !frame->PointerTimer()) {
      frame->SetViewMode(1);
    }
    return 1;
  }
  if (m_controller && m_controller->Viewport() && m_controller->Viewport()->State() == 1) {
    ResetScrollParameters();
    m_controller->Viewport()->EndScroll(1);
  }
  RecordResponseHeaders();
  if (IsActiveView()) {
    fwEvent event = {EV_VIEW_URL_CHANGED, 0, reinterpret_cast<uintptr_t>(this), 0};
    uiWindow::DispatchEvent(this, &event);
  }
  // A feed address already set, for example by OnFeedDocument, skips the search and is kept. When
  // the search finds nothing, both texts are left empty.
  if (m_feedUrl.IsEmpty() && !DiscoverFeeds()) {
    m_feedUrl.Empty();
    m_feedTitle.Empty();
  }
  ISystem* system = fw_GetSystem();
  // The screen is brought up to date before AddToHistory, whose thumbnail may be captured from the
  // window itself when the core does not paint it.
  if (system) system->UpdateScreen();
  AddToHistory();
  fwString url;
  GetUrl(&url);
  // OnNewWindow lets pop-ups through while this URL equals the page's. That exemption ends here,
  // when the page has finished loading.
  if (!m_overlay.url.IsEmpty() && m_overlay.url == url) m_overlay.url.Empty();
  if (m_controller) m_controller->FetchFavicon();
  uiWindow* frameWindow = uiViewHost::CurrentWindow();
  if (IsActiveView()) {
    // Both tests are needed: the user may have switched the setting off during the load, and the
    // page may have withdrawn the pending fit.
    if (ui_GetSettingInt(KEY_AUTO_FIT_TO_SCREEN) == 1 && m_autoFitPending == 1) ZoomToFitWidth();
    // The menu-button popup stays in front when it shows; otherwise the
    // view takes the focus unless another top-level window is in front.
    uiViewHost* frame = uiViewHost::Current();
    uiWindow* popup = frame ? frame->SaveLoginBar() : nullptr;
    uiWindowManager* manager = uiAppContext::WindowManager();
    uiWindow* top = manager ? manager->GetActiveFrame() : nullptr;
    if (popup && popup->IsVisible()) {
      popup->Show(1, 1, 1);
    } else if (!top || top == frameWindow) {
      Activate();
    }
    {
      fwRef holder;
      if (fw_CreateInstance(&holder, CLSID_STORAGE_SERVICE)) holder.As<IStorageService>()->EndGeneration();
    }
    if (system) system->CheckPointer(nullptr);
    m_secureNotice = 0;
    Redraw();
  }
  return 1;
}

int32_t uiBrowser::OnLoadError(int32_t code, const char* text) {
  m_lastErrorCode = code;
  // The old text goes first, so an error reported without one does not keep the text of an earlier
  // error. Code and text stay until the next main-frame navigation.
  m_lastErrorUrl.Empty();
  if (text) m_lastErrorUrl.Decode(70, text);
  return 1;
}

void uiBrowser::RecordResponseHeaders() {
  char expires[kHeaderValueSize] = {};
  char modified[kHeaderValueSize] = {};
  bool any = false;
  if (m_controller) {
    // `size` goes in as the room for the value and comes back as its length. A header that is
    // missing or empty has its buffer cut to an empty text, in case something was written to it;
    // one present header is enough for a record.
    int32_t size = int32_t(sizeof expires - 1);
    if (m_controller->GetResponseHeader("Expires", expires, &size) && size > 0) {
      any = true;
    } else {
      expires[0] = 0;
    }
    // Set again because the first call used the same variable for its result; without this the
    // second header would be limited to the first one's length.
    size = int32_t(sizeof modified - 1);
    if (m_controller->GetResponseHeader("Last-Modified", modified, &size) && size > 0) {
      any = true;
    } else {
      modified[0] = 0;
    }
  }
  if (!any) return;
  fwString url;
  GetUrl(&url);
  if (uiViewHost* frame = uiViewHost::Current()) frame->AddExpiryRecord(url.GetString(), expires, modified);
}

void uiBrowser::AddToHistory() {
  fwString url, title;
  GetUrl(&url);
  GetTitle(&title);
  // Blank pages, error pages and pages without a URL stay out of the history. An error page is
  // known only by its title matching the text resource, so that text and the title the page shows
  // must stay the same.
  if (url == uiAppContext::Text(kTextAboutBlank, "about:blank")) return;
  if (title == uiAppContext::Text(kTextNetworkError, "Network Error")) return;
  if (url.IsEmpty()) return;
  if (title.IsEmpty()) title = uiAppContext::Text(kTextUntitled, "Untitled");
  int32_t index = ui_PageStorage_AddHistory(3, title.GetString(), url.GetString(), 1);
  // An index of 0 or less means that no entry was stored, so there is nothing to attach a date or
  // picture to.
  if (index <= 0) return;
  ISystem* system = fw_GetSystem();
  uint32_t now = 0;
  fwDateTime date = {};
  if (system && fw_Succeeded(system->GetTime(&now)) && fw_Succeeded(system->GmTime(now, &date))) {
    // GmTime counts months from 0 and the packed date from 1, hence the + 1. If the clock cannot
    // be read, the entry simply gets no date here.
    ui_PageStorage_SetDate(index, PackHistoryDate(date.year, date.month + 1, date.day, date.hour));
  }
  // Scrap pages show a picture of a page already; they get no thumbnail.
  if (std::strstr(url.GetString(), "file:///scrap/scrapimg")) return;
  IBase* snapshot = nullptr;
  // On 1 the snapshot comes with a reference that this method must release after saving. Any other
  // answer, such as the 2 given in optimization mode, leaves the entry without a thumbnail.
  if (CaptureSnapshot(&snapshot) == 1 && snapshot) {
    ui_PageStorage_SaveThumbnail(index, snapshot);
    snapshot->Release();
  }
}

// ------------------------------------------------------------ content

bool uiBrowser::IsShownContent(intptr_t kind, const char* type) {
  if ((kind >= 0x1001 && kind <= 0x1012) || (kind >= 0x401 && kind <= 0x402) || (kind >= 0x801 && kind <= 0x816)) {
    return true;
  }
  switch (kind) {
    case 0x10c:
    case 0x111:
    case 0x120:
    case 0x126:
    case 0x137:
    case 0x13a:
      return true;
    case 0:
      // Kind 0 is decided by the type text: a missing or empty type and Flash count as shown.
      // "application/zip" does not, so OnContent goes on to see whether it can be downloaded.
      return !type || !*type || std::strcmp(type, "application/x-shockwave-flash") == 0;
    default:
      return false;
  }
}

fwResult uiBrowser::OnContent(const uiContentRecord* content) {
  // Decides who handles a document: the core, the feed event, the download agent or the notice for
  // unsupported formats. For the last three it answers that the content is taken, even when all
  // that happens is the notice.
  if (!content) return UI_CORE_LOAD_FAILED;
  if (IsShownContent(content->kind, content->type)) return UI_CORE_LOAD_OK;
  if (content->kind == CORE_CONTENT_RSS || content->kind == CORE_CONTENT_ATOM) {
    OnFeedDocument(content->url);
  } else if (ui_PortIsDownloadable(content->type) ||
             (content->type && std::strstr(content->type, UI_DL_DESCRIPTOR_TYPE) == content->type)) {
    // A download descriptor goes to the download agent, which fetches the
    // object it names.
    RequestDownload(content->url, content->type);
  } else {
    ReportUnsupported();
  }
  return CORE_ANSWER_CONTENT_TAKEN;
}

void uiBrowser::OnFeedDocument(const char* url) {
  m_feedUrl = url ? url : "";
  m_feedTitle.Empty();
  // The title of the first LINK element with a "title" attribute.
  IEngineFrame* frame = nullptr;
  if (m_controller && m_controller->CoreView()) m_controller->CoreView()->GetMainFrame(&frame);
  IEngineDocument* document = nullptr;
  if (frame) {
    frame->GetDocument(&document);
    frame->Release();
  }
  if (document) {
    fwWString tag(u"LINK");
    IEngineCollection* links = nullptr;
    if (fw_Succeeded(document->GetElementsByTagName(tag.GetBlock(), &links)) && links) {
      // Stops at the first LINK whose title is not empty, or when Item fails or returns null at
      // the end of the collection. Each item is released once its element interface has been asked
      // for, and each element before the next round.
      for (int32_t i = 0; m_feedTitle.IsEmpty(); ++i) {
        IBase* item = nullptr;
        if (fw_Failed(links->Item(i, &item)) || !item) break;
        IEngineElement* element = nullptr;
        fw_QueryInterface(item, ENGINE_IID_ELEMENT, reinterpret_cast<void**>(&element));
        item->Release();
        if (!element) continue;
        fwWStrBlock* value = nullptr;
        element->GetAttribute("title", 0, &value);
        if (value) m_feedTitle = TakeWide(value);
        element->Release();
      }
      links->Release();
    }
    document->Release();
  }
  if (m_feedTitle.IsEmpty()) m_feedTitle = uiAppContext::Text(kTextUntitled, "Untitled");
  m_autoFitPending = 0;
  // The event is posted, not dispatched, so it is handled after the feed's URL and title are both
  // in place.
  uiWindow::PostEvent(this, EV_FEED_LINK_FOUND, this, this);
}

bool uiBrowser::DiscoverFeeds() {
  // Feeds already found for this page (the feed URL is set) stay listed: a
  // second discovery would otherwise drop them and find nothing new.
  if (!m_feedUrl.IsEmpty()) return m_feeds.GetCount() > 0;
  FreeFeeds();
  IEngineFrame* frame = nullptr;
  if (m_controller && m_controller->CoreView()) m_controller->CoreView()->GetMainFrame(&frame);
  IEngineDocument* document = nullptr;
  if (frame) {
    frame->GetDocument(&document);
    frame->Release();
  }
  if (!document) return false;
  fwString pageUrl;
  GetUrl(&pageUrl);
  ISystem* system = fw_GetSystem();
  fwWString tag(u"LINK");
  IEngineCollection* links = nullptr;
  if (fw_Succeeded(document->GetElementsByTagName(tag.GetBlock(), &links)) && links) {
    for (int32_t i = 0;; ++i) {
      IBase* item = nullptr;
      if (fw_Failed(links->Item(i, &item)) || !item) break;
      IEngineElement* element = nullptr;
      fw_QueryInterface(item, ENGINE_IID_ELEMENT, reinterpret_cast<void**>(&element));
      item->Release();
      if (!element) continue;
      fwWStrBlock* block = nullptr;
      element->GetAttribute("type", 0, &block);
      fwString type = TakeWide(block);
      if (type == "application/atom+xml" || type == "application/rss+xml") {
        block = nullptr;
        element->GetAttribute("href", 0, &block);
        fwString href = TakeWide(block);
        fwString absolute = ResolveLink(pageUrl.GetString(), href.GetString());
        block = nullptr;
        element->GetAttribute("title", 0, &block);
        fwString title = TakeWide(block);
        // A URL that does not fit its record is skipped: a cut URL would
        // subscribe to another feed.
        if (!absolute.IsEmpty() && size_t(absolute.GetLength()) <= UI_FEED_TEXT_MAX && system) {
          // A record holds the title at its start and the URL from byte 256 on. It is zeroed
          // first, so a feed without a title has an empty one.
          auto* record = static_cast<uint8_t*>(system->Alloc(UI_FEED_RECORD_SIZE));
          if (record) {
            std::memset(record, 0, UI_FEED_RECORD_SIZE);
            CopyWhole(reinterpret_cast<char*>(record) + 256, absolute.GetString(), UI_FEED_TEXT_MAX);
            // Each accepted feed overwrites the URL, so with several feeds the last one in the
            // document is kept here while the list holds them all.
            m_feedUrl = absolute;
            if (!title.IsEmpty()) {
              CopyWhole(reinterpret_cast<char*>(record), title.GetString(), UI_FEED_TEXT_MAX);
              m_feedTitle = title;
            }
            // Once added, the record belongs to the list and FreeFeeds gives it back. If it cannot
            // be added, nobody else knows of it and it is freed here.
            if (!m_feeds.AddTail(record)) system->Free(record);
          }
        }
      }
      element->Release();
    }
    links->Release();
  }
  document->Release();
  return m_feeds.GetCount() > 0;
}

void uiBrowser::RequestDownload(const char* url, const char* type) {
  if (!url || !*url || !type || !*type) return;
  // A URL that does not fit the block is dropped rather than fetched cut.
  if (std::strlen(url) > UI_DOWNLOAD_URL_MAX) return;
  ISystem* system = fw_GetSystem();
  // The block is allocated once and reused for later downloads. Clearing it below removes the rest
  // of a longer earlier URL and supplies the terminator that the URL's copy leaves out.
  if (!m_download && system) m_download = static_cast<uint8_t*>(system->Alloc(UI_DOWNLOAD_BLOCK_SIZE));
  if (!m_download) return;
  std::memset(m_download, 0, UI_DOWNLOAD_BLOCK_SIZE);
  std::memcpy(m_download, url, std::strlen(url));
  CopyWhole(reinterpret_cast<char*>(m_download) + UI_DOWNLOAD_TYPE_OFFSET, type, UI_DOWNLOAD_TYPE_MAX);
  m_download[UI_DOWNLOAD_BLOCK_SIZE - 1] = 0;
  m_autoFitPending = 0;
  // The frame gets a pointer into the view's own block, not a copy. The next download overwrites
  // the block and ResetPerPage releases it.
  PostToFrame(EV_PAGE_LOADED, reinterpret_cast<uintptr_t>(m_download), 0);
}

void uiBrowser::ReportUnsupported() {
  m_autoFitPending = 0;
  PostToFrame(EV_UNSUPPORTED_FORMAT, 0, 0);
}

// ------------------------------------------------------------ windows, dialogs

int32_t uiBrowser::OnNewWindow(const uiWindowRequest* request, uiWebView** out) {
  if (!request) return 2;
  uiViewHost* frame = uiViewHost::Current();
  // With multiple windows switched off, a request loads its URL in this view and no window is
  // made. Kind 2 is let through to the pop-up checks below even then.
  if (ui_GetSettingInt(KEY_MULTIWINDOW) != 1 && request->kind != 2) {
    if (m_controller && request->url && *request->url) m_controller->LoadUrl(request->url);
    return 2;
  }
  // Blocking concerns only windows the user did not ask for by a tap. Without a tap, a request of
  // kind 2 is refused when the setting is on, unless the page holds the exemption in m_overlay.url
  // or PopupsAllowed accepts its URL.
  if (!m_userTapped) {
    fwString url;
    GetUrl(&url);
    bool sameAsOverlay = !m_overlay.url.IsEmpty() && m_overlay.url == url;
    if (PopupsAllowed(url)) sameAsOverlay = true;
    if (!sameAsOverlay && ui_GetSettingInt(KEY_BLOCK_POPUP) == 1 && request->kind == 2) {
      m_overlay.shown = 1;
      m_overlay.url.Empty();
      ShowBlockedNotice();
      return 2;
    }
  }
  if (!frame) return 2;
  if (request->kind == 1 && frame->ViewMode() != 1) frame->SetViewMode(1);
  // A request without a URL of its own (the core names none when a script
  // opens a window) is a request for an empty window: recorded with no URL,
  // so that the frame makes the window instead of handing the core the
  // opener's own view, whose page the pop-up would then replace.
  uiWindowRequest record = *request;
  if (record.url && !*record.url) record.url = nullptr;
  frame->OpenRequestedWindow(this, &record, out);
  return 1;
}

int32_t uiBrowser::OnCloseWindow(uintptr_t kind) {
  uiViewHost* frame = uiViewHost::Current();
  if (!frame) return 1;
  // Kinds other than 2 ask the user first, so the window is still open when this returns and the
  // answer arrives later as an event. Kind 2 closes it without asking.
  if (kind != 2) {
    frame->ShowPopup(kTextCloseWindow, UI_POPUP_QUESTION, EV_ERROR_POPUP_DONE);
  } else {
    frame->CloseWindow(this, 1);
  }
  return 1;
}

int32_t uiBrowser::OnAuthRequest(uintptr_t request) {
  auto* object = reinterpret_cast<IBase*>(request);
  // The new request is referenced before the old one is released. If the same object comes twice,
  // releasing first could drop its last reference and destroy it. The view holds this one
  // reference until the next request replaces it.
  if (object) object->AddRef();
  if (m_authRequest) m_authRequest->Release();
  m_authRequest = object;
  PostToFrame(EV_COMMAND, CMD_LOGIN, reinterpret_cast<uintptr_t>(m_controller));
  return 1;
}

int32_t uiBrowser::GetErrorPageText(int32_t kind, int32_t code, int32_t detail, char* buffer, uint32_t* length) {
  // `length` goes in as the room without the terminator and comes back as the full length of the
  // text. With 100 given and a text of 500 bytes, at most 100 bytes and a terminator are written
  // and 500 is returned, so a caller can see the cut or ask with a null buffer first.
  if (!length) return 2;
  const char* text = "";
  if (kind == 0) {
    IResourceManager* resources = uiAppContext::ResourceManager();
    const char* page = resources ? resources->GetErrorPage(6, code, uintptr_t(uint32_t(detail))) : nullptr;
    if (page) text = page;
  }
  uint32_t textLength = uint32_t(std::strlen(text));
  if (buffer) {
    // The caller's buffer holds the length it was told plus the terminator;
    // a smaller one gets what fits, cut at a whole character.
    uint32_t n = uint32_t(fw_Utf8CutLength(text, int(textLength), int(*length < textLength ? *length : textLength)));
    std::memcpy(buffer, text, n);
    buffer[n] = 0;
  }
  *length = textLength;
  return 1;
}

int32_t uiBrowser::CheckSecureAllowed() {
  if (ui_GetSettingInt(KEY_PROTOVER) != 0) return 1;
  // The popup is shown once although the core may ask many times for one page. A navigation or a
  // completed load in the active view clears the mark, so the next page can show it again.
  if (!m_secureNotice) {
    m_secureNotice = 1;
    if (uiViewHost* frame = uiViewHost::Current()) frame->ShowPopup(kTextSecureOff, UI_POPUP_NOTICE, 0);
  }
  return 2;
}

int32_t uiBrowser::OnDialogRequest(int32_t kind, const char* text, const char* second) {
  if (kind == 7) m_gestureFeed = 0;
  // The view dialog comes with its own unit: the request is kept, and the
  // view's dialog event is posted as the dialog's showing would be.
  m_dialogKind = kind;
  m_dialogText = (text && *text) ? text : "Message";
  m_dialogSecond = second;
  if (m_viewDialog) m_viewDialog->Show(m_controller, 1, m_dialogText.GetString(), second, nullptr);
  uiWindow::PostEvent(this, EV_VIEW_EVENT_4B, this, 0);
  return 1;
}

void uiBrowser::OnLowMemory(void* context, int code) {
  auto* view = static_cast<uiBrowser*>(context);
  // The callback holds a plain pointer that may outlast the view, so IsLive is asked before any
  // field is touched.
  if (!view || !IsLive(view)) return;
  if (code >= 0 && code <= 3) {
    PostToFrame(EV_FRAME_EVENT_52, 0, 0);
  } else if (code == 17) {
    // Code 17 is counted, and the eleventh one shows the notice and starts the count again. A new
    // page also sets it back to 0, so notices spread thinly over several pages do not add up.
    if (++view->m_lowMemoryCount > 10) {
      if (uiViewHost* frame = uiViewHost::Current()) frame->ShowLowMemoryNotice();
      view->m_lowMemoryCount = 0;
    }
  }
}

fwResult uiBrowser::OnNetworkNotice(uint32_t, void* argument) { return argument ? FW_PORT_OK : FW_PORT_FAIL; }

void uiBrowser::OnFavicon(const uiFaviconRecord*) {
  // The favicon cache and the title bar's favicon button come with their
  // own units; nothing is kept until then.
}
