// DES family: published known answers, the openssl command for every mode it
// has, and compositions of checked single-block operations for PCBC and
// CBCM.
#include "cipher_test_util.h"
#include "crypto/clDes.h"

using namespace ciphertest;

namespace {

// The three fields are hex text of 8 bytes each. The plain and cipher texts are compared as
// strings with what ToHex returns, so a new row has to use the same lower-case form without
// blanks.
struct KnownAnswer {
  const char* key;
  const char* plain;
  const char* cipher;
};

// Variable-plaintext, variable-key, substitution-table and permutation
// known answers of the NBS/NIST DES validation set.
const KnownAnswer kNistDes[] = {
    {"0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
    {"0101010101010101", "4000000000000000", "dd7f121ca5015619"},
    {"0101010101010101", "2000000000000000", "2e8653104f3834ea"},
    {"0101010101010101", "1000000000000000", "4bd388ff6cd81d4f"},
    {"0101010101010101", "0800000000000000", "20b9e767b2fb1456"},
    {"0101010101010101", "0400000000000000", "55579380d77138ef"},
    {"0101010101010101", "0200000000000000", "6cc5defaaf04512f"},
    {"0101010101010101", "0100000000000000", "0d9f279ba5d87260"},
    {"0101010101010101", "0000000000000001", "166b40b44aba4bd6"},
    {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
    {"4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
    {"2001010101010101", "0000000000000000", "7ad16ffb79c45926"},
    {"1001010101010101", "0000000000000000", "d3746294ca6a6cf3"},
    {"0801010101010101", "0000000000000000", "809f5f873c1fd761"},
    {"0401010101010101", "0000000000000000", "c02faffec989d1fc"},
    {"0201010101010101", "0000000000000000", "4615aa1d33e72f10"},
    {"7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
    {"0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
    {"07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
    {"1046913489980131", "0000000000000000", "88d55e54f54c97b4"},
    {"1007103489988020", "0000000000000000", "0c0cc00c83ea48fd"},
};

// The keys stay hex text because they are needed in two forms: through Hex() for the cipher
// objects, and joined as text for the openssl command line. Each key byte has odd parity (0x23 has
// three bits set, 0x45 three). The tests also use kK2 and kK3 as DESX whitening values and kK2 as
// a second IV.
const std::string kK1 = "0123456789abcdef";
const std::string kK2 = "23456789abcdef01";
const std::string kK3 = "456789abcdef0123";
const std::string kIv = "1234567890abcdef";

// One DES block under a key, through an ECB object (itself checked against
// the published answers and the openssl command below).
Bytes DesBlock(const Bytes& key, const Bytes& block, bool encrypt) {
  // A new object for each call keeps the result a function of key and block alone. The check below
  // is an EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
  Cipher des(CL_CLSID_DES);
  EXPECT_EQ(des.Setup(CL_MODE_DES_ECB, {key}, {}), CL_OK);
  return des.RunBlocks(block, encrypt);
}

}  // namespace

TEST(DesKnownAnswer, NistSingleBlocksBothDirections) {
  for (const auto& v : kNistDes) {
    SCOPED_TRACE(v.key + std::string(" ") + v.plain);
    Cipher des(CL_CLSID_DES);
    ASSERT_EQ(des.Setup(CL_MODE_DES_ECB, {Hex(v.key)}, {}), CL_OK);
    // One object serves both directions: ECB keeps no chaining value, so the encryption leaves
    // nothing behind that could change the decryption after it.
    EXPECT_EQ(ToHex(des.RunBlocks(Hex(v.plain), true)), v.cipher);
    EXPECT_EQ(ToHex(des.RunBlocks(Hex(v.cipher), false)), v.plain);
  }
}

TEST(DesKnownAnswer, NowIsTheTimeEcbAndCbc) {
  // The blank at the end counts: it brings the text to 24 bytes, three whole blocks, so no zero
  // fill enters the published answers.
  const std::string text = "Now is the time for all ";
  Bytes plain(text.begin(), text.end());
  Cipher ecb(CL_CLSID_DES);
  ASSERT_EQ(ecb.Setup(CL_MODE_DES_ECB, {Hex(kK1)}, {}), CL_OK);
  EXPECT_EQ(ToHex(ecb.RunBlocks(plain, true)), "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");

  Cipher cbc(CL_CLSID_DES);
  ASSERT_EQ(cbc.Setup(CL_MODE_DES_CBC, {Hex(kK1)}, {Hex(kIv)}), CL_OK);
  EXPECT_EQ(ToHex(cbc.Enc(plain)), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
  // After the encryption the chaining value is the last ciphertext block, 683788499a7c05f6, and
  // decrypting from there would spoil the first plaintext block. The -1 skips SetMode, which would
  // ask for the key again, and the empty key list keeps the key already set; only the IV goes
  // back.
  ASSERT_EQ(cbc.Setup(-1, {}, {Hex(kIv)}), CL_OK);
  EXPECT_EQ(cbc.Dec(Hex("e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6")), plain);
}

// Every mode that the openssl command has, over 4 KiB (enough blocks to
// touch every S-box entry), both directions.
TEST(DesAgainstOpenSsl, ModesOpenSslHas) {
  // The same parameters appear twice: keys and ivs are lists in the order Setup passes them on,
  // while sslKey and sslIv are the single hex texts the openssl command takes. oneBlockPerCall
  // selects RunBlocks instead of one call over the whole data.
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<std::string> keys;
    std::vector<std::string> ivs;
    std::string sslCipher, sslKey, sslIv;
    bool oneBlockPerCall;
  };
  // The openssl key is the keys joined in order, 16 bytes for two and 24 for three. For DESX the
  // two sides differ: openssl takes the whitening values as part of its key, whereas the cipher
  // object takes them as IVs after the chaining IV, so both go in with which 1.
  const Case cases[] = {
      {"ecb", CL_MODE_DES_ECB, {kK1}, {}, "des-ecb", kK1, "", true},
      {"cbc", CL_MODE_DES_CBC, {kK1}, {kIv}, "des-cbc", kK1, kIv, false},
      {"ede3-cbc", CL_MODE_DES_EDE3_CBC, {kK1, kK2, kK3}, {kIv}, "des-ede3-cbc", kK1 + kK2 + kK3,
       kIv, false},
      {"ede2-ecb", CL_MODE_DES_EDE2_ECB, {kK1, kK2}, {}, "des-ede", kK1 + kK2, "", true},
      // DESX: key, input whitening, output whitening.
      {"desx-cbc", CL_MODE_DESX_CBC, {kK1}, {kIv, kK2, kK3}, "desx-cbc", kK1 + kK2 + kK3, kIv,
       false},
  };
  const Bytes plain = Pattern(4096, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Bytes> keys, ivs;
    for (const auto& k : c.keys) keys.push_back(Hex(k));
    for (const auto& v : c.ivs) ivs.push_back(Hex(v));
    // OpenSsl returns an empty result when the command fails. The size check then ends the test
    // here, before the comparisons add misleading mismatches.
    const Bytes expected = OpenSsl(c.sslCipher, c.sslKey, c.sslIv, plain);
    ASSERT_EQ(expected.size(), plain.size());

    Cipher enc(CL_CLSID_DES);
    ASSERT_EQ(enc.Setup(c.mode, keys, ivs), CL_OK);
    Bytes cipher = c.oneBlockPerCall ? enc.RunBlocks(plain, true) : enc.Enc(plain);
    EXPECT_EQ(cipher, expected);

    // Decryption gets its own object, because the chain of the first one has moved on to the end
    // of the data. Its input is openssl's ciphertext and not the one made above, so an error that
    // cancels out between the two directions still shows.
    Cipher dec(CL_CLSID_DES);
    ASSERT_EQ(dec.Setup(c.mode, keys, ivs), CL_OK);
    EXPECT_EQ(c.oneBlockPerCall ? dec.RunBlocks(expected, false) : dec.Dec(expected), plain);
  }
}

TEST(DesComposed, PcbcFromSingleBlocks) {
  const Bytes key = Hex(kK1), iv = Hex(kIv);
  const Bytes plain = Pattern(64, 3);
  Bytes expected;
  // The register starts as the IV and is XORed into the plaintext before the block is encrypted.
  // Afterwards it becomes plaintext XOR ciphertext, where CBC would keep the ciphertext alone.
  Bytes reg = iv;
  for (size_t i = 0; i < plain.size(); i += 8) {
    Bytes p = Slice(plain, i, 8);
    Bytes c = DesBlock(key, Xor(p, reg), true);
    reg = Xor(p, c);
    expected.insert(expected.end(), c.begin(), c.end());
  }
  Cipher des(CL_CLSID_DES);
  ASSERT_EQ(des.Setup(CL_MODE_DES_PCBC, {key}, {iv}), CL_OK);
  EXPECT_EQ(des.Enc(plain), expected);
  // Nothing carries over: the same call gives the same bytes again, and
  // decryption starts from the stored chaining value too.
  EXPECT_EQ(des.Enc(plain), expected);
  EXPECT_EQ(des.Dec(expected), plain);
  // After two encryptions and one decryption the stored value is still the IV. This is where PCBC
  // differs from the CBC modes here, whose chaining value moves on with each call.
  EXPECT_EQ(ToHex(des.As<clDes>()->ChainingValue(1), 8), kIv);
}

TEST(DesComposed, CbcmFromSingleBlocks) {
  const Bytes k1 = Hex(kK1), k2 = Hex(kK2), k3 = Hex(kK3);
  // Two values run through CBCM: a mask that is encrypted again for each block and never depends
  // on the data, and the previous ciphertext block as in CBC.
  const Bytes maskSeed = Hex("0f1e2d3c4b5a6978"), prevSeed = Hex(kIv);
  const Bytes plain = Pattern(40, 5);
  Bytes expected;
  Bytes m = maskSeed, q = prevSeed;
  for (size_t i = 0; i < plain.size(); i += 8) {
    // The mask is advanced before its first use, so the seed itself is never XORed into the data.
    // The third key does nothing but drive this mask.
    m = DesBlock(k3, m, true);
    // For each block the steps are: encrypt with k1 after XORing in the previous ciphertext, XOR
    // the mask, decrypt with k2, XOR the same mask again, and encrypt with k1 once more. The first
    // key is thus used twice.
    Bytes t = Xor(DesBlock(k1, Xor(Slice(plain, i, 8), q), true), m);
    t = Xor(DesBlock(k2, t, false), m);
    q = DesBlock(k1, t, true);
    expected.insert(expected.end(), q.begin(), q.end());
  }
  Cipher enc(CL_CLSID_DES);
  // The order of the IVs matters: the mask seed goes in with which 0 and the first chaining block
  // with which 1. Swapping them gives other ciphertext.
  ASSERT_EQ(enc.Setup(CL_MODE_DES_EDE3_CBCM, {k1, k2, k3}, {maskSeed, prevSeed}), CL_OK);
  EXPECT_EQ(enc.Enc(plain), expected);
  auto* des = enc.As<clDes>();
  // After five blocks, value 1 holds the mask as it was used for the last block and value 2 the
  // last ciphertext block, which starts at byte 32 of the 40. Both have to be kept for a later
  // call to go on from here.
  EXPECT_EQ(ToHex(des->ChainingValue(1), 8), ToHex(m));
  EXPECT_EQ(ToHex(des->ChainingValue(2), 8), ToHex(Slice(expected, 32, 8)));

  // Decryption needs the same masks in the same order, so it starts on a new object from both
  // seeds again.
  Cipher dec(CL_CLSID_DES);
  ASSERT_EQ(dec.Setup(CL_MODE_DES_EDE3_CBCM, {k1, k2, k3}, {maskSeed, prevSeed}), CL_OK);
  EXPECT_EQ(dec.Dec(expected), plain);
}

TEST(DesEquivalences, DegenerateKeysAndWhitening) {
  const Bytes k1 = Hex(kK1), iv = Hex(kIv), zero(8, 0);
  const Bytes plain = Pattern(48, 11);
  // Single DES in CBC mode is the yardstick for the next two objects, whose parameters reduce them
  // to the same computation.
  Cipher single(CL_CLSID_DES);
  ASSERT_EQ(single.Setup(CL_MODE_DES_CBC, {k1}, {iv}), CL_OK);
  const Bytes cbc = single.Enc(plain);

  // With three equal keys, the decryption in the middle undoes the first encryption, so E(D(E(x)))
  // is E(x), plain DES.
  Cipher triple(CL_CLSID_DES);
  ASSERT_EQ(triple.Setup(CL_MODE_DES_EDE3_CBC, {k1, k1, k1}, {iv}), CL_OK);
  EXPECT_EQ(triple.Enc(plain), cbc);

  // The two whitening values are XORed in before and after the block operation; eight zero bytes
  // change nothing there, which leaves CBC under k1.
  Cipher desx(CL_CLSID_DES);
  ASSERT_EQ(desx.Setup(CL_MODE_DESX_CBC, {k1}, {iv, zero, zero}), CL_OK);
  EXPECT_EQ(desx.Enc(plain), cbc);

  // The same cancelling holds for two-key triple DES, where the first key is used again for the
  // last step. Being ECB modes, both sides run block by block.
  Cipher ede2(CL_CLSID_DES), ecb(CL_CLSID_DES);
  ASSERT_EQ(ede2.Setup(CL_MODE_DES_EDE2_ECB, {k1, k1}, {}), CL_OK);
  ASSERT_EQ(ecb.Setup(CL_MODE_DES_ECB, {k1}, {}), CL_OK);
  EXPECT_EQ(ede2.RunBlocks(plain, true), ecb.RunBlocks(plain, true));
}

TEST(DesEquivalences, ParityBitsTakeNoPart) {
  Bytes key = Hex(kK1), flipped = key;
  // DES uses 56 of the 64 key bits; the lowest bit of each byte is parity. Flipping it turns 0x01
  // into 0x00 and 0x23 into 0x22, so the second key has even parity throughout. It must still be
  // accepted and give the same ciphertext.
  for (auto& b : flipped) b ^= 1;
  const Bytes plain = Pattern(32, 2), iv = Hex(kIv);
  Cipher a(CL_CLSID_DES), b(CL_CLSID_DES);
  ASSERT_EQ(a.Setup(CL_MODE_DES_CBC, {key}, {iv}), CL_OK);
  ASSERT_EQ(b.Setup(CL_MODE_DES_CBC, {flipped}, {iv}), CL_OK);
  EXPECT_EQ(a.Enc(plain), b.Enc(plain));
}

TEST(DesCarry, PiecesGiveTheSameBytesAsOneCall) {
  struct Case {
    const char* name;
    uint32_t mode;
    std::vector<Bytes> keys, ivs;
  };
  const Bytes k1 = Hex(kK1), k2 = Hex(kK2), k3 = Hex(kK3), iv = Hex(kIv);
  const Case cases[] = {
      {"cbc", CL_MODE_DES_CBC, {k1}, {iv}},
      {"ede3-cbc", CL_MODE_DES_EDE3_CBC, {k1, k2, k3}, {iv}},
      {"cbcm", CL_MODE_DES_EDE3_CBCM, {k1, k2, k3}, {iv, k2}},
      {"desx", CL_MODE_DESX_CBC, {k1}, {iv, k2, k3}},
  };
  // Every piece but the last is whole blocks; the last one is partial.
  const Bytes plain = Pattern(85, 9);
  // The pieces add up to the 85 bytes and start at 0, 8, 40 and 56. A partial piece can only come
  // last: its zero fill is encrypted with it and would otherwise end up in the middle of the data.
  const size_t cuts[] = {8, 32, 16, 29};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cipher whole(CL_CLSID_DES), pieces(CL_CLSID_DES);
    ASSERT_EQ(whole.Setup(c.mode, c.keys, c.ivs), CL_OK);
    ASSERT_EQ(pieces.Setup(c.mode, c.keys, c.ivs), CL_OK);
    // Encryption writes whole blocks, so 85 bytes need an 88-byte output; without the third
    // argument Run would make the buffer only 85 bytes long.
    const Bytes expected = whole.Run(plain, true, 88);
    Bytes got;
    size_t at = 0;
    for (size_t n : cuts) {
      // The output size is rounded up to a multiple of 8: 32 stays 32, and the last piece of 29
      // becomes 32, which brings the total to the same 88 bytes.
      Bytes part = pieces.Run(Slice(plain, at, n), true, (n + 7) / 8 * 8);
      got.insert(got.end(), part.begin(), part.end());
      at += n;
    }
    EXPECT_EQ(got, expected);

    // Decrypting in pieces of whole blocks carries the chain as well.
    Cipher dec(CL_CLSID_DES);
    ASSERT_EQ(dec.Setup(c.mode, c.keys, c.ivs), CL_OK);
    // The elements of a braced list are evaluated from left to right, so the second call does
    // continue the chain of the first. The ciphertext splits into 40 and 48 bytes, and the last 3
    // decrypted bytes are the zero fill, which the comparison leaves out.
    Bytes back = Concat({dec.Dec(Slice(expected, 0, 40)), dec.Run(Slice(expected, 40, 48), false)});
    EXPECT_EQ(Slice(back, 0, 85), plain);
  }
}

TEST(DesPartialBlock, ZeroFilledOnEncryptAndCutOnDecrypt) {
  const Bytes key = Hex(kK1), iv = Hex(kIv);
  const Bytes plain = Pattern(13, 4);
  Bytes padded = plain;
  padded.resize(16, 0);
  // With -nopad the openssl command takes whole blocks only, so the reference is made from the 13
  // bytes with three zeros appended.
  const Bytes expected = OpenSsl("des-cbc", kK1, kIv, padded);

  Cipher des(CL_CLSID_DES);
  ASSERT_EQ(des.Setup(CL_MODE_DES_CBC, {key}, {iv}), CL_OK);
  // The 0xAA filling would show if the call wrote only 13 bytes; all 16 have to be ciphertext.
  Bytes out(16, 0xAA);
  ASSERT_EQ(des->Encrypt(plain.data(), 13, out.data()), CL_OK);
  EXPECT_EQ(out, expected);
  // The chain carries the whole last ciphertext block.
  EXPECT_EQ(ToHex(des.As<clDes>()->ChainingValue(1), 8), ToHex(Slice(expected, 8, 8)));

  // Setting the IV with which 0 takes the chain back to its start and leaves the key as it is.
  ASSERT_EQ(des->SetIv(iv.data(), 0), CL_OK);
  Bytes back(16, 0xEE);
  // The length counts plaintext bytes. The input still has to hold the whole second ciphertext
  // block, since its 5 wanted bytes can't be recovered from part of it. The last 3 bytes of the
  // output must stay as they were.
  ASSERT_EQ(des->Decrypt(expected.data(), 13, back.data()), CL_OK);
  EXPECT_EQ(Slice(back, 0, 13), plain);
  EXPECT_EQ(Slice(back, 13, 3), Bytes(3, 0xEE));

  // In place: the same area holds the input and the output.
  ASSERT_EQ(des->SetIv(iv.data(), 0), CL_OK);
  // The buffer has 16 bytes although the length passed is 13, because the result is written in
  // whole blocks.
  Bytes inplace = padded;
  ASSERT_EQ(des->Encrypt(inplace.data(), 13, inplace.data()), CL_OK);
  EXPECT_EQ(inplace, expected);
}

// The bookkeeping of keys and IVs: each row is a sequence of calls on a new
// object and the result expected from each.
TEST(DesBookkeeping, CallSequences) {
  // The digit in the key and IV names is the which argument: 0 starts the list again, 1 adds the
  // next value.
  enum Op { kMode, kKey0, kKey1, kIv0, kIv1, kEnc };
  struct Step {
    Op op;
    uint32_t arg;  // mode for kMode
    fwResult expect;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // The rows pin down how DES counts. Mode 11 takes three keys, one with which 0 and two with
  // which 1; one more is refused, and the object still encrypts afterwards. A mode without IVs
  // refuses them at SetIv, and a mode change drops both keys and IVs. Modes 7 and 15 lie just
  // outside the DES range of 8 to 14, and refusing them leaves the object's first mode in force.
  const Case cases[] = {
      {"new object is not ready", {{kEnc, 0, CL_E_NOT_READY}}},
      {"new object wants one key and one IV",
       {{kKey0, 0, CL_OK}, {kEnc, 0, CL_E_NOT_READY}, {kIv0, 0, CL_OK}, {kEnc, 0, CL_OK}}},
      {"which 1 on a new object sets key 1",
       {{kKey1, 0, CL_OK}, {kIv0, 0, CL_OK}, {kEnc, 0, CL_OK}, {kKey1, 0, CL_E_TOO_MANY_PARAMETERS}}},
      {"unknown modes are refused at once",
       {{kMode, 7, CL_E_INVALID_SELECTOR}, {kMode, 15, CL_E_INVALID_SELECTOR}, {kMode, 255, CL_E_INVALID_SELECTOR},
        {kKey0, 0, CL_OK}, {kIv0, 0, CL_OK}, {kEnc, 0, CL_OK}}},
      {"three keys for triple DES",
       {{kMode, 11, CL_OK}, {kKey0, 0, CL_OK}, {kKey1, 0, CL_OK}, {kIv0, 0, CL_OK}, {kEnc, 0, CL_E_NOT_READY},
        {kKey1, 0, CL_OK}, {kEnc, 0, CL_OK}, {kKey1, 0, CL_E_TOO_MANY_PARAMETERS}, {kEnc, 0, CL_OK}}},
      {"which 0 starts the keys again",
       {{kMode, 11, CL_OK}, {kKey0, 0, CL_OK}, {kKey1, 0, CL_OK}, {kKey1, 0, CL_OK}, {kKey0, 0, CL_OK},
        {kIv0, 0, CL_OK}, {kEnc, 0, CL_E_NOT_READY}}},
      {"no IV in the ECB modes",
       {{kMode, 9, CL_OK}, {kIv0, 0, CL_E_TOO_MANY_PARAMETERS}, {kKey0, 0, CL_OK}, {kEnc, 0, CL_OK},
        {kMode, 10, CL_OK}, {kIv0, 0, CL_E_TOO_MANY_PARAMETERS}, {kIv1, 0, CL_E_TOO_MANY_PARAMETERS}}},
      {"IVs beyond the count are refused",
       {{kIv0, 0, CL_OK}, {kIv1, 0, CL_E_TOO_MANY_PARAMETERS}, {kMode, 8, CL_OK}, {kIv0, 0, CL_OK}, {kIv1, 0, CL_OK},
        {kIv1, 0, CL_E_TOO_MANY_PARAMETERS}, {kMode, 14, CL_OK}, {kIv0, 0, CL_OK}, {kIv1, 0, CL_OK}, {kIv1, 0, CL_OK},
        {kIv1, 0, CL_E_TOO_MANY_PARAMETERS}}},
      {"a mode change wants keys and IVs again",
       {{kKey0, 0, CL_OK}, {kIv0, 0, CL_OK}, {kEnc, 0, CL_OK}, {kMode, 12, CL_OK}, {kEnc, 0, CL_E_NOT_READY},
        {kKey0, 0, CL_OK}, {kEnc, 0, CL_E_NOT_READY}, {kIv0, 0, CL_OK}, {kEnc, 0, CL_OK}}},
  };
  // One key and one IV serve for all positions, since these rows check result codes and never look
  // at the ciphertext.
  const Bytes key = Hex(kK1), iv = Hex(kIv), data = Pattern(16, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Cipher des(CL_CLSID_DES);
    int n = 0;
    for (const auto& s : c.steps) {
      SCOPED_TRACE(n++);
      Bytes out(16);
      fwResult r = 0;
      switch (s.op) {
        case kMode: r = des->SetMode(s.arg); break;
        case kKey0: r = des->SetKey(key.data(), 8, 0); break;
        case kKey1: r = des->SetKey(key.data(), 8, 1); break;
        case kIv0: r = des->SetIv(iv.data(), 0); break;
        case kIv1: r = des->SetIv(iv.data(), 1); break;
        case kEnc: r = des->Encrypt(data.data(), 16, out.data()); break;
      }
      EXPECT_EQ(r, s.expect);
    }
  }
}

TEST(DesBookkeeping, RefusedArgumentsChangeNothing) {
  const Bytes key = Hex(kK1), iv = Hex(kIv), plain = Pattern(16, 6);
  Cipher des(CL_CLSID_DES);
  // A second view of the same object, which the holder still owns; it gives access to the counts
  // that the interface doesn't offer.
  auto* d = des.As<clDes>();
  Bytes out(16, 0x11);
  EXPECT_EQ(des->SetKey(nullptr, 8, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(des->SetKey(key.data(), 0, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(des->SetKey(key.data(), 8, 2), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(des->SetIv(nullptr, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(des->SetIv(iv.data(), 5), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(d->KeysSet(), 0u);
  EXPECT_EQ(d->IvsSet(), 0u);
  // With -1 the object keeps the mode it was created with, for which one key and one IV are
  // enough. It is ready from here on, so the refusals below can only come from the arguments.
  ASSERT_EQ(des.Setup(-1, {key}, {iv}), CL_OK);
  EXPECT_EQ(des->Encrypt(nullptr, 16, out.data()), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(des->Encrypt(plain.data(), 16, nullptr), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(des->Encrypt(plain.data(), 0, out.data()), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(des->Decrypt(plain.data(), 0, out.data()), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(out, Bytes(16, 0x11));
}

// The schedule takes exactly 8 bytes: shorter keys would be read past their
// end, longer ones cut without notice; both are refused and change nothing.
TEST(DesBookkeeping, KeysOfOtherLengthsAreRefused) {
  Cipher des(CL_CLSID_DES);
  // 7 and 9 are the nearest wrong lengths on either side; 16 and 24 are two and three keys joined,
  // which have to be set one at a time instead.
  for (uint32_t len : {1u, 5u, 7u, 9u, 16u, 24u}) {
    SCOPED_TRACE(len);
    Bytes key = Pattern(len, len);  // exactly len bytes: an over-read shows under ASan
    EXPECT_EQ(des->SetKey(key.data(), len, 0), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ(des.As<clDes>()->KeysSet(), 0u);
  }
}
