// The main frame's browser windows: opening (the start window, a window a
// page or the user asks for, a window for a typed URL), the active view and
// what a change of it does to both views, closing and removing, and pausing
// the active page's activity.
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwObject.h"
#include "framework/fwText.h"
#include "middleware/windows/mwTheme.h"
#include "middleware/windows/mwWindow.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

constexpr uint32_t kTextProductName = 538;
constexpr uint32_t kTextAboutBlank = 509;
constexpr uint32_t kTextExitQuestion = 452;
constexpr uint32_t kTextCannotCreate = 468;
constexpr uint32_t kTextWindowLimit = 685;
constexpr uint32_t kLayoutView = 0;
constexpr size_t kUrlMax = 2048;

// A string setting, at most `max` bytes.
fwString ReadSettingText(uint32_t key, size_t max) {
  fwString out;
  uiSettings* settings = uiSettings::GetInstance();
  char* buffer = new (std::nothrow) char[max + 1];
  if (!buffer) return out;
  std::memset(buffer, 0, max + 1);
  uint32_t size = uint32_t(max);
  if (settings && settings->Access(nullptr, UI_SETTING_READ, key, buffer, &size, 0)) {
    buffer[max] = 0;
    out = buffer;
  }
  delete[] buffer;
  return out;
}

void WriteSettingText(uint32_t key, const char* text) {
  uiSettings* settings = uiSettings::GetInstance();
  uint32_t size = uint32_t(std::strlen(text) + 1);
  if (settings) settings->Access(nullptr, UI_SETTING_WRITE, key, &text, &size, 0);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  // The prefix goes first: the compare answers "equal" where its first text
  // ends, so a text shorter than the prefix must not be that one.
  return fw_StrNICmp(prefix, text, int(std::strlen(prefix))) == 0;
}

}  // namespace

// The home URL as the start window loads it.
fwString ui_StartUrlFromSettings() {
  int32_t startWith = ui_GetSettingInt(KEY_START_WITH);
  if (startWith == 1) {
    fwString last = ReadSettingText(KEY_LAST_URL, kUrlMax);
    if (last.IsEmpty()) return fwString(uiAppContext::Text(kTextAboutBlank, "about:blank"));
    return last;
  }
  fwString home = ReadSettingText(KEY_HOME_URL, kUrlMax);
  if (home.IsEmpty()) {
    if (startWith == 0) ui_SetSettingInt(KEY_START_WITH, 4);
    return fwString(uiAppContext::Text(kTextAboutBlank, "about:blank"));
  }
  if (!StartsWithNoCase(home, "http://") && !StartsWithNoCase(home, "https://") &&
      !StartsWithNoCase(home, "file:///") && fw_StrICmp(home, "about:blank") != 0) {
    fwString prefixed("http://");
    prefixed.Append(home);
    home = prefixed;
  }
  if (startWith == 0 && home != uiAppContext::Text(uiMainFrame::kHomeMarkerTextId, "")) ui_SetSettingInt(KEY_START_WITH, 4);
  return home;
}

namespace {

void NavigateView(uiBrowser* view, const char* url) {
  if (!view) return;
  fwBrowserHandle* handle = view->Handle();
  handle->control->Navigate(handle, url);
}

}  // namespace

uiBrowser* uiMainFrame::WindowAt(uint32_t position) const {
  return static_cast<uiBrowser*>(const_cast<fwTypedList<uiWindow>&>(m_windows).GetAt(int32_t(position)));
}

// ------------------------------------------------------------ requests

void uiMainFrame::SetWindowRequest(const uiWindowRequest* record) {
  if (!record) return;
  m_requestKind = record->kind;
  m_requestHasUrl = record->url != nullptr;
  m_requestUrl = record->url ? record->url : "";
  m_requestName = record->name ? record->name : "";
  m_requestFourth = record->fourth ? record->fourth : "";
}

