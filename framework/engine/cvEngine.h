// The core engine's interfaces as its caller (the browser view's controller)
// drives them: the objects of class block CORE_CLASS_BLOCK (view, frame,
// load request, page, meta list, history, settings, load error) and the
// eleven callback tables the controller registers with the view. Header-only:
// the tables cross into the core's library, which builds on nothing else of
// the library.
//
// Objects are of the IBase kind (slots 0-5, then their own from slot 6, in
// the order written here): pure tables of function pointers behind the
// object's first word. Objects handed out through an out word carry one
// reference for the caller.
//
// Texts are UTF-16 (char16_t) unless said otherwise. The two-pass length
// protocol: a call with a null buffer sets *length to the text's length in
// UTF-16 units plus one (the terminator) and succeeds; a call with a buffer
// takes *length as its capacity in units, fails (CORE_E_BUFFER_TOO_SMALL)
// when the text and its terminator do not fit, else copies both and leaves
// *length at the text's length plus one.
//
// The callback tables are plain records: the controller's word first, then
// the routines in table order; an empty (null) routine is allowed anywhere.
// The view copies them when they are registered and calls them synchronously
// on the UI thread, from inside its own operations and from the network's
// callbacks, with the controller word as the first argument.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/engine/fwEngineTables.h"
#include "framework/fwRect.h"
#include "framework/ids/cvClassIds.h"

// Results of the core's own operations.
constexpr fwResult CORE_OK = FW_OK;
constexpr fwResult CORE_FAIL = FW_FAIL;
// CORE_E_BUFFER_TOO_SMALL, CORE_E_NOT_FOUND, CORE_E_REFUSED; and of the
// controller's routines the core acts on CORE_ANSWER_CONTENT_TAKEN (content
// routine 3: drop the content). All in framework/ids.

// Load error codes beside the error-page kinds (1-39).
constexpr int32_t CORE_ERROR_CANCELLED = -999;      // a new load cancelled this one
constexpr int32_t CORE_ERROR_HTTP_STATUS = 4;       // detail: the status
constexpr int32_t CORE_ERROR_INTERRUPTED = 102;     // the content was taken away from the core
constexpr int32_t CORE_ERROR_CANNOT_CONNECT = 1;
constexpr int32_t CORE_ERROR_DNS = 2;
constexpr int32_t CORE_ERROR_TIMEOUT = 3;
constexpr int32_t CORE_ERROR_UNKNOWN = 7;
constexpr int32_t CORE_ERROR_REDIRECT = 10;
constexpr int32_t CORE_ERROR_BAD_URL = 14;
constexpr int32_t CORE_ERROR_NO_FILE = 17;
constexpr int32_t CORE_ERROR_PROTOCOL = 19;
constexpr int32_t CORE_ERROR_TOO_LARGE = 31;        // the content passes a size limit
constexpr int32_t CORE_ERROR_CONNECTION_LOST = 32;
constexpr int32_t CORE_ERROR_NO_MEMORY = 39;        // the page does not fit the memory it may take

// Load types of IEngineFrame::GetLoadType.
constexpr int32_t CORE_LOAD_NORMAL = 0;
constexpr int32_t CORE_LOAD_RELOAD = 1;
constexpr int32_t CORE_LOAD_HISTORY = 2;

// Content kinds handed to content routine 3 beside the network's media codes
// of HTML, text (0x1001-0x1012) and images (0x801-0x816).
constexpr int32_t CORE_CONTENT_RSS = 331;
constexpr int32_t CORE_CONTENT_ATOM = 332;
constexpr int32_t CORE_CONTENT_OTHER = 0;

// A history entry's values before anything is stored in it.
constexpr int32_t CORE_HISTORY_ZOOM = 100;
constexpr int32_t CORE_HISTORY_CONTENT_KIND = 6;
constexpr int32_t CORE_HISTORY_META_ZOOM = -1;

// Settings properties the core itself reads (others are kept only).
constexpr uint32_t CORE_SETTING_FONT_HEIGHT = 1;     // SetInt2 1
constexpr uint32_t CORE_SETTING_LAYOUT_MODE = 3;     // SetInt 3 (codes 6-9)
constexpr uint32_t CORE_SETTING_LAYOUT_SIZE = 1;     // SetSize 1
constexpr uint32_t CORE_SETTING_DEFAULT_CHARSET = 1; // SetString 1 ("utf-8", "iso-8859-1", ...)
constexpr uint32_t CORE_SETTING_HANDHELD_MEDIA = 12;  // SetBool 12 (kept; script is SetBool 9)

class IEngineView;

// One option of a page's select control, as the view hands a list of them
// to the UI with its frame notice and takes them back with its answer: the
// option's text, whether it is a group label, whether it is disabled and
// whether it is selected (the UI sets this byte when the list is accepted).
struct coreSelectOption {
  const char16_t* text;
  uint8_t label;
  uint8_t disabled;
  uint8_t selected;
  uint8_t multiple;  // the same in every record: the select takes several
};
class IEngineFrame;
class IEngineRequest;
class IEnginePage;
class IEngineMetaList;
class IEngineHistory;
class IEngineHistoryEntry;
class IEngineSettings;
class IEngineError;

// ------------------------------------------------------------- callbacks

