// RC2, RC5 and IDEA: published known answers, the openssl command and
// libcrypto where they have the algorithm, and the class rules of each.
#include "cipher_test_util.h"
#include "crypto/clIdea.h"
#include "crypto/clRc2.h"
#include "crypto/clRc5.h"

#ifdef CORVANE_HAVE_LIBCRYPTO
#include <openssl/evp.h>
#include <openssl/provider.h>
#endif

using namespace ciphertest;

namespace {

// Checks three block ciphers against fixed ciphertexts or a second implementation, and in many
// cases decrypts the result again with the same key. Static engine functions are called with an
// explicit key schedule or key area, while the Cipher wrapper drives whole objects through mode,
// key and IV and then runs data. A CBC object carries its chaining value from call to call, so the
// tests set the IV again before decrypting with the object that encrypted. RC5 also needs its mode
// before its key, because the key keeps the round count chosen at that moment.
Bytes Rc2Key16() {
  Bytes k(16);
  // The cast keeps the low byte: the key runs 3, 20, 37 and so on, and i = 15 gives 258, stored as
  // 2.
  for (int i = 0; i < 16; ++i) k[i] = uint8_t(i * 17 + 3);
  return k;
}

#ifdef CORVANE_HAVE_LIBCRYPTO
// RC2 from libcrypto with an explicit effective key length.
Bytes LibcryptoRc2(const Bytes& key, int effectiveBits, const Bytes& iv, const Bytes& in) {
  // RC2 lives in OpenSSL's legacy provider. Loading a provider by hand turns off the automatic
  // loading of the default one, so both are named here. The statics load them once, on the first
  // call.
  static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
  static OSSL_PROVIDER* deflt = OSSL_PROVIDER_load(nullptr, "default");
  EXPECT_TRUE(legacy && deflt);
  // An empty IV is the caller's way to ask for ECB; the same test further down passes a null IV
  // pointer.
  EVP_CIPHER* alg = EVP_CIPHER_fetch(nullptr, iv.empty() ? "RC2-ECB" : "RC2-CBC", nullptr);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 16);
  int n = 0;
  // The order matters: the first init only selects the algorithm, so that key length and effective
  // bits are in place when the second init expands the key. With padding off and input in whole
  // 8-byte blocks, the update call delivers all the output and no final call is needed.
  bool ok = alg && ctx && EVP_EncryptInit_ex(ctx, alg, nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_set_key_length(ctx, int(key.size())) == 1 &&
            EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_SET_RC2_KEY_BITS, effectiveBits, nullptr) == 1 &&
            EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.empty() ? nullptr : iv.data()) == 1 &&
            EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
            EVP_EncryptUpdate(ctx, out.data(), &n, in.data(), int(in.size())) == 1;
  EXPECT_TRUE(ok);
  EVP_CIPHER_CTX_free(ctx);
  EVP_CIPHER_free(alg);
  // A failed chain returns an empty buffer, so the caller's comparison fails too instead of
  // matching leftover bytes.
  out.resize(ok ? size_t(n) : 0);
  return out;
}
#endif

}  // namespace

// ---------------------------------------------------------------------- RC2

