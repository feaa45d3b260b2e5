// The WTLS client handshake: ClientHello with the key-exchange and
// trusted-authority identifiers, ServerHello, the server's Certificate or
// bare RSA key, ServerHelloDone, ClientKeyExchange with the WTLS pre-master
// and master secret, ChangeCipherSpec and Finished both ways; and the WTLS
// key derivation: the PRF over the suite's MAC hash, the 20-byte master
// secret and one key block per direction that also depends on that
// direction's 16-bit sequence number, derived afresh at every key refresh.
// Handshake messages have a 3-byte header (type, 2-byte body length) and
// travel in records of content type 3; ChangeCipherSpec is type 1. Every
// length the server sends is checked against its message before it is
// used; a read state handed less than its whole message waits for the rest
// with nothing consumed. Runs on the UI thread, inside the engine's calls.
#pragma once

#include <cstdint>

#include "security/spHandshakeContext.h"
#include "security/spHandshakeStates.h"
#include "security/spMessage.h"

class spByteBuffer;

// Key-exchange suites the client names (all RSA) and the range a server
// may choose from.
constexpr uint8_t SP_WTLS_KEX_RSA_ANON = 8;
constexpr uint8_t SP_WTLS_KEX_RSA_ANON_512 = 5;
constexpr uint8_t SP_WTLS_KEX_RSA_ANON_768 = 7;
constexpr uint8_t SP_WTLS_KEX_RSA_ANON_1024 = 6;
constexpr uint8_t SP_WTLS_KEX_FIRST_RSA = 5;
constexpr uint8_t SP_WTLS_KEX_LAST_RSA = 10;

// Identifier types of a key-exchange entry.
constexpr uint8_t SP_WTLS_ID_NULL = 0;
constexpr uint8_t SP_WTLS_ID_BINARY = 2;
constexpr uint8_t SP_WTLS_ID_KEY_HASH = 254;
constexpr uint8_t SP_WTLS_ID_NAME = 255;

constexpr uint32_t SP_WTLS_RANDOM_LENGTH = 16;
constexpr uint32_t SP_WTLS_MASTER_SECRET_LENGTH = 20;
constexpr uint32_t SP_WTLS_SECRET_LENGTH = 20;  // the client's part of the pre-master secret
constexpr uint32_t SP_WTLS_VERIFY_LENGTH = 12;
constexpr uint32_t SP_WTLS_KEY_HASH_LENGTH = 20;
// The ClientHello's key_refresh: keys are renewed every 2^16 records,
// that is, never within the 16-bit sequence numbers.
constexpr uint8_t SP_WTLS_CLIENT_KEY_REFRESH = 16;
// The largest per-direction key block: a SHA-1 MAC secret, a triple DES
// key and an IV.
constexpr uint32_t SP_WTLS_MAX_KEY_BLOCK = 64;

// Labels of the key blocks and the Finished messages.
extern const char SP_WTLS_CLIENT_EXPANSION[];  // "client expansion"
extern const char SP_WTLS_SERVER_EXPANSION[];  // "server expansion"

// One identifier of a key-exchange entry: its type and the bytes of its
// kind (a byte string or a name; a key hash in its own 20-byte buffer).
class spWtlsIdentifier {
 public:
  spWtlsIdentifier() = default;
  virtual ~spWtlsIdentifier();
  spWtlsIdentifier(const spWtlsIdentifier&) = delete;
  spWtlsIdentifier& operator=(const spWtlsIdentifier&) = delete;

  // Its encoding: the type, then nothing (0), a 1-byte length and the
  // bytes (2, 255) or the 20-byte hash (254). 0 when memory runs out or a
  // value is too long for its length byte.
  int Write(spByteBuffer* out) const;

  uint8_t type = SP_WTLS_ID_NULL;
  spBytes value;
  uint8_t keyHash[SP_WTLS_KEY_HASH_LENGTH] = {};
};

// One entry of the ClientHello's client_key_ids, kept in the context's
// keyExchangeIds until the ServerHello names one by its position.
class spWtlsKeyExchangeId final : public spKeyExchangeId {
 public:
  // Key-exchange suite, parameter index 0 and the identifier; 0 when
  // memory runs out.
  int Write(spByteBuffer* out) const;

  uint32_t suite = 0;
  uint8_t parameterIndex = 0;
  spWtlsIdentifier identifier;
};

// What the WTLS states share: content type 3.
class spWtlsState : public spMessage {
 public:
  using spMessage::spMessage;
  uint32_t ContentType() override { return SP_WTLS_CT_HANDSHAKE; }
};

// ClientHello (write).
class spWtlsClientHello final : public spWtlsState {
 public:
  using spWtlsState::spWtlsState;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// ServerHello (read).
class spWtlsServerHello final : public spWtlsState {
 public:
  using spWtlsState::spWtlsState;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// ServerKeyExchange with a bare RSA key (read), or the Certificate, which
// it hands to spWtlsServerCertificate.
class spWtlsServerKeyExchange final : public spWtlsState {
 public:
  using spWtlsState::spWtlsState;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// Certificate (read): the entries into the context's certificates, the
// first one's RSA key as the server key.
class spWtlsServerCertificate final : public spWtlsState {
 public:
  using spWtlsState::spWtlsState;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// ServerHelloDone (read).
class spWtlsServerHelloDone final : public spWtlsState {
 public:
  using spWtlsState::spWtlsState;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;
};

// ClientKeyExchange (write): the encrypted secret, the master secret, the
// MAC hash and both directions' keys.
class spWtlsClientKeyExchange final : public spWtlsState {
 public:
  using spWtlsState::spWtlsState;
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

