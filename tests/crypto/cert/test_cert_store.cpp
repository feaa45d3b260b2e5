// The certificate file stores over folders of the test (the stores' file
// access is a seam; see clCertStoreIo): adding with the checks, filing by
// issuer or subject, lookups, the index kept up to date, the start-up
// check, and the issuer check of the certificate checks going through the
// trusted-CA store.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "crypto/clCertFileStore.h"
#include "crypto/clCertVerifier.h"
#include "crypto/clComponent.h"
#include "crypto/clWtlsCertificate.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/port/fwFile.h"
#include "framework/port/fwTime.h"
#include "platform/win32/win32.h"
#include "tests/crypto/cert/cert_test_util.h"
#include "tests/crypto/cert/folder_io.h"

using certtest::Bytes;
using certtest::CertTest;
using certtest::Crafted;
namespace fs = std::filesystem;

namespace {

class CertStores : public certtest::StoreTest {
 protected:
  // Forgets the stores, as when the component unloads.
  void Restart() { fw_DestroyComponentObjects(clCrypto::kName); }
  fwResult Add(clCertFileStore* s, int32_t kind, const Bytes& b) {
    return s->AddCertificate(kind, b.data(), int32_t(b.size()));
  }
  Bytes Index(const char* path) { return pktest::ReadFile(io_->Map(path)); }

};

}  // namespace

TEST_F(CertStores, TrustedCaStoreServesTheIssuerCheck) {
  Crafted& c = Crafted::Get();
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(pktest::HexOf(Index("/TrustedCA.bin")), "00000000");  // an empty root

  const Bytes leaf = c.File("leaf_sha1.der");
  EXPECT_EQ(cl_VerifyX509(leaf.data(), int32_t(leaf.size()), &cl_TrustedCaStoreLookup(), nullptr), CL_E_NOT_FOUND);
  ASSERT_EQ(Add(store, CL_CERT_KIND_X509, c.File("ca.der")), CL_OK);
  ASSERT_EQ(io_->Files("trusted").size(), 1u);
  const std::string caPath = "wps://CertTrustedCA/" + io_->Files("trusted")[0];

  fwString path;
  EXPECT_EQ(cl_VerifyX509(leaf.data(), int32_t(leaf.size()), &cl_TrustedCaStoreLookup(), &path), CL_OK);
  EXPECT_EQ(std::string(path.GetString()), caPath);
  // A leaf whose issuer is not filed; a forged one appends nothing.
  const Bytes orphan = c.File("leaf_of_leaf.der");
  EXPECT_EQ(cl_VerifyX509(orphan.data(), int32_t(orphan.size()), &cl_TrustedCaStoreLookup(), nullptr), CL_E_NOT_FOUND);
  fwString none;
  const Bytes forged = c.File("forge_garbage.der");
  EXPECT_EQ(cl_VerifyX509(forged.data(), int32_t(forged.size()), &cl_TrustedCaStoreLookup(), &none),
            CL_E_SIGNATURE_MISMATCH);
  EXPECT_EQ(none.GetLength(), 0);

  // The same subject again replaces the CA; an expired certificate and an
  // unknown kind are refused and leave the store as it was.
  ASSERT_EQ(Add(store, CL_CERT_KIND_X509, c.File("ca.der")), CL_OK);
  ASSERT_EQ(io_->Files("trusted").size(), 1u);
  EXPECT_NE("wps://CertTrustedCA/" + io_->Files("trusted")[0], caPath);
  EXPECT_EQ(Add(store, CL_CERT_KIND_X509, c.File("expired.der")), CL_E_EXPIRED);
  EXPECT_EQ(Add(store, 2, c.File("ca.der")), CL_E_INVALID_KIND);
  EXPECT_EQ(store->AddCertificate(CL_CERT_KIND_X509, nullptr, 5), CL_E_MISSING_ARGUMENT);
  EXPECT_EQ(io_->Files("trusted").size(), 1u);

  // WTLS: the CA filed by its subject identifier serves the WTLS check.
  ASSERT_EQ(Add(store, CL_CERT_KIND_WTLS, c.File("w_ca.wtls")), CL_OK);
  const Bytes wleaf = c.File("w_leaf.wtls");
  fwString wpath;
  EXPECT_EQ(cl_VerifyWtls(wleaf.data(), int32_t(wleaf.size()), &cl_TrustedCaStoreLookup(), &wpath), CL_OK);
  EXPECT_NE(std::string(wpath.GetString()).find(".wtls"), std::string::npos);
  EXPECT_EQ(io_->Files("trusted").size(), 2u);
}

