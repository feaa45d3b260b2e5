// Where a secure connection and its engine get the objects of other units:
// the protocol engine, the accepted-host list, the certificate prompt and
// its message box, the first handshake states, and the WTLS key refresh.
// The defaults are the real objects. Tests replace single entries and put
// the defaults back with sp_ResetSeams. Runs on the UI thread; no locks.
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
class spPromptListener;
class spStateHolder;

// The SHA-1 of a certificate, as the accepted-host list binds it.
constexpr int32_t SP_CERT_HASH_LENGTH = 20;

// Installs fresh keys of one direction (client: the write keys, else the
// read keys) at a WTLS key refresh: 1, or 0 when they cannot be derived.
typedef int (*spWtlsKeyDerivation)(spHandshakeContext* context, bool client);

struct spSecureSeams {
  // A new engine for the PROTOVER mask; null when the mask selects no
  // version.
  spEngine* (*createEngine)(uint32_t protover, spEngineOwner* owner, spLowerIo* io);
  // Whether the user accepted this certificate (its SHA-1) of the host and
  // port earlier in the run.
  bool (*isHostAccepted)(const char* host, uint32_t port, const uint8_t* certificateSha1);
  // Records an acceptance; 1 inserted, 0 already present or refused.
  int (*addAcceptedHost)(const char* host, uint32_t port, const uint8_t* certificateSha1);
  // Shows the question for a certificate error; null when no question can
  // be shown.
  spCertificatePrompt* (*showPrompt)(int32_t kind, IBase* certificate, spPromptListener* listener,
                                     uint32_t code);
  // The message-box control of a prompt (class 4131) into the holder;
  // false when there is none.
  bool (*createMessageBox)(fwRef* holder);
  // A handshake state of a kind (spStateKind of spVersionHandler.h).
  spMessage* (*createState)(int32_t kind, spStateHolder* holder);
  spWtlsKeyDerivation deriveWtlsKeys;
};

// The seams in use.
spSecureSeams& sp_Seams();
// Puts the defaults back.
void sp_ResetSeams();

// Set while a certificate prompt of any connection is open (kept by the
// plug-in object; false when it cannot be had).
bool sp_IsPromptOpen();
void sp_SetPromptOpen(bool open);
