// The secure connection (see spConnection.h): the entries it handles
// itself, the handshake steps and the target checks. The certificate checks
// and the details record are in spCertificateCheck.cpp. Runs on the UI
// thread.
#include "security/spConnection.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/spResultCodes.h"
#include "crypto/clHash.h"
#include "framework/ids/clClassIds.h"
#include "middleware/services/mwSettingsStore.h"

bool sp_ReadSecuritySetting(const char* key, int32_t* value) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return false;
  auto* store = holder.As<ISettingsStore>();
  mwSettingsEntry* entry = nullptr;
  if (fw_Failed(store->Find("SECURITY_SETTING", key, &entry)) || !entry) return false;
  int32_t v = 0;
  uint32_t size = sizeof v;
  if (fw_Failed(store->Read(entry, CFG_TYPE_INT, &v, &size))) return false;
  *value = v;
  return true;
}

// ------------------------------------------------------------- helpers

fwResult spConnectionIo::ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) {
  spConnection* c = m_connection;
  if (c->Datagram())
    return c->spProtocolLayer::DownRequest5(reinterpret_cast<uintptr_t>(buffer), uintptr_t(capacity), c->Datagram(),
                                            reinterpret_cast<uintptr_t>(received));
  return c->spProtocolLayer::DownRequest4(reinterpret_cast<uintptr_t>(buffer), uintptr_t(capacity),
                                          reinterpret_cast<uintptr_t>(received));
}

fwResult spConnectionIo::WriteLower(const uint8_t* data, int32_t length, int32_t* sent) {
  spConnection* c = m_connection;
  if (c->Datagram())
    return c->spProtocolLayer::DownRequest3(reinterpret_cast<uintptr_t>(data), uintptr_t(length), c->Datagram(),
                                            reinterpret_cast<uintptr_t>(sent));
  return c->spProtocolLayer::DownRequest2(reinterpret_cast<uintptr_t>(data), uintptr_t(length),
                                          reinterpret_cast<uintptr_t>(sent));
}

fwResult spConnectionIo::RequestClose() { return m_connection->DownRequest8(); }

spEngineOwner::~spEngineOwner() { delete m_spare; }

void spEngineOwner::ReplaceEngine(spEngine* engine) {
  if (m_connection->m_engine == engine) return;
  delete m_connection->m_engine;
  m_connection->m_engine = engine;
}

void spEngineOwner::SetSpareHandler(spVersionHandler* handler) {
  if (m_spare == handler) return;
  delete m_spare;
  m_spare = handler;
}

fwResult spPromptListener::OnAnswer(int accepted) { return m_connection->OnPromptAnswer(accepted); }

// ------------------------------------------------------------ lifetime

spConnection::spConnection() {
  int32_t protover = 0;
  if (sp_ReadSecuritySetting("PROTOVER", &protover)) m_protover = uint32_t(protover);
  // A mask of 0 selects no version: no engine.
  if (m_protover && sp_Seams().createEngine) m_engine = sp_Seams().createEngine(m_protover, &m_owner, &m_io);
}

spConnection::~spConnection() {
  RemovePrompt();
  FreeHost();
  delete m_engine;
  m_engine = nullptr;
}

fwResult spConnection::SetUrl(const char*) { return SP_OK; }

void spConnection::FreeHost() {
  fw_Free(m_host);
  m_host = nullptr;
  m_port = 0;
}

void spConnection::RemovePrompt() {
  if (!m_prompt) return;
  m_prompt->Hide();
  delete m_prompt;
  m_prompt = nullptr;
  sp_SetPromptOpen(false);
}

// ------------------------------------------------------------ handshake

fwResult spConnection::HandshakeStep() {
  if (!m_engine) return SP_FAIL;
  if (m_prompt) return SP_WOULD_BLOCK;
  return EngineStep();
}

fwResult spConnection::EngineStep() {
  if (!m_engine) return SP_FAIL;
  int32_t written = 0;
  const int32_t status = m_engine->Handshake(&written);
  switch (status) {
    case SP_ENGINE_OK:
      FillCertificateDetails();
      m_established = true;
      m_serverChecked = false;
      m_helloWritten = false;
      return SP_OK;
    case SP_ENGINE_WRITE:
      if (!CheckCertificates()) return SP_FAIL;
      spProtocolLayer::DownRequest11(SP_INTEREST_WRITE, 0);
      spProtocolLayer::DownRequest12(SP_INTEREST_READ, 0);
      return SP_WOULD_BLOCK;
    case SP_ENGINE_WANT_READ:
    case SP_ENGINE_WANT_MORE:
      spProtocolLayer::DownRequest11(SP_INTEREST_READ, 0);
      spProtocolLayer::DownRequest12(SP_INTEREST_WAIT, 0);
      return SP_WOULD_BLOCK;
    default:
      return SP_FAIL;
  }
}

