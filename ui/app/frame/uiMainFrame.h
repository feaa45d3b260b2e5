// The main frame: the one top-level frame of the browser user interface. It
// covers the whole screen, owns the browser windows and the bars, keyboards,
// popups and the screen factory around them, and listens to its client
// panel so that the application events of its children reach it first.
// Children that come with later units stay null until their unit makes
// them; the frame's own work (start, layout change, teardown, the list of
// page expiry records) is here. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/fwTypes.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiShared.h"

struct uiScreenTable;
class IBase;
class mwEventManager;
class uiBrowser;
class uiCommandBar;
class uiEdit;
class uiKeyboardPanel;
class uiMenuPopup;
class uiMessageBox;
class uiSaveLoginPopup;
class uiScreenFactory;
class uiDialog;
class uiSelectListDialog;
struct coreSelectOption;
class uiTitleBar;
class uiViewport;
class uiWebView;

// A popup the frame was asked to show: UI text id (0 with a text of its
// own), kind and the event its answer is posted with. The popup windows come
// with the frame's popup unit; until then the request is kept as the frame's
// last popup.
struct uiFramePopup {
  uint32_t textId = 0;
  uint32_t kind = 0;
  uint32_t answerEvent = 0;
  fwString text;
};

// The URL a start window without one loads, by the settings: the last URL
// or the home page, which gets "http://" when it has no scheme.
fwString ui_StartUrlFromSettings();

// The frame's own URL request: a new window for a typed address.
constexpr uint32_t UI_INPUT_MODE_URL = 3;
constexpr uint32_t UI_URL_REQUEST_STYLE = 275;

// The keyboard the frame was last asked for. The keyboard panels come with
// the frame's keyboard unit; until then the request is kept here.
struct uiFrameKeyboard {
  uiWindow* edit = nullptr;
  uint32_t inputMode = 0;
  uiWindow* listener = nullptr;
  fwString text;
  uint32_t style = 0;
  uint32_t maxLength = 0;
};

// A popup waiting until the active view's page is active again: its text
// (not copied: it stays valid until shown), kind, answer event, timeout and
// the popup slot (0-5) it is shown in.
struct uiQueuedPopup {
  const char* text;
  uint32_t kind;
  uint32_t answerEvent;
  uint32_t timeout;
  uint32_t slot;
};

// A page's expiry record: URL, "Expires" and "Last-Modified" values.
struct uiExpiryRecord {
  fwString url;
  fwString expires;
  fwString lastModified;
};

class uiMainFrame : public uiFrame, public uiViewHost {
 public:
  // The frame keeps at most this many expiry records.
  static constexpr uint32_t kMaxExpiryRecords = 51;
  static constexpr uint32_t kWindowLimit = 4;
  static constexpr uint32_t kPopupSlots = 6;
  // The bookmark root's folder of the favorites bar and the carrier home
  // bookmark that the start makes when they are missing.
  static constexpr const char* kFavoriteBarTitle = UI_FAVORITE_BAR_TITLE;
  static constexpr const char* kHomeBookmarkTitle = UI_HOME_BOOKMARK_TITLE;
  // The home-page marker URL is this UI text.
  static constexpr uint32_t kHomeMarkerTextId = UI_TEXT_HOME_MARKER;

  // The running application's main frame, or null.
  static uiMainFrame* Current();

  // The screen factory that Start makes opens the screens of `screens`
  // (null: none), which must outlive the frame.
  explicit uiMainFrame(const uiScreenTable* screens = nullptr);
  ~uiMainFrame() override;                             // 0
  void Destroy() override;                             // 1
  void OnLayoutChanged(uint32_t flag) override;       // 9
  fwResult OnPaint(const fwRect* update) override;      // 13
  fwResult OnSetFocus() override;                      // 14
  fwResult OnKillFocus() override;                     // 15
  // The application events of the frame's children (uiMainFrameCommands.cpp):
  // accepted only from the window each belongs to (UI_NOT_HANDLED otherwise),
  // then carried out by OnCommand.
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // UI_HANDLED_SUCCESS for EV_DOWNLOAD_STATUS (its route ends here), else UI_DONE.
  fwResult OnCommand(const uiEvent& event);
  // The commands of EV_COMMAND that act on the frame and its active view
  // without a screen (navigation, new window, login, exit, the modes); 1
  // when one was carried out, 0 for every other id.
  int RunCommand(uint32_t id, uintptr_t param);
  // Opens the keyboard for a request; 1 when the request was taken.
  int ShowKeyboard(uintptr_t ignored, const uiKeyboardRequest* request);
  const uiFrameKeyboard& LastKeyboard() const { return m_lastKeyboard; }
  uint32_t KeyboardCount() const { return m_keyboardCount; }
  // The windows the handler accepts events from: the frame's popup (the
  // source of EV_POPUP_ANSWER), the input keyboard (EV_TEXT_INPUT_DONE, with
  // the input mode it was opened with) and the stop button. The frame owns
  // them and listens to them; the units that make them hand them over here.
  void SetPopupWindow(uiWindow* popup);
  uiWindow* PopupWindow() const { return m_popup; }
  void SetInputKeyboard(uiWindow* keyboard, uint32_t inputMode);
  uiWindow* InputKeyboard() const override { return m_inputKeyboard; }
  uint32_t InputMode() const { return m_inputMode; }
  void DestroyInputKeyboard() override;
  void SetStopButton(uiWindow* button);
  uiWindow* StopButton() const { return m_stopButton; }
  // The title bar's address edit (the title bar owns it), read by CMD_GO.
  void SetAddressEdit(uiEdit* edit) { m_addressEdit = edit; }
  // The result text of the downloads screen kept for the active view's
  // core text operation (at most 259 bytes); "" when none.
  const char* DownloadResultText() const { return m_downloadResult; }

