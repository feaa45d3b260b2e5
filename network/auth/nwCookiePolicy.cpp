// The cookie policy and the rejected-domain list (see nwCookiePolicy.h).
#include "network/auth/nwCookiePolicy.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwCookieJar.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/url/nwPublicSuffix.h"
#include "network/http/url/nwUrl.h"

namespace {

// "HTTP_SETTING" / "COOKIE_DOMAIN_COMPARE"; off when the store or the value
// cannot be read.
bool DomainCompareOn() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return false;
  ISettingsStore* store = holder.As<ISettingsStore>();
  if (!store) return false;
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, "COOKIE_DOMAIN_COMPARE", &entry)) || !entry) return false;
  uint8_t value = 0;
  uint32_t size = sizeof value;
  if (!fw_Succeeded(store->Read(entry, CFG_TYPE_BOOL, &value, &size))) return false;
  return value != 0;
}

void Lower(char* text) {
  for (char* p = text; p && *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = char(*p - 'A' + 'a');
}

// The path a cookie is compared by: field 4 (Path attribute) or field 5
// (default path).
int ComparePaths(const nwCookieRecord* a, const nwCookieRecord* b, bool* comparable) {
  *comparable = true;
  if (a->Field(NW_CF_PATH) && b->Field(NW_CF_PATH)) return std::strcmp(a->Field(NW_CF_PATH), b->Field(NW_CF_PATH));
  if (a->Field(NW_CF_DEFAULT_PATH) && b->Field(NW_CF_DEFAULT_PATH))
    return std::strcmp(a->Field(NW_CF_DEFAULT_PATH), b->Field(NW_CF_DEFAULT_PATH));
  // Otherwise the key's path, which every record has.
  fwString pa;
  fwString pb;
  nw_SplitCookieKey(a->Field(NW_CF_KEY), nullptr, &pa);
  nw_SplitCookieKey(b->Field(NW_CF_KEY), nullptr, &pb);
  if (pa.IsEmpty() || pb.IsEmpty()) {
    *comparable = false;
    return 0;
  }
  return std::strcmp(pa.GetString(), pb.GetString());
}

}  // namespace

// ------------------------------------------------------------------ helpers

void nw_CookieSite(const char* domain, fwString* site) {
  if (!site) return;
  if (!domain) {
    site->Empty();
    return;
  }
  if (*domain == '.') {
    site->Assign(domain + 1);
    return;
  }
  const char* last = std::strrchr(domain, '.');
  const char* second = nullptr;
  for (const char* p = last ? last - 1 : nullptr; p && p >= domain; --p) {
    if (*p == '.') {
      second = p;
      break;
    }
  }
  site->Assign(second ? second + 1 : domain);
}

void nw_SortCookiesByPath(fwList* list) {
  if (!list || list->GetCount() < 2) return;
  const int32_t n = int32_t(list->GetCount());
  auto** items = new (std::nothrow) nwCookieRecord*[size_t(n)];
  if (!items) return;
  for (int32_t i = 0; i < n; ++i) items[i] = reinterpret_cast<nwCookieRecord*>(list->GetAt(i));
  // Insertion sort, descending byte order: a longer path with the same
  // beginning comes first; equal or incomparable pairs keep their order.
  for (int32_t i = 1; i < n; ++i) {
    nwCookieRecord* item = items[i];
    int32_t j = i - 1;
    while (j >= 0) {
      bool comparable = false;
      const int c = ComparePaths(items[j], item, &comparable);
      if (!comparable || c >= 0) break;
      items[j + 1] = items[j];
      --j;
    }
    items[j + 1] = item;
  }
  list->RemoveAll();
  for (int32_t i = 0; i < n; ++i) list->AddTail(reinterpret_cast<fwWord>(items[i]));
  delete[] items;
}

// --------------------------------------------------------- rejected domains

int32_t nwRejectDomainList::Contains(const char* domain) {
  if (!domain || !*domain) return 0;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  char value[kMaxText] = {};
  if (!store || !store->ReadString(NW_SETTINGS_COOKIE, "REJECT_DOMAIN", value, sizeof value)) return 0;
  return std::strstr(value, domain) ? 1 : 0;
}

int32_t nwRejectDomainList::AddDomain(const char* domain) {
  if (!domain || !*domain) return 0;
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  if (!store) return 0;
  char value[kMaxText] = {};
  store->ReadString(NW_SETTINGS_COOKIE, "REJECT_DOMAIN", value, sizeof value);
  const size_t used = std::strlen(value);
  if (std::strstr(value, domain)) return 1;
  if (used >= size_t(kMaxText) - 1) return 0;
  const size_t add = std::strlen(domain) + 1;
  // The value stays below 1024 characters.
  if (used + add >= size_t(kMaxText)) return 0;
  std::memcpy(value + used, domain, add - 1);
  value[used + add - 1] = ';';
  value[used + add] = 0;
  mwSettingsEntry* entry = nullptr;
  if (fw_Failed(store->Find(NW_SETTINGS_COOKIE, "REJECT_DOMAIN", &entry)) || !entry) return 0;
  return fw_Succeeded(store->Write(entry, CFG_TYPE_STRING, value, uint32_t(used + add))) ? 1 : 0;
}

