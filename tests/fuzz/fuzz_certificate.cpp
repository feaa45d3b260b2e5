// The certificate readers over arbitrary bytes, each given exactly the
// input's length in a block of that size (the address sanitizer sees any
// read past it). FUZZ_CERT_ENTRY picks the reader: 0 the Certificate walk
// with its signed-bytes locator, 1 the [3] extensions, 2 the outer
// signature, 3 the WTLS certificate parser, 4 the certificate stores'
// index readers (the input as an index file).
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "crypto/clCertIndex.h"
#include "crypto/clDer.h"
#include "crypto/clWtlsCertificate.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 20) return 0;
  auto* exact = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (size) std::memcpy(exact, data, size);
  const int32_t n = int32_t(size);
  clDerReader reader;
#if FUZZ_CERT_ENTRY == 0
  clTbsCertificate tbs;
  int32_t consumed = 0;
  if (reader.ParseCertificate(exact, n, &tbs, &consumed) == CL_OK && (consumed < 1 || consumed > n)) fuzz::Fail();
  // Walking again into the same handlers keeps them consistent.
  reader.ParseCertificate(exact, n, &tbs, &consumed);
  const clPublicKeyInfo& key = tbs.publicKey;
  if (key.modulusLength < 0 || key.modulusPosition + key.modulusLength > key.key.length) fuzz::Fail();
  if (key.exponentLength < 0 || key.exponentPosition + key.exponentLength > key.key.length) fuzz::Fail();
  int32_t offset = 0, length = 0;
  if (reader.LocateTbs(exact, n, &offset, &length) == CL_OK && offset + length > n) fuzz::Fail();
#elif FUZZ_CERT_ENTRY == 1
  clExtensionSet set;
  int32_t consumed = 0;
  if (reader.ReadExtensions(exact, n, &set, &consumed) == CL_OK && consumed > n) fuzz::Fail();
#elif FUZZ_CERT_ENTRY == 2
  clSignatureValue value;
  int32_t consumed = 0;
  if (fw_Succeeded(reader.ReadSignature(exact, n, &value, &consumed)) &&
      (consumed > n || value.signature.length > n))
    fuzz::Fail();
#elif FUZZ_CERT_ENTRY == 4
  (void)reader;
  cl_WalkIndex(exact, n, [&](const uint8_t* record, int32_t length) {
    if (record < exact || record + length > exact + n) fuzz::Fail();
    clX509Name name;
    clWtlsIdentifier id;
    char path[CL_PATH_BUFFER];
    if (cl_ParseX509Record(record, length, &name, path, sizeof path) && std::strlen(path) >= sizeof path) fuzz::Fail();
    cl_ParseWtlsRecord(record, length, &id, path, sizeof path);
    return true;
  });
#else
  clWtlsCertData cert;
  if (cert.Parse(exact, n) && (cert.signedLength > n || cert.modulus.length > n)) fuzz::Fail();
  cert.Parse(exact, n);  // a second parse replaces field by field
#endif
  std::free(exact);
  return 0;
}
