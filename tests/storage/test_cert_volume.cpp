// The certificate volumes: "wps://CertTrustedCA/" and "wps://CertPublic/"
// over the program folder's "security/certtrustedca" and
// "security/certpublic", with reading, creating anew, sizes, deletion, the
// sorted name list, and the refusal of names that are not one component.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "storage/stCertVolume.h"
#include "tests/storage/st_test_util.h"

namespace {

using sttest::fs::path;

class CertVolume : public sttest::StorageTest {
 protected:
  path Trusted() const { return program_ / "security" / "certtrustedca"; }
  path Public() const { return program_ / "security" / "certpublic"; }
  // The names the volume lists, or "<none>" when it leaves the word alone.
  std::vector<std::string> List(const char* dir, fwResult* result = nullptr) {
    char* sentinel = reinterpret_cast<char*>(this);
    char* list = sentinel;
    const fwResult r = Access()->PathControl(dir, reinterpret_cast<uintptr_t>(&list));
    if (result) *result = r;
    if (list == sentinel) return {"<none>"};
    std::vector<std::string> names;
    for (const char* p = list; *p; p += std::strlen(p) + 1) names.emplace_back(p);
    fw_Free(list);
    return names;
  }
};

TEST_F(CertVolume, FilesAreFlatPlainFilesOfTheProgramFolder) {
  const std::vector<uint8_t> ca = sttest::Pattern(1500, 7);
  ASSERT_TRUE(Put("wps://CertTrustedCA/eir_8010.der", ca, STG_OPEN_WRITE | STG_OPEN_CREATE));
  EXPECT_EQ(sttest::ReadHostFile(Trusted() / "eir_8010.der"), ca);
  // Mode 6 replaces a longer file whole.
  const std::vector<uint8_t> shorter = sttest::Pattern(40, 8);
  ASSERT_TRUE(Put("wps://CertTrustedCA/eir_8010.der", shorter, STG_OPEN_WRITE | STG_OPEN_CREATE));
  EXPECT_EQ(sttest::ReadHostFile(Trusted() / "eir_8010.der"), shorter);
  std::vector<uint8_t> back;
  ASSERT_TRUE(Get("wps://CertTrustedCA/eir_8010.der", &back));
  EXPECT_EQ(back, shorter);

  // A file copied in by hand is read through the volume, with its size.
  sttest::fs::create_directories(Public());
  sttest::WriteHostFile(Public() / "12.der", ca);
  IStorageFile* f = NewFile();
  ASSERT_EQ(f->Open("wps://CertPublic/12.der", STG_OPEN_READ), ST_OK);
  int32_t size = -1;
  EXPECT_EQ(f->GetSize(&size), ST_OK);
  EXPECT_EQ(size, 1500);
  std::vector<uint8_t> part(100);
  int32_t n = 0;
  EXPECT_EQ(f->Read(part.data(), 100, &n), ST_OK);
  EXPECT_EQ(n, 100);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), ca.begin()));
  EXPECT_EQ(f->GetSize(&size), ST_OK);  // the size leaves the position alone
  EXPECT_EQ(f->Read(part.data(), 100, &n), ST_OK);
  EXPECT_TRUE(std::equal(part.begin(), part.end(), ca.begin() + 100));
  // Opened for reading, it is not written.
  EXPECT_FALSE(fw_Succeeded(f->Write(part.data(), 10, &n)));
  EXPECT_EQ(f->Close(), ST_OK);
  f->Release();

  // Both volumes are the third kind, neither a plug-in nor a system folder.
  stVolumeManager* vm = stVolumeManager::PeekInstance();
  ASSERT_NE(vm, nullptr);
  EXPECT_NE(dynamic_cast<stCertVolume*>(vm->FindVolume("wps://CertTrustedCA/x")), nullptr);
  EXPECT_NE(dynamic_cast<stCertVolume*>(vm->FindVolume("wps://CertPublic/x")), nullptr);
  EXPECT_STREQ(vm->FindVolume("wps://CertPublic/x")->GetName(), "CertPublic");
  // No registry entry is made for them.
  EXPECT_FALSE(sttest::fs::exists(program_ / "clsid.ini") &&
               [&] {
                 auto b = sttest::ReadHostFile(program_ / "clsid.ini");
                 return std::string(b.begin(), b.end()).find("Cert") != std::string::npos;
               }());
}

