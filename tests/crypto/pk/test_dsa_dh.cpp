// DSA verification and Diffie-Hellman agreement against OpenSSL-made keys,
// signatures and secrets, and the small cases that can be followed by hand.
#include <gtest/gtest.h>

#include <memory>

#include "crypto/clDh.h"
#include "crypto/clDsa.h"
#include "crypto/clRandom.h"
#include "framework/fwMemory.h"
#include "tests/crypto/pk/pk_test_util.h"

using pktest::Bytes;

namespace {

int RunOk(const std::string& cmd) {
  int st = -1;
  pktest::Run(cmd, &st);
  return st;
}

// The two INTEGERs of a DER SEQUENCE { r, s }, without sign bytes.
bool ParseDerSignature(const Bytes& der, Bytes* r, Bytes* s) {
  size_t i = 0;
  auto length = [&](size_t* len) -> bool {
    if (i >= der.size()) return false;
    uint8_t b = der[i++];
    if (b < 0x80) {
      *len = b;
      return true;
    }
    int n = b & 0x7F;
    if (n < 1 || n > 2) return false;
    *len = 0;
    while (n--) {
      if (i >= der.size()) return false;
      *len = (*len << 8) | der[i++];
    }
    return true;
  };
  size_t len = 0;
  if (i >= der.size() || der[i++] != 0x30 || !length(&len) || i + len != der.size()) return false;
  for (Bytes* out : {r, s}) {
    if (i >= der.size() || der[i++] != 0x02 || !length(&len) || i + len > der.size()) return false;
    *out = pktest::Minimal(Bytes(der.begin() + long(i), der.begin() + long(i + len)));
    i += len;
  }
  return i == der.size();
}

void Set(IPublicKey* k, int32_t id, const Bytes& b) {
  ASSERT_EQ(k->SetAttribute(id, b.data(), int32_t(b.size())), CL_OK) << id;
}
void Set(IKeyAgreement* k, int32_t id, const Bytes& b) {
  ASSERT_EQ(k->SetAttribute(id, b.data(), int32_t(b.size())), CL_OK) << id;
}
Bytes B(std::initializer_list<uint8_t> v) { return Bytes(v); }

}  // namespace

// ------------------------------------------------------------------- DSA

TEST(Dsa, VerifiesOpenSslSignatures) {
  pktest::TempDir dir;
  // q of 160 bits (FIPS 186-2 size) and OpenSSL's default for 1024-bit p.
  const char* params[] = {
      "genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024 -pkeyopt dsa_paramgen_q_bits:160 "
      "-pkeyopt dsa_paramgen_md:sha1",
      "genpkey -genparam -algorithm DSA -pkeyopt dsa_paramgen_bits:1024"};
  Bytes data = {'s', 'i', 'g', 'n', 'e', 'd', ' ', 'b', 'y', 't', 'e', 's'};
  std::string msg = dir.File("msg"), sig = dir.File("sig.der");
  pktest::WriteFile(msg, data);
  Bytes digest = pktest::FromHexBytes(pktest::Run("openssl dgst -sha1 -r " + msg).substr(0, 40));
  ASSERT_EQ(digest.size(), 20u);
  for (const char* gen : params) {
    SCOPED_TRACE(gen);
    std::string pp = dir.File("p.pem"), key = dir.File("k.pem");
    ASSERT_EQ(RunOk(std::string("openssl ") + gen + " -out " + pp), 0);
    ASSERT_EQ(RunOk("openssl genpkey -paramfile " + pp + " -out " + key), 0);
    auto num = pktest::ParseOpenSslText(pktest::Run("openssl pkey -in " + key + " -text -noout"));
    for (const char* f : {"P", "Q", "G", "pub"}) ASSERT_TRUE(num.count(f)) << f;
    std::unique_ptr<clDsa> dsa(clDsa::Create());
    Set(dsa.get(), CL_DSA_P, num["P"]);
    Set(dsa.get(), CL_DSA_Q, num["Q"]);
    Set(dsa.get(), CL_DSA_G, num["G"]);
    Set(dsa.get(), CL_DSA_Y, num["pub"]);
    // Several signatures through one object: the cached context of p is reused.
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(RunOk("openssl dgst -sha1 -sign " + key + " -out " + sig + " " + msg), 0);
      Bytes r, s;
      ASSERT_TRUE(ParseDerSignature(pktest::ReadFile(sig), &r, &s));
      Set(dsa.get(), CL_DSA_SIG_R, r);
      Set(dsa.get(), CL_DSA_SIG_S, s);
      EXPECT_EQ(dsa->Verify(digest.data(), nullptr, 20, nullptr), CL_OK);
      Bytes other = digest;
      other[19] ^= 0x01;
      EXPECT_EQ(dsa->Verify(other.data(), nullptr, 20, nullptr), CL_FAIL);
      Bytes s2 = s;
      s2.back() ^= 0x04;
      Set(dsa.get(), CL_DSA_SIG_S, s2);
      EXPECT_EQ(dsa->Verify(digest.data(), nullptr, 20, nullptr), CL_FAIL);
    }
    EXPECT_NE(dsa->Key().montP, nullptr);
  }
}

