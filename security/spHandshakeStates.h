// The SSL 3.0 and TLS 1.0 client handshake: one state per message the
// client writes or reads, each running in the handshake state frame
// (spMessage.h). One class serves both versions; its version flag picks
// the version bytes, the answer to a certificate request (the SSL 3.0
// no_certificate alert or the TLS 1.0 empty Certificate), the length
// prefix of the encrypted pre-master secret and the key derivation.
//
// A read state that is handed less than its whole message answers
// SP_HS_WAIT_PEER with nothing consumed and without handing over: the
// engine keeps the bytes and hands them again, with what follows, once the
// next record is in. Runs on the UI thread, inside the engine's calls.
#pragma once

#include <cstdint>

#include "security/spMessage.h"

class IHash;
class IPublicKey;

// The largest prime, modulus or signature the handshake takes: 4096 bits.
constexpr int32_t SP_MAX_KEY_BYTES = 512;
// The largest temporary RSA key an export suite may use: 512 bits.
constexpr int32_t SP_EXPORT_KEY_BYTES = 64;
// The largest handshake message body the client reads.
constexpr int32_t SP_MAX_HANDSHAKE_BODY = 0x40000;

// Handshake message types.
constexpr uint8_t SP_HT_CLIENT_HELLO = 1;
constexpr uint8_t SP_HT_SERVER_HELLO = 2;
constexpr uint8_t SP_HT_CERTIFICATE = 11;
constexpr uint8_t SP_HT_SERVER_KEY_EXCHANGE = 12;
constexpr uint8_t SP_HT_CERTIFICATE_REQUEST = 13;
constexpr uint8_t SP_HT_SERVER_HELLO_DONE = 14;
constexpr uint8_t SP_HT_CLIENT_KEY_EXCHANGE = 16;
constexpr uint8_t SP_HT_FINISHED = 20;

// What the states of both versions share: the version flag.
class spSsl3State : public spMessage {
 public:
  spSsl3State(spStateHolder* holder, bool tls) : spMessage(holder), m_tls(tls) {}
  bool Tls() const { return m_tls; }
  // The version bytes of the variant: 3, 0 or 3, 1.
  const uint8_t* Version() const;

 protected:
  // Installs `next` (made by the caller) through the holder, which deletes
  // this state; null `next` fails. Answers `status`.
  int32_t HandOverTo(spMessage* next, int32_t status);

  bool m_tls;
};

// ClientHello (write).
class spClientHello final : public spSsl3State {
 public:
  using spSsl3State::spSsl3State;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// ServerHello (read).
class spServerHello final : public spSsl3State {
 public:
  using spSsl3State::spSsl3State;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// The server's Certificate (read): the chain into the context, the key of
// its first certificate as the server key.
class spServerCertificate final : public spSsl3State {
 public:
  using spSsl3State::spSsl3State;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// ServerKeyExchange, CertificateRequest or ServerHelloDone (read).
class spServerKeyExchange final : public spSsl3State {
 public:
  // keyExchangeSeen: the ServerKeyExchange has been read; a certificate
  // request or the ServerHelloDone comes next.
  spServerKeyExchange(spStateHolder* holder, bool tls, bool keyExchangeSeen = false);
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

 private:
  int32_t ReadKeyExchange(const uint8_t* body, int32_t bodyLength);
  // Hands over to ServerHelloDone and lets it read the same message.
  int32_t PassOn(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length);

  bool m_certificateRequested = false;
  bool m_keyExchangeSeen;
};

// ServerHelloDone (read).
class spServerHelloDone final : public spSsl3State {
 public:
  spServerHelloDone(spStateHolder* holder, bool tls, bool certificateRequested)
      : spSsl3State(holder, tls), m_certificateRequested(certificateRequested) {}
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

 private:
  bool m_certificateRequested;
};

// SSL 3.0: the warning alert no_certificate (write, content type 21).
class spNoCertificateAlert final : public spSsl3State {
 public:
  explicit spNoCertificateAlert(spStateHolder* holder) : spSsl3State(holder, false) {}
  uint32_t ContentType() override { return SP_CT_ALERT; }
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// TLS 1.0: a Certificate message with an empty list (write).
class spClientCertificate final : public spSsl3State {
 public:
  explicit spClientCertificate(spStateHolder* holder) : spSsl3State(holder, true) {}
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// ClientKeyExchange (write): the pre-master secret, the master secret, the
// key block and the pending ciphers. The derivation differs by version.
class spClientKeyExchange : public spSsl3State {
 public:
  using spSsl3State::spSsl3State;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

