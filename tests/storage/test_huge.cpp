// The large-file store behind "wps://HugeStg/": registration, downloads and
// uploads as plain files in the program folder, and names from servers.
#include <cstring>
#include <string>
#include <vector>

#include "library/components/lbComponentTable.h"
#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "middleware/services/mwIniFile.h"
#include "st_test_util.h"
#include "storage/hugestorage/hsHugeStorage.h"

namespace {

using sttest::Pattern;
using sttest::ReadHostFile;
using sttest::StorageTest;
using sttest::WriteHostFile;
using Bytes = std::vector<uint8_t>;

class HugeTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    lb_InstallComponentTable();
    cm_ = fwComponentManager::GetInstance();
    ASSERT_NE(cm_, nullptr);
    *cm_->Registry() = new mwIniFile();
    // The entry function takes the shared block in and hands the component back through the same
    // struct. The registry has to be in place by then, because RegisterClasses writes to it.
    fwInitBlock init{};
    init.sharedBlock = fw_GetSharedContext()->block;
    ASSERT_EQ(hs_ComponentEntry(&init), 1);
    registrar_ = init.component;
    ASSERT_NE(registrar_, nullptr);
    ASSERT_EQ(registrar_->RegisterClasses(cm_->Registry(), "hugestorage"), FW_PORT_OK);
  }
  void TearDown() override {
    // Storage stops while the registrar and the registry still exist; the base class, set up
    // first, is torn down last.
    StopStorage();
    delete registrar_;
    cm_->UnloadIdleComponents();
    *cm_->Registry() = nullptr;
    StorageTest::TearDown();
  }
  // Returns the file even when the open is refused, so the caller owns a reference either way. The
  // check is EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
  IStorageFile* OpenHuge(const std::string& path, fwResult expect = ST_OK) {
    IStorageFile* f = NewFile();
    EXPECT_EQ(f->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_WRITE), expect) << path;
    return f;
  }
  fwComponentManager* cm_ = nullptr;
  fwComponent* registrar_ = nullptr;
};

TEST_F(HugeTest, Registration) {
  fwClassId id = 0;
  ASSERT_EQ(cm_->GetClassIdByName(HS_CLASS_NAME, &id), FW_CM_OK);
  EXPECT_GE(id, 0x40000000u);
  // Local id 0 is also the number CreateInstance accepts further down, while 1 is refused.
  EXPECT_EQ(fw_LocalClassId(id), 0u);
  char module[50] = {};
  ASSERT_TRUE(fw_Succeeded(fw_GetComponentModule(cm_->Registry(), fw_ClassBlock(id), module)));
  EXPECT_STREQ(module, "hugestorage");
  // Registering again keeps the class on the same block.
  EXPECT_EQ(registrar_->RegisterClasses(cm_->Registry(), "hugestorage"), FW_PORT_OK);
  fwClassId again = 0;
  ASSERT_EQ(cm_->GetClassIdByName(HS_CLASS_NAME, &again), FW_CM_OK);
  EXPECT_EQ(again, id);
  EXPECT_EQ(registrar_->UnregisterClasses(cm_->Registry()), FW_PORT_OK);
  // Starts as a non-null dummy, so the null check below proves that a failed creation clears the
  // pointer.
  IBase* obj = reinterpret_cast<IBase*>(1);
  EXPECT_EQ(registrar_->CreateInstance(1, &obj), HS_FAIL);
  EXPECT_EQ(obj, nullptr);
  // Creation still works after UnregisterClasses: the component is asked directly by local id,
  // without a registry lookup.
  ASSERT_EQ(registrar_->CreateInstance(0, &obj), FW_PORT_OK);
  ASSERT_NE(obj, nullptr);
  delete obj;
  EXPECT_EQ(hs_ComponentEntry(nullptr), 0);
  EXPECT_EQ(st_ComponentEntry(nullptr), 0);

  // The storage component registers its class block.
  ASSERT_TRUE(fw_Succeeded(Component()->RegisterClasses(cm_->Registry(), "storage")));
  ASSERT_TRUE(fw_Succeeded(fw_GetComponentModule(cm_->Registry(), 0x4000, module)));
  EXPECT_STREQ(module, "storage");
  Component()->UnregisterClasses(cm_->Registry());
  EXPECT_FALSE(fw_Succeeded(fw_GetComponentModule(cm_->Registry(), 0x4000, module)));
}

