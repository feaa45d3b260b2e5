// The push content's body-store factory: the push inbox's message stores
// (by the request URL) and the OTA sessions' spools. A named object of the
// component "network", one in the network context (nw_Context()), made on
// its first use and ended with the component's services. UI thread only;
// no locks.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "network/cache/nwBodyStores.h"

class nwPushCacheFactory : public fwNamedObject, public nwBodyStoreFactory {
 public:
  // Its destructor leaves the context.
  friend class nwNetworkContext;

  IHTTPcache* CreateHTTPcache(const char* url, uint32_t, int32_t, const char*) override { return OpenMessage(url); }
  // Makes sure the push storage exists, then a new spool.
  nwOTAcache* CreateOTAcache() override;
  // The inbox's writer or reader of the URL's message, or none.
  IHTTPcache* OpenMessage(const char* url);

 private:
  nwPushCacheFactory();
  ~nwPushCacheFactory() override;
};
