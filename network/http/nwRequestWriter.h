// The request writer: turns one HTTP request into the request text that an
// HTTP session's send queue carries - the request line, the headers in their
// fixed order (Accept group, User-Agent, Host, connection, the caller's
// header text, Referer, authorization, conditional headers, Cookie) and the
// body (a form body or body file, a PUT body, or a multipart body with its
// fixed boundary). The writer lives on its caller's stack for one request
// and owns nothing; it never touches a socket. Also the request head record
// (nwRequestHead) that the HTTP session fills for it. Runs on the UI thread;
// no locks.
//
// The units beside it (the system's values, the cookie policy's list, the
// authentication store with Digest and NTLM, the proxy entry's credentials,
// the storage's media type of a file) are reached through the context's
// nwWriterServices; a header whose service answers none is left out. The
// cookie policy's accept flag is the component's cookieGetEnabled seam
// (nwNetworkStart.h).
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/cache/IHTTPcache.h"
#include "framework/fwString.h"
#include "network/http/url/nwUrl.h"

class nwByteQueue;
class nwCookieStore;
class nwRequestInfo;
class nwSessionConfig;
struct nwFieldSet;
struct nwMultipartPart;
struct nwSessionProxy;

// Request kinds (the session's cache mode).
enum : int32_t {
  NW_KIND_GET = 1,
  NW_KIND_FROM_CACHE = 2,  // answered from the cache, never written
  NW_KIND_RELOAD = 3,      // GET with "Cache-Control: no-cache"
  NW_KIND_POST = 7,
  NW_KIND_POST2 = 8,
  NW_KIND_MULTIPART = 9,
  NW_KIND_POST3 = 10,
  NW_KIND_HEAD = 11,
  NW_KIND_CONNECT = 12,
  NW_KIND_BARE = 13,       // no method word
  NW_KIND_TRACE = 14,
  NW_KIND_OPTIONS = 15,
  NW_KIND_PUT = 16,
  NW_KIND_DELETE = 17,
};

// The fixed boundary of multipart bodies (40 characters).
constexpr const char* NW_MULTIPART_BOUNDARY = "******_OSTRAFE_MULTIPART_BOUNDARY_******";
// The User-Agent line used when the system gives none.
constexpr const char* NW_FALLBACK_USER_AGENT = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The record the request writer reads, as the HTTP session fills it. Texts
// and the body made by the session's PrepareRequest are engine-heap copies
// owned by the record (Clear frees them); the other pointers are borrowed.
struct nwRequestHead {
  int32_t kind = 0;                 // 1: request kind (the cache mode)
  char* referer = nullptr;          // 2: owned
  nwUrl url;                        // 3-6: shares the request URL's record
  IHTTPcache* cacheEntry = nullptr; // 7
  nwRequestInfo* info = nullptr;    // 8: its challenges are read and cleared
  uintptr_t unused = 0;             // 9
  int8_t authRetries = 0;           // 10
  const char* headerText = nullptr; // 11: the session's cacheGroup
  char* contentType = nullptr;      // 12: owned
  uint8_t* body = nullptr;          // 13: owned, bodyLength bytes and a zero byte
  const char* bodyFile = nullptr;   // 14
  int32_t bodyLength = 0;           // 15
  uint8_t httpVersion = 11;         // 16
  uint8_t secureAsked = 0;          // 17
  const uint8_t* putData = nullptr; // 18
  int32_t putLength = 0;            // 19
  const char* putFile = nullptr;    // 20
  const char* putContentType = nullptr;  // 21
  uint32_t promptMode = 0;          // 22
  uintptr_t observerWords[2] = {};  // 23-24
  // Set by the authentication store once a Digest line of this request
  // took a nonce count ([0] server, [1] proxy): asked again for the same
  // request, the store answers without counting a second time.
  uint8_t digestCounted[2] = {};

  nwRequestHead() = default;
  ~nwRequestHead() { Clear(); }
  nwRequestHead(const nwRequestHead&) = delete;
  nwRequestHead& operator=(const nwRequestHead&) = delete;
  // Frees the owned texts and body.
  void Clear();
};

// One decoded cookie as the cookie policy hands it to the writer. The list
// is the policy's; the writer frees every record after use through
// freeCookie.
struct nwWriterCookie {
  const char* name;
  const char* value;   // or null
  uint8_t secure;      // the record has a "secure" field
  nwWriterCookie* next;
};

// What the writer reaches of the units beside it. The writer is made with
// them: the component's own, or a test's stand-in.
class nwWriterServices {
 public:
  // The system value of the id (1 user agent, 2 extra header text) into a
  // zeroed 512-byte buffer (the component's: the system interface's
  // GetSystemValue).
  virtual fwResult SystemValue(uint32_t id, char* buffer) = 0;

  // nwCookiePolicy::GetCookiesForUrl: the cookies for the URL, first to
  // last, or none. The writer frees every record after use through
  // FreeCookie.
  virtual nwWriterCookie* CookiesForUrl(nwUrl* url) = 0;
  virtual void FreeCookie(nwWriterCookie* cookie) = 0;

