// What the five ciphers share: one known answer for every mode of the
// numbering, the IV and key bookkeeping of the block ciphers, partial blocks,
// and creation through the class factory and the component manager.
#include "cipher_test_util.h"
#include "crypto/clCipherBlock.h"
#include "crypto/clDes.h"
#include "crypto/clIdea.h"
#include "crypto/clRc2.h"
#include "crypto/clRc4.h"
#include "crypto/clRc5.h"

using namespace ciphertest;

namespace {

// 32 bytes are four blocks, so the chaining modes that use this text carry their state across
// three block boundaries.
const char* kP32 = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const char* kDesK1 = "0123456789abcdef";
const char* kDesK2 = "23456789abcdef01";
const char* kDesK3 = "456789abcdef0123";
const char* kDesIv = "1234567890abcdef";

}  // namespace

// Published answers (NIST, RFC 2040, the RC5 and IDEA papers), answers of the
// openssl command (modes 10, 11, 14) and of libcrypto (RC2 at 1024 effective
// bits), and, for PCBC and CBCM, compositions of single DES blocks.
TEST(CipherModes, EveryModeHasItsKnownAnswer) {
  // The keys and ivs go to Setup in list order. The plain text may hold blanks between blocks
  // because it passes through Hex, but the cipher text is also compared as a string and may not.
  struct Row {
    uint32_t mode;
    fwClassId cls;
    std::vector<std::string> keys, ivs;
    std::string plain, cipher;
  };
  // The sum is kept to one byte: byte 14 is 241, or f1, and byte 15 is 258, which wraps to 02.
  const std::string rc2Key = "031425364758697a8b9cadbecfe0f102";  // byte i: 17 i + 3
  // The CBC rows for RC2 and IDEA are built on their ECB rows. In mode 7 the first plaintext block
  // XOR the IV gives 0001020304050607, the input of mode 6, so the first ciphertext block is the
  // same. In mode 16 the second block, 11fbed2a019a6de6, XOR the ciphertext before it,
  // 11fbed2b01986de5, gives 0000000100020003 again, which is why the two ciphertext blocks are
  // equal.
  const Row rows[] = {
      {0, CL_CLSID_RC5, {"0102030405060708"}, {"0102030405060708"}, "1020304050607080",
       "5ba0ca6bbe7f5fad"},
      {1, CL_CLSID_RC5, {"0102030405060708"}, {"0102030405060708"}, "1020304050607080",
       "921f12485373b4f7"},
      {2, CL_CLSID_RC5, {"0102030405060708"}, {"0102030405060708"}, "1020304050607080",
       "5c4c041e0f217ac3"},
      {3, CL_CLSID_RC5, {"01020304"}, {}, "ffffffffffffffff", "cf270ef9717ff7c4"},
      {4, CL_CLSID_RC5, {"00000000000000000000000000000000"}, {}, "0000000000000000",
       "21a5dbee154b8f6d"},
      {5, CL_CLSID_RC5, {"01020304"}, {}, "ffffffffffffffff", "8285e7c1b5bc7402"},
      {6, CL_CLSID_RC2, {rc2Key}, {}, "0001020304050607", "94e89ce38feb0619"},
      {7, CL_CLSID_RC2, {rc2Key}, {"1111111111111111"}, "1110131215141716 9ce196e883e60816",
       "94e89ce38feb0619a554b977d09ab07d"},
      {8, CL_CLSID_DES, {kDesK1, kDesK2, kDesK3}, {"0f1e2d3c4b5a6978", kDesIv}, kP32,
       "9c0d43652f3c6d291063e1bcaf7b9ad3ceccc7e4ed46de963159ff4a55f0f8b3"},
      {9, CL_CLSID_DES, {kDesK1}, {}, "4e6f772069732074", "3fa40e8a984d4815"},
      {10, CL_CLSID_DES, {kDesK1, kDesK2}, {}, "0001020304050607", "2361ace6c5171051"},
      {11, CL_CLSID_DES, {kDesK1, kDesK2, kDesK3}, {kDesIv}, kP32,
       "a242ad370ee232ede85e1033962975f4eb25ac5d7d4343baabe82adeb95ad558"},
      {12, CL_CLSID_DES, {kDesK1}, {kDesIv}, "4e6f77206973207468652074696d6520666f7220616c6c20",
       "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
      {13, CL_CLSID_DES, {kDesK1}, {kDesIv}, kP32,
       "d93de8af2b1216c324bb1e3e3602afc76fed21a1b127ca35f5a6df98ccf86336"},
      {14, CL_CLSID_DES, {kDesK1}, {kDesIv, kDesK2, kDesK3}, kP32,
       "967499cbb0f9cb3f5bdaeba35ae5c83410670a8eb38d3623ea8b10138be3dc3f"},
      {15, CL_CLSID_IDEA, {"00010002000300040005000600070008"}, {}, "0000000100020003",
       "11fbed2b01986de5"},
      {16, CL_CLSID_IDEA, {"00010002000300040005000600070008"}, {"0102030405060708"},
       "010203050504070b 11fbed2a019a6de6", "11fbed2b01986de511fbed2b01986de5"},
  };
  // Indexed by mode number, with true for modes 3 to 6, 9, 10 and 15. A row with a mode above 16
  // needs a longer table, or the lookup below reads past its end.
  const bool ecb[17] = {false, false, false, true, true, true, true, false, false,
                        true,  true,  false, false, false, false, true, false};
  for (const auto& r : rows) {
    SCOPED_TRACE("mode " + std::to_string(r.mode));
    std::vector<Bytes> keys, ivs;
    for (const auto& k : r.keys) keys.push_back(Hex(k));
    for (const auto& v : r.ivs) ivs.push_back(Hex(v));
    const Bytes plain = Hex(r.plain);
    // Two objects with the same setup, so that decryption starts from the IVs and not from where
    // the encryption left the chain.
    Cipher enc(r.cls), dec(r.cls);
    ASSERT_EQ(enc.Setup(r.mode, keys, ivs), CL_OK);
    ASSERT_EQ(dec.Setup(r.mode, keys, ivs), CL_OK);
    // The ECB rows hold a single block each, which makes this one call per direction. The other
    // rows pass their whole text at once and so test the chaining inside a call.
    if (ecb[r.mode]) {
      EXPECT_EQ(ToHex(enc.RunBlocks(plain, true)), r.cipher);
      EXPECT_EQ(dec.RunBlocks(Hex(r.cipher), false), plain);
    } else {
      EXPECT_EQ(ToHex(enc.Enc(plain)), r.cipher);
      EXPECT_EQ(dec.Dec(Hex(r.cipher)), plain);
    }
  }
}

namespace {

// What differs between the classes in the shared tests: a CBC and an ECB mode of their own, a mode
// that belongs to another cipher, the key length, and the result of SetIv with a null pointer.
struct BlockClass {
  const char* name;
  fwClassId cls;
  uint32_t cbc, ecb, foreign;
  uint32_t keyLen;
  fwResult nullIv;
};

// RC5 stands apart in the last column: it answers a null IV with CL_E_TOO_MANY_PARAMETERS, where
// RC2 and IDEA report a missing argument.
const BlockClass kBlockClasses[] = {
    {"rc2", CL_CLSID_RC2, CL_MODE_RC2_CBC, CL_MODE_RC2_ECB, CL_MODE_DES_CBC, 16, CL_E_MISSING_ARGUMENT},
    {"rc5", CL_CLSID_RC5, CL_MODE_RC5_CBC_16, CL_MODE_RC5_ECB_16, CL_MODE_RC2_CBC, 16, CL_E_TOO_MANY_PARAMETERS},
    {"idea", CL_CLSID_IDEA, CL_MODE_IDEA_CBC, CL_MODE_IDEA_ECB, CL_MODE_RC5_CBC_8, 16, CL_E_MISSING_ARGUMENT},
};

}  // namespace

// RC2, RC5 and IDEA share one set of bookkeeping rules; each row is a call
// sequence on a new object with the result expected from each call.
TEST(BlockCipherBookkeeping, CallSequences) {
  // The calls take their mode numbers and key length from the class under test, so one sequence
  // fits all three classes.
  enum Op { kKey, kCbcMode, kEcbMode, kForeignMode, kIv0, kIv1, kIv2, kNullIv, kNullKey, kEnc, kDec };
  struct Step {
    Op op;
    fwResult expect;  // kNullIv's expectation is the class's own
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // These classes count IVs but judge the count only when data is processed. A CBC mode wants
  // exactly one and an ECB mode none; a surplus IV is accepted by SetIv and then makes Encrypt
  // answer CL_E_NOT_READY. Which 0 starts the count at one again, so in an ECB mode only SetMode
  // clears it. SetMode keeps the key and takes even a foreign mode, which Encrypt and Decrypt
  // refuse later. DES differs: it refuses these calls at once and wants its keys again after
  // SetMode.
  const Case cases[] = {
      // Zeroed key material would encrypt under an all-zero key.
      {"never keyed", {{kIv0, CL_OK}, {kEnc, CL_E_NOT_READY}, {kDec, CL_E_NOT_READY}, {kKey, CL_OK}, {kEnc, CL_OK}}},
      {"keyed, IV missing", {{kKey, CL_OK}, {kEnc, CL_E_NOT_READY}, {kIv0, CL_OK}, {kEnc, CL_OK}, {kDec, CL_OK}}},
      {"IV in excess until which 0",
       {{kKey, CL_OK}, {kIv0, CL_OK}, {kIv1, CL_OK}, {kEnc, CL_E_NOT_READY}, {kIv0, CL_OK}, {kEnc, CL_OK}}},
      {"IV in an ECB mode until SetMode",
       {{kKey, CL_OK}, {kEcbMode, CL_OK}, {kEnc, CL_OK}, {kIv0, CL_OK}, {kEnc, CL_E_NOT_READY},
        {kIv0, CL_OK}, {kEnc, CL_E_NOT_READY}, {kEcbMode, CL_OK}, {kEnc, CL_OK}}},
      {"key survives SetMode",
       {{kKey, CL_OK}, {kIv0, CL_OK}, {kEnc, CL_OK}, {kCbcMode, CL_OK}, {kEnc, CL_E_NOT_READY}, {kIv0, CL_OK},
        {kEnc, CL_OK}}},
      {"foreign mode refused when used",
       {{kKey, CL_OK}, {kEcbMode, CL_OK}, {kForeignMode, CL_OK}, {kEnc, CL_E_INVALID_SELECTOR},
        {kDec, CL_E_INVALID_SELECTOR}}},
      {"which other than 0 or 1", {{kIv2, CL_E_INVALID_SELECTOR}, {kNullKey, CL_E_MISSING_ARGUMENT}, {kNullIv, CL_OK}}},
  };
  const Bytes key = Pattern(16, 90), iv = Pattern(8, 91), data = Pattern(16, 92);
  // Each sequence runs on a new object for each class, 3 times 7 runs in all, so no count is left
  // over from the run before. The trace names class, case and step.
  for (const auto& bc : kBlockClasses) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(bc.name) + ": " + c.name);
      Cipher cipher(bc.cls);
      int n = 0;
      for (const auto& s : c.steps) {
        SCOPED_TRACE(n++);
        Bytes out(16);
        // The expectation is copied because one of the operations below has to replace it.
        fwResult r = 0, expect = s.expect;
        switch (s.op) {
          case kKey: r = cipher->SetKey(key.data(), bc.keyLen, 0); break;
          case kCbcMode: r = cipher->SetMode(bc.cbc); break;
          case kEcbMode: r = cipher->SetMode(bc.ecb); break;
          case kForeignMode: r = cipher->SetMode(bc.foreign); break;
          case kIv0: r = cipher->SetIv(iv.data(), 0); break;
          case kIv1: r = cipher->SetIv(iv.data(), 1); break;
          case kIv2: r = cipher->SetIv(iv.data(), 2); break;
          // The class's own answer takes the place of the one in the sequence, as the three
          // classes don't agree on it.
          case kNullIv: r = cipher->SetIv(nullptr, 0); expect = bc.nullIv; break;
          case kNullKey: r = cipher->SetKey(nullptr, 16, 0); break;
          case kEnc: r = cipher->Encrypt(data.data(), 16, out.data()); break;
          case kDec: r = cipher->Decrypt(data.data(), 16, out.data()); break;
        }
        EXPECT_EQ(r, expect);
      }
    }
  }
}

