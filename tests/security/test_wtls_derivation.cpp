// WTLS key derivation against the independent Python P_hash (hmac;
// tests/security/derivation_reference.py): the PRF with the SHA-1 and MD5
// classes over secret and output lengths, the 20-byte master secret, the
// key blocks of both directions with the 16-bit sequence number first in
// their seed, the keys installed at a refresh (MAC secret, key and IV cut
// from the block in that order), and the Finished verify data over the
// running hash the MAC selects.
#include <cstring>
#include <memory>
#include <string>

#include "crypto/clCipher.h"
#include "crypto/clHash.h"
#include "framework/ids/clClassIds.h"
#include "security/spCipherSuite.h"
#include "security/spHandshakeContext.h"
#include "security/spWtlsHandshake.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/security/derivation_reference.h"

using dvtest::Bytes;
using dvtest::Hex;
using dvtest::Pattern;
using dvtest::Reference;

namespace {

class WtlsDerivationTest : public engine::EngineTest {
 protected:
  void TearDown() override {
    context_.reset();
    engine::EngineTest::TearDown();
  }
  // A context after a handshake of the suite (bulk code - 3, MAC code):
  // randoms and master secret set, no keys yet.
  spHandshakeContext* Context(int32_t bulkIndex, uint32_t macCode) {
    context_ = std::make_unique<spHandshakeContext>(0x8);
    sp_AssignCipherSuite(context_.get(), sp_ChooseWtlsCipherSuite(macCode, bulkIndex));
    sp_AssignBytes(cr_.data(), 16, &context_->clientRandom);
    sp_AssignBytes(sr_.data(), 16, &context_->serverRandom);
    sp_AssignBytes(master_.data(), 20, &context_->masterSecret);
    return context_.get();
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
  static Bytes Of(const spBytes& b) { return b.data ? Bytes(b.data, b.data + b.length) : Bytes(); }

  Bytes cr_ = Pattern(16, 1), sr_ = Pattern(16, 2), master_ = Pattern(20, 3);
  std::unique_ptr<spHandshakeContext> context_;
};

}  // namespace

// PRF(secret, label, seed) is P_hash of the class over label + seed: SHA-1
// and MD5, secrets shorter and longer than the HMAC block, outputs around
// the 16- and 20-byte blocks. Other hash classes and missing arguments are
// refused.
TEST_F(WtlsDerivationTest, PrfIsPHashOfTheMacHash) {
  const struct {
    uint32_t hashClass;
    const char* name;
  } hashes[] = {{CL_CLSID_SHA1ALT, "sha1"}, {CL_CLSID_MD5, "md5"}};
  const size_t secrets[] = {1, 20, 65, 130};
  const size_t lengths[] = {1, 12, 16, 20, 21, 44, 100};
  Reference ref;
  struct Case {
    uint32_t hashClass;
    size_t index;
    Bytes secret, seed;
    size_t length;
  };
  std::vector<Case> cases;
  uint32_t seedNumber = 10;
  for (const auto& h : hashes)
    for (size_t s : secrets)
      for (size_t n : lengths) {
        Case c{h.hashClass, 0, Pattern(s, seedNumber++), Pattern(34, seedNumber++), n};
        c.index = ref.Add(std::string("phash ") + h.name + " " + Hex(c.secret) + " " +
                          Hex(Join({Text("client expansion"), c.seed})) + " " + std::to_string(n));
        cases.push_back(c);
      }
  ASSERT_TRUE(ref.Run());
  for (const Case& c : cases) {
    Bytes out(c.length);
    ASSERT_EQ(sp_WtlsPrf(c.hashClass, c.secret.data(), uint32_t(c.secret.size()), "client expansion",
                         c.seed.data(), uint32_t(c.seed.size()), out.data(), uint32_t(c.length)),
              1);
    EXPECT_EQ(Hex(out), Hex(ref[c.index])) << c.hashClass << " " << c.secret.size() << " " << c.length;
  }
  Bytes out(20);
  const Bytes secret = Pattern(20, 1), seed = Pattern(8, 2);
  EXPECT_EQ(sp_WtlsPrf(CL_CLSID_SHA256, secret.data(), 20, "x", seed.data(), 8, out.data(), 20), 0);
  EXPECT_EQ(sp_WtlsPrf(CL_CLSID_SHA1ALT, nullptr, 20, "x", seed.data(), 8, out.data(), 20), 0);
  EXPECT_EQ(sp_WtlsPrf(CL_CLSID_SHA1ALT, secret.data(), 0, "x", seed.data(), 8, out.data(), 20), 0);
  EXPECT_EQ(sp_WtlsPrf(CL_CLSID_SHA1ALT, secret.data(), 20, "x", seed.data(), 8, out.data(), 0), 0);
}

// The master secret (20 bytes from the pre-master secret and both randoms,
// client first) and the key blocks (the 2-byte sequence number, then the
// server random, then the client random).
TEST_F(WtlsDerivationTest, MasterSecretAndKeyBlocks) {
  const Bytes pre = Join({Pattern(20, 7), {0, 1, 3, 0, 4, 0xC1, 0x22, 0x33, 0x44}});
  Reference ref;
  const std::string masterSeed = Hex(Join({Text("master secret"), cr_, sr_}));
  const size_t master = ref.Add("phash sha1 " + Hex(pre) + " " + masterSeed + " 20");
  const size_t masterMd5 = ref.Add("phash md5 " + Hex(pre) + " " + masterSeed + " 20");
  const struct {
    uint16_t sequence;
    const char* label;
    const char* hash;
    uint32_t hashClass;
  } blocks[] = {{0, "client expansion", "sha1", CL_CLSID_SHA1ALT},
                {8, "client expansion", "sha1", CL_CLSID_SHA1ALT},
                {0x1234, "server expansion", "md5", CL_CLSID_MD5},
                {0xFFFF, "server expansion", "sha1", CL_CLSID_SHA1ALT}};
  std::vector<size_t> blockIndex;
  for (const auto& b : blocks) {
    const Bytes seq = {uint8_t(b.sequence >> 8), uint8_t(b.sequence)};
    blockIndex.push_back(ref.Add(std::string("phash ") + b.hash + " " + Hex(master_) + " " +
                                 Hex(Join({Text(b.label), seq, sr_, cr_})) + " 44"));
  }
  ASSERT_TRUE(ref.Run());
  Bytes out(20);
  ASSERT_EQ(
      sp_WtlsMasterSecret(CL_CLSID_SHA1ALT, pre.data(), uint32_t(pre.size()), cr_.data(), sr_.data(), out.data()), 1);
  EXPECT_EQ(Hex(out), Hex(ref[master]));
  ASSERT_EQ(sp_WtlsMasterSecret(CL_CLSID_MD5, pre.data(), uint32_t(pre.size()), cr_.data(), sr_.data(), out.data()), 1);
  EXPECT_EQ(Hex(out), Hex(ref[masterMd5]));
  for (size_t i = 0; i < std::size(blocks); ++i) {
    Bytes block(44);
    ASSERT_EQ(sp_WtlsKeyBlock(blocks[i].hashClass, blocks[i].sequence, master_.data(), 20, blocks[i].label, cr_.data(),
                              sr_.data(), block.data(), 44),
              1);
    EXPECT_EQ(Hex(block), Hex(ref[blockIndex[i]])) << i;
  }
  EXPECT_EQ(sp_WtlsKeyBlock(CL_CLSID_SHA1ALT, 0, master_.data(), 20, "client expansion", nullptr, sr_.data(),
                            out.data(), 20),
            0);
}

// The keys of a direction come from its own sequence number: the client's
// derived at write sequence 8 from a seed beginning 00 08, the server's at
// a read counter of 0x10003 from one beginning 00 03; the block is cut into
// MAC secret, key and IV. The handshake's blocks (both at 0) are what
// DeriveKeyBlocks gives, client half first. The new ciphers encrypt as the
// reference does with the key and IV of the block.
TEST_F(WtlsDerivationTest, DirectionKeysFollowTheirSequenceNumbers) {
  // Triple DES with MD5: MAC 16, key 24, IV 8.
  spHandshakeContext* c = Context(3, SP_WTLS_MAC_MD5);
  ASSERT_NE(c->cipherSuite, nullptr);
  c->writeSequence[7] = 8;
  c->readSequence[5] = 1;
  c->readSequence[7] = 3;
  const Bytes data = Pattern(32, 9);
  Reference ref;
  const auto seed = [&](const char* label, uint8_t hi, uint8_t lo) {
    return Hex(Join({Text(label), Bytes{hi, lo}, sr_, cr_}));
  };
  const size_t client = ref.Add("phash md5 " + Hex(master_) + " " + seed("client expansion", 0, 8) + " 48");
  const size_t server = ref.Add("phash md5 " + Hex(master_) + " " + seed("server expansion", 0, 3) + " 48");
  const size_t client0 = ref.Add("phash md5 " + Hex(master_) + " " + seed("client expansion", 0, 0) + " 48");
  const size_t server0 = ref.Add("phash md5 " + Hex(master_) + " " + seed("server expansion", 0, 0) + " 48");
  ASSERT_TRUE(ref.Run());
  const Bytes& cb = ref[client];
  const Bytes& sb = ref[server];
  Reference enc;
  const size_t clientCipher = enc.Add("encrypt 3des " + Hex(Bytes(cb.begin() + 16, cb.begin() + 40)) + " " +
                                      Hex(Bytes(cb.begin() + 40, cb.end())) + " " + Hex(data));
  const size_t serverCipher = enc.Add("encrypt 3des " + Hex(Bytes(sb.begin() + 16, sb.begin() + 40)) + " " +
                                      Hex(Bytes(sb.begin() + 40, sb.end())) + " " + Hex(data));
  ASSERT_TRUE(enc.Run());

  ASSERT_EQ(sp_WtlsDeriveClientKeys(c), 1);
  ASSERT_EQ(sp_WtlsDeriveServerKeys(c), 1);
  EXPECT_EQ(Hex(Of(c->clientMacSecret)), Hex(Bytes(cb.begin(), cb.begin() + 16)));
  EXPECT_EQ(Hex(Of(c->clientIv)), Hex(Bytes(cb.begin() + 40, cb.end())));
  EXPECT_EQ(Hex(Of(c->serverMacSecret)), Hex(Bytes(sb.begin(), sb.begin() + 16)));
  EXPECT_EQ(Hex(Of(c->serverIv)), Hex(Bytes(sb.begin() + 40, sb.end())));
  for (auto [cipher, index] : {std::pair{c->WriteCipher(), clientCipher}, std::pair{c->ReadCipher(), serverCipher}}) {
    ASSERT_NE(cipher, nullptr);
    Bytes out(data.size());
    ASSERT_FALSE(fw_Failed(cipher->Encrypt(data.data(), uint32_t(data.size()), out.data())));
    EXPECT_EQ(Hex(out), Hex(enc[index]));
  }

  spWtlsClientKeyExchange exchange(nullptr);
  exchange.SetContext(c);
  Bytes both(96);
  ASSERT_EQ(exchange.DeriveKeyBlocks(both.data(), 48), 1);
  EXPECT_EQ(Hex(Bytes(both.begin(), both.begin() + 48)), Hex(ref[client0]));
  EXPECT_EQ(Hex(Bytes(both.begin() + 48, both.end())), Hex(ref[server0]));

  // Without a master secret nothing is derived and the keys stay.
  const Bytes before = Of(c->clientMacSecret);
  sp_AssignBytes(nullptr, 0, &c->masterSecret);
  EXPECT_EQ(sp_WtlsDeriveClientKeys(c), 0);
  EXPECT_EQ(Hex(Of(c->clientMacSecret)), Hex(before));
}

// Finished: PRF(master, "client finished" or "server finished", the digest
// of the transcript so far) for 12 bytes, the digest of the running MD5
// for MD5 suites and of the running SHA-1 for SHA-1 suites; the running
// hashes go on unchanged.
TEST_F(WtlsDerivationTest, FinishedDataOverTheMacsRunningHash) {
  const Bytes transcript = Pattern(300, 5);
  Reference r;
  // The digests of the transcript, from the crypto component's plain
  // hashes.
  Bytes sha1(20), md5(16);
  {
    fwRef h, m;
    ASSERT_TRUE(fw_CreateInstance(&h, CL_CLSID_SHA1ALT) && fw_CreateInstance(&m, CL_CLSID_MD5));
    h.As<IHash>()->Digest(transcript.data(), int32_t(transcript.size()), sha1.data());
    m.As<IHash>()->Digest(transcript.data(), int32_t(transcript.size()), md5.data());
  }
  const auto finished = [&](const char* hash, const char* label, const Bytes& digest) {
    return r.Add(std::string("phash ") + hash + " " + Hex(master_) + " " + Hex(Join({Text(label), digest})) + " 12");
  };
  const size_t clientSha = finished("sha1", "client finished", sha1);
  const size_t serverSha = finished("sha1", "server finished", sha1);
  const size_t clientMd5 = finished("md5", "client finished", md5);
  ASSERT_TRUE(r.Run());
  for (uint32_t mac : {SP_WTLS_MAC_SHA, SP_WTLS_MAC_MD5}) {
    spHandshakeContext* c = Context(0, mac);
    c->HandshakeMd5()->Update(transcript.data(), int32_t(transcript.size()));
    c->HandshakeSha1()->Update(transcript.data(), int32_t(transcript.size()));
    Bytes out(12);
    ASSERT_EQ(sp_WtlsFinishedData(c, true, out.data()), 1);
    EXPECT_EQ(Hex(out), Hex(r[mac == SP_WTLS_MAC_SHA ? clientSha : clientMd5]));
    if (mac == SP_WTLS_MAC_SHA) {
      ASSERT_EQ(sp_WtlsFinishedData(c, false, out.data()), 1);
      EXPECT_EQ(Hex(out), Hex(r[serverSha]));
    }
    // Twice gives the same: the running hash was copied, not finished.
    Bytes again(12);
    ASSERT_EQ(sp_WtlsFinishedData(c, true, again.data()), 1);
    EXPECT_EQ(Hex(again), Hex(r[mac == SP_WTLS_MAC_SHA ? clientSha : clientMd5]));
  }
  // A MAC other than SHA-1 and MD5 selects no running hash.
  spHandshakeContext* c = Context(0, SP_WTLS_MAC_SHA);
  c->cipherSuite->macBit = SP_ALG_MD4;
  Bytes out(12);
  EXPECT_EQ(sp_WtlsFinishedData(c, true, out.data()), 0);
}
