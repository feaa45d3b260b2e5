// The UI settings in "cwconfiguration.ini": the first start writes every key
// with its default (compared byte for byte with the file the independent
// script builds from the key table), a second start leaves the file alone,
// and a value of the wrong type is replaced by the default.
#include <utime.h>

#include "tests/ui/app/settings/settings_fixture.h"

namespace settingstest {
namespace {

TEST_F(SettingsTest, FirstStartWritesEveryKeyWithItsDefault) {
  const std::string golden = GoldenFile();
  ASSERT_FALSE(golden.empty()) << "uisettings_golden.py did not run";
  ASSERT_FALSE(fs::exists(file_));
  RunStart();
  EXPECT_EQ(FileText(), golden);
  EXPECT_EQ(FileText().find("FONT_ZOOM_LEVEL"), std::string::npos);
}

TEST_F(SettingsTest, SecondStartLeavesBytesAndTimeAlone) {
  RunStart();
  const std::string first = FileText();
  ASSERT_FALSE(first.empty());
  // An old time: any rewrite, even of the same bytes, would move it.
  struct utimbuf old = {1000000000, 1000000000};
  ASSERT_EQ(utime(file_.c_str(), &old), 0);
  const int64_t before = ModifiedAt();
  RunStart([](uiSettings* s) {
    // Reads of every kind, and a write of a value the file already holds.
    int32_t value = 0;
    uint32_t size = 4;
    EXPECT_EQ(s->Access(nullptr, UI_SETTING_READ, KEY_CACHE, &value, &size, 0), 1);
    const char* home = "http://www.google.com";
    uint32_t homeSize = 22;
    EXPECT_EQ(s->Access(nullptr, UI_SETTING_WRITE, KEY_HOME_URL, &home, &homeSize, 0), 1);
    EXPECT_EQ(s->Access(nullptr, UI_SETTING_READ, KEY_FONT_ZOOM_LEVEL, &value, &size, 0), 0);
  });
  EXPECT_EQ(FileText(), first);
  EXPECT_EQ(ModifiedAt(), before);
}

TEST_F(SettingsTest, WrongTypesBecomeDefaultsAndOtherValuesStay) {
  RunStart();
  std::string text = FileText();
  struct Change {
    const char* from;
    const char* to;
  };
  // Wrong types and values without a type go; the user's own values stay.
  const Change changes[] = {
      {"CACHE=int:10240000", "CACHE=str:ten megabytes"},
      {"RETRY=int:2", "RETRY=int:5"},
      {"CSS_ENABLE=bool:true", "CSS_ENABLE=int:1"},
      {"HOME_URL=str:http://www.google.com", "HOME_URL=str:http://home.example/"},
      {"ACCEPT=str:text/html, application/xhtml+xml, */*", "ACCEPT=int:3"},
      {"SORT=int:0", "SORT="},
      {"JAVA_SCRIPT=bool:true", "JAVA_SCRIPT=bool:false"},
  };
  for (const Change& c : changes) {
    size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, std::strlen(c.from), c.to);
  }
  WriteFileText(text);
  RunStart([](uiSettings* s) {
    int32_t value = -1;
    uint32_t size = 4;
    EXPECT_EQ(s->Access(nullptr, UI_SETTING_READ, KEY_CACHE, &value, &size, 0), 1);
    EXPECT_EQ(value, 10240000);
    EXPECT_EQ(s->Access(nullptr, UI_SETTING_READ, KEY_RETRY, &value, &size, 0), 1);
    EXPECT_EQ(value, 5);
  });
  // The file is the first start's with the user's values in their places.
  std::string expected = GoldenFile();
  const Change kept[] = {
      {"RETRY=int:2", "RETRY=int:5"},
      {"HOME_URL=str:http://www.google.com", "HOME_URL=str:http://home.example/"},
      {"JAVA_SCRIPT=bool:true", "JAVA_SCRIPT=bool:false"},
  };
  for (const Change& c : kept) {
    size_t at = expected.find(c.from);
    ASSERT_NE(at, std::string::npos) << c.from;
    expected.replace(at, std::strlen(c.from), c.to);
  }
  EXPECT_EQ(FileText(), expected);
}

TEST_F(SettingsTest, MissingKeysAreAddedWithoutTouchingTheOthers) {
  // A file of another component's settings and one UI key: the first start
  // keeps both and appends the missing keys.
  WriteFileText("[STORAGE_PATH]\r\nROOT=str:wps\r\n\r\n[FEED_SETTING]\r\nORDER=int:1\r\n\r\n");
  RunStart();
  const std::string text = FileText();
  EXPECT_EQ(text.rfind("[STORAGE_PATH]\r\nROOT=str:wps\r\n\r\n[FEED_SETTING]\r\nORDER=int:1\r\nCHECK_FOR_UPDATE=int:0\r\n", 0),
            0u)
      << text.substr(0, 200);
  EXPECT_NE(text.find("FIlTER=int:0\r\n"), std::string::npos);
  EXPECT_NE(text.find("HOME_URL=str:http://www.google.com\r\n"), std::string::npos);
  EXPECT_EQ(text.find("ORDER=int:0"), std::string::npos);
}

}  // namespace
}  // namespace settingstest
