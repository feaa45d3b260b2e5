// Set-Cookie values as ICache::SetCookie parses them, over any bytes: the
// parse ends, yields at most one cookie whose name and value survive the
// cookie jar's record format unchanged, the same bytes as one attribute
// before "; Secure; HttpOnly" never lose those two flags, and the RFC 6265
// matchers answer for any host, domain and path texts.
#include <cstring>
#include <ctime>
#include <string>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"

#include "network/auth/nwCookieRecord.h"
#include "network/auth/nwSetCookieParser.h"
#include "tests/fuzz/fuzz_check.h"

// What the response parser's grammar unit reaches beyond the parse: the
// clock of the process.
fwResult fw_GetCurrentTime(uint32_t* seconds) {
  if (seconds) *seconds = uint32_t(std::time(nullptr));
  return FW_OK;
}

namespace {

bool Same(const char* field, const fwString& text) {
  const char* t = text.GetString();
  if (!t || !*t) return field == nullptr;
  return field && std::string(field) == t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Text text(data, size);
  // The value as a zero-ended text (the parser takes C texts).
  const std::string value(text.data(), size_t(text.end() - text.data()));
  nwSetCookieParser parser;
  parser.Parse(value.c_str());
  if (!text.GuardIntact()) fuzz::Fail();
  if (const nwCookieFields* c = parser.Cookie()) {
    uint8_t* block = nullptr;
    const int32_t length = nw_EncodeCookieRecord("x.y/", c, &block);
    if (c->name.IsEmpty() != (length == 0)) fuzz::Fail();
    if (length > 0) {
      nwCookieRecord r;
      if (nw_DecodeCookieRecord(block, length, &r) != 1) fuzz::Fail();
      if (!Same(r.Field(NW_CF_NAME), c->name)) fuzz::Fail();
      // The value is stored without surrounding double quotes.
      std::string v = c->value.GetString() ? c->value.GetString() : "";
      if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
      const char* stored = r.Field(NW_CF_VALUE);
      if (v.empty() ? stored != nullptr : (!stored || v != stored)) fuzz::Fail();
      fw_Free(r.data);
      r.data = nullptr;
      fw_Free(block);
    }
  }
  // The bytes as an attribute of a cookie, followed by the two flags: however
  // the attribute reads, both flags are kept. Left out are the bytes that
  // end the header (line ends, zero) and those that open text running over
  // the flags (quotes, brackets).
  std::string attribute;
  for (const char c : value)
    if (!std::strchr("\r\n\"'()<>{}", c)) attribute.push_back(c);
  nwSetCookieParser flagged;
  flagged.Parse(("s=1; " + attribute + "; Secure; HttpOnly").c_str());
  const nwCookieFields* f = flagged.Cookie();
  if (!f || !(f->flags & NW_COOKIE_SECURE) || !(f->flags & NW_COOKIE_HTTP_ONLY)) fuzz::Fail();
  // The matchers over three pieces of the value.
  const size_t a = value.size() / 3;
  const std::string host = value.substr(0, a), domain = value.substr(a, a), path = value.substr(2 * a);
  const bool hostOnly = nw_CookieDomainMatch(host.c_str(), domain.c_str(), true);
  const bool any = nw_CookieDomainMatch(host.c_str(), domain.c_str(), false);
  if (hostOnly && !any) fuzz::Fail();
  if (!host.empty() && !nw_CookieDomainMatch(host.c_str(), host.c_str(), true)) fuzz::Fail();
  if (!nw_CookiePathMatch(path.c_str(), "/") && !path.empty() && path[0] == '/') fuzz::Fail();
  nw_CookiePathMatch(domain.c_str(), path.c_str());
  return 0;
}