// Which table IEngineView::SetCallbacks registers.
enum coreTableKind : uint32_t {
  CORE_TABLE_NAVIGATION = 0,
  CORE_TABLE_PROGRESS = 1,
  CORE_TABLE_CONTENT = 2,
  CORE_TABLE_UI_REQUEST = 3,
  CORE_TABLE_FORM = 4,
  CORE_TABLE_POINTER = 5,
  CORE_TABLE_KEY = 6,
  CORE_TABLE_CARET = 7,
  CORE_TABLE_FRAME_NOTICE = 8,
  CORE_TABLE_DOWNLOAD = 9,
  CORE_TABLE_SCRIPT_SCROLL = 10,
  CORE_TABLE_COUNT = 11,
};

typedef fwResult (*coreFrameRoutine)(uintptr_t controller, IEngineView* view, IEngineFrame* frame);
typedef fwResult (*coreErrorRoutine)(uintptr_t controller, IEngineView* view, IEngineFrame* frame,
                                     IEngineError* error);
typedef fwResult (*coreWordsRoutine)(uintptr_t controller, uintptr_t a1, uintptr_t a2);
typedef fwResult (*coreWords3Routine)(uintptr_t controller, uintptr_t a1, uintptr_t a2, uintptr_t a3);

// The navigation table. Order of one main-frame load: 1 before anything is
// fetched (a failure answer refuses the navigation); content, progress and
// bytes while it loads; 6 with the first bytes of the document; 9 when the
// title is known; 4 with the parsed document; 11 once it is laid out; 14
// when the old page's focus is gone; 5 when the frame is loaded; 15 when
// the history changed. 3 reports a failed or cancelled load. The stand-in
// reports the start of its requests through the progress table only (a
// controller counts both routines), so it never calls 2; nor 7, 8, 10 and
// 13, which belong to sub-frame loads and scripts.
struct coreNavigationTable {
  uintptr_t controller;
  coreFrameRoutine OnNavigationStarting;  // 1
  coreFrameRoutine OnRequestStarted;      // 2
  coreErrorRoutine OnLoadError;           // 3
  coreFrameRoutine OnDocumentLoaded;      // 4
  coreFrameRoutine OnFrameLoaded;         // 5
  coreFrameRoutine OnFirstContent;        // 6
  coreErrorRoutine OnLoadErrorAgain;      // 7
  coreFrameRoutine OnNavigationNotice8;   // 8
  coreFrameRoutine OnTitle;               // 9
  coreFrameRoutine OnMainFrameCheck;      // 10
  coreFrameRoutine OnLayoutReady;         // 11
  coreFrameRoutine Empty12;               // 12
  coreFrameRoutine OnSuppressLoadComplete;  // 13
  coreFrameRoutine OnFocusReset;          // 14
  coreFrameRoutine OnHistoryChanged;      // 15
};

// Records of the progress routines: requests, starts and finishes of the
// resources of a load (the document first), and received byte counts.
struct coreCertificate;
struct coreProgressTable {
  uintptr_t controller;
  fwResult (*OnRequestAdded)(uintptr_t controller, IEngineFrame* frame, uintptr_t resource);      // 1
  fwResult (*OnRequestStarted)(uintptr_t controller, IEngineFrame* frame, uintptr_t resource);    // 2
  fwResult (*OnRequestFinished)(uintptr_t controller, IEngineFrame* frame, uintptr_t resource);   // 3
  fwResult (*OnCertificate)(uintptr_t controller, const coreCertificate* certificate);           // 4
  fwResult (*IsSecureAllowed)(uintptr_t controller, uintptr_t a1, uintptr_t a2);                // 5
  fwResult (*OnAuthRequest)(uintptr_t controller, IEngineFrame* frame, uintptr_t request, uintptr_t a3);  // 6
  fwResult (*OnBytesReceived)(uintptr_t controller, IEngineFrame* frame, int32_t bytes);        // 7
};

// A certificate as the core reports it (texts zero-ended, valid during the
// call).
struct coreCertificate {
  int32_t version;        // 0 for version 1, 2 for version 3
  const uint8_t* first;   // serial number
  uint32_t firstLength;
  const uint8_t* second;  // public key (RSA modulus)
  uint32_t secondLength;
  uint32_t value;         // signature algorithm code
  // Issuer and subject (their organization), validity start and end.
  const char* texts[4];
  const char* fileName;  // "/security/certtrustedca/eir_%d.der" or null
};

// An object whose text a routine reads (content routine 1).
class IEngineText : public fwObject {
 public:
  virtual fwResult GetText(char16_t* buffer, int32_t* length) = 0;  // 6 (two-pass)
};

struct coreContentTable {
  uintptr_t controller;
  fwResult (*OnStatusText)(uintptr_t controller, IEngineView* view, IEngineText* text);  // 1
  fwResult (*OnContentNotice2)(uintptr_t controller, uintptr_t a1, uintptr_t a2);       // 2
  // The document's content type, its kind (CORE_CONTENT_* or a media code),
  // the frame whose pending request brought it, and two zero words.
  fwResult (*OnContent)(uintptr_t controller, const char16_t* type, int32_t kind, IEngineFrame* frame,
                        uintptr_t a4, uintptr_t a5);  // 3
};