int spConnection::CheckCertificates() {
  // The first messages of a handshake are the client's hello: no server
  // certificate can be there yet. Every later turn of the client comes
  // after the server's certificate, which is checked once. A server that
  // answered without any certificate (a WTLS server's bare key) fails the
  // check: nothing vouches for its key.
  if (!m_helloWritten) {
    m_helloWritten = true;
    if (m_engine->CertificateCount() == 0 && !m_engine->ServerHelloSeen()) return 1;
  }
  if (m_serverChecked) return 1;
  m_serverChecked = true;
  // An acceptance covers this certificate of this host and port only.
  m_serverHashValid = false;
  if (const spCertificateEntry* own = m_engine->CertificateAt(0)) {
    fwRef sha1;
    m_serverHashValid = own->length > 0 && fw_CreateInstance(&sha1, CL_CLSID_SHA1ALT) && sha1 &&
                        !fw_Failed(sha1.As<IHash>()->Digest(own->data, own->length, m_serverHash));
  }
  m_hostAccepted = m_host && m_serverHashValid && sp_Seams().isHostAccepted &&
                   sp_Seams().isHostAccepted(m_host, m_port & 0xFFFF, m_serverHash);
  int32_t mode = 0;
  // Without a readable setting the connection asks unless the host was
  // accepted (the settings' default).
  m_verifyMode = sp_ReadSecuritySetting("VERIFYSERVER", &mode) ? mode : 1;
  return VerifyServer();
}

fwResult spConnection::RunHandshake() { return Outcome(HandshakeStep()); }

fwResult spConnection::Outcome(fwResult r) {
  if (!fw_Failed(r)) {
    m_handshakeDone = true;
    return Up(0);
  }
  if (r & SP_BLOCK_BITS) return SP_WOULD_BLOCK;
  spProtocolLayer::UpEvent5(NW_PLUGIN_ERROR_FAILED);
  return SP_FAIL;
}

fwResult spConnection::OnPromptAnswer(int accepted) {
  if (m_engine) m_engine->ClearCertificates();
  RemovePrompt();
  if (!accepted) {
    delete m_engine;
    m_engine = nullptr;
    // The request learns of the refusal and ends without a retry (which
    // would only ask again); the network then closes the connection, which
    // may end this object: nothing of it is touched after. Without a layer
    // above, the connection closes itself.
    spProtocolLayer::UpEvent5(NW_PLUGIN_ERROR_REFUSED);
    return SP_FAIL;
  }
  if (m_serverHashValid && sp_Seams().addAcceptedHost)
    sp_Seams().addAcceptedHost(m_host, m_port & 0xFFFF, m_serverHash);
  if (!m_connectSeen) return Up(6);
  return Outcome(EngineStep());
}

// ------------------------------------------------------------ up entries

fwResult spConnection::UpEvent1() {
  m_connectSeen = true;
  if (m_passThrough || m_handshakeDone) return Up(0);
  return RunHandshake();
}

fwResult spConnection::UpEvent2(uintptr_t a, uintptr_t b) {
  if (m_passThrough || m_handshakeDone) return Up(1, a, b);
  return RunHandshake();
}

fwResult spConnection::UpEvent4(uintptr_t a, uintptr_t b) {
  if (m_passThrough || m_handshakeDone) return Up(3, a, b);
  return RunHandshake();
}

fwResult spConnection::UpEvent5(uintptr_t code) {
  m_handshakeDone = false;
  return UpOrClose(4, code, 0);
}

fwResult spConnection::UpEvent6(uintptr_t a, uintptr_t b) {
  m_handshakeDone = false;
  if (m_prompt) {
    // The question goes with the connection it was asked for.
    RemovePrompt();
    ResetEngine();
    FreeHost();
    return SP_OK;
  }
  return UpOrClose(5, a, b);
}

fwResult spConnection::UpEvent9(uintptr_t a) {
  m_handshakeDone = false;
  m_connectSeen = false;
  if (m_prompt) {
    RemovePrompt();
    ResetEngine();
    return SP_OK;
  }
  return UpOrClose(8, a, 0);
}

// ---------------------------------------------------------- down entries

fwResult spConnection::DownRequest1(uintptr_t address, uintptr_t flags) {
  if (m_connectSeen) return SP_OK;
  return spProtocolLayer::DownRequest1(address, flags);
}

fwResult spConnection::DataStatus(int32_t status, bool send) {
  if (status == SP_ENGINE_OK) {
    if (send) m_sendPending = false;
    spProtocolLayer::DownRequest11(send ? SP_INTEREST_WRITE : SP_INTEREST_READ, 0);
    return SP_OK;
  }
  if (send) {
    if (status == SP_ENGINE_FATAL) return SP_FAIL;
    m_sendPending = true;
    return SP_WOULD_BLOCK;
  }
  // The end of the stream (close_notify, or the peer closed at a record
  // boundary) reaches the layer above as a read of 0 bytes.
  if (status == SP_ENGINE_CLOSED) return SP_OK;
  return (status == SP_ENGINE_WANT_READ || status == SP_ENGINE_WANT_MORE) ? SP_WOULD_BLOCK : SP_FAIL;
}

