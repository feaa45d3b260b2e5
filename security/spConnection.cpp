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

// Keeps the layer above waiting until the engine has finished its handshake. Until then, unless
// pass-through is on, connect, readable and writable events from below and sends or reads from
// above run another handshake step, and Outcome turns its result into OnConnected, a would-block
// answer or OnError. Afterwards the same entries forward events and move data through the engine,
// whose own I/O comes back through spConnectionIo to the base layer. m_handshakeDone opens this
// gate, while m_established remembers that the current engine completed a handshake, which
// MatchTarget needs before it lets a channel be reused.
bool sp_ReadSecuritySetting(const char* key, int32_t* value) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return false;
  auto* store = holder.As<ISettingsStore>();
  mwSettingsEntry* entry = nullptr;
  if (fw_Failed(store->Find("SECURITY_SETTING", key, &entry)) || !entry) return false;
  // The value is read into a local first, so *value stays untouched on failure and a caller's
  // preset default survives.
  int32_t v = 0;
  uint32_t size = sizeof v;
  if (fw_Failed(store->Read(entry, CFG_TYPE_INT, &v, &size))) return false;
  *value = v;
  return true;
}

// ------------------------------------------------------------- helpers

fwResult spConnectionIo::ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) {
  // The qualified base calls skip this class's own overrides. A plain c->Receive would enter the
  // engine again, which is what is asking for these bytes. A nonzero peer word selects the
  // datagram entry.
  spConnection* c = m_connection;
  if (c->Datagram()) return c->spProtocolLayer::ReceiveFrom({buffer, capacity, c->Datagram(), received});
  return c->spProtocolLayer::Receive(buffer, capacity, received);
}

fwResult spConnectionIo::WriteLower(const uint8_t* data, int32_t length, int32_t* sent) {
  spConnection* c = m_connection;
  if (c->Datagram()) return c->spProtocolLayer::SendTo({data, length, c->Datagram(), sent});
  return c->spProtocolLayer::Send(data, length, sent);
}

fwResult spConnectionIo::RequestClose() { return m_connection->Abort(); }

spEngineOwner::~spEngineOwner() { delete m_spare; }

void spEngineOwner::ReplaceEngine(spEngine* engine) {
  // Handing back the current engine must do nothing, or it would be deleted and then kept as a
  // dangling pointer.
  if (m_connection->m_engine == engine) return;
  delete m_connection->m_engine;
  m_connection->m_engine = engine;
}

void spEngineOwner::SetSpareHandler(spVersionHandler* handler) {
  if (m_spare == handler) return;
  delete m_spare;
  m_spare = handler;
}

fwResult spPromptListener::OnAnswer(bool accepted) { return m_connection->OnPromptAnswer(accepted); }

// ------------------------------------------------------------ lifetime

spConnection::spConnection() {
  int32_t protover = 0;
  // When the setting cannot be read, m_protover stays 0, so no engine is made and every
  // HandshakeStep answers SP_FAIL.
  if (sp_ReadSecuritySetting("PROTOVER", &protover)) m_protover = uint32_t(protover);
  // A mask of 0 selects no version: no engine.
  if (m_protover) m_engine = sp_Context().Engines().MakeEngine(m_protover, &m_owner, &m_io);
}

spConnection::~spConnection() {
  RemovePrompt();
  FreeHost();
  // The engine holds pointers to m_owner and m_io, so it is deleted here, before those members are
  // destroyed.
  delete m_engine;
  m_engine = nullptr;
}

fwResult spConnection::SetUrl(const char*) { return SP_OK; }

// A null host together with port 0 is the "no target yet" state that MatchTarget tests for, so
// both are cleared together.
void spConnection::FreeHost() {
  fw_Free(m_host);
  m_host = nullptr;
  m_port = 0;
}

void spConnection::RemovePrompt() {
  // Without a prompt of its own, a connection must not clear the prompt-open flag, which lives in
  // the context and not in this object.
  if (!m_prompt) return;
  m_prompt->Hide();
  delete m_prompt;
  m_prompt = nullptr;
  sp_Context().SetPromptOpen(false);
}

// ------------------------------------------------------------ handshake

