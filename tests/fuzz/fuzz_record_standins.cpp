// What the record layers use of the engine, as a lone harness has it: no
// component manager (the handshake context gets no transcript hashes and
// offers no algorithms), a security context whose units make no handshake
// states and refresh no WTLS keys.
#include "framework/fwObject.h"
#include "security/spSecurityContext.h"

bool fw_CreateInstance(fwRef*, fwClassId) { return false; }

namespace {

class NoStates final : public spStateFactory {
 public:
  spMessage* MakeState(int32_t, spStateHolder*) override { return nullptr; }
};

class NoWtlsKeys final : public spWtlsKeyRefresh {
 public:
  bool RefreshKeys(spHandshakeContext*, bool) override { return false; }
};

NoStates g_states;
NoWtlsKeys g_wtlsKeys;

}  // namespace

spSecurityContext& sp_Context() {
  static spSecurityContext context;
  return context;
}

spStateFactory& spSecurityContext::States() { return g_states; }
spWtlsKeyRefresh& spSecurityContext::WtlsKeys() { return g_wtlsKeys; }