typedef fwResult (*coreDialogRoutine)(uintptr_t controller, IEngineView* view, const char16_t* message,
                                      const char16_t* second);
struct coreUiRequestTable {
  uintptr_t controller;
  // A script asks for a new window (second argument nonzero: opened by a
  // script); the answer word receives the new window's view.
  fwResult (*OnNewWindow)(uintptr_t controller, uintptr_t scripted, uintptr_t* answer);  // 1
  fwResult (*OnCloseWindow)(uintptr_t controller, uintptr_t a1);                         // 2
  coreDialogRoutine dialogs[8];                                                          // 3-10
  fwResult (*OnFocusElement)(uintptr_t controller, uintptr_t element, uintptr_t a2);     // 11
  fwResult (*OnBlurElement)(uintptr_t controller, uintptr_t element, uintptr_t a2);      // 12
  fwResult (*OnTextPrompt)(uintptr_t controller, const char16_t* text1, uintptr_t value1,
                           const char16_t* text2, uintptr_t value2);                      // 13
};

struct coreFormTable {
  uintptr_t controller;
  coreWordsRoutine Empty1;                                                              // 1
  fwResult (*OnFieldSubmitted)(uintptr_t controller, uintptr_t a1, uintptr_t a2);      // 2
  fwResult (*OnFormSubmit)(uintptr_t controller, uintptr_t form, uintptr_t element, uintptr_t extra);  // 3
  fwResult (*OnTextInputState)(uintptr_t controller, uintptr_t a1, uintptr_t a2);      // 4
};

struct corePointerTable {
  uintptr_t controller;
  coreWords3Routine OnPointer[4];  // 1-4: handled flag, x, y
  coreWords3Routine Query[6];      // 5-10
};

struct coreKeyTable {
  uintptr_t controller;
  coreWordsRoutine OnKey[3];  // down, char, up: key code, argument
};

struct coreCaretTable {
  uintptr_t controller;
  fwResult (*OnCaretChange)(uintptr_t controller, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4,
                            uintptr_t a5);
};

struct coreFrameNoticeTable {
  uintptr_t controller;
  // A select list to show: items, count, selection.
  coreWords3Routine OnFrameNotice;
  coreWordsRoutine OnFrameObjectGone;
};

struct coreDownloadTable {
  uintptr_t controller;
  coreWordsRoutine OnDownloadStart;
  coreWordsRoutine OnDownloadEvent;
};

struct coreScriptScrollTable {
  uintptr_t controller;
  coreWordsRoutine OnScroll[3];  // begin, step, end
};

// ---------------------------------------------------------------- objects

// Class CORE_CLSID_VIEW.
class IEngineView : public fwObject {
 public:
  // The window the view draws into (a middleware window, 4105); the view
  // keeps a reference.
  virtual fwResult SetWindow(IBase* window) = 0;  // 6
  virtual fwResult Init(int32_t x, int32_t y, int32_t width, int32_t height, const char16_t* text,
                        const char16_t* tag) = 0;  // 7
  // Copies a callback table (`size` bytes of the record of that kind; a
  // shorter record leaves the missing routines empty).
  virtual fwResult SetCallbacks(uint32_t kind, const void* table, size_t size) = 0;  // 8
  virtual fwResult GetPageWindow(IBase** out) = 0;                                  // 9
  virtual fwResult GetSettings(IEngineSettings** out) = 0;                          // 10
  virtual fwResult GetHistory(IEngineHistory** out) = 0;                            // 11
  virtual fwResult GetMainFrame(IEngineFrame** out) = 0;                            // 12
  virtual fwResult GoBack() = 0;                                                    // 13
  virtual fwResult GoForward() = 0;                                                 // 14
  virtual fwResult GoToEntry(IEngineHistoryEntry* entry) = 0;                       // 15
  virtual fwResult CanGoBack(uint8_t* out) = 0;                                     // 16
  virtual fwResult CanGoForward(uint8_t* out) = 0;                                  // 17
  // Stops loading and empties the view: no document, nothing pending.
  virtual fwResult ClosePage() = 0;                                                 // 18
  // Drops what can be built again (low memory).
  virtual fwResult FreeCaches() = 0;                                                // 19
  // Scale of the page, 1.0 = 100 %.
  virtual fwResult GetScale(float* out) = 0;                                        // 20
  virtual fwResult SetScale(float scale) = 0;                                       // 21
  // The factor on the font height (1.0 = the height the settings give).
  virtual fwResult GetTextZoom(float* out) = 0;                                     // 22
  virtual fwResult SetTextZoom(float zoom) = 0;                                     // 23
  // The laid-out size of the page at the current scale.
  virtual fwResult GetDocumentSize(int32_t* width, int32_t* height) = 0;            // 24
  // The page position shown at the window's top-left corner.
  virtual fwResult GetScrollPosition(int32_t* x, int32_t* y) = 0;                   // 25
  // Moves the shown position by (dx, dy), kept within the page; the window
  // is redrawn at once.
  virtual fwResult ScrollBy(int32_t dx, int32_t dy) = 0;                            // 26
  // The size of the window the page is shown in (the layout width when the
  // settings push none).
  virtual fwResult SetViewSize(int32_t width, int32_t height) = 0;                  // 27
  // The page's background colour (a canvas colour word: red in the low
  // byte); white when the page names none.
  virtual fwResult GetBackgroundColor(uint32_t* out) = 0;                           // 28
  // Paints a page rectangle (positions at the current scale) into a canvas
  // that is painting, with the rectangle's top-left at (x, y) of the canvas.
  virtual fwResult PaintRect(IBase* canvas, const fwRect* pageRect, int32_t x, int32_t y) = 0;  // 29
  // The surface (class CORE_CLSID_SURFACE) the view renders into; a new
  // one replaces the old.
  virtual fwResult SetSurface(IBase* surface) = 0;                                  // 30
  virtual fwResult DropSurface() = 0;                                               // 31
  // The viewport lets go of the view: the surface goes, the page is no
  // longer held.
  virtual fwResult ReleaseViewport() = 0;                                           // 32
  virtual fwResult SetActive(uint8_t active) = 0;                                   // 33
  virtual fwResult SetPaintMode(int32_t mode) = 0;                                  // 34
  virtual fwResult SetScriptCompilation(uint8_t on) = 0;                            // 35
  virtual fwResult GetScriptCompilation(uint8_t* out) = 0;                          // 36
  // Memory is short: drops what can be built again (the layout, the fonts).
  virtual fwResult ReleaseMemory() = 0;                                             // 37
  // While the page is held still the window is not painted.
  virtual fwResult HoldPage() = 0;                                                  // 38
  virtual fwResult ReleasePage() = 0;                                               // 39
  // The answer of a select list the view raised: the option records with
  // their selected bytes set, or null, and whether the list was cancelled.
  virtual fwResult AnswerSelectList(coreSelectOption* options, uintptr_t cancelled) = 0;  // 40
  // The text the application chose for the view (the downloads screen's
  // chosen path, "download\<name>").
  virtual fwResult SetChosenText(const char* text) = 0;                             // 41
  // The downloads screen closed without a result (0, 1).
  virtual fwResult DownloadScreenClosed(uintptr_t reserved, uintptr_t cancelled) = 0;  // 42
  // The user cleared private data: the view forgets what it built from
  // pages seen so far (layout, painted pieces); the page is laid out again
  // from the network when it is next drawn.
  virtual fwResult ClearPrivateData() = 0;                                          // 43
  // The user cleared the cache: the view lets go of the resources it keeps
  // for drawing (its fonts), making them again when needed.
  virtual fwResult ClearResourceCache() = 0;                                        // 44
};

