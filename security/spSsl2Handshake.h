// The SSL 2.0 client handshake: the CLIENT-HELLO that doubles as the
// compatible hello of SSL 3.0 and TLS 1.0, and, when the server stays with
// SSL 2.0, SERVER-HELLO, CLIENT-MASTER-KEY (master key, KEY-MATERIAL and
// both ciphers), SERVER-VERIFY, CLIENT-FINISHED and SERVER-FINISHED. Each
// state writes or reads one message in the handshake state frame
// (spMessage.h); an SSL 2.0 record holds exactly one message, so a read
// state is handed its whole message. No client certificate, no session
// reuse. The switch to SSL 3.0 / TLS 1.0 on a 16 03 0x reply is the SSL 2.0
// record handler's (spSsl2Handler.h). Runs on the UI thread, inside the
// engine's calls.
#pragma once

#include <cstdint>

#include "security/spMessage.h"

// Message codes.
constexpr uint8_t SP_SSL2_MT_CLIENT_HELLO = 1;
constexpr uint8_t SP_SSL2_MT_CLIENT_MASTER_KEY = 2;
constexpr uint8_t SP_SSL2_MT_CLIENT_FINISHED = 3;
constexpr uint8_t SP_SSL2_MT_SERVER_HELLO = 4;
constexpr uint8_t SP_SSL2_MT_SERVER_VERIFY = 5;
constexpr uint8_t SP_SSL2_MT_SERVER_FINISHED = 6;

// The challenge the client sends and the server must return.
constexpr uint32_t SP_SSL2_CHALLENGE_LENGTH = 16;
// KEY-MATERIAL is made of at most three MD5 blocks ("0", "1", "2").
constexpr uint32_t SP_SSL2_MAX_KEY_MATERIAL = 48;
// SERVER-HELLO's fixed part: code, hit, certificate type, version and the
// three lengths.
constexpr int32_t SP_SSL2_SERVER_HELLO_HEAD = 11;

// CLIENT-HELLO (write): the version by the context's protocolVersions, the
// cipher specs in their 3-byte form, the session id, a fresh challenge.
class spSsl2ClientHello final : public spMessage {
 public:
  using spMessage::spMessage;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// SERVER-HELLO (read): certificate, cipher kind in the server's order,
// connection id; the server key from the certificate.
class spSsl2ServerHello final : public spMessage {
 public:
  using spMessage::spMessage;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// CLIENT-MASTER-KEY (write): the master key under the server key, the key
// argument; KEY-MATERIAL into both ciphers, which are in force from the
// next record on in both directions.
class spSsl2ClientMasterKey final : public spMessage {
 public:
  using spMessage::spMessage;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

 private:
  // KEY-MATERIAL into the two ciphers and the context's keys; false on any
  // failure.
  bool InstallKeys(const uint8_t* keyArg, int32_t keyArgLength);
};

// SERVER-VERIFY (read): the challenge must come back.
class spSsl2ServerVerify final : public spMessage {
 public:
  using spMessage::spMessage;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// CLIENT-FINISHED (write): the connection id.
class spSsl2ClientFinished final : public spMessage {
 public:
  using spMessage::spMessage;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// SERVER-FINISHED (read): the session id; the handshake is complete.
class spSsl2ServerFinished final : public spMessage {
 public:
  using spMessage::spMessage;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// The first state of the SSL 2.0 handler (kind SP_STATE_SSL2_CLIENT_HELLO
// of spVersionHandler.h); null for any other kind or when memory runs out.
spMessage* sp_CreateSsl2State(int32_t kind, spStateHolder* holder);

// KEY-MATERIAL: block i = MD5(master key + the character '0' + i +
// challenge + connection id), i = 0, 1, 2, appended until `length` bytes
// (the last block cut). 1, or 0 for a null or empty input or output, a
// length above SP_SSL2_MAX_KEY_MATERIAL, or a failure of the MD5 object.
int sp_Ssl2KeyMaterial(const uint8_t* masterKey, uint32_t masterKeyLength, const uint8_t* challenge,
                       uint32_t challengeLength, const uint8_t* connectionId, uint32_t connectionIdLength,
                       uint8_t* out, uint32_t length);