  // 1: the client version bytes.
  virtual int WriteClientVersion(uint8_t* out2) = 0;
  // 2: masterSecret of the context from the pre-master secret; 1 or 0.
  virtual int DeriveMasterSecret(const uint8_t* preMaster, uint32_t length) = 0;
  // 3: the key block.
  virtual int DeriveKeyBlock(uint8_t* out, uint32_t length) = 0;
  // 4-7: the final export keys (16 bytes) and IVs (16-byte buffers).
  virtual int ExportClientWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) = 0;
  virtual int ExportServerWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) = 0;
  virtual int ExportClientIv(uint8_t* out16) = 0;
  virtual int ExportServerIv(uint8_t* out16) = 0;
  // 8: 1 when the encrypted pre-master secret has a 2-byte length first.
  virtual int HasLengthPrefix() = 0;

 private:
  // The body into `body`, the pre-master secret into `preMaster`.
  int32_t WriteBody(spByteBuffer* body, spByteBuffer* preMaster);
  int32_t InstallKeys();
};

class spSsl3ClientKeyExchange final : public spClientKeyExchange {
 public:
  explicit spSsl3ClientKeyExchange(spStateHolder* holder) : spClientKeyExchange(holder, false) {}
  int WriteClientVersion(uint8_t* out2) override;
  int DeriveMasterSecret(const uint8_t* preMaster, uint32_t length) override;
  int DeriveKeyBlock(uint8_t* out, uint32_t length) override;
  int ExportClientWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) override;
  int ExportServerWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) override;
  int ExportClientIv(uint8_t* out16) override;
  int ExportServerIv(uint8_t* out16) override;
  int HasLengthPrefix() override { return 0; }
};

class spTls1ClientKeyExchange final : public spClientKeyExchange {
 public:
  explicit spTls1ClientKeyExchange(spStateHolder* holder) : spClientKeyExchange(holder, true) {}
  ~spTls1ClientKeyExchange() override;
  int WriteClientVersion(uint8_t* out2) override;
  int DeriveMasterSecret(const uint8_t* preMaster, uint32_t length) override;
  int DeriveKeyBlock(uint8_t* out, uint32_t length) override;
  int ExportClientWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) override;
  int ExportServerWriteKey(const uint8_t* key, uint32_t length, uint8_t* out16) override;
  int ExportClientIv(uint8_t* out16) override;
  int ExportServerIv(uint8_t* out16) override;
  int HasLengthPrefix() override { return 1; }

 private:
  // The export IV block between the client-IV and server-IV operations.
  uint8_t m_ivBlock[16] = {};
};

// ChangeCipherSpec (content type 20): writes the client's (own side) or
// reads the server's.
class spChangeCipherSpec final : public spSsl3State {
 public:
  spChangeCipherSpec(spStateHolder* holder, bool tls, bool ownSide)
      : spSsl3State(holder, tls), m_ownSide(ownSide) {}
  uint32_t ContentType() override { return SP_CT_CHANGE_CIPHER_SPEC; }
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

 private:
  bool m_ownSide;
};

// Finished: writes the client's (own side) or checks the server's.
class spFinished : public spSsl3State {
 public:
  spFinished(spStateHolder* holder, bool tls, bool ownSide) : spSsl3State(holder, tls), m_ownSide(ownSide) {}
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

  // 1: the verify data of the client's (own) or the server's Finished over
  // the transcript so far; 1 or 0.
  virtual int ComputeVerifyData(bool own, uint8_t* out) = 0;
  // 2, 3: its length and the width of the length field.
  virtual int32_t VerifyDataLength() = 0;
  virtual int32_t LengthFieldWidth() { return 3; }

 private:
  bool m_ownSide;
};

class spSsl3Finished final : public spFinished {
 public:
  spSsl3Finished(spStateHolder* holder, bool ownSide) : spFinished(holder, false, ownSide) {}
  int ComputeVerifyData(bool own, uint8_t* out) override;
  int32_t VerifyDataLength() override { return 36; }
};

class spTls1Finished final : public spFinished {
 public:
  spTls1Finished(spStateHolder* holder, bool ownSide) : spFinished(holder, true, ownSide) {}
  int ComputeVerifyData(bool own, uint8_t* out) override;
  int32_t VerifyDataLength() override { return 12; }
};

// The states the SSL 3.0 and TLS 1.0 handlers start with (and those the
// SSL 2.0 handler switches to); null for the kinds of other handshakes or
// when memory runs out.
spMessage* sp_CreateSsl3State(int32_t kind, spStateHolder* holder);

// One DER identifier octet: class (top two bits), constructed flag (bit 5)
// and tag number (low five bits); false for a zero octet.
bool sp_ParseDerTag(uint8_t octet, int32_t* tagClass, bool* constructed, int32_t* number);
// A DER length at `bytes` (`available` bytes there): the length and the
// octets it took; false when it needs more than 4 length octets or more
// bytes than there are.
bool sp_ParseDerLength(const uint8_t* bytes, int32_t available, uint32_t* length, int32_t* used);
