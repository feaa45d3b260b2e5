// RC5 with 32-bit words and 8, 12 or 16 rounds, in ECB (one block per call)
// and CBC.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/clCipherBlock.h"

class clRc5Engine {
 public:
  static constexpr uint32_t kMaxRounds = 16;
  // The expansion holds at most 64 key words.
  static constexpr uint32_t kMaxKeyBytes = 256;

  // The round count and the expanded table S (2 * rounds + 2 words used).
  struct KeyArea {
    uint32_t rounds;
    uint32_t s[2 * kMaxRounds + 2];
  };

  // Expands a key of 1 to 256 bytes for 8, 12 or 16 rounds (any other count
  // means 16); the key area is cleared first. Keys outside that range leave
  // the key area as it was.
  static void SetKey(KeyArea& ka, uint32_t length, const uint8_t* key, uint32_t rounds);
  // A block in memory order (see clCipherChain.h).
  static uint64_t EncryptBlock(uint64_t block, const KeyArea& ka);
  static uint64_t DecryptBlock(uint64_t block, const KeyArea& ka);
  static void Ecb(const uint8_t* in, uint8_t* out, const KeyArea& ka, bool encrypt);
  static void Cbc(const uint8_t* in, uint8_t* out, size_t len, const KeyArea& ka, uint8_t iv[8],
                  bool encrypt);
};

// The round count is taken from the mode when the key is set (16 for modes 0
// and 3, 12 for 1 and 4, 8 for 2 and 5) and stays with the key: a later mode
// change switches between ECB and CBC, not the rounds.
class clRc5 : public clCipherBlock {
 public:
  clRc5();
  ~clRc5() override;

  fwResult SetKey(const uint8_t* key, uint32_t length, uint32_t which) override;
  const clRc5Engine::KeyArea& Key() const { return m_key; }

 protected:
  Chaining ChainingOf(uint32_t mode) const override;
  void RunEcb(const uint8_t* input, uint8_t* output, bool encrypt) override;
  void RunCbc(const uint8_t* input, uint32_t length, uint8_t* output, uint8_t iv[8],
              bool encrypt) override;

 private:
  clRc5Engine::KeyArea m_key = {};
};
