// The certificate stores of the crypto component over the storage's
// certificate volumes in a started library: CAs copied in by hand and added
// through the store land in the program folder's "security/certtrustedca",
// serve the issuer check with their storage path, and survive an unload of
// the stores; and the store keeps its pace with 150 CAs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crypto/clCertFileStore.h"
#include "crypto/clCertVerifier.h"
#include "crypto/clComponent.h"
#include "crypto/clDer.h"
#include "framework/fwString.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "tests/storage/st_test_util.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr int kCas = 150;

// The generated CAs (ca0.der .. ca149.der, leaf10.der, leaf11.der), made
// once per run.
const fs::path& Generated() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("corvane-cas-" + std::to_string(::getpid()));
    fs::remove_all(d);
    const std::string command = "/usr/bin/python3 " CORVANE_SOURCE_DIR "/tests/storage/make_cas.py " + d.string() +
                                " " + std::to_string(kCas) + " --leaf-of 10 --leaf-of 11";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return d;
  }();
  return dir;
}
struct RemoveGenerated {
  ~RemoveGenerated() {
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("corvane-cas-" + std::to_string(::getpid())), ec);
  }
} g_removeGenerated;

Bytes Ca(int n) { return sttest::ReadHostFile(Generated() / ("ca" + std::to_string(n) + ".der")); }
Bytes Leaf(int n) { return sttest::ReadHostFile(Generated() / ("leaf" + std::to_string(n) + ".der")); }

class CertStoresOverStorage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(Generated().empty());
    engine_ = std::make_unique<engine::Engine>();
    ASSERT_TRUE(engine_->started());
    fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    program_ = folder;
    // The device's layout.
    fs::create_directories(Trusted());
    fs::create_directories(program_ / "security" / "certpublic");
  }
  void TearDown() override {
    fw_DestroyComponentObjects(clCrypto::kName);
    engine_.reset();
  }
  fs::path Trusted() const { return program_ / "security" / "certtrustedca"; }
  // The stores as a new start of the component finds them.
  void Unload() { fw_DestroyComponentObjects(clCrypto::kName); }
  fwResult Verify(const Bytes& leaf, std::string* path) {
    fwString p;
    const fwResult r = cl_VerifyX509(leaf.data(), int32_t(leaf.size()), &cl_TrustedCaStoreLookup(), &p);
    if (path) *path = p.GetString() ? p.GetString() : "";
    return r;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(Trusted())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<engine::Engine> engine_;
  fs::path program_;
};

TEST_F(CertStoresOverStorage, CasByHandAndThroughTheStoreServeTheIssuerCheck) {
  sttest::WriteHostFile(Trusted() / "eir_8010.der", Ca(10));
  std::string path;
  EXPECT_EQ(Verify(Leaf(10), &path), CL_OK);
  EXPECT_EQ(path, "wps://CertTrustedCA/eir_8010.der");
  EXPECT_EQ(Verify(Leaf(11), nullptr), CL_E_NOT_FOUND);

  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  ASSERT_NE(store, nullptr);
  const Bytes ca11 = Ca(11);
  ASSERT_EQ(store->AddCertificate(CL_CERT_KIND_X509, ca11.data(), int32_t(ca11.size())), CL_OK);
  const std::vector<std::string> files = Files();
  ASSERT_EQ(files.size(), 2u);
  const std::string added = files[0] == "eir_8010.der" ? files[1] : files[0];
  EXPECT_EQ(sttest::ReadHostFile(Trusted() / added), ca11);
  EXPECT_EQ(Verify(Leaf(11), &path), CL_OK);
  EXPECT_EQ(path, "wps://CertTrustedCA/" + added);
  EXPECT_EQ(store->GetFileSize(path.c_str()), int32_t(ca11.size()));

  // The index stays with an unload; a CA copied in meanwhile is indexed at
  // the next start.
  Unload();
  sttest::WriteHostFile(Trusted() / "eir_8012.der", Ca(12));
  store = clTrustedCaFileStore::GetInstance();
  ASSERT_NE(store, nullptr);
  clTbsCertificate tbs;
  clDerReader reader;
  int32_t consumed = 0;
  const Bytes ca12 = Ca(12);
  ASSERT_TRUE(fw_Succeeded(reader.ParseCertificate(ca12.data(), int32_t(ca12.size()), &tbs, &consumed)));
  char found[80] = {};
  int32_t length = 0;
  EXPECT_EQ(store->FindX509File(tbs.subject, found, sizeof found, &length), 1);
  EXPECT_STREQ(found, "wps://CertTrustedCA/eir_8012.der");
  EXPECT_EQ(Verify(Leaf(11), &path), CL_OK);

  // Deleting through the store removes the file and its entry.
  EXPECT_EQ(store->DeleteFile("wps://CertTrustedCA/eir_8010.der"), 1);
  EXPECT_FALSE(fs::exists(Trusted() / "eir_8010.der"));
  EXPECT_EQ(Verify(Leaf(10), nullptr), CL_E_NOT_FOUND);
  // A name of more than one component is refused by the volume.
  EXPECT_EQ(store->GetFileSize("wps://CertTrustedCA/../certtrustedca/eir_8012.der"), 0);
}

template <class Fn>
double MedianSeconds(int runs, Fn fn) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// 150 CAs: a rebuild of the index in under 0.5 s and a lookup by name in
// under 2 ms. Both are the median of several runs, so that one run slowed
// by a loaded machine (the CI has two cores) does not fail the test; the
// bounds themselves are the targets, several times what an idle machine
// takes (see the printed times).
TEST_F(CertStoresOverStorage, RebuildAndLookupWithOneHundredFiftyCas) {
#if defined(CORVANE_SANITIZED)
  const double slack = 10;  // the sanitizer build checks the work, not the times
#else
  const double slack = 1;
#endif
  for (int n = 0; n < kCas; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "eir_%04d.der", 8000 + n);
    sttest::WriteHostFile(Trusted() / name, Ca(n));
  }
  clTrustedCaFileStore* store = clTrustedCaFileStore::GetInstance();
  ASSERT_NE(store, nullptr);
  int rebuilt = 0;
  const double rebuild = MedianSeconds(5, [&] { rebuilt += store->RebuildIndex(); });
  EXPECT_EQ(rebuilt, 5);
  EXPECT_LT(rebuild, 0.5 * slack);

  // The last CA of the index: the lookup walks all records before it.
  const Bytes last = Ca(kCas - 1);
  clTbsCertificate tbs;
  clDerReader reader;
  int32_t consumed = 0;
  ASSERT_TRUE(fw_Succeeded(reader.ParseCertificate(last.data(), int32_t(last.size()), &tbs, &consumed)));
  char found[80] = {};
  int32_t length = 0;
  int hits = 0;
  const double lookup = MedianSeconds(21, [&] { hits += store->FindX509File(tbs.subject, found, sizeof found, &length); });
  EXPECT_EQ(hits, 21);
  EXPECT_STREQ(found, "wps://CertTrustedCA/eir_8149.der");
  EXPECT_LT(lookup, 0.002 * slack);
  std::printf("rebuild of %d CAs: %.1f ms, lookup: %.3f ms (medians)\n", kCas, rebuild * 1e3, lookup * 1e3);

  std::string path;
  EXPECT_EQ(Verify(Leaf(10), &path), CL_OK);
  EXPECT_EQ(path, "wps://CertTrustedCA/eir_8010.der");
}

}  // namespace