TEST_F(CertVolume, DeletesAndListsSortedNames) {
  // The platform folds case (as the device does): "Z.der" and "z.der" would
  // be one file; bytewise, capitals sort first.
  for (const char* name : {"b.der", "a.der", "Z.der", "eir_8144.der", "10.wtls", "1.der"})
    ASSERT_TRUE(Put(std::string("wps://CertTrustedCA/") + name, sttest::Pattern(10, 1), 6)) << name;
  sttest::fs::create_directories(Trusted() / "sub");  // folders are not listed
  fwResult r = 0;
  EXPECT_EQ(List("wps://CertTrustedCA/", &r),
            (std::vector<std::string>{"1.der", "10.wtls", "Z.der", "a.der", "b.der", "eir_8144.der"}));
  EXPECT_EQ(r, ST_OK);
  int32_t count = 0;
  EXPECT_EQ(Access()->GetEntryCount("wps://CertTrustedCA/", &count), ST_OK);
  EXPECT_EQ(count, 6);

  const fwResult del = Access()->Delete("wps://CertTrustedCA/Z.der", 0);
  EXPECT_TRUE(del & 0x40000000u);
  EXPECT_FALSE(sttest::fs::exists(Trusted() / "Z.der"));
  EXPECT_TRUE(Access()->Delete("wps://CertTrustedCA/Z.der", 0) & 0x80000000u);  // gone already
  EXPECT_EQ(Access()->Exists("wps://CertTrustedCA/a.der"), ST_OK);
  EXPECT_TRUE(Access()->Exists("wps://CertTrustedCA/Z.der") & 0x80000000u);
  EXPECT_EQ(List("wps://CertTrustedCA"),
            (std::vector<std::string>{"1.der", "10.wtls", "a.der", "b.der", "eir_8144.der"}));

  // An empty folder lists as the empty name alone; a missing one cannot be
  // listed and the word stays.
  sttest::fs::create_directories(Public());
  EXPECT_EQ(List("wps://CertPublic/"), std::vector<std::string>{});
  sttest::fs::remove_all(Public());
  EXPECT_EQ(List("wps://CertPublic/", &r), std::vector<std::string>{"<none>"});
  EXPECT_TRUE(r & 0x80000000u);
}

// Names that are not one component of the flat folder are refused by every
// operation; nothing outside the folder is reached.
TEST_F(CertVolume, NamesAreOneComponent) {
  sttest::fs::create_directories(Trusted() / "sub");
  sttest::WriteHostFile(program_ / "security" / "outside.der", sttest::Pattern(20, 2));
  sttest::WriteHostFile(Trusted() / "sub" / "inner.der", sttest::Pattern(20, 3));
  const char* bad[] = {
      "wps://CertTrustedCA/../outside.der", "wps://CertTrustedCA/..",  "wps://CertTrustedCA/.",
      "wps://CertTrustedCA/sub/inner.der",  "wps://CertTrustedCA/sub\\inner.der",
      "wps://CertTrustedCA/a:b",            "wps://CertTrustedCA/",    "wps://CertTrustedCA//x.der",
      "wps://CertPublic/../certtrustedca/sub",
  };
  for (const char* p : bad) {
    IStorageFile* f = NewFile();
    EXPECT_TRUE(f->Open(p, STG_OPEN_READ) & 0x80000000u) << p;
    EXPECT_TRUE(f->Open(p, 6) & 0x80000000u) << p;
    f->Release();
    EXPECT_TRUE(Access()->Delete(p, 0) & 0x80000000u) << p;
  }
  EXPECT_TRUE(sttest::fs::exists(program_ / "security" / "outside.der"));
  EXPECT_TRUE(sttest::fs::exists(Trusted() / "sub" / "inner.der"));
  EXPECT_TRUE(sttest::fs::is_directory(Trusted() / "sub"));
  // A name of 200 bytes is taken, one of 201 is not.
  EXPECT_TRUE(Put("wps://CertTrustedCA/" + std::string(200, 'n'), {1, 2}, 6));
  EXPECT_FALSE(Put("wps://CertTrustedCA/" + std::string(201, 'n'), {1, 2}, 6));
  // Only reading and creating anew; a file name is no directory to list.
  IStorageFile* f = NewFile();
  EXPECT_TRUE(f->Open("wps://CertTrustedCA/new.der", STG_OPEN_WRITE | STG_OPEN_CREATE | STG_OPEN_APPEND) &
              0x80000000u);
  f->Release();
  char* list = nullptr;
  EXPECT_TRUE(Access()->PathControl("wps://CertTrustedCA/x.der", reinterpret_cast<uintptr_t>(&list)) & 0x80000000u);
  EXPECT_EQ(list, nullptr);
  // A name that only begins like a root is not a certificate volume.
  EXPECT_EQ(st_CertVolumeFolder("CertPublicX/a"), nullptr);
  EXPECT_STREQ(st_CertVolumeFolder("CertPublic/a"), "/security/certpublic/");
  EXPECT_STREQ(st_CertVolumeFolder("/CertTrustedCA/"), "/security/certtrustedca/");
}

}  // namespace
