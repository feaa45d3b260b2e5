// AES: the published known answers for the three key lengths, and counter
// mode over uneven lengths and a counter that carries across bytes against
// the openssl command.
#include "cipher_test_util.h"
#include "crypto/clAes.h"

using namespace ciphertest;

namespace {

TEST(Aes, KnownAnswers) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      // The example vectors of FIPS 197, appendix C.
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089"},
      // The cipher example of FIPS 197, appendix B.
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Bytes key = Hex(c.key), block = Hex(c.plain);
    clAes aes;
    ASSERT_TRUE(aes.SetKey(key.data(), key.size()));
    aes.EncryptBlock(block.data(), block.data());
    EXPECT_EQ(ToHex(block), c.cipher);
  }
  clAes aes;
  Bytes key = Hex("00112233");
  EXPECT_FALSE(aes.SetKey(key.data(), key.size()));
  EXPECT_FALSE(aes.SetKey(nullptr, 32));
}

TEST(Aes, CounterModeAgainstOpenssl) {
  const std::string keyHex = "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4";
  struct Case {
    const char* counter;
    size_t length;
  } cases[] = {
      {"f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff", 64},  // the last bytes carry over
      {"000102030405060708090a0b0c0d0e0f", 1},
      {"00000000000000000000000000fffffe", 37},
  };
  Bytes key = Hex(keyHex);
  clAes aes;
  ASSERT_TRUE(aes.SetKey(key.data(), key.size()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.counter);
    Bytes in = Pattern(c.length, static_cast<uint32_t>(c.length));
    Bytes counter = Hex(c.counter);
    Bytes out(in.size());
    aes.Ctr(counter.data(), in.data(), in.size(), out.data());
    EXPECT_EQ(ToHex(out), ToHex(OpenSsl("aes-256-ctr", keyHex, c.counter, in)));
    Bytes back(in.size());
    aes.Ctr(counter.data(), out.data(), out.size(), back.data());
    EXPECT_EQ(back, in);
  }
}

}  // namespace