  // 1 when started; 0 after a failed start, the window then destroyed.
  int Start(const char* startText, fwHostCallbacks* callbacks);

  // ---- the browser windows (uiMainFrameWindows.cpp)
  uint32_t WindowCount() const override { return m_windows.GetCount(); }
  uiWindow* ActiveView() const override { return m_activeView; }
  uiWindow* PreviousActiveView() const { return m_previousActiveView; }
  uiBrowser* WindowAt(uint32_t position) const;
  // Opens the start window: the given URL, "" with `blank`, else the page
  // KEY_START_WITH names. The answer of HandleWindowRequest.
  int OpenWindow(uintptr_t ignored, int blank, const char* url, const fwHostCallbacks* callbacks);
  // A new active window for a URL; 1 when opened.
  int OpenWindowWithUrl(const char* url, uintptr_t flag);
  // Serves a window request (the frame's or another): loads its URL in the
  // active view, or opens a window; `out` receives the serving controller.
  int HandleWindowRequest(uiBrowser* opener, const uiWindowRequest* request, uiWebView** out,
                          const fwHostCallbacks* callbacks);
  uiBrowser* CreateWindow(uintptr_t flag, uiBrowser* opener, const char* name, uint32_t kind,
                          const fwHostCallbacks* callbacks);
  void SetWindowRequest(const uiWindowRequest* record);
  // SetWindowRequest, then HandleWindowRequest of the frame's copy.
  int OpenRequestedWindow(uiBrowser* opener, const uiWindowRequest* request, uiWebView** out) override;
  // The frame's request (its texts live in the frame).
  const uiWindowRequest* WindowRequest();
  void SetActiveView(uiBrowser* view);
  // 1 when the window is being closed, 0 when the exit question was shown.
  int CloseWindow(uiBrowser* view, int ask) override;
  // Takes a window out of the list and deletes it; when the last one goes
  // while the application has ended, asks the system again to end it.
  void RemoveWindow(uiWindow* window) override;
  // Closes every browser window (the application's stop); KEY_LAST_URL
  // keeps the active view's URL.
  void CloseAllWindows();
  void SetViewActivity(int on, uiBrowser* view) override;
  // Focus loss, exit and the End key: the active page is held still and
  // every loading window stops. 1.
  int SuspendActivity();
  // The title bar's back and forward buttons follow the active view.
  void RefreshBackForward() override;
  // The title bar shows the active view's title (as the view reports it)
  // and `url`.
  void ShowActiveTitle(const char* url) override;
  uint8_t CanGoBackShown() const { return m_canGoBack; }
  uint8_t CanGoForwardShown() const { return m_canGoForward; }
  // A popup of the frame (see uiFramePopup); 1.
  int ShowPopup(uint32_t textId, uint32_t kind, uint32_t answerEvent, const char* text = nullptr) override;
  const uiFramePopup& LastPopup() const { return m_lastPopup; }
  uint32_t PopupCount() const { return m_popupCount; }
  // "Insufficient memory", once per run.
  void ShowLowMemoryNotice() override;
  void SetLowMemoryNoticePending(uint8_t on) override { m_lowMemoryNoticePending = on; }
  uiCommandBar* CommandBar() const override { return m_commandBar; }
  // Another command bar in place of the frame's own (null: the own again).
  void SetCommandBar(uiCommandBar* bar) { m_commandBar = bar ? bar : m_ownCommandBar; }
  uiViewport* Surface() const override { return m_surface; }
  // The active view's URL (valid until the next call), "" without one.
  const char* ActiveViewUrl() override;
  // The active view is idle (see uiBrowser::IsIdle).
  bool ActiveViewIdle() override;
  // The pointer timer and the overlay timer: stopped and released.
  void StopPointerTimer();
  void StopOverlayTimer();
  ITimer* PointerTimer() const override { return m_pointerTimer.Get(); }
  ITimer* OverlayTimer() const { return m_overlayTimer.Get(); }
  uint8_t PointerModeFlag() const override { return m_pointerMode; }