fwResult spConnection::HandshakeStep() {
  if (!m_engine) return SP_FAIL;
  // While the question is open the engine is not driven, so events that arrive meanwhile cannot
  // carry the handshake past the undecided certificate.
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
      // These two flags describe one handshake only. Clearing them makes a later handshake on the
      // same engine check its certificate again.
      m_serverChecked = false;
      m_helloWritten = false;
      return SP_OK;
    case SP_ENGINE_WRITE:
      // The check comes before the event interest is changed, so a rejected server ends the step
      // with SP_FAIL and nothing more is awaited.
      if (!CheckCertificates()) return SP_FAIL;
      spProtocolLayer::UnmarkEvents(SP_INTEREST_WRITE, 0);
      spProtocolLayer::MarkEvents(SP_INTEREST_READ, 0);
      return SP_WOULD_BLOCK;
    case SP_ENGINE_WANT_READ:
    case SP_ENGINE_WANT_MORE:
      spProtocolLayer::UnmarkEvents(SP_INTEREST_READ, 0);
      spProtocolLayer::MarkEvents(SP_INTEREST_WAIT, 0);
      return SP_WOULD_BLOCK;
    default:
      return SP_FAIL;
  }
}

bool spConnection::CheckCertificates() {
  // The first messages of a handshake are the client's hello: no server
  // certificate can be there yet. Every later turn of the client comes
  // after the server's certificate, which is checked once. A server that
  // answered without any certificate (a WTLS server's bare key) fails the
  // check: nothing vouches for its key.
  if (!m_helloWritten) {
    // The first call need not be for the hello: if that went out without blocking, the server's
    // certificate may already be here. Hence the count and ServerHelloSeen are tested too, and the
    // call falls through to the real check.
    m_helloWritten = true;
    if (m_engine->CertificateCount() == 0 && !m_engine->ServerHelloSeen()) return true;
  }
  if (m_serverChecked) return true;
  m_serverChecked = true;
  // An acceptance covers this certificate of this host and port only.
  m_serverHashValid = false;
  if (const spCertificateEntry* own = m_engine->CertificateAt(0)) {
    fwRef sha1;
    // An empty certificate, a missing hash object or a failed digest leaves the flag false, so no
    // stored acceptance can match and none can be recorded later.
    m_serverHashValid = own->length > 0 && fw_CreateInstance(&sha1, CL_CLSID_SHA1ALT) && sha1 &&
                        !fw_Failed(sha1.As<IHash>()->Digest(own->data, own->length, m_serverHash));
  }
  // The port is cut to its low 16 bits, just as OnPromptAnswer does when it stores an acceptance;
  // with different masks the lookup would miss. For example 0x101BB becomes 0x01BB, which is 443.
  m_hostAccepted =
      m_host && m_serverHashValid && sp_Context().HostTrust().IsAccepted(m_host, m_port & 0xFFFF, m_serverHash);
  int32_t mode = 0;
  // Without a readable setting the connection asks unless the host was
  // accepted (the settings' default).
  m_verifyMode = sp_ReadSecuritySetting("VERIFYSERVER", &mode) ? mode : 1;
  return VerifyServer();
}

fwResult spConnection::RunHandshake() { return Outcome(HandshakeStep()); }

fwResult spConnection::Outcome(fwResult r) {
  if (!fw_Failed(r)) {
    // Set before the layer above is told, because a Send made from inside OnConnected would
    // otherwise start another handshake step.
    m_handshakeDone = true;
    return spProtocolLayer::OnConnected();
  }
  if (r & SP_BLOCK_BITS) return SP_WOULD_BLOCK;
  spProtocolLayer::OnError(NW_PLUGIN_ERROR_FAILED);
  return SP_FAIL;
}

fwResult spConnection::OnPromptAnswer(bool accepted) {
  // m_serverChecked stays true, so clearing the chain here does not make the resumed handshake
  // check the server and ask a second time.
  if (m_engine) m_engine->ClearCertificates();
  RemovePrompt();
  if (!accepted) {
    // With the engine gone, later steps answer SP_FAIL until Reset builds a new one. It has to
    // happen before OnError, after which this object may no longer exist.
    delete m_engine;
    m_engine = nullptr;
    // The request learns of the refusal and ends without a retry (which
    // would only ask again); the network then closes the connection, which
    // may end this object: nothing of it is touched after. Without a layer
    // above, the connection closes itself.
    spProtocolLayer::OnError(NW_PLUGIN_ERROR_REFUSED);
    return SP_FAIL;
  }
  if (m_serverHashValid) sp_Context().HostTrust().Accept(m_host, m_port & 0xFFFF, m_serverHash);
  // With no connect seen there is no running handshake to resume, so the layer above is notified
  // through OnDataConnection instead.
  if (!m_connectSeen) return spProtocolLayer::OnDataConnection({});
  return Outcome(EngineStep());
}

