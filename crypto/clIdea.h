// IDEA in ECB (one block per call) and CBC, with a 16-byte key.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/clCipherBlock.h"

class clIdeaEngine {
 public:
  static constexpr uint32_t kKeySize = 16;

  // 52 subkeys: eight rounds of six, then four for the output transformation.
  struct Subkeys {
    uint16_t z[52];
  };

  static void SetEncryptKey(const uint8_t key[16], Subkeys& ek);
  // The decryption subkeys for the encryption subkeys ek.
  static void SetDecryptKey(const Subkeys& ek, Subkeys& dk);
  // Multiplication modulo 65537 with 0 standing for 65536, and its inverse
  // (0 stays 0).
  static uint16_t Mul(uint16_t a, uint16_t b);
  static uint16_t MulInverse(uint16_t x);
  // One block in memory order; the table decides the direction.
  static uint64_t CryptBlock(uint64_t block, const Subkeys& table);
  static void Ecb(const uint8_t* in, uint8_t* out, const Subkeys& table);
  // table: the encryption subkeys to encrypt, the decryption subkeys to decrypt.
  static void Cbc(const uint8_t* in, uint8_t* out, size_t len, const Subkeys& table,
                  uint8_t iv[8], bool encrypt);
};

class clIdea : public clCipherBlock {
 public:
  clIdea();
  ~clIdea() override;

  // Keys of exactly 16 bytes; other lengths are refused.
  fwResult SetKey(const uint8_t* key, uint32_t length, uint32_t which) override;
  const clIdeaEngine::Subkeys& EncryptSubkeys() const { return m_ek; }

 protected:
  Chaining ChainingOf(uint32_t mode) const override;
  void RunEcb(const uint8_t* input, uint8_t* output, bool encrypt) override;
  void RunCbc(const uint8_t* input, uint32_t length, uint8_t* output, uint8_t iv[8],
              bool encrypt) override;

 private:
  // Both directions are derived once per key, not per call.
  clIdeaEngine::Subkeys m_ek = {};
  clIdeaEngine::Subkeys m_dk = {};
};
