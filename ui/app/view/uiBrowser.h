// The browser view: the window that shows one web page. The main frame makes
// one per browser window, keeps them in its window list and makes one the
// active view. The view owns its view controller (uiWebView), builds the
// listener table through which the controller hands it the core's notices,
// and implements the browser handle table IBrowserControl through which the
// host drives the browser.
//
// The host's handle: the host keeps the word Browser_Initilize answered for
// the whole run while views come and go. That word is a library-owned handle
// (ui_HostBrowserHandle) whose slots serve the view made at start-up while it
// lives, then the active view, and answer "no page" when no view is left.
// Every view also carries its own handle (a table pointer inside the view)
// that the frame's commands use. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/fwTypes.h"
#include "framework/fwWString.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiWindow.h"

class IBase;
class uiWebView;
struct uiLoadStatus;
struct uiContentRecord;
struct uiWindowRequest;
struct uiFaviconRecord;
class uiViewOverlay;
class uiPageMagnifier;
class uiViewDialog;
class uiFindBar;
class uiScrapSelector;

// Interaction modes of the view's gestures and zoom.
constexpr uint32_t BVMODE_IDLE = 0;
constexpr uint32_t BVMODE_DOUBLE_TAP = 1;
constexpr uint32_t BVMODE_SETTLE = 2;
constexpr uint32_t BVMODE_ZOOM = 5;
constexpr uint32_t BVMODE_KEY_ZOOM = 6;
constexpr uint32_t BVMODE_CENTRE_ZOOM = 8;

// The pending download block: URL from byte 0, content type from byte 2049,
// the last byte always 0.
constexpr size_t UI_DOWNLOAD_BLOCK_SIZE = 2564;
constexpr size_t UI_DOWNLOAD_URL_MAX = 2048;
constexpr size_t UI_DOWNLOAD_TYPE_OFFSET = 2049;
constexpr size_t UI_DOWNLOAD_TYPE_MAX = 256;
// A discovered feed: title in bytes 0-255, URL in bytes 256-511.
constexpr size_t UI_FEED_RECORD_SIZE = 512;
constexpr size_t UI_FEED_TEXT_MAX = 255;

// The view's answers to the listener (1 handled / go on, 2 refused).
constexpr int32_t UI_VIEW_OK = 1;
constexpr int32_t UI_VIEW_REFUSED = 2;
constexpr int32_t UI_VIEW_CONTENT_TAKEN = 13;

// The notice overlay's data: the URL of a blocked pop-up window and whether
// it is shown. Its window comes with the overlay's own unit; until then
// nothing is drawn and the data is kept.
struct uiNoticeOverlayState {
  fwString url;
  uint8_t shown = 0;
};

class uiBrowser : public uiWindow {
 public:
  // `callbacks` is the host's frame for the view made at start-up, null for
  // every later view; its six words are copied.
  explicit uiBrowser(const fwHostCallbacks* callbacks);
  ~uiBrowser() override;                                                        // 0
  void Destroy() override;                                                      // 1
  fwResult SetRect(const fwRect* rect, int repaint) override;                   // 6
  fwResult OnKeyDown(uint32_t key) override;                                   // 17
  fwResult OnChar(uint32_t key) override;                                      // 18
  fwResult OnKeyUp(uint32_t key) override;                                     // 19
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult OnPointerDown(int32_t x, int32_t y) override;                        // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                        // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                          // 22
  fwResult OnDrag(int32_t dx, int32_t dy) override;                             // 23
  fwResult OnFlick(int32_t vx, int32_t vy) override;                        // 24
  fwResult OnTap(int32_t x, int32_t y) override;                                // 25
  fwResult OnDoubleTap(int32_t x, int32_t y) override;                          // 26
  void OnLayoutChanged(uint32_t value) override;                              // 9
  fwResult OnCommandKey(uint32_t key) override;                                // 28
  void ResetScrollParameters() override;                                        // 39
  // Creation: true when the view stands (the caller deletes it otherwise).
  virtual bool Create(uiWindow* parent, const fwRect* rect, uintptr_t opener, uintptr_t name,
                      uintptr_t value);                                         // 40
  // The view's internal events (posted to itself).
  virtual fwResult OnViewEvent(uint32_t id, uintptr_t param1, uintptr_t param2);  // 41

