// Reading, validating and writing back "FONT_SETTING": the font families
// and the glyph cache settings.
#include "graphics/fonts/gxFontSettings.h"

#include <cstdio>
#include <cstring>

#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "middleware/services/mwSettingsStore.h"

namespace {

// Indexed by gxFontStyle, so the order must follow its values: style 2 gives "_Italic".
const char* const kStyleSuffix[4] = {"_Normal", "_Bold", "_Italic", "_Bold_Italic"};
const char* const kLanguages[3] = {"English", "Korean", "Chinese"};

// The settings store while the object lives; null when it cannot be made.
class Store {
 public:
  Store() {
    if (fw_CreateInstance(&m_holder, CLSID_SETTINGS_STORE) && m_holder) m_store = m_holder.As<ISettingsStore>();
  }
  ISettingsStore* get() const { return m_store; }

 private:
  // Holds the reference behind m_store. get() hands out a plain pointer, so callers keep the Store
  // alive for as long as they use it.
  fwRef m_holder;
  ISettingsStore* m_store = nullptr;
};

mwSettingsEntry* Find(ISettingsStore* store, const char* key) {
  mwSettingsEntry* entry = nullptr;
  if (fw_Failed(store->Find(GX_FONT_SECTION, key, &entry))) return nullptr;
  return entry;
}

// A text of at most size - 1 bytes; false when missing, unreadable or empty.
bool ReadText(ISettingsStore* store, const char* key, char* buffer, uint32_t size) {
  mwSettingsEntry* e = Find(store, key);
  if (!e) return false;
  uint32_t n = size;
  // Cleared first, so that a read that succeeds without storing anything counts as empty and not
  // as leftover bytes.
  buffer[0] = 0;
  if (fw_Failed(store->Read(e, CFG_TYPE_STRING, buffer, &n))) return false;
  return buffer[0] != 0;
}

bool ReadInt(ISettingsStore* store, const char* key, int32_t* value) {
  mwSettingsEntry* e = Find(store, key);
  uint32_t n = 4;
  return e && fw_Succeeded(store->Read(e, CFG_TYPE_INT, value, &n));
}

bool ReadBool(ISettingsStore* store, const char* key, uint8_t* value) {
  mwSettingsEntry* e = Find(store, key);
  uint32_t n = 1;
  return e && fw_Succeeded(store->Read(e, CFG_TYPE_BOOL, value, &n));
}

bool Write(ISettingsStore* store, const char* key, uint32_t type, const void* value, uint32_t size) {
  mwSettingsEntry* e = Find(store, key);
  return e && fw_Succeeded(store->Write(e, type, value, size));
}

bool WriteText(ISettingsStore* store, const char* key, const char* text) {
  return Write(store, key, CFG_TYPE_STRING, text, uint32_t(std::strlen(text)));
}

char* ZeroBlock(uint32_t size) {
  char* p = static_cast<char*>(gx_Alloc(size));
  if (p) std::memset(p, 0, size);
  return p;
}

}  // namespace

// ------------------------------------------------------------- families

fwResult gxFontSettings::LoadSettings() {
  bool heapRefused = false;
  // A failed read may already have changed some fields, so the fallback below sets the language,
  // the default family and the switches again.
  if (fw_Succeeded(ReadSettings(&heapRefused))) {
    fromFile = 1;
    return FW_OK;
  }
  // Also tells FreeFamilies that the built-in name and path are literals it must not free.
  fromFile = 0;
  if (heapRefused) {
    // The settings are there; the memory to hold them was not. Nothing is
    // written back over them, and no family is known.
    familyCount = 0;
    return FW_FAIL;
  }
  language = GX_LANGUAGE_KOREAN;
  defaultFamily = 0;
  secondFont = 0;
  persistentCaches = 0;
  families = static_cast<gxFontFamily*>(gx_Alloc(sizeof(gxFontFamily)));
  if (!families) {
    // A family count of 0 written back would lose the families for good.
    familyCount = 0;
    return FW_FAIL;
  }
  std::memset(families, 0, sizeof(gxFontFamily));
  familyCount = 1;
  families[0].name = const_cast<char*>(GX_BUILTIN_FACE);
  families[0].styleCount = 1;
  families[0].files[0] = {GX_STYLE_NORMAL, 64, const_cast<char*>(GX_BUILTIN_FILE)};
  // The built-in family stays in place even if this fails, so a failing result does not mean that
  // there are no families.
  return WriteSettings();
}

