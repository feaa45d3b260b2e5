// RC4: RFC 6229 key streams, the openssl command, and the stream running on
// across calls.
#include "cipher_test_util.h"
#include "crypto/clRc4.h"

using namespace ciphertest;

// Keys RC4 objects and compares their output with known bytes or with another object's output. A
// keyed object holds a position in its key stream that moves on with the data, whether encrypting
// or decrypting, so output depends on all calls since SetKey. Calling SetKey again starts the
// stream over, which is also how a receiver gets in step.
TEST(Rc4KnownAnswer, Rfc6229KeyStreams) {
  struct V {
    const char* key;
    size_t offset;
    const char* stream;
  };
  const V vectors[] = {
      {"0102030405", 0, "b2396305f03dc027ccc3524a0a1118a8"},
      {"0102030405", 16, "6982944f18fc82d589c403a47a0d0919"},
      {"0102030405", 240, "28cb1132c96ce286421dcaadb8b69eae"},
      {"0102030405", 4096, "ff25b58995996707e51fbdf08b34d875"},
      {"0102030405060708090a0b0c0d0e0f10", 0, "9ac7cc9a609d1ef7b2932899cde41b97"},
      {"0102030405060708090a0b0c0d0e0f10", 16, "5248c4959014126a6e8a84f11d1a9e1c"},
      {"0102030405060708090a0b0c0d0e0f10", 240, "065902e4b620f6cc36c8589f66432f2b"},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.key + std::string(" @") + std::to_string(v.offset));
    Cipher rc4(CL_CLSID_RC4);
    Bytes key = Hex(v.key);
    ASSERT_EQ(rc4->SetKey(key.data(), uint32_t(key.size()), 0), CL_OK);
    // Encrypting zeros yields the key stream itself. It can only be reached from the start, so
    // offset 4096 takes 4112 bytes, of which the last 16 are compared.
    Bytes stream = rc4.Enc(Bytes(v.offset + 16, 0));
    EXPECT_EQ(ToHex(Slice(stream, v.offset, 16)), v.stream);
  }
}

TEST(Rc4AgainstOpenSsl, SixteenByteKeyAndFortyBitKey) {
  const Bytes plain = Pattern(5000, 71);
  struct Case {
    const char *sslCipher, *key;
  };
  for (const Case& c : {Case{"rc4", "00112233445566778899aabbccddeeff"},
                        Case{"rc4-40", "a1b2c3d4e5"}}) {
    SCOPED_TRACE(c.sslCipher);
    Bytes key = Hex(c.key);
    Cipher rc4(CL_CLSID_RC4);
    ASSERT_EQ(rc4->SetKey(key.data(), uint32_t(key.size()), 0), CL_OK);
    const Bytes expected = OpenSsl(c.sslCipher, c.key, "", plain);
    EXPECT_EQ(rc4.Enc(plain), expected);

    // A second object with the same key decrypts; the first, whose stream
    // has moved on, does not.
    Cipher peer(CL_CLSID_RC4);
    // The peer passes 7 where the first object passed 0 and still decrypts, so the last argument
    // has no effect on the stream.
    ASSERT_EQ(peer->SetKey(key.data(), uint32_t(key.size()), 7), CL_OK);
    EXPECT_EQ(peer.Dec(expected), plain);
    // By now rc4 stands 5000 bytes into its stream.
    EXPECT_NE(rc4.Dec(expected), plain);
  }
}

TEST(Rc4Stream, SplitAnywhereGivesTheSameBytes) {
  const Bytes key = Hex("0102030405060708090a0b0c0d0e0f10"), plain = Pattern(1000, 72);
  Cipher whole(CL_CLSID_RC4);
  ASSERT_EQ(whole->SetKey(key.data(), 16, 0), CL_OK);
  const Bytes expected = whole.Enc(plain);
  // The cuts leave single-byte pieces at either end and fall on both sides of 256, where RC4's
  // byte-sized index wraps.
  for (size_t cut : {1u, 7u, 255u, 256u, 999u}) {
    SCOPED_TRACE(cut);
    Cipher pieces(CL_CLSID_RC4);
    ASSERT_EQ(pieces->SetKey(key.data(), 16, 0), CL_OK);
    // Braces evaluate their elements from left to right, so the first piece is sure to be
    // encrypted before the second; the stream position depends on that.
    Bytes got = Concat({pieces.Enc(Slice(plain, 0, cut)), pieces.Enc(Slice(plain, cut, 1000 - cut))});
    EXPECT_EQ(got, expected);
  }
  // In place, and a second SetKey restarts the stream.
  ASSERT_EQ(whole->SetKey(key.data(), 16, 0), CL_OK);
  Bytes buf = plain;
  ASSERT_EQ(whole->Encrypt(buf.data(), 1000, buf.data()), CL_OK);
  EXPECT_EQ(buf, expected);
}

// RC4's key setup takes 256 steps with one key byte each, so bytes from index 256 on are never
// reached.
TEST(Rc4Stream, KeyBytesBeyond256TakeNoPart) {
  Bytes key = Pattern(300, 73);
  Cipher a(CL_CLSID_RC4), b(CL_CLSID_RC4);
  ASSERT_EQ(a->SetKey(key.data(), 300, 0), CL_OK);
  ASSERT_EQ(b->SetKey(key.data(), 256, 0), CL_OK);
  EXPECT_EQ(a.Enc(Bytes(64, 0)), b.Enc(Bytes(64, 0)));
}

TEST(Rc4Object, NoModeNoIvAndNotReadyBeforeAKey) {
  Cipher rc4(CL_CLSID_RC4);
  const Bytes plain = Pattern(32, 74), iv(8, 1), key = Hex("0102030405");
  Bytes out(32, 0);
  // Without a key the stream would be all zeros and the plaintext would go
  // out unchanged: refused instead.
  EXPECT_EQ(rc4->Encrypt(plain.data(), 32, out.data()), CL_E_NOT_READY);
  EXPECT_EQ(rc4->Decrypt(plain.data(), 32, out.data()), CL_E_NOT_READY);
  // A refused call must leave the output buffer untouched.
  EXPECT_EQ(out, Bytes(32, 0));

  ASSERT_EQ(rc4->SetKey(key.data(), 5, 0), CL_OK);
  Bytes first = rc4.Enc(Slice(plain, 0, 16));
  // These refusals fall between two halves of one message, to show that they neither move nor
  // restart the stream.
  EXPECT_EQ(rc4->SetMode(255), CL_E_NOT_SUPPORTED);
  EXPECT_EQ(rc4->SetMode(CL_MODE_DES_CBC), CL_E_NOT_SUPPORTED);
  EXPECT_EQ(rc4->SetIv(iv.data(), 0), CL_E_NOT_SUPPORTED);
  Bytes second = rc4.Enc(Slice(plain, 16, 16));

  Cipher ref(CL_CLSID_RC4);
  ASSERT_EQ(ref->SetKey(key.data(), 5, 0), CL_OK);
  EXPECT_EQ(Concat({first, second}), ref.Enc(plain));

  // The object has a key at this point, so the codes below concern the arguments and not
  // readiness.
  EXPECT_EQ(rc4->SetKey(nullptr, 5, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rc4->SetKey(key.data(), 0, 0), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rc4->Encrypt(nullptr, 4, out.data()), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rc4->Encrypt(plain.data(), 4, nullptr), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(rc4->Encrypt(plain.data(), 0, out.data()), CL_E_MISSING_ARGUMENT);
}
