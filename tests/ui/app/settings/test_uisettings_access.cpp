// uiSettings::Access of every value type: reads and writes through the real
// settings store, defaults, buffers and sizes left alone where they must be,
// keys beyond the table, the text zoom that is never stored, and the start
// text that becomes the home page only when it is a URL.
#include <cstring>

#include "tests/ui/app/settings/settings_fixture.h"

namespace settingstest {
namespace {

class SettingsAccessTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    Start();
    s_ = uiSettings::GetInstance();
    ASSERT_NE(s_, nullptr);
  }
  int ReadInt(uint32_t key, int32_t* value) {
    uint32_t size = 4;
    return s_->Access(nullptr, UI_SETTING_READ, key, value, &size, 0);
  }
  int WriteInt(uint32_t key, int32_t value) {
    uint32_t size = 4;
    return s_->Access(nullptr, UI_SETTING_WRITE, key, &value, &size, 0);
  }
  std::string ReadText(uint32_t key, uint32_t capacity = 2048, uint32_t* sizeOut = nullptr) {
    std::string buffer(capacity, 'Z');
    uint32_t size = capacity;
    if (s_->Access(nullptr, UI_SETTING_READ, key, buffer.data(), &size, 0) != 1) return "<failed>";
    if (sizeOut) *sizeOut = size;
    EXPECT_EQ(buffer[size], '\0');
    return buffer.substr(0, size);
  }
  int WriteText(uint32_t key, const char* text) {
    uint32_t size = uint32_t(std::strlen(text) + 1);
    return s_->Access(nullptr, UI_SETTING_WRITE, key, &text, &size, 0);
  }

  uiSettings* s_ = nullptr;
};

TEST_F(SettingsAccessTest, SingletonIsMadeOnceAndBuiltAgainAfterItsRelease) {
  EXPECT_EQ(uiSettings::GetInstance(), s_);
  EXPECT_EQ(uiSettings::PeekInstance(), s_);
  ASSERT_EQ(WriteInt(KEY_SORT, 3), 1);
  uiSettings::ReleaseInstance();
  EXPECT_EQ(uiSettings::PeekInstance(), nullptr);
  s_ = uiSettings::GetInstance();
  ASSERT_NE(s_, nullptr);
  int32_t value = 0;
  EXPECT_EQ(ReadInt(KEY_SORT, &value), 1);
  EXPECT_EQ(value, 3);  // the store kept it; the new creation did not overwrite it
}

TEST_F(SettingsAccessTest, SingletonEndsWithTheLibrary) {
  engine_.reset();  // no release by the application
  EXPECT_EQ(uiSettings::PeekInstance(), nullptr);
  Start();
  s_ = uiSettings::GetInstance();
  ASSERT_NE(s_, nullptr);
  int32_t value = 0;
  EXPECT_EQ(ReadInt(KEY_MAXIMUM_FEED_ITEMS, &value), 1);
  EXPECT_EQ(value, 25);
}

TEST_F(SettingsAccessTest, IntegersAndBooleansReadBackAsWritten) {
  struct Case {
    uint32_t key;
    int32_t written;
    int32_t read;  // a boolean comes back as its low byte
  } cases[] = {
      {KEY_FAST_IMAGEWIDTH, -7, -7},         {KEY_CACHE, 0x7fffffff, 0x7fffffff},
      {KEY_PROTOVER, int32_t(0x80000000), int32_t(0x80000000)},
      {KEY_TEXT_WRAPPING, 0, 0},             {KEY_TEXT_WRAPPING, 1, 1},
      {KEY_FLASH, 0x100, 0},                 {KEY_VERIFYSERVER, 0x101, 1},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(WriteInt(c.key, c.written), 1) << c.key;
    int32_t value = 0;  // cleared first, as the callers do for booleans
    uint32_t size = 4;
    ASSERT_EQ(s_->Access(nullptr, UI_SETTING_READ, c.key, &value, &size, 0), 1) << c.key;
    EXPECT_EQ(value, c.read) << c.key;
  }
  // The boolean read writes one byte only: the rest of the word stays.
  int32_t word = 0x12345600;
  uint32_t size = 4;
  ASSERT_EQ(s_->Access(nullptr, UI_SETTING_READ, KEY_VERIFYSERVER, &word, &size, 0), 1);
  EXPECT_EQ(word, 0x12345601);
}