// Expects no families to be held: the pointer is overwritten without freeing an earlier array.
// Takes the language, the index and switches, then allocates the buffers and fills them family by
// family. A missing language text alone fails the read.
fwResult gxFontSettings::ReadSettings(bool* heapRefused) {
  if (heapRefused) *heapRefused = false;
  Store holder;
  ISettingsStore* store = holder.get();
  if (!store) return FW_FAIL;
  char text[64];
  if (!ReadText(store, "Language", text, sizeof text)) return FW_FAIL;
  for (int32_t i = 0; i < 3; ++i)
    if (std::strcmp(text, kLanguages[i]) == 0) language = i;

  int32_t value = 0;
  defaultFamily = ReadInt(store, "Default_Font_Index", &value) ? value : 0;
  uint8_t flag = 0;
  secondFont = ReadBool(store, "Use_Second_Font", &flag) ? flag : 0;
  flag = 0;
  persistentCaches = ReadBool(store, "Use_First_Loading", &flag) ? flag : 0;
  // A count that is missing or outside 1 to 10 becomes 2, so 12 also gives 2. It is settled before
  // defaultFamily is checked against it: index 5 with 3 families becomes 0.
  familyCount = (ReadInt(store, "Family_Count", &value) && value >= 1 && value <= 10) ? value : 2;
  if (defaultFamily < 0 || defaultFamily >= familyCount) defaultFamily = 0;

  families = static_cast<gxFontFamily*>(gx_Alloc(sizeof(gxFontFamily) * familyCount));
  if (!families) {
    if (heapRefused) *heapRefused = true;
    return FW_FAIL;
  }
  // FreeFamilies walks the whole array when a buffer is refused, so pointers not yet set must be
  // null and not garbage.
  std::memset(families, 0, sizeof(gxFontFamily) * familyCount);
  fromFile = 1;  // the buffers below are ours to free
  for (int32_t n = 0; n < familyCount; ++n) {
    gxFontFamily& f = families[n];
    f.name = ZeroBlock(gxFontFamily::kNameBytes);
    bool ok = f.name != nullptr;
    for (int s = 0; s < 4 && ok; ++s) ok = (f.files[s].path = ZeroBlock(gxFontFamily::kPathBytes)) != nullptr;
    if (!ok) {
      FreeFamilies(0);
      fromFile = 0;
      if (heapRefused) *heapRefused = true;
      return FW_FAIL;
    }
  }
  for (int32_t n = 0; n < familyCount; ++n) {
    if (fw_Succeeded(ReadFamily(store, n))) continue;
    // A broken family ends the list there: with 4 counted and the third unreadable, n is 2, the
    // last two lose their buffers and two remain. FreeFamilies runs before familyCount drops,
    // because it frees up to the old count.
    if (n > 0) {
      FreeFamilies(n);
      familyCount = n;
      // Fewer families than counted: an index beyond them is out of range.
      if (defaultFamily >= familyCount) defaultFamily = 0;
      return FW_OK;
    }
    FreeFamilies(0);
    fromFile = 0;
    return FW_FAIL;
  }
  return FW_OK;
}

