// The certificate store handles over the file stores (on folders of the
// test): the two parts and their shared count, entries by position with
// the attribute mapping, adding and removing through the handle, key
// identifiers and the enumeration of summaries.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crypto/clCertStore.h"
#include "crypto/clComponent.h"
#include "crypto/clFactory.h"
#include "tests/crypto/cert/cert_test_util.h"
#include "tests/crypto/cert/folder_io.h"

using certtest::Bytes;
using certtest::CertTest;
using certtest::Crafted;

namespace {

class CertHandles : public certtest::StoreTest {
 protected:
  // A handle made through the component, as callers get it.
  clCertStore* Make(fwComponent* c, fwClassId id, IBase** part) {
    EXPECT_EQ(c->CreateObject(id, part), CL_OK);
    return *part ? dynamic_cast<clCertStore*>(*part) : nullptr;
  }
  std::string Text(clCertStore* s, int32_t index, int32_t attribute) {
    uint32_t size = 0;
    EXPECT_EQ(s->GetAttributeSizeAt(index, attribute, &size), CL_OK) << attribute;
    std::string v(size, '\0');
    uint32_t length = 0;
    EXPECT_EQ(s->GetAttributeAt(index, attribute, reinterpret_cast<uint8_t*>(v.data()), size, &length), CL_OK)
        << attribute;
    return v;
  }

};

struct Seen {
  int summaries = 0, nulls = 0;
  std::vector<std::string> commonNames;
  std::vector<Bytes> serials;
};

void Collect(const clCertSummary* s, void* context) {
  auto* seen = static_cast<Seen*>(context);
  if (!s) {
    ++seen->nulls;
    return;
  }
  ++seen->summaries;
  seen->commonNames.push_back(s->subject.commonName ? s->subject.commonName : "");
  seen->serials.emplace_back(s->serial, s->serial + s->serialLength);
}

}  // namespace

