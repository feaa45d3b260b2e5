// How the units of the network component fill the component's seam table
// (nwNetworkSeams) and its class factory. Each unit has one plug function in
// its own .cpp; nw_PlugUnits calls them all once, the first time the seam
// table or a factory slot is used, so every unit that the component reaches
// through a seam is linked wherever the component is (a static program that
// links the network archive gets them as surely as the shared library).
// Units not built yet have no plug: their entries stay null and answer as
// documented in nwNetworkStart.h.
#pragma once

#include "network/http/nwNetworkStart.h"

void nw_PlugLexer(nwNetworkSeams& seams);
void nw_PlugTextUtil(nwNetworkSeams& seams);
void nw_PlugUrl(nwNetworkSeams& seams);
void nw_PlugUrlText(nwNetworkSeams& seams);
void nw_PlugRequest(nwNetworkSeams& seams);
void nw_PlugHeaderList(nwNetworkSeams& seams);
void nw_PlugSyntheticResponse(nwNetworkSeams& seams);
void nw_PlugObserverRegistry(nwNetworkSeams& seams);
void nw_PlugDispatcher(nwNetworkSeams& seams);
void nw_PlugSessionRegistry(nwNetworkSeams& seams);
void nw_PlugLayerRegistry(nwNetworkSeams& seams);
void nw_PlugScheduler(nwNetworkSeams& seams);
void nw_PlugSession(nwNetworkSeams& seams);
void nw_PlugConnectionPool(nwNetworkSeams& seams);
void nw_PlugProxySettings(nwNetworkSeams& seams);
// The protocol chain factory plugs its builder into the transaction.
void nw_PlugProtocolFactory(nwNetworkSeams& seams);
void nw_PlugResponseParser(nwNetworkSeams& seams);
// The HTTP protocol handler plugs its maker into the chain factory.
void nw_PlugHttpHandler(nwNetworkSeams& seams);
// The HTTP cache: the ICache cache slots, the stop's cache steps and the
// response parser's group stamps.
void nw_PlugHttpCache(nwNetworkSeams& seams);
// The body stores: the cache's entry makers and links, the run stamp that
// the network start clears, the factories behind the body store choice.
void nw_PlugBodyStores(nwNetworkSeams& seams);
// The session's response handling plugs its content-type part start into
// the session's end of an exchange.
void nw_PlugSessionResponse(nwNetworkSeams& seams);
// The body receiver plugs itself into the request-description holder.
void nw_PlugBodyReceiver(nwNetworkSeams& seams);
// The session's cache step: one header applied to a cached record.
void nw_PlugSessionCache(nwNetworkSeams& seams);
// The content-type handler sessions fill the HTTP session's list entries.
void nw_PlugMimeSessions(nwNetworkSeams& seams);
// The cookie jar and policy: the ICache cookie slots, the cookie classes,
// the writer's Cookie header and the parser's Set-Cookie records.
void nw_PlugCookies(nwNetworkSeams& seams);
// The authentication store, Digest and NTLM: the writer's credentials and
// the session's forgetting of failed ones.
void nw_PlugAuth(nwNetworkSeams& seams);
// The pipelining: the pipelining settings' pipeline maker, the chain
// factory's pipelined layer, the HTTP session's keyed connect and release.
void nw_PlugPipeline(nwNetworkSeams& seams);
// The protocol plug-in adapters: the chain factory's plug-in layer and
// plug-in session makers.
void nw_PlugPluginLayer(nwNetworkSeams& seams);
void nw_PlugPluginSession(nwNetworkSeams& seams);

// Calls every plug function above, in that order.
void nw_PlugUnits(nwNetworkSeams& seams);
