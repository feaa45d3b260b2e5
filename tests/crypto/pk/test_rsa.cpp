// The RSA object against OpenSSL: keys made by `openssl genrsa`, ciphertexts
// and signatures exchanged in both directions, and the block-format checks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "crypto/clFactory.h"
#include "crypto/clHashStates.h"
#include "crypto/clPublicKeyFactory.h"
#include "crypto/clRandom.h"
#include "crypto/clRsa.h"
#include "framework/fwMemory.h"
#include "tests/crypto/pk/pk_test_util.h"

using pktest::Bytes;

namespace {

struct RsaKeyFiles {
  std::string pem, pub;
  std::map<std::string, Bytes> numbers;
};

// Keys are made once per run, in a folder removed at exit.
class OpenSslKeys {
 public:
  static OpenSslKeys& Get() {
    static OpenSslKeys keys;
    return keys;
  }
  const RsaKeyFiles& Key(int bits) {
    auto it = m_keys.find(bits);
    if (it != m_keys.end()) return it->second;
    RsaKeyFiles k;
    k.pem = m_dir.File("rsa" + std::to_string(bits) + ".pem");
    k.pub = m_dir.File("rsa" + std::to_string(bits) + ".pub");
    int st = -1;
    pktest::Run("openssl genrsa -out " + k.pem + " " + std::to_string(bits), &st);
    EXPECT_EQ(st, 0);
    pktest::Run("openssl rsa -in " + k.pem + " -pubout -out " + k.pub, &st);
    EXPECT_EQ(st, 0);
    k.numbers = pktest::ParseOpenSslText(pktest::Run("openssl rsa -in " + k.pem + " -text -noout"));
    return m_keys[bits] = k;
  }
  const pktest::TempDir& Dir() const { return m_dir; }

 private:
  pktest::TempDir m_dir;
  std::map<int, RsaKeyFiles> m_keys;
};

enum class Parts { Public, Plain, Crt };

// An RSA object holding the chosen numbers of an OpenSSL key, drawing from
// the byte source.
std::unique_ptr<clRsa> MakeRsa(const RsaKeyFiles& k, Parts parts, clRandomSource random = cl_SystemRandom) {
  std::unique_ptr<clRsa> rsa(new clRsa(CL_CLSID_RSA, random));
  auto set = [&](int32_t id, const char* name) {
    const Bytes& b = k.numbers.at(name);
    EXPECT_EQ(rsa->SetAttribute(id, b.data(), int32_t(b.size())), CL_OK) << name;
  };
  set(CL_RSA_N, "modulus");
  set(CL_RSA_E, "publicExponent");
  if (parts == Parts::Public) return rsa;
  set(CL_RSA_D, "privateExponent");
  if (parts == Parts::Plain) return rsa;
  set(CL_RSA_P, "prime1");
  set(CL_RSA_Q, "prime2");
  set(CL_RSA_DMP1, "exponent1");
  set(CL_RSA_DMQ1, "exponent2");
  set(CL_RSA_IQMP, "coefficient");
  return rsa;
}

Bytes Message(size_t n, uint8_t seed) {
  Bytes m(n);
  for (size_t i = 0; i < n; ++i) m[i] = uint8_t(seed + 7 * i + (i >> 3));
  return m;
}

// Runs openssl over an input file and returns the output file's bytes.
Bytes OpenSsl(const std::string& args, const Bytes& input, int* status = nullptr) {
  const auto& dir = OpenSslKeys::Get().Dir();
  std::string in = dir.File("in.bin"), out = dir.File("out.bin");
  pktest::WriteFile(in, input);
  std::remove(out.c_str());
  int st = -1;
  // dgst names its input as an operand, the other commands with -in.
  bool operand = args.rfind("dgst", 0) == 0;
  pktest::Run("openssl " + args + " -out " + out + (operand ? " " : " -in ") + in, &st);
  if (status) *status = st;
  return pktest::ReadFile(out);
}

Bytes Sha(const char* alg, const Bytes& data) {
  return OpenSsl(std::string("dgst -") + alg + " -binary", data);
}

class RsaInterop : public ::testing::TestWithParam<int> {
 protected:
  const RsaKeyFiles& K() { return OpenSslKeys::Get().Key(GetParam()); }
  int32_t Bytes_() const { return GetParam() / 8; }
};

}  // namespace

