// The stand-in core's view, frame, requests, history, settings, meta lists,
// pages and load errors, and its loads (network, file, "about:blank").
#include "standins/core/cvView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "framework/fwCoreTables.h"
#include "framework/fwIFile.h"
#include "framework/fwISystem.h"
#include "standins/core/cvXmlDocument.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/engine/nwClientTables.h"
#include "standins/core/cvAutomation.h"
#include "standins/core/cvCharset.h"
#include "framework/engine/cvEngine.h"
#include "standins/core/cvFrames.h"
#include "standins/core/cvHttpEquiv.h"
#include "standins/core/cvKeyFocus.h"
#include "standins/core/cvLayout.h"
#include "standins/core/cvPage.h"
#include "standins/core/cvPainter.h"
#include "standins/core/cvResources.h"
#include "standins/core/cvSurface.h"
#include "framework/engine/spCertificateDetails.h"

namespace {

constexpr fwResult kOk = CORE_OK;
constexpr fwResult kFail = CORE_FAIL;

// The network's events that the loads read (its session callbacks' event
// codes): the final response's head, a redirect's location, the content
// type, an error (second word the code).
constexpr uint32_t kEventResponse = CV_NET_RESPONSE;
constexpr uint32_t kEventLocation = 6;
constexpr uint32_t kEventError = CV_NET_ERROR;
constexpr uint32_t kEventRequestSent = 4;
constexpr uint32_t kEventSentBytes = 13;
// The secure transport's certificate details of the connection (first word
// the record, valid during the call).
constexpr uint32_t kEventCertificate = 34;
// The most that a document may bring.
constexpr size_t kMaxBody = 8u << 20;
// The middleware's component entry (block 0x1000).
constexpr int kMiddlewareEntry = int(MW_CLASS_BLOCK >> 12);

std::u16string U16(const char16_t* text) {
  std::u16string out;
  if (!text) return out;
  for (size_t i = 0; text[i] && i < 0x1000000; ++i) out.push_back(text[i]);
  return out;
}

// The two-pass text protocol (framework/engine/cvEngine.h).
fwResult GiveText(const std::u16string& text, char16_t* buffer, int32_t* length) {
  if (!length) return kFail;
  if (text.size() >= 0x7FFFFFFF) return kFail;
  const int32_t need = int32_t(text.size()) + 1;
  if (!buffer) {
    *length = need;
    return kOk;
  }
  if (*length < need) return CORE_E_BUFFER_TOO_SMALL;
  for (size_t i = 0; i < text.size(); ++i) buffer[i] = text[i];
  buffer[text.size()] = 0;
  *length = need;
  return kOk;
}

fwResult GiveUtf8(const std::string& text, char16_t* buffer, int32_t* length) {
  return GiveText(cv_ToUtf16(text), buffer, length);
}

// Hands a new object out with one reference, owned by the core component.
template <class T, class Out>
fwResult HandOut(T* object, Out** out) {
  if (!out) {
    delete object;
    return kFail;
  }
  *out = object;
  if (!object) return kFail;
  object->SetOwner(cv_Component());
  object->AddRef();
  return kOk;
}

template <class T>
void ReleaseWord(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

bool IsFileUrl(const std::string& url) { return cv_UrlScheme(url) == "file"; }

// Ends the fetches of a page's style sheets and pictures (the view made
// them: they are the network's resources of the page).
void StopResources(const std::shared_ptr<cvPage>& page) {
  if (page && page->resources) static_cast<cvResources*>(page->resources.get())->Stop();
}

// The path of a "file:///" URL as a device path ("/a/b"), its escapes
// decoded and its "." and ".." steps taken; false when a step would leave the
// device root or the URL is no file URL of this device.
bool DevicePath(const std::string& url, std::string* out) {
  if (!IsFileUrl(url)) return false;
  std::string rest = url.substr(5);
  if (rest.compare(0, 2, "//") == 0) {
    size_t slash = rest.find('/', 2);
    std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && !cv_SameNoCase(host, "localhost")) return false;
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
  }
  size_t cut = rest.find_first_of("?#");
  if (cut != std::string::npos) rest.resize(cut);
  std::string decoded;
  for (size_t i = 0; i < rest.size(); ++i) {
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = char(c | 0x20);
      return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    };
    if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
      decoded.push_back(char(hex(rest[i + 1]) * 16 + hex(rest[i + 2])));
      i += 2;
    } else {
      decoded.push_back(rest[i]);
    }
  }
  std::vector<std::string> steps;
  std::string step;
  auto take = [&]() -> bool {
    if (step == "..") {
      if (steps.empty()) return false;
      steps.pop_back();
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    step.clear();
    return true;
  };
  for (char c : decoded) {
    if (c == 0) return false;
    if (c == '/' || c == '\\') {
      if (!take()) return false;
    } else {
      step.push_back(c);
    }
  }
  if (!take()) return false;
  std::string path;
  for (const std::string& s : steps) path += "/" + s;
  *out = path.empty() ? "/" : path;
  return true;
}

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
  return "application/octet-stream";
}

// The content kind handed to content routine 3: the media codes of the
// kinds a browser view shows (HTML and text 0x1001-0x1012, images
// 0x801-0x816), CORE_CONTENT_RSS and CORE_CONTENT_ATOM for feeds, else 0.
int32_t KindOfType(const std::string& contentType) {
  std::string type = cv_Lower(contentType.substr(0, contentType.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  static const std::pair<const char*, int32_t> kKinds[] = {
      {"text/plain", 0x1001},  {"text/html", 0x1002},      {"application/xhtml+xml", 0x1003},
      {"text/css", 0x1004},    {"text/vnd.wap.wml", 0x1005}, {"text/xml", 0x1006},
      {"image/png", 0x801},    {"image/jpeg", 0x802},      {"image/gif", 0x803},
      {"image/bmp", 0x804},    {"image/vnd.wap.wbmp", 0x805}, {"image/x-icon", 0x806},
      {"application/rss+xml", CORE_CONTENT_RSS},           {"application/atom+xml", CORE_CONTENT_ATOM},
  };
  if (type.empty()) return 0x1002;  // no type: read as HTML
  for (const auto& k : kKinds) {
    if (type == k.first) return k.second;
  }
  return CORE_CONTENT_OTHER;
}

// Whether a network error code is one of the error-page kinds (the kinds a
// browser view has a message for); others are reported as unknown errors.
bool IsErrorPageKind(int32_t code) {
  return (code >= 1 && code <= 23 && code != 5) || code == 25 || code == 26 || code == 31 || code == 32 ||
         code == 33 || code == 36 || code == 39;
}

// The error-page message of a kind, the text of a load error.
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
    case CORE_ERROR_CONNECTION_LOST:
    case 33:
    case 36: return "Network Connection Lost!!";
    default: return "Unknown Error!!";
  }
}

// ---------------------------------------------------------------- objects

class RequestObject final : public fwRefCounted<IEngineRequest> {
 public:
  fwResult SetUrl(const char16_t* url) override {
    if (!url) return kFail;
    m_url = U16(url);
    return kOk;
  }
  fwResult SetMethod(const char16_t* method) override {
    if (!method) return kFail;
    m_method = U16(method);
    return kOk;
  }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveText(m_url, buffer, length); }
  fwResult GetMethod(char16_t* buffer, int32_t* length) override { return GiveText(m_method, buffer, length); }
  fwResult SetHeader(const char16_t* name, const char16_t* value) override {
    if (!name || !name[0] || !value) return kFail;
    std::string n = cv_ToUtf8(U16(name));
    for (auto& h : m_headers) {
      if (cv_SameNoCase(h.first, n)) {
        h.second = cv_ToUtf8(U16(value));
        return kOk;
      }
    }
    m_headers.push_back({n, cv_ToUtf8(U16(value))});
    return kOk;
  }
  fwResult GetHeader(const char16_t* name, char16_t* buffer, int32_t* length) override {
    if (!name) return kFail;
    std::string value;
    if (!Header(cv_ToUtf8(U16(name)), &value)) return CORE_E_NOT_FOUND;
    return GiveUtf8(value, buffer, length);
  }

  bool Header(const std::string& name, std::string* value) const {
    for (const auto& h : m_headers) {
      if (cv_SameNoCase(h.first, name)) {
        *value = h.second;
        return true;
      }
    }
    return false;
  }
  std::string Url() const { return cv_ToUtf8(m_url); }
  std::string Method() const { return cv_ToUtf8(m_method); }
  // What a form's POST sends (null for a GET).
  void SetPost(std::shared_ptr<const cvPostData> post) {
    m_post = std::move(post);
    m_method = m_post ? u"POST" : u"GET";
  }
  const std::shared_ptr<const cvPostData>& Post() const { return m_post; }

 private:
  std::shared_ptr<const cvPostData> m_post;
  std::u16string m_url;
  std::u16string m_method = u"GET";
  std::vector<std::pair<std::string, std::string>> m_headers;
};

class MetaListObject final : public fwRefCounted<IEngineMetaList> {
 public:
  fwResult GetCount(int32_t* out) override {
    if (!out) return kFail;
    *out = int32_t(m_items.size());
    return kOk;
  }
  fwResult GetName(int32_t index, char16_t* buffer, int32_t* length) override {
    if (index < 0 || size_t(index) >= m_items.size()) return CORE_E_NOT_FOUND;
    return GiveText(m_items[size_t(index)].first, buffer, length);
  }
  fwResult GetValue(int32_t index, char16_t* buffer, int32_t* length) override {
    if (index < 0 || size_t(index) >= m_items.size()) return CORE_E_NOT_FOUND;
    return GiveText(m_items[size_t(index)].second, buffer, length);
  }
  fwResult Add(const char16_t* name, const char16_t* value) override {
    if (!name || !value) return kFail;
    m_items.push_back({U16(name), U16(value)});
    return kOk;
  }

 private:
  std::vector<std::pair<std::u16string, std::u16string>> m_items;
};

class ErrorObject final : public fwRefCounted<IEngineError> {
 public:
  ErrorObject(int32_t code, int32_t detail, std::string text, std::string url)
      : m_code(code), m_detail(detail), m_text(std::move(text)), m_url(std::move(url)) {}
  fwResult GetCode(int32_t* out) override {
    if (!out) return kFail;
    *out = m_code;
    return kOk;
  }
  fwResult GetText(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_text, buffer, length); }
  fwResult GetDetail(int32_t* out) override {
    if (!out) return kFail;
    *out = m_detail;
    return kOk;
  }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_url, buffer, length); }

 private:
  int32_t m_code;
  int32_t m_detail;
  std::string m_text;
  std::string m_url;
};

class SettingsObject final : public fwRefCounted<IEngineSettings> {
 public:
  fwResult SetInt(uint32_t id, int32_t value, uint8_t) override { return Put(m_ints, id, value); }
  fwResult GetInt(uint32_t id, int32_t* out) override { return Get(m_ints, id, out); }
  fwResult SetInt2(uint32_t id, int32_t value, uint8_t) override { return Put(m_ints2, id, value); }
  fwResult GetInt2(uint32_t id, int32_t* out) override { return Get(m_ints2, id, out); }
  fwResult SetBool(uint32_t id, uint8_t value, uint8_t) override { return Put(m_bools, id, value); }
  fwResult GetBool(uint32_t id, uint8_t* out) override { return Get(m_bools, id, out); }
  fwResult SetSize(uint32_t id, int32_t width, int32_t height, uint8_t) override {
    return Put(m_sizes, id, std::make_pair(width, height));
  }
  fwResult GetSize(uint32_t id, int32_t* width, int32_t* height) override {
    auto it = m_sizes.find(id);
    if (it == m_sizes.end() || !width || !height) return CORE_E_NOT_FOUND;
    *width = it->second.first;
    *height = it->second.second;
    return kOk;
  }
  fwResult SetString(uint32_t id, const char16_t* text, uint8_t) override {
    if (!text) return kFail;
    return Put(m_strings, id, U16(text));
  }
  fwResult GetString(uint32_t id, char16_t* buffer, int32_t* length) override {
    auto it = m_strings.find(id);
    if (it == m_strings.end()) return CORE_E_NOT_FOUND;
    return GiveText(it->second, buffer, length);
  }

  std::string DefaultCharset() const {
    auto it = m_strings.find(CORE_SETTING_DEFAULT_CHARSET);
    return it == m_strings.end() ? std::string() : cv_Lower(cv_ToUtf8(it->second));
  }

 private:
  template <class Map, class V>
  static fwResult Put(Map& map, uint32_t id, V value) {
    map[id] = std::move(value);
    return kOk;
  }
  template <class Map, class V>
  static fwResult Get(const Map& map, uint32_t id, V* out) {
    auto it = map.find(id);
    if (it == map.end() || !out) return CORE_E_NOT_FOUND;
    *out = it->second;
    return kOk;
  }
  std::map<uint32_t, int32_t> m_ints, m_ints2;
  std::map<uint32_t, uint8_t> m_bools;
  std::map<uint32_t, std::pair<int32_t, int32_t>> m_sizes;
  std::map<uint32_t, std::u16string> m_strings;
};

struct HistoryItem {
  std::string url;
  // The form data the entry's page was sent with (null for a GET).
  std::shared_ptr<const cvPostData> post;
  std::string title;
  int32_t zoom = CORE_HISTORY_ZOOM;
  int32_t contentKind = CORE_HISTORY_CONTENT_KIND;
  int32_t metaZoom = CORE_HISTORY_META_ZOOM;
};
using HistoryItemPtr = std::shared_ptr<HistoryItem>;

struct HistoryList {
  std::vector<HistoryItemPtr> items;
  int32_t current = -1;
  int32_t maxCount = 100;

  HistoryItemPtr At(int32_t offset) const {
    int64_t index = int64_t(current) + offset;
    if (current < 0 || index < 0 || index >= int64_t(items.size())) return nullptr;
    return items[size_t(index)];
  }
  int32_t IndexOf(const HistoryItemPtr& item) const {
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i] == item) return int32_t(i);
    }
    return -1;
  }
  // A new entry after the current one; the forward entries go, the oldest
  // beyond the maximum too.
  void Push(HistoryItemPtr item) {
    if (current + 1 < int32_t(items.size())) items.resize(size_t(current + 1));
    items.push_back(std::move(item));
    while (maxCount > 0 && int32_t(items.size()) > maxCount) items.erase(items.begin());
    current = int32_t(items.size()) - 1;
  }
};
using HistoryListPtr = std::shared_ptr<HistoryList>;