TEST(BlockCipherBookkeeping, MissingArgumentsComeFirst) {
  const Bytes key = Pattern(16, 93), iv = Pattern(8, 94), data = Pattern(8, 95);
  for (const auto& bc : kBlockClasses) {
    SCOPED_TRACE(bc.name);
    Cipher cipher(bc.cls);  // not ready: the argument test still answers first
    Bytes out(8, 0x77);
    // On an object without key or IV, valid arguments would give CL_E_NOT_READY. Getting
    // CL_E_MISSING_ARGUMENT instead proves the order of the two tests.
    EXPECT_EQ(cipher->Encrypt(nullptr, 8, out.data()), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ(cipher->Encrypt(data.data(), 8, nullptr), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ(cipher->Encrypt(data.data(), 0, out.data()), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ(cipher->Decrypt(data.data(), 0, out.data()), CL_E_MISSING_ARGUMENT);
    EXPECT_EQ(cipher->SetKey(key.data(), 0, 0), CL_E_MISSING_ARGUMENT);
    // The filling is intact, so none of the refused calls wrote to the output.
    EXPECT_EQ(out, Bytes(8, 0x77));
  }
}

TEST(BlockCipherLengths, PartialFinalBlockAndOneBlockEcb) {
  const Bytes key = Pattern(16, 96), iv = Pattern(8, 97), plain = Pattern(13, 98);
  for (const auto& bc : kBlockClasses) {
    SCOPED_TRACE(bc.name);
    Cipher cipher(bc.cls);
    ASSERT_EQ(cipher.Setup(bc.cbc, {key}, {iv}), CL_OK);
    // 13 bytes encrypt as 13 bytes and 3 zeros, written whole.
    Bytes out13(16), padded = plain;
    padded.resize(16, 0);
    ASSERT_EQ(cipher->Encrypt(plain.data(), 13, out13.data()), CL_OK);
    // The first encryption has moved the chain to its last ciphertext block. Without this reset
    // the padded text would be encrypted from there and could not match.
    ASSERT_EQ(cipher->SetIv(iv.data(), 0), CL_OK);
    EXPECT_EQ(cipher.Enc(padded), out13);
    // Decrypting the 16 bytes with length 13 writes the 13 plaintext bytes.
    ASSERT_EQ(cipher->SetIv(iv.data(), 0), CL_OK);
    Bytes back(16, 0xCC);
    // The input holds the full 16 bytes, because the last 5 plaintext bytes need the whole second
    // block. The 0xCC filling shows that the 3 bytes after the plaintext are not touched.
    ASSERT_EQ(cipher->Decrypt(out13.data(), 13, back.data()), CL_OK);
    EXPECT_EQ(Slice(back, 0, 13), plain);
    EXPECT_EQ(Slice(back, 13, 3), Bytes(3, 0xCC));

    // Two calls of 8 bytes give what one call of 16 gives.
    ASSERT_EQ(cipher->SetIv(iv.data(), 0), CL_OK);
    // The braced list guarantees that the first block is encrypted before the second, which the
    // chain depends on. No IV is set between the two calls, so the second goes on from the
    // ciphertext of the first.
    Bytes split = Concat({cipher.Enc(Slice(padded, 0, 8)), cipher.Enc(Slice(padded, 8, 8))});
    EXPECT_EQ(split, out13);
  }
}

// ECB modes transform every block of a whole number of blocks, in place too;
// a length that is not a multiple of the block is refused and nothing is
// written (a 3-byte call used to read and write 8 bytes).
TEST(BlockCipherLengths, EcbTakesWholeBlocksOnly) {
  // The rows add the two ECB modes of DES to the other block ciphers. They follow the same length
  // rule even though their key and IV bookkeeping differs.
  struct Row {
    const char* name;
    fwClassId cls;
    uint32_t mode;
    std::vector<Bytes> keys;
  } rows[] = {
      {"des", CL_CLSID_DES, CL_MODE_DES_ECB, {Hex(kDesK1)}},
      {"ede2", CL_CLSID_DES, CL_MODE_DES_EDE2_ECB, {Hex(kDesK1), Hex(kDesK2)}},
      {"rc2", CL_CLSID_RC2, CL_MODE_RC2_ECB, {Pattern(16, 101)}},
      {"rc5", CL_CLSID_RC5, CL_MODE_RC5_ECB_12, {Pattern(16, 102)}},
      {"idea", CL_CLSID_IDEA, CL_MODE_IDEA_ECB, {Pattern(16, 103)}},
  };
  const Bytes plain = Pattern(24, 104);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Cipher cipher(row.cls);
    ASSERT_EQ(cipher.Setup(row.mode, row.keys, {}), CL_OK);
    // Calls of one block each give the reference; a longer call must produce the same bytes, since
    // ECB blocks don't depend on one another.
    const Bytes blocks = cipher.RunBlocks(plain, true);  // one call per block
    for (uint32_t length : {8u, 16u, 24u}) {
      SCOPED_TRACE(length);
      // The output is 8 bytes larger than the longest input, so there is always an untouched tail
      // to check, from 24 bytes after a length of 8 down to 8 after a length of 24.
      Bytes out(32, 0x5A);
      ASSERT_EQ(cipher->Encrypt(plain.data(), length, out.data()), CL_OK);
      EXPECT_EQ(Slice(out, 0, length), Slice(blocks, 0, length));
      EXPECT_EQ(Slice(out, length, 32 - length), Bytes(32 - length, 0x5A));
      Bytes inplace = Slice(plain, 0, length);
      ASSERT_EQ(cipher->Encrypt(inplace.data(), length, inplace.data()), CL_OK);
      EXPECT_EQ(inplace, Slice(blocks, 0, length));
      // No reset is needed between the two directions, because an ECB mode carries nothing from
      // call to call.
      ASSERT_EQ(cipher->Decrypt(inplace.data(), length, inplace.data()), CL_OK);
      EXPECT_EQ(inplace, Slice(plain, 0, length));
    }
    // The length 12 shows that the test comes before any work: even the first, whole block is not
    // written. Zero is caught earlier, as a missing argument, and so has another result.
    struct Refused { uint32_t length; fwResult result; } refused[] = {
        {3, CL_FAIL}, {7, CL_FAIL}, {12, CL_FAIL}, {0, CL_E_MISSING_ARGUMENT}};
    for (const Refused& r : refused) {
      SCOPED_TRACE(r.length);
      Bytes out(16, 0x5A);
      EXPECT_EQ(cipher->Encrypt(plain.data(), r.length, out.data()), r.result);
      EXPECT_EQ(cipher->Decrypt(plain.data(), r.length, out.data()), r.result);
      EXPECT_EQ(out, Bytes(16, 0x5A));
    }
  }
}

// ---------------------------------------------------------------- creation

TEST(CipherFactory, ClassIdsMakeTheirCiphers) {
  // The class is a template argument of dynamic_cast and can't be kept in a table, so each row
  // brings a function that does the cast. A lambda without captures converts to this plain
  // pointer.
  struct Row {
    fwClassId id;
    bool (*isClass)(IBase*);
  };
  const Row rows[] = {
      {CL_CLSID_DES, [](IBase* o) { return dynamic_cast<clDes*>(o) != nullptr; }},
      {CL_CLSID_RC2, [](IBase* o) { return dynamic_cast<clRc2*>(o) != nullptr; }},
      {CL_CLSID_RC4, [](IBase* o) { return dynamic_cast<clRc4*>(o) != nullptr; }},
      {CL_CLSID_RC5, [](IBase* o) { return dynamic_cast<clRc5*>(o) != nullptr; }},
      {CL_CLSID_IDEA, [](IBase* o) { return dynamic_cast<clIdea*>(o) != nullptr; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    IBase* obj = nullptr;
    ASSERT_EQ(cl_CreateCipherObject(r.id, &obj), CL_OK);
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(r.isClass(obj));
    auto* c = dynamic_cast<clCipher*>(obj);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ClassId(), r.id);
    // The factory hands the object out uncounted and without an owner. The caller has to take the
    // first reference, as the Cipher holder does in its constructor.
    EXPECT_EQ(c->RefCount(), 0);
    EXPECT_EQ(c->Owner(), nullptr);
    EXPECT_EQ(obj->QueryInterface(0x1234, nullptr), FW_E_NOT_IMPLEMENTED);
    // This takes the count from 0 to 1, so that the Release after it is the one that brings it
    // back to 0.
    obj->AddRef();
    obj->Release();  // the last reference destroys it (ASan sees a leak otherwise)
  }
}

TEST(CipherFactory, OtherIdsMakeNothing) {
  // The list takes the ids just outside both ends of the range, ids inside it that belong to
  // classes other than ciphers, and zero.
  for (fwClassId id : {CL_CLSID_FIRST - 1, CL_CLSID_SMALL_OBJECT, CL_CLSID_RSA, CL_CLSID_MD5, CL_CLSID_CERTIFICATE,
                        CL_CLSID_TRUSTED_CA_STORE, CL_CLSID_DIFFIE_HELLMAN, CL_CLSID_LAST + 1, 0u}) {
    SCOPED_TRACE(id);
    // The pointer starts as a non-null value that is never followed. Only then does the null check
    // below prove that the factory clears the output when it fails.
    IBase* obj = reinterpret_cast<IBase*>(uintptr_t(1));
    EXPECT_EQ(cl_CreateCipherObject(id, &obj), CL_E_NO_CLASS);
    EXPECT_EQ(obj, nullptr);
  }
  // Without a place for the result even a known id gives CL_E_NO_CLASS.
  EXPECT_EQ(cl_CreateCipherObject(CL_CLSID_DES, nullptr), CL_E_NO_CLASS);
}

namespace {
// The smallest component that can make ciphers: CreateInstance passes the id on to the factory,
// and the two registration methods only report success. The tests call the inherited CreateObject,
// which adds the counting and ownership that the factory leaves out.
class CipherTestComponent : public fwComponent {
 public:
  CipherTestComponent() : fwComponent("") {}
  fwResult CreateInstance(fwClassId localId, IBase** out) override {
    return cl_CreateCipherObject(localId, out);
  }
  fwResult RegisterClasses(fwRef*, const char*) override { return FW_OK; }
  fwResult UnregisterClasses(fwRef*) override { return FW_OK; }
};
}  // namespace

TEST(CipherFactory, ThroughTheComponentManagersCreateObject) {
  CipherTestComponent component;
  IBase* obj = nullptr;
  ASSERT_EQ(component.CreateObject(CL_CLSID_DES, &obj), CL_OK);
  ASSERT_NE(obj, nullptr);
  auto* des = dynamic_cast<clDes*>(obj);
  ASSERT_NE(des, nullptr);
  // Unlike an object straight from the factory, this one arrives with one reference and with its
  // owner set. The caller therefore releases it without an AddRef of its own.
  EXPECT_EQ(des->RefCount(), 1);
  EXPECT_EQ(des->Owner(), &component);
  EXPECT_EQ(component.m_refCount, 1);
  // The component counts living objects and not references. The object goes from 1 to 2 and back
  // to 1 while the component stays at 1; the next Release destroys the object and takes the
  // component to 0.
  EXPECT_EQ(obj->AddRef(), FW_OK);
  EXPECT_EQ(obj->Release(), FW_OK);
  EXPECT_EQ(component.m_refCount, 1);
  EXPECT_EQ(obj->Release(), FW_OK);  // destroyed: the component's count goes back
  EXPECT_EQ(component.m_refCount, 0);

  IBase* none = nullptr;
  // A failed creation must leave no trace in the component: its count stays at 0.
  EXPECT_EQ(component.CreateObject(CL_CLSID_LAST + 1, &none), CL_E_NO_CLASS);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(component.m_refCount, 0);
}
