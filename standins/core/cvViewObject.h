// Inside the stand-in core's view: the view object, its main frame and the
// record of a load, shared by the view's units (cvView.cpp the object and
// its frame, cvViewLoads.cpp the loads and the network's callbacks,
// cvViewDialogs.cpp what it asks the controller, cvViewQueries.cpp the
// interfaces it answers, cvViewPaint.cpp layout and drawing, cvViewInput.cpp
// pointer, keys, scrolling and forms). UI thread.
#pragma once

#include "standins/core/cvEngineObjects.h"
#include "standins/core/cvView.h"
#include "standins/core/cvViewInternal.h"

namespace cvview {

class ViewObject;

class FrameObject final : public fwRefCounted<IEngineFrame> {
 public:
  explicit FrameObject(ViewObject* view) : m_view(view) {}
  void Detach() { m_view = nullptr; }

  fwResult Load(IEngineRequest* request) override;
  fwResult Stop() override;
  fwResult Reload() override;
  fwResult GetPendingRequest(IEngineRequest** out) override;
  fwResult GetCurrentRequest(IEngineRequest** out) override;
  fwResult GetPage(IEnginePage** out) override;
  fwResult GetDocument(IEngineDocument** out) override;
  fwResult LoadErrorPage(const char16_t* html, const char16_t* url, const char16_t* errorText) override;
  fwResult GetLoadType(int32_t* out) override;
  fwResult GetUrl(char16_t* buffer, int32_t* length) override;
  fwResult GetTitle(char16_t* buffer, int32_t* length) override;
  fwResult GetIconUrl(char16_t* buffer, int32_t* length) override;
  // The stand-in keeps nothing that it could build again.
  fwResult FreeCaches() override { return kOk; }
  fwResult FollowLink(int32_t number) override;

 private:
  ViewObject* m_view;
};

class RaiseObject;

// One load of the main frame.
struct Load {
  uint32_t id = 0;
  RequestObject* request = nullptr;  // one reference
  std::string url;                   // as asked
  std::string finalUrl;              // after redirects
  int32_t type = CORE_LOAD_NORMAL;
  HistoryItemPtr historyTarget;      // a history move's entry
  ISession* session = nullptr;       // one reference while the network works
  bool headDone = false;
  bool firstContent = false;
  bool ended = false;
  int32_t status = 0;
  std::string headers;
  std::string contentType;
  std::string body;
  int32_t networkError = 0;
  bool sent = false;  // the network sent the request
  bool loginAsked = false;  // a login request is out for this load
  cvCacheAnswer cache;      // what the cache answered
  cvPagePtr deck;           // a card of this deck is shown: its bytes are the load's
  std::string reportedType; // the content type the network reported with the response
};
using LoadPtr = std::shared_ptr<Load>;

class ViewObject final : public fwRefCounted<IEngineView>, public cvSurfaceRenderer, public cvResources::Listener {
 public:
  ViewObject();
  ~ViewObject() override;

