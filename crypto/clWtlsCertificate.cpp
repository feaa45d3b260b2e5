/*
 * Serves the fields of a parsed WTLS certificate by attribute number and passes verification on to
 * the certificate verifier. Load fills the record that the number and byte getters read, so it
 * comes before them. The verify methods work on the bytes handed to them and never look at that
 * record, so they need no Load.
 */
#include "crypto/clWtlsCertificate.h"

#include <cstring>

#include "crypto/clCertVerifier.h"

// The member is a reference, so the lookup it is bound to must outlive this object.
clWtlsCertificate::clWtlsCertificate() : m_trustedCa(cl_TrustedCaStoreLookup()) {}

fwResult clWtlsCertificate::Load(const uint8_t* bytes, int32_t length) {
  return m_data.Parse(bytes, length) ? CL_OK : CL_E_WTLS_PARSE;
}

fwResult clWtlsCertificate::GetCertificateType(int32_t* type) {
  if (!type) return CL_E_WTLS_NO_VALUE;
  *type = 3;
  return CL_OK;
}

fwResult clWtlsCertificate::GetNumber(int32_t number, uint32_t* value) {
  uint32_t v;
  switch (number) {
    case CL_WTLS_ATTR_VERSION:
      v = uint32_t(m_data.version);
      break;
    case CL_WTLS_ATTR_NOT_BEFORE:
      v = m_data.notBefore;
      break;
    case CL_WTLS_ATTR_NOT_AFTER:
      v = m_data.notAfter;
      break;
    default:
      return CL_E_WTLS_UNKNOWN_ATTRIBUTE;
  }
  // Checked after the number, so an unknown attribute is reported as such even with a null value
  // pointer.
  if (!value) return CL_E_WTLS_NO_VALUE;
  *value = v;
  return CL_OK;
}

// A null result with served true means the number is known but the name is not of text type. Both
// getters rely on this to tell an absent value from an unknown number.
const clDerText* clWtlsCertificate::Value(int32_t number, bool* served) const {
  *served = true;
  switch (number) {
    case CL_WTLS_ATTR_ISSUER_TEXT:
      return m_data.issuer.type == CL_WTLS_ID_TEXT ? &m_data.issuer.text : nullptr;
    case CL_WTLS_ATTR_SUBJECT_TEXT:
      return m_data.subject.type == CL_WTLS_ID_TEXT ? &m_data.subject.text : nullptr;
    case CL_WTLS_ATTR_EXPONENT:
      return &m_data.exponent;
    case CL_WTLS_ATTR_MODULUS:
      return &m_data.modulus;
    default:
      *served = false;
      return nullptr;
  }
}

fwResult clWtlsCertificate::GetAttributeSize(int32_t number, uint32_t* size) {
  bool served = false;
  const clDerText* v = Value(number, &served);
  if (!served) return CL_E_WTLS_UNKNOWN_ATTRIBUTE;
  if (!size) return CL_E_WTLS_NO_VALUE;
  *size = (v && v->data) ? uint32_t(v->length) : 0;
  return CL_OK;
}

fwResult clWtlsCertificate::GetAttribute(int32_t number, uint8_t* buffer, uint32_t bufferSize, uint32_t* size) {
  bool served = false;
  const clDerText* v = Value(number, &served);
  if (!served) return CL_E_WTLS_UNKNOWN_ATTRIBUTE;
  if (!v || !v->data || !size) return CL_E_WTLS_NO_VALUE;
  *size = uint32_t(v->length);
  // The size is already written here, so a caller can retry with enough room: a 128-byte modulus
  // and a 64-byte buffer give size 128 and this error.
  if (bufferSize < uint32_t(v->length)) return CL_E_WTLS_BUFFER_TOO_SMALL;
  // An empty value succeeds without a buffer.
  if (v->length) {
    if (!buffer) return CL_E_WTLS_NO_VALUE;
    std::memcpy(buffer, v->data, size_t(v->length));
  }
  return CL_OK;
}

fwResult clWtlsCertificate::VerifyAgainstTrustedCa(const uint8_t* bytes, int32_t length) {
  if (!bytes) return CL_E_WTLS_NO_VALUE;
  return cl_VerifyWtls(bytes, length, &m_trustedCa, nullptr);
}

fwResult clWtlsCertificate::VerifyAgainstTrustedCaPath(const uint8_t* bytes, int32_t length, fwString* path) {
  if (!bytes) return CL_E_WTLS_NO_VALUE;
  return cl_VerifyWtls(bytes, length, &m_trustedCa, path);
}

fwResult clWtlsCertificate::VerifyWithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer,
                                             int32_t issuerLength) {
  if (!bytes || !issuer) return CL_E_WTLS_NO_VALUE;
  // The caller supplies the issuer here, so the trusted-CA lookup is not passed on.
  return cl_VerifyWtlsSignature(bytes, length, issuer, issuerLength);
}