TEST_F(HugeTest, DownloadsAreRealFiles) {
  Bytes first = Pattern(300, 1);
  WriteHostFile(program_ / "a.bin", first);
  IStorageFile* f = OpenHuge("wps://HugeStg/Download/a.bin");
  int32_t size = 0;
  ASSERT_EQ(f->GetSize(&size), HS_OK);
  EXPECT_EQ(size, 300);
  ASSERT_EQ(f->Seek(STG_SEEK_END, 0), HS_OK);
  // A different pattern from the first 300 bytes, so the two parts can be told apart; 300 + 100
  // gives the 400 expected below.
  Bytes more = Pattern(100, 2);
  int32_t n = 0;
  ASSERT_EQ(f->Write(more.data(), 100, &n), HS_OK);
  EXPECT_EQ(n, 100);
  ASSERT_EQ(f->GetSize(&size), HS_OK);
  EXPECT_EQ(size, 400);
  // Reading back what the file holds now.
  ASSERT_EQ(f->Seek(STG_SEEK_SET, 290), HS_OK);
  // The 50 bytes from 290 cross the old end at 300: 10 come from the original content and 40 from
  // the bytes just appended.
  Bytes buf(50);
  ASSERT_EQ(f->Read(buf.data(), 50, &n), HS_OK);
  ASSERT_EQ(n, 50);
  EXPECT_TRUE(std::equal(first.begin() + 290, first.end(), buf.begin()));
  EXPECT_TRUE(std::equal(more.begin(), more.begin() + 40, buf.begin() + 10));
  // Seeking is clamped to the file.
  int32_t pos = -1;
  // 400 + 10 would be 410 and stays at 400; -5 from the start becomes 0. Both seeks still answer
  // HS_OK.
  ASSERT_EQ(f->Seek(STG_SEEK_END, 10), HS_OK);
  ASSERT_EQ(f->Tell(&pos), HS_OK);
  EXPECT_EQ(pos, 400);
  ASSERT_EQ(f->Seek(STG_SEEK_SET, -5), HS_OK);
  ASSERT_EQ(f->Tell(&pos), HS_OK);
  EXPECT_EQ(pos, 0);
  // Writing in the middle overwrites there.
  ASSERT_EQ(f->Seek(STG_SEEK_SET, 10), HS_OK);
  ASSERT_EQ(f->Write("XYZ", 3, &n), HS_OK);
  EXPECT_EQ(f->StreamControl(0), HS_OK);
  ASSERT_EQ(f->Close(), HS_OK);
  f->Release();
  Bytes expect = first;
  expect.insert(expect.end(), more.begin(), more.end());
  // The three bytes replace offsets 10 to 12, so the length stays 400.
  std::memcpy(expect.data() + 10, "XYZ", 3);
  EXPECT_EQ(ReadHostFile(program_ / "a.bin"), expect);

  // A download of a missing file has no size until it is written; the
  // write creates the file.
  f = OpenHuge("wps://HugeStg/Download/new.bin");
  EXPECT_EQ(f->GetSize(&size), HS_FAIL);
  // Reading a file that does not exist yet succeeds with zero bytes, so only GetSize tells it from
  // an empty one.
  ASSERT_EQ(f->Read(buf.data(), 10, &n), HS_OK);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(f->Write(more.data(), 100, &n), HS_OK);
  ASSERT_EQ(f->GetSize(&size), HS_OK);
  EXPECT_EQ(size, 100);
  ASSERT_EQ(f->Close(), HS_OK);
  f->Release();
  EXPECT_EQ(ReadHostFile(program_ / "new.bin"), more);
  // The names are matched without regard to case, as the device did.
  f = OpenHuge("wps://HugeStg/Download/NEW.BIN");
  ASSERT_EQ(f->GetSize(&size), HS_OK);
  EXPECT_EQ(size, 100);
  f->Close();
  f->Release();
}

TEST_F(HugeTest, UploadsAreReadOnly) {
  Bytes content = Pattern(5000, 3);
  WriteHostFile(program_ / "up.dat", content);
  IStorageFile* f = OpenHuge("wps://HugeStg/Upload/up.dat");
  int32_t size = 0;
  ASSERT_EQ(f->GetSize(&size), HS_OK);
  EXPECT_EQ(size, 5000);
  // Larger than the file by 1000 bytes: the read is cut to 5000 and still counts as success.
  Bytes buf(6000);
  int32_t n = 0;
  ASSERT_EQ(f->Read(buf.data(), 6000, &n), HS_OK);
  EXPECT_EQ(n, 5000);
  EXPECT_TRUE(std::equal(content.begin(), content.end(), buf.begin()));
  ASSERT_EQ(f->Seek(STG_SEEK_SET, 4990), HS_OK);
  int32_t pos = 0;
  ASSERT_EQ(f->Tell(&pos), HS_OK);
  EXPECT_EQ(pos, 4990);
  EXPECT_EQ(f->Write("x", 1, &n), HS_FAIL);
  // n held 5000 from the read, so 0 shows that the refused write sets the count.
  EXPECT_EQ(n, 0);
  ASSERT_EQ(f->Close(), HS_OK);
  f->Release();
  EXPECT_EQ(ReadHostFile(program_ / "up.dat"), content);
  // A missing upload does not open (and is not created).
  f = OpenHuge("wps://HugeStg/Upload/none.dat", ST_E_NOT_OPENED);
  f->Release();
  EXPECT_FALSE(sttest::fs::exists(program_ / "none.dat"));
}

