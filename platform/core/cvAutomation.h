// The automation objects of the stand-in core engine (class block
// ENGINE_CLASS_BLOCK) and what they reach of the running library.
#pragma once

#include "framework/fwCoreTables.h"

class ISystem;

// Creates the object of a class id of the automation block (only the
// automation object exists); the out word is null for other ids.
fwResult cv_CreateAutomationObject(fwClassId id, IBase** out);

// The shared block of the library that loaded this module, as its last call
// of the entry handed it; null before.
void cv_SetSharedBlock(void* block);
// The library's component manager and system interface, looked up anew each
// time in the shared block (the module may outlive a run of the library);
// null when there is none.
fwComponentEntries* cv_Manager();
ISystem* cv_System();
