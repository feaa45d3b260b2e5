// The main frame's command handler: the application events that the
// frame's children post or dispatch reach the frame first (it listens to its
// client panel, to its browser windows, its popup, keyboard and stop button).
// OnEvent accepts each event only from the window it belongs to; OnCommand
// carries it out: new windows, switching the active view, popup answers,
// the keyboard's URL request, the title state around a navigation, and the
// commands that act on the active view. Screens open through the screen
// factory; while the frame has none, the commands that need no screen are
// carried out here (RunCommand) and screen requests open nothing.
// UI thread only.
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwString.h"
#include "framework/fwText.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/mwHeap.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiLoadProgressBar.h"
#include "ui/app/frame/uiTitleBar.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/view/uiSelectListDialog.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiDialog.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

// Answers of the handler.
constexpr fwResult kRejected = UI_NOT_HANDLED;
constexpr fwResult kDone = UI_DONE;
constexpr fwResult kDoneEndRoute = UI_HANDLED_SUCCESS;

// Popup buttons as a popup reports them.
constexpr uint32_t kButtonFirst = 18;
constexpr uint32_t kButtonSecond = 19;
constexpr uint32_t kButtonNever = 15;

constexpr uint32_t kPopupError = 5;

// UI texts.
constexpr uint32_t kTextInvalidUrl = 210;
constexpr uint32_t kTextSaveFailed = 343;
constexpr uint32_t kTextUrlPrefix = 539;       // "http://www."
constexpr uint32_t kTextLoginListFull = 609;
constexpr uint32_t kTextUnsupported = 633;
constexpr uint32_t kTextUntitled = 462;
constexpr uint32_t kTextScrapTitle = 464;

// The downloads screen's result text is cut to this many bytes.
constexpr size_t kResultTextMax = 259;

void FreeBlock(const void* block) {
  ISystem* system = fw_GetSystem();
  if (block && system) system->Free(const_cast<void*>(block));
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// Lower-cases the scheme and the host of a typed address; the path, the
// query and any user name and password keep their case (servers may tell
// them apart).
void LowerSchemeAndHost(fwString* text) {
  if (!text || text->IsEmpty()) return;
  char* s = const_cast<char*>(text->GetString());
  size_t length = std::strlen(s);
  size_t hostStart = 0;
  const char* mark = std::strstr(s, "://");
  if (mark) {
    size_t schemeEnd = size_t(mark - s);
    bool scheme = schemeEnd > 0;
    for (size_t i = 0; i < schemeEnd && scheme; ++i) {
      char c = s[i];
      scheme = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.';
    }
    if (scheme) {
      for (size_t i = 0; i < schemeEnd; ++i) s[i] = AsciiLower(s[i]);
      hostStart = schemeEnd + 3;
    }
  }
  size_t hostEnd = hostStart;
  while (hostEnd < length && s[hostEnd] != '/' && s[hostEnd] != '?' && s[hostEnd] != '#') ++hostEnd;
  // Credentials before the last '@' of the authority are not the host.
  for (size_t i = hostStart; i < hostEnd; ++i) {
    if (s[i] == '@') hostStart = i + 1;
  }
  for (size_t i = hostStart; i < hostEnd; ++i) s[i] = AsciiLower(s[i]);
}

// Ends a window the frame owns. Inside an event dispatch (the window may be
// the one whose event is being routed) it is destroyed now and deleted once
// the event has run to its end.
void EndOwnedWindow(uiWindow* window) {
  if (!window) return;
  window->Destroy();
  if (uiDeferredRelease::Depth() > 0 && uiDeferredRelease::Add(window)) return;
  delete window;
}

fwBrowserHandle* HandleOf(uiWindow* view) {
  auto* browser = static_cast<uiBrowser*>(view);
  return browser && uiBrowser::IsLive(browser) ? browser->Handle() : nullptr;
}

}  // namespace

// ------------------------------------------------------------ the filter

