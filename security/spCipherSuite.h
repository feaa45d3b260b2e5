// The cipher suites: the descriptor of a negotiated suite as the record
// layers and the key derivation read it (block, key and IV sizes, the
// cipher's mode code, and the cipher, MAC, authentication and key-exchange
// bits of the handshake context's available-algorithms mask), one keying
// class per kind of bulk cipher, the tables of the SSL 3.0 / TLS 1.0 suites,
// the SSL 2.0 cipher kinds and the WTLS bulk ciphers, and the client's
// offers. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IBlockCipher;
class spByteBuffer;
class spHandshakeContext;

// Bits of the available-algorithms mask, also used in the descriptors.
constexpr uint32_t SP_ALG_DES = 0x001;
constexpr uint32_t SP_ALG_RC4 = 0x002;
constexpr uint32_t SP_ALG_RC5 = 0x004;
constexpr uint32_t SP_ALG_RSA = 0x008;
constexpr uint32_t SP_ALG_SHA1 = 0x010;
constexpr uint32_t SP_ALG_MD4 = 0x020;
constexpr uint32_t SP_ALG_MD5 = 0x040;
constexpr uint32_t SP_ALG_RC2 = 0x080;
constexpr uint32_t SP_ALG_IDEA = 0x100;
constexpr uint32_t SP_ALG_SHA0 = 0x200;
constexpr uint32_t SP_ALG_DH = 0x400;
constexpr uint32_t SP_ALG_DSA = 0x800;

// Cipher mode codes of the suites (the crypto component's numbering).
constexpr uint32_t SP_MODE_RC4 = 255;  // RC4 takes no mode: the cipher is not asked
constexpr uint32_t SP_MODE_DES = 12;
constexpr uint32_t SP_MODE_3DES = 11;
constexpr uint32_t SP_MODE_RC2 = 7;
constexpr uint32_t SP_MODE_IDEA = 16;
constexpr uint32_t SP_MODE_RC5 = 0;

// Bits of the context's protocolVersions mask.
constexpr uint32_t SP_PROTO_SSL2 = 0x1;
constexpr uint32_t SP_PROTO_SSL3 = 0x2;
constexpr uint32_t SP_PROTO_TLS1 = 0x4;

// WTLS MAC algorithm codes the client knows.
constexpr uint32_t SP_WTLS_MAC_SHA = 3;
constexpr uint32_t SP_WTLS_MAC_MD5 = 7;

class spCipherSuite {
 public:
  spCipherSuite() = default;
  virtual ~spCipherSuite() = default;
  spCipherSuite(const spCipherSuite&) = delete;
  spCipherSuite& operator=(const spCipherSuite&) = delete;

  // 0: keys the cipher; the key-material bytes it stands for, or -1 when
  // fewer bytes are available than the cipher is given or the cipher
  // refuses the key. Export suites are handed the 16-byte final key: DES40
  // gives the cipher its first 8 bytes, RC4-40 all 16; both answer 5.
  // Triple DES gives three 8-byte keys with the further-key flags 0, 1, 1.
  virtual int32_t SetKey(IBlockCipher* cipher, const uint8_t* key, int32_t available) = 0;
  // 1: sets the IV; the IV length used, or -1. A stream cipher answers 0
  // without calling the cipher.
  virtual int32_t SetIv(IBlockCipher* cipher, const uint8_t* iv, int32_t available) = 0;
  // 2: 1 for the export suites.
  virtual int IsExport() { return 0; }

  // MAC length of the suite: 20 for SHA-1 (either class), 16 for MD5, 0
  // otherwise.
  int32_t MacLength() const;
  // Hands cipherMode to the cipher before keying; RC4 (255) takes no mode
  // and is not called (CL_OK).
  fwResult ApplyMode(IBlockCipher* cipher) const;

  uint32_t blockSize = 0;          // 0 for a stream cipher
  uint32_t keyMaterialLength = 0;  // per direction
  uint32_t ivLength = 0;           // per direction
  uint32_t cipherMode = 0;         // mode code handed to the cipher before keying
  uint32_t cipherBit = 0;
  uint32_t macBit = 0;
  uint32_t authBit = 0;
  uint32_t keyExchangeBit = 0;
  // What the suite was chosen by: the SSL 3.0 / TLS 1.0 suite number
  // (0x000A), the SSL 2.0 kind's three bytes (0x0700C0), or for WTLS the
  // bulk cipher code and MAC code (bulk << 8 | mac). 0 for hand-made
  // descriptors.
  uint32_t number = 0;
};

// The SSL 3.0 / TLS 1.0 suite of the two suite bytes (most significant
// first); null for a number the table does not hold, a null pointer, or
// when memory runs out.
spCipherSuite* sp_ChooseCipherSuite(const uint8_t* suite);
// The first of the server's SSL 2.0 cipher kinds (3 bytes each, walked from
// the start) that the client knows; null when none is known, for a null
// list, a length below 1, or when memory runs out.
spCipherSuite* sp_ChooseSsl2CipherSpec(const uint8_t* kinds, int32_t length);
// The WTLS suite of a MAC algorithm code (3 SHA, 7 MD5) and a bulk cipher
// code minus 3 (0 RC5, 2 DES, 3 triple DES, 6 IDEA); null otherwise.
spCipherSuite* sp_ChooseWtlsCipherSuite(uint32_t macAlgorithm, int32_t bulkIndex);

// Appends the client's offer for the context's available algorithms and
// protocol versions: the SSL 3.0 / TLS 1.0 suites (2-byte numbers, or
// 3-byte kinds 00 xx yy when the SSL 2.0 bit is set, then the kind 01 00 80
// last when RC4 and MD5 are available). 0 for a null argument, when the SSL
// 2.0 bit is set and MD5 is not available, or when memory runs out; 1
// otherwise (also for an empty offer).
int sp_WriteCipherSuiteList(const spHandshakeContext* context, spByteBuffer* out);
// 1 when the SSL 3.0 / TLS 1.0 suite number is among those that
// sp_WriteCipherSuiteList offers for the context; 0 otherwise.
int sp_IsSuiteOffered(const spHandshakeContext* context, uint32_t number);
// Appends the WTLS ClientHello's cipher-suite list: a 1-byte length, then
// (bulk cipher code, MAC code) pairs: (3, 3) when SHA-1 and RC5 are
// available, (3, 7) when MD5 and RC5 are. 0 for a null argument or when
// memory runs out, 1 otherwise.
int sp_WtlsWriteCipherSuites(const spHandshakeContext* context, spByteBuffer* out);