TEST_F(CertHandles, PartsShareOneCountAndTheirOwners) {
  auto* c = new clCrypto();
  IBase* trusted = nullptr;
  IBase* pub = nullptr;
  clCertStore* t = Make(c, CL_CLSID_TRUSTED_CA_STORE, &trusted);
  clCertStore* p = Make(c, CL_CLSID_PUBLIC_CERT_STORE, &pub);
  ASSERT_NE(t, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(trusted, static_cast<IBase*>(static_cast<ICertStoreBase*>(t)));
  EXPECT_EQ(pub, static_cast<IBase*>(static_cast<ICertStore*>(p)));
  EXPECT_EQ(static_cast<ICertStoreBase*>(t)->Owner(), c);
  EXPECT_EQ(static_cast<ICertStore*>(t)->Owner(), nullptr);
  EXPECT_EQ(t->RefCount(), 1);
  EXPECT_EQ(c->m_refCount, 2);
  static_cast<ICertStore*>(t)->AddRef();  // through the other part
  EXPECT_EQ(t->RefCount(), 2);
  trusted->Release();
  trusted->Release();
  pub->Release();
  EXPECT_EQ(c->m_refCount, 0);
  EXPECT_EQ(c->CanUnload(), 1);  // deletes the component and its file stores
}

TEST_F(CertHandles, EntriesAnswerByPosition) {
  Crafted& c = Crafted::Get();
  clCertStore store(clCertStore::Kind::kTrustedCa);
  int32_t count = -1;
  ASSERT_EQ(store.GetCount(&count), CL_OK);
  EXPECT_EQ(count, 0);
  const uint8_t anyKey[20] = {};
  EXPECT_EQ(store.RemoveByKeyId(anyKey, 20), CL_E_NOT_AVAILABLE);
  Seen none;
  EXPECT_EQ(store.Enumerate(Collect, &none), CL_E_NOT_FOUND);
  EXPECT_EQ(none.nulls + none.summaries, 0);

  const Bytes ca = c.File("ca.der"), wca = c.File("w_ca.wtls"), names = c.File("names.der");
  ASSERT_EQ(store.AddCertificate(CL_CERT_KIND_X509, ca.data(), int32_t(ca.size())), CL_OK);
  ASSERT_EQ(store.AddCertificate(CL_CERT_KIND_WTLS, wca.data(), int32_t(wca.size())), CL_OK);
  ASSERT_EQ(store.AddCertificate(CL_CERT_KIND_X509, names.data(), int32_t(names.size())), CL_OK);
  EXPECT_EQ(store.AddCertificate(5, ca.data(), int32_t(ca.size())), CL_E_INVALID_KIND);
  ASSERT_EQ(store.GetCount(&count), CL_OK);
  ASSERT_EQ(count, 3);

  // Positions follow the listing: find each entry by its type and name.
  int x509 = -1, wtls = -1, many = -1;
  for (int32_t i = 0; i < 3; ++i) {
    uint32_t type = 9;
    ASSERT_EQ(store.GetNumberAt(i, CL_STORE_ATTR_TYPE, &type), CL_OK);
    if (type == 1)
      wtls = i;
    else if (Text(&store, i, 8) == "Crafted CA")
      x509 = i;
    else
      many = i;
  }
  ASSERT_GE(x509, 0);
  ASSERT_GE(wtls, 0);
  ASSERT_GE(many, 0);

  EXPECT_EQ(Text(&store, x509, 4), "KR");
  EXPECT_EQ(Text(&store, x509, 12), "KR");
  EXPECT_EQ(Text(&store, x509, 2), "260101000000Z");
  uint8_t small[4];
  uint32_t length = 0;
  EXPECT_EQ(store.GetAttributeAt(x509, 2, small, sizeof small, &length), CL_E_BUFFER_TOO_SMALL);
  EXPECT_EQ(length, 13u);
  uint32_t size = 7;
  EXPECT_EQ(store.GetAttributeSizeAt(x509, 9, &size), CL_OK);  // no emailAddress
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(store.GetAttributeAt(x509, 9, small, sizeof small, &length), CL_E_NO_VALUE);
  uint32_t version = 9;
  ASSERT_EQ(store.GetNumberAt(x509, 0, &version), CL_OK);
  EXPECT_EQ(version, 2u);
  // The key identifier is SHA-1 of the modulus.
  auto keyFields = pktest::ReadFile(c.Path("ca_key.txt"));
  std::string keyText(keyFields.begin(), keyFields.end());
  Bytes modulus = pktest::FromHexBytes(keyText.substr(8, keyText.find('\n') - 8));
  uint8_t expected[20];
  ASSERT_TRUE(cl_KeyIdentifier(modulus.data(), int32_t(modulus.size()), expected));
  uint8_t keyId[20];
  ASSERT_EQ(store.GetAttributeAt(x509, 33, keyId, 20, &length), CL_OK);
  EXPECT_EQ(Bytes(keyId, keyId + 20), Bytes(expected, expected + 20));

  // The lists: 10/18 OU, 11/19 DC.
  uint32_t n = 0;
  ASSERT_EQ(store.GetAttributeCountAt(many, 10, &n), CL_OK);
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(store.GetAttributeCountAt(many, 19, &n), CL_OK);
  EXPECT_EQ(n, 1u);
  char item[16] = {};
  ASSERT_EQ(store.GetAttributeItemAt(many, 0, 11, reinterpret_cast<uint8_t*>(item), sizeof item, &length), CL_OK);
  EXPECT_EQ(std::string(item, length), "example");
  ASSERT_EQ(store.GetAttributeItemSizeAt(many, 1, 10, &size), CL_OK);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(store.GetAttributeItemSizeAt(many, 2, 18, &size), CL_E_INDEX_OUT_OF_RANGE);

  // WTLS entry: 27 and 30 the same text, times as numbers, type 1.
  EXPECT_EQ(Text(&store, wtls, 27), "WTLS CA");
  EXPECT_EQ(Text(&store, wtls, 30), "WTLS CA");
  uint32_t notAfter = 0;
  ASSERT_EQ(store.GetNumberAt(wtls, 29, &notAfter), CL_OK);
  EXPECT_EQ(notAfter, 2114380740u);
  EXPECT_EQ(store.GetAttributeSizeAt(wtls, 8, &size), CL_E_WTLS_UNKNOWN_ATTRIBUTE);

  // Codes of the slots themselves.
  EXPECT_EQ(store.GetNumberAt(3, 0, &version), CL_E_ENTRY_OUT_OF_RANGE);
  EXPECT_EQ(store.GetNumberAt(-1, 0, &version), CL_E_ENTRY_OUT_OF_RANGE);
  EXPECT_EQ(store.GetNumberAt(x509, 8, &version), CL_E_ENTRY_ATTRIBUTE);
  EXPECT_EQ(store.GetAttributeCountAt(x509, 8, &n), CL_E_ENTRY_ATTRIBUTE);

  // Enumerate: a summary per X.509 entry, null for the WTLS one, null last.
  Seen seen;
  ASSERT_EQ(store.Enumerate(Collect, &seen), CL_OK);
  EXPECT_EQ(seen.summaries, 2);
  EXPECT_EQ(seen.nulls, 2);

  // Files by name through the name record: the CA by its subject.
  clCertNameRecord record = {};
  record.country = "KR";
  record.organization = "Corvane";
  record.commonName = "Crafted CA";
  int32_t fileSize = 0;
  ASSERT_EQ(store.GetX509SizeByName(&record, &fileSize), CL_OK);
  EXPECT_EQ(fileSize, int32_t(ca.size()));
  Bytes read(ca.size());
  int32_t got = 0;
  ASSERT_EQ(store.ReadX509ByName(&record, read.data(), int32_t(read.size()), &got), CL_OK);
  EXPECT_EQ(read, ca);
  clNameChainNode unit = {"Unit Three", nullptr};
  record.organizationalUnits = &unit;
  EXPECT_EQ(store.GetX509SizeByName(&record, &fileSize), CL_E_NOT_FOUND);

  // Key identifiers: 16 bytes never match (rebuild and reload); the CA's
  // removes it, and the handle reloads.
  EXPECT_EQ(store.RemoveByKeyId(expected, 16), CL_E_NOT_READY);
  ASSERT_EQ(store.RemoveByKeyId(expected, 20), CL_OK);
  ASSERT_EQ(store.GetCount(&count), CL_OK);
  EXPECT_EQ(count, 2);
  uint8_t other[20] = {1};
  EXPECT_EQ(store.RemoveByKeyId(other, 20), CL_E_NOT_AVAILABLE);

}

// The entries' fixed fields (X.509 validity texts of 15 bytes and path of
// 60, WTLS path of 48, key identifiers of 20) take what fits them (a text
// with its zero byte) and refuse a longer value rather than overrun.
TEST(CertEntries, OverLongFieldsAreRefused) {
  struct Case {
    bool x509;
    uint8_t tag;
    size_t longest;  // the longest value taken
  };
  const Case cases[] = {
      {true, CL_TAG_NOT_BEFORE, 14}, {true, CL_TAG_NOT_AFTER, 14}, {true, CL_TAG_PATH, 59},
      {true, CL_TAG_KEY_ID, 20},     {false, CL_TAG_PATH, 47},     {false, CL_TAG_KEY_ID, 20},
  };
  for (const Case& c : cases) {
    for (size_t length : {c.longest, c.longest + 1, c.longest + 40}) {
      const std::string value(length, 'v');
      std::vector<std::pair<uint8_t, std::string>> entries = {
          {CL_TAG_KIND, std::string(1, char(c.x509 ? CL_RECORD_X509 : CL_RECORD_WTLS))}};
      entries.push_back({c.tag, value});
      if (c.tag != CL_TAG_PATH) entries.push_back({CL_TAG_PATH, "p"});
      const Bytes r = certtest::IndexRecord(entries);
      std::unique_ptr<clCertEntry> entry;
      if (c.x509)
        entry = std::make_unique<clX509CertEntry>();
      else
        entry = std::make_unique<clWtlsCertEntry>();
      const int parsed = entry->Parse(r.data(), int32_t(r.size()));
      EXPECT_EQ(parsed, length <= c.longest ? 1 : 0) << int(c.tag) << (c.x509 ? " x509 " : " wtls ") << length;
      if (parsed && c.tag == CL_TAG_PATH) {
        EXPECT_EQ(std::string(entry->GetFileName()), value);
      }
    }
  }
}
