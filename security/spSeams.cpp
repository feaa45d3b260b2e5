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

namespace {

// Stands in for every handshake state until the handshakes are built on
// the frame: its first step fails, so the handshake fails at once (and the
// connection reports it) instead of waiting for a peer it cannot talk to.
class spUnbuiltState final : public spMessage {
 public:
  using spMessage::spMessage;
  int32_t Process(spByteBuffer*, const uint8_t*, int32_t, int32_t* length) override {
    if (length) *length = 0;
    return SP_HS_FAILED;
  }
  spMessage* CreateNext() override { return nullptr; }
};

// The SSL 2.0, SSL 3.0 and TLS 1.0 states are built; the WTLS ones are
// not yet.
spMessage* UnbuiltState(int32_t kind, spStateHolder* holder) {
  if (spMessage* state = sp_CreateSsl3State(kind, holder)) return state;
  if (spMessage* state = sp_CreateSsl2State(kind, holder)) return state;
  return new (std::nothrow) spUnbuiltState(holder);
}

// The WTLS key derivation comes with the WTLS handshake: until then a key
// refresh cannot be done, and the record that needs it fails.
int NoWtlsKeys(spHandshakeContext*, bool) { return 0; }

bool CreateMessageBox(fwRef* holder) { return fw_CreateInstance(holder, CLSID_MESSAGE_BOX) && *holder; }

constexpr spSecureSeams kDefaults = {&sp_CreateEngine, &sp_IsHostAccepted, &spPlugin_AddAcceptedHost,
                                     &sp_OpenCertificatePrompt, &CreateMessageBox, &UnbuiltState,
                                     &NoWtlsKeys};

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
