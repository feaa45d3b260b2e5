// What a secure connection needs of its protocol engine and of the state
// its connections share (accepted hosts, the certificate prompt and the
// prompt-open flag), as narrow seams. The protocol engine with its record
// layers and handshake states, the accepted-host list and the prompt are
// units of their own; until they are linked in, the seams answer what a
// connection without them must see: no engine (every secure operation
// fails), no accepted host, and no prompt that could be shown. Runs on the
// UI thread; no locks.
#pragma once

#include <cstdint>

class spLowerIo;
class spEngineOwner;
class spPromptListener;
class IBase;

// Engine status values of a handshake step and of the data operations.
enum spEngineStatus : int32_t {
  SP_ENGINE_OK = 0,          // established / done
  SP_ENGINE_WRITE = 3,       // the handshake produced messages to write
  SP_ENGINE_WANT_READ = 5,   // waiting for the peer
  SP_ENGINE_FATAL = 6,       // the channel is broken
  SP_ENGINE_WANT_MORE = 20,  // waiting for more of a record
};

// One certificate the server sent: kind 1 X.509 (DER), 2 WTLS.
struct spCertificateEntry {
  int32_t kind;
  const uint8_t* data;
  int32_t length;
};

// The protocol engine of one connection.
class spEngine {
 public:
  virtual ~spEngine() = default;
  // One step of the handshake: an spEngineStatus.
  virtual int32_t HandshakeStep() = 0;
  // Application data: 0 done (the count written), another status otherwise.
  virtual int32_t WriteApplicationData(const uint8_t* data, int32_t length, int32_t* written) = 0;
  virtual int32_t ReadApplicationData(uint8_t* buffer, int32_t capacity, int32_t* received) = 0;
  // Writes what an earlier WriteApplicationData kept back.
  virtual int32_t FlushPendingSend() = 0;
  // Back to the state after construction (the session is forgotten).
  virtual void Reset() = 0;
  // The certificates of the handshake context, the server's own first.
  virtual int32_t CertificateCount() = 0;
  virtual const spCertificateEntry* CertificateAt(int32_t index) = 0;
  virtual void ClearCertificates() = 0;
};

// A version handler of the engine (SSL 2.0 hello, SSL 3.0 / TLS 1.0,
// WTLS); the owner may keep a spare one for the engine.
class spVersionHandler {
 public:
  virtual ~spVersionHandler() = default;
};

// The certificate prompt: a Yes/No question whose answer reaches the
// listener.
class spCertificatePrompt {
 public:
  virtual ~spCertificatePrompt() = default;
  virtual void Hide() = 0;
};

// Where the engine, the accepted hosts and the prompt come from.
struct spSecureSeams {
  // A new engine for the PROTOVER mask; null when the mask selects no
  // version.
  spEngine* (*createEngine)(uint32_t protover, spEngineOwner* owner, spLowerIo* io);
  // Whether the user accepted a certificate for the host earlier in the
  // run.
  bool (*isHostAccepted)(const char* host);
  // Records an accepted host; 1 inserted, 0 already present or refused.
  int (*addAcceptedHost)(const char* host, uint32_t port);
  // Shows the question for a certificate error; null when no question can
  // be shown.
  spCertificatePrompt* (*showPrompt)(int32_t kind, IBase* certificate, spPromptListener* listener,
                                     uint32_t code);
};

// The seams in use (the defaults described above until replaced).
spSecureSeams& sp_Seams();
// Puts the defaults back.
void sp_ResetSeams();

// Set while a certificate prompt of any connection is open.
bool sp_IsPromptOpen();
void sp_SetPromptOpen(bool open);