  fwResult QueryInterface(fwClassId id, void** out) override;
  fwResult SetWindow(IBase* window) override;
  fwResult Init(int32_t x, int32_t y, int32_t width, int32_t height, const char16_t* text,
                const char16_t* tag) override;
  fwResult SetCallbacks(uint32_t kind, const void* table, size_t size) override;
  fwResult GetPageWindow(IBase** out) override;
  fwResult GetSettings(IEngineSettings** out) override;
  fwResult GetHistory(IEngineHistory** out) override;
  fwResult GetMainFrame(IEngineFrame** out) override;
  fwResult GoBack() override { return GoToOffset(-1); }
  fwResult GoForward() override { return GoToOffset(1); }
  fwResult GoToEntry(IEngineHistoryEntry* entry) override;
  fwResult CanGoBack(uint8_t* out) override;
  fwResult CanGoForward(uint8_t* out) override;
  fwResult ClosePage() override;
  // The layout, the fonts and the measuring canvas are built again when
  // next needed.
  fwResult FreeCaches() override {
    m_layoutPage = nullptr;
    m_layout = cvLayout();
    m_frames.Clear();
    m_painter.Drop();
    return kOk;
  }
  fwResult GetScale(float* out) override {
    if (!out) return kFail;
    *out = m_scale;
    return kOk;
  }
  fwResult SetScale(float scale) override {
    if (!(scale > 0.0f) || !(scale <= kMaxScale)) return kFail;
    m_scale = scale;
    ClampScroll();
    Redraw();
    return kOk;
  }
  fwResult GetTextZoom(float* out) override {
    if (!out) return kFail;
    *out = m_textZoom;
    return kOk;
  }
  fwResult SetTextZoom(float zoom) override {
    if (!(zoom > 0.0f) || !(zoom <= kMaxScale)) return kFail;
    m_textZoom = zoom;
    ClampScroll();
    Redraw();
    return kOk;
  }
  fwResult GetDocumentSize(int32_t* width, int32_t* height) override;
  fwResult GetScrollPosition(int32_t* x, int32_t* y) override {
    if (!x || !y) return kFail;
    *x = m_scrollX;
    *y = m_scrollY;
    return kOk;
  }
  fwResult ScrollBy(int32_t dx, int32_t dy) override;
  fwResult SetViewSize(int32_t width, int32_t height) override {
    if (width < 0 || height < 0) return kFail;
    m_rect[2] = width;
    m_rect[3] = height;
    ClampScroll();
    return kOk;
  }
  fwResult GetBackgroundColor(uint32_t* out) override {
    if (!out) return kFail;
    *out = Background();
    return kOk;
  }
  fwResult PaintRect(IBase* canvas, const fwRect* pageRect, int32_t x, int32_t y) override;
  fwResult SetSurface(IBase* surface) override;
  fwResult DropSurface() override;
  fwResult ReleaseViewport() override {
    DropSurface();
    m_held = 0;
    return kOk;
  }
  fwResult SetActive(uint8_t active) override {
    m_active = active;
    return kOk;
  }
  fwResult SetPaintMode(int32_t mode) override {
    m_paintMode = mode;
    return kOk;
  }
  fwResult SetScriptCompilation(uint8_t on) override {
    m_scriptCompilation = on;
    return kOk;
  }
  fwResult GetScriptCompilation(uint8_t* out) override {
    if (!out) return kFail;
    *out = m_scriptCompilation;
    return kOk;
  }
  fwResult ReleaseMemory() override { return FreeCaches(); }
  fwResult HoldPage() override {
    ++m_held;
    return kOk;
  }
  fwResult ReleasePage() override {
    if (m_held == 0) return CORE_E_REFUSED;
    if (--m_held == 0) Redraw();
    return kOk;
  }
  // A core without scripts has no select control to change: the answer is
  // only kept for the seam below.
  // The answer to the select list the view showed for a field: the option
  // marked selected becomes the field's choice (a list of several takes
  // every mark). The records of a list raised through the test seam are only
  // kept.
  fwResult AnswerSelectList(coreSelectOption* options, uintptr_t cancelled) override;
  // The downloads screen's answers: the chosen path becomes the file of the
  // file input that opened the screen; both are counted for the test seam.
  fwResult SetChosenText(const char* text) override;
  fwResult DownloadScreenClosed(uintptr_t, uintptr_t) override;
  fwResult ClearPrivateData() override {
    ++m_privateDataClears;
    return FreeCaches();
  }
  fwResult ClearResourceCache() override {
    ++m_resourceCacheClears;
    m_painter.Drop();
    return kOk;
  }

  // cvSurfaceRenderer.
  void RenderInto(ICanvas* canvas, const fwRect& pageRect, int32_t x, int32_t y) override;
  // The window's events (paints and pointer input).
  static fwResult WindowEvent(fwEvent* event, uintptr_t userData);

