// The middleware's class factory: class ids 4103-4144 (index = id - 4103).
#pragma once

#include "framework/fwObject.h"

// A new object, or the shared one for singleton classes; null for ids
// without an object (and when memory runs out).
IBase* mw_CreateObject(int index);
