// The browser view: class, creation, destruction, the browser handle table
// and the small queries of other parts. The listener entries (the page-load
// notices) are in uiBrowserNotices.cpp.
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiBrowser.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwStart.h"
#include "framework/fwText.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// The views alive now, so that a handle never reaches a deleted one. The
// frame holds at most four; tests and a window opened while closing may add
// a few more.
constexpr int kMaxLiveViews = 16;
uiBrowser* g_liveViews[kMaxLiveViews] = {};
// The view made at start-up (with the host's callbacks) while it lives.
uiBrowser* g_startupView = nullptr;

constexpr size_t kUrlMax = 2048;
constexpr size_t kTitleMax = 256;
constexpr size_t kHeaderItemSize = 1024;

bool AddLive(uiBrowser* view) {
  for (auto& slot : g_liveViews) {
    if (!slot) {
      slot = view;
      return true;
    }
  }
  return false;
}

void RemoveLive(uiBrowser* view) {
  for (auto& slot : g_liveViews) {
    if (slot == view) slot = nullptr;
  }
}

int LiveCount() {
  int n = 0;
  for (auto* slot : g_liveViews) n += slot != nullptr;
  return n;
}

// Copies at most `max` bytes of a text, cut at a whole UTF-8 character.
void CopyCut(fwString* out, const fwString& text, size_t max) {
  int length = fw_Utf8CutLength(text.GetString(), text.GetLength(), int(max));
  out->Assign(text.GetString(), length);
}

// ---- the handle table: every slot finds its view and tests its controller

int32_t SlotCanGoBack(fwBrowserHandle* handle) {
  uiBrowser* view = uiBrowser::FromHandle(handle);
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (!controller || !controller->CoreView()) return 0;
  uint8_t can = 0;
  controller->CoreView()->CanGoBack(&can);
  return can;
}

int32_t SlotCanGoForward(fwBrowserHandle* handle) {
  uiBrowser* view = uiBrowser::FromHandle(handle);
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (!controller || !controller->CoreView()) return 0;
  uint8_t can = 0;
  controller->CoreView()->CanGoForward(&can);
  return can;
}

void SlotNavigate(fwBrowserHandle* handle, const char* url) {
  uiBrowser* view = uiBrowser::FromHandle(handle);
  if (!view) return;
  uiNoticeOverlayState& overlay = view->Overlay();
  overlay.url.Empty();
  overlay.shown = 0;
  // The offline favorites are a screen of the frame, not a page: the text
  // the program starts with shows them over the browser.
  if (url && std::strcmp(url, UIAPP_OFFLINE_FAVORITES) == 0) {
    if (uiViewHost* frame = uiViewHost::Current()) frame->OpenOfflineFavorites();
    return;
  }
  if (!view->Controller() || !url || !*url) return;
  view->Controller()->LoadUrl(url);
}

void SlotStop(fwBrowserHandle* handle) {
  uiBrowser* view = uiBrowser::FromHandle(handle);
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (!controller || !controller->MainFrameLoading()) return;
  controller->StopLoading();
}

void SlotReload(fwBrowserHandle* handle) {
  uiBrowser* view = uiBrowser::FromHandle(handle);
  if (!view || !view->Controller()) return;
  fwString url;
  view->GetUrl(&url);
  if (url.IsEmpty() || url == "about:blank") {
    // The title bar's URL text is loaded instead; the title bar comes with
    // its own unit, so there is no text yet and nothing is loaded.
    return;
  }
  view->Controller()->Reload();
}

void HistoryMove(fwBrowserHandle* handle, bool back) {
  uiBrowser* view = uiBrowser::FromHandle(handle);
  uiWebView* controller = view ? view->Controller() : nullptr;
  if (!controller || !controller->CoreView()) return;
  controller->SetHistoryZoomPending(1);
  if (back) {
    controller->CoreView()->GoBack();
  } else {
    controller->CoreView()->GoForward();
  }
  // The view may be gone after the core's notices.
  if (uiViewHost* frame = uiViewHost::Current()) frame->RefreshBackForward();
}

