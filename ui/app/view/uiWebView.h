// The view controller: stands between one browser view (uiBrowser) and the
// core engine's view. It makes the core view and the window the core draws
// into, registers the eleven callback tables with the core, and turns each
// core notice into a call of the browser view's listener table, doing the
// controller's own share on the way (load counters, the main-frame load flag,
// error pages, page meta, certificate records, saved-login hooks, pointer
// positions for the viewport). The other way it offers the small set of page
// operations (load, stop, reload, history, page texts, response headers,
// form fields, find, favicons, zoom and layout).
//
// Owned by its browser view, which deletes it. UI thread only: the core calls
// the routines synchronously from inside its own operations, so every routine
// reads the controller's state afresh after a core call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/fwTypes.h"
#include "framework/ids/uiResultCodes.h"
#include "framework/engine/cvEngine.h"

class IBase;
class mwCanvas;
class mwWindow;
class uiViewport;
class uiWebView;
class uiResourceFetcher;
struct uiFetchItem;
class uiLoginFormFiller;

// ---- Records handed through the listener table ----------------------------

// The load status of the current load: seven 32-bit words. When the request
// counter is 0 the five counter words are all 0.
struct uiLoadStatus {
  uint32_t kind;          // UI_LOAD_STATUS_*
  uint32_t requests;
  uint32_t started;
  uint32_t finished;
  uint32_t reserved;      // always 0
  uint32_t previousBytes;
  uint32_t bytes;
};
static_assert(sizeof(uiLoadStatus) == 28, "seven 32-bit words");

constexpr uint32_t UI_LOAD_STATUS_REQUEST_ADDED = 0;
constexpr uint32_t UI_LOAD_STATUS_REQUEST_PROGRESS = 1;  // started or finished
constexpr uint32_t UI_LOAD_STATUS_FIRST_CONTENT = 3;
constexpr uint32_t UI_LOAD_STATUS_TITLE = 4;
constexpr uint32_t UI_LOAD_STATUS_LAYOUT = 5;
constexpr uint32_t UI_LOAD_STATUS_CONTENT = 6;           // with a uiContentRecord
constexpr uint32_t UI_LOAD_STATUS_FOCUS_RESET = 7;
constexpr uint32_t UI_LOAD_STATUS_HISTORY = 8;

// What the core hands over with load status 6: the content kind (the core's
// media code or CORE_CONTENT_*), the content type and the URL of the frame's
// pending request (UTF-8, valid during the call), and two more core words.
struct uiContentRecord {
  intptr_t kind;
  const char* type;
  const char* url;
  uintptr_t fourth;
  uintptr_t fifth;
};

// A request for a browser window: kind (0 ordinary, 1 announced refusal at
// the window limit, 2 opened for a page) and three UTF-8 texts (URL, window
// name, a fourth text that is kept and not read).
struct uiWindowRequest {
  uint32_t kind;
  const char* url;
  const char* name;
  const char* fourth;
};

// A certificate the core reported for a page of this view. Every text and
// byte string is allocated through ISystem and owned by the record; records
// are told apart by their 4-character id only.
struct uiCertificateRecord {
  char* version;        // "v" and the decimal of the core's version plus one
  uint8_t* first;       // the serial number's bytes
  uint32_t firstLength;
  uint8_t* second;      // the public key's bytes (the RSA modulus)
  uint32_t secondLength;
  uint32_t value;       // the signature algorithm's code
  char* texts[4];       // issuer, subject, validity start, validity end
  char id[5];           // the four characters after "eir_" in the file name
};
// The name the certificate and page information screens give the records.
using uiPageCertificate = uiCertificateRecord;

// What the favicon hook receives when a page's icon arrived.
struct uiFaviconRecord {
  fwString pageUrl;
  fwString iconUrl;
  const uint8_t* bytes;
  uint32_t size;
};
typedef void (*uiFaviconHook)(const uiFaviconRecord* record);

// ---- The listener table ----------------------------------------------------

// A script dialog's completion routine (called with the listener's context).
typedef int32_t (*uiDialogCompletion)(void* context);

