/*
 * Converts text between 16-bit units and byte charsets, and guesses which charset a run of bytes
 * uses. One shared converter handles UTF-8 and both UCS-2 byte orders itself and passes other
 * charsets to plug-ins, which are created by name when first needed and held in m_plugins until
 * the converter is destroyed. Conversions and length queries go through Resolve, which picks the
 * built-in code or a plug-in and may fall back on m_default. Detection scans for the first telling
 * byte, then asks a UTF-8 or escape prober, and turns to the plug-ins switched on by SetDetection
 * when high bytes turn out not to be UTF-8.
 */
#include "middleware/services/mwCharset.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "middleware/services/mwCharsetDetect.h"

namespace {

// Filled by GetInstance and cleared by the destructor, so a later GetInstance makes a new
// converter instead of returning a dead pointer.
mwCharsetConverter* g_converter = nullptr;

constexpr char kPluginPrefix[] = "OMC:Lang:";
// Size of the buffer that callers of mw_GetCharsetPluginName must supply; the function gets only a
// pointer and cannot check it.
constexpr size_t kPluginNameSize = 256;

// Ids 0, 48, 49, 62-65, 70 and 71 have no name. 1 and 19 share theirs.
const char* const kNames[CHARSET_COUNT] = {
    nullptr,               // 0
    "ISO_2022_JP",         // 1
    "ISO_2022_JP_SIO",     // 2
    "ASMO_708",            // 3
    "BIG5",                // 4
    "CP866",               // 5
    "CSEUCPKDFMTJAPANESE", // 6
    "CSISO2022JP",         // 7
    "CSSHIFTJIS",          // 8
    "CSWINDOWS31J",        // 9
    "DOS_720",             // 10
    "DOS_862",             // 11
    "EUC_JP",              // 12
    "EUC_KR",              // 13
    "EUC_CN",              // 14
    "GB2312",              // 15
    "GBK",                 // 16
    "HZ_GB_2312",          // 17
    "IBM852",              // 18
    "ISO_2022_JP",         // 19
    "ISO_2022_JP_2",       // 20
    "ISO_2022_KR",         // 21
    "ISO_8859_1",          // 22
    "ISO_8859_2",          // 23
    "ISO_8859_3",          // 24
    "ISO_8859_4",          // 25
    "ISO_8859_5",          // 26
    "ISO_8859_6",          // 27
    "ISO_8859_7",          // 28
    "ISO_8859_8",          // 29
    "ISO_8859_9",          // 30
    "ISO_8859_10",         // 31
    "ISO_8859_11",         // 32
    "ISO_8859_12",         // 33
    "ISO_8859_13",         // 34
    "ISO_8859_14",         // 35
    "ISO_8859_15",         // 36
    "ISO_8859_8_I",        // 37
    "KOI8_R",              // 38
    "KOI8_U",              // 39
    "KS_C_5601",           // 40
    "KS_C_5601_1987",      // 41
    "MS_KANJI",            // 42
    "SHIFT_JIS",           // 43
    "SHIFT_JIS_932",       // 44
    "UNICODE",             // 45
    "UNICODEFFFE",         // 46
    "US_ASCII",            // 47
    nullptr,               // 48
    nullptr,               // 49
    "UTF_7",               // 50
    "UTF_8",               // 51
    "WINDOWS_1250",        // 52
    "WINDOWS_1251",        // 53
    "WINDOWS_1252",        // 54
    "WINDOWS_1253",        // 55
    "WINDOWS_1254",        // 56
    "WINDOWS_1255",        // 57
    "WINDOWS_1256",        // 58
    "WINDOWS_1257",        // 59
    "WINDOWS_1258",        // 60
    "WINDOWS_874",         // 61
    nullptr,               // 62
    nullptr,               // 63
    nullptr,               // 64
    nullptr,               // 65
    "X_EUC",               // 66
    "X_EUC_JP",            // 67
    "X_MS_CP932",          // 68
    "X_SJIS",              // 69
    nullptr,               // 70
    nullptr,               // 71
};

bool IsBuiltIn(mwCharsetId id) { return id == CHARSET_UCS2 || id == CHARSET_UCS2_SWAPPED || id == CHARSET_UTF_8; }

// Detection hands these plug-ins only the high bytes of a text.
bool TakesFilteredText(mwCharsetId id) { return id == 4 || (id >= 13 && id <= 16); }

// ------------------------------------------------------------------ UTF-8

inline bool IsContinuation(uint8_t b) { return b >= 0x80 && b <= 0xBF; }

// Reads one character at p: the bytes it takes, the units it gives (1 or
// 2) and the units themselves.
int ReadUtf8(const uint8_t* p, int* units, char16_t out[2]) {
  // Malformed input falls back to one byte giving one unit of the same value, so a lone E9 becomes
  // U+00E9. The result is at least 1, which guarantees that the decoding loops advance.
  uint8_t b = p[0];
  *units = 1;
  out[0] = b;
  int need;
  if (b >= 0xC0 && b <= 0xDF) need = 2;
  else if (b >= 0xE0 && b <= 0xEF) need = 3;
  else if (b >= 0xF0 && b <= 0xF7) need = 4;
  else if (b >= 0xF8 && b <= 0xFB) need = 5;
  else if (b >= 0xFC && b <= 0xFD) need = 6;
  else return 1;
  // A 0 byte is no continuation byte, so the scan never passes the end.
  for (int i = 1; i < need; ++i) {
    // Only the lead byte is consumed on a broken sequence; the bytes after it are read again as
    // characters of their own.
    if (!IsContinuation(p[i])) return 1;
  }
  uint32_t low6 = p[1] & 0x3Fu;
  bool shortest;
  // Rejects forms longer than the character needs. C0 80 fails because C0 is below C2, and E0 9F
  // BF fails because its second byte carries 1F, below 20; their bytes are then taken one at a
  // time.
  switch (need) {
    case 2: shortest = b >= 0xC2; break;
    case 3: shortest = b > 0xE0 || low6 >= 0x20; break;
    case 4: shortest = b > 0xF0 || low6 >= 0x10; break;
    case 5: shortest = b > 0xF8 || low6 >= 8; break;
    default: shortest = b == 0xFD || low6 >= 4; break;
  }
  if (!shortest) return 1;
  if (need >= 5) {
    // Five- and six-byte forms name no character.
    out[0] = 0xFFFD;
    return need;
  }
  // The mask keeps the payload bits of the lead byte, 0x0F for three bytes. E2 82 AC gives 2, then
  // 0x82, then 0x20AC.
  uint32_t cp = b & (0x7Fu >> need);
  for (int i = 1; i < need; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
  if (cp > 0x10FFFF) {
    out[0] = 0xFFFD;
  } else if (cp >= 0x10000) {
    // Splits the character into a surrogate pair: U+1F600 leaves 0xF600, whose top bits 0x3D give
    // D83D and whose low ten bits 0x200 give DE00.
    cp -= 0x10000;
    out[0] = char16_t(0xD800 + (cp >> 10));
    out[1] = char16_t(0xDC00 + (cp & 0x3FF));
    *units = 2;
  } else {
    out[0] = char16_t(cp);
  }
  return need;
}

// Bytes one unit (or a surrogate pair starting there) encodes to, and the
// units it consumes.
int Utf8Size(const char16_t* text, int* consumed) {
  uint32_t u = text[0];
  *consumed = 1;
  if (u < 0x80) return 1;
  if (u < 0x800) return 2;
  // Looking at text[1] stays inside the text, because a nonzero unit is followed at least by the
  // terminator.
  if (u >= 0xD800 && u <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
    *consumed = 2;
    return 4;
  }
  // A lone surrogate also counts as 3, since mw_Utf8Encode writes U+FFFD in its place, which takes
  // three bytes.
  return 3;
}

// ------------------------------------------------------------------ UCS-2

inline char16_t LoadUnit(const char* p) {
  char16_t u;
  // Byte text may start at an odd address, so units are copied rather than read through a char16_t
  // pointer.
  std::memcpy(&u, p, sizeof u);
  return u;
}

inline void StoreUnit(char* p, char16_t u) { std::memcpy(p, &u, sizeof u); }

inline char16_t Swap(char16_t u) { return char16_t((u >> 8) | (u << 8)); }

int32_t UnitLength(const char16_t* text) {
  int32_t n = 0;
  while (text[n]) ++n;
  return n;
}

// The text ends at a whole zero unit on an even offset; a single 0 byte, as in the unit for a
// Latin letter, does not end it.
int32_t UnitLengthOfBytes(const char* text) {
  int32_t n = 0;
  while (LoadUnit(text + 2 * n)) ++n;
  return n;
}

bool CreatePlugin(const char* name, ICharsetPlugin** slot) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!cm) return false;
  IBase* object = nullptr;
  fwResult r = cm->CreateInstanceByName(name, &object);
  if (!object) return false;
  if (!fw_Succeeded(r)) {
    // An object that arrives with a failure code still holds a reference, which is dropped here.
    // On success the reference passes to the slot, and the converter's destructor releases it.
    object->Release();
    return false;
  }
  *slot = static_cast<ICharsetPlugin*>(object);
  return true;
}

}  // namespace