  // Frame operations.
  fwResult StartLoad(RequestObject* request, int32_t type, HistoryItemPtr target, bool fromPage);
  fwResult StopLoad();
  fwResult ReloadPage();
  RequestObject* PendingRequest() const { return m_load ? m_load->request : m_currentRequest; }
  RequestObject* CurrentRequest() const { return m_currentRequest; }
  const cvPagePtr& Page() const { return m_page; }
  int32_t LoadType() const { return m_loadType; }
  fwResult ShowErrorPage(const std::string& html, const std::string& url);
  fwResult FollowLink(int32_t number);
  // Loads a link's URL in the main frame, sent with the page it was on as
  // its referrer.
  fwResult LoadLink(const std::string& url, const std::string& referer);

  // Form fields. The field the user edits (an element index of the page
  // shown, -1 for none): a tap on an editable field focuses it, a tap
  // elsewhere blurs it, Enter in it or a tap on a submit button submits its
  // form.
  int32_t FocusedField() const { return m_focusField; }
  // The Enter key that sent a field's form: the character the same press
  // brings next is the press's too, not a second Enter.
  void SetEnterSent(bool sent) { m_enterSent = sent; }
  bool EnterSent() const { return m_enterSent; }
  fwResult SubmitForm(int32_t form, int32_t submitter, int32_t origin);

  // The dialog the view raised last waits for its answer (through
  // CORE_IID_DIALOG_REPLY): a page's dialog, or the question before a
  // form's data is sent again, whose load goes on a yes and is dropped on a
  // no. A new dialog replaces one still open (unanswered: no).
  fwResult ReplyDialog(int32_t answer, const char* text);
  // Raises routine `which` (0-7) of the UI request table's dialogs as the
  // open dialog; false when the controller has none there.
  bool RaiseDialog(int32_t which, const char16_t* message, const char16_t* second, fwResult* answer,
                   RequestObject* request = nullptr, int32_t type = CORE_LOAD_NORMAL, HistoryItemPtr target = nullptr);
  // A request that carries form data (a reload, a history move) is sent
  // again only when the user says yes.
  fwResult AskResend(RequestObject* request, int32_t type, HistoryItemPtr target);

  // The network asks for a login on the current load: the controller gets
  // the challenge and a login request; its answer resumes or ends the load.
  void AskLogin(const LoadPtr& load);
  fwResult AnswerLogin(uint32_t loadId, const char* user, const char* password);

  // A tap on a check box, radio button or select list of the page shown.
  void ToggleField(int32_t index);
  void OpenSelectList(int32_t index);
  // The page changed under its layout (a field's value): laid out and
  // painted again.
  void PageChanged();

  // The forgetting of a run that is over (cv_AbandonAgentView).
  void Abandon();

  struct PendingDialog {
    bool open = false;
    RequestObject* request = nullptr;  // one reference: the load a yes sends
    int32_t type = CORE_LOAD_NORMAL;
    HistoryItemPtr target;
  } m_dialog;
  uint32_t m_dialogReplies = 0;
  int32_t m_lastReply = -1;
  std::string m_lastReplyText;
  // The select list shown for a field (its element index, -1 none), its
  // options' records and texts, and the option elements they stand for.
  int32_t m_selectField = -1;
  const cvPage* m_selectPage = nullptr;
  std::vector<coreSelectOption> m_selectRecords;
  std::vector<std::u16string> m_selectTexts;
  std::vector<size_t> m_selectElements;

  // Moves the page by (dx, dy) pixels of the scroll position, held within
  // its edges, through the view's scroll route when it has one (as a drag
  // does); false when the page did not move.
  bool ScrollPage(int32_t dx, int32_t dy);
  // The keys and the wheel that scroll the page; false for other keys.
  bool ScrollKey(uint32_t key);
  // A wheel's turn with the pointer at (x, y) of the view.
  void Wheel(int32_t delta, int32_t x, int32_t y);
  // Scrolls the element a fragment names (its id, or an anchor's name) to
  // the top, as far as the page goes; false when the page has none.
  bool ScrollToFragment(const std::string& fragment);

