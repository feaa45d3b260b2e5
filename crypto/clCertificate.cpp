/*
 * Creates the certificate objects and serves one loaded certificate's fields by number. Load fills
 * m_tbs through m_reader, and the getters read only m_tbs: Single answers for numbers with one
 * value, List for those with several, and Copy applies one buffer rule to both. Load has to come
 * first, since before it the getters find empty fields. The three verification methods leave m_tbs
 * alone and pass their arguments on to the verifier functions.
 */
#include "crypto/clCertificate.h"

#include <cstring>
#include <new>

#include "crypto/clCertVerifier.h"
#include "crypto/clFactory.h"
#include "crypto/clWtlsCertificate.h"

fwResult cl_CreateCertificateObject(fwClassId id, IBase** out) {
  if (!out) return CL_E_NO_CLASS;
  *out = nullptr;
  if (id == CL_CLSID_CERTIFICATE)
    *out = new (std::nothrow) clCertificate();
  else if (id == CL_CLSID_WTLS_CERTIFICATE)
    *out = new (std::nothrow) clWtlsCertificate();
  // Exhausted memory and an unknown id both leave *out null and give the same code, so a caller
  // can't tell them apart.
  return *out ? CL_OK : CL_E_NO_CLASS;
}

clCertificate::clCertificate() : m_trustedCa(cl_TrustedCaStoreLookup()) {}

// Arguments are checked before m_tbs is cleared, so a null or empty input leaves the earlier
// certificate in place. A parse that fails later leaves only the fields read up to that point.
fwResult clCertificate::Load(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 1) return CL_E_BAD_ENCODING;
  // A second certificate must not add its Name lists to the first one's.
  m_tbs.Clear();
  int32_t consumed = 0;
  // The walk ends after the public key and the offset in consumed is dropped, so neither
  // extensions nor the signature value are read here.
  return m_reader.ParseCertificate(bytes, length, &m_tbs, &consumed);
}

fwResult clCertificate::GetSignatureAlgorithm(int32_t* code) {
  if (!code) return CL_E_BAD_ENCODING;
  *code = m_tbs.signature.code;
  // *code is written in both cases, so on this error it holds CL_ALG_NONE.
  return *code != CL_ALG_NONE ? CL_OK : CL_E_UNKNOWN_SIGNATURE_ALGORITHM;
}

fwResult clCertificate::GetVersion(void* reserved, int32_t* version) {
  if (reserved) return CL_E_UNKNOWN_ATTRIBUTE;
  if (!version) return CL_E_BAD_ENCODING;
  *version = m_tbs.version.version;
  return CL_OK;
}

clCertificate::Value clCertificate::Single(int32_t number) const {
  Value v;
  // Sets served even when the text has no data, which lets callers tell an absent value from a
  // number that is not theirs.
  auto text = [&v](const clDerText& t) {
    v.served = true;
    v.data = t.data;
    v.length = t.length;
  };
  auto name = [&](const clX509Name& n, int32_t field) {
    // The order must follow the attribute numbers: CL_CERT_SUBJECT_CN is 8, 8 - 4 gives index 4,
    // and CL_CERT_ISSUER_CN is 16, 16 - 12 gives 4 too.
    const clDerText* fields[] = {&n.country, &n.state, &n.locality, &n.organization, &n.commonName, &n.email};
    text(*fields[field]);
  };
  const clPublicKeyInfo& key = m_tbs.publicKey;
  switch (number) {
    case CL_CERT_SERIAL:
      text(m_tbs.serial.serial);
      break;
    case CL_CERT_NOT_BEFORE:
      text(m_tbs.validity.notBefore);
      break;
    case CL_CERT_NOT_AFTER:
      text(m_tbs.validity.notAfter);
      break;
    case CL_CERT_RSA_EXPONENT:
    case CL_CERT_RSA_MODULUS:
      v.served = true;
      if (key.key.data) {
        const bool modulus = number == CL_CERT_RSA_MODULUS;
        v.length = modulus ? key.modulusLength : key.exponentLength;
        // A zero length means the RSA key was not taken apart, so the value counts as absent.
        v.data = v.length ? (modulus ? key.Modulus() : key.Exponent()) : nullptr;
      }
      break;
    case CL_CERT_DSA_P:
      text(key.p);
      break;
    case CL_CERT_DSA_Q:
      text(key.q);
      break;
    case CL_CERT_DSA_G:
      text(key.g);
      break;
    case CL_CERT_DSA_Y:
      text(key.y);
      break;
    default:
      // These ranges stop at the email number; OU and DC lie just above and belong to List.
      if (number >= CL_CERT_SUBJECT_C && number <= CL_CERT_SUBJECT_EMAIL)
        name(m_tbs.subject, number - CL_CERT_SUBJECT_C);
      else if (number >= CL_CERT_ISSUER_C && number <= CL_CERT_ISSUER_EMAIL)
        name(m_tbs.issuer, number - CL_CERT_ISSUER_C);
      break;
  }
  return v;
}

