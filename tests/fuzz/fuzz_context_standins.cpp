// The network context as a lone harness has it: one context whose services
// do not exist (no settings, no storage, no cache index, budget or quota,
// no cookie store), so the units take their defaults and store nothing.
#include "network/http/nwNetworkContext.h"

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