class HistoryEntryObject final : public fwRefCounted<IEngineHistoryEntry> {
 public:
  explicit HistoryEntryObject(HistoryItemPtr item) : m_item(std::move(item)) {}
  fwResult GetTitle(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_item->title, buffer, length); }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_item->url, buffer, length); }
  fwResult GetZoom(int32_t* out) override { return Give(m_item->zoom, out); }
  fwResult SetZoom(int32_t percent) override {
    m_item->zoom = percent;
    return kOk;
  }
  fwResult GetContentKind(int32_t* out) override { return Give(m_item->contentKind, out); }
  fwResult SetContentKind(int32_t kind) override {
    m_item->contentKind = kind;
    return kOk;
  }
  fwResult GetMetaZoom(int32_t* out) override { return Give(m_item->metaZoom, out); }
  fwResult SetMetaZoom(int32_t percent) override {
    m_item->metaZoom = percent;
    return kOk;
  }
  const HistoryItemPtr& Item() const { return m_item; }

 private:
  static fwResult Give(int32_t value, int32_t* out) {
    if (!out) return kFail;
    *out = value;
    return kOk;
  }
  HistoryItemPtr m_item;
};

class HistoryObject final : public fwRefCounted<IEngineHistory> {
 public:
  explicit HistoryObject(HistoryListPtr list) : m_list(std::move(list)) {}
  fwResult SetMaxCount(int32_t count) override {
    if (count < 1) return kFail;
    m_list->maxCount = count;
    while (int32_t(m_list->items.size()) > count) {
      m_list->items.erase(m_list->items.begin());
      if (m_list->current > 0) --m_list->current;
    }
    return kOk;
  }
  fwResult GetCount(int32_t* out) override { return Give(int32_t(m_list->items.size()), out); }
  fwResult GetBackCount(int32_t* out) override { return Give(m_list->current > 0 ? m_list->current : 0, out); }
  fwResult GetForwardCount(int32_t* out) override {
    return Give(m_list->current >= 0 ? int32_t(m_list->items.size()) - 1 - m_list->current : 0, out);
  }
  fwResult GetEntry(int32_t offset, IEngineHistoryEntry** out) override {
    if (!out) return kFail;
    *out = nullptr;
    HistoryItemPtr item = m_list->At(offset);
    if (!item) return CORE_E_NOT_FOUND;
    return HandOut(new (std::nothrow) HistoryEntryObject(item), out);
  }
  fwResult GetCurrentEntry(IEngineHistoryEntry** out) override { return GetEntry(0, out); }
  fwResult Clear() override {
    m_list->items.clear();
    m_list->current = -1;
    return kOk;
  }

 private:
  static fwResult Give(int32_t value, int32_t* out) {
    if (!out) return kFail;
    *out = value;
    return kOk;
  }
  HistoryListPtr m_list;
};

class PageObject final : public fwRefCounted<IEnginePage> {
 public:
  explicit PageObject(cvPagePtr page) : m_page(std::move(page)) {}
  fwResult GetStatus(int32_t* out) override {
    if (!out) return kFail;
    *out = m_page->status;
    return kOk;
  }
  fwResult GetMetaList(IEngineMetaList** out) override {
    if (!out) return kFail;
    auto* list = new (std::nothrow) MetaListObject();
    if (list) {
      for (const cvAttribute& m : m_page->Meta()) {
        std::u16string name = cv_ToUtf16(m.name), value = cv_ToUtf16(m.value);
        list->Add(name.c_str(), value.c_str());
      }
    }
    return HandOut(list, out);
  }
  fwResult GetResponseHeader(const char* name, char* buffer, int32_t* size) override {
    if (!name || !size) return kFail;
    std::string value;
    if (!m_page->Header(name, &value)) {
      *size = -1;
      return CORE_E_NOT_FOUND;
    }
    int32_t capacity = *size;
    int32_t length = int32_t(value.size());
    if (buffer && capacity > 0) {
      int32_t n = length < capacity ? length : capacity;
      for (int32_t i = 0; i < n; ++i) buffer[i] = value[size_t(i)];
      if (n < capacity) buffer[n] = 0;
    }
    *size = length;
    return kOk;
  }
  fwResult GetUrl(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_page->url, buffer, length); }
  fwResult GetTitle(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_page->title, buffer, length); }
  fwResult GetDocument(IEngineDocument** out) override { return cv_NewDocument(m_page, cv_Component(), out); }

 private:
  cvPagePtr m_page;
};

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
  // The same for the downloads screen's answers.
  fwResult SetChosenText(const char* text) override {
    ++m_chosenTexts;
    std::snprintf(m_chosenText, sizeof m_chosenText, "%s", text ? text : "");
    return kOk;
  }
  fwResult DownloadScreenClosed(uintptr_t, uintptr_t) override {
    ++m_downloadScreenCloses;
    return kOk;
  }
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
  void RenderInto(cvICanvas* canvas, const fwRect& pageRect, int32_t x, int32_t y) override;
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

  // Form fields. The field the user edits (an element index of the page
  // shown, -1 for none): a tap on an editable field focuses it, a tap
  // elsewhere blurs it, Enter in it or a tap on a submit button submits its
  // form.
  int32_t FocusedField() const { return m_focusField; }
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
  cvColor Background() const;
  void ClampScroll();
  // Has the window painted again (the paint runs with the engine's next
  // screen update).
  void Redraw();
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
  } m_drag;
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
  int32_t m_pressField = -1;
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
  void TapDone();
};

// ------------------------------------------------------------ raise seam

class RaiseObject final : public fwRefCounted<ICoreStandInRaise> {
 public:
  explicit RaiseObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~RaiseObject() override { m_view->Release(); }

  fwResult RaiseNewWindow(uintptr_t scripted, uintptr_t* answer) override {
    auto& t = m_view->m_ui;
    return t.OnNewWindow ? t.OnNewWindow(t.controller, scripted, answer) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseCloseWindow(uintptr_t a1) override {
    auto& t = m_view->m_ui;
    return t.OnCloseWindow ? t.OnCloseWindow(t.controller, a1) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseDialog(int32_t which, const char16_t* message, const char16_t* second) override {
    fwResult answer = CORE_E_NOT_FOUND;
    m_view->RaiseDialog(which, message, second, &answer);
    return answer;
  }
  fwResult RaiseScriptScroll(int32_t which, uintptr_t a1, uintptr_t a2) override {
    auto& t = m_view->m_scriptScroll;
    if (which < 0 || which >= 3 || !t.OnScroll[which]) return CORE_E_NOT_FOUND;
    return t.OnScroll[which](t.controller, a1, a2);
  }
  fwResult RaiseSelectList(uintptr_t items, uintptr_t count, uintptr_t selection) override {
    auto& t = m_view->m_frameNotice;
    return t.OnFrameNotice ? t.OnFrameNotice(t.controller, items, count, selection) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseDownload(int32_t which, uintptr_t a1, uintptr_t a2) override {
    auto& t = m_view->m_download;
    coreWordsRoutine r = which == 0 ? t.OnDownloadStart : which == 1 ? t.OnDownloadEvent : nullptr;
    return r ? r(t.controller, a1, a2) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseCertificate(const coreCertificate* certificate) override {
    auto& t = m_view->m_progress;
    return t.OnCertificate ? t.OnCertificate(t.controller, certificate) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseAuthRequest(uintptr_t request, uintptr_t a3) override {
    auto& t = m_view->m_progress;
    return t.OnAuthRequest ? t.OnAuthRequest(t.controller, m_view->m_frame, request, a3) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseTextPrompt(const char16_t* text1, uintptr_t value1, const char16_t* text2,
                           uintptr_t value2) override {
    auto& t = m_view->m_ui;
    return t.OnTextPrompt ? t.OnTextPrompt(t.controller, text1, value1, text2, value2) : CORE_E_NOT_FOUND;
  }
  fwResult GetSelectAnswer(uint32_t* answers, coreSelectOption** options, uintptr_t* cancelled) override {
    if (answers) *answers = m_view->m_selectAnswers;
    if (options) *options = m_view->m_selectOptions;
    if (cancelled) *cancelled = m_view->m_selectCancelled;
    return kOk;
  }
  fwResult GetChosenText(uint32_t* texts, uint32_t* closes, char* last, int32_t size) override {
    if (texts) *texts = m_view->m_chosenTexts;
    if (closes) *closes = m_view->m_downloadScreenCloses;
    if (last && size > 0) std::snprintf(last, size_t(size), "%s", m_view->m_chosenText);
    return kOk;
  }
  fwResult GetClearCounts(uint32_t* privateData, uint32_t* resourceCache) override {
    if (privateData) *privateData = m_view->m_privateDataClears;
    if (resourceCache) *resourceCache = m_view->m_resourceCacheClears;
    return kOk;
  }
  fwResult SubmitForm(int32_t form, const char* submitter) override {
    const cvPagePtr page = m_view->Page();
    if (!page) return CORE_E_NOT_FOUND;
    int32_t formIndex = -1, by = -1, n = 0;
    for (size_t i = 0; i < page->elements.size(); ++i) {
      const cvElement& e = page->elements[i];
      if (e.tag == "form" && n++ == form) formIndex = int32_t(i);
      const std::string* name = e.Find("name");
      if (formIndex >= 0 && submitter && name && *name == submitter && page->FormOf(i) == formIndex &&
          cv_FieldKind(e) == CV_FIELD_SUBMIT && by < 0)
        by = int32_t(i);
    }
    if (formIndex < 0 || (submitter && by < 0)) return CORE_E_NOT_FOUND;
    return m_view->SubmitForm(formIndex, by, by >= 0 ? by : formIndex);
  }
  fwResult GetDialogReply(uint32_t* replies, int32_t* answer, char* text, int32_t size) override {
    if (replies) *replies = m_view->m_dialogReplies;
    if (answer) *answer = m_view->m_lastReply;
    if (text && size > 0) std::snprintf(text, size_t(size), "%s", m_view->m_lastReplyText.c_str());
    return kOk;
  }

 private:
  ViewObject* m_view;
};

// A form's data set as its submission hands it to the controller
// (CORE_IID_SUBMITTED_FORM): a copy, so that the controller may keep it.
class SubmittedFormObject final : public fwRefCounted<IEngineSubmittedForm> {
 public:
  SubmittedFormObject(const cvFormSubmission& submission)
      : m_entries(submission.entries), m_method(submission.post ? "POST" : "GET"), m_action(submission.target) {}
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != CORE_IID_SUBMITTED_FORM) return kFail;
    // The caller's QueryInterface wrapper adds its reference.
    *out = static_cast<IEngineSubmittedForm*>(this);
    return kOk;
  }
  fwResult GetValue(const char16_t* name, char16_t* buffer, int32_t* length) override {
    if (!name) return kFail;
    const std::string wanted = cv_ToUtf8(U16(name));
    for (const cvFormEntry& e : m_entries) {
      if (e.name == wanted) return GiveUtf8(e.value, buffer, length);
    }
    return CORE_E_NOT_FOUND;
  }
  fwResult GetCount(int32_t* out) override {
    if (!out) return kFail;
    *out = int32_t(m_entries.size());
    return kOk;
  }
  fwResult GetEntryName(int32_t index, char16_t* buffer, int32_t* length) override {
    return Valid(index) ? GiveUtf8(m_entries[size_t(index)].name, buffer, length) : CORE_E_NOT_FOUND;
  }
  fwResult GetEntryValue(int32_t index, char16_t* buffer, int32_t* length) override {
    return Valid(index) ? GiveUtf8(m_entries[size_t(index)].value, buffer, length) : CORE_E_NOT_FOUND;
  }
  fwResult GetEntryType(int32_t index, char16_t* buffer, int32_t* length) override {
    return Valid(index) ? GiveUtf8(m_entries[size_t(index)].type, buffer, length) : CORE_E_NOT_FOUND;
  }
  fwResult GetMethod(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_method, buffer, length); }
  fwResult GetAction(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_action, buffer, length); }

 private:
  bool Valid(int32_t index) const { return index >= 0 && size_t(index) < m_entries.size(); }
  std::vector<cvFormEntry> m_entries;
  std::string m_method;
  std::string m_action;
};

// The view's dialog answers (CORE_IID_DIALOG_REPLY).
class DialogReplyObject final : public fwRefCounted<IEngineDialogReply> {
 public:
  explicit DialogReplyObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~DialogReplyObject() override { m_view->Release(); }
  fwResult ReplyDialog(int32_t answer, const char* text) override { return m_view->ReplyDialog(answer, text); }

 private:
  ViewObject* m_view;
};

// A login the network asked for on a load of a view (CORE_IID_LOGIN_REQUEST):
// answered once; let go unanswered, it ends the load as a refusal does.
class LoginObject final : public fwRefCounted<IEngineLoginRequest> {
 public:
  LoginObject(ViewObject* view, uint32_t load, std::string realm, std::string host)
      : m_view(view), m_load(load), m_realm(std::move(realm)), m_host(std::move(host)) {
    m_view->AddRef();
  }
  ~LoginObject() override {
    if (!m_answered) m_view->AnswerLogin(m_load, nullptr, nullptr);
    m_view->Release();
  }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != CORE_IID_LOGIN_REQUEST) return kFail;
    // The caller's QueryInterface wrapper adds its reference.
    *out = static_cast<IEngineLoginRequest*>(this);
    return kOk;
  }
  fwResult Answer(const char* userName, const char* password) override {
    if (m_answered) return CORE_E_REFUSED;
    m_answered = true;
    return m_view->AnswerLogin(m_load, userName, password);
  }
  fwResult GetRealm(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_realm, buffer, length); }
  fwResult GetHost(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_host, buffer, length); }

 private:
  ViewObject* m_view;
  uint32_t m_load;
  std::string m_realm;
  std::string m_host;
  bool m_answered = false;
};

// ------------------------------------------------------------ find

