// The secure layer of one connection stack: drives its protocol engine's
// handshake from the lower layer's events, holds "connected" back from the
// layer above until the channel is established, moves application data
// through the engine, checks the server's certificate chain and host name
// (VERIFYSERVER decides whether to ask), reports certificate details and
// errors upward with notice 34, and can be put into pass-through (bit 64
// of MarkEvents on, of UnmarkEvents off). Runs on the UI
// thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "framework/engine/spCertificateDetails.h"
#include "security/spCertificatePrompt.h"
#include "security/spEngine.h"
#include "security/spProtocolLayer.h"
#include "security/spSecurityContext.h"

class IBase;

class spConnection;

// Raw I/O towards the lower layer, for the engine.
class spConnectionIo final : public spLowerIo {
 public:
  explicit spConnectionIo(spConnection* c) : m_connection(c) {}
  fwResult ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) override;
  fwResult WriteLower(const uint8_t* data, int32_t length, int32_t* sent) override;
  fwResult RequestClose() override;

 private:
  spConnection* m_connection;
};

// Kept by the engine: lets it replace itself or keep a spare version
// handler.
class spEngineOwner {
 public:
  explicit spEngineOwner(spConnection* c) : m_connection(c) {}
  ~spEngineOwner();
  void ReplaceEngine(spEngine* engine);
  // Keeps a version handler, dropping the one kept before.
  void SetSpareHandler(spVersionHandler* handler);
  // The connection whose engine this owner replaces.
  spConnection* Connection() const { return m_connection; }

 private:
  spConnection* m_connection;
  spVersionHandler* m_spare = nullptr;
};

// The prompt's answer.
class spPromptListener {
 public:
  explicit spPromptListener(spConnection* c) : m_connection(c) {}
  fwResult OnAnswer(bool accepted);

 private:
  spConnection* m_connection;
};

class spConnection final : public spProtocolLayer {
 public:
  // Reads PROTOVER and creates the engine.
  spConnection();
  ~spConnection() override;

  uint32_t LayerType() override { return SP_LAYER_TYPE_HTTPS; }
  uint32_t CanShareLowerLayer() override { return 1; }
  fwResult SetUrl(const char*) override;

  fwResult OnConnected() override;
  fwResult OnWritable(const spLayerWords& words) override;
  fwResult OnReadable(const spLayerWords& words) override;
  fwResult OnError(uint32_t code) override;
  fwResult OnTimeout(const spLayerWords& words) override;
  fwResult OnClosed(uintptr_t word) override;

  fwResult Open(const fwSocketAddress* address, uint32_t flags) override;
  fwResult Send(const uint8_t* data, int32_t length, int32_t* sent) override;
  fwResult SendTo(const spDatagramSend& datagram) override;
  fwResult Receive(uint8_t* buffer, int32_t capacity, int32_t* received) override;
  fwResult ReceiveFrom(const spDatagramReceive& datagram) override;
  fwResult SetTarget(const char* host, uint32_t port) override { return MatchTarget(host, port); }
  fwResult Abort() override { return Close(); }
  void UnmarkEvents(uint32_t mask, uintptr_t word) override;
  void MarkEvents(uint32_t mask, uintptr_t word) override;

  fwResult MatchTarget(const char* host, uint32_t port);
  fwResult Close();
  fwResult Reset() override;
  // Writes what the engine kept back; *sent (when given) is the plaintext
  // of the record that went out.
  fwResult FlushPendingSend(int32_t* sent = nullptr);
  // One handshake step (the answer of the step, before the up events).
  fwResult HandshakeStep();
  // True: go on; false: fail the handshake.
  bool VerifyServer();
  bool ReportCertificateError(int32_t kind, IBase* certificate, uint32_t code);
  fwResult OnPromptAnswer(bool accepted);
  // Raises the details of the chain upward (nothing for an empty or WTLS
  // chain).
  void FillCertificateDetails();

  // State, for checks.
  bool PassThrough() const { return m_passThrough; }
  bool HandshakeDone() const { return m_handshakeDone; }
  bool ConnectSeen() const { return m_connectSeen; }
  bool SendPending() const { return m_sendPending; }
  bool PromptOpen() const { return m_prompt != nullptr; }
  spEngine* Engine() const { return m_engine; }
  const char* Host() const { return m_host; }
  uint32_t Port() const { return m_port; }
  uint32_t Protover() const { return m_protover; }
  int32_t VerifyMode() const { return m_verifyMode; }

 private:
  friend class spConnectionIo;
  friend class spEngineOwner;

  // A handshake step as the entries run it: success raises OnConnected.
  fwResult RunHandshake();
  // What a step's answer makes of the entry's answer: success sets
  // handshake-done and raises OnConnected; a failure that would block
  // answers so; any other failure raises OnError(1).
  fwResult Outcome(fwResult step);
  // Resets the engine (the session is forgotten) and what this connection
  // knew of the handshake.
  void ResetEngine();
  // Step 2 of HandshakeStep (the engine's status acted upon).
  fwResult EngineStep();
  // The certificate check of status 3.
  bool CheckCertificates();
  void RemovePrompt();
  void FreeHost();
  fwResult DataStatus(int32_t status, bool send);
  uintptr_t Datagram() const { return m_peer; }

  spConnectionIo m_io{this};
  spEngineOwner m_owner{this};
  spPromptListener m_listener{this};
  bool m_passThrough = false;
  bool m_handshakeDone = false;
  bool m_connectSeen = false;
  bool m_sendPending = false;
  bool m_hostAccepted = false;
  // Set once this connection's engine completed a handshake since the
  // last reset: only then may a target check mark the channel established.
  bool m_established = false;
  // The client's hello went out in this handshake; the server's chain was
  // checked in this handshake.
  bool m_helloWritten = false;
  bool m_serverChecked = false;
  int32_t m_verifyMode = 0;
  // The SHA-1 of the server's own certificate of this handshake, which an
  // acceptance is bound to (with host and port).
  uint8_t m_serverHash[SP_CERT_HASH_LENGTH] = {};
  bool m_serverHashValid = false;
  char* m_host = nullptr;
  uint32_t m_port = 0;
  spEngine* m_engine = nullptr;
  spCertificatePrompt* m_prompt = nullptr;
  uintptr_t m_peer = 0;
  uint32_t m_protover = 0;
  fwString m_verification;
};

// SECURITY_SETTING values through the settings store: false when the store
// or the key is missing.
bool sp_ReadSecuritySetting(const char* key, int32_t* value);
