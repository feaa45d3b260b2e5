// The one list of the network's units that plug into its factory and links.
#include "network/plugin/nwUnitPlugs.h"

void nw_PlugUnits() {
  nw_PlugProtocolFactory();
}

void nw_PlugUnitsOnce() {
  static constinit bool plugged = false;
  if (plugged) return;
  plugged = true;
  nw_PlugUnits();
}