// Fills the buffers ReadSettings has allocated. Keys count from 1: index 0 reads "Face_Name_1" and
// "Font_Path_1_Normal".
fwResult gxFontSettings::ReadFamily(ISettingsStore* store, int32_t index) {
  gxFontFamily& f = families[index];
  char key[64];
  std::snprintf(key, sizeof key, "%s%d", "Face_Name_", int(index + 1));
  if (!ReadText(store, key, f.name, gxFontFamily::kNameBytes)) return FW_FAIL;
  f.styleCount = 0;
  for (int32_t style = 0; style < 4; ++style) {
    std::snprintf(key, sizeof key, "%s%d%s", "Font_Path_", int(index + 1), kStyleSuffix[style]);
    // Files are packed without gaps: with only a normal and an italic file, files[1] holds style 2
    // and styleCount is 2. The style must therefore be taken from the record, not from its
    // position.
    gxFontStyleFile& file = f.files[f.styleCount];
    if (!ReadText(store, key, file.path, gxFontFamily::kPathBytes)) {
      if (style == 0) return FW_FAIL;
      continue;
    }
    file.style = style;
    file.reserved = 64;
    ++f.styleCount;
  }
  return FW_OK;
}

fwResult gxFontSettings::WriteSettings() {
  Store holder;
  ISettingsStore* store = holder.get();
  if (!store) return FW_FAIL;
  // The values reach the file in one write (a first start writes them all).
  mwSettingsSaveHold hold;
  // A language outside the three is left out without failing the save; the first value that cannot
  // be written ends it.
  if (language >= 0 && language < 3 && !WriteText(store, "Language", kLanguages[language])) return FW_FAIL;
  if (!Write(store, "Default_Font_Index", CFG_TYPE_INT, &defaultFamily, 4)) return FW_FAIL;
  if (!Write(store, "Use_Second_Font", CFG_TYPE_BOOL, &secondFont, 1)) return FW_FAIL;
  if (!Write(store, "Use_First_Loading", CFG_TYPE_BOOL, &persistentCaches, 1)) return FW_FAIL;
  if (!Write(store, "Family_Count", CFG_TYPE_INT, &familyCount, 4)) return FW_FAIL;
  return WriteFamilies(store);
}

fwResult gxFontSettings::WriteFamilies(ISettingsStore* store) {
  char key[64];
  for (int32_t n = 0; n < familyCount; ++n) {
    const gxFontFamily& f = families[n];
    std::snprintf(key, sizeof key, "%s%d", "Face_Name_", int(n + 1));
    if (!WriteText(store, key, f.name)) return FW_FAIL;
    // Lets styles through in rising order only, each at most once: files with styles 0, 2, 1 write
    // 0 and 2 and skip the 1. This also keeps the style within the four suffixes.
    int32_t expected = 0;
    for (int32_t i = 0; i < f.styleCount && i < 4; ++i) {
      const int32_t style = f.files[i].style;
      if (style < expected || style > 3) continue;
      expected = style + 1;
      std::snprintf(key, sizeof key, "%s%d%s", "Font_Path_", int(n + 1), kStyleSuffix[style]);
      if (!WriteText(store, key, f.files[i].path)) return FW_FAIL;
    }
  }
  return FW_OK;
}

// With first above 0 the array keeps its full size and familyCount is not lowered; the caller does
// that afterwards.
void gxFontSettings::FreeFamilies(int32_t first) {
  if (!families) return;
  // The built-in texts are literals, not heap blocks; for them only the array goes.
  if (fromFile) {
    for (int32_t n = first; n < familyCount; ++n) {
      gx_Free(families[n].name);
      families[n].name = nullptr;
      for (gxFontStyleFile& file : families[n].files) {
        gx_Free(file.path);
        file.path = nullptr;
      }
      families[n].styleCount = 0;
    }
  }
  if (first == 0) {
    gx_Free(families);
    families = nullptr;
    familyCount = 0;
  }
}

void gxFontSettings::Release() { FreeFamilies(0); }

// ---------------------------------------------------------- cache settings

