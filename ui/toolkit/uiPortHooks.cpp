// The toolkit's device hooks (see uiPortHooks.h). UI thread only.
#include "ui/toolkit/uiPortHooks.h"

#include "framework/ids/fwResultCodes.h"
#include "ui/toolkit/uiTexts.h"

namespace {

uint32_t g_language = UI_LANGUAGE_ENGLISH;

}  // namespace

uint32_t ui_GetLanguage() { return g_language; }
void ui_SetLanguage(uint32_t value) { g_language = value; }

fwResult ui_PortQueueCall(void*, uiPortDeferredCall, void*) { return FW_OK; }
fwResult ui_PortOnScrollReset(void*) { return FW_OK; }
