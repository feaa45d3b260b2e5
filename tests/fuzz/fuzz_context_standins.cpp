// The network context as a lone harness has it: one context whose services
// do not exist (no settings, no storage, no cache index, budget or quota,
// no cookie store, no scheduler, no content kind), so the units take their
// defaults and store nothing. No harness submits a request or writes one
// through a client session: the dispatcher and the writers' services are
// never asked for.
#include "network/http/nwNetworkContext.h"

#include <cstdlib>

nwNetworkContext& nw_Context() {
  static nwNetworkContext context;
  return context;
}
nwNetworkSettings* nwNetworkContext::Settings() { return nullptr; }
nwCacheIndex* nwNetworkContext::CacheIndex() { return nullptr; }
nwCacheIndex* nwNetworkContext::PeekCacheIndex() { return nullptr; }
nwStorageBudget* nwNetworkContext::StorageBudget() { return nullptr; }
nwCacheQuota* nwNetworkContext::CacheQuota() { return nullptr; }
IStorage* nwNetworkContext::TakeStorage() { return nullptr; }
void nwNetworkContext::OnStorageFull() {}
nwCookieJar* nwNetworkContext::CookieJar() { return nullptr; }
nwProxySettings* nwNetworkContext::ProxySettings() { return nullptr; }
nwCookieStore* nwNetworkContext::CookieStore() { return nullptr; }
nwScheduler* nwNetworkContext::Scheduler() { return nullptr; }
nwContentKind* nwNetworkContext::ContentKind() { return nullptr; }
nwDispatcherSource& nwNetworkContext::DispatcherSource() { std::abort(); }
nwHttpWriterServices& nwNetworkContext::WriterServices() { std::abort(); }
// No layer registry lives in a harness.
void nwNetworkContext::LiveLayers::OnConnected(uint32_t) {}
void nwNetworkContext::LiveLayers::OnDisconnected(uint32_t) {}
void nwNetworkContext::LiveLayers::Dispatch(bool, ISocket*, uint32_t, uintptr_t) {}
