#include "network/http/nwConnectionTargets.h"

#include "network/http/nwUrl.h"

namespace {

constexpr int32_t kHttpPort = 80;
constexpr int32_t kHttpsPort = 443;

bool IsHttps(const nwUrl* url) {
  const nwUrlData* record = url ? url->Record() : nullptr;
  return record && record->scheme == NW_SCHEME_HTTPS;
}

int32_t ExplicitPort(const nwUrl* url) {
  const nwUrlData* record = url ? url->Record() : nullptr;
  return record ? record->port : 0;
}

}  // namespace

const char* nw_GetTargetHost(const nwTargetProxy* activeProxy, const nwUrl* url) {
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
