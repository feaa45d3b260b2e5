// The component "crypto": its entry, registration, the dispatch of the class
// ids of its block, object counting, and the two small classes.
#include <map>
#include <new>
#include <string>

#include "crypto/clAlgorithmInfo.h"
#include "crypto/clComponent.h"
#include "crypto/clFactory.h"
#include "crypto/clHash.h"
#include "crypto/clSmallObject.h"
#include "framework/fwIniFile.h"
#include "framework/fwShared.h"
#include "hash_test_util.h"

namespace {

// While set, every nothrow allocation fails (as on an exhausted heap).
bool g_failAllocations = false;

}  // namespace

// Replaces the nothrow form of operator new for the whole test program. The throwing form is
// untouched, so strings, maps and the test framework go on allocating while g_failAllocations is
// set.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  if (g_failAllocations) return nullptr;
  // An exception leaving a noexcept function would end the program, so a real shortage becomes
  // null as well. The memory comes from the ordinary operator new, and the ordinary delete
  // therefore fits it.
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}

namespace {

// Ties the failure to a scope, so the flag is cleared even when an ASSERT returns early. It
// doesn't nest: the inner object's destructor would switch allocations back on for the outer scope
// too.
struct FailAllocations {
  FailAllocations() { g_failAllocations = true; }
  ~FailAllocations() { g_failAllocations = false; }
};

// A registry that keeps its entries in memory.
class MemoryIni : public IIniFile {
 public:
  std::map<std::string, std::string> entries;  // "SECTION/key" -> value