// The view's find object (CORE_IID_FINDER): finds a text in the laid-out
// runs of the page, ignoring ASCII case, from the run after the last match
// on (wrapping at the end), and scrolls the match's line to the top.
class FinderObject final : public fwRefCounted<IEngineFinder> {
 public:
  explicit FinderObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~FinderObject() override { m_view->Release(); }

  fwResult Reset() override {
    m_view->m_findRun = -1;
    m_view->m_findOffset = 0;
    return kOk;
  }
  fwResult GetMode(uint8_t* out) override {
    if (!out) return kFail;
    *out = m_view->m_findRun >= 0 ? 1 : 0;
    return kOk;
  }
  fwResult SetParam(uintptr_t value) override {
    m_view->m_findParam = value;
    return kOk;
  }
  fwResult Find(const char16_t* text) override {
    if (!text || !*text) return kFail;
    if (!m_view->EnsureLayout()) return CORE_E_NOT_FOUND;
    const std::u16string needle = Fold(text);
    const auto& runs = m_view->m_layout.runs;
    const size_t count = runs.size();
    for (size_t step = 1; step <= count; ++step) {
      const size_t i = size_t((int64_t(m_view->m_findRun) + int64_t(step)) % int64_t(count));
      if (Fold(runs[i].text).find(needle) == std::u16string::npos) continue;
      m_view->m_findRun = int32_t(i);
      m_view->m_scrollY = int32_t(double(runs[i].y) * m_view->m_scale);
      m_view->ClampScroll();
      m_view->Redraw();
      return kOk;
    }
    return CORE_E_NOT_FOUND;
  }
  fwResult FindNext(const char16_t* text, uint8_t matchCase, int32_t direction, uint8_t wrap) override {
    if (!text || !*text) return kFail;
    if (!m_view->EnsureLayout()) return CORE_E_NOT_FOUND;
    const std::vector<cvTextMark> all = Matches(text, matchCase);
    if (all.empty()) return CORE_E_NOT_FOUND;
    const bool hasCurrent = m_view->m_findRun >= 0;
    const auto before = [&](const cvTextMark& m) {
      return m.run < m_view->m_findRun || (m.run == m_view->m_findRun && m.offset < m_view->m_findOffset);
    };
    const auto after = [&](const cvTextMark& m) {
      return m.run > m_view->m_findRun || (m.run == m_view->m_findRun && m.offset > m_view->m_findOffset);
    };
    const cvTextMark* found = nullptr;
    if (direction == 1) {
      for (const cvTextMark& m : all) {
        if (!hasCurrent || after(m)) {
          found = &m;
          break;
        }
      }
      if (!found && wrap) found = &all.front();
    } else {
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!hasCurrent || before(*it)) {
          found = &*it;
          break;
        }
      }
      if (!found && wrap) found = &all.back();
    }
    if (!found) return CORE_E_NOT_FOUND;
    const cvTextMark match = *found;
    m_view->m_findRun = match.run;
    m_view->m_findOffset = match.offset;
    m_view->SetMarks({match}, true);
    ScrollToRun(m_view->m_layout.runs[size_t(match.run)]);
    return kOk;
  }
  fwResult FindAll(const char16_t* text, uint8_t matchCase, uint8_t highlight, uint8_t scroll,
                   int32_t* count) override {
    if (!count) return kFail;
    *count = 0;
    std::vector<cvTextMark> marks;
    if (text && *text && m_view->EnsureLayout()) marks = Matches(text, matchCase);
    if (!marks.empty()) {
      m_view->m_findRun = marks.front().run;
      m_view->m_findOffset = marks.front().offset;
      if (scroll) ScrollToRun(m_view->m_layout.runs[size_t(marks.front().run)]);
    }
    *count = int32_t(marks.size());
    m_view->SetMarks(std::move(marks), highlight != 0);
    m_view->Redraw();
    return kOk;
  }
  fwResult ClearMarks() override {
    m_view->m_findMarks.clear();
    m_view->Redraw();
    return kOk;
  }
  fwResult GetMarkCount(int32_t* count) override {
    if (!count) return kFail;
    *count = int32_t(m_view->m_findMarks.size());
    return kOk;
  }

 private:
  static std::u16string Fold(std::u16string s) {
    for (char16_t& c : s) {
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    }
    return s;
  }
  // ASCII and Latin-1 capitals to small letters.
  static std::u16string FoldAll(std::u16string s) {
    for (char16_t& c : s) {
      if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = char16_t(c + 32);
    }
    return s;
  }
  // Every occurrence in the laid-out runs, in reading order, without
  // overlaps.
  std::vector<cvTextMark> Matches(const char16_t* text, uint8_t matchCase) const {
    std::vector<cvTextMark> out;
    const std::u16string needle = matchCase ? std::u16string(text) : FoldAll(text);
    if (needle.empty()) return out;
    const auto& runs = m_view->m_layout.runs;
    for (size_t i = 0; i < runs.size(); ++i) {
      const std::u16string hay = matchCase ? runs[i].text : FoldAll(runs[i].text);
      for (size_t at = hay.find(needle); at != std::u16string::npos; at = hay.find(needle, at + needle.size())) {
        out.push_back(cvTextMark{int32_t(i), at, needle.size()});
      }
    }
    return out;
  }
  void ScrollToRun(const cvRun& run) {
    m_view->m_scrollY = int32_t(double(run.y) * m_view->m_scale);
    m_view->ClampScroll();
    m_view->Redraw();
  }
  ViewObject* m_view;
};

// ------------------------------------------------------------ nodes

// The stand-in's own id of its node objects (answered by them only).
constexpr fwClassId kNodeId = 0x20F2u;

// A node of the page shown: a text node (the laid-out run under a point,
// kind 3) or an element (kind 1).
class NodeObject final : public fwRefObject {
 public:
  NodeObject(cvPagePtr page, int32_t kind, int32_t element, const cvRun* run)
      : page(std::move(page)), kind(kind), element(element) {
    if (run) {
      textBegin = run->textBegin;
      textEnd = run->textEnd;
    }
  }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = id == kNodeId ? this : nullptr;
    return *out ? kOk : kFail;
  }
  static NodeObject* From(IBase* object) {
    void* out = nullptr;
    if (!object || fw_Failed(object->QueryInterface(kNodeId, &out))) return nullptr;
    return static_cast<NodeObject*>(out);
  }

  cvPagePtr page;
  int32_t kind;
  int32_t element;
  size_t textBegin = 0, textEnd = 0;  // a text node's part of the page text
};

// The view's nodes (CORE_IID_NODES) over its laid-out page: the run under a
// page point (positions at the current scale), the innermost element whose
// text holds it, and the elements above; rectangles are the union of the
// runs that show an element's text. The stand-in has no focus.
class NodesObject final : public fwRefCounted<IEngineNodes> {
 public:
  explicit NodesObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~NodesObject() override { m_view->Release(); }

  fwResult GetNodeAt(int32_t x, int32_t y, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (!m_view->EnsureLayout() || !(m_view->m_scale > 0.0f)) return CORE_E_NOT_FOUND;
    const cvRun* run = m_view->m_layout.RunAt(int32_t(double(x) / m_view->m_scale),
                                              int32_t(double(y) / m_view->m_scale));
    if (!run) return CORE_E_NOT_FOUND;
    const cvPage& page = *m_view->m_page;
    int32_t inner = -1;
    size_t innerSize = SIZE_MAX;
    for (size_t i = 0; i < page.elements.size(); ++i) {
      const cvElement& e = page.elements[i];
      if (e.textBegin <= run->textBegin && run->textBegin < e.textEnd && e.textEnd - e.textBegin <= innerSize) {
        inner = int32_t(i);
        innerSize = e.textEnd - e.textBegin;
      }
    }
    return Give(new (std::nothrow) NodeObject(m_view->m_page, 3, inner, run), out);
  }
  fwResult GetNodeKind(IBase* node, int32_t* out) override {
    NodeObject* n = NodeObject::From(node);
    if (!n || !out) return kFail;
    *out = n->kind;
    return kOk;
  }
  fwResult IsBlock(IBase* node, uint8_t* out) override {
    NodeObject* n = NodeObject::From(node);
    if (!n || !out) return kFail;
    *out = n->kind == 1 && cv_IsBlockElement(n->page->elements[size_t(n->element)]) ? 1 : 0;
    return kOk;
  }
  fwResult GetNodeRect(IBase* node, fwRect* out) override {
    NodeObject* n = NodeObject::From(node);
    if (!n && node && out) {
      // An element of the document model: its geometry at the view's layout.
      void* geometry = nullptr;
      if (fw_Failed(node->QueryInterface(CORE_IID_GEOMETRY, &geometry)) || !geometry) return kFail;
      auto* g = static_cast<IEngineGeometry*>(geometry);
      g->AddRef();
      fwResult r = g->GetRect(1, out);
      g->Release();
      return r;
    }
    if (!n || !out || n->page != m_view->m_page || !m_view->EnsureLayout()) return kFail;
    size_t begin = n->textBegin, end = n->textEnd;
    if (n->kind == 1) {
      const cvElement& e = n->page->elements[size_t(n->element)];
      begin = e.textBegin;
      end = e.textEnd;
    }
    const cvLayout& layout = m_view->m_layout;
    bool any = false;
    fwRect all;
    for (const cvRun& run : layout.runs) {
      if (run.textEnd <= begin || run.textBegin >= end) continue;
      fwRect r(run.x, run.y, run.x + run.width, run.y + run.height);
      all = any ? fwRect(std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                         std::max(all.bottom, r.bottom))
                : r;
      any = true;
    }
    if (!any) return CORE_E_NOT_FOUND;
    const double s = m_view->m_scale;
    *out = fwRect(int32_t(std::floor(all.left * s)), int32_t(std::floor(all.top * s)),
                  int32_t(std::ceil(all.right * s)), int32_t(std::ceil(all.bottom * s)));
    return kOk;
  }
  fwResult GetParentNode(IBase* node, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    NodeObject* n = NodeObject::From(node);
    if (!n) return kFail;
    const int32_t parent = n->kind == 3 ? n->element : n->page->elements[size_t(n->element)].parent;
    if (parent < 0) return CORE_E_NOT_FOUND;
    return Give(new (std::nothrow) NodeObject(n->page, 1, parent, nullptr), out);
  }
  // The focused field's rectangle in page positions at the view's scale.
  fwResult GetFocusedRect(fwRect* out) override {
    if (!out) return kFail;
    if (m_view->m_focusField < 0 || !m_view->m_page) return CORE_E_NOT_FOUND;
    std::vector<fwRect> runs;
    if (!cv_ElementRuns(m_view->m_page.get(), size_t(m_view->m_focusField), &runs)) return CORE_E_NOT_FOUND;
    *out = runs.front();
    return kOk;
  }
  fwResult CancelSelection(int32_t) override { return kOk; }

 private:
  fwResult Give(NodeObject* node, IBase** out) {
    if (!node) return kFail;
    node->SetOwner(m_owner);
    node->AddRef();
    *out = node;
    return kOk;
  }
  ViewObject* m_view;
};

// ------------------------------------------------------------ blocks

// Page rectangles (at the view's scale) of the words that show the text from
// `begin` to `end`: their union, or false when no word shows any of it.
bool TextRect(const cvLayout& layout, double scale, size_t begin, size_t end, fwRect* out) {
  bool any = false;
  fwRect all;
  for (const cvRun& run : layout.runs) {
    if (run.textEnd <= begin || run.textBegin >= end || begin >= end) continue;
    for (const cvWord& word : run.words) {
      if (word.textEnd <= begin || word.textBegin >= end) continue;
      fwRect r(word.x, run.y, word.x + word.width, run.y + run.height);
      all = any ? fwRect(std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                         std::max(all.bottom, r.bottom))
                : r;
      any = true;
    }
  }
  if (!any) return false;
  *out = fwRect(int32_t(std::floor(all.left * scale)), int32_t(std::floor(all.top * scale)),
                int32_t(std::ceil(all.right * scale)), int32_t(std::ceil(all.bottom * scale)));
  return true;
}

// Whether a page point (at the view's scale) lies on a word showing the
// text from `begin` to `end`, or in the gap before such a word on its line.
bool TextHolds(const cvLayout& layout, double scale, size_t begin, size_t end, double x, double y) {
  for (const cvRun& run : layout.runs) {
    if (run.textEnd <= begin || run.textBegin >= end || begin >= end) continue;
    if (y < run.y * scale || y >= (run.y + run.height) * scale) continue;
    int32_t left = run.x;
    for (const cvWord& word : run.words) {
      const int32_t right = word.x + word.width;
      if (word.textEnd > begin && word.textBegin < end && x >= left * scale && x < right * scale) return true;
      left = right;
    }
  }
  return false;
}

// A page block (CORE_IID_BLOCK) of the page its view showed when it was
// found: an element index into that page, measured anew at every call.
class BlockObject final : public fwRefCounted<IEngineBlock> {
 public:
  BlockObject(ViewObject* view, cvPagePtr page, int32_t element)
      : m_view(view), m_page(std::move(page)), m_element(element) {
    m_view->AddRef();
  }
  ~BlockObject() override { m_view->Release(); }

  fwResult GetRect(fwRect* out) override {
    if (!out) return kFail;
    fwRect page;
    if (!Measure(Element(), &page)) return CORE_E_NOT_FOUND;
    *out = fwRect(Narrow(int64_t(page.left) - m_view->m_scrollX), Narrow(int64_t(page.top) - m_view->m_scrollY),
                  Narrow(int64_t(page.right) - m_view->m_scrollX), Narrow(int64_t(page.bottom) - m_view->m_scrollY));
    return kOk;
  }
  fwResult GetPartAt(int32_t x, int32_t y, int32_t* index) override {
    if (!index) return kFail;
    *index = -1;
    if (!Shown()) return CORE_E_NOT_FOUND;
    const double px = double(x) + m_view->m_scrollX, py = double(y) + m_view->m_scrollY;
    const std::vector<int32_t> parts = Parts();
    for (size_t i = 0; i < parts.size(); ++i) {
      const cvElement& e = m_page->elements[size_t(parts[i])];
      if (TextHolds(m_view->m_layout, m_view->m_scale, e.textBegin, e.textEnd, px, py)) {
        *index = int32_t(i);
        break;
      }
    }
    return kOk;
  }
  fwResult GetPartRect(int32_t index, fwRect* out) override {
    if (!out || !Shown()) return CORE_E_NOT_FOUND;
    const std::vector<int32_t> parts = Parts();
    if (index < 0 || size_t(index) >= parts.size()) return CORE_E_NOT_FOUND;
    return Measure(&m_page->elements[size_t(parts[size_t(index)])], out) ? kOk : CORE_E_NOT_FOUND;
  }