TEST(Dsa, SmallGroupCase) {
  // p = 23, q = 11, g = 4, y = 18 (x = 3); digest 03; r = 8, s = 7.
  std::unique_ptr<clDsa> dsa(clDsa::Create());
  uint8_t d = 3;
  EXPECT_EQ(dsa->Verify(&d, nullptr, 1, nullptr), CL_FAIL);  // no p yet
  Set(dsa.get(), CL_DSA_P, B({23}));
  Set(dsa.get(), CL_DSA_Q, B({11}));
  Set(dsa.get(), CL_DSA_G, B({4}));
  Set(dsa.get(), CL_DSA_Y, B({18}));
  Set(dsa.get(), CL_DSA_SIG_R, B({8}));
  Set(dsa.get(), CL_DSA_SIG_S, B({7}));
  EXPECT_EQ(dsa->Verify(&d, nullptr, 1, nullptr), CL_OK);
  // A digest of the right value spread over more bytes, and 14 = 3 + q:
  // both read whole and reduced the same way.
  uint8_t d2[2] = {0, 3}, d3 = 14;
  EXPECT_EQ(dsa->Verify(d2, nullptr, 2, nullptr), CL_OK);
  EXPECT_EQ(dsa->Verify(&d3, nullptr, 1, nullptr), CL_OK);
  uint8_t wrong = 4;
  EXPECT_EQ(dsa->Verify(&wrong, nullptr, 1, nullptr), CL_FAIL);
  // No digest at all is no signature check at all: refused.
  EXPECT_EQ(dsa->Verify(nullptr, nullptr, 1, nullptr), CL_FAIL);
  EXPECT_EQ(dsa->Verify(&d, nullptr, 0, nullptr), CL_FAIL);

  // r and s must lie in (0, q). A zero byte string cannot be set (length 0
  // is a missing argument), so s = 0 is written as one zero byte.
  Set(dsa.get(), CL_DSA_SIG_S, B({0}));
  EXPECT_EQ(dsa->Verify(&d, nullptr, 1, nullptr), CL_FAIL);
  Set(dsa.get(), CL_DSA_SIG_S, B({7}));
  Set(dsa.get(), CL_DSA_SIG_R, B({11}));
  EXPECT_EQ(dsa->Verify(&d, nullptr, 1, nullptr), CL_FAIL);
  Set(dsa.get(), CL_DSA_SIG_R, B({8}));
  EXPECT_EQ(dsa->Verify(&d, nullptr, 1, nullptr), CL_OK);
}

