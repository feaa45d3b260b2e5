// The AES block cipher (FIPS 197) in the forward direction only, for the
// counter-mode sealing of small secrets kept on the device. One object holds
// one expanded key; it is not shared between threads while being keyed.
#pragma once

#include <cstddef>
#include <cstdint>

class clAes {
 public:
  static constexpr int kBlockSize = 16;

  clAes() = default;
  ~clAes();
  clAes(const clAes&) = delete;
  clAes& operator=(const clAes&) = delete;

  // Takes a 16-, 24- or 32-byte key; false (and no key) for any other length
  // or a null key.
  bool SetKey(const uint8_t* key, size_t length);
  // Encrypts one 16-byte block; input and output may be the same area. Does
  // nothing before a key is set.
  void EncryptBlock(const uint8_t* input, uint8_t* output) const;
  // Counter mode (SP 800-38A): XORs the data with the encryption of the
  // 16-byte counter block and its successors (the whole block counted as one
  // big-endian number). Input and output may be the same area.
  void Ctr(const uint8_t counter[kBlockSize], const uint8_t* input, size_t length, uint8_t* output) const;

 private:
  int m_rounds = 0;  // 0 until keyed
  uint8_t m_roundKeys[15 * kBlockSize] = {};
};
