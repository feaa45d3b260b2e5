/*
 * Keeps the mode, IV and key state for the block ciphers and checks it before any data is touched.
 * Encrypt and Decrypt both go through Run, which asks the class's ChainingOf how to treat the mode
 * and then calls its RunEcb or RunCbc. The derived class must call MarkKeyed once it has a key, or
 * Run refuses.
 */
#include "crypto/clCipherBlock.h"

#include <cstring>

clCipherBlock::clCipherBlock(fwClassId classId, uint32_t mode, fwResult nullIvResult)
    : clCipher(classId), m_mode(mode), m_nullIvResult(nullIvResult) {}

clCipherBlock::~clCipherBlock() { cl_WipeKeyMaterial(m_iv, sizeof(m_iv)); }

fwResult clCipherBlock::SetMode(uint32_t mode) {
  m_mode = mode;
  m_ivsSet = 0;
  switch (ChainingOf(mode)) {
    case Chaining::kCbc: m_ivsRequired = 1; break;
    case Chaining::kEcb: m_ivsRequired = 0; break;
    // m_ivsRequired keeps its earlier value here, so Run may answer CL_E_NOT_READY for an unknown
    // mode before it gets to CL_E_INVALID_SELECTOR.
    case Chaining::kNone: break;  // refused when the object is used
  }
  return CL_OK;
}

fwResult clCipherBlock::SetIv(const uint8_t* iv, uint32_t which) {
  if (!iv) return m_nullIvResult;
  if (which == 0) {
    m_ivsSet = 1;
  } else if (which == 1) {
    ++m_ivsSet;
  } else {
    return CL_E_INVALID_SELECTOR;
  }
  std::memcpy(m_iv, iv, sizeof(m_iv));
  return CL_OK;
}

fwResult clCipherBlock::Encrypt(const uint8_t* input, uint32_t length, uint8_t* output) {
  return Run(input, length, output, true);
}

fwResult clCipherBlock::Decrypt(const uint8_t* input, uint32_t length, uint8_t* output) {
  return Run(input, length, output, false);
}

fwResult clCipherBlock::Run(const uint8_t* input, uint32_t length, uint8_t* output, bool encrypt) {
  if (!input || !output || length == 0) return CL_E_MISSING_ARGUMENT;
  if (!m_keyed || m_ivsSet != m_ivsRequired) return CL_E_NOT_READY;
  switch (ChainingOf(m_mode)) {
    case Chaining::kEcb:
      // Every block of a whole number of blocks; a part block would be read
      // and written past the caller's length, so it is refused.
      if (length % kBlockSize) return CL_FAIL;
      for (uint32_t at = 0; at < length; at += kBlockSize) RunEcb(input + at, output + at, encrypt);
      return CL_OK;
    case Chaining::kCbc:
      // m_iv itself is passed and updated, so the next call continues the chain.
      RunCbc(input, length, output, m_iv, encrypt);
      return CL_OK;
    case Chaining::kNone:
      break;
  }
  return CL_E_INVALID_SELECTOR;
}
