// The components built into the library and the table that hands them to the
// component manager. Entry functions take the six-word init block and return
// 1 (0 for a null block); each built component declares its own beside its
// code, and the ones still to come are placeholders here.
#pragma once

#include "crypto/clComponent.h"
#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "middleware/langplugin/lpLangPlugIn.h"
#include "middleware/mwComponent.h"
#include "network/http/nwNetworkComponent.h"
#include "network/push/nwPushDeviceInfo.h"
#include "storage/stStorage.h"

int ui_ComponentEntry(fwInitBlock* init);   // "browseruiapp"
int sp_ComponentEntry(fwInitBlock* init);   // "secureprotocolplugin"
int rs_ComponentEntry(fwInitBlock* init);   // "rssc"

// The table: the outside core library first, then the built-in components.
const fwStaticComponent* lb_ComponentTable(int* count);
// Hands the table to the component manager; called before every start.
void lb_InstallComponentTable();