// ------------------------------------------------------------ up entries

fwResult spConnection::OnConnected() {
  // An event that arrives before the handshake is done is used up here to drive the engine. The
  // layer above hears of the connection only through Outcome.
  m_connectSeen = true;
  if (m_passThrough || m_handshakeDone) return spProtocolLayer::OnConnected();
  return RunHandshake();
}

fwResult spConnection::OnWritable(const spLayerWords& words) {
  if (m_passThrough || m_handshakeDone) return spProtocolLayer::OnWritable(words);
  return RunHandshake();
}

fwResult spConnection::OnReadable(const spLayerWords& words) {
  if (m_passThrough || m_handshakeDone) return spProtocolLayer::OnReadable(words);
  return RunHandshake();
}

fwResult spConnection::OnError(uint32_t code) {
  m_handshakeDone = false;
  return spProtocolLayer::OnError(code);
}

fwResult spConnection::OnTimeout(const spLayerWords& words) {
  m_handshakeDone = false;
  if (m_prompt) {
    // The question goes with the connection it was asked for.
    RemovePrompt();
    ResetEngine();
    FreeHost();
    return SP_OK;
  }
  return spProtocolLayer::OnTimeout(words);
}

fwResult spConnection::OnClosed(uintptr_t word) {
  m_handshakeDone = false;
  m_connectSeen = false;
  if (m_prompt) {
    RemovePrompt();
    ResetEngine();
    return SP_OK;
  }
  return spProtocolLayer::OnClosed(word);
}

// ---------------------------------------------------------- down entries

fwResult spConnection::Open(const fwSocketAddress* address, uint32_t flags) {
  // The lower layer has already reported its connect, so opening it again is skipped and answered
  // as success.
  if (m_connectSeen) return SP_OK;
  return spProtocolLayer::Open(address, flags);
}

fwResult spConnection::DataStatus(int32_t status, bool send) {
  if (status == SP_ENGINE_OK) {
    if (send) m_sendPending = false;
    spProtocolLayer::UnmarkEvents(send ? SP_INTEREST_WRITE : SP_INTEREST_READ, 0);
    return SP_OK;
  }
  if (send) {
    if (status == SP_ENGINE_FATAL) return SP_FAIL;
    // The flag sends the next Send to FlushPendingSend, so that what the engine kept back goes out
    // before new data is sealed.
    m_sendPending = true;
    return SP_WOULD_BLOCK;
  }
  // The end of the stream (close_notify, or the peer closed at a record
  // boundary) reaches the layer above as a read of 0 bytes.
  if (status == SP_ENGINE_CLOSED) return SP_OK;
  return (status == SP_ENGINE_WANT_READ || status == SP_ENGINE_WANT_MORE) ? SP_WOULD_BLOCK : SP_FAIL;
}

fwResult spConnection::Send(const uint8_t* data, int32_t length, int32_t* sent) {
  if (m_passThrough) return spProtocolLayer::Send(data, length, sent);
  if (!m_handshakeDone) return RunHandshake();
  // The data passed in is not looked at while a record waits; the caller is expected to repeat it.
  // If a Send of 500 bytes in one record blocks, it reports 0 sent; the repeated call flushes that
  // record and reports 500, so nothing is sealed twice.
  if (m_sendPending) return FlushPendingSend(sent);
  if (!m_engine) return SP_FAIL;
  int32_t written = 0;
  const int32_t status = m_engine->WriteApplicationData(data, length, &written);
  if (sent) *sent = status == SP_ENGINE_OK ? written : 0;
  return DataStatus(status, true);
}

fwResult spConnection::SendTo(const spDatagramSend& d) {
  // Stored before anything else, because a handshake step started from here reaches ReadLower and
  // WriteLower, which choose the datagram entry by it.
  m_peer = d.peer;
  if (m_passThrough) return spProtocolLayer::SendTo(d);
  if (!m_handshakeDone) return RunHandshake();
  if (!m_engine) return SP_FAIL;
  int32_t written = 0;
  const int32_t status = m_engine->WriteApplicationData(d.data, d.length, &written);
  if (d.sent) *d.sent = status == SP_ENGINE_OK ? written : 0;
  if (status == SP_ENGINE_OK) {
    spProtocolLayer::UnmarkEvents(SP_INTEREST_WRITE, 0);
    return SP_OK;
  }
  return SP_WOULD_BLOCK;
}

