// Diffie-Hellman key agreement (CL_CLSID_DIFFIE_HELLMAN): the group (p, g),
// one key pair and the peer's public value of the last agreement.
#pragma once

#include <cstdint>

#include "crypto/clBigNum.h"
#include "crypto/clModArith.h"
#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"

// Slots 0-5 are IBase's.
class IKeyAgreement : public fwRefObject {
 public:
  // 6: stores a number from big-endian bytes.
  virtual fwResult SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) = 0;
  // 7: with a buffer, the number in minimal big-endian form and its byte
  // count; without one, the length given at the last SetAttribute.
  virtual fwResult GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) = 0;
  // 8: makes the key pair (an existing private value is kept).
  virtual fwResult GenerateKey() = 0;
  // 9: the shared secret with the peer's public value, in minimal big-endian
  // form; the output holds at least the byte length of p. outLength receives
  // the byte count, or -1.
  virtual fwResult ComputeSecret(const uint8_t* peer, int32_t peerLength, uint8_t* out, int32_t* outLength) = 0;
  // 10: unused.
  virtual fwResult Reserved10() = 0;
};

enum clDhAttribute : int32_t {
  CL_DH_P = 8,
  CL_DH_G = 9,
  CL_DH_PUBLIC = 10,
  CL_DH_PRIVATE = 11,
};

class clDhKey {
 public:
  static constexpr uint32_t kCacheMontP = 0x1;

  // The private values are drawn from the byte source.
  explicit clDhKey(clRandomSource random = cl_SystemRandom) : m_random(random) {}
  virtual ~clDhKey();
  clDhKey(const clDhKey&) = delete;
  clDhKey& operator=(const clDhKey&) = delete;

  // 1 or 0.
  int GenerateKey();
  // The secret's byte count, or -1.
  int32_t ComputeKey(uint8_t* out, const clBigNumber* peer);
  // r = base^exponent mod p; a one-word base keeps its powers in a machine word.
  static int PowerModP(clBigNumber* r, const clBigNumber* base, const clBigNumber* exponent, const clBigNumber* p,
                       clBigNumberContext* ctx, clMontgomeryContext* mont);

  clBigNumber* p = nullptr;
  clBigNumber* g = nullptr;
  clBigNumber* publicValue = nullptr;
  clBigNumber* privateValue = nullptr;
  uint32_t flags = kCacheMontP;
  clMontgomeryContext* montP = nullptr;

 private:
  const clRandomSource m_random;
};

class clDiffieHellman : public IKeyAgreement {
 public:
  static constexpr int32_t kFirstAttribute = CL_DH_P;
  static constexpr int32_t kLastAttribute = CL_DH_PRIVATE;

  // A new object (count 0, no owner) for CL_CLSID_DIFFIE_HELLMAN, drawing
  // its private values from the byte source; null for any other id or when
  // memory is exhausted.
  static clDiffieHellman* Create(fwClassId classId, clRandomSource random = cl_SystemRandom);
  ~clDiffieHellman() override;

  fwResult SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) override;
  fwResult GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) override;
  fwResult GenerateKey() override;
  fwResult ComputeSecret(const uint8_t* peer, int32_t peerLength, uint8_t* out, int32_t* outLength) override;
  fwResult Reserved10() override;

  fwClassId ClassId() const { return m_classId; }
  clDhKey& Key() { return m_key; }

 private:
  clDiffieHellman(fwClassId classId, clRandomSource random) : m_classId(classId), m_key(random) {}
  clBigNumber** Number(int32_t id);

  fwClassId m_classId;
  clDhKey m_key;
  uint32_t m_attributeLengths[kLastAttribute - kFirstAttribute + 1] = {};
  clBigNumber* m_peerValue = nullptr;
};
