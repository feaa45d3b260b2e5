// RC4 stream cipher. No mode and no IV: SetKey starts a key stream, and
// Encrypt and Decrypt both exclusive-or their input with the next bytes of
// it, the stream running on from one call to the next.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/clCipher.h"

class clRc4Engine {
 public:
  // The permutation in byte cells: a quarter of the cache lines of word
  // cells, and byte loads and stores cost no more.
  struct State {
    uint32_t x;
    uint32_t y;
    uint8_t s[256];
  };

  // Key bytes beyond the 256th take no part. An empty key leaves the state
  // as it was.
  static void SetKey(State& st, uint32_t length, const uint8_t* key);
  static void Crypt(State& st, size_t length, const uint8_t* in, uint8_t* out);
};

class clRc4 : public clCipher {
 public:
  clRc4();
  ~clRc4() override;

  // Not supported: CL_E_NOT_SUPPORTED, no effect.
  fwResult SetMode(uint32_t mode) override;
  // Starts the stream anew from this key; which is ignored.
  fwResult SetKey(const uint8_t* key, uint32_t length, uint32_t which) override;
  fwResult Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) override;
  // The same operation as Encrypt.
  fwResult Decrypt(const uint8_t* input, uint32_t length, uint8_t* output) override;
  // Not supported: CL_E_NOT_SUPPORTED, no effect.
  fwResult SetIv(const uint8_t* iv, uint32_t which) override;

  bool Keyed() const { return m_keyed; }

 private:
  clRc4Engine::State m_state = {};
  bool m_keyed = false;
};
