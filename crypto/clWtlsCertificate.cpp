#include "crypto/clWtlsCertificate.h"

#include <cstring>

#include "crypto/clCertVerifier.h"

namespace {

uint32_t BigEndian32(const uint8_t* b) {
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// A 2-byte length and that many bytes, copied; 1 with the bytes used, or 0.
int ReadCounted(const uint8_t* bytes, int32_t length, clDerText* out, int32_t* used) {
  if (length < 2) return 0;
  const int32_t n = (int32_t(bytes[0]) << 8) | bytes[1];
  if (n > length - 2) return 0;
  if (!out->Set(bytes + 2, n)) return 0;
  *used = 2 + n;
  return 1;
}

}  // namespace

void clWtlsIdentifier::Clear() {
  text.Free();
  binary.Free();
  keyHash.Free();
  x509Name.Free();
}

int clWtlsCertData::ParseIdentifier(const uint8_t* bytes, int32_t length, clWtlsIdentifier* id, int32_t* used) {
  if (!bytes || !id || !used || length < 1) return 0;
  id->type = bytes[0];
  switch (bytes[0]) {
    case CL_WTLS_ID_TEXT: {
      if (length < 4 || bytes[1] != 0x00 || bytes[2] != 0x6A) return 0;
      id->characterSet = clWtlsIdentifier::kCharacterSetUtf8;
      const int32_t n = bytes[3];
      if (n > length - 4 || !id->text.Set(bytes + 4, n)) return 0;
      *used = 4 + n;
      return 1;
    }
    case CL_WTLS_ID_BINARY:
    case CL_WTLS_ID_X509_NAME: {
      if (length < 2) return 0;
      const int32_t n = bytes[1];
      clDerText& field = bytes[0] == CL_WTLS_ID_BINARY ? id->binary : id->x509Name;
      if (n > length - 2 || !field.Set(bytes + 2, n)) return 0;
      *used = 2 + n;
      return 1;
    }
    case CL_WTLS_ID_KEY_HASH_SHA:
      if (length < 1 + clWtlsIdentifier::kKeyHashSize || !id->keyHash.Set(bytes + 1, clWtlsIdentifier::kKeyHashSize))
        return 0;
      *used = 1 + clWtlsIdentifier::kKeyHashSize;
      return 1;
    default:
      id->type = CL_WTLS_ID_NULL;
      return 0;
  }
}

int clWtlsCertData::ParsePublicKey(const uint8_t* bytes, int32_t length, int32_t* used) {
  int32_t a = 0, b = 0;
  if (!ReadCounted(bytes, length, &exponent, &a)) return 0;
  if (!ReadCounted(bytes + a, length - a, &modulus, &b)) return 0;
  *used = a + b;
  return 1;
}

int clWtlsCertData::ParseSignature(const uint8_t* bytes, int32_t length, int32_t* used) {
  return ReadCounted(bytes, length, &signature, used);
}

int clWtlsCertData::Parse(const uint8_t* bytes, int32_t length) {
  if (!bytes || length < 2) return 0;
  if (bytes[0] != 1 || bytes[1] != 2) return 0;
  version = bytes[0];
  signatureAlgorithm = bytes[1];
  int32_t pos = 2, used = 0;
  if (!ParseIdentifier(bytes + pos, length - pos, &issuer, &used)) return 0;
  pos += used;
  if (length - pos < 8) return 0;
  notBefore = BigEndian32(bytes + pos);
  notAfter = BigEndian32(bytes + pos + 4);
  pos += 8;
  if (!ParseIdentifier(bytes + pos, length - pos, &subject, &used)) return 0;
  pos += used;
  if (length - pos < 2 || bytes[pos] != 2 || bytes[pos + 1] != 0) return 0;
  publicKeyType = bytes[pos];
  parameterSpecifier = bytes[pos + 1];
  pos += 2;
  if (!ParsePublicKey(bytes + pos, length - pos, &used)) return 0;
  pos += used;
  signedLength = pos;
  return ParseSignature(bytes + pos, length - pos, &used);
}

void clWtlsCertData::Clear() {
  issuer.Clear();
  subject.Clear();
  exponent.Free();
  modulus.Free();
  signature.Free();
}

// ------------------------------------------------------------ the object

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
  if (!value) return CL_E_WTLS_NO_VALUE;
  *value = v;
  return CL_OK;
}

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
  if (bufferSize < uint32_t(v->length)) return CL_E_WTLS_BUFFER_TOO_SMALL;
  if (v->length) {
    if (!buffer) return CL_E_WTLS_NO_VALUE;
    std::memcpy(buffer, v->data, size_t(v->length));
  }
  return CL_OK;
}

fwResult clWtlsCertificate::VerifyAgainstTrustedCa(const uint8_t* bytes, int32_t length) {
  if (!bytes) return CL_E_WTLS_NO_VALUE;
  return cl_VerifyWtls(bytes, length, true, nullptr);
}

fwResult clWtlsCertificate::VerifyAgainstTrustedCaPath(const uint8_t* bytes, int32_t length, fwString* path) {
  if (!bytes) return CL_E_WTLS_NO_VALUE;
  return cl_VerifyWtls(bytes, length, true, path);
}

fwResult clWtlsCertificate::VerifyWithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer,
                                             int32_t issuerLength) {
  if (!bytes || !issuer) return CL_E_WTLS_NO_VALUE;
  return cl_VerifyWtlsSignature(bytes, length, issuer, issuerLength);
}
