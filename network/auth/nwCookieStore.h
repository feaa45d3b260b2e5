// What the response parser asks of the cookie policy for the Set-Cookie
// records of a response. The cookie policy (nwCookiePolicy) is the one
// implementation; the network context hands it out
// (nw_Context().CookieStore()), and a test that watches the parser puts a
// store of its own into the context instead. Runs on the UI thread; no
// locks.
#pragma once

#include <cstdint>

class nwUrl;
struct nwCookieFields;

class nwCookieStore {
 public:
  // Whether cookies are accepted at all.
  virtual bool AcceptsCookies() = 0;
  // A record of a response to the request URL; the store copies what it
  // keeps (the record stays the parser's). currentRun: the response was
  // read-only (the cookie lasts for this run).
  virtual void TakeCookie(nwUrl* requestUrl, const nwCookieFields* record, bool currentRun) = 0;
  // A record the domain check refused, for the confirmation callback.
  virtual void CookieRefused(const char* domain, const char* name, const char* value, uint32_t expiry) = 0;

 protected:
  ~nwCookieStore() = default;
};