TEST(Rc2KnownAnswer, Rfc2268VectorsAtTheirEffectiveLengths) {
  // The effective length in bits is separate from the length of the key: the fourth row expands a
  // single byte at 64 bits.
  struct V {
    uint32_t bits;
    const char *key, *plain, *cipher;
  };
  // Two rows share key and plaintext and differ only in 64 against 128 bits, so an ignored bit
  // count would show. 63 and 129 are not multiples of 8 and reach the partial-byte mask of the key
  // expansion.
  const V vectors[] = {
      {63, "0000000000000000", "0000000000000000", "ebb773f993278eff"},
      {64, "ffffffffffffffff", "ffffffffffffffff", "278b27e42e2f0d49"},
      {64, "3000000000000000", "1000000000000001", "30649edf9be7d2c2"},
      {64, "88", "0000000000000000", "61a8a244adacccf0"},
      {64, "88bca90e90875a", "0000000000000000", "6ccf4308974c267f"},
      {64, "88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "1a807d272bbe5db1"},
      {128, "88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6"},
      {129, "88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e",
       "0000000000000000", "5b78d3a43dfff1f1"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.key);
    Bytes key = Hex(v.key), plain = Hex(v.plain), out(8), back(8);
    clRc2Engine::Schedule ks;
    clRc2Engine::SetKey(ks, uint32_t(key.size()), key.data(), v.bits);
    clRc2Engine::Ecb(plain.data(), out.data(), ks, true);
    EXPECT_EQ(ToHex(out), v.cipher);
    // One schedule serves both directions; only the last argument changes.
    clRc2Engine::Ecb(out.data(), back.data(), ks, false);
    EXPECT_EQ(back, plain);
  }
}

// The engine at the key's own effective length is what `openssl enc` runs.
TEST(Rc2AgainstOpenSsl, CbcAtTheKeysOwnEffectiveLength) {
  struct Case {
    const char* sslCipher;
    const char* key;
  };
  // The key sizes match the cipher names: 16, 8 and 5 bytes give 128, 64 and 40 effective bits at
  // the SetKey call below.
  const Case cases[] = {{"rc2-cbc", "000102030405060708090a0b0c0d0e0f"},
                        {"rc2-64-cbc", "fedcba9876543210"},
                        {"rc2-40-cbc", "0102030405"}};
  const Bytes plain = Pattern(4096, 21);
  const std::string ivHex = "0011223344556677";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sslCipher);
    Bytes key = Hex(c.key), iv = Hex(ivHex), out(plain.size()), back(plain.size());
    clRc2Engine::Schedule ks;
    clRc2Engine::SetKey(ks, uint32_t(key.size()), key.data(), uint32_t(key.size() * 8));
    // Cbc takes a writable chaining value, so it gets a copy, and the copy is reset from iv before
    // decryption.
    Bytes chain = iv;
    clRc2Engine::Cbc(plain.data(), out.data(), plain.size(), ks, chain.data(), true);
    EXPECT_EQ(out, OpenSsl(c.sslCipher, c.key, ivHex, plain));
    chain = iv;
    clRc2Engine::Cbc(out.data(), back.data(), out.size(), ks, chain.data(), false);
    EXPECT_EQ(back, plain);
  }
}

// The object always expands with an effective length of 1024 bits.
TEST(Rc2Object, EffectiveLength1024KnownAnswer) {
  // Computed with OpenSSL's RC2 at 1024 effective bits.
  const Bytes plain = Hex("000102030405060708090a0b0c0d0e0f");
  Cipher ecb(CL_CLSID_RC2);
  ASSERT_EQ(ecb.Setup(CL_MODE_RC2_ECB, {Rc2Key16()}, {}), CL_OK);
  EXPECT_EQ(ToHex(ecb.RunBlocks(plain, true)), "94e89ce38feb0619a554b977d09ab07d");
  EXPECT_EQ(ecb.RunBlocks(Hex("94e89ce38feb0619a554b977d09ab07d"), false), plain);

  // CBC: the IV and plaintext are chosen so that each block enters the
  // block function as the ECB answer's input.
  Cipher cbc(CL_CLSID_RC2);
  ASSERT_EQ(cbc.Setup(CL_MODE_RC2_CBC, {Rc2Key16()}, {Hex("1111111111111111")}), CL_OK);
  // CBC undoes these XORs. The first plaintext byte is 00 ^ 11 = 11, and XOR with the IV byte 11
  // makes it 00 again; the second block is cancelled in the same way by the first ciphertext
  // block.
  Bytes p = Concat({Xor(Hex("0001020304050607"), Hex("1111111111111111")),
                    Xor(Hex("08090a0b0c0d0e0f"), Hex("94e89ce38feb0619"))});
  EXPECT_EQ(ToHex(cbc.Enc(p)), "94e89ce38feb0619a554b977d09ab07d");
}