// ------------------------------------------------------------------- names

const char* mw_GetCharsetName(mwCharsetId id) { return id < CHARSET_COUNT ? kNames[id] : nullptr; }

int mw_GetCharsetPluginName(mwCharsetId id, char* buffer) {
  if (!buffer) return 0;
  // The copy includes the terminator, so a 0 answer for an id without a name still leaves the bare
  // prefix as a valid string. Id 12 gives "OMC:Lang:EUC_JP".
  std::memcpy(buffer, kPluginPrefix, sizeof kPluginPrefix);
  const char* name = (id >= 1 && id <= 69) ? kNames[id] : nullptr;
  if (!name) return 0;
  size_t used = sizeof kPluginPrefix - 1;
  size_t n = std::strlen(name);
  if (used + n >= kPluginNameSize) return 0;
  std::memcpy(buffer + used, name, n + 1);
  return 1;
}

// ------------------------------------------------------------------ UTF-8

int32_t mw_Utf8DecodedLength(const char* text) {
  if (!text) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int32_t n = 0;
  while (*p) {
    if (*p < 0x80) {  // the common case first
      ++p;
      ++n;
      continue;
    }
    int units;
    char16_t tmp[2];
    // Uses the same reader as mw_Utf8Decode, so a buffer of this many units holds the whole text.
    // The terminator is not counted.
    p += ReadUtf8(p, &units, tmp);
    n += units;
  }
  return n;
}

