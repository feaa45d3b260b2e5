// The toolkit's file wrapper on a fresh device root of a started engine: the
// mode texts of the mode bits, what each opened file allows (read, write,
// truncate, append), folders made for the writing modes and none for the
// others, sizes, reads at the end, and the file-system operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "framework/fwIFile.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSeek.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "tests/common/testhost/testhost.h"
#include "ui/toolkit/uiFile.h"

namespace {

namespace fs = std::filesystem;

TEST(FileModes, TextOfTheFirstBitSet) {
  struct Case {
    uint32_t mode;
    const char* text;
  };
  // The highest mode bit decides: 0x3f gives "a+", and without bit 0x20 the remaining 0x1f gives
  // "w+". The binary bit adds its "b" even where no mode bit is set, and an unknown bit gives an
  // empty text.
  const Case cases[] = {
      {UIFILE_APPEND_READ, "a+"}, {UIFILE_CREATE, "w+"}, {UIFILE_UPDATE, "r+"}, {UIFILE_APPEND, "a"},
      {UIFILE_WRITE, "w"},        {UIFILE_READ, "r"},    {UIFILE_UPDATE | UIFILE_BINARY, "r+b"},
      {0x3f, "a+"},               {0x1f, "w+"},          {UIFILE_READ | UIFILE_WRITE, "w"},
      {UIFILE_BINARY, "b"},       {0, ""},               {0x40, ""},
  };
  for (const Case& c : cases) {
    // The question marks show whether ModeText writes its own terminator, also for the empty text.
    // Four bytes just hold the longest result, "r+b".
    char text[4] = {'?', '?', '?', 0};
    uiFile::ModeText(c.mode, text);
    EXPECT_STREQ(text, c.text) << std::hex << c.mode;
  }
}

class File : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device root is set before the engine starts on the same folder. folder_ then receives
    // the host path of the program folder, so Host and uiFile's relative paths meet in one place.
    Corvane_SetDeviceRoot(root_.path().c_str());
    engine_ = std::make_unique<engine::Engine>(root_.path());
    ASSERT_TRUE(engine_->started());
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder_));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The engine stops while its device root is still set. Resetting an empty pointer does
    // nothing, so this also works after a SetUp that failed early.
    engine_.reset();
    Corvane_SetDeviceRoot(nullptr);
  }
  // The host path of a device path in the program folder.
  std::string Host(const std::string& relative) const { return folder_ + "/" + relative; }
  void Put(const std::string& relative, const std::string& bytes) {
    fs::create_directories(fs::path(Host(relative)).parent_path());
    // The temporary stream is destroyed at the end of the statement, so the bytes are written and
    // the file closed before a test opens it.
    std::ofstream(Host(relative), std::ios::binary) << bytes;
  }
  std::string Get(const std::string& relative) {
    // Reads through the host and not through uiFile, as an independent check. A missing file gives
    // an empty string, the same as an empty one.
    std::ifstream in(Host(relative), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static bool Write(uiFile& f, const std::string& bytes) {
    uint32_t n = 0;
    // A wrapper without a file gives false before anything is dereferenced, and a short write
    // counts as a failure.
    return f.File() && fw_Succeeded(f.File()->Write(bytes.data(), uint32_t(bytes.size()), &n)) &&
           n == bytes.size();
  }
  static std::string ReadAll(uiFile& f) {
    char buffer[64];
    // One read of at most 64 bytes, enough for the texts here. Both 0 (no file) and -1 (at the
    // end) come back as an empty string.
    const int32_t n = f.Read(buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
  }

  corvane::testhost::DeviceRoot root_;
  std::unique_ptr<engine::Engine> engine_;
  std::string folder_;
};

TEST_F(File, ModeSixteenMakesTheMissingFoldersAndOpensForUpdate) {
  uiFile f;
  ASSERT_FALSE(fs::exists(Host("made")));
  ASSERT_EQ(f.Open("made/deeper/new.dat", UIFILE_CREATE), 1);
  EXPECT_TRUE(fs::is_directory(Host("made/deeper")));
  EXPECT_STREQ(f.Path(), "made/deeper/new.dat");
  // "w+": written and read back through the same file.
  ASSERT_TRUE(Write(f, "hello"));
  // This call is needed before the read: the write left the position at 5, and GetSize puts it
  // back to the start.
  ASSERT_EQ(f.GetSize(), 5);
  EXPECT_EQ(ReadAll(f), "hello") << "GetSize leaves the position at the start";
  f.Close();
  EXPECT_EQ(f.File(), nullptr);
  EXPECT_EQ(Get("made/deeper/new.dat"), "hello");
  // "w+" empties what was there.
  ASSERT_EQ(f.Open("made/deeper/new.dat", UIFILE_CREATE), 1);
  EXPECT_EQ(f.GetSize(), 0);
}

TEST_F(File, BackslashesSeparateFoldersToo) {
  uiFile f;
  ASSERT_EQ(f.Open("back\\slash\\w.txt", UIFILE_WRITE), 1);
  ASSERT_TRUE(Write(f, "w"));
  // Closed before the host looks, so that no written byte is still held back.
  f.Close();
  EXPECT_TRUE(fs::is_directory(Host("back/slash")));
  EXPECT_EQ(Get("back/slash/w.txt"), "w");
}

TEST_F(File, UpdateInBinaryMakesNoFolderAndKeepsTheContent) {
  uiFile f;
  EXPECT_EQ(f.Open("res/imgresfile.irp", UIFILE_UPDATE | UIFILE_BINARY), 0) << "no such file";
  EXPECT_FALSE(fs::exists(Host("res"))) << "no folder made for mode 8 | 0x1000";
  EXPECT_EQ(f.File(), nullptr);

  // The length is given because the literal would otherwise end at its zero byte, leaving 2 bytes
  // where 5 are meant.
  Put("res/imgresfile.irp", std::string("ab\0cd", 5));
  ASSERT_EQ(f.Open("res/imgresfile.irp", UIFILE_UPDATE | UIFILE_BINARY), 1);
  EXPECT_EQ(f.GetSize(), 5) << "r+ keeps the content";
  ASSERT_TRUE(Write(f, "XY")) << "and may write";
  // The write started at 0, where GetSize had left the position, and ended at 2. Without the seek
  // the read would miss "XY".
  f.File()->Seek(MW_SEEK_START, 0);
  EXPECT_EQ(ReadAll(f), std::string("XY\0cd", 5));
}

TEST_F(File, ReadOnlyAndAppend) {
  Put("notes.txt", "0123456789");
  uiFile f;
  ASSERT_EQ(f.Open("notes.txt", UIFILE_READ), 1);
  EXPECT_EQ(f.GetSize(), 10);
  char buffer[4];
  EXPECT_EQ(f.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_FALSE(Write(f, "x")) << "\"r\" does not write";
  char rest[16];
  // Sixteen bytes are asked for and the six left of ten are returned, so the refused write did not
  // move the position.
  EXPECT_EQ(f.Read(rest, sizeof rest), 6);
  EXPECT_EQ(f.Read(rest, sizeof rest), -1) << "a read at the end reports failure";

  ASSERT_EQ(f.Open("notes.txt", UIFILE_APPEND), 1) << "a second Open replaces the file held";
  ASSERT_TRUE(Write(f, "AB"));
  f.Close();
  EXPECT_EQ(Get("notes.txt"), "0123456789AB");
  ASSERT_EQ(f.Open("notes.txt", UIFILE_APPEND_READ), 1);
  ASSERT_TRUE(Write(f, "C"));
  f.File()->Seek(MW_SEEK_START, 0);
  EXPECT_EQ(ReadAll(f), "0123456789ABC");
}

TEST_F(File, WithoutAnOpenFileNothingHappens) {
  uiFile f;
  char buffer[4];
  // No file gives 0, unlike the -1 of a read at the end of an open one.
  EXPECT_EQ(f.Read(buffer, 4), 0);
  EXPECT_EQ(f.GetSize(), 0);
  EXPECT_EQ(f.Open("missing.txt", UIFILE_READ), 0);
  // The failed Open leaves the wrapper empty, so it behaves as before.
  EXPECT_EQ(f.Read(buffer, 4), 0);
  EXPECT_EQ(f.Open(nullptr, UIFILE_READ), 0);
  // Mode 0 has the empty mode text, and Open refuses it.
  EXPECT_EQ(f.Open("x.txt", 0), 0) << "no mode bit, no mode";
  f.Close();
}

TEST_F(File, ExistsDeleteAndFolders) {
  Put("gone.txt", "1");
  EXPECT_EQ(uiFile::Exists("gone.txt"), 1);
  EXPECT_EQ(uiFile::DeleteFile("gone.txt"), 1);
  EXPECT_EQ(uiFile::Exists("gone.txt"), 0);
  EXPECT_FALSE(fs::exists(Host("gone.txt")));
  // Deleting what is no longer there is a failure, while making folders that exist is not.
  EXPECT_EQ(uiFile::DeleteFile("gone.txt"), 0);
  EXPECT_EQ(uiFile::Exists(nullptr), 0);

  EXPECT_EQ(uiFile::CreateDirectories("one/two/three"), 1);
  EXPECT_TRUE(fs::is_directory(Host("one/two/three")));
  EXPECT_EQ(uiFile::CreateDirectories("one/two/three/four"), 1) << "folders that exist are no failure";
  EXPECT_TRUE(fs::is_directory(Host("one/two/three/four")));
  EXPECT_EQ(uiFile::CreateDirectories(""), 0);
  // A file where a folder should be: that step fails, the walk goes on.
  Put("blocked", "file");
  EXPECT_EQ(uiFile::CreateDirectories("blocked/inner/"), 0);
  EXPECT_FALSE(fs::exists(Host("blocked/inner")));
}

}  // namespace
