// The five digest algorithms against published answers and against
// independent implementations (Python's hashlib, the openssl command and a
// separate SHA-0 written in Python), fed whole and in pieces.
#include <sys/mman.h>

#include <cstring>
#include <random>
#include <sstream>

#include "crypto/clHashStates.h"
#include "crypto/clShaExtensions.h"
#include "hash_test_util.h"

using namespace hash_test;

namespace {

struct KnownAnswer {
  fwClassId id;
  std::string message;
  size_t repeat;
  const char* digest;
};

const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

const KnownAnswer kKnown[] = {
    // RFC 1320 test suite.
    {CL_CLSID_MD4, "", 1, "31d6cfe0d16ae931b73c59d7e0c089c0"},
    {CL_CLSID_MD4, "a", 1, "bde52cb31de33e46245e05fbdbd6fb24"},
    {CL_CLSID_MD4, "abc", 1, "a448017aaf21d8525fc10ae87aa6729d"},
    {CL_CLSID_MD4, "message digest", 1, "d9130a8164549fe818874806e1c7014b"},
    {CL_CLSID_MD4, "abcdefghijklmnopqrstuvwxyz", 1, "d79e1c308aa5bbcdeea8ed63df412da9"},
    {CL_CLSID_MD4, kAlnum, 1, "043f8582f241db351ce627e153e7f0e4"},
    {CL_CLSID_MD4, kDigits80, 1, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    // RFC 1321 test suite.
    {CL_CLSID_MD5, "", 1, "d41d8cd98f00b204e9800998ecf8427e"},
    {CL_CLSID_MD5, "a", 1, "0cc175b9c0f1b6a831c399e269772661"},
    {CL_CLSID_MD5, "abc", 1, "900150983cd24fb0d6963f7d28e17f72"},
    {CL_CLSID_MD5, "message digest", 1, "f96b697d7cb7938d525a2f31aaf161d0"},
    {CL_CLSID_MD5, "abcdefghijklmnopqrstuvwxyz", 1, "c3fcd3d76192e4007dfb496cca67e13b"},
    {CL_CLSID_MD5, kAlnum, 1, "d174ab98d277d9f5a5611c2c9f419d9f"},
    {CL_CLSID_MD5, kDigits80, 1, "57edf4a22be3c955ac49da2e2107b67a"},
    // FIPS 180-2 examples.
    {CL_CLSID_SHA1ALT, "abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {CL_CLSID_SHA1ALT, k448, 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {CL_CLSID_SHA1ALT, "a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {CL_CLSID_SHA256, "abc", 1, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {CL_CLSID_SHA256, k448, 1, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {CL_CLSID_SHA256, "a", 1000000, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // FIPS 180 (1993) example: SHA-0 of "abc".
    {CL_CLSID_SHA0, "abc", 1, "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"},
    // SHA-0 and SHA-1 already differ on the empty message.
    {CL_CLSID_SHA1ALT, "", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {CL_CLSID_SHA256, "", 1, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
};


// Random messages around the block and padding boundaries, plus longer ones.
std::vector<Bytes> TestMessages() {
  std::mt19937 rng(20240611);
  std::vector<size_t> lengths = {0, 1, 3, 4, 5, 54, 55, 56, 57, 62, 63, 64, 65, 119, 120, 127, 128, 129, 191, 192, 1000, 4099};
  for (int i = 0; i < 10; ++i) lengths.push_back(rng() % 700);
  std::vector<Bytes> messages;
  for (size_t len : lengths) {
    Bytes m(len);
    for (auto& b : m) b = uint8_t(rng());
    messages.push_back(m);
  }
  return messages;
}

// Feeds the message in pieces of `piece` bytes (0: all at once).
std::string Pieces(fwClassId id, const Bytes& m, size_t piece) {
  HashPtr h = Make(id);
  if (piece == 0) piece = m.size() ? m.size() : 1;
  for (size_t off = 0; off < m.size(); off += piece) {
    size_t n = std::min(piece, m.size() - off);
    EXPECT_EQ(h->Update(m.data() + off, int32_t(n)), CL_OK);
  }
  return FinalHex(h.get());
}

// The SHA paths the processor allows: the portable code always, the SHA
// instructions where it has them. Restores the default on leaving.
struct ShaPaths {
  std::vector<bool> paths{false};
  ShaPaths() {
    if (cl_ShaExtensionsAvailable()) paths.push_back(true);
  }
  ~ShaPaths() { cl_UseShaExtensions(true); }
};

TEST(DigestAlgorithms, PublishedAnswers) {
  ShaPaths sha;
  for (bool useSha : sha.paths) {
    cl_UseShaExtensions(useSha);
    for (const KnownAnswer& k : kKnown) {
      std::string message;
      for (size_t i = 0; i < k.repeat; ++i) message += k.message;
      EXPECT_EQ(DigestHex(k.id, Text(message)), k.digest)
          << std::hex << k.id << " \"" << k.message << "\" x" << std::dec << k.repeat << " SHA instructions " << useSha;
    }
    EXPECT_NE(DigestHex(CL_CLSID_SHA0, {}), DigestHex(CL_CLSID_SHA1ALT, {}));
  }
}

// The SHA instructions against the portable compression, block by block on
// random chaining values and messages, through both the word and the byte
// entry points, and whole random messages fed in odd pieces.
TEST(DigestAlgorithms, ShaInstructionsMatchThePortableCode) {
  if (!cl_ShaExtensionsAvailable()) GTEST_SKIP() << "no SHA instructions on this processor";
  std::mt19937 rng(1802);
  for (int round = 0; round < 200; ++round) {
    const size_t blocks = 1 + rng() % 4;
    std::vector<uint8_t> bytes(64 * blocks);
    for (auto& b : bytes) b = uint8_t(rng());
    std::vector<uint32_t> words(16 * blocks);
    for (size_t i = 0; i < words.size(); ++i)
      words[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 | uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];

    uint32_t plain1[5], fromWords1[5], fromBytes1[5];
    for (uint32_t& c : plain1) c = uint32_t(rng());
    std::memcpy(fromWords1, plain1, sizeof plain1);
    std::memcpy(fromBytes1, plain1, sizeof plain1);
    uint32_t plain256[8], fromWords256[8], fromBytes256[8];
    for (uint32_t& c : plain256) c = uint32_t(rng());
    std::memcpy(fromWords256, plain256, sizeof plain256);
    std::memcpy(fromBytes256, plain256, sizeof plain256);

    for (size_t b = 0; b < blocks; ++b) {
      uint32_t x[16];
      std::memcpy(x, &words[16 * b], sizeof x);
      clSha160Algorithm<true>::Compress(plain1, x);
      std::memcpy(x, &words[16 * b], sizeof x);
      clSha256Algorithm::Compress(plain256, x);
    }
    cl_Sha1BlocksShaNi(fromWords1, words.data(), blocks);
    cl_Sha1BytesShaNi(fromBytes1, bytes.data(), blocks);
    cl_Sha256BlocksShaNi(fromWords256, words.data(), blocks);
    cl_Sha256BytesShaNi(fromBytes256, bytes.data(), blocks);
    ASSERT_EQ(0, std::memcmp(plain1, fromWords1, sizeof plain1)) << "SHA-1 words, round " << round;
    ASSERT_EQ(0, std::memcmp(plain1, fromBytes1, sizeof plain1)) << "SHA-1 bytes, round " << round;
    ASSERT_EQ(0, std::memcmp(plain256, fromWords256, sizeof plain256)) << "SHA-256 words, round " << round;
    ASSERT_EQ(0, std::memcmp(plain256, fromBytes256, sizeof plain256)) << "SHA-256 bytes, round " << round;
  }

  ShaPaths sha;
  for (const Bytes& m : TestMessages()) {
    for (fwClassId id : {CL_CLSID_SHA1ALT, CL_CLSID_SHA256}) {
      cl_UseShaExtensions(false);
      const std::string portable = Pieces(id, m, 65);
      cl_UseShaExtensions(true);
      EXPECT_EQ(Pieces(id, m, 65), portable) << std::hex << id << std::dec << " length " << m.size();
      EXPECT_EQ(Pieces(id, m, 0), portable) << std::hex << id << std::dec << " length " << m.size();
    }
  }
}

TEST(DigestAlgorithms, RandomMessagesInPiecesMatchIndependentImplementations) {
  const std::vector<Bytes> messages = TestMessages();

  // hashlib for MD5, SHA-1, SHA-256; the script's own SHA-0.
  std::string input;
  for (const Bytes& m : messages) input += Hex(m) + "\n";
  std::istringstream ref(Reference("digests", input));

  // openssl for MD4 (hashlib has none here), one file per message.
  char dir[] = "/tmp/corvane_md4_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string files;
  for (size_t i = 0; i < messages.size(); ++i) {
    std::string path = std::string(dir) + "/m" + std::to_string(i);
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!messages[i].empty()) fwrite(messages[i].data(), 1, messages[i].size(), f);
    fclose(f);
    files += " " + path;
  }
  std::istringstream md4(RunCommand("openssl dgst -md4 -provider legacy -provider default -r" + files));

  for (size_t i = 0; i < messages.size(); ++i) {
    const Bytes& m = messages[i];
    std::string md5, sha1, sha256, sha0, md4hex, md4file;
    ASSERT_TRUE(ref >> md5 >> sha1 >> sha256 >> sha0) << "reference output ended at message " << i;
    ASSERT_TRUE(md4 >> md4hex >> md4file) << "openssl output ended at message " << i;
    const std::pair<fwClassId, std::string> expected[] = {
        {CL_CLSID_MD5, md5}, {CL_CLSID_SHA1ALT, sha1}, {CL_CLSID_SHA256, sha256},
        {CL_CLSID_SHA0, sha0}, {CL_CLSID_MD4, md4hex}};
    for (const auto& [id, want] : expected) {
      for (size_t piece : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65)}) {
        EXPECT_EQ(Pieces(id, m, piece), want)
            << std::hex << id << std::dec << " length " << m.size() << " pieces of " << piece;
      }
    }
  }
  for (size_t i = 0; i < messages.size(); ++i) unlink((std::string(dir) + "/m" + std::to_string(i)).c_str());
  rmdir(dir);
}

TEST(DigestAlgorithms, UnalignedInputGivesTheSameDigest) {
  Bytes storage(1024 + 8);
  std::mt19937 rng(7);
  for (auto& b : storage) b = uint8_t(rng());
  for (const Algo& a : AllAlgos()) {
    HashPtr aligned = Make(a.id);
    alignas(8) uint8_t copy[1024];
    std::memcpy(copy, storage.data() + 3, sizeof copy);
    aligned->Update(copy, sizeof copy);
    for (size_t offset = 1; offset < 4; ++offset) {
      std::memmove(storage.data() + offset, copy, sizeof copy);
      HashPtr unaligned = Make(a.id);
      unaligned->Update(storage.data() + offset, sizeof copy);
      uint8_t x[32], y[32];
      HashPtr a2(aligned->Clone());
      aligned->CopyStateTo(a2.get());
      a2->Final(x);
      unaligned->Final(y);
      EXPECT_EQ(Hex(x, a.digestSize), Hex(y, a.digestSize)) << a.name << " offset " << offset;
    }
  }
}

// The partial block is kept as words in the algorithm's byte order.
TEST(DigestAlgorithms, PartialBlockIsHeldAsWordsInByteOrder) {
  const uint8_t abc[] = {'a', 'b', 'c'};
  clMd5State md5;
  ASSERT_EQ(md5.Update(abc, 3), 1);
  EXPECT_EQ(md5.blockUsed, 3);
  EXPECT_EQ(md5.block[0], 0x00636261u);
  EXPECT_EQ(md5.bitCountLow, 24u);
  clSha1State sha1;
  ASSERT_EQ(sha1.Update(abc, 3), 1);
  EXPECT_EQ(sha1.block[0], 0x61626300u);
  // Continuing the word keeps the bytes already there.
  ASSERT_EQ(sha1.Update(abc, 2), 1);
  EXPECT_EQ(sha1.block[0], 0x61626361u);
  EXPECT_EQ(sha1.block[1], 0x62000000u);
  EXPECT_EQ(sha1.blockUsed, 5);
  clSha256State sha256;
  ASSERT_EQ(sha256.Update(abc, 3), 1);
  EXPECT_EQ(sha256.block[2], 'c');
  EXPECT_EQ(sha256.blockUsed, 3);
}

// SHA-256 keeps its partial block as bytes and clears all 64 of them after
// each compression, in Update and in Final; the word states keep the bytes of
// the word in hand.
TEST(DigestAlgorithms, Sha256ClearsItsByteBlockAfterEachCompression) {
  Bytes message(130);
  for (size_t i = 0; i < message.size(); ++i) message[i] = uint8_t(0xA0 + i);
  clSha256State sha256;
  ASSERT_EQ(sha256.Update(message.data(), 60), 1);
  ASSERT_EQ(sha256.Update(message.data() + 60, 70), 1);  // completes a block, one whole, 2 left
  EXPECT_EQ(sha256.blockUsed, 2);
  EXPECT_EQ(sha256.block[0], message[128]);
  EXPECT_EQ(sha256.block[1], message[129]);
  for (int i = 2; i < 64; ++i) EXPECT_EQ(sha256.block[i], 0) << i;
  uint8_t out[32];
  ASSERT_EQ(sha256.Final(out), 1);
  EXPECT_EQ(sha256.blockUsed, 0);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(sha256.block[i], 0) << i;
  EXPECT_EQ(Hex(out, 32), DigestHex(CL_CLSID_SHA256, message));

  clSha1State sha1;
  ASSERT_EQ(sha1.Update(message.data(), 130), 1);
  EXPECT_EQ(sha1.block[0], 0x20210000u);  // bytes 128 and 129, big-endian
  ASSERT_EQ(sha1.Final(out), 1);
  EXPECT_EQ(sha1.blockUsed, 0);
  EXPECT_EQ(Hex(out, 20), DigestHex(CL_CLSID_SHA1ALT, message));
}

// The running states used bare, as RSA OAEP does with SHA-1.
TEST(DigestAlgorithms, BareStateRefusesBadArgumentsAndHashesTheEmptyMessage) {
  clSha1State s;
  const uint8_t byte = 1;
  EXPECT_EQ(s.Update(nullptr, 0), 0);
  EXPECT_EQ(s.Update(nullptr, 5), 0);
  EXPECT_EQ(s.Update(&byte, -1), 0);
  EXPECT_EQ(s.Update(&byte, 0), 1);
  EXPECT_EQ(s.bitCountLow, 0u);
  EXPECT_EQ(s.Final(nullptr), 0);
  EXPECT_EQ(s.blockUsed, 0);
  uint8_t out[20];
  ASSERT_EQ(s.Final(out), 1);
  EXPECT_EQ(Hex(out, 20), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(DigestAlgorithms, BitCountCarriesIntoTheHighWord) {
  clMd5State s;
  s.bitCountLow = 0xfffffff8u;
  const uint8_t bytes[3] = {};
  ASSERT_EQ(s.Update(bytes, 1), 1);
  EXPECT_EQ(s.bitCountLow, 0u);
  EXPECT_EQ(s.bitCountHigh, 1u);
  ASSERT_EQ(s.Update(bytes, 3), 1);
  EXPECT_EQ(s.bitCountLow, 24u);
  EXPECT_EQ(s.bitCountHigh, 1u);
}

// More than 2^31 bytes through the size_t path: nothing is cut (a 32-bit
// length would go negative), and the count passes 2^32 bits so the high count
// word and the full 64-bit length field are exercised.
TEST(DigestAlgorithms, InputBeyondTheSlotLengthIsHashedWhole) {
#if defined(CORVANE_SANITIZED)
  // Two gigabytes through an instrumented digest take minutes; the length
  // arithmetic under test is the same in the normal build, which runs it.
  GTEST_SKIP() << "runs in the normal build";
#endif
  const size_t count = (size_t(1) << 31) + 3;
  // The independent answer runs meanwhile.
  const std::string command = "head -c " + std::to_string(count) +
                              " /dev/zero | openssl dgst -md4 -provider legacy -provider default -r";
  FILE* reference = popen(command.c_str(), "r");
  ASSERT_NE(reference, nullptr);
  // Zero pages mapped on demand: no memory is really taken.
  void* zeros = mmap(nullptr, count, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(zeros, MAP_FAILED);
  clMd4 h;
  uint8_t out[16];
  EXPECT_EQ(h.DigestLarge(zeros, count, out), CL_OK);
  munmap(zeros, count);
  EXPECT_EQ(h.RunningState().bitCountHigh, 4u);
  EXPECT_EQ(h.RunningState().bitCountLow, 24u);
  char want[33] = {};
  EXPECT_EQ(fread(want, 1, 32, reference), 32u);
  EXPECT_EQ(pclose(reference), 0);
  EXPECT_EQ(Hex(out, 16), want);
}

}  // namespace
