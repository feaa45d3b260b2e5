// The secure transport's context (see spSecurityContext.h) and the real
// units behind its interfaces. UI thread.
#include "security/spSecurityContext.h"

#include <new>

#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "security/spCertificatePrompt.h"
#include "security/spEngine.h"
#include "security/spHandshakeStates.h"
#include "security/spPluginObject.h"
#include "security/spSsl2Handshake.h"
#include "security/spWtlsHandshake.h"

namespace {

class RealEngines final : public spEngineFactory {
 public:
  spEngine* MakeEngine(uint32_t protover, spEngineOwner* owner, spLowerIo* io) override {
    return sp_CreateEngine(protover, owner, io);
  }
};

class RealHostTrust final : public spHostTrust {
 public:
  bool IsAccepted(const char* host, uint32_t port, const uint8_t* sha1) override {
    return sp_IsHostAccepted(host, port, sha1);
  }
  bool Accept(const char* host, uint32_t port, const uint8_t* sha1) override {
    return sp_AddAcceptedHost(host, port, sha1);
  }
};

class RealPrompts final : public spPromptUi {
 public:
  spCertificatePrompt* ShowPrompt(int32_t kind, IBase* certificate, spPromptListener* listener,
                                  uint32_t code) override {
    return sp_OpenCertificatePrompt(kind, certificate, listener, code);
  }
};

class RealMessageBoxes final : public spMessageBoxMaker {
 public:
  bool MakeMessageBox(fwRef* holder) override { return fw_CreateInstance(holder, CLSID_MESSAGE_BOX) && *holder; }
};

// The first state of every handshake: SSL 2.0, SSL 3.0, TLS 1.0 and WTLS.
class RealStates final : public spStateFactory {
 public:
  spMessage* MakeState(int32_t kind, spStateHolder* holder) override {
    // Null from one maker passes the kind on to the next, so a null from the last one is the
    // answer for all three.
    if (spMessage* state = sp_CreateSsl3State(kind, holder)) return state;
    if (spMessage* state = sp_CreateSsl2State(kind, holder)) return state;
    return sp_CreateWtlsState(kind, holder);
  }
};

class RealWtlsKeys final : public spWtlsKeyRefresh {
 public:
  bool RefreshKeys(spHandshakeContext* context, bool client) override {
    return sp_WtlsRefreshKeys(context, client) != 0;
  }
};

// The real units hold no state: one of each serves every context.
RealEngines g_engines;
RealHostTrust g_hostTrust;
RealPrompts g_prompts;
RealMessageBoxes g_messageBoxes;
RealStates g_states;
RealWtlsKeys g_wtlsKeys;

}  // namespace

spSecurityContext& sp_Context() {
  // Constant initialization lets code that runs during static initialization use the context.
  // Nothing here destroys the plug-in object at exit, so Tear() has to be called for that.
  static constinit spSecurityContext context;
  return context;
}

void spSecurityContext::Build() { Plugin(); }

void spSecurityContext::Tear() {
  // The destructor clears the member.
  if (plugin) plugin->Destroy();
}

spPluginObject* spSecurityContext::Plugin() {
  if (!plugin) plugin = new (std::nothrow) spPluginObject(this);
  return plugin;
}

bool spSecurityContext::PromptOpen() const { return plugin && plugin->promptOpen; }

void spSecurityContext::SetPromptOpen(bool open) {
  // Closing without a plug-in object needs no work, as PromptOpen() already answers false then.
  spPluginObject* owner = open ? Plugin() : plugin;
  if (owner) owner->promptOpen = open;
}

spEngineFactory& spSecurityContext::Engines() { return engineFactory ? *engineFactory : g_engines; }
spHostTrust& spSecurityContext::HostTrust() { return hostTrust ? *hostTrust : g_hostTrust; }
spPromptUi& spSecurityContext::Prompts() { return promptUi ? *promptUi : g_prompts; }
spMessageBoxMaker& spSecurityContext::MessageBoxes() { return messageBoxMaker ? *messageBoxMaker : g_messageBoxes; }
spStateFactory& spSecurityContext::States() { return stateFactory ? *stateFactory : g_states; }
spWtlsKeyRefresh& spSecurityContext::WtlsKeys() { return wtlsKeyRefresh ? *wtlsKeyRefresh : g_wtlsKeys; }

bool sp_IsHostAccepted(const char* host, uint32_t port, const uint8_t* sha1) {
  spPluginObject* owner = sp_Context().plugin;
  return host && owner && owner->Find(spAcceptedKey{host, port, sha1}) != nullptr;
}

bool sp_AddAcceptedHost(const char* host, uint32_t port, const uint8_t* sha1) {
  spPluginObject* owner = sp_Context().Plugin();
  // False means a refused or repeated entry, but also that the plug-in object could not be made.
  return owner && owner->AddAcceptedHost(host, port, sha1);
}
