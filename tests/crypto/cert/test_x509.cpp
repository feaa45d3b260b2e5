// The DER reader, the X.509 certificate object and its checks, against
// certificates made by the openssl command and crafted ones (der_writer.py).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "crypto/clCertVerifier.h"
#include "crypto/clCertificate.h"
#include "crypto/clDer.h"
#include "crypto/clFactory.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/port/fwTime.h"
#include "tests/crypto/cert/cert_test_util.h"

using certtest::Bytes;
using certtest::CertTest;
using certtest::Crafted;
using certtest::OpenSslCerts;

namespace {

auto NewCertificate() { return certtest::NewObject<ICertificate>(CL_CLSID_CERTIFICATE); }

// The whole value of a single attribute ("" when absent).
std::string Attribute(ICertificate* c, int32_t n) {
  // The size query succeeds with 0 for an absent value, whereas GetAttribute would return
  // CL_E_NO_VALUE; hence the early return below. The fetched length goes to a separate variable so
  // that a disagreement between the two calls shows.
  uint32_t size = 0;
  EXPECT_EQ(c->GetAttributeSize(n, &size), CL_OK) << n;
  if (size == 0) return "";
  std::string v(size, '\0');
  uint32_t got = 0;
  EXPECT_EQ(c->GetAttribute(n, reinterpret_cast<uint8_t*>(v.data()), size, &got), CL_OK) << n;
  EXPECT_EQ(got, size);
  return v;
}

Bytes AttrBytes(ICertificate* c, int32_t n) {
  const std::string s = Attribute(c, n);
  return Bytes(s.begin(), s.end());
}

// Reads one value of a list slot such as 10 or 18. Callers check GetAttributeCount first, since an
// index past the end returns CL_E_INDEX_OUT_OF_RANGE and fails the expectations here.
std::string Item(ICertificate* c, int32_t n, int32_t i) {
  uint32_t size = 0;
  EXPECT_EQ(c->GetAttributeItemSize(n, i, &size), CL_OK);
  std::string v(size, '\0');
  EXPECT_EQ(c->GetAttributeItem(n, i, reinterpret_cast<uint8_t*>(v.data()), size, &size), CL_OK);
  return v;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Checks one chain link on raw DER, with the issuer held to the rules for a CA. The trusted CA
// route through kOneIssuer is more lenient about the issuer's version.
fwResult WithIssuer(const Bytes& subject, const Bytes& issuer) {
  return cl_VerifyX509WithIssuer(subject.data(), int32_t(subject.size()), issuer.data(), int32_t(issuer.size()));
}

// The issuer lookup the tests install: every issuer is the one file.
std::string g_x509IssuerPath;
// The name asked for is ignored, so the file a test puts in g_x509IssuerPath decides which key the
// signature is checked against. An empty path makes the lookup fail.
fwResult FindOne(const clX509Name&, char* path, int32_t size) {
  if (g_x509IssuerPath.empty()) return CL_E_NOT_FOUND;
  std::snprintf(path, size_t(size), "%s", g_x509IssuerPath.c_str());
  return CL_OK;
}
fwResult FindNoWtls(const clWtlsIdentifier&, char*, int32_t) { return CL_E_NOT_FOUND; }
// Order matters: the X.509 lookup, the WTLS lookup, then the function that reads the file found.
const clTrustedCaLookup kOneIssuer = {FindOne, FindNoWtls, certtest::ReadFileAlloc};

// "Dec 12 23:11:48 2026 GMT" as UTCTime "261212231148Z".
std::string UtcTimeOf(const std::string& openssl) {
  // Each name takes three characters, so a match's position divided by 3, plus 1, is the month:
  // "Dec" is at 33, giving 12.
  static const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  char mon[4] = {};
  int day = 0, h = 0, m = 0, s = 0, year = 0;
  // %3s plus the terminator just fits mon, and %d skips the extra blank before a one-digit day.
  // The trailing "GMT" is not read.
  std::sscanf(openssl.c_str(), "%3s %d %d:%d:%d %d", mon, &day, &h, &m, &s, &year);
  int month = int(std::string(kMonths).find(mon)) / 3 + 1;
  char out[64];
  // UTCTime holds two year digits, so 2026 becomes 26. The result can be compared only with
  // certificates whose dates lie before 2050.
  std::snprintf(out, sizeof out, "%02d%02d%02d%02d%02d%02dZ", year % 100, month, day, h, m, s);
  return out;
}

// Returns the text from after the first "key=" to the end of that line. In "serial=0A" plus a
// newline, p is 0 and e is 9, so 9 - 0 - 6 - 1 = 2 characters are taken. Without a closing newline
// substr stops at the end of the text. The match is case-sensitive.
std::string Field(const std::string& text, const std::string& key) {
  size_t p = text.find(key + "=");
  if (p == std::string::npos) return "";
  size_t e = text.find('\n', p);
  return text.substr(p + key.size() + 1, e - p - key.size() - 1);
}

}  // namespace

// ------------------------------------------------------------ primitives

TEST(DerReader, LengthsAndIdentifiers) {
  // The member used counts the octets of the length field itself. In 82 01 00 the low seven bits
  // announce two more octets, so three are used and the value is 1 * 256 + 0. Four value octets
  // are the limit: 85 is refused although its value would be 1. The indefinite form reads as
  // length 0, so the length alone does not reveal it.
  struct Case {
    Bytes bytes;
    fwResult result;
    int32_t used;
    uint32_t length;
  } cases[] = {
      {{0x05}, CL_OK, 1, 5},
      {{0x7F}, CL_OK, 1, 127},
      {{0x80}, CL_OK, 1, 0},  // indefinite form
      {{0x81, 0x80}, CL_OK, 2, 128},
      {{0x82, 0x01, 0x00}, CL_OK, 3, 256},
      {{0x84, 0x01, 0x02, 0x03, 0x04}, CL_OK, 5, 0x01020304},
      {{0x85, 0, 0, 0, 0, 1}, CL_E_BAD_LENGTH, 0, 0},
      {{0x82, 0x01}, CL_E_BAD_ENCODING, 0, 0},  // octets missing
  };
  for (const Case& c : cases) {
    int32_t used = 0;
    uint32_t length = 0;
    EXPECT_EQ(clDerReader::ReadLength(c.bytes.data(), int32_t(c.bytes.size()), &used, &length), c.result);
    // The outputs are compared on success only; callers should not rely on them after an error.
    if (c.result == CL_OK) {
      EXPECT_EQ(used, c.used);
      EXPECT_EQ(length, c.length);
    }
  }
  int32_t used = 0;
  clDerIdentifier id;
  // 0xBF is binary 10 1 11111: class 2, constructed, tag 31. DER uses 31 to announce a longer tag
  // number, but the reader takes this single octet and hands back 31 as it stands.
  const uint8_t zero = 0, high = 0xBF, seq = 0x30;
  EXPECT_EQ(clDerReader::ReadIdentifier(&zero, 1, &used, &id), CL_E_BAD_ENCODING);
  EXPECT_EQ(clDerReader::ReadIdentifier(&seq, 0, &used, &id), CL_E_BAD_ENCODING);
  EXPECT_EQ(clDerReader::ReadIdentifier(&seq, 1, nullptr, &id), CL_E_BAD_ENCODING);
  ASSERT_EQ(clDerReader::ReadIdentifier(&high, 1, &used, &id), CL_OK);
  EXPECT_EQ(used, 1);
  EXPECT_EQ(id.tagClass, 2);
  EXPECT_TRUE(id.constructed);
  EXPECT_EQ(id.tag, 31);
}

TEST(DerReader, RefusesShortAndNonUniversalCertificates) {
  clDerReader reader;
  clTbsCertificate tbs;
  int32_t consumed = -1;
  // A complete SEQUENCE of three bytes, refused because its length is in the short form. Real
  // certificates exceed 127 bytes and so use the long form.
  const Bytes shortForm = {0x30, 0x03, 0x02, 0x01, 0x01};
  EXPECT_EQ(reader.ParseCertificate(shortForm.data(), 5, &tbs, &consumed), CL_E_BAD_ENCODING);
  const Bytes context = {0xA0, 0x81, 0x80};
  EXPECT_EQ(reader.ParseCertificate(context.data(), 3, &tbs, &consumed), CL_E_BAD_ENCODING);
  EXPECT_EQ(reader.ParseCertificate(shortForm.data(), 5, nullptr, &consumed), CL_E_BAD_ENCODING);
  // A long-form length that promises more than the buffer holds.
  const Bytes truncated = {0x30, 0x82, 0x01, 0x00, 0x30};
  // The length 01 00 promises 256 bytes while one is left. This gives FW_FAIL, unlike the
  // malformed headers above, which give CL_E_BAD_ENCODING.
  EXPECT_EQ(reader.ParseCertificate(truncated.data(), 5, &tbs, &consumed), FW_FAIL);
}

TEST(DerReader, ExtensionsAndSignatureReaders) {
  clDerReader reader;
  // Inputs start at the [3] wrapper. On success consumed is the whole wrapper, 2 + 15 = 17 for the
  // extension that is not critical, yet 0 for an empty SEQUENCE. A flag of the wrong length is
  // refused as critical even on 55 1D 13, which is basicConstraints.
  struct Case {
    Bytes bytes;
    fwResult result;
    int32_t consumed;
  } cases[] = {
      // empty SEQUENCE: nothing read
      {{0xA3, 0x02, 0x30, 0x00}, CL_OK, 0},
      // unknown critical
      {{0xA3, 0x0F, 0x30, 0x0D, 0x30, 0x0B, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x01, 0x01, 0xFF, 0x04, 0x01, 0x00},
       CL_E_CRITICAL_EXTENSION, 0},
      // the same, not critical
      {{0xA3, 0x0F, 0x30, 0x0D, 0x30, 0x0B, 0x06, 0x03, 0x2A, 0x03, 0x04, 0x01, 0x01, 0x00, 0x04, 0x01, 0x00}, CL_OK,
       17},
      // critical flag of length 2
      {{0xA3, 0x10, 0x30, 0x0E, 0x30, 0x0C, 0x06, 0x03, 0x55, 0x1D, 0x13, 0x01, 0x02, 0x00, 0xFF, 0x04, 0x01, 0x00},
       CL_E_CRITICAL_EXTENSION, 0},
      // value not an OCTET STRING
      {{0xA3, 0x0A, 0x30, 0x08, 0x30, 0x06, 0x06, 0x01, 0x2A, 0x03, 0x01, 0x00}, CL_E_EXPECTED_OCTET_STRING, 0},
      // not under [3]
      {{0xA2, 0x02, 0x30, 0x00}, CL_E_BAD_ENCODING, 0},
      // an extension running past the input
      {{0xA3, 0x08, 0x30, 0x06, 0x30, 0x20, 0x06, 0x03, 0x55, 0x1D}, FW_FAIL, 0},
  };
  for (const Case& c : cases) {
    clExtensionSet set;
    // Starting at -1 keeps an output that was never written from passing as the expected 0.
    int32_t consumed = -1;
    EXPECT_EQ(reader.ReadExtensions(c.bytes.data(), int32_t(c.bytes.size()), &set, &consumed), c.result);
    if (c.result == CL_OK) {
      EXPECT_EQ(consumed, c.consumed);
    }
  }

  // The complete OID element for sha1WithRSAEncryption: tag, length 9 and nine content octets, 11
  // bytes in total.
  const Bytes sha1 = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05};
  // signatureAlgorithm holding the OID and, when the tail starts with it, NULL.
  auto outer = [&](const Bytes& tail) {
    Bytes b;
    b.push_back(0x30);
    // The SEQUENCE covers the OID and a leading NULL, but not the BIT STRING that follows. With
    // tail 05 00 the length is 11 + 2 + 0 = 13, with 05 01 00 it is 14, and with a tail starting
    // 03 it stays 11.
    b.push_back(uint8_t(sha1.size() + (!tail.empty() && tail[0] == 0x05 ? 2 + tail[1] : 0)));
    for (uint8_t x : sha1) b.push_back(x);
    for (uint8_t x : tail) b.push_back(x);
    return b;
  };
  // A first BIT STRING octet of zero is dropped, so 00 AB CD yields AB CD, while 07 AB is kept
  // whole. A missing or empty signature gives CL_S_SIGNATURE_INCOMPLETE rather than an error; such
  // a certificate fails later, when its signature is checked.
  struct SigCase {
    Bytes bytes;
    fwResult result;
    Bytes signature;
  } sigs[] = {
      {outer({0x05, 0x00, 0x03, 0x03, 0x00, 0xAB, 0xCD}), CL_OK, {0xAB, 0xCD}},
      {outer({0x05, 0x00, 0x03, 0x02, 0x07, 0xAB}), CL_OK, {0x07, 0xAB}},
      {outer({0x05, 0x00, 0x03, 0x00}), CL_S_SIGNATURE_INCOMPLETE, {}},
      {outer({0x05, 0x00}), CL_S_SIGNATURE_INCOMPLETE, {}},
      {outer({0x05, 0x01, 0x00, 0x03, 0x02, 0x00, 0x01}), CL_S_SIGNATURE_INCOMPLETE, {}},
      {outer({0x03, 0x02, 0x00, 0x01}), CL_E_EXPECTED_NULL, {}},
      {{0x31, 0x00}, CL_E_BAD_ENCODING, {}},
  };
  for (const SigCase& c : sigs) {
    clSignatureValue v;
    int32_t unused = 0;
    EXPECT_EQ(reader.ReadSignature(c.bytes.data(), int32_t(c.bytes.size()), &v, &unused), c.result);
    // Compared in the failing rows too: a refused input must leave the signature empty.
    EXPECT_EQ(Bytes(v.signature.data, v.signature.data + v.signature.length), c.signature);
  }
}

