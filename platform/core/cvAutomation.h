// The automation objects of the stand-in core engine (class block 0x7000).
#pragma once

#include "framework/fwObject.h"

// Creates the object of a class id of block 0x7000 (only the automation
// object exists); the out word is null for other ids.
fwResult cv_CreateAutomationObject(fwClassId id, IBase** out);
