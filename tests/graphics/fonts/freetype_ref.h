// FreeType called directly, as the yardstick of the glyph store: the same
// face file, pixel size and load flags, rendered by the same rule (control
// box rounded outward, 8-bit grey).
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace fonts_test {

struct RefBitmap {
  int width = 0, rows = 0, top = 0, left = 0, advance = 0;
  std::vector<uint8_t> pixels;  // width x rows, no padding
  bool operator==(const RefBitmap&) const = default;
};

class FreeTypeRef {
 public:
  explicit FreeTypeRef(const std::string& file) {
    if (FT_Init_FreeType(&lib_) == 0) FT_New_Face(lib_, file.c_str(), 0, &face_);
  }
  ~FreeTypeRef() {
    if (face_) FT_Done_Face(face_);
    if (lib_) FT_Done_FreeType(lib_);
  }
  bool ok() const { return face_ != nullptr; }
  FT_Face face() const { return face_; }
  void SetSize(unsigned px) {
    if (px != px_) FT_Set_Char_Size(face_, FT_F26Dot6(px) * 64, FT_F26Dot6(px) * 64, 72, 72);
    px_ = px;
  }
  unsigned Index(uint32_t c) const { return FT_Get_Char_Index(face_, c); }
  // The glyph of a character at a size, with synthetic bold (1), italic (2).
  RefBitmap Render(uint32_t c, unsigned px, int option = 0) {
    SetSize(px);
    RefBitmap r;
    const unsigned index = Index(c);
    if (FT_Load_Glyph(face_, index, 0x10028) != 0) return r;
    FT_Outline* o = &face_->glyph->outline;
    if (option & 1) FT_Outline_Embolden(o, FT_Pos(2 * px));
    if (option & 2) {
      FT_Matrix shear = {0x10000, 13932, 0, 0x10000};
      FT_Outline_Transform(o, &shear);
    }
    r = Rasterize(o);
    FT_Fixed adv = 0;  // after the rendering: it may load into the slot
    FT_Get_Advance(face_, index, 0x10028, &adv);
    r.advance = int((adv + 0x8000) >> 16);
    return r;
  }
  // An outline rendered by the same rule: control box rounded outward,
  // 8-bit grey.
  RefBitmap Rasterize(FT_Outline* o) const {
    RefBitmap r;
    FT_BBox b;
    FT_Outline_Get_CBox(o, &b);
    const long x0 = b.xMin & ~63L, y0 = b.yMin & ~63L, x1 = (b.xMax + 63) & ~63L, y1 = (b.yMax + 63) & ~63L;
    r.width = int((x1 - x0) / 64);
    r.rows = int((y1 - y0) / 64);
    r.top = int(-y1 / 64);
    r.left = int(x0 / 64);
    FT_Outline_Translate(o, -x0, -y0);
    std::vector<uint8_t> buf(size_t(r.width) * r.rows);
    if (r.width > 0 && r.rows > 0) {
      FT_Bitmap t;
      std::memset(&t, 0, sizeof t);
      t.rows = unsigned(r.rows);
      t.width = unsigned(r.width);
      t.pitch = r.width;
      t.buffer = buf.data();
      t.num_grays = 256;
      t.pixel_mode = FT_PIXEL_MODE_GRAY;
      FT_Outline_Get_Bitmap(lib_, o, &t);
    }
    r.pixels = std::move(buf);
    return r;
  }

 private:
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
  unsigned px_ = 0;
};

// A bitmap as the packed cache gives it back: each pixel cut to 4 bits,
// n -> n * 16, 15 -> 255.
inline RefBitmap Packed(RefBitmap b) {
  for (uint8_t& p : b.pixels) {
    const uint8_t n = p >> 4;
    p = n == 15 ? 255 : uint8_t(n * 16);
  }
  return b;
}

}  // namespace fonts_test
