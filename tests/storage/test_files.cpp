// The storage's objects and files: component answers, the block arithmetic
// of file contents, seeking, open modes, directories, deletion and the
// information ids.
#include <cstring>
#include <string>
#include <vector>

#include "st_test_util.h"
#include "storage/stTree.h"
#include "storage/stVolume.h"

namespace {

using sttest::EventLog;
using sttest::Pattern;
using sttest::StorageTest;

stFileContent* ContentOf(const char* path) {
  stStorageTree* tree = stStorageTree::PeekInstance();
  stFileNode* node = tree ? tree->Root()->FindFile(path, false, 0) : nullptr;
  return node ? node->Content() : nullptr;
}

TEST_F(StorageTest, ComponentAndObjectAnswers) {
  IBase* obj = reinterpret_cast<IBase*>(1);
  EXPECT_EQ(Component()->CreateInstance(0x4005, &obj), ST_FAIL);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(stStorageTree::PeekInstance(), nullptr);
  IStorageFile* f = NewFile();  // creates the tree and reads the root directory
  ASSERT_NE(f, nullptr);
  ASSERT_NE(stStorageTree::PeekInstance(), nullptr);
  EXPECT_STREQ(stStorageTree::PeekInstance()->Root()->Name(), "wps");

  auto* so = Create<IStorageObject>(CLSID_STORAGE_OBJECT);
  void* out = nullptr;
  EXPECT_EQ(so->QueryInterface(CLSID_STORAGE_SERVICE, &out), 0x80400000u);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(so->QueryInterface(CLSID_STORAGE_OBJECT, &out), 0x40400000u);
  EXPECT_EQ(out, so);
  EXPECT_EQ(so->Reserved6(), ST_FAIL);
  so->Release();

  EXPECT_EQ(f->QueryInterface(CLSID_STORAGE_FILE, &out), 0u);
  char buf[4];
  int32_t n = 0;
  EXPECT_EQ(f->Read(buf, 4, &n), ST_E_NO_VOLUME);
  EXPECT_EQ(f->Close(), ST_E_NO_VOLUME);
  EXPECT_EQ(f->Open("", STG_OPEN_READ), ST_E_BAD_PATH);
  EXPECT_EQ(f->Open(nullptr, STG_OPEN_READ), ST_E_BAD_PATH);
  // No store registered under "STO:Store:Other": no volume is left behind.
  EXPECT_EQ(f->Open("wps://Other/x", STG_OPEN_READ), ST_E_BAD_PATH);
  EXPECT_EQ(stVolumeManager::PeekInstance()->VolumeCount(), 0u);
  // A volume but no file: the file object knows its volume now.
  EXPECT_EQ(f->Open("wps://temp/missing", STG_OPEN_READ), ST_E_NOT_OPENED);
  EXPECT_EQ(f->Read(buf, 4, &n), ST_E_NO_FILE);
  f->Release();

  IStorageService* service = Service();
  EXPECT_EQ(service->AddListener(nullptr, nullptr), ST_FAIL);
  EventLog a, b;
  ASSERT_EQ(service->AddListener(&EventLog::Listener, &a), ST_OK);
  ASSERT_EQ(service->AddListener(&EventLog::Listener, &b), ST_OK);
  EXPECT_EQ(service->FlushAll(), FW_OK);
  EXPECT_EQ(a.Codes(), (std::vector<uint32_t>{STG_EVENT_FLUSH_BEGIN, STG_EVENT_FLUSH_END}));
  EXPECT_EQ(b.Codes(), a.Codes());
  EXPECT_EQ(service->BeginGeneration(), FW_OK);
  EXPECT_EQ(service->EndGeneration(), FW_OK);
}

TEST_F(StorageTest, BlockArithmetic) {
  std::vector<uint8_t> data = Pattern(1000, 1);
  ASSERT_TRUE(Put("wps://temp/f", data));
  ASSERT_TRUE(Put("wps://temp/g", Pattern(1500, 3)));
  ASSERT_EQ(Service()->FlushAll(), FW_OK);
  StopStorage();
  // Loaded from the store, a size S > 0 has S / 500 + 1 blocks: a whole
  // number of blocks carries one empty block.
  IStorageFile* f = NewFile();
  ASSERT_EQ(f->Open("wps://temp/f", STG_OPEN_READ | STG_OPEN_WRITE), ST_OK);
  stFileContent* c = ContentOf("temp/f");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->BlockCount(), 3);
  EXPECT_EQ(c->Slack(), 500);
  EXPECT_EQ(c->Size(), 1000);
  EXPECT_EQ(Access()->Exists("wps://temp/g"), ST_OK);
  EXPECT_EQ(ContentOf("temp/g")->BlockCount(), 4);
  EXPECT_EQ(ContentOf("temp/g")->Slack(), 500);
  uint8_t buf[16];
  int32_t n = -1;
  // Reading at the end fails; five bytes before it, five come and a zero.
  ASSERT_EQ(f->Seek(STG_SEEK_END, 0), ST_OK);
  EXPECT_EQ(f->Read(buf, 10, &n), ST_FAIL);
  ASSERT_EQ(f->Seek(STG_SEEK_SET, 995), ST_OK);
  std::memset(buf, 0xAA, sizeof buf);
  ASSERT_EQ(f->Read(buf, 10, &n), ST_OK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(std::vector<uint8_t>(buf, buf + 5), std::vector<uint8_t>(data.begin() + 995, data.end()));
  EXPECT_EQ(buf[5], 0);
  // More than one block past the last: refused, nothing changes.
  ASSERT_EQ(f->Seek(STG_SEEK_END, 1000), ST_OK);
  EXPECT_EQ(f->Write(buf, 4, &n), ST_FAIL);
  EXPECT_EQ(c->Size(), 1000);
  // At the end: the file grows by exactly what was written.
  ASSERT_EQ(f->Seek(STG_SEEK_END, 0), ST_OK);
  std::vector<uint8_t> more = Pattern(777, 2);
  ASSERT_EQ(f->Write(more.data(), 777, &n), ST_OK);
  EXPECT_EQ(n, 777);
  int32_t size = 0;
  ASSERT_EQ(f->GetSize(&size), ST_OK);
  EXPECT_EQ(size, 1777);
  EXPECT_EQ(c->BlockCount(), 4);
  EXPECT_EQ(c->Slack(), 2000 - 1777);
  // One block past the last is allowed: the gap reads as zeros.
  ASSERT_EQ(f->Seek(STG_SEEK_END, 223 + 100), ST_OK);  // offset 2100, block 4
  ASSERT_EQ(f->Write(buf, 3, &n), ST_OK);
  ASSERT_EQ(f->GetSize(&size), ST_OK);
  EXPECT_EQ(size, 2103);
  ASSERT_EQ(f->Seek(STG_SEEK_SET, 1777), ST_OK);
  std::vector<uint8_t> gap(400);
  ASSERT_EQ(f->Read(gap.data(), 323, &n), ST_OK);
  EXPECT_EQ(n, 323);
  EXPECT_EQ(std::vector<uint8_t>(gap.begin(), gap.begin() + 323), std::vector<uint8_t>(323, 0));
  // Past the end inside that block: the bytes between read as zeros too.
  ASSERT_EQ(f->Seek(STG_SEEK_END, 7), ST_OK);  // offset 2110
  ASSERT_EQ(f->Write(buf, 2, &n), ST_OK);
  ASSERT_EQ(f->Seek(STG_SEEK_SET, 2103), ST_OK);
  ASSERT_EQ(f->Read(gap.data(), 7, &n), ST_OK);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(std::vector<uint8_t>(gap.begin(), gap.begin() + 7), std::vector<uint8_t>(7, 0));
  ASSERT_EQ(f->Close(), ST_OK);
  f->Release();

  std::vector<uint8_t> back;
  ASSERT_TRUE(Get("wps://temp/f", &back));
  ASSERT_EQ(back.size(), 2112u);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  EXPECT_TRUE(std::equal(more.begin(), more.end(), back.begin() + 1000));
}

// A write past the end makes new blocks from memory that other files have
// just given back; every byte it does not write reads as zero.
TEST_F(StorageTest, NewBlocksReadZeroWhereNotWritten) {
  struct Case {
    int32_t size, pastEnd, written;
  } cases[] = {{0, 100, 10}, {0, 499, 1}, {1000, 300, 200}, {700, 350, 500}, {450, 40, 1200}, {500, 0, 3}};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " +" << c.pastEnd << " " << c.written);
    const std::string path = "wps://temp/gap" + std::to_string(i++);
    // Blocks full of 0xFF freed right before the write.
    ASSERT_TRUE(Put("wps://temp/dirty", std::vector<uint8_t>(4000, 0xFF)));
    ASSERT_TRUE(Put("wps://temp/dirty", {}));
    std::vector<uint8_t> head = Pattern(size_t(c.size), 5), tail = Pattern(size_t(c.written), 6);
    ASSERT_TRUE(Put(path, head));
    IStorageFile* f = NewFile();
    ASSERT_EQ(f->Open(path.c_str(), STG_OPEN_READ | STG_OPEN_WRITE), ST_OK);
    ASSERT_EQ(f->Seek(STG_SEEK_END, c.pastEnd), ST_OK);
    int32_t n = 0;
    EXPECT_EQ(f->Write(tail.data(), c.written, &n), ST_OK);
    EXPECT_EQ(n, c.written);
    ASSERT_EQ(f->Close(), ST_OK);
    f->Release();
    std::vector<uint8_t> want = head;
    want.resize(want.size() + size_t(c.pastEnd), 0);
    want.insert(want.end(), tail.begin(), tail.end());
    std::vector<uint8_t> back;
    ASSERT_TRUE(Get(path, &back));
    EXPECT_EQ(back, want);
  }
}