void SlotGoBack(fwBrowserHandle* handle) { HistoryMove(handle, true); }
void SlotGoForward(fwBrowserHandle* handle) { HistoryMove(handle, false); }

void SlotGoHome(fwBrowserHandle* handle) { ui_BrowserGoHome(uiBrowser::FromHandle(handle)); }

void SlotSetHostFlag(fwBrowserHandle* handle, uint8_t flag) {
  if (uiBrowser* view = uiBrowser::FromHandle(handle)) view->SetHostFlag(flag);
}

uint8_t SlotGetHostFlag(fwBrowserHandle* handle) {
  uiBrowser* view = uiBrowser::FromHandle(handle);
  return view ? view->HostFlag() : 0;
}

const IBrowserControl kControlTable = {
    &SlotCanGoBack, &SlotCanGoForward, &SlotNavigate,    &SlotStop,        &SlotReload,
    &SlotGoBack,    &SlotGoForward,    &SlotGoHome,      &SlotSetHostFlag, &SlotGetHostFlag,
};

// The host's handle: the library's object for the whole run.
fwBrowserHandle g_hostHandle = {&kControlTable};

// Reads an integer or boolean setting as a 32-bit word (0 when unreadable).
int32_t ReadSettingWord(uint32_t key, bool useDefault = false) {
  uiSettings* settings = uiSettings::GetInstance();
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (!settings || !settings->Access(nullptr, UI_SETTING_READ, key, &value, &size, useDefault ? 1 : 0)) return 0;
  return value;
}

void WriteSettingWord(uiWebView* controller, uint32_t key, int32_t value) {
  uiSettings* settings = uiSettings::GetInstance();
  uint32_t size = sizeof value;
  if (settings) settings->Access(controller, UI_SETTING_WRITE, key, &value, &size, 0);
}

void WriteSettingText(uint32_t key, const char* text) {
  uiSettings* settings = uiSettings::GetInstance();
  uint32_t size = uint32_t(std::strlen(text) + 1);
  if (settings) settings->Access(nullptr, UI_SETTING_WRITE, key, &text, &size, 0);
}

}  // namespace

fwBrowserHandle* ui_HostBrowserHandle() { return &g_hostHandle; }

int ui_BrowserGoHome(uiBrowser* view) {
  if (!view || !view->Controller()) return 3;
  char url[kUrlMax + 1] = {};
  uint32_t size = kUrlMax;
  uiSettings* settings = uiSettings::GetInstance();
  if (settings) settings->Access(nullptr, UI_SETTING_READ, KEY_HOME_URL, url, &size, 0);
  url[kUrlMax] = 0;
  if (url[0] != 0) view->Controller()->LoadUrl(url);
  return 1;
}

// ------------------------------------------------------------ the handle

const IBrowserControl* uiBrowser::ControlTable() { return &kControlTable; }

bool uiBrowser::IsLive(const uiBrowser* view) {
  if (!view) return false;
  for (auto* slot : g_liveViews) {
    if (slot == view) return true;
  }
  return false;
}

uiBrowser* uiBrowser::FromHandle(fwBrowserHandle* handle) {
  if (!handle) return nullptr;
  if (handle == &g_hostHandle) {
    if (g_startupView) return g_startupView;
    uiViewHost* frame = uiViewHost::Current();
    auto* active = frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
    return IsLive(active) ? active : nullptr;
  }
  for (auto* slot : g_liveViews) {
    if (slot && slot->Handle() == handle) return slot;
  }
  return nullptr;
}

// ------------------------------------------------------------ construction

uiBrowser::uiBrowser(const fwHostCallbacks* callbacks) : m_handle{&kControlTable} {
  m_gestureFeed = 1;
  if (callbacks) m_host = *callbacks;
  AddLive(this);
}

uiBrowser::~uiBrowser() {
  Destroy();
  if (m_authRequest) {
    m_authRequest->Release();
    m_authRequest = nullptr;
  }
  m_lastErrorUrl.Empty();
  m_feedTitle.Empty();
  m_feedUrl.Empty();
  RemoveLive(this);
  if (g_startupView == this) g_startupView = nullptr;
  Unpublish();
}

