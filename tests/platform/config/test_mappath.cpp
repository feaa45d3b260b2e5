/*
 * Checks how 8-bit paths become UTF-16 device paths, and that the file functions reach the same
 * file as that mapping. Map wraps fw_MapPath for the pure rule tests. The open test goes on
 * through Corvane_MapDevicePath to the host's file system and reads the result with a standard
 * stream, so it does not rely on the functions under test. It needs the device root set first and
 * resets it at the end, because the setting outlives the test body.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

namespace {

// The buffer starts uninitialised, so fw_MapPath has to terminate it even when it refuses a path;
// a refusal then shows as an empty string.
std::u16string Map(const std::string& path) {
  char16_t out[260];
  fw_MapPath(out, path.c_str());
  return out;
}

// Widens byte by byte, which is right for ASCII text only.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(MapPath, Rules) {
  std::u16string program = Wide(fw_GetProgramFolder());
  ASSERT_FALSE(program.empty());
  // Storage and TrustedCA go below ./Temp, with or without a leading "/". A doubled slash loses
  // one, drive and backslash paths stay unchanged, and plain relative names get the program folder
  // in front.
  struct Case { std::string in; std::u16string out; } cases[] = {
      {"file:///Storage/a.txt", u"Storage/a.txt"},  // the file rule comes first
      {"Storage/x", u"./Temp/Storage/x"},
      {"/Storage/x", u"./Temp/Storage/x"},
      {"./TrustedCA/y", u"./Temp/TrustedCA/y"},
      {"\\Windows\\fonts\\a.ttf", u"\\Windows\\fonts\\a.ttf"},
      {"//abs/path", u"/abs/path"},
      {"c:/x", u"c:/x"},
      {"Z:/x", u"Z:/x"},
      {"data/a", program + u"/data/a"},
      {"clsid.ini", program + u"/clsid.ini"},
  };
  for (auto& c : cases) EXPECT_EQ(Map(c.in), c.out) << c.in;
  // A path that contains the program folder is taken as it is.
  std::string inside = std::string("x") + fw_GetProgramFolder() + "/y";
  EXPECT_EQ(Map(inside), Wide(inside));
}

// An overlong path maps to nothing instead of being cut, since a cut name could open or delete a
// different file.
TEST(MapPath, OverlongPathsAreRefused) {
  std::string longName(300, 'a');
  EXPECT_EQ(Map(longName), u"");
  EXPECT_EQ(Map("Storage/" + longName), u"");
  uintptr_t f = 0;
  EXPECT_EQ(fw_FileOpen(&f, longName.c_str(), "wb"), 0x80300000u);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(fw_DeleteFile(longName.c_str()), 0x80300000u);
}

// A file opened by its 8-bit name is the one its mapped device path names:
// plain ASCII, other UTF-8, malformed bytes (read as U+FFFD), another case
// of an existing name, and lengths at the edge of the path limit, which
// counts UTF-16 units.
TEST(PortFiles, OpenReachesTheMappedFile) {
  namespace fs = std::filesystem;
  // The process id keeps runs that overlap from sharing a folder.
  const fs::path root = fs::temp_directory_path() / ("corvane-open-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "box");
  Corvane_SetDeviceRoot(root.c_str());
  const std::string e = "\xC3\xA9";  // one unit, two bytes
  // The limit is 260 units with the terminator. "//box/" maps to the 5 units "/box/", so 254
  // letters give 259 and fit, while 255 give 260 and do not. The two-byte letter counts once: 5 +
  // 1 + 253 = 259 also fits.
  struct Case {
    std::string path;
    bool opens;
  } cases[] = {
      {"//box/plain.txt", true},
      {"//BOX/Plain.TXT", true},  // meets box/plain.txt
      {"//box/caf" + e + ".txt", true},
      {"//box/bad\xFF.txt", true},
      {"//box/" + std::string(254, 'a'), true},
      {"//box/" + std::string(255, 'b'), false},
      {"//box/" + e + std::string(253, 'c'), true},
      {"//box/" + e + std::string(254, 'd'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 24));
    uintptr_t f = 0;
    const bool opened = fw_Succeeded(fw_FileOpen(&f, c.path.c_str(), "wb"));
    EXPECT_EQ(opened, c.opens);
    if (!opened) continue;
    uint32_t n = 0;
    // The content is the case's own path, so reading it back proves which case wrote the file
    // last, even where two names meet in one file.
    EXPECT_EQ(fw_FileWrite(f, c.path.data(), uint32_t(c.path.size()), &n), 0x40300000u);
    EXPECT_EQ(fw_FileClose(f), 0x40300000u);
    char16_t mapped[260];
    fw_MapPath(mapped, c.path.c_str());
    std::string host;
    ASSERT_TRUE(Corvane_MapDevicePath(mapped, host));
    std::ifstream in(host, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), c.path);
    // Mode "r+b" opens the existing file without emptying it, so the first two bytes are still
    // there.
    ASSERT_TRUE(fw_Succeeded(fw_FileOpen(&f, c.path.c_str(), "r+b")));
    char head[2] = {};
    EXPECT_EQ(fw_FileRead(f, head, 2, &n), 0x40300000u);
    EXPECT_EQ(std::string(head, 2), "//");
    fw_FileClose(f);
  }
  EXPECT_TRUE(fs::exists(root / "box" / "bad\xEF\xBF\xBD.txt"));
  // The differently cased folder was matched to "box" and not created beside it.
  EXPECT_FALSE(fs::exists(root / "BOX"));
  uintptr_t f = 0;
  // The file exists here, so these failures come from the mode strings alone.
  for (const char* mode : {"", "rw", "x", "r+q"}) EXPECT_FALSE(fw_Succeeded(fw_FileOpen(&f, "//box/plain.txt", mode)));
  EXPECT_FALSE(fw_Succeeded(fw_FileOpen(&f, "//box/missing.txt", "r")));
  Corvane_SetDeviceRoot(nullptr);
  fs::remove_all(root);
}

// A zero handle and a null name give different codes, and the count preset to 7 must survive the
// rejected read and write.
TEST(PortFiles, BadArguments) {
  uint32_t n = 7;
  char buf[4];
  EXPECT_EQ(fw_FileRead(0, buf, 4, &n), 0x80320100u);
  EXPECT_EQ(fw_FileWrite(0, buf, 4, &n), 0x80320100u);
  EXPECT_EQ(fw_FileClose(0), 0x80320100u);
  EXPECT_EQ(fw_FileExists(nullptr), 0x80300000u);
  EXPECT_EQ(fw_MoveFile("a", nullptr), 0x80300000u);
  uint32_t space = 0;
  EXPECT_EQ(fw_GetFreeSpace(&space), 0x40300000u);
  EXPECT_EQ(space, 0x7FFFFFFFu);
  EXPECT_EQ(n, 7u);
}

}  // namespace