// The browser view's listener: its context, then 45 entries (each may be
// empty). Every entry receives the context first except IsThemeTarget and
// OnDialogRequest. 1 means handled or go on; other answers as noted.
struct uiWebViewListener {
  void* context;
  int32_t (*OnStatusText)(void* context, const char* text);                           // 0
  int32_t (*OnBeforeNavigation)(void* context, const char* url, int32_t mainFrame);   // 1
  int32_t (*OnAuthRequest)(void* context, uintptr_t request, uintptr_t second);       // 2
  // 1 handled, 13 cancel (the content is taken from the core), else failure.
  int32_t (*OnLoadStatus)(void* context, const uiLoadStatus* status, const uiContentRecord* content);  // 3
  int32_t (*OnLoadComplete)(void* context, int32_t mainFrame);                        // 4
  int32_t (*OnLoadError)(void* context, int32_t code, const char* text);              // 5
  int32_t (*OnSuppressLoadComplete)(void* context, uintptr_t a1, uintptr_t a2);       // 6
  int32_t (*OnReserved7)(void* context);                                              // 7
  int32_t (*OnWindowGone)(void* context);                                             // 8
  int32_t (*OnReserved9)(void* context);                                              // 9
  // Accepts by setting *out to the controller of the window that serves it.
  int32_t (*OnNewWindow)(void* context, const uiWindowRequest* request, uiWebView** out);  // 10
  int32_t (*OnCloseWindow)(void* context, uintptr_t kind, uintptr_t a2);              // 11
  int32_t (*OnFormSubmit)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3);   // 12
  int32_t (*OnDownloadStart)(void* context, uintptr_t a1, uintptr_t a2);              // 13
  int32_t (*OnDownloadEvent)(void* context, uintptr_t a1, uintptr_t a2);              // 14
  // 15-18: handled flag, x, y; 1 = consumed.
  int32_t (*OnPointerDown)(void* context, uintptr_t handled, uintptr_t x, uintptr_t y);   // 15
  int32_t (*OnPointerMove)(void* context, uintptr_t handled, uintptr_t x, uintptr_t y);   // 16
  int32_t (*OnPointerUp)(void* context, uintptr_t handled, uintptr_t x, uintptr_t y);     // 17
  int32_t (*OnDoubleClick)(void* context, uintptr_t handled, uintptr_t x, uintptr_t y);   // 18
  // 19-24: the core's words; 1 = true.
  int32_t (*IsScrolling)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3);        // 19
  int32_t (*OnTapDone)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3);          // 20
  int32_t (*OnPointerRelease)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3);   // 21
  int32_t (*IsPointerHeld)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3);      // 22
  int32_t (*SyncInputMode)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3);      // 23
  int32_t (*OnReserved24)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3);       // 24
  int32_t (*IsScreenOpen)(void* context, uintptr_t a1);                                   // 25
  // Kind 0, error code, detail; `buffer` null asks the length only. The
  // length word carries the buffer size in and the text length out.
  int32_t (*GetErrorPageText)(void* context, int32_t kind, int32_t code, int32_t detail, char* buffer,
                              uint32_t* length);                                          // 26
  int32_t (*OnKeyDown)(void* context, uintptr_t key, uintptr_t a2);                       // 27
  int32_t (*OnChar)(void* context, uintptr_t key, uintptr_t a2);                          // 28
  int32_t (*OnKeyUp)(void* context, uintptr_t key, uintptr_t a2);                         // 29
  int32_t (*OnFocusElement)(void* context, uintptr_t element, uintptr_t a2);              // 30
  int32_t (*OnBlurElement)(void* context, uintptr_t element, uintptr_t a2);               // 31
  int32_t (*OnTextInputState)(void* context, uintptr_t a1, uintptr_t a2);                 // 32
  int32_t (*OnCaretChange)(void* context, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4,
                           uintptr_t a5);                                                 // 33
  int32_t (*OnFrameNotice)(void* context, uintptr_t items, uintptr_t count, uintptr_t selection);  // 34
  int32_t (*OnFrameObjectGone)(void* context, uintptr_t a1, uintptr_t a2);                // 35
  int32_t (*IsThemeTarget)(uintptr_t value, void* context, uintptr_t argument);           // 36
  int32_t (*OnFieldSubmitted)(void* context, uintptr_t a1, uintptr_t a2);                 // 37
  int32_t (*OnScriptScrollBegin)(void* context, uintptr_t a1, uintptr_t a2);              // 38
  int32_t (*OnScriptScroll)(void* context, uintptr_t a1, uintptr_t a2);                   // 39
  int32_t (*OnScriptScrollEnd)(void* context, uintptr_t a1, uintptr_t a2);                // 40
  int32_t (*IsSecureAllowed)(void* context, uintptr_t a1, uintptr_t a2);                  // 41
  uiDialogCompletion GoBackRoutine;                                                       // 42
  int32_t (*OnDialogRequest)(int32_t kind, const char* message, const char* second, void* context,
                             uiDialogCompletion completion);                              // 43
  int32_t (*OnTextPrompt)(void* context, const char* text1, uintptr_t value1, const char* text2,
                          uintptr_t value2);                                              // 44
};
static_assert(sizeof(uiWebViewListener) == 46 * sizeof(void*), "context and 45 entries");

