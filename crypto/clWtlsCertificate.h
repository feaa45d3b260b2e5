// WTLS certificates (CL_CLSID_WTLS_CERTIFICATE): the compact certificate
// format of WTLS servers, its parsed record and the object that hands out
// its fields by attribute number and verifies it (against the trusted-CA
// store it is made with, as the X.509 object). Only version 1, RSA with
// SHA-1 and an RSA key without parameters are accepted. Every parser takes
// the input length and never reads past it. Runs on the engine's UI thread.
#pragma once

#include <cstdint>

#include "crypto/clDer.h"
#include "framework/fwObject.h"
#include "framework/ids/clResultCodes.h"

class fwString;
struct clTrustedCaLookup;

// Identifier types.
enum clWtlsIdentifierType : int32_t {
  CL_WTLS_ID_NULL = 0,
  CL_WTLS_ID_TEXT = 1,
  CL_WTLS_ID_BINARY = 2,
  CL_WTLS_ID_KEY_HASH_SHA = 254,
  CL_WTLS_ID_X509_NAME = 255,
};

// One parsed Identifier. A new value of a field replaces the old one;
// fields of other types are left as they were.
class clWtlsIdentifier {
 public:
  static constexpr int32_t kCharacterSetUtf8 = 106;
  static constexpr int32_t kKeyHashSize = 20;

  void Clear();

  int32_t type = CL_WTLS_ID_NULL;
  int32_t characterSet = 0;
  clDerText text;
  clDerText binary;
  clDerText keyHash;
  clDerText x509Name;
};

class clWtlsCertData {
 public:
  clWtlsCertData() = default;
  virtual ~clWtlsCertData() { Clear(); }
  clWtlsCertData(const clWtlsCertData&) = delete;
  clWtlsCertData& operator=(const clWtlsCertData&) = delete;

  // The whole certificate; 1, or 0 (what was read before the failure stays).
  int Parse(const uint8_t* bytes, int32_t length);
  // One Identifier at bytes; 1 with the bytes used, or 0.
  static int ParseIdentifier(const uint8_t* bytes, int32_t length, clWtlsIdentifier* id, int32_t* used);
  // Exponent then modulus, each a 2-byte length and the bytes.
  int ParsePublicKey(const uint8_t* bytes, int32_t length, int32_t* used);
  int ParseSignature(const uint8_t* bytes, int32_t length, int32_t* used);
  // Frees every buffer of both identifiers, the key and the signature.
  void Clear();

  int32_t version = 1;
  uint32_t notBefore = 0;
  uint32_t notAfter = 0;
  int32_t signatureAlgorithm = 0;
  int32_t publicKeyType = 2;
  int32_t parameterSpecifier = 0;
  clDerText exponent;
  clDerText modulus;
  clDerText signature;
  clWtlsIdentifier issuer;
  clWtlsIdentifier subject;
  int32_t signedLength = 0;
};

// Attribute numbers of the WTLS certificate.
enum clWtlsAttribute : int32_t {
  CL_WTLS_ATTR_VERSION = 26,
  CL_WTLS_ATTR_ISSUER_TEXT = 27,
  CL_WTLS_ATTR_NOT_BEFORE = 28,
  CL_WTLS_ATTR_NOT_AFTER = 29,
  CL_WTLS_ATTR_SUBJECT_TEXT = 30,
  CL_WTLS_ATTR_EXPONENT = 31,
  CL_WTLS_ATTR_MODULUS = 32,
};

// Slots 0-5 are IBase's.
class IWtlsCertificate : public fwRefObject {
 public:
  // 6: parses the bytes into the record; CL_E_WTLS_PARSE when they do not.
  virtual fwResult Load(const uint8_t* bytes, int32_t length) = 0;
  // 7: writes 3.
  virtual fwResult GetCertificateType(int32_t* type) = 0;
  // 8: attributes 26, 28, 29.
  virtual fwResult GetNumber(int32_t number, uint32_t* value) = 0;
  // 9: attributes 27, 30, 31, 32: the size (0 when absent).
  virtual fwResult GetAttributeSize(int32_t number, uint32_t* size) = 0;
  // 10: the value, after its size; no zero byte is added.
  virtual fwResult GetAttribute(int32_t number, uint8_t* buffer, uint32_t bufferSize, uint32_t* size) = 0;
  // 11: cl_VerifyWtls with the issuer check.
  virtual fwResult VerifyAgainstTrustedCa(const uint8_t* bytes, int32_t length) = 0;
  // 12: as 11, appending the issuer's file path to the string on success.
  virtual fwResult VerifyAgainstTrustedCaPath(const uint8_t* bytes, int32_t length, fwString* path) = 0;
  // 13: cl_VerifyWtlsSignature.
  virtual fwResult VerifyWithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer,
                                    int32_t issuerLength) = 0;
};

class clWtlsCertificate final : public IWtlsCertificate {
 public:
  clWtlsCertificate();
  explicit clWtlsCertificate(const clTrustedCaLookup& trustedCa) : m_trustedCa(trustedCa) {}

  fwResult Load(const uint8_t* bytes, int32_t length) override;
  fwResult GetCertificateType(int32_t* type) override;
  fwResult GetNumber(int32_t number, uint32_t* value) override;
  fwResult GetAttributeSize(int32_t number, uint32_t* size) override;
  fwResult GetAttribute(int32_t number, uint8_t* buffer, uint32_t bufferSize, uint32_t* size) override;
  fwResult VerifyAgainstTrustedCa(const uint8_t* bytes, int32_t length) override;
  fwResult VerifyAgainstTrustedCaPath(const uint8_t* bytes, int32_t length, fwString* path) override;
  fwResult VerifyWithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer, int32_t issuerLength) override;

  const clWtlsCertData& Data() const { return m_data; }

 private:
  // The value of a byte attribute, or null for a number the slots do not
  // serve (*served false).
  const clDerText* Value(int32_t number, bool* served) const;

  const clTrustedCaLookup& m_trustedCa;
  clWtlsCertData m_data;
};