  // masterSecret of the context from the pre-master secret; 1 or 0.
  int DeriveMasterSecret(const uint8_t* preMaster, uint32_t length);
  // Both key blocks at sequence number 0 into `out`: the client's first,
  // then the server's, `length` bytes each (so 2 * length in all); 1 or 0.
  int DeriveKeyBlocks(uint8_t* out, uint32_t length);
};

// ChangeCipherSpec (content type 1): writes the client's (own side) or
// reads the server's.
class spWtlsChangeCipherSpec final : public spWtlsState {
 public:
  spWtlsChangeCipherSpec(spStateHolder* holder, bool ownSide) : spWtlsState(holder), m_ownSide(ownSide) {}
  uint32_t ContentType() override { return SP_WTLS_CT_CHANGE_CIPHER_SPEC; }
  int32_t Process(spByteBuffer* out, const uint8_t* in, int32_t inLength, int32_t* length) override;
  spMessage* CreateNext() override;

 private:
  bool m_ownSide;
};

// Finished: 12 bytes of verify data behind a 2-byte length.
class spWtlsFinished final : public spFinished {
 public:
  spWtlsFinished(spStateHolder* holder, bool ownSide) : spFinished(holder, false, ownSide), m_own(ownSide) {}
  uint32_t ContentType() override { return SP_WTLS_CT_HANDSHAKE; }
  spMessage* CreateNext() override;
  int ComputeVerifyData(bool own, uint8_t* out) override;
  int32_t VerifyDataLength() override { return int32_t(SP_WTLS_VERIFY_LENGTH); }
  int32_t LengthFieldWidth() override { return 2; }

 private:
  bool m_own;
};

// The first WTLS state (kind SP_STATE_WTLS_CLIENT_HELLO of
// spVersionHandler.h); null for any other kind or when memory runs out.
spMessage* sp_CreateWtlsState(int32_t kind, spStateHolder* holder);

// The ClientHello's client_key_ids: empties the context's keyExchangeIds,
// then, when RSA is available, keeps and appends the entries of suites 8,
// 5, 7 and 6 (parameter index 0, a binary identifier of 4 zero bytes), all
// behind a 2-byte length (00 00 for none). 1, or 0 when memory runs out.
int sp_WtlsWriteClientKeyIds(spHandshakeContext* context, spByteBuffer* out);
// The ClientHello's trusted_key_ids: for each certificate of the
// trusted-CA store, in store order, suite 8, parameter index 0 and its key
// hash (attribute 33), behind a 2-byte length. 0 when the store cannot be
// opened or counted, a key hash cannot be read, or memory runs out.
int sp_WtlsWriteTrustedKeyIds(spByteBuffer* out);
// P_hash with keyed-hash objects of the class (SHA-1 0x600D, MD5 0x6010,
// SHA-0 0x600C, MD4 0x600F) over label + seed; 1 or 0 (an unknown class, a
// null or empty argument, a failed hash).
int sp_WtlsPrf(uint32_t hashClass, const uint8_t* secret, uint32_t secretLength, const char* label,
               const uint8_t* seed, uint32_t seedLength, uint8_t* out, uint32_t length);
// PRF(pre-master, "master secret", clientRandom + serverRandom) for 20
// bytes; randoms of 16 bytes.
int sp_WtlsMasterSecret(uint32_t hashClass, const uint8_t* preMaster, uint32_t preMasterLength,
                        const uint8_t* clientRandom, const uint8_t* serverRandom, uint8_t* out20);
// PRF(master, label, sequence (2 bytes, most significant first) +
// serverRandom + clientRandom) for `length` bytes.
int sp_WtlsKeyBlock(uint32_t hashClass, uint16_t sequence, const uint8_t* master, uint32_t masterLength,
                    const char* label, const uint8_t* clientRandom, const uint8_t* serverRandom, uint8_t* out,
                    uint32_t length);
// The verify data of the client's (own) or the server's Finished over a
// copy of the running hash the suite's MAC selects; 1 or 0.
int sp_WtlsFinishedData(spHandshakeContext* context, bool own, uint8_t* out12);
// Install one direction's keys (MAC secret, cipher, IV) derived at that
// direction's current sequence number: the client's write keys or the
// server's, which the client reads with. 1 or 0 (nothing changed then).
int sp_WtlsDeriveClientKeys(spHandshakeContext* context);
int sp_WtlsDeriveServerKeys(spHandshakeContext* context);
// The key refresh of the WTLS record layer: the client's or the server's
// keys at the current sequence numbers.
int sp_WtlsRefreshKeys(spHandshakeContext* context, bool client);
