// The one list of the network's units that plug into its seam table.
#include "network/http/nwUnitPlugs.h"

// Passes the same table by reference to one plug function after another, so each unit writes its
// entries into one shared object. The plugs return nothing, so the list runs straight through to
// its end. A new unit needs a declaration in the header and a call here.
void nw_PlugUnits(nwNetworkSeams& seams) {
  nw_PlugLexer(seams);
  nw_PlugTextUtil(seams);
  nw_PlugUrl(seams);
  nw_PlugUrlText(seams);
  nw_PlugRequest(seams);
  nw_PlugHeaderList(seams);
  nw_PlugSyntheticResponse(seams);
  nw_PlugObserverRegistry(seams);
  nw_PlugDispatcher(seams);
  nw_PlugSessionRegistry(seams);
  nw_PlugLayerRegistry(seams);
  nw_PlugScheduler(seams);
  nw_PlugSession(seams);
  nw_PlugConnectionPool(seams);
  nw_PlugProxySettings(seams);
  nw_PlugProtocolFactory(seams);
  nw_PlugResponseParser(seams);
  nw_PlugHttpHandler(seams);
  nw_PlugHttpCache(seams);
  nw_PlugBodyStores(seams);
  nw_PlugSessionResponse(seams);
  nw_PlugBodyReceiver(seams);
  nw_PlugSessionCache(seams);
  nw_PlugMimeSessions(seams);
  nw_PlugCookies(seams);
  nw_PlugAuth(seams);
  nw_PlugPipeline(seams);
  nw_PlugPluginLayer(seams);
  nw_PlugPluginSession(seams);
}