  // nwAuthStore::ApplyCredentials (configuration, proxy selector 1 proxy /
  // 0 server, URL, head): the whole header line(s) ending in CR LF, engine
  // heap (freed by the caller), or null.
  virtual char* ApplyCredentials(nwSessionConfig* config, int32_t proxySelector, nwUrl* url,
                                 nwRequestHead* head) = 0;
  // nwAuthStore::Remember (configuration, proxy flag, URL, the header line
  // that was written or null, the challenge fields or null).
  virtual void Remember(nwSessionConfig* config, uint8_t proxy, nwUrl* url, const char* headerLine,
                        nwFieldSet* challenge) = 0;
  // nw_BuildDigestAuthorization: the whole line with its CR LF (engine
  // heap), or null (nothing is written, answer 0).
  virtual char* BuildDigest(nwRequestHead* head, nwFieldSet* challenge, nwUrl* url, uint8_t proxy) = 0;
  // nw_NtlmNegotiateMessage (Base64 text) and nw_NtlmAuthenticateMessage
  // (domain or null, user, password, challenge text); engine heap, or null.
  virtual char* NtlmNegotiate() = 0;
  virtual char* NtlmAuthenticate(const char* domain, const char* user, const char* password,
                                 const char* challenge) = 0;

  // nwProxyEntry::GetCredentials for the session's proxy: the
  // authentication type, user and password copied only into buffers larger
  // than they are.
  virtual int32_t ProxyCredentials(const nwSessionProxy* proxy, char* user, int32_t userSize, char* password,
                                   int32_t passwordSize) = 0;
  // The proxy entry's option word.
  virtual int32_t ProxyOption(const nwSessionProxy* proxy) = 0;

  // The media type the storage records for a file (engine heap, freed by
  // the caller), or null (the component's: the storage's query of kind 1,
  // taken when it answers a "type/subtype" text).
  virtual char* StorageContentType(const char* path) = 0;

 protected:
  ~nwWriterServices() = default;
};
// The component's own services.
nwWriterServices& nw_ComponentWriterServices();

class nwRequestWriter {
 public:
  // Writes into the queue with the services; the cookie header is written
  // only when the cookie store (may be null: none) accepts cookies.
  nwRequestWriter(nwByteQueue* queue, nwWriterServices& services, nwCookieStore* cookies)
      : m_services(services), m_cookies(cookies), m_queue(queue) {}
  virtual ~nwRequestWriter() = default;
  nwRequestWriter(const nwRequestWriter&) = delete;
  nwRequestWriter& operator=(const nwRequestWriter&) = delete;

  // Request line and headers: WriteHeaders, AddAuthorizationHeaders,
  // AddCustomHeaders when no authorization was written, then (not for
  // CONNECT) AddConditionalHeaders and, when the cookie policy accepts
  // cookies, AddCookieHeader.
  virtual void WriteHead(nwSessionConfig* config, nwRequestHead* head);
  // The body by kind (7, 8, 10 form; 9 multipart; 16 PUT), else the empty
  // line that ends the head.
  virtual void WriteBody(const nwMultipartPart* parts);

  void WriteHeaders();
  void AddAcceptHeaders();
  // 1 when an authorization header was written, else 0.
  int32_t AddAuthorizationHeaders(nwSessionConfig* config);
  void AddCustomHeaders();
  void AddConditionalHeaders();
  void AddCookieHeader();
  void WriteFormBody();
  void WritePutBody();
  void WriteMultipartBody();
  // Mode 1 counts into the length counter exactly the bytes mode 0 appends.
  void WriteParts(int32_t mode);
  void AppendFilePart(int32_t mode, const char* path, const char* fileName);

  // Only the two operations' setters are public fields of the record.
  void SetHead(nwRequestHead* head) { m_head = head; }
  void SetConfig(nwSessionConfig* config) { m_config = config; }
  int32_t Counter() const { return m_counter; }

 private:
  // Appends the text (nothing for null), or counts it in counting mode.
  void Put(const char* text);
  void Put(const void* bytes, uint32_t length);
  // Appends "Basic " credentials of user ":" password after the prefix.
  void PutBasic(const char* prefix, const char* user, const char* password, fwString* line);
  nwSessionProxy* Proxy() const;

  nwWriterServices& m_services;
  nwCookieStore* m_cookies;
  nwRequestHead* m_head = nullptr;
  nwByteQueue* m_queue = nullptr;
  const nwMultipartPart* m_parts = nullptr;
  int32_t m_counter = 0;
  nwSessionConfig* m_config = nullptr;
  // Counting pass of WriteParts in progress.
  uint8_t m_counting = 0;
};

// Runs the writer's WriteHead and WriteBody (a null writer writes nothing),
// then tells the network observers (kind 1) about the queued text.
void nw_WriteRequest(nwByteQueue* queue, nwSessionConfig* config, nwRequestWriter* writer, nwRequestHead* head,
                     const nwMultipartPart* parts);
// The extension for a part's file name: null when the name's last path
// component holds "." or the type is none of the five image types.
const char* nw_ImageExtension(const char* fileName, const char* mediaType);