// Writes no terminator; the returned unit count is the only mark of where the text ends.
int32_t mw_Utf8Decode(const char* text, char16_t* buffer, int32_t count) {
  if (!text || !buffer) return 0;
  const auto* p = reinterpret_cast<const uint8_t*>(text);
  int32_t n = 0;
  while (*p && n < count) {
    if (*p < 0x80) {
      buffer[n++] = *p++;
      continue;
    }
    int units;
    char16_t tmp[2];
    int step = ReadUtf8(p, &units, tmp);
    if (n + units > count) break;  // never half a surrogate pair
    buffer[n++] = tmp[0];
    if (units == 2) buffer[n++] = tmp[1];
    p += step;
  }
  return n;
}

int32_t mw_Utf8EncodedLength(const char16_t* text) {
  if (!text) return 0;
  int32_t n = 0;
  for (int32_t i = 0; text[i];) {
    int consumed;
    n += Utf8Size(text + i, &consumed);
    i += consumed;
  }
  return n;
}

// count leaves out the closing 0, which is written even when nothing else fits, so the buffer
// needs count + 1 bytes.
int32_t mw_Utf8Encode(const char16_t* text, char* buffer, int32_t count) {
  if (!text || !buffer) return 0;
  auto* out = reinterpret_cast<uint8_t*>(buffer);
  int32_t n = 0;
  for (int32_t i = 0; text[i];) {
    int consumed;
    int size = Utf8Size(text + i, &consumed);
    // Stops before a character that does not fit whole, so the output never ends in a partial
    // sequence.
    if (size > count - n) break;
    uint32_t u = text[i];
    if (size == 1) {
      out[n++] = uint8_t(u);
    } else if (size == 2) {
      out[n++] = uint8_t(0xC0 | (u >> 6));
      out[n++] = uint8_t(0x80 | (u & 0x3F));
    } else if (size == 4) {
      // Joins the pair again: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, written as F0 9F
      // 98 80.
      uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
      out[n++] = uint8_t(0xF0 | (cp >> 18));
      out[n++] = uint8_t(0x80 | ((cp >> 12) & 0x3F));
      out[n++] = uint8_t(0x80 | ((cp >> 6) & 0x3F));
      out[n++] = uint8_t(0x80 | (cp & 0x3F));
    } else {
      if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;  // a surrogate without its partner
      out[n++] = uint8_t(0xE0 | (u >> 12));
      out[n++] = uint8_t(0x80 | ((u >> 6) & 0x3F));
      out[n++] = uint8_t(0x80 | (u & 0x3F));
    }
    i += consumed;
  }
  out[n] = 0;
  return n;
}