// Class CORE_CLSID_SURFACE: an image the view renders part of the page into,
// for the viewport to draw moved or scaled. Its origin is the page position
// of the image's top-left corner; its render area (an offset inside the
// image and a size) is the part the view keeps rendered. Every area and
// origin handed in is clamped to the image.
class IEngineSurface : public fwObject {
 public:
  // Makes the image (width x height pixels); the flag is kept.
  virtual fwResult SetSize(int32_t width, int32_t height, int32_t flag) = 0;  // 6
  // Lets go of the view: nothing is rendered any more.
  virtual fwResult Stop() = 0;                                                // 7
  // The image (one reference), or a failure before SetSize.
  virtual fwResult GetImage(IBase** out) = 0;                                 // 8
  virtual fwResult GetOrigin(int32_t* x, int32_t* y) = 0;                     // 9
  // Flag 1 renders the render area at the new origin at once.
  virtual fwResult SetOrigin(int32_t x, int32_t y, int32_t flag) = 0;         // 10
  virtual fwResult GetSize(int32_t* width, int32_t* height) = 0;              // 11
  virtual fwResult SetRenderOffset(int32_t x, int32_t y) = 0;                 // 12
  virtual fwResult GetRenderOffset(int32_t* x, int32_t* y) = 0;               // 13
  virtual fwResult SetRenderSize(int32_t width, int32_t height) = 0;          // 14
  virtual fwResult GetRenderSize(int32_t* width, int32_t* height) = 0;        // 15
  // Renders the render area.
  virtual fwResult Update() = 0;                                              // 16
  // A new image of that size (the pixels start over; the render area is
  // clamped to it).
  virtual fwResult Resize(int32_t width, int32_t height) = 0;                 // 17
  // The canvas bound to the image (one reference), through which the
  // viewport scrolls its pixels.
  virtual fwResult GetCanvas(IBase** out) = 0;                                // 18
};

// The view's main frame.
class IEngineFrame : public fwObject {
 public:
  // Starts loading the request (the application's load: "file:///" allowed).
  virtual fwResult Load(IEngineRequest* request) = 0;  // 6
  virtual fwResult Stop() = 0;                         // 7
  virtual fwResult Reload() = 0;                       // 8
  // The request of the load in progress, or of the page shown.
  virtual fwResult GetPendingRequest(IEngineRequest** out) = 0;  // 9
  virtual fwResult GetCurrentRequest(IEngineRequest** out) = 0;  // 10
  // The page shown (null and a failure when there is none).
  virtual fwResult GetPage(IEnginePage** out) = 0;               // 11
  // The page's document model (the automation interfaces).
  virtual fwResult GetDocument(IEngineDocument** out) = 0;       // 12
  // Shows an error page: HTML text, the failed URL and the error text.
  virtual fwResult LoadErrorPage(const char16_t* html, const char16_t* url, const char16_t* errorText) = 0;  // 13
  virtual fwResult GetLoadType(int32_t* out) = 0;                // 14
  virtual fwResult GetUrl(char16_t* buffer, int32_t* length) = 0;       // 15 (two-pass)
  virtual fwResult GetTitle(char16_t* buffer, int32_t* length) = 0;     // 16 (two-pass)
  virtual fwResult GetIconUrl(char16_t* buffer, int32_t* length) = 0;   // 17 (two-pass)
  virtual fwResult FreeCaches() = 0;                                    // 18
  // Follows the page's link of that number (from 1, document order), as a
  // tap on it does: the request carries the page as its "Referer". A page
  // from the network cannot open a "file:///" link (CORE_E_REFUSED).
  virtual fwResult FollowLink(int32_t number) = 0;                      // 19
};

