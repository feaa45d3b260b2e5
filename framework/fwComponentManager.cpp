#include "framework/fwComponentManager.h"

fwComponentManager* fwComponentManager::GetInstance() { return nullptr; }
fwResult fwComponentManager::CreateInstance(fwClassId, IBase**) { return FW_CM_E_INVALID_HANDLE; }
