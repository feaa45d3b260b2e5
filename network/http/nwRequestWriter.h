// The request writer: turns one HTTP request into the request text that an
// HTTP session's send queue carries - the request line, the headers in their
// fixed order (Accept group, User-Agent, Host, connection, the caller's
// header text, Referer, authorization, conditional headers, Cookie) and the
// body (a form body or body file, a PUT body, or a multipart body with its
// fixed boundary), from the request head record (nwRequestHead.h) that the
// HTTP session fills for it. The writer lives on its caller's stack for one
// request and owns nothing; it never touches a socket. Runs on the UI
// thread; no locks.
//
// The units beside it (the system's values, the cookie policy's list, the
// authentication store with Digest and NTLM, the proxy entry's credentials,
// the storage's media type of a file) are reached through the context's
// nwWriterServices (nwWriterServices.h), the global proxy switch and the
// settings every head is written from through nwHttpWriterServices; a
// header whose service answers none is left out. The cookie policy's accept flag is the component's
// cookieGetEnabled seam (nwNetworkStart.h).
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/cache/IHTTPcache.h"
#include "framework/fwString.h"
#include "network/auth/nwWriterServices.h"
#include "network/http/url/nwUrl.h"
#include "network/http/wire/nwRequestHead.h"

class nwByteQueue;
class nwCookieStore;
class nwObserverRegistry;
class nwRequestInfo;
class nwRequestSettings;
class nwSessionConfig;
struct nwFieldSet;
struct nwMultipartPart;
struct nwSessionProxy;

// The fixed boundary of multipart bodies (40 characters).
constexpr const char* NW_MULTIPART_BOUNDARY = "******_OSTRAFE_MULTIPART_BOUNDARY_******";
// The User-Agent line used when the system gives none.
constexpr const char* NW_FALLBACK_USER_AGENT = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// What the HTTP request writer reads beyond the writers' shared services.
class nwHttpWriterServices : public nwWriterServices {
 public:
  // Whether the global proxy settings switch a proxy on: the request line
  // then carries the whole URL even when the session has no proxy.
  virtual bool ProxyEnabled() = 0;
  // The settings every head is written from (the Accept lines, the Referer
  // rules), or null: neither is written.
  virtual nwRequestSettings* RequestSettings() = 0;

 protected:
  ~nwHttpWriterServices() = default;
};

class nwRequestWriter {
 public:
  // Writes into the queue with the services; the cookie header is written
  // only when the cookie store (may be null: none) accepts cookies.
  nwRequestWriter(nwByteQueue* queue, nwHttpWriterServices& services, nwCookieStore* cookies)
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

  nwHttpWriterServices& m_services;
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
// then tells the network observers (kind 1; null: none) about the queued
// text.
void nw_WriteRequest(nwByteQueue* queue, nwSessionConfig* config, nwRequestWriter* writer, nwRequestHead* head,
                     const nwMultipartPart* parts, nwObserverRegistry* observers);
// The extension for a part's file name: null when the name's last path
// component holds "." or the type is none of the five image types.
const char* nw_ImageExtension(const char* fileName, const char* mediaType);
