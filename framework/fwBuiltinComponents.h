// Entry functions of the components built into the library. Each takes the
// six-word init block and returns 1 (0 for a null block).
#pragma once

#include "framework/fwObject.h"

extern "C++" {
int ui_ComponentEntry(fwInitBlock* init);   // "browseruiapp"
int nw_ComponentEntry(fwInitBlock* init);   // "network"
int st_ComponentEntry(fwInitBlock* init);   // "storage"
int cl_ComponentEntry(fwInitBlock* init);   // "crypto"
int mw_ComponentEntry(fwInitBlock* init);   // "middleware"
int sp_ComponentEntry(fwInitBlock* init);   // "secureprotocolplugin"
int lp_ComponentEntry(fwInitBlock* init);   // "langplugin"
int hs_ComponentEntry(fwInitBlock* init);   // "hugestorage"
int rs_ComponentEntry(fwInitBlock* init);   // "rssc"
}
