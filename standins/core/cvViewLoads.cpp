// The stand-in core view's loads: from the network component's sessions,
// from files under the device root, or as "about:blank"; the network's
// callbacks; error pages and links.
#include "standins/core/cvPageBudget.h"
#include "standins/core/cvViewObject.h"
#include "standins/core/cvWbxml.h"
#include "standins/core/cvWmlDeck.h"
#include "standins/core/cvWmlFields.h"

namespace cvview {

std::string TypeOfFile(const std::string& path) {
  std::string lower = cv_Lower(path);
  auto ends = [&](const char* suffix) {
    size_t n = std::char_traits<char>::length(suffix);
    return lower.size() >= n && lower.compare(lower.size() - n, n, suffix) == 0;
  };
  if (ends(".html") || ends(".htm")) return "text/html";
  if (ends(".txt")) return "text/plain";
  if (ends(".png")) return "image/png";
  if (ends(".jpg") || ends(".jpeg")) return "image/jpeg";
  if (ends(".gif")) return "image/gif";
  if (ends(".rss")) return "application/rss+xml";
  if (ends(".atom")) return "application/atom+xml";
  if (ends(".mp3")) return "audio/mpeg";
  if (ends(".wml")) return "text/vnd.wap.wml";
  if (ends(".wmlc")) return "application/vnd.wap.wmlc";
  return "application/octet-stream";
}

int32_t KindOfType(const std::string& contentType) {
  std::string type = cv_Lower(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  static const std::pair<const char*, int32_t> kKinds[] = {
      {"text/plain", 0x1001},  {"text/html", 0x1002},      {"application/xhtml+xml", 0x1003},
      {"text/css", 0x1004},    {"text/vnd.wap.wml", 0x1005}, {"text/xml", 0x1006},
      {"image/png", 0x801},    {"image/jpeg", 0x802},      {"image/gif", 0x803},
      {"image/bmp", 0x804},    {"image/vnd.wap.wbmp", 0x805}, {"image/x-icon", 0x806},
      {"application/rss+xml", CORE_CONTENT_RSS},           {"application/atom+xml", CORE_CONTENT_ATOM},
      // A compiled deck is a deck all the same.
      {"application/vnd.wap.wmlc", 0x1005},
  };
  if (type.empty()) return 0x1002;  // no type: read as HTML
  for (const auto& k : kKinds) {
    if (type == k.first) return k.second;
  }
  return CORE_CONTENT_OTHER;
}

bool IsErrorPageKind(int32_t code) {
  return (code >= 1 && code <= 23 && code != 5) || code == 25 || code == 26 || code == 31 || code == 32 ||
         code == 33 || code == 36 || code == 39;
}

std::string ErrorText(int32_t code, int32_t status) {
  switch (code) {
    case CORE_ERROR_CANCELLED: return "Cancelled";
    case CORE_ERROR_INTERRUPTED: return "Frame load interrupted";
    case CORE_ERROR_CANNOT_CONNECT: return "Cannot Connect!!";
    case CORE_ERROR_DNS: return "Cannot Search DNS!!";
    case CORE_ERROR_TIMEOUT: return "Connection Timeout!!!";
    case CORE_ERROR_HTTP_STATUS: return "HTTP " + std::to_string(status);
    case CORE_ERROR_REDIRECT: return "Cannot Redirect!!";
    case CORE_ERROR_BAD_URL: return "Invalid Url!";
    case CORE_ERROR_NO_FILE: return "Cannot Find File!!";
    case CORE_ERROR_PROTOCOL: return "Unsupported Protocol!";
    case CORE_ERROR_TOO_LARGE: return "Too large contents.";
    case CORE_ERROR_NO_MEMORY: return "Insufficient memory! Can not load page";
    case CORE_ERROR_CONNECTION_LOST:
    case 33:
    case 36: return "Network Connection Lost!!";
    default: return "Unknown Error!!";
  }
}

// --------------------------------------------------------------- loads

fwResult ViewObject::StartLoad(RequestObject* request, int32_t type, HistoryItemPtr target, bool fromPage) {
  if (!request) return kFail;
  std::string url = request->Url();
  if (url.empty()) return kFail;
  std::string referer;
  // A page from the network never opens the device's files.
  if (IsFileUrl(url) && (fromPage ? (m_page && !IsFileUrl(m_page->url)) :
                                    (request->Header("Referer", &referer) && !IsFileUrl(referer))))
    return CORE_E_REFUSED;

  // A link to a fragment of the page shown moves to it: nothing is loaded.
  // On a deck the fragment names a card: the card is shown from the deck's
  // bytes, as a page of its own.
  // A history move back to the deck's first card is shown from it too.
  const size_t hash = url.find('#');
  const bool sameDocument = m_page && m_page->url.substr(0, m_page->url.find('#')) == url.substr(0, hash);
  const bool toFragment = sameDocument && hash != std::string::npos;
  cvPagePtr deck = (toFragment || (sameDocument && type == CORE_LOAD_HISTORY)) && !request->Post() &&
                           type != CORE_LOAD_RELOAD && cv_IsCardPage(*m_page)
                       ? m_page
                       : nullptr;
  if (fromPage && toFragment && type == CORE_LOAD_NORMAL && !deck) {
    ScrollToFragment(url.substr(hash + 1));
    return kOk;
  }
  // A new load cancels the one that runs.
  if (m_load) {
    LoadPtr old = m_load;
    m_load.reset();
    old->ended = true;
    EndSession(*old);
    AddRef();
    NavError(m_nav.OnLoadError, CORE_ERROR_CANCELLED, 0, ErrorText(CORE_ERROR_CANCELLED, 0), old->url);
    ReleaseWord(old->request);
    Release();
    // A load the controller started from the notice is newer than this one.
    if (m_load) return kOk;
  }
  // A load of its own supersedes the refresh the page waits for.
  m_refresh.Cancel();
  auto load = std::make_shared<Load>();
  load->id = ++m_loadSerial;
  load->url = load->finalUrl = url;
  load->type = type;
  load->historyTarget = std::move(target);
  load->deck = std::move(deck);
  request->AddRef();
  load->request = request;
  m_load = load;
  Begin(load);
  return kOk;
}

void ViewObject::Begin(const LoadPtr& load) {
  AddRef();
  // The controller may refuse the navigation: then nothing is fetched.
  if (fw_Failed(Nav(m_nav.OnNavigationStarting))) {
    if (Current(load)) {
      load->ended = true;
      m_load.reset();
      ReleaseWord(load->request);
    }
    Release();
    return;
  }
  if (!Current(load)) {
    Release();
    return;
  }
  std::string scheme = cv_UrlScheme(load->url);
  std::string path;
  if (cv_SameNoCase(load->url, "about:blank")) {
    load->status = 200;
    load->contentType = "text/html";
    Progress(m_progress.OnRequestAdded, load->id);
    if (Current(load)) Progress(m_progress.OnRequestStarted, load->id);
    if (Current(load) && Head(load)) Finish(load);
  } else if (load->deck) {
    BeginCard(load);
  } else if (scheme == "file") {
    if (!cv_DevicePath(load->url, &path)) {
      Fail(load, CORE_ERROR_BAD_URL, 0, nullptr);
    } else {
      BeginFile(load, path);
    }
  } else if (scheme == "http" || scheme == "https" || scheme == "push") {
    // A "push:" address opens the push proxy's connection: the message it
    // posts is the page.
    BeginNetwork(load);
  } else {
    Fail(load, scheme.empty() ? CORE_ERROR_BAD_URL : CORE_ERROR_PROTOCOL, 0, nullptr);
  }
  Release();
}

FileRead ReadDeviceFile(const std::string& path, size_t limit, std::string* body) {
  // The file layer takes a path of two leading slashes as a device path as
  // it stands (one slash would be read under the program folder).
  return ReadLayerFile("/" + path, limit, body);
}

FileRead ReadLayerFile(const std::string& layerPath, size_t limit, std::string* body) {
  fwComponentEntries* cm = cv_Manager();
  fwComponent* middleware = cm ? cm->Entry(kMiddlewareEntry) : nullptr;
  IBase* object = nullptr;
  if (middleware) middleware->CreateObject(CLSID_FILE, &object);
  auto* file = static_cast<IFile*>(object);
  bool opened = file && !fw_Failed(file->Open(layerPath.c_str(), "rb"));
  if (!opened) {
    if (file) file->Release();
    return FileRead::kMissing;
  }
  body->clear();
  char chunk[16384];
  for (;;) {
    uint32_t count = 0;
    if (fw_Failed(file->Read(chunk, sizeof chunk, &count)) || count == 0) break;
    body->append(chunk, count);
    if (body->size() > limit) break;
  }
  file->Close();
  file->Release();
  return body->size() > limit ? FileRead::kTooLarge : FileRead::kOk;
}

void ViewObject::BeginFile(const LoadPtr& load, const std::string& path) {
  Progress(m_progress.OnRequestAdded, load->id);
  if (!Current(load)) return;
  Progress(m_progress.OnRequestStarted, load->id);
  if (!Current(load)) return;
  std::string body;
  const FileRead read = ReadDeviceFile(path, kMaxBody, &body);
  if (read == FileRead::kMissing) {
    Fail(load, CORE_ERROR_NO_FILE, 0, nullptr);
    return;
  }
  if (read == FileRead::kTooLarge) {
    Fail(load, CORE_ERROR_TOO_LARGE, 0, nullptr);
    return;
  }
  load->status = 200;
  load->contentType = TypeOfFile(path);
  if (!Head(load)) return;
  Data(load, reinterpret_cast<const uint8_t*>(body.data()), body.size());
  if (Current(load)) Finish(load);
}

void ViewObject::BeginCard(const LoadPtr& load) {
  const cvPagePtr deck = std::move(load->deck);
  Progress(m_progress.OnRequestAdded, load->id);
  if (!Current(load)) return;
  Progress(m_progress.OnRequestStarted, load->id);
  if (!Current(load)) return;
  load->status = deck->status;
  load->contentType = deck->contentType;
  load->headers = deck->headers;
  if (!Head(load)) return;
  Data(load, reinterpret_cast<const uint8_t*>(deck->body.data()), deck->body.size());
  if (Current(load)) Finish(load);
}

void ViewObject::BeginNetwork(const LoadPtr& load) {
  std::string referer;
  load->request->Header("Referer", &referer);
  IRequest* request = nullptr;
  // How the cache serves the load: a form's POST is always sent; a reload
  // asks the server again whatever lifetime the stored copy has left (a
  // user reloads to see what changed); a history move takes the stored
  // copy first; any other load takes a fresh copy or revalidates a stale
  // one.
  const cvPostData* post = load->request->Post().get();
  const int32_t kind = post ? (post->multipart ? CV_REQUEST_MULTIPART : CV_REQUEST_POST)
                       : load->type == CORE_LOAD_RELOAD  ? CV_REQUEST_RELOAD
                       : load->type == CORE_LOAD_HISTORY ? CV_REQUEST_CACHED_FIRST
                                                         : CV_REQUEST_NORMAL;
  const int32_t error = cv_NewRequest(load->url, referer, kind, post, &request);
  if (error) {
    Fail(load, error, 0, nullptr);
    return;
  }
  ISession* session = cv_NewSession();
  if (!session) {
    request->Release();
    Fail(load, CORE_ERROR_CANNOT_CONNECT, 0, nullptr);
    return;
  }
  Progress(m_progress.OnRequestAdded, load->id);
  if (!Current(load)) {
    request->Release();
    session->Release();
    return;
  }
  nwSessionCallbacks callbacks = {NetStarted, NetData,   NetDropped,
                                  NetAuth,    NetEvent,  NetClosed, reinterpret_cast<uintptr_t>(this)};
  load->session = session;  // the load holds it now
  const fwResult submitted = session->SubmitRequest(request, &callbacks);
  request->Release();
  if (fw_Failed(submitted)) {
    EndSession(*load);
    Fail(load, CORE_ERROR_CANNOT_CONNECT, 0, nullptr);
  }
}

void ViewObject::EndSession(Load& load) { cv_EndSession(&load.session); }

fwResult ViewObject::StopLoad() {
  // Stop also ends the refresh the page waits for.
  m_refresh.Cancel();
  if (!m_load) return kOk;
  LoadPtr load = m_load;
  m_load.reset();
  load->ended = true;
  EndSession(*load);
  ReleaseWord(load->request);
  return kOk;
}

fwResult ViewObject::ReloadPage() {
  RequestObject* request = m_currentRequest;
  if (!request) return CORE_E_NOT_FOUND;
  request->AddRef();
  fwResult r = request->Post() ? AskResend(request, CORE_LOAD_RELOAD, m_history->At(0))
                               : StartLoad(request, CORE_LOAD_RELOAD, m_history->At(0), false);
  request->Release();
  return r;
}

bool ViewObject::Head(const LoadPtr& load) {
  if (load->headDone) return Current(load);
  load->headDone = true;
  if (load->status >= 400) return true;  // the error's document; reported at the end
  int32_t kind = KindOfType(load->contentType);
  if (m_content.OnContent) {
    std::u16string type = cv_ToUtf16(load->contentType);
    fwResult answer = m_content.OnContent(m_content.controller, type.c_str(), kind, m_frame, 0, 0);
    if (!Current(load)) return false;
    if (answer == CORE_ANSWER_CONTENT_TAKEN) {
      // The controller took the content away: the core drops it.
      load->ended = true;
      m_load.reset();
      EndSession(*load);
      NavError(m_nav.OnLoadError, CORE_ERROR_INTERRUPTED, 0, ErrorText(CORE_ERROR_INTERRUPTED, 0), load->url);
      ReleaseWord(load->request);
      return false;
    }
  }
  return true;
}

void ViewObject::Data(const LoadPtr& load, const uint8_t* bytes, size_t length) {
  if (!Current(load) || !bytes || length == 0) return;
  if (load->body.size() + length > kMaxBody) {
    EndSession(*load);
    Fail(load, CORE_ERROR_TOO_LARGE, 0, nullptr);
    return;
  }
  load->body.append(reinterpret_cast<const char*>(bytes), length);
  if (m_progress.OnBytesReceived) {
    m_progress.OnBytesReceived(m_progress.controller, m_frame, int32_t(length));
    if (!Current(load)) return;
  }
  if (!load->firstContent && load->status < 400) {
    load->firstContent = true;
    Nav(m_nav.OnFirstContent);
  }
}

namespace {

// A page read from a load's body in its charset; the body goes to the page
// once it is read (it is not copied).
cvPagePtr ReadPage(Load& load, const std::string& defaultCharset, const cvDocumentSettings& settings,
                   cvFontSource* fonts, cvResources::Listener* listener) {
  auto page = std::make_shared<cvPage>();
  page->url = load.finalUrl;
  // A page from the network fetches its style sheets and pictures; any
  // page shows those it carries in "data:" URLs.
  auto resources = std::make_shared<cvResources>(page->url, cv_IsNetworkUrl(page->url));
  resources->SetListener(listener);
  page->resources = std::move(resources);
  page->status = load.status;
  page->contentType = load.contentType;
  page->headers = load.headers;
  std::string charset = cv_ContentTypeCharset(load.contentType);
  if (charset.empty()) charset = cv_DeclaredCharset(load.body);
  // Undeclared bytes: the converter's reading of them decides (UTF-8 when
  // they are), the default charset only where it cannot tell.
  if (charset.empty()) charset = cv_GuessCharset(load.body);
  if (charset.empty()) charset = defaultCharset;
  if (charset.empty()) charset = "utf-8";
  // A compiled deck's texts are read into UTF-8.
  if (KindOfType(load.contentType) == 0x1005 && cv_IsWbxml(load.body)) charset = "utf-8";
  page->charset = charset;
  std::string text = cv_DecodeText(load.body, charset);
  int32_t kind = KindOfType(load.contentType);
  if (kind == 0x1001) {
    // Plain text: shown as it is, its lines kept.
    cv_ReadText(std::move(text), *page, cv_Serials(), settings, fonts);
  } else if (kind == 0x1005 && cv_ReadDeck(load.body, text, *page, cv_Serials(), settings, fonts)) {
    // A deck, text or compiled (a gateway's reply keeps the text type and
    // brings the compiled bytes): the card its URL names.
  } else if ((kind & 0xF00) != 0x800) {
    cv_ParseMarkup(text, *page, cv_Serials(), settings, fonts);
  }
  page->body.swap(load.body);
  return page;
}

// The page of a load read and laid out within the engine heap's budget;
// null when it does not fit (what was made of it is given back).
cvPagePtr MakePage(Load& load, const std::string& defaultCharset, const cvDocumentSettings& settings,
                   cvFontSource* fonts, cvResources::Listener* listener) {
  const cvPageBudget budget;
  try {
    return ReadPage(load, defaultCharset, settings, fonts, listener);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

void ViewObject::Finish(const LoadPtr& load) {
  if (!Current(load)) return;
  if (!load->firstContent && load->status < 400) {
    load->firstContent = true;
    Nav(m_nav.OnFirstContent);
    if (!Current(load)) return;
  }
  Progress(m_progress.OnRequestFinished, load->id);
  if (!Current(load)) return;
  if (load->status >= 400) {
    const cvPainter::MeasuringScope measuring(&m_painter);
    Fail(load, CORE_ERROR_HTTP_STATUS, load->status,
         MakePage(*load, m_settings ? m_settings->DefaultCharset() : std::string(), DocumentSettings(), &m_painter, this));
    return;
  }
  Commit(load);
}

void ViewObject::Commit(const LoadPtr& load) {
  const bool fromNetwork = cv_IsNetworkUrl(load->finalUrl);
  cvPagePtr page;
  {
    const cvPainter::MeasuringScope measuring(&m_painter);
    page = MakePage(*load, m_settings ? m_settings->DefaultCharset() : std::string(), DocumentSettings(), &m_painter,
                    this);
  }
  // A page that does not fit the engine heap's budget fails for want of
  // memory: its bytes passed no size limit (those are checked as they come).
  if (!page) {
    Fail(load, CORE_ERROR_NO_MEMORY, 0, nullptr);
    return;
  }
  load->ended = true;
  m_load.reset();
  EndSession(*load);
  SetPage(page);
  m_focusField = m_pressField = -1;
  m_scrollX = m_scrollY = 0;
  m_findRun = -1;
  m_findMarks.clear();
  // A URL with a fragment shows its element at the top.
  const size_t hash = load->url.find('#');
  if (hash == std::string::npos || !ScrollToFragment(load->url.substr(hash + 1))) Redraw();
  ReleaseWord(m_currentRequest);
  m_currentRequest = load->request;
  load->request = nullptr;
  m_loadType = load->type;
  // The history: a new entry, the same entry again, or the entry moved to.
  bool historyChanged = true;
  if (load->type == CORE_LOAD_HISTORY && load->historyTarget && m_history->IndexOf(load->historyTarget) >= 0) {
    m_history->current = m_history->IndexOf(load->historyTarget);
  } else if (load->type == CORE_LOAD_RELOAD && m_history->At(0)) {
    historyChanged = false;
  } else {
    auto item = std::make_shared<HistoryItem>();
    m_history->Push(item);
  }
  if (HistoryItemPtr current = m_history->At(0)) {
    current->url = page->url;
    current->title = page->title;
    current->post = m_currentRequest ? m_currentRequest->Post() : nullptr;
  }
  AddRef();
  if (!page->title.empty()) Nav(m_nav.OnTitle);
  Nav(m_nav.OnDocumentLoaded);
  cv_ShowPage(page, 0);
  // The page is laid out: the controller may now apply the page's zoom;
  // then it lets go of the element of the old page it held as focused.
  Nav(m_nav.OnLayoutReady);
  Nav(m_nav.OnFocusReset);
  // The load is complete once the documents of the page's frames are here.
  if (cv_FramesSettled(*page)) {
    Nav(m_nav.OnFrameLoaded);
  } else {
    m_framesPending = page;
  }
  if (historyChanged) Nav(m_nav.OnHistoryChanged);
  AfterCommit(page, fromNetwork);
  Release();
}

void ViewObject::AfterCommit(const cvPagePtr& page, bool fromNetwork) {
  // A form's answer is never kept by the cache: its headers do not apply.
  if (fromNetwork && !(m_currentRequest && m_currentRequest->Post())) cv_ApplyHttpEquiv(*page);
  // The routines above may have started another load or shown another page.
  int32_t seconds = 0;
  std::string url;
  if (m_load || m_page != page || m_abandoned || !cv_PageRefresh(*page, &seconds, &url)) return;
  m_refreshUrl = url;
  m_refresh.Start(seconds, &ViewObject::RefreshDue, this);
}

void ViewObject::RefreshDue(void* owner) {
  auto* view = static_cast<ViewObject*>(owner);
  if (!view->m_page || view->m_load) return;
  view->AddRef();
  const cvPagePtr page = view->m_page;
  if (view->m_refreshUrl == page->url) {
    // The page asks for itself again: a reload.
    view->ReloadPage();
  } else if (auto* request = new (std::nothrow) RequestObject()) {
    request->AddRef();
    std::u16string url = cv_ToUtf16(view->m_refreshUrl);
    request->SetUrl(url.c_str());
    std::u16string referer = cv_ToUtf16(page->url);
    if (cv_IsNetworkUrl(page->url)) request->SetHeader(u"Referer", referer.c_str());
    view->StartLoad(request, CORE_LOAD_NORMAL, nullptr, true);
    request->Release();
  }
  view->Release();
}

void ViewObject::Fail(const LoadPtr& load, int32_t code, int32_t detail, cvPagePtr document) {
  if (!Current(load)) return;
  load->ended = true;
  m_load.reset();
  EndSession(*load);
  AddRef();
  // The failed load's document (an HTTP error's body) is the page while the
  // error is reported; an error page handed back replaces it.
  if (document) {
    SetPage(document);
    m_focusField = m_pressField = -1;
    ReleaseWord(m_currentRequest);
    m_currentRequest = load->request;
    load->request = nullptr;
  }
  cvPagePtr reported = m_page;
  NavError(m_nav.OnLoadError, code, detail, ErrorText(code, detail), load->url);
  ReleaseWord(load->request);
  if (!m_load) {
    // No other load started meanwhile: the error page handed back (or the
    // error's own document) is the page now.
    const bool replaced = m_page != reported;
    if (replaced || document) {
      if (m_page && !m_page->title.empty()) Nav(m_nav.OnTitle);
      Nav(m_nav.OnDocumentLoaded);
    }
    cv_ShowPage(replaced || document ? m_page : nullptr, code >= 1 && code <= 38 ? code : CORE_ERROR_UNKNOWN);
    Nav(m_nav.OnFrameLoaded);
  }
  Release();
}

fwResult ViewObject::ShowErrorPage(const std::string& html, const std::string& url) {
  auto page = std::make_shared<cvPage>();
  page->url = url;
  page->status = m_page && m_page->url == url ? m_page->status : 0;
  page->contentType = "text/html";
  page->body = html;
  page->errorPage = true;
  // Nothing of the error page comes from the site: only the pictures it
  // carries.
  page->resources = std::make_shared<cvResources>(url, false);
  {
    const cvPainter::MeasuringScope measuring(&m_painter);
    cv_ParseMarkup(html, *page, cv_Serials(), DocumentSettings(), &m_painter);
  }
  SetPage(page);
  m_focusField = m_pressField = -1;
  m_scrollX = m_scrollY = 0;
  Redraw();
  return kOk;
}

fwResult ViewObject::FollowLink(int32_t number) {
  if (!m_page) return CORE_E_NOT_FOUND;
  int32_t n = 0;
  for (const cvElement& e : m_page->elements) {
    const std::string* href = e.Find("href");
    if ((e.tag != "a" && e.tag != "wml:anchor") || !href) continue;
    if (++n != number) continue;
    // A card's link to the card before it goes back in the history.
    const std::string* task = e.Find("data-wml-task");
    if (task && *task == "prev") return GoToOffset(-1);
    // A card's link that names variables goes where the fields say now.
    cv_WmlApplyVariables(*m_page);
    href = e.Find("href");
    return LoadLink(cv_ResolveUrl(m_page->url, *href), m_page->url);
  }
  return CORE_E_NOT_FOUND;
}

fwResult ViewObject::LoadLink(const std::string& target, const std::string& from) {
  auto* request = new (std::nothrow) RequestObject();
  if (!request) return kFail;
  request->AddRef();
  std::u16string url = cv_ToUtf16(target);
  request->SetUrl(url.c_str());
  std::u16string referer = cv_ToUtf16(from);
  if (cv_IsNetworkUrl(from)) request->SetHeader(u"Referer", referer.c_str());
  fwResult r = StartLoad(request, CORE_LOAD_NORMAL, nullptr, true);
  request->Release();
  return r;
}

void ViewObject::FollowPaneLink(int32_t pane, int32_t number) {
  if (pane < 0 || size_t(pane) >= m_frames.Panes().size()) return;
  const cvPagePtr document = m_frames.Panes()[size_t(pane)].document;
  std::string url;
  switch (m_frames.Follow(size_t(pane), number, &url)) {
    case cvFrameView::LinkGo::kFrame:
      // The frame shows the document once it arrived (ResourceArrived).
      Redraw();
      break;
    case cvFrameView::LinkGo::kTop:
      LoadLink(url, document ? document->url : std::string());
      break;
    case cvFrameView::LinkGo::kNone:
      break;
  }
}

// ------------------------------------------------------- network callbacks

void ViewObject::NetStarted(uintptr_t context) {
  auto* view = reinterpret_cast<ViewObject*>(context);
  LoadPtr load = view->m_load;
  if (!load || load->ended) return;
  view->AddRef();
  view->Progress(view->m_progress.OnRequestStarted, load->id);
  view->Release();
}

void ViewObject::NetData(uintptr_t context, int32_t length, const uint8_t* bytes) {
  auto* view = reinterpret_cast<ViewObject*>(context);
  LoadPtr load = view->m_load;
  if (!load || load->ended || length <= 0) return;
  view->AddRef();
  if (view->Head(load)) view->Data(load, bytes, size_t(length));
  view->Release();
}

void ViewObject::NetDropped(uintptr_t context) {
  auto* view = reinterpret_cast<ViewObject*>(context);
  LoadPtr load = view->m_load;
  if (load && !load->ended && !load->networkError) load->networkError = CORE_ERROR_CONNECTION_LOST;
}

void ViewObject::NetAuth(uintptr_t context) {
  auto* view = reinterpret_cast<ViewObject*>(context);
  LoadPtr load = view->m_load;
  if (!load || load->ended) return;
  view->AddRef();
  view->AskLogin(load);
  view->Release();
}

uint32_t ViewObject::NetEvent(uintptr_t context, uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t) {
  auto* view = reinterpret_cast<ViewObject*>(context);
  LoadPtr load = view->m_load;
  if (!load || load->ended) return FW_OK;
  if (code == kEventResponse) {
    // A response after a refusal (a login answered) brings the page anew.
    if (load->status >= 400) {
      load->body.clear();
      load->headDone = false;
    }
    load->status = int32_t(p2);
    load->headers = p1 ? reinterpret_cast<const char*>(p1) : "";
    cvPage probe;
    probe.headers = load->headers;
    std::string type;
    if (probe.Header("Content-Type", &type)) {
      load->contentType = type;
    } else if (!load->reportedType.empty()) {
      // A head without header lines of its own (a WAP gateway's reply,
      // whose head the network decoded): the type the network reported.
      load->contentType = load->reportedType;
    }
    load->reportedType.clear();
    // The content is decided with the response's head, before its body: a
    // body that the controller takes away (a download) is not received
    // here, whatever its size.
    if (load->status >= 200 && load->status < 300) {
      view->AddRef();
      view->Head(load);
      view->Release();
    }
  } else if (code == CV_NET_CONTENT && !load->cache.cached) {
    // The type the network made of the response's head, before the head
    // (none when the head names none).
    load->reportedType = p1 ? reinterpret_cast<const char*>(p1) : "";
  } else if (load->cache.Take(code, p1, &load->contentType)) {
    // The cache's answer is kept for the end of the load.
  } else if (code == kEventLocation && p1) {
    load->finalUrl = cv_ResolveUrl(load->finalUrl, reinterpret_cast<const char*>(p1));
  } else if (code == kEventRequestSent || code == kEventSentBytes) {
    load->sent = true;
  } else if (code == kEventCertificate && p1) {
    view->RaiseServerCertificate(*reinterpret_cast<const spCertificateDetails*>(p1));
  } else if (code == kEventError) {
    auto error = int32_t(p2);
    // A missing cache entry never hides an error already met.
    if (error == CV_NET_NO_CACHE_ENTRY && load->networkError != 0) return FW_OK;
    load->networkError = IsErrorPageKind(error) ? error : CORE_ERROR_UNKNOWN;
    // Retries that never got a request out: nobody took the connection.
    if (!load->sent && (error == 32 || error == 33 || error == 36)) load->networkError = CORE_ERROR_CANNOT_CONNECT;
  }
  return FW_OK;  // every question of the network is answered yes
}

void ViewObject::RaiseServerCertificate(const spCertificateDetails& details) {
  if (!m_progress.OnCertificate) return;
  const spCertificateDescription& d = details.server;
  auto organization = [](const spCertificateNames* names) -> const char* {
    return names ? names->texts[3] : nullptr;
  };
  coreCertificate c = {};
  c.version = int32_t(d.version);
  c.first = d.serial;
  c.firstLength = uint32_t(d.serialLength);
  c.second = d.key;
  c.secondLength = uint32_t(d.keyLength);
  c.value = uint32_t(d.signatureAlgorithm);
  c.texts[0] = organization(d.issuer);
  c.texts[1] = organization(d.subject);
  c.texts[2] = d.validFrom;
  c.texts[3] = d.validTo;
  c.fileName = details.verification;
  m_progress.OnCertificate(m_progress.controller, &c);
}

void ViewObject::NetClosed(uintptr_t context) {
  auto* view = reinterpret_cast<ViewObject*>(context);
  LoadPtr load = view->m_load;
  if (!load || load->ended) return;
  view->AddRef();
  if (load->cache.Answers(load->status) && load->networkError == 0) {
    // The cache answered, or the server confirmed the stored copy: its
    // stored body is the page (a stored refusal is reported as an error by
    // the network).
    load->status = 200;
    std::string body;
    if (load->body.empty() && load->cache.ReadBody(kMaxBody, &body) && view->Head(load))
      view->Data(load, reinterpret_cast<const uint8_t*>(body.data()), body.size());
  }
  // A cache entry that could not be made does not end a load whose
  // response came over the network.
  const bool shown = load->networkError == 0 || load->networkError == CORE_ERROR_HTTP_STATUS ||
                     load->networkError == CV_NET_NO_CACHE_ENTRY;
  if (load->status >= 200 && shown) {
    if (view->Head(load)) view->Finish(load);
  } else {
    int32_t error = load->networkError ? load->networkError : CORE_ERROR_CONNECTION_LOST;
    view->Fail(load, error, 0, nullptr);
  }
  view->Release();
}

}  // namespace cvview
