// The component's own protocol layers for the chain factory: the HTTP and
// WAP handlers, the plug-in adapters, the pipelined session, the WSP, WTP
// and OTA layers and the transports, which the network context hands the
// chain builder of its scheduler. They live as long as the process and hold
// no state; UI thread only.
#pragma once

#include "network/http/plugin/nwProtocolFactory.h"

// The component's own layer makers.
nwChainLayers& nw_ComponentChainLayers();