// Class CORE_CLSID_REQUEST.
class IEngineRequest : public fwObject {
 public:
  virtual fwResult SetUrl(const char16_t* url) = 0;                                   // 6
  virtual fwResult SetMethod(const char16_t* method) = 0;                             // 7
  virtual fwResult GetUrl(char16_t* buffer, int32_t* length) = 0;                     // 8 (two-pass)
  virtual fwResult GetMethod(char16_t* buffer, int32_t* length) = 0;                  // 9 (two-pass)
  virtual fwResult SetHeader(const char16_t* name, const char16_t* value) = 0;        // 10
  // A header the request carries (name compared without case); failure when
  // it has none of that name.
  virtual fwResult GetHeader(const char16_t* name, char16_t* buffer, int32_t* length) = 0;  // 11 (two-pass)
};

// A loaded page: what came with its document.
class IEnginePage : public fwObject {
 public:
  // The HTTP status (200 for a file or "about:blank").
  virtual fwResult GetStatus(int32_t* out) = 0;                 // 6
  virtual fwResult GetMetaList(IEngineMetaList** out) = 0;      // 7
  // A response header's value (8-bit): *size in is the capacity in bytes,
  // at most that many bytes are copied (with a zero byte when it fits), out
  // the value's length; -1 and a failure without such a header.
  virtual fwResult GetResponseHeader(const char* name, char* buffer, int32_t* size) = 0;  // 8
  virtual fwResult GetUrl(char16_t* buffer, int32_t* length) = 0;    // 9 (two-pass)
  virtual fwResult GetTitle(char16_t* buffer, int32_t* length) = 0;  // 10 (two-pass)
  virtual fwResult GetDocument(IEngineDocument** out) = 0;           // 11
};

// Class CORE_CLSID_META_LIST: (name, value) pairs of a page's meta elements.
class IEngineMetaList : public fwObject {
 public:
  virtual fwResult GetCount(int32_t* out) = 0;                                      // 6
  virtual fwResult GetName(int32_t index, char16_t* buffer, int32_t* length) = 0;   // 7 (two-pass)
  virtual fwResult GetValue(int32_t index, char16_t* buffer, int32_t* length) = 0;  // 8 (two-pass)
  virtual fwResult Add(const char16_t* name, const char16_t* value) = 0;            // 9
};

// Entries are addressed by signed offset from the current one: 0 the
// current entry, negative back, positive forward.
class IEngineHistory : public fwObject {
 public:
  virtual fwResult SetMaxCount(int32_t count) = 0;                             // 6
  virtual fwResult GetCount(int32_t* out) = 0;                                 // 7
  virtual fwResult GetBackCount(int32_t* out) = 0;                             // 8
  virtual fwResult GetForwardCount(int32_t* out) = 0;                          // 9
  virtual fwResult GetEntry(int32_t offset, IEngineHistoryEntry** out) = 0;    // 10
  virtual fwResult GetCurrentEntry(IEngineHistoryEntry** out) = 0;             // 11
  virtual fwResult Clear() = 0;                                                // 12
};

class IEngineHistoryEntry : public fwObject {
 public:
  virtual fwResult GetTitle(char16_t* buffer, int32_t* length) = 0;  // 6 (two-pass)
  virtual fwResult GetUrl(char16_t* buffer, int32_t* length) = 0;    // 7 (two-pass)
  virtual fwResult GetZoom(int32_t* out) = 0;                        // 8
  virtual fwResult SetZoom(int32_t percent) = 0;                     // 9
  virtual fwResult GetContentKind(int32_t* out) = 0;                 // 10
  virtual fwResult SetContentKind(int32_t kind) = 0;                 // 11
  virtual fwResult GetMetaZoom(int32_t* out) = 0;                    // 12
  virtual fwResult SetMetaZoom(int32_t percent) = 0;                 // 13
};

