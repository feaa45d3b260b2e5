// A page's http-equiv meta elements: cache headers handed to the network's
// cache, and the refresh a page asks for.
#include "standins/core/cvHttpEquiv.h"

#include <cctype>

#include "framework/fwCoreTables.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/nwClassIds.h"
#include "framework/engine/nwClientTables.h"
#include "framework/engine/mwTimerTables.h"
#include "framework/engine/nwICache.h"
#include "standins/core/cvAutomation.h"
#include "standins/core/cvPage.h"
#include "standins/core/cvPainter.h"

namespace {

// Handles the http-equiv meta elements of a page in two ways. Cache headers are stored in the
// network's cache under the page's URL, and a refresh is parsed into a delay and a target URL. The
// refresh timer is independent of the parsing: it runs a callback once after a number of seconds
// and can be started again or cancelled.
constexpr int kNetworkEntry = int(NW_CLASS_BLOCK >> 12);
constexpr uint8_t kTimerClass = 1;

// The http-equiv value of a meta element with content, or null.
const std::string* EquivOf(const cvElement& e, const std::string** content) {
  if (e.tag != "meta") return nullptr;
  const std::string* equiv = e.Find("http-equiv");
  *content = e.Find("content");
  return equiv && *content ? equiv : nullptr;
}

// Null when there is no manager or no network component; the caller then stores nothing.
ICache* NetworkCache() {
  fwComponentEntries* cm = cv_Manager();
  fwComponent* network = cm ? cm->Entry(kNetworkEntry) : nullptr;
  return network ? static_cast<ICache*>(network->GetService()) : nullptr;
}

// Ignores case, and moves `at` only when all three letters match. The cast is needed because
// tolower is undefined for negative char values.
bool SkipUrlWord(const std::string& text, size_t* at) {
  static const char kWord[] = "url";
  for (size_t i = 0; i < 3; ++i) {
    if (*at + i >= text.size() || std::tolower(static_cast<unsigned char>(text[*at + i])) != kWord[i]) return false;
  }
  *at += 3;
  return true;
}

void SkipSpaces(const std::string& text, size_t* at) {
  while (*at < text.size() && std::isspace(static_cast<unsigned char>(text[*at]))) ++*at;
}

}  // namespace

void cv_ApplyHttpEquiv(const cvPage& page) {
  // Other schemes have no entry in the network's cache to add headers to.
  if (!cv_IsNetworkUrl(page.url)) return;
  ICache* cache = nullptr;
  IBase* url = nullptr;
  for (const cvElement& e : page.elements) {
    const std::string* content = nullptr;
    const std::string* equiv = EquivOf(e, &content);
    if (!equiv) continue;
    std::string name;
    if (cv_SameNoCase(*equiv, "expires")) name = "Expires";
    else if (cv_SameNoCase(*equiv, "cache-control")) name = "Cache-Control";
    else if (cv_SameNoCase(*equiv, "pragma")) name = "Pragma";
    else continue;
    // The cache and the URL object are fetched at the first cache header, so a page without one
    // creates neither. Later headers reuse them.
    if (!url) {
      cache = NetworkCache();
      url = cache ? cv_CreateComponentObject(kNetworkEntry, CLSID_NW_URL) : nullptr;
      if (!url) return;
      if (fw_Failed(static_cast<IUrl*>(url)->Parse(page.url.c_str()))) {
        url->Release();
        return;
      }
    }
    // Headers are stored in document order, one call for each element, repeated names included.
    cache->StoreResponse(url, name.c_str(), content->c_str());
  }
  if (url) url->Release();
}

// Reads text such as "5; url=next.html". The outputs are written only once a delay has been read.
bool cv_PageRefresh(const cvPage& page, int32_t* seconds, std::string* url) {
  std::string text;
  bool found = false;
  for (const cvElement& e : page.elements) {
    const std::string* content = nullptr;
    const std::string* equiv = EquivOf(e, &content);
    if (equiv && cv_SameNoCase(*equiv, "refresh")) {
      text = *content;
      found = true;
      // The first refresh element wins, and the response header counts only when there is none.
      break;
    }
  }
  if (!found && !page.Header("Refresh", &text)) return false;
  size_t at = 0;
  SkipSpaces(text, &at);
  // A delay is required: "url=a.html" or "-1" is no refresh.
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return false;
  int64_t delay = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
    // The value stops growing once it is past the limit, so a long run of digits can't overflow,
    // yet all digits are still consumed.
    if (delay <= kMaxRefreshSeconds) delay = delay * 10 + (text[at] - '0');
    ++at;
  }
  // A fraction of a second is dropped.
  while (at < text.size() && (text[at] == '.' || std::isdigit(static_cast<unsigned char>(text[at])))) ++at;
  *seconds = int32_t(delay > kMaxRefreshSeconds ? kMaxRefreshSeconds : delay);
  SkipSpaces(text, &at);
  // The separator may be missing, so "5 url=a.html" works too.
  if (at < text.size() && (text[at] == ';' || text[at] == ',')) ++at;
  SkipSpaces(text, &at);
  // If it stays empty, as for "5", the page's own URL is returned and the page reloads itself.
  std::string target;
  if (at < text.size()) {
    // A trial position, given up unless "=" follows: in "5; urls.html" the target stays
    // "urls.html".
    size_t word = at;
    if (SkipUrlWord(text, &word)) {
      SkipSpaces(text, &word);
      if (word < text.size() && text[word] == '=') {
        at = word + 1;
        SkipSpaces(text, &at);
      }
    }
    target = text.substr(at);
    if (!target.empty() && (target[0] == '\'' || target[0] == '"')) {
      const size_t close = target.find(target[0], 1);
      // Text after the closing quote is dropped; without a closing quote the rest is taken.
      target = target.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back()))) target.pop_back();
  }
  *url = target.empty() ? page.url : cv_ResolveUrl(page.url, target);
  return true;
}

// ------------------------------------------------------------------ timer

cvRefreshTimer::~cvRefreshTimer() {
  // The timer holds a plain pointer to this object, so it is stopped before the object goes away.
  Cancel();
  if (m_timer) m_timer->Release();
}

bool cvRefreshTimer::Start(int32_t seconds, Callback callback, void* owner) {
  // Only one wait is pending at a time; starting again replaces the former one.
  Cancel();
  if (!m_timer) m_timer = static_cast<ITimer*>(cv_CreateLibraryObject(CLSID_TIMER));
  if (!m_timer) return false;
  m_callback = callback;
  m_owner = owner;
  const uint32_t ms = uint32_t(seconds < 0 ? 0 : seconds) * 1000u;
  // On failure m_waiting stays false, so a later Cancel does not stop a timer that never ran.
  if (fw_Failed(m_timer->Start(ms, &cvRefreshTimer::Tick, this, kTimerClass, 0))) return false;
  m_waiting = true;
  return true;
}

void cvRefreshTimer::Cancel() {
  if (m_waiting && m_timer) m_timer->Stop();
  m_waiting = false;
}

fwResult cvRefreshTimer::Tick(void* context) {
  auto* self = static_cast<cvRefreshTimer*>(context);
  // A tick that comes after Cancel is ignored.
  if (!self->m_waiting) return FW_OK;
  // Once only: the timer would call again every interval.
  self->Cancel();
  if (self->m_callback) self->m_callback(self->m_owner);
  return FW_OK;
}
