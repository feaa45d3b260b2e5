// The UI text tables: the English table byte for byte against the golden file
// (english_texts.golden, id and hex bytes per line), the sizes and the empty
// ids of the three tables, the rows every language must carry, no fall-back
// between languages, and the translations against the English texts
// (check_texts.py: placeholders, line breaks, no copies).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "tests/common/support/hex.h"
#include "ui/toolkit/uiTexts.h"

namespace {

std::string Hex(const char* text) { return testbytes::ToHex(std::string_view(text)); }

int CountTexts(const char* (*lookup)(uint32_t), uint32_t last, std::set<uint32_t>* empty) {
  int n = 0;
  for (uint32_t id = 1; id <= last; ++id) {
    if (*lookup(id)) ++n;
    else if (empty) empty->insert(id);
  }
  return n;
}

TEST(UiTexts, EnglishMatchesTheGoldenFileByteForByte) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR "/tests/ui/toolkit/widgets/english_texts.golden"));
  ASSERT_TRUE(in);
  std::string line;
  uint32_t expectedId = 1;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    uint32_t id = 0;
    std::string hex;
    s >> id;
    s >> hex;
    ASSERT_EQ(id, expectedId) << "golden file out of order";
    EXPECT_EQ(Hex(ui_GetEnglishText(id)), hex) << "text " << id << ": \"" << ui_GetEnglishText(id) << "\"";
    ++expectedId;
  }
  EXPECT_EQ(expectedId, 895u);
}

TEST(UiTexts, SizesAndEmptyIdsOfEachTable) {
  std::set<uint32_t> empty;
  EXPECT_EQ(CountTexts(ui_GetEnglishText, 894, &empty), 887);
  EXPECT_EQ(empty, (std::set<uint32_t>{279, 280, 281, 282, 283, 515, 665}));
  empty.clear();
  EXPECT_EQ(CountTexts(ui_GetSpanishText, 894, &empty), 883);
  EXPECT_EQ(empty, (std::set<uint32_t>{279, 280, 281, 282, 283, 515, 555, 556, 665, 893, 894}));
  EXPECT_EQ(CountTexts(ui_GetChineseText, 467, nullptr), 342);
  // Every Spanish and Chinese text has an English one.
  for (uint32_t id = 1; id <= 894; ++id) {
    if (*ui_GetSpanishText(id) || *ui_GetChineseText(id)) {
      EXPECT_TRUE(*ui_GetEnglishText(id)) << id;
    }
  }
}

