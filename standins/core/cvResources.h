// The style sheets and pictures of one page, fetched through the network
// component as the page itself is (a session of its own for each, the page
// as the referrer, the network's cookies and cache) and, for pictures,
// decoded by the library's image object (class 4110) reached through its
// table. Each URL is fetched once, whatever the document asks; what arrives
// is kept for the page's life, so that reading the document again (a style
// sheet arrived, another font size) asks the network for nothing new.
//
// Bounds: a body past kMaxBytes is dropped, a page keeps at most
// kMaxResources of them, and the pictures of a page hold at most kMaxPixels
// pixels together (a picture past that is not shown, its box kept).
//
// Owned by its page (cvPage::resources, shared); the view that loaded the
// page listens for arrivals and stops the fetches when it lets the page go.
// UI thread only: the network calls back on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "standins/core/cvDocument.h"

class ISession;

// The bytes of a file of the storage ("wps:/..."), as the cache keeps a
// body, at most `limit` of them; false when it cannot be read whole.
bool cv_ReadStoredFile(const std::string& path, size_t limit, std::string* out);

// What a fetch learns of the cache's answer from the network's events: that
// the cache answered (served a fresh copy: then no response head and no bytes
// come; or a copy the server confirmed with 304 Not Modified), where the
// stored body is, and its content type.
struct cvCacheAnswer {
  bool cached = false;
  std::string path;
  // Takes an event of the cache's (false for any other), the content type
  // of a cached response into `contentType`.
  bool Take(uint32_t code, uintptr_t p1, std::string* contentType);
  // The stored body, at most `limit` bytes; false when it cannot be read.
  bool ReadBody(size_t limit, std::string* out) const { return !path.empty() && cv_ReadStoredFile(path, limit, out); }
  // Whether the stored copy is the answer to a fetch whose response status
  // is `status` (0 when no response came).
  bool Answers(int32_t status) const { return cached && (status < 200 || status == 304); }
};

class cvResources final : public cvResourceSource {
 public:
  class Listener {
   public:
    virtual ~Listener() = default;
    // A style sheet (`sheet`) or a picture arrived, or failed, for `from`.
    virtual void ResourceArrived(cvResources* from, bool sheet) = 0;
  };

  static constexpr size_t kMaxBytes = 8u << 20;
  static constexpr size_t kMaxResources = 256;
  static constexpr int64_t kMaxPixels = int64_t(64) << 20;

  // The resources of the page at `pageUrl` (sent as their referrer). A page
  // that does not come from the network (the browser's error page, a local
  // file) gets only what it carries in "data:" URLs (`fetches` false).
  explicit cvResources(std::string pageUrl, bool fetches = true);
  ~cvResources() override;
  cvResources(const cvResources&) = delete;
  cvResources& operator=(const cvResources&) = delete;

  void SetListener(Listener* listener) { m_listener = listener; }
  // Cancels every fetch still running (they stay unanswered), lets go of
  // the pictures and forgets the listener: the page is shown no more.
  void Stop();
  // How many fetches are still running.
  size_t Pending() const { return m_pending; }

  // cvResourceSource.
  bool StyleSheet(const std::string& url, std::string* text) override;
  const cvPicture* Picture(const std::string& url) override;
  // A frame's document (markup in UTF-8: the charset its Content-Type or
  // its markup declares, else UTF-8) and the URL it came from; asked for on
  // the first call. The listener hears of its arrival as of a picture's.
  enum class DocumentState { kLoading, kArrived, kFailed };
  DocumentState Document(const std::string& url, std::string* text);
  uint32_t SheetsArrived() const override { return m_sheetsArrived; }

  // A run of the library ended: every live page's resources forget its
  // objects (sessions, images) without calling them, and leave the list of
  // live resources (which a later run starts empty).
  static void AbandonAll();