// ------------------------------------------------------------ OpenSSL

class OpenSslCertificates : public CertTest {};

TEST_F(OpenSslCertificates, AttributesMatchOpenSsl) {
  certtest::SetNow(0);  // openssl stamps its certificates with the real time
  OpenSslCerts& o = OpenSslCerts::Get();
  // The digest signs both the CA and the leaf. With caV3 false the CA is a version 1 certificate,
  // which changes the expected result of the chain link but not of the trusted CA check.
  struct Case {
    std::string name, ca;
    int caBits, bits;
    std::string digest;
    bool caV3;
    int32_t algorithm;
  } cases[] = {
      {"leaf_sha1_1024", "ca_sha1_1024", 1024, 1024, "sha1", true, 3},
      {"leaf_md5_2048", "ca_md5_2048", 2048, 2048, "md5", true, 2},
      {"leaf_v1ca", "ca_v1_1024", 1024, 1024, "sha1", false, 3},
      {"leaf_sha256_2048", "ca_sha256_2048", 2048, 2048, "sha256", true, CL_ALG_SHA256_RSA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The CA has to exist before Leaf is called, because the leaf is signed with its key.
    o.Ca(c.ca, c.caBits, c.digest, c.caV3);
    Bytes der = pktest::ReadFile(o.Leaf(c.name, c.ca, c.bits, c.digest));
    Bytes caDer = pktest::ReadFile(o.Der(c.ca));
    auto cert = NewCertificate();
    ASSERT_EQ(cert->Load(der.data(), int32_t(der.size())), CL_OK);

    const std::string text = pktest::Run("openssl x509 -in " + o.Pem(c.name) +
                                         " -noout -serial -dates -modulus -text -nameopt multiline");
    // Both sides are reduced to minimal form because the attribute keeps the zero octet DER puts
    // before a serial whose top bit is set. The next check makes sure that octet really is there.
    EXPECT_EQ(pktest::HexOf(pktest::Minimal(AttrBytes(cert.get(), 1))),
              pktest::HexOf(pktest::FromHexBytes(Field(text, "serial"))));
    EXPECT_EQ(Attribute(cert.get(), 1).substr(0, 1), std::string(1, '\0')) << "leading zero kept";
    EXPECT_EQ(Attribute(cert.get(), 2), UtcTimeOf(Field(text, "notBefore")));
    EXPECT_EQ(Attribute(cert.get(), 3), UtcTimeOf(Field(text, "notAfter")));
    // Compared without reduction: unlike the serial, the modulus is expected without its leading
    // zero.
    EXPECT_EQ(pktest::HexOf(AttrBytes(cert.get(), 21)), pktest::HexOf(pktest::FromHexBytes(Field(text, "Modulus"))));
    EXPECT_EQ(pktest::HexOf(AttrBytes(cert.get(), 20)), "010001");
    const std::string subject[] = {"KR", "Seoul", "Gangnam", "Corvane Test", c.name, c.name + "@example.org"};
    const std::string issuer[] = {"KR", "Seoul", "Gangnam", "Corvane Test", c.ca, c.ca + "@example.org"};
    // Subject names fill slots 4 to 9 and issuer names 12 to 17 in the same order, so a single
    // index serves both. The organizational units are lists, in slots 10 and 18, and are read by
    // item below.
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(Attribute(cert.get(), 4 + i), subject[i]);
      EXPECT_EQ(Attribute(cert.get(), 12 + i), issuer[i]);
    }
    for (int32_t list : {10, 18}) {
      uint32_t count = 0;
      ASSERT_EQ(cert->GetAttributeCount(list, &count), CL_OK);
      ASSERT_EQ(count, 2u);
      EXPECT_EQ(Item(cert.get(), list, 0), "Unit A");
      EXPECT_EQ(Item(cert.get(), list, 1), "Unit B");
    }
    int32_t version = -1, algorithm = -1;
    ASSERT_EQ(cert->GetVersion(nullptr, &version), CL_OK);
    // The certificate encodes version 3 as 2, while openssl prints the human number, hence the +
    // 1. The closing blank keeps a number from matching the start of a longer one.
    EXPECT_NE(text.find("Version: " + std::to_string(version + 1) + " "), std::string::npos) << version;
    EXPECT_EQ(cert->GetSignatureAlgorithm(&algorithm), CL_OK);
    EXPECT_EQ(algorithm, c.algorithm);

    // Checks: format and validity; the chain link (a v1 CA is no CA for a
    // chain link); against the trusted CA, taken as it is.
    EXPECT_EQ(cl_VerifyX509(der.data(), int32_t(der.size()), nullptr, nullptr), CL_OK);
    // A sound MD5 signature is reported all the same.
    const fwResult signature = c.digest == "md5" ? fwResult(CL_E_SIGNATURE_MISMATCH) : fwResult(CL_OK);
    // The issuer is judged before the signature result is reported: a version 1 CA gives
    // CL_E_ISSUER_NOT_CA although it did sign the leaf.
    EXPECT_EQ(cert->VerifyWithIssuer(der.data(), int32_t(der.size()), caDer.data(), int32_t(caDer.size())),
              c.caV3 ? signature : CL_E_ISSUER_NOT_CA);
    g_x509IssuerPath = o.Der(c.ca);
    auto anchored = certtest::Hold(new clCertificate(kOneIssuer));
    fwString path;
    // The version 1 CA is accepted here because the lookup supplied it. Only the signature result
    // remains, and the path is filled in only when that is CL_OK.
    EXPECT_EQ(anchored->VerifyAgainstTrustedCaPath(der.data(), int32_t(der.size()), &path), signature);
    EXPECT_STREQ(path.GetString(), signature == CL_OK ? g_x509IssuerPath.c_str() : "");
    // The factory's object does not use kOneIssuer, so it finds no issuer even though
    // g_x509IssuerPath is set.
    EXPECT_EQ(cert->VerifyAgainstTrustedCa(der.data(), int32_t(der.size())), CL_E_NOT_FOUND);
  }
}

