// The descriptor of a negotiated cipher suite as the record layers read
// it: block, key and IV sizes, the cipher's mode code, and the cipher, MAC,
// authentication and key-exchange bits (the bits of the handshake context's
// available-algorithms mask). The suite classes that key the ciphers come
// with the handshakes; this base holds the fields and answers 0 for
// IsExport. UI thread.
#pragma once

#include <cstdint>

class IBlockCipher;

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

class spCipherSuite {
 public:
  spCipherSuite() = default;
  virtual ~spCipherSuite() = default;
  spCipherSuite(const spCipherSuite&) = delete;
  spCipherSuite& operator=(const spCipherSuite&) = delete;

  // 0: keys the cipher; the key-material bytes it stands for, or -1 when
  // fewer bytes are available or the cipher refuses the key.
  virtual int32_t SetKey(IBlockCipher* cipher, const uint8_t* key, int32_t available) = 0;
  // 1: sets the IV; the IV length used, or -1.
  virtual int32_t SetIv(IBlockCipher* cipher, const uint8_t* iv, int32_t available) = 0;
  // 2: 1 for the export suites.
  virtual int IsExport() { return 0; }

  // MAC length of the suite: 20 for SHA-1 (either class), 16 for MD5, 0
  // otherwise.
  int32_t MacLength() const;

  uint32_t blockSize = 0;          // 0 for a stream cipher
  uint32_t keyMaterialLength = 0;  // per direction
  uint32_t ivLength = 0;           // per direction
  uint32_t cipherMode = 0;         // mode code handed to the cipher before keying
  uint32_t cipherBit = 0;
  uint32_t macBit = 0;
  uint32_t authBit = 0;
  uint32_t keyExchangeBit = 0;
};