TEST_P(RsaInterop, OurEncryptionOpenSslDecrypts) {
  const int32_t k = Bytes_();
  struct {
    int32_t padding;  // 0: none set, the default
    const char* opts;
    int32_t maxLength;
  } cases[] = {
      {0, "", k - 11},
      {CL_RSA_PADDING_PKCS1, "-pkeyopt rsa_padding_mode:pkcs1", k - 11},
      {CL_RSA_PADDING_OAEP, "-pkeyopt rsa_padding_mode:oaep", k - 42},
      {CL_RSA_PADDING_SSLV23, "-pkeyopt rsa_padding_mode:pkcs1", k - 11},
  };
  auto rsa = MakeRsa(K(), Parts::Public);
  for (const auto& c : cases) {
    if (c.padding) {
      ASSERT_EQ(rsa->SetPadding(c.padding), CL_OK);
    }
    for (int32_t len : {1, 16, 48, c.maxLength}) {
      SCOPED_TRACE(std::to_string(c.padding) + " length " + std::to_string(len));
      Bytes m = Message(size_t(len), uint8_t(len)), ct(static_cast<size_t>(k));
      int32_t outLen = 0;
      ASSERT_EQ(rsa->Encrypt(m.data(), ct.data(), len, &outLen), CL_OK);
      ASSERT_EQ(outLen, k);
      int st = -1;
      Bytes pt = OpenSsl("pkeyutl -decrypt -inkey " + K().pem + " " + c.opts, ct, &st);
      EXPECT_EQ(st, 0);
      EXPECT_EQ(pktest::HexOf(pt), pktest::HexOf(m));
    }
    // One byte more than the format holds.
    Bytes big(static_cast<size_t>(c.maxLength + 1)), ct(static_cast<size_t>(k));
    int32_t outLen = 0;
    EXPECT_EQ(rsa->Encrypt(big.data(), ct.data(), c.maxLength + 1, &outLen), CL_E_ENCRYPT_FAILED);
    EXPECT_EQ(outLen, -1);
  }
  // Raw blocks: the input is the whole block.
  ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_NONE), CL_OK);
  Bytes raw = Message(size_t(k), 3), ct(static_cast<size_t>(k));
  raw[0] = 0;
  int32_t outLen = 0;
  ASSERT_EQ(rsa->Encrypt(raw.data(), ct.data(), k, &outLen), CL_OK);
  Bytes pt = OpenSsl("pkeyutl -decrypt -inkey " + K().pem + " -pkeyopt rsa_padding_mode:none", ct);
  EXPECT_EQ(pktest::HexOf(pt), pktest::HexOf(raw));
  EXPECT_EQ(rsa->Encrypt(raw.data(), ct.data(), k - 1, &outLen), CL_E_ENCRYPT_FAILED);
}

TEST_P(RsaInterop, OpenSslEncryptionWeDecryptCrtAndPlain) {
  const int32_t k = Bytes_();
  for (Parts parts : {Parts::Crt, Parts::Plain}) {
    auto rsa = MakeRsa(K(), parts);
    struct {
      int32_t padding;
      const char* opts;
      int32_t length;
    } cases[] = {
        {CL_RSA_PADDING_PKCS1, "-pkeyopt rsa_padding_mode:pkcs1", 48},
        {CL_RSA_PADDING_PKCS1, "-pkeyopt rsa_padding_mode:pkcs1", k - 11},
        {CL_RSA_PADDING_OAEP, "-pkeyopt rsa_padding_mode:oaep", 20},
        {CL_RSA_PADDING_OAEP, "-pkeyopt rsa_padding_mode:oaep", k - 42},
        {CL_RSA_PADDING_NONE, "-pkeyopt rsa_padding_mode:none", k},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(parts == Parts::Crt ? "crt " : "plain ") + c.opts);
      Bytes m = Message(size_t(c.length), 9);
      if (c.padding == CL_RSA_PADDING_NONE) m[0] = 0;
      int st = -1;
      Bytes ct = OpenSsl("pkeyutl -encrypt -pubin -inkey " + K().pub + " " + c.opts, m, &st);
      ASSERT_EQ(st, 0);
      ASSERT_EQ(int32_t(ct.size()), k);
      ASSERT_EQ(rsa->SetPadding(c.padding), CL_OK);
      Bytes out(static_cast<size_t>(k));
      int32_t outLen = 0;
      ASSERT_EQ(rsa->Decrypt(ct.data(), out.data(), k, &outLen), CL_OK);
      out.resize(size_t(outLen));
      EXPECT_EQ(pktest::HexOf(out), pktest::HexOf(m));
      // A ciphertext altered in one bit decrypts to a broken block.
      if (c.padding != CL_RSA_PADDING_NONE) {
        ct[size_t(k) / 2] ^= 0x10;
        Bytes junk(static_cast<size_t>(k));
        EXPECT_EQ(rsa->Decrypt(ct.data(), junk.data(), k, &outLen), CL_E_DECRYPT_FAILED);
        EXPECT_EQ(outLen, -1);
      }
    }
    // The private operation is blinded, and the blinding factors move on
    // with every use.
    ASSERT_NE(rsa->Key().blinding, nullptr);
    Bytes before(static_cast<size_t>(k)), after(static_cast<size_t>(k));
    before.resize(size_t(clBigNumber::ToBytes(rsa->Key().blinding->A, before.data())));
    ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_NONE), CL_OK);
    Bytes block = Message(size_t(k), 4), out(static_cast<size_t>(k));
    block[0] = 0;
    int32_t outLen = 0;
    ASSERT_EQ(rsa->Decrypt(block.data(), out.data(), k, &outLen), CL_OK);
    ASSERT_NE(rsa->Key().blinding, nullptr);
    after.resize(size_t(clBigNumber::ToBytes(rsa->Key().blinding->A, after.data())));
    EXPECT_FALSE(before.empty());
    EXPECT_NE(pktest::HexOf(before), pktest::HexOf(after));
  }
}

