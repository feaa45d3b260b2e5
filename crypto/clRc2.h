// RC2 (RFC 2268) in ECB, one block per call, and CBC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/clCipherBlock.h"

class clRc2Engine {
 public:
  struct Schedule {
    uint16_t k[64];
  };

  // Keys longer than this take part with their first 128 bytes only.
  static constexpr uint32_t kMaxKeyBytes = 128;
  static constexpr uint32_t kMaxEffectiveBits = 1024;

  // Key expansion of a key of length bytes with an effective key length of
  // effectiveBits (1 to 1024, anything else meaning 1024); the whole schedule
  // is rewritten. An empty key leaves the schedule as it was.
  static void SetKey(Schedule& ks, uint32_t length, const uint8_t* key,
                     uint32_t effectiveBits = kMaxEffectiveBits);
  // A block in memory order (see clCipherChain.h).
  static uint64_t EncryptBlock(uint64_t block, const Schedule& ks);
  static uint64_t DecryptBlock(uint64_t block, const Schedule& ks);
  static void Ecb(const uint8_t* in, uint8_t* out, const Schedule& ks, bool encrypt);
  static void Cbc(const uint8_t* in, uint8_t* out, size_t len, const Schedule& ks, uint8_t iv[8],
                  bool encrypt);
};

// Keys of any length from 1 byte; the effective key length is 1024 bits.
class clRc2 : public clCipherBlock {
 public:
  clRc2();
  ~clRc2() override;

  fwResult SetKey(const uint8_t* key, uint32_t length, uint32_t which) override;
  const clRc2Engine::Schedule& KeySchedule() const { return m_ks; }

 protected:
  Chaining ChainingOf(uint32_t mode) const override;
  void RunEcb(const uint8_t* input, uint8_t* output, bool encrypt) override;
  void RunCbc(const uint8_t* input, uint32_t length, uint8_t* output, uint8_t iv[8],
              bool encrypt) override;

 private:
  clRc2Engine::Schedule m_ks = {};
};