const uiWindowRequest* uiMainFrame::WindowRequest() {
  m_requestRecord.kind = m_requestKind;
  m_requestRecord.url = m_requestHasUrl ? m_requestUrl.GetString() : nullptr;
  m_requestRecord.name = m_requestName.GetString();
  m_requestRecord.fourth = m_requestFourth.GetString();
  return &m_requestRecord;
}

int uiMainFrame::OpenRequestedWindow(uiBrowser* opener, const uiWindowRequest* request, uiWebView** out) {
  SetWindowRequest(request);
  return HandleWindowRequest(opener, WindowRequest(), out, nullptr);
}

int uiMainFrame::OpenWindow(uintptr_t, int blank, const char* url, const fwHostCallbacks* callbacks) {
  m_requestKind = 0;
  m_requestFourth = "";
  m_requestName = uiAppContext::Text(kTextProductName, "");
  m_requestHasUrl = 1;
  if (url) {
    m_requestUrl = url;
  } else if (blank) {
    m_requestUrl = "";
  } else {
    m_requestUrl = ui_StartUrlFromSettings();
  }
  int result = HandleWindowRequest(nullptr, WindowRequest(), nullptr, callbacks);
  if (result) {
    if (auto* active = static_cast<uiBrowser*>(m_activeView)) active->Activate();
  }
  return result;
}

int uiMainFrame::HandleWindowRequest(uiBrowser* opener, const uiWindowRequest* request, uiWebView** out,
                                     const fwHostCallbacks* callbacks) {
  if (!request) return 0;
  // Copies first: the request may be the frame's own, whose texts change.
  fwString url(request->url ? request->url : "");
  fwString name(request->name ? request->name : "");
  auto* active = static_cast<uiBrowser*>(m_activeView);
  // 1. A URL for the active view.
  if (active && request->url) {
    if (!url.IsEmpty()) NavigateView(active, url);
    if (out) *out = active->Controller();
    return 1;
  }
  // 2. The find screen comes with the screen factory's unit.
  // 3. and 4. The window limit, memory and multi-window.
  if (ui_GetSettingInt(KEY_MULTIWINDOW) == 1) {
    double need = double(ui_GetSettingInt(KEY_FAST_IMAGEWIDTH)) * double(ui_GetSettingInt(KEY_FAST_IMAGEHEIGHT)) * 2.0 * 1.2;
    bool shortOfMemory = double(ui_PortGetAvailableMemory()) < need;
    if (m_windows.GetCount() >= m_windowLimit || shortOfMemory) {
      if (request->kind == 1 && m_windows.GetCount() >= m_windowLimit) {
        ShowPopup(kTextWindowLimit, UI_POPUP_NOTICE, 0);
      }
      return 0;
    }
  } else if (m_windows.GetCount() == 1) {
    if (request->kind == 0) ShowPopup(kTextCannotCreate, UI_POPUP_NOTICE, 0);
    return 0;
  }
  // 5. A new window.
  if (request->kind == 0 || request->kind == 1) {
    uiBrowser* view = CreateWindow(0, nullptr, name, request->kind, callbacks);
    if (out) *out = view ? view->Controller() : nullptr;
    if (!view) return 0;
    // The window-switch transitions come with their unit: none plays.
    SetActiveView(view);
    if (!url.IsEmpty()) NavigateView(view, url);
    return 1;
  }
  if (request->kind == 2) {
    uiBrowser* view = CreateWindow(1, opener, name, 2, callbacks);
    if (!view) return 1;
    if (!url.IsEmpty()) NavigateView(view, url);
    view->Show(0, 0, 0);
    // The active view stays: the tab row gains the window's tab.
    if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) title->SyncTabs();
    if (out) *out = view->Controller();
    return 1;
  }
  return 0;
}

