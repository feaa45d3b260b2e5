// The digest objects: IHash's plain operations, state copies, identity,
// cloning and the refusals.
#include <cstring>

#include "hash_test_util.h"

using namespace hash_test;

namespace {

// This is 77 bytes, one 64-byte block and 13 more. The tests split it at 5, 7, 10, 20, 30 and 40
// bytes, so it must stay longer than those prefixes.
const Bytes kData = Text("The quick brown fox jumps over the lazy dog, twice over for a longer message.");

TEST(DigestObjects, FreshObjectIsReadyAndReportsItsShape) {
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    ASSERT_NE(h, nullptr);
    uint32_t size = 0;
    EXPECT_EQ(h->GetDigestSize(&size), CL_OK);
    EXPECT_EQ(size, a.digestSize) << a.name;
    // The size is returned through the pointer, so a null one is refused.
    EXPECT_EQ(h->GetDigestSize(nullptr), CL_FAIL);
    EXPECT_EQ(h->RefCount(), 0);
    EXPECT_EQ(h->Owner(), nullptr);
    // No Init needed: a fresh object hashes the empty message...
    HashPtr init = Make(a.id);
    init->Init();
    // The untouched object and the one with an explicit Init must agree on the digest of no bytes,
    // which shows that creation already leaves the starting state in place.
    EXPECT_EQ(FinalHex(h.get()), FinalHex(init.get())) << a.name;
  }
  // Ids just outside both ends of the class range give null.
  EXPECT_EQ(cl_CreateHash(CL_CLSID_SHA0 - 1), nullptr);
  EXPECT_EQ(cl_CreateHash(CL_CLSID_MD5 + 1), nullptr);
  EXPECT_EQ(DigestHex(CL_CLSID_MD5, {}), "d41d8cd98f00b204e9800998ecf8427e");
}

// Final pads the object's own state and leaves it that way. A second Final therefore hashes the
// padded state again and gives another value, while Digest and Init both go back to the start.
TEST(DigestObjects, FinalDoesNotResetAndDigestStartsAnew) {
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    h->Update(kData.data(), int32_t(kData.size()));
    std::string first = FinalHex(h.get());
    std::string second = FinalHex(h.get());
    EXPECT_EQ(first, DigestHex(a.id, kData)) << a.name;
    EXPECT_NE(first, second) << a.name;
    // The continued state is deterministic.
    HashPtr g = Make(a.id);
    g->Update(kData.data(), int32_t(kData.size()));
    FinalHex(g.get());
    EXPECT_EQ(FinalHex(g.get()), second) << a.name;
    // Digest ignores what the object hashed before.
    uint8_t out[32];
    const Bytes abc = Text("abc");
    // By now h has been finalised twice, so any state that Digest kept would change this result.
    EXPECT_EQ(h->Digest(abc.data(), 3, out), CL_OK);
    EXPECT_EQ(Hex(out, a.digestSize), DigestHex(a.id, abc)) << a.name;
    // Init starts a new message.
    h->Update(kData.data(), 10);
    // The ten bytes just added are still pending here, and Init has to drop them as well.
    h->Init();
    h->Update(abc.data(), 3);
    EXPECT_EQ(FinalHex(h.get()), DigestHex(a.id, abc)) << a.name;
  }
}

// The refused calls sit between the first 20 bytes and the remaining 57. If one of them changed
// the buffer, the length count or the chaining state, the digest of the whole message would come
// out wrong.
TEST(DigestObjects, RefusedCallsFailAndChangeNothing) {
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    h->Update(kData.data(), 20);
    EXPECT_EQ(h->Update(nullptr, 5), CL_FAIL) << a.name;
    EXPECT_EQ(h->Update(kData.data(), -1), CL_FAIL) << a.name;
    // INT32_MIN has no positive counterpart, so a check that negates the length would miss it.
    EXPECT_EQ(h->Update(kData.data(), INT32_MIN), CL_FAIL) << a.name;
    EXPECT_EQ(h->Update(kData.data(), 0), CL_OK) << a.name;
    EXPECT_EQ(h->Update(nullptr, 0), CL_OK) << a.name;
    // A null output is refused and adds no padding.
    EXPECT_EQ(h->Final(nullptr), CL_FAIL) << a.name;
    h->Update(kData.data() + 20, int32_t(kData.size() - 20));
    EXPECT_EQ(FinalHex(h.get()), DigestHex(a.id, kData)) << a.name;
    // Digest refuses before touching the state.
    HashPtr g = Make(a.id);
    // Digest normally discards the running message. The 20-byte prefix survives only if the
    // arguments are checked before the state is reset.
    g->Update(kData.data(), 20);
    uint8_t out[32];
    EXPECT_EQ(g->Digest(kData.data(), int32_t(kData.size()), nullptr), CL_FAIL);
    EXPECT_EQ(g->Digest(nullptr, 3, out), CL_FAIL);
    EXPECT_EQ(g->Digest(kData.data(), -3, out), CL_FAIL);
    g->Update(kData.data() + 20, int32_t(kData.size() - 20));
    EXPECT_EQ(FinalHex(g.get()), DigestHex(a.id, kData)) << a.name;
  }
}

