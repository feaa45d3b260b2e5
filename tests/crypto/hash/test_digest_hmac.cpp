// HMAC through the digest objects: published vectors, the key rules, the
// re-arm with a null key and the TLS 1.0 pseudo-random function built the way
// the secure transport builds it.
#include <cstring>

#include "hash_test_util.h"

using namespace hash_test;

namespace {

struct HmacCase {
  fwClassId id;
  Bytes key;
  Bytes data;
  // Full-length digest in lower-case hex, compared as text with the output of Mac.
  const char* mac;
};

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }
// Gives the bytes 1, 2, 3 and so on; Counting(25) is 01 to 19 in hex. From the 256th byte the
// values would wrap to 0, beyond the lengths used here.
Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i + 1);
  return b;
}

std::string Mac(IHash* h, const Bytes& key, const Bytes& data) {
  uint8_t out[32];
  uint32_t size = 0;
  h->GetDigestSize(&size);
  // An empty key is still a key: never pass a null pointer for it.
  static const uint8_t kNoBytes[1] = {};
  // A null key means "re-arm under the last key". The data pointer of an empty vector may be null,
  // so passing it on could silently compute the MAC under the previous key.
  const uint8_t* k = key.empty() ? kNoBytes : key.data();
  EXPECT_EQ(h->Hmac(k, int32_t(key.size()), data.data(), int32_t(data.size()), out), CL_OK);
  return Hex(out, size);
}

