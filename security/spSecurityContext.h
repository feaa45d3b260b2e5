// The secure transport's context: one object that owns what the
// component's units share (the plug-in object with the accepted-host list
// and the prompt-open flag) and names the units a connection reaches
// beyond itself: the protocol engine's maker, the accepted-host list, the
// certificate question and its message box, the handshake states' maker
// and the WTLS key refresh. The component entry builds the plug-in object
// and the component's end destroys it; a test that drives one unit without
// the component gets it made on first use.
//
// Each unit a test replaces has a small interface; a test puts its
// stand-in into the member of that interface (null: the real unit) and
// takes it out again. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

class IBase;
class fwRef;
class spCertificatePrompt;
class spEngine;
class spEngineOwner;
class spHandshakeContext;
class spLowerIo;
class spMessage;
class spPluginObject;
class spPromptListener;
class spStateHolder;

// The SHA-1 of a certificate, as the accepted-host list binds it.
constexpr int32_t SP_CERT_HASH_LENGTH = 20;

// Makes the protocol engine of a connection.
class spEngineFactory {
 public:
  virtual ~spEngineFactory() = default;
  // A new engine for the PROTOVER mask; null when the mask selects no
  // version.
  virtual spEngine* MakeEngine(uint32_t protover, spEngineOwner* owner, spLowerIo* io) = 0;
};

// The certificates the user accepted in this run.
class spHostTrust {
 public:
  virtual ~spHostTrust() = default;
  // Whether this certificate (its SHA-1) of the host and port was accepted.
  virtual bool IsAccepted(const char* host, uint32_t port, const uint8_t* certificateSha1) = 0;
  // Records an acceptance: true when it was new.
  virtual bool Accept(const char* host, uint32_t port, const uint8_t* certificateSha1) = 0;
};

// Shows the question for a certificate error.
class spPromptUi {
 public:
  virtual ~spPromptUi() = default;
  // The open question; null when no question can be shown.
  virtual spCertificatePrompt* ShowPrompt(int32_t kind, IBase* certificate, spPromptListener* listener,
                                          uint32_t code) = 0;
};

// Makes the message-box control (class 4131) a question is shown in.
class spMessageBoxMaker {
 public:
  virtual ~spMessageBoxMaker() = default;
  // The control into the holder; false when there is none.
  virtual bool MakeMessageBox(fwRef* holder) = 0;
};

// Makes the states a handshake runs through.
class spStateFactory {
 public:
  virtual ~spStateFactory() = default;
  // A state of a kind (spStateKind of spVersionHandler.h); null for an
  // unknown kind.
  virtual spMessage* MakeState(int32_t kind, spStateHolder* holder) = 0;
};

// Installs fresh keys of one direction at a WTLS key refresh (client: the
// write keys, else the read keys).
class spWtlsKeyRefresh {
 public:
  virtual ~spWtlsKeyRefresh() = default;
  // False when they cannot be derived.
  virtual bool RefreshKeys(spHandshakeContext* context, bool client) = 0;
};

class spSecurityContext {
 public:
  constexpr spSecurityContext() = default;
  spSecurityContext(const spSecurityContext&) = delete;
  spSecurityContext& operator=(const spSecurityContext&) = delete;

  // At the component's load: the plug-in object.
  void Build();
  // At the component's end: destroys the plug-in object (the accepted
  // hosts are forgotten, no question is open any more).
  void Tear();

  // The plug-in object, made when missing; null when memory runs out (tried
  // again on the next call).
  spPluginObject* Plugin();

  // Whether a certificate question of any connection is open.
  bool PromptOpen() const;
  // Opening makes the plug-in object when it is missing; closing never
  // does.
  void SetPromptOpen(bool open);

  // The units: a test's stand-in when one is set, else the real one.
  spEngineFactory& Engines();
  spHostTrust& HostTrust();
  spPromptUi& Prompts();
  spMessageBoxMaker& MessageBoxes();
  spStateFactory& States();
  spWtlsKeyRefresh& WtlsKeys();

  // Null while it does not exist; its destructor clears the member.
  spPluginObject* plugin = nullptr;

  // A test's stand-ins; null: the real unit.
  spEngineFactory* engineFactory = nullptr;
  spHostTrust* hostTrust = nullptr;
  spPromptUi* promptUi = nullptr;
  spMessageBoxMaker* messageBoxMaker = nullptr;
  spStateFactory* stateFactory = nullptr;
  spWtlsKeyRefresh* wtlsKeyRefresh = nullptr;
};

// The context of the secure transport.
spSecurityContext& sp_Context();

// The accepted-host list of the plug-in object, as the real spHostTrust
// reaches it: IsHostAccepted never makes the plug-in object; AddAcceptedHost
// makes it and answers true when the acceptance was new.
bool sp_IsHostAccepted(const char* host, uint32_t port, const uint8_t* certificateSha1);
bool sp_AddAcceptedHost(const char* host, uint32_t port, const uint8_t* certificateSha1);