TEST(Dsa, InterfaceAnswers) {
  std::unique_ptr<clDsa> dsa(clDsa::Create());
  EXPECT_EQ(dsa->RefCount(), 0);
  EXPECT_EQ(dsa->ClassId(), CL_CLSID_DSA);
  uint8_t b[3] = {0, 1, 2}, out[8];
  int32_t len = -1;
  EXPECT_EQ(dsa->SetAttribute(21, b, 3), CL_OK);
  EXPECT_EQ(dsa->GetAttribute(21, out, &len), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(dsa->GetAttribute(11, out, &len), CL_E_INVALID_SELECTOR);
  ASSERT_EQ(dsa->GetAttribute(CL_DSA_SIG_R, nullptr, &len), CL_OK);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(dsa->SetAttribute(CL_DSA_X, nullptr, 3), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(dsa->SetAttribute(CL_DSA_X, b, 0), CL_E_MISSING_ARGUMENT);
  ASSERT_EQ(dsa->SetAttribute(CL_DSA_X, b, 3), CL_OK);
  ASSERT_EQ(dsa->GetAttribute(CL_DSA_X, nullptr, &len), CL_OK);
  EXPECT_EQ(len, 3);
  ASSERT_EQ(dsa->GetAttribute(CL_DSA_X, out, &len), CL_OK);
  EXPECT_EQ(len, 2);
  EXPECT_EQ(out[0], 1);
  // A number that cannot be stored is reported, and nothing is recorded.
  fw_SetEngineAllocator([](size_t) -> void* { return nullptr; }, [](void* q) { std::free(q); });
  fwResult stored = dsa->SetAttribute(CL_DSA_P, b, 3);
  fw_SetEngineAllocator(nullptr, nullptr);
  EXPECT_EQ(stored, CL_FAIL);
  ASSERT_EQ(dsa->GetAttribute(CL_DSA_P, nullptr, &len), CL_OK);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(dsa->Key().p, nullptr);
  EXPECT_EQ(dsa->SetPadding(18), CL_FAIL);
  EXPECT_EQ(dsa->Sign(b, out, 3, &len), CL_FAIL);
  EXPECT_EQ(dsa->Encrypt(b, out, 3, &len), CL_FAIL);
  EXPECT_EQ(dsa->Decrypt(b, out, 3, &len), CL_FAIL);
}

// -------------------------------------------------------- Diffie-Hellman

TEST(DiffieHellman, AgreesWithOpenSslDerive) {
  pktest::TempDir dir;
  // A 1024-bit X9.42 group with a large generator (the full power), and a
  // 512-bit group with generator 2 (the word power).
  const char* params[] = {"genpkey -genparam -algorithm DHX -pkeyopt dh_paramgen_prime_len:1024",
                          "genpkey -genparam -algorithm DH -pkeyopt dh_paramgen_prime_len:512"};
  for (const char* gen : params) {
    SCOPED_TRACE(gen);
    std::string pp = dir.File("p.pem");
    ASSERT_EQ(RunOk(std::string("openssl ") + gen + " -out " + pp), 0);
    std::string a = dir.File("a.pem"), b = dir.File("b.pem"), bpub = dir.File("b.pub"), s = dir.File("s.bin");
    ASSERT_EQ(RunOk("openssl genpkey -paramfile " + pp + " -out " + a), 0);
    ASSERT_EQ(RunOk("openssl genpkey -paramfile " + pp + " -out " + b), 0);
    ASSERT_EQ(RunOk("openssl pkey -in " + b + " -pubout -out " + bpub), 0);
    ASSERT_EQ(RunOk("openssl pkeyutl -derive -inkey " + a + " -peerkey " + bpub + " -out " + s), 0);
    Bytes secret = pktest::Minimal(pktest::ReadFile(s));
    auto na = pktest::ParseOpenSslText(pktest::Run("openssl pkey -in " + a + " -text -noout"));
    auto nb = pktest::ParseOpenSslText(pktest::Run("openssl pkey -in " + b + " -text -noout"));
    ASSERT_TRUE(na.count("P") && na.count("G") && na.count("private-key") && nb.count("public-key"));

    std::unique_ptr<clDiffieHellman> dh(clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN));
    Set(dh.get(), CL_DH_P, na["P"]);
    Set(dh.get(), CL_DH_G, na["G"]);
    Set(dh.get(), CL_DH_PRIVATE, na["private-key"]);
    // GenerateKey keeps the given private value and recomputes OpenSSL's public value.
    ASSERT_EQ(dh->GenerateKey(), CL_OK);
    Bytes pub(256);
    int32_t len = 0;
    ASSERT_EQ(dh->GetAttribute(CL_DH_PUBLIC, pub.data(), &len), CL_OK);
    pub.resize(size_t(len));
    EXPECT_EQ(pktest::HexOf(pub), pktest::HexOf(na["public-key"]));
    Bytes out(256);
    const Bytes& peer = nb["public-key"];
    ASSERT_EQ(dh->ComputeSecret(peer.data(), int32_t(peer.size()), out.data(), &len), CL_OK);
    out.resize(size_t(len));
    EXPECT_EQ(pktest::HexOf(out), pktest::HexOf(secret));

    // Two objects of ours agree with each other on fresh key pairs.
    std::unique_ptr<clDiffieHellman> x(clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN));
    std::unique_ptr<clDiffieHellman> y(clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN));
    for (auto* o : {x.get(), y.get()}) {
      Set(o, CL_DH_P, na["P"]);
      Set(o, CL_DH_G, na["G"]);
      ASSERT_EQ(o->GenerateKey(), CL_OK);
      EXPECT_EQ(clBigNumber::NumBits(o->Key().privateValue), clBigNumber::NumBits(o->Key().p) - 1);
    }
    Bytes px(256), py(256), sx(256), sy(256);
    int32_t lx = 0, ly = 0, l1 = 0, l2 = 0;
    x->GetAttribute(CL_DH_PUBLIC, px.data(), &lx);
    y->GetAttribute(CL_DH_PUBLIC, py.data(), &ly);
    ASSERT_EQ(x->ComputeSecret(py.data(), ly, sx.data(), &l1), CL_OK);
    ASSERT_EQ(y->ComputeSecret(px.data(), lx, sy.data(), &l2), CL_OK);
    sx.resize(size_t(l1));
    sy.resize(size_t(l2));
    EXPECT_EQ(pktest::HexOf(sx), pktest::HexOf(sy));
  }
}

