/*
 * Checks mwIniFile, the INI model with its loader and writer, and the component registry that
 * stores its entries in the COMPONENT and CLASS sections of such a file. IniTest gives a test an
 * empty program folder, into which Write puts hand-made text and from which Read fetches what Save
 * produced. Load comes before the changes wherever a file is to be saved, because it sets the path
 * even when the file is missing. A randomised test then compares the saved and reloaded file with
 * a separately kept model. The last tests cover registration, id allocation and hex conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>
#include <vector>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/fwRegistry.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwIniFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"

namespace fs = std::filesystem;

namespace {

// Every test gets its own device root with the program folder laid out.
class IniTest : public ::testing::Test {
 protected:
  // The root has to be set before the program folder can be mapped and created. The test name and
  // process id in the path keep tests apart, and the first remove_all clears what an aborted run
  // left.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("corvane-ini-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_);
    Corvane_SetDeviceRoot(root_.c_str());
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    fs::create_directories(folder);
    folder_ = folder;
  }
  void TearDown() override { fs::remove_all(root_); }

  // Binary mode keeps "\r\n" as it is, so comparisons are byte for byte. A missing file reads as
  // an empty string.
  std::string Read(const char* name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // The stream closes on return, so the text is on disk before the test calls Load.
  void Write(const char* name, const std::string& text) {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << text;
  }

  fs::path root_;
  fs::path folder_;
};

// Returns the object with one reference, which the caller must give up with Release.
mwIniFile* NewIni() {
  auto* ini = new mwIniFile();
  ini->AddRef();
  return ini;
}

TEST_F(IniTest, ParsesTheWriterFormat) {
  Write("a.ini", "[S]\r\na=1\r\n k = v=w \r\n\r\n[T]\r\nx=y\r\n\r\n[S]\r\na=2\r\n\r\n");
  mwIniFile* ini = NewIni();
  EXPECT_EQ(ini->Load("a.ini"), 0x40360100u);
  // Both [S] sections are kept and counted, though a lookup by name stops at the first.
  EXPECT_EQ(ini->SectionCount(), 3u);
  char buf[32] = {};
  EXPECT_EQ(ini->GetString("S", "a", buf, sizeof buf), 0x40360100u);
  EXPECT_STREQ(buf, "1");  // the first of two sections of one name
  // Spaces belong to keys and values, and a line splits at its first "=": " k = v=w " gives the
  // key " k " and the value " v=w ".
  EXPECT_EQ(ini->GetString("S", " k ", buf, sizeof buf), 0x40360100u);
  EXPECT_STREQ(buf, " v=w ");
  EXPECT_EQ(ini->GetString("S", "missing", buf, sizeof buf), 0x80300000u);
  EXPECT_FALSE(ini->IsChanged());
  ini->Release();
}

// A failure result from Load does not mean an empty model: what could be read is still there.
// SkippedLines counts the lines passed over, so the LF row fails with a count of 0.
TEST_F(IniTest, ReadsPastBrokenLines) {
  struct Case {
    const char* text;
    fwResult result;
    uint32_t sections, skipped;
  } cases[] = {
      {"[S]\na=1\n[T]\nb=2", 0x80300000u, 2, 0},                // LF lines read, reported; no end on the last
      {"[S]\r\nnoequals\r\na=1\r\n[T]\r\nb=2\r\n", 0x80300000u, 2, 1},  // passed over
      {"[S]\r\na=1\r\n[T\r\n[T]\r\nb=2\r\n", 0x80300000u, 2, 1},  // an unclosed section
      {"", 0x80300000u, 0, 0},                                  // an empty file is a failure
  };
  for (auto& c : cases) {
    Write("b.ini", c.text);
    mwIniFile* ini = NewIni();
    EXPECT_EQ(ini->Load("b.ini"), c.result) << c.text;
    EXPECT_EQ(ini->SectionCount(), c.sections) << c.text;
    EXPECT_EQ(ini->SkippedLines(), c.skipped) << c.text;
    // The empty file has no sections to look into.
    if (c.sections == 2) {
      char buf[8] = {};
      EXPECT_EQ(ini->GetString("S", "a", buf, sizeof buf), 0x40360100u) << c.text;
      EXPECT_STREQ(buf, "1");
      EXPECT_EQ(ini->GetString("T", "b", buf, sizeof buf), 0x40360100u) << c.text;
      EXPECT_STREQ(buf, "2");
    }
    ini->Release();
  }
  mwIniFile* ini = NewIni();
  EXPECT_EQ(ini->Load("absent.ini"), 0x80300000u);
  ini->Release();
  // A key line before the first section is ignored.
  Write("c.ini", "x=1\r\n[S]\r\na=b\r\n");
  ini = NewIni();
  // Unlike a broken line, a key without a section does not make the load fail.
  EXPECT_EQ(ini->Load("c.ini"), 0x40360100u);
  EXPECT_EQ(ini->SectionCount(), 1u);
  ini->Release();
}

TEST_F(IniTest, SaveWritesOnlyChangesInTheWriterFormat) {
  mwIniFile* ini = NewIni();
  EXPECT_EQ(ini->Load("new.ini"), 0x80300000u);  // missing: the path is kept
  EXPECT_EQ(ini->SetString("A", "k", "v"), 0x40360100u);
  EXPECT_EQ(ini->SetString("A", "gone", ""), 0x40360100u);  // a key without value is not written
  EXPECT_EQ(ini->SetString("B", "x", "y"), 0x40360100u);
  // For an absent section, null key and value create it empty; for an existing one the same call
  // removes it, as with [B] below.
  EXPECT_EQ(ini->SetString("Empty", nullptr, nullptr), 0x40360100u);
  EXPECT_EQ(ini->Save(), 0x40360100u);
  EXPECT_EQ(Read("new.ini"), "[A]\r\nk=v\r\n\r\n[B]\r\nx=y\r\n\r\n[Empty]\r\n\r\n");
  // Same value: nothing changes, nothing is written.
  fs::remove(folder_ / "new.ini");
  EXPECT_EQ(ini->SetString("A", "k", "v"), 0x40360100u);
  // Save cleared the changed mark and an equal value does not set it again. The file was deleted
  // just before, so a needless write would show.
  EXPECT_FALSE(ini->IsChanged());
  ini->Save();
  EXPECT_FALSE(fs::exists(folder_ / "new.ini"));
  // Null key and value remove a section.
  EXPECT_EQ(ini->SetString("B", nullptr, nullptr), 0x40360100u);
  EXPECT_EQ(ini->DeleteKey("A", "nope"), 0x80300000u);
  ini->Save();
  EXPECT_EQ(Read("new.ini"), "[A]\r\nk=v\r\n\r\n[Empty]\r\n\r\n");
  ini->Release();
}

TEST_F(IniTest, EndMarkerAndKeyEnumeration) {
  mwIniFile* ini = NewIni();
  EXPECT_EQ(ini->HasEndMarker(), 0x80300000u);
  ini->SetString("S", "first", "1");
  ini->SetString("S", "second-long-name", "2");
  char buf[8] = {};
  // The size passed is 7 for a buffer of 8, which leaves the last byte as a guard against writing
  // too far.
  EXPECT_EQ(ini->GetFirstKey("S", buf, 7), 0x40360100u);
  EXPECT_STREQ(buf, "first");
  std::memset(buf, 'Z', sizeof buf);
  // The object itself remembers the place in the section: GetFirstKey sets it and GetNextKey moves
  // on from there, so the order of calls matters.
  EXPECT_EQ(ini->GetNextKey("S", buf, 7), 0x40360100u);
  EXPECT_EQ(std::string(buf, 7), "second-");  // cut, without a terminator
  EXPECT_EQ(buf[7], 'Z');
  EXPECT_EQ(ini->GetNextKey("S", buf, 7), 0x80300000u);
  EXPECT_EQ(ini->Finish(), 0x40360100u);
  EXPECT_EQ(ini->HasEndMarker(), 0x40360100u);
  uint32_t before = ini->SectionCount();
  // A second Finish succeeds but must not add another section.
  EXPECT_EQ(ini->Finish(), 0x40360100u);
  EXPECT_EQ(ini->SectionCount(), before);
  ini->Release();
}

// Texts that would change the file's structure are refused: a key that
// begins with "[" would be read back as a section line, and a section name
// longer than the stored 50 characters would be kept cut and never found
// again, so that each change with it appended another section.
TEST_F(IniTest, StructureChangingNamesAreRefused) {
  mwIniFile* ini = NewIni();
  EXPECT_EQ(ini->Load("guard.ini"), 0x80300000u);
  ASSERT_EQ(ini->SetString("PROXY", "host", "a"), 0x40360100u);
  struct Case { const char* section; const char* key; const char* value; } refused[] = {
      {"PROXY", "[evil", "x"}, {"PROXY", "[", "x"}, {"PROXY", "k=v", "x"}, {"PROXY", "k\r", "x"},
      {"PROXY", "k", "v\n"}, {"A]", "k", "v"}, {"A\r\nB", "k", "v"},
  };
  for (const Case& c : refused) EXPECT_EQ(ini->SetString(c.section, c.key, c.value), 0x80300000u) << c.key;
  const std::string fifty(50, 's'), longer(51, 's');
  EXPECT_EQ(ini->SetString(fifty.c_str(), "k", "v"), 0x40360100u);
  // Repeated on purpose, since the section count below would grow if a refused name were stored.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ini->SetString(longer.c_str(), "k", "v"), 0x80300000u);
  // PROXY and the 50-character name, with nothing left behind by the refused calls.
  EXPECT_EQ(ini->SectionCount(), 2u);
  // Keys may hold "[" and "]" after their first character.
  EXPECT_EQ(ini->SetString("PROXY", "a[b]", "x"), 0x40360100u);
  ASSERT_EQ(ini->SetString("PROXY", "tail", "t"), 0x40360100u);
  ini->Save();
  EXPECT_EQ(Read("guard.ini"), "[PROXY]\r\nhost=a\r\na[b]=x\r\ntail=t\r\n\r\n[" + fifty + "]\r\nk=v\r\n\r\n");
  ini->Release();
}

// Any accepted sequence of changes reads back the same after Save and Load:
// random names and values over an alphabet rich in the file's own marks.
TEST_F(IniTest, SaveThenLoadGivesBackTheSameModel) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(20261212);
  const char alphabet[] = "ab[]=\r\n ;#x";
  // Gives 0 to `most` characters. The alphabet's terminating zero is left out of the choice.
  auto text = [&](int most) {
    std::string s;
    int n = int(rng() % uint32_t(most + 1));
    for (int i = 0; i < n; ++i) s += alphabet[rng() % (sizeof alphabet - 1)];
    return s;
  };
  using Model = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    std::string name = "p" + std::to_string(round) + ".ini";
    mwIniFile* ini = NewIni();
    // The file does not exist yet, so the result is ignored; the call is needed to give Save its
    // path.
    ini->Load(name.c_str());
    Model model;
    int steps = 1 + int(rng() % 12);
    for (int i = 0; i < steps; ++i) {
      // About one name in three may have up to 60 characters, which tries both sides of the
      // 50-character limit.
      std::string section = rng() % 3 ? text(4) : text(60);
      // Half of the later steps reuse an accepted section, so that keys are also added to and
      // changed in existing ones.
      if (!model.empty() && rng() % 2) section = model[rng() % model.size()].first;
      std::string key = text(5), value = text(6);
      // A null key with a non-null value only makes sure that the section exists; it does not
      // remove it, which takes a null value too.
      bool noKey = rng() % 10 == 0;
      // A refused call must leave no trace, so it is kept out of the model and any side effect
      // shows as a difference after the reload.
      if (ini->SetString(section.c_str(), noKey ? nullptr : key.c_str(), value.c_str()) != 0x40360100u) continue;
      // What was accepted goes into the expected model.
      auto s = std::find_if(model.begin(), model.end(), [&](auto& e) { return e.first == section; });
      if (s == model.end()) {
        model.push_back({section, {}});
        s = model.end() - 1;
      }
      // An empty key that is accepted also creates just the section.
      if (noKey || key.empty()) continue;
      auto k = std::find_if(s->second.begin(), s->second.end(), [&](auto& e) { return e.first == key; });
      // A changed key keeps its place, because the key order is compared later.
      if (k == s->second.end()) s->second.push_back({key, value}); else k->second = value;
    }
    // Whatever was accepted must be storable: a short enough section name without marks that end
    // it, and no key that looks like a section line. Empty keys never enter the model, so the
    // first character exists.
    for (auto& s : model) {
      EXPECT_LE(s.first.size(), 50u);
      EXPECT_TRUE(s.first.find_first_of("]\r\n") == std::string::npos);
      for (auto& k : s.second) EXPECT_NE(k.first[0], '[');
    }
    ini->Save();
    ini->Release();
    // With nothing accepted there is no file content to load, and Load would rightly fail.
    if (model.empty()) continue;
    ini = NewIni();
    // A new object sees the file alone. Full success also means that no line was broken or
    // skipped.
    ASSERT_EQ(ini->Load(name.c_str()), 0x40360100u) << Read(name.c_str());
    ASSERT_EQ(ini->SectionCount(), uint32_t(model.size())) << Read(name.c_str());
    for (auto& s : model) {
      std::vector<std::string> keys;
      char buf[64] = {};
      // Keys here have at most 5 characters, so none is cut at the size of 60 and each one ends
      // with a terminator.
      for (fwResult r = ini->GetFirstKey(s.first.c_str(), buf, 60); r == 0x40360100u;
           r = ini->GetNextKey(s.first.c_str(), buf, 60)) {
        keys.push_back(buf);
      }
      std::vector<std::string> want;
      for (auto& k : s.second) {
        if (k.second.empty()) continue;  // a key without value is not written
        want.push_back(k.first);
        char value[64] = {};
        EXPECT_EQ(ini->GetString(s.first.c_str(), k.first.c_str(), value, sizeof value), 0x40360100u);
        EXPECT_EQ(std::string(value), k.second);
      }
      // Compares the order as well as the names.
      EXPECT_EQ(keys, want) << Read(name.c_str());
    }
    ini->Release();
  }
}

// The steps share one INI object and depend on their order, since each registration decides which
// block is free for the next.
TEST_F(IniTest, RegistryFunctions) {
  mwIniFile* ini = NewIni();
  fwRef holder(ini);
  fwRef empty;
  uint32_t block = 0;
  // A reference without an INI object is refused before anything is stored.
  EXPECT_EQ(fw_RegisterComponent(&empty, 0x3000, "network"), 0x807e0100u);
  EXPECT_EQ(fw_RegisterInformalComponent(&empty, "x", "x", &block), 0x807e0100u);

  // The search starts after 0x40000000, which counts as a static id.
  EXPECT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(&holder, "browseruiapp", "browseruiapp", &block)));
  EXPECT_EQ(block, 0x40001000u);
  uint32_t again = 7;
  // Registering a name again fails and leaves the output as it was, instead of returning the
  // existing block.
  EXPECT_EQ(fw_RegisterInformalComponent(&holder, "browseruiapp", "browseruiapp", &again), 0x807e0105u);
  EXPECT_EQ(again, 7u);
  EXPECT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(&holder, "secureprotocol", "secureprotocolplugin", &block)));
  // Blocks are 0x1000 apart, so the second component follows at 0x40001000 + 0x1000.
  EXPECT_EQ(block, 0x40002000u);
  // Removing a COMPONENT entry by hand frees its block for the next one.
  EXPECT_TRUE(fw_Succeeded(fw_UnregisterComponent(&holder, 0x40001000)));
  EXPECT_TRUE(fw_Succeeded(fw_RegisterInformalComponent(&holder, "LangPlugIn", "langplugin", &block)));
  // The search takes the lowest free block, so the gap is filled before 0x40003000 is used.
  EXPECT_EQ(block, 0x40001000u);

  char module[50];
  EXPECT_TRUE(fw_Succeeded(fw_GetComponentModule(&holder, 0x40002000, module)));
  EXPECT_STREQ(module, "secureprotocolplugin");
  EXPECT_TRUE(fw_Succeeded(fw_RegisterClass(&holder, "NET:Protocol:https:", 0x40002001)));
  uint32_t id = 0;
  EXPECT_EQ(fw_GetClassIdOfName(&holder, "NET:Protocol:https:", &id), 0x40700000u);
  EXPECT_EQ(id, 0x40002001u);
  // An unknown name sets the id to 0, unlike the refused registration above, which leaves its
  // output alone.
  EXPECT_EQ(fw_GetClassIdOfName(&holder, "NET:Protocol:gopher:", &id), 0x807e0100u);
  EXPECT_EQ(id, 0u);
  // Upper-case digits, as someone editing the file might type them, are read too.
  ini->SetString("CLASS", "upper", "4000A00F");
  EXPECT_EQ(fw_GetClassIdOfName(&holder, "upper", &id), 0x40700000u);
  EXPECT_EQ(id, 0x4000a00fu);
  // An over-long module name in a hand-edited file still reads terminated.
  ini->SetString("COMPONENT", "7000", std::string(80, 'm').c_str());
  EXPECT_TRUE(fw_Succeeded(fw_GetComponentModule(&holder, 0x7000, module)));
  // The 80 characters are cut to 49, which with the terminator fill the 50-byte buffer exactly.
  EXPECT_EQ(std::strlen(module), 49u);
  ini->Release();
}

TEST(Registry, ParseAndFormatHex) {
  // Parsing stops at the first character that is no hex digit and keeps what came before, so
  // "12xyz" gives 0x12, while "g1" and an empty text give 0.
  struct { const char* text; uint32_t value; } cases[] = {
      {"1000", 0x1000}, {"b000", 0xb000}, {"B000", 0xb000}, {"40001000", 0x40001000},
      {"12xyz", 0x12}, {"", 0}, {"g1", 0}, {"ffffffff", 0xffffffffu},
  };
  for (auto& c : cases) EXPECT_EQ(fw_ParseHex(c.text), c.value) << c.text;
  EXPECT_EQ(fw_ParseHex(nullptr), 0u);
  char buf[12];
  // The reference is "%x": lower case, no leading zeros, and "0" for zero. The longest result,
  // "ffffffff", takes 9 bytes with its terminator.
  for (uint32_t v : {0u, 0x1000u, 0xb000u, 0x40001000u, 0xffffffffu}) {
    fw_FormatHex(v, buf);
    char expect[12];
    std::snprintf(expect, sizeof expect, "%x", v);
    EXPECT_STREQ(buf, expect);
  }
}

}  // namespace