  // cvResources::Listener: a style sheet or picture of the page shown
  // arrived. The page is laid out again when next painted: pictures that
  // arrive together cost one layout.
  void ResourceArrived(cvResources* from, bool sheet) override;
  // The page whose frame-loaded notice waits for its frames' documents.
  cvPagePtr m_framesPending;

  // The network's callbacks (context: the view).
  static void NetStarted(uintptr_t context);
  static void NetData(uintptr_t context, int32_t length, const uint8_t* bytes);
  static void NetDropped(uintptr_t context);
  static void NetAuth(uintptr_t context);
  static uint32_t NetEvent(uintptr_t context, uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  static void NetClosed(uintptr_t context);
  // The page's server certificate (its own, the first of the chain) to the
  // controller's certificate notice, with the root it was verified against.
  void RaiseServerCertificate(const spCertificateDetails& details);

  // The tables as registered.
  coreNavigationTable m_nav = {};
  coreProgressTable m_progress = {};
  coreContentTable m_content = {};
  coreUiRequestTable m_ui = {};
  coreFormTable m_form = {};
  corePointerTable m_pointer = {};
  int32_t m_pressLink = 0;  // the link under the last press, 0 for none
  coreKeyTable m_key = {};
  coreCaretTable m_caret = {};
  coreFrameNoticeTable m_frameNotice = {};
  uint32_t m_selectAnswers = 0;
  uint32_t m_chosenTexts = 0;
  uint32_t m_downloadScreenCloses = 0;
  uint32_t m_privateDataClears = 0;
  uint32_t m_resourceCacheClears = 0;
  char m_chosenText[260] = {};
  coreSelectOption* m_selectOptions = nullptr;
  uintptr_t m_selectCancelled = 0;
  coreDownloadTable m_download = {};
  coreScriptScrollTable m_scriptScroll = {};

 private:
  friend class RaiseObject;
  friend class FinderObject;
  friend class NodesObject;
  friend class HitTestObject;
  friend class BlockObject;
  friend bool ::cv_ElementRuns(const cvPage* page, size_t element, std::vector<fwRect>* out);
  friend bool ::cv_ElementBox(const cvPage* page, size_t element, fwRect* out);
  fwResult GoToOffset(int32_t offset);
  // Shows another page: the fetches of the one shown end.
  void SetPage(cvPagePtr page);
  void Begin(const LoadPtr& load);
  void BeginNetwork(const LoadPtr& load);
  void BeginFile(const LoadPtr& load, const std::string& path);
  void BeginCard(const LoadPtr& load);
  // Cancels the network side of a load.
  static void EndSession(Load& load);
  // The response head: content routine 3 decides whether the core keeps it.
  bool Head(const LoadPtr& load);
  void Data(const LoadPtr& load, const uint8_t* bytes, size_t length);
  void Finish(const LoadPtr& load);
  void Commit(const LoadPtr& load);
  void Fail(const LoadPtr& load, int32_t code, int32_t detail, cvPagePtr document);
  bool Current(const LoadPtr& load) const { return m_load == load && !load->ended; }

  fwResult Nav(coreFrameRoutine routine);
  fwResult NavError(coreErrorRoutine routine, int32_t code, int32_t detail, const std::string& text,
                    const std::string& url);
  fwResult Progress(fwResult (*routine)(uintptr_t, IEngineFrame*, uintptr_t), uintptr_t resource);

  // Layout and drawing.
  static constexpr float kMaxScale = 100.0f;
  static constexpr int32_t kDefaultFontHeight = 16;
  static constexpr int32_t kDefaultWidth = 480;
  // The layout of the page shown, made again when the page, the layout
  // width or the font size changed; false when nothing can be measured.
  bool EnsureLayout();
  int32_t FontPixels() const;
  // What the page's document is read for: the view's font size and media.
  cvDocumentSettings DocumentSettings() const;
  int32_t LayoutWidth() const;
  mwColor Background() const;
  void ClampScroll();
  // Has the window painted again (the paint runs with the engine's next
  // screen update).
  void Redraw();
  // The view's window is shown (its own state, not its parents').
  bool WindowShown() const;
  void Paint(const fwRect& update);
  fwResult Pointer(uint32_t id, uintptr_t word);
  // The engine moves the page under a dragging pointer when the view runs
  // no gestures of its own on the press (its host leaves them to the
  // engine, or the page took the press). A press becomes a drag once the
  // pointer leaves the tap distance; from then on the page follows it.
  struct Drag {
    bool pressed = false;
    bool own = false;     // the engine moves the page for this press
    bool moving = false;  // past the tap distance
    bool routed = false;  // the moves go through the view's scroll route
    int32_t pressX = 0, pressY = 0, lastX = 0, lastY = 0;
    int64_t shownX = 0, shownY = 0;  // the page position shown, moves included
    bool box = false;  // the press was in a scrolled box: the drag moves it
    int32_t pane = -1;  // the press was in that frame's pane: the drag moves its content
  } m_drag;
  // A frameset page is shown as its frames' panes (cvFrames.h), filling the
  // view: true when the page shown is one (its panes placed anew).
  cvFrameView m_frames;
  bool PlaceFrames();
  // The frameset's height in page pixels at scale 1: the view's.
  int32_t FramesHeight() const;
  // The pane under the last press (its link number then), whose content
  // the keys scroll, or -1.
  int32_t m_pressPane = -1;
  int32_t m_keyPane = -1;
  // A tap on link `number` of a pane: it loads in the frame its target
  // names, or in the main frame.
  void FollowPaneLink(int32_t pane, int32_t number);
  // The scrolled box (overflow auto or scroll) under the last press, of the
  // document it belongs to: the wheel over a box, a drag begun in it and
  // the keys after a press in it (or while the key focus is in it) move its
  // content before the page.
  std::weak_ptr<cvDocument> m_boxDocument;
  litehtml::element* m_pressBox = nullptr;
  // The box the keys move, or null.
  litehtml::element* KeyBox();
  // Moves a box's content by (dx, dy) pixels of the view; false when it did
  // not move. Its runs are laid out again and it is painted.
  bool ScrollBoxBy(litehtml::element* box, int32_t dx, int32_t dy);
  // The innermost scrolled box under a point of the view that can move by
  // (dx, dy) (any that scrolls for 0, 0), or null.
  litehtml::element* BoxAt(int32_t x, int32_t y, int32_t dx, int32_t dy);
  void DragMove(int32_t x, int32_t y);
  void DragEnd();
  void AttachWindow(IBase* window);
  void DetachWindow();
  // The page's http-equiv cache headers go to the cache, and its refresh
  // waits for its delay.
  void AfterCommit(const cvPagePtr& page, bool fromNetwork);
  static void RefreshDue(void* owner);
  cvRefreshTimer m_refresh;
  std::string m_refreshUrl;

  cvPainter m_painter;
  cvLayout m_layout;
  const cvPage* m_layoutPage = nullptr;  // the page m_layout was made of
  cvPagePtr m_layoutKeep;               // keeps it while the layout lives
  int32_t m_layoutWidth = 0;
  int32_t m_layoutFont = 0;
  const cvDocument* m_layoutDocument = nullptr;  // compared only
  float m_textZoom = 1.0f;
  int32_t m_scrollX = 0;
  int32_t m_scrollY = 0;
  // The current match's place in its run (UTF-16 units), the marked
  // matches, whether they are drawn, and the layout they were found in
  // (marks of another layout are not drawn).
  size_t m_findOffset = 0;
  std::vector<cvTextMark> m_findMarks;
  bool m_findHighlight = false;
  const cvPage* m_marksPage = nullptr;
  int32_t m_marksWidth = 0;
  int32_t m_marksFont = 0;
  void SetMarks(std::vector<cvTextMark> marks, bool highlight) {
    m_findMarks = std::move(marks);
    m_findHighlight = highlight;
    m_marksPage = m_layoutPage;
    m_marksWidth = m_layoutWidth;
    m_marksFont = m_layoutFont;
  }
  const std::vector<cvTextMark>* DrawnMarks() const {
    if (!m_findHighlight || m_findMarks.empty() || m_marksPage != m_layoutPage || m_marksWidth != m_layoutWidth ||
        m_marksFont != m_layoutFont) {
      return nullptr;
    }
    return &m_findMarks;
  }
  uint32_t m_held = 0;
  uint8_t m_active = 1;
  int32_t m_paintMode = 0;
  uint8_t m_scriptCompilation = 1;
  cvSurface* m_surface = nullptr;  // one reference
  bool m_handlerSet = false;
  uintptr_t m_windowData = 0;

  IBase* m_window = nullptr;
  SettingsObject* m_settings = nullptr;
  FrameObject* m_frame = nullptr;
  HistoryListPtr m_history = std::make_shared<HistoryList>();
  LoadPtr m_load;
  uint32_t m_loadSerial = 0;
  cvPagePtr m_page;
  RequestObject* m_currentRequest = nullptr;
  int32_t m_loadType = CORE_LOAD_NORMAL;
  float m_scale = 1.0f;
  int32_t m_rect[4] = {};
  bool m_enterSent = false;
  std::u16string m_tag;
  bool m_abandoned = false;
  // The find object's state: the run of the last match (-1 none) and the
  // value handed to it.
  int32_t m_findRun = -1;
  uintptr_t m_findParam = 0;
  uint32_t m_layoutRevision = 0;
  // The focused field, and the field or submit button under the last press
  // (element indexes, -1 for none).
  int32_t m_focusField = -1;
  // The file input waiting for the downloads screen's choice, and its page.
  int32_t m_pickingField = -1;
  std::weak_ptr<cvPage> m_pickingPage;
  int32_t m_pressField = -1;
  // The focused field's caret (an offset in UTF-16 units of its value), and
  // the first half of a character outside the basic plane typed as two
  // character events (0 for none).
  size_t m_fieldCaret = 0;
  char16_t m_typedHigh = 0;
  // The link or field the up and down keys moved the focus to, on the page
  // it belongs to (none once another page is shown), drawn with a ring;
  // Enter acts on it as a tap does.
  cvFocusTarget m_keyFocus;
  std::weak_ptr<cvPage> m_keyFocusPage;
  // The key focus of the page shown with its box now, or false for none.
  bool KeyFocusBox(fwRect* box);
  // Moves the key focus one step (up or down) within what the view shows,
  // scrolling the new one wholly into sight; false when none is in view.
  bool MoveKeyFocus(bool forward);
  // Lets go of the key focus (a press of the pointer); the ring goes.
  void DropKeyFocus();
  // Enter on the key focus: follows the link or acts on the field; false
  // when nothing has the key focus.
  bool ActivateKeyFocus();
  // A tap on a field (an enabled one of the page shown): a text or file
  // field is edited, a check box toggled, a select list opened, a submit
  // button sends its form.
  void ActivateField(int32_t field);

  // An element of the page shown as the document model hands it out (one
  // reference), or null.
  IBase* ElementObjectOf(int32_t index);
  // The field or submit button a run shows (an element index), or -1.
  int32_t FieldOfRun(const cvRun* run) const;
  void FocusField(int32_t index);
  void BlurField();
  // A key typed into the focused text field, as its native edit takes it:
  // a character is inserted at the caret, Backspace (character 8, or the
  // Delete key's code that a held delete repeats) takes the character before
  // it away, Enter is a new line in a text area, the left and right keys
  // move the caret. False when the key is not the field's.
  bool EditField(uint32_t id, uintptr_t key);
  void TellCaret();
  void TapDone();
};

// The views whose windows carry their events to WindowEvent, by the user
// data word of the window (the handler hears only that word).
std::vector<ViewObject*>& PaintedViews();

}  // namespace cvview