 private:
  enum class State { kFetching, kArrived, kFailed };
  struct Item {
    cvResources* owner = nullptr;
    std::string url;
    bool sheet = false;
    bool document = false;  // a frame's document (never a picture)
    State state = State::kFetching;
    ISession* session = nullptr;  // one reference while fetching
    int32_t status = 0;
    std::string contentType;
    bool broken = false;
    cvCacheAnswer cache;
    std::string body;
    cvPicture picture;  // the image object: one reference
  };

  Item* Ask(const std::string& url, bool sheet, bool document = false);
  void Start(Item& item);
  // The fetch ended: takes what arrived and tells the listener.
  void Done(Item& item);
  // Takes a whole body: a sheet's text decoded, a picture decoded into its
  // image object (kArrived), or kFailed.
  void Take(Item& item);
  void EndFetch(Item& item);
  void Forget();

  static void NetStarted(uintptr_t context);
  static void NetData(uintptr_t context, int32_t length, const uint8_t* bytes);
  static void NetDropped(uintptr_t context);
  static void NetAuth(uintptr_t context);
  static uint32_t NetEvent(uintptr_t context, uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3);
  static void NetClosed(uintptr_t context);

  std::string m_pageUrl;
  bool m_fetches = true;
  std::map<std::string, std::unique_ptr<Item>> m_items;
  Listener* m_listener = nullptr;
  size_t m_pending = 0;
  int64_t m_pixels = 0;
  uint32_t m_sheetsArrived = 0;
  bool m_stopped = false;
  cvResources* m_previousLive = nullptr;
  cvResources* m_nextLive = nullptr;
  bool m_listed = true;  // in the list of live resources
};

// The network's events a fetch reads: the response came from the cache,
// the final response's head (second word the status, first the header
// lines), the stored body's path and the content type of a cached response,
// and an error.
constexpr uint32_t CV_NET_CACHED = 0;
constexpr uint32_t CV_NET_RESPONSE = 5;
constexpr uint32_t CV_NET_CACHE_BODY = 7;
constexpr uint32_t CV_NET_CONTENT = 8;
constexpr uint32_t CV_NET_ERROR = 21;
// The error code of CV_NET_ERROR that says the session could not make the
// response's cache entry: the response still comes over the network, so
// it ends a load only when no response follows.
constexpr int32_t CV_NET_NO_CACHE_ENTRY = 22;

// The network's request kinds the core asks for: how the cache serves a
// GET (a fresh entry, else the network with a conditional request when an
// entry is stored; the origin asked again with "Cache-Control: no-cache",
// the answer stored; a stored copy first) and the POSTs of forms.
constexpr int32_t CV_REQUEST_NORMAL = 1;
constexpr int32_t CV_REQUEST_RELOAD = 3;
constexpr int32_t CV_REQUEST_CACHED_FIRST = 5;
constexpr int32_t CV_REQUEST_POST = 8;
constexpr int32_t CV_REQUEST_MULTIPART = 9;

// What a POST sends: an application/x-www-form-urlencoded body, or the
// parts of a multipart/form-data body (a file part carries the file's bytes
// and its name).
struct cvPostPart {
  std::string name;
  std::string value;
  bool file = false;
  std::string fileName;
  std::string contentType;
};
struct cvPostData {
  bool multipart = false;
  std::string body;
  std::vector<cvPostPart> parts;
};

// A request of the network component for a URL, of a request kind above
// (a POST's body or parts from `post`), with the referrer when one is given;
// 0 and the request (one reference), or the load error
// (CORE_ERROR_CANNOT_CONNECT without a network, CORE_ERROR_BAD_URL).
class IRequest;
int32_t cv_NewRequest(const std::string& url, const std::string& referer, int32_t kind, const cvPostData* post,
                      IRequest** out);
// A new session of the network component (one reference), or null.
ISession* cv_NewSession();
// Cancels a session's work and lets it go (null afterwards; nothing when
// it is null).
void cv_EndSession(ISession** session);
