// Text helpers shared by the test agent's handlers.
#pragma once

#include <cstdint>

#include "framework/fwWString.h"

class fwString;

// The system interface's AtoI.
int32_t mw_TestAtoI(const char* text);
// UTF-16 block to 8-bit text of the default charset (a null block gives an
// empty text); false when the conversion fails.
bool mw_TestToText(fwWStrBlock* block, fwString& out);
// 8-bit text of the default charset to a new UTF-16 block (null on failure).
fwWStrBlock* mw_TestToWide(const char* text);
