#include "network/http/nwNetworkContext.h"

#include <new>

#include "network/auth/nwAuthStore.h"
#include "network/auth/nwCookieJar.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/auth/nwProxySettings.h"
#include "network/cache/nwBodyStores.h"
#include "network/cache/nwHttpCache.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwPipeline.h"
#include "network/http/nwScheduler.h"

nwNetworkContext& nw_Context() {
  static constinit nwNetworkContext context;
  return context;
}

void nwNetworkContext::Build() {
  Settings();
  ProxySettings();
  AuthStore();
}

void nwNetworkContext::Tear() {
  // Each destructor clears its member; a service's end may still reach a
  // service it depends on, which is ended after it.
  if (scheduler) scheduler->Destroy();
  if (cacheQuota) cacheQuota->Destroy();
  if (httpCache) httpCache->Destroy();
  if (cookiePolicy) cookiePolicy->Destroy();
  if (cookieJar) cookieJar->Destroy();
  if (authStore) authStore->Destroy();
  if (proxySettings) proxySettings->Destroy();
}

nwNetworkSettings* nwNetworkContext::Settings() {
  if (!settings) settings = new (std::nothrow) nwNetworkSettings();
  return settings;
}

nwProxySettings* nwNetworkContext::ProxySettings() {
  if (!proxySettings) proxySettings = new (std::nothrow) nwProxySettings();
  return proxySettings;
}

nwAuthStore* nwNetworkContext::AuthStore() {
  if (!authStore) authStore = new (std::nothrow) nwAuthStore();
  return authStore;
}

nwCookieJar* nwNetworkContext::CookieJar() {
  if (!cookieJar) cookieJar = new (std::nothrow) nwCookieJar();
  return cookieJar;
}

nwCookiePolicy* nwNetworkContext::CookiePolicy() {
  if (!cookiePolicy) cookiePolicy = new (std::nothrow) nwCookiePolicy();
  return cookiePolicy;
}

nwHttpCache* nwNetworkContext::HttpCache() {
  // The cache joins the context in its constructor: opening the index may
  // already ask for it.
  if (!httpCache) new (std::nothrow) nwHttpCache();
  return httpCache;
}

nwCacheQuota* nwNetworkContext::CacheQuota() { return cacheQuota ? cacheQuota : nwCacheQuota::Make(); }

nwScheduler* nwNetworkContext::Scheduler() { return scheduler ? scheduler : nwScheduler::Make(); }

nwCacheIndex* nwNetworkContext::CacheIndex() {
  if (cacheIndex) return cacheIndex;
  return HttpCache();
}

nwCookieStore* nwNetworkContext::CookieStore() {
  if (cookieStore) return cookieStore;
  return CookiePolicy();
}

nwConnectionFactory& nwNetworkContext::ConnectionFactory() {
  return connectionFactory ? *connectionFactory : nw_PipelineFactory();
}

nwBodyStoreFactory* nwNetworkContext::HttpStoreFactory() {
  if (httpStoreFactory) return httpStoreFactory;
  return nwHTTPcacheFactory::GetInstance();
}

nwBodyStoreFactory* nwNetworkContext::PushStoreFactory() {
  if (pushStoreFactory) return pushStoreFactory;
  return nwPushCacheFactory::GetInstance();
}

nwCacheIndex* nwNetworkContext::PeekCacheIndex() {
  if (cacheIndex) return cacheIndex;
  return httpCache;
}