 private:
  static int32_t Narrow(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
  // The view still shows the block's page, laid out.
  bool Shown() const { return m_view->m_page == m_page && m_view->EnsureLayout() && m_view->m_scale > 0.0f; }
  const cvElement* Element() const { return &m_page->elements[size_t(m_element)]; }
  bool Measure(const cvElement* e, fwRect* out) const {
    return Shown() && TextRect(m_view->m_layout, m_view->m_scale, e->textBegin, e->textEnd, out);
  }
  // The child elements that show text, in document order.
  std::vector<int32_t> Parts() const {
    std::vector<int32_t> parts;
    fwRect unused;
    for (size_t i = size_t(m_element) + 1; i < m_page->elements.size(); ++i) {
      const cvElement& e = m_page->elements[i];
      if (e.parent != m_element) continue;
      if (TextRect(m_view->m_layout, 1.0, e.textBegin, e.textEnd, &unused)) parts.push_back(int32_t(i));
    }
    return parts;
  }

  ViewObject* m_view;
  cvPagePtr m_page;
  int32_t m_element;
};

// What the hit test hands out: an element of the page shown.
class HitObject final : public fwRefObject {
 public:
  HitObject(ViewObject* view, cvPagePtr page, int32_t element)
      : m_view(view), m_page(std::move(page)), m_element(element) {
    m_view->AddRef();
  }
  ~HitObject() override { m_view->Release(); }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != CORE_IID_BLOCK) return kFail;
    // The nearest block element at or above the element.
    int32_t block = m_element;
    while (block >= 0 && !cv_IsBlockElement(m_page->elements[size_t(block)]))
      block = m_page->elements[size_t(block)].parent;
    if (block < 0) return CORE_E_NOT_FOUND;
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* object = new (std::nothrow) BlockObject(m_view, m_page, block);
    if (!object) return kFail;
    object->SetOwner(m_owner);
    *out = static_cast<IEngineBlock*>(object);
    return kOk;
  }

 private:
  ViewObject* m_view;
  cvPagePtr m_page;
  int32_t m_element;
};

// The view's hit test (CORE_IID_HIT_TEST): the innermost element whose text
// is shown under a point of the window.
class HitTestObject final : public fwRefCounted<IEngineHitTest> {
 public:
  explicit HitTestObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~HitTestObject() override { m_view->Release(); }

  fwResult GetObjectAt(int32_t x, int32_t y, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (!m_view->EnsureLayout() || !(m_view->m_scale > 0.0f)) return CORE_E_NOT_FOUND;
    const double px = double(x) + m_view->m_scrollX, py = double(y) + m_view->m_scrollY;
    const cvPage& page = *m_view->m_page;
    int32_t inner = -1;
    size_t innerSize = SIZE_MAX;
    for (size_t i = 0; i < page.elements.size(); ++i) {
      const cvElement& e = page.elements[i];
      if (e.textEnd <= e.textBegin || e.textEnd - e.textBegin > innerSize) continue;
      if (!TextHolds(m_view->m_layout, m_view->m_scale, e.textBegin, e.textEnd, px, py)) continue;
      inner = int32_t(i);
      innerSize = e.textEnd - e.textBegin;
    }
    if (inner < 0) return CORE_E_NOT_FOUND;
    auto* object = new (std::nothrow) HitObject(m_view, m_view->m_page, inner);
    if (!object) return kFail;
    object->SetOwner(m_owner);
    object->AddRef();
    *out = object;
    return kOk;
  }

 private:
  ViewObject* m_view;
};

// ------------------------------------------------------------------ view

// The views whose windows carry their events to WindowEvent, by the user
// data word of the window (the handler hears only that word).
std::vector<ViewObject*>& PaintedViews() {
  static std::vector<ViewObject*> views;
  return views;
}

ViewObject::ViewObject() {
  m_settings = new (std::nothrow) SettingsObject();
  if (m_settings) m_settings->AddRef();
  m_frame = new (std::nothrow) FrameObject(this);
  if (m_frame) m_frame->AddRef();
}

ViewObject::~ViewObject() {
  if (m_load) {
    LoadPtr load = m_load;
    m_load.reset();
    load->ended = true;
    if (!m_abandoned) EndSession(*load);
    ReleaseWord(load->request);
  }
  if (!m_abandoned) StopResources(m_page);
  if (m_frame) m_frame->Detach();
  ReleaseWord(m_frame);
  ReleaseWord(m_settings);
  ReleaseWord(m_currentRequest);
  ReleaseWord(m_dialog.request);
  if (!m_abandoned) {
    DropSurface();
    DetachWindow();
    ReleaseWord(m_window);
  } else {
    // The library that made these objects is gone: they are only forgotten.
    auto& views = PaintedViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    m_surface = nullptr;
    m_painter.Abandon();
  }
}

void ViewObject::SetPage(cvPagePtr page) {
  if (m_page != page) {
    StopResources(m_page);
    // A refresh belongs to the page that asked for it.
    m_refresh.Cancel();
  }
  m_page = std::move(page);
}

void ViewObject::ResourceArrived(cvResources* from, bool sheet) {
  if (!m_page || m_page->resources.get() != from) return;
  // A style sheet makes the document read again (EnsureLayout), a picture
  // only laid out again.
  if (m_page->document) {
    if (!sheet) m_page->document->Invalidate();
    if (m_handlerSet && !m_held) static_cast<cvIWindow*>(m_window)->InvalidateRect(nullptr, 0);
  }
  if (m_framesPending && m_framesPending == m_page && cv_FramesSettled(*m_page)) {
    // The last frame document of the page arrived: its load is complete.
    m_framesPending.reset();
    AddRef();
    Nav(m_nav.OnFrameLoaded);
    Release();
  }
}

void ViewObject::Abandon() {
  m_abandoned = true;
  m_refresh.Forget();
  if (m_load) {
    m_load->session = nullptr;
    m_load->ended = true;
  }
  m_window = nullptr;
}

fwResult ViewObject::QueryInterface(fwClassId id, void** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (id == CORE_IID_NODES) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* nodes = new (std::nothrow) NodesObject(this);
    if (!nodes) return kFail;
    nodes->SetOwner(m_owner);
    *out = static_cast<IEngineNodes*>(nodes);
    return kOk;
  }
  if (id == CORE_IID_HIT_TEST) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* hits = new (std::nothrow) HitTestObject(this);
    if (!hits) return kFail;
    hits->SetOwner(m_owner);
    *out = static_cast<IEngineHitTest*>(hits);
    return kOk;
  }
  if (id == CORE_IID_FINDER) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* finder = new (std::nothrow) FinderObject(this);
    if (!finder) return kFail;
    finder->SetOwner(m_owner);
    *out = static_cast<IEngineFinder*>(finder);
    return kOk;
  }
  if (id == CORE_IID_DIALOG_REPLY) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* reply = new (std::nothrow) DialogReplyObject(this);
    if (!reply) return kFail;
    reply->SetOwner(m_owner);
    *out = static_cast<IEngineDialogReply*>(reply);
    return kOk;
  }
  if (id != CORE_IID_STANDIN_RAISE) return kFail;
  // A new object: the caller's QueryInterface wrapper adds its reference.
  auto* raise = new (std::nothrow) RaiseObject(this);
  if (!raise) return kFail;
  raise->SetOwner(m_owner);
  *out = static_cast<ICoreStandInRaise*>(raise);
  return kOk;
}

fwResult ViewObject::SetWindow(IBase* window) {
  if (window) window->AddRef();
  DetachWindow();
  ReleaseWord(m_window);
  m_window = window;
  AttachWindow(window);
  return kOk;
}

fwResult ViewObject::Init(int32_t x, int32_t y, int32_t width, int32_t height, const char16_t*,
                          const char16_t* tag) {
  m_rect[0] = x;
  m_rect[1] = y;
  m_rect[2] = width;
  m_rect[3] = height;
  m_tag = U16(tag);
  return kOk;
}

fwResult ViewObject::SetCallbacks(uint32_t kind, const void* table, size_t size) {
  auto copy = [&](auto& target) -> fwResult {
    target = {};
    if (!table) return kOk;
    size_t n = size < sizeof target ? size : sizeof target;
    std::memcpy(&target, table, n);
    return kOk;
  };
  switch (kind) {
    case CORE_TABLE_NAVIGATION: return copy(m_nav);
    case CORE_TABLE_PROGRESS: return copy(m_progress);
    case CORE_TABLE_CONTENT: return copy(m_content);
    case CORE_TABLE_UI_REQUEST: return copy(m_ui);
    case CORE_TABLE_FORM: return copy(m_form);
    case CORE_TABLE_POINTER: return copy(m_pointer);
    case CORE_TABLE_KEY: return copy(m_key);
    case CORE_TABLE_CARET: return copy(m_caret);
    case CORE_TABLE_FRAME_NOTICE: return copy(m_frameNotice);
    case CORE_TABLE_DOWNLOAD: return copy(m_download);
    case CORE_TABLE_SCRIPT_SCROLL: return copy(m_scriptScroll);
    default: return kFail;
  }
}

fwResult ViewObject::GetPageWindow(IBase** out) {
  if (!out) return kFail;
  *out = m_window;
  if (!m_window) return CORE_E_NOT_FOUND;
  m_window->AddRef();
  return kOk;
}

fwResult ViewObject::GetSettings(IEngineSettings** out) {
  if (!out) return kFail;
  *out = m_settings;
  if (!m_settings) return kFail;
  m_settings->AddRef();
  return kOk;
}

fwResult ViewObject::GetHistory(IEngineHistory** out) { return HandOut(new (std::nothrow) HistoryObject(m_history), out); }

fwResult ViewObject::GetMainFrame(IEngineFrame** out) {
  if (!out) return kFail;
  *out = m_frame;
  if (!m_frame) return kFail;
  m_frame->AddRef();
  return kOk;
}

fwResult ViewObject::GoToOffset(int32_t offset) {
  HistoryItemPtr item = m_history->At(offset);
  if (!item) return CORE_E_NOT_FOUND;
  auto* request = new (std::nothrow) RequestObject();
  if (!request) return kFail;
  request->AddRef();
  std::u16string url = cv_ToUtf16(item->url);
  request->SetUrl(url.c_str());
  request->SetPost(item->post);
  // A page that was sent form data asks before it is sent again.
  fwResult r = item->post ? AskResend(request, CORE_LOAD_HISTORY, item) : StartLoad(request, CORE_LOAD_HISTORY, item, false);
  request->Release();
  return r;
}

fwResult ViewObject::GoToEntry(IEngineHistoryEntry* entry) {
  if (!entry) return kFail;
  // Entries are this core's objects; only those of this view's history are
  // gone to.
  int32_t index = m_history->IndexOf(static_cast<HistoryEntryObject*>(entry)->Item());
  if (index < 0) return CORE_E_NOT_FOUND;
  return GoToOffset(index - m_history->current);
}

fwResult ViewObject::CanGoBack(uint8_t* out) {
  if (!out) return kFail;
  *out = m_history->At(-1) ? 1 : 0;
  return kOk;
}

fwResult ViewObject::CanGoForward(uint8_t* out) {
  if (!out) return kFail;
  *out = m_history->At(1) ? 1 : 0;
  return kOk;
}

fwResult ViewObject::ClosePage() {
  StopLoad();
  SetPage(nullptr);
  m_focusField = m_pressField = -1;
  ReleaseWord(m_currentRequest);
  return kOk;
}

// ------------------------------------------------------------ notices

fwResult ViewObject::Nav(coreFrameRoutine routine) {
  return routine ? routine(m_nav.controller, this, m_frame) : kOk;
}

fwResult ViewObject::NavError(coreErrorRoutine routine, int32_t code, int32_t detail, const std::string& text,
                              const std::string& url) {
  if (!routine) return kOk;
  auto* error = new (std::nothrow) ErrorObject(code, detail, text, url);
  if (!error) return kFail;
  error->SetOwner(m_owner);
  error->AddRef();
  fwResult r = routine(m_nav.controller, this, m_frame, error);
  error->Release();
  return r;
}