fwResult spConnection::Receive(uint8_t* buffer, int32_t capacity, int32_t* received) {
  if (m_passThrough) return spProtocolLayer::Receive(buffer, capacity, received);
  if (!m_handshakeDone) return RunHandshake();
  if (!m_engine) return SP_FAIL;
  int32_t got = 0;
  const int32_t status = m_engine->ReadApplicationData(buffer, capacity, &got);
  if (received) *received = status == SP_ENGINE_OK ? got : 0;
  return DataStatus(status, false);
}

fwResult spConnection::ReceiveFrom(const spDatagramReceive& d) {
  m_peer = d.peer;
  if (m_passThrough) return spProtocolLayer::ReceiveFrom(d);
  return Receive(d.buffer, d.capacity, d.received);
}

void spConnection::UnmarkEvents(uint32_t mask, uintptr_t word) {
  // The whole mask, pass-through bit included, still goes down. This class changes its own
  // interests through the base methods, so it never switches pass-through by accident.
  if (mask & SP_PASS_THROUGH_BIT) m_passThrough = false;
  spProtocolLayer::UnmarkEvents(mask, word);
}

void spConnection::MarkEvents(uint32_t mask, uintptr_t word) {
  if (mask & SP_PASS_THROUGH_BIT) m_passThrough = true;
  spProtocolLayer::MarkEvents(mask, word);
}

fwResult spConnection::FlushPendingSend(int32_t* sent) {
  if (sent) *sent = 0;
  if (!m_engine) return SP_FAIL;
  int32_t plain = 0;
  const int32_t status = m_engine->FlushPendingSend(&plain);
  if (status == SP_ENGINE_OK) {
    // This is the plaintext length the caller handed in, not the longer sealed record with its
    // header, MAC and padding.
    if (sent) *sent = plain;
    m_sendPending = false;
    spProtocolLayer::UnmarkEvents(SP_INTEREST_WRITE, 0);
    spProtocolLayer::MarkEvents(SP_INTEREST_READ, 0);
    return SP_OK;
  }
  if (status == SP_ENGINE_FATAL) return SP_FAIL;
  m_sendPending = true;
  return SP_WOULD_BLOCK;
}

// ------------------------------------------------------ target, close, reset

fwResult spConnection::MatchTarget(const char* host, uint32_t port) {
  // SP_OK means the present channel is already secure for this target; SP_FAIL means it cannot be
  // reused as it is. On a fresh connection, host A with port 443 is stored and answers SP_FAIL.
  // Asked again after a completed handshake it answers SP_OK. Host B then causes a Reset and
  // SP_FAIL, and is itself stored only by the next call.
  m_handshakeDone = false;
  if (!host && port == 0) {
    const fwResult r = spProtocolLayer::SetTarget(nullptr, 0);
    return fw_Succeeded(r) ? SP_OK : SP_FAIL;
  }
  if (!m_host && m_port == 0) {
    if (host) {
      const size_t n = std::strlen(host);
      m_host = static_cast<char*>(fw_Alloc(n + 1));
      // The port is not stored yet, so after a failed allocation the target still counts as unset.
      if (!m_host) return SP_FAIL;
      std::memcpy(m_host, host, n + 1);
    }
    m_port = port;
    return SP_FAIL;
  }
  // The host comparison is case-sensitive, and a target stored without a host never matches, so
  // both cases end in Reset.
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
  // Callers clear m_handshakeDone themselves before this; only the flags tied to the engine's
  // session are dropped here.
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
  // The base method is named explicitly because this class's Abort calls Close, which would
  // recurse without end.
  return spProtocolLayer::Abort();
}

fwResult spConnection::Reset() {
  RemovePrompt();
  m_connectSeen = false;
  m_handshakeDone = false;
  ResetEngine();
  // Unlike Close, this builds a fresh engine from m_protover, since the current one may have been
  // swapped through ReplaceEngine or deleted after a refusal.
  delete m_engine;
  m_engine = nullptr;
  if (m_protover) m_engine = sp_Context().Engines().MakeEngine(m_protover, &m_owner, &m_io);
  FreeHost();
  return spProtocolLayer::Reset();
}
