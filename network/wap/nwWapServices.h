// What the WAP units reach of the network component, handed to each when it
// is made: the WTP bearer its bookkeeping, the gateway settings and the
// connection pool it takes parked connections from; the WSP session the
// settings and the pool it parks in; the WAP handler the gateway-session
// registry and the gateways' capability profiles; the push listener the
// push inbox (of the push services these build on), the scheduler whose
// layer registry serves its socket and the handlers it hands datagrams to.
//
// The component's (nwNetworkContext::WapServices) answers its own
// services, each made on its first use as the component's other units
// make them, so a WAP unit made before a service exists meets the same one
// as everyone else; a test may hand its own. Lives as long as the units it
// is handed to; UI thread only.
#pragma once

#include "network/push/nwPushServices.h"

class nwCapabilityProfiles;
class nwConnectionPool;
class nwProtocolLayer;
class nwProxySettings;
class nwScheduler;
class nwSessionConfig;
class nwSessionRegistry;
class nwWapPushTaker;
class nwWtpSegmentStore;
class nwWtpTidGenerator;
class nwWtpTransactionRegistry;

class nwWapServices : public nwPushServices {
 public:
  // The services, made when missing: null without memory (the scheduler
  // also when it cannot start).
  virtual nwProxySettings* ProxySettings() = 0;
  virtual nwConnectionPool* ConnectionPool() = 0;
  virtual nwWtpTidGenerator* WtpTidGenerator() = 0;
  virtual nwWtpTransactionRegistry* WtpTransactionRegistry() = 0;
  virtual nwWtpSegmentStore* WtpSegmentStore() = 0;
  virtual nwSessionRegistry* SessionRegistry() = 0;
  virtual nwCapabilityProfiles* CapabilityProfiles() = 0;
  virtual nwScheduler* Scheduler() = 0;
  // The connection pool and the session registry while they exist; never
  // made (a lookup or a leave needs none made for it).
  virtual nwConnectionPool* PeekConnectionPool() = 0;
  virtual nwSessionRegistry* PeekSessionRegistry() = 0;
  // A new idle WAP handler over the bearer with the configuration (one
  // reference of its own), made with these services; null without memory.
  // The caller deletes it.
  virtual nwWapPushTaker* MakePushTaker(nwProtocolLayer* bearer, nwSessionConfig* config) = 0;

 protected:
  ~nwWapServices() = default;
};