fwResult spConnection::DownRequest2(uintptr_t data, uintptr_t length, uintptr_t sent) {
  if (m_passThrough) return spProtocolLayer::DownRequest2(data, length, sent);
  if (!m_handshakeDone) return RunHandshake();
  if (m_sendPending) return FlushPendingSend(reinterpret_cast<int32_t*>(sent));
  if (!m_engine) return SP_FAIL;
  int32_t written = 0;
  const int32_t status =
      m_engine->WriteApplicationData(reinterpret_cast<const uint8_t*>(data), int32_t(length), &written);
  if (sent) *reinterpret_cast<int32_t*>(sent) = status == SP_ENGINE_OK ? written : 0;
  return DataStatus(status, true);
}

fwResult spConnection::DownRequest3(uintptr_t data, uintptr_t length, uintptr_t peer, uintptr_t sent) {
  m_peer = peer;
  if (m_passThrough) return spProtocolLayer::DownRequest3(data, length, peer, sent);
  if (!m_handshakeDone) return RunHandshake();
  if (!m_engine) return SP_FAIL;
  int32_t written = 0;
  const int32_t status =
      m_engine->WriteApplicationData(reinterpret_cast<const uint8_t*>(data), int32_t(length), &written);
  if (sent) *reinterpret_cast<int32_t*>(sent) = status == SP_ENGINE_OK ? written : 0;
  if (status == SP_ENGINE_OK) {
    spProtocolLayer::DownRequest11(SP_INTEREST_WRITE, 0);
    return SP_OK;
  }
  return SP_WOULD_BLOCK;
}

fwResult spConnection::DownRequest4(uintptr_t buffer, uintptr_t capacity, uintptr_t received) {
  if (m_passThrough) return spProtocolLayer::DownRequest4(buffer, capacity, received);
  if (!m_handshakeDone) return RunHandshake();
  if (!m_engine) return SP_FAIL;
  int32_t got = 0;
  const int32_t status = m_engine->ReadApplicationData(reinterpret_cast<uint8_t*>(buffer), int32_t(capacity), &got);
  if (received) *reinterpret_cast<int32_t*>(received) = status == SP_ENGINE_OK ? got : 0;
  return DataStatus(status, false);
}

fwResult spConnection::DownRequest5(uintptr_t buffer, uintptr_t capacity, uintptr_t peer, uintptr_t received) {
  m_peer = peer;
  if (m_passThrough) return spProtocolLayer::DownRequest5(buffer, capacity, peer, received);
  return DownRequest4(buffer, capacity, received);
}

void spConnection::DownRequest11(uintptr_t mask, uintptr_t word) {
  if (mask & SP_PASS_THROUGH_BIT) m_passThrough = false;
  spProtocolLayer::DownRequest11(mask, word);
}

void spConnection::DownRequest12(uintptr_t mask, uintptr_t word) {
  if (mask & SP_PASS_THROUGH_BIT) m_passThrough = true;
  spProtocolLayer::DownRequest12(mask, word);
}

fwResult spConnection::FlushPendingSend(int32_t* sent) {
  if (sent) *sent = 0;
  if (!m_engine) return SP_FAIL;
  int32_t plain = 0;
  const int32_t status = m_engine->FlushPendingSend(&plain);
  if (status == SP_ENGINE_OK) {
    if (sent) *sent = plain;
    m_sendPending = false;
    spProtocolLayer::DownRequest11(SP_INTEREST_WRITE, 0);
    spProtocolLayer::DownRequest12(SP_INTEREST_READ, 0);
    return SP_OK;
  }
  if (status == SP_ENGINE_FATAL) return SP_FAIL;
  m_sendPending = true;
  return SP_WOULD_BLOCK;
}

// ------------------------------------------------------ target, close, reset

fwResult spConnection::MatchTarget(const char* host, uint32_t port) {
  m_handshakeDone = false;
  if (!host && port == 0) {
    const fwResult r = Down(6, 0, 0);
    return (r & 0x40000000u) ? SP_OK : SP_FAIL;
  }
  if (!m_host && m_port == 0) {
    if (host) {
      const size_t n = std::strlen(host);
      m_host = static_cast<char*>(fw_Alloc(n + 1));
      if (!m_host) return SP_FAIL;
      std::memcpy(m_host, host, n + 1);
    }
    m_port = port;
    return SP_FAIL;
  }
  if (host && m_host && std::strcmp(host, m_host) == 0 && port == m_port) {
    // Only a channel whose handshake this connection completed is secure.
    if (!m_established) return SP_FAIL;
    m_handshakeDone = true;
    return SP_OK;
  }
  Reset();
  return SP_FAIL;
}

void spConnection::ResetEngine() {
  if (m_engine) m_engine->Reset();
  m_established = false;
  m_serverChecked = false;
  m_helloWritten = false;
  m_sendPending = false;
}

fwResult spConnection::Close() {
  RemovePrompt();
  m_connectSeen = false;
  m_handshakeDone = false;
  ResetEngine();
  FreeHost();
  return Down(7);
}

fwResult spConnection::Reset() {
  RemovePrompt();
  m_connectSeen = false;
  m_handshakeDone = false;
  ResetEngine();
  delete m_engine;
  m_engine = nullptr;
  if (m_protover && sp_Seams().createEngine) m_engine = sp_Seams().createEngine(m_protover, &m_owner, &m_io);
  FreeHost();
  return Down(8);
}