// -------------------------------------------------------------- converter

mwCharsetConverter::mwCharsetConverter() : fwNamedObject("middleware") {}

mwCharsetConverter::~mwCharsetConverter() {
  for (ICharsetPlugin*& p : m_plugins) {
    if (p) p->Release();
    p = nullptr;
  }
  delete m_utf8Prober;
  delete m_escapeProber;
  m_utf8Prober = nullptr;
  m_escapeProber = nullptr;
  if (g_converter == this) g_converter = nullptr;
}

mwCharsetConverter* mwCharsetConverter::GetInstance() {
  // Answers null when memory runs out, and the next call tries again.
  if (!g_converter) g_converter = new (std::nothrow) mwCharsetConverter();
  return g_converter;
}

// Unlike GetInstance this never creates the converter, so null means there is none at present.
mwCharsetConverter* mwCharsetConverter::PeekInstance() { return g_converter; }

fwResult mwCharsetConverter::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_CHARSET_CONVERTER) {
    if (out) *out = static_cast<ICharsetConverter*>(this);
    return MW_OK;
  }
  if (out) *out = nullptr;
  return MW_FAIL;
}

bool mwCharsetConverter::LoadPlugin(mwCharsetId id) {
  if (id >= CHARSET_COUNT) return false;
  // A filled slot is final until destruction, even when it was filled through the default charset
  // below and m_default has changed since. A slot left empty is tried again on the next call.
  if (m_plugins[id]) return true;
  char name[kPluginNameSize];
  if (mw_GetCharsetPluginName(id, name)) CreatePlugin(name, &m_plugins[id]);
  // When the charset has no plug-in of its own, a separate instance of the default charset's
  // plug-in is put into this slot.
  if (!m_plugins[id] && m_default != id && mw_GetCharsetPluginName(m_default, name)) {
    CreatePlugin(name, &m_plugins[id]);
  }
  return m_plugins[id] != nullptr;
}

bool mwCharsetConverter::Resolve(mwCharsetId charset, mwCharsetId* builtin, ICharsetPlugin** plugin) {
  *builtin = 0;
  *plugin = nullptr;
  // The default is substituted first, so it passes through the same built-in and plug-in choices
  // as a charset named directly.
  if (charset == CHARSET_DEFAULT) charset = m_default;
  if (IsBuiltIn(charset)) {
    *builtin = charset;
    return true;
  }
  if (charset < CHARSET_COUNT && LoadPlugin(charset)) {
    *plugin = m_plugins[charset];
    return true;
  }
  // Last resort: with UTF-8 as the default, a charset whose plug-in cannot be loaded is treated as
  // UTF-8 instead of failing.
  if (IsBuiltIn(m_default)) {
    *builtin = m_default;
    return true;
  }
  return false;
}

fwResult mwCharsetConverter::Decode(mwCharsetId charset, const char* text, char16_t* buffer, int32_t count) {
  if (!text || !buffer) return MW_FAIL;
  mwCharsetId builtin;
  ICharsetPlugin* plugin;
  if (!Resolve(charset, &builtin, &plugin)) return MW_FAIL;
  if (plugin) return plugin->Decode(text, buffer, count);
  if (builtin == CHARSET_UTF_8) {
    // The unit count is dropped and no terminator is added, so callers need GetDecodedLength to
    // know where the text ends.
    mw_Utf8Decode(text, buffer, count);
    return MW_OK;
  }
  // UCS-2: the byte text holds units; copy (or swap) up to the 0 unit or
  // count units. Native order also copies the terminator when it fits.
  int32_t n = 0;
  for (; n < count; ++n) {
    char16_t u = LoadUnit(text + 2 * n);
    // Zero is the same in both byte orders, so the test can come before the swap.
    if (!u) break;
    buffer[n] = builtin == CHARSET_UCS2 ? u : Swap(u);
  }
  if (builtin == CHARSET_UCS2 && n < count) buffer[n] = 0;
  return MW_OK;
}