  // ---- queries and operations of other parts
  int GetUrl(fwString* out);
  int GetDisplayUrl(fwString* out);
  int GetReferer(fwString* out);
  int GetTitle(fwString* out);
  fwResult Activate();
  void GoToHistoryEntry(int32_t index);
  int CloseRequest();
  void SetupCommandBar();
  // param2 rides with the event (the load-status record of
  // EV_PAGE_LOAD_STARTED).
  void NotifyListeners(uint32_t eventId, uintptr_t param2 = 0);
  bool IsRecordedError(const char* url) const;
  bool DiscoverFeeds();
  void ShowLoginPopup();

  // ---- the browser handle
  // The view's own handle (the address of its table pointer).
  fwBrowserHandle* Handle() { return &m_handle; }
  // The view behind a handle: the view itself for its own handle; for the
  // host's handle the start-up view while it lives, else the active view;
  // null when there is none.
  static uiBrowser* FromHandle(fwBrowserHandle* handle);
  // Whether the view is alive (the handle slots check the views they reach).
  static bool IsLive(const uiBrowser* view);
  static const IBrowserControl* ControlTable();

  // ---- state the frame and the tests read
  uiWebView* Controller() const { return m_controller; }
  // Hands a text the application chose for the page (the downloads
  // screen's path) to the core view; false without one.
  bool SetEngineText(const char* text);
  // Tells the core view that the downloads screen closed without a result.
  bool TellDownloadScreenClosed();
  const fwHostCallbacks& HostCallbacks() const { return m_host; }
  uint8_t HostFlag() const { return m_hostFlag; }
  void SetHostFlag(uint8_t flag) { m_hostFlag = flag; }
  uint8_t PageActive() const { return m_pageActive; }
  void SetPageActive(uint8_t on) { m_pageActive = on; }
  int32_t ActivityCount() const { return m_activityCount; }
  void SetActivityCount(int32_t count) { m_activityCount = count; }
  uint32_t InteractionMode() const { return m_mode; }
  uint32_t FindBarMode() const { return m_findBarMode; }
  // Forgets the find bar's mode, so that the next SetViewMode(1) shows it.
  void ClearFindBarMode() { m_findBarMode = 0; }
  const fwRect& CreationRect() const { return m_createRect; }
  uiNoticeOverlayState& Overlay() { return m_overlay; }
  const fwString& FeedUrl() const { return m_feedUrl; }
  const fwString& FeedTitle() const { return m_feedTitle; }
  // The feed link the feed screens chose or learned the title of.
  void SetFeedTitle(const char* title) { m_feedTitle = title ? title : ""; }
  void SetFeedUrl(const char* url) { m_feedUrl = url ? url : ""; }
  const fwTypedList<uint8_t>& DiscoveredFeeds() const { return m_feeds; }
  const uint8_t* PendingDownload() const { return m_download; }
  int32_t LastErrorCode() const { return m_lastErrorCode; }
  uint32_t LowMemoryCount() const { return m_lowMemoryCount; }
  uint8_t AutoFitPending() const { return m_autoFitPending; }
  uint8_t SecureNoticeShown() const { return m_secureNotice; }
  uint8_t SuppressLoadComplete() const { return m_suppressLoadComplete; }
  void SetSuppressLoadComplete(uint8_t on) { m_suppressLoadComplete = on; }
  // The user-tap byte: a tap of the user preceded the page's request.
  uint8_t UserTapped() const { return m_userTapped; }
  void SetUserTapped(uint8_t on) { m_userTapped = on; }
  IBase* PendingAuthRequest() const { return m_authRequest; }
  IBase* TakePendingAuthRequest() { IBase* r = m_authRequest; m_authRequest = nullptr; return r; }
  uiWindow* OverlayChild() const { return m_overlayChild; }

  // ---- telephony links (uiBrowserTel.cpp): 1 when the URL was one and has
  // been handled (its navigation is then cancelled), else 0.
  int RunWTAI_URIFunction(const char* url);
  // "number;name" to the port's phone book; 1 when the port added it.
  int AddPhonebookEntry(const char* text);

