// The cookie policy: whether a parsed cookie is stored, removed, handed to
// the user's confirmation or dropped; the match key ("host/path", lower
// case) under which the jar keeps it; the cookies that belong to a request
// URL, in sending order (longest path first, stable). A Domain attribute is
// taken only when the request host domain-matches it (RFC 6265 5.3 step 6)
// and it is no public suffix (nw_IsPublicSuffix) other than the request
// host itself; otherwise the cookie is dropped. Also the rejected-domain
// list, kept in the settings value COOKIE / REJECT_DOMAIN. Before the
// policy sees a Set-Cookie record of a response, the record passes the
// rules of nwCookieRules. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/engine/nwICache.h"
#include "network/auth/nwCookieJarSource.h"
#include "network/http/wire/nwCookieStore.h"
#include "network/http/wire/nwResponseParser.h"

class nwUrl;

// The moment `maxAge` seconds after `from`, kept within the 32-bit clock
// (a negative Max-Age gives a moment already past, never one that wraps).
uint32_t nw_CookieExpiryAfter(uint32_t from, int32_t maxAge);

// The rules a Set-Cookie record of a response passes before the store keeps
// it (TakeResponseCookie), in this order: a record with a Domain waits
// while the settings store is out of reach; Max-Age becomes the expiry
// moment (counted from Expires when both came, else from now); with the
// "HTTP_SETTING" / "COOKIE_DOMAIN_COMPARE" setting on, a Domain that the
// request host does not contain refuses the record (CookieRefused); else,
// while cookies are accepted and the request URL has a path, a Path that is
// no absolute path is dropped, a record without one takes the default path
// (the request path up to its last "/", lower case; the request URL keeps
// its case), and the record goes to TakeCookie.
class nwCookieRules : public nwCookieStore {
 public:
  bool TakeResponseCookie(nwUrl* requestUrl, nwCookieFields* record, bool currentRun) final;
  // A record the domain comparison refused, for the confirmation callback.
  virtual void CookieRefused(const char* domain, const char* name, const char* value, uint32_t expiry) = 0;

 protected:
  ~nwCookieRules() = default;
};

class nwCookiePolicy final : public fwNamedObject, public nwCookieRules {
 public:
  // One in the network context, held in `home` (the context's member),
  // which the destructor empties. It keeps and reads cookies in the jar
  // the source gives.
  nwCookiePolicy(nwCookiePolicy** home, nwCookieJarSource& jars);

  // 1 when the cookie was stored, removed or handed to the confirmation
  // callback; 0 when it was dropped.
  int32_t AcceptCookie(nwUrl* url, const nwCookieFields* cookie, int32_t currentRun);
  // The cookies for the URL (nwCookieRecord words, freed by the caller) in
  // sending order; secure ones only for https, HttpOnly ones not for
  // script. 1 when the URL is usable.
  int32_t GetCookiesForUrl(nwUrl* url, fwList* list, bool forScript);
  // The match key of a cookie from the request URL ("" when none can be
  // made: the cookie is then dropped).
  static bool MakeKey(nwUrl* url, const nwCookieFields* cookie, fwString* key);

  // ------------------------------------------------------ nwCookieRules
  bool AcceptsCookies() override { return acceptCookies != 0; }
  void TakeCookie(nwUrl* requestUrl, const nwCookieFields* record, bool currentRun) override {
    AcceptCookie(requestUrl, record, currentRun ? 1 : 0);
  }
  // Hands the refused cookie to the confirmation callback when one is set.
  void CookieRefused(const char* domain, const char* name, const char* value, uint32_t expiry) override;

  uint8_t acceptCookies = 1;
  nwCookieConfirmCallback confirmCallback = nullptr;
  void* confirmContext = nullptr;

 private:
  friend class nwNetworkContext;
  ~nwCookiePolicy() override;
  int32_t SizeLimit();

  int32_t m_sizeLimit = -1;
  nwCookiePolicy** m_home;
  nwCookieJarSource& m_jars;
};

// COOKIE / REJECT_DOMAIN: domains each followed by ";".
class nwRejectDomainList {
 public:
  static constexpr int32_t kMaxText = 1024;
  // 1 when the domain occurs in the value.
  static int32_t Contains(const char* domain);
  // 1 when added or already there; 0 when the value is already 1024
  // characters or longer, or would become so, or cannot be written.
  static int32_t AddDomain(const char* domain);
};

// The site of a domain: ".x.y" and "w.x.y" give "x.y"; fewer than two dots
// give the text whole.
void nw_CookieSite(const char* domain, fwString* site);
// Stable insertion sort of nwCookieRecord words, longest path first.
void nw_SortCookiesByPath(fwList* list);