fwResult mwCharsetConverter::Encode(const char16_t* text, char* buffer, int32_t count, mwCharsetId charset) {
  if (!text || !buffer) return MW_FAIL;
  mwCharsetId builtin;
  ICharsetPlugin* plugin;
  if (!Resolve(charset, &builtin, &plugin)) return MW_FAIL;
  if (plugin) return plugin->Encode(text, buffer, count);
  if (builtin == CHARSET_UTF_8) {
    // The encoder writes its closing 0 at index 0 even for an empty result, so a negative count is
    // raised to 0 and the buffer must still hold one byte.
    mw_Utf8Encode(text, buffer, count < 0 ? 0 : count);
    return MW_OK;
  }
  // UCS-2 output: two bytes a unit, as many whole units as count bytes hold.
  for (int32_t i = 0; text[i] && 2 * int64_t(i) + 2 <= count; ++i) {
    // With count 5 two units fit, as the third would need 6 bytes. No zero unit is added after
    // them.
    StoreUnit(buffer + 2 * i, builtin == CHARSET_UCS2 ? text[i] : Swap(text[i]));
  }
  return MW_OK;
}

fwResult mwCharsetConverter::GetDecodedLength(mwCharsetId charset, const char* text, int32_t* count) {
  if (!text || !count) return MW_FAIL;
  mwCharsetId builtin;
  ICharsetPlugin* plugin;
  if (!Resolve(charset, &builtin, &plugin)) return MW_FAIL;
  if (plugin) return plugin->GetDecodedLength(text, count);
  *count = builtin == CHARSET_UTF_8 ? mw_Utf8DecodedLength(text) : UnitLengthOfBytes(text);
  return MW_OK;
}

fwResult mwCharsetConverter::GetEncodedLength(const char16_t* text, int32_t* count, mwCharsetId charset) {
  if (!text || !count) return MW_FAIL;
  mwCharsetId builtin;
  ICharsetPlugin* plugin;
  if (!Resolve(charset, &builtin, &plugin)) return MW_FAIL;
  if (plugin) return plugin->GetEncodedLength(text, count);
  if (builtin == CHARSET_UTF_8) {
    int32_t n = mw_Utf8EncodedLength(text);
    // Empty text is a failure for UTF-8 and leaves the caller's count untouched, while the UCS-2
    // path answers 0 with MW_OK.
    if (n == 0) return MW_FAIL;
    *count = n;
    return MW_OK;
  }
  *count = 2 * UnitLength(text);  // bytes: two per unit
  return MW_OK;
}

fwResult mwCharsetConverter::GetDefaultCharset(mwCharsetId* id) {
  if (!id) return MW_FAIL;
  *id = m_default;
  return MW_OK;
}

fwResult mwCharsetConverter::SetDefaultCharset(mwCharsetId id) {
  // Applies from the next Resolve on; plug-ins already sitting in slots are kept.
  m_default = id;
  return MW_OK;
}

// --------------------------------------------------------------- detection

mwCharsetId mwCharsetConverter::DetectByPlugins(const char* bytes, int32_t length) {
  char* copy = nullptr;
  int32_t copyLength = 0;
  // CHARSET_DEFAULT doubles as the answer for nothing found, here and after the loop.
  if (!mw_FilterHighBytes(bytes, length, &copy, &copyLength)) return CHARSET_DEFAULT;
  mwCharsetId found = CHARSET_DEFAULT;
  for (mwCharsetId id = 0; id < CHARSET_COUNT; ++id) {
    // Loading comes before the flag test, so the scan also tries to create plug-ins for charsets
    // whose detection is off.
    if (!LoadPlugin(id) || !m_detectFlags[id]) continue;
    // Zeroed for each plug-in, so one that writes no verdict counts as not found.
    mwCharsetVerdict verdict{};
    if (TakesFilteredText(id)) {
      m_plugins[id]->Detect(copy, copyLength, &verdict);
    } else {
      m_plugins[id]->Detect(bytes, length, &verdict);
    }
    // The lowest id that reports a match wins. The loop is left by break, not return, so that the
    // filtered copy is still freed.
    if (verdict.found == 1) {
      found = id;
      break;
    }
  }
  fw_Free(copy);
  return found;
}

