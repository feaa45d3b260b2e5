// A text renderer for the platform's text calls, over FreeType: one face, one
// line, the font's height as pixel size, grey-level coverage.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <mutex>

#include "tests/testhost/testhost.h"

#ifndef CORVANE_TEST_FONT
#define CORVANE_TEST_FONT "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace corvane::testhost {
namespace {

struct Renderer {
  // Guards library and face: loading a glyph overwrites the face's single glyph slot, so two
  // renderings must not interleave.
  std::mutex mu;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

Renderer& R() {
  static Renderer r;
  return r;
}

// Decodes one code point from UTF-16; a lone surrogate stands for itself.
char32_t Next(const char16_t* s, int count, int* i) {
  // The index moves by one unit, or two for a pair, so callers' loops end. D83D DE00 gives 10000 +
  // (3D << 10) + 200 = 1F600 (hex).
  char32_t c = s[(*i)++];
  if (c >= 0xD800 && c < 0xDC00 && *i < count && s[*i] >= 0xDC00 && s[*i] < 0xE000)
    c = 0x10000 + ((c - 0xD800) << 10) + (s[(*i)++] - 0xDC00);
  return c;
}

bool Render(void*, const LOGFONTW& font, const char16_t* text, int count, corvane::win32::TextRun* out) {
  Renderer& r = R();
  std::lock_guard lk(r.mu);
  if (!r.face) return false;
  // Heights -20 and 20 both mean 20 pixels here; 0 becomes 16, and 512 is the cap.
  LONG size = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  if (size == 0) size = 16;
  size = std::min<LONG>(size, 512);
  if (FT_Set_Pixel_Sizes(r.face, 0, static_cast<FT_UInt>(size))) return false;
  // FreeType metrics are in 1/64 pixel, and the descender is normally negative: 960 gives ascent
  // 15, -320 gives descent 5, so the line is 20 high.
  int ascent = static_cast<int>(r.face->size->metrics.ascender >> 6);
  int descent = static_cast<int>(-(r.face->size->metrics.descender >> 6));
  int height = std::max(1, ascent + descent);

  // First pass: the advance of the line.
  int width = 0;
  for (int i = 0; i < count;) {
    // Next has already moved i, so skipping a character that fails to load cannot stall the loop.
    if (FT_Load_Char(r.face, Next(text, count, &i), FT_LOAD_DEFAULT)) continue;
    width += static_cast<int>(r.face->glyph->advance.x >> 6);
  }
  out->width = width;
  out->height = height;
  out->baseline = ascent;
  out->coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  int pen = 0;
  for (int i = 0; i < count;) {
    if (FT_Load_Char(r.face, Next(text, count, &i), FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = r.face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row) {
      // Rows count downwards from the line's top: with ascent 15 and bitmap_top 12, the glyph's
      // first row lands on y 3. Glyphs may overhang the line box, so outside pixels are dropped
      // here and below.
      int y = ascent - g->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= height) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        int x = pen + g->bitmap_left + static_cast<int>(col);
        if (x < 0 || x >= width) continue;
        // Rows are pitch bytes apart, which can exceed the width or be negative, hence the signed
        // arithmetic.
        uint8_t v = bm.buffer[static_cast<ptrdiff_t>(row) * bm.pitch + col];
        uint8_t& dst = out->coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        // Keeps the stronger coverage where neighbouring glyphs overlap: 200 followed by 40 stays
        // 200.
        dst = std::max(dst, v);
      }
    }
    pen += static_cast<int>(g->advance.x >> 6);
  }
  return true;
}

}  // namespace

bool InstallFreeTypeRenderer(const std::string& fontFile) {
  Renderer& r = R();
  {
    std::lock_guard lk(r.mu);
    if (!r.library && FT_Init_FreeType(&r.library)) return false;
    FT_Face face = nullptr;
    // The new face is opened before the old one is released, so a font that fails to load leaves
    // the earlier face usable.
    if (FT_New_Face(r.library, fontFile.empty() ? CORVANE_TEST_FONT : fontFile.c_str(), 0, &face)) return false;
    if (r.face) FT_Done_Face(r.face);
    r.face = face;
  }
  corvane::win32::SetTextRenderer(Render, nullptr);
  return true;
}

void RemoveTextRenderer() { corvane::win32::SetTextRenderer(nullptr, nullptr); }

}  // namespace corvane::testhost