void uiBrowser::Unpublish() {
  // The host's handle word stays the library's object while any view
  // lives; with none left the word is cleared.
  if (LiveCount() == 0 && fw_GetBrowserHandle()) fw_SetBrowserHandle(0);
}

bool uiBrowser::Create(uiWindow* parent, const fwRect* rect, uintptr_t opener, uintptr_t name, uintptr_t value) {
  (void)opener;
  (void)name;
  // 1. The window.
  m_createValue = value;
  if (rect) m_createRect = *rect;
  if (!uiWindow::Create(parent, rect, UIWS_ABSOLUTE)) return false;
  // 2. Shown with the focus.
  Show(1, 1, 0);
  // 3. The controller.
  m_controller = ui_CreateWebView(m_createRect.left, m_createRect.top, m_createRect.Width(),
                                  m_createRect.Height(), value, Native());
  if (!m_controller) {
    Destroy();
    return false;
  }
  // 4. The view dialog comes with its own unit (script dialogs are kept as
  // data until then).
  // 5. The listener table.
  uiWebViewListener listener = {};
  BuildListener(&listener);
  m_controller->SetListener(listener);
  // 6. Settings written back with the controller as target.
  WriteSettingWord(m_controller, KEY_FONT_ZOOM_LEVEL, ReadSettingWord(KEY_FONT_ZOOM_LEVEL, true));
  for (uint32_t key : {KEY_TEXT_MODE, KEY_HANDHELD_MEDIA, KEY_XML_STYLESHEET, KEY_JAVA_SCRIPT}) {
    WriteSettingWord(m_controller, key, ReadSettingWord(key) & 0xFF);
  }
  // 7. Memory notices.
  if (ISystem* system = fw_GetSystem()) {
    system->SuppressMemoryEvents(0);
    m_memoryHandlerAdded = fw_Succeeded(system->AddMemoryHandler(&uiBrowser::OnLowMemory, this)) ? 1 : 0;
  }
  // 8. Network notices.
  {
    fwRef network;
    if (fw_CreateInstance(&network, CLSID_NETWORK)) {
      network.As<INetwork>()->AddObserver(&uiBrowser::OnNetworkNotice, this);
    }
  }
  // 9. The favicon hook.
  m_controller->SetFaviconHook(&uiBrowser::OnFavicon);
  // 10. Request headers into the settings. The notice overlay, the
  // magnifier and the indicator images come with their own units.
  PushHeaderSettings();
  CreateOverlayWindows();
  // 11. The overlay child over the view.
  m_gestureFeed = 1;
  m_overlayChild = new (std::nothrow) uiWindow();
  if (m_overlayChild) {
    fwRect client = {0, 0, m_createRect.Width(), m_createRect.Height()};
    if (m_overlayChild->Create(this, &client, UIWS_TRANSPARENT | UIWS_NOHIT)) {
      m_overlayChild->Show(0, 0, 0);
      m_overlayChild->AddListener(this);
    } else {
      delete m_overlayChild;
      m_overlayChild = nullptr;
    }
  }
  // 12. The layout algorithm.
  if (ReadSettingWord(KEY_MOBILE_LAYOUT_ALGORITHM) != 3) {
    WriteSettingWord(nullptr, KEY_MOBILE_LAYOUT_ALGORITHM, (ReadSettingWord(KEY_TEXT_WRAPPING) & 0xFF) ? 2 : 1);
  }
  // 13. Page meta flags cleared, settings applied.
  m_controller->ClearPageMetaFlags();
  ApplyEngineSettings();
  // 14. Publish the handle. The view made with the host's callbacks is the
  // one the host's handle serves first.
  if (m_host.parent || m_host.query || m_host.notify || m_host.request || m_host.exchangeText) {
    if (!IsLive(g_startupView)) g_startupView = this;
  }
  fw_SetBrowserHandle(reinterpret_cast<uintptr_t>(&g_hostHandle));
  return true;
}

