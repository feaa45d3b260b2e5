// SSL 3.0 and TLS 1.0 key derivation against an independent Python
// implementation (hashlib, hmac; tests/security/derivation_reference.py):
// P_hash and the PRF with its secret split (odd lengths share a byte),
// the master secrets, key blocks up to the ninth SSL 3.0 salt, the export
// keys and the IV block from the empty secret, and both Finished
// computations over running transcript hashes that go on unchanged.
#include <cstring>
#include <string>

#include "crypto/clHash.h"
#include "framework/ids/clClassIds.h"
#include "security/spKeyDerivation.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/security/derivation_reference.h"

using dvtest::Bytes;
using dvtest::Hex;
using dvtest::Pattern;
using dvtest::Reference;

namespace {

// Fixture for the derivation tests. Hash objects come from fw_CreateInstance, so they need the
// engine that the base class has started. The two members hold a transcript that stays open across
// several calls within one test.
class DerivationTest : public engine::EngineTest {
 protected:
  // The transcript hashes belong to the crypto component: they go before
  // the engine stops.
  void TearDown() override {
    // Members would otherwise live until the fixture object is destroyed, which GoogleTest does
    // after TearDown. Hashes held in a test's local variables are already gone by then.
    md5_ = nullptr;
    sha_ = nullptr;
    engine::EngineTest::TearDown();
  }
  // Uses EXPECT because a function that returns a value cannot use ASSERT. A failed creation is
  // recorded, and the reference is returned as it stands.
  fwRef NewHash(fwClassId id) {
    fwRef h;
    EXPECT_TRUE(fw_CreateInstance(&h, id));
    return h;
  }
  // A running transcript hash pair fed with the bytes.
  void Transcript(const Bytes& messages) {
    // Assigning new hashes drops an earlier pair, so a call starts a fresh transcript rather than
    // extending the old one.
    md5_ = NewHash(CL_CLSID_MD5);
    sha_ = NewHash(CL_CLSID_SHA1ALT);
    // ASSERT leaves only this helper, not the test that called it. It keeps the updates below from
    // running on a missing hash.
    ASSERT_TRUE(md5_ && sha_);
    md5_.As<IHash>()->Update(messages.data(), int32_t(messages.size()));
    sha_.As<IHash>()->Update(messages.data(), int32_t(messages.size()));
  }
  // Borrowed pointers: the fixture keeps ownership, and they hold only until Transcript runs again
  // or TearDown clears the members.
  IHash* Md5() { return md5_.As<IHash>(); }
  IHash* Sha() { return sha_.As<IHash>(); }
  // The digest the running hash would give now (its state is copied).
  Bytes Peek(IHash* running, fwClassId id, size_t size) {
    fwRef copy = NewHash(id);
    Bytes out(size);
    EXPECT_FALSE(fw_Failed(running->CopyStateTo(copy.Get())));
    copy.As<IHash>()->Final(out.data());
    return out;
  }