// Properties by number, each with an apply-at-once flag. Every property is
// kept; reading one never set fails and leaves the out word alone.
class IEngineSettings : public fwObject {
 public:
  virtual fwResult SetInt(uint32_t id, int32_t value, uint8_t apply) = 0;                   // 6
  virtual fwResult GetInt(uint32_t id, int32_t* out) = 0;                                   // 7
  virtual fwResult SetInt2(uint32_t id, int32_t value, uint8_t apply) = 0;                  // 8
  virtual fwResult GetInt2(uint32_t id, int32_t* out) = 0;                                  // 9
  virtual fwResult SetBool(uint32_t id, uint8_t value, uint8_t apply) = 0;                  // 10
  virtual fwResult GetBool(uint32_t id, uint8_t* out) = 0;                                  // 11
  virtual fwResult SetSize(uint32_t id, int32_t width, int32_t height, uint8_t apply) = 0;  // 12
  virtual fwResult GetSize(uint32_t id, int32_t* width, int32_t* height) = 0;               // 13
  virtual fwResult SetString(uint32_t id, const char16_t* text, uint8_t apply) = 0;         // 14
  virtual fwResult GetString(uint32_t id, char16_t* buffer, int32_t* length) = 0;           // 15 (two-pass)
};

// What a failed load reports. The detail is a number (the HTTP status for
// code 4, else 0), never an address.
class IEngineError : public fwObject {
 public:
  virtual fwResult GetCode(int32_t* out) = 0;                        // 6
  virtual fwResult GetText(char16_t* buffer, int32_t* length) = 0;   // 7 (two-pass)
  virtual fwResult GetDetail(int32_t* out) = 0;                      // 8
  virtual fwResult GetUrl(char16_t* buffer, int32_t* length) = 0;    // 9 (two-pass)
};

// ------------------------------------------- document objects' interfaces

// What the view controller queries of the core's document objects.

// Interface ids an element answers through QueryInterface.
constexpr uint32_t CORE_IID_ELEMENT_NODE = 8204;     // IEngineElementNode
constexpr uint32_t CORE_IID_GEOMETRY = 8205;         // IEngineGeometry
constexpr uint32_t CORE_IID_HTML_DOCUMENT = 8219;    // IEngineHtmlDocument
constexpr uint32_t CORE_IID_FIELD_INPUT = 8222;      // IEngineField
constexpr uint32_t CORE_IID_FIELD_SELECT = 8223;     // IEngineField
constexpr uint32_t CORE_IID_FIELD_AREA = 8237;       // IEngineField
// The core view's find object.
constexpr uint32_t CORE_IID_FINDER = 8240;           // IEngineFinder

// A form field: its value and its other text (a select list's shown option),
// both two-pass UTF-16; the value can be set.
class IEngineField : public fwObject {
 public:
  virtual fwResult GetValue(char16_t* buffer, int32_t* length) = 0;    // 6 (two-pass)
  virtual fwResult GetText(char16_t* buffer, int32_t* length) = 0;     // 7 (two-pass)
  virtual fwResult SetValue(const char16_t* text) = 0;                 // 8
  // Whether a point hits the field (the byte answer; 1 when nothing says).
  virtual fwResult HitTest(int32_t* x, int32_t* y, uint8_t* out) = 0;  // 9
  // The field's name attribute ("" without one) and its type: an input's
  // type in lower case ("text" when it names none or an unknown one),
  // "textarea", "select-one" or "select-multiple". Two-pass UTF-16.
  virtual fwResult GetName(char16_t* buffer, int32_t* length) = 0;     // 10
  virtual fwResult GetType(char16_t* buffer, int32_t* length) = 0;     // 11
};

// A form element (CORE_IID_FORM): its controls (inputs, select lists, text
// areas, buttons, in document order) as a collection of elements.
constexpr uint32_t CORE_IID_FORM = 0x201D;            // 8221, IEngineForm
class IEngineForm : public fwObject {
 public:
  virtual fwResult GetElements(IEngineCollection** out) = 0;  // 6 (one reference)
};

// A FRAME (CORE_IID_FRAME_ELEMENT) or IFRAME (CORE_IID_IFRAME_ELEMENT)
// element: its src resolved against its page (two-pass UTF-16; "" without
// one), and the document loaded from it (an IEngineDocument, one
// reference). A frame whose document did not arrive (no src, not http or
// https, a failed fetch, still loading) answers CORE_E_NOT_FOUND. A page's
// load is complete (its frame-loaded notice) once every frame's document
// arrived or failed.
constexpr uint32_t CORE_IID_FRAME_ELEMENT = 0x2020;   // 8224, IEngineFrameElement
constexpr uint32_t CORE_IID_IFRAME_ELEMENT = 0x2021;  // 8225, IEngineFrameElement
class IEngineFrameElement : public fwObject {
 public:
  virtual fwResult GetSrc(char16_t* buffer, int32_t* length) = 0;  // 6
  virtual fwResult GetContentDocument(IBase** out) = 0;             // 7
};

// An element's editable-text interface: whether it is a text control the
// user edits (an input of a text kind, a text area), and its tag name
// (two-pass UTF-16, the length counting the terminator).
constexpr uint32_t CORE_IID_EDITABLE = 8210;         // IEngineEditable
class IEngineEditable : public fwObject {
 public:
  virtual fwResult IsEditableText(uint8_t* out) = 0;                   // 6
  virtual fwResult GetTagName(char16_t* buffer, int32_t* length) = 0;  // 7
};

