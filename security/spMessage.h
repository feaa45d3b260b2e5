// The handshake state frame: the base of every handshake state
// (spMessage), the engine interface that owns the current state
// (spStateHolder), the handshake status values, the hand-over rule and the
// random bytes of every handshake. Each state writes or reads one handshake
// message; after a successful step it installs its successor itself
// (sp_HandOver) and touches nothing of its own afterwards, because
// installing the successor deletes the state that calls it. A failing state
// returns without handing over and stays current. Runs on the UI thread,
// inside the engine's calls.
#pragma once

#include <cstdint>

#include "crypto/clRandom.h"

class spByteBuffer;
class spHandshakeContext;
class spLowerIo;
class spVersionHandler;
class spMessage;

// The status a state's Process answers; the engine keeps the last one in
// the handshake context.
enum spHandshakeStatus : int32_t {
  SP_HS_COMPLETE = 0,          // the server's final message is verified
  SP_HS_FAILED = 1,            // malformed, unexpected, failed a test, or a resource is missing
  SP_HS_CLIENT_TURN = 3,       // the server's flight is processed; the client writes next
  SP_HS_SEND_MORE = 4,         // written; the successor writes too, in the same flight
  SP_HS_WAIT_PEER = 5,         // written or read; the next message comes from the server
  SP_HS_NOT_SSL2 = 8,          // the SSL 2.0 reply is not a usable SERVER-HELLO
  SP_HS_BAD_CERTIFICATE = 17,  // the server certificate or its key cannot be used
};

// Content types of the SSL 3.0 / TLS 1.0 records and of WTLS.
constexpr uint32_t SP_CT_CHANGE_CIPHER_SPEC = 20;
constexpr uint32_t SP_CT_ALERT = 21;
constexpr uint32_t SP_CT_HANDSHAKE = 22;
constexpr uint32_t SP_CT_APPLICATION_DATA = 23;
constexpr uint32_t SP_WTLS_CT_CHANGE_CIPHER_SPEC = 1;
constexpr uint32_t SP_WTLS_CT_ALERT = 2;
constexpr uint32_t SP_WTLS_CT_HANDSHAKE = 3;
constexpr uint32_t SP_WTLS_CT_APPLICATION_DATA = 4;

// The engine's second interface, which the states and the version handlers
// use to move the handshake on.
class spStateHolder {
 public:
  // Deletes the current handler and keeps this one.
  virtual void SetVersionHandler(spVersionHandler* handler) = 0;
  // Deletes the current state, makes `next` current and gives it the
  // engine's handshake context.
  virtual void SetState(spMessage* next) = 0;
  virtual void SetLowerIo(spLowerIo* io) = 0;

 protected:
  ~spStateHolder() = default;
};

class spMessage {
 public:
  explicit spMessage(spStateHolder* holder) : m_holder(holder) {}
  virtual ~spMessage() = default;
  spMessage(const spMessage&) = delete;
  spMessage& operator=(const spMessage&) = delete;

  // 1: the record content type of this state's message.
  virtual uint32_t ContentType() { return SP_CT_HANDSHAKE; }
  // 2, 3: queries no state overrides.
  virtual int32_t Query2() { return 2; }
  virtual int32_t Query3() { return 2; }
  // 4: one step. Write direction: appends the whole message to `out` and
  // sets *length to the bytes appended. Read direction: `in` holds the
  // received handshake data with the current message at its start; the
  // state parses that message and sets *length to the bytes it consumed.
  // Answers an spHandshakeStatus.
  virtual int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) = 0;
  // 5: a new successor with this state's holder, or null when memory runs
  // out.
  virtual spMessage* CreateNext() = 0;
  // 6, 7: a no-op and a query no state overrides.
  virtual void Reserved6() {}
  virtual int32_t Query7() { return 2; }

  spHandshakeContext* Context() const { return m_context; }
  void SetContext(spHandshakeContext* context) { m_context = context; }
  spStateHolder* Holder() const { return m_holder; }

 protected:
  spHandshakeContext* m_context = nullptr;
  spStateHolder* m_holder;
};

// The hand-over of a successful step: creates the successor and installs it
// through the state's holder, which deletes `state`. Answers `status`, or
// SP_HS_FAILED (the state stays current) when the successor cannot be made
// or there is no holder. The caller must not touch `state` when the answer
// is `status`.
int32_t sp_HandOver(spMessage* state, int32_t status);

// Fills the buffer from the byte source (the operating system's generator
// unless another is given); answers the length, 0 for a null buffer or a
// length not above 0, -1 when the source failed (the step that asked must
// fail).
int32_t sp_RandomBytes(uint8_t* buffer, int32_t length, clRandomSource source = cl_SystemRandom);

// A hello's random: the current time in seconds (big-endian) in the first
// four bytes, then length - 4 bytes from the generator. False when the
// generator failed or the length leaves no room after the time.
bool sp_HelloRandom(uint8_t* random, int32_t length);
