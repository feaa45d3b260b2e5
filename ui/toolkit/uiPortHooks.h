// The device hooks that the toolkit calls itself (the application's port,
// uiPort.h, declares the others): the UI language word, a deferred step and
// the end of a scroll. On this device the last two have fixed answers. UI
// thread only; the language word is the only state.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

// The UI language word (UI_LANGUAGE_*): 1 at start; 2 Chinese, 6 Spanish,
// anything else English.
uint32_t ui_GetLanguage();
void ui_SetLanguage(uint32_t value);

// A step deferred with 0x60108: the hook may call function(record, argument)
// later (copying the record, which lives only during the call). FW_OK: the
// operation that failed with 0x60108 is given up for now.
typedef fwResult (*uiPortDeferredCall)(void* record, void* argument);
fwResult ui_PortQueueCall(void* record, uiPortDeferredCall function, void* argument);
fwResult ui_PortOnScrollReset(void* window);