// The new blocks one write fills come in groups of up to eight from one
// allocation; reads, eviction and the store see 500-byte blocks as before.
TEST_F(StorageTest, WrittenBlocksComeInGroups) {
  struct Case {
    std::vector<int32_t> writes;  // sizes of the writes, one after the other
    uint32_t allocations;         // the blocks' own allocations
  } cases[] = {{{10240}, 3},     {{7000, 3240}, 3}, {{1000}, 1},     {{500}, 1},
               {{499, 1, 4000}, 2}, {{1, 1, 1, 1}, 1}, {{4000, 4001}, 3}};
  int i = 0;
  for (const Case& c : cases) {
    const std::string name = "temp/grp" + std::to_string(i++);
    SCOPED_TRACE(name);
    std::vector<uint8_t> want;
    IStorageFile* f = NewFile();
    ASSERT_EQ(f->Open(("wps://" + name).c_str(), 13), ST_OK);
    for (int32_t size : c.writes) {
      std::vector<uint8_t> part = Pattern(size_t(size), uint32_t(want.size() + 7));
      int32_t n = 0;
      ASSERT_EQ(f->Write(part.data(), size, &n), ST_OK);
      ASSERT_EQ(n, size);
      want.insert(want.end(), part.begin(), part.end());
    }
    ASSERT_EQ(f->Close(), ST_OK);
    f->Release();
    stFileContent* content = ContentOf(name.c_str());
    ASSERT_NE(content, nullptr);
    uint32_t owners = 0;
    for (uint32_t b = 0; b < content->BlockCount(); ++b) {
      ASSERT_TRUE(content->IsResident(b)) << b;
      owners += content->SharesAllocation(b) ? 0 : 1;
    }
    EXPECT_EQ(owners, c.allocations);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Get("wps://" + name, &back));
    EXPECT_EQ(back, want);
    // Saved, then every block given back at once: the file reads from its
    // store file.
    ASSERT_EQ(Service()->FlushAll(), FW_OK);
    EXPECT_EQ(content->ReleaseBlocks(), content->BlockCount() * 500u);
    EXPECT_EQ(content->ResidentCount(), 0u);
    ASSERT_TRUE(Get("wps://" + name, &back));
    EXPECT_EQ(back, want);
  }
}