  fwResult Load(const char*) override { return FW_OK; }
  fwResult GetString(const char* section, const char* key, char* buffer, uint32_t size) override {
    auto it = entries.find(std::string(section) + "/" + key);
    // A missing key and a buffer of size zero both fail and leave the buffer untouched.
    if (it == entries.end() || size == 0) return FW_FAIL;
    // snprintf cuts a value that is too long and still terminates it, so a truncated value is
    // returned with FW_OK.
    snprintf(buffer, size, "%s", it->second.c_str());
    return FW_OK;
  }
  fwResult SetString(const char* section, const char* key, const char* value) override {
    entries[std::string(section) + "/" + key] = value;
    return FW_OK;
  }
  fwResult DeleteKey(const char* section, const char* key) override {
    // erase returns the number of entries removed, 0 or 1, so deleting an absent key is a failure.
    return entries.erase(std::string(section) + "/" + key) ? FW_OK : FW_FAIL;
  }
  fwResult Save() override { return FW_OK; }
  // Enumeration finds nothing even when entries exist; tests look into the map directly instead.
  fwResult GetFirstKey(const char*, char*, uint32_t) override { return FW_FAIL; }
  fwResult GetNextKey(const char*, char*, uint32_t) override { return FW_FAIL; }
  fwResult Finish() override { return FW_OK; }
  fwResult HasEndMarker() override { return FW_FAIL; }
};

// Returns a component that no smart pointer holds. Each test using it ends with CanUnload, which
// deletes the component once its count is zero; the init block is needed just for the call.
fwComponent* StartComponent() {
  static fwSharedContext shared{};  // the context keeps its address
  fwInitBlock block{};
  block.sharedBlock = &shared;
  EXPECT_EQ(cl_ComponentEntry(&block), 1);
  return block.component;
}

// The names keep the numbers that callers outside the library and stored
// registries know them by.
TEST(CryptoComponent, IdsAndCodesKeepTheirNumbers) {
  // The state ids 0x6001 to 0x6005 lie below CL_CLSID_FIRST, so they belong to the block without
  // being classes. FIRST and LAST repeat the numbers of the small object and DSA, and have to move
  // if a class is added outside them.
  const std::pair<uint32_t, uint32_t> ids[] = {
      {CL_COMPONENT_BLOCK, 0x6000u},        {CL_IID_SHA0_STATE, 0x6001u},
      {CL_IID_SHA1_STATE, 0x6002u},         {CL_IID_SHA256_STATE, 0x6003u},
      {CL_IID_MD4_STATE, 0x6004u},          {CL_IID_MD5_STATE, 0x6005u},
      {CL_CLSID_SMALL_OBJECT, 0x6006u},     {CL_CLSID_DES, 0x6007u},
      {CL_CLSID_RC2, 0x6008u},              {CL_CLSID_RC4, 0x6009u},
      {CL_CLSID_RC5, 0x600Au},              {CL_CLSID_RSA, 0x600Bu},
      {CL_CLSID_SHA0, 0x600Cu},             {CL_CLSID_SHA1ALT, 0x600Du},
      {CL_CLSID_SHA256, 0x600Eu},           {CL_CLSID_MD4, 0x600Fu},
      {CL_CLSID_MD5, 0x6010u},              {CL_CLSID_CERTIFICATE, 0x6011u},
      {CL_CLSID_IDEA, 0x6012u},             {CL_CLSID_TRUSTED_CA_STORE, 0x6013u},
      {CL_CLSID_PUBLIC_CERT_STORE, 0x6014u}, {CL_CLSID_WTLS_CERTIFICATE, 0x6015u},
      {CL_CLSID_ALGORITHM_INFO, 0x6016u},   {CL_CLSID_DIFFIE_HELLMAN, 0x6017u},
      {CL_CLSID_DSA, 0x6018u},              {CL_CLSID_FIRST, 0x6006u},
      {CL_CLSID_LAST, 0x6018u}};
  for (auto [name, number] : ids) EXPECT_EQ(name, number) << std::hex << number;
  // The numbers can't be derived by counting: 0x80ad010d is followed by 0x80ad010f. Nor do the low
  // digits identify a code, since CL_E_EXPECTED_NULL and CL_S_SIGNATURE_INCOMPLETE both end in
  // 0113 and differ in their leading digit.
  const std::pair<fwResult, uint32_t> codes[] = {
      {CL_OK, 0x40a00000u},
      {CL_FAIL, 0x80a00000u},
      {CL_E_NO_CLASS, 0x80500000u},
      {CL_E_SMALL_OBJECT_RESERVED, 0x80b00000u},
      {CL_E_INVALID_SELECTOR, 0x80ad0102u},
      {CL_E_INVALID_KIND, 0x80ad0103u},
      {CL_E_UNSUPPORTED_SIGNATURE, 0x80ad0104u},
      {CL_E_NOT_SUPPORTED, 0x80ad0105u},
      {CL_E_MISSING_ARGUMENT, 0x80ad0106u},
      {CL_E_NOT_AVAILABLE, 0x80ad0107u},
      {CL_E_TOO_MANY_PARAMETERS, 0x80ad0108u},
      {CL_E_NOT_READY, 0x80ad0109u},
      {CL_E_ENCRYPT_FAILED, 0x80ad010au},
      {CL_E_DECRYPT_FAILED, 0x80ad010bu},
      {CL_E_NO_VALUE, 0x80ad010cu},
      {CL_E_BAD_ENCODING, 0x80ad010du},
      {CL_E_UNKNOWN_ATTRIBUTE, 0x80ad010fu},
      {CL_E_INDEX_OUT_OF_RANGE, 0x80ad0110u},
      {CL_E_BAD_LENGTH, 0x80ad0111u},
      {CL_E_EXPECTED_OCTET_STRING, 0x80ad0112u},
      {CL_E_EXPECTED_NULL, 0x80ad0113u},
      {CL_S_SIGNATURE_INCOMPLETE, 0x40ad0113u},
      {CL_E_CRITICAL_EXTENSION, 0x80ad0114u},
      {CL_E_UNKNOWN_SIGNATURE_ALGORITHM, 0x80ad0115u},
      {CL_E_BAD_FIELD, 0x80ad0116u},
      {CL_E_BUFFER_TOO_SMALL, 0x80ad0117u},
      {CL_E_UNKNOWN_ALGORITHM, 0x80ad0118u},
      {CL_E_UNUSED_SLOT, 0x80ad0119u},
      {CL_E_NOT_FOUND, 0x80ad011bu},
      {CL_E_SIGNATURE_MISMATCH, 0x80ad011cu},
      {CL_E_EXPIRED_AT_SIGNATURE, 0x80ad011du},
      {CL_E_SIGNED_BYTES_MISSING, 0x80ad011eu},
      {CL_E_EXPIRED, 0x80ad011fu},
      {CL_E_WTLS_PARSE, 0x80ad0120u},
      {CL_E_WTLS_VERSION, 0x80ad0121u},
      {CL_E_WTLS_UNKNOWN_ATTRIBUTE, 0x80ad0123u},
      {CL_E_WTLS_NO_VALUE, 0x80ad0124u},
      {CL_E_WTLS_BUFFER_TOO_SMALL, 0x80ad0125u},
      {CL_E_EMPTY_FILE, 0x80ad0127u},
      {CL_E_ENTRY_OUT_OF_RANGE, 0x80ad0128u},
      {CL_E_ENTRY_ATTRIBUTE, 0x80ad0129u}};
  for (auto [name, number] : codes) EXPECT_EQ(name, number) << std::hex << number;
}

TEST(CryptoComponent, EntryMakesTheNamedComponent) {
  // A null block is the case in which the entry answers 0; compare the exhausted heap below.
  EXPECT_EQ(cl_ComponentEntry(nullptr), 0);
  fwComponent* c = StartComponent();
  ASSERT_NE(c, nullptr);
  EXPECT_STREQ(c->Name(), "crypto");
  EXPECT_NE(dynamic_cast<clCrypto*>(c), nullptr);
  EXPECT_EQ(c->m_refCount, 0);
  EXPECT_EQ(c->GetService(), nullptr);
  EXPECT_EQ(c->CanUnload(), 1);  // nothing alive: it deletes itself

  // An exhausted heap: the entry still answers 1, with no component.
  fwInitBlock block{};
  {
    FailAllocations fail;
    EXPECT_EQ(cl_ComponentEntry(&block), 1);
  }
  EXPECT_EQ(block.component, nullptr);
}

TEST(CryptoComponent, RegistersItsBlock) {
  fwComponent* c = StartComponent();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->RegisterClasses(nullptr, "CorvaneWM.dll"), FW_CM_E_NOT_REGISTERED);
  // The plain pointer is kept beside the reference so that the test can look into the map; it is
  // used while registry is still in scope.
  auto* ini = new MemoryIni();
  fwRef registry(ini);
  EXPECT_EQ(c->RegisterClasses(&registry, "CorvaneWM.dll"), FW_OK);
  // The whole block takes one entry, keyed by its number in hex, not one per class. The size is
  // checked first because the lookup on the next line would itself insert a missing key.
  EXPECT_EQ(ini->entries.size(), 1u);
  EXPECT_EQ(ini->entries["COMPONENT/6000"], "CorvaneWM.dll");
  EXPECT_EQ(c->UnregisterClasses(&registry), FW_OK);
  EXPECT_TRUE(ini->entries.empty());
  EXPECT_EQ(c->CanUnload(), 1);
}

