// The platform's own text renderer: TrueType fonts drawn with FreeType, one
// line, the font's height as pixel size, grey-level coverage. The device's
// fonts (the files in "\Windows\Fonts" under the device root) serve when no
// renderer is installed; a host or a test can install the same drawing over
// one font file of its own. With the device's fonts a character that the
// chosen face lacks is drawn with the first other font of the folder that
// has it (Hangul and Chinese typed next to Latin text).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_text_render.h"
#include "platform/win32/win32_strings.h"
#include "platform/win32/win32_window_internal.h"

namespace corvane::win32 {
namespace {

struct FontCache {
  std::mutex mu;
  FT_Library library = nullptr;
  std::map<std::string, FT_Face> faces;  // by host file path
  // The fallback faces of a chosen font file, by its host path (the path
  // holds the device root, so another root finds its own).
  std::map<std::string, std::vector<FT_Face>> fallbacks;
};

FontCache& Cache() {
  static FontCache* cache = new FontCache();  // lives for the process
  return *cache;
}

// The font file for a face name: "<name>.ttf" in the device's font folder
// (compared without regard to case), else DejaVuSans.ttf, else the first
// TrueType file there. Empty when the device has no fonts.
std::string FontFileFor(const std::string& faceUtf8) {
  std::string folder;
  if (!Corvane_MapDevicePath(u"\\Windows\\Fonts", folder)) return {};
  DIR* dir = opendir(folder.c_str());
  if (!dir) return {};
  std::string wanted = faceUtf8 + ".ttf", fallback, first;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() < 5 || strcasecmp(name.c_str() + name.size() - 4, ".ttf") != 0) continue;
    if (!faceUtf8.empty() && strcasecmp(name.c_str(), wanted.c_str()) == 0) {
      closedir(dir);
      return folder + "/" + name;
    }
    if (strcasecmp(name.c_str(), "DejaVuSans.ttf") == 0) fallback = name;
    if (first.empty() || name < first) first = name;
  }
  closedir(dir);
  if (!fallback.empty()) return folder + "/" + fallback;
  if (!first.empty()) return folder + "/" + first;
  return {};
}

// Every TrueType file of the device's font folder but `primary`, in name
// order: the faces a character missing from the chosen face is drawn with.
std::vector<std::string> FallbackFiles(const std::string& primary) {
  std::vector<std::string> files;
  std::string folder;
  if (!Corvane_MapDevicePath(u"\\Windows\\Fonts", folder)) return files;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return files;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name.size() < 5 || strcasecmp(name.c_str() + name.size() - 4, ".ttf") != 0) continue;
    std::string path = folder + "/" + name;
    if (path != primary) files.push_back(path);
  }
  closedir(dir);
  std::sort(files.begin(), files.end());
  return files;
}

// The face of a host font file, opened once and kept for the process.
FT_Face FaceOfFile(FontCache& c, const std::string& file) {
  if (file.empty()) return nullptr;
  auto it = c.faces.find(file);
  if (it != c.faces.end()) return it->second;
  if (!c.library && FT_Init_FreeType(&c.library)) return nullptr;
  FT_Face f = nullptr;
  if (FT_New_Face(c.library, file.c_str(), 0, &f)) return nullptr;
  c.faces[file] = f;
  return f;
}

std::string FaceName(const LOGFONTW& font) {
  std::string face;
  int n = WideCharToMultiByte(CP_UTF8, 0, font.lfFaceName, -1, nullptr, 0, nullptr, nullptr);
  if (n > 1) {
    face.resize(size_t(n));
    WideCharToMultiByte(CP_UTF8, 0, font.lfFaceName, -1, face.data(), n, nullptr, nullptr);
    face.resize(size_t(n - 1));
  }
  return face;
}

// Decodes one code point from UTF-16; a lone surrogate stands for itself.
char32_t Next(const char16_t* s, int count, int* i) {
  char32_t ch = s[(*i)++];
  if (ch >= 0xD800 && ch < 0xDC00 && *i < count && s[*i] >= 0xDC00 && s[*i] < 0xE000)
    ch = 0x10000 + ((ch - 0xD800) << 10) + (s[(*i)++] - 0xDC00);
  return ch;
}

