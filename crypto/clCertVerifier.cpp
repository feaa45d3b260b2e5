/*
 * Checks X.509 and WTLS certificates by parsing their bytes, testing the validity period against
 * the clock and verifying the RSA signature with an issuer's key. The issuer is either given by
 * the caller or fetched through a lookup table of three functions: find a path by issuer, then
 * read the file at that path. X.509 times are texts turned into minute counts for comparison,
 * while WTLS times are compared directly as numbers. Nothing is kept between calls: parsed data,
 * keys and file blocks live in locals that free themselves on each return path.
 */
#include "crypto/clCertVerifier.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "crypto/clCertFileStore.h"
#include "crypto/clHash.h"
#include "crypto/clRsa.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/fwWrappers.h"

namespace {

// The trusted-CA file store: the certificate filed under the issuer's name
// (its subject) or identifier, and its file.
fwResult StoreX509File(const clX509Name& issuer, char* path, int32_t size) {
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  int32_t length = 0;
  // An empty path counts as not found even when the store reports success, so a caller never goes
  // on to read a file without a name.
  return store && store->FindX509File(issuer, path, size, &length) && path[0] ? CL_OK : CL_E_NOT_FOUND;
}
fwResult StoreWtlsFile(const clWtlsIdentifier& issuer, char* path, int32_t size) {
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  int32_t length = 0;
  return store && store->FindWtlsFile(issuer, path, size, &length) && path[0] ? CL_OK : CL_E_NOT_FOUND;
}
fwResult StoreFile(const char* path, uint8_t** bytes, int32_t* length) {
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  return store && store->ReadFileAlloc(path, bytes, length) ? CL_OK : CL_E_NOT_FOUND;
}

// The order must follow the fields of clTrustedCaLookup. The first two functions have different
// parameter types, so swapping them would not compile.
const clTrustedCaLookup kTrustedCaStore = {StoreX509File, StoreWtlsFile, StoreFile};

constexpr int32_t kPathSize = 128;

// An engine-heap block freed at the end of the scope.
struct HeapBlock {
  uint8_t* p = nullptr;
  ~HeapBlock() {
    if (p) fw_Free(p);
  }
};

struct HashDeleter {
  void operator()(IHash* h) const { delete h; }
};

// The digest of the bytes with the class's one-shot operation; false when
// the digest object cannot be had.
bool Digest(fwClassId hashClass, const uint8_t* bytes, int32_t length, uint8_t* out) {
  std::unique_ptr<IHash, HashDeleter> hash(cl_CreateHash(hashClass));
  if (!hash) return false;
  return fw_Succeeded(hash->Digest(bytes, length, out));
}

// The issuer's RSA key in a new RSA object, or null.
std::unique_ptr<clRsa> RsaKey(const uint8_t* modulus, int32_t modulusLength, const uint8_t* exponent,
                              int32_t exponentLength) {
  // A certificate whose key fields were not filled ends here, before an RSA object is made.
  // Callers report the null result as a signature mismatch.
  if (!modulus || !exponent || modulusLength < 1 || exponentLength < 1) return nullptr;
  std::unique_ptr<clRsa> rsa(cl_CreateRsa(CL_CLSID_RSA));
  if (!rsa) return nullptr;
  if (fw_Failed(rsa->SetPadding(CL_RSA_PADDING_PKCS1)) ||
      fw_Failed(rsa->SetAttribute(CL_RSA_N, modulus, modulusLength)) ||
      fw_Failed(rsa->SetAttribute(CL_RSA_E, exponent, exponentLength)))
    return nullptr;
  return rsa;
}

// Tests digits only, not whether month or day make sense. The loop stops at the first other
// character, so a shorter text ends at its zero byte and nothing behind it is read.
bool TimeUsable(const char* text) {
  if (!text) return false;
  for (int i = 0; i < 10; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

int32_t TwoDigits(const char* text) {
  // Copied out because fw_Atoi would otherwise run on into the digits that follow.
  const char digits[3] = {text[0], text[1], 0};
  return fw_Atoi(digits);
}

uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

}  // namespace

const clTrustedCaLookup& cl_TrustedCaStoreLookup() { return kTrustedCaStore; }

// ------------------------------------------------------------ time

uint32_t cl_TimeTextToMinutes(const char* text) {
  // An unusable text gives 0. cl_CheckValidity tests its texts first, so it does not compare this
  // 0 as if it were a time.
  if (!TimeUsable(text)) return 0;
  // GeneralizedTime (YYYYMMDDHHMM...) has at least 14 digits in a row, where
  // UTCTime (YYMMDDHHMM[SS]) has 12 at most.
  int32_t digits = 0;
  while (digits < 14 && text[digits] >= '0' && text[digits] <= '9') ++digits;
  int32_t year;
  if (digits >= 14) {
    year = TwoDigits(text) * 100 + TwoDigits(text + 2);
    // Skips the century so that both forms have the month at offset 2. In 20240301123000Z the year
    // is 20 * 100 + 24, and text then starts at 240301.
    text += 2;
  } else {
    // UTCTime: 50-99 are 1950-1999, 00-49 are 2000-2049.
    const int32_t yy = TwoDigits(text);
    year = yy >= 50 ? 1900 + yy : 2000 + yy;
  }
  const int32_t mm = TwoDigits(text + 2);
  const int32_t dd = TwoDigits(text + 4);
  const int32_t hh = TwoDigits(text + 6);
  const int32_t mi = TwoDigits(text + 8);
  const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
  static const int32_t kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int32_t before = 0;
  // Sums the days of the full months before mm. The bound of 12 keeps the table index in range
  // when the text holds a month such as 99.
  for (int32_t m = 1; m < mm && m <= 12; ++m) before += (m == 2 && leap) ? 29 : kMonthDays[m - 1];
  // Days count from 1, so one day of 24 hours is taken off. For 2403011230 the year is 2024 and
  // before is 31 + 29 = 60, giving ((1 + 60) * 24 + 12 - 24) * 60 + 30 = 87150 minutes, plus 2024
  // * 525600, in all 1063901550. The sum is made in 64 bits because a four-digit year can pass the
  // 32-bit range.
  const int64_t minutes = (int64_t(dd + before) * 24 + hh - 24) * 60 + mi + int64_t(year) * 525600;
  // Years past 8171 do not fit: they are the latest time there is.
  return minutes > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(minutes);
}

void cl_FormatNow(char* text) {
  if (!text) return;
  fwDateTime date = {};
  fw_SecondsToLocalDate(Now(), &date);
  char digits[64];
  // The month is counted from 0, hence the 1 added. A year field of 124 gives 24. The buffer is
  // larger than the ten digits needed, so wider numbers are not written straight into the caller's
  // text.
  std::snprintf(digits, sizeof digits, "%02d%02d%02d%02d%02d", (date.year - 100) % 100, date.month + 1, date.day,
                date.hour, date.minute);
  std::memcpy(text, digits, 10);
  text[10] = 0;
}

int cl_CheckValidity(const char* notBefore, const char* notAfter) {
  if (!TimeUsable(notBefore) || !TimeUsable(notAfter)) return 0;
  char now[16];
  cl_FormatNow(now);
  // The current time goes through the same text form and conversion as the limits, so all three
  // counts are on one scale.
  const uint32_t n = cl_TimeTextToMinutes(now);
  // Both ends belong to the period. Seconds are not looked at, so the last minute counts in full.
  return cl_TimeTextToMinutes(notBefore) <= n && n <= cl_TimeTextToMinutes(notAfter) ? 1 : 0;
}

// ------------------------------------------------------------ X.509

fwResult cl_ParseForCheck(const uint8_t* bytes, int32_t length, clParsedCertificate* c) {
  // Only this call yields the offset and length of the signed bytes. The signature covers the
  // encoded bytes themselves, so they are taken from the input and not rebuilt from parsed fields.
  if (fw_Failed(c->reader.LocateTbs(bytes, length, &c->tbsOffset, &c->tbsLength))) return FW_FAIL;
  int32_t position = 0;
  if (fw_Failed(c->reader.ParseCertificate(bytes, length, &c->tbs, &position))) return FW_FAIL;
  // The encoded version starts at 0 for version 1, which has no extensions. Position must move
  // past them, or ReadSignature would start at the wrong place.
  if (c->tbs.version.version > 0) {
    int32_t used = 0;
    if (fw_Failed(c->reader.ReadExtensions(bytes + position, length - position, &c->extensions, &used)))
      return FW_FAIL;
    position += used;
  }
  int32_t unused = 0;
  if (fw_Failed(c->reader.ReadSignature(bytes + position, length - position, &c->signature, &unused)))
    return FW_FAIL;
  // The signed part lies inside an outer sequence with its own header, so a located offset is
  // above 0.
  if (c->tbsOffset <= 0 || c->tbsLength <= 0) return CL_E_SIGNED_BYTES_MISSING;
  // Tested last: an expiry result means that the whole structure was read and the output is
  // filled.
  if (!cl_CheckValidity(c->tbs.validity.notBefore.Text(), c->tbs.validity.notAfter.Text())) return CL_E_EXPIRED;
  return CL_OK;
}

// The caller must pass exactly the signed part of the subject, not the whole certificate. The
// period is tested here as well because this function can be called without cl_ParseForCheck, and
// it has its own result code.
fwResult cl_VerifyX509Signature(const clTbsCertificate& issuer, const clTbsCertificate& subject,
                                const clSignatureValue& signature, const uint8_t* signedBytes, int32_t signedLength) {
  if (!cl_CheckValidity(subject.validity.notBefore.Text(), subject.validity.notAfter.Text()))
    return CL_E_EXPIRED_AT_SIGNATURE;
  fwClassId hashClass;
  int32_t digestSize;
  if (signature.code == CL_ALG_MD5_RSA) {
    hashClass = CL_CLSID_MD5;
    digestSize = 16;
  } else if (signature.code == CL_ALG_SHA1_RSA) {
    hashClass = CL_CLSID_SHA1ALT;
    digestSize = 20;
  } else if (signature.code == CL_ALG_SHA256_RSA) {
    hashClass = CL_CLSID_SHA256;
    digestSize = 32;
  } else {
    return CL_E_SIGNATURE_MISMATCH;  // no algorithm this check can examine
  }
  // Sized for the longest of the three digests; digestSize tells VerifyDigest how many bytes
  // count.
  uint8_t digest[32] = {};
  if (!Digest(hashClass, signedBytes, signedLength, digest)) return CL_FAIL;
  const clPublicKeyInfo& key = issuer.publicKey;
  if (key.keyType != CL_KEY_RSA) return CL_E_SIGNATURE_MISMATCH;
  std::unique_ptr<clRsa> rsa = RsaKey(key.Modulus(), key.modulusLength, key.Exponent(), key.exponentLength);
  if (!rsa || !signature.signature.data) return CL_E_SIGNATURE_MISMATCH;
  fwResult r = rsa->VerifyDigest(hashClass, digest, digestSize, signature.signature.data, signature.signature.length);
  // Compared with CL_OK itself, so any other code, even one that is not a failure, is a mismatch.
  if (r != CL_OK) return CL_E_SIGNATURE_MISMATCH;
  // MD5 signatures can be forged (colliding certificates): a sound one is
  // still reported, so that the user is asked as for any certificate error.
  return signature.code == CL_ALG_MD5_RSA ? CL_E_SIGNATURE_MISMATCH : CL_OK;
}

bool cl_IsCertificateAuthority(const uint8_t* bytes, int32_t length) {
  clParsedCertificate ca;
  int32_t position = 0;
  if (fw_Failed(ca.reader.ParseCertificate(bytes, length, &ca.tbs, &position))) return false;
  // The encoded value 2 is version 3, the version that brought in extensions; without
  // basicConstraints no authority could be shown.
  if (ca.tbs.version.version != 2) return false;
  int32_t used = 0;
  if (ca.reader.ReadExtensions(bytes + position, length - position, &ca.extensions, &used) != CL_OK)
    return false;
  if (!cl_CheckValidity(ca.tbs.validity.notBefore.Text(), ca.tbs.validity.notAfter.Text())) return false;
  const clExtensionSet& e = ca.extensions;
  if (!e.basicConstraints.present || !e.basicConstraints.certificateAuthority) return false;
  // Without a keyUsage extension the certificate is not restricted, so basicConstraints alone
  // decides. When it is present, keyCertSign must be set.
  return !e.keyUsage.present || e.keyUsage.keyCertSign;
}

fwResult cl_VerifyX509WithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer, int32_t issuerLength) {
  if (!bytes || length < 1 || !issuer || issuerLength < 1) return CL_E_BAD_ENCODING;
  clParsedCertificate subject;
  // The subject comes first, so its parse or expiry error is returned before the issuer is looked
  // at.
  fwResult r = cl_ParseForCheck(bytes, length, &subject);
  if (fw_Failed(r)) return r;
  clTbsCertificate issuerTbs;
  clDerReader reader;
  int32_t consumed = 0;
  if (fw_Failed(reader.ParseCertificate(issuer, issuerLength, &issuerTbs, &consumed))) return FW_FAIL;
  // This parses the issuer again by itself and also covers its validity period, so an expired
  // issuer gives CL_E_ISSUER_NOT_CA too.
  if (!cl_IsCertificateAuthority(issuer, issuerLength)) return CL_E_ISSUER_NOT_CA;
  return cl_VerifyX509Signature(issuerTbs, subject.tbs, subject.signature, bytes + subject.tbsOffset,
                                subject.tbsLength);
}

fwResult cl_VerifyX509(const uint8_t* bytes, int32_t length, const clTrustedCaLookup* trustedCa, fwString* path) {
  if (!bytes || length < 1) return CL_E_BAD_ENCODING;
  clParsedCertificate subject;
  fwResult r = cl_ParseForCheck(bytes, length, &subject);
  if (fw_Failed(r)) return r;
  // Without a lookup the result speaks for format and period only; no signature has been checked.
  if (!trustedCa) return CL_OK;

  char filePath[kPathSize] = {};
  if (fw_Failed(trustedCa->findX509File(subject.tbs.issuer, filePath, kPathSize))) return CL_E_NOT_FOUND;
  // Ends the path within the buffer whatever the lookup wrote.
  filePath[kPathSize - 1] = 0;
  HeapBlock issuer;
  int32_t issuerLength = 0;
  if (fw_Failed(trustedCa->readFileAlloc(filePath, &issuer.p, &issuerLength)) || !issuer.p || issuerLength < 1)
    return CL_E_NOT_FOUND;
  clTbsCertificate issuerTbs;
  clDerReader reader;
  int32_t consumed = 0;
  reader.ParseCertificate(issuer.p, issuerLength, &issuerTbs, &consumed);  // a trust anchor is taken as it is
  r = cl_VerifyX509Signature(issuerTbs, subject.tbs, subject.signature, bytes + subject.tbsOffset,
                             subject.tbsLength);
  // Append adds to what the string already holds, so a caller wanting only this path passes an
  // empty one. On failure it stays unchanged.
  if (fw_Succeeded(r) && path) path->Append(filePath);
  return r;
}

// ------------------------------------------------------------ WTLS

fwResult cl_VerifyWtlsSignature(const uint8_t* subjectBytes, int32_t subjectLength, const uint8_t* issuerBytes,
                                int32_t issuerLength) {
  clWtlsCertData subject, issuer;
  if (!subjectBytes || !issuerBytes || !subject.Parse(subjectBytes, subjectLength) ||
      !issuer.Parse(issuerBytes, issuerLength))
    return CL_E_WTLS_PARSE;
  const uint32_t now = Now();
  // The issuer's period is tested before the subject's, and both give the same code, so the caller
  // cannot tell which one ran out.
  if (now < issuer.notBefore || now > issuer.notAfter) return CL_E_EXPIRED;
  if (now < subject.notBefore || now > subject.notAfter) return CL_E_EXPIRED;
  if (subject.signatureAlgorithm != 2) return CL_E_UNSUPPORTED_SIGNATURE;

  uint8_t digest[20] = {};
  // The signed part starts at the first byte of a WTLS certificate, so only its length is needed,
  // where X.509 also needs an offset.
  if (!Digest(CL_CLSID_SHA1ALT, subjectBytes, subject.signedLength, digest)) return CL_FAIL;
  std::unique_ptr<clRsa> rsa =
      RsaKey(issuer.modulus.data, issuer.modulus.length, issuer.exponent.data, issuer.exponent.length);
  if (!rsa || !subject.signature.data || subject.signature.length < 1) return CL_E_SIGNATURE_MISMATCH;
  const int32_t k = rsa->Key().ModulusBytes();
  // A signature cannot be longer than the modulus. For a 128-byte modulus, 129 bytes are refused
  // before the RSA call.
  if (k < 1 || subject.signature.length > k) return CL_E_SIGNATURE_MISMATCH;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(k)]());
  if (!data) return CL_FAIL;
  // Starts at -1 so that neither accepted length matches unless Verify sets it.
  int32_t n = -1;
  if (fw_Failed(rsa->Verify(subject.signature.data, data.get(), subject.signature.length, &n)))
    return CL_E_SIGNATURE_MISMATCH;
  // The type 1 block holds exactly the digest, or SHA-1's DigestInfo and the
  // digest.
  static const uint8_t kSha1DigestInfo[] = {0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E,
                                            0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};
  const int32_t p = int32_t(sizeof kSha1DigestInfo);
  // The lengths must match exactly, so extra bytes are refused. A bare digest has n = 20; with the
  // 15-byte prefix n is 35, and the digest is compared from offset 15.
  if (n == 20 && std::memcmp(data.get(), digest, 20) == 0) return CL_OK;
  if (n == p + 20 && std::memcmp(data.get(), kSha1DigestInfo, size_t(p)) == 0 &&
      std::memcmp(data.get() + p, digest, 20) == 0)
    return CL_OK;
  return CL_E_SIGNATURE_MISMATCH;
}