  // ---- listener entries (the notices of the page load)
  int32_t OnBeforeNavigation(const char* url, int32_t mainFrame);
  int32_t OnLoadStatus(const uiLoadStatus* status, const uiContentRecord* content);
  int32_t OnLoadComplete(int32_t mainFrame);
  int32_t OnLoadError(int32_t code, const char* text);
  int32_t OnNewWindow(const uiWindowRequest* request, uiWebView** out);
  int32_t OnCloseWindow(uintptr_t kind);
  int32_t OnAuthRequest(uintptr_t request);
  int32_t CheckSecureAllowed();
  int32_t OnDialogRequest(int32_t kind, const char* text, const char* second);
  fwResult OnContent(const uiContentRecord* content);
  static int32_t GetErrorPageText(int32_t kind, int32_t code, int32_t detail, char* buffer, uint32_t* length);
  // Whether the core shows content of this kind and type itself.
  static bool IsShownContent(intptr_t kind, const char* type);
  static void OnLowMemory(void* view, int code);
  static fwResult OnNetworkNotice(uint32_t code, void* argument);
  static void OnFavicon(const uiFaviconRecord* record);
  // Fills a listener table with the view's routines (context: the view).
  void BuildListener(struct uiWebViewListener* listener);

  // ---- pointer hand-back of the core, gestures and page scrolling
  // (uiBrowserInput.cpp). The hand-back entries answer 1 handled, 2 not.
  int32_t OnCorePointer(uint32_t eventId, uintptr_t taken, int32_t x, int32_t y);
  int32_t IsScrolling();
  int32_t OnPointerRelease(int32_t x, int32_t y);
  int32_t IsPointerHeld();
  int32_t SyncInputMode();
  int32_t OnScriptScrollBegin();
  int32_t OnScriptScrollEnd();
  int32_t OnNotifyRunScrollByVM(int32_t dx, int32_t dy);
  // Limits a drag or kinetic step against the page's over-scroll.
  void LimitOverscroll(int32_t* dx, int32_t* dy);
  // 1 when a bounce back was started.
  int StartBounceBack();
  void FitBlockToEdge();
  void RunSmartZoom();
  void SmoothScrollBy(int32_t dx, int32_t dy, int animate);
  void ScrollIntoView(const fwRect& rect);
  void DrawScrollIndicators();
  void DrawLinkHighlight();
  void ResetLinkHighlight(int32_t x, int32_t y);
  void EdgeScrollStep();
  // Pure rules, shared with the tests.
  // One axis of LimitOverscroll: the step against the over-scroll and the
  // limit (30 percent of the client size).
  static int32_t LimitOverscrollAxis(int32_t step, int32_t overscroll, int32_t limit);
  // One scroll indicator: false when the whole document is visible on that
  // axis; else the thumb's start and length (at least `minimum`).
  static bool IndicatorThumb(int32_t visible, int32_t document, int32_t position, int32_t minimum,
                             int32_t* start, int32_t* length);
  // The move that brings a rectangle into a client area of w x h.
  static void IntoViewMove(int32_t w, int32_t h, const fwRect& rect, int32_t* dx, int32_t* dy);

  // ---- zoom modes and keys (uiBrowserKeys.cpp)
  int HandleKeyDown(uint32_t key);
  int HandleKeyUp(uint32_t key);
  int OnHostStep(uintptr_t p1, uintptr_t p2);
  void EnterZoomMode();
  void EndZoomMode();
  int StartKeyZoom(int32_t x, int32_t y, int32_t step);
  int BeginKeyZoom(int32_t x, int32_t y, uintptr_t p1, int32_t step);
  int BeginCentreZoom(int direction);
  int PostScrollStep(int direction);
  void StepZoom(uintptr_t p1, uintptr_t p2);
  void DrawZoomIndicator(const fwPoint& point, int32_t percent, int32_t direction);
  void ZoomToFitWidth();
  void RefreshView();
  bool IsIdle() const;
  void SetLastKey(uint32_t key) { m_lastKey = key; }
  uint32_t LastKey() const { return m_lastKey; }
  uint8_t KeyZoomActive() const { return m_keyZoom; }
  uint8_t BackKeyPending() const { return m_backKey; }
  bool StepTimerRunning() const { return m_stepTimer.IsRunning(); }
  bool ZoomModeTimerRunning() const { return m_zoomTimer.IsRunning(); }
  fwPoint ZoomCentre() const { return m_zoomCentre; }
  // The images of a zoom indicator for a percent and direction, in drawing
  // order: background pieces, digits, percent sign, up arrow, down arrow.
  static int ZoomIndicatorImages(int32_t percent, int32_t direction, int32_t maximum, int32_t minimum,
                                 uint32_t* ids, int capacity);
  // The images the last indicator drew (for checks).
  const uint32_t* LastIndicatorImages(int* count) const {
    *count = m_indicatorCount;
    return m_indicatorImages;
  }