fwResult uiMainFrame::OnEvent(const uiEvent& event) {
  if (!event.Window()) return kRejected;
  bool accepted = false;
  switch (event.Id()) {
    case UIEV_CHILD_DESTROYED: accepted = event.Window() == this || event.Window() == Panel(); break;
    case UIEV_FOCUSED: accepted = event.Window() == this; break;
    case UIEV_FOCUS_EXIT_DOWN:
    case UIEV_FOCUS_EXIT_UP:
    case UIEV_FOCUS_EXIT_LEFT:
    case UIEV_FOCUS_EXIT_RIGHT: accepted = event.Window() == Panel(); break;
    case UIEV_CLICKED: accepted = m_stopButton && event.Window() == m_stopButton; break;
    case EV_POPUP_ANSWER: accepted = m_popup && event.Window() == m_popup; break;
    case EV_PAGE_LOAD_STARTED:
    case EV_UI_BEFORE_NAVIGATION:
    case EV_VIEW_URL_CHANGED: accepted = m_activeView && event.Window() == m_activeView; break;
    case EV_TEXT_INPUT_DONE: accepted = m_inputKeyboard && event.Window() == m_inputKeyboard; break;
    case EV_DOWNLOAD_STATUS:
    case EV_OPEN_NEW_WINDOW:
    case EV_PAGE_NEW_WINDOW:
    case EV_NAVIGATE_URL:
    case EV_COMMAND:
    case EV_CLOSE_SCREEN:
    case EV_DOWNLOAD_SCREEN_RESULT:
    case EV_PAGE_LOADED:
    case EV_SHOW_KEYBOARD:
    case EV_HIDE_KEYBOARD:
    case EV_VIEW_ACTIVITY_CHANGED:
    case EV_FRAME_EVENT_4C:
    case EV_FAVORITES_CHANGED:
    case EV_MENU_POPUP_CLOSED:
    case EV_TITLEBAR_MENU:
    case EV_MENU_ITEM:
    case EV_FRAME_EVENT_52:
    case EV_OPEN_DOWNLOADS:
    case EV_FRAME_EVENT_54:
    case EV_WINDOW_CLOSED:
    case EV_UNSUPPORTED_FORMAT: accepted = event.Window() == this; break;
    default: break;
  }
  if (!accepted) return kRejected;
  return OnCommand(event);
}

// ------------------------------------------------------------ the actions

// A main-frame load starts: the feed button goes, the input keyboard goes,
// the bar that shows progress starts, and the title bar shows the URL about
// to load (without a leading "/") with "Scrap" or "Untitled" as its title.
void uiMainFrame::ShowLoadStart(uiTitleBar* title, const char* url) {
  title->UpdateFeedButton(1);
  DestroyInputKeyboard();
  if (ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0) {
    if (title->Native() && title->IsVisible()) {
      title->Show(0, 0, 1);
      // The windows lay their pages out in the bar's room.
      for (uint32_t i = 0; i < WindowCount(); ++i) {
        if (uiBrowser* window = WindowAt(i)) window->OnLayoutChanged(0);
      }
    }
    if (auto* progress = dynamic_cast<uiLoadProgressBar*>(m_progressBar)) progress->OnLoadStart();
  } else {
    title->OnLoadStart();
  }
  fwString shown(url ? url : "");
  shown.Trim();
  const char* text = shown.GetString();
  if (text[0] == '/') ++text;
  title->SetUrl(text);
  title->SetTitle(std::strstr(text, "file:///scrap/scrapimg") ? uiAppContext::Text(kTextScrapTitle, "Scrap")
                                                               : uiAppContext::Text(kTextUntitled, "Untitled"),
                  1);
}

void uiMainFrame::CloseFindBarOf(uiBrowser* view) {
  if (!view || view->FindBarMode() != 1 || !m_screenFactory) return;
  // The find screen slides out and gives the view its place back.
  if (m_screenFactory->Slot(UISLOT_FIND)) m_screenFactory->DeleteSlot(UISLOT_FIND);
}

bool uiMainFrame::WindowsScreenShown() const {
  uiWindow* windows = m_screenFactory ? m_screenFactory->Slot(UISLOT_WINDOWS) : nullptr;
  return windows && windows->State() != UISTATE_DESTROYED && windows->IsVisible();
}

uiDialog* uiMainFrame::ScreenStillShown() const {
  if (!m_screenFactory) return nullptr;
  for (uint32_t slot = 1; slot <= UISLOT_COUNT; ++slot) {
    auto* screen = dynamic_cast<uiDialog*>(m_screenFactory->Slot(slot));
    if (screen && screen->Native() && screen->State() != UISTATE_DESTROYED && screen->IsVisible()) return screen;
  }
  return nullptr;
}

