// The cipher suites: the SSL 3.0 / TLS 1.0 table, the SSL 2.0 kinds in the
// server's order, the WTLS bulk ciphers, the client's offers by available
// algorithms and protocol versions, and the keying of each kind of suite:
// what the cipher object is handed (recorded by a double), and the
// crypto component's ciphers keyed through the suites encrypting like
// python3-cryptography (tests/security/derivation_reference.py).
#include <memory>
#include <string>
#include <vector>

#include "crypto/clCipher.h"
#include "framework/ids/clClassIds.h"
#include "security/spByteBuffer.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/security/derivation_reference.h"

using dvtest::Bytes;
using dvtest::Hex;
using dvtest::Pattern;
using dvtest::Reference;

namespace {

// Starting point for the offer tests, which clear single bits from it (kAll & ~MD5) to show what
// one missing algorithm removes.
constexpr uint32_t kAll = SP_ALG_DES | SP_ALG_RC4 | SP_ALG_RC5 | SP_ALG_RSA | SP_ALG_SHA1 | SP_ALG_MD5 | SP_ALG_RC2 |
                          SP_ALG_IDEA | SP_ALG_DH | SP_ALG_DSA;

// The fields a descriptor must carry.
struct Fields {
  // The tables fill this by position, so the order of these members must match the order of the
  // columns in every initialiser below. A block of 0 goes with an iv of 0 and a mode of 255 in the
  // RC4 rows.
  uint32_t number, block, key, iv, mode, cipher, mac, auth, kx;
  int exported;
};

// The ASSERT leaves only this helper, not the test that called it, so a caller that goes on to use
// the suite must check the pointer itself, as the table test does before MacLength.
void ExpectFields(spCipherSuite* s, const Fields& f) {
  ASSERT_NE(s, nullptr) << std::hex << f.number;
  EXPECT_EQ(s->number, f.number);
  EXPECT_EQ(s->blockSize, f.block) << std::hex << f.number;
  EXPECT_EQ(s->keyMaterialLength, f.key) << std::hex << f.number;
  EXPECT_EQ(s->ivLength, f.iv) << std::hex << f.number;
  EXPECT_EQ(s->cipherMode, f.mode) << std::hex << f.number;
  EXPECT_EQ(s->cipherBit, f.cipher) << std::hex << f.number;
  EXPECT_EQ(s->macBit, f.mac) << std::hex << f.number;
  EXPECT_EQ(s->authBit, f.auth) << std::hex << f.number;
  EXPECT_EQ(s->keyExchangeBit, f.kx) << std::hex << f.number;
  EXPECT_EQ(s->IsExport(), f.exported) << std::hex << f.number;
}

constexpr uint32_t RSA = SP_ALG_RSA, DHE = SP_ALG_DH, DSS = SP_ALG_DSA, SHA = SP_ALG_SHA1, MD5 = SP_ALG_MD5,
                   DES = SP_ALG_DES, RC4 = SP_ALG_RC4;

// Key is the length of the suite's key material, not what the cipher reads: the exported DES rows
// say 5, though the cipher is later handed 8 bytes. Triple DES takes 24 bytes and mode 11, the
// other DES rows mode 12. The offer test walks this table too, so a row added here must also be a
// suite the client offers.
const Fields kSuites[] = {
    {0x0003, 0, 5, 0, 255, RC4, MD5, RSA, RSA, 1},  {0x0004, 0, 16, 0, 255, RC4, MD5, RSA, RSA, 0},
    {0x0005, 0, 16, 0, 255, RC4, SHA, RSA, RSA, 0}, {0x0008, 8, 5, 8, 12, DES, SHA, RSA, RSA, 1},
    {0x0009, 8, 8, 8, 12, DES, SHA, RSA, RSA, 0},   {0x000A, 8, 24, 8, 11, DES, SHA, RSA, RSA, 0},
    {0x0011, 8, 5, 8, 12, DES, SHA, DSS, DHE, 1},   {0x0012, 8, 8, 8, 12, DES, SHA, DSS, DHE, 0},
    {0x0013, 8, 24, 8, 11, DES, SHA, DSS, DHE, 0},  {0x0014, 8, 5, 8, 12, DES, SHA, RSA, DHE, 1},
    {0x0015, 8, 8, 8, 12, DES, SHA, RSA, DHE, 0},   {0x0016, 8, 24, 8, 11, DES, SHA, RSA, DHE, 0},
};

// Splits the number into the two wire bytes, high byte first: 0x000A becomes 00 0A, while 0x0A00
// becomes 0A 00 and must find nothing. Both bytes therefore have to count in the lookup. The
// caller owns the result, which is null for an unknown number.
std::unique_ptr<spCipherSuite> Choose(uint32_t number) {
  const uint8_t b[2] = {uint8_t(number >> 8), uint8_t(number)};
  return std::unique_ptr<spCipherSuite>(sp_ChooseCipherSuite(b));
}

TEST(CipherSuites, Ssl3AndTlsTable) {
  for (const Fields& f : kSuites) {
    auto s = Choose(f.number);
    ExpectFields(s.get(), f);
    if (s) {
      // The MAC length follows from the hash: 20 bytes for SHA-1, 16 for MD5.
      EXPECT_EQ(s->MacLength(), f.mac == SHA ? 20 : 16);
    }
  }
  // Never offered and unknown: the null suites, RC2/IDEA/DES-40 of other
  // tables, numbers beyond the table.
  for (uint32_t n : {0x0000u, 0x0001u, 0x0002u, 0x0006u, 0x0007u, 0x000Bu, 0x0010u, 0x0017u, 0x0104u, 0x0A00u, 0xC013u})
    EXPECT_EQ(Choose(n), nullptr) << std::hex << n;
  EXPECT_EQ(sp_ChooseCipherSuite(nullptr), nullptr);
}

// The list is read in steps of three bytes and the first known kind wins. In the first case 06 00
// 40 is passed over and 03 00 80 is taken although 01 00 80 follows; the second case swaps the two
// and gets RC4. Trailing bytes that do not fill a step are ignored, so 03 00 80 01 still yields
// RC2.
TEST(CipherSuites, Ssl2KindsInTheServersOrder) {
  const uint32_t RC2 = SP_ALG_RC2, IDEA = SP_ALG_IDEA;
  const Fields rc4 = {0x010080, 0, 16, 0, 255, RC4, MD5, RSA, RSA, 0};
  const Fields rc2 = {0x030080, 8, 16, 16, 7, RC2, MD5, RSA, RSA, 0};
  const Fields idea = {0x050080, 8, 16, 8, 16, IDEA, MD5, RSA, RSA, 0};
  const Fields des3 = {0x0700C0, 8, 24, 8, 11, DES, MD5, RSA, RSA, 0};
  struct Case {
    Bytes list;
    const Fields* want;
  } cases[] = {
      {{0x06, 0x00, 0x40, 0x03, 0x00, 0x80, 0x01, 0x00, 0x80}, &rc2},
      {{0x01, 0x00, 0x80, 0x03, 0x00, 0x80}, &rc4},
      {{0x05, 0x00, 0x80}, &idea},
      {{0x02, 0x00, 0x80, 0x07, 0x00, 0xC0}, &des3},
      {{0x06, 0x00, 0x40, 0x04, 0x00, 0x80}, nullptr},
      // A kind cut by the end of the list is not read.
      {{0x06, 0x00, 0x40, 0x01, 0x00}, nullptr},
      {{0x03, 0x00, 0x80, 0x01}, &rc2},
      {{0x01, 0x00}, nullptr},
      {{}, nullptr},
  };
  for (const Case& c : cases) {
    // The list on its own heap block, so that reading past it is caught by
    // the sanitizer build.
    std::unique_ptr<uint8_t[]> list(new uint8_t[c.list.size() + (c.list.empty() ? 1 : 0)]);
    // An empty list still gets a one-byte block, so that case tests a length of 0 with a valid
    // pointer; the null pointer has its own check after the loop.
    std::copy(c.list.begin(), c.list.end(), list.get());
    std::unique_ptr<spCipherSuite> s(sp_ChooseSsl2CipherSpec(list.get(), int32_t(c.list.size())));
    if (!c.want) {
      EXPECT_EQ(s, nullptr) << Hex(c.list);
      continue;
    }
    ExpectFields(s.get(), *c.want);
  }
  EXPECT_EQ(sp_ChooseSsl2CipherSpec(nullptr, 3), nullptr);
}

TEST(CipherSuites, WtlsBulkCiphersAndMacCodes) {
  const uint32_t RC5 = SP_ALG_RC5, IDEA = SP_ALG_IDEA;
  struct Row {
    int32_t index;
    uint32_t block, key, iv, mode, cipher;
  } rows[] = {{0, 8, 16, 8, 0, RC5}, {2, 8, 8, 8, 12, DES}, {3, 8, 24, 8, 11, DES}, {6, 8, 16, 8, 16, IDEA}};
  for (const Row& r : rows)
    for (uint32_t mac : {3u, 7u}) {
      std::unique_ptr<spCipherSuite> s(sp_ChooseWtlsCipherSuite(mac, r.index));
      // The expected number joins the bulk cipher code, which is the index plus 3, with the MAC
      // code: index 2 with MAC 7 gives 0x0507. MAC code 3 selects SHA-1 and 7 selects MD5.
      ExpectFields(s.get(), {uint32_t(r.index + 3) << 8 | mac, r.block, r.key, r.iv, r.mode, r.cipher,
                             mac == 3 ? SHA : MD5, RSA, RSA, 0});
    }
  for (int32_t index : {-1, 1, 4, 5, 7, 100})
    for (uint32_t mac : {3u, 7u}) EXPECT_EQ(sp_ChooseWtlsCipherSuite(mac, index), nullptr) << index;
  // Any other MAC code: nothing, whatever the bulk cipher.
  for (uint32_t mac : {0u, 1u, 2u, 4u, 5u, 6u, 8u})
    for (int32_t index = 0; index < 7; ++index) EXPECT_EQ(sp_ChooseWtlsCipherSuite(mac, index), nullptr) << mac;
}

class SuiteOfferTest : public engine::EngineTest {};

Bytes Of(const spByteBuffer& b) { return Bytes(b.Begin(), b.End()); }

// Result 1 with no bytes is a valid outcome: nothing matched, but nothing failed. Result 0 appears
// only where version bit 0x1 is set and MD5 is missing, even if bit 0x2 is set as well. The order
// of all2 is the order of preference on the wire, so a suite moved in the offer breaks these
// strings.
TEST_F(SuiteOfferTest, OfferByAlgorithmsAndVersions) {
  const std::string all2 = "0004000300050009000a0008001400150016001100120013";
  std::string all3;
  // With version bit 0x1 in the mask every suite takes the 3-byte form, so each group of four hex
  // digits gets a leading 00: 0004 becomes 000004.
  for (size_t i = 0; i < all2.size(); i += 4) all3 += "00" + all2.substr(i, 4);
  struct Case {
    uint32_t available, versions;
    std::string want;
    int result;
  } cases[] = {
      {RC4 | MD5 | RSA, 0x2, "00040003", 1},
      {kAll, 0x2, all2, 1},
      {kAll, 0x6, all2, 1},
      {kAll, 0x7, all3 + "010080", 1},
      {kAll, 0x1, "010080", 1},
      {kAll & ~RC4, 0x1, "", 1},
      {kAll & ~MD5, 0x1, "", 0},
      {kAll & ~MD5, 0x3, "", 0},
      {RSA | RC4 | SHA, 0x4, "0005", 1},
      {RSA | DES | SHA, 0x4, "0009000a0008", 1},
      {RSA | DHE | DES | SHA, 0x4, "0009000a0008001400150016", 1},
      {DSS | DHE | DES | SHA, 0x4, "001100120013", 1},
      {DSS | DHE | DES | MD5, 0x4, "", 1},
      {kAll, 0x0, "", 1},
  };
  for (const Case& c : cases) {
    spHandshakeContext context(c.versions);
    context.availableAlgorithms = c.available;
    spByteBuffer out;
    EXPECT_EQ(sp_WriteCipherSuiteList(&context, &out), c.result) << std::hex << c.available << " " << c.versions;
    // After a failure the content of the buffer is left unchecked; only the result counts.
    if (c.result) {
      EXPECT_EQ(Hex(Of(out)), c.want.empty() ? "-" : c.want) << std::hex << c.available << " " << c.versions;
    }
  }
  EXPECT_EQ(Of(spByteBuffer()).size(), 0u);
  spHandshakeContext context(0x7);
  context.availableAlgorithms = kAll;
  spByteBuffer out;
  ASSERT_EQ(sp_WriteCipherSuiteList(&context, &out), 1);
  // Twelve suites of 3 bytes make 36, and the one SSL 2.0 kind adds 3.
  EXPECT_EQ(out.Size(), 39);
  EXPECT_EQ(sp_WriteCipherSuiteList(nullptr, &out), 0);
  EXPECT_EQ(sp_WriteCipherSuiteList(&context, nullptr), 0);
}

// One context is changed between the checks, so the answer has to come from its current algorithms
// and versions, not from an earlier call. With RC4 as the only cipher, just the three RC4 suites
// count as offered.
TEST_F(SuiteOfferTest, SuiteOfferedFollowsTheOffer) {
  spHandshakeContext context(0x4);
  context.availableAlgorithms = RSA | RC4 | MD5 | SHA;
  for (uint32_t n : {0x0004u, 0x0003u, 0x0005u}) EXPECT_EQ(sp_IsSuiteOffered(&context, n), 1) << n;
  for (uint32_t n : {0x0009u, 0x000Au, 0x0008u, 0x0016u, 0x0013u, 0x0001u, 0x0000u})
    EXPECT_EQ(sp_IsSuiteOffered(&context, n), 0) << n;
  context.availableAlgorithms = kAll;
  for (const Fields& f : kSuites) EXPECT_EQ(sp_IsSuiteOffered(&context, f.number), 1) << f.number;
  // The algorithms stay at kAll, so the refusal that follows can come only from the versions.
  context.protocolVersions = 0x1;  // SSL 2.0 only: no suite of these protocols
  EXPECT_EQ(sp_IsSuiteOffered(&context, 0x0004), 0);
  EXPECT_EQ(sp_IsSuiteOffered(nullptr, 0x0004), 0);
}

// The first byte counts the bytes after it, and each pair is a bulk cipher code and a MAC code:
// 04, then 03 03 and 03 07. Even with all algorithms available only code 3, RC5, is offered,
// although the chooser accepts others. Without RC5 the list is a lone 00 and the call still
// succeeds.
TEST_F(SuiteOfferTest, WtlsOffer) {
  struct Case {
    uint32_t available;
    std::string want;
  } cases[] = {
      {kAll, "0403030307"},
      {SP_ALG_RC5 | SHA, "020303"},
      {SP_ALG_RC5 | MD5, "020307"},
      {SHA | MD5, "00"},
  };
  for (const Case& c : cases) {
    spHandshakeContext context(0x8);
    context.availableAlgorithms = c.available;
    spByteBuffer out;
    ASSERT_EQ(sp_WtlsWriteCipherSuites(&context, &out), 1);
    EXPECT_EQ(Hex(Of(out)), c.want);
  }
}

// A cipher that records what it is handed.
class RecordingCipher final : public IBlockCipher {
 public:
  fwResult SetMode(uint32_t m) override {
    modes.push_back(m);
    return CL_OK;
  }
  // The key is copied and recorded before the answer is given, so a refused key shows up in keys
  // as well.
  fwResult SetKey(const uint8_t* key, uint32_t length, uint32_t which) override {
    keys.push_back({Bytes(key, key + length), which});
    return refuse ? CL_E_MISSING_ARGUMENT : CL_OK;
  }
  // Encrypting and decrypting fail on purpose: this double serves only to observe keying.
  fwResult Encrypt(const uint8_t*, uint32_t, uint8_t*) override { return CL_FAIL; }
  fwResult Decrypt(const uint8_t*, uint32_t, uint8_t*) override { return CL_FAIL; }
  // The interface passes no IV length, so 8 bytes are read whatever the caller holds; a shorter IV
  // must be stopped by the suite before it gets here.
  fwResult SetIv(const uint8_t* iv, uint32_t which) override {
    ivs.push_back({Bytes(iv, iv + 8), which});
    return CL_OK;
  }
  std::vector<uint32_t> modes;
  std::vector<std::pair<Bytes, uint32_t>> keys, ivs;
  bool refuse = false;
};

// What SetKey needs and what it answers differ for export suites. 0x0003 must have 16 bytes
// available and hands over all 16, yet answers 5, its key material length; 0x0008 needs 8 and also
// answers 5. For the other suites both numbers agree.
TEST(CipherSuites, KeyingHandsTheCipherWhatEachKindTakes) {
  const Bytes finalKey = Pattern(24, 61), iv = Pattern(16, 62);
  struct Case {
    uint32_t number;
    int32_t needs;                   // key bytes that must be available
    std::vector<uint32_t> given;     // lengths handed, one per key
    // The first key carries flag 0 and each further one 1, so triple DES is three calls flagged 0,
    // 1, 1.
    std::vector<uint32_t> which;     // further-key flags
    int32_t answer;                  // SetKey's answer
    int32_t ivNeeds;                 // SetIv's need and answer
  } cases[] = {
      {0x0004, 16, {16}, {0}, 16, 0},
      {0x0003, 16, {16}, {0}, 5, 0},     // RC4-40: the whole final key
      {0x0009, 8, {8}, {0}, 8, 8},
      {0x0008, 8, {8}, {0}, 5, 8},       // DES40: the first 8 bytes of it
      {0x0014, 8, {8}, {0}, 5, 8},
      {0x000A, 24, {8, 8, 8}, {0, 1, 1}, 24, 8},
  };
  for (const Case& c : cases) {
    auto s = Choose(c.number);
    ASSERT_TRUE(s);
    {
      RecordingCipher cipher;
      EXPECT_EQ(s->ApplyMode(&cipher), CL_OK);
      // In this table the numbers up to 0x0005 are the RC4 suites: ApplyMode succeeds for them
      // without calling SetMode.
      EXPECT_EQ(cipher.modes, c.number <= 0x0005 ? std::vector<uint32_t>{} : std::vector<uint32_t>{s->cipherMode});
      EXPECT_EQ(s->SetKey(&cipher, finalKey.data(), c.needs), c.answer) << c.number;
      ASSERT_EQ(cipher.keys.size(), c.given.size());
      // Walks the final key in step with the recorded calls; for triple DES the pieces start at 0,
      // 8 and 16, so a repeated or swapped piece is noticed.
      uint32_t at = 0;
      for (size_t k = 0; k < c.given.size(); ++k) {
        EXPECT_EQ(Hex(cipher.keys[k].first), Hex(Bytes(finalKey.begin() + at, finalKey.begin() + at + c.given[k])));
        EXPECT_EQ(cipher.keys[k].second, c.which[k]);
        at += c.given[k];
      }
      EXPECT_EQ(s->SetIv(&cipher, iv.data(), c.ivNeeds), c.ivNeeds) << c.number;
      EXPECT_EQ(cipher.ivs.size(), c.ivNeeds ? 1u : 0u) << "a stream cipher is not handed an IV";
      if (c.ivNeeds) {
        EXPECT_EQ(cipher.ivs[0].second, 0u);
      }
    }
    {
      // One byte short of what the cipher would read: refused, nothing
      // handed (an export suite is not keyed from its 5 bytes alone).
      RecordingCipher cipher;
      // For 0x0003 this passes 15 bytes, far more than its 5 of key material, and is still
      // refused, because the limit is what the cipher reads.
      EXPECT_EQ(s->SetKey(&cipher, finalKey.data(), c.needs - 1), -1) << c.number;
      EXPECT_TRUE(cipher.keys.empty());
      if (c.ivNeeds) {
        EXPECT_EQ(s->SetIv(&cipher, iv.data(), c.ivNeeds - 1), -1);
      }
      EXPECT_EQ(s->SetKey(&cipher, nullptr, 24), -1);
      EXPECT_EQ(s->SetKey(nullptr, finalKey.data(), 24), -1);
    }
    {
      RecordingCipher cipher;
      cipher.refuse = true;
      // There are enough key bytes here, so the -1 comes from the cipher's own refusal being
      // passed on.
      EXPECT_EQ(s->SetKey(&cipher, finalKey.data(), 24), -1) << c.number;
    }
  }
}

class SuiteKeyingTest : public engine::EngineTest {};

// A cipher of the crypto component for the suite, keyed through it.
fwRef Keyed(spCipherSuite* s, const Bytes& key, const Bytes& iv) {
  fwRef cipher;
  EXPECT_TRUE(fw_CreateInstance(&cipher, sp_CipherClassIdOfBit(s->cipherBit)));
  // EXPECT does not stop the function, so the empty reference is returned before it is used, and
  // Encrypt copes with it.
  if (!cipher) return cipher;
  IBlockCipher* c = cipher.As<IBlockCipher>();
  EXPECT_FALSE(fw_Failed(s->ApplyMode(c)));
  // The suite is told how much is available but answers with its own length: 0x0008 given 16 bytes
  // answers 5. The IV works alike, so IDEA given 16 bytes answers 8 and RC4 given none answers 0.
  EXPECT_EQ(s->SetKey(c, key.data(), int32_t(key.size())), int32_t(s->keyMaterialLength));
  EXPECT_EQ(s->SetIv(c, iv.data(), int32_t(iv.size())), int32_t(s->ivLength));
  return cipher;
}

Bytes Encrypt(const fwRef& cipher, const Bytes& plain) {
  // Without a cipher the output stays all zero bytes, so the caller's comparison fails instead of
  // the test crashing.
  Bytes out(plain.size());
  if (cipher) {
    EXPECT_FALSE(fw_Failed(cipher.As<IBlockCipher>()->Encrypt(plain.data(), uint32_t(plain.size()), out.data())));
  }
  return out;
}

TEST_F(SuiteKeyingTest, KeyedCiphersEncryptLikePythonCryptography) {
  const Bytes plain = Pattern(48, 70);
  struct Case {
    uint32_t number;
    const char* kind;  // the reference cipher
    // For the export DES suites the two sizes differ: 16 bytes are handed over, but the reference
    // uses the first 8, which proves that the rest has no effect.
    size_t keyBytes;   // what the reference is keyed with (from the start of the key)
    size_t available;  // what the suite is handed
  } cases[] = {
      {0x0004, "rc4", 16, 16}, {0x0005, "rc4", 16, 16},  {0x0003, "rc4", 16, 16},
      {0x0009, "des", 8, 8},   {0x0008, "des", 8, 16},   {0x0011, "des", 8, 16},
      {0x000A, "3des", 24, 24}, {0x0013, "3des", 24, 24}, {0x0016, "3des", 24, 24},
  };
  // Works in two passes: all requests are queued first, one Run answers them, and the results are
  // then fetched through the indices that Add returned. Keys and IVs are kept because the second
  // pass must use the same ones.
  Reference ref;
  std::vector<size_t> idx;
  std::vector<Bytes> keys, ivs;
  for (const Case& c : cases) {
    keys.push_back(Pattern(c.available, c.number));
    ivs.push_back(Pattern(8, c.number + 100));
    const std::string ivText = std::string(c.kind) == "rc4" ? "-" : Hex(ivs.back());
    idx.push_back(ref.Add(std::string("encrypt ") + c.kind + " " +
                          Hex(Bytes(keys.back().begin(), keys.back().begin() + long(c.keyBytes))) + " " + ivText +
                          " " + Hex(plain)));
  }
  ASSERT_TRUE(ref.Run());
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto s = Choose(cases[i].number);
    ASSERT_TRUE(s);
    // The IV made for an RC4 case is dropped here, matching the dash sent to the reference.
    const Bytes iv = s->ivLength ? ivs[i] : Bytes();
    EXPECT_EQ(Hex(Encrypt(Keyed(s.get(), keys[i], iv), plain)), Hex(ref[idx[i]])) << std::hex << cases[i].number;
  }
}

