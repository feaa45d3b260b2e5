// Symmetric ciphers of the crypto component: the interface every cipher
// object presents (IBlockCipher), the one mode numbering of the family
// (clCipherMode) and the family base that keeps the class id.
//
// Calling order: SetMode, SetKey (DES: once per key of the mode, first with
// which 0, then with which 1), SetIv (which 0, then which 1 for each further
// chaining value), then any number of Encrypt and Decrypt calls.
//
// Buffers: the chaining modes encrypt a final partial block as if it were
// padded with zero bytes and write it whole, so the output area must hold the
// length rounded up to 8. Decryption reads the final block whole (the input
// holds whole blocks) and writes only the requested length. The ECB modes
// read and write exactly one 8-byte block per call whatever the length.
// Input and output may be the same area.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwResult.h"
#include "framework/ids/clResultCodes.h"

// Result codes (framework/ids/clResultCodes.h): CL_OK; CL_E_INVALID_SELECTOR
// (mode not the class's, which neither 0 nor 1); CL_E_NOT_SUPPORTED (RC4's
// SetMode and SetIv); CL_E_MISSING_ARGUMENT (null key, input, output or IV,
// zero length, or a key length the schedule cannot take); CL_E_NOT_AVAILABLE
// (RC5 keyed in a mode that names no round count); CL_E_TOO_MANY_PARAMETERS
// (DES: a key or IV beyond the mode's count; RC5: null IV); CL_E_NOT_READY
// (keys or IVs missing or in excess for the mode, or no key set yet).

// One numbering across the family; each class accepts only its own values.
enum clCipherMode : uint32_t {
  CL_MODE_RC5_CBC_16 = 0,
  CL_MODE_RC5_CBC_12 = 1,
  CL_MODE_RC5_CBC_8 = 2,
  CL_MODE_RC5_ECB_16 = 3,
  CL_MODE_RC5_ECB_12 = 4,
  CL_MODE_RC5_ECB_8 = 5,
  CL_MODE_RC2_ECB = 6,
  CL_MODE_RC2_CBC = 7,
  CL_MODE_DES_EDE3_CBCM = 8,   // three keys, output-feedback masking
  CL_MODE_DES_ECB = 9,
  CL_MODE_DES_EDE2_ECB = 10,   // K1, K2, K1
  CL_MODE_DES_EDE3_CBC = 11,
  CL_MODE_DES_CBC = 12,
  CL_MODE_DES_PCBC = 13,
  CL_MODE_DESX_CBC = 14,       // IV, input whitening, output whitening
  CL_MODE_IDEA_ECB = 15,
  CL_MODE_IDEA_CBC = 16,
};

// Slots 0-5 are IBase's (through fwRefObject), then the five below.
class IBlockCipher : public fwRefObject {
 public:
  virtual fwResult SetMode(uint32_t mode) = 0;
  // which: 0 first key, 1 next key (only DES counts keys).
  virtual fwResult SetKey(const uint8_t* key, uint32_t length, uint32_t which) = 0;
  virtual fwResult Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) = 0;
  virtual fwResult Decrypt(const uint8_t* input, uint32_t length, uint8_t* output) = 0;
  // iv: 8 bytes. which: 0 first chaining value, 1 next one.
  virtual fwResult SetIv(const uint8_t* iv, uint32_t which) = 0;
};

// The family base: every cipher object remembers the class id it was
// created with. Objects start with a reference count of 0 and no owner.
class clCipher : public IBlockCipher {
 public:
  fwClassId ClassId() const { return m_classId; }

 protected:
  explicit clCipher(fwClassId classId) : m_classId(classId) {}

 private:
  fwClassId m_classId;
};

// Overwrites key material so that it does not linger in freed memory.
void cl_WipeKeyMaterial(void* p, size_t size);