// ---- The controller --------------------------------------------------------

// The product tag the core view is initialised with.
constexpr const char16_t* UI_CORE_PRODUCT_TAG = u"corvane7";
// The history keeps at most this many entries.
constexpr int32_t UI_HISTORY_MAX = 40;
// The look-and-feel routine's answers to a control (the message box asks it
// before its own key, release and painting steps) are UI_THEME_TAKEN (done
// by the view) and UI_THEME_NOT_TAKEN (the control goes on by itself), both
// in framework/ids.
// Saved logins: at most this many in the folder.
constexpr uint32_t UI_SAVED_LOGIN_LIMIT = 20;

class uiWebView {
 public:
  uiWebView();
  virtual ~uiWebView();  // runs Destroy, then lets go of what is still held

  // ---- creation and teardown
  // 1 on success, 0 on failure (the caller then deletes the object).
  int Create(int32_t x, int32_t y, int32_t width, int32_t height, uintptr_t ignored, mwWindow* parent);
  void Destroy();  // safe to run twice

  // ---- page operations
  void LoadUrl(const char* url);
  void StopLoading();
  void Reload();
  int HoldPage();  // 1 held, 2 refused
  void GoToHistoryEntry(int32_t index);
  int GetUrl(fwString* out);
  int GetTitle(fwString* out);
  int GetDisplayUrl(fwString* out);
  int GetReferer(fwString* out);
  int GetResponseHeader(const char* name, char* buffer, int32_t* size);
  // The core view's scroll position; unless `raw` is 1, less the attached
  // viewport's pending scroll (the position shown). Always 1.
  int GetScrollPosition(int32_t* x, int32_t* y, int raw);
  int GetDocumentSize(int32_t* width, int32_t* height);
  int GetFocusedRect(int32_t* x, int32_t* y, int32_t* width, int32_t* height);
  int32_t GetBackCount();
  int32_t GetForwardCount();
  int GetHistoryEntry(int32_t index, uint32_t* titleLength, uint32_t* urlLength, char* title, char* url);
  int ClearHistory();
  // With a null buffer *length receives the text's length in UTF-8 bytes
  // (1). Otherwise *length in is the buffer's capacity in bytes: the text is
  // copied in whole UTF-8 characters and always followed by a zero byte;
  // *length out is the copied length (1), or 0 when the text did not fit
  // (0; the buffer then holds the part that fits).
  static int GetFieldValue(uintptr_t element, char* buffer, uint32_t* length);
  int GetFieldText(uintptr_t element, char* buffer, uint32_t* length);
  int SetFieldValue(uintptr_t element, const char* text);
  // Whether the element is a field that hides its text (an input of type
  // "password", as the field's own type tells).
  static bool IsPasswordField(uintptr_t element);
  int ResetFindState();
  uint8_t GetFindMode();
  void SetFindParam(uintptr_t value);
  void FetchFavicon();
  // The fetcher's success routine: stores the icon, then calls the hook.
  static void OnFaviconFetched(void* context, uiFetchItem* item);
  int SaveLogin(uint8_t never);
  void OnLoadFinished(int mainFrame);
  // Asks the main frame to redo its layout.
  void RefreshFrame();

