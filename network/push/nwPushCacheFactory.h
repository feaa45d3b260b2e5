// The push content's body-store factory: the push inbox's message stores
// (by the request URL) and the OTA sessions' spools, in the push inbox of
// the push services it is made with. A named object of the component
// "network": the component makes one on its first use and ends it with its
// services. UI thread only; no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "network/cache/nwBodyStores.h"

class nwPushServices;

class nwPushCacheFactory : public fwNamedObject, public nwBodyStoreFactory {
 public:
  // `home`, when given, is the holder's pointer to this factory, cleared
  // when it ends.
  explicit nwPushCacheFactory(nwPushServices& services, nwPushCacheFactory** home = nullptr);

  IHTTPcache* CreateHTTPcache(const char* url, uint32_t, int32_t, const char*) override { return OpenMessage(url); }
  // Makes sure the push storage exists, then a new spool.
  nwOTAcache* CreateOTAcache() override;
  // The inbox's writer or reader of the URL's message, or none.
  IHTTPcache* OpenMessage(const char* url);

 private:
  ~nwPushCacheFactory() override;

  nwPushServices& m_services;
  nwPushCacheFactory** m_home;
};
