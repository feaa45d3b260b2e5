// The toolkit's device hooks (see uiPortHooks.h). UI thread only.
#include "ui/toolkit/uiPortHooks.h"

#include "framework/ids/fwResultCodes.h"
#include "ui/toolkit/uiTexts.h"

uint32_t ui_GetLanguage() { return UI_LANGUAGE_ENGLISH; }

fwResult ui_PortQueueCall(void*, uiPortDeferredCall, void*) { return FW_OK; }
fwResult ui_PortOnScrollReset(void*) { return FW_OK; }