void uiBrowser::PushHeaderSettings() {
  static const uint32_t kKeys[4] = {KEY_ACCEPT, KEY_ACCEPT_CHARSET, KEY_ACCEPT_LANGUAGE, KEY_ACCEPT_ENCODING};
  // The header values reach the settings file in one write.
  mwSettingsSaveHold hold;
  for (uint32_t item = 0; item < 4; ++item) {
    char buffer[kHeaderItemSize] = {};
    if (fw_Succeeded(ui_PortGetHeaderItem(item, buffer, sizeof buffer - 1))) WriteSettingText(kKeys[item], buffer);
  }
  char pid[kHeaderItemSize] = {};
  if (fw_Succeeded(ui_PortGetHeaderItem(6, pid, sizeof pid - 1))) {
    fwString header("X-PID: ");
    header.Append(pid);
    WriteSettingText(KEY_CUSTOM_HEADER, header.GetString());
  }
}

void uiBrowser::ApplyEngineSettings() {
  if (m_controller) m_controller->ApplySettings();
}

// ------------------------------------------------------------ destruction

void uiBrowser::Destroy() {
  if (m_destroyed) return;
  m_destroyed = 1;
  // 1. The command bar forgets the view.
  if (uiViewHost* frame = uiViewHost::Current()) {
    if (uiCommandBar* bar = frame->CommandBar()) {
      if (bar->owner == this) {
        bar->owner = nullptr;
        bar->SetSelection(-1);
      }
    }
  }
  // 2. The focused element, the timers of the gestures and the zoom.
  ReleaseFocusedElement();
  m_elementFocused = 0;
  StopEdgeTimer();
  m_zoomTimer.Stop();
  m_stepTimer.Stop();
  if (uiWindow* zoomValue = m_zoomValue) {
    m_zoomValue = nullptr;
    delete zoomValue;
  }
  // 3. Overlay, magnifier and zoom window: kept as data only.
  ExitScrapMode();
  ReleaseOverlayWindows();
  m_overlay.url.Empty();
  m_overlay.shown = 0;
  // 4. Memory notices.
  if (m_memoryHandlerAdded) {
    if (ISystem* system = fw_GetSystem()) system->RemoveMemoryHandler(&uiBrowser::OnLowMemory, this);
    m_memoryHandlerAdded = 0;
  }
  {
    fwRef network;
    if (fw_CreateInstance(&network, CLSID_NETWORK)) {
      network.As<INetwork>()->RemoveObserver(&uiBrowser::OnNetworkNotice, this);
    }
  }
  // 5. The controller. It gives the frame's shared viewport up first: the
  // viewport outlives the view and must not keep pointing at it.
  if (uiWebView* controller = m_controller) {
    m_controller = nullptr;
    if (controller->Viewport()) controller->AttachViewport(nullptr);
    delete controller;
  }
  // 6. Discovered feeds.
  FreeFeeds();
  // 7. The overlay child and the pending download.
  if (uiWindow* child = m_overlayChild) {
    m_overlayChild = nullptr;
    delete child;
  }
  FreeDownload();
  // 8. The handle: the host's handle no longer serves this view.
  if (g_startupView == this) g_startupView = nullptr;
  uiWindow::Destroy();
}

bool uiBrowser::SetEngineText(const char* text) {
  IEngineView* core = m_controller ? m_controller->CoreView() : nullptr;
  return core && text && fw_Succeeded(core->SetChosenText(text));
}

bool uiBrowser::TellDownloadScreenClosed() {
  IEngineView* core = m_controller ? m_controller->CoreView() : nullptr;
  return core && fw_Succeeded(core->DownloadScreenClosed(0, 1));
}

void uiBrowser::FreeDownload() {
  if (!m_download) return;
  if (ISystem* system = fw_GetSystem()) system->Free(m_download);
  m_download = nullptr;
  ui_PortReleaseDownload();
}

void uiBrowser::FreeFeeds() {
  ISystem* system = fw_GetSystem();
  while (uint8_t* record = m_feeds.RemoveAt(0)) {
    if (system) system->Free(record);
  }
}

// ------------------------------------------------------------ window slots

fwResult uiBrowser::SetRect(const fwRect* rect, int repaint) {
  fwResult result = uiWindow::SetRect(rect, repaint);
  if (rect) {
    m_createRect = *rect;
    if (m_controller) m_controller->SetRect(rect->left, rect->top, rect->Width(), rect->Height());
  }
  return result;
}