TEST(DigestObjects, CopyStateToSameClassLetsBothGoOn) {
  for (const Algo& a : AllAlgos()) {
    HashPtr running = Make(a.id);
    HashPtr copy = Make(a.id);
    copy->Update(kData.data(), 7);  // overwritten by the copy
    // Thirty bytes do not fill a block, so the copy has to carry the buffered input as well as the
    // chaining state.
    running->Update(kData.data(), 30);
    ASSERT_EQ(running->CopyStateTo(copy.get()), CL_OK) << a.name;
    // The copy finishes the prefix; the running hash goes on undisturbed.
    EXPECT_EQ(FinalHex(copy.get()), DigestHex(a.id, Bytes(kData.begin(), kData.begin() + 30))) << a.name;
    // The copy has already been padded by its Final. If the two objects shared a buffer, this
    // continuation would give a wrong digest.
    running->Update(kData.data() + 30, int32_t(kData.size() - 30));
    EXPECT_EQ(FinalHex(running.get()), DigestHex(a.id, kData)) << a.name;
  }
}

// Each ordered pair of different classes is tried. After the refusal the destination must still
// give the digest of its own five bytes, so nothing may be written before the class check.
TEST(DigestObjects, CopyStateToAnotherClassIsRefused) {
  for (const Algo& from : AllAlgos()) {
    for (const Algo& to : AllAlgos()) {
      if (from.id == to.id) continue;
      HashPtr src = Make(from.id);
      HashPtr dst = Make(to.id);
      src->Update(kData.data(), 30);
      dst->Update(kData.data(), 5);
      EXPECT_EQ(src->CopyStateTo(dst.get()), FW_FAIL) << from.name << " -> " << to.name;
      EXPECT_EQ(FinalHex(dst.get()), DigestHex(to.id, Bytes(kData.begin(), kData.begin() + 5)));
    }
    HashPtr src = Make(from.id);
    EXPECT_EQ(src->CopyStateTo(nullptr), FW_FAIL);
  }
}

TEST(DigestObjects, QueryInterfaceAnswersTheStateAndClassIds) {
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    for (const Algo& other : AllAlgos()) {
      // A recognisable non-null value shows that a failed query leaves the output pointer alone.
      void* out = reinterpret_cast<void*>(uintptr_t(0x1234));
      const bool own = other.id == a.id;
      EXPECT_EQ(h->QueryInterface(other.stateId, &out), own ? FW_OK : FW_FAIL) << a.name << " " << other.name;
      // On success the caller gets the object's own IBase pointer. It is borrowed, as no reference
      // is added, so it must not be released.
      EXPECT_EQ(out, own ? static_cast<void*>(static_cast<IBase*>(h.get())) : reinterpret_cast<void*>(uintptr_t(0x1234)));
      out = nullptr;
      EXPECT_EQ(h->QueryInterface(other.id, &out), own ? FW_OK : FW_FAIL);
    }
    EXPECT_EQ(h->RefCount(), 0);  // no reference added
    EXPECT_EQ(h->QueryInterface(a.id, nullptr), FW_FAIL);
  }
}

TEST(DigestObjects, CloneIsAFreshObjectOfTheSameClass) {
  for (const Algo& a : AllAlgos()) {
    HashPtr h = Make(a.id);
    h->Update(kData.data(), 40);
    // The source now holds both message bytes and an HMAC key; the clone must take over neither.
    h->HmacInit(kData.data(), 16);
    HashPtr c(h->Clone());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(static_cast<clHashBase*>(c.get())->ClassId(), a.id);
    EXPECT_FALSE(static_cast<clHashBase*>(c.get())->HmacKeyed());
    EXPECT_EQ(c->RefCount(), 0);
    EXPECT_EQ(FinalHex(c.get()), DigestHex(a.id, {})) << a.name;
    // Same class: the state passes between them.
    EXPECT_EQ(h->CopyStateTo(c.get()), CL_OK);
  }
}

// SHA-0 and SHA-1 differ only by one rotation in the message schedule, so their states have the
// same shape. The class id alone tells them apart, and a copy between them is refused both ways.
TEST(DigestObjects, DirectConstructionCarriesItsClassId) {
  clSha1Alt sha1;
  clSha0 sha0;
  EXPECT_EQ(sha1.ClassId(), CL_CLSID_SHA1ALT);
  EXPECT_EQ(sha0.ClassId(), CL_CLSID_SHA0);
  uint8_t out[20];
  const Bytes abc = Text("abc");
  sha1.Digest(abc.data(), 3, out);
  EXPECT_EQ(Hex(out, 20), "a9993e364706816aba3e25717850c26c9cd0d89d");
  sha0.Digest(abc.data(), 3, out);
  EXPECT_EQ(Hex(out, 20), "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880");
  EXPECT_EQ(sha0.CopyStateTo(&sha1), FW_FAIL);
  EXPECT_EQ(sha1.CopyStateTo(&sha0), FW_FAIL);
}

// Counted the usual way: the last Release destroys the object.
TEST(DigestObjects, ReleaseOfTheLastReferenceDestroys) {
  // A raw pointer is used because the last Release deletes the object, and an owning HashPtr would
  // delete it again. The count goes 0, 1, 2, then 1, and the final Release takes it to 0.
  IHash* h = cl_CreateHash(CL_CLSID_SHA256);
  ASSERT_NE(h, nullptr);
  h->HmacInit(kData.data(), 8);  // owns two more objects, freed with it
  EXPECT_EQ(h->AddRef(), FW_OK);
  EXPECT_EQ(h->AddRef(), FW_OK);
  EXPECT_EQ(h->Release(), FW_OK);
  EXPECT_EQ(h->RefCount(), 1);
  EXPECT_EQ(h->Release(), FW_OK);  // destroyed; the sanitizer build checks for leaks
}

}  // namespace
