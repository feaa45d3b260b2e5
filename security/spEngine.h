// The protocol engine of one secure connection: owns the handshake
// context, the current handshake state and one version handler; runs the
// handshake message by message, seals outgoing data into records (MAC,
// padding, encryption, header) and opens incoming ones (header,
// decryption, MAC check), keeps the sequence numbers, feeds the handshake
// messages into the transcript hashes, and buffers data in both
// directions. Raw bytes move only through the connection's spLowerIo. Runs
// on the UI thread, inside the connection's calls; no locks.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "security/spByteBuffer.h"
#include "security/spHandshakeContext.h"
#include "security/spMessage.h"
#include "security/spSecurityContext.h"
#include "security/spVersionHandler.h"

class spEngineOwner;

// Statuses of Handshake, WriteApplicationData, ReadApplicationData and
// FlushPendingSend (also kept in the context's status word).
enum spEngineStatus : int32_t {
  SP_ENGINE_OK = 0,           // done / established
  SP_ENGINE_FAILED = 1,       // a handshake state failed
  SP_ENGINE_WRITE = 3,        // the lower layer would block, or the client's turn to send
  SP_ENGINE_SEND_MORE = 4,    // inside the send loop only
  SP_ENGINE_WANT_READ = 5,    // wait for more input
  SP_ENGINE_FATAL = 6,        // the lower layer failed a write (or a record could not be sealed)
  SP_ENGINE_CLOSED = 7,       // the stream ended: the peer closed, or sent close_notify
  SP_ENGINE_TRUNCATED = 9,    // the peer closed in the middle of a record
  SP_ENGINE_BAD_DECRYPT = SP_REC_BAD_DECRYPT,
  SP_ENGINE_UNEXPECTED = SP_REC_UNEXPECTED_TYPE,
  SP_ENGINE_ALERT = SP_REC_ALERT,
  SP_ENGINE_BAD_MAC = SP_REC_BAD_MAC,
  SP_ENGINE_WANT_MORE = 20,   // nothing to read yet
};

// Raw I/O towards the lower layer, given by the connection.
class spLowerIo {
 public:
  virtual fwResult ReadLower(uint8_t* buffer, int32_t capacity, int32_t* received) = 0;
  virtual fwResult WriteLower(const uint8_t* data, int32_t length, int32_t* sent) = 0;
  virtual fwResult RequestClose() = 0;

 protected:
  ~spLowerIo() = default;
};

class spEngine : public spStateHolder {
 public:
  // The largest plaintext of one record, before the MAC is taken off.
  static constexpr int32_t kMaxPlaintext = 0x3FFB;
  static constexpr int32_t kReadChunk = 8192;

  virtual ~spEngine();
  spEngine(const spEngine&) = delete;
  spEngine& operator=(const spEngine&) = delete;

  virtual uint32_t ContentType() { return SP_CT_HANDSHAKE; }
  // The send loop in application mode: seals at most one record of the
  // data; *written is the plaintext taken.
  virtual int32_t WriteApplicationData(const uint8_t* data, int32_t length, int32_t* written);
  // Hands out decrypted data (reading records when nothing is buffered).
  virtual int32_t ReadApplicationData(uint8_t* buffer, int32_t capacity, int32_t* received);
  // One handshake step; *count is what it wrote.
  virtual int32_t Handshake(int32_t* count);
  virtual int32_t Reserved4() { return 0; }
  // Back to the state before the first step (same version handler).
  virtual void Reset();
  // Writes what is left of the send buffer; *count is the plaintext of the
  // application record that was waiting.
  virtual int32_t FlushPendingSend(int32_t* count);

  // The server's certificates (of the handshake context).
  virtual int32_t CertificateCount();
  virtual const spCertificateEntry* CertificateAt(int32_t index);
  virtual void ClearCertificates();

  // spStateHolder
  void SetVersionHandler(spVersionHandler* handler) override;
  void SetState(spMessage* next) override;
  void SetLowerIo(spLowerIo* io) override { m_io = io; }

  spHandshakeContext* Context() const { return m_context; }
  spMessage* State() const { return m_state; }
  spVersionHandler* Handler() const { return m_handler; }
  spEngineOwner* Owner() const { return m_owner; }
  bool Blocked() const { return m_blocked; }
  // Whether the server's hello has been read (its random is there).
  bool ServerHelloSeen() const {
    return m_context && (m_context->serverRandom.length > 0 || m_context->connectionId.length > 0);
  }
  // Bytes of an incoming record whose rest has not arrived.
  int32_t PendingBytes() const { return m_in.Size(); }

  friend spEngine* sp_CreateEngine(uint32_t protover, spEngineOwner* owner, spLowerIo* io);

 protected:
  // For doubles of the engine: no context, handler or state.
  spEngine() = default;

 private:
  int32_t MacLength() const { return m_context ? m_context->MacLength() : 0; }
  int32_t SendLoop(bool handshake, const uint8_t* data, int32_t length, int32_t* count);
  int32_t ReceiveLoop(bool handshake);
  int32_t SealRecord(uint32_t type, const uint8_t* data, int32_t length, bool encrypt, bool hold, int32_t* count);
  int32_t OpenRecord(uint8_t* bytes, int32_t available, bool application, spRecordHeader* header,
                     int32_t* consumed, uint8_t** content, int32_t* contentLength);
  // Writes the send buffer from the sent count on: 0 all written, 3 the
  // lower layer would block (kept), 6 it failed (dropped).
  int32_t WritePending(int32_t* count);
  void HashTranscript(const uint8_t* bytes, int32_t length);
  // Application data received: how much is still to hand out.
  int32_t Unread() const { return m_received.Size() - m_readOffset; }

  spHandshakeContext* m_context = nullptr;
  spEngineOwner* m_owner = nullptr;
  spLowerIo* m_io = nullptr;
  spMessage* m_state = nullptr;
  int32_t m_readOffset = 0;
  spByteBuffer m_received;
  int32_t m_sent = 0;
  spByteBuffer m_send;
  // Bytes read and not yet opened: the start of a record whose rest has not
  // arrived.
  spByteBuffer m_in;
  // Handshake bytes a state left for later: the start of a message whose
  // rest comes in the next record.
  spByteBuffer m_partial;
  spVersionHandler* m_handler = nullptr;
  bool m_blocked = false;
  // The plaintext of the application record waiting in the send buffer.
  int32_t m_pendingPlain = 0;
  // The stream ended cleanly (close_notify, or a close at a record
  // boundary) / a record error that fails the next read once the data
  // before it has been handed out.
  bool m_peerClosed = false;
  int32_t m_readError = 0;
  spByteBuffer m_body;      // a record's body while it is sealed
  spByteBuffer m_message;   // a handshake message while it is written
  uint8_t* m_scratch = nullptr;
};

// A new engine with the version handler of the first PROTOVER bit set in
// the order 0x01, 0x04, 0x02, 0x08; null when none is set.
spEngine* sp_CreateEngine(uint32_t protover, spEngineOwner* owner, spLowerIo* io);