// Keys reach the view through the application's key handling, not through
// the toolkit: these swallow them.
fwResult uiBrowser::OnKeyDown(uint32_t) { return FW_OK; }
fwResult uiBrowser::OnChar(uint32_t) { return FW_OK; }
fwResult uiBrowser::OnKeyUp(uint32_t) { return FW_OK; }

void uiBrowser::ResetScrollParameters() {
  uiWindow::ResetScrollParameters();
  m_kinetic.stepInterval = 35;
  m_kinetic.maxSpeedX = 1300;
  m_kinetic.maxSpeedY = 1300;
}

fwResult uiBrowser::OnEvent(const uiEvent& event) {
  const uiWindow* source = event.Source();
  if (event.Id() == EV_PAINT) {
    if (m_overlayChild && event.Window() == m_overlayChild) return OnViewEvent(event.Id(), event.FirstWord(), event.SecondWord());
    return UI_NOT_HANDLED;
  }
  switch (event.Id()) {
    case EV_VIEW_EVENT_3D:
    case EV_VIEW_EVENT_3E:
    case EV_VIEW_EVENT_40:
    case EV_VIEW_EVENT_41:
    case EV_VIEW_EVENT_42:
      // The view's own steps: posted to its native window with their
      // parameters, never by another window.
      if (event.Window() == this) return OnViewEvent(event.Id(), event.FirstWord(), event.SecondWord());
      return UI_NOT_HANDLED;
    case EV_FEED_LINK_FOUND:
    case EV_VIEW_LOAD_NOTIFY:
    case EV_VIEW_EVENT_4B:
      if (source == this) return OnViewEvent(event.Id(), event.FirstWord(), event.SecondWord());
      return UI_NOT_HANDLED;
    default:
      return UI_NOT_HANDLED;
  }
}

fwResult uiBrowser::OnViewEvent(uint32_t id, uintptr_t param1, uintptr_t param2) {
  switch (id) {
    case EV_VIEW_EVENT_3D:
      KineticStep(param1);
      return UI_HANDLED;
    case EV_VIEW_EVENT_3E:
      SmartZoomFrame();
      return UI_HANDLED;
    case EV_VIEW_EVENT_40:
    case EV_VIEW_EVENT_41:
      ZoomStepEvent(id, param1, param2);
      return UI_HANDLED;
    case EV_VIEW_EVENT_42:
      ScrollFocusedIntoView();
      return UI_HANDLED;
    case EV_VIEW_LOAD_NOTIFY:
      SlotStop(Handle());
      return UI_HANDLED;
    case EV_FEED_LINK_FOUND:
      SlotStop(Handle());
      if (!m_feedUrl.IsEmpty()) {
        if (uiWindow* frame = uiViewHost::CurrentWindow()) {
          if (frame->Native()) {
            fwEvent event = {EV_COMMAND, 0, SCREEN_FEED_SUBSCRIBE, reinterpret_cast<uintptr_t>(this)};
            frame->Native()->PostEvent(&event);
          }
        }
      }
      return UI_HANDLED;
    case EV_VIEW_EVENT_4B:
      ShowViewDialog();
      return UI_HANDLED;
    default:
      // The overlay paint, the text-field events and the view dialog's
      // popup belong to units not built yet.
      return UI_HANDLED;
  }
}

// ------------------------------------------------------------ queries

int uiBrowser::GetUrl(fwString* out) {
  if (!out) return 0;
  out->Empty();
  if (!m_controller) return 0;
  fwString url;
  if (!m_controller->GetUrl(&url) || url.GetLength() <= 0) return 0;
  CopyCut(out, url, kUrlMax);
  return 1;
}

int uiBrowser::GetDisplayUrl(fwString* out) {
  if (!out) return 0;
  out->Empty();
  if (!m_controller) return 0;
  fwString url;
  if (!m_controller->GetDisplayUrl(&url) || url.GetLength() <= 0) return 0;
  CopyCut(out, url, kUrlMax);
  return 1;
}