TEST_F(SuiteKeyingTest, Ssl2AndWtlsCiphersAreKeyedWithTheirKeyMaterial) {
  // RC2, IDEA and RC5 have no reference in Python here: the suite's keying
  // must equal keying the crypto component's cipher by hand.
  const Bytes plain = Pattern(32, 80), key = Pattern(16, 81), iv = Pattern(16, 82);
  const uint8_t rc2[3] = {0x03, 0x00, 0x80}, idea[3] = {0x05, 0x00, 0x80};
  std::unique_ptr<spCipherSuite> suites[] = {
      std::unique_ptr<spCipherSuite>(sp_ChooseSsl2CipherSpec(rc2, 3)),
      std::unique_ptr<spCipherSuite>(sp_ChooseSsl2CipherSpec(idea, 3)),
      std::unique_ptr<spCipherSuite>(sp_ChooseWtlsCipherSuite(3, 0)),
  };
  for (auto& s : suites) {
    ASSERT_TRUE(s);
    fwRef byHand;
    ASSERT_TRUE(fw_CreateInstance(&byHand, sp_CipherClassIdOfBit(s->cipherBit)));
    IBlockCipher* c = byHand.As<IBlockCipher>();
    ASSERT_FALSE(fw_Failed(c->SetMode(s->cipherMode)));
    // All three suites take 16 bytes of key material, so one key and a fixed length serve them
    // all.
    ASSERT_FALSE(fw_Failed(c->SetKey(key.data(), 16, 0)));
    ASSERT_FALSE(fw_Failed(c->SetIv(iv.data(), 0)));
    const Bytes want = Encrypt(byHand, plain);
    EXPECT_EQ(Hex(Encrypt(Keyed(s.get(), key, iv), plain)), Hex(want)) << s->number;
    // Another key gives another stream.
    EXPECT_NE(Hex(Encrypt(Keyed(s.get(), Pattern(16, 83), iv), plain)), Hex(want)) << s->number;
  }
}

}  // namespace