TEST_F(OpenSslCertificates, DsaLeafUnderRsaCa) {
  certtest::SetNow(0);
  OpenSslCerts& o = OpenSslCerts::Get();
  o.Ca("ca_sha1_1024", 1024, "sha1", true);
  Bytes der = pktest::ReadFile(o.Leaf("leaf_dsa", "ca_sha1_1024", 0, "sha1"));
  Bytes caDer = pktest::ReadFile(o.Der("ca_sha1_1024"));
  auto cert = NewCertificate();
  ASSERT_EQ(cert->Load(der.data(), int32_t(der.size())), CL_OK);
  // Expected values come from openssl's own dump of the public key, so the DSA numbers are not
  // compared with this parser's reading of them.
  auto numbers = pktest::ParseOpenSslText(
      pktest::Run("openssl x509 -in " + o.Pem("leaf_dsa") + " -noout -pubkey | openssl pkey -pubin -noout -text"));
  auto attr = [&](int32_t n) {
    std::string s = Attribute(cert.get(), n);
    return pktest::HexOf(Bytes(s.begin(), s.end()));
  };
  EXPECT_EQ(attr(22), pktest::HexOf(numbers.at("P")));
  EXPECT_EQ(attr(23), pktest::HexOf(numbers.at("Q")));
  EXPECT_EQ(attr(24), pktest::HexOf(numbers.at("G")));
  // The public value may carry a leading zero octet in the attribute, so it is reduced before
  // comparing; P, Q and G are compared as they are.
  EXPECT_EQ(pktest::HexOf(pktest::Minimal(pktest::FromHexBytes(attr(25)))), pktest::HexOf(numbers.at("pub")));
  // The RSA modulus slot stays empty for a DSA key. The signature check below still passes, since
  // it uses the CA's RSA key and not the leaf's.
  EXPECT_EQ(attr(21), "");
  EXPECT_EQ(WithIssuer(der, caDer), CL_OK);
}