TEST_F(StorageTest, SeekRulesAndModes) {
  ASSERT_TRUE(Put("wps://temp/four", {1, 2, 3, 4}));
  IStorageFile* f = NewFile();
  ASSERT_EQ(f->Open("wps://temp/four", STG_OPEN_READ), ST_OK);
  struct Case {
    int32_t origin, offset, expect;
  } cases[] = {{STG_SEEK_SET, 10, 4}, {STG_SEEK_END, -1, 3}, {STG_SEEK_CUR, -100, 0}, {STG_SEEK_SET, -3, 0},
               {STG_SEEK_SET, 3, 3},  {STG_SEEK_CUR, 5, 4},   {STG_SEEK_END, 9, 13},   {7, 1, 13}};
  for (const Case& c : cases) {
    ASSERT_EQ(f->Seek(c.origin, c.offset), ST_OK);
    int32_t pos = -1;
    ASSERT_EQ(f->Tell(&pos), ST_OK);
    EXPECT_EQ(pos, c.expect) << c.origin << " " << c.offset;
  }
  // Readers are not limited; a second writer is refused, so is CREATE.
  IStorageFile* g = NewFile();
  EXPECT_EQ(g->Open("wps://temp/four", STG_OPEN_READ), ST_OK);
  IStorageFile* w = NewFile();
  ASSERT_EQ(w->Open("wps://temp/four", STG_OPEN_READ | STG_OPEN_APPEND), ST_OK);
  int32_t pos = -1;
  ASSERT_EQ(w->Tell(&pos), ST_OK);
  EXPECT_EQ(pos, 4);  // appending starts at the end
  IStorageFile* w2 = NewFile();
  EXPECT_EQ(w2->Open("wps://temp/four", STG_OPEN_READ | STG_OPEN_WRITE), ST_E_NOT_OPENED);
  EXPECT_EQ(w2->Open("wps://temp/four", 13), ST_E_NOT_OPENED);
  // Writing needs write access.
  uint8_t b = 9;
  int32_t n = 0;
  EXPECT_EQ(g->Write(&b, 1, &n), ST_FAIL);
  ASSERT_EQ(w->Write(&b, 1, &n), ST_OK);
  ASSERT_EQ(w->Close(), ST_OK);
  EXPECT_EQ(w2->Open("wps://temp/four", STG_OPEN_READ | STG_OPEN_WRITE), ST_OK);
  ASSERT_EQ(w2->Close(), ST_OK);
  // A file object held twice stays open on Close.
  g->AddRef();
  EXPECT_EQ(g->Close(), ST_OK);
  int32_t size = 0;
  EXPECT_EQ(g->GetSize(&size), ST_OK);
  EXPECT_EQ(size, 5);
  g->Release();
  EXPECT_EQ(g->Close(), ST_OK);
  EXPECT_EQ(g->GetSize(&size), ST_E_NO_FILE);
  ASSERT_EQ(f->Close(), ST_OK);
  // A file object released while open closes its file.
  IStorageFile* dropped = NewFile();
  ASSERT_EQ(dropped->Open("wps://temp/four", STG_OPEN_READ | STG_OPEN_WRITE), ST_OK);
  dropped->Release();
  ASSERT_EQ(w2->Open("wps://temp/four", STG_OPEN_READ | STG_OPEN_WRITE), ST_OK);
  ASSERT_EQ(w2->Close(), ST_OK);
  EXPECT_EQ(stVolumeManager::PeekInstance()->FindVolume("wps://temp/")->GetOpenCount(), 0);
  // CREATE on a closed file makes it new and empty.
  ASSERT_EQ(f->Open("wps://temp/four", 13), ST_OK);
  ASSERT_EQ(f->GetSize(&size), ST_OK);
  EXPECT_EQ(size, 0);
  f->Close();
  for (IStorageFile* x : {f, g, w, w2}) x->Release();
}

