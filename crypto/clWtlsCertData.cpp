// The WTLS certificate parser (clWtlsCertData, clWtlsIdentifier).
#include "crypto/clWtlsCertificate.h"

namespace {

// The casts come before the shifts because a plain byte promotes to signed int, where moving a set
// top bit up by 24 would overflow.
uint32_t BigEndian32(const uint8_t* b) {
  return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
}

// A 2-byte length and that many bytes, copied; 1 with the bytes used, or 0.
int ReadCounted(const uint8_t* bytes, int32_t length, clDerText* out, int32_t* used) {
  if (length < 2) return 0;
  const int32_t n = (int32_t(bytes[0]) << 8) | bytes[1];
  // Comparing against what is left after the prefix keeps the copy inside the input. For 00 03 01
  // 00 01 with length 5, n is 3, which just fits, and used becomes 5.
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

// Each type has its own layout after the type byte, and used tells Parse how far to advance. It is
// written only on success.
int clWtlsCertData::ParseIdentifier(const uint8_t* bytes, int32_t length, clWtlsIdentifier* id, int32_t* used) {
  if (!bytes || !id || !used || length < 1) return 0;
  id->type = bytes[0];
  switch (bytes[0]) {
    case CL_WTLS_ID_TEXT: {
      // The four bytes are the type, the two-byte character set and a one-byte text length. 0x006A
      // is 106, kCharacterSetUtf8, the one set accepted.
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
      // A key hash has no length byte: its size is fixed, so 21 bytes are used in all.
      if (length < 1 + clWtlsIdentifier::kKeyHashSize || !id->keyHash.Set(bytes + 1, clWtlsIdentifier::kKeyHashSize))
        return 0;
      *used = 1 + clWtlsIdentifier::kKeyHashSize;
      return 1;
    // Type 0 also lands here, so a certificate with a null issuer or subject does not parse.
    default:
      id->type = CL_WTLS_ID_NULL;
      return 0;
  }
}

int clWtlsCertData::ParsePublicKey(const uint8_t* bytes, int32_t length, int32_t* used) {
  int32_t a = 0, b = 0;
  if (!ReadCounted(bytes, length, &exponent, &a)) return 0;
  // The modulus starts where the exponent ended, so a must be known first.
  if (!ReadCounted(bytes + a, length - a, &modulus, &b)) return 0;
  *used = a + b;
  return 1;
}

int clWtlsCertData::ParseSignature(const uint8_t* bytes, int32_t length, int32_t* used) {
  return ReadCounted(bytes, length, &signature, used);
}

// Fields have no fixed offsets: pos moves on by what each part used, and each helper gets only the
// remaining length.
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
  // Set before the signature is read, so it counts everything ahead of it. With two 5-byte text
  // names, a 3-byte exponent and a 128-byte modulus: 2 + 9 + 8 + 9 + 2 + 5 + 130 = 165.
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