  // ---- bars, menus, keyboards, popups and modes (uiMainFrameBars.cpp)
  // The view mode: 1 the browser view with its bars, 0 a screen covers it,
  // 2 a navigation has begun. Nothing is stored while the active view or a
  // bar (title bar, command bar, progress bar) or its window is missing.
  void SetViewMode(uint32_t mode) override;
  // Pointer mode on or off (on only with the pointer-mode flag); while a
  // page field is edited it hides or shows the frame keyboard instead.
  void UpdateScreenMode(int on, uintptr_t unused, int centre) override;
  // The byte that EV_UI_REFRESH sets; the bars are told to refresh.
  // Switched on while the requested keyboard is visible, it also sets the
  // resume flag: the field that keyboard edits goes on editing in place
  // when the keyboard goes.
  void SetPointerModeFlag(uint8_t flag);
  bool ResumeFlag() const override { return m_resume != 0; }
  void ClearResumeFlag() override { m_resume = 0; }
  int IsPointerShown();
  // Moves the pointer into the active view and releases `manager`.
  void PlacePointer(mwEventManager* manager, int centre);
  void EndTransientStates();
  int ShowMenuList();
  void HideMenuList() override;
  void ReleaseMenuPopup();
  uiMenuPopup* MenuPopup() const { return m_menuPopup; }
  bool MenuListOpen() const override { return m_menuPopup != nullptr; }
  void ShowMenuButtonPopup() override;
  void HideMenuButtonPopup();
  uiSaveLoginPopup* MenuButtonPopup() const { return m_menuButtonPopup; }
  uiWindow* SaveLoginBar() const override;
  void HideUrlInput();
  int IsPanelVisible();
  int ShowFrameKeyboard();
  int HideFrameKeyboard(int animate) override;
  int IsFrameKeyboardVisible() override;
  uiKeyboardPanel* FrameKeyboard() const { return m_frameKeyboard; }
  // A notice (kind 5, popup slot 3): queued while the active view's page
  // is held still, shown at once otherwise.
  void ShowNotice(const char* text);
  void ShowQueuedPopups();
  uint32_t QueuedPopupCount() const { return m_queuedPopups.GetCount(); }
  uiMessageBox* PopupSlot(uint32_t slot) const { return slot < kPopupSlots ? m_popupSlots[slot] : nullptr; }
  void HideOverlays();
  void EndLoadDisplay();
  // Shows the title bar (unless a compact load display stands in for it) and
  // the command bar around the active view in the browser-view modes.
  void ShowBars();
  // The option list of a page's select control; the answer comes as
  // EV_MENU_ITEM and goes to the active view's core view.
  void ShowSelectList(coreSelectOption* options, uint32_t count) override;
  void CloseSelectList();
  uiSelectListDialog* SelectList() const { return m_selectList; }
  void AnswerSelectList(uintptr_t accepted);
  // The bars that come with their own units are handed over here; the frame
  // owns them from then on.
  void SetTitleBar(uiWindow* bar);
  void SetProgressBar(uiWindow* bar);
  void SetButtonPanel(uiWindow* panel);
  uiWindow* TitleBar() const override { return m_titleBar; }
  uiWindow* ProgressBar() const { return m_progressBar; }
  uiWindow* ButtonPanel() const { return m_buttonPanel; }

  // Appends a page's expiry record, dropping the oldest when the list is
  // full. False when no record could be made.
  bool AddExpiryRecord(const char* url, const char* expires, const char* lastModified) override;
  uint32_t ExpiryRecordCount() const { return m_expiry.GetCount(); }
  const uiExpiryRecord* ExpiryRecordAt(uint32_t position) const;
  static void FreeRecord(uiExpiryRecord* record);

  // The size the shared drawing surface was given at start (percentages
  // of the screen from the settings); {0, 0} before the start.
  fwSize SurfaceSize() const { return m_surfaceSize; }
  uint32_t ViewMode() const override { return m_viewMode; }
  // The screen factory made at start (null before and after).
  uiScreenFactory* ScreenFactory() const { return m_screenFactory; }
  // Makes the started frame's screen factory anew over another table (the
  // screens the old factory kept are deleted); the table must outlive the
  // frame or the next call.
  void SetScreens(const uiScreenTable* screens);
  // The screen factory's offline favorites over the browser (view mode 0);
  // nothing without a factory.
  void OpenOfflineFavorites() override;

