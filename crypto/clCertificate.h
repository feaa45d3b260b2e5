// The X.509 certificate object (CL_CLSID_CERTIFICATE): loads a DER
// certificate, hands out its fields by attribute number (size, then copy)
// and verifies certificates against a given issuer or against the issuer
// held by the trusted-CA store it is made with (the file store's lookup
// unless another is given; the lookup must outlive the object). The
// verification slots parse the bytes they are given, not the loaded
// certificate. Runs on the engine's UI thread.
#pragma once

#include <cstdint>

#include "crypto/clDer.h"
#include "framework/fwObject.h"
#include "framework/ids/clResultCodes.h"

class fwString;
struct clTrustedCaLookup;

// Attribute numbers (4-11 the subject's Name, 12-19 the issuer's).
enum clCertAttribute : int32_t {
  CL_CERT_SERIAL = 1,
  CL_CERT_NOT_BEFORE = 2,
  CL_CERT_NOT_AFTER = 3,
  CL_CERT_SUBJECT_C = 4,
  CL_CERT_SUBJECT_ST = 5,
  CL_CERT_SUBJECT_L = 6,
  CL_CERT_SUBJECT_O = 7,
  CL_CERT_SUBJECT_CN = 8,
  CL_CERT_SUBJECT_EMAIL = 9,
  CL_CERT_SUBJECT_OU = 10,
  CL_CERT_SUBJECT_DC = 11,
  CL_CERT_ISSUER_C = 12,
  CL_CERT_ISSUER_ST = 13,
  CL_CERT_ISSUER_L = 14,
  CL_CERT_ISSUER_O = 15,
  CL_CERT_ISSUER_CN = 16,
  CL_CERT_ISSUER_EMAIL = 17,
  CL_CERT_ISSUER_OU = 18,
  CL_CERT_ISSUER_DC = 19,
  CL_CERT_RSA_EXPONENT = 20,
  CL_CERT_RSA_MODULUS = 21,
  CL_CERT_DSA_P = 22,
  CL_CERT_DSA_Q = 23,
  CL_CERT_DSA_G = 24,
  CL_CERT_DSA_Y = 25,
};

// Slots 0-5 are IBase's.
class ICertificate : public fwRefObject {
 public:
  // 6: walks the certificate into the object's fields (the previous
  // certificate's values are dropped first).
  virtual fwResult Load(const uint8_t* bytes, int32_t length) = 0;
  // 7: the TBS signature algorithm code; CL_E_UNKNOWN_SIGNATURE_ALGORITHM
  // when it is 0.
  virtual fwResult GetSignatureAlgorithm(int32_t* code) = 0;
  // 8: the raw version value (0 for v1, 2 for v3); reserved must be null.
  virtual fwResult GetVersion(void* reserved, int32_t* version) = 0;
  // 9: single attributes 1-9, 12-17, 20-25: the size (0 when absent).
  virtual fwResult GetAttributeSize(int32_t number, uint32_t* size) = 0;
  // 10: list attributes 10, 11, 18, 19: the number of values.
  virtual fwResult GetAttributeCount(int32_t number, uint32_t* count) = 0;
  // 11: a single attribute's value, after its size.
  virtual fwResult GetAttribute(int32_t number, uint8_t* buffer, uint32_t bufferSize, uint32_t* size) = 0;
  // 12: the size of one value of a list attribute.
  virtual fwResult GetAttributeItemSize(int32_t number, int32_t index, uint32_t* size) = 0;
  // 13: one value of a list attribute.
  virtual fwResult GetAttributeItem(int32_t number, int32_t index, uint8_t* buffer, uint32_t bufferSize,
                                    uint32_t* size) = 0;
  // 14: cl_VerifyX509 with the issuer check.
  virtual fwResult VerifyAgainstTrustedCa(const uint8_t* bytes, int32_t length) = 0;
  // 15: as 14, appending the issuer's file path to the string on success.
  virtual fwResult VerifyAgainstTrustedCaPath(const uint8_t* bytes, int32_t length, fwString* path) = 0;
  // 16: a chain link: the subject against the given issuer.
  virtual fwResult VerifyWithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer,
                                    int32_t issuerLength) = 0;
};

class clCertificate final : public ICertificate {
 public:
  clCertificate();
  explicit clCertificate(const clTrustedCaLookup& trustedCa) : m_trustedCa(trustedCa) {}
  ~clCertificate() override { m_tbs.Clear(); }

  fwResult Load(const uint8_t* bytes, int32_t length) override;
  fwResult GetSignatureAlgorithm(int32_t* code) override;
  fwResult GetVersion(void* reserved, int32_t* version) override;
  fwResult GetAttributeSize(int32_t number, uint32_t* size) override;
  fwResult GetAttributeCount(int32_t number, uint32_t* count) override;
  fwResult GetAttribute(int32_t number, uint8_t* buffer, uint32_t bufferSize, uint32_t* size) override;
  fwResult GetAttributeItemSize(int32_t number, int32_t index, uint32_t* size) override;
  fwResult GetAttributeItem(int32_t number, int32_t index, uint8_t* buffer, uint32_t bufferSize,
                            uint32_t* size) override;
  fwResult VerifyAgainstTrustedCa(const uint8_t* bytes, int32_t length) override;
  fwResult VerifyAgainstTrustedCaPath(const uint8_t* bytes, int32_t length, fwString* path) override;
  fwResult VerifyWithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer, int32_t issuerLength) override;

  const clTbsCertificate& Tbs() const { return m_tbs; }

 private:
  // A single attribute: *served is false for a number the single slots do
  // not serve; data null when the value is absent.
  struct Value {
    bool served = false;
    const uint8_t* data = nullptr;
    int32_t length = 0;
  };
  Value Single(int32_t number) const;
  // A list attribute's list, or null for another number.
  const fwList* List(int32_t number) const;

  const clTrustedCaLookup& m_trustedCa;
  clTbsCertificate m_tbs;
  clDerReader m_reader;
};
