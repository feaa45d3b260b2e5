// The kept tunnels (see nwTunnelPark.h). Runs on the UI thread; no locks.
#include "network/http/transport/nwTunnelPark.h"

#include <cstring>

#include "network/http/transport/nwConnectionTargets.h"
#include "network/http/url/nwUrl.h"

namespace nwTunnelPark {
namespace {

constexpr uint16_t kHttpsPort = 443;

nwKeptTunnel* g_kept[kCapacity] = {};

// Where a tunnel goes: the proxy it passes and the origin it reaches.
struct Ends {
  const char* proxyHost = nullptr;
  uint16_t proxyPort = 0;
  const char* originHost = nullptr;
  uint16_t originPort = 0;

  // Must hold on both sides before operator== is used, because strcmp there takes no null hosts.
  bool Valid() const { return proxyHost && proxyHost[0] && proxyPort && originHost && originHost[0]; }
  bool operator==(const Ends& o) const {
    return proxyPort == o.proxyPort && originPort == o.originPort && std::strcmp(proxyHost, o.proxyHost) == 0 &&
           std::strcmp(originHost, o.originHost) == 0;
  }
};

Ends EndsOf(nwUrl* url, const nwTargetProxy* proxy) {
  Ends e;
  nwUrlData* record = url ? url->Record() : nullptr;
  // Answers empty Ends for anything but a valid https URL with a proxy; Valid() then fails, and
  // both Put and Take refuse it.
  if (!record || record->invalid || record->scheme != NW_SCHEME_HTTPS || !proxy) return e;
  e.proxyHost = proxy->host;
  e.proxyPort = proxy->port;
  e.originHost = url->Component(NW_URL_HOST);
  // A port of 0 counts as 443, so a URL that names 443 and one that names no port meet at the same
  // tunnel.
  e.originPort = record->port ? uint16_t(record->port) : kHttpsPort;
  return e;
}

Ends EndsOf(nwKeptTunnel* s) {
  nwTargetProxy proxy = {nullptr, 0};
  return EndsOf(s->TunnelUrl(), s->TunnelProxy(&proxy) ? &proxy : nullptr);
}

}  // namespace

bool Put(nwKeptTunnel* session) {
  if (!session || !session->TunnelOpen()) return false;
  if (!EndsOf(session).Valid()) return false;
  nwKeptTunnel** free = nullptr;
  for (nwKeptTunnel*& slot : g_kept) {
    // The loop goes on after a free slot was found, since the session may sit in a later one;
    // stopping early would enter it twice.
    if (slot == session) return true;
    if (!slot && !free) free = &slot;
  }
  if (!free) return false;
  *free = session;
  return true;
}

nwKeptTunnel* Take(nwUrl* url, const nwTargetProxy* proxy, nwSessionConfig* config) {
  const Ends wanted = EndsOf(url, proxy);
  if (!wanted.Valid()) return nullptr;
  for (nwKeptTunnel*& slot : g_kept) {
    nwKeptTunnel* s = slot;
    if (!s || s->TunnelBusy() || !s->TunnelOpen()) continue;
    const Ends kept = EndsOf(s);
    if (!kept.Valid() || !(kept == wanted)) continue;
    // The slot is emptied before the session is taken over, so a park call made from within
    // TakeOverTunnel no longer finds it.
    slot = nullptr;
    s->TakeOverTunnel(config);
    return s;
  }
  return nullptr;
}

bool Forget(nwKeptTunnel* session) {
  bool kept = false;
  for (nwKeptTunnel*& slot : g_kept) {
    if (slot == session) {
      slot = nullptr;
      kept = true;
    }
  }
  return kept;
}

void CloseAll() {
  nwKeptTunnel* kept[kCapacity];
  // The table is copied and emptied first. A session that ends in CloseTunnel calls Forget, which
  // then finds nothing to change while the loop walks the copy.
  std::memcpy(kept, g_kept, sizeof kept);
  std::memset(g_kept, 0, sizeof g_kept);
  for (nwKeptTunnel* s : kept) {
    if (s) s->CloseTunnel();
  }
}

size_t Count() {
  size_t n = 0;
  for (nwKeptTunnel* s : g_kept) n += s ? 1 : 0;
  return n;
}

}  // namespace nwTunnelPark
