// The component registry "clsid.ini": which module implements a class-id
// block, which block an informal component received, which class id stands
// behind a registered name. Every call takes the address of the registry
// holder (an fwRef holding the IIniFile).
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
// fw_RegisterComponent, fw_UnregisterComponent, fw_FormatHex.
#include "framework/fwRegistryBlocks.h"

fwResult fw_RegisterInformalComponent(fwRef* holder, const char* name, const char* moduleName, uint32_t* block);
fwResult fw_RegisterClass(fwRef* holder, const char* className, uint32_t id);
fwResult fw_UnregisterClass(fwRef* holder, uint32_t number);
// buffer must hold 50 bytes.
fwResult fw_GetComponentModule(fwRef* holder, uint32_t block, char* buffer);
fwResult fw_GetClassIdOfName(fwRef* holder, const char* className, uint32_t* id);
uint32_t fw_ParseHex(const char* text);

constexpr const char* FW_REGISTRY_FILE = "clsid.ini";