// -------------------------------------------------------------------- rules

uint32_t nw_CookieExpiryAfter(uint32_t from, int32_t maxAge) {
  const int64_t at = int64_t(from) + maxAge;
  if (at < 0) return 0;
  return at > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(at);
}

bool nwCookieRules::TakeResponseCookie(nwUrl* requestUrl, nwCookieFields* record, bool currentRun) {
  if (!record) return true;
  if (record->flags & NW_COOKIE_DOMAIN) {
    fwRef holder;
    if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder || !holder.As<ISettingsStore>()) return false;
  }
  nwUrlData* data = requestUrl ? requestUrl->Record() : nullptr;
  if (data) nwUrlData::Compose(data);
  if ((record->flags & NW_COOKIE_MAX_AGE) && record->maxAge != 0) {
    if (record->flags & NW_COOKIE_EXPIRES) {
      record->expires = nw_CookieExpiryAfter(record->expires, record->maxAge);
    } else {
      uint32_t now = 0;
      fw_GetCurrentTime(&now);
      record->expires = nw_CookieExpiryAfter(now, record->maxAge);
      record->flags |= NW_COOKIE_EXPIRES;
    }
  }
  bool refused = false;
  if ((record->flags & NW_COOKIE_DOMAIN) && DomainCompareOn()) {
    const char* domain = record->domain.GetString();
    if (*domain == '.') ++domain;
    const char* host = data ? nwUrlData::GetComponent(data, NW_URL_HOST) : nullptr;
    if (!host || !std::strstr(host, domain)) refused = true;
  }
  if (refused) {
    CookieRefused(record->domain.GetString(), record->name.GetString(), record->value.GetString(), record->expires);
  } else if (AcceptsCookies() && data && data->path && *data->path) {
    // A Path that is no absolute path is as good as none: the cookie takes
    // the default path.
    if ((record->flags & NW_COOKIE_PATH) && record->path.GetString()[0] != '/') record->flags &= ~NW_COOKIE_PATH;
    if (!(record->flags & NW_COOKIE_PATH)) {
      // A copy is lowered: the request URL's record is shared with the
      // request and keeps its case.
      record->flags |= NW_COOKIE_PATH_FROM_URL;
      const char* path = data->path;
      const char* last = std::strrchr(path, '/');
      if (!last)
        record->path.Assign(path);
      else if (last == path)
        record->path.Assign("/");
      else
        record->path.Assign(path, int(last - path));
      Lower(record->path.GetBuffer());
    }
    TakeCookie(requestUrl, record, currentRun);
  }
  if (data && !data->invalid) data->CountDownUse();
  return true;
}

// ------------------------------------------------------------------- policy

nwCookiePolicy::nwCookiePolicy(nwCookiePolicy** home, nwCookieJarSource& jars)
    : fwNamedObject("network"), m_home(home), m_jars(jars) {}

nwCookiePolicy::~nwCookiePolicy() {
  fw_LeaveHome(m_home, this);
}

void nwCookiePolicy::CookieRefused(const char* domain, const char* name, const char* value, uint32_t expiry) {
  if (confirmCallback && confirmContext) confirmCallback(domain, name, value, expiry, confirmContext);
}

int32_t nwCookiePolicy::SizeLimit() {
  if (m_sizeLimit < 0) {
    int32_t value = 0;
    mwSettingsStore* store = mwSettingsStore::GetInstance();
    if (!store || !store->ReadInt(NW_SETTINGS_HTTP_SETTING, "COOKIE_LIMITATION_SIZE", &value) || value < 0) value = 0;
    m_sizeLimit = value;
  }
  return m_sizeLimit;
}

