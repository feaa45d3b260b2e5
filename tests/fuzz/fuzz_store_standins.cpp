// What the storage's record units use of the engine, as the record harness
// has it: no system interface, no file service, no settings and no timers;
// the tick count stands still.
#include "framework/fwComponentManager.h"
#include "middleware/services/mwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "platform/win32/win32.h"
#include "storage/stTimer.h"

ISystem* fw_GetSystem() { return nullptr; }
mwFileSystem* mwFileSystem::GetInstance() { return nullptr; }
mwSettingsStore* mwSettingsStore::GetInstance() { return nullptr; }
stTimer* st_CreateTimer() { return nullptr; }
DWORD GetTickCount(void) { return 0; }
