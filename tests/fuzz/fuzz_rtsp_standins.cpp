// The number readers of the system interface as a lone harness has them:
// the middleware's own conversions, without a started engine.
#include "framework/fwWrappers.h"
#include "middleware/mwRuntime.h"

int32_t fw_Atoi(const char* text) { return mw_AtoI(text); }
float fw_Atof(const char* text) { return mw_AtoF(text); }