  // ---- scrap names, carrier proxies and auto-fill clearing (uiScrapNames.cpp)
  void LoadScrapNames();
  void FreeScrapNames();
  // A scrap image name ("scrap/scrapimg<N>.png", the first N without a file)
  // appended to the list, which keeps it; "" when no name could be made.
  const char* MakeScrapImageName() override;
  uint32_t ScrapNameCount() const { return m_scrapNames ? m_scrapNames->GetCount() : 0; }
  const char* ScrapNameAt(uint32_t position) const;
  // 0 or 1 for the carrier pair installed as proxy kind 1, else 2.
  int GetProxyProfile();
  // Installs pair 0 or 1; 1 when both proxies were set.
  int SetProxyProfile(int profile);
  int ClearAutoFillHistory();
  void ClearAutoFillLists();

  // The RSS client (class CLSID_RSS_CLIENT, reached through IRssClient by
  // the feeds), made on the first call and kept by the frame; the caller
  // gets a reference of its own (null when none can be made).
  IBase* FeedClient();

 private:
  void FreeRecordList();
  void ShowLoadStart(uiTitleBar* title, const char* url);
  // Before a page of the active view loads: its find bar, when shown, goes
  // with the find screen.
  void CloseFindBarOf(uiBrowser* view);
  // The windows screen is open in front (made, not going, visible).
  bool WindowsScreenShown() const;
  // A screen of the factory still shown over the view (a dialog, made, not
  // going, visible), null when none.
  uiDialog* ScreenStillShown() const;
  // Children made at start (uiMainFrameBars.cpp).
  void CreateKeyboardPanel();
  void CreateTitleBar();
  void CreateProgressBar();
  void CreateStopButton();
  void CreateCommandBar();
  void CreateButtonPanel();
  void DestroyBars();
  void DeleteBars();
  uiMessageBox* OpenBox(uiWindow* parent, const char* text, uint32_t kind, uint32_t answer, uint32_t timeout);

  fwTypedList<uiWindow> m_windows;     // browser windows, not owned here
  uiWindow* m_activeView = nullptr;
  uiWindow* m_previousActiveView = nullptr;
  uint32_t m_windowLimit = kWindowLimit;
  uint32_t m_viewMode = 1;
  mwTimerHandle m_overlayTimer;
  mwTimerHandle m_pointerTimer;
  fwSize m_surfaceSize = {0, 0};
  fwTypedList<uiExpiryRecord> m_expiry;  // owned records
  IBase* m_feedClient = nullptr;  // one reference
  uint8_t m_pointerMode = 0;
  uint8_t m_resume = 0;
  uint8_t m_lowMemoryNoticePending = 1;
  uint8_t m_destroyed = 0;
  // The window request: kind and its three texts (a null URL is kept apart
  // from an empty one).
  uint32_t m_requestKind = 0;
  fwString m_requestUrl;
  uint8_t m_requestHasUrl = 0;
  fwString m_requestName;
  fwString m_requestFourth;
  uiWindowRequest m_requestRecord = {};
  uint8_t m_canGoBack = 0;
  uint8_t m_canGoForward = 0;
  uiFramePopup m_lastPopup;
  uint32_t m_popupCount = 0;
  uiCommandBar* m_commandBar = nullptr;     // the own one or one handed over
  uiCommandBar* m_ownCommandBar = nullptr;  // owned
  uiWindow* m_titleBar = nullptr;           // owned
  uiWindow* m_progressBar = nullptr;        // owned
  uiWindow* m_buttonPanel = nullptr;        // owned
  uiMenuPopup* m_menuPopup = nullptr;       // owned
  uiSaveLoginPopup* m_menuButtonPopup = nullptr;  // owned
  uiKeyboardPanel* m_frameKeyboard = nullptr;     // owned
  uiMessageBox* m_popupSlots[kPopupSlots] = {};   // owned
  fwTypedList<uiQueuedPopup> m_queuedPopups;      // owned records
  uiSelectListDialog* m_selectList = nullptr;     // owned
  coreSelectOption* m_selectItems = nullptr;      // the core view's
  uint32_t m_selectCount = 0;
  uiViewport* m_surface = nullptr;       // owned
  uiWindow* m_popup = nullptr;           // owned
  uiWindow* m_inputKeyboard = nullptr;   // owned
  uint32_t m_inputMode = 0;
  uiWindow* m_stopButton = nullptr;      // owned
  uiEdit* m_addressEdit = nullptr;       // the title bar's
  uiFrameKeyboard m_lastKeyboard;
  uint32_t m_keyboardCount = 0;
  char m_downloadResult[260] = {};
  fwString m_activeViewUrl;
  const uiScreenTable* m_screens;
  uiScreenFactory* m_screenFactory = nullptr;  // owned
  fwTypedList<char>* m_scrapNames = nullptr;  // owned, with its texts
};