  // ---- page text fields and the magnifier (uiBrowserFields.cpp)
  int32_t OnFocusElement(uintptr_t element);
  int32_t OnBlurElement(uintptr_t element);
  int32_t OnTextInputState(uintptr_t on);
  int32_t OnCaretChange(uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5);
  int32_t OnTapDone();
  void RunTextEditHook();
  void ReleaseTracker();
  void ShowMagnifier(int32_t x, int32_t y);
  void HideMagnifier();
  // The magnifier's placement for a point over a field: false when the
  // point is not near the field. `screenTop` is the view's top on screen.
  static bool MagnifierPlacement(int32_t x, int32_t y, const fwRect& field, bool singleLine, fwSize size,
                                 fwSize source, int32_t screenLeft, int32_t screenTop, fwRect* window,
                                 fwRect* sourceRect);
  // Whether the main frame shows its frame keyboard.
  static bool FrameKeyboardShown();
  // Whether the screen is in full-screen view (the port's screen view
  // state 1).
  static bool InFullScreen();
  // Posts an event to the main frame's window (nothing without it).
  static void PostToMainFrame(uint32_t id, uintptr_t param1, uintptr_t param2);
  // Whether (x, y) of the view lies on the focused field while the frame
  // keyboard shows.
  bool PointOnFocusedField(int32_t x, int32_t y);
  // A drag or double tap while the frame keyboard shows and no field is
  // edited lets the focused field go.
  void LeaveFieldUnlessEdited();
  uint32_t TextInputState() const { return m_textInputState; }
  void SetTextInputState(uint32_t state) { m_textInputState = state; }
  bool FieldEdited() const { return m_textInputState == 2 || m_textInputState == 3; }
  uintptr_t FocusedElement() const { return m_focusedElement; }
  int32_t ElementKind() const { return m_elementKind; }
  uint8_t ElementFocused() const { return m_elementFocused; }
  const uintptr_t* CaretWords() const { return m_caret; }
  uint8_t MagnifierShown() const { return m_magnifierShown; }
  const fwRect& MagnifierRect() const { return m_magnifierRect; }
  const fwRect& MagnifierSource() const { return m_magnifierSource; }
  // Gesture state for checks.
  uint8_t PointerHeld() const { return m_pointerHeld; }
  uint8_t MovedPage() const { return m_movedPage; }
  uint8_t TapByte() const { return m_tapped; }
  uint8_t PageTookPress() const { return m_pageTookPress; }
  uint8_t ScriptScrolling() const { return m_scriptScroll; }
  const fwRect& LinkHighlight() const { return m_highlight; }
  // The last drawn indicators (empty when not shown).
  const fwRect& VerticalIndicator() const { return m_vIndicator; }
  const fwRect& HorizontalIndicator() const { return m_hIndicator; }

  // The packed history date of a local time (year since 1900 in bits 24-31,
  // month 1-12, day, hour): unsigned, its top bit is set from 2028 on.
  static uint32_t PackHistoryDate(int32_t yearSince1900, int32_t month1, int32_t day, int32_t hour);
  // A URL for a debug line: any "user:password@" of its authority removed.
  static fwString RedactUrl(const char* url);
  // The URL as log lines show it: without credentials, its query as "?...".
  static fwString LogLineUrl(const char* url);

