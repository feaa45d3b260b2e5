#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane-settings-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Corvane_SetDeviceRoot(root_.c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    file_ = fs::path(folder) / "cwconfiguration.ini";
  }
  void TearDown() override {
    fw_DestroyComponentObjects("middleware");
    fs::remove_all(root_);
  }
  // Ends the store as the middleware's unload does, which saves the file.
  void Unload() { fw_DestroyComponentObjects("middleware"); }
  std::string FileText() {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path root_;
  fs::path file_;
};

TEST_F(SettingsTest, TypedValuesAndRestart) {
  {
    std::ofstream out(file_, std::ios::binary);
    out << "[HTTP_SETTING]\r\nPORT=int:8080xyz\r\nKEEP=bool:maybe-true\r\nOFF=bool:false\r\nRAW=plain\r\n";
  }
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  ASSERT_NE(s, nullptr);
  int32_t port = 0;
  EXPECT_TRUE(s->ReadInt("HTTP_SETTING", "PORT", &port));
  EXPECT_EQ(port, 8080);
  bool flag = false;
  EXPECT_TRUE(s->ReadBool("HTTP_SETTING", "KEEP", &flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(s->ReadBool("HTTP_SETTING", "OFF", &flag));
  EXPECT_FALSE(flag);
  char buf[64];
  EXPECT_FALSE(s->ReadString("HTTP_SETTING", "RAW", buf, sizeof buf));  // no type prefix
  EXPECT_FALSE(s->ReadString("HTTP_SETTING", "PORT", buf, sizeof buf));  // another type

  // A string read into a small buffer: size - 1 characters and the new size.
  mwSettingsEntry* e = nullptr;
  ASSERT_EQ(s->Find("BROWSER_SETTING", "HOME", &e), 0x40360100u);
  ASSERT_EQ(s->Write(e, CFG_TYPE_STRING, "http://127.0.0.1/start", 0), 0x40360100u);
  uint32_t size = 10;
  EXPECT_EQ(s->Read(e, CFG_TYPE_STRING, buf, &size), 0x40360100u);
  EXPECT_EQ(size, 9u);
  EXPECT_STREQ(buf, "http://12");
  // A long text reads back whole now and cut to 1019 characters after a restart.
  std::string longText(1500, 'q');
  mwSettingsEntry* big = nullptr;
  ASSERT_EQ(s->Find("BROWSER_SETTING", "BIG", &big), 0x40360100u);
  ASSERT_EQ(s->Write(big, CFG_TYPE_STRING, longText.c_str(), 0), 0x40360100u);
  char whole[2048];
  size = sizeof whole;
  EXPECT_EQ(s->Read(big, CFG_TYPE_STRING, whole, &size), 0x40360100u);
  EXPECT_EQ(size, 1500u);
  int32_t n = 42;
  mwSettingsEntry* num = nullptr;
  s->Find("BROWSER_SETTING", "N", &num);
  EXPECT_EQ(s->Write(num, CFG_TYPE_INT, &n, 4), 0x40360100u);
  EXPECT_EQ(s->Write(num, 9, &n, 4), 0x80300000u);  // unknown type: the entry is parsed anew
  n = 0;
  EXPECT_EQ(s->Read(num, CFG_TYPE_INT, &n, nullptr), 0x40360100u);
  EXPECT_EQ(n, 42);
  Unload();

  std::string text = FileText();
  EXPECT_NE(text.find("HOME=str:http://127.0.0.1/start\r\n"), std::string::npos);
  EXPECT_NE(text.find("BIG=str:" + std::string(1019, 'q') + "\r\n"), std::string::npos);
  s = mwSettingsStore::GetInstance();
  size = sizeof whole;
  ASSERT_EQ(s->Find("BROWSER_SETTING", "BIG", &big), 0x40360100u);
  EXPECT_EQ(s->Read(big, CFG_TYPE_STRING, whole, &size), 0x40360100u);
  EXPECT_EQ(size, 1019u);
}

TEST_F(SettingsTest, APortSettingTakesOnlyDigitsFrom1To65535) {
  {
    std::ofstream out(file_, std::ios::binary);
    out << "[HTTP_SETTING]\r\nA=str:2948\r\nB=str:65535\r\nC=str:65536\r\nD=str:0\r\nE=str:\r\n"
           "F=str:+80\r\nG=str:80a\r\nH=str: 80\r\nI=int:80\r\n";
  }
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  ASSERT_NE(s, nullptr);
  const struct {
    const char* key;
    bool read;
    uint16_t port;
  } cases[] = {{"A", true, 2948}, {"B", true, 65535}, {"C", false, 0}, {"D", false, 0}, {"E", false, 0},
               {"F", false, 0},   {"G", false, 0},    {"H", false, 0}, {"I", false, 0}, {"MISSING", false, 0}};
  for (const auto& c : cases) {
    uint16_t port = 7;
    EXPECT_EQ(s->ReadPort("HTTP_SETTING", c.key, &port), c.read) << c.key;
    EXPECT_EQ(port, c.read ? c.port : 7) << c.key;
  }
}

TEST_F(SettingsTest, EqualWritesChangeNothingAndInjectionIsRefused) {
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  mwSettingsEntry* e = nullptr;
  ASSERT_EQ(s->Find("HTTP_HEADER", "USER_AGENT_PORTRAIT", &e), 0x40360100u);
  // A user-entered value cannot add keys or sections of its own.
  EXPECT_EQ(s->Write(e, CFG_TYPE_STRING, "Agent/1.0", 0), 0x40360100u);
  EXPECT_EQ(s->Write(e, CFG_TYPE_STRING, "ua\r\n[HTTP_SETTING]\r\nPROXY=evil", 0), 0x80300000u);
  // The refused text is not read back either: the entry keeps its value.
  char back[64] = {};
  uint32_t size = sizeof back;
  ASSERT_EQ(s->Read(e, CFG_TYPE_STRING, back, &size), 0x40360100u);
  EXPECT_STREQ(back, "Agent/1.0");
  Unload();
  EXPECT_EQ(FileText(), "[HTTP_HEADER]\r\nUSER_AGENT_PORTRAIT=str:Agent/1.0\r\n\r\n");
  fs::remove(file_);
  {
    std::ofstream out(file_, std::ios::binary);
    out << "[A]\r\nb=bool:true\r\n";
  }
  s = mwSettingsStore::GetInstance();
  ASSERT_EQ(s->Find("A", "b", &e), 0x40360100u);
  uint8_t yes = 7;  // any nonzero byte equals a stored true
  EXPECT_EQ(s->Write(e, CFG_TYPE_BOOL, &yes, 1), 0x40360100u);
  fs::remove(file_);
  Unload();
  EXPECT_FALSE(fs::exists(file_));  // nothing changed, nothing written
}

// A file cut inside its last line (the writer ends every line): that line
// is not read, whatever its value looks like, and the file as it was is
// kept aside; the lines before it are read and written back, the cut value
// is not.
TEST_F(SettingsTest, AFileCutInsideItsLastLineIsDamaged) {
  const std::string whole = "[HTTP_SETTING]\r\nPORT=int:8080\r\n\r\n[BROWSER_SETTING]\r\nHOME=str:http://a/long\r\n\r\n";
  const size_t homeAt = whole.find("HOME=");
  const size_t homeEnd = whole.find("\r\n", homeAt);
  const fs::path bad = file_.string() + ".bad";
  for (size_t cut = homeAt + 1; cut <= homeEnd; ++cut) {
    const std::string text = whole.substr(0, cut);
    SCOPED_TRACE(text);
    fs::remove(bad);
    fs::remove(file_);
    {
      std::ofstream out(file_, std::ios::binary);
      out << text;
    }
    mwSettingsStore* s = mwSettingsStore::GetInstance();
    int32_t port = 0;
    char home[64] = {};
    EXPECT_TRUE(s->ReadInt("HTTP_SETTING", "PORT", &port));
    EXPECT_EQ(port, 8080);
    EXPECT_FALSE(s->ReadString("BROWSER_SETTING", "HOME", home, sizeof home)) << home;
    ASSERT_TRUE(fs::exists(bad));
    std::ifstream in(bad, std::ios::binary);
    std::stringstream kept;
    kept << in.rdbuf();
    EXPECT_EQ(kept.str(), text);
    mwSettingsEntry* e = nullptr;
    ASSERT_EQ(s->Find("HTTP_SETTING", "PORT", &e), 0x40360100u);
    const int32_t next = 9090;
    ASSERT_EQ(s->Write(e, CFG_TYPE_INT, &next, 4), 0x40360100u);
    Unload();
    EXPECT_NE(FileText().find("PORT=int:9090\r\n"), std::string::npos);
    EXPECT_EQ(FileText().find("HOME=str:"), std::string::npos);
  }
  // Whole files, with or without the writer's last empty line, are not.
  for (const std::string& text : {whole, whole.substr(0, whole.size() - 2)}) {
    fs::remove(bad);
    {
      std::ofstream out(file_, std::ios::binary);
      out << text;
    }
    mwSettingsStore* s = mwSettingsStore::GetInstance();
    char home[64] = {};
    EXPECT_TRUE(s->ReadString("BROWSER_SETTING", "HOME", home, sizeof home));
    EXPECT_STREQ(home, "http://a/long");
    EXPECT_FALSE(fs::exists(bad));
    Unload();
  }
}

TEST_F(SettingsTest, UnreadableLinesLoseNothingAfterThem) {
  struct Case {
    const char* what;
    std::string text;
    bool kept;  // a copy of the file as it was is set aside
  } cases[] = {
      {"LF line ends", "[HTTP_SETTING]\nPORT=int:8080\n[BROWSER_SETTING]\nHOME=str:http://a/\nZOOM=int:3\n", false},
      {"a line without =", "[HTTP_SETTING]\r\nPORT=int:8080\r\njunk line\r\n[BROWSER_SETTING]\r\n"
                           "HOME=str:http://a/\r\nZOOM=int:3\r\n", true},
      {"an unclosed section", "[HTTP_SETTING]\r\nPORT=int:8080\r\n[BROKEN\r\n[BROWSER_SETTING]\r\n"
                              "HOME=str:http://a/\r\nZOOM=int:3\r\n", true},
  };
  const fs::path bad = file_.string() + ".bad";
  for (const Case& c : cases) {
    fs::remove(bad);
    {
      std::ofstream out(file_, std::ios::binary);
      out << c.text;
    }
    mwSettingsStore* s = mwSettingsStore::GetInstance();
    int32_t port = 0, zoom = 0;
    char home[64] = {};
    EXPECT_TRUE(s->ReadInt("HTTP_SETTING", "PORT", &port)) << c.what;
    EXPECT_TRUE(s->ReadString("BROWSER_SETTING", "HOME", home, sizeof home)) << c.what;
    EXPECT_TRUE(s->ReadInt("BROWSER_SETTING", "ZOOM", &zoom)) << c.what;
    EXPECT_EQ(port, 8080);
    EXPECT_STREQ(home, "http://a/");
    EXPECT_EQ(zoom, 3);
    EXPECT_EQ(fs::exists(bad), c.kept) << c.what;
    if (c.kept) {
      std::ifstream in(bad, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      EXPECT_EQ(ss.str(), c.text) << c.what;
    }
    // A change and an exit: every setting that was read is written back.
    mwSettingsEntry* e = nullptr;
    ASSERT_EQ(s->Find("HTTP_SETTING", "PORT", &e), 0x40360100u);
    const int32_t next = 9090;
    ASSERT_EQ(s->Write(e, CFG_TYPE_INT, &next, 4), 0x40360100u);
    Unload();
    const std::string text = FileText();
    EXPECT_NE(text.find("PORT=int:9090\r\n"), std::string::npos) << c.what;
    EXPECT_NE(text.find("HOME=str:http://a/\r\n"), std::string::npos) << c.what;
    EXPECT_NE(text.find("ZOOM=int:3\r\n"), std::string::npos) << c.what;
    fs::remove(file_);
  }
}

}  // namespace

TEST_F(SettingsTest, EveryKeyIsFoundAgainAcrossSectionsAndGrowth) {
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  ASSERT_NE(s, nullptr);
  // Neighbours a lookup must tell apart: the same key in two sections, a
  // section/key split at another place, a key that begins another.
  const struct {
    const char* section;
    const char* key;
  } names[] = {{"AB", "C"}, {"A", "BC"}, {"HTTP_HEADER", "ACCEPT"}, {"HTTP_SETTING", "ACCEPT"},
               {"HTTP_HEADER", "ACCEPT_CHARSET"}, {"HTTP_HEADER", "ACCEPT_CHARSE"}};
  std::vector<mwSettingsEntry*> first;
  for (size_t i = 0; i < std::size(names); ++i) {
    mwSettingsEntry* e = nullptr;
    ASSERT_EQ(s->Find(names[i].section, names[i].key, &e), 0x40360100u);
    const int32_t value = int32_t(i);
    ASSERT_EQ(s->Write(e, CFG_TYPE_INT, &value, 4), 0x40360100u);
    first.push_back(e);
  }
  // Enough more keys for the store to grow several times.
  for (int i = 0; i < 300; ++i) {
    const std::string key = "K" + std::to_string(i);
    int32_t value = 1000 + i;
    mwSettingsEntry* e = nullptr;
    ASSERT_EQ(s->Find(i % 2 ? "ODD" : "EVEN", key.c_str(), &e), 0x40360100u);
    ASSERT_EQ(s->Write(e, CFG_TYPE_INT, &value, 4), 0x40360100u);
  }
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(std::string(names[i].section) + "/" + names[i].key);
    mwSettingsEntry* e = nullptr;
    ASSERT_EQ(s->Find(names[i].section, names[i].key, &e), 0x40360100u);
    EXPECT_EQ(e, first[i]) << "the entry made first";
    int32_t value = -1;
    EXPECT_TRUE(s->ReadInt(names[i].section, names[i].key, &value));
    EXPECT_EQ(value, int32_t(i));
  }
  for (int i = 0; i < 300; ++i) {
    int32_t value = -1;
    EXPECT_TRUE(s->ReadInt(i % 2 ? "ODD" : "EVEN", ("K" + std::to_string(i)).c_str(), &value)) << i;
    EXPECT_EQ(value, 1000 + i);
    EXPECT_FALSE(s->ReadInt(i % 2 ? "EVEN" : "ODD", ("K" + std::to_string(i)).c_str(), &value)) << i;
  }
}

TEST_F(SettingsTest, TheChangeCountMovesAtEveryChangeAndOnlyThen) {
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  ASSERT_NE(s, nullptr);
  mwSettingsEntry* e = nullptr;
  const struct Step {
    const char* name;
    std::function<void()> run;
    bool moves;
  } steps[] = {
      {"a new key", [&] { ASSERT_EQ(s->Find("HTTP_HEADER", "ACCEPT", &e), 0x40360100u); }, false},
      {"a new value", [&] { s->Write(e, CFG_TYPE_STRING, "text/html", 0); }, true},
      {"the same value", [&] { s->Write(e, CFG_TYPE_STRING, "text/html", 0); }, false},
      {"a read", [&] {
         char b[32];
         uint32_t n = sizeof b;
         s->Read(e, CFG_TYPE_STRING, b, &n);
       }, false},
      {"a refused text", [&] { s->Write(e, CFG_TYPE_STRING, "a\r\n[X]", 0); }, false},
      {"another type", [&] {
         const int32_t v = 3;
         s->Write(e, CFG_TYPE_INT, &v, 4);
       }, true},
      {"an unknown type", [&] { s->Write(e, 9, "x", 1); }, true},
      {"the store ended", [&] { Unload(); }, true},
      {"a store made", [&] { s = mwSettingsStore::GetInstance(); }, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const uint32_t before = mwSettingsStore::ChangeCount();
    step.run();
    EXPECT_EQ(mwSettingsStore::ChangeCount() != before, step.moves);
  }
}

// A value written is in the file at once, whole, however the program ends
// afterwards; a held run of writes reaches it in one write at the release.
TEST_F(SettingsTest, AWriteReachesTheFileAtOnceAndAHeldRunAtItsRelease) {
  mwSettingsStore* s = mwSettingsStore::GetInstance();
  ASSERT_NE(s, nullptr);
  mwSettingsEntry* zoom = nullptr;
  mwSettingsEntry* images = nullptr;
  mwSettingsEntry* home = nullptr;
  ASSERT_EQ(s->Find("BROWSER", "ZOOM", &zoom), 0x40360100u);
  ASSERT_EQ(s->Find("BROWSER", "IMAGES", &images), 0x40360100u);
  ASSERT_EQ(s->Find("BROWSER", "HOME", &home), 0x40360100u);
  EXPECT_FALSE(fs::exists(file_)) << "a lookup alone writes nothing";

  const int32_t percent = 150;
  ASSERT_EQ(s->Write(zoom, CFG_TYPE_INT, &percent, 4), 0x40360100u);
  EXPECT_EQ(FileText(), "[BROWSER]\r\nZOOM=int:150\r\n\r\n");

  // Held: the values change, the file does not, until the last release.
  s->HoldSaves();
  s->HoldSaves();
  const uint8_t off = 0;
  ASSERT_EQ(s->Write(images, CFG_TYPE_BOOL, &off, 1), 0x40360100u);
  ASSERT_EQ(s->Write(home, CFG_TYPE_STRING, "http://127.0.0.1/start", 0), 0x40360100u);
  bool flag = true;
  EXPECT_TRUE(s->ReadBool("BROWSER", "IMAGES", &flag));
  EXPECT_FALSE(flag);
  EXPECT_TRUE(s->ReleaseSaves());
  EXPECT_EQ(FileText(), "[BROWSER]\r\nZOOM=int:150\r\n\r\n") << "written at an inner release";
  EXPECT_TRUE(s->ReleaseSaves());
  EXPECT_EQ(FileText(), "[BROWSER]\r\nZOOM=int:150\r\nIMAGES=bool:false\r\nHOME=str:http://127.0.0.1/start\r\n\r\n");
  EXPECT_TRUE(s->ReleaseSaves()) << "a release without a hold";

  // The new file replaced the old one: no temporary file stays beside it.
  for (const auto& e : fs::directory_iterator(file_.parent_path())) {
    EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
  }
  // A value written again as it is writes nothing.
  fs::remove(file_);
  ASSERT_EQ(s->Write(zoom, CFG_TYPE_INT, &percent, 4), 0x40360100u);
  EXPECT_FALSE(fs::exists(file_));

  // A write that cannot reach the file (its temporary name is taken by a
  // folder) keeps the value and is written by the next save.
  const fs::path blocked = file_.string() + ".tmp";
  ASSERT_TRUE(fs::create_directory(blocked));
  const int32_t more = 175;
  ASSERT_EQ(s->Write(zoom, CFG_TYPE_INT, &more, 4), 0x40360100u);
  EXPECT_FALSE(fs::exists(file_));
  EXPECT_FALSE(s->Save());
  fs::remove(blocked);
  EXPECT_TRUE(s->Save());
  EXPECT_NE(FileText().find("ZOOM=int:175\r\n"), std::string::npos) << FileText();
}