fwResult uiMainFrame::OnCommand(const uiEvent& event) {
  auto* active = static_cast<uiBrowser*>(m_activeView);
  ISystem* system = fw_GetSystem();
  switch (event.Id()) {
    case UIEV_CHILD_DESTROYED: {
      // The screens come with the screen factory; the frame's own windows
      // that went are deleted here.
      auto* gone = event.Source();
      if (!gone) break;
      if (m_screenFactory && m_screenFactory->OnScreenDestroyed(gone)) {
        // A screen that closes over another gives the window back to that
        // one (its bar, its picture), not to the page below both; a closing
        // screen may already have returned the frame to the browser view.
        if (uiDialog* below = ScreenStillShown()) {
          SetViewMode(0);
          below->OnActivate();
          below->Redraw();
        } else if (active) {
          active->Activate();
        }
      }
      if (m_selectList && gone == static_cast<uiWindow*>(m_selectList)) {
        // A list closed without an answer (its Back key) is a cancelled one:
        // the core view still waits for its records.
        AnswerSelectList(0);
      } else if (gone == static_cast<uiWindow*>(m_popupSlots[3])) {
        m_popupSlots[3] = nullptr;
        EndOwnedWindow(gone);
      } else if (gone == m_inputKeyboard) {
        m_inputKeyboard = nullptr;
        m_inputMode = 0;
        EndOwnedWindow(gone);
      } else if (gone == m_popup) {
        m_popup = nullptr;
        EndOwnedWindow(gone);
      }
      break;
    }
    case UIEV_FOCUSED: OnSetFocus(); break;
    case UIEV_CLICKED: {
      if (!Native()) break;
      fwEvent stop = {EV_COMMAND, 0, CMD_STOP, reinterpret_cast<uintptr_t>(this)};
      Native()->PostEvent(&stop);
      break;
    }
    case EV_DOWNLOAD_STATUS:
      if (m_screenFactory) m_screenFactory->OnDownloadStatus(event.FirstWord(), event.SecondWord());
      return kDoneEndRoute;
    case EV_OPEN_NEW_WINDOW: {
      auto* request = event.Pointer<uiWindowRequest>();
      if (!request) break;
      auto* opener = event.Subject<uiBrowser>();
      if (opener && (!m_windows.Contains(opener) || !uiBrowser::IsLive(opener))) opener = nullptr;
      SetWindowRequest(request);
      HandleWindowRequest(opener, WindowRequest(), nullptr, nullptr);
      FreeBlock(request->fourth);
      FreeBlock(request->name);
      FreeBlock(request->url);
      FreeBlock(request);
      break;
    }
    case EV_PAGE_NEW_WINDOW: {
      auto* target = event.Subject<uiBrowser>();
      const char* url = event.Pointer<const char>();
      // The view may have been closed while the event waited in the queue.
      bool targetLive = target && m_windows.Contains(target) && uiBrowser::IsLive(target);
      if (active && targetLive) {
        if (active->FindBarMode() == 1) {
          CloseFindBarOf(active);
          ui_RunTransition(0);
        }
        if (target != active) {
          SetViewMode(1);
          int out = ui_PlayZoomOutTransition(active);
          SetActiveView(target);
          int in = ui_PlayZoomInTransition(target);
          if (out && in) ui_RunTransition(0);
        }
        if (url && !target->IsRecordedError(url)) {
          fwBrowserHandle* handle = target->Handle();
          handle->control->Navigate(handle, url);
        }
      }
      FreeBlock(url);
      break;
    }
    case EV_NAVIGATE_URL: {
      if (m_windows.GetCount() >= kWindowLimit || ui_GetSettingInt(KEY_MULTIWINDOW) != 1) break;
      const char* text = event.Subject<const char>();
      if (text && *text) {
        m_requestUrl = text;
        m_requestHasUrl = 1;
        fwString copy(m_requestUrl);
        OpenWindowWithUrl(copy, 1);
      } else {
        uiKeyboardRequest request = {0, nullptr, UI_INPUT_MODE_URL, this, "http://", UI_URL_REQUEST_STYLE, 0};
        fwEvent show = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
        uiWindow::DispatchEvent(this, &show);
      }
      break;
    }
    case EV_COMMAND:
      // Screens and commands go through the screen factory; without one
      // the commands that need no screen are carried out at once.
      HideMenuList();
      if (m_screenFactory) {
        m_screenFactory->OpenScreen(event.Code(), event.SecondWord());
      } else {
        RunCommand(event.Code(), event.SecondWord());
      }
      break;
    case EV_POPUP_ANSWER: {
      const uint32_t answer = event.Code();
      const uint32_t button = event.Value();
      if (answer == EV_EXIT_APP && button == kButtonFirst) {
        CloseWindow(active, 1);
      } else if (answer == EV_CONFIRM_EXIT && button == kButtonFirst) {
        ui_RequestStop();
      } else if (answer == EV_VIEW_POPUP_ANSWER && button == kButtonSecond) {
        ui_SetSettingInt(KEY_OFFLINEMODE, 0);
        if (fwBrowserHandle* handle = HandleOf(active)) {
          handle->control->Stop(handle);
          handle->control->Reload(handle);
        }
      } else if (answer == EV_INVALID_URL_POPUP_DONE) {
        uiKeyboardRequest request = {0, nullptr, UI_INPUT_MODE_URL, this, "http://", UI_URL_REQUEST_STYLE, 0};
        fwEvent show = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
        uiWindow::DispatchEvent(this, &show);
      } else if (answer == EV_MENU_POPUP_ANSWER) {
        uiWebView* controller = active ? active->Controller() : nullptr;
        if (controller && button == kButtonFirst) {
          controller->SaveLogin(0);
        } else if (controller && button == kButtonNever) {
          if (controller->SaveLogin(1) == 2) ShowPopup(kTextSaveFailed, UI_POPUP_NOTICE, 0);
        }
      } else if (answer == EV_LOGIN_POPUP) {
        SetViewActivity(1, active);
      }
      break;
    }
    case EV_CLOSE_SCREEN:
      // Settings, favorites, recent pages, windows and history.
      if (m_screenFactory && event.Code() >= 4 && event.Code() <= 8) m_screenFactory->SwitchScreen(event.Code() - 4);
      break;
    case EV_DOWNLOAD_SCREEN_RESULT: {
      std::memset(m_downloadResult, 0, sizeof m_downloadResult);
      const char* text = event.Subject<const char>();
      const uintptr_t given = event.SecondWord();  // the text's length
      size_t length = given < kResultTextMax ? size_t(given) : kResultTextMax;
      // The copy also ends at the text's own end: a length larger than the
      // text never reads past it.
      if (text && length) std::memcpy(m_downloadResult, text, strnlen(text, length));
      // The chosen path goes to the page; no path tells it the screen closed.
      if (active) {
        if (given) active->SetEngineText(m_downloadResult);
        else active->TellDownloadScreenClosed();
      }
      break;
    }
    case EV_PAGE_LOADED:
      // A download request of the view.
      if (m_screenFactory && event.Subject<const void>()) m_screenFactory->StartDownload(event.Subject<const void>(), nullptr);
      // The page stays: so do its title and address in the bar.
      if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) title->UpdateFromActiveView();
      break;
    case EV_PAGE_LOAD_STARTED:
      // The active view's load status goes to the bar that shows progress.
      if (ui_GetSettingInt(KEY_OPTIMIZATION_MODE) != 0) {
        if (auto* progress = dynamic_cast<uiLoadProgressBar*>(m_progressBar)) {
          progress->OnLoadProgress(event.Pointer<const uiLoadStatus>());
        }
      } else if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) {
        title->OnLoadProgress(event.Pointer<const void>());
      }
      break;
    case EV_UI_BEFORE_NAVIGATION:
      CloseFindBarOf(active);
      if (active) active->Activate();
      if (m_selectList) {
        IEngineView* core = active && active->Controller() ? active->Controller()->CoreView() : nullptr;
        CloseSelectList();
        if (core) core->AnswerSelectList(nullptr, 1);
      }
      if (m_screenFactory && m_screenFactory->Slot(UISLOT_DOWNLOADS)) {
        m_screenFactory->DeleteSlot(UISLOT_DOWNLOADS);
        if (active) active->TellDownloadScreenClosed();
      }
      SetViewMode(2);
      if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) {
        uiWebView* controller = active ? active->Controller() : nullptr;
        if (controller && controller->MainFrameLoading()) ShowLoadStart(title, event.Pointer<const char>());
      }
      if (system) system->UpdateScreen();
      break;
    case EV_VIEW_URL_CHANGED:
      DestroyInputKeyboard();
      if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) {
        fwString shown;
        if (active) active->GetDisplayUrl(&shown);
        shown.Trim();
        title->SetUrl(shown.GetString());
        title->UpdateFeedButton(0);
      }
      EndLoadDisplay();
      // "Manage Tabs" in front stays there until it is closed.
      if (!WindowsScreenShown()) SetViewMode(1);
      break;
    case EV_SHOW_KEYBOARD: ShowKeyboard(event.FirstWord(), event.Pointer<const uiKeyboardRequest>()); break;
    case EV_HIDE_KEYBOARD: DestroyInputKeyboard(); break;
    case EV_TEXT_INPUT_DONE: {
      fwString text(event.Pointer<const char>() ? event.Pointer<const char>() : "");
      text.Trim();
      const uint32_t mode = m_inputMode;
      if (!text.IsEmpty()) LowerSchemeAndHost(&text);
      if (text.IsEmpty() || std::strstr(uiAppContext::Text(kTextUrlPrefix, "http://www."), text.GetString())) {
        ShowPopup(kTextInvalidUrl, kPopupError, EV_INVALID_URL_POPUP_DONE);
      } else if (mode == UI_INPUT_MODE_URL) {
        OpenWindowWithUrl(text, 1);
      } else if (fwBrowserHandle* handle = HandleOf(active)) {
        fwString current;
        active->GetUrl(&current);
        if (current != text.GetString()) handle->control->Navigate(handle, text);
      }
      break;
    }
    case EV_VIEW_ACTIVITY_CHANGED: ShowQueuedPopups(); break;
    case EV_MENU_ITEM: AnswerSelectList(event.FirstWord()); break;
    case EV_FAVORITES_CHANGED:
      // 0: some folder changed; else the index of the changed folder, which
      // matters only when it is the favorites bar's.
      if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) {
        if (event.SignedCode() == 0 || event.SignedCode() == title->FindFavoritesBarFolder()) title->MarkFavoritesDirty();
      }
      break;
    case EV_FRAME_EVENT_4C:
      // The core's view-to-view operation is not in the stand-in core.
      break;
    case EV_OPEN_DOWNLOADS:
      if (m_screenFactory) m_screenFactory->OpenScreen(SCREEN_DOWNLOADS, 0);
      break;
    case EV_FRAME_EVENT_54:
      if (m_screenFactory) m_screenFactory->DeleteSlot(UISLOT_DOWNLOADS);
      break;
    case EV_MENU_POPUP_CLOSED:
      if (event.Code() == EV_MENU_POPUP_ANSWER && event.Value() == kButtonFirst) {
        uiWebView* controller = active ? active->Controller() : nullptr;
        if (controller && controller->SaveLogin(0) == 2) ShowPopup(kTextLoginListFull, UI_POPUP_NOTICE, 0);
      }
      if (event.Code() == EV_MENU_POPUP_ANSWER) HideMenuButtonPopup();
      break;
    case EV_TITLEBAR_MENU:
      DestroyInputKeyboard();
      if (active) active->Activate();
      if (ViewMode() == 1) SetViewMode(2);
      SetViewMode(1);
      break;
    case EV_FRAME_EVENT_52: {
      int state = MW_MEMORY_LEVEL_4;
      if (system) system->GetMemoryEventState(&state);
      if (state < MW_MEMORY_LEVEL_4) {
        for (uint32_t i = 0; i < m_windows.GetCount(); ++i) {
          uiBrowser* view = WindowAt(i);
          if (view && view->Controller() && view->Controller()->MainFrameLoading()) {
            fwBrowserHandle* handle = view->Handle();
            handle->control->Stop(handle);
          }
        }
      }
      ShowLowMemoryNotice();
      break;
    }
    case EV_WINDOW_CLOSED: SetViewMode(0); break;
    case EV_UNSUPPORTED_FORMAT:
      if (fwBrowserHandle* handle = HandleOf(active)) handle->control->Stop(handle);
      // The page stays: so do its title and address in the bar.
      if (auto* title = dynamic_cast<uiTitleBar*>(m_titleBar)) title->UpdateFromActiveView();
      ShowPopup(kTextUnsupported, UI_POPUP_NOTICE, 0);
      break;
    default: break;
  }
  return kDone;
}