TEST(DiffieHellman, SmallGroupCase) {
  // p = 23, g = 5, private 6: public 5^6 mod 23 = 8; peer 19: 19^6 mod 23 = 2.
  std::unique_ptr<clDiffieHellman> dh(clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN));
  EXPECT_EQ(dh->RefCount(), 0);
  EXPECT_EQ(dh->GenerateKey(), CL_E_NOT_AVAILABLE);  // no p and g
  uint8_t out[8] = {}, peer = 19;
  int32_t len = 0;
  EXPECT_EQ(dh->ComputeSecret(&peer, 1, out, &len), CL_E_NOT_AVAILABLE);  // no private value
  EXPECT_EQ(len, -1);
  Set(dh.get(), CL_DH_P, B({23}));
  Set(dh.get(), CL_DH_G, B({5}));
  Set(dh.get(), CL_DH_PRIVATE, B({6}));
  ASSERT_EQ(dh->GenerateKey(), CL_OK);
  ASSERT_EQ(dh->GetAttribute(CL_DH_PUBLIC, out, &len), CL_OK);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(out[0], 8);
  ASSERT_EQ(dh->GetAttribute(CL_DH_PUBLIC, nullptr, &len), CL_OK);
  EXPECT_EQ(len, 0);  // made, not set: nothing recorded
  ASSERT_EQ(dh->ComputeSecret(&peer, 1, out, &len), CL_OK);
  EXPECT_EQ(len, 1);
  EXPECT_EQ(out[0], 2);
  // A second GenerateKey keeps the private value.
  ASSERT_EQ(dh->GenerateKey(), CL_OK);
  ASSERT_EQ(dh->GetAttribute(CL_DH_PUBLIC, out, &len), CL_OK);
  EXPECT_EQ(out[0], 8);

  // Peer values that would force the secret: 0, 1, p - 1, p and above.
  for (uint8_t bad : {0, 1, 22, 23, 24, 200}) {
    len = 5;
    EXPECT_EQ(dh->ComputeSecret(&bad, 1, out, &len), CL_E_NOT_AVAILABLE) << int(bad);
    EXPECT_EQ(len, -1);
  }
  uint8_t two = 2, big[2] = {1, 0};
  EXPECT_EQ(dh->ComputeSecret(&two, 1, out, &len), CL_OK);
  EXPECT_EQ(dh->ComputeSecret(big, 2, out, &len), CL_E_NOT_AVAILABLE);
  EXPECT_EQ(dh->ComputeSecret(nullptr, 1, out, &len), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(dh->ComputeSecret(&two, 1, nullptr, &len), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(dh->Reserved10(), CL_E_UNUSED_SLOT);
}

TEST(DiffieHellman, GenerationAndAttributes) {
  EXPECT_EQ(clDiffieHellman::Create(CL_CLSID_RSA), nullptr);
  // A 1024-bit prime (RFC 2409 group 2): the drawn private value has 1023 bits.
  Bytes p = pktest::FromHexBytes(
      "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DDEF9519B3CD"
      "3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7EDEE386BFB5A899FA5AE9F"
      "24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF");
  std::unique_ptr<clDiffieHellman> dh(clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN));
  Set(dh.get(), CL_DH_P, p);
  Set(dh.get(), CL_DH_G, B({2}));
  ASSERT_EQ(dh->GenerateKey(), CL_OK);
  EXPECT_EQ(clBigNumber::NumBits(dh->Key().privateValue), 1023);
  Bytes pub(128), priv(128);
  int32_t lp = 0, lx = 0;
  ASSERT_EQ(dh->GetAttribute(CL_DH_PUBLIC, pub.data(), &lp), CL_OK);
  ASSERT_EQ(dh->GetAttribute(CL_DH_PRIVATE, priv.data(), &lx), CL_OK);
  // The public value is 2^x mod p, by the general power as a cross-check.
  pktest::Num x, g("2"), P(pktest::HexOf(p)), expect;
  clBigNumber::FromBytes(priv.data(), lx, x);
  clBigNumberContext* ctx = clBigNumberContext::Create();
  ASSERT_EQ(clBigNumber::ModExp(expect, g, x, P, ctx, nullptr), 1);
  clBigNumberContext::Free(ctx);
  pub.resize(size_t(lp));
  EXPECT_EQ(pktest::HexOf(pub), pktest::HexOf(pktest::NumBytes(expect)));

  // Private values come from the system's generator: a failing source fails
  // generation and leaves the key as it was.
  std::unique_ptr<clDiffieHellman> other(
      clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN, [](uint8_t*, size_t) { return false; }));
  Set(other.get(), CL_DH_P, p);
  Set(other.get(), CL_DH_G, B({2}));
  EXPECT_EQ(other->GenerateKey(), CL_E_NOT_AVAILABLE);
  EXPECT_EQ(other->Key().privateValue, nullptr);
  EXPECT_EQ(other->Key().publicValue, nullptr);

  // An even p has no Montgomery form: generation fails.
  std::unique_ptr<clDiffieHellman> even(clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN));
  Set(even.get(), CL_DH_P, B({24}));
  Set(even.get(), CL_DH_G, B({5}));
  EXPECT_EQ(even->GenerateKey(), CL_E_NOT_AVAILABLE);

  // Attribute ids: others change nothing on Set and are refused on Get.
  uint8_t b[2] = {1, 2};
  int32_t len = 0;
  EXPECT_EQ(dh->SetAttribute(12, b, 2), CL_OK);
  EXPECT_EQ(dh->GetAttribute(12, b, &len), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(dh->SetAttribute(CL_DH_G, nullptr, 2), CL_E_MISSING_ARGUMENT);
  ASSERT_EQ(dh->GetAttribute(CL_DH_P, nullptr, &len), CL_OK);
  EXPECT_EQ(len, 128);

  // A number that cannot be stored is reported.
  fw_SetEngineAllocator([](size_t) -> void* { return nullptr; }, [](void* q) { std::free(q); });
  std::unique_ptr<clDiffieHellman> none(clDiffieHellman::Create(CL_CLSID_DIFFIE_HELLMAN));
  fwResult r = none ? none->SetAttribute(CL_DH_P, b, 2) : CL_FAIL;
  fw_SetEngineAllocator(nullptr, nullptr);
  EXPECT_EQ(r, CL_FAIL);
  if (none) {
    ASSERT_EQ(none->GetAttribute(CL_DH_P, nullptr, &len), CL_OK);
    EXPECT_EQ(len, 0);
  }
}
