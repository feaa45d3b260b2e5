/*
 * Checks mwFile over its two backings: names under ramstorage/ live in memory and are shared by
 * their openers, while other names reach files below the device root. The result code tells which
 * backing answered, 0x40360100 for memory and 0x40300000 for the platform file. FileObj keeps the
 * file object alive for a test's scope, and the tests then drive open, write, seek, read and close
 * through it. The platform test must set a device root and create the program folder before it
 * opens anything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "framework/fwMemory.h"
#include "middleware/services/mwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

namespace fs = std::filesystem;

namespace {

struct FileObj {
  FileObj() { f = new mwFile(); f->AddRef(); }
  ~FileObj() { f->Release(); }
  mwFile* operator->() { return f; }
  mwFile* f;
};

// Two objects open one memory file, so a write or seek through one shows in the other's position.
TEST(MemoryFile, SharedPositionAndLifetime) {
  FileObj a, b;
  ASSERT_EQ(a->Open("ramstorage/Data.bin", "w+b"), 0x40360100u);
  ASSERT_EQ(b->Open("/ramstorage/data.BIN", "r"), 0x40360100u);  // same file, any case
  uint32_t n = 0;
  char buf[32] = {};
  EXPECT_EQ(b->Read(buf, 4, &n), 0x80300000u);  // never written
  EXPECT_EQ(a->Write("12345678", 8, &n), 0x40360100u);
  EXPECT_EQ(n, 8u);
  int32_t pos = -1;
  EXPECT_EQ(b->Tell(&pos), 0x40360100u);
  EXPECT_EQ(pos, 8);  // one position for all openers
  // Origin 1 counts from the start. The ten bytes then replace "678" from offset 5 and grow the
  // file to 5 + 10 = 15.
  EXPECT_EQ(b->Seek(1, 5), 0x40360100u);
  EXPECT_EQ(a->Write("abcdefghij", 10, &n), 0x40360100u);
  a->Seek(2, 0);
  a->Tell(&pos);
  EXPECT_EQ(pos, 15);
  a->Seek(1, 0);
  EXPECT_EQ(a->Read(buf, sizeof buf, &n), 0x40360100u);
  EXPECT_EQ(std::string(buf, n), "12345abcdefghij");
  // Reading at the end of a file with content succeeds with a count of 0, unlike the failing read
  // of the file that was never written.
  EXPECT_EQ(a->Read(buf, sizeof buf, &n), 0x40360100u);
  EXPECT_EQ(n, 0u);
  // The rows build on each other. With length 15, 2 counts from the end, 1 from the start and 0
  // from the current position. Results are clamped to 0..15, and the unknown origin 7 leaves the
  // position at 4.
  struct { int origin; int32_t offset; int32_t expect; } seeks[] = {
      {2, 0, 15}, {2, -5, 10}, {2, 3, 15}, {1, -3, 0}, {0, 4, 4}, {7, 1, 4},
  };
  for (auto& s : seeks) {
    EXPECT_EQ(a->Seek(s.origin, s.offset), 0x40360100u);
    a->Tell(&pos);
    EXPECT_EQ(pos, s.expect) << s.origin << " " << s.offset;
  }
  EXPECT_EQ(a->Close(), 0x40360100u);
  EXPECT_EQ(b->Close(), 0x40360100u);
  // Gone with its last opener.
  ASSERT_EQ(a->Open("ramstorage/data.bin", "r"), 0x40360100u);
  EXPECT_EQ(a->Read(buf, 4, &n), 0x80300000u);
  void* out = nullptr;
  EXPECT_EQ(a->QueryInterface(4111, &out), 0x80320101u);
  EXPECT_EQ(a->QueryInterface(4112, &out), 0x40360100u);
  EXPECT_EQ(out, a.f);
}

// Only the lower-case prefix selects memory, although the name after it matches in any case.
TEST(PlatformFile, UpperCasePrefixIsAPlatformPath) {
  fs::path root = fs::temp_directory_path() / ("corvane-file-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root);
  Corvane_SetDeviceRoot(root.c_str());
  std::string folder;
  ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
  fs::create_directories(fs::path(folder) / "RAMSTORAGE");
  FileObj f;
  EXPECT_EQ(f->Open("/RAMSTORAGE/x.txt", "wb"), 0x40300000u);
  uint32_t n = 0;
  EXPECT_EQ(f->Write("hi", 2, &n), 0x40300000u);
  EXPECT_EQ(f->Close(), 0x40300000u);
  EXPECT_TRUE(fs::exists(fs::path(folder) / "RAMSTORAGE" / "x.txt"));
  EXPECT_EQ(f->Close(), 0x80320100u);  // nothing open
  EXPECT_EQ(f->Open("", "r"), 0x80000000u);
  fs::remove_all(root);
}

// A whole file in one zero-ended block: memory files and platform files
// alike; a missing or empty file gives no block.
TEST(MemoryFile, ReadWholeFileGivesAZeroEndedBlock) {
  FileObj writer;
  ASSERT_EQ(writer->Open("ramstorage/whole.txt", "w+b"), MW_OK);
  uint32_t n = 0;
  std::string content = "line one\r\nline two";
  ASSERT_EQ(writer->Write(content.data(), uint32_t(content.size()), &n), MW_OK);
  writer->Seek(MW_SEEK_START, 3);  // the read starts at the beginning all the same
  // Preset to 99 so that the zero expected for a missing file must have been written by the call.
  size_t length = 99;
  char* block = mwFile::ReadWholeFile("ramstorage/whole.txt", &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, content.size());
  EXPECT_EQ(std::string(block, length), content);
  EXPECT_EQ(block[length], 0);
  // The block belongs to the caller and goes back through fw_Free.
  fw_Free(block);

  length = 99;
  EXPECT_EQ(mwFile::ReadWholeFile("ramstorage/none.txt", &length), nullptr);  // opens empty
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(mwFile::ReadWholeFile("/no/such/folder/file.txt", &length), nullptr);
  EXPECT_EQ(length, 0u);
}

}  // namespace