bool gxCacheSettings::ApplyCacheType(const char* text) {
  // Both names are tested before any field is set, so false leaves the settings untouched and Load
  // can apply another type.
  bool asian;
  if (std::strcmp(text, "Asian_Cache") == 0)
    asian = true;
  else if (std::strcmp(text, "English_Cache") == 0)
    asian = false;
  else
    return false;
  outlineOn = 1;
  outlineCompact = 1;
  outlineBytes = asian ? 807648 : 358400;
  outlineEntryEstimate = asian ? 150 : 180;
  bitmapOn = 1;
  bitmapPacked = 1;
  bitmapBytes = asian ? 913408 : 229376;
  bitmapSmallTableBytes = 0;
  bitmapSmallLimit = 0;
  bitmapSmallCount = 0;
  indexOn = asian ? 0 : 1;
  indexBytes = asian ? 55296 : 12288;
  advanceBytes = asian ? 368640 : 55296;
  unhintedOn = 1;
  unhintedCompact = 1;
  unhintedBytes = asian ? 512000 : 55296;
  unhintedEntryEstimate = asian ? 150 : 180;
  hintType = GX_HINT_FULL;
  return true;
}

// The cache type goes first because it sets the switches and the hint type; the stored values then
// override them one by one.
void gxCacheSettings::Load(uint8_t fromFile) {
  Store holder;
  ISettingsStore* store = fromFile ? holder.get() : nullptr;
  char text[64];
  if (!store || !ReadText(store, "CACHE_TYPE", text, sizeof text)) {
    ApplyCacheType("Asian_Cache");
    Save();
    return;
  }
  // Another text than the two names leaves no values: take the Asian ones.
  if (!ApplyCacheType(text)) ApplyCacheType("Asian_Cache");
  bool save = false;
  struct Switch {
    const char* key;
    uint8_t* value;
  } const switches[3] = {{"USE_GLYPH_CACHE", &outlineOn},
                         {"USE_NOHINT_GLYPH_CACHE", &unhintedOn},
                         {"USE_BITMAP_CACHE", &bitmapOn}};
  for (const Switch& s : switches) {
    mwSettingsEntry* e = Find(store, s.key);
    // A missing key keeps the type's value and asks for no save; an entry that exists but cannot
    // be read leads to the write-back.
    if (!e) continue;
    uint8_t v = *s.value;
    uint32_t n = 1;
    if (fw_Succeeded(store->Read(e, CFG_TYPE_BOOL, &v, &n)))
      *s.value = v ? 1 : 0;
    else
      save = true;
  }
  hintType = GX_HINT_FULL;
  if (mwSettingsEntry* e = Find(store, "HINT_TYPE")) {
    uint32_t n = sizeof text;
    if (fw_Failed(store->Read(e, CFG_TYPE_STRING, text, &n))) {
      save = true;
    } else {
      const char* const names[4] = {"NONE", "VERT", "HORZ", "FULL"};
      // Four characters are compared, so a longer text such as "FULL_X" still counts as FULL; one
      // that matches none leaves the full hinting set above.
      for (int32_t i = 0; i < 4; ++i)
        if (std::strncmp(text, names[i], 4) == 0) hintType = i;
    }
  }
  if (save) Save();
}

fwResult gxCacheSettings::Save() const {
  // Opens a store of its own, since Load also calls this when its own pointer is null for settings
  // not from the file.
  Store holder;
  ISettingsStore* store = holder.get();
  if (!store) return FW_FAIL;
  mwSettingsSaveHold hold;  // one write of the file for all of them
  if (!WriteText(store, "CACHE_TYPE", "Asian_Cache")) return FW_FAIL;
  if (!Write(store, "USE_GLYPH_CACHE", CFG_TYPE_BOOL, &outlineOn, 1)) return FW_FAIL;
  if (!Write(store, "USE_NOHINT_GLYPH_CACHE", CFG_TYPE_BOOL, &unhintedOn, 1)) return FW_FAIL;
  if (!Write(store, "USE_BITMAP_CACHE", CFG_TYPE_BOOL, &bitmapOn, 1)) return FW_FAIL;
  // Same order as in Load and in gxHintType, so a saved name reads back as the same value.
  const char* const names[4] = {"NONE", "VERT", "HORZ", "FULL"};
  const char* hint = hintType >= 0 && hintType < 4 ? names[hintType] : "";
  if (!WriteText(store, "HINT_TYPE", hint)) return FW_FAIL;
  return FW_OK;
}