 private:
  friend class uiScreenFactory;  // the column-view toggle applies the engine settings
  friend class uiSettingsScreen;  // so does saving the settings
  void PushHeaderSettings();
  void ApplyEngineSettings();
  void ResetPerPage();
  void FreeDownload();
  void FreeFeeds();
  void RecordResponseHeaders();
  void AddToHistory();
  void ApplyPageZoom();
  void OnFeedDocument(const char* url);
  void RequestDownload(const char* url, const char* type);
  void ReportUnsupported();
  void OnTitleChanged();
  bool IsActiveView() const;
  void Unpublish();

  fwBrowserHandle m_handle;          // its address is this view's handle
  fwRect m_createRect = {};
  uintptr_t m_createValue = 0;
  uint8_t m_suppressLoadComplete = 0;
  uint8_t* m_download = nullptr;     // pending download block (system allocator)
  fwHostCallbacks m_host = {};
  uint8_t m_hostFlag = 0;
  uiWebView* m_controller = nullptr;  // owned
  uint8_t m_pageActive = 0;
  int32_t m_activityCount = 0;
  uint32_t m_mode = BVMODE_IDLE;
  uint32_t m_lastFrameTick = 0;
  uint32_t m_findBarMode = 0;
  uiNoticeOverlayState m_overlay;
  uint32_t m_textInputState = 1;
  uintptr_t m_focusedElement = 0;
  uint8_t m_elementFocused = 0;
  uint8_t m_autoFitPending = 0;
  uint8_t m_gestureFeed = 0;
  uint8_t m_userTapped = 0;
  int32_t m_lastErrorCode = 0;
  fwWString m_lastErrorUrl;
  uint8_t m_secureNotice = 0;
  uint32_t m_lowMemoryCount = 0;
  fwString m_feedTitle;
  fwString m_feedUrl;
  fwTypedList<uint8_t> m_feeds;      // 512-byte records (system allocator)
  uiWindow* m_overlayChild = nullptr;  // owned
  IBase* m_authRequest = nullptr;    // one reference
  uint32_t m_status[6] = {};         // the last load status, reserved word left out
  uint8_t m_destroyed = 0;
  uint8_t m_memoryHandlerAdded = 0;
  // The last script dialog asked for (the view dialog comes with its unit).
  int32_t m_dialogKind = 0;
  fwString m_dialogText;
  fwString m_dialogSecond;

  // Gestures and page scrolling.
  fwPoint m_press = {}, m_pressCopy = {}, m_release = {};
  uint8_t m_pageTookPress = 0;
  uint8_t m_pointerHeld = 0;
  uint8_t m_movedPage = 0;
  uint8_t m_tapped = 0;
  uint8_t m_scriptScroll = 0;
  uint8_t m_blockFitDone = 0;
  fwRect m_highlight = {};
  fwPoint m_highlightScroll = {};
  mwTimerHandle m_edgeTimer;
  fwRect m_vIndicator = {}, m_hIndicator = {};
  static fwResult OnEdgeTimer(void* context);
  void StopEdgeTimer();
  void KineticStep(uintptr_t keepGoing);
  void SmartZoomFrame();
  void ScrollFocusedIntoView();
  // Zoom modes and keys.
  uint32_t m_lastKey = 0;
  uint8_t m_keyZoom = 0;
  uint8_t m_backKey = 0;
  fwPoint m_zoomCentre = {};
  mwTimerHandle m_zoomTimer;
  mwTimerHandle m_stepTimer;
  uiWindow* m_zoomValue = nullptr;   // owned
  int32_t m_zoomValuePercent = 0;
  uint32_t m_indicatorImages[16] = {};
  int m_indicatorCount = 0;
  static fwResult OnZoomModeTimer(void* context);
  static fwResult OnStepTimer(void* context);
  void ZoomStepEvent(uint32_t id, uintptr_t p1, uintptr_t p2);
  void ShowZoomValue(int32_t percent);
  // Text fields and the magnifier.
  int32_t m_elementKind = 0;
  uintptr_t m_caret[3] = {};
  uint8_t m_magnifierShown = 0;
  fwRect m_magnifierRect = {}, m_magnifierSource = {};
  void ReleaseFocusedElement();
  bool IsEditable(uintptr_t element);

