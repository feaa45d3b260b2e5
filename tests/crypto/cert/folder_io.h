// The certificate stores' file access over folders of a test: the two
// storage roots as two folders, the index paths as files beside them.
#pragma once

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crypto/clCertFileStore.h"
#include "framework/fwMemory.h"
#include "crypto/clComponent.h"
#include "framework/fwObject.h"
#include "tests/crypto/cert/cert_test_util.h"
#include "tests/crypto/pk/pk_test_util.h"

namespace certtest {

namespace fs = std::filesystem;
using pktest::Bytes;

// "wps://CertPublic/" and "wps://CertTrustedCA/" as two folders, the index
// paths as files beside them.
class FolderIo final : public clCertStoreIo {
 public:
  explicit FolderIo(const std::string& dir) : m_dir(dir) {
    fs::create_directories(m_dir + "/public");
    fs::create_directories(m_dir + "/trusted");
  }
  std::string Map(const char* path) const {
    const std::string p = path;
    // A path under a root keeps only what follows it, so 7.der under the first root lands in the
    // public folder. The root alone gives the folder itself, which ListRoot relies on.
    for (auto [root, folder] : {std::pair<std::string, std::string>{"wps://CertPublic/", "/public/"},
                                {"wps://CertTrustedCA/", "/trusted/"}})
      if (p.rfind(root, 0) == 0) return m_dir + folder + p.substr(root.size());
    // Anything else counts as an index path. The slash is added only when missing, so
    // /TrustedCA.bin and TrustedCA.bin reach the same file.
    return m_dir + "/index" + (p[0] == '/' ? "" : "/") + p;
  }
  bool ReadWhole(const char* path, uint8_t** bytes, int32_t* length) override {
    *bytes = nullptr;
    *length = 0;
    const std::string f = Map(path);
    if (!fs::is_regular_file(f)) return false;
    Bytes b = pktest::ReadFile(f);
    *length = int32_t(b.size());
    // An empty file is a success with a null buffer and length 0, unlike a missing one, which
    // returns false.
    if (b.empty()) return true;
    *bytes = static_cast<uint8_t*>(fw_Alloc(b.size()));
    std::memcpy(*bytes, b.data(), b.size());
    return true;
  }
  char* ListRoot(const char* root) override {
    const std::string dir = Map(root);
    if (!fs::is_directory(dir)) return nullptr;
    std::string all;
    // The added zero counts in the string's size: a folder holding only 1.der gives seven bytes,
    // five characters, their zero and the closing zero. The order is whatever the file system
    // yields.
    for (auto& e : fs::directory_iterator(dir)) all += e.path().filename().string() + '\0';
    all += '\0';
    char* list = static_cast<char*>(fw_Alloc(all.size()));
    std::memcpy(list, all.data(), all.size());
    return list;
  }
  bool Exists(const char* path) override { return fs::exists(Map(path)); }
  bool WriteNew(const char* path, const uint8_t* bytes, int32_t length) override {
    if (failWrites) {
      pktest::WriteFile(Map(path), Bytes(bytes, bytes + length / 2));  // a short write leaves a partial file
      return false;
    }
    pktest::WriteFile(Map(path), Bytes(bytes, bytes + length));
    return true;
  }
  bool Delete(const char* path) override { return fs::remove(Map(path)); }
  bool ReadIndex(const char* indexPath, uint8_t** bytes, int32_t* length) override {
    return ReadWhole(indexPath, bytes, length);
  }
  bool WriteIndex(const char* indexPath, const uint8_t* bytes, int32_t length) override {
    // The constructor does not make this folder, so ReadIndex returns false until the first index
    // write.
    fs::create_directories(m_dir + "/index");
    pktest::WriteFile(Map(indexPath), length ? Bytes(bytes, bytes + length) : Bytes());
    return true;
  }
  std::vector<std::string> Files(const char* folder) const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(m_dir + "/" + folder)) out.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting gives tests a stable result.
    std::sort(out.begin(), out.end());
    return out;
  }
  // Affects WriteNew alone. Index writes and deletions still succeed, so a store can remove the
  // partial file.
  bool failWrites = false;

 private:
  std::string m_dir;
};

// A test over stores whose roots are folders of the test.
class StoreTest : public CertTest {
 protected:
  void SetUp() override {
    CertTest::SetUp();
    io_ = std::make_unique<FolderIo>(dir_.path());
    cl_SetCertStoreIo(io_.get());
  }
  void TearDown() override {
    // The stores go first, while their file access is still installed. The raw pointer is then
    // cleared before io_ dies with the fixture.
    fw_DestroyComponentObjects(clCrypto::kName);
    cl_SetCertStoreIo(nullptr);
    CertTest::TearDown();
  }

  pktest::TempDir dir_;
  std::unique_ptr<FolderIo> io_;
};

}  // namespace certtest