TEST_P(RsaInterop, SignaturesBothWays) {
  const int32_t k = Bytes_();
  auto rsa = MakeRsa(K(), Parts::Crt);
  auto pub = MakeRsa(K(), Parts::Public);
  // OpenSSL signs a raw block (type 1 around our bytes); we recover it.
  Bytes data = Message(36, 1);
  int st = -1;
  Bytes sig = OpenSsl("pkeyutl -sign -inkey " + K().pem, data, &st);
  ASSERT_EQ(st, 0);
  Bytes out(static_cast<size_t>(k));
  int32_t outLen = 0;
  ASSERT_EQ(pub->Verify(sig.data(), out.data(), int32_t(sig.size()), &outLen), CL_OK);
  out.resize(size_t(outLen));
  EXPECT_EQ(pktest::HexOf(out), pktest::HexOf(data));

  // We sign, OpenSSL recovers; also with only n, e, d.
  for (Parts parts : {Parts::Crt, Parts::Plain}) {
    auto signer = MakeRsa(K(), parts);
    if (parts == Parts::Plain) {
      // Sign needs p and q by its checks even without CRT use.
      const Bytes& p = K().numbers.at("prime1");
      const Bytes& q = K().numbers.at("prime2");
      signer->SetAttribute(CL_RSA_P, p.data(), int32_t(p.size()));
      signer->SetAttribute(CL_RSA_Q, q.data(), int32_t(q.size()));
    }
    Bytes mine(static_cast<size_t>(k));
    ASSERT_EQ(signer->Sign(data.data(), mine.data(), int32_t(data.size()), &outLen), CL_OK);
    ASSERT_EQ(outLen, k);
    EXPECT_EQ(pktest::HexOf(mine), pktest::HexOf(sig));  // type 1 is deterministic
    Bytes rec = OpenSsl("pkeyutl -verifyrecover -pubin -inkey " + K().pub, mine, &st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(pktest::HexOf(rec), pktest::HexOf(data));
  }

  // Digest signatures made by `openssl dgst` check in full.
  struct {
    const char* alg;
    fwClassId id;
  } digests[] = {{"sha1", CL_CLSID_SHA1ALT}, {"sha256", CL_CLSID_SHA256}, {"md5", CL_CLSID_MD5}};
  for (const auto& d : digests) {
    SCOPED_TRACE(d.alg);
    Bytes dsig = OpenSsl(std::string("dgst -") + d.alg + " -sign " + K().pem, data, &st);
    ASSERT_EQ(st, 0);
    Bytes h = Sha(d.alg, data);
    EXPECT_EQ(pub->VerifyDigest(d.id, h.data(), int32_t(h.size()), dsig.data(), int32_t(dsig.size())), CL_OK);
    Bytes wrong = h;
    wrong[0] ^= 1;
    EXPECT_EQ(pub->VerifyDigest(d.id, wrong.data(), int32_t(wrong.size()), dsig.data(), int32_t(dsig.size())),
              CL_E_DECRYPT_FAILED);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, RsaInterop, ::testing::Values(1024, 2048),
                         [](const auto& info) { return "Rsa" + std::to_string(info.param); });

// ------------------------------------------------------- block formats

namespace {
// A block of k bytes signed raw with the private key, so that Verify sees
// exactly these bytes.
Bytes SignRaw(clRsa* rsa, const Bytes& block) {
  int32_t outLen = 0;
  Bytes sig(block.size());
  EXPECT_EQ(rsa->SetPadding(CL_RSA_PADDING_NONE), CL_OK);
  EXPECT_EQ(rsa->Sign(block.data(), sig.data(), int32_t(block.size()), &outLen), CL_OK);
  EXPECT_EQ(rsa->SetPadding(CL_RSA_PADDING_PKCS1), CL_OK);
  return sig;
}

Bytes Type1(size_t k, size_t ffCount, const Bytes& data) {
  Bytes b(k, 0);
  b[1] = 1;
  for (size_t i = 0; i < ffCount; ++i) b[2 + i] = 0xFF;
  b[2 + ffCount] = 0;
  std::memcpy(b.data() + 3 + ffCount, data.data(), data.size());
  return b;
}
}  // namespace

TEST(RsaBlocks, Type1RecoveryIsStrict) {
  const auto& key = OpenSslKeys::Get().Key(1024);
  auto rsa = MakeRsa(key, Parts::Crt);
  const size_t k = 128;
  Bytes out(k);
  int32_t outLen = 0;
  // 00 01 FF x 8 00 data: the data comes back.
  Bytes data = Message(k - 11, 5);
  Bytes ok = SignRaw(rsa.get(), Type1(k, 8, data));
  ASSERT_EQ(rsa->Verify(ok.data(), out.data(), int32_t(k), &outLen), CL_OK);
  EXPECT_EQ(outLen, int32_t(k - 11));
  EXPECT_EQ(0, memcmp(out.data(), data.data(), data.size()));

  struct Bad {
    const char* what;
    Bytes block;
  };
  std::vector<Bad> bad;
  bad.push_back({"seven FF", Type1(k, 7, Message(k - 10, 5))});
  bad.push_back({"type 2 byte", Type1(k, 8, data)});
  bad.back().block[1] = 2;
  bad.push_back({"FE in padding", Type1(k, 20, Message(k - 23, 1))});
  bad.back().block[10] = 0xFE;
  bad.push_back({"no separator", Bytes(k, 0xFF)});
  bad.back().block[0] = 0;
  bad.back().block[1] = 1;
  // A block without its leading zero byte is one byte too long.
  bad.push_back({"no leading zero", Type1(k, 8, data)});
  bad.back().block[0] = 1;
  for (auto& b : bad) {
    SCOPED_TRACE(b.what);
    Bytes sig = SignRaw(rsa.get(), b.block);
    outLen = 0;
    EXPECT_EQ(rsa->Verify(sig.data(), out.data(), int32_t(k), &outLen), CL_E_DECRYPT_FAILED);
    EXPECT_EQ(outLen, -1);
  }
}

TEST(RsaBlocks, DigestInfoComparedWhole) {
  const auto& key = OpenSslKeys::Get().Key(1024);
  auto rsa = MakeRsa(key, Parts::Crt);
  const size_t k = 128;
  Bytes digest = Message(20, 77);
  const Bytes sha1Prefix = pktest::FromHexBytes("3021300906052b0e03021a05000414");
  auto block = [&](const Bytes& t) {
    Bytes b = Type1(k, k - 3 - t.size(), t);
    return b;
  };
  Bytes good = sha1Prefix;
  good.insert(good.end(), digest.begin(), digest.end());
  Bytes sig = SignRaw(rsa.get(), block(good));
  EXPECT_EQ(rsa->VerifyDigest(CL_CLSID_SHA1ALT, digest.data(), 20, sig.data(), int32_t(k)), CL_OK);

  // Each of these ends in the right digest but is not the signer's block.
  Bytes noNull = pktest::FromHexBytes("301f300706052b0e03021a0414");
  noNull.insert(noNull.end(), digest.begin(), digest.end());
  Bytes md5Oid = pktest::FromHexBytes("3021300906052a864886f70d020505000414");
  md5Oid.insert(md5Oid.end(), digest.begin(), digest.end());
  Bytes garbage(sha1Prefix.size(), 0x41);
  garbage.insert(garbage.end(), digest.begin(), digest.end());
  Bytes extra = good;
  extra.insert(extra.begin(), 0x00);
  Bytes bare = digest;
  for (const Bytes* t : {&noNull, &md5Oid, &garbage, &extra, &bare}) {
    Bytes s = SignRaw(rsa.get(), block(*t));
    EXPECT_EQ(rsa->VerifyDigest(CL_CLSID_SHA1ALT, digest.data(), 20, s.data(), int32_t(k)), CL_E_DECRYPT_FAILED);
  }
  // The padding must be all FF: a block with the digest info but a stray byte.
  Bytes stray = block(good);
  stray[30] = 0x00;
  Bytes s2 = SignRaw(rsa.get(), stray);
  EXPECT_EQ(rsa->VerifyDigest(CL_CLSID_SHA1ALT, digest.data(), 20, s2.data(), int32_t(k)), CL_E_DECRYPT_FAILED);
  // Exact length: the same signature without its leading zero bytes is refused
  // when it is shorter than the modulus.
  Bytes shortSig = pktest::Minimal(sig);
  if (shortSig.size() < k) {
    EXPECT_EQ(rsa->VerifyDigest(CL_CLSID_SHA1ALT, digest.data(), 20, shortSig.data(), int32_t(shortSig.size())),
              CL_E_DECRYPT_FAILED);
  }
  Bytes longSig = sig;
  longSig.insert(longSig.begin(), 0);
  EXPECT_EQ(rsa->VerifyDigest(CL_CLSID_SHA1ALT, digest.data(), 20, longSig.data(), int32_t(k + 1)),
            CL_E_DECRYPT_FAILED);
  // A digest of the wrong length for the algorithm, and an unknown algorithm.
  EXPECT_EQ(rsa->VerifyDigest(CL_CLSID_SHA1ALT, digest.data(), 16, sig.data(), int32_t(k)), CL_E_DECRYPT_FAILED);
  EXPECT_EQ(rsa->VerifyDigest(CL_CLSID_SHA0, digest.data(), 20, sig.data(), int32_t(k)), CL_E_DECRYPT_FAILED);
}

TEST(RsaBlocks, RollbackMarkerAndLengths) {
  const auto& key = OpenSslKeys::Get().Key(1024);
  auto rsa = MakeRsa(key, Parts::Crt);
  const int32_t k = 128;
  Bytes m = Message(48, 2), ct(static_cast<size_t>(k)), out(static_cast<size_t>(k));
  int32_t outLen = 0;
  // Encrypting 48 bytes gives 128; 118 bytes is more than k - 11.
  ASSERT_EQ(rsa->Encrypt(m.data(), ct.data(), 48, &outLen), CL_OK);
  EXPECT_EQ(outLen, 128);
  Bytes big(118);
  EXPECT_EQ(rsa->Encrypt(big.data(), ct.data(), 118, &outLen), CL_E_ENCRYPT_FAILED);
  // OAEP holds at most 86 bytes under 1024 bits.
  ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_OAEP), CL_OK);
  EXPECT_EQ(rsa->Encrypt(big.data(), ct.data(), 86, &outLen), CL_OK);
  EXPECT_EQ(rsa->Encrypt(big.data(), ct.data(), 87, &outLen), CL_E_ENCRYPT_FAILED);

  // A block with the SSL 2.0 marker: accepted as plain type 2, refused when
  // the receiver checks for a rollback.
  ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_SSLV23), CL_OK);
  ASSERT_EQ(rsa->Encrypt(m.data(), ct.data(), 48, &outLen), CL_OK);
  EXPECT_EQ(rsa->Decrypt(ct.data(), out.data(), k, &outLen), CL_E_DECRYPT_FAILED);
  ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_PKCS1), CL_OK);
  ASSERT_EQ(rsa->Decrypt(ct.data(), out.data(), k, &outLen), CL_OK);
  EXPECT_EQ(outLen, 48);
  EXPECT_EQ(0, memcmp(out.data(), m.data(), 48));
  // Without the marker, the rollback check lets it through.
  ASSERT_EQ(rsa->Encrypt(m.data(), ct.data(), 48, &outLen), CL_OK);
  ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_SSLV23), CL_OK);
  ASSERT_EQ(rsa->Decrypt(ct.data(), out.data(), k, &outLen), CL_OK);
  EXPECT_EQ(outLen, 48);

  // Two encryptions of one message differ: the padding is random.
  ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_PKCS1), CL_OK);
  Bytes ct2(static_cast<size_t>(k));
  rsa->Encrypt(m.data(), ct.data(), 48, &outLen);
  rsa->Encrypt(m.data(), ct2.data(), 48, &outLen);
  EXPECT_NE(pktest::HexOf(ct), pktest::HexOf(ct2));

  // An input equal to n, or longer than k, fails.
  const Bytes& n = key.numbers.at("modulus");
  EXPECT_EQ(rsa->Verify(n.data(), out.data(), k, &outLen), CL_E_DECRYPT_FAILED);
  EXPECT_EQ(outLen, -1);
  EXPECT_EQ(rsa->Decrypt(n.data(), out.data(), k, &outLen), CL_E_DECRYPT_FAILED);
  Bytes longer(size_t(k + 1), 0);
  EXPECT_EQ(rsa->Decrypt(longer.data(), out.data(), k + 1, &outLen), CL_E_DECRYPT_FAILED);
}

