// The cookie record format and matching (see nwCookieRecord.h).
#include "network/auth/nwCookieRecord.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "network/cache/nwCacheRecord.h"

namespace {

using nw_cache_record_detail::Get32;
using nw_cache_record_detail::Put32;

bool IsIpLiteral(const char* host) {
  if (!host || !*host) return false;
  if (std::strchr(host, ':') || *host == '[') return true;  // IPv6
  int dots = 0;
  for (const char* p = host; *p; ++p) {
    if (*p == '.')
      ++dots;
    else if (*p < '0' || *p > '9')
      return false;
  }
  return dots == 3;
}

}  // namespace

// ------------------------------------------------------------ record header

void nwCookieRecordHeader::Encode(uint8_t* out) const {
  Put32(out + 0, useCount);
  Put32(out + 4, uint32_t(length));
  Put32(out + 8, uint32_t(capacity));
  Put32(out + 12, uint32_t(prev));
  Put32(out + 16, uint32_t(next));
  Put32(out + 20, expiry);
  Put32(out + 24, runStamp);
  Put32(out + 28, flags);
}

void nwCookieRecordHeader::Decode(const uint8_t* in) {
  useCount = Get32(in + 0);
  length = int32_t(Get32(in + 4));
  capacity = int32_t(Get32(in + 8));
  prev = int32_t(Get32(in + 12));
  next = int32_t(Get32(in + 16));
  expiry = Get32(in + 20);
  runStamp = Get32(in + 24);
  flags = Get32(in + 28);
}

void nw_FreeCookieRecord(nwCookieRecord* record) {
  if (!record) return;
  fw_Free(record->data);
  delete record;
}

void nw_FreeCookieList(fwList* list) {
  if (!list) return;
  while (!list->IsEmpty()) nw_FreeCookieRecord(reinterpret_cast<nwCookieRecord*>(list->RemoveAt(0)));
}

// ------------------------------------------------------------ encode, decode

int32_t nw_EncodeCookieRecord(const char* key, const nwCookieFields* cookie, uint8_t** out) {
  if (out) *out = nullptr;
  if (!key || !*key || !cookie || cookie->name.IsEmpty() || !out) return 0;
  const uint32_t f = cookie->flags;
  // A value in double quotes is stored without them.
  fwString value(cookie->value.GetString() ? cookie->value.GetString() : "");
  const int32_t valueLength = value.GetLength();
  if (valueLength >= 2 && value.GetString()[0] == '"' && value.GetString()[valueLength - 1] == '"') {
    fwString inner;
    inner.Assign(value.GetString() + 1, valueLength - 2);
    value = inner;
  }
  const char* texts[9] = {
      key,
      (f & NW_COOKIE_DOMAIN) ? cookie->domain.GetString() : nullptr,
      cookie->name.GetString(),
      value.GetString(),
      (f & NW_COOKIE_PATH) ? cookie->path.GetString() : nullptr,
      (f & NW_COOKIE_PATH_FROM_URL) ? cookie->path.GetString() : nullptr,
      (f & NW_COOKIE_COMMENT) ? cookie->comment.GetString() : nullptr,
      (f & NW_COOKIE_VERSION) ? cookie->version.GetString() : nullptr,
      (f & NW_COOKIE_SECURE) ? "secure" : nullptr,
  };
  size_t length = 18 + 1;
  for (const char* t : texts) length += t ? std::strlen(t) : 0;
  if (length > 0x7fffffff) return 0;
  auto* block = static_cast<uint8_t*>(fw_Alloc(length + 1));
  if (!block) return 0;
  uint8_t* p = block;
  for (int tag = 0; tag < 9; ++tag) {
    *p++ = uint8_t(tag);
    const size_t n = texts[tag] ? std::strlen(texts[tag]) : 0;
    if (n) std::memcpy(p, texts[tag], n);
    p += n;
    *p++ = 0;
  }
  *p++ = 0;   // field 9
  *p = 10;    // the end mark, outside the length
  *out = block;
  return int32_t(length);
}

int32_t nw_DecodeCookieRecord(const uint8_t* data, int32_t length, nwCookieRecord* record) {
  if (!data || length <= 0 || !record) return -1;
  auto* copy = static_cast<uint8_t*>(fw_Alloc(size_t(length) + 1));
  if (!copy) return -1;
  std::memcpy(copy, data, size_t(length));
  copy[length] = 0;
  fw_Free(record->data);
  record->data = copy;
  record->length = length;
  for (const char*& f : record->fields) f = nullptr;
  int32_t at = 0;
  int tag = 0;
  for (; tag < 9; ++tag) {
    if (at >= length || copy[at] == 10 || copy[at] != tag) break;
    ++at;
    const char* text = reinterpret_cast<const char*>(copy + at);
    const size_t n = std::strlen(text);
    if (n) record->fields[tag] = text;
    at += int32_t(n) + 1;
  }
  return tag == 9 ? 1 : 0;
}

// ------------------------------------------------------------------ matching

bool nw_CookieDomainMatch(const char* host, const char* domain, bool hostOnly) {
  if (!host || !domain || !*host || !*domain) return false;
  if (std::strcmp(host, domain) == 0) return true;
  if (hostOnly || IsIpLiteral(host)) return false;
  const size_t h = std::strlen(host);
  const size_t d = std::strlen(domain);
  return h > d + 1 && host[h - d - 1] == '.' && std::strcmp(host + h - d, domain) == 0;
}

bool nw_CookiePathMatch(const char* requestPath, const char* cookiePath) {
  if (!requestPath || !*requestPath) requestPath = "/";
  if (!cookiePath || !*cookiePath) cookiePath = "/";
  const size_t c = std::strlen(cookiePath);
  if (std::strncmp(requestPath, cookiePath, c) != 0) return false;
  if (requestPath[c] == 0) return true;
  return cookiePath[c - 1] == '/' || requestPath[c] == '/';
}

void nw_SplitCookieKey(const char* key, fwString* host, fwString* path) {
  if (!key) key = "";
  const char* slash = std::strchr(key, '/');
  if (host) host->Assign(key, slash ? int(slash - key) : -1);
  if (path) path->Assign(slash ? slash : "/");
}

