// The public-key interface and the RSA object (CL_CLSID_RSA).
//
// Numbers cross the interface as unsigned big-endian byte strings. The
// caller of the four primitives provides an output of at least k bytes, k
// being the byte length of the modulus.
#pragma once

#include <cstdint>

#include "crypto/clBigNum.h"
#include "crypto/clModArith.h"
#include "framework/fwObject.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"

// Slots 0-5 are IBase's.
class IPublicKey : public fwRefObject {
 public:
  // 6: stores a number of the key from big-endian bytes (leading zero bytes
  // are accepted and counted in the recorded length).
  virtual fwResult SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) = 0;
  // 7: with a buffer, writes the number in minimal big-endian form and its
  // byte count; without one, the length given at the last SetAttribute.
  virtual fwResult GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) = 0;
  // 8: selects the block format.
  virtual fwResult SetPadding(int32_t paddingId) = 0;
  // 9-12: the primitives; outLength receives the output's byte count, or -1.
  virtual fwResult Verify(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) = 0;
  virtual fwResult Decrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) = 0;
  virtual fwResult Encrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) = 0;
  virtual fwResult Sign(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) = 0;
};

// Attribute ids of the RSA key.
enum clRsaAttribute : int32_t {
  CL_RSA_N = 0,
  CL_RSA_E = 1,
  CL_RSA_D = 2,
  CL_RSA_P = 3,
  CL_RSA_Q = 4,
  CL_RSA_DMP1 = 5,
  CL_RSA_DMQ1 = 6,
  CL_RSA_IQMP = 7,
};

// Padding ids (SetPadding) and the block formats they select.
enum clRsaPadding : int32_t {
  CL_RSA_PADDING_NONE = 17,      // the input is the whole block
  CL_RSA_PADDING_PKCS1 = 18,     // PKCS#1 v1.5: type 2 to encrypt, type 1 to sign
  CL_RSA_PADDING_SSLV23 = 19,    // type 2 with the SSL 2.0 rollback marker
  CL_RSA_PADDING_OAEP = 20,      // OAEP, SHA-1, MGF1-SHA-1, empty label
};

// Internal block-format modes.
enum clRsaPaddingMode : int32_t {
  CL_RSA_MODE_PKCS1 = 1,
  CL_RSA_MODE_SSLV23 = 2,
  CL_RSA_MODE_NONE = 3,
  CL_RSA_MODE_OAEP = 4,
};

// One RSA key and its caches. Operations answer a byte count, or -1. The
// padding and the blinding factors are drawn from the byte source the key is
// made with.
class clRsaKey {
 public:
  static constexpr uint32_t kCacheMontN = 0x2;
  static constexpr uint32_t kCacheMontPQ = 0x4;
  static constexpr int kSha1Size = 20;

  explicit clRsaKey(clRandomSource random = cl_SystemRandom) : m_random(random) {}
  virtual ~clRsaKey();
  clRsaKey(const clRsaKey&) = delete;
  clRsaKey& operator=(const clRsaKey&) = delete;