bool nwCookiePolicy::MakeKey(nwUrl* url, const nwCookieFields* cookie, fwString* key) {
  key->Empty();
  const char* requestHost = url ? url->Component(NW_URL_HOST) : nullptr;
  const char* d = (cookie->flags & NW_COOKIE_DOMAIN) ? cookie->domain.GetString() : requestHost;
  if (!d || !*d) return false;
  char domainText[300];
  if (std::snprintf(domainText, sizeof domainText, "http://%s/", d) >= int(sizeof domainText)) return false;
  nwUrl domainUrl;
  if (fw_Failed(domainUrl.Parse(domainText)) || !domainUrl.Record() || domainUrl.Record()->invalid) return false;
  // The path is the Path attribute when it is an absolute path, else the
  // default path: the request path up to its last "/". It never names a
  // host: the key's host is the request host or the checked Domain.
  fwString defaultPath;
  const char* path = nullptr;
  if (cookie->flags & (NW_COOKIE_PATH | NW_COOKIE_PATH_FROM_URL)) path = cookie->path.GetString();
  if (!path || *path != '/') {
    const char* requestPath = url ? url->Component(NW_URL_PATH) : nullptr;
    const char* last = requestPath ? std::strrchr(requestPath, '/') : nullptr;
    if (requestPath && *requestPath == '/' && last && last != requestPath)
      defaultPath.Assign(requestPath, int(last - requestPath));
    else
      defaultPath.Assign("/");
    path = defaultPath.GetString();
  }
  if (std::strncmp(path, "//", 2) == 0) path = "./";
  nwUrl pathUrl;
  if (fw_Failed(pathUrl.Parse(path)) || !pathUrl.Record() || pathUrl.Record()->invalid) return false;
  if (pathUrl.Record()->relative && fw_Failed(domainUrl.Resolve(&pathUrl))) return false;
  const char* host = domainUrl.Component(NW_URL_HOST);
  const char* resolvedPath = pathUrl.Component(NW_URL_PATH);
  if (!host || !*host) return false;
  if (*host == '.') ++host;
  if (!*host) return false;
  key->Assign(host);
  key->Append(resolvedPath && *resolvedPath ? resolvedPath : "/");
  Lower(key->GetBuffer());
  return !key->IsEmpty();
}

int32_t nwCookiePolicy::AcceptCookie(nwUrl* url, const nwCookieFields* cookie, int32_t currentRun) {
  if (!url || !url->Record() || url->Record()->invalid || !cookie || cookie->name.IsEmpty()) return 0;
  const int32_t limit = SizeLimit();
  if (limit > 0 && (cookie->name.GetLength() > limit || cookie->value.GetLength() > limit)) return 0;

  if (cookie->flags & NW_COOKIE_DOMAIN) {
    // The Domain attribute must cover the request host.
    fwString domain(cookie->domain.GetString() ? cookie->domain.GetString() : "");
    Lower(domain.GetBuffer());
    const char* d = domain.GetString() ? domain.GetString() : "";
    if (*d == '.') ++d;
    fwString host(url->Component(NW_URL_HOST) ? url->Component(NW_URL_HOST) : "");
    Lower(host.GetBuffer());
    const bool innerDot = std::strchr(d, '.') != nullptr;
    const bool sameHost = std::strcmp(host.GetString(), d) == 0;
    if (!*d || host.IsEmpty() || !(sameHost || (innerDot && nw_CookieDomainMatch(host.GetString(), d, false))))
      return 0;
    // A public suffix ("co.uk") would hand the cookie to every site under
    // it: refused unless it is the request host itself.
    if (!sameHost && nw_IsPublicSuffix(d)) return 0;

    fwString site;
    nw_CookieSite(cookie->domain.GetString(), &site);
    if (!site.IsEmpty() && nwRejectDomainList::Contains(site.GetString())) {
      if (!confirmCallback || !confirmContext) return 0;
      uint32_t expiry = (cookie->flags & NW_COOKIE_EXPIRES) ? cookie->expires : 0;
      confirmCallback(site.GetString(), cookie->name.GetString(), cookie->value.GetString(), expiry, confirmContext);
      return 1;
    }
  }

  fwString key;
  if (!MakeKey(url, cookie, &key)) return 0;
  nwCookieJar* jar = m_jars.CookieJar();
  if (!jar) return 0;
  if ((cookie->flags & NW_COOKIE_MAX_AGE) && cookie->maxAge == 0) {
    jar->RemoveCookies(key.GetString(), cookie->name.GetString());
    return 1;
  }
  nwCookieRecord* holder = nullptr;
  jar->StoreCookie(key.GetString(), cookie, &holder, currentRun);
  nw_FreeCookieRecord(holder);
  return 1;
}

int32_t nwCookiePolicy::GetCookiesForUrl(nwUrl* url, fwList* list, bool forScript) {
  if (!url || !list || !url->Record() || url->Record()->invalid) return 0;
  const char* hostText = url->Component(NW_URL_HOST);
  if (!hostText || !*hostText) return 0;
  const char* path = url->Component(NW_URL_PATH);
  fwString host(hostText);
  Lower(host.GetBuffer());
  nwCookieQuery query;
  query.host = host.GetString();
  // Keys are kept in lower case: the path is compared the same way.
  fwString lowerPath(path && *path ? path : "/");
  Lower(lowerPath.GetBuffer());
  query.path = lowerPath.GetString();
  query.secure = url->Record()->scheme == NW_SCHEME_HTTPS;
  query.forScript = forScript;
  nwCookieJar* jar = m_jars.CookieJar();
  if (!jar) return 0;
  jar->LoadMatching(query, list);
  if (list->GetCount() > 1) nw_SortCookiesByPath(list);
  return 1;
}