fwResult mwCharsetConverter::DetectCharset(const char* bytes, int32_t length, mwCharsetId* id) {
  if (!bytes || length < 1 || !id) return MW_E_INVALID_PARAMETER;
  enum { kAscii, kMultiByte, kEscape } branch = kAscii;
  for (int32_t i = 0; i < length && branch == kAscii; ++i) {
    uint8_t b = static_cast<uint8_t>(bytes[i]);
    // The first telling byte decides and ends the scan, so high bytes after an escape do not
    // change the branch. A0, the Latin-1 no-break space, is not taken as a sign of multi-byte
    // text. The escape signs are ESC and the pair "~{", which opens a Chinese run in HZ text; i >
    // 0 keeps the look back inside the buffer.
    if (b >= 0x80 && b != 0xA0) branch = kMultiByte;
    else if (b == 0x1B || (b == 0x7B && i > 0 && bytes[i - 1] == 0x7E)) branch = kEscape;
  }
  if (branch == kAscii) {
    *id = CHARSET_US_ASCII;
    return MW_OK;
  }
  if (branch == kMultiByte) {
    // DetectCharset does not reset the escape prober between calls. Deleting it here means the
    // next escape text starts with a new one.
    delete m_escapeProber;
    m_escapeProber = nullptr;
    if (!m_utf8Prober) m_utf8Prober = new (std::nothrow) mwUtf8Prober();
    if (!m_utf8Prober) return MW_FAIL;
    m_utf8Prober->Reset();
    // UTF-8 is tested before the plug-ins, so they see only text that the prober did not accept.
    if (m_utf8Prober->HandleData(bytes, length, false) == MW_PROBE_FOUND) {
      *id = CHARSET_UTF_8;
    } else {
      *id = DetectByPlugins(bytes, length);
    }
    return MW_OK;
  }
  if (!m_escapeProber) m_escapeProber = new (std::nothrow) mwEscapeProber();
  if (!m_escapeProber) return MW_FAIL;
  // Without a match *id keeps the caller's value and the call still answers MW_OK, so callers
  // should set *id beforehand.
  if (m_escapeProber->HandleData(bytes, length) == MW_PROBE_FOUND) *id = m_escapeProber->DetectedCharset();
  return MW_OK;
}

fwResult mwCharsetConverter::SetDetection(mwCharsetId charset, uint8_t on) {
  if (charset >= CHARSET_COUNT) return MW_E_INVALID_PARAMETER;
  // The flag gates both DetectByPlugins and IsCharsetText; the UTF-8 prober runs regardless of it.
  m_detectFlags[charset] = on ? 1 : 0;
  return MW_OK;
}

fwResult mwCharsetConverter::IsCharsetText(mwCharsetId charset, const char* bytes, int32_t length, uint8_t* flag) {
  // A length of 0 is accepted here, unlike in DetectCharset.
  if (!bytes || !flag || length < 0) return MW_E_INVALID_PARAMETER;
  *flag = 0;
  if (charset == CHARSET_UTF_8) {
    if (!m_utf8Prober) m_utf8Prober = new (std::nothrow) mwUtf8Prober();
    if (!m_utf8Prober) return MW_FAIL;
    m_utf8Prober->Reset();
    *flag = m_utf8Prober->HandleData(bytes, length, true) == MW_PROBE_FOUND ? 1 : 0;
    return MW_OK;
  }
  char* copy = nullptr;
  int32_t copyLength = 0;
  if (!mw_FilterHighBytes(bytes, length, &copy, &copyLength)) return MW_FAIL;
  // A plug-in that is missing or switched off leaves *flag at 0 with MW_OK, so 0 can also mean
  // that nothing was tested.
  if (charset < CHARSET_COUNT && LoadPlugin(charset) && m_detectFlags[charset]) {
    if (TakesFilteredText(charset)) {
      m_plugins[charset]->IsCharsetText(copy, copyLength, flag);
    } else {
      m_plugins[charset]->IsCharsetText(bytes, length, flag);
    }
  }
  // Freed on the shared way out, whether or not a plug-in was asked.
  fw_Free(copy);
  return MW_OK;
}