  int32_t PublicEncrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode);
  int32_t PublicDecrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode);
  int32_t PrivateDecrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode);
  int32_t PrivateEncrypt(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode);

  // Checks a PKCS#1 v1.5 signature over a digest: the whole recovered block
  // must be 00 01 FF..FF 00 DigestInfo(algorithm OID, NULL, digest), as long
  // as the modulus. hashClassId names the digest (MD4, MD5, SHA-1 or SHA-256
  // class id). 1 when it matches, 0 when not, -1 on error.
  int VerifyDigestInfo(fwClassId hashClassId, const uint8_t* digest, int32_t digestLength,
                       const uint8_t* signature, int32_t signatureLength);

  // Makes a new blinding pair (ctx may be null).
  int BlindingOn(clBigNumberContext* ctx);
  // The private power by the Chinese remainder theorem.
  int CrtModExp(clBigNumber* r0, const clBigNumber* I, clBigNumberContext* ctx);
  // The private operation with blinding: r = f^d mod n.
  int PrivateOperation(clBigNumber* r, clBigNumber* f, clBigNumberContext* ctx);

  static int PadType1(uint8_t* block, int32_t k, const uint8_t* data, int32_t length);
  static int PadType2(uint8_t* block, int32_t k, const uint8_t* data, int32_t length, clRandomSource random);
  static int PadSslv23(uint8_t* block, int32_t k, const uint8_t* data, int32_t length, clRandomSource random);
  static int PadOaep(uint8_t* block, int32_t k, const uint8_t* data, int32_t length, clRandomSource random);
  // Decoders over the minimal form of the recovered block (j bytes); each
  // writes the message and answers its length, or -1.
  static int32_t CheckType1(uint8_t* out, const uint8_t* from, int32_t j, int32_t k);
  static int32_t CheckType2(uint8_t* out, const uint8_t* from, int32_t j, int32_t k, bool rollbackCheck);
  static int32_t CheckOaep(uint8_t* out, const uint8_t* from, int32_t j, int32_t k);
  static void Mgf1(uint8_t* mask, int32_t length, const uint8_t* seed, int32_t seedLength);

  // Drops the caches that depend on a number about to change.
  void NumberChanging(int32_t id);

  int32_t ModulusBytes() const { return n ? clBigNumber::NumBytes(n) : 0; }

  clBigNumber* n = nullptr;
  clBigNumber* e = nullptr;
  clBigNumber* d = nullptr;
  clBigNumber* p = nullptr;
  clBigNumber* q = nullptr;
  clBigNumber* dmp1 = nullptr;
  clBigNumber* dmq1 = nullptr;
  clBigNumber* iqmp = nullptr;
  clMontgomeryContext* montN = nullptr;
  clMontgomeryContext* montP = nullptr;
  clMontgomeryContext* montQ = nullptr;
  clBlinding* blinding = nullptr;
  uint32_t flags = kCacheMontN | kCacheMontPQ;

  clBigNumber** Number(int32_t id);

 private:
  enum class Exponent { kPublic, kPrivate };
  // RawOperation's answer for an input that is not below n.
  static constexpr int32_t kInputOutOfRange = -2;

  // The cached Montgomery context of a modulus, made on first use when the
  // flag allows; null without caching. Answers false when it cannot be made.
  bool Cached(clMontgomeryContext** slot, const clBigNumber* modulus, uint32_t flag, clBigNumberContext* ctx);
  // The checks every primitive starts with: the numbers the operation needs
  // are there (n, and e for the public exponent) and the length is not
  // negative. The byte length k of the modulus, or -1.
  int32_t OperationLength(Exponent x, int32_t length) const;
  // The raw RSA operation: the input (at most k bytes) read as a number,
  // which must lie below n, raised to the public or the private exponent.
  // The result goes to out in minimal big-endian form (at most k bytes);
  // answers its byte count, kInputOutOfRange, or -1 on any other failure.
  int32_t RawOperation(Exponent x, const uint8_t* in, int32_t length, uint8_t* out);

  const clRandomSource m_random;
};

class clRsa : public IPublicKey {
 public:
  static constexpr int kAttributes = 8;

  explicit clRsa(fwClassId classId = CL_CLSID_RSA, clRandomSource random = cl_SystemRandom)
      : m_classId(classId), m_key(random) {}

  fwResult SetAttribute(int32_t id, const uint8_t* bytes, int32_t length) override;
  fwResult GetAttribute(int32_t id, uint8_t* buffer, int32_t* outLength) override;
  fwResult SetPadding(int32_t paddingId) override;
  fwResult Verify(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;
  fwResult Decrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;
  fwResult Encrypt(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;
  fwResult Sign(const uint8_t* in, uint8_t* out, int32_t inLength, int32_t* outLength) override;

  // The full PKCS#1 v1.5 signature check over a digest (clRsaKey::
  // VerifyDigestInfo): CL_OK on a match, CL_E_NOT_READY without n and e,
  // CL_E_DECRYPT_FAILED otherwise.
  fwResult VerifyDigest(fwClassId hashClassId, const uint8_t* digest, int32_t digestLength,
                        const uint8_t* signature, int32_t signatureLength);

  fwClassId ClassId() const { return m_classId; }
  int32_t PaddingMode() const { return m_paddingMode; }
  clRsaKey& Key() { return m_key; }

 private:
  typedef int32_t (clRsaKey::*KeyOperation)(int32_t length, const uint8_t* in, uint8_t* out, int32_t mode);

  // What the four primitives share: CL_E_MISSING_ARGUMENT for a missing
  // argument, CL_E_NOT_READY when the key is not ready for the operation;
  // otherwise the operation under the padding mode, its byte count (or -1)
  // in *outLength and CL_OK, or failure when it failed.
  fwResult RunPrimitive(KeyOperation operation, bool ready, fwResult failure, const uint8_t* in, uint8_t* out,
                        int32_t inLength, int32_t* outLength);

  fwClassId m_classId;
  clRsaKey m_key;
  uint32_t m_attributeLengths[kAttributes] = {};
  int32_t m_paddingMode = CL_RSA_MODE_PKCS1;
};

// A new RSA object (count 0, no owner), or null.
clRsa* cl_CreateRsa(fwClassId classId);