TEST(DigestHmac, PublishedVectors) {
  const Bytes large1 = Text("Test Using Larger Than Block-Size Key - Hash Key First");
  const Bytes large2 = Text("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data");
  const Bytes large3 = Text(
      "This is a test using a larger than block-size key and a larger than block-size data. The key needs to "
      "be hashed before being used by the HMAC algorithm.");
  const HmacCase cases[] = {
      // RFC 2202, HMAC-MD5.
      {CL_CLSID_MD5, Repeat(0x0b, 16), Text("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
      {CL_CLSID_MD5, Text("Jefe"), Text("what do ya want for nothing?"), "750c783e6ab0b503eaa86e310a5db738"},
      {CL_CLSID_MD5, Repeat(0xaa, 16), Repeat(0xdd, 50), "56be34521d144c88dbb8c733f0e8b3f6"},
      {CL_CLSID_MD5, Counting(25), Repeat(0xcd, 50), "697eaf0aca3a3aea3a75164746ffaa79"},
      {CL_CLSID_MD5, Repeat(0x0c, 16), Text("Test With Truncation"), "56461ef2342edc00f9bab995690efd4c"},
      {CL_CLSID_MD5, Repeat(0xaa, 80), large1, "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
      {CL_CLSID_MD5, Repeat(0xaa, 80), large2, "6f630fad67cda0ee1fb1f562db3aa53e"},
      // RFC 2202, HMAC-SHA-1.
      {CL_CLSID_SHA1ALT, Repeat(0x0b, 20), Text("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {CL_CLSID_SHA1ALT, Text("Jefe"), Text("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {CL_CLSID_SHA1ALT, Repeat(0xaa, 20), Repeat(0xdd, 50), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {CL_CLSID_SHA1ALT, Counting(25), Repeat(0xcd, 50), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {CL_CLSID_SHA1ALT, Repeat(0x0c, 20), Text("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {CL_CLSID_SHA1ALT, Repeat(0xaa, 80), large1, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {CL_CLSID_SHA1ALT, Repeat(0xaa, 80), large2, "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
      // RFC 4231, HMAC-SHA-256 (case 5's truncation is the caller's business).
      {CL_CLSID_SHA256, Repeat(0x0b, 20), Text("Hi There"),
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {CL_CLSID_SHA256, Text("Jefe"), Text("what do ya want for nothing?"),
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {CL_CLSID_SHA256, Repeat(0xaa, 20), Repeat(0xdd, 50),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {CL_CLSID_SHA256, Counting(25), Repeat(0xcd, 50),
       "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {CL_CLSID_SHA256, Repeat(0x0c, 20), Text("Test With Truncation"),
       "a3b6167473100ee06e0c796c2955552bfa6f7c0a6a8aef8b93f860aab0cd20c5"},
      {CL_CLSID_SHA256, Repeat(0xaa, 131), large1,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {CL_CLSID_SHA256, Repeat(0xaa, 131), large3,
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  // One object per class, keyed anew for every case (as record MACs are).
  HashPtr objects[] = {Make(CL_CLSID_MD5), Make(CL_CLSID_SHA1ALT), Make(CL_CLSID_SHA256)};
  // Reuse also checks that no old key survives: in the MD5 rows the 4-byte "Jefe" follows a
  // 16-byte key, so pads not rebuilt in full would give a wrong MAC.
  for (const HmacCase& c : cases) {
    IHash* h = c.id == CL_CLSID_MD5 ? objects[0].get() : c.id == CL_CLSID_SHA1ALT ? objects[1].get() : objects[2].get();
    EXPECT_EQ(Mac(h, c.key, c.data), c.mac) << std::hex << c.id << " key " << Hex(c.key);
  }
}

// Key lengths around the block size, the empty key, and classes without
// published vectors (MD4, SHA-0: the MAC of H(H(...)) by hand).
TEST(DigestHmac, KeyLengthsMatchPython) {
  const Bytes data = Text("sample message for keyed hashing");
  for (const char* name : {"md5", "sha1", "sha256"}) {
    fwClassId id = std::string(name) == "md5" ? CL_CLSID_MD5 : std::string(name) == "sha1" ? CL_CLSID_SHA1ALT : CL_CLSID_SHA256;
    HashPtr h = Make(id);
    // 64 is the longest key used as it stands and 65 the shortest that is hashed first, so an
    // error of one in that comparison would show here.
    for (size_t len : {size_t(0), size_t(1), size_t(63), size_t(64), size_t(65), size_t(200)}) {
      Bytes key = Counting(len);
      // The quotes keep an empty key as an argument of its own; without them the shell would drop
      // it and the data would take its place.
      std::string want = Reference(std::string("hmac ") + name + " '" + Hex(key) + "' " + Hex(data));
      EXPECT_EQ(Mac(h.get(), key, data), want) << name << " key length " << len;
    }
  }
}

// HMAC for every class, computed by hand from the digest: H((K^opad) ||
// H((K^ipad) || m)); a key longer than a block is replaced by its digest.
std::string ManualHmac(fwClassId id, Bytes key, const Bytes& data) {
  // The key is a copy, so it can be changed. The order matters: a 65-byte MD5 key first shrinks to
  // its 16-byte digest and is then filled with 48 zeros to a whole block.
  if (key.size() > 64) key = FromHex(DigestHex(id, key));
  key.resize(64, 0);
  Bytes inner(64), outer(64);
  for (int i = 0; i < 64; ++i) {
    // A key byte 0x01 gives 0x37 in the inner pad and 0x5d in the outer. The zero filling turns
    // into plain 0x36 and 0x5c, so even an empty key puts a full block before the message.
    inner[i] = key[i] ^ 0x36;
    outer[i] = key[i] ^ 0x5c;
  }
  inner.insert(inner.end(), data.begin(), data.end());
  // DigestHex returns text, while the outer hash takes the raw digest: 16 bytes for MD5, not its
  // 32 hex characters.
  Bytes innerDigest = FromHex(DigestHex(id, inner));
  outer.insert(outer.end(), innerDigest.begin(), innerDigest.end());
  return DigestHex(id, outer);
}

TEST(DigestHmac, EveryClassComputesTheConstruction) {
  // 67 bytes: after the 64-byte pad the inner hash covers 131, which is two whole blocks and 3
  // bytes left over.
  const Bytes data = Text("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdefXYZ");
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    for (size_t len : {size_t(0), size_t(20), size_t(64), size_t(65), size_t(130)}) {
      Bytes key = Counting(len);
      EXPECT_EQ(Mac(h.get(), key, data), ManualHmac(a.id, key, data)) << a.name << " key length " << len;
    }
  }
}

TEST(DigestHmac, NullKeyRearmsUnderTheLastKey) {
  const Bytes key = Text("record MAC secret");
  const Bytes data = Text("record one");
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    uint8_t first[32], again[32];
    ASSERT_EQ(h->HmacInit(key.data(), int32_t(key.size())), CL_OK);
    h->HmacUpdate(data.data(), int32_t(data.size()));
    ASSERT_EQ(h->HmacFinal(first), CL_OK);
    // Plain hashing in between uses the running state, not the key.
    h->Update(data.data(), 3);
    // The length is meaningless with a null key and must be ignored, whatever it says.
    ASSERT_EQ(h->HmacInit(nullptr, 12345), CL_OK);
    // The ten bytes are now fed as 4 and 6, so the second MAC also shows that the split has no
    // effect.
    h->HmacUpdate(data.data(), 4);
    h->HmacUpdate(data.data() + 4, int32_t(data.size() - 4));
    ASSERT_EQ(h->HmacFinal(again), CL_OK);
    EXPECT_EQ(Hex(first, a.digestSize), Hex(again, a.digestSize)) << a.name;
    // Two equal MACs could both be wrong, so the first is also held against the construction
    // computed by hand.
    EXPECT_EQ(Hex(first, a.digestSize), ManualHmac(a.id, key, data)) << a.name;
  }
}

TEST(DigestHmac, NeverKeyedNullKeyGivesTheDigestOfTheDigest) {
  const Bytes data = Text("no key at all");
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    // Without a key there are no pad blocks at all, so the result is H(H(m)). That differs from an
    // empty key, for which both pads are still hashed.
    ASSERT_EQ(h->HmacInit(nullptr, 0), CL_OK);
    h->HmacUpdate(data.data(), int32_t(data.size()));
    uint8_t out[32];
    ASSERT_EQ(h->HmacFinal(out), CL_OK);
    EXPECT_EQ(Hex(out, a.digestSize), DigestHex(a.id, FromHex(DigestHex(a.id, data)))) << a.name;
  }
}

TEST(DigestHmac, RefusalsChangeNothing) {
  const Bytes key = Text("k");
  const Bytes data = Text("data");
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    uint8_t out[32];
    // Not keyed yet: there is no outer state to finish with.
    EXPECT_EQ(h->HmacFinal(out), CL_FAIL) << a.name;
    EXPECT_EQ(h->HmacInit(key.data(), -1), CL_FAIL) << a.name;
    // The refused negative length must not count as keying, even though the key pointer was valid.
    EXPECT_FALSE(static_cast<clHashBase*>(h.get())->HmacKeyed());
    // The object is keyed afresh below, so the test relies on nothing that this refused call may
    // leave in it.
    EXPECT_EQ(h->Hmac(key.data(), 1, data.data(), 4, nullptr), CL_FAIL);
    // A null output leaves the MAC under way intact.
    ASSERT_EQ(h->HmacInit(key.data(), 1), CL_OK);
    h->HmacUpdate(data.data(), 4);
    EXPECT_EQ(h->HmacFinal(nullptr), CL_FAIL) << a.name;
    // No data is fed again after the refusal, so a correct MAC here means that the inner hash was
    // not finished or reset by it.
    ASSERT_EQ(h->HmacFinal(out), CL_OK);
    EXPECT_EQ(Hex(out, a.digestSize), ManualHmac(a.id, key, data)) << a.name;
  }
}

// TLS 1.0 P_hash the way the secure transport drives it: two objects of one
// class keyed once, then re-armed with a null key for every step.
Bytes PHash(fwClassId id, const Bytes& secret, const Bytes& seed, size_t length) {
  // Each round needs two MACs that begin with the same A(i): one goes on with the seed to give
  // output, the other stops there to give A(i+1). Two objects allow both without hashing the
  // secret again.
  HashPtr outer = Make(id), chain = Make(id);
  uint32_t n = 0;
  outer->GetDigestSize(&n);
  uint8_t a[32], block[32];
  EXPECT_EQ(outer->HmacInit(secret.data(), int32_t(secret.size())), CL_OK);
  EXPECT_EQ(chain->HmacInit(secret.data(), int32_t(secret.size())), CL_OK);
  // The first A value comes from outer alone. chain is keyed by now but gets no data before the
  // loop re-arms it.
  outer->HmacUpdate(seed.data(), int32_t(seed.size()));
  outer->HmacFinal(a);  // A(1)
  Bytes out;
  // Whole digests are added until there is enough. For 100 bytes MD5 takes seven rounds, 112 bytes
  // cut to 100 below, while SHA-1 takes exactly five.
  while (out.size() < length) {
    outer->HmacInit(nullptr, 0);
    chain->HmacInit(nullptr, 0);
    outer->HmacUpdate(a, int32_t(n));
    chain->HmacUpdate(a, int32_t(n));
    outer->HmacUpdate(seed.data(), int32_t(seed.size()));
    outer->HmacFinal(block);
    // This overwrites a, so it has to come after both objects have taken in the old value.
    chain->HmacFinal(a);  // A(i+1)
    out.insert(out.end(), block, block + n);
  }
  out.resize(length);
  return out;
}

TEST(DigestHmac, TlsPrfMatchesPython) {
  Bytes secret = Counting(48);
  Bytes seed = Counting(64);
  // The cast keeps the low byte: the first seed byte is 1 * 7 + 3 = 10, the last 64 * 7 + 3 = 451,
  // stored as 195.
  for (auto& b : seed) b = uint8_t(b * 7 + 3);
  EXPECT_EQ(Hex(PHash(CL_CLSID_MD5, secret, seed, 100)),
            Reference("phash md5 " + Hex(secret) + " " + Hex(seed) + " 100"));
  EXPECT_EQ(Hex(PHash(CL_CLSID_SHA1ALT, secret, seed, 100)),
            Reference("phash sha1 " + Hex(secret) + " " + Hex(seed) + " 100"));

  // The whole PRF over an odd-length secret: the halves share a byte.
  for (size_t secretLength : {size_t(47), size_t(48)}) {
    Bytes s = Counting(secretLength);
    const std::string label = "key expansion";
    Bytes labelSeed = Text(label);
    labelSeed.insert(labelSeed.end(), seed.begin(), seed.end());
    // Rounds up: 47 bytes give halves of 24, and since the second starts at index 23 that byte is
    // in both. With 48 bytes the halves are also 24 but don't overlap.
    const size_t half = (s.size() + 1) / 2;
    Bytes s1(s.begin(), s.begin() + long(half)), s2(s.end() - long(half), s.end());
    Bytes md5 = PHash(CL_CLSID_MD5, s1, labelSeed, 104);
    Bytes sha1 = PHash(CL_CLSID_SHA1ALT, s2, labelSeed, 104);
    // Both streams were asked for 104 bytes, so one index fits both although their digests differ
    // in size.
    for (size_t i = 0; i < md5.size(); ++i) md5[i] ^= sha1[i];
    // The label contains a space and is quoted so that the script receives it as one argument.
    EXPECT_EQ(Hex(md5), Reference("prf " + Hex(s) + " '" + label + "' " + Hex(seed) + " 104")) << secretLength;
  }
}

TEST(DigestHmac, FinishedValueFromACopyLeavesTheRunningHash) {
  const Bytes m1 = Text("client hello"), m2 = Text("server hello"), m3 = Text("finished");
  for (const Algo& a : AllAlgos()) {
    HashPtr running = Make(a.id);
    running->Update(m1.data(), int32_t(m1.size()));
    running->Update(m2.data(), int32_t(m2.size()));
    // Clone supplies a second object of the class and CopyStateTo fills it. The test relies on the
    // second call, not on Clone, for the running state.
    HashPtr snapshot(running->Clone());
    ASSERT_EQ(running->CopyStateTo(snapshot.get()), CL_OK);
    Bytes both = m1;
    both.insert(both.end(), m2.begin(), m2.end());
    EXPECT_EQ(FinalHex(snapshot.get()), DigestHex(a.id, both));
    // The original goes on after its copy was finished. If they shared any state, the digest over
    // all three messages would come out wrong.
    running->Update(m3.data(), int32_t(m3.size()));
    both.insert(both.end(), m3.begin(), m3.end());
    EXPECT_EQ(FinalHex(running.get()), DigestHex(a.id, both)) << a.name;
  }
}

}  // namespace