  // ---- zoom, page layout and page meta
  int GetZoomPercent(int32_t* out);
  bool SetScale(int32_t percent);
  int SetZoomPercent(int32_t percent);
  int32_t GetMaxZoomPercent();
  int32_t GetMinZoomPercent();
  int32_t GetFixedZoomPercent();
  int32_t GetFitWidthPercent();
  int32_t GetViewportMode();
  void ApplySettings();
  int InitCoreSettings();
  void ResetLayoutOptions();
  int SetScreenOption(int32_t value);
  int GetScreenOption(int32_t* out);
  int32_t GetHistoryZoom();
  int SetHistoryZoom(int32_t percent);
  int SetRect(int32_t x, int32_t y, int32_t width, int32_t height);
  int AttachViewport(uiViewport* viewport);
  int GetBlockRectAt(int32_t x, int32_t y, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
  int GetElementPoint(uintptr_t element, const fwPoint* point, fwRect* out);
  int GetElementRect(uintptr_t element, fwRect* out);
  int GetElementPartRect(uintptr_t element, int32_t index, fwRect* out);
  uint8_t HitTestField(uintptr_t element, int32_t& x, int32_t& y);

  // ---- the UI API layer's operations on the controller
  int ScrollBy(int32_t dx, int32_t dy, int32_t* overscrollX, int32_t* overscrollY);
  int SetViewSize(int32_t width, int32_t height);
  int GoHome();
  // The answer to the dialog the core raised last (1 yes / OK, 0 no /
  // cancel; a prompt's UTF-8 text or null); 2 when the core has none open.
  int ReplyDialog(int32_t answer, const char* text = nullptr);
  // The page area (view positions) as an image: 1 with one reference of it in *out (the
  // reference held there before is released), 0 when it cannot be captured. The controller
  // keeps the snapshot and its image too, until the next capture or ReleaseCapture.
  int CaptureArea(int32_t x, int32_t y, int32_t width, int32_t height, IBase** out);
  // Drops the snapshot and image of the last capture.
  void ReleaseCapture();
  // Has the core paint the page under a view area (view positions, where the page lies now at
  // the current scale) into the canvas at its corner, at the canvas's zoom, whether or not the
  // page is held or its window shown. False without a core view or canvas, for an area that does
  // not fit the page's coordinates, or when the core refuses.
  bool PaintViewArea(mwCanvas* canvas, int32_t x, int32_t y, int32_t width, int32_t height);
  // Writes a captured image as a PNG file at `path` (the folder "scrap" is made when missing): 1
  // saved, 3 no image, 9 the file cannot be made or written.
  int SaveCapturedScrap(IBase* image, const char* path);
  // Writes the page that shows a saved scrap (the image path with its last three characters
  // replaced by "html") and loads it through "file:///": 1, 3 no path (or one of three characters
  // or fewer), 9 the page cannot be written.
  int SaveScrap(const char* imagePath);

  // ---- state that the browser view and the screens read and set
  void SetListener(const uiWebViewListener& listener) { m_listener = listener; }
  const uiWebViewListener& Listener() const { return m_listener; }
  void SetFaviconHook(uiFaviconHook hook) { m_faviconHook = hook; }
  IEngineView* CoreView() const { return m_coreView; }
  mwWindow* CoreWindow() const { return m_coreWindow; }
  IBase* PageWindow() const { return m_pageWindow; }
  uiViewport* Viewport() const { return m_viewport; }
  uint32_t MainFrameLoading() const { return m_mainFrameLoading; }
  void SetHistoryZoomPending(uint8_t on) { m_historyZoomPending = on; }
  uint8_t HistoryZoomPending() const { return m_historyZoomPending; }
  uint8_t FormSubmitted() const { return m_formSubmitted; }
  int32_t StandardContent() const { return m_standardContent; }
  void SetStandardContent(int32_t value) { m_standardContent = value; }
  int32_t MetaZoom() const { return m_metaZoom; }
  // Clears the standard-content flag and the word after it (the content
  // width), as a new view and a layout switch do.
  void ClearPageMetaFlags();
  const fwTypedList<uiCertificateRecord>& Certificates() const { return m_certificates; }
  fwRect ViewRect() const { return {m_x, m_y, m_x + m_width, m_y + m_height}; }
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  const uiLoadStatus Counters() const {
    return {0, m_requests, m_started, m_finished, 0, m_previousBytes, m_bytes};
  }

 private:
  friend struct uiWebViewRoutines;  // the routines of the core's tables
  IEngineView* m_coreView = nullptr;        // one reference
  mwWindow* m_coreWindow = nullptr;         // one reference
  IBase* m_pageWindow = nullptr;            // one reference
  uint32_t m_mainFrameLoading = 0;
  uiWebViewListener m_listener = {};
  fwTypedList<uiCertificateRecord> m_certificates;  // owned records
  uiResourceFetcher* m_fetcher = nullptr;   // owned; null until made
  IBase* m_captureSnapshot = nullptr;       // one reference, from one capture to the next
  IBase* m_captureImage = nullptr;          // one reference, the last capture's image
  uiLoginFormFiller* m_filler = nullptr;    // owned; null until made
  uiViewport* m_viewport = nullptr;         // not owned
  int32_t m_x = 0, m_y = 0, m_width = 0, m_height = 0;
  uint32_t m_requests = 0, m_started = 0, m_finished = 0;
  uint32_t m_previousBytes = 0, m_bytes = 0;
  uint8_t m_firstStatusSent = 0;
  uint8_t m_historyZoomPending = 0;
  uint8_t m_formSubmitted = 0;
  int32_t m_standardContent = 0;
  int32_t m_contentWidth = -1;
  int32_t m_contentHeight = -1;
  int32_t m_metaZoom = -1;
  uiFaviconHook m_faviconHook = nullptr;
  // The routines of the callback tables and the capture objects are added
  // by their units below this line.

 public:
  // Stores a saved login from the form filler's remembered texts: 1 when an
  // item was added to the saved-logins folder; 2 when the folder is full,
  // the URL is missing or longer than 2048 bytes, or (unless `never` is set)
  // the user name or password does not fit its limit (256, 32 bytes). A
  // title longer than 256 bytes is left empty.
  static int StoreLogin(const char* url, const char* title, const char* userName, const char* password,
                        uint8_t never);
  // The controller's share of a main-frame load error (error page, refusal).
  fwResult BuildErrorPage(IEngineFrame* frame, IEngineError* error);
  // Keeps a copy of a certificate the core reported (once per id); true when
  // a record was added.
  bool AddCertificate(const coreCertificate* certificate);
  fwResult OnFormSubmit(uintptr_t form, uintptr_t element, uintptr_t extra);
  fwResult OnDocumentLoaded(IEngineView* view, IEngineFrame* frame);
  void ApplyPageMeta(IEngineMetaList* list);
  int32_t ContentWidth() const { return m_contentWidth; }
  int32_t ContentHeight() const { return m_contentHeight; }

 private:
  // Registers the tables of one group with the core view.
  void RegisterEarlyTables();
  void RegisterLateTables();
  // The main frame of the core view (one reference) or null.
  IEngineFrame* MainFrame() const;
  bool IsMainFrame(IEngineFrame* frame) const;
  // Sends a load status of `kind` with the counters; the fwResult the core
  // expects for the listener's answer.
  fwResult SendLoadStatus(uint32_t kind, const uiContentRecord* content);
  void FreeCertificates();
  static void FreeCertificate(uiCertificateRecord* record);
  IEngineSettings* Settings() const;  // one reference or null

  coreNavigationTable m_navTable = {};
  coreProgressTable m_progressTable = {};
  coreContentTable m_contentTable = {};
  coreUiRequestTable m_uiTable = {};
  coreFormTable m_formTable = {};
  corePointerTable m_pointerTable = {};
  coreKeyTable m_keyTable = {};
  coreCaretTable m_caretTable = {};
  coreFrameNoticeTable m_frameNoticeTable = {};
  coreDownloadTable m_downloadTable = {};
  coreScriptScrollTable m_scriptScrollTable = {};
};

// The URL as a debug line may show it: without a "user:password@" part.
void ui_UrlForLog(const char* url, fwString* out);
// The URL as a load's log line shows it: without credentials and with its
// query cut to "?..." (a GET form puts what the user typed there, a
// password too).
void ui_UrlForLogLine(const char* url, fwString* out);

// A saved image file decoded at 256 x 256 for a preview (the caller releases it), or null.
IBase* ui_LoadImageFromFile(const char* path);