fwResult ViewObject::Progress(fwResult (*routine)(uintptr_t, IEngineFrame*, uintptr_t), uintptr_t resource) {
  return routine ? routine(m_progress.controller, m_frame, resource) : kOk;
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
  const size_t hash = url.find('#');
  if (fromPage && m_page && hash != std::string::npos && type == CORE_LOAD_NORMAL &&
      m_page->url.substr(0, m_page->url.find('#')) == url.substr(0, hash)) {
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
  } else if (scheme == "file") {
    if (!DevicePath(load->url, &path)) {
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

namespace {

enum class FileRead { kOk, kMissing, kTooLarge };

// The bytes of a file of the device (a device path "/a/b") through the
// library's file layer, at most `limit` of them.
FileRead ReadDeviceFile(const std::string& path, size_t limit, std::string* body) {
  fwComponentEntries* cm = cv_Manager();
  fwComponent* middleware = cm ? cm->Entry(kMiddlewareEntry) : nullptr;
  IBase* object = nullptr;
  if (middleware) middleware->CreateObject(CLSID_FILE, &object);
  auto* file = static_cast<IFile*>(object);
  // The file layer takes a path of two leading slashes as a device path as
  // it stands (one slash would be read under the program folder).
  const std::string devicePath = "/" + path;
  bool opened = file && !fw_Failed(file->Open(devicePath.c_str(), "rb"));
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

}  // namespace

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

bool ViewObject::RaiseDialog(int32_t which, const char16_t* message, const char16_t* second, fwResult* answer,
                             RequestObject* request, int32_t type, HistoryItemPtr target) {
  if (which < 0 || which >= 8 || !m_ui.dialogs[which]) return false;
  // A dialog still open goes unanswered: its load is not sent.
  PendingDialog old = m_dialog;
  m_dialog = PendingDialog();
  m_dialog.open = true;
  if (request) request->AddRef();
  m_dialog.request = request;
  m_dialog.type = type;
  m_dialog.target = std::move(target);
  ReleaseWord(old.request);
  AddRef();
  const fwResult r = m_ui.dialogs[which](m_ui.controller, this, message, second);
  Release();
  if (answer) *answer = r;
  return true;
}

fwResult ViewObject::AskResend(RequestObject* request, int32_t type, HistoryItemPtr target) {
  static const char16_t kQuestion[] =
      u"This page was sent with the data of a form. Send the data again?";
  // The confirm routine of the UI request table (its dialog kind 3).
  constexpr int32_t kConfirm = 1;
  if (!m_ui.dialogs[kConfirm]) return CORE_E_REFUSED;  // nobody to ask: nothing is sent
  RaiseDialog(kConfirm, kQuestion, nullptr, nullptr, request, type, std::move(target));
  return kOk;
}

fwResult ViewObject::ReplyDialog(int32_t answer, const char* text) {
  if (!m_dialog.open) return CORE_E_NOT_FOUND;
  PendingDialog dialog = m_dialog;
  m_dialog = PendingDialog();
  ++m_dialogReplies;
  m_lastReply = answer;
  m_lastReplyText = text ? text : "";
  fwResult r = kOk;
  if (dialog.request) {
    AddRef();
    if (answer == 1) r = StartLoad(dialog.request, dialog.type, dialog.target, false);
    ReleaseWord(dialog.request);
    Release();
  }
  return r;
}

fwResult ViewObject::AnswerSelectList(coreSelectOption* options, uintptr_t cancelled) {
  ++m_selectAnswers;
  m_selectOptions = options;
  m_selectCancelled = cancelled;
  const int32_t field = m_selectField;
  const bool ours = field >= 0 && options == m_selectRecords.data() && m_page && m_page.get() == m_selectPage;
  m_selectField = -1;
  if (!ours || cancelled || size_t(field) >= m_page->elements.size()) return kOk;
  const cvPagePtr page = m_page;
  cvElement& select = page->elements[size_t(field)];
  const bool several = select.Find("multiple") != nullptr;
  int32_t chosen = -1, n = 0;
  for (size_t k = 0; k < m_selectRecords.size(); ++k) {
    const size_t option = m_selectElements[k];
    if (m_selectRecords[k].label) continue;
    const bool on = m_selectRecords[k].selected && !m_selectRecords[k].disabled;
    if (several) {
      if (on) page->elements[option].Set("selected", "");
      else if (page->elements[option].Find("selected")) {
        auto& a = page->elements[option].attributes;
        for (size_t i = 0; i < a.size(); ++i) {
          if (a[i].name == "selected") a.erase(a.begin() + long(i));
        }
      }
    } else if (on && chosen < 0) {
      chosen = n;
      const std::string* v = page->elements[option].Find("value");
      select.Set("value", v ? *v : page->TextOf(page->elements[option]));
      select.Set("selectedindex", std::to_string(n));
    }
    ++n;
  }
  ++page->revision;
  PageChanged();
  return kOk;
}

void ViewObject::OpenSelectList(int32_t index) {
  const cvPagePtr page = m_page;
  if (!page || index < 0 || size_t(index) >= page->elements.size() || !m_frameNotice.OnFrameNotice) return;
  const cvElement& select = page->elements[size_t(index)];
  m_selectRecords.clear();
  m_selectTexts.clear();
  m_selectElements.clear();
  // The value the field holds names its chosen option.
  const std::string current = page->FieldValue(select);
  const std::string* chosenIndex = select.Find("selectedindex");
  const bool several = select.Find("multiple") != nullptr;
  int32_t selection = -1, n = 0;
  for (size_t k = size_t(index) + 1; k < page->elements.size(); ++k) {
    const cvElement& o = page->elements[k];
    int up = o.parent;
    while (up >= 0 && up != index) up = page->elements[size_t(up)].parent;
    if (up < 0) break;
    if (o.tag != "option" && o.tag != "optgroup") continue;
    const bool label = o.tag == "optgroup";
    const std::string* labelText = o.Find("label");
    m_selectTexts.push_back(cv_ToUtf16(label ? (labelText ? *labelText : std::string()) : page->TextOf(o)));
    coreSelectOption record = {};
    record.label = label ? 1 : 0;
    record.disabled = o.Find("disabled") ? 1 : 0;
    record.multiple = several ? 1 : 0;
    if (!label) {
      const std::string* v = o.Find("value");
      const bool on = several ? o.Find("selected") != nullptr
                              : (chosenIndex ? std::to_string(n) == *chosenIndex
                                             : selection < 0 && (v ? *v : page->TextOf(o)) == current);
      record.selected = on ? 1 : 0;
      if (on && selection < 0) selection = int32_t(m_selectRecords.size());
      ++n;
    }
    m_selectRecords.push_back(record);
    m_selectElements.push_back(k);
  }
  if (m_selectRecords.empty()) return;
  for (size_t k = 0; k < m_selectRecords.size(); ++k) m_selectRecords[k].text = m_selectTexts[k].c_str();
  m_selectField = index;
  m_selectPage = page.get();
  AddRef();
  m_frameNotice.OnFrameNotice(m_frameNotice.controller, reinterpret_cast<uintptr_t>(m_selectRecords.data()),
                              m_selectRecords.size(), uintptr_t(intptr_t(selection)));
  Release();
}

void ViewObject::ToggleField(int32_t index) {
  const cvPagePtr page = m_page;
  if (!page || index < 0 || size_t(index) >= page->elements.size()) return;
  cvElement& e = page->elements[size_t(index)];
  const std::string* type = e.Find("type");
  const bool radio = type && cv_SameNoCase(*type, "radio");
  auto clear = [](cvElement& x) {
    auto& a = x.attributes;
    for (size_t i = a.size(); i-- > 0;) {
      if (a[i].name == "checked") a.erase(a.begin() + long(i));
    }
  };
  if (!radio) {
    if (e.Find("checked")) clear(e);
    else e.Set("checked", "");
  } else if (!e.Find("checked")) {
    // The other buttons of its group (same name, same form) go off.
    const std::string* name = e.Find("name");
    const int form = page->FormOf(size_t(index));
    for (size_t k = 0; name && !name->empty() && k < page->elements.size(); ++k) {
      cvElement& o = page->elements[k];
      const std::string* t = o.Find("type");
      const std::string* n = o.Find("name");
      if (k != size_t(index) && o.tag == "input" && t && cv_SameNoCase(*t, "radio") && n && *n == *name &&
          page->FormOf(k) == form)
        clear(o);
    }
    e.Set("checked", "");
  }
  ++page->revision;
  PageChanged();
}

void ViewObject::AskLogin(const LoadPtr& load) {
  // The challenge the refusal carried.
  cvPage head;
  head.headers = load->headers;
  const bool proxy = load->status == 407;
  std::string challenge;
  head.Header(proxy ? "Proxy-Authenticate" : "WWW-Authenticate", &challenge);
  const size_t blank = challenge.find_first_of(" \t");
  const std::string scheme = challenge.substr(0, blank);
  std::string realm;
  const std::string lower = cv_Lower(challenge);
  size_t at = lower.find("realm=");
  if (at != std::string::npos) {
    at += 6;
    if (at < challenge.size() && challenge[at] == '"') {
      const size_t end = challenge.find('"', at + 1);
      realm = challenge.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    } else {
      realm = challenge.substr(at, challenge.find_first_of(", \t", at) - at);
    }
  }
  std::string host = load->finalUrl;
  const size_t start = host.find("://");
  host = start == std::string::npos ? std::string() : host.substr(start + 3);
  host = host.substr(0, host.find_first_of("/?#"));
  const size_t userAt = host.rfind('@');
  if (userAt != std::string::npos) host = host.substr(userAt + 1);

  auto* login = new (std::nothrow) LoginObject(this, load->id, realm, host);
  if (!login) {
    AnswerLogin(load->id, nullptr, nullptr);
    return;
  }
  login->SetOwner(m_owner);
  login->AddRef();
  load->loginAsked = true;
  if (m_progress.OnAuthRequest) {
    const coreLoginChallenge record = {realm.c_str(), host.c_str(), scheme.c_str(), proxy ? 1u : 0u};
    m_progress.OnAuthRequest(m_progress.controller, m_frame, reinterpret_cast<uintptr_t>(&record),
                             reinterpret_cast<uintptr_t>(static_cast<IEngineLoginRequest*>(login)));
  }
  // Unless the controller kept it, the login goes unanswered: the load ends.
  login->Release();
}

fwResult ViewObject::AnswerLogin(uint32_t loadId, const char* user, const char* password) {
  LoadPtr load = m_load;
  if (!load || load->id != loadId || load->ended || !load->loginAsked) return CORE_E_NOT_FOUND;
  load->loginAsked = false;
  if (user && load->session) {
    // The network sends the request again with them (and keeps them in its
    // authentication store for the next request of the realm).
    if (!fw_Failed(load->session->SetCredentials(user, password ? password : ""))) return kOk;
  }
  // No login: the refusal is the page.
  AddRef();
  EndSession(*load);
  if (Current(load)) {
    if (load->status < 400) load->status = 401;
    if (Head(load)) Finish(load);
  }
  Release();
  return kOk;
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

// A page read from a load's body in its charset.
cvPagePtr MakePage(const Load& load, const std::string& defaultCharset, const cvDocumentSettings& settings,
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
  page->body = load.body;
  std::string charset = cv_ContentTypeCharset(load.contentType);
  if (charset.empty()) charset = cv_DeclaredCharset(load.body);
  // Undeclared bytes: the converter's reading of them decides (UTF-8 when
  // they are), the default charset only where it cannot tell.
  if (charset.empty()) charset = cv_GuessCharset(load.body);
  if (charset.empty()) charset = defaultCharset;
  if (charset.empty()) charset = "utf-8";
  page->charset = charset;
  std::string text = cv_DecodeText(load.body, charset);
  int32_t kind = KindOfType(load.contentType);
  if (kind == 0x1001) {
    // Plain text: shown as it is, its lines kept.
    std::string escaped = "<pre>\n";
    for (char c : text) {
      if (c == '<') escaped += "&lt;";
      else if (c == '&') escaped += "&amp;";
      else escaped.push_back(c);
    }
    cv_ParseMarkup(escaped + "</pre>", *page, cv_Serials(), settings, fonts);
  } else if ((kind & 0xF00) != 0x800) {
    cv_ParseMarkup(text, *page, cv_Serials(), settings, fonts);
  }
  return page;
}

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
    std::string target = cv_ResolveUrl(m_page->url, *href);
    auto* request = new (std::nothrow) RequestObject();
    if (!request) return kFail;
    request->AddRef();
    std::u16string url = cv_ToUtf16(target);
    request->SetUrl(url.c_str());
    std::u16string referer = cv_ToUtf16(m_page->url);
    if (cv_IsNetworkUrl(m_page->url)) request->SetHeader(u"Referer", referer.c_str());
    fwResult r = StartLoad(request, CORE_LOAD_NORMAL, nullptr, true);
    request->Release();
    return r;
  }
  return CORE_E_NOT_FOUND;
}

// ---------------------------------------------------------------- drawing

int32_t ViewObject::FontPixels() const {
  int32_t height = kDefaultFontHeight;
  if (m_settings) {
    int32_t pushed = 0;
    if (!fw_Failed(m_settings->GetInt2(CORE_SETTING_FONT_HEIGHT, &pushed)) && pushed > 0) height = pushed;
  }
  const double px = double(height) * double(m_textZoom);
  return px < 1.0 ? 1 : px > 199.0 ? 199 : int32_t(std::lround(px));
}

int32_t ViewObject::LayoutWidth() const {
  int32_t width = 0, height = 0;
  if (m_settings && !fw_Failed(m_settings->GetSize(CORE_SETTING_LAYOUT_SIZE, &width, &height)) && width > 0)
    return width > 0x100000 ? 0x100000 : width;
  return m_rect[2] > 0 ? m_rect[2] : kDefaultWidth;
}

cvDocumentSettings ViewObject::DocumentSettings() const {
  cvDocumentSettings settings;
  settings.fontPx = FontPixels();
  settings.viewWidth = LayoutWidth();
  settings.viewHeight = m_rect[3] > 0 ? m_rect[3] : settings.viewWidth;
  uint8_t handheld = 0;
  settings.handheld = m_settings && !fw_Failed(m_settings->GetBool(CORE_SETTING_HANDHELD_MEDIA, &handheld)) && handheld;
  return settings;
}

bool ViewObject::EnsureLayout() {
  const cvPainter::MeasuringScope measuring(&m_painter);
  const int32_t width = LayoutWidth(), font = FontPixels();
  if (!m_page || !m_page->document) {
    m_layout = cvLayout();
    m_layoutPage = nullptr;
    m_layoutKeep.reset();
    return false;
  }
  // The document follows the view's font size, media and size.
  const cvDocumentSettings settings = DocumentSettings();
  const cvDocumentSettings& has = m_page->document->Settings();
  const bool restyle = has.fontPx != settings.fontPx || has.handheld != settings.handheld;
  if (restyle || m_page->document->SheetsOutOfDate()) {
    if (!m_page->Restyle(settings, &m_painter)) {
      if (restyle) return false;
      // The sheets that arrived cannot be taken: the document stays as read.
      m_page->document->SheetsTaken();
    }
    m_layoutPage = nullptr;
  } else if (m_page->document->SetViewSize(settings.viewWidth, settings.viewHeight, &m_painter)) {
    m_layoutPage = nullptr;
  }
  if (m_layoutPage == m_page.get() && m_layoutWidth == width && m_layoutFont == font &&
      m_layoutRevision == m_page->revision && m_layoutDocument == m_page->document.get() &&
      m_page->document->LaidOutBy(&m_painter, width))
    return true;
  if (!m_painter.Layout(*m_page, width, &m_layout)) {
    m_layoutPage = nullptr;
    m_layoutKeep.reset();
    return false;
  }
  m_layoutPage = m_page.get();
  m_layoutKeep = m_page;
  m_layoutWidth = width;
  m_layoutFont = font;
  m_layoutRevision = m_page->revision;
  m_layoutDocument = m_page->document.get();
  return true;
}

cvColor ViewObject::Background() const {
  cvColor colour = CV_WHITE;
  if (m_page && m_page->document && m_page->document->Background(&colour)) return colour;
  return CV_WHITE;
}

fwResult ViewObject::GetDocumentSize(int32_t* width, int32_t* height) {
  if (!width || !height) return kFail;
  *width = *height = 0;
  if (!EnsureLayout()) return kOk;
  *width = int32_t(std::ceil(double(m_layout.width) * m_scale));
  *height = int32_t(std::ceil(double(m_layout.height) * m_scale));
  return kOk;
}

void ViewObject::ClampScroll() {
  int32_t w = 0, h = 0;
  GetDocumentSize(&w, &h);
  const int32_t maxX = std::max(0, w - m_rect[2]), maxY = std::max(0, h - m_rect[3]);
  m_scrollX = std::clamp(m_scrollX, 0, maxX);
  m_scrollY = std::clamp(m_scrollY, 0, maxY);
}

fwResult ViewObject::ScrollBy(int32_t dx, int32_t dy) {
  const int32_t x = m_scrollX, y = m_scrollY;
  m_scrollX = int32_t(std::clamp<int64_t>(int64_t(m_scrollX) + dx, 0, INT32_MAX));
  m_scrollY = int32_t(std::clamp<int64_t>(int64_t(m_scrollY) + dy, 0, INT32_MAX));
  ClampScroll();
  if (m_scrollX != x || m_scrollY != y) Redraw();
  return kOk;
}

void ViewObject::Redraw() {
  if (!m_handlerSet || m_held) return;
  auto* window = static_cast<cvIWindow*>(m_window);
  window->InvalidateRect(nullptr, 0);
  window->Update();
}

void ViewObject::RenderInto(cvICanvas* canvas, const fwRect& pageRect, int32_t x, int32_t y) {
  // The layout first: style sheets that arrived may change the background.
  const bool laidOut = EnsureLayout();
  const cvColor background = Background();
  if (!laidOut) {
    // Nothing to lay out (no page, "about:blank"): the background alone.
    static const cvPage kEmpty;
    m_painter.Paint(canvas, kEmpty, cvLayout(), m_scale, background, pageRect, x, y);
    return;
  }
  m_painter.Paint(canvas, *m_page, m_layout, m_scale, background, pageRect, x, y, DrawnMarks());
  fwRect box;
  if (KeyFocusBox(&box)) cv_DrawFocusRing(canvas, box, m_scale, pageRect, x, y);
}

fwResult ViewObject::PaintRect(IBase* canvas, const fwRect* pageRect, int32_t x, int32_t y) {
  if (!canvas || !pageRect) return kFail;
  RenderInto(static_cast<cvICanvas*>(canvas), *pageRect, x, y);
  return kOk;
}

fwResult ViewObject::SetSurface(IBase* object) {
  cvSurface* surface = cvSurface::From(object);
  if (object && !surface) return kFail;
  if (surface == m_surface) return kOk;
  DropSurface();
  if (!surface) return kOk;
  surface->AddRef();
  surface->Attach(this);
  m_surface = surface;
  return kOk;
}

fwResult ViewObject::DropSurface() {
  cvSurface* surface = m_surface;
  m_surface = nullptr;
  if (!surface) return kOk;
  surface->Detach(this);
  surface->Release();
  return kOk;
}

void ViewObject::AttachWindow(IBase* window) {
  void* probe = nullptr;
  if (!window || fw_Failed(window->QueryInterface(CLSID_WINDOW, &probe)) || !probe) return;
  auto* w = static_cast<cvIWindow*>(window);
  uintptr_t data = 0;
  w->GetProperty(CV_WINDOW_PROP_USER_DATA, &data);
  if (fw_Failed(w->SetEventHandler(&ViewObject::WindowEvent))) return;
  m_windowData = data;
  m_handlerSet = true;
  PaintedViews().push_back(this);
}

void ViewObject::DetachWindow() {
  auto& views = PaintedViews();
  views.erase(std::remove(views.begin(), views.end(), this), views.end());
  if (!m_handlerSet) return;
  m_handlerSet = false;
  // The window may be shared by a newer view: it keeps its handler then.
  for (ViewObject* v : views) {
    if (v->m_window == m_window) return;
  }
  static_cast<cvIWindow*>(m_window)->SetEventHandler(nullptr);
}

void ViewObject::Paint(const fwRect& update) {
  if (m_held || !m_handlerSet) return;
  fwRect client;
  auto* window = static_cast<cvIWindow*>(m_window);
  if (fw_Failed(window->GetClientRect(&client))) return;
  // The update rectangle in window positions, within the client area.
  fwRect area(std::max(update.left, 0), std::max(update.top, 0), std::min(update.right, client.Width()),
              std::min(update.bottom, client.Height()));
  if (area.IsRectEmpty()) return;
  auto* canvas = static_cast<cvICanvas*>(cv_CreateLibraryObject(CLSID_CANVAS));
  if (!canvas) return;
  if (!fw_Failed(canvas->BeginPaint(m_window, 0))) {
    const fwRect page(area.left + m_scrollX, area.top + m_scrollY, area.right + m_scrollX, area.bottom + m_scrollY);
    RenderInto(canvas, page, area.left, area.top);
    canvas->EndPaint();
  }
  canvas->Release();
}

fwResult ViewObject::Pointer(uint32_t id, uintptr_t word) {
  int which = id == EV_MOUSE_DOWN ? 0 : id == EV_MOUSE_MOVE ? 1 : id == EV_MOUSE_UP ? 2 : 3;
  const int32_t x = int16_t(uint16_t(word & 0xFFFFu)), y = int16_t(uint16_t((word >> 16) & 0xFFFFu));
  coreWords3Routine routine = m_pointer.OnPointer[which];
  if (!routine) return FW_E_EVT_PROCESS_DEF_HANDLER;
  // The core takes a press on a link or a form field; plain text it leaves
  // to the caller.
  uintptr_t handled = 0;
  int32_t link = 0, field = -1;
  // The page the link and field numbers belong to.
  const cvPagePtr shown = m_page;
  if (EnsureLayout() && m_scale > 0.0f) {
    const int32_t px = int32_t(std::floor((double(x) + m_scrollX) / m_scale));
    const int32_t py = int32_t(std::floor((double(y) + m_scrollY) / m_scale));
    const cvRun* run = m_layout.RunAt(px, py);
    link = run ? run->link : 0;
    field = FieldOfRun(run);
    handled = (link || field >= 0) ? 1 : 0;
  }
  if (which == 0) {
    // A press in a scrolled box is the core's: its drag moves the box.
    m_pressBox = m_page && m_page->document ? BoxAt(x, y, 0, 0) : nullptr;
    if (m_pressBox) m_boxDocument = m_page->document;
    if (m_pressBox) handled = 1;
    DropKeyFocus();
    m_pressLink = link;
    m_pressField = field;
    DragEnd();
    m_drag.pressed = true;
    m_drag.pressX = m_drag.lastX = x;
    m_drag.pressY = m_drag.lastY = y;
    m_drag.box = m_pressBox != nullptr;
  }
  AddRef();
  fwResult answer = routine(m_pointer.controller, handled, uintptr_t(intptr_t(x)), uintptr_t(intptr_t(y)));
  if (which == 0 && m_drag.pressed) {
    // The view answers 1 when it runs its own gestures on this press.
    coreWords3Routine viewGestures = m_pointer.Query[2];
    m_drag.own = handled || !viewGestures ||
                 viewGestures(m_pointer.controller, uintptr_t(intptr_t(x)), uintptr_t(intptr_t(y)), 0) != 1;
  } else if (which == 1 && m_drag.pressed && m_drag.own) {
    DragMove(x, y);
  }
  bool dragged = false;
  if (which == 2) {
    dragged = m_drag.moving;
    if (m_drag.pressed && m_drag.own) DragMove(x, y);
    DragEnd();
  }
  if (which == 2) {
    // A release where the press was is a tap, unless the caller moved the
    // page meanwhile: it follows a link, focuses a text field, submits a
    // form, or (anywhere else) ends the editing of the focused field.
    const int32_t pressedLink = m_pressLink, pressedField = m_pressField;
    m_pressLink = 0;
    m_pressField = -1;
    coreWords3Routine scrolling = m_pointer.Query[0];
    const bool tap = !dragged && !(scrolling && scrolling(m_pointer.controller, 0, 0, 0) == 1);
    // The routines may have shown another page meanwhile: then the numbers
    // mean nothing.
    const cvPagePtr page = m_page;
    if (tap && page && page == shown) {
      if (link && link == pressedLink) {
        if (m_focusField >= 0) BlurField();
        FollowLink(link);
      } else if (field >= 0 && field == pressedField && !page->elements[size_t(field)].Find("disabled")) {
        ActivateField(field);
      } else if (m_focusField >= 0 && field != m_focusField) {
        // Anywhere else (a disabled field too) ends the editing.
        BlurField();
      }
      TapDone();
    }
  }
  Release();
  return fw_Failed(answer) ? FW_E_EVT_PROCESS_DEF_HANDLER : answer;
}

void ViewObject::ActivateField(int32_t field) {
  const cvPagePtr page = m_page;
  if (!page || field < 0 || size_t(field) >= page->elements.size()) return;
  const cvElement& e = page->elements[size_t(field)];
  const cvFieldKind kind = cv_FieldKind(e);
  const std::string* type = e.Find("type");
  const bool file = kind == CV_FIELD_OTHER && type && cv_SameNoCase(*type, "file");
  if (cv_IsEditableKind(kind) || file) {
    // A read-only field is not edited: the tap ends any editing. A file
    // input takes the path the user picks through the editing.
    if (!e.Find("readonly")) FocusField(field);
    else if (m_focusField >= 0) BlurField();
    return;
  }
  if (m_focusField >= 0) BlurField();
  const int form = page->FormOf(size_t(field));
  if (m_page != page) {
  } else if (kind == CV_FIELD_CHECK) {
    ToggleField(field);
  } else if (kind == CV_FIELD_SELECT) {
    OpenSelectList(field);
  } else if (kind == CV_FIELD_SUBMIT && form >= 0) {
    SubmitForm(form, field, field);
  }
}

// ------------------------------------------------------------- key focus

bool ViewObject::KeyFocusBox(fwRect* box) {
  if (m_keyFocus.Empty() || !m_page || m_keyFocusPage.lock() != m_page) return false;
  if (!EnsureLayout()) return false;
  return cv_FocusBox(m_layout, m_keyFocus, box);
}

bool ViewObject::MoveKeyFocus(bool forward) {
  if (!m_page || !EnsureLayout() || !(m_scale > 0.0f)) return false;
  const std::vector<cvFocusTarget> targets = cv_FocusTargets(*m_page, m_layout);
  int current = -1;
  if (m_keyFocusPage.lock() == m_page) {
    for (size_t i = 0; i < targets.size(); ++i) {
      if (targets[i].Same(m_keyFocus)) current = int(i);
    }
  }
  // What the view shows, in page rows at scale 1.
  const int32_t top = int32_t(std::floor(double(m_scrollY) / m_scale));
  const int32_t bottom = int32_t(std::ceil(double(m_scrollY + std::max(1, m_rect[3])) / m_scale));
  const int next = cv_StepFocus(targets, current, forward, top, bottom);
  if (next < 0) return false;
  m_keyFocus = targets[size_t(next)];
  m_keyFocusPage = m_page;
  // The new one wholly in sight where it fits, its top first.
  const fwRect& box = m_keyFocus.box;
  const int32_t boxTop = int32_t(std::floor((box.top - kCvFocusWidth) * double(m_scale)));
  const int32_t boxBottom = int32_t(std::ceil((box.bottom + kCvFocusWidth) * double(m_scale)));
  int32_t dy = 0;
  if (boxBottom > m_scrollY + m_rect[3]) dy = boxBottom - (m_scrollY + m_rect[3]);
  if (boxTop < m_scrollY + dy) dy = boxTop - m_scrollY;
  if (dy == 0 || !ScrollPage(0, dy)) Redraw();
  return true;
}

void ViewObject::DropKeyFocus() {
  if (m_keyFocus.Empty()) return;
  const bool shown = m_keyFocusPage.lock() == m_page;
  m_keyFocus = cvFocusTarget();
  m_keyFocusPage.reset();
  if (shown) Redraw();
}

bool ViewObject::ActivateKeyFocus() {
  if (m_keyFocus.Empty() || !m_page || m_keyFocusPage.lock() != m_page) return false;
  const cvFocusTarget target = m_keyFocus;
  if (target.link > 0) {
    if (m_focusField >= 0) BlurField();
    FollowLink(target.link);
  } else if (size_t(target.field) < m_page->elements.size() &&
             !m_page->elements[size_t(target.field)].Find("disabled")) {
    ActivateField(target.field);
  }
  return true;
}

namespace {
// How far a pressed pointer moves, on either axis, before the press is a
// drag rather than a tap.
constexpr int32_t kTapDistance = 10;
// What an arrow key moves the page, and a wheel's notch (of 120).
constexpr int32_t kLineStep = 40;
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kWheelStep = 3 * kLineStep;
}  // namespace

bool ViewObject::ScrollPage(int32_t dx, int32_t dy) {
  int32_t w = 0, h = 0;
  GetDocumentSize(&w, &h);
  const int64_t maxX = std::max(0, w - m_rect[2]), maxY = std::max(0, h - m_rect[3]);
  const int64_t toX = std::clamp<int64_t>(int64_t(m_scrollX) + dx, 0, maxX);
  const int64_t toY = std::clamp<int64_t>(int64_t(m_scrollY) + dy, 0, maxY);
  const int32_t stepX = int32_t(m_scrollX - toX), stepY = int32_t(m_scrollY - toY);
  if (stepX == 0 && stepY == 0) return false;
  const coreScriptScrollTable& route = m_scriptScroll;
  if (route.OnScroll[0] && route.OnScroll[1] && route.OnScroll[2]) {
    // The view moves its picture and tells the engine where the page is.
    AddRef();
    route.OnScroll[0](route.controller, 0, 0);
    route.OnScroll[1](route.controller, uintptr_t(intptr_t(stepX)), uintptr_t(intptr_t(stepY)));
    route.OnScroll[2](route.controller, 0, 0);
    Release();
  } else {
    ScrollBy(-stepX, -stepY);
  }
  return true;
}

bool ViewObject::ScrollKey(uint32_t key) {
  if (!m_page) return false;
  // Steps of the page and of a box: a line for the arrows; for space a
  // view's height less a line (a line of the last view stays in sight);
  // for the page keys the whole height, a box's own in a box.
  const int32_t view = std::max(1, m_rect[3]);
  int32_t dx = 0, dy = 0, boxStep = 0;
  switch (key) {
    case KC_UP: dy = -kLineStep; break;
    case KC_DOWN: dy = kLineStep; break;
    case KC_LEFT: dx = -kLineStep; break;
    case KC_RIGHT: dx = kLineStep; break;
    case KC_SPACE: dy = std::max(kLineStep, m_rect[3] - kLineStep), boxStep = 1; break;
    case KC_PAGE_UP: dy = -view, boxStep = -1; break;
    case KC_PAGE_DOWN: dy = view, boxStep = 1; break;
    default: return false;
  }
  // A box at its end in that direction leaves the key to the page.
  if (litehtml::element* box = KeyBox()) {
    const int32_t height = std::max(1, int32_t(std::lround(box->get_position().height * double(m_scale))));
    if (ScrollBoxBy(box, dx, boxStep ? boxStep * height : dy)) return true;
  }
  ScrollPage(dx, dy);
  return true;
}

void ViewObject::Wheel(int32_t delta, int32_t x, int32_t y) {
  // A turn away from the user (positive) shows what is above.
  const auto dy = int32_t(std::clamp<int64_t>(-int64_t(delta) * kWheelStep / kWheelNotch, -(int64_t(1) << 24),
                                              int64_t(1) << 24));
  // A box under the pointer that can still move that way takes the turn.
  if (litehtml::element* box = BoxAt(x, y, 0, dy)) {
    if (ScrollBoxBy(box, 0, dy)) return;
  }
  ScrollPage(0, dy);
}

litehtml::element* ViewObject::BoxAt(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  if (!EnsureLayout() || !(m_scale > 0.0f)) return nullptr;
  const auto px = int32_t(std::floor((double(x) + m_scrollX) / m_scale));
  const auto py = int32_t(std::floor((double(y) + m_scrollY) / m_scale));
  return m_page->document->ScrollBoxAt(px, py, dx, dy);
}

bool ViewObject::ScrollBoxBy(litehtml::element* box, int32_t dx, int32_t dy) {
  if (!box || !m_page || !m_page->document || !(m_scale > 0.0f)) return false;
  // View pixels to page pixels at scale 1, a move of at least one.
  const auto toPage = [&](int32_t d) {
    if (d == 0) return 0;
    const auto p = int32_t(std::lround(double(d) / m_scale));
    return p != 0 ? p : (d > 0 ? 1 : -1);
  };
  if (!m_page->document->ScrollBox(box, toPage(dx), toPage(dy))) return false;
  // The runs follow the content (hit tests, find, the key focus).
  m_layoutPage = nullptr;
  Redraw();
  return true;
}

litehtml::element* ViewObject::KeyBox() {
  if (!m_page || !m_page->document || !EnsureLayout()) return nullptr;
  if (m_pressBox && m_boxDocument.lock() == m_page->document && m_page->document->IsScrollBox(m_pressBox))
    return m_pressBox;
  fwRect focus;
  if (!KeyFocusBox(&focus)) return nullptr;
  return m_page->document->ScrollBoxAt((focus.left + focus.right) / 2, (focus.top + focus.bottom) / 2, 0, 0);
}

bool ViewObject::ScrollToFragment(const std::string& fragment) {
  if (!m_page || fragment.empty() || !EnsureLayout()) return false;
  // The fragment as written, and with its %XX escapes decoded.
  std::string decoded;
  for (size_t i = 0; i < fragment.size(); ++i) {
    const auto hex = [](char c) {
      return c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
    };
    if (fragment[i] == '%' && i + 2 < fragment.size() && hex(fragment[i + 1]) >= 0 && hex(fragment[i + 2]) >= 0) {
      decoded.push_back(char(hex(fragment[i + 1]) * 16 + hex(fragment[i + 2])));
      i += 2;
    } else {
      decoded.push_back(fragment[i]);
    }
  }
  const cvElement* target = nullptr;
  for (const cvElement& e : m_page->elements) {
    const std::string* id = e.Find("id");
    if (id && (*id == fragment || *id == decoded)) {
      target = &e;
      break;
    }
  }
  for (size_t i = 0; !target && i < m_page->elements.size(); ++i) {
    const cvElement& e = m_page->elements[i];
    const std::string* name = e.Find("name");
    if (e.tag == "a" && name && (*name == fragment || *name == decoded)) target = &e;
  }
  if (!target || !target->node) return false;
  // The top of the element's border box.
  const litehtml::position p = cvDocument::Placement(*target->node);
  const int32_t top = p.y - target->node->get_paddings().top - target->node->get_borders().top;
  m_scrollY = int32_t(std::floor(double(std::max(0, top)) * m_scale));
  ClampScroll();
  Redraw();
  return true;
}

void ViewObject::DragMove(int32_t x, int32_t y) {
  if (!m_drag.moving) {
    if (std::abs(x - m_drag.pressX) <= kTapDistance && std::abs(y - m_drag.pressY) <= kTapDistance) return;
    m_drag.moving = true;
    const coreScriptScrollTable& route = m_scriptScroll;
    m_drag.routed = !m_drag.box && route.OnScroll[0] && route.OnScroll[1] && route.OnScroll[2];
    // The view shows the page where the engine has it once the route begins.
    if (m_drag.routed) route.OnScroll[0](route.controller, 0, 0);
    m_drag.shownX = m_scrollX;
    m_drag.shownY = m_scrollY;
  }
  if (m_drag.box) {
    // The box's content follows the pointer, within its range.
    const int32_t dx = m_drag.lastX - x, dy = m_drag.lastY - y;
    if (m_pressBox && m_boxDocument.lock() == (m_page ? m_page->document : nullptr) &&
        ScrollBoxBy(m_pressBox, dx, dy)) {
      m_drag.lastX = x;
      m_drag.lastY = y;
    }
    return;
  }
  // The page moves with the pointer, never past its edges.
  int32_t w = 0, h = 0;
  GetDocumentSize(&w, &h);
  const int64_t maxX = std::max(0, w - m_rect[2]), maxY = std::max(0, h - m_rect[3]);
  const int64_t toX = std::clamp<int64_t>(m_drag.shownX - (int64_t(x) - m_drag.lastX), 0, maxX);
  const int64_t toY = std::clamp<int64_t>(m_drag.shownY - (int64_t(y) - m_drag.lastY), 0, maxY);
  const int32_t stepX = int32_t(m_drag.shownX - toX), stepY = int32_t(m_drag.shownY - toY);
  m_drag.lastX = x;
  m_drag.lastY = y;
  m_drag.shownX = toX;
  m_drag.shownY = toY;
  if (stepX == 0 && stepY == 0) return;
  // A view takes the pointer's move (the page follows the finger); without
  // one the engine moves the page itself.
  if (m_drag.routed) {
    m_scriptScroll.OnScroll[1](m_scriptScroll.controller, uintptr_t(intptr_t(stepX)), uintptr_t(intptr_t(stepY)));
  } else {
    ScrollBy(-stepX, -stepY);
  }
}

void ViewObject::DragEnd() {
  const bool routed = m_drag.moving && m_drag.routed;
  m_drag = Drag();
  if (routed && m_scriptScroll.OnScroll[2]) m_scriptScroll.OnScroll[2](m_scriptScroll.controller, 0, 0);
}

int32_t ViewObject::FieldOfRun(const cvRun* run) const {
  if (!run || !m_page) return -1;
  const auto& elements = m_page->elements;
  if (run->field > 0 && size_t(run->field) <= elements.size()) return run->field - 1;
  // The text of a submit button.
  for (size_t i = 0; i < elements.size(); ++i) {
    const cvElement& e = elements[i];
    if (e.tag == "button" && e.textBegin <= run->textBegin && run->textBegin < e.textEnd &&
        cv_FieldKind(e) == CV_FIELD_SUBMIT)
      return int32_t(i);
  }
  return -1;
}

IBase* ViewObject::ElementObjectOf(int32_t index) {
  if (!m_page || index < 0 || size_t(index) >= m_page->elements.size()) return nullptr;
  IBase* element = nullptr;
  if (fw_Failed(cv_NewElement(m_page, size_t(index), m_owner, &element))) return nullptr;
  return element;
}

// The notices of a real engine's focus, in its order: the old field's blur
// and the end of its text input first, then the new field's focus, text
// input and caret (at the end of its value, nothing selected). A tap on the
// field that has the focus tells of it again: the view may have let go of
// the field meanwhile (its keyboard closed, a refused navigation), and both
// notices leave a view that still holds it as it is.
void ViewObject::FocusField(int32_t index) {
  if (m_focusField >= 0 && m_focusField != index) BlurField();
  const cvPagePtr page = m_page;
  if (!page) return;
  m_focusField = index;
  IBase* element = ElementObjectOf(index);
  if (!element) return;
  if (m_ui.OnFocusElement) m_ui.OnFocusElement(m_ui.controller, reinterpret_cast<uintptr_t>(element), 0);
  if (m_page == page && m_form.OnTextInputState) m_form.OnTextInputState(m_form.controller, 1, 0);
  if (m_page == page && m_focusField == index && m_caret.OnCaretChange) {
    const uintptr_t end = cv_ToUtf16(page->FieldValue(page->elements[size_t(index)])).size();
    m_caret.OnCaretChange(m_caret.controller, reinterpret_cast<uintptr_t>(element), 0, end, end, end);
  }
  element->Release();
}

void ViewObject::BlurField() {
  const int32_t index = m_focusField;
  m_focusField = -1;
  IBase* element = ElementObjectOf(index);
  if (!element) return;
  if (m_ui.OnBlurElement) m_ui.OnBlurElement(m_ui.controller, reinterpret_cast<uintptr_t>(element), 0);
  if (m_form.OnTextInputState) m_form.OnTextInputState(m_form.controller, 0, 0);
  element->Release();
}

void ViewObject::TapDone() {
  coreWords3Routine done = m_pointer.Query[1];
  if (done) done(m_pointer.controller, 0, 0, 0);
}

fwResult ViewObject::SubmitForm(int32_t form, int32_t submitter, int32_t origin) {
  if (!m_page || form < 0 || size_t(form) >= m_page->elements.size()) return CORE_E_NOT_FOUND;
  const cvPagePtr page = m_page;
  cvFormSubmission submission;
  if (!cv_FormSubmission(*page, size_t(form), submitter, &submission, cv_EncodeText)) return CORE_E_NOT_FOUND;
  // A form goes to the network only, or from a file of the device to the
  // device's files by GET: never a POST to a file, never from a page of the
  // network to a file.
  const std::string scheme = cv_UrlScheme(submission.target);
  if (scheme != "http" && scheme != "https" && (submission.post || scheme != "file")) return CORE_E_REFUSED;
  // The controller hears of the submission first (its form routine 3) with
  // every entry; its refusal sends nothing.
  if (m_form.OnFormSubmit) {
    auto* data = new (std::nothrow) SubmittedFormObject(submission);
    if (!data) return kFail;
    data->SetOwner(m_owner);
    data->AddRef();
    IBase* formObject = ElementObjectOf(form);
    IBase* element = ElementObjectOf(origin >= 0 ? origin : form);
    AddRef();
    const fwResult answer =
        m_form.OnFormSubmit(m_form.controller, reinterpret_cast<uintptr_t>(formObject),
                            reinterpret_cast<uintptr_t>(element),
                            reinterpret_cast<uintptr_t>(static_cast<IEngineSubmittedForm*>(data)));
    ReleaseWord(element);
    ReleaseWord(formObject);
    data->Release();
    const bool gone = m_page != page;
    Release();
    if (gone) return kOk;
    if (fw_Failed(answer)) return CORE_E_REFUSED;
    // What the routine wrote into the fields goes with the form.
    if (!cv_FormSubmission(*page, size_t(form), submitter, &submission, cv_EncodeText)) return CORE_E_NOT_FOUND;
  }
  std::shared_ptr<cvPostData> post;
  if (submission.post) {
    post = std::make_shared<cvPostData>();
    post->multipart = submission.multipart;
    post->body = submission.body;
    if (submission.multipart) {
      for (const cvFormEntry& entry : submission.entries) {
        cvPostPart part;
        part.name = cv_EncodeText(entry.name, page->charset);
        part.file = entry.file;
        if (!entry.file) {
          part.value = cv_EncodeText(entry.value, page->charset);
        } else if (!entry.value.empty()) {
          // Only the file the user picked, read through the file layer.
          std::string path;
          const std::string url = entry.value[0] == '/' ? "file://" + entry.value : entry.value;
          if (!DevicePath(url, &path) || ReadDeviceFile(path, kMaxBody, &part.value) != FileRead::kOk)
            return CORE_E_NOT_FOUND;
          part.fileName = path.substr(path.find_last_of('/') + 1);
          part.contentType = TypeOfFile(path);
        }
        post->parts.push_back(std::move(part));
      }
    }
  }
  auto* request = new (std::nothrow) RequestObject();
  if (!request) return kFail;
  request->AddRef();
  std::u16string url = cv_ToUtf16(submission.target);
  request->SetUrl(url.c_str());
  request->SetPost(std::move(post));
  std::u16string referer = cv_ToUtf16(page->url);
  if (cv_IsNetworkUrl(page->url)) request->SetHeader(u"Referer", referer.c_str());
  fwResult r = StartLoad(request, CORE_LOAD_NORMAL, nullptr, true);
  request->Release();
  return r;
}

void ViewObject::PageChanged() {
  ClampScroll();
  Redraw();
}

fwResult ViewObject::WindowEvent(fwEvent* event, uintptr_t userData) {
  if (!event) return FW_E_EVT_PROCESS_DEF_HANDLER;
  ViewObject* view = nullptr;
  for (ViewObject* v : PaintedViews()) {
    if (v->m_windowData == userData) view = v;
  }
  if (!view) return FW_E_EVT_PROCESS_DEF_HANDLER;
  switch (event->id) {
    case EV_PAINT: {
      const auto* update = reinterpret_cast<const fwRect*>(event->param2);
      if (update) view->Paint(*update);
      return FW_OK;
    }
    case EV_MOUSE_DOWN:
    case EV_MOUSE_MOVE:
    case EV_MOUSE_UP:
    case EV_MOUSE_DBLCLK: return view->Pointer(event->id, event->param2);
    case EV_MOUSE_WHEEL: {
      if (!view->Page()) return FW_E_EVT_PROCESS_DEF_HANDLER;
      view->AddRef();
      // The turn in notches of 120: the first word, or its high half as
      // the window system packs it with the buttons held.
      const auto word = int64_t(intptr_t(event->param1));
      const uintptr_t at = event->param2;
      view->Wheel(word >= INT16_MIN && word <= INT16_MAX ? int32_t(word)
                                                         : int32_t(int16_t(uint16_t((uint64_t(word) >> 16) & 0xFFFFu))),
                  int16_t(uint16_t(at & 0xFFFFu)), int16_t(uint16_t((at >> 16) & 0xFFFFu)));
      view->Release();
      return FW_OK;
    }
    case EV_KEY_DOWN:
    case EV_CHAR: {
      // Enter in a focused single-line field submits its form.
      const bool enter = event->id == EV_KEY_DOWN ? event->param1 == KC_OK : (event->param1 == '\r' || event->param1 == '\n');
      const int32_t field = view->FocusedField();
      if (event->id == EV_KEY_DOWN && field < 0 && !enter) {
        // While no field is edited, up and down move the focus to the next
        // link or field in view, and scroll the page where none is; the
        // other arrows, space and the page keys scroll it.
        const auto key = uint32_t(event->param1);
        view->AddRef();
        bool used = (key == KC_DOWN || key == KC_UP) && view->MoveKeyFocus(key == KC_DOWN);
        if (!used) used = view->ScrollKey(key);
        view->Release();
        return used ? FW_OK : FW_E_EVT_PROCESS_DEF_HANDLER;
      }
      if (event->id == EV_KEY_DOWN && enter && field < 0) {
        view->AddRef();
        const bool used = view->ActivateKeyFocus();
        view->Release();
        if (used) return FW_OK;
      }
      if (!enter || field < 0 || !view->Page()) return FW_E_EVT_PROCESS_DEF_HANDLER;
      const cvPagePtr page = view->Page();
      const cvFieldKind kind = cv_FieldKind(page->elements[size_t(field)]);
      const int form = page->FormOf(size_t(field));
      if ((kind != CV_FIELD_TEXT && kind != CV_FIELD_PASSWORD) || form < 0) return FW_E_EVT_PROCESS_DEF_HANDLER;
      view->AddRef();
      view->SubmitForm(form, -1, field);
      view->Release();
      return FW_OK;
    }
    default: return FW_E_EVT_PROCESS_DEF_HANDLER;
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
    if (probe.Header("Content-Type", &type)) load->contentType = type;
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
  if (load->status >= 200 && (load->networkError == 0 || load->networkError == CORE_ERROR_HTTP_STATUS)) {
    if (view->Head(load)) view->Finish(load);
  } else {
    int32_t error = load->networkError ? load->networkError : CORE_ERROR_CONNECTION_LOST;
    view->Fail(load, error, 0, nullptr);
  }
  view->Release();
}

// ----------------------------------------------------------------- frame

fwResult FrameObject::Load(IEngineRequest* request) {
  if (!m_view || !request) return kFail;
  return m_view->StartLoad(static_cast<RequestObject*>(request), CORE_LOAD_NORMAL, nullptr, false);
}

fwResult FrameObject::Stop() { return m_view ? m_view->StopLoad() : kFail; }
fwResult FrameObject::Reload() { return m_view ? m_view->ReloadPage() : kFail; }

fwResult FrameObject::GetPendingRequest(IEngineRequest** out) {
  if (!out) return kFail;
  *out = m_view ? m_view->PendingRequest() : nullptr;
  if (!*out) return CORE_E_NOT_FOUND;
  (*out)->AddRef();
  return kOk;
}

fwResult FrameObject::GetCurrentRequest(IEngineRequest** out) {
  if (!out) return kFail;
  *out = m_view ? m_view->CurrentRequest() : nullptr;
  if (!*out) return CORE_E_NOT_FOUND;
  (*out)->AddRef();
  return kOk;
}

fwResult FrameObject::GetPage(IEnginePage** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return HandOut(new (std::nothrow) PageObject(m_view->Page()), out);
}

fwResult FrameObject::GetDocument(IEngineDocument** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return cv_NewDocument(m_view->Page(), cv_Component(), out);
}

fwResult FrameObject::LoadErrorPage(const char16_t* html, const char16_t* url, const char16_t*) {
  if (!m_view || !html) return kFail;
  std::string failed = url ? cv_ToUtf8(U16(url)) : (m_view->Page() ? m_view->Page()->url : std::string());
  return m_view->ShowErrorPage(cv_ToUtf8(U16(html)), failed);
}

fwResult FrameObject::GetLoadType(int32_t* out) {
  if (!out || !m_view) return kFail;
  *out = m_view->LoadType();
  return kOk;
}

fwResult FrameObject::GetUrl(char16_t* buffer, int32_t* length) {
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return GiveUtf8(m_view->Page()->url, buffer, length);
}

fwResult FrameObject::GetTitle(char16_t* buffer, int32_t* length) {
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  return GiveUtf8(m_view->Page()->title, buffer, length);
}

fwResult FrameObject::GetIconUrl(char16_t* buffer, int32_t* length) {
  if (!m_view || !m_view->Page()) return CORE_E_NOT_FOUND;
  const cvPagePtr& page = m_view->Page();
  // Nothing of the browser's error page comes from the site, and an icon
  // is fetched through the network only: never a local URL a page names.
  if (page->errorPage || !cv_IsNetworkUrl(page->url)) return CORE_E_NOT_FOUND;
  // A link whose rel names "icon" (as "icon" or "shortcut icon" do), else
  // the site's /favicon.ico.
  for (const cvElement& e : page->elements) {
    const std::string* rel = e.Find("rel");
    const std::string* href = e.Find("href");
    if (e.tag != "link" || !rel || !href) continue;
    bool icon = false;
    for (size_t at = 0; at < rel->size();) {
      const size_t end = std::min(rel->find_first_of(" \t\r\n\f", at), rel->size());
      if (end > at && cv_SameNoCase(rel->substr(at, end - at), "icon")) icon = true;
      at = end + 1;
    }
    if (!icon) continue;
    const std::string url = cv_ResolveUrl(page->url, *href);
    if (!cv_IsNetworkUrl(url)) return CORE_E_NOT_FOUND;
    return GiveUtf8(url, buffer, length);
  }
  return GiveUtf8(cv_ResolveUrl(page->url, "/favicon.ico"), buffer, length);
}

fwResult FrameObject::FollowLink(int32_t number) { return m_view ? m_view->FollowLink(number) : kFail; }

// ------------------------------------------------------------ agent's view

ViewObject* g_agentView = nullptr;

// Set when the module's static objects are destroyed, as the process ends
// (PaintedViews' registry is gone by then). Made before that registry, so
// destroyed after it.
bool g_staticsGone = false;
struct StaticsGoneMark {
  ~StaticsGoneMark() { g_staticsGone = true; }
} g_staticsGoneMark;

// The module is let go (the library frees it at its end, before its static
// objects go): the automation's view of the last run is released with it
// instead of being lost with the module's memory. At the process's end
// there is nothing to release it into.
__attribute__((destructor)) void AbandonAgentViewAtUnload() {
  if (!g_staticsGone) cv_AbandonAgentView();
}

}  // namespace

fwResult cv_CreateCoreObject(fwClassId id, IBase** out) {
  if (!out) return kFail;
  *out = nullptr;
  switch (id) {
    case CORE_CLSID_VIEW: *out = new (std::nothrow) ViewObject(); break;
    case CORE_CLSID_REQUEST: *out = new (std::nothrow) RequestObject(); break;
    case CORE_CLSID_META_LIST: *out = new (std::nothrow) MetaListObject(); break;
    case CORE_CLSID_SURFACE: return cv_CreateSurface(out);
    case CORE_CLSID_XML_BUILDER: *out = cv_CreateXmlBuilder(); break;
    default: return FW_CM_E_INVALID_HANDLE;
  }
  return *out ? kOk : FW_CM_E_INVALID_HANDLE;
}

bool cv_AgentLoad(const char* url) {
  if (!url || !url[0] || !cv_Component()) return false;
  if (!g_agentView) {
    // Neither the view nor its requests count for the component: they may
    // outlive a run of the library (cv_AbandonAgentView).
    g_agentView = new (std::nothrow) ViewObject();
    if (!g_agentView) return false;
    g_agentView->AddRef();
  }
  auto* request = new (std::nothrow) RequestObject();
  if (!request) return false;
  request->AddRef();
  std::u16string wide = cv_ToUtf16(url);
  request->SetUrl(wide.c_str());
  fwResult r = g_agentView->StartLoad(request, CORE_LOAD_NORMAL, nullptr, false);
  request->Release();
  return !fw_Failed(r);
}

void cv_AbandonAgentView() {
  cvResources::AbandonAll();
  if (!g_agentView) return;
  g_agentView->Abandon();
  delete g_agentView;
  g_agentView = nullptr;
}

void cv_ReleaseAgentView() {
  if (!g_agentView) return;
  ViewObject* view = g_agentView;
  g_agentView = nullptr;
  view->Release();
}

bool cv_ElementRuns(const cvPage* page, size_t element, std::vector<fwRect>* out) {
  if (!page || !out || element >= page->elements.size()) return false;
  out->clear();
  for (ViewObject* view : PaintedViews()) {
    if (view->m_page.get() != page || !view->EnsureLayout()) continue;
    const cvElement& e = page->elements[element];
    const double s = view->m_scale;
    const cvLayout& layout = view->m_layout;
    for (const cvRun& run : layout.runs) {
      const bool shows = run.field ? run.field == int32_t(element) + 1
                                   : !(run.textEnd <= e.textBegin || run.textBegin >= e.textEnd);
      if (!shows) continue;
      out->push_back(fwRect(int32_t(std::floor(run.x * s)), int32_t(std::floor(run.y * s)),
                            int32_t(std::ceil((run.x + run.width) * s)),
                            int32_t(std::ceil((run.y + run.height) * s))));
    }
    return !out->empty();
  }
  return false;
}

namespace {

// An element's border box at scale 1, as litehtml placed it.
litehtml::position BorderBox(const litehtml::element& node) {
  const litehtml::position p = cvDocument::Placement(node);
  const litehtml::margins pad = node.get_paddings(), border = node.get_borders();
  return litehtml::position(p.x - pad.left - border.left, p.y - pad.top - border.top,
                            p.width + pad.left + pad.right + border.left + border.right,
                            p.height + pad.top + pad.bottom + border.top + border.bottom);
}

void Include(litehtml::position& all, const litehtml::position& p) {
  if (p.width <= 0 && p.height <= 0) return;
  if (all.width <= 0 && all.height <= 0) {
    all = p;
    return;
  }
  const int left = std::min(all.left(), p.left()), top = std::min(all.top(), p.top());
  const int right = std::max(all.right(), p.right()), bottom = std::max(all.bottom(), p.bottom());
  all = litehtml::position(left, top, right - left, bottom - top);
}

// The box of what an inline element shows: its texts' and pictures' boxes
// together (litehtml places the pieces of an inline element, not the
// element).
void InlineBox(const litehtml::element& node, litehtml::position& all, size_t depth) {
  const size_t count = node.get_children_count();
  if (count == 0) {
    if (node.get_display() != litehtml::display_none) Include(all, BorderBox(node));
    return;
  }
  if (depth >= cvDocument::kMaxDepth) return;
  for (size_t i = 0; i < count; ++i) {
    const litehtml::element::ptr c = node.get_child(int(i));
    if (c && c->get_display() != litehtml::display_none) InlineBox(*c, all, depth + 1);
  }
}

}  // namespace

bool cv_ElementBox(const cvPage* page, size_t element, fwRect* out) {
  if (!page || !out || element >= page->elements.size() || !page->elements[element].node) return false;
  for (ViewObject* view : PaintedViews()) {
    if (view->m_page.get() != page || !view->EnsureLayout()) continue;
    const litehtml::element& node = *page->elements[element].node;
    const litehtml::style_display display = node.get_display();
    if (display == litehtml::display_none) return false;
    litehtml::position box;
    if (display == litehtml::display_inline) {
      InlineBox(node, box, 0);
    } else if (display == litehtml::display_table_row) {
      // A row is its cells together.
      for (size_t i = 0; i < node.get_children_count(); ++i) {
        const litehtml::element::ptr c = node.get_child(int(i));
        if (c && c->get_display() == litehtml::display_table_cell) Include(box, BorderBox(*c));
      }
    } else {
      box = BorderBox(node);
    }
    if (box.width <= 0 && box.height <= 0) return false;
    const double s = view->m_scale;
    *out = fwRect(int32_t(std::floor(box.left() * s)), int32_t(std::floor(box.top() * s)),
                  int32_t(std::ceil(box.right() * s)), int32_t(std::ceil(box.bottom() * s)));
    return true;
  }
  return false;
}

void cv_PageChanged(const cvPage* page) {
  if (!page) return;
  const std::vector<ViewObject*> views = PaintedViews();
  for (ViewObject* view : views) {
    if (view->Page().get() == page) view->PageChanged();
  }
}

bool cv_PageScroll(const cvPage* page, int32_t* x, int32_t* y) {
  for (ViewObject* view : PaintedViews()) {
    if (view->Page().get() != page) continue;
    view->GetScrollPosition(x, y);
    return true;
  }
  return false;
}
