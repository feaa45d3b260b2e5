// The common shape of RC2, RC5 and IDEA: one chaining value, an ECB mode
// that transforms every block of a whole number of blocks (any other length
// is refused) and a CBC mode.
//
// SetMode stores any value and clears the IV count; the class's CBC modes
// take one IV, its ECB modes none, and an unknown value is refused when the
// object is used. SetIv counts (which 0 sets the count to 1, which 1 adds
// one) without a limit, so an IV in excess, or one given to an ECB mode,
// leaves the object not ready until the next SetIv with which 0 or SetMode.
// The key survives SetMode; an object that has never been keyed is not ready.
#pragma once

#include "crypto/clCipher.h"

class clCipherBlock : public clCipher {
 public:
  fwResult SetMode(uint32_t mode) override;
  fwResult SetIv(const uint8_t* iv, uint32_t which) override;
  fwResult Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) override;
  fwResult Decrypt(const uint8_t* input, uint32_t length, uint8_t* output) override;

  uint32_t Mode() const { return m_mode; }
  uint32_t IvsSet() const { return m_ivsSet; }
  bool Keyed() const { return m_keyed; }
  const uint8_t* ChainingValue() const { return m_iv; }

 protected:
  enum class Chaining { kNone, kEcb, kCbc };
  static constexpr uint32_t kBlockSize = 8;

  // mode: the mode at construction, a CBC mode of the class. nullIvResult:
  // what SetIv answers for a null IV.
  clCipherBlock(fwClassId classId, uint32_t mode, fwResult nullIvResult);
  ~clCipherBlock() override;

  virtual Chaining ChainingOf(uint32_t mode) const = 0;
  // One 8-byte block.
  virtual void RunEcb(const uint8_t* input, uint8_t* output, bool encrypt) = 0;
  // CBC over length bytes; iv is the chaining value, updated in place.
  virtual void RunCbc(const uint8_t* input, uint32_t length, uint8_t* output, uint8_t iv[8],
                      bool encrypt) = 0;

  void MarkKeyed() { m_keyed = true; }

 private:
  fwResult Run(const uint8_t* input, uint32_t length, uint8_t* output, bool encrypt);

  uint32_t m_mode;
  uint8_t m_iv[8] = {};
  uint32_t m_ivsSet = 0;
  uint32_t m_ivsRequired = 1;
  bool m_keyed = false;
  fwResult m_nullIvResult;
};
