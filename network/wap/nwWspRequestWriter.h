// Writes the WSP request PDU of a request record (nwRequestHead, as the
// HTTP session base prepares it) into a session's outgoing byte queue: a
// Get (0x40, the URL) or Post (0x60, the URL, the content type byte and
// the body) with the request URL's cookies as a Cookie field, or the
// Connect. Made by the session for one request; UI thread.
#pragma once

#include <cstdint>

class nwByteQueue;
class nwCookieStore;
class nwUrl;
class nwWriterServices;
class nwWspBuffer;
struct nwRequestHead;

class nwWspRequestWriter {
 public:
  // Writes into the queue; the user-agent text and the cookies come from
  // the services, and cookies go out only when the cookie store (may be
  // null: none) accepts them.
  nwWspRequestWriter(nwByteQueue* queue, nwWriterServices& services, nwCookieStore* cookies)
      : m_services(services), m_cookies(cookies), m_queue(queue) {}
  virtual ~nwWspRequestWriter() = default;
  nwWspRequestWriter(const nwWspRequestWriter&) = delete;
  nwWspRequestWriter& operator=(const nwWspRequestWriter&) = delete;

  // By the record's kind: 1, 3, 4, 5, 6 a Get; 7, 8, 10 a Post; 12 the
  // Connect. False when nothing was written (another kind, no URL text, no
  // memory).
  bool Write(nwRequestHead* request);

  // Appends the Cookie field of the URL's cookies (nothing when there are
  // none or cookies are off): C2 1F 31 31 00 2E, then each cookie's
  // "name=value" with every "=" made a 0 byte and a 0 byte after it, ";"
  // between two cookies. False when memory ran out.
  bool AppendCookieField(nwUrl* url, nwWspBuffer* buffer);

 private:
  nwWriterServices& m_services;
  nwCookieStore* m_cookies;
  nwByteQueue* m_queue;
};