TEST_F(HugeTest, ServerNamesStayInTheFolder) {
  // Decoys above the program folder; if a name climbed out and were written, their three bytes
  // would change.
  Bytes outside = {1, 2, 3};
  WriteHostFile(root_ / "victim.txt", outside);
  WriteHostFile(root_ / "Program Files" / "victim.txt", outside);
  // Covers parent steps with either slash, subfolders, a drive prefix, dot names, an empty name
  // and an unknown folder.
  const char* bad[] = {
      "wps://HugeStg/Download/../victim.txt",
      "wps://HugeStg/Download/..\\victim.txt",
      "wps://HugeStg/Download/../../victim.txt",
      "wps://HugeStg/Download/sub/x.bin",
      "wps://HugeStg/Download/\\victim.txt",
      "wps://HugeStg/Download/C:victim.txt",
      "wps://HugeStg/Download/..",
      "wps://HugeStg/Download/.",
      "wps://HugeStg/Download/",
      "wps://HugeStg/Upload/../victim.txt",
      "wps://HugeStg/Other/x",
      "wps:/HugeStg/Download/x",  // one slash: "Download/" is not where it must be
  };
  for (const char* path : bad) {
    IStorageFile* f = OpenHuge(path, ST_E_NOT_OPENED);
    int32_t n = 0;
    // Writing after the refused open checks that the object holds no file, not just that Open
    // reported an error.
    EXPECT_EQ(f->Write("evil", 4, &n), ST_E_NO_FILE) << path;
    f->Release();
  }
  // One character more than the 1014 passed to hs_ResolveName below. It has no dots or separators,
  // so length is the only reason to refuse it.
  std::string tooLong(1015, 'n');
  IStorageFile* f = OpenHuge("wps://HugeStg/Download/" + tooLong, ST_E_NOT_OPENED);
  f->Release();
  EXPECT_EQ(ReadHostFile(root_ / "victim.txt"), outside);
  EXPECT_EQ(ReadHostFile(root_ / "Program Files" / "victim.txt"), outside);
  // "x" is the last part of two refused paths and "sub" the folder of another; neither may appear.
  EXPECT_FALSE(sttest::fs::exists(program_ / "x"));
  EXPECT_FALSE(sttest::fs::exists(program_ / "sub"));
  // A space in a name is allowed. The result is the caller's to free with fw_Free, and strstr
  // leaves open what precedes the name.
  char* ok = hs_ResolveName("plain name.bin", 1014);
  ASSERT_NE(ok, nullptr);
  EXPECT_NE(std::strstr(ok, "plain name.bin"), nullptr);
  fw_Free(ok);
}

TEST_F(HugeTest, PathOperationsThroughIStorage) {
  IStorage* s = Access();
  EXPECT_EQ(s->CreateDirectory("wps://HugeStg/Download/d/"), HS_OK);
  EXPECT_EQ(s->Delete("wps://HugeStg/Download/a", 0), HS_OK);
  int32_t count = 7;
  EXPECT_EQ(s->GetEntryCount("wps://HugeStg/Download/", &count), HS_OK);
  // Exists cannot be used to probe for a download; opening it and asking GetSize can.
  EXPECT_EQ(s->Exists("wps://HugeStg/Download/a"), ST_E_NOT_SUPPORTED);
  EXPECT_EQ(s->SetFileValue("wps://HugeStg/Download/a", 1), ST_E_NOT_SUPPORTED);
  EXPECT_EQ(s->TwoPathControl("wps://temp/a", "wps://HugeStg/b"), HS_OK);
  // Flushing or purging has nothing to do for it.
  EXPECT_EQ(Service()->Flush("wps://HugeStg/x"), FW_OK);
  // The calls named several HugeStg paths, yet the count stays at two: volumes are not added per
  // path.
  EXPECT_EQ(stVolumeManager::PeekInstance()->VolumeCount(), 2u);
}

}  // namespace
