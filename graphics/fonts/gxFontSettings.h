// The fonts' configuration in the section "FONT_SETTING" of the settings
// store: the font families (names and style files), the default family,
// the language, and the glyph cache settings with their two cache types.
// Read once at start, written back when missing or broken. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class ISettingsStore;

constexpr const char* GX_FONT_SECTION = "FONT_SETTING";

enum gxFontLanguage : int32_t { GX_LANGUAGE_ENGLISH = 0, GX_LANGUAGE_KOREAN = 1, GX_LANGUAGE_CHINESE = 2 };
enum gxFontStyle : int32_t { GX_STYLE_NORMAL = 0, GX_STYLE_BOLD = 1, GX_STYLE_ITALIC = 2, GX_STYLE_BOLD_ITALIC = 3 };
enum gxHintType : int32_t { GX_HINT_NONE = 0, GX_HINT_VERT = 1, GX_HINT_HORZ = 2, GX_HINT_FULL = 3 };

struct gxFontStyleFile {
  int32_t style;
  int32_t reserved;  // 64, stored beside the style
  char* path;        // 128-byte buffer, or the built-in text
};

struct gxFontFamily {
  static constexpr uint32_t kNameBytes = 64;
  static constexpr uint32_t kPathBytes = 128;
  char* name;  // 64-byte buffer, or the built-in text
  int32_t styleCount;
  gxFontStyleFile files[4];
};

// The built-in family, used when the settings cannot be read.
constexpr const char* GX_BUILTIN_FACE = "NanumGothic";
constexpr const char* GX_BUILTIN_FILE = "NanumGothic.ttf";

// What the font manager reads and writes of the settings.
struct gxFontSettings {
  int32_t defaultFamily = 0;
  gxFontFamily* families = nullptr;
  int32_t familyCount = 0;
  uint8_t secondFont = 0;       // Use_Second_Font
  uint8_t persistentCaches = 0; // Use_First_Loading
  uint8_t fromFile = 0;         // 1: the families came from the settings
  int32_t language = GX_LANGUAGE_ENGLISH;

  // Reads the families; the built-in family (written back) when they
  // cannot be read. Answers the read's or the write-back's result. When
  // the heap refuses the family buffers no family is known (count 0) and
  // nothing is written back: the caller tries again later.
  fwResult LoadSettings();
  // FW_FAIL also when the heap refused the buffers (then *heapRefused).
  fwResult ReadSettings(bool* heapRefused = nullptr);
  fwResult ReadFamily(ISettingsStore* store, int32_t index);
  fwResult WriteSettings();
  fwResult WriteFamilies(ISettingsStore* store);
  // Frees the buffers of the families from `first` on (settings read from
  // the file only), and the array when `first` is 0.
  void FreeFamilies(int32_t first);
  // Releases everything (the manager's close).
  void Release();
};

// The glyph caches' sizes and switches.
struct gxCacheSettings {
  uint8_t outlineOn = 0;
  uint8_t outlineCompact = 0;
  uint32_t outlineBytes = 0;
  uint16_t outlineEntryEstimate = 0;
  uint8_t bitmapOn = 0;
  uint8_t bitmapPacked = 0;
  uint32_t bitmapBytes = 0;
  uint32_t bitmapSmallTableBytes = 0;
  uint16_t bitmapSmallLimit = 0;
  uint16_t bitmapSmallCount = 0;
  uint8_t indexOn = 0;
  uint32_t indexBytes = 0;
  uint8_t advanceOn = 0;
  uint32_t advanceBytes = 0;
  uint8_t unhintedOn = 0;
  uint8_t unhintedCompact = 0;
  uint32_t unhintedBytes = 0;
  uint16_t unhintedEntryEstimate = 0;
  int32_t hintType = GX_HINT_FULL;

  // "Asian_Cache" or "English_Cache" set every field but advanceOn (the
  // glyph store's own switch, see gxGlyphStore::Create); false for another
  // text.
  bool ApplyCacheType(const char* text);
  // Reads "CACHE_TYPE", the switches and "HINT_TYPE" when the families
  // came from the settings; else (or when they are unusable) the
  // "Asian_Cache" values, written back.
  void Load(uint8_t fromFile);
  fwResult Save() const;
};