// The core view's hit test (the view answers CORE_IID_HIT_TEST): the page
// object under a point of its window, the point relative to the window's
// top-left corner (the page position less the scroll position). The object
// is the innermost element there; it answers CORE_IID_BLOCK with the page
// block that holds it, or fails when no block holds it.
constexpr uint32_t CORE_IID_HIT_TEST = 8250;         // IEngineHitTest
constexpr uint32_t CORE_IID_BLOCK = 8251;            // IEngineBlock
class IEngineHitTest : public fwObject {
 public:
  // CORE_E_NOT_FOUND when nothing of the page lies under the point.
  virtual fwResult GetObjectAt(int32_t x, int32_t y, IBase** out) = 0;  // 6 (one reference)
};

// A page block: the nearest block element at or above an element, followed
// through later layouts, scales and scroll positions of its view. Its parts
// are its child elements that show text, numbered from 0 in document order.
// Rectangles are CORE_E_NOT_FOUND once the view shows another page.
class IEngineBlock : public fwObject {
 public:
  // The block's rectangle relative to the view's window, at the current
  // layout, scale and scroll position.
  virtual fwResult GetRect(fwRect* out) = 0;                               // 6
  // The part under a point of the window; -1 (and success) when none.
  virtual fwResult GetPartAt(int32_t x, int32_t y, int32_t* index) = 0;   // 7
  // A part's rectangle in page positions at the current layout and scale.
  virtual fwResult GetPartRect(int32_t index, fwRect* out) = 0;            // 8
};

// An element's place in its document.
class IEngineElementNode : public fwObject {
 public:
  virtual fwResult GetOwnerDocument(IBase** out) = 0;  // 6
};

// The document's URL and title (two-pass UTF-16), and its forms in
// document order (a collection of form elements, one reference).
class IEngineHtmlDocument : public fwObject {
 public:
  virtual fwResult GetUrl(char16_t* buffer, int32_t* length) = 0;    // 6
  virtual fwResult GetTitle(char16_t* buffer, int32_t* length) = 0;  // 7
  virtual fwResult GetForms(IEngineCollection** out) = 0;            // 8
};

// An element's rectangles in page positions. GetRect's kind: the border
// box as laid out (CORE_GEOMETRY_BORDER_BOX), or the union of the boxes its
// text shows in (any other kind).
constexpr int32_t CORE_GEOMETRY_BORDER_BOX = 2;
class IEngineGeometry : public fwObject {
 public:
  virtual fwResult GetRect(int32_t kind, fwRect* out) = 0;                         // 6
  virtual fwResult GetPartRect(int32_t index, fwRect* out) = 0;                    // 7
  virtual fwResult GetPointRect(const fwPoint* point, fwRect* out) = 0;            // 8
};

// The core view's nodes: what lies under a page point, the focus, the
// selection. Node kinds: 1 element, 3 text.
constexpr uint32_t CORE_IID_NODES = 8241;            // IEngineNodes
class IEngineNodes : public fwObject {
 public:
  virtual fwResult GetNodeAt(int32_t x, int32_t y, IBase** out) = 0;       // 6 (one reference)
  virtual fwResult GetNodeKind(IBase* node, int32_t* out) = 0;             // 7
  virtual fwResult IsBlock(IBase* node, uint8_t* out) = 0;                 // 8
  virtual fwResult GetNodeRect(IBase* node, fwRect* out) = 0;              // 9
  virtual fwResult GetParentNode(IBase* node, IBase** out) = 0;            // 10 (one reference)
  virtual fwResult GetFocusedRect(fwRect* out) = 0;                        // 11
  virtual fwResult CancelSelection(int32_t argument) = 0;                  // 12
};

// The core view's text search.
class IEngineFinder : public fwObject {
 public:
  virtual fwResult Reset() = 0;                          // 6
  virtual fwResult GetMode(uint8_t* out) = 0;            // 7
  virtual fwResult SetParam(uintptr_t value) = 0;        // 8
  virtual fwResult Find(const char16_t* text) = 0;       // 9
  // The next occurrence of a text after the current match (before it when
  // `direction` is not 1), case-sensitive when `matchCase` is set, going
  // round the page when `wrap` is set. The match becomes the one marked
  // match and its line is scrolled into view. CORE_E_NOT_FOUND when there is
  // none (the marks then stay as they were).
  virtual fwResult FindNext(const char16_t* text, uint8_t matchCase, int32_t direction, uint8_t wrap) = 0;  // 10
  // Marks every occurrence (drawn highlighted when `highlight` is set) and
  // gives their number; the first one's line is scrolled into view when
  // `scroll` is set. An empty text marks nothing.
  virtual fwResult FindAll(const char16_t* text, uint8_t matchCase, uint8_t highlight, uint8_t scroll,
                           int32_t* count) = 0;                                                           // 11
  // Removes every find mark and redraws.
  virtual fwResult ClearMarks() = 0;                                                                      // 12
  virtual fwResult GetMarkCount(int32_t* count) = 0;                                                      // 13
};

// ------------------------------------------------ logins and dialogs

// What the core's authentication notice (progress routine 6) hands over: as
// its second argument the challenge (zero-ended UTF-8 texts, valid during
// the call), as its third the login request (IEngineLoginRequest through
// CORE_IID_LOGIN_REQUEST; the controller takes a reference to keep it).
struct coreLoginChallenge {
  const char* realm;   // the server's realm ("" when it names none)
  const char* host;    // the host (and port) that asks
  const char* scheme;  // "Basic", "Digest", ...
  uint32_t proxy;      // 1 when a proxy asks (407)
};

