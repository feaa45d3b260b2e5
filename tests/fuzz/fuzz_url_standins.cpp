// What the URL units use of the engine, as a lone harness has it: named
// objects that no component list keeps, no component manager (so no
// settings store and no MIME plug-ins) and no network settings.
#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "network/http/nwNetworkComponent.h"
#include "network/http/nwNetworkSettings.h"

fwNamedObject::fwNamedObject(const char* componentName) : m_componentName(componentName) {}
fwNamedObject::~fwNamedObject() = default;
void fwNamedObject::Destroy() { delete this; }

fwComponentManager* fwComponentManager::GetInstance() { return nullptr; }
fwResult fwComponentManager::GetClassIdByName(const char*, fwClassId*) { return FW_FAIL; }
bool fw_CreateInstance(fwRef*, fwClassId) { return false; }
