// WTLS certificates: the parser over every identifier type, the attribute
// slots and the signature checks, on certificates assembled by
// der_writer.py and signed in raw RSA.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "crypto/clCertVerifier.h"
#include "crypto/clFactory.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "tests/crypto/cert/cert_test_util.h"

using certtest::Bytes;
using certtest::CertTest;
using certtest::Crafted;

namespace {

// Unix seconds for 2026-01-01 00:00:00 UTC; kNotAfter is 2036-12-31 23:59:00 UTC. Tests that
// expect CL_OK without calling SetNow need a clock between the two.
constexpr int64_t kNotBefore = 1767225600;  // as der_writer.py writes them
constexpr int64_t kNotAfter = 2114380740;

auto NewWtls() { return certtest::NewObject<IWtlsCertificate>(CL_CLSID_WTLS_CERTIFICATE); }

// Asks for the size, then fetches that many bytes. A slot without a value reports size 0 with
// CL_OK, but GetAttribute on it fails with CL_E_WTLS_NO_VALUE, so the fetch is skipped. The checks
// are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
std::string Value(IWtlsCertificate* c, int32_t n) {
  uint32_t size = 0;
  EXPECT_EQ(c->GetAttributeSize(n, &size), CL_OK);
  std::string v(size, '\0');
  if (size) {
    EXPECT_EQ(c->GetAttribute(n, reinterpret_cast<uint8_t*>(v.data()), size, &size), CL_OK);
  }
  return v;
}

// FindWtls is a free function, so tests hand it the issuer file through this global. Empty means
// no issuer is filed.
std::string g_issuerPath;
fwResult NoX509(const clX509Name&, char*, int32_t) { return CL_E_NOT_FOUND; }
fwResult FindWtls(const clWtlsIdentifier& id, char* path, int32_t size) {
  // Only the text identifier "WTLS CA" is filed.
  if (g_issuerPath.empty() || id.type != CL_WTLS_ID_TEXT || std::strcmp(id.text.Text(), "WTLS CA") != 0)
    return CL_E_NOT_FOUND;
  // The size bounds the write, terminator included, so it must be positive and large enough for
  // the whole path.
  std::snprintf(path, size_t(size), "%s", g_issuerPath.c_str());
  return CL_OK;
}
const clTrustedCaLookup kWtlsIssuer = {NoX509, FindWtls, certtest::ReadFileAlloc};

}  // namespace

class WtlsCertificates : public CertTest {};

