// The device hooks that the toolkit calls itself (the application's port,
// uiPort.h, declares the others): the UI language word, a deferred step and
// the end of a scroll. On this device all three have fixed answers (a unit
// that is to speak another language is made with it). UI thread only; no
// state.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

// The device's UI language word (UI_LANGUAGE_*: 2 Chinese, 6 Spanish,
// anything else English): English (1).
uint32_t ui_GetLanguage();

// A step deferred with 0x60108: the hook may call function(record, argument)
// later (copying the record, which lives only during the call). FW_OK: the
// operation that failed with 0x60108 is given up for now.
typedef fwResult (*uiPortDeferredCall)(void* record, void* argument);
fwResult ui_PortQueueCall(void* record, uiPortDeferredCall function, void* argument);
fwResult ui_PortOnScrollReset(void* window);