TEST_F(CertStores, LookupsRemovalAndFailedWrites) {
  Crafted& c = Crafted::Get();
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  ASSERT_EQ(Add(store, CL_CERT_KIND_X509, c.File("names.der")), CL_OK);
  clTbsCertificate tbs;
  clDerReader reader;
  int32_t consumed = 0;
  const Bytes names = c.File("names.der");
  ASSERT_EQ(reader.ParseCertificate(names.data(), int32_t(names.size()), &tbs, &consumed), CL_OK);

  // A buffer too small: found, an empty text and the needed length.
  char small[10];
  int32_t length = 0;
  ASSERT_EQ(store->FindX509File(tbs.subject, small, sizeof small, &length), 1);
  EXPECT_STREQ(small, "");
  EXPECT_GT(length, 20);
  char path[CL_PATH_BUFFER];
  ASSERT_EQ(store->FindX509File(tbs.subject, path, sizeof path, &length), 1);
  EXPECT_EQ(int32_t(std::strlen(path)), length);
  uint8_t* bytes = nullptr;
  int32_t size = 0;
  ASSERT_EQ(store->ReadFileAlloc(path, &bytes, &size), 1);
  EXPECT_EQ(Bytes(bytes, bytes + size), names);
  fw_Free(bytes);
  EXPECT_EQ(store->GetFileSize(path), int32_t(names.size()));
  uint8_t tiny[4];
  EXPECT_EQ(store->ReadFile(path, tiny, sizeof tiny, &size), 0);
  EXPECT_EQ(size, int32_t(names.size()));

  // Removing by a name under which nothing is filed changes nothing.
  const Bytes before = Index("/TrustedCA.bin");
  clX509Name other;
  other.SetCommonName(reinterpret_cast<const uint8_t*>("nobody"), 6);
  EXPECT_EQ(store->RemoveX509ByName(other), 0);
  EXPECT_EQ(Index("/TrustedCA.bin"), before);

  // A write that fails leaves no partial file and keeps the old certificate.
  io_->failWrites = true;
  EXPECT_EQ(Add(store, CL_CERT_KIND_X509, names), CL_FAIL);
  io_->failWrites = false;
  ASSERT_EQ(io_->Files("trusted").size(), 1u);
  EXPECT_EQ(store->FindX509File(tbs.subject, path, sizeof path, &length), 1);

  EXPECT_EQ(store->RemoveX509ByName(tbs.subject), 1);
  EXPECT_TRUE(io_->Files("trusted").empty());
  EXPECT_EQ(pktest::HexOf(Index("/TrustedCA.bin")), "00000000");
}

TEST_F(CertStores, PublicStoreKeepsOneCertificatePerIssuer) {
  Crafted& c = Crafted::Get();
  clPublicCertFileStore* store = clPublicCertFileStore::GetInstance();
  ASSERT_EQ(Add(store, CL_CERT_KIND_X509, c.File("leaf_sha1.der")), CL_OK);
  ASSERT_EQ(Add(store, CL_CERT_KIND_X509, c.File("leaf_md5.der")), CL_OK);
  ASSERT_EQ(io_->Files("public").size(), 1u);
  const Bytes kept = pktest::ReadFile(io_->Map(("wps://CertPublic/" + io_->Files("public")[0]).c_str()));
  EXPECT_EQ(kept, c.File("leaf_md5.der"));
}