uiBrowser* uiMainFrame::CreateWindow(uintptr_t flag, uiBrowser* opener, const char* name, uint32_t kind,
                                     const fwHostCallbacks* callbacks) {
  (void)flag;
  auto* view = new (std::nothrow) uiBrowser(callbacks);
  if (!view) return nullptr;
  fwRect rect = ui_LayoutRect(kLayoutView);
  uiWindow* parent = Panel() ? static_cast<uiWindow*>(Panel()) : this;
  if (!view->Create(parent, &rect, reinterpret_cast<uintptr_t>(opener), reinterpret_cast<uintptr_t>(name), kind)) {
    delete view;
    return nullptr;
  }
  if (!m_windows.AddTail(view)) {
    delete view;
    return nullptr;
  }
  view->AddListener(this);
  // The layout's view rectangle is the whole area under the bars' band; the
  // view takes its place below the title bar (or the find bar) as it does at
  // every layout change, or a second window's page would start under the
  // title bar.
  view->OnLayoutChanged(0);
  return view;
}

int uiMainFrame::OpenWindowWithUrl(const char* url, uintptr_t) {
  if (!url) return 0;
  m_requestKind = 0;
  m_requestFourth = "";
  m_requestName = uiAppContext::Text(kTextProductName, "");
  m_requestHasUrl = 1;
  m_requestUrl = url;
  if (m_windows.GetCount() >= m_windowLimit || ui_GetSettingInt(KEY_MULTIWINDOW) != 1) return 0;
  uiBrowser* view = CreateWindow(0, nullptr, m_requestName, 0, nullptr);
  if (!view) return 0;
  SetActiveView(view);
  if (*url) NavigateView(view, url);
  return 1;
}

// ------------------------------------------------------------ the active view

void uiMainFrame::SetActiveView(uiBrowser* view) {
  auto* old = static_cast<uiBrowser*>(m_activeView);
  // 1. The shared viewport goes to the new view.
  if (view != old && ui_GetSettingInt(KEY_DOUBLE_BUFFERING) == 2) {
    // The old controller gives the viewport up: the core view lets go of it,
    // the viewport's owner is cleared and the controller forgets it.
    if (old && old->Controller()) {
      if (old->Controller()->CoreView()) old->Controller()->CoreView()->ReleaseViewport();
      old->Controller()->AttachViewport(nullptr);
    }
    if (view && m_surface && view->Controller()) view->Controller()->AttachViewport(m_surface);
  }
  // 2. and 3. The old view is hidden and its page held.
  uint8_t wasActive = old ? old->PageActive() : 1;
  if (m_windows.GetCount() > 0 && old && old->Controller()) {
    old->Show(0, 1, 1);
    if (wasActive) SetViewActivity(0, old);
    ui_SetViewActive(old->Controller(), 0);
  }
  // 4.
  m_previousActiveView = old;
  m_activeView = view;
  // 5. The new one shown and its page let go.
  if (m_windows.GetCount() > 0 && view && view->Controller()) {
    if (wasActive) SetViewActivity(1, view);
    view->Show(1, 1, 1);
    ui_SetViewActive(view->Controller(), 1);
  }
  // 6.
  if (view) {
    fwRef theme;
    if (fw_CreateInstance(&theme, CLSID_THEME)) {
      fwRect rect;
      view->GetClientRect(&rect);
      theme.As<ITheme>()->SetRectValue(5, &rect);
    }
    view->SetupCommandBar();
  }
  // 7. The title bar shows the new active view: its tab in front of the
  // others (the tab row follows the window list), its title and address,
  // and its feed button; then the back and forward state and the frame.
  if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) {
    title->SyncTabs();
    title->UpdateFromActiveView();
    title->UpdateFeedButton(0);
  }
  RefreshBackForward();
  Redraw();
}

void uiMainFrame::RefreshBackForward() {
  auto* active = static_cast<uiBrowser*>(m_activeView);
  m_canGoBack = 0;
  m_canGoForward = 0;
  if (!active || !uiBrowser::IsLive(active)) return;
  fwBrowserHandle* handle = active->Handle();
  m_canGoBack = uint8_t(handle->control->CanGoBack(handle));
  m_canGoForward = uint8_t(handle->control->CanGoForward(handle));
}

void uiMainFrame::ShowActiveTitle(const char* url) {
  auto* title = dynamic_cast<uiTitleBar*>(m_titleBar);
  if (!title) return;
  title->SetTitle(nullptr, 1);
  title->SetUrl(url);
  title->Redraw();
}

