// FreeType's own advances of DejaVu Sans, the yardstick of the canvas's
// text widths and of the text-line layout's tests.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H

#include <string>

#include "tests/fonts/font_fixture.h"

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

}  // namespace canvas_test