TEST_F(CertStores, StartUpCheckIndexesFilesCopiedInByHand) {
  Crafted& c = Crafted::Get();
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  ASSERT_EQ(Add(store, CL_CERT_KIND_WTLS, c.File("w_ca.wtls")), CL_OK);
  Restart();
  // A CA copied in by hand, and a file that is no certificate.
  pktest::WriteFile(io_->Map("wps://CertTrustedCA/eir_8010.der"), c.File("ca.der"));
  pktest::WriteFile(io_->Map("wps://CertTrustedCA/notes.txt"), {'x'});
  const Bytes leaf = c.File("leaf_sha1.der");
  fwString path;
  EXPECT_EQ(cl_VerifyX509(leaf.data(), int32_t(leaf.size()), &cl_TrustedCaStoreLookup(), &path), CL_OK);
  EXPECT_NE(std::string(path.GetString()).find("eir_8010"), std::string::npos);
  // The index starts with the checksum of the whole listing.
  const Bytes index = Index("/TrustedCA.bin");
  ASSERT_GE(index.size(), 4u);
  std::string listing;
  for (const auto& n : io_->Files("trusted")) listing += n + '\0';
  listing += '\0';
  uint8_t checksum[4];
  cl_ListingChecksum(listing.data(), checksum);
  EXPECT_EQ(Bytes(index.begin(), index.begin() + 4), Bytes(checksum, checksum + 4));
  // Unchanged files: the next start keeps the index as it is.
  Restart();
  ASSERT_NE(clTrustedCaFileStore::GetInstance(), nullptr);
  EXPECT_EQ(Index("/TrustedCA.bin"), index);
}

TEST_F(CertStores, NewFileNamesAreNeverReused) {
  fw_SetTickSource([]() -> uint32_t { return 7; });
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  char path[CL_PATH_BUFFER];
  ASSERT_EQ(store->MakeFileName(CL_CERT_KIND_X509, path, sizeof path), 1);
  EXPECT_STREQ(path, "wps://CertTrustedCA/71.der");
  // 72 exists already: the counter moves on.
  pktest::WriteFile(io_->Map("wps://CertTrustedCA/72.wtls"), {1});
  ASSERT_EQ(store->MakeFileName(CL_CERT_KIND_WTLS, path, sizeof path), 1);
  EXPECT_STREQ(path, "wps://CertTrustedCA/73.wtls");
  EXPECT_EQ(store->MakeFileName(3, path, sizeof path), 0);
  ASSERT_EQ(store->MakeFileName(CL_CERT_KIND_X509, path, sizeof path), 1);
  EXPECT_STREQ(path, "wps://CertTrustedCA/74.der");
  fw_SetTickSource(nullptr);
}

// The default file access goes through the storage's certificate volumes
// (tests/storage has it in a started library). Where the storage makes no
// objects, every file call fails: nothing is found, adding fails and
// leaves nothing.
TEST_F(CertStores, WithoutTheStorageNothingIsFoundAndAddingFails) {
  cl_SetCertStoreIo(nullptr);
  Restart();
  clCertStoreIo* io = cl_CertStoreIo();
  ASSERT_NE(io, io_.get());
  const Bytes ca = Crafted::Get().File("ca.der");
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(Add(store, CL_CERT_KIND_X509, ca), CL_FAIL);
  EXPECT_EQ(io->ListRoot("wps://CertTrustedCA/"), nullptr);
  EXPECT_FALSE(io->Exists("wps://CertTrustedCA/1.der"));
  EXPECT_FALSE(io->WriteNew("wps://CertTrustedCA/1.der", ca.data(), int32_t(ca.size())));
  uint8_t* bytes = reinterpret_cast<uint8_t*>(&bytes);
  int32_t length = -1;
  EXPECT_FALSE(io->ReadWhole("wps://CertTrustedCA/1.der", &bytes, &length));
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(store->GetFileSize("wps://CertTrustedCA/1.der"), 0);
  EXPECT_EQ(store->DeleteFile("wps://CertTrustedCA/1.der"), 0);
  const Bytes leaf = Crafted::Get().File("leaf_sha1.der");
  EXPECT_EQ(cl_VerifyX509(leaf.data(), int32_t(leaf.size()), &cl_TrustedCaStoreLookup(), nullptr), CL_E_NOT_FOUND);
  fw_DeleteFile("/TrustedCA.bin");
}