// What each id of the block (and around it) gives. The classes of the other
// families give objects exactly when their family's hook builds them.
TEST(CryptoComponent, DispatchOverTheBlock) {
  // The texts are labels for the reader; the test uses the keys alone.
  const std::map<fwClassId, const char*> ownClasses = {
      {CL_CLSID_SMALL_OBJECT, "small object"}, {CL_CLSID_SHA0, "SHA-0"}, {CL_CLSID_SHA1ALT, "SHA-1"},
      {CL_CLSID_SHA256, "SHA-256"},          {CL_CLSID_MD4, "MD4"},    {CL_CLSID_MD5, "MD5"},
      {CL_CLSID_ALGORITHM_INFO, "algorithm info"}};
  const std::map<fwClassId, fwResult (*)(fwClassId, IBase**)> families = {
      {CL_CLSID_DES, cl_CreateCipherObject},
      {CL_CLSID_RC2, cl_CreateCipherObject},
      {CL_CLSID_RC4, cl_CreateCipherObject},
      {CL_CLSID_RC5, cl_CreateCipherObject},
      {CL_CLSID_IDEA, cl_CreateCipherObject},
      {CL_CLSID_RSA, cl_CreatePublicKeyObject},
      {CL_CLSID_DSA, cl_CreatePublicKeyObject},
      {CL_CLSID_DIFFIE_HELLMAN, cl_CreateKeyAgreementObject},
      {CL_CLSID_CERTIFICATE, cl_CreateCertificateObject},
      {CL_CLSID_WTLS_CERTIFICATE, cl_CreateCertificateObject},
      {CL_CLSID_TRUSTED_CA_STORE, cl_CreateCertStoreObject},
      {CL_CLSID_PUBLIC_CERT_STORE, cl_CreateCertStoreObject}};

  // Covers 0x6000 to 0x601F, so the block id, the state ids and the free numbers after
  // CL_CLSID_LAST (0x6018) are tried as well and must give no object.
  for (fwClassId id = CL_COMPONENT_BLOCK; id <= CL_COMPONENT_BLOCK + 0x1F; ++id) {
    bool expectObject = ownClasses.count(id) != 0;
    if (auto f = families.find(id); f != families.end()) {
      IBase* probe = nullptr;
      // The hook is called directly to learn whether it builds this class. Its result code is
      // ignored and the pointer decides, so the expectation follows the hook without a change
      // here.
      f->second(id, &probe);
      expectObject = probe != nullptr;
      delete probe;
    }
    // Starts as a non-null dummy address, so the null expected on failure must have been written
    // by cl_CreateObject.
    IBase* obj = reinterpret_cast<IBase*>(uintptr_t(1));
    fwResult r = cl_CreateObject(id, &obj);
    if (expectObject) {
      EXPECT_EQ(r, CL_OK) << std::hex << id;
      ASSERT_NE(obj, nullptr) << std::hex << id;
      // Objects straight from the factory have count 0 and no owner, which is why the test deletes
      // them instead of calling Release. Compare the component's CreateObject, which hands them
      // out with count 1.
      EXPECT_EQ(static_cast<fwRefObject*>(obj)->RefCount(), 0) << std::hex << id;
      EXPECT_EQ(static_cast<fwObject*>(obj)->Owner(), nullptr) << std::hex << id;
      delete obj;
    } else {
      EXPECT_EQ(r, CL_E_NO_CLASS) << std::hex << id;
      EXPECT_EQ(obj, nullptr) << std::hex << id;
    }
  }
  // Ids far outside the block (the same place in the blocks beside it), and
  // run-time ids.
  for (fwClassId id : {0u, CL_CLSID_SHA0 - 0x1000u, CL_CLSID_SHA0 + 0x1000u, 0x40000000u + CL_CLSID_SHA0}) {
    IBase* obj = nullptr;
    EXPECT_EQ(cl_CreateObject(id, &obj), CL_E_NO_CLASS) << std::hex << id;
    EXPECT_EQ(obj, nullptr);
  }
  // A valid class id doesn't help when there is nowhere to put the object: the call reports
  // failure.
  EXPECT_EQ(cl_CreateObject(CL_CLSID_MD5, nullptr), CL_E_NO_CLASS);
}