int uiBrowser::GetReferer(fwString* out) {
  if (!out) return 0;
  out->Empty();
  if (!m_controller) return 0;
  fwString referer;
  if (!m_controller->GetReferer(&referer) || referer.GetLength() <= 0) return 0;
  CopyCut(out, referer, kUrlMax);
  return 1;
}

int uiBrowser::GetTitle(fwString* out) {
  if (!out || !m_controller) return 0;
  fwString title;
  if (!m_controller->GetTitle(&title) || title.GetLength() <= 0) return 0;
  CopyCut(out, title, kTitleMax);
  return 1;
}

bool uiBrowser::IsActiveView() const {
  uiViewHost* frame = uiViewHost::Current();
  return frame && frame->ActiveView() == this;
}

fwResult uiBrowser::Activate() {
  SetupCommandBar();
  if (m_overlay.shown) return UI_NOT_HANDLED;
  if (m_controller && m_controller->CoreWindow()) m_controller->CoreWindow()->SetFocus();
  return UI_DONE;
}

void uiBrowser::GoToHistoryEntry(int32_t index) {
  if (!m_controller) return;
  m_controller->GoToHistoryEntry(index);
  if (IsActiveView()) {
    if (uiViewHost* frame = uiViewHost::Current()) frame->RefreshBackForward();
  }
}

int uiBrowser::CloseRequest() {
  if (!m_controller) {
    Destroy();
    return 1;
  }
  IEngineView* core = m_controller->CoreView();
  if (!core) {
    m_controller->Destroy();
    return 1;
  }
  core->ClosePage();
  // The controller's close hook: the window goes, as the core's
  // window-gone notice has it.
  if (m_controller->Listener().OnWindowGone) m_controller->Listener().OnWindowGone(this);
  return 1;
}

void uiBrowser::ShowLoginPopup() {
  uiViewHost* frame = uiViewHost::Current();
  if (!frame) return;
  frame->SetViewActivity(0, static_cast<uiBrowser*>(frame->ActiveView()));
  frame->ShowPopup(0, UI_POPUP_LOGIN, EV_LOGIN_POPUP, "LOGIN");
}

bool uiBrowser::IsRecordedError(const char* url) const {
  if (m_lastErrorCode != CORE_ERROR_CANCELLED || !url) return false;
  fwWString wide;
  if (!wide.Decode(70, url)) return false;
  return wide == m_lastErrorUrl;
}

void uiBrowser::SetupCommandBar() {
  uiViewHost* frame = uiViewHost::Current();
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  if (!bar) return;
  bar->ClearItems();
  bar->AddItem(CMD_HOME, 649, 650, 0, 61);
  bar->AddItem(SCREEN_ADD_FAVORITE, 651, 652, 0, 45);
  bar->AddItem(SCREEN_FAVORITES, 60, 61, 0, 519);
  bar->AddItem(SCREEN_WINDOWS, 10, 14, 0, 477);
  if (ui_GetScreenOrientation() != UI_ORIENTATION_PORTRAIT) {
    bar->AddItem(SCREEN_HISTORY, 98, 99, 0, 71);
    bar->AddItem(SCREEN_FIND_IN_PAGE, 125, 126, 0, 478);
  }
  bar->AddItem(CMD_SHOW_MENU, 104, 105, 0, 7);
  // The browsing look: a screen that had the bar leaves it in its own.
  bar->mode = 0;
  bar->filter = nullptr;
  bar->owner = this;
  bar->Redraw();
  bar->SetSelection(-1);
}

void uiBrowser::NotifyListeners(uint32_t eventId, uintptr_t param2) {
  uiViewHost* frame = uiViewHost::Current();
  if (!frame || frame->ActiveView() != this) return;
  if (eventId == EV_PAGE_LOAD_STARTED) {
    uiCommandBar* bar = frame->CommandBar();
    if (!bar || bar->owner != frame->ActiveView()) return;
  } else if (eventId < EV_PAGE_LOAD_STARTED) {
    return;
  }
  fwEvent event = {eventId, 0, 0, param2};
  uiWindow::DispatchEvent(this, &event);
}
