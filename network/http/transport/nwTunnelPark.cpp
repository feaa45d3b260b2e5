// The kept tunnels (see nwTunnelPark.h). Runs on the UI thread; no locks.
#include "network/http/transport/nwTunnelPark.h"

#include <cstring>

#include "network/http/nwHttpSession.h"
#include "network/http/transport/nwProtocolLayer.h"
#include "network/http/nwSession.h"
#include "network/http/url/nwUrl.h"

namespace nwTunnelPark {
namespace {

constexpr uint16_t kHttpsPort = 443;
constexpr uint8_t kTunnelStands = 3;

nwHttpSession* g_kept[kCapacity] = {};

// Where a tunnel goes: the proxy it passes and the origin it reaches.
struct Ends {
  const char* proxyHost = nullptr;
  uint16_t proxyPort = 0;
  const char* originHost = nullptr;
  uint16_t originPort = 0;

  bool Valid() const { return proxyHost && proxyHost[0] && proxyPort && originHost && originHost[0]; }
  bool operator==(const Ends& o) const {
    return proxyPort == o.proxyPort && originPort == o.originPort && std::strcmp(proxyHost, o.proxyHost) == 0 &&
           std::strcmp(originHost, o.originHost) == 0;
  }
};

Ends EndsOf(nwUrl* url, nwSessionConfig* config) {
  Ends e;
  nwUrlData* record = url ? url->Record() : nullptr;
  nwSessionProxy* proxy = config ? config->GetActiveProxy() : nullptr;
  if (!record || record->invalid || record->scheme != NW_SCHEME_HTTPS || !proxy) return e;
  e.proxyHost = proxy->host;
  e.proxyPort = proxy->port;
  e.originHost = url->Component(NW_URL_HOST);
  e.originPort = record->port ? uint16_t(record->port) : kHttpsPort;
  return e;
}

bool Open(nwHttpSession* s) {
  return s->tunnelStage == kTunnelStands && s->lower && fw_Succeeded(s->lower->IsConnected());
}

}  // namespace

bool Put(nwHttpSession* session) {
  if (!session || !Open(session)) return false;
  if (!EndsOf(&session->url, session->config).Valid()) return false;
  nwHttpSession** free = nullptr;
  for (nwHttpSession*& slot : g_kept) {
    if (slot == session) return true;
    if (!slot && !free) free = &slot;
  }
  if (!free) return false;
  *free = session;
  return true;
}

nwHttpSession* Take(nwUrl* url, nwSessionConfig* config) {
  const Ends wanted = EndsOf(url, config);
  if (!wanted.Valid()) return nullptr;
  for (nwHttpSession*& slot : g_kept) {
    nwHttpSession* s = slot;
    if (!s || s->transaction || !Open(s)) continue;
    const Ends kept = EndsOf(&s->url, s->config);
    if (!kept.Valid() || !(kept == wanted)) continue;
    slot = nullptr;
    s->TakeOverTunnel(config);
    return s;
  }
  return nullptr;
}

bool Forget(nwHttpSession* session) {
  bool kept = false;
  for (nwHttpSession*& slot : g_kept) {
    if (slot == session) {
      slot = nullptr;
      kept = true;
    }
  }
  return kept;
}

void CloseAll() {
  nwHttpSession* kept[kCapacity];
  std::memcpy(kept, g_kept, sizeof kept);
  std::memset(g_kept, 0, sizeof g_kept);
  for (nwHttpSession* s : kept) {
    if (s) s->Abort();
  }
}

size_t Count() {
  size_t n = 0;
  for (nwHttpSession* s : g_kept) n += s ? 1 : 0;
  return n;
}

}  // namespace nwTunnelPark
