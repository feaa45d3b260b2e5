// The one list of the network's units that plug into its factory and links.
#include "network/http/plugin/nwUnitPlugs.h"

void nw_PlugUnits() {
  nw_PlugConnectionPool();
  nw_PlugProxySettings();
  nw_PlugHttpHandler();
  nw_PlugMimeSessions();
  nw_PlugCookies();
  nw_PlugAuth();
  nw_PlugPipeline();
  nw_PlugPluginLayer();
  nw_PlugPluginSession();
  nw_PlugPush();
  nw_PlugWap();
}

void nw_PlugUnitsOnce() {
  static constinit bool plugged = false;
  if (plugged) return;
  plugged = true;
  nw_PlugUnits();
}
