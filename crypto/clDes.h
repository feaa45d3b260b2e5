// DES (FIPS 46-3) and its compositions: ECB, CBC and PCBC with one key,
// two-key triple DES in ECB, three-key triple DES (encrypt-decrypt-encrypt)
// in CBC and in CBCM (CBC with output-feedback masking), and DESX in CBC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/clCipher.h"

// The block algorithm and the modes over it. The engine keeps no state of its
// own: schedules and chaining values belong to the cipher object.
class clDesEngine {
 public:
  // Two words per round: the round key's S-box inputs 1, 3, 5, 7 and
  // 2, 4, 6, 8, each placed where the round function picks its input.
  struct Schedule {
    uint32_t k[32];
  };

  // Builds a schedule from 8 key bytes (the low bit of each byte, its
  // parity, takes no part).
  static void SetKey(const uint8_t key[8], Schedule& ks);

  // One block as two big-endian words: the standard's bits 1-32 and 33-64.
  static void EncryptBlock(uint32_t& left, uint32_t& right, const Schedule& ks, bool encrypt);
  // The 16 rounds alone, on a block that went through the initial
  // permutation; the halves come back swapped for the final permutation.
  static void Rounds(uint32_t& left, uint32_t& right, const Schedule& ks, bool encrypt);
  static void InitialPermutation(uint32_t& left, uint32_t& right);
  static void FinalPermutation(uint32_t& left, uint32_t& right);
  // E_K3(D_K2(E_K1(x))) and its inverse D_K1(E_K2(D_K3(y))), with a single
  // initial and final permutation.
  static void Encrypt3(uint32_t& left, uint32_t& right, const Schedule& k1, const Schedule& k2,
                       const Schedule& k3);
  static void Decrypt3(uint32_t& left, uint32_t& right, const Schedule& k1, const Schedule& k2,
                       const Schedule& k3);

  // A block in memory order (see clCipherChain.h).
  static uint64_t CryptBlock(uint64_t block, const Schedule& ks, bool encrypt);

  static void Ecb(const uint8_t* in, uint8_t* out, const Schedule& ks, bool encrypt);
  static void Ede3Ecb(const uint8_t* in, uint8_t* out, const Schedule& k1, const Schedule& k2,
                      const Schedule& k3, bool encrypt);
  static void Cbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks, uint8_t iv[8],
                  bool encrypt);
  // The chaining value is read, never updated.
  static void Pcbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks,
                   const uint8_t iv[8], bool encrypt);
  static void Ede3Cbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& k1,
                      const Schedule& k2, const Schedule& k3, uint8_t iv[8], bool encrypt);
  // mask: the output-feedback register (advanced under K3 before every
  // block); prev: the previous ciphertext block. Both are updated.
  static void Ede3Cbcm(const uint8_t* in, uint8_t* out, size_t len, const Schedule& k1,
                       const Schedule& k2, const Schedule& k3, uint8_t mask[8], uint8_t prev[8],
                       bool encrypt);
  // iv is updated; the whitening values are not.
  static void XCbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks, uint8_t iv[8],
                   const uint8_t inWhitening[8], const uint8_t outWhitening[8], bool encrypt);
};

class clDes : public clCipher {
 public:
  clDes();
  ~clDes() override;

  fwResult SetMode(uint32_t mode) override;
  fwResult SetKey(const uint8_t* key, uint32_t length, uint32_t which) override;
  fwResult Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) override;
  fwResult Decrypt(const uint8_t* input, uint32_t length, uint8_t* output) override;
  fwResult SetIv(const uint8_t* iv, uint32_t which) override;

  // The key length the schedule takes; other lengths are refused.
  static constexpr uint32_t kKeySize = 8;

  uint32_t Mode() const { return m_mode; }
  uint32_t KeysSet() const { return m_keysSet; }
  uint32_t IvsSet() const { return m_ivsSet; }
  // Chaining value 1 to 3.
  const uint8_t* ChainingValue(int n) const { return m_iv[n - 1]; }

 private:
  fwResult Run(const uint8_t* input, uint32_t length, uint8_t* output, bool encrypt);

  uint32_t m_mode = CL_MODE_DES_CBC;
  uint32_t m_ivsRequired = 1;
  uint32_t m_ivsSet = 0;
  uint32_t m_keysRequired = 1;
  uint32_t m_keysSet = 0;
  uint8_t m_iv[3][8] = {};
  clDesEngine::Schedule m_ks[3] = {};
};