#ifdef CORVANE_HAVE_LIBCRYPTO
// Compares the object with libcrypto for keys from 1 to 128 bytes. The reference is told 1024 bits
// for each length, so an object that derived the effective length from the key size would differ
// for the shorter keys.
TEST(Rc2Object, AgainstLibcryptoAtEffectiveLength1024) {
  const Bytes plain = Pattern(4096, 31), iv = Hex("0f0e0d0c0b0a0908");
  for (size_t keyLen : {1u, 5u, 16u, 64u, 128u}) {
    SCOPED_TRACE(keyLen);
    Bytes key = Pattern(keyLen, uint32_t(100 + keyLen));
    Cipher cbc(CL_CLSID_RC2);
    ASSERT_EQ(cbc.Setup(CL_MODE_RC2_CBC, {key}, {iv}), CL_OK);
    Bytes expected = LibcryptoRc2(key, 1024, iv, plain);
    EXPECT_EQ(cbc.Enc(plain), expected);
    Cipher ecb(CL_CLSID_RC2);
    ASSERT_EQ(ecb.Setup(CL_MODE_RC2_ECB, {key}, {}), CL_OK);
    // The empty IV makes the helper choose ECB; 256 bytes are 32 whole blocks, as it needs with
    // padding off.
    EXPECT_EQ(ecb.RunBlocks(Slice(plain, 0, 256), true),
              LibcryptoRc2(key, 1024, {}, Slice(plain, 0, 256)));
  }
}
#endif

// Compares the expanded schedules byte by byte, which shows the cut at 128 bytes directly, without
// running any data.
TEST(Rc2Object, KeyBeyond128BytesTakesItsFirst128) {
  Bytes longKey = Pattern(200, 8);
  Cipher a(CL_CLSID_RC2), b(CL_CLSID_RC2);
  ASSERT_EQ(a->SetKey(longKey.data(), 200, 0), CL_OK);
  ASSERT_EQ(b->SetKey(longKey.data(), 128, 0), CL_OK);
  const auto& ka = a.As<clRc2>()->KeySchedule();
  const auto& kb = b.As<clRc2>()->KeySchedule();
  EXPECT_EQ(ToHex(reinterpret_cast<const uint8_t*>(ka.k), sizeof(ka.k)),
            ToHex(reinterpret_cast<const uint8_t*>(kb.k), sizeof(kb.k)));
  // A key one byte shorter gives another schedule.
  Cipher c(CL_CLSID_RC2);
  // This keeps the equality above from holding for an empty reason, such as schedules that were
  // never filled in.
  ASSERT_EQ(c->SetKey(longKey.data(), 127, 0), CL_OK);
  const auto& kc = c.As<clRc2>()->KeySchedule();
  EXPECT_NE(ToHex(reinterpret_cast<const uint8_t*>(ka.k), sizeof(ka.k)),
            ToHex(reinterpret_cast<const uint8_t*>(kc.k), sizeof(kc.k)));
}

// ---------------------------------------------------------------------- RC5

TEST(Rc5KnownAnswer, Rc5_32_12_16EcbChain) {
  // Each plaintext is the previous ciphertext.
  const char* rows[][3] = {
      {"00000000000000000000000000000000", "0000000000000000", "21a5dbee154b8f6d"},
      {"915f4619be41b2516355a50110a9ce91", "21a5dbee154b8f6d", "f7c013ac5b2b8952"},
      {"783348e75aeb0f2fd7b169bb8dc16787", "f7c013ac5b2b8952", "2f42b3b70369fc92"},
      {"dc49db1375a5584f6485b413b5f12baf", "2f42b3b70369fc92", "65c178b284d197cc"},
      {"5269f149d41ba0152497574d7f153125", "65c178b284d197cc", "eb44e415da319824"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0]);
    Cipher rc5(CL_CLSID_RC5);
    ASSERT_EQ(rc5.Setup(CL_MODE_RC5_ECB_12, {Hex(r[0])}, {}), CL_OK);
    EXPECT_EQ(ToHex(rc5.RunBlocks(Hex(r[1]), true)), r[2]);
    // ECB keeps no chaining value, so the same object can decrypt at once without any reset.
    EXPECT_EQ(ToHex(rc5.RunBlocks(Hex(r[2]), false)), r[1]);
  }
}

