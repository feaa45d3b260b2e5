// The seams to the protocol engine, the accepted-host list and the
// certificate prompt (see spEngine.h), and the prompt-open flag. Until
// those units are linked in, the defaults answer: no engine, no host
// accepted, nothing recorded, no question shown. Runs on the UI thread.
#include "security/spEngine.h"

namespace {

spEngine* NoEngine(uint32_t, spEngineOwner*, spLowerIo*) { return nullptr; }
bool NoHostAccepted(const char*) { return false; }
int NoHostRecorded(const char*, uint32_t) { return 0; }
spCertificatePrompt* NoPrompt(int32_t, IBase*, spPromptListener*, uint32_t) { return nullptr; }

constexpr spSecureSeams kDefaults = {&NoEngine, &NoHostAccepted, &NoHostRecorded, &NoPrompt};

spSecureSeams g_seams = kDefaults;
bool g_promptOpen = false;

}  // namespace

spSecureSeams& sp_Seams() { return g_seams; }
void sp_ResetSeams() { g_seams = kDefaults; }

bool sp_IsPromptOpen() { return g_promptOpen; }
void sp_SetPromptOpen(bool open) { g_promptOpen = open; }
