// The handshake context of one protocol engine: everything a handshake
// learns and derives (offered and negotiated algorithms, the server's
// certificates, randoms, secrets, keys, the two ciphers and the MAC hash,
// the record sequence numbers, the transcript hashes) and the mapping of a
// suite's cipher and MAC bits to the crypto component's class ids. Reset
// returns it to the state after construction except for the algorithm
// mask, the protocol versions and the Diffie-Hellman object. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"

class IBlockCipher;
class IHash;
class spCipherSuite;

// A byte string of the context: an engine-heap copy and its length.
struct spBytes {
  uint8_t* data = nullptr;
  uint32_t length = 0;
};

// Kinds of the certificates a server sends.
constexpr int32_t SP_CERT_OTHER = 0;  // another WTLS format
constexpr int32_t SP_CERT_X509 = 1;   // X.509, DER
constexpr int32_t SP_CERT_WTLS = 2;

// One certificate the server sent; owns a copy of its bytes.
class spCertificateEntry {
 public:
  spCertificateEntry() = default;
  virtual ~spCertificateEntry();
  spCertificateEntry(const spCertificateEntry&) = delete;
  spCertificateEntry& operator=(const spCertificateEntry&) = delete;

  int32_t kind = SP_CERT_OTHER;
  uint8_t* data = nullptr;
  int32_t length = 0;
};

// A WTLS key-exchange identifier sent in the ClientHello; the WTLS
// handshake fills it in.
class spKeyExchangeId {
 public:
  virtual ~spKeyExchangeId() = default;
};

class spHandshakeContext {
 public:
  // Creates the two transcript hashes and asks the crypto component which
  // algorithms it offers.
  explicit spHandshakeContext(uint32_t protocolVersions);
  virtual ~spHandshakeContext();
  spHandshakeContext(const spHandshakeContext&) = delete;
  spHandshakeContext& operator=(const spHandshakeContext&) = delete;

  void Reset();
  // Appends an entry with a copy of the bytes; false when memory runs out.
  bool AddCertificate(int32_t kind, const uint8_t* bytes, int32_t length);
  void ClearCertificates();
  void ClearKeyExchangeIds();
  int32_t CertificateCount() const { return int32_t(certificates.GetCount()); }
  spCertificateEntry* CertificateAt(int32_t index) { return certificates.GetAt(index); }

  // The negotiated suite's MAC length and block size (0 before a suite).
  int32_t MacLength() const;
  int32_t BlockSize() const;
  IBlockCipher* ReadCipher() const;
  IBlockCipher* WriteCipher() const;
  IHash* MacHash() const;
  IHash* HandshakeMd5() const;
  IHash* HandshakeSha1() const;

  uint32_t availableAlgorithms = 0;
  uint32_t protocolVersions = 0;
  fwTypedList<spCertificateEntry> certificates;
  spBytes sessionId;
  spBytes challenge;
  int32_t status = 0;
  spBytes connectionId;
  uint8_t sessionIdHit = 0;
  spBytes masterSecret;
  fwRef readCipher;
  spBytes serverWriteKey;
  spBytes serverMacSecret;
  spBytes serverIv;
  fwRef writeCipher;
  spBytes clientWriteKey;
  spBytes clientMacSecret;
  spBytes clientIv;
  uint8_t readActive = 0;   // the pending keys are in force for reading
  uint8_t writeActive = 0;  // and for writing
  spBytes serverRandom;
  spBytes clientRandom;
  fwRef macHash;
  fwRef serverKey;
  fwRef serverDhKey;
  fwRef handshakeMd5;
  fwRef handshakeSha1;
  uint32_t expectedContentType = 0;
  uint8_t* writeSequence = nullptr;  // 8 bytes, big-endian counter
  uint8_t* readSequence = nullptr;
  spCipherSuite* cipherSuite = nullptr;  // owned
  uint32_t keyRefreshInterval = 0;
  fwTypedList<spKeyExchangeId> keyExchangeIds;

 private:
  void FreeSecrets();
};

// Frees the block of the field and empties it; with bytes and a non-zero
// length stores a fresh copy and answers 1, else answers 0.
int sp_AssignBytes(const uint8_t* bytes, uint32_t length, spBytes* field);
// Replacing an object-valued field releases what it held.
void sp_AssignMacHash(spHandshakeContext* context, IBase* hash);
void sp_AssignServerKey(spHandshakeContext* context, IBase* key);
void sp_AssignServerDhKey(spHandshakeContext* context, IBase* key);
void sp_AssignReadCipher(spHandshakeContext* context, IBase* cipher);
void sp_AssignWriteCipher(spHandshakeContext* context, IBase* cipher);
void sp_AssignCipherSuite(spHandshakeContext* context, spCipherSuite* suite);
// The crypto class ids of the suite's cipher and MAC bits; 0 for any other
// bit or before a suite.
uint32_t sp_CipherClassId(const spHandshakeContext* context);
uint32_t sp_MacClassId(const spHandshakeContext* context);
uint32_t sp_CipherClassIdOfBit(uint32_t bit);
uint32_t sp_MacClassIdOfBit(uint32_t bit);
// The 8-byte big-endian counters: one up (carry towards the first byte),
// and back to zero.
void sp_IncrementSequence(uint8_t* sequence);
void sp_ZeroSequence(uint8_t* sequence);