  // The overlay strip, the magnifier and the view dialog (uiViewOverlay.cpp).
  uiViewOverlay* m_viewOverlay = nullptr;      // owned
  uiPageMagnifier* m_pageMagnifier = nullptr;  // owned
  uiViewDialog* m_viewDialog = nullptr;        // owned
  void CreateOverlayWindows();
  void ReleaseOverlayWindows();

 public:
  uiViewOverlay* ViewOverlay() const { return m_viewOverlay; }
  // The height of the notice overlay's window while the overlay is shown;
  // 0 otherwise.
  int32_t NoticeOverlayHeight() const;
  // The rows at the top of the creation rectangle that the bars above the
  // page cover: the find bar's when it is shown (and the title bar's where
  // that stays taller under it), else the title bar's (or the menu button
  // popup's in the frame's other view modes).
  int32_t RoomAbove() const;
  // The rows at the bottom of the creation rectangle that the command bar
  // covers while it is shown.
  int32_t RoomBelow() const;
  // Moves the view without changing its creation rectangle (SetRect takes
  // every rectangle it is given as the new creation rectangle; these moves
  // are only offsets from it, for bars and keyboards over the page).
  void MoveWithinCreationRect(const fwRect& rect);
  uiPageMagnifier* PageMagnifier() const { return m_pageMagnifier; }
  uiViewDialog* ViewDialog() const { return m_viewDialog; }
  // The zoom indicator while a zoom shows it, else null.
  uiWindow* ZoomIndicator() const { return m_zoomValue; }
  // A pop-up was blocked: the strip shows with its blocked flag.
  void ShowBlockedNotice();
  // Whether the user allowed the pop-ups of this page URL.
  bool PopupsAllowed(const fwString& url) const;
  // Shows the view dialog's popup (EV_VIEW_EVENT_4B).
  void ShowViewDialog();
  int32_t DialogKind() const { return m_dialogKind; }
  const fwString& DialogText() const { return m_dialogText; }
  const uint32_t* StatusWords() const { return m_status; }
  int32_t loadPercent = 0;  // progress percent kept with the load status (title bar, progress bar)

  // ---- layout, find bar, snapshot and scrap mode (uiBrowserLayout.cpp)
  // Mode 1 shows the find bar above the page, 0 hides it; the current mode
  // does nothing.
  void SetViewMode(uint32_t mode);
  // The screen factory's find screen (null: none).
  static void SetFindScreenSource(uiFindBar* (*source)());
  // A quarter-size picture of the view: 1 with a new image in *out, 2 in
  // optimisation mode, 3 for a null out or a failed capture (*out 0).
  int CaptureSnapshot(IBase** out);
  void EnterScrapMode();
  void FinishScrapSelection(int32_t x, int32_t y, int commit);
  void ExitScrapMode();
  uiScrapSelector* ScrapSelector() const { return m_scrapSelector; }
  uint8_t ScrapMode() const { return m_scrapMode; }
  // The zoom after a width change (the old zoom when the old width is 0),
  // limited to the maximum and then to the minimum.
  static int32_t FollowWidthZoom(int32_t zoom, int32_t newWidth, int32_t oldWidth, int32_t maximum, int32_t minimum);
  // The move that brings a scroll position back into a document on one
  // axis (the position moves by minus the answer).
  static int32_t IntoPageAxis(int32_t position, int32_t view, int32_t document);

 private:
  uiScrapSelector* m_scrapSelector = nullptr;  // owned
  uint8_t m_scrapMode = 0;
  fwResult OnScrapPointerDown(int32_t x, int32_t y);
  fwResult OnScrapPointerMove(int32_t x, int32_t y);
  fwResult OnScrapPointerUp(int32_t x, int32_t y);
};

// The host's handle (library-owned for the whole run).
fwBrowserHandle* ui_HostBrowserHandle();
// IBrowserControl::GoHome with its answer: 3 with no page, else 1 (the
// home URL is loaded when it is not empty).
int ui_BrowserGoHome(uiBrowser* view);