// ------------------------------------------------------------ commands

int uiMainFrame::RunCommand(uint32_t id, uintptr_t) {
  auto* active = static_cast<uiBrowser*>(m_activeView);
  fwBrowserHandle* handle = HandleOf(active);
  switch (id) {
    case CMD_TOGGLE_FULL_SCREEN:
      ui_PortToggleFullScreen(ui_PortGetScreenViewState() == 1 ? 0 : 1);
      SetViewMode(1);
      return 1;
    case CMD_SEND_URL: {
      const char* url = ActiveViewUrl();
      ui_PortSendUrl(url, uint32_t(std::strlen(url)));
      SetViewMode(1);
      return 1;
    }
    case CMD_TOGGLE_OPTIMIZATION_MODE:
      SetViewMode(1);
      ui_SetSettingInt(KEY_OPTIMIZATION_MODE, ui_GetSettingInt(KEY_OPTIMIZATION_MODE) == 0 ? 1 : 0);
      return 1;
    case CMD_GO: {
      if (!handle || !m_addressEdit) return 0;
      size_t bytes = m_addressEdit->TextBytes();
      if (bytes <= 1) return 0;
      ISystem* system = fw_GetSystem();
      auto* text = static_cast<char*>(system ? system->Alloc(bytes) : nullptr);
      if (!text) return 0;
      std::memset(text, 0, bytes);
      const bool go = m_addressEdit->GetText(text, bytes) && *text;
      if (go) handle->control->Navigate(handle, text);
      system->Free(text);
      return go ? 1 : 0;
    }
    case CMD_HOME:
      if (!handle) return 0;
      handle->control->GoHome(handle);
      return 1;
    case CMD_RELOAD:
      if (!handle) return 0;
      handle->control->Reload(handle);
      return 1;
    case CMD_STOP:
      if (!handle) return 0;
      handle->control->Stop(handle);
      return 1;
    case CMD_FORWARD:
      if (!handle) return 0;
      handle->control->GoForward(handle);
      return 1;
    case CMD_BACK:
      if (!handle) return 0;
      handle->control->GoBack(handle);
      return 1;
    case CMD_NAVIGATE_REQUEST: {
      fwEvent event = {EV_NAVIGATE_URL, 0, 0, 0};
      uiWindow::DispatchEvent(this, &event);
      return 1;
    }
    case CMD_LOGIN:
      if (!active) return 0;
      active->ShowLoginPopup();
      return 1;
    case CMD_EXIT:
      ui_RequestStop();
      return 0;
    default:
      // Screens open through the screen factory.
      return 0;
  }
}

// ------------------------------------------------------------ keyboard, popup, stop button

// The keyboard itself is opened in uiMainFrameBars.cpp.

void uiMainFrame::SetPopupWindow(uiWindow* popup) {
  if (popup == m_popup) return;
  uiWindow* old = m_popup;
  m_popup = popup;
  EndOwnedWindow(old);
  if (popup) popup->AddListener(this);
}

void uiMainFrame::SetInputKeyboard(uiWindow* keyboard, uint32_t inputMode) {
  if (keyboard != m_inputKeyboard) {
    uiWindow* old = m_inputKeyboard;
    m_inputKeyboard = keyboard;
    EndOwnedWindow(old);
    if (keyboard) keyboard->AddListener(this);
  }
  m_inputMode = keyboard ? inputMode : 0;
}

void uiMainFrame::DestroyInputKeyboard() { SetInputKeyboard(nullptr, 0); }

void uiMainFrame::SetStopButton(uiWindow* button) {
  if (button == m_stopButton) return;
  uiWindow* old = m_stopButton;
  m_stopButton = button;
  EndOwnedWindow(old);
  if (button) button->AddListener(this);
}