fwResult cl_VerifyWtls(const uint8_t* bytes, int32_t length, const clTrustedCaLookup* trustedCa, fwString* path) {
  clWtlsCertData c;
  if (!bytes || !c.Parse(bytes, length)) return CL_E_WTLS_PARSE;
  if (c.version != 1) return CL_E_WTLS_VERSION;
  const uint32_t now = Now();
  // Tested here as well as in cl_VerifyWtlsSignature, since without a lookup that function is not
  // reached.
  if (now < c.notBefore || now > c.notAfter) return CL_E_EXPIRED;
  if (!trustedCa) return CL_OK;

  char filePath[kPathSize] = {};
  if (fw_Failed(trustedCa->findWtlsFile(c.issuer, filePath, kPathSize))) return CL_E_NOT_FOUND;
  filePath[kPathSize - 1] = 0;
  HeapBlock issuer;
  int32_t issuerLength = 0;
  if (fw_Failed(trustedCa->readFileAlloc(filePath, &issuer.p, &issuerLength)) || !issuer.p || issuerLength < 1)
    return CL_E_NOT_FOUND;
  // Takes the whole certificate and parses it again to find the signed length and signature. The
  // issuer block must live until this returns.
  fwResult r = cl_VerifyWtlsSignature(bytes, length, issuer.p, issuerLength);
  if (fw_Succeeded(r) && path) path->Append(filePath);
  return r;
}