void uiMainFrame::SetViewActivity(int on, uiBrowser* view) {
  if (!view || view != m_activeView) return;
  if (uiWebView* controller = view->Controller()) {
    if (on == 1 && view->ActivityCount() == 0) {
      ui_ReleasePage(controller);
      view->SetPageActive(1);
    } else if (on == 0 && view->ActivityCount() == -1) {
      ui_HoldPage(controller);
      view->SetPageActive(0);
    }
  }
  view->SetActivityCount(view->ActivityCount() + (on == 1 ? -1 : 1));
  if (view->PageActive() && Native()) {
    fwEvent event = {EV_VIEW_ACTIVITY_CHANGED, 0, 0, 0};
    Native()->PostEvent(&event);
  }
}

int uiMainFrame::SuspendActivity() {
  StopPointerTimer();
  if (m_windows.GetCount() > 0) {
    SetViewActivity(0, static_cast<uiBrowser*>(m_activeView));
    for (uint32_t i = 0; i < m_windows.GetCount(); ++i) {
      uiBrowser* view = WindowAt(i);
      if (view && view->Controller() && view->Controller()->MainFrameLoading()) {
        fwBrowserHandle* handle = view->Handle();
        handle->control->Stop(handle);
      }
    }
  }
  return 1;
}

// ------------------------------------------------------------ closing

int uiMainFrame::CloseWindow(uiBrowser* view, int ask) {
  if (ask && m_windows.GetCount() == 1) {
    ShowPopup(kTextExitQuestion, UI_POPUP_QUESTION, EV_CONFIRM_EXIT);
    return 0;
  }
  if (!view) return 0;
  if (view == m_activeView) {
    int32_t i = m_windows.IndexOf(view);
    uiBrowser* next = i >= 0 ? WindowAt(uint32_t(i + 1)) : nullptr;
    if (!next && i > 0) next = WindowAt(uint32_t(i - 1));
    if (next) {
      SetActiveView(next);
    } else {
      m_previousActiveView = m_activeView;
      m_activeView = nullptr;
    }
  }
  view->CloseRequest();
  return 1;
}

void uiMainFrame::RemoveWindow(uiWindow* window) {
  if (!window || !m_windows.Remove(window)) return;
  if (m_previousActiveView == window) m_previousActiveView = nullptr;
  if (m_activeView == window) m_activeView = nullptr;
  delete window;
  // The window's tab goes with it, whichever way it was closed.
  if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) title->SyncTabs();
  if (m_windows.GetCount() == 0) {
    uiBrowserAppInterface* app = ui_RunningBrowserApp();
    if (app && app->State() == UIAPP_STATE_ENDED) ui_StopApplication();
  }
}

void uiMainFrame::CloseAllWindows() {
  if (m_windows.GetCount() == 0) return;
  if (auto* active = static_cast<uiBrowser*>(m_activeView)) {
    fwString url;
    active->GetUrl(&url);
    WriteSettingText(KEY_LAST_URL, url.GetString());
  }
  while (uiBrowser* view = static_cast<uiBrowser*>(m_windows.PeekLast())) {
    if (view == m_activeView) m_activeView = nullptr;
    view->CloseRequest();
    // A window still listed after its close request goes at once.
    if (m_windows.Contains(view)) RemoveWindow(view);
  }
}

const char* uiMainFrame::ActiveViewUrl() {
  m_activeViewUrl.Empty();
  auto* active = static_cast<uiBrowser*>(m_activeView);
  if (active && uiBrowser::IsLive(active)) active->GetUrl(&m_activeViewUrl);
  return m_activeViewUrl.GetString();
}

bool uiMainFrame::ActiveViewIdle() {
  auto* view = static_cast<uiBrowser*>(m_activeView);
  return view && view->IsIdle();
}

// ------------------------------------------------------------ popups

// Popups and the low-memory notice are in uiMainFrameBars.cpp.
