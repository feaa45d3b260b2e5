// The style sheets and pictures of a page, through the network component
// and the library's image object.
#include "standins/core/cvResources.h"

#include <algorithm>
#include <new>
#include <utility>

#include "framework/fwIStorageFile.h"
#include "framework/ids/cvClassIds.h"
#include "framework/ids/stClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/engine/nwClientTables.h"
#include "standins/core/cvAutomation.h"
#include "standins/core/cvCharset.h"
#include "framework/engine/cvEngine.h"
#include "standins/core/cvPage.h"
#include "standins/core/cvPainter.h"
#include "standins/core/cvViewInternal.h"

namespace {

constexpr int kNetworkEntry = int(NW_CLASS_BLOCK >> 12);

template <class T>
void ReleaseObject(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

// The first of the pages' resources that live (linked through their own
// members, so that nothing is allocated and nothing is destroyed with the
// module's static objects: pages may outlive them).
cvResources* g_firstLive = nullptr;

IBase* NetworkObject(uint32_t classId) { return cv_CreateComponentObject(kNetworkEntry, classId); }

}  // namespace

ISession* cv_NewSession() { return static_cast<ISession*>(NetworkObject(CLSID_NW_SESSION)); }

int32_t cv_NewRequest(const std::string& url, const std::string& referer, int32_t kind, const cvPostData* post,
                      IRequest** out) {
  *out = nullptr;
  IBase* urlObject = NetworkObject(CLSID_NW_URL);
  IBase* requestObject = NetworkObject(CLSID_NW_REQUEST);
  IBase* refererObject = nullptr;
  auto cleanup = [&]() {
    ReleaseObject(urlObject);
    ReleaseObject(refererObject);
    ReleaseObject(requestObject);
  };
  if (!urlObject || !requestObject) {
    cleanup();
    return CORE_ERROR_CANNOT_CONNECT;
  }
  if (fw_Failed(static_cast<IUrl*>(urlObject)->Parse(url.c_str()))) {
    cleanup();
    return CORE_ERROR_BAD_URL;
  }
  if (!referer.empty()) {
    refererObject = NetworkObject(CLSID_NW_URL);
    if (refererObject && fw_Failed(static_cast<IUrl*>(refererObject)->Parse(referer.c_str())))
      ReleaseObject(refererObject);
  }
  auto* request = static_cast<IRequest*>(requestObject);
  if (fw_Failed(request->Init(urlObject, refererObject, kind, nullptr, 0))) {
    cleanup();
    return CORE_ERROR_BAD_URL;
  }
  if (post && post->multipart) {
    request->SetContentType("multipart/form-data");
    int32_t position = 0;
    for (const cvPostPart& part : post->parts) {
      nwPartDesc d = {};
      d.disposition = const_cast<char*>("form-data");
      d.name = const_cast<char*>(part.name.c_str());
      // A file input the user picked nothing for sends an empty file part.
      if (part.file) {
        d.fileName = const_cast<char*>(part.fileName.c_str());
        d.contentType = const_cast<char*>(part.contentType.empty() ? "application/octet-stream"
                                                                   : part.contentType.c_str());
      }
      d.data = const_cast<char*>(part.value.data());
      d.dataLength = int32_t(part.value.size());
      if (fw_Failed(request->AddPart(&d, position++))) {
        cleanup();
        return CORE_ERROR_UNKNOWN;
      }
    }
  } else if (post) {
    request->SetContentType("application/x-www-form-urlencoded");
    // An empty body is sent as one of no bytes.
    if (!post->body.empty() && fw_Failed(request->SetPostData(post->body.data(), int32_t(post->body.size())))) {
      cleanup();
      return CORE_ERROR_UNKNOWN;
    }
  }
  *out = request;
  requestObject = nullptr;
  cleanup();
  return 0;
}

cvResources::cvResources(std::string pageUrl, bool fetches) : m_pageUrl(std::move(pageUrl)), m_fetches(fetches) {
  m_nextLive = g_firstLive;
  if (m_nextLive) m_nextLive->m_previousLive = this;
  g_firstLive = this;
}

cvResources::~cvResources() {
  if (m_listed) {
    if (m_previousLive) m_previousLive->m_nextLive = m_nextLive;
    else g_firstLive = m_nextLive;
    if (m_nextLive) m_nextLive->m_previousLive = m_previousLive;
  }
  Stop();
}

void cvResources::AbandonAll() {
  cvResources* r = g_firstLive;
  g_firstLive = nullptr;
  while (r) {
    cvResources* next = r->m_nextLive;
    r->Forget();
    r->m_previousLive = r->m_nextLive = nullptr;
    r->m_listed = false;
    r = next;
  }
}

void cvResources::Forget() {
  for (auto& entry : m_items) {
    Item& item = *entry.second;
    item.session = nullptr;
    item.picture.image = nullptr;
    if (item.state == State::kFetching) item.state = State::kFailed;
  }
  m_pending = 0;
  m_stopped = true;
  m_listener = nullptr;
}

void cvResources::Stop() {
  m_stopped = true;
  m_listener = nullptr;
  for (auto& entry : m_items) {
    Item& item = *entry.second;
    // The pictures go with the fetches: no view draws the page any more
    // (they go back while the library that made them runs).
    ReleaseObject(item.picture.image);
    if (item.state == State::kFetching) EndFetch(item);
    item.state = State::kFailed;
  }
  m_pending = 0;
}

void cvResources::EndFetch(Item& item) { cv_EndSession(&item.session); }

void cv_EndSession(ISession** session) {
  ISession* s = *session;
  *session = nullptr;
  if (!s) return;
  // No callback comes after the cancel (inside a callback the session
  // keeps itself until the network lets it go).
  s->Cancel();
  s->Release();
}

cvResources::Item* cvResources::Ask(const std::string& url, bool sheet, bool document) {
  auto it = m_items.find(url);
  if (it != m_items.end()) return it->second.get();
  if (m_stopped || m_items.size() >= kMaxResources) return nullptr;
  auto item = std::make_unique<Item>();
  item->owner = this;
  item->url = url;
  item->sheet = sheet || document;
  item->document = document;
  Item* raw = item.get();
  m_items.emplace(url, std::move(item));
  // A "data:" URL carries its bytes: taken at once, with no fetch and no
  // arrival to tell of.
  if (cv_UrlScheme(url) == "data") {
    if (cv_DecodeDataUrl(url, kMaxBytes, &raw->contentType, &raw->body)) {
      Take(*raw);
    } else {
      raw->state = State::kFailed;
      std::string().swap(raw->body);
    }
    return raw;
  }
  // A local page's picture of the scrap folder is read from the device at
  // once; no page fetches any other file of the device, and only a page
  // from the network fetches from it.
  if (!raw->sheet && cv_IsScrapPicture(m_pageUrl, url)) {
    std::string path;
    if (cv_DevicePath(url, &path) && cvview::ReadDeviceFile(path, kMaxBytes, &raw->body) == cvview::FileRead::kOk) {
      Take(*raw);
    } else {
      raw->state = State::kFailed;
      std::string().swap(raw->body);
    }
    return raw;
  }
  if (!m_fetches || !cv_IsNetworkUrl(url)) {
    raw->state = State::kFailed;
    return raw;
  }
  Start(*raw);
  return raw;
}

void cvResources::Start(Item& item) {
  IRequest* request = nullptr;
  ISession* session =
      cv_NewRequest(item.url, m_pageUrl, CV_REQUEST_NORMAL, nullptr, &request) == 0 ? cv_NewSession() : nullptr;
  if (!session) {
    ReleaseObject(request);
    item.state = State::kFailed;
    return;
  }
  const nwSessionCallbacks callbacks = {NetStarted, NetData,   NetDropped,
                                        NetAuth,    NetEvent,  NetClosed,
                                        reinterpret_cast<uintptr_t>(&item)};
  item.session = session;
  ++m_pending;
  // A refusal may come after the network closed the fetch already.
  if (fw_Failed(session->SubmitRequest(request, &callbacks)) && item.state == State::kFetching) {
    EndFetch(item);
    item.state = State::kFailed;
    --m_pending;
  }
  ReleaseObject(request);
}

bool cvResources::StyleSheet(const std::string& url, std::string* text) {
  Item* item = Ask(url, true);
  if (!item || item->state != State::kArrived || !item->sheet || item->document) return false;
  *text = item->body;
  return true;
}

cvResources::DocumentState cvResources::Document(const std::string& url, std::string* text) {
  Item* item = Ask(url, false, true);
  if (!item || !item->document || item->state == State::kFailed) return DocumentState::kFailed;
  if (item->state == State::kFetching) return DocumentState::kLoading;
  if (text) *text = item->body;
  return DocumentState::kArrived;
}

const cvPicture* cvResources::Picture(const std::string& url) {
  Item* item = Ask(url, false);
  if (!item || item->state != State::kArrived || item->sheet || !item->picture.image) return nullptr;
  return &item->picture;
}

void cvResources::Done(Item& item) {
  EndFetch(item);
  --m_pending;
  item.state = State::kFailed;
  if (!item.broken && item.status >= 200 && item.status < 300) Take(item);
  if (item.sheet && !item.document) ++m_sheetsArrived;
  if (m_listener) m_listener->ResourceArrived(this, item.sheet && !item.document);
}

void cvResources::Take(Item& item) {
  item.state = State::kFailed;
  if (item.sheet) {
    // The sheet's charset as its Content-Type names it, else UTF-8; a
    // document may name its own in its markup.
    std::string charset = cv_ContentTypeCharset(item.contentType);
    if (charset.empty() && item.document) charset = cv_DeclaredCharset(item.body);
    item.body = cv_DecodeText(item.body, charset.empty() ? std::string("utf-8") : charset);
    item.state = State::kArrived;
  } else {
    auto* image = static_cast<IImage*>(cv_CreateLibraryObject(CLSID_IMAGE));
    fwSize size;
    if (image && item.body.size() <= size_t(INT32_MAX) &&
        !fw_Failed(image->LoadMemory(reinterpret_cast<const uint8_t*>(item.body.data()), int32_t(item.body.size()), 0)) &&
        !fw_Failed(image->GetSize(&size)) && size.width > 0 && size.height > 0 &&
        int64_t(size.width) * size.height <= kMaxPixels - m_pixels) {
      m_pixels += int64_t(size.width) * size.height;
      item.picture = cvPicture{image, size.width, size.height};
      item.state = State::kArrived;
      image = nullptr;
    }
    ReleaseObject(image);
  }
  // A picture's bytes live in its image object now.
  if (!item.sheet || item.state != State::kArrived) std::string().swap(item.body);
}

// ------------------------------------------------------- network callbacks

void cvResources::NetStarted(uintptr_t) {}

void cvResources::NetData(uintptr_t context, int32_t length, const uint8_t* bytes) {
  auto* item = reinterpret_cast<Item*>(context);
  if (item->state != State::kFetching || length <= 0 || !bytes || item->broken) return;
  if (item->body.size() + size_t(length) > kMaxBytes) {
    // Too much: the fetch ends here, as a failure.
    item->broken = true;
    std::string().swap(item->body);
    return;
  }
  item->body.append(reinterpret_cast<const char*>(bytes), size_t(length));
}

void cvResources::NetDropped(uintptr_t context) {
  auto* item = reinterpret_cast<Item*>(context);
  if (item->state == State::kFetching) item->broken = true;
}

void cvResources::NetAuth(uintptr_t) {}

uint32_t cvResources::NetEvent(uintptr_t context, uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t) {
  auto* item = reinterpret_cast<Item*>(context);
  if (item->state != State::kFetching) return FW_OK;
  if (code == CV_NET_RESPONSE) {
    item->status = int32_t(p2);
    cvPage head;
    head.headers = p1 ? reinterpret_cast<const char*>(p1) : "";
    if (!head.Header("Content-Type", &item->contentType)) item->contentType.clear();
  } else if (code == CV_NET_ERROR) {
    // Without a response (status still 0) the item stays unshown anyway.
    if (int32_t(p2) != CV_NET_NO_CACHE_ENTRY) item->broken = true;
  } else {
    item->cache.Take(code, p1, &item->contentType);
  }
  return FW_OK;
}

void cvResources::NetClosed(uintptr_t context) {
  auto* item = reinterpret_cast<Item*>(context);
  if (item->state != State::kFetching) return;
  // The cache answered: the stored body is the resource.
  if (item->cache.Answers(item->status) && !item->broken) {
    item->status = 200;
    if (item->body.empty() && !item->cache.ReadBody(kMaxBytes, &item->body)) item->broken = true;
  }
  item->owner->Done(*item);
}

bool cv_ReadStoredFile(const std::string& path, size_t limit, std::string* out) {
  out->clear();
  IBase* object = cv_CreateComponentObject(int(CLSID_STORAGE_BLOCK >> 12), CLSID_STORAGE_FILE);
  if (!object) return false;
  auto* file = static_cast<IStorageFile*>(object);
  bool ok = !fw_Failed(file->Open(path.c_str(), STG_OPEN_READ));
  if (ok) {
    char chunk[16384];
    for (;;) {
      int32_t count = 0;
      if (fw_Failed(file->Read(chunk, int32_t(sizeof chunk), &count)) || count <= 0) break;
      out->append(chunk, size_t(count));
      if (out->size() > limit) {
        ok = false;
        break;
      }
    }
    file->Close();
  }
  file->Release();
  return ok;
}

bool cvCacheAnswer::Take(uint32_t code, uintptr_t p1, std::string* contentType) {
  if (code == CV_NET_CACHED) {
    cached = true;
  } else if (code == CV_NET_CACHE_BODY) {
    if (p1) path = reinterpret_cast<const char*>(p1);
  } else if (code == CV_NET_CONTENT) {
    if (p1 && cached && contentType) *contentType = reinterpret_cast<const char*>(p1);
  } else {
    return false;
  }
  return true;
}