TEST(CryptoComponent, DigestClassesAreTheirAlgorithms) {
  for (const hash_test::Algo& a : hash_test::AllAlgos()) {
    IBase* obj = nullptr;
    ASSERT_EQ(cl_CreateObject(a.id, &obj), CL_OK);
    auto* h = static_cast<IHash*>(obj);
    EXPECT_EQ(static_cast<clHashBase*>(h)->ClassId(), a.id);
    uint32_t size = 0;
    h->GetDigestSize(&size);
    EXPECT_EQ(size, a.digestSize);
    void* self = nullptr;
    // The answer is checked but self is not used or released; the delete below ends the object
    // whatever its count.
    EXPECT_EQ(h->QueryInterface(a.stateId, &self), FW_OK);
    delete h;
  }
}

// An exhausted heap never reads as success.
TEST(CryptoComponent, FailedAllocationIsAFailure) {
  for (fwClassId id : {CL_CLSID_SMALL_OBJECT, CL_CLSID_ALGORITHM_INFO, CL_CLSID_SHA0, CL_CLSID_SHA256, CL_CLSID_MD5}) {
    IBase* obj = reinterpret_cast<IBase*>(uintptr_t(1));
    fwResult r;
    {
      FailAllocations fail;
      // The result is stored and checked outside the scope, when allocations work again. The dummy
      // address in obj shows that a failure also clears the caller's pointer.
      r = cl_CreateObject(id, &obj);
    }
    EXPECT_TRUE(fw_Failed(r)) << std::hex << id;
    EXPECT_EQ(obj, nullptr) << std::hex << id;
  }
  // Clone and the HMAC pad objects fail in order too.
  clMd5 md5;
  {
    FailAllocations fail;
    EXPECT_EQ(md5.Clone(), nullptr);
    // HmacInit needs memory for its pad objects. When that fails the digest must stay unkeyed, and
    // the same call must succeed later, so a failure leaves nothing behind that blocks a retry.
    EXPECT_EQ(md5.HmacInit("key", 3), CL_FAIL);
  }
  EXPECT_FALSE(md5.HmacKeyed());
  EXPECT_EQ(md5.HmacInit("key", 3), CL_OK);
}