// A pending login: answered once, with a user name and password (UTF-8)
// that resume the load, or with a null user name (or by letting go of the
// last reference unanswered) that ends it with the server's refusal.
class IEngineLoginRequest : public fwObject {
 public:
  virtual fwResult Answer(const char* userName, const char* password) = 0;  // 6
  virtual fwResult GetRealm(char16_t* buffer, int32_t* length) = 0;         // 7 (two-pass)
  virtual fwResult GetHost(char16_t* buffer, int32_t* length) = 0;          // 8 (two-pass)
};

// The view's answer to the dialog it raised last through its UI request
// table (the question before a form's data is sent again, or a page's
// dialog): `answer` 1 yes / OK, 0 no / cancel; `text` a prompt's text
// (UTF-8) or null. CORE_E_NOT_FOUND when no dialog waits.
class IEngineDialogReply : public fwObject {
 public:
  virtual fwResult ReplyDialog(int32_t answer, const char* text) = 0;  // 6
};

// What a form's submission hands to the controller as the extra argument of
// form routine 3 (valid during the call; the controller takes a reference to
// keep it): every entry of the form's data set in document order with its
// name, value and type (the input's type in lower case, "textarea",
// "select", "button"), the value sent under a field name, the method ("GET"
// or "POST") and the URL it goes to. Texts two-pass UTF-16. The routine may
// write field values: the form is read again after it. An answer that fails
// sends nothing.
constexpr uint32_t CORE_IID_SUBMITTED_FORM = 0x2046;  // 8262, IEngineSubmittedForm
class IEngineSubmittedForm : public fwObject {
 public:
  // The value sent under a field name (the first entry of that name);
  // CORE_E_NOT_FOUND when none is sent.
  virtual fwResult GetValue(const char16_t* name, char16_t* buffer, int32_t* length) = 0;       // 6
  virtual fwResult GetCount(int32_t* out) = 0;                                                   // 7
  virtual fwResult GetEntryName(int32_t index, char16_t* buffer, int32_t* length) = 0;          // 8
  virtual fwResult GetEntryValue(int32_t index, char16_t* buffer, int32_t* length) = 0;         // 9
  virtual fwResult GetEntryType(int32_t index, char16_t* buffer, int32_t* length) = 0;          // 10
  virtual fwResult GetMethod(char16_t* buffer, int32_t* length) = 0;                            // 11
  virtual fwResult GetAction(char16_t* buffer, int32_t* length) = 0;                            // 12
};

// ---------------------------------------------------------- test-only seam

// Answered by a view for CORE_IID_STANDIN_RAISE: raises the notices that a
// core without scripts never raises by itself (script windows and dialogs,
// script scroll, select lists, downloads, certificates, authentication), so
// that a controller's handling of them can be driven. Loads never use it.
class ICoreStandInRaise : public fwObject {
 public:
  virtual fwResult RaiseNewWindow(uintptr_t scripted, uintptr_t* answer) = 0;                      // 6
  virtual fwResult RaiseCloseWindow(uintptr_t a1) = 0;                                             // 7
  // Script dialog routine 0-7 of the UI request table (routines 3-10).
  virtual fwResult RaiseDialog(int32_t which, const char16_t* message, const char16_t* second) = 0;  // 8
  virtual fwResult RaiseScriptScroll(int32_t which, uintptr_t a1, uintptr_t a2) = 0;                 // 9
  virtual fwResult RaiseSelectList(uintptr_t items, uintptr_t count, uintptr_t selection) = 0;       // 10
  virtual fwResult RaiseDownload(int32_t which, uintptr_t a1, uintptr_t a2) = 0;                     // 11
  virtual fwResult RaiseCertificate(const coreCertificate* certificate) = 0;                        // 12
  virtual fwResult RaiseAuthRequest(uintptr_t request, uintptr_t a3) = 0;                            // 13
  // UI request routine 13: two texts and two values.
  virtual fwResult RaiseTextPrompt(const char16_t* text1, uintptr_t value1, const char16_t* text2,
                                   uintptr_t value2) = 0;                                           // 14
  // How many select-list answers the view took, and the last one's records
  // and cancelled flag.
  virtual fwResult GetSelectAnswer(uint32_t* answers, coreSelectOption** options, uintptr_t* cancelled) = 0;  // 15
  // How many chosen texts and closed downloads screens the view took, and
  // the last text (cut to fit `size` bytes with its zero byte).
  virtual fwResult GetChosenText(uint32_t* texts, uint32_t* closes, char* last, int32_t size) = 0;  // 16
  // How many times the view was asked to clear private data and its
  // resource cache (either pointer may be null).
  virtual fwResult GetClearCounts(uint32_t* privateData, uint32_t* resourceCache) = 0;  // 17
  // How many dialog replies the view took, and the last one's answer and
  // text (cut to fit `size` bytes with its zero byte; "" without one).
  virtual fwResult GetDialogReply(uint32_t* replies, int32_t* answer, char* text, int32_t size) = 0;  // 17
  // Submits the page's form of that number (from 0, document order) as a
  // tap on its submit control named `submitter` does (null: as Enter in a
  // field does).
  virtual fwResult SubmitForm(int32_t form, const char* submitter) = 0;  // 18
};
