// What a protocol layer asks of the network component, handed to every
// layer when it is made: the idle time-out it starts with, the observers
// told of each connection it opens, and host-name resolution (the
// connection pool's addresses and the failure list, nw_ResolveHost). The
// component's (nwNetworkContext::LayerServices) asks its own services each
// time; a test may hand its own. Outlives the layers it is handed to; UI
// thread only.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

struct nwHostLookup;

class nwLayerServices {
 public:
  // The idle time-out of a new layer in seconds.
  virtual int32_t IdleTimeout() = 0;
  // A layer made a new socket for the peer at this address and port (both
  // in network order).
  virtual void OnConnectStarted(uint32_t address, uint16_t port) = 0;
  // Resolves a host name as nw_ResolveHost does: FW_OK with *address set
  // (network order), a pending code with *pending set when the answer
  // comes later, or the failure.
  virtual fwResult ResolveHost(const char* host, uint32_t* address, nwHostLookup** pending,
                               uintptr_t asynchronous) = 0;

 protected:
  ~nwLayerServices() = default;
};