TEST(CryptoComponent, ObjectsAreCountedByTheComponent) {
  fwComponent* c = StartComponent();
  ASSERT_NE(c, nullptr);
  IBase* sha1 = nullptr;
  IBase* info = nullptr;
  ASSERT_EQ(c->CreateObject(CL_CLSID_SHA1ALT, &sha1), CL_OK);
  ASSERT_NE(sha1, nullptr);
  EXPECT_EQ(static_cast<fwRefObject*>(sha1)->RefCount(), 1);
  EXPECT_EQ(static_cast<fwObject*>(sha1)->Owner(), c);
  EXPECT_EQ(c->m_refCount, 1);
  ASSERT_EQ(c->CreateObject(CL_CLSID_ALGORITHM_INFO, &info), CL_OK);
  EXPECT_EQ(c->m_refCount, 2);

  IBase* none = reinterpret_cast<IBase*>(uintptr_t(1));
  // This is 0x6005, the MD5 state id: a known number of the block, but not a class. The failed
  // request must leave the component's count at 2.
  EXPECT_EQ(c->CreateObject(CL_CLSID_FIRST - 1, &none), CL_E_NO_CLASS);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(c->m_refCount, 2);

  // The digest's own HMAC objects are not counted: only what was handed out.
  static_cast<IHash*>(sha1)->HmacInit("key", 3);
  EXPECT_EQ(c->m_refCount, 2);

  // With two objects alive the component refuses and stays valid, so c may still be used below.
  EXPECT_EQ(c->CanUnload(), 0);
  // The component counts objects, not references. The digest's own count goes 1, 2, 1 while the
  // component's stays at 2; it falls when the last reference goes.
  sha1->AddRef();
  sha1->Release();
  EXPECT_EQ(c->m_refCount, 2);
  sha1->Release();
  EXPECT_EQ(c->m_refCount, 1);
  info->Release();
  EXPECT_EQ(c->m_refCount, 0);
  EXPECT_EQ(c->CanUnload(), 1);
}

TEST(CryptoComponent, AlgorithmInfoOffersSixteenIndexes) {
  clAlgorithmInfo info;
  // The accepted range is 0 to 15. Both ends are tried with their neighbours -1 and 16, and the
  // extreme values show that a signed index is checked on both sides.
  const std::pair<int32_t, uint8_t> cases[] = {{-1, 0}, {0, 1}, {5, 1}, {15, 1}, {16, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}};
  for (auto [index, want] : cases) {
    // 0xEE is neither answer, so a flag left unwritten would show. An index out of range isn't an
    // error: the call returns CL_OK and writes 0.
    uint8_t flag = 0xEE;
    EXPECT_EQ(info.IsAvailable(index, &flag), CL_OK) << index;
    EXPECT_EQ(flag, want) << index;
  }
  EXPECT_EQ(info.IsAvailable(0, nullptr), CL_FAIL);
  void* out = nullptr;
  // A class id is not an interface id, so the object doesn't answer to its own.
  EXPECT_EQ(info.QueryInterface(CL_CLSID_ALGORITHM_INFO, &out), FW_E_NOT_IMPLEMENTED);
}

TEST(CryptoComponent, SmallObjectStaysInert) {
  IBase* obj = nullptr;
  ASSERT_EQ(cl_CreateObject(CL_CLSID_SMALL_OBJECT, &obj), CL_OK);
  auto* small = dynamic_cast<clSmallObject*>(obj);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Reserved6(), CL_E_SMALL_OBJECT_RESERVED);
  EXPECT_FALSE(small->HasFunction());
  // The conversion moves the pointer to the second base. Both are compared as void* because a
  // comparison of the typed pointers could convert them back to the same address.
  ISmallObjectInvoke* second = small;
  EXPECT_NE(static_cast<void*>(second), static_cast<void*>(obj));  // its own table
  second->Invoke(1, 2);                                             // nothing stored: nothing happens
  EXPECT_FALSE(small->HasFunction());
  EXPECT_EQ(small->RefCount(), 0);
  EXPECT_EQ(obj->Reserved2(), FW_E_NOT_IMPLEMENTED);
  EXPECT_EQ(obj->Reserved4(), FW_E_NOT_IMPLEMENTED);
  // The count starts at 0, so one AddRef is needed before Release can bring it down to 0 and
  // destroy the object.
  obj->AddRef();
  obj->Release();  // destroys
}

}  // namespace
