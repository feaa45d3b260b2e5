// What the WSP decoders reach beyond their units, as a lone harness has it:
// no network service (a Redirect empties no cache).
#include "framework/fwComponentManager.h"

void* fw_GetNetworkService() { return nullptr; }