TEST_F(SettingsAccessTest, StringsReadBackCutToTheBuffer) {
  EXPECT_EQ(ReadText(KEY_HOME_URL), "http://www.google.com");
  ASSERT_EQ(WriteText(KEY_LAST_URL, "http://last.example/page?q=1"), 1);
  uint32_t size = 0;
  EXPECT_EQ(ReadText(KEY_LAST_URL, 2048, &size), "http://last.example/page?q=1");
  EXPECT_EQ(size, 28u);
  EXPECT_EQ(ReadText(KEY_LAST_URL, 5, &size), "http");
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(WriteText(KEY_MASTER_PASSWORD, ""), 1);
  EXPECT_EQ(ReadText(KEY_MASTER_PASSWORD, 16, &size), "");
  EXPECT_EQ(size, 0u);
  // Without a size pointer a string read fails and leaves the buffer alone.
  char buffer[16] = "untouched";
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_READ, KEY_HOME_URL, buffer, nullptr, 0), 0);
  EXPECT_STREQ(buffer, "untouched");
  // A text that would break the file's lines is refused and never reaches
  // the file.
  EXPECT_EQ(WriteText(KEY_HOME_URL, "http://a.example/\r\n[EVIL]"), 0);
  Stop();
  EXPECT_EQ(FileText().find("EVIL"), std::string::npos);
  EXPECT_NE(FileText().find("HOME_URL=str:http://www.google.com\r\n"), std::string::npos);
}

TEST_F(SettingsAccessTest, DefaultReadsGiveTheTableWithoutTheStore) {
  ASSERT_EQ(WriteInt(KEY_CACHE, 5), 1);
  int32_t value = -1;
  uint32_t size = 0;
  ASSERT_EQ(s_->Access(nullptr, UI_SETTING_READ, KEY_CACHE, &value, &size, 1), 1);
  EXPECT_EQ(value, 10240000);
  EXPECT_EQ(size, 4u);
  // A boolean default fills the whole word.
  value = -1;
  ASSERT_EQ(s_->Access(nullptr, UI_SETTING_READ, KEY_CSS_ENABLE, &value, &size, 1), 1);
  EXPECT_EQ(value, 1);
  value = -1;
  ASSERT_EQ(s_->Access(nullptr, UI_SETTING_READ, KEY_STRONG_EXPIRE_CHECK, &value, &size, 1), 1);
  EXPECT_EQ(value, 0);
  // A string default gives the size its text needs and leaves the buffer.
  const struct {
    uint32_t key;
    uint32_t size;
  } strings[] = {{KEY_ACCEPT_ENCODING, 14}, {KEY_ACCEPT, 38}, {KEY_ACCEPT_LANGUAGE, 28}, {KEY_ACCEPT_CHARSET, 39},
                 {KEY_WAP_PROFILE, 47},     {KEY_CUSTOM_HEADER, 14}, {KEY_USER_AGENT_PORTRAIT, 58},
                 {KEY_USER_AGENT_LANDSCAPE, 58}, {KEY_POST_CONTENT_TYPE, 34}, {KEY_HOME_URL, 22},
                 {KEY_LAST_URL, 22},        {KEY_LAST_PAGE_SEARCH, 1}, {KEY_MASTER_PASSWORD, 1}};
  for (const auto& c : strings) {
    char buffer[2048];
    std::memset(buffer, 'Z', sizeof buffer);
    uint32_t n = sizeof buffer;
    ASSERT_EQ(s_->Access(nullptr, UI_SETTING_READ, c.key, buffer, &n, 1), 1) << c.key;
    EXPECT_EQ(n, c.size) << c.key;
    EXPECT_EQ(buffer[0], 'Z') << c.key;
  }
}

