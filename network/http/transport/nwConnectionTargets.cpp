/*
 * Works out where a protocol chain connects, creates the protocol plug-in registered for a scheme
 * or port text, and decides whether a redirect can stay on its chain. The target and redirect
 * functions read the URL's parsed record through small helpers, two of which accept a missing URL
 * or record. Nothing is kept here between calls: a plug-in lookup writes to the caller's holders,
 * and a redirect check raises the URLs' use counts only while it compares.
 */
#include "network/http/transport/nwConnectionTargets.h"

#include <cstring>

#include "framework/fwComponentManager.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrl.h"

namespace {

constexpr const char kPluginPrefix[] = "NET:Protocol:";
constexpr uint32_t kSecureTransportBit = 4096;
constexpr uint32_t kDatagramSecurityBit = 128;

// A holder takes the object with a reference of its own.
void Hold(IBase** holder, IBase* object) {
  if (*holder == object) return;
  // The new reference is taken before the old one is dropped, in case releasing the old object
  // would let go of the new one. A null object simply empties the holder.
  if (object) object->AddRef();
  if (*holder) (*holder)->Release();
  *holder = object;
}

constexpr int32_t kHttpPort = 80;
constexpr int32_t kHttpsPort = 443;

bool IsHttps(const nwUrl* url) {
  const nwUrlData* record = url ? url->Record() : nullptr;
  return record && record->scheme == NW_SCHEME_HTTPS;
}

// 0 stands for no record as well as no port, and nw_GetTargetPort then picks a default.
int32_t ExplicitPort(const nwUrl* url) {
  const nwUrlData* record = url ? url->Record() : nullptr;
  return record ? record->port : 0;
}

// A URL's scheme text as the redirect check compares it; null when it has
// none.
const char* SchemeText(const nwUrl* url) {
  // Unlike the two helpers above, this one needs a non-null URL; nw_CheckRedirect tests both
  // before calling.
  const nwUrlData* record = url->Record();
  if (!record) return nullptr;
  if (record->scheme == NW_SCHEME_HTTPS) return "https:";
  if (record->scheme == NW_SCHEME_HTTP) return "http:";
  return url->Component(NW_URL_SCHEME_TEXT);
}

bool SameText(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Composes a URL's text for a comparison; the use count that composing adds
// is taken back when the comparison is done.
class ComposedText {
 public:
  explicit ComposedText(nwUrl* url) : m_url(url), m_text(url->GetText()) {}
  ~ComposedText() {
    if (m_text && m_url->Record()) m_url->Record()->CountDownUse();
  }
  // A copy would count the same use down twice.
  ComposedText(const ComposedText&) = delete;
  ComposedText& operator=(const ComposedText&) = delete;
  bool IsEmpty() const { return !m_text || !m_text[0]; }

 private:
  nwUrl* m_url;
  const char* m_text;
};

}  // namespace

const char* nw_GetTargetHost(const nwTargetProxy* activeProxy, const nwUrl* url) {
  // Without a URL this still answers the proxy's host, and a null host there is returned without
  // trying the URL.
  if (activeProxy && !IsHttps(url)) return activeProxy->host;
  const char* host = url ? url->Component(NW_URL_HOST) : nullptr;
  return host && host[0] ? host : nullptr;
}

int32_t nw_GetTargetPort(const nwTargetProxy* activeProxy, const nwUrl* url) {
  if (!url) return kHttpPort;
  const int32_t port = ExplicitPort(url);
  if (activeProxy) {
    if (IsHttps(url)) return port ? port : kHttpPort;
    // The entry's port is a 16-bit port number: all of it counts.
    return activeProxy->port;
  }
  if (port) return port;
  return IsHttps(url) ? kHttpsPort : kHttpPort;
}

uint32_t nw_LookupPlugin(nwPluginHolders* factory, int32_t kind, int32_t slot, const char* text) {
  if (!text) return 0;
  // The size less 1 leaves out the prefix's closing zero, so "https:" becomes
  // "NET:Protocol:https:".
  const nwTextCopy<64> copy(text, std::strlen(text), kPluginPrefix, sizeof kPluginPrefix - 1);
  const char* name = copy.Get();
  if (!name) return 0;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  fwClassId id = 0;
  IBase* object = nullptr;
  // The id itself is not used again; the call only stops names that are not registered before
  // creation.
  if (!cm || !fw_Succeeded(cm->GetClassIdByName(name, &id))) return 0;
  if (!fw_Succeeded(cm->CreateInstanceByName(name, &object)) || !object) {
    if (object) object->Release();
    return 0;
  }
  uint32_t bit = 0;
  if (fw_Failed(static_cast<IProtocolPlugin*>(object)->GetType(&bit))) {
    object->Release();
    return 0;
  }
  // Changed before storing, so for kind 2 the holder and the caller both see 128 instead of 4096.
  if (kind == 2 && bit == kSecureTransportBit) bit = kDatagramSecurityBit;
  if (factory && slot == NW_PLUGIN_SLOT_SCHEME) {
    factory->schemeBit = bit;
    Hold(&factory->scheme, object);
  } else if (factory && slot == NW_PLUGIN_SLOT_PORT) {
    factory->portBit = bit;
    Hold(&factory->port, object);
  }
  // Drops the creation reference; a filled slot keeps its own.
  object->Release();
  return bit;
}

nwRedirectDecision nw_CheckRedirect(nwUrl* current, nwUrl* next, bool pipelined, bool activeProxy) {
  if (!current || !next || !next->Record()) return NW_REDIRECT_KEEP;
  const char* path = next->Component(NW_URL_PATH);
  if (!path || !path[0]) return NW_REDIRECT_KEEP;
  const int32_t currentPort = ExplicitPort(current);
  const int32_t nextPort = ExplicitPort(next);
  const nwUrlData* a = current->Record();
  const nwUrlData* b = next->Record();
  // Hosts are compared only when pipelined; equal hosts and ports go on to the scheme check.
  if (pipelined) {
    if (activeProxy && a && a->scheme == NW_SCHEME_HTTP && b->scheme == NW_SCHEME_HTTP) return NW_REDIRECT_KEEP;
    const char* currentHost = current->Component(NW_URL_HOST);
    const char* nextHost = next->Component(NW_URL_HOST);
    if (currentHost && nextHost && (std::strcmp(currentHost, nextHost) != 0 || currentPort != nextPort)) {
      return NW_REDIRECT_REBUILD;
    }
  }
  const char* nextScheme = SchemeText(next);
  if (nextScheme) {
    ComposedText currentText(current);
    ComposedText nextText(next);
    if (!currentText.IsEmpty() && !nextText.IsEmpty()) {
      // Ports compare as stored, so 0 against 80 rebuilds even for http. A current URL without
      // scheme text never matches.
      bool same = SameText(SchemeText(current), nextScheme) && currentPort == nextPort;
      return same ? NW_REDIRECT_KEEP : NW_REDIRECT_REBUILD;
    }
  }
  return NW_REDIRECT_KEEP;
}
