// The push content's body-store factory (see nwPushCacheFactory.h). UI
// thread only.
#include "network/push/nwPushCacheFactory.h"

#include <new>

#include "network/http/nwNetworkContext.h"
#include "network/push/nwOTAcache.h"
#include "network/push/nwPushStorage.h"

nwPushCacheFactory::nwPushCacheFactory() : fwNamedObject("network") {}

nwPushCacheFactory* nwNetworkContext::PushCacheFactory() {
  if (!pushCacheFactory) pushCacheFactory = new (std::nothrow) nwPushCacheFactory();
  return pushCacheFactory;
}

nwPushCacheFactory::~nwPushCacheFactory() {
  if (nw_Context().pushCacheFactory == this) nw_Context().pushCacheFactory = nullptr;
}

IHTTPcache* nwPushCacheFactory::OpenMessage(const char* url) {
  nwPushStorage* storage = nw_Context().PushStorage();
  return storage ? storage->Store().OpenMessage(url) : nullptr;
}

nwOTAcache* nwPushCacheFactory::CreateOTAcache() {
  if (!nw_Context().PushStorage()) return nullptr;
  return nwOTAcache::Create();
}