// Runs each row through the object in CBC, with the round count translated into the mode that
// carries it.
TEST(Rc5KnownAnswer, Rfc2040CbcVectors) {
  struct V {
    uint32_t rounds;
    const char *key, *iv, *plain, *cipher;
  };
  // The last row uses the ciphertext of the row before it as its IV, with the same key and rounds,
  // so the two rows together form one two-block CBC message.
  const V vectors[] = {
      {8, "00", "0000000000000000", "0000000000000000", "dcfe098577eca5ff"},
      {8, "00", "0102030405060708", "1020304050607080", "9646fb77638f9ca8"},
      {12, "00", "0102030405060708", "1020304050607080", "b2b3209db6594da4"},
      {16, "00", "0102030405060708", "1020304050607080", "545f7f32a5fc3836"},
      {8, "01020304", "0000000000000000", "ffffffffffffffff", "8285e7c1b5bc7402"},
      {12, "01020304", "0000000000000000", "ffffffffffffffff", "fc586f92f7080934"},
      {16, "01020304", "0000000000000000", "ffffffffffffffff", "cf270ef9717ff7c4"},
      {12, "0102030405060708", "0000000000000000", "ffffffffffffffff", "e493f1c1bb4d6e8c"},
      {8, "0102030405060708", "0102030405060708", "1020304050607080", "5c4c041e0f217ac3"},
      {12, "0102030405060708", "0102030405060708", "1020304050607080", "921f12485373b4f7"},
      {16, "0102030405060708", "0102030405060708", "1020304050607080", "5ba0ca6bbe7f5fad"},
      {8, "01020304050607081020304050607080", "0102030405060708", "1020304050607080",
       "c533771cd0110e63"},
      {12, "01020304050607081020304050607080", "0102030405060708", "1020304050607080",
       "294ddb46b3278d60"},
      {16, "01020304050607081020304050607080", "0102030405060708", "1020304050607080",
       "dad6bda9dfe8f7e8"},
      {12, "0102030405", "0000000000000000", "ffffffffffffffff", "97e0787837ed317f"},
      {8, "0102030405", "0000000000000000", "ffffffffffffffff", "7875dbf6738c6478"},
      {8, "0102030405", "7875dbf6738c6478", "0808080808080808", "8f34c3c681c99695"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(std::to_string(v.rounds) + " " + v.key + " " + v.plain);
    // Any count other than 16 or 12 falls through to the 8-round mode; a new row with another
    // count would then fail the check of the stored rounds below.
    uint32_t mode = v.rounds == 16 ? CL_MODE_RC5_CBC_16
                    : v.rounds == 12 ? CL_MODE_RC5_CBC_12 : CL_MODE_RC5_CBC_8;
    Cipher rc5(CL_CLSID_RC5);
    ASSERT_EQ(rc5.Setup(mode, {Hex(v.key)}, {Hex(v.iv)}), CL_OK);
    EXPECT_EQ(rc5.As<clRc5>()->Key().rounds, v.rounds);
    EXPECT_EQ(ToHex(rc5.Enc(Hex(v.plain))), v.cipher);
    // Encryption moved the chaining value on to the last ciphertext block, so the IV is set again.
    // The key stays.
    ASSERT_EQ(rc5->SetIv(Hex(v.iv).data(), 0), CL_OK);
    EXPECT_EQ(ToHex(rc5.Dec(Hex(v.cipher))), v.plain);
  }
}

// The rounds come from the mode at SetKey and stay with the key.
TEST(Rc5Object, RoundsAreFixedWhenTheKeyIsSet) {
  Cipher rc5(CL_CLSID_RC5);
  // The mode has to come first, since SetKey reads the round count from it.
  ASSERT_EQ(rc5->SetMode(CL_MODE_RC5_CBC_12), CL_OK);
  Bytes key(16, 0);
  ASSERT_EQ(rc5->SetKey(key.data(), 16, 0), CL_OK);
  ASSERT_EQ(rc5->SetMode(CL_MODE_RC5_ECB_12), CL_OK);  // no IV needed now
  EXPECT_EQ(ToHex(rc5.RunBlocks(Bytes(8, 0), true)), "21a5dbee154b8f6d");

  // Keyed for 8 rounds, then switched to the 16-round ECB mode: 8 rounds run.
  Cipher eight(CL_CLSID_RC5);
  ASSERT_EQ(eight.Setup(CL_MODE_RC5_CBC_8, {Hex("00")}, {}), CL_OK);
  ASSERT_EQ(eight->SetMode(CL_MODE_RC5_ECB_16), CL_OK);
  // The expected value is the first row of the CBC table. A single CBC block with a zero IV is the
  // same as an ECB block, so the 8-round answer applies here.
  EXPECT_EQ(ToHex(eight.RunBlocks(Bytes(8, 0), true)), "dcfe098577eca5ff");
}

// SetMode accepts a mode of another cipher with CL_OK. The refusal comes later, from SetKey,
// Encrypt and Decrypt, each time without harm to the key already set.
TEST(Rc5Object, ModeOutsideRc5) {
  Cipher rc5(CL_CLSID_RC5);
  Bytes key(16, 0);
  ASSERT_EQ(rc5.Setup(CL_MODE_RC5_ECB_12, {key}, {}), CL_OK);
  ASSERT_EQ(rc5->SetMode(CL_MODE_RC2_CBC), CL_OK);
  Bytes other = Hex("0102030405060708");
  EXPECT_EQ(rc5->SetKey(other.data(), 8, 0), CL_E_NOT_AVAILABLE);
  // The counts match (the unknown mode kept the ECB count of 0); the mode is
  // refused at Encrypt and the old key is still there.
  Bytes out(8);
  EXPECT_EQ(rc5->Encrypt(key.data(), 8, out.data()), CL_E_INVALID_SELECTOR);
  EXPECT_EQ(rc5->Decrypt(key.data(), 8, out.data()), CL_E_INVALID_SELECTOR);
  ASSERT_EQ(rc5->SetMode(CL_MODE_RC5_ECB_12), CL_OK);
  // The old answer comes back once a valid mode is set, so the refused SetKey did not replace any
  // part of the key.
  EXPECT_EQ(ToHex(rc5.RunBlocks(Bytes(8, 0), true)), "21a5dbee154b8f6d");
}

// A round trip for each round count over 1000 bytes, which is 125 whole blocks, so chaining is
// tested well beyond the single-block vectors.
TEST(Rc5Object, EachRoundCountInvertsInCbc) {
  const Bytes plain = Pattern(1000, 41), iv = Hex("a1a2a3a4a5a6a7a8"), key = Pattern(16, 42);
  for (uint32_t mode : {CL_MODE_RC5_CBC_16, CL_MODE_RC5_CBC_12, CL_MODE_RC5_CBC_8}) {
    SCOPED_TRACE(mode);
    Cipher rc5(CL_CLSID_RC5);
    ASSERT_EQ(rc5.Setup(mode, {key}, {iv}), CL_OK);
    Bytes cipher = rc5.Run(plain, true, 1000);
    ASSERT_EQ(rc5->SetIv(iv.data(), 0), CL_OK);
    EXPECT_EQ(rc5.Dec(cipher), plain);
  }
}

// The limits are 1 to 256 bytes. The oversized key is tried first, while the object is new, so
// that the Keyed check can show that a refused key leaves nothing behind.
TEST(Rc5Object, KeyLengthLimitsAndNullIv) {
  Cipher rc5(CL_CLSID_RC5);
  Bytes big = Pattern(256, 3), tooBig = Pattern(257, 3);
  EXPECT_EQ(rc5->SetKey(tooBig.data(), 257, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_FALSE(rc5.As<clRc5>()->Keyed());
  EXPECT_EQ(rc5->SetKey(big.data(), 256, 0), CL_OK);
  EXPECT_EQ(rc5->SetKey(big.data(), 0, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rc5->SetKey(nullptr, 16, 0), CL_E_MISSING_ARGUMENT);
  // A null IV gives a different code here than in the IDEA object, which answers
  // CL_E_MISSING_ARGUMENT.
  EXPECT_EQ(rc5->SetIv(nullptr, 0), CL_E_TOO_MANY_PARAMETERS);
}

// Data-dependent rotations by a multiple of 32 must rotate by 0 (a plain
// shift by 32 is undefined; the sanitizer build catches one).
TEST(Rc5Engine, RotationCountsOfZero) {
  // The zero case returns early because x >> (32 - n) would otherwise shift by 32.
  auto rotl = [](uint32_t x, uint32_t n) { n &= 31; return n ? (x << n) | (x >> (32 - n)) : x; };
  clRc5Engine::KeyArea ka = {};
  ka.rounds = 8;
  // Eight rounds need 2 * (8 + 1) = 18 subkeys. Each is a multiple of 32, so adding one never
  // changes the low five bits, which are the rotation count.
  for (uint32_t i = 0; i < 18; ++i) ka.s[i] = (i % 3 == 0) ? 0 : 0x20u * i;
  const uint32_t a0 = 0x12345678u, b0 = 0x40u;  // B mod 32 = 0 in the first step
  uint32_t a = a0 + ka.s[0], b = b0 + ka.s[1];
  for (uint32_t i = 1; i <= 8; ++i) {
    // In the first round b is 0x40 + 0x20 = 0x60, a count of 0, so a becomes (0x12345678 ^ 0x60) +
    // 0x40 = 0x12345658. The next rotation is then by 0x58 mod 32 = 24.
    a = rotl(a ^ b, b) + ka.s[2 * i];
    b = rotl(b ^ a, a) + ka.s[2 * i + 1];
  }
  Bytes in(8), out(8), back(8);
  for (int i = 0; i < 4; ++i) {
    // RC5 loads its words low byte first, so the block starts 78 56 34 12, followed by 40 00 00
    // 00. The loop after the call reads the output back from the high byte down for the same
    // reason.
    in[i] = uint8_t(a0 >> (8 * i));
    in[4 + i] = uint8_t(b0 >> (8 * i));
  }
  clRc5Engine::Ecb(in.data(), out.data(), ka, true);
  uint32_t ga = 0, gb = 0;
  for (int i = 3; i >= 0; --i) {
    ga = (ga << 8) | out[i];
    gb = (gb << 8) | out[4 + i];
  }
  EXPECT_EQ(ga, a);
  EXPECT_EQ(gb, b);
  clRc5Engine::Ecb(out.data(), back.data(), ka, false);
  EXPECT_EQ(back, in);
}

// --------------------------------------------------------------------- IDEA

TEST(IdeaKnownAnswer, PublishedVectors) {
  const char* rows[][3] = {
      {"00010002000300040005000600070008", "0000000100020003", "11fbed2b01986de5"},
      {"80000000000000000000000000000000", "0000000000000000", "b1f5f7f87901370f"},
      {"2bd6459f82c5b300952c49104881ff48", "f129a6601ef62a47", "ea024714ad5c4d84"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r[0]);
    Cipher idea(CL_CLSID_IDEA);
    ASSERT_EQ(idea.Setup(CL_MODE_IDEA_ECB, {Hex(r[0])}, {}), CL_OK);
    EXPECT_EQ(ToHex(idea.RunBlocks(Hex(r[1]), true)), r[2]);
    EXPECT_EQ(ToHex(idea.RunBlocks(Hex(r[2]), false)), r[1]);
  }
}

TEST(IdeaKnownAnswer, KeyScheduleRotatesBy25Bits) {
  Cipher idea(CL_CLSID_IDEA);
  ASSERT_EQ(idea->SetKey(Hex("00010002000300040005000600070008").data(), 16, 0), CL_OK);
  const auto& z = idea.As<clIdea>()->EncryptSubkeys().z;
  // The first eight subkeys are the key itself. A left rotation by 25 bits moves one word and 9
  // bits, so the ninth is 2 << 9 = 1024, and the sixteenth wraps round to the first word: 1 << 9 =
  // 512.
  const uint16_t expected[16] = {1, 2, 3, 4, 5, 6, 7, 8, 1024, 1536, 2048, 2560, 3072, 3584, 4096, 512};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(z[i], expected[i]) << i;
}

TEST(IdeaEngine, MultiplicationModulo65537) {
  // 0 stands for 65536 = -1.
  EXPECT_EQ(clIdeaEngine::Mul(0, 0), 1);
  EXPECT_EQ(clIdeaEngine::Mul(0, 1), 0);
  // -1 times 2 is -2, which is 65535 modulo 65537.
  EXPECT_EQ(clIdeaEngine::Mul(0, 2), 65535);
  EXPECT_EQ(clIdeaEngine::Mul(65535, 65535), 4);  // (-2)(-2)
  EXPECT_EQ(clIdeaEngine::MulInverse(0), 0);
  // 65537 is prime, so each of the 65536 values has an inverse and the whole range can be tried.
  // ASSERT stops at the first bad value instead of reporting thousands.
  for (uint32_t x = 0; x < 65536; ++x) {
    uint16_t inv = clIdeaEngine::MulInverse(uint16_t(x));
    ASSERT_EQ(clIdeaEngine::Mul(uint16_t(x), inv), 1) << x;
  }
}

// Builds the expected CBC output by hand from an ECB object, so the chaining is checked separately
// from the block function.
TEST(IdeaObject, CbcAgainstChainedEcbAndBack) {
  const Bytes key = Hex("2bd6459f82c5b300952c49104881ff48"), iv = Hex("0102030405060708");
  const Bytes plain = Pattern(64, 51);
  Cipher ecb(CL_CLSID_IDEA);
  ASSERT_EQ(ecb.Setup(CL_MODE_IDEA_ECB, {key}, {}), CL_OK);
  Bytes expected, q = iv;
  for (size_t i = 0; i < plain.size(); i += 8) {
    // q holds the IV at first and then the previous ciphertext block, which is XORed into the next
    // plaintext block before encryption.
    q = ecb.RunBlocks(Xor(Slice(plain, i, 8), q), true);
    expected.insert(expected.end(), q.begin(), q.end());
  }
  Cipher cbc(CL_CLSID_IDEA);
  ASSERT_EQ(cbc.Setup(CL_MODE_IDEA_CBC, {key}, {iv}), CL_OK);
  EXPECT_EQ(cbc.Enc(plain), expected);
  ASSERT_EQ(cbc->SetIv(iv.data(), 0), CL_OK);
  Bytes inplace = expected;
  // Input and output are the same buffer. CBC decryption needs each ciphertext block again for the
  // block after it, so it must be saved before the plaintext overwrites it.
  ASSERT_EQ(cbc->Decrypt(inplace.data(), uint32_t(inplace.size()), inplace.data()), CL_OK);
  EXPECT_EQ(inplace, plain);
}

TEST(IdeaObject, AllZeroKeyInverts) {
  // Every subkey is 0, that is 65536, whose inverse is itself.
  const Bytes key(16, 0), iv(8, 0x5a), plain = Pattern(40, 61);
  Cipher idea(CL_CLSID_IDEA);
  ASSERT_EQ(idea.Setup(CL_MODE_IDEA_CBC, {key}, {iv}), CL_OK);
  Bytes cipher = idea.Enc(plain);
  // A cipher that did nothing would pass the round trip, so the ciphertext must also differ from
  // the plaintext.
  EXPECT_NE(cipher, plain);
  ASSERT_EQ(idea->SetIv(iv.data(), 0), CL_OK);
  EXPECT_EQ(idea.Dec(cipher), plain);
  // Switching to ECB keeps the key, and the nested call needs no IV reset between the two
  // directions.
  ASSERT_EQ(idea->SetMode(CL_MODE_IDEA_ECB), CL_OK);
  EXPECT_EQ(idea.RunBlocks(idea.RunBlocks(plain, true), false), plain);
}

// The key schedule reads exactly 16 bytes.
TEST(IdeaObject, KeysOfOtherLengthsAreRefused) {
  Cipher idea(CL_CLSID_IDEA);
  // One object takes all the refused lengths in turn, including those next to 16 on either side,
  // and must still be without a key at the end.
  for (uint32_t len : {1u, 8u, 15u, 17u, 32u}) {
    SCOPED_TRACE(len);
    Bytes key = Pattern(len, len);
    EXPECT_EQ(idea->SetKey(key.data(), len, 0), CL_E_MISSING_ARGUMENT);
  }
  EXPECT_FALSE(idea.As<clIdea>()->Keyed());
  EXPECT_EQ(idea->SetIv(nullptr, 0), CL_E_MISSING_ARGUMENT);
}