TEST_F(WtlsCertificates, ParsesEveryIdentifierType) {
  Crafted& c = Crafted::Get();
  // issuerType is compared even for files that must not parse, which shows how far the parser got:
  // w_latin1 is refused after its issuer was already typed as text. subjectType counts only where
  // parses is true.
  struct Case {
    const char* file;
    bool parses;
    int32_t issuerType, subjectType;
  } cases[] = {
      {"w_ca.wtls", true, CL_WTLS_ID_TEXT, CL_WTLS_ID_TEXT},
      {"w_leaf.wtls", true, CL_WTLS_ID_TEXT, CL_WTLS_ID_BINARY},
      {"w_keyhash.wtls", true, CL_WTLS_ID_KEY_HASH_SHA, CL_WTLS_ID_X509_NAME},
      {"w_x509name.wtls", true, CL_WTLS_ID_X509_NAME, CL_WTLS_ID_TEXT},
      {"w_bad_version.wtls", false, 0, 0},
      {"w_bad_alg.wtls", false, 0, 0},
      {"w_null_issuer.wtls", false, CL_WTLS_ID_NULL, 0},
      {"w_latin1.wtls", false, CL_WTLS_ID_TEXT, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    Bytes b = c.File(k.file);
    clWtlsCertData d;
    EXPECT_EQ(d.Parse(b.data(), int32_t(b.size())), k.parses ? 1 : 0);
    EXPECT_EQ(d.issuer.type, k.issuerType);
    if (k.parses) {
      EXPECT_EQ(d.subject.type, k.subjectType);
      EXPECT_EQ(d.notBefore, uint32_t(kNotBefore));
      EXPECT_EQ(d.notAfter, uint32_t(kNotAfter));
      // What is signed is everything before the signature's two-byte length. In a 200-byte file
      // with a 128-byte signature that is 200 - 2 - 128 = 70 bytes.
      EXPECT_EQ(d.signedLength, int32_t(b.size()) - 2 - d.signature.length);
    }
    auto cert = NewWtls();
    EXPECT_EQ(cert->Load(b.data(), int32_t(b.size())), k.parses ? CL_OK : CL_E_WTLS_PARSE);
    // Without an issuer lookup this covers the format and the validity period, not the signature.
    EXPECT_EQ(cl_VerifyWtls(b.data(), int32_t(b.size()), nullptr, nullptr), k.parses ? CL_OK : CL_E_WTLS_PARSE);
  }
  // The key hash identifier takes 21 bytes; notBefore follows at once.
  Bytes kh = c.File("w_keyhash.wtls");
  clWtlsCertData d;
  ASSERT_EQ(d.Parse(kh.data(), int32_t(kh.size())), 1);
  EXPECT_EQ(d.issuer.keyHash.length, 20);
  EXPECT_EQ(d.issuer.keyHash.data[19], 19);
  // Two octets precede the issuer, so notBefore sits big-endian at offsets 23 to 26: 69 55 B9 00
  // gives 1767225600. The casts keep the shifts unsigned.
  EXPECT_EQ(uint32_t(kh[2 + 21]) << 24 | uint32_t(kh[2 + 22]) << 16 | uint32_t(kh[2 + 23]) << 8 | kh[2 + 24],
            d.notBefore);

  // Every prefix fails to parse, in bounds.
  Bytes full = c.File("w_leaf.wtls");
  // Runs from the empty input to one byte short; the full length is left out because it parses.
  for (size_t n = 0; n < full.size(); ++n) {
    std::unique_ptr<uint8_t[]> part(new uint8_t[n + 1]);
    std::memcpy(part.get(), full.data(), n);
    clWtlsCertData p;
    EXPECT_EQ(p.Parse(part.get(), int32_t(n)), 0) << n;
  }
}

TEST_F(WtlsCertificates, AttributeSlots) {
  Crafted& c = Crafted::Get();
  auto cert = NewWtls();
  Bytes ca = c.File("w_ca.wtls");
  ASSERT_EQ(cert->Load(ca.data(), int32_t(ca.size())), CL_OK);
  auto fields = c.Fields("w_ca");
  EXPECT_EQ(Value(cert.get(), 27), "WTLS CA");
  EXPECT_EQ(Value(cert.get(), 30), std::string(fields["subject"].begin(), fields["subject"].end()));
  EXPECT_EQ(Value(cert.get(), 32), std::string(fields["modulus"].begin(), fields["modulus"].end()));
  // The explicit length 3 is needed because a plain C string would end at the embedded zero. The
  // bytes are the exponent 65537.
  EXPECT_EQ(Value(cert.get(), 31), std::string("\x01\x00\x01", 3));
  uint32_t n = 0;
  ASSERT_EQ(cert->GetNumber(26, &n), CL_OK);
  EXPECT_EQ(n, 1u);
  ASSERT_EQ(cert->GetNumber(28, &n), CL_OK);
  EXPECT_EQ(n, uint32_t(kNotBefore));
  ASSERT_EQ(cert->GetNumber(29, &n), CL_OK);
  EXPECT_EQ(n, uint32_t(kNotAfter));
  int32_t type = 0;
  ASSERT_EQ(cert->GetCertificateType(&type), CL_OK);
  EXPECT_EQ(type, 3);
  uint8_t buffer[8];
  uint32_t size = 0;
  EXPECT_EQ(cert->GetNumber(27, &n), CL_E_WTLS_UNKNOWN_ATTRIBUTE);
  // Number slots and byte slots do not mix: 28 is served by GetNumber alone, 27 by the attribute
  // calls alone.
  EXPECT_EQ(cert->GetAttribute(28, buffer, 8, &size), CL_E_WTLS_UNKNOWN_ATTRIBUTE);
  EXPECT_EQ(cert->GetAttributeSize(25, &size), CL_E_WTLS_UNKNOWN_ATTRIBUTE);
  // "WTLS CA" takes 7 bytes without a terminator, so 6 are too few, and the needed size is still
  // reported.
  EXPECT_EQ(cert->GetAttribute(27, buffer, 6, &size), CL_E_WTLS_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 7u);

  // A binary issuer identifier has no text.
  Bytes kh = c.File("w_keyhash.wtls");
  ASSERT_EQ(cert->Load(kh.data(), int32_t(kh.size())), CL_OK);
  EXPECT_EQ(cert->GetAttribute(27, buffer, 8, &size), CL_E_WTLS_NO_VALUE);
  ASSERT_EQ(cert->GetAttributeSize(27, &size), CL_OK);
  EXPECT_EQ(size, 0u);
}

TEST_F(WtlsCertificates, SignatureChecks) {
  Crafted& c = Crafted::Get();
  const Bytes ca = c.File("w_ca.wtls");
  // Both certificates must be in their period: an expired subject and an expired issuer each give
  // CL_E_EXPIRED. An issuer that does not parse is reported as CL_E_WTLS_PARSE.
  struct Case {
    const char* file;
    const char* issuer;
    fwResult result;
  } cases[] = {
      {"w_leaf.wtls", "w_ca.wtls", CL_OK},          // SHA-1 DigestInfo and digest
      {"w_leaf_bare.wtls", "w_ca.wtls", CL_OK},     // the digest alone
      {"w_leaf_garbage.wtls", "w_ca.wtls", CL_E_SIGNATURE_MISMATCH},
      {"w_leaf_other.wtls", "w_ca.wtls", CL_E_SIGNATURE_MISMATCH},
      {"w_ca.wtls", "w_ca.wtls", CL_OK},
      {"w_expired_leaf.wtls", "w_ca.wtls", CL_E_EXPIRED},  // the subject's own period counts
      {"w_leaf.wtls", "w_ca_expired.wtls", CL_E_EXPIRED},
      {"w_leaf.wtls", "w_bad_alg.wtls", CL_E_WTLS_PARSE},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.file) + " by " + k.issuer);
    Bytes s = c.File(k.file), i = c.File(k.issuer);
    auto cert = NewWtls();
    EXPECT_EQ(cert->VerifyWithIssuer(s.data(), int32_t(s.size()), i.data(), int32_t(i.size())), k.result);
  }
  auto cert = NewWtls();
  // An empty subject counts as a missing value, not as a parse error.
  EXPECT_EQ(cert->VerifyWithIssuer(nullptr, 0, ca.data(), int32_t(ca.size())), CL_E_WTLS_NO_VALUE);
  EXPECT_EQ(cert->VerifyAgainstTrustedCa(nullptr, 0), CL_E_WTLS_NO_VALUE);

  // Against the trusted CA through the issuer lookup.
  Bytes leaf = c.File("w_leaf.wtls");
  // This object comes from the factory and does not use kWtlsIssuer, so no issuer is found for the
  // leaf.
  EXPECT_EQ(cert->VerifyAgainstTrustedCa(leaf.data(), int32_t(leaf.size())), CL_E_NOT_FOUND);
  g_issuerPath = c.Path("w_ca.wtls");
  // Built directly instead of by the factory so that it can be given the test's own lookup. The
  // path comes back filled on success and stays empty when the signature does not match.
  auto anchored = certtest::Hold(new clWtlsCertificate(kWtlsIssuer));
  fwString path;
  EXPECT_EQ(anchored->VerifyAgainstTrustedCaPath(leaf.data(), int32_t(leaf.size()), &path), CL_OK);
  EXPECT_STREQ(path.GetString(), g_issuerPath.c_str());
  fwString none;
  Bytes garbage = c.File("w_leaf_garbage.wtls");
  EXPECT_EQ(anchored->VerifyAgainstTrustedCaPath(garbage.data(), int32_t(garbage.size()), &none),
            CL_E_SIGNATURE_MISMATCH);
  EXPECT_EQ(none.GetLength(), 0);
  Bytes keyhash = c.File("w_keyhash.wtls");
  // The issuer here is a key hash, which FindWtls turns down although a CA file is set.
  EXPECT_EQ(anchored->VerifyAgainstTrustedCa(keyhash.data(), int32_t(keyhash.size())), CL_E_NOT_FOUND);
  g_issuerPath.clear();
}

// Both ends of the period are inclusive and exact to the second: 23:59:00 on the last day passes,
// 23:59:01 is expired.
TEST_F(WtlsCertificates, PeriodEdges) {
  Bytes leaf = Crafted::Get().File("w_leaf.wtls");
  struct Case {
    int64_t now;
    fwResult result;
  } cases[] = {
      {kNotAfter, CL_OK}, {kNotAfter + 1, CL_E_EXPIRED}, {kNotBefore, CL_OK}, {kNotBefore - 1, CL_E_EXPIRED}};
  for (const Case& k : cases) {
    certtest::SetNow(k.now);
    EXPECT_EQ(cl_VerifyWtls(leaf.data(), int32_t(leaf.size()), nullptr, nullptr), k.result) << k.now;
  }
}
