// The Spanish and Chinese UI texts drawn through the engine's canvas with a
// font of the engine's font host (not the platform's text drawing): on a
// device root laid out by tools/layout-device.sh whose font settings name
// NanumGothic, DejaVu Sans and the CJK face "wqy-zenhei" and turn the second
// font on, every character that the built-in face lacks is found in another
// family, so each one gives glyph pixels and none the missing-glyph drawing.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "graphics/fonts/gxFontHost.h"
#include "platform/win32/win32_file.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/ui/toolkit/widgets/glyph_texts.h"
#include "tests/middleware/windows/test_canvas_util.h"

namespace {

constexpr int kCell = 64;

class CanvasGlyphs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"))
      GTEST_SKIP() << "fonts-wqy-zenhei is not installed (tools/install-deps.sh)";
    engine_ = std::make_unique<fonts_test::FontEngine>(
        "Language=str:Korean\r\nDefault_Font_Index=int:0\r\nUse_Second_Font=bool:true\r\n"
        "Use_First_Loading=bool:false\r\nFamily_Count=int:3\r\n"
        "Face_Name_1=str:NanumGothic\r\nFont_Path_1_Normal=str:NanumGothic.ttf\r\n"
        "Face_Name_2=str:DejaVuSans\r\nFont_Path_2_Normal=str:DejaVuSans.ttf\r\n"
        "Face_Name_3=str:wqy-zenhei\r\nFont_Path_3_Normal=str:wqy-zenhei.ttc\r\n"
        "CACHE_TYPE=str:Asian_Cache\r\nUSE_GLYPH_CACHE=bool:true\r\nUSE_NOHINT_GLYPH_CACHE=bool:true\r\n"
        "USE_BITMAP_CACHE=bool:true\r\nHINT_TYPE=str:FULL\r\n");
    ASSERT_TRUE(engine_->ready());
    gx_InstallFontHost();
    font_ = fonts_test::NewFontObject();
    ASSERT_NE(font_, nullptr);
    gxFontDesc d;
    d.size = 40;
    d.faceName = "NanumGothic";  // the built-in face: no Chinese ideographs
    ASSERT_EQ(font_->Create(&d, 1), MW_OK);
  }
  void TearDown() override {
    if (font_) font_->Release();
    engine_.reset();
  }

  // One character drawn alone through a canvas into a white cell.
  std::vector<uint32_t> Cell(char16_t c) {
    gxImage* image = canvas_test::NewImage(kCell, kCell, 32);
    mwCanvas* canvas = canvas_test::NewCanvas();
    std::vector<uint32_t> px;
    if (!image || !canvas) {
      ADD_FAILURE() << "no canvas or image";
    } else {
      EXPECT_EQ(canvas->BeginPaintSurface(image), GX_OK);
      const fwRect r(4, 4, kCell - 4, kCell - 4);
      EXPECT_EQ(canvas->DrawWideText(font_, &c, 0, 1, &r, 3, 0), MW_OK);
      px = canvas_test::Pixels(image);
    }
    if (canvas) canvas->Release();
    if (image) image->Release();
    return px;
  }
  static int Inked(const std::vector<uint32_t>& px) {
    int n = 0;
    for (uint32_t p : px) n += p != 0xffffff;
    return n;
  }

  std::unique_ptr<fonts_test::FontEngine> engine_;
  gxFont* font_ = nullptr;
};

TEST_F(CanvasGlyphs, SpanishAndChineseTextsDrawEveryCharacter) {
  // An unassigned code point, which no family has: the missing-glyph drawing.
  const std::vector<uint32_t> missing = Cell(u'\u0378');
  glyph_texts::ForEachCharacter([&](char16_t ch, const std::string& where) {
    const std::vector<uint32_t> px = Cell(ch);
    EXPECT_GT(Inked(px), 8) << where;
    EXPECT_NE(px, missing) << where;
  });
}

}  // namespace
