// What the response parser asks of the cookie policy for the Set-Cookie
// records of a response. The cookie policy (nwCookiePolicy, through the
// rules of nwCookieRules) is the one implementation; whoever builds a parser
// hands it the store (the network context's, or a test's own). Runs on the
// UI thread; no locks.
#pragma once

#include <cstdint>

class nwUrl;
struct nwCookieFields;

class nwCookieStore {
 public:
  // Whether cookies are accepted at all.
  virtual bool AcceptsCookies() = 0;
  // A record as a response to the request URL gave it: the store judges it
  // by its rules (the Domain comparison, Max-Age, the default path; it may
  // change the record for that) and keeps or refuses it. The record stays
  // the caller's. False when the store cannot judge it now (its settings
  // are out of reach): the caller keeps the record and offers it again with
  // the next head. currentRun: the response was read-only (the cookie lasts
  // for this run).
  virtual bool TakeResponseCookie(nwUrl* requestUrl, nwCookieFields* record, bool currentRun) = 0;
  // A record taken as it is, without those rules; the store copies what it
  // keeps (the record stays the caller's).
  virtual void TakeCookie(nwUrl* requestUrl, const nwCookieFields* record, bool currentRun) = 0;

 protected:
  ~nwCookieStore() = default;
};