// The four primitives share their argument and input checks: with no
// padding, each refuses missing arguments, refuses an input equal to n (and
// reports -1), and takes n - 1, the largest input there is, to a full block.
TEST(RsaBlocks, EveryPrimitiveChecksItsInputAlike) {
  const auto& key = OpenSslKeys::Get().Key(1024);
  auto rsa = MakeRsa(key, Parts::Crt);
  ASSERT_EQ(rsa->SetPadding(CL_RSA_PADDING_NONE), CL_OK);
  const int32_t k = 128;
  const Bytes& n = key.numbers.at("modulus");
  ASSERT_EQ(n.size(), size_t(k));
  Bytes nMinus1 = n;
  nMinus1.back() -= 1;  // n is odd
  typedef fwResult (clRsa::*Primitive)(const uint8_t*, uint8_t*, int32_t, int32_t*);
  const struct {
    const char* name;
    Primitive primitive;
    fwResult failure;
  } primitives[] = {{"Verify", &clRsa::Verify, CL_E_DECRYPT_FAILED},
                    {"Decrypt", &clRsa::Decrypt, CL_E_DECRYPT_FAILED},
                    {"Encrypt", &clRsa::Encrypt, CL_E_ENCRYPT_FAILED},
                    {"Sign", &clRsa::Sign, CL_E_ENCRYPT_FAILED}};
  clRsa* r = rsa.get();
  for (const auto& p : primitives) {
    SCOPED_TRACE(p.name);
    Bytes out(static_cast<size_t>(k), 0xEE);
    int32_t outLen = 77;
    EXPECT_EQ((r->*p.primitive)(nullptr, out.data(), k, &outLen), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ((r->*p.primitive)(n.data(), nullptr, k, &outLen), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ((r->*p.primitive)(n.data(), out.data(), 0, &outLen), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ((r->*p.primitive)(n.data(), out.data(), k, nullptr), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ(outLen, 77);
    EXPECT_EQ((r->*p.primitive)(n.data(), out.data(), k, &outLen), p.failure);
    EXPECT_EQ(outLen, -1);
    EXPECT_EQ(out, Bytes(static_cast<size_t>(k), 0xEE));  // nothing written
    ASSERT_EQ((r->*p.primitive)(nMinus1.data(), out.data(), k, &outLen), CL_OK);
    EXPECT_EQ(outLen, k);
  }
  // (n - 1)^e = n - 1 = (n - 1)^d mod n, since e and d are odd.
  Bytes out(static_cast<size_t>(k));
  int32_t outLen = 0;
  ASSERT_EQ(rsa->Sign(nMinus1.data(), out.data(), k, &outLen), CL_OK);
  EXPECT_EQ(out, nMinus1);
  ASSERT_EQ(rsa->Encrypt(nMinus1.data(), out.data(), k, &outLen), CL_OK);
  EXPECT_EQ(out, nMinus1);

  // The digest check reads an input at or above n as no signature of the
  // key (0), and a key without e as an error (-1).
  const Bytes digest = Message(20, 3);
  EXPECT_EQ(rsa->Key().VerifyDigestInfo(CL_CLSID_SHA1ALT, digest.data(), 20, n.data(), k), 0);
  EXPECT_EQ(rsa->Key().VerifyDigestInfo(CL_CLSID_SHA1ALT, digest.data(), 20, nMinus1.data(), k), 0);
  std::unique_ptr<clRsa> noE(cl_CreateRsa(CL_CLSID_RSA));
  ASSERT_EQ(noE->SetAttribute(CL_RSA_N, n.data(), k), CL_OK);
  EXPECT_EQ(noE->Key().VerifyDigestInfo(CL_CLSID_SHA1ALT, digest.data(), 20, nMinus1.data(), k), -1);
}

// ------------------------------------------------------- the interface

TEST(RsaObject, AttributesPaddingAndKeyChecks) {
  std::unique_ptr<clRsa> rsa(cl_CreateRsa(CL_CLSID_RSA));
  EXPECT_EQ(rsa->RefCount(), 0);
  EXPECT_EQ(rsa->Owner(), nullptr);
  EXPECT_EQ(rsa->PaddingMode(), CL_RSA_MODE_PKCS1);
  uint8_t b[4] = {1, 2, 3, 4}, out[256];
  int32_t len = 77;
  EXPECT_EQ(rsa->SetAttribute(8, b, 4), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(rsa->SetAttribute(-1, b, 4), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(rsa->SetAttribute(0, nullptr, 4), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rsa->SetAttribute(0, b, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rsa->GetAttribute(8, out, &len), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(rsa->SetPadding(21), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(rsa->PaddingMode(), CL_RSA_MODE_PKCS1);
  EXPECT_EQ(rsa->SetPadding(16), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(rsa->SetPadding(CL_RSA_PADDING_OAEP), CL_OK);
  EXPECT_EQ(rsa->PaddingMode(), CL_RSA_MODE_OAEP);

  // An unset number reads as nothing.
  ASSERT_EQ(rsa->GetAttribute(CL_RSA_D, out, &len), CL_OK);
  EXPECT_EQ(len, 0);

  // A 129-byte modulus with a leading zero: 129 recorded, 128 written.
  const auto& key = OpenSslKeys::Get().Key(1024);
  Bytes n129 = key.numbers.at("modulus");
  n129.insert(n129.begin(), 0);
  ASSERT_EQ(rsa->SetAttribute(CL_RSA_N, n129.data(), 129), CL_OK);
  ASSERT_EQ(rsa->GetAttribute(CL_RSA_N, nullptr, &len), CL_OK);
  EXPECT_EQ(len, 129);
  ASSERT_EQ(rsa->GetAttribute(CL_RSA_N, out, &len), CL_OK);
  EXPECT_EQ(len, 128);
  EXPECT_EQ(0, memcmp(out, n129.data() + 1, 128));

  // Key checks: Decrypt needs n and d, Encrypt e and n, Sign e, p and q.
  uint8_t in[128] = {1};
  EXPECT_EQ(rsa->Encrypt(in, out, 10, &len), CL_E_NOT_READY);
  const Bytes& e = key.numbers.at("publicExponent");
  ASSERT_EQ(rsa->SetAttribute(CL_RSA_E, e.data(), int32_t(e.size())), CL_OK);
  EXPECT_EQ(rsa->Decrypt(in, out, 128, &len), CL_E_NOT_READY);
  EXPECT_EQ(rsa->Sign(in, out, 10, &len), CL_E_NOT_READY);
  EXPECT_EQ(rsa->Encrypt(nullptr, out, 10, &len), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rsa->Encrypt(in, nullptr, 10, &len), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rsa->Encrypt(in, out, 0, &len), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rsa->Verify(in, out, 0, &len), CL_E_MISSING_ARGUMENT);
  std::unique_ptr<clRsa> empty(cl_CreateRsa(CL_CLSID_RSA));
  EXPECT_EQ(empty->Verify(in, out, 10, &len), CL_E_NOT_READY);
}

TEST(RsaObject, NewKeyNumbersReplaceCachedState) {
  // One object used with one key, then given another: no cache of the first
  // key may survive into the results of the second.
  const auto& k1 = OpenSslKeys::Get().Key(1024);
  const auto& k2 = OpenSslKeys::Get().Key(2048);
  auto rsa = MakeRsa(k1, Parts::Crt);
  Bytes m = Message(32, 4), ct(256), out(256);
  int32_t len = 0;
  ASSERT_EQ(rsa->Encrypt(m.data(), ct.data(), 32, &len), CL_OK);
  ASSERT_EQ(rsa->Decrypt(ct.data(), out.data(), 128, &len), CL_OK);
  for (auto [id, name] : std::initializer_list<std::pair<int32_t, const char*>>{
           {CL_RSA_N, "modulus"}, {CL_RSA_E, "publicExponent"}, {CL_RSA_D, "privateExponent"},
           {CL_RSA_P, "prime1"}, {CL_RSA_Q, "prime2"}, {CL_RSA_DMP1, "exponent1"},
           {CL_RSA_DMQ1, "exponent2"}, {CL_RSA_IQMP, "coefficient"}}) {
    const Bytes& b = k2.numbers.at(name);
    ASSERT_EQ(rsa->SetAttribute(id, b.data(), int32_t(b.size())), CL_OK);
  }
  ASSERT_EQ(rsa->Encrypt(m.data(), ct.data(), 32, &len), CL_OK);
  ASSERT_EQ(len, 256);
  Bytes pt = OpenSsl("pkeyutl -decrypt -inkey " + k2.pem, ct);
  EXPECT_EQ(pktest::HexOf(pt), pktest::HexOf(m));
  ASSERT_EQ(rsa->Decrypt(ct.data(), out.data(), 256, &len), CL_OK);
  ASSERT_EQ(len, 32);
  EXPECT_EQ(0, memcmp(out.data(), m.data(), 32));
}

TEST(RsaObject, InconsistentCrtNumbersFallBackToD) {
  const auto& key = OpenSslKeys::Get().Key(1024);
  auto rsa = MakeRsa(key, Parts::Crt);
  // A wrong dmp1 makes the CRT result fail its check against e.
  uint8_t bogus[3] = {1, 2, 3};
  ASSERT_EQ(rsa->SetAttribute(CL_RSA_DMP1, bogus, 3), CL_OK);
  Bytes m = Message(40, 8);
  Bytes ct = OpenSsl("pkeyutl -encrypt -pubin -inkey " + key.pub, m);
  Bytes out(128);
  int32_t len = 0;
  ASSERT_EQ(rsa->Decrypt(ct.data(), out.data(), 128, &len), CL_OK);
  ASSERT_EQ(len, 40);
  EXPECT_EQ(0, memcmp(out.data(), m.data(), 40));
}

namespace {
using pktest::FailingSource;
int g_zeroDraws = 0;
// Mostly zero bytes, so the padding repair must draw again and again.
bool ZeroHeavySource(uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) b[i] = ((g_zeroDraws++ % 5) == 4) ? uint8_t(0x5A) : 0;
  return true;
}
void* FailingAlloc(size_t) { return nullptr; }
void PlainFree(void* p) { std::free(p); }
}  // namespace

TEST(RsaObject, RandomSourceFailureFailsTheOperation) {
  const auto& key = OpenSslKeys::Get().Key(1024);
  Bytes m = Message(20, 1), ct(128), out(128);
  int32_t len = 0;
  Bytes good = OpenSsl("pkeyutl -encrypt -pubin -inkey " + key.pub, m);
  auto failing = MakeRsa(key, Parts::Crt, FailingSource);
  for (int32_t pad : {CL_RSA_PADDING_PKCS1, CL_RSA_PADDING_SSLV23, CL_RSA_PADDING_OAEP}) {
    ASSERT_EQ(failing->SetPadding(pad), CL_OK);
    len = 0;
    EXPECT_EQ(failing->Encrypt(m.data(), ct.data(), 20, &len), CL_E_ENCRYPT_FAILED) << pad;
    EXPECT_EQ(len, -1);
  }
  // No blinding pair can be made: the private operation refuses to run
  // unblinded.
  ASSERT_EQ(failing->SetPadding(CL_RSA_PADDING_PKCS1), CL_OK);
  EXPECT_EQ(failing->Decrypt(good.data(), out.data(), 128, &len), CL_E_DECRYPT_FAILED);
  EXPECT_EQ(failing->Key().blinding, nullptr);

  // A source that gives many zero bytes: the padding still has none.
  g_zeroDraws = 0;
  auto zeroHeavy = MakeRsa(key, Parts::Crt, ZeroHeavySource);
  ASSERT_EQ(zeroHeavy->Encrypt(m.data(), ct.data(), 20, &len), CL_OK);
  Bytes pt = OpenSsl("pkeyutl -decrypt -inkey " + key.pem, ct);
  EXPECT_EQ(pktest::HexOf(pt), pktest::HexOf(m));
  uint8_t block[128];
  ASSERT_EQ(clRsaKey::PadType2(block, 128, m.data(), 20, ZeroHeavySource), 1);
  for (int i = 2; i < 128 - 21; ++i) ASSERT_NE(block[i], 0) << i;
  // Made without a source, the key draws from the system's generator.
  auto rsa = MakeRsa(key, Parts::Crt);
  ASSERT_EQ(rsa->Decrypt(good.data(), out.data(), 128, &len), CL_OK);
  EXPECT_EQ(len, 20);
}

TEST(RsaObject, SetAttributeReportsANumberNotStored) {
  std::unique_ptr<clRsa> rsa(cl_CreateRsa(CL_CLSID_RSA));
  uint8_t b[16] = {9, 9, 9};
  int32_t len = -5;
  fw_SetEngineAllocator(FailingAlloc, PlainFree);
  fwResult r = rsa->SetAttribute(CL_RSA_N, b, 16);
  fw_SetEngineAllocator(nullptr, nullptr);
  EXPECT_EQ(r, CL_FAIL);
  ASSERT_EQ(rsa->GetAttribute(CL_RSA_N, nullptr, &len), CL_OK);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(rsa->Key().n, nullptr);
}

TEST(PublicKeyFactory, CreatesByClassId) {
  IBase* obj = reinterpret_cast<IBase*>(1);
  EXPECT_EQ(cl_CreatePublicKeyObject(CL_CLSID_RSA, &obj), CL_OK);
  ASSERT_NE(obj, nullptr);
  auto* rsa = dynamic_cast<clRsa*>(obj);
  ASSERT_NE(rsa, nullptr);
  EXPECT_EQ(rsa->ClassId(), CL_CLSID_RSA);
  EXPECT_EQ(rsa->RefCount(), 0);
  obj->AddRef();
  obj->Release();  // the last reference destroys it

  EXPECT_EQ(cl_CreatePublicKeyObject(CL_CLSID_DSA, &obj), CL_OK);
  ASSERT_NE(dynamic_cast<IPublicKey*>(obj), nullptr);
  obj->AddRef();
  obj->Release();

  for (fwClassId id : {CL_CLSID_DIFFIE_HELLMAN, CL_CLSID_SHA1ALT, CL_CLSID_FIRST - 1, CL_CLSID_LAST + 1}) {
    obj = reinterpret_cast<IBase*>(1);
    EXPECT_EQ(cl_CreatePublicKeyObject(id, &obj), CL_E_NO_CLASS) << id;
    EXPECT_EQ(obj, nullptr);
  }
  EXPECT_EQ(cl_CreateKeyAgreementObject(CL_CLSID_DIFFIE_HELLMAN, &obj), CL_OK);
  ASSERT_NE(obj, nullptr);
  obj->AddRef();
  obj->Release();
  EXPECT_EQ(cl_CreateKeyAgreementObject(CL_CLSID_RSA, &obj), CL_E_NO_CLASS);
  EXPECT_EQ(obj, nullptr);
}

// Without a place to put it, a family hook makes no object (none would be
// released) and never answers success.
TEST(PublicKeyFactory, NullOutMakesNothing) {
  const struct {
    fwResult (*hook)(fwClassId, IBase**);
    fwClassId id;
  } rows[] = {{cl_CreatePublicKeyObject, CL_CLSID_RSA},
              {cl_CreatePublicKeyObject, CL_CLSID_DSA},
              {cl_CreateKeyAgreementObject, CL_CLSID_DIFFIE_HELLMAN},
              {cl_CreateCipherObject, CL_CLSID_DES},
              {cl_CreateObject, CL_CLSID_RSA}};
  for (const auto& r : rows) EXPECT_EQ(r.hook(r.id, nullptr), CL_E_NO_CLASS) << std::hex << r.id;
}
