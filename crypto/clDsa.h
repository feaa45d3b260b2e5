// The DSA object (CL_CLSID_DSA): domain parameters, a public value and one
// signature, checked over a digest. It offers IPublicKey with verification
// only; signing, encryption and padding answer failure.
#pragma once

#include <cstdint>

#include "crypto/clBigNum.h"
#include "crypto/clModArith.h"
#include "crypto/clRsa.h"

enum clDsaAttribute : int32_t {
  CL_DSA_P = 12,
  CL_DSA_Q = 13,
  CL_DSA_G = 14,
  CL_DSA_Y = 15,
  CL_DSA_X = 16,     // stored only
  CL_DSA_KINV = 17,  // stored only
  CL_DSA_RPRE = 18,  // stored only
  CL_DSA_SIG_R = 19,
  CL_DSA_SIG_S = 20,
};

class clDsaKey {
 public:
  static constexpr uint32_t kCacheMontP = 0x1;

  clDsaKey() = default;
  virtual ~clDsaKey();
  clDsaKey(const clDsaKey&) = delete;
  clDsaKey& operator=(const clDsaKey&) = delete;

  // 1 when (r, s) is a signature of the digest, 0 when not, -1 on error.
  int Verify(const uint8_t* digest, int32_t length, const clBigNumber* r, const clBigNumber* s);

  clBigNumber* p = nullptr;
  clBigNumber* q = nullptr;
  clBigNumber* g = nullptr;
  clBigNumber* y = nullptr;
  clBigNumber* x = nullptr;
  clBigNumber* kinv = nullptr;
  clBigNumber* rPre = nullptr;
  uint32_t flags = kCacheMontP;
  clMontgomeryContext* montP = nullptr;
};

struct clDsaSignature {
  clBigNumber* r = nullptr;
  clBigNumber* s = nullptr;
};

class clDsa : public IPublicKey {
 public:
  static constexpr int32_t kFirstAttribute = CL_DSA_P;
  static constexpr int32_t kLastAttribute = CL_DSA_SIG_S;

  // A new object (count 0, no owner) with its empty signature pair, or null.
  static clDsa* Create(fwClassId classId = CL_CLSID_DSA);
  ~clDsa() override;

  fwResult SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) override;
  fwResult GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) override;
  fwResult SetPadding(int32_t paddingId) override;
  // The digest is (in, inLength); out and outLength are not used.
  fwResult Verify(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;
  fwResult Decrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;
  fwResult Encrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;
  fwResult Sign(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;

  fwClassId ClassId() const { return m_classId; }
  clDsaKey& Key() { return m_key; }

 private:
  clDsa(fwClassId classId, clDsaSignature* signature) : m_classId(classId), m_signature(signature) {}
  clBigNumber** Number(int32_t id);

  fwClassId m_classId;
  clDsaKey m_key;
  uint32_t m_attributeLengths[kLastAttribute - kFirstAttribute + 1] = {};
  clDsaSignature* m_signature;
};
