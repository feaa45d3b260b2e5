// The seams of the secure transport (see spSeams.h) and their defaults.
// UI thread.
#include "security/spSeams.h"

#include <new>

#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "security/spCertificatePrompt.h"
#include "security/spEngine.h"
#include "security/spHandshakeStates.h"
#include "security/spMessage.h"
#include "security/spPluginObject.h"
#include "security/spSsl2Handshake.h"
#include "security/spWtlsHandshake.h"

namespace {

// The first state of every handshake: SSL 2.0, SSL 3.0, TLS 1.0 and WTLS;
// null for an unknown kind.
spMessage* CreateState(int32_t kind, spStateHolder* holder) {
  if (spMessage* state = sp_CreateSsl3State(kind, holder)) return state;
  if (spMessage* state = sp_CreateSsl2State(kind, holder)) return state;
  return sp_CreateWtlsState(kind, holder);
}

bool CreateMessageBox(fwRef* holder) { return fw_CreateInstance(holder, CLSID_MESSAGE_BOX) && *holder; }

constexpr spSecureSeams kDefaults = {&sp_CreateEngine, &sp_IsHostAccepted, &spPlugin_AddAcceptedHost,
                                     &sp_OpenCertificatePrompt, &CreateMessageBox, &CreateState,
                                     &sp_WtlsRefreshKeys};

spSecureSeams g_seams = kDefaults;

}  // namespace

spSecureSeams& sp_Seams() { return g_seams; }
void sp_ResetSeams() { g_seams = kDefaults; }

bool sp_IsPromptOpen() {
  spPluginObject* plugin = spPluginObject::Peek();
  return plugin && plugin->promptOpen;
}

void sp_SetPromptOpen(bool open) {
  spPluginObject* plugin = open ? spPluginObject::GetInstance() : spPluginObject::Peek();
  if (plugin) plugin->promptOpen = open;
}