const fwList* clCertificate::List(int32_t number) const {
  switch (number) {
    case CL_CERT_SUBJECT_OU:
      return &m_tbs.subject.organizationalUnits;
    case CL_CERT_SUBJECT_DC:
      return &m_tbs.subject.domainComponents;
    case CL_CERT_ISSUER_OU:
      return &m_tbs.issuer.organizationalUnits;
    case CL_CERT_ISSUER_DC:
      return &m_tbs.issuer.domainComponents;
    default:
      return nullptr;
  }
}

fwResult clCertificate::GetAttributeSize(int32_t number, uint32_t* size) {
  const Value v = Single(number);
  if (!v.served) return CL_E_UNKNOWN_ATTRIBUTE;
  if (!size) return CL_E_BAD_ENCODING;
  *size = v.data ? uint32_t(v.length) : 0;
  return CL_OK;
}

fwResult clCertificate::GetAttributeCount(int32_t number, uint32_t* count) {
  const fwList* list = List(number);
  if (!list) return CL_E_UNKNOWN_ATTRIBUTE;
  if (!count) return CL_E_BAD_ENCODING;
  *count = list->GetCount();
  return CL_OK;
}

namespace {

fwResult Copy(const uint8_t* data, int32_t length, uint8_t* buffer, uint32_t bufferSize, uint32_t* size) {
  if (!size) return CL_E_BAD_ENCODING;
  *size = uint32_t(length);
  // *size is already set, so a short buffer learns what it needs: 20 bytes into a buffer of 16
  // copies nothing and reports 20.
  if (bufferSize < uint32_t(length)) return CL_E_BUFFER_TOO_SMALL;
  if (!buffer && length) return CL_E_BAD_ENCODING;
  if (length) std::memcpy(buffer, data, size_t(length));
  return CL_OK;
}

}  // namespace

fwResult clCertificate::GetAttribute(int32_t number, uint8_t* buffer, uint32_t bufferSize, uint32_t* size) {
  const Value v = Single(number);
  if (!v.served) return CL_E_UNKNOWN_ATTRIBUTE;
  // Absence is an error here, while GetAttributeSize reports it as size 0 with CL_OK.
  if (!v.data) return CL_E_NO_VALUE;
  return Copy(v.data, v.length, buffer, bufferSize, size);
}

fwResult clCertificate::GetAttributeItemSize(int32_t number, int32_t index, uint32_t* size) {
  const fwList* list = List(number);
  if (!list) return CL_E_UNKNOWN_ATTRIBUTE;
  // The negative test comes first because the cast would turn -1 into a huge count.
  if (index < 0 || uint32_t(index) >= list->GetCount()) return CL_E_INDEX_OUT_OF_RANGE;
  if (!size) return CL_E_BAD_ENCODING;
  const clDerText* t = clX509Name::ListItem(*list, index);
  *size = (t && t->data) ? uint32_t(t->length) : 0;
  return CL_OK;
}

fwResult clCertificate::GetAttributeItem(int32_t number, int32_t index, uint8_t* buffer, uint32_t bufferSize,
                                         uint32_t* size) {
  const fwList* list = List(number);
  if (!list) return CL_E_UNKNOWN_ATTRIBUTE;
  if (index < 0 || uint32_t(index) >= list->GetCount()) return CL_E_INDEX_OUT_OF_RANGE;
  const clDerText* t = clX509Name::ListItem(*list, index);
  if (!t || !t->data) return CL_E_NO_VALUE;
  return Copy(t->data, t->length, buffer, bufferSize, size);
}

fwResult clCertificate::VerifyAgainstTrustedCa(const uint8_t* bytes, int32_t length) {
  return cl_VerifyX509(bytes, length, &m_trustedCa, nullptr);
}

fwResult clCertificate::VerifyAgainstTrustedCaPath(const uint8_t* bytes, int32_t length, fwString* path) {
  return cl_VerifyX509(bytes, length, &m_trustedCa, path);
}

fwResult clCertificate::VerifyWithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer,
                                         int32_t issuerLength) {
  return cl_VerifyX509WithIssuer(bytes, length, issuer, issuerLength);
}