TEST_F(SettingsAccessTest, DefaultWritesNeedNoBuffer) {
  ASSERT_EQ(WriteInt(KEY_ZOOM_IN_MAX_RATE, 123), 1);
  ASSERT_EQ(WriteText(KEY_ACCEPT, "text/plain"), 1);
  ASSERT_EQ(WriteInt(KEY_SMARTZOOM, 0), 1);
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_WRITE, KEY_ZOOM_IN_MAX_RATE, nullptr, nullptr, 1), 1);
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_WRITE, KEY_ACCEPT, nullptr, nullptr, 1), 1);
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_WRITE, KEY_SMARTZOOM, nullptr, nullptr, 1), 1);
  int32_t value = 0;
  EXPECT_EQ(ReadInt(KEY_ZOOM_IN_MAX_RATE, &value), 1);
  EXPECT_EQ(value, 400);
  EXPECT_EQ(ReadText(KEY_ACCEPT), "text/html, application/xhtml+xml, */*");
  value = 0;
  EXPECT_EQ(ReadInt(KEY_SMARTZOOM, &value), 1);
  EXPECT_EQ(value, 1);
  // A value write needs its buffer.
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_WRITE, KEY_ZOOM_IN_MAX_RATE, nullptr, nullptr, 0), 0);
  const char* none = nullptr;
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_WRITE, KEY_ACCEPT, &none, nullptr, 0), 0);
}

TEST_F(SettingsAccessTest, KeysBeyondTheTableTouchNothing) {
  for (uint32_t key : {89u, 90u, 1000u, 0xffffffffu}) {
    for (int op : {UI_SETTING_READ, UI_SETTING_WRITE}) {
      for (uint8_t useDefault : {uint8_t(0), uint8_t(1)}) {
        int32_t value = 0x5a5a5a5a;
        uint32_t size = 77;
        EXPECT_EQ(s_->Access(nullptr, op, key, &value, &size, useDefault), 0) << key;
        EXPECT_EQ(value, 0x5a5a5a5a);
        EXPECT_EQ(size, 77u);
      }
    }
  }
  Stop();
  EXPECT_EQ(FileText(), GoldenFile());
}

TEST_F(SettingsAccessTest, TextZoomIsNeverStored) {
  int32_t value = 150;
  uint32_t size = 4;
  // Without a view the write is taken and nothing is stored.
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_WRITE, KEY_FONT_ZOOM_LEVEL, &value, &size, 0), 1);
  value = -1;
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_READ, KEY_FONT_ZOOM_LEVEL, &value, &size, 0), 0);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(s_->Access(nullptr, UI_SETTING_READ, KEY_FONT_ZOOM_LEVEL, &value, &size, 1), 1);
  EXPECT_EQ(value, 100);
  Stop();
  EXPECT_EQ(FileText().find("FONT_ZOOM"), std::string::npos);
}

TEST_F(SettingsAccessTest, StartTextBecomesTheHomePageOnlyWhenItIsAUrl) {
  const struct {
    const char* text;
    bool stored;
  } cases[] = {
      {"", false},
      {"offline:favorite", false},
      {"javascript:alert(1)", false},
      {"http://", false},
      {"://host", false},
      {"1http://host", false},
      {"http://a b.example/", false},
      {"http://a.example/\r\n[X]", false},
      {"about:", false},
      {"http://start.example/", true},
      {"HTTPS://secure.example/x?y=1", true},
      {"file:///NANDFlash/help/index.html", true},
      {"about:blank", true},
      {"ABOUT:Blank", true},
  };
  const char* home = "http://www.google.com";
  for (const auto& c : cases) {
    EXPECT_EQ(ui_IsStartUrl(c.text), c.stored) << c.text;
    EXPECT_EQ(s_->StoreStartUrl(c.text), c.stored ? 1 : 0) << c.text;
    if (c.stored) home = c.text;
    EXPECT_EQ(ReadText(KEY_HOME_URL), home) << c.text;
  }
  EXPECT_EQ(s_->StoreStartUrl(nullptr), 0);
  EXPECT_EQ(ReadText(KEY_HOME_URL), home);
}

}  // namespace
}  // namespace settingstest
