// The push content's body-store factory (see nwPushCacheFactory.h). UI
// thread only.
#include "network/push/nwPushCacheFactory.h"

#include <new>

#include "network/push/nwOTAcache.h"
#include "network/push/nwPushServices.h"
#include "network/push/nwPushStorage.h"

nwPushCacheFactory::nwPushCacheFactory(nwPushServices& services, nwPushCacheFactory** home)
    : fwNamedObject("network"), m_services(services), m_home(home) {}

nwPushCacheFactory::~nwPushCacheFactory() {
  fw_LeaveHome(m_home, this);
}

IHTTPcache* nwPushCacheFactory::OpenMessage(const char* url) {
  nwPushStorage* storage = m_services.PushStorage();
  return storage ? storage->Store().OpenMessage(url) : nullptr;
}

nwOTAcache* nwPushCacheFactory::CreateOTAcache() {
  // Asking for the storage makes it when missing, so the inbox is there when a closing spool
  // leaves its message to it. Without it no spool is made.
  if (!m_services.PushStorage()) return nullptr;
  return nwOTAcache::Create(m_services);
}
