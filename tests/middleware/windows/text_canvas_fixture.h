// The text tests' fixture: a started engine over a laid-out device root with
// DejaVu Sans, a font of it at 20 px, a canvas painting into a 400 x 40
// image, and FreeType's own advances as the yardstick of text widths.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <memory>
#include <string>

#include "graphics/fonts/gxFontHost.h"
#include "tests/graphics/fonts/font_fixture.h"
#include "tests/middleware/windows/test_canvas_util.h"

namespace canvas_test {

// The glyph store's load flags: light target, no bitmaps, autohint.
constexpr FT_Int32 kLoadFlags = 0x10028;

// FreeType's own advances of a text at a pixel size, 16.16.
class Advances {
 public:
  Advances() {
    if (FT_Init_FreeType(&lib_) == 0) FT_New_Face(lib_, fonts_test::kDejaVu, 0, &face_);
  }
  ~Advances() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool ok() const { return face_ != nullptr; }
  // FreeType's advance of a character, 16.16.
  FT_Fixed Of(char16_t c, int px) {
    FT_Set_Char_Size(face_, FT_F26Dot6(px) * 64, FT_F26Dot6(px) * 64, 72, 72);
    FT_Fixed adv = 0;
    FT_Get_Advance(face_, FT_Get_Char_Index(face_, c), kLoadFlags, &adv);
    return adv;
  }
  // The width of a text: the sum of its characters' advances, each in
  // whole pixels (rounded to nearest) as glyphs are placed.
  int Run(const std::u16string& text, int px) {
    int sum = 0;
    for (char16_t c : text) sum += int((Of(c, px) + 0x8000) >> 16);
    return sum;
  }
  int PerChar(const std::u16string& text, int px) { return Run(text, px); }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

class TextCanvasTest : public ::testing::Test {
 public:
  static constexpr int kSize = 20;

 protected:
  void SetUp() override {
    engine_ = std::make_unique<fonts_test::FontEngine>(fonts_test::TwoFamilies(false, false));
    ASSERT_TRUE(engine_->ready());
    gx_InstallFontHost();
    ASSERT_TRUE(ft_.ok());
    font_ = MakeFont(false);
    ASSERT_NE(font_, nullptr);
    canvas_ = NewCanvas();
    ASSERT_NE(canvas_, nullptr);
    image_ = NewImage(400, 40, 32);
    ASSERT_NE(image_, nullptr);
    ASSERT_EQ(canvas_->BeginPaintSurface(image_), GX_OK);
  }
  void TearDown() override {
    if (canvas_) canvas_->Release();
    if (image_) image_->Release();
    if (font_) font_->Release();
    engine_.reset();
  }
  // A DejaVu Sans font object at kSize pixels (one reference), or null.
  static gxFont* MakeFont(bool smallCaps) {
    gxFont* f = fonts_test::NewFontObject();
    if (!f) return nullptr;
    gxFontDesc d;
    d.size = kSize;
    d.faceName = "DejaVuSans";
    d.smallCaps = smallCaps ? 1 : 0;
    if (f->Create(&d, 1) != MW_OK) {
      f->Release();
      return nullptr;
    }
    return f;
  }

  std::unique_ptr<fonts_test::FontEngine> engine_;
  Advances ft_;
  gxFont* font_ = nullptr;
  mwCanvas* canvas_ = nullptr;
  gxImage* image_ = nullptr;
};

}  // namespace canvas_test