// One character's glyph: the first face that has it (the chosen face first),
// else the chosen face's missing-glyph box.
struct GlyphRef {
  FT_Face face;
  FT_UInt index;
};

GlyphRef GlyphFor(FT_Face face, const std::vector<FT_Face>& fallbacks, char32_t ch) {
  FT_UInt index = FT_Get_Char_Index(face, ch);
  if (index) return {face, index};
  for (FT_Face other : fallbacks) {
    if (FT_UInt i = FT_Get_Char_Index(other, ch)) return {other, i};
  }
  return {face, 0};
}

// Draws one line of text with `face`, each character the face lacks with the
// first of `fallbacks` that has it (the cache lock held); without a face the
// call fails with ERROR_NOT_SUPPORTED.
bool DrawLine(FT_Face face, const std::vector<FT_Face>& fallbacks, const LOGFONTW& font, const char16_t* text,
              int count, TextRun* out) {
  if (!face) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  LONG size = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
  if (size == 0) size = 16;
  size = std::min<LONG>(size, 512);
  std::vector<GlyphRef> glyphs;
  glyphs.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count;) glyphs.push_back(GlyphFor(face, fallbacks, Next(text, count, &i)));
  // Every face used is set to the size; the line is as tall as the tallest.
  std::vector<FT_Face> used{face};
  for (const GlyphRef& g : glyphs) {
    if (std::find(used.begin(), used.end(), g.face) == used.end()) used.push_back(g.face);
  }
  int ascent = 0, descent = 0;
  for (FT_Face f : used) {
    if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(size))) return false;
    ascent = std::max(ascent, static_cast<int>(f->size->metrics.ascender >> 6));
    descent = std::max(descent, static_cast<int>(-(f->size->metrics.descender >> 6)));
  }
  int height = std::max(1, ascent + descent);
  int width = 0;
  for (const GlyphRef& g : glyphs) {
    if (FT_Load_Glyph(g.face, g.index, FT_LOAD_DEFAULT)) continue;
    width += static_cast<int>(g.face->glyph->advance.x >> 6);
  }
  out->width = width;
  out->height = height;
  out->baseline = ascent;
  out->coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  int pen = 0;
  for (const GlyphRef& ref : glyphs) {
    if (FT_Load_Glyph(ref.face, ref.index, FT_LOAD_RENDER)) continue;
    FT_GlyphSlot g = ref.face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row) {
      int y = ascent - g->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= height) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        int x = pen + g->bitmap_left + static_cast<int>(col);
        if (x < 0 || x >= width) continue;
        uint8_t v = bm.buffer[static_cast<ptrdiff_t>(row) * bm.pitch + col];
        uint8_t& dst = out->coverage[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        dst = std::max(dst, v);
      }
    }
    pen += static_cast<int>(g->advance.x >> 6);
  }
  return true;
}

}  // namespace

bool DeviceFontRenderer(void*, const LOGFONTW& font, const char16_t* text, int count, TextRun* out) {
  FontCache& c = Cache();
  std::lock_guard lk(c.mu);
  std::string file = FontFileFor(FaceName(font));
  auto known = c.fallbacks.find(file);
  if (known == c.fallbacks.end()) {
    std::vector<FT_Face> faces;
    for (const std::string& other : FallbackFiles(file)) {
      if (FT_Face f = FaceOfFile(c, other)) faces.push_back(f);
    }
    known = c.fallbacks.emplace(file, std::move(faces)).first;
  }
  return DrawLine(FaceOfFile(c, file), known->second, font, text, count, out);
}

bool FontFileRenderer(void* context, const LOGFONTW& font, const char16_t* text, int count, TextRun* out) {
  FontCache& c = Cache();
  std::lock_guard lk(c.mu);
  const char* file = static_cast<const char*>(context);
  return DrawLine(FaceOfFile(c, file ? file : ""), {}, font, text, count, out);
}

}  // namespace corvane::win32