// ------------------------------------------------------------ crafted

class CraftedCertificates : public CertTest {};

TEST_F(CraftedCertificates, ChecksOfEveryCase) {
  Crafted& c = Crafted::Get();
  const Bytes ca = c.File("ca.der");
  // Three stages per file: Load, the check without an issuer, and the check as a link under
  // ca.der. Load is the most tolerant. crit_unknown.der and outer_nonull.der load but fail both
  // checks, and a bad signature shows up only in the last column.
  struct Case {
    const char* file;
    fwResult load, alone, withCa;
  } cases[] = {
      {"leaf_sha1.der", CL_OK, CL_OK, CL_OK},
      {"leaf_sha256.der", CL_OK, CL_OK, CL_OK},
      // A sound MD5 signature is still reported (collisions forge it).
      {"leaf_md5.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
      {"leaf_v1.der", CL_OK, CL_OK, CL_OK},
      {"names.der", CL_OK, CL_OK, CL_OK},
      {"noncrit_unknown.der", CL_OK, CL_OK, CL_OK},
      {"rsa_nonull.der", CL_OK, CL_OK, CL_OK},
      // Validity in GeneralizedTime, also after 2049 and in the year 9999.
      {"generalized.der", CL_OK, CL_OK, CL_OK},
      {"generalized_2050.der", CL_OK, CL_OK, CL_OK},
      {"generalized_9999.der", CL_OK, CL_OK, CL_OK},
      {"expired.der", CL_OK, CL_E_EXPIRED, CL_E_EXPIRED},
      {"sha256_tbs.der", CL_OK, CL_OK, CL_OK},
      // Signatures the check cannot examine fail: a bare SHA-256 digest
      // without its DigestInfo, MD2.
      {"sha256_outer.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
      {"md2.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
      {"unknown_noparam.der", CL_OK, CL_OK, CL_OK},
      {"crit_unknown.der", CL_OK, FW_FAIL, FW_FAIL},
      // Extensions are optional in version 3.
      {"v3_noext.der", CL_OK, CL_OK, CL_OK},
      {"empty_sig.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
      {"outer_nonull.der", CL_OK, FW_FAIL, FW_FAIL},
      // Forgeries with the CA's key and a signature of another key.
      {"forge_wrong_info.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
      {"forge_garbage.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
      {"forge_bare.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
      {"other_key.der", CL_OK, CL_OK, CL_E_SIGNATURE_MISMATCH},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file);
    Bytes der = c.File(k.file);
    auto cert = NewCertificate();
    EXPECT_EQ(cert->Load(der.data(), int32_t(der.size())), k.load);
    EXPECT_EQ(cl_VerifyX509(der.data(), int32_t(der.size()), nullptr, nullptr), k.alone);
    EXPECT_EQ(WithIssuer(der, ca), k.withCa);
  }
  // The signature algorithm codes as the TBS gives them.
  struct Alg {
    // unknown_noparam.der has no known algorithm code here, yet its signature verifies in the
    // table above, so the signature check does not depend on this code.
    const char* file;
    fwResult result;
    int32_t code;
  } algs[] = {{"leaf_md5.der", CL_OK, 2},
              {"md2.der", CL_OK, 4},
              {"leaf_sha256.der", CL_OK, CL_ALG_SHA256_RSA},
              {"unknown_noparam.der", CL_E_UNKNOWN_SIGNATURE_ALGORITHM, 0}};
  for (const Alg& a : algs) {
    Bytes der = c.File(a.file);
    auto cert = NewCertificate();
    cert->Load(der.data(), int32_t(der.size()));
    // The start value -1 proves that a failing call still writes the code, as 0.
    int32_t code = -1;
    EXPECT_EQ(cert->GetSignatureAlgorithm(&code), a.result) << a.file;
    EXPECT_EQ(code, a.code) << a.file;
  }
}

TEST_F(CraftedCertificates, IssuerOfAChainLinkMustBeACa) {
  Crafted& c = Crafted::Get();
  const Bytes leaf = c.File("leaf_sha1.der");
  // An expired issuer is reported as CL_E_ISSUER_NOT_CA, not as CL_E_EXPIRED, which is kept for
  // the subject's own period. Callers cannot tell from the code which CA condition failed.
  struct Case {
    const char* issuer;
    fwResult result;
  } cases[] = {
      {"ca.der", CL_OK},
      {"ca_v1.der", CL_E_ISSUER_NOT_CA},
      {"ca_nosign.der", CL_E_ISSUER_NOT_CA},
      {"ca_expired.der", CL_E_ISSUER_NOT_CA},
      {"leaf_sha1.der", CL_E_ISSUER_NOT_CA},
  };
  for (const Case& k : cases) EXPECT_EQ(WithIssuer(leaf, c.File(k.issuer)), k.result) << k.issuer;
  // A leaf signed by a leaf's key, the leaf given as its issuer.
  EXPECT_EQ(WithIssuer(c.File("leaf_of_leaf.der"), leaf), CL_E_ISSUER_NOT_CA);
  // Null or empty arguments.
  EXPECT_EQ(cl_VerifyX509WithIssuer(leaf.data(), 0, leaf.data(), int32_t(leaf.size())), CL_E_BAD_ENCODING);
  // A null pointer is refused even when the length beside it is not zero.
  EXPECT_EQ(cl_VerifyX509WithIssuer(leaf.data(), int32_t(leaf.size()), nullptr, 5), CL_E_BAD_ENCODING);
  // Against the trusted CA, a store anchor of version 1 is taken as it is.
  g_x509IssuerPath = c.Path("ca_v1.der");
  fwString path;
  // The text put in first shows that the path is appended to the caller's string and does not
  // replace it.
  path.Append("kept:");
  EXPECT_EQ(cl_VerifyX509(leaf.data(), int32_t(leaf.size()), &kOneIssuer, &path), CL_OK);
  EXPECT_EQ(std::string(path.GetString()), "kept:" + g_x509IssuerPath);
  // A signature that does not match appends nothing.
  fwString none;
  Bytes forged = c.File("forge_bare.der");
  EXPECT_EQ(cl_VerifyX509(forged.data(), int32_t(forged.size()), &kOneIssuer, &none), CL_E_SIGNATURE_MISMATCH);
  EXPECT_EQ(none.GetLength(), 0);
  g_x509IssuerPath.clear();
  // With the path cleared FindOne reports nothing found. The path argument may be null even when a
  // lookup is given.
  EXPECT_EQ(cl_VerifyX509(leaf.data(), int32_t(leaf.size()), &kOneIssuer, nullptr), CL_E_NOT_FOUND);
}

TEST_F(CraftedCertificates, NamesKeysAndVersions) {
  Crafted& c = Crafted::Get();
  Bytes der = c.File("names.der");
  auto fields = c.Fields("names");
  auto cert = NewCertificate();
  ASSERT_EQ(cert->Load(der.data(), int32_t(der.size())), CL_OK);
  EXPECT_EQ(Attribute(cert.get(), 8), Str(fields["cn"]));  // the second CN replaced the first
  EXPECT_EQ(Attribute(cert.get(), 16), Str(fields["cn"]));
  EXPECT_EQ(Attribute(cert.get(), 5), Str(fields["st"]));  // a BMPString kept as its bytes
  EXPECT_EQ(Attribute(cert.get(), 17), Str(fields["email"]));
  EXPECT_EQ(Attribute(cert.get(), 4), "");  // 2.5.4 is not countryName
  uint32_t count = 0;
  ASSERT_EQ(cert->GetAttributeCount(18, &count), CL_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(Item(cert.get(), 18, 0), Str(fields["ou0"]));
  EXPECT_EQ(Item(cert.get(), 18, 1), Str(fields["ou1"]));
  ASSERT_EQ(cert->GetAttributeCount(19, &count), CL_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(Item(cert.get(), 19, 0), Str(fields["dc0"]));

  // The other attributes: serialNumber by its dotted text, the two 2-byte
  // OIDs as records without texts.
  const clX509Name& issuer = static_cast<clCertificate*>(cert.get())->Tbs().issuer;
  // These entries belong to the certificate loaded now and must be checked before the later loads
  // replace it.
  ASSERT_EQ(issuer.others.GetCount(), 3u);
  EXPECT_STREQ(issuer.Other(0)->oidText.Text(), "2.5.4.5");
  EXPECT_STREQ(issuer.Other(0)->value.Text(), "SN-42");
  EXPECT_EQ(issuer.Other(1)->oidText.data, nullptr);
  EXPECT_EQ(issuer.Other(1)->value.data, nullptr);
  EXPECT_EQ(issuer.Other(2)->oidText.data, nullptr);

  // The attribute slots' codes.
  uint32_t size = 0;
  std::string cn = Attribute(cert.get(), 8);
  std::string buffer(cn.size(), '\0');
  // One byte less than the value needs. The call reports the full size and leaves the buffer
  // untouched: a value is never copied in part here.
  EXPECT_EQ(cert->GetAttribute(8, reinterpret_cast<uint8_t*>(buffer.data()), uint32_t(cn.size() - 1), &size),
            CL_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, cn.size());
  EXPECT_EQ(buffer, std::string(cn.size(), '\0'));
  // Two OU values have indexes 0 and 1, so 2 is the first one out of range.
  EXPECT_EQ(cert->GetAttributeItem(18, 2, reinterpret_cast<uint8_t*>(buffer.data()), 64, &size),
            CL_E_INDEX_OUT_OF_RANGE);
  EXPECT_EQ(cert->GetAttributeItemSize(18, 2, &size), CL_E_INDEX_OUT_OF_RANGE);
  // List slots and single slots have separate calls: 10 is a list and has no single size, 8 is
  // single and has no count or items. Slot 26 is not an X.509 slot.
  EXPECT_EQ(cert->GetAttributeSize(10, &size), CL_E_UNKNOWN_ATTRIBUTE);
  EXPECT_EQ(cert->GetAttributeSize(26, &size), CL_E_UNKNOWN_ATTRIBUTE);
  EXPECT_EQ(cert->GetAttributeCount(8, &count), CL_E_UNKNOWN_ATTRIBUTE);
  // The certificate has no DSA key. Fetching an absent value is an error, while asking for its
  // size succeeds with 0.
  EXPECT_EQ(cert->GetAttribute(22, reinterpret_cast<uint8_t*>(buffer.data()), 64, &size), CL_E_NO_VALUE);
  EXPECT_EQ(cert->GetAttributeItem(8, 0, reinterpret_cast<uint8_t*>(buffer.data()), 64, &size),
            CL_E_UNKNOWN_ATTRIBUTE);
  int32_t version = 0;
  // The first argument must be null; passing a pointer there is refused.
  EXPECT_EQ(cert->GetVersion(&version, &version), CL_E_UNKNOWN_ATTRIBUTE);
  ASSERT_EQ(cert->GetVersion(nullptr, &version), CL_OK);
  EXPECT_EQ(version, 2);

  // A second load replaces everything: the v1 leaf has no OU values and
  // starts with its serial.
  Bytes v1 = c.File("leaf_v1.der");
  ASSERT_EQ(cert->Load(v1.data(), int32_t(v1.size())), CL_OK);
  ASSERT_EQ(cert->GetVersion(nullptr, &version), CL_OK);
  EXPECT_EQ(version, 0);
  ASSERT_EQ(cert->GetAttributeCount(18, &count), CL_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(Attribute(cert.get(), 1), std::string("\x12", 1));

  // The serial keeps its leading zero; the modulus loses one; exponent 3.
  Bytes serialDer = c.File("leaf_serial.der");
  ASSERT_EQ(cert->Load(serialDer.data(), int32_t(serialDer.size())), CL_OK);
  EXPECT_EQ(Attribute(cert.get(), 1), Str(c.Fields("leaf_serial")["serial"]));
  EXPECT_EQ(Attribute(cert.get(), 20), std::string("\x03", 1));
  // A 1024-bit modulus is 128 bytes; the DER INTEGER has a 129th, the leading zero that keeps it
  // positive.
  EXPECT_EQ(Attribute(cert.get(), 21).size(), 128u);

  // rsaEncryption without NULL: the key type is RSA, the key is not read.
  Bytes noNull = c.File("rsa_nonull.der");
  ASSERT_EQ(cert->Load(noNull.data(), int32_t(noNull.size())), CL_OK);
  // Callers must not take the key type as proof that a key is present: it is set although exponent
  // and modulus are empty.
  EXPECT_EQ(static_cast<clCertificate*>(cert.get())->Tbs().publicKey.keyType, CL_KEY_RSA);
  EXPECT_EQ(Attribute(cert.get(), 20), "");
  EXPECT_EQ(Attribute(cert.get(), 21), "");

  // The crafted DSA key.
  Bytes dsa = c.File("dsa_leaf.der");
  auto dsaFields = c.Fields("dsa_leaf");
  ASSERT_EQ(cert->Load(dsa.data(), int32_t(dsa.size())), CL_OK);
  EXPECT_EQ(Attribute(cert.get(), 22), Str(dsaFields["p"]));
  EXPECT_EQ(Attribute(cert.get(), 23), Str(dsaFields["q"]));
  EXPECT_EQ(Attribute(cert.get(), 24), Str(dsaFields["g"]));
  EXPECT_EQ(Attribute(cert.get(), 25), Str(dsaFields["y"]));

  // GeneralizedTime: notAfter as the certificate gives it.
  Bytes gen = c.File("generalized.der");
  ASSERT_EQ(cert->Load(gen.data(), int32_t(gen.size())), CL_OK);
  // The two dates use different forms in one certificate, and each is returned as written: four
  // year digits for GeneralizedTime, two for UTCTime. Code that reads these slots has to handle
  // both.
  EXPECT_EQ(Attribute(cert.get(), 3), "20361231235900Z");
  EXPECT_EQ(Attribute(cert.get(), 2), "260101000000Z");
  EXPECT_EQ(Attribute(cert.get(), 8), "leaf.example");
}

TEST_F(CraftedCertificates, TbsAlgorithmHandlerReadsSha256) {
  clAlgorithmId id;
  // Content octets of sha256WithRSAEncryption, without tag and length; the last octet, 0B, tells
  // it from its neighbours. Passing 8 of the 9 cuts off exactly that octet.
  const uint8_t sha256[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x0B};
  EXPECT_EQ(id.OnTypedValue(0x06, sha256, 8, 0x05, nullptr, 0), CL_E_UNKNOWN_ALGORITHM);  // a truncated OID
  EXPECT_EQ(id.OnTypedValue(0x06, sha256, 9, 0x04, nullptr, 0), CL_E_BAD_FIELD);
  EXPECT_EQ(id.OnValue(0x02, sha256, 9), CL_E_BAD_FIELD);
  // The same object took three refused inputs, so this shows that none of them left a code behind.
  EXPECT_EQ(id.code, CL_ALG_NONE);
  EXPECT_EQ(id.OnTypedValue(0x06, sha256, 9, 0x05, nullptr, 0), CL_OK);
  EXPECT_EQ(id.code, CL_ALG_SHA256_RSA);
}

// Every prefix of every crafted certificate is read without reading past
// it (the sanitizer build watches), and fails or succeeds cleanly.
TEST_F(CraftedCertificates, TruncatedInputsStayInBounds) {
  Crafted& c = Crafted::Get();
  const Bytes ca = c.File("ca.der");
  for (const char* file : {"leaf_sha1.der", "names.der", "dsa_leaf.der", "crit_unknown.der"}) {
    const Bytes full = c.File(file);
    int loaded = 0;
    for (size_t n = 1; n < full.size(); ++n) {
      // The block is exactly n bytes long, so reading a single byte past the prefix is already
      // outside the allocation and visible to the sanitizer.
      std::unique_ptr<uint8_t[]> part(new uint8_t[n]);
      std::memcpy(part.get(), full.data(), n);
      auto cert = NewCertificate();
      if (cert->Load(part.get(), int32_t(n)) == CL_OK) ++loaded;
      // Any failure code will do here; what matters is that a cut certificate is never accepted.
      EXPECT_NE(cl_VerifyX509WithIssuer(part.get(), int32_t(n), ca.data(), int32_t(ca.size())), CL_OK) << n;
    }
    EXPECT_EQ(loaded, 0) << file;
  }
}

// ------------------------------------------------------------ time

class CertificateTime : public CertTest {};

TEST_F(CertificateTime, TimeTextsCountMinutes) {
  // A year counts as 365 days, 525600 minutes, leap or not. Days and hours are added on top: 31
  // December 1999 23:59 is day 365, so ((365 * 24) - 1) * 60 + 59 = 525599, one minute before the
  // year 2000 starts.
  auto years = [](int y) { return uint32_t(y) * 525600u; };
  // Two-digit years from 50 on mean 19xx and lower ones 20xx. Minutes are kept in 32 bits, which
  // run out during year 8171, so 9999 is held at UINT32_MAX instead of wrapping to an early time.
  struct Case {
    const char* text;
    uint32_t minutes;
  } cases[] = {
      {"9912312359", years(1999) + ((31 + 334) * 24 - 1) * 60 + 59},
      {"5001010000", years(1950) + 0},
      {"4901010000", years(2049) + 0},
      {"0003010000", years(2000) + ((1 + 60) * 24 - 24) * 60},  // 2000 is a leap year
      {"2103010000", years(2021) + ((1 + 59) * 24 - 24) * 60},
      {"2402291230", years(2024) + ((29 + 31) * 24 + 12 - 24) * 60 + 30},
      // GeneralizedTime: four-digit years, past 2049; years that do not
      // fit are the latest time there is.
      {"20500101000000Z", years(2050)},
      {"19491231235959Z", years(1949) + ((31 + 334) * 24 - 1) * 60 + 59},
      {"99991231235959Z", UINT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(cl_TimeTextToMinutes(c.text), c.minutes) << c.text;
  // As plain text "99..." would sort after "00..."; in minutes 1999 comes before 2000, which the
  // validity check relies on.
  EXPECT_LT(cl_TimeTextToMinutes("9912312359"), cl_TimeTextToMinutes("0001010000"));
  EXPECT_LT(cl_TimeTextToMinutes("6001010000"), cl_TimeTextToMinutes("9901010000"));
}

TEST_F(CertificateTime, NowIsUtcInEveryZone) {
  const char* saved = std::getenv("TZ");
  // Copied at once, because the setenv calls below may invalidate the pointer getenv returned.
  const std::string keep = saved ? saved : "";
  for (const char* zone : {"KST-9", "EST5EDT", "UTC0"}) {
    // POSIX zone signs are reversed: KST-9 is nine hours ahead of UTC. At the moment set below it
    // is already 1 February there, so using local time would change the formatted date.
    setenv("TZ", zone, 1);
    tzset();
    fw_ResetTimeZone();
    certtest::SetNow(certtest::Utc(2027, 1, 31, 23, 59, 30));
    char now[16];
    cl_FormatNow(now);
    // The seconds are dropped, so 23:59:30 reads as 23:59, and validity is decided to the minute.
    EXPECT_STREQ(now, "2701312359") << zone;
    // Valid to the current minute passes; one minute before fails.
    EXPECT_EQ(cl_CheckValidity("2701010000Z", "2701312359Z"), 1) << zone;
    // A period starting in the current minute has begun: both ends are inclusive.
    EXPECT_EQ(cl_CheckValidity("2701312359Z", "2712312359Z"), 1) << zone;
    EXPECT_EQ(cl_CheckValidity("2701010000Z", "2701312358Z"), 0) << zone;
    EXPECT_EQ(cl_CheckValidity("2702010000Z", "2712312359Z"), 0) << zone;
  }
  if (saved)
    setenv("TZ", keep.c_str(), 1);
  else
    unsetenv("TZ");
  // The restored variable takes effect only after tzset, and the framework's zone is reset with it
  // so that later tests do not run in the last zone of the loop.
  tzset();
  fw_ResetTimeZone();
  // Missing and short times are outside every period.
  EXPECT_EQ(cl_CheckValidity(nullptr, "2712312359Z"), 0);
  // Eight digits lack the minutes. Such a text makes the check fail instead of being filled up
  // with zeros.
  EXPECT_EQ(cl_CheckValidity("2701010000Z", "27123123"), 0);
  EXPECT_EQ(cl_CheckValidity("27010100", "2712312359Z"), 0);
}

TEST_F(CertificateTime, LeafOutsideItsPeriodFails) {
  Crafted& c = Crafted::Get();
  const Bytes leaf = c.File("leaf_sha1.der");  // 2026-01-01 .. 2036-12-31 23:59
  const Bytes ca = c.File("ca.der");
  certtest::SetNow(certtest::Utc(2036, 12, 31, 23, 59, 59));
  // The last minute is valid to its final second, unlike a WTLS period, which is compared in
  // seconds.
  EXPECT_EQ(WithIssuer(leaf, ca), CL_OK);
  // Years count 365 days, so the last day of a leap year (2036) still
  // orders before 1 January 00:00-23:59 of the next; a day later it is past.
  certtest::SetNow(certtest::Utc(2037, 1, 2, 0, 0));
  // 31 December 2036 23:59 counts as 366 * 1440 - 1 = 527039 minutes into 2036, the same as 1439
  // into 2037. 2 January 00:00 is minute 1440, the first one past the period.
  EXPECT_EQ(cl_VerifyX509(leaf.data(), int32_t(leaf.size()), nullptr, nullptr), CL_E_EXPIRED);
  // One minute before the leaf's period begins.
  certtest::SetNow(certtest::Utc(2025, 12, 31, 23, 59));
  EXPECT_EQ(WithIssuer(leaf, ca), CL_E_EXPIRED);
}

TEST(CertificateFactory, MakesBothCertificateClasses) {
  for (fwClassId id : {CL_CLSID_CERTIFICATE, CL_CLSID_WTLS_CERTIFICATE}) {
    IBase* obj = nullptr;
    ASSERT_EQ(cl_CreateObject(id, &obj), CL_OK);
    ASSERT_NE(obj, nullptr);
    // Both classes come back as IBase, so dynamic_cast is what shows that the class id picked the
    // right one.
    if (id == CL_CLSID_CERTIFICATE)
      EXPECT_NE(dynamic_cast<ICertificate*>(obj), nullptr);
    else
      EXPECT_NE(dynamic_cast<IWtlsCertificate*>(obj), nullptr);
    // The caller owns what cl_CreateObject returns and frees it through the base pointer.
    delete obj;
  }
  IBase* obj = nullptr;
  // The certificate factory refuses a class id of another kind and leaves the output null.
  EXPECT_EQ(cl_CreateCertificateObject(CL_CLSID_RSA, &obj), CL_E_NO_CLASS);
  EXPECT_EQ(obj, nullptr);
}