  fwRef md5_, sha_;
};

// sp_TlsPrf takes label and seed as one run of bytes, so they are joined here, label first. An
// empty secret goes in as a null pointer with length 0, which the function must accept; a null
// pointer with a non-zero length is an error (see MissingInputsFail).
Bytes Prf(const Bytes& secret, const std::string& label, const Bytes& seed, size_t length) {
  Bytes full(label.begin(), label.end());
  full.insert(full.end(), seed.begin(), seed.end());
  Bytes out(length);
  EXPECT_EQ(sp_TlsPrf(full.data(), uint32_t(full.size()), secret.empty() ? nullptr : secret.data(),
                      uint32_t(secret.size()), out.data(), uint32_t(length)),
            1);
  return out;
}

TEST_F(DerivationTest, PrfMatchesRfc2246OverSecretAndOutputLengths) {
  // Secret lengths around the split (odd and even) and beyond the 64-byte
  // HMAC block (halves that are hashed first); output lengths around the
  // 16- and 20-byte blocks.
  const size_t secrets[] = {0, 1, 2, 5, 47, 48, 128, 129, 256};
  // With the nine secret lengths this makes 72 cases. Secret 128 gives halves of exactly 64 bytes,
  // and 129 gives halves of 65, the first size here that HMAC hashes down. Output 21 needs a
  // second block from both hashes; 104 is six MD5 blocks plus 8 bytes, and five SHA-1 blocks plus
  // 4.
  const size_t lengths[] = {1, 12, 16, 20, 21, 48, 104, 160};
  // Requests are collected with Add, answered together by Run, and read back through the index Add
  // returned. No answer may be read before Run has succeeded.
  Reference ref;
  struct Case {
    size_t index;
    Bytes secret, seed;
    size_t length;
  };
  std::vector<Case> cases;
  uint32_t seed = 1;
  for (size_t s : secrets)
    for (size_t l : lengths) {
      // The index is filled in below, once the request text has been built from this case. Seed
      // lengths run from 13 to 62 bytes (seed 1 gives 14, seed 50 gives 13), and the offset of
      // 1000 keeps the seed's pattern number apart from the secret's.
      Case c{0, Pattern(s, seed), Pattern(13 + seed % 50, seed + 1000), l};
      ++seed;
      c.index = ref.Add("prf " + Hex(c.secret) + " " + Hex(std::string("test label")) + " " + Hex(c.seed) + " " +
                        std::to_string(l));
      cases.push_back(c);
    }
  ASSERT_TRUE(ref.Run());
  // Comparing hex text makes a failure readable, and a result of the wrong length fails as well.
  for (const Case& c : cases)
    EXPECT_EQ(Hex(Prf(c.secret, "test label", c.seed, c.length)), Hex(ref[c.index]))
        << "secret " << c.secret.size() << " length " << c.length;
}

TEST_F(DerivationTest, PrfGivesThePublishedTestVector) {
  // The TLS 1.0 PRF vector circulated with RFC 2246 implementations:
  // secret 48 x AB, label "PRF Testvector", seed 64 x CD.
  const Bytes out = Prf(Bytes(48, 0xab), "PRF Testvector", Bytes(64, 0xcd), 104);
  // Checks the first 16 of the 104 bytes requested. This value does not depend on the Python
  // reference, so a mistake shared by both implementations would show here.
  EXPECT_EQ(Hex(Bytes(out.begin(), out.begin() + 16)), "d3d4d1e349b5d515044666d51de32bab");
}

TEST_F(DerivationTest, PrfSplitsTheSecretIntoHalvesThatShareTheMiddleByteOfAnOddLength) {
  const Bytes seed = Pattern(40, 7);
  // For a secret of L bytes, half is L/2 rounded up and the second half starts at L - half. With L
  // = 5 the halves are bytes 0-2 and 2-4, sharing byte 2; with L = 7 they share byte 3; with L = 1
  // both halves are the same byte. An even length such as 48 shares nothing.
  struct Split {
    size_t length, s1From, s2From, half;
  } splits[] = {{5, 0, 2, 3}, {48, 0, 24, 24}, {1, 0, 0, 1}, {7, 0, 3, 4}};
  Reference ref;
  std::vector<std::pair<size_t, size_t>> idx;
  for (const Split& s : splits) {
    // The checking loop below builds the secret again from the same arguments, so both loops must
    // keep the same Pattern call or the reference answers for other bytes.
    const Bytes secret = Pattern(s.length, uint32_t(s.length));
    const Bytes s1(secret.begin() + long(s.s1From), secret.begin() + long(s.s1From + s.half));
    const Bytes s2(secret.begin() + long(s.s2From), secret.begin() + long(s.s2From + s.half));
    // 37 bytes is a multiple of neither digest size: MD5 ends 5 bytes into its third block, SHA-1
    // 17 bytes into its second. Both streams are therefore tested with a cut last block.
    idx.push_back({ref.Add("phash md5 " + Hex(s1) + " " + Hex(seed) + " 37"),
                   ref.Add("phash sha1 " + Hex(s2) + " " + Hex(seed) + " 37")});
  }
  ASSERT_TRUE(ref.Run());
  for (size_t i = 0; i < std::size(splits); ++i) {
    const Split& s = splits[i];
    const Bytes secret = Pattern(s.length, uint32_t(s.length));
    // Our P_hash of each half, as the reference computes it.
    fwRef a = NewHash(CL_CLSID_MD5), b = NewHash(CL_CLSID_MD5), c = NewHash(CL_CLSID_SHA1ALT),
          d = NewHash(CL_CLSID_SHA1ALT);
    Bytes md5(37), sha(37);
    ASSERT_EQ(sp_PHash(a.As<IHash>(), b.As<IHash>(), secret.data() + s.s1From, uint32_t(s.half), seed.data(),
                       uint32_t(seed.size()), md5.data(), 37),
              1);
    ASSERT_EQ(sp_PHash(c.As<IHash>(), d.As<IHash>(), secret.data() + s.s2From, uint32_t(s.half), seed.data(),
                       uint32_t(seed.size()), sha.data(), 37),
              1);
    EXPECT_EQ(Hex(md5), Hex(ref[idx[i].first])) << s.length;
    EXPECT_EQ(Hex(sha), Hex(ref[idx[i].second])) << s.length;
    // The PRF is the XOR of the MD5 stream over the first half and the SHA-1 stream over the
    // second. Building it from the two checked streams ties the split inside sp_TlsPrf to the
    // table above.
    Bytes x(37);
    for (size_t k = 0; k < 37; ++k) x[k] = md5[k] ^ sha[k];
    EXPECT_EQ(Hex(Prf(secret, "", seed, 37)), Hex(x)) << s.length;
  }
}

TEST_F(DerivationTest, TlsMasterKeyBlockAndExportValues) {
  // Different pattern numbers keep the inputs distinct, so swapping the two randoms or the two
  // secrets changes the result.
  const Bytes pre = Pattern(48, 1), master = Pattern(48, 2), cr = Pattern(32, 3), sr = Pattern(32, 4);
  const Bytes keyMaterial = Pattern(5, 5);
  Reference ref;
  const size_t iMaster = ref.Add("tls_master " + Hex(pre) + " " + Hex(cr) + " " + Hex(sr));
  // A Diffie-Hellman secret need not be 48 bytes. At 129 bytes its halves are 65 long and share
  // byte 64.
  const size_t iDhMaster = ref.Add("tls_master " + Hex(Pattern(129, 9)) + " " + Hex(cr) + " " + Hex(sr));
  const size_t iBlock = ref.Add("tls_keyblock " + Hex(master) + " " + Hex(cr) + " " + Hex(sr) + " 104");
  const size_t iClient = ref.Add("tls_export " + Hex(keyMaterial) + " " + Hex(std::string("client write key")) +
                                 " " + Hex(cr) + " " + Hex(sr) + " 16");
  const size_t iServer = ref.Add("tls_export " + Hex(keyMaterial) + " " + Hex(std::string("server write key")) +
                                 " " + Hex(cr) + " " + Hex(sr) + " 16");
  // In a request, "-" holds the place of an empty field, here the secret.
  const size_t iIv = ref.Add("tls_export - " + Hex(std::string("IV block")) + " " + Hex(cr) + " " + Hex(sr) + " 16");
  ASSERT_TRUE(ref.Run());

  Bytes out(48);
  ASSERT_EQ(sp_TlsMasterSecret(pre.data(), 48, cr.data(), sr.data(), out.data()), 1);
  EXPECT_EQ(Hex(out), Hex(ref[iMaster]));
  // A Diffie-Hellman secret of odd length.
  const Bytes dh = Pattern(129, 9);
  // The buffer still holds the previous master secret, so a call that reported success without
  // writing would fail the comparison.
  ASSERT_EQ(sp_TlsMasterSecret(dh.data(), 129, cr.data(), sr.data(), out.data()), 1);
  EXPECT_EQ(Hex(out), Hex(ref[iDhMaster]));

  Bytes block(104);
  // TLS 1.0 seeds the key block with the server random first, but the master secret with the
  // client random first. Callers pass client then server to both functions, so the swap belongs
  // inside sp_TlsKeyBlock.
  ASSERT_EQ(sp_TlsKeyBlock(master.data(), 48, cr.data(), sr.data(), block.data(), 104), 1);
  EXPECT_EQ(Hex(block), Hex(ref[iBlock]));

  Bytes key(16);
  // The client and server keys differ only in the last argument, which selects the label; the key
  // material and the order of the randoms stay the same.
  ASSERT_EQ(sp_TlsExportKey(keyMaterial.data(), 5, cr.data(), sr.data(), key.data(), 16, SP_TLS_EXPORT_CLIENT_KEY), 1);
  EXPECT_EQ(Hex(key), Hex(ref[iClient]));
  ASSERT_EQ(sp_TlsExportKey(keyMaterial.data(), 5, cr.data(), sr.data(), key.data(), 16, SP_TLS_EXPORT_SERVER_KEY), 1);
  EXPECT_EQ(Hex(key), Hex(ref[iServer]));

  // The IV block comes from the empty secret alone: the key material is
  // not read, and the same randoms give the same block.
  Bytes iv1(16), iv2(16), iv3(16);
  ASSERT_EQ(sp_TlsExportKey(nullptr, 0, cr.data(), sr.data(), iv1.data(), 16, SP_TLS_EXPORT_IV_BLOCK), 1);
  ASSERT_EQ(sp_TlsExportKey(keyMaterial.data(), 5, cr.data(), sr.data(), iv2.data(), 16, SP_TLS_EXPORT_IV_BLOCK), 1);
  EXPECT_EQ(Hex(iv1), Hex(ref[iIv]));
  EXPECT_EQ(Hex(iv1), Hex(iv2));
  // Changes only the client random. The equality above would also hold for a constant block; this
  // rules that out.
  const Bytes otherCr = Pattern(32, 30);
  ASSERT_EQ(sp_TlsExportKey(nullptr, 0, otherCr.data(), sr.data(), iv3.data(), 16, SP_TLS_EXPORT_IV_BLOCK), 1);
  EXPECT_NE(Hex(iv1), Hex(iv3));
}

TEST_F(DerivationTest, Ssl3MasterAndKeyBlockToTheNinthSalt) {
  const Bytes pre = Pattern(48, 11), master = Pattern(48, 12), cr = Pattern(32, 13), sr = Pattern(32, 14);
  Reference ref;
  const size_t iMaster = ref.Add("ssl3_master " + Hex(pre) + " " + Hex(cr) + " " + Hex(sr));
  const size_t iBlock = ref.Add("ssl3_keyblock " + Hex(master) + " " + Hex(cr) + " " + Hex(sr) + " 144");
  const size_t iTls = ref.Add("tls_master " + Hex(pre) + " " + Hex(cr) + " " + Hex(sr));
  ASSERT_TRUE(ref.Run());

  Bytes out(48);
  ASSERT_EQ(sp_Ssl3MasterSecret(pre.data(), 48, cr.data(), sr.data(), out.data()), 1);
  EXPECT_EQ(Hex(out), Hex(ref[iMaster]));
  // The two protocols give different master secrets from the same inputs.
  EXPECT_NE(Hex(out), Hex(ref[iTls]));

  // Every length up to nine blocks is the prefix of the longest; 104
  // bytes end with the seventh block ("GGGGGGG") cut to 8 bytes.
  for (uint32_t length : {1u, 16u, 17u, 72u, 104u, 144u}) {
    // One guard byte follows the requested length. For 17 bytes the second MD5 block yields 16 but
    // only one may be stored, and the guard catches a whole block being copied.
    Bytes block(length + 1, 0xee);
    ASSERT_EQ(sp_Ssl3KeyBlock(master.data(), 48, cr.data(), sr.data(), block.data(), length), 1) << length;
    EXPECT_EQ(block[length], 0xee) << "wrote beyond " << length;
    // Drops the guard byte so that both sides of the comparison have the same length.
    block.resize(length);
    EXPECT_EQ(Hex(block), Hex(Bytes(ref[iBlock].begin(), ref[iBlock].begin() + length))) << length;
  }
  // Nine blocks of 16 bytes give 144, so byte 145 would need a tenth salt. The function must
  // refuse the request rather than return a shorter block.
  Bytes tooLong(145);
  EXPECT_EQ(sp_Ssl3KeyBlock(master.data(), 48, cr.data(), sr.data(), tooLong.data(), 145), 0);
}

TEST_F(DerivationTest, Ssl3SeventhBlockUsesSaltG) {
  // The last 8 bytes of a 104-byte key block, from the formula with salt
  // "GGGGGGG" computed on its own.
  const Bytes master = Pattern(48, 21), cr = Pattern(32, 22), sr = Pattern(32, 23);
  Bytes block(104);
  ASSERT_EQ(sp_Ssl3KeyBlock(master.data(), 48, cr.data(), sr.data(), block.data(), 104), 1);
  fwRef sha = NewHash(CL_CLSID_SHA1ALT), md5 = NewHash(CL_CLSID_MD5);
  uint8_t inner[20], outer[16];
  IHash* s = sha.As<IHash>();
  // The inner SHA-1 takes salt, master secret, server random, client random, in that order. The
  // outer MD5 takes the master secret again and then the 20-byte inner digest.
  s->Update("GGGGGGG", 7);
  s->Update(master.data(), 48);
  s->Update(sr.data(), 32);
  s->Update(cr.data(), 32);
  s->Final(inner);
  IHash* m = md5.As<IHash>();
  m->Update(master.data(), 48);
  m->Update(inner, 20);
  m->Final(outer);
  // Six full blocks fill bytes 0 to 95, so the seventh starts at 96 and only the first 8 of its 16
  // bytes fit.
  EXPECT_EQ(Hex(Bytes(block.begin() + 96, block.end())), Hex(Bytes(outer, outer + 8)));
}

TEST_F(DerivationTest, Ssl3ExportMd5) {
  const Bytes key = Pattern(5, 31), cr = Pattern(32, 32), sr = Pattern(32, 33);
  Reference ref;
  const size_t iKey = ref.Add("ssl3_export_md5 " + Hex(key) + " " + Hex(cr) + " " + Hex(sr));
  // An SSL 3.0 export IV is the same MD5 with no key in front. Here the server random comes first.
  const size_t iIv = ref.Add("ssl3_export_md5 - " + Hex(sr) + " " + Hex(cr));
  ASSERT_TRUE(ref.Run());
  Bytes out(16);
  ASSERT_EQ(sp_Ssl3ExportMd5(key.data(), 5, cr.data(), sr.data(), out.data()), 1);
  EXPECT_EQ(Hex(out), Hex(ref[iKey]));
  // The function hashes the randoms in the order given and has no argument for the side, so the
  // caller chooses by swapping them. A null key is accepted only with length 0.
  ASSERT_EQ(sp_Ssl3ExportMd5(nullptr, 0, sr.data(), cr.data(), out.data()), 1);
  EXPECT_EQ(Hex(out), Hex(ref[iIv]));
}

TEST_F(DerivationTest, FinishedOfBothProtocolsAndBothSidesLeaveTheTranscriptRunning) {
  const Bytes messages = Pattern(301, 41), master = Pattern(48, 42);
  const Bytes more = Pattern(20, 43);
  Bytes all = messages;
  // The server's Finished also covers the client's, so its expected values run over 301 + 20 = 321
  // bytes, while the client's cover only the first 301.
  all.insert(all.end(), more.begin(), more.end());
  Reference ref;
  const size_t iClnt = ref.Add("ssl3_finished " + Hex(messages) + " " + Hex(master) + " " + Hex(std::string("CLNT")));
  const size_t iSrvr = ref.Add("ssl3_finished " + Hex(all) + " " + Hex(master) + " " + Hex(std::string("SRVR")));
  // Without a sender label this is the form SSL 3.0 uses for CertificateVerify.
  const size_t iNone = ref.Add("ssl3_finished " + Hex(messages) + " " + Hex(master) + " -");
  const size_t iClient =
      ref.Add("tls_finished " + Hex(messages) + " " + Hex(master) + " " + Hex(std::string("client finished")));
  const size_t iServer =
      ref.Add("tls_finished " + Hex(all) + " " + Hex(master) + " " + Hex(std::string("server finished")));
  ASSERT_TRUE(ref.Run());

  Transcript(messages);
  // The SSL 3.0 value is a 16-byte MD5 followed by a 20-byte SHA-1; TLS 1.0 cuts its PRF output to
  // 12 bytes.
  Bytes ssl3(36), tls(12);
  ASSERT_EQ(sp_Ssl3FinishedHash(Md5(), Sha(), master.data(), 48, SP_SSL3_SENDER_CLIENT, ssl3.data()), 1);
  EXPECT_EQ(Hex(ssl3), Hex(ref[iClnt]));
  // Runs on the same hash objects as the call before, so it matches only if that call left their
  // state untouched.
  ASSERT_EQ(sp_Ssl3FinishedHash(Md5(), Sha(), master.data(), 48, nullptr, ssl3.data()), 1);
  EXPECT_EQ(Hex(ssl3), Hex(ref[iNone]));
  ASSERT_EQ(sp_TlsFinishedData(Md5(), Sha(), master.data(), 48, SP_TLS_CLIENT_FINISHED, tls.data()), 1);
  EXPECT_EQ(Hex(tls), Hex(ref[iClient]));

  // The running hashes went on unchanged: the client's Finished message
  // (here: more bytes) joins them and the server's values follow.
  Md5()->Update(more.data(), int32_t(more.size()));
  Sha()->Update(more.data(), int32_t(more.size()));
  ASSERT_EQ(sp_Ssl3FinishedHash(Md5(), Sha(), master.data(), 48, SP_SSL3_SENDER_SERVER, ssl3.data()), 1);
  EXPECT_EQ(Hex(ssl3), Hex(ref[iSrvr]));
  ASSERT_EQ(sp_TlsFinishedData(Md5(), Sha(), master.data(), 48, SP_TLS_SERVER_FINISHED, tls.data()), 1);
  EXPECT_EQ(Hex(tls), Hex(ref[iServer]));
}

TEST_F(DerivationTest, MissingInputsFail) {
  const Bytes s = Pattern(48, 51), r = Pattern(32, 52);
  Bytes out(144);
  // Gives the Finished cases working hashes, so that a result of 0 comes from the argument a case
  // spoils.
  Transcript(Pattern(10, 53));
  fwRef b = NewHash(CL_CLSID_MD5);
  const uint8_t* d = s.data();
  const uint8_t* rr = r.data();
  uint8_t* o = out.data();
  // The calls run while this array is being initialised; the loop afterwards only compares
  // results. Swapped hashes must be refused too, since otherwise the digests would land in the
  // wrong places.
  struct Case {
    const char* name;
    int result;
  } cases[] = {
      {"ssl3 master null pre", sp_Ssl3MasterSecret(nullptr, 48, rr, rr, o)},
      {"ssl3 master empty pre", sp_Ssl3MasterSecret(d, 0, rr, rr, o)},
      {"ssl3 master null random", sp_Ssl3MasterSecret(d, 48, nullptr, rr, o)},
      {"ssl3 master null out", sp_Ssl3MasterSecret(d, 48, rr, rr, nullptr)},
      {"ssl3 block zero length", sp_Ssl3KeyBlock(d, 48, rr, rr, o, 0)},
      {"ssl3 block null master", sp_Ssl3KeyBlock(nullptr, 48, rr, rr, o, 16)},
      {"ssl3 export null random", sp_Ssl3ExportMd5(d, 5, nullptr, rr, o)},
      {"ssl3 export first missing", sp_Ssl3ExportMd5(nullptr, 5, rr, rr, o)},
      {"ssl3 finished null md5", sp_Ssl3FinishedHash(nullptr, Sha(), d, 48, "CLNT", o)},
      {"ssl3 finished null master", sp_Ssl3FinishedHash(Md5(), Sha(), nullptr, 48, "CLNT", o)},
      {"ssl3 finished hashes swapped", sp_Ssl3FinishedHash(Sha(), Md5(), d, 48, "CLNT", o)},
      {"prf null seed", sp_TlsPrf(nullptr, 5, d, 48, o, 16)},
      {"prf empty seed", sp_TlsPrf(d, 0, d, 48, o, 16)},
      {"prf secret missing", sp_TlsPrf(d, 5, nullptr, 48, o, 16)},
      {"prf zero length", sp_TlsPrf(d, 5, d, 48, o, 0)},
      {"phash null hash", sp_PHash(nullptr, b.As<IHash>(), d, 48, d, 5, o, 16)},
      {"tls master empty pre", sp_TlsMasterSecret(d, 0, rr, rr, o)},
      {"tls master null random", sp_TlsMasterSecret(d, 48, rr, nullptr, o)},
      {"tls block null master", sp_TlsKeyBlock(nullptr, 48, rr, rr, o, 16)},
      {"tls export empty key", sp_TlsExportKey(d, 0, rr, rr, o, 16, SP_TLS_EXPORT_CLIENT_KEY)},
      {"tls export unknown which", sp_TlsExportKey(d, 5, rr, rr, o, 16, 3)},
      {"tls finished null label", sp_TlsFinishedData(Md5(), Sha(), d, 48, nullptr, o)},
      {"tls finished null sha", sp_TlsFinishedData(Md5(), nullptr, d, 48, "client finished", o)},
  };
  // EXPECT rather than ASSERT, so one wrong result does not hide the others, and the name tells
  // which input was accepted.
  for (const Case& c : cases) EXPECT_EQ(c.result, 0) << c.name;
}

}  // namespace
