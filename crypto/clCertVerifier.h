// The certificate checks: validity periods and their time texts, the X.509
// and WTLS signature checks, the chain-link check and the check against the
// issuer that the trusted-CA store holds. The certificate objects and the
// certificate stores call these; they keep no state and parse the bytes they
// are given. Run on the engine's UI thread.
#pragma once

#include <cstdint>

#include "crypto/clDer.h"
#include "framework/fwResult.h"

class fwString;
class clWtlsIdentifier;

// How the checks reach the trusted-CA store: the stored certificate filed
// under an issuer, and the whole file read into a new engine-heap block.
struct clTrustedCaLookup {
  // Writes the path of the X.509 certificate filed under the issuer name
  // (at most pathSize bytes with the zero byte); CL_OK or CL_E_NOT_FOUND.
  fwResult (*findX509File)(const clX509Name& issuer, char* path, int32_t pathSize);
  // The same for a WTLS certificate filed under the issuer identifier.
  fwResult (*findWtlsFile)(const clWtlsIdentifier& issuer, char* path, int32_t pathSize);
  // Reads a whole file into a new block (fw_Alloc; the caller frees it with
  // fw_Free); CL_OK or CL_E_NOT_FOUND.
  fwResult (*readFileAlloc)(const char* path, uint8_t** bytes, int32_t* length);
};
// The lookup over the trusted-CA file store (clCertFileStore.h), which the
// certificate objects check against unless they are made with another.
const clTrustedCaLookup& cl_TrustedCaStoreLookup();

// One certificate parsed for a check: the signed bytes located, the TBS
// walked, the extensions (version above 1) and the outer signature read.
struct clParsedCertificate {
  clDerReader reader;
  clTbsCertificate tbs;
  clExtensionSet extensions;
  clSignatureValue signature;
  int32_t tbsOffset = 0;
  int32_t tbsLength = 0;
};

// Parses a whole Certificate for a check and tests the subject's validity
// period: FW_FAIL when it does not parse, CL_E_SIGNED_BYTES_MISSING,
// CL_E_EXPIRED, else CL_OK.
fwResult cl_ParseForCheck(const uint8_t* bytes, int32_t length, clParsedCertificate* out);

// The whole check of one certificate: format and validity, and with a
// trusted-CA lookup (null: no issuer check) the signature against the
// issuer filed there, whose path is then appended to `path` (when given) on
// success.
fwResult cl_VerifyX509(const uint8_t* bytes, int32_t length, const clTrustedCaLookup* trustedCa, fwString* path);
// A chain link: the subject against the given issuer, which must be a
// certificate authority (CL_E_ISSUER_NOT_CA otherwise).
fwResult cl_VerifyX509WithIssuer(const uint8_t* bytes, int32_t length, const uint8_t* issuer, int32_t issuerLength);
// Whether a parsed issuer may sign for others: extensions read, within its
// validity period, version 3 with basicConstraints cA TRUE and keyCertSign
// when keyUsage is present.
bool cl_IsCertificateAuthority(const uint8_t* bytes, int32_t length);
// The RSA signature of the subject with MD5 or SHA-1 under the issuer's key.
// Other algorithms fail with CL_E_SIGNATURE_MISMATCH.
fwResult cl_VerifyX509Signature(const clTbsCertificate& issuer, const clTbsCertificate& subject,
                                const clSignatureValue& signature, const uint8_t* signedBytes, int32_t signedLength);

// 1 when now lies in the period, else 0 (also when a time is missing or
// shorter than ten digits).
int cl_CheckValidity(const char* notBefore, const char* notAfter);
// A minute count that orders time texts YYMMDDhhmm (365-day years; YY 50-99
// are 1950-1999, 00-49 are 2000-2049).
uint32_t cl_TimeTextToMinutes(const char* text);
// The current date and time (UTC) as ten digits YYMMDDhhmm; `text` holds at
// least 11 bytes.
void cl_FormatNow(char* text);

// WTLS: the whole check (format, version, validity; with a trusted-CA
// lookup the signature against the issuer filed there).
fwResult cl_VerifyWtls(const uint8_t* bytes, int32_t length, const clTrustedCaLookup* trustedCa, fwString* path);
// WTLS: the subject's signature under the issuer's key; both validity
// periods must hold now.
fwResult cl_VerifyWtlsSignature(const uint8_t* subject, int32_t subjectLength, const uint8_t* issuer,
                                int32_t issuerLength);
