// "FONT_SETTING": the write-back of an empty settings file and of changed
// values (each group in one write of the file), validation of the family keys, the cache
// types and their switches, through the real settings store over a settings
// file written before the engine starts.
#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "graphics/fonts/gxFontSettings.h"
#include "tests/graphics/fonts/font_fixture.h"

namespace {

using fonts_test::FontEngine;

// Counts the times a file of a folder is replaced (a new file renamed over
// it), as the settings store writes it. The making of the new file is
// watched too: two like events in a row would be read as one.
class Replacements {
 public:
  // The folder is watched, not the file: an inotify watch follows the inode, so a watch on the
  // file itself would stay with the old one once a new file is renamed over it. Events of a
  // watched folder carry bare file names, which is why only the last part of the path is kept.
  explicit Replacements(const std::string& file) : name_(std::filesystem::path(file).filename().string()) {
    // Non-blocking, so that Take() can drain the queue and return; a blocking descriptor would
    // hang the test when no write happened.
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, std::filesystem::path(file).parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~Replacements() {
    if (fd_ >= 0) close(fd_);
  }
  // The replacements since the last call.
  int Take() {
    // Each call empties the queue, so a count covers only what happened since the call before it.
    int count = 0;
    // The bytes are read through inotify_event pointers, so the buffer needs that type's
    // alignment.
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    // The loop ends when read returns -1, either because the queue is empty or because the
    // descriptor was never opened. In the second case the count is 0 and an expectation of 1 fails
    // instead of waiting.
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Creating the temporary file does not count, only the rename onto the watched name. len
        // is 0 for an event without a name.
        if ((event->mask & IN_MOVED_TO) && event->len && name_ == event->name) ++count;
        // Records vary in length: len covers the name with its padding, so the next record starts
        // that far after the fixed part.
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
    return count;
  }

 private:
  std::string name_;
  int fd_ = -1;
};

TEST(FontSettings, EmptySettingsWriteTheBuiltInFamilyAndAsianCache) {
  FontEngine e("");
  ASSERT_TRUE(e.ready());
  gxFontSettings s;
  EXPECT_EQ(s.LoadSettings(), FW_OK);
  EXPECT_EQ(s.fromFile, 0);
  ASSERT_EQ(s.familyCount, 1);
  EXPECT_STREQ(s.families[0].name, "NanumGothic");
  ASSERT_EQ(s.families[0].styleCount, 1);
  EXPECT_STREQ(s.families[0].files[0].path, "NanumGothic.ttf");
  EXPECT_EQ(s.language, GX_LANGUAGE_KOREAN);
  gxCacheSettings c;
  c.Load(s.fromFile);
  EXPECT_EQ(c.outlineBytes, 807648u);
  EXPECT_EQ(c.bitmapBytes, 913408u);
  EXPECT_EQ(c.indexOn, 0);
  // The whole section is compared as a map, so an extra key fails the test just as a missing or
  // wrong one does.
  std::map<std::string, std::string> expected = {
      {"Language", "str:Korean"},           {"Default_Font_Index", "int:0"},
      {"Use_Second_Font", "bool:false"},    {"Use_First_Loading", "bool:false"},
      {"Family_Count", "int:1"},            {"Face_Name_1", "str:NanumGothic"},
      {"Font_Path_1_Normal", "str:NanumGothic.ttf"}, {"CACHE_TYPE", "str:Asian_Cache"},
      {"USE_GLYPH_CACHE", "bool:true"},     {"USE_NOHINT_GLYPH_CACHE", "bool:true"},
      {"USE_BITMAP_CACHE", "bool:true"},    {"HINT_TYPE", "str:FULL"},
  };
  EXPECT_EQ(e.FontSection(), expected) << "in the file at once";

  // Values changed together reach the file in one write, not one each.
  Replacements writes(e.ProgramFile("cwconfiguration.ini"));
  // The watch was set up after the defaults were written, so that first write is not counted
  // below.
  s.language = GX_LANGUAGE_ENGLISH;
  s.secondFont = 1;
  s.persistentCaches = 1;
  EXPECT_EQ(s.WriteSettings(), FW_OK);
  EXPECT_EQ(writes.Take(), 1) << "the families' values";
  c.outlineOn = 0;
  c.unhintedOn = 0;
  c.hintType = GX_HINT_NONE;
  EXPECT_EQ(c.Save(), FW_OK);
  EXPECT_EQ(writes.Take(), 1) << "the cache's values";
  s.Release();
  e.Stop();
  // The first map is edited, not rebuilt, so keys that were not changed, such as USE_BITMAP_CACHE,
  // are checked to have kept their values.
  expected["Language"] = "str:English";
  // persistentCaches is stored under Use_First_Loading.
  expected["Use_Second_Font"] = expected["Use_First_Loading"] = "bool:true";
  // outlineOn is stored under USE_GLYPH_CACHE and unhintedOn under USE_NOHINT_GLYPH_CACHE.
  expected["USE_GLYPH_CACHE"] = expected["USE_NOHINT_GLYPH_CACHE"] = "bool:false";
  expected["HINT_TYPE"] = "str:NONE";
  EXPECT_EQ(e.FontSection(), expected);
}

TEST(FontSettings, FamiliesAreValidated) {
  const std::string head = "Language=str:English\r\n";
  // Three complete families are listed, so a result of two can only come from the fallback for a
  // bad count, not from the list running out.
  const std::string three =
      "Face_Name_1=str:A\r\nFont_Path_1_Normal=str:a.ttf\r\nFace_Name_2=str:B\r\nFont_Path_2_Normal=str:b.ttf\r\n"
      "Face_Name_3=str:C\r\nFont_Path_3_Normal=str:c.ttf\r\n";
  // The default index counts from 0 and is checked against the families kept: with three, 2 is
  // taken and 3 becomes 0. Where family 2 has no Normal path only one family is kept, so index 2
  // becomes 0 although Family_Count says 3.
  struct Case {
    const char* what;
    std::string section;
    int32_t families;
    int32_t defaultFamily;
    int32_t language;
  } const cases[] = {
      {"count 0 reads two", head + "Family_Count=int:0\r\n" + three, 2, 0, 0},
      {"count 11 reads two", head + "Family_Count=int:11\r\n" + three, 2, 0, 0},
      {"count missing reads two", head + three, 2, 0, 0},
      {"family 2 without Normal path ends the list",
       head + "Family_Count=int:3\r\nDefault_Font_Index=int:2\r\nFace_Name_1=str:A\r\nFont_Path_1_Normal=str:a.ttf\r\n"
              "Face_Name_2=str:B\r\nFace_Name_3=str:C\r\nFont_Path_3_Normal=str:c.ttf\r\n",
       1, 0, 0},
      {"default index out of range", head + "Family_Count=int:3\r\nDefault_Font_Index=int:3\r\n" + three, 3, 0, 0},
      {"default index taken", "Language=str:Chinese\r\nFamily_Count=int:3\r\nDefault_Font_Index=int:2\r\n" + three, 3,
       2, 2},
      {"unknown language is English", "Language=str:Klingon\r\nFamily_Count=int:1\r\n" + three, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets its own engine and settings file, so nothing read for one row carries over to
    // the next.
    FontEngine e(c.section);
    ASSERT_TRUE(e.ready());
    gxFontSettings s;
    EXPECT_EQ(s.LoadSettings(), FW_OK);
    // A bad count or index is corrected in place; it does not make the loader drop the file for
    // the built-in family.
    EXPECT_EQ(s.fromFile, 1);
    EXPECT_EQ(s.familyCount, c.families);
    EXPECT_EQ(s.defaultFamily, c.defaultFamily);
    EXPECT_EQ(s.language, c.language);
    if (s.familyCount > 0) {
      EXPECT_STREQ(s.families[0].name, "A");
    }
    s.Release();
  }
  // Without "Language" the families are not read: the built-in one.
  FontEngine e("Family_Count=int:1\r\n" + three);
  ASSERT_TRUE(e.ready());
  gxFontSettings s;
  s.LoadSettings();
  EXPECT_EQ(s.fromFile, 0);
  ASSERT_EQ(s.familyCount, 1);
  EXPECT_STREQ(s.families[0].name, "NanumGothic");
  s.Release();
}

TEST(FontSettings, StyleFilesInTheirOrder) {
  FontEngine e(
      "Language=str:Korean\r\nFamily_Count=int:1\r\nFace_Name_1=str:A\r\nFont_Path_1_Normal=str:a.ttf\r\n"
      "Font_Path_1_Italic=str:ai.ttf\r\nFont_Path_1_Bold_Italic=str:abi.ttf\r\nFont_Path_1_Bold=str:\r\n");
  ASSERT_TRUE(e.ready());
  gxFontSettings s;
  s.LoadSettings();
  ASSERT_EQ(s.familyCount, 1);
  // Files are packed in style order, so a position is not a style number: styles 0, 2 and 3 sit at
  // 0, 1 and 2. The Bold key adds no entry here, and Bold_Italic standing before it in the file
  // does not matter.
  ASSERT_EQ(s.families[0].styleCount, 3);
  EXPECT_EQ(s.families[0].files[0].style, 0);
  EXPECT_EQ(s.families[0].files[1].style, 2);
  EXPECT_STREQ(s.families[0].files[1].path, "ai.ttf");
  EXPECT_EQ(s.families[0].files[2].style, 3);
  EXPECT_EQ(s.families[0].files[1].reserved, 64);
  s.Release();
}

TEST(FontSettings, CacheTypesSwitchesAndHintType) {
  const std::string family = "Language=str:Korean\r\nFamily_Count=int:1\r\nFace_Name_1=str:A\r\nFont_Path_1_Normal=str:a.ttf\r\n";
  // Keys left out keep their defaults: switches at 1 and hint 3. The index cache is on only in the
  // English_Cache rows. HINT_TYPE is matched by case: VERTICAL gives 1 through its first four
  // letters, while vert gives 3, the same as no key.
  struct Case {
    const char* what;
    std::string keys;
    uint32_t outlineBytes, bitmapBytes;
    uint8_t outlineOn, unhintedOn, bitmapOn, indexOn;
    int32_t hint;
  } const cases[] = {
      {"english", "CACHE_TYPE=str:English_Cache\r\n", 358400, 229376, 1, 1, 1, 1, 3},
      {"asian, switches off", "CACHE_TYPE=str:Asian_Cache\r\nUSE_GLYPH_CACHE=bool:false\r\nUSE_BITMAP_CACHE=bool:false\r\n",
       807648, 913408, 0, 1, 0, 0, 3},
      {"VERT prefix", "CACHE_TYPE=str:Asian_Cache\r\nHINT_TYPE=str:VERTICAL\r\n", 807648, 913408, 1, 1, 1, 0, 1},
      {"lower case vert", "CACHE_TYPE=str:Asian_Cache\r\nHINT_TYPE=str:vert\r\n", 807648, 913408, 1, 1, 1, 0, 3},
      {"HORZ and NONE", "CACHE_TYPE=str:English_Cache\r\nHINT_TYPE=str:NONE\r\n", 358400, 229376, 1, 1, 1, 1, 0},
      {"another cache type is Asian", "CACHE_TYPE=str:Martian_Cache\r\n", 807648, 913408, 1, 1, 1, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FontEngine e(family + c.keys);
    ASSERT_TRUE(e.ready());
    gxFontSettings s;
    s.LoadSettings();
    // The cache settings are loaded with this flag, so a row means something only if the families
    // came from the file.
    ASSERT_EQ(s.fromFile, 1);
    gxCacheSettings cs;
    cs.Load(s.fromFile);
    EXPECT_EQ(cs.outlineBytes, c.outlineBytes);
    EXPECT_EQ(cs.bitmapBytes, c.bitmapBytes);
    EXPECT_EQ(cs.outlineOn, c.outlineOn);
    EXPECT_EQ(cs.unhintedOn, c.unhintedOn);
    EXPECT_EQ(cs.bitmapOn, c.bitmapOn);
    EXPECT_EQ(cs.indexOn, c.indexOn);
    EXPECT_EQ(cs.hintType, c.hint);
    s.Release();
  }
}

}  // namespace
