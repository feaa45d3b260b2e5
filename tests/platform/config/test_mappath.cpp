#include <gtest/gtest.h>

#include <string>

#include "framework/port/fwFile.h"

namespace {

std::u16string Map(const std::string& path) {
  char16_t out[260];
  fw_MapPath(out, path.c_str());
  return out;
}

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(MapPath, Rules) {
  std::u16string program = Wide(fw_GetProgramFolder());
  ASSERT_FALSE(program.empty());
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

TEST(MapPath, OverlongPathsAreRefused) {
  std::string longName(300, 'a');
  EXPECT_EQ(Map(longName), u"");
  EXPECT_EQ(Map("Storage/" + longName), u"");
  uintptr_t f = 0;
  EXPECT_EQ(fw_FileOpen(&f, longName.c_str(), "wb"), 0x80300000u);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(fw_DeleteFile(longName.c_str()), 0x80300000u);
}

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