TEST_F(StorageTest, DirectoriesAndPaths) {
  IStorage* s = Access();
  EXPECT_EQ(s->CreateDirectory("wps://temp/a/"), ST_OK);
  EXPECT_EQ(s->CreateDirectory("wps://temp/a/b/"), ST_OK);
  EXPECT_EQ(s->CreateDirectory("wps://temp/a/b/"), ST_FAIL);  // exists
  EXPECT_EQ(s->CreateDirectory("wps://temp/x/y/"), ST_FAIL);  // parent missing
  ASSERT_TRUE(Put("wps://temp/a/file", {1}));
  ASSERT_TRUE(Put("wps://temp/a/b/deep", {2, 3}));
  int32_t count = -1;
  ASSERT_EQ(s->GetEntryCount("wps://temp/a/", &count), ST_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(s->GetEntryCount("wps://temp/nothing/", &count), ST_FAIL);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(s->Delete("wps://temp/a/b/", 0), ST_FAIL);  // not empty
  EXPECT_EQ(s->Delete("wps://temp/a/b/deep", 0), ST_OK);
  EXPECT_EQ(s->Delete("wps://temp/a/b/deep", 0), ST_E_NO_FILE);
  EXPECT_EQ(s->Delete("wps://temp/a/b/", 0), ST_OK);
  ASSERT_EQ(s->GetEntryCount("wps://temp/a/", &count), ST_OK);
  EXPECT_EQ(count, 1);

  // The prefix is exactly "wps:/" in lower case.
  for (const char* bad : {"WPS://temp/a/file", "wps:temp/a/file", "", "temp/a/file"}) {
    EXPECT_EQ(s->Exists(bad), ST_E_BAD_PATH) << bad;
    EXPECT_EQ(s->Delete(bad, 1), ST_E_BAD_PATH) << bad;
    EXPECT_EQ(s->GetEntryCount(bad, &count), ST_E_BAD_PATH) << bad;
  }
  EXPECT_EQ(s->Exists(nullptr), ST_E_BAD_PATH);
  EXPECT_EQ(s->Exists("wps:/temp/a/file"), ST_OK);
  EXPECT_EQ(s->Exists("wps://temp/a/nofile"), ST_FAIL);
  // One slash more after the volume is not the same file, but the same volume.
  EXPECT_EQ(s->Exists("wps://temp//a/file"), ST_FAIL);
  EXPECT_EQ(stVolumeManager::PeekInstance()->VolumeCount(), 1u);
  // The volume named temp also answers temporary/...
  stVolumeManager* vm = stVolumeManager::PeekInstance();
  EXPECT_EQ(vm->FindVolume("wps://temporary/x"), vm->FindVolume("wps://temp/x"));
  // A first directory component of 128 characters finds and makes nothing.
  std::string longDir(128, 'd');
  IStorageFile* f = NewFile();
  EXPECT_EQ(f->Open(("wps://temp/" + longDir + "/x").c_str(), 13), ST_E_NOT_OPENED);
  f->Release();
  std::string okDir(127, 'd');
  EXPECT_EQ(s->CreateDirectory(("wps://temp/" + okDir + "/").c_str()), ST_OK);
  EXPECT_TRUE(Put("wps://temp/" + okDir + "/x", {5}));
  EXPECT_EQ(s->PathControl("wps://temp/a/file", 0), ST_E_NOT_SUPPORTED);
  EXPECT_EQ(s->TwoPathControl("wps://temp/a/file", "wps://temp/b"), ST_E_NOT_SUPPORTED);
  EXPECT_EQ(s->TwoPathControl("wps://temp/a/file", "WPS://temp/b"), ST_E_BAD_PATH);
}

TEST_F(StorageTest, DeleteOpenFiles) {
  IStorage* s = Access();
  ASSERT_TRUE(Put("wps://cache/open", Pattern(2000, 9)));
  IStorageFile* f = NewFile();
  ASSERT_EQ(f->Open("wps://cache/open", STG_OPEN_READ), ST_OK);
  EXPECT_EQ(s->Delete("wps://cache/open", 0), ST_FAIL);
  EXPECT_EQ(s->Delete("wps://cache/open", 1), ST_OK);
  EXPECT_EQ(s->Exists("wps://cache/open"), ST_FAIL);
  // The open stream still reads the removed file until it closes.
  std::vector<uint8_t> buf(2000);
  int32_t n = 0;
  ASSERT_EQ(f->Read(buf.data(), 2000, &n), ST_OK);
  EXPECT_EQ(buf, Pattern(2000, 9));
  EXPECT_EQ(f->Close(), ST_OK);
  f->Release();
  int32_t used = -1;
  ASSERT_EQ(s->GetInfo("wps://cache/x", 12, &used), ST_OK);
  EXPECT_EQ(used, 0);
}

TEST_F(StorageTest, InformationAndAttributes) {
  IStorage* s = Access();
  ASSERT_TRUE(Put("wps://temp/i", {1, 2, 3}));
  int32_t v = -1;
  ASSERT_EQ(s->GetInfo("wps://temp/missing", 0, &v), ST_OK);
  EXPECT_EQ(v, 1);
  ASSERT_EQ(s->GetInfo("wps://temp/i", 0, &v), ST_OK);
  EXPECT_EQ(v, 0);
  uint8_t byte = 0;
  ASSERT_EQ(s->GetInfo("wps://temp/i", 6, &byte), ST_OK);
  EXPECT_EQ(byte, 1);
  EXPECT_EQ(s->SetInfo("wps://temp/i", 9, nullptr, "101"), ST_FAIL);
  EXPECT_EQ(s->SetInfo("wps://temp/i", 9, nullptr, "-1"), ST_FAIL);
  EXPECT_EQ(s->SetInfo("wps://temp/i", 9, nullptr, "100"), ST_OK);
  ASSERT_EQ(s->GetInfo("wps://temp/i", 9, &v), ST_OK);
  EXPECT_EQ(v, 100);
  ASSERT_EQ(s->GetInfo("wps://temp/i", 12, &v), ST_OK);
  EXPECT_EQ(v, 3);
  int32_t quota = 0;
  ASSERT_EQ(s->GetInfo("wps://temp/i", 10, &quota), ST_OK);
  ASSERT_EQ(s->GetInfo("wps://temp/i", 13, &v), ST_OK);
  EXPECT_EQ(v, quota - 3);
  for (int id : {14, 15, 16}) {
    ASSERT_EQ(s->GetInfo("wps://temp/i", id, &v), ST_OK);
    EXPECT_EQ(v, 0);
  }
  // Numeric attributes 1-5 and 7, named attributes by id 8.
  ASSERT_EQ(s->SetInfo("wps://temp/i", 2, nullptr, "4711"), ST_OK);
  ASSERT_EQ(s->GetInfo("wps://temp/i", 2, &v), ST_OK);
  EXPECT_EQ(v, 4711);
  EXPECT_EQ(s->GetInfo("wps://temp/i", 6 + 100, &v), ST_FAIL);
  ASSERT_EQ(s->SetInfo("wps://temp/i", 8, "mime", "text/plain"), ST_OK);
  char text[64] = "mime";
  ASSERT_EQ(s->GetInfo("wps://temp/i", 8, text), ST_OK);
  EXPECT_STREQ(text, "text/plain");
  char other[64] = "none";
  EXPECT_EQ(s->GetInfo("wps://temp/i", 8, other), ST_FAIL);
  EXPECT_EQ(s->GetInfo("wps://temp/missing", 2, &v), ST_FAIL);
  EXPECT_EQ(s->SetFileValue("wps://temp/i", 0x1FF), ST_OK);
  EXPECT_EQ(ContentOf("temp/i")->ValueByte(), 0xFF);
  EXPECT_EQ(s->SetFileValue("wps://temp/missing", 1), ST_FAIL);
  // A path without the volume's name gives a failure.
  EXPECT_EQ(stVolumeManager::PeekInstance()->FindVolume("wps://temp/")->GetInfo("wps://other", 10, &v), ST_FAIL);
}

}  // namespace