TEST(UiTexts, LookupsAtTheEdges) {
  struct Case {
    const char* (*lookup)(uint32_t);
    uint32_t id;
    const char* want;
  };
  const Case cases[] = {
      {ui_GetEnglishText, 0, ""},
      {ui_GetEnglishText, 279, ""},
      {ui_GetEnglishText, 895, ""},
      {ui_GetEnglishText, 0xffffffffu, ""},
      {ui_GetEnglishText, 468, "Can't create new window!"},
      {ui_GetChineseText, 468, ""},  // past the Chinese table's last id
      {ui_GetChineseText, 6, ""},    // no fall-back to "Close Window"
      {ui_GetEnglishText, 6, "Close Window"},
      {ui_GetSpanishText, 555, ""},
      {ui_GetSpanishText, 895, ""},
      {ui_GetEnglishText, 394, "Are you sure you want to clear\n"},
      {ui_GetEnglishText, 368, " is set as homepage."},
      {ui_GetEnglishText, 440, "Will you close \nwith input ? "},
      {ui_GetEnglishText, 604, "Current Password is\r\n incorrect!"},
      {ui_GetEnglishText, 156, "No Memmory"},
      {ui_GetEnglishText, 673, "Manuall"},
      {ui_GetEnglishText, 596, "\xB0\xA1\xB3\xAA\xB4\xD9"},
      {ui_GetEnglishText, 531, "Corvane\xE2\x84\xA2 Browser"},
      {ui_GetEnglishText, 9, "Edit"},
      {ui_GetEnglishText, 139, "Edit"},
      {ui_GetEnglishText, 169, "Edit"},
      {ui_GetEnglishText, 482, "Edit"},
      {ui_GetEnglishText, 5, "Close"},
      {ui_GetEnglishText, 484, "Close"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.lookup(c.id), c.want) << "id " << c.id;
}

TEST(UiTexts, RowsEachLanguageMustCarry) {
  struct Case {
    uint32_t language, id;
    const char* want;
  };
  const Case cases[] = {
      {UI_LANGUAGE_SPANISH, 1, "OK"},
      {UI_LANGUAGE_SPANISH, 2, "Seleccionar"},
      {UI_LANGUAGE_SPANISH, 3, "APLICAR"},
      {UI_LANGUAGE_SPANISH, 4, "Cancelar"},
      {UI_LANGUAGE_SPANISH, 7, "Más"},
      {UI_LANGUAGE_SPANISH, 13, "Sí"},
      {UI_LANGUAGE_SPANISH, 39, "Búsqueda en la página"},
      {UI_LANGUAGE_SPANISH, 57, "Configuración"},
      {UI_LANGUAGE_SPANISH, 452, "¿Quiere salir del navegador?"},
      {UI_LANGUAGE_SPANISH, 462, "Sin título"},
      {UI_LANGUAGE_SPANISH, 722, "MRL (por defecto"},
      {UI_LANGUAGE_SPANISH, 730,
       "\"Mozilla/5.0 (BREW; U; BREW 3.1.5; es) AppleWebKit/525.26 (KHTML, como Gecko) Corvane/7.0 "
       "Safari/525.26 480x800 Zeq TR48200\""},
      {UI_LANGUAGE_SPANISH, 731,
       "\"Mozilla/5.0 (BREW; U; BREW 3.1.5; es) AppleWebKit/525.26 (KHTML, como Gecko) Corvane/7.0 "
       "Safari/525.26 800x480 Zeq TR48200\""},
      {UI_LANGUAGE_CHINESE, 1, "确定"},
      {UI_LANGUAGE_CHINESE, 2, "选择"},
      {UI_LANGUAGE_CHINESE, 4, "取消"},
      {UI_LANGUAGE_CHINESE, 5, "关闭"},
      {UI_LANGUAGE_CHINESE, 13, "是"},
      {UI_LANGUAGE_CHINESE, 14, "否"},
      {UI_LANGUAGE_CHINESE, 37, "书签"},
      {UI_LANGUAGE_CHINESE, 57, "设置"},
      {UI_LANGUAGE_CHINESE, 452, "是否要退出浏览器？"},
      {UI_LANGUAGE_CHINESE, 462, "无标题"},
      {UI_LANGUAGE_CHINESE, 467, "内存不足！"},
      {UI_LANGUAGE_CHINESE, 311, "brastoven"},
      // Any other language code is English.
      {1, 1, "OK"},
      {0, 6, "Close Window"},
      {3, 57, "Setting"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ui_GetText(c.language, c.id), c.want) << c.language << "/" << c.id;
}

TEST(UiTexts, TranslationsKeepPlaceholdersAndBreaksAndAreNoCopies) {
  // Texts that read the same in Spanish: "OK", "No", "Normal", "General",
  // "Manual", "RSS", the keyboard page names, the address pieces and
  // character sets, the user agents other than the device's two, and the
  // root-certificate names (748-892), which are proper names.
  std::string allowed = "1,14,26,27,30,65,251,444,509,510,513,514,516,517,539,677";
  for (uint32_t id = 544; id <= 550; ++id) allowed += "," + std::to_string(id);
  for (uint32_t id = 732; id <= 738; ++id) allowed += "," + std::to_string(id);
  for (uint32_t id = 748; id <= 892; ++id) allowed += "," + std::to_string(id);
  std::string cmd = "/usr/bin/python3 " + std::string(CORVANE_SOURCE_DIR "/tests/ui/toolkit/widgets/check_texts.py ") +
                    std::string(CORVANE_SOURCE_DIR "/ui/toolkit ") + allowed + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0) << out;
  EXPECT_EQ(out, "checked 1225\n");
}

}  // namespace
